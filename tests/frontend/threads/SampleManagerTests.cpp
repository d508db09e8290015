/*
 * Drives a sample manager with real threads and checks what its deferred functions do, in which
 * order and on which thread. The tests queue functions from the test thread, a loading thread runs
 * them, and in the fixture an audio thread keeps asking the guard for permission to render. A gate
 * function put first in the queue holds the loader, so a test can inspect or change things while
 * later functions are known to be waiting. Results come back through atomics or a locked list, and
 * the tests pump the message loop until the manager has finished before they compare.
 */
#include "core/files/FrontendHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

namespace vantor
{
namespace
{

using test::KillState;
using test::TestMainController;
using Status = SafeFunctionCall::Status;

// A running engine (one block seen) with a host audio thread rendering
// continuously, and a way to hold the sample-loading thread in a function
// until the test lets it go.
struct SampleManagerThreads : public ::testing::Test
{
    SampleManagerThreads()
    {
        // This has to come before startContinuous, whose loop occupies the executor thread until
        // stopContinuous; a later runBlocks would queue behind it and time out.
        audio.runBlocks (1);
        audio.startContinuous();
    }

    ~SampleManagerThreads() override
    {
        // The gate opens first because a test that left early through an ASSERT may still have the
        // loader waiting in it. Queued functions write to this fixture, so the queue must run dry
        // before the members go; blocks continue until then.
        gateOpen.store (true);
        test::pumpUntil ([this] { return ! sm.isPreloading(); });
        audio.stopContinuous();
    }

    // Makes a function that appends its id when it runs, so the list shows both which functions
    // ran and their order. It captures the fixture, which must therefore outlive the queue.
    SafeFunctionCall::Function recording (int id, Status result = Status::Done)
    {
        return [this, id, result] (Processor*)
        {
            std::lock_guard<std::mutex> sl (orderLock);
            order.push_back (id);
            return result;
        };
    }

    // Once gateReached is true the loader sits inside this function, and everything added after it
    // is still queued. The gate is never closed again, so it can hold the loader once per test.
    SafeFunctionCall::Function waitingForGate()
    {
        return [this] (Processor*)
        {
            gateReached.store (true);
            test::waitFor ([this] { return gateOpen.load(); });
            return Status::Done;
        };
    }

    // Returns a copy taken under the lock, since the loader may append while the test compares.
    std::vector<int> getOrder()
    {
        std::lock_guard<std::mutex> sl (orderLock);
        return order;
    }

    // Declared first and so destroyed last: the references below point into it, and the audio
    // thread and the module are built on it.
    TestMainController mc;
    MainController::SampleManager& sm = mc.getSampleManager();
    MainController::KillStateHandler& guard = mc.getKillStateHandler();
    // Without voices the thread only asks the guard before each block; nothing has to fade out.
    test::HostAudioThread audio { guard, nullptr };
    test::SimpleModule module { &mc, "Module" };

