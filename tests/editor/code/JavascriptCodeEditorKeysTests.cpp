// The script code editor's keyboard editing, driven by synthetic key
// presses: a table of keys from a text and caret to the text, caret and
// selection after it (bracket pairing, Return's indentation, braces on
// blank lines, statement completion, "//" toggles, Tab over a selection),
// the line-comment toggle over selected lines and its undo, whole-line copy
// and cut, the holder's hooks, and the linked ranges: mirrored typing,
// Backspace and pastes of several characters, and every other change
// emptying them.

#include "editor/code/JavascriptCodeEditor.h"
#include "editor/tokenisers/JavascriptTokeniser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

struct KeyHolder : public ApiProviderBase::Holder
{
    ApiProviderBase* getProviderBase() override { return nullptr; }

    bool handleKeyPress (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key);
        return consumeKeys;
    }

    void jumpToDeclaration (const juce::String& token, const juce::String& namespaceName) override
    {
        jumps.add (token + "|" + namespaceName);
    }

    juce::Array<juce::KeyPress> keys;
    juce::StringArray jumps;
    bool consumeKeys = false;
};

// "|" in a text marks the caret.
struct KeyFixture
{
    explicit KeyFixture (const juce::String& textWithCaret, const juce::String& newLine = "\n")
    {
        document.setNewLineCharacters (newLine);
        editor = std::make_unique<JavascriptCodeEditor> (document, &tokeniser, &holder);
        editor->setSize (600, 300);
        editor->setTabSize (4, true);
        setText (textWithCaret);
    }

    void setText (const juce::String& textWithCaret)
    {
        const auto caret = juce::jmax (0, textWithCaret.indexOfChar ('|'));
        document.replaceAllContent (textWithCaret.removeCharacters ("|"));
        document.clearUndoHistory();
        editor->moveCaretTo ({ document, caret }, false);
    }

    // The text with "|" at the caret.
    juce::String textWithCaret() const
    {
        const auto text = document.getAllContent();
        const auto caret = editor->getCaretPos().getPosition();
        return text.substring (0, caret) + "|" + text.substring (caret);
    }

    bool press (const juce::KeyPress& key) { return editor->keyPressed (key); }

    juce::CodeDocument document;
    JavascriptTokeniser tokeniser;
    KeyHolder holder;
    std::unique_ptr<JavascriptCodeEditor> editor;
};

juce::KeyPress typed (juce::juce_wchar c) { return juce::KeyPress ((int) c, {}, c); }
juce::KeyPress plainKey (int code) { return juce::KeyPress (code); }
juce::KeyPress withShift (int code, juce::juce_wchar c = 0) { return juce::KeyPress (code, juce::ModifierKeys::shiftModifier, c); }
juce::KeyPress withCtrl (int code) { return juce::KeyPress (code, juce::ModifierKeys::ctrlModifier, 0); }

struct KeyCase
{
    const char* name;
    const char* before;
    juce::KeyPress key;
    const char* after;
    const char* newLine = "\n";
};

TEST (JavascriptCodeEditorKeys, TheKeyTable)
{
    const KeyCase cases[] = {
        { "( at a line's end, balanced", "f|\nx", typed ('('), "f(|)\nx" },
        { "( mid-line, even count", "a|b()", typed ('('), "a(|)b()" },
        { "( mid-line, odd count", "a|b (", typed ('('), "a(|b (" },
        { ") before a )", "f(x|)", typed (')'), "f(x)|" },
        { "Backspace between [ and ]", "a[|]", plainKey (juce::KeyPress::backspaceKey), "a|" },
        { "\" before a line break", "x = |\ny", typed ('"'), "x = \"|\"\ny" },
        { "Return after an if", "    if (a > b)|", plainKey (juce::KeyPress::returnKey), "    if (a > b)\n        |" },
        { "Return after an opened function", "function f() {|", plainKey (juce::KeyPress::returnKey), "function f() {\n    |\n}" },
        { "Return after an opened function, CRLF", "function f() {|", plainKey (juce::KeyPress::returnKey),
          "function f() {\r\n    |\n}", "\r\n" },
        { "Return with a closed brace adds none", "function f() {|}", plainKey (juce::KeyPress::returnKey), "function f() {\n|}" },
        { "Return before } on an indented line", "if (a) {\n    x = 1;\n    |}", plainKey (juce::KeyPress::returnKey),
          "if (a) {\n    x = 1;\n    \n|}" },
        { "} on a blank line", "function f() {\n    x = 1;\n        |", typed ('}'), "function f() {\n    x = 1;\n}|" },
        { "{ on a blank line", "    if (a) {\n|", typed ('{'), "    if (a) {\n        {|" },
        { "} on line 0", "    |", typed ('}'), "    }|" },
        { "Shift+Return", "x = f(|1)", withShift (juce::KeyPress::returnKey), "x = f(1);\n|" },
        { "Shift+Return in a block", "function g() {\n    x = f(1|)", withShift (juce::KeyPress::returnKey),
          "function g() {\n    x = f(1);\n    |" },
        { "F4 comments", "    x = 1;|", plainKey (juce::KeyPress::F4Key), "    //x = 1;|" },
        { "F4 uncomments", "    //x = 1;|", plainKey (juce::KeyPress::F4Key), "    x = 1;|" },
        { "F4 keeps the caret's character", "    x =| 1;", plainKey (juce::KeyPress::F4Key), "    //x =| 1;" },
    };

    for (const auto& c : cases)
    {
        KeyFixture f (c.before, c.newLine);
        f.press (c.key);
        EXPECT_EQ (f.textWithCaret(), juce::String (c.after)) << c.name;
        EXPECT_TRUE (f.editor->getHighlightedRegion().isEmpty()) << c.name;
    }
}

