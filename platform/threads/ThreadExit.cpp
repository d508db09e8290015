#include "platform/threads/ThreadExit.h"

namespace vantor::platform
{

bool ThreadExit::waitForExit (juce::Thread& thread, int timeoutMs)
{
    if (! thread.isThreadRunning())
        return true;

    const auto start = juce::Time::getMillisecondCounterHiRes();

    if (! ended.wait (timeoutMs))
        return ! thread.isThreadRunning();

    // run() has returned and JUCE lets go of the handle right after it: a
    // millisecond of yields at most from the signal on (however long the run
    // took to end), then JUCE's own wait for the rest of the time (a run
    // started again since the signal keeps the thread running).
    const auto signalled = juce::Time::getMillisecondCounterHiRes();

    while (thread.isThreadRunning())
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (now - signalled > 1.0)
            return thread.waitForThreadToExit (timeoutMs < 0 ? -1 : juce::jmax (0, timeoutMs - (int) (now - start)));

        juce::Thread::yield();
    }

    return true;
}

bool ThreadExit::stopThread (juce::Thread& thread, int timeoutMs)
{
    // As JUCE's stop: the exit request (its listeners wake a thread that
    // sleeps on a signal of its own) and the thread's own event (a thread in
    // juce::Thread::wait).
    thread.signalThreadShouldExit();
    thread.notify();

    if (waitForExit (thread, timeoutMs))
        return true;

    // Past the time the thread is waited for until it ends, never killed: a
    // thread killed inside a blocking call (a read, a wait) unwinds through
    // the handlers that catch everything, which ends the process.
    if (juce::Thread::getCurrentThreadId() != thread.getThreadId())
        waitForExit (thread, -1);

    return false;
}

} // namespace vantor::platform
