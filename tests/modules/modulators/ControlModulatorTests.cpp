/*
 * Drives control-rate modulators that follow MIDI controllers, the pitch wheel and the macro
 * slots, without a running engine: a test sets attributes, sends events or moves a macro slot,
 * then renders control samples and compares the raw values. The MIDI followers stand alone on a
 * tree controller, while the macro modulator sits in the root's gain chain because its connections
 * are kept in the root's macro slots. Rendering advances the smoothing, so the number and order of
 * render calls matter, and state carries on from one step of a test to the next. The last test
 * builds modules from their factory rows and restores one into another.
 */
#include "modules/modulators/ControlModulators.h"

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/modules/ModuleIdentitySupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

constexpr double sampleRate = 44100.0;
// One control value stands for eight audio samples, which makes 5512.5 values a second. 64 of them
// cover one 512-sample block, and the smoothing law below has to be worked out at this rate, not
// at the audio rate.
constexpr double controlRate = sampleRate / 8.0;

// The raw values of the next n control samples of a time-variant modulator.
std::vector<float> rawValues (TimeVariantModulator& m, int n = 16)
{
    // The destination starts at 1 and is dropped; the raw values are read from scratch. A call
    // moves the modulator on by n control samples, so two calls in a row return different values
    // while it is still smoothing.
    std::vector<float> destination ((size_t) n, 1.0f), scratch ((size_t) n, 0.0f);
    m.render (destination.data(), scratch.data(), 0, n);
    return scratch;
}

// Sixteen control samples last about 2.9 ms, so the last value is the target only when SmoothTime
// is 0 or the output already rests. With 200 ms of smoothing it would still be close to where it
// began.
float settled (TimeVariantModulator& m) { return rawValues (m).back(); }

VantorEvent cc (int number, int value, int channel = 1) { return { Type::Controller, (std::uint8_t) number, (std::uint8_t) value, (std::uint8_t) channel }; }
// The 14-bit position is split with the low seven bits first, as in MIDI: 8192 gives the data
// bytes 0 and 64, 16383 gives 127 and 127.
VantorEvent bend (int value14, int channel = 1) { return { Type::PitchBend, (std::uint8_t) (value14 & 127), (std::uint8_t) (value14 >> 7), (std::uint8_t) channel }; }
// The value goes into both data bytes, so the event reads the same whichever of them the receiver
// takes.
VantorEvent aftertouch (int value, int channel = 1) { return { Type::Aftertouch, (std::uint8_t) value, (std::uint8_t) value, (std::uint8_t) channel }; }

// The table that halves its input: (0, 0) to (1, 0.5).
void halveTable (LookupTableProcessor& p)
{
    // A failed ASSERT returns from this helper but not from the test that called it, which then
    // goes on with the unchanged table.
    auto* t = dynamic_cast<SampleLookupTable*> (p.getTable (0));
    ASSERT_NE (t, nullptr);
    t->setTablePoint (t->getNumPoints() - 1, 1.0f, 0.5f, 0.5f);
}

// Two followers share one controller, and through it the MPE switch. The controller is declared
// first, so it is built before the modulators that take its address and destroyed after them.
// Googletest builds a new fixture for each test, so attributes set in one do not reach the next.
struct ControllerFollowers : public ::testing::Test
{
    TreeTestController mc;
    ControlModulator controller { &mc, "cc", Modulation::GainMode };
    PitchwheelModulator wheel { &mc, "pw", Modulation::GainMode };

    void SetUp() override
    {
        controller.prepareToPlay (sampleRate, 512);
        wheel.prepareToPlay (sampleRate, 512);
    }

    // MPE is switched on the handler that belongs to the shared controller, after the modulators
    // were built, so they have to follow a change made at run time.
    void setMPE (bool on) { mc.getMidiControlAutomationHandler().getMPEData().setEnabled (on); }
};

