/*
 * Drives envelopes and voice-start modulators through construction, voice growth, note events,
 * attribute changes and rendering, and compares what each voice holds before and after. The
 * storage tests use an envelope whose states count their own construction and destruction, so
 * leaks, double destruction and needless rebuilding show up as wrong totals. Growth takes two
 * steps in a fixed order: prepareVoiceStates leaves the visible set alone, and commitVoiceStates
 * puts the new set in place. The remaining tests feed events or attributes to one modulator in
 * sequence, so an expected value often depends on the steps before it.
 */
#include "tests/core/tree/modulation/ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace vantor::test
{
namespace
{

// The controller is a fixture member, so it is new for each test and outlives the modulators,
// which are locals of the test bodies and are given its address.
struct VoiceModulators : public ::testing::Test
{
    TreeTestController mc;

    // Both numbers are narrowed to 8 bits, so 256 would wrap to 0. The tests stay within 0 to 127.
    static VantorEvent noteOn (int note, int velocity) { return VantorEvent (VantorEvent::Type::NoteOn, (std::uint8_t) note, (std::uint8_t) velocity, 1); }
    static VantorEvent noteOff (int note) { return VantorEvent (VantorEvent::Type::NoteOff, (std::uint8_t) note, 0, 1); }
    static VantorEvent allNotesOff() { return VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1); }
};

// An envelope whose states count their lives and ask for a wide alignment
// (the states share one block: each must still be a whole object of its own).
class CountingStatesEnvelope : public TestEnvelope
{
public:
    // The alignment also rounds the size up to a multiple of 64, so states laid end to end in one
    // block are all aligned once the first one is.
    struct alignas (64) CountingState : public ModulatorState
    {
        // The voice index comes first, followed by the extra arguments handed to
        // createVoiceStates. The made counter is needed only here, while the destroyed counter is
        // kept for the destructor and so has to outlive the state.
        CountingState (int voice, int* made, int* destroyed)
            : ModulatorState (voice), destroyedCount (destroyed)
        {
            ++*made;
        }

        ~CountingState() override { ++*destroyedCount; }

        int* destroyedCount;
        // Nonzero defaults show that the initialisers really ran: a state that was only reserved
        // as memory would not reliably read 5.0 in its last element.
        float values[5] = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };
    };

    // Modulation is a virtual base, so this most derived class has to initialise it, and the
    // initialiser in TestEnvelope has no effect for this object.
    CountingStatesEnvelope (MainController* mc, int numVoices, int* madeCount, int* destroyedCount)
        : Modulation (Modulation::GainMode),
          TestEnvelope (mc, "Counting", numVoices, Modulation::GainMode)
    {
        // Made again: the test states made by the base go first.
        createVoiceStates<CountingState> (numVoices, madeCount, destroyedCount);
    }

    using EnvelopeModulator::getStateAs;
    // Returned by reference, so a test that keeps the result sees the larger set after a commit
    // without asking again.
    const VoiceStates& getStates() const noexcept { return states; }
    ModulatorState* getMonophonicState() const noexcept { return monophonicState; }
};

