/*
 * Covers what loading a sample map costs in memory and what is reported when its files are
 * missing. The preload tests load maps into a sampler, change the preload size, disk mode, pitch
 * range or sample rate, and read the resulting buffer sizes. The check tests pass hand-built map
 * trees to checkSampleMapFiles, which returns the first problem as a string, or an empty one if
 * there is none, and may show a window. The fixture catches those windows through a replaceable
 * callback. A last test loads a reference to a file that does not exist.
 */
#include "tests/sampler/module/SamplerTestSupport.h"

#include "core/pools/PoolReference.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/module/SampleMapChecks.h"
#include "tests/support/display/RecordingDialogs.h"

namespace vantor::test
{

//==============================================================================
// Preloading and memory.

struct SamplerPreload : public SamplerFixture
{
    // Reads the length of the buffer actually held, not the size asked for, which is why it gives
    // 0 after a purge.
    int preloadOf (int sound, int mic = 0) const
    {
        return sampler->getSamplerSound (sound)->getMicSample (mic)->getPreloadBuffer().getNumSamples();
    }
};

TEST_F (SamplerPreload, TheSlowDiskModeDoublesThePreloadAndPurgingEmptiesIt)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60) }));
    EXPECT_EQ (preloadOf (0), 8192);

    // The doubled size is read after a new preload pass: 2 x 8192 = 16384 samples for the same
    // sound.
    sampler->setPreloadMultiplier (2);
    EXPECT_TRUE (sampler->preloadAllSounds());
    EXPECT_EQ (preloadOf (0), 16384);
    EXPECT_EQ (sampler->getStreamingBufferSize(), 8192);

    // Purging is no failure: the preload pass still returns true, and the sound stays in the map
    // with an empty buffer.
    sampler->setAttribute (ModulatorSampler::Purged, 1.0f, dispatch::dontSendNotification);
    EXPECT_TRUE (sampler->preloadAllSounds());
    EXPECT_EQ (preloadOf (0), 0);
}

TEST_F (SamplerPreload, DiskModeChangesReachTheSamplersOnce)
{
    // After release the fixture's own pointer is null, so the rest of the test works through s.
    // The sampler has to sit in the main controller's tree for the sample manager's disk mode to
    // reach it.
    mc.getRoot().getHandler()->add (sampler.release(), nullptr);
    auto* s = dynamic_cast<ModulatorSampler*> (mc.getRoot().getHandler()->getProcessor (0));
    ASSERT_NE (s, nullptr);

    s->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60) }));
    auto& manager = mc.getSampleManager();

    manager.setDiskMode (1);
    EXPECT_EQ (s->getPreloadMultiplier(), 2);
    EXPECT_EQ (s->getSamplerSound (0)->getMicSample (0)->getPreloadBuffer().getNumSamples(), 16384);

    // Once: a second call with the same mode leaves a changed preload alone.
    s->getSamplerSound (0)->getMicSample (0)->setPreloadSize (4000, true);
    manager.setDiskMode (1);
    EXPECT_EQ (s->getSamplerSound (0)->getMicSample (0)->getPreloadBuffer().getNumSamples(), 4000);

    // A real change of mode does preload again: the multiplier returns to 1 and the marker of 4000
    // gives way to 8192.
    manager.setDiskMode (0);
    EXPECT_EQ (s->getPreloadMultiplier(), 1);
    EXPECT_EQ (s->getSamplerSound (0)->getMicSample (0)->getPreloadBuffer().getNumSamples(), 8192);
}

