/*
 * Drives a master waveshaping effect with tones, noise and stepped signals and checks level,
 * delay, quantisation and display values. Most tests set parameters on a rig, render and compare
 * with the input from the sample where the gain glides have ended. Limiter, filters or autogain
 * are switched off where they would hide the stage under test. Changing the oversampling changes
 * the latency, so the tests that expect a delayed or undelayed dry path prepare the effect again
 * before rendering.
 */
#include "modules/effects/shapers/ShapeFX.h"

#include "tests/modules/effects/MasterEffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using Rig = MasterEffectRig<ShapeFX>;

// Converts an amplitude ratio to decibels: 1 gives 0 and 0.1 gives -20.
double db (double g) { return 20.0 * std::log10 (g); }

// After the gain stages' 40 ms glides from silence.
constexpr int settled = 13230;

TEST (ShapeFX, LinearWithAutogainKeepsALowSignalAtItsLevelWhateverTheGain)
{
    for (auto gainDb : { 0.0f, 20.0f, 40.0f })
    {
        Rig rig;
        rig.set (ShapeFX::LimitInput, 0.0f);
        rig.set (ShapeFX::Gain, gainDb);
        // Autogain is the inverse of the gain. At 40 dB the 0.1 tone is raised to 10 and
        // multiplied by 0.01, which brings it back to 0.1.
        EXPECT_NEAR (rig.effect->getAutogainFactor(), std::pow (10.0f, -gainDb / 20.0f), 1.0e-6f);

        const auto in = sine (44100, 0.1f, 1000.0);
        const auto out = rig.render (in);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (db (out.getRMSLevel (ch, settled, 22050) / in.getRMSLevel (ch, settled, 22050)), 0.0, 0.1) << gainDb;
    }
}

TEST (ShapeFX, SaturateTakesItsCurveFromTheGain)
{
    struct Case
    {
        float gainDb, amount;
    };

    // Up to 60 dB the amount is gain / 60 x 0.99, so 30 dB gives 0.495. At 60.6 dB the product is
    // 0.9999, which the cap lowers to 0.999.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 30.0f, 0.495f }, Case { 60.0f, 0.99f }, Case { 60.6f, 0.999f }, Case { 80.0f, 0.999f } })
    {
        Rig rig;
        // The gain is set before the mode, so choosing Saturate has to take up a gain that is
        // already there.
        rig.set (ShapeFX::Gain, c.gainDb);
        rig.set (ShapeFX::Mode, 6.0f);
        EXPECT_NEAR (rig.effect->getSaturator().getSaturationAmount(), c.amount, 1.0e-5f) << c.gainDb;
    }

    // 0 dB: the identity curve (and autogain 1), so a quiet signal passes.
    Rig rig;
    rig.set (ShapeFX::Mode, 6.0f);
    rig.set (ShapeFX::BypassFilters, 1.0f);
    rig.set (ShapeFX::LimitInput, 0.0f);
    const auto in = sine (22050, 0.3f, 500.0);
    const auto out = rig.render (in);

    for (int i = settled; i < in.getNumSamples(); ++i)
        ASSERT_NEAR (out.getSample (0, i), in.getSample (0, i), 1.0e-5f) << i;
}

TEST (ShapeFX, MixZeroIsTheDryInputDelayedByTheOversamplersLatency)
{
    Rig rig;
    rig.set (ShapeFX::Mix, 0.0f);
    // A strongly bent curve, so any leak of the wet path would break the exact comparison.
    rig.set (ShapeFX::Mode, 7.0f);
    rig.set (ShapeFX::Oversampling, 2.0f);
    // Prepared after the factor is set and before the latency is read, so that the delay compared
    // below is the one in use.
    rig.effect->prepareToPlay (Rig::rate, Rig::blockSize);

    const auto lag = rig.effect->getOversamplerLatency();
    EXPECT_GT (lag, 0);

    const auto in = noiseSignal (2, 8192);
    const auto out = rig.render (in);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), i >= lag ? in.getSample (ch, i - lag) : 0.0f) << ch << " " << i;

    // Without oversampling the dry path is not delayed.
    Rig plain;
    plain.set (ShapeFX::Mix, 0.0f);
    plain.effect->prepareToPlay (Rig::rate, Rig::blockSize);
    const auto same = plain.render (in);

    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ (same.getSample (1, i), in.getSample (1, i)) << i;
}

