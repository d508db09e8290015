/*
 * Checks the envelope's timing, stage order, parameter limits, saved state and display output by
 * driving it directly, with no synth around it. Each test builds its own fixture, sets attributes,
 * starts a voice and then steps it by hand, reading the value and stage from the envelope's
 * per-voice state. Starting a voice already yields its first value, so step counts include that
 * call. Outside monophonic mode the tests end a voice with stopVoice; in monophonic mode the key
 * events decide when the release begins. Expected times follow from one control value per eight
 * audio samples.
 */
#include "modules/modulators/AhdsrEnvelope.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

namespace vantor::test
{
namespace
{

using State = nodalis::envelope::pimpl::ahdsr_base::State;

// Holds an envelope with four voices, so valid voice indices are 0 to 3. The constructor prepares
// it at once, and a test that changes a modulation chain later has to prepare it again.
struct Ahdsr
{
    explicit Ahdsr (double rate = 44100.0, int block = 512)
    {
        env = std::make_unique<AhdsrEnvelope> (&mc, "env", 4, Modulation::GainMode);
        env->prepareToPlay (rate, block);
    }

    // One control step of a voice: the value after it.
    float tick (int voice)
    {
        // The test reads the envelope from scratch; destination is just the buffer that render
        // needs, filled with 1 as a neutral gain.
        float destination = 1.0f, scratch = 0.0f;
        env->render (voice, &destination, &scratch, 0, 1);
        return scratch;
    }

    // Steps until the voice's state becomes s (counting the steps), or -1.
    int stepsUntil (int voice, int s, int limit = 1000000)
    {
        // The step comes before the check, so a voice already in state s still advances once and
        // the smallest result is 1. Callers can therefore test for success with a result above 0.
        // At 44100 Hz the default limit covers about 181 seconds of envelope time.
        for (int n = 1; n <= limit; ++n)
        {
            tick (voice);

            if (env->getState (voice)->state == s)
                return n;
        }

        return -1;
    }

    int state (int voice) const { return env->getState (voice)->state; }
    float value (int voice) const { return env->getState (voice)->value; }

    // Times are given in milliseconds and levels in decibels: a level of -6 becomes the gain
    // 10^(-6/20), about 0.501.
    void set (int index, float v) { env->setInternalAttribute (index, v); }
    void noteOn (int note) { env->handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, (std::uint8_t) note, 100, 1)); }
    void noteOff (int note) { env->handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOff, (std::uint8_t) note, 0, 1)); }

    // Must stay declared before env: members are destroyed in reverse order, so the envelope,
    // which was given this object's address, goes first.
    TreeTestController mc;
    std::unique_ptr<AhdsrEnvelope> env;
};

TEST (AhdsrEnvelope, NewEnvelopeAttacksTo1On20msStepAndGoesToSustain)
{
    Ahdsr a;
    // The starting curve of a new envelope differs from the default it reports, so the two must
    // not be merged into one constant.
    EXPECT_EQ (a.env->getAttribute (AhdsrEnvelope::AttackCurve), 0.0f);
    EXPECT_EQ (a.env->getDefaultValue (AhdsrEnvelope::AttackCurve), 1.0f);

    // Step 1 is the voice start; 20 ms at 5512.5 Hz are 110.25 steps.
    auto v = a.env->startVoice (0);
    int step = 1;

    // The bound of 1000 steps turns an attack that never reaches 1 into a failed count instead of
    // an endless loop.
    while (v < 1.0f && step < 1000)
    {
        v = a.tick (0);
        ++step;
    }

    // 110 steps fall just short of 110.25, so the value is still below 1 there, and step 111 lands
    // on exactly 1.
    EXPECT_EQ (step, 111);
    EXPECT_EQ (v, 1.0f);
    EXPECT_EQ (a.state (0), State::SUSTAIN); // attack level at sustain: no hold, no decay
    EXPECT_TRUE (a.env->isPlaying (0));

    a.env->stopVoice (0);
    EXPECT_GT (a.stepsUntil (0, State::IDLE), 0);
    EXPECT_FALSE (a.env->isPlaying (0));
}

