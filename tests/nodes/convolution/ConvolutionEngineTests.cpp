// The convolution engine with an impulse in a plain audio-file buffer:
// the mix of dry and wet signal, the impulse preparation it runs on a
// reload, the cross-fade between impulses, the gate, the predelay and the
// offline switch.

#include "tests/nodes/convolution/ConvolutionEngineTestSupport.h"
#include "tests/support/ConvolutionSignals.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

constexpr double rate = 44100.0;
constexpr int crossfadeLength = 882; // 20 ms at 44.1 kHz
constexpr int gateRampLength = 2646; // 60 ms

TEST (ConvolutionEngine, TheDefaultsGiveHalfTheConvolutionOnBothChannelsAndAMonoImpulseServesBoth)
{
    const auto x = makeNoiseAndClicks (12000, 1);
    const auto hLeft = makeDecayingImpulse (3000, 2), hRight = makeDecayingImpulse (3000, 3);

    struct Case { bool mono; int blockSize; };

    for (const auto& k : { Case { false, 512 }, Case { true, 512 }, Case { false, 256 } })
    {
        SCOPED_TRACE (testing::Message() << "mono " << k.mono << ", block " << k.blockSize);
        TestConvolutionEngine e;
        auto h = fromSamples (hLeft, k.mono ? 1 : 2);

        if (! k.mono)
            juce::FloatVectorOperations::copy (h.getWritePointer (1), hRight.data(), (int) hRight.size());

        e.setImpulse (h, rate);
        e.prepareSettled (k.blockSize);

        const auto out = processInBlocks (e, fromSamples (x, 2), k.blockSize);
        const auto& hr = k.mono ? hLeft : hRight;
        EXPECT_LT (relativeError (out.getReadPointer (0), directConvolution (x.data(), (int) x.size(), hLeft.data(), 3000), 0.5), 1.0e-5);
        EXPECT_LT (relativeError (out.getReadPointer (1), directConvolution (x.data(), (int) x.size(), hr.data(), 3000), 0.5), 1.0e-5);
    }
}

TEST (ConvolutionEngine, DryAtZeroDecibelsWithoutWetSettlesToTheInputAlongTheGainStep)
{
    TestConvolutionEngine e;
    e.setImpulse (fromSamples (makeDecayingImpulse (2000, 4)));
    e.prepare (rate, 512);
    e.setDryGain (0.0f);
    e.setWetGain (-100.0f);

    const auto out = processInBlocks (e, makeBuffer (2, 4096, 1.0f));

    // g = 0.99 g + 0.01 x 1 from g = 0 (the dry gain's value at construction).
    float g = 0.0f;

    for (int i = 0; i < 4096; ++i)
    {
        g = 0.99f * g + (1.0f - 0.99f);
        ASSERT_NEAR (out.getSample (0, i), g, 1.0e-5f) << i;
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << i;
    }

    EXPECT_NEAR (out.getSample (0, 4095), 1.0f, 1.0e-5f);
}

TEST (ConvolutionEngine, AnImpulseOfASingleOneAtSampleHundredDelaysByAHundredSamplesAtHalfLevel)
{
    TestConvolutionEngine e;
    e.setImpulse (spike (200, 100));
    e.prepareSettled();

    const auto x = makeNoiseAndClicks (5000, 5);
    const auto out = processInBlocks (e, fromSamples (x, 2));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5000; ++i)
            ASSERT_NEAR (out.getSample (c, i), i >= 100 ? 0.5f * x[(size_t) (i - 100)] : 0.0f, 1.0e-6f) << c << ", " << i;
}

