#include "sampler/module/SamplerEnvelopeFilter.h"

#include <cmath>

namespace vantor
{

struct SamplerEnvelopeFilter::Stage
{
    MultiChannelFilter<SimpleOnePoleSubType> voices[numVoices];
};

SamplerEnvelopeFilter::SamplerEnvelopeFilter()
    : stages (new Stage[numStages])
{
    for (int s = 0; s < numStages; ++s)
    {
        for (auto& f : stages[s].voices)
        {
            f.setType (SimpleOnePoleSubType::LP);
            f.setFrequency (startFrequency);
        }
    }
}

SamplerEnvelopeFilter::~SamplerEnvelopeFilter() = default;

void SamplerEnvelopeFilter::prepare (double sampleRate, int /*blockSize*/)
{
    for (int s = 0; s < numStages; ++s)
    {
        for (auto& f : stages[s].voices)
        {
            f.setSampleRate (sampleRate);
            f.setNumChannels (numChannels);
            f.reset();
        }
    }
}

void SamplerEnvelopeFilter::setNumActiveStages (int n) noexcept
{
    activeStages.store (juce::jlimit (1, numStages, n), std::memory_order_relaxed);
}

void SamplerEnvelopeFilter::setVoiceIndex (int index) noexcept
{
    voiceIndex = juce::jlimit (0, numVoices - 1, index);
}

void SamplerEnvelopeFilter::resetVoice() noexcept
{
    for (int s = 0; s < numStages; ++s)
        stages[s].voices[voiceIndex].reset();
}

void SamplerEnvelopeFilter::process (double value, juce::AudioBuffer<float>& voiceBuffer, int startSample, int numSamples) noexcept
{
    if (voiceBuffer.getNumChannels() <= 0 || numSamples <= 0)
        return;

    // At most two channels are filtered; a view of the first two keeps the
    // filter's channel count (and with it its state) from changing.
    float* channels[numChannels] = { voiceBuffer.getWritePointer (0),
                                     voiceBuffer.getWritePointer (juce::jmin (1, voiceBuffer.getNumChannels() - 1)) };
    juce::AudioBuffer<float> view (channels, voiceBuffer.getNumChannels() > 1 ? numChannels : 1, voiceBuffer.getNumSamples());

    const int active = getNumActiveStages();

    for (int s = 0; s < active; ++s)
    {
        auto& f = stages[s].voices[voiceIndex];

        if (std::isfinite (value))
            f.setFrequency (value);

        FilterBlockData d (view);
        d.voiceIndex = voiceIndex;
        d.startSample = startSample;
        d.numSamples = numSamples;
        f.process (d);
    }
}

MultiChannelFilter<SimpleOnePoleSubType>& SamplerEnvelopeFilter::getFilter (int stage, int voice) noexcept
{
    return stages[juce::jlimit (0, numStages - 1, stage)].voices[juce::jlimit (0, numVoices - 1, voice)];
}

} // namespace vantor
