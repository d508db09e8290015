#pragma once

// ControlUndoManager: the main controller's control undo manager, JUCE's
// UndoManager whose history is guarded by one recursive lock. The
// interface's controls and data editors use it on the message thread, the
// scripts (Engine.undo, redo, clearUndoHistory, performUndoAction,
// setValueWithUndo, the objects that record undoable edits) on their
// thread, preset loads on the loading thread; JUCE's manager keeps no lock
// of its own, so every use of it takes this one: ScopedLock around each call
// into the manager (also around a value-tree change or a data edit that
// records into it), given any undo manager (it locks only the control undo
// manager).
//
// A thread that holds the script lock takes this lock after it (a script's
// call). The other way round never happens: an action given to perform (a
// preset load, a script action) runs outside the lock, on the calling
// thread, and is then recorded; when undo or redo steps through such an
// action, the manager's history moves under the lock and the action itself
// runs once the lock is let go (in the order JUCE's manager would have run
// it). So a preset load with undo on the message thread, whose preset
// preprocessing waits for the script lock, never holds this lock meanwhile.
// What a value tree or a data edit records itself (its own property
// actions) is done and undone under the lock; those actions only change
// their tree or data.
//
// Threads: any but the audio thread (nothing there records or undoes).

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

    // The manager's calls (for any undo manager; null does nothing and
    // answers false). On a ControlUndoManager the history changes under its
    // lock and the actions given to perform run outside it (see above); on
    // another manager they are its own calls.
    static bool perform (juce::UndoManager* um, juce::UndoableAction* action)
    {
        std::unique_ptr<juce::UndoableAction> owned (action);

        if (um == nullptr || owned == nullptr)
            return false;

        if (dynamic_cast<ControlUndoManager*> (um) == nullptr)
            return um->perform (owned.release());

        // Done first, without the lock; recorded as done.
        if (! owned->perform())
            return false;

        const ScopedLock sl (um);
        return um->perform (new Recorded (std::move (owned)));
    }

    static void beginNewTransaction (juce::UndoManager* um)
    {
        const ScopedLock sl (um);

        if (um != nullptr)
            um->beginNewTransaction();
    }

    static bool undo (juce::UndoManager* um)
    {
        return step (um, true);
    }

    static bool redo (juce::UndoManager* um)
    {
        return step (um, false);
    }

    static void clearUndoHistory (juce::UndoManager* um)
    {
        const ScopedLock sl (um);

        if (um != nullptr)
            um->clearUndoHistory();
    }

private:
    struct Deferred
    {
        std::shared_ptr<juce::UndoableAction> action;
        bool isUndo;
    };

    // The steps of recorded actions that an undo or redo of this thread
    // asked for under the lock, run after it.
    static std::vector<Deferred>*& deferredSteps() noexcept
    {
        thread_local std::vector<Deferred>* steps = nullptr;
        return steps;
    }

    // An action given to perform, in the history: its first perform is the
    // one already done; a later perform (a redo) or an undo is handed to the
    // undo or redo that asked for it, or runs at once when nothing collects
    // (a call into JUCE's manager that is not one of the calls above). The
    // action is shared, so a history cleared meanwhile on another thread
    // leaves a collected step something to run.
    struct Recorded : public juce::UndoableAction
    {
        explicit Recorded (std::shared_ptr<juce::UndoableAction> a) : action (std::move (a)) {}

        bool perform() override
        {
            if (std::exchange (firstPerform, false))
                return true;

            return run (false);
        }

        bool undo() override { return run (true); }

        int getSizeInUnits() override { return action->getSizeInUnits(); }

        juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
        {
            auto* other = dynamic_cast<Recorded*> (next);

            if (other == nullptr)
                return nullptr;

            // Both are done: so is their combination.
            if (auto* combined = action->createCoalescedAction (other->action.get()))
            {
                auto* r = new Recorded (std::shared_ptr<juce::UndoableAction> (combined));
                r->firstPerform = false;
                return r;
            }

            return nullptr;
        }

        bool run (bool isUndo)
        {
            if (auto* steps = deferredSteps())
            {
                steps->push_back ({ action, isUndo });
                return true;
            }

            return isUndo ? action->undo() : action->perform();
        }

        std::shared_ptr<juce::UndoableAction> action;
        bool firstPerform = true;
    };

    static bool step (juce::UndoManager* um, bool isUndo)
    {
        if (um == nullptr)
            return false;

        if (dynamic_cast<ControlUndoManager*> (um) == nullptr)
            return isUndo ? um->undo() : um->redo();

        std::vector<Deferred> steps;
        bool stepped = false;

        {
            const ScopedLock sl (um);
            auto* const outer = std::exchange (deferredSteps(), &steps);
            stepped = isUndo ? um->undo() : um->redo();
            deferredSteps() = outer;
        }

        // The recorded actions of the step, after the lock, in the order
        // the manager asked for them. One that fails leaves a history that
        // no longer matches what is done: it is cleared, as the manager
        // does when one of its own steps fails.
        for (auto& s : steps)
        {
            if (! (s.isUndo ? s.action->undo() : s.action->perform()))
            {
                clearUndoHistory (um);
                break;
            }
        }

        return stepped;
    }

    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (ControlUndoManager)
};

} // namespace vantor
