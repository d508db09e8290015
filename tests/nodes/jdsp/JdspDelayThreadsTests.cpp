// The delay lines while another thread changes their settings: "Limit" and
// "DelayTime" from the message thread while the audio thread runs the
// lines for two seconds. The setters only store; the audio thread hands the
// values to its line, which never grows or shrinks outside prepare: no heap
// call on the audio thread, and under the thread sanitizer no race.

#include "nodes/jdsp/DelayNodes.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace nodalis::test
{
namespace
{

template <class Node>
void runWhileLimitChanges (const char* name)
{
    SCOPED_TRACE (name);

    Node node;
    node.setLimit (Node::maxTimeMs);
    node.setDelayTime (Node::maxTimeMs * 0.5);

    PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 256;
    specs.numChannels = 2;
    node.prepare (specs);
    const auto size = node.getLineSize (0);

    std::atomic<bool> audioDone { false }, audioStarted { false };
    std::atomic<long long> heapCalls { 0 };
    std::atomic<int> blocks { 0 };
    int changes = 0;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 256);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        const auto before = vantor::test::getHeapOperationCount();

        {
            const vantor::test::ScopedCounting counting;
            audioStarted = true;

            while (std::chrono::steady_clock::now() < end)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        b.setSample (c, i, (float) ((i + blocks.load()) % 17) / 17.0f);

                ProcessData d;
                d.channels = const_cast<float**> (b.getArrayOfWritePointers());
                d.numChannels = 2;
                d.numSamples = 256;
                node.process (d);

                std::array<float, 2> frame { 0.5f, -0.5f };
                node.processFrame (frame);
                ++blocks;
            }
        }

        heapCalls = vantor::test::getHeapOperationCount() - before;
        audioDone = true;
    });

    ASSERT_TRUE (vantor::test::waitFor ([&] { return audioStarted.load(); }, 10000)) << "the audio thread did not start";

    const vantor::test::Deadline deadline (20000);

    while (! audioDone.load() && ! deadline.hasPassed())
    {
        node.setLimit ((changes % 10) * Node::maxTimeMs * 0.1);
        node.setDelayTime ((changes % 7) * Node::maxTimeMs * 0.15);
        ++changes;
        std::this_thread::yield();
    }

    audio.join();

    EXPECT_TRUE (audioDone.load()) << "the audio thread did not finish its two seconds within 20 s";
    EXPECT_GT (changes, 10);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_EQ (node.getLineSize (0), size) << "the line was never resized";

    if (CORVANE_COUNTING_HOOKS)
        EXPECT_EQ (heapCalls.load(), 0) << "heap calls on the audio thread";
}

TEST (JdspDelayThreads, ALimitChangeWhileTheLineRunsNeitherAllocatesNorRaces)
{
    runWhileLimitChanges<jdsp::jdelay<1>> ("linear, 1 voice");
    runWhileLimitChanges<jdsp::jdelay_thiran<256>> ("thiran, 256 voices");
    runWhileLimitChanges<jdsp::jdelay_cubic<1>> ("cubic, 1 voice");
}

} // namespace
} // namespace nodalis::test
