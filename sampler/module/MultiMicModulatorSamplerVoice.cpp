#include "sampler/module/MultiMicModulatorSamplerVoice.h"

#include "core/tree/EffectProcessorChain.h"
#include "frontend/MainController.h"
#include "frontend/SampleManager.h"
#include "sampler/module/ModulatorSampler.h"

#include <array>
#include <cmath>

namespace vantor
{

MultiMicModulatorSamplerVoice::MultiMicModulatorSamplerVoice (ModulatorSampler* owner, int numPositions)
    : ModulatorSamplerVoice (owner)
{
    auto* pool = owner->getMainController()->getSampleManager().getGlobalSampleThreadPool();
    const auto rate = owner->getSampleRate();
    const auto blockSize = owner->getLargestBlockSize();

    for (int i = 0; i < juce::jlimit (1, ModulatorSampler::maxChannels, numPositions); ++i)
    {
        auto v = std::make_unique<StreamingSamplerVoice> (pool);

        if (rate != -1.0)
            v->prepareToPlay (rate, blockSize);

        v->setBufferSize (owner->getStreamingBufferSize());
        v->setTemporaryVoiceBuffer (&owner->getTemporaryVoiceBuffer(), &owner->getStretchScratchBuffer());
        positions.push_back (std::move (v));
    }

    positions.front()->voiceIndex = getVoiceIndex();
}

MultiMicModulatorSamplerVoice::~MultiMicModulatorSamplerVoice() = default;

void MultiMicModulatorSamplerVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);

    const auto numChannels = 2 * getNumPositions();

    if (samplesPerBlock > 0 && (voiceBuffer.getNumChannels() != numChannels || voiceBuffer.getNumSamples() < samplesPerBlock))
    {
        voiceBuffer.setSize (numChannels, samplesPerBlock);
        voiceBuffer.clear();
    }

    steps.assign ((size_t) juce::jmax (0, samplesPerBlock) + 8, 0.0f);

    if (sampleRate == -1.0)
        return;

    for (auto& v : positions)
        v->prepareToPlay (sampleRate, samplesPerBlock);
}

void MultiMicModulatorSamplerVoice::startNoteInternal (int midiNoteNumber, float velocity)
{
    auto* sound = dynamic_cast<ModulatorSamplerSound*> (getCurrentlyPlayingSound().get());

    if (sound == nullptr)
    {
        resetVoice();
        return;
    }

    const auto offset = getStartOffset();
    const auto root = sampler.getAttribute (ModulatorSampler::PitchTracking) > 0.5f ? sound->getRootNote() : midiNoteNumber;
    bool started = false;

    for (int i = 0; i < getNumPositions(); ++i)
    {
        auto* mic = sound->getMicSample (i);

        if (mic == nullptr || ! mic->isNormal())
            continue;

        auto& v = *positions[(size_t) i];
        v.setTemporaryVoiceBuffer (&sampler.getTemporaryVoiceBuffer(), &sampler.getStretchScratchBuffer());
        v.setPitchFactor (midiNoteNumber, root, mic, sound->getPitchFactor());
        v.setSampleStartModValue (offset);
        v.startNote (midiNoteNumber, velocity, mic, 0);

        if (v.isVoiceActiveNow() && ! started)
        {
            setUptimeDelta (v.getUptimeDelta());
            started = true;
        }
    }

    if (! started)
    {
        resetVoice();
        return;
    }

    const auto velocityGain = sound->getVelocityFadeGain (juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f)));
    constantGain = sound->getLinearGain() * sound->getNormalizationGain() * velocityGain;
    storeStartUptimeDelta();
}