// A host's block size beyond the bound sizes the buffers for the bound
// (not for gigabytes, nor overflowing the rounding); its blocks go in pieces.
TEST (ConvolutionEngine, AHugeHostBlockSizeIsBoundedBeforeTheBuffersAreSized)
{
    for (const int hostSize : { std::numeric_limits<int>::max(), ConvolutionEffectBase::maxBlockSize + 1 })
    {
        TestConvolutionEngine e;
        e.setImpulse (spike (200, 100));
        e.prepare (rate, hostSize);
        e.playOutFade();
        e.reset();

        const int n = ConvolutionEffectBase::maxBlockSize + 5000;
        const auto x = makeNoiseAndClicks (n, 5);
        const auto out = processInBlocks (e, fromSamples (x, 2), n);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (out.getSample (c, i), i >= 100 ? 0.5f * x[(size_t) (i - 100)] : 0.0f, 1.0e-5f) << hostSize << ": " << c << ", " << i;
    }
}

TEST (ConvolutionEngine, TheHeadBlockFollowsTheBlockSizeAndTheTailGrowsWithTheImpulseUpTo8192)
{
    struct Case { int length, blockSize, head, tail; };

    for (const auto& k : { Case { 100000, 512, 512, 8192 }, Case { 3000, 512, 512, 4096 }, Case { 400, 512, 512, 512 },
                           Case { 3000, 100, 128, 4096 } })
    {
        int head = 0, tail = 0;
        ConvolutionEffectBase::getBlockSizes (k.length, k.blockSize, head, tail);
        EXPECT_EQ (head, k.head) << k.length << " at " << k.blockSize;
        EXPECT_EQ (tail, k.tail) << k.length << " at " << k.blockSize;
    }

    // As the reload partitions the impulse.
    for (const auto& k : { Case { 100000, 512, 512, 8192 }, Case { 3000, 512, 512, 4096 } })
    {
        TestConvolutionEngine e;
        e.setImpulse (fromSamples (makeDecayingImpulse (k.length, 6)));
        e.prepare (rate, k.blockSize);

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (e.getConvolver (c)->getHeadBlockSize(), k.head) << k.length;
            EXPECT_EQ (e.getConvolver (c)->getTailBlockSize(), k.tail) << k.length;
        }
    }
}

// Impulses of one sample each, a constant input: the wet signal shows the
// fade's gains directly. From impulse a to b: 0.5 x (b t^2 + a (1 - t)^2),
// t = i / 882.
TEST (ConvolutionEngine, AChangeCrossFadesOver20msAndASecondChangeDropsTheOldestPair)
{
    TestConvolutionEngine e;
    e.setImpulse (spike (1, 0, 1.0f));
    e.prepareSettled();

    auto expectFade = [] (const juce::AudioSampleBuffer& out, int numChannels, float from, float to, int offset)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float t = juce::jlimit (0.0f, 1.0f, (float) (i + offset) / (float) crossfadeLength);
                ASSERT_NEAR (out.getSample (c, i), 0.5f * (to * t * t + from * (1.0f - t) * (1.0f - t)), 1.0e-4f)
                    << "channel " << c << ", sample " << i + offset;
            }
    };

    MultithreadedConvolver::Ptr first (e.getConvolver (0));
    e.loadImpulse (spike (1, 0, 0.5f));
    EXPECT_TRUE (e.isCrossfading());

    const auto firstPart = processInBlocks (e, makeBuffer (2, 400, 1.0f), 400);
    expectFade (firstPart, 2, 1.0f, 0.5f, 0);

    // A third impulse at sample 400: the first pair goes at once, the fade
    // starts again from the pair that was current (its input at full level
    // from now on).
    MultithreadedConvolver::Ptr second (e.getConvolver (0));
    e.loadImpulse (spike (1, 0, 0.25f));
    EXPECT_EQ (first->getReferenceCount(), 1);
    EXPECT_GT (second->getReferenceCount(), 1);

    // A one-channel block during the fade convolves and fades channel 0.
    const auto mono = processInBlocks (e, makeBuffer (1, 300, 1.0f), 300);
    expectFade (mono, 1, 0.5f, 0.25f, 0);

    const auto rest = processInBlocks (e, makeBuffer (2, 1200, 1.0f), 600);
    expectFade (rest, 1, 0.5f, 0.25f, 300);
    EXPECT_FALSE (e.isCrossfading());

    // The audio thread handed the faded pair to the worker's deletion list.
    EXPECT_EQ (e.getBackgroundThread().getNumPendingDeletions(), 2);
    EXPECT_EQ (second->getReferenceCount(), 2);
    EXPECT_NEAR (rest.getSample (1, 1199), 0.125f, 1.0e-6f);
}

