#pragma once

// Small helpers for tests with real threads: bounded waits on a condition
// (never sleeps used as synchronisation) and a start gate that releases all
// worker threads at once.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <pthread.h>
#include <time.h>

namespace vantor::test
{

// Spins (yielding) until condition() holds or timeoutMs passes; returns
// whether the condition became true.
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return condition();

        std::this_thread::yield();
    }

    return true;
}

// Worker threads call arriveAndWait(); open() releases all of them together.
struct StartGate
{
    void arriveAndWait()
    {
        arrived.fetch_add (1);

        while (! isOpen.load (std::memory_order_acquire))
            std::this_thread::yield();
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

} // namespace vantor::test
