#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "frontend/threads/SampleManager.h"
#include "frontend/controller/OverlayMessageBroadcaster.h"
#include "tests/core/pools/PoolTestData.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// A sample-map pool archive (as the plug-in ships it) holding one map with
// one sample of the sample folder.
std::unique_ptr<juce::InputStream> archiveWithMapNamingSample (const juce::String& mapName, const juce::String& sampleName)
{
    juce::ValueTree sample ("sample");
    sample.setProperty ("FileName", "{PROJECT_FOLDER}" + sampleName, nullptr);
    sample.setProperty ("Root", 60, nullptr);
    sample.setProperty ("LoKey", 0, nullptr);
    sample.setProperty ("HiKey", 127, nullptr);

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", mapName, nullptr);
    map.setProperty ("SaveMode", 0, nullptr);
    map.appendChild (sample, nullptr);

    const auto mapFile = FrontendHandler::getAppDataDirectory().getChildFile ("TestMaps").getChildFile (mapName + ".xml");
    mapFile.getParentDirectory().createDirectory();
    if (! map.createXml()->writeTo (mapFile))
        return nullptr;

    // The map file enters a scratch instance's pool, which writes the archive.
    auto scratch = test::createProcessor();
    auto& pool = scratch->getSampleManager().getProjectHandler().getPoolCollection()->getSampleMapPool();

    if (! pool.loadFromReference (test::sampleMapFileReference (mapFile), PoolBase::FindOrLoadKeep))
        return nullptr;

    juce::MemoryBlock archive;

    if (! pool.getDataProvider()->writePool (new juce::MemoryOutputStream (archive, false)).wasOk())
        return nullptr;

    return std::make_unique<juce::MemoryInputStream> (archive, true);
}

// Points the link file at another sample folder for the scope and puts the
// old link back afterwards.
struct ScopedSampleLink
{
    explicit ScopedSampleLink (const juce::String& linkText)
    {
        hadLink = link.loadFileAsData (previous);

        if (linkText.isNotEmpty())
            active = link.replaceWithText (linkText);
    }

    ~ScopedSampleLink()
    {
        if (hadLink)
            link.replaceWithData (previous.getData(), previous.getSize());
        else
            link.deleteFile();
    }

    const juce::File link { FrontendHandler::getSampleLinkFile() };
    juce::MemoryBlock previous;
    bool hadLink = false;
    bool active = true;
};

TEST (SampleReferenceCheck, AMissingSampleShowsTheOverlayAndHoldsHostProcessing)
{
    enum class Expect
    {
        Found,
        SampleNamed,
        FolderMissing
    };

    // A regular file in the way of a folder: the link names a folder that
    // cannot be created.
    const auto blocker = FrontendHandler::getAppDataDirectory().getChildFile ("NotAFolder");
    ASSERT_TRUE (blocker.replaceWithText ("a file"));
    const auto uncreatableFolder = blocker.getChildFile ("Samples").getFullPathName();

    struct Case
    {
        const char* mapName;
        const char* sampleName;
        bool sampleExists;
        juce::String linkText; // empty: the sample folder as it is
        Expect expect;
    };

    const Case cases[] = {
        { "MissingMap", "missing.wav", false, {}, Expect::SampleNamed },
        { "CompleteMap", "present.wav", true, {}, Expect::Found },
        { "FolderCannotBeMade", "missing.wav", false, uncreatableFolder, Expect::FolderMissing },
        { "LinkNamesNoFolder", "missing.wav", false, "no absolute path", Expect::FolderMissing },
    };

    for (const auto& c : cases)
    {
        const auto sampleFile = FrontendHandler::getSampleLocationForCompiledPlugin().getChildFile (c.sampleName);

        if (c.sampleExists)
            ASSERT_TRUE (sampleFile.replaceWithText ("not audio; only its presence counts"));
        else
            ASSERT_FALSE (sampleFile.exists());

        auto project = EmbeddedProject::open();
        project.sampleMapPool = archiveWithMapNamingSample (c.mapName, c.sampleName);
        ASSERT_NE (project.sampleMapPool, nullptr) << c.mapName;

        const ScopedSampleLink link (c.linkText);
        ASSERT_TRUE (link.active) << c.mapName;
        ASSERT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin().isDirectory(), c.expect != Expect::FolderMissing)
            << c.mapName;

        std::unique_ptr<FrontendProcessor> processor (FrontendProcessor::create (std::move (project)));
        auto& handler = processor->getSampleManager().getProjectHandler();

        const auto stateBefore = processor->getCurrentOverlayState();
        ASSERT_NE (stateBefore, OverlayMessageBroadcaster::SamplesNotFound) << c.mapName;
        ASSERT_FALSE (processor->isSuspended()) << c.mapName;

        // What the processor runs at start-up once the settings ask for it.
        processor->checkAllSampleReferences();
        processor->applySampleAvailability();

        if (c.expect == Expect::Found)
        {
            EXPECT_TRUE (handler.areSamplesFound()) << c.mapName;
            EXPECT_EQ (processor->getCurrentOverlayState(), stateBefore) << c.mapName;
            EXPECT_FALSE (processor->isSuspended()) << c.mapName;
            continue;
        }

        EXPECT_FALSE (handler.areSamplesFound()) << c.mapName;
        EXPECT_EQ (processor->getCurrentOverlayState(), OverlayMessageBroadcaster::SamplesNotFound) << c.mapName;
        EXPECT_TRUE (processor->isSuspended()) << c.mapName;

        // A missing folder sends no text of its own, so the overlay shows its
        // fixed one, which asks for the sample folder.
        if (c.expect == Expect::SampleNamed)
            EXPECT_EQ (processor->getCurrentOverlayMessage(), "The sample " + sampleFile.getFullPathName() + " was not found.")
                << c.mapName;
        else
            EXPECT_EQ (processor->getCurrentOverlayMessage(), juce::String()) << c.mapName;
    }

    blocker.deleteFile();
}

} // namespace
} // namespace vantor
