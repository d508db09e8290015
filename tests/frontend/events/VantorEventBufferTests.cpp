/*
 * Checks the fixed-size event buffer through its public calls: sorted insertion, copying,
 * splitting at a limit, timestamp arithmetic, sorting, iteration and raster alignment. A test
 * typically fills a buffer with bufferWith, which tags the events 1, 2, 3 in the order given, runs
 * one operation and compares the outcome through timestampsOf and tagsOf. The tags show the order
 * among events whose timestamps are equal. Where an operation takes events out, unusedSlotsAreZero
 * also looks above the count, which the two lists leave out.
 */
#include "frontend/events/VantorEventBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor
{
namespace
{

using Type = VantorEvent::Type;

// An event whose number byte tags it, so that order can be checked.
VantorEvent tagged (int tag, int timestamp)
{
    // Number, value and channel are otherwise fixed, so two events with the same tag and timestamp
    // compare equal; the raster test relies on this to compare whole events.
    VantorEvent e (Type::Controller, (std::uint8_t) tag, 0, 1);
    e.setTimestamp (timestamp);
    return e;
}

std::vector<int> tagsOf (const VantorEventBuffer& b)
{
    std::vector<int> tags;
    // Stops at the count, not at the capacity, because slots above the count may still hold old
    // events, as after copyFrom.
    for (int i = 0; i < b.getNumUsed(); ++i)
        tags.push_back (b.getEvent (i).getNumber());
    return tags;
}

// Gives the timestamps as getTimestamp reads them, 28 bits wide: an event stored with 0x20000000 +
// 13 shows up here as 13.
std::vector<int> timestampsOf (const VantorEventBuffer& b)
{
    std::vector<int> t;
    for (int i = 0; i < b.getNumUsed(); ++i)
        t.push_back (b.getEvent (i).getTimestamp());
    return t;
}

// Every slot from the count to the end is all zero.
bool unusedSlotsAreZero (const VantorEventBuffer& b)
{
    // Compares whole events with a default one, which is zero in all 16 bytes, so a leftover flag
    // or tag is found as well. A full buffer passes without a comparison.
    for (int i = b.getNumUsed(); i < VantorEventBuffer::bufferSize; ++i)
        if (b.getEvent (i) != VantorEvent())
            return false;
    return true;
}

// Tags follow the list, not the time: { 5, 3, 5, 0 } gives the tags 4, 2, 1, 3 once addEvent has
// sorted the events in.
VantorEventBuffer bufferWith (const std::vector<int>& timestamps)
{
    VantorEventBuffer b;
    int tag = 1;
    for (auto t : timestamps)
        b.addEvent (tagged (tag++, t));
    return b;
}

TEST (VantorEventBuffer, KeepsTimestampOrderAndTheOrderOfAddingForEqualTimestamps)
{
    // Tag 2 (at 3) goes before tag 1 (at 5), tag 3 (also at 5) goes behind tag 1, and tag 4 (at 0)
    // goes to the front.
    auto b = bufferWith ({ 5, 3, 5, 0 });
    EXPECT_EQ (timestampsOf (b), (std::vector<int> { 0, 3, 5, 5 }));
    EXPECT_EQ (tagsOf (b), (std::vector<int> { 4, 2, 1, 3 }));

    // Ordering reads 28 bits only: 2^28 + 1 sorts as 1.
    VantorEventBuffer wide;
    wide.addEvent (tagged (1, 2));
    wide.addEvent (tagged (2, (1 << 28) + 1));
    EXPECT_EQ (tagsOf (wide), (std::vector<int> { 2, 1 }));
}

TEST (VantorEventBuffer, HoldsAtMost256Events)
{
    VantorEventBuffer b;
    // The tag is kept to seven bits and repeats after 128 events; the timestamps run from 10 to
    // 265 without a repeat, so the comparison below rests on them.
    for (int i = 0; i < 256; ++i)
        b.addEvent (tagged (i & 0x7F, 10 + i));

    const auto before = timestampsOf (b);
    ASSERT_EQ (b.getNumUsed(), 256);

    // On a full buffer a late event, an early one and a MIDI message are all dropped, and what was
    // there stays as it was.
    b.addEvent (tagged (99, 1000));
    b.addEvent (tagged (99, 0)); // an earlier one does not push anything out
    b.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);

    EXPECT_EQ (b.getNumUsed(), 256);
    EXPECT_EQ (timestampsOf (b), before);
}

TEST (VantorEventBuffer, GetEventOutsideTheSlotsGivesAnEmptyEvent)
{
    auto b = bufferWith ({ 1, 2, 3 });

    // -1 and 256 lie outside the slots. 10 is a valid slot above the count of 3, and reads as
    // empty because nothing was written there.
    EXPECT_EQ (b.getEvent (-1), VantorEvent());
    EXPECT_EQ (b.getEvent (256), VantorEvent());
    EXPECT_EQ (b.getEvent (10), VantorEvent());
    EXPECT_EQ (b.getEvent (2).getTimestamp(), 3);
}

TEST (VantorEventBuffer, ClearAndCopyFrom)
{
    auto b = bufferWith ({ 1, 2, 3, 4 });
    // clear has to zero the four slots as well as reset the count, since getEvent can still read
    // them.
    b.clear();
    EXPECT_TRUE (b.isEmpty());
    EXPECT_TRUE (unusedSlotsAreZero (b));

    // copyFrom writes only the copied slots: what lies above stays.
    auto target = bufferWith ({ 10, 20, 30, 40 });
    const auto source = bufferWith ({ 7, 8 });
    target.copyFrom (source);
    EXPECT_EQ (target.getNumUsed(), 2);
    EXPECT_EQ (timestampsOf (target), (std::vector<int> { 7, 8 }));
    // getEvent checks the index against the slots and not against the count, so the old third
    // event can still be read here.
    EXPECT_EQ (target.getEvent (2).getTimestamp(), 30);
}

TEST (VantorEventBuffer, AddingMidiMessagesAndOtherBuffers)
{
    VantorEventBuffer b;
    // The second argument is the position the event gets. -5 is clamped to 0, so the message added
    // last ends up first, in the order 0, 10, 40.
    b.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 40);
    b.addEvent (juce::MidiMessage::midiStart(), 10); // an empty conversion is inserted as well
    b.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), -5);

    ASSERT_EQ (b.getNumUsed(), 3);
    EXPECT_EQ (b.getEvent (0).getType(), Type::Controller);
    EXPECT_EQ (b.getEvent (0).getTimestamp(), 0);
    EXPECT_EQ (b.getEvent (1).getType(), Type::Empty);
    EXPECT_EQ (b.getEvent (1).getTimestamp(), 10);
    EXPECT_EQ (b.getEvent (2).getType(), Type::NoteOn);
    EXPECT_EQ (b.getEvent (2).getChannel(), 2);
    EXPECT_EQ (b.getEvent (2).getTimestamp(), 40);

    // Adding another event buffer merges by timestamp and keeps what is there. Both buffers tag
    // from 1, so the events at 5 are both tagged 1 and those at 10 and 15 both 2.
    auto merged = bufferWith ({ 5, 15 });
    merged.addEvents (bufferWith ({ 5, 10 }));
    EXPECT_EQ (timestampsOf (merged), (std::vector<int> { 5, 5, 10, 15 }));
    EXPECT_EQ (tagsOf (merged), (std::vector<int> { 1, 1, 2, 2 }));
}

