/*
 * Checks how a sampler announces changes to its sounds and how it turns file paths into sample
 * references. Three tests hold a ScopedLoadingState, and two of them count what listeners receive
 * during the scope and after it ends. Another stops and restarts the notifier's timer through the
 * sampler's SuspendableTimer::Manager base. The last two hand paths to parseSampleFile and read
 * the tree it returns. The counting tests pump messages before attaching their listeners, so that
 * notices of the initial load are not counted, and again before comparing counts.
 */
#include "tests/sampler/module/SamplerTestSupport.h"

#include "core/pools/PoolReference.h"
#include "tests/core/pools/PoolTestData.h"

namespace vantor::test
{
namespace
{

struct CountingOtherListener : public Processor::OtherListener
{
    CountingOtherListener (Processor* p) : OtherListener (p, 4) {}
    void otherChange (Processor*) override { ++calls; }
    int calls = 0;
};

// Only changes of the sounds are counted; a changed map reference is accepted and ignored, so it
// cannot disturb the count.
struct CountingMapListener : public SampleMap::Listener
{
    void onMapChanged (const PoolReference&) override {}
    void onSoundsChanged() override { ++calls; }
    int calls = 0;
};

} // namespace

//==============================================================================
TEST_F (SamplerFixture, NestedLoadingScopesAnnounceOnceWhenTheOutermostEnds)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("a.wav"), 0, 127) }));
    // Lets the notices of this load run out before the listeners exist; otherwise a late one would
    // be counted against the scopes below.
    pumpFor (100);

    CountingOtherListener samplerChanges (sampler.get());
    CountingMapListener mapChanges;
    sampler->getSampleMap()->addListener (&mapChanges);

    {
        const ModulatorSampler::ScopedLoadingState outer (*sampler);
        EXPECT_TRUE (sampler->isLoadingSampleMap());

        {
            const ModulatorSampler::ScopedLoadingState inner (*sampler);
            EXPECT_TRUE (sampler->isLoadingSampleMap());
        }

        // The inner scope keeps the flag and stays silent.
        EXPECT_TRUE (sampler->isLoadingSampleMap());
        // Pumping while the outer scope is still open gives a wrongly posted notice time to
        // arrive, so the zeros below mean held back and not merely late.
        pumpFor (150);
        EXPECT_EQ (samplerChanges.calls, 0);
        EXPECT_EQ (mapChanges.calls, 0);
    }

    EXPECT_FALSE (sampler->isLoadingSampleMap());
    ASSERT_TRUE (pumpUntil ([&] { return samplerChanges.calls > 0 && mapChanges.calls > 0; }, 10000));
    // The wait above returns at the first call of each listener. This extra time would let a
    // second announcement come in, so the counts of 1 mean exactly once.
    pumpFor (150);
    EXPECT_EQ (samplerChanges.calls, 1);
    EXPECT_EQ (mapChanges.calls, 1);

    sampler->getSampleMap()->removeListener (&mapChanges);
}

TEST_F (SamplerFixture, ALoadingScopeOutlivingItsSamplerDoesNothing)
{
    // Held by pointer so that its end can be placed after the sampler's. The destructor then runs
    // with its sampler already gone and must not reach into it; the pump afterwards runs whatever
    // it may have posted.
    auto scope = std::make_unique<ModulatorSampler::ScopedLoadingState> (*sampler);
    EXPECT_TRUE (sampler->isLoadingSampleMap());
    sampler.reset();
    scope.reset();
    pumpFor (100);
}

TEST_F (SamplerFixture, SoundsRemovedWhileLoadingAreAnnouncedByTheScope)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("a.wav"), 0, 60), sampleTree (path ("b.wav"), 61, 127) }));
    pumpFor (100);
    ASSERT_EQ (sampler->getNumSounds(), 2);

    CountingOtherListener samplerChanges (sampler.get());

    {
        const ModulatorSampler::ScopedLoadingState loading (*sampler);
        // Index 0 is used twice because the second sound moves down to 0 once the first is
        // deleted. Both deletions fall into one scope and are announced together by a single call.
        sampler->deleteSoundAt (0);
        sampler->deleteSoundAt (0);
        pumpFor (150);
        EXPECT_EQ (samplerChanges.calls, 0);
    }

    EXPECT_EQ (sampler->getNumSounds(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return samplerChanges.calls > 0; }, 10000));
    pumpFor (150);
    EXPECT_EQ (samplerChanges.calls, 1);
}

//==============================================================================
TEST_F (SamplerFixture, SuspensionHoldsTheSampleMapUpdatesUntilResumed)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
    pumpFor (100);
    ASSERT_EQ (sampler->getNumSounds(), 1);

    auto& notifier = sampler->getSampleMap()->getNotifier();
    ASSERT_TRUE (notifier.isTimerRunning());

    // The state is changed through the base class reference, the interface by which a manager of
    // timers is told to suspend or resume.
    SuspendableTimer::Manager& manager = *sampler;
    manager.suspendStateChanged (true);
    EXPECT_FALSE (notifier.isTimerRunning());

    // A batched range change waits while suspended.
    notifier.addPropertyChange (0, SampleIds::SampleStart, 100);
    pumpFor (200);
    // The change to 100 is still in the batch and the sound has not received it: with the timer
    // stopped, nothing takes the batch out. It empties after the resume below.
    EXPECT_FALSE (notifier.getPendingBatch().empty());
    EXPECT_NE ((int) sampler->getSamplerSound (0)->getSampleProperty (SampleIds::SampleStart), 100);

    // Asking twice changes nothing; resuming restarts the stored interval.
    manager.suspendStateChanged (true);
    EXPECT_FALSE (notifier.isTimerRunning());
    manager.suspendStateChanged (false);
    EXPECT_TRUE (notifier.isTimerRunning());
    ASSERT_TRUE (pumpUntil ([&] { return notifier.getPendingBatch().empty(); }, 10000));
}

