#include "sampler/module/MultiMicModulatorSamplerVoice.h"
#include "sampler/module/PlayFromPurger.h"
#include "tests/sampler/module/SamplerTestSupport.h"

#include <cmath>

namespace vantor::test
{

//==============================================================================
// A sampler with several mic positions plays all of a sound's mic samples at
// once, position i into voice channels 2i and 2i + 1.

struct MultiMicVoice : public SamplerFixture
{
    // One sound over every key whose mic sample m is the ramp times (m + 1),
    // in a map of the named positions.
    void loadMap (const juce::String& positionNames, int numMicSamples, const std::vector<std::pair<const char*, juce::var>>& properties = {})
    {
        auto map = mapOf ({});
        map.setProperty ("MicPositions", positionNames, nullptr);
        auto sample = sampleTree ({}, 0, 127);

        for (const auto& p : properties)
            sample.setProperty (p.first, p.second, nullptr);

        for (int m = 0; m < numMicSamples; ++m)
        {
            auto audio = makeRampAudio (2, 20000);
            audio.applyGain ((float) (m + 1));
            const auto name = "mic" + juce::String (m) + ".wav";
            writeAudioFile (folder.getChildFile (name), audio);

            juce::ValueTree mic ("file");
            mic.setProperty ("FileName", path (name), nullptr);
            sample.appendChild (mic, nullptr);
        }

        map.appendChild (sample, nullptr);
        sampler->getSampleMap()->load (map);
        ASSERT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs() && ! sampler->getAsyncPurger().isUpdatePending(); }));
        ASSERT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs(); }));
    }

    MultiMicModulatorSamplerVoice* playingVoice() const
    {
        for (int i = 0; i < sampler->getNumVoices(); ++i)
            if (auto* v = dynamic_cast<MultiMicModulatorSamplerVoice*> (sampler->getVoiceUnlocked (i)); v != nullptr && v->isActive())
                return v;

        return nullptr;
    }

    // The ramp sample of the files at a source position (left channel).
    static float ramp (int i) { return (float) (i % 10007) / 20000.0f; }
};

TEST_F (MultiMicVoice, EveryPositionPlaysItsOwnMicSampleInItsChannelPair)
{
    // Three mic samples, two positions: the third is never played.
    loadMap ("Close;Room;", 3);
    ASSERT_EQ (sampler->getNumMicPositions(), 2);
    ASSERT_EQ (sampler->getSamplerSound (0)->getNumMicSamples(), 3);
    startEngine (mc);

    // An octave up: every position at the same pitch.
    const auto out = renderBlock (*sampler, 512, { noteOnAt (72, 1, 0) });
    auto* voice = playingVoice();
    ASSERT_NE (voice, nullptr);
    ASSERT_EQ (voice->getNumPositions(), 2);
    auto& b = voice->getVoiceBuffer();
    ASSERT_EQ (b.getNumChannels(), 4);

    for (int k : { 1, 100, 300, 511 })
    {
        for (int m = 0; m < 2; ++m)
        {
            EXPECT_NEAR (b.getSample (2 * m, k), (float) (m + 1) * ramp (2 * k), 1.0e-5f) << m << " " << k;
            EXPECT_NEAR (b.getSample (2 * m + 1, k), (float) (m + 1) * (ramp (2 * k) - 0.33f), 1.0e-5f) << m << " " << k;
        }

        // The routing sums the positions into the stereo output.
        EXPECT_NEAR (out.getSample (0, k), 3.0f * ramp (2 * k), 1.0e-4f) << k;
    }
}

