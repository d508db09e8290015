#include "sampler/module/ModulatorSamplerVoice.h"

#include "core/tree/effects/EffectProcessorChain.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/module/PlayFromPurger.h"

#include <cmath>

namespace vantor
{

ModulatorSamplerVoice::ModulatorSamplerVoice (ModulatorSampler* owner)
    // The render buffer is pointed into the sampler's voice block (or given
    // storage of its own) by every prepare: nothing to make for it here.
    : ModulatorSynthVoice (owner, VoiceBuffer::setWhenPrepared),
      sampler (*owner),
      // The streaming buffers wait for the prepare: the sampler's map, read
      // after its voices were made, decides their data type.
      streamingVoice (owner->getMainController()->getSampleManager().getGlobalSampleThreadPool(),
                      SampleLoader::Buffers::madeWhenPrepared)
{
    streamingVoice.voiceIndex = getVoiceIndex();
    streamingVoice.setTemporaryVoiceBuffer (&sampler.getTemporaryVoiceBuffer(), &sampler.getStretchScratchBuffer());
    streamingVoice.setSharedScratch (&sampler.getConversionScratch());
}

ModulatorSamplerVoice::~ModulatorSamplerVoice() = default;

//==============================================================================
void ModulatorSamplerVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    setCurrentPlaybackSampleRate (sampleRate);
    takeVoiceBuffers (2, samplesPerBlock);

    if (sampleRate == -1.0)
        return;

    streamingVoice.prepareToPlay (sampleRate, samplesPerBlock);
}

void ModulatorSamplerVoice::takeVoiceBuffers (int numChannels, int samplesPerBlock)
{
    samplesPerBlock = StreamingSamplerVoice::limitBlockSize (samplesPerBlock);

    // The sampler's block holds at least the sizes asked for so far (it
    // never shrinks either).
    const auto wanted = juce::jmax (samplesPerBlock, voiceBuffer.getNumSamples());

    if (auto* part = sampler.getVoiceBlockPart (getVoiceIndex(), numChannels, wanted))
    {
        const auto samples = sampler.getVoiceSamplesPerPart();
        float* channels[2 * ModulatorSampler::maxChannels] = {};

        for (int c = 0; c < numChannels; ++c)
            channels[c] = part + (size_t) c * (size_t) samples;

        voiceBuffer.setDataToReferTo (channels, numChannels, samples);
        pitchScratch = part + (size_t) numChannels * (size_t) samples;
        pitchScratchSize = (size_t) samples + 8;
        usesSamplerBlock = true;
        return;
    }

    // A buffer that pointed into the sampler's block must not be kept by
    // setSize (it keeps storage of the same shape).
    if (usesSamplerBlock)
    {
        voiceBuffer = juce::AudioSampleBuffer (numChannels, 0);
        usesSamplerBlock = false;
    }

    if (samplesPerBlock > 0 && (voiceBuffer.getNumChannels() != numChannels || voiceBuffer.getNumSamples() < samplesPerBlock))
    {
        voiceBuffer.setSize (numChannels, wanted);
        voiceBuffer.clear();
    }

    const auto size = (size_t) voiceBuffer.getNumSamples() + 8;

    if (ownPitchScratchSize < size)
    {
        ownPitchScratch.allocate (size, false);
        ownPitchScratchSize = size;
    }

    pitchScratch = ownPitchScratch.get();
    pitchScratchSize = ownPitchScratchSize;
}

void ModulatorSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    const DebugLogger::ScopedPerformanceWarning warning (&sampler, DebugLogger::Location::SampleStart);

    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);
    waitingForPurge.store (false);
    voicePosition = 0.0;
    currentSound = dynamic_cast<ModulatorSamplerSound*> (s);

    if (currentSound == nullptr)
    {
        resetVoice();
        return;
    }

    const auto velocityByte = std::isfinite (velocity) ? juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f)) : 0;
    velocityGain = currentSound->getVelocityFadeGain (velocityByte);

    auto* sound = currentSound;

    if (lazyLoadJob != nullptr && sampler.isLazyLoading() && sound->hasEnabledMicWithoutPreload())
        scheduleLazyLoad (*sound, midiNoteNumber + getTransposeAmount(), velocity);
    else
        startNoteInternal (midiNoteNumber + getTransposeAmount(), velocity);

    // The sample display follows the last started voice (a start that
    // failed has reset the voice and with it the display values).
    if (currentSound != nullptr && sampler.isLastStartedVoice (this))
    {
        const auto* first = currentSound->getMicSample (0);
        const auto range = first != nullptr ? first->getSampleStartModulation() : 0;
        sampler.setLastStartedSound (currentSound, range > 0 ? (double) getStartOffset() / (double) range : 0.0);
    }

    if (sound->getEnvelope (ModulatorSamplerSound::LowPassEnvelope) != nullptr)
    {
        if (auto* bank = sampler.getEnvelopeFilter())
        {
            bank->setVoiceIndex (getVoiceIndex());
            bank->resetVoice();
        }
    }
}

