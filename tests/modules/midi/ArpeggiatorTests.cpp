// The arpeggiator: its interface and parameters, the step order of its
// directions, strides and step resets, its timing, lengths and ties, its
// channels and MPE input, its resets and its state (ArpeggiatorSupport.h
// plays host MIDI through the engine's own blocks, so its timer steps).

#include "tests/modules/midi/ArpeggiatorSupport.h"

#include "scripting/content/components/controls/ScriptSliderPack.h"
#include "ui/infrastructure/audio/EventIdHandler.h"

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

// Keys C, E, G (60, 64, 67) pressed at the start.
const std::vector<std::pair<juce::int64, juce::MidiMessage>> chordKeys { ArpRig::on (0, 60), ArpRig::on (0, 64), ArpRig::on (0, 67) };

// The notes of the first n note-ons after the given edit and keys.
std::vector<int> firstNotes (const std::function<void (ArpRig&)>& edit, int n,
                             const std::vector<std::pair<juce::int64, juce::MidiMessage>>& keys = chordKeys)
{
    ArpRig rig;
    edit (rig);
    // Some edits are requests that the next callback carries out, so one block without keys runs
    // first. Clearing the list afterwards leaves only what the keys cause.
    rig.play (ArpRig::block);
    rig.played.clear();
    const auto start = rig.position;

    // The key lists are written with times from 0, while the rig has already moved on by one
    // block. Without the shift the keys would lie in the past.
    auto shifted = keys;

    for (auto& k : shifted)
        k.first += start;

    // Step n - 1 is the last one needed. The 600 samples beyond it let its note appear and stay
    // well short of the next step, which is 5512.5 samples away.
    rig.playUntil (start + ArpRig::stepTime (n - 1) + 600, shifted);
    auto notes = rig.noteNumbers();
    // The minimum matters when too few notes sounded: resizing up to n would pad the list with
    // zeros, whereas a short list simply fails the comparison.
    notes.resize (juce::jmin ((size_t) n, notes.size()));
    return notes;
}

} // namespace

//==============================================================================
TEST (Arpeggiator, BuildsItsInterfaceAndSixteenParametersOnce)
{
    ArpRig rig;
    auto& content = rig.arp->getContent();

    // An assertion, since the loop below reads names[] by component index. The order counts as
    // well as the names: other checks use the positions directly, such as 13 to 15 for the packs
    // and 21 for the first label.
    ASSERT_EQ (content.getNumComponents(), 28);

    const char* const names[] = { "BypassButton", "ResetButton", "NumStepSlider", "StepReset", "StepSkipSlider", "SortKeysButton",
                                  "SpeedKnob", "SequenceComboBox", "OctaveRange", "Shuffle", "CurrentValue", "EnableTie", "packBg",
                                  "SemiToneSliderPack", "VelocitySliderPack", "LengthSliderPack", "ChannelSelector",
                                  "OutputChannelSelector", "MPEStartChannel", "MPEEndChannel", "Hold", "NoteLabel", "VeloLabel",
                                  "LengthLabel", "MIDILabel1", "MIDILabel2", "MIDILabel3", "MIDILabel4" };

    for (int i = 0; i < 28; ++i)
        EXPECT_EQ (content.getComponentName (i).toString(), names[i]) << i;

    const juce::StringArray parameters { "Bypass", "Reset", "NumSteps", "StepReset", "Stride", "SortKeys", "Tempo", "Direction",
                                         "OctaveRange", "Shuffle", "CurrentStep", "EnableTieNotes", "InputChannel", "OutputChannel",
                                         "MPEStartChannel", "Hold" };

    // Walks as many parameters as the module reports and not a fixed sixteen, so an extra or
    // doubly registered name makes the comparison fail too.
    const auto names16 = [&]
    {
        juce::StringArray v;

        for (int i = 0; i < rig.arp->getNumParameters(); ++i)
            v.add (rig.arp->getIdentifierForParameterIndex (i).toString());

        return v;
    };

    EXPECT_EQ (names16(), parameters);

    // The values onInit leaves, read through the parameters (each the named
    // component: Hold is component 20).
    const float expected[] = { 0, 0, 4, 0, 1, 0, 16, 1, 0, 0, 0, 1, 1, 1, 2, 0 };

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (rig.arp->getAttribute (i), expected[i]) << parameters[i];

    // The two Hold constants belong to different numberings: ArpRig::Hold is the parameter index
    // (15 in the list above), Arpeggiator::Hold the component index (20). They part because some
    // components, such as MPEEndChannel, have no parameter.
    rig.set (ArpRig::Hold, 1.0f);
    EXPECT_EQ ((double) content.getComponent (Arpeggiator::Hold)->getValue(), 1.0);

    // The packs are the module's own slider packs 0, 1 and 2.
    const float packDefaults[] = { 0.0f, 127.0f, 75.0f };

    for (int p = 0; p < 3; ++p)
    {
        auto* pack = rig.arp->getSliderPack (p);
        ASSERT_NE (pack, nullptr);
        EXPECT_EQ (pack->getNumSliders(), 4);
        EXPECT_EQ (pack->getValue (3), packDefaults[p]);
        // Compares pointers and not values: the component must edit the very pack the module
        // reads. Two packs that merely hold equal defaults would fail here.
        EXPECT_EQ (dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (content.getComponent (13 + p))->getCurrentData(), pack);
    }

    // The labels sit above their components, in the font the name gives.
    auto* label = content.getComponent (21);
    EXPECT_EQ (label->getNumberProperty ("y", 0.0), 10.0);
    EXPECT_EQ (label->getNumberProperty ("width", 0.0), 512.0);
}

