#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/module/SamplerTestSupport.h"
#include "sampler/module/PlayFromPurger.h"

namespace vantor::test
{

//==============================================================================
// The purge modes of the Purged parameter and the purging of mic positions.

struct SamplerPurging : public SamplerFixture
{
    // Sounds of three mic positions ("mic0.wav" ... "mic2.wav" for each).
    void loadThreeMicMap (int numSounds)
    {
        auto map = mapOf ({});
        map.setProperty ("MicPositions", "Close;Room;Far;", nullptr);

        for (int s = 0; s < numSounds; ++s)
        {
            auto sample = sampleTree ({}, s * 10, s * 10 + 9);

            for (int m = 0; m < 3; ++m)
            {
                const auto name = "s" + juce::String (s) + "mic" + juce::String (m) + ".wav";
                writeAudioFile (folder.getChildFile (name), makeRampAudio (2, 20000));
                juce::ValueTree mic ("file");
                mic.setProperty ("FileName", path (name), nullptr);
                sample.appendChild (mic, nullptr);
            }

            map.appendChild (sample, nullptr);
        }

        sampler->getSampleMap()->load (map);
    }

    void setPurgeMode (int mode)
    {
        sampler->setAttribute (ModulatorSampler::Purged, (float) mode, dispatch::dontSendNotification);
        settle();
    }

    // Waits for the deferred work and the async purger.
    void settle()
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs() && ! sampler->getAsyncPurger().isUpdatePending(); }));
        // The purger's own preload step is deferred again.
        ASSERT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs(); }));
    }

    // The preload sample counts of one mic position in every sound.
    std::vector<int> preloadsOf (int mic) const
    {
        std::vector<int> sizes;

        for (int i = 0; i < sampler->getNumSounds(); ++i)
            sizes.push_back (sampler->getSamplerSound (i)->getMicSample (mic)->getPreloadBuffer().getNumSamples());

        return sizes;
    }

    bool allPreloaded (int mic) const
    {
        for (auto n : preloadsOf (mic))
            if (n == 0)
                return false;

        return true;
    }

    bool nonePreloaded (int mic) const
    {
        for (auto n : preloadsOf (mic))
            if (n != 0)
                return false;

        return true;
    }
};

TEST_F (SamplerPurging, ASecondPurgeOfAPurgedSamplerIsNotLogged)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
    startEngine (mc);

    setPurgeMode (1);
    setPurgeMode (1);
    EXPECT_EQ (mc.countLogLinesStartingWith ("**Purging samples** from "), 1);
    EXPECT_EQ (mc.countLogLinesStartingWith ("**Purging samples** from Sampler"), 1);

    setPurgeMode (0);
    setPurgeMode (0);
    EXPECT_EQ (mc.countLogLinesStartingWith ("**Unpurging samples** from Sampler"), 1);
    EXPECT_EQ (mc.countLogLinesStartingWith ("**Purging samples** from "), 1);
}

TEST_F (SamplerPurging, EachModeChangeLeavesThePreloadsOfItsState)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60), sampleTree (path ("a.wav"), 61, 127) }));
    startEngine (mc);
    ASSERT_TRUE (allPreloaded (0));
    const auto loadedMemory = sampler->getMemoryUsage();

    struct Step
    {
        int mode;
        bool purged, lazy, preloaded;
    };

    // Leaving the lazy state for playing reloads everything although the
    // purged flag was off all along; from purged to lazy the sounds are
    // unpurged but stay unloaded.
    const Step steps[] = {
        { 2, false, true, false },
        { 0, false, false, true },
        { 2, false, true, false },
        { 1, true, false, false },
        { 2, false, true, false },
        { 1, true, false, false },
        { 0, false, false, true },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE ("mode " + juce::String (s.mode).toStdString());
        setPurgeMode (s.mode);

        EXPECT_EQ (sampler->getAttribute (ModulatorSampler::Purged), (float) s.mode);
        EXPECT_EQ (sampler->isPurged(), s.purged);
        EXPECT_EQ (sampler->isLazyLoading(), s.lazy);
        EXPECT_EQ (s.preloaded ? allPreloaded (0) : nonePreloaded (0), true) << preloadsOf (0)[0];

        for (int i = 0; i < sampler->getNumSounds(); ++i)
            EXPECT_EQ (sampler->getSamplerSound (i)->isPurged(), s.purged);

        if (s.preloaded)
            EXPECT_EQ (sampler->getMemoryUsage(), loadedMemory);
        else
            EXPECT_LT (sampler->getMemoryUsage(), loadedMemory);
    }
}