int ModulatorSamplerVoice::getStartOffset() const noexcept
{
    const auto* mic = currentSound != nullptr ? currentSound->getMicSample (0) : nullptr;

    if (mic == nullptr)
        return 0;

    const auto range = (double) juce::jmax (0, mic->getSampleStartModulation());
    const auto value = (double) sampleStartValue;

    // A value that is no number starts at the sample start.
    if (! (value == value))
        return 0;

    if (value >= 0.0)
        return (int) std::floor (range * juce::jlimit (0.0, 1.0, value));

    if (range == 0.0)
        return 0;

    return (int) juce::jlimit (0.0, range, -value);
}

void ModulatorSamplerVoice::startNoteInternal (int midiNoteNumber, float velocity)
{
    auto* sound = currentSound;
    auto* mic = sound != nullptr ? sound->getMicSample (0) : nullptr;

    // A missing or purged sample has nothing to read.
    if (mic == nullptr || ! mic->isNormal())
    {
        resetVoice();
        return;
    }

    // Without pitch tracking every key plays the recorded pitch.
    const auto tracking = sampler.getAttribute (ModulatorSampler::PitchTracking) > 0.5f;
    const auto root = tracking ? sound->getRootNote() : midiNoteNumber;

    streamingVoice.setPitchFactor (midiNoteNumber, root, mic, sampler.getMainController()->getGlobalPitchFactor());
    streamingVoice.setSampleStartModValue (getStartOffset());
    streamingVoice.startNote (midiNoteNumber, velocity, mic, -1);

    if (! streamingVoice.isVoiceActiveNow())
    {
        resetVoice();
        return;
    }

    uptime = streamingVoice.getUptime();
    uptimeDelta = streamingVoice.getUptimeDelta();
    storeStartUptimeDelta();
    voicePosition = uptime;
}

//==============================================================================
const float* ModulatorSamplerVoice::getGainValues (int startSample) const
{
    auto& chains = getOwnerSynth()->getModulationChains();

    if (chains.size() <= ModulatorSynth::GainEntry)
        return nullptr;

    auto& gain = chains[ModulatorSynth::GainEntry];
    return gain.areValuesAtAudioRate() ? gain.getReadPointerForVoiceValues (startSample) : nullptr;
}

float ModulatorSamplerVoice::getConstantGainValue() const noexcept
{
    return getOwnerSynth()->getConstantGainModValue();
}

void ModulatorSamplerVoice::applyTempoSyncAndSoundPitch (const ModulatorSamplerSound& sound)
{
    if (sampler.isTempoSynced())
        setTimestretchRatio (sampler.getTimestretchRatioForVoice (getVoiceIndex()));

    auto pitchFactor = sound.getPitchFactor();

    if (auto* curve = sound.getEnvelope (ModulatorSamplerSound::PitchEnvelope))
        pitchFactor *= (double) curve->lookUpValue (voicePosition);

    uptimeDelta *= pitchFactor;
}

double ModulatorSamplerVoice::calculatePitchSteps (int startSample, int numSamples, bool streamed, const float*& steps)
{
    // The sample keeps to the ratio its buffers are sized for: the constant
    // step and every step with the pitch modulation on top of it. A streamed
    // sample's loader holds blocks at ratio 8 (a larger step would read past
    // the block's run and leave its end silent); one wholly in memory plays
    // up to what the shared temporary buffer holds (beyond it the buffer
    // would grow on this thread). A value that is not a number stays one:
    // the streaming voice ends on it.
    const auto limit = streamed ? StreamingSamplerVoice::maximumPitchRatio
                                : StreamingSamplerVoice::getRatioHeldBy (sampler.getTemporaryVoiceBuffer(), sampler.getLargestBlockSize());

    uptimeDelta = uptimeDelta > limit ? limit : uptimeDelta;
    steps = nullptr;
    const auto* pitch = getOwnerSynth()->getVoicePitchValues();

    if (pitch == nullptr || startSample < 0 || (size_t) (startSample + numSamples) > pitchScratchSize)
        return uptimeDelta * (double) numSamples;

    // The steps are floats: the largest one not above the limit, so that
    // the block's sum stays within it too.
    auto floatLimit = (float) limit;

    if ((double) floatLimit > limit)
        floatLimit = std::nextafter (floatLimit, 0.0f);

    double sum = 0.0;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const auto step = (float) (uptimeDelta * (double) pitch[i]);
        pitchScratch[(size_t) i] = step > floatLimit ? floatLimit : step;
        sum += (double) pitchScratch[(size_t) i];
    }

    steps = pitchScratch;
    return sum;
}