//==============================================================================
TEST (Arpeggiator, StepOrderFollowsDirectionOctavesAndSortedPools)
{
    // The edit runs on a fresh rig before the keys are pressed. The length of notes also sets how
    // many steps are played, so a longer list checks further into the pattern.
    struct Case
    {
        const char* what;
        std::function<void (ArpRig&)> edit;
        std::vector<int> notes;
    };

    // The sequence starts on the first key, while it is alone in the pool, so even the downward
    // cases begin with 60. The up-down walks do not repeat their turning notes: 60, 64, 67, 64,
    // 60. An octave range of 1 gives 3 x 2 = 6 notes before 60 returns, and a range limited to 4
    // gives 3 x 5 = 15, which is why that list ends with 60 in sixteenth place.
    const Case cases[] = {
        { "Up", [] (ArpRig&) {}, { 60, 64, 67, 60, 64, 67 } },
        { "Up-Down", [] (ArpRig& r) { r.set (ArpRig::Direction, 3); }, { 60, 64, 67, 64, 60, 64, 67 } },
        { "Down after a reset", [] (ArpRig& r) { r.set (ArpRig::Direction, 2); r.set (ArpRig::Reset, 1); }, { 60, 67, 64, 60, 67, 64 } },
        { "Down-Up after a reset", [] (ArpRig& r) { r.set (ArpRig::Direction, 4); r.set (ArpRig::Reset, 1); }, { 60, 67, 64, 60, 64, 67 } },
        { "Down-Up without a reset walks up first", [] (ArpRig& r) { r.set (ArpRig::Direction, 4); }, { 60, 64, 67, 64, 60, 64 } },
        { "OctaveRange 1", [] (ArpRig& r) { r.set (ArpRig::OctaveRange, 1); }, { 60, 64, 67, 72, 76, 79, 60 } },
        { "OctaveRange -1", [] (ArpRig& r) { r.set (ArpRig::OctaveRange, -1); }, { 60, 64, 67, 48, 52, 55, 60 } },
        { "OctaveRange 99 counts as 4", [] (ArpRig& r) { r.set (ArpRig::OctaveRange, 99); }, { 60, 64, 67, 72, 76, 79, 84, 88, 91, 96, 100, 103, 108, 112, 115, 60 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (firstNotes (c.edit, (int) c.notes.size()), c.notes) << c.what;

    // Sorted keys: G, C, E pressed walk up as C, E, G once the pool holds
    // all three.
    const std::vector<std::pair<juce::int64, juce::MidiMessage>> unsortedKeys { ArpRig::on (0, 67), ArpRig::on (0, 60), ArpRig::on (0, 64) };
    // Without sorting, the pool keeps the order in which the keys were pressed, and the fourth
    // step wraps round to 67.
    EXPECT_EQ (firstNotes ([] (ArpRig&) {}, 4, unsortedKeys), (std::vector<int> { 67, 60, 64, 67 }));
    // The first step plays 67, the only key so far. The pool then becomes 60, 64, 67 and the walk
    // goes on at its second place, which gives 64, then 67, then the wrap to 60.
    EXPECT_EQ (firstNotes ([] (ArpRig& r) { r.set (ArpRig::SortKeys, 1); }, 4, unsortedKeys), (std::vector<int> { 67, 64, 67, 60 }));
}

TEST (Arpeggiator, RandomNeverRepeatsWithThreeKeysAndChordsSoundTogether)
{
    {
        ArpRig rig;
        rig.set (ArpRig::Direction, 5);
        // A fixed seed makes the run repeatable, so a failure shows up again with the same notes.
        rig.arp->setRandomSeed (1234);
        const auto t0 = rig.position;
        rig.playUntil (t0 + ArpRig::stepTime (40), { ArpRig::on (t0, 60), ArpRig::on (t0, 64), ArpRig::on (t0, 67) });

        const auto notes = rig.noteNumbers();
        // Guards the loop below, which would pass without checking anything on an empty or
        // one-note list.
        ASSERT_GE (notes.size(), 30u);

        for (size_t i = 1; i < notes.size(); ++i)
            EXPECT_NE (notes[i], notes[i - 1]) << "step " << i;
    }

    // Chords: C, E and G each step with the step's semitone offset.
    ArpRig rig;
    rig.set (ArpRig::Direction, 6);
    rig.setPack (0, { 0, 2, 0, 0 });
    rig.played.clear();
    const auto t0 = rig.position;
    // Stopping 100 samples before step 2 leaves exactly steps 0 and 1, three notes each.
    rig.playUntil (t0 + ArpRig::stepTime (2) - 100, { ArpRig::on (t0, 60), ArpRig::on (t0, 64), ArpRig::on (t0, 67) });

    std::vector<std::pair<juce::int64, int>> ons;

    // Whole thousands of samples absorb the few samples by which a step may be off: step 1 at
    // about 5512 becomes 5. The semitone offset of 2 belongs to the second slider, so it shows in
    // the second chord and not in the first.
    for (const auto& p : rig.noteOns())
        ons.emplace_back ((p.time - t0) / 1000, p.event.getNoteNumber());

    EXPECT_EQ (ons, (std::vector<std::pair<juce::int64, int>> { { 0, 60 }, { 0, 64 }, { 0, 67 }, { 5, 62 }, { 5, 66 }, { 5, 69 } }));
}

TEST (Arpeggiator, AKeyJoinsASoundingChordWithin20Milliseconds)
{
    ArpRig rig;
    rig.set (ArpRig::Direction, 6);
    // The offset of 3 on step 0 alone marks which step a note belongs to: E sounds as 67 when it
    // joins the first chord and as 64 when it plays in step 1.
    rig.setPack (0, { 3, 0, 0, 0 });
    rig.played.clear();
    const auto t0 = rig.position;

    // E 10 ms after the chord started sounds at once (with the step's
    // offset) and ends with it; G 30 ms after waits for the next step.
    rig.playUntil (t0 + ArpRig::stepTime (1) - 200, { ArpRig::on (t0, 60), ArpRig::on (t0 + 441, 64), ArpRig::on (t0 + 1323, 67) });

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 2u);
    // 64 + 3 = 67, which is also the number of the G key pressed later. The time check that
    // follows tells them apart: 441 samples is E's 10 ms, while G arrives at 1323.
    EXPECT_EQ (ons[1].event.getNoteNumber(), 67);
    EXPECT_NEAR ((double) (ons[1].time - t0), 441.0, 8.0);

    const auto offs = rig.noteOffs();
    ASSERT_EQ (offs.size(), 2u);
    EXPECT_NEAR ((double) offs[1].time, (double) offs[0].time, 600.0) << "the late key ends with the chord";

    // The note list is not cleared, so the count goes from two to five. Step 1 has no offset, and
    // by then G has joined the pool, so the three keys sound at their own pitch.
    rig.playUntil (t0 + ArpRig::stepTime (1) + 600);
    const auto all = rig.noteOns();
    ASSERT_EQ (all.size(), 5u);
    EXPECT_EQ (all[2].event.getNoteNumber(), 60);
    EXPECT_EQ (all[3].event.getNoteNumber(), 64);
    EXPECT_EQ (all[4].event.getNoteNumber(), 67);
}

TEST (Arpeggiator, StrideStepResetAndTheCurrentStepDisplay)
{
    // The velocity pack tells the steps apart: step i plays velocity 10 (i + 1).
    const auto steps = [] (float stride, float stepReset)
    {
        ArpRig rig;
        rig.setPack (1, { 10, 20, 30, 40 });
        rig.set (ArpRig::Stride, stride);
        rig.set (ArpRig::StepReset, stepReset);
        const auto t0 = rig.position;
        std::vector<int> v, shown;

        // Plays one step at a time and pauses 600 samples into it, so the displayed step is read
        // while step k is the current one.
        for (int k = 0; k < 5; ++k)
        {
            rig.playUntil (t0 + ArpRig::stepTime (k) + 600, { ArpRig::on (t0, 60) });
            shown.push_back ((int) rig.arp->getAttribute (ArpRig::CurrentStep));
        }

        // Undoes the velocity coding: velocity 30 gives 30 / 10 - 1 = 2, the third step.
        for (const auto& p : rig.noteOns())
            v.push_back (p.event.getVelocity() / 10 - 1);

        return std::make_pair (v, shown);
    };

    EXPECT_EQ (steps (1, 0).first, (std::vector<int> { 0, 1, 2, 3, 0 }));
    EXPECT_EQ (steps (1, 0).second, (std::vector<int> { 1, 2, 3, 4, 1 })) << "CurrentValue shows the step + 1";
    // A stride of -1 leads from step 0 to -1, which wraps to 3 in a pack of four. In the next
    // check the step reset of 2 returns to step 0 after every two steps, before the pack's end is
    // reached.
    EXPECT_EQ (steps (-1, 0).first, (std::vector<int> { 0, 3, 2, 1, 0 }));
    EXPECT_EQ (steps (1, 2).first, (std::vector<int> { 0, 1, 0, 1, 0 }));
}

//==============================================================================
TEST (Arpeggiator, StepsFollowTheTempoTableShuffleAndTheMinimumLength)
{
    // At 120 BPM a quarter lasts 0.5 s, and entry 16 is a quarter of that. A tempo of zero or NaN
    // counts as 120 BPM, so the step length stays a finite number that a timer can use.
    EXPECT_DOUBLE_EQ (Arpeggiator::stepLengthSeconds (120.0, 16), 0.125);
    EXPECT_NEAR (Arpeggiator::stepLengthSeconds (120.0, 23), 0.04, 1.0e-9) << "1/64T (20.8 ms) is raised to 40 ms";
    EXPECT_NEAR (Arpeggiator::stepLengthSeconds (120.0, 21), 0.046875, 1.0e-6) << "1/64D stays above the minimum";
    EXPECT_DOUBLE_EQ (Arpeggiator::stepLengthSeconds (0.0, 16), 0.125);
    EXPECT_DOUBLE_EQ (Arpeggiator::stepLengthSeconds (std::numeric_limits<double>::quiet_NaN(), 16), 0.125);
    EXPECT_DOUBLE_EQ (Arpeggiator::stepLengthSeconds (120.0, 99), 0.5) << "beyond the table: entry 10, a quarter";

    ArpRig rig;
    EXPECT_EQ (rig.arp->getMinNoteOffDelay(), 551);
    const auto t0 = rig.position;
    rig.playUntil (t0 + ArpRig::stepTime (8) + 600, { ArpRig::on (t0, 60) });

    const auto ons = rig.noteOns();
    const auto offs = rig.noteOffs();
    ASSERT_GE (ons.size(), 9u);
    EXPECT_EQ (rig.arp->getNoteLengthSamples(), 4134) << "int (0.125 x 44100 x 0.75)";

    // Each step is measured from t0 and not from the step before, so rounding may not add up: the
    // ninth note, due at 8 x 5512.5 = 44100 samples, still has to lie within 8 samples.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR ((double) (ons[(size_t) k].time - t0), k * 5512.5, 8.0) << "step " << k;

    // The note-off leaves a block early on the audio thread (the Synth
    // object's timestamps lose the rendered block).
    ASSERT_GE (offs.size(), 8u);

    // The run ends about 600 samples into the ninth note, which is 4134 long and so may still
    // sound. That is why eight note-offs are compared with nine note-ons.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR ((double) (offs[(size_t) k].time - ons[(size_t) k].time), 4134.0, (double) ArpRig::block) << "step " << k;

    // Speed 23: 40 ms steps; Shuffle 1: 1.5 and 0.5 step lengths in turn.
    ArpRig fast;
    fast.set (ArpRig::Tempo, 23);
    fast.playUntil (fast.position + 512, { ArpRig::on (fast.position, 60) });
    EXPECT_NEAR (fast.arp->getStepSeconds(), 0.04, 1.0e-9);

    ArpRig shuffled;
    shuffled.set (ArpRig::Shuffle, 1.0f);
    const auto s0 = shuffled.position;
    // With steps of 1.5 and 0.5 lengths the notes fall at 0, 8268.75, 11025, 19293.75 and 22050,
    // so 30000 samples hold the five that are needed. Each pair adds up to two plain steps, which
    // keeps the pattern in time with the tempo.
    shuffled.playUntil (s0 + 30000, { ArpRig::on (s0, 60) });
    const auto shuffledOns = shuffled.noteOns();
    ASSERT_GE (shuffledOns.size(), 5u);

    for (size_t k = 1; k < 5; ++k)
        EXPECT_NEAR ((double) (shuffledOns[k].time - shuffledOns[k - 1].time), k % 2 == 1 ? 8268.75 : 2756.25, 8.0) << k;
}

TEST (Arpeggiator, AHostTempoOfZeroCountsAs120)
{
    ArpRig rig;
    rig.mc.setHostBpm (0.0);
    rig.playUntil (rig.position + 1024, { ArpRig::on (rig.position, 60) });
    // The same fallback as in the static function above, now read from a running module whose
    // tempo comes from the host.
    EXPECT_DOUBLE_EQ (rig.arp->getStepSeconds(), 0.125);
}

//==============================================================================
TEST (Arpeggiator, ZeroLengthStepsAreSilentAndTiesHoldOneNote)
{
    // Two keys, step 1 of length 0: no note in step 1.
    {
        ArpRig rig;
        rig.setPack (2, { 75, 0, 75, 75 });
        const auto t0 = rig.position;
        rig.playUntil (t0 + ArpRig::stepTime (2) + 600, { ArpRig::on (t0, 60), ArpRig::on (t0, 64) });

        const auto ons = rig.noteOns();
        ASSERT_EQ (ons.size(), 2u);
        // The silent step still takes its time: the second note comes at step 2, after 11025
        // samples, and is not pulled forward to step 1.
        EXPECT_NEAR ((double) (ons[1].time - t0), 2 * 5512.5, 8.0);
    }

    struct Case
    {
        const char* what;
        std::initializer_list<float> lengths;
        int numNoteOns;              // within steps 0 ... 3
        double firstNoteOffStep;     // the first note-off, in steps
    };

    // A length of 100 ties a step to the next one. In the first case steps 0 to 2 are tied and
    // step 3 ends the single note at 75 %, so at 3.75. In the second the zero in step 2 ends the
    // tie at 2.0 and step 3 starts a second note. In the third the zero ends the first note at
    // 1.0, and steps 2 and 3 add one note each.
    const Case cases[] = {
        { "tied across steps 0 to 3", { 100, 100, 100, 75 }, 1, 3.75 },
        { "the muted step after a tie ends it", { 100, 100, 0, 75 }, 2, 2.0 },
        { "a zero-length step plays nothing and ends the tie before it", { 100, 0, 75, 75 }, 3, 1.0 },
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.set (ArpRig::EnableTieNotes, 1);
        rig.setPack (2, c.lengths);
        const auto t0 = rig.position;
        // Stops short of step 4, which would wrap to step 0 and start or prolong a note outside
        // the counted range. The latest expected note-off, at 3.75 steps, still lies before this
        // end.
        rig.playUntil (t0 + ArpRig::stepTime (4) - 300, { ArpRig::on (t0, 60) });

        const auto ons = rig.noteOns();
        const auto offs = rig.noteOffs();
        EXPECT_EQ ((int) ons.size(), c.numNoteOns) << c.what;
        ASSERT_FALSE (offs.empty()) << c.what;
        // The tolerance has two parts: a note-off may be up to a block early, and a step may be
        // off by the 8 samples of the timer raster.
        EXPECT_NEAR ((double) (offs[0].time - t0), c.firstNoteOffStep * 5512.5, (double) ArpRig::block + 8.0) << c.what;
    }
}

// A pack holds what a preset or a script stored, also far outside its
// range: each step reads the values within the pack's range (offset
// -24 ... 24, velocity 1 ... 127, length 0 ... 100 %).
TEST (Arpeggiator, PackValuesBeyondTheirRangeAreReadWithinIt)
{
    struct Case
    {
        const char* what;
        float offset, velocity, length;
        int note, noteVelocity;  // -1: nothing sounds
    };

    // These values are larger than an int can hold, and C++ does not define such a conversion from
    // float. The limit therefore has to be applied before a value is turned into a whole number.
    const Case cases[] = {
        { "far above", 1.0e10f, 1.0e10f, 1.0e12f, 60 + 24, 127 },
        { "far below", -1.0e10f, -1.0e10f, 50.0f, 60 - 24, 1 },
        { "a length far below is 0", 0.0f, 100.0f, -1.0e12f, -1, -1 },
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.setPack (0, { c.offset });
        rig.setPack (1, { c.velocity });
        rig.setPack (2, { c.length });
        const auto t0 = rig.position;
        // The run ends before step 1, so the first slider of each pack decides the outcome. Two
        // keys are held, but the default direction plays one key per step, hence the single note
        // expected below.
        rig.playUntil (t0 + ArpRig::stepTime (1) - 600, { ArpRig::on (t0, 60), ArpRig::on (t0, 64) });

        const auto ons = rig.noteOns();

        if (c.note < 0)
        {
            EXPECT_TRUE (ons.empty()) << c.what;
            continue;
        }

        ASSERT_EQ (ons.size(), 1u) << c.what;
        EXPECT_EQ (ons[0].event.getNoteNumber(), c.note) << c.what;
        EXPECT_EQ ((int) ons[0].event.getVelocity(), c.noteVelocity) << c.what;

        // At most the whole step (and the tie's overlap) long.
        EXPECT_LE (rig.arp->getNoteLengthSamples(), 5513 + rig.arp->getMinNoteOffDelay()) << c.what;
        // The upper bound is one step of 5512.5 samples rounded up, plus the note-off delay. This
        // lower bound catches a huge length that turned negative on its way to a sample count.
        EXPECT_GE (rig.arp->getNoteLengthSamples(), 0) << c.what;
    }
}

//==============================================================================
TEST (Arpeggiator, ChannelsDecideWhatIsSwallowedAndWhereTheArpeggioPlays)
{
    struct Case
    {
        const char* what;
        // These are the values of the selectors, not channel numbers. Value 1 is the first entry,
        // and from 2 on the channel is the value minus one: 4 selects input channel 3, and 6
        // selects output channel 5.
        float input, output;
        int keyChannel;
        bool keyPasses;
        int arpeggioChannel; // 0: nothing arpeggiated
    };

    // The key is swallowed where the arpeggio plays on the key's own channel, since both would
    // otherwise sound there. With output channel 5 the key passes and the arpeggio plays beside
    // it. A key outside the input channel passes and starts nothing.
    const Case cases[] = {
        { "Use input channel", 1, 1, 1, false, 1 },
        { "output equal to the input", 2, 2, 1, false, 1 },
        { "output channel 5", 1, 6, 1, true, 5 },
        { "input channel 3 leaves channel 4 alone", 4, 1, 4, true, 0 },
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.set (ArpRig::InputChannel, c.input);
        rig.set (ArpRig::OutputChannel, c.output);
        // A channel change resets the arpeggiator in a callback. This block gets that over with
        // before the key arrives, so the reset cannot cut the sequence under test.
        rig.play (ArpRig::block);
        rig.played.clear();

        const auto t0 = rig.position;
        rig.playUntil (t0 + ArpRig::stepTime (2) + 600, { ArpRig::on (t0, 60, c.keyChannel) });

        bool keyPassed = false;
        std::vector<int> arpChannels;

        for (const auto& p : rig.noteOns())
        {
            // Notes made by the arpeggiator are artificial events, while the host's key is not.
            // This tells them apart even in the cases where both have the same note and channel.
            if (p.event.isArtificial())
                arpChannels.push_back (p.event.getChannel());
            else
                keyPassed = true;
        }

        EXPECT_EQ (keyPassed, c.keyPasses) << c.what;

        if (c.arpeggioChannel == 0)
        {
            EXPECT_TRUE (arpChannels.empty()) << c.what;
        }
        else
        {
            // Three notes, for steps 0, 1 and 2, each on the expected channel.
            EXPECT_EQ (arpChannels, (std::vector<int> (3, c.arpeggioChannel))) << c.what;
        }
    }
}

TEST (Arpeggiator, MpeKeysCarryTheirChannelsStateAndOutsideChannelsChangeNoTable)
{
    ArpRig rig;
    auto& mpe = rig.mc.getMidiControlAutomationHandler().getMPEData();
    mpe.setEnabled (true);
    rig.play (ArpRig::block);
    rig.played.clear();

    // The range 5 ... 8: channel 1 passes, 3 does not.
    rig.set (ArpRig::MPEStartChannel, 5);
    // The end of the range has no parameter, so it is set through its component. Unlike the
    // channel selectors, these values are the channel numbers themselves, and 1 stands for
    // "Inactive".
    rig.setComponent (Arpeggiator::MPEEndChannel, 8);
    auto t0 = rig.position;
    rig.playUntil (t0 + 2048, { ArpRig::on (t0, 60, 3) });
    EXPECT_EQ (rig.arp->getNumHeldKeys(), 0);
    rig.playUntil (rig.position + 2048, { ArpRig::on (rig.position, 60, 1) });
    EXPECT_EQ (rig.arp->getNumHeldKeys(), 1);
    rig.playUntil (rig.position + 2048, { ArpRig::off (rig.position, 60, 1) });
    EXPECT_EQ (rig.arp->getNumHeldKeys(), 0);

    // "Inactive" at either end: 2 ... 16.
    rig.setComponent (Arpeggiator::MPEEndChannel, 1);
    // The start is still set to 5, so the key on channel 4 below also shows that an inactive end
    // opens the whole range and does not leave it at 5 and up.
    rig.played.clear();
    t0 = rig.position;

    // The key on channel 4, then its channel's timbre, bend and pressure:
    // the next step's note carries them, at its own timestamp, before it.
    rig.playUntil (t0 + ArpRig::stepTime (1) + 600,
                   { ArpRig::on (t0, 62, 4), { t0 + 1000, juce::MidiMessage::controllerEvent (4, 74, 30) },
                     { t0 + 1000, juce::MidiMessage::pitchWheel (4, 1000) }, { t0 + 1000, juce::MidiMessage::channelPressureChange (4, 90) } });

    EXPECT_EQ (rig.arp->getChannelTimbre (4), 30);
    EXPECT_EQ (rig.arp->getChannelPitchBend (4), 1000);
    EXPECT_EQ (rig.arp->getChannelPressure (4), 90);

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 2u);
    const auto stepOn = ons[1];
    EXPECT_EQ (stepOn.event.getChannel(), 4);

    std::vector<VantorEvent> before;

    // Walks the events in the order they were played and collects those of channel 4 at the step's
    // own timestamp. The search ends at the note-on itself. The type is compared as well as the
    // id, because a note-off carries the id of its note.
    for (const auto& p : rig.played)
    {
        if (p.event.getEventId() == stepOn.event.getEventId() && p.event.getType() == Type::NoteOn)
            break;

        if (p.time == stepOn.time && p.event.getChannel() == 4)
            before.push_back (p.event);
    }

    ASSERT_EQ (before.size(), 3u);
    EXPECT_EQ (before[0].getType(), Type::Controller);
    EXPECT_EQ ((int) before[0].getNoteNumber(), 74);
    EXPECT_EQ ((int) before[0].getVelocity(), 30);
    EXPECT_EQ (before[1].getType(), Type::PitchBend);
    // A pitch bend is stored as two 7-bit halves, the low one in the note number and the high one
    // in the velocity: 1000 = 7 x 128 + 104, so 104 and 7.
    EXPECT_EQ ((int) before[1].getNoteNumber(), 1000 & 127);
    EXPECT_EQ ((int) before[1].getVelocity(), 1000 >> 7);
    EXPECT_EQ (before[2].getType(), Type::Aftertouch);
    EXPECT_EQ ((int) before[2].getNoteNumber(), 90);

    // Controllers on channels 0 and 17 have no place in the tables.
    rig.onAudioThread ([&]
    {
        // Host MIDI messages carry channels 1 to 16, so these events are built by hand and given
        // straight to the module. Used as an index without a check, such a channel would read or
        // write outside the tables.
        for (int channel : { 0, 17, 255 })
        {
            VantorEvent cc (Type::Controller, 74, 5, (std::uint8_t) channel);
            VantorEvent bend (Type::PitchBend, 1, 2, (std::uint8_t) channel);
            VantorEvent touch (Type::Aftertouch, 7, 0, (std::uint8_t) channel);

            for (auto* e : { &cc, &bend, &touch })
                rig.arp->processEvent (*e);
        }
    });

    // Channel 4 must keep what it received, and the other channels must keep their neutral values:
    // 64 and 8192 are the centres of the 7-bit and 14-bit ranges, and 0 is no pressure.
    for (int c = 1; c <= 16; ++c)
    {
        EXPECT_EQ (rig.arp->getChannelTimbre (c), c == 4 ? 30 : 64) << c;
        EXPECT_EQ (rig.arp->getChannelPitchBend (c), c == 4 ? 1000 : 8192) << c;
        EXPECT_EQ (rig.arp->getChannelPressure (c), c == 4 ? 90 : 0) << c;
    }
}

//==============================================================================
TEST (Arpeggiator, ResetsEndTheNotesStopTheTimerAndRewind)
{
    struct Case
    {
        const char* what;
        std::function<void (ArpRig&)> cause;
    };

    // Some causes act at once, others leave a request for the next callback. The checks after the
    // loop's two waiting steps treat them alike.
    const Case cases[] = {
        { "releasing the last key", [] (ArpRig& r) { r.play (ArpRig::block, { ArpRig::off (r.position, 60), ArpRig::off (r.position, 64) }); } },
        { "Reset", [] (ArpRig& r) { r.set (ArpRig::Reset, 1); r.set (ArpRig::Reset, 0); } },
        { "Bypass", [] (ArpRig& r) { r.set (ArpRig::Bypass, 1); } },
        { "all-notes-off", [] (ArpRig& r) { r.play (ArpRig::block, { { r.position, juce::MidiMessage::allNotesOff (1) } }); } },
        { "an input channel change", [] (ArpRig& r) { r.set (ArpRig::InputChannel, 2); r.play (ArpRig::block); } },
        { "an output channel change", [] (ArpRig& r) { r.set (ArpRig::OutputChannel, 3); r.play (ArpRig::block); } },
        { "an MPE mode change", [] (ArpRig& r) { r.mc.getMidiControlAutomationHandler().getMPEData().setEnabled (true); } },
        { "re-activation after bypass", [] (ArpRig& r) { r.arp->setBypassed (true, dispatch::sendNotificationSync);
                                                         r.arp->setBypassed (false, dispatch::sendNotificationSync); } },
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        const auto t0 = rig.position;
        rig.playUntil (t0 + ArpRig::stepTime (2) + 1000, { ArpRig::on (t0, 60), ArpRig::on (t0, 64) });
        ASSERT_TRUE (rig.arp->isSequenceRunning()) << c.what;
        // The step index has to have left 0, or the later check for a rewind would prove nothing.
        ASSERT_GT (rig.arp->getStepIndex(), 0) << c.what;

        c.cause (rig);

        // The next callback (a timer step at the latest) carries a request out.
        rig.playUntil (rig.position + ArpRig::stepTime (2));
        // The count is taken after two steps in which the reset can happen, and compared after
        // three more. In most cases the keys are still down, so this also shows that held keys do
        // not start the sequence again by themselves.
        const auto count = rig.noteOns().size();
        rig.playUntil (rig.position + ArpRig::stepTime (3));

        EXPECT_FALSE (rig.arp->isSequenceRunning()) << c.what;
        EXPECT_EQ (rig.arp->getStepIndex(), 0) << c.what;
        EXPECT_EQ (rig.sine->getTimerInterval (0), 0.0) << c.what << ": the timer slot is free";
        EXPECT_EQ (rig.noteOns().size(), count) << c.what << ": nothing plays on";
        EXPECT_TRUE (rig.everyNoteEnded()) << c.what;
    }
}

// Event ids are 16 bits and wrap after 65535: the notes of a step whose ids
// run across the wrap end like all others (one past 65535 is 0).
TEST (Arpeggiator, StepNotesEndAlsoWhenTheirIdsWrap)
{
    struct Case
    {
        const char* what;
        std::vector<int> keys;
        int direction;
        std::uint16_t lastIdBefore;  // the id counter is taken up to this
    };

    // The chord's second step is 65534, 65535, 0 (its first step is the
    // first key and the two that join it).
    const Case cases[] = {
        { "one key", { 60 }, 1, 65530 },
        { "two keys", { 60, 64 }, 1, 65530 },
        { "a chord of three", { 60, 64, 67 }, 6, 65527 },
    };

    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.set (ArpRig::Direction, (float) c.direction);

        auto& ids = rig.mc.getEventIdHandler();

        // Uses up ids until the counter stands just before the wrap. For the chord, 65527 is the
        // last one used: the three keys take the ids up to 65530 and the first step those up to
        // 65533, so the second step runs across the wrap.
        while (ids.takeNextEventId() != c.lastIdBefore)
        {
        }

        const auto t0 = rig.position;
        std::vector<std::pair<juce::int64, juce::MidiMessage>> keys;

        for (auto k : c.keys)
            keys.push_back (ArpRig::on (t0, k));

        rig.playUntil (t0 + ArpRig::stepTime (7), keys);

        bool crossedTheWrap = false;

        for (const auto& on : rig.noteOns())
        {
            // Notes started near the end of the run may still be sounding. Those up to step 5 have
            // had two more steps in which to end, so the check is limited to them.
            if (on.time > t0 + ArpRig::stepTime (5))
                continue;

            const auto id = on.event.getEventId();
            crossedTheWrap = crossedTheWrap || id == 65535;
            bool ended = false;

            // The id alone is not enough, since a note-off that came far too late would match as
            // well. It has to follow its note-on by less than one step plus 1000 samples.
            for (const auto& off : rig.noteOffs())
                ended = ended || (off.event.getEventId() == id && off.time > on.time && off.time < on.time + ArpRig::stepTime (1) + 1000);

            EXPECT_TRUE (ended) << c.what << ": the note of id " << id << " ends within its step";
        }

        // Makes sure that the prepared counter really led a step note onto the last id. If the use
        // of ids changes, this fails and the starting values need adjusting.
        EXPECT_TRUE (crossedTheWrap) << c.what << ": a step note took id 65535";
    }
}

