// Note handling of the sampler: the round-robin groups that pick the sounds
// of a note-on, the repeat modes, one-shot note-offs, the per-event group
// states, and the collector of a sampler sorted by group. Everything here runs
// on the audio thread except refreshRRMap, the collector's rebuild and
// setSortByRRGroup (message thread).

#include "sampler/module/ModulatorSampler.h"

#include "frontend/threads/LockHelpers.h"
#include "sampler/sound/SampleIds.h"
#include "sampler/module/ModulatorSamplerVoice.h"

#include <cmath>

namespace vantor
{

//==============================================================================
void ModulatorSampler::setGroupState (const GroupState& s) noexcept
{
    // The struct is plain data for the note handling, while the count is also stored in an atomic
    // of its own. Replacing groupState directly would leave that atomic with the old count.
    groupState = s;
    activeGroupCount.store (s.activeCount);
}

// Queues a group state for one event. It takes effect when distributeEvent meets the note-on with
// that id, or at the latest at the end of the block, when the last entry becomes the live state.
ModulatorSampler::GroupState* ModulatorSampler::appendPendingState (int eventId, int currentGroup) noexcept
{
    const auto slot = juce::jmin (numPendingStates, maxPendingGroupStates);
    auto& entry = pendingStates[(size_t) slot];

    entry.eventId = eventId;
    // The entry starts from a default state and not from a copy of the live one, so masks and
    // counts set earlier do not carry over into it.
    entry.state = GroupState();
    entry.state.currentGroup = (std::uint8_t) juce::jlimit (0, 255, currentGroup);

    if (numPendingStates < maxPendingGroupStates)
        ++numPendingStates;

    return &pendingStates[(size_t) (numPendingStates - 1)].state;
}

// Returns false and changes nothing for a group above rrGroupAmount. An eventId of -1 means "now":
// the live group is set at once. Any other id queues the group for that event.
bool ModulatorSampler::setActiveGroup (int group, int eventId)
{
    if (group > rrGroupAmount.load())
        return false;

    // Only currentGroup changes here, so the atomic count needs no update and setGroupState is not
    // used.
    if (eventId == -1)
        groupState.currentGroup = (std::uint8_t) juce::jlimit (0, 255, group);
    else
        appendPendingState (eventId, group);

    return true;
}

// Gives the queued group of an event, or the live group if nothing is queued for it or the id is
// -1. The ids are compared by their lower 16 bits, so 65541 (0x10005) finds the entry of event 5.
int ModulatorSampler::getActiveGroupForEventId (int eventId) const noexcept
{
    if (eventId != -1)
        for (int i = 0; i < numPendingStates; ++i)
            if ((pendingStates[(size_t) i].eventId & 0xFFFF) == (eventId & 0xFFFF))
                return pendingStates[(size_t) i].state.currentGroup;

    return groupState.currentGroup;
}

// Switches one group, or all of them with -1, on or off in the mask that soundCanBePlayed tests.
// Groups are used as bit numbers directly: group 3 is bit 3, with no offset of one.
bool ModulatorSampler::setMultiGroupIndex (int group, bool enabled, int eventId)
{
    // With an event the change goes into that event's own state.
    auto* target = eventId != -1 ? appendPendingState (eventId, 1) : &groupState;
    auto s = *target;

    if (group == -1)
    {
        s.mask = enabled ? ~(std::uint64_t) 0 : 0;
        s.singleGroup = ! enabled;
        // A count of 0 together with a full mask means "no reduction":
        // calculateCrossfadeModulation then uses its table index as it is.
        s.activeCount = 0;
    }
    else
    {
        // The mask has 64 bits, and shifting by 64 or more, or by a negative amount, is undefined,
        // so groups outside 0 to 63 do not touch it.
        if (juce::isPositiveAndBelow (group, 64))
        {
            const auto bit = (std::uint64_t) 1 << group;

            if (enabled)
            {
                s.mask |= bit;
                s.singleGroup = false;
            }
            else
            {
                s.mask &= ~bit;

                // With the last bit gone the mask would let no sound play, so the state goes back
                // to playing currentGroup alone.
                if (s.mask == 0)
                    s.singleGroup = true;
            }
        }

        s.activeCount = (std::uint8_t) juce::jlimit (0, 255, (int) s.activeCount + (enabled ? 1 : -1));
    }

    // The live state has to go through setGroupState so that the atomic count follows. A queued
    // state is written in place, as its count must not be published before it is applied.
    if (target == &groupState)
        setGroupState (s);
    else
        *target = s;

    // The result only tells whether the group is within rrGroupAmount; the state has been changed
    // either way. With 4 groups, group 4 gives true (3 < 4) and group 5 gives false.
    return group == -1 || (group - 1) < rrGroupAmount.load();
}

// The position in the list picks the bit and the value only tells on from off: -1 clears it,
// anything else sets it. The list {-1, 7, -1, 9} sets bits 1 and 3. Bits past numEntries keep
// their state, and count is taken from the caller, not from the list.
bool ModulatorSampler::setMultiGroupIndexFromList (const int* list, int numEntries, int count, int eventId)
{
    auto* target = eventId != -1 ? appendPendingState (eventId, 1) : &groupState;
    auto s = *target;

    for (int i = 0; i < 64 && i < numEntries; ++i)
    {
        const auto bit = (std::uint64_t) 1 << i;

        if (list[i] == -1)
        {
            s.mask &= ~bit;

            if (s.mask == 0)
                s.singleGroup = true;
        }
        else
        {
            s.mask |= bit;
            s.singleGroup = false;
        }
    }

    s.activeCount = (std::uint8_t) juce::jlimit (0, 255, count);

    if (target == &groupState)
        setGroupState (s);
    else
        *target = s;

    return true;
}

void ModulatorSampler::setRRGroupVolume (int group, float linearGain)
{
    if (group == -1)
        group = groupState.currentGroup;

    // From here on getGroupGain reads the gain table instead of returning 1.0, and gives 0.0 for a
    // current group outside it.
    useGroupGains.store (true);

    // isnormal is false for zero, denormals, NaN and infinity, so all of these are stored as a
    // plain 0.0 and cannot spread into the audio.
    if (! std::isnormal (linearGain) || ! std::isfinite (linearGain))
        linearGain = 0.0f;

    // Groups count from 1 and the table from 0: group 1 has its gain in entry 0.
    if (juce::isPositiveAndBelow (group - 1, juce::jmin ((int) groupGains.size(), rrGroupAmount.load())))
        groupGains[(size_t) (group - 1)] = linearGain;
}

// Crossfading takes precedence over the group gains. crossfadeValue is what
// calculateCrossfadeModulation left behind for the voice it handled last, so that method has to
// run before this one is asked.
float ModulatorSampler::getGroupGain() const noexcept
{
    if (crossfadeGroups.load())
        return crossFadeChain->hasAnyActiveModulator() ? crossfadeValue : 1.0f;

    if (! useGroupGains.load())
        return 1.0f;

    const auto index = (int) groupState.currentGroup - 1;
    return juce::isPositiveAndBelow (index, juce::jmin ((int) groupGains.size(), rrGroupAmount.load())) ? groupGains[(size_t) index] : 0.0f;
}

bool ModulatorSampler::isNoteNumberMapped (int note) const
{
    SoundIterator it (*this);

    while (auto* s = it.getNextSound())
        if (s->appliesToNote (note))
            return true;

    return false;
}

void ModulatorSampler::refreshRRMap()
{
    // addToRoundRobinMap only adds to the map, so without the clear, sounds that are no longer
    // there would keep their entries.
    rrMap.clear();

    SoundIterator it (*this);

    while (auto* s = it.getNextSound())
        s->addToRoundRobinMap (rrMap);
}

//==============================================================================
void ModulatorSampler::distributeEvent (const VantorEvent& e)
{
    const auto isNoteOn = e.getType() == VantorEvent::Type::NoteOn;
    const auto isNoteOff = e.getType() == VantorEvent::Type::NoteOff;

    if (isNoteOn)
    {
        // The group is settled before the event goes to the base class, so that soundCanBePlayed
        // tests the sounds of this note against its own group.
        if (autoAdvance.load())
        {
            auto next = (int) groupState.currentGroup + 1;

            // Groups run from 1 to rrGroupAmount: with 3 groups the notes get 1, 2, 3 and then 1
            // again.
            if (next > rrGroupAmount.load())
                next = 1;

            groupState.currentGroup = (std::uint8_t) next;
        }
        else
        {
            for (int i = 0; i < numPendingStates; ++i)
            {
                if (pendingStates[(size_t) i].eventId == (int) e.getEventId())
                {
                    setGroupState (pendingStates[(size_t) i].state);
                    break;
                }
            }
        }

        lastNoteOnGroup = groupState.currentGroup;
    }

    // This comes before the one-shot exit, so a released key gets its velocity back to 0 even when
    // its note-off goes no further.
    if (isNoteOn || isNoteOff)
    {
        // Transposing can leave the MIDI range, and the clamp keeps the index inside the array:
        // note 120 with a transpose of 12 lands on 127, not 132.
        const auto note = juce::jlimit (0, 127, e.getNoteNumber() + e.getTransposeAmount());
        noteVelocities[(size_t) note] = isNoteOn ? (std::uint8_t) e.getVelocity() : (std::uint8_t) 0;
        sendSampleMapChangeMessage();
    }

    // In one-shot mode a note-off reaches neither the modulators nor the
    // voices.
    if (isNoteOff && oneShot.load())
        return;

    ModulatorSynth::distributeEvent (e);
}

bool ModulatorSampler::soundCanBePlayed (ModulatorSynthSound* sound, int channel, int note, float velocity)
{
    auto* s = dynamic_cast<ModulatorSamplerSound*> (sound);

    // A sound on its way out (the group collector may still list it until
    // its next rebuild) never starts.
    if (s == nullptr || s->isDeletePending() || ! s->appliesToMessage (channel, note, (int) (velocity * 127.0f)))
        return false;

    const auto g = s->getRoundRobinGroup();

    // With singleGroup only currentGroup plays, unless groups are crossfaded, in which case all of
    // them sound and the tables set their levels. Otherwise the mask decides: 0b1010 admits groups
    // 1 and 3. The range test comes first because the shift is undefined outside 0 to 63.
    if (groupState.singleGroup)
    {
        if (! crossfadeGroups.load() && g != (int) groupState.currentGroup)
            return false;
    }
    else if (g >= 64 || g < 0 || (groupState.mask & ((std::uint64_t) 1 << g)) == 0)
    {
        return false;
    }

    // With lazy loading, an empty preload buffer is no reason to refuse a sound.
    if (lazyLoad.load())
        return true;

    // One mic position that is not purged and has preloaded samples is enough; if every one is
    // purged or empty, the sound does not start.
    for (int i = 0; i < s->getNumMicSamples(); ++i)
        if (auto* mic = s->getMicSample (i); mic != nullptr && ! mic->isPurged() && mic->getPreloadBuffer().getNumSamples() > 0)
            return true;

    return false;
}

void ModulatorSampler::handleRetriggeredNote (ModulatorSynthVoice* voice)
{
    switch (repeatMode.load())
    {
        case KillRetriggered:
            voice->killVoice();
            break;

        case ReleaseRetriggered:
            voice->stopNote (1.0f, true);
            break;

        case KillOlderDuplicates:
        {
            const auto note = voice->getCurrentlyPlayingNote();

            for (auto* v : voices)
            {
                auto* other = static_cast<ModulatorSynthVoice*> (v);

                // The start time must be strictly earlier, so layers started together all survive.
                // With voices of this note started at 100, 500 and 500, and the given voice one of
                // the latter, only the first is killed.
                if (other != voice && other->isActive() && other->getCurrentlyPlayingNote() == note
                    && other->getStartTime() < voice->getStartTime())
                    other->killVoice();
            }
            break;
        }

        default:
            break;
    }
}

void ModulatorSampler::preStartVoice (int voiceIndex, const VantorEvent& e)
{
    ModulatorSynth::preStartVoice (voiceIndex, e);

    // The start offset of the event is passed on as a negative number, 480 becoming -480. An
    // active sample start chain with at least one processor replaces it altogether.
    float startValue = -(float) e.getStartOffset();

    if (! sampleStartChain->isBypassed() && sampleStartChain->getHandler()->getNumProcessors() > 0)
        startValue = sampleStartChain->getConstantVoiceValue (voiceIndex);

    if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (getVoiceUnlocked (voiceIndex)))
        v->setSampleStartValue (startValue);

