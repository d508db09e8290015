// The scripted waveform's sampler listener: the sound it shows (the last
// started voice's, or the one at its index), the areas it refreshes, the
// range the user drags written back into the sound as one undo step, and
// the map's changes on another thread carried out on the message thread.

#include "sampler/streaming/SampleThreadPool.h"
#include "tests/ui/support/PeerEvents.h"
#include "tests/ui/views/audio/SamplerWaveformTestSupport.h"
#include "ui/interface/displays/AudioWaveformWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

namespace
{

using SamplerListener = ScriptCreatedComponentWrappers::AudioWaveformWrapper::SamplerListener;
using Range = juce::Range<int>;

// Joins a sampler and its waveform, both from the base class, with the listener under test.
// Changes travel both ways: voices, the index and sound properties decide what the waveform shows,
// and a dragged area is written back into the sound. Area 0 is the play range, area 2 the loop.
struct AudioWaveformSamplerListener : public WaveformSampler
{
    AudioWaveformSamplerListener()
    {
        waveform->getSampleArea (0)->setAreaEnabled (true);
        // The listener gets plain pointers and owns neither object, so both have to outlive it.
        listener = std::make_unique<SamplerListener> (sampler.get(), waveform.get());
    }

    // Lets the listener go while the base class still has the waveform and sampler it points to.
    ~AudioWaveformSamplerListener() override { listener.reset(); }

    // Shows the sound at the index as the wrapper does.
    void showIndex (int index)
    {
        // The index -1 means following the playback; any other index fixes the sound. Both fields
        // must be set before showIndexedSound is called.
        listener->sampleIndex = index;
        listener->followsPlayback = index == -1;
        listener->showIndexedSound();
    }

    // The user releases the play range's edge at the new range.
    void drag (Range newRange)
    {
        // The order matters: the area has its new range and is the current one before the message
        // goes out, as the message itself carries neither.
        auto* area = waveform->getSampleArea (0);
        area->setSampleRange (newRange);
        waveform->setCurrentArea (area);
        waveform->sendAreaChangedMessage();
    }

    int property (int soundIndex, const char* id) const { return sound (soundIndex)->getPropertyAsInt (id); }

    std::unique_ptr<SamplerListener> listener;
};

// Writes straight into the sound's data without an undo manager, so preparing a test leaves no
// undo steps behind.
void setAll (ModulatorSamplerSound& s, std::initializer_list<std::pair<const char*, int>> values)
{
    for (const auto& [id, v] : values)
        s.getData().setProperty (id, v, nullptr);
}

// The map's changes on another thread.
using AudioWaveformSamplerListenerThreads = AudioWaveformSamplerListener;

} // namespace

TEST_F (AudioWaveformSamplerListener, FollowingThePlaybackShowsTheLastStartedVoicesSound)
{
    startNote (64);
    // The new sound arrives through the message loop and not during startNote, so the test waits
    // for it.
    ASSERT_TRUE (pumpUntil ([&] { return waveform->getCurrentSound() == sound (2); })) << "waited for the voice's sound";

    startNote (62);
    ASSERT_TRUE (pumpUntil ([&] { return waveform->getCurrentSound() == sound (1); })) << "waited for the next voice's sound";
    EXPECT_EQ (listener->currentSound.get(), sound (1));
}

TEST_F (AudioWaveformSamplerListener, AVoiceStartedBeforeTheListenerWasMadeIsShownAtOnce)
{
    // Takes the listener away first, so the note starts with nobody to hear it. The waveform is
    // still empty after 100 ms, which shows that nothing else fills it.
    listener.reset();
    startNote (60);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_EQ (waveform->getCurrentSound(), nullptr);

    // The interface opened while the voice plays.
    listener = std::make_unique<SamplerListener> (sampler.get(), waveform.get());
    // Checked without running the message loop, so the constructor itself must have looked up the
    // playing voice.
    EXPECT_EQ (waveform->getCurrentSound(), sound (0));
    EXPECT_EQ (listener->currentSound.get(), sound (0));
}

TEST_F (AudioWaveformSamplerListener, AnIndexShowsThatSoundAndIgnoresTheVoices)
{
    showIndex (3);
    EXPECT_EQ (waveform->getCurrentSound(), sound (3));

    startNote (60);
    // Something that should not happen can only be given time: within these 100 ms a listener
    // following the voices would have switched to sound 0.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (waveform->getCurrentSound(), sound (3));

    // An index beyond the map shows nothing.
    showIndex (9);
    EXPECT_EQ (waveform->getCurrentSound(), nullptr);
}

