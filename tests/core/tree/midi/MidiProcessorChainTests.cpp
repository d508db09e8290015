/*
 * Checks how a MIDI processor chain handles blocks of events: the order processors run in, delays
 * across blocks, late and cancelled notes, bypassing, linked notes, and how processors are added,
 * removed and restored. The rendering tests share one path: put scripted processors in the chain,
 * fill the event buffer, render, then compare the buffer with what the processors recorded. The
 * buffer is both input and output, so a test that renders several blocks clears it in between.
 * Events due after the block wait in the chain's future buffer, which carries state from one
 * render to the next. A dropped event may stay in the block with its ignored flag set, so the
 * tests look at flags as well as counts.
 */
#include "tests/core/tree/midi/MidiTestSupport.h"

#include "core/tree/chains/ModuleFactoryTypes.h"
#include "frontend/controller/CodeHandler.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

// Googletest builds a new fixture for every test, so processors, future events and linked notes do
// not leak from one test into the next. Member order matters: the controller must exist before the
// synth that is given its address, and is destroyed after it.
struct MidiChain : public ::testing::Test
{
    // The handler owns the processor once it is added, so the returned pointer is valid until the
    // handler clears or deletes it. A null sibling adds without naming a position; otherwise the
    // new processor goes in before the sibling.
    TestMidiProcessor* addProcessor (const juce::String& id, bool wholeBuffer = false, Processor* sibling = nullptr)
    {
        auto* p = new TestMidiProcessor (&mc, id, wholeBuffer);
        p->setOwnerSynth (&synth);
        chain.getHandler()->add (p, sibling);
        return p;
    }

    std::vector<juce::String> processorIds()
    {
        std::vector<juce::String> ids;

        for (int i = 0; i < chain.getHandler()->getNumProcessors(); ++i)
            ids.push_back (chain.getHandler()->getProcessor (i)->getId());

        return ids;
    }

    TreeTestController mc;
    MidiTestSynth synth { &mc, "Synth" };
    // Bound during construction to the chain inside `synth`, so it has to stay declared below it.
    MidiProcessorChain& chain = synth.getMidiChain();
    VantorEventBuffer buffer;
};

//==============================================================================
TEST_F (MidiChain, EveryEventPassesTheProcessorsInChainOrder)
{
    std::vector<juce::String> log;

    auto* transpose = addProcessor ("Transpose");
    auto* recorder = addProcessor ("Recorder");
    // With one log for both processors the interleaving becomes visible: event by event through
    // the chain gives T, R, T, R, while running a whole block per processor would give T, T, R, R.
    transpose->log = recorder->log = &log;

    transpose->onEvent = [] (VantorEvent& e, TestMidiProcessor&)
    {
        if (e.getType() == Type::NoteOn)
            e.setNoteNumber (e.getNoteNumber() + 12);
    };

    // The recorder adds a controller behind the first note: events added to
    // the block while it is processed go through the chain as well.
    recorder->onEvent = [this] (VantorEvent& e, TestMidiProcessor&)
    {
        // The timestamp test limits this to the note at 0. The note at 200 adds nothing, and the
        // new controller is no note-on, so the block stops growing at three events.
        if (e.getType() == Type::NoteOn && e.getTimestamp() == 0)
        {
            VantorEvent cc (Type::Controller, 1, 64, 1);
            // 100 lies between the notes at 0 and 200, so the controller has to be sorted into the
            // middle of the block instead of being appended.
            cc.setTimestamp (100);
            buffer.addEvent (cc);
        }
    };

    buffer.addEvent (makeNote (true, 60, 1, 0));
    buffer.addEvent (makeNote (true, 64, 2, 200));

    chain.renderNextEventBuffer (buffer, 512);

    const std::vector<juce::String> expectedLog { "Transpose", "Recorder", "Transpose", "Recorder", "Transpose", "Recorder" };
    EXPECT_EQ (log, expectedLog);

    ASSERT_EQ (recorder->seen.size(), 3u);
    // The recorder sits behind the transposer and sees its changes: 60 + 12 = 72 here and 64 + 12
    // = 76 for the last note.
    EXPECT_EQ (recorder->seen[0].getNoteNumber(), 72);
    EXPECT_EQ (recorder->seen[1].getType(), Type::Controller);
    EXPECT_EQ (recorder->seen[2].getNoteNumber(), 76);

    ASSERT_EQ (buffer.getNumUsed(), 3);
    EXPECT_EQ (buffer.getEvent (0).getNoteNumber(), 72);
    EXPECT_EQ (buffer.getEvent (1).getTimestamp(), 100);
    EXPECT_EQ (buffer.getEvent (2).getNoteNumber(), 76);
}

