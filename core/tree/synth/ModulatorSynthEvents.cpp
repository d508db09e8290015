// The event side of the sound generator: the block's events are gathered
// (the container's events, the four timers' events and, in the root chain,
// the transport events) and run through the MIDI processor chain before the
// block renders, and each event is handled at its timestamp between two
// sub-blocks (first passed to the modulation chains and effects, then
// note-ons start voices, note-offs release the voices their note-on started,
// pedals, all-notes-off and the volume and pitch fades act on the voices).

#include "core/tree/synth/ModulatorSynth.h"
#include "core/compression/ValueTreeReader.h"

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"

#include <cmath>
#include <limits>

namespace vantor
{

void ModulatorSynth::prepareBlockEvents (const VantorEventBuffer& inputEvents, int numSamples)
{
    // The generator works on its own copy, so the timer, transport and MIDI processor steps below
    // can add to it while the container's buffer stays as it was. Filtering comes first and
    // therefore sees only incoming events, not the ones added here.
    eventBuffer.copyFrom (inputEvents);
    filterIncomingEvents (eventBuffer);

    const auto activity = midiActivity.load (std::memory_order_relaxed);
    // A block with incoming events sets the activity to 1.0; an empty one lowers it by 0.02 down
    // to 0, so a full display takes about 50 empty blocks to fade. Timer and transport events are
    // added later and don't count.
    midiActivity.store (eventBuffer.isEmpty() ? juce::jmax (0.0f, activity - 0.02f) : 1.0f, std::memory_order_relaxed);

    // Timer events go in before the MIDI processor chain runs, so its processors receive them in
    // this same block.
    for (int i = 0; i < numTimers; ++i)
        if (isTimerDue (i, numSamples))
            addTimerEvents (i, numSamples);

    // Only the root adds transport events; nested generators get them through their container's
    // events, and adding them here too would deliver them twice. The cast brings both pointers to
    // the shared base class for the comparison.
    if (static_cast<Processor*> (getMainController()->getRootChain()) == this)
        addTransportEvents (numSamples);

    // A grouped generator's own MIDI chain is not used.
    if (! isChainDisabled (MidiProcessorChainIndex))
        midiProcessorChain->renderNextEventBuffer (eventBuffer, numSamples);

    // This comes last so that events added or moved by the MIDI processors also land on the
    // raster.
    eventBuffer.alignEventsToRaster (numSamples);
}

void ModulatorSynth::handleVantorEvent (const VantorEvent& event)
{
    // A copy keeps the event unchanged through all the steps below, whatever happens to the object
    // behind the reference.
    const auto e = event;

    using KillState = MainController::KillStateHandler::KillState;
    auto* guard = getMainController()->getKillStateHandlerIfBuilt();
    // A guard that is not built yet counts as not running. An export renders on its own thread, so
    // a registered export thread counts as running whatever the state is.
    const auto running = guard != nullptr && (guard->getState() == KillState::Running || guard->getExportThread() != nullptr);

    if (! running)
    {
        // While processing is held back, this is the one event type that still acts: voices can
        // end, but no note-on can start a new one.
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
            // These are the standard MIDI pedal controllers: 64 sustain, 66 sostenuto, 67 soft.
            // Values 64 ... 127 mean down, 0 ... 63 mean up.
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

        case VantorEvent::Type::VolumeFade:
            handleVolumeFade (e);
            break;

        case VantorEvent::Type::PitchFade:
            handlePitchFade (e);
            break;

        default:
            break;
    }
}

void ModulatorSynth::distributeEvent (const VantorEvent& e)
{
    // All the timers stop whatever channel the event carries, which also makes their slots
    // available to getFreeTimerSlot again.
    if (e.getType() == VantorEvent::Type::AllNotesOff)
        for (int i = 0; i < numTimers; ++i)
            stopSynthTimer (i);

    for (auto* bc : modChains)
        bc->handleVantorEvent (e);

    effectChain->handleVantorEvent (e);
}

//==============================================================================
void ModulatorSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    // The velocity of 0 ... 1 becomes 0 ... 127 by truncation, so 0.5 gives 63. The event goes
    // straight to the voice side, without passing through distributeEvent.
    VantorEvent e (VantorEvent::Type::NoteOn, (std::uint8_t) midiNoteNumber, (std::uint8_t) (velocity * 127.0f), (std::uint8_t) midiChannel);
    noteOnForEvent (e);
}

