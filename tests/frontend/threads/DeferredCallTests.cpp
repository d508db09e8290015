/*
 * Drives the queue that brings calls to the message thread, along with the scoped suspend ticket
 * and the call that checks its module first. The queue's tests file requests from the test's own
 * thread or from a worker, then either call timerCallback() by hand to drain at a known point or
 * pump the message loop so that the dispatcher's own timer does it. A call counter and a list of
 * ids show what ran, how often and in which order. Suspension needs rendered blocks as well as
 * tickets, so those tests run a simulated host audio thread.
 */
#include "frontend/threads/LockFreeDispatcher.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace vantor
{
namespace
{

using test::KillState;
using test::TestMainController;
using Status = Dispatchable::Status;

struct Target : public Dispatchable
{
    std::atomic<int> calls { 0 };
};

// A dispatcher of its own, so that tests decide when it drains.
struct DispatcherFixture : public ::testing::Test
{
    // Declared before the dispatcher, which keeps a pointer to it: members go in reverse order, so
    // the dispatcher is destroyed first.
    TestMainController mc;
    MainController::LockFreeDispatcher dispatcher { &mc };

    // Guards the writes to the list. The tests read it without the lock, after timerCallback() has
    // returned on their own thread.
    std::mutex orderLock;
    std::vector<int> order;

    // Builds a request that counts the call on its target, notes its id and answers with the given
    // status. It casts without a check, so it must be queued with a Target, and it captures the
    // fixture, which has to outlive the request.
    MainController::LockFreeDispatcher::Function recording (int id, Status result = Status::Done)
    {
        return [this, id, result] (Dispatchable* t)
        {
            static_cast<Target*> (t)->calls.fetch_add (1);
            std::lock_guard<std::mutex> sl (orderLock);
            order.push_back (id);
            return result;
        };
    }
};

} // namespace

TEST_F (DispatcherFixture, OnTheMessageThreadADoneCallIsNotQueuedAndAPendingOneRunsNextTick)
{
    Target t;

    EXPECT_TRUE (dispatcher.callOnMessageThread (&t, recording (1)));
    EXPECT_EQ (t.calls.load(), 1);
    EXPECT_EQ (dispatcher.getNumPendingJobs(), 0u);

    // A pending call runs at once and is queued too: the count goes from 1 to 2 here, to 3 at the
    // first tick, and stays at 3 at the second.
    EXPECT_FALSE (dispatcher.callOnMessageThread (&t, recording (2, Status::Pending)));
    EXPECT_EQ (t.calls.load(), 2);

    // Run again once, then dropped whatever it answers.
    dispatcher.timerCallback();
    EXPECT_EQ (t.calls.load(), 3);
    dispatcher.timerCallback();
    EXPECT_EQ (t.calls.load(), 3);
}

using DeferredCallThreads = DispatcherFixture;

TEST_F (DeferredCallThreads, ARequestFromAWorkerRunsOnceOnTheMessageThread)
{
    Target t;
    std::atomic<bool> onMessageThread { false };
    test::ExecutorThread worker;

    // Starts as true, so that the false expected below can only come from the worker's call.
    bool result = true;
    worker.call ([&]
    {
        result = dispatcher.callOnMessageThread (&t, [&] (Dispatchable*)
        {
            onMessageThread.store (juce::MessageManager::existsAndIsCurrentThread());
            static_cast<Target*> (&t)->calls.fetch_add (1);
            return Status::Done;
        });
    });

    EXPECT_FALSE (result);
    EXPECT_TRUE (test::pumpUntil ([&] { return t.calls.load() == 1; }));
    // Keeps the loop running after the first call, so that a second one would show in the count.
    test::pumpFor (100);
    EXPECT_EQ (t.calls.load(), 1);
    EXPECT_TRUE (onMessageThread.load());
}

TEST_F (DeferredCallThreads, RequestsWaitWhileTheEngineIsSuspendedAndThenRunInOrder)
{
    auto& guard = mc.getKillStateHandler();
    test::HostAudioThread audio (guard, nullptr);
    audio.runBlocks (1);

    const auto ticket = guard.requestTicket();
    // The state is checked only after a further block: the ticket is requested between two blocks
    // of the audio thread.
    audio.runBlocks (1);
    ASSERT_EQ (guard.getState(), KillState::Suspended);
    EXPECT_FALSE (dispatcher.canDispatch());

    Target t;

    // This is the message thread, where a call would otherwise run at once; during suspension even
    // these are queued and answer false.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (dispatcher.callOnMessageThread (&t, recording (i)));

    // A drain during suspension runs nothing and keeps all five requests for the tick after the
    // resume.
    dispatcher.timerCallback();
    EXPECT_EQ (t.calls.load(), 0);

    guard.removeTicket (ticket);
    audio.runBlocks (1);
    ASSERT_TRUE (dispatcher.canDispatch());

    dispatcher.timerCallback();
    EXPECT_EQ (order, std::vector<int> ({ 0, 1, 2, 3, 4 }));
}

TEST_F (DeferredCallThreads, ARequestWhoseTargetDiedIsNeverCalled)
{
    auto t = std::make_unique<Target>();
    std::atomic<bool> called { false };

    // Queued without running the message loop: the dispatcher's own timer
    // would otherwise drain the request while its target still lives.
    test::ExecutorThread worker;
    worker.callWithoutMessageLoop ([&]
    {
        dispatcher.callOnMessageThread (t.get(), [&] (Dispatchable*)
        {
            called.store (true);
            return Status::Done;
        });
    });

    t.reset();
    dispatcher.timerCallback();
    EXPECT_FALSE (called.load());
    // The drain takes the dead target's request out of the queue instead of keeping it for a later
    // tick.
    EXPECT_EQ (dispatcher.getNumPendingJobs(), 0u);
}

TEST_F (DeferredCallThreads, TheAbortSignalEndsTheDrainAndTheRestRunsNextTick)
{
    Target t;
    test::ExecutorThread worker;

    // All three wait for the drains below (see above).
    worker.callWithoutMessageLoop ([&]
    {
        dispatcher.callOnMessageThread (&t, recording (1));
        // The return type is spelled out because a lambda that only throws would be deduced as
        // returning void.
        dispatcher.callOnMessageThread (&t, [] (Dispatchable*) -> Status { throw MainController::LockFreeDispatcher::AbortSignal(); });
        dispatcher.callOnMessageThread (&t, recording (3));
    });

    dispatcher.timerCallback();
    EXPECT_EQ (order, std::vector<int> ({ 1 }));

    // The aborting request is not tried again: if it were, it would end this drain too and 3 would
    // never be reached.
    dispatcher.timerCallback();
    EXPECT_EQ (order, std::vector<int> ({ 1, 3 }));
}

TEST_F (DeferredCallThreads, AThrowingFunctionIsReportedAndTheNextOneStillRuns)
{
    Target t;
    test::ExecutorThread worker;

    // Both wait for the one drain below.
    worker.callWithoutMessageLoop ([&]
    {
        dispatcher.callOnMessageThread (&t, [] (Dispatchable*) -> Status { throw std::runtime_error ("broken"); });
        dispatcher.callOnMessageThread (&t, recording (2));
    });

    // Unlike the abort signal, an ordinary exception ends only its own request, so 2 runs within
    // the same drain.
    dispatcher.timerCallback();
    EXPECT_EQ (order, std::vector<int> ({ 2 }));
    EXPECT_TRUE (test::flushConsole (mc).contains ("broken"));
}

TEST (LockFreeDispatcherThreads, DestroyingItCallsNoQueuedRequest)
{
    TestMainController mc;
    Target t;
    std::atomic<int> calls { 0 };

    {
        MainController::LockFreeDispatcher dispatcher (&mc);
        test::ExecutorThread worker;

        // Queue without running the message loop, so that no drain can
        // happen before the dispatcher goes.
        std::atomic<bool> queued { false };

        worker.post ([&]
        {
            for (int i = 0; i < 10; ++i)
                dispatcher.callOnMessageThread (&t, [&] (Dispatchable*) { calls.fetch_add (1); return Status::Done; });

            queued.store (true);
        });

        // All ten requests must be in before the scope ends, since the worker uses the dispatcher
        // and the flag, both local to it.
        ASSERT_TRUE (test::waitFor ([&] { return queued.load(); }));
    }

    test::pumpFor (50);
    EXPECT_EQ (calls.load(), 0);
}

TEST (LockFreeDispatcher, ParkedObjectsAreReleasedAtTheNextDrain)
{
    TestMainController mc;
    MainController::LockFreeDispatcher dispatcher (&mc);

    struct Flagged : public juce::ReferenceCountedObject
    {
        explicit Flagged (bool& f) : released (f) {}
        ~Flagged() override { released = true; }
        bool& released;
    };

    bool released = false;
    // The temporary var is gone after this statement, so the parked reference alone keeps the
    // object alive until the drain.
    dispatcher.parkObject (juce::var (new Flagged (released)));
    EXPECT_FALSE (released);

    dispatcher.timerCallback();
    EXPECT_TRUE (released);
}

TEST (LockFreeDispatcher, PresetLoadedMessagesReachTheListeners)
{
    TestMainController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();

    struct Listener : public MainController::LockFreeDispatcher::PresetLoadListener
    {
        void onPresetLoaded() override { ++calls; }
        int calls = 0;
    } listener;

    dispatcher.addPresetLoadListener (&listener);
    // Adding a listener calls it once straight away, so the counts below start from 1. The
    // argument 0 adds nothing, while 2 and 1 add one call each, giving 1, 2 and 3.
    ASSERT_EQ (listener.calls, 1);

    dispatcher.sendPresetLoadedMessage (0);
    EXPECT_EQ (listener.calls, 1);

    dispatcher.sendPresetLoadedMessage (2);
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (mc.getSampleManager().getStatusText(), "Done...");

    dispatcher.sendPresetLoadedMessage (1);
    EXPECT_EQ (listener.calls, 3);
    dispatcher.removePresetLoadListener (&listener);
}

//==============================================================================
TEST (ScopedTicketThreads, HoldsNoneBeforeTheFirstBlockAndReturnsItsTicketOnce)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    {
        SuspendHelpers::ScopedTicket none (&mc);
        EXPECT_FALSE (none.holdsTicket());
        // Releasing without a ticket has to be harmless.
        none.release();
    }

    test::HostAudioThread audio (guard, nullptr);
    audio.runBlocks (1);

    SuspendHelpers::ScopedTicket ticket (&mc);
    EXPECT_TRUE (ticket.holdsTicket());
    EXPECT_EQ (guard.getNumTickets(), 1);

    // Moved: one owner, one return.
    SuspendHelpers::ScopedTicket moved (std::move (ticket));
    EXPECT_FALSE (ticket.holdsTicket());

    // A ticket taken before a host-state restore still goes back during it.
    guard.setRestoringHostState (true);
    moved.release();
    // The second release must return nothing, or the guard's count would not end at exactly 0.
    moved.release();
    guard.setRestoringHostState (false);
    EXPECT_EQ (guard.getNumTickets(), 0);
}

TEST (SafeFunctionCall, RunsOnlyForALiveModuleThatIsNotAboutToGo)
{
    TestMainController mc;
    int calls = 0;
    const auto f = [&calls] (Processor*) { ++calls; return SafeFunctionCall::Status::Done; };

    EXPECT_EQ (SafeFunctionCall().call(), SafeFunctionCall::Status::Cancelled);
    EXPECT_EQ (SafeFunctionCall (nullptr, f).call(), SafeFunctionCall::Status::Cancelled);

    auto module = std::make_unique<test::SimpleModule> (&mc, "M");
    SafeFunctionCall call (module.get(), f);
    EXPECT_EQ (call.call(), SafeFunctionCall::Status::Done);

    // The module still exists here, but the pending delete alone is enough to cancel the call.
    module->setPendingDeleteRecursive (true);
    EXPECT_EQ (call.call(), SafeFunctionCall::Status::Cancelled);

    module.reset();
    // A module that has died gives Aborted, which tells it apart from one that was never set. The
    // total of 1 below shows that only the first call with a live module ran the function.
    EXPECT_EQ (call.call(), SafeFunctionCall::Status::Aborted);
    EXPECT_EQ (calls, 1);
}

} // namespace vantor
