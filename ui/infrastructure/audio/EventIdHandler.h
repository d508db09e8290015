#pragma once

// EventIdHandler: one per engine instance. Gives every note of the engine its
// 16-bit event id so that note-offs, fades and script calls reach the voice
// that a note-on started. Once per block, before the module tree sees the
// events, handleEventIds walks the engine's event buffer: each note-on gets a
// fresh id, each note-off the id (and the transpose, gain and detune bytes) of
// the note-on it ends; a note-off that ends nothing gets a fresh id and is
// marked as ignored. A note-off pairs first with the key's held note, then
// with repeated notes of the key still sounding, and only then with a note
// that an all-notes-off ended (so that the note-offs of held notes still
// find their ids, and no newer note of the key is left playing). It also
// stores the note-ons that scripts make themselves (artificial notes) so
// that they can be found again by id, and keeps the list of choke-group
// listeners.
//
// Threads: handleEventIds, the artificial-note calls and getEventIdForNoteOff
// run on the thread that renders the block (the audio thread); they never
// allocate, lock or wait. takeNextEventId runs on any thread: the id counter
// is atomic, so a script call on another thread can hand out its id at once
// (and let the audio thread store the note later). isArtificialEventId runs
// on any thread (each slot's in-use mark is atomic: elsewhere than on the
// audio thread the answer is a snapshot). addChokeListener and
// removeChokeListener run while the module tree is built or changed (message
// or loading thread, audio suspended).

#include "frontend/events/VantorEvent.h"
#include "frontend/events/VantorEventBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vantor
{

class EventIdHandler
{
public:
    // Modules that take part in choke groups: when one member of a group lets
    // a note start, the others are told to stop the notes they let through.
    class ChokeListener
    {
    public:
        virtual ~ChokeListener() = default;

        // Another member of this listener's choke group started a note.
        virtual void chokeMessageSent() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ChokeListener)
    };

    static constexpr int numArtificialSlots = 16384;
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;
    static constexpr int overflowCapacity = 256;
    static constexpr int maxOverflowCount = 255;

    // `masterBuffer` is the engine's event buffer (not owned) that
    // handleEventIds walks.
    explicit EventIdHandler (VantorEventBuffer& masterBuffer);
    ~EventIdHandler();

    // Gives the events of the engine's buffer their ids (see the class comment).
    void handleEventIds() noexcept;

    // Takes the next id from the counter (it wraps from 65535 to 0). Any
    // thread, lock-free.
    std::uint16_t takeNextEventId() noexcept { return nextId(); }

    // Gives a script-made note-on the next id, stores it under that id and
    // remembers the id as the last artificial note of its channel and note.
    void storeArtificialNoteOn (VantorEvent& noteOn) noexcept;

    // Stores a script-made note-on that already carries its id (the counter
    // is not touched).
    void storeArtificialNoteOnWithId (const VantorEvent& noteOn) noexcept;

    // The note-on stored under `eventId` (an empty event when none is);
    // the slot is emptied.
    VantorEvent popNoteOnFromEventId (std::uint16_t eventId) noexcept;

    // Whether a note-on is stored under `eventId`. Any thread.
    bool isArtificialEventId (std::uint16_t eventId) const noexcept;

    // The id of the note-on that `noteOff` ends; 0 when none is known.
    std::uint16_t getEventIdForNoteOff (const VantorEvent& noteOff) const noexcept;

    void addChokeListener (ChokeListener* listener);
    void removeChokeListener (ChokeListener* listener);

    const juce::Array<juce::WeakReference<ChokeListener>>& getChokeListeners() const noexcept { return chokeListeners; }

private:
    static int channelIndex (const VantorEvent& e) noexcept;
    static bool hasNoteSlot (const VantorEvent& e) noexcept { return e.getNoteNumber() < numNotes; }

    std::uint16_t nextId() noexcept { return currentEventId.fetch_add (1, std::memory_order_relaxed); }

    void addToOverflow (const VantorEvent& e, bool endedByAllNotesOff) noexcept;
    int findInOverflow (const VantorEvent& noteOff) const noexcept;
    void removeFromOverflow (int index) noexcept;

    static void takeNoteOnValues (VantorEvent& noteOff, const VantorEvent& noteOn) noexcept;

    juce::Array<juce::WeakReference<ChokeListener>> chokeListeners;

    VantorEventBuffer& buffer;

    // What a slot of the artificial-note table holds: nothing (its bytes are
    // never read, and were never written for a slot not used since the
    // handler was made), an event of type Empty, or a note.
    enum SlotState : std::uint8_t { slotFree = 0, slotHoldsEmpty, slotHoldsNote };

    // The artificial-note table: numArtificialSlots events of raw storage,
    // read and written as bytes. It is not zeroed when made (a slot is read
    // only once written; see artificialSlotState), so the 256 kB that an
    // instance's scripts rarely touch cost nothing until a slot is used.
    std::unique_ptr<unsigned char[]> artificialEvents;
    // Per slot of artificialEvents: its SlotState (read from other threads,
    // so kept apart from the event itself).
    std::unique_ptr<std::atomic<std::uint8_t>[]> artificialSlotState;
    std::uint16_t lastArtificialEventIds[numChannels][numNotes] = {};
    VantorEvent realNoteOnEvents[numChannels][numNotes];

    std::atomic<std::uint16_t> currentEventId { 1 };

    VantorEvent overflowEvents[overflowCapacity];
    // Per overflow entry: whether an all-notes-off ended its note (a
    // note-off pairs with such an entry only when no sounding note of its
    // key and channel is left).
    bool overflowEndedByAllNotesOff[overflowCapacity] = {};
    int numOverflowEvents = 0;

    JUCE_DECLARE_NON_COPYABLE (EventIdHandler)
};

} // namespace vantor
