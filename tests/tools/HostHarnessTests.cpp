// The harness itself: event lists, MIDI files, the render statistics and the
// parameter settings that the end-to-end tests and the main job rely on, and
// the comparison of its editor snapshots with stored images.

#include "tools/host/PluginHost.h"
#include "tools/host/StateChunk.h"
#include "tests/tools/StateRecordFixtures.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

using namespace vantor::harness;

namespace
{
// One row of the event list table. numEvents is only compared when ok is true, so the refused rows
// carry a 0 there that nothing reads.
struct EventCase
{
    const char* text;
    bool ok;
    int numEvents;
};

class EventListTest : public ::testing::TestWithParam<EventCase> {};

// A refusal has to come with a reason: returning false with an empty error fails the test just as
// a wrong result does. For an accepted text the error is not compared, only printed when the
// result is wrong.
TEST_P (EventListTest, ParsesOrRefuses)
{
    const auto& c = GetParam();
    juce::MidiMessageSequence seq;
    juce::String error;
    EXPECT_EQ (parseEventList (c.text, seq, error), c.ok) << c.text << ": " << error;
    if (c.ok)
        EXPECT_EQ (seq.getNumEvents(), c.numEvents) << c.text;
    else
        EXPECT_TRUE (error.isNotEmpty());
}

// An entry reads time:kind:channel:values, so "22050:off:1:60" is a note-off for note 60 on
// channel 1 at time 22050. The second row mixes spaces around the commas with times out of order
// (0, 100, 5, 7) and still gives four events, and an empty text is a valid list of none. Channels
// run from 1 to 16, with 0 and 17 refused just outside. The cases are named by index because the
// texts hold characters that GoogleTest does not allow in test names.
INSTANTIATE_TEST_SUITE_P (Harness, EventListTest, ::testing::Values (
    EventCase { "0:on:1:60:100,22050:off:1:60", true, 2 },
    EventCase { "0:cc:1:64:127, 100:bend:1:12000 ,5:at:2:60:40,7:pc:16:3", true, 4 },
    EventCase { "", true, 0 },
    EventCase { "0:on:0:60:100", false, 0 },      // channel out of range
    EventCase { "0:on:17:60:100", false, 0 },
    EventCase { "x:on:1:60:100", false, 0 },      // time not a number
    EventCase { "-5:on:1:60:100", false, 0 },
    EventCase { "0:wobble:1:60", false, 0 },
    EventCase { "0:on:1:60", false, 0 }),         // velocity missing
    [] (const auto& caseInfo) { return "case" + std::to_string (caseInfo.index); });

TEST (EventList, SortsByTimeAndKeepsMessages)
{
    juce::MidiMessageSequence seq;
    juce::String error;
    // The times are written as 300, 0, 100 and must come out as 0, 100, 300: the note-off written
    // first ends up last. A player that walks the sequence once from front to back depends on this
    // order.
    ASSERT_TRUE (parseEventList ("300:off:1:60,0:on:1:60:100,100:bend:1:12000", seq, error));
    ASSERT_EQ (seq.getNumEvents(), 3);
    EXPECT_TRUE (seq.getEventPointer (0)->message.isNoteOn());
    EXPECT_EQ (seq.getEventPointer (0)->message.getVelocity(), 100);
    EXPECT_TRUE (seq.getEventPointer (1)->message.isPitchWheel());
    // A bend is the raw 14-bit wheel value from 0 to 16383 with its centre at 8192, so 12000 is an
    // upward bend and passes through without rescaling.
    EXPECT_EQ (seq.getEventPointer (1)->message.getPitchWheelValue(), 12000);
    EXPECT_DOUBLE_EQ (seq.getEventPointer (1)->message.getTimeStamp(), 100.0);
    EXPECT_TRUE (seq.getEventPointer (2)->message.isNoteOff());
}

TEST (MidiFile, ReadsThePhraseInSamples)
{
    const juce::File phrase (CORVANE_SOURCE_DIR "/tools/data/midi/phrase.mid");
    juce::MidiMessageSequence seq;
    double bpm = 0.0;
    juce::String error;
    // The rate turns the file's musical time into sample positions, which is why the time stamps
    // further down are compared in samples and not in ticks or seconds.
    ASSERT_TRUE (readMidiFile (phrase, 48000.0, seq, bpm, error)) << error;

    EXPECT_DOUBLE_EQ (bpm, 120.0);

    int notesOn = 0, notesOff = 0, pedal = 0, bends = 0;
    for (auto* e : seq)
    {
        // JUCE counts a note-on of velocity 0 as a note-off in both of these calls, so the two
        // totals hold whichever way the file ends its notes.
        notesOn += e->message.isNoteOn() ? 1 : 0;
        notesOff += e->message.isNoteOff() ? 1 : 0;
        // Pedal down and pedal up both count here, so the expected 2 is one press and one release.
        pedal += e->message.isSustainPedalOn() || e->message.isSustainPedalOff() ? 1 : 0;
        bends += e->message.isPitchWheel() ? 1 : 0;
    }
    EXPECT_EQ (notesOn, 8);
    EXPECT_EQ (notesOff, 8);
    EXPECT_EQ (pedal, 2);
    EXPECT_EQ (bends, 9);

    // The pedal goes down on beat 3: one second at 120 BPM.
    for (auto* e : seq)
    {
        if (e->message.isSustainPedalOn())
        {
            // Beat 3 lies two beats after the start: 2 x 0.5 s x 48000 = 48000 samples. The
            // comparison is exact, so a tempo or rate applied wrongly shows at once.
            EXPECT_DOUBLE_EQ (e->message.getTimeStamp(), 48000.0);
        }
    }
}

TEST (MidiFile, RefusesWhatIsNotOne)
{
    const auto notMidi = vantor::test::testHome().getChildFile ("not.mid");
    // The file exists but holds plain text, so this covers the refusal of bad content, while the
    // sibling below covers a file that is not there.
    notMidi.replaceWithText ("hello");
    juce::MidiMessageSequence seq;
    double bpm = 0.0;
    juce::String error;
    EXPECT_FALSE (readMidiFile (notMidi, 44100.0, seq, bpm, error));
    EXPECT_FALSE (readMidiFile (notMidi.getSiblingFile ("missing.mid"), 44100.0, seq, bpm, error));
    // The first call's file is called "not.mid", so this name can only have come from the second
    // call: the reason has to say which file could not be read.
    EXPECT_TRUE (error.contains ("missing.mid"));
}

TEST (RenderStats, MeasuresPeakRmsAndNonFiniteSamples)
{
    juce::AudioBuffer<float> b (2, 4);
    // A new AudioBuffer's samples are not initialised, so without this the two samples of channel
    // 1 that are not set below would hold arbitrary values.
    b.clear();
    const float left[] = { 0.5f, -1.0f, 0.5f, 0.0f };
    b.copyFrom (0, 0, left, 4);
    // Channel 1 ends up as 0, 0, NaN, infinity. The two bad samples are counted on their own and
    // kept out of the peak, which therefore stays 0 instead of becoming NaN or infinity.
    b.setSample (1, 2, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 3, std::numeric_limits<float>::infinity());

    const auto st = analyse (b, 48000.0);
    ASSERT_EQ (st.peak.size(), 2u);
    // The peak is taken from absolute values: the largest sample of the left channel is -1.0 and
    // gives 1.0.
    EXPECT_FLOAT_EQ (st.peak[0], 1.0f);
    // The squares 0.25 + 1 + 0.25 + 0 add up to 1.5, and their mean over all four samples, the
    // zero included, is 0.375, so the RMS is about 0.612.
    EXPECT_FLOAT_EQ (st.rms[0], std::sqrt (1.5f / 4.0f));
    EXPECT_FLOAT_EQ (st.peak[1], 0.0f);
    EXPECT_EQ (st.nonFiniteSamples, 2);
    EXPECT_FALSE (st.isSilent());
    EXPECT_TRUE (st.toText().contains ("non-finite samples: 2"));

    juce::AudioBuffer<float> silence (2, 16);
    silence.clear();
    EXPECT_TRUE (analyse (silence, 44100.0).isSilent());
    EXPECT_TRUE (analyse (silence, 44100.0).toText().contains ("silent"));
}

// A render's outputs go out together or not at all, and an output that is
// not finite is no render done: nothing is written, the older files stay.
TEST (RenderOutputs, AreWrittenTogetherOnlyWhenTheOutputIsFinite)
{
    const auto folder = vantor::test::testHome().getChildFile ("render-outputs");
    // Leftovers of an earlier run would upset the count of files at the end of each case, so the
    // folder starts out empty.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto wav = folder.getChildFile ("out.wav"), stateFile = folder.getChildFile ("out.state");
    // The length of 5 leaves out the terminating zero, so the written file reads back as exactly
    // "state".
    const juce::MemoryBlock state ("state", 5);

    juce::AudioBuffer<float> finite (2, 64), notFinite (2, 64);
    finite.clear();
    finite.setSample (0, 3, 0.5f);
    // The copy is taken before the bad samples go in, so both buffers have the same size and
    // differ only in those two samples, one in each channel.
    notFinite.makeCopyOf (finite);
    notFinite.setSample (1, 7, std::numeric_limits<float>::quiet_NaN());
    notFinite.setSample (0, 9, -std::numeric_limits<float>::infinity());

    const struct
    {
        const char* what;
        // A reference, so the rows share the two buffers above, which have to outlive the table.
        const juce::AudioBuffer<float>& audio;
        bool withState;
        bool written;
    } cases[] = {
        { "a finite output with its state", finite, true, true },
        { "a finite output alone", finite, false, true },
        { "an output with two samples that are not finite, with its state", notFinite, true, false },
        { "an output with two samples that are not finite, alone", notFinite, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both files are put back before each case. Otherwise the output of an earlier successful
        // case could pass for files that were left alone.
        ASSERT_TRUE (wav.replaceWithText ("older wav"));
        ASSERT_TRUE (stateFile.replaceWithText ("older state"));

        juce::String error;
        // An empty File stands for "no state wanted". The state block is passed in either case, so
        // a case without a state file also proves that the older state on disk is not touched.
        EXPECT_EQ (writeRenderOutputs (c.audio, analyse (c.audio, 48000.0), wav, c.withState ? stateFile : juce::File(), state, error),
                   c.written);

        if (c.written)
        {
            EXPECT_EQ (error, juce::String());
            // createReaderFor takes over the raw stream, hence the release(); the true makes it
            // delete the stream as well when it cannot make a reader.
            std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (wav.createInputStream().release(), true));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, 64);
            EXPECT_EQ (reader->sampleRate, 48000.0);
            EXPECT_EQ (stateFile.loadFileAsString(), c.withState ? "state" : "older state");
        }
        else
        {
            EXPECT_TRUE (error.contains ("2 samples of the output are not finite: nothing was written")) << error;
            EXPECT_EQ (wav.loadFileAsString(), "older wav");
            EXPECT_EQ (stateFile.loadFileAsString(), "older state");
        }

        // The two are the WAV and the state file. A temporary file left behind by either a
        // finished or a refused write would make it three.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2); // no temporaries left
    }