    startTimestretch (voiceIndex);
}

void ModulatorSampler::noteOffForEvent (const VantorEvent& noteOff)
{
    if (oneShot.load())
        return;

    // Voices are matched by event id and not by note number, so another voice holding the same key
    // keeps playing. The first mic position decides for the whole voice, and a release start of 0
    // means there is none to jump to.
    if (releaseStartFlag.load())
    {
        for (auto* v : voices)
        {
            auto* sv = static_cast<ModulatorSamplerVoice*> (v);

            if (! sv->isActive() || sv->getStartEvent().getEventId() != noteOff.getEventId())
                continue;

            auto* sound = dynamic_cast<ModulatorSamplerSound*> (sv->getCurrentlyPlayingSound().get());
            auto* first = sound != nullptr ? sound->getMicSample (0) : nullptr;

            if (first != nullptr && first->getReleaseStart() > 0)
                sv->jumpToReleaseStart();
        }
    }

    ModulatorSynth::noteOffForEvent (noteOff);
}

void ModulatorSampler::renderNextBlockWithModulators (juce::AudioSampleBuffer& outputBuffer, const VantorEventBuffer& inputEvents)
{
    if (purged.load())
        return;

    if (stretchMode.load() == (int) TimestretchOptions::Mode::TimeVariant)
    {
        // Read once per block, so that all active voices stretch by the same ratio.
        const auto ratio = getTimestretchRatio();

        for (auto* v : voices)
            if (static_cast<ModulatorSamplerVoice*> (v)->isActive())
                static_cast<ModulatorSamplerVoice*> (v)->setTimestretchRatio (ratio);
    }

    ModulatorSynth::renderNextBlockWithModulators (outputBuffer, inputEvents);

    // The queue lasts for one block. It is emptied only after the base class has rendered, since
    // distributeEvent searches it for each note-on, and the last entry queued stays on as the live
    // state.
    if (numPendingStates > 0)
    {
        setGroupState (pendingStates[(size_t) (numPendingStates - 1)].state);
        numPendingStates = 0;
    }
}


