#include "ui/data/MultiChannelAudioBuffer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor
{
namespace
{

// A mono buffer of n samples that all hold the value n.
juce::AudioSampleBuffer markedBuffer (int n)
{
    juce::AudioSampleBuffer b (1, n);

    for (int i = 0; i < n; ++i)
        b.setSample (0, i, (float) n);

    return b;
}

} // namespace

// A loading thread installs new audio and selects ranges of it while a
// player reads the played range under the read side of the data lock (and
// skips the block when it cannot have it), and the message thread asks for
// the ranges: the player sees one loaded content at a time, never a range
// copy of one file with the length of another, and the ranges stay inside the
// loaded audio.
TEST (MultiChannelAudioBufferThreads, PlayersReadOneContentWhileTheLoaderReplacesIt)
{
    constexpr int lengths[] = { 100, 1000, 333, 4096 };
    const juce::AudioSampleBuffer contents[] = { markedBuffer (lengths[0]), markedBuffer (lengths[1]),
                                                 markedBuffer (lengths[2]), markedBuffer (lengths[3]) };

    MultiChannelAudioBuffer::Ptr slot = new MultiChannelAudioBuffer();
    slot->loadFromEmbeddedData (contents[0], 44100.0);

    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 }, reads { 0 }, loads { 0 };
    test::StartGate gate;

    std::thread player ([&]
    {
        gate.arriveAndWait();

        while (! done.load())
        {
            const SpinReadWriteLock::ScopedTryRead sl (slot->getDataLock());

            if (! sl.holdsLock())
                continue;

            const auto& b = slot->getBuffer();
            const auto n = b.getNumSamples();

            if (n == 0)
                continue;

            // Every sample of the played range comes from one loaded file,
            // and the range is no longer than that file.
            const float marker = b.getSample (0, 0);

            for (int i = 0; i < n; ++i)
                if (b.getSample (0, i) != marker)
                    ++mixed;

            if ((float) n > marker)
                ++mixed;

            ++reads;
        }
    });

    std::thread loader ([&]
    {
        gate.arriveAndWait();

        for (int round = 0; ! done.load(); ++round)
        {
            const auto k = (size_t) (round % 4);
            slot->loadFromEmbeddedData (contents[k], 44100.0);
            slot->setRange ({ round % 50, lengths[k] - round % 70 });
            slot->setLoopRange ({ 10, 40 });
            ++loads;
        }
    });

    ASSERT_TRUE (gate.openWhenArrived (2));

    int outside = 0;

    // A generous bound in time, not in rounds: on a loaded machine the
    // workers may get little time while this loop spins.
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 30000.0;

    for (int round = 0; round < 2000 || reads.load() < 200 || loads.load() < 200; ++round)
    {
        const auto total = slot->getTotalRange();
        const auto current = slot->getCurrentRange();

        if (current.getEnd() > 4096 || current.getStart() < 0 || total.getLength() > 4096)
            ++outside;

        if ((round & 1023) == 0 && juce::Time::getMillisecondCounterHiRes() > giveUpAt)
            break; // a worker never got going; reported below
    }

    done = true;
    player.join();
    loader.join();

    EXPECT_GE (reads.load(), 200);
    EXPECT_GE (loads.load(), 200);
    EXPECT_EQ (mixed.load(), 0);
    EXPECT_EQ (outside, 0);
}

} // namespace vantor
