// Timers, the channel filter, the play-head object and the linked-note table
// are changed by other threads while the audio thread renders: each change is
// a whole value the next block picks up.

#include "core/tree/MidiProcessorChain.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

TEST (GeneratorThreads, TimersAndTheChannelFilterChangeWhileTheRootRenders)
{
    RootTestController mc;
    auto& root = mc.getRoot();
    startEngine (mc);
    root.prepareToPlay (rate, blockSize);
    auto& sine = mc.addSine ("Sine");

    StartGate gate;
    std::atomic<bool> scriptDone { false };
    std::atomic<int> numBlocks { 0 };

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
        scriptDone.store (true);
    });

    ASSERT_TRUE (gate.openWhenArrived (2));
    script.join();
    audio.join();

    EXPECT_GE (numBlocks.load(), 50);
    EXPECT_EQ (sine.getFreeTimerSlot(), 0);

    // After the last change a timer that falls due 8 samples into the next
    // block calls there once.
    sine.setTimerInterval (1, 0.01, 8 - (int) (rate * 0.01));
    mc.renderRoot (blockSize);

    int calls = 0;
    auto& seen = sine.getEventBuffer();

    for (int i = 0; i < seen.getNumUsed(); ++i)
        calls += seen.getEvent (i).getType() == VantorEvent::Type::TimerEvent ? 1 : 0;

    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (root.getActiveChannelData()->areAllChannelsEnabled());
}

TEST (GeneratorThreads, ThePlayHeadObjectAndTheLinkedNoteTableChangeWhileTheRootRenders)
{
    RootTestController mc;
    auto& root = mc.getRoot();
    startEngine (mc);
    root.prepareToPlay (rate, blockSize);
    root.setClockGrid (2);
    auto& sine = mc.addSine ("Sine");

    StartGate gate;
    std::atomic<bool> scriptDone { false };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        gate.arriveAndWait();

        while (! scriptDone.load() || numBlocks.load() < 50)
        {
            mc.renderRoot (blockSize);
            numBlocks.fetch_add (1);
        }
    });

    std::thread script ([&]
    {
        gate.arriveAndWait();
        auto* playHead = mc.getScriptDataObject (1);

        for (int k = 0; k < 2000; ++k)
        {
            playHead->setProperty ("isPlaying", k % 3 != 0);
            playHead->setProperty ("ppqPosition", 0.01 * k);

            if (k == 1000)
                sine.getMidiProcessorChain()->createLinkedNoteTable();
        }

        playHead->setProperty ("isPlaying", true);
        scriptDone.store (true);
    });

    ASSERT_TRUE (gate.openWhenArrived (2));
    script.join();
    audio.join();

    ASSERT_NE (sine.getMidiProcessorChain()->getLinkedNoteTable(), nullptr);
    EXPECT_TRUE (mc.getPlayHeadObject().isPlaying());
    EXPECT_DOUBLE_EQ (mc.getPlayHeadObject().getPpqPosition(), 19.99);

    // The table the script made is the one the blocks use: a linked note
    // ends with its key note.
    auto* table = sine.getMidiProcessorChain()->getLinkedNoteTable();
    ASSERT_TRUE (table->addLink (100, 101));
    mc.renderRoot (blockSize, { noteOnAt (60, 100, 0), noteOnAt (64, 101, 0) });
    mc.renderRoot (blockSize, { noteOffAt (60, 100, 16) });

    int noteOffs = 0;
    auto& seen = sine.getEventBuffer();

    for (int i = 0; i < seen.getNumUsed(); ++i)
        noteOffs += seen.getEvent (i).getType() == VantorEvent::Type::NoteOff ? 1 : 0;

    EXPECT_EQ (noteOffs, 2);
    EXPECT_TRUE (table->isEmpty());
}

} // namespace
} // namespace vantor::test
