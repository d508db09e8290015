#pragma once

// Conversions of script values that the value nodes share. They follow
// juce::var's own conversions except where those are undefined: a double
// beyond the range of the target type saturates (not a number gives 0), so a
// script can never reach an undefined conversion.
//
// Equality of containers walks nested arrays at most maxEqualityDepth levels
// deep and opens at most maxEqualityArrays pairs of arrays per comparison: two
// arrays that hold themselves, or that share their elements at every level,
// would otherwise recurse until the stack ends or take exponential time.
// Past either limit the arrays count as unequal.
//
// Threads: pure functions; any thread that may read the values.

#include <juce_core/juce_core.h>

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

// A value as a 32-bit integer (an index, a sample position).
inline int toInt (const juce::var& v) noexcept
{
    return v.isDouble() ? saturateToInt ((double) v) : (int) v;
}

// A value as a 32-bit float; a double beyond the float range becomes an
// infinity of its sign.
inline float toFloat (const juce::var& v) noexcept
{
    const auto d = (double) v;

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

// The strict equality of ===: the same type, and both undefined or void, or
// equal by the type's equality (arrays as in areContainersEqual, objects by
// identity, doubles by juce::var's equality).
bool areStrictlyEqual (const juce::var& a, const juce::var& b);

} // namespace vantor::ScriptValues
