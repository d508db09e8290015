#pragma once

// ScriptUndoableAction: an action of the controller's control undo history
// (MainController::getControlUndoManager, shared with the interface's
// control changes) whose work is a script function, called with false to do
// (perform, and a redo) and with true to undo; "this" inside the call is the
// object given to Engine.performUndoAction. The function is held by a
// callback holder (one argument, high priority) that keeps it alive for the
// action's life; the undo manager owns the action once it was performed.
//
// perform and undo, by the calling thread's kind:
//   message thread            the call is queued as a high-priority job of
//                             the script thread pool; the answer is true
//   script or sample loading  the function runs at once; true when it ran
//                             without an error
//   audio or any other        the function is not called; the answer is
//                             false (the undo manager then records nothing,
//                             or, on an undo, clears its history)
// An action whose script engine or function is gone (the script was
// recompiled) answers false without calling anything.
//
// Errors never pass through the undo manager: the action answers false and
// keeps the error. Where an Engine method drives the undo manager it holds
// an ErrorCapture on its thread and raises the first error afterwards as a
// script error; the error also becomes the module's last undo-action result
// (JavascriptProcessor::getLastUndoActionResult) and, without a capture, a
// console line.
//
// Threads: made on the thread of the Engine call; perform and undo on
// whichever thread drives the undo manager (see above).

#include "frontend/controller/ControlledObject.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class ProcessorWithScriptingContent;

class ScriptUndoableAction : public juce::UndoableAction,
                             public ControlledObject
{
public:
    // The transaction name whose undo and redo run at once on the calling
    // thread (others go through the message thread).
    static constexpr const char* scriptTransactionName = "%SCRIPT_TRANSACTION%";

    ScriptUndoableAction (ProcessorWithScriptingContent* owner, const juce::var& thisObject, const juce::var& undoFunction);
    ~ScriptUndoableAction() override;

    bool perform() override { return run (false); }
    bool undo() override { return run (true); }

    // Collects the first error of an action run on this thread while it
    // lives (scopes nest: the innermost one collects).
    class ErrorCapture
    {
    public:
        ErrorCapture() noexcept;
        ~ErrorCapture();

        bool hasError() const noexcept { return error.isNotEmpty(); }
        const juce::String& getError() const noexcept { return error; }

    private:
        friend class ScriptUndoableAction;

        static ErrorCapture*& current() noexcept;

        ErrorCapture* const previous;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (ErrorCapture)
    };

private:
    bool run (bool isUndo);
    void keepError (const juce::String& error);

    const juce::var thisObject;
    WeakCallbackHolder callback;

    JUCE_DECLARE_NON_COPYABLE (ScriptUndoableAction)
};

} // namespace vantor