void ModulatorSynth::noteOnForEvent (const VantorEvent& noteOn)
{
    const DebugLogger::ScopedPerformanceWarning warning (this, DebugLogger::Location::NoteOnCallback);

    const auto numSounds = collectSoundsToBeStarted (noteOn);

    if (numSounds == 0)
        return;

    // The limit is checked once for the whole group of sounds, before the loop below takes its
    // first voice.
    checkVoiceLimit (numSounds);

    // Read once, so all voices started by this note-on carry the same start time.
    const auto now = getControllerUptime();

    // With a uniform voice handler a note-on that collects several sounds
    // starts none of them: one voice index serves one sound per generator.
    if (getUniformVoiceHandler() != nullptr && soundsToStart.size() > 1)
        return;

    for (int i = 0; i < soundsToStart.size(); ++i)
    {
        auto* sound = soundsToStart[i];
        auto* voice = getFreeVoiceForEvent (noteOn);

        // Finding no free voice drops only this sound; the loop still tries the remaining ones.
        if (voice == nullptr)
            continue;

        // Start time and start event must be set before the voice starts: setStartEvent loads the
        // event's gain, pitch factor and both faders, which the voice's startNote leaves
        // untouched.
        voice->setStartTime (now);
        voice->setStartEvent (noteOn);
        preStartVoice (voice->getVoiceIndex(), noteOn);
        startVoiceForEvent (voice, sound, noteOn);
    }
}

int ModulatorSynth::collectSoundsToBeStarted (const VantorEvent& noteOn)
{
    // The list is a member reused for each note-on; without clearing it, the previous note's
    // sounds would start again.
    soundsToStart.clear();

    if (soundCollector != nullptr)
    {
        // A collector replaces the channel, note and velocity test below completely; what it puts
        // in the list is what gets started.
        soundCollector->collectSounds (noteOn, soundsToStart);
        return soundsToStart.size();
    }

    // Sounds are chosen by the transposed note: note 60 with a transpose amount of 12 picks the
    // sounds mapped to 72.
    const auto note = noteOn.getNoteNumber() + noteOn.getTransposeAmount();
    const auto velocity = (float) noteOn.getVelocity() / 127.0f;

    for (int i = 0; i < sounds.size(); ++i)
    {
        auto* sound = dynamic_cast<ModulatorSynthSound*> (sounds.getObjectPointerUnchecked (i));

        // A sound of another class fails the cast above and is passed over.
        if (sound != nullptr && soundCanBePlayed (sound, noteOn.getChannel(), note, velocity))
            soundsToStart.addReplacingLast (sound);
    }

    return soundsToStart.size();
}

bool ModulatorSynth::soundCanBePlayed (ModulatorSynthSound* sound, int channel, int note, float velocity)
{
    return sound->appliesToChannel (channel) && sound->appliesToNote (note) && sound->appliesToVelocity ((int) (velocity * 127.0f));
}

// Voices are matched by event id, not by note number, so two overlapping notes of the same pitch
// end separately and a transposed note still finds its voices. One note-off can release several
// voices when its note-on started several sounds.
void ModulatorSynth::noteOffForEvent (const VantorEvent& noteOff)
{
    for (int i = voices.size(); --i >= 0;)
    {
        auto* voice = dynamic_cast<ModulatorSynthVoice*> (voices.getUnchecked (i));

        // A note-on beyond channels 1 ... 16 started its voice on the nearest
        // one (see startVoiceForEvent): its note-off looks for it there.
        if (voice == nullptr || voice->getStartEvent().getEventId() != noteOff.getEventId()
            || ! voice->isPlayingChannel (juce::jlimit (1, 16, noteOff.getChannel())))
            continue;

        auto* sound = voice->getCurrentlyPlayingSound().get();

        // A voice without a sound has nothing to release, even if its event id happens to match.
        if (sound == nullptr || ! sound->appliesToChannel (noteOff.getChannel()))
            continue;

        // The key state is cleared even when a pedal keeps the voice sounding, because
        // handleSustainPedal reads it when the pedal comes up to decide whether the voice must
        // stop.
        voice->setKeyDown (false);

        if (! voice->isSustainPedalDown() && ! voice->isSostenutoPedalDown())
            voice->stopNote ((float) noteOff.getVelocity() / 127.0f, true);
    }
}

