// The controller's keyboard state: key colours, and the messages other
// threads queue for the next block.

#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/processor/FrontendProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

struct ChangeCounter : public SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster*) override { ++numChanges; }
    std::atomic<int> numChanges { 0 };
};

struct Placed
{
    std::vector<juce::uint8> bytes;
    int position;

    bool operator== (const Placed& other) const { return bytes == other.bytes && position == other.position; }
};

std::vector<Placed> contentOf (const juce::MidiBuffer& b)
{
    std::vector<Placed> placed;

    for (const auto m : b)
        placed.push_back ({ std::vector<juce::uint8> (m.data, m.data + m.numBytes), m.samplePosition });

    return placed;
}

} // namespace

//==============================================================================
TEST (CustomKeyboardState, KeyColoursAreKeptForKeysBelow127AndEveryChangeNotifies)
{
    CustomKeyboardState state;
    ChangeCounter counter;
    state.addChangeListener (&counter);

    // The construction's message.
    test::pumpUntil ([&] { return counter.numChanges.load() > 0; }, 1000);

    EXPECT_EQ (state.getLowestKeyToDisplay(), 40);
    state.setLowestKeyToDisplay (24);
    EXPECT_EQ (state.getLowestKeyToDisplay(), 24);

    const auto red = juce::Colour (0xffff0000);

    struct Case
    {
        int key;
        bool stored;
    };

    for (const auto& c : { Case { 0, true }, Case { 126, true }, Case { 127, false }, Case { -1, false } })
    {
        counter.numChanges = 0;
        state.setColourForSingleKey (c.key, red);

        EXPECT_EQ (state.hasColourForKey (c.key), c.stored) << c.key;
        EXPECT_EQ (state.getColourForSingleKey (c.key), c.stored ? red : juce::Colour (0u)) << c.key;
        EXPECT_TRUE (test::pumpUntil ([&] { return counter.numChanges.load() == 1; })) << c.key;
    }

    EXPECT_FALSE (state.hasColourForKey (1));

    state.removeChangeListener (&counter);
}

TEST (CustomKeyboardState, QueuedMessagesAreSpreadOverTheBlockAfterItsOwnMessages)
{
    CustomKeyboardState state;

    // Nothing queued: the block's own buffer is the block's MIDI.
    juce::MidiBuffer host;
    host.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    EXPECT_EQ (&state.mergeQueuedMessages (host, 64), &host);

    // The oldest kept message goes to the start, the newest to the end;
    // one older than 500 ms before the newest is dropped. The host's
    // message comes first at its position.
    EXPECT_TRUE (state.queueMessage (juce::MidiMessage::controllerEvent (1, 1, 1), 10000));
    EXPECT_TRUE (state.queueMessage (juce::MidiMessage::controllerEvent (1, 74, 64), 10600));
    EXPECT_TRUE (state.queueMessage (juce::MidiMessage::pitchWheel (1, 8192), 10800));
    EXPECT_TRUE (state.queueMessage (juce::MidiMessage::noteOff (1, 61), 11100));
    EXPECT_EQ (state.getNumQueuedMessages(), 4);

    auto& merged = state.mergeQueuedMessages (host, 64);
    EXPECT_NE (&merged, &host);
    EXPECT_EQ (state.getNumQueuedMessages(), 0);

    // Ages 500, 300 and 0: positions 0, 200 x 64 / 501 = 25.5 -> 26, and 63.
    const std::vector<Placed> expected = {
        { { 0x90, 60, 100 }, 0 },
        { { 0xb0, 0x4a, 0x40 }, 0 },
        { { 0xe0, 0x00, 0x40 }, 26 },
        { { 0x80, 61, 0 }, 63 },
    };
    EXPECT_EQ (contentOf (merged), expected);

    // The host's buffer is not changed, and the queue is empty again.
    EXPECT_EQ (contentOf (host).size(), 1u);
    EXPECT_EQ (&state.mergeQueuedMessages (host, 64), &host);

    // A message stamped just before the counter wrapped is older than one
    // stamped just after it.
    state.queueMessage (juce::MidiMessage::controllerEvent (1, 2, 2), 0xffffff00u);
    state.queueMessage (juce::MidiMessage::controllerEvent (1, 3, 3), 0x00000010u);
    juce::MidiBuffer empty;
    const auto wrapped = contentOf (state.mergeQueuedMessages (empty, 32));
    ASSERT_EQ (wrapped.size(), 2u);
    EXPECT_EQ (wrapped[0].bytes[1], 2);
    EXPECT_EQ (wrapped[0].position, 0);
    EXPECT_EQ (wrapped[1].position, 31);
}

