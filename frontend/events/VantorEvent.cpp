/*
 * Converts raw MIDI bytes into engine events and back, builds the engine's own fade and timer
 * events, and does the arithmetic on their packed fields. The number and value bytes mean
 * different things by type: note and velocity, controller and value, or the low and high 7 bits of
 * a bend or fade time. The time word carries two flags above the timestamp, so later timestamp
 * changes go through setTimestamp, which keeps them.
 */
#include "frontend/events/VantorEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace vantor
{

namespace
{
std::uint32_t clampTimestamp (std::int64_t t) noexcept
{
    if (t < 0)
        return 0;

    // The cap leaves bits 30 and 31 clear, so setTimestamp can OR the flags back in without a
    // large time setting one.
    return (std::uint32_t) std::min<std::int64_t> (t, (std::int64_t) VantorEvent::maxStoredTimestamp);
}

std::int8_t clampGain (int decibels) noexcept
{
    return (std::int8_t) juce::jlimit (-100, 36, decibels);
}
} // namespace

VantorEvent::VantorEvent (Type t, std::uint8_t n, std::uint8_t v, std::uint8_t c) noexcept
    : type (t), channel (c), number (n), value (v)
{
}

VantorEvent::VantorEvent (const juce::MidiMessage& message) noexcept
{
    *this = fromRawMidi (message.getRawData(), message.getRawDataSize(), message.getTimeStamp());
}

VantorEvent VantorEvent::fromRawMidi (const std::uint8_t* data, int numBytes, double timeStamp) noexcept
{
    VantorEvent e;

    if (data == nullptr || numBytes <= 0)
        return e;

    // Data bytes that are not there read as 0, so a one- or two-byte message never reads past its
    // end.
    const auto status = data[0];
    const auto kind = status & 0xF0;
    const std::uint8_t first = numBytes > 1 ? data[1] : 0;
    const std::uint8_t second = numBytes > 2 ? data[2] : 0;

    // Channels count from 1 here, and toMidiMessage takes the 1 off again: status 0x91 gives
    // channel 2.
    e.channel = status >= 0xF0 ? 0 : (std::uint8_t) ((status & 0x0F) + 1);

    // The order of the tests matters. A note-on with velocity 0 fails the first and becomes a
    // NoteOff in the second, so 0x90 60 0 ends note 60. Controllers 120 and 123 must be caught
    // before the general controller test.
    if (kind == 0x90 && second > 0)                          e.type = Type::NoteOn;
    else if (kind == 0x80 || kind == 0x90)                   e.type = Type::NoteOff;
    else if (kind == 0xE0)                                   e.type = Type::PitchBend;
    else if (kind == 0xB0 && (first == 123 || first == 120)) e.type = Type::AllNotesOff;
    else if (kind == 0xB0)                                   e.type = Type::Controller;
    else if (kind == 0xD0 || kind == 0xA0)                   e.type = Type::Aftertouch;
    else if (kind == 0xC0)                                   e.type = Type::ProgramChange;
    else
        return {}; // system messages, SysEx, song position, start, stop

    e.number = first;

    if (kind == 0xD0)
        e.value = first; // channel pressure has one data byte: the pressure
    else if (kind != 0xC0)
        e.value = second;

    // Truncated toward zero, clamped to the stored range (NaN counts as 0).
    if (timeStamp >= (double) maxStoredTimestamp)
        e.timeStamp = maxStoredTimestamp;
    else if (timeStamp > 0.0)
        e.timeStamp = (std::uint32_t) timeStamp;

    return e;
}

VantorEvent VantorEvent::createVolumeFade (std::uint16_t eventId, int fadeTimeMilliseconds, int targetGainDecibels) noexcept
{
    VantorEvent e (Type::VolumeFade, 0, 0, 1);
    e.setFadeTime (fadeTimeMilliseconds);
    e.gain = clampGain ((std::int8_t) targetGainDecibels);
    e.eventId = eventId;
    // Assigning the flag alone also leaves the timestamp at 0.
    e.timeStamp = artificialFlag;
    return e;
}

VantorEvent VantorEvent::createPitchFade (std::uint16_t eventId, int fadeTimeMilliseconds, int targetCoarsePitch, int targetFinePitch) noexcept
{
    VantorEvent e (Type::PitchFade, 0, 0, 1);
    e.setFadeTime (fadeTimeMilliseconds);
    e.semitones = (std::int8_t) targetCoarsePitch;
    e.cents = (std::int8_t) targetFinePitch;
    e.eventId = eventId;
    e.timeStamp = artificialFlag;
    return e;
}

VantorEvent VantorEvent::createTimerEvent (std::uint8_t timerIndex, int sampleOffset) noexcept
{
    VantorEvent e (Type::TimerEvent, 0, 0, timerIndex);
    e.setTimestamp (sampleOffset);
    e.setArtificial();
    return e;
}

void VantorEvent::setNoteNumber (int n) noexcept
{
    // The mask comes before the cap: 200 gives 127, 256 gives 0 and -1 gives 127.
    number = (std::uint8_t) std::min (n & 0xFF, 127);
}

int VantorEvent::getControllerNumber() const noexcept
{
    // 128 and 129 lie just above the MIDI controller numbers 0 to 127, so one number can tell
    // bends and aftertouch from real controllers.
    switch (type)
    {
        case Type::PitchBend:  return 128;
        case Type::Aftertouch: return 129;
        default:               return number;
    }
}

void VantorEvent::setControllerNumber (int n) noexcept
{
    number = (std::uint8_t) std::min (n & 0xFF, 127);
}

void VantorEvent::setGain (int decibels) noexcept
{
    gain = clampGain (decibels);
}

void VantorEvent::setPitchWheelValue (int v) noexcept
{
    // Low 7 bits first, the order of a MIDI bend's data bytes. 14 bits are kept, a range of 0 to
    // 16383. A fade time of 1000 ms is stored as number 104 and value 7, and reads back as 7 * 128
    // + 104.
    number = (std::uint8_t) (v & 0x7F);
    value = (std::uint8_t) ((v >> 7) & 0x7F);
}

double VantorEvent::getPitchFactor() const noexcept
{
    if (semitones == 0 && cents == 0)
        return 1.0;

    // Cents are added to the semitones before the power: 1 semitone and -50 cents make half a
    // semitone, a factor of about 1.029.
    return std::pow (2.0, ((double) semitones + (double) cents / 100.0) / 12.0);
}

double VantorEvent::getFrequency() const noexcept
{
    // Note 69 is 440 Hz. Number 57 with a transpose of 12 also lands there.
    const auto base = 440.0 * std::pow (2.0, ((double) number + (double) transposeAmount - 69.0) / 12.0);
    return base * getPitchFactor();
}

void VantorEvent::setTimestamp (std::int64_t t) noexcept
{
    timeStamp = (timeStamp & (ignoredFlag | artificialFlag)) | clampTimestamp (t);
}

void VantorEvent::addToTimestamp (std::int64_t delta) noexcept
{
    // The sum is made in 64 bits, so it reaches the clamp without overflowing; a result below zero
    // becomes 0.
    setTimestamp ((std::int64_t) getTimestamp() + delta);
}

void VantorEvent::ignoreEvent (bool shouldBeIgnored) noexcept
{
    if (shouldBeIgnored)
        timeStamp |= ignoredFlag;
    else
        timeStamp &= ~ignoredFlag;
}

bool VantorEvent::operator== (const VantorEvent& other) const noexcept
{
    // Comparing bytes works because the fields fill all 16 bytes with no padding between them. The
    // flags and the timestamp count too, so an ignored copy differs from its source.
    return std::memcmp (this, &other, sizeof (VantorEvent)) == 0;
}

void VantorEvent::swapWith (VantorEvent& other) noexcept
{
    std::swap (*this, other);
}

juce::String VantorEvent::getTypeString() const
{
    // Indexed by the enum's value, so the names must stay in the order of Type.
    static const char* const names[] = { "Empty", "NoteOn", "NoteOff", "Controller", "PitchBend",
                                         "Aftertouch", "AllNotesOff", "SongPosition", "MidiStart",
                                         "MidiStop", "VolumeFade", "PitchFade", "TimerEvent",
                                         "ProgramChange" };

    const auto index = (size_t) type;
    return index < std::size (names) ? juce::String (names[index]) : juce::String ("Undefined");
}

juce::MidiMessage VantorEvent::toMidiMessage() const
{
    // An event whose channel is still 0 goes out on the first channel instead of giving -1, which
    // would spoil the status byte.
    const auto ch = juce::jlimit (0, 15, (int) channel - 1);
    const auto seven = [] (int v) { return v & 0x7F; };
    const auto note = seven ((int) number + (int) transposeAmount);

    switch (type)
    {
        // Velocity is capped before the mask: 128 masked alone would give 0, which receivers take
        // as a note-off.
        case Type::NoteOn:        return juce::MidiMessage (0x90 | ch, note, seven (std::min<int> (value, 127)));
        case Type::NoteOff:       return juce::MidiMessage (0x80 | ch, note, 0);
        case Type::Controller:    return juce::MidiMessage (0xB0 | ch, seven (number), seven (value));
        case Type::PitchBend:     return juce::MidiMessage (0xE0 | ch, seven (number), seven (value));
        case Type::Aftertouch:    return juce::MidiMessage (0xA0 | ch, seven (number), seven (value));
        // An event made from controller 120 also leaves as 123, since the type does not keep which
        // of the two it was.
        case Type::AllNotesOff:   return juce::MidiMessage (0xB0 | ch, 123, 0);
        case Type::ProgramChange: return juce::MidiMessage (0xC0 | ch, seven (number));
        default:                  return {};
    }
}

} // namespace vantor
