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

    std::atomic<int> numSeen { 0 }, numCalled { 0 };
    std::atomic<bool> callsDone { false }, audioTimedOut { false };
    StartGate gate;
    const Deadline deadline (20000);

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        gate.arriveAndWait();

        // Goes on until every note-on that was called arrived, then a few
        // blocks more for the calls queued after the last note-on. Each
        // block hands the processor on: on a single core the script thread
        // runs between two blocks.
        for (int blocksAfterLastNoteOn = 0; blocksAfterLastNoteOn < 4;)
        {
            if (deadline.hasPassed())
            {
                audioTimedOut.store (true);
                break;
            }

            if (callsDone.load() && numSeen.load() >= numCalled.load())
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
            std::this_thread::yield();
        }
    });

    std::thread script ([&]
    {
        gate.arriveAndWait();

        for (int k = 0; k < numNotes; ++k)
        {
            // Keeps the delayed events below their 256 places.
            if (! waitFor ([&] { return k - numSeen.load() <= 60; }, deadline))
                break;

            const auto id = (int) rig.call ("addNoteOn", { 1 + k % 16, k % 128, 100, 0 });
            returnedIds.push_back (id);

            if (k % 2 == 1)
            {
                rig.call ("noteOffByEventId", { id });
                stoppedIds.push_back (id);
            }

            if (k % 5 == 0)
                rig.call ("attachNote", { id, (id + 1) % 65536 });

            numCalled.store (k + 1);
        }

        callsDone.store (true);
    });

    EXPECT_TRUE (gate.openWhenArrived (2));
    script.join();
    audio.join();

    ASSERT_EQ (numCalled.load(), numNotes) << "the script thread waited in vain for the audio thread to take its notes";
    ASSERT_FALSE (audioTimedOut.load()) << "the audio thread waited in vain for the script thread's notes";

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
    constexpr int numNotes = 2000, notesPerBlock = 16;

    std::atomic<int> numDrained { 0 }, numCalled { 0 };
    std::atomic<bool> callsDone { false };
    std::atomic<int> numRefused { 0 };
    StartGate gate;
    const Deadline deadline (20000);

    rig.module->onEvent = [&] (VantorEvent& e)
    {
        if (! e.isArtificial() && (e.getType() == Type::NoteOn || e.getType() == Type::NoteOff))
            rig.module->message->makeArtificialEvent (false);
    };

    // The audio thread renders until the other thread's calls are done,
    // handing the processor on after each block (on a single core the other
    // thread runs between two blocks).
    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        gate.arriveAndWait();

        for (int block = 0; ! callsDone.load() && ! deadline.hasPassed(); ++block)
        {
            VantorEventBuffer b;
            b.addEvent (playedNoteOn (60, 0, (std::uint16_t) (60000 + block % 1000)));
            b.addEvent (noteOffAt (60, (std::uint16_t) (60000 + block % 1000), 100));
            rig.chain().renderNextEventBuffer (b, SynthRig::blockSize);
            numDrained.fetch_add (1);
            std::this_thread::yield();
        }
    });

    std::thread script ([&]
    {
        gate.arriveAndWait();

        auto drained = numDrained.load();

        for (int k = 0; k < numNotes; ++k)
        {
            // A block between every few notes keeps the queued calls and the
            // delayed events bounded.
            if (k > 0 && k % notesPerBlock == 0)
            {
                if (! waitFor ([&] { return numDrained.load() != drained; }, deadline))
                    break;

                drained = numDrained.load();
            }

            const auto id = (int) rig.call ("addNoteOn", { 1, 60, 100, 0 });

            if (id < 0)
                numRefused.fetch_add (1);

            // Whatever it answers (the note may not be stored yet), it reads
            // while the audio thread stores and takes out notes.
            rig.call ("isArtificialEventActive", { id });
            rig.call ("isArtificialEventActive", { id - 1 });
            rig.call ("noteOffByEventId", { id });
            numCalled.store (k + 1);
        }

        callsDone.store (true);
    });

    EXPECT_TRUE (gate.openWhenArrived (2));
    script.join();
    audio.join();

    EXPECT_EQ (numCalled.load(), numNotes) << "the script thread waited in vain for a block between its notes";
    EXPECT_EQ (numRefused.load(), 0);
    EXPECT_GE (numDrained.load(), (numNotes - 1) / notesPerBlock);
}

} // namespace
} // namespace vantor::test
