/*
 * Tests the shared behaviour of the effect base classes through small test effects that halve
 * their input and count their calls. For master effects this covers the soft bypass crossfade,
 * suspension after silence, channel routing, metering, saved state and modulation; voice and
 * monophonic effects add rendering in steps of at most 64 samples and, for voices, silence
 * records. Most expectations follow from block arithmetic, so the rate and block size given to
 * prepareToPlay decide the numbers. Preparation comes before rendering, because the ramp length
 * and the suspension count are derived there. One test changes the bypass while a second thread
 * renders.
 */
#include "tests/core/tree/effects/EffectTestSupport.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

//==============================================================================
TEST (EffectSilence, QuietAndLoudBlocks)
{
    struct Case
    {
        const char* what;
        int numChannels;
        int start, length;
        // With two channels the samples land on the right one and the left stays zero, so a check
        // that looked only at the first channel would fail the loud rows.
        std::vector<std::pair<int, float>> samples; // (index, value) on the last channel
        bool silent;
    };

    const float loud = 0.01f;
    const float quiet = 1.0e-5f; // below 10^-4.5 on its own

    // The eight quiet samples count as sound because levels are summed: indexes 8 to 11 alone give
    // 4 x 0.00001 = 0.00004, above the limit of about 0.0000316. The negative mono sample makes
    // sure that the sign does not hide a loud value.
    const Case cases[] = {
        { "empty range", 2, 0, 0, { { 0, loud } }, true },
        { "all zero", 2, 0, 64, {}, true },
        { "one quiet sample", 2, 0, 64, { { 20, quiet } }, true },
        { "loud sample on the right", 2, 0, 64, { { 33, loud } }, false },
        { "loud first sample of an offset range", 2, 1, 40, { { 1, loud } }, false },
        { "loud sample after the last full group of four", 2, 0, 63, { { 62, loud } }, false },
        { "loud sample outside the range", 2, 0, 32, { { 40, loud } }, true },
        { "quiet samples that add up within a group", 2, 0, 64, { { 8, quiet }, { 9, quiet }, { 10, quiet }, { 11, quiet }, { 12, quiet }, { 13, quiet }, { 14, quiet }, { 15, quiet } }, false },
        { "mono, loud", 1, 0, 64, { { 5, -loud } }, false },
        { "mono, quiet", 1, 0, 64, { { 5, quiet } }, true },
    };

    for (const auto& c : cases)
    {
        juce::AudioSampleBuffer b (c.numChannels, 64);
        b.clear();

        for (const auto& s : c.samples)
            b.setSample (c.numChannels - 1, s.first, s.second);

        EXPECT_EQ (EffectProcessor::isSilent (b, c.start, c.length), c.silent) << c.what;
    }
}

TEST (EffectSilence, SuspensionBlockCountIsHalfASecondOfBlocks)
{
    struct Case
    {
        double rate;
        int blockSize;
        int expected;
    };

    // The count is 500 ms divided by the block length in ms, rounded to the nearest whole number
    // with ties going to the even one. For 512 samples at 44.1 kHz a block lasts 11.61 ms, and 500
    // / 11.61 = 43.07 gives 43.
    const Case cases[] = {
        { 44100.0, 256, 86 },   // 500 / 5.805 = 86.1
        { 44100.0, 512, 43 },
        { 48000.0, 24000, 1 },  // exactly 500 ms
        { 48000.0, 47992, 1 },  // just under a second: 0.50008
        { 48000.0, 48000, 0 },  // a second: 0.5 goes to the even 0
        { 48000.0, 96000, 0 },
        { 1000.0, 200, 2 },     // 2.5 goes to the even 2
        { 48000.0, 8, 500 },    // blocks under a millisecond count as one
    };

    for (const auto& c : cases)
        EXPECT_EQ (EffectProcessor::calculateSuspensionBlockCount (c.rate, c.blockSize), c.expected) << c.rate << " / " << c.blockSize;

    TreeTestController mc;
    TestMasterEffect fx (&mc, "FX");
    // Checked before any prepareToPlay: a new effect already has a count, the one that 44.1 kHz
    // and 256 samples would give.
    EXPECT_EQ (fx.getSuspensionBlockCount(), 86);

    fx.prepareToPlay (0.0, 512);
    EXPECT_EQ (fx.getSuspensionBlockCount(), 86) << "an unknown rate keeps the count";

    fx.prepareToPlay (44100.0, 512);
    EXPECT_EQ (fx.getSuspensionBlockCount(), 43);
}