TEST_F (ControllerFollowers, ControllerValuesByNumberAndKind)
{
    // A new module outputs 1.0 before anything arrives.
    EXPECT_FLOAT_EQ (settled (controller), 1.0f);
    // A new module smooths over 200 ms and listens to controller 1. An index that is no parameter
    // reads as -1.
    EXPECT_EQ (controller.getAttribute (ControlModulator::SmoothTime), 200.0f);
    EXPECT_EQ (controller.getAttribute (ControlModulator::ControllerNumber), 1.0f);
    EXPECT_EQ (controller.getAttribute (17), -1.0f);

    controller.setInternalAttribute (ControlModulator::SmoothTime, 0.0f);

    struct Case
    {
        int number;
        VantorEvent event;
        float expected;
    };

    // The rows run in order on one modulator and build on each other: an event that must be
    // ignored is expected to leave the value of the row before. The numbers 128 and 129 select
    // aftertouch and pitch bend, just beyond the controller numbers 0 to 127. A bend is divided by
    // 16383, so the centre gives 8192 / 16383, slightly above 0.5.
    const Case cases[] = {
        { 1, cc (1, 127), 1.0f },
        { 1, cc (1, 64), 64.0f / 127.0f },
        { 1, cc (2, 0), 64.0f / 127.0f },               // another controller
        { 129, bend (8192), 8192.0f / 16383.0f },      // centred: number 0, value 64
        { 129, bend (16383), 1.0f },
        { 129, cc (1, 0), 1.0f },                      // only the bend counts
        { 128, aftertouch (32), 32.0f / 127.0f },
        { 128, cc (0, 127), 32.0f / 127.0f },          // controller 0 is no aftertouch
        { 128, bend (0), 32.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        controller.setInternalAttribute (ControlModulator::ControllerNumber, (float) c.number);
        controller.handleVantorEvent (c.event);
        EXPECT_FLOAT_EQ (settled (controller), c.expected) << c.number << " " << (int) c.event.getType();
    }
}

TEST_F (ControllerFollowers, UnderMPEOnlyTheFirstChannelCounts)
{
    controller.setInternalAttribute (ControlModulator::SmoothTime, 0.0f);
    wheel.setInternalAttribute (PitchwheelModulator::SmoothTime, 0.0f);
    // Both are brought to 0 while MPE is off, so an event taken from channel 2 would show as 1.
    controller.handleVantorEvent (cc (1, 0));
    wheel.handleVantorEvent (bend (0));

    setMPE (true);
    controller.handleVantorEvent (cc (1, 127, 2));
    wheel.handleVantorEvent (bend (16383, 2));
    EXPECT_FLOAT_EQ (settled (controller), 0.0f);
    EXPECT_FLOAT_EQ (settled (wheel), 0.0f);

    controller.handleVantorEvent (cc (1, 127, 1));
    wheel.handleVantorEvent (bend (16383, 1));
    EXPECT_FLOAT_EQ (settled (controller), 1.0f);
    EXPECT_FLOAT_EQ (settled (wheel), 1.0f);

    // MPE off again: every channel.
    setMPE (false);
    // The controller stands at 1 here, so the 0 can only come from this event on channel 5.
    controller.handleVantorEvent (cc (1, 0, 5));
    EXPECT_FLOAT_EQ (settled (controller), 0.0f);
}

TEST_F (ControllerFollowers, TableBeforeInversionAndTheDefaultValue)
{
    controller.setInternalAttribute (ControlModulator::SmoothTime, 0.0f);
    halveTable (controller);
    controller.setInternalAttribute (ControlModulator::UseTable, 1.0f);
    controller.setInternalAttribute (ControlModulator::Inverted, 1.0f);

    // table (1.0) = 0.5, then inverted: 0.5 (inverted first would give 0).
    controller.handleVantorEvent (cc (1, 127));
    EXPECT_FLOAT_EQ (settled (controller), 0.5f);
    // Both input readings give the received value, 127 / 127 = 1, as it was before the table and
    // the inversion.
    EXPECT_FLOAT_EQ (controller.getInputValue(), 1.0f);
    EXPECT_FLOAT_EQ (controller.getDisplayInputValue(), 1.0f);

    // DefaultValue acts as a received value, for the pitch bend's number too.
    controller.setInternalAttribute (ControlModulator::UseTable, 0.0f);
    controller.setInternalAttribute (ControlModulator::DefaultValue, 127.0f);
    // Inversion is still on, so 127 / 127 = 1 comes out as 0.
    EXPECT_FLOAT_EQ (settled (controller), 0.0f);

    controller.setInternalAttribute (ControlModulator::Inverted, 0.0f);
    controller.setInternalAttribute (ControlModulator::ControllerNumber, 129.0f);
    controller.setInternalAttribute (ControlModulator::DefaultValue, 64.0f);
    // DefaultValue is divided by 127 even when the number selects the pitch bend; the 14-bit scale
    // belongs to the bend events.
    EXPECT_FLOAT_EQ (settled (controller), 64.0f / 127.0f);
}

TEST_F (ControllerFollowers, SmoothingFollowsTheOnePoleLaw)
{
    // The list needs one element type, hence the casts to the common base.
    for (auto* m : { (TimeVariantModulator*) &controller, (TimeVariantModulator*) &wheel })
    {
        SCOPED_TRACE (m->getId());

        // From the settled start value to 0 over 200 ms: y[n] = b^n y[0].
        const auto start = settled (*m);

        // The two modules listen to different messages, so each gets its own way to 0. The start
        // value has to be read before this, while the output is at rest.
        if (m == &controller)
            controller.handleVantorEvent (cc (1, 0));
        else
            wheel.handleVantorEvent (bend (0));

        // The pole for a cutoff of 1000 / 200 = 5 Hz at the control rate: exp (-2 pi 5 / 5512.5),
        // about 0.9943. Index i holds the output after i + 1 steps, so the last of the 64 values
        // is b^64, about 0.69 of the start.
        const auto b = std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (200.0 * controlRate));
        const auto v = rawValues (*m, 64);

        for (int i = 0; i < 64; i += 9)
            EXPECT_NEAR (v[(size_t) i], start * std::pow (b, i + 1), 1e-4) << i;

        // SmoothTime 0: the next block is at the target.
        m->setAttribute (m == &controller ? (int) ControlModulator::SmoothTime : (int) PitchwheelModulator::SmoothTime,
                         0.0f, dispatch::dontSendNotification);
        // The output was still at about 0.69 of its start, so a 0 in the very first value shows a
        // jump and not the end of a decay.
        EXPECT_FLOAT_EQ (rawValues (*m, 4)[0], 0.0f);
    }
}