TEST_F (SamplerPurging, ADisabledMicPositionIsFreedInEverySoundAndLoadedAgainWhenEnabled)
{
    loadThreeMicMap (3);
    ASSERT_EQ (sampler->getNumMicPositions(), 3);
    startEngine (mc);

    for (int m = 0; m < 3; ++m)
        ASSERT_TRUE (allPreloaded (m)) << m;

    sampler->setMicPositionEnabled (1, false);
    settle();
    EXPECT_TRUE (allPreloaded (0));
    EXPECT_TRUE (nonePreloaded (1));
    EXPECT_TRUE (allPreloaded (2));

    for (int i = 0; i < sampler->getNumSounds(); ++i)
        EXPECT_TRUE (sampler->getSamplerSound (i)->getMicSample (1)->isPurged());

    sampler->setMicPositionEnabled (1, true);
    settle();

    for (int m = 0; m < 3; ++m)
        EXPECT_TRUE (allPreloaded (m)) << m;

    for (int i = 0; i < sampler->getNumSounds(); ++i)
        EXPECT_FALSE (sampler->getSamplerSound (i)->getMicSample (1)->isPurged());

    // A sampler purged as a whole keeps its sounds purged.
    setPurgeMode (1);
    sampler->setMicPositionEnabled (2, false);
    sampler->setMicPositionEnabled (2, true);
    settle();

    for (int m = 0; m < 3; ++m)
        EXPECT_TRUE (nonePreloaded (m)) << m;
}

TEST_F (SamplerPurging, ChannelLevelsAreStoredInDecibels)
{
    struct Case
    {
        float level;
        double stored;
    };

    for (const auto& c : { Case { 1.0f, 0.0 }, Case { 0.0f, -100.0 }, Case { 0.5f, 20.0 * std::log10 (0.5) }, Case { 1.0e-7f, -100.0 } })
    {
        ModulatorSampler::ChannelData d;
        d.level.store (c.level);
        EXPECT_NEAR ((double) d.exportAsValueTree()["level"], c.stored, 1.0e-4) << c.level;
    }

    struct Restore
    {
        juce::var stored;
        float level;
    };

    for (const auto& r : { Restore { -100.0, 0.0f }, Restore { -6.0, 0.501187f }, Restore { 0.0, 1.0f }, Restore { -250.0, 0.0f },
                           Restore { "loud", 1.0f } })
    {
        juce::ValueTree v ("channelData");
        v.setProperty ("enabled", true, nullptr);
        v.setProperty ("level", r.stored, nullptr);

        ModulatorSampler::ChannelData d;
        d.restoreFromValueTree (v);
        EXPECT_NEAR (d.level.load(), r.level, 1.0e-5f) << r.stored.toString();
        EXPECT_TRUE (d.enabled.load());
    }

    // Level 0 goes out as -100 and comes back as 0.
    ModulatorSampler::ChannelData silent, back;
    silent.level.store (0.0f);
    back.restoreFromValueTree (silent.exportAsValueTree());
    EXPECT_EQ (back.level.load(), 0.0f);
}

} // namespace vantor::test

namespace vantor::test
{

//==============================================================================
// Lazy loading: a voice whose sound has no preload data hands the load to its
// job on the loading thread and waits, silent.

struct SamplerLazyLoadThreads : public SamplerPurging
{
    // Occupies the loading thread until released; then, when asked, it
    // takes every queued entry out of the pool (as clearing the pool's
    // pending tasks does on a reset).
    struct Gate : public SampleThreadPool::Job
    {
        Gate() : SampleThreadPool::Job ("Gate") {}

        // A test may end while the loading thread still returns from the
        // run: the gate leaves the pool before its state goes.
        ~Gate() override
        {
            release.signal();
            detachFromPool();
        }

        JobStatus runJob() override
        {
            started.store (true);
            release.wait (20000);

            if (clearQueue)
                getCurrentPool()->clearPendingTasks();

            return jobHasFinished;
        }