TEST (JavascriptCodeEditorKeys, TabAndCommentsOverSelectedLines)
{
    KeyFixture f ("a\nb\nc");
    f.editor->setHighlightedRegion ({ 0, 3 });
    EXPECT_TRUE (f.press (plainKey (juce::KeyPress::tabKey)));
    EXPECT_EQ (f.document.getAllContent(), "    a\n    b\nc");
    f.editor->setHighlightedRegion ({ 0, 11 });
    EXPECT_TRUE (f.press (withShift (juce::KeyPress::tabKey, '\t')));
    EXPECT_EQ (f.document.getAllContent(), "a\nb\nc");

    // The first line decides: commented, every line gets "//".
    KeyFixture g ("a = 1;\n//b = 2;\nc = 3;\nd");
    g.editor->setHighlightedRegion ({ 2, 18 });
    EXPECT_TRUE (g.press (withShift ('7', '/')));
    EXPECT_EQ (g.document.getAllContent(), "//a = 1;\n////b = 2;\n//c = 3;\nd");
    EXPECT_EQ (g.editor->getHighlightedRegion(), juce::Range<int> (0, 28)) << "line 0 to the end of line 2";
    g.editor->undo();
    EXPECT_EQ (g.document.getAllContent(), "a = 1;\n//b = 2;\nc = 3;\nd") << "one undo step";

    // An uncommented first line: every leading slash goes.
    g.setText ("//a\n//b\n///c\nd");
    g.editor->setHighlightedRegion ({ 0, 12 });
    EXPECT_TRUE (g.press (withShift ('7', '/')));
    EXPECT_EQ (g.document.getAllContent(), "a\nb\nc\nd");

    // Without a selection the key is typed.
    g.setText ("x|");
    g.press (withShift ('7', '/'));
    EXPECT_EQ (g.textWithCaret(), "x/|");
}

TEST (JavascriptCodeEditorKeys, CopyAndCutTheCaretsLine)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the system clipboard needs a display";

    KeyFixture f ("ab|c\ndef\nxy\n");
    EXPECT_TRUE (f.press (withCtrl ('C')));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "abc\n");
    EXPECT_EQ (f.textWithCaret(), "ab|c\ndef\nxy\n") << "the caret does not move";

    // From the first non-blank character to the same column below.
    f.setText ("    ab|c\n    def\n");
    f.press (withCtrl ('c'));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "abc\n    ");

    f.setText ("ab|c\ndefgh\n");
    EXPECT_TRUE (f.press (withCtrl ('X')));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "abc\n");
    EXPECT_EQ (f.textWithCaret(), "de|fgh\n") << "the same column of the next line";

    f.setText ("abcd|ef\nxy\nlast");
    f.press (withCtrl ('x'));
    EXPECT_EQ (f.textWithCaret(), "xy|\nlast") << "the end of a shorter line";

    // With a selection the base editor copies it.
    f.setText ("abc");
    f.editor->setHighlightedRegion ({ 1, 2 });
    f.press (withCtrl ('C'));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "b");
}

