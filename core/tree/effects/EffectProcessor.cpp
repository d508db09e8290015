/*
 * Shared base code for effects: silence and peak measurement, the length of the suspension delay,
 * and the handling of the modulation chains. The chains live in modChains, which
 * finaliseModulationChains() completes and links to this effect. After that, events and voice
 * starts are passed on to them and rendering fills their values. Effects that render without
 * separate voices use voice 0 as their only voice.
 */
#include "core/tree/effects/EffectProcessor.h"

#include "core/tree/synth/ModulatorSynth.h"

#include <cmath>
#include <cstdint>

namespace vantor
{

namespace
{

bool exceeds (float left, float right, float threshold) noexcept
{
    return std::abs (left) > threshold || std::abs (right) > threshold;
}

// Half-way values go to the even neighbour.
int roundHalfToEven (double x) noexcept
{
    // floor() and the 64-bit parity test give 62.5 -> 62 and 63.5 -> 64.
    const auto lower = std::floor (x);
    const auto fraction = x - lower;
    auto result = (std::int64_t) lower;

    if (fraction > 0.5 || (fraction == 0.5 && (result % 2) != 0))
        ++result;

    return (int) result;
}

} // namespace

//==============================================================================
float EffectProcessor::getSilenceThreshold() noexcept
{
    // 10 to the power of -4.5 is about 0.0000316, or -90 dB; it is computed once, on the first
    // call.
    static const float threshold = std::pow (10.0f, -4.5f);
    return threshold;
}

bool EffectProcessor::isSilent (const juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
{
    const auto numChannels = buffer.getNumChannels();

    // An empty or out-of-range request reads no samples and counts as silent.
    if (numChannels <= 0 || numSamples <= 0 || startSample < 0 || startSample + numSamples > buffer.getNumSamples())
        return true;

    const auto threshold = getSilenceThreshold();
    const float* left = buffer.getReadPointer (0, startSample);
    // A mono buffer is compared with itself; channels after the second are not looked at.
    const float* right = buffer.getReadPointer (numChannels > 1 ? 1 : 0, startSample);

    int i = 0;

    // One by one up to the first 16-byte boundary of the left channel.
    while (i < numSamples && (reinterpret_cast<std::uintptr_t> (left + i) & 15) != 0)
    {
        if (exceeds (left[i], right[i], threshold))
            return false;

        ++i;
    }

    // Groups of four.
    for (; i + 4 <= numSamples; i += 4)
    {
        float sum = 0.0f;

        // Adds the louder side of each of the four frames. The sum is tested, so a group is
        // stricter than single samples: four frames at 0.3 times the threshold give 1.2 and count
        // as sound.
        for (int k = 0; k < 4; ++k)
            sum += juce::jmax (std::abs (left[i + k]), std::abs (right[i + k]));

        if (sum > threshold)
            return false;
    }

    // What is left after the last full group, one by one.
    for (; i < numSamples; ++i)
        if (exceeds (left[i], right[i], threshold))
            return false;

    return true;
}

float EffectProcessor::getPeak (const juce::AudioSampleBuffer& buffer, int channel, int startSample, int numSamples) noexcept
{
    if (! juce::isPositiveAndBelow (channel, buffer.getNumChannels()) || numSamples <= 0 || startSample < 0
        || startSample + numSamples > buffer.getNumSamples())
        return 0.0f;

    return buffer.getMagnitude (channel, startSample, numSamples);
}

// Converts 500 ms into blocks. At 48000 Hz, 384 samples last 8 ms, so 62.5 rounds to 62. Blocks
// shorter than 1 ms count as 1 ms, which caps the result at 500.
int EffectProcessor::calculateSuspensionBlockCount (double sampleRate, int blockSize) noexcept
{
    if (sampleRate <= 0.0)
        return 86;

    const auto blockLengthMs = (double) blockSize / sampleRate * 1000.0;
    return roundHalfToEven (500.0 / juce::jmax (blockLengthMs, 1.0));
}

//==============================================================================
EffectProcessor::EffectProcessor (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
}

EffectProcessor::~EffectProcessor() = default;

void EffectProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (sampleRate, samplesPerBlock);

    // A rate of 0 would make the block endless; it counts as not known yet.
    if (sampleRate > 0.0)
        suspensionBlockCount = calculateSuspensionBlockCount (sampleRate, samplesPerBlock);

    // Looked up again on each prepare; without an owner the flag becomes false.
    auto* owner = getParentProcessor (true);
    inSendContainer = owner != nullptr && owner->getType() == juce::Identifier ("SendContainer");

    for (auto* bc : modChains)
        bc->prepareToPlay (sampleRate, samplesPerBlock);
}

void EffectProcessor::handleVantorEvent (const VantorEvent& e)
{
    for (auto* bc : modChains)
        if (bc->getChain()->hasAnyActiveModulator())
            bc->handleVantorEvent (e);
}

void EffectProcessor::finaliseModulationChains()
{
    // The slots are updated before finalise(), and the flag is set last, once each chain has its
    // parent.
    updateParameterSlots();
    modChains.finalise();

    for (auto* bc : modChains)
        bc->getChain()->setParentProcessor (this);

    finalised = true;
}

//==============================================================================
void EffectProcessor::renderChainsForVoiceZero (int startSample, int numSamples)
{
    for (auto* bc : modChains)
    {
        auto* chain = bc->getChain();

        if (! chain->hasAnyActiveModulator())
        {
            // Without an active modulator nothing is calculated, so the constant is reset to keep
            // old values from staying in use.
            bc->resetConstantValue();
            continue;
        }

        bc->calculateMonophonicModulationValues (startSample, numSamples);
        // The monophonic values come first, then those of voice 0; the expansion below works on
        // the voice values and so has to follow both.
        bc->calculateModulationValuesForCurrentVoice (0, startSample, numSamples);

        if (bc->options.expandToAudioRate)
            bc->expandVoiceValuesToAudioRate (0, startSample, numSamples);
    }
}

void EffectProcessor::startChainsForVoiceZero()
{
    for (auto* bc : modChains)
        bc->startVoice (0);
}

void EffectProcessor::stopChainsForVoice (int voiceIndex)
{
    for (auto* bc : modChains)
        if (bc->getChain()->hasVoiceModulators())
            bc->stopVoice (voiceIndex);
}

void EffectProcessor::resetChainsForVoice (int voiceIndex)
{
    for (auto* bc : modChains)
    {
        auto* chain = bc->getChain();

        // Only active envelopes need the chain reset, but the start value and the monophonic
        // constant are restored for every chain.
        if (chain->hasActiveEnvelopes())
            chain->reset (voiceIndex);

        bc->setStartValue (voiceIndex, 0.0f);
        bc->setMonophonicConstant (chain->getNeutralValue());
    }
}

juce::Path EffectProcessor::createSymbol (int kind)
{
    juce::Path p;

    // A box with a wave through it; one, two or three waves by kind.
    p.addRoundedRectangle (0.0f, 0.0f, 100.0f, 100.0f, 10.0f);

    // Kinds below 0 draw one wave and kinds above 2 draw three; three waves sit at heights 25, 50
    // and 75.
    const auto numWaves = juce::jlimit (1, 3, kind + 1);

    for (int w = 0; w < numWaves; ++w)
    {
        const auto y = 100.0f * (float) (w + 1) / (float) (numWaves + 1);
        juce::Path wave;
        wave.startNewSubPath (15.0f, y);
        wave.quadraticTo (32.5f, y - 15.0f, 50.0f, y);
        wave.quadraticTo (67.5f, y + 15.0f, 85.0f, y);

        juce::Path stroked;
        juce::PathStrokeType (4.0f).createStrokedPath (stroked, wave);
        p.addPath (stroked);
    }

    // With even-odd filling, the strokes inside the box become holes; non-zero winding could fill
    // them in.
    p.setUsingNonZeroWinding (false);
    return p;
}

} // namespace vantor
