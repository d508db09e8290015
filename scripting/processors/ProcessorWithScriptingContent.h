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
// Cycle checks: a compilation copies the module's cycle-check request into
// the root's (so that it arms the script) and, once the script compiled,
// calls startCycleCheckIfRequested: that hands checkCyclicReferences to the
// script thread pool as a low-priority task (the pool is the check's
// worker), and the check writes its outcome to the console.
//
// Content steps of a compilation: the compiling module takes the
// interface's values before it compiles again (exportContentValues), keeps
// them as the restored values and puts them back afterwards
// (restoreContentValues); the content is told where a compilation begins
// and where its initialisation ends, and it releases what the old script
// held. The module's script content arrives with its own code; until then
// a module has none (hasContent is false) and the steps find nothing.
//
// Threads: the controller is fixed at construction and read from any
// thread; weak references to the base read null once the module's
// destructor has run. The request is read and set on any thread.
// checkCyclicReferences runs on the worker's thread (never the audio
// thread) while no script of the engine runs; startCycleCheckIfRequested on
// any thread but the audio thread. The restored values from any thread but
// the audio thread.

#include <juce_data_structures/juce_data_structures.h>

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

    //==========================================================================
    // The interface values that the next compilation restores (type
    // "Content"; empty at first). Set by the compiling thread and by the
    // thread that restores the module's state, under the values' lock; a
    // tree once set is not changed any more (a new one replaces it).
    juce::ValueTree getRestoredValues() const;
    void setRestoredValues (const juce::ValueTree& values);

    // Set while a compilation or a control callback runs.
    std::atomic<bool> insideCallback { false };

    // The content steps (see the header comment); the compiling thread.
    virtual bool hasContent() const { return false; }

    // The content's current values as a "Content" tree.
    virtual juce::ValueTree exportContentValues() const { return {}; }

    // Sets the components from the values; a text the content throws stops
    // it and reaches the caller.
    virtual void restoreContentValues (const juce::ValueTree& values) { juce::ignoreUnused (values); }

    // Components may be added again; the property watcher goes and the
    // per-compilation lists are emptied.
    virtual void beginContentRecompilation() {}

    // Components may no longer be added; the property watcher returns.
    virtual void endContentInitialisation() {}

    // Lets go of the objects the old script made the content hold.
    virtual void releaseContentScriptObjects() {}

    // With a custom user-preset data model: every component sets its
    // "automationID" again, so that it finds its custom automation slot.
    virtual void resendAutomationIds() {}

    // Gives the content its component properties ("ContentProperties");
    // with rebuild it makes its components from them at once.
    virtual void setContentPropertyTree (const juce::ValueTree& properties, bool rebuild) { juce::ignoreUnused (properties, rebuild); }

    // While the request is set and the module is a scripted one
    // (JavascriptProcessor), hands the check of its current engine to the
    // script thread pool as a low-priority task, with the pool as its
    // worker; answers whether it did.
    bool startCycleCheckIfRequested();

private:
    MainController* const mainController;

    mutable juce::CriticalSection restoredValuesLock;
    juce::ValueTree restoredValues { "Content" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithScriptingContent)
};

} // namespace vantor
