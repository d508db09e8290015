#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "frontend/threads/SampleManager.h"
#include "frontend/controller/OverlayMessageBroadcaster.h"
#include "tests/core/pools/PoolTestData.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/threads/SampleReferenceTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::archiveWithMapNamingSample;
using test::ScopedSampleLink;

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
        bool linksLeadingRound = false; // in the sample folder: back up, and through a link to a link
    };

    const Case cases[] = {
        { "MissingMap", "missing.wav", false, {}, Expect::SampleNamed },
        { "CompleteMap", "present.wav", true, {}, Expect::Found },
        { "CompleteMapBesideLinksLeadingRound", "present.wav", true, {}, Expect::Found, true },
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

        const auto samples = FrontendHandler::getSampleLocationForCompiledPlugin();
        const juce::File links[] = { samples.getChildFile ("loop"), samples.getChildFile ("l1"), samples.getChildFile ("l2") };

        if (c.linksLeadingRound)
        {
            ASSERT_TRUE (samples.createSymbolicLink (links[0], true));
            ASSERT_TRUE (juce::File::createSymbolicLink (links[1], links[2].getFullPathName(), true));
            ASSERT_TRUE (samples.createSymbolicLink (links[2], true));
        }

        // What the processor runs at start-up once the settings ask for it.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor->checkAllSampleReferences();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << c.mapName;
        processor->applySampleAvailability();

        for (const auto& l : links)
            if (c.linksLeadingRound)
                l.deleteFile();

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
