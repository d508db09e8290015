/*
 * Runs a generator's events through its MIDI processors block by block and keeps the events that
 * are due later. Script calls queued from other threads are carried out first, then the block is
 * edited as a whole, then event by event, and finally events are exchanged with the delayed
 * buffer. The delayed buffer counts from the start of the current block until the last step of the
 * render shifts it, so whatever adds, moves or cancels delayed events relies on that time base.
 * The handler at the end changes the list of processors, taking a lock around the array changes in
 * add and remove.
 */
#include "core/tree/midi/MidiProcessorChain.h"

#include "core/tree/chains/RemovedModuleDeletion.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/controller/MainController.h"
#include "ui/infrastructure/audio/EventIdHandler.h"

#include <algorithm>

namespace vantor
{

//==============================================================================
bool MidiProcessorChain::LinkedNoteTable::addLink (std::uint16_t keyId, std::uint16_t linkedId) noexcept
{
    // 0 marks the end of a linked-id list, so it can't be stored as an id.
    if (keyId == 0 || linkedId == 0)
        return false;

    auto index = indexOf (keyId);

    if (index == -1)
    {
        // Only a new key needs a free entry; a full table still takes further links for keys it
        // already has.
        if (numUsed >= maxEntries)
            return false;

        index = numUsed++;
        // clear() just resets the count, so the slot may still hold ids of an earlier note.
        // Without this reset they would count as links of the new key.
        entries[index] = Entry {};
        entries[index].keyId = keyId;
    }

    auto& entry = entries[index];

    for (int i = 0; i < maxLinkedIds; ++i)
    {
        if (entry.linkedIds[i] == linkedId)
            return true;

        // Slots fill from the front without gaps, so reaching a 0 also proves that the id is not
        // in the list yet.
        if (entry.linkedIds[i] == 0)
        {
            entry.linkedIds[i] = linkedId;
            return true;
        }
    }

    return false;
}

int MidiProcessorChain::LinkedNoteTable::indexOf (std::uint16_t keyId) const noexcept
{
    for (int i = 0; i < numUsed; ++i)
        if (entries[i].keyId == keyId)
            return i;

    return -1;
}

void MidiProcessorChain::LinkedNoteTable::removeEntry (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, numUsed))
        return;

    // With three entries, removing index 0 moves entry 2 into slot 0 and leaves two. An index
    // obtained earlier may therefore name another entry, or none, after this call.
    --numUsed;
    entries[index] = entries[numUsed];
    entries[numUsed] = Entry {};
}

//==============================================================================
MidiProcessorChain::MidiProcessorChain (MainController* mc, const juce::String& id, Processor* parentModule)
    : MidiProcessor (mc, id),
      parent (parentModule),
      handler (*this)
{
    setFactoryType (new MidiProcessorFactoryType (parentModule != nullptr ? parentModule : this));

    // A null parent or one that is no generator fails the cast, and the chain then has no owner
    // synth.
    if (auto* synth = dynamic_cast<ModulatorSynth*> (parentModule))
        setOwnerSynth (synth);

    setEditorState (Processor::Visible, false);
}

MidiProcessorChain::~MidiProcessorChain()
{
    // The processors leave the chain before its lists go (see the modulator
    // chain's destructor); the controller deletes them later.
    handler.clearAsync (this);

    wholeBufferProcessors.clear();
    processors.clear (true);
}

Processor* MidiProcessorChain::getChildProcessor (int index)
{
    // juce::OwnedArray checks the index, so one out of range answers null.
    return processors[index];
}

const Processor* MidiProcessorChain::getChildProcessor (int index) const
{
    return processors[index];
}

int MidiProcessorChain::getNumChildProcessors() const
{
    return processors.size();
}

void MidiProcessorChain::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (newSampleRate, samplesPerBlock);

    for (auto* p : processors)
        p->prepareToPlay (newSampleRate, samplesPerBlock);
}