// The voices follow the count of mic positions of each map loaded (a map of
// as many positions as before keeps its voices, another count makes them
// anew, a map without positions plays through single voices).
TEST_F (MultiMicVoice, TheVoicesFollowTheCountOfPositionsOfEachMap)
{
    const std::pair<const char*, int> maps[] = { { "a;b", 2 }, { "c;d", 2 }, { "a;b;c", 3 }, { "", 1 }, { "", 1 }, { "x;y", 2 } };

    for (const auto& [names, count] : maps)
    {
        loadMap (names, count);
        ASSERT_EQ (sampler->getNumMicPositions(), count) << names;
        ASSERT_GT (sampler->getNumVoices(), 0);

        for (int i = 0; i < sampler->getNumVoices(); ++i)
        {
            auto* multi = dynamic_cast<MultiMicModulatorSamplerVoice*> (sampler->getVoiceUnlocked (i));

            if (count == 1)
                EXPECT_EQ (multi, nullptr) << "voice " << i << " after a map without positions";
            else
                EXPECT_TRUE (multi != nullptr && multi->getNumPositions() == count) << "voice " << i << " after '" << names << "'";
        }
    }
}

// A voice kept through the load of a map of as many positions stops playing
// the sound of the map before, and plays the new map's sound at its next
// note.
TEST_F (MultiMicVoice, AKeptVoiceLeavesTheSoundOfTheMapBefore)
{
    loadMap ("a;b", 2);
    startEngine (mc);
    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    ASSERT_NE (playingVoice(), nullptr);

    loadMap ("c;d", 2);
    EXPECT_EQ (playingVoice(), nullptr) << "a voice still plays the sound of the map before";
    renderBlock (*sampler, 512, {});

    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    auto* voice = playingVoice();
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->getCurrentlyPlayingSound().get(), sampler->getSamplerSound (0));
    EXPECT_EQ (voice->getNumPositions(), 2);
}

// The engine-wide pitch factor reaches every position of a note start.
TEST_F (MultiMicVoice, TheGlobalPitchFactorReachesEveryPosition)
{
    loadMap ("Close;Room;", 2);
    startEngine (mc);
    mc.setGlobalPitchFactor (2.0);

    // Key 60 at its root note: an octave up from the factor alone.
    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    auto* voice = playingVoice();
    ASSERT_NE (voice, nullptr);
    auto& b = voice->getVoiceBuffer();

    for (int k : { 1, 100, 300, 511 })
        for (int m = 0; m < 2; ++m)
            EXPECT_NEAR (b.getSample (2 * m, k), (float) (m + 1) * ramp (2 * k), 1.0e-5f) << m << " " << k;
}

// The sound's pitch and its gain curve reach every position (a curve that
// stays flat over the block is a plain gain), and the last started voice
// shows its position.
TEST_F (MultiMicVoice, TheSoundsPitchAndGainCurveApplyToEveryPosition)
{
    SampleLookupTable curve;
    curve.setTablePoint (0, 0.0f, 0.25f, 0.5f);
    curve.setTablePoint (1, 1.0f, 0.25f, 0.5f);
    loadMap ("Close;Room;", 2, { { "Pitch", 100 }, { "GainTable", curve.exportPointData() } });
    startEngine (mc);
    ASSERT_DOUBLE_EQ (sampler->getCurrentSamplePosition(), -1.0);

    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    auto* voice = playingVoice();
    ASSERT_NE (voice, nullptr);
    auto& b = voice->getVoiceBuffer();
    const auto step = std::pow (2.0, 1.0 / 12.0);

    for (int k : { 1, 100, 300, 511 })
        for (int m = 0; m < 2; ++m)
            EXPECT_NEAR (b.getSample (2 * m, k), 0.5f * (float) (m + 1) * (float) (k * step) / 20000.0f, 1.0e-4f) << m << " " << k;

    EXPECT_NEAR (voice->getVoicePosition(), 512.0 * step, 1.0e-3);
    EXPECT_NEAR (sampler->getCurrentSamplePosition(), 512.0 * step / 20000.0, 1.0e-4);
}

