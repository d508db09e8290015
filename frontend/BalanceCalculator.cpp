#include "frontend/BalanceCalculator.h"

#include <cmath>
#include <cstdlib>

namespace vantor
{

float BalanceCalculator::getChannelGain (float balance, bool leftChannel) noexcept
{
    // A balance that is no number would make both gains NaN for good.
    if (balance == 0.0f || std::isnan (balance))
        return 1.0f;

    const auto x = (juce::jlimit (-1.0f, 1.0f, balance / 100.0f) + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    return juce::MathConstants<float>::sqrt2 * (leftChannel ? std::cos (x) : std::sin (x));
}

juce::String BalanceCalculator::getBalanceAsString (int balance)
{
    if (balance == 0)
        return "C";

    // The magnitude as a 64-bit number: that of the smallest int does not
    // fit an int.
    const auto magnitude = std::abs ((juce::int64) balance);
    return juce::String (magnitude) + (balance > 0 ? " R" : " L");
}

} // namespace vantor
