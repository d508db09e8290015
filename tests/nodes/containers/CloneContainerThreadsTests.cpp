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
#include <cmath>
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
    ContainerNetwork net (node ("root", "container.chain", { node ("src", "probe.sender"), halvingClones() }));
    net["src"]->getValueTree().getChildWithName (ids::ModulationTargets).appendChild (connectionTree ("clone", "SplitSignal"), nullptr);
    auto& clone = net.container<CloneNode> ("clone");
    clone.getParameterFromName ("NumClones")->setValueSync (2.0);
    net.prepare (44100.0, 32, 2);

    // The connection handed its output's value on at once (0: serial).
    ASSERT_EQ (clone.getSplitMode(), 0);
    ASSERT_TRUE (clone.isVertical());

    // Sent as 1 (normalised): copy.
    net.as<ProbeSender> ("src")->armed = 1.0;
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

    // The block ran in the old mode: two halves in turn.
    EXPECT_FLOAT_EQ (block.get (0, 0), 0.2f);
    EXPECT_EQ (clone.getSplitMode(), 0);
    EXPECT_EQ (clone.getRequestedSplitMode(), 2);
    EXPECT_TRUE (clone.isVertical()) << "the tree is written on the message thread";

    const vantor::test::Deadline deadline (10000);

    while (clone.getSplitMode() != 2 && ! deadline.hasPassed())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (clone.getSplitMode(), 2) << "the message thread applied the mode";
    EXPECT_FALSE (clone.isVertical());
    EXPECT_EQ (clone.getRequestedSplitMode(), -1);
    EXPECT_EQ (clone.getCloneManager().getBufferSize(), 2 * 32);
    EXPECT_TRUE (clone.getCloneManager().hasInputCopy());

    TestBlock copy (2, 32, 0.8f);
    net->process (copy.data);
    EXPECT_FLOAT_EQ (copy.get (0, 0), 0.8f);
}

// A preparation on one thread, mode changes on another and blocks on a third:
// the specs, the mode and the buffers change together under the write side
// of the clone lock, so every block either runs in one mode with buffers
// made for it or passes unchanged (the sanitizer build checks that nothing
// is read while another thread writes it).
TEST (CloneContainerThreads, PreparationModeChangesAndBlocksOnThreeThreads)
{
    ContainerNetwork net (node ("root", "container.chain", { halvingClones() }));
    auto& clone = net.container<CloneNode> ("clone");
    clone.getParameterFromName ("NumClones")->setValueSync (2.0);
    net.prepare (44100.0, 64, 2);
    auto& manager = clone.getCloneManager();

    std::atomic<bool> preparing { true }, stop { false };
    std::atomic<int> blocks { 0 }, wrong { 0 };

    std::thread audio ([&]
    {
        while (! stop)
        {
            TestBlock block (2, 32, 0.8f);
            manager.process (block.data);
            const auto v = block.get (1, 31);

            // Serial: two halves in turn; parallel: the input plus nothing
            // from silence; copy: two halves summed; or passed unchanged.
            if (std::abs (v - 0.2f) > 1.0e-6f && std::abs (v - 0.8f) > 1.0e-6f)
                ++wrong;

            ++blocks;
            std::this_thread::yield();
        }
    });

    std::thread preparer ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            manager.prepare (44100.0, i % 2 == 0 ? 32 : 64, 2);
            std::this_thread::yield();
        }

        preparing = false;
    });

    for (int i = 0; i < 200 || preparing; ++i)
    {
        manager.setMode (i % 3);
        std::this_thread::yield();
    }

    preparer.join();
    const auto ran = vantor::test::waitFor ([&] { return blocks.load() > 0; }, 10000);
    stop = true;
    audio.join();

    ASSERT_TRUE (ran) << "no block ran";
    EXPECT_EQ (wrong.load(), 0);

    // The last preparation's specs in the last mode.
    manager.prepare (44100.0, 64, 2);
    manager.setMode (1);
    EXPECT_EQ (manager.getBufferSize(), 2 * 64);
    EXPECT_FALSE (manager.hasInputCopy());
}