TEST (VantorEventBuffer, FillingFromAMidiBufferDropsWhatHasNoEventAndStopsAt256)
{
    juce::MidiBuffer midi;
    // Of these four messages only the note-on and the note-off become events. The overload for a
    // single message differs: it inserts an empty event for what it can't convert.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 8);
    const juce::uint8 sysex[] = { 0x7E, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A };
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 9);
    midi.addEvent (juce::MidiMessage::midiClock(), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 16);

    auto b = bufferWith ({ 1, 2, 3, 4, 5 }); // cleared first
    b.addEvents (midi);

    ASSERT_EQ (b.getNumUsed(), 2);
    EXPECT_EQ (b.getEvent (0).getType(), Type::NoteOn);
    EXPECT_EQ (b.getEvent (0).getTimestamp(), 8);
    EXPECT_EQ (b.getEvent (1).getType(), Type::NoteOff);
    EXPECT_EQ (b.getEvent (1).getTimestamp(), 16);
    // Five events were replaced by two, so slots 2 to 4 must have been zeroed.
    EXPECT_TRUE (unusedSlotsAreZero (b));

    juce::MidiBuffer many;
    for (int i = 0; i < 300; ++i)
        many.addEvent (juce::MidiMessage::controllerEvent (1, 1, i & 0x7F), i);

    // The 300 messages sit at samples 0 to 299; the first 256 are kept, so the last event is the
    // one at 255.
    b.addEvents (many);
    EXPECT_EQ (b.getNumUsed(), 256);
    EXPECT_EQ (b.getEvent (255).getTimestamp(), 255);
}