//==============================================================================
struct MasterEffect : public ::testing::Test
{
    static constexpr int blockSize = 512;

    // Gives the effect what a crossfade needs, a ramp length and a dry buffer of the same block
    // size. The test never writes to dry, so the dry level seen in a fade has to come from the
    // effect's input.
    void prepare (double rate = 44100.0, int block = blockSize)
    {
        fx.prepareToPlay (rate, block);
        dry.setSize (2, block);
        fx.setDryBuffer (&dry);
    }

    // One block of a constant input through the effect.
    juce::AudioSampleBuffer render (float input = 1.0f, int numSamples = blockSize)
    {
        // Rendering works in place, so each call starts from a new buffer; otherwise the halving
        // would add up from block to block.
        auto b = constantBuffer (2, numSamples, input);
        fx.renderWholeBuffer (b);
        return b;
    }

    // Has to stay above fx: members are constructed in the order of declaration, and fx is given
    // the address of mc.
    TreeTestController mc;
    TestMasterEffect fx { &mc, "FX" };
    juce::AudioSampleBuffer dry;
};

TEST_F (MasterEffect, RampStepsFollowRateAndBlockSize)
{
    struct Case
    {
        double rate;
        int block;
        int steps;
    };

    // The steps are the whole blocks that fit into 100 ms. At 44.1 kHz that is 4410 samples: 4410
    // / 512 = 8.6 gives 8, while a block of 4411 no longer fits and gives 0. The last row must
    // have 0 steps, because the bypass check after the loop runs with whatever that row prepared.
    for (auto c : { Case { 44100.0, 512, 8 }, Case { 48000.0, 480, 10 }, Case { 44100.0, 4410, 1 },
                    Case { 44100.0, 4411, 0 }, Case { 44100.0, 8192, 0 } })
    {
        prepare (c.rate, c.block);
        EXPECT_EQ (fx.getSoftBypassRamp().getNumSteps(), c.steps) << c.rate << " / " << c.block;
    }

    // Without steps a ramped bypass switches at once.
    fx.setBypassed (true, dispatch::dontSendNotification);
    EXPECT_EQ (fx.getSoftBypassState(), MasterEffectProcessor::SoftBypassed);
    fx.setBypassed (false, dispatch::dontSendNotification);
    EXPECT_EQ (fx.getSoftBypassState(), MasterEffectProcessor::Active);
}

