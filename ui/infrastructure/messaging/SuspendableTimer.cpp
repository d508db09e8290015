#include "ui/infrastructure/messaging/SuspendableTimer.h"

namespace vantor
{

SuspendableTimer::SuspendableTimer()
    : internal (*this)
{
}

SuspendableTimer::~SuspendableTimer()
{
    internal.stopTimer();
}

void SuspendableTimer::start (int milliseconds)
{
    // -1 is the stored "no timer": JUCE would tick every millisecond for
    // it, and a resume would then never start the timer again.
    if (milliseconds < 0)
    {
        stop();
        return;
    }

    lastInterval = milliseconds;

    if (! suspended)
        internal.startTimer (milliseconds);
}

void SuspendableTimer::stop()
{
    lastInterval = -1;

    if (! suspended)
        internal.stopTimer();
}

void SuspendableTimer::suspendTimer (bool shouldBeSuspended)
{
    if (suspended == shouldBeSuspended)
        return;

    suspended = shouldBeSuspended;

    if (suspended)
        internal.stopTimer();
    else if (lastInterval != -1)
        internal.startTimer (lastInterval);
}

} // namespace vantor
