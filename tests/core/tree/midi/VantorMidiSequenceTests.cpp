/*
 * Builds small MIDI files and note sequences in memory and checks how VantorMidiSequence imports,
 * plays and stores them. Hand-written events go through makeFile() into a juce::MidiFile for the
 * import cases, while sequenceWithNotes() skips the file and swaps a finished track into a new
 * sequence. The tests then compare ticks, at 960 per quarter and so 3840 per bar of 4/4, along
 * with lengths, event lists and the playback cursor. The tree tests send a sequence through
 * exportAsValueTree() and restoreFromValueTree(), with the tree intact or damaged on purpose.
 */
#include "core/tree/midi/VantorMidiSequence.h"

#include "core/compression/ZCompressor.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cmath>
#include <vector>

namespace vantor::test
{
namespace
{

// One event of a hand-written MIDI file: its absolute tick and its bytes
// (meta events with their length byte).
struct RawEvent
{
    // Counted in the file's own division. The events of a track are listed in ascending order,
    // because makeFile() writes the differences between them.
    int tick;
    std::vector<std::uint8_t> bytes;
};

using RawTrack = std::vector<RawEvent>;

// Writes a delta time as MIDI files store it: seven bits per byte, highest group first, the top
// bit set on all bytes but the last. 480 splits into 3 and 0x60 and becomes 0x83 0x60. The value
// must not be negative, since the shift keeps the sign and would never arrive at zero.
void writeVarLength (juce::MemoryOutputStream& out, int value)
{
    std::uint8_t bytes[5];
    int n = 0;
    bytes[n++] = (std::uint8_t) (value & 0x7f);

    while ((value >>= 7) != 0)
        bytes[n++] = (std::uint8_t) ((value & 0x7f) | 0x80);

    while (n > 0)
        out.writeByte ((char) bytes[--n]);
}

// A standard MIDI file (format 1) with the division word and the tracks; a
// track gets no end-of-track event unless it lists one.
juce::MidiFile makeFile (int division, const std::vector<RawTrack>& tracks)
{
    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian ((short) tracks.size());
    // The cast keeps the 16 bits of an SMPTE division: 0xE728 turns into a negative short, but the
    // bytes written are still 0xE7 and 0x28.
    out.writeShortBigEndian ((short) division);

    for (const auto& t : tracks)
    {
        // A track chunk states its size before its content, so the events are gathered in a stream
        // of their own first.
        juce::MemoryOutputStream chunk;
        int last = 0;

        for (const auto& e : t)
        {
            writeVarLength (chunk, e.tick - last);
            last = e.tick;
            chunk.write (e.bytes.data(), e.bytes.size());
        }

        out.write ("MTrk", 4);
        out.writeIntBigEndian ((int) chunk.getDataSize());
        out.write (chunk.getData(), chunk.getDataSize());
    }

    juce::MidiFile file;
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    // With false the reader adds no note-offs of its own, so the file holds what the test listed.
    // EXPECT instead of ASSERT, because an ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE (file.readFrom (in, false));
    return file;
}

RawEvent on (int tick, int note = 60) { return { tick, { 0x90, (std::uint8_t) note, 100 } }; }
RawEvent off (int tick, int note = 60) { return { tick, { 0x80, (std::uint8_t) note, 0 } }; }
RawEvent endOfTrack (int tick) { return { tick, { 0xFF, 0x2F, 0x00 } }; }
// The denominator is stored as a power of two: an exponent of 3 means 8, so timeSig (960, 6, 3) is
// 6/8.
RawEvent timeSig (int tick, int nominator, int exponent) { return { tick, { 0xFF, 0x58, 0x04, (std::uint8_t) nominator, (std::uint8_t) exponent, 24, 8 } }; }

// The tempo is a 24-bit number, high byte first. 500000 would be 120 BPM; the 50 used below would
// be 1.2 million.
RawEvent tempo (int tick, int microsecondsPerQuarter)
{
    return { tick, { 0xFF, 0x51, 0x03, (std::uint8_t) (microsecondsPerQuarter >> 16), (std::uint8_t) (microsecondsPerQuarter >> 8), (std::uint8_t) microsecondsPerQuarter } };
}

// The timestamps of a track in stored order. Tests compare the whole list, so a surplus event
// fails just as a missing one does; a null track gives an empty list.
std::vector<double> ticksOf (const VantorMidiSequence& s, int track = 0)
{
    std::vector<double> result;
    const auto* t = s.getReadPointer (track);

    for (int i = 0; t != nullptr && i < t->getNumEvents(); ++i)
        result.push_back (t->getEventPointer (i)->message.getTimeStamp());

    return result;
}

// A sequence of one track holding these notes (on tick, off tick, note).
VantorMidiSequence::Ptr sequenceWithNotes (std::initializer_list<std::array<int, 3>> notes, double numBars)
{
    VantorMidiSequence::Ptr s (new VantorMidiSequence());
    juce::MidiMessageSequence track;

    for (const auto& n : notes)
    {
        // The message itself has timestamp 0; the second argument is added to it and so becomes
        // the tick.
        track.addEvent (juce::MidiMessage::noteOn (1, n[2], (std::uint8_t) 100), n[0]);
        track.addEvent (juce::MidiMessage::noteOff (1, n[2]), n[1]);
    }

    track.updateMatchedPairs();
    // swapCurrentSequence() replaces the current track, so one is created first.
    s->createEmptyTrack();
    s->swapCurrentSequence (std::make_unique<juce::MidiMessageSequence> (track));
    // Set by hand, because swapping in a track leaves the number of bars as it was.
    s->getTimeSignaturePtr()->numBars = numBars;
    return s;
}

// A bad metre or bar count would show up here as NaN or infinity. The const_cast is needed because
// getTimeSignaturePtr() is not const; nothing is written through the pointer.
bool lengthsAreFinite (const VantorMidiSequence& s)
{
    const auto* sig = const_cast<VantorMidiSequence&> (s).getTimeSignaturePtr();
    return std::isfinite (s.getLengthInQuarters()) && std::isfinite (s.getLengthInTicks())
           && std::isfinite (sig->loopStart.get()) && std::isfinite (sig->loopEnd.get());
}

TEST (VantorMidiSequenceImport, FilesAreNormalisedToTheSequenceResolution)
{
    struct Case
    {
        const char* what;
        int division;
        std::vector<RawTrack> tracks;
        std::vector<double> ticks;   // of track 0
        int numTracks;
        // The expected bars come from the last tick, end-of-track included, rounded up to whole
        // quarters: bars = quarters * denominator / 4 / nominator. Tick 500 counts as one quarter
        // and gives 0.25 bars of 4/4, tick 3841 counts as five and gives 1.25.
        double bpm, nominator, denominator, bars;
    };

    const Case cases[] = {
        { "division 480 doubles every tick", 480, { { on (0), off (480), endOfTrack (1920) } }, { 0, 960 }, 1, 120, 4, 4, 1 },
        // SMPTE: 25 frames of 40 ticks.
        { "a negative division keeps them", 0xE728, { { on (10), off (500) } }, { 10, 500 }, 1, 120, 4, 4, 0.25 },
        { "a tiny tempo is 1000 BPM", 960, { { tempo (0, 50), on (0), off (960) } }, { 0, 960 }, 1, 1000, 4, 4, 0.25 },
        { "the later time signature wins", 960, { { timeSig (0, 3, 2), on (0), timeSig (960, 6, 3), off (960) } }, { 0, 960 }, 1, 120, 6, 8, 1.0 * 8.0 * 0.25 / 6.0 },
        { "an end-of-track past four quarters is 1.25 bars", 960, { { on (0), off (960), endOfTrack (4 * 960 + 1) } }, { 0, 960 }, 1, 120, 4, 4, 1.25 },
        { "sysex and meta events go, an empty track is dropped", 960,
          { { { 0, { 0xF0, 0x03, 0x7E, 0x01, 0xF7 } }, { 0, { 0xFF, 0x03, 0x01, 'x' } }, endOfTrack (960) }, { on (0), off (960) } },
          { 0, 960 }, 1, 120, 4, 4, 0.25 },
        { "a nominator of 0 reads as 4/4", 960, { { timeSig (0, 0, 2), on (0), off (960), endOfTrack (3840) } }, { 0, 960 }, 1, 120, 4, 4, 1 },
        { "a denominator exponent of 31 reads as 4/4", 960, { { timeSig (0, 3, 31), on (0), off (960), endOfTrack (3840) } }, { 0, 960 }, 1, 120, 4, 4, 1 },
        // Not read modulo 32: 34 is no 3/4.
        { "a denominator exponent of 34 reads as 4/4", 960, { { timeSig (0, 3, 34), on (0), off (960), endOfTrack (3840) } }, { 0, 960 }, 1, 120, 4, 4, 1 },
    };

    for (const auto& c : cases)
    {
        VantorMidiSequence s;
        s.loadFromMidiFile (makeFile (c.division, c.tracks));

        // In the sysex case nothing of the first track is left after filtering, so it goes and the
        // second one becomes track 0.
        EXPECT_EQ (s.getNumTracks(), c.numTracks) << c.what;
        EXPECT_EQ (ticksOf (s), c.ticks) << c.what;
        const auto sig = s.getTimeSignature();
        EXPECT_DOUBLE_EQ (sig.bpm.get(), c.bpm) << c.what;
        EXPECT_EQ (sig.nominator.get(), c.nominator) << c.what;
        EXPECT_EQ (sig.denominator.get(), c.denominator) << c.what;
        // The 6/8 case comes to a third of a bar, which a double cannot hold exactly, hence the
        // tolerance.
        EXPECT_NEAR (sig.numBars.get(), c.bars, 1e-9) << c.what;
        EXPECT_TRUE (lengthsAreFinite (s)) << c.what;
    }
}

TEST (VantorMidiSequenceQueries, AnEmptySequenceHasNothing)
{
    VantorMidiSequence s;
    EXPECT_EQ (s.getLengthInQuarters(), 0.0);
    EXPECT_EQ (s.getLengthInTicks(), 0.0);
    EXPECT_TRUE (s.getEventList (44100.0, 120.0).isEmpty());
    EXPECT_TRUE (s.getRectangleList ({}).isEmpty());

    VantorMidiSequence::PlaybackScope scope (s);
    EXPECT_EQ (scope.getNextEvent ({ 0.0, 1e9 }), nullptr);
}

TEST (VantorMidiSequenceQueries, LengthsWithoutBarsComeFromTheTracks)
{
    VantorMidiSequence s;
    s.createEmptyTrack();
    s.createEmptyTrack();
    juce::MidiMessageSequence second;
    second.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10), 3000.0);
    // The track created last is the current one, so the controller lands in the second track and
    // the first stays empty: the length in ticks has to look beyond track 0.
    s.swapCurrentSequence (std::make_unique<juce::MidiMessageSequence> (second));