TEST_F (MasterEffect, BypassCrossfadesWetIntoDryOverEightBlocks)
{
    prepare();

    EXPECT_FLOAT_EQ (render().getSample (0, 0), 0.5f) << "active: the wet signal";

    fx.setBypassed (true, dispatch::dontSendNotification);
    EXPECT_EQ (fx.getSoftBypassState(), MasterEffectProcessor::Ramping);
    EXPECT_TRUE (fx.isFadingOut());

    for (int k = 1; k <= 8; ++k)
    {
        // Each block lowers the gain by 1/8, and a block starts where the one before it ended, so
        // there is no jump between them. In block 1 the gain runs from 1 to 0.875; at sample 256
        // it is 0.9375, which gives 0.5 x 0.9375 + 0.0625 = 0.53125.
        const auto startGain = 1.0f - (float) (k - 1) / 8.0f;
        const auto endGain = 1.0f - (float) k / 8.0f;
        const auto out = render();

        // wet 0.5 x g + dry 1.0 x (1 - g), g ramping over the block
        const auto gainAt = [&] (int i) { return startGain + (endGain - startGain) * (float) i / (float) blockSize; };

        for (int i : { 0, blockSize / 2, blockSize - 1 })
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (out.getSample (c, i), 0.5f * gainAt (i) + (1.0f - gainAt (i)), 1.0e-5f) << "block " << k << ", sample " << i;

        // The eighth block is still a crossfade, from 1/8 down to 0; the state changes only once
        // it has been rendered.
        const auto expectedState = k < 8 ? MasterEffectProcessor::Ramping : MasterEffectProcessor::SoftBypassed;
        EXPECT_EQ (fx.getSoftBypassState(), expectedState) << "block " << k;
    }

    EXPECT_EQ (fx.numClearTailCalls, 1) << "the fade-out ends by clearing the tail";
    EXPECT_EQ (fx.getDisplayValue (1), 0.0f);

    const auto callsBefore = fx.numApplyCalls;
    // An input of 1.0 that comes out as 1.0 shows the buffer was left alone, since processing
    // would have halved it.
    const auto untouched = render();
    EXPECT_EQ (untouched.getSample (1, 100), 1.0f);
    EXPECT_EQ (fx.numApplyCalls, callsBefore) << "a soft-bypassed effect is not rendered";

    // Back in over eight blocks, without clearing anything.
    fx.setBypassed (false, dispatch::dontSendNotification);
    EXPECT_EQ (fx.getSoftBypassState(), MasterEffectProcessor::Ramping);
    EXPECT_FALSE (fx.isFadingOut());

    for (int k = 1; k <= 8; ++k)
        render();

    EXPECT_EQ (fx.getSoftBypassState(), MasterEffectProcessor::Active);
    // Still 1 from the fade-out: only a fade that ends in silence clears the tail, not one that
    // ends in the active state.
    EXPECT_EQ (fx.numClearTailCalls, 1);
    EXPECT_FLOAT_EQ (render().getSample (0, 7), 0.5f);
}

TEST_F (MasterEffect, RestoringTheSoftBypassFollowsTheModuleState)
{
    prepare();

    // A fade that the chain started leaves the module's own state alone.
    fx.setSoftBypass (true, false);
    // Passing false as the second argument skips the ramp, so the state is reached without
    // rendering a block, although eight steps are prepared.
    EXPECT_TRUE (fx.isSoftBypassed());
    EXPECT_FALSE (fx.isBypassed());

    fx.restoreSoftBypass();
    EXPECT_EQ (fx.getSoftBypassState(), MasterEffectProcessor::Ramping) << "an active effect ramps back in";

    fx.setBypassed (true, dispatch::dontSendNotification);
    // Setting the bypass alone would fade over eight blocks. Restoring completes it before any
    // block is rendered, which the next check relies on.
    fx.restoreSoftBypass();
    EXPECT_EQ (fx.getSoftBypassState(), MasterEffectProcessor::SoftBypassed) << "a bypassed effect goes at once";
}

TEST_F (MasterEffect, InASendContainerOnlyTheWetSignalFades)
{
    SineSynth container (&mc, "Send", 1, "SendContainer");
    auto* sendFx = new TestMasterEffect (&mc, "SendFX");
    container.getEffectChain()->getHandler()->add (sendFx, nullptr);
    // Only the container is prepared. The effect has to receive its ramp length through it, or the
    // fade of 1/8 per block expected below would not take place.
    container.prepareToPlay (44100.0, blockSize);

    ASSERT_TRUE (sendFx->isInSendContainer());

    sendFx->setBypassed (true, dispatch::dontSendNotification);

    auto b = constantBuffer (2, blockSize, 1.0f);
    sendFx->renderWholeBuffer (b);

    // wet 0.5 x g, g from 1 towards 7/8; no dry signal comes back.
    EXPECT_NEAR (b.getSample (0, 0), 0.5f, 1.0e-6f);
    // The last sample has a gain of 1 - 0.125 x 511 / 512 = 0.87524, so about 0.4376 is left. With
    // the dry signal mixed in it would be above 0.5.
    EXPECT_NEAR (b.getSample (1, blockSize - 1), 0.5f * (1.0f - 0.125f * (float) (blockSize - 1) / (float) blockSize), 1.0e-5f);
}

