/*
 * Checks the modulators that compute one value per note: constant, velocity, array, key number and
 * random. A note-on event makes the module compute its value, which the tests then read back as
 * the pending value, with no voice started. Further tests cover parameter thresholds, stored state
 * and linking a table or slider pack that belongs to another module. The last test starts notes on
 * one thread while another replaces the linked object, which is the access the slot lock has to
 * guard.
 */
#include "modules/modulators/VoiceStartModulators.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace vantor::test
{
namespace
{

// The event has to come first, since it is what computes the pending value. The result is the raw
// value, before any intensity is applied.
float valueFor (VoiceStartModulator& m, int note, int velocity)
{
    m.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, note, velocity, 1));
    return m.getPendingValue();
}

// Gives 0.25 for every input, so a result of 0.25 shows that the value went through the table.
juce::Array<Table::CurvePoint> flatAtQuarter()
{
    juce::Array<Table::CurvePoint> points;
    points.add ({ 0.0f, 0.25f, 0.5f });
    points.add ({ 1.0f, 0.25f, 0.5f });
    return points;
}

struct VoiceStartModulators : public ::testing::Test
{
    TreeTestController mc;
};

TEST_F (VoiceStartModulators, IdentitiesComeFromTheirRows)
{
    ConstantModulator c (&mc, "c", 8, Modulation::GainMode);
    VelocityModulator v (&mc, "v", 8, Modulation::GainMode);
    ArrayModulator a (&mc, "a", 8, Modulation::GainMode);

    // The casts give the list one element type; three different pointer types could not be
    // deduced.
    for (Processor* p : { (Processor*) &c, (Processor*) &v, (Processor*) &a })
    {
        const auto* row = ModuleTypeLists::findType (p->getType().toString());
        // Ends the test before the row is dereferenced if the type is not registered.
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (p->getName(), row->displayName);
        EXPECT_EQ (p->getDescription(), row->description);
    }

    EXPECT_EQ (v.getNumParameters(), 3);
    EXPECT_EQ (v.getIdentifierForParameterIndex (2).toString(), "DecibelMode");
    // The array's sliders are reached through attribute indices, yet they do not count as
    // parameters.
    EXPECT_EQ (a.getNumParameters(), 0);
}

// In a gain chain the intensity i mixes the value in as 1 - i + i * value. A constant of 0 thus
// makes the factor 1 - i, for example 0.5 at intensity 0.5.
TEST_F (VoiceStartModulators, ConstantIsZeroInAGainChainAndOneElsewhere)
{
    ConstantModulator gain (&mc, "g", 8, Modulation::GainMode);
    ConstantModulator pitch (&mc, "p", 8, Modulation::PitchMode);

    EXPECT_EQ (valueFor (gain, 60, 100), 0.0f);
    EXPECT_EQ (valueFor (pitch, 60, 100), 1.0f);
}