void ModulatorSynth::allNotesOff (int midiChannel, bool allowTailOff)
{
    // Set only while setCurrentPlaybackSampleRate runs. An ordinary all-notes-off also reaches
    // idle voices, whose stopNote can go all the way through resetVoice.
    const auto onlyPlayingVoices = endingNotesForRateChange.load (std::memory_order_relaxed);

    for (auto* voice : voices)
    {
        // A voice plays from its start (which sets its note) until its reset
        // (which clears it).
        if (onlyPlayingVoices && ! voice->isVoiceActive())
            continue;

        // Channel 0 or below addresses all channels.
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->stopNote (1.0f, allowTailOff);
    }

    // The pedal state is forgotten for all channels, also when only one channel's voices were
    // stopped.
    sustainPedalsDown = 0;
}

// The base class calls allNotesOff itself when the rate really changes. The flag surrounds that
// call so that only playing voices are stopped, and it must be lowered again afterwards or later
// all-notes-off events would keep skipping idle voices.
void ModulatorSynth::setCurrentPlaybackSampleRate (double newRate)
{
    endingNotesForRateChange.store (true, std::memory_order_relaxed);
    juce::Synthesiser::setCurrentPlaybackSampleRate (newRate);
    endingNotesForRateChange.store (false, std::memory_order_relaxed);
}

void ModulatorSynth::handleSustainPedal (int midiChannel, bool isDown)
{
    // The range check also keeps the shift below within the 32-bit mask.
    if (midiChannel < 1 || midiChannel > 16)
        return;

    // Channel 1 uses bit 1 and channel 16 uses bit 16; bit 0 stays unused.
    const auto bit = 1u << midiChannel;

    if (isDown)
    {
        sustainPedalsDown |= bit;

        // The pedal only catches voices whose key is still held; a voice already in its release
        // keeps fading out.
        for (auto* voice : voices)
            if (voice->isPlayingChannel (midiChannel) && voice->isKeyDown())
                voice->setSustainPedalDown (true);

        return;
    }

    for (auto* voice : voices)
    {
        if (voice->isPlayingChannel (midiChannel))
        {
            // The voice's pedal flag is cleared first; the voice then stops only if neither its
            // key nor the sostenuto pedal still holds it.
            voice->setSustainPedalDown (false);

            if (! voice->isKeyDown() && ! voice->isSostenutoPedalDown())
                voice->stopNote (1.0f, true);
        }
    }

    sustainPedalsDown &= ~bit;
}

// Pressing the pedal marks the voices playing on the channel at that moment, so notes started
// later are not held by it. noteOffForEvent leaves marked voices sounding.
void ModulatorSynth::handleSostenutoPedal (int midiChannel, bool isDown)
{
    for (auto* voice : voices)
    {
        if (voice->isPlayingChannel (midiChannel))
        {
            if (isDown)
                voice->setSostenutoPedalDown (true);
            else if (voice->isSostenutoPedalDown())
                voice->stopNote (1.0f, true);
        }
    }
}

//==============================================================================
void ModulatorSynth::handleVolumeFade (const VantorEvent& e)
{
    // The event's gain is in decibels: -6 dB gives about 0.5, and -100 dB or less gives exactly 0,
    // which makes the voice end itself once the fade has arrived. The fade time is in
    // milliseconds, so 500 becomes 0.5 seconds.
    const auto target = juce::Decibels::decibelsToGain ((float) e.getGain());
    const auto seconds = (double) e.getFadeTime() / 1000.0;

    for (int i = 0; i < activeVoices.size(); ++i)
    {
        auto* voice = activeVoices[i];

        // All voices started by the same note-on share its event id and fade together.
        if (voice->getStartEvent().getEventId() == e.getEventId())
            voice->setVolumeFade (seconds, target);
    }
}

