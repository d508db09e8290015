/*
 * Tests the editor's two menus in three separate steps: what items a menu holds, how a mouse press
 * shows it, and what a chosen id does. A press goes through mouseDown to a recording dialog
 * handler, which notes the menu and returns a prepared id; other tests hand the id straight to
 * handleContextMenuResult or handleBookmarkMenuResult. Cut, copy and paste work on a string in the
 * fixture in place of the system clipboard. Several cases delete the editor, empty the document or
 * change a function list in the middle of a call, which mouseDown and the result handling have to
 * survive.
 */
#include "editor/mcl/editor/FullEditor.h"
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

struct MenuFixture : public test::EditorFixture
{
    explicit MenuFixture (const juce::String& text, int width = 800, int height = 600) : EditorFixture (text, width, height)
    {
        // Both functions capture this, so the fixture must stay where it is while its editor is in
        // use; no test copies or moves one.
        editor->readClipboard = [this] { return clipboard; };
        editor->writeClipboard = [this] (const juce::String& t) { clipboard = t; };
    }

    juce::String text() { return code().getAllContent(); }

    juce::String clipboard;
};

// The ids of a menu in order (0 for separators and headers) with their texts.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Headers and separators have id 0 and so never get " off"; a ticked item gets " *". For
        // example "13 Autoshow Autocomplete *" is enabled and on, "5 Undo off" is disabled.
        items.add (juce::String (item.itemID) + (item.isSectionHeader ? " [" + item.text + "]" : item.isSeparator ? " -" : " " + item.text)
                   + (item.isTicked ? " *" : "") + (! item.isEnabled && item.itemID != 0 ? " off" : ""));
    }

    return items.joinIntoString (", ");
}

juce::MouseEvent rightClick (juce::Component& c, int mods = juce::ModifierKeys::rightButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    // The event is built by hand as one undragged click at (50, 5). The modifiers are passed in
    // rather than read from the mouse, so this also makes middle-button and shifted presses.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 5.0f }, juce::ModifierKeys (mods),
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { 50.0f, 5.0f }, now, 1, false);
}

// Two top-level ranges, the first with a child.
void addFoldRanges (TextDocument& doc)
{
    auto& code = doc.getCodeDocument();
    FoldableLineRange::Ptr outer = new FoldableLineRange (code, { 0, 4 });
    FoldableLineRange::Ptr inner = new FoldableLineRange (code, { 1, 3 });
    FoldableLineRange::Ptr second = new FoldableLineRange (code, { 6, 8 });
    // The two links are set by hand: the child names its parent and the parent lists the child.
    // Only outer and second become roots, so the inner range is reached through children.
    inner->parent = outer.get();
    outer->children.add (inner);
    FoldableLineRange::List roots;
    roots.add (outer);
    roots.add (second);
    doc.getFoldRanges().setRanges (roots);
}

TEST (TextEditorMenus, ContextMenuListsItsItemsInOrderWithTheirStates)
{
    MenuFixture f ("abc def");
    f.select ({ Selection (0, 0, 0, 3) });
    f.editor->popupMenuFunctions.add ({});
    f.editor->popupMenuFunctions.add ([] (TextEditor&, juce::PopupMenu& m, const juce::MouseEvent&) { m.addItem (100, "Extra"); });

    // Paste is off because the fixture's clipboard is still empty, and Undo and Redo because
    // nothing was edited. Ids do not follow the display order: Back is 8 and stands before
    // Forward, 7, and 11 is not in the menu.
    EXPECT_EQ (describe (f.editor->createContextMenu (rightClick (*f.editor))),
               "1 Cut, 2 Copy, 3 Paste off, 4 Select All, 0 -, 5 Undo off, 6 Redo off, 0 -, 0 [View options], 8 Back off, "
               "7 Forward off, 9 Fold all, 10 Unfold all, 12 Enable line breaks, 13 Autoshow Autocomplete *, "
               "14 Show sticky lines on top *, 0 -, 100 Extra");

    // A caret cannot be cut or copied; a clipboard with text can be pasted.
    f.caretAt (0, 1);
    f.clipboard = "x";
    const auto caretMenu = describe (f.editor->createContextMenu (rightClick (*f.editor)));
    EXPECT_TRUE (caretMenu.startsWith ("1 Cut off, 2 Copy off, 3 Paste, 4 Select All")) << caretMenu;
}

