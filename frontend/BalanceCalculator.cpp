#include "frontend/BalanceCalculator.h"

#include <cstdlib>

namespace vantor
{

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
