// The MIDI processor chain's linked-note table asked for from two threads at
// once (onInit of one script on the script thread, a deferred callback of
// another on the message thread): both get the one table the chain keeps.

#include "tests/core/tree/midi/MidiTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

TEST (MidiProcessorChainThreads, TwoThreadsCreatingTheLinkedNoteTableGetTheSameOne)
{
    TreeTestController mc;

    for (int round = 0; round < 100; ++round)
    {
        MidiTestSynth synth (&mc, "Synth");
        auto& chain = synth.getMidiChain();

        MidiProcessorChain::LinkedNoteTable* first = nullptr;
        MidiProcessorChain::LinkedNoteTable* second = nullptr;
        StartGate gate;

        std::thread a ([&] { gate.arriveAndWait(); first = &chain.createLinkedNoteTable(); });
        std::thread b ([&] { gate.arriveAndWait(); second = &chain.createLinkedNoteTable(); });

        EXPECT_TRUE (gate.openWhenArrived (2));
        a.join();
        b.join();

        ASSERT_NE (first, nullptr);
        ASSERT_EQ (first, second) << "round " << round;
        ASSERT_EQ (first, chain.getLinkedNoteTable());

        // The table both got is the living one.
        EXPECT_TRUE (first->addLink (1, 2));
        EXPECT_EQ (chain.getLinkedNoteTable()->getNumEntries(), 1);
    }
}

} // namespace
} // namespace vantor::test