TEST (CustomKeyboardState, OnlyShortMessagesAreQueuedAndAFullQueueRefuses)
{
    CustomKeyboardState state;

    const juce::uint8 sysex[] = { 1, 2, 3, 4 };
    EXPECT_FALSE (state.queueMessage (juce::MidiMessage::createSysExMessage (sysex, 4), 0));

    int numQueued = 0;

    while (state.queueMessage (juce::MidiMessage::controllerEvent (1, 7, numQueued % 128), 0))
        ++numQueued;

    EXPECT_EQ (numQueued, CustomKeyboardState::queueCapacity);

    // Every queued message reaches the block, in order.
    juce::MidiBuffer empty;
    const auto merged = contentOf (state.mergeQueuedMessages (empty, 512));
    ASSERT_EQ ((int) merged.size(), numQueued);

    for (int i = 0; i < numQueued; ++i)
        EXPECT_EQ (merged[(size_t) i].bytes[2], i % 128) << i;

    EXPECT_TRUE (state.queueMessage (juce::MidiMessage::controllerEvent (1, 7, 0), 0));
}

// A host block busier than the merge buffer holds: the queued messages keep
// their room (a note-off of the on-screen keyboard is never lost to it);
// the host's messages fill what is left, in their order.
TEST (CustomKeyboardState, QueuedMessagesKeepTheirRoomInABusyBlock)
{
    CustomKeyboardState state;

    juce::MidiBuffer host;

    for (int i = 0; i < 3000; ++i)
        host.addEvent (juce::MidiMessage::controllerEvent (1, 20, i % 128), 0);

    ASSERT_TRUE (state.queueMessage (juce::MidiMessage::noteOff (1, 61), 100));
    ASSERT_TRUE (state.queueMessage (juce::MidiMessage::noteOff (1, 62), 200));

    const auto merged = contentOf (state.mergeQueuedMessages (host, 64));

    ASSERT_GT (merged.size(), 512u);
    ASSERT_LT (merged.size(), 3002u);

    const auto numHost = merged.size() - 2;

    for (size_t i = 0; i < numHost; ++i)
        ASSERT_EQ (merged[i].bytes[2], (juce::uint8) (i % 128)) << i;

    EXPECT_EQ (merged[numHost], (Placed { { 0x80, 61, 0 }, 0 }));
    EXPECT_EQ (merged[numHost + 1], (Placed { { 0x80, 62, 0 }, 63 }));
}

// Notes played on the state (the on-screen keyboard does so) and queued
// messages reach the next rendered block.
TEST (CustomKeyboardState, NotesPlayedOnTheStateReachTheNextBlock)
{
    auto processor = test::createProcessor();
    auto& recorder = test::addGenerator<test::RecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 64);

    auto& keyboard = processor->getKeyboardState();
    keyboard.noteOn (1, 64, 0.5f);
    EXPECT_TRUE (keyboard.isNoteOn (1, 64));
    keyboard.noteOff (1, 64, 0.0f);
    keyboard.queueMessage (juce::MidiMessage::controllerEvent (2, 1, 99));

    test::HostBlock block (64);
    block.noteOn (8, 48);
    processor->processBlock (block.audio, block.midi);

    const auto events = recorder.allEvents();
    ASSERT_EQ (events.size(), 4u);

    int numNoteOns = 0, numNoteOffs = 0, numControllers = 0;

    for (const auto& e : events)
    {
        using Type = VantorEvent::Type;
        numNoteOns += e.getType() == Type::NoteOn && (e.getNoteNumber() == 48 || e.getNoteNumber() == 64) ? 1 : 0;
        numNoteOffs += e.getType() == Type::NoteOff && e.getNoteNumber() == 64 ? 1 : 0;
        numControllers += e.getType() == Type::Controller && e.getControllerNumber() == 1 && e.getControllerValue() == 99 ? 1 : 0;
    }

    EXPECT_EQ (numNoteOns, 2);
    EXPECT_EQ (numNoteOffs, 1);
    EXPECT_EQ (numControllers, 1);

    // The next block has nothing of them.
    test::HostBlock next (64);
    recorder.blocks.clear();
    processor->processBlock (next.audio, next.midi);
    EXPECT_TRUE (recorder.allEvents().empty());

    // The engine's all-notes-off releases the keys still down, on the
    // message thread, without queueing note-offs.
    keyboard.noteOn (1, 67, 0.5f);
    keyboard.clearQueuedMessages();
    processor->setAllNotesOffPending();

    ChangeCounter counter;
    keyboard.addChangeListener (&counter);

    test::HostBlock third (64);
    processor->processBlock (third.audio, third.midi);
    EXPECT_TRUE (test::pumpUntil ([&] { return ! keyboard.isNoteOn (1, 67); }));
    EXPECT_TRUE (test::pumpUntil ([&] { return counter.numChanges.load() > 0; }));
    EXPECT_EQ (keyboard.getNumQueuedMessages(), 0);

    keyboard.removeChangeListener (&counter);
}

