/*
 * Checks a stereo delay by sending impulses in and reading the output at the sample where an echo
 * must fall. A delay time is a tempo index while sync is on and milliseconds while it is off,
 * which is why TempoSync is switched off before times in milliseconds are set. The first block
 * passes dry and changed settings cross-fade, so the tests that measure echoes render something
 * beforehand. The rest covers stored state, a one-channel block and the clearing of the lines
 * after a bypass.
 */
#include "modules/effects/DelayEffect.h"

#include "tests/modules/effects/MasterEffectRig.h"

#include "ui/infrastructure/audio/TempoSyncer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

using DelayRig = MasterEffectRig<DelayEffect>;

// Silence through the effect: its dry first block, then long enough for
// the cross-fades of the settings made before to end.
void settle (DelayRig& rig, int numChannels = 2)
{
    juce::AudioSampleBuffer silence (numChannels, 4096);
    silence.clear();
    rig.render (silence);
}

TEST (DelayEffect, SyncedDefaultsPlayATripletQuarterAndAQuarterAlsoWithoutATempo)
{
    DelayRig rig;
    auto& d = *rig.effect;

    EXPECT_EQ (d.getAttribute (DelayEffect::DelayTimeLeft), 11.0f);
    EXPECT_EQ (d.getAttribute (DelayEffect::DelayTimeRight), 10.0f);
    EXPECT_EQ (d.getAttribute (DelayEffect::TempoSync), 1.0f);
    EXPECT_EQ (d.getAttribute (DelayEffect::Mix), 0.5f);
    EXPECT_EQ (d.getAttribute (DelayEffect::FeedbackLeft), 0.3f);

    for (const auto bpm : { 120.0, 0.0 })
    {
        // At 120 bpm a quarter lasts 500 ms, 22050 samples at 44100 Hz, and its triplet two thirds
        // of that, 14700. A tempo of 0 must give the same, so it counts as 120.
        d.tempoChanged (bpm);
        EXPECT_EQ (d.getDelaySamples (0), 14700) << bpm;
        EXPECT_EQ (d.getDelaySamples (1), 22050) << bpm;
    }

    // The current time is its own default; Mix and TempoSync have fixed ones.
    EXPECT_EQ (d.getDefaultValue (DelayEffect::DelayTimeLeft), 11.0f);
    EXPECT_EQ (d.getDefaultValue (DelayEffect::Mix), 0.5f);
    EXPECT_EQ (d.getDefaultValue (DelayEffect::TempoSync), 1.0f);
    EXPECT_EQ (d.getDefaultValue (12), 0.0f);
    EXPECT_EQ (d.getAttribute (12), 0.0f);
}