TEST (ShapeFX, TheOversamplingFactorIsAPowerOfTwoAndTheSameFactorDoesNotRebuild)
{
    struct Case
    {
        float value;
        int factor;
    };

    // The cases fit dropping the fraction first (1.9 counts as 1) and then rounding the exponent
    // of two: 3 is 2^1.58 and becomes 4, 5 is 2^2.32 and becomes 4, 6 is 2^2.58 and becomes 8.
    // Anything below 1 and NaN give 1, and the top is 16.
    for (const auto& c : { Case { 0.0f, 1 }, Case { 1.0f, 1 }, Case { 1.9f, 1 }, Case { -4.0f, 1 }, Case { NAN, 1 }, Case { 2.0f, 2 },
                           Case { 3.0f, 4 }, Case { 5.0f, 4 }, Case { 6.0f, 8 }, Case { 16.0f, 16 }, Case { 1000.0f, 16 }, Case { INFINITY, 16 } })
        EXPECT_EQ (ShapeFX::toOversamplingFactor (c.value), c.factor) << c.value;

    Rig rig;
    // Builds are counted from here, since the constructor may already have made some.
    const auto builds = rig.effect->getNumOversamplerBuilds();
    rig.set (ShapeFX::Oversampling, 1.0f);
    rig.set (ShapeFX::Oversampling, 0.0f);
    EXPECT_EQ (rig.effect->getNumOversamplerBuilds(), builds);

    rig.set (ShapeFX::Oversampling, 4.0f);
    rig.set (ShapeFX::Oversampling, 4.0f);
    // 3 rounds to 4, the factor in use, so the three calls cost one build. The attribute reports
    // the factor, not the number that was passed.
    rig.set (ShapeFX::Oversampling, 3.0f);
    EXPECT_EQ (rig.effect->getNumOversamplerBuilds(), builds + 1);
    EXPECT_EQ (rig.effect->getAttribute (ShapeFX::Oversampling), 4.0f);

    // Shaping four times oversampled keeps a quiet tone (Linear, dry path off).
    rig.set (ShapeFX::LimitInput, 0.0f);
    const auto in = sine (22050, 0.1f, 440.0);
    const auto out = rig.render (in);
    ASSERT_TRUE (allFinite (out));
    EXPECT_NEAR (db (out.getRMSLevel (0, settled, 8000) / in.getRMSLevel (0, settled, 8000)), 0.0, 0.1);
}

TEST (ShapeFX, FilterFrequenciesStayAtTwentyHertzAndMore)
{
    Rig rig;
    rig.set (ShapeFX::HighPass, 10.0f);
    rig.set (ShapeFX::LowPass, 5.0f);
    EXPECT_EQ (rig.effect->getAttribute (ShapeFX::HighPass), 20.0f);
    EXPECT_EQ (rig.effect->getAttribute (ShapeFX::LowPass), 20.0f);
}

