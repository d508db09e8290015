/*
 * Sends child-list changes and module removals from worker threads and checks on which thread, how
 * often and when their effects arrive. The fixture builds a root, a box and an inner chain, with a
 * counting listener on box and one on inner. A test body runs on the message thread, so queued
 * work waits until pumpUntil or pumpFor lets it through, and a test can look at the pending state
 * before it pumps. The last two tests cover a controller that is going away, where deletions have
 * to happen without any pumping.
 */
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

// Counts the calls of a module's delete listener and the thread they come on.
struct ListCounter : public Processor::DeleteListener
{
    void processorDeleted (Processor*) override { ++deleted; }

    void updateChildEditorList (bool force) override
    {
        ++updates;
        EXPECT_TRUE (force);
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    }

    // Atomic because processorDeleted can also come on a worker, as it does when a module is
    // removed there while the controller is being deleted.
    std::atomic<int> deleted { 0 }, updates { 0 };
};

// A test module that reports its deletion.
struct TracedModule : public TestModule
{
    TracedModule (MainController* mc, const juce::String& id, std::atomic<int>& counter)
        : TestModule (mc, id), deletions (counter)
    {
    }

    ~TracedModule() override { ++deletions; }

    std::atomic<int>& deletions;
};

// Joins before it returns, so the lambdas may capture locals by reference, and the message thread
// is blocked and delivers nothing while f runs. For the same reason f must not wait for the
// message thread: both would hang.
void runOnWorker (std::function<void()> f)
{
    std::thread t (std::move (f));
    t.join();
}

struct TreeChangeThreads : public ::testing::Test
{
    TreeChangeThreads()
    {
        box = new TestChain (&mc, "Box", 0);
        mc.getRoot().getHandler()->add (box, nullptr);
        inner = new TestChain (&mc, "Inner", 0);
        box->getHandler()->add (inner, nullptr);

        box->addDeleteListener (&boxListener);
        inner->addDeleteListener (&innerListener);

        // The additions above announced themselves; start from zero.
        pumpFor (60);
        boxListener.updates = 0;
        innerListener.updates = 0;
    }

    TreeTestController mc;
    TestChain* box = nullptr;
    TestChain* inner = nullptr;
    // Declared after mc and therefore destroyed before it. Nothing deregisters them, so modules
    // that still know them rely on dead listeners being skipped.
    ListCounter boxListener, innerListener;
};

TEST_F (TreeChangeThreads, ChildListMessagesFromOtherThreadsArriveOnceOnTheMessageThread)
{
    // Twice on one module.
    runOnWorker ([&] { box->sendChildListChangeMessage(); box->sendChildListChangeMessage(); });
    EXPECT_TRUE (box->isChildListChangePending());
    EXPECT_EQ (boxListener.updates.load(), 0);

    ASSERT_TRUE (pumpUntil ([&] { return boxListener.updates.load() > 0; }));
    // Keeps pumping after the first delivery, so that a second one, if it were queued, would show
    // up as a count of 2.
    pumpFor (80);
    EXPECT_EQ (boxListener.updates.load(), 1);
    EXPECT_FALSE (box->isChildListChangePending());

    // A module and then its child: the parent's listeners hear it once.
    runOnWorker ([&] { box->sendChildListChangeMessage(); inner->sendChildListChangeMessage(); });
    ASSERT_TRUE (pumpUntil ([&] { return boxListener.updates.load() > 1; }));
    pumpFor (80);
    EXPECT_EQ (boxListener.updates.load(), 2);
    // box was already pending when inner sent, so box's delivery covers both: its count goes from
    // 1 to 2, inner's stays at 0, and inner's pending flag is cleared all the same.
    EXPECT_EQ (innerListener.updates.load(), 0);
    EXPECT_FALSE (inner->isChildListChangePending());

    // Once delivered, a new message goes out again.
    runOnWorker ([&] { inner->sendChildListChangeMessage(); });
    ASSERT_TRUE (pumpUntil ([&] { return innerListener.updates.load() == 1; }));
    // box is not pending this time, so the message stays with inner and box keeps its count of 2.
    EXPECT_EQ (boxListener.updates.load(), 2);
}

