#pragma once

// BalanceCalculator: the engine's stereo balance (-100 fully left ... 100
// fully right). For now its text.
//
// Threads: any (plain functions).

#include <juce_core/juce_core.h>

namespace vantor
{

struct BalanceCalculator
{
    // "C" for 0, else the magnitude followed by " R" (positive) or " L"
    // (negative): -30 gives "30 L".
    static juce::String getBalanceAsString (int balance);
};

} // namespace vantor