TEST_F (SamplerPreload, DeferredPreloadsRunWhenTheDeferralEnds)
{
    mc.getRoot().getHandler()->add (sampler.release(), nullptr);
    auto* s = dynamic_cast<ModulatorSampler*> (mc.getRoot().getHandler()->getProcessor (0));
    auto& manager = mc.getSampleManager();

    // A sampler without sounds asks for nothing.
    manager.setPreloadingDeferred (true);
    s->refreshPreloadSizes();
    EXPECT_FALSE (s->isPreloadPending());

    // Deferral is switched off for the load so that the sound gets its normal preload of 8192, the
    // value the deferred change is compared with.
    manager.setPreloadingDeferred (false);
    s->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60) }));

    manager.setPreloadingDeferred (true);
    // The new size is accepted at once, but its reading is only marked as pending: the buffer
    // keeps its 8192 samples until the manager works through the waiting samplers.
    s->setAttribute (ModulatorSampler::PreloadSize, 4000.0f, dispatch::dontSendNotification);
    EXPECT_TRUE (s->isPreloadPending());
    EXPECT_EQ (s->getSamplerSound (0)->getMicSample (0)->getPreloadBuffer().getNumSamples(), 8192);

    manager.reloadPendingSamplers();
    EXPECT_FALSE (s->isPreloadPending());
    EXPECT_EQ (s->getSamplerSound (0)->getMicSample (0)->getPreloadBuffer().getNumSamples(), 4000);
}

TEST_F (SamplerPreload, MemoryCountsStreamingBuffersAndPreloadsAndHighPitchesGrowTheSharedBuffer)
{
    // Widened to 64 bits so that the byte count multiplied by it below is not computed in int.
    const auto voices = (juce::int64) sampler->getNumVoices();

    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60) }));
    const auto preloadBytes = sampler->getSamplerSound (0)->getMicSample (0)->getMemoryUsage();
    EXPECT_GT (preloadBytes, 0);
    EXPECT_EQ (sampler->getMemoryUsage(), 16 * 1 * 4096 * voices + preloadBytes);
    EXPECT_TRUE (sampler->getTemporaryVoiceBuffer().isFloatingPoint());
    // A block at ratio 8 and the few samples read after it.
    const auto extra = StreamingSamplerVoice::extraSamplesPerBlock;
    // The lower limit of the shared buffer: the top key 60 is the root and needs only ratio 1, yet
    // the buffer holds 512 x 8 = 4096 samples and the extra ones.
    EXPECT_EQ (sampler->getTemporaryVoiceBuffer().getNumSamples(), 512 * 8 + extra);
    EXPECT_EQ (sampler->getStretchScratchBuffer().getNumSamples(), 512 * 8);

    // 40 semitones above the root: the ratio is above 8.
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 100) }));
    const auto ratio = std::pow (2.0, 40.0 / 12.0);
    // Above ratio 8 the buffer follows the pitch with a margin of a fifth: 2^(40/12) is about
    // 10.08, and 512 x 10.08 x 1.2 rounds to 6193 samples.
    EXPECT_EQ (sampler->getTemporaryVoiceBuffer().getNumSamples(), juce::roundToInt (512 * ratio * 1.2) + extra);

    // A sample's rate against the sampler's counts too (twice the rate:
    // twice the step; a new rate of the sampler sizes the buffer again, the
    // map kept), up to eight octaves.
    writeAudioFile (folder.getChildFile ("fast.wav"), makeRampAudio (2, 1000), 88200.0);
    auto lowRoot = sampleTree (path ("fast.wav"), 0, 127);
    // With the root at 0 the top key 127 lies 127 semitones above it, far enough to run into the
    // upper limit.
    lowRoot.setProperty ("Root", 0, nullptr);

    // Row one: 36 semitones give 8, the file's double rate makes it 16, and 512 x 16 x 1.2 rounds
    // to 9830. Row two: the sampler at 22050 doubles that to 32, so 19661. Row three would need a
    // ratio in the thousands and stops at 256, which is taken without the margin. The rows depend
    // on their order, since row two has no sample and keeps the map of row one.
    const struct
    {
        const char* name;
        juce::ValueTree sample;
        double sampleRate;
        int expected;
    } rates[] = {
        { "36 semitones up at twice the rate", sampleTree (path ("fast.wav"), 0, 96), 44100.0, 9830 },
        { "the sampler prepared at half its rate", {}, 22050.0, 19661 },
        { "127 semitones up at four times the rate", lowRoot, 22050.0, 512 * 256 },
    };

    for (const auto& c : rates)
    {
        SCOPED_TRACE (c.name);
        // Preparing comes before the load, so a newly loaded map is sized against the new rate.
        // For the row without a sample this call alone must resize the buffer.
        sampler->prepareToPlay (c.sampleRate, 512);

        if (c.sample.isValid())
            sampler->getSampleMap()->load (mapOf ({ c.sample.createCopy() }));

        EXPECT_EQ (sampler->getTemporaryVoiceBuffer().getNumSamples(), c.expected + extra);
    }
}