void MultiMicModulatorSamplerVoice::calculateBlock (int startSample, int numSamples)
{
    auto& first = *positions.front();

    if ((waitingForPurge.load() && ! resumeAfterLazyLoad()) || first.getLoader().getBackgroundVoice() != nullptr)
    {
        voiceBuffer.clear (startSample, numSamples);
        return;
    }

    auto* sound = dynamic_cast<ModulatorSamplerSound*> (getCurrentlyPlayingSound().get());

    if (sound == nullptr)
    {
        voiceBuffer.clear (startSample, numSamples);
        resetVoice();
        return;
    }

    if (sampler.isTempoSynced())
        setTimestretchRatio (sampler.getTimestretchRatioForVoice (getVoiceIndex()));

    // Every position reads the same number of source samples.
    const auto* pitch = getOwnerSynth()->getVoicePitchValues();
    const float* pitchSteps = nullptr;
    double delta = 0.0;

    for (auto& v : positions)
    {
        if (v->isVoiceActiveNow())
        {
            delta = v->getUptimeDelta();
            break;
        }
    }

    auto toRead = delta * numSamples;

    if (pitch != nullptr && (int) steps.size() >= numSamples)
    {
        toRead = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            steps[(size_t) i] = (float) (delta * pitch[startSample + i]);
            toRead += steps[(size_t) i];
        }

        pitchSteps = steps.data();
    }

    voiceBuffer.clear (startSample, numSamples);

    auto* const* channels = voiceBuffer.getArrayOfWritePointers();
    std::array<bool, ModulatorSampler::maxChannels> played {};
    bool anyEnded = false;
    bool anyPlayed = false;

    for (int i = 0; i < getNumPositions() && 2 * i + 1 < voiceBuffer.getNumChannels(); ++i)
    {
        auto& v = *positions[(size_t) i];

        if (! v.isVoiceActiveNow())
            continue;

        // A view of the position's channel pair (no allocation).
        juce::AudioSampleBuffer pair (channels + 2 * i, 2, voiceBuffer.getNumSamples());
        v.setPitchData (pitchSteps);
        v.setSamplesToRead (toRead);
        v.renderNextBlock (pair, startSample, numSamples);
        played[(size_t) i] = true;
        anyPlayed = true;

        if (! v.isVoiceActiveNow())
            anyEnded = true;
    }

    // The gain modulation, the group fade, then the constant gains with the
    // balance.
    auto& chains = getOwnerSynth()->getModulationChains();
    const float* gainValues = nullptr;
    auto gain = constantGain * sampler.getGroupGain();

    if (chains.size() > 0)
    {
        auto& gainEntry = chains[ModulatorSynth::GainEntry];

        if (gainEntry.areValuesAtAudioRate())
            gainValues = gainEntry.getReadPointerForVoiceValues (startSample);

        if (gainValues == nullptr)
            gain *= gainEntry.getConstantModulationValue();
    }

    const auto* fade = calculateCrossfadeModulation (startSample, numSamples);
    const auto left = gain * sound->getChannelBalanceGain (false);
    const auto right = gain * sound->getChannelBalanceGain (true);

    for (int i = 0; i < getNumPositions() && 2 * i + 1 < voiceBuffer.getNumChannels(); ++i)
    {
        if (! played[(size_t) i])
            continue;

        for (int c = 0; c < 2; ++c)
        {
            auto* d = channels[2 * i + c] + startSample;

            if (gainValues != nullptr)
                juce::FloatVectorOperations::multiply (d, gainValues, numSamples);

            if (fade != nullptr)
                juce::FloatVectorOperations::multiply (d, fade, numSamples);

            const auto g = c == 0 ? left : right;

            if (g != 1.0f)
                juce::FloatVectorOperations::multiply (d, g, numSamples);
        }
    }

    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    if (anyEnded || ! anyPlayed)
        resetVoice();
}

void MultiMicModulatorSamplerVoice::resetVoice()
{
    for (auto& v : positions)
        v->resetVoice();

    ModulatorSamplerVoice::resetVoice();
}

void MultiMicModulatorSamplerVoice::jumpToReleaseStart()
{
    for (auto& v : positions)
        v->setReleaseStartPending();
}

void MultiMicModulatorSamplerVoice::setStreamingBufferSize (int numSamples)
{
    for (auto& v : positions)
        v->setBufferSize (numSamples);
}

void MultiMicModulatorSamplerVoice::setStreamingBufferDataType (bool useFloat)
{
    for (auto& v : positions)
        v->getLoader().setStreamingBufferDataType (useFloat);
}

void MultiMicModulatorSamplerVoice::setNonRealtime (bool shouldBeNonRealtime)
{
    for (auto& v : positions)
        v->setNonRealtime (shouldBeNonRealtime);
}

void MultiMicModulatorSamplerVoice::setTimestretchOptions (const TimestretchOptions& options)
{
    for (auto& v : positions)
    {
        v->enableTimeStretch (options.mode != TimestretchOptions::Mode::Disabled, {});
        v->setStretchMode (options.skipLatency ? 2 : 3);
        v->setTonality (juce::jlimit (0.0, 1.0, options.tonality));
    }
}

void MultiMicModulatorSamplerVoice::setTimestretchRatio (double ratio) noexcept
{
    if (! std::isfinite (ratio))
        return;

    for (auto& v : positions)
        v->setStretchRatio (juce::jlimit (0.0625, 2.0, ratio));
}

float MultiMicModulatorSamplerVoice::takeDiskUsage()
{
    float sum = 0.0f;

    for (auto& v : positions)
        sum += v->getLoader().getDiskUsage();

    return sum;
}

int MultiMicModulatorSamplerVoice::getStreamingBufferMemory() const
{
    int sum = 0;

    for (const auto& v : positions)
        sum += v->getLoader().getActualBufferSize() * 4;

    return sum;
}

} // namespace vantor
