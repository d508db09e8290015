// File transactions: new files replace old ones only at the commit, a commit
// that fails halfway puts everything back, and an undone transaction leaves
// the folder as it was.

#include "core/files/FileTransaction.h"
#include "tests/support/FileListing.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

class FileTransactionTest : public ::testing::Test
{
protected:
    FileTransactionTest()
    {
        folder.getChildFile ("Old.txt").create();
        folder.getChildFile ("Old.txt").replaceWithText ("old");
        folder.getChildFile ("Gone.txt").replaceWithText ("to be removed");
        folder.getChildFile ("Kept/Deep.txt").create();
        folder.getChildFile ("Kept/Deep.txt").replaceWithText ("kept");
    }

    ~FileTransactionTest() override { folder.deleteRecursively(); }

    // Stages new content for the file.
    static void write (FileTransaction& t, const juce::File& destination, const juce::String& text)
    {
        const auto staged = t.stage (destination);
        ASSERT_NE (staged, juce::File());
        ASSERT_TRUE (staged.replaceWithText (text));
    }

    const juce::File folder = test::testHome().getChildFile ("transactions").getNonexistentSibling();
};

} // namespace

TEST_F (FileTransactionTest, ACommitReplacesAddsAndRemovesAndLeavesNoHiddenFile)
{
    FileTransaction t;
    write (t, folder.getChildFile ("Old.txt"), "new");
    write (t, folder.getChildFile ("New/Sub/Added.txt"), "added");
    t.remove (folder.getChildFile ("Gone.txt"));
    t.remove (folder.getChildFile ("Never there.txt"));

    // Until the commit the old files stand; the new ones are hidden beside
    // them.
    EXPECT_EQ (folder.getChildFile ("Old.txt").loadFileAsString(), "old");
    EXPECT_TRUE (folder.getChildFile ("Gone.txt").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("New/Sub/Added.txt").exists());
    EXPECT_TRUE (t.getStagedFile (folder.getChildFile ("Old.txt")).getFileName().startsWithChar ('.'));

    ASSERT_TRUE (t.commit().wasOk());
    EXPECT_TRUE (t.isCommitted());

    const auto line = [&] (const juce::String& path) { return path + ": " + test::describeFileContent (folder.getChildFile (path)); };
    juce::StringArray expected;
    expected.addArray ({ juce::String ("Kept/"), line ("Kept/Deep.txt"), juce::String ("New/"), juce::String ("New/Sub/"),
                         line ("New/Sub/Added.txt"), line ("Old.txt") });
    EXPECT_EQ (test::listFiles (folder), expected.joinIntoString ("\n"));
    EXPECT_EQ (folder.getChildFile ("Old.txt").loadFileAsString(), "new");
    EXPECT_EQ (folder.getChildFile ("New/Sub/Added.txt").loadFileAsString(), "added");

    // Its end changes nothing more.
    t.rollback();
    EXPECT_EQ (folder.getChildFile ("Old.txt").loadFileAsString(), "new");
}

TEST_F (FileTransactionTest, WithoutACommitEverythingWrittenAndEveryFolderMadeGoes)
{
    const auto before = test::listFiles (folder);

    {
        FileTransaction t;
        ASSERT_TRUE (t.createDirectory (folder.getChildFile ("Made/Deeper")));
        ASSERT_TRUE (t.createDirectory (folder.getChildFile ("Kept")));
        write (t, folder.getChildFile ("Old.txt"), "new");
        write (t, folder.getChildFile ("Kept/Deep.txt"), "new");
        write (t, folder.getChildFile ("Other/Added.txt"), "added");
        EXPECT_NE (t.createScratchFile (folder.getChildFile ("Kept/Scratch")), juce::File());
        t.remove (folder.getChildFile ("Gone.txt"));
    }

    EXPECT_EQ (test::listFiles (folder), before);

    // Staged again: the same file, emptied; the staged file of a redirected
    // destination lies beside where it goes.
    FileTransaction t;
    write (t, folder.getChildFile ("Old.txt"), "first");
    const auto staged = t.stage (folder.getChildFile ("Old.txt"));
    EXPECT_EQ (staged, t.getStagedFile (folder.getChildFile ("Old.txt")));
    EXPECT_EQ (staged.getSize(), 0);

    t.redirect (folder.getChildFile ("header.dat"), folder.getChildFile ("Kept/info.vxi"));
    write (t, folder.getChildFile ("header.dat"), "package");
    EXPECT_EQ (t.getStagedFile (folder.getChildFile ("header.dat")).getParentDirectory(), folder.getChildFile ("Kept"));

    // A folder cannot be replaced by a file.
    EXPECT_EQ (t.stage (folder.getChildFile ("Kept")), juce::File());

    t.rollback();
    EXPECT_EQ (test::listFiles (folder), before);
}

// The second staged file is gone by the time of the commit: the first, moved
// in already, goes back out, and the old files come back.
TEST_F (FileTransactionTest, ACommitThatFailsHalfwayPutsEverythingBack)
{
    folder.getChildFile ("Second.txt").replaceWithText ("second");
    const auto before = test::listFiles (folder);

    FileTransaction t;
    write (t, folder.getChildFile ("Old.txt"), "new");
    write (t, folder.getChildFile ("Second.txt"), "new second");
    write (t, folder.getChildFile ("Made/Third.txt"), "third");
    t.remove (folder.getChildFile ("Gone.txt"));
    ASSERT_TRUE (t.getStagedFile (folder.getChildFile ("Second.txt")).deleteFile());

    const auto r = t.commit();
    EXPECT_EQ (r.getErrorMessage(), "Can't write " + folder.getChildFile ("Second.txt").getFullPathName());
    EXPECT_FALSE (t.isCommitted());
    EXPECT_EQ (test::listFiles (folder), before);
}

} // namespace vantor
