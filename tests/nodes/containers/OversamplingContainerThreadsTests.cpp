// The oversampling containers across threads: a block that meets another
// thread's write side of the wrapper's lock passes unchanged at once, and
// factor and bypass changes made on the message thread while another thread
// renders prepare the children inside the write side of the network's
// processing lock, so that no block reaches a child while it is being
// prepared nor one longer than it was prepared for.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/containers/OversamplingContainers.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

// The test thread renders while a second thread holds the lock. Processing starts only once the
// holder has reported in, so the two surely meet and nothing rests on timing.
TEST (OversamplingContainerThreads, ABlockPassesAtOnceWhileAnotherThreadWritesTheFilter)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("box", "container.oversample", { scaleNode ("s", 0.5), logNode ("c") }) }));
    net.prepare (44100.0, 64, 2);
    auto& box = net.container<OversampleNode<-1>> ("box");

    std::atomic<bool> holding { false }, release { false };

    std::thread writer ([&]
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (box.getWrapper().getLock());
        holding = true;
        // The bound lets the writer end by itself should the release never come, so that the join
        // below cannot hang for good.
        vantor::test::waitFor ([&] { return release.load(); }, 20000);
    });

    const auto held = vantor::test::waitFor ([&] { return holding.load(); }, 10000);
    TestBlock during (2, 64, 0.8f);

    // A failed wait is not asserted here: ASSERT leaves the function, and destroying a std::thread
    // that was not joined ends the process. The check therefore follows the join.
    if (held)
    {
        net->process (during.data);
        // A reset meets the written lock as well.
        net.as<NodeBase> ("box")->reset();
    }

    release = true;
    writer.join();
    ASSERT_TRUE (held) << "the writer never took the wrapper's lock";
    EXPECT_EQ (during.get (0, 0), 0.8f) << "the block passes while the lock is written";
    EXPECT_EQ (during.get (1, 63), 0.8f);
    EXPECT_TRUE (net.log ("c").blocks.empty()) << "and the children do not run";

    TestBlock after (2, 64, 0.8f);
    net->process (after.data);
    // One block, so the held lock left nothing queued. The child sees 128 samples because 64 are
    // oversampled by 2.
    ASSERT_EQ (net.log ("c").blocks.size(), 1u);
    EXPECT_EQ (net.log ("c").blocks[0].numSamples, 128);
    EXPECT_NE (after.get (1, 63), 0.8f);
}

TEST (OversamplingContainerThreads, ChangesOnTheMessageThreadWhileAnotherThreadRendersPrepareUnderTheWriteLock)
{
    for (const auto* type : { "oversample", "frame2_block" })
    {
        ContainerNetwork net (node ("root", "container.chain",
                                    { node ("box", "container." + juce::String (type), { scaleNode ("s", 0.5), logNode ("c") }) }));
        net.prepare (44100.0, 256, 1);
        auto* box = net["box"];

        std::atomic<bool> stop { false };
        // The two counters work as a credit: the rendering thread may process a block only while
        // "rendered" is below "requested", which keeps blocks and changes interleaved instead of
        // letting one side run far ahead.
        std::atomic<int> rendered { 0 }, requested { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (1, 256);
            const vantor::test::Deadline deadline (60000);

            while (! stop.load() && ! deadline.hasPassed())
            {
                if (rendered.load() >= requested.load())
                {
                    std::this_thread::yield();
                    continue;
                }

                juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 256);
                ProcessData d;
                d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
                d.numChannels = 1;
                d.numSamples = 256;
                net->process (d);
                ++rendered;
            }
        });

        for (int i = 0; i < 40; ++i)
        {
            // Two blocks are granted but only one is awaited. In round 0 the wait ends at 1 of 2,
            // so the second block may still be running when the change below is made.
            requested += 2;
            EXPECT_TRUE (vantor::test::waitFor ([&] { return rendered.load() >= requested.load() - 1; }, 10000))
                << type << ": the rendering thread moved on";

            // The odd rounds give the factor parameter 1, 3, 0, 2, 4 and then repeat.
            if (juce::String (type) == "oversample" && i % 2 == 1)
                box->getParameterFromName ("Oversampling")->setValueSync ((double) (i % 5));
            else
                box->setBypassed (i % 2 == 0);
        }

        // The log is read only after the join, when no other thread can still be writing to it.
        stop = true;
        audio.join();

        const auto& log = net.log ("c");
        EXPECT_GT (rendered.load(), 40) << type;
        // At least 20 preparations for 40 rounds show that the changes really reached the child
        // while blocks were running.
        EXPECT_GE (log.prepares.size(), 20u) << type;
        EXPECT_EQ (log.oversized, 0) << type << ": a child got a block longer than it was prepared for";
        EXPECT_FALSE (net.container<BlockSizeContainer> ("box").isPreparationPending()) << type;
    }
}
