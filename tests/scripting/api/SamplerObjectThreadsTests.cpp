// The "Sampler" object's map jobs while audio runs: a load from a control
// callback waits for the voices to fade and runs on the sample-loading
// thread; the same call on that thread with the sampler not live runs at
// once; a load from an audio thread is posted to the message thread and
// changes the map only after the voices faded.

#include "frontend/threads/KillStateHandler.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/scripting/api/SamplerObjectTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

struct SamplerObjectThreads : public SamplerObjectFixture
{
    ~SamplerObjectThreads() override
    {
        audio.stopContinuous();
        guard.setRootVoices (nullptr);
    }

    juce::var oneSampleList() { return arrayOf ({ objectOf ({ { "FileName", path ("a.wav") } }) }); }

    // Starts audio with one held voice that fades over a few blocks.
    void startAudioWithAHeldVoice()
    {
        sampler->setLiveRecursive (true);
        guard.setRootVoices (&voices);
        audio.runBlocks (1);
        ASSERT_EQ (guard.getState(), KillState::Running);
        voices.startVoices (1);
        audio.startContinuous();
    }

    MainController::KillStateHandler& guard = mc.getKillStateHandler();
    FadingVoices voices { 3 };
    HostAudioThread audio { guard, &voices };
};

TEST_F (SamplerObjectThreads, ALoadFromAControlCallbackRunsOnTheLoadingThreadAfterTheVoicesFaded)
{
    startAudioWithAHeldVoice();

    call ("loadSampleMapFromJSON", { oneSampleList() });

    // Handed over: the old map is still there right after the call.
    EXPECT_EQ (getCurrentId(), "Test");

    ASSERT_TRUE (pumpUntil ([&] { return getCurrentId() == "CustomJSON"; }, 10000)) << "the map to change";
    EXPECT_EQ (voices.voices.load(), 0);
    EXPECT_GE (voices.numKills.load(), 1);
    EXPECT_EQ (sampler->getNumSounds(), 1);
}

TEST_F (SamplerObjectThreads, OnTheLoadingThreadWithTheSamplerNotLiveTheLoadRunsAtOnce)
{
    guard.setRootVoices (&voices);
    audio.runBlocks (1);
    audio.startContinuous();

    std::atomic<bool> changedBeforeReturn { false };

    ASSERT_TRUE (callOnSampleLoadingThread (mc, [&]
                                            {
                                                call ("loadSampleMapFromJSON", { oneSampleList() });
                                                changedBeforeReturn.store (sampler->getSampleMap()->getId().toString() == "CustomJSON");
                                            }));

    EXPECT_TRUE (changedBeforeReturn.load());
}

TEST_F (SamplerObjectThreads, ALoadFromAnAudioThreadIsPostedAndRunsAfterTheFade)
{
    startAudioWithAHeldVoice();

    std::atomic<bool> unchangedAtReturn { false };

    std::thread noteCallback ([&]
    {
        guard.registerAudioThread();
        call ("loadSampleMapFromJSON", { oneSampleList() });
        unchangedAtReturn.store (sampler->getSampleMap()->getId().toString() == "Test");
    });
    noteCallback.join();

    EXPECT_TRUE (unchangedAtReturn.load());
    ASSERT_TRUE (pumpUntil ([&] { return getCurrentId() == "CustomJSON"; }, 10000)) << "the posted load";
    EXPECT_EQ (voices.voices.load(), 0);
}

} // namespace vantor::test