TEST_F (MasterEffect, SuspendsAfterHalfASecondOfSilence)
{
    fx.suspendable = true;
    prepare (44100.0, 256);
    ASSERT_EQ (fx.getSuspensionBlockCount(), 86);

    // A block is skipped only after the silence count has passed 86. Block 87 is therefore still
    // processed and raises the count to 87, and block 88 is the first to be skipped.
    for (int k = 0; k < 87; ++k)
        render (0.0f, 256);

    EXPECT_EQ (fx.numApplyCalls, 87);
    EXPECT_EQ (fx.getSilentBlockCount(), 87);
    EXPECT_FALSE (fx.isCurrentlySuspended());

    // A value other than zero is planted first, so that the zero read below proves the suspended
    // effect cleared its display.
    fx.setDisplayValue (1, 0.7f);
    render (0.0f, 256);
    render (0.0f, 256);
    EXPECT_EQ (fx.numApplyCalls, 87) << "from the 88th silent block on nothing is processed";
    EXPECT_TRUE (fx.isCurrentlySuspended());
    EXPECT_EQ (fx.getDisplayValue (1), 0.0f);

    // The first sounding input is processed again and the count starts over.
    const auto out = render (1.0f, 256);
    EXPECT_EQ (fx.numApplyCalls, 88);
    EXPECT_FALSE (fx.isCurrentlySuspended());
    EXPECT_EQ (fx.getSilentBlockCount(), 0);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f);
    // The effect's tail flag was not set here. Being suspendable is enough for sounding input to
    // mark the tail as active, unlike in the next test, where neither flag is set at first.
    EXPECT_TRUE (fx.isTailActive());
}

TEST_F (MasterEffect, TailFlagWithoutSuspension)
{
    prepare();

    render (1.0f);
    EXPECT_FALSE (fx.isTailActive()) << "no tail: never active";

    fx.tail = true;
    render (1.0f);
    EXPECT_TRUE (fx.isTailActive());
    render (0.0f);
    EXPECT_FALSE (fx.isTailActive());

    // Without suspension the silence count stays 0 and nothing is skipped.
    for (int k = 0; k < 200; ++k)
        render (0.0f);

    EXPECT_EQ (fx.getSilentBlockCount(), 0);
    // Three single blocks and the 200 silent ones: without suspension each of them reaches the
    // effect.
    EXPECT_EQ (fx.numApplyCalls, 203);
}

TEST_F (MasterEffect, TheRoutingMatrixPicksTheChannels)
{
    struct Case
    {
        const char* what;
        std::function<void (RoutableProcessor::MatrixData&)> setup;
        int channelsProcessed; // 0: not processed
    };

    const Case cases[] = {
        { "default stereo pair", [] (auto&) {}, 2 },
        { "no connection", [] (auto& m) { m.clearAllConnections(); }, 0 },
        { "only the left source with the stereo-pair rule", [] (auto& m)
          {
              // The limit is lifted for the removal and put back after it, so this row differs
              // from the next one only in the rule that is in force while rendering. With the rule
              // a lone source is not processed at all; without it one channel is.
              m.setNumAllowedConnections (-1);
              m.removeConnection (1, 1);
              m.setNumAllowedConnections (2);
          },
          0 },
        { "only the left source without the rule", [] (auto& m)
          {
              m.setNumAllowedConnections (-1);
              m.removeConnection (1, 1);
          },
          1 },
        { "right source beyond the destinations", [] (auto& m) { m.setNumDestinationChannels (1); }, 0 },
    };

    for (const auto& c : cases)
    {
        // A new effect for each row, so that connections and call counts of one row do not leak
        // into the next.
        TestMasterEffect effect (&mc, "Routed");
        effect.prepareToPlay (44100.0, 64);
        // The matrix is changed after prepareToPlay on purpose: new connections have to take
        // effect without preparing again.
        c.setup (effect.getMatrix());

        auto b = constantBuffer (2, 64, 1.0f);
        effect.renderWholeBuffer (b);

        EXPECT_EQ (effect.numApplyCalls, c.channelsProcessed > 0 ? 1 : 0) << c.what;

        if (c.channelsProcessed > 0)
        {
            EXPECT_EQ (effect.lastNumChannels, c.channelsProcessed) << c.what;
            EXPECT_FLOAT_EQ (b.getSample (0, 3), 0.5f) << c.what;
            // With one channel processed, the right one has to keep its input of 1.0.
            EXPECT_FLOAT_EQ (b.getSample (1, 3), c.channelsProcessed == 2 ? 0.5f : 1.0f) << c.what;
        }
        else
        {
            EXPECT_FLOAT_EQ (b.getSample (0, 3), 1.0f) << c.what << ": the buffer stays untouched";
        }
    }
}

