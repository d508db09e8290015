// The export's batch of files: nothing replaced until every file is
// staged, every file replaced on commit, and a move that fails or a batch
// dropped before its commit leaving the folder as it was.

#include "docs/database/ExportFiles.h"
#include "tests/docs/database/DocumentationFixtures.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

TEST (ExportFiles, ACommittedBatchReplacesEveryFileOnlyAtItsCommit)
{
    test::TemporaryDocs docs;
    const auto a = docs.write ("out/a.txt", "old a");
    const auto out = a.getParentDirectory();
    const auto b = out.getChildFile ("new/deeper/b.txt");

    {
        ExportFiles::StagedFiles files;
        ASSERT_TRUE (files.stageText (a, "first a"));
        ASSERT_TRUE (files.stageText (b, "new b"));
        ASSERT_TRUE (files.stageText (a, "new a"));
        EXPECT_EQ (files.getNumStaged(), 2);
        EXPECT_EQ (a.loadFileAsString(), "old a");
        EXPECT_FALSE (b.exists());

        ASSERT_TRUE (files.commit());
    }

    EXPECT_EQ (a.loadFileAsString(), "new a");
    EXPECT_EQ (b.loadFileAsString(), "new b");
    EXPECT_TRUE (test::hiddenPaths (test::listingBelow (out)).isEmpty());

    // Dropped before its commit: the staged files and the folders made for
    // them go; the old files stay.
    const auto before = test::listingBelow (out);

    {
        ExportFiles::StagedFiles files;
        ASSERT_TRUE (files.stageText (a, "newer a"));
        ASSERT_TRUE (files.stageText (out.getChildFile ("other/c.txt"), "c"));
    }

    EXPECT_TRUE (test::listingBelow (out) == before);

    // A target that is a folder fails the batch, which stages nothing more
    // and commits nothing.
    {
        ExportFiles::StagedFiles files;
        ASSERT_TRUE (files.stageText (a, "newer a"));
        EXPECT_FALSE (files.stageText (out.getChildFile ("new"), "x"));
        EXPECT_TRUE (files.hasFailed());
        EXPECT_EQ (files.getFailedFile(), out.getChildFile ("new"));
        EXPECT_FALSE (files.stageText (out.getChildFile ("d.txt"), "d"));
        EXPECT_FALSE (files.commit());
    }

    EXPECT_TRUE (test::listingBelow (out) == before);
}

TEST (ExportFiles, AMoveThatFailsPutsBackEveryReplacedFile)
{
    test::TemporaryDocs docs;
    const auto out = docs.folder ("out");
    const auto a = docs.write ("out/a.txt", "old a");
    const auto b = docs.write ("out/sub/b.txt", "old b");
    const auto c = out.getChildFile ("made/c.txt");
    const auto d = docs.write ("out/d.txt", "old d");
    const auto before = test::listingBelow (out);

    ExportFiles::StagedFiles files;

    for (const auto& [file, text] : { std::pair<juce::File, const char*> { a, "new a" }, { b, "new b" }, { c, "new c" }, { d, "new d" } })
        ASSERT_TRUE (files.stageText (file, text));

    // The last target's staged file is gone when its turn comes: its move
    // fails after the three before it were made.
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (out, false, ".d.txt.*", juce::File::findFiles))
        removed += entry.getFile().deleteFile() ? 1 : 0;

    ASSERT_EQ (removed, 1);

    EXPECT_FALSE (files.commit());
    EXPECT_EQ (files.getFailedFile(), d);

    const auto after = test::listingBelow (out);
    EXPECT_TRUE (after == before) << test::hiddenPaths (after).joinIntoString (", ");
    EXPECT_EQ (b.loadFileAsString(), "old b");
    EXPECT_FALSE (c.getParentDirectory().exists());
}

} // namespace
} // namespace vantor