TEST (ShapeFX, ReduceQuantisesToItsStepsAndMinusHundredDecibelsSilences)
{
    Rig rig;
    rig.set (ShapeFX::Reduce, 8.0f);
    rig.set (ShapeFX::BypassFilters, 1.0f);
    rig.set (ShapeFX::LimitInput, 0.0f);
    rig.set (ShapeFX::Autogain, 0.0f);

    // Values 0.3 steps of 1/256 above a step come out at the middle of
    // their step: (ceil (256 x) - 1/2) / 256.
    const auto step = [] (int i) { return (float) (i % 400 - 200); };
    // The offset of 0.3 keeps the values off the step edges, where a rounding error could pick the
    // neighbour. For i = 200 the input is 0.3 / 256, its ceiling is step 1, and the output is 0.5
    // / 256.
    const auto in = signal (settled + 1000, [&] (int, int i) { return (step (i) + 0.3f) / 256.0f; });
    const auto out = rig.render (in);

    for (int i = settled; i < in.getNumSamples(); ++i)
        ASSERT_NEAR (out.getSample (0, i), (step (i) + 0.5f) / 256.0f, 1.0e-5f) << i;

    Rig silent;
    silent.set (ShapeFX::Gain, -100.0f);
    EXPECT_EQ (silent.effect->getAttribute (ShapeFX::Gain), -100.0f);
    const auto quiet = silent.render (sine (4096, 0.8f, 440.0));
    // Exactly zero is required: -100 dB is a true mute, not a very small factor.
    EXPECT_EQ (quiet.getMagnitude (0, 4096), 0.0f);
}

TEST (ShapeFX, TreesWithoutMixOrOversamplingRestoreDryAtFactorOne)
{
    Rig rig;
    rig.set (ShapeFX::Oversampling, 4.0f);
    rig.set (ShapeFX::Mode, 7.0f);
    rig.set (ShapeFX::Gain, 12.0f);

    auto tree = rig.effect->exportAsValueTree();
    EXPECT_EQ ((double) tree["Gain"], 12.0);
    EXPECT_EQ ((double) tree["Oversampling"], 4.0);
    EXPECT_TRUE (tree.hasProperty ("Curve"));

    tree.removeProperty ("Mix", nullptr);
    tree.removeProperty ("Oversampling", nullptr);

    Rig restored;
    restored.effect->restoreFromValueTree (tree);
    // Prepared after the restore so that the render uses the restored factor, which has no
    // latency.
    restored.effect->prepareToPlay (Rig::rate, Rig::blockSize);
    EXPECT_EQ (restored.effect->getAttribute (ShapeFX::Mix), 0.0f);
    EXPECT_EQ (restored.effect->getAttribute (ShapeFX::Oversampling), 1.0f);
    EXPECT_EQ (restored.effect->getAttribute (ShapeFX::Mode), 7.0f);
    EXPECT_EQ (restored.effect->getOversamplerLatency(), 0);

    const auto in = noiseSignal (2, 2048);
    const auto out = restored.render (in);

    // Gain and mode were restored too, so equality down to the last bit depends on the mix being
    // 0.
    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;
}

TEST (ShapeFX, ATableEventFillsTheDisplayWithTheShapedRamp)
{
    Rig rig;
    rig.set (ShapeFX::Gain, 6.0f);
    rig.set (ShapeFX::Mode, 2.0f);
    const auto g = std::pow (10.0f, 6.0f / 20.0f);

    // Atan does not read the table; moving the point serves only as the event that refills the
    // display.
    rig.effect->getTable (0)->setTablePoint (1, 1.0f, 0.8f, 0.5f);

    const float* values = nullptr;
    int numValues = 0;
    float normalise = 0.0f;
    rig.effect->getWaveformTableValues (0, &values, numValues, normalise);
    ASSERT_EQ (numValues, 512);
    EXPECT_TRUE (rig.effect->isWaveformChangePending());
    // The autogain is handed over as a separate factor, so the values below are not scaled by it.
    EXPECT_EQ (normalise, rig.effect->getAutogainFactor());

    // The ramp runs from -1 at i = 0 through 0 at i = 256 to 0.996 at i = 511, and is multiplied
    // by the gain of about 1.995 before the curve.
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (values[i], std::atan (((float) i / 512.0f * 2.0f - 1.0f) * g)) << i;
}

} // namespace
} // namespace vantor::test