    folder.deleteRecursively();
}

// The pitch heard for every note: a chord of two notes, one of them a
// quarter-tone sharp, a note that is silent and one whose tone is an octave
// away (outside the semitone searched).
TEST (NoteReports, TellThePitchHeardWhileEachNoteSounds)
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> audio (2, 48000);
    audio.clear();

    // Adds to what is already in the buffer, in both channels, so tones over the same samples
    // become a chord. The sine's phase starts at 0 at the tone's own start, not at the buffer's.
    const auto addTone = [&] (double hz, int start, int length, float gain)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                audio.addSample (c, start + i, gain * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    };

    // The buffer is one second long and each tone lasts 12000 samples, a quarter of a second. The
    // factor 2^(0.5/12) is half a semitone and raises E4 from 329.63 Hz to about 339.29 Hz. No
    // tone is added between 24000 and 30000, where the third note is held.
    addTone (261.6256, 0, 12000, 0.3f);                          // C4
    addTone (329.6276 * std::pow (2.0, 0.5 / 12.0), 0, 12000, 0.3f); // E4, 50 cents sharp
    addTone (880.0, 36000, 12000, 0.3f);                           // A5 while A4 sounds

    juce::MidiMessageSequence events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    events.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0.0);
    events.addEvent (juce::MidiMessage::noteOff (1, 60), 12000.0);
    events.addEvent (juce::MidiMessage::noteOff (1, 64), 12000.0);
    events.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 24000.0);
    events.addEvent (juce::MidiMessage::noteOff (1, 67), 30000.0);
    // This note gets no note-off, so it also checks that a note still held when the audio ends is
    // reported.
    events.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 36000.0);
    // addEvent does not link a note-on to its note-off; this call does, so it has to follow the
    // last event added.
    events.updateMatchedPairs();

    const auto notes = analyseNotes (audio, events, rate);
    ASSERT_EQ (notes.size(), 4u);

    EXPECT_EQ (notes[0].noteNumber, 60);
    EXPECT_NEAR (notes[0].centsOff(), 0.0, 1.0);
    // The level is the amplitude of the note's own tone: 0.3 is about -10.5 dB, where an RMS value
    // would be about 3 dB lower. The other chord note sounds at the same time and must not raise
    // it.
    EXPECT_NEAR (notes[0].levelDecibels, juce::Decibels::gainToDecibels (0.3), 0.5);
    EXPECT_NEAR (notes[1].centsOff(), 50.0, 1.0);
    // A heard pitch of 0 Hz means that no tone was found; the text report below turns it into "not
    // heard".
    EXPECT_EQ (notes[2].heardHz, 0.0);
    EXPECT_EQ (notes[3].noteNumber, 69);
    EXPECT_NEAR (notes[3].startSeconds, 0.75, 1.0e-9);
    // A tone of gain 0.3 does sound here, but at 880 Hz, 1200 cents above the expected 440 Hz.
    // Only what falls near the note counts, so the level stays far below that tone's own -10.5 dB.
    EXPECT_LT (notes[3].levelDecibels, -30.0);

    const auto text = notesToText (notes);
    // The text is matched only up to "261.6", which leaves room for a small error in the measured
    // pitch.
    EXPECT_TRUE (text.contains ("note C4 (60) at 0.000 s: expected 261.63 Hz, heard 261.6")) << text;
    EXPECT_TRUE (text.contains ("note G4 (67) at 0.500 s: expected 392.00 Hz, not heard")) << text;
}