TEST (TextEditorMenus, PressesOpenTheirMenuModallyAndActOnTheAnswer)
{
    constexpr int right = juce::ModifierKeys::rightButtonModifier;
    constexpr int middle = juce::ModifierKeys::middleButtonModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;

    struct Case
    {
        const char* what;
        int mods;
        // What the recorder returns as the chosen item. A bookmark id is the row plus 1, so 51
        // means row 50.
        int answer;
        const char* firstItem;
    };

    const Case cases[] = {
        { "the right button: the context menu", right, TextEditor::selectAllId, "Cut" },
        { "shift and the right button: the bookmarks", right | shift, 51, "Add custom bookmark" },
        { "the middle button: the bookmarks", middle, 51, "Add custom bookmark" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MenuFixture f (test::numberedLines (120), 400, 200);
        f.caretAt (0, 0);
        vantor::test::RecordingDialogs dialogs;
        dialogs.menuAnswers.push_back (c.answer);
        const vantor::platform::ScopedDialogHandler scope (dialogs);

        f.editor->mouseDown (rightClick (*f.editor, c.mods));
        ASSERT_EQ (dialogs.menus.size(), 1u);
        EXPECT_EQ (dialogs.menus[0].itemTexts[0], c.firstItem);
        EXPECT_EQ (dialogs.menus[0].targetComponent, f.editor.get());

        if (c.answer == TextEditor::selectAllId)
            EXPECT_EQ (f.document().getSelection (0).oriented(), Selection (0, 0, 119, 8));
        else
            EXPECT_FLOAT_EQ (f.editor->getTranslation().y, -f.document().lineY (50, 0));
    }

    {
        // An editor deleted while its menu is open is not touched after.
        MenuFixture f ("abc");
        vantor::test::RecordingDialogs dialogs;
        dialogs.menuAnswers.push_back (TextEditor::selectAllId);
        // Runs while the menu is open, before the answer comes back, so the answer selectAllId
        // arrives for an editor that no longer exists.
        dialogs.onPopupMenu = [&f] { f.editor.reset(); };
        const vantor::platform::ScopedDialogHandler scope (dialogs);

        auto* editor = f.editor.get();
        editor->mouseDown (rightClick (*editor));
        EXPECT_EQ (f.editor, nullptr);
        EXPECT_EQ (dialogs.menus.size(), 1u);
    }

    // The document emptied while the menu is open: the answer acts on what
    // is there then (the selections were 30 lines down, the bookmarks too).
    for (const auto& [mods, answer, expected] : { std::tuple (right, (int) TextEditor::cutId, ""),
                                                  std::tuple (right | shift, TextEditor::addBookmarkId, "//! Enter bookmark title\n"),
                                                  std::tuple (middle, 31, "") })
    {
        // The cast on cutId gives the three tuples one type, which the braced list needs. Answer
        // 31 stands for row 30, which is gone by then, and the view must still keep finite values.
        SCOPED_TRACE (answer);
        MenuFixture f (test::numberedLines (40), 400, 200);
        f.select ({ Selection (30, 0, 32, 4) });
        vantor::test::RecordingDialogs dialogs;
        dialogs.menuAnswers.push_back (answer);
        dialogs.onPopupMenu = [&f] { f.code().replaceAllContent ({}); };
        const vantor::platform::ScopedDialogHandler scope (dialogs);

        f.editor->mouseDown (rightClick (*f.editor, mods));
        EXPECT_EQ (f.text(), expected);
        EXPECT_TRUE (test::allFinite (f.editor->getViewTransform()));

        // x is the row. The limit is inclusive because a text without lines can still hold a caret
        // in row 0.
        for (const auto& s : f.document().getSelections())
            EXPECT_LE (s.head.x, f.document().getNumLines()) << s.head.x;
    }
}

TEST (TextEditorMenus, ResultsRunTheirActions)
{
    {
        MenuFixture f ("abc def");
        f.select ({ Selection (0, 0, 0, 3) });
        // Copy goes first, as it leaves the selection in place for the cut; the cut leaves a caret
        // at column 0 for the paste.
        f.editor->handleContextMenuResult (TextEditor::copyId);
        EXPECT_EQ (f.clipboard, "abc");
        f.editor->handleContextMenuResult (TextEditor::cutId);
        EXPECT_EQ (f.text(), " def");
        f.clipboard = "XY";
        f.editor->handleContextMenuResult (TextEditor::pasteId);
        EXPECT_EQ (f.text(), "XY def");

        // The edits as one undo step, undone and redone.
        f.code().getUndoManager().beginNewTransaction();
        // The new transaction closes the one that cut and paste share, so Undo goes from "XY def"
        // back to "abc def" and not to " def" in between.
        f.editor->handleContextMenuResult (TextEditor::undoId);
        EXPECT_EQ (f.text(), "abc def");
        f.editor->handleContextMenuResult (TextEditor::redoId);
        EXPECT_EQ (f.text(), "XY def");

        f.editor->handleContextMenuResult (TextEditor::selectAllId);
        EXPECT_EQ (f.document().textOf (f.document().getSelection (0)), "XY def");

        // Ids 0, 11 and unknown ones do nothing.
        for (const int id : { 0, 11, 99, -3 })
            f.editor->handleContextMenuResult (id);

        EXPECT_EQ (f.text(), "XY def");
    }

    {
        // Caret history: Back (8) and Forward (7).
        MenuFixture f ("one\ntwo\nthree");
        auto& doc = f.document();
        // The true makes the change undoable, and the transaction begun between the two keeps them
        // apart; without it Back would undo both at once.
        doc.setSelections ({ Selection (1, 1, 1, 1) }, true);
        doc.getSelectionUndoManager()->beginNewTransaction();
        doc.setSelections ({ Selection (2, 3, 2, 3) }, true);

        f.editor->handleContextMenuResult (TextEditor::backId);
        EXPECT_EQ (doc.getSelection (0), Selection (1, 1, 1, 1));
        f.editor->handleContextMenuResult (TextEditor::forwardId);
        EXPECT_EQ (doc.getSelection (0), Selection (2, 3, 2, 3));
    }

    {
        MenuFixture f (test::numberedLines (10));
        addFoldRanges (f.document());
        auto& ranges = f.document().getFoldRanges();

        f.editor->handleContextMenuResult (TextEditor::foldAllId);
        // Walking allRanges rather than the roots checks the nested range too, so a fold that
        // stopped at the top level would fail here. Row 2 lies in both outer and inner, row 7 in
        // second.
        for (auto* r : ranges.allRanges)
            EXPECT_TRUE (r->folded);
        EXPECT_TRUE (ranges.isHidden (2));
        EXPECT_TRUE (ranges.isHidden (7));

        f.editor->handleContextMenuResult (TextEditor::unfoldAllId);
        for (auto* r : ranges.allRanges)
            EXPECT_FALSE (r->folded);
        EXPECT_FALSE (ranges.isHidden (2));
        EXPECT_FALSE (ranges.isHidden (7));
    }
}

TEST (TextEditorMenus, AResultFunctionThatAnswersTrueTakesTheResultOver)
{
    MenuFixture f ("abc def");
    f.select ({ Selection (0, 0, 0, 3) });
    juce::Array<int> seen;
    f.editor->popupMenuResultFunctions.add ({});
    f.editor->popupMenuResultFunctions.add ([&seen] (TextEditor&, int id) { seen.add (id); return id == TextEditor::cutId; });
    // The last function records the negative id, so the list tells who was asked. Cut (1) is
    // claimed by the function before it and leaves only 1; copy (2) passes both, leaves 2 and -2,
    // and then runs.
    f.editor->popupMenuResultFunctions.add ([&seen] (TextEditor&, int id) { seen.add (-id); return false; });

    f.editor->handleContextMenuResult (TextEditor::cutId);
    EXPECT_EQ (f.text(), "abc def");
    EXPECT_EQ (seen, juce::Array<int> ({ 1 }));

    f.editor->handleContextMenuResult (TextEditor::copyId);
    EXPECT_EQ (f.clipboard, "abc");
    EXPECT_EQ (seen, juce::Array<int> ({ 1, 2, -2 }));
}

TEST (TextEditorMenus, MenuFunctionsMayChangeTheirListOrDeleteTheEditor)
{
    {
        // A result function that deletes the editor ends the handling: no
        // later function, no action, no repaint of what is gone.
        auto f = std::make_unique<MenuFixture> ("abc def");
        f->select ({ Selection (0, 0, 0, 3) });
        auto* editor = f->editor.get();
        bool laterCalled = false;
        // Returning false normally hands the result on to the next function and then to the copy.
        // Here the editor is gone, so laterCalled stays false and the clipboard stays empty.
        editor->popupMenuResultFunctions.add ([&f] (TextEditor&, int) { f->editor.reset(); return false; });
        editor->popupMenuResultFunctions.add ([&laterCalled] (TextEditor&, int) { laterCalled = true; return false; });

        editor->handleContextMenuResult (TextEditor::copyId);
        EXPECT_EQ (f->editor, nullptr);
        EXPECT_FALSE (laterCalled);
        EXPECT_EQ (f->clipboard, juce::String());
    }

    {
        // An item function that deletes the editor: the press shows no
        // menu on what is gone.
        MenuFixture f ("abc");
        vantor::test::RecordingDialogs dialogs;
        const vantor::platform::ScopedDialogHandler scope (dialogs);
        bool laterCalled = false;
        // The editor dies while its menu is still being built, so mouseDown must notice before
        // asking the next function or showing the menu.
        f.editor->popupMenuFunctions.add ([&f] (TextEditor&, juce::PopupMenu&, const juce::MouseEvent&) { f.editor.reset(); });
        f.editor->popupMenuFunctions.add ([&laterCalled] (TextEditor&, juce::PopupMenu&, const juce::MouseEvent&) { laterCalled = true; });

        auto* editor = f.editor.get();
        editor->mouseDown (rightClick (*editor));
        EXPECT_EQ (f.editor, nullptr);
        EXPECT_FALSE (laterCalled);
        EXPECT_TRUE (dialogs.menus.empty());
    }

    {
        // Functions that clear their list or add to it while it is called:
        // this delivery asks the entries it began with, the next the new ones.
        MenuFixture f ("abc def");
        f.select ({ Selection (0, 0, 0, 3) });
        juce::Array<int> seen;
        auto& results = f.editor->popupMenuResultFunctions;
        results.add ([&seen, &results] (TextEditor&, int)
        {
            seen.add (1);
            // Clearing the list removes the entry of this very function, which goes on using its
            // captures. The 64 additions then make the list grow, which can move its storage. The
            // editor therefore has to call copies, not entries of the live list.
            results.clear();

            for (int i = 0; i < 64; ++i)
                results.add ([&seen] (TextEditor&, int) { seen.add (3); return true; });

            return false;
        });
        results.add ([&seen] (TextEditor&, int) { seen.add (2); return false; });

        f.editor->handleContextMenuResult (TextEditor::copyId);
        EXPECT_EQ (seen, juce::Array<int> ({ 1, 2 }));
        EXPECT_EQ (f.clipboard, "abc");

        seen.clear();
        f.editor->handleContextMenuResult (TextEditor::cutId);
        EXPECT_EQ (seen, juce::Array<int> ({ 3 }));
        EXPECT_EQ (f.text(), "abc def");
    }
}

TEST (TextEditorMenus, ViewSettingsAreStoredOnlyInsideAFrame)
{
    {
        // Outside a frame: nothing changes.
        MenuFixture f ("abc");
        f.editor->handleContextMenuResult (TextEditor::lineBreaksId);
        f.editor->handleContextMenuResult (TextEditor::autoshowAutocompleteId);
        f.editor->handleContextMenuResult (TextEditor::stickyLinesId);
        EXPECT_FALSE (f.editor->isLineBreakEnabled());
        EXPECT_TRUE (f.editor->isAutoshowAutocomplete());
        EXPECT_TRUE (f.editor->isShowingStickyLines());
    }

    test::EditedDocument doc ("abc");
    const auto file = vantor::test::testHome().getChildFile ("menu-settings").getNonexistentSibling().getChildFile ("settings.json");
    file.getParentDirectory().createDirectory();
    FullEditor frame (*doc.doc, file);
    frame.setSize (400, 300);
    auto& editor = frame.editor;

    editor.handleContextMenuResult (TextEditor::lineBreaksId);
    editor.handleContextMenuResult (TextEditor::autoshowAutocompleteId);
    editor.handleContextMenuResult (TextEditor::stickyLinesId);
    EXPECT_TRUE (editor.isLineBreakEnabled());
    EXPECT_FALSE (editor.isAutoshowAutocomplete());
    EXPECT_FALSE (editor.isShowingStickyLines());

    // Read back from disk, so the check covers the saved file and not just the editor's state.
    // Each id flips its setting: off, on, on become on, off, off.
    const auto stored = juce::JSON::parse (file);
    EXPECT_EQ (stored["LineBreaks"], juce::var (true));
    EXPECT_EQ (stored["AutoAutocomplete"], juce::var (false));
    EXPECT_EQ (stored["ShowStickyLines"], juce::var (false));

    // The menu shows the settings ticked as they are now.
    const auto menu = describe (editor.createContextMenu (rightClick (editor)));
    EXPECT_TRUE (menu.contains ("12 Enable line breaks *, 13 Autoshow Autocomplete, 14 Show sticky lines on top, ")) << menu;
}

TEST (TextEditorMenus, BookmarkMenuListsCustomAndAutomaticBookmarks)
{
    MenuFixture f ("start {\n  inner {\n  //! Marked place\n  }\n}\n\nnext {\n\n}\n");
    // The ranges begin at rows 0, 1 and 6, giving automatic ids 1, 2 and 7; the "//!" line in row
    // 2 gives custom id 3.
    addFoldRanges (f.document());

    EXPECT_EQ (describe (f.editor->createBookmarkMenu()),
               "0 [Custom Bookmarks], 3 Marked place, 0 -, -1 Add custom bookmark, 0 -, 0 [Automatic bookmarks], "
               "1 start {, 2    inner {, 7 next {");

    MenuFixture plain ("x");
    // (A menu drops a separator at its start.)
    EXPECT_EQ (describe (plain.editor->createBookmarkMenu()), "-1 Add custom bookmark");
}

TEST (TextEditorMenus, AddingABookmarkSelectsItsTitleAfterTheIndentation)
{
    MenuFixture f ("first\n\tcall();\nlast");
    f.caretAt (1, 4);
    f.editor->handleBookmarkMenuResult (TextEditor::addBookmarkId);

    // The line goes in behind the tab, so call(); moves down without it. The title starts at
    // column 5, one tab plus the four characters of "//! ", and its 20 characters end at 25, where
    // the head is.
    EXPECT_EQ (f.text(), "first\n\t//! Enter bookmark title\ncall();\nlast");
    const auto s = f.document().getSelection (0);
    EXPECT_EQ (f.document().getNumSelections(), 1);
    EXPECT_EQ (f.document().textOf (s), "Enter bookmark title");
    EXPECT_EQ (s, Selection (1, 25, 1, 5));
}

TEST (TextEditorMenus, ABookmarkIdPutsItsLineFirstOnScreen)
{
    MenuFixture f (test::numberedLines (120), 400, 200);
    // Scrolling down moves the content up, hence the minus. Id 51 brings row 50 to the top edge,
    // and id 0 names no row, so the view stays.
    const auto top = -f.document().lineY (50, 0);
    f.editor->handleBookmarkMenuResult (51);
    EXPECT_FLOAT_EQ (f.editor->getTranslation().y, top);
    f.editor->handleBookmarkMenuResult (0);
    EXPECT_FLOAT_EQ (f.editor->getTranslation().y, top);
}

} // namespace
} // namespace mcl
