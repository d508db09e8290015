/*
 * Keeps events in a fixed array sorted by timestamp, with the used ones packed at the front.
 * Single events are inserted at their place, while a MIDI buffer or another buffer's copy is taken
 * over in the order it already has. The two move methods rely on that order: they scan from one
 * end and stop at the first event on the other side of the limit. Code that changes timestamps
 * through a pointer can break the order, and sortTimestamps restores it.
 */
#include "frontend/events/VantorEventBuffer.h"

#include <algorithm>

namespace vantor
{

VantorEventBuffer::VantorEventBuffer() noexcept
{
    zeroSlots (0, bufferSize);
}

void VantorEventBuffer::zeroSlots (int start, int end) noexcept
{
    for (int i = start; i < end; ++i)
        events[i] = VantorEvent();
}

void VantorEventBuffer::clear() noexcept
{
    if (numUsed == 0)
        return;

    zeroSlots (0, numUsed);
    numUsed = 0;
}

void VantorEventBuffer::addEvent (const VantorEvent& e) noexcept
{
    if (numUsed >= bufferSize)
        return;

    const auto timestamp = e.getTimestamp();

    int insertIndex = numUsed;

    // The strict comparison places a new event behind those with the same time: adding 8 to 0, 8,
    // 8, 16 inserts at index 3.
    for (int i = 0; i < numUsed; ++i)
    {
        if (events[i].getTimestamp() > timestamp)
        {
            insertIndex = i;
            break;
        }
    }

    // Runs from the back so that each event is copied up before its slot is overwritten.
    for (int i = numUsed; i > insertIndex; --i)
        events[i] = events[i - 1];

    events[insertIndex] = e;
    ++numUsed;
}

void VantorEventBuffer::addEvent (const juce::MidiMessage& midiMessage, int sampleNumber) noexcept
{
    VantorEvent e (midiMessage);
    // Replaces the time taken from the message; a negative sample number becomes 0.
    e.setTimestamp (sampleNumber);
    addEvent (e);
}

void VantorEventBuffer::addEvents (const VantorEventBuffer& otherBuffer) noexcept
{
    for (int i = 0; i < otherBuffer.numUsed; ++i)
        addEvent (otherBuffer.events[i]);
}

void VantorEventBuffer::addEvents (const juce::MidiBuffer& midiBuffer) noexcept
{
    // Appending starts from an empty buffer and needs no search, because a juce::MidiBuffer
    // iterates in order of sample position. It also makes the first write below valid, and the
    // check after each write protects the next one.
    clear();

    // Reads the raw bytes so that SysEx in the buffer never makes a copy.
    for (const auto metadata : midiBuffer)
    {
        auto e = VantorEvent::fromRawMidi (metadata.data, metadata.numBytes, 0.0);

        if (e.getType() == VantorEvent::Type::Empty)
            continue;

        e.setTimestamp (metadata.samplePosition);
        events[numUsed++] = e;

        if (numUsed >= bufferSize)
            break;
    }
}

void VantorEventBuffer::copyFrom (const VantorEventBuffer& otherBuffer) noexcept
{
    const auto numToCopy = std::min (otherBuffer.numUsed, (int) bufferSize);
    std::copy (otherBuffer.events, otherBuffer.events + numToCopy, events);
    numUsed = numToCopy;
}

VantorEvent VantorEventBuffer::getEvent (int index) const noexcept
{
    if (index < 0 || index >= bufferSize)
        return {};

    return events[index];
}

void VantorEventBuffer::moveEventsAbove (VantorEventBuffer& targetBuffer, int timestampLimit) noexcept
{
    // The last event is the latest, so if it lies before the limit, nothing has to move.
    if (numUsed == 0 || events[numUsed - 1].getTimestamp() < timestampLimit)
        return;

    int firstToMove = numUsed - 1;

    // With timestamps 0, 100, 256, 300 and a limit of 256 this stops at index 2, and two events
    // move. Their timestamps are passed on unchanged.
    while (firstToMove > 0 && events[firstToMove - 1].getTimestamp() >= timestampLimit)
        --firstToMove;

    for (int i = firstToMove; i < numUsed; ++i)
        targetBuffer.addEvent (events[i]);

    // Needs the old count, so it comes before numUsed is lowered.
    zeroSlots (firstToMove, numUsed);
    numUsed = firstToMove;
}

void VantorEventBuffer::moveEventsBelow (VantorEventBuffer& targetBuffer, int timestampLimit) noexcept
{
    int numToMove = 0;

    // An event exactly at the limit stays here, the counterpart of moveEventsAbove, which takes
    // it.
    while (numToMove < numUsed && events[numToMove].getTimestamp() < timestampLimit)
        ++numToMove;

    if (numToMove == 0)
        return;

    for (int i = 0; i < numToMove; ++i)
        targetBuffer.addEvent (events[i]);

    const auto numRemaining = numUsed - numToMove;

    // Copying upwards is right here, as each source lies ahead of its destination and has not been
    // overwritten yet.
    for (int i = 0; i < numRemaining; ++i)
        events[i] = events[i + numToMove];

    zeroSlots (numRemaining, numUsed);
    numUsed = numRemaining;
}

void VantorEventBuffer::subtractFromTimestamps (int delta) noexcept
{
    // Events earlier than delta all land on 0, which leaves the order intact.
    for (int i = 0; i < numUsed; ++i)
        events[i].setTimestamp (std::max<std::int64_t> (0, (std::int64_t) events[i].getTimestamp() - delta));
}

void VantorEventBuffer::multiplyTimestamps (int factor) noexcept
{
    // Widened before multiplying, so that the product cannot overflow an int.
    for (int i = 0; i < numUsed; ++i)
        events[i].setTimestamp ((std::int64_t) events[i].getTimestamp() * factor);
}

void VantorEventBuffer::sortTimestamps() noexcept
{
    // An insertion sort in place: it keeps the order of equal timestamps (a
    // note-on and its note-off at one sample stay in order), allocates
    // nothing, and costs one pass for a buffer that is in order already,
    // which most are.
    for (int i = 1; i < numUsed; ++i)
    {
        if (! (events[i].getTimestamp() < events[i - 1].getTimestamp()))
            continue;

        // A copy, because the shifting below overwrites slot i.
        const auto e = events[i];
        int j = i;

        for (; j > 0 && e.getTimestamp() < events[j - 1].getTimestamp(); --j)
            events[j] = events[j - 1];

        events[j] = e;
    }
}

VantorEvent* VantorEventBuffer::Iterator::getNextEventPointer (bool skipIgnoredEvents) noexcept
{
    if (skipIgnoredEvents)
    {
        // If only ignored events are left, the index runs to the count and the caller gets null.
        while (index < buffer.numUsed && buffer.events[index].isIgnored())
            ++index;
    }

    if (index < buffer.numUsed)
        return &buffer.events[index++];

    return nullptr;
}

bool VantorEventBuffer::Iterator::getNextEvent (VantorEvent& e, int& samplePosition) noexcept
{
    if (auto* next = getNextEventPointer (true))
    {
        e = *next;
        samplePosition = next->getTimestamp();
        return true;
    }

    return false;
}

void VantorEventBuffer::alignEventsToRaster (int numSamples) noexcept
{
    for (int i = 0; i < numUsed; ++i)
    {
        auto& e = events[i];
        const auto t = (std::int64_t) e.getTimestamp();
        // A remainder of 4 still rounds down: 12 goes to 8 and 13 to 16. With numSamples at 16,
        // that 16 is lowered to 8 again. Later events never land before earlier ones, so no sort
        // is needed afterwards.
        const auto remainder = t % 8;
        auto aligned = t - remainder + (remainder > 4 ? 8 : 0);

        if (aligned >= numSamples)
            aligned -= 8;

        e.setTimestamp (std::max<std::int64_t> (0, aligned));
    }
}

} // namespace vantor