TEST (Wav, WritesWhatItWasGiven)
{
    juce::AudioBuffer<float> b (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        // The channels differ, a sine on the left and a constant on the right, so swapped or
        // merged channels would show when the file is read back.
        b.setSample (0, i, std::sin (i * 0.05f) * 0.5f);
        b.setSample (1, i, -0.25f);
    }

    const auto file = vantor::test::testHome().getChildFile ("out/test.wav");
    juce::String error;
    ASSERT_TRUE (writeWav (b, 48000.0, file, error)) << error;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 1000);

    juce::AudioBuffer<float> back (2, 1000);
    reader->read (&back, 0, 1000, 0, true, true);
    // Every 97th sample is enough to catch a shift or a wrong scale. The tolerance of 1e-6 is much
    // finer than a 16-bit step of about 3e-5, so the file has to keep more precision than 16 bits
    // give.
    for (int i = 0; i < 1000; i += 97)
    {
        EXPECT_NEAR (back.getSample (0, i), b.getSample (0, i), 1.0e-6f);
        EXPECT_NEAR (back.getSample (1, i), -0.25f, 1.0e-6f);
    }
}

// "--set NAME=VALUE": the name up to the last "=", a value from 0 to 1.
TEST (ParameterSettings, AreReadOrRefusedWithTheReason)
{
    // Both ends of the range are accepted, 0 as well as 1. The name may hold spaces and even "=":
    // "A=B=0.5" splits at the last one into "A=B" and 0.5. Only plain decimals are read as values,
    // so "1e-1" is refused although it would be 0.1.
    const struct
    {
        const char* text;
        const char* name; // nullptr: refused
        float value;
        // Part of the expected reason, compared only for refused rows; several rows give just the
        // end that quotes the offending value.
        const char* error;
    } cases[] = {
        { "Knob=0.25", "Knob", 0.25f, "" },
        { "Knob=1", "Knob", 1.0f, "" },
        { "Gain Knob=0", "Gain Knob", 0.0f, "" },
        { "A=B=0.5", "A=B", 0.5f, "" },
        { "Knob", nullptr, 0.0f, "--set needs NAME=VALUE, not \"Knob\"" },
        { "=0.5", nullptr, 0.0f, "--set needs NAME=VALUE, not \"=0.5\"" },
        { "Knob=", nullptr, 0.0f, "--set needs a value from 0 to 1 for \"Knob\", not \"\"" },
        { "Knob=1.5", nullptr, 0.0f, "--set needs a value from 0 to 1 for \"Knob\", not \"1.5\"" },
        { "Knob=-0.1", nullptr, 0.0f, "not \"-0.1\"" },
        { "Knob=nan", nullptr, 0.0f, "not \"nan\"" },
        { "Knob=1e-1", nullptr, 0.0f, "not \"1e-1\"" },
    };

    for (const auto& c : cases)
    {
        ParameterSetting setting;
        juce::String error;
        const auto ok = parseParameterSetting (c.text, setting, error);
        EXPECT_EQ (ok, c.name != nullptr) << c.text << ": " << error;

        if (c.name != nullptr)
        {
            EXPECT_EQ (setting.name, c.name) << c.text;
            EXPECT_FLOAT_EQ (setting.value, c.value) << c.text;
        }
        else
        {
            EXPECT_TRUE (error.contains (c.error)) << c.text << ": " << error;
        }
    }
}

