#include "tests/nodes/containers/ContainerTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace ids = nodalis::PropertyIds;

// Another thread switches the bypass state and the smoothing time while
// blocks run: each block takes the changes whole, so its output stays
// between the processed and the dry signal, and the last state wins.
TEST (SoftBypassThreads, ChangesFromAnotherThreadReachTheNextBlockWhole)
{
    ContainerNetwork net (node ("root", "container.soft_bypass", { gainNode ("g", 0.5) }));
    auto& sb = net.container<SoftBypassNode> ("root");
    net.prepare (44100.0, 64, 2);

    std::atomic<int> switches { 0 };
    std::atomic<bool> stop { false };

    std::thread other ([&]
    {
        for (int i = 0; i < 400 && ! stop; ++i)
        {
            sb.setBypassed ((i & 1) == 0);

            if (i % 7 == 0)
                sb.setPropertyValue (ids::SmoothingTime, (i * 3) % 40);

            switches = i + 1;
            std::this_thread::yield();
        }
    });

    bool inRange = true;
    const vantor::test::Deadline deadline (20000);

    while (switches.load() < 400 && ! deadline.hasPassed())
    {
        TestBlock block (2, 64, 1.0f);
        net->process (block.data);

        for (int i = 0; i < 64; ++i)
            inRange = inRange && block.get (0, i) >= 0.5f - 1.0e-5f && block.get (1, i) <= 1.0f + 1.0e-5f;
    }

    stop = true;
    other.join();
    ASSERT_EQ (switches.load(), 400) << "the switching thread did not finish";
    EXPECT_TRUE (inRange);

    // The last switch made it active: after the ramp the block is processed.
    for (int i = 0; i < 40; ++i)
    {
        TestBlock block (2, 64, 1.0f);
        net->process (block.data);
    }

    TestBlock block (2, 64, 1.0f);
    net->process (block.data);
    EXPECT_FALSE (sb.getWrapper().isBypassed());
    EXPECT_FLOAT_EQ (block.get (0, 63), 0.5f);
}