TEST_F (ControllerFollowers, PitchWheelPositions)
{
    wheel.setInternalAttribute (PitchwheelModulator::SmoothTime, 0.0f);

    struct Case
    {
        VantorEvent event;
        bool inverted;
        float expected;
    };

    // The wheel keeps its value from row to row. Inversion works on the scaled position, so 16383
    // gives 1 - 16383 / 16383 = 0, and the two rows after it expect that 0 to stay.
    const Case cases[] = {
        { bend (8192), false, 8192.0f / 16383.0f },
        { bend (16383), false, 1.0f },
        { bend (0), false, 0.0f },
        { bend (16383), true, 0.0f },
        { cc (1, 127), true, 0.0f },       // not a bend: unchanged
        { aftertouch (127), true, 0.0f },
    };

    for (const auto& c : cases)
    {
        wheel.setInternalAttribute (PitchwheelModulator::Inverted, c.inverted ? 1.0f : 0.0f);
        wheel.handleVantorEvent (c.event);
        EXPECT_FLOAT_EQ (settled (wheel), c.expected) << (int) c.event.getType() << " " << c.inverted;
    }
}

TEST_F (ControllerFollowers, StoredFormsAndRestores)
{
    // The table is stored only while it is used.
    for (auto* p : { (Processor*) &controller, (Processor*) &wheel })
    {
        // The two modules store their tables under different names but share index 1 for the table
        // switch, which lets one loop treat them alike.
        const juce::Identifier tableId (p == &controller ? "ControllerTableData" : "PitchwheelTableData");
        EXPECT_FALSE (p->exportAsValueTree().hasProperty (tableId));
        p->setAttribute (1, 1.0f, dispatch::dontSendNotification); // UseTable
        EXPECT_TRUE (p->exportAsValueTree().hasProperty (tableId));
    }

    // The loop above left UseTable on, so the altered table goes into the stored form. The copy
    // below depends on that.
    halveTable (controller);
    controller.setInternalAttribute (ControlModulator::ControllerNumber, 7.0f);
    controller.setInternalAttribute (ControlModulator::DefaultValue, 100.0f);
    controller.setInternalAttribute (ControlModulator::SmoothTime, 50.0f);

    ControlModulator copy (&mc, "cc", Modulation::GainMode);
    copy.restoreFromValueTree (controller.exportAsValueTree());

    for (int i = 0; i < ControlModulator::numParameters; ++i)
        EXPECT_EQ (copy.getAttribute (i), controller.getAttribute (i)) << i;

    copy.prepareToPlay (sampleRate, 512);
    // The restored 50 ms of smoothing is turned off so that sixteen samples reach the target. Full
    // scale on controller 7 goes in as 1 and leaves the halved table as 0.5.
    copy.setInternalAttribute (ControlModulator::SmoothTime, 0.0f);
    copy.handleVantorEvent (cc (7, 127));
    EXPECT_FLOAT_EQ (settled (copy), 0.5f); // the restored table

    // Without "SmoothTime" nothing is smoothed; unreadable numbers count as 0.
    auto tree = controller.exportAsValueTree();
    tree.removeProperty ("SmoothTime", nullptr);
    tree.setProperty ("ControllerNumber", "not a number", nullptr);
    ControlModulator bare (&mc, "cc", Modulation::GainMode);
    bare.restoreFromValueTree (tree);
    // Both results differ from a newly built module, which has 200 ms and controller 1: the
    // restore overwrites these two even when the tree has no usable value for them.
    EXPECT_EQ (bare.getAttribute (ControlModulator::SmoothTime), 0.0f);
    EXPECT_EQ (bare.getAttribute (ControlModulator::ControllerNumber), 0.0f);
}

