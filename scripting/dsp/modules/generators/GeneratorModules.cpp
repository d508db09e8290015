/*
 * Generates sines, noise and sums of harmonics on channel 0 and gives channel 1 of a two-channel
 * block the same signal or the same noise. Setters change targets, while ramps and one-pole steps
 * inside processBlock carry them out per sample, so phases and levels run on across blocks. The
 * sine generator can turn a frequency into a phase step once the sample rate is known; until then
 * its setter stores the value and the preparation applies it.
 */
#include "scripting/dsp/modules/generators/GeneratorModules.h"

#include "scripting/dsp/modules/ModuleSupport.h"

#include <cmath>

namespace vantor::ScriptingDsp
{

namespace
{

const char* const sineNames[] = { "ResetPhase", "Frequency", "Phase", "Amplitude", "GlideTime" };
const char* const noiseNames[] = { "Gain" };

} // namespace

//==============================================================================
double SineGenerator::incrementFor (float hz) const noexcept
{
    // Radians per sample: 441 Hz at 44.1 kHz gives 0.0628. The callers make sure that the rate is
    // above 0.
    return hz / sampleRate * juce::MathConstants<double>::twoPi;
}

void SineGenerator::prepareToPlay (double newSampleRate, int32_t)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;

    sampleRate = newSampleRate;
    amplitude.reset (roundedToInt (sampleRate * 0.02));
    // The old step belongs to the old rate, so the increment jumps to the new one; gliding there
    // would be heard as a pitch sweep.
    increment.setCurrentAndTargetValue (incrementFor (frequency));
    increment.reset (roundedToInt (glideTime * sampleRate));
}

void SineGenerator::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels <= 0)
        return;

    auto* left = data[0];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = amplitude.getNextValue();
        // The offset is added for the sine alone and never enters phase, so changing it shifts the
        // wave at once and ResetPhase does not clear it.
        left[i] += (float) std::sin (phase + phaseOffset) * a;
        phase += increment.getNextValue();
    }

    // Channel 1 ends as a copy of channel 0.
    if (numChannels == 2)
        juce::FloatVectorOperations::copy (data[1], left, numSamples);
}

void SineGenerator::setParameter (int32_t index, float newValue)
{
    if (! isUsable (newValue))
        return;

    switch (index)
    {
        case ResetPhase:
            // The value does not matter: any usable one, 0 included, restarts the phase.
            phase = 0.0;
            break;
        case Frequency:
            frequency = newValue;

            // Until the rate is known, the preparation sets the increment.
            if (sampleRate > 0.0)
                increment.setTargetValue (incrementFor (frequency));

            break;
        case Phase:
            phaseOffset = newValue;
            break;
        case Amplitude:
            amplitude.setTargetValue (limitedGain (newValue));
            break;
        case GlideTime:
            glideTime = newValue;

            if (sampleRate > 0.0)
                increment.reset (roundedToInt (newValue * sampleRate));

            break;
        default:
            break;
    }
}

void SineGenerator::getConstantId (int32_t index, char* name, int32_t& length) const
{
    writeConstantId (sineNames, numParameters, index, name, length);
}

//==============================================================================
NoiseGenerator::NoiseGenerator()
{
    // The length has to come before the target: with no steps set, setTargetValue would jump
    // instead of starting a ramp.
    gain.reset (882);
    gain.setTargetValue (1.0f);
}

void NoiseGenerator::prepareToPlay (double sampleRate, int32_t)
{
    // Later gain changes take 0.2 seconds, 8820 samples at 44.1 kHz. A ramp under way, such as the
    // constructor's, jumps to its target here.
    gain.reset (roundedToInt (sampleRate * 0.2));
}

void NoiseGenerator::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels <= 0)
        return;

    auto* left = data[0];

    if (numChannels == 2)
    {
        auto* right = data[1];

        for (int i = 0; i < numSamples; ++i)
        {
            // One random number and one ramp step serve both channels, so they get identical noise
            // and the ramp keeps its length in stereo. The scaling maps 0 ... 1 to -1 ... 1.
            const auto n = (2.0f * random.nextFloat() - 1.0f) * gain.getNextValue();
            left[i] += n;
            right[i] += n;
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
        left[i] = (2.0f * random.nextFloat() - 1.0f) * gain.getNextValue();
}

void NoiseGenerator::setParameter (int32_t, float newValue)
{
    if (isUsable (newValue))
        gain.setTargetValue (limitedGain (newValue));
}

void NoiseGenerator::getConstantId (int32_t index, char* name, int32_t& length) const
{
    writeConstantId (noiseNames, 1, index, name, length);
}

//==============================================================================
void AdditiveSynthesiser::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels <= 0)
        return;

    auto* out = data[0];
    constexpr auto period = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < numSamples; ++i)
    {
        // The levels keep their values between blocks, so a new target is approached gradually
        // instead of clicking in.
        for (int k = 0; k < numHarmonics; ++k)
            levels[k] = levelFeedback * levels[k] + levelInput * targets[k];

        const auto phi = (float) phase;
        auto sum = 0.0f;

        for (int k = 0; k < numHarmonics; ++k)
            sum += levels[k] * std::sin ((float) (k + 1) * phi);

        out[i] = sum;
        phase += phaseIncrement;

        // Taking off a whole period changes no harmonic, since k + 1 is a whole number, and a
        // small phase keeps its precision as a float. One subtraction is enough while the
        // increment stays below a period.
        if (phase >= period)
            phase -= period;
    }

    if (numChannels == 2)
        juce::FloatVectorOperations::copy (data[1], out, numSamples);
}

float AdditiveSynthesiser::getParameter (int32_t index) const
{
    return index >= 0 && index < numHarmonics ? targets[index] : 0.0f;
}

void AdditiveSynthesiser::setParameter (int32_t index, float newValue)
{
    // The index is tested before the array is written; other indexes are ignored.
    if (index >= 0 && index < numHarmonics && isUsable (newValue))
        targets[index] = limitedGain (newValue);
}

} // namespace vantor::ScriptingDsp
