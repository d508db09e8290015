#pragma once

// ControlUndoManager: the main controller's control undo manager, JUCE's
// UndoManager under one recursive lock. The interface's controls and data
// editors use it on the message thread, the scripts (Engine.undo, redo,
// clearUndoHistory, performUndoAction, setValueWithUndo, the objects that
// record undoable edits) on their thread, preset loads on the loading
// thread; JUCE's manager keeps no lock of its own, so every use of it takes
// this one: ScopedLock around each call into the manager (also around a
// value-tree change or a data edit that records into it), given any undo
// manager (it locks only the control undo manager).
//
// The lock is taken after the script lock where both are taken (a script's
// call), so an action performed or undone under it on the message thread
// must not wait for the script lock: the script actions queue their work
// there (ScriptUndoableAction).
//
// Threads: any but the audio thread (nothing there records or undoes).

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace vantor
{

class ControlUndoManager : public juce::UndoManager
{
public:
    using juce::UndoManager::UndoManager;

    // Holds the lock of the undo manager while it lives when it is a
    // ControlUndoManager; takes nothing for another one (or none).
    class ScopedLock
    {
    public:
        explicit ScopedLock (juce::UndoManager* um)
        {
            if (auto* control = dynamic_cast<ControlUndoManager*> (um))
                held.emplace (control->lock);
        }

    private:
        std::optional<juce::ScopedLock> held;

        JUCE_DECLARE_NON_COPYABLE (ScopedLock)
    };

    // The manager's calls under its lock (for any undo manager; null does
    // nothing and answers false).
    static bool perform (juce::UndoManager* um, juce::UndoableAction* action)
    {
        if (um == nullptr)
        {
            delete action;
            return false;
        }

        const ScopedLock sl (um);
        return um->perform (action);
    }

    static void beginNewTransaction (juce::UndoManager* um)
    {
        const ScopedLock sl (um);

        if (um != nullptr)
            um->beginNewTransaction();
    }

    static bool undo (juce::UndoManager* um)
    {
        const ScopedLock sl (um);
        return um != nullptr && um->undo();
    }

    static bool redo (juce::UndoManager* um)
    {
        const ScopedLock sl (um);
        return um != nullptr && um->redo();
    }

    static void clearUndoHistory (juce::UndoManager* um)
    {
        const ScopedLock sl (um);

        if (um != nullptr)
            um->clearUndoHistory();
    }

private:
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (ControlUndoManager)
};

} // namespace vantor
