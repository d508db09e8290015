/*
 * Runs one delay line per channel in place and passes an accepted delay setting to both lines, so
 * the second line already has the current delay when a two-channel block arrives.
 */
#include "scripting/dsp/modules/delay/DelayModule.h"

#include "scripting/dsp/modules/ModuleSupport.h"

namespace vantor::ScriptingDsp
{

void Delay::prepareToPlay (double sampleRate, int32_t)
{
    for (auto& l : lines)
        l.setSampleRate (sampleRate);
}

void Delay::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels <= 0)
        return;

    lines[0].processBlock (data[0], numSamples);

    // With three or more channels, just channel 0 is delayed.
    if (numChannels == 2)
        lines[1].processBlock (data[1], numSamples);
}

void Delay::setParameter (int32_t, float newValue)
{
    if (! isUsable (newValue))
        return;

    delayValue = newValue;
    const auto samples = integerPartOf (newValue);

    for (auto& l : lines)
        l.setDelayTimeSamples (samples);
}

} // namespace vantor::ScriptingDsp
