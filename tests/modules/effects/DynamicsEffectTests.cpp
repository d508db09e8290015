/*
 * Runs synthetic signals through a DynamicsEffect and compares the output with values worked out
 * from decibel formulas for its gate, compressor and limiter. Rig holds the effect: parameters go
 * in through set or a restored tree, render processes a buffer, and attributes, meters and make-up
 * gains are read back. The effect keeps state between renders (envelopes, the limiter's delay, a
 * pending switch), so several tests first render a block just to reach a known state, and the
 * order of those calls matters.
 */
#include "modules/effects/DynamicsEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "tests/modules/effects/MasterEffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

using Rig = MasterEffectRig<DynamicsEffect>;

// The fixed seed gives the same sequence on every call, so a failure can be repeated. Values lie
// in [-1, 1).
juce::AudioSampleBuffer noise (int numSamples)
{
    juce::Random r (7);
    return signal (numSamples, [&] (int, int) { return r.nextFloat() * 2.0f - 1.0f; });
}

juce::AudioSampleBuffer constant (int numSamples, float value)
{
    return signal (numSamples, [=] (int, int) { return value; });
}

// Needs a positive gain: zero gives minus infinity, a negative one NaN.
float db (float gain) { return 20.0f * std::log10 (gain); }

TEST (DynamicsEffect, WithEveryStageOffTheBufferPassesUnchanged)
{
    Rig rig;
    const auto in = noise (4096);
    const auto out = rig.render (in);

    // Exact equality, no tolerance: with nothing enabled not even a rounding step may reach the
    // samples.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i)) << c << " " << i;
}

TEST (DynamicsEffect, TheRatioIsStoredAsItsFactorAndARatioBelowOneNeverBoosts)
{
    Rig rig;
    rig.set (DynamicsEffect::CompressorRatio, 4.0f);
    EXPECT_EQ (rig.effect->getCompressor().getRatio(), 0.25);
    EXPECT_EQ (rig.effect->getAttribute (DynamicsEffect::CompressorRatio), 4.0f);

    // Ratios from a stored tree (a missing one counts as 0; NaN and the
    // infinities read as 0), a constant 0.5 key 34 dB over a -40 dB
    // threshold with make-up on: below 1 the ratio compresses nothing and
    // boosts nothing (0.5 would otherwise double the level in decibels over
    // the threshold, and 0 make it infinite), and reads back as stored.
    const auto inf = std::numeric_limits<double>::infinity();

    // One stored ratio and what must come of it: the attribute's value, the compressor's factor (1
    // / ratio, at most 1) and the settled output sample.
    struct Case
    {
        juce::var stored;
        float reads, factor, output;
    };

    const auto level = 0.5f;
    // 0.5 is about -6.02 dB, which is 33.98 dB over the threshold.
    const auto over = db (level) + 40.0f;
    // The first term is the reduction, the second the make-up. For a factor of 0.25: 33.98 * -0.75
    // + 40 * 0.75 = 4.5 dB, so 0.5 comes out at about 0.841, louder than it went in.
    const auto compressed = [&] (float factor) { return level * std::pow (10.0f, (over * (factor - 1.0f) + 40.0f * (1.0f - factor)) / 20.0f); };

    const Case cases[] = {
        { juce::var(), 0.0f, 1.0f, level },
        { 0.0, 0.0f, 1.0f, level },
        { -2.0, -2.0f, 1.0f, level },
        { 0.5, 0.5f, 1.0f, level },
        { 1.0e-30, 1.0e-30f, 1.0f, level },
        { 0.999, 0.999f, 1.0f, level },
        { 1.0, 1.0f, 1.0f, level },
        { 4.0, 4.0f, 0.25f, compressed (0.25f) },
        { std::nan (""), 0.0f, 1.0f, level },
        { inf, 0.0f, 1.0f, level },
        { -inf, 0.0f, 1.0f, level },
    };

    for (const auto& c : cases)
    {
        const auto what = ValueTreeReader::toText (c.stored);

        Rig source;
        auto tree = source.effect->exportAsValueTree();
        tree.setProperty ("CompressorEnabled", 1.0, nullptr);
        tree.setProperty ("CompressorThreshold", -40.0, nullptr);
        tree.setProperty ("CompressorMakeup", 1.0, nullptr);

        // The void case takes the property out instead of storing a void value, so that restoring
        // meets a tree without it.
        if (c.stored.isVoid())
            tree.removeProperty ("CompressorRatio", nullptr);
        else
            tree.setProperty ("CompressorRatio", c.stored, nullptr);

        Rig r;
        r.effect->restoreFromValueTree (tree);
        EXPECT_EQ (r.effect->getAttribute (DynamicsEffect::CompressorRatio), c.reads) << what;
        EXPECT_EQ (r.effect->exportAsValueTree().getProperty ("CompressorRatio"), juce::var ((double) c.reads)) << what;
        EXPECT_FLOAT_EQ ((float) r.effect->getCompressor().getRatio(), c.factor) << what;

        const auto out = r.render (constant (44100, level));
        ASSERT_TRUE (allFinite (out)) << what;

        for (int ch = 0; ch < 2; ++ch)
        {
            // Only a factor of 1 keeps the whole buffer at or below the input level; the 4:1 case
            // ends above it through its make-up. The magnitude over all samples also catches a
            // brief boost that the one settled sample below would miss.
            if (c.factor == 1.0f)
            {
                EXPECT_LE (out.getMagnitude (ch, 0, out.getNumSamples()), level) << what;
            }

            EXPECT_NEAR (out.getSample (ch, 44000), c.output, c.output * 1.0e-3f) << what;
        }
    }

    // Set directly, a ratio below 1 acts as 1 too; one that is no number is
    // not taken.
    Rig direct;
    // A valid ratio goes in first, so that a refused value shows as the 4 staying in place. A
    // stored tree differs: there the same values read as 0.
    direct.set (DynamicsEffect::CompressorRatio, 4.0f);

    for (const auto v : { std::nanf (""), std::numeric_limits<float>::infinity() })
    {
        direct.set (DynamicsEffect::CompressorRatio, v);
        EXPECT_EQ (direct.effect->getAttribute (DynamicsEffect::CompressorRatio), 4.0f);
        EXPECT_EQ (direct.effect->getCompressor().getRatio(), 0.25);
    }

    // Inverted as it stands, 0.25 would give a factor of 4 and multiply the decibels over the
    // threshold. The factor stops at 1, while the attribute keeps what was set.
    direct.set (DynamicsEffect::CompressorRatio, 0.25f);
    EXPECT_EQ (direct.effect->getAttribute (DynamicsEffect::CompressorRatio), 0.25f);
    EXPECT_EQ (direct.effect->getCompressor().getRatio(), 1.0);
}