//==============================================================================
// A note-on at sample 100 is delayed to `target` (counted from the start of
// its block) either by moving its timestamp in place or by handing a copy to
// the future buffer and ignoring the original.
struct DelayCase
{
    bool throughFutureBuffer;
    int target;
    // Follows from the target and the block size of 512: 1300 = 2 * 512 + 276 gives block 2,
    // timestamp 276.
    int expectedBlock;
    int expectedTimestamp;
};

// Googletest finds this by argument-dependent lookup and uses it to name the case in its output,
// so it has to stay in the namespace of the type.
void PrintTo (const DelayCase& c, std::ostream* os)
{
    *os << (c.throughFutureBuffer ? "future buffer" : "in place") << " to " << c.target;
}

class MidiChainDelays : public MidiChain,
                        public ::testing::WithParamInterface<DelayCase>
{
};

TEST_P (MidiChainDelays, DelayedEventsArriveInTheirBlockOnce)
{
    const auto c = GetParam();
    constexpr int blockSize = 512;

    auto* delayer = addProcessor ("Delayer");
    auto* recorder = addProcessor ("Recorder");

    delayer->onEvent = [c] (VantorEvent& e, TestMidiProcessor& self)
    {
        // The delayed copy is marked artificial, so it would not be delayed a second time if it
        // came back through this callback.
        if (e.getType() != Type::NoteOn || e.isArtificial())
            return;

        if (c.throughFutureBuffer)
        {
            auto copy = e;
            copy.setTimestamp (c.target);
            copy.setArtificial();
            self.addEventToFutureBuffer (copy);
            // The original stays in the block with its flag set. Without this the note would sound
            // at 100 and again at the target.
            e.ignoreEvent (true);
        }
        else
        {
            e.setTimestamp (c.target);
        }
    };

    // Runs one block past the latest expected one (block 2), so that an event delivered twice or
    // too late is noticed.
    for (int block = 0; block < 4; ++block)
    {
        // Rendering leaves its result in the buffer; without clearing, the note of one block would
        // be fed in again as input to the next.
        buffer.clear();

        if (block == 0)
            buffer.addEvent (makeNote (true, 60, 9, 100));

        chain.renderNextEventBuffer (buffer, blockSize);

        std::vector<VantorEvent> playable;

        for (const auto& e : eventsOf (buffer))
            if (! e.isIgnored())
                playable.push_back (e);

        if (block == c.expectedBlock)
        {
            ASSERT_EQ (playable.size(), 1u) << "block " << block;
            EXPECT_EQ (playable[0].getTimestamp(), c.expectedTimestamp);
            EXPECT_EQ (playable[0].getEventId(), 9);
        }
        else
        {
            EXPECT_TRUE (playable.empty()) << "block " << block;
        }
    }

    EXPECT_TRUE (chain.getFutureEventBuffer().isEmpty());

    // The processors saw the note once, in the block it came in.
    EXPECT_EQ (delayer->seen.size(), 1u);
    // An upper bound, because the delayer has already moved or ignored the note when the
    // recorder's turn comes. The test leaves open whether the recorder still hears it, but it must
    // not hear it again in a later block.
    EXPECT_LE (recorder->seen.size(), 1u);
}

// A target of 300 stays inside the first block, so both ways of delaying must also work without
// crossing a block border. 700 crosses one border (700 - 512 = 188), 1300 crosses two.
INSTANTIATE_TEST_SUITE_P (Blocks, MidiChainDelays,
                          ::testing::Values (DelayCase { false, 700, 1, 188 },
                                             DelayCase { true, 700, 1, 188 },
                                             DelayCase { true, 1300, 2, 276 },
                                             DelayCase { false, 300, 0, 300 },
                                             DelayCase { true, 300, 0, 300 }));

