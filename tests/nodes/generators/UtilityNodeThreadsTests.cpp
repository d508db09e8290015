// The whole-sample delay while a parameter thread changes its delay and fade
// times all the time: the rendering thread never waits for one of the
// lines' spin locks (the setters hand their values over; the lines take
// them at the next block), and the last values still arrive.

#include "nodes/generators/UtilityNodes.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
std::atomic<int> renderingWaits { 0 };
thread_local bool isRenderingThread = false;

void countRenderingWait() noexcept
{
    if (isRenderingThread)
        renderingWaits.fetch_add (1);
}
} // namespace

TEST (CoreUtilityNodesThreads, FixDelayRendersWithoutWaitingWhileAnotherThreadChangesItsTimes)
{
    core::fix_delay d;
    d.prepare ({ 44100.0, 512, 2, nullptr });
    d.reset();

    std::atomic<bool> done { false };
    std::atomic<int> rounds { 0 };

    std::thread parameters ([&]
    {
        for (int k = 0; ! done.load(); ++k)
        {
            d.setDelayTime (1.0 + (double) (k % 7));
            d.setFadeTime ((double) (16 + k % 5));
            rounds.fetch_add (1);
        }
    });

    ASSERT_TRUE (vantor::test::waitFor ([&] { return rounds.load() > 0; }, 5000)) << "the parameter thread changed the times";

    renderingWaits = 0;
    isRenderingThread = true;
    vantor::spin::setWaitProbe (&countRenderingWait);

    SignalBlock b (2, 32, 0.5f);
    int blocks = 0;
    const vantor::test::Deadline deadline (1500);

    while (! deadline.hasPassed())
    {
        d.process (b.data);

        std::array<float, 2> frame { 0.5f, 0.5f };

        for (int i = 0; i < 32; ++i)
            d.processFrame (frame);

        ++blocks;
    }

    vantor::spin::setWaitProbe (nullptr);
    isRenderingThread = false;
    done = true;
    parameters.join();

    EXPECT_GT (blocks, 100);
    EXPECT_GT (rounds.load(), 100) << "the times changed while the lines rendered";
    EXPECT_EQ (renderingWaits.load(), 0) << "the rendering thread waited for a line's lock";

    // The last values reach the lines at the next block.
    d.setFadeTime (0.0);
    d.setDelayTime (3.0);
    SignalBlock one (2, 1);
    d.process (one.data);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (d.getLine (c)->getFadeTimeSamples(), 0);
        EXPECT_EQ (d.getLine (c)->getDelayTimeSamples(), 132);
    }
}
