#pragma once

// BalanceCalculator: the engine's stereo balance (-100 fully left ... 100
// fully right): the gains of the two channels and the text of a balance.
//
// Threads: any (plain functions; getChannelGain never allocates).

#include <juce_core/juce_core.h>

namespace vantor
{

struct BalanceCalculator
{
    // The gain of one channel for a balance: 1 for both at 0 (and for a
    // balance that is no number); otherwise the equal-power law with
    // x = (clamp (balance / 100, -1, 1) + 1) x pi / 4, sqrt 2 x cos (x) on
    // the left and sqrt 2 x sin (x) on the right, so -100 gives sqrt 2 and 0.
    static float getChannelGain (float balance, bool leftChannel) noexcept;

    // "C" for 0, else the magnitude followed by " R" (positive) or " L"
    // (negative): -30 gives "30 L".
    static juce::String getBalanceAsString (int balance);
};

} // namespace vantor
