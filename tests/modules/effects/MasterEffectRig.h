#pragma once

// A master effect on a test controller, rendered as the effect chain renders
// one: its chains, then the whole buffer through its routing, block by
// block; plus the signals the effect tests feed it.

#include "tests/core/tree/TreeTestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>

namespace vantor::test
{

template <class Effect>
struct MasterEffectRig
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    MasterEffectRig() { effect->prepareToPlay (rate, blockSize); }

    void set (int index, float value) { effect->setAttribute (index, value, dispatch::dontSendNotification); }

    // Renders the input in blocks of blockSize (or of its own length when
    // shorter) and returns it; the input's channels become the output.
    juce::AudioSampleBuffer render (juce::AudioSampleBuffer input, int size = blockSize)
    {
        for (int pos = 0; pos < input.getNumSamples(); pos += size)
        {
            const auto n = juce::jmin (size, input.getNumSamples() - pos);
            juce::AudioSampleBuffer block (input.getArrayOfWritePointers(), input.getNumChannels(), pos, n);
            effect->renderAllChains (block, 0, n);
            effect->renderWholeBuffer (block);
        }

        return input;
    }

    TreeTestController mc;
    // On the heap: some effects hold delay lines too large for a test's stack.
    std::unique_ptr<Effect> effect = std::make_unique<Effect> (&mc, "FX");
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

// numChannels channels of different noise in -1 ... 1.
inline juce::AudioSampleBuffer noiseSignal (int numChannels, int numSamples, juce::int64 seed = 42)
{
    juce::Random r (seed);
    return signal (numSamples, [&] (int, int) { return r.nextFloat() * 2.0f - 1.0f; }, numChannels);
}

// Silence with a single 1 at `position` in every channel.
inline juce::AudioSampleBuffer impulse (int numChannels, int numSamples, int position)
{
    return signal (numSamples, [=] (int, int i) { return i == position ? 1.0f : 0.0f; }, numChannels);
}

inline bool allFinite (const juce::AudioSampleBuffer& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

inline bool sameSamples (const juce::AudioSampleBuffer& a, const juce::AudioSampleBuffer& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;

    return true;
}

} // namespace vantor::test