// The editor actions' option texts: what each reads as, or the reason it
// is refused.
TEST (EditorActions, AreReadOrRefusedWithTheReason)
{
    using Kind = EditorAction::Kind;
    // Without "@MS" an action waits 500 ms, and "@0" means no wait at all. The limits are tried on
    // both sides: 8191 is taken and 8192 refused, 120000 is taken and 120001 refused, wheel steps
    // of 100 are taken and 101 refused. A wheel action of 0 steps is refused too.
    const struct
    {
        const char* option;
        const char* text;
        bool ok;
        // Filler in the refused rows, where the loop stops before it compares kind, positions,
        // steps or wait.
        Kind kind;
        juce::Point<int> position, end;
        int wheelSteps, waitMs;
        const char* error;
    } cases[] = {
        { "--click", "10,20", true, Kind::click, { 10, 20 }, {}, 0, 500, "" },
        { "--click", "0,8191@0", true, Kind::click, { 0, 8191 }, {}, 0, 0, "" },
        { "--right-click", "30,40@250", true, Kind::rightClick, { 30, 40 }, {}, 0, 250, "" },
        { "--move", "3,4@0", true, Kind::move, { 3, 4 }, {}, 0, 0, "" },
        { "--press", "5,6@120000", true, Kind::press, { 5, 6 }, {}, 0, 120000, "" },
        { "--release", "7,8@30", true, Kind::release, { 7, 8 }, {}, 0, 30, "" },
        { "--drag", "1,2:300,4@50", true, Kind::drag, { 1, 2 }, { 300, 4 }, 0, 50, "" },
        { "--wheel", "9,9,-3", true, Kind::wheel, { 9, 9 }, {}, -3, 500, "" },
        { "--wheel", "9,9,100@10", true, Kind::wheel, { 9, 9 }, {}, 100, 10, "" },
        { "--key", "Return@40", true, Kind::key, {}, {}, 0, 40, "" },
        { "--key", "ctrl+shift+z", true, Kind::key, {}, {}, 0, 500, "" },
        { "--key", "plus", true, Kind::key, {}, {}, 0, 500, "" },
        { "--click", "10", false, Kind::click, {}, {}, 0, 0, "--click needs X,Y or X,Y@MS (pixels from 0 to 8191, milliseconds from 0 to 120000), not \"10\"" },
        { "--click", "1,2,3", false, Kind::click, {}, {}, 0, 0, "not \"1,2,3\"" },
        { "--click", "8192,0", false, Kind::click, {}, {}, 0, 0, "not \"8192,0\"" },
        { "--click", "-1,0", false, Kind::click, {}, {}, 0, 0, "not \"-1,0\"" },
        { "--click", "1,2@", false, Kind::click, {}, {}, 0, 0, "not \"1,2@\"" },
        { "--click", "1,2@120001", false, Kind::click, {}, {}, 0, 0, "not \"1,2@120001\"" },
        { "--press", "1.5,2", false, Kind::press, {}, {}, 0, 0, "--press needs X,Y" },
        { "--drag", "1,2", false, Kind::drag, {}, {}, 0, 0, "--drag needs X,Y:X2,Y2 or X,Y:X2,Y2@MS" },
        { "--drag", "1,2:3", false, Kind::drag, {}, {}, 0, 0, "not \"1,2:3\"" },
        { "--wheel", "1,2,0", false, Kind::wheel, {}, {}, 0, 0, "steps from -100 to 100 but not 0" },
        { "--wheel", "1,2,101", false, Kind::wheel, {}, {}, 0, 0, "not \"1,2,101\"" },
        { "--wheel", "1,2", false, Kind::wheel, {}, {}, 0, 0, "not \"1,2\"" },
        { "--key", "nokey", false, Kind::key, {}, {}, 0, 0, "an X key name such as a, Return, Left or F1" },
        { "--key", "meta+a", false, Kind::key, {}, {}, 0, 0, "not \"meta+a\"" },
        { "--key", "ctrl+", false, Kind::key, {}, {}, 0, 0, "not \"ctrl+\"" },
        { "--key", "", false, Kind::key, {}, {}, 0, 0, "not \"\"" },
        { "--wait", "250", true, Kind::wait, {}, {}, 0, 250, "" },
        { "--wait", "250@1", false, Kind::wait, {}, {}, 0, 0, "--wait needs MS (milliseconds from 0 to 120000), not \"250@1\"" },
        { "--tap", "1,2", false, Kind::click, {}, {}, 0, 0, "unknown editor action \"--tap\"" },
    };

    for (const auto& c : cases)
    {
        EditorAction action;
        juce::String error;
        const auto ok = parseEditorAction (c.option, c.text, action, error);
        EXPECT_EQ (ok, c.ok) << c.option << " " << c.text << ": " << error;
        // Only the option's name decides this, not its text: "--click" with a text that is refused
        // is still an editor action. "--tap" is the one option in the table that is none.
        EXPECT_EQ (isEditorActionOption (c.option), juce::String (c.option) != "--tap") << c.option;

        if (! c.ok)
        {
            EXPECT_TRUE (error.contains (c.error)) << c.option << " " << c.text << ": " << error;
            continue;
        }

        EXPECT_EQ (action.kind, c.kind) << c.text;
        EXPECT_EQ (action.waitMs, c.waitMs) << c.text;

        if (c.kind == Kind::key)
        {
            // The key keeps its modifiers and loses only the wait: "Return@40" gives "Return",
            // while "ctrl+shift+z" has no "@" and stays whole.
            EXPECT_EQ (action.key, juce::String (c.text).upToLastOccurrenceOf ("@", false, false)) << c.text;
        }
        else
        {
            // These hold for each kind but key, so an action that has no end point or wheel steps
            // must leave them at zero, and "--wait" must leave the position at zero as well.
            EXPECT_EQ (action.position, c.position) << c.text;
            EXPECT_EQ (action.end, c.end) << c.text;
            EXPECT_EQ (action.wheelSteps, c.wheelSteps) << c.text;
        }
    }
}