TEST_F (VoiceStartModulators, VelocityCurve)
{
    struct Case { int velocity; bool inverted, decibels; float expected; };

    const Case cases[] = {
        { 127, false, false, 1.0f },
        { 0, false, false, 0.0f },
        { 0, true, false, 1.0f },
        { 127, true, false, 0.0f },
        { 127, false, true, 1.0f },
        { 0, false, true, 0.0f }, // the -100 dB floor is silence, not 10^-5
        { 0, true, true, 1.0f },
    };

    for (const auto& c : cases)
    {
        // A new modulator per case, so no flag carries over from the case before.
        VelocityModulator v (&mc, "v", 8, Modulation::GainMode);
        v.setInternalAttribute (VelocityModulator::Inverted, c.inverted ? 1.0f : 0.0f);
        v.setInternalAttribute (VelocityModulator::DecibelMode, c.decibels ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (valueFor (v, 60, c.velocity), c.expected) << c.velocity << " " << c.inverted << " " << c.decibels;
    }

    // Half the velocity range in decibel mode is -50 dB.
    VelocityModulator v (&mc, "v", 8, Modulation::GainMode);
    v.setInternalAttribute (VelocityModulator::DecibelMode, 1.0f);
    const auto x = 64.0f / 127.0f;
    // 64 / 127 = 0.504 maps to -49.6 dB, a gain of about 0.0033. Decibel mode spreads the velocity
    // range over 100 dB, with 127 at 0 dB.
    EXPECT_NEAR (valueFor (v, 60, 64), std::pow (10.0f, (x * 100.0f - 100.0f) / 20.0f), 1.0e-6f);
}

TEST_F (VoiceStartModulators, VelocityFlagThresholds)
{
    VelocityModulator v (&mc, "v", 8, Modulation::GainMode);

    // Both flags are switched on first, so that the zeros read below show 0.99 turning them off
    // and not a default left in place.
    v.setInternalAttribute (VelocityModulator::Inverted, 1.0f);
    v.setInternalAttribute (VelocityModulator::UseTable, 1.0f);
    EXPECT_EQ (v.getAttribute (VelocityModulator::Inverted), 1.0f);

    // Only exactly 1 turns these on.
    v.setInternalAttribute (VelocityModulator::Inverted, 0.99f);
    v.setInternalAttribute (VelocityModulator::UseTable, 0.99f);
    EXPECT_EQ (v.getAttribute (VelocityModulator::Inverted), 0.0f);
    EXPECT_EQ (v.getAttribute (VelocityModulator::UseTable), 0.0f);

    // This flag uses another rule: on from 0.5 upwards.
    v.setInternalAttribute (VelocityModulator::DecibelMode, 0.5f);
    EXPECT_EQ (v.getAttribute (VelocityModulator::DecibelMode), 1.0f);
    v.setInternalAttribute (VelocityModulator::DecibelMode, 0.49f);
    EXPECT_EQ (v.getAttribute (VelocityModulator::DecibelMode), 0.0f);

    // An unknown index reads as 0 here, where the random modulator below gives -1.
    EXPECT_EQ (v.getAttribute (7), 0.0f);
}

TEST_F (VoiceStartModulators, VelocityTableShapesTheValueAndShowsVelocities)
{
    VelocityModulator v (&mc, "v", 8, Modulation::GainMode);
    auto* table = v.getVelocityTable();
    ASSERT_NE (table, nullptr);
    // The axis is labelled in velocities: 0.5 * 127 = 63.5, shown as 64.
    EXPECT_EQ (table->getXText (0.5f), "64");

    // A flat table at 0.25.
    table->setPoints (flatAtQuarter());
    v.setInternalAttribute (VelocityModulator::UseTable, 1.0f);
    // Without the table a velocity of 100 would give 0.79.
    EXPECT_NEAR (valueFor (v, 60, 100), 0.25f, 1.0e-4f);
}

TEST_F (VoiceStartModulators, VelocityStateRoundTripsAndReadsTheTableOnlyWhenUsed)
{
    VelocityModulator v (&mc, "v", 8, Modulation::GainMode);
    v.getVelocityTable()->setPoints (flatAtQuarter());
    v.setInternalAttribute (VelocityModulator::UseTable, 1.0f);
    v.setInternalAttribute (VelocityModulator::DecibelMode, 1.0f);

    const auto tree = v.exportAsValueTree();
    EXPECT_EQ ((double) tree["UseTable"], 1.0);
    EXPECT_EQ ((double) tree["Inverted"], 0.0);
    EXPECT_TRUE (tree.hasProperty ("VelocityTableData"));

    VelocityModulator restored (&mc, "v", 8, Modulation::GainMode);
    restored.restoreFromValueTree (tree);
    EXPECT_EQ (restored.getAttribute (VelocityModulator::DecibelMode), 1.0f);
    EXPECT_EQ (restored.getVelocityTable()->toBase64String(), v.getVelocityTable()->toBase64String());

    // With the table off its data is neither written nor read.
    auto off = tree.createCopy();
    // The copy still carries the table data of the flat curve, so an unchanged default table shows
    // that the restore skipped it.
    off.setProperty ("UseTable", 0.0, nullptr);
    VelocityModulator ignoring (&mc, "v", 8, Modulation::GainMode);
    const auto defaultTable = ignoring.getVelocityTable()->toBase64String();
    ignoring.restoreFromValueTree (off);
    EXPECT_EQ (ignoring.getVelocityTable()->toBase64String(), defaultTable);
    EXPECT_FALSE (ignoring.exportAsValueTree().hasProperty ("VelocityTableData"));

    // Unreadable stored flags count as off.
    auto bad = tree.createCopy();
    // The tree holds 1 for both flags before this. A NaN and a text that is no number must not
    // switch a mode on.
    bad.setProperty ("DecibelMode", std::nan (""), nullptr);
    bad.setProperty ("UseTable", "x", nullptr);
    VelocityModulator fromBad (&mc, "v", 8, Modulation::GainMode);
    fromBad.restoreFromValueTree (bad);
    EXPECT_EQ (fromBad.getAttribute (VelocityModulator::DecibelMode), 0.0f);
    EXPECT_EQ (fromBad.getAttribute (VelocityModulator::UseTable), 0.0f);
}

TEST_F (VoiceStartModulators, ArrayReadsTheSliderOfTheNote)
{
    ArrayModulator a (&mc, "a", 8, Modulation::GainMode);
    auto* pack = a.getPack();
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->getNumSliders(), 128);
    // The sliders start at 1, so a note whose slider was not touched passes at full level.
    EXPECT_EQ (valueFor (a, 10, 100), 1.0f);

    a.setInternalAttribute (60, 0.3f);
    EXPECT_FLOAT_EQ (a.getAttribute (60), 0.3f);
    EXPECT_FLOAT_EQ (valueFor (a, 60, 100), 0.3f);
    // The note-on also records which slider was used, for the display.
    EXPECT_EQ (pack->getNextIndexToDisplay(), 60);
    // An index beyond the 128 sliders reads as 0.
    EXPECT_EQ (a.getAttribute (200), 0.0f);

    // Round trip; an empty text keeps the pack.
    const auto tree = a.exportAsValueTree();
    ArrayModulator restored (&mc, "a", 8, Modulation::GainMode);
    restored.restoreFromValueTree (tree);
    EXPECT_FLOAT_EQ (restored.getAttribute (60), 0.3f);

    auto empty = tree.createCopy();
    empty.setProperty ("SliderPackData", "", nullptr);
    // The restored object already holds 0.3 at slider 60. Taking the empty text as data would have
    // replaced it.
    restored.restoreFromValueTree (empty);
    EXPECT_FLOAT_EQ (restored.getAttribute (60), 0.3f);
}

