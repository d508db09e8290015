#pragma once

// Measuring rendered audio in tests.

#include "tools/host/SignalAnalysis.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>

namespace vantor::test
{

// The frequency of a stretch of a signal from its upward zero crossings
// (0 when it crosses fewer than twice).
inline double measureFrequency (const float* data, int numSamples, double sampleRate)
{
    int first = -1, last = -1, crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            if (first < 0)
                first = i;

            last = i;
            ++crossings;
        }
    }

    return crossings > 1 ? (double) (crossings - 1) * sampleRate / (double) (last - first) : 0.0;
}

// The amplitude of the component at f Hz of n samples under a Hann window
// (the harness's measure, tools/host/SignalAnalysis.h).
using harness::amplitudeAt;

// The response at f of a low-pass at cutoff Hz, from JUCE's biquad
// coefficients (the ones the engine's filter uses).
inline double lowPassDecibels (double f, double cutoff, double sampleRate)
{
    const auto design = juce::IIRCoefficients::makeLowPass (sampleRate, cutoff);
    const auto* c = design.coefficients;
    const std::complex<double> z = std::polar (1.0, -juce::MathConstants<double>::twoPi * f / sampleRate);
    const auto h = ((double) c[0] + (double) c[1] * z + (double) c[2] * z * z) / (1.0 + (double) c[3] * z + (double) c[4] * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

} // namespace vantor::test
