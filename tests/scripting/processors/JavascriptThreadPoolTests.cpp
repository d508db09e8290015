#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace vantor
{
namespace
{

using namespace test;
using Task = JavascriptThreadPool::Task;

} // namespace

//==============================================================================
// The pool's thread is the engine's script thread: the thread guard knows it
// as such, and queued tasks run there under the script lock.
TEST (ScriptThreadPoolThreads, ItsThreadIsTheScriptThreadAndRunsTasksUnderTheScriptLock)
{
    PoolFixture f;
    EXPECT_EQ (f.pool.getThreadName(), juce::String ("Javascript Thread"));
    EXPECT_TRUE (f.pool.isThreadRunning());
    EXPECT_EQ (f.guard.getScriptThread(), f.pool.getThreadId());

    std::atomic<int> kind { -1 };
    std::atomic<bool> locked { false };
    std::atomic<int> typeInside { -1 };

    PoolFixture::onOtherThread ([&]
    {
        f.pool.addJob (Task::LowPriorityCallback, &f.module, [&] (JavascriptProcessor&)
        {
            kind.store ((int) f.guard.getCurrentThreadKind());
            locked.store (LockHelpers::isLockedBySameThread (&f.mc, LockHelpers::Type::ScriptLock));
            typeInside.store ((int) f.pool.getRunningTaskType());
            return juce::Result::ok();
        });
    });

    ASSERT_TRUE (pumpUntil ([&] { return kind.load() >= 0; }));
    EXPECT_EQ (kind.load(), (int) ThreadKind::Script);
    EXPECT_TRUE (locked.load());
    EXPECT_EQ (typeInside.load(), (int) Task::LowPriorityCallback);
    EXPECT_TRUE (pumpUntil ([&] { return ! f.pool.isBusy(); }));
}

//==============================================================================
// The message thread runs a task at once while the engine does not run yet
// (the result is dropped) and queues it for the script thread once it does;
// a direct call is never queued, so it is dropped then.
TEST (ScriptThreadPoolThreads, TheMessageThreadRunsAtOnceBeforeTheEngineRunsAndQueuesAfterwards)
{
    PoolFixture f;
    RunLog log;

    f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "before", juce::Result::fail ("ignored")));
    EXPECT_EQ (log.get(), std::vector<std::string> { "before" });
    EXPECT_EQ (log.threadOf ("before"), juce::Thread::getCurrentThreadId());

    f.startEngine();
    f.pool.addJob (Task::DirectCall, &f.module, logging (log, "direct"));
    f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "high"));
    f.pool.addJob (Task::LowPriorityCallback, &f.module, logging (log, "low"));

    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("low"); }));
    EXPECT_EQ (log.get(), (std::vector<std::string> { "before", "high", "low" }));
    EXPECT_EQ (log.threadOf ("high"), f.pool.getThreadId());
    EXPECT_FALSE (flushConsole (f.mc).contains ("ignored"));
}

