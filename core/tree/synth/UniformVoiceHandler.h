#pragma once

// UniformVoiceHandler: a voice-index table shared by the sound generators
// below one container, so that one note can use the same voice index in every
// generator. It holds 256 entries (one per voice index: a use count and the
// note-on event the index serves) and one record per generator below the
// container that is neither in a group, nor a container, nor a send
// container (the set of voice indexes it plays, an "empty" flag and a weak
// reference to it).
//
// The container renders with it: an AllNotesOff in the block clears every
// record's voice set and (when there is a record) every entry; after the
// block every entry that holds an event and is used by no voice is freed and
// its voice index leaves every record. A generator asks for the entry of a
// note-on when it chooses a voice, counts a voice start and, when the voice
// is reset, clears the voice's bit in its own record and counts it down.
//
// Nothing in this system stores note-ons into the entries yet: lookups find
// no entry, so generators choose their voices as without a handler, except
// that a note-on collecting more than one sound starts no voice.
//
// Threads: the records are rebuilt on the thread that prepares the tree
// (under the handler's write lock, which is skipped when the calling thread
// holds it already); everything else on the audio thread. Note-ons take the
// read lock; nothing here allocates on the audio thread.

#include "frontend/events/VantorEvent.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace vantor
{

class ModulatorSynth;
class Processor;
class VantorEventBuffer;

class UniformVoiceHandler
{
public:
    static constexpr int numEntries = 256;

    // A set of voice indexes 0 ... 255.
    struct VoiceSet
    {
        void set (int voiceIndex, bool shouldBeSet) noexcept;
        bool isSet (int voiceIndex) const noexcept;
        bool isEmpty() const noexcept;
        void clear() noexcept { words.fill (0); }

        std::array<std::uint32_t, 8> words {};
    };

    struct ChildRecord
    {
        VoiceSet voices;
        bool empty = true;
        juce::WeakReference<Processor> synth;
    };

    struct Entry
    {
        std::uint8_t useCount = 0;
        VantorEvent event;
    };

    // All entries zero, the lock enabled; the records of the container's
    // generators are built at once.
    explicit UniformVoiceHandler (ModulatorSynth* parentContainer);
    ~UniformVoiceHandler();

    // Walks every module below the container (under the audio lock) and
    // makes one empty record per generator that is not in a group, not a
    // container and not a send container; the new records replace the old
    // ones under the handler's write lock.
    void rebuildChildRecords();

    // The index of the first entry whose event equals the event in all 16
    // bytes, or -1.
    int getVoiceIndex (const VantorEvent& e) const noexcept;

    // A voice with that index started.
    void incrementUseCount (int voiceIndex) noexcept;

    // A voice of that generator was reset: its bit leaves the generator's
    // record and the index's use count goes down (not below 0).
    void voiceWasReset (const ModulatorSynth* synth, int voiceIndex) noexcept;

    // The container's incoming events of one block (see the header comment).
    void processEventBuffer (const VantorEventBuffer& events) noexcept;

    // After the container's block (see the header comment).
    void cleanupAfterBlock() noexcept;

    //==========================================================================
    const Entry& getEntry (int index) const noexcept { return entries[(size_t) (index & (numEntries - 1))]; }
    int getNumChildRecords() const noexcept { return childRecords.size(); }
    const ChildRecord* getChildRecord (int index) const noexcept;

    // The record of that generator, or null.
    ChildRecord* findRecord (const ModulatorSynth* synth) noexcept;

    ModulatorSynth* getParentContainer() const noexcept;
    SpinReadWriteLock& getLock() noexcept { return lock; }

    // For tests and diagnostics: stores a note-on for a voice index and marks
    // the index in a generator's record.
    void assignEntry (int voiceIndex, const VantorEvent& noteOn) noexcept;
    void markVoice (const ModulatorSynth* synth, int voiceIndex) noexcept;

private:
    SpinReadWriteLock lock;
    std::array<Entry, numEntries> entries {};
    juce::WeakReference<Processor> parent;
    juce::Array<ChildRecord> childRecords;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UniformVoiceHandler)
    JUCE_DECLARE_NON_COPYABLE (UniformVoiceHandler)
};

} // namespace vantor
