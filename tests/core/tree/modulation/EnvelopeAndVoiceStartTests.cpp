#include "tests/core/tree/modulation/ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::test
{
namespace
{

struct VoiceModulators : public ::testing::Test
{
    TreeTestController mc;

    static VantorEvent noteOn (int note, int velocity) { return VantorEvent (VantorEvent::Type::NoteOn, (std::uint8_t) note, (std::uint8_t) velocity, 1); }
    static VantorEvent noteOff (int note) { return VantorEvent (VantorEvent::Type::NoteOff, (std::uint8_t) note, 0, 1); }
    static VantorEvent allNotesOff() { return VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1); }
};

//==============================================================================
TEST_F (VoiceModulators, VoiceStartValuesAreTakenAtTheVoiceStartAndMarkedWhenStopped)
{
    TestVoiceStartModulator vs (&mc, "Velocity", 4, Modulation::GainMode);

    // Before any note-on the first voice gets 1.0.
    EXPECT_EQ (vs.startVoice (0), 1.0f);
    EXPECT_EQ (vs.getVoiceStartValue (0), 1.0f);

    // Only note-ons compute a value; it waits for the next voice start.
    vs.handleVantorEvent (noteOff (60));
    vs.handleVantorEvent (VantorEvent (VantorEvent::Type::Controller, 1, 10, 1));
    EXPECT_EQ (vs.getPendingValue(), 1.0f);

    vs.handleVantorEvent (noteOn (60, 127));
    EXPECT_EQ (vs.getPendingValue(), 1.0f);
    vs.handleVantorEvent (noteOn (61, 0));
    EXPECT_EQ (vs.getPendingValue(), 0.0f);

    EXPECT_EQ (vs.startVoice (1), 0.0f);
    EXPECT_EQ (vs.getVoiceStartValue (1), 0.0f);
    EXPECT_EQ (vs.getDisplayValue (1), 0.0f);

    vs.stopVoice (1);
    EXPECT_EQ (vs.getVoiceStartValue (1), -1.0f);
    EXPECT_EQ (vs.getVoiceStartValue (0), 1.0f);

    // Indexes outside the voices are ignored.
    vs.stopVoice (7);
    EXPECT_EQ (vs.getVoiceStartValue (7), 0.0f);

    // With the pending reset, a voice without its own note-on reads -1.
    vs.enablePendingValueReset();
    vs.handleVantorEvent (noteOn (62, 127));
    EXPECT_EQ (vs.startVoice (2), 1.0f);
    EXPECT_EQ (vs.getPendingValue(), -1.0f);
    EXPECT_EQ (vs.startVoice (3), -1.0f);

    EXPECT_EQ (vs.getNumChildProcessors(), 0);
    EXPECT_EQ (vs.getChildProcessor (0), nullptr);
}

//==============================================================================
TEST_F (VoiceModulators, MonophonicEnvelopesCountHeldKeysOnce)
{
    struct Step
    {
        VantorEvent event;
        int heldAfter;
    };

    TestEnvelope env (&mc, "Env", 4, Modulation::GainMode);
    env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);

    const std::vector<Step> steps {
        { noteOn (60, 100), 1 },
        { noteOn (60, 100), 1 }, // the same note again counts once
        { noteOn (64, 100), 2 },
        { noteOff (67), 2 },     // releasing a note that was not held
        { noteOff (60), 1 },
        { noteOff (60), 1 },
        { noteOn (67, 100), 2 },
        { allNotesOff(), 0 },
        { noteOff (67), 0 },
    };

    for (size_t i = 0; i < steps.size(); ++i)
    {
        env.handleVantorEvent (steps[i].event);
        EXPECT_EQ (env.getNumPressedKeys(), steps[i].heldAfter) << "step " << i;
    }

    // A polyphonic envelope does not track keys.
    TestEnvelope poly (&mc, "Poly", 4, Modulation::GainMode);
    poly.handleVantorEvent (noteOn (60, 100));
    EXPECT_EQ (poly.getNumPressedKeys(), 0);
}