void ModulatorSynth::handlePitchFade (const VantorEvent& e)
{
    // The target is a pitch ratio, with 1.0 meaning no change.
    const auto target = e.getPitchFactor();
    const auto seconds = (double) e.getFadeTime() / 1000.0;

    for (auto* v : voices)
    {
        // The cast is unchecked, so the generator may only hold voices derived from
        // ModulatorSynthVoice.
        auto* voice = static_cast<ModulatorSynthVoice*> (v);

        if (voice->isActive() && voice->getStartEvent().getEventId() == e.getEventId())
            voice->setPitchFade (seconds, target);
    }
}

//==============================================================================
int ModulatorSynth::getFreeTimerSlot() const noexcept
{
    // An interval of 0.0 marks a free slot. A running timer that setTimerInterval silences with a
    // too short interval keeps its old interval, so its slot is not handed out. The result is -1
    // when all slots are taken.
    for (int i = 0; i < numTimers; ++i)
        if (timerIntervals[i].load() == 0.0)
            return i;

    return -1;
}

double ModulatorSynth::getTimerInterval (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numTimers) ? timerIntervals[index].load() : 0.0;
}

double ModulatorSynth::getNextTimerCallTime (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numTimers) ? nextTimerCallTimes[index].load() : 0.0;
}

void ModulatorSynth::stopSynthTimer (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, numTimers))
        return;

    // The zero interval frees the slot, and the zero call time makes isTimerDue report nothing.
    timerIntervals[index].exchange (0.0);
    nextTimerCallTimes[index].exchange (0.0);
}

void ModulatorSynth::setTimerInterval (int index, double seconds, int timestampInBlock) noexcept
{
    if (! juce::isPositiveAndBelow (index, numTimers))
        return;

    // Intervals below 4 ms, including zero and negative ones, start no timer.
    if (seconds < 0.004)
    {
        // The slot stays taken: only the calls stop.
        nextTimerCallTimes[index].exchange (0.0);
        return;
    }

    // Until the first timer is started, this flag lets isTimerDue return at once.
    timersUsed.store (true);

    const auto rate = getSampleRate();
    const auto offset = rate > 0.0 ? (double) timestampInBlock / rate : 0.0;

    timerIntervals[index].exchange (seconds);
    // The first call is counted from the event's position inside the block: at 48000 Hz, timestamp
    // 480, uptime 2.0 and an interval of 0.5, it is due at 0.01 + 2.0 + 0.5 = 2.51 seconds.
    nextTimerCallTimes[index].exchange (offset + getControllerUptime() + seconds);
}

bool ModulatorSynth::isTimerDue (int index, int numSamples) const noexcept
{
    if (! timersUsed.load() || ! juce::isPositiveAndBelow (index, numTimers))
        return false;

    const auto t = nextTimerCallTimes[index].load();

    // Zero is the mark for a stopped timer, not a time.
    if (t == 0.0)
        return false;

    const auto uptime = getControllerUptime();
    const auto rate = getSampleRate();
    const auto blockEnd = rate > 0.0 ? uptime + (double) numSamples / rate : uptime;

    // A call whose time has already passed is due too. Without a sample rate the block has no
    // length, and only such late calls qualify.
    return t < uptime || t < juce::jmax (blockEnd, uptime);
}