TEST (JavascriptCodeEditorKeys, HolderHooksAliasesAndTheKeyTimer)
{
    KeyFixture f ("namespace Foo {\n    Foo.b|ar\n}");
    f.press (plainKey (juce::KeyPress::F12Key));
    EXPECT_EQ (f.holder.jumps, juce::StringArray ("Foo.bar|Foo"));
    EXPECT_TRUE (f.editor->isTimerRunning()) << "restarted by a key";

    f.editor->stopTimer();
    f.press (plainKey (juce::KeyPress::escapeKey));
    EXPECT_FALSE (f.editor->isTimerRunning()) << "not by Escape";

    f.editor->getAliases().add ({ "t", "Template" });
    f.editor->setHighlightedRegion ({ 0, 3 });
    EXPECT_TRUE (f.press (plainKey (juce::KeyPress::F8Key))) << "consumed with a selection";
    EXPECT_EQ (f.editor->getAliases().size(), 1);
    EXPECT_TRUE (f.press (withCtrl (juce::KeyPress::F8Key)));
    EXPECT_TRUE (f.editor->getAliases().isEmpty());

    // A holder that takes the key ends the handling before the key table.
    f.setText ("    x = 1;|");
    f.holder.consumeKeys = true;
    EXPECT_TRUE (f.press (plainKey (juce::KeyPress::F4Key)));
    EXPECT_EQ (f.document.getAllContent(), "    x = 1;");
    EXPECT_EQ (f.holder.keys.getLast(), plainKey (juce::KeyPress::F4Key));
}

//==============================================================================
struct LinkedFixture : public KeyFixture
{
    LinkedFixture() : KeyFixture ("val = 1; val = 2; val = 3;")
    {
        editor->setHighlightedRegion ({ 0, 3 });

        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (press (withCtrl ('D')));
    }

    juce::Array<juce::Range<int>> ranges() const { return editor->getLinkedRanges(); }

    // The ranges as "start-end" texts.
    juce::String rangeText() const
    {
        juce::StringArray texts;

        for (auto& r : editor->getLinkedRanges())
            texts.add (juce::String (r.getStart()) + "-" + juce::String (r.getEnd()));

        return texts.joinIntoString (" ");
    }
};

TEST (JavascriptCodeEditorKeys, LinkedRangesMirrorTypingAndBackspace)
{
    LinkedFixture f;
    EXPECT_EQ (f.rangeText(), "0-3 9-12 18-21");
    EXPECT_TRUE (f.editor->getHighlightedRegion().isEmpty());

    f.editor->moveCaretTo ({ f.document, 3 }, false);
    f.press (typed ('u'));
    EXPECT_EQ (f.document.getAllContent(), "valu = 1; valu = 2; valu = 3;");
    EXPECT_EQ (f.rangeText(), "0-4 10-14 20-24");

    f.press (plainKey (juce::KeyPress::backspaceKey));
    EXPECT_EQ (f.document.getAllContent(), "val = 1; val = 2; val = 3;");
    EXPECT_EQ (f.rangeText(), "0-3 9-12 18-21");

    f.press (plainKey (juce::KeyPress::escapeKey));
    EXPECT_TRUE (f.ranges().isEmpty());
    EXPECT_EQ (f.editor->getCurrentPopup(), nullptr) << "Escape only removed the ranges";
}

TEST (JavascriptCodeEditorKeys, APasteOfSeveralCharactersIsMirroredAtTheSameOffset)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the system clipboard needs a display";

    LinkedFixture f;
    f.editor->moveCaretTo ({ f.document, 2 }, false);
    juce::SystemClipboard::copyTextToClipboard ("xy");
    f.press (withCtrl ('V'));
    EXPECT_EQ (f.document.getAllContent(), "vaxyl = 1; vaxyl = 2; vaxyl = 3;");
    EXPECT_EQ (f.rangeText(), "0-5 11-16 22-27");

    for (auto& r : f.ranges())
        EXPECT_EQ (f.editor->getTextInRange (r), "vaxyl");

    // Backspace after it deletes inside the ranges only.
    f.press (plainKey (juce::KeyPress::backspaceKey));
    EXPECT_EQ (f.document.getAllContent(), "vaxl = 1; vaxl = 2; vaxl = 3;");
}

