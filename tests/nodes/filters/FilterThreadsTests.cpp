// Parameter changes and curve reads from another thread while a filter
// processes: lock-free, and the filter ends at the last values set.

#include "tests/nodes/filters/FilterTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor
{
namespace
{

// Drives one filter from two threads at once: an editor thread calls the setters and reads curves
// while the calling thread keeps processing the same noise block. A gate lets both start together,
// and an atomic flag tells the processing loop that the final values are set. The results are
// compared after the join.
template <class SubType>
void runAgainstProcessing (int numModes)
{
    MultiChannelFilter<SubType> filter;
    filter.setNumChannels (16);
    filter.setSampleRate (48000.0);

    test::StartGate gate;
    std::atomic<bool> done { false };
    std::atomic<int> emptyCurves { 0 };

    std::thread editor ([&]
    {
        gate.arriveAndWait();
        juce::Random r (11);

        for (int i = 0; i < 20000; ++i)
        {
            filter.setFrequency (20.0 + r.nextDouble() * 19980.0);
            filter.setQ (0.3 + r.nextDouble() * 9.0);
            filter.setGain (r.nextDouble() * 4.0);
            filter.setType (i % numModes);

            if (i % 1000 == 0)
                filter.setSmoothing (r.nextDouble() * 0.05);

            if (filter.getCurveCoefficients().isEmpty())
                ++emptyCurves;
        }

        filter.setFrequency (1234.0);
        filter.setQ (2.0);
        filter.setGain (1.5);
        filter.setType (0);
        done.store (true);
    });

    auto input = test::noiseBuffer (16, 64, 13);
    bool finite = true;
    gate.openWhenArrived (1);

    // Blocks run until the editor is done, then until the last ramp ends.
    for (int extra = 0; extra < 200;)
    {
        // process works in place, so each round starts from a fresh copy instead of the previous
        // output.
        auto b = input;
        FilterBlockData d (b);
        filter.process (d);
        finite = finite && test::allFinite (b);

        // The 200 further blocks outlast any ramp still running: smoothing stays below 0.05 s,
        // which at 48 kHz is at most floor(48000 / 64 * 0.05) = 37 blocks of 64 samples. The exact
        // comparisons below rely on that.
        if (done.load())
            ++extra;
    }

    editor.join();

    EXPECT_TRUE (finite);
    EXPECT_EQ (emptyCurves.load(), 0);
    EXPECT_EQ (filter.getFrequency(), 1234.0);
    EXPECT_EQ (filter.getQ(), 2.0);
    EXPECT_EQ (filter.getGain(), 1.5);
}

TEST (FilterThreads, SettersAndCurvesWhileProcessing)
{
    runAgainstProcessing<StaticBiquadSubType> (6);
    runAgainstProcessing<StateVariableEqSubType> (5);
    runAgainstProcessing<LinkwitzRiley> (3);
}

} // namespace
} // namespace vantor