// A running arpeggiator that is removed gives its timer slot back: the
// generator has only four, and one taken by a module that is gone would
// keep calling for no one and leave the next arpeggiator without a timer.
TEST (Arpeggiator, RemovingARunningArpeggiatorFreesItsTimerSlot)
{
    ArpRig rig;
    const auto t0 = rig.position;
    rig.playUntil (t0 + ArpRig::stepTime (1) + 1000, { ArpRig::on (t0, 60), ArpRig::on (t0, 64) });
    ASSERT_TRUE (rig.arp->isSequenceRunning());
    ASSERT_GT (rig.sine->getTimerInterval (0), 0.0);

    rig.sine->getMidiProcessorChain()->getHandler()->remove (rig.arp);
    // The module has left the chain, so the rig's pointer is cleared before it can be used again.
    // The checks below ask the generator instead.
    rig.arp = nullptr;

    EXPECT_EQ (rig.sine->getTimerInterval (0), 0.0);
    EXPECT_EQ (rig.sine->getNextTimerCallTime (0), 0.0);
    EXPECT_EQ (rig.sine->getFreeTimerSlot(), 0);
}

TEST (Arpeggiator, HoldKeepsReleasedKeysPlayingUntilItGoesOff)
{
    ArpRig rig;
    rig.set (ArpRig::Hold, 1);
    const auto t0 = rig.position;
    // Both keys are released at 3000 samples, still within step 0, so the notes from step 1 on
    // come from keys that Hold keeps.
    rig.playUntil (t0 + ArpRig::stepTime (2), { ArpRig::on (t0, 60), ArpRig::on (t0, 64), ArpRig::off (t0 + 3000, 60), ArpRig::off (t0 + 3000, 64) });
    const auto before = rig.noteOns().size();
    rig.playUntil (rig.position + ArpRig::stepTime (3));
    EXPECT_GT (rig.noteOns().size(), before + 2) << "the latched keys keep playing";
    EXPECT_TRUE (rig.arp->isSequenceRunning());

    // No key is pressed any more, so switching Hold off must release the kept keys and stop the
    // sequence. Two steps are allowed for that before the notes are counted.
    rig.set (ArpRig::Hold, 0);
    rig.playUntil (rig.position + ArpRig::stepTime (2));
    const auto stopped = rig.noteOns().size();
    rig.playUntil (rig.position + ArpRig::stepTime (3));
    EXPECT_EQ (rig.noteOns().size(), stopped);
    EXPECT_FALSE (rig.arp->isSequenceRunning());
    EXPECT_EQ (rig.arp->getNumHeldKeys(), 0);
    EXPECT_TRUE (rig.everyNoteEnded());
}

