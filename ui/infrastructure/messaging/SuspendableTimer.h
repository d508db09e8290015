#pragma once

// SuspendableTimer: a message-thread timer that can be suspended from outside
// without its owner noticing. While suspended it keeps the interval its owner
// last asked for and restarts with it when resumed; start and stop calls made
// during a suspension only change that stored interval.
//
// SuspendableTimer::Manager: the interface of objects that own suspendable
// timers and react when the whole plug-in is suspended or resumed.
//
// Threads: every call belongs to the message thread (the timer is a JUCE
// timer); timerCallback runs there.

#include <juce_events/juce_events.h>

namespace vantor
{

class SuspendableTimer
{
public:
    class Manager
    {
    public:
        virtual ~Manager() = default;

        // Called on the message thread when the global suspension changes.
        virtual void suspendStateChanged (bool shouldBeSuspended) = 0;
    };

    SuspendableTimer();
    virtual ~SuspendableTimer();

    virtual void timerCallback() = 0;

    // Stores the interval; starts (or re-times) the timer unless suspended.
    // A negative interval stops it, as stop does.
    void start (int milliseconds);

    // Stores "not running" (-1); stops the timer unless suspended.
    void stop();

    // Suspends (stopping the timer) or resumes (restarting it with the stored
    // interval unless it is -1). Asking for the current state does nothing.
    void suspendTimer (bool shouldBeSuspended);

    bool isSuspended() const noexcept { return suspended; }

    // The last interval asked for, -1 when stopped.
    int getRequestedInterval() const noexcept { return lastInterval; }

    // Whether the underlying timer is ticking now.
    bool isTimerRunning() const noexcept { return internal.isTimerRunning(); }

private:
    struct Internal : public juce::Timer
    {
        explicit Internal (SuspendableTimer& o) : owner (o) {}
        void timerCallback() override { owner.timerCallback(); }
        SuspendableTimer& owner;
    };

    Internal internal;
    bool suspended = false;
    int lastInterval = -1;

    JUCE_DECLARE_NON_COPYABLE (SuspendableTimer)
};

} // namespace vantor
