/*
 * Plays one sound through several streaming voices at once, each writing its own channel pair of
 * the shared voice buffer. A start passes the same note, offset and pitch factor to the positions
 * with a usable mic sample, and the first one that runs supplies the position and step the voice
 * continues from. A block computes one set of pitch steps, renders the running positions with it,
 * applies the common gains to the pairs just written and hands the buffer to the effect chain. The
 * voice ends as a whole once one position ends. The remaining methods pass a setting to the
 * positions or gather their state.
 */
#include "sampler/module/MultiMicModulatorSamplerVoice.h"

#include "core/tree/effects/EffectProcessorChain.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/module/ModulatorSampler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantor
{

// The count is clamped to 1 ... maxChannels, so positions.front() exists even for a request of 0,
// and the fixed array in calculateBlock has an entry for every position.
MultiMicModulatorSamplerVoice::MultiMicModulatorSamplerVoice (ModulatorSampler* owner, int numPositions)
    : ModulatorSamplerVoice (owner)
{
    auto* pool = owner->getMainController()->getSampleManager().getGlobalSampleThreadPool();
    const auto rate = owner->getSampleRate();
    const auto blockSize = owner->getLargestBlockSize();

    for (int i = 0; i < juce::jlimit (1, ModulatorSampler::maxChannels, numPositions); ++i)
    {
        auto v = std::make_unique<StreamingSamplerVoice> (pool, SampleLoader::Buffers::madeWhenPrepared);
        v->setSharedScratch (&owner->getConversionScratch());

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
    setCurrentPlaybackSampleRate (sampleRate);

    // Two channels per mic position; the pitch steps are kept at the
    // block's indexes.
    takeVoiceBuffers (2 * getNumPositions(), samplesPerBlock);

    // The rate and the voice buffers are already taken at this point; a rate of -1 only leaves the
    // streaming voices as they were.
    if (sampleRate == -1.0)
        return;

    for (auto& v : positions)
        v->prepareToPlay (sampleRate, samplesPerBlock);
}

void MultiMicModulatorSamplerVoice::startNoteInternal (int midiNoteNumber, float velocity)
{
    auto* sound = currentSound;

    if (sound == nullptr)
    {
        resetVoice();
        return;
    }

    const auto offset = getStartOffset();

    // Without pitch tracking every key plays the recorded pitch.
    const auto tracking = sampler.getAttribute (ModulatorSampler::PitchTracking) > 0.5f;
    // Using the note as its own root makes the distance 0: note 72 with root 60 is 12 semitones up
    // with tracking, and none without.
    const auto root = tracking ? sound->getRootNote() : midiNoteNumber;
    bool started = false;

    for (int i = 0; i < getNumPositions(); ++i)
    {
        auto* mic = sound->getMicSample (i);

        // Mic index and position index are the same, so a skipped sample never shifts the others
        // to a different channel pair.
        if (mic == nullptr || ! mic->isNormal())
            continue;

        // The sound's pitch and its curve are applied per block.
        auto& v = *positions[(size_t) i];
        v.setTemporaryVoiceBuffer (&sampler.getTemporaryVoiceBuffer(), &sampler.getStretchScratchBuffer());
        v.setPitchFactor (midiNoteNumber, root, mic, sampler.getMainController()->getGlobalPitchFactor());
        v.setSampleStartModValue (offset);
        v.startNote (midiNoteNumber, velocity, mic, -1);

        // A start can leave the streaming voice inactive, so the state is tested afterwards and
        // the first running position sets the common clock.
        if (v.isVoiceActiveNow() && ! started)
        {
            uptime = v.getUptime();
            uptimeDelta = v.getUptimeDelta();
            started = true;
        }
    }

    if (! started)
    {
        resetVoice();
        return;
    }

    // This has to follow the loop, because uptimeDelta holds the new note's step only once a
    // position has started.
    storeStartUptimeDelta();
    voicePosition = uptime;
}

void MultiMicModulatorSamplerVoice::calculateBlock (int startSample, int numSamples)
{
    const DebugLogger::ScopedPerformanceWarning warning (&sampler, DebugLogger::Location::MultiMicSampleRendering);

    auto& first = *positions.front();

    // The waiting test comes first: when the resume succeeds the note starts here, and the second
    // test then sees any priming that start has queued. Otherwise the same block goes on to render
    // the note.
    if ((waitingForPurge.load() && ! resumeAfterLazyLoad()) || isPrimedOffAudioThread (first))
    {
        voiceBuffer.clear (startSample, numSamples);
        return;
    }

    auto* sound = currentSound;

    if (sound == nullptr)
    {
        voiceBuffer.clear (startSample, numSamples);
        resetVoice();
        return;
    }

    // The synth prepared the step of this block; the sound's pitch and its
    // curve come on top. Every position reads the same source samples.
    applyTempoSyncAndSoundPitch (*sound);

    // One streamed position keeps them all to its ratio.
    const auto streamed = std::any_of (positions.begin(), positions.end(), [] (const auto& v)
    {
        auto* mic = v->getLoadedSound();
        return v->isVoiceActiveNow() && mic != nullptr && ! mic->hasEntireSampleLoaded();
    });

    const float* steps = nullptr;
    // This runs before the positions are given uptimeDelta, since the call may lower it to the
    // ratio the sample's buffers hold.
    const auto toRead = calculatePitchSteps (startSample, numSamples, streamed, steps);

    voiceBuffer.clear (startSample, numSamples);

    auto* const* channels = voiceBuffer.getArrayOfWritePointers();
    // Bounded by the channels really present: 3 positions with a buffer of 4 channels render 2
    // pairs.
    const auto numPairs = juce::jmin (getNumPositions(), voiceBuffer.getNumChannels() / 2);
    std::array<bool, ModulatorSampler::maxChannels> played {};
    const auto oldPosition = voicePosition;
    auto newPosition = voicePosition;
    bool anyEnded = false;
    bool anyPlayed = false;

    for (int i = 0; i < numPairs; ++i)
    {
        auto& v = *positions[(size_t) i];

        // A position whose stop waits for its priming run is not read.
        if (v.getLoader().isStopDeferred() || ! v.isVoiceActiveNow())
            continue;

        // A view of the position's channel pair (no allocation).
        juce::AudioSampleBuffer pair (channels + 2 * i, 2, voiceBuffer.getNumSamples());
        v.setPitchData (steps);
        v.setSamplesToRead (toRead);
        v.setUptimeDelta (uptimeDelta);
        v.renderNextBlock (pair, startSample, numSamples);

        // Only the first position rendered moves the clock; later ones may stand elsewhere without
        // affecting the curves.
        if (! anyPlayed)
            newPosition = v.getUptime();

        played[(size_t) i] = true;
        anyPlayed = true;

        // A position may end inside the block it just rendered, so the end is only noted here. The
        // loop goes on and the other positions still deliver their audio.
        if (! v.isVoiceActiveNow())
            anyEnded = true;
    }

    voicePosition = newPosition;
    uptime = newPosition;

    // The gain modulation, the group fade, the gain curve, then the constant
    // gains with the balance.
    const auto* gainValues = getGainValues (startSample);
    const auto* fade = calculateCrossfadeModulation (startSample, numSamples);
    // The constant factors are gathered into one product, so they cost a single multiplication per
    // channel: 0.5 * 1 * 0.8 * 1 * 0.5 gives 0.2.
    auto gain = getConstantGainValue() * getGroupGain() * sound->getLinearGain() * sound->getNormalizationGain() * velocityGain;
    auto rampFrom = 1.0f, rampTo = 1.0f;
    bool ramp = false;

    if (auto* curve = sound->getEnvelope (ModulatorSamplerSound::GainEnvelope))
    {
        rampFrom = curve->lookUpValue (oldPosition);
        rampTo = curve->lookUpValue (newPosition);

        // From 0.5 to 0.5004 the curve counts as flat and 0.5 joins the product; from 0.5 to 0.52
        // it is ramped. The factor must be in gain before left and right are derived.
        if (std::abs (rampFrom - rampTo) < 0.001f)
            gain *= rampFrom;
        else
            ramp = true;
    }

    const auto left = gain * sound->getChannelBalanceGain (false);
    const auto right = gain * sound->getChannelBalanceGain (true);

    for (int i = 0; i < numPairs; ++i)
    {
        if (! played[(size_t) i])
            continue;

        for (int c = 0; c < 2; ++c)
        {
            // The pointer already includes startSample, whereas applyGainRamp below takes the
            // index within the buffer.
            auto* d = channels[2 * i + c] + startSample;

            if (gainValues != nullptr)
                juce::FloatVectorOperations::multiply (d, gainValues, numSamples);

            if (fade != nullptr)
                juce::FloatVectorOperations::multiply (d, fade, numSamples);

            if (ramp)
                voiceBuffer.applyGainRamp (2 * i + c, startSample, numSamples, rampFrom, rampTo);

            const auto g = c == 0 ? left : right;

            if (g != 1.0f)
                juce::FloatVectorOperations::multiply (d, g, numSamples);
        }
    }

    // The effects run before a possible reset, so the last block of an ending voice passes through
    // them too.
    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    // With no position rendered there is nothing left to wait for, so that case ends the voice as
    // well.
    if (anyEnded || ! anyPlayed)
    {
        resetVoice();
        return;
    }

    if (sampler.isLastStartedVoice (this) && first.getLoadedSound() != nullptr)
        updateDisplayPosition (first);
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

void MultiMicModulatorSamplerVoice::setStreamingBufferDataType (bool floatingPoint)
{
    for (auto& v : positions)
        v->getLoader().setStreamingBufferDataType (floatingPoint);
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
        v->enableTimeStretch (options.mode != TimestretchOptions::Mode::Disabled, options.preferredEngine);
        v->setStretchMode (options.skipLatency ? 2 : 3);
        // The finite test is needed because jlimit lets NaN through: both of its comparisons fail.
        // A tonality of 1.7 becomes 1, a non-finite one 0.
        v->setTonality (std::isfinite (options.tonality) ? juce::jlimit (0.0, 1.0, options.tonality) : 0.0);
    }
}

void MultiMicModulatorSamplerVoice::setTimestretchRatio (double ratio) noexcept
{
    // A non-finite ratio leaves each position with its previous one; 5.0 would become 2.0.
    if (! std::isfinite (ratio))
        return;

    for (auto& v : positions)
        v->setStretchRatio (juce::jlimit (0.0625, 2.0, ratio));
}

float MultiMicModulatorSamplerVoice::takeDiskUsage()
{
    float sum = 0.0f;

    // Reading a loader's usage also clears it, so a second call right after the first does not see
    // the same peaks again.
    for (auto& v : positions)
        sum += v->getLoader().getDiskUsage();

    return sum;
}

bool MultiMicModulatorSamplerVoice::isBusyOffAudioThread() const noexcept
{
    for (auto& v : positions)
        if (v->getLoader().isPrimingBusy())
            return true;

    return ModulatorSamplerVoice::isBusyOffAudioThread();
}

bool MultiMicModulatorSamplerVoice::staysBusyWhenEnded() const noexcept
{
    for (auto& v : positions)
        if (v->getLoader().isPrimingRunning())
            return true;

    return ModulatorSamplerVoice::staysBusyWhenEnded();
}

int MultiMicModulatorSamplerVoice::getStreamingBufferMemory() const
{
    int sum = 0;

    // Three positions with buffers of 8192 samples report 3 * 8192 * 4 = 98304 bytes.
    for (const auto& v : positions)
        sum += v->getLoader().getActualBufferSize() * 4;

    return sum;
}

} // namespace vantor