TEST (VantorEventBuffer, MovingEventsAboveALimit)
{
    struct Case
    {
        std::vector<int> source;
        int limit;
        // What is left in the source, and what the target gains in addition to its own event at
        // 55.
        std::vector<int> staying, moved;
    };

    // The limit belongs to the moved part: with limit 50, { 10, 50, 50, 60 } keeps only 10.
    const std::vector<Case> cases = {
        { { 10, 50, 99 }, 100, { 10, 50, 99 }, {} },       // last event before the limit: nothing happens
        { { 10, 50, 99, 100, 120 }, 100, { 10, 50, 99 }, { 100, 120 } },
        { { 10, 50 }, 0, {}, { 10, 50 } },
        { { 10, 50, 50, 60 }, 50, { 10 }, { 50, 50, 60 } },
        { {}, 0, {}, {} },
    };

    for (const auto& c : cases)
    {
        auto b = bufferWith (c.source);
        // The target is not empty, so moved events must be sorted in around 55: moving { 10, 50 }
        // gives 10, 50, 55, and moving { 100, 120 } gives 55, 100, 120.
        auto target = bufferWith ({ 55 });
        const auto targetBefore = timestampsOf (target);

        b.moveEventsAbove (target, c.limit);

        EXPECT_EQ (timestampsOf (b), c.staying) << c.limit;
        EXPECT_TRUE (unusedSlotsAreZero (b));

        // Only timestamps are compared, so the tag 0 given to the expected events has no effect.
        auto expectedTarget = bufferWith ({ 55 });
        for (auto t : c.moved)
            expectedTarget.addEvent (tagged (0, t));
        EXPECT_EQ (timestampsOf (target), timestampsOf (expectedTarget)) << c.limit;
    }
}

TEST (VantorEventBuffer, MovingEventsBelowALimit)
{
    struct Case
    {
        std::vector<int> source;
        int limit;
        std::vector<int> staying, moved;
    };

    // Here the limit is exclusive: with limit 50 the event at 50 stays. Both move methods
    // therefore cut a buffer at the same place for the same limit.
    const std::vector<Case> cases = {
        { { 10, 50, 99 }, 50, { 50, 99 }, { 10 } },
        { { 10, 50, 99 }, 5, { 10, 50, 99 }, {} },
        { { 10, 50, 99 }, 1000, {}, { 10, 50, 99 } },
    };

    for (const auto& c : cases)
    {
        auto b = bufferWith (c.source);
        VantorEventBuffer target;
        b.moveEventsBelow (target, c.limit);

        EXPECT_EQ (timestampsOf (b), c.staying) << c.limit;
        EXPECT_EQ (timestampsOf (target), c.moved) << c.limit;
        // The events that stay move down to slot 0, and the slots they leave behind must be
        // zeroed.
        EXPECT_TRUE (unusedSlotsAreZero (b));
    }

    // The events that stay keep their tags in order.
    auto b = bufferWith ({ 1, 2, 3, 4 });
    VantorEventBuffer target;
    b.moveEventsBelow (target, 3);
    EXPECT_EQ (tagsOf (b), (std::vector<int> { 3, 4 }));
    EXPECT_EQ (tagsOf (target), (std::vector<int> { 1, 2 }));
}

