// Synth calls from another thread (a deferred callback, onInit) while the
// audio thread renders: they are queued and reach the next block with the
// ids the calls returned, without a data race on the event-id handler or the
// chain's delayed events.

#include "tests/scripting/api/SynthTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

TEST (SynthObjectThreads, CallsFromAnotherThreadReachTheStreamWithTheirIds)
{
    SynthRig rig;
    constexpr int numNotes = 3000;

    rig.call ("setFixNoteOnAfterNoteOff", { true });

    std::vector<int> returnedIds, stoppedIds;
    std::vector<int> seenOns, seenOffs;
    seenOns.reserve (numNotes);
    seenOffs.reserve (numNotes);
    returnedIds.reserve (numNotes);

    std::atomic<int> numSeen { 0 };
    std::atomic<bool> callsDone { false };
    StartGate gate;

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        gate.arriveAndWait();

        // Goes on until every note-on arrived (or far too long), then a few
        // blocks more for the calls queued after the last note-on.
        int blocksAfterLastNoteOn = 0;

        for (int block = 0; block < 200000 && blocksAfterLastNoteOn < 4; ++block)
        {
            if (callsDone.load() && numSeen.load() >= numNotes)
                ++blocksAfterLastNoteOn;

            VantorEventBuffer b;
            rig.chain().renderNextEventBuffer (b, SynthRig::blockSize);

            for (int i = 0; i < b.getNumUsed(); ++i)
            {
                const auto e = b.getEvent (i);

                if (e.getType() == Type::NoteOn && ! e.isIgnored())
                    seenOns.push_back (e.getEventId());
                else if (e.getType() == Type::NoteOff)
                    seenOffs.push_back (e.getEventId());
            }

            numSeen.store ((int) seenOns.size());

            if (callsDone.load())
                std::this_thread::yield();
        }
    });

    std::thread script ([&]
    {
        gate.arriveAndWait();

        for (int k = 0; k < numNotes; ++k)
        {
            // Keeps the delayed events below their 256 places.
            while (k - numSeen.load() > 60)
                std::this_thread::yield();

            const auto id = (int) rig.call ("addNoteOn", { 1 + k % 16, k % 128, 100, 0 });
            returnedIds.push_back (id);

            if (k % 2 == 1)
            {
                rig.call ("noteOffByEventId", { id });
                stoppedIds.push_back (id);
            }

            if (k % 5 == 0)
                rig.call ("attachNote", { id, (id + 1) % 65536 });
        }

        callsDone.store (true);
    });

    EXPECT_TRUE (gate.openWhenArrived (2));
    script.join();
    audio.join();

    // Every id once, in the order of the calls.
    EXPECT_EQ (seenOns, returnedIds);

    std::sort (seenOffs.begin(), seenOffs.end());
    seenOffs.erase (std::unique (seenOffs.begin(), seenOffs.end()), seenOffs.end());
    std::sort (stoppedIds.begin(), stoppedIds.end());
    EXPECT_TRUE (std::includes (seenOffs.begin(), seenOffs.end(), stoppedIds.begin(), stoppedIds.end()));

    for (int i = 1; i < (int) returnedIds.size(); ++i)
        ASSERT_EQ (returnedIds[(size_t) i], (returnedIds[(size_t) i - 1] + 1) % 65536);
}

// The audio thread's direct callbacks make played notes artificial through
// the Message object (which pairs note-offs with its table of note-on ids)
// while another thread plays notes of the same key through the Synth object
// (which records its ids in that table) and asks whether its notes are
// still held (which reads the event-id handler's note-on slots that the
// audio thread fills and empties).
TEST (SynthObjectThreads, OtherThreadsShareTheMessageTableAndTheHeldNotesWithTheAudioThread)
{
    SynthRig rig;
    constexpr int numNotes = 2000;

    std::atomic<int> numDrained { 0 };
    std::atomic<bool> callsDone { false };
    std::atomic<int> numRefused { 0 };
    StartGate gate;

    rig.module->onEvent = [&] (VantorEvent& e)
    {
        if (! e.isArtificial() && (e.getType() == Type::NoteOn || e.getType() == Type::NoteOff))
            rig.module->message->makeArtificialEvent (false);
    };

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        gate.arriveAndWait();

        for (int block = 0; block < 200000 && ! callsDone.load(); ++block)
        {
            VantorEventBuffer b;
            b.addEvent (playedNoteOn (60, 0, (std::uint16_t) (60000 + block % 1000)));
            b.addEvent (noteOffAt (60, (std::uint16_t) (60000 + block % 1000), 100));
            rig.chain().renderNextEventBuffer (b, SynthRig::blockSize);
            numDrained.fetch_add (1);
        }
    });

    std::thread script ([&]
    {
        gate.arriveAndWait();

        for (int k = 0; k < numNotes; ++k)
        {
            // A block between two notes keeps the delayed events bounded.
            const auto drained = numDrained.load();

            while (numDrained.load() == drained && k > 0)
                std::this_thread::yield();

            const auto id = (int) rig.call ("addNoteOn", { 1, 60, 100, 0 });

            if (id < 0)
                numRefused.fetch_add (1);

            // Whatever it answers (the note may not be stored yet), it reads
            // while the audio thread stores and takes out notes.
            rig.call ("isArtificialEventActive", { id });
            rig.call ("isArtificialEventActive", { id - 1 });
            rig.call ("noteOffByEventId", { id });
        }

        callsDone.store (true);
    });

    EXPECT_TRUE (gate.openWhenArrived (2));
    script.join();
    audio.join();

    EXPECT_EQ (numRefused.load(), 0);
    EXPECT_GE (numDrained.load(), numNotes - 1);
}

} // namespace
} // namespace vantor::test
