/*
 * Exercises MarkdownHeader in two directions: reading the key/value block at the top of a markdown
 * page, and writing a placeholder page where none exists. The parse tests pass literal texts in
 * and compare the items, the error text and the colour that come back. The page tests work on real
 * files: the fixture builds a new folder below the test home before each test and deletes it
 * after, so no page carries over. A page that could not be written is recognised by the returned
 * file not existing.
 */
#include "docs/parser/MarkdownHeader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

TEST (MarkdownHeader, ParsesItemsAndLists)
{
    // Starts as a failure, so the wasOk check below passes only if parse writes its own result
    // here.
    juce::Result result = juce::Result::fail ("not run");
    const auto header = MarkdownHeader::parse ("---\n"
                                               "keywords:\n"
                                               "- Title\n"
                                               "  - Other  \n"
                                               "summary: Short text: with a colon\n"
                                               "index:\n"
                                               "summary: second\n"
                                               "icon: /images/icon_info\n"
                                               "---\n"
                                               "# Body\n",
                                               &result);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The second entry is written as "  - Other  ": the blanks before the dash and around the
    // value are dropped.
    EXPECT_EQ (header.getKeywords(), juce::StringArray ("Title", "Other"));
    EXPECT_EQ (header.getFirstKeyword(), "Title");
    EXPECT_EQ (header.getDescription(), "Short text: with a colon"); // the first item wins
    EXPECT_EQ (header.getIcon(), "/images/icon_info");
    // "index:" has neither a value nor list lines. It still counts as an item, but its list is
    // empty, just like that of a key that is absent.
    EXPECT_TRUE (header.getKeyList ("index").isEmpty());
    // The repeated "summary" is stored as an item of its own and not merged: keywords, summary,
    // index, summary, icon.
    EXPECT_EQ (header.items.size(), 5);
    EXPECT_EQ (header.getKeyValue ("Summary"), ""); // keys compare exactly
    EXPECT_TRUE (header.getKeyList ("missing").isEmpty());
}

