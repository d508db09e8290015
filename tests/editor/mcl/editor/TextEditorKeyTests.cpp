/*
 * Feeds key presses straight to keyPressed and compares the text, the selections and, in many
 * tests, the returned flag, which tells whether the editor consumed the key. A table covers
 * typing, deleting, indenting and line opening; separate tests cover keys that need more setup:
 * multiple carets, named commands, key functions, the current error, undo and zoom. Named commands
 * get their keys from a window's key map, so those tests first put the editor into a
 * KeyMappingWindow and then look the key up by command name. Without a window the editor still
 * handles its typing keys.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::EditorFixture;

constexpr int shift = juce::ModifierKeys::shiftModifier;
// This is the Ctrl flag, the one JUCE also uses as commandModifier on Windows and Linux.
constexpr int command = juce::ModifierKeys::ctrlModifier;

juce::KeyPress character (juce::juce_wchar c, int mods = 0)
{
    // The character is both key code and text, so a shortcut that looks at the code and typing
    // that looks at the text can be driven by the same helper.
    return juce::KeyPress ((int) c, juce::ModifierKeys (mods), c);
}

juce::KeyPress keyCode (int code, int mods = 0, juce::juce_wchar text = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (mods), text);
}

const auto tabKey = keyCode (juce::KeyPress::tabKey, 0, '\t');
const auto backspace = keyCode (juce::KeyPress::backspaceKey, 0, 8);
const auto returnKey = keyCode (juce::KeyPress::returnKey, 0, '\r');

// A window that keeps the editor's named commands, as the frames that hold
// editors do.
struct KeyMappingWindow : public juce::Component, public vantor::TopLevelWindowWithKeyMappings
{
    juce::File getKeyPressSettingFile() const override
    {
        return vantor::test::testHome().getChildFile ("keys.xml");
    }
};

TEST (TextEditorKeys, TypingTable)
{
    struct Case
    {
        const char* what;
        const char* text;
        // A Selection holds head row, head column, tail row and tail column, counted from 0, and
        // two equal pairs make a caret. So (0, 3, 0, 0) covers "abc" with the head after the c.
        juce::Array<Selection> selections;
        juce::Array<juce::KeyPress> keys;
        // The exact text, including the whitespace that Return adds: after "    if {" the new line
        // is a tab plus the old four blanks, and the text behind the caret moves to a further line
        // with the four blanks only.
        const char* expectedText;
        // Columns count the characters added before them. When '(' wraps both "ab" and "cd", the
        // second head goes from 5 to 8: two for the first pair and one for its own '('. With an
        // unpaired '(' it goes to 7, one for each bracket.
        juce::Array<Selection> expectedSelections;
        // What keyPressed returns for the last key of the row; false means the key is left for
        // others to handle.
        bool consumed = true;
        // Copied to the editor before any key is pressed. Left false, Tab on a caret is refused
        // and changes nothing, while Tab over a selection of lines still indents.
        bool tabInsertsTab = false;
    };

    // In these rows a '(' gets a partner when the document's brackets balance: "f(a)" has one of
    // each and pairs, "a)" has a spare ')' and gets '(' alone. A ')' typed in front of a ')' steps
    // over it in "g((x)", with one '(' too many, but is inserted in "h(((x)", with two too many.
    // Quotes go by the count before the caret: after two a new pair starts, after one the open
    // quote is closed. Backspace removes a pair only as the very next key, so with an 'a' typed
    // between it removes just the 'a'.
    const Case cases[] = {
        { "'(' after a balanced text pairs, caret between", "f(a)", { Selection (0, 4, 0, 4) }, { character ('(') },
          "f(a)()", { Selection (0, 5, 0, 5) } },
        { "Backspace right after removes the pair", "f(a)", { Selection (0, 4, 0, 4) }, { character ('('), backspace },
          "f(a)", { Selection (0, 4, 0, 4) } },
        { "one more ')' after the caret and none before: '(' alone", "a)", { Selection (0, 0, 0, 0) },
          { character ('(') }, "(a)", { Selection (0, 1, 0, 1) } },
        { "counted over the whole document", "x\n\nb)\n", { Selection (1, 0, 1, 0) }, { character ('(') },
          "x\n(\nb)\n", { Selection (1, 1, 1, 1) } },
        { "'\"' after an even count of quotes pairs", "\"a\" b", { Selection (0, 5, 0, 5) }, { character ('"') },
          "\"a\" b\"\"", { Selection (0, 6, 0, 6) } },
        { "'\"' after an odd count types one quote", "\"ab", { Selection (0, 3, 0, 3) }, { character ('"') },
          "\"ab\"", { Selection (0, 4, 0, 4) } },
        { "'\"' after an odd count steps over a quote", "\"ab\"", { Selection (0, 3, 0, 3) }, { character ('"') },
          "\"ab\"", { Selection (0, 4, 0, 4) } },
        { "'<' never pairs", "a", { Selection (0, 1, 0, 1) }, { character ('<') }, "a<", { Selection (0, 2, 0, 2) } },
        { "')' steps over on f(x)", "f(x)", { Selection (0, 3, 0, 3) }, { character (')') }, "f(x)",
          { Selection (0, 4, 0, 4) } },
        { "')' steps over on g((x)", "g((x)", { Selection (0, 4, 0, 4) }, { character (')') }, "g((x)",
          { Selection (0, 5, 0, 5) } },
        { "')' inserts on h(((x)", "h(((x)", { Selection (0, 5, 0, 5) }, { character (')') }, "h(((x))",
          { Selection (0, 6, 0, 6) } },
        { "']' with nothing open on its line steps over", "a]", { Selection (0, 1, 0, 1) }, { character (']') },
          "a]", { Selection (0, 2, 0, 2) } },
        { "']' with another character at the caret inserts", "a]", { Selection (0, 2, 0, 2) }, { character (']') },
          "a]]", { Selection (0, 3, 0, 3) } },
        { "'(' wraps a selection", "abc", { Selection (0, 3, 0, 0) }, { character ('(') }, "(abc)",
          { Selection (0, 4, 0, 4) } },
        { "'(' wraps each of two selections round its own text", "ab cd", { Selection (0, 2, 0, 0), Selection (0, 5, 0, 3) },
          { character ('(') }, "(ab) (cd)", { Selection (0, 3, 0, 3), Selection (0, 8, 0, 8) } },
        { "an unpaired '(' before each of two selections keeps their texts", "ab cd)",
          { Selection (0, 2, 0, 0), Selection (0, 5, 0, 3) }, { character ('(') }, "(ab (cd)",
          { Selection (0, 3, 0, 3), Selection (0, 7, 0, 7) } },
        { "Tab on a caret is not consumed", "ab", { Selection (0, 1, 0, 1) }, { tabKey }, "ab",
          { Selection (0, 1, 0, 1) }, false },
        { "Tab on a caret types a tab when asked to", "ab", { Selection (0, 1, 0, 1) }, { tabKey }, "a\tb",
          { Selection (0, 2, 0, 2) }, true, true },
        { "Tab over lines 3 to 5 indents them, the selection over the same text", "l0\nl1\nl2\nl3\nl4\nl5",
          { Selection (4, 2, 2, 1) }, { tabKey }, "l0\nl1\n\tl2\n\tl3\n\tl4\nl5", { Selection (4, 3, 2, 2) } },
        { "shift+Tab removes a leading blank only where there is one", "\tA\nB\n\n  C", { Selection (3, 3, 0, 0) },
          { keyCode (juce::KeyPress::tabKey, shift, '\t') }, "A\nB\n\n C", { Selection (3, 2, 0, 0) } },
        { "shift+Tab on a caret unindents its line", "x\n\tab", { Selection (1, 2, 1, 2) },
          { keyCode (juce::KeyPress::tabKey, shift, '\t') }, "x\nab", { Selection (1, 1, 1, 1) } },
        { "Return after '{' opens an indented line", "    if {x", { Selection (0, 8, 0, 8) }, { returnKey },
          "    if {\n\t    \n    x", { Selection (1, 5, 1, 5) } },
        { "Return keeps the line's indent", "\t  a b", { Selection (0, 4, 0, 4) }, { returnKey }, "\t  a\n\t   b",
          { Selection (1, 3, 1, 3) } },
        { "Shift+Return ends the line with ';'", "a = 1", { Selection (0, 2, 0, 2) },
          { keyCode (juce::KeyPress::returnKey, shift, '\r') }, "a = 1;\n", { Selection (1, 0, 1, 0) } },
        { "Command+Return opens a braces block", "  f()", { Selection (0, 3, 0, 3) },
          { keyCode (juce::KeyPress::returnKey, command, '\r') }, "  f()\n  {\n  \t\n  }", { Selection (2, 3, 2, 3) } },
        { "a CR LF line break is one step back", "ab\r\ncd", { Selection (1, 0, 1, 0) }, { backspace }, "abcd",
          { Selection (0, 2, 0, 2) } },
        { "a CR LF line break is one step right", "ab\r\ncd", { Selection (0, 2, 0, 2) },
          { keyCode (juce::KeyPress::rightKey) }, "ab\r\ncd", { Selection (1, 0, 1, 0) } },
        { "Delete right after a pair removes one character", "", { Selection (0, 0, 0, 0) },
          { character ('['), keyCode (juce::KeyPress::deleteKey) }, "[", { Selection (0, 1, 0, 1) } },
        { "a typed letter ends the pair's Backspace", "", { Selection (0, 0, 0, 0) },
          { character ('('), character ('a'), backspace }, "()", { Selection (0, 1, 0, 1) } },
        { "command+Backspace removes the word before", "one two", { Selection (0, 7, 0, 7) },
          { keyCode (juce::KeyPress::backspaceKey, command, 8) }, "one ", { Selection (0, 4, 0, 4) } },
        { "shift+Backspace is not consumed", "ab", { Selection (0, 2, 0, 2) },
          { keyCode (juce::KeyPress::backspaceKey, shift, 8) }, "ab", { Selection (0, 2, 0, 2) }, false },
        { "a control character is not consumed", "ab", { Selection (0, 2, 0, 2) }, { keyCode (0x1b, 0, 0x1b) }, "ab",
          { Selection (0, 2, 0, 2) }, false },
        { "command+A selects everything", "ab\ncd", { Selection (0, 1, 0, 1) }, { character ('a', command) }, "ab\ncd",
          { Selection (1, 2, 0, 0) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f (c.text);
        f.editor->tabInsertsTabCharacter = c.tabInsertsTab;
        f.select (c.selections);

        bool consumed = true;

        for (const auto& k : c.keys)
            consumed = f.editor->keyPressed (k);

        EXPECT_EQ (f.code().getAllContent(), juce::String (c.expectedText));
        EXPECT_EQ (f.document().getSelections(), c.expectedSelections);
        EXPECT_EQ (consumed, c.consumed);
        EXPECT_TRUE (test::layoutInStep (f.document()));
    }
}

TEST (TextEditorKeys, CommandDSelectsTheNextOccurrenceUntilThereIsNone)
{
    EditorFixture f ("ab ab ab");
    // With "ab" at columns 0, 3 and 6, two presses select all three and the third finds nothing
    // new, yet is still consumed.
    f.select ({ Selection (0, 0, 0, 2) });
    const auto commandD = character ('d', command);

    ASSERT_TRUE (f.editor->keyPressed (commandD));
    EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (0, 0, 0, 2), Selection (0, 3, 0, 5) }));

    ASSERT_TRUE (f.editor->keyPressed (commandD));
    EXPECT_EQ (f.document().getSelections(),
               juce::Array<Selection> ({ Selection (0, 0, 0, 2), Selection (0, 3, 0, 5), Selection (0, 6, 0, 6 + 2) }));

    ASSERT_TRUE (f.editor->keyPressed (commandD));
    EXPECT_EQ (f.document().getNumSelections(), 3);

    // A backwards selection adds backwards ones; typing replaces them all.
    f.select ({ Selection (0, 2, 0, 0) });
    // The new selection takes the direction of the existing one: head 5, tail 3. Both are then
    // replaced by one typed 'x' each, and the third "ab" stays because it was never selected.
    f.editor->keyPressed (commandD);
    EXPECT_EQ (f.document().getSelection (1), Selection (0, 5, 0, 3));
    f.editor->keyPressed (character ('x'));
    EXPECT_EQ (f.code().getAllContent(), "x x ab");

    // The walk stops at the document's end: no selection past it, also
    // for a caret (whose empty text matches anywhere) and after a CR LF.
    for (const auto* text : { "ab", "ab\r\n", "a\n" })
    {
        EditorFixture e (text);
        // A position far past the text is clamped to its end, which saves working out the last row
        // for each kind of line break.
        const auto endOfText = e.document().clamped ({ 1000, 1000 });
        e.select ({ Selection (endOfText) });
        EXPECT_TRUE (e.editor->keyPressed (commandD));
        EXPECT_EQ (e.document().getSelections(), juce::Array<Selection> ({ Selection (endOfText) })) << text;
    }
}

TEST (TextEditorKeys, CaretsAddedAboveAndBelow)
{
    EditorFixture f ("abc\nabc\nabc");
    f.caretAt (1, 2);

    EXPECT_TRUE (f.editor->keyPressed (keyCode (juce::KeyPress::downKey, juce::ModifierKeys::altModifier)));
    EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (1, 2, 1, 2), Selection (2, 2, 2, 2) }));

    // Above the last caret is the first one, and below the last row there
    // is no row: no caret is added twice (it would type twice).
    EXPECT_TRUE (f.editor->keyPressed (keyCode (juce::KeyPress::upKey, command | juce::ModifierKeys::altModifier)));
    EXPECT_TRUE (f.editor->keyPressed (keyCode (juce::KeyPress::downKey, command | juce::ModifierKeys::altModifier)));
    EXPECT_TRUE (f.editor->keyPressed (keyCode (juce::KeyPress::downKey, command | juce::ModifierKeys::altModifier)));
    EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (1, 2, 1, 2), Selection (2, 2, 2, 2) }));
    f.editor->keyPressed (character ('x'));
    // One 'x' in each of rows 1 and 2 proves that no caret is hidden on the place of another.
    EXPECT_EQ (f.code().getAllContent(), "abc\nabxc\nabxc");

    EditorFixture top ("abc\nabc");
    top.caretAt (0, 1);
    EXPECT_TRUE (top.editor->keyPressed (keyCode (juce::KeyPress::upKey, command | juce::ModifierKeys::altModifier)));
    EXPECT_EQ (top.document().getSelections(), juce::Array<Selection> ({ Selection (0, 1, 0, 1) }));
}

TEST (TextEditorKeys, NamedCommandsThroughTheWindowsKeyMap)
{
    KeyMappingWindow window;
    window.setSize (800, 600);
    EditorFixture f ("one\ntwo\nthree");
    // Entering the window is what registers the editor's commands, and the key lookups below rely
    // on it.
    window.addAndMakeVisible (*f.editor);

    const auto autocompleteKey = vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), "show_autocomplete");
    ASSERT_TRUE (autocompleteKey.isValid()) << "the editor registers its commands with the window";

    for (const auto* id : { "goto_definition", "select_token", "comment_line", "show_search" })
        EXPECT_TRUE (vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), id).isValid()) << id;

    // Three carets: only the last stays.
    f.select ({ Selection (0, 1, 0, 1), Selection (1, 1, 1, 1), Selection (2, 3, 2, 3) });
    // The key does one thing per press. With three carets it drops the first two and keeps the one
    // in row 2.
    EXPECT_TRUE (f.editor->keyPressed (autocompleteKey));
    EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (2, 3, 2, 3) }));

    // A range collapses onto its head first.
    f.select ({ Selection (0, 3, 0, 0), Selection (1, 1, 1, 1) });
    // Both entries survive, so collapsing comes before dropping carets: the range with head 3
    // becomes a caret at column 3, and the second caret stays.
    EXPECT_TRUE (f.editor->keyPressed (autocompleteKey));
    EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (0, 3, 0, 3), Selection (1, 1, 1, 1) }));

    // One caret and an open search box: the box closes.
    f.caretAt (1, 0);
    // A single caret leaves nothing to collapse or drop, so the next press of the autocomplete key
    // reaches the search box. The assertion after this line makes sure there is a box to close.
    EXPECT_TRUE (f.editor->keyPressed (vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), "show_search")));
    ASSERT_NE (f.editor->getSearchBox(), nullptr);
    EXPECT_TRUE (f.editor->keyPressed (autocompleteKey));
    EXPECT_EQ (f.editor->getSearchBox(), nullptr);

    // "select_token" selects the identifier at the caret.
    f.caretAt (2, 2);
    EXPECT_TRUE (f.editor->keyPressed (vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), "select_token")));
    EXPECT_EQ (f.document().textOf (f.document().getSelection (0)), "three");

    // Without a language manager "comment_line" is not consumed, and
    // changes nothing.
    const auto commentKey = vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), "comment_line");
    EXPECT_FALSE (f.editor->keyPressed (commentKey));
    EXPECT_EQ (f.code().getAllContent(), "one\ntwo\nthree");

    window.removeChildComponent (f.editor.get());
}

// The editor registers with every window it comes into (also through a
// parent added later) and keeps no window: after the first window is gone
// the second one answers, and a key the window mapped itself stays.
TEST (TextEditorKeys, ShortcutsFollowTheEditorFromWindowToWindow)
{
    // Declared first, so the editor outlives both windows and the holder; it is therefore taken
    // out of each parent by hand.
    EditorFixture f ("one two");
    const juce::KeyPress ownSearchKey (juce::KeyPress::F3Key);
    KeyMappingWindow second;
    // Mapped before the editor arrives, so that its own registration of show_search meets an
    // existing entry and must leave it alone.
    second.addShortcut ("show_search", "Search", { ownSearchKey });

    {
        // This window is gone at the closing brace, so a pointer to it kept by the editor would
        // dangle in the lookups that follow.
        KeyMappingWindow first;
        first.addAndMakeVisible (*f.editor);
        EXPECT_TRUE (vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), "select_token").isValid());
        first.removeChildComponent (f.editor.get());
    }

    juce::Component holder;
    // The holder has no window yet, so the editor joins the second one only when its parent is
    // added. Taking the holder out and putting it back makes the editor enter the same window
    // twice.
    holder.addAndMakeVisible (*f.editor);
    second.addAndMakeVisible (holder);
    second.removeChildComponent (&holder);
    second.addAndMakeVisible (holder);

    EXPECT_EQ (vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), "show_search"), ownSearchKey);
    const auto selectToken = vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), "select_token");
    ASSERT_TRUE (selectToken.isValid());
    f.caretAt (0, 5);
    EXPECT_TRUE (f.editor->keyPressed (selectToken));
    EXPECT_EQ (f.document().textOf (f.document().getSelection (0)), "two");

    holder.removeChildComponent (f.editor.get());
    second.removeChildComponent (&holder);
}

TEST (TextEditorKeys, WithoutAWindowNamedCommandsFallThrough)
{
    EditorFixture f ("one");
    f.caretAt (0, 3);

    // Command+Space is no command and no character here.
    EXPECT_FALSE (f.editor->keyPressed (keyCode (juce::KeyPress::spaceKey, command, 0)));
    EXPECT_EQ (f.code().getAllContent(), "one");
}

TEST (TextEditorKeys, AKeyPressFunctionThatTakesTheKeyStopsEverythingElse)
{
    EditorFixture f ("ab");
    f.caretAt (0, 2);

    int seenBySecond = 0;
    // An empty entry must be skipped, since it has nothing to call.
    f.editor->keyPressFunctions.add ({});
    // The functions are asked in order until one answers true. 'x' ends here, before the counter
    // and before typing; 'y' passes all of them and is typed.
    f.editor->keyPressFunctions.add ([] (const juce::KeyPress& k) { return k.getTextCharacter() == 'x'; });
    f.editor->keyPressFunctions.add ([&seenBySecond] (const juce::KeyPress&) { ++seenBySecond; return false; });

    EXPECT_TRUE (f.editor->keyPressed (character ('x')));
    EXPECT_EQ (f.code().getAllContent(), "ab");
    EXPECT_EQ (seenBySecond, 0);

    EXPECT_TRUE (f.editor->keyPressed (character ('y')));
    EXPECT_EQ (f.code().getAllContent(), "aby");
    EXPECT_EQ (seenBySecond, 1);
}

TEST (TextEditorKeys, CommandESelectsTheCurrentError)
{
    EditorFixture f ("ab\ncd bad");
    f.caretAt (0, 1);

    auto error = std::make_unique<TextEditor::ErrorMarker>();
    error->document = &f.document();
    error->start = juce::CodeDocument::Position (f.code(), 1, 3);
    error->end = juce::CodeDocument::Position (f.code(), 1, 6);
    f.editor->setCurrentError (std::move (error));

    for (const auto mods : { command, command | shift })
    {
        // Put back in each round, or the second key would start with the error already selected
        // and prove nothing.
        f.caretAt (0, 1);
        EXPECT_TRUE (f.editor->keyPressed (character ('e', mods)));
        EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (1, 3, 1, 6) }));
        EXPECT_EQ (f.code().getAllContent(), "ab\ncd bad");
    }

    // Undoable: the selection before comes back.
    auto* undo = f.document().getSelectionUndoManager();
    ASSERT_NE (undo, nullptr);
    f.caretAt (0, 2);
    // The transaction begins after the caret is set, so undo takes back only the jump to the error
    // and returns to column 2.
    undo->beginNewTransaction();
    f.editor->keyPressed (character ('e', command));
    undo->undo();
    EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (0, 2, 0, 2) }));
}

TEST (TextEditorKeys, UndoAndRedoGoThroughTheCodeDocument)
{
    EditorFixture f ("ab");
    f.caretAt (0, 2);
    // Separates the typing from anything before it, so one undo removes just the 'c'.
    f.code().newTransaction();

    f.editor->keyPressed (character ('c'));
    EXPECT_EQ (f.code().getAllContent(), "abc");
    EXPECT_TRUE (f.editor->keyPressed (character ('z', command)));
    EXPECT_EQ (f.code().getAllContent(), "ab");
    EXPECT_TRUE (f.editor->keyPressed (character ('z', command | shift)));
    EXPECT_EQ (f.code().getAllContent(), "abc");
}

TEST (TextEditorKeys, ZoomKeys)
{
    EditorFixture f ("ab");
    EXPECT_TRUE (f.editor->keyPressed (character ('+', command)));
    // Ctrl and '+' multiply the scale by 1.1, Ctrl and '-' by 0.9. The steps are not inverse: from
    // 1 the two presses end at 0.99.
    EXPECT_FLOAT_EQ (f.editor->getScaleFactor(), 1.1f);
    EXPECT_TRUE (f.editor->keyPressed (character ('-', command)));
    EXPECT_FLOAT_EQ (f.editor->getScaleFactor(), 1.1f * 0.9f);
}

} // namespace
} // namespace mcl