//==============================================================================
TEST (Arpeggiator, StepCountPacksAttributesAndCombosSurviveARestore)
{
    ArpRig rig;
    rig.set (ArpRig::NumSteps, 8);

    for (int p = 0; p < 3; ++p)
        EXPECT_EQ (rig.arp->getSliderPack (p)->getNumSliders(), 8) << p;

    EXPECT_EQ (rig.arp->getContent().getComponent (Arpeggiator::CurrentValue)->getNumberProperty ("max", 0.0), 8.0);
    EXPECT_EQ (rig.arp->getSliderPack (1)->getValue (7), 127.0f) << "new steps have the pack's default";

    rig.setPack (0, { 1, 2, 3, 4, 5, 6, 7, 8 });
    // Indexed by parameter; the entries for Bypass, Reset and CurrentStep are skipped. The others,
    // apart from Hold, differ from the defaults, so a value that was not restored is noticed.
    // NumSteps stays at 8 to keep the eight offsets just written.
    const float values[16] = { 1, 0, 8, 3, -2, 1, 12, 4, 2, 0.5f, 0, 0, 3, 6, 4, 0 };

    for (int i = 0; i < 16; ++i)
        if (i != ArpRig::Reset && i != ArpRig::CurrentStep && i != ArpRig::Bypass)
            rig.set (i, values[i]);

    rig.setComponent (Arpeggiator::MPEEndChannel, 9);
    const auto state = rig.arp->exportAsValueTree();

    ArpRig other;

    // Restoring three times shows that a repeated restore neither registers the parameter names
    // again nor changes the result.
    for (int n = 0; n < 3; ++n)
        other.arp->restoreFromValueTree (state);

    EXPECT_EQ (other.arp->getNumParameters(), 16) << "the names are registered once";

    for (int i = 0; i < 16; ++i)
    {
        if (i != ArpRig::Reset && i != ArpRig::CurrentStep && i != ArpRig::Bypass)
        {
            EXPECT_EQ (other.arp->getAttribute (i), values[i]) << other.arp->getIdentifierForParameterIndex (i).toString();
        }
    }

    EXPECT_EQ ((double) other.arp->getContent().getComponent (Arpeggiator::MPEEndChannel)->getValue(), 9.0);
    EXPECT_EQ (other.arp->getSliderPack (0)->getNumSliders(), 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (other.arp->getSliderPack (0)->getValue (i), (float) (i + 1)) << i;

    // Stored step counts are whole numbers within 1 ... 128 (NaN: 4).
    struct Case
    {
        juce::var stored;
        int steps;
    };

    const Case cases[] = { { 0.0, 1 }, { 100000.0, 128 }, { std::numeric_limits<double>::quiet_NaN(), 4 }, { 7.4, 7 } };

    for (const auto& c : cases)
    {
        // A ValueTree is a handle to shared data, so a plain assignment would edit the stored
        // state for the following cases too. The children reached below are handles as well, so
        // setting the property on one changes the edited copy.
        auto edited = state.createCopy();
        auto content = edited.getChildWithName ("Content");

        for (auto control : content)
            if (control["id"].toString() == "NumStepSlider")
                control.setProperty ("value", c.stored, nullptr);

        other.arp->restoreFromValueTree (edited);
        // The step count is read from the length of a pack, which shows that the corrected value
        // also reached the data: 7.4 is rounded to 7.
        EXPECT_EQ (other.arp->getSliderPack (2)->getNumSliders(), c.steps) << c.stored.toString();
    }
}

//==============================================================================
namespace
{
// A built-in script whose onInit starts a 0.1 s timer and whose onTimer
// stops it on its fourth call.
class TimerScript : public HardcodedScriptProcessor
{
public:
    // initialise is called in this constructor because a virtual call made while a base class is
    // being constructed would not reach the overrides of this class.
    TimerScript (MainController* mc, ModulatorSynth* parent) : HardcodedScriptProcessor (mc, "Timer", parent) { initialise(); }

    juce::Identifier getType() const override { return "TimerScript"; }

    void onInit() override { getSynthObject().startTimer (0.1); }

    void onTimer (int timestamp) override
    {
        // The call is recorded before the count is checked, so the timer is stopped during the
        // fourth call and that call is still listed.
        calls.push_back (timestamp);

        if (calls.size() == 4)
            getSynthObject().stopTimer();
    }

    std::vector<int> calls;
};
} // namespace

TEST (Arpeggiator, TheTimerOfARenderedScriptCallsEvery4410SamplesUntilItStops)
{
    ArpRig rig;
    auto* script = new TimerScript (&rig.mc, rig.sine);
    const auto start = rig.position;
    rig.sine->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    // Each call lands on the 8-sample raster of its block; its position
    // from the start of the rendering is the block's start plus that.
    std::vector<juce::int64> times;
    size_t seen = 0;

    while (rig.position < start + 30000)
    {
        const auto blockStart = rig.position;
        rig.play (ArpRig::block);

        // The timestamps count from the start of their block, so they are converted while that
        // start is known: offset 312 in a block starting at 4096 is sample 4408. The index seen
        // carries on over the blocks, so each call is converted once.
        for (; seen < script->calls.size(); ++seen)
            times.push_back (blockStart + script->calls[seen]);
    }

    // 30000 samples have room for six intervals of 4410, so a timer that did not stop would be
    // noticed here by its extra calls.
    ASSERT_EQ (times.size(), 4u) << "the timer stops inside its fourth call";

    for (size_t k = 1; k < times.size(); ++k)
        EXPECT_NEAR ((double) (times[k] - times[k - 1]), 4410.0, 8.0) << k;

    // Stopping also gives up the timer slot: -1 means that the script holds none.
    EXPECT_EQ (script->getTimerIndex(), -1);
}

} // namespace vantor::test