//==============================================================================
TEST_F (MidiChain, WholeBufferProcessorsLeaveTheBlockOnTheRaster)
{
    struct Case
    {
        int written, expected;
    };

    // Timestamps go to the nearest multiple of 8, and a tie goes down: 13 becomes 16, 5 becomes 8,
    // but 12 becomes 8 and 4 becomes 0. The result must also stay inside the block of 64: 62 is
    // nearest to 64, which is outside, so it ends at 56.
    const Case cases[] = { { 13, 16 }, { 62, 56 }, { 12, 8 }, { 4, 0 }, { 5, 8 }, { 60, 56 }, { 0, 0 }, { 24, 24 } };

    auto* writer = addProcessor ("Writer", true);
    auto* second = addProcessor ("Second", true);

    writer->onBuffer = [&] (VantorEventBuffer& b, int)
    {
        for (const auto& c : cases)
        {
            // The id is the written position plus one, which keeps it unique and above zero. It is
            // how the checks below find an event again after its timestamp has been moved.
            auto e = makeNote (true, c.written % 128, (std::uint16_t) (c.written + 1), c.written);
            e.setArtificial();
            b.addEvent (e);
        }
    };

    // The second whole-buffer processor already sees the aligned block.
    std::vector<int> seenBySecond;
    second->onBuffer = [&] (VantorEventBuffer& b, int)
    {
        for (const auto& e : eventsOf (b))
            seenBySecond.push_back (e.getTimestamp());
    };

    chain.renderNextEventBuffer (buffer, 64);

    ASSERT_EQ (buffer.getNumUsed(), (int) std::size (cases));
    // Guards the membership test below, which cannot count: several cases share a result, such as
    // 12 and 5, which both end at 8.
    ASSERT_EQ (seenBySecond.size(), std::size (cases));

    for (const auto& c : cases)
    {
        bool found = false;

        for (const auto& e : eventsOf (buffer))
        {
            if (e.getEventId() == c.written + 1)
            {
                found = true;
                EXPECT_EQ (e.getTimestamp(), c.expected) << "written at " << c.written;
                EXPECT_TRUE (e.isArtificial());
            }
        }

        EXPECT_TRUE (found);
        EXPECT_NE (std::find (seenBySecond.begin(), seenBySecond.end(), c.expected), seenBySecond.end());
    }

    for (auto t : seenBySecond)
        EXPECT_EQ (t % 8, 0);
}

// Events a whole-buffer processor adds after the per-event pass (a start
// from a note callback) pass the processors once each, land on the raster
// and join the block, but only as many as the block has room for: a
// processor never hears of a note the full block drops.
TEST_F (MidiChain, LateEventsPassTheProcessorsOnlyWhenTheBlockKeepsThem)
{
    struct Case
    {
        int inBlock, late;
    };

    // Capacity of the event buffer. The cases are built around it: plenty of room, four places
    // left, none left, and more late events than a block with one event can take.
    constexpr int room = VantorEventBuffer::bufferSize;

    for (const auto& c : { Case { 1, 3 }, Case { 5, 40 }, Case { room - 4, 10 }, Case { room, 6 }, Case { 1, room } })
    {
        SCOPED_TRACE ("block of " + juce::String (c.inBlock) + ", " + juce::String (c.late) + " late");
        // Deletes the processors of the previous round, so `seen` starts empty and a single late
        // processor adds events.
        chain.getHandler()->clear();
        buffer.clear();

        auto* late = addProcessor ("Late", true);
        auto* behind = addProcessor ("Behind");

        late->onCatchUp = [&] (VantorEventBuffer& b, int)
        {
            for (int i = 0; i < c.late; ++i)
            {
                // Timestamps run from 3 to 3 + 59 * 8 = 475, three samples off the raster yet
                // inside the block of 512. They start again after 60 events, so order in time is
                // not order of ids.
                auto e = makeNote (true, 60, (std::uint16_t) (1000 + i), 3 + (i % 60) * 8);
                e.setArtificial();
                b.addEvent (e);
            }
        };

        for (int i = 0; i < c.inBlock; ++i)
            buffer.addEvent (makeNote (true, 40, (std::uint16_t) (1 + i), 0));

        chain.renderNextEventBuffer (buffer, 512);

        std::vector<int> kept, heard;

        for (const auto& e : eventsOf (buffer))
        {
            // The artificial flag separates the late events from the ones that were in the block
            // from the start, which are not marked.
            if (! e.isArtificial())
                continue;

            kept.push_back (e.getEventId());
            EXPECT_EQ (e.getTimestamp() % 8, 0);
            EXPECT_LT (e.getTimestamp(), 512);
        }

        for (const auto& e : behind->seen)
            if (e.isArtificial())
                heard.push_back (e.getEventId());

        // Sorted by id, because the block is ordered by time and the two lists need only hold the
        // same events. A note heard twice would still show, since duplicates survive sorting.
        std::sort (kept.begin(), kept.end());
        std::sort (heard.begin(), heard.end());
        // With `room - 4` events in the block and 10 late ones, 4 are kept; with a full block none
        // are.
        EXPECT_EQ ((int) kept.size(), std::min (c.late, room - c.inBlock));
        EXPECT_EQ (heard, kept) << "the processor behind heard each kept late event once, and no other";
    }
}