void ModulatorSamplerVoice::calculateBlock (int startSample, int numSamples)
{
    const DebugLogger::ScopedPerformanceWarning warning (&sampler, DebugLogger::Location::SampleRendering);

    // Waiting for its data (the start waits until the job has loaded it), or
    // its stretcher being primed on the loading thread: silent rather than
    // late.
    if ((waitingForPurge.load() && ! resumeAfterLazyLoad()) || isPrimedOffAudioThread (streamingVoice))
    {
        voiceBuffer.clear (startSample, numSamples);
        return;
    }

    auto* sound = currentSound;

    if (sound == nullptr || ! streamingVoice.isVoiceActiveNow())
    {
        voiceBuffer.clear (startSample, numSamples);
        resetVoice();
        return;
    }

    // The synth prepared the step of this block (start step, event pitch,
    // constant pitch modulation); the sound's pitch and its curve come on top.
    applyTempoSyncAndSoundPitch (*sound);

    const auto* mic = streamingVoice.getLoadedSound();
    const float* steps = nullptr;
    streamingVoice.setSamplesToRead (calculatePitchSteps (startSample, numSamples, mic != nullptr && ! mic->hasEntireSampleLoaded(), steps));
    streamingVoice.setPitchData (steps);
    streamingVoice.setUptimeDelta (uptimeDelta);

    voiceBuffer.clear (startSample, numSamples);
    streamingVoice.renderNextBlock (voiceBuffer, startSample, numSamples);
    runDebugLoggerChecks (startSample, numSamples);

    // A priming block was queued (or the loading thread's run ends the
    // note): the block stays as rendered.
    if (isPrimedOffAudioThread (streamingVoice))
        return;

    const auto oldPosition = voicePosition;
    const auto newPosition = streamingVoice.getUptime();
    auto constantGain = 1.0f;

    if (auto* curve = sound->getEnvelope (ModulatorSamplerSound::GainEnvelope))
    {
        const auto from = curve->lookUpValue (oldPosition);
        const auto to = curve->lookUpValue (newPosition);

        if (std::abs (from - to) < 0.001f)
        {
            constantGain = from;
        }
        else
        {
            for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
                voiceBuffer.applyGainRamp (c, startSample, numSamples, from, to);
        }
    }

    voicePosition = newPosition;
    uptime = newPosition;

    // The sample ended (or the disk was late): the rest runs on what the
    // streaming voice left.
    if (! streamingVoice.isVoiceActiveNow())
        resetVoice();

    const auto numChannels = juce::jmin (2, voiceBuffer.getNumChannels());

    if (const auto* values = getGainValues (startSample))
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), values, numSamples);

    if (const auto* fade = calculateCrossfadeModulation (startSample, numSamples))
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), fade, numSamples);

    const auto gain = constantGain * getConstantGainValue() * getGroupGain() * sound->getLinearGain()
                      * sound->getNormalizationGain() * velocityGain;
    const auto left = gain * sound->getChannelBalanceGain (false);
    const auto right = gain * sound->getChannelBalanceGain (true);

    if (left != 1.0f)
        voiceBuffer.applyGain (0, startSample, numSamples, left);

    if (right != 1.0f && numChannels > 1)
        voiceBuffer.applyGain (1, startSample, numSamples, right);

    if (auto* curve = sound->getEnvelope (ModulatorSamplerSound::LowPassEnvelope))
    {
        if (auto* bank = sampler.getEnvelopeFilter())
        {
            bank->setVoiceIndex (getVoiceIndex());
            bank->process ((double) curve->lookUpValue (oldPosition), voiceBuffer, startSample, numSamples);
        }
    }

    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    if (sampler.isLastStartedVoice (this))
        updateDisplayPosition (streamingVoice);
}

void ModulatorSamplerVoice::runDebugLoggerChecks (int startSample, int numSamples) const noexcept
{
    // While a logging run is active: an assertion when the streaming voice
    // has no sound, and the logger's audio check of both channels of the
    // range as the streaming voice rendered them. The records go into the
    // logger's fixed queues (no allocation, lock or wait).
    auto* logger = DebugLogger::getActiveLogger (&sampler);

    if (logger == nullptr)
        return;

    constexpr auto location = (int) DebugLogger::Location::SampleRendering;
    logger->checkAssertion (&sampler, location, streamingVoice.getLoadedSound() != nullptr, 0.0);
    logger->checkAudioBuffer (&sampler, location, voiceBuffer, startSample, numSamples);
}