TEST (MarkdownHeader, ParseFailures)
{
    // The items count holds after an error too: what was read before it is kept. Without a closing
    // "---" both keywords and summary remain (2), while an empty line stops the reading before
    // summary (1). The closing "---" needs its line end, so the last case fails although the
    // dashes are there.
    const struct { const char* text; const char* error; int items; } cases[] = {
        { "# No header\n", "", 0 },
        { "---\nkeywords:\n-\n---\n", "Error at YAML Header parsing: no value", 1 },
        { "---\n- Orphan\n---\n", "Error at YAML Header parsing: no item for list", 0 },
        { "---\nkeywords: A\nsummary: B\n", "Error at YAML Header parsing: missing end of header", 2 },
        { "---\nkeywords: A\n\nsummary: B\n---\n", "Error at YAML Header parsing: missing end of header", 1 },
        { "---\nkeywords: A\n\n---\n# Body\n", "", 1 }, // an empty line ends the lines, the block closes after it
        { "---\nkeywords: A\n---", "Error at YAML Header parsing: missing end of header", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::Result result = juce::Result::ok();
        const auto header = MarkdownHeader::parse (c.text, &result);
        // A successful result has an empty message, so one comparison covers both the good and the
        // failing cases.
        EXPECT_EQ (result.getErrorMessage(), c.error);
        EXPECT_EQ (header.items.size(), c.items);
    }
}

TEST (MarkdownHeader, Colour)
{
    // Eight digits are read with the alpha first. Six digits are taken as the plain number, which
    // leaves the alpha at 00: #8888ff becomes 0x008888ff. With no colour item the result is 0.
    const struct { const char* text; juce::uint32 argb; } cases[] = {
        { "---\ncolour: #ff8888ff\n---\n", 0xff8888ffu },
        { "---\ncolour: #8888ff\n---\n", 0x008888ffu },
        { "---\nkeywords: A\n---\n", 0x00000000u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (MarkdownHeader::parse (c.text).getColour().getARGB(), c.argb);
    }
}

// Fixture for the tests that write pages; sandbox is the part to delete, folder the place handed
// to the page writer.
class MissingPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random number keeps runs that share the test home out of each other's folders.
        sandbox = test::testHome().getChildFile ("pages-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        // Two levels below the sandbox, so that "../escape" and "../../escape" still land inside
        // it, where a count of its files would notice them. The name also supplies the "Getting
        // Started" title expected of a Readme.
        folder = sandbox.getChildFile ("docs/getting-started");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { sandbox.deleteRecursively(); }

    juce::File sandbox, folder;
};

TEST_F (MissingPageTest, WritesHeaderAndNotice)
{
    // The date is taken on both sides of the call: if midnight passes in between, the page may
    // carry either day, and the check below accepts both.
    const auto before = juce::Time::getCurrentTime().formatted ("%d.%m.%Y");
    // A Readme takes its keyword from the folder, with "getting-started" turned into "Getting
    // Started"; the next test shows that another name is its own keyword.
    const auto file = MarkdownHeader::createMissingMarkdownPage (folder, "Readme", "");
    const auto after = juce::Time::getCurrentTime().formatted ("%d.%m.%Y");

    ASSERT_EQ (file, folder.getChildFile ("Readme.md"));
    ASSERT_TRUE (file.existsAsFile());

    const auto text = file.loadFileAsString();
    auto expected = [&] (const juce::String& date)
    {
        return juce::String ("---\n"
                             "keywords: Getting Started\n"
                             "summary:  [Enter summary]\n"
                             "author:   ") + MarkdownHeader::authorName + "\n"
               "modified: " + date + "\n"
               "---\n"
               "  \n"
               "![warning](/images/icon_warning:64px)  \n"
               "> Oops, this document has not been created yet. Luckily, you can help out. If you want to learn how to "
               "contribute to the documentation, please visit [this site](glossary/contributing#contributing) to learn more.  \n";
    };

    EXPECT_TRUE (text == expected (before) || text == expected (after)) << text;

    // The written header reads back.
    const auto header = MarkdownHeader::parse (text);
    EXPECT_EQ (header.getFirstKeyword(), "Getting Started");
    // The page has two blanks after "summary:", and reading removes them.
    EXPECT_EQ (header.getDescription(), "[Enter summary]");
}

TEST_F (MissingPageTest, KeywordDescriptionAndSubfolders)
{
    const auto intro = MarkdownHeader::createMissingMarkdownPage (folder, "intro", "How it starts");
    const auto header = MarkdownHeader::parse (intro.loadFileAsString());
    EXPECT_EQ (header.getFirstKeyword(), "intro");
    EXPECT_EQ (header.getDescription(), "How it starts");

    // A page in a folder that does not exist yet: the folder is made.
    const auto nested = MarkdownHeader::createMissingMarkdownPage (folder, "more/deep", "");
    EXPECT_EQ (nested, folder.getChildFile ("more/deep.md"));
    EXPECT_TRUE (nested.existsAsFile());
}

TEST_F (MissingPageTest, ExistingPageIsLeftUntouched)
{
    const auto existing = folder.getChildFile ("intro.md");
    ASSERT_TRUE (existing.replaceWithText ("My own text\r\n"));

    // The existing file is returned as if it had just been made, and the description passed in
    // goes nowhere.
    EXPECT_EQ (MarkdownHeader::createMissingMarkdownPage (folder, "intro", "ignored"), existing);
    EXPECT_EQ (existing.loadFileAsString(), "My own text\r\n");
}

TEST_F (MissingPageTest, NamesLeadingOutsideTheFolderWriteNothing)
{
    const auto outside = sandbox.getChildFile ("outside");
    // Parent steps, also behind a subfolder, absolute paths, the home shortcut and Windows forms.
    // The backslash and drive names must be refused on every platform the test runs on, even where
    // a backslash is an ordinary character in a file name.
    const juce::String names[] = {
        "../escape",
        "../../escape",
        "sub/../../escape",
        "..",
        "..\\escape",
        outside.getFullPathName(),
        "~/escape",
        "\\escape",
        "C:\\escape",
    };

    // Folders are counted along with files, so a directory made on the way to a refused page shows
    // up as well.
    const auto filesBefore = sandbox.findChildFiles (juce::File::findFilesAndDirectories, true).size();

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto file = MarkdownHeader::createMissingMarkdownPage (folder, name, "");
        EXPECT_FALSE (file.exists());
    }

    EXPECT_EQ (sandbox.findChildFiles (juce::File::findFilesAndDirectories, true).size(), filesBefore);
    // The test home lies above the sandbox, where the count cannot see.
    EXPECT_FALSE (test::testHome().getChildFile ("escape.md").exists());
}

TEST_F (MissingPageTest, PathLongerThanAFileSystemTakesLeavesNothingBehind)
{
    // A link text from a page may nest folders beyond what a file system
    // takes: no file, and no chain of folders left half-made.
    juce::String name;

    // Gives 10 000 characters of nested folders before the page's name.
    for (int i = 0; i < 5000; ++i)
        name << "a/";

    name << "page";

    EXPECT_FALSE (MarkdownHeader::createMissingMarkdownPage (folder, name, "").exists());
    // Every deeper folder would hang below this first one, so its absence shows that none was
    // left.
    EXPECT_FALSE (folder.getChildFile ("a").exists());
}

TEST_F (MissingPageTest, UnwritablePlaceGivesAFileThatDoesNotExist)
{
    // The "folder" is a file: nothing can be made below it.
    const auto notAFolder = sandbox.getChildFile ("plain.txt");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    EXPECT_FALSE (MarkdownHeader::createMissingMarkdownPage (notAFolder, "intro", "").exists());
}

} // namespace
} // namespace vantor
