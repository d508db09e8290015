// The stop of a worker that is never killed: a worker that ignores the
// request past the time-out is waited for until its run has returned (the
// late call made once), one that obeys ends within it, a time-out of -1
// waits without limit, and the worker's own call only asks.

#include "platform/threads/ThreadStop.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vantor
{
namespace
{

// Works until asked to exit, then on for a given time (a task finishing
// its step); optionally stops itself from its own run.
class Worker : public juce::Thread
{
public:
    Worker (int msAfterRequest, bool stopsItself = false)
        : juce::Thread ("Stop Test Worker"), extraMs (msAfterRequest), selfStop (stopsItself)
    {
    }

    ~Worker() override { stopThread (-1); }

    void run() override
    {
        started.store (true);

        if (selfStop)
        {
            selfStopResult.store (platform::stopWithoutKilling (*this, 1000) ? 1 : 0);
            selfStopAsked.store (threadShouldExit());
            return;
        }

        while (! threadShouldExit())
            wait (1);

        const test::Deadline extra (extraMs);

        while (! extra.hasPassed())
            juce::Thread::sleep (1);

        ranToItsEnd.store (true);
    }

    const int extraMs;
    const bool selfStop;
    std::atomic<bool> started { false };
    std::atomic<bool> ranToItsEnd { false };
    std::atomic<int> selfStopResult { -1 };
    std::atomic<bool> selfStopAsked { false };
};

TEST (ThreadStopThreads, AWorkerIsWaitedForUntilItsRunReturnsNeverKilled)
{
    struct Case
    {
        int msAfterRequest;
        int timeoutMs;
        bool withinTime;
    };

    // Late by far (the time-out 20 ms, the run 150 ms more), in time, and
    // late without limit to wait.
    const Case cases[] = { { 150, 20, false }, { 0, 5000, true }, { 150, -1, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.msAfterRequest) + " ms after the request, time-out " + juce::String (c.timeoutMs));
        Worker worker (c.msAfterRequest);
        worker.startThread();
        ASSERT_TRUE (test::sleepUntil ([&] { return worker.started.load(); })) << "the worker's start";

        int lateCalls = 0;
        const auto inTime = platform::stopWithoutKilling (worker, c.timeoutMs, [&] { ++lateCalls; });

        EXPECT_EQ (inTime, c.withinTime);
        EXPECT_EQ (lateCalls, c.withinTime ? 0 : 1);
        EXPECT_FALSE (worker.isThreadRunning());
        EXPECT_TRUE (worker.ranToItsEnd.load()) << "the run ended on its own";
    }
}

TEST (ThreadStopThreads, TheWorkersOwnStopOnlyAsks)
{
    Worker worker (0, true);
    worker.startThread();
    ASSERT_TRUE (test::sleepUntil ([&] { return worker.selfStopResult.load() >= 0; })) << "the worker's own stop";
    EXPECT_EQ (worker.selfStopResult.load(), 0);
    EXPECT_TRUE (worker.selfStopAsked.load());
    EXPECT_TRUE (worker.waitForThreadToExit (10000));
}

} // namespace
} // namespace vantor
