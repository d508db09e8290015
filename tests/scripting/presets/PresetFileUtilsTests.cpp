// The metadata of preset files: favourite keys and flags, the file-list
// filter with the required-expansion test, tags and notes read and written
// (entities decoded, refused documents left alone).

#include "core/files/ExpansionHandler.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/presets/UserPresetFiles.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor
{
namespace
{

class PresetFileUtilsTest : public ::testing::Test
{
protected:
    juce::TemporaryFile scratch { "metadata" };
    juce::File root = scratch.getFile();

    void SetUp() override { root.createDirectory(); }
    void TearDown() override { root.deleteRecursively(); }

    juce::File write (const juce::String& relativePath, const juce::ValueTree& preset = juce::ValueTree ("Preset"))
    {
        auto f = root.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (UserPresetFiles::writePresetFile (f, preset));
        return f;
    }
};

} // namespace

TEST_F (PresetFileUtilsTest, FavouriteKeysComeFromTheBankCategoryAndPresetPath)
{
    struct Case
    {
        const char* path;
        const char* key;
    };

    const Case cases[] = {
        { "Bank A/My Keys/Soft & Warm.preset", "BankA_MyKeys_SoftWarm" },
        { "Bank A/Keys/Soft Piano.preset", "BankA_Keys_SoftPiano" },
        { "Bank A/Keys/Piano (old).preset", "" },
        { "Bank A/Keys/Pi'ano+!.preset", "BankA_Keys_Pi_ano" },
        { "Bank A/Keys/Soft.PRESET", "" },
        { "Bank A/Keys/Soft.txt", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetFileUtils::getFavoriteId (root.getChildFile (c.path)).toString(), juce::String (c.key)) << c.path;

    // Two paths that differ only in blanks share one key and one flag.
    const auto soft = write ("Bank A/Keys/Soft Piano.preset");
    const auto softToo = write ("BankA/Keys/SoftPiano.preset");
    const auto old = write ("Bank A/Keys/Piano (old).preset");
    const auto upper = write ("Bank A/Keys/Soft.PRESET");

    juce::var favorites (new juce::DynamicObject());
    EXPECT_FALSE (PresetFileUtils::isFavorite (favorites, soft));

    PresetFileUtils::setFavorite (favorites, soft, true);
    EXPECT_TRUE (PresetFileUtils::isFavorite (favorites, soft));
    EXPECT_TRUE (PresetFileUtils::isFavorite (favorites, softToo));

    // Clearing stores false; the entry stays.
    PresetFileUtils::setFavorite (favorites, softToo, false);
    EXPECT_FALSE (PresetFileUtils::isFavorite (favorites, soft));
    EXPECT_TRUE (favorites.getDynamicObject()->hasProperty ("BankA_Keys_SoftPiano"));

    // Without a key a preset is never a favourite, and setting changes
    // nothing.
    for (const auto& f : { old, upper })
    {
        PresetFileUtils::setFavorite (favorites, f, true);
        EXPECT_FALSE (PresetFileUtils::isFavorite (favorites, f)) << f.getFileName();
    }

    EXPECT_EQ (favorites.getDynamicObject()->getProperties().size(), 1);

    // A missing file is no favourite, whatever the object says.
    PresetFileUtils::setFavorite (favorites, soft, true);
    soft.deleteFile();
    EXPECT_FALSE (PresetFileUtils::isFavorite (favorites, soft));
}

TEST_F (PresetFileUtilsTest, TagsAndNotesRoundTripWithTheirEntities)
{
    const auto f = write ("Bank/Cat/Lead.preset");

    EXPECT_TRUE (PresetFileUtils::getTags (f).isEmpty());
    EXPECT_EQ (PresetFileUtils::getNotes (f), "");

    PresetFileUtils::writeTags (f, { "Rock & Roll", "<Bright>", "\"Quoted\"" });
    EXPECT_TRUE (f.loadFileAsString().contains ("Rock &amp; Roll"));
    EXPECT_EQ (PresetFileUtils::getTags (f), juce::StringArray ({ "Rock & Roll", "<Bright>", "\"Quoted\"" }));

    PresetFileUtils::writeNotes (f, "Warm & wide\nsecond line");
    EXPECT_EQ (PresetFileUtils::getNotes (f), "Warm & wide\nsecond line");
    EXPECT_FALSE (f.loadFileAsString().containsChar ('\r'));

    // Writing one keeps the other.
    EXPECT_EQ (PresetFileUtils::getTags (f)[0], "Rock & Roll");

    // Empty entries between two separators stay; an empty value gives none.
    PresetFileUtils::writeTags (f, juce::StringArray::fromTokens ("a;;b", ";", ""));
    EXPECT_EQ (PresetFileUtils::getTags (f), juce::StringArray ({ "a", "", "b" }));
    PresetFileUtils::writeTags (f, {});
    EXPECT_TRUE (PresetFileUtils::getTags (f).isEmpty());
}

TEST_F (PresetFileUtilsTest, TheTextScanDecodesEntitiesAndSkipsOversizedFiles)
{
    // Hand-written values: only whole entities are decoded, whatever follows.
    const juce::String manyAmpersands = juce::String::repeatedString ("&", 200000);

    struct Case
    {
        juce::String raw, tags;
    };

    const std::vector<Case> cases {
        { "Rock &amp; Roll;&#38;&#x26;", "Rock & Roll;&&" },
        { "&amp", "&amp" },                          // no end
        { "&;&unknown;&#;&#x;&#12a;", "&;&unknown;&#;&#x;&#12a;" },
        { "&#1114112;&#0;", "&#1114112;&#0;" },    // beyond Unicode, zero
        { "&verylongname;", "&verylongname;" },      // too long for an entity
        { manyAmpersands + "&lt;", manyAmpersands + "<" },
    };

    const auto f = root.getChildFile ("Raw.preset");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (f.replaceWithText ("<Preset Tags=\"" + c.raw + "\"/>\n", false, false, "\n"));
        EXPECT_EQ (PresetFileUtils::getTags (f).joinIntoString (";"), c.tags) << c.raw.substring (0, 40);
    }

    // A file larger than the checked reader parses is not read into memory
    // (a sparse file: no disk space is used).
    const auto huge = root.getChildFile ("Huge.preset");
    ASSERT_TRUE (huge.replaceWithText ("<Preset Tags=\"a\" RequiredExpansions=\"Missing;\"", false, false, "\n"));
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition ((juce::int64 (1) << 30) + 1));
        ASSERT_TRUE (out.truncate().wasOk());
    }
    ASSERT_GT (huge.getSize(), juce::int64 (1) << 30);
    EXPECT_TRUE (PresetFileUtils::getTags (huge).isEmpty());
}

