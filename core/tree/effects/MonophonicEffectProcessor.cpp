/*
 * Renders the modulation chains once for a whole sub-block, then runs the effect over it in short
 * steps and publishes the peaks of the result. Starts, stops and resets go to voice 0, the same
 * voice the render reads.
 */
#include "core/tree/effects/MonophonicEffectProcessor.h"

namespace vantor
{

MonophonicEffectProcessor::MonophonicEffectProcessor (MainController* mc, const juce::String& id)
    : EffectProcessor (mc, id, 1)
{
}

MonophonicEffectProcessor::~MonophonicEffectProcessor() = default;

void MonophonicEffectProcessor::renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    renderChainsForVoiceZero (startSample, numSamples);

    auto start = startSample;
    auto remaining = numSamples;

    while (remaining >= maxStepSize)
    {
        // 150 samples from 0 give steps at 0 and 64, and the call below takes the last 22 at 128.
        applyEffect (buffer, start, maxStepSize);
        start += maxStepSize;
        remaining -= maxStepSize;
    }

    if (remaining > 0)
        applyEffect (buffer, start, remaining);

    // A mono buffer shows its one channel on both sides.
    const auto rightChannel = buffer.getNumChannels() > 1 ? 1 : 0;
    setDisplayValue (1, getPeak (buffer, 0, startSample, numSamples));
    setDisplayValue (3, getPeak (buffer, rightChannel, startSample, numSamples));
}

void MonophonicEffectProcessor::startMonophonicVoice()
{
    startChainsForVoiceZero();
}

void MonophonicEffectProcessor::startMonophonicVoice (const VantorEvent&)
{
    // The virtual call also reaches a subclass that overrides only the version without an event.
    startMonophonicVoice();
}

void MonophonicEffectProcessor::stopMonophonicVoice()
{
    stopChainsForVoice (0);
}

void MonophonicEffectProcessor::resetMonophonicVoice()
{
    resetChainsForVoice (0);
}

} // namespace vantor