        std::atomic<bool> started { false };
        bool clearQueue = false;
        juce::WaitableEvent release;
    };

    void SetUp() override
    {
        sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
        setPurgeMode (2);
        ASSERT_TRUE (nonePreloaded (0));
        startEngine (mc);
    }

    SampleThreadPool& pool() { return *mc.getSampleManager().getGlobalSampleThreadPool(); }

    void closeGate (Gate& g)
    {
        pool().addJob (&g);
        ASSERT_TRUE (pumpUntil ([&] { return g.started.load(); }));
    }

    ModulatorSamplerVoice* voiceOf (int note) const
    {
        for (int i = 0; i < sampler->getNumVoices(); ++i)
            if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (sampler->getVoiceUnlocked (i)); v != nullptr && v->getCurrentlyPlayingNote() == note)
                return v;

        return nullptr;
    }

    static bool isSilent (const juce::AudioSampleBuffer& b) { return b.getMagnitude (0, b.getNumSamples()) == 0.0f; }

    // Renders until the block is no longer silent (at most a bounded number
    // of blocks, the message loop pumped between them).
    int blocksUntilSound()
    {
        for (int n = 0; n < 400; ++n)
        {
            if (! isSilent (renderBlock (*sampler, 512)))
                return n;

            pumpUntil ([] { return false; }, 5);
        }

        return -1;
    }
};

TEST_F (SamplerLazyLoadThreads, TheFirstNoteWaitsForItsLoadAndASecondNoteStartsAtOnce)
{
    Gate gate;
    closeGate (gate);

    EXPECT_TRUE (isSilent (renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) })));
    auto* first = voiceOf (60);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isWaitingForPurge());
    EXPECT_TRUE (isSilent (renderBlock (*sampler, 512)));
    EXPECT_TRUE (nonePreloaded (0));

    gate.release.signal();
    EXPECT_GE (blocksUntilSound(), 0);
    EXPECT_FALSE (first->isWaitingForPurge());
    EXPECT_TRUE (allPreloaded (0));

    // The sound is loaded now: another note of it sounds in its first block.
    const auto out = renderBlock (*sampler, 512, { noteOnAt (64, 2, 0) });
    auto* second = voiceOf (64);
    ASSERT_NE (second, nullptr);
    EXPECT_FALSE (second->isWaitingForPurge());
    EXPECT_TRUE (second->getStreamingVoice().isVoiceActiveNow());
    EXPECT_FALSE (isSilent (out));
}

TEST_F (SamplerLazyLoadThreads, ANoteOnAVoiceWhoseLoadOfTheSameSoundIsUnderWayPlaysWhenItIsDone)
{
    // A short note ends while its sound still loads; the next note of that
    // sound takes the same voice, whose job is still queued: it waits for
    // that load and then plays, instead of being dropped.
    Gate gate;
    closeGate (gate);

    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    auto* voice = voiceOf (60);
    ASSERT_NE (voice, nullptr);
    ASSERT_TRUE (voice->isWaitingForPurge());

    renderBlock (*sampler, 512, { noteOffAt (60, 1, 0) });

    for (int i = 0; i < 50 && voiceOf (60) != nullptr; ++i)
        renderBlock (*sampler, 512);

    ASSERT_EQ (voiceOf (60), nullptr);
    ASSERT_TRUE (voice->getLazyLoadJob()->isQueued());

    renderBlock (*sampler, 512, { noteOnAt (62, 2, 0) });
    ASSERT_EQ (voiceOf (62), voice);
    EXPECT_TRUE (voice->isWaitingForPurge());

    gate.release.signal();
    EXPECT_GE (blocksUntilSound(), 0);
    EXPECT_EQ (voiceOf (62), voice);
    EXPECT_FALSE (voice->isWaitingForPurge());
    EXPECT_TRUE (voice->getStreamingVoice().isVoiceActiveNow());
    EXPECT_DOUBLE_EQ (voice->getStreamingVoice().getUptimeDelta(), std::pow (2.0, 2.0 / 12.0));
}

