/*
 * Converts parameter values to display text and parses such text back, without keeping any state.
 * Numeric parsing goes through textToNumber(), and the unit or side letters then scale or sign the
 * result; tempo names are looked up in TempoSyncer instead. Display text is rounded, so a round
 * trip can lose precision: 1234 Hz becomes "1.2 kHz", which reads back as 1200.
 */
#include "ui/controls/ParameterTextHelpers.h"

#include "core/compression/ValueTreeReader.h"
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <cmath>

namespace vantor
{

juce::String ParameterTextHelpers::roundedText (double value)
{
    // The bound keeps the rounded result inside int, which juce::roundToInt needs; NaN and
    // infinity go on to the paths below.
    if (std::isfinite (value) && std::abs (value) < 2147483647.0)
        return juce::String (juce::roundToInt (value));

    // Beyond int: rounded the same way (the default rounding mode), as a
    // 64-bit whole number while it is one; beyond that (or not finite) the
    // number's own text.
    const auto rounded = std::nearbyint (value);

    // 9.0e18 lies below the int64 limit of about 9.22e18, so the cast cannot overflow. NaN and
    // infinity fail this test too.
    if (std::abs (rounded) < 9.0e18)
        return juce::String ((juce::int64) rounded);

    return juce::String (rounded);
}

double ParameterTextHelpers::textToNumber (const juce::String& text)
{
    const auto number = ValueTreeReader::leadingNumber (text);
    return std::isnan (number) ? 0.0 : number;
}

juce::String ParameterTextHelpers::frequencyToText (double hz)
{
    if (hz < 30.0)
        return juce::String (hz, 1) + " Hz";

    if (hz < 1000.0)
        return roundedText (hz) + " Hz";

    return juce::String (hz / 1000.0, 1) + " kHz";
}

double ParameterTextHelpers::textToFrequency (const juce::String& text)
{
    const auto number = textToNumber (text);
    return text.containsChar ('k') ? number * 1000.0 : number;
}

juce::String ParameterTextHelpers::timeToText (double milliseconds)
{
    // Exactly 1000 stays "1000ms", while 1500 becomes "1.5s".
    if (milliseconds > 1000.0)
        return juce::String (milliseconds * 0.001, 1) + "s";

    return roundedText (milliseconds) + "ms";
}

double ParameterTextHelpers::textToTime (const juce::String& text)
{
    const auto number = textToNumber (text);
    // The test for "m" keeps "250ms" at 250, although it also holds an "s"; "1.5s" gives 1500.
    return text.containsChar ('s') && ! text.containsChar ('m') ? number * 1000.0 : number;
}

juce::String ParameterTextHelpers::tempoToText (double index)
{
    // Also keeps the rounding within int: NaN or infinite indexes from a
    // preset or a host name no entry.
    if (! std::isfinite (index) || index < -1.0 || index > (double) TempoSyncer::numTempos)
        return "Invalid";

    return TempoSyncer::getTempoName (juce::roundToInt (index));
}

double ParameterTextHelpers::textToTempo (const juce::String& text)
{
    return (double) TempoSyncer::getTempoIndex (text);
}

juce::String ParameterTextHelpers::panToText (double value)
{
    // The letter alone carries the sign: -0.25 gives "25L", and 0 gives "0L".
    return roundedText (std::abs (value * 100.0)) + (value > 0.0 ? "R" : "L");
}

juce::String ParameterTextHelpers::panPercentToText (double value)
{
    return panToText (value / 100.0);
}

double ParameterTextHelpers::textToPanPercent (const juce::String& text)
{
    const auto number = textToNumber (text);
    const auto side = juce::CharacterFunctions::toUpperCase (text.trimEnd().getLastCharacter());

    // The letter overrides a typed sign, so "25L" and "-25L" both give -25.
    if (side == 'L')
        return -std::abs (number);

    if (side == 'R')
        return std::abs (number);

    return number;
}

juce::String ParameterTextHelpers::normalizedPercentageToText (double value)
{
    return roundedText (value * 100.0) + "%";
}

double ParameterTextHelpers::textToPercentage (const juce::String& text)
{
    return textToNumber (text) * 0.01;
}

} // namespace vantor
