#include "nodes/core/TypedValue.h"

#include <cmath>
#include <limits>

namespace ostrin
{

namespace
{
constexpr int payloadOffset = 8;

// Event types take the first byte values 1 ... 13 (VantorEvent::Type).
constexpr std::uint8_t firstEventType = 1, lastEventType = 13;

// Up to here every whole double has exact integer digits.
constexpr double largestExactWhole = 9007199254740992.0; // 2^53

// Removes trailing zeros from the fraction of a plain decimal text; a text
// with an exponent (or without a point) keeps every digit.
juce::String trimFractionZeros (const juce::String& text)
{
    if (! text.containsChar ('.') || text.containsAnyOf ("eE"))
        return text;

    auto end = text.length();

    while (end > 0 && text[end - 1] == '0')
        --end;

    return text.substring (0, end);
}

// The text of a value that counts as whole: its integer part's digits and
// ".0", or the default text where those digits would not be exact.
juce::String wholeNumberText (double x)
{
    const auto integerPart = std::trunc (x);

    if (std::abs (integerPart) > largestExactWhole)
        return juce::String (x);

    return juce::String ((juce::int64) integerPart) + ".0";
}

// The trimmed text, kept a floating-point literal: the default text of a
// value of six or more integer digits may have neither a point nor an
// exponent ("123457" for 123456.7), and gets the point that a whole number
// ends in. Float then adds "f".
juce::String finishNumberText (const juce::String& text, bool isFloat)
{
    auto result = trimFractionZeros (text);

    if (! result.containsAnyOf (".eE"))
        result += ".";

    return isFloat ? result + "f" : result;
}

// A Float text stays a float literal: a value beyond the largest float is
// written as that float (a literal out of the type's range is no valid
// code, and the value would not fit a float).
double limitToType (double x, bool isFloat) noexcept
{
    const auto largest = (double) std::numeric_limits<float>::max();
    return isFloat ? juce::jlimit (-largest, largest, x) : x;
}

// JUCE's text of a value that is no finite number, a NaN as "nan" whatever
// its sign bit (the platform writes the NaN of 0 / 0 as "-nan").
juce::String nonFiniteText (double x)
{
    return std::isnan (x) ? juce::String ("nan") : juce::String (x);
}

// The value truncated to a 32-bit integer, limited to that range; 0 for no
// number. Never a direct cast of an out-of-range double.
int toInt32 (const juce::var& value)
{
    if (value.isInt() || value.isBool())
        return (int) value;

    if (value.isInt64())
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), (juce::int64) value);

    const auto d = (double) value;

    if (! std::isfinite (d))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               std::trunc (d));
}
} // namespace

//==============================================================================
TypedValue::TypedValue (float value) noexcept
{
    setId (Types::Float);
    std::memcpy (data + payloadOffset, &value, sizeof (float));
}

TypedValue::TypedValue (double value) noexcept
{
    setId (Types::Double);
    std::memcpy (data + payloadOffset, &value, sizeof (double));
}

TypedValue TypedValue::fromInteger (std::int64_t value) noexcept
{
    return withPayload (Types::Integer, (std::uint64_t) value);
}

TypedValue TypedValue::fromPointer (const void* pointer) noexcept
{
    return withPayload (Types::Pointer, (std::uint64_t) reinterpret_cast<std::uintptr_t> (pointer));
}

TypedValue TypedValue::fromEvent (const vantor::VantorEvent& e) noexcept
{
    return fromBytes (&e);
}

TypedValue TypedValue::block() noexcept
{
    return withPayload (Types::Block, 0);
}

TypedValue TypedValue::withPayload (Types::ID id, std::uint64_t payload) noexcept
{
    TypedValue v;
    v.setId (id);
    v.setPayload (payload);
    return v;
}

TypedValue TypedValue::fromBytes (const void* sixteenBytes) noexcept
{
    TypedValue v;
    std::memcpy (v.data, sixteenBytes, numBytes);
    return v;
}

void TypedValue::setId (Types::ID id) noexcept
{
    // The id as a whole word: the id byte first, the upper bytes 0.
    std::memset (data, 0, payloadOffset);
    data[0] = (std::uint8_t) id;
}

std::uint64_t TypedValue::getPayload() const noexcept
{
    std::uint64_t p;
    std::memcpy (&p, data + payloadOffset, sizeof (p));
    return p;
}

void TypedValue::setPayload (std::uint64_t payload) noexcept
{
    std::memcpy (data + payloadOffset, &payload, sizeof (payload));
}

Types::ID TypedValue::getType() const noexcept
{
    const auto first = data[0];

    if (first >= firstEventType && first <= lastEventType)
        return Types::Event;

    return (Types::ID) first;
}

double TypedValue::toDouble() const noexcept
{
    switch (getType())
    {
        case Types::Double:
        {
            double d;
            std::memcpy (&d, data + payloadOffset, sizeof (d));
            return d;
        }
        case Types::Float:
        {
            float f;
            std::memcpy (&f, data + payloadOffset, sizeof (f));
            return (double) f;
        }
        case Types::Integer: return (double) (std::int64_t) getPayload();
        default: return 0.0;
    }
}

int TypedValue::toInt() const noexcept
{
    return (int) (std::int32_t) (std::uint32_t) (getPayload() & 0xffffffffu);
}

vantor::VantorEvent TypedValue::toEvent() const noexcept
{
    vantor::VantorEvent e;

    if (getType() == Types::Event)
        std::memcpy (static_cast<void*> (&e), data, numBytes);

    return e;
}

juce::String TypedValue::toDebugString() const
{
    switch (getType())
    {
        case Types::Event:
        {
            const auto e = toEvent();
            return "VantorEvent(VantorEvent::Type" + e.getTypeString() + "," + juce::String (e.getNoteNumber()) + ","
                   + juce::String (e.getVelocity()) + "," + juce::String (e.getChannel()) + ")";
        }
        case Types::Float: return TypeHelpers::getNumberText (toDouble(), true);
        case Types::Double: return TypeHelpers::getNumberText (toDouble(), false);
        case Types::Block: return "block()";
        case Types::Pointer: return "p0x" + juce::String::toHexString ((juce::int64) getPayload());
        default: return juce::String (toInt());
    }
}

//==============================================================================
juce::String TypeHelpers::getNumberText (double value, bool isFloat)
{
    if (! std::isfinite (value))
        return nonFiniteText (value);

    value = limitToType (value, isFloat);
    const auto text = std::trunc (value) == value ? wholeNumberText (value) : juce::String (value);
    return finishNumberText (text, isFloat);
}

juce::String TypeHelpers::formatValueAsCode (const juce::var& value, Types::ID type)
{
    if (! TypedValue::isFloatingPoint (type))
        return juce::String (toInt32 (value));

    const auto isFloat = type == Types::Float;
    const auto given = (double) value;

    if (! std::isfinite (given))
        return nonFiniteText (given);

    const auto x = limitToType (given, isFloat);

    const auto fraction = std::abs (x - std::trunc (x));
    const auto isWhole = fraction == 0.0 || (std::abs (x) > 10.0 && fraction < 0.001);
    const auto text = isWhole ? wholeNumberText (x) : juce::String (x);
    return finishNumberText (text, isFloat);
}

} // namespace ostrin
