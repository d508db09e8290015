/*
 * Checks two modulators that take their value from a table held by the global routing manager,
 * where values are filed by event ID and slot. The tests write to the table directly and read the
 * result: the voice-start modulator looks a value up for the event it is given, while the envelope
 * keeps reading during the voice and can ramp to a new value. Both fall back to DefaultValue when
 * the table has no valid value for their event. The fixture tests use the modules alone; the
 * others play notes through a rig, which gives the envelope a voice with an event.
 */
#include "modules/modulators/EventDataModulators.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantor::test
{
namespace
{

using Manager = nodalis::routing::GlobalRoutingManager;

VantorEvent eventWithId (juce::uint16 id)
{
    // Note, velocity and channel are the same for all events, so the ID is what makes the results
    // differ.
    VantorEvent e (VantorEvent::Type::NoteOn, 60, 100, 1);
    e.setEventId (id);
    return e;
}

struct EventData : public ::testing::Test
{
    TreeTestController mc;
    EventDataModulator modulator { &mc, "mod", 8, Modulation::GainMode };
    EventDataEnvelope envelope { &mc, "env", 8, Modulation::GainMode };

    // The pointer is used without a check, so a manager has to exist by then. The first test
    // asserts that one does once the fixture is built.
    Manager& manager() { return *Manager::getExisting (&mc); }
    void write (juce::uint16 id, int slot, double v) { manager().eventData.write (id, slot, v, juce::dontSendNotification); }
};

TEST_F (EventData, LookupsNeedTheEventsOwnIdAndClampOnlyInTheModulator)
{
    ASSERT_NE (Manager::getExisting (&mc), nullptr);
    // 0.5 differs from the values written below, so a fallback can be told from a lookup.
    modulator.setAttribute (EventDataModulator::DefaultValue, 0.5f, dispatch::dontSendNotification);
    modulator.setAttribute (EventDataModulator::SlotIndex, 3.0f, dispatch::dontSendNotification);

    // No id: the default, even with a value at that entry.
    write (0, 3, 0.9);
    EXPECT_EQ (modulator.calculateVoiceStartValue (eventWithId (0)), 0.5f);

    write (5, 3, 0.25);
    EXPECT_EQ (modulator.calculateVoiceStartValue (eventWithId (5)), 0.25f);

    // Event 1029 shares event 5's entry but not its id.
    EXPECT_EQ (modulator.calculateVoiceStartValue (eventWithId (1029)), 0.5f);

    write (6, 3, 1.5);
    EXPECT_EQ (modulator.calculateVoiceStartValue (eventWithId (6)), 1.0f);

    // A script's value that is no finite float is no value.
    for (const auto bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1.0e300 })
    {
        // 1.0e300 is finite as a double but beyond the range of a float, so it belongs with the
        // others. ID and slot stay the same, so each write replaces the one before.
        write (8, 3, bad);
        EXPECT_EQ (modulator.calculateVoiceStartValue (eventWithId (8)), 0.5f) << bad;
    }

    // The envelope reads the unclamped value for its voice's event.
    envelope.setAttribute (EventDataEnvelope::SlotIndex, 3.0f, dispatch::dontSendNotification);
    envelope.prepareToPlay (44100.0, 512);
    // Entry 0 still holds the 0.9 written to slot 3 above, so a 0 here shows that a voice without
    // an event does not read it.
    EXPECT_EQ (envelope.startVoice (0), 0.0f); // no generator: no event, the default 0

    EXPECT_TRUE (envelope.isPlaying (0));
    // Stopping does not end this envelope, so it does not free a voice by itself; something else
    // has to end the note.
    envelope.stopVoice (0);
    EXPECT_TRUE (envelope.isPlaying (0));
}

TEST_F (EventData, SetterAndRestoreRules)
{
    struct Case { float value; float slot; };
    // The expected slots fit a value cut to a whole number, taken modulo 256 and then limited to
    // 16: 3.7 gives 3, 257 gives 1, and -1 becomes 255 and so 16. Non-finite values give 0.
    const Case slots[] = {
        { 0.0f, 0.0f }, { 3.7f, 3.0f }, { 16.0f, 16.0f }, { 20.0f, 16.0f }, { -1.0f, 16.0f },
        { 257.0f, 1.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f }, { 1.0e-40f, 0.0f },
    };

    for (const auto& c : slots)
    {
        modulator.setAttribute (EventDataModulator::SlotIndex, c.value, dispatch::dontSendNotification);
        EXPECT_EQ (modulator.getAttribute (EventDataModulator::SlotIndex), c.slot) << c.value;

        envelope.setAttribute (EventDataEnvelope::SlotIndex, c.value, dispatch::dontSendNotification);
        EXPECT_EQ (envelope.getAttribute (EventDataEnvelope::SlotIndex), c.slot) << c.value;
    }

    // Slot 16 reads slot 0.
    modulator.setAttribute (EventDataModulator::SlotIndex, 16.0f, dispatch::dontSendNotification);
    write (7, 0, 0.125);
    EXPECT_EQ (modulator.calculateVoiceStartValue (eventWithId (7)), 0.125f);

    modulator.setAttribute (EventDataModulator::DefaultValue, 2.0f, dispatch::dontSendNotification);
    EXPECT_EQ (modulator.getAttribute (EventDataModulator::DefaultValue), 1.0f);
    EXPECT_EQ (modulator.getAttribute (7), 0.0f);

    // Restored through the checked reader: text and missing values.
    auto tree = modulator.exportAsValueTree();
    // The index is stored as 16 and not as the 0 it reads from; the wrap, 16 mod 16 = 0, belongs
    // to the lookup.
    EXPECT_EQ ((double) tree.getProperty ("SlotIndex"), 16.0);
    tree.setProperty ("SlotIndex", "nan", nullptr);
    tree.removeProperty ("DefaultValue", nullptr);
    modulator.restoreFromValueTree (tree);
    // Neither property is usable, and both parameters end at 0: the slot does not stay at 16, nor
    // the default at 1.
    EXPECT_EQ (modulator.getAttribute (EventDataModulator::SlotIndex), 0.0f);
    EXPECT_EQ (modulator.getAttribute (EventDataModulator::DefaultValue), 0.0f);

    // The envelope ignores the base's flags and round-trips its three.
    envelope.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
    EXPECT_FALSE (envelope.isMonophonic());
    envelope.setAttribute (EventDataEnvelope::SmoothingTime, 25.0f, dispatch::dontSendNotification);
    envelope.setAttribute (EventDataEnvelope::DefaultValue, 0.4f, dispatch::dontSendNotification);

    EventDataEnvelope copy (&mc, "copy", 8, Modulation::GainMode);
    copy.restoreFromValueTree (envelope.exportAsValueTree());
    EXPECT_EQ (copy.getAttribute (EventDataEnvelope::SmoothingTime), 25.0f);
    EXPECT_FLOAT_EQ (copy.getAttribute (EventDataEnvelope::DefaultValue), 0.4f);
    EXPECT_EQ (copy.getAttribute (EventDataEnvelope::SlotIndex), envelope.getAttribute (EventDataEnvelope::SlotIndex));
}

TEST (EventDataEnvelopes, JumpsWithoutSmoothingAndRampsWithIt)
{
    GlobalModulatorRig rig;
    auto* env = rig.addToSine<EventDataEnvelope> ("EventDataEnvelope", "EDE");
    ASSERT_NE (env, nullptr);
    env->setAttribute (EventDataEnvelope::SlotIndex, 2.0f, dispatch::dontSendNotification);
    rig.prepare();

    auto& table = Manager::getExisting (&rig.mc)->eventData;
    table.write (11, 2, 0.5, juce::dontSendNotification);

    rig.render (512, { noteOnAt (60, 11, 0) });
    // The voice becomes active while the note-on is rendered, so its index can be read only after
    // that block.
    const auto voice = rig.sine->getActiveVoices()[0]->getVoiceIndex();

    // A call moves the envelope on by n control steps outside the rig's own render, so it counts
    // as elapsed time for the voice.
    auto block = [&] (int n = 8) { return rawEnvelopeBlock (*env, voice, n); };

    // No smoothing: the new value at the next block; 1.5 passes unclamped.
    table.write (11, 2, 1.5, juce::dontSendNotification);

    for (auto v : block())
        ASSERT_EQ (v, 1.5f);

    // A value that is no finite float falls back to DefaultValue (0 here).
    table.write (11, 2, std::numeric_limits<double>::quiet_NaN(), juce::dontSendNotification);

    for (auto v : block())
        ASSERT_EQ (v, 0.0f);

    // Brings the voice to 1.5 while smoothing is still off; otherwise the ramp below would start
    // from the 0 of the fallback.
    table.write (11, 2, 1.5, juce::dontSendNotification);
    block();

    // 4 control steps of 1000 / 5512.5 ms: a linear ramp 1.5 -> 0.7.
    env->setAttribute (EventDataEnvelope::SmoothingTime, (float) (4.0 * 1000.0 / 5512.5), dispatch::dontSendNotification);
    EXPECT_EQ (env->getRampSteps(), 4);
    table.write (11, 2, 0.7, juce::dontSendNotification);

    // The first value is still the old one. Each step adds (0.7 - 1.5) / 4 = -0.2, so 0.7 is
    // reached at the fifth value and then held.
    const auto ramp = block (6);
    const float expected[] = { 1.5f, 1.3f, 1.1f, 0.9f, 0.7f, 0.7f };

    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (ramp[(size_t) i], expected[i], 1e-5f) << i;

    // A value written for another event is not this voice's.
    table.write (11 + 1024, 2, 0.1, juce::dontSendNotification);
    // Event 1035 falls on the same entry as event 11 (1035 - 1024 = 11) and has taken it over, so
    // the voice finds a foreign ID there and goes to this default, not to 0.1.
    env->setAttribute (EventDataEnvelope::DefaultValue, 0.3f, dispatch::dontSendNotification);
    env->setAttribute (EventDataEnvelope::SmoothingTime, 0.0f, dispatch::dontSendNotification);

    for (auto v : block())
        ASSERT_FLOAT_EQ (v, 0.3f);
}

TEST (EventDataModulators, DefaultValueRendersAtItsLevel)
{
    auto levelWith = [] (bool withModulator)
    {
        // Each call builds its own rig, so the two levels come from equal notes and differ by the
        // modulator alone. No table value is written for event 1, so the modulator puts out its
        // default.
        GlobalModulatorRig rig;

        if (withModulator)
        {
            auto* m = rig.addToSine ("EventDataModulator", "EDM");
            m->setAttribute (EventDataModulator::DefaultValue, 0.5f, dispatch::dontSendNotification);
        }

        rig.prepare();
        rig.render (512, { noteOnAt (69, 1, 0) });
        // The second block is measured, when the note has already sounded for 512 samples.
        return rig.render (512).getMagnitude (0, 0, 512);
    };

    const auto full = levelWith (false);
    // Guards the division below and keeps a silent rig from serving as the reference.
    ASSERT_GT (full, 0.01f);
    EXPECT_NEAR (levelWith (true) / full, 0.5f, 0.005f);
}

} // namespace
} // namespace vantor::test
