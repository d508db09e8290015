/*
 * Carries MIDI between the message thread and the audio thread through two fixed queues that run
 * in opposite directions. Notes played on the state come back through its own listener callbacks
 * into one queue, which the audio thread empties into the next block. The host's notes go the
 * other way and are played into the note states by the updater's tick, with a flag keeping them
 * from returning to the first queue. Colour changes and releases asked for on the audio thread
 * only raise atomic flags, which the same tick turns into change messages.
 */
#include "frontend/controller/CustomKeyboardState.h"

#include <cstring>

namespace vantor
{

namespace
{

// A MIDI buffer event: the sample position, the size and the bytes.
constexpr int eventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

// Room for 512 short messages of the host and a full queue.
constexpr int mergeBufferBytes = (512 + CustomKeyboardState::queueCapacity) * (eventHeaderBytes + 3);

} // namespace

CustomKeyboardState::CustomKeyboardState (PooledUIUpdater* updater)
    : SafeChangeBroadcaster ("Keyboard State"),
      SimpleTimer (updater, updater != nullptr)
{
    for (auto& c : keyColours)
        c.store (0u, std::memory_order_relaxed);

    for (auto& h : hostHeld)
        h.store (0, std::memory_order_relaxed);

    // (512 + 256) * (6 + 3) = 6912 bytes. addToMergeBuffer checks against the same constant, so
    // adding events never grows the buffer on the audio thread.
    mergeBuffer.ensureSize ((size_t) mergeBufferBytes);

    juce::MidiKeyboardState::addListener (this);

    // One message for all keys: the displays take every colour at once.
    sendChangeMessage();
}

CustomKeyboardState::~CustomKeyboardState()
{
    // Detached first, so that no tick starts on an object that is being taken apart.
    detachFromUpdater();
    juce::MidiKeyboardState::removeListener (this);
}

void CustomKeyboardState::timerCallback()
{
    // Each flag is read and cleared in one step: a request raised after this point stays set for
    // the next tick.
    const auto release = releasePending.exchange (false);
    const auto coloursChanged = colourChangePending.exchange (false);

    // The JUCE state's reset clears the note states without telling its
    // listeners, so no note-off joins the queue.
    if (release)
    {
        // hostShown mirrors the note states and is cleared with them; otherwise a later catch-up
        // would take released keys for lit ones.
        reset();
        hostShown.fill (0);
    }

    if (release || coloursChanged)
        sendChangeMessage();

    showHostMessages();
}

void CustomKeyboardState::releaseAllNotes() noexcept
{
    for (auto& h : hostHeld)
        h.store (0, std::memory_order_relaxed);

    releasePending.store (true);
}

// Works on the atomic words of hostHeld and the plain words of hostShown alike. A note-on with
// status 0x92 for key 60 sets bit 2 (value 4) in bits[60].
template <typename Word>
void CustomKeyboardState::applyHostNote (std::array<Word, 128>& bits, const juce::uint8* bytes) noexcept
{
    const auto status = bytes[0] & 0xf0;
    const auto channelBit = (std::uint16_t) (1u << (bytes[0] & 0x0f));

    const auto change = [channelBit] (Word& word, bool held)
    {
        // The load and the store are separate steps, which is enough because each array is changed
        // by one thread only.
        const std::uint16_t old = word;
        word = (std::uint16_t) (held ? (old | channelBit) : (old & ~channelBit));
    };

    // Any controller would match here; addHostMessages lets only number 123 through. It clears
    // this channel's bit on every key and leaves the other channels' notes held.
    if (status == 0xb0)
    {
        for (auto& word : bits)
            change (word, false);

        return;
    }

    // A note-on with velocity 0 ends the note, as MIDI defines it.
    change (bits[bytes[1]], status == 0x90 && bytes[2] > 0);
}

void CustomKeyboardState::addHostMessages (const juce::MidiBuffer& hostMidi) noexcept
{
    for (const auto meta : hostMidi)
    {
        if (meta.numBytes != 3)
            continue;

        const auto status = meta.data[0] & 0xf0;
        const bool isNote = status == 0x80 || status == 0x90;
        const bool isAllNotesOff = status == 0xb0 && meta.data[1] == 123;

        // Keys beyond MIDI's notes light nothing.
        if ((! isNote && ! isAllNotesOff) || meta.data[1] > 127)
            continue;

        // Marked before the push, so hostHeld is right even when the queue is full and the message
        // is lost.
        applyHostNote (hostHeld, meta.data);

        QueuedMessage q;
        std::memcpy (q.bytes, meta.data, 3);
        q.numBytes = 3;

        if (! hostMessages.push (q))
            hostMessagesDropped.store (true);
    }
}

void CustomKeyboardState::showHostMessages()
{
    QueuedMessage q;
    // The listener callbacks run inside the note calls below and check this flag. It covers the
    // catch-up loop too and is restored on every return.
    const juce::ScopedValueSetter<bool> svs (showingHostMessages, true);

    while (hostMessages.pop (q))
    {
        applyHostNote (hostShown, q.bytes);
        processNextMidiEvent (juce::MidiMessage (q.bytes, (int) q.numBytes, 0.0));
    }

    // Cleared before hostHeld is read, so a message dropped during the loop raises it again for
    // the next tick. If the note-off of key 60 on channel 1 was lost, held has bit 0 clear and
    // shown has it set, so the loop sends that note-off.
    if (! hostMessagesDropped.exchange (false))
        return;

    // Messages were dropped: the shown host notes follow the held ones.
    for (int key = 0; key < 128; ++key)
    {
        const auto held = hostHeld[(size_t) key].load (std::memory_order_relaxed);
        const auto shown = hostShown[(size_t) key];

        for (int channel = 1; channel <= 16; ++channel)
        {
            const auto bit = (std::uint16_t) (1u << (channel - 1));

            if ((held & bit) != 0 && (shown & bit) == 0)
                noteOn (channel, key, 1.0f);
            else if ((held & bit) == 0 && (shown & bit) != 0)
                noteOff (channel, key, 0.0f);
        }

        hostShown[(size_t) key] = held;
    }
}

//==============================================================================
void CustomKeyboardState::setColourForSingleKey (int keyNumber, juce::Colour colour)
{
    if (juce::isPositiveAndBelow (keyNumber, numColouredKeys))
        keyColours[(size_t) keyNumber].store (colour.getARGB(), std::memory_order_relaxed);

    sendChangeMessage();
}

void CustomKeyboardState::setColourForSingleKeyAtNextTick (int keyNumber, juce::Colour colour) noexcept
{
    if (juce::isPositiveAndBelow (keyNumber, numColouredKeys))
        keyColours[(size_t) keyNumber].store (colour.getARGB(), std::memory_order_relaxed);

    // Raised after the colour is stored, so the tick that sees the flag also sees the colour.
    colourChangePending.store (true);
}

juce::Colour CustomKeyboardState::getColourForSingleKey (int keyNumber) const
{
    if (! juce::isPositiveAndBelow (keyNumber, numColouredKeys))
        return juce::Colour (0u);

    return juce::Colour (keyColours[(size_t) keyNumber].load (std::memory_order_relaxed));
}

bool CustomKeyboardState::hasColourForKey (int keyNumber) const
{
    // Compares all four components: a fully transparent colour with a red part still counts as a
    // colour.
    return getColourForSingleKey (keyNumber).getARGB() != 0u;
}

//==============================================================================
bool CustomKeyboardState::queueMessage (const juce::MidiMessage& m) noexcept
{
    return queueMessage (m, juce::Time::getMillisecondCounter());
}

bool CustomKeyboardState::queueMessage (const juce::MidiMessage& m, juce::uint32 timeMs) noexcept
{
    const auto size = m.getRawDataSize();

    if (size < 1 || size > 3)
        return false;

    QueuedMessage q;
    std::memcpy (q.bytes, m.getRawData(), (size_t) size);
    q.numBytes = (juce::uint8) size;
    q.timeMs = timeMs;
    return queue.push (q);
}

int CustomKeyboardState::getNumQueuedMessages() const noexcept
{
    return (int) queue.sizeApprox();
}

void CustomKeyboardState::clearQueuedMessages() noexcept
{
    QueuedMessage m;

    while (queue.pop (m))
    {
    }
}

void CustomKeyboardState::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (! showingHostMessages)
        queueMessage (juce::MidiMessage::noteOn (midiChannel, midiNoteNumber, velocity));
}

