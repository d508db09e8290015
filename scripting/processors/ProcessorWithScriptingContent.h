#pragma once

// ProcessorWithScriptingContent: the base of every module that owns script
// content (the script processors). Script objects are bound to the module
// they belong to through a weak reference to this base (ScriptingObject in
// scripting/objects/ScriptingBaseObjects.h), so an object outliving its
// module sees no owner from then on. The module's script engine reaches the
// main controller through it (the lock and defer block modifiers). What a
// module with script content offers besides (its content object, control
// callbacks, script parameters) arrives with the script processors.
//
// Cycle checks: the module's cycle-check request is for the compile
// pipeline, which is to copy it into the root's (so that the compilation
// arms the script) and, once a script compiled, to call
// startCycleCheckIfRequested: that hands checkCyclicReferences to the
// script thread pool as a low-priority task (the pool is the check's
// worker), and the check writes its outcome to the console.
//
// Threads: the controller is fixed at construction and read from any
// thread; weak references to the base read null once the module's
// destructor has run. The request is read and set on any thread.
// checkCyclicReferences runs on the worker's thread (never the audio
// thread) while no script of the engine runs; startCycleCheckIfRequested on
// any thread but the audio thread.

#include <juce_core/juce_core.h>

#include <atomic>

namespace vantor
{

class BackgroundWorker;
class MainController;
class VantorJavascriptEngine;

class ProcessorWithScriptingContent
{
public:
    // mc may be null (a module made without an engine, in tests).
    explicit ProcessorWithScriptingContent (MainController* mc = nullptr) noexcept : mainController (mc) {}
    virtual ~ProcessorWithScriptingContent();

    MainController* getScriptMainController() const noexcept { return mainController; }

    // The report of the script's optimisation passes, written when a pass
    // of the last compilation replaced something (the compiling thread).
    juce::String optimisationReport;

    // Whether the module wants its compiled scripts checked for cyclic
    // references.
    std::atomic<bool> cycleCheckRequested { false };

    // Checks the script the engine compiled for cyclic references on the
    // calling thread, with the worker's status line, progress and stop
    // request, and writes the outcome to the console (an error line for a
    // cycle or values nested too deep); returns that text.
    juce::String checkCyclicReferences (VantorJavascriptEngine& engine, BackgroundWorker& worker);

    // While the request is set and the module is a scripted one
    // (JavascriptProcessor), hands the check of its current engine to the
    // script thread pool as a low-priority task, with the pool as its
    // worker; answers whether it did.
    bool startCycleCheckIfRequested();

private:
    MainController* const mainController;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithScriptingContent)
};

} // namespace vantor
