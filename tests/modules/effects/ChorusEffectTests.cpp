#include "modules/effects/ChorusEffect.h"

#include "tests/modules/effects/MasterEffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantor::test
{
namespace
{

using Rig = MasterEffectRig<ChorusEffect>;

juce::AudioSampleBuffer noise (int numSamples, int numChannels = 2)
{
    juce::Random r (3);
    return signal (numSamples, [&] (int, int) { return r.nextFloat() - 0.5f; }, numChannels);
}

TEST (ChorusEffect, TheInitialValuesSweepTheTapBetweenZeroAndTheTotalDelay)
{
    Rig rig;
    EXPECT_NEAR (rig.effect->getDepth(), 2000.0f * 0.43f * 0.43f, 1.0e-3f);
    EXPECT_NEAR (rig.effect->getDepth(), 369.8f, 1.0e-3f);
    EXPECT_EQ (rig.effect->getOffset(), 0.0f);
    EXPECT_NEAR (rig.effect->getTap (0.0f), 369.8f, 1.0e-3f);
    EXPECT_NEAR (rig.effect->getTap (1.0f), 0.0f, 1.0e-3f);

    // The phase runs -1 ... 1 at 10^(3 x 0.3 - 2) Hz.
    EXPECT_NEAR (rig.effect->getLfoIncrement() * 44100.0 / 2.0, 0.0794, 1.0e-4);
}

TEST (ChorusEffect, CoefficientsFollowRateDelayAndFeedback)
{
    Rig rig;
    rig.set (ChorusEffect::Rate, 0.005f);
    EXPECT_EQ (rig.effect->getLfoIncrement(), 0.0f);
    rig.render (noise (2048));
    EXPECT_EQ (rig.effect->getLfoPhase(), 0.0f);

    rig.set (ChorusEffect::Delay, 0.0f);
    EXPECT_EQ (rig.effect->getDepth(), 0.0f);
    EXPECT_NEAR (rig.effect->getOffset(), 369.8f, 1.0e-3f);

    struct Case
    {
        float feedback, g;
    };

    for (const auto& c : { Case { 0.5f, 0.0f }, Case { 0.0f, -0.95f }, Case { 1.0f, 0.95f } })
    {
        rig.set (ChorusEffect::Feedback, c.feedback);
        EXPECT_NEAR (rig.effect->getFeedbackCoefficient(), c.g, 1.0e-6f) << c.feedback;
    }
}

TEST (ChorusEffect, ARateBeyondItsRangeKeepsTheLfoPhaseWithinOneCycle)
{
    // A stored Rate far above 1 asks for more than a whole cycle per sample
    // (or overflows); the LFO phase still runs between -1 and 1.
    for (const auto rate : { 3.0f, 100.0f, 3.0e38f })
    {
        Rig rig;
        rig.set (ChorusEffect::Rate, rate);
        EXPECT_TRUE (std::isfinite (rig.effect->getLfoIncrement())) << rate;
        EXPECT_LE (rig.effect->getLfoIncrement(), 2.0f) << rate;

        EXPECT_TRUE (allFinite (rig.render (noise (4096)))) << rate;
        EXPECT_LE (std::abs (rig.effect->getLfoPhase()), 1.0f) << rate;
    }
}

TEST (ChorusEffect, SettingFeedbackRestartsTheLfoAndTheOthersDoNot)
{
    Rig rig;
    rig.set (ChorusEffect::Rate, 1.0f);
    rig.render (noise (1000));
    const auto inc = rig.effect->getLfoIncrement();
    const auto phase = rig.effect->getLfoPhase();
    ASSERT_NE (phase, 0.0f);

    for (const auto index : { (int) ChorusEffect::Rate, (int) ChorusEffect::Width, (int) ChorusEffect::Delay })
    {
        rig.set (index, rig.effect->getAttribute (index));
        const auto before = rig.effect->getLfoPhase();
        rig.render (noise (1));
        auto expected = before + inc;

        if (expected > 1.0f)
            expected -= 2.0f;

        EXPECT_NEAR (rig.effect->getLfoPhase(), expected, 1.0e-6f) << index;
    }

    rig.set (ChorusEffect::Feedback, 0.3f);
    rig.render (noise (1));
    EXPECT_NEAR (rig.effect->getLfoPhase(), inc, 1.0e-7f);
}

TEST (ChorusEffect, AFrozenTapOfFiveHundredSubtractsTheDelayedSignal)
{
    // Rate 0, Width 0.5 (D = 500), Feedback 0.5 (none): 0.53 x[n] - 0.47 x[n - 500],
    // also on a one-channel buffer.
    for (const auto numChannels : { 2, 1 })
    {
        Rig rig;
        rig.set (ChorusEffect::Rate, 0.0f);
        rig.set (ChorusEffect::Width, 0.5f);
        rig.set (ChorusEffect::Feedback, 0.5f);

        const auto in = noise (4096, numChannels);
        auto out = in;

        // The effect chain never routes a one-channel buffer here: call the
        // effect itself.
        if (numChannels == 1)
            for (int pos = 0; pos < 4096; pos += 512)
                rig.effect->applyEffect (out, pos, 512);
        else
            out = rig.render (in);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < 4096; ++i)
            {
                const auto delayed = i >= 500 ? in.getSample (c, i - 500) : 0.0f;
                ASSERT_NEAR (out.getSample (c, i), 0.53f * in.getSample (c, i) - 0.47f * delayed, 1.0e-5f) << c << " " << i;
            }
    }
}

TEST (ChorusEffect, AtRateTwoThirdsTheMeasuredDelaySweepsTheTotalDelayOncePerSecond)
{
    Rig rig;
    rig.set (ChorusEffect::Width, 0.5f);
    rig.set (ChorusEffect::Feedback, 0.5f);
    rig.set (ChorusEffect::Rate, 2.0f / 3.0f);

    // Low-passed noise: its correlation stays wide enough to follow the
    // moving tap over a window.
    const auto length = 2 * 44100;
    juce::Random r (11);
    float y = 0.0f;
    const auto in = signal (length, [&] (int c, int) { if (c == 0) y = 0.95f * y + 0.05f * (r.nextFloat() - 0.5f); return y; });
    const auto out = rig.render (in);
    const auto* x = in.getReadPointer (0);

    // The delayed signal, (0.53 x - out) / 0.47, against x at each lag, in
    // windows of 20 ms.
    const auto window = 882;
    std::vector<int> lags;

    for (int start = 600; start + window <= length; start += window)
    {
        int best = 0;
        double bestScore = -1.0;

        for (int lag = 0; lag <= 520; ++lag)
        {
            double score = 0.0;

            for (int i = start; i < start + window; ++i)
                score += (0.53 * x[i] - out.getSample (0, i)) / 0.47 * x[i - lag];

            if (score > bestScore)
            {
                bestScore = score;
                best = lag;
            }
        }

        lags.push_back (best);
    }

    EXPECT_NEAR (*std::max_element (lags.begin(), lags.end()), 500, 10);
    EXPECT_LE (*std::min_element (lags.begin(), lags.end()), 10);

    // One second later the delay is the same again (2 % of the sweep, plus
    // what the estimate over a window with a moving tap may miss).
    const auto perSecond = 44100 / window;

    for (size_t i = 0; i + (size_t) perSecond < lags.size(); ++i)
        EXPECT_NEAR (lags[i], lags[i + (size_t) perSecond], 10 + 500 * 0.02) << i;
}

TEST (ChorusEffect, ThePropertiesRoundTripAndStayWithinTheirRange)
{
    Rig rig;
    const float values[] = { 0.7f, 0.2f, 0.9f, 0.4f };

    for (int i = 0; i < ChorusEffect::numParameters; ++i)
        rig.set (i, values[i]);

    Rig other;
    other.effect->restoreFromValueTree (rig.effect->exportAsValueTree());

    for (int i = 0; i < ChorusEffect::numParameters; ++i)
        EXPECT_FLOAT_EQ (other.effect->getAttribute (i), values[i]) << i;

    EXPECT_NEAR (other.effect->getFeedbackCoefficient(), 0.9f * 1.9f - 0.95f, 1.0e-6f);

    // A feedback beyond the range is held at its end (|g| at most 0.95),
    // and a width beyond it reads inside the rings.
    Rig beyond;
    beyond.set (ChorusEffect::Feedback, 1.2f);
    EXPECT_EQ (beyond.effect->getAttribute (ChorusEffect::Feedback), 1.0f);
    EXPECT_NEAR (beyond.effect->getFeedbackCoefficient(), 0.95f, 1.0e-6f);

    Rig wide;
    wide.set (ChorusEffect::Width, 3.0f);
    EXPECT_EQ (wide.effect->getAttribute (ChorusEffect::Width), 1.0f);
    EXPECT_TRUE (allFinite (wide.render (noise (4096))));
}

} // namespace
} // namespace vantor::test
