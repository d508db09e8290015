/*
 * Checks an envelope that reads its attack and release levels from two curves of 512 positions.
 * Each tick moves a position by a rate of 512 divided by the segment's ticks, and the segment ends
 * when the position passes the end of the table. An attack takes its first step inside startVoice,
 * so the ticks counted afterwards are one fewer than the segment has, whereas a release takes its
 * first step in the first tick after stopVoice. The time chains scale a segment when a voice
 * starts.
 */
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "tests/modules/modulators/EnvelopeTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct TableEnvelopes : public EnvelopeFixture<TableEnvelope>
{
    // A curve of two points from y0 to y1, used where a test needs to know the level at which an
    // attack begins or ends.
    static juce::Array<Table::CurvePoint> line (float y0, float y1)
    {
        juce::Array<Table::CurvePoint> points;
        points.add ({ 0.0f, y0, 0.5f });
        points.add ({ 1.0f, y1, 0.5f });
        return points;
    }
};

TEST_F (TableEnvelopes, RowDefaultsAndRates)
{
    EXPECT_EQ (env.getName(), "Table Envelope");
    EXPECT_EQ (env.getDescription(), "A Envelope that uses two Tables for the attack and release time.");
    EXPECT_EQ (env.getChildProcessor (0)->getId(), "AttackTime Modulation");
    EXPECT_EQ (env.getChildProcessor (1)->getId(), "ReleaseTime Modulation");
    // An index past the two chains gives the release chain rather than null.
    EXPECT_EQ (env.getChildProcessor (7)->getId(), "ReleaseTime Modulation");
    EXPECT_EQ (env.getAttribute (TableEnvelope::Attack), 20.0f);
    EXPECT_EQ (env.getDefaultValue (TableEnvelope::Release), 20.0f);
    EXPECT_EQ (env.getDefaultValue (9), -1.0f);

    // 20 ms at 5512.5 Hz: 110.25 ticks over 512 positions.
    EXPECT_NEAR (env.getAttackRate(), 512.0 / 110.25, 1.0e-9);

    // The release curve falls from 1 to 0.
    EXPECT_NEAR (env.getReleaseTable()->getValueAt (0.0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (env.getReleaseTable()->getValueAt (1.0), 0.0f, 1.0e-6f);
    // The table's horizontal axis shows time: half of the 20 ms release reads as 10 ms.
    EXPECT_EQ (env.getReleaseTable()->getXText (0.5f), "10 ms");

    // A time of 0 moves 512 positions per tick: one tick for the segment.
    env.setInternalAttribute (TableEnvelope::Attack, 0.0f);
    EXPECT_EQ (env.getAttackRate(), 512.0);
}

// The default rate is 512 / 110.25 = 4.64. After 110 steps the position is 510.8 and after 111 it
// is 515.5, so 111 steps are needed, one of them in the start. At a chain value of 0.5 the 10 ms
// attack needs 56 steps, which leaves 55. At 0.001 the attack lasts 0.11 ticks, so the step in the
// start already passes the end.
TEST_F (TableEnvelopes, SegmentLengthsFollowTimesAndChains)
{
    struct Case { const char* what; float attack; float chainValue; int attackTicks; bool startsInSustain; };

    const Case cases[] = {
        { "default", 20.0f, 1.0f, 110, false },  // 111 ticks, the first in the start
        { "halved by the chain", 20.0f, 0.5f, 55, false },
        { "attack 0", 0.0f, 1.0f, 0, true },
        { "chain at the floor", 20.0f, 0.001f, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new envelope per case, so that a modulator added for one case does not scale the next.
        TableEnvelope e (&mc, "e", 4, Modulation::GainMode);

        if (c.chainValue != 1.0f)
        {
            auto* array = new ArrayModulator (&mc, "a", 4, Modulation::GainMode);
            // Slider 60 matches the note sent below; the other sliders keep their default.
            array->setInternalAttribute (60, c.chainValue);
            dynamic_cast<ModulatorChain*> (e.getChildProcessor (0))->getHandler()->add (array, nullptr);
        }

        e.prepareToPlay (44100.0, 512);
        e.setInternalAttribute (TableEnvelope::Attack, c.attack);
        // Must precede startVoice: the modulator in the chain picks its slider from this event.
        e.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));

        const auto first = e.startVoice (0);

        if (c.startsInSustain)
        {
            EXPECT_EQ (first, 1.0f);
            EXPECT_EQ (e.getState (0)->stage, TableEnvelope::SustainStage);
            continue;
        }

        EXPECT_EQ (first, 0.0f); // the rising curve's start
        int n = 0;

        // The limit of 1000 ends the loop if the attack never leaves its stage; the count check
        // then fails.
        for (; n < 1000 && e.getState (0)->stage == TableEnvelope::AttackStage; ++n)
        {
            float d = 1.0f, s = 0.0f;
            e.render (0, &d, &s, 0, 1);
        }

        EXPECT_EQ (n, c.attackTicks);
        EXPECT_EQ (e.getState (0)->stage, TableEnvelope::SustainStage);
    }
}

TEST_F (TableEnvelopes, ReleaseScalesTheCurveAndEnds)
{
    env.startVoice (0);
    for (int i = 0; i < 40; ++i)
        tick (0);

    // A note-off in the attack: the release curve scaled by the value reached.
    const auto reached = env.getState (0)->value;
    ASSERT_GT (reached, 0.2f);
    ASSERT_LT (reached, 0.5f);
    env.stopVoice (0);
    // The first release tick reads the curve one step in, at 4.64 / 512 = 0.009, and multiplies it
    // by the level reached.
    EXPECT_NEAR (tick (0), reached * env.getReleaseTable()->getValueAt (env.getReleaseRate() / 512.0), 1.0e-5f);
    // 20 ms: the position passes 512 on the 111th release tick.
    EXPECT_EQ (ticksUntil (0, TableEnvelope::IdleStage), 110);
    EXPECT_FALSE (env.isPlaying (0));

    // Release 0 ends on the first release tick.
    env.setInternalAttribute (TableEnvelope::Release, 0.0f);
    env.startVoice (1);
    env.stopVoice (1);
    EXPECT_EQ (tick (1), 0.0f);
    EXPECT_EQ (env.getState (1)->stage, TableEnvelope::IdleStage);
}

// When the attack curve ends at 0 there is nothing to sustain, so the voice goes on to its release
// by itself and becomes free. Without this a voice with a one-shot curve would stay busy until its
// key is released.
TEST_F (TableEnvelopes, AnAttackEndingInSilenceEndsThePolyphonicVoiceWithoutANoteOff)
{
    juce::Array<Table::CurvePoint> upAndDown;
    upAndDown.add ({ 0.0f, 0.0f, 0.5f });
    upAndDown.add ({ 0.5f, 1.0f, 0.5f });
    upAndDown.add ({ 1.0f, 0.0f, 0.5f });
    env.getAttackTable()->setPoints (upAndDown);

    env.startVoice (2);
    EXPECT_EQ (ticksUntil (2, TableEnvelope::ReleaseStage), 110);
    EXPECT_GT (ticksUntil (2, TableEnvelope::IdleStage), 0);
    EXPECT_FALSE (env.isPlaying (2));

    // The same curve ending at 0.5 holds its sustain.
    env.getAttackTable()->setPoints (line (0.0f, 0.5f));
    env.startVoice (3);
    EXPECT_EQ (ticksUntil (3, TableEnvelope::SustainStage), 110);
    EXPECT_TRUE (env.isPlaying (3));
}

// Unlike a polyphonic start, which begins at the curve's first value at once, a retrigger walks
// from the current level to that value in fixed steps and only then enters the attack.
TEST_F (TableEnvelopes, MonophonicRetriggerGlidesToTheAttackStart)
{
    env.setInternalAttribute (TableEnvelope::Monophonic, 1.0f);
    env.setInternalAttribute (TableEnvelope::Retrigger, 1.0f);
    env.getAttackTable()->setPoints (line (0.2f, 1.0f));

    env.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));
    env.startVoice (0);
    EXPECT_EQ (ticksUntil (0, TableEnvelope::SustainStage), 110);
    EXPECT_NEAR (env.getState (0)->value, 1.0f, 0.01f);

    // A second key: from about 1 down to 0.2 in steps of 0.005.
    env.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, 62, 100, 1));
    env.startVoice (1);
    EXPECT_EQ (env.getState (1)->stage, TableEnvelope::RetriggerStage);
    const auto ticks = ticksUntil (1, TableEnvelope::AttackStage);
    // (1 - 0.2) / 0.005 = 160 ticks. The tolerance covers a sustain level that is not exactly 1.
    EXPECT_NEAR (ticks, 160, 3);
    EXPECT_NEAR (env.getState (1)->value, 0.2f, 1.0e-5f);
}

