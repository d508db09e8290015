#pragma once

// FloatSanitizers: remove zero, denormal, infinite and NaN values (every value
// whose exponent bits are all 0 or all 1) from numbers and sample arrays, and
// tell whether a value counts as silence (below -60 dB).
//
// Threads: stateless; any thread, the audio thread included (no allocation,
// no lock).

#include <cstdint>
#include <cstring>

namespace vantor
{

struct FloatSanitizers
{
    // Leaves a normal number as it is; anything else becomes +0. Returns the
    // new value.
    // (Inline: per-sample loops call it.)
    static float sanitizeFloatNumber (float& value) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        bits = sanitizeBits (bits);
        std::memcpy (&value, &bits, sizeof (bits));
        return value;
    }

    static double sanitizeDoubleNumber (double& value) noexcept;

    // Applies the float rule to every value (blocks of 8 values at a time,
    // then the rest); nothing happens for a size of 0 or less.
    static void sanitizeArray (float* data, int size) noexcept;

    // -0.001 < value < 0.001
    static bool isSilence (float value) noexcept;
    static bool isNotSilence (float value) noexcept { return ! isSilence (value); }

    // The float rule on a value's bits: a normal number's bits, else 0.
    static uint32_t sanitizeBits (uint32_t bits) noexcept
    {
        const uint32_t exponent = bits & 0x7f800000u;
        const bool isNormal = exponent != 0 && exponent != 0x7f800000u;
        return isNormal ? bits : 0u;
    }
};

} // namespace vantor