MidiProcessorChain::LinkedNoteTable& MidiProcessorChain::createLinkedNoteTable()
{
    if (auto* existing = linkedNotes.load (std::memory_order_acquire))
        return *existing;

    // Two threads may ask at once (onInit on the script thread, a deferred
    // callback on the message thread): the first to publish its table wins,
    // the other one's is dropped.
    auto fresh = std::make_unique<LinkedNoteTable>();
    LinkedNoteTable* expected = nullptr;

    // On failure the exchange writes the winner's pointer into `expected`, which is why that is
    // returned; `fresh` then frees the losing table.
    if (! linkedNotes.compare_exchange_strong (expected, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *expected;

    // Only the winner writes the owner.
    ownedLinkedNotes = std::move (fresh);
    return *ownedLinkedNotes;
}

int MidiProcessorChain::indexOfProcessor (const Processor* p) const noexcept
{
    for (int i = 0; i < processors.size(); ++i)
        if (static_cast<const Processor*> (processors.getUnchecked (i)) == p)
            return i;

    return -1;
}

//==============================================================================
void MidiProcessorChain::renderNextEventBuffer (VantorEventBuffer& buffer, int numSamples) noexcept
{
    renderingBlockSize.store (numSamples, std::memory_order_relaxed);
    // Runs before the linked-note step, so a link queued before this block already applies to the
    // block's own note-offs.
    performQueuedCalls();

    auto* linkedNoteTable = getLinkedNoteTable();

    // Reads and resets the flag in one step, so a request that arrives just afterwards is kept for
    // the next block.
    if (allNotesOffRequested.exchange (false))
    {
        buffer.clear();
        buffer.addEvent (VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1));

        if (linkedNoteTable != nullptr)
            linkedNoteTable->clear();
    }

    if (linkedNoteTable != nullptr && ! linkedNoteTable->isEmpty())
    {
        // The copies land behind the note-off (same timestamp, added later),
        // so the count is read anew.
        for (int i = 0; i < buffer.getNumUsed(); ++i)
        {
            // Taken by value because addEvent below changes the buffer that is being walked.
            const auto e = buffer.getEvent (i);

            if (e.isIgnored() || e.getType() != VantorEvent::Type::NoteOff)
                continue;

            const auto entryIndex = linkedNoteTable->indexOf (e.getEventId());

            if (entryIndex == -1)
                continue;

            const auto entry = linkedNoteTable->getEntry (entryIndex);

            // A full list has no closing 0, so the bound on k is needed as well.
            for (int k = 0; k < LinkedNoteTable::maxLinkedIds && entry.linkedIds[k] != 0; ++k)
            {
                auto copy = e;
                copy.setEventId (entry.linkedIds[k]);
                copy.setArtificial();
                buffer.addEvent (copy);
            }

            // A copied note-off is looked up in turn, so links can cascade. Removing the used
            // entry makes cycles end: with A linked to B and B to A, a note-off for A brings one
            // for B, that brings another for A, and this one finds no entry.
            linkedNoteTable->removeEntry (entryIndex);
        }
    }

    for (const auto& ref : wholeBufferProcessors)
    {
        // The list holds weak references, so a processor that has been deleted is passed over.
        if (auto* p = ref.get())
        {
            p->preprocessBuffer (buffer, numSamples);
            buffer.alignEventsToRaster (numSamples);
        }
    }

    // With no event to handle, nothing can start a player within this block, so the catch-up is
    // skipped too, and there are no delayed timestamps to shift.
    if (buffer.isEmpty() && futureEvents.isEmpty())
        return;

    // Done before the per-event pass, so the processors see neither half of a cancelled pair. Both
    // events stay in their buffers, marked as ignored.
    if (cancelDelayedNotes.load())
    {
        VantorEventBuffer::Iterator it (buffer);

        while (auto* e = it.getNextEventPointer (true))
        {
            if (e->getType() != VantorEvent::Type::NoteOff)
                continue;

            if (auto* delayedNoteOn = findDelayedNoteOn (e->getEventId(), e->getTimestamp()))
            {
                delayedNoteOn->ignoreEvent (true);
                e->ignoreEvent (true);
            }
        }
    }

    {
        VantorEventBuffer::Iterator it (buffer);

        while (auto* e = it.getNextEventPointer (true))
            processEvent (*e);
    }

    for (const auto& ref : wholeBufferProcessors)
    {
        auto* p = ref.get();
        lateEvents.clear();

        if (p == nullptr || ! p->catchUpBuffer (lateEvents, numSamples))
            continue;

        lateEvents.alignEventsToRaster (numSamples);

        // One at a time, and only while the block has room: an event the
        // full block would drop never reaches the processors either (as
        // with what preprocessBuffer adds), so none of them hears of a note
        // that never sounds.
        for (int i = 0; i < lateEvents.getNumUsed() && buffer.getNumUsed() < VantorEventBuffer::bufferSize; ++i)
        {
            // Works on a copy that joins the block only after the processors have had it, so the
            // block receives their changes. An event marked as ignored is still added, with its
            // mark.
            auto e = lateEvents.getEvent (i);

            if (! e.isIgnored())
                processEvent (e);

            buffer.addEvent (e);
        }
    }

    lateEvents.clear();
    // Late events were appended after the others, and setFutureEventTimestamp rewrites delayed
    // timestamps in place, so both buffers may be out of order by now.
    buffer.sortTimestamps();
    futureEvents.sortTimestamps();

    // The exchange follows the per-event pass, so delayed events don't go through the processors
    // again. The shift must come last, as events just moved out still count from this block: with
    // 512 samples, an event at 700 is delayed, becomes 188 and joins the next block there.
    futureEvents.moveEventsBelow (buffer, numSamples);
    buffer.moveEventsAbove (futureEvents, numSamples);
    futureEvents.subtractFromTimestamps (numSamples);
}

void MidiProcessorChain::processEvent (VantorEvent& e)
{
    const auto isTimerEvent = e.getType() == VantorEvent::Type::TimerEvent;

    if (isBypassed())
    {
        if (isTimerEvent)
            e.ignoreEvent (true);

        return;
    }

    for (int i = 0; i < processors.size(); ++i)
    {
        auto* p = processors.getUnchecked (i);

        // Processors ahead of a bypassed one have already been offered its timer event; the
        // ignored mark keeps it from those behind.
        if (p->isBypassed())
        {
            if (isTimerEvent && e.getChannel() == p->getTimerIndex())
                e.ignoreEvent (true);
        }
        else if (! e.isIgnored())
        {
            p->processEvent (e);
        }
    }
}

void MidiProcessorChain::addArtificialEvent (const VantorEvent& e) noexcept
{
    // Both timestamps count from the start of the current block, so they can be compared directly.
    if (cancelDelayedNotes.load() && e.getType() == VantorEvent::Type::NoteOff)
    {
        if (auto* delayedNoteOn = findDelayedNoteOn (e.getEventId(), e.getTimestamp()))
        {
            delayedNoteOn->ignoreEvent (true);
            return;
        }
    }

    futureEvents.addEvent (e);
}

bool MidiProcessorChain::setFutureEventTimestamp (std::uint16_t eventId, std::int64_t timestamp) noexcept
{
    VantorEventBuffer::Iterator it (futureEvents);

    while (auto* e = it.getNextEventPointer())
    {
        // The type is not checked: whichever delayed event with this id comes first is moved. Its
        // place in the buffer stays until the next sort.
        if (e->getEventId() == eventId)
        {
            e->setTimestamp (timestamp);
            return true;
        }
    }

    return false;
}

void MidiProcessorChain::performQueuedCalls() noexcept
{
    // At most one queue's worth: calls queued meanwhile wait for the next
    // block.
    ArtificialCall call;

    for (int i = 0; i < artificialCallQueueSize && pendingCalls.pop (call); ++i)
        performArtificialCall (call);
}

bool MidiProcessorChain::performArtificialCall (const ArtificialCall& call) noexcept
{
    using Kind = ArtificialCall::Kind;

    auto* mc = getMainController();
    // A copy, since the call is const and a note-off without an id is given one below.
    auto e = call.event;

    switch (call.kind)
    {
        case Kind::None:
            return true;

        case Kind::AddEvent:
            addArtificialEvent (e);
            return true;

        case Kind::AddNoteOn:
            // Stored at once, even if the note lies blocks ahead, so that a later call in the same
            // queue can already find and end it.
            if (mc != nullptr)
                mc->getEventIdHandler().storeArtificialNoteOnWithId (e);

            addArtificialEvent (e);
            return true;

        case Kind::AddNoteOff:
            if (e.getEventId() == 0 && mc != nullptr)
            {
                // The artificial mark selects the artificial note-ons in the lookup. It is set on
                // a copy, so the event that gets delivered keeps its own flags.
                auto probe = e;
                probe.setArtificial();
                e.setEventId (mc->getEventIdHandler().getEventIdForNoteOff (probe));
            }

            addArtificialEvent (e);
            return true;

        case Kind::StopNote:
        case Kind::EndNote:
        {
            if (mc == nullptr)
                return false;

            const auto noteOn = mc->getEventIdHandler().popNoteOnFromEventId (call.id);

            if (noteOn.getType() == VantorEvent::Type::Empty)
            {
                // The answer is false even when a delayed event was moved; it tells only whether a
                // stored note-on was ended.
                if (call.kind == Kind::StopNote)
                    setFutureEventTimestamp (call.id, call.timestamp);

                return false;
            }

            VantorEvent noteOff (VantorEvent::Type::NoteOff, (std::uint8_t) noteOn.getNoteNumber(), 1,
                                 (std::uint8_t) noteOn.getChannel());
            noteOff.setEventId (call.id);
            // The note-off takes the event's time; the call's own `timestamp` serves only the move
            // above.
            noteOff.setTimestamp (e.getTimestamp());

            if (call.kind == Kind::EndNote || noteOn.isArtificial())
                noteOff.setArtificial();

            // With cancel-delayed-notes on, this also drops a note that has not started yet, if
            // its note-on is due after the note-off.
            addArtificialEvent (noteOff);
            return true;
        }

        case Kind::LinkNotes:
            // The table is not created here because that allocates. Whoever queues links has to
            // call createLinkedNoteTable first.
            if (auto* table = getLinkedNoteTable())
                return table->addLink (call.id, call.otherId);

            return false;

        case Kind::ClearLinkedNotes:
            if (auto* table = getLinkedNoteTable())
                table->clear();

            return true;
    }

    return false;
}

VantorEvent* MidiProcessorChain::findDelayedNoteOn (std::uint16_t eventId, int timestamp) noexcept
{
    VantorEventBuffer::Iterator it (futureEvents);

    // The note-on must lie strictly later. One at 900 is cancelled by a note-off at 400, while a
    // note-off at 1200 leaves it alone and the note sounds for 300 samples.
    while (auto* e = it.getNextEventPointer (true))
        if (e->getType() == VantorEvent::Type::NoteOn && e->getEventId() == eventId && e->getTimestamp() > timestamp)
            return e;

    return nullptr;
}

//==============================================================================
void MidiProcessorChain::MidiProcessorChainHandler::add (Processor* newProcessor, Processor* siblingToInsertBefore)
{
    // A processor that is already in the chain stays where it is and is not deleted.
    if (newProcessor == nullptr || chain.indexOfProcessor (newProcessor) != -1)
        return;

    auto* mp = dynamic_cast<MidiProcessor*> (newProcessor);

    if (mp == nullptr)
    {
        chain.getMainController()->writeToConsole ("\"" + newProcessor->getId() + "\" is no MIDI processor and cannot be added to "
                                                       + chain.getId(),
                                                   MainController::CodeHandler::Error, &chain);
        delete newProcessor;
        return;
    }

    auto index = siblingToInsertBefore != nullptr ? chain.indexOfProcessor (siblingToInsertBefore) : -1;

    if (index == -1)
        index = chain.processors.size();

    // Preparing and linking happen before the insertion and outside the lock, so a running chain
    // never meets an unprepared processor and isn't held up by the preparation.
    mp->prepareToPlay (chain.getSampleRate(), chain.getLargestBlockSize());
    mp->setParentProcessor (&chain);

    // The chain's generator owns what the chain holds, however the
    // processor was made.
    if (auto* synth = dynamic_cast<ModulatorSynth*> (chain.getOwnerModule()))
        mp->setOwnerSynth (synth);

    {
        // Read once, so that the lock and the processor's live state follow the same answer.
        const auto isLive = chain.isOnAir();
        ScopedTreeChangeLock sl (chain, isLive);

        mp->setLiveRecursive (isLive);
        chain.processors.insert (index, mp);

        if (mp->isProcessingWholeBuffer())
        {
            // Moves the new processor forward past the ordinary ones directly ahead of it.
            // Appended to one whole-buffer and two ordinary processors, it goes from index 3 to
            // index 1.
            while (index > 0 && ! chain.processors.getUnchecked (index - 1)->isProcessingWholeBuffer())
            {
                chain.processors.swap (index - 1, index);
                --index;
            }

            auto& list = chain.wholeBufferProcessors;
            // A second reference would make the same processor handle every block twice.
            const auto alreadyListed = std::any_of (list.begin(), list.end(),
                                                    [mp] (const juce::WeakReference<MidiProcessor>& r) { return r.get() == mp; });

            if (! alreadyListed)
                list.add (mp);
        }
    }

    // Script processors start compiling their script here once the script
    // processors exist.

    notifyListeners (ProcessorAdded, mp);
}

void MidiProcessorChain::MidiProcessorChainHandler::remove (Processor* processorToBeRemoved, bool removeAndDelete)
{
    const auto index = chain.indexOfProcessor (processorToBeRemoved);

    if (index == -1)
        return;

    // Listeners are told while the processor is still in the chain and alive, so they can still
    // look at it.
    notifyListeners (ProcessorRemoved, processorToBeRemoved);

    MidiProcessor* mp = nullptr;

    {
        const auto isLive = chain.isOnAir();
        ScopedTreeChangeLock sl (chain, isLive);

        mp = chain.processors.getUnchecked (index);
        mp->setLiveRecursive (false);

        // References whose processor has gone are swept out on the same occasion.
        chain.wholeBufferProcessors.removeIf ([mp] (const juce::WeakReference<MidiProcessor>& r)
                                              { return r.get() == mp || r.get() == nullptr; });

        // False makes the array let go without deleting, so nothing is destroyed while the lock is
        // held.
        chain.processors.remove (index, false);
    }

    // Without removeAndDelete, ownership passes to the caller.
    if (removeAndDelete)
        deleteRemovedModule (mp);
}

Processor* MidiProcessorChain::MidiProcessorChainHandler::getProcessor (int index)
{
    return chain.processors[index];
}

const Processor* MidiProcessorChain::MidiProcessorChainHandler::getProcessor (int index) const
{
    return chain.processors[index];
}

int MidiProcessorChain::MidiProcessorChainHandler::getNumProcessors() const
{
    return chain.processors.size();
}

void MidiProcessorChain::MidiProcessorChainHandler::clear()
{
    // Sent before anything is deleted; null because no single processor is meant.
    notifyListeners (Cleared, nullptr);

    chain.wholeBufferProcessors.clear();
    chain.processors.clear (true);
}

} // namespace vantor