// The module reads one slider per note number, so a linked pack must have 128 of them, whatever
// size it had. The link therefore reshapes the other module's own object: both share one pack
// afterwards, and the 16 sliders, the range of -1 to 2 and the step of 0.5 are gone for both.
TEST_F (VoiceStartModulators, ALinkedSliderPackTakesTheArrayShape)
{
    ArrayModulator a (&mc, "a", 8, Modulation::GainMode);
    ArrayModulator other (&mc, "b", 8, Modulation::GainMode);
    other.getPack()->setNumSliders (16);
    other.getPack()->setRange (-1.0, 2.0, 0.5);

    a.linkTo (ProcessorWithExternalData::DataType::SliderPack, other, 0, 0);

    ASSERT_EQ (a.getPack(), other.getPack());
    EXPECT_EQ (a.getPack()->getNumSliders(), 128);
    EXPECT_EQ (a.getPack()->getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_DOUBLE_EQ (a.getPack()->getStepSize(), 0.001);
}

TEST_F (VoiceStartModulators, KeyNumberFollowsTheNoteThroughItsTable)
{
    KeyModulator k (&mc, "k", 8, Modulation::GainMode);
    EXPECT_EQ (valueFor (k, 0, 100), 0.0f);
    // The default table is a straight line, so note 64 gives 64 / 127 = 0.504.
    EXPECT_NEAR (valueFor (k, 64, 100), 0.504f, 0.001f);
    EXPECT_EQ (valueFor (k, 127, 100), 1.0f);
    EXPECT_EQ (k.getKeyTable()->getXText (60.0f / 127.0f), "C3");
    // The module has no parameters; an attribute read gives 0.
    EXPECT_EQ (k.getAttribute (0), 0.0f);

    k.getKeyTable()->setPoints (flatAtQuarter());
    KeyModulator restored (&mc, "k", 8, Modulation::GainMode);
    // No flag guards this table, so its data is stored and read back in any case, unlike the
    // velocity table.
    restored.restoreFromValueTree (k.exportAsValueTree());
    EXPECT_NEAR (valueFor (restored, 100, 100), 0.25f, 1.0e-4f);
}

// The raw draws lie in the range from 0 up to but not including 1. With the table on, a draw is
// the position at which the curve is read, so a flat curve removes the randomness and makes the
// result checkable.
TEST_F (VoiceStartModulators, RandomDrawsStayBelowOneAndFollowTheTable)
{
    RandomModulator a (&mc, "a", 8, Modulation::GainMode);
    RandomModulator c (&mc, "c", 8, Modulation::GainMode);

    for (int i = 0; i < 2000; ++i)
    {
        const auto r = valueFor (a, 60, 100);
        EXPECT_GE (r, 0.0f);
        EXPECT_LT (r, 1.0f);
    }

    EXPECT_EQ (a.getAttribute (RandomModulator::UseTable), 0.0f);
    EXPECT_EQ (a.getAttribute (3), -1.0f);

    // A constant 0.5 table gives 0.5 every time; UseTable takes any value but 0.
    auto points = flatAtQuarter();
    for (auto& p : points)
        p.y = 0.5f;
    c.getRandomTable()->setPoints (points);
    // 0.2 would leave the velocity modulator's flag of the same name off; here it is on and reads
    // back as 1.
    c.setInternalAttribute (RandomModulator::UseTable, 0.2f);
    EXPECT_EQ (c.getAttribute (RandomModulator::UseTable), 1.0f);

    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR (valueFor (c, 60, 100), 0.5f, 1.0e-4f);

    RandomModulator restored (&mc, "r", 8, Modulation::GainMode);
    restored.restoreFromValueTree (c.exportAsValueTree());
    EXPECT_EQ (restored.getAttribute (RandomModulator::UseTable), 1.0f);
    EXPECT_NEAR (valueFor (restored, 60, 100), 0.5f, 1.0e-4f);
}

// Two modulators created in the same millisecond start their generators alike, so their draws
// match one by one.
TEST_F (VoiceStartModulators, RandomModulatorsMadeInTheSameMillisecondDrawTheSameSequence)
{
    // Made until two share their creation millisecond (bounded).
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto before = juce::Time::currentTimeMillis();
        RandomModulator a (&mc, "a", 8, Modulation::GainMode);
        RandomModulator b (&mc, "b", 8, Modulation::GainMode);

        // The clock is read before the first and after the second construction. Equal readings
        // mean that both were built within that millisecond; otherwise the pair is dropped and a
        // new one made.
        if (juce::Time::currentTimeMillis() != before)
            continue;

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (a.nextRandom(), b.nextRandom()) << i;

        // One matching pair is enough. The skip below is reached only if none of the 100 attempts
        // gave one.
        return;
    }

    GTEST_SKIP() << "no two modulators were made in one millisecond";
}