TEST_F (TableEnvelopes, NegativeTimesAreStoredAsZeroAndTheStateRoundTrips)
{
    env.setInternalAttribute (TableEnvelope::Attack, -30.0f);
    // NaN is stored as 0, like a negative time, so it cannot reach the rate calculation; a time of
    // 0 gives the rate of 512.
    env.setInternalAttribute (TableEnvelope::Release, std::nanf (""));
    EXPECT_EQ (env.getAttribute (TableEnvelope::Attack), 0.0f);
    EXPECT_EQ (env.getAttribute (TableEnvelope::Release), 0.0f);
    EXPECT_EQ (env.getReleaseRate(), 512.0);

    env.setInternalAttribute (TableEnvelope::Attack, 35.0f);
    env.getAttackTable()->setPoints (line (0.1f, 0.9f));
    const auto tree = env.exportAsValueTree();
    EXPECT_TRUE (tree.hasProperty ("AttackTableData"));
    EXPECT_TRUE (tree.hasProperty ("ReleaseTableData"));

    TableEnvelope restored (&mc, "env", 4, Modulation::GainMode);
    restored.restoreFromValueTree (tree);
    // Comparing the two exported trees covers the times, both tables and the chains in one check.
    EXPECT_TRUE (restored.exportAsValueTree().isEquivalentTo (tree));

    // A stored negative release restores as 0: the release ends at once.
    auto negative = tree.createCopy();
    negative.setProperty ("Release", -100.0, nullptr);
    // Prepared before the restore, so the restore itself has to bring the release rate up to date.
    restored.prepareToPlay (44100.0, 512);
    restored.restoreFromValueTree (negative);
    EXPECT_EQ (restored.getAttribute (TableEnvelope::Release), 0.0f);
    restored.startVoice (0);
    restored.stopVoice (0);
    float d = 1.0f, s = 0.0f;
    restored.render (0, &d, &s, 0, 1);
    EXPECT_FALSE (restored.isPlaying (0));
}

// A stored time just above 0 gives a step far beyond the table: the
// segment ends on its first tick instead of running on for ever.
TEST_F (TableEnvelopes, TimesJustAboveZeroEndTheirSegmentOnTheFirstTick)
{
    // At 5.5125 ticks per ms, 1e-12 ms gives a step of about 9e13 positions, more than a 32-bit
    // integer holds, and 1e-40 ms gives about 9e41, more than a float holds. The position must
    // still compare as past the end.
    for (auto ms : { 1.0e-30f, 1.0e-40f, 1.0e-12f })
    {
        juce::ValueTree v ("Processor");
        v.setProperty ("Attack", (double) ms, nullptr);
        v.setProperty ("Release", (double) ms, nullptr);
        env.restoreFromValueTree (v);

        env.startVoice (0);
        // The limit of 2 keeps the wait short if the segment does not end.
        EXPECT_EQ (ticksUntil (0, TableEnvelope::SustainStage, 2), 1) << ms;

        env.stopVoice (0);
        EXPECT_EQ (ticksUntil (0, TableEnvelope::IdleStage, 2), 1) << ms;
        EXPECT_FALSE (env.isPlaying (0)) << ms;
    }
}

} // namespace
} // namespace vantor::test
