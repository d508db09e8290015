#pragma once

// Buffers and measurements shared by the filter tests.

#include "nodes/filters/Filters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>

namespace vantor::test
{

// Uniform white noise in [-1, 1) from a fixed seed.
inline juce::AudioBuffer<float> noiseBuffer (int numChannels, int numSamples, juce::int64 seed = 1)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    return b;
}

inline juce::AudioBuffer<float> constantBuffer (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, numSamples);

    return b;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

// |H| of one biquad record at the frequency (a fraction of the rate).
inline double biquadMagnitude (const float* c, double normalisedFrequency)
{
    const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * normalisedFrequency);
    const auto z2 = z1 * z1;
    const auto num = (double) c[0] + (double) c[1] * z1 + (double) c[2] * z2;
    const auto den = 1.0 + (double) c[3] * z1 + (double) c[4] * z2;
    return std::abs (num / den);
}

// The magnitude a display draws for a curve record.
inline double curveMagnitude (const CurveCoefficients& r, double normalisedFrequency)
{
    if (r.customFunction != nullptr)
        return r.customFunction (r.customObject != nullptr ? r.customObject : (void*) &r, true, normalisedFrequency);

    return std::pow (biquadMagnitude (r.coefficients, normalisedFrequency), r.numStages);
}

// |DFT| of a response at the frequency (a fraction of the rate).
inline double responseMagnitude (const float* h, int n, double normalisedFrequency)
{
    std::complex<double> sum;

    for (int i = 0; i < n; ++i)
        sum += (double) h[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * normalisedFrequency * i);

    return std::abs (sum);
}

// Runs the buffer through the filter in blocks of blockSize (no modulation).
template <class Filter>
void processInBlocks (Filter& f, juce::AudioBuffer<float>& b, int blockSize = 512)
{
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        FilterBlockData d (b);
        d.startSample = start;
        d.numSamples = juce::jmin (blockSize, b.getNumSamples() - start);
        f.process (d);
    }
}

} // namespace vantor::test