    std::atomic<bool> gateReached { false }, gateOpen { false };
    std::mutex orderLock;
    std::vector<int> order;
};

// Keeps each notification in order of arrival. The vector has no lock; the tests read it between
// pumps of the message loop.
struct StateRecorder : public MainController::SampleManager::PreloadListener
{
    explicit StateRecorder (MainController::SampleManager& m) : PreloadListener (m) {}
    void onPreloadStateChanged (bool isPreloading) override { states.push_back (isPreloading); }
    std::vector<bool> states;
};

} // namespace

TEST_F (SampleManagerThreads, FunctionsRunInOrderOnTheSampleLoadingThreadWithAudioSuspended)
{
    std::atomic<juce::Thread::ThreadID> thread { nullptr };
    // Starts at a value the test does not expect, so a function that never ran cannot pass for one
    // that saw Suspended.
    std::atomic<KillState> state { KillState::Uninitialised };

    sm.addDeferredFunction (&module, waitingForGate());
    sm.addDeferredFunction (&module, recording (1));
    sm.addDeferredFunction (&module, [&] (Processor* p)
    {
        EXPECT_EQ (p, &module);
        thread.store (juce::Thread::getCurrentThreadId());
        state.store (guard.getState());
        return Status::Done;
    });
    sm.addDeferredFunction (&module, recording (3));

    ASSERT_TRUE (test::pumpUntil ([&] { return gateReached.load(); }));
    EXPECT_TRUE (sm.hasPendingFunction (&module));
    gateOpen.store (true);

    ASSERT_TRUE (test::pumpUntil ([&] { return ! sm.isPreloading(); }));
    // The function between these two checks its surroundings and records no id, hence 1 and 3.
    EXPECT_EQ (getOrder(), std::vector<int> ({ 1, 3 }));
    EXPECT_EQ (thread.load(), guard.getSampleLoadingThread());
    EXPECT_EQ (state.load(), KillState::Suspended);
    EXPECT_FALSE (sm.hasPendingFunction (&module));
    EXPECT_TRUE (sm.hasBeenPreloadedOnce());

    // Every ticket went back; the engine resumes.
    EXPECT_EQ (guard.getNumTickets(), 0);
    EXPECT_TRUE (test::pumpUntil ([&] { return guard.getState() == KillState::Running; }));
}

TEST_F (SampleManagerThreads, PendingStaysTrueUntilTheLastFunctionOfAModuleHasRun)
{
    test::SimpleModule other (&mc, "Other");

    sm.addDeferredFunction (&module, waitingForGate());
    sm.addDeferredFunction (&module, recording (1));
    sm.addDeferredFunction (&other, recording (2));

    ASSERT_TRUE (test::pumpUntil ([&] { return gateReached.load(); }));
    EXPECT_TRUE (sm.hasPendingFunction (&module));
    EXPECT_TRUE (sm.hasPendingFunction (&other));
    // Null does not stand for any module: two modules have functions waiting here, and the answer
    // is still false.
    EXPECT_FALSE (sm.hasPendingFunction (nullptr));

    gateOpen.store (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! sm.isPreloading(); }));
    EXPECT_FALSE (sm.hasPendingFunction (&module));
    EXPECT_FALSE (sm.hasPendingFunction (&other));
}

TEST_F (SampleManagerThreads, AFunctionAddedFromTheLoadingThreadRunsInTheSameRun)
{
    sm.addDeferredFunction (&module, [this] (Processor* p)
    {
        // Added before 1 is recorded and outside orderLock. If the add ran the function on the
        // spot, the list would read 2, 1; the expected 1, 2 shows that it was queued.
        sm.addDeferredFunction (p, recording (2));
        std::lock_guard<std::mutex> sl (orderLock);
        order.push_back (1);
        return Status::Done;
    });

    // Two entries alone are not enough, because the second is appended before its function has
    // returned to the manager.
    ASSERT_TRUE (test::pumpUntil ([&] { return getOrder().size() == 2 && ! sm.isPreloading(); }));
    EXPECT_EQ (getOrder(), std::vector<int> ({ 1, 2 }));
}

TEST_F (SampleManagerThreads, ListenersHearTrueOnceAndFalseOnceForABurst)
{
    StateRecorder recorder (sm);

    sm.addDeferredFunction (&module, waitingForGate());

    for (int i = 0; i < 20; ++i)
        sm.addDeferredFunction (&module, recording (i));

    // The gate stays shut until true has been heard. Otherwise the whole run could end between two
    // ticks and the listener would miss the change to true.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! recorder.states.empty(); }));
    gateOpen.store (true);

    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.states.size() == 2; }));
    // Gives a surplus notification time to arrive; the wait above ends as soon as there are two.
    test::pumpFor (100);
    EXPECT_EQ (recorder.states, std::vector<bool> ({ true, false }));
}

TEST_F (SampleManagerThreads, ADeadModuleIsSkippedAndAThrowingFunctionIsReported)
{
    auto doomed = std::make_unique<test::SimpleModule> (&mc, "Doomed");
    bool doomedCalled = false;

    sm.addDeferredFunction (&module, waitingForGate());
    sm.addDeferredFunction (doomed.get(), [&] (Processor*) { doomedCalled = true; return Status::Done; });
    // The recording function queued behind this one shows that an exception does not end the run.
    sm.addDeferredFunction (&module, [] (Processor*) -> Status { throw std::runtime_error ("no samples here"); });
    sm.addDeferredFunction (&module, recording (1));

    ASSERT_TRUE (test::pumpUntil ([&] { return gateReached.load(); }));
    // Deleted while the gate holds the loader, so its function is certain to be still in the
    // queue.
    doomed.reset();
    gateOpen.store (true);

    ASSERT_TRUE (test::pumpUntil ([&] { return ! sm.isPreloading(); }));
    EXPECT_FALSE (doomedCalled);
    EXPECT_EQ (getOrder(), std::vector<int> ({ 1 }));
    EXPECT_TRUE (test::flushConsole (mc).contains ("no samples here"));
}

