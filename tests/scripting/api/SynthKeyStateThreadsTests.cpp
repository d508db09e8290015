// The Synth object's count of held keys while two threads take note-offs
// from it at once and a third reads it: the count is never seen below 0 and
// ends at 0, however the threads interleave.

#include "tests/scripting/api/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

TEST (SynthKeyStateThreads, NoteOffsFromTwoThreadsNeverTakeTheCountBelowZero)
{
    SynthRig rig;
    auto& synth = *rig.module->synth;

    constexpr int numKeys = 100;
    constexpr int numRounds = 20;

    for (int round = 0; round < numRounds; ++round)
    {
        for (int i = 0; i < numKeys; ++i)
            synth.updateKeyState (noteOnAt (i, (std::uint16_t) (i + 1), 0));

        ASSERT_EQ (synth.getNumPressedKeysValue(), numKeys);

        std::atomic<bool> done { false };
        std::atomic<int> lowest { numKeys };

        // Each of the two takes a note-off for every key: twice as many as
        // keys are held.
        const auto releaseAll = [&]
        {
            for (int i = 0; i < numKeys; ++i)
                synth.updateKeyState (noteOffAt (i, (std::uint16_t) (i + 1), 0));
        };

        std::thread watcher ([&]
        {
            while (! done.load())
            {
                const auto n = synth.getNumPressedKeysValue();

                if (n < lowest.load())
                    lowest.store (n);

                std::this_thread::yield();
            }
        });

        std::thread a (releaseAll), b (releaseAll);
        a.join();
        b.join();
        done.store (true);
        watcher.join();

        EXPECT_EQ (synth.getNumPressedKeysValue(), 0) << "round " << round;
        EXPECT_GE (lowest.load(), 0) << "round " << round;
    }
}

} // namespace vantor::test