TEST_F (MultiMicVoice, DisabledPositionsStaySilentOnceThePurgerHasRun)
{
    loadMap ("Close;Room;Far;", 3);
    ASSERT_EQ (sampler->getNumMicPositions(), 3);

    sampler->setMicPositionEnabled (0, false);
    sampler->setMicPositionEnabled (2, false);
    ASSERT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs() && ! sampler->getAsyncPurger().isUpdatePending(); }));
    ASSERT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs(); }));
    startEngine (mc);

    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    renderBlock (*sampler, 512);
    auto* voice = playingVoice();
    ASSERT_NE (voice, nullptr);
    auto& b = voice->getVoiceBuffer();
    ASSERT_EQ (b.getNumChannels(), 6);

    for (int c = 0; c < 6; ++c)
    {
        const auto carries = c == 2 || c == 3;
        EXPECT_EQ (b.getMagnitude (c, 0, 512) > 0.0f, carries) << c;
    }

    EXPECT_NEAR (b.getSample (2, 100), 2.0f * ramp (612), 1.0e-5f);
}

TEST_F (MultiMicVoice, TheSamplersVoiceOperationsReachEveryPosition)
{
    loadMap ("Close;Room;Far;", 3);
    auto* voice = dynamic_cast<MultiMicModulatorSamplerVoice*> (sampler->getVoiceUnlocked (0));
    ASSERT_NE (voice, nullptr);

    voice->setStreamingBufferSize (20000);

    for (int i = 0; i < 3; ++i)
        EXPECT_GE (voice->getPositionVoice (i).getLoader().getActualBufferSize(), 20000) << i;

    EXPECT_GE (voice->getStreamingBufferMemory(), 3 * 20000 * 4);

    // Offline mode goes to the positions' loaders; the voice's own loader
    // stays real-time, so its lazy loads still go through the loading
    // thread.
    voice->setNonRealtime (true);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (voice->getPositionVoice (i).getLoader().isNonRealtime()) << i;

    EXPECT_FALSE (voice->getStreamingVoice().getLoader().isNonRealtime());
    voice->setNonRealtime (false);

    // One position fewer re-creates the voices.
    sampler->setNumChannels (2);
    ASSERT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs(); }));
    voice = dynamic_cast<MultiMicModulatorSamplerVoice*> (sampler->getVoiceUnlocked (0));
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->getNumPositions(), 2);

    sampler->setNumChannels (1);
    ASSERT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs(); }));
    EXPECT_EQ (dynamic_cast<MultiMicModulatorSamplerVoice*> (sampler->getVoiceUnlocked (0)), nullptr);
}

} // namespace vantor::test

namespace vantor::test
{

// The load runs on the loading thread while this thread renders.
using MultiMicVoiceThreads = MultiMicVoice;

TEST_F (MultiMicVoiceThreads, ALazilyLoadedSoundStartsEveryPositionOnceLoaded)
{
    loadMap ("Close;Room;", 2);
    sampler->setAttribute (ModulatorSampler::Purged, 2.0f, dispatch::dontSendNotification);
    ASSERT_TRUE (pumpUntil ([&] { return sampler->isLazyLoading() && ! sampler->hasPendingSampleJobs(); }));
    auto* sound = sampler->getSamplerSound (0);
    ASSERT_EQ (sound->getMicSample (1)->getPreloadBuffer().getNumSamples(), 0);
    startEngine (mc);

    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    auto* voice = playingVoice();
    ASSERT_NE (voice, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return ! voice->getLazyLoadJob()->isQueued() && ! voice->getLazyLoadJob()->isRunning(); }));

    renderBlock (*sampler, 512);
    EXPECT_FALSE (voice->isWaitingForPurge());

    for (int m = 0; m < 2; ++m)
    {
        EXPECT_GT (sound->getMicSample (m)->getPreloadBuffer().getNumSamples(), 0) << m;
        EXPECT_GT (voice->getVoiceBuffer().getMagnitude (2 * m, 0, 512), 0.0f) << m;
    }
}

} // namespace vantor::test