// An envelope with n voices makes n + 1 states: one for each voice and one with index -1 for the
// monophonic mode. With 3 voices that is 4 objects, and 4 destructions at the end.
TEST_F (VoiceModulators, EveryVoiceAndTheMonophonicModeHaveAStateOfTheirOwnUntilTheEnvelopeGoes)
{
    // Zero is the edge case in which only the monophonic state exists.
    for (const int numVoices : { 0, 1, 3, 256 })
    {
        SCOPED_TRACE (numVoices);
        int made = 0, destroyed = 0;

        {
            // The inner scope ends the envelope's life before the final check, while both counters
            // are still alive for the destructors to write to.
            CountingStatesEnvelope env (&mc, numVoices, &made, &destroyed);
            const auto& states = env.getStates();

            // The states first made by the TestEnvelope constructor are of another type and do not
            // touch these counters, so replacing them leaves destroyed at 0.
            EXPECT_EQ (made, numVoices + 1);
            EXPECT_EQ (destroyed, 0);
            ASSERT_EQ (states.size(), numVoices);
            // Indexing outside the voices gives null on either side. In particular -1 does not
            // lead to the monophonic state, although that state carries the index -1.
            EXPECT_EQ (states[-1], nullptr);
            EXPECT_EQ (states[numVoices], nullptr);
            EXPECT_EQ (env.getStateAs<CountingStatesEnvelope::CountingState> (numVoices), nullptr) << "no state past the voices";

            std::vector<const void*> seen;
            int walked = 0;

            // The walk must visit the voices alone: if it included the monophonic state, walked
            // would end one too high.
            for (auto* s : states)
            {
                EXPECT_EQ (s->index, walked) << "states in voice order";
                EXPECT_EQ (s, states[walked]);
                ++walked;
            }

            EXPECT_EQ (walked, numVoices);

            auto* mono = env.getMonophonicState();
            ASSERT_NE (mono, nullptr);
            EXPECT_EQ (mono->index, -1);

            // The loop runs one step past the voices to take in the monophonic state. With 3
            // voices, i = 0 to 2 are voices and i = 3 is the shared state.
            for (int i = 0; i <= numVoices; ++i)
            {
                auto* s = static_cast<CountingStatesEnvelope::CountingState*> (i < numVoices ? states[i] : mono);
                EXPECT_EQ (reinterpret_cast<std::uintptr_t> (s) % 64, 0u) << "state " << i << " aligned";
                EXPECT_EQ (s->values[4], 5.0f) << "state " << i << " made whole";

                // Writing one state reaches no other (the states lie apart).
                std::fill (std::begin (s->values), std::end (s->values), (float) i);
                seen.push_back (s);
            }

            // Reading back needs a loop of its own, after all the writes. If states 0 and 1
            // overlapped, the 1.0 written second would show up here in state 0.
            for (int i = 0; i <= numVoices; ++i)
            {
                auto* s = static_cast<const CountingStatesEnvelope::CountingState*> (seen[(size_t) i]);
                EXPECT_EQ (s->values[0], (float) i);
                EXPECT_EQ (s->values[4], (float) i);
            }

            // Sorting brings equal pointers next to each other, which is what adjacent_find needs.
            // It also loses the voice order, so the check by index has to come first.
            std::sort (seen.begin(), seen.end());
            EXPECT_EQ (std::adjacent_find (seen.begin(), seen.end()), seen.end()) << "no two voices share a state";

            // Monophonic: every voice renders with the one shared state.
            env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
            // This holds for 0 voices too: in monophonic mode the index is not looked up among the
            // voices.
            EXPECT_EQ (env.getStateAs<CountingStatesEnvelope::CountingState> (0), mono);
            env.setAttribute (EnvelopeModulator::Monophonic, 0.0f, dispatch::dontSendNotification);

            // With 0 voices the last index would be -1, so there is no polyphonic state to
            // compare.
            if (numVoices > 0)
                EXPECT_EQ (env.getStateAs<CountingStatesEnvelope::CountingState> (numVoices - 1), states[numVoices - 1]);
        }

        EXPECT_EQ (destroyed, numVoices + 1) << "every state destroyed with the envelope";
    }
}

