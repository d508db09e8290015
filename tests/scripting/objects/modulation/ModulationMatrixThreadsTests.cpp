// The modulation matrix's connections made, cleared and restored from two
// threads (as a script and a preset load do) while an audio thread renders
// the instrument and sets the source cables, as the container's rendering
// does: the target's cable list is read by the audio thread only under a
// non-blocking read, the matrix serialises every change under its lock, and
// the parameter ends at the value of the last state.

#include "frontend/threads/KillStateHandler.h"
#include "tests/scripting/objects/modulation/ModulationMatrixTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (ModulationMatrixThreads, ConnectionsChangeOnTwoThreadsWhileTheAudioThreadSendsValues)
{
    MatrixInstance f ("K.setValue(1.0);\n" + gainTarget());
    auto* m = f.matrix();
    ASSERT_NE (m, nullptr);

    auto& a = f.cable ("A");
    auto& b = f.cable ("B");
    f.processor->prepareToPlay (44100.0, 256);

    const juce::ValueTree state ("ModulationMatrix", {},
        { juce::ValueTree ("Connection", { { "Source", "A" }, { "Target", "T" }, { "Intensity", 0.5 }, { "Inverted", false }, { "Mode", "Scale" } }),
          juce::ValueTree ("Connection", { { "Source", "B" }, { "Target", "T" }, { "Intensity", 1.0 }, { "Inverted", true }, { "Mode", "Scale" } }) });

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        f.processor->getKillStateHandler().registerAudioThread();
        juce::AudioSampleBuffer buffer (2, 256);
        juce::MidiBuffer midi;

        for (int i = 0; ! stop.load(); ++i)
        {
            a.setValue (nullptr, (double) (i % 100) / 100.0);
            b.setValue (nullptr, (double) ((i * 7) % 100) / 100.0);
            f.processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
        }

        f.processor->getKillStateHandler().unregisterAudioThread();
    });

    std::thread loader ([&]
    {
        for (int round = 0; round < 200; ++round)
        {
            m->restoreFromValueTree (state);
            m->clearAllDirect();
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        m->connectDirect ("A", "T", true);
        m->connectDirect ("B", "T", true);
        m->setIntensityDirect ("A", "T", 0.25f);
        m->connectDirect ("A", "T", false);
    }

    loader.join();
    ASSERT_TRUE (pumpUntil ([&] { return blocks.load() > 10; }, 20000)) << "the audio thread's blocks";
    stop.store (true);
    audio.join();

    // The last state: A at 0.2 scaled by half, nothing else connected.
    m->restoreFromValueTree (juce::ValueTree ("ModulationMatrix", {},
        { juce::ValueTree ("Connection", { { "Source", "A" }, { "Target", "T" }, { "Intensity", 0.5 }, { "Mode", "Scale" } }) }));
    a.setValue (nullptr, 0.2);
    EXPECT_NEAR (f.gain(), 0.5 * 0.2 + 0.5, 1.0e-6);
    EXPECT_EQ (m->getConnectionData ({}).size(), 1);
}

} // namespace
} // namespace vantor::test