// A level of -10 dB against a threshold of -30 dB is 20 dB over. At 4:1, 20 / 4 = 5 dB remain,
// hence 15 dB of reduction.
TEST (DynamicsEffect, AKeyTwentyDecibelsOverTheThresholdIsReducedByFifteenAtFourToOne)
{
    Rig rig;
    rig.set (DynamicsEffect::CompressorEnabled, 1.0f);
    rig.set (DynamicsEffect::CompressorThreshold, -30.0f);
    rig.set (DynamicsEffect::CompressorRatio, 4.0f);

    const auto level = std::pow (10.0f, -10.0f / 20.0f);
    const auto out = rig.render (constant (44100, level));
    EXPECT_NEAR (db (out.getSample (0, 44000) / level), -15.0f, 0.01f);
    EXPECT_NEAR (db (out.getSample (1, 44000) / level), -15.0f, 0.01f);
    EXPECT_NEAR (db (rig.effect->getAttribute (DynamicsEffect::CompressorReduction)), -15.0f, 0.5f);
}

// The compressor's make-up in decibels is -threshold * (1 - 1 / ratio): 20 * 0.75 = 15 dB, a gain
// of about 5.62. The limiter's is the negated threshold: 6 dB, about 2.0. With its switch off,
// either gain is exactly 1.
TEST (DynamicsEffect, MakeupGainsFollowThresholdRatioAndTheirSwitches)
{
    Rig rig;
    rig.set (DynamicsEffect::CompressorThreshold, -20.0f);
    rig.set (DynamicsEffect::CompressorRatio, 4.0f);
    EXPECT_EQ (rig.effect->getCompressorMakeupGain(), 1.0f);
    rig.set (DynamicsEffect::CompressorMakeup, 1.0f);
    EXPECT_NEAR (rig.effect->getCompressorMakeupGain(), std::pow (10.0f, 15.0f / 20.0f), 1.0e-5f);
    rig.set (DynamicsEffect::CompressorMakeup, 0.0f);
    EXPECT_EQ (rig.effect->getCompressorMakeupGain(), 1.0f);

    // Here the switch comes before the threshold, the reverse of the compressor above: the gain
    // has to follow a change of either one, in whatever order they arrive.
    rig.set (DynamicsEffect::LimiterMakeup, 1.0f);
    rig.set (DynamicsEffect::LimiterThreshold, -6.0f);
    EXPECT_NEAR (rig.effect->getLimiterMakeupGain(), std::pow (10.0f, 6.0f / 20.0f), 1.0e-5f);
    rig.set (DynamicsEffect::LimiterMakeup, 0.0f);
    EXPECT_EQ (rig.effect->getLimiterMakeupGain(), 1.0f);

    // The compressor's make-up is applied after its block.
    Rig on;
    on.set (DynamicsEffect::CompressorEnabled, 1.0f);
    on.set (DynamicsEffect::CompressorThreshold, -20.0f);
    on.set (DynamicsEffect::CompressorRatio, 4.0f);
    on.set (DynamicsEffect::CompressorMakeup, 1.0f);
    const auto out = on.render (constant (512, 0.01f)); // below the threshold
    EXPECT_NEAR (out.getSample (0, 100), 0.01f * std::pow (10.0f, 0.75f), 1.0e-6f);
}