TEST_F (MidiChain, WholeBufferProcessorsComeFirstInTheirOwnOrder)
{
    addProcessor ("A");
    addProcessor ("W1", true);
    addProcessor ("B");
    auto* w2 = addProcessor ("W2", true);
    addProcessor ("C");

    // W1 was added after A and W2 after B, yet both move in front of the per-event processors.
    // Within each group the order of adding is kept.
    EXPECT_EQ (processorIds(), (std::vector<juce::String> { "W1", "W2", "A", "B", "C" }));

    // Inserted before another whole-buffer processor, it stays there.
    addProcessor ("W0", true, chain.getHandler()->getProcessor (0));
    EXPECT_EQ (processorIds(), (std::vector<juce::String> { "W0", "W1", "W2", "A", "B", "C" }));

    // Removing one stops its whole-buffer calls.
    auto* w0 = static_cast<TestMidiProcessor*> (chain.getHandler()->getProcessor (0));
    chain.renderNextEventBuffer (buffer, 64);
    EXPECT_EQ (w2->numPreprocessCalls, 1);

    // Passing false takes the processor out without deleting it. The caller then owns it, and its
    // call counter can still be read after the next render.
    chain.getHandler()->remove (w2, false);
    std::unique_ptr<Processor> removed (w2);
    chain.renderNextEventBuffer (buffer, 64);

    EXPECT_EQ (w2->numPreprocessCalls, 1);
    // W0 was in the chain for both renders, so the second one did run whole-buffer processors and
    // the unchanged count of W2 means something.
    EXPECT_EQ (w0->numPreprocessCalls, 2);
}

//==============================================================================
// With cancel-delayed-notes on, a note-off that arrives while its note-on is
// still delayed silences both; without it the note-on sounds after its
// note-off (a stuck note).
struct CancelCase
{
    bool cancel;
    bool noteOffDelayedToo; // the note-off goes through the future buffer as well
};

void PrintTo (const CancelCase& c, std::ostream* os)
{
    *os << (c.cancel ? "cancelling" : "not cancelling") << (c.noteOffDelayedToo ? ", note-off delayed" : "");
}

class MidiChainCancel : public MidiChain,
                        public ::testing::WithParamInterface<CancelCase>
{
};