TEST_F (ControllerFollowers, LearningTakesTheNextControlEvent)
{
    controller.setInternalAttribute (ControlModulator::SmoothTime, 0.0f);
    // Learning stays on through a note and ends at the first control event. That event sets the
    // number and also counts as a value: the aftertouch of 0 below selects 128 and moves the
    // output from 1 to 0.
    controller.enableLearnMode();

    controller.handleVantorEvent ({ Type::NoteOn, 60, 100, 1 });
    EXPECT_TRUE (controller.isLearning());

    controller.handleVantorEvent (bend (16383));
    EXPECT_FALSE (controller.isLearning());
    EXPECT_EQ (controller.getAttribute (ControlModulator::ControllerNumber), 129.0f);
    EXPECT_FLOAT_EQ (settled (controller), 1.0f);

    controller.enableLearnMode();
    controller.handleVantorEvent (aftertouch (0));
    EXPECT_EQ (controller.getAttribute (ControlModulator::ControllerNumber), 128.0f);
    EXPECT_FLOAT_EQ (settled (controller), 0.0f);
}

//==============================================================================
struct MacroModulators : public ::testing::Test
{
    RootTestController mc;
    // The module is created with new, handed to the root's gain chain and not deleted here, so
    // this is a plain pointer that is good for as long as the module stays in that chain.
    MacroModulator* macro = nullptr;

    void SetUp() override
    {
        macro = new MacroModulator (&mc, "mm", Modulation::GainMode);
        mc.getRoot().getGainChain()->getHandler()->add (macro, nullptr);
        macro->prepareToPlay (sampleRate, 512);
    }

    MacroControlBroadcaster& macros() { return mc.getRoot(); }

    // Asks the slot and not the module, so a test can tell a real connection from an index that
    // the module merely reports.
    bool slotHolds (int slot) { return macros().getMacroControlData (slot)->getParameterWithProcessorAndIndex (macro, MacroModulator::MacroValue) != nullptr; }
};

TEST_F (MacroModulators, ConnectsAndDisconnectsThroughMacroIndex)
{
    // -1 stands for no connection, and the unconnected module puts out 1.
    EXPECT_EQ (macro->getAttribute (MacroModulator::MacroIndex), -1.0f);
    EXPECT_FLOAT_EQ (settled (*macro), 1.0f);

    macro->setAttribute (MacroModulator::MacroIndex, 2.0f, dispatch::dontSendNotification);
    EXPECT_TRUE (slotHolds (2));
    EXPECT_EQ (macros().getMacroIndexForControl (macro, MacroModulator::MacroValue), 2);

    // The same index leaves the slots alone (the entry removed here stays
    // removed).
    macros().getMacroControlData (2)->removeAllParametersWithProcessor (macro);
    macro->setAttribute (MacroModulator::MacroIndex, 2.0f, dispatch::dontSendNotification);
    EXPECT_FALSE (slotHolds (2));

    macro->setAttribute (MacroModulator::MacroIndex, 5.0f, dispatch::dontSendNotification);
    EXPECT_TRUE (slotHolds (5));

    macro->setAttribute (MacroModulator::MacroIndex, -1.0f, dispatch::dontSendNotification);

    // Going through all slots also finds an entry left behind by the earlier moves from 2 to 5.
    for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
        EXPECT_FALSE (slotHolds (i)) << i;
}