TEST_F (PresetFileUtilsTest, MissingAndRefusedFilesAreLeftAlone)
{
    // Notes and tags to a missing file create nothing.
    const auto missing = root.getChildFile ("Bank/Cat/Missing.preset");
    PresetFileUtils::writeNotes (missing, "note");
    PresetFileUtils::writeTags (missing, { "tag" });
    EXPECT_FALSE (missing.exists());
    EXPECT_FALSE (missing.getParentDirectory().exists());
    EXPECT_EQ (PresetFileUtils::getNotes (missing), "");
    EXPECT_TRUE (PresetFileUtils::getTags (missing).isEmpty());

    // A document the checked reader refuses (a document type) is not
    // rewritten, and its note reads empty.
    const auto refused = root.getChildFile ("Refused.preset");
    const juce::String text = "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"b\">]>\n<Preset Notes=\"&a;\"/>\n";
    ASSERT_TRUE (refused.replaceWithText (text, false, false, "\n"));
    PresetFileUtils::writeNotes (refused, "note");
    PresetFileUtils::writeTags (refused, { "tag" });
    EXPECT_EQ (refused.loadFileAsString(), text);
    EXPECT_EQ (PresetFileUtils::getNotes (refused), "");

    // A folder is no preset file.
    EXPECT_EQ (PresetFileUtils::getNotes (root), "");
    EXPECT_TRUE (PresetFileUtils::getTags (root).isEmpty());
}

TEST_F (PresetFileUtilsTest, TheFileListKeepsFoldersAndVisiblePresetFiles)
{
    const auto folder = root.getChildFile ("Bank");
    folder.createDirectory();
    const auto good = write ("Bank/Good.preset");
    const auto upper = write ("Bank/Soft.PRESET");
    const auto hidden = write ("Bank/.Hidden.preset");
    const auto text = root.getChildFile ("Bank/x.txt");
    text.replaceWithText ("x");

    juce::Array<juce::File> files { upper, folder, hidden, good, text, root.getChildFile ("Gone.preset") };
    PresetFileUtils::cleanFileList (nullptr, files);
    EXPECT_EQ (files, (juce::Array<juce::File> { folder, good }));
}

TEST (PresetFileUtils, RequiredExpansionsAreNeededWithAControllerOnly)
{
    test::FreshMachine machine;
    // A library whose name holds "&", as its own XML escapes it.
    test::writeFileBasedExpansion (test::expansionFolderOf (machine), "Lib", "Rock &amp; Roll Keys");
    auto p = test::createProcessor();
    ASSERT_EQ (p->getExpansionHandler().getNumExpansions(), 1);
    ASSERT_EQ (p->getExpansionHandler().getExpansion (0)->getName(), "Rock & Roll Keys");

    const auto folder = machine.home.getChildFile ("presets");
    folder.createDirectory();

    auto presetNeeding = [&] (const juce::String& fileName, const juce::String& names)
    {
        juce::ValueTree preset ("Preset");

        if (names.isNotEmpty())
            preset.setProperty ("RequiredExpansions", names, nullptr);

        const auto f = folder.getChildFile (fileName);
        EXPECT_TRUE (UserPresetFiles::writePresetFile (f, preset));
        return f;
    };

    const auto none = presetNeeding ("None.preset", {});
    const auto blank = presetNeeding ("Blank.preset", " ; ;");
    const auto installed = presetNeeding ("Installed.preset", "Rock & Roll Keys;");
    const auto twoOfOne = presetNeeding ("TwoOfOne.preset", "Rock & Roll Keys;Missing;");
    const auto twice = presetNeeding ("Twice.preset", "Rock & Roll Keys;Rock & Roll Keys;");

    for (const auto& f : { none, blank, installed })
        EXPECT_TRUE (PresetFileUtils::areRequiredExpansionsAvailable (p.get(), f)) << f.getFileName();

    for (const auto& f : { twoOfOne, twice })
        EXPECT_FALSE (PresetFileUtils::areRequiredExpansionsAvailable (p.get(), f)) << f.getFileName();

    juce::Array<juce::File> all { none, installed, twoOfOne };
    auto withoutController = all;
    PresetFileUtils::cleanFileList (nullptr, withoutController);
    EXPECT_EQ (withoutController, all);

    PresetFileUtils::cleanFileList (p.get(), all);
    EXPECT_EQ (all, (juce::Array<juce::File> { none, installed }));

    // Nothing is needed without a controller or for a folder.
    EXPECT_TRUE (PresetFileUtils::areRequiredExpansionsAvailable (nullptr, twoOfOne));
    EXPECT_TRUE (PresetFileUtils::areRequiredExpansionsAvailable (p.get(), folder));
}

} // namespace vantor