TEST (AhdsrEnvelope, HoldLastsItsTimeAtEverySampleRate)
{
    for (auto rate : { 44100.0, 96000.0 })
    {
        Ahdsr a (rate);
        a.set (AhdsrEnvelope::Attack, 0.0f);
        a.set (AhdsrEnvelope::Sustain, -6.0f);
        a.set (AhdsrEnvelope::Hold, 10.0f);

        EXPECT_EQ (a.env->startVoice (0), 1.0f); // attack 0: at once the attack level
        // The added 1 is the value from startVoice, which already belongs to the hold because the
        // attack takes no time.
        const auto steps = 1 + a.stepsUntil (0, State::DECAY);
        const auto ms = steps / (rate / 8.0) * 1000.0;
        // The tolerance is one control step, since a stage can only change on a step: about 0.18
        // ms at 44100 Hz, where 10 ms are 55.125 steps, and 0.083 ms at 96000 Hz, where they are
        // exactly 120.
        EXPECT_NEAR (ms, 10.0, 8000.0 / rate + 1e-9) << rate;
    }
}

TEST (AhdsrEnvelope, SilentSustainEndsTheVoiceAtTheEndOfTheDecay)
{
    for (auto db : { -100.0f, -140.0f })
    {
        Ahdsr a;
        a.set (AhdsrEnvelope::Sustain, db);
        a.set (AhdsrEnvelope::Decay, 50.0f);
        // -100 dB is the lowest sustain: -140 is clamped to it, and at that level the gain counts
        // as zero, so the voice has nothing to hold.
        EXPECT_EQ (a.env->getAttribute (AhdsrEnvelope::Sustain), -100.0f);

        a.env->startVoice (0);
        EXPECT_GT (a.stepsUntil (0, State::DECAY), 0);
        EXPECT_GT (a.stepsUntil (0, State::IDLE), 0); // before any note-off
        EXPECT_EQ (a.value (0), 0.0f);
        EXPECT_FALSE (a.env->isPlaying (0));
    }
}

TEST (AhdsrEnvelope, ChainFactorZeroMakesItsSegmentInstant)
{
    struct Case
    {
        int chain;
        const char* name;
    };

    for (const auto& c : { Case { AhdsrEnvelope::AttackTimeChain, "attack" }, Case { AhdsrEnvelope::DecayTimeChain, "decay" },
                           Case { AhdsrEnvelope::ReleaseTimeChain, "release" } })
    {
        Ahdsr a;
        a.set (AhdsrEnvelope::Sustain, -6.0f);
        a.set (AhdsrEnvelope::Hold, 0.0f);

        auto* chain = dynamic_cast<ModulatorChain*> (a.env->getChildProcessor (c.chain));
        ASSERT_NE (chain, nullptr);
        auto* zero = new TestVoiceStartModulator (&a.mc, "Zero", 4, Modulation::GainMode);
        chain->getHandler()->add (zero, nullptr);
        // Prepares again because the chain gained a modulator after the fixture had prepared the
        // envelope.
        a.env->prepareToPlay (44100.0, 512);
        // The factor has to be pending before startVoice, as the modulator supplies its value at
        // the voice start.
        zero->setPending (0.0f);

        const auto first = a.env->startVoice (0);
        const auto sustain = std::pow (10.0f, -0.3f);

        if (c.chain == AhdsrEnvelope::AttackTimeChain)
        {
            EXPECT_EQ (first, 1.0f) << c.name;
        }
        else if (c.chain == AhdsrEnvelope::DecayTimeChain)
        {
            EXPECT_LT (first, 0.1f) << c.name; // the attack still takes its time
            a.stepsUntil (0, State::DECAY);
            // A single step has to cover the whole decay, from the attack level down to 0.501.
            a.tick (0);
            EXPECT_EQ (a.state (0), State::SUSTAIN) << c.name;
            EXPECT_NEAR (a.value (0), sustain, 1e-4f) << c.name;
        }
        else
        {
            ASSERT_GT (a.stepsUntil (0, State::SUSTAIN), 0);
            a.env->stopVoice (0);
            EXPECT_EQ (a.tick (0), 0.0f) << c.name;
            EXPECT_EQ (a.state (0), State::IDLE) << c.name;
        }
    }
}