TEST_F (MacroModulators, TheMacroDrivesTheValue)
{
    macro->setInternalAttribute (MacroModulator::SmoothTime, 0.0f);
    macro->setInternalAttribute (MacroModulator::MacroIndex, 1.0f);

    // 63.5 / 127 = 0.5 reaches the output through the slot. The MacroValue attribute still reads 1
    // afterwards, so it cannot be used to read back the current output.
    macros().getMacroControlData (1)->setValue (63.5f);
    EXPECT_FLOAT_EQ (rawValues (*macro, 4)[0], 0.5f);
    EXPECT_EQ (macro->getAttribute (MacroModulator::MacroValue), 1.0f);

    // Without the table the value is taken as given; with it, clamped first.
    macro->setInternalAttribute (MacroModulator::MacroValue, 1.5f);
    EXPECT_FLOAT_EQ (settled (*macro), 1.5f);

    halveTable (*macro);
    macro->setInternalAttribute (MacroModulator::UseTable, 1.0f);
    macro->setInternalAttribute (MacroModulator::MacroValue, 1.5f);
    // 1.5 enters the table as 1, and table (1) = 0.5. The input value shows the limited 1.
    EXPECT_FLOAT_EQ (settled (*macro), 0.5f);
    EXPECT_FLOAT_EQ (macro->getInputValue(), 1.0f);
}

// Values from scripts, hosts and presets: an index outside the eight slots
// means none, and a non-finite value leaves the smoothed output as it was.
TEST_F (MacroModulators, OutOfRangeIndexesAndNonFiniteValues)
{
    for (auto index : { 8.0f, 100.0f, -7.0f })
    {
        // A connection is made first so that the index under test has one to remove. 8 is the
        // first index past the last slot, which is 7.
        macro->setInternalAttribute (MacroModulator::MacroIndex, 2.0f);
        macro->setInternalAttribute (MacroModulator::MacroIndex, index);
        EXPECT_EQ (macro->getAttribute (MacroModulator::MacroIndex), -1.0f) << index;
        EXPECT_FALSE (slotHolds (2)) << index;
    }

    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        macro->setInternalAttribute (MacroModulator::MacroValue, bad);
        // The value is rendered so that it gets the chance to reach the smoother. A one-pole
        // filter feeds its last output back, so a NaN taken in once would stay in everything that
        // follows.
        rawValues (*macro, 64);
        macro->setInternalAttribute (MacroModulator::MacroValue, 0.25f);

        // 200 ms of smoothing: after a second the output is at the value.
        for (int block = 0; block < 100; ++block)
            rawValues (*macro, 64);

        EXPECT_NEAR (settled (*macro), 0.25f, 1e-3f) << bad;
        // Back to 1 and settled again, so the second value under test meets the same start as the
        // first. 100 blocks of 64 are 6400 control samples, about 1.16 s.
        macro->setInternalAttribute (MacroModulator::MacroValue, 1.0f);
        for (int block = 0; block < 100; ++block)
            rawValues (*macro, 64);
    }
}

TEST_F (MacroModulators, FollowsConnectionsMadeThroughTheMacroSlots)
{
    // The connection is made from the slot's side, naming the module by its ID. MacroIndex has to
    // follow although it was not set on the module, and returns to -1 once the slot drops the
    // entry.
    macros().addControlledParameter (3, "mm", MacroModulator::MacroValue, "Macro Modulator", {}, { 0.0, 1.0 });
    ASSERT_TRUE (slotHolds (3));
    EXPECT_EQ (macro->getShownMacroIndex(), 3);
    EXPECT_EQ (macro->getAttribute (MacroModulator::MacroIndex), 3.0f);

    macros().getMacroControlData (3)->removeParameter ("Macro Modulator", macro);
    EXPECT_EQ (macro->getAttribute (MacroModulator::MacroIndex), -1.0f);
}

