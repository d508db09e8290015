/*
 * Keeps track of which voice indexes the sound generators below one container are using. A tree
 * walk builds one record per generator and swaps the list in under the handler's lock. During a
 * block, voice starts and resets move an index's use count up and down, and a reset also clears
 * its bit in the generator's record. The cleanup after the block frees entries whose count is back
 * at zero, so it has to run after the block's starts and resets.
 */
#include "core/tree/synth/UniformVoiceHandler.h"

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/events/VantorEventBuffer.h"

namespace vantor
{

//==============================================================================
void UniformVoiceHandler::VoiceSet::set (int voiceIndex, bool shouldBeSet) noexcept
{
    if (! juce::isPositiveAndBelow (voiceIndex, numEntries))
        return;

    // The high bits pick the word and the low five bits the position in it: index 37 is bit 5 of
    // word 1.
    const auto bit = (std::uint32_t) 1 << (voiceIndex & 31);
    auto& word = words[(size_t) (voiceIndex >> 5)];

    if (shouldBeSet)
        word |= bit;
    else
        word &= ~bit;
}

bool UniformVoiceHandler::VoiceSet::isSet (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, numEntries)
           && (words[(size_t) (voiceIndex >> 5)] & ((std::uint32_t) 1 << (voiceIndex & 31))) != 0;
}

bool UniformVoiceHandler::VoiceSet::isEmpty() const noexcept
{
    for (auto w : words)
        if (w != 0)
            return false;

    return true;
}

//==============================================================================
UniformVoiceHandler::UniformVoiceHandler (ModulatorSynth* parentContainer)
    : parent (parentContainer)
{
    lock.setEnabled (true);
    rebuildChildRecords();
}

UniformVoiceHandler::~UniformVoiceHandler()
{
    // Turns weak references to this handler null before its members are destroyed.
    masterReference.clear();
}

ModulatorSynth* UniformVoiceHandler::getParentContainer() const noexcept
{
    // Null once the container is deleted, because the parent is held weakly.
    return dynamic_cast<ModulatorSynth*> (parent.get());
}

void UniformVoiceHandler::rebuildChildRecords()
{
    auto* container = getParentContainer();

    if (container == nullptr)
        return;

    // Built aside so that the handler's lock covers only the swap. The new records start with no
    // voices marked, while the entries keep their events and counts.
    juce::Array<ChildRecord> newRecords;

    {
        // The walk holds the audio lock, which every structural change of
        // the tree takes as well. (The iterator lock would be taken out of
        // order when the tree is prepared with the audio lock held.)
        LockHelpers::ScopedCheckedLock sl (container->getMainController(), LockHelpers::Type::AudioLock, true);

        Processor::Iterator<ModulatorSynth> iter (container);

        while (auto* s = iter.getNextProcessor())
        {
            if (s->isInGroup() || dynamic_cast<ModulatorSynthChain*> (s) != nullptr || s->getType() == juce::Identifier ("SendContainer"))
                continue;

            ChildRecord r;
            r.synth = s;
            newRecords.add (r);
        }
    }

    // A caller that already holds the write lock swaps directly instead of taking it again.
    if (lock.isWriteLockedByCurrentThread())
    {
        childRecords.swapWith (newRecords);
    }
    else
    {
        SpinReadWriteLock::ScopedWrite sl (lock);
        childRecords.swapWith (newRecords);
    }
}

int UniformVoiceHandler::getVoiceIndex (const VantorEvent& e) const noexcept
{
    for (int i = 0; i < numEntries; ++i)
        if (entries[(size_t) i].event == e)
            return i;

    return -1;
}

void UniformVoiceHandler::incrementUseCount (int voiceIndex) noexcept
{
    if (! juce::isPositiveAndBelow (voiceIndex, numEntries))
        return;

    auto& count = entries[(size_t) voiceIndex].useCount;

    // Stops at 255, since wrapping to 0 would make a used entry look free to cleanupAfterBlock().
    if (count < 255)
        ++count;
}

void UniformVoiceHandler::voiceWasReset (const ModulatorSynth* synth, int voiceIndex) noexcept
{
    if (! juce::isPositiveAndBelow (voiceIndex, numEntries))
        return;

    // Without a record for the generator only the count below changes.
    if (auto* r = findRecord (synth))
    {
        r->voices.set (voiceIndex, false);
        r->empty = r->voices.isEmpty();
    }

    auto& count = entries[(size_t) voiceIndex].useCount;

    // At 0 another decrement would wrap to 255 and keep the entry from being freed.
    if (count > 0)
        --count;
}

void UniformVoiceHandler::processEventBuffer (const VantorEventBuffer& events) noexcept
{
    for (int i = 0; i < events.getNumUsed(); ++i)
    {
        const auto e = events.getEvent (i);

        if (e.getType() == VantorEvent::Type::AllNotesOff)
        {
            for (auto& r : childRecords)
            {
                r.voices.clear();
                r.empty = true;
            }

            // This zeroes the counts too, so a voice reset afterwards finds 0 and leaves it there.
            if (! childRecords.isEmpty())
                for (auto& entry : entries)
                    entry = Entry();
        }
        else if (e.getType() == VantorEvent::Type::NoteOn)
        {
            // Nothing stores note-ons yet; a note-on only passes the read
            // lock so that a rebuild of the records is never overlapped.
            SpinReadWriteLock::ScopedRead sl (lock);
        }
    }
}

void UniformVoiceHandler::cleanupAfterBlock() noexcept
{
    for (int i = 0; i < numEntries; ++i)
    {
        auto& entry = entries[(size_t) i];

        // Two started voices give a count of 2; after both resets it is 0 and the entry is freed
        // here. An entry whose voice never started goes as well.
        if (entry.event.getType() == VantorEvent::Type::Empty || entry.useCount != 0)
            continue;

        entry.event = VantorEvent();

        for (auto& r : childRecords)
        {
            r.voices.set (i, false);
            r.empty = r.voices.isEmpty();
        }
    }
}

const UniformVoiceHandler::ChildRecord* UniformVoiceHandler::getChildRecord (int index) const noexcept
{
    // The pointer refers into the array, so it must not be kept across a rebuild.
    return juce::isPositiveAndBelow (index, childRecords.size()) ? &childRecords.getReference (index) : nullptr;
}

UniformVoiceHandler::ChildRecord* UniformVoiceHandler::findRecord (const ModulatorSynth* synth) noexcept
{
    // Compares addresses; a record whose generator was deleted reads null and matches no live one.
    for (auto& r : childRecords)
        if (r.synth.get() == static_cast<const Processor*> (synth))
            return &r;

    return nullptr;
}

void UniformVoiceHandler::assignEntry (int voiceIndex, const VantorEvent& noteOn) noexcept
{
    // Leaves the use count alone, so without incrementUseCount() the next cleanup frees the entry.
    if (juce::isPositiveAndBelow (voiceIndex, numEntries))
        entries[(size_t) voiceIndex].event = noteOn;
}

void UniformVoiceHandler::markVoice (const ModulatorSynth* synth, int voiceIndex) noexcept
{
    if (auto* r = findRecord (synth))
    {
        // An index out of range changes no bit; the use count is not touched either.
        r->voices.set (voiceIndex, true);
        r->empty = r->voices.isEmpty();
    }
}

} // namespace vantor