// Before the engine runs, a callback that the message thread hands over from
// within a tick of the pooled UI updater, while another thread holds the
// script lock, is queued for the script thread instead of waited for: the
// tick holds the updater's timer lock, which the holder may be waiting for
// (a timer it drops). The holder here waits until the tick got past the
// call, at most 10 s. Outside a tick the message thread waits for the lock
// and runs the task itself, so that its calls keep their order.
TEST (ScriptThreadPoolThreads, WithinATickTheMessageThreadQueuesInsteadOfWaitingForAScriptLockHeldElsewhere)
{
    struct TickCall : public PooledUIUpdater::SimpleTimer
    {
        TickCall (PooledUIUpdater* u, std::function<void()> f) : SimpleTimer (u), call (std::move (f)) {}

        void timerCallback() override
        {
            if (auto f = std::exchange (call, nullptr))
                f();
        }

        std::function<void()> call;
    };

    PoolFixture f;
    RunLog log;
    std::atomic<bool> holding { false }, handedOver { false }, holderSawTheHandOver { false };

    std::thread holder ([&]
    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        holding.store (true);
        holderSawTheHandOver.store (waitUntil ([&] { return handedOver.load(); }, 10000));
    });

    ASSERT_TRUE (waitUntil ([&] { return holding.load(); })) << "the other thread taking the script lock";

    bool taken = false;
    const TickCall tick (f.mc.getGlobalUIUpdater(), [&]
    {
        taken = f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "queued"));
        handedOver.store (true);
    });

    EXPECT_TRUE (pumpUntil ([&] { return handedOver.load(); })) << "the tick's call";
    handedOver.store (true);
    holder.join();

    EXPECT_TRUE (taken);
    EXPECT_TRUE (holderSawTheHandOver.load()) << "the tick waited for the script lock";
    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("queued"); })) << "the queued callback";
    EXPECT_EQ (log.threadOf ("queued"), f.pool.getThreadId());

    // Outside a tick: the call waits while the other thread holds the lock
    // for a moment, then runs here.
    holding.store (false);
    std::atomic<bool> released { false };

    std::thread briefHolder ([&]
    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        holding.store (true);
        juce::Thread::sleep (50);
        released.store (true);
    });

    ASSERT_TRUE (waitUntil ([&] { return holding.load(); })) << "the other thread taking the script lock again";
    f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "waited"));
    EXPECT_TRUE (released.load());
    EXPECT_EQ (log.threadOf ("waited"), juce::Thread::getCurrentThreadId());
    briefHolder.join();
}

// The audio thread hands nothing to the pool: every type is dropped, also a
// compilation, and no ticket is taken.
TEST (ScriptThreadPoolThreads, TasksFromTheAudioThreadNeverRun)
{
    PoolFixture f;
    f.startEngine();
    RunLog log;

    ExecutorThread audio;
    audio.call ([&]
    {
        f.guard.registerAudioThread();
        ASSERT_EQ (f.guard.getCurrentThreadKind(), ThreadKind::Audio);

        for (auto type : { Task::Compilation, Task::DirectCall, Task::HighPriorityCallback, Task::LowPriorityCallback })
            f.pool.addJob (type, &f.module, logging (log, "from audio"));
    });

    EXPECT_EQ (f.guard.getNumTickets(), 0);
    pumpFor (100);
    EXPECT_TRUE (log.get().empty());
}

// The sample-loading thread queues low-priority tasks and runs every other
// type at once; a failure of one run at once goes to the console as an
// error of the module.
TEST (ScriptThreadPoolThreads, TheSampleLoadingThreadQueuesOnlyLowPriorityTasks)
{
    PoolFixture f;
    f.startEngine();
    RunLog log;

    callOnSampleLoadingThread (f.mc, [&]
    {
        f.pool.addJob (Task::LowPriorityCallback, &f.module, logging (log, "low"));
        f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "high", juce::Result::fail ("high failed")));

        // Run at once: logged before addJob returned.
        EXPECT_TRUE (log.contains ("high"));
    });

    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("low"); }));
    EXPECT_EQ (log.threadOf ("high"), f.guard.getSampleLoadingThread());
    EXPECT_EQ (log.threadOf ("low"), f.pool.getThreadId());

    const auto console = flushConsole (f.mc);
    EXPECT_TRUE (console.contains ("high failed"));
    EXPECT_TRUE (console.contains ("Script"));
}

