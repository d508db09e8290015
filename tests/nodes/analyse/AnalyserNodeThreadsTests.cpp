// The spectrum's properties change on the message thread while a network's
// preparation on another thread validates the ring's length.

#include "nodes/analyse/AnalyserNodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nodalis::test
{

// 6000 asked gives 4096 at an overlap of 0 and 6144 at 0.5 (4096 frames
// times 1.5): every answer fits one of the overlaps set meanwhile. The
// thread sanitiser's build sees the two threads meet on the overlap.
TEST (AnalyserNodeThreads, TheOverlapChangesWhileAnotherThreadValidatesTheLength)
{
    analyse::Helpers::FFT fft;
    const juce::Identifier overlapId ("Overlap"), bufferLengthId ("BufferLength");
    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };

    std::thread preparing ([&]
    {
        while (! done.load())
        {
            int value = 6000;
            fft.validateInt (bufferLengthId, value);

            if (value != 4096 && value != 6144)
                wrong.fetch_add (1);
        }
    });

    for (int i = 0; i < 2000; ++i)
        fft.setProperty (overlapId, (i & 1) != 0 ? 0.5 : 0.0);

    done.store (true);
    preparing.join();

    EXPECT_EQ (wrong.load(), 0) << "lengths that fit no overlap set";
}

} // namespace nodalis::test
