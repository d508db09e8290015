#pragma once

// ValueToTextConverter: how a control's value is shown as text and read
// back; a plain value, copied freely and called in both directions. It
// uses one of five stock pairs of ParameterTextHelpers (by name:
// "Frequency", "Time", "TempoSync", "Pan", "NormalizedPercentage"), or an
// item list (a value picks the item at its rounded index), or else a number
// with the decimals of the step size and the suffix. An inactive converter
// gives plain number texts.
//
// Stored form (toString, the "Converter" of MIDI-learn entries and the
// "converter" of macro entries): a "ValueConverter" tree with "items" (the
// items joined by "\n", only when there are items), "active", "suffix"
// (only when not empty) and "function" (only for a stock pair), compressed
// without dictionary and written as JUCE's Base64 text. The step size is not
// stored. Reading (the string constructor) takes "active", "items" (its
// lines, empty ones dropped), "suffix" and "function" (an unknown name sets
// no functions); a text that does not decode, expand or read as a tree
// (through the checked reader; at most maxStoredBytes compressed and
// maxExpandedBytes expanded) leaves what was read before: the defaults.
//
// Values from presets or hosts may be NaN or infinite: such an item index
// gives the empty text, and a step size that is not positive and finite
// counts as 0.01.
//
// Threads: any (it is a value; the calls allocate their texts).

#include "ui/controls/ParameterTextHelpers.h"

#include <juce_core/juce_core.h>

namespace vantor
{

struct ValueToTextConverter
{
    using ValueToTextFunction = juce::String (*) (double);
    using TextToValueFunction = double (*) (const juce::String&);

    // The bounds of a stored form: its compressed bytes and the tree they
    // expand to.
    static constexpr size_t maxStoredBytes = 1 << 20;
    static constexpr size_t maxExpandedBytes = 4 << 20;

    ValueToTextConverter() = default;

    // From the stored form (see the header comment); empty gives the
    // defaults.
    explicit ValueToTextConverter (const juce::String& storedForm);

    // An active converter that shows the items.
    static ValueToTextConverter createForItems (const juce::StringArray& itemList);

    // Sets the stock pair of that name (both functions unset for any other
    // name; the active flag is not touched). Whether the name was one.
    bool setFunctionsFromName (const juce::String& functionName);

    // The stock name of the value-to-text function, or empty.
    juce::String getFunctionName() const;

    juce::String toString() const;

    juce::String operator() (double value) const;
    double operator() (const juce::String& text) const;

    // The decimals of the default format: -log10 (stepSize) rounded and
    // limited to 0 ... 4.
    int getNumDecimals() const noexcept;

    bool active = false;
    ValueToTextFunction valueToTextFunction = nullptr;
    TextToValueFunction textToValueFunction = nullptr;
    juce::StringArray items;
    double stepSize = 0.01;
    juce::String suffix;
};

} // namespace vantor
