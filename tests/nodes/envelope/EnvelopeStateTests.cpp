/*
 * Checks two envelope generators and the displays fed by them by calling them directly. The AHDSR
 * tests set parameters on a shared ahdsr_base, pass the resulting times to a voice that has its
 * own modifiers, put the voice into a stage by writing its state, and then tick it sample by
 * sample. The attack/release test drives AttackReleaseState in a similar way through its gate
 * target and running flag. The display tests connect envelopes to ring buffers, whose property
 * objects force the buffer size and turn current parameters into curve data. They also cover an
 * envelope that is already destroyed and one whose values change on another thread.
 */
#include "nodes/envelope/EnvelopeState.h"
#include "nodes/envelope/VoiceManagerIcon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace nodalis;
using namespace nodalis::envelope::pimpl;
using Voice = ahdsr_base::state_base;

namespace
{
// A parameter set at 1000 Hz (one sample per millisecond) and a voice on it
// with the shared times.
struct Fixture
{
    explicit Fixture (float attackMs = 10.0f, float holdMs = 5.0f, float decayMs = 20.0f, float sustain = 0.5f, float releaseMs = 20.0f)
    {
        PrepareSpecs specs;
        specs.sampleRate = 1000.0;
        specs.numChannels = 1;
        // The rate is in place before the times are set, so the 5 ms hold becomes 5 samples. At
        // the 44100 Hz an unprepared envelope starts with, it would be 220.5.
        env.prepare (specs);
        env.setAttackCurve (0.5f);
        env.setAttackTime (attackMs);
        env.setHoldTime (holdMs);
        env.setDecayTime (decayMs);
        env.setSustainLevel (sustain);
        env.setReleaseTime (releaseMs);

        voice.reset();
        // The voice points at the env in this same object. A copied Fixture would have a voice
        // still reading the env of its source, so build each one in place.
        voice.env = &env;
        updateVoice();
    }

    // The voice keeps its own coefficients, worked out from the shared times together with its
    // modifiers, attack level and the curves. Call this again after changing one of those, or the
    // next ticks may still run on the old coefficients.
    void updateVoice()
    {
        voice.setAttackTime (env.attackTime);
        voice.setDecayTime (env.decayTime);
        voice.setReleaseTime (env.releaseTime);
    }

    // Enters the attack by writing the fields, without a note event. Only the value and the state
    // change; the modifiers and the coefficients stay as they were.
    void start() { voice.value = 0.0f; voice.state = ahdsr_base::ATTACK; }

    // Ticks until the state changes (at most limit samples); the count.
    int ticksUntilStateLeaves (int state, int limit = 100000)
    {
        // Counting starts at 1 and includes the tick that changes the state. At least one tick
        // runs even if the voice has already left the given stage, in which case the result is
        // normally 1.
        for (int i = 1; i <= limit; ++i)
        {
            voice.tick();

            if (voice.state != state)
                return i;
        }

        // A stage that never ends gives -1 rather than a hang, and one test below expects just
        // that.
        return -1;
    }

    ahdsr_base env;
    Voice voice;
};
} // namespace

