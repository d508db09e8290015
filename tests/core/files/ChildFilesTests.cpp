// Recursive listings below a folder whose links lead round: every real
// folder is walked once, its files listed once under their own path.

#include "core/files/ChildFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vantor
