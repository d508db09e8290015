/*
 * Runs test signals through a saturating master effect and checks them against the curve y = (1 +
 * k) x / (1 + k |x|) with k = 2s / (1 - s). Each test sets parameters on a fresh rig, renders, and
 * then reads the output or the curve factor. Between them the tests cover the limits of the
 * amount, the dry and wet paths, modulation of the amount and the stored properties.
 */
#include "modules/effects/shapers/SaturatorEffect.h"

#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/modules/effects/MasterEffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using Rig = MasterEffectRig<SaturatorEffect>;

TEST (SaturatorEffect, ZeroSaturationIsTheIdentityAndTheCurveFollowsItsFormula)
{
    Rig rig;
    const auto in = sine (2048, 0.9f, 440.0);
    const auto out = rig.render (in);

    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;

    // Saturation 0.5: k = 2; a peak of 0.5 gives 3 x 0.5 / 2 = 0.75.
    rig.set (SaturatorEffect::Saturation, 0.5f);
    const auto shaped = rig.render (sine (44100, 0.5f, 441.0));
    EXPECT_FLOAT_EQ (rig.effect->getCurveFactor(), 2.0f);
    EXPECT_NEAR (shaped.getMagnitude (0, 0, 44100), 0.75f, 0.002f);
}

TEST (SaturatorEffect, TheAmountStaysBetweenZeroAndAlmostOne)
{
    struct Case
    {
        float saturation, k;
    };

    // The attribute is clamped to 0 ... 1, but the curve uses at most 0.999, because s = 1 would
    // divide by zero. That cap gives k = 2 x 0.999 / 0.001 = 1998.
    for (const auto& c : { Case { 1.0f, 1998.0f }, Case { 5.0f, 1998.0f }, Case { -1.0f, 0.0f }, Case { -0.5f, 0.0f } })
    {
        Rig rig;
        rig.set (SaturatorEffect::Saturation, c.saturation);
        EXPECT_EQ (rig.effect->getAttribute (SaturatorEffect::Saturation), juce::jlimit (0.0f, 1.0f, c.saturation));

        const auto in = sine (2048, 1.0f, 440.0);
        const auto out = rig.render (in);
        EXPECT_NEAR (rig.effect->getCurveFactor(), c.k, 0.1f) << c.saturation;
        ASSERT_TRUE (allFinite (out)) << c.saturation;
        // The curve maps 1 to 1 for any k, so a full-scale input never leaves the range.
        EXPECT_LE (out.getMagnitude (0, 0, 2048), 1.0f + 1.0e-6f) << c.saturation;
    }
}

TEST (SaturatorEffect, PreGainAtMinusHundredSilencesTheWetPathOnly)
{
    Rig rig;
    rig.set (SaturatorEffect::PreGain, -100.0f);
    rig.set (SaturatorEffect::WetAmount, 0.25f);
    EXPECT_EQ (rig.effect->getAttribute (SaturatorEffect::PreGain), -100.0f);

    const auto in = sine (1024, 0.8f, 440.0);
    const auto out = rig.render (in);

    // Only the dry share of 1 - 0.25 remains: an input of 0.6 comes out as 0.45.
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ (out.getSample (1, i), in.getSample (1, i) * 0.75f) << i;
}

TEST (SaturatorEffect, WithChangingModulationEveryEighthSampleKeepsThePreviousFactor)
{
    Rig rig;
    auto* lfo = new TestTimeVariantModulator (&rig.mc, "LFO", Modulation::GainMode);
    // The source rises by 1/64 per sample, so two neighbouring samples with the same factor can
    // only come from the effect holding it.
    lfo->source = [] (int i) { return (float) (i % 64) / 64.0f; };
    dynamic_cast<ModulatorChain*> (rig.effect->getChildProcessor (0))->getHandler()->add (lfo, nullptr);
    // Prepared again because the modulator was added after the rig was built.
    rig.effect->prepareToPlay (rig.rate, rig.blockSize);
    rig.set (SaturatorEffect::Saturation, 0.9f);

    // This block only brings the modulation into motion; the next one is measured.
    rig.render (signal (512, [] (int, int) { return 0.5f; }));
    const auto out = rig.render (signal (512, [] (int, int) { return 0.5f; }));

    // The factor each sample was shaped with, from y = (1 + k) x / (1 + k x).
    const auto factor = [&] (int i)
    {
        // The curve solved for k at x = 0.5. For y = 0.75 it gives 0.25 / 0.125 = 2.
        const auto y = (double) out.getSample (0, i);
        return (y - 0.5) / (0.5 - 0.5 * y);
    };

    // Starts at 8 because each check reads the sample before i; the last i is 504, so i + 1 stays
    // inside the block.
    for (int i = 8; i < 512; i += 8)
    {
        EXPECT_NEAR (factor (i), factor (i - 1), 1.0e-3) << i;
        EXPECT_GT (std::abs (factor (i + 1) - factor (i)), 1.0e-4) << i;
    }
}

TEST (SaturatorEffect, ThePropertiesRoundTripAndAMissingWetAmountIsDry)
{
    Rig rig;
    rig.set (SaturatorEffect::Saturation, 0.3f);
    rig.set (SaturatorEffect::WetAmount, 0.6f);
    rig.set (SaturatorEffect::PreGain, 6.0f);
    rig.set (SaturatorEffect::PostGain, -3.0f);

    auto tree = rig.effect->exportAsValueTree();
    Rig other;
    other.effect->restoreFromValueTree (tree);

    for (int i = 0; i < SaturatorEffect::numParameters; ++i)
        EXPECT_NEAR (other.effect->getAttribute (i), rig.effect->getAttribute (i), 1.0e-4f) << i;

    // The saturation is still restored, so an output equal to the input shows that the missing
    // property gives a wet amount of 0, not the saved 0.6.
    tree.removeProperty ("WetAmount", nullptr);
    other.effect->restoreFromValueTree (tree);
    const auto in = sine (512, 0.5f, 440.0);
    const auto out = other.render (in);

    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;
}

} // namespace
} // namespace vantor::test