TEST (VantorEventBuffer, TimestampArithmeticClampsAndKeepsFlags)
{
    auto b = bufferWith ({ 10, 100, 1000 });

    // The iterator hands out a pointer into the buffer, so flags set through it change the stored
    // event.
    VantorEventBuffer::Iterator it (b);
    auto* first = it.getNextEventPointer();
    first->setArtificial();
    first->ignoreEvent (true);

    // 10 - 50 would be negative and becomes 0. The flags share a word with the timestamp and must
    // survive the new value.
    b.subtractFromTimestamps (50);
    EXPECT_EQ (timestampsOf (b), (std::vector<int> { 0, 50, 950 }));
    EXPECT_TRUE (b.getEvent (0).isArtificial());
    EXPECT_TRUE (b.getEvent (0).isIgnored());

    b.multiplyTimestamps (3);
    EXPECT_EQ (timestampsOf (b), (std::vector<int> { 0, 150, 2850 }));
    EXPECT_TRUE (b.getEvent (0).isArtificial());

    b.multiplyTimestamps (-2);
    EXPECT_EQ (timestampsOf (b), (std::vector<int> { 0, 0, 0 }));

    // The product is 2^48 - 2^20. Cut to 32 bits it would be -1048576 and end up as 0, so this
    // value shows that the multiplication is done in a wider type.
    auto big = bufferWith ({ 0x0FFFFFFF });
    big.multiplyTimestamps (1 << 20);
    EXPECT_EQ (big.getEvent (0).getTimestamp(), 0x0FFFFFFF); // clamped to 0x3FFFFFFF, 28 bits read
}

