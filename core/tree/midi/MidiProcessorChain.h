#pragma once

// MidiProcessorChain: the MIDI processors of one sound generator, in
// processing order, and the events they have delayed beyond the current
// block. Every generator owns one (id "Midi Processor", its child 0) and
// runs each block's events through it before its voices are rendered.
//
// One block (renderNextEventBuffer):
//   1. a pending all-notes-off request replaces the block's events by one
//      AllNotesOff (channel 1, timestamp 0) and empties the linked-note table;
//   2. a note-off whose event id is a key of the linked-note table brings a
//      note-off for each linked id along (artificial, same timestamp) and
//      ends that table entry;
//   3. each whole-buffer processor sees the whole block; after each one the
//      timestamps go back on the 8-sample raster (t' = t - t mod 8, plus 8
//      when t mod 8 > 4; minus 8 when t' >= numSamples; never below 0);
//   4. nothing more when the block and the delayed events are both empty;
//   5. with cancel-delayed-notes on, a note-off whose note-on is still
//      delayed (same event id, later timestamp) is ignored together with it;
//   6. every event that is not ignored goes through the processors in order
//      (events added to the block meanwhile too);
//   6a. each whole-buffer processor that one of those events started (a
//      script's note callback starting the MIDI player at the event's
//      sample) adds the rest of the block from there (catchUpBuffer): its
//      events go back on the raster, then each, in time order while the
//      block has room, through the processors in order and into the block
//      (one the full block would drop reaches no processor);
//   7. delayed events that fall into this block join it, events of the
//      block that lie beyond it become delayed events, and the delayed
//      events are made to count from the start of the next block.
// Delayed events count from the start of the block being processed while it
// is processed.
//
// Per event (processEvent): a bypassed chain drops timer events and passes
// everything else unchanged; otherwise each processor in order gets the event
// unless it is ignored; a bypassed processor drops the timer events that are
// addressed to it (channel = its timer index) and handles nothing.
//
// The handler keeps the whole-buffer processors ahead of the others (in
// their own order). Adding and removing take the iterator lock and then the
// audio lock while the arrays change (each only while the chain is live);
// clearing takes no lock and deletes the processors, and must not run while
// the chain renders. Moving processors is not supported.
//
// As a chain, getParentProcessor() answers the module that owns the chain
// (the sound generator it belongs to, which is also its owner synth). Its
// factory lists the MIDI processor types and creates them for that
// generator.
//
// Script calls from other threads: a script that plays notes or changes the
// delayed events from a thread other than the audio thread (a deferred
// callback, onInit) must not touch the delayed events, the linked-note table
// or the event-id handler's note tables while a block renders. It queues an
// ArtificialCall instead (queueArtificialCall: a preallocated lock-free
// queue of 512 records; a full queue drops the call). At the start of each
// block, before anything else, the audio thread carries the queued calls out
// in their order (performArtificialCall, which the audio thread's own script
// calls use directly). Event ids are taken at call time from the handler's
// atomic counter, so the calling script still gets its id.
//
// Threads:
// - renderNextEventBuffer, processEvent, addArtificialEvent,
//   setFutureEventTimestamp, performArtificialCall and the linked-note
//   table: the audio thread (or a script's deferred event handling under the
//   audio lock); nothing there allocates or locks.
// - requestAllNotesOff, setCancelDelayedNotes, queueArtificialCall: any
//   thread (lock-free, no allocation).
// - createLinkedNoteTable: any thread but the audio thread (it allocates;
//   two threads asking at once get the same table).
// - the handler, prepareToPlay: the thread that builds or changes the module
//   tree.

