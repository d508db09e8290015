// The texts of the markdown editor's insert popups, and the image file
// placed into the documentation's "images/custom/" folder below the test
// home.

#include "ui/floating/panels/MarkdownEditorPopups.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::test
{
namespace
{

// Walks the folder with its subfolders and sorts the relative paths, since the order in which a
// file system lists its entries is not fixed. Two listings are equal when the same names are
// there; contents are not compared.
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
    // The size "full" adds no suffix to the link, while another size follows a colon.
    EXPECT_EQ (iconImageText ("new", "full"), "![new](/images/icon_new)");
    EXPECT_EQ (linkText ("Name", "/a/b#c"), "[Name](/a/b#c)");
}

TEST (MarkdownEditorPopups, TableTextOfColumnsAndRows)
{
    // There is one column to a line and the row count is text. Spaces and a "\r" around a name are
    // cut off. Empty input has no column and leaves a bare bar on each of two lines, while "A\n"
    // has a second column with an empty name. Counts of "-3" and "x" both give a table without
    // rows.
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
        // Taken afresh for each name. As the listing includes folders, it also shows that a
        // refusal does not leave a new "images/custom" behind.
        const auto before = listing (root);
        EXPECT_FALSE (placeImageFile (root, png, name, md)) << name;
        EXPECT_EQ (md, "") << name;
        EXPECT_EQ (listing (root), before) << name;
    }

    // Checked on its own because the listing covers just what lies below root, and a name with
    // ".." may lead out of it.
    EXPECT_FALSE (testHome().getChildFile ("x.png").exists());

    // A dotted custom name keeps its dots.
    ASSERT_TRUE (placeImageFile (root, png, "two.words", md));
    // The extension of the source is added to the custom name. Had it replaced what follows the
    // last dot, the file would be called "two.png".
    EXPECT_EQ (root.getChildFile ("images/custom/two.words.png").loadFileAsString(), "png bytes");
    // The text ends with a space, so that typing can go on behind the image.
    EXPECT_EQ (md, "![two.words](/images/custom/two.words.png) ");

    // Without custom name: the file's own name; a file of that name is
    // replaced.
    root.getChildFile ("images/custom/shot.png").replaceWithText ("old");
    // An empty custom name falls back to the name of the source, here "shot". The "old" content
    // written above must be gone afterwards.
    ASSERT_TRUE (placeImageFile (root, png, "", md));
    EXPECT_EQ (root.getChildFile ("images/custom/shot.png").loadFileAsString(), "png bytes");
    EXPECT_EQ (md, "![shot](/images/custom/shot.png) ");

    // Already inside the folder: used in place, not copied again.
    const auto inside = root.getChildFile ("images/custom/in.png");
    inside.replaceWithText ("in");
    const auto before = listing (root);
    // The custom name "renamed" has no effect, since the file is used where it lies; the text
    // names "in".
    ASSERT_TRUE (placeImageFile (root, inside, "renamed", md));
    EXPECT_EQ (listing (root), before);
    EXPECT_EQ (md, "![in](/images/custom/in.png) ");

    // A file that cannot be copied still gives the text of the target.
    ASSERT_TRUE (placeImageFile (root, outside.getChildFile ("gone.png"), "", md));
    // The result is true although nothing was copied. It tells that the name was accepted, not
    // that the image is there.
    EXPECT_EQ (md, "![gone](/images/custom/gone.png) ");
    EXPECT_FALSE (root.getChildFile ("images/custom/gone.png").exists());

    // A failed copy onto an image of that name leaves the old image whole
    // and no partial file beside it; a link at the target is replaced, not
    // written through.
    const auto listed = listing (root);
    // The source is missing and the target exists. Deleting the target before the copy would lose
    // the old image here, and a temporary file left behind would show in the listing.
    ASSERT_TRUE (placeImageFile (root, outside.getChildFile ("gone.png"), "shot", md));
    EXPECT_EQ (root.getChildFile ("images/custom/shot.png").loadFileAsString(), "png bytes");
    EXPECT_EQ (listing (root), listed);

    const auto victim = outside.getChildFile ("victim.png");
    victim.replaceWithText ("victim");
    // The link to be made is the argument and victim is what it leads to. A copy that opened the
    // target for writing would follow the link and overwrite victim.
    ASSERT_TRUE (victim.createSymbolicLink (root.getChildFile ("images/custom/linked.png"), true));
    ASSERT_TRUE (placeImageFile (root, png, "linked", md));
    EXPECT_EQ (victim.loadFileAsString(), "victim");
    EXPECT_FALSE (root.getChildFile ("images/custom/linked.png").isSymbolicLink());
    EXPECT_EQ (root.getChildFile ("images/custom/linked.png").loadFileAsString(), "png bytes");
}