// On the script thread a task of the running task's type runs at once, a
// low-priority one is queued behind the high-priority tasks still waiting,
// anything else runs at once.
TEST (ScriptThreadPoolThreads, OnTheScriptThreadTheRunningTypeRunsAtOnceAndLowPriorityWaits)
{
    PoolFixture f;
    RunLog log;
    Gate gate;

    // A compilation holds the thread while the callbacks are queued behind
    // it (a compilation discards what is pending when it starts).
    PoolFixture::onOtherThread ([&]
    {
        f.pool.addJob (Task::Compilation, &f.module, [&] (JavascriptProcessor&)
        {
            gate.wait();
            PoolFixture::onOtherThread ([&]
            {
                f.pool.addJob (Task::HighPriorityCallback, &f.module, [&] (JavascriptProcessor&)
                {
                    log.add ("high 1");
                    f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "nested high"));
                    f.pool.addJob (Task::LowPriorityCallback, &f.module, logging (log, "nested low"));
                    f.pool.addJob (Task::DirectCall, &f.module, logging (log, "nested direct"));
                    return juce::Result::ok();
                });
                f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "high 2"));
            });
            return juce::Result::ok();
        });
    });

    ASSERT_TRUE (pumpUntil ([&] { return gate.entered.load(); }));
    gate.open.store (true);

    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("nested low"); }));
    EXPECT_EQ (log.get(), (std::vector<std::string> { "high 1", "nested high", "nested direct", "high 2", "nested low" }));
}

// Any other thread queues.
TEST (ScriptThreadPoolThreads, OtherThreadsQueue)
{
    PoolFixture f;
    RunLog log;

    juce::Thread::ThreadID caller = nullptr;

    PoolFixture::onOtherThread ([&]
    {
        caller = juce::Thread::getCurrentThreadId();
        f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "high"));
    });

    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("high"); }));
    EXPECT_NE (log.threadOf ("high"), caller);
    EXPECT_EQ (log.threadOf ("high"), f.pool.getThreadId());
}

//==============================================================================
// One cycle drains the queues in a fixed order: compilations, high-priority
// tasks, low-priority tasks, panel repaints.
TEST (ScriptThreadPoolThreads, ACycleRunsCompilationsThenHighThenLowPriorityThenRepaints)
{
    struct Panel : public Pool::PanelRepaintTarget
    {
        explicit Panel (RunLog& l) : log (l) {}
        void repaintPanel() override { log.add ("repaint"); }
        RunLog& log;
    };

    PoolFixture f;
    RunLog log;
    Panel panel (log);

    PoolFixture::onOtherThread ([&]
    {
        f.pool.addJob (Task::Compilation, &f.module, [&] (JavascriptProcessor&)
        {
            // Queued while the compilation runs, in the reverse order.
            PoolFixture::onOtherThread ([&]
            {
                f.pool.queuePanelRepaint (&panel);
                f.pool.addJob (Task::LowPriorityCallback, &f.module, logging (log, "low"));
                f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "high"));
            });

            log.add ("compilation");
            return juce::Result::ok();
        });
    });

    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("repaint"); }));
    EXPECT_EQ (log.get(), (std::vector<std::string> { "compilation", "high", "low", "repaint" }));
    EXPECT_EQ (log.threadOf ("repaint"), f.pool.getThreadId());
}

// A queued compilation holds a ticket of the thread guard from the moment it
// is queued until it has run, so audio stays suspended; before it runs it
// discards every callback that is pending.
TEST (ScriptThreadPoolThreads, AQueuedCompilationHoldsATicketAndDiscardsPendingCallbacks)
{
    PoolFixture f;
    f.startEngine();
    RunLog log;
    Gate gate;

    f.pool.addJob (Task::Compilation, &f.module, [&] (JavascriptProcessor&)
    {
        gate.wait();
        log.add ("first");
        return juce::Result::ok();
    });

    EXPECT_EQ (f.guard.getNumTickets(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return gate.entered.load(); }));
    EXPECT_EQ (f.guard.getState(), KillState::Suspended);

    f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "high"));
    f.pool.addJob (Task::LowPriorityCallback, &f.module, logging (log, "low"));

    int ticketsWhileSecondRuns = -1;
    f.pool.addJob (Task::Compilation, &f.module, [&] (JavascriptProcessor&)
    {
        ticketsWhileSecondRuns = f.guard.getNumTickets();
        log.add ("second");
        return juce::Result::ok();
    });

    EXPECT_EQ (f.guard.getNumTickets(), 2);
    gate.open.store (true);

    ASSERT_TRUE (pumpUntil ([&] { return f.guard.getNumTickets() == 0; }));
    EXPECT_EQ (ticketsWhileSecondRuns, 1);
    EXPECT_TRUE (pumpUntil ([&] { return f.guard.getState() == KillState::Running; }));

    pumpFor (100);
    EXPECT_EQ (log.get(), (std::vector<std::string> { "first", "second" }));
}

