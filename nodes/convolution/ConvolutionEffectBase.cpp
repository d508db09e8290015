#include "nodes/convolution/ConvolutionEffectBase.h"

#include "nodes/filters/Filters.h"

#include <cmath>

namespace vantor
{

bool ConvolutionEffectBase::resampleBuffer (const juce::AudioSampleBuffer& source, juce::AudioSampleBuffer& destination,
                                            const std::atomic<bool>* abortFlag, juce::Range<int> range, double ratio)
{
    const int numSourceSamples = source.getNumSamples();

    if (numSourceSamples <= 0 || source.getNumChannels() <= 0)
        return true;

    if (range.isEmpty())
        range = { 0, numSourceSamples };

    range = range.getIntersectionWith ({ 0, numSourceSamples });

    if (abortFlag != nullptr && abortFlag->load())
        return false;

    if (! std::isfinite (ratio) || ratio <= 0.0)
        return false;

    const int numInput = range.getLength();
    const double wanted = std::round ((double) numInput * ratio);

    if (! (wanted <= (double) maxImpulseSamples))
        return false;

    const int numOutput = (int) wanted;
    const int secondChannel = source.getNumChannels() > 1 ? 1 : 0;

    juce::AudioSampleBuffer result (2, numOutput);

    for (int c = 0; c < 2; ++c)
    {
        const float* in = source.getReadPointer (c == 0 ? 0 : secondChannel, range.getStart());
        float* out = result.getWritePointer (c);

        if (ratio == 1.0)
        {
            juce::FloatVectorOperations::copy (out, in, numInput);
        }
        else
        {
            // Told how many inputs there are: past them it reads zeros.
            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            interpolator.process (1.0 / ratio, in, out, numOutput, numInput, 0);
        }
    }

    destination = std::move (result);
    return true;
}

double ConvolutionEffectBase::getResampleFactor (double processingRate, double impulseRate) noexcept
{
    const double factor = processingRate / impulseRate;
    return std::isfinite (factor) && factor >= 0.0 ? factor : 1.0;
}

void ConvolutionEffectBase::applyExponentialFadeout (juce::AudioSampleBuffer& buffer, int numSamples, float targetGain) noexcept
{
    if (targetGain == 1.0f)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0)
        return;

    const float base = (float) -numSamples / 4.0f;

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        float* data = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            data[i] *= targetGain + (1.0f - targetGain) * std::exp ((float) i / base);
    }
}

void ConvolutionEffectBase::applyHighFrequencyDamping (juce::AudioSampleBuffer& buffer, int numSamples, double cutoff,
                                                       double sampleRate) noexcept
{
    if (! (cutoff < 20000.0))
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 44100.0;

    MultiChannelFilter<SimpleOnePoleSubType> first, second;

    for (auto* f : { &first, &second })
    {
        f->setType (SimpleOnePoleSubType::LP);
        f->setFrequency (20000.0);
        f->setSampleRate (sampleRate);
    }

    // The filters see channels 0 and 1 only.
    juce::AudioSampleBuffer channels (buffer.getArrayOfWritePointers(), juce::jmin (2, buffer.getNumChannels()),
                                      numSamples);

    const double a = cutoff / 20000.0;
    constexpr int blockLength = 64;

    for (int start = 0; start < numSamples; start += blockLength)
    {
        FilterBlockData d (channels);
        d.voiceIndex = -1;
        d.startSample = start;
        d.numSamples = juce::jmin (blockLength, numSamples - start);
        d.frequencyModValue = a + (1.0 - a) * std::exp (-8.0 * (double) start / (double) numSamples);
        d.bipolarFrequencyModValue = 0.0;
        d.gainModValue = 1.0;
        d.qModValue = 1.0;

        first.process (d);
        second.process (d);
    }
}

} // namespace vantor