    // The length in quarters follows numBars, which is still 0; in ticks the last event, at 3000,
    // decides instead.
    EXPECT_EQ (s.getLengthInQuarters(), 0.0);
    EXPECT_EQ (s.getLengthInTicks(), 3000.0);
}

TEST (VantorMidiSequenceQueries, EventListsPairNotesAndLeaveOutWhatLiesPastTheEnd)
{
    // Two bars; the second note lies wholly at the end.
    auto s = sequenceWithNotes ({ { 0, 960, 60 }, { 2 * 3840, 2 * 3840 + 100, 64 } }, 2.0);

    // Two bars of 4/4 end at tick 7680. The second note starts exactly there, and the end no
    // longer belongs to the list, so both its note-on and its note-off are missing.
    const auto ticks = s->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks);
    ASSERT_EQ (ticks.size(), 2);
    EXPECT_EQ (ticks[0].getType(), VantorEvent::Type::NoteOn);
    EXPECT_EQ (ticks[0].getTimestamp(), 0);
    EXPECT_EQ (ticks[1].getType(), VantorEvent::Type::NoteOff);
    EXPECT_EQ (ticks[1].getTimestamp(), 960);
    EXPECT_EQ (ticks[0].getEventId(), 0);
    EXPECT_EQ (ticks[1].getEventId(), 0);

    const auto samples = s->getEventList (44100.0, 120.0, VantorMidiSequence::Samples);
    ASSERT_EQ (samples.size(), 2);
    // 960 ticks are one quarter, which is half a second at 120 BPM or 22050 samples at 44100 Hz.
    EXPECT_EQ (samples[1].getTimestamp(), 22050);

    // The sequence's own format.
    s->setTimestampFormat (VantorMidiSequence::Ticks);
    EXPECT_EQ (s->getEventList (44100.0, 120.0)[1].getTimestamp(), 960);

    // Ids count every pair.
    auto two = sequenceWithNotes ({ { 0, 100, 60 }, { 200, 300, 62 } }, 1.0);
    const auto list = two->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks);
    ASSERT_EQ (list.size(), 4);
    EXPECT_EQ (list[2].getEventId(), 1);
}

