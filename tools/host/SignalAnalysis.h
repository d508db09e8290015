#pragma once

// Measures of rendered audio that the harness prints and the tests share.
// Pure functions; any thread.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace vantor::harness
{

// The amplitude of the component at f Hz of n samples under a Hann window.
inline double amplitudeAt (const float* x, int n, double f, double sampleRate)
{
    double re = 0.0, im = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n);
        const auto phase = juce::MathConstants<double>::twoPi * f * i / sampleRate;
        re += w * x[i] * std::cos (phase);
        im -= w * x[i] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / (0.5 * n);
}

} // namespace vantor::harness