// A map loaded before the sampler's first prepare (an instance restoring its
// preset): the memory figure and the shared buffers wait for that prepare,
// which makes them as for a map loaded after it: preloads and streaming
// buffers counted, the buffer sized for the highest pitch of the map's
// sounds (40 semitones above the root), at once ready to play.
TEST_F (SamplerPreload, AMapLoadedBeforeTheFirstPrepareIsCountedAndSizedByThatPrepare)
{
    const auto extra = StreamingSamplerVoice::extraSamplesPerBlock;
    const auto highest = juce::roundToInt (512 * std::pow (2.0, 40.0 / 12.0) * 1.2) + extra;

    // Built by hand because the fixture's sampler is already prepared; this one has no sample rate
    // or block size yet when its map is loaded.
    ModulatorSampler fresh (&mc, "Fresh", 16);
    fresh.getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60), sampleTree (path ("long.wav"), 61, 100) }));
    ASSERT_EQ (fresh.getNumSounds(), 2);
    EXPECT_EQ (fresh.getMemoryUsage(), 0) << "nothing is counted before the sizes are known";

    fresh.prepareToPlay (44100.0, 512);
    const auto voices = (juce::int64) fresh.getNumVoices();
    juce::int64 preloadBytes = 0;

    // Both sounds use the same file, and the expected total adds the usage each of them reports.
    for (int i = 0; i < fresh.getNumSounds(); ++i)
        preloadBytes += fresh.getSamplerSound (i)->getMicSample (0)->getMemoryUsage();

    EXPECT_GT (preloadBytes, 0);
    EXPECT_EQ (fresh.getMemoryUsage(), 16 * 1 * 4096 * voices + preloadBytes);
    EXPECT_EQ (fresh.getTemporaryVoiceBuffer().getNumSamples(), highest);
    EXPECT_TRUE (fresh.getTemporaryVoiceBuffer().isFloatingPoint());

    // The fixture's sampler, prepared first, comes to the same.
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60), sampleTree (path ("long.wav"), 61, 100) }));
    EXPECT_EQ (sampler->getTemporaryVoiceBuffer().getNumSamples(), highest);
    EXPECT_EQ (sampler->getMemoryUsage(), fresh.getMemoryUsage());
}

TEST_F (SamplerPreload, ADisabledMicPositionIsPurgedInsteadOfPreloaded)
{
    auto s = sampleTree ({}, 0, 60);

    writeAudioFile (folder.getChildFile ("long2.wav"), makeRampAudio (2, 40000));

    // A sample with several mic positions carries one "file" child for each, in the order of
    // MicPositions: long.wav becomes mic 0 and long2.wav mic 1.
    for (auto* f : { "long.wav", "long2.wav" })
    {
        juce::ValueTree mic ("file");
        mic.setProperty ("FileName", path (f), nullptr);
        s.appendChild (mic, nullptr);
    }

    auto map = mapOf ({ s });
    map.setProperty ("MicPositions", "Close;Room;", nullptr);
    sampler->getSampleMap()->load (map);
    ASSERT_EQ (sampler->getNumMicPositions(), 2);

    // Mic 1 is disabled after the map has loaded, so it is the following preload pass that has to
    // purge it while mic 0 stays loaded.
    sampler->getChannelData (1).enabled.store (false);
    EXPECT_TRUE (sampler->preloadAllSounds());
    EXPECT_FALSE (sampler->getSamplerSound (0)->getMicSample (0)->isPurged());
    EXPECT_TRUE (sampler->getSamplerSound (0)->getMicSample (1)->isPurged());
}

//==============================================================================
// The file check of sample maps.

struct SampleMapCheck : public SamplerSoundFixture
{
    // Sends the check's message windows into a list, each as title|text|icon, so tests can count
    // and compare them without a display.
    SampleMapCheck()
    {
        setSampleMapMessageWindow ([this] (const juce::String& title, const juce::String& text, int icon)
                                   {
                                       windows.add (title + "|" + text + "|" + juce::String (icon));
                                   });
    }

