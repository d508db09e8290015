/*
 * Changes two-channel blocks in place, either by scaling the difference between the channels or by
 * first sending them through three modulated all-pass stages in series. The widener passes
 * preparation on to its stages and its encoder, and hands the encoder each accepted width. Its
 * setParameter only stores base coefficients and a depth; processBlock turns them into stage
 * settings once per block, before any stage runs.
 */
#include "scripting/dsp/modules/stereo/StereoModules.h"

#include "scripting/dsp/modules/ModuleSupport.h"

#include <cmath>

namespace vantor::ScriptingDsp
{

namespace
{

const char* const encoderNames[] = { "Width" };
const char* const widenerNames[] = { "Width", "PseudoStereoAmount" };

// The base coefficients per amount (stage 1 left, right, stage 2 ..., stage
// 3 ...), the modulation depth per amount and the modulation speeds of the
// same six coefficients (radians per second).
constexpr float baseFactors[6] = { 0.4f, 0.87f, 0.93f, 0.83f, 0.23f, 0.7f };
constexpr float depthFactor = 0.013f;
constexpr double speeds[6] = { 0.84, 0.53, 0.74, 0.33, 0.24, 0.07 };

bool holdsNaN (const float* x, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (std::isnan (x[i]))
            return true;

    return false;
}

} // namespace

//==============================================================================
void MidSideEncoder::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels != 2)
        return;

    auto* left = data[0];
    auto* right = data[1];
    const auto w = width;

    for (int i = 0; i < numSamples; ++i)
    {
        // Both inputs are read before either is overwritten. Inputs 0.8 and 0.2 give m = 0.5:
        // Width 0 puts 0.5 in both, while Width 2 gives d = -0.6, so left 1.1 and right -0.1.
        const auto l = left[i] * 0.5f;
        const auto r = right[i] * 0.5f;
        const auto m = l + r;
        const auto d = (r - l) * w;
        left[i] = m - d;
        right[i] = m + d;
    }
}

void MidSideEncoder::setParameter (int32_t index, float newValue)
{
    if (index == 0 && isUsable (newValue))
        width = newValue;
}

void MidSideEncoder::getConstantId (int32_t index, char* name, int32_t& length) const
{
    writeConstantId (encoderNames, 1, index, name, length);
}

//==============================================================================
StereoWidener::StereoWidener()
{
    for (auto& s : stages)
    {
        s.setParameter (Allpass::DelayLeft, 0.0f);
        s.setParameter (Allpass::DelayRight, 0.0f);
        s.setParameter (Allpass::SmoothingTime, 20.0f);
    }
}

void StereoWidener::prepareToPlay (double newSampleRate, int32_t blockSize)
{
    sampleRate = newSampleRate;

    for (auto& s : stages)
        s.prepareToPlay (newSampleRate, blockSize);

    encoder.prepareToPlay (newSampleRate, blockSize);
}

void StereoWidener::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels != 2)
        return;

    for (int c = 0; c < 2; ++c)
        if (holdsNaN (data[c], numSamples))
            juce::FloatVectorOperations::clear (data[c], numSamples);

    // The modulation clock moves on by the block's length: 480 samples at 48000 Hz add 0.01 s.
    // Without a sample rate it stays put; at time 0 every sine is 0 and the coefficients equal
    // their base values.
    if (sampleRate > 0.0)
        time += numSamples / sampleRate;

    // Even k is the left side, odd k the right, and k / 2 the stage: k = 3 sets the right side of
    // stages[1], between 0.817 and 0.843 at full amount.
    for (int k = 0; k < 6; ++k)
        stages[k / 2].setParameter (k % 2 == 0 ? Allpass::DelayLeft : Allpass::DelayRight,
                                    (float) (std::sin (time * speeds[k]) * depth + baseCoefficients[k]));

    for (auto& s : stages)
        s.processBlock (data, 2, numSamples);

    encoder.processBlock (data, 2, numSamples);
}

float StereoWidener::getParameter (int32_t index) const
{
    switch (index)
    {
        case Width:              return width;
        case PseudoStereoAmount: return amount;
        default:                 return 0.0f;
    }
}

void StereoWidener::setParameter (int32_t index, float newValue)
{
    if (! isUsable (newValue))
        return;

    if (index == Width)
    {
        width = newValue;
        encoder.setParameter (0, newValue);
    }
    else if (index == PseudoStereoAmount)
    {
        amount = newValue;
        // The unlimited value stays in amount, so 1.5 reads back as 1.5 but acts as 1; no
        // coefficient then exceeds 0.93 + 0.013 = 0.943.
        const auto a = juce::jlimit (0.0f, 1.0f, newValue);

        for (int k = 0; k < 6; ++k)
            baseCoefficients[k] = baseFactors[k] * a;

        depth = depthFactor * a;
    }
}

void StereoWidener::getConstantId (int32_t index, char* name, int32_t& length) const
{
    writeConstantId (widenerNames, numParameters, index, name, length);
}

} // namespace vantor::ScriptingDsp
