/*
 * Checks how a text reference becomes a loaded audio sample, and how a multi-channel buffer uses
 * the provider to fill itself from such a reference. The fixture sets up a temporary project and a
 * provider on it; a test writes a file into the project's audio folder and then loads it by
 * reference. Three outcomes are kept apart: a usable sample, a sample that carries an error
 * because the file could not be read, and null when there is nothing to load.
 */
#include "core/pools/PooledAudioFileDataProvider.h"
#include "tests/core/pools/PoolTestData.h"

#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;
using FH = FileHandlerBase;

namespace
{

// Services whose project is a temporary folder, with expansions enabled.
struct ProjectServices : public TestServices
{
    ProjectServices() : TestServices (true) {}

    FileHandlerBase* getProjectHandler() override { return &project; }

    // Built after the TestServices base and destroyed before it, so the services it is given
    // outlive it.
    TestProjectHandler project { this };
};

class PooledAudioFiles : public ::testing::Test
{
protected:
    // Only builds the path, so it also serves for files that are meant to be missing.
    juce::File projectFile (const juce::String& name) { return services.project.getSubDirectory (FH::AudioFiles).getChildFile (name); }

    ProjectServices services;
    // Declared after services, and therefore destroyed first, because it is given a pointer to
    // them.
    MultiChannelAudioBuffer::DataProvider::Ptr provider { new PooledAudioFileDataProvider (&services) };
};

// The file stores 200 as the loop's last sample and the range ends one past it, at 201, which
// makes the loop 101 samples long. The rate of 48000 differs from writeWav's default, so it must
// have come from the file.
TEST_F (PooledAudioFiles, APooledFileComesWithItsRateAndLoop)
{
    ASSERT_TRUE (writeWav (projectFile ("loop.wav"), 1000, 100, 200, 48000.0));

    const auto sample = provider->loadFile ("{AUDIO_FILES}loop.wav");
    ASSERT_NE (sample, nullptr);
    EXPECT_TRUE (sample->isUsable());
    EXPECT_EQ (sample->reference, "{AUDIO_FILES}loop.wav");
    EXPECT_EQ (sample->buffer.getNumChannels(), 2);
    EXPECT_EQ (sample->buffer.getNumSamples(), 1000);
    EXPECT_EQ (sample->sampleRate, 48000.0);

    // The loop end is exclusive.
    EXPECT_EQ (sample->loopRange, juce::Range<int> (100, 201));

    // Without a loop in the file the range stays empty.
    ASSERT_TRUE (writeWav (projectFile ("plain.wav"), 500, 0, 0));
    // The file holds a loop entry from 0 to 0. It counts as no loop, although adding one to the
    // end would give a range of one sample.
    EXPECT_TRUE (provider->loadFile ("{AUDIO_FILES}plain.wav")->loopRange.isEmpty());
}

TEST_F (PooledAudioFiles, NothingToLoadGivesNoSample)
{
    EXPECT_EQ (provider->loadFile (""), nullptr);
    EXPECT_EQ (provider->loadFile ("{AUDIO_FILES}missing.wav"), nullptr);

    // A project reference names an item of the pool's archive, which is empty.
    EXPECT_EQ (provider->loadFile ("{PROJECT_FOLDER}missing.wav"), nullptr);
    EXPECT_EQ (provider->loadFile (projectFile ("missing.wav").getFullPathName()), nullptr);
}

TEST_F (PooledAudioFiles, ABufferLoadsAStereoFileByReference)
{
    ASSERT_TRUE (writeWav (projectFile ("stereo.wav"), 1000, 0, 0, 96000.0));

    MultiChannelAudioBuffer::Ptr buffer = new MultiChannelAudioBuffer();
    // The provider is set before the first load because the buffer gets the file through it.
    buffer->setProvider (provider);

    EXPECT_TRUE (buffer->fromBase64String ("{AUDIO_FILES}stereo.wav"));
    EXPECT_EQ (buffer->getBuffer().getNumChannels(), 2);
    EXPECT_EQ (buffer->getBuffer().getNumSamples(), 1000);
    EXPECT_EQ (buffer->getSampleRate(), 96000.0);
    // What comes back is the reference that was loaded, not encoded audio, so a saved state names
    // the file.
    EXPECT_EQ (buffer->toBase64String(), "{AUDIO_FILES}stereo.wav");

    // Clearing: nothing loads for the empty reference.
    EXPECT_FALSE (buffer->fromBase64String (""));
    EXPECT_TRUE (buffer->isEmpty());
}

// The file exists but cannot be decoded, so the provider returns a sample with an error message
// instead of the null it gives for a missing file.
TEST_F (PooledAudioFiles, AFileNoFormatReadsIsAFailedSampleAndTheSlotKeepsItsReference)
{
    ASSERT_TRUE (projectFile ("broken.wav").replaceWithText ("not audio"));

    const auto sample = provider->loadFile ("{AUDIO_FILES}broken.wav");
    ASSERT_NE (sample, nullptr);
    EXPECT_FALSE (sample->isUsable());
    EXPECT_EQ (sample->r.getErrorMessage(), "broken.wav can't be loaded");

    // A slot holding a good file: the failed load empties it, gives false and
    // keeps the requested reference for the next save.
    ASSERT_TRUE (writeWav (projectFile ("good.wav"), 100, 0, 0));

    MultiChannelAudioBuffer::Ptr buffer = new MultiChannelAudioBuffer();
    buffer->setProvider (provider);
    ASSERT_TRUE (buffer->fromBase64String ("{AUDIO_FILES}good.wav"));

    EXPECT_FALSE (buffer->fromBase64String ("{AUDIO_FILES}broken.wav"));
    EXPECT_TRUE (buffer->isEmpty());
    EXPECT_EQ (buffer->toBase64String(), "{AUDIO_FILES}broken.wav");
}

// The root is looked up in this order: a folder set from outside if it exists, then the audio
// folder of the handler that served the last load, then the project's audio folder.
TEST_F (PooledAudioFiles, PathsAndTheRootFollowTheHandlerThatServedTheLoad)
{
    EXPECT_EQ (provider->getAbsolutePath (""), "");
    // a.wav is never written, so resolving a path does not depend on the file being there.
    EXPECT_EQ (provider->getAbsolutePath ("{AUDIO_FILES}a.wav"), projectFile ("a.wav").getFullPathName());
    EXPECT_EQ (provider->getAbsolutePath ("{PROJECT_FOLDER}a.wav"), ""); // an archive item

    // Before any load: the project's folder.
    EXPECT_EQ (provider->getRootDirectory(), services.project.getSubDirectory (FH::AudioFiles));

    auto* expansion = services.addExpansion ("Lib", 0);
    const auto expansionFile = expansion->getSubDirectory (FH::AudioFiles).getChildFile ("e.wav");
    ASSERT_TRUE (writeWav (expansionFile, 300, 0, 0));

    auto* fresh = new PooledAudioFileDataProvider (&services);
    // This pointer owns the provider, while the raw one gives access to the methods of the derived
    // class.
    MultiChannelAudioBuffer::DataProvider::Ptr keep (fresh);

    EXPECT_EQ (fresh->getFileHandlerForReference ("{EXP::Lib}e.wav"), expansion);
    ASSERT_NE (fresh->loadFile ("{EXP::Lib}e.wav"), nullptr);
    EXPECT_EQ (fresh->getRootDirectory(), expansion->getSubDirectory (FH::AudioFiles));

    // A root set from outside wins while it is an existing folder.
    const auto elsewhere = makeTemporaryFolder ("Elsewhere");
    fresh->setRootDirectory (elsewhere);
    EXPECT_EQ (fresh->getRootDirectory(), elsewhere);

    // The root that was set is not cleared here. Its folder is gone, so the lookup falls back to
    // the expansion that served the last load.
    elsewhere.deleteRecursively();
    EXPECT_EQ (fresh->getRootDirectory(), expansion->getSubDirectory (FH::AudioFiles));
}

} // namespace