TEST (VantorMidiSequenceQueries, RectanglesPlaceNotesByPitch)
{
    auto s = sequenceWithNotes ({ { 0, 3840, 60 } }, 1.0);
    const auto list = s->getRectangleList ({});
    ASSERT_EQ (list.getNumRectangles(), 1);
    // High notes lie at the top: note 60 is 127 - 60 = 67 rows down out of 128. Empty bounds give
    // fractions of the whole, and 128 is a power of two, so the floats compare exactly.
    EXPECT_EQ (list.getRectangle (0), juce::Rectangle<float> (0.0f, 67.0f / 128.0f, 1.0f, 1.0f / 128.0f));

    const auto scaled = s->getRectangleList ({ 0.0f, 0.0f, 200.0f, 128.0f });
    EXPECT_EQ (scaled.getRectangle (0), juce::Rectangle<float> (0.0f, 67.0f, 200.0f, 1.0f));
}

TEST (VantorMidiSequenceQueries, ASwappedTrackKeepsTheCursorAtItsTick)
{
    // A merge swaps in the track with a recorded note before the cursor:
    // the next range still plays what follows the cursor's tick.
    juce::MidiMessageSequence played, merged;

    for (int q = 0; q < 3; ++q)
    {
        played.addEvent (juce::MidiMessage::noteOn (1, 60, (std::uint8_t) 100), q * 960.0);
        played.addEvent (juce::MidiMessage::noteOff (1, 60), q * 960.0 + 480.0);
    }

    merged = played;
    // The new events take indices 1 and 2. After the first range the cursor stands before index 3,
    // which is tick 1440 in the old track but 480 in the merged one, so keeping the index would
    // play old events again.
    merged.addEvent (juce::MidiMessage::noteOn (1, 64, (std::uint8_t) 100), 100.0);
    merged.addEvent (juce::MidiMessage::noteOff (1, 64), 200.0);
    merged.sort();

    VantorMidiSequence s;
    s.createEmptyTrack();
    s.swapCurrentSequence (std::make_unique<juce::MidiMessageSequence> (played));
    s.getTimeSignaturePtr()->numBars = 1.0;
    s.resetPlayback();

    // Reads one range like a block of playback: getNextEvent() moves the cursor past the event it
    // returns and gives null once the range holds no more. The scope closes with the call, so the
    // swap further down happens outside of it.
    auto ticksIn = [&s] (juce::Range<double> range)
    {
        VantorMidiSequence::PlaybackScope scope (s);
        std::vector<double> ticks;

        while (auto* e = scope.getNextEvent (range))
            ticks.push_back (e->message.getTimeStamp());

        return ticks;
    };

    ASSERT_EQ (ticksIn ({ 0.0, 1000.0 }), (std::vector<double> { 0.0, 480.0, 960.0 }));
    s.swapCurrentSequence (std::make_unique<juce::MidiMessageSequence> (merged));
    EXPECT_EQ (ticksIn ({ 1000.0, 2000.0 }), (std::vector<double> { 1440.0, 1920.0 }));
}

