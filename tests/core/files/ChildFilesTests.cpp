// Recursive listings below a folder whose links lead round: every real
// folder is walked once, its files listed once under their own path. Names
// with parts that start with "~" stay plain names inside the folder, also
// where links are followed, and the checks walk without recursion.

#include "core/files/ChildFiles.h"
#include "tests/support/TestSupport.h"
#include "tests/support/files/TildeNames.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace vantor
{
namespace
{

juce::StringArray relativePaths (const juce::Array<juce::File>& files, const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : files)
        names.add (f.getRelativePathFrom (folder));

    names.sort (false);
    return names;
}

TEST (ChildFiles, ListingsBelowLinksThatLeadRoundGiveEveryFileOnce)
{
    const auto folder = test::testHome().getChildFile ("listing");
    folder.deleteRecursively();

    for (const auto* name : { "a/one.txt", "b/two.txt", "b/deeper/three.wav", ".hidden/four.txt" })
        ASSERT_TRUE (folder.getChildFile (name).create());

    const auto link = [&] (const char* at, const juce::String& target)
    {
        ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile (at), target, true)) << at;
    };

    link ("a/loop", folder.getFullPathName());                           // back up, absolute
    link ("a/up", "..");                                                 // back up, relative
    link ("l1", folder.getChildFile ("l2").getFullPathName());           // a link to a link
    link ("l2", folder.getFullPathName());
    link ("a/toB", folder.getChildFile ("b").getFullPathName());         // two links leading to each other
    link ("b/toA", folder.getChildFile ("a").getFullPathName());
    link ("b/deeper/again", folder.getChildFile ("b/deeper").getFullPathName());
    link ("gone", folder.getChildFile ("nothing").getFullPathName());   // a link to nothing

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto files = ChildFiles::findFilesBelow (folder, juce::File::findFiles | juce::File::ignoreHiddenFiles);
    const auto wavs = ChildFiles::findFilesBelow (folder, juce::File::findFiles, "*.txt;*.wav");
    const auto folders = ChildFiles::findFilesBelow (folder, juce::File::findDirectories | juce::File::ignoreHiddenFiles);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);

    EXPECT_EQ (relativePaths (files, folder), juce::StringArray ({ "a/one.txt", "b/deeper/three.wav", "b/two.txt", "gone" }));
    EXPECT_EQ (relativePaths (wavs, folder), juce::StringArray ({ ".hidden/four.txt", "a/one.txt", "b/deeper/three.wav", "b/two.txt" }));

    // Folders are listed where they are met, links among them; only real
    // folders are walked.
    EXPECT_EQ (relativePaths (folders, folder),
               juce::StringArray ({ "a", "a/loop", "a/toB", "a/up", "b", "b/deeper", "b/deeper/again", "b/toA", "l1", "l2" }));
}

TEST (ChildFiles, PartsThatStartWithATildeArePlainNamesInsideTheFolder)
{
    const auto folder = test::testHome().getChildFile ("tilde");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());

    juce::StringArray paths = test::tildePaths ("x.wav");
    const auto* user = getpwuid (getuid());
    ASSERT_NE (user, nullptr);
    paths.add ("Bank/~" + juce::String (user->pw_name) + "/x.wav"); // a user that exists: the real home folder

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        const auto expected = folder.getFullPathName() + "/" + path;
        const auto child = ChildFiles::getChildFileInside (folder, path, false);
        EXPECT_EQ (child.getFullPathName(), expected);
        EXPECT_EQ (ChildFiles::followLinks (child).getFullPathName(), expected);
        EXPECT_TRUE (ChildFiles::isInside (folder, child));
        EXPECT_TRUE (ChildFiles::staysInsideThroughLinks (folder, child));
    }

    // A link standing in the folder whose target is a "~" name beside it,
    // and a link to a folder of such a name: followed as plain names.
    ASSERT_TRUE (juce::File (folder.getFullPathName() + "/~" + test::noSuchUser()).createDirectory());
    ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile ("L"), "~" + juce::String (test::noSuchUser()), true));
    const auto throughLink = ChildFiles::getChildFileInside (folder, "L/~/x.wav", false);
    EXPECT_EQ (ChildFiles::followLinks (throughLink).getFullPathName(),
               folder.getFullPathName() + "/~" + test::noSuchUser() + "/~/x.wav");
    EXPECT_TRUE (ChildFiles::staysInsideThroughLinks (folder, throughLink));

    // A path that juce::File could not expand ("~name" of no user, without
    // a separator) follows to nothing and lies in no folder.
    const auto unexpanded = juce::File::createFileWithoutCheckingPath ("~" + juce::String (test::noSuchUser()) + "/x");
    EXPECT_EQ (ChildFiles::followLinks (unexpanded), juce::File());
    EXPECT_FALSE (ChildFiles::staysInsideThroughLinks (folder, unexpanded));
    EXPECT_FALSE (ChildFiles::isInside (folder, unexpanded));
    EXPECT_FALSE (ChildFiles::isInside (unexpanded.getParentDirectory(), unexpanded.getParentDirectory()));
}

TEST (ChildFiles, InsideChecksAndLinkWalksFollowThePathWithoutRecursion)
{
    const auto folder = test::testHome().getChildFile ("deep");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* what;
        juce::String folder, file;
        bool inside;
    };

    const Case cases[] = {
        { "a child", "/a/b", "/a/b/c", true },
        { "a grandchild", "/a/b", "/a/b/c/d", true },
        { "the folder itself", "/a/b", "/a/b", false },
        { "a sibling sharing the start of its name", "/a/b", "/a/bc/d", false },
        { "the parent", "/a/b", "/a", false },
        { "below the root", "/", "/a", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChildFiles::isInside (juce::File (c.folder), juce::File (c.file)), c.inside) << c.what;

    // A path of 1,500 levels: walked without a frame per level, followed
    // through a link on its way ("a" is the folder itself) and up again at
    // its end, and refused once it is longer than any file system takes.
    ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile ("a"), ".", true));
    const auto levels = juce::String::repeatedString ("b/", 1500);
    const auto deep = juce::File::createFileWithoutCheckingPath (folder.getFullPathName() + "/a/" + levels + "../x");
    EXPECT_TRUE (ChildFiles::isInside (folder, deep));
    EXPECT_EQ (ChildFiles::followLinks (deep).getFullPathName(), folder.getFullPathName() + "/" + levels.dropLastCharacters (2) + "x");

    const auto tooLong = juce::File::createFileWithoutCheckingPath (folder.getFullPathName() + "/" + juce::String::repeatedString ("b/", 3000) + "x");
    EXPECT_TRUE (ChildFiles::isInside (folder, tooLong));
    EXPECT_EQ (ChildFiles::followLinks (tooLong), juce::File());
    EXPECT_EQ (ChildFiles::getChildFileInside (folder, juce::String::repeatedString ("b/", 3000) + "x", false), juce::File());
}

} // namespace
} // namespace vantor
