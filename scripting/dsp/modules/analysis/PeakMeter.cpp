/*
 * Measures the peak and RMS level of a block without changing its samples, and offers the levels
 * to scripts as parameters. Preparing fixes the block duration, from which the two decay factors
 * become per-block multipliers; each processed block then raises a level at once or lets it fall
 * by its multiplier. The levels are atomic, so they can be read while a block is processed.
 */
#include "scripting/dsp/modules/analysis/PeakMeter.h"

#include "scripting/dsp/modules/ModuleSupport.h"

#include <cmath>

namespace vantor::ScriptingDsp
{

namespace
{

// A name's position is the index of the parameter it stands for, so the order here must follow the
// parameter indices.
const char* const meterNames[] = { "EnablePeak",     "EnableRMS",     "StereoMode",   "PeakDecayFactor", "RMSDecayFactor",
                                   "PeakLevelLeft",  "PeakLevelRight", "RMSLevelLeft", "RMSLevelRight" };

float peakOf (const float* x, int numSamples) noexcept
{
    auto p = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        p = juce::jmax (p, std::abs (x[i]));

    return p;
}

// Summed in double precision: the squares of samples beyond about 1.8e19
// overflow a float, and an infinite level would never decay again. The root
// is at most the block's peak, so it fits a float.
float rmsOf (const float* x, int numSamples) noexcept
{
    auto sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) x[i] * (double) x[i];

    // The division needs at least one sample, which processBlock ensures. Samples 1, -1, 0, 0 give
    // sqrt (2 / 4), about 0.707.
    return (float) std::sqrt (sum / (double) numSamples);
}

} // namespace

void PeakMeter::updateDecays() noexcept
{
    if (! (blockDuration > 0.0))
        return;

    const auto e = std::pow (2.0, std::log2 (blockDuration) - std::log2 (referenceBlockDuration));
    peakDecay = (float) std::pow ((double) juce::jlimit (0.0f, 1.0f, peakDecayFactor), e);
    rmsDecay = (float) std::pow ((double) juce::jlimit (0.0f, 1.0f, rmsDecayFactor), e);
}

// A level never falls below the current block's value: with level 0.8 and decay 0.9, a block at
// 0.5 gives 0.72, one at 0.75 gives 0.75.
void PeakMeter::updateLevel (int level, float value, float decay) noexcept
{
    const auto current = levels[level].load (std::memory_order_relaxed);
    levels[level].store (value > current ? value : juce::jmax (value, current * decay), std::memory_order_relaxed);
}

void PeakMeter::prepareToPlay (double sampleRate, int32_t blockSize)
{
    // A block size or rate of 0 keeps the previous duration, avoiding a division by zero.
    if (blockSize != 0 && sampleRate > 0.0)
        blockDuration = blockSize / sampleRate;

    updateDecays();
}

void PeakMeter::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // With any channel count other than two, only the first channel is metered.
    const bool right = stereoMode && numChannels == 2;

    if (enablePeak)
    {
        updateLevel (peakLeft, peakOf (data[0], numSamples), peakDecay);

        if (right)
            updateLevel (peakRight, peakOf (data[1], numSamples), peakDecay);
    }

    if (enableRms)
    {
        updateLevel (rmsLeft, rmsOf (data[0], numSamples), rmsDecay);

        if (right)
            updateLevel (rmsRight, rmsOf (data[1], numSamples), rmsDecay);
    }
}

float PeakMeter::getParameter (int32_t index) const
{
    switch (index)
    {
        case EnablePeak:      return enablePeak ? 1.0f : 0.0f;
        case EnableRMS:       return enableRms ? 1.0f : 0.0f;
        case StereoMode:      return stereoMode ? 1.0f : 0.0f;
        case PeakDecayFactor: return peakDecayFactor;
        case RMSDecayFactor:  return rmsDecayFactor;
        case PeakLevelLeft:   return levels[peakLeft].load (std::memory_order_relaxed);
        case PeakLevelRight:  return levels[peakRight].load (std::memory_order_relaxed);
        case RMSLevelLeft:    return levels[rmsLeft].load (std::memory_order_relaxed);
        case RMSLevelRight:   return levels[rmsRight].load (std::memory_order_relaxed);
        default:              return 0.0f;
    }
}

void PeakMeter::setParameter (int32_t index, float newValue)
{
    if (! isUsable (newValue))
        return;

    switch (index)
    {
        case EnablePeak:
            enablePeak = newValue > 0.5f;
            // Cleared on every write of the switch, because a disabled meter gets no updates and
            // would otherwise keep its last level.
            levels[peakLeft].store (0.0f);
            levels[peakRight].store (0.0f);
            break;
        case EnableRMS:
            enableRms = newValue > 0.5f;
            levels[rmsLeft].store (0.0f);
            levels[rmsRight].store (0.0f);
            break;
        case StereoMode:
            stereoMode = newValue > 0.5f;
            break;
        case PeakDecayFactor:
            peakDecayFactor = newValue;
            updateDecays();
            break;
        case RMSDecayFactor:
            rmsDecayFactor = newValue;
            updateDecays();
            break;
        // The level parameters end here too: a script can read them but not set them.
        default:
            break;
    }
}

void PeakMeter::getConstantId (int32_t index, char* name, int32_t& length) const
{
    writeConstantId (meterNames, numParameters, index, name, length);
}

} // namespace vantor::ScriptingDsp
