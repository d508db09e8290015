/*
 * Takes one voice from its start event to its reset. The generator hands over the start event
 * first, which loads gain, pitch and faders, and startNote then makes the voice active. For each
 * sub-block, calculateBlock runs, the event, script and kill gains are applied to the voice's own
 * buffer, and the result is added to the generator's. Releasing a voice does not silence it:
 * checkRelease, run after each stop and each rendered block, waits for envelopes and effect tails
 * before resetVoice makes the voice idle again.
 */
#include "core/tree/synth/ModulatorSynthVoice.h"

#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/controller/MainController.h"

#include <cmath>

namespace vantor
{

// The index is the number of voices the generator already has, so a voice must be built before it
// is added, and one at a time: the first gets 0, the next 1.
ModulatorSynthVoice::ModulatorSynthVoice (ModulatorSynth* ownerSynth, VoiceBuffer voiceBufferKind)
    : voiceIndex (ownerSynth != nullptr ? ownerSynth->getNumVoices() : 0),
      owner (ownerSynth)
{
    // The buffer has two channels but no samples until prepareToPlay sizes it.
    if (voiceBufferKind == VoiceBuffer::madeNow)
        voiceBuffer = juce::AudioSampleBuffer (2, 0);

    // A valid rate before the first prepareToPlay keeps fade lengths computed from it meaningful.
    setCurrentPlaybackSampleRate (44100.0);
}

ModulatorSynthVoice::~ModulatorSynthVoice() = default;

//==============================================================================
void ModulatorSynthVoice::startNote (int, float, juce::SynthesiserSound*, int)
{
    killFlag = false;
    uptime = 0.0;
    uptimeDelta = 0.0;
    // updateUptimeDelta yields 0 until a start value replaces this one.
    startUptimeDelta = 0.0;
    released = false;
    active = true;
}

void ModulatorSynthVoice::stopNote (float, bool)
{
    released = true;

    // The chains must learn of the release before checkRelease asks them whether the voice is
    // still playing. With no envelope or tail left, the voice is reset within this call.
    for (auto* bc : owner->getModulationChains())
        bc->stopVoice (voiceIndex);

    owner->getEffectChain()->stopVoice (voiceIndex);

    checkRelease();
}

void ModulatorSynthVoice::renderNextBlock (juce::AudioBuffer<float>& ownerBuffer, int startSample, int numSamples)
{
    if (! active)
        return;

    calculateBlock (startSample, numSamples);

    const auto numVoiceChannels = voiceBuffer.getNumChannels();

    if (! gainFader.isRunning())
    {
        // Without a running fade the gain is constant for the sub-block, and a gain of 1.0 needs
        // no work.
        if (eventGain != 1.0f)
        {
            for (int c = 0; c < numVoiceChannels; ++c)
                voiceBuffer.applyGain (c, startSample, numSamples, eventGain);

            // A voice that has become silent is sent through the kill fade, so it gets freed even
            // if its envelopes are still held.
            if (eventGain == 0.0f)
                killFlag = true;
        }
    }
    else
    {
        auto* const* channels = voiceBuffer.getArrayOfWritePointers();

        for (int i = startSample; i < startSample + numSamples; ++i)
        {
            // The member follows the fader, so the last value reached stays in force as the
            // constant gain of later blocks.
            eventGain = gainFader.getNextValue();

            for (int c = 0; c < numVoiceChannels; ++c)
                channels[c][i] *= eventGain;
        }
    }

    if (const auto scriptGain = getScriptGainValue(); scriptGain != 1.0f)
        for (int c = 0; c < numVoiceChannels; ++c)
            voiceBuffer.applyGain (c, startSample, numSamples, scriptGain);

    if (killFlag)
        applyKillFadeOut (startSample, numSamples);

    const auto numChannels = juce::jmin (ownerBuffer.getNumChannels(), voiceBuffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        ownerBuffer.addFrom (c, startSample, voiceBuffer, c, startSample, numSamples);

    // Checked only after the mix, so the final samples are heard before a reset.
    checkRelease();
}

float ModulatorSynthVoice::getKillFadeFactor() const noexcept
{
    // Read from the generator each time rather than copied into every voice:
    // no thread that sets the time has to reach voices that the loading
    // thread may be deleting and making again.
    return owner != nullptr ? owner->getKillFadeFactor() : 0.0f;
}

void ModulatorSynthVoice::applyKillFadeOut (int startSample, int numSamples) noexcept
{
    const auto factor = getKillFadeFactor();
    const auto numChannels = voiceBuffer.getNumChannels();

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // The gain shrinks with each sample and carries over between blocks. A factor of 0.99, for
        // example, falls below 0.001 after 688 samples; without an owner the factor is 0 and the
        // voice is silent at once.
        killGain *= factor;

        for (int c = 0; c < numChannels; ++c)
            voiceBuffer.getWritePointer (c)[i] *= killGain;
    }
}

//==============================================================================
void ModulatorSynthVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    setCurrentPlaybackSampleRate (sampleRate);
    ModulatorSynth::resizeForBlock (voiceBuffer, samplesPerBlock, owner != nullptr ? owner->getMainController() : nullptr);
}

