/*
 * Runs a script function as a step of the undo history. The constructor binds the function to its
 * owner, run() chooses between a queued call, a direct call and a refusal from the calling thread,
 * and keepError() passes a failed direct call on to the module and then to the innermost
 * ErrorCapture or the console. Captures form a stack for each thread, linked by their previous
 * pointers, so they must end in reverse order of their creation. For a queued call run() answers
 * true before the function's outcome is known.
 */
#include "scripting/api/engine/ScriptUndoableAction.h"

#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{

namespace
{
// Lets the base class be initialised from a null owner, which happens before the constructor body
// could test it.
MainController* controllerOf (ProcessorWithScriptingContent* owner) noexcept
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}
} // namespace

ScriptUndoableAction::ScriptUndoableAction (ProcessorWithScriptingContent* owner, const juce::var& thisObj,
                                            const juce::var& undoFunction)
    : ControlledObject (controllerOf (owner)),
      thisObject (thisObj),
      callback (owner, nullptr, undoFunction, 1)
{
    callback.setHighPriority (true);
    callback.incRefCount();
    callback.setThisObject (thisObject);
}

ScriptUndoableAction::~ScriptUndoableAction() = default;

bool ScriptUndoableAction::run (bool isUndo)
{
    // A recompilation deleted the engine (and the function with it).
    if (! callback.hasEngine() || ! callback.hasFunction())
        return false;

    using Kind = MainController::KillStateHandler::ThreadKind;
    const juce::var argument (isUndo);

    switch (MainController::KillStateHandler::getCurrentThreadKind (getMainController()))
    {
        case Kind::Message:
            callback.callAsync (&argument, 1);
            return true;

        case Kind::Script:
        case Kind::SampleLoading:
        {
            const auto result = callback.callSync (&argument, 1);

            if (result.failed())
            {
                keepError (result.getErrorMessage());
                return false;
            }

            return true;
        }

        case Kind::Audio:
        case Kind::Other:
        case Kind::None:
        default:
            return false;
    }
}

void ScriptUndoableAction::keepError (const juce::String& error)
{
    auto* owner = callback.getScriptProcessor();

    if (auto* jp = dynamic_cast<JavascriptProcessor*> (owner))
        jp->setLastUndoActionResult (juce::Result::fail (error));

    if (auto* capture = ErrorCapture::current())
    {
        // The first error wins here: if the second and third of three actions fail, the second
        // one's text stays.
        if (! capture->hasError())
            capture->error = error;

        return;
    }

    if (auto* mc = getMainController())
        mc->getConsoleHandler().writeToConsole (error, MainController::CodeHandler::Error, callback.getOwnerAsProcessor());
}

//==============================================================================
ScriptUndoableAction::ErrorCapture::ErrorCapture() noexcept
    : previous (current())
{
    current() = this;
}

ScriptUndoableAction::ErrorCapture::~ErrorCapture()
{
    current() = previous;
}

ScriptUndoableAction::ErrorCapture*& ScriptUndoableAction::ErrorCapture::current() noexcept
{
    // One pointer for each thread, so a capture does not collect errors of actions run on another
    // thread.
    static thread_local ErrorCapture* capture = nullptr;
    return capture;
}

} // namespace vantor
