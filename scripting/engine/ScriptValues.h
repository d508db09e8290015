#pragma once

// Conversions of script values that the value nodes share. They follow
// juce::var's own conversions except where those are undefined or wrap: a
// double or a 64-bit integer beyond the range of the target type saturates
// (not a number gives 0), so a script can never reach an undefined
// conversion, nor an index that wraps around to a small one.
//
// Equality of containers walks nested arrays at most maxEqualityDepth levels
// deep and opens at most maxEqualityArrays pairs of arrays per comparison: two
// arrays that hold themselves, or that share their elements at every level,
// would otherwise recurse until the stack ends or take exponential time.
// Past either limit the arrays count as unequal.
//
// The JSON text of a value (trace, JSON.stringify) is written only after a
// walk has made sure that no array or object in it holds itself, that it
// nests at most maxJsonDepth levels deep and that it opens at most
// maxJsonContainers arrays and objects: JUCE's writer would otherwise recurse
// until the stack ends, or write for ever.
//
// Threads: pure functions; any thread that may read the values.

#include "core/compression/ValueTreeReader.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace vantor::ScriptValues
{

// Integers (32 and 64 bit), doubles, booleans, undefined and void.
inline bool isNumericOrEmpty (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isUndefined() || v.isVoid();
}

// A double as a 32-bit integer, cut towards zero.
inline int saturateToInt (double d) noexcept
{
    if (std::isnan (d))
        return 0;

    if (d <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    if (d >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();

    return (int) d;
}

// A double rounded to the nearest 32-bit integer, ties to even.
inline int roundToInt (double d) noexcept
{
    return saturateToInt (std::nearbyint (d));
}

// The leading decimal integer of a text (after white space, with an optional
// minus sign; none gives 0), wrapped to 32 bits as juce::String::getIntValue
// answers it, but without its signed overflow for "-2147483648".
int parseInt (const juce::String& text) noexcept;

// The same reading in 64 bits, as juce::String::getLargeIntValue answers it
// (digits beyond the range wrap), without its signed overflow for
// "-9223372036854775808".
juce::int64 parseInt64 (const juce::String& text) noexcept;

// The script function parseInt. A double is cut towards zero to a 32-bit
// integer (saturated; not a number gives 0). Any other value is read as
// its text, trimmed, into a 64-bit integer: after "0x" every hexadecimal
// digit (either case) in order, other characters skipped, wrapping in 64
// bits; any other text that starts with "0" as octal the same way, keeping
// the low 63 bits ("0X1F" is 1, "019" is 1); any other text by parseInt64
// ("-0x10" is 0).
juce::var parseIntValue (const juce::var& v);

// A 64-bit integer as a 32-bit integer, saturated at the 32-bit range.
inline int saturateToInt (juce::int64 i) noexcept
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), i);
}

// A value as a 32-bit integer (an index, a sample position): doubles and
// 64-bit integers beyond the range saturate.
inline int toInt (const juce::var& v) noexcept
{
    if (v.isDouble())
        return saturateToInt ((double) v);

    if (v.isInt64())
        return saturateToInt ((juce::int64) v);

    if (v.isString())
        return parseInt (v.toString());

    return (int) v;
}

// A value as a boolean, as juce::var converts it (a text is true when its
// leading integer is not 0 or it reads "true" or "yes"), but with the text's
// integer read by parseInt.
bool toBool (const juce::var& v);

// The most elements an array reaches by an assignment to an element beyond
// its end (the elements in between are filled in one go, so a single
// statement such as a[1e9] = 1 would otherwise take gigabytes).
inline constexpr int maxArrayLength = 1 << 24;

// A value as a double; a text gives the number it starts with (0 for none,
// and for one beyond the range or precision of a double), read without
// JUCE's overflow of long exponents. The script function parseFloat.
inline double toDouble (const juce::var& v) noexcept
{
    if (! v.isString())
        return (double) v;

    const auto d = ValueTreeReader::leadingNumber (v.toString());
    return std::isnan (d) ? 0.0 : d;
}

// A value as a 32-bit float (a text as in toDouble); a double beyond the
// float range becomes an infinity of its sign.
inline float toFloat (const juce::var& v) noexcept
{
    const auto d = toDouble (v);

    if (d > (double) std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();

    if (d < -(double) std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();

    return (float) d;
}

inline constexpr int maxEqualityDepth = 256;
inline constexpr int maxEqualityArrays = 65536;

// The equality of the == operator for a left array or object: two arrays
// are equal when they are the same array or hold as many elements, equal
// pair by pair (arrays as here, other elements by juce::var's equality);
// anything else only when both refer to the same object.
bool areContainersEqual (const juce::var& a, const juce::var& b);

// juce::var's loose equality (var::equals: the text "2" equals 2, by the
// number's text), except that a double that is not a number compares with a
// text as "nan" (ValueTreeReader::toText): var::equals would write it
// through JUCE's undefined text of such a double.
bool looselyEquals (const juce::var& a, const juce::var& b);

// The strict equality of ===: the same type, and both undefined or void, or
// equal by the type's equality (arrays as in areContainersEqual, objects by
// identity, doubles by juce::var's equality).
bool areStrictlyEqual (const juce::var& a, const juce::var& b);

inline constexpr int maxJsonDepth = 256;
inline constexpr int maxJsonContainers = 65536;

// The value as JSON text (over several lines unless allOnOneLine, numbers
// with at most maximumDecimalPlaces decimals). Throws a message text when
// the value holds itself ("The value holds itself and cannot be written as
// JSON"), nests deeper than maxJsonDepth or opens more than
// maxJsonContainers containers ("The value is too large or nests too deeply
// to be written as JSON").
juce::String toJSON (const juce::var& v, bool allOnOneLine, int maximumDecimalPlaces);

// The walk toJSON makes first, for anything else that follows every array
// and object in a value (a deep copy): throws cycleMessage when the value
// holds itself and sizeMessage when it nests deeper than maxJsonDepth or
// opens more than maxJsonContainers containers.
void checkContainerWalk (const juce::var& v, const char* cycleMessage, const char* sizeMessage);

} // namespace vantor::ScriptValues
