#pragma once

// CustomKeyboardState: the controller's MIDI keyboard state. It keeps a
// colour per key (keys 0 ... 126; transparent black means none) and the
// lowest key the on-screen keyboards show (40 at start), and it carries
// MIDI messages from other threads into the audio road: a message queued
// with queueMessage (the MPE switch's reset messages, notes played on the
// on-screen keyboard with noteOn / noteOff / allNotesOff) is stamped with
// the millisecond counter and merged into the next block's MIDI.
//
// Merging (audio thread, mergeQueuedMessages): messages older than 500 ms
// before the newest queued one are dropped; the rest keep their order and
// are spread over the block in proportion to their stamps (the oldest at the
// block's start). The block's own messages come first at equal positions.
// The merged block is built in a buffer reserved at construction: the merge
// neither allocates nor waits. It has room for a full queue and 512 of the
// host's short messages; the queued messages always find their room, a
// message of the host that finds none is dropped (the engine takes at most
// 256 events a block anyway).
//
// The queue holds at most 256 messages (one to three bytes); a message
// queued while it is full is dropped.
//
// The host's notes light the keys: the audio thread hands the block's
// note-ons, note-offs and all-notes-offs (addHostMessages) to a second fixed
// queue of 256 messages, and the next tick of the UI update pool plays them
// into the note states on the message thread, where the listeners (the
// on-screen keyboards) hear them; they do not join the engine's queue (the
// engine has them already). The audio thread also keeps which of the
// host's notes are held (a bit per channel for each key, as atomics); when a
// message finds the queue full (the updater is suspended while no editor is
// open, say), the next tick plays the queued messages and then brings the
// host's notes it has shown in line with the held ones, so that no key stays
// lit by a note-off that was dropped. Notes played on the state itself are
// left alone.
//
// An all-notes-off of the engine releases every key: the audio thread asks
// (releaseAllNotes) and the next tick of the UI update pool clears the note
// states on the message thread and sends a change message. No note-off is
// queued for it: the engine has ended its notes already.
//
// Threads: queueMessage from any thread; the note calls on the message thread
// (a note call takes the JUCE state's lock, and the host's notes reach the
// note states there); mergeQueuedMessages, addHostMessages and
// releaseAllNotes on the audio thread; the colours and the lowest key from any
// thread, on the audio thread through setColourForSingleKeyAtNextTick (the
// change message of setColourForSingleKey posts a JUCE message, which locks
// and allocates); change messages reach their listeners on the message thread.

#include "ui/infrastructure/lockfree/FixedMultiProducerQueue.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vantor
{

class CustomKeyboardState : public juce::MidiKeyboardState,
                            public SafeChangeBroadcaster,
                            private juce::MidiKeyboardState::Listener,
                            private PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int numColouredKeys = 127;
    static constexpr int queueCapacity = 256;

    // Messages older than this before the newest queued one are dropped.
    static constexpr juce::uint32 maximumAgeMs = 500;

    // The updater's ticks carry out releaseAllNotes (none without one).
    explicit CustomKeyboardState (PooledUIUpdater* updater = nullptr);
    ~CustomKeyboardState() override;

    //==========================================================================
    // Stores the colour of a key 0 ... 126 (others store nothing); a change
    // message follows in every case.
    void setColourForSingleKey (int keyNumber, juce::Colour colour);

    // The same for the audio thread: the change message follows at the next
    // tick of the UI update pool (none without one). Never blocks or
    // allocates.
    void setColourForSingleKeyAtNextTick (int keyNumber, juce::Colour colour) noexcept;

    // Transparent black for keys without a colour and outside 0 ... 126.
    juce::Colour getColourForSingleKey (int keyNumber) const;
    bool hasColourForKey (int keyNumber) const;

    void setLowestKeyToDisplay (int lowestKey) noexcept { lowestKeyToDisplay.store (lowestKey); }
    int getLowestKeyToDisplay() const noexcept { return lowestKeyToDisplay.load(); }

    //==========================================================================
    // Queues a short message (one to three bytes) for the next block, stamped
    // with the millisecond counter. False when it was dropped (a longer
    // message, or a full queue). Never blocks or allocates.
    bool queueMessage (const juce::MidiMessage& m) noexcept;

    // The same with a given stamp (milliseconds).
    bool queueMessage (const juce::MidiMessage& m, juce::uint32 timeMs) noexcept;

    // Audio thread. Returns the block's MIDI: `blockMidi` itself when nothing
    // was queued, otherwise the reserved merge buffer holding blockMidi's
    // messages and the queued ones.
    juce::MidiBuffer& mergeQueuedMessages (juce::MidiBuffer& blockMidi, int numSamples) noexcept;

    // Audio thread: the block's note messages from the host, shown from the
    // next tick on. Never blocks or allocates.
    void addHostMessages (const juce::MidiBuffer& hostMidi) noexcept;

    // Host messages handed over and not shown yet (approximate).
    int getNumPendingHostMessages() const noexcept { return (int) hostMessages.sizeApprox(); }

    // Plays the host's handed-over notes into the note states now (what the
    // next tick does). Message thread.
    void showHostMessages();

    // Audio thread: every key is released at the next tick. Never blocks or
    // allocates.
    void releaseAllNotes() noexcept;

    // Messages queued and not merged yet (approximate while others queue).
    int getNumQueuedMessages() const noexcept;

    // Drops every queued message. Only where no block can merge at the same
    // time (the audio thread, or while the instance is being built).
    void clearQueuedMessages() noexcept;

private:
    struct QueuedMessage
    {
        juce::uint8 bytes[3] = {};
        juce::uint8 numBytes = 0;
        juce::uint32 timeMs = 0;
    };

    // Notes played on this state (on-screen keyboards) join the queue.
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    // Clears the note states when the audio thread asked for it, sends the
    // change message of the audio thread's colour changes, then shows the
    // host's notes.
    void timerCallback() override;

    // Adds a message to the merge buffer when it fits in the reserved room,
    // leaving roomLeft bytes of it free.
    void addToMergeBuffer (const juce::uint8* data, int numBytes, int samplePosition, int roomLeft) noexcept;

    std::array<std::atomic<std::uint32_t>, numColouredKeys> keyColours;
    std::atomic<int> lowestKeyToDisplay { 40 };
    std::atomic<bool> releasePending { false };
    std::atomic<bool> colourChangePending { false };

    // Set on the message thread while the host's notes are played into the
    // note states: they do not join the queue.
    bool showingHostMessages = false;

    // Marks the host's notes as held or not (a note-on, note-off or
    // all-notes-off) in `bits` (one word of channel bits per key).
    template <typename Word>
    static void applyHostNote (std::array<Word, 128>& bits, const juce::uint8* bytes) noexcept;

    // The host's held notes as the audio thread saw them (channel bits per
    // key), and whether a message of the host found the queue full.
    std::array<std::atomic<std::uint16_t>, 128> hostHeld;
    std::atomic<bool> hostMessagesDropped { false };

    // Message thread: the host's notes that are shown (played into the note
    // states and not ended since).
    std::array<std::uint16_t, 128> hostShown {};

    FixedMultiProducerQueue<QueuedMessage> queue { queueCapacity };
    FixedMultiProducerQueue<QueuedMessage> hostMessages { queueCapacity };

    // The audio thread's copy of the queue, oldest first.
    std::array<QueuedMessage, queueCapacity> taken;

    juce::MidiBuffer mergeBuffer;

    JUCE_DECLARE_NON_COPYABLE (CustomKeyboardState)
};

} // namespace vantor