TEST_F (VoiceModulators, AllNotesOffStopsEveryVoiceOfAnEnvelope)
{
    for (auto monophonic : { false, true })
    {
        TestEnvelope env (&mc, "Env", 4, Modulation::GainMode);
        env.setAttribute (EnvelopeModulator::Monophonic, monophonic ? 1.0f : 0.0f, dispatch::dontSendNotification);

        env.handleVantorEvent (noteOn (60, 100));
        EXPECT_EQ (env.numStops, 0);

        env.handleVantorEvent (allNotesOff());
        EXPECT_EQ (env.numStops, 4) << (monophonic ? "monophonic" : "polyphonic");
    }
}

TEST_F (VoiceModulators, EnvelopeAttributesAndDefaults)
{
    TestEnvelope env (&mc, "Env", 4, Modulation::GainMode);

    EXPECT_EQ (env.getNumParameters(), 2);
    EXPECT_EQ (env.getIdentifierForParameterIndex (0).toString(), "Monophonic");
    EXPECT_EQ (env.getIdentifierForParameterIndex (1).toString(), "Retrigger");

    struct Case
    {
        int index;
        float value;
        float monophonic, retrigger;
    };

    EXPECT_EQ (env.getAttribute (0), 0.0f);
    EXPECT_EQ (env.getAttribute (1), 1.0f);
    EXPECT_EQ (env.getAttribute (5), 0.0f);
    EXPECT_EQ (env.getDefaultValue (0), 0.0f);
    EXPECT_EQ (env.getDefaultValue (1), 1.0f);
    EXPECT_EQ (env.getDefaultValue (2), 0.0f);

    for (auto c : { Case { 0, 0.6f, 1.0f, 1.0f },
                    Case { 1, 0.5f, 1.0f, 0.0f },
                    Case { 0, 0.4f, 0.0f, 0.0f },
                    Case { 1, 1.0f, 0.0f, 1.0f },
                    Case { 3, 1.0f, 0.0f, 1.0f } })
    {
        env.setAttribute (c.index, c.value, dispatch::dontSendNotification);
        EXPECT_EQ (env.getAttribute (0), c.monophonic) << c.index << " = " << c.value;
        EXPECT_EQ (env.getAttribute (1), c.retrigger) << c.index << " = " << c.value;
    }
}

TEST_F (VoiceModulators, OnlyTheNewestVoiceOrAMonophonicEnvelopeReachesTheDisplay)
{
    TestEnvelope env (&mc, "Env", 4, Modulation::GainMode);
    env.prepareToPlay (44100.0, 64);

    env.startVoice (0);
    env.startVoice (1);
    env.setLastStartedVoice (1);
    env.stateFor (0).value = 0.25f;
    env.stateFor (1).value = 0.75f;

    std::vector<float> dest (8, 1.0f), scratch (8, 0.0f);

    env.render (0, dest.data(), scratch.data(), 0, 8);
    EXPECT_EQ (env.getDisplayValue (1), 0.0f);
    EXPECT_FLOAT_EQ (dest[7], 0.25f);
    EXPECT_EQ (env.getCurrentVoice(), -1);

    env.render (1, dest.data(), scratch.data(), 0, 8);
    EXPECT_FLOAT_EQ (env.getDisplayValue (1), 0.75f);

    env.setCurrentVoice (0);
    EXPECT_FALSE (env.shouldUpdatePlotter());
    env.setCurrentVoice (1);
    EXPECT_TRUE (env.shouldUpdatePlotter());

    env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
    env.setCurrentVoice (0);
    EXPECT_TRUE (env.shouldUpdatePlotter());

    // Resetting the newest voice clears the display.
    env.setAttribute (EnvelopeModulator::Monophonic, 0.0f, dispatch::dontSendNotification);
    env.reset (0);
    EXPECT_FLOAT_EQ (env.getDisplayValue (1), 0.75f);
    env.reset (1);
    EXPECT_EQ (env.getDisplayValue (1), 0.0f);

    // The per-voice reset restarts the voice unless skipped.
    const auto starts = env.numStarts;
    env.resetVoiceModulation (true, 1);
    EXPECT_EQ (env.numStarts, starts);
    env.resetVoiceModulation (false, 1);
    EXPECT_EQ (env.numStarts, starts + 1);
}

} // namespace
} // namespace vantor::test
