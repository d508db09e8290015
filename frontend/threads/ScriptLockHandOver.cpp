#include "frontend/threads/ScriptLockHandOver.h"

#include <chrono>
#include <thread>

namespace vantor
{

namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto maxWait = std::chrono::microseconds ((int64_t) (ScriptLockHandOver::maxWaitSeconds * 1.0e6));

// Between two tries of an asker and two looks of a waiting holder: short
// against a slice, long enough to let the other thread run on one core.
constexpr auto step = std::chrono::microseconds (100);
} // namespace

bool ScriptLockHandOver::askFor (juce::CriticalSection& lock) noexcept
{
    if (! heldInSlices.load())
        return false;

    askers.fetch_add (1);
    const auto end = Clock::now() + maxWait;
    auto entered = false;

    // The holder hands over at its next check point and then keeps away.
    // Another thread that came first within the hand-over (the script thread
    // waiting for the lock, another sliced holder) is waited for within the
    // same bound.
    for (;;)
    {
        if (lock.tryEnter())
        {
            entered = true;
            break;
        }

        if (Clock::now() >= end)
            break;

        std::this_thread::sleep_for (step);
    }

    askers.fetch_sub (1);
    return entered;
}

void ScriptLockHandOver::waitWhileAsked() const noexcept
{
    const auto end = Clock::now() + maxWait;

    while (askers.load() > 0 && Clock::now() < end)
        std::this_thread::sleep_for (step);
}

} // namespace vantor
