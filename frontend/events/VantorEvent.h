#pragma once

// VantorEvent: the engine's 16-byte event record. Every note, controller,
// pitch bend and engine-made instruction (volume and pitch fades, timer
// events) travels through the engine as one of these, copied by value.
//
// Threads: a plain value type; any thread may use its own copies. Nothing here
// allocates, so every call is safe on the audio thread (getTypeString and
// toMidiMessage excepted: they build JUCE objects and are meant for logging,
// MIDI output and tests).

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <type_traits>

namespace vantor
{

class VantorEvent
{
public:
    enum class Type : std::uint8_t
    {
        Empty = 0,
        NoteOn,
        NoteOff,
        Controller,
        PitchBend,
        Aftertouch,
        AllNotesOff,
        SongPosition,
        MidiStart,
        MidiStop,
        VolumeFade,
        PitchFade,
        TimerEvent,
        ProgramChange
    };

    // Highest value a timestamp write stores (bits 0-29 of the time word).
    static constexpr std::uint32_t maxStoredTimestamp = 0x3FFFFFFFu;
    // Bits of the time word that a timestamp read returns (bits 0-27).
    static constexpr std::uint32_t timestampReadMask = 0x0FFFFFFFu;
    static constexpr std::uint32_t ignoredFlag = 0x40000000u;
    static constexpr std::uint32_t artificialFlag = 0x80000000u;

    // An all-zero event of type Empty.
    VantorEvent() = default;

    // The four leading bytes set, every other field zero.
    VantorEvent (Type type, std::uint8_t number, std::uint8_t value, std::uint8_t channel) noexcept;

    // Converts a MIDI message (see fromRawMidi). Does not allocate.
    explicit VantorEvent (const juce::MidiMessage& message) noexcept;

    // Converts raw MIDI bytes: channel messages become events of the matching
    // type, everything else (system messages, SysEx) stays an Empty event. The
    // timestamp is the given time truncated toward zero and clamped to the
    // stored range; both flags are clear.
    static VantorEvent fromRawMidi (const std::uint8_t* data, int numBytes, double timeStamp) noexcept;

    // Volume fade of the note with `eventId`: channel 1, the fade time split
    // into two 7-bit halves, target gain taken as a signed byte and clamped to
    // -100 ... 36 dB, artificial, timestamp 0.
    static VantorEvent createVolumeFade (std::uint16_t eventId, int fadeTimeMilliseconds, int targetGainDecibels) noexcept;

    // Pitch fade of the note with `eventId` towards (semitones, cents), both
    // taken as signed bytes; artificial, timestamp 0.
    static VantorEvent createPitchFade (std::uint16_t eventId, int fadeTimeMilliseconds, int targetCoarsePitch, int targetFinePitch) noexcept;

    // Timer event for the timer with `timerIndex` (held in the channel byte) at
    // `sampleOffset`; artificial.
    static VantorEvent createTimerEvent (std::uint8_t timerIndex, int sampleOffset) noexcept;

    // ---- plain fields ------------------------------------------------------

    Type getType() const noexcept { return type; }
    void setType (Type t) noexcept { type = t; }

    int getChannel() const noexcept { return channel; }
    void setChannel (int c) noexcept { channel = (std::uint8_t) c; }

    int getNumber() const noexcept { return number; }
    void setNumber (int n) noexcept { number = (std::uint8_t) n; }

    int getValue() const noexcept { return value; }
    void setValue (int v) noexcept { value = (std::uint8_t) v; }

    int getNoteNumber() const noexcept { return number; }
    // The low 8 bits of `n`, capped at 127.
    void setNoteNumber (int n) noexcept;

    int getVelocity() const noexcept { return value; }
    void setVelocity (int v) noexcept { value = (std::uint8_t) v; }

    // 128 for a pitch bend, 129 for aftertouch, else the number byte.
    int getControllerNumber() const noexcept;
    // The low 8 bits of `n`, capped at 127.
    void setControllerNumber (int n) noexcept;

    int getControllerValue() const noexcept { return value; }
    void setControllerValue (int v) noexcept { value = (std::uint8_t) v; }