// A generator's voice amount grows after its envelopes were made: the
// prepared states take their places only at the commit, the states of the
// first voices stay where they were (a playing voice keeps its values), and a
// smaller count later keeps the larger set.
TEST_F (VoiceModulators, AGrownVoiceCountGivesTheNewVoicesStatesAndKeepsTheOldOnes)
{
    struct Case
    {
        int made;
        std::vector<int> counts; // prepared and committed in order
        // The largest of made and all the counts, since a commit can only enlarge the set.
        int expected;
    };

    // The rows cover one growth, several in a row, a smaller count after a growth, a start from no
    // voices and an unchanged count. In the third row 8 voices grow to 20, and the later 6 leaves
    // 20 in place.
    for (const auto& c : { Case { 4, { 9 }, 9 },
                           Case { 1, { 2, 40, 256 }, 256 },
                           Case { 8, { 20, 6 }, 20 },
                           Case { 0, { 5 }, 5 },
                           Case { 16, { 16 }, 16 } })
    {
        SCOPED_TRACE (c.made);
        int made = 0, destroyed = 0;

        {
            CountingStatesEnvelope env (&mc, c.made, &made, &destroyed);
            const auto& states = env.getStates();
            auto* mono = env.getMonophonicState();
            // A copy of the state pointers from before any growth, used later to show that the old
            // states were not moved.
            std::vector<EnvelopeModulator::ModulatorState*> before (states.begin(), states.end());

            // back() must not be called on an empty vector, hence the guard. 42.0 differs from the
            // initial 1.0, so a state that was rebuilt at the same address would be noticed as
            // well.
            if (c.made > 0)
                static_cast<CountingStatesEnvelope::CountingState*> (before.back())->values[0] = 42.0f;

            auto count = c.made;

            for (auto n : c.counts)
            {
                // Preparing also succeeds when there is nothing to add, as with 16 voices asked to
                // hold 16.
                ASSERT_TRUE (env.prepareVoiceStates (n));
                EXPECT_EQ (states.size(), count) << "nothing changes before the commit";
                env.commitVoiceStates();
                // Follows the expected size step by step: for 8 voices with the counts 20 and 6 it
                // goes 8, 20, 20.
                count = juce::jmax (count, n);
                ASSERT_EQ (states.size(), count);
                EXPECT_EQ (env.getNumVoices(), count);
            }

            ASSERT_EQ (states.size(), c.expected);
            // Growth makes only the missing states. From 4 to 9 voices, 5 objects exist at first
            // (4 and the monophonic one) and 5 more are added, 10 in all. Rebuilding the old ones
            // would give a higher total.
            EXPECT_EQ (made, c.expected + 1) << "each state made once";
            EXPECT_EQ (env.getMonophonicState(), mono) << "the monophonic state stays";
            EXPECT_EQ (states.getMonophonic(), mono);

            // Equal addresses mean that pointers to a state taken before the growth stay valid
            // after it.
            for (int i = 0; i < c.made; ++i)
                EXPECT_EQ (states[i], before[(size_t) i]) << "voice " << i << " keeps its state";

            if (c.made > 0)
                EXPECT_EQ (static_cast<CountingStatesEnvelope::CountingState*> (states[c.made - 1])->values[0], 42.0f) << "the last old voice's values kept";

            std::vector<const void*> seen;

            for (int i = 0; i < c.expected; ++i)
            {
                auto* s = static_cast<CountingStatesEnvelope::CountingState*> (states[i]);
                ASSERT_NE (s, nullptr) << i;
                EXPECT_EQ (s->index, i);
                EXPECT_EQ (reinterpret_cast<std::uintptr_t> (s) % 64, 0u) << "state " << i << " aligned";
                EXPECT_EQ (env.getStateAs<CountingStatesEnvelope::CountingState> (i), s);
                seen.push_back (s);
            }

            EXPECT_EQ (states[c.expected], nullptr);
            // The monophonic state joins the list so that the uniqueness check covers it against
            // the old and the added voices.
            seen.push_back (mono);
            std::sort (seen.begin(), seen.end());
            EXPECT_EQ (std::adjacent_find (seen.begin(), seen.end()), seen.end()) << "no two voices share a state";

        }

        // Compared with made rather than a fixed number, so states added by a growth must be
        // destroyed exactly as often as those from the constructor.
        EXPECT_EQ (destroyed, made) << "every state destroyed with the envelope";
    }

    // A voice playing through the growth plays on; the new voices play, and
    // an all-notes-off reaches them.
    TestEnvelope env (&mc, "Hold", 2, Modulation::GainMode);
    env.startVoice (1);
    ASSERT_TRUE (env.prepareVoiceStates (6));
    env.commitVoiceStates();
    EXPECT_TRUE (env.isPlaying (1));
    // Voice 5 can start only after the commit. Before it the voice has no state, and startVoice
    // would return 0.0 without playing.
    env.startVoice (5);
    EXPECT_TRUE (env.isPlaying (5));
    // Voices 1 and 5 are playing here, one from before the growth and one added by it, so the
    // event has to reach both parts of the set.
    env.handleVantorEvent (allNotesOff());

    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (env.isPlaying (i)) << i;
}

