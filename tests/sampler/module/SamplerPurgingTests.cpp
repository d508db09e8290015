#include "tests/frontend/EngineThreadsSupport.h"
#include "tests/sampler/module/SamplerTestSupport.h"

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