TEST (DynamicsEffect, TheLimiterDelaysByItsAttackAndCrossFadesItsSwitchOverOneBlock)
{
    Rig rig;
    rig.set (DynamicsEffect::LimiterAttack, 1.0f);
    EXPECT_EQ (rig.effect->getLimiter().getHoldLength(), 44);

    rig.set (DynamicsEffect::LimiterEnabled, 1.0f);
    // Setting the parameter only marks the switch as pending; the next rendered block carries out
    // the fade and clears the mark.
    EXPECT_TRUE (rig.effect->isLimiterSwitchPending());

    // The switching block: the plain signal fades out as the limited
    // (delayed, here still silent) one fades in.
    const auto fade = rig.render (constant (512, 0.5f));
    EXPECT_FALSE (rig.effect->isLimiterSwitchPending());
    EXPECT_FLOAT_EQ (fade.getSample (0, 0), 0.5f);
    // Sample 20 still lies within the 44 samples of delay, so the limited side adds nothing: 0.5 *
    // (1 - 20 / 512) is about 0.4805.
    EXPECT_NEAR (fade.getSample (0, 20), 0.5f * (1.0f - 20.0f / 512.0f), 1.0e-6f);
    // By sample 511 the delayed 0.5 has arrived, and the two weights add up to 1, so the sum is
    // 0.5 again.
    EXPECT_NEAR (fade.getSample (0, 511), 0.5f * (1.0f - 511.0f / 512.0f) + 0.5f * (511.0f / 512.0f), 1.0e-5f);

    // Setting the same value again does not fade.
    rig.set (DynamicsEffect::LimiterEnabled, 1.0f);
    EXPECT_FALSE (rig.effect->isLimiterSwitchPending());

    // A switch that has not been rendered yet stays pending through a
    // repeated value.
    Rig quick;
    quick.set (DynamicsEffect::LimiterEnabled, 1.0f);
    quick.set (DynamicsEffect::LimiterEnabled, 1.0f);
    EXPECT_TRUE (quick.effect->isLimiterSwitchPending());

    // An impulse comes out 44 samples later (below the threshold: gain 1).
    rig.render (constant (512, 0.0f));
    // The silent block just rendered flushes the 0.5 samples left in the delay; without it they
    // would come out at the head of this one.
    auto impulse = constant (1024, 0.0f);
    impulse.setSample (0, 100, 0.25f);
    impulse.setSample (1, 100, -0.25f);
    const auto out = rig.render (impulse);

    for (int i = 0; i < 1024; ++i)
    {
        // 100 + 44 = 144. Away from the impulse -expected is -0.0f, which compares equal to 0.0f.
        const auto expected = i == 144 ? 0.25f : 0.0f;
        ASSERT_EQ (out.getSample (0, i), expected) << i;
        ASSERT_EQ (out.getSample (1, i), -expected) << i;
    }

    // Switching it off fades back to the plain signal.
    rig.set (DynamicsEffect::LimiterEnabled, 0.0f);
    EXPECT_TRUE (rig.effect->isLimiterSwitchPending());
    rig.render (constant (512, 0.5f));
    const auto plain = rig.render (constant (512, 0.5f));
    EXPECT_EQ (plain.getSample (0, 0), 0.5f);
}

// The silent first block uses up the switch's cross-fade, so no unlimited signal mixes into the
// measured one. The first 4410 samples are left out to let the limiter settle. The lower bound,
// 0.9 times the limit of about 0.501, rules out a limiter that merely turns everything down.
TEST (DynamicsEffect, TheLimiterHoldsPeaksAtItsThreshold)
{
    Rig rig;
    rig.set (DynamicsEffect::LimiterEnabled, 1.0f);
    rig.set (DynamicsEffect::LimiterThreshold, -6.0f);
    rig.render (constant (512, 0.0f));

    // A rectangle wave at 0 dBFS.
    const auto in = signal (44100, [] (int, int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; });
    const auto out = rig.render (in);
    const auto limit = std::pow (10.0f, -6.0f / 20.0f);
    EXPECT_LE (out.getMagnitude (0, 4410, 44100 - 4410), limit * 1.0001f);
    EXPECT_GT (out.getMagnitude (0, 4410, 44100 - 4410), limit * 0.9f);
}