    // The callback captures this fixture and is installed outside it, so it must be taken out
    // before the fixture goes.
    ~SampleMapCheck() override { setSampleMapMessageWindow (nullptr); }

    // Builds a map with one sample. A single file name is stored on the sample itself; several
    // become "file" children, one for each mic position. The monolith tests pass a save mode of 2,
    // the file tests keep 0.
    static juce::ValueTree map (const juce::String& mics, std::initializer_list<juce::String> files, int saveMode = 0)
    {
        juce::ValueTree m ("samplemap");
        m.setProperty ("ID", "Piano/Soft", nullptr);
        m.setProperty ("SaveMode", saveMode, nullptr);
        m.setProperty ("MicPositions", mics, nullptr);

        juce::ValueTree s ("sample");

        if (files.size() == 1)
            s.setProperty ("FileName", *files.begin(), nullptr);
        else
            for (const auto& f : files)
            {
                juce::ValueTree mic ("file");
                mic.setProperty ("FileName", f, nullptr);
                s.appendChild (mic, nullptr);
            }

        m.appendChild (s, nullptr);
        return m;
    }

    juce::File root = makeTemporaryFolder ("checkroot");
    juce::StringArray windows;
};

// Without a front end's window the message is the engine's message window,
// posted to the message thread: the check never waits for it.
TEST_F (SampleMapCheck, WithoutAFrontEndsWindowTheMessageIsPostedToTheEnginesWindow)
{
    // The recording handler shows windows: the engine's message window is
    // made, which needs a display.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // Takes out the recorder the fixture installed, so the check falls back to the engine's
    // window. That is also why the fixture's list must still be empty at the end.
    setSampleMapMessageWindow (nullptr);
    test::RecordingDialogs dialogs;
    // Declared after the recorder and therefore destroyed before it, so the handler is gone by the
    // time the recorder ends.
    const platform::ScopedDialogHandler scope (dialogs);

    const auto absolute = path ("a.wav");
    EXPECT_EQ (checkSampleMapFiles (&mc, map ("Close;Room;", { absolute, absolute }), root, {}), absolute);
    // Nothing has been pumped yet: the check has already returned its result while the window is
    // still waiting on the message thread.
    EXPECT_TRUE (dialogs.alerts.empty());

    ASSERT_TRUE (test::pumpUntil ([&] { return ! dialogs.alerts.empty(); }, 5000)) << "the message window";
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Absolute File path detected");
    EXPECT_EQ (dialogs.alerts[0].buttons, juce::StringArray ({ "OK" }));
    EXPECT_TRUE (windows.isEmpty());
}

TEST_F (SampleMapCheck, FileMapsReportTheFirstMissingOrAbsoluteSample)
{
    const PoolReference projectRef (&mc, "{PROJECT_FOLDER}x.wav", FileHandlerBase::Samples);
    const auto resolved = projectRef.getFile().getFullPathName();
    const auto absolute = path ("a.wav");

    // The existing list holds the full paths the check takes as present. The file x.wav is never
    // created here, so whether it is found depends on that list alone.
    struct Case
    {
        juce::ValueTree tree;
        juce::StringArray existing;
        juce::String expected;
        int windows;
    };

    const Case cases[] = {
        { juce::ValueTree(), {}, "", 0 },
        { juce::ValueTree ("samplemap"), {}, "", 0 },
        // One mic position: an absolute path is returned without a window.
        { map ("Close;", { absolute }), {}, absolute, 0 },
        // Several: with the window.
        { map ("Close;Room;", { "{PROJECT_FOLDER}x.wav", absolute }), { resolved }, absolute, 1 },
        { map ("Close;", { "{PROJECT_FOLDER}x.wav" }), {}, resolved, 0 },
        { map ("Close;", { "{PROJECT_FOLDER}x.wav" }), { resolved }, "", 0 },
        // No mic names and no mic children: the sample itself is checked.
        { map ("", { "{PROJECT_FOLDER}x.wav" }), {}, resolved, 0 },
    };

    for (const auto& c : cases)
    {
        windows.clear();
        EXPECT_EQ (checkSampleMapFiles (&mc, c.tree, root, c.existing), c.expected) << c.tree.toXmlString();
        EXPECT_EQ (windows.size(), c.windows) << c.tree.toXmlString();
    }

    ASSERT_EQ (checkSampleMapFiles (&mc, map ("Close;Room;", { absolute, absolute }), root, {}), absolute);
    EXPECT_TRUE (windows[windows.size() - 1].startsWith ("Absolute File path detected|The sample " + absolute + " is a absolute path"));
    EXPECT_TRUE (windows[windows.size() - 1].endsWith ("|3"));

    // The result is not always a path: with the root folder missing, this text is returned even
    // though the map also holds an absolute sample.
    EXPECT_EQ (checkSampleMapFiles (&mc, map ("Close;", { absolute }), root.getChildFile ("none"), {}),
               "Sample Root folder does not exist");
}

