#include "sampler/module/ModulatorSamplerVoice.h"

#include "core/tree/EffectProcessorChain.h"
#include "frontend/MainController.h"
#include "frontend/SampleManager.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/module/PlayFromPurger.h"
#include "sampler/sound/SampleIds.h"

#include <cmath>

namespace vantor
{

ModulatorSamplerVoice::ModulatorSamplerVoice (ModulatorSampler* owner)
    : ModulatorSynthVoice (owner),
      sampler (*owner),
      streamingVoice (owner->getMainController()->getSampleManager().getGlobalSampleThreadPool())
{
    streamingVoice.voiceIndex = getVoiceIndex();
}

void ModulatorSamplerVoice::setStreamingBufferDataType (bool useFloat)
{
    streamingVoice.getLoader().setStreamingBufferDataType (useFloat);
}

void ModulatorSamplerVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);
    streamingVoice.prepareToPlay (sampleRate, samplesPerBlock);
    pitchScratch.assign ((size_t) juce::jmax (0, samplesPerBlock) + 8, 0.0f);
}

void ModulatorSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);
    waitingForPurge.store (false);

    auto* sound = dynamic_cast<ModulatorSamplerSound*> (s);

    if (sound != nullptr && lazyLoadJob != nullptr && sampler.isLazyLoading() && sound->hasEnabledMicWithoutPreload())
    {
        scheduleLazyLoad (*sound, midiNoteNumber + getTransposeAmount(), velocity);
        return;
    }

    startNoteInternal (midiNoteNumber + getTransposeAmount(), velocity);
}

void ModulatorSamplerVoice::startNoteInternal (int midiNoteNumber, float velocity)
{
    auto* sound = dynamic_cast<ModulatorSamplerSound*> (getCurrentlyPlayingSound().get());
    StreamingSamplerSound* mic = nullptr;

    if (sound != nullptr)
    {
        for (int i = 0; i < sound->getNumMicSamples() && i < sampler.getNumMicPositions(); ++i)
        {
            if (sampler.getChannelData (i).enabled.load())
            {
                mic = sound->getMicSample (i);
                break;
            }
        }
    }

    if (mic == nullptr || ! mic->isNormal())
    {
        resetVoice();
        return;
    }

    streamingVoice.setTemporaryVoiceBuffer (&sampler.getTemporaryVoiceBuffer(), &sampler.getStretchScratchBuffer());

    const auto root = sound->getRootNote();
    const auto note = sampler.getAttribute (ModulatorSampler::PitchTracking) > 0.5f ? midiNoteNumber : root;

    streamingVoice.setPitchFactor (note, root, mic, sound->getPitchFactor());
    streamingVoice.setSampleStartModValue (getStartOffset());
    streamingVoice.startNote (midiNoteNumber, velocity, mic, 0);

    lowPassTable = sound->getEnvelope (ModulatorSamplerSound::LowPassEnvelope);
    lowPassStart = mic->getSampleStart();
    lowPassEnd = mic->getSampleEnd();

    if (lowPassTable != nullptr)
    {
        if (auto* bank = sampler.getEnvelopeFilter())
        {
            bank->setVoiceIndex (getVoiceIndex());
            bank->resetVoice();
        }
    }

    soundGain = sound->getLinearGain() * sound->getNormalizationGain();
    setUptimeDelta (streamingVoice.getUptimeDelta());
    storeStartUptimeDelta();
}

int ModulatorSamplerVoice::getStartOffset() const noexcept
{
    auto* sound = dynamic_cast<ModulatorSamplerSound*> (getCurrentlyPlayingSound().get());

    if (sound == nullptr)
        return 0;

    if (sampleStartValue < 0.0f)
        return (int) juce::jlimit (0.0f, 2.0e9f, -sampleStartValue);

    return juce::roundToInt (juce::jlimit (0.0f, 1.0f, sampleStartValue) * (float) sound->getPropertyAsInt (SampleIds::SampleStartMod));
}

