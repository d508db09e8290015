/*
 * Pins down the 16-byte event: where each field lies, how it converts from and to MIDI, and how
 * its setters clamp or mask what they get. Many tests are tables that apply each row to a fresh
 * event. bytesOf and timeWordOf look at the raw memory, which shows bits that the getters leave
 * out. The last four bytes hold the timestamp together with the ignored and artificial flags, so
 * several tests check that writing one part leaves the other alone.
 */
#include "frontend/events/VantorEvent.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace vantor
{
namespace
{

using Type = VantorEvent::Type;
using Bytes = std::array<std::uint8_t, 16>;

// Copies the raw memory of the event. The array has 16 bytes, so this needs the event to be
// exactly that size and trivially copyable; the first test asserts both at compile time.
Bytes bytesOf (const VantorEvent& e)
{
    Bytes b;
    std::memcpy (b.data(), &e, sizeof (e));
    return b;
}

// Returns bytes 12 to 15 as one number: the timestamp with bits 28 and 29, which getTimestamp
// masks off, and the two flags in bits 30 and 31.
std::uint32_t timeWordOf (const VantorEvent& e)
{
    std::uint32_t w;
    std::memcpy (&w, reinterpret_cast<const std::uint8_t*> (&e) + 12, 4);
    return w;
}

// JUCE copies the bytes into the message, so the vector may go when this returns. Passing raw
// bytes gives control over the exact status byte, such as 0x90 with velocity 0.
juce::MidiMessage raw (std::vector<std::uint8_t> bytes, double time = 0.0)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size(), time);
}

