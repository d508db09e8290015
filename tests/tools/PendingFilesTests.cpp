// The tools' pending files: written beside their targets, put in place
// together with the removal of the stale files, or, when any step of the
// commit fails, not at all (the older files back, nothing hidden left).

#include "tests/support/files/FileListing.h"
#include "tests/support/TestSupport.h"
#include "tools/library/PendingFiles.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using harness::PendingFiles;

class PendingFilesTest : public ::testing::Test
{
protected:
    PendingFilesTest()
    {
        EXPECT_TRUE (folder.createDirectory().wasOk());
        EXPECT_TRUE (older.replaceWithText ("the older first"));
        EXPECT_TRUE (stale.replaceWithText ("a stale part"));
    }

    ~PendingFilesTest() override { folder.deleteRecursively(); }

    // The first file over an older one, the second new in a new folder,
    // the stale file to be removed.
    void addAll (PendingFiles& p)
    {
        juce::String error;
        ASSERT_TRUE (p.add (older, juce::MemoryBlock ("new first", 9), error)) << error;
        ASSERT_TRUE (p.add (second, juce::MemoryBlock ("new second", 10), error)) << error;
        p.removeAtCommit (stale);
    }

    const juce::File folder = test::testHome().getNonexistentChildFile ("pending files", {}, false);
    const juce::File older = folder.getChildFile ("first.vpk1");
    const juce::File second = folder.getChildFile ("new folder").getChildFile ("second.vpk2");
    const juce::File stale = folder.getChildFile ("first.vpk3");
};

TEST_F (PendingFilesTest, ACommitPutsEveryFileInPlaceAndRemovesTheStaleOnes)
{
    PendingFiles p;
    addAll (p);
    EXPECT_EQ (older.loadFileAsString(), "the older first") << "nothing is in place before the commit";

    juce::String error;
    ASSERT_TRUE (p.commit (error)) << error;

    EXPECT_EQ (older.loadFileAsString(), "new first");
    EXPECT_EQ (second.loadFileAsString(), "new second");
    EXPECT_FALSE (stale.exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "no hidden file is left";
}

// A commit that fails on the way (here a folder that appeared in the place
// of the second target after the first was put in place) takes back what
// it did: the older first file and the stale file are as they were, and
// once the object goes, the temporaries and the folder made for them (with
// what was put into it since) too.
TEST_F (PendingFilesTest, ACommitThatFailsOnTheWayLeavesEveryFileAsItWas)
{
    const auto listing = test::listFiles (folder);

    // The listing without the hidden temporaries.
    const auto visible = [this]
    {
        juce::StringArray lines;

        for (const auto& line : juce::StringArray::fromLines (test::listFiles (folder)))
            if (! line.startsWith (".") && ! line.contains ("/."))
                lines.add (line);

        return lines.joinIntoString ("\n");
    };

    {
        PendingFiles p;
        addAll (p);
        ASSERT_TRUE (second.createDirectory().wasOk());
        ASSERT_TRUE (second.getChildFile ("in the way").replaceWithText ("x"));
        const auto before = visible();

        juce::String error;
        EXPECT_FALSE (p.commit (error));
        EXPECT_EQ (error, "cannot write " + second.getFullPathName());

        EXPECT_EQ (older.loadFileAsString(), "the older first");
        EXPECT_EQ (stale.loadFileAsString(), "a stale part");
        EXPECT_EQ (visible(), before);
    }

    EXPECT_EQ (test::listFiles (folder), listing);
}

} // namespace
} // namespace vantor