//==============================================================================
struct SampleFileParsing : public SamplerFixture
{
    // Resolves a project reference and takes its parent folder, so the tests use the same folder
    // the pool references resolve to. The file x.wav only serves to form the reference and need
    // not exist.
    juce::File samplesFolder()
    {
        return PoolReference (&mc, "{PROJECT_FOLDER}x.wav", FileHandlerBase::Samples).getFile().getParentDirectory();
    }
};

TEST_F (SampleFileParsing, AudioFilesGiveTheirMetadataAndReferenceOthersAnInvalidTree)
{
    const auto inside = samplesFolder().getChildFile ("parsed.wav");
    ASSERT_TRUE (samplesFolder().createDirectory());
    // The last two arguments come back from the parser as LoopStart 100 and LoopEnd 2000.
    ASSERT_TRUE (writeWav (inside, 50000, 100, 2000));
    const auto outside = folder.getChildFile ("outside.wav");
    ASSERT_TRUE (writeWav (outside, 50000, 100, 2000));

    const auto parsedInside = sampler->parseSampleFile (inside.getFullPathName());
    ASSERT_TRUE (parsedInside.isValid());
    EXPECT_EQ (parsedInside.getType().toString(), "Metadata");
    EXPECT_EQ (parsedInside["FileName"].toString(), "{PROJECT_FOLDER}parsed.wav");
    EXPECT_EQ ((int) parsedInside["LoopEnabled"], 1);
    EXPECT_EQ ((int) parsedInside["LoopStart"], 100);
    EXPECT_EQ ((int) parsedInside["LoopEnd"], 2000);

    const auto parsedOutside = sampler->parseSampleFile (outside.getFullPathName());
    ASSERT_TRUE (parsedOutside.isValid());
    EXPECT_EQ (parsedOutside["FileName"].toString(), outside.getFullPathName());
    EXPECT_EQ ((int) parsedOutside["LoopEnd"], 2000);

    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto fakeWav = folder.getChildFile ("fake.wav");
    ASSERT_TRUE (fakeWav.replaceWithText ("not audio either"));

    // The three refusals differ: a file of another type, a .wav name around content that is no
    // audio, and a path with no file behind it.
    for (const auto& f : { text, fakeWav, folder.getChildFile ("missing.wav") })
        EXPECT_FALSE (sampler->parseSampleFile (f.getFullPathName()).isValid()) << f.getFileName();
}

TEST_F (SampleFileParsing, PathsThatStepOutOfTheSamplesFolderStayAbsoluteAndRelativePathsGiveNothing)
{
    ASSERT_TRUE (samplesFolder().getChildFile ("sub").createDirectory());
    const auto inside = samplesFolder().getChildFile ("parsed.wav");
    ASSERT_TRUE (writeWav (inside, 50000, 100, 2000));
    const auto beside = samplesFolder().getParentDirectory().getChildFile ("beside.wav");
    ASSERT_TRUE (writeWav (beside, 50000, 100, 2000));
    const auto base = samplesFolder().getFullPathName();

    // Written through the samples folder, resolved outside it: the file name
    // must not become a project reference that leaves the folder.
    const auto escaped = sampler->parseSampleFile (base + "/../beside.wav");
    ASSERT_TRUE (escaped.isValid());
    EXPECT_FALSE (escaped["FileName"].toString().startsWith ("{PROJECT_FOLDER}"));
    EXPECT_TRUE (juce::File (escaped["FileName"].toString()).existsAsFile());

    // Stepping back is no reason for an absolute path by itself: sub/.. ends inside the samples
    // folder again, so the reference comes out in its shortest form.
    const auto stepsBack = sampler->parseSampleFile (base + "/sub/../parsed.wav");
    ASSERT_TRUE (stepsBack.isValid());
    EXPECT_EQ (stepsBack["FileName"].toString(), "{PROJECT_FOLDER}parsed.wav");

    // A path that is not absolute names no file, also when one of that name
    // lies in the working folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // From here "parsed.wav" would resolve to a real file, so a refusal can only come from the
    // path being relative.
    ASSERT_TRUE (samplesFolder().setAsCurrentWorkingDirectory());

    for (const auto* relative : { "parsed.wav", "sub/../parsed.wav", "../beside.wav", "{PROJECT_FOLDER}parsed.wav" })
        EXPECT_FALSE (sampler->parseSampleFile (relative).isValid()) << relative;

    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow. The loop above uses EXPECT, which does not return early, so this line is reached
    // even when a path fails.
    previous.setAsCurrentWorkingDirectory();
}

} // namespace vantor::test