TEST (AhdsrEnvelope, AttackLevelBelowSustainWithCurve0SettlesNearHalf)
{
    Ahdsr a;
    a.set (AhdsrEnvelope::AttackLevel, -6.0f);
    a.env->startVoice (0);

    for (int i = 0; i < 20000; ++i)
        a.tick (0);

    // The accepted range, 0.503 to 0.509, leaves out the attack level itself, 0.501. The value
    // comes to rest slightly above it and the stage remains the attack, even after 20000 steps,
    // about 3.6 seconds.
    EXPECT_NEAR (a.value (0), 0.506f, 0.003f);
    EXPECT_EQ (a.state (0), State::ATTACK);
}

TEST (AhdsrEnvelope, SustainChangeGlidesOverOneBlock)
{
    Ahdsr a;
    a.env->startVoice (0);
    ASSERT_GT (a.stepsUntil (0, State::SUSTAIN), 0);

    a.set (AhdsrEnvelope::Sustain, -6.0f);
    const auto target = std::pow (10.0f, -0.3f);

    float destination[8], scratch[8];
    std::fill (destination, destination + 8, 1.0f);
    a.env->render (0, destination, scratch, 0, 8);

    // The glide runs from 1 to 0.501 in eight equal parts of about -0.0624. The first value has
    // already moved, to 0.938, and the eighth is the target, which is why the check uses i + 1.
    const auto step = (target - 1.0f) / 8.0f;

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (scratch[i], 1.0f + step * (float) (i + 1), 1e-5f) << i;

    // A second block must stay flat at the target, which shows that the glide ends with the block
    // it began in.
    a.env->render (0, destination, scratch, 0, 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (scratch[i], target, 1e-6f) << i;
}

TEST (AhdsrEnvelope, MonophonicLegatoAndRetrigger)
{
    // Retrigger off: a second key does not restart; the last key up
    // releases; the next key starts again from 0.
    {
        Ahdsr a;
        a.set (AhdsrEnvelope::Monophonic, 1.0f);
        a.set (AhdsrEnvelope::Retrigger, 0.0f);

        a.noteOn (60);
        a.env->startVoice (0);
        ASSERT_GT (a.stepsUntil (0, State::SUSTAIN), 0);

        a.noteOn (62);
        // Voice 1 begins at 1 in the sustain stage because monophonic voices share one envelope
        // state. For the same reason voice 0 can be used below to watch the effect of every key.
        EXPECT_EQ (a.env->startVoice (1), 1.0f);
        EXPECT_EQ (a.state (1), State::SUSTAIN);

        a.noteOff (60);
        EXPECT_EQ (a.state (0), State::SUSTAIN);
        a.noteOff (62);
        EXPECT_EQ (a.state (0), State::RELEASE);

        a.tick (0);
        // Makes sure the release is still well above zero, so that the low value after the next
        // key proves a restart and not a release that had already faded out.
        EXPECT_GT (a.value (0), 0.1f);
        a.noteOn (64);
        EXPECT_LT (a.env->startVoice (2), 0.05f); // from 0 again
        // Voice 3 was never started, yet it reports playing because the shared envelope is.
        EXPECT_TRUE (a.env->isPlaying (3));
    }

    // Retrigger on: a legato key restarts the attack from the current value;
    // a key that finds the envelope idle starts from 0.
    {
        Ahdsr a;
        a.set (AhdsrEnvelope::Monophonic, 1.0f);
        a.set (AhdsrEnvelope::Sustain, -6.0f);
        a.set (AhdsrEnvelope::Decay, 10.0f);

        a.noteOn (60);
        a.env->startVoice (0);
        ASSERT_GT (a.stepsUntil (0, State::SUSTAIN), 0);
        const auto held = a.value (0);

        a.noteOn (62);
        const auto restarted = a.env->startVoice (1);
        // The sustain of -6 dB leaves room above the held value of about 0.501, so a first attack
        // step upwards from there can be told apart from a restart at 0.
        EXPECT_GT (restarted, held);
        EXPECT_EQ (a.state (1), State::ATTACK);

        a.noteOff (60);
        a.noteOff (62);
        ASSERT_GT (a.stepsUntil (0, State::IDLE), 0);

        a.noteOn (64);
        EXPECT_LT (a.env->startVoice (2), 0.05f);
    }
}

TEST (AhdsrEnvelope, ValueTreeRoundTripAndMissingCurves)
{
    Ahdsr a;
    const float values[] = { 35.0f, -3.0f, 12.0f, 250.0f, -9.0f, 80.0f, 0.3f, 0.6f };

    // Relies on the eight parameters from Attack onwards being consecutive and in the order of the
    // values array.
    for (int i = 0; i < 8; ++i)
        a.set (AhdsrEnvelope::Attack + i, values[i]);

    auto tree = a.env->exportAsValueTree();
    Ahdsr b;
    b.env->restoreFromValueTree (tree);

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (b.env->getAttribute (AhdsrEnvelope::Attack + i), values[i], 1e-4f) << i;

    EXPECT_EQ (b.env->getAttribute (AhdsrEnvelope::EcoMode), 1.0f);

    // Missing curves restore as 1; missing times and levels as 0 (clamped).
    for (auto* id : { "AttackCurve", "DecayCurve", "Decay", "Sustain" })
        tree.removeProperty (id, nullptr);

    tree.setProperty ("Attack", "not a number", nullptr);
    // Restores into b, which still holds the first set of values, so the results also show that a
    // missing property replaces the old value instead of leaving it. Decay had been 250 and its
    // missing value 0 is clamped to 1; a missing sustain becomes 0 dB, which is full level and not
    // silence.
    b.env->restoreFromValueTree (tree);
    EXPECT_EQ (b.env->getAttribute (AhdsrEnvelope::AttackCurve), 1.0f);
    EXPECT_EQ (b.env->getAttribute (AhdsrEnvelope::DecayCurve), 1.0f);
    EXPECT_EQ (b.env->getAttribute (AhdsrEnvelope::Decay), 1.0f);
    EXPECT_EQ (b.env->getAttribute (AhdsrEnvelope::Sustain), 0.0f);
    EXPECT_EQ (b.env->getAttribute (AhdsrEnvelope::Attack), 0.0f);

    EXPECT_EQ (b.env->getNumChildProcessors(), 5);
    EXPECT_EQ (b.env->getChildProcessor (AhdsrEnvelope::SustainLevelChain)->getId(), "Sustain Level");
    EXPECT_EQ (b.env->getChildProcessor (5), nullptr);
    EXPECT_EQ (b.env->getDefaultValue (11), -1.0f);
    EXPECT_EQ (b.env->getAttribute (11), -1.0f);
}

TEST (AhdsrEnvelope, NoParameterInputMakesNaNOrDenormals)
{
    const float inputs[] = { 0.0f, -1.0f, 1.0f, 0.5f, 1e-40f, -1e-40f, 1e30f, -1e30f, 30001.0f, -100.0f, 6.0f,
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    // The fixed seed repeats the same parameter sets on every run, so the round printed by a
    // failure can be reproduced.
    juce::Random r (42);

    for (int round = 0; round < 200; ++round)
    {
        Ahdsr a (round % 2 == 0 ? 44100.0 : 96000.0, 256);

        for (int i = AhdsrEnvelope::Attack; i < AhdsrEnvelope::numTotalParameters; ++i)
            a.set (i, r.nextBool() ? inputs[r.nextInt (juce::numElementsInArray (inputs))] : r.nextFloat() * 200.0f - 100.0f);

        // An ASSERT inside the lambda leaves only the lambda, so the remaining steps of the round
        // still run after a failure. Zero is accepted separately because it lies below FLT_MIN
        // without being a denormal.
        auto check = [&] (float v)
        {
            ASSERT_TRUE (std::isfinite (v)) << round;
            ASSERT_TRUE (v == 0.0f || std::abs (v) >= FLT_MIN) << round << " " << v;
        };

        check (a.env->startVoice (0));

        for (int i = 0; i < 300; ++i)
            check (a.tick (0));

        a.env->stopVoice (0);

        for (int i = 0; i < 300; ++i)
            check (a.tick (0));

        // Reading the attributes back makes sure that a NaN or infinite input was not stored, even
        // if the rendered values never showed it.
        for (int i = AhdsrEnvelope::Attack; i < AhdsrEnvelope::numTotalParameters; ++i)
            ASSERT_TRUE (std::isfinite (a.env->getAttribute (i))) << i;
    }
}

TEST (AhdsrEnvelope, DisplayBufferStartsWithAttributes2To8)
{
    Ahdsr a;
    auto* buffer = a.env->getDisplayBuffer();
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->getPropertyIndex(), 2002);

    const auto& samples = buffer->getWriteBuffer();
    ASSERT_EQ (samples.getNumChannels(), 1);
    ASSERT_EQ (samples.getNumSamples(), 9);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (samples.getSample (0, i), a.env->getAttribute (AhdsrEnvelope::Attack + i)) << i;

    // The display copy follows attribute changes.
    a.set (AhdsrEnvelope::Hold, 42.0f);
    // Hold is the third value counted from Attack, hence index 2, the same order as the samples
    // compared above.
    EXPECT_EQ (a.env->AhdsrEnvelope::Base::displayValues[2], 42.0f);
}


TEST (AhdsrEnvelope, DisplayIndexUsesTheGraphsStageNumbers)
{
    Ahdsr a;
    auto* buffer = a.env->getDisplayBuffer();
    ASSERT_NE (buffer, nullptr);

    // No note yet: no stage.
    EXPECT_EQ (buffer->getUpdater().getLastDisplayIndex(), -1.0f);

    // The graph highlights 0 attack, 1 hold, 2 decay, 3 and 5 release; a
    // retriggered attack shows as the attack with its share.
    struct Case
    {
        int state;
        float uiPosition, shown;
    };

    for (const auto& c : { Case { State::ATTACK, 0.25f, 0.25f }, Case { State::HOLD, 1.5f, 1.5f }, Case { State::DECAY, 2.75f, 2.75f },
                           Case { State::SUSTAIN, 3.0f, 3.0f }, Case { State::RETRIGGER, 4.4f, 0.4f },
                           Case { State::RELEASE, 5.5f, 5.5f }, Case { State::IDLE, -1.0f, -1.0f } })
        EXPECT_FLOAT_EQ (AhdsrEnvelope::getDisplayPosition (c.state, c.uiPosition), c.shown) << c.state;

    // A played voice posts its stage; its reset posts -1 again.
    a.env->startVoice (0);
    // Names voice 0 as the last started one by hand, since the test starts it directly on the
    // envelope.
    a.env->setLastStartedVoice (0);

    for (int i = 0; i < 50; ++i)
        a.tick (0);

    EXPECT_GE (buffer->getUpdater().getLastDisplayIndex(), 0.0f);
    a.env->reset (0);
    EXPECT_EQ (buffer->getUpdater().getLastDisplayIndex(), -1.0f);
}

} // namespace
} // namespace vantor::test
