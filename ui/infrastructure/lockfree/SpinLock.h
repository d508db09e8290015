#pragma once

// SpinLock: the engine's lock for a few assignments that several threads
// share, with the behaviour of JUCE's spin lock (a blocking entry tries
// once, then 20 more times, then yields between tries) and one difference:
// a blocking entry that finds the lock taken tells the wait probe
// (spin::setWaitProbe), so that the real-time tests see every wait of the
// audio thread. An audio thread takes it only with tryEnter (or
// ScopedTryLockType), or where no other thread can hold it at that time.
//
// Not re-entrant. Works with JUCE's scoped lock templates.
//
// Threads: any.

#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace vantor
{

class SpinLock
{
public:
    SpinLock() noexcept = default;

    void enter() const noexcept
    {
        if (tryEnter())
            return;

        spin::noteWait();

        for (int i = 0; i < 20; ++i)
            if (tryEnter())
                return;

        while (! tryEnter())
            juce::Thread::yield();
    }

    bool tryEnter() const noexcept
    {
        int expected = 0;
        return flag.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void exit() const noexcept { flag.store (0, std::memory_order_release); }

    using ScopedLockType = juce::GenericScopedLock<SpinLock>;
    using ScopedUnlockType = juce::GenericScopedUnlock<SpinLock>;
    using ScopedTryLockType = juce::GenericScopedTryLock<SpinLock>;

private:
    mutable std::atomic<int> flag { 0 };

    JUCE_DECLARE_NON_COPYABLE (SpinLock)
};

} // namespace vantor