// More host messages than the hand-over holds arrive before the next tick
// (no editor open, say): the keys then show what the host holds, not what
// the queue kept, and the notes played on the state stay down.
TEST (CustomKeyboardState, HostNotesBeyondAFullHandOverLeaveNoKeyLit)
{
    CustomKeyboardState state;

    // A note played on the state itself (an on-screen key).
    state.noteOn (16, 127, 0.5f);
    state.clearQueuedMessages();

    juce::MidiBuffer held, many, offs, late;
    held.addEvent (juce::MidiMessage::noteOn (3, 60, 0.5f), 0);

    for (int i = 0; i < 200; ++i)
    {
        many.addEvent (juce::MidiMessage::noteOn (1 + i / 128, i % 128, 0.5f), i);
        offs.addEvent (juce::MidiMessage::noteOff (1 + i / 128, i % 128), i);
    }

    // Dropped as well: a note-on that finds the queue full.
    late.addEvent (juce::MidiMessage::noteOn (4, 64, 0.5f), 0);

    for (const auto* b : { &held, &many, &offs, &late })
        state.addHostMessages (*b);

    EXPECT_EQ (state.getNumPendingHostMessages(), CustomKeyboardState::queueCapacity);
    state.showHostMessages();

    int numLit = 0;

    for (int channel = 1; channel <= 16; ++channel)
        for (int key = 0; key < 128; ++key)
            numLit += state.isNoteOn (channel, key) ? 1 : 0;

    EXPECT_TRUE (state.isNoteOn (3, 60));
    EXPECT_TRUE (state.isNoteOn (4, 64));
    EXPECT_TRUE (state.isNoteOn (16, 127));
    EXPECT_EQ (numLit, 3);
    EXPECT_EQ (state.getNumQueuedMessages(), 0);

    // The host's next messages are shown as before; a key beyond MIDI's
    // notes lights nothing.
    juce::MidiBuffer next;
    next.addEvent (juce::MidiMessage::noteOff (3, 60), 0);
    const juce::uint8 outside[] = { 0x90, 0xc8, 0x40 };
    next.addEvent (outside, 3, 1);
    state.addHostMessages (next);
    EXPECT_EQ (state.getNumPendingHostMessages(), 1);
    state.showHostMessages();
    EXPECT_FALSE (state.isNoteOn (3, 60));
    EXPECT_TRUE (state.isNoteOn (4, 64));
    EXPECT_TRUE (state.isNoteOn (16, 127));
}

//==============================================================================
// Several threads queue while the audio thread merges: every message
// arrives once, and the messages of each thread keep their order.
TEST (CustomKeyboardStateThreads, MessagesQueuedFromSeveralThreadsArriveOnceInTheirOrder)
{
    CustomKeyboardState state;

    constexpr int numProducers = 4;
    constexpr int perProducer = 2000;
    std::vector<std::thread> producers;

    // A full queue waits for the consumer, which stops at the deadline too.
    const test::Deadline deadline (20000);

    for (int t = 0; t < numProducers; ++t)
    {
        producers.emplace_back ([&state, &deadline, t]
        {
            for (int i = 0; i < perProducer; ++i)
            {
                // Channel names the thread, controller and value the count.
                const auto m = juce::MidiMessage::controllerEvent (t + 1, i / 128, i % 128);

                if (! test::waitFor ([&] { return state.queueMessage (m, 0); }, deadline))
                    return;
            }
        });
    }

    std::vector<int> next (numProducers, 0);
    int received = 0;
    bool inOrder = true;
    juce::MidiBuffer empty;

    while (received < numProducers * perProducer && ! deadline.hasPassed())
    {
        for (const auto m : state.mergeQueuedMessages (empty, 512))
        {
            const auto thread = (m.data[0] & 0x0f);
            const auto count = m.data[1] * 128 + m.data[2];
            inOrder = inOrder && count == next[(size_t) thread];
            next[(size_t) thread] = count + 1;
            ++received;
        }
    }

    for (auto& p : producers)
        p.join();

    EXPECT_EQ (received, numProducers * perProducer) << "the consumer waited in vain for the producers' messages";
    EXPECT_TRUE (inOrder);
}

} // namespace vantor