TEST_P (MidiChainCancel, DelayedNoteOnAndItsEarlierNoteOff)
{
    const auto c = GetParam();
    chain.setCancelDelayedNotes (c.cancel);

    auto* delayer = addProcessor ("Delayer");
    auto* recorder = addProcessor ("Recorder");

    delayer->onEvent = [c] (VantorEvent& e, TestMidiProcessor& self)
    {
        if (e.isArtificial())
            return;

        if (e.getType() == Type::NoteOn || (c.noteOffDelayedToo && e.getType() == Type::NoteOff))
        {
            auto copy = e;
            // The note-on moves from 100 to 700, which is 188 in the second block. A delayed
            // note-off moves from 200 to 400 and so comes due in the first block, ahead of its
            // note-on.
            copy.setTimestamp (e.getType() == Type::NoteOn ? 700 : 400);
            copy.setArtificial();
            self.addEventToFutureBuffer (copy);
            e.ignoreEvent (true);
        }
    };

    buffer.addEvent (makeNote (true, 60, 7, 100));

    if (c.noteOffDelayedToo)
        buffer.addEvent (makeNote (false, 60, 7, 200));

    chain.renderNextEventBuffer (buffer, 512);

    // Collects over both blocks, so the order in it is the order in which the events would be
    // played.
    std::vector<VantorEvent> sounding;

    auto collect = [&]
    {
        for (const auto& e : eventsOf (buffer))
            if (! e.isIgnored())
                sounding.push_back (e);
    };

    collect();

    buffer.clear();

    if (! c.noteOffDelayedToo)
        buffer.addEvent (makeNote (false, 60, 7, 50));

    // Taken after the first block, whose ignored originals may already have reached the recorder,
    // so that the comparison covers the second block alone.
    const auto recorderBefore = recorder->seen.size();
    chain.renderNextEventBuffer (buffer, 512);
    collect();

    if (c.cancel)
    {
        EXPECT_TRUE (sounding.empty());

        // The cancelled note-off never reached the processors.
        EXPECT_EQ (recorder->seen.size(), recorderBefore);
    }
    else
    {
        ASSERT_EQ (sounding.size(), 2u);
        EXPECT_EQ (sounding[0].getType(), Type::NoteOff);
        EXPECT_EQ (sounding[1].getType(), Type::NoteOn);
        EXPECT_EQ (sounding[1].getTimestamp(), 188);
    }

    // Holds in the cancelling cases too: a cancelled note must not stay behind in the future
    // buffer.
    EXPECT_TRUE (chain.getFutureEventBuffer().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Flags, MidiChainCancel,
                          ::testing::Values (CancelCase { true, false }, CancelCase { false, false },
                                             CancelCase { true, true }, CancelCase { false, true }));

TEST_F (MidiChain, CancellingKeepsNoteOnsThatStartBeforeTheNoteOff)
{
    chain.setCancelDelayedNotes (true);

    auto noteOn = makeNote (true, 60, 3, 100);
    chain.addArtificialEvent (noteOn);

    // A note-off after the delayed note-on is an ordinary delayed event.
    chain.addArtificialEvent (makeNote (false, 60, 3, 300));
    // Another note's off does not touch it.
    chain.addArtificialEvent (makeNote (false, 60, 4, 10));

    // The count and the flags are both checked, since a cancelled event could be either removed or
    // marked.
    const auto delayed = eventsOf (chain.getFutureEventBuffer());
    ASSERT_EQ (delayed.size(), 3u);

    for (const auto& e : delayed)
        EXPECT_FALSE (e.isIgnored());
}

//==============================================================================
TEST_F (MidiChain, TimerEventsOfBypassedProcessorsAreDropped)
{
    auto* first = addProcessor ("First");
    auto* second = addProcessor ("Second");
    auto* last = addProcessor ("Last");

    // Timer events are matched to processors by this index, which the event carries as its
    // channel.
    first->setTimerIndex (1);
    second->setTimerIndex (2);
    first->setBypassed (true, dispatch::dontSendNotification);

    buffer.addEvent (VantorEvent::createTimerEvent (1, 0));
    buffer.addEvent (VantorEvent::createTimerEvent (2, 8));
    buffer.addEvent (makeNote (true, 60, 1, 16));

    chain.renderNextEventBuffer (buffer, 64);

    const auto events = eventsOf (buffer);
    // The dropped timer event remains in the block as an ignored event, so the count stays at
    // three.
    ASSERT_EQ (events.size(), 3u);
    EXPECT_TRUE (events[0].isIgnored());
    EXPECT_FALSE (events[1].isIgnored());
    EXPECT_FALSE (events[2].isIgnored());

    // The bypassed processor handles nothing; the others see timer 2 and the
    // note but not timer 1.
    EXPECT_TRUE (first->seen.empty());

    // `last` was given no timer index here, yet it sees timer 2 as well: a timer event passes
    // along the chain and is not handed to its owner alone.
    for (auto* p : { second, last })
    {
        ASSERT_EQ (p->seen.size(), 2u) << p->getId();
        EXPECT_EQ (p->seen[0].getType(), Type::TimerEvent);
        EXPECT_EQ (p->seen[0].getChannel(), 2);
        EXPECT_EQ (p->seen[1].getType(), Type::NoteOn);
    }
}

TEST_F (MidiChain, ABypassedChainDropsTimerEventsAndPassesTheRest)
{
    auto* p = addProcessor ("P");
    // Would turn the note number into 0, so the 60 found after rendering shows that the callback
    // did not run.
    p->onEvent = [] (VantorEvent& e, TestMidiProcessor&) { e.setNoteNumber (0); };

    chain.setBypassed (true, dispatch::dontSendNotification);

    buffer.addEvent (VantorEvent::createTimerEvent (0, 0));
    buffer.addEvent (makeNote (true, 60, 1, 8));

    chain.renderNextEventBuffer (buffer, 64);

    const auto events = eventsOf (buffer);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[0].isIgnored());
    EXPECT_FALSE (events[1].isIgnored());
    EXPECT_EQ (events[1].getNoteNumber(), 60);
    EXPECT_TRUE (p->seen.empty());
}

//==============================================================================
TEST_F (MidiChain, AllNotesOffRequestReplacesTheBlock)
{
    auto* recorder = addProcessor ("Recorder");
    // The link has no part in the notes below; it is there to show that the request also empties
    // the table.
    chain.createLinkedNoteTable().addLink (5, 6);

    buffer.addEvent (makeNote (true, 60, 1, 0));
    buffer.addEvent (makeNote (false, 60, 1, 32));

    chain.requestAllNotesOff();
    chain.renderNextEventBuffer (buffer, 64);

    // Both notes are gone, not merely ignored: one event is left, at the start of the block.
    ASSERT_EQ (buffer.getNumUsed(), 1);
    const auto e = buffer.getEvent (0);
    EXPECT_EQ (e.getType(), Type::AllNotesOff);
    EXPECT_EQ (e.getChannel(), 1);
    EXPECT_EQ (e.getTimestamp(), 0);

    EXPECT_FALSE (chain.isAllNotesOffRequested());
    EXPECT_TRUE (chain.getLinkedNoteTable()->isEmpty());
    ASSERT_EQ (recorder->seen.size(), 1u);
    EXPECT_EQ (recorder->seen[0].getType(), Type::AllNotesOff);

    // The request is used once.
    buffer.clear();
    buffer.addEvent (makeNote (true, 62, 2, 0));
    chain.renderNextEventBuffer (buffer, 64);
    EXPECT_EQ (buffer.getEvent (0).getType(), Type::NoteOn);
}