// The vector has the length of the message, so comparing two of them also catches a message that
// is too long or too short.
std::vector<std::uint8_t> bytesOf (const juce::MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

TEST (VantorEvent, IsSixteenTriviallyCopyableBytesAndStartsAllZero)
{
    static_assert (sizeof (VantorEvent) == 16, "");
    static_assert (std::is_trivially_copyable<VantorEvent>::value, "");

    // The buffer depends on this: it takes a default event as the value of an unused slot.
    EXPECT_EQ (bytesOf (VantorEvent()), Bytes {});
    EXPECT_EQ (VantorEvent().getType(), Type::Empty);
}

TEST (VantorEvent, FieldsSitBackToBackInTheirOrder)
{
    // Each row sets one field on a zeroed event and names the bytes that must change, starting at
    // the offset.
    struct Case
    {
        const char* field;
        std::function<void (VantorEvent&)> write;
        size_t offset;
        std::vector<std::uint8_t> expected;
    };

    // Multi-byte fields have their low byte first, so 0x1234 is stored as 0x34, 0x12. Negative
    // amounts are signed bytes: -2 is 0xFE and -50 is 0xCE. The flags are the two top bits of the
    // last byte, 0x40 and 0x80.
    const std::vector<Case> cases = {
        { "type",        [] (VantorEvent& e) { e.setType (Type::PitchFade); },     0, { 11 } },
        { "channel",     [] (VantorEvent& e) { e.setChannel (9); },                1, { 9 } },
        { "number",      [] (VantorEvent& e) { e.setNumber (200); },               2, { 200 } },
        { "value",       [] (VantorEvent& e) { e.setValue (77); },                 3, { 77 } },
        { "transpose",   [] (VantorEvent& e) { e.setTransposeAmount (-2); },       4, { 0xFE } },
        { "gain",        [] (VantorEvent& e) { e.setGain (-6); },                  5, { 0xFA } },
        { "coarse",      [] (VantorEvent& e) { e.setCoarseDetune (7); },           6, { 7 } },
        { "fine",        [] (VantorEvent& e) { e.setFineDetune (-50); },           7, { 0xCE } },
        { "event id",    [] (VantorEvent& e) { e.setEventId (0x1234); },           8, { 0x34, 0x12 } },
        { "start offset",[] (VantorEvent& e) { e.setStartOffset (0xABCD); },       10, { 0xCD, 0xAB } },
        { "time word",   [] (VantorEvent& e) { e.setTimestamp (0x01020304); },     12, { 0x04, 0x03, 0x02, 0x01 } },
        { "ignored",     [] (VantorEvent& e) { e.ignoreEvent (true); },            12, { 0, 0, 0, 0x40 } },
        { "artificial",  [] (VantorEvent& e) { e.setArtificial(); },               12, { 0, 0, 0, 0x80 } },
    };

    for (const auto& c : cases)
    {
        VantorEvent e;
        c.write (e);

        // All other bytes are expected to be zero, so a setter that spills into a neighbouring
        // field fails as well.
        Bytes expected {};
        std::copy (c.expected.begin(), c.expected.end(), expected.begin() + (long) c.offset);
        EXPECT_EQ (bytesOf (e), expected) << c.field;
    }
}

TEST (VantorEvent, TypeNames)
{
    // The index is the numeric value of the type, so adding or moving an enumerator means changing
    // this list too.
    const char* names[] = { "Empty", "NoteOn", "NoteOff", "Controller", "PitchBend", "Aftertouch", "AllNotesOff",
                            "SongPosition", "MidiStart", "MidiStop", "VolumeFade", "PitchFade", "TimerEvent",
                            "ProgramChange" };

    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (VantorEvent ((Type) i, 0, 0, 1).getTypeString(), names[i]);

    // 14 is the first value after the named types and 255 the highest that fits in the type's
    // byte; both must give a name instead of reading past the known ones.
    EXPECT_EQ (VantorEvent ((Type) 14, 0, 0, 1).getTypeString(), "Undefined");
    EXPECT_EQ (VantorEvent ((Type) 255, 0, 0, 1).getTypeString(), "Undefined");
}

TEST (VantorEvent, ConvertsFromMidi)
{
    struct Case
    {
        std::vector<std::uint8_t> midi;
        Type type;
        int channel, number, value;
    };

    // The channel is the low half of the status byte plus 1, so 0x9F is channel 16. Number and
    // value take the two data bytes as they come. Controllers 120 and 123 turn into AllNotesOff,
    // while 121 stays a controller.
    const std::vector<Case> cases = {
        { { 0x90, 60, 100 }, Type::NoteOn, 1, 60, 100 },
        { { 0x9F, 61, 1 },   Type::NoteOn, 16, 61, 1 },
        { { 0x93, 60, 0 },   Type::NoteOff, 4, 60, 0 },     // note-on with velocity 0
        { { 0x81, 62, 64 },  Type::NoteOff, 2, 62, 64 },
        { { 0xE0, 0x01, 0x40 }, Type::PitchBend, 1, 0x01, 0x40 },
        { { 0xB0, 123, 0 },  Type::AllNotesOff, 1, 123, 0 },
        { { 0xB5, 120, 0 },  Type::AllNotesOff, 6, 120, 0 },
        { { 0xB0, 121, 0 },  Type::Controller, 1, 121, 0 },
        { { 0xB2, 1, 99 },   Type::Controller, 3, 1, 99 },
        { { 0xD3, 0x40 },    Type::Aftertouch, 4, 0x40, 0x40 }, // channel pressure: both bytes hold it
        { { 0xA1, 60, 33 },  Type::Aftertouch, 2, 60, 33 },
        { { 0xC0, 5 },       Type::ProgramChange, 1, 5, 0 },
        // Everything else stays an empty event with zeroed leading bytes.
        { { 0xF2, 0x10, 0x20 }, Type::Empty, 0, 0, 0 }, // song position
        { { 0xFA },          Type::Empty, 0, 0, 0 },        // start
        { { 0xFC },          Type::Empty, 0, 0, 0 },        // stop
        { { 0xF8 },          Type::Empty, 0, 0, 0 },        // clock
        { { 0xF0, 0x7E, 0x01, 0xF7 }, Type::Empty, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // The time of 17 shows whether the timestamp was taken over: a message without a matching
        // type must leave it at 0, like the rest of the event.
        const VantorEvent e (raw (c.midi, 17.0));
        // Adds the bytes of the message to each failure, as the checks below don't say which row
        // they belong to.
        SCOPED_TRACE (juce::String::toHexString (c.midi.data(), (int) c.midi.size()).toStdString());

        EXPECT_EQ (e.getType(), c.type);
        EXPECT_EQ (e.getChannel(), c.channel);
        EXPECT_EQ (e.getNumber(), c.number);
        EXPECT_EQ (e.getValue(), c.value);
        EXPECT_EQ (e.getTimestamp(), c.type == Type::Empty ? 0 : 17);
        EXPECT_FALSE (e.isIgnored());
        EXPECT_FALSE (e.isArtificial());
    }
}

TEST (VantorEvent, MidiTimeStampBecomesAClampedTimestamp)
{
    // Fractions are cut off (12.9 gives 12) and negative times become 0. 5.0e9 is stored as the
    // largest timestamp and read back through the 28-bit mask.
    const std::vector<std::pair<double, int>> cases = {
        { 12.9, 12 }, { -3.5, 0 }, { 0.0, 0 }, { 268435455.0, 268435455 },
        { 5.0e9, (int) (VantorEvent::maxStoredTimestamp & VantorEvent::timestampReadMask) },
    };

    for (const auto& [time, expected] : cases)
    {
        const VantorEvent e (raw ({ 0x90, 60, 100 }, time));
        EXPECT_EQ (e.getTimestamp(), expected) << time;
        // The mask covers bits 30 and 31, the flags: even a time that is far too large must not
        // set them.
        EXPECT_EQ (timeWordOf (e) & 0xC0000000u, 0u);
    }

    EXPECT_EQ (timeWordOf (VantorEvent (raw ({ 0x90, 60, 100 }, 5.0e9))), VantorEvent::maxStoredTimestamp);
}

TEST (VantorEvent, ConvertsToMidi)
{
    struct Case
    {
        const char* name;
        VantorEvent event;
        std::vector<std::uint8_t> midi;
    };

    // Events that need a setter call are built before the table: 60 with a transposition of -12
    // goes out as note 48.
    auto transposed = VantorEvent (Type::NoteOn, 60, 90, 2);
    transposed.setTransposeAmount (-12);

    // The note-off has value 64 but is sent with velocity 0; its note is 60 + 5 = 65.
    auto transposedOff = VantorEvent (Type::NoteOff, 60, 64, 2);
    transposedOff.setTransposeAmount (5);

    // 127 + 5 = 132 is masked, not clamped, and goes out as note 4.
    auto high = VantorEvent (Type::NoteOn, 127, 1, 1);
    high.setTransposeAmount (5);

    // 16383 has all 14 bits set, so both data bytes become 0x7F.
    auto bend = VantorEvent (Type::PitchBend, 0, 0, 1);
    bend.setPitchWheelValue (16383);

    // Velocity is clamped (200 to 127) but numbers are masked (200 to 72). Channels are clamped to
    // 1 to 16, so 0 is sent as channel 1 and 40 as channel 16. AllNotesOff is sent as controller
    // 123 even if its number is 120. Fades, timers and empty events have no MIDI form here and
    // give an empty sysex message.
    const std::vector<Case> cases = {
        { "note-on",           VantorEvent (Type::NoteOn, 60, 100, 1),        { 0x90, 60, 100 } },
        { "note-on transposed", transposed,                                   { 0x91, 48, 90 } },
        { "velocity above 127", VantorEvent (Type::NoteOn, 60, 200, 1),       { 0x90, 60, 127 } },
        { "note-off",           transposedOff,                                { 0x81, 65, 0 } },
        { "controller",         VantorEvent (Type::Controller, 7, 99, 16),    { 0xBF, 7, 99 } },
        { "pitch bend",         bend,                                         { 0xE0, 0x7F, 0x7F } },
        { "aftertouch",         VantorEvent (Type::Aftertouch, 60, 33, 3),    { 0xA2, 60, 33 } },
        { "all notes off",      VantorEvent (Type::AllNotesOff, 120, 5, 1),   { 0xB0, 123, 0 } },
        { "program change",     VantorEvent (Type::ProgramChange, 9, 55, 1),  { 0xC0, 9 } },
        { "channel 0",          VantorEvent (Type::Controller, 1, 2, 0),      { 0xB0, 1, 2 } },
        { "channel above 16",   VantorEvent (Type::Controller, 1, 2, 40),     { 0xBF, 1, 2 } },
        { "number masked",      VantorEvent (Type::Controller, 200, 2, 1),    { 0xB0, 200 & 0x7F, 2 } },
        { "note masked to 7 bits", high,                                      { 0x90, (127 + 5) & 0x7F, 1 } },
        { "volume fade",        VantorEvent::createVolumeFade (1, 100, -6),   { 0xF0, 0xF7 } },
        { "timer",              VantorEvent::createTimerEvent (2, 0),         { 0xF0, 0xF7 } },
        { "empty",              VantorEvent(),                                { 0xF0, 0xF7 } },
    };

    for (const auto& c : cases)
    {
        const auto m = c.event.toMidiMessage();
        EXPECT_EQ (bytesOf (m), c.midi) << c.name;
        EXPECT_EQ (m.getTimeStamp(), 0.0) << c.name;
    }
}

TEST (VantorEvent, ChannelPressureRoundTripsAsPolyphonicAftertouch)
{
    // Channel pressure has one data byte, which the event holds as number and value. On the way
    // back it is written as 0xA3 with both bytes, so the message type changes while channel and
    // pressure stay.
    const VantorEvent e (raw ({ 0xD3, 0x40 }));
    EXPECT_EQ (bytesOf (e.toMidiMessage()), (std::vector<std::uint8_t> { 0xA3, 0x40, 0x40 }));
}

TEST (VantorEvent, TimestampWritesClampAndKeepFlagsReadsTakeTwentyEightBits)
{
    // The value passed in, the time word without its flags, and what getTimestamp returns. The
    // input has 64 bits so that rows can exceed the range of the word.
    struct Case
    {
        std::int64_t written;
        std::uint32_t stored;
        int read;
    };

    const std::vector<Case> cases = {
        { -5, 0, 0 },
        { 0, 0, 0 },
        { 100, 100, 100 },
        { 268435455, 268435455, 268435455 },
        { 300000000, 300000000, 31564544 },       // bits 28-29 are stored but not read
        { 0x3FFFFFFF, 0x3FFFFFFF, 0x0FFFFFFF },
        { 0x50000000, 0x3FFFFFFF, 0x0FFFFFFF },   // clamped, never reaches the flags
        { (std::int64_t) 1 << 40, 0x3FFFFFFF, 0x0FFFFFFF },
    };

    for (const auto& c : cases)
    {
        // Runs each timestamp with neither flag, each flag alone and both.
        for (const auto flags : { 0u, VantorEvent::ignoredFlag, VantorEvent::artificialFlag,
                                  VantorEvent::ignoredFlag | VantorEvent::artificialFlag })
        {
            VantorEvent e;
            // ignoreEvent takes the wanted state, but setArtificial can only set its flag, hence
            // the condition below.
            e.ignoreEvent ((flags & VantorEvent::ignoredFlag) != 0);
            if ((flags & VantorEvent::artificialFlag) != 0)
                e.setArtificial();

            // The flags are set first, so this write has to put the new timestamp in without
            // touching bits 30 and 31.
            e.setTimestamp (c.written);
            EXPECT_EQ (timeWordOf (e), c.stored | flags) << c.written;
            EXPECT_EQ (e.getTimestamp(), c.read) << c.written;
        }
    }
}

TEST (VantorEvent, AddToTimestampStartsFromTheReadValue)
{
    struct Case
    {
        std::int64_t start, delta;
        int read;
    };

    // The sum starts from what getTimestamp returns, so bit 28 of 300000000 is gone before the 10
    // is added. A sum below 0 is held at 0.
    const std::vector<Case> cases = {
        { 100, 28, 128 },
        { 100, -200, 0 },
        { 300000000, 10, 31564554 }, // 31564544 + 10
        { 0x0FFFFFFF, 1, 0 },        // 2^28: stored, but bit 28 does not read back
    };

    for (const auto& c : cases)
    {
        VantorEvent e;
        e.setArtificial();
        e.ignoreEvent (true);
        e.setTimestamp (c.start);
        e.addToTimestamp (c.delta);
        EXPECT_EQ (e.getTimestamp(), c.read);
        EXPECT_TRUE (e.isArtificial());
        EXPECT_TRUE (e.isIgnored());
    }

    // ignoreEvent works both ways: passing false clears the flag again.
    VantorEvent e;
    e.ignoreEvent (true);
    e.ignoreEvent (false);
    EXPECT_FALSE (e.isIgnored());
}

TEST (VantorEvent, FadesAndTimers)
{
    // The fade time is spread over the seven-bit halves number and value: 20000 - 16384 = 3616, of
    // which 32 is the number and 28 the value. The gain is held at -100.
    const auto fade = VantorEvent::createVolumeFade (77, 20000, -120);
    EXPECT_EQ (fade.getType(), Type::VolumeFade);
    EXPECT_EQ (fade.getChannel(), 1);
    EXPECT_EQ (fade.getFadeTime(), 3616); // only 14 bits survive
    EXPECT_EQ (fade.getNumber(), 20000 & 0x7F);
    EXPECT_EQ (fade.getGain(), -100);
    EXPECT_EQ (fade.getEventId(), 77);
    // Only the artificial flag is set; the fade starts with timestamp 0.
    EXPECT_EQ (timeWordOf (fade), 0x80000000u);
    EXPECT_EQ (fade.getTransposeAmount() + fade.getCoarseDetune() + fade.getFineDetune() + fade.getStartOffset(), 0);

    // 200 as a signed byte is 200 - 256 = -56, which is within -100 to 36 and so stays. 40 fits in
    // a signed byte and is clamped to 36.
    const std::vector<std::pair<int, int>> gains = { { -120, -100 }, { -6, -6 }, { 36, 36 }, { 40, 36 },
                                                     { 200, -56 } }; // taken as a signed byte first
    for (const auto& [target, stored] : gains)
        EXPECT_EQ (VantorEvent::createVolumeFade (1, 10, target).getGain(), stored) << target;

    // setGain clamps the full integer before storing it, so 200 gives 36 here but -56 through
    // createVolumeFade.
    VantorEvent g;
    g.setGain (200);
    EXPECT_EQ (g.getGain(), 36);
    g.setGain (-1000);
    EXPECT_EQ (g.getGain(), -100);

    // A fade time of 300 fits in 14 bits and comes back unchanged. The gain stays 0, as a pitch
    // fade uses the two detune fields instead.
    const auto pitch = VantorEvent::createPitchFade (5, 300, -24, 200);
    EXPECT_EQ (pitch.getType(), Type::PitchFade);
    EXPECT_EQ (pitch.getChannel(), 1);
    EXPECT_EQ (pitch.getFadeTime(), 300);
    EXPECT_EQ (pitch.getCoarseDetune(), -24);
    EXPECT_EQ (pitch.getFineDetune(), -56); // a signed byte, not clamped
    EXPECT_EQ (pitch.getGain(), 0);
    EXPECT_EQ (pitch.getEventId(), 5);
    EXPECT_EQ (timeWordOf (pitch), 0x80000000u);

    // The first argument is the channel. Unlike the fades, a timer event is created with its own
    // timestamp, and a negative one becomes 0.
    const auto timer = VantorEvent::createTimerEvent (3, 256);
    EXPECT_EQ (timer.getType(), Type::TimerEvent);
    EXPECT_EQ (timer.getChannel(), 3);
    EXPECT_EQ (timer.getTimestamp(), 256);
    EXPECT_TRUE (timer.isArtificial());
    EXPECT_FALSE (timer.isIgnored());
    EXPECT_EQ (VantorEvent::createTimerEvent (0, -9).getTimestamp(), 0);
}

TEST (VantorEvent, NumbersControllersAndPitchWheel)
{
    // The input is cut to a byte first and then limited to 127: 300 becomes 300 - 256 = 44, while
    // -1 becomes 255 and then 127.
    const std::vector<std::pair<int, int>> capped = { { 60, 60 }, { 127, 127 }, { 128, 127 }, { 300, 44 }, { -1, 127 } };

    for (const auto& [in, out] : capped)
    {
        VantorEvent e;
        e.setNoteNumber (in);
        EXPECT_EQ (e.getNoteNumber(), out) << in;
        e.setControllerNumber (in);
        EXPECT_EQ (e.getControllerNumber(), out) << in;
    }

    // For pitch bend and aftertouch the type decides and the stored number is ignored. 128 and 129
    // lie above the controller numbers 0 to 127, so they can't be mistaken for one.
    EXPECT_EQ (VantorEvent (Type::PitchBend, 5, 0, 1).getControllerNumber(), 128);
    EXPECT_EQ (VantorEvent (Type::PitchBend, 127, 0, 1).getControllerNumber(), 128);
    EXPECT_EQ (VantorEvent (Type::Aftertouch, 60, 0, 1).getControllerNumber(), 129);
    EXPECT_EQ (VantorEvent (Type::Controller, 64, 0, 1).getControllerNumber(), 64);

    VantorEvent bend;
    // The low seven bits go to the number and the next seven to the value: 8192 = 64 * 128 gives 0
    // and 64.
    bend.setPitchWheelValue (8192);
    EXPECT_EQ (bend.getNumber(), 0);
    EXPECT_EQ (bend.getValue(), 64);
    EXPECT_EQ (bend.getPitchWheelValue(), 8192);
    bend.setPitchWheelValue (16383 + 16384); // bits above 14 are dropped
    EXPECT_EQ (bend.getPitchWheelValue(), 16383);
}

TEST (VantorEvent, FrequencyAndPitchFactor)
{
    struct Case
    {
        int note, transpose, coarse, fine;
        double frequency;
    };

    // The four parts add up in semitones relative to note 69, with fine detune counting in
    // hundredths. The last row gives 60 + 2 + 1 - 0.5 = 62.5, so 6.5 semitones below 440 Hz, about
    // 302.3 Hz.
    const std::vector<Case> cases = {
        { 69, 0, 0, 0, 440.0 },
        { 69, 12, 0, 0, 880.0 },
        { 69, 0, -12, 0, 220.0 },
        { 57, 0, 0, 0, 220.0 },
        { 69, 0, 0, 100, 440.0 * std::pow (2.0, 1.0 / 12.0) },
        { 60, 2, 1, -50, 440.0 * std::pow (2.0, (60.0 + 2.0 - 69.0 + 1.0 - 0.5) / 12.0) },
    };

    for (const auto& c : cases)
    {
        VantorEvent e (Type::NoteOn, (std::uint8_t) c.note, 100, 1);
        e.setTransposeAmount (c.transpose);
        e.setCoarseDetune (c.coarse);
        e.setFineDetune (c.fine);
        EXPECT_NEAR (e.getFrequency(), c.frequency, 1.0e-9) << c.note << " " << c.transpose << " " << c.coarse << " " << c.fine;
    }

    // Without any detune the factor must be exactly 1, so it is compared without a tolerance.
    EXPECT_EQ (VantorEvent().getPitchFactor(), 1.0);
}

TEST (VantorEvent, EqualityAndSwapCoverAllSixteenBytes)
{
    VantorEvent a (Type::NoteOn, 60, 100, 1);
    auto b = a;
    EXPECT_EQ (a, b);

    // The start offset and the artificial flag lie in the second half of the event, so these
    // checks fail if equality stops at the type, channel, number and value.
    b.setStartOffset (1);
    EXPECT_NE (a, b);
    b = a;
    b.setArtificial();
    EXPECT_NE (a, b);

    // Copies are needed as the swap changes both events. At this point a and b differ only in the
    // artificial flag, so the swap has to carry the time word across.
    const auto copyA = a;
    const auto copyB = b;
    a.swapWith (b);
    EXPECT_EQ (a, copyB);
    EXPECT_EQ (b, copyA);
}

} // namespace
} // namespace vantor
