// The clone container across threads: a block that meets another thread's
// write side of the clone lock passes unchanged, and a "SplitSignal" change
// that a connection inside the network sends while the network processes
// only leaves the mode for the message thread (which writes "IsVertical"
// and rebuilds the buffers at its next tick) instead of waiting for the
// processing thread's own read side.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/containers/CloneNode.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace ids = nodalis::PropertyIds;

namespace
{
juce::ValueTree halvingClones()
{
    return node ("clone", "container.clone",
                 { node ("c1", "container.chain", { scaleNode ("s1", 0.5) }), node ("c2", "container.chain", { scaleNode ("s2", 0.5) }) });
}
} // namespace

TEST (CloneContainerThreads, ABlockPassesWhileAnotherThreadHoldsTheWriteSide)
{
    ContainerNetwork net (node ("root", "container.chain", { halvingClones() }));
    auto& clone = net.container<CloneNode> ("clone");
    clone.getParameterFromName ("NumClones")->setValueSync (2.0);
    clone.getParameterFromName ("SplitSignal")->setValueSync (0.0);
    net.prepare (44100.0, 32, 2);

    std::atomic<bool> holding { false }, release { false };

    std::thread writer ([&]
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (clone.getCloneManager().getCloneLock());
        holding = true;

        while (! release)
            std::this_thread::yield();
    });

    const auto held = vantor::test::waitFor ([&] { return holding.load(); }, 10000);
    TestBlock during (2, 32, 0.8f);

    if (held)
        net->process (during.data);

    release = true;
    writer.join();
    ASSERT_TRUE (held) << "the writer never took the clone lock";
    EXPECT_EQ (during.get (0, 0), 0.8f) << "the block passes while the lock is written";
    EXPECT_EQ (during.get (1, 31), 0.8f);

    TestBlock after (2, 32, 0.8f);
    net->process (after.data);
    EXPECT_FLOAT_EQ (after.get (0, 0), 0.2f);
}

TEST (CloneContainerThreads, ASplitSignalFromTheProcessingThreadIsAppliedOnTheMessageThread)
{
    auto sender = node ("src", "probe.sender");
    sender.getOrCreateChildWithName (ids::ModulationTargets, nullptr).appendChild (connectionTree ("clone", "SplitSignal"), nullptr);
    ContainerNetwork net (node ("root", "container.chain", { sender, halvingClones() }));
    auto& clone = net.container<CloneNode> ("clone");
    clone.getParameterFromName ("NumClones")->setValueSync (2.0);
    net.prepare (44100.0, 32, 2);
    ASSERT_EQ (clone.getSplitMode(), 2);
    ASSERT_FALSE (clone.isVertical());

    // Sent as 0 (normalised): serial.
    net.as<ProbeSender> ("src")->armed = 0.0;
    std::atomic<bool> done { false };
    TestBlock block (2, 32, 0.8f);

    std::thread audio ([&]
    {
        net->process (block.data);
        done = true;
    });

    const auto finished = vantor::test::waitFor ([&] { return done.load(); }, 10000);
    ASSERT_TRUE (finished) << "the block with the change did not finish";
    audio.join();

    // The block ran in the old mode: copy of two halves.
    EXPECT_FLOAT_EQ (block.get (0, 0), 0.8f);
    EXPECT_EQ (clone.getSplitMode(), 2);
    EXPECT_EQ (clone.getRequestedSplitMode(), 0);
    EXPECT_FALSE (clone.isVertical()) << "the tree is written on the message thread";

    const vantor::test::Deadline deadline (10000);

    while (clone.getSplitMode() != 0 && ! deadline.hasPassed())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (clone.getSplitMode(), 0) << "the message thread applied the mode";
    EXPECT_TRUE (clone.isVertical());
    EXPECT_EQ (clone.getRequestedSplitMode(), -1);
    EXPECT_EQ (clone.getCloneManager().getBufferSize(), 0);

    TestBlock serial (2, 32, 0.8f);
    net->process (serial.data);
    EXPECT_FLOAT_EQ (serial.get (0, 0), 0.2f);
}
