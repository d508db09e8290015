#pragma once

// ThreadExit: waiting for a juce::Thread to end without JUCE's polling
// (juce::Thread::waitForThreadToExit looks every 2 ms, so every stop of a
// thread that ends at once still costs a sleep). The thread's run() holds a
// RunScope for its whole length; its end signals an event that the stopping
// thread waits on. JUCE releases the thread's handle a few instructions after
// run() returns; that moment is waited out with yields.
//
// Threads: the RunScope on the thread itself; stopThread and waitForExit on
// any other thread.

#include <juce_core/juce_core.h>

namespace vantor::platform
{

class ThreadExit
{
public:
    ThreadExit() = default;

    // At the top of run(): cleared at its start, signalled at its end.
    class RunScope
    {
    public:
        explicit RunScope (ThreadExit& e) : exit (e) { exit.ended.reset(); }
        ~RunScope() { exit.ended.signal(); }

    private:
        ThreadExit& exit;
        JUCE_DECLARE_NON_COPYABLE (RunScope)
    };

    // Returns true when the thread no longer runs, waiting at most
    // timeoutMs (-1: without limit).
    bool waitForExit (juce::Thread& thread, int timeoutMs);

    // As juce::Thread::stopThread (asks the thread to exit, which calls its
    // exit listeners, and wakes it from juce::Thread::wait), with the wait
    // above, but the thread is never killed: past the time it is waited for
    // until its run has returned. Returns true when it ended within the
    // time.
    bool stopThread (juce::Thread& thread, int timeoutMs);

private:
    juce::WaitableEvent ended { true };

    JUCE_DECLARE_NON_COPYABLE (ThreadExit)
};

} // namespace vantor::platform
