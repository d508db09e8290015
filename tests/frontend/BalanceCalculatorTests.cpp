// The engine's balance law and balance text, which the generators, the
// sampler's sounds and the gain effect share.

#include "frontend/BalanceCalculator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace vantor
{
namespace
{

TEST (BalanceCalculator, TheChannelGainsFollowTheEqualPowerLaw)
{
    const auto sqrt2 = std::sqrt (2.0f);
    const auto pi = juce::MathConstants<float>::pi;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float balance, left, right;
    };

    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f },
        { -0.0f, 1.0f, 1.0f },
        { -100.0f, sqrt2, 0.0f },
        { 100.0f, 0.0f, sqrt2 },
        { -50.0f, sqrt2 * std::cos (pi / 8.0f), sqrt2 * std::sin (pi / 8.0f) },
        { 50.0f, sqrt2 * std::cos (3.0f * pi / 8.0f), sqrt2 * std::sin (3.0f * pi / 8.0f) },
        // Beyond the range the ends hold.
        { -250.0f, sqrt2, 0.0f },
        { inf, 0.0f, sqrt2 },
        // No number: the centre, never NaN gains.
        { nan, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (BalanceCalculator::getChannelGain (c.balance, true), c.left, 1.0e-6f) << c.balance;
        EXPECT_NEAR (BalanceCalculator::getChannelGain (c.balance, false), c.right, 1.0e-6f) << c.balance;
    }

    // Equal power: the squares add up to 2 everywhere.
    for (float b = -100.0f; b <= 100.0f; b += 12.5f)
    {
        const auto l = BalanceCalculator::getChannelGain (b, true);
        const auto r = BalanceCalculator::getChannelGain (b, false);
        EXPECT_NEAR (l * l + r * r, 2.0f, 1.0e-5f) << b;
    }
}

TEST (BalanceCalculator, TheTextIsCentreOrTheMagnitudeAndTheSide)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "C" },
        { -30, "30 L" },
        { 30, "30 R" },
        { 1, "1 R" },
        { INT_MAX, "2147483647 R" },
        { INT_MIN, "2147483648 L" },
    };

    for (const auto& [balance, text] : cases)
        EXPECT_EQ (BalanceCalculator::getBalanceAsString (balance), juce::String (text)) << balance;
}

} // namespace
} // namespace vantor
