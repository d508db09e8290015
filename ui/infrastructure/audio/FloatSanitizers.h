#pragma once

// FloatSanitizers: remove zero, denormal, infinite and NaN values (every value
// whose exponent bits are all 0 or all 1) from numbers and sample arrays, and
// tell whether a value counts as silence (below -60 dB).
//
// Threads: stateless; any thread, the audio thread included (no allocation,
// no lock).

namespace vantor
{

struct FloatSanitizers
{
    // Leaves a normal number as it is; anything else becomes +0. Returns the
    // new value.
    static float sanitizeFloatNumber (float& value) noexcept;
    static double sanitizeDoubleNumber (double& value) noexcept;

    // Applies the float rule to every value (blocks of 8 values at a time,
    // then the rest); nothing happens for a size of 0 or less.
    static void sanitizeArray (float* data, int size) noexcept;

    // -0.001 < value < 0.001
    static bool isSilence (float value) noexcept;
    static bool isNotSilence (float value) noexcept { return ! isSilence (value); }
};

} // namespace vantor