TEST (VantorMidiSequenceQueries, TrackSwitchesKeepTheCursorAtItsTick)
{
    VantorMidiSequence s;
    // Track 1 is current after the second call, so it is filled first; track 0 follows once it is
    // selected.
    s.createEmptyTrack();
    s.createEmptyTrack();

    juce::MidiMessageSequence first, second;

    for (int t : { 0, 500, 1000 })
        second.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), t);

    second.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), 1500);
    s.swapCurrentSequence (std::make_unique<juce::MidiMessageSequence> (second));
    s.setCurrentTrackIndex (0);

    for (int t : { 0, 700, 1400 })
        first.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), t);

    s.swapCurrentSequence (std::make_unique<juce::MidiMessageSequence> (first));
    // Playback positions are fractions of the length, so the bar count comes first: 700 / 3840
    // means tick 700 only if the sequence is one bar long.
    s.getTimeSignaturePtr()->numBars = 1.0;

    // Cursor on tick 700 of track 0.
    s.setPlaybackPosition (700.0 / 3840.0);
    ASSERT_EQ (s.getLastPlayedIndex(), 0);
    {
        VantorMidiSequence::PlaybackScope scope (s);
        ASSERT_NE (scope.getNextEvent ({ 600.0, 800.0 }), nullptr);
    }
    EXPECT_EQ (s.getLastPlayedIndex(), 1);

    for (int invalid : { -1, 2 })
    {
        s.setCurrentTrackIndex (invalid);
        EXPECT_EQ (s.getCurrentTrackIndex(), 0) << invalid;
        EXPECT_EQ (s.getLastPlayedIndex(), 1) << invalid;
    }

    // The first event of track 1 at or after tick 700 is the one at 1000.
    s.setCurrentTrackIndex (1);
    EXPECT_EQ (s.getCurrentTrackIndex(), 1);
    // Carrying over the old index 1 would point at tick 500 of this track, which lies before the
    // cursor.
    EXPECT_EQ (s.getLastPlayedIndex(), 2);
}

