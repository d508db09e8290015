#pragma once

// Typed values of the DSP language and the node graph, and their text.
//
// ostrin::Types::ID: the language's type ids (8-bit values; Dynamic and
// numIds never occur in a typed value).
//
// ostrin::TypedValue: one 16-byte record, copied by value, in one of two
// layouts:
// - a tagged value: bytes 0 ... 7 the type id as a whole 64-bit word (so
//   bytes 1 ... 7 are 0), bytes 8 ... 15 the payload: a float followed by 4
//   zero bytes (Float), a double (Double), a signed 64-bit integer
//   (Integer; 32-bit readers take its low half) or a pointer (Pointer);
// - an engine event (vantor::VantorEvent) stored whole: its first byte is
//   its type, 1 ... 13, which is how the record is told to be an event.
// A record's type is Event when its first byte is 1 ... 13, else the id in
// its first byte.
//
// Text forms (both share the number text of a floating-point value: a
// whole number as its integer digits and a point, "5." or "100.", any
// other as JUCE's default text of the double, "0.25"; Float adds "f"):
// - TypedValue::toDebugString, what node editors show of a value:
//   "VantorEvent(VantorEvent::TypeNoteOn,60,127,1)" for a note-on of note
//   60, velocity 127 on channel 1; the number text for Float and Double;
//   "block()" for a block; "p0x" and the lower-case hex digits for a
//   pointer; the low 32 bits of the payload in decimal for the rest.
// - TypeHelpers::formatValueAsCode, a script or network value written as
//   the source text of a parameter of a type id: "12.f", "-12.5", "2". For
//   Float and Double a value whose fraction is 0, or below 0.001 in
//   magnitude while the value is above 10 in magnitude, counts as whole and
//   is written from its integer part. Any other type id takes the value
//   truncated to a 32-bit integer (limited to that range; no number: 0).
// Whole numbers beyond +-2^53 (where the integer digits stop being exact)
// and every other number take the default text; trailing zeros go only
// from the fraction of a text without an exponent ("2.5e-10" stays), a
// default text with neither point nor exponent gets the point, so that it
// stays a floating-point literal (JUCE's six digits write 123456.7 as
// "123457", given as "123457."), a Float value beyond the largest float is
// written as the largest float ("3.40282e+38f" for 1e39), and NaN and the
// infinities are JUCE's texts for them ("nan" whatever the NaN's sign bit,
// "inf", "-inf") without a suffix.
//
// Threads: the record and its conversions (toDouble, toInt, toEvent, the
// type queries) allocate nothing and may run on any thread, the audio
// thread included. The text functions build strings: message, script and
// loading threads only.

#include "frontend/events/VantorEvent.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ostrin
{

namespace Types
{

enum ID : std::uint8_t
{
    Void = 0,
    Event = 7,
    Float = 16,
    Double = 32,
    Integer = 64,
    Block = 128,
    Pointer = 143,
    Dynamic = 144,
    numIds
};

} // namespace Types

class TypedValue
{
public:
    static constexpr int numBytes = 16;

    // Void with a payload of 0.
    TypedValue() noexcept = default;

    explicit TypedValue (float value) noexcept;
    explicit TypedValue (double value) noexcept;

    static TypedValue fromInteger (std::int64_t value) noexcept;
    static TypedValue fromPointer (const void* pointer) noexcept;
    static TypedValue fromEvent (const vantor::VantorEvent& e) noexcept;

    // A Block record with no payload (what a block view begins with).
    static TypedValue block() noexcept;

    // A tagged record of any id with the raw 8 payload bytes.
    static TypedValue withPayload (Types::ID id, std::uint64_t payload) noexcept;

    // The record made of 16 given bytes, as other code of the language
    // hands them over.
    static TypedValue fromBytes (const void* sixteenBytes) noexcept;

    static constexpr bool isFloatingPoint (Types::ID id) noexcept { return id == Types::Float || id == Types::Double; }

    // Event for a first byte of 1 ... 13, else the first byte as an id.
    Types::ID getType() const noexcept;

    // Double as stored, Float widened, Integer converted; any other type 0.
    double toDouble() const noexcept;

    // The low 32 bits of the payload.
    int toInt() const noexcept;

    // The record as an event when it is one, else an empty (all-zero) event.
    vantor::VantorEvent toEvent() const noexcept;

    // See the header comment (not on the audio thread).
    juce::String toDebugString() const;

    const std::uint8_t* getBytes() const noexcept { return data; }

    bool operator== (const TypedValue& other) const noexcept { return std::memcmp (data, other.data, numBytes) == 0; }
    bool operator!= (const TypedValue& other) const noexcept { return ! operator== (other); }

private:
    void setId (Types::ID id) noexcept;
    std::uint64_t getPayload() const noexcept;
    void setPayload (std::uint64_t payload) noexcept;

    alignas (8) std::uint8_t data[numBytes] {};
};

static_assert (sizeof (TypedValue) == TypedValue::numBytes, "a typed value is one 16-byte record");
static_assert (std::is_trivially_copyable<TypedValue>::value, "a typed value is copied by value");
static_assert (sizeof (vantor::VantorEvent) == TypedValue::numBytes, "an event fills a typed value whole");

namespace TypeHelpers
{

// The number text of a floating-point value (see the header comment);
// isFloat adds the "f" suffix.
juce::String getNumberText (double value, bool isFloat);

// The value written as code for a parameter of the type id (see the header
// comment). Not on the audio thread.
juce::String formatValueAsCode (const juce::var& value, Types::ID type);

} // namespace TypeHelpers

} // namespace ostrin
