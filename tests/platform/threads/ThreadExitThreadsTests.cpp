// Stopping a thread through its run's end signal instead of JUCE's polls:
// the stop returns once the thread has really ended (JUCE released it), also
// for a run that goes on for a while after the exit request and for threads
// started again after a stop (also stopped before the new run began); a time
// limit that passes while the run goes on answers false and leaves the
// thread running; the stop wakes a thread from juce::Thread::wait; a run
// blocked in a read past the stop's time is waited for, never killed.

#include "platform/threads/ThreadExit.h"
#include "platform/threads/WakeSignal.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace
{

using vantor::platform::ThreadExit;

// Sleeps on a wake signal between rounds (woken by the exit request, as the
// engine's workers are); with a hold set, its run goes on until released.
class Worker : public juce::Thread
{
public:
    Worker() : juce::Thread ("ThreadExit test worker") { addListener (&waker); }
    ~Worker() override
    {
        exit.stopThread (*this, 10000);
        removeListener (&waker);
    }

    void run() override
    {
        const ThreadExit::RunScope scope (exit);
        runsStarted.fetch_add (1);

        while (! threadShouldExit())
            signal.sleep (500);

        while (hold.load())
            juce::Thread::yield();

        runEnded.store (true);
    }

    ThreadExit exit;
    vantor::platform::WakeSignal signal;
    vantor::platform::WakeOnExit waker { signal };
    std::atomic<int> runsStarted { 0 };
    std::atomic<bool> runEnded { false };
    std::atomic<bool> hold { false };
};

TEST (ThreadExitThreads, AStopReturnsOnceTheThreadHasEndedAlsoAfterRestarts)
{
    Worker worker;
    EXPECT_TRUE (worker.exit.waitForExit (worker, 0)) << "a thread never started has ended";

    // Odd rounds stop a run that is under way; even rounds stop at once after
    // the start, before the new run may have begun (the end signal of the
    // previous run still stands then).
    for (int round = 1; round <= 50; ++round)
    {
        worker.runEnded.store (false);
        ASSERT_TRUE (worker.startThread());

        if (round % 2 == 1)
            ASSERT_TRUE (vantor::test::waitFor ([&] { return worker.runsStarted.load() == round; }))
                << "round " << round << ": the run did not start";

        ASSERT_TRUE (worker.exit.stopThread (worker, 10000)) << "round " << round;
        EXPECT_EQ (worker.runsStarted.load(), round) << "round " << round;
        EXPECT_TRUE (worker.runEnded.load()) << "round " << round;
        EXPECT_FALSE (worker.isThreadRunning()) << "round " << round << ": JUCE still holds the thread";
    }
}

TEST (ThreadExitThreads, ARunThatGoesOnAfterTheRequestIsWaitedForOrTheLimitAnswersFalse)
{
    Worker worker;
    worker.hold.store (true);
    ASSERT_TRUE (worker.startThread());
    ASSERT_TRUE (vantor::test::waitFor ([&] { return worker.runsStarted.load() == 1; }));

    worker.signalThreadShouldExit();
    EXPECT_FALSE (worker.exit.waitForExit (worker, 20)) << "the run is held: the limit passes";
    EXPECT_TRUE (worker.isThreadRunning());
    EXPECT_FALSE (worker.runEnded.load());

    // Released from another thread while the stop waits without a limit.
    std::thread releaser ([&]
    {
        vantor::test::sleepUntil ([] { return false; }, 30);
        worker.hold.store (false);
    });

    EXPECT_TRUE (worker.exit.waitForExit (worker, -1));
    EXPECT_TRUE (worker.runEnded.load());
    EXPECT_FALSE (worker.isThreadRunning());
    releaser.join();
}

// A thread that sleeps in juce::Thread::wait (its own event, which no exit
// listener wakes) is woken by the stop, as by JUCE's: it does not sleep out
// its wait.
TEST (ThreadExitThreads, AStopWakesAThreadWaitingOnItsOwnEvent)
{
    struct Sleeper : public juce::Thread
    {
        Sleeper() : juce::Thread ("ThreadExit test sleeper") {}
        ~Sleeper() override { exit.stopThread (*this, 10000); }

        void run() override
        {
            const ThreadExit::RunScope scope (exit);
            started.store (true);
            woken.store (wait (3000));
        }

        ThreadExit exit;
        std::atomic<bool> started { false }, woken { false };
    };

    Sleeper sleeper;
    ASSERT_TRUE (sleeper.startThread());
    ASSERT_TRUE (vantor::test::waitFor ([&] { return sleeper.started.load(); })) << "the run did not start";

    ASSERT_TRUE (sleeper.exit.stopThread (sleeper, 10000));
    EXPECT_TRUE (sleeper.woken.load()) << "the wait ran out its 3 s instead of being woken";
}

// A run blocked in a read (inside a handler that catches everything, as the
// engine's jobs are) outlasts the stop's time: it is waited for until the
// read returns. A thread killed there unwinds into that handler, which ends
// the process.
TEST (ThreadExitThreads, ARunBlockedInAReadPastTheTimeIsWaitedForNeverKilled)
{
    struct Reader : public juce::Thread
    {
        explicit Reader (int f) : juce::Thread ("ThreadExit test reader"), fd (f) {}
        ~Reader() override { exit.stopThread (*this, 10000); }

        void run() override
        {
            const ThreadExit::RunScope scope (exit);
            started.store (true);

            try
            {
                char c = 0;
                bytesRead.store ((int) ::read (fd, &c, 1));
            }
            catch (...)
            {
                caught.store (true);
            }

            ended.store (true);
        }

        const int fd;
        ThreadExit exit;
        std::atomic<bool> started { false }, ended { false }, caught { false };
        std::atomic<int> bytesRead { -2 };
    };

    int fds[2] = { -1, -1 };
    ASSERT_EQ (::pipe (fds), 0);

    {
        Reader reader (fds[0]);
        ASSERT_TRUE (reader.startThread());
        ASSERT_TRUE (vantor::test::waitFor ([&] { return reader.started.load(); })) << "the run did not start";

        // The byte comes well after the stop's time has passed.
        std::thread writer ([&]
        {
            vantor::test::sleepUntil ([] { return false; }, 300);
            EXPECT_EQ (::write (fds[1], "x", 1), 1);
        });

        EXPECT_FALSE (reader.exit.stopThread (reader, 30)) << "the read outlasts the time";
        EXPECT_TRUE (reader.ended.load()) << "the stop returned before the run ended";
        EXPECT_EQ (reader.bytesRead.load(), 1);
        EXPECT_FALSE (reader.caught.load());
        EXPECT_FALSE (reader.isThreadRunning());
        writer.join();
    }

    ::close (fds[0]);
    ::close (fds[1]);
}

} // namespace
