#include "frontend/KillStateHandler.h"
#include "modules/generators/WavetableSynth.h"
#include "tests/modules/generators/GeneratorTestSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vantor::test
