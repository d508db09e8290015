#pragma once

// LockfreeAsyncUpdater: an asynchronous updater whose trigger may be called
// from the real-time audio thread. Triggering only sets an atomic flag; a
// 30 ms suspendable timer on the message thread takes the flag and calls
// handleAsyncUpdate. Any number of triggers between two ticks give one call;
// a trigger that arrives while handleAsyncUpdate runs is delivered at the next
// tick. Nothing is posted and nothing is allocated per trigger.
//
// Threads: triggerAsyncUpdate and cancelPendingUpdate from any thread;
// construction, destruction, suspend and handleAsyncUpdate on the message
// thread.

#include "ui/infrastructure/messaging/SuspendableTimer.h"

#include <atomic>

namespace vantor
{

class LockfreeAsyncUpdater
{
public:
    LockfreeAsyncUpdater();
    virtual ~LockfreeAsyncUpdater();

    // Called on the message thread at the first tick after a trigger.
    virtual void handleAsyncUpdate() = 0;

    void triggerAsyncUpdate() noexcept;
    void cancelPendingUpdate() noexcept;

    // While suspended, triggers accumulate and are delivered on the first tick
    // after resuming.
    void suspend (bool shouldBeSuspended);

    bool isUpdatePending() const noexcept;

    // Whether the timer ticks now (false while suspended).
    bool isTimerRunning() const noexcept { return pimpl.isTimerRunning(); }

private:
    struct TimerPimpl : public SuspendableTimer
    {
        explicit TimerPimpl (LockfreeAsyncUpdater& p);
        ~TimerPimpl() override;
        void timerCallback() override;

        LockfreeAsyncUpdater& parent;
        std::atomic<bool> dirty { false };
    };

    TimerPimpl pimpl;

    JUCE_DECLARE_NON_COPYABLE (LockfreeAsyncUpdater)
};

} // namespace vantor