TEST_F (MasterEffect, MatrixMetersGetThePeaksOfTheBuffer)
{
    prepare (44100.0, 64);
    fx.getMatrix().setDecayFactors (1.0f, 1.0f);
    fx.getMatrix().setDisplayedChannels ({ 0, 1 }, true);

    auto b = constantBuffer (2, 64, 0.8f);
    b.setSample (1, 10, -1.0f);
    fx.renderWholeBuffer (b);

    // The peaks are those of the processed signal: 0.8 becomes 0.4 on the left, and the single
    // -1.0 becomes -0.5 on the right and counts by magnitude. The right channel's other samples
    // reach only 0.4, so 0.5 can come from that one sample alone.
    EXPECT_FLOAT_EQ (fx.getMatrix().getGainValue (0, true), 0.4f);
    EXPECT_FLOAT_EQ (fx.getMatrix().getGainValue (1, true), 0.5f);
    EXPECT_FLOAT_EQ (fx.getMatrix().getGainValue (1, false), 0.5f);
    EXPECT_FLOAT_EQ (fx.getDisplayValue (1), 0.4f);
    EXPECT_FLOAT_EQ (fx.getDisplayValue (3), 0.5f);

    // A suspended effect reports zero peaks.
    fx.suspendable = true;

    // Half a second is about 345 blocks of 64 samples at 44.1 kHz, so 700 silent blocks go well
    // past the point of suspension.
    for (int k = 0; k < 700; ++k)
        render (0.0f, 64);

    ASSERT_TRUE (fx.isCurrentlySuspended());
    EXPECT_EQ (fx.getMatrix().getGainValue (0, true), 0.0f);
    EXPECT_EQ (fx.getMatrix().getGainValue (1, false), 0.0f);
}

TEST_F (MasterEffect, ValueTreeCarriesTheRoutingMatrixLast)
{
    fx.getMatrix().setNumAllowedConnections (-1);
    fx.getMatrix().removeConnection (1, 1);
    // Both sources now lead to destination 0. Only source 1 differs from the default pair, so it
    // is the one that shows whether the matrix was really restored.
    fx.getMatrix().addConnection (1, 0);

    const auto v = fx.exportAsValueTree();
    ASSERT_GT (v.getNumChildren(), 0);
    EXPECT_EQ (v.getChild (v.getNumChildren() - 1).getType().toString(), "RoutingMatrix");

    TestMasterEffect restored (&mc, "FX");
    restored.restoreFromValueTree (v);
    EXPECT_EQ (restored.getMatrix().getConnectionForSourceChannel (0), 0);
    EXPECT_EQ (restored.getMatrix().getConnectionForSourceChannel (1), 0);

    // Without the child the matrix stays as it is; a bypassed state arrives
    // as a soft bypass (at once: nothing is prepared).
    auto bypassed = v.createCopy();
    bypassed.removeChild (bypassed.getChildWithName ("RoutingMatrix"), nullptr);
    bypassed.setProperty ("Bypassed", true, nullptr);

    TestMasterEffect other (&mc, "FX");
    other.restoreFromValueTree (bypassed);
    // Source 1 still leads to 1, the default: a missing matrix child must not clear or alter the
    // connections.
    EXPECT_EQ (other.getMatrix().getConnectionForSourceChannel (1), 1);
    EXPECT_TRUE (other.isBypassed());
    EXPECT_TRUE (other.isSoftBypassed());
}

