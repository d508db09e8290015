// User presets as files and as collections: which files count as presets,
// the two folder levels a collection reads, unpacking (missing folders made,
// files replaced) and names from a collection that would lead outside the
// target folder.

#include "scripting/presets/UserPresetFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include "tests/support/files/FileSizeLimit.h"
#endif

namespace vantor
{
namespace
{

// Builds small preset trees, writes them into a scratch folder and checks what UserPresetFiles
// makes of them in both directions: files into a tree, and a tree back into files. The fixtures on
// disk go through createPresetText, so the text format being tested also produces the input.
// Collections are compared as flat lists of indented lines, which show order and depth at once.
// The last test needs a file-size limit and is left out on Windows.
juce::ValueTree presetNamed (const juce::String& name)
{
    juce::ValueTree preset ("Preset");
    preset.setProperty ("Version", "1.0.1", nullptr);
    preset.appendChild (juce::ValueTree ("Content").setProperty ("Processor", name, nullptr), nullptr);
    return preset;
}

// Returns void because a fatal gtest assertion needs that. A failed write ends only this helper,
// and the calling test carries on with the failure recorded.
void writePreset (const juce::File& file, const juce::String& name)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (UserPresetFiles::createPresetText (presetNamed (name)), false, false, "\n"));
}

// "<type>:<FileName>" of every node, depth first.
juce::StringArray describe (const juce::ValueTree& node)
{
    juce::StringArray lines;

    for (const auto& child : node)
    {
        // The preset itself is a child of its file node. Skipping it keeps its Content out of the
        // listing, so the lines show folders and files only.
        if (child.hasType ("Preset"))
            continue;

        lines.add (child.getType().toString() + ":" + child["FileName"].toString());

        // Each level of recursion adds two spaces to lines that are already indented: Felt, two
        // folders down, passes through here twice and ends up with four.
        for (const auto& line : describe (child))
            lines.add ("  " + line);
    }

    return lines;
}

class UserPresetFilesTest : public ::testing::Test
{
protected:
    // Supplies an unused path only; SetUp makes it a folder. It must stay declared before root,
    // which is initialised from it.
    juce::TemporaryFile scratch { "presets" };
    juce::File root = scratch.getFile();

    void SetUp() override { root.createDirectory(); }
    void TearDown() override { root.deleteRecursively(); }
};

TEST_F (UserPresetFilesTest, OnlyPresetFilesBecomeFileNodes)
{
    struct Case
    {
        const char* name;
        bool isPreset;
    };

    // Every case gets the same valid content, so the file name alone decides the result.
    for (const auto& c : { Case { "Lead.preset", true }, Case { "LOUD.PRESET", true }, Case { ".hidden.preset", false },
                           Case { "Lead.xml", false }, Case { "Lead.preset.bak", false } })
    {
        SCOPED_TRACE (c.name);
        const auto file = root.getChildFile (c.name);
        writePreset (file, "Interface");

        const auto node = UserPresetFiles::createPresetFileNode (file);
        EXPECT_EQ (node.isValid(), c.isPreset);

        if (c.isPreset)
        {
            EXPECT_EQ (node.getType().toString(), "PresetFile");
            EXPECT_EQ (node["FileName"].toString(), file.getFileNameWithoutExtension());
            EXPECT_FALSE ((bool) node["isDirectory"]);
            EXPECT_TRUE (node.getChild (0).isEquivalentTo (presetNamed ("Interface")));
        }
    }

    // A file that is no XML is no preset either.
    root.getChildFile ("Broken.preset").replaceWithText ("<Preset");
    EXPECT_FALSE (UserPresetFiles::createPresetFileNode (root.getChildFile ("Broken.preset")).isValid());
}

TEST_F (UserPresetFilesTest, ACollectionReadsBanksCategoriesAndTopLevelPresetsAndUnpacksTheSame)
{
    writePreset (root.getChildFile ("Keys/Soft/Felt.preset"), "Felt");
    writePreset (root.getChildFile ("Keys/Bright.preset"), "Bright");
    writePreset (root.getChildFile ("Init.preset"), "Init");
    // Deeper than a category: not part of a collection.
    writePreset (root.getChildFile ("Keys/Soft/Deeper/Lost.preset"), "Lost");

    const auto collection = UserPresetFiles::createPresetCollection (root);
    EXPECT_EQ (collection.getType().toString(), "UserPresets");
    // Folders come before files on both levels: Soft is listed ahead of Bright, and Keys ahead of
    // Init, although the alphabet would put them the other way round.
    EXPECT_EQ (describe (collection), juce::StringArray ({ "Bank:Keys", "  Category:Soft", "    PresetFile:Felt",
                                                           "  PresetFile:Bright", "PresetFile:Init" }));

    // A sibling of root, so TearDown does not remove it; the guard below does, even when the test
    // ends early.
    const auto target = root.getSiblingFile (root.getFileName() + "-unpacked");
    const juce::ScopeGuard removeTarget { [target] { target.deleteRecursively(); } };

    UserPresetFiles::extractPresetCollection (collection, target);

    for (const auto* path : { "Keys/Soft/Felt.preset", "Keys/Bright.preset", "Init.preset" })
        EXPECT_EQ (root.getChildFile (path).loadFileAsString(), target.getChildFile (path).loadFileAsString()) << path;

    // The text is the preset's XML with line feeds only.
    const auto text = target.getChildFile ("Init.preset").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\r'));

    // Unpacking again replaces edited files without asking.
    target.getChildFile ("Init.preset").replaceWithText ("edited");
    UserPresetFiles::extractPresetCollection (collection, target);
    EXPECT_EQ (target.getChildFile ("Init.preset").loadFileAsString(), root.getChildFile ("Init.preset").loadFileAsString());
}

