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
// Threads: the controller is fixed at construction and read from any
// thread; weak references to the base read null once the module's
// destructor has run.

#include <juce_core/juce_core.h>

namespace vantor
{

class MainController;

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

private:
    MainController* const mainController;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithScriptingContent)
};

} // namespace vantor