TEST (VantorMidiSequenceQueries, LoopBoundsStayOrderedAndFinite)
{
    struct Case
    {
        double bars, start, end, expectedStart, expectedEnd;
    };

    // Two bars are eight quarters, so a quarter is 0.125 of the length, and a start beyond the end
    // moves to 0.5 - 0.125 = 0.375. Without bars there is no such distance and the start stops at
    // the end itself. A negative start becomes 0, and a NaN end reads as 1.
    const Case cases[] = {
        { 2.0, 0.9, 0.5, 0.375, 0.5 },
        { 0.0, 0.9, 0.5, 0.5, 0.5 },
        { 2.0, -3.0, 0.5, 0.0, 0.5 },
        { 0.0, 0.2, std::nan (""), 0.2, 1.0 },
    };

    for (const auto& c : cases)
    {
        VantorMidiSequence s;
        auto* sig = s.getTimeSignaturePtr();
        sig->numBars = c.bars;
        // The end goes first, because the start is limited by the end that is set at that moment.
        sig->setLoopEnd (c.end);
        sig->setLoopStart (c.start);

        EXPECT_DOUBLE_EQ (sig->loopStart.get(), c.expectedStart) << c.bars << " " << c.start << " " << c.end;
        EXPECT_DOUBLE_EQ (sig->loopEnd.get(), c.expectedEnd) << c.bars << " " << c.start << " " << c.end;
        EXPECT_TRUE (lengthsAreFinite (s));
    }
}

TEST (VantorMidiSequenceQueries, ALoopWrapSkipsANoteOffAtTheLoopStart)
{
    // One bar looped over its first half: a note-off at the loop start, a
    // controller past the loop end and, in the second case, one just after
    // the loop start.
    for (const bool withController : { false, true })
    {
        VantorMidiSequence s;
        s.createEmptyTrack();
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 0.0);

        if (withController)
            track.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), 20.0);

        track.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), 2000.0);
        s.swapCurrentSequence (std::make_unique<juce::MidiMessageSequence> (track));
        s.getTimeSignaturePtr()->numBars = 1.0;
        s.getTimeSignaturePtr()->setLoopEnd (0.5);
        s.setPlaybackPosition (1900.0 / 3840.0);

        VantorMidiSequence::PlaybackScope scope (s);
        // The loop ends at tick 1920, so this range has 20 ticks before the wrap and 30 after it,
        // which cover ticks 0 to 30 of the loop. The controller at 2000 is never reached.
        auto* e = scope.getNextEvent ({ 1900.0, 1950.0 });

        if (! withController)
        {
            EXPECT_EQ (e, nullptr);
            continue;
        }

        ASSERT_NE (e, nullptr);
        // After the wrap the event still reports its own tick, not one shifted by the loop length
        // to 1940.
        EXPECT_EQ (e->message.getTimeStamp(), 20.0);
    }
}