//==============================================================================
// A render thread starts notes while the message thread links the module's
// table or slider pack to objects of fresh donors again and again: each link
// drops the last reference of the object linked before, so a read that is not
// guarded by the slot lock touches freed memory (TSan and ASan report it).
struct VoiceStartModulatorLinkThreads : public ::testing::Test
{
    TreeTestController mc;
};

TEST_F (VoiceStartModulatorLinkThreads, RelinkingWhileNotesStartIsSafe)
{
    using DataType = ProcessorWithExternalData::DataType;
    constexpr int numLinks = 300;

    struct Case
    {
        const char* name;
        DataType type;
        std::function<std::unique_ptr<VoiceStartModulator> (MainController*, const juce::String&)> make;
        // Gives a donor's object its constant shape.
        std::function<void (VoiceStartModulator&, float)> shape;
        // Whether a value read at note 127 with these shapes is a legal one.
        std::function<bool (float)> isLegal;
    };

    // Sets a flat table of height y, so that the value read tells which donor's object was in use.
    auto setTable = [] (VoiceStartModulator& m, float y)
    {
        auto points = flatAtQuarter();
        for (auto& p : points)
            p.y = y;
        dynamic_cast<LookupTableProcessor&> (m).getTableUnchecked (0)->setPoints (points);
    };

    auto isShapeOrOne = [] (float v)
    {
        // The two shapes are 0.25 and 0.75. A value of 1 is legal too, because the target's own
        // default table or pack gives 1 at note and velocity 127 until the first link.
        return std::abs (v - 0.25f) < 1.0e-4f || std::abs (v - 0.75f) < 1.0e-4f || v == 1.0f;
    };

    const Case cases[] = {
        { "Velocity", DataType::Table,
          [] (MainController* c, const juce::String& id)
          {
              auto v = std::make_unique<VelocityModulator> (c, id, 8, Modulation::GainMode);
              // With the flag off a note-on would not read the table, and the test would not touch
              // the linked object.
              v->setInternalAttribute (VelocityModulator::UseTable, 1.0f);
              return std::unique_ptr<VoiceStartModulator> (std::move (v));
          },
          setTable, isShapeOrOne },
        { "KeyNumber", DataType::Table,
          [] (MainController* c, const juce::String& id)
          { return std::unique_ptr<VoiceStartModulator> (std::make_unique<KeyModulator> (c, id, 8, Modulation::GainMode)); },
          setTable, isShapeOrOne },
        { "Random", DataType::Table,
          [] (MainController* c, const juce::String& id)
          {
              auto r = std::make_unique<RandomModulator> (c, id, 8, Modulation::GainMode);
              r->setInternalAttribute (RandomModulator::UseTable, 1.0f);
              return std::unique_ptr<VoiceStartModulator> (std::move (r));
          },
          // The default table's last value is 1.
          setTable, [] (float v) { return v >= 0.0f && v <= 1.0f; } },
        { "ArrayModulator", DataType::SliderPack,
          [] (MainController* c, const juce::String& id)
          { return std::unique_ptr<VoiceStartModulator> (std::make_unique<ArrayModulator> (c, id, 8, Modulation::GainMode)); },
          [] (VoiceStartModulator& m, float y)
          {
              auto* pack = dynamic_cast<ArrayModulator&> (m).getPack();
              for (int i = 0; i < ArrayModulator::NumSliders; ++i)
                  pack->setValue (i, y, juce::dontSendNotification);
          },
          isShapeOrOne },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto target = c.make (&mc, "target");
        auto* holder = dynamic_cast<ProcessorWithExternalData*> (target.get());
        // Has to stand before the thread is created: an early return past a running std::thread
        // would destroy it unjoined and end the program.
        ASSERT_NE (holder, nullptr);

        // Atomic, because the render thread writes the two counters and polls the flag while this
        // thread uses them. The checks run here after the join, not in the render thread.
        std::atomic<bool> done { false };
        std::atomic<int> reads { 0 }, illegal { 0 };

        std::thread render ([&]
        {
            while (! done.load())
            {
                // Note and velocity 127 put the velocity and key modulators at the last table
                // point and the array at its last slider, where the legal values are known.
                const auto v = valueFor (*target, 127, 127);

                if (! c.isLegal (v))
                    illegal.fetch_add (1);

                reads.fetch_add (1);
            }
        });

        // The render thread runs before the first link (bounded wait).
        for (int spin = 0; spin < 10000 && reads.load() == 0; ++spin)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        for (int i = 0; i < numLinks; ++i)
        {
            auto donor = c.make (&mc, "donor");
            // Shaped before the link, so the render thread does not see the donor's object while
            // it is being filled. The heights alternate, which makes neighbouring links differ.
            c.shape (*donor, (i % 2) == 0 ? 0.25f : 0.75f);
            // The donor is destroyed at the end of this pass, which leaves the target holding the
            // object. The next link then releases it while notes are still being started.
            holder->linkTo (c.type, *dynamic_cast<ProcessorWithExternalData*> (donor.get()), 0, 0);
        }

        done.store (true);
        // The thread refers to target, c and the counters by reference, so it must have ended
        // before they are read below or go out of scope.
        render.join();

        // Fails if the wait above ran out and no note was ever read, since a count of zero illegal
        // values would then prove nothing.
        EXPECT_GT (reads.load(), 0);
        EXPECT_EQ (illegal.load(), 0);

        // The last link holds: its donor is gone, the object lives on.
        EXPECT_TRUE (c.isLegal (valueFor (*target, 127, 127)));
    }
}

} // namespace
} // namespace vantor::test
