#pragma once

// Parameter forwarders: the setters a node type puts into its parameter
// declarations (ParameterData::Callback, a plain function of the object and
// the new value), and the value conversions of short setters.
//
//   p.callback = { this, parameter::forwardTo<MyType, &MyType::setGain> };
//   p.callback = { this, parameter::forwardBool<MyType, &MyType::enabled> };
//
// - forwardTo<T, &T::setter>: calls the type's setter (void (double)).
// - forwardBool<T, &T::member>: stores value > 0.5 (0.5 is false).
// - toBool, toInt (rounded or truncated, then clamped to its range; a value
//   that is not finite gives the lower end), toNormalised (clamped to 0..1,
//   a value that is not finite gives 0).
// - setVoices (perVoiceData, value): the setter of a 256-voice build: the
//   value goes to every element of the range the calling thread may touch
//   (PerVoiceData.h: all voices outside voice rendering, the rendered voice
//   during it).
//
// Threads: the forwarders run on whichever thread changes the parameter;
// they allocate nothing and take no lock.

#include "nodes/core/PerVoiceData.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace nodalis::parameter
{

inline bool toBool (double value) noexcept { return value > 0.5; }

inline int toInt (double value, int minimum, int maximum, bool round = true) noexcept
{
    if (! std::isfinite (value))
        return minimum;

    const auto v = round ? std::round (value) : std::trunc (value);
    return (int) juce::jlimit ((double) minimum, (double) maximum, v);
}

inline float toNormalised (double value) noexcept
{
    if (! std::isfinite (value))
        return 0.0f;

    return (float) juce::jlimit (0.0, 1.0, value);
}

template <typename T, void (T::*Setter) (double)>
void forwardTo (void* object, double value)
{
    (static_cast<T*> (object)->*Setter) (value);
}

template <typename T, bool T::*Member>
void forwardBool (void* object, double value)
{
    static_cast<T*> (object)->*Member = toBool (value);
}

template <typename E, int NumVoices, typename V>
void setVoices (PerVoiceData<E, NumVoices>& data, const V& value) noexcept
{
    for (auto& e : data)
        e = value;
}

} // namespace nodalis::parameter