// A FIFO chosen as the image is not copied, and not opened: opening one for
// reading waits for a writer. Should the call block all the same, a
// watchdog opens the writing end after 5 s so that the test ends and says
// so instead of hanging.
TEST (MarkdownEditorPopupsThreads, AFifoChosenAsImageIsNotCopiedAndNotWaitedOn)
{
    const auto root = testHome().getChildFile ("fifo-image-docs").getNonexistentSibling();
    root.createDirectory();
    const auto source = testHome().getChildFile ("fifo-image-source").getNonexistentSibling();
    source.createDirectory();
    const auto fifo = source.getChildFile ("pipe.png");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0) << "mkfifo " << fifo.getFullPathName();

    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    std::atomic<bool> unblocked { false };

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> l (lock);

        // Gives false just when the 5 s pass with done still unset; a call that has returned by
        // then ends the watchdog at once.
        if (! returned.wait_for (l, std::chrono::seconds (5), [&] { return done; }))
        {
            unblocked = true;
            // Opening the writing end without blocking fails when there is no reader, and wakes
            // the call if it is waiting as one.
            const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

            if (fd >= 0)
                ::close (fd);
        }
    });

    juce::String md;
    const bool placed = placeImageFile (root, fifo, "", md);

    {
        std::lock_guard<std::mutex> l (lock);
        done = true;
    }

    returned.notify_all();
    // Has to be reached on each path from the start of the thread, so the checks come after it.
    watchdog.join();

    EXPECT_FALSE (unblocked.load()) << "placeImageFile waited for a writer of the FIFO";
    // A FIFO counts like a source that could not be copied: the name is accepted and the text is
    // given, but there is no image.
    EXPECT_TRUE (placed);
    EXPECT_EQ (md, "![pipe](/images/custom/pipe.png) ");
    EXPECT_FALSE (root.getChildFile ("images/custom/pipe.png").exists());
    // Looks for leftovers of another name too, such as a partial copy.
    EXPECT_TRUE (root.getChildFile ("images/custom").findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
}

} // namespace vantor::test

// The popups over a panel in a tile, with and without a bound preview.
#include "docs/display/MarkdownPreview.h"
#include "editor/mcl/editor/FullEditor.h"
#include "ui/floating/panels/MarkdownEditorPanel.h"
#include "ui/floating/tiles/FloatingTile.h"

#include "tests/docs/database/TestDatabaseHolder.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/floating/tiles/FloatingTilePopup.h"

namespace vantor::test
{
namespace
{

// The documentation root of the fixture's preview: a folder below the test
// home.
struct RootedHolder : public PlainDatabaseHolder
{
    RootedHolder()
    {
        // The member root gets its value before this body runs, although it is declared further
        // down. Each fixture has a new folder, so images copied by one test do not show up in
        // another.
        root.createDirectory();
    }

    juce::File getDatabaseRootDirectory() const override { return root; }
    const juce::File root { testHome().getChildFile ("popup-docs").getNonexistentSibling() };
};

// The tile is declared after the preview and is destroyed before it, so the panel does not outlive
// the preview it is bound to. Without withPreview the preview still exists but the panel does not
// know it.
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

    // The document behind the editor, where the tests see what a popup has inserted.
    juce::CodeDocument& code() { return panel->getEditor().editor.getTextDocument().getCodeDocument(); }

    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    RootedHolder holder;
    MarkdownPreview preview { holder };
    FloatingTile tile;
    MarkdownEditorPanel* panel = nullptr;
};

// Two icons in a set of the shared pool while it lives.
struct TestIcons : public PathFactory
{
    juce::String getId() const override { return "TestIcons"; }