TEST_F (AudioWaveformSamplerListener, DraggingALoopedRangeKeepsTheLoopInsideAndUndoesAsOneStep)
{
    showIndex (0);
    // The loop of 1500 ... 45000 lies partly outside the coming range 2000 ... 40000, so both of
    // its ends have to move.
    setAll (*sound (0), { { "SampleStart", 1000 }, { "SampleEnd", 50000 }, { "LoopEnabled", 1 }, { "LoopStart", 1500 }, { "LoopEnd", 45000 } });
    auto* um = mc.getControlUndoManager();
    ASSERT_NE (um, nullptr);
    // Starts from an empty history, so the undo below can only take back the drag.
    um->clearUndoHistory();

    drag ({ 2000, 40000 });

    EXPECT_EQ (property (0, "SampleStart"), 2000);
    EXPECT_EQ (property (0, "SampleEnd"), 40000);
    EXPECT_EQ (property (0, "LoopStart"), 2000);
    EXPECT_EQ (property (0, "LoopEnd"), 40000);
    // The loop's area on the waveform follows as well, not only the stored properties.
    EXPECT_EQ (waveform->getSampleArea (2)->getSampleRange(), Range (2000, 40000));

    // One undo brings back all four values. Separate steps for range and loop would leave some of
    // them changed.
    ASSERT_TRUE (um->undo());
    EXPECT_EQ (property (0, "SampleStart"), 1000);
    EXPECT_EQ (property (0, "SampleEnd"), 50000);
    EXPECT_EQ (property (0, "LoopStart"), 1500);
    EXPECT_EQ (property (0, "LoopEnd"), 45000);
}

TEST_F (AudioWaveformSamplerListener, DraggingWithoutALoopChangesOnlyTheRange)
{
    showIndex (0);
    // With LoopEnabled at 0 the loop points are kept as they are, ready for when the loop is
    // switched on.
    setAll (*sound (0), { { "SampleStart", 1000 }, { "SampleEnd", 50000 }, { "LoopEnabled", 0 }, { "LoopStart", 3000 }, { "LoopEnd", 30000 } });

    drag ({ 2000, 40000 });

    EXPECT_EQ (property (0, "SampleStart"), 2000);
    EXPECT_EQ (property (0, "SampleEnd"), 40000);
    EXPECT_EQ (property (0, "LoopStart"), 3000);
    EXPECT_EQ (property (0, "LoopEnd"), 30000);
}

TEST_F (AudioWaveformSamplerListener, TheMouseDraggingThePlayRangesEndWritesTheNewEnd)
{
    // The edge is dragged in a real window, which needs a display.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    showIndex (0);
    waveform->setIsOnInterface (true);
    waveform->addToDesktop (0);
    waveform->setVisible (true);

    // 60000 samples over 600 px: the end 200 px to the left lies at 40000.
    auto& edge = waveform->getSampleArea (0)->getRightEdge();
    // Grabs the edge at its centre. One pixel stands for 60000 / 600 = 100 samples, so 200 pixels
    // to the left take 20000 samples off the end.
    ASSERT_TRUE (dragBy (edge, { edge.getWidth() / 2, edge.getHeight() / 2 }, -200));

    // The tolerance of 100 samples is one pixel of movement.
    EXPECT_NEAR (property (0, "SampleEnd"), 40000, 100);
    EXPECT_EQ (property (0, "SampleStart"), 0);
    EXPECT_EQ (waveform->getSampleArea (0)->getSampleRange().getEnd(), property (0, "SampleEnd"));
    waveform->removeFromDesktop();
}