TEST_F (SamplerLazyLoadThreads, AStoppedJobEndsItsVoiceAndTheNextNoteLoadsAgain)
{
    struct Case
    {
        const char* what;
        bool takenOutOfTheQueue;
    };

    // Taken out of the queue unrun, or asked to stop while still queued
    // (it then runs and gives up instead of asking to run again for ever).
    for (const auto& c : { Case { "cleared queue", true }, Case { "stop request", false } })
    {
        SCOPED_TRACE (c.what);

        Gate gate;
        gate.clearQueue = c.takenOutOfTheQueue;
        closeGate (gate);

        renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
        auto* voice = voiceOf (60);
        ASSERT_NE (voice, nullptr);
        auto* job = voice->getLazyLoadJob();
        ASSERT_NE (job, nullptr);
        ASSERT_TRUE (job->isQueued());

        if (! c.takenOutOfTheQueue)
            job->signalJobShouldExit();

        gate.release.signal();
        ASSERT_TRUE (pumpUntil ([&] { return ! job->isQueued() && ! job->isRunning(); }));

        // Nothing keeps the loading thread busy and the voice is free again.
        pumpUntil ([] { return false; }, 50);
        EXPECT_FALSE (job->isQueued());
        EXPECT_TRUE (isSilent (renderBlock (*sampler, 512)));
        EXPECT_FALSE (voice->isWaitingForPurge());
        EXPECT_EQ (voiceOf (60), nullptr);
        EXPECT_TRUE (nonePreloaded (0));

        // The stop request is forgotten with the next start.
        renderBlock (*sampler, 512, { noteOnAt (62, 2, 0) });
        EXPECT_GE (blocksUntilSound(), 0);
        EXPECT_TRUE (allPreloaded (0));

        renderBlock (*sampler, 512, { noteOffAt (62, 2, 0) });
        setPurgeMode (0);
        setPurgeMode (2);
        ASSERT_TRUE (nonePreloaded (0));
    }
}

TEST_F (SamplerLazyLoadThreads, OfflineTheLoadRunsAtTheNoteOn)
{
    sampler->nonRealtimeModeChanged (true);
    Gate gate;
    closeGate (gate);

    const auto out = renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    gate.release.signal();

    EXPECT_FALSE (isSilent (out));
    EXPECT_TRUE (allPreloaded (0));
    sampler->nonRealtimeModeChanged (false);
}

// Keys near the root: the sound streams (no whole-sample preload for high
// pitch ratios). The map is loaded before the engine runs.
struct SamplerLazyStreamingThreads : public SamplerLazyLoadThreads
{
    void SetUp() override
    {
        sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 58, 62) }));
        setPurgeMode (2);
        ASSERT_FALSE (sampler->getSamplerSound (0)->needsWholeSamplePreload());
        ASSERT_TRUE (nonePreloaded (0));
        startEngine (mc);
    }
};

TEST_F (SamplerLazyStreamingThreads, TheLoadOfANoteScalesThePreloadSizeWithoutWrappingIt)
{
    // The preload multiplier scales the stored size as the preload job does:
    // a product beyond the int range is limited to it, never wrapped round
    // (-10000 x 429496 wraps to 7296; limited it is below every size, which
    // keeps the smallest preload).
    struct Case
    {
        float preloadSize;
        int multiplier, expected;
    };

    sampler->nonRealtimeModeChanged (true);

    for (const auto& c : { Case { 10000.0f, 2, 20000 }, Case { -10000.0f, 429496, 2048 } })
    {
        SCOPED_TRACE (std::to_string (c.preloadSize) + " x " + std::to_string (c.multiplier));
        sampler->setAttribute (ModulatorSampler::PreloadSize, c.preloadSize, dispatch::dontSendNotification);
        sampler->setPreloadMultiplier (c.multiplier);
        settle();

        renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
        auto* mic = sampler->getSamplerSound (0)->getMicSample (0);
        EXPECT_FALSE (mic->hasEntireSampleLoaded());
        EXPECT_EQ (mic->getPreloadBuffer().getNumSamples(), c.expected);

        renderBlock (*sampler, 512, { noteOffAt (60, 1, 0) });
        sampler->setPreloadMultiplier (1);
        sampler->setAttribute (ModulatorSampler::PreloadSize, 8192.0f, dispatch::dontSendNotification);
        setPurgeMode (0);
        setPurgeMode (2);
        ASSERT_TRUE (nonePreloaded (0));
    }

    sampler->nonRealtimeModeChanged (false);
}

} // namespace vantor::test