// "--shot T:FILE" and the clock of a session: the actions one after
// another, each with its wait, the shots at their own times.
TEST (EditorActions, ShotsAndTheSessionsLength)
{
    const juce::File base ("/tmp/base");
    EditorShot shot;
    juce::String error;
    ASSERT_TRUE (parseEditorShot ("250:out/a.png", base, shot, error)) << error;
    EXPECT_EQ (shot.atMs, 250);
    // A relative path is resolved against the base folder, while the absolute one below is kept as
    // it is.
    EXPECT_EQ (shot.file, base.getChildFile ("out/a.png"));
    ASSERT_TRUE (parseEditorShot ("0:/abs/b.png", base, shot, error)) << error;
    EXPECT_EQ (shot.file, juce::File ("/abs/b.png"));

    for (const auto* bad : { "a.png", "x:a.png", "600001:a.png", "-1:a.png", "10:" })
    {
        // Cleared on each pass, so the reason checked below has to come from this call and not
        // from the text before it.
        error.clear();
        EXPECT_FALSE (parseEditorShot (bad, base, shot, error)) << bad;
        EXPECT_TRUE (error.startsWith ("--shot needs T:FILE")) << bad << ": " << error;
    }

    EditorSession session;
    EXPECT_EQ (sessionLengthMs (session), 0);

    // The waits add up to 300 + 0 + 700 = 1000 ms; the position of a click plays no part in the
    // length.
    for (const auto* text : { "1,1@300", "2,2@0", "3,3@700" })
    {
        EditorAction a;
        ASSERT_TRUE (parseEditorAction ("--click", text, a, error)) << error;
        session.actions.push_back (a);
    }

    EXPECT_EQ (sessionLengthMs (session), 1000);
    // The length is the later of the two ends: a shot at 1500 ms stretches the session beyond its
    // 1000 ms of actions, and the same shot moved to 200 ms falls inside them and changes nothing.
    session.shots.push_back ({ 1500, base.getChildFile ("late.png") });
    EXPECT_EQ (sessionLengthMs (session), 1500);
    session.shots.back().atMs = 200;
    EXPECT_EQ (sessionLengthMs (session), 1000);
}