TEST_F (SampleManagerThreads, AddingAFunctionDropsWaitingSamplerJobsOnlyWhenTheLoaderIsIdle)
{
    // The count separates a dropped job, which stays at 0, from one that ran before the test
    // looked.
    struct CountingJob : public SampleThreadPool::Job
    {
        CountingJob() : Job ("Counting") {}
        JobStatus runJob() override { ++runs; return jobHasFinished; }
        std::atomic<int> runs { 0 };
    };

    struct AddingJob : public SampleThreadPool::Job
    {
        explicit AddingJob (std::function<void()> f) : Job ("Adding"), function (std::move (f)) {}
        JobStatus runJob() override { function(); return jobHasFinished; }
        std::function<void()> function;
    };

    // A job on the loading thread waits until a sampler job is queued behind
    // it, then adds a function while the preload job is idle: the waiting
    // job is dropped.
    CountingJob waiting;
    std::atomic<bool> waitingQueued { false };

    AddingJob adder ([&]
    {
        test::waitFor ([&] { return waitingQueued.load(); });
        sm.addDeferredFunction (&module, recording (1));
    });

    auto* pool = sm.getGlobalSampleThreadPool();
    pool->addJob (&adder);
    pool->addJob (&waiting);
    // Set only after both jobs are in the pool, so the add cannot happen before there is a waiting
    // job to drop.
    waitingQueued.store (true);

    // The job lives on this stack, so the pool must have let go of it before the test returns.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! adder.isQueued() && ! adder.isRunning(); }));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! sm.isPreloading(); }));
    EXPECT_EQ (getOrder(), std::vector<int> ({ 1 }));
    EXPECT_EQ (waiting.runs.load(), 0);
    EXPECT_FALSE (waiting.isQueued());
    // The job was told to stop, not merely left unstarted.
    EXPECT_TRUE (waiting.shouldStop());
}

// A thread under the script lock or the sample lock does not wait for the
// loading thread's running job when it adds a function (that job may be
// waiting for the very lock): it returns while the job still runs. The job
// waits a bounded time for the add to return, so a caller that waits for
// the job fails the test instead of hanging it.
TEST_F (SampleManagerThreads, AddingAFunctionUnderTheScriptOrSampleLockDoesNotWaitForTheRunningJob)
{
    struct WaitingJob : public SampleThreadPool::Job
    {
        WaitingJob() : Job ("Waiting for the add") {}

        JobStatus runJob() override
        {
            started.store (true);
            // Stays false if the add has not returned within 3 seconds, which is how a blocked
            // caller shows up.
            sawAdd.store (test::waitFor ([this] { return added.load(); }, 3000));
            return jobHasFinished;
        }

        std::atomic<bool> started { false }, added { false }, sawAdd { false };
    };

    for (auto type : { LockHelpers::Type::ScriptLock, LockHelpers::Type::SampleLock })
    {
        SCOPED_TRACE (LockHelpers::getLockName (type).toStdString());
        // Each pass starts with the previous pass's function finished, so the test's own job is
        // all that keeps the loader busy.
        ASSERT_TRUE (test::pumpUntil ([this] { return ! sm.isPreloading(); }));

        WaitingJob job;
        auto* pool = sm.getGlobalSampleThreadPool();
        pool->addJob (&job);
        // The job must be running, not just queued, when the function is added: an add may drop
        // jobs that are still waiting.
        ASSERT_TRUE (test::waitFor ([&] { return job.started.load(); })) << "the job did not start";

        std::thread adder ([&]
                           {
                               const LockHelpers::ScopedCheckedLock sl (&mc, type);
                               sm.addDeferredFunction (&module, recording ((int) type));
                               // Stored while sl still holds the lock, so the job learns that the
                               // add returned without the lock being released.
                               job.added.store (true);
                           });
        // Joining does not run the message loop, so the add also has to return without help from
        // the message thread.
        adder.join();

        ASSERT_TRUE (test::pumpUntil ([&] { return ! job.isQueued() && ! job.isRunning(); })) << "the job did not end";
        EXPECT_TRUE (job.sawAdd.load());
    }

    ASSERT_TRUE (test::pumpUntil ([this] { return ! sm.isPreloading(); }));
    // The lock type doubles as the recorded id, so the list repeats the order of the loop.
    EXPECT_EQ (getOrder(), std::vector<int> ({ (int) LockHelpers::Type::ScriptLock, (int) LockHelpers::Type::SampleLock }));
}

