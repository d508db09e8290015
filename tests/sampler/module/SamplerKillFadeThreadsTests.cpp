#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/module/SamplerTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor::test
{

// The kill-fade time may be set on any thread (the message thread, a script
// on the audio thread) while the loading thread makes the voices again.
struct SamplerKillFadeThreads : public SamplerFixture
{
};

TEST_F (SamplerKillFadeThreads, KillFadeChangesWhileTheVoicesAreMadeAgainEndWithTheLastFactorInEveryVoice)
{
    std::atomic<bool> stop { false };
    std::atomic<float> lastTime { 0.0f };

    std::thread fades ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // Whole sample counts at 44.1 kHz.
            const auto ms = 10.0f * (float) (1 + i % 40);
            sampler->setAttribute (ModulatorSynth::KillFadeTime, ms, dispatch::dontSendNotification);
            lastTime.store (ms);

            // On one core the loading thread must get its turn too.
            if (i % 16 == 0)
                std::this_thread::yield();
        }
    });

    const auto started = waitFor ([&] { return lastTime.load() > 0.0f; });

    // A new voice count deletes every voice and makes new ones, on the
    // loading thread.
    const auto remade = started && callOnSampleLoadingThread (mc, [this]
    {
        for (int i = 0; i < 150; ++i)
        {
            sampler->setAttribute (ModulatorSampler::VoiceAmount, (float) (4 + 6 * (i % 3)), dispatch::dontSendNotification);
            std::this_thread::yield();
        }
    });

    stop.store (true);
    fades.join();
    ASSERT_TRUE (started) << "the thread that sets the times ran";
    ASSERT_TRUE (remade) << "the loading thread made the voices again 150 times";

    const auto expected = std::pow (0.001f, 1.0f / (float) (lastTime.load() * 0.001 * 44100.0));
    EXPECT_NEAR (sampler->getKillFadeFactor(), expected, 1.0e-6f) << "the last time set: " << lastTime.load() << " ms";
    ASSERT_EQ (sampler->getNumVoices(), 4 + 6 * (149 % 3));

    for (int i = 0; i < sampler->getNumVoices(); ++i)
        EXPECT_EQ (sampler->getVoiceUnlocked (i)->getKillFadeFactor(), sampler->getKillFadeFactor()) << "voice " << i;
}

// Two threads that set the time at once leave the factor of the time that
// stays (a factor of the other time would fade every later kill wrongly).
TEST_F (SamplerKillFadeThreads, TwoThreadsSettingTheTimeLeaveTheFactorOfTheTimeThatStays)
{
    const auto setTimes = [this] (float first)
    {
        for (int i = 0; i < 2000; ++i)
            sampler->setKillFadeTime (first + 10.0f * (float) (i % 7));
    };

    std::thread other (setTimes, 1000.0f);
    setTimes (10.0f);
    other.join();

    const auto ms = sampler->getKillFadeTime();
    EXPECT_NEAR (sampler->getKillFadeFactor(), std::pow (0.001f, 1.0f / (float) (ms * 0.001 * 44100.0)), 1.0e-6f) << ms << " ms";
}

} // namespace vantor::test
