// The block-size containers across threads: a dynamic_blocksize block that
// meets another thread's write side of its lock passes unchanged, and bypass
// and block-size changes made on the message thread while another thread
// renders prepare the children again inside the write side of the
// network's processing lock, so that no block reaches a child while it is
// being prepared nor one longer than it was prepared for.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/containers/BlockContainers.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

// Lets two threads contend for a container's lock and checks, through the log node "c" behind a
// scale node, what reached the children. In the first test the spawned thread takes the lock and
// the test thread renders, with two atomic flags fixing the order. In the second the roles swap:
// the spawned thread renders and the test thread changes the container, while the counters
// requested and rendered hold the two close enough for a change to meet a block. Waits have time
// limits, and the second test's log is read after the join.
TEST (BlockContainerThreads, ADynamicBlockSizeBlockPassesWhileAnotherThreadHoldsItsLock)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("box", "container.dynamic_blocksize", { scaleNode ("s", 0.5), logNode ("c") }) }));
    net.prepare (44100.0, 64, 2);
    auto& box = net.container<DynamicBlockSizeNode> ("box");

    std::atomic<bool> holding { false }, release { false };

    std::thread writer ([&]
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (box.getBlockLock());
        holding = true;
        // The lock stays taken until release is set. The limit of 20 seconds lets the thread end
        // by itself, so that the join cannot hang.
        vantor::test::waitFor ([&] { return release.load(); }, 20000);
    });

    const auto held = vantor::test::waitFor ([&] { return holding.load(); }, 10000);
    TestBlock during (2, 64, 0.8f);

    // Without the writer in place the block would be processed normally and say nothing about the
    // lock, so it is skipped.
    if (held)
        net->process (during.data);

    // Release and join come before the fatal assertion. ASSERT_TRUE returns from the test on
    // failure, and destroying a std::thread that is still joinable ends the whole program.
    release = true;
    writer.join();
    ASSERT_TRUE (held) << "the writer never took the container's lock";
    EXPECT_EQ (during.get (0, 0), 0.8f) << "the block passes while the lock is written";
    EXPECT_TRUE (net.log ("c").blocks.empty());

    TestBlock after (2, 64, 0.8f);
    net->process (after.data);
    EXPECT_EQ (after.get (1, 63), 0.4f);
}

TEST (BlockContainerThreads, ChangesOnTheMessageThreadWhileAnotherThreadRendersPrepareUnderTheWriteLock)
{
    struct Case
    {
        const char* type;
        int numChannels;
    };

    for (const auto& c : std::vector<Case> { { "framex_block", 3 }, { "fix32_block", 2 }, { "fix_blockx", 2 } })
    {
        ContainerNetwork net (node ("root", "container.chain",
                                    { node ("box", "container." + juce::String (c.type), { scaleNode ("s", 0.5), logNode ("c") }) }));
        net.prepare (44100.0, 256, c.numChannels);
        auto* box = net["box"];

        std::atomic<bool> stop { false };
        std::atomic<int> rendered { 0 }, requested { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (c.numChannels, 256);
            const vantor::test::Deadline deadline (60000);

            while (! stop.load() && ! deadline.hasPassed())
            {
                // Renders only what was asked for, and yields in between, so that blocks stay
                // spread over the 40 changes.
                if (rendered.load() >= requested.load())
                {
                    std::this_thread::yield();
                    continue;
                }

                for (int ch = 0; ch < c.numChannels; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 256);

                ProcessData d;
                d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
                d.numChannels = c.numChannels;
                d.numSamples = 256;
                net->process (d);
                ++rendered;
            }
        });

        for (int i = 0; i < 40; ++i)
        {
            // Two blocks between changes; the change itself races the
            // second one.
            requested += 2;
            // Waits for one block fewer than requested: at i = 0 two are requested and one is
            // awaited, so the second may still be running when the change below is made.
            EXPECT_TRUE (vantor::test::waitFor ([&] { return rendered.load() >= requested.load() - 1; }, 10000))
                << c.type << ": the rendering thread moved on";

            // For fix_blockx the odd rounds change the size: 16 at i = 1, 5, 9 and 128 at i = 3,
            // 7, 11.
            if (juce::String (c.type) == "fix_blockx" && i % 2 == 1)
                box->setPropertyValue ("BlockSize", i % 4 == 1 ? "16" : "128");
            else
                box->setBypassed (i % 2 == 0);
        }

        stop = true;
        audio.join();

        const auto& log = net.log ("c");
        EXPECT_GT (rendered.load(), 40) << c.type;
        EXPECT_GE (log.prepares.size(), 20u) << c.type;
        EXPECT_EQ (log.oversized, 0) << c.type << ": a child got a block longer than it was prepared for";
        EXPECT_FALSE (net.container<BlockSizeContainer> ("box").isPreparationPending()) << c.type;
    }
}