//==============================================================================
ModulatorSampler::GroupedRoundRobinCollector::GroupedRoundRobinCollector (ModulatorSampler& s)
    : sampler (&s),
      map (s.getSampleMap())
{
    lock.setEnabled (true);

    if (auto* m = map.get())
        m->addListener (this);

    // The lists are still empty here. Until the asynchronous update has filled them, collectSounds
    // finds no group and adds nothing.
    triggerAsyncUpdate();
}

ModulatorSampler::GroupedRoundRobinCollector::~GroupedRoundRobinCollector()
{
    // An update still pending must not run on a destroyed object, and the map must not keep a
    // listener that is gone.
    cancelPendingUpdate();

    if (auto* m = map.get())
        m->removeListener (this);
}

void ModulatorSampler::GroupedRoundRobinCollector::onSampleProperty (ModulatorSamplerSound*, const juce::Identifier& id, const juce::var&)
{
    // Of the sample properties only the group decides which list a sound is in. Triggers that
    // arrive before the update runs are merged, so regrouping many sounds at once does not cost a
    // rebuild for each.
    if (id == SampleIds::RRGroup)
        triggerAsyncUpdate();
}

// Builds the new lists completely before touching the current ones. Without a sampler, or with no
// groups, empty lists are swapped in.
void ModulatorSampler::GroupedRoundRobinCollector::rebuild()
{
    GroupLists newGroups;

    if (auto* s = sampler.get())
    {
        const auto numGroups = juce::roundToInt (juce::jlimit (0.0f, 1000.0f, s->getAttribute (RRGroupAmount)));

        if (numGroups >= 1)
        {
            newGroups.resize ((size_t) numGroups);

            const SpinReadWriteLock::ScopedRead sr (s->getSoundLock());

            for (int i = 0; i < s->getNumSounds(); ++i)
            {
                // The lists hold counted references, so a sound removed from the sampler stays
                // valid until the next rebuild drops it.
                ModulatorSamplerSound::Ptr sound (s->getSamplerSound (i));

                if (sound == nullptr)
                    continue;

                const auto g = sound->getPropertyAsInt (SampleIds::RRGroup);

                // Group 1 goes to list 0. With 4 groups, a sound of group 5 or 0 is in no list and
                // is not collected.
                if (g >= 1 && g <= numGroups)
                    newGroups[(size_t) g - 1].push_back (sound);
            }
        }
    }

    {
        // The write lock covers the swap alone, so collectSounds on the audio thread is held up as
        // briefly as possible.
        const SpinReadWriteLock::ScopedWrite sw (lock);
        groups.swap (newGroups);
    }

    // The old lists are freed here, outside the lock.
}

