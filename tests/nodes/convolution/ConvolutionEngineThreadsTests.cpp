// The convolution engine reloading impulses on one thread while another
// renders: every block is either processed or passed unchanged (the try-read
// that meets the pointer exchange), never waited for, and the threads share
// nothing without its lock or an atomic (ThreadSanitizer); and the
// multithreading switch thrown on the rendering thread.

#include "tests/nodes/convolution/ConvolutionEngineTestSupport.h"
#include "tests/nodes/convolution/ConvolverTestSupport.h"
#include "tests/support/ConvolutionSignals.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

// One at sample 0 and 1/1000 at sample 20000: a background tail stage
// exists (tail blocks of 8192).
juce::AudioSampleBuffer impulseWithTail (float tail)
{
    auto b = spike (20001, 0, 1.0f);
    b.setSample (0, 20000, tail);
    return b;
}

TEST (ConvolutionEngineThreads, ReloadsWhileAudioRendersPassOrProcessEveryBlock)
{
    for (const bool worker : { false, true })
    {
        SCOPED_TRACE (worker ? "with the worker" : "inline");
        TestConvolutionEngine e;
        e.setImpulse (impulseWithTail (0.001f));
        e.prepareSettled (256);
        e.setUseBackgroundThread (worker);

        std::atomic<bool> stop { false };
        std::atomic<int> processed { 0 }, passed { 0 }, odd { 0 };
        const Deadline deadline (60000);

        // Blocks back to back, as an offline render gives them (a writer
        // still gets its turn, also on one core). A constant input of 1: a processed sample is the wet signal
        // 0.5 x (t^2 + (1 - t)^2) x (1 + tail) during a fade, 0.5 x (1 + tail)
        // otherwise (dry gain 0); a passed block keeps its 1s.
        std::thread audio ([&]
        {
            const juce::ScopedNoDenormals noDenormals;
            juce::AudioSampleBuffer b (2, 256);

            while (! stop.load() && ! deadline.hasPassed())
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, 256);

                e.process (b.getArrayOfWritePointers(), 256, 2);

                const auto range = b.findMinMax (0, 0, 256);
                const auto rangeRight = b.findMinMax (1, 0, 256);

                if (range.getStart() == 1.0f && range.getEnd() == 1.0f)
                    ++passed;
                else if (range.getStart() >= 0.249f && range.getEnd() <= 0.5006f && rangeRight == range)
                    ++processed;
                else
                    ++odd;
            }
        });

        for (int i = 0; i < 20 && ! deadline.hasPassed(); ++i)
        {
            e.setImpulse (impulseWithTail (i % 2 == 0 ? 0.0005f : 0.001f));
            e.triggerReload (juce::sendNotificationSync);
        }

        // Some more blocks after the last exchange.
        const int after = processed.load();
        waitFor ([&] { return processed.load() > after + 20; }, deadline);
        stop = true;
        audio.join();

        EXPECT_GE (e.getNumReloads(), 21);
        EXPECT_GT (processed.load(), 20);
        EXPECT_EQ (odd.load(), 0) << processed.load() << " processed, " << passed.load() << " passed";
    }
}

// Switched on by the rendering thread (automation): nothing starts there and
// nothing is allocated; the message thread's reload brings convolvers with
// the worker.
TEST (ConvolutionEngineThreads, MultithreadingSwitchedOnTheAudioThreadStartsTheWorkerOnTheMessageThread)
{
    TestConvolutionEngine e;
    e.setImpulse (fromSamples (makeDecayingImpulse (40000, 9)));
    e.prepareSettled();

    int heap = -1;

    runWithDeadline ([&]
    {
        auto b = makeBuffer (2, 512);
        e.process (b.getArrayOfWritePointers(), 512, 2);

#if CORVANE_COUNTING_HOOKS
        const int before = getHeapOperationCount();
        {
            const ScopedCounting counting;
            e.setUseBackgroundThread (true);
        }
        heap = getHeapOperationCount() - before;
#else
        e.setUseBackgroundThread (true);
        heap = 0;
#endif
    }, "the switch on the rendering thread");

    EXPECT_EQ (heap, 0);
    EXPECT_TRUE (e.getUseBackgroundThread());
    EXPECT_FALSE (e.getBackgroundThread().isThreadRunning());

    ASSERT_TRUE (pumpUntil ([&] { return e.isUsingBackgroundThread(); }, 10000)) << "no reload with the worker";
    EXPECT_TRUE (e.getBackgroundThread().isThreadRunning());
}

} // namespace
} // namespace vantor::test
