#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/module/SamplerTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>

namespace vantor::test
{

//==============================================================================
// Notes that arrive while the loading thread primes a voice's stretcher
// (voice-start stretching without skipped latency: every note is primed
// there). The first priming run is held at its end by the voices' priming
// hook until the test releases it.

struct SamplerPrimingThreads : public SamplerFixture
{
    void SetUp() override
    {
        TimestretchOptions o;
        o.mode = TimestretchOptions::Mode::VoiceStart;
        o.skipLatency = false;
        ASSERT_TRUE (callOnSampleLoadingThread (mc, [&] { sampler->setTimestretchOptions (o); })) << "the stretch options applied";

        sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
        startEngine (mc);

        for (int i = 0; i < sampler->getNumVoices(); ++i)
        {
            voice (i).getStreamingVoice().onBackgroundRender = [this] (bool started, int)
            {
                if (started)
                    return;

                // Loading thread.
                if (primingsDone.fetch_add (1) == 0)
                {
                    holding.store (true);

                    if (! waitFor ([this] { return release.load(); }))
                        releaseTimedOut.store (true);
                }
            };
        }
    }

    void TearDown() override
    {
        release.store (true);
        EXPECT_TRUE (waitFor ([this] { return ! anyVoiceBusy(); })) << "every priming run ended";
        EXPECT_FALSE (releaseTimedOut.load()) << "the held priming was released in time";
    }

    ModulatorSamplerVoice& voice (int i) { return *dynamic_cast<ModulatorSamplerVoice*> (sampler->getVoiceUnlocked (i)); }

    // The active voice that plays the note (null when none does).
    ModulatorSamplerVoice* voiceOf (int note)
    {
        for (int i = 0; i < sampler->getNumVoices(); ++i)
            if (voice (i).isActive() && ! voice (i).isBeingKilled() && voice (i).getCurrentlyPlayingNote() == note)
                return &voice (i);

        return nullptr;
    }

    bool anyVoiceBusy()
    {
        for (int i = 0; i < sampler->getNumVoices(); ++i)
            if (voice (i).isBusyOffAudioThread())
                return true;

        return false;
    }

    std::atomic<int> primingsDone { 0 };
    std::atomic<bool> holding { false }, release { false }, releaseTimedOut { false };
};

// Three voices allowed: a third note makes the voice limit fade out one of
// the two playing (it keeps one voice in reserve). The voice whose priming
// runs is passed over (ending it would free no voice for the note, and lose
// the held note); the new notes take other voices, and the held note plays
// once its priming ends.
TEST_F (SamplerPrimingThreads, ABusyVoiceIsNeitherChosenNorStolenAndPlaysItsNoteOnceThePrimingEnds)
{
    sampler->setVoiceLimit (3);

    renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    ASSERT_TRUE (waitFor ([this] { return holding.load(); })) << "the loading thread's priming of the first note";

    auto* held = voiceOf (60);
    ASSERT_NE (held, nullptr);
    ASSERT_TRUE (held->isBusyOffAudioThread());

    renderBlock (*sampler, 512, { noteOnAt (62, 2, 0) });
    auto* second = voiceOf (62);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, held) << "the busy voice took a new note";

    renderBlock (*sampler, 512, { noteOnAt (64, 3, 0) });
    EXPECT_EQ (voiceOf (60), held) << "the voice limit ended the busy voice's note";
    EXPECT_TRUE (second->isBeingKilled() || ! second->isActive()) << "the other voice made room for the third note";
    auto* third = voiceOf (64);
    ASSERT_NE (third, nullptr) << "the third note was lost";
    EXPECT_NE (third, held);
    EXPECT_NE (held->getStreamingVoice().getLoadedSound(), nullptr) << "the held note's loader was reset";

    // While held, the busy voice renders silence and keeps its note.
    renderBlock (*sampler, 512);
    EXPECT_EQ (voiceOf (60), held);
    EXPECT_TRUE (held->isBusyOffAudioThread());

    release.store (true);
    ASSERT_TRUE (waitFor ([this] { return ! anyVoiceBusy(); })) << "the end of every priming";

    // The held note now plays: its position moves and the output sounds.
    const auto before = held->getStreamingVoice().getUptime();
    float loudest = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        ASSERT_TRUE (waitFor ([this] { return ! anyVoiceBusy(); })) << "the primings of the notes";
        loudest = juce::jmax (loudest, renderBlock (*sampler, 512).getMagnitude (0, 0, 512));
    }

    EXPECT_EQ (voiceOf (60), held);
    EXPECT_EQ (voiceOf (64), third);
    EXPECT_GT (held->getStreamingVoice().getUptime(), before) << "the held note did not play after its priming";
    EXPECT_GT (loudest, 0.0f);
}

// The held voice's note is ended while its priming runs, by a kill and by a
// reset of all voices' notes: the voice ends once for the sampler (it leaves
// the active voices at once), stays busy with its loader and position as
// the run left them, and once the run ended it gives its sound back and
// plays a new note.
TEST_F (SamplerPrimingThreads, ANoteEndedWhilePrimingLeavesTheVoiceToTheRunAndIsCountedOnce)
{
    for (const auto kill : { true, false })
    {
        SCOPED_TRACE (kill ? "killed" : "reset");
        primingsDone.store (0);
        holding.store (false);
        release.store (false);

        renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
        ASSERT_TRUE (waitFor ([this] { return holding.load(); })) << "the loading thread's priming of the note";

        auto* held = voiceOf (60);
        ASSERT_NE (held, nullptr);
        auto* mic = held->getStreamingVoice().getLoadedSound();
        ASSERT_NE (mic, nullptr);
        const auto primed = held->getStreamingVoice().getUptime();
        ASSERT_EQ (sampler->getNumActiveVoices(), 1);

        if (kill)
        {
            held->killVoice();

            for (int block = 0; block < 40 && held->isActive(); ++block)
                renderBlock (*sampler, 512);
        }
        else
        {
            held->resetVoice();
            renderBlock (*sampler, 512);
        }

        EXPECT_FALSE (held->isActive());
        EXPECT_EQ (sampler->getNumActiveVoices(), 0) << "the ended voice is counted";
        EXPECT_TRUE (held->isBusyOffAudioThread()) << "the voice is busy until its run ends";
        EXPECT_EQ (held->getStreamingVoice().getLoadedSound(), mic) << "the loader was reset while the run reads it";
        EXPECT_EQ (held->getStreamingVoice().getUptime(), primed) << "the position was written while the run writes it";

        release.store (true);
        ASSERT_TRUE (waitFor ([this] { return ! anyVoiceBusy(); })) << "the end of the priming run";
        EXPECT_EQ (held->getStreamingVoice().getLoadedSound(), nullptr);
        EXPECT_TRUE (waitFor ([&] { return mic->getFileAccess().getVoiceCount() == 0; })) << "the sound given back";
        EXPECT_EQ (sampler->getNumActiveVoices(), 0);

        // A new note plays (on any voice).
        renderBlock (*sampler, 512, { noteOnAt (62, 2, 0) });
        ASSERT_TRUE (waitFor ([this] { return ! anyVoiceBusy(); })) << "the new note's priming";
        EXPECT_GT (renderBlock (*sampler, 512).getMagnitude (0, 0, 512), 0.0f);
        EXPECT_EQ (sampler->getNumActiveVoices(), 1);

        sampler->resetAllVoices();
        EXPECT_TRUE (waitFor ([&] { return mic->getFileAccess().getVoiceCount() == 0; })) << "the new note's sound given back";
    }
}

} // namespace vantor::test
