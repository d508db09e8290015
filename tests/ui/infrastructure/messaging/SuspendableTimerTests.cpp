/*
 * Checks a timer that can be suspended without forgetting its requested interval, and an updater
 * that gathers triggers into one later callback. Scripted steps compare the timer's state after
 * each call without waiting for a tick. Real ticks and updates are counted by small subclasses and
 * need the message loop pumped: pumpUntil waits for an expected call, while pumpFor gives an
 * unwanted one time to show up.
 */
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/infrastructure/messaging/SuspendableTimer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor
{
namespace
{

struct CountingTimer : public SuspendableTimer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};

// One step of a scripted sequence of calls on a timer and what must hold
// afterwards.
struct TimerStep
{
    enum Op { Start, Stop, Suspend, Resume } op;
    // Read by Start alone; the other steps pass 0.
    int interval;
    bool expectRunning;
    // -1 means that no interval is requested, as before the first start and after a stop.
    int expectInterval;
};

struct TimerScript
{
    // Also becomes the suffix of the test's name, so it has to be unique and limited to letters,
    // digits and underscores.
    const char* name;
    std::vector<TimerStep> steps;
};

// GoogleTest finds this function by argument-dependent lookup and prints the script's name instead
// of the raw bytes of the struct.
void PrintTo (const TimerScript& s, std::ostream* os) { *os << s.name; }

class SuspendableTimerStates : public ::testing::TestWithParam<TimerScript>
{
};

TEST_P (SuspendableTimerStates, FollowTheLastRequest)
{
    CountingTimer t;
    EXPECT_FALSE (t.isTimerRunning());
    EXPECT_EQ (t.getRequestedInterval(), -1);

    int index = 0;

    for (auto& s : GetParam().steps)
    {
        switch (s.op)
        {
            case TimerStep::Start:   t.start (s.interval); break;
            case TimerStep::Stop:    t.stop(); break;
            case TimerStep::Suspend: t.suspendTimer (true); break;
            case TimerStep::Resume:  t.suspendTimer (false); break;
        }

        EXPECT_EQ (t.isTimerRunning(), s.expectRunning) << "step " << index;
        EXPECT_EQ (t.getRequestedInterval(), s.expectInterval) << "step " << index;
        ++index;
    }
}

// While suspended, start and stop change only the request, and resuming acts on the latest one: in
// RetimedWhileSuspended the interval goes from 20 to 70 with the timer halted, then it runs at 70.
// One resume undoes two suspensions, so suspending works as a switch and not as a count.
INSTANTIATE_TEST_SUITE_P (Scripts, SuspendableTimerStates, ::testing::Values (
    TimerScript { "StartWhileSuspendedStartsOnResume",
                  { { TimerStep::Suspend, 0, false, -1 }, { TimerStep::Start, 50, false, 50 }, { TimerStep::Resume, 0, true, 50 } } },
    TimerScript { "StopWhileSuspendedStaysStopped",
                  { { TimerStep::Start, 20, true, 20 }, { TimerStep::Suspend, 0, false, 20 }, { TimerStep::Stop, 0, false, -1 }, { TimerStep::Resume, 0, false, -1 } } },
    TimerScript { "ResumingARunningTimerChangesNothing",
                  { { TimerStep::Start, 20, true, 20 }, { TimerStep::Resume, 0, true, 20 } } },
    TimerScript { "SuspendTwiceResumeOnce",
                  { { TimerStep::Start, 20, true, 20 }, { TimerStep::Suspend, 0, false, 20 }, { TimerStep::Suspend, 0, false, 20 }, { TimerStep::Resume, 0, true, 20 } } },
    TimerScript { "RetimedWhileSuspended",
                  { { TimerStep::Start, 20, true, 20 }, { TimerStep::Suspend, 0, false, 20 }, { TimerStep::Start, 70, false, 70 }, { TimerStep::Resume, 0, true, 70 } } }),
    [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST (SuspendableTimer, TicksOnTheMessageThreadUntilSuspended)
{
    CountingTimer t;
    t.start (5);
    ASSERT_TRUE (test::pumpUntil ([&] { return t.calls >= 2; }));

    t.suspendTimer (true);
    // Taken from the timer and not assumed to be 2, since the wait above accepts any count from 2
    // upwards.
    const int atSuspend = t.calls;
    test::pumpFor (60);
    EXPECT_EQ (t.calls, atSuspend);

    t.suspendTimer (false);
    EXPECT_TRUE (test::pumpUntil ([&] { return t.calls > atSuspend; }));
}

struct CountingUpdater : public LockfreeAsyncUpdater
{
    void handleAsyncUpdate() override
    {
        ++calls;

        if (retriggerOnce)
        {
            // Cleared before the new trigger, so the chain ends after one repeat.
            retriggerOnce = false;
            triggerAsyncUpdate();
        }
    }

    int calls = 0;
    bool retriggerOnce = false;
};

TEST (LockfreeAsyncUpdaterThreads, TriggersFromAnotherThreadCoalesceIntoOneCall)
{
    CountingUpdater u;

    std::thread audio ([&]
    {
        for (int i = 0; i < 5; ++i)
            u.triggerAsyncUpdate();
    });
    // All five triggers are in before the loop is pumped. Without the join some could come after
    // the callback and rightly cause a second call.
    audio.join();

    ASSERT_TRUE (test::pumpUntil ([&] { return u.calls >= 1; }));
    test::pumpFor (100);
    EXPECT_EQ (u.calls, 1);
    EXPECT_FALSE (u.isUpdatePending());
}

TEST (LockfreeAsyncUpdater, CancelledOrDestroyedUpdatesProduceNoCall)
{
    CountingUpdater u;
    u.triggerAsyncUpdate();
    u.cancelPendingUpdate();

    int callsOfDestroyed = 0;

    {
        struct Recorder : public LockfreeAsyncUpdater
        {
            explicit Recorder (int& c) : count (c) {}
            void handleAsyncUpdate() override { ++count; }
            int& count;
        };

        Recorder r (callsOfDestroyed);
        // Still pending when the block ends and destroys the updater. The counter lives outside
        // the block, so it can be read afterwards.
        r.triggerAsyncUpdate();
    }

    test::pumpFor (100);
    EXPECT_EQ (u.calls, 0);
    EXPECT_EQ (callsOfDestroyed, 0);

    // A trigger after a cancel is delivered normally.
    u.triggerAsyncUpdate();
    EXPECT_TRUE (test::pumpUntil ([&] { return u.calls == 1; }));
}

TEST (LockfreeAsyncUpdater, TriggersWhileSuspendedArriveAfterResuming)
{
    CountingUpdater u;
    u.suspend (true);
    u.triggerAsyncUpdate();
    test::pumpFor (100);
    EXPECT_EQ (u.calls, 0);
    // The trigger is held back, not dropped: it stays pending through the suspension, and resuming
    // delivers it without a new trigger.
    EXPECT_TRUE (u.isUpdatePending());

    u.suspend (false);
    EXPECT_TRUE (test::pumpUntil ([&] { return u.calls == 1; }));
}

TEST (LockfreeAsyncUpdater, TriggerDuringTheCallbackIsDeliveredAtTheNextTick)
{
    CountingUpdater u;
    u.retriggerOnce = true;
    u.triggerAsyncUpdate();

    // One trigger from outside and one from inside the callback make 2. An updater that cleared
    // its pending mark only after the callback would lose the inner one and stop at 1.
    ASSERT_TRUE (test::pumpUntil ([&] { return u.calls == 2; }));
    test::pumpFor (100);
    EXPECT_EQ (u.calls, 2);
}

} // namespace
} // namespace vantor