TEST (ConvolutionEngine, ChannelsBeyondTheSecondPassAndTheGainsThenStayUnapplied)
{
    TestConvolutionEngine e;
    e.setImpulse (spike (1, 0, 1.0f));
    e.prepareSettled();
    e.setDryGain (0.0f);

    auto in = makeBuffer (3, 512, 1.0f);
    const auto out = processInBlocks (e, in);

    for (int i = 0; i < 512; ++i)
    {
        // Dry unscaled, wet unscaled at half level.
        ASSERT_NEAR (out.getSample (0, i), 1.5f, 1.0e-6f) << i;
        ASSERT_NEAR (out.getSample (1, i), 1.5f, 1.0e-6f) << i;
        ASSERT_EQ (out.getSample (2, i), 1.0f) << i;
    }
}

TEST (ConvolutionEngine, TheGateFadesTheWetSignalOutOver60msAndBackInWithClearedConvolvers)
{
    TestConvolutionEngine e;
    e.setImpulse (spike (1, 0, 1.0f));
    e.prepareSettled();

    e.setProcessInput (false);
    EXPECT_FALSE (e.getProcessInput());
    EXPECT_TRUE (e.isGateRampActive());

    const auto off = processInBlocks (e, makeBuffer (2, 3072, 1.0f));

    for (int i = 0; i < 3072; ++i)
    {
        const float g = juce::jmin (1.0f, (float) i / (float) gateRampLength);
        ASSERT_NEAR (off.getSample (0, i), 0.5f * (1.0f - g * g), 1.0e-5f) << i;
    }

    EXPECT_FALSE (e.isGateRampActive());

    // Off: only the dry gain (0) is applied.
    const auto silent = processInBlocks (e, makeBuffer (2, 512, 1.0f));
    EXPECT_EQ (silent.getMagnitude (0, 512), 0.0f);

    // On: the first block's input fades in linearly (i / 512), the wet signal
    // with g^2 over 60 ms.
    e.setProcessInput (true);
    const auto on = processInBlocks (e, makeBuffer (2, 3072, 1.0f));

    for (int i = 0; i < 3072; ++i)
    {
        const float g = juce::jmin (1.0f, (float) i / (float) gateRampLength);
        const float input = i < 512 ? (float) i / 512.0f : 1.0f;
        ASSERT_NEAR (on.getSample (1, i), 0.5f * g * g * input, 1.0e-5f) << i;
    }
}

TEST (ConvolutionEngine, APredelayOf200msIsLimitedTo4095Samples)
{
    TestConvolutionEngine e;
    e.setImpulse (spike (1, 0, 1.0f));
    e.prepareSettled();
    e.setPredelay (200.0f);
    EXPECT_EQ (e.getPredelay(), 200.0f);

    // The line's cross-fade to the new delay passes in the silence.
    processInBlocks (e, makeBuffer (2, 2048));
    const auto out = processInBlocks (e, spike (6000, 0, 1.0f, 2));

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (out.getSample (c, 4095), 0.5f, 1.0e-6f) << c;
        EXPECT_EQ (out.getMagnitude (c, 0, 4095), 0.0f) << c;
    }
}