TEST_F (MidiChain, LinkedNotesEndWithTheirKeyNote)
{
    auto& table = chain.createLinkedNoteTable();
    ASSERT_TRUE (table.addLink (10, 11));
    ASSERT_TRUE (table.addLink (10, 12));

    buffer.addEvent (makeNote (false, 60, 10, 64));
    buffer.addEvent (makeNote (true, 72, 20, 128));
    chain.renderNextEventBuffer (buffer, 512);

    const auto events = eventsOf (buffer);
    // Two events go in and two note-offs are added for the linked ids 11 and 12. They take the
    // timestamp of the key note's off, 64, and stand behind it but ahead of the note at 128.
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0].getEventId(), 10);
    EXPECT_FALSE (events[0].isArtificial());

    for (int i : { 1, 2 })
    {
        EXPECT_EQ (events[(size_t) i].getType(), Type::NoteOff);
        EXPECT_EQ (events[(size_t) i].getEventId(), 10 + i);
        EXPECT_EQ (events[(size_t) i].getTimestamp(), 64);
        EXPECT_TRUE (events[(size_t) i].isArtificial());
    }

    EXPECT_EQ (events[3].getEventId(), 20);
    EXPECT_TRUE (table.isEmpty());

    // The entry is used up: the same note-off again brings nothing along.
    buffer.clear();
    buffer.addEvent (makeNote (false, 60, 10, 0));
    chain.renderNextEventBuffer (buffer, 512);
    EXPECT_EQ (buffer.getNumUsed(), 1);
}

TEST (LinkedNoteTable, LimitsAndRemoval)
{
    MidiProcessorChain::LinkedNoteTable table;

    // Id 0 is refused on either side of a link.
    EXPECT_FALSE (table.addLink (0, 1));
    EXPECT_FALSE (table.addLink (1, 0));

    for (int i = 1; i <= MidiProcessorChain::LinkedNoteTable::maxLinkedIds; ++i)
        EXPECT_TRUE (table.addLink (100, (std::uint16_t) i));

    EXPECT_FALSE (table.addLink (100, 99));
    // An existing link is reported as success even though the entry is full, so the lookup has to
    // come before the capacity check.
    EXPECT_TRUE (table.addLink (100, 3)); // already linked
    EXPECT_EQ (table.getNumEntries(), 1);

    // Starts at 1 because key 100 already takes one of the entries. The keys from 1001 upwards do
    // not collide with it.
    for (int key = 1; key < MidiProcessorChain::LinkedNoteTable::maxEntries; ++key)
        EXPECT_TRUE (table.addLink ((std::uint16_t) (1000 + key), 1));

    EXPECT_EQ (table.getNumEntries(), MidiProcessorChain::LinkedNoteTable::maxEntries);
    EXPECT_FALSE (table.addLink (5000, 1));

    // The last entry moves into the removed one's place.
    table.removeEntry (0);
    EXPECT_EQ (table.getNumEntries(), MidiProcessorChain::LinkedNoteTable::maxEntries - 1);
    // The last key added was 1000 + maxEntries - 1. Since removal changes which entry an index
    // refers to, an index must not be kept across it.
    EXPECT_EQ (table.getEntry (0).keyId, 1000 + MidiProcessorChain::LinkedNoteTable::maxEntries - 1);
    EXPECT_EQ (table.indexOf (100), -1);
}

