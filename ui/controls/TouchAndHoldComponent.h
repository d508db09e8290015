#pragma once

// TouchAndHoldComponent: the long press of the engine widgets on touch
// devices. A press (startTouch) on a device type other than Desktop starts a
// one-shot timer of 1000 ms; when it fires while the pointer has moved less
// than 8 pixels since the press (setDragDistance, kept by the widget's
// mouse drag), touchAndHold is called with the press position. A release
// (abortTouch) stops the timer. Nothing happens on the desktop type or while
// touch is disabled.
//
// Threads: the message thread.

#include "ui/infrastructure/DeviceTypeNames.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace vantor
{

class TouchAndHoldComponent
{
public:
    static constexpr int holdMilliseconds = 1000;
    static constexpr float maxDragDistance = 8.0f;

    TouchAndHoldComponent() : updateTimer (*this) {}
    virtual ~TouchAndHoldComponent() { updateTimer.stopTimer(); }

    // The long press happened at that position.
    virtual void touchAndHold (juce::Point<int> downPosition) = 0;

    void startTouch (juce::Point<int> downPosition)
    {
        if (! isTouchEnabled())
            return;

        updateTimer.downPosition = downPosition;
        updateTimer.dragDistance = 0.0f;
        updateTimer.startTime = juce::Time::getMillisecondCounter();
        updateTimer.startTimer (holdMilliseconds);
    }

    void abortTouch() { updateTimer.stopTimer(); }

    void setDragDistance (float newDistance) noexcept { updateTimer.dragDistance = newDistance; }

    // Enabled and running on a touch device.
    bool isTouchEnabled() const noexcept { return touchEnabled && getCurrentDeviceType() != (int) DeviceType::Desktop; }

    void setEnableTouchAndHold (bool shouldBeEnabled) noexcept { touchEnabled = shouldBeEnabled; }

    bool isHoldTimerRunning() const noexcept { return updateTimer.isTimerRunning(); }

    // What the timer does once the hold time has passed (tests call it in
    // place of the wait).
    void holdTimerFired() { updateTimer.holdTimeReached(); }

private:
    struct UpdateTimer : public juce::Timer
    {
        explicit UpdateTimer (TouchAndHoldComponent& p) : parent (p) {}

        // JUCE's timer may fire early for a timer started while its thread
        // slept: the rest of the hold time is waited for again.
        void timerCallback() override
        {
            const auto elapsed = (int) (juce::Time::getMillisecondCounter() - startTime);

            if (elapsed < holdMilliseconds)
            {
                startTimer (holdMilliseconds - elapsed);
                return;
            }

            holdTimeReached();
        }

        void holdTimeReached()
        {
            stopTimer();

            if (dragDistance < maxDragDistance)
                parent.touchAndHold (downPosition);
        }

        juce::Point<int> downPosition;
        juce::uint32 startTime = 0;
        float dragDistance = 0.0f;
        TouchAndHoldComponent& parent;
    };

    bool touchEnabled = true;
    UpdateTimer updateTimer;

    JUCE_DECLARE_NON_COPYABLE (TouchAndHoldComponent)
};

} // namespace vantor