TEST_F (MasterEffect, ModulationFollowsVoiceZeroAndTheEvents)
{
    prepare (44100.0, 64);

    auto& entry = fx.gainEntry();
    auto* chain = entry.getChain();

    // Without modulators the chain reads as its neutral constant.
    auto b = constantBuffer (2, 64, 1.0f);
    fx.renderAllChains (b, 0, 64);
    // Null means there are no values per sample to read, so a reader has to take the constant
    // instead.
    EXPECT_EQ (entry.getReadPointerForVoiceValues (0), nullptr);
    EXPECT_FLOAT_EQ (entry.getConstantModulationValue(), 1.0f);

    auto* lfo = new TestTimeVariantModulator (&mc, "LFO", Modulation::GainMode);
    chain->getHandler()->add (lfo, nullptr);
    auto* env = new TestEnvelope (&mc, "Env", 1, Modulation::GainMode);
    chain->getHandler()->add (env, nullptr);
    // Prepared again because the modulators were added after the first preparation.
    fx.prepareToPlay (44100.0, 64);

    fx.handleVantorEvent (VantorEvent (VantorEvent::Type::Controller, 1, 64, 1));
    EXPECT_EQ (lfo->numEvents, 1);

    // Voice operations reach voice 0 of the chain.
    fx.startMonophonicVoice();
    fx.stopMonophonicVoice();
    EXPECT_EQ (env->numStarts, 1);
    EXPECT_EQ (env->numStops, 1);

    // The intensity glides in over 50 ms.
    for (int k = 0; k < 50; ++k)
        fx.renderAllChains (b, 0, 64);

    // The 50 blocks are 3200 samples, about 72.6 ms at 44.1 kHz, so the glide is over. Fewer than
    // 35 blocks would still read a value on its way to 0.5.
    EXPECT_NEAR (entry.getOneModulationValue (0), 0.5f, 1.0e-5f) << "the LFO's 0.5 at full intensity";

    // A bypassed chain gets no events.
    chain->setBypassed (true, dispatch::dontSendNotification);
    fx.handleVantorEvent (VantorEvent (VantorEvent::Type::Controller, 1, 64, 1));
    EXPECT_EQ (lfo->numEvents, 1);
}

using MasterEffectThreads = MasterEffect;

// Bypass changes come from another thread while the audio thread renders:
// the ramp always ends in the state of the last change.
TEST_F (MasterEffectThreads, BypassChangesWhileRendering)
{
    // Blocks of 64 samples give a ramp of 68 steps (4410 / 64 = 68.9). The changes below come
    // about three blocks apart, so they hit fades that are still running.
    prepare (44100.0, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    StartGate gate;

    std::thread audio ([&]
    {
        auto b = constantBuffer (2, 64, 1.0f);
        gate.arriveAndWait();

        // The buffer is filled again on each turn because rendering overwrites it. Any mix of wet
        // 0.5 and dry 1.0 lies between the two, so a sample outside 0.49 to 1.01 means the gains
        // did not match or the input was processed twice.
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, 64);

            fx.renderWholeBuffer (b);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    if (b.getSample (c, i) < 0.49f || b.getSample (c, i) > 1.01f)
                        ADD_FAILURE() << "sample outside the crossfade: " << b.getSample (c, i);

            blocks.fetch_add (1);
        }
    });

    ASSERT_TRUE (gate.openWhenArrived (1));

    for (int i = 0; i < 200; ++i)
    {
        fx.setBypassed (i % 2 == 0, dispatch::dontSendNotification);
        // Waits for rendered blocks, not for time, so that the audio thread sees each change
        // whatever the machine's speed. If the wait times out, the loop simply goes on.
        const auto target = blocks.load() + 3;
        waitFor ([&] { return blocks.load() >= target; }, 2000);
    }

    fx.setBypassed (true, dispatch::dontSendNotification);
    // The result is kept and checked after the join, so the audio thread is stopped whether or not
    // the fade settled.
    const auto settled = waitFor ([&] { return fx.isSoftBypassed(); }, 5000);

    stop.store (true);
    audio.join();

    EXPECT_TRUE (settled);
    // Read after the join, which makes the audio thread's last writes visible here.
    EXPECT_GT (fx.numClearTailCalls, 0);
}

//==============================================================================
struct VoiceEffect : public ::testing::Test
{
    TreeTestController mc;
    TestVoiceEffect fx { &mc, "VFX", 8 };
};