// The rounds after a host's change, played on values given per round: a
// plug-in settles once a round after the first changed nothing; one still
// moving after the last round is named with where it moved to. Each case
// gives the values after each number of rounds played (the last repeats).
TEST (ParameterSettings, SettleOnceARoundChangedNothingOrNameWhatStillMoves)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    using Values = std::vector<float>;

    std::vector<Values> moving, comingAndGoing;

    // Eleven sets: index 0 is the state before any round and index 10 the state after the tenth.
    // The second value of "moving" climbs by 0.01 a round and ends at 0.1, the last value named in
    // the problem text. "comingAndGoing" switches between one and two parameters, so its number
    // differs after each round.
    for (int i = 0; i <= 10; ++i)
    {
        moving.push_back ({ 0.5f, 0.01f * (float) i });
        comingAndGoing.push_back (i % 2 == 0 ? Values { 0.5f } : Values { 0.5f, 0.5f });
    }

    // In the row that moves over three rounds, rounds 1 to 3 each change something and round 4 is
    // the first quiet one, so 4 are played. The row cut to ten sets has index 9 as its last, so
    // the tenth round repeats it and the plug-in settles at the last chance. NaN never equals
    // itself, so a value that is NaN counts as moving in each round.
    const struct
    {
        const char* what;
        std::vector<Values> afterRounds;
        int roundsPlayed;
        const char* problem; // empty: settled
    } cases[] = {
        { "still from the start (the first round does not count)", { { 0.5f, 0.5f } }, 2, "" },
        { "moved in the first round, then still", { { 0.0f, 0.0f }, { 0.25f, 0.25f } }, 2, "" },
        { "moved over three rounds, then still", { { 0.0f, 0.0f }, { 0.25f, 0.0f }, { 0.25f, 0.1f }, { 0.25f, 0.2f } }, 4, "" },
        { "still only over the tenth round", std::vector<Values> (moving.begin(), moving.begin() + 10), 10, "" },
        { "moving over every round", moving, 10, "the parameter \"P1\" did not settle: it still moved after 10 blocks (last value 0.1)" },
        { "a value that is not a number", { { 0.5f, nan } }, 10, "the parameter \"P1\" did not settle: it still moved after 10 blocks (last value nan)" },
        { "parameters coming and going", comingAndGoing, 10,
          "the parameters did not settle: their number changed after 10 blocks" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int played = 0;
        // Reads the set for the number of rounds played so far. The index is held at the last set,
        // so a short list stands for a plug-in that no longer moves.
        const auto valuesNow = [&] { return c.afterRounds[(size_t) juce::jmin (played, (int) c.afterRounds.size() - 1)]; };

        // The arguments are the most rounds allowed, a call that plays one round, a call that
        // reads the values, and a call that names a parameter by its index. An empty result means
        // settled.
        const auto problem = settleProblem (10, [&] { ++played; }, valuesNow, [] (size_t i) { return "P" + juce::String ((int) i); });
        EXPECT_EQ (played, c.roundsPlayed);
        EXPECT_EQ (problem, juce::String (c.problem));
    }

    // Asked for three quiet rounds in a row, a value that stood still for one
    // round and then moved again (a script thread held back) starts the count
    // anew.
    const std::vector<Values> pause { { 0.0f }, { 0.25f }, { 0.25f }, { 0.5f }, { 0.5f } };
    int played = 0;
    const auto valuesNow = [&] { return pause[(size_t) juce::jmin (played, (int) pause.size() - 1)]; };

    // Round 1 moves, round 2 is quiet and round 3 moves again, which drops the count back to zero.
    // Rounds 4, 5 and 6 are then the three quiet ones in a row, so six are played.
    EXPECT_EQ (settleProblem (10, [&] { ++played; }, valuesNow, [] (size_t) { return juce::String ("P0"); }, 3), juce::String());
    EXPECT_EQ (played, 6);
}

