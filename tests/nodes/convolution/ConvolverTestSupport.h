#pragma once

// Helpers of the multithreaded convolver's tests: convolvers that count their
// lives, processing in calls of one length (as the audio thread does, with
// denormals flushed), and running such processing on a thread of its own
// under a deadline.

#include "nodes/convolution/MultithreadedConvolver.h"
#include "tests/support/ConvolutionSignals.h"
#include "tests/support/ThreadTestHelpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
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