void ModulatorSynthVoice::setInactive()
{
    uptimeDelta = 0.0;
    active = false;
}

void ModulatorSynthVoice::resetVoice()
{
    // Clears the note and sound, which makes the voice free for the synthesiser base class.
    clearCurrentNote();

    for (auto* chain : { owner->getGainChain(), owner->getPitchChain() })
        if (chain != nullptr && chain->hasActiveEnvelopes())
            chain->reset (voiceIndex);

    owner->getEffectChain()->resetVoice (voiceIndex);

    uptimeDelta = 0.0;
    // The largest possible start time makes an idle voice compare as newer than any started one.
    startTime = std::numeric_limits<double>::max();
    uptime = 0.0;
    pitchFader.setCurrentAndTarget (1.0);
    released = false;
    active = false;
    killFlag = false;
    killGain = 1.0f;
    gainFader.setCurrentAndTarget (1.0f);

    owner->addToPendingRemoval (this);

    // With an empty start event, later fades for the old note no longer match this voice.
    startEvent = VantorEvent();

    owner->voiceWasReset (voiceIndex);
}

void ModulatorSynthVoice::checkRelease()
{
    // A kill counts as finished once its gain is within 0.001 of zero, about -60 dB. It then
    // overrides envelopes and tails that would otherwise keep the voice alive.
    const auto killFinished = killFlag && killGain > -0.001f && killGain < 0.001f;

    if (! killFinished)
    {
        auto* gainChain = owner->getGainChain();

        if (gainChain != nullptr && gainChain->hasActivePolyEnvelopes() && gainChain->isPlaying (voiceIndex))
            return;

        if (owner->getEffectChain()->hasTailingVoiceEffects())
            return;
    }

    resetVoice();
}

//==============================================================================
void ModulatorSynthVoice::applyGainModulation (int startSample, int numSamples)
{
    auto& chains = owner->getModulationChains();

    if (chains.size() == 0)
        return;

    auto& gainEntry = chains[ModulatorSynth::GainEntry];
    const auto numChannels = juce::jmin (2, voiceBuffer.getNumChannels());

    if (gainEntry.areValuesAtAudioRate())
    {
        // The pointer already starts at startSample. If there are no values for the voice, the
        // constant below is used instead.
        if (const auto* values = gainEntry.getReadPointerForVoiceValues (startSample))
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), values, numSamples);

            return;
        }
    }

    const auto constant = gainEntry.getConstantModulationValue();

    if (constant != 1.0f)
        for (int c = 0; c < numChannels; ++c)
            voiceBuffer.applyGain (c, startSample, numSamples, constant);
}

void ModulatorSynthVoice::setStartEvent (const VantorEvent& e)
{
    startEvent = e;
    transposeAmount = e.getTransposeAmount();
    eventGain = juce::Decibels::decibelsToGain ((float) e.getGain());
    eventPitchFactor = e.getPitchFactor();

    // Setting current value and target together starts the note at its own gain, with no ramp from
    // the previous note's value.
    gainFader.setCurrentAndTarget (eventGain);
    pitchFader.setCurrentAndTarget (eventPitchFactor);
}

void ModulatorSynthVoice::addToStartOffset (std::uint16_t delta) noexcept
{
    // The sum is cut back to 16 bits, so it wraps at 65536.
    startEvent.setStartOffset ((std::uint16_t) (startEvent.getStartOffset() + delta));
}

void ModulatorSynthVoice::setVolumeFade (double seconds, float targetGain) noexcept
{
    if (seconds == 0.0)
    {
        eventGain = targetGain;
        gainFader.setCurrentAndTarget (targetGain);
        return;
    }

    // Half a second at 44100 Hz gives 22050 steps.
    gainFader.setTarget (targetGain, (int) std::floor (seconds * getSampleRate()));

    // A fade shorter than one sample has no steps to run, so its value is taken over here for the
    // constant-gain branch of renderNextBlock.
    if (! gainFader.isRunning())
        eventGain = gainFader.getCurrentValue();
}

void ModulatorSynthVoice::setPitchFade (double seconds, double targetPitchFactor) noexcept
{
    if (seconds == 0.0)
    {
        eventPitchFactor = targetPitchFactor;
        pitchFader.setCurrentAndTarget (targetPitchFactor);
        return;
    }

    pitchFader.setTarget (targetPitchFactor, (int) std::floor (seconds * getSampleRate()));

    if (! pitchFader.isRunning())
        eventPitchFactor = pitchFader.getCurrentValue();
}

double ModulatorSynthVoice::getNextPitchFadeValue() noexcept
{
    // Storing each value means the last one remains as the fixed pitch factor once the fade ends.
    eventPitchFactor = pitchFader.getNextValue();
    return eventPitchFactor;
}

double ModulatorSynthVoice::updateUptimeDelta() noexcept
{
    // During a fade the event factor is left out, because getNextPitchFadeValue supplies it step
    // by step and it would otherwise count twice. Without a fade, a start delta of 1.0, an event
    // factor of 2.0 and a script value of 0.5 give 1.0.
    uptimeDelta = (pitchFader.isRunning() ? 1.0 : eventPitchFactor) * startUptimeDelta * (double) getScriptPitchValue();
    return uptimeDelta;
}

} // namespace vantor