//==============================================================================
TEST_F (MidiChain, FutureEventTimestampsAreClampedAndKeepTheirFlags)
{
    struct Case
    {
        std::int64_t requested;
        int expected;
    };

    // The requested time is 64 bits wide and may lie outside what an event can store: below zero
    // it becomes 0, and 1 << 30 is cut to the largest readable timestamp instead of wrapping or
    // spilling into the flags.
    const Case cases[] = { { -5, 0 }, { 300, 300 }, { std::int64_t (1) << 30, (int) VantorEvent::timestampReadMask } };

    auto* p = addProcessor ("P");

    for (const auto& c : cases)
    {
        auto e = makeNote (true, 60, 42, 1000);
        e.setArtificial();
        chain.addArtificialEvent (e);

        EXPECT_TRUE (p->setFutureEventTimestamp (42, c.requested));

        // Index 0 is the moved event because the future buffer is drained at the end of every
        // round.
        const auto moved = chain.getFutureEventBuffer().getEvent (0);
        EXPECT_EQ (moved.getTimestamp(), c.expected) << c.requested;
        EXPECT_TRUE (moved.isArtificial());
        EXPECT_FALSE (moved.isIgnored());

        // Drain the future buffer for the next case.
        buffer.clear();
        // The block is this long so that even the event at the largest timestamp falls into it and
        // leaves the future buffer.
        chain.renderNextEventBuffer (buffer, 1 << 29);
        ASSERT_TRUE (chain.getFutureEventBuffer().isEmpty());
    }

    // No delayed event has the id 43, which is reported as false.
    EXPECT_FALSE (chain.setFutureEventTimestamp (43, 10));

    // Without an owning generator there is no chain to delay with.
    TestMidiProcessor orphan (&mc, "Orphan");
    orphan.addEventToFutureBuffer (makeNote (true, 60, 50, 900));
    EXPECT_FALSE (orphan.setFutureEventTimestamp (50, 0));
    EXPECT_TRUE (chain.getFutureEventBuffer().isEmpty());
}

//==============================================================================
struct ChangeRecorder : public Chain::Handler::Listener
{
    void processorChanged (Chain::Handler::EventType t, Processor* p) override
    {
        // Keeps the id as text and not the pointer, because the processor may be deleted after the
        // callback. The pointer may be null, as in the entry for clearing, which is recorded with
        // an empty id.
        events.push_back ({ t, p != nullptr ? p->getId() : juce::String() });
    }

    std::vector<std::pair<Chain::Handler::EventType, juce::String>> events;
};

TEST_F (MidiChain, HandlerAddsRemovesAndClears)
{
    ChangeRecorder listener;
    chain.getHandler()->addListener (&listener);

    // Prepared while still empty, so the values that A reports below must have been passed on when
    // it was added.
    chain.prepareToPlay (48000.0, 256);
    {
        // The iterator lock is taken before the audio lock, and the scope releases both before
        // processors are added.
        LockHelpers::ScopedCheckedLock il (&mc, LockHelpers::Type::IteratorLock);
        LockHelpers::ScopedCheckedLock al (&mc, LockHelpers::Type::AudioLock);
        synth.setLiveRecursive (true);
    }

    auto* a = addProcessor ("A");
    // Being added brings a processor up to the state of the chain: sample rate, block size, parent
    // and live state.
    EXPECT_EQ (a->getSampleRate(), 48000.0);
    EXPECT_EQ (a->getLargestBlockSize(), 256);
    EXPECT_EQ (a->getParentProcessor (false), &chain);
    EXPECT_EQ (a->getParentProcessor (true), &synth);
    EXPECT_TRUE (a->isOnAir());

    // A processor made without an owner gets the chain's generator.
    auto* b = new TestMidiProcessor (&mc, "B", false);
    chain.getHandler()->add (b, nullptr);
    EXPECT_EQ (b->getOwnerSynth(), &synth);

    chain.prepareToPlay (44100.0, 128);
    EXPECT_EQ (a->getSampleRate(), 44100.0);
    EXPECT_EQ (b->getLargestBlockSize(), 128);

    // Two processors are in the chain, so 2 is the first index past the end. Indices outside the
    // range give null.
    EXPECT_EQ (chain.getHandler()->getProcessor (2), nullptr);
    EXPECT_EQ (chain.getHandler()->getProcessor (-1), nullptr);
    EXPECT_EQ (chain.getNumChildProcessors(), 2);
    EXPECT_EQ (chain.getChildProcessor (1), b);

    // Removing without deleting hands the module back, no longer live.
    chain.getHandler()->remove (a, false);
    std::unique_ptr<Processor> kept (a);
    EXPECT_FALSE (a->isOnAir());
    EXPECT_EQ (processorIds(), (std::vector<juce::String> { "B" }));

    // A module that is not in the chain is left alone.
    chain.getHandler()->remove (a, true);

    // A weak reference turns null when its processor is deleted, so deletion can be checked
    // without touching a dangling pointer.
    juce::WeakReference<Processor> bRef (b);
    chain.getHandler()->remove (b, true);
    EXPECT_EQ (bRef.get(), nullptr);

    juce::WeakReference<Processor> cRef (addProcessor ("C"));
    chain.getHandler()->clear();
    EXPECT_EQ (cRef.get(), nullptr);
    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 0);

    using E = Chain::Handler::EventType;
    // Clearing is reported as one event without an id, not as a removal of C.
    const std::vector<std::pair<E, juce::String>> expected { { E::ProcessorAdded, "A" },   { E::ProcessorAdded, "B" },
                                                             { E::ProcessorRemoved, "A" }, { E::ProcessorRemoved, "B" },
                                                             { E::ProcessorAdded, "C" },   { E::Cleared, "" } };
    EXPECT_EQ (listener.events, expected);

    // The listener is local and is destroyed before the chain, so it has to be taken off the
    // handler first.
    chain.getHandler()->removeListener (&listener);
}

