#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/module/SamplerTestSupport.h"

namespace vantor::test
{

// Structural changes of a sampler and the thread they run on.
struct SamplerDeferredThreads : public SamplerFixture
{
    ~SamplerDeferredThreads() override
    {
        audio.stopContinuous();
        guard.setRootVoices (nullptr);
    }

    MainController::KillStateHandler& guard = mc.getKillStateHandler();
    FadingVoices voices { 3 };
    HostAudioThread audio { guard, &voices };
};

TEST_F (SamplerDeferredThreads, BeforeTheModuleIsLiveTheLoadingThreadChangesItAtOnce)
{
    guard.setRootVoices (&voices);
    audio.runBlocks (1);
    ASSERT_EQ (guard.getState(), KillState::Running);

    std::atomic<bool> ranAtOnce { false };
    std::atomic<int> voicesAfter { 0 };

    ASSERT_TRUE (callOnSampleLoadingThread (mc, [&]
                                            {
                                                sampler->setAttribute (ModulatorSampler::VoiceAmount, 8.0f, dispatch::dontSendNotification);
                                                voicesAfter.store (sampler->getNumVoices());
                                                ranAtOnce.store (sampler->callWithSampleLoadingRule ([] {}));
                                            }));

    EXPECT_EQ (voicesAfter.load(), 8);
    EXPECT_TRUE (ranAtOnce.load());
}

TEST_F (SamplerDeferredThreads, WhileAudioRunsALiveSamplerChangesAfterItsVoicesWereKilled)
{
    sampler->setLiveRecursive (true);
    guard.setRootVoices (&voices);
    audio.runBlocks (1);
    audio.startContinuous();

    std::atomic<int> state { -1 };
    std::atomic<juce::Thread::ThreadID> thread { nullptr };

    // The queue runs in order: the recording call comes after the change.
    sampler->setAttribute (ModulatorSampler::VoiceAmount, 8.0f, dispatch::dontSendNotification);

    EXPECT_FALSE (sampler->callWithSampleLoadingRule ([&]
                                                      {
                                                          state.store ((int) guard.getState());
                                                          thread.store (juce::Thread::getCurrentThreadId());
                                                      }));

    ASSERT_TRUE (pumpUntil ([&] { return state.load() != -1; }));
    EXPECT_EQ (sampler->getNumVoices(), 8);
    EXPECT_EQ (state.load(), (int) KillState::Suspended);
    EXPECT_EQ (thread.load(), guard.getSampleLoadingThread());
    EXPECT_TRUE (pumpUntil ([&] { return guard.getState() == KillState::Running; }));
    EXPECT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs(); }));
}

// The voices read their sound's release-start record and data without a
// lock, so a new record reaches the sounds only after the voices were killed,
// while the map answers it at once.
TEST_F (SamplerDeferredThreads, NewReleaseStartOptionsReachTheSoundsOfALiveSamplerAfterItsVoicesWereKilled)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
    ASSERT_EQ (sampler->getNumSounds(), 1);
    auto* sample = sampler->getSamplerSound (0)->getMicSample (0);
    const auto before = sample->getReleaseStartOptions();

    sampler->setLiveRecursive (true);
    guard.setRootVoices (&voices);
    audio.runBlocks (1);

    StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
    options->releaseFadeTime = 1000;
    sampler->getSampleMap()->setReleaseStartOptions (options);

    // No audio block has run since: the voices are not killed yet, so the
    // sound still has its old record while the map answers the new one.
    EXPECT_EQ (sampler->getSampleMap()->getReleaseStartOptions().get(), options.get());
    EXPECT_EQ (sample->getReleaseStartOptions(), before);

    // The sound is read on the loading thread, after the change queued there.
    std::atomic<bool> checked { false }, reached { false };
    EXPECT_FALSE (sampler->callWithSampleLoadingRule ([&]
                                                      {
                                                          reached.store (sample->getReleaseStartOptions() == options.get());
                                                          checked.store (true);
                                                      }));
    audio.startContinuous();

    ASSERT_TRUE (pumpUntil ([&] { return checked.load(); })) << "the loading thread never ran the queued check";
    EXPECT_TRUE (reached.load()) << "the sound did not take the new record";
    EXPECT_TRUE (pumpUntil ([&] { return guard.getState() == KillState::Running; }));
    EXPECT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs(); }));
}

} // namespace vantor::test