TEST_F (TreeChangeThreads, AChildsMessageReachesTheTopmostPendingModule)
{
    // The child's message first, then the parent's: both jobs run; the
    // first one already climbs to the parent, whose listeners hear both.
    runOnWorker ([&] { inner->sendChildListChangeMessage(); box->sendChildListChangeMessage(); });

    ASSERT_TRUE (pumpUntil ([&] { return boxListener.updates.load() >= 2; }));
    EXPECT_EQ (innerListener.updates.load(), 0);
    EXPECT_FALSE (inner->isChildListChangePending());
    EXPECT_FALSE (box->isChildListChangePending());
}

TEST_F (TreeChangeThreads, RemovedModulesAreDeletedOnTheMessageThreadAfterTheirMessages)
{
    std::atomic<int> deletions { 0 };
    auto* module = new TracedModule (&mc, "Gone", deletions);
    inner->getHandler()->add (module, nullptr);
    pumpFor (60);
    // Adding the module announced itself to inner as well. The pump above delivered that, so the
    // one update awaited further down belongs to the removal.
    innerListener.updates = 0;

    ListCounter moduleListener;
    module->addDeleteListener (&moduleListener);

    runOnWorker ([&] { inner->getHandler()->remove (module, true); });

    // Marked at once, deleted later.
    EXPECT_TRUE (module->isPendingDelete());
    // Not a race: the deletion is due on this thread, which has not pumped since the worker ended.
    EXPECT_EQ (deletions.load(), 0);

    ASSERT_TRUE (pumpUntil ([&] { return deletions.load() == 1; }));
    EXPECT_EQ (moduleListener.deleted.load(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return innerListener.updates.load() == 1; }));
    EXPECT_EQ (inner->getHandler()->getNumProcessors(), 0);
}

TEST_F (TreeChangeThreads, AClearedChainHandsEveryModuleToTheController)
{
    std::atomic<int> deletions { 0 };

    for (auto id : { "A", "B", "C" })
        inner->getHandler()->add (new TracedModule (&mc, id, deletions), nullptr);

    // Put on air first, so that the isOnAir() check after clear() sees a real change.
    inner->setLiveRecursive (true);

    runOnWorker ([&] { inner->getHandler()->clear(); });

    EXPECT_EQ (inner->getHandler()->getNumProcessors(), 0);
    EXPECT_FALSE (inner->isOnAir());
    ASSERT_TRUE (pumpUntil ([&] { return deletions.load() == 3; }));
}

TEST_F (TreeChangeThreads, WhileTheControllerIsBeingDeletedRemovalIsImmediate)
{
    std::atomic<int> deletions { 0 };
    auto* module = new TracedModule (&mc, "Now", deletions);
    inner->getHandler()->add (module, nullptr);

    ListCounter moduleListener;
    module->addDeleteListener (&moduleListener);

    // From here on a removal no longer queues. The module is deleted inside remove(), on the
    // worker, which is why the counts below are read without pumping.
    mc.setDeletionPending();
    runOnWorker ([&] { inner->getHandler()->remove (module, true); });

    EXPECT_EQ (deletions.load(), 1);
    EXPECT_EQ (moduleListener.deleted.load(), 1);
}

TEST (TreeChangeShutDownThreads, QueuedDeletionsAreNotLostWhenTheControllerGoesFirst)
{
    // Declared outside the block because the module's destructor still increments it while mc is
    // being destroyed.
    std::atomic<int> deletions { 0 };

    {
        TreeTestController mc;
        auto* module = new TracedModule (&mc, "Late", deletions);
        mc.getRoot().getHandler()->add (module, nullptr);

        // Queued from a worker; the controller is destroyed before any tick.
        runOnWorker ([&] { mc.getRoot().getHandler()->remove (module, true); });
        EXPECT_EQ (deletions.load(), 0);
    }

    EXPECT_EQ (deletions.load(), 1);
}

} // namespace
} // namespace vantor::test
