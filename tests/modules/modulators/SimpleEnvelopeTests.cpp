/*
 * Steps an envelope one control tick at a time and checks its levels, its stages and the number of
 * ticks they last. At 44100 Hz there are 5512.5 ticks per second, so a time of t ms spans 5.5125 *
 * t ticks, and a segment ends on the first whole tick at or past that. Tests start a voice, tick
 * it and stop it by voice index. The monophonic ones also send key events, before the matching
 * startVoice or stopVoice call, because the keys still held decide what that call does.
 */
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "tests/modules/modulators/EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantor::test
{
namespace
{

using SimpleEnvelopes = EnvelopeFixture<SimpleEnvelope>;

TEST_F (SimpleEnvelopes, DefaultLinearAttackAndReleaseAt44100)
{
    // The start itself returns 0; the first step of 1 / 27.56 = 0.036 comes with the first tick.
    // After 27 ticks the level is about 0.98, and the 28th is held at 1.
    EXPECT_EQ (env.startVoice (0), 0.0f);
    EXPECT_TRUE (env.isPlaying (0));

    // 5 ms at a control rate of 5512.5 Hz: 27.56 ticks, so 1.0 on the 28th.
    for (int i = 1; i < 28; ++i)
        EXPECT_LT (tick (0), 1.0f) << i;

    EXPECT_EQ (tick (0), 1.0f);
    EXPECT_EQ (env.getState (0)->stage, SimpleEnvelope::SustainStage);

    // 10 ms release from 1: 0 on the 56th tick, then the voice is free.
    env.stopVoice (0);
    // One step is 1 / 55.125, so 55 ticks leave about 0.002 and the 56th lands on exactly 0
    // instead of going below it.
    EXPECT_EQ (ticksUntil (0, SimpleEnvelope::IdleStage), 56);
    EXPECT_EQ (env.getState (0)->currentValue, 0.0f);
    EXPECT_FALSE (env.isPlaying (0));
    EXPECT_EQ (tick (0), 0.0f);
}

TEST_F (SimpleEnvelopes, ZeroTimesCompleteInOneTickInBothModes)
{
    for (auto linear : { 1.0f, 0.0f })
    {
        env.setInternalAttribute (SimpleEnvelope::LinearMode, linear);
        env.setInternalAttribute (SimpleEnvelope::Attack, 0.0f);
        env.setInternalAttribute (SimpleEnvelope::Release, 0.0f);

        // With an attack of 0 the start already returns the full level; the following tick is what
        // this test lets pass before it looks for the sustain stage.
        EXPECT_EQ (env.startVoice (1), 1.0f) << linear;
        EXPECT_EQ (tick (1), 1.0f) << linear;
        EXPECT_EQ (env.getState (1)->stage, SimpleEnvelope::SustainStage);

        env.stopVoice (1);
        EXPECT_EQ (tick (1), 0.0f) << linear;
        EXPECT_EQ (env.getState (1)->stage, SimpleEnvelope::IdleStage);
    }
}

// The curve aims slightly below zero, at -0.0001, and the voice is freed once its level is no
// longer above 0.0001. That point comes at ln (1.0001 / 0.0002) / ln (1.0001 / 0.0001) = 0.92 of
// the nominal time.
TEST_F (SimpleEnvelopes, ExponentialReleaseEndsAtTheThreshold)
{
    env.setInternalAttribute (SimpleEnvelope::LinearMode, 0.0f);
    env.setInternalAttribute (SimpleEnvelope::Attack, 0.0f);
    env.setInternalAttribute (SimpleEnvelope::Release, 100.0f);
    env.startVoice (0);
    tick (0);

    env.stopVoice (0);
    float last = 1.0f;
    int n = 0;

    // The bound on n turns a release that never ends into a failed check instead of a hang.
    while (env.getState (0)->stage != SimpleEnvelope::IdleStage && n < 100000)
    {
        // Read before the tick, so after the loop this is the last level ahead of the jump to 0.
        last = env.getState (0)->currentValue;
        tick (0);
        ++n;
    }

    EXPECT_GT (last, 0.0001f);
    EXPECT_EQ (env.getState (0)->currentValue, 0.0f);
    // About 0.92 of the nominal 551 ticks.
    EXPECT_NEAR (n, 0.92 * 551.25, 10.0);
}

TEST_F (SimpleEnvelopes, NoteOffDuringTheAttackReleasesFromTheValueReached)
{
    env.startVoice (0);
    for (int i = 0; i < 10; ++i)
        tick (0);

    // Ten steps of 1 / 27.5625 give about 0.363.
    const auto reached = env.getState (0)->currentValue;
    EXPECT_GT (reached, 0.3f);
    EXPECT_LT (reached, 0.4f);

    env.stopVoice (0);
    // The linear step depends on the release time and not on the starting level, so a fall from
    // 0.363 takes about 20 ticks. One of them is spent here, which the tolerance of 1 below allows
    // for.
    EXPECT_NEAR (tick (0), reached - 1.0f / 55.125f, 1.0e-5f);
    // A full fall takes 56 ticks; from a lower level it ends sooner.
    EXPECT_NEAR (ticksUntil (0, SimpleEnvelope::IdleStage), reached * 55.125f, 1.0f);
}

// Without the monophonic mode a restart drops straight to 0, even from the sustain level; the next
// tick gives 0.036 and not a value near 1.
TEST_F (SimpleEnvelopes, ANewStartOfASoundingVoiceBeginsAtZero)
{
    env.startVoice (0);
    ticksUntil (0, SimpleEnvelope::SustainStage);
    env.startVoice (0);
    EXPECT_EQ (env.getState (0)->currentValue, 0.0f);
    EXPECT_LT (tick (0), 0.1f);
}

TEST_F (SimpleEnvelopes, MonophonicWithoutRetriggerPlaysLegato)
{
    env.setInternalAttribute (EnvelopeModulator::Monophonic, 1.0f);
    env.setInternalAttribute (EnvelopeModulator::Retrigger, 0.0f);

    noteOn (60);
    env.startVoice (0);
    ticksUntil (0, SimpleEnvelope::SustainStage);

    // A second key does not restart the envelope.
    noteOn (62);
    // The start of voice 1 returns the level that voice 0 has reached, because both voices play
    // one monophonic envelope.
    EXPECT_EQ (env.startVoice (1), 1.0f);
    EXPECT_EQ (env.getState (1)->stage, SimpleEnvelope::SustainStage);

    // Releasing one of two keys keeps it; releasing the last one releases.
    noteOff (60);
    // The voice stops, but key 62 is still down, so the stop has no effect on the stage.
    env.stopVoice (0);
    EXPECT_EQ (env.getState (0)->stage, SimpleEnvelope::SustainStage);
    noteOff (62);
    env.stopVoice (1);
    EXPECT_EQ (env.getState (1)->stage, SimpleEnvelope::ReleaseStage);
    EXPECT_TRUE (env.isPlaying (0)); // a monophonic envelope always plays
}

TEST_F (SimpleEnvelopes, MonophonicRetriggerRestartsFromTheCurrentLevel)
{
    env.setInternalAttribute (EnvelopeModulator::Monophonic, 1.0f);
    env.setInternalAttribute (EnvelopeModulator::Retrigger, 1.0f);

    noteOn (60);
    env.startVoice (0);
    ticksUntil (0, SimpleEnvelope::SustainStage);
    noteOff (60);
    env.stopVoice (0);
    for (int i = 0; i < 20; ++i)
        tick (0);

    // Twenty release ticks from 1 leave 1 - 20 / 55.125, about 0.64.
    const auto level = env.getState (0)->currentValue;
    noteOn (64);
    env.startVoice (1);
    EXPECT_EQ (env.getState (1)->stage, SimpleEnvelope::RetriggerStage);
    // The retrigger stage lasts one tick: it adds a normal attack step to the level found, about
    // 0.64 to 0.67, and hands over to the attack. A restart from 0 would give 0.036 here.
    EXPECT_NEAR (tick (1), level + 1.0f / 27.5625f, 1.0e-5f);
    EXPECT_EQ (env.getState (1)->stage, SimpleEnvelope::AttackStage);
}

// No stopVoice call is made; the event alone moves the sounding voices to their release.
TEST_F (SimpleEnvelopes, AllNotesOffReleasesEveryVoice)
{
    env.startVoice (0);
    env.startVoice (2);
    env.handleVantorEvent (VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1));

    EXPECT_EQ (env.getState (0)->stage, SimpleEnvelope::ReleaseStage);
    EXPECT_EQ (env.getState (2)->stage, SimpleEnvelope::ReleaseStage);
}

TEST_F (SimpleEnvelopes, SwitchingLinearModeChangesTheNextReleaseTicks)
{
    env.setInternalAttribute (SimpleEnvelope::Attack, 0.0f);
    env.startVoice (0);
    tick (0);
    env.stopVoice (0);

    // The release has already begun in linear mode, so the exponential factor must be in place as
    // soon as the mode changes, with no new start or stop.
    env.setInternalAttribute (SimpleEnvelope::LinearMode, 0.0f);
    // Exponential from 1 with 10 ms: far less than a linear step of 1/55.
    const auto c = std::exp (-std::log (1.0001f / 0.0001f) / 55.125f);
    // With c = 0.846 the level falls from 1 to about 0.846 in one tick, where a linear step would
    // leave 0.982.
    EXPECT_NEAR (tick (0), c + (1.0f - c) * -0.0001f, 1.0e-5f);
}

TEST_F (SimpleEnvelopes, AttackChainScalesTheAttackTime)
{
    auto* constant = new ConstantModulator (&mc, "half", 4, Modulation::GainMode);
    constant->setIntensity (0.5f);
    env.getAttackChain().getHandler()->add (constant, nullptr);
    // Prepared again after the modulator was added, so that the chain's new member is prepared
    // too. The note-on below must come before the start, since it gives the chain the value that
    // the start uses.
    env.prepareToPlay (44100.0, 512);

    // Gain mode constant 0 at intensity 0.5 gives a factor of 0.5: 2.5 ms.
    noteOn (60);
    env.startVoice (0);
    EXPECT_EQ (ticksUntil (0, SimpleEnvelope::SustainStage), 14);
}

TEST_F (SimpleEnvelopes, StateRoundTripsAndNegativeTimesAreZero)
{
    env.setInternalAttribute (SimpleEnvelope::Attack, -3.0f);
    env.setInternalAttribute (SimpleEnvelope::Release, 250.0f);
    env.setInternalAttribute (SimpleEnvelope::LinearMode, 0.0f);
    EXPECT_EQ (env.getAttribute (SimpleEnvelope::Attack), 0.0f);
    // An index that names no parameter reads as -1.
    EXPECT_EQ (env.getAttribute (9), -1.0f);
    EXPECT_EQ (env.getDefaultValue (SimpleEnvelope::Release), 10.0f);

    auto tree = env.exportAsValueTree();
    EXPECT_EQ ((double) tree["Release"], 250.0);
    EXPECT_EQ ((double) tree["LinearMode"], 0.0);

    SimpleEnvelope restored (&mc, "env", 4, Modulation::GainMode);
    restored.restoreFromValueTree (tree);
    EXPECT_EQ (restored.getAttribute (SimpleEnvelope::Release), 250.0f);
    EXPECT_EQ (restored.getAttribute (SimpleEnvelope::LinearMode), 0.0f);

    tree.setProperty ("Release", -20.0, nullptr);
    tree.setProperty ("Attack", std::nan (""), nullptr);
    tree.removeProperty ("LinearMode", nullptr);
    // The object holds LinearMode 0 from the first restore. A missing property therefore brings
    // back the default of 1 and does not keep the held value, while negative and NaN times become
    // 0.
    restored.restoreFromValueTree (tree);
    EXPECT_EQ (restored.getAttribute (SimpleEnvelope::Release), 0.0f);
    EXPECT_EQ (restored.getAttribute (SimpleEnvelope::Attack), 0.0f);
    EXPECT_EQ (restored.getAttribute (SimpleEnvelope::LinearMode), 1.0f);
}

// A state restored into a prepared envelope (a script restoring a module's
// state while it plays gets no new prepare): the release follows the
// restored mode and ends.
TEST_F (SimpleEnvelopes, AStateRestoredWhilePreparedReleasesInTheRestoredMode)
{
    // The order covers a change from the linear default to exponential, then to linear and back
    // again, all on one envelope that is never prepared anew.
    for (auto linear : { 0.0, 1.0, 0.0 })
    {
        juce::ValueTree v ("Processor");
        v.setProperty ("Attack", 0.0, nullptr);
        v.setProperty ("Release", 10.0, nullptr);
        v.setProperty ("LinearMode", linear, nullptr);
        env.restoreFromValueTree (v);

        env.startVoice (0);
        tick (0);
        env.stopVoice (0);

        // 55 ticks nominal: linear ends on the 56th, exponential at about 0.92 of it.
        const auto n = ticksUntil (0, SimpleEnvelope::IdleStage, 1000);
        EXPECT_NEAR (n, linear > 0.5 ? 56 : 51, 2) << linear;
    }
}

} // namespace
} // namespace vantor::test
