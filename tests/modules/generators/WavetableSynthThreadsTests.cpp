#include "frontend/threads/KillStateHandler.h"
#include "modules/generators/WavetableSynth.h"
#include "tests/modules/generators/GeneratorTestSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantor::test
{
namespace
{

// A bank index set on an audio thread (a learned controller, host
// automation) neither kills voices nor loads there: the message thread asks
// for the kill, and the bank loads on the sample-loading thread.
TEST (WavetableSynthThreads, ABankIndexSetOnAnAudioThreadLoadsThroughTheMessageThread)
{
    const BankFolders folders;
    folders.writeSingleBank ("A", bankOf ({ soundTree (tableSamples (2, 256), 2, 60) }));

    GeneratorRig<WithHold<WavetableSynth>> rig;
    auto& synth = *rig.synth;
    bool loadedOnTheAudioThread = true;
    bool wasAudioThread = false;

    std::thread audio ([&]
    {
        auto& guard = rig.mc.getKillStateHandler();
        guard.checkBeforeBlock();
        wasAudioThread = guard.isAudioThread();
        synth.setAttribute (WavetableSynth::LoadedBankIndex, 1.0f, dispatch::dontSendNotification);
        loadedOnTheAudioThread = synth.getNumLoads() != 0;
    });

    audio.join();
    EXPECT_TRUE (wasAudioThread);
    EXPECT_FALSE (loadedOnTheAudioThread);

    // Until the message thread runs, nothing is asked of the loading thread
    // (which would have loaded by now: the voice kill waits at most about
    // 1.2 s for an audio block).
    std::this_thread::sleep_for (std::chrono::milliseconds (2500));
    EXPECT_EQ (synth.getNumLoads(), 0);

    ASSERT_TRUE (pumpUntil ([&] { return synth.getNumLoads() == 1; }, 20000)) << "the bank load";
    EXPECT_EQ (synth.getNumSounds(), 1);
    EXPECT_EQ (synth.getAttribute (WavetableSynth::LoadedBankIndex), 1.0f);
}

// The display asks for the playing voice's table on the message thread while
// the audio thread starts notes that switch the last started voice and its
// sound: the display reads what it shares with the voices without a race.
TEST (WavetableSynthThreads, TheDisplayReadsThePlayingTableWhileNotesStart)
{
    auto low = soundTree (tableSamples (2, 256), 2, 48);
    auto high = soundTree (tableSamples (2, 512), 2, 72);
    GeneratorRig<WithHold<WavetableSynth>> rig;
    rig.synth->loadSoundsFromTree (bankOf ({ low, high }));

    // A note plays before the threads start, so the display has a table at
    // once; the audio thread goes on until the display has read it often
    // enough (or a deadline passes).
    renderBlock (*rig.synth, 64, { noteOnAt (48, 1, 0) });
    std::atomic<bool> done { false };
    std::atomic<int> numShown { 0 };

    std::thread audio ([&]
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        for (int i = 0; (i < 200 || numShown < 100) && juce::Time::getMillisecondCounter() < deadline; ++i)
        {
            const auto note = i % 2 == 0 ? 72 : 48;
            renderBlock (*rig.synth, 64, { noteOnAt (note, (std::uint16_t) (i + 2), 0) });
        }

        done = true;
    });

    while (! done)
    {
        const float* values = nullptr;
        int numValues = 0;
        float normalise = 0.0f;
        rig.synth->getWaveformTableValues (0, &values, numValues, normalise);

        if (values != nullptr)
        {
            EXPECT_TRUE (numValues == 256 || numValues == 512) << numValues;
            ++numShown;
        }

        std::this_thread::yield();
    }

    audio.join();
    EXPECT_GE (numShown.load(), 100) << "display reads while the notes started";
}

} // namespace
} // namespace vantor::test