// After a failed compilation the high-priority tasks wait for the next
// cycle, while the cycle's low-priority tasks and repaints are discarded;
// a failed callback discards the low-priority tasks behind it and the
// repaints as well.
TEST (ScriptThreadPoolThreads, FailuresDiscardTheLowPriorityTasksAndRepaintsOfTheirCycle)
{
    struct Panel : public Pool::PanelRepaintTarget
    {
        explicit Panel (RunLog& l) : log (l) {}
        void repaintPanel() override { log.add ("repaint"); }
        RunLog& log;
    };

    struct Case
    {
        const char* name;
        bool compilationFails;
        bool highFails;
        std::vector<std::string> expected;
    };

    const Case cases[] = {
        { "failed compilation", true, false, { "compilation", "high 1", "high 2" } },
        // The failed task ends its pass; the high-priority task behind it
        // stays queued and runs in the next cycle.
        { "failed high-priority task", false, true, { "compilation", "high 1", "high 2" } },
        { "nothing fails", false, false, { "compilation", "high 1", "high 2", "low", "repaint" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PoolFixture f;
        RunLog log;
        Panel panel (log);

        const auto highResult = c.highFails ? juce::Result::fail ("high failed") : juce::Result::ok();

        PoolFixture::onOtherThread ([&]
        {
            f.pool.addJob (Task::Compilation, &f.module, [&] (JavascriptProcessor&)
            {
                PoolFixture::onOtherThread ([&]
                {
                    f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "high 1", highResult));
                    f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "high 2"));
                    f.pool.addJob (Task::LowPriorityCallback, &f.module, logging (log, "low"));
                    f.pool.queuePanelRepaint (&panel);
                });

                log.add ("compilation");
                return c.compilationFails ? juce::Result::fail ("compile error") : juce::Result::ok();
            });
        });

        // The tasks that survive run within the next cycles.
        pumpUntil ([&] { return log.get().size() >= c.expected.size(); });
        pumpFor (Pool::idleWaitMs + 100);
        EXPECT_EQ (log.get(), c.expected);
    }
}

//==============================================================================
// The failures of a task, each checked before the next.
TEST (ScriptThreadPoolThreads, TasksFailForAGoneModuleAnExitingThreadAndAMissingFunction)
{
    TestMainController mc;
    auto& pool = mc.getJavascriptThreadPool();
    RunLog log;

    // A gone module: the task fails without waiting for the script lock,
    // which another thread holds meanwhile.
    {
        auto module = std::make_unique<ScriptTestModule> (&mc, "Gone");
        Task task (Task::HighPriorityCallback, module.get(), logging (log, "gone"));
        module.reset();

        std::promise<void> released;
        std::atomic<bool> holding { false };
        std::thread holder ([&]
        {
            const juce::ScopedLock sl (mc.getScriptLock());
            holding.store (true);
            released.get_future().wait_for (std::chrono::seconds (20));
        });

        ASSERT_TRUE (waitUntil ([&] { return holding.load(); }));
        auto result = std::async (std::launch::async, [&] { return task.run (pool); });
        const auto finished = result.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
        released.set_value();
        holder.join();

        ASSERT_TRUE (finished);
        EXPECT_EQ (result.get().getErrorMessage(), juce::String ("Processor deleted"));
    }

    ScriptTestModule module (&mc, "Module");
    EXPECT_EQ (pool.runTaskNow (Task::HighPriorityCallback, &module, {}).getErrorMessage(), juce::String ("invalid function"));

    // A pool whose thread was asked to exit starts no task any more.
    JavascriptThreadPool stopping (&mc);
    stopping.signalThreadShouldExit();
    EXPECT_EQ (stopping.runTaskNow (Task::HighPriorityCallback, &module, logging (log, "aborted")).getErrorMessage(),
               juce::String ("Aborted"));

    // A task's own failure comes back unchanged.
    EXPECT_EQ (pool.runTaskNow (Task::HighPriorityCallback, &module, logging (log, "own", juce::Result::fail ("own error")))
                   .getErrorMessage(),
               juce::String ("own error"));

    EXPECT_EQ (log.get(), std::vector<std::string> { "own" });
}