#include "core/tree/chains/Chain.h"
#include "core/tree/midi/MidiProcessor.h"
#include "ui/infrastructure/lockfree/FixedMultiProducerQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vantor
{

class MidiProcessorChain : public MidiProcessor,
                           public Chain
{
public:
    //==========================================================================
    // Notes that end together: a note-off for a key event id also ends the
    // notes of the linked ids. A fixed table; its users fill it.
    struct LinkedNoteTable
    {
        static constexpr int maxEntries = 256;
        static constexpr int maxLinkedIds = 15;

        struct Entry
        {
            // The linked ids; the first 0 ends the list.
            std::uint16_t linkedIds[maxLinkedIds];
            std::uint16_t keyId;
        };

        // Links `linkedId` to `keyId`, starting an entry for the key when it
        // has none. False (nothing changes) for an id of 0, when the key's
        // entry holds 15 ids already or when the table is full. A link that
        // exists already answers true.
        bool addLink (std::uint16_t keyId, std::uint16_t linkedId) noexcept;

        // The entry index of the key, or -1.
        int indexOf (std::uint16_t keyId) const noexcept;

        // Removes an entry; the last entry moves into its place.
        void removeEntry (int index) noexcept;

        void clear() noexcept { numUsed = 0; }
        bool isEmpty() const noexcept { return numUsed == 0; }
        int getNumEntries() const noexcept { return numUsed; }
        const Entry& getEntry (int index) const noexcept { return entries[index]; }

    private:
        Entry entries[maxEntries] {};
        int numUsed = 0;
    };

    //==========================================================================
    class MidiProcessorChainHandler : public Chain::Handler
    {
    public:
        explicit MidiProcessorChainHandler (MidiProcessorChain& c) : chain (c) {}

        // Takes ownership of a MIDI processor and inserts it before the
        // sibling (at the end when the sibling is null or not in the chain);
        // the chain's generator becomes its owner synth. A module that is no
        // MIDI processor is reported on the console and
        // deleted.
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;

        // Does nothing for a module that is not in the chain. A module
        // removed and deleted on the message thread tells its delete
        // listeners and goes at once; elsewhere the controller's removal
        // tells them and deletes it on the message thread.
        void remove (Processor* processorToBeRemoved, bool removeAndDelete = true) override;

        Processor* getProcessor (int index) override;
        const Processor* getProcessor (int index) const override;
        int getNumProcessors() const override;
        void clear() override;

    private:
        MidiProcessorChain& chain;
    };

    //==========================================================================
    // `parent` is the module that owns the chain; when it is a sound
    // generator it becomes the chain's owner synth.
    MidiProcessorChain (MainController* mc, const juce::String& id, Processor* parent);
    ~MidiProcessorChain() override;

    static juce::Identifier getClassType() { return juce::Identifier ("MidiProcessorChain"); }

    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override { return "Midi Processor Chain"; }
    juce::String getDescription() const override { return "Chain of MIDI Processors"; }

    // The chain has no parameters: every query answers 1.0, changes are
    // ignored.
    float getAttribute (int) const override { return 1.0f; }
    void setInternalAttribute (int, float) override {}

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override;

    // Stores both and prepares every processor.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    //==========================================================================
    // Chain interface.
    Processor* getParentProcessor() override { return parent.get(); }
    const Processor* getParentProcessor() const override { return parent.get(); }
    using Processor::getParentProcessor;

    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    // The module the chain was built for.
    Processor* getOwnerModule() const noexcept { return parent.get(); }

    //==========================================================================
    // One block (see the header comment).
    void renderNextEventBuffer (VantorEventBuffer& buffer, int numSamples) noexcept;

    // One event (see the header comment).
    void processEvent (VantorEvent& e) override;

    // Delays an event (timestamp counted from the start of the current
    // block). With cancel-delayed-notes on, a note-off whose note-on is still
    // delayed (same id, later timestamp) ignores that note-on and is dropped.
    // Dropped as well when 256 events are delayed already.
    void addArtificialEvent (const VantorEvent& e) noexcept;

    // Gives the first delayed event with that id a new timestamp (counted
    // from the start of the current block; negative values give 0, values of
    // 2^30 and more give 0x3FFFFFFF), keeping its flags. False when no
    // delayed event has the id.
    bool setFutureEventTimestamp (std::uint16_t eventId, std::int64_t timestamp) noexcept;

    const VantorEventBuffer& getFutureEventBuffer() const noexcept { return futureEvents; }

    // The length of the block being rendered (of the last one between
    // blocks; 0 before the first).
    int getRenderingBlockSize() const noexcept { return renderingBlockSize.load (std::memory_order_relaxed); }

    //==========================================================================
    // A change of the delayed events or the linked notes that a script asks
    // for (see the header comment).
    struct ArtificialCall
    {
        enum class Kind : std::uint8_t
        {
            None,
            // Adds `event` (addArtificialEvent).
            AddEvent,
            // Stores the note-on `event` (carrying its id) in the event-id
            // handler as the last artificial note of its key, then adds it.
            AddNoteOn,
            // Adds the note-off `event`; an id of 0 becomes the id of the last
            // artificial note-on of its channel and note.
            AddNoteOff,
            // Ends the artificial note `id`: a note-off (velocity 1) at
            // `event`'s timestamp, artificial when the note-on was. When no
            // such note-on is stored, the first delayed event with the id
            // moves to `timestamp` instead.
            StopNote,
            // Ends the artificial note `id` at `event`'s timestamp (note-off,
            // velocity 1, artificial); false when no such note-on is stored.
            EndNote,
            // Links `otherId` to the key `id` in the linked-note table; false
            // without a table or when the link finds no room.
            LinkNotes,
            // Empties the linked-note table.
            ClearLinkedNotes
        };

        Kind kind = Kind::None;
        VantorEvent event;
        std::uint16_t id = 0;
        std::uint16_t otherId = 0;
        std::int64_t timestamp = 0;
    };

    static constexpr int artificialCallQueueSize = 512;

    // Any thread: the call waits for the start of the next block. False when
    // the queue is full (the call is dropped).
    bool queueArtificialCall (const ArtificialCall& call) noexcept { return pendingCalls.push (call); }

    // Audio thread: carries the call out now; the answer is the one the kind
    // names (true otherwise).
    bool performArtificialCall (const ArtificialCall& call) noexcept;

    //==========================================================================
    // Replaces the next block's events by one AllNotesOff.
    void requestAllNotesOff() noexcept { allNotesOffRequested.store (true); }
    bool isAllNotesOffRequested() const noexcept { return allNotesOffRequested.load(); }

    void setCancelDelayedNotes (bool shouldCancel) noexcept { cancelDelayedNotes.store (shouldCancel); }
    bool isCancellingDelayedNotes() const noexcept { return cancelDelayedNotes.load(); }

    // The linked-note table, created on first use (allocates: not on the
    // audio thread; the table is published whole, so a block on the audio
    // thread sees either no table or the new one); getLinkedNoteTable
    // answers null until then.
    LinkedNoteTable& createLinkedNoteTable();
    LinkedNoteTable* getLinkedNoteTable() noexcept { return linkedNotes.load (std::memory_order_acquire); }

private:
    // The first delayed note-on that is not ignored, has the id and a
    // timestamp later than `timestamp`; null when none.
    VantorEvent* findDelayedNoteOn (std::uint16_t eventId, int timestamp) noexcept;

    int indexOfProcessor (const Processor* p) const noexcept;

    // Carries out the queued calls (audio thread, at a block's start).
    void performQueuedCalls() noexcept;

    std::atomic<bool> cancelDelayedNotes { false };
    std::atomic<int> renderingBlockSize { 0 };
    FixedMultiProducerQueue<ArtificialCall> pendingCalls { artificialCallQueueSize };
    std::atomic<bool> allNotesOffRequested { false };
    std::unique_ptr<LinkedNoteTable> ownedLinkedNotes;
    std::atomic<LinkedNoteTable*> linkedNotes { nullptr };
    juce::WeakReference<Processor> parent;
    MidiProcessorChainHandler handler;
    juce::OwnedArray<MidiProcessor> processors;
    juce::Array<juce::WeakReference<MidiProcessor>> wholeBufferProcessors;
    VantorEventBuffer futureEvents;
    // The events a whole-buffer processor adds after the per-event pass.
    VantorEventBuffer lateEvents;

    JUCE_DECLARE_NON_COPYABLE (MidiProcessorChain)
};

} // namespace vantor