TEST (DelayEffect, TempoIndexesAreWholeNumbersAndOnlyAOneSyncs)
{
    DelayRig rig;
    auto& d = *rig.effect;

    rig.set (DelayEffect::DelayTimeLeft, 11.7f);
    EXPECT_EQ (d.getAttribute (DelayEffect::DelayTimeLeft), 11.0f);

    // A tempo change stores the synced times, which sync off then keeps.
    d.tempoChanged (60.0);
    // A quarter at 60 bpm is 1000 ms; two thirds of it, 666.667 ms, is 29400 samples.
    EXPECT_EQ (d.getDelaySamples (0), 29400);

    // 0.5 is not 1, so it turns sync off. The time attributes then change their unit and report
    // milliseconds instead of the indexes 11 and 10.
    rig.set (DelayEffect::TempoSync, 0.5f);
    EXPECT_EQ (d.getAttribute (DelayEffect::TempoSync), 0.0f);
    EXPECT_NEAR (d.getAttribute (DelayEffect::DelayTimeLeft), 666.667f, 0.01f);
    EXPECT_NEAR (d.getAttribute (DelayEffect::DelayTimeRight), 1000.0f, 0.01f);

    rig.set (DelayEffect::DelayTimeLeft, 100.0f);
    EXPECT_EQ (d.getAttribute (DelayEffect::DelayTimeLeft), 100.0f);
    EXPECT_EQ (d.getDelaySamples (0), 4410);

    // Beyond the line: clamped; what is no number: ignored.
    rig.set (DelayEffect::DelayTimeRight, 60000.0f);
    EXPECT_EQ (d.getDelaySamples (1), LongDelayLine::maxDelay);
    rig.set (DelayEffect::DelayTimeLeft, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (d.getAttribute (DelayEffect::DelayTimeLeft), 100.0f);

    // Synced again, an index above the table: both become the index nearest
    // to their value read as milliseconds.
    rig.set (DelayEffect::TempoSync, 1.0f);
    d.tempoChanged (120.0);
    // 500 is no tempo index, so it is taken as 500 ms, which at 120 bpm is a quarter: index 10,
    // 22050 samples.
    rig.set (DelayEffect::DelayTimeLeft, 500.0f);
    EXPECT_EQ (d.getAttribute (DelayEffect::DelayTimeLeft), 10.0f);
    EXPECT_EQ (d.getDelaySamples (0), 22050);
}

// Sync off, 100 ms, feedback 0.5, only wet: an impulse after the first
// (dry) block comes back every 4410 samples at half the level before.
TEST (DelayEffect, AnImpulseEchoesAtItsDelayHalvingWithTheFeedback)
{
    DelayRig rig;
    rig.set (DelayEffect::TempoSync, 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        // Adding the channel to the left index relies on each right parameter directly following
        // its left one.
        rig.set (DelayEffect::DelayTimeLeft + c, 100.0f);
        rig.set (DelayEffect::FeedbackLeft + c, 0.5f);
    }

    rig.set (DelayEffect::Mix, 1.0f);

    // The first block passes unchanged, also with Mix 1.
    const auto first = rig.render (impulse (2, DelayRig::blockSize, 10));
    EXPECT_EQ (first.getSample (0, 10), 1.0f);
    EXPECT_EQ (first.getSample (1, 10), 1.0f);

    // Long enough for five echoes: the fifth falls at 22050, 100 samples before the end.
    const auto out = rig.render (impulse (2, 5 * 4410 + 100, 0));

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (out.getSample (c, 0), 0.0f);

        for (int k = 1; k <= 5; ++k)
        {
            // The first echo has full level and the feedback scales the later ones: 1, 0.5, 0.25,
            // 0.125, 0.0625. Exact zeros on both sides show that the delay is a whole number of
            // samples and nothing smears the echo.
            EXPECT_NEAR (out.getSample (c, k * 4410), std::pow (0.5f, (float) (k - 1)), 1.0e-6f) << "echo " << k;
            EXPECT_EQ (out.getSample (c, k * 4410 - 1), 0.0f);
            EXPECT_EQ (out.getSample (c, k * 4410 + 1), 0.0f);
        }
    }
}

TEST (DelayEffect, MixGivesDryWetOrBothAtFullLevel)
{
    struct Case { float mix; float dry; float wet; };

    // Mix is no plain cross-fade: at 0.5 both parts are full. Below that the wet part is twice the
    // mix, so 0.25 gives 0.5, while the dry part stays at 1.
    for (const auto& c : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.5f, 1.0f, 1.0f }, Case { 1.0f, 0.0f, 1.0f }, Case { 0.25f, 1.0f, 0.5f } })
    {
        DelayRig rig;
        rig.set (DelayEffect::TempoSync, 0.0f);
        rig.set (DelayEffect::DelayTimeLeft, 10.0f);
        rig.set (DelayEffect::DelayTimeRight, 10.0f);
        rig.set (DelayEffect::FeedbackLeft, 0.0f);
        // Without feedback there is a single echo, at sample 441 for 10 ms.
        rig.set (DelayEffect::FeedbackRight, 0.0f);
        rig.set (DelayEffect::Mix, c.mix);
        // An impulse inside the dry first block or a cross-fade would not show the levels of the
        // mix.
        settle (rig);

        const auto out = rig.render (impulse (2, 2048, 0));
        EXPECT_FLOAT_EQ (out.getSample (0, 0), c.dry) << c.mix;
        EXPECT_FLOAT_EQ (out.getSample (1, 441), c.wet) << c.mix;
    }
}