// State records from files: each layer (the record's XML, the Base64 texts
// of its states, the chunk's tree) goes through the checked reader, so a
// damaged or hostile one reads as no chunk, never as a crash or an
// allocation of what a count says, and the record's problem is named where
// JUCE's host would read it unchecked.
TEST (StateRecords, DamagedOrTooDeepLayersReadAsNoChunk)
{
    using namespace vantor::test;

    // A count of properties far past the chunk's end.
    juce::MemoryOutputStream countPastEnd;
    // The start of a serialised ValueTree: its type name, then the number of properties. The data
    // ends right after that number, so a reader that trusted it would go on for two billion
    // properties or reserve room for them.
    countPastEnd.writeString ("ControlData");
    countPastEnd.writeCompressedInt (0x7fffffff);

    // The first byte of a two-byte character as the text's last.
    const char cutText[] = "<VST3PluginState><IComponent>\xc3";

    // A sound record whose text's byte count is past the largest int (JUCE's
    // host reads it as negative and restores nothing from it).
    auto countPastInt = hostRecordWithComponent (nestedChunk (1));
    // The record starts with a four-byte marker and then the text's length as a little-endian
    // 32-bit number in bytes 4 to 7. Setting the top byte to 0x80 sets the sign bit, so the length
    // is negative when read as an int.
    static_cast<juce::uint8*> (countPastInt.getData())[7] = 0x80;

    const struct
    {
        const char* what;
        juce::MemoryBlock record;
        // Judges the record and the Base64 texts in it, not the tree they decode to. That is why
        // the first three rows expect no problem here although their chunks do not read.
        const char* recordProblem; // empty: the record itself is sound
        // Only the row with the damaged editor state sets this: its component state is sound, so
        // the chunk can be read even though the record as a whole is reported.
        bool chunkReads = false;
    } cases[] = {
        { "a chunk nested a million deep", hostRecordWithComponent (nestedChunk (1000000)), "" },
        { "a chunk nested one tree too deep", hostRecordWithComponent (nestedChunk (vantor::ValueTreeReader::maxDepth + 2)), "" },
        { "a chunk whose count runs past its end", hostRecordWithComponent (countPastEnd.getMemoryBlock()), "" },
        { "a record whose XML nests a million deep", nestedHostRecord (1000000), "no VST3 host state that JUCE's host reads" },
        { "a record whose text ends inside a character", hostRecordOfBytes (cutText, sizeof (cutText) - 1),
          "no VST3 host state that JUCE's host reads" },
        { "a component state stating four billion bytes",
          hostRecordOfText ("<VST3PluginState><IComponent>4000000000.AAAA</IComponent></VST3PluginState>"),
          "its IComponent state is no Base64 text" },
        // JUCE's host would decode this one unchecked; the chunk itself is sound.
        { "an editor state stating four billion bytes", hostRecordWithComponent (nestedChunk (1), "4000000000.AAAA"),
          "its IEditController state is no Base64 text", true },
        { "a record without a component state", hostRecordOfText ("<VST3PluginState/>"), "it holds no component state" },
        { "a record whose text's byte count is past the largest int", countPastInt, "no VST3 host state that JUCE's host reads" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (controlDataOf (c.record).isValid(), c.chunkReads);
        // Setting the library needs a chunk that reads; without one the result is an empty block
        // and not a record with a damaged or made-up chunk.
        EXPECT_EQ (withCurrentLibrary (c.record, "Library").isEmpty(), ! c.chunkReads);

        const auto problem = hostStateProblem (c.record);

        // The empty case needs its own comparison, since each text contains the empty text and
        // contains() would then pass for any problem.
        if (juce::String (c.recordProblem).isEmpty())
            EXPECT_EQ (problem, juce::String());
        else
            EXPECT_TRUE (problem.contains (c.recordProblem)) << problem;
    }

    // The deepest chunk the reader takes, and a sound one whose library is
    // set: both read.
    EXPECT_TRUE (controlDataOf (hostRecordWithComponent (nestedChunk (vantor::ValueTreeReader::maxDepth + 1))).hasType ("ControlData"));

    // The changed chunk has to go back into a record that still passes the check, so the result is
    // tested both as a record and by the property read out of it.
    const auto library = withCurrentLibrary (hostRecordWithComponent (nestedChunk (1)), "Library");
    EXPECT_EQ (hostStateProblem (library), juce::String());
    EXPECT_EQ (controlDataOf (library)["CurrentExpansion"].toString(), "Library");
}

// The pixels the X server hands back, in the layouts of the displays'
// visuals: each channel comes out as 0 ... 255 whatever its width.
TEST (SnapshotPixels, ScaleEachChannelOfTheVisualToEightBits)
{
    // The masked bits are scaled by 255 over the largest value the mask can hold, and rounded: 6
    // of 31 is 49.35 and gives 49, 409 of 1023 is 101.95 and gives 102. Shifting alone would turn
    // 6 of 31 into 48 and leave a full 5-bit channel at 248 instead of 255. An empty mask has no
    // largest value to divide by and gives 0.
    const struct
    {
        const char* visual;
        unsigned long pixel, mask;
        int expected;
    } cases[] = {
        { "24-bit red", 0x336699, 0xff0000, 0x33 },
        { "24-bit green", 0x336699, 0x00ff00, 0x66 },
        { "24-bit blue", 0x336699, 0x0000ff, 0x99 },
        { "32-bit with alpha, red", 0xff336699, 0x00ff0000, 0x33 },
        { "16-bit red, full", 0xf800, 0xf800, 255 },
        { "16-bit red 6 of 31", 6u << 11, 0xf800, 49 },
        { "16-bit green 25 of 63", 25u << 5, 0x07e0, 101 },
        { "16-bit blue 19 of 31", 19, 0x001f, 156 },
        { "16-bit blue, none", 0xffe0, 0x001f, 0 },
        { "30-bit red, full", 0x3ff00000, 0x3ff00000, 255 },
        { "30-bit green 409 of 1023", 409u << 10, 0x000ffc00, 102 },
        { "no mask (no true-colour visual)", 0xffffff, 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) pixelChannel (c.pixel, c.mask), c.expected) << c.visual;
}

// An environment variable set (or, with nullptr, unset) while it lives.
struct ScopedVariable
{
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may no longer be valid after setenv or unsetenv. The name is kept only as a pointer,
    // so it has to outlive the object; the uses below pass literals.
    ScopedVariable (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = old;

        if (value != nullptr)
            setenv (n, value, 1);
        else
            unsetenv (n);
    }

    // Puts back what the constructor found, also when a failed ASSERT leaves the test early.
    // Several objects for the same variable undo each other correctly because locals are destroyed
    // in reverse order.
    ~ScopedVariable()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

    const char* name;
    // Empty when the variable was not set at all, which differs from being set to an empty text:
    // the first is undone by unsetenv, the second by setenv.
    std::optional<std::string> previous;
};

// Snapshots match their stored image when no channel differs by more than
// 16, except on at most 0.2 % of the pixels; CORVANE_UPDATE_SNAPSHOTS=1
// makes the snapshot the stored image.
TEST (SnapshotComparison, AllowsSixteenPerChannelOnATwoThousandthOfThePixels)
{
    // If the variable were set in the environment the tests are run from, each comparison would
    // replace the reference and match, so it is unset for the part that expects refusals.
    const ScopedVariable noUpdates ("CORVANE_UPDATE_SNAPSHOTS", nullptr);
    const auto folder = vantor::test::testHome().getChildFile ("snapshots");
    const auto references = folder.getChildFile ("references");
    ASSERT_TRUE (references.createDirectory().wasOk());

    // 100 x 100: 20 pixels may differ.
    juce::Image reference (juce::Image::ARGB, 100, 100, true);
    reference.clear (reference.getBounds(), juce::Colour (0xff336699));
    const auto png = [&] (const juce::Image& image, const juce::File& f)
    {
        // A FileOutputStream on an existing file writes after its present end, so without this a
        // second image under the same name would be appended to the first.
        f.deleteFile();
        juce::FileOutputStream out (f);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    };
    ASSERT_TRUE (png (reference, references.getChildFile ("panel.png")));

    // The first row turns 33, 66, 99 (hex) into 23, 56, 89, exactly 16 less in each channel, which
    // is allowed on all pixels. The next two add 17 to each channel: 20 of 10000 pixels is exactly
    // 0.2 % and passes, 21 does not. The last changes only alpha, from ff to ee, also 17, so alpha
    // counts like the colours.
    const struct
    {
        const char* what;
        int differing;       // pixels changed, from the top left on
        juce::uint32 colour; // what they become
        bool matches;
    } cases[] = {
        { "every pixel 16 off in each channel", 10000, 0xff235689, true },
        { "20 pixels 17 off", 20, 0xff447799, true },
        { "21 pixels 17 off", 21, 0xff447799, false },
        { "21 pixels 17 off in alpha only", 21, 0xee336699, false },
    };

    for (const auto& c : cases)
    {
        // A plain copy of a juce::Image shares its pixels with the original, so the edits below
        // would reach the reference image too.
        auto image = reference.createCopy();

        // Fills row by row from the top left: for 21 pixels that is the start of the first row,
        // and for 10000 the whole image.
        for (int i = 0; i < c.differing; ++i)
            image.setPixelAt (i % 100, i / 100, juce::Colour (c.colour));

        const auto file = folder.getChildFile ("shot.png");
        ASSERT_TRUE (png (image, file));
        const auto problem = vantor::test::checkSnapshot (file, references, folder.getChildFile ("out"), "panel");
        EXPECT_EQ (problem.isEmpty(), c.matches) << c.what << ": " << problem;

        // The snapshot is always left for a look.
        EXPECT_TRUE (folder.getChildFile ("out/panel.png").existsAsFile()) << c.what;
    }

    // Another size never matches; a missing reference is named.
    juce::Image wider (juce::Image::ARGB, 101, 100, true);
    // Only one column wider, and refused for its size before any count of differing pixels could
    // matter.
    ASSERT_TRUE (png (wider, folder.getChildFile ("wider.png")));
    EXPECT_EQ (vantor::test::checkSnapshot (folder.getChildFile ("wider.png"), references, folder, "panel"),
               "panel: the size differs from the reference");
    EXPECT_EQ (vantor::test::checkSnapshot (folder.getChildFile ("wider.png"), references, folder, "missing"),
               "no reference image " + references.getChildFile ("missing.png").getFullPathName());
    // Here the snapshot itself is absent while the reference exists, and the message names the
    // snapshot's path, unlike the one for a missing reference.
    EXPECT_EQ (vantor::test::checkSnapshot (folder.getChildFile ("none.png"), references, folder, "panel"),
               "no image in " + folder.getChildFile ("none.png").getFullPathName());

    // Asked to, the snapshot becomes the reference (the in-process renders'
    // variable does not do it).
    juce::Image changed (juce::Image::ARGB, 100, 100, true);
    // Red is far from the reference's colour on all pixels, so a match further down can only mean
    // that the reference was replaced.
    changed.clear (changed.getBounds(), juce::Colours::red);
    ASSERT_TRUE (png (changed, folder.getChildFile ("changed.png")));

    const ScopedVariable images ("CORVANE_UPDATE_IMAGES", "1");
    // This has to run before the other variable is set: once the reference has been replaced, the
    // same snapshot would match and the check would show nothing.
    EXPECT_NE (vantor::test::checkSnapshot (folder.getChildFile ("changed.png"), references, folder, "panel"), juce::String());

    // From here to the end of the test this overrides the unset state made at the top; on leaving,
    // it returns to unset first, and then to the value from before the test.
    const ScopedVariable snapshots ("CORVANE_UPDATE_SNAPSHOTS", "1");
    EXPECT_EQ (vantor::test::checkSnapshot (folder.getChildFile ("changed.png"), references, folder, "panel"), juce::String());
    // Read back from disk, which proves that the stored file was rewritten and that the empty
    // result above does not just come from a skipped comparison.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (references.getChildFile ("panel.png")).getPixelAt (50, 50), juce::Colours::red);
}
} // namespace
