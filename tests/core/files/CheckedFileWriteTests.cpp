// Whole-or-nothing file writes: a text or bytes replacing a file, a stream
// copied, and what a write that the file system stops part way (a full disk,
// here a file-size limit of this process) leaves behind.

#include "core/files/CheckedFileWrite.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include "tests/support/files/FileSizeLimit.h"
 #include <sys/stat.h>
#endif

#include <functional>

namespace vantor::test
{
namespace
{

class CheckedFileWriteTest : public ::testing::Test
{
protected:
    juce::TemporaryFile scratch { "checked" };
    juce::File root = scratch.getFile();

    void SetUp() override { root.createDirectory(); }
    void TearDown() override { root.deleteRecursively(); }

    juce::File file (const char* name) const { return root.getChildFile (name); }
};

} // namespace

TEST_F (CheckedFileWriteTest, WritesExactlyWhatItIsGiven)
{
    EXPECT_TRUE (CheckedFileWrite::replaceWithText (file ("a.txt"), "one\ntwo"));
    EXPECT_EQ (file ("a.txt").loadFileAsString(), "one\ntwo"); // no byte-order mark

    EXPECT_TRUE (CheckedFileWrite::replaceWithText (file ("a.txt"), "x\ny", "\r\n"));
    EXPECT_EQ (file ("a.txt").loadFileAsString(), "x\r\ny");

    EXPECT_TRUE (CheckedFileWrite::replaceWithData (file ("a.txt"), nullptr, 0));
    EXPECT_TRUE (file ("a.txt").existsAsFile());
    EXPECT_EQ (file ("a.txt").getSize(), 0);

    const juce::MemoryBlock bytes ("abc", 3);
    juce::MemoryInputStream in (bytes, false);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (CheckedFileWrite::copyStream (in, out));
    EXPECT_EQ (out.getMemoryBlock(), bytes);

    // A source shorter than asked for is no whole copy.
    juce::MemoryInputStream shortSource (bytes, false);
    juce::MemoryOutputStream sink;
    EXPECT_FALSE (CheckedFileWrite::copyStream (shortSource, sink, 4));

    EXPECT_TRUE (CheckedFileWrite::copyFile (file ("a.txt"), file ("b.txt")));
    EXPECT_FALSE (CheckedFileWrite::copyFile (file ("a.txt"), file ("b.txt"))) << "a copy never lands on a file";

    // Nowhere to write: a folder, or a folder that is missing.
    EXPECT_FALSE (CheckedFileWrite::replaceWithText (root, "x"));
    EXPECT_FALSE (CheckedFileWrite::replaceWithText (file ("missing/a.txt"), "x"));
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

#if ! JUCE_WINDOWS
// Each write is stopped at 1000 bytes, for a length the write buffer holds
// whole (it fails only at the flush) as for a longer one. A replaced file
// keeps its old contents, a new one is not made, and no temporary file is
// left.
TEST_F (CheckedFileWriteTest, AStoppedWriteLeavesTheFilesAsTheyWere)
{
    file ("old.txt").replaceWithText ("previous");

    for (const int length : { 5000, 200000 })
    {
        const auto text = juce::String::repeatedString ("0123456789", length / 10);
        const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        ASSERT_TRUE (CheckedFileWrite::replaceWithText (file ("source.dat"), text));

        const struct
        {
            const char* what;
            std::function<bool()> write;
        } cases[] = {
            { "text over a file", [&] { return CheckedFileWrite::replaceWithText (file ("old.txt"), text); } },
            { "text to a new file", [&] { return CheckedFileWrite::replaceWithText (file ("new.txt"), text); } },
            { "bytes over a file", [&] { return CheckedFileWrite::replaceWithData (file ("old.txt"), bytes.getData(), bytes.getSize()); } },
            { "stream to a file", [&]
              {
                  juce::MemoryInputStream in (bytes, false);
                  juce::FileOutputStream out (file ("streamed.dat"));
                  return CheckedFileWrite::copyStream (in, out);
              } },
            { "file copy", [&] { return CheckedFileWrite::copyFile (file ("source.dat"), file ("copy.dat")); } },
        };

        for (const auto& c : cases)
        {
            EXPECT_FALSE (withFileSizeLimit (1000, c.write)) << c.what << ", " << length << " bytes";
            EXPECT_EQ (file ("old.txt").loadFileAsString(), "previous") << c.what;
            EXPECT_FALSE (file ("new.txt").exists()) << c.what;
            EXPECT_FALSE (file ("copy.dat").exists()) << c.what;
        }

        file ("streamed.dat").deleteFile();
        EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "no temporary file is left";
    }
}
#endif

#if ! JUCE_WINDOWS
// The replacement in steps: the failed step and its errno, the target as it
// was and no sibling left; a link at the target replaced, not written through.
TEST_F (CheckedFileWriteTest, StagedReplacementNamesTheFailedStep)
{
    using Step = CheckedFileWrite::StagedReplacement::Step;
    const auto target = file ("Corvane.so");
    ASSERT_TRUE (target.replaceWithText ("old"));

    withFileSizeLimit (4, [&]
    {
        CheckedFileWrite::StagedReplacement r (target);
        EXPECT_FALSE (r.write ("new bytes", 9) && r.commit());
        EXPECT_EQ (r.getFailedStep(), Step::write);
        EXPECT_EQ (r.getError(), EFBIG);
        return 0;
    });

    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no hidden sibling left";

    {
        CheckedFileWrite::StagedReplacement missing (root.getChildFile ("no/such/folder/x"));
        EXPECT_EQ (missing.getFailedStep(), Step::create);
        EXPECT_EQ (missing.getError(), ENOENT);
    }

    {
        // Dropped before its commit: nothing changes.
        CheckedFileWrite::StagedReplacement dropped (target);
        EXPECT_TRUE (dropped.write ("dropped", 7));
    }

    EXPECT_EQ (target.loadFileAsString(), "old");

    const auto elsewhere = file ("elsewhere");
    ASSERT_TRUE (elsewhere.replaceWithText ("keep"));
    ASSERT_TRUE (target.deleteFile());
    ASSERT_TRUE (elsewhere.createSymbolicLink (target, true));
    CheckedFileWrite::StagedReplacement r (target);
    EXPECT_TRUE (r.write ("new", 3) && r.commit());
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (elsewhere.loadFileAsString(), "keep");

    // A folder in the target's place: the rename fails.
    ASSERT_TRUE (file ("folder").createDirectory());
    CheckedFileWrite::StagedReplacement onFolder (file ("folder"));
    EXPECT_FALSE (onFolder.write ("x", 1) && onFolder.commit());
    EXPECT_EQ (onFolder.getFailedStep(), Step::replace);
    EXPECT_EQ (onFolder.getError(), EISDIR);
}

// A staged file made runnable: the run bits follow the read bits, the old
// target keeps its bytes and mode until the commit, and the new file is
// runnable the moment it stands at the target.
TEST_F (CheckedFileWriteTest, AStagedFileIsMadeRunnableBeforeItTakesTheTargetsPlace)
{
    const auto target = file ("corvane-webview");
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto modeOf = [] (const juce::File& f)
    {
        struct stat st {};
        return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    const auto oldMode = modeOf (target);
    ASSERT_EQ (oldMode & 0111, 0u);

    CheckedFileWrite::StagedReplacement r (target);
    ASSERT_TRUE (r.write ("#!/bin/sh\n", 10));
    ASSERT_TRUE (r.makeRunnable());

    const auto staged = root.findChildFiles (juce::File::findFiles, false, ".*.part");
    ASSERT_EQ (staged.size(), 1);
    const auto stagedMode = modeOf (staged[0]);
    EXPECT_EQ (stagedMode & 0111, (stagedMode & 0444) >> 2) << "each read bit gives its run bit";
    EXPECT_NE (stagedMode & 0100, 0u);
    EXPECT_EQ (modeOf (target), oldMode) << "the target is untouched before the commit";
    EXPECT_EQ (target.loadFileAsString(), "old");

    ASSERT_TRUE (r.commit());
    EXPECT_EQ (modeOf (target), stagedMode);
    EXPECT_EQ (target.loadFileAsString(), "#!/bin/sh\n");

    // After a failed step the mode is not touched and the failure stands.
    CheckedFileWrite::StagedReplacement missing (root.getChildFile ("no/such/folder/x"));
    EXPECT_FALSE (missing.makeRunnable());
    EXPECT_EQ (missing.getFailedStep(), CheckedFileWrite::StagedReplacement::Step::create);
}

// A file extended to the bytes only when it holds their beginning, compared
// in pieces over a file larger than one piece: a difference far into it, a
// file longer than the bytes, the same bytes when they must be written
// again, a folder and a missing file are left as they were (false); an
// extension that stops part way is cut back.
TEST_F (CheckedFileWriteTest, AFileIsExtendedOnlyWhenItHoldsTheBeginning)
{
    juce::MemoryBlock bytes;

    for (int i = 0; i < 200000; ++i)
        bytes.append ("0123456789abcdef" + (i % 16), 1);

    const auto* data = static_cast<const char*> (bytes.getData());
    auto changed = juce::MemoryBlock (data, 150000);
    static_cast<char*> (changed.getData())[140001] = 'x';

    struct Case
    {
        const char* what;
        juce::MemoryBlock before;
        bool leaveEqual, extended;
    };

    const Case cases[] = {
        { "a long beginning", juce::MemoryBlock (data, 150000), true, true },
        { "an empty file", juce::MemoryBlock(), false, true },
        { "all of them", bytes, true, true },
        { "all of them, to be written again", bytes, false, false },
        { "a byte that differs far in", changed, true, false },
        { "more than the bytes", [&] { auto b = bytes; b.append ("!", 1); return b; }(), true, false },
    };

    const auto target = file ("t.bin");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (CheckedFileWrite::replaceWithData (target, c.before.getData(), c.before.getSize()));
        EXPECT_EQ (CheckedFileWrite::extendTo (target, data, bytes.getSize(), c.leaveEqual), c.extended) << c.what;

        juce::MemoryBlock now;
        ASSERT_TRUE (target.loadFileAsData (now));
        EXPECT_TRUE (now == (c.extended ? bytes : c.before)) << c.what;
    }

    EXPECT_FALSE (CheckedFileWrite::extendTo (file ("missing"), data, 10, true));
    EXPECT_FALSE (file ("missing").exists());
    ASSERT_TRUE (file ("folder").createDirectory());
    EXPECT_FALSE (CheckedFileWrite::extendTo (file ("folder"), data, 10, true));

    ASSERT_TRUE (target.replaceWithData (data, 1000));
    EXPECT_FALSE (withFileSizeLimit (5000, [&] { return CheckedFileWrite::extendTo (target, data, bytes.getSize(), true); }));
    EXPECT_EQ (target.getSize(), 1000) << "cut back to its old length";
}
#endif

} // namespace vantor::test
