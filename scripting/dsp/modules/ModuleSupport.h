#pragma once

// What the built-in modules of the core library share (vantor::ScriptingDsp):
// the names of their parameters as constants, and the checks that keep a
// value a script set from wrecking a module's state.
//
// A module that names its parameters answers getNumConstants with its
// parameter count and getConstantId with the names; the base's integer
// constant then makes each name stand for its parameter's index, so that a
// script writes module.Gain or module[module.Frequency].
//
// Parameters come from scripts. A value that is no finite number is ignored
// by every built-in module (the parameter keeps its value): NaN or an
// infinity would otherwise stay in a filter state, a phase or a ramp and
// silence the module until it is made anew. Gains and levels are held
// to +-16 (limitedGain). Whole numbers are taken from
// floats, and float rates from doubles, through the checked conversions,
// never by a cast.
//
// Threads: stateless helpers; any thread.

#include "core/compression/ValueTreeReader.h"
#include "scripting/dsp/DspBaseObject.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vantor::ScriptingDsp
{

// Fills the instance's name buffer with names[index] (nothing for an index
// outside the list).
inline void writeConstantId (const char* const* names, int numNames, int32_t index, char* name, int32_t& length) noexcept
{
    if (index < 0 || index >= numNames || name == nullptr)
        return;

    const auto n = juce::jmin ((int) std::strlen (names[index]), DspBaseObject::constantIdBytes - 1);
    std::memcpy (name, names[index], (size_t) n);
    name[n] = 0;
    length = (int32_t) n;
}

// True for a value a module takes.
inline bool isUsable (float value) noexcept
{
    return std::isfinite (value);
}

// A gain, amplitude or level of a module is a linear factor held within
// -16 ... 16 (+24 dB): a script's 1e30 would send +594 dBFS to the host.
constexpr float maxGainFactor = 16.0f;

inline float limitedGain (float value) noexcept
{
    return juce::jlimit (-maxGainFactor, maxGainFactor, value);
}

// The nearest whole number (NaN and the infinities give the fallback,
// values beyond the int range its ends).
inline int roundedToInt (double value, int fallback = 0) noexcept
{
    return ValueTreeReader::clampToInt (std::round (value), std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max(), fallback);
}

// A sample rate as the smoothers take it: a double beyond the float range
// does not convert, so it is limited to that range first (no number: 0).
inline float rateAsFloat (double sampleRate) noexcept
{
    return ValueTreeReader::clampToFloat (sampleRate, 0.0f);
}

// The whole part of a value (cut towards zero), under the same rules.
inline int integerPartOf (double value, int fallback = 0) noexcept
{
    return ValueTreeReader::clampToInt (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), fallback);
}

} // namespace vantor::ScriptingDsp