TEST (DelayEffect, TheStateRestoresSyncFirstAndConvertsAStoredTimeToTheNearestIndex)
{
    DelayRig source;
    source.set (DelayEffect::TempoSync, 0.0f);
    source.set (DelayEffect::DelayTimeLeft, 123.0f);
    source.set (DelayEffect::FeedbackRight, 0.7f);
    source.set (DelayEffect::LowPassFreq, 5000.0f);
    source.set (DelayEffect::HiPassFreq, 90.0f);

    const auto v = source.effect->exportAsValueTree();

    for (const auto* id : { "DelayTimeLeft", "DelayTimeRight", "FeedbackLeft", "FeedbackRight", "LowPassFreq", "HiPassFreq", "Mix", "TempoSync" })
        EXPECT_TRUE (v.hasProperty (id)) << id;

    EXPECT_EQ ((double) v["DelayTimeLeft"], 123.0);
    EXPECT_EQ ((double) v["TempoSync"], 0.0);

    DelayRig target;
    target.effect->restoreFromValueTree (v);

    for (int i = 0; i < DelayEffect::numParameters; ++i)
        EXPECT_EQ (target.effect->getAttribute (i), source.effect->getAttribute (i)) << i;

    EXPECT_EQ (target.effect->getDelaySamples (0), source.effect->getDelaySamples (0));

    // Synced, with a time in milliseconds: the nearest index at 120 bpm.
    auto synced = v.createCopy();
    // Left gets 300, beyond the index table, so it is converted; right gets 10, a valid index, and
    // stays 10. This rig was given no tempo, so 120 bpm applies.
    synced.setProperty ("TempoSync", 1.0, nullptr);
    synced.setProperty ("DelayTimeLeft", 300.0, nullptr);
    synced.setProperty ("DelayTimeRight", 10.0, nullptr);
    target.effect->restoreFromValueTree (synced);

    const auto expected = TempoSyncer::getTempoIndexForTime (120.0, 300.0);
    EXPECT_EQ (target.effect->getAttribute (DelayEffect::DelayTimeLeft), (float) expected);
    EXPECT_EQ (target.effect->getAttribute (DelayEffect::DelayTimeRight), 10.0f);
    EXPECT_EQ (target.effect->getAttribute (DelayEffect::TempoSync), 1.0f);

    // The stored filter frequencies come back and change nothing audible.
    EXPECT_EQ (target.effect->getAttribute (DelayEffect::LowPassFreq), 5000.0f);
}

// The view a master effect gets when one channel alone is routed to it.
TEST (DelayEffect, AOneChannelBlockRunsTheLeftLineAlone)
{
    DelayRig rig;
    rig.set (DelayEffect::TempoSync, 0.0f);
    // 1 ms is 44.1 samples, which gives a delay of 44.
    rig.set (DelayEffect::DelayTimeLeft, 1.0f);
    rig.set (DelayEffect::Mix, 1.0f);

    auto silence = impulse (1, 4096, 0);
    silence.clear();

    // The first pass uses up the dry block and the second leaves room for the cross-fades to end,
    // so the impulse meets settled settings.
    for (int i = 0; i < 2; ++i)
        rig.effect->applyEffect (silence, 0, silence.getNumSamples());

    auto out = impulse (1, 512, 0);
    rig.effect->applyEffect (out, 0, out.getNumSamples());
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_NEAR (out.getSample (0, 44), 1.0f, 1.0e-6f);
}

TEST (DelayEffect, AFinishedSoftBypassFadeClearsTheLines)
{
    DelayRig rig;
    rig.set (DelayEffect::TempoSync, 0.0f);
    rig.set (DelayEffect::DelayTimeLeft, 500.0f);
    rig.set (DelayEffect::DelayTimeRight, 500.0f);
    rig.set (DelayEffect::Mix, 1.0f);
    rig.render (impulse (2, DelayRig::blockSize, 0));
    rig.render (noiseSignal (2, 4096));

    rig.effect->setBypassed (true, dispatch::dontSendNotification);

    // The fade advances with the rendered blocks, so they run until it reports its end, 50 at
    // most.
    for (int i = 0; i < 50 && ! rig.effect->isSoftBypassed(); ++i)
        rig.render (noiseSignal (2, DelayRig::blockSize));

    ASSERT_TRUE (rig.effect->isSoftBypassed());

    // Processing is switched on again. Silence goes in from here, so a sample other than 0 could
    // only come from what the lines still held.
    rig.effect->setSoftBypass (false, false);
    juce::AudioSampleBuffer silence (2, 8192);
    silence.clear();
    const auto out = rig.render (silence);
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f);
}

} // namespace
} // namespace vantor::test