//==============================================================================
TEST (VantorMidiSequenceTree, HugeImportedTicksSurviveTheRoundTrip)
{
    // Division 1 makes the longest delta 2.6e11 ticks, beyond what the MIDI
    // writer behind "Data" can write: imported ticks stop at the longest
    // delta a file holds and come back from the stored form unchanged.
    VantorMidiSequence s;
    // 0x0FFFFFFF has 28 set bits, the most that the four bytes of a delta time can carry.
    s.loadFromMidiFile (makeFile (1, { { on (0), off (0x0FFFFFFF) } }));
    const std::vector<double> expected { 0.0, VantorMidiSequence::maxTick };
    ASSERT_EQ (ticksOf (s), expected);

    VantorMidiSequence restored;
    restored.restoreFromValueTree (s.exportAsValueTree());
    EXPECT_EQ (ticksOf (restored), expected);
    EXPECT_TRUE (lengthsAreFinite (restored));
}

TEST (VantorMidiSequenceTree, TheRoundTripKeepsTicksMetreTempoLoopAndId)
{
    // The 3/8 metre set below makes two bars 3 quarters or 2880 ticks long, so the note-off at
    // 3000 lies past the length and must still come back.
    auto s = sequenceWithNotes ({ { 0, 960, 60 }, { 1000, 3000, 67 } }, 2.0);
    s->setId ("Groove");
    auto* sig = s->getTimeSignaturePtr();
    sig->nominator = 3.0;
    sig->denominator = 8.0;
    sig->bpm = 96.0;
    sig->setLoopEnd (0.75);
    sig->setLoopStart (0.25);

    const auto tree = s->exportAsValueTree();
    EXPECT_EQ (tree.getType().toString(), "MidiFile");
    // The order counts: properties are addressed by index here and in the loop below, so moving
    // one in the export fails the test even if its value is restored.
    EXPECT_EQ (tree.getPropertyName (0).toString(), "ID");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "Data");
    const auto sigTree = tree.getChildWithName ("TimeSignature");
    ASSERT_TRUE (sigTree.isValid());

    const char* names[] = { "NumBars", "Nominator", "Denominator", "LoopStart", "LoopEnd", "Tempo" };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (sigTree.getPropertyName (i).toString(), names[i]);
        EXPECT_TRUE (sigTree.getProperty (names[i]).isDouble()) << names[i];
    }

    VantorMidiSequence restored;
    restored.restoreFromValueTree (tree);
    EXPECT_EQ (restored.getId(), "Groove");
    EXPECT_EQ (ticksOf (restored), ticksOf (*s));
    const auto r = restored.getTimeSignature();
    EXPECT_EQ (r.nominator.get(), 3.0);
    EXPECT_EQ (r.denominator.get(), 8.0);
    EXPECT_EQ (r.bpm.get(), 96.0);
    EXPECT_EQ (r.loopStart.get(), 0.25);
    EXPECT_EQ (r.loopEnd.get(), 0.75);
    EXPECT_EQ (r.numBars.get(), 2.0);
    EXPECT_DOUBLE_EQ (restored.getLengthInQuarters(), 2.0 * 3.0 * 4.0 / 8.0);

    auto copy = s->clone();
    EXPECT_EQ (ticksOf (*copy), ticksOf (*s));
}