TEST (ConvolutionEngine, DampingEndsTheImpulseAtEToTheMinusFourAndTheHiCutAt20kHzLeavesItUnfiltered)
{
    constexpr int length = 2000;

    // The impulse as the engine prepared it: the response to a single 2
    // (the wet signal is added at half level).
    auto prepared = [] (const juce::AudioSampleBuffer& h, float dampingDb, double hiCut)
    {
        TestConvolutionEngine e;
        e.setImpulse (h);
        e.prepareSettled();
        e.setDamping (dampingDb);
        e.setHiCut (hiCut);
        e.triggerReload (juce::sendNotificationSync);
        e.playOutFade();
        e.reset();
        return processInBlocks (e, spike (length, 0, 2.0f, 1));
    };

    const auto h = fromSamples (makeDecayingImpulse (length, 8));
    const auto unfiltered = prepared (h, 0.0f, 20000.0);

    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (unfiltered.getSample (0, i), h.getSample (0, i), 1.0e-5f) << i;

    const auto filtered = prepared (h, 0.0f, 1000.0);
    EXPECT_GT (std::abs (filtered.getSample (0, length / 2) - h.getSample (0, length / 2))
                   + std::abs (filtered.getSample (0, length / 2 + 1) - h.getSample (0, length / 2 + 1)), 1.0e-3f);

    const auto damped = prepared (makeBuffer (1, length, 1.0f), -100.0f, 20000.0);

    for (int i = 0; i < length; i += 100)
        EXPECT_NEAR (damped.getSample (0, i), std::exp (-4.0f * (float) i / (float) length), 1.0e-5f) << i;

    EXPECT_NEAR (damped.getSample (0, length - 1), std::exp (-4.0f), 1.0e-4f);
}

TEST (ConvolutionEngine, FFTType5IsIgnoredAndNothingReloadsBeforePrepare)
{
    TestConvolutionEngine e;
    e.setImpulse (spike (10, 0));

    e.triggerReload (juce::sendNotificationSync);
    e.triggerReload (juce::sendNotificationAsync);
    e.setDamping (-6.0f);
    EXPECT_EQ (e.getNumReloads(), 0);
    EXPECT_TRUE (e.getConvolver (0)->getImpulseLength() == 0);

    e.prepare (rate, 512);
    EXPECT_EQ (e.getNumReloads(), 1);

    e.setFFTType (3);
    EXPECT_EQ (e.getFFTType(), 3);
    EXPECT_EQ (e.getNumReloads(), 2);

    e.setFFTType (5);
    EXPECT_EQ (e.getFFTType(), 3);
    EXPECT_EQ (e.getNumReloads(), 2);
}

// A host's rate that is no number or none a device runs at prepares
// nothing: no reload, and the gate's ramp and the fade stay finite.
TEST (ConvolutionEngine, AHostRateOutsideTheDevicesRangePreparesNothing)
{
    for (const double hostRate : { 0.0, -44100.0, std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(), 1.0e12 })
    {
        SCOPED_TRACE (hostRate);
        TestConvolutionEngine e;
        e.setImpulse (spike (10, 0));
        e.prepare (hostRate, 512);
        EXPECT_FALSE (e.isPrepared());
        EXPECT_EQ (e.getNumReloads(), 0);

        // The gate's ramp runs on the rate's length.
        e.setProcessInput (false);
        processInBlocks (e, makeBuffer (2, 1024, 1.0f));
    }

    TestConvolutionEngine e;
    e.setImpulse (spike (10, 0));
    e.prepare (ConvolutionEffectBase::maxSampleRate, 512);
    EXPECT_TRUE (e.isPrepared());
}

