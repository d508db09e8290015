// Timers, the channel filter, the play-head object and the linked-note table
// are changed by other threads while the audio thread renders: each change is
// a whole value the next block picks up.

#include "core/tree/midi/MidiProcessorChain.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// A root with a sine generator. run() renders blocks (a short note every 8
// blocks, on changing channels) on an audio thread while another thread does
// the script's work; the audio thread goes on until that work is done and at
// least 50 blocks ran.
struct GeneratorThreads : public ::testing::Test
{
    // The engine runs and the root is prepared before the generator joins.
    SineSynth& startAndAddSine()
    {
        startEngine (mc);
        root.prepareToPlay (rate, blockSize);
        return mc.addSine ("Sine");
    }

    void run (const std::function<void()>& scriptWork)
    {
        StartGate gate;
        std::atomic<bool> scriptDone { false };

        std::thread audio ([&]
        {
            gate.arriveAndWait();
            std::uint16_t id = 1;

            while (! scriptDone.load() || numBlocks.load() < 50)
            {
                VantorEventBuffer events;

                if (numBlocks.load() % 8 == 0)
                {
                    events.addEvent (noteOnAt (60, id, 0, 1 + (id % 3)));
                    events.addEvent (noteOffAt (60, id, 128, 1 + (id % 3)));
                    ++id;
                }

                juce::AudioSampleBuffer out (2, blockSize);
                out.clear();
                root.renderNextBlockWithModulators (out, events);
                numBlocks.fetch_add (1);
            }
        });

        std::thread script ([&]
        {
            gate.arriveAndWait();
            scriptWork();
            scriptDone.store (true);
        });

        EXPECT_TRUE (gate.openWhenArrived (2));
        script.join();
        audio.join();
        EXPECT_GE (numBlocks.load(), 50);
    }

    // The number of events of that type the generator saw in its last block.
    int countInLastBlock (VantorEvent::Type type)
    {
        int n = 0;
        auto& seen = sine.getEventBuffer();

        for (int i = 0; i < seen.getNumUsed(); ++i)
            n += seen.getEvent (i).getType() == type ? 1 : 0;

        return n;
    }

    RootTestController mc;
    ModulatorSynthChain& root = mc.getRoot();
    SineSynth& sine = startAndAddSine();
    std::atomic<int> numBlocks { 0 };
};

TEST_F (GeneratorThreads, TimersAndTheChannelFilterChangeWhileTheRootRenders)
{
    run ([&]
    {
        auto* filter = root.getActiveChannelData();

        for (int k = 0; k < 2000; ++k)
        {
            const auto index = k % ModulatorSynth::numTimers;
            sine.setTimerInterval (index, 0.004 + 0.001 * (k % 5), -(int) (rate * 0.004));
            filter->setEnableAllChannels (k % 2 == 0);
            filter->setEnabled (k % 16, k % 3 == 0);
            root.setClockGrid (k % 4);

            if (k % 7 == 0)
                sine.stopSynthTimer (index);
        }

        for (int i = 0; i < ModulatorSynth::numTimers; ++i)
            sine.stopSynthTimer (i);

        filter->setEnableAllChannels (true);
    });

    EXPECT_EQ (sine.getFreeTimerSlot(), 0);

    // After the last change a timer that falls due 8 samples into the next
    // block calls there once.
    sine.setTimerInterval (1, 0.01, 8 - (int) (rate * 0.01));
    mc.renderRoot (blockSize);

    EXPECT_EQ (countInLastBlock (VantorEvent::Type::TimerEvent), 1);
    EXPECT_TRUE (root.getActiveChannelData()->areAllChannelsEnabled());
}

TEST_F (GeneratorThreads, ThePlayHeadObjectAndTheLinkedNoteTableChangeWhileTheRootRenders)
{
    root.setClockGrid (2);

    run ([&]
    {
        auto* playHead = mc.getScriptDataObject (1);

        for (int k = 0; k < 2000; ++k)
        {
            playHead->setProperty ("isPlaying", k % 3 != 0);
            playHead->setProperty ("ppqPosition", 0.01 * k);

            if (k == 1000)
                sine.getMidiProcessorChain()->createLinkedNoteTable();
        }

        playHead->setProperty ("isPlaying", true);
    });

    auto* table = sine.getMidiProcessorChain()->getLinkedNoteTable();
    ASSERT_NE (table, nullptr);
    EXPECT_TRUE (mc.getPlayHeadObject().isPlaying());
    EXPECT_DOUBLE_EQ (mc.getPlayHeadObject().getPpqPosition(), 19.99);

    // The table the script made is the one the blocks use: a linked note
    // ends with its key note.
    ASSERT_TRUE (table->addLink (100, 101));
    mc.renderRoot (blockSize, { noteOnAt (60, 100, 0), noteOnAt (64, 101, 0) });
    mc.renderRoot (blockSize, { noteOffAt (60, 100, 16) });

    EXPECT_EQ (countInLastBlock (VantorEvent::Type::NoteOff), 2);
    EXPECT_TRUE (table->isEmpty());
}

} // namespace
} // namespace vantor::test
