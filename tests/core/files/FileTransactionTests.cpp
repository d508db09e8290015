// File transactions: new files replace old ones only at the commit, a commit
// that fails halfway puts everything back, an undone transaction leaves
// the folder as it was, and what a transaction that never ended (its
// process was killed) left beside a file goes when the file is staged again.

#include "core/files/FileTransaction.h"
#include "tests/support/files/FileListing.h"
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

// A process killed while it installed left its hidden files beside the
// ones it was replacing: new content ("new"), scratch files ("tmp") and, in
// the midst of its commit, a file moved aside ("old"). The next transaction
// that writes those files removes the new and scratch files and puts a file
// moved aside back where it is missing (an old one beside a file that stands
// goes); the hidden files of a transaction that still runs stay.
TEST_F (FileTransactionTest, WhatAKilledTransactionLeftGoesWhenItsFilesAreWrittenAgain)
{
    const auto hidden = [&] (const juce::String& name) { return folder.getChildFile (name); };

    // "Gone.txt" stepped aside, "Old.txt" was already replaced (its old
    // content beside it).
    ASSERT_TRUE (folder.getChildFile ("Gone.txt").moveFileTo (hidden (".Gone.txt.0123456789ab.old")));
    ASSERT_TRUE (hidden (".Old.txt.0123456789ab.old").replaceWithText ("older"));
    ASSERT_TRUE (hidden (".Old.txt.0123456789ab.new").replaceWithText ("half written"));
    ASSERT_TRUE (hidden (".Old.txt.0123456789ab-2.new").replaceWithText ("half written"));
    ASSERT_TRUE (hidden (".Lib.ch1.0123456789ab.tmp").replaceWithText ("scratch"));
    ASSERT_TRUE (hidden ("Kept/.Deep.txt.fedcba987654.new").replaceWithText ("half written"));

    // Names that only look alike are no transaction's.
    ASSERT_TRUE (hidden (".Old.txt.backup.old").replaceWithText ("the user's"));
    ASSERT_TRUE (hidden (".Old.txt.0123456789ab.new.txt").replaceWithText ("the user's"));

    // A transaction of this process that still runs (the killed one's file
    // beside "Kept/Deep.txt" goes when it stages that file).
    FileTransaction running;
    write (running, folder.getChildFile ("Kept/Deep.txt"), "still being written");
    const auto runningFile = running.getStagedFile (folder.getChildFile ("Kept/Deep.txt"));

    {
        FileTransaction next;
        write (next, folder.getChildFile ("Old.txt"), "next");
        EXPECT_NE (next.createScratchFile (folder.getChildFile ("Lib.ch1")), juce::File());
        next.remove (folder.getChildFile ("Gone.txt"));
        write (next, folder.getChildFile ("Kept/Deep.txt"), "next");

        // Undone: the files as they were before the killed transaction.
    }

    EXPECT_EQ (folder.getChildFile ("Gone.txt").loadFileAsString(), "to be removed");
    EXPECT_EQ (folder.getChildFile ("Old.txt").loadFileAsString(), "old");
    EXPECT_TRUE (runningFile.existsAsFile());
    EXPECT_EQ (runningFile.loadFileAsString(), "still being written");
    running.rollback();

    const auto line = [&] (const juce::String& path) { return path + ": " + test::describeFileContent (folder.getChildFile (path)); };
    juce::StringArray expected;
    expected.addArray ({ line (".Old.txt.0123456789ab.new.txt"), line (".Old.txt.backup.old"), line ("Gone.txt"), juce::String ("Kept/"),
                         line ("Kept/Deep.txt"), line ("Old.txt") });
    EXPECT_EQ (test::listFiles (folder), expected.joinIntoString ("\n"));
}

} // namespace vantor
