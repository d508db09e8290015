// The voice side of the sound generator: which voice a note-on takes, how
// voices are counted against the voice limit and killed to make room, how a
// voice is started, and how the active voices of a sub-block are rendered
// with their modulation and pitch fades.

#include "core/tree/synth/ModulatorSynth.h"

#include "core/tree/synth/ModulatorSynthVoice.h"
#include "core/tree/synth/UniformVoiceHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"

#include <array>

namespace vantor
{

//==============================================================================
void ModulatorSynth::renderActiveVoices (int startSample, int numSamples)
{
    const DebugLogger::ScopedPerformanceWarning warning (this, DebugLogger::Location::SynthVoiceRendering);

    removePendingVoices();

    // Voices that end in this pass wait on the pending list until its end.
    const auto numActive = activeVoices.size();

    for (int i = 0; i < numActive; ++i)
    {
        auto* voice = activeVoices[i];
        calculateModulationValuesForVoice (voice, startSample, numSamples);
        voice->renderNextBlock (internalBuffer, startSample, numSamples);
    }

    removePendingVoices();
}

void ModulatorSynth::removePendingVoices()
{
    for (int i = 0; i < pendingRemoval.size(); ++i)
    {
        auto* voice = pendingRemoval[i];
        activeVoices.remove (voice);

        if (voice == lastStartedVoice && ! activeVoices.isEmpty())
            lastStartedVoice = activeVoices[activeVoices.size() - 1];
    }

    pendingRemoval.clear();
}

void ModulatorSynth::addToPendingRemoval (ModulatorSynthVoice* v) noexcept
{
    // Only a voice that is on the active list waits for removal: a voice
    // that was never started (the library stops every voice at a rate
    // change) must not count against the active voices.
    if (activeVoices.contains (v))
        pendingRemoval.insert (v);
}

void ModulatorSynth::calculateModulationValuesForVoice (ModulatorSynthVoice* voice, int startSample, int numSamples)
{
    const auto voiceIndex = voice->getVoiceIndex();

    for (auto* bc : modChains)
    {
        bc->calculateModulationValuesForCurrentVoice (voiceIndex, startSample, numSamples);

        if (bc->options.expandToAudioRate)
            bc->expandVoiceValuesToAudioRate (voiceIndex, startSample, numSamples);
    }

    const auto fading = voice->isPitchFadeActive();

    voice->setUptimeDelta (voice->getStartUptimeDelta() * (fading ? 1.0 : voice->getEventPitchFactor()) * getConstantPitchModValue()
                           * (double) voice->getScriptPitchValue());
    pitchValuesWritten = false;

    if (! fading || modChains.size() <= PitchEntry)
        return;

    // The fade moves per sample: the pitch values (or, when they are
    // constant, a scratch run of 1.0) carry it.
    auto& pitchEntry = modChains[PitchEntry];
    float* values = nullptr;

    if (pitchEntry.getReadPointerForVoiceValues (0) != nullptr && pitchEntry.areValuesAtAudioRate())
        values = pitchEntry.getWritePointerForVoiceValues (0);

    if (values == nullptr)
    {
        values = pitchEntry.getScratchBuffer();

        if (values == nullptr)
            return;

        juce::FloatVectorOperations::fill (values + startSample, 1.0f, numSamples);
        pitchValuesWritten = true;
    }

    for (int i = startSample; i < startSample + numSamples; ++i)
        values[i] *= (float) voice->getNextPitchFadeValue();
}

//==============================================================================
ModulatorSynthVoice* ModulatorSynth::getVoiceFromUniformHandler (const VantorEvent& noteOn) const noexcept
{
    auto* handler = getUniformVoiceHandler();

    if (handler == nullptr)
        return nullptr;

    const auto index = handler->getVoiceIndex (noteOn);
    return juce::isPositiveAndBelow (index, voices.size()) ? getVoiceUnlocked (index) : nullptr;
}

ModulatorSynthVoice* ModulatorSynth::getFreeVoiceForEvent (const VantorEvent& noteOn)
{
    ModulatorSynthVoice* candidate = getVoiceFromUniformHandler (noteOn);

    // The handler's voice, busy on another thread, plays nothing: the note
    // is dropped as when no voice is free.
    const auto uniformVoiceBusy = candidate != nullptr && candidate->isBusyOffAudioThread();

    // With MPE every note has a channel of its own: a retriggered note is
    // found on any channel.
    const auto mpe = getMainController()->getMidiControlAutomationHandler().getMPEData().isEnabled();

    for (auto* v : voices)
    {
        auto* voice = dynamic_cast<ModulatorSynthVoice*> (v);

        if (voice == nullptr)
            continue;

        const auto sameKey = voice->getCurrentlyPlayingNote() == noteOn.getNoteNumber()
                             && (mpe || voice->isPlayingChannel (juce::jlimit (1, 16, noteOn.getChannel())));

        if (sameKey && voice->getStartEvent() != noteOn)
            handleRetriggeredNote (voice);

        if (candidate == nullptr && ! voice->isActive() && ! voice->isBusyOffAudioThread())
            candidate = voice;
    }

    return uniformVoiceBusy ? nullptr : candidate;
}

void ModulatorSynth::startVoiceForEvent (ModulatorSynthVoice* voice, ModulatorSynthSound* sound, const VantorEvent& noteOn)
{
    if (gainEnvelopeRequired && (gainChain == nullptr || ! gainChain->hasActivePolyEnvelopes()))
        return;

    pendingRemoval.remove (voice);
    activeVoices.insert (voice);

    if (auto* handler = getUniformVoiceHandler())
        handler->incrementUseCount (voice->getVoiceIndex());

    // Scripts can make events on any channel: the synthesiser reads its
    // per-channel pitch-wheel table (16 entries) with it, so 0 plays on 1 and
    // above 16 on 16, as in the event id rows.
    const auto channel = juce::jlimit (1, 16, noteOn.getChannel());

    startVoice (voice, sound, channel, noteOn.getNoteNumber(), (float) noteOn.getVelocity() / 127.0f);

    // The pedals are kept here, not in juce::Synthesiser.
    voice->setSustainPedalDown ((sustainPedalsDown & (1u << channel)) != 0);

    voice->storeStartUptimeDelta();
}

void ModulatorSynth::handleRetriggeredNote (ModulatorSynthVoice* voice)
{
    if (killRetriggeredNotes.load())
        voice->killVoice();
}

//==============================================================================
bool ModulatorSynth::checkVoiceLimit (int numVoicesToStart)
{
    const auto limit = getEffectiveVoiceLimit();
    auto numFree = limit - getNumActiveVoices();

    if (numVoicesToStart > limit)
    {
        numVoicesToStart = juce::jmax (0, limit);
        soundsToStart.truncate (numVoicesToStart);
    }

    bool killedAny = false;

    while (numFree <= numVoicesToStart)
    {
        const auto n = killLastVoice (numFree != 0);

        if (n == 0)
            break;

        numFree += n;
        killedAny = true;
    }

    return killedAny;
}

ModulatorSynthVoice* ModulatorSynth::findVoiceToKill (bool onlyReleased, bool skipKilled, bool skipBusy) const noexcept
{
    ModulatorSynthVoice* oldest = nullptr;

    for (int i = 0; i < activeVoices.size(); ++i)
    {
        auto* v = activeVoices[i];

        if (! v->isActive() || (onlyReleased && ! v->isReleased()) || (skipKilled && v->isBeingKilled())
            || (skipBusy && v->staysBusyWhenEnded()))
            continue;

        // Ties go to the voice met first.
        if (oldest == nullptr || v->getStartTime() < oldest->getStartTime())
            oldest = v;
    }

    return oldest;
}

ModulatorSynthVoice* ModulatorSynth::findFirstKilledVoice (bool onlyReleased, bool skipBusy) const noexcept
{
    for (int i = 0; i < activeVoices.size(); ++i)
    {
        auto* v = activeVoices[i];

        if (v->isActive() && v->isBeingKilled() && (! onlyReleased || v->isReleased()) && ! (skipBusy && v->staysBusyWhenEnded()))
            return v;
    }

    return nullptr;
}

int ModulatorSynth::killLastVoice (bool fadeOut)
{
    // A voice whose work on another thread runs stays busy when its note
    // ends, so that ending it frees no voice for the new note: the others
    // go first.
    for (const auto skipBusy : { true, false })
    {
        // First among the released voices, then among all voices.
        for (const auto onlyReleased : { true, false })
        {
            if (! fadeOut)
                if (auto* killed = findFirstKilledVoice (onlyReleased, skipBusy))
                    return killVoiceAndSiblings (killed, false);

            if (auto* oldest = findVoiceToKill (onlyReleased, fadeOut, skipBusy))
                return killVoiceAndSiblings (oldest, fadeOut);
        }

        if (auto* killed = findFirstKilledVoice (false, skipBusy))
            return killVoiceAndSiblings (killed, false);
    }

    return 0;
}

int ModulatorSynth::killVoiceAndSiblings (ModulatorSynthVoice* voice, bool fadeOut)
{
    const auto startEvent = voice->getStartEvent();
    int numSiblings = 0;

    const auto end = [fadeOut] (ModulatorSynthVoice* v)
    {
        if (fadeOut)
            v->killVoice();
        else
            v->resetVoice();
    };

    for (int i = 0; i < activeVoices.size(); ++i)
    {
        auto* v = activeVoices[i];

        if (v != voice && v->isActive() && v->getStartEvent() == startEvent)
        {
            end (v);
            ++numSiblings;
        }
    }

    end (voice);
    return numSiblings + 1;
}

void ModulatorSynth::killVoicesWithNote (int noteNumber)
{
    for (auto* v : voices)
        if (auto* voice = dynamic_cast<ModulatorSynthVoice*> (v))
            if (voice->getCurrentlyPlayingNote() == noteNumber)
                voice->killVoice();
}

void ModulatorSynth::setScaleValueForVoice (int voiceIndex, float value) noexcept
{
    if (auto* voice = getVoiceUnlocked (juce::jmax (0, voiceIndex)))
        voice->setScaleValue (value);
}

void ModulatorSynth::setScaleValueForVoice (int voiceIndex, double value) noexcept
{
    if (auto* voice = getVoiceUnlocked (juce::jmax (0, voiceIndex)))
        voice->setScaleValue (value);
}

void ModulatorSynth::voiceWasReset (int voiceIndex) noexcept
{
    if (auto* handler = getUniformVoiceHandler())
        handler->voiceWasReset (this, voiceIndex);
}

//==============================================================================
juce::SynthesiserVoice* ModulatorSynth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int midiNoteNumber) const
{
    // A voice that is already fading out goes first.
    for (auto* v : voices)
        if (auto* voice = dynamic_cast<ModulatorSynthVoice*> (v))
            if (voice->isActive() && voice->isBeingKilled() && ! voice->isBusyOffAudioThread())
                return voice;

    // The usable voices, oldest first. The list is built on the stack: the
    // library calls this on the audio thread.
    std::array<juce::SynthesiserVoice*, maxVoiceListSize> usable {};
    int numUsable = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (numUsable == maxVoiceListSize || ! voice->canPlaySound (soundToPlay))
            continue;

        if (auto* synthVoice = dynamic_cast<ModulatorSynthVoice*> (voice); synthVoice != nullptr && synthVoice->isBusyOffAudioThread())
            continue;

        usable[(size_t) numUsable++] = voice;

        // Only notes that are held (key or pedal) are protected.
        if (voice->isVoiceActive() && ! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();

            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    // Oldest first, equal ages in array order. An insertion sort: the
    // library's stable sort may take a temporary buffer from the heap.
    for (int i = 1; i < numUsable; ++i)
    {
        auto* v = usable[(size_t) i];
        int j = i;

        for (; j > 0 && v->wasStartedBefore (*usable[(size_t) j - 1]); --j)
            usable[(size_t) j] = usable[(size_t) j - 1];

        usable[(size_t) j] = v;
    }

    if (top == low)
        top = nullptr;

    const auto isProtected = [&] (juce::SynthesiserVoice* v) { return v == low || v == top; };

    for (int i = 0; i < numUsable; ++i)
        if (usable[(size_t) i]->getCurrentlyPlayingNote() == midiNoteNumber)
            return usable[(size_t) i];

    for (int i = 0; i < numUsable; ++i)
        if (! isProtected (usable[(size_t) i]) && usable[(size_t) i]->isPlayingButReleased())
            return usable[(size_t) i];

    for (int i = 0; i < numUsable; ++i)
        if (! isProtected (usable[(size_t) i]) && ! usable[(size_t) i]->isKeyDown())
            return usable[(size_t) i];

    for (int i = 0; i < numUsable; ++i)
        if (! isProtected (usable[(size_t) i]))
            return usable[(size_t) i];

    return top != nullptr ? top : low;
}

//==============================================================================
void ModulatorSynth::addVoiceWhileLocked (ModulatorSynthVoice* voice)
{
    voice->setCurrentPlaybackSampleRate (juce::Synthesiser::getSampleRate());
    voices.add (voice);
}

void ModulatorSynth::deleteAllVoices()
{
    // The voices go while the audio lock is held as well: the audio thread
    // must never meet a deleted voice.
    LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock, isOnAir());

    activeVoices.clear();
    pendingRemoval.clear();
    lastStartedVoice = nullptr;

    clearVoices();
}

} // namespace vantor