TEST_F (VoiceEffect, ProcessesInStepsOfAtMost64Samples)
{
    struct Case
    {
        int start, length;
        std::vector<std::pair<int, int>> ranges;
    };

    // Steps are counted from the start of the range and not from multiples of 64: 70 samples from
    // 8 on give 64 at 8 and the remaining 6 at 72. An empty range makes no call.
    const Case cases[] = {
        { 0, 150, { { 0, 64 }, { 64, 64 }, { 128, 22 } } },
        { 0, 64, { { 0, 64 } } },
        { 0, 128, { { 0, 64 }, { 64, 64 } } },
        { 8, 70, { { 8, 64 }, { 72, 6 } } },
        { 0, 0, {} },
    };

    fx.prepareToPlay (44100.0, 256);
    auto b = constantBuffer (2, 256, 1.0f);

    for (const auto& c : cases)
    {
        // The effect appends to both records, so without clearing them a row would also see the
        // ranges of the rows before it.
        fx.applyRanges.clear();
        fx.voicesApplied.clear();
        fx.renderVoice (3, b, c.start, c.length);

        EXPECT_EQ (fx.applyRanges, c.ranges) << c.start << " + " << c.length;
        EXPECT_EQ (fx.voicesApplied, std::vector<int> (c.ranges.size(), 3));
    }
}

TEST_F (VoiceEffect, SilentVoicesAreSuspended)
{
    const auto silent = constantBuffer (2, 256, 0.0f);
    const auto sounding = constantBuffer (2, 256, 0.5f);

    // An effect without tail or suspension does not track silence.
    EXPECT_FALSE (fx.checkVoiceSilence (2, sounding));
    EXPECT_FALSE (fx.shouldSuspendVoice (2, silent));
    // No voice has started, yet the effect is not suspended, because it is not suspendable. Once
    // it is, having no active voice counts as suspended, as the check after the reset shows.
    EXPECT_FALSE (fx.isCurrentlySuspended());

    fx.suspendable = true;
    fx.prepareToPlay (44100.0, 256);
    fx.startVoice (2, VantorEvent());

    EXPECT_TRUE (fx.getVoiceSilenceState (2).active);
    EXPECT_FALSE (fx.isCurrentlySuspended()) << "a voice is active and not suspended";

    for (int k = 0; k < 87; ++k)
        EXPECT_FALSE (fx.checkVoiceSilence (2, silent));

    EXPECT_EQ (fx.getVoiceSilenceState (2).silentBlockCount, 87);
    // 87 silent blocks exceed the 86 that make up half a second at this block size. The decision
    // is also kept in the voice's record, and as voice 2 is the only active one, the whole effect
    // is suspended with it.
    EXPECT_TRUE (fx.shouldSuspendVoice (2, silent));
    EXPECT_TRUE (fx.getVoiceSilenceState (2).suspended);
    EXPECT_TRUE (fx.isCurrentlySuspended());

    // Sound resets the count; below the count the voice is not suspended.
    EXPECT_TRUE (fx.checkVoiceSilence (2, sounding));
    EXPECT_TRUE (fx.isTailActive());
    EXPECT_FALSE (fx.shouldSuspendVoice (2, silent));
    EXPECT_FALSE (fx.getVoiceSilenceState (2).suspended);
    EXPECT_FALSE (fx.isCurrentlySuspended());

    fx.reset (2);
    EXPECT_FALSE (fx.getVoiceSilenceState (2).active);
    EXPECT_TRUE (fx.isCurrentlySuspended()) << "no active voice";

    // Voice indexes outside the effect's voices change nothing.
    EXPECT_FALSE (fx.shouldSuspendVoice (8, silent));
    EXPECT_FALSE (fx.getVoiceSilenceState (-1).active);
}