// Stopping the pool while a task runs longer than the stop's 1000 ms waits
// for the task to end instead of killing the thread in the middle of it
// (with the script lock held); the console says that it waits.
TEST (ScriptThreadPoolThreads, StoppingWaitsForARunningTaskInsteadOfKillingTheThread)
{
    PoolFixture f;
    Gate gate;
    std::atomic<bool> finished { false };

    PoolFixture::onOtherThread ([&]
    {
        f.pool.addJob (Task::HighPriorityCallback, &f.module, [&] (JavascriptProcessor&)
        {
            gate.entered.store (true);
            std::this_thread::sleep_for (std::chrono::milliseconds (1500));
            finished.store (true);
            return juce::Result::ok();
        });
    });

    ASSERT_TRUE (pumpUntil ([&] { return gate.entered.load(); }));
    f.pool.stopThreadAndDiscardTasks();

    EXPECT_TRUE (finished.load());
    EXPECT_FALSE (f.pool.isThreadRunning());
    EXPECT_TRUE (flushConsole (f.mc).contains ("still running a task"));

    // The script lock is free again.
    EXPECT_TRUE (f.mc.getScriptLock().tryEnter());
    f.mc.getScriptLock().exit();
}

// A queued task without a function fails its pass: the low-priority task
// behind it is discarded.
TEST (ScriptThreadPoolThreads, AQueuedTaskWithoutAFunctionFailsItsPass)
{
    PoolFixture f;
    RunLog log;

    PoolFixture::onOtherThread ([&]
    {
        f.pool.addJob (Task::Compilation, &f.module, [&] (JavascriptProcessor&)
        {
            PoolFixture::onOtherThread ([&]
            {
                f.pool.addJob (Task::HighPriorityCallback, &f.module, {});
                f.pool.addJob (Task::LowPriorityCallback, &f.module, logging (log, "low"));
            });

            log.add ("compilation");
            return juce::Result::ok();
        });
    });

    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("compilation"); }));
    pumpFor (Pool::idleWaitMs + 100);
    EXPECT_EQ (log.get(), std::vector<std::string> { "compilation" });
    EXPECT_EQ (f.pool.getNumPendingTasks (Task::LowPriorityCallback), 0);
}

// Only compilation, high- and low-priority tasks are ever queued; the other
// types put nothing anywhere.
TEST (ScriptThreadPoolThreads, DirectCallsRepaintTypesAndEmptyTasksAreNeverQueued)
{
    PoolFixture f;
    f.startEngine();
    RunLog log;

    for (auto type : { Task::DirectCall, Task::DeferredRepaint, Task::Empty })
    {
        f.pool.enqueueTask (type, &f.module, logging (log, "never"));

        for (auto queue : { Task::Compilation, Task::HighPriorityCallback, Task::LowPriorityCallback, Task::DeferredRepaint })
            EXPECT_EQ (f.pool.getNumPendingTasks (queue), 0);
    }

    EXPECT_EQ (f.guard.getNumTickets(), 0);

    // A task queued afterwards runs; the dropped ones never do.
    f.pool.enqueueTask (Task::HighPriorityCallback, &f.module, logging (log, "later"));
    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("later"); }));
    EXPECT_EQ (log.get(), std::vector<std::string> { "later" });
}

