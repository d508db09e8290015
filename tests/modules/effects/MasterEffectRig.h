#pragma once

// A master effect on a test controller, rendered as the effect chain renders
// it: its chains, then the whole buffer through its routing, block by block.

#include "tests/core/tree/TreeTestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

namespace vantor::test
{

template <class Effect>
struct MasterEffectRig
{
    explicit MasterEffectRig (double sampleRate = 44100.0, int block = 512)
        : rate (sampleRate), blockSize (block)
    {
        effect.prepareToPlay (rate, blockSize);
    }

    void set (int index, float value) { effect.setAttribute (index, value, dispatch::dontSendNotification); }

    // Renders the input in blocks; the input's channels become the output.
    juce::AudioSampleBuffer render (juce::AudioSampleBuffer input)
    {
        for (int pos = 0; pos < input.getNumSamples(); pos += blockSize)
        {
            const auto n = juce::jmin (blockSize, input.getNumSamples() - pos);
            juce::AudioSampleBuffer block (input.getArrayOfWritePointers(), input.getNumChannels(), pos, n);
            effect.renderAllChains (block, 0, n);
            effect.renderWholeBuffer (block);
        }

        return input;
    }

    double rate;
    int blockSize;
    TreeTestController mc;
    Effect effect { &mc, "FX" };
};

// A stereo (or one-channel) buffer filled by f (channel, sample).
inline juce::AudioSampleBuffer signal (int numSamples, const std::function<float (int, int)>& f, int numChannels = 2)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, f (c, i));

    return b;
}

inline juce::AudioSampleBuffer sine (int numSamples, float peak, double hz, double rate = 44100.0)
{
    return signal (numSamples, [=] (int, int i) { return peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); });
}

inline bool allFinite (const juce::AudioSampleBuffer& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

} // namespace vantor::test
