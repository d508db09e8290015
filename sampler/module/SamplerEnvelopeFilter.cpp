/*
 * Filters one voice's audio in place through a chain of low-pass stages whose frequency follows an
 * envelope value. The stages share one voice handler, so setVoiceIndex has to name the voice
 * before resetVoice or process is called for it. The number of active stages is an atomic that
 * another thread may change between blocks.
 */
#include "sampler/module/SamplerEnvelopeFilter.h"

#include <cmath>

namespace vantor
{

SamplerEnvelopeFilter::SamplerEnvelopeFilter()
{
    // Outside any voice: the settings reach all 256 voices.
    voices.voiceIndex.store (-1);

    for (auto& stage : stages)
    {
        stage = std::make_unique<StageNode>();
        stage->getFilters().bind (&voices);
        stage->setMode ((double) SimpleOnePoleSubType::LP);
        stage->setSmoothing (0.0);
        stage->setFrequency (startFrequency);
    }

    // Then the first voice, until the sampler names one.
    voices.voiceIndex.store (voiceIndex);
}

SamplerEnvelopeFilter::~SamplerEnvelopeFilter() = default;

void SamplerEnvelopeFilter::prepare (double sampleRate, int blockSize)
{
    // Every voice, whatever voice the bank was given last.
    const nodalis::VoiceHandler::ScopedAllVoices allVoices;

    nodalis::PrepareSpecs specs;
    specs.sampleRate = sampleRate;
    specs.blockSize = blockSize;
    specs.numChannels = numChannels;
    specs.voiceHandler = &voices;

    for (auto& stage : stages)
    {
        stage->prepare (specs);
        stage->reset();
    }
}

void SamplerEnvelopeFilter::setNumActiveStages (int n) noexcept
{
    // Out-of-range counts are clamped: 0 gives 1 and 9 gives 5. Relaxed order is enough, as the
    // count publishes no other data.
    activeStages.store (juce::jlimit (1, numStages, n), std::memory_order_relaxed);
}

void SamplerEnvelopeFilter::setVoiceIndex (int index) noexcept
{
    voiceIndex = juce::jlimit (0, numVoices - 1, index);
    voices.voiceIndex.store (voiceIndex);
}

void SamplerEnvelopeFilter::resetVoice() noexcept
{
    // Resets the inactive stages too, so one that is switched on later in the note does not start
    // from an earlier note's state.
    for (auto& stage : stages)
        stage->reset();
}

void SamplerEnvelopeFilter::process (double value, juce::AudioBuffer<float>& voiceBuffer, int startSample, int numSamples) noexcept
{
    const int start = juce::jlimit (0, voiceBuffer.getNumSamples(), startSample);
    // The range is cut to the buffer: with 512 samples, a start of 500 and a length of 64, 12
    // samples are filtered.
    const int count = juce::jlimit (0, voiceBuffer.getNumSamples() - start, numSamples);

    if (voiceBuffer.getNumChannels() <= 0 || count <= 0)
        return;

    // At most two channels are filtered; a view of the first two keeps the
    // filter's channel count (and with it its state) from changing.
    float* channels[numChannels] = { voiceBuffer.getWritePointer (0, start),
                                     voiceBuffer.getWritePointer (juce::jmin (1, voiceBuffer.getNumChannels() - 1), start) };

    nodalis::ProcessData d;
    d.channels = channels;
    // In a mono buffer both pointers name channel 0; a count of 1 keeps it from being filtered
    // twice.
    d.numChannels = voiceBuffer.getNumChannels() > 1 ? numChannels : 1;
    d.numSamples = count;

    // Read once, so a change from another thread takes effect in the next call and not within this
    // loop.
    const int active = getNumActiveStages();

    for (int s = 0; s < active; ++s)
    {
        auto& stage = *stages[s];

        if (std::isfinite (value))
            stage.setFrequency (value);

        // The stages run in series on the same samples, each filtering the result of the one
        // before, so more stages give a steeper slope.
        stage.process (d);
    }
}

MultiChannelFilter<SimpleOnePoleSubType>& SamplerEnvelopeFilter::getFilter (int stage, int voice) noexcept
{
    return getStage (stage).getFilters()[juce::jlimit (0, numVoices - 1, voice)];
}

SamplerEnvelopeFilter::StageNode& SamplerEnvelopeFilter::getStage (int stage) noexcept
{
    return *stages[juce::jlimit (0, numStages - 1, stage)];
}

} // namespace vantor