    juce::Path createPath (const juce::String& name) const override
    {
        juce::Path p;

        // The list of names is filled when a path is asked for, and repeated calls do not lengthen
        // it. Its order decides the order in the icon box, "new" first and "wide" second.
        for (auto* known : { "new", "wide" })
            ids.addIfNotAlreadyThere (known);

        // The two shapes differ in proportion, 1:1 and 4:1, and the test of the fitted drawing
        // relies on the second. An unknown name gives an empty path.
        if (name == "new")
            p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        else if (name == "wide")
            p.addRectangle (0.0f, 0.0f, 40.0f, 10.0f);

        return p;
    }
};

struct PooledIcons
{
    PooledIcons() { pool->factories.add (new TestIcons()); }
    // Takes off whatever is last in the pool, so a factory added after this object has to be
    // removed before it goes.
    ~PooledIcons() { pool->factories.removeLast(); }
    juce::SharedResourcePointer<SharedPathFactoryPool> pool;
};

// The names of the property rows, in panel order.
juce::StringArray rowNames (juce::Component& c)
{
    juce::StringArray names;

    // A property panel keeps its rows inside nested components, so the search goes down until it
    // meets a row and does not look inside that.
    for (auto* child : c.getChildren())
    {
        if (auto* row = dynamic_cast<juce::PropertyComponent*> (child))
            names.add (row->getName());
        else
            names.addArray (rowNames (*child));
    }

    return names;
}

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
        // The popup is 40 pixels higher than its rows. Without any rows these 40 are what is left
        // of it, as a later test shows.
        EXPECT_EQ (link.getPropertyPanel().getTotalContentHeight() + 40, link.getHeight());
    }
    {
        PopupFixture f;
        // Nothing is selected here, so the name comes from the header of the page in the preview,
        // and from the first of its keywords.
        f.preview.setNewText ("---\nkeywords:\n- First Word\n- Second\n---\n# Page", true);
        LinkCreator link (*f.panel);
        EXPECT_EQ (link.name.toString(), "First Word");
    }
    {
        PopupFixture f;
        LinkCreator link (*f.panel);
        // With neither a selection nor a keyword the fixed word is used.
        EXPECT_EQ (link.name.toString(), "Link");
    }
}

TEST (MarkdownEditorPopups, ReturnAndF5InsertAtEveryCaretShiftReturnDoesNot)
{
    PopupFixture f;
    f.panel->setNewText ("ab");
    // Two empty selections are two carets, one before the "a" and one behind the "b".
    f.panel->getEditor().editor.getTextDocument().setSelections ({ mcl::Selection (0, 0, 0, 0), mcl::Selection (0, 2, 0, 2) }, false);

    TableCreator table (*f.panel);
    EXPECT_EQ (table.getWidth(), 300);
    table.columns = "X";
    table.rows = "0";

    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The key triggers a click, which JUCE delivers as a message. The text is unchanged until the
    // message loop runs.
    EXPECT_EQ (f.code().getAllContent(), "ab") << "the click comes after the key";
    ASSERT_TRUE (pumpUntil ([&] { return f.code().getAllContent() != "ab"; }, 5000)) << "waited for the insertion";
    // The table goes in at both carets, and the "ab" between them stays whole.
    EXPECT_EQ (f.code().getAllContent(), "| X |\n| --- |\nab| X |\n| --- |\n");

    // F5 inserts too (at the carets, now after each copy); with a modifier
    // neither key does.
    const auto once = f.code().getAllContent();

    for (const auto& key : { juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::ctrlModifier, 0),
                             juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0) })
        EXPECT_FALSE (table.keyPressed (key)) << key.getTextDescription();

    // One row more than before makes the second table differ from the first, so the result shows
    // where each one went.
    table.rows = "1";
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    ASSERT_TRUE (pumpUntil ([&] { return f.code().getAllContent() != once; }, 5000)) << "waited for the second insertion";
    // Each caret has moved behind the copy inserted there, so the second table follows the first
    // at both places.
    EXPECT_EQ (f.code().getAllContent(), "| X |\n| --- |\n| X |\n| --- |\n| cell |\nab| X |\n| --- |\n| X |\n| --- |\n| cell |\n");

    // An icon table inserts nothing.
    table.iconTable = "SomeIcons";
    // The columns and rows set above are still there, so it is the icon table that empties the
    // text.
    EXPECT_EQ (table.createMarkdownText(), "");
}

TEST (MarkdownEditorPopups, WithoutPreviewThereAreNoFieldsAndNothingIsInserted)
{
    PopupFixture f (false);
    f.panel->setNewText ("ab");
    // The clipboard and, further down, the columns are filled, so that an empty document at the
    // end cannot come from a lack of text to insert.
    f.dialogs.clipboardText = "/x";

    LinkCreator link (*f.panel);
    TableCreator table (*f.panel);
    ImageCreator image (*f.panel);
    EXPECT_EQ (link.getPropertyPanel().getTotalContentHeight(), 0);
    EXPECT_EQ (table.getPropertyPanel().getTotalContentHeight(), 0);
    EXPECT_EQ (image.getPropertyPanel().getTotalContentHeight(), 0);
    // Without a preview there is no dropper, so a caller has to check the pointer before using it.
    EXPECT_EQ (image.getFileDropper(), nullptr);
    EXPECT_EQ (link.getHeight(), 40);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 300, 40));

    link.getInsertButton().triggerClick();
    table.columns = "X";
    table.getInsertButton().triggerClick();
    image.getInsertButton().triggerClick();
    // The clicks arrive as messages, so checking at once would prove nothing. As no event marks
    // the absence of an insertion, the test waits a fixed time.
    pumpFor (50);
    EXPECT_EQ (f.code().getAllContent(), "ab");
}

