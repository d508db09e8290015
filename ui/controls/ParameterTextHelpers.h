#pragma once

// ParameterTextHelpers: the texts in which the engine shows parameter
// values, and their reading back: five pairs for frequencies, times, tempo
// names, pan positions and normalised percentages (ValueToTextConverter.h
// selects them by name).
//
// Rounding is to the nearest integer with a half to the even neighbour (as
// juce::roundToInt does); a number with n decimals is JUCE's number text with
// n fixed decimal places. A value that is not finite gives the stream's text
// of it ("nan", "inf") where a rounded number would stand, and "Invalid" as a
// tempo name.
//
// Reading: the number at the start of the text (after blanks), 0 when it
// starts with none (JUCE's getDoubleValue, without its unchecked exponent
// arithmetic: texts come from hosts and stored data).
//
// Threads: any (plain functions; they allocate their texts).

#include <juce_core/juce_core.h>

namespace vantor
{

struct ParameterTextHelpers
{
    // Below 30 Hz with one decimal and " Hz"; below 1000 Hz rounded and
    // " Hz"; otherwise in kHz with one decimal and " kHz".
    static juce::String frequencyToText (double hz);

    // The number, times 1000 when the text holds a "k".
    static double textToFrequency (const juce::String& text);

    // Milliseconds: above 1000 in seconds with one decimal and "s",
    // otherwise rounded and "ms".
    static juce::String timeToText (double milliseconds);

    // The number, times 1000 when the text holds an "s" and no "m".
    static double textToTime (const juce::String& text);

    // The tempo name at the rounded index; "Invalid" outside 0 ... 23 and
    // for an index that is not finite.
    static juce::String tempoToText (double index);

    // The index of the tempo name equal to the text; 10 ("1/4") when none.
    static double textToTempo (const juce::String& text);

    // |x| x 100 rounded, then "R" for x above 0, else "L".
    static juce::String panToText (double value);

    // x x 100 rounded, then "%".
    static juce::String normalizedPercentageToText (double value);

    // The number times 0.01 (a pan text's letter is ignored).
    static double textToPercentage (const juce::String& text);

    // A pan position in percent (-100 left ... 100 right, as the script
    // slider's "Pan" mode holds it): panToText of value / 100.
    static juce::String panPercentToText (double value);

    // A pan text read back in percent: the number, negative when the text
    // ends in "L" (or "l"), positive when it ends in "R" (or "r"), as it
    // stands without a letter.
    static double textToPanPercent (const juce::String& text);

    // The number at the start of the text, 0 when there is none.
    static double textToNumber (const juce::String& text);

    // The value rounded (ties to even) as integer text.
    static juce::String roundedText (double value);
};

} // namespace vantor
