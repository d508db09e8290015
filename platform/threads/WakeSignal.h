#pragma once

// WakeSignal: how a worker thread that sleeps between its jobs is woken by
// the threads that give it work, the audio thread among them. wake posts a
// counting semaphore once per sleep (a flag keeps further wakes from
// posting until the sleeper has woken); a wake made before the sleeper
// sleeps is kept, so none is lost. On Linux (glibc) the post is a
// semaphore's atomic count and never waits for a lock; elsewhere it takes
// the semaphore's mutex for a moment.
//
// WakeOnExit: a juce::Thread listener that wakes the signal when the thread
// is asked to exit, so that stopThread need not wait out a sleep.
//
// Threads: wake from any thread; sleep on the one worker thread.

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace vantor::platform
{

class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();

    // Any thread: the sleeper wakes (or its next sleep returns at once).
    void wake() noexcept;

    // The worker: returns after a wake or after the time. Whatever was
    // handed over before the wake that ends the sleep is seen afterwards.
    void sleep (int milliseconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    std::atomic<bool> wakeRequested { false };

    JUCE_DECLARE_NON_COPYABLE (WakeSignal)
};

struct WakeOnExit : public juce::Thread::Listener
{
    explicit WakeOnExit (WakeSignal& s) : signal (s) {}
    void exitSignalSent() override { signal.wake(); }

    WakeSignal& signal;
};

} // namespace vantor::platform