TEST_F (MacroModulators, StoredFormAndRestore)
{
    macro->setInternalAttribute (MacroModulator::MacroIndex, 4.0f);
    macro->setInternalAttribute (MacroModulator::SmoothTime, 30.0f);

    // The table is stored here with UseTable off, unlike in the two MIDI followers. MacroValue is
    // left out, so a restored module does not get its value from the tree.
    const auto tree = macro->exportAsValueTree();
    EXPECT_TRUE (tree.hasProperty ("MacroTableData"));
    EXPECT_FALSE (tree.hasProperty ("MacroValue"));
    EXPECT_EQ ((double) tree["MacroIndex"], 4.0);

    // A tree without "MacroIndex" connects macro 0.
    auto bare = tree.createCopy();
    bare.removeProperty ("MacroIndex", nullptr);
    auto* copy = new MacroModulator (&mc, "mm2", Modulation::GainMode);
    mc.getRoot().getGainChain()->getHandler()->add (copy, nullptr);
    copy->restoreFromValueTree (bare);
    // A missing index restores as 0 and not as the -1 of a new module, so it makes a connection.
    EXPECT_EQ (copy->getAttribute (MacroModulator::MacroIndex), 0.0f);
    EXPECT_EQ (copy->getAttribute (MacroModulator::SmoothTime), 30.0f);
    EXPECT_EQ (macros().getMacroIndexForControl (copy, MacroModulator::MacroValue), 0);
}

TEST_F (MacroModulators, AnIndexSetOnTheAudioThreadConnectsOnTheMessageThread)
{
    std::thread audio ([this]
    {
        // The thread registers itself as the audio thread, so that setting the attribute takes the
        // path that defers the connection.
        mc.getKillStateHandler().registerAudioThread();
        macro->setAttribute (MacroModulator::MacroIndex, 6.0f, dispatch::dontSendNotification);
    });
    audio.join();

    // The thread has been joined and no message has been dispatched here since, so the slot is
    // still empty. pumpUntil then lets the message thread's work run until the connection appears.
    EXPECT_FALSE (slotHolds (6));
    EXPECT_TRUE (pumpUntil ([this] { return slotHolds (6); })) << "the connection of macro 6 on the message thread";
    EXPECT_EQ (macro->getAttribute (MacroModulator::MacroIndex), 6.0f);
}

//==============================================================================
TEST (PlayerControlModules, RowsCreateTheirModules)
{
    struct Identity
    {
        const char* typeId;
        const char* name;
        const char* description;
    };

    const Identity identities[] = {
        { "MidiController", "Midi Controller", "Creates a modulation signal from MIDI-CC messages." },
        { "PitchWheel", "Pitch Wheel Modulator", "Creates a monophonic modulation signal from the pitch-wheel" },
        { "MacroModulator", "Macro Control Modulator", "A Modulator that enhances the macro control system." },
        { "MPEModulator", "MPE Modulator", "A modulator that uses MPE messages to create a polyphonic modulation signal." },
        { "MacroModulationSource", "Macro Modulation Source", "A container that processes Modulator instances that can be used as modulation sources for the macro control system" },
    };

    RootTestController mc;

    for (const auto& id : identities)
    {
        SCOPED_TRACE (id.typeId);
        // The lookup uses all three texts, so a row with one of them changed is not found and the
        // test ends before the pointer is used.
        const auto* row = findRowWithTexts (id.typeId, id.name, id.description);
        ASSERT_NE (row, nullptr);
        ASSERT_NE (row->create, nullptr);

        // This module is left at its defaults, so the loop below checks that storing and restoring
        // keeps a default module as it was.
        auto p = createFromRowAndCheckTexts (*row, mc, 4);
        ASSERT_NE (p, nullptr);

        // Every stored form restores into a fresh module of the row.
        auto copy = createFromRowAndCheckTexts (*row, mc, 4);
        copy->restoreFromValueTree (p->exportAsValueTree());

        for (int i = 0; i < p->getNumParameters(); ++i)
            EXPECT_EQ (copy->getAttribute (i), p->getAttribute (i)) << i;
    }
}

} // namespace
} // namespace vantor::test
