#pragma once

// Helpers of the multithreaded convolver's tests: convolvers that count their
// lives, one whose worker can be held up inside a background phase,
// processing in calls of one length (as the audio thread does, with
// denormals flushed), and running such processing on a thread of its own
// under a deadline.

#include "nodes/convolution/MultithreadedConvolver.h"
#include "tests/support/ConvolutionSignals.h"
#include "tests/support/ThreadTestHelpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace vantor::test
{

// Counts constructions and destructions, and the destructions of
// convolvers whose last job never ran.
class CountedConvolver : public MultithreadedConvolver
{
public:
    CountedConvolver() { ++constructed; }

    ~CountedConvolver() override
    {
        if (isBusy())
            ++destroyedUnrun;

        ++destroyed;
    }

    static void resetCounts()
    {
        constructed = 0;
        destroyed = 0;
        destroyedUnrun = 0;
    }

    static int alive() { return constructed.load() - destroyed.load(); }

    static inline std::atomic<int> constructed { 0 };
    static inline std::atomic<int> destroyed { 0 };
    static inline std::atomic<int> destroyedUnrun { 0 };
};

inline MultithreadedConvolver::Ptr makeConvolver (int head, int tail, const std::vector<float>& impulse,
                                                   MultithreadedConvolver::BackgroundThread* thread = nullptr)
{
    MultithreadedConvolver::Ptr c (new CountedConvolver());
    c->reset();
    c->setBackgroundThread (thread);
    c->init (head, tail, impulse.data(), (int) impulse.size());
    return c;
}

// A convolver whose worker stops, once armed, before the first background
// phase it claims of the given stage and phase (-1: any), and stays there
// until it is let go or the stall's deadline ends, whichever comes first.
// Phases run on other threads (inline) are never held. release() lets it
// go with a happens-before edge (what the caller did before is ordered
// before the rest of the worker's run, so a worker may then free the
// convolver); releaseUnordered() without one (a relaxed flag that the
// worker polls with short sleeps), so that the thread sanitizer sees any
// write of the processing that ran meanwhile to what the held phase goes
// on to read, and any access of that phase that the processing after it
// does not wait out: for callers that keep their reference until the
// worker let go.
class StallingConvolver : public CountedConvolver
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StallingConvolver>;

    void armStall (int stageIndex, int phaseIndex, int deadlineMs = 20000)
    {
        stage = stageIndex;
        phase = phaseIndex;
        stallMs = deadlineMs;
        released.store (false, std::memory_order_relaxed);
        releasedUnordered.store (false, std::memory_order_relaxed);
        armed.store (true);
    }

    void release() { released.store (true, std::memory_order_release); }
    void releaseUnordered() { releasedUnordered.store (true, std::memory_order_relaxed); }

    // The worker is held now.
    bool isHeld() const { return held.load(); }

    // Waits (bounded) until the worker is held.
    bool waitUntilHeld (int timeoutMs = 20000) const
    {
        return waitFor ([this] { return held.load(); }, timeoutMs);
    }

    // Waits (bounded) until a stall has ended.
    bool waitUntilLetGo (int timeoutMs = 20000) const
    {
        return waitFor ([this] { return stallsEnded.load() > 0 && ! held.load(); }, timeoutMs);
    }

    // A stall that ended by its deadline instead of a release: the test
    // waited for the worker somewhere it should not have.
    bool endedByItsDeadline() const { return timedOut.load(); }

    // The phase the worker was held in.
    int heldStage() const { return heldAt.load() / 1000; }
    int heldPhase() const { return heldAt.load() % 1000; }

protected:
    void backgroundPhaseStarting (int stageIndex, int phaseIndex) noexcept override
    {
        if (juce::Thread::getCurrentThread() != getBackgroundThread() || ! armed.load())
            return;

        if ((stage >= 0 && stageIndex != stage) || (phase >= 0 && phaseIndex != phase) || ! armed.exchange (false))
            return;

        heldAt.store (stageIndex * 1000 + phaseIndex);
        held.store (true);

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + stallMs;

        while (! released.load (std::memory_order_acquire) && ! releasedUnordered.load (std::memory_order_relaxed))
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                timedOut.store (true);
                break;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        held.store (false);
        ++stallsEnded;
    }

private:
    std::atomic<bool> armed { false }, held { false }, timedOut { false }, released { false }, releasedUnordered { false };
    std::atomic<int> stallsEnded { 0 }, heldAt { 0 };
    int stage = -1, phase = -1, stallMs = 20000;
};

inline StallingConvolver::Ptr makeStallingConvolver (int head, int tail, const std::vector<float>& impulse,
                                                    MultithreadedConvolver::BackgroundThread* thread)
{
    StallingConvolver::Ptr c (new StallingConvolver());
    c->reset();
    c->setBackgroundThread (thread);
    c->init (head, tail, impulse.data(), (int) impulse.size());
    return c;
}

// x through the convolver in calls of callLength, from sample `from` on, into y.
inline void processInCalls (MultithreadedConvolver& c, const std::vector<float>& x, std::vector<float>& y,
                            int callLength, size_t from = 0, size_t to = (size_t) -1)
{
    const juce::ScopedNoDenormals noDenormals;
    y.resize (x.size());
    to = std::min (to, x.size());

    for (size_t pos = from; pos < to; pos += (size_t) callLength)
        c.process (x.data() + pos, y.data() + pos, (int) std::min ((size_t) callLength, to - pos));
}

inline std::vector<float> processInCalls (MultithreadedConvolver& c, const std::vector<float>& x, int callLength)
{
    std::vector<float> y;
    processInCalls (c, x, y, callLength);
    return y;
}

// Runs f on a thread of its own and waits for it at most timeoutMs. A
// processing thread that never comes back (a wait that spins for ever)
// cannot be joined: the test process then ends at once, saying why.
inline void runWithDeadline (const std::function<void()>& f, const char* what, int timeoutMs = 60000)
{
    std::atomic<bool> done { false };
    std::thread t ([&] { f(); done.store (true); });

    if (! sleepUntil ([&] { return done.load(); }, timeoutMs))
    {
        std::fprintf (stderr, "FATAL: %s did not end within %d ms\n", what, timeoutMs);
        std::fflush (stderr);
        std::abort();
    }

    t.join();
}

} // namespace vantor::test