void ModulatorSampler::GroupedRoundRobinCollector::collectSounds (const VantorEvent& noteOn, ModulatorSynth::SoundList& soundsToStart)
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    const SpinReadWriteLock::ScopedRead sr (lock);
    const auto g = (int) s->getGroupState().currentGroup;

    if (g < 1 || g > (int) groups.size())
        return;

    const auto velocity = (float) noteOn.getVelocity() / 127.0f;

    for (const auto& sound : groups[(size_t) g - 1])
    {
        if (soundsToStart.size() >= ModulatorSynth::maxVoiceListSize - 1)
            break;

        // The lists can lag behind the sounds, so each one is still checked for its present group,
        // key range, velocity and loaded samples.
        if (s->soundCanBePlayed (sound.get(), noteOn.getChannel(), noteOn.getNoteNumber(), velocity))
            soundsToStart.addReplacingLast (sound.get());
    }
}

int ModulatorSampler::GroupedRoundRobinCollector::getNumGroups() const
{
    const SpinReadWriteLock::ScopedRead sr (lock);
    return (int) groups.size();
}

int ModulatorSampler::GroupedRoundRobinCollector::getNumSoundsInGroup (int group) const
{
    const SpinReadWriteLock::ScopedRead sr (lock);
    return juce::isPositiveAndBelow (group - 1, (int) groups.size()) ? (int) groups[(size_t) group - 1].size() : 0;
}