TEST (VantorEventBuffer, SortTimestampsRestoresOrder)
{
    auto b = bufferWith ({ 10, 20, 30, 40 });
    VantorEventBuffer::Iterator it (b);
    // Writing through the pointer does not reorder the buffer: it now reads 35, 5, 30, 40 until
    // sortTimestamps is called.
    it.getNextEventPointer()->setTimestamp (35);
    it.getNextEventPointer()->setTimestamp (5);

    b.sortTimestamps();
    EXPECT_EQ (timestampsOf (b), (std::vector<int> { 5, 30, 35, 40 }));

    auto two = bufferWith ({ 10, 20 });
    VantorEventBuffer::Iterator it2 (two);
    // Steps over the first event, so that the next call returns the second one.
    it2.getNextEventPointer();
    it2.getNextEventPointer()->setTimestamp (1);
    two.sortTimestamps();
    EXPECT_EQ (tagsOf (two), (std::vector<int> { 2, 1 }));

    // Equal timestamps keep their order (a note-on and its note-off at one
    // sample), also when earlier events move past them.
    auto equal = bufferWith ({ 8, 8, 8, 8, 8, 8, 8, 8, 8, 8 });
    VantorEventBuffer::Iterator it3 (equal);
    // Walks past nine events, so that the tenth gets timestamp 0 and has to pass nine equal ones
    // without disturbing their order.
    for (int i = 0; i < 9; ++i)
        it3.getNextEventPointer();
    it3.getNextEventPointer()->setTimestamp (0); // tag 10
    equal.sortTimestamps();
    EXPECT_EQ (tagsOf (equal), (std::vector<int> { 10, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST (VantorEventBuffer, IteratorSkipsIgnoredEventsWhenAsked)
{
    auto b = bufferWith ({ 1, 2, 3, 4 });
    {
        // After this block only tag 2 is not ignored. The flags live in the buffer, so the
        // iterators created later see them.
        VantorEventBuffer::Iterator marker (b);
        marker.getNextEventPointer()->ignoreEvent (true); // tag 1
        marker.getNextEventPointer();
        marker.getNextEventPointer()->ignoreEvent (true); // tag 3
        marker.getNextEventPointer()->ignoreEvent (true); // tag 4
    }

    std::vector<int> all;
    VantorEventBuffer::Iterator everything (b);
    while (auto* e = everything.getNextEventPointer (false))
        all.push_back (e->getNumber());
    EXPECT_EQ (all, (std::vector<int> { 1, 2, 3, 4 }));

    std::vector<int> playable;
    VantorEventBuffer::Iterator skipping (b);
    while (auto* e = skipping.getNextEventPointer (true))
        playable.push_back (e->getNumber());
    EXPECT_EQ (playable, (std::vector<int> { 2 }));

    // Without a further argument getNextEvent skips ignored events too: it copies out tag 2 with
    // its timestamp as position, then returns false, as tags 3 and 4 are ignored.
    VantorEventBuffer::Iterator copying (b);
    VantorEvent e;
    int position = -1;
    ASSERT_TRUE (copying.getNextEvent (e, position));
    EXPECT_EQ (e.getNumber(), 2);
    EXPECT_EQ (position, 2);
    EXPECT_FALSE (copying.getNextEvent (e, position));

    VantorEventBuffer empty;
    VantorEventBuffer::Iterator none (empty);
    EXPECT_EQ (none.getNextEventPointer(), nullptr);
}

TEST (VantorEventBuffer, IteratorReportsTheTwentyEightBitPosition)
{
    VantorEventBuffer b;
    b.addEvent (tagged (1, 300000000));

    VantorEventBuffer::Iterator it (b);
    VantorEvent e;
    int position = 0;
    ASSERT_TRUE (it.getNextEvent (e, position));
    // 300000000 - 2^28 = 31564544: the position leaves out bit 28, like getTimestamp.
    EXPECT_EQ (position, 31564544);
}

TEST (VantorEventBuffer, AligningToTheRasterOfEightSamples)
{
    struct Case
    {
        int timestamp;
        int numSamples;
        int aligned;
    };

    // A remainder above 4 rounds up; at or beyond the block's end the result
    // drops by 8 (once: a timestamp past the block, which the MIDI chain
    // then moves to a later block, keeps its distance); never below 0.
    const Case cases[] = {
        { 3, 512, 0 }, { 4, 512, 0 }, { 5, 512, 8 }, { 509, 512, 504 }, { 511, 512, 504 }, { 2, 0, 0 },
        { 7, 8, 0 }, { 0x0FFFFFFF, 512, 0x0FFFFFF8 },
        { 5, 64, 8 }, { 4, 64, 0 }, { 62, 64, 56 }, { 0, 64, 0 }, { 8, 64, 8 }, { 13, 64, 16 },
        { 60, 64, 56 }, { 600, 512, 592 }, { 3, 8, 0 }, { 6, 8, 0 }, { 6, 4, 0 },
    };

    // In a block of 512, 509 has remainder 5 and rounds up to 512, which is the block's end, so it
    // drops to 504. 600 is on the raster already and drops once, to 592. 2 in a block of 0 samples
    // goes to 0, then to -8, and is held at 0.
    for (const auto& c : cases)
    {
        auto b = bufferWith ({ c.timestamp });
        b.alignEventsToRaster (c.numSamples);
        EXPECT_EQ (b.getEvent (0).getTimestamp(), c.aligned) << c.timestamp << " in " << c.numSamples;
    }

    // The flags of the time word stay; every event is aligned; an empty
    // buffer stays empty.
    VantorEventBuffer b;
    // 13 and 21 both leave remainder 5 and round up to 16 and 24. Only the first event carries
    // flags, so they must neither get lost nor spread to the second.
    auto flagged = tagged (1, 13);
    flagged.ignoreEvent (true);
    flagged.setArtificial();
    b.addEvent (flagged);
    b.addEvent (tagged (2, 21));
    b.alignEventsToRaster (64);

    EXPECT_EQ (timestampsOf (b), (std::vector<int> { 16, 24 }));
    EXPECT_TRUE (b.getEvent (0).isIgnored());
    EXPECT_TRUE (b.getEvent (0).isArtificial());
    EXPECT_FALSE (b.getEvent (1).isArtificial());

    // Bits 28 and 29 of the time word hold no event data: the aligned
    // timestamp clears them.
    VantorEventBuffer high;
    high.addEvent (tagged (3, 0x20000000 + 13));
    high.addEvent (tagged (4, 0x10000000 + 509));
    ASSERT_EQ (timestampsOf (high), (std::vector<int> { 13, 509 }));
    high.alignEventsToRaster (512);
    // Compares the whole event with a fresh one, so a bit 28 or 29 left in the time word would
    // fail here although timestampsOf can't show it.
    EXPECT_EQ (high.getEvent (0), tagged (3, 16));
    EXPECT_EQ (high.getEvent (1), tagged (4, 504));

    VantorEventBuffer empty;
    empty.alignEventsToRaster (64);
    EXPECT_TRUE (empty.isEmpty());
    EXPECT_TRUE (unusedSlotsAreZero (empty));
}

} // namespace
} // namespace vantor