// The same for a voice-start modulator's values.
TEST_F (VoiceModulators, AGrownVoiceCountKeepsTheVoiceStartValuesOfTheFirstVoices)
{
    TestVoiceStartModulator m (&mc, "Start", 2, Modulation::GainMode);
    // The note-on computes 127 / 127 = 1.0 as the pending value, and startVoice then stores it for
    // voice 1. That order matters, because a start takes whatever is pending at that moment.
    m.handleVantorEvent (noteOn (60, 127));
    m.startVoice (1);
    const auto started = m.getVoiceStartValue (1);
    EXPECT_EQ (m.getVoiceStartValue (5), 0.0f) << "no value past the voices";

    ASSERT_TRUE (m.prepareVoiceStates (6));
    EXPECT_EQ (m.getVoiceStartValue (5), 0.0f) << "nothing before the commit";
    m.commitVoiceStates();

    EXPECT_EQ (m.getNumVoices(), 6);
    EXPECT_EQ (m.getVoiceStartValue (1), started);
    // No new note-on has arrived, so the pending 1.0 is still there and voice 5 gets the same
    // value as voice 1.
    m.startVoice (5);
    EXPECT_EQ (m.getVoiceStartValue (5), started);
    // A stopped voice reads -1.0, while an index without a voice reads 0.0, so this also shows
    // that voice 5 now has a slot of its own.
    m.stopVoice (5);
    EXPECT_EQ (m.getVoiceStartValue (5), -1.0f);

    ASSERT_TRUE (m.prepareVoiceStates (3));
    m.commitVoiceStates();
    EXPECT_EQ (m.getNumVoices(), 6) << "a smaller count keeps the values";
    EXPECT_EQ (m.getVoiceStartValue (1), started);
}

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
    // Velocity 0 still counts as a note-on here and gives 0 / 127 = 0.0. This is the step that
    // shows the value being recomputed, since 127 gives the same 1.0 that was pending from the
    // beginning.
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
    // Reads 0.0 and not the stopped mark of -1.0, so the call above wrote nothing for voice 7 of
    // 4.
    EXPECT_EQ (vs.getVoiceStartValue (7), 0.0f);

    // With the pending reset, a voice without its own note-on reads -1.
    vs.enablePendingValueReset();
    vs.handleVantorEvent (noteOn (62, 127));
    // Voice 2 uses up the pending 1.0, which then falls back to -1.0, and voice 3 takes that.
    // Without the reset voice 3 would start with 1.0 as well.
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
    // Keys are counted in monophonic mode only, so this has to come before the first event.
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
        // One envelope runs through all the steps, so each count builds on the previous ones: held
        // keys go {60}, {60}, {60, 64}, {60, 64}, {64}, {64}, {64, 67}, then none.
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
        // One stop for each of the 4 voices in both modes, even though the monophonic voices share
        // a single state and the test started none of them.
        EXPECT_EQ (env.numStops, 4) << (monophonic ? "monophonic" : "polyphonic");
    }
}

TEST_F (VoiceModulators, EnvelopeAttributesAndDefaults)
{
    TestEnvelope env (&mc, "Env", 4, Modulation::GainMode);

    EXPECT_EQ (env.getNumParameters(), 2);
    EXPECT_EQ (env.getIdentifierForParameterIndex (0).toString(), "Monophonic");
    EXPECT_EQ (env.getIdentifierForParameterIndex (1).toString(), "Retrigger");

    // Each row sets one attribute and lists both afterwards, so a write that spills over into the
    // other one is caught.
    struct Case
    {
        int index;
        float value;
        float monophonic, retrigger;
    };

    EXPECT_EQ (env.getAttribute (0), 0.0f);
    EXPECT_EQ (env.getAttribute (1), 1.0f);
    // An index past the two parameters reads 0.0, for attributes and defaults alike.
    EXPECT_EQ (env.getAttribute (5), 0.0f);
    EXPECT_EQ (env.getDefaultValue (0), 0.0f);
    EXPECT_EQ (env.getDefaultValue (1), 1.0f);
    EXPECT_EQ (env.getDefaultValue (2), 0.0f);

    // The rows share one envelope, so values carry over. Attributes are stored as on or off: 0.6
    // reads back as 1.0, while 0.5 and 0.4 read back as 0.0. Index 3 names no parameter and
    // changes neither value.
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
    // Set by hand because the startVoice of TestEnvelope does not record which voice is the
    // newest.
    env.setLastStartedVoice (1);
    // Written after the starts, since startVoice sets the value to startValue. Two different
    // values tell which voice was rendered.
    env.stateFor (0).value = 0.25f;
    env.stateFor (1).value = 0.75f;

    // The destination starts at 1.0, so a gain of 0.25 leaves exactly 0.25 in its last sample.
    std::vector<float> dest (8, 1.0f), scratch (8, 0.0f);

    env.render (0, dest.data(), scratch.data(), 0, 8);
    EXPECT_EQ (env.getDisplayValue (1), 0.0f);
    EXPECT_FLOAT_EQ (dest[7], 0.25f);
    // The current voice is set only while rendering and is back at -1 afterwards, which is why the
    // plotter checks below set it themselves.
    EXPECT_EQ (env.getCurrentVoice(), -1);

    env.render (1, dest.data(), scratch.data(), 0, 8);
    EXPECT_FLOAT_EQ (env.getDisplayValue (1), 0.75f);

    env.setCurrentVoice (0);
    EXPECT_FALSE (env.shouldUpdatePlotter());
    env.setCurrentVoice (1);
    EXPECT_TRUE (env.shouldUpdatePlotter());

    env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
    // Voice 0 is not the newest one, yet in monophonic mode it may update the plotter because all
    // voices share one state.
    env.setCurrentVoice (0);
    EXPECT_TRUE (env.shouldUpdatePlotter());

    // Resetting the newest voice clears the display.
    env.setAttribute (EnvelopeModulator::Monophonic, 0.0f, dispatch::dontSendNotification);
    env.reset (0);
    // Voice 0 is not the newest, so resetting it must leave the shown 0.75 alone.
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