//==============================================================================
double ModulatorSamplerVoice::getDisplayPosition (const StreamingSamplerSound* mic, double position, bool readingReleaseStart) noexcept
{
    if (mic == nullptr || mic->getSampleLength() <= 0 || ! std::isfinite (position))
        return -1.0;

    const auto reversed = mic->isReversed();
    const auto start = (juce::int64) mic->getSampleStart();
    const auto end = (juce::int64) mic->getSampleEnd();
    const auto loopStart = (juce::int64) mic->getLoopStart();
    const auto loopEnd = (juce::int64) mic->getLoopEnd();
    const auto loopLength = loopEnd - loopStart;
    auto e = position;

    if (mic->isLoopEnabled() && loopLength > 0 && ! readingReleaseStart)
    {
        // Hours of looping stay far inside the range of int64.
        auto p = (juce::int64) juce::jlimit (-1.0e15, 1.0e15, position);

        const auto wrap = [loopLength] (juce::int64 v)
        {
            const auto r = v % loopLength;
            return r < 0 ? r + loopLength : r;
        };

        if (! reversed)
        {
            if (p + start > loopEnd)
                p = loopStart + wrap (p + start - loopStart) - start;
        }
        else if (p > end - loopStart)
        {
            p = end + wrap (p + loopEnd - end) - loopEnd;
        }

        e = (double) p;
    }

    const auto fraction = e / (double) mic->getSampleLength();
    return reversed ? 1.0 - fraction : fraction;
}

void ModulatorSamplerVoice::updateDisplayPosition (const StreamingSamplerVoice& v)
{
    const auto* mic = currentSound != nullptr ? currentSound->getMicSample (0) : nullptr;

    if (mic == nullptr)
        return;

    const auto position = getDisplayPosition (mic, voicePosition, v.getLoader().getReleaseMode() == 1);

    if (position >= 0.0)
        sampler.setCurrentSamplePosition (position);
}

//==============================================================================
const float* ModulatorSamplerVoice::calculateCrossfadeModulation (int startSample, int numSamples)
{
    if (sampler.getAttribute (ModulatorSampler::CrossfadeGroups) < 0.5f || currentSound == nullptr)
        return nullptr;

    return sampler.calculateCrossfadeModulation (getVoiceIndex(), startSample, numSamples, currentSound->getRoundRobinGroup() - 1);
}

float ModulatorSamplerVoice::getGroupGain() const noexcept
{
    return sampler.getGroupGain();
}

//==============================================================================
void ModulatorSamplerVoice::jumpToReleaseStart()
{
    streamingVoice.setReleaseStartPending();
}

void ModulatorSamplerVoice::setNonRealtime (bool shouldBeNonRealtime)
{
    nonRealtime = shouldBeNonRealtime;
    streamingVoice.setNonRealtime (shouldBeNonRealtime);
}

void ModulatorSamplerVoice::setStreamingBufferSize (int numSamples)
{
    streamingVoice.setBufferSize (numSamples);
}

float ModulatorSamplerVoice::takeDiskUsage()
{
    return streamingVoice.getLoader().getDiskUsage();
}

bool ModulatorSamplerVoice::isPrimedOffAudioThread (const StreamingSamplerVoice& v) noexcept
{
    const auto& loader = v.getLoader();
    return loader.getBackgroundVoice() != nullptr || loader.isStopDeferred();
}

bool ModulatorSamplerVoice::isBusyOffAudioThread() const noexcept
{
    return streamingVoice.getLoader().isPrimingBusy();
}

bool ModulatorSamplerVoice::staysBusyWhenEnded() const noexcept
{
    return streamingVoice.getLoader().isPrimingRunning();
}

int ModulatorSamplerVoice::getStreamingBufferMemory() const
{
    return streamingVoice.getLoader().getActualBufferSize() * 4;
}

void ModulatorSamplerVoice::setStreamingBufferDataType (bool floatingPoint)
{
    streamingVoice.getLoader().setStreamingBufferDataType (floatingPoint);
}

void ModulatorSamplerVoice::setTimestretchOptions (const TimestretchOptions& options)
{
    streamingVoice.enableTimeStretch (options.mode != TimestretchOptions::Mode::Disabled, options.preferredEngine);
    streamingVoice.setStretchMode (options.skipLatency ? 2 : 3);
    streamingVoice.setTonality (std::isfinite (options.tonality) ? juce::jlimit (0.0, 1.0, options.tonality) : 0.0);
}

void ModulatorSamplerVoice::setTimestretchRatio (double ratio) noexcept
{
    if (std::isfinite (ratio))
        streamingVoice.setStretchRatio (juce::jlimit (0.0625, 2.0, ratio));
}

//==============================================================================
void ModulatorSamplerVoice::resetVoice()
{
    waitingForPurge.store (false);

    const auto note = getCurrentlyPlayingNote();

    if (note >= 0 && sampler.isLastStartedVoice (this))
        sampler.clearLastStartedVoice (note + getTransposeAmount());

    streamingVoice.resetVoice();
    currentSound = nullptr;
    voicePosition = 0.0;
    ModulatorSynthVoice::resetVoice();
}

} // namespace vantor