// Handing over a type that is never queued does not wake the thread either.
// Every cycle allows sleeping again (its compilation pass does), so a cleared
// flag shows that no cycle ran; an idle thread otherwise waits 500 ms
// between cycles.
TEST (ScriptThreadPoolThreads, TypesThatAreNeverQueuedDoNotWakeTheThread)
{
    PoolFixture f;
    std::atomic<bool> ran { false };

    for (auto type : { Task::DirectCall, Task::DeferredRepaint })
    {
        // Right after a cycle: the thread waits now.
        ran.store (false);
        f.pool.enqueueTask (Task::HighPriorityCallback, &f.module, [&] (JavascriptProcessor&)
        {
            ran.store (true);
            return juce::Result::ok();
        });
        ASSERT_TRUE (pumpUntil ([&] { return ran.load() && ! f.pool.isBusy(); }));
        juce::Thread::sleep (30);

        f.pool.setSleepAllowed (false);
        f.pool.enqueueTask (type, &f.module, [] (JavascriptProcessor&) { return juce::Result::ok(); });
        juce::Thread::sleep (60);
        EXPECT_FALSE (f.pool.isSleepAllowed()) << (int) type;

        // A queued type wakes it at once.
        f.pool.enqueueTask (Task::LowPriorityCallback, &f.module, [] (JavascriptProcessor&) { return juce::Result::ok(); });
        EXPECT_TRUE (waitUntil ([&] { return f.pool.isSleepAllowed(); }, 200));
    }
}

// While callbacks are deactivated only compilations are accepted.
TEST (ScriptThreadPoolThreads, DeactivatedCallbacksLeaveOnlyCompilations)
{
    PoolFixture f;
    RunLog log;
    f.pool.setCallbacksDeactivated (true);

    PoolFixture::onOtherThread ([&]
    {
        f.pool.addJob (Task::HighPriorityCallback, &f.module, logging (log, "high"));
        f.pool.addJob (Task::LowPriorityCallback, &f.module, logging (log, "low"));
        f.pool.addJob (Task::Compilation, &f.module, logging (log, "compilation"));
    });

    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("compilation"); }));
    pumpFor (100);
    EXPECT_EQ (log.get(), std::vector<std::string> { "compilation" });
    f.pool.setCallbacksDeactivated (false);
}