TEST (JavascriptCodeEditorKeys, OtherChangesEmptyTheLinkedRanges)
{
    const std::pair<const char*, std::function<void (LinkedFixture&)>> changes[] = {
        { "an undo", [] (LinkedFixture& f)
          {
              f.editor->moveCaretTo ({ f.document, 3 }, false);
              f.press (typed ('u'));
              f.editor->undo();
          } },
        { "typing between the ranges", [] (LinkedFixture& f)
          {
              f.editor->moveCaretTo ({ f.document, 7 }, false);
              f.press (typed ('q'));
          } },
        { "pasteAction", [] (LinkedFixture& f)
          {
              juce::SystemClipboard::copyTextToClipboard ("p");
              f.editor->moveCaretTo ({ f.document, 2 }, false);
              f.editor->pasteAction();
          } },
    };

    for (const auto& [name, change] : changes)
    {
        if (juce::String (name) == "pasteAction" && ! test::hasDisplay())
            continue;

        LinkedFixture f;
        change (f);
        EXPECT_TRUE (f.ranges().isEmpty()) << name;

        // The next letter, typed where a range was, changes only the
        // caret's place.
        f.editor->moveCaretTo ({ f.document, 2 }, false);
        const auto text = f.document.getAllContent();
        f.press (typed ('z'));
        EXPECT_EQ (f.document.getAllContent(), text.substring (0, 2) + "z" + text.substring (2)) << name;
    }

    // Typing before the first range.
    KeyFixture g ("; val = 1; val = 2;");

    // The text with the selection and its next occurrence linked (Ctrl+D
    // twice).
    const auto linkTwoOccurrences = [&g] (const juce::String& text, juce::Range<int> selection)
    {
        g.setText (text);
        g.editor->setHighlightedRegion (selection);
        g.press (withCtrl ('d'));
        g.press (withCtrl ('d'));
    };

    g.editor->setHighlightedRegion ({ 2, 5 });
    g.press (withCtrl ('d'));
    g.press (withCtrl ('d'));
    ASSERT_EQ (g.editor->getLinkedRanges().size(), 2);
    g.editor->moveCaretTo ({ g.document, 0 }, false);
    g.press (typed ('q'));
    EXPECT_TRUE (g.editor->getLinkedRanges().isEmpty());
    g.editor->moveCaretTo ({ g.document, 4 }, false);
    g.press (typed ('z'));
    EXPECT_EQ (g.document.getAllContent(), "q; vzal = 1; val = 2;");

    // Backspace at the start of the master range takes the character before
    // it only: mirrored, the ranges would lose their first characters.
    linkTwoOccurrences ("; val = 1; val = 2;", { 2, 5 });
    ASSERT_EQ (g.editor->getLinkedRanges().size(), 2);
    g.press (plainKey (juce::KeyPress::backspaceKey));
    EXPECT_EQ (g.document.getAllContent(), ";val = 1; val = 2;");
    EXPECT_TRUE (g.editor->getLinkedRanges().isEmpty());

    // The base editor's Backspace over blanks back to a tab stop takes
    // several characters: the ranges are emptied, not left misplaced, and
    // the other ranges keep their text (no half-mirrored deletion). Within
    // a range that ends before the line's end, one character is mirrored.
    linkTwoOccurrences ("abcd   \nabcd   ", { 4, 7 });
    ASSERT_EQ (g.editor->getLinkedRanges().size(), 2);
    g.editor->moveCaretTo ({ g.document, 7 }, false);
    g.press (plainKey (juce::KeyPress::backspaceKey));
    EXPECT_EQ (g.document.getAllContent(), "abcd\nabcd   ");
    EXPECT_TRUE (g.editor->getLinkedRanges().isEmpty());

    // Return in a range is mirrored, its line break and indentation; before
    // blanks (which Return deletes) it is made in the master range only.
    linkTwoOccurrences ("xy; xy;", { 0, 2 });
    g.editor->moveCaretTo ({ g.document, 1 }, false);
    g.press (plainKey (juce::KeyPress::returnKey));
    EXPECT_EQ (g.document.getAllContent(), "x\ny; x\ny;");
    EXPECT_EQ (g.editor->getLinkedRanges().size(), 2);

    linkTwoOccurrences ("x  y; x  y;", { 0, 4 });
    ASSERT_EQ (g.editor->getLinkedRanges().size(), 2);
    g.editor->moveCaretTo ({ g.document, 1 }, false);
    g.press (plainKey (juce::KeyPress::returnKey));
    EXPECT_EQ (g.document.getAllContent(), "x\ny; x  y;");
    EXPECT_TRUE (g.editor->getLinkedRanges().isEmpty());

    linkTwoOccurrences ("abcd   ;\nabcd   ;", { 4, 7 });
    ASSERT_EQ (g.editor->getLinkedRanges().size(), 2);
    g.editor->moveCaretTo ({ g.document, 7 }, false);
    g.press (plainKey (juce::KeyPress::backspaceKey));
    EXPECT_EQ (g.document.getAllContent(), "abcd  ;\nabcd  ;");
    EXPECT_EQ (g.editor->getLinkedRanges().size(), 2);
}

} // namespace
} // namespace vantor
