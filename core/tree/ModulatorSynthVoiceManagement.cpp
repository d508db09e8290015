// The voice side of the sound generator: which voice a note-on takes, how
// voices are counted against the voice limit and killed to make room, how a
// voice is started, and how the active voices of a sub-block are rendered
// with their modulation.

#include "core/tree/ModulatorSynth.h"

#include "core/tree/ModulatorSynthVoice.h"
#include "frontend/LockHelpers.h"
#include "frontend/MainController.h"

namespace vantor
{

//==============================================================================
void ModulatorSynth::renderActiveVoices (int startSample, int numSamples)
{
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

    voice->setUptimeDelta (voice->getStartUptimeDelta() * voice->getEventPitchFactor() * getConstantPitchModValue());
    pitchValuesWritten = false;
}

//==============================================================================
ModulatorSynthVoice* ModulatorSynth::getFreeVoiceForEvent (const VantorEvent& noteOn)
{
    ModulatorSynthVoice* candidate = nullptr;

    for (auto* v : voices)
    {
        auto* voice = dynamic_cast<ModulatorSynthVoice*> (v);

        if (voice == nullptr)
            continue;

        const auto sameKey = voice->isActive() && voice->getCurrentlyPlayingNote() == noteOn.getNoteNumber()
                             && voice->isPlayingChannel (noteOn.getChannel());

        if (sameKey && voice->getStartEvent() != noteOn)
            handleRetriggeredNote (voice);

        if (candidate == nullptr && ! voice->isActive())
            candidate = voice;
    }

    return candidate;
}

void ModulatorSynth::startVoiceForEvent (ModulatorSynthVoice* voice, ModulatorSynthSound* sound, const VantorEvent& noteOn)
{
    if (gainEnvelopeRequired && (gainChain == nullptr || ! gainChain->hasActivePolyEnvelopes()))
        return;

    pendingRemoval.remove (voice);
    activeVoices.insert (voice);

    startVoice (voice, sound, noteOn.getChannel(), noteOn.getNoteNumber(), (float) noteOn.getVelocity() / 127.0f);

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

ModulatorSynthVoice* ModulatorSynth::findVoiceToKill (bool onlyReleased, bool skipKilled) const noexcept
{
    ModulatorSynthVoice* oldest = nullptr;

    for (int i = 0; i < activeVoices.size(); ++i)
    {
        auto* v = activeVoices[i];

        if (! v->isActive() || (onlyReleased && ! v->isReleased()) || (skipKilled && v->isBeingKilled()))
            continue;

        // Ties go to the voice met first.
        if (oldest == nullptr || v->getStartTime() < oldest->getStartTime())
            oldest = v;
    }

    return oldest;
}

ModulatorSynthVoice* ModulatorSynth::findFirstKilledVoice (bool onlyReleased) const noexcept
{
    for (int i = 0; i < activeVoices.size(); ++i)
    {
        auto* v = activeVoices[i];

        if (v->isActive() && v->isBeingKilled() && (! onlyReleased || v->isReleased()))
            return v;
    }

    return nullptr;
}

int ModulatorSynth::killLastVoice (bool fadeOut)
{
    // First among the released voices, then among all voices.
    for (const auto onlyReleased : { true, false })
    {
        if (! fadeOut)
            if (auto* killed = findFirstKilledVoice (onlyReleased))
                return killVoiceAndSiblings (killed, false);

        if (auto* oldest = findVoiceToKill (onlyReleased, fadeOut))
            return killVoiceAndSiblings (oldest, fadeOut);
    }

    if (auto* killed = findFirstKilledVoice (false))
        return killVoiceAndSiblings (killed, false);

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

//==============================================================================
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
