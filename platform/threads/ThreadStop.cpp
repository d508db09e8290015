/*
 * Stops a thread with a bounded wait, followed in stopWithoutKilling by an endless one.
 */
#include "platform/threads/ThreadStop.h"

namespace vantor::platform
{

bool askToStop (juce::Thread& thread, int timeoutMs)
{
    // Set before the notify, so the woken thread finds the request.
    thread.signalThreadShouldExit();
    thread.notify();

    // A thread cannot wait for itself.
    if (juce::Thread::getCurrentThreadId() == thread.getThreadId() && thread.isThreadRunning())
        return false;

    return thread.waitForThreadToExit (timeoutMs < 0 ? -1 : timeoutMs);
}

bool stopWithoutKilling (juce::Thread& thread, int timeoutMs, const std::function<void()>& whenLate)
{
    if (askToStop (thread, timeoutMs))
        return true;

    // On the thread itself the endless wait below would never return.
    if (juce::Thread::getCurrentThreadId() == thread.getThreadId())
        return false;

    if (whenLate)
        whenLate();

    thread.waitForThreadToExit (-1);
    // The thread has ended by now; false means late.
    return false;
}

} // namespace vantor::platform