    int getTransposeAmount() const noexcept { return transposeAmount; }
    void setTransposeAmount (int t) noexcept { transposeAmount = (std::int8_t) t; }

    int getCoarseDetune() const noexcept { return semitones; }
    void setCoarseDetune (int s) noexcept { semitones = (std::int8_t) s; }

    int getFineDetune() const noexcept { return cents; }
    void setFineDetune (int c) noexcept { cents = (std::int8_t) c; }

    std::uint16_t getEventId() const noexcept { return eventId; }
    void setEventId (std::uint16_t id) noexcept { eventId = id; }

    std::uint16_t getStartOffset() const noexcept { return startOffset; }
    void setStartOffset (std::uint16_t offset) noexcept { startOffset = offset; }

    // Note gain in decibels (-100 ... 36).
    int getGain() const noexcept { return gain; }
    // Clamps to -100 ... 36.
    void setGain (int decibels) noexcept;

    // ---- derived values ----------------------------------------------------

    // value * 128 + number.
    int getPitchWheelValue() const noexcept { return value * 128 + number; }
    void setPitchWheelValue (int v) noexcept;

    int getFadeTime() const noexcept { return getPitchWheelValue(); }
    void setFadeTime (int milliseconds) noexcept { setPitchWheelValue (milliseconds); }

    // 2^((semitones + cents / 100) / 12), exactly 1 without detune.
    double getPitchFactor() const noexcept;

    // 440 * 2^((number + transpose - 69) / 12) * the pitch factor.
    double getFrequency() const noexcept;

    // ---- time word ---------------------------------------------------------

    // Bits 0-27 of the time word.
    int getTimestamp() const noexcept { return (int) (timeStamp & timestampReadMask); }

    // Negative values give 0, values above 0x3FFFFFFF give 0x3FFFFFFF; bits
    // 0-29 are replaced, the two flags are kept.
    void setTimestamp (std::int64_t t) noexcept;

    // (current timestamp + delta), written as setTimestamp does.
    void addToTimestamp (std::int64_t delta) noexcept;

    // Bits 0-27 only (what getTimestamp reads): t clamped to 0..0x0FFFFFFF;
    // bits 28-31 stay. The shift of the chunked node containers.
    void setLowTimestamp (std::int64_t t) noexcept
    {
        const auto clamped = (std::uint32_t) (t < 0 ? 0 : (t > (std::int64_t) timestampReadMask ? (std::int64_t) timestampReadMask : t));
        timeStamp = (timeStamp & ~timestampReadMask) | clamped;
    }

    void ignoreEvent (bool shouldBeIgnored) noexcept;
    bool isIgnored() const noexcept { return (timeStamp & ignoredFlag) != 0; }

    void setArtificial() noexcept { timeStamp |= artificialFlag; }
    bool isArtificial() const noexcept { return (timeStamp & artificialFlag) != 0; }

    // ---- whole record ------------------------------------------------------

    bool operator== (const VantorEvent& other) const noexcept;
    bool operator!= (const VantorEvent& other) const noexcept { return ! operator== (other); }

    void swapWith (VantorEvent& other) noexcept;

    // "Empty", "NoteOn" ... "ProgramChange", "Undefined" for any other value.
    juce::String getTypeString() const;

    // Back to MIDI (the transpose amount is added to note numbers, every data
    // byte is masked to 7 bits). Types without a MIDI form give an empty
    // default message. The message's time stamp is 0.
    juce::MidiMessage toMidiMessage() const;

private:
    Type type = Type::Empty;
    std::uint8_t channel = 0;
    std::uint8_t number = 0;
    std::uint8_t value = 0;
    std::int8_t transposeAmount = 0;
    std::int8_t gain = 0;
    std::int8_t semitones = 0;
    std::int8_t cents = 0;
    std::uint16_t eventId = 0;
    std::uint16_t startOffset = 0;
    std::uint32_t timeStamp = 0;
};

static_assert (sizeof (VantorEvent) == 16, "the engine event must stay 16 bytes");
static_assert (std::is_trivially_copyable<VantorEvent>::value, "the engine event is copied as raw bytes");

} // namespace vantor
