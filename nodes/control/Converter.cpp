/*
 * Converts a control value between units with the formula of the current mode. A change of the
 * bound property reaches setMode, which stores the text's position in the name list; convert
 * switches on that position and uses the last prepared sample rate. Its return value tells the
 * caller whether the result may be sent.
 */
#include "nodes/control/Converter.h"

#include <cmath>

namespace nodalis::conversion_logic
{

const juce::StringArray& dynamic::getModeNames()
{
    // The order must match the Mode enum, because the position found here is used as the enum
    // value.
    static const juce::StringArray names { "Ms2Freq", "Freq2Ms", "Freq2Samples", "Ms2Samples", "Samples2Ms",
                                           "Ms2BPM", "Pitch2St", "St2Pitch", "Pitch2Cent", "Cent2Pitch",
                                           "Midi2Freq", "Freq2Norm", "Gain2dB", "db2Gain" };
    return names;
}

void dynamic::initialise (NodeBase* node)
{
    control::pimpl::templated_mode::bindModeProperty (mode, node, [this] (juce::Identifier id, juce::var v)
    {
        setMode (id, v);
    });
}

void dynamic::setMode (juce::Identifier, juce::var value)
{
    modeIndex = getModeNames().indexOf (value.toString());
}

bool dynamic::convert (double x, double& result) const noexcept
{
    const double sr = sampleRate;

    // Read once, so that the case taken and the factor picked inside it belong to the same mode
    // even if the property changes meanwhile.
    const int mode = modeIndex;

    switch (mode)
    {
        case Ms2Freq:      result = x == 0.0 ? 0.0 : 1.0 / (x * 0.001); break;
        case Freq2Ms:      result = x == 0.0 ? 0.0 : 1000.0 / x; break;
        case Freq2Samples: result = x > (double) 0.001f ? sr / x : 0.0; break;
        case Ms2Samples:   result = x * 0.001 * sr; break;
        case Samples2Ms:   result = sr != 0.0 ? x / sr * 1000.0 : 0.0; break;
        // Inputs below 1 count as 1, which caps the result at 60000; 500 gives 120.
        case Ms2BPM:       result = 60.0 / (juce::jmax (x, 1.0) * 0.001); break;
        case Pitch2St:
        case Pitch2Cent:
            // No logarithm for a factor of 0 or less.
            if (! (x > 0.0))
                return false;

            result = std::log2 (x) * (mode == Pitch2St ? 12.0 : 1200.0);
            break;
        case St2Pitch:     result = std::pow (2.0, x / 12.0); break;
        case Cent2Pitch:   result = std::pow (2.0, x / 1200.0); break;
        case Midi2Freq:
        {
            // Rounds to a whole note: 0.5 gives 63.5, so note 64, about 329.6 Hz.
            const auto note = std::round ((float) (x * 127.0));
            result = 440.0 * std::pow (2.0, ((double) note - 69.0) / 12.0);
            break;
        }
        case Freq2Norm:    result = x * 0.00005; break;
        case Gain2dB:      result = x > 0.0 ? juce::jmax (20.0 * std::log10 (x), -100.0) : -100.0; break;
        case db2Gain:      result = x > -100.0 ? std::pow (10.0, x * 0.05) : 0.0; break;
        default:           result = x; break;
    }

    return std::isfinite (result);
}

} // namespace nodalis::conversion_logic