void ModulatorSamplerVoice::calculateBlock (int startSample, int numSamples)
{
    if (waitingForPurge.load() && ! resumeAfterLazyLoad())
    {
        voiceBuffer.clear (startSample, numSamples);
        return;
    }

    if (! streamingVoice.isVoiceActiveNow())
    {
        resetVoice();
        return;
    }

    voiceBuffer.clear (startSample, numSamples);

    if (sampler.isTempoSynced())
        setTimestretchRatio (sampler.getTimestretchRatioForVoice (getVoiceIndex()));

    const auto* pitch = getOwnerSynth()->getVoicePitchValues();
    const auto delta = streamingVoice.getUptimeDelta();
    double toRead = delta * numSamples;

    if (pitch != nullptr && (int) pitchScratch.size() >= numSamples)
    {
        toRead = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            pitchScratch[(size_t) i] = (float) (delta * pitch[startSample + i]);
            toRead += pitchScratch[(size_t) i];
        }

        streamingVoice.setPitchData (pitchScratch.data());
    }
    else
    {
        streamingVoice.setPitchData (nullptr);
    }

    streamingVoice.setSamplesToRead (toRead);
    const auto positionBefore = streamingVoice.getUptime();
    streamingVoice.renderNextBlock (voiceBuffer, startSample, numSamples);
    applyLowPassEnvelope (positionBefore, startSample, numSamples);

    const auto* fade = calculateCrossfadeModulation (startSample, numSamples);
    const auto gain = soundGain * sampler.getGroupGain();

    for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
    {
        auto* d = voiceBuffer.getWritePointer (c, startSample);
        juce::FloatVectorOperations::multiply (d, gain, numSamples);

        if (fade != nullptr)
            juce::FloatVectorOperations::multiply (d, fade, numSamples);
    }

    applyGainModulation (startSample, numSamples);
    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    if (! streamingVoice.isVoiceActiveNow())
        resetVoice();
}

void ModulatorSamplerVoice::applyLowPassEnvelope (double position, int startSample, int numSamples) noexcept
{
    auto* bank = sampler.getEnvelopeFilter();

    if (lowPassTable == nullptr || bank == nullptr)
        return;

    // The curve spans the sample file; the voice counts from the sample start.
    const auto length = (double) juce::jmax (1, lowPassEnd);
    const auto x = juce::jlimit (0.0, 1.0, ((double) lowPassStart + juce::jmax (0.0, position)) / length);
    const auto v = (double) lowPassTable->getTable().getValueAt (x);
    const auto frequency = (1.0 - std::pow (juce::jlimit (0.0, 1.0, 1.0 - v), 0.2)) * 20000.0;

    bank->setVoiceIndex (getVoiceIndex());
    bank->process (frequency, voiceBuffer, startSample, numSamples);
}

const float* ModulatorSamplerVoice::calculateCrossfadeModulation (int startSample, int numSamples)
{
    if (sampler.getAttribute (ModulatorSampler::CrossfadeGroups) < 0.5f)
        return nullptr;

    auto* sound = dynamic_cast<ModulatorSamplerSound*> (getCurrentlyPlayingSound().get());

    if (sound == nullptr)
        return nullptr;

    return sampler.calculateCrossfadeModulation (getVoiceIndex(), startSample, numSamples, sound->getRoundRobinGroup() - 1);
}

void ModulatorSamplerVoice::setTimestretchOptions (const TimestretchOptions& options)
{
    streamingVoice.enableTimeStretch (options.mode != TimestretchOptions::Mode::Disabled, options.preferredEngine);
    streamingVoice.setStretchMode (options.skipLatency ? 2 : 3);
    streamingVoice.setTonality (juce::jlimit (0.0, 1.0, options.tonality));
}

void ModulatorSamplerVoice::setTimestretchRatio (double ratio) noexcept
{
    if (std::isfinite (ratio))
        streamingVoice.setStretchRatio (juce::jlimit (0.0625, 2.0, ratio));
}

void ModulatorSamplerVoice::resetVoice()
{
    waitingForPurge.store (false);
    streamingVoice.resetVoice();
    lowPassTable = nullptr;
    ModulatorSynthVoice::resetVoice();
}

} // namespace vantor