// A raised voice count: the voices past the first 8 get silence records of
// their own (a voice there is tracked and suspended like the others), the
// records of playing voices stay, and a smaller count keeps them all.
TEST_F (VoiceEffect, AGrownVoiceCountGivesTheNewVoicesSilenceRecords)
{
    const auto silent = constantBuffer (2, 256, 0.0f);
    fx.suspendable = true;
    fx.prepareToPlay (44100.0, 256);
    fx.startVoice (2, VantorEvent());
    // One silent block puts a 1 into the record, which tells a kept record from a newly made one
    // after the growth.
    fx.checkVoiceSilence (2, silent);

    // Growing takes two passes over the tree: prepare can fail and changes nothing visible, and
    // commit then puts the new count into force.
    ASSERT_TRUE (Processor::prepareVoiceStatesInTree (fx, 24));
    EXPECT_FALSE (fx.getVoiceSilenceState (20).active) << "nothing changes before the commit";
    Processor::commitVoiceStatesInTree (fx, 24);
    EXPECT_EQ (fx.getVoiceAmount(), 24);

    EXPECT_TRUE (fx.getVoiceSilenceState (2).active) << "the playing voice keeps its record";
    EXPECT_EQ (fx.getVoiceSilenceState (2).silentBlockCount, 1);

    // The first and the last of the new voices, the two ends where a wrong size would show.
    for (const auto voice : { 8, 23 })
    {
        SCOPED_TRACE (voice);
        fx.startVoice (voice, VantorEvent());
        EXPECT_TRUE (fx.getVoiceSilenceState (voice).active);

        for (int k = 0; k < 87; ++k)
            fx.checkVoiceSilence (voice, silent);

        EXPECT_EQ (fx.getVoiceSilenceState (voice).silentBlockCount, 87);
        EXPECT_TRUE (fx.shouldSuspendVoice (voice, silent));
        EXPECT_TRUE (fx.getVoiceSilenceState (voice).suspended);
    }

    Processor::prepareVoiceStatesInTree (fx, 12);
    Processor::commitVoiceStatesInTree (fx, 12);
    EXPECT_EQ (fx.getVoiceAmount(), 12);
    // Voice 23 now lies beyond the count of 12, but its record can still be read with its old
    // content.
    EXPECT_TRUE (fx.getVoiceSilenceState (23).suspended) << "a smaller count keeps the records";
}

TEST_F (VoiceEffect, BlockPassComputesVoiceZeroOnlyWhenRenderingAsMono)
{
    auto* lfo = new TestTimeVariantModulator (&mc, "LFO", Modulation::GainMode);
    fx.gainEntry().getChain()->getHandler()->add (lfo, nullptr);
    fx.prepareToPlay (44100.0, 64);

    fx.renderChainsForBlock (0, 64);
    // The LFO is in place, so values exist for the block, but without mono rendering they are not
    // worked out for voice 0.
    EXPECT_EQ (fx.gainEntry().getReadPointerForVoiceValues (0), nullptr) << "only the monophonic values";

    fx.setRenderAsMono (true);

    for (int k = 0; k < 50; ++k) // the intensity glides in over 50 ms
        fx.renderChainsForBlock (0, 64);

    // Fatal, because the next line reads a value of voice 0.
    ASSERT_NE (fx.gainEntry().getReadPointerForVoiceValues (0), nullptr);
    EXPECT_NEAR (fx.gainEntry().getOneModulationValue (0), 0.5f, 1.0e-5f);
}

//==============================================================================
TEST (MonophonicEffect, ProcessesTheRangeInStepsAndShowsItsPeaks)
{
    TreeTestController mc;
    TestMonoEffect fx (&mc, "Mono");
    fx.prepareToPlay (44100.0, 256);

    auto b = constantBuffer (2, 256, 0.4f);
    b.setSample (1, 100, 1.0f);
    b.setSample (0, 250, 1.0f); // outside the range

    fx.renderAllChains (b, 8, 150);

    // The range starts at 8 and ends before 158: 64 + 64 + 22 = 150 samples.
    const std::vector<std::pair<int, int>> expected { { 8, 64 }, { 72, 64 }, { 136, 22 } };
    EXPECT_EQ (fx.applyRanges, expected);
    // Peaks are taken from the range after processing: 0.4 becomes 0.2 on the left, and the 1.0 at
    // index 100 becomes 0.5 on the right. The left 1.0 at index 250 would give 0.5 here if it were
    // counted.
    EXPECT_FLOAT_EQ (fx.getDisplayValue (1), 0.2f);
    EXPECT_FLOAT_EQ (fx.getDisplayValue (3), 0.5f);
    EXPECT_FLOAT_EQ (b.getSample (0, 0), 0.4f) << "outside the range";
}

} // namespace
} // namespace vantor::test
