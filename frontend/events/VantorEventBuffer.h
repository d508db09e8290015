#pragma once

// VantorEventBuffer: at most 256 engine events held in ascending timestamp
// order (events with equal timestamps in the order they were added), and its
// Iterator. The buffer owns no heap memory and is embedded by value in its
// owners; a full buffer drops further events silently.
//
// Threads: no locking; one thread at a time (normally the audio thread that
// renders the block). No call allocates, blocks or does I/O.

#include "frontend/events/VantorEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor
{

class VantorEventBuffer
{
public:
    static constexpr int bufferSize = 256;

    // All slots zero, count 0.
    VantorEventBuffer() noexcept;

    // Zeroes the used slots and sets the count to 0.
    void clear() noexcept;

    bool isEmpty() const noexcept { return numUsed == 0; }
    int getNumUsed() const noexcept { return numUsed; }

    // The first held event (the used events follow it in order).
    VantorEvent* begin() noexcept { return events; }

    // Inserts after every held event whose timestamp is not later; dropped
    // when 256 events are held.
    void addEvent (const VantorEvent& e) noexcept;

    // Converts the message, sets its timestamp to `sampleNumber` and inserts
    // it (an Empty result as well).
    void addEvent (const juce::MidiMessage& midiMessage, int sampleNumber) noexcept;

    // addEvent for each of the other's events in order.
    void addEvents (const VantorEventBuffer& otherBuffer) noexcept;

    // Clears, then appends the buffer's convertible messages in their order
    // (Empty conversions are dropped), each at its sample position, up to 256.
    void addEvents (const juce::MidiBuffer& midiBuffer) noexcept;

    // Copies the other's used events and takes its count; slots above the new
    // count keep what they held.
    void copyFrom (const VantorEventBuffer& otherBuffer) noexcept;

    // A copy of slot `index` for 0 ... 255 (also beyond the count); an empty
    // event for any other index.
    VantorEvent getEvent (int index) const noexcept;

    // Moves every event at or after `timestampLimit` into `targetBuffer`.
    void moveEventsAbove (VantorEventBuffer& targetBuffer, int timestampLimit) noexcept;

    // Moves every event before `timestampLimit` into `targetBuffer`; the rest
    // slide to the front.
    void moveEventsBelow (VantorEventBuffer& targetBuffer, int timestampLimit) noexcept;

    // Each timestamp becomes max (0, timestamp - delta).
    void subtractFromTimestamps (int delta) noexcept;

    // Each timestamp becomes timestamp * factor (negative products give 0).
    void multiplyTimestamps (int factor) noexcept;

    // Restores timestamp order; equal timestamps keep their order.
    void sortTimestamps() noexcept;

    // Puts every timestamp on the raster of 8 samples: t - (t mod 8), plus 8
    // when t mod 8 is above 4; a result at or beyond numSamples is lowered by
    // 8; a negative result gives 0. The ignored and artificial flags stay.
    void alignEventsToRaster (int numSamples) noexcept;

    class Iterator
    {
    public:
        explicit Iterator (VantorEventBuffer& b) noexcept : buffer (b) {}

        // The next event (skipping ignored ones when asked), which may be
        // changed in place; null at the end.
        VantorEvent* getNextEventPointer (bool skipIgnoredEvents = false) noexcept;

        // Copies the next event that is not ignored and its timestamp out;
        // false at the end.
        bool getNextEvent (VantorEvent& e, int& samplePosition) noexcept;

    private:
        VantorEventBuffer& buffer;
        int index = 0;

        JUCE_DECLARE_NON_COPYABLE (Iterator)
    };

private:
    void zeroSlots (int start, int end) noexcept;

    VantorEvent events[bufferSize];
    int numUsed = 0;
};

static_assert (sizeof (VantorEventBuffer) == VantorEventBuffer::bufferSize * sizeof (VantorEvent) + sizeof (int),
               "the event buffer is its events followed by the count");

} // namespace vantor
