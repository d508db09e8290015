#pragma once

// Small helpers for tests with real threads: bounded waits on a condition
// (never sleeps used as synchronisation; every wait for another thread has
// a deadline, so that a thread that stops or has ended fails the test
// instead of hanging it) and a start gate that releases all worker threads
// at once.

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <pthread.h>
#include <time.h>

namespace vantor::test
{

// A limit of wall time, from construction on, that several waits share
// (the loops of a thread that works until another thread is done, and the
// waits between them): a test whose other thread stops or ends early fails
// when it is up instead of waiting for ever.
class Deadline
{
public:
    explicit Deadline (int timeoutMs = 10000)
        : end (std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs))
    {
    }

    bool hasPassed() const noexcept { return std::chrono::steady_clock::now() >= end; }

private:
    std::chrono::steady_clock::time_point end;
};

// Spins (yielding) until condition() holds or the deadline passes; returns
// whether the condition became true. The condition may do a step of work
// (a flush, a push that may find the queue full) each time it is asked.
inline bool waitFor (const std::function<bool()>& condition, const Deadline& deadline)
{
    while (! condition())
    {
        if (deadline.hasPassed())
            return condition();

        std::this_thread::yield();
    }

    return true;
}

// The same with a deadline of its own, timeoutMs from now.
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return waitFor (condition, Deadline (timeoutMs));
}

// Waits in steps of a millisecond until condition() holds or timeoutMs
// passes, for threads that are held for long (a sleeping thread leaves a
// single core to the others); returns whether the condition became true.
inline bool sleepUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const Deadline deadline (timeoutMs);

    while (! condition())
    {
        if (deadline.hasPassed())
            return condition();

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

// Worker threads call arriveAndWait(); open() releases all of them together.
struct StartGate
{
    // Waits (bounded: a test that never opens the gate has failed already)
    // until the gate opens.
    void arriveAndWait (int timeoutMs = 30000)
    {
        arrived.fetch_add (1);
        waitFor ([this] { return isOpen.load (std::memory_order_acquire); }, timeoutMs);
    }

    // Waits (bounded) until n threads have arrived, then opens the gate.
    bool openWhenArrived (int n, int timeoutMs = 10000)
    {
        const bool ok = waitFor ([&] { return arrived.load() >= n; }, timeoutMs);
        isOpen.store (true, std::memory_order_release);
        return ok;
    }

    std::atomic<int> arrived { 0 };
    std::atomic<bool> isOpen { false };
};

// The processor time a thread that still runs has used so far; zero when it
// cannot be read (the thread has ended).
inline std::chrono::nanoseconds processorTimeOf (std::thread& t)
{
    clockid_t clock;
    timespec ts {};

    if (pthread_getcpuclockid (t.native_handle(), &clock) != 0 || clock_gettime (clock, &ts) != 0)
        return {};

    return std::chrono::seconds (ts.tv_sec) + std::chrono::nanoseconds (ts.tv_nsec);
}

// For a thread that is about to enter a spinning wait: true once it has
// spent `spun` of processor time from now on while passed() stayed false,
// false as soon as passed() holds. A thread that spins that long without
// getting past provably waits there (what it needs to get past takes a tiny
// fraction of it); a thread that is not kept out gets past long before.
// Bounded by timeoutMs of wall time.
inline bool spinsWithoutPassing (std::thread& t, const std::function<bool()>& passed,
                                 std::chrono::milliseconds spun = std::chrono::milliseconds (20), int timeoutMs = 30000)
{
    const auto start = processorTimeOf (t);

    waitFor ([&] { return passed() || processorTimeOf (t) - start >= spun; }, timeoutMs);

    return ! passed() && processorTimeOf (t) - start >= spun;
}

// The time that the calling thread has spent runnable but waiting for a
// processor so far, in nanoseconds (the scheduler's count, the second
// figure of /proc/thread-self/schedstat); nothing where the system does not
// count it.
inline std::optional<std::chrono::nanoseconds> runQueueWaitOfThisThread()
{
    std::ifstream stat ("/proc/thread-self/schedstat");
    long long onProcessor = 0, waiting = 0;

    if (! (stat >> onProcessor >> waiting) || waiting < 0)
        return std::nullopt;

    return std::chrono::nanoseconds (waiting);
}

// How long fn() takes on the calling thread in milliseconds: its wall time
// less the time the thread waited for a processor meanwhile (its whole wall
// time unless both readings of the count succeed). A bound on it holds for
// a call that runs, blocks or sleeps too long whatever the load on the
// machine (a busy machine keeps a thread off the processors for longer than
// a block's budget, which its wall time alone counts).
inline double millisecondsWithoutRunQueueWait (const std::function<void()>& fn)
{
    // The counts are read inside the wall time, so that no wait outside it
    // is taken off.
    const auto start = std::chrono::steady_clock::now();
    const auto waitedBefore = runQueueWaitOfThisThread();
    fn();
    const auto waitedAfter = runQueueWaitOfThisThread();
    const auto wall = std::chrono::steady_clock::now() - start;

    auto waited = std::chrono::nanoseconds (0);

    if (waitedBefore && waitedAfter && *waitedAfter > *waitedBefore)
        waited = *waitedAfter - *waitedBefore;

    return std::chrono::duration<double, std::milli> (wall - waited).count();
}

} // namespace vantor::test
