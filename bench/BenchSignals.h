#pragma once

// Test signals shared by the benchmarks: the same seed gives the same noise
// in every run, so that two builds are measured on identical input.

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor::bench
{

// Uniform noise in [-amplitude, amplitude) on every channel of the buffer.
inline void fillNoise (juce::AudioBuffer<float>& b, float amplitude, int seed = 1)
{
    juce::Random r (seed);

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, (r.nextFloat() * 2.0f - 1.0f) * amplitude);
}

} // namespace vantor::bench
