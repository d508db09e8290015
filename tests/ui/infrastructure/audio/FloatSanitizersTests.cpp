/*
 * Checks that the sanitizers turn infinities, NaN, denormals and negative zero into positive zero
 * and leave ordinary numbers unchanged, and that silence is judged by magnitude. The scalar calls
 * clean their argument in place and also return the result, so the tests pass a variable and look
 * at both. The array test compares against 0.5 filler to show that only bad elements change.
 */
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vantor
{
namespace
{

// Looks at the bits because -0.0f == 0.0f is true, so an equality check alone would accept a
// negative zero.
bool isPositiveZero (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits == 0;
}

TEST (FloatSanitizers, InvalidNumbersBecomePositiveZero)
{
    struct Case
    {
        float in;
        float out;
    };

    const float denormal = std::numeric_limits<float>::denorm_min();

    for (auto c : { Case { std::numeric_limits<float>::infinity(), 0.0f }, Case { -std::numeric_limits<float>::infinity(), 0.0f },
                    Case { std::numeric_limits<float>::quiet_NaN(), 0.0f }, Case { denormal, 0.0f }, Case { -denormal, 0.0f },
                    Case { -0.0f, 0.0f }, Case { 24.0f, 24.0f }, Case { 0.0052f, 0.0052f }, Case { -1.0e-30f, -1.0e-30f },
                    Case { std::numeric_limits<float>::max(), std::numeric_limits<float>::max() } })
    {
        float v = c.in;
        const float returned = FloatSanitizers::sanitizeFloatNumber (v);
        EXPECT_EQ (v, c.out) << c.in;
        EXPECT_EQ (returned, v);

        if (c.out == 0.0f)
        {
            EXPECT_TRUE (isPositiveZero (v)) << c.in;
        }
    }

    for (double d : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::denorm_min(), -0.0 })
    {
        double v = d;
        EXPECT_EQ (FloatSanitizers::sanitizeDoubleNumber (v), 0.0);
        EXPECT_FALSE (std::signbit (v));
    }

    // Still a normal double, though far below the float range: a detour through float would turn
    // it into 0.
    double normal = 1.0e-300;
    EXPECT_EQ (FloatSanitizers::sanitizeDoubleNumber (normal), 1.0e-300);
}

TEST (FloatSanitizers, ArraysAreCleanedInBlocksAndTheRest)
{
    for (int size : { 0, 1, 7, 8, 13, 16, 17 })
    {
        // The extra element holds the sentinel and keeps the vector non-empty at size 0.
        std::vector<float> data ((size_t) size + 1, 0.5f);
        const float sentinel = std::numeric_limits<float>::quiet_NaN();
        data[(size_t) size] = sentinel; // behind the end: must stay

        for (int i = 0; i < size; ++i)
            if (i % 3 == 0)
                data[(size_t) i] = (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::denorm_min();

        if (size > 0)
            data[(size_t) size - 1] = std::numeric_limits<float>::infinity(); // in the remainder after the blocks

        FloatSanitizers::sanitizeArray (data.data(), size);

        for (int i = 0; i < size; ++i)
        {
            // For size 8, indices 0 (NaN), 3 (denormal), 6 (NaN) and 7 (infinity) are cleared.
            const bool cleared = i % 3 == 0 || i == size - 1;
            EXPECT_EQ (data[(size_t) i], cleared ? 0.0f : 0.5f) << "size " << size << " index " << i;
        }

        EXPECT_TRUE (std::isnan (data[(size_t) size]));
    }

    // A null pointer must not be read even with a positive size, and a negative size must touch
    // nothing.
    FloatSanitizers::sanitizeArray (nullptr, 4);
    float one = std::numeric_limits<float>::quiet_NaN();
    FloatSanitizers::sanitizeArray (&one, -1);
    EXPECT_TRUE (std::isnan (one));
}

TEST (FloatSanitizers, SilenceIsBelowMinusSixtyDecibels)
{
    struct Case
    {
        float value;
        bool silent;
    };

    // 0.001 is exactly -60 dB and counts as sound; 0.0009, about -60.9 dB, is silent.
    for (auto c : { Case { 0.001f, false }, Case { -0.001f, false }, Case { 0.0009f, true }, Case { -0.0009f, true },
                    Case { 0.0f, true }, Case { 1.0f, false } })
    {
        EXPECT_EQ (FloatSanitizers::isSilence (c.value), c.silent) << c.value;
        EXPECT_EQ (FloatSanitizers::isNotSilence (c.value), ! c.silent) << c.value;
    }
}

} // namespace
} // namespace vantor
