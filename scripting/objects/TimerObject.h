#pragma once

// ScriptingObjects::TimerObject: the script object "Timer", a periodic timer
// of its own (a juce::Timer on the message thread, so each object keeps its
// own interval) that calls a script function, plus a millisecond stopwatch.
//
// Methods, in this order: isTimerRunning (); startTimer (interval) (10 ms
// or less raises "Go easy on the timer" and leaves a running timer as it
// was; otherwise (re)starts with that interval and resets the counter);
// stopTimer (); setTimerCallback (function) (replaces the function, which
// the timer keeps alive, runs as a low-priority job of the script thread
// pool with the timer as this, and leaves the running state alone);
// resetCounter (); getMilliSecondsSinceCounterReset () (the millisecond
// counter now minus the reset time, in unsigned 32-bit arithmetic; the
// counter starts when the object is made).
//
// A tick without a live function (none set, or its script gone) stops the
// timer; a tick queued before the timer's last holder let go delivers
// nothing. Debugger: "%PARENT%.durationSinceReset" (read on request, 0 once
// the object is gone) and the callback's entry "timerCallback".
//
// Threads: the methods from the thread that runs the script (starting and
// stopping through JUCE's timer lock); ticks on the message thread, which
// copies the callback under the object's small lock and queues the copy.
// The juce::Timer itself is deleted on the message thread, so a tick never
// meets a timer that another thread has deleted.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vantor
{
namespace ScriptingObjects
{

class TimerObject : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TimerObject>;

    explicit TimerObject (ProcessorWithScriptingContent* owner);
    ~TimerObject() override;

    juce::Identifier getObjectName() const override { return "Timer"; }

    bool isTimerRunning() const;

    // The running interval in milliseconds, 0 when stopped.
    int getTimerInterval() const;

    // Throws "Go easy on the timer" for 10 ms or less.
    void startTimer (int intervalInMilliSeconds);
    void stopTimer();
    void setTimerCallback (const juce::var& callbackFunction);
    void resetCounter() noexcept;
    juce::int64 getMilliSecondsSinceCounterReset() const noexcept;

    int getNumChildren() const override { return 2; }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

private:
    struct InternalTimer : public juce::Timer
    {
        void timerCallback() override;

        juce::CriticalSection lock;
        TimerObject* owner = nullptr;
    };

    InternalTimer* internalTimer = nullptr;
    WeakCallbackHolder callback;
    std::atomic<juce::uint32> resetTime;

    JUCE_DECLARE_NON_COPYABLE (TimerObject)
};

} // namespace ScriptingObjects
} // namespace vantor
