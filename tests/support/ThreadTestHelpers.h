#pragma once

// Small helpers for tests with real threads: bounded waits on a condition
// (never sleeps used as synchronisation) and a start gate that releases all
// worker threads at once.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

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

} // namespace vantor::test