void ModulatorSampler::setSortByRRGroup (bool shouldSort)
{
    if (shouldSort == (groupedCollector != nullptr))
        return;

    // Made (and the old one freed) outside the audio lock.
    std::unique_ptr<SoundCollectorBase> next;
    // This pointer does not own the collector. It is null when sorting is off, which is how the
    // test at the top knows the current state.
    GroupedRoundRobinCollector* raw = nullptr;

    if (shouldSort)
    {
        auto c = std::make_unique<GroupedRoundRobinCollector> (*this);
        raw = c.get();
        next = std::move (c);
    }

    {
        // The collector and the pointer to it change under one lock, so the audio thread cannot
        // see one without the other. The old collector comes back in next, which outlives this
        // block and is freed after the lock is released.
        LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock);
        swapSoundCollector (next);
        groupedCollector = raw;
    }
}

//==============================================================================
float ModulatorSampler::getCrossfadeTableValue (int index, float input) const
{
    // jlimit does not catch NaN, so input that is not finite is turned into 0 before the lookup.
    const auto x = std::isfinite (input) ? juce::jlimit (0.0f, 1.0f, input) : 0.0f;
    return withLookupTable (index, 0.0f, [x] (SampleLookupTable& t) { return t.getValueAt (x, juce::sendNotificationAsync); });
}

// Returns an audio-rate gain curve for the block, or nullptr when a single value will do, which
// getGroupGain then supplies from crossfadeValue.
const float* ModulatorSampler::calculateCrossfadeModulation (int voiceIndex, int startSample, int numSamples, int groupIndex)
{
    auto index = groupIndex;

    // With no active group there is nothing to reduce by: the index stays.
    if (! groupState.singleGroup && groupState.activeCount > 0)
        index %= (int) groupState.activeCount;

    if (! juce::isPositiveAndBelow (index, numCrossfadeTables))
        return nullptr;

    auto& chain = modChains[crossFadeEntry];
    // The chain holds one value for every 8 samples: 64 for a block of 512. Fewer than 8 samples
    // give none, and the constant value is used instead.
    const auto numValues = numSamples / 8;

    if (const auto* values = chain.getReadPointerForVoiceValues (startSample); values != nullptr && numValues > 0)
    {
        // Only the two ends of the block are compared. If they differ by less than 0.0001, one
        // lookup of the first value serves the whole block.
        if (std::abs (values[numValues - 1] - values[0]) >= 1.0e-4f)
        {
            auto* w = const_cast<float*> (values);

            // The table is applied in place and before the expansion, so it costs one lookup per 8
            // samples and the expansion works on the mapped values.
            for (int i = 0; i < numValues; ++i)
                w[i] = getCrossfadeTableValue (index, w[i]);

            chain.expandVoiceValuesToAudioRate (voiceIndex, startSample, numSamples);

            if (const auto* expanded = chain.getReadPointerForVoiceValues (startSample))
            {
                // The curve already carries the crossfade, so the separate gain is set to 1.0 to
                // keep it from being applied twice.
                crossfadeValue = 1.0f;
                return expanded;
            }

            crossfadeValue = chain.getConstantModulationValue();
            return nullptr;
        }

        return applyConstantCrossfade (chain, voiceIndex, index, values[0]);
    }

    return applyConstantCrossfade (chain, voiceIndex, index, chain.getConstantModulationValue());
}

const float* ModulatorSampler::applyConstantCrossfade (ModulatorChain::BufferedChain& chain, int voiceIndex, int tableIndex, float input)
{
    const auto f = getCrossfadeTableValue (tableIndex, input);
    crossfadeValue = f;

    // The caller's voice index is checked before the chain stores the mapped value for that voice.
    if (juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount))
        chain.setCurrentConstantVoiceValue (voiceIndex, f);

    return nullptr;
}

} // namespace vantor
