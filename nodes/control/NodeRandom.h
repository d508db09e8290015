#pragma once

// node_random: the random generator a control node keeps for itself (the
// process-wide juce::Random is not safe to share between threads). It is
// the linear congruential generator of juce::Random: seed = (seed x
// 25214903917 + 11) mod 2^48, each value (seed >> 16, as 32 bits) x 2^-32,
// a value in [0, 1). Seeded once from the high-resolution clock (which
// counts microseconds here) mixed with the generator's own address, so that
// generators made within one tick differ, unless a seed is given (tests).
//
// Threads: next on any thread, the audio thread included: the seed is one
// atomic word advanced by compare-exchange (two threads at once each advance
// it once); no lock, no allocation.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace nodalis::control
{

struct node_random
{
    node_random() noexcept : seed (clockSeed (this)) {}
    explicit node_random (int64_t s) noexcept : seed (s) {}

    double next() noexcept
    {
        auto s = seed.load (std::memory_order_relaxed);
        int64_t n;

        do
            n = (int64_t) (((uint64_t) s * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        while (! seed.compare_exchange_weak (s, n, std::memory_order_relaxed));

        return (double) (uint32_t) (n >> 16) * (1.0 / 4294967296.0);
    }

    int64_t getSeed() const noexcept { return seed.load (std::memory_order_relaxed); }

private:
    static int64_t clockSeed (const void* self) noexcept
    {
        // Two generators made in the same tick still differ by their address
        // (live objects never share one); the address is spread over the
        // word so that neighbours do not differ in their low bits only.
        const auto ticks = (uint64_t) juce::Time::getHighResolutionTicks();
        const auto address = (uint64_t) (juce::pointer_sized_uint) self * 0x9e3779b97f4a7c15ULL;
        return (int64_t) ((ticks ^ (ticks >> 29) ^ address ^ (address >> 23)) & 0xffffffffffffULL);
    }

    std::atomic<int64_t> seed;
};

} // namespace nodalis::control
