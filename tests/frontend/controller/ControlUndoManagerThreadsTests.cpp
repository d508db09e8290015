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

} // namespace
} // namespace vantor::test
