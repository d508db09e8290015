#include "frontend/threads/KillStateHandler.h"
#include "modules/generators/AudioLooper.h"
#include "tests/modules/generators/GeneratorTestSupport.h"
#include "tests/modules/generators/LooperTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using Looper = WithHold<AudioLooper>;

juce::AudioSampleBuffer noise (int numChannels, int numSamples, int seed)
{
    juce::Random r (seed);
    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, r.nextFloat() - 0.5f);

    return b;
}

// An audio thread renders synchronised and free-running notes while the
// test's thread loads files of other lengths, channel counts and rates,
// changes the range and switches the sync mode (engines made and replaced):
// every block reads the buffer and the engines it finds whole.
TEST (AudioLooperThreads, FilesModesAndRangesChangeWhileVoicesRender)
{
    GeneratorRig<Looper> rig;
    auto& looper = *rig.synth;
    looper.setAttribute (AudioLooper::LoopEnabled, 1.0f, dispatch::dontSendNotification);

    const juce::String files[] = { writeAudioFile ("threads-a.wav", noise (2, 30000, 1), 44100.0),
                                   writeAudioFile ("threads-b.wav", noise (1, 7000, 2), 48000.0),
                                   writeAudioFile ("threads-c.wav", noise (2, 90000, 3), 22050.0) };

    for (const auto& f : files)
        ASSERT_TRUE (f.isNotEmpty());

    looper.setLoadedFile (files[0]);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().checkBeforeBlock();
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        for (int i = 0; ! done.load() && juce::Time::getMillisecondCounter() < deadline; ++i)
        {
            // One note at a time (the engines are heavy on one core).
            const auto note = 48 + (i / 16) % 24;
            const auto out = i % 16 == 0 ? renderBlock (looper, 256, { noteOffAt (note - 1, (std::uint16_t) i, 0),
                                                                       noteOnAt (note, (std::uint16_t) (i + 1), 0) })
                                         : renderBlock (looper, 256);

            if (! std::isfinite (out.getMagnitude (0, 256)))
                finite.store (false);

            blocks.fetch_add (1);

            // A host's audio thread waits between blocks. Rendered back to
            // back, the blocks kept the looper's read lock registered nearly
            // all the time, and on one core the test's writer (which spins)
            // got in only when the scheduler happened to switch between two
            // blocks: the rounds took up to half a minute there.
            std::this_thread::yield();
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    constexpr int numRounds = 8;
    int round = 0;

    for (; round < numRounds && juce::Time::getMillisecondCounter() < deadline; ++round)
    {
        looper.setLoadedFile (files[(size_t) (round % 3)]);
        looper.setAttribute (AudioLooper::SyncMode, round % 4 == 0 ? 1.0f : (float) (2 + round % 5), dispatch::dontSendNotification);
        looper.setAttribute (AudioLooper::Reversed, round % 3 == 0 ? 1.0f : 0.0f, dispatch::dontSendNotification);

        const auto length = looper.getAudioFileBuffer().getTotalRange().getLength();
        looper.getAudioFileBuffer().setRange ({ (round * 97) % juce::jmax (1, length / 2), length });

        const auto target = blocks.load() + 2;

        while (blocks.load() < target && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
    }

    done.store (true);
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_EQ (round, numRounds) << "the changes (each waiting for two audio blocks) did not finish within 60 s";
    EXPECT_GE (blocks.load(), 2 * numRounds);
}

// A sync mode set on an audio thread (a script's note callback, host
// automation) is stored at once, but the engines are made and the tempo
// listener registered by the message thread.
TEST (AudioLooperThreads, ASyncModeSetOnAnAudioThreadSwitchesTheEnginesOnTheMessageThread)
{
    GeneratorRig<Looper> rig;
    auto& looper = *rig.synth;
    auto* voice = dynamic_cast<AudioLooperVoice*> (looper.getVoiceUnlocked (0));
    ASSERT_NE (voice, nullptr);

    bool wasAudioThread = false, enabledThere = true;

    std::thread audio ([&]
    {
        auto& guard = rig.mc.getKillStateHandler();
        guard.checkBeforeBlock();
        wasAudioThread = guard.isAudioThread();
        looper.setAttribute (AudioLooper::SyncMode, 4.0f, dispatch::dontSendNotification);
        enabledThere = voice->getStretcher().isEnabled();
    });

    audio.join();
    EXPECT_TRUE (wasAudioThread);
    EXPECT_FALSE (enabledThere) << "an engine was made on the audio thread";
    EXPECT_TRUE (looper.isSynchronised());
    EXPECT_EQ (looper.getBeatMultiplierValue(), 4.0);

    ASSERT_TRUE (pumpUntil ([&] { return voice->getStretcher().isEnabled(); }, 5000)) << "the message thread's switch of the engines";
    EXPECT_TRUE (looper.isTempoListenerRegistered());
}

} // namespace
} // namespace vantor::test
