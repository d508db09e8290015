// The control undo manager used from the three threads that use it: a
// script thread performs and undoes actions (Engine.performUndoAction,
// undo, redo), the message thread opens transactions and undoes (the
// interface's controls), a loading thread clears the history (a preset
// load). JUCE's manager keeps no lock of its own; through the controller's
// lock every call is whole: the history stays consistent (the thread
// sanitizer's build checks the accesses) and every action ran once for each
// perform or redo and once for each undo.

#include "frontend/controller/ControlUndoManager.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

// Adds its amount to a shared total and takes it back on undo.
struct CountingAction : public juce::UndoableAction
{
    explicit CountingAction (std::atomic<int>& t) : total (t) {}
    bool perform() override { total.fetch_add (1); return true; }
    bool undo() override { total.fetch_sub (1); return true; }
    int getSizeInUnits() override { return 1; }

    std::atomic<int>& total;
};

TEST (ControlUndoManagerThreads, TheScriptMessageAndLoadingThreadsUseItWhole)
{
    TestMainController mc;
    auto* um = mc.getControlUndoManager();
    ASSERT_NE (dynamic_cast<ControlUndoManager*> (um), nullptr);

    std::atomic<int> total { 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> scriptRounds { 0 }, loadingRounds { 0 };

    std::thread script ([&]
    {
        for (int i = 0; ! stop.load() && i < 3000; ++i)
        {
            ControlUndoManager::beginNewTransaction (um);
            ControlUndoManager::perform (um, new CountingAction (total));

            if (i % 3 == 0)
                ControlUndoManager::undo (um);
            else if (i % 5 == 0)
                ControlUndoManager::redo (um);

            ++scriptRounds;
        }
    });

    std::thread loading ([&]
    {
        for (int i = 0; ! stop.load() && i < 300; ++i)
        {
            ControlUndoManager::clearUndoHistory (um);
            std::this_thread::yield();
            ++loadingRounds;
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        ControlUndoManager::beginNewTransaction (um);
        ControlUndoManager::perform (um, new CountingAction (total));

        if (i % 2 == 0)
            ControlUndoManager::undo (um);

        {
            const ControlUndoManager::ScopedLock sl (um);
            juce::ignoreUnused (um->getUndoDescription(), um->canUndo(), um->canRedo());
        }
    }

    EXPECT_TRUE (waitFor ([&] { return scriptRounds.load() == 3000 && loadingRounds.load() == 300; }, 60000))
        << "the script and loading threads never finished: " << scriptRounds.load() << ", " << loadingRounds.load();
    stop.store (true);
    script.join();
    loading.join();

    // Whatever history is left can be undone to the start of its oldest
    // transaction and redone again, and the total stays whole throughout.
    const auto before = total.load();
    EXPECT_GE (before, 0);

    while (ControlUndoManager::undo (um)) {}

    EXPECT_GE (total.load(), 0);
    EXPECT_LE (total.load(), before);

    while (ControlUndoManager::redo (um)) {}

    EXPECT_EQ (total.load(), before);
}


// An action that enters the script lock while it is done or undone, as a
// preset load does (its preset preprocessing runs under the script lock);
// here the wait gives up at a deadline instead of lasting for ever, and the
// action tells whether it got the lock.
struct ScriptLockingAction : public juce::UndoableAction
{
    ScriptLockingAction (juce::CriticalSection& l, std::atomic<bool>& a, std::atomic<bool>& e, std::atomic<bool>& g)
        : scriptLock (l), armed (a), entered (e), gotScriptLock (g)
    {
    }

    bool perform() override { return run(); }
    bool undo() override { return run(); }

    bool run()
    {
        if (! armed.load())
            return true;

        entered.store (true);

        gotScriptLock.store (waitFor ([this]
        {
            if (! scriptLock.tryEnter())
                return false;

            scriptLock.exit();
            return true;
        }, 10000));

        return true;
    }

    juce::CriticalSection& scriptLock;
    std::atomic<bool>& armed;
    std::atomic<bool>& entered;
    std::atomic<bool>& gotScriptLock;
};

// The message thread does an action that waits for the script lock (a
// preset load with undo on) or undoes one, while a script thread holding the
// script lock uses the undo manager (Engine.performUndoAction, Engine.undo
// and redo, an undoable data edit): the message thread must not hold the
// undo manager's lock meanwhile, or the two wait for each other for ever.
// The action gives up after its deadline, so a wait in the wrong order fails
// the case instead of hanging.
TEST (ControlUndoManagerThreads, AnActionWaitingForTheScriptLockAndAScriptThreadsUndoCallsNeverWaitForEachOther)
{
    std::atomic<int> total { 0 };

    struct Case
    {
        const char* name;
        std::function<void (juce::UndoManager*)> scriptCall;
        bool messageThreadUndoes;
    };

    const Case cases[] = {
        { "performUndoAction while an action is done", [&] (juce::UndoManager* um) { ControlUndoManager::perform (um, new CountingAction (total)); }, false },
        { "undo while an action is done", [] (juce::UndoManager* um) { ControlUndoManager::undo (um); }, false },
        { "redo while an action is undone", [] (juce::UndoManager* um) { ControlUndoManager::redo (um); }, true },
        { "a recorded data edit while an action is undone", [] (juce::UndoManager* um)
          {
              const ControlUndoManager::ScopedLock sl (um);
              juce::ignoreUnused (um->canUndo());
          }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        TestMainController mc;
        auto* um = mc.getControlUndoManager();
        ASSERT_NE (dynamic_cast<ControlUndoManager*> (um), nullptr);

        std::atomic<bool> armed { false }, entered { false }, gotScriptLock { false };
        const auto makeAction = [&] { return new ScriptLockingAction (mc.getScriptLock(), armed, entered, gotScriptLock); };

        if (c.messageThreadUndoes)
        {
            ControlUndoManager::beginNewTransaction (um);
            ASSERT_TRUE (ControlUndoManager::perform (um, makeAction()));
        }

        armed.store (true);
        std::atomic<bool> scriptHoldsItsLock { false }, sawTheAction { false }, scriptCallReturned { false };

        std::thread script ([&]
        {
            const juce::ScopedLock sl (mc.getScriptLock());
            scriptHoldsItsLock.store (true);
            sawTheAction.store (waitFor ([&] { return entered.load(); }, 10000));
            c.scriptCall (um);
            scriptCallReturned.store (true);
        });

        ASSERT_TRUE (waitFor ([&] { return scriptHoldsItsLock.load(); }, 10000)) << "the script thread never took its lock";

        if (c.messageThreadUndoes)
        {
            ControlUndoManager::undo (um);
        }
        else
        {
            ControlUndoManager::beginNewTransaction (um);
            ControlUndoManager::perform (um, makeAction());
        }

        script.join();

        EXPECT_TRUE (sawTheAction.load()) << "the script thread never saw the action begin";
        EXPECT_TRUE (scriptCallReturned.load());
        EXPECT_TRUE (gotScriptLock.load()) << "the action waited for the script lock while the undo lock was held";
        armed.store (false);
    }
}

// The history follows the actions done outside the lock: undo and redo run
// each recorded action once per step, in order, and one that fails clears
// the history rather than leaving steps that no longer match.
TEST (ControlUndoManagerThreads, RecordedActionsAreUndoneAndRedoneOncePerStep)
{
    TestMainController mc;
    auto* um = mc.getControlUndoManager();
    std::atomic<int> total { 0 };

    ControlUndoManager::beginNewTransaction (um);
    ASSERT_TRUE (ControlUndoManager::perform (um, new CountingAction (total)));
    ASSERT_TRUE (ControlUndoManager::perform (um, new CountingAction (total)));
    ControlUndoManager::beginNewTransaction (um);
    ASSERT_TRUE (ControlUndoManager::perform (um, new CountingAction (total)));
    EXPECT_EQ (total.load(), 3);

    ASSERT_TRUE (ControlUndoManager::undo (um));
    EXPECT_EQ (total.load(), 2);
    ASSERT_TRUE (ControlUndoManager::undo (um));
    EXPECT_EQ (total.load(), 0) << "one step undoes both actions of its transaction";
    EXPECT_FALSE (ControlUndoManager::undo (um));
    ASSERT_TRUE (ControlUndoManager::redo (um));
    EXPECT_EQ (total.load(), 2);

    struct FailingUndo : public juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return false; }
    };

    ControlUndoManager::beginNewTransaction (um);
    ASSERT_TRUE (ControlUndoManager::perform (um, new FailingUndo()));
    ControlUndoManager::undo (um);

    const ControlUndoManager::ScopedLock sl (um);
    EXPECT_FALSE (um->canUndo());
    EXPECT_FALSE (um->canRedo());
}

} // namespace
} // namespace vantor::test