TEST (MarkdownEditorPopups, APopupWhosePanelWentInsertsNothing)
{
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    PlainDatabaseHolder holder;
    MarkdownPreview preview { holder };
    // Built by hand instead of with the fixture, because here the tile has to go while the preview
    // and the popup stay.
    auto tile = std::make_unique<FloatingTile> (nullptr, nullptr, juce::var());
    tile->setContent (juce::JSON::parse (R"({"Type": "Markdown Editor"})"));
    auto* panel = dynamic_cast<MarkdownEditorPanel*> (tile->getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    panel->setPreview (&preview);

    TableCreator table (*panel);
    table.columns = "X";
    tile.reset();
    // Calls the handler directly, so the case is reached without a pending click having to find
    // the button.
    table.buttonClicked (&table.getInsertButton());
    pumpFor (50);
    // With the editor gone there is no text to compare. The test passes by getting here without
    // touching the deleted panel.
    SUCCEED() << "nothing reached the deleted editor";
}

TEST (MarkdownEditorPopups, TheImagePopupShowsItsRowsAndInsertsAnIconOfTheChosenSet)
{
    // Declared before the fixture, so the set is in the pool before the popup is made and stays
    // until the popup has gone.
    PooledIcons icons;
    PopupFixture f;
    f.panel->setNewText ("ab");
    f.panel->getEditor().editor.getTextDocument().setSelections ({ mcl::Selection (0, 1, 0, 1) }, false);

    ImageCreator image (*f.panel);
    EXPECT_EQ (image.getTitleText(), "Create Image");
    // The rows are compared in order, so moving one in the panel breaks this check.
    EXPECT_EQ (rowNames (image.getPropertyPanel()), juce::StringArray ({ "File", "Custom file name", "Icon Factory", "Icon" }));
    EXPECT_EQ (image.getWidth(), 300);
    EXPECT_EQ (image.getHeight(), image.getPropertyPanel().getTotalContentHeight() + 40);
    ASSERT_NE (image.getIconSelector(), nullptr);
    ASSERT_NE (image.getFileDropper(), nullptr);
    EXPECT_EQ (image.getIconSelector()->getPreferredHeight(), 120);
    EXPECT_EQ (image.getFileDropper()->getPreferredHeight(), 32);
    EXPECT_EQ (image.getFileDropper()->fileComponent.getRecentlyUsedFilenames().size(), 0);

    auto& content = image.getIconSelector()->getContent();
    EXPECT_EQ (content.iconBox.getTextWhenNothingSelected(), "Select a icon factory");
    EXPECT_EQ (content.sizeBox.getText(), "32px");
    EXPECT_EQ (image.createMarkdownText(), "") << "no icon and no file";

    // Choosing the set lists its icons; the chosen icon is drawn fitted
    // into the preview area, keeping its proportions.
    image.iconFactory = "TestIcons";
    // A juce::Value tells its listeners by message, so the selector follows the new set once the
    // message loop has run.
    ASSERT_TRUE (pumpUntil ([&] { return image.getIconSelector()->getFactoryId() == "TestIcons"; }, 5000))
        << "waited for the value's change message";
    ASSERT_EQ (content.iconBox.getNumItems(), 2);
    EXPECT_EQ (content.iconBox.getItemText (0), "new");
    // Item ids start at 1, as a juce::ComboBox uses 0 for no selection.
    EXPECT_EQ (content.iconBox.getItemId (0), 1);

    content.setSize (200, 120);
    // The synchronous notification runs the handler before the next line, so the new path can be
    // read without pumping.
    content.iconBox.setSelectedId (2, juce::sendNotificationSync);
    const auto area = content.getPreviewArea();
    // A width of 200 less 5 on each side gives 190, and 120 - 53 - 5 gives a height of 62.
    EXPECT_EQ (area, juce::Rectangle<float> (5.0f, 53.0f, 190.0f, 62.0f));
    const auto drawn = content.getIconPath().getBounds();
    // The icon is 40 by 10. The width allows a scale of 190 / 40 = 4.75 and the height one of 62 /
    // 10 = 6.2; the smaller one counts and gives 190 by 47.5, centred in the height.
    EXPECT_NEAR (drawn.getWidth(), 190.0f, 0.01f);
    EXPECT_NEAR (drawn.getHeight(), 190.0f / 4.0f, 0.01f);
    EXPECT_NEAR (drawn.getCentreY(), area.getCentreY(), 0.01f);

    content.iconBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (image.createMarkdownText(), "![new](/images/icon_new:32px)");
    content.sizeBox.setSelectedId (4, juce::sendNotificationSync);
    // The fourth size is the full one and leaves the suffix out.
    EXPECT_EQ (image.createMarkdownText(), "![new](/images/icon_new)");

    // The icon wins over a file; Return inserts after the key.
    EXPECT_TRUE (image.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (pumpUntil ([&] { return f.code().getAllContent() != "ab"; }, 5000)) << "waited for the insertion";
    // The caret stood between the two letters, and the text replaces neither.
    EXPECT_EQ (f.code().getAllContent(), "a![new](/images/icon_new)b");

    // A set that is not in the pool shows no icons.
    content.showFactory ("Gone");
    EXPECT_EQ (content.iconBox.getNumItems(), 0);
    // Lets waiting messages run before the drawn path is checked.
    pumpFor (20);
    EXPECT_TRUE (content.getIconPath().isEmpty());
}

TEST (MarkdownEditorPopups, TheImagePopupCopiesTheChosenFileUnderItsCustomNameAndRefusesOneThatLeavesTheFolder)
{
    PopupFixture f;
    const auto root = f.holder.root;
    const auto source = testHome().getChildFile ("popup-image-source").getNonexistentSibling();
    source.createDirectory();
    const auto png = source.getChildFile ("shot.png");
    png.replaceWithText ("png bytes");

    f.panel->setNewText ("");
    ImageCreator image (*f.panel);
    ASSERT_NE (image.getFileDropper(), nullptr);
    auto& field = image.getFileDropper()->fileComponent;
    EXPECT_EQ (field.getCurrentFileText(), "");
    EXPECT_EQ (image.getFileDropper()->getFile(), juce::File()) << "an empty field names no file (not the working folder)";

    // Refused: nothing copied, nothing inserted.
    field.setCurrentFile (png, false, juce::dontSendNotification);
    image.customFileName = "../x";
    // Lists the folder above root, because a name with ".." could place the copy beside the
    // documentation instead of in it.
    const auto before = listing (root.getParentDirectory());
    image.getInsertButton().triggerClick();
    // The click arrives as a message, so the refusal happens during this wait.
    pumpFor (20);
    EXPECT_EQ (f.code().getAllContent(), "");
    EXPECT_EQ (listing (root.getParentDirectory()), before);

    image.customFileName = "two.words";
    // Asking for the text also copies the file, as the next line shows without any click. Calling
    // it just to look at the text therefore changes the documentation folder.
    EXPECT_EQ (image.createMarkdownText(), "![two.words](/images/custom/two.words.png) ");
    EXPECT_EQ (root.getChildFile ("images/custom/two.words.png").loadFileAsString(), "png bytes");
    // The copy goes into the documentation folder and not beside the source.
    EXPECT_FALSE (png.getSiblingFile ("two.words.png").exists());
}

// Each tool button opens its popup in the root tile's popup, beside the
// button.
TEST (MarkdownEditorPopups, TheToolButtonsOpenTheirPopupsInTheRootPopup)
{
    PopupFixture f;

    const struct
    {
        juce::Button* button;
        const char* title;
        int width;
    } cases[] = {
        { &f.panel->createLink, "Link creator", 500 },
        { &f.panel->createImage, "Create Image", 300 },
        { &f.panel->createTable, "Create table", 300 },
    };

    for (const auto& c : cases)
    {
        f.panel->buttonClicked (c.button);
        // The tile has no parent, so it is the root that the popup is opened in.
        auto* popup = f.tile.getCurrentFloatingTilePopup();
        ASSERT_NE (popup, nullptr) << c.title;

        auto* shown = dynamic_cast<Base*> (popup->getContent());
        // The popup is attached to the panel and not to the button that was clicked.
        EXPECT_EQ (popup->getAttachedComponent(), f.panel) << c.title;
        ASSERT_NE (shown, nullptr) << c.title;
        EXPECT_EQ (shown->getTitleText(), c.title);
        EXPECT_EQ (shown->getWidth(), c.width) << c.title;

        // Closed before the next button is tried, so that each pass looks at its own popup. The
        // wait after it lets messages left by the closing run.
        f.tile.closePopup (popup);
        pumpFor (20);
    }
}

} // namespace vantor::test
