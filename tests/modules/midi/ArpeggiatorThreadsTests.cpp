// The arpeggiator while the message thread changes its controls: a render
// thread plays held keys through timer steps, the test's thread presses
// Reset and changes the step count and the channels meanwhile. The audio
// thread carries the requests out itself, so the lists are never read while
// they change (ThreadSanitizer watches), and every note that started ends.

#include "tests/modules/midi/ArpeggiatorSupport.h"

#include <atomic>
#include <chrono>

namespace vantor::test
{

TEST (ArpeggiatorThreads, ControlChangesFromTheMessageThreadWhileStepsPlay)
{
    ArpRig rig;
    rig.set (ArpRig::Tempo, 19); // 1/32: a step every 62.5 ms, many per second

    // The render thread plays chunks of four blocks and the test's thread
    // makes one change while each chunk renders: paced so, the changes fall
    // between steps also on one core, where either thread could otherwise
    // run to its end before the other starts. (A channel change or Reset
    // asks for an engine all-notes-off, which empties the next block's host
    // MIDI: so the keys go down in four blocks in a row.)
    constexpr int blocksPerChunk = 4, numChunks = 150;
    std::atomic<int> chunksRendered { 0 }, changesMade { 0 };
    std::atomic<bool> done { false }, timedOut { false };

    const auto waitFor = [&] (const std::atomic<int>& counter, int target)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;

        while (counter.load() < target && ! done.load())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                timedOut.store (true);
                done.store (true);
                return;
            }

            std::this_thread::yield();
        }
    };

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();

        for (int k = 0; k < numChunks && ! done.load(); ++k)
        {
            // The change of the chunk before has been made.
            waitFor (changesMade, k);

            for (int j = 0; j < blocksPerChunk; ++j)
            {
                const auto i = k * blocksPerChunk + j;
                juce::MidiBuffer m;

                // Keys go down again and again, so that there is always
                // something to step through and to reset.
                if (i % 40 < 4)
                    for (int note : { 60, 64, 67 })
                        m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 8);

                if (i % 40 == 30)
                    for (int note : { 60, 64, 67 })
                        m.addEvent (juce::MidiMessage::noteOff (1, note), 8);

                juce::AudioSampleBuffer b (2, ArpRig::block);
                b.clear();
                rig.mc.renderBlock (b, m);
                rig.position += ArpRig::block;
            }

            chunksRendered.store (k + 1);
        }

        done.store (true);
    });

    int changes = 0;

    while (! done.load())
    {
        // The chunk of this change has started.
        waitFor (chunksRendered, changes);

        if (done.load())
            break;

        switch (changes++ % 6)
        {
            case 0: rig.set (ArpRig::Reset, 1.0f); rig.set (ArpRig::Reset, 0.0f); break;
            case 1: rig.set (ArpRig::NumSteps, (float) (1 + changes % 16)); break;
            case 2: rig.set (ArpRig::InputChannel, (float) (changes % 2 == 0 ? 1 : 2)); break;
            case 3: rig.set (ArpRig::OutputChannel, (float) (changes % 3 == 0 ? 1 : 1 + changes % 17)); break;
            case 4: rig.set (ArpRig::InputChannel, 1.0f); break;
            default: rig.set (ArpRig::OutputChannel, 1.0f); break;
        }

        changesMade.store (changes);
    }

    audio.join();
    ASSERT_FALSE (timedOut.load()) << "waited 20 s for the other thread's chunk or change";
    ASSERT_EQ (chunksRendered.load(), numChunks);
    EXPECT_GT (changes, numChunks / 2);

    // Every key up, everything reset: then each note has had its end.
    rig.set (ArpRig::Reset, 1.0f);
    rig.set (ArpRig::Reset, 0.0f);
    rig.play (ArpRig::block * 4, { ArpRig::off (rig.position, 60), ArpRig::off (rig.position, 64), ArpRig::off (rig.position, 67) });
    rig.play (ArpRig::block * 40);

    EXPECT_FALSE (rig.noteOns().empty()) << "the keys were played through steps";
    EXPECT_TRUE (rig.everyNoteEnded());
    EXPECT_FALSE (rig.arp->isSequenceRunning());
}

// A restore on the message thread while the render thread steps through
// held keys: onInit runs again and sets what the steps read (the shortest
// note-off delay) only through atomics.
TEST (ArpeggiatorThreads, RestoringTheStateWhileStepsPlay)
{
    ArpRig rig;
    rig.set (ArpRig::Tempo, 19);
    const auto state = rig.arp->exportAsValueTree();
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();

        for (int i = 0; i < 200; ++i)
        {
            juce::MidiBuffer m;

            if (i % 20 < 3)
                for (int note : { 60, 64, 67 })
                    m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 8);

            juce::AudioSampleBuffer b (2, ArpRig::block);
            b.clear();
            rig.mc.renderBlock (b, m);
            std::this_thread::yield();
        }

        done.store (true);
    });

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    int restores = 0;

    while (! done.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        rig.arp->restoreFromValueTree (state);
        ++restores;
    }

    audio.join();
    EXPECT_TRUE (done.load()) << "waited 60 s for the render thread's 200 blocks";
    EXPECT_GT (restores, 0);
    EXPECT_EQ (rig.arp->getNumParameters(), 16);
    EXPECT_EQ (rig.arp->getMinNoteOffDelay(), 551);
}

} // namespace vantor::test