TEST (AhdsrState, RunsThroughTheStagesAndReachesTheirLevels)
{
    Fixture f;
    f.start();

    // The attack reaches the peak after its time, the hold lasts its time.
    EXPECT_NEAR (f.ticksUntilStateLeaves (ahdsr_base::ATTACK), 10, 1);
    EXPECT_EQ (f.voice.value, 1.0f);
    // The tick that ended the attack is not counted as hold here, so the full 5 samples follow it.
    // An attack of 0 behaves differently, as the next test shows.
    EXPECT_EQ (f.ticksUntilStateLeaves (ahdsr_base::HOLD), 5);
    EXPECT_GT (f.ticksUntilStateLeaves (ahdsr_base::DECAY), 1);
    EXPECT_EQ (f.voice.state, ahdsr_base::SUSTAIN);
    EXPECT_NEAR (f.voice.lastSustainValue, 0.5f, 0.001f);
    // The decay may stop a little off the sustain level, hence the tolerance above, but a
    // sustaining tick returns the level exactly.
    EXPECT_EQ (f.voice.tick(), 0.5f);
    EXPECT_EQ (f.voice.getUIPosition (100.0), 3.0f);

    f.voice.state = ahdsr_base::RELEASE;
    // Sustain sits at the fixed position 3, whatever time is passed. Release starts at 5 and adds
    // the elapsed share of its time: 10 ms of 20 ms gives 5 + 0.5 = 5.5. An idle voice reports -1.
    EXPECT_FLOAT_EQ (f.voice.getUIPosition (10.0), 5.5f);
    EXPECT_GT (f.ticksUntilStateLeaves (ahdsr_base::RELEASE), 1);
    EXPECT_EQ (f.voice.value, 0.0f);
    EXPECT_EQ (f.voice.state, ahdsr_base::IDLE);
    EXPECT_EQ (f.voice.getUIPosition (10.0), -1.0f);
    EXPECT_EQ (f.voice.tick(), 0.0f);
    EXPECT_FALSE (f.voice.active);
}

TEST (AhdsrState, EdgeCasesOfTheStageRules)
{
    {
        // Attack 0: the first tick sets the level and hold counts from it.
        Fixture f (0.0f, 5.0f);
        // Set after the constructor's updateVoice and not followed by another one: with attack 0
        // the tick takes the level straight from this field.
        f.voice.voiceAttackLevel = 0.8f;
        f.start();
        EXPECT_EQ (f.voice.tick(), 0.8f);
        EXPECT_EQ (f.voice.state, ahdsr_base::HOLD);
        EXPECT_EQ (f.voice.holdCounter, 1);
        // The first tick already counted as hold sample 1, so 4 more complete the 5.
        EXPECT_EQ (f.ticksUntilStateLeaves (ahdsr_base::HOLD), 4);
    }
    {
        // An attack level below the sustain level goes straight to sustain.
        Fixture f (10.0f, 5.0f, 20.0f, 0.8f);
        f.voice.voiceAttackLevel = 0.5f;
        f.updateVoice();
        f.start();
        f.ticksUntilStateLeaves (ahdsr_base::ATTACK);
        EXPECT_EQ (f.voice.state, ahdsr_base::SUSTAIN);
        EXPECT_EQ (f.voice.value, 0.8f);
    }
    {
        // Sustain 0: the decay ends idle.
        Fixture f (1.0f, 0.0f, 10.0f, 0.0f);
        f.start();
        // The counts are ignored in this block. These calls only walk the voice through the
        // stages, and passing a stage that is already over costs a single tick.
        f.ticksUntilStateLeaves (ahdsr_base::ATTACK);
        f.ticksUntilStateLeaves (ahdsr_base::HOLD);
        f.ticksUntilStateLeaves (ahdsr_base::DECAY);
        EXPECT_EQ (f.voice.state, ahdsr_base::IDLE);
        EXPECT_EQ (f.voice.value, 0.0f);
    }
    {
        // A release factor of 0 ends at the next tick.
        Fixture f;
        f.voice.releaseTimeMod = 0.0f;
        // The modifier acts through the release coefficients, so they must be recomputed before
        // the release starts.
        f.updateVoice();
        f.voice.value = 0.7f;
        f.voice.state = ahdsr_base::RELEASE;
        EXPECT_EQ (f.voice.tick(), 0.0f);
        EXPECT_EQ (f.voice.state, ahdsr_base::IDLE);
    }
    {
        // Retrigger from sustain continues from the current value.
        Fixture f;
        f.voice.value = 0.5f;
        f.voice.state = ahdsr_base::SUSTAIN;
        f.voice.tick();
        f.voice.state = ahdsr_base::RETRIGGER;
        const auto v = f.voice.tick();
        EXPECT_EQ (f.voice.state, ahdsr_base::ATTACK);
        EXPECT_TRUE (f.voice.active);
        // A 10 ms attack at 1000 Hz climbs by roughly 0.1 a sample, so continuing from 0.5 gives
        // about 0.6. A restart from zero would give about 0.1 and fail the lower bound.
        EXPECT_GT (v, 0.5f);
        EXPECT_LT (v, 0.7f);
    }
    {
        // A decay factor of 0 jumps to the modulated sustain level.
        Fixture f;
        f.voice.decayTimeMod = 0.0f;
        f.voice.sustainLevelMod = 0.5f;
        f.updateVoice();
        EXPECT_EQ (f.voice.decayMult, 0.0f);
        // With a multiplier of 0 nothing of the old value survives, and the added part alone is
        // the new value: sustain 0.5 times modifier 0.5 is 0.25.
        EXPECT_EQ (f.voice.decayAdd, 0.25f);
    }
}

