#pragma once

// Helpers of the convolution engine's tests: an engine whose impulse slot is
// a plain audio-file buffer, block-by-block processing of a buffer, impulses
// and the direct convolution to compare with.

#include "nodes/convolution/ConvolutionEffectBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace vantor::test
{

// Silent blocks until a running cross-fade has ended (at most four).
inline void playOutFade (ConvolutionEffectBase& e, int blockSize = 512)
{
    juce::AudioSampleBuffer silence (2, blockSize);

    for (int i = 0; i < 4 && e.isCrossfading(); ++i)
    {
        silence.clear();
        e.process (silence.getArrayOfWritePointers(), blockSize, 2);
    }
}

struct TestConvolutionEngine : public ConvolutionEffectBase
{
    TestConvolutionEngine() = default;
    ~TestConvolutionEngine() override { cancelPendingReloads(); }

    MultiChannelAudioBuffer::Ptr getImpulseBufferBase() override { return slot; }

    // Installs the impulse (no reload).
    void setImpulse (const juce::AudioSampleBuffer& b, double rate = 44100.0) { slot->loadFromEmbeddedData (b, rate); }

    // Installs it and reloads at once.
    void loadImpulse (const juce::AudioSampleBuffer& b, double rate = 44100.0)
    {
        setImpulse (b, rate);
        triggerReload (juce::sendNotificationSync);
    }

    // Prepared at 44.1 kHz, the first cross-fade (from the empty pair)
    // played out with silence and the gains snapped to their targets.
    void prepareSettled (int blockSize = 512, double rate = 44100.0)
    {
        prepare (rate, blockSize);
        playOutFade (blockSize);
        reset();
    }

    void playOutFade (int blockSize = 512) { test::playOutFade (*this, blockSize); }

    MultiChannelAudioBuffer::Ptr slot { new MultiChannelAudioBuffer() };
};

// The buffer through the engine in blocks of blockSize, in place.
inline juce::AudioSampleBuffer processInBlocks (ConvolutionEffectBase& e, juce::AudioSampleBuffer b, int blockSize = 512)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numChannels = b.getNumChannels();

    for (int pos = 0; pos < b.getNumSamples(); pos += blockSize)
    {
        const int n = juce::jmin (blockSize, b.getNumSamples() - pos);
        float* channels[8] = {};

        for (int c = 0; c < numChannels; ++c)
            channels[c] = b.getWritePointer (c, pos);

        e.process (channels, n, numChannels);
    }

    return b;
}

inline juce::AudioSampleBuffer makeBuffer (int numChannels, int numSamples, float value = 0.0f)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, numSamples);

    return b;
}

// numChannels copies of the samples.
inline juce::AudioSampleBuffer fromSamples (const std::vector<float>& x, int numChannels = 1)
{
    juce::AudioSampleBuffer b (numChannels, (int) x.size());

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (b.getWritePointer (c), x.data(), (int) x.size());

    return b;
}

// A single value at one position.
inline juce::AudioSampleBuffer spike (int length, int position, float value = 1.0f, int numChannels = 1)
{
    auto b = makeBuffer (numChannels, length);

    for (int c = 0; c < numChannels; ++c)
        b.setSample (c, position, value);

    return b;
}

inline std::vector<double> directConvolution (const float* x, int numX, const float* h, int numH)
{
    std::vector<double> y ((size_t) numX, 0.0);

    for (int n = 0; n < numX; ++n)
    {
        double sum = 0.0;

        for (int k = 0; k < numH && k <= n; ++k)
            sum += (double) h[k] * (double) x[n - k];

        y[(size_t) n] = sum;
    }

    return y;
}

// The largest difference of y from scale x reference, relative to the
// reference's peak.
inline double relativeError (const float* y, const std::vector<double>& reference, double scale, int from = 0)
{
    double peak = 0.0, worst = 0.0;

    for (size_t i = (size_t) from; i < reference.size(); ++i)
    {
        peak = std::max (peak, std::abs (scale * reference[i]));
        worst = std::max (worst, std::abs ((double) y[i] - scale * reference[i]));
    }

    return peak > 0.0 ? worst / peak : worst;
}

} // namespace vantor::test