void CustomKeyboardState::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (! showingHostMessages)
        queueMessage (juce::MidiMessage::noteOff (midiChannel, midiNoteNumber, velocity));
}

//==============================================================================
void CustomKeyboardState::addToMergeBuffer (const juce::uint8* data, int numBytes, int samplePosition, int roomLeft) noexcept
{
    // Drops the event rather than letting the buffer grow. The host's messages pass the queued
    // bytes as roomLeft, the queued ones pass 0.
    if (mergeBuffer.data.size() + eventHeaderBytes + numBytes <= mergeBufferBytes - roomLeft)
        mergeBuffer.addEvent (data, numBytes, samplePosition);
}

juce::MidiBuffer& CustomKeyboardState::mergeQueuedMessages (juce::MidiBuffer& blockMidi, int numSamples) noexcept
{
    int numTaken = 0;
    QueuedMessage m;

    // The limit keeps the loop within taken and ends it even while other threads go on queueing.
    while (numTaken < queueCapacity && queue.pop (m))
        taken[(size_t) numTaken++] = m;

    if (numTaken == 0)
        return blockMidi;

    // Ages are counted back from the newest stamp (the counter may wrap).
    auto newest = taken[0].timeMs;

    // The signed difference survives a wrap: a stamp of 4 after one of 4294967290 gives 10 and
    // counts as newer.
    for (int i = 1; i < numTaken; ++i)
        if ((juce::int32) (taken[(size_t) i].timeMs - newest) > 0)
            newest = taken[(size_t) i].timeMs;

    const auto ageOf = [newest] (const QueuedMessage& q) { return (juce::int64) (juce::int32) (newest - q.timeMs); };
    const auto isKept = [&ageOf] (const QueuedMessage& q) { return ageOf (q) <= (juce::int64) maximumAgeMs; };

    juce::int64 oldestAge = 0;

    for (int i = 0; i < numTaken; ++i)
        if (isKept (taken[(size_t) i]))
            oldestAge = juce::jmax (oldestAge, ageOf (taken[(size_t) i]));

    const auto length = juce::jmax (1, numSamples);
    // The added 1 avoids a division by zero and keeps the newest message inside the block. Stamps
    // 100, 110 and 119 in a block of 512 give 512 / 20 = 25.6 samples per millisecond and the
    // positions 0, 256 and 486.
    const auto scale = (double) length / (double) (oldestAge + 1);

    // The kept queued messages always find room (the buffer holds a full
    // queue); the block's own messages take what is left.
    int queuedBytes = 0;

    for (int i = 0; i < numTaken; ++i)
        if (isKept (taken[(size_t) i]))
            queuedBytes += eventHeaderBytes + taken[(size_t) i].numBytes;

    mergeBuffer.clear();

    for (const auto meta : blockMidi)
        addToMergeBuffer (meta.data, meta.numBytes, meta.samplePosition, queuedBytes);

    for (int i = 0; i < numTaken; ++i)
    {
        const auto& q = taken[(size_t) i];

        if (! isKept (q))
            continue;

        // Rounding can reach the block's end: with one sample and an oldest age of 19, the newest
        // lands at 0.95, rounds to 1 and is limited to 0.
        const auto position = juce::jlimit (0, length - 1, juce::roundToInt ((double) (oldestAge - ageOf (q)) * scale));
        addToMergeBuffer (q.bytes, q.numBytes, position, 0);
    }

    return mergeBuffer;
}

} // namespace vantor