TEST_F (AudioWaveformSamplerListener, OnlyAPropertyOfTheShownSoundRefreshesTheAreas)
{
    showIndex (0);
    auto* play = waveform->getSampleArea (0);
    // A marker range that no sound here has: as long as it stays, no refresh has taken place.
    play->setSampleRange ({ 5, 6 });

    // Another sound than the shown one changes, and 150 ms are allowed for a wrong refresh to
    // arrive.
    sound (1)->setSampleProperty ("SampleStart", 300, false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_EQ (play->getSampleRange(), Range (5, 6));

    // The same change on the shown sound overwrites the marker, which also proves that the wait
    // above could have noticed a refresh.
    sound (0)->setSampleProperty ("SampleStart", 300, false);
    ASSERT_TRUE (pumpUntil ([&] { return play->getSampleRange().getStart() == 300; })) << "waited for the refresh";
}

TEST_F (AudioWaveformSamplerListenerThreads, AMapClearedOnAnotherThreadWhileTheWaveformPaintsLeavesNoSound)
{
    showIndex (2);
    ASSERT_EQ (waveform->getCurrentSound(), sound (2));
    // The release marker is drawn as well, with the sound's release options.
    sound (2)->getData().setProperty ("ReleaseStart", 20000, nullptr);

    const auto messageThread = juce::Thread::getCurrentThreadId();

    // A job of the engine's sample-loading thread.
    struct ClearJob : public SampleThreadPool::Job
    {
        explicit ClearJob (SampleMap& m) : Job ("Clear"), map (m) {}

        JobStatus runJob() override
        {
            map.clear (juce::sendNotificationSync);
            cleared.store (true);
            return jobHasFinished;
        }

        SampleMap& map;
        std::atomic<bool> cleared { false };
    };

    // The pool gets a plain pointer, so this shared pointer keeps the job and its flag alive while
    // the test reads them.
    auto job = std::make_shared<ClearJob> (*sampler->getSampleMap());
    mc.getSampleManager().getGlobalSampleThreadPool()->addJob (job.get());
    auto& cleared = job->cleared;

    juce::Image image (juce::Image::ARGB, 600, 200, true);

    // A limit of 10 seconds, so a job that never runs fails the test instead of hanging it.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // Paints without a pause so that the clear falls into the middle of drawing. The loop
    // dispatches no messages, so work posted by the clear waits until pumpUntil below.
    while (! cleared.load() && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::Graphics g (image);
        waveform->paintEntireComponent (g, false);
    }

    ASSERT_TRUE (cleared.load()) << "waited for the map to be cleared on the sample-loading thread";
    EXPECT_EQ (juce::Thread::getCurrentThreadId(), messageThread);
    ASSERT_TRUE (pumpUntil ([&] { return waveform->getCurrentSound() == nullptr; })) << "waited for the cleared map on the message thread";
    EXPECT_EQ (listener->currentSound, nullptr);

    // Paints once more with no sound to show, the state in which the waveform is left.
    juce::Graphics g (image);
    waveform->paintEntireComponent (g, false);
}

TEST_F (AudioWaveformSamplerListenerThreads, TheMapsGammaChangedOnAnotherThreadWhileWaveformsComeAndGo)
{
    // The loading thread edits the map's tree while the message thread
    // shows sounds, makes and deletes waveforms: the waveform keeps no
    // listener on that tree, and follows the gamma at its next tick.
    auto map = sampler->getSampleMap()->getValueTree();
    std::atomic<bool> stop { false };
    std::atomic<bool> done { false };

    std::thread loader ([&]
    {
        // Runs the gamma through 1 ... 7 until told to stop. The last write after the loop is
        // always 3, which gives the test a known value at the end.
        for (int i = 0; ! stop.load(); ++i)
            map.setProperty (SampleIds::CrossfadeGamma, 1.0 + (i % 7), nullptr);

        map.setProperty (SampleIds::CrossfadeGamma, 3.0, nullptr);
        done.store (true);
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 3000;

    // Ends after 300 rounds or 3 seconds, whichever comes first, so a slow machine does not
    // stretch the test.
    for (int i = 0; i < 300 && juce::Time::getMillisecondCounter() < deadline; ++i)
    {
        // Lives for a single round, so a waveform is made and deleted again and again while the
        // tree changes. The fixture's own one switches between a sound and none.
        auto other = std::make_unique<SamplerSoundWaveform> (sampler.get());
        other->setSoundToDisplay (sound (i % 4));
        waveform->setSoundToDisplay (sound ((i + 1) % 4));
        waveform->setSoundToDisplay (nullptr);
    }

    // Must come before the join, as the thread loops until it sees the flag.
    stop.store (true);
    loader.join();
    ASSERT_TRUE (done.load()) << "waited for the other thread's last gamma change";

    waveform->setSoundToDisplay (sound (1));
    // Calls the tick directly instead of waiting for the timer. Area 3 then has to carry the
    // thread's last gamma.
    waveform->timerCallback();
    EXPECT_EQ (waveform->getSampleArea (3)->getGamma(), 3.0f);
}

TEST_F (AudioWaveformSamplerListenerThreads, AListenerGoneBeforeItsPostedWorkRunsDropsIt)
{
    showIndex (1);

    // The thread is joined without running the message loop, so the lookup it posted is still
    // waiting when the listener is deleted.
    std::thread loader ([&] { sampler->getSampleMap()->clear (juce::sendNotificationSync); });
    loader.join();

    listener.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // The waveform still has sound 1: the posted work ran into a missing listener and did nothing.
    // Had it run, the cleared map would have left the waveform empty.
    EXPECT_NE (waveform->getCurrentSound(), nullptr) << "the posted lookup ran without its listener";
}

} // namespace vantor::test