TEST (ConvolutionEngine, ASlotWithoutARateIsRefusedAndAnEmptySlotSilencesTheWetPath)
{
    TestConvolutionEngine e;
    e.setImpulse (spike (10, 0));
    e.prepareSettled();
    MultithreadedConvolver::Ptr current (e.getConvolver (0));
    ASSERT_GT (current->getImpulseLength(), 0);

    e.loadImpulse (spike (10, 3), 0.0);
    EXPECT_EQ (e.getConvolver (0), current.get());
    EXPECT_FALSE (e.isCrossfading());

    e.setImpulse (juce::AudioSampleBuffer());
    ASSERT_TRUE (e.slot->isEmpty());
    e.triggerReload (juce::sendNotificationSync);
    EXPECT_EQ (e.getConvolver (0), current.get());
    EXPECT_EQ (current->getImpulseLength(), 0);
    EXPECT_EQ (processInBlocks (e, makeBuffer (2, 512, 1.0f)).getMagnitude (0, 512), 0.0f);
}

TEST (ConvolutionEngine, TheOfflineSwitchTakesTheWorkerAwayWithoutAHeapCall)
{
    TestConvolutionEngine e;
    e.setImpulse (fromSamples (makeDecayingImpulse (40000, 7)));
    e.prepareSettled();

    // Not started by the offline switch.
    e.nonRealtimeModeChanged (false);
    EXPECT_FALSE (e.getBackgroundThread().isThreadRunning());

    e.setUseBackgroundThread (true);
    ASSERT_TRUE (e.getBackgroundThread().isThreadRunning());
    EXPECT_TRUE (e.isUsingBackgroundThread());

#if CORVANE_COUNTING_HOOKS
    const int before = getHeapOperationCount();
    {
        const ScopedCounting counting;
        e.nonRealtimeModeChanged (true);
    }
    EXPECT_EQ (getHeapOperationCount() - before, 0);
#else
    e.nonRealtimeModeChanged (true);
#endif

    EXPECT_FALSE (e.isUsingBackgroundThread());
    EXPECT_EQ (e.getConvolver (1)->getBackgroundThread(), nullptr);

    // A reload offline builds convolvers without the worker.
    e.triggerReload (juce::sendNotificationSync);
    EXPECT_EQ (e.getConvolver (0)->getBackgroundThread(), nullptr);

    e.nonRealtimeModeChanged (false);
    EXPECT_TRUE (e.isUsingBackgroundThread());
    EXPECT_EQ (e.getConvolver (1)->getBackgroundThread(), &e.getBackgroundThread());

    e.setUseBackgroundThread (false);
    EXPECT_FALSE (e.isUsingBackgroundThread());
}

// Reloads in quick succession, each during the fade of the one before, hand
// the old pairs to the worker's deletion list faster than the worker frees
// it: the pair the audio thread hands over when the last fade ends still
// finds room, so the block that ends it calls the heap for nothing.
TEST (ConvolutionEngine, TheBlockThatEndsAFadeAfterManyQuickReloadsCallsNoHeap)
{
    // Each count of reloads fills the list to another size, one of them
    // to the end of its storage.
    for (int numReloads = 2; numReloads <= 20; ++numReloads)
    {
        SCOPED_TRACE (numReloads);
        TestConvolutionEngine e;
        e.setImpulse (spike (300, 0, 1.0f));
        e.setUseBackgroundThread (true);
        e.prepareSettled();
        ASSERT_TRUE (e.getBackgroundThread().isThreadRunning());

        // Every reload but the first interrupts a fade (no block in between).
        for (int i = 0; i < numReloads; ++i)
            e.triggerReload (juce::sendNotificationSync);

        ASSERT_TRUE (e.isCrossfading());

        int heap = 0;
        auto b = makeBuffer (2, 512);

        for (int i = 0; i < 8 && e.isCrossfading(); ++i)
        {
#if CORVANE_COUNTING_HOOKS
            const int before = getHeapOperationCount();
            {
                const ScopedCounting counting;
                e.process (b.getArrayOfWritePointers(), 512, 2);
            }
            heap += getHeapOperationCount() - before;
#else
            e.process (b.getArrayOfWritePointers(), 512, 2);
#endif
        }

        EXPECT_FALSE (e.isCrossfading());
        EXPECT_EQ (heap, 0);
    }
}

} // namespace
} // namespace vantor::test
