/*
 * Plays one held sine note through a polyphonic waveshaping effect and compares the samples with a
 * dry render, a formula or a second effect. PolyshapeRig joins controller, synth and effect. A
 * test changes parameters with set() and then renders with play(), or with renderBlock() where a
 * change has to land between two blocks. Every rig has its own controller, so no state passes from
 * one render to another, and several rigs can be compared inside one test.
 */
#include "modules/effects/shapers/PolyshapeFX.h"

#include "core/tree/effects/EffectProcessorChain.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vantor::test
{
namespace
{

// A sine generator with its hold envelope, with or without a polyshape
// effect. The generator's gain (0.25 here) scales the voices after their
// effects.
struct PolyshapeRig
{
    explicit PolyshapeRig (bool withEffect = true)
    {
        startEngine (mc);
        synth = std::make_unique<SineSynth> (&mc, "Gen", 8);
        synth->addHoldEnvelope();

        // The effect joins the chain before prepareToPlay, so the synth is prepared with its
        // effect in place. The rig keeps the raw pointer for access and never deletes it.
        if (withEffect)
        {
            effect = new PolyshapeFX (&mc, "Poly", 8);
            synth->getEffectChain()->getHandler()->add (effect, nullptr);
        }

        synth->prepareToPlay (44100.0, 512);
    }

    // Needs a rig built with the effect, because effect stays null when withEffect is false.
    void set (int index, float v) { effect->setAttribute (index, v, dispatch::dontSendNotification); }

    // Note 69 starts at sample 0. The default 4096 samples are eight blocks of 512.
    juce::AudioSampleBuffer play (int numSamples = 4096)
    {
        return renderInBlocks (*synth, numSamples, 512, { noteOnAt (69, 1, 0) });
    }

    // Declared before the synth, which holds its address: members are destroyed in reverse order,
    // so the synth goes first.
    TreeTestController mc;
    std::unique_ptr<SineSynth> synth;
    PolyshapeFX* effect = nullptr;
};

TEST (PolyshapeFX, AtZeroDecibelsLinearDoublesAndSinShapesTheVoice)
{
    PolyshapeRig plain (false);
    const auto dry = plain.play();
    ASSERT_NEAR (dry.getMagnitude (0, 0, dry.getNumSamples()), 0.25f, 1.0e-3f);
    // Dividing a dry sample by g gives the value the effect saw, since the gain is applied after
    // it. A dry peak of 0.25 was 1.0 at the shaper, so sin mode gives 0.25 x sin (1) / 1.03162 =
    // 0.204, while the linear rig gives 0.25 x 2 / 1.03162 = 0.485.
    const auto g = 0.25f;

    PolyshapeRig linear;
    EXPECT_EQ (linear.effect->getAttribute (PolyshapeFX::Drive), 0.0f);
    const auto doubled = linear.play();

    PolyshapeRig sin;
    sin.set (PolyshapeFX::Mode, 4.0f);
    const auto shaped = sin.play();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < dry.getNumSamples(); ++i)
        {
            const auto x = dry.getSample (c, i);
            ASSERT_NEAR (doubled.getSample (c, i), 2.0f / 1.03162f * x, 1.0e-5f) << c << " " << i;
            ASSERT_NEAR (shaped.getSample (c, i), g * std::sin (x / g) / 1.03162f, 1.0e-5f) << c << " " << i;
        }

    // A mode outside the slots shapes nothing: the scaling alone.
    PolyshapeRig outside;
    outside.set (PolyshapeFX::Mode, 57.0f);
    const auto scaled = outside.play();

    for (int i = 0; i < dry.getNumSamples(); ++i)
        ASSERT_NEAR (scaled.getSample (0, i), 2.0f / 1.03162f * dry.getSample (0, i), 1.0e-5f) << i;
}

TEST (PolyshapeFX, DriveChangesGlideForPlayingVoicesAndNewVoicesStartAtOnce)
{
    // The first note already sounds when the drive changes and the second starts after it, so one
    // block holds both a gliding voice and a fresh one.
    PolyshapeRig rig;
    renderBlock (*rig.synth, 512, { noteOnAt (60, 1, 0) });

    rig.set (PolyshapeFX::Drive, 6.0f);
    // The smoother holds the gain minus one: 0 dB is 0 and 6 dB is about 0.995.
    const auto target = std::pow (10.0f, 6.0f / 20.0f) - 1.0f;
    renderBlock (*rig.synth, 512, { noteOnAt (64, 2, 0) });

    int gliding = 0, started = 0;

    // Scanning the whole set of voices avoids relying on which index a note gets. The six idle
    // voices must fall in neither group: not smoothing and not at the target.
    for (int v = 0; v < 8; ++v)
    {
        const auto& s = rig.effect->getDriveSmoother (v);

        if (s.isSmoothing())
        {
            ++gliding;
            EXPECT_EQ (s.getTargetValue(), target);
            // 512 of the 2205 samples of 50 ms have passed.
            EXPECT_NEAR (s.getCurrentValue(), target * 512.0f / 2205.0f, 0.01f);
        }
        else if (s.getCurrentValue() == target)
        {
            ++started;
        }
    }

    EXPECT_EQ (gliding, 1);
    EXPECT_EQ (started, 1);
}

TEST (PolyshapeFX, TheDcFilterRunsOnlyWithABiasOrTheAsymmetricalCurve)
{
    // A bias of 0.25 adds 2 x 0.25 / 1.03162 of offset, which the 20 Hz
    // high-pass takes out within the first half second.
    PolyshapeRig biased;
    biased.set (PolyshapeFX::Bias, 0.25f);
    const auto out = biased.play (44100);

    // Over whole cycles the sine cancels, so the mean shows only the offset.
    const auto mean = [&] (int from, int n)
    {
        double sum = 0.0;

        for (int i = from; i < from + n; ++i)
            sum += out.getSample (0, i);

        return sum / n;
    };

    // 440 Hz: 4410 samples are 44 whole cycles.
    // The generator's gain of 0.25 follows the voice effects.
    EXPECT_NEAR (out.getSample (0, 0), 0.25f * 0.5f / 1.03162f, 0.002f);
    // In the first 10 ms the filter has removed only part of the offset of about 0.121.
    EXPECT_GT (mean (0, 441), 0.05);
    EXPECT_NEAR (mean (44100 - 4410, 4410), 0.0, 0.002);

    // Mode 33 without a bias, over a table of 0.75 everywhere: a constant
    // 0.5 / 1.03162, which the filter takes out.
    PolyshapeRig asymmetrical;
    asymmetrical.set (PolyshapeFX::Mode, 33.0f);
    // Mode 33 reads table 1 and turns an entry t into 2t - 1, so 0.75 becomes 0.5 whatever the
    // input is.
    juce::FloatVectorOperations::fill (asymmetrical.effect->getTable (1)->getLookupWritePointer(), 0.75f, 512);
    const auto curved = asymmetrical.play (44100);
    double sum = 0.0;

    for (int i = 44100 - 4410; i < 44100; ++i)
        sum += curved.getSample (0, i);

    EXPECT_NEAR (sum / 4410, 0.0, 0.002);

    // The bias is not stored.
    const auto tree = biased.effect->exportAsValueTree();
    EXPECT_FALSE (tree.hasProperty ("Bias"));
    EXPECT_TRUE (tree.hasProperty ("Curve"));
    // The key is spelled with one m, and the check depends on that exact spelling.
    EXPECT_TRUE (tree.hasProperty ("AsymetricalCurve"));
    EXPECT_EQ ((double) tree["Drive"], 0.0);
}

TEST (PolyshapeFX, OversamplingDelaysTheVoiceByItsLatencyUncompensated)
{
    PolyshapeRig plain;
    const auto direct = plain.play (8192);

    PolyshapeRig rig;
    rig.set (PolyshapeFX::Oversampling, 1.0f);
    // One oversampler for each of the eight voices.
    EXPECT_EQ (rig.effect->getNumOversamplers(), 8);
    const auto lag = rig.effect->getOversamplingLatency();
    EXPECT_GT (lag, 0);
    const auto out = rig.play (8192);

    // The lag of the best match of the two renders.
    auto best = -1;
    auto bestError = 1.0e30;

    // A 440 Hz cycle is about 100 samples, so lags from 0 to 19 contain a single best match.
    // Starting at sample 2048 skips the onset and keeps i - l from going negative.
    for (int l = 0; l < 20; ++l)
    {
        double e = 0.0;

        for (int i = 2048; i < 8192; ++i)
            e += std::pow ((double) out.getSample (0, i) - direct.getSample (0, i - l), 2.0);

        if (e < bestError)
        {
            bestError = e;
            best = l;
        }
    }

    EXPECT_NEAR (best, lag, 1);
}

TEST (PolyshapeFX, RestoringWithoutPropertiesGivesZeroDecibelsAndTheUnusedSlot)
{
    PolyshapeRig rig;
    rig.set (PolyshapeFX::Drive, 12.0f);
    rig.set (PolyshapeFX::Mode, 10.0f);
    rig.set (PolyshapeFX::Oversampling, 1.0f);
    rig.set (PolyshapeFX::Bias, 0.5f);

    auto tree = rig.effect->exportAsValueTree();
    EXPECT_NEAR ((double) tree["Drive"], 12.0, 1.0e-4);
    EXPECT_EQ ((double) tree["Mode"], 10.0);
    EXPECT_EQ ((double) tree["Oversampling"], 1.0);

    PolyshapeRig other;
    // A bias unlike the saved rig's 0.5 shows that restoring leaves the current value alone.
    other.set (PolyshapeFX::Bias, 0.125f);
    other.effect->restoreFromValueTree (tree);
    EXPECT_NEAR (other.effect->getAttribute (PolyshapeFX::Drive), 12.0f, 1.0e-4f);
    EXPECT_EQ (other.effect->getAttribute (PolyshapeFX::Mode), 10.0f);
    EXPECT_EQ (other.effect->getAttribute (PolyshapeFX::Bias), 0.125f);

    for (const auto* p : { "Drive", "Mode", "Oversampling" })
        tree.removeProperty (p, nullptr);

    // This rig still holds 12 dB, mode 10 and oversampling from the first restore, so the zeros
    // below prove that a missing property resets its parameter.
    other.effect->restoreFromValueTree (tree);
    EXPECT_EQ (other.effect->getAttribute (PolyshapeFX::Drive), 0.0f);
    EXPECT_EQ (other.effect->getAttribute (PolyshapeFX::Mode), 0.0f);
    EXPECT_EQ (other.effect->getAttribute (PolyshapeFX::Oversampling), 0.0f);
}

} // namespace
} // namespace vantor::test
