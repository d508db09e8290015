/*
 * Checks linear and Catmull-Rom interpolation against tables of expected results, comparing bit
 * patterns instead of values. A formula that is equal in algebra but rounds differently fails.
 */
#include "ui/data/FloatInterpolation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vantor
{
namespace
{

// Copying the bytes is the defined way to read a float's bits. Unlike ==, comparing them also
// tells 0 from -0.
uint32_t bitsOf (float f)
{
    uint32_t b;
    std::memcpy (&b, &f, sizeof (b));
    return b;
}

TEST (FloatInterpolation, LinearIsExactAtTheEnds)
{
    struct Case
    {
        float a, b, t, expected;
    };

    // The form a + (b - a) * t would give 0 in the third case, since 0.1 - 100000000 rounds to
    // -100000000.
    const std::vector<Case> cases {
        { 2.0f, 10.0f, 0.25f, 4.0f },
        { 10.0f, 2.0f, 1.5f, -2.0f },              // extrapolates
        { 100000000.0f, 0.1f, 1.0f, 0.1f },        // b exactly, not 0
        { 100000000.0f, 0.1f, 0.0f, 100000000.0f },
        { 0.1f, 0.1f, 0.1f, 0.099999994f },        // one unit below 0.1
    };

    for (const auto& c : cases)
        EXPECT_EQ (bitsOf (FloatInterpolation::linear (c.a, c.b, c.t)), bitsOf (c.expected))
            << c.a << " " << c.b << " " << c.t;
}

TEST (FloatInterpolation, CatmullRomBitForBit)
{
    struct Case
    {
        float x0, x1, x2, x3, t, expected;
    };

    // At t = 0.5 the weights are -1, 9, 9 and -1 sixteenths: the third case gives (-1 + 27 + 18 -
    // 5) / 16 = 2.4375.
    const std::vector<Case> cases {
        { 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5625f },
        { 2.0f, 4.0f, 8.0f, 16.0f, 0.25f, 4.765625f },
        { 1.0f, 3.0f, 2.0f, 5.0f, 0.5f, 2.4375f },
        { 0.0f, 1.0f, 2.0f, 3.0f, 0.5f, 1.5f },    // a line stays a line
        { 2.0f, 4.0f, 8.0f, 16.0f, 1.0f, 8.0f },
        { 0.3f, -0.7f, 0.9f, 0.1f, 0.0f, -0.7f },  // t = 0 gives x1
    };

    for (const auto& c : cases)
        EXPECT_EQ (bitsOf (FloatInterpolation::catmullRom (c.x0, c.x1, c.x2, c.x3, c.t)), bitsOf (c.expected))
            << c.x0 << " " << c.x1 << " " << c.x2 << " " << c.x3 << " " << c.t;
}

} // namespace
} // namespace vantor
