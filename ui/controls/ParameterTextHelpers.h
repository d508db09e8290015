#pragma once

// ParameterTextHelpers: the texts in which the engine shows parameter
// values. For now the frequency text, which the modules' chain tables show.
//
// Rounding is to the nearest integer with a half to the even neighbour (as
// juce::roundToInt does); a number with n decimals is JUCE's number text with
// n fixed decimal places.
//
// Threads: any (plain functions).

#include <juce_core/juce_core.h>

namespace vantor
{

struct ParameterTextHelpers
{
    // Below 30 Hz with one decimal and " Hz"; below 1000 Hz rounded and
    // " Hz"; otherwise in kHz with one decimal and " kHz".
    static juce::String frequencyToText (double hz);
};

} // namespace vantor
