// The repitch factor is stored under the write side of the container's
// lock: a setter on another thread waits for a block that holds the read
// side.

#include "nodes/containers/BlockContainers.h"
#include "tests/nodes/containers/ContainerTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nodalis::test
{
namespace
{

TEST (ContainerSetterThreads, TheRepitchFactorWaitsForTheReadSideAndIsLimited)
{
    ContainerNetwork net (node ("root", "container.chain", { node ("box", "container.repitch", { scaleNode ("s", 1.0) }) }));
    net.prepare (44100.0, 64, 2);
    auto& box = net.container<RepitchNode> ("box");

    struct Case
    {
        double value, factor, inverse;
    };

    // The factor is held between 0.5 and 2.0 and the inverse follows the limited value: 3.0
    // becomes 2.0 with the inverse 0.5, 0.1 becomes 0.5 with 2.0, and 1.25 stays, with 0.8.
    for (const auto& c : { Case { 3.0, 2.0, 0.5 }, Case { 0.1, 0.5, 2.0 }, Case { 1.25, 1.25, 0.8 } })
    {
        const auto before = box.getRepitchFactor();
        std::atomic<bool> done { false };
        // Declared outside the scope of the read lock because the join has to come after its
        // release: joining inside would wait for a setter that itself waits for the lock.
        std::thread setter;

        {
            const vantor::SpinReadWriteLock::ScopedRead reading (box.getRepitchLock());
            setter = std::thread ([&]
            {
                box.setRepitchFactor (c.value);
                done = true;
            });

            // A failed check must not leave the test here, as destroying a thread that is still
            // joinable ends the program.
            EXPECT_TRUE (vantor::test::spinsWithoutPassing (setter, [&] { return done.load(); }))
                << "the setter of " << c.value << " did not wait for the read side";
            EXPECT_EQ (box.getRepitchFactor(), before);
        }

        setter.join();
        EXPECT_TRUE (done.load());
        EXPECT_DOUBLE_EQ (box.getRepitchFactor(), c.factor) << c.value;
        EXPECT_DOUBLE_EQ (box.getInverseRepitchFactor(), c.inverse) << c.value;
    }
}

} // namespace
} // namespace nodalis::test
