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

    // A failed copy onto an image of that name leaves the old image whole
    // and no partial file beside it; a link at the target is replaced, not
    // written through.
    const auto listed = listing (root);
    ASSERT_TRUE (placeImageFile (root, outside.getChildFile ("gone.png"), "shot", md));
    EXPECT_EQ (root.getChildFile ("images/custom/shot.png").loadFileAsString(), "png bytes");
    EXPECT_EQ (listing (root), listed);

    const auto victim = outside.getChildFile ("victim.png");
    victim.replaceWithText ("victim");
    ASSERT_TRUE (victim.createSymbolicLink (root.getChildFile ("images/custom/linked.png"), true));
    ASSERT_TRUE (placeImageFile (root, png, "linked", md));
    EXPECT_EQ (victim.loadFileAsString(), "victim");
    EXPECT_FALSE (root.getChildFile ("images/custom/linked.png").isSymbolicLink());
    EXPECT_EQ (root.getChildFile ("images/custom/linked.png").loadFileAsString(), "png bytes");
}

} // namespace vantor::test

// The popups over a panel in a tile, with and without a bound preview.
#include "docs/display/MarkdownPreview.h"
#include "editor/mcl/editor/FullEditor.h"
#include "ui/floating/panels/MarkdownEditorPanel.h"
#include "ui/floating/tiles/FloatingTile.h"

#include "tests/docs/database/TestDatabaseHolder.h"
#include "tests/support/display/RecordingDialogs.h"

namespace vantor::test
{
namespace
{

struct PopupFixture
{
    explicit PopupFixture (bool withPreview = true) : tile (nullptr, nullptr, {})
    {
        tile.setContent (juce::JSON::parse (R"({"Type": "Markdown Editor"})"));
        tile.setSize (800, 400);
        panel = dynamic_cast<MarkdownEditorPanel*> (tile.getCurrentFloatingPanel());

        if (withPreview)
            panel->setPreview (&preview);
    }

    juce::CodeDocument& code() { return panel->getEditor().editor.getTextDocument().getCodeDocument(); }

    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    PlainDatabaseHolder holder;
    MarkdownPreview preview { holder };
    FloatingTile tile;
    MarkdownEditorPanel* panel = nullptr;
};

} // namespace

TEST (MarkdownEditorPopups, TheLinkNameComesFromSelectionKeywordOrLinkAndTheUrlFromTheClipboard)
{
    {
        PopupFixture f;
        f.panel->setNewText ("some words");
        f.panel->getEditor().editor.getTextDocument().setSelections ({ mcl::Selection (0, 5, 0, 10) }, false);
        f.dialogs.clipboardText = "/from/clipboard";
        LinkCreator link (*f.panel);
        EXPECT_EQ (link.createMarkdownText(), "[words](/from/clipboard)");
        EXPECT_EQ (link.getWidth(), 500);
        EXPECT_EQ (link.getPropertyPanel().getTotalContentHeight() + 40, link.getHeight());
    }
    {
        PopupFixture f;
        f.preview.setNewText ("---\nkeywords:\n- First Word\n- Second\n---\n# Page", true);
        LinkCreator link (*f.panel);
        EXPECT_EQ (link.name.toString(), "First Word");
    }
    {
        PopupFixture f;
        LinkCreator link (*f.panel);
        EXPECT_EQ (link.name.toString(), "Link");
    }
}

TEST (MarkdownEditorPopups, ReturnAndF5InsertAtEveryCaretShiftReturnDoesNot)
{
    PopupFixture f;
    f.panel->setNewText ("ab");
    f.panel->getEditor().editor.getTextDocument().setSelections ({ mcl::Selection (0, 0, 0, 0), mcl::Selection (0, 2, 0, 2) }, false);

    TableCreator table (*f.panel);
    EXPECT_EQ (table.getWidth(), 300);
    table.columns = "X";
    table.rows = "0";

    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (f.code().getAllContent(), "ab") << "the click comes after the key";
    ASSERT_TRUE (pumpUntil ([&] { return f.code().getAllContent() != "ab"; }, 5000)) << "waited for the insertion";
    EXPECT_EQ (f.code().getAllContent(), "| X |\n| --- |\nab| X |\n| --- |\n");

    // An icon table inserts nothing.
    table.iconTable = "SomeIcons";
    EXPECT_EQ (table.createMarkdownText(), "");
}

TEST (MarkdownEditorPopups, WithoutPreviewThereAreNoFieldsAndNothingIsInserted)
{
    PopupFixture f (false);
    f.panel->setNewText ("ab");
    f.dialogs.clipboardText = "/x";

    LinkCreator link (*f.panel);
    TableCreator table (*f.panel);
    EXPECT_EQ (link.getPropertyPanel().getTotalContentHeight(), 0);
    EXPECT_EQ (table.getPropertyPanel().getTotalContentHeight(), 0);
    EXPECT_EQ (link.getHeight(), 40);

    link.getInsertButton().triggerClick();
    table.columns = "X";
    table.getInsertButton().triggerClick();
    pumpFor (50);
    EXPECT_EQ (f.code().getAllContent(), "ab");
}

TEST (MarkdownEditorPopups, APopupWhosePanelWentInsertsNothing)
{
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    PlainDatabaseHolder holder;
    MarkdownPreview preview { holder };
    auto tile = std::make_unique<FloatingTile> (nullptr, nullptr, juce::var());
    tile->setContent (juce::JSON::parse (R"({"Type": "Markdown Editor"})"));
    auto* panel = dynamic_cast<MarkdownEditorPanel*> (tile->getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    panel->setPreview (&preview);

    TableCreator table (*panel);
    table.columns = "X";
    tile.reset();
    table.buttonClicked (&table.getInsertButton());
    pumpFor (50);
    SUCCEED() << "nothing reached the deleted editor";
}

} // namespace vantor::test