TEST_F (SampleMapCheck, MonolithMapsLookForEveryPartOfEveryMicPosition)
{
    // The file name comes from the map's ID with the slash turned into an underscore, then .ch and
    // the mic position counted from 1. An empty file is enough, as only its existence matters, and
    // the sample names x and y play no part.
    root.getChildFile ("Piano_Soft.ch1").create();
    EXPECT_EQ (checkSampleMapFiles (&mc, map ("A;B;", { "x", "y" }, 2), root, {}), root.getChildFile ("Piano_Soft.ch2").getFullPathName());

    root.getChildFile ("Piano_Soft.ch2").create();
    EXPECT_EQ (checkSampleMapFiles (&mc, map ("A;B;", { "x", "y" }, 2), root, {}), "");

    // Split parts.
    auto split = map ("A;B;", { "x", "y" }, 2);
    // Two parts for each of two mic positions make four files, with a letter after the position.
    // The unsplit .ch1 and .ch2 created above no longer count.
    split.setProperty ("MonolithSplitAmount", 2, nullptr);

    for (auto* f : { "Piano_Soft.ch1a", "Piano_Soft.ch1b", "Piano_Soft.ch2a" })
        root.getChildFile (f).create();

    EXPECT_EQ (checkSampleMapFiles (&mc, split, root, {}), root.getChildFile ("Piano_Soft.ch2b").getFullPathName());
    root.getChildFile ("Piano_Soft.ch2b").create();
    EXPECT_EQ (checkSampleMapFiles (&mc, split, root, {}), "");

    // A renamed monolith.
    auto renamed = map ("A;", { "x" }, 2);
    // The reference takes the place of the ID in the file name: Piano_Soft.ch1 exists by now, yet
    // Other.ch1 is reported.
    renamed.setProperty ("MonolithReference", "Other", nullptr);
    EXPECT_EQ (checkSampleMapFiles (&mc, renamed, root, {}), root.getChildFile ("Other.ch1").getFullPathName());
    root.getChildFile ("Other.ch1").create();
    EXPECT_EQ (checkSampleMapFiles (&mc, renamed, root, {}), "");
}

} // namespace vantor::test

namespace vantor::test
{

// A reference whose pool entry cannot be loaded.
TEST_F (SamplerPreload, AMissingMapLeavesAnEmptyMapAndNotifiesOnce)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60) }));
    ASSERT_EQ (sampler->getNumSounds(), 1);

    RecordingMapListener listener;
    // A condition that is never true makes this a plain wait of 100 ms, which lets the first
    // load's notices pass before the listener is added.
    pumpUntil ([] { return false; }, 100);
    sampler->getSampleMap()->addListener (&listener);

    const PoolReference missing (&mc, folder.getChildFile ("Missing.xml").getFullPathName(), FileHandlerBase::SampleMaps);
    sampler->loadSampleMap (missing);
    EXPECT_EQ (sampler->getNumSounds(), 0);
    EXPECT_EQ (sampler->getSampleMap()->getValueTree().getNumChildren(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return listener.mapChanges == 1; }));
    // Gives a second notice time to arrive after the first, so the count below stands for exactly
    // one.
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (listener.mapChanges, 1);

    // The listener is a local, so it is unregistered before it goes. Since it was added only
    // EXPECT checks have run, so a failed one still gets here.
    sampler->getSampleMap()->removeListener (&listener);
}

} // namespace vantor::test