TEST (VantorMidiSequenceTree, DamagedTreesRestoreWithFiniteLengths)
{
    auto s = sequenceWithNotes ({ { 0, 960, 60 } }, 1.0);
    const auto good = s->exportAsValueTree();
    const auto data = good.getProperty ("Data").toString();

    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> damage;
        bool keepsNotes;
    };

    const Case cases[] = {
        { "data cut short", [&] (juce::ValueTree& v) { v.setProperty ("Data", data.substring (0, data.length() / 2), nullptr); }, false },
        { "data not Base64", [] (juce::ValueTree& v) { v.setProperty ("Data", "!!!not base64***", nullptr); }, false },
        { "denominator 0", [] (juce::ValueTree& v) { v.getChildWithName ("TimeSignature").setProperty ("Denominator", 0.0, nullptr); }, true },
        { "tempo NaN", [] (juce::ValueTree& v) { v.getChildWithName ("TimeSignature").setProperty ("Tempo", std::nan (""), nullptr); }, true },
        { "bars 1e300", [] (juce::ValueTree& v) { v.getChildWithName ("TimeSignature").setProperty ("NumBars", 1e300, nullptr); }, true },
        { "nominator infinite", [] (juce::ValueTree& v) { v.getChildWithName ("TimeSignature").setProperty ("Nominator", std::numeric_limits<double>::infinity(), nullptr); }, true },
    };

    for (const auto& c : cases)
    {
        // A ValueTree is a handle to shared data; without a deep copy, the damage of one case
        // would be carried into the next.
        auto tree = good.createCopy();
        c.damage (tree);
        VantorMidiSequence restored;
        restored.restoreFromValueTree (tree);

        EXPECT_TRUE (lengthsAreFinite (restored)) << c.what;
        // Being finite is not enough: 1e300 bars also have to be cut down to a bounded length.
        EXPECT_LE (restored.getLengthInQuarters(), 100000.0 * 4.0 * 64.0) << c.what;
        EXPECT_EQ (restored.getNumEvents() == 2, c.keepsNotes) << c.what;
        // The source never changes its tempo from 120, so this mainly checks that a NaN tempo
        // falls back to that value.
        EXPECT_EQ (restored.getTimeSignature().bpm.get() == 120.0, true) << c.what;
    }

    // Compressed bytes that are no MIDI file leave the tracks empty.
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    // The compressed block is valid and only its content is wrong, so the failure comes from
    // reading the MIDI file and not from decompression.
    juce::MemoryBlock junk ("not a midi file", 15), compressed;
    ASSERT_TRUE (compressor.compress (junk, compressed).wasOk());
    auto tree = good.createCopy();
    tree.setProperty ("Data", compressed.toBase64Encoding(), nullptr);
    VantorMidiSequence restored;
    restored.restoreFromValueTree (tree);
    EXPECT_EQ (restored.getNumTracks(), 0);

    // Some kilobytes that state 32 MB of content (random bytes, then zeros)
    // are refused before any of it is expanded: the sequence keeps its notes
    // (an expansion of bytes that are no MIDI file would empty it).
    juce::MemoryBlock zeros ((size_t) 32 << 20, true);
    juce::Random random (7);

    for (size_t i = 0; i < ((size_t) 16 << 10); ++i)
        zeros[i] = (char) random.nextInt (256);

    // Room for the worst case; the block is cut to the real size below, so no unused bytes are
    // encoded with it.
    juce::MemoryBlock bomb (ZSTD_compressBound (zeros.getSize()));
    const auto bombSize = ZSTD_compress (bomb.getData(), bomb.getSize(), zeros.getData(), zeros.getSize(), 1);
    // zstd reports errors through the returned size, so it is checked before it is used as one.
    ASSERT_FALSE (ZSTD_isError (bombSize));
    bomb.setSize (bombSize);
    ASSERT_LT (bomb.getSize(), (size_t) 64 << 10);

    auto bombTree = good.createCopy();
    bombTree.setProperty ("Data", bomb.toBase64Encoding(), nullptr);
    // Starts with notes on purpose: a new sequence would end up empty after a refusal and after an
    // expansion alike.
    auto kept = sequenceWithNotes ({ { 0, 960, 60 } }, 1.0);
    kept->restoreFromValueTree (bombTree);
    EXPECT_EQ (kept->getNumEvents(), 2) << "the stated 32 MB were expanded";
}

TEST (VantorMidiSequenceTree, TemporaryFilesStayInTheTemporaryFolder)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // TMPDIR applies to the whole process, so the old value is kept and put back at the end for
    // later tests.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);

    auto s = sequenceWithNotes ({ { 0, 960, 60 } }, 1.0);
    const auto first = s->writeToTempFile();
    const auto second = s->writeToTempFile();
    EXPECT_EQ (first.getFileName(), "temp.mid");
    // The first file still exists, so the second call has to find another name instead of
    // overwriting it.
    EXPECT_EQ (second.getFileName(), "temp(2).mid");

    juce::MidiFile read;
    juce::FileInputStream in (first);
    ASSERT_TRUE (read.readFrom (in));
    EXPECT_EQ (read.getTimeFormat(), 960);

    // The id is free text, and separators or dots in it must not lead the file out of the folder.
    for (auto* id : { "../x", "../../etc/y", "..", "a/b\\c" })
    {
        s->setId (id);
        const auto f = s->writeToTempFile();
        EXPECT_TRUE (f.existsAsFile()) << id;
        EXPECT_EQ (f.getParentDirectory(), folder) << id;
    }

    if (previous.isEmpty())
        unsetenv ("TMPDIR");
    else
        setenv ("TMPDIR", previous.toRawUTF8(), 1);

    folder.deleteRecursively();
}

} // namespace
} // namespace vantor::test