//==============================================================================
// The thread guard defers a script-thread tree change of a scripted module
// to the pool as a compilation, which keeps audio suspended until it ran.
TEST (ScriptThreadPoolThreads, TheThreadGuardDefersScriptThreadCallsToThePool)
{
    PoolFixture f;
    f.startEngine();

    std::atomic<juce::Thread::ThreadID> ranOn { nullptr };
    std::atomic<int> stateAtCall { -1 };

    const auto done = f.guard.killVoicesAndCall (&f.module, [&] (Processor* p)
    {
        EXPECT_EQ (p, &f.module);
        ranOn.store (juce::Thread::getCurrentThreadId());
        stateAtCall.store ((int) f.guard.getState());
        return Dispatchable::Status::Done;
    }, ThreadKind::Script);

    EXPECT_FALSE (done);
    ASSERT_TRUE (pumpUntil ([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ (ranOn.load(), f.pool.getThreadId());
    EXPECT_EQ (stateAtCall.load(), (int) KillState::Suspended);
    EXPECT_TRUE (pumpUntil ([&] { return f.guard.getNumTickets() == 0; }));
}

//==============================================================================
namespace
{

// A pool whose own thread never runs, so that only the thread under test
// drains it, with a compilation and a callback waiting.
struct IdlePool
{
    explicit IdlePool (MainController& mc, RunLog& log) : pool (&mc)
    {
        pool.enqueueTask (Task::Compilation, &module, logging (log, "compilation"));
        pool.enqueueTask (Task::HighPriorityCallback, &module, logging (log, "high"));
    }

    ~IdlePool() { pool.stopThreadAndDiscardTasks(); }

    ScriptTestModule module { MainController::getCurrentController(), "Idle" };
    JavascriptThreadPool pool;
};

} // namespace

// On the audio thread a sleep scope does nothing at all: it neither waits
// nor compiles there, nor changes a flag or a queue.
TEST (ScriptThreadPoolThreads, ASleepScopeOnTheAudioThreadReturnsAtOnceAndTouchesNothing)
{
    TestMainController mc;
    RunLog log;
    IdlePool idle (mc, log);
    bool deactivatedInside = true;
    double elapsedMs = 1.0e9;

    ExecutorThread audio;
    audio.call ([&]
    {
        mc.getKillStateHandler().registerAudioThread();
        elapsedMs = millisecondsWithoutRunQueueWait ([&]
        {
            JavascriptThreadPool::SleepScope scope (idle.pool, "stop", 0);
            deactivatedInside = idle.pool.areCallbacksDeactivated();
        });
    });

    EXPECT_LT (elapsedMs, (double) Pool::sleepStepMs);
    EXPECT_FALSE (deactivatedInside);
    EXPECT_TRUE (log.get().empty());
    EXPECT_EQ (idle.pool.getNumPendingTasks (Task::Compilation), 1);
    EXPECT_EQ (idle.pool.getNumPendingTasks (Task::HighPriorityCallback), 1);
}

// A thread that is no juce::Thread has nothing that would end a wait: the
// scope returns at once, with the callbacks deactivated while it lives and
// the pending ones discarded at its end.
TEST (ScriptThreadPoolThreads, ASleepScopeOnAPlainThreadDeactivatesCallbacksWithoutWaiting)
{
    TestMainController mc;
    RunLog log;
    IdlePool idle (mc, log);
    bool deactivatedInside = false;

    PoolFixture::onOtherThread ([&]
    {
        JavascriptThreadPool::SleepScope scope (idle.pool, "stop", 0);
        deactivatedInside = idle.pool.areCallbacksDeactivated();
    });

    EXPECT_TRUE (deactivatedInside);
    EXPECT_FALSE (idle.pool.areCallbacksDeactivated());
    EXPECT_EQ (idle.pool.getNumPendingTasks (Task::HighPriorityCallback), 0);
    EXPECT_EQ (idle.pool.getNumPendingTasks (Task::Compilation), 1);
    EXPECT_TRUE (log.get().empty());
}

// On a juce::Thread the scope runs the compilations that arrive while it
// sleeps, until sleeping is no longer allowed or the thread is asked to
// exit.
TEST (ScriptThreadPoolThreads, ASleepingThreadCompilesUntilSleepingEnds)
{
    for (const bool byExitRequest : { false, true })
    {
        SCOPED_TRACE (byExitRequest ? "exit request" : "sleeping no longer allowed");
        TestMainController mc;
        RunLog log;
        IdlePool idle (mc, log);
        Sleeper sleeper (idle.pool);
        sleeper.startThread();

        ASSERT_TRUE (pumpUntil ([&] { return log.contains ("compilation"); }));
        EXPECT_EQ (log.threadOf ("compilation"), sleeper.getThreadId());

        idle.pool.enqueueTask (Task::Compilation, &idle.module, logging (log, "second"));
        ASSERT_TRUE (pumpUntil ([&] { return log.contains ("second"); }));
        EXPECT_FALSE (sleeper.done.load());

        // Every compilation pass allows sleeping again: a recompilation
        // clears it until the sleeper sees it.
        if (byExitRequest)
            sleeper.signalThreadShouldExit();

        EXPECT_TRUE (pumpUntil ([&]
        {
            if (! byExitRequest)
                idle.pool.setSleepAllowed (false);

            return sleeper.done.load();
        }));

        EXPECT_TRUE (sleeper.deactivatedInside.load());
        EXPECT_FALSE (idle.pool.areCallbacksDeactivated());

        // The callbacks that waited were discarded, never run.
        EXPECT_EQ (log.get(), (std::vector<std::string> { "compilation", "second" }));
        EXPECT_EQ (idle.pool.getNumPendingTasks (Task::HighPriorityCallback), 0);
    }
}

//==============================================================================
// Four threads of every kind hand callbacks to the pool while compilations
// keep replacing the module's engine: every task runs once or is dropped
// (a compilation discards what is pending, the audio thread's are never
// taken), and none runs on the audio thread.
TEST (ScriptThreadPoolThreads, CallbacksFromFourThreadsDuringRepeatedCompilations)
{
    constexpr int numPerProducer = 300;
    constexpr int numProducers = 4;
    constexpr int numCompilations = 25;

    PoolFixture f;
    ASSERT_TRUE (f.module.compile ("var counter = 0;").wasOk());
    f.startEngine();

    TaskLedger ledger (numPerProducer * numProducers);

    auto produce = [&] (int producer, int i)
    {
        const auto index = producer * numPerProducer + i;
        const auto type = (i % 2 == 0) ? Task::HighPriorityCallback : Task::LowPriorityCallback;
        f.pool.addJob (type, &f.module, ledger.makeTask (index, f.guard));
    };

    std::atomic<bool> compilationsDone { false };
    std::thread compiler ([&]
    {
        for (int i = 0; i < numCompilations; ++i)
        {
            f.pool.addJob (Task::Compilation, &f.module, [&f] (JavascriptProcessor&)
            {
                return f.module.compile ("var counter = 0;");
            });

            std::this_thread::sleep_for (std::chrono::milliseconds (4));
        }

        compilationsDone.store (true);
    });

    std::thread other ([&]
    {
        for (int i = 0; i < numPerProducer; ++i)
            produce (0, i);
    });

    ExecutorThread audio;
    audio.post ([&]
    {
        f.guard.registerAudioThread();

        for (int i = 0; i < numPerProducer; ++i)
            produce (1, i);
    });

    LoadingThreadJob loading ([&]
    {
        for (int i = 0; i < numPerProducer; ++i)
            produce (2, i);
    });
    f.mc.getSampleManager().getGlobalSampleThreadPool()->addJob (&loading);

    for (int i = 0; i < numPerProducer; ++i)
    {
        produce (3, i);

        if (i % 16 == 0)
            pumpFor (1);
    }

    other.join();
    compiler.join();
    audio.call ([] {});
    ASSERT_TRUE (pumpUntil ([&] { return loading.done.load() && ! loading.isQueued(); }, 30000));

    ASSERT_TRUE (pumpUntil ([&] { return ledger.numGone.load() == numPerProducer * numProducers; }, 30000));

    int numRun = 0, numDropped = 0;

    for (size_t i = 0; i < ledger.runs.size(); ++i)
    {
        const auto runs = ledger.runs[i].load();
        EXPECT_LE (runs, 1) << i;
        EXPECT_EQ (runs == 0, ledger.dropped[i].load() == 1) << i;
        numRun += runs;
        numDropped += ledger.dropped[i].load();
    }

    EXPECT_EQ (numRun + numDropped, numPerProducer * numProducers);
    EXPECT_FALSE (ledger.ranOnAudioThread.load());

    // The audio thread's tasks were all dropped.
    for (int i = 0; i < numPerProducer; ++i)
        EXPECT_EQ (ledger.runs[(size_t) (numPerProducer + i)].load(), 0);

    EXPECT_TRUE (compilationsDone.load());
    EXPECT_TRUE (pumpUntil ([&] { return f.guard.getNumTickets() == 0; }));
}

//==============================================================================
// A module that asks for cycle checks has its compiled script checked as a
// low-priority task on the script thread; the outcome goes to the console.
TEST (ScriptThreadPoolThreads, ARequestedCycleCheckRunsAsALowPriorityTask)
{
    PoolFixture f;
    ASSERT_TRUE (f.module.compile ("var a = {}; a.self = a;").wasOk());

    EXPECT_FALSE (f.module.startCycleCheckIfRequested());

    f.module.cycleCheckRequested.store (true);
    bool started = false;
    PoolFixture::onOtherThread ([&] { started = f.module.startCycleCheckIfRequested(); });
    EXPECT_TRUE (started);

    juce::String console;
    EXPECT_TRUE (pumpUntil ([&]
    {
        console = flushConsole (f.mc);
        return console.contains ("Reference: a -> a.self.self");
    })) << console;

    EXPECT_TRUE (pumpUntil ([&] { return ! f.pool.isBusy(); }));
    EXPECT_TRUE (f.module.getEngine()->executeCode ("a.self = 0;", false).wasOk());
}

} // namespace vantor
