// The texts of the markdown editor's insert popups, and the image file
// placed into the documentation's "images/custom/" folder below the test
// home.

#include "ui/floating/panels/MarkdownEditorPopups.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

juce::StringArray listing (const juce::File& root)
{
    juce::StringArray names;

    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
        names.add (f.getRelativePathFrom (root));

    names.sort (false);
    return names;
}

} // namespace

using namespace MarkdownEditorPopupComponents;

TEST (MarkdownEditorPopups, IconLinkAndLinkTexts)
{
    EXPECT_EQ (iconImageText ("new", "32px"), "![new](/images/icon_new:32px)");
    EXPECT_EQ (iconImageText ("new", "full"), "![new](/images/icon_new)");
    EXPECT_EQ (linkText ("Name", "/a/b#c"), "[Name](/a/b#c)");
}

TEST (MarkdownEditorPopups, TableTextOfColumnsAndRows)
{
    const struct
    {
        const char* columns;
        const char* rows;
        const char* expected;
    } cases[] = {
        { "Name\nValue", "2", "| Name | Value |\n| --- | --- |\n| cell | cell |\n| cell | cell |\n" },
        { " Name \r\nValue", "0", "| Name | Value |\n| --- | --- |\n" },
        { "", "0", "|\n|\n" },
        { "A\n", "1", "| A |  |\n| --- | --- |\n| cell | cell |\n" },
        { "A", "-3", "| A |\n| --- |\n" },
        { "A", "x", "| A |\n| --- |\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tableText (c.columns, c.rows), c.expected) << c.columns << " / " << c.rows;
}

TEST (MarkdownEditorPopups, ImagesAreCopiedIntoTheCustomFolderUnlessTheNameLeavesIt)
{
    const auto root = testHome().getChildFile ("image-docs").getNonexistentSibling();
    root.createDirectory();
    const auto outside = testHome().getChildFile ("image-source").getNonexistentSibling();
    outside.createDirectory();
    const auto png = outside.getChildFile ("shot.png");
    png.replaceWithText ("png bytes");

    juce::String md;

    // Refused names: nothing copied, nothing made, no text.
    for (const auto* name : { "../x", "a/b", "a\\b", "..", "." })
    {
        const auto before = listing (root);
        EXPECT_FALSE (placeImageFile (root, png, name, md)) << name;
        EXPECT_EQ (md, "") << name;
        EXPECT_EQ (listing (root), before) << name;
    }

    EXPECT_FALSE (testHome().getChildFile ("x.png").exists());

    // A dotted custom name keeps its dots.
    ASSERT_TRUE (placeImageFile (root, png, "two.words", md));
    EXPECT_EQ (root.getChildFile ("images/custom/two.words.png").loadFileAsString(), "png bytes");
    EXPECT_EQ (md, "![two.words](/images/custom/two.words.png) ");

    // Without custom name: the file's own name; a file of that name is
    // replaced.
    root.getChildFile ("images/custom/shot.png").replaceWithText ("old");
    ASSERT_TRUE (placeImageFile (root, png, "", md));
    EXPECT_EQ (root.getChildFile ("images/custom/shot.png").loadFileAsString(), "png bytes");
    EXPECT_EQ (md, "![shot](/images/custom/shot.png) ");

    // Already inside the folder: used in place, not copied again.
    const auto inside = root.getChildFile ("images/custom/in.png");
    inside.replaceWithText ("in");
    const auto before = listing (root);
    ASSERT_TRUE (placeImageFile (root, inside, "renamed", md));
    EXPECT_EQ (listing (root), before);
    EXPECT_EQ (md, "![in](/images/custom/in.png) ");

    // A file that cannot be copied still gives the text of the target.
    ASSERT_TRUE (placeImageFile (root, outside.getChildFile ("gone.png"), "", md));
    EXPECT_EQ (md, "![gone](/images/custom/gone.png) ");
    EXPECT_FALSE (root.getChildFile ("images/custom/gone.png").exists());
}

} // namespace vantor::test