TEST_F (UserPresetFilesTest, NamesThatLeadOutsideTheTargetAreSkipped)
{
    // Lies inside root, so a name that climbs one level would land where the test can look for it
    // and TearDown cleans up.
    const auto target = root.getChildFile ("Target");
    const auto preset = presetNamed ("X");

    const auto fileNode = [&] (const juce::String& name)
    {
        juce::ValueTree node ("PresetFile");
        node.setProperty ("FileName", name, nullptr).setProperty ("isDirectory", false, nullptr);
        // A ValueTree node has one parent at a time, so each file node needs its own copy of the
        // shared preset.
        node.appendChild (preset.createCopy(), nullptr);
        return node;
    };

    const auto folderNode = [&] (const juce::String& name, const juce::ValueTree& child)
    {
        juce::ValueTree node ("Bank");
        node.setProperty ("FileName", name, nullptr).setProperty ("isDirectory", true, nullptr);
        node.appendChild (child, nullptr);
        return node;
    };

    juce::ValueTree collection ("UserPresets");
    collection.appendChild (fileNode ("../Escaped"), nullptr);
    collection.appendChild (fileNode ("/tmp/Absolute"), nullptr);
    // Would stay inside the target, yet is skipped too: a name has to be a single path component.
    collection.appendChild (fileNode ("Sub/Nested"), nullptr);
    collection.appendChild (folderNode ("..", fileNode ("UpOne")), nullptr);
    // An empty folder name would resolve to the target itself and put Unnamed.preset directly in
    // it.
    collection.appendChild (folderNode ("", fileNode ("Unnamed")), nullptr);
    // The one acceptable entry, placed last to show that skipped neighbours do not stop the
    // unpacking.
    collection.appendChild (folderNode ("Bank", fileNode ("Kept")), nullptr);

    UserPresetFiles::extractPresetCollection (collection, target);

    EXPECT_FALSE (root.getChildFile ("Escaped.preset").exists());
    EXPECT_FALSE (root.getChildFile ("UpOne.preset").exists());
    EXPECT_FALSE (target.getChildFile ("Sub").exists());
    EXPECT_FALSE (juce::File ("/tmp/Absolute.preset").exists());
    EXPECT_FALSE (target.getChildFile ("Unnamed.preset").exists());
    EXPECT_TRUE (target.getChildFile ("Bank/Kept.preset").existsAsFile());

    // Counts recursively, to catch a file written inside the target under an unexpected name.
    const auto written = target.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    EXPECT_EQ (written.size(), 1);
}

TEST_F (UserPresetFilesTest, AMissingFolderGivesAnEmptyCollection)
{
    const auto collection = UserPresetFiles::createPresetCollection (root.getChildFile ("Missing"));
    EXPECT_EQ (collection.getType().toString(), "UserPresets");
    EXPECT_EQ (collection.getNumChildren(), 0);
}

#if ! JUCE_WINDOWS
// Saving over a preset when the file system stops the write part way (a full
// disk, here a file-size limit) reports failure and keeps the old preset.
TEST_F (UserPresetFilesTest, AStoppedSaveKeepsTheOldPreset)
{
    const auto file = root.getChildFile ("Lead.preset");
    writePreset (file, "Old");
    const auto before = file.loadFileAsString();

    auto preset = presetNamed ("New");
    // Makes 5000 characters of notes, far beyond the 1000-byte limit below. getChild returns a
    // handle to the same node, so this changes preset itself.
    preset.getChild (0).setProperty ("Notes", juce::String::repeatedString ("note ", 1000), nullptr);

    EXPECT_FALSE (test::withFileSizeLimit (1000, [&] { return UserPresetFiles::writePresetFile (file, preset); }));
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left";

    // The same tree now saves, so the failure above came from the limit and not from the preset.
    EXPECT_TRUE (UserPresetFiles::writePresetFile (file, preset));
    EXPECT_TRUE (file.loadFileAsString().contains ("note note"));
}
#endif

} // namespace
} // namespace vantor