TEST (SampleManagerShutDownThreads, DestroyingItWithQueuedFunctionsRunsNoneAndLeavesNoTicket)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();
    test::HostAudioThread audio (guard, nullptr);
    audio.runBlocks (1);

    test::SimpleModule module (&mc, "Module");
    std::atomic<int> calls { 0 };

    {
        // A second manager beside the controller's own, in a scope of its own so that it is
        // destroyed while the guard and the module still exist.
        MainController::SampleManager sm (&mc);

        // Stop the manager's thread first, so the functions stay queued.
        sm.stopLoading();

        for (int i = 0; i < 5; ++i)
            sm.addDeferredFunction (&module, [&] (Processor*) { calls.fetch_add (1); return Status::Done; });

        // One ticket for each queued function, held although nothing will run it; the destructor
        // has to give all five back.
        EXPECT_EQ (guard.getNumTickets(), 5);
    }

    EXPECT_EQ (calls.load(), 0);
    EXPECT_EQ (guard.getNumTickets(), 0);
}

// Changes between two ticks of the updater are one notification; a change
// made while the listeners are told is one more.
TEST (SampleManager, PreloadChangesBetweenTwoTicksAreOneNotification)
{
    TestMainController mc;
    auto& sm = mc.getSampleManager();

    struct Resetting : public StateRecorder
    {
        Resetting (MainController::SampleManager& m) : StateRecorder (m), manager (m) {}

        void onPreloadStateChanged (bool isPreloading) override
        {
            StateRecorder::onPreloadStateChanged (isPreloading);

            // Only the call with true makes a change; reacting to false as well would request
            // another notification from within its own.
            if (isPreloading)
                manager.setPreloading (false);
        }

        MainController::SampleManager& manager;
    };

    // The condition is never met, so this pumps for the full 150 ms and lets any extra
    // notification arrive.
    const auto settle = [] { test::pumpUntil ([] { return false; }, 150); };

    {
        StateRecorder plain (sm);

        for (int i = 0; i < 3; ++i)
            sm.setPreloading (true);

        // Three calls in a row without pumping in between must leave a single entry.
        EXPECT_TRUE (test::pumpUntil ([&] { return ! plain.states.empty(); })) << "the preload listener's notification";
        settle();
        EXPECT_EQ (plain.states, (std::vector<bool> { true }));
    }

    Resetting resetting (sm);
    // The last call above also passed true; repeating the same value still has to reach a new
    // listener.
    sm.setPreloading (true);

    EXPECT_TRUE (test::pumpUntil ([&] { return resetting.states.size() >= 2; })) << "the notification of the change made while telling";
    settle();
    EXPECT_EQ (resetting.states, (std::vector<bool> { true, false }));
}

TEST (SampleManager, StatusTextListenersAndTheProjectHandler)
{
    TestMainController mc;
    auto& sm = mc.getSampleManager();

    sm.setStatusText ("Kill voices...");
    EXPECT_EQ (sm.getStatusText(), "Kill voices...");

    {
        StateRecorder a (sm);
        sm.addPreloadListener (&a); // a second add changes nothing
        StateRecorder b (sm);
    }

    // Compares addresses: both paths must lead to the same object, not to equal ones.
    EXPECT_EQ (mc.getProjectHandler(), &sm.getProjectHandler());
    EXPECT_EQ (sm.getSampleClipboard().getType().toString(), "clipboard");
    EXPECT_EQ (mc.getKillStateHandler().getSampleLoadingThread(), sm.getSampleLoadingThreadId());
}

} // namespace vantor