TEST_F (MidiChain, ModulesThatAreNoMidiProcessorsAreRefused)
{
    // Held weakly because the handler deletes a module it refuses; the raw pointer would dangle
    // after the call below.
    juce::WeakReference<Processor> module (new TestModule (&mc, "NotMidi"));
    chain.getHandler()->add (module.get(), nullptr);

    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (module.get(), nullptr);

    // Called directly, so that the message is in the console before the next line reads it.
    mc.getConsoleHandler().handleAsyncUpdate();
    EXPECT_TRUE (mc.getConsoleHandler().getConsoleData().getAllContent().contains ("NotMidi"));
}

TEST_F (MidiChain, ChainIdentityAndFactory)
{
    EXPECT_EQ (chain.getType().toString(), "MidiProcessorChain");
    EXPECT_EQ (chain.getOwnerSynth(), &synth);
    EXPECT_EQ (chain.getOwnerModule(), &synth);
    EXPECT_FALSE (chain.getEditorState (Processor::Visible));
    EXPECT_EQ (chain.getAttribute (0), 1.0f);
    EXPECT_EQ (chain.getColour(), juce::Colour ((juce::uint8) 198, (juce::uint8) 86, (juce::uint8) 56));
    EXPECT_FALSE (chain.getSymbol().isEmpty());

    auto* factory = dynamic_cast<MidiProcessorFactoryType*> (chain.getFactoryType());
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (factory->getOwner(), &synth);
    EXPECT_EQ (factory->getTypeList().size(), 12);
    EXPECT_EQ (factory->getTypeIndex ("Transposer"), 1);

    // A chain of a module that is no generator has no owner synth.
    TestModule plain (&mc, "Plain");
    MidiProcessorChain other (&mc, "Other", &plain);
    EXPECT_EQ (other.getOwnerSynth(), nullptr);
}

TEST_F (MidiChain, StateRoundTripRecreatesTheProcessors)
{
    // Processors are recreated by type through the factory, so the chain that saves and the one
    // that restores both get a factory that knows the test type.
    chain.setFactoryType (new TestMidiFactoryType (&synth));

    for (auto id : { "First", "Second", "Third" })
        chain.getHandler()->add (chain.getFactoryType()->createProcessor (0, id), nullptr);

    // Just the middle processor is bypassed, which shows that the state is stored per processor
    // and comes back at the right position.
    chain.getHandler()->getProcessor (1)->setBypassed (true, dispatch::dontSendNotification);

    const auto state = chain.exportAsValueTree();
    EXPECT_EQ (state.getProperty ("Type").toString(), "MidiProcessorChain");
    EXPECT_EQ (state.getProperty ("ID").toString(), "Midi Processor");
    EXPECT_EQ (state.getChildWithName ("ChildProcessors").getNumChildren(), 3);

    MidiTestSynth other (&mc, "Other");
    auto& restored = other.getMidiChain();
    // Has to come before the restore, which creates the processors through this factory.
    restored.setFactoryType (new TestMidiFactoryType (&other));
    restored.restoreFromValueTree (state);

    ASSERT_EQ (restored.getHandler()->getNumProcessors(), 3);
    EXPECT_EQ (restored.getHandler()->getProcessor (0)->getId(), "First");
    EXPECT_EQ (restored.getHandler()->getProcessor (2)->getId(), "Third");
    EXPECT_TRUE (restored.getHandler()->getProcessor (1)->isBypassed());
    // The owner comes from the restoring chain's factory, not from the saved state: the processors
    // belong to `other`, not to the synth they were saved from.
    EXPECT_EQ (static_cast<MidiProcessor*> (restored.getHandler()->getProcessor (0))->getOwnerSynth(), &other);
}

} // namespace
} // namespace vantor::test
