// The event side of the sound generator: the block's events are gathered and
// run through the MIDI processor chain before the block renders, and each
// event is handled at its timestamp between two sub-blocks (first passed to
// the modulation chains and effects, then note-ons start voices, note-offs
// release the voices their note-on started, pedals and all-notes-off act on
// the voices).

#include "core/tree/ModulatorSynth.h"

#include "core/tree/MidiProcessorChain.h"
#include "core/tree/ModulatorSynthVoice.h"
#include "frontend/KillStateHandler.h"
#include "frontend/MainController.h"

namespace vantor
{

// Works on the generator's own eventBuffer, because the MIDI chain and the raster alignment
// rewrite events while the caller's buffer is const.
void ModulatorSynth::prepareBlockEvents (const VantorEventBuffer& inputEvents, int numSamples)
{
    eventBuffer.copyFrom (inputEvents);

    const auto activity = midiActivity.load (std::memory_order_relaxed);
    // An input with events sets the activity to 1; an empty one takes off 0.02 and stops at 0, so
    // a full display falls to zero in about 50 empty blocks. The test comes before the MIDI chain,
    // so events that the chain adds do not count.
    midiActivity.store (eventBuffer.isEmpty() ? juce::jmax (0.0f, activity - 0.02f) : 1.0f, std::memory_order_relaxed);

    // A grouped generator's own MIDI chain is not used.
    if (! isChainDisabled (MidiProcessorChainIndex))
        midiProcessorChain->renderNextEventBuffer (eventBuffer, numSamples);

    // Comes after the MIDI chain, so that events it added or moved are aligned as well.
    eventBuffer.alignEventsToRaster (numSamples);
}

void ModulatorSynth::handleVantorEvent (const VantorEvent& event)
{
    // The copy stays the same to the end, even if the referenced event changes while the chains
    // and voices react to it.
    const auto e = event;

    using KillState = MainController::KillStateHandler::KillState;
    auto* guard = getMainController()->getKillStateHandlerIfBuilt();
    // A missing handler counts as not running. An export thread counts as running whatever the
    // state is.
    const auto running = guard != nullptr && (guard->getState() == KillState::Running || guard->getExportThread() != nullptr);

    if (! running)
    {
        // While processing is halted, all-notes-off still gets through, so voices can end; other
        // events are dropped before the chains see them.
        if (e.getType() == VantorEvent::Type::AllNotesOff)
        {
            distributeEvent (e);
            allNotesOff (e.getChannel(), true);
        }

        return;
    }

    distributeEvent (e);

    switch (e.getType())
    {
        case VantorEvent::Type::NoteOn:
            noteOnForEvent (e);
            break;

        case VantorEvent::Type::NoteOff:
            noteOffForEvent (e);
            break;

        case VantorEvent::Type::Controller:
            // Controllers 64, 66 and 67 are the sustain, sostenuto and soft pedals. A value of 63
            // means up and 64 means down.
            if (e.getControllerNumber() == 64)
                handleSustainPedal (e.getChannel(), e.getControllerValue() > 63);
            else if (e.getControllerNumber() == 66)
                handleSostenutoPedal (e.getChannel(), e.getControllerValue() > 63);
            else if (e.getControllerNumber() == 67)
                handleSoftPedal (e.getChannel(), e.getControllerValue() > 63);
            break;

        case VantorEvent::Type::AllNotesOff:
            allNotesOff (e.getChannel(), true);
            break;

        default:
            break;
    }
}

void ModulatorSynth::distributeEvent (const VantorEvent& e)
{
    for (auto* bc : modChains)
        bc->handleVantorEvent (e);

    effectChain->handleVantorEvent (e);
}

//==============================================================================
void ModulatorSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    // The casts cut off fractions: a velocity of 0.5 gives 63.5 and is stored as 63. The event
    // goes straight to the voices, so the modulation chains and effects are not told of it.
    VantorEvent e (VantorEvent::Type::NoteOn, (std::uint8_t) midiNoteNumber, (std::uint8_t) (velocity * 127.0f), (std::uint8_t) midiChannel);
    noteOnForEvent (e);
}

void ModulatorSynth::noteOnForEvent (const VantorEvent& noteOn)
{
    const auto numSounds = collectSoundsToBeStarted (noteOn);

    if (numSounds == 0)
        return;

    // May shorten soundsToStart to the voice limit, which is why the loop below asks for the size
    // again instead of using numSounds.
    checkVoiceLimit (numSounds);

    // The controller's uptime takes this place once the block processing
    // keeps it; until then a monotonic clock orders the voices' starts.
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

    for (int i = 0; i < soundsToStart.size(); ++i)
    {
        auto* sound = soundsToStart[i];
        auto* voice = getFreeVoiceForEvent (noteOn);

        if (voice == nullptr)
            continue;

        voice->setStartTime (now);
        // Must be set before the next sound looks for a voice: getFreeVoiceForEvent treats an
        // active voice on the same key with another start event as retriggered. noteOffForEvent
        // also finds the voice by this event.
        voice->setStartEvent (noteOn);
        preStartVoice (voice->getVoiceIndex(), noteOn);
        startVoiceForEvent (voice, sound, noteOn);
    }
}

int ModulatorSynth::collectSoundsToBeStarted (const VantorEvent& noteOn)
{
    soundsToStart.clear();

    if (soundCollector != nullptr)
    {
        soundCollector->collectSounds (noteOn, soundsToStart);
        return soundsToStart.size();
    }

    // Transposition affects the choice of sounds: note 60 with a transpose amount of 12 picks
    // sounds mapped to 72, while the voice is still started with 60.
    const auto note = noteOn.getNoteNumber() + noteOn.getTransposeAmount();
    const auto velocity = (float) noteOn.getVelocity() / 127.0f;

    for (int i = 0; i < sounds.size(); ++i)
    {
        auto* sound = dynamic_cast<ModulatorSynthSound*> (sounds.getObjectPointerUnchecked (i));

        if (sound != nullptr && soundCanBePlayed (sound, noteOn.getChannel(), note, velocity))
            soundsToStart.addReplacingLast (sound);
    }

    return soundsToStart.size();
}

bool ModulatorSynth::soundCanBePlayed (ModulatorSynthSound* sound, int channel, int note, float velocity)
{
    return sound->appliesToChannel (channel) && sound->appliesToNote (note) && sound->appliesToVelocity ((int) (velocity * 127.0f));
}

void ModulatorSynth::noteOffForEvent (const VantorEvent& noteOff)
{
    for (int i = voices.size(); --i >= 0;)
    {
        auto* voice = dynamic_cast<ModulatorSynthVoice*> (voices.getUnchecked (i));

        // Matching goes by event id, not by note number, so two overlapping notes on one key end
        // separately.
        if (voice == nullptr || voice->getStartEvent().getEventId() != noteOff.getEventId()
            || ! voice->isPlayingChannel (noteOff.getChannel()))
            continue;

        auto* sound = voice->getCurrentlyPlayingSound().get();

        if (sound == nullptr || ! sound->appliesToChannel (noteOff.getChannel()))
            continue;

        // The key is marked as up even when a pedal keeps the voice sounding.
        voice->setKeyDown (false);

        if (! voice->isSustainPedalDown() && ! voice->isSostenutoPedalDown())
            voice->stopNote ((float) noteOff.getVelocity() / 127.0f, true);
    }
}

} // namespace vantor