void ModulatorSynth::addTimerEvents (int index, int numSamples) noexcept
{
    if (! juce::isPositiveAndBelow (index, numTimers))
        return;

    const DebugLogger::ScopedPerformanceWarning warning (this, DebugLogger::Location::TimerCallback);

    const auto uptime = getControllerUptime();
    const auto rate = getSampleRate();

    // Without a sample rate no sample position can be computed (and every
    // call would land at 0 for ever).
    if (rate <= 0.0)
        return;

    auto t = nextTimerCallTimes[index].load();
    // A late call is moved to the start of the block.
    auto offset = juce::jmax (0.0, t - uptime);

    while (true)
    {
        const auto interval = timerIntervals[index].load();

        // The interval is read again on each pass; a zero would leave t where it is and the loop
        // would never end.
        if (interval <= 0.0)
            break;

        // The position is rounded down to the 8-sample raster. With 48000 Hz, 512 samples, a call
        // 0.001953125 s into the block and an interval of 0.0078125 s, 93.75 gives sample 88,
        // 468.75 gives 464, and 843.75 lies beyond the block, so its time stays stored for a later
        // one.
        auto s = (std::int64_t) (offset * rate);
        s -= s % 8;

        if (s >= numSamples)
            break;

        eventBuffer.addEvent (VantorEvent::createTimerEvent ((std::uint8_t) index, (int) s));

        // The next call is counted from the exact time, not the rounded position, so the rounding
        // never adds up to drift.
        t += interval;
        nextTimerCallTimes[index].exchange (t);
        offset = t - uptime;
    }
}

//==============================================================================
void ModulatorSynth::addTransportEvents (int numSamples)
{
    // The play-head object is written by scripts (and tests) on other
    // threads; the audio thread reads the values it keeps in atomics.
    const auto& playHead = getMainController()->getPlayHeadObject();
    const auto playing = playHead.isPlaying();
    const auto ppq = playHead.getPpqPosition();

    auto tempo = getControllerBpm();

    // The tempo is a divisor below, so a missing one falls back to 120 BPM.
    if (tempo <= 0.0)
        tempo = 120.0;

    const auto rate = getSampleRate();
    const auto grid = getClockGrid();
    std::int64_t offset = -1;

    if (playing && grid != noClockGrid && rate > 0.0)
    {
        // A script may set any grid index: steps beyond a whole number's
        // reach are clamped instead of cast (2^4000 is infinite).
        constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
        constexpr auto highest = std::numeric_limits<std::int64_t>::max();
        // The grid index is a power of two: 0 gives one step per quarter note, 2 gives four.
        const auto g = std::pow (2.0, (double) grid);
        const auto a = ValueTreeReader::clampToInt64 (ppq * g, lowest, highest, 0);
        const auto b = ValueTreeReader::clampToInt64 ((ppq + tempo / 60.0 * (double) numSamples / rate) * g, lowest, highest, 0);

        // The grid step at the start of the block is compared with the one at its end. At 120 BPM,
        // 48000 Hz, 512 samples, grid 0 and position 0.9921875, the block ends near 1.0135, so the
        // step goes from 0 to 1 and the crossing lies at 0.5 * 0.0078125 * 48000 = 187.5 samples.
        if (a != b)
        {
            lastClockGridIndex = ValueTreeReader::clampToInt ((double) a, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
            const auto x = 60.0 / tempo * ((double) b / g - ppq) * rate;

            // Extreme grid values can make the result infinite or not a number; the offset then
            // stays -1 and no position event is added.
            if (std::isfinite (x) && x < (double) numSamples)
                offset = ValueTreeReader::clampToInt64 (x, lowest, highest, -1);
        }
    }

    // Start and stop are sent only when the state changes, not in each block.
    if (playing != transportPlaying)
    {
        VantorEvent e (playing ? VantorEvent::Type::MidiStart : VantorEvent::Type::MidiStop, 0, 0, 1);
        e.setTimestamp (0);
        eventBuffer.addEvent (e);
        transportPlaying = playing;
    }

    if (offset != -1)
    {
        // The offset is split into two 7-bit data bytes: 300 becomes 44 and 2, as 2 * 128 + 44 =
        // 300. The timestamp carries the full value.
        VantorEvent e (VantorEvent::Type::SongPosition, (std::uint8_t) (offset & 0x7F), (std::uint8_t) ((offset >> 7) & 0x7F), 1);
        e.setTimestamp (offset);
        eventBuffer.addEvent (e);
    }
}

} // namespace vantor
