#include "ui/controls/ParameterTextHelpers.h"

namespace vantor
{

juce::String ParameterTextHelpers::frequencyToText (double hz)
{
    if (hz < 30.0)
        return juce::String (hz, 1) + " Hz";

    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    return juce::String (hz / 1000.0, 1) + " kHz";
}

} // namespace vantor
