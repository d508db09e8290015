#include "modules/effects/PhaseFX.h"

#include "tests/modules/effects/MasterEffectRig.h"
#include "ui/controls/ParameterTextHelpers.h"
#include "ui/data/Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

namespace vantor::test
{
namespace
{

using Rig = MasterEffectRig<PhaseFX>;

// The phaser's response at f for stage coefficient a and feedback fb:
// 1 + A / (1 - fb z^-1 A), A the six all-passes (z^-1 - a) / (1 - a z^-1).
double phaserDecibels (double f, double a, double fb, double rate)
{
    const auto zi = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate);
    const auto stage = (zi - a) / (1.0 - a * zi);
    const auto all = std::pow (stage, 6);
    return 20.0 * std::log10 (std::abs (1.0 + all / (1.0 - fb * zi * all)));
}

double stageCoefficient (double hz, double rate)
{
    const auto d = hz / (rate * 0.5);
    return (1.0 - d) / (1.0 + d);
}

juce::AudioSampleBuffer silence (int numSamples) { return signal (numSamples, [] (int, int) { return 0.0f; }); }

TEST (PhaseFX, WithoutAModulatorTheSweepParksAtTheLargerFrequencyInEitherOrder)
{
    for (const auto swapped : { false, true })
    {
        Rig rig;

        if (swapped)
        {
            rig.set (PhaseFX::Frequency1, 1600.0f);
            rig.set (PhaseFX::Frequency2, 400.0f);
        }

        rig.render (silence (512 * 8));
        const auto& m = rig.effect->getModulator (0);
        EXPECT_EQ (m.getLowest(), 400.0f);
        EXPECT_EQ (m.getHighest(), 1600.0f);
        EXPECT_NEAR (m.getCoefficient(), stageCoefficient (1600.0, 44100.0), 1.0e-6);
        EXPECT_EQ (rig.effect->getModulator (1).getCoefficient(), m.getCoefficient());
    }
}

TEST (PhaseFX, AFrequencyChangeGlidesOverFourBlocks)
{
    Rig rig;
    rig.render (silence (512 * 8));
    rig.set (PhaseFX::Frequency2, 3000.0f);

    const auto sine512 = sine (512, 0.5f, 300.0);

    for (int block = 1; block <= 4; ++block)
    {
        rig.render (sine512);
        const auto expected = 1600.0f + (3000.0f - 1600.0f) * (float) block / 4.0f;
        EXPECT_NEAR (rig.effect->getModulator (0).getHighest(), expected, 1.0e-2f) << block;
    }

    rig.render (sine512);
    EXPECT_EQ (rig.effect->getModulator (0).getHighest(), 3000.0f);
}

TEST (PhaseFX, StoredFrequenciesBelowZeroOrFarAboveKeepTheOutputFinite)
{
    // Minus half the rate would divide by zero in the stages' coefficient,
    // lower ones give coefficients beyond 1 that grow without end.
    for (const auto frequency : { -22050.0f, -30000.0f, -3.0e38f, 3.0e38f })
    {
        Rig rig;
        rig.set (PhaseFX::Frequency1, frequency);
        rig.set (PhaseFX::Frequency2, frequency);
        EXPECT_TRUE (allFinite (rig.render (noiseSignal (2, 44100)))) << frequency;
    }
}

TEST (PhaseFX, MixFeedbackAndTheResponseOfTheStages)
{
    Rig rig;
    rig.set (PhaseFX::Feedback, 1.0f);
    EXPECT_NEAR (rig.effect->getModulator (0).getFeedback(), 0.99f, 1.0e-7f);
    rig.set (PhaseFX::Feedback, 0.5f);
    rig.render (silence (512 * 8));

    // Mix 1 against the response of the stage loop, once the glide is over.
    const auto a = stageCoefficient (1600.0, 44100.0);

    for (const auto f : { 200.0, 700.0, 1500.0, 3000.0, 8000.0 })
    {
        Rig r;
        r.set (PhaseFX::Feedback, 0.5f);
        const auto in = sine (44100, 0.25f, f);
        const auto out = r.render (in);
        const auto from = 22050;
        const auto measured = 20.0 * std::log10 (out.getRMSLevel (0, from, 22050) / in.getRMSLevel (0, from, 22050));
        EXPECT_NEAR (measured, phaserDecibels (f, a, 0.5 * 0.99, 44100.0), 0.5) << f;
    }

    // Mix 0 is dry, on one channel too.
    for (const auto numChannels : { 2, 1 })
    {
        Rig dry;
        dry.set (PhaseFX::Mix, 0.0f);
        const auto in = signal (4096, [] (int c, int i) { return 0.3f * (float) std::sin (0.05 * i + c); }, numChannels);
        auto out = in;

        if (numChannels == 1)
            dry.effect->applyEffect (out, 0, 4096);
        else
            out = dry.render (in);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (out.getSample (c, i), in.getSample (c, i)) << c << " " << i;
    }
}

TEST (PhaseFX, ItSuspendsOnSilenceAndResumesOnInput)
{
    Rig rig;
    rig.render (sine (2048, 0.5f, 500.0));

    for (int i = 0; i < 200 && ! rig.effect->isCurrentlySuspended(); ++i)
        rig.render (silence (512));

    ASSERT_TRUE (rig.effect->isCurrentlySuspended());

    const auto out = rig.render (sine (512, 0.5f, 500.0));
    EXPECT_FALSE (rig.effect->isCurrentlySuspended());
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.1f);
}

TEST (PhaseFX, ThePropertiesRoundTripAndAMissingMixIsDry)
{
    Rig rig;
    const float values[] = { 300.0f, 2500.0f, 0.4f, 0.8f };

    for (int i = 0; i < PhaseFX::numParameters; ++i)
        rig.set (i, values[i]);

    auto tree = rig.effect->exportAsValueTree();
    Rig other;
    other.effect->restoreFromValueTree (tree);

    for (int i = 0; i < PhaseFX::numParameters; ++i)
        EXPECT_FLOAT_EQ (other.effect->getAttribute (i), values[i]) << i;

    tree.removeProperty ("Mix", nullptr);
    other.effect->restoreFromValueTree (tree);
    EXPECT_EQ (other.effect->getAttribute (PhaseFX::Mix), 0.0f);

    // The chain's value texts are frequencies between the two ends.
    const auto* chain = dynamic_cast<const ModulatorChain*> (rig.effect->getChildProcessor (PhaseFX::PhaseModulation));
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getId(), "Phase Modulation");
    EXPECT_EQ (chain->getTableValueConverter() (0.5f), ParameterTextHelpers::frequencyToText (300.0 + (2500.0 - 300.0) * 0.5));

    // Once the module is gone the text is a percentage.
    auto converter = chain->getTableValueConverter();
    auto gone = std::make_unique<Rig>();
    converter = dynamic_cast<const ModulatorChain*> (gone->effect->getChildProcessor (0))->getTableValueConverter();
    gone.reset();
    EXPECT_EQ (converter (0.5f), Table::toPercentText (0.5f));
}

} // namespace
} // namespace vantor::test