TEST (AhdsrState, LongStagesAtHighRatesStillEnd)
{
    // Float steps of long stages at high rates fall below the precision of
    // the value; the stage must still end within a few times its length.
    struct Case
    {
        // The rows below are filled in by position, so the order of these fields must match them.
        double rate;
        float attackMs, decayMs, curve, sustain, attackLevel;
        int stage, expectedNext;
        float expectedValue;
    };

    // In the first row the attack lasts 2,880,000 samples. Near the peak, a curve with base 0.01
    // rises by only about 1.6e-8 a sample, while floats just below 1 lie about 6e-8 apart, so a
    // step can round back to the same value. In the second row sustain equals the attack level, so
    // hold and decay are skipped.
    const Case cases[] = {
        { 96000.0, 30000.0f, 10.0f, 0.0f, 0.5f, 1.0f, ahdsr_base::ATTACK, ahdsr_base::HOLD, 1.0f },
        { 96000.0, 30000.0f, 10.0f, 0.25f, 1.0f, 1.0f, ahdsr_base::ATTACK, ahdsr_base::SUSTAIN, 1.0f },
        { 44100.0, 1.0f, 5000.0f, 0.5f, 0.9f, 1.0f, ahdsr_base::DECAY, ahdsr_base::SUSTAIN, 0.9f },
        { 96000.0, 1.0f, 30000.0f, 0.0f, 0.5f, 1.0f, ahdsr_base::DECAY, ahdsr_base::SUSTAIN, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, attack " << c.attackMs << " ms, decay " << c.decayMs << " ms");

        ahdsr_base env;
        PrepareSpecs specs;
        specs.sampleRate = c.rate;
        env.prepare (specs);
        env.setAttackCurve (c.curve);
        env.setDecayCurve (c.curve);
        env.setAttackTime (c.attackMs);
        env.setHoldTime (0.0f);
        env.setDecayTime (c.decayMs);
        env.setSustainLevel (c.sustain);

        Voice v;
        v.reset();
        v.env = &env;
        v.voiceAttackLevel = c.attackLevel;
        v.setAttackTime (env.attackTime);
        v.setDecayTime (env.decayTime);
        v.value = 0.0f;
        v.state = ahdsr_base::ATTACK;

        // Three times the combined length of attack and decay, about 8.6 million ticks for the
        // first row. A stage that stalls uses this up and then fails the state check instead of
        // looping forever.
        const auto limit = (long) (3.0 * c.rate * (c.attackMs + c.decayMs) / 1000.0);
        long n = 0;

        // Runs up to the stage under test, which takes no ticks when that is the attack. Both
        // loops draw on the same count n, so the limit covers the whole run.
        while (v.state != c.stage && n++ < limit)
            v.tick();

        while (v.state == c.stage && n++ < limit)
            v.tick();

        EXPECT_EQ (v.state, c.expectedNext);
        EXPECT_NEAR (v.value, c.expectedValue, 0.01f);
    }

    // An attack curve that settles below a higher sustain level still stays
    // in the attack: only a settling short of a reachable target ends it.
    Fixture f (10.0f, 5.0f, 20.0f, 0.8f);
    f.env.setAttackCurve (0.0f);
    f.voice.voiceAttackLevel = 0.5f;
    f.updateVoice();
    f.start();
    // Sustain 0.8 lies above the attack level 0.5, so the attack has to climb to 0.8 to end. A
    // power curve with base 0.01 levels out at 1 / (1 - 0.01) of its level, here 0.5 / 0.99, about
    // 0.505, and never gets there. The earlier case with curve 0.5 has a base above 1, which keeps
    // rising and does reach 0.8.
    EXPECT_EQ (f.ticksUntilStateLeaves (ahdsr_base::ATTACK, 5000), -1);
    EXPECT_NEAR (f.voice.value, 0.5f / 0.99f, 0.001f);
}

TEST (AhdsrState, CurvesAndSharedCoefficients)
{
    ahdsr_base env;

    // The middle setting is a case of its own. The pairs for 0.75 and 1 fit 200 * (curve - 0.5),
    // which would give 0 at 0.5, yet 1.2 is expected there.
    for (auto [curve, base] : { std::pair { 0.0f, 0.01f }, { 0.5f, 1.2f }, { 1.0f, 100.0f }, { 0.75f, 50.0f } })
    {
        env.setAttackCurve (curve);
        EXPECT_FLOAT_EQ (env.attackBase, base) << curve;
    }

    // Clamping and derived values.
    env.setDecayCurve (1.0f);
    EXPECT_FLOAT_EQ (env.targetRatio, 1e-4f);
    env.setDecayCurve (0.0f);
    EXPECT_FLOAT_EQ (env.targetRatio, 1e-7f);
    env.setDecayTime (0.0f);
    // Times are limited at both ends: a decay of 0 becomes 1 ms, and a huge release becomes 30
    // seconds.
    EXPECT_EQ (env.decayTime, 1.0f);
    env.setReleaseTime (1e9f);
    EXPECT_EQ (env.releaseTime, 30000.0f);
    env.setHoldTime (10.0f);
    // This env was never prepared, so 441 samples for 10 ms also fixes the starting rate at 44100
    // Hz.
    EXPECT_FLOAT_EQ (env.holdSamples, 441.0f);
    env.setSustainLevel (2.0f);
    EXPECT_EQ (env.sustainLevel, 1.0f);
    // Display value 4 holds the sustain level in decibels, so the clamped level 1 reads as 0.
    EXPECT_FLOAT_EQ (env.displayValues[4], 0.0f);

    // A base of exactly 1 (curve 0.495) still rises in a straight line.
    Fixture f;
    f.env.setAttackCurve (0.495f);
    f.updateVoice();
    f.start();
    EXPECT_NEAR (f.ticksUntilStateLeaves (ahdsr_base::ATTACK), 10, 1);
    EXPECT_EQ (f.voice.state, ahdsr_base::HOLD);
}

TEST (AhdsrState, AttackCurvesWithABaseNearOneReachTheAttackLevelInTheAttackTime)
{
    // Curves around 0.495 and 0.505 give bases at or next to 1, where the
    // power curve's step is a quotient of two vanishing differences (and a
    // float step that rounds away the curve's slope); the attack then runs
    // in a straight line. Curves a little further out keep their curve and
    // the same timing.
    const std::pair<float, float> cases[] = { { 0.495f, 100.0f }, { 0.505f, 100.0f }, { 0.49499f, 100.0f }, { 0.50501f, 100.0f },
                                              { 0.5050045f, 1000.0f }, { 0.495004f, 1000.0f }, { 0.4949f, 100.0f }, { 0.5052f, 100.0f } };

    for (auto [curve, attackMs] : cases)
    {
        // Seven decimals are needed to tell rows such as 0.5050045 and 0.505 apart in a failure
        // message.
        SCOPED_TRACE (juce::String (curve, 7) + " " + juce::String (attackMs) + " ms");
        // Sustain 0.3 stays below the attack level 0.8, so the attack aims at 0.8 and leads into
        // the hold rather than straight to sustain.
        Fixture f (attackMs, 5.0f, 20.0f, 0.3f);
        PrepareSpecs specs;
        specs.sampleRate = 44100.0;
        specs.numChannels = 1;
        f.env.prepare (specs);
        f.env.setAttackCurve (curve);
        f.voice.voiceAttackLevel = 0.8f;
        // The constructor worked out the coefficients at 1000 Hz. They have to be recomputed now
        // that rate, curve and attack level have changed.
        f.updateVoice();
        f.start();

        // Within a sample or two, or the rounding of float steps over long
        // attacks (0.05 %).
        const auto samples = juce::roundToInt (44.1f * attackMs);
        // 100 ms is 4410 samples with a tolerance of 2; 1000 ms is 44100 samples with a tolerance
        // of 22.
        EXPECT_NEAR (f.ticksUntilStateLeaves (ahdsr_base::ATTACK), samples, juce::jmax (2, samples / 2000));
        EXPECT_EQ (f.voice.state, ahdsr_base::HOLD);
        EXPECT_EQ (f.voice.value, 0.8f);
    }
}

TEST (AhdsrState, BadParametersNeverReachTheOutput)
{
    // Zero, the smallest denormal, both infinities, NaN, a negative number and a huge finite one,
    // so that a range check that handles one kind but lets another through is noticed.
    const float bad[] = { 0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -1.0f, 1e30f };

    using Setter = void (ahdsr_base::*) (float) noexcept;
    const Setter setters[] = { &ahdsr_base::setAttackTime, &ahdsr_base::setHoldTime, &ahdsr_base::setDecayTime,
                               &ahdsr_base::setReleaseTime, &ahdsr_base::setSustainLevel, &ahdsr_base::setAttackCurve,
                               &ahdsr_base::setDecayCurve };
    float Voice::*const mods[] = { &Voice::attackTimeMod, &Voice::decayTimeMod, &Voice::sustainLevelMod,
                                   &Voice::releaseTimeMod, &Voice::voiceAttackLevel };

    for (size_t s = 0; s < std::size (setters); ++s)
    {
        for (auto b : bad)
        {
            Fixture f;
            (f.env.*setters[s]) (b);

            for (auto m : mods)
            {
                // The same bad value sits in one shared parameter and one voice modifier at once,
                // which also covers products such as zero times infinity.
                f.voice.*m = b;
                f.updateVoice();

                for (int st : { ahdsr_base::ATTACK, ahdsr_base::RETRIGGER, ahdsr_base::RELEASE })
                {
                    // The value is not reset between stages, so anything bad left by one stage
                    // would carry into the next.
                    f.voice.state = st;

                    for (int i = 0; i < 200; ++i)
                    {
                        const auto v = f.voice.tick();
                        // isnormal rejects denormals as well as infinities and NaN, and zero has
                        // to be allowed separately. ASSERT leaves the test at the first bad sample
                        // instead of reporting thousands.
                        ASSERT_TRUE (v == 0.0f || std::isnormal (v)) << "setter " << s << " value " << b << " sample " << i;
                    }

                    EXPECT_TRUE (std::isfinite (f.voice.getUIPosition (b)));
                }

                // Back to neutral, so the next modifier is tried without this one still being bad.
                f.voice.*m = 1.0f;
            }
        }
    }
}

//==============================================================================
TEST (AttackReleaseState, RisesSettlesAndFalls)
{
    AttackReleaseState s;
    s.attackMs = 10.0f;
    s.releaseMs = 10.0f;
    s.updateCoefficients();
    EXPECT_EQ (s.attackCoef, 0.0);   // no rate yet

    s.rate = 1000.0;
    s.updateCoefficients();
    s.updateDeltas();
    // The coefficient is the share of the distance left after one sample. Over the 10 samples of a
    // 10 ms attack it shrinks to 1 %.
    EXPECT_NEAR (std::pow (s.attackCoef, 10.0), 0.01, 1e-9);
    EXPECT_DOUBLE_EQ (s.attackDelta, 0.1);
    // The linear steps differ: the attack moves by 1 / 10 a sample, the release by only 0.09.
    EXPECT_DOUBLE_EQ (s.releaseDelta, 0.09);

    s.curve = 0.5f;
    s.gateTarget = 1.0f;
    s.running = true;

    for (int i = 0; i < 9; ++i)
        s.tick();

    EXPECT_TRUE (s.running);
    // The tenth step of 0.1 completes the rise, and that same tick clears running and opens the
    // gate output.
    EXPECT_NEAR (s.tick(), 1.0f, 1e-6f);
    EXPECT_FALSE (s.running);
    EXPECT_TRUE (s.gateOut);
    EXPECT_EQ (s.tick(), 1.0f);

    s.gateTarget = 0.0f;
    s.running = true;
    // The first falling sample is one release step below the top: 1 - 0.09.
    EXPECT_NEAR (s.tick(), 0.91f, 1e-6f);
    EXPECT_FALSE (s.gateOut && ! s.running);
}

//==============================================================================
TEST (EnvelopeDisplays, PropertyObjectsSizeAndDrawTheEnvelopes)
{
    // The registry makes both classes.
    ahdsr_base env;
    simple_ar_base ar;
    vantor::SimpleRingBuffer::Ptr ahdsrRing = new vantor::SimpleRingBuffer();
    vantor::SimpleRingBuffer::Ptr arRing = new vantor::SimpleRingBuffer();

    // Attaching an envelope only records on the ring which property class it wants. The object
    // itself is created by refreshPropertyObject below.
    env.setExternalData (ostrin::ExternalData (ahdsrRing.get()), 0);
    ar.setExternalData (ostrin::ExternalData (arRing.get()), 0);
    EXPECT_EQ (ahdsrRing->getPropertyIndex(), 2002);
    EXPECT_EQ (arRing->getPropertyIndex(), 2001);
    ahdsrRing->refreshPropertyObject();
    arRing->refreshPropertyObject();
    ASSERT_EQ (ahdsrRing->getPropertyObject()->getClassIndex(), 2002);
    ASSERT_EQ (arRing->getPropertyObject()->getClassIndex(), 2001);

    // Resizes are forced to the sizes the displays need.
    ahdsrRing->setRingBufferSize (2, 512);
    arRing->setRingBufferSize (2, 512);

    EXPECT_EQ (ahdsrRing->getWriteBuffer().getNumSamples(), 9);
    EXPECT_EQ (ahdsrRing->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (arRing->getWriteBuffer().getNumSamples(), 1024);

    int length = 512;
    // The length is passed by reference and corrected in place. The result is true only if it was
    // already right, so the second call succeeds with 9.
    EXPECT_FALSE (ahdsrRing->validateLength (length));
    EXPECT_EQ (length, 9);
    EXPECT_TRUE (ahdsrRing->validateLength (length));

    // The AHDSR transform shows the current parameters.
    env.setAttackTime (100.0f);
    env.setSustainLevel (0.5f);
    auto properties = ahdsrRing->getPropertyObject();
    juce::AudioSampleBuffer nine (1, 9);
    nine.clear();
    properties->transformReadBuffer (nine);
    EXPECT_EQ (nine.getSample (0, 0), 100.0f);
    // Slot 4 is in decibels: 20 * log10(0.5) is about -6.02. Slot 0 is the attack in milliseconds.
    EXPECT_NEAR (nine.getSample (0, 4), -6.02f, 0.01f);

    ahdsrRing->setupReadBuffer (ahdsrRing->getReadBuffer());
    // createPath draws from the ring's own read buffer, so that buffer has to be filled with the
    // transformed values first.
    properties->transformReadBuffer (ahdsrRing->getReadBuffer());
    const juce::Rectangle<float> area (50.0f, 50.0f, 206.0f, 106.0f);
    const auto outline = properties->createPath ({}, {}, area, 0.0);
    ASSERT_FALSE (outline.isEmpty());
    // The path uses coordinates local to the area, with a margin of 3 on each side. The area's
    // origin of 50 does not appear, and the bottom is 106 - 3 = 103.
    EXPECT_EQ (outline.getBounds().getTopLeft(), juce::Point<float> (3.0f, 3.0f));
    EXPECT_LE (outline.getBounds().getRight(), 203.0f);
    EXPECT_EQ (outline.getBounds().getBottom(), 103.0f);

    // A buffer that does not hold nine samples draws nothing.
    juce::AudioSampleBuffer ten (1, 10);
    ten.clear();
    // makeCopyOf resizes the read buffer directly, which gets a length in that the ring's own
    // resize would have forced back to 9.
    ahdsrRing->getReadBuffer().makeCopyOf (ten);
    EXPECT_TRUE (properties->createPath ({}, {}, area, 0.0).isEmpty());

    // The attack/release curve: attack, release and 100 ms in 512 samples.
    EXPECT_NEAR (simple_ar_base::PropertyObject::getDisplayRate (100.0, 100.0), 1706.67, 0.01);

    ar.setDisplayValue (0, 100.0);
    ar.setDisplayValue (1, 100.0);
    ar.setDisplayValue (2, 0.5);
    ar.setDisplayValue (3, 0.25);
    // Value 3 is passed on to the ring as the display position, unlike the first three, which
    // shape the curve.
    EXPECT_EQ (arRing->getUpdater().getLastDisplayIndex(), 0.25f);

    juce::AudioSampleBuffer curve (1, 1024);
    curve.clear();
    arRing->getPropertyObject()->transformReadBuffer (curve);
    const auto* c = curve.getReadPointer (0);
    const auto peak = std::max_element (c, c + 1024) - c;
    EXPECT_NEAR (c[peak], 1.0f, 1e-6f);
    EXPECT_NEAR ((double) peak, 170.7, 2.0);   // 100 ms at 1706.67 Hz
    EXPECT_EQ (c[1023], 0.0f);
    // 100 samples past the peak is about 59 ms into the 100 ms release, so the curve must still be
    // above zero.
    EXPECT_GT (c[peak + 100], 0.0f);

    // Once the envelope is gone the transforms leave the buffer alone.
    auto arProperties = arRing->getPropertyObject();
    // The ring pointers are declared after the envelopes and so are released first. Detaching here
    // ends the connection while both sides still exist.
    ar.setExternalData ({}, -1);
    env.setExternalData ({}, -1);
}

TEST (EnvelopeDisplays, APreparedStereoRingTakesTheDisplaySizeWhenTheObjectArrives)
{
    // A stereo-prepared envelope sizes its ring (still with the plain
    // object) before the data slot installs the object the display asks for.
    for (const bool attackRelease : { false, true })
    {
        SCOPED_TRACE (attackRelease ? "attack/release" : "AHDSR");

        ahdsr_base ahdsr;
        simple_ar_base ar;
        // The cast gives both branches the same base type. Without it the conditional would have
        // two different envelope classes and no common type to refer to.
        nodalis::data::display_buffer_base<true>& node = attackRelease ? static_cast<nodalis::data::display_buffer_base<true>&> (ar) : ahdsr;

        PrepareSpecs specs;
        specs.sampleRate = 44100.0;
        specs.numChannels = 2;
        node.prepare (specs);

        vantor::SimpleRingBuffer::Ptr ring = new vantor::SimpleRingBuffer();
        node.setExternalData (ostrin::ExternalData (ring.get()), 0);
        EXPECT_EQ (ring->getWriteBuffer().getNumChannels(), 2);

        ring->refreshPropertyObject();
        EXPECT_EQ (ring->getWriteBuffer().getNumChannels(), 1);
        EXPECT_EQ (ring->getWriteBuffer().getNumSamples(), attackRelease ? simple_ar_base::DisplayLength : ahdsr_base::NumDisplayValues);

        node.setExternalData ({}, -1);
    }

    // A new ring without a size keeps none until its writer sizes it.
    vantor::SimpleRingBuffer::Ptr fresh = new vantor::SimpleRingBuffer();
    // Installing the object must not force 9 samples onto an empty ring, and the object must
    // accept having no envelope behind it.
    fresh->setPropertyObject (new ahdsr_base::AhdsrRingBufferProperties (nullptr));
    EXPECT_EQ (fresh->getWriteBuffer().getNumSamples(), 0);
}

TEST (EnvelopeDisplays, TransformsStopWhenTheEnvelopeIsGone)
{
    vantor::SimpleRingBuffer::PropertyObject::Ptr properties;

    {
        simple_ar_base ar;
        properties = vantor::SimpleRingBuffer::createPropertyObject (2001, &ar);
        // Non-zero times give a live envelope a curve to draw, so the silent buffer below shows
        // that the transform really stopped. The property object outlives the block because the
        // pointer outside still holds it.
        ar.setDisplayValue (0, 10.0);
        ar.setDisplayValue (1, 10.0);
    }

    juce::AudioSampleBuffer b (1, 1024);
    b.clear();
    properties->transformReadBuffer (b);
    EXPECT_EQ (b.getMagnitude (0, 1024), 0.0f);

    {
        ahdsr_base env;
        properties = vantor::SimpleRingBuffer::createPropertyObject (2002, &env);
    }

    juce::AudioSampleBuffer nine (1, 9);
    nine.clear();
    properties->transformReadBuffer (nine);
    EXPECT_EQ (nine.getMagnitude (0, 9), 0.0f);
}

TEST (EnvelopeDisplays, VoiceManagerIconDrawsIntoAnImage)
{
    auto icon = nodalis::envelope::createVoiceManagerIcon();
    ASSERT_FALSE (icon.isEmpty());

    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        icon.applyTransform (icon.getTransformToScaleToFit (image.getBounds().toFloat(), true));
        g.fillPath (icon);
    }

    int lit = 0;

    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            lit += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    // Of 1024 pixels more than 100 but not all must be touched, which rules out both a nearly
    // empty icon and a filled square.
    EXPECT_GT (lit, 100);
    EXPECT_LT (lit, 32 * 32);
}

TEST (EnvelopeDisplayThreads, DisplaysTransformWhileParametersChangeElsewhere)
{
    ahdsr_base env;
    simple_ar_base ar;
    auto ahdsrProperties = vantor::SimpleRingBuffer::createPropertyObject (ahdsr_base::PropertyClassIndex, &env);
    auto arProperties = vantor::SimpleRingBuffer::createPropertyObject (simple_ar_base::PropertyClassIndex, &ar);
    // Keep fatal assertions ahead of the thread: ASSERT returns from the test, and destroying a
    // std::thread that has not been joined terminates the program.
    ASSERT_TRUE (ahdsrProperties != nullptr && arProperties != nullptr);

    std::atomic<bool> done { false };

    std::thread loader ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            env.setAttackTime ((float) (i % 100));
            env.setSustainLevel ((float) (i % 10) * 0.1f);
            env.setAttackCurve ((float) (i % 3) * 0.5f);
            ar.setDisplayValue (i % 3, (double) (i % 50));
        }

        // Set after the last parameter change, so the main loop keeps transforming for as long as
        // the values are moving.
        done = true;
    });

    juce::AudioSampleBuffer nine (1, ahdsr_base::NumDisplayValues), curve (1, simple_ar_base::DisplayLength);

    while (! done)
    {
        ahdsrProperties->transformReadBuffer (nine);
        arProperties->transformReadBuffer (curve);
    }

    loader.join();

    // Run once more after the join, when nothing changes any longer. The last pass has i = 1999,
    // so the attack must read 99 ms; this holds even if the loader finished before the loop above
    // ran at all.
    ahdsrProperties->transformReadBuffer (nine);
    EXPECT_EQ (nine.getSample (0, 0), env.attackTime);
}