TEST (DynamicsEffect, TheGateSilencesAQuietKeyAndItsMeterDecays)
{
    Rig rig;
    rig.set (DynamicsEffect::GateEnabled, 1.0f);
    rig.set (DynamicsEffect::GateThreshold, -100.0f);
    rig.set (DynamicsEffect::GateRelease, 1.0f);
    rig.render (constant (4096, 0.5f));
    EXPECT_NEAR (rig.effect->getAttribute (DynamicsEffect::GateReduction), 1.0f, 2.0e-4f);

    // Below the threshold: the gate closes faster than the meter falls.
    rig.set (DynamicsEffect::GateThreshold, -3.0f);
    const auto out = rig.render (constant (512, 0.5f));
    EXPECT_LT (std::abs (out.getSample (0, 511)), 1.0e-4f);
    // The meter falls by a factor of 0.9999 per sample, so after 512 samples it still shows about
    // 0.950, although the audio is already below 1.0e-4.
    EXPECT_NEAR (rig.effect->getAttribute (DynamicsEffect::GateReduction), std::pow (0.9999f, 512.0f), 1.0e-4f);
}

TEST (DynamicsEffect, FifteenPropertiesRoundTripAndMetersAreNotStored)
{
    Rig rig;
    // One value per parameter index, so the array needs at least numParameters entries. The
    // comparison below covers the meters' indices too; as meters are not stored, their entries
    // must be what a newly restored effect reports.
    const float values[] = { 1, -50, 5, 70, 0, 1, -12, 3, 2, 80, 0, 1, 1, -3, 2, 30, 0, 1 };

    for (int i = 0; i < DynamicsEffect::numParameters; ++i)
        rig.set (i, values[i]);

    const auto tree = rig.effect->exportAsValueTree();
    EXPECT_FALSE (tree.hasProperty ("GateReduction"));
    EXPECT_FALSE (tree.hasProperty ("LimiterReduction"));

    Rig other;
    other.effect->restoreFromValueTree (tree);

    for (int i = 0; i < DynamicsEffect::numParameters; ++i)
        EXPECT_FLOAT_EQ (other.effect->getAttribute (i), values[i]) << i;

    // Untrusted numbers stay finite.
    auto bad = tree.createCopy();
    bad.setProperty ("CompressorThreshold", "nan", nullptr);
    bad.setProperty ("LimiterAttack", 1.0e300, nullptr);
    other.effect->restoreFromValueTree (bad);
    EXPECT_TRUE (allFinite (other.render (noise (2048))));
}

TEST (DynamicsEffect, StoredThresholdsFarBeyondAnyLevelKeepTheOutputFinite)
{
    // Every stage and make-up on; each threshold in turn gets a stored value
    // that no level reaches (a limiter gain or make-up of 10^(dB / 20) would
    // overflow to infinity, and the limiter's envelope to NaN).
    const int thresholds[] = { DynamicsEffect::GateThreshold, DynamicsEffect::CompressorThreshold, DynamicsEffect::LimiterThreshold };

    for (const auto index : thresholds)
    {
        for (const auto value : { 1.0e4, -1.0e4, 3.0e38, -3.0e38 })
        {
            Rig rig;

            for (const auto flag : { DynamicsEffect::GateEnabled, DynamicsEffect::CompressorEnabled, DynamicsEffect::LimiterEnabled,
                                     DynamicsEffect::CompressorMakeup, DynamicsEffect::LimiterMakeup })
                rig.set (flag, 1.0f);

            // A ratio above 1 makes the compressor's make-up depend on the threshold. At -1.0e4 dB
            // the plain formula asks for 7500 dB, a gain of 10^375, where a float ends near 10^38.
            rig.set (DynamicsEffect::CompressorRatio, 4.0f);
            // Keeps the gate open for the noise, so that it reaches the later stages, except when
            // the gate's own threshold is replaced in the tree below.
            rig.set (DynamicsEffect::GateThreshold, -100.0f);

            auto tree = rig.effect->exportAsValueTree();
            tree.setProperty (rig.effect->getIdentifierForParameterIndex (index), value, nullptr);
            rig.effect->restoreFromValueTree (tree);

            const auto out = rig.render (noise (4096));
            EXPECT_TRUE (allFinite (out)) << index << " " << value;
            EXPECT_TRUE (std::isfinite (rig.effect->getCompressorMakeupGain())) << index << " " << value;
            EXPECT_TRUE (std::isfinite (rig.effect->getLimiterMakeupGain())) << index << " " << value;
        }
    }
}

} // namespace
} // namespace vantor::test
