/*
 * Exercises the language managers from fold ranges up to key presses. The fold tests put text into
 * a code document, let a language build its range tree and compare a compact printout of that tree
 * with the expected one. Other tests cover the rewriting of labels, what installing a language
 * changes in an editor, and when a token collection is filled, joined or started anew. The last
 * group sends the comment key to an editor inside a window with key mappings, then compares text,
 * carets and undo.
 */
#include "editor/mcl/tokens/Languages.h"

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

// The C-like defaults, as a language without its own parts.
struct CLikeLanguage : public LanguageManager
{
    // Takes the identifier as a parameter because editors share their collection by language: a
    // test that counts registrations passes an identifier of its own.
    explicit CLikeLanguage (bool skipHashes = false, juce::Identifier id = "CLikeTest") : languageId (id)
    {
        skipHashLines = skipHashes;
    }

    juce::CodeTokeniser* createTokeniser() override { return nullptr; }
    juce::Identifier getLanguageIdentifier() const override { return languageId; }
    void rewriteBookmarkTitle (juce::String&) override {}

    // The two counters tell whether this language object was asked to fill a new collection or
    // only joined an existing one.
    void registerTokenProviders (TokenCollection*) override { ++registered; }
    void joinTokenCollection (TokenCollection*) override { ++joined; }

    juce::Identifier languageId;
    int registered = 0;
    int joined = 0;
};

// "first-last", 't' when tinted, children in parentheses; a child whose
// parent is not the range it hangs in is marked '!'.
juce::String describe (const FoldableLineRange::List& list, const FoldableLineRange* parent = nullptr)
{
    juce::StringArray parts;

    for (auto* r : list)
    {
        juce::String s;
        s << r->start.getLineNumber() << "-" << r->end.getLineNumber();

        if (r->tinted)
            s << "t";

        // The parent is compared by identity, since two ranges may well cover the same lines.
        if (r->getParent().get() != parent)
            s << "!";

        if (! r->children.isEmpty())
            s << "(" << describe (r->children, r) << ")";

        parts.add (s);
    }

    return parts.joinIntoString (" ");
}

struct FoldCase
{
    const char* what;
    const char* text;
    const char* expected;
};

// Each case gets a document of its own, so no text or line count carries over to the next. One
// language object serves the whole list, so it must not keep state between calls either.
void checkFolds (LanguageManager& language, std::initializer_list<FoldCase> cases)
{
    for (const auto& c : cases)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (c.text);
        EXPECT_EQ (describe (language.createFoldRanges (doc)), juce::String (c.expected)) << c.what;
    }
}

TEST (LanguageManagerFolds, CLikeBracesCommentsAndStrings)
{
    CLikeLanguage plain;
    // Line numbers count from 0. In "if (a)\n{\n}" the fold starts at the condition, giving 0-2,
    // but a line comment before the '{' breaks that link and the fold starts at the '{' itself.
    // Unterminated strings and comments swallow the rest of the text, so the braces after them
    // make no range.
    checkFolds (plain, {
        { "a condition line, '{' alone, '}' alone", "if (a)\n{\n}", "0-2" },
        { "'{' at the end of the condition line", "if (a) {\n}", "0-1" },
        { "'{' alone after a line comment folds from its own line", "x // c\n{\n}", "1-2" },
        { "'{' first on line 0", "{\n}", "0-1" },
        { "'{' and '}' on one line", "a { b }", "0-0" },
        { "nested blocks", "a {\n b {\n }\n}", "0-3(1-2)" },
        { "'.' first after '{', over a line break, tints", "{\n  .x\n}", "0-2t" },
        { "'.' after other characters does not tint", "{ a.b\n}", "0-1" },
        { "a two-line block comment", "/* a\n b */\nx", "0-1" },
        { "a one-line block comment", "/* a */\nx", "" },
        { "a string over three lines", "\"a\nb\nc\"", "0-2" },
        { "no escape character: the string ends at the second quote", "\"a\\\"\nb\"", "" },
        { "an unterminated string reads to the end", "\"a\n{\n}", "" },
        { "an unterminated comment reads to the end", "/* a\n{\n}", "" },
        { "braces inside a comment or a string count for nothing", "// {\n\"{\"\nx", "" },
        { "'#*' opens a block comment", "#* a\n b */", "0-1" },
        { "'}' without an open range changes nothing", "}\nx {\n}", "1-2" },
        { "an unclosed '{' keeps its one-line extent", "a {\nb", "0-0" },
    });

    // With hash lines skipped, "#* a" opens no comment, although the same text folds as 0-1 above.
    // Skipped lines still count as lines: the block after "#if x" is 1-2, not 0-1.
    CLikeLanguage hashes (true);
    checkFolds (hashes, {
        { "a '#' line is skipped", "# x {\n}", "" },
        { "'#*' is a skipped line", "#* a\n b */", "" },
        { "the next line is read", "#if x\nif (a) {\n}", "1-2" },
    });
}

TEST (LanguageManagerFolds, XmlElements)
{
    XmlLanguage xml;
    // Elements pair by depth, and whatever is not an element must leave that depth alone:
    // comments, character data, declarations, processing instructions and quoted values. A
    // self-closing element makes a range only when it spans several lines inside another one;
    // <c></c> on a single line does make one, 3-3.
    checkFolds (xml, {
        { "a self-closing element inside gives no range", "<a>\n<b/>\n</a>", "0-2" },
        { "a self-closing element over two lines is a child", "<a>\n<b\n x=\"1\"/>\n<c></c>\n</a>", "0-4(1-2 3-3)" },
        { "a processing instruction is ignored", "<?xml version=\"1.0\"?>\n<a>\n</a>", "1-2" },
        { "a self-closing element outside every range", "<b\n/>\n<a>\n</a>", "2-3" },
        { "nested elements of one name pair by depth", "<a>\n<a>\n</a>\n</a>", "0-3(1-2)" },
        { "'>' and '/' inside quotes are skipped", "<a x=\"/>\">\n</a>", "0-1" },
        { "an element without its closing tag", "<a>\n<b>\n</b>", "1-2" },
        { "a '>' in the text between tags ends no tag", "<a>\n<b>\n</b> >\n<c>\n</c>\n</a>", "0-5(1-2 3-4)" },
        { "an apostrophe in the text opens no quote", "<a>\ndon't\n<b>\n</b>\n</a>", "0-4(2-3)" },
        { "comments with slashes, quotes and tags pair nothing", "<!-- head -->\n<a>\n<!-- it's a/b <c> -->\n</a>\n<!-- see x/y -->", "1-3" },
        { "a comment over lines is no element", "<a>\n<!--\n<b>\n-->\n</a>", "0-4" },
        { "character data with '<', '/' and quotes", "<a>\n<![CDATA[ if (x < y) \"/> ]]>\n<b>\n</b>\n</a>", "0-4(2-3)" },
        { "a declaration is ignored", "<!DOCTYPE a>\n<a>\n</a>", "1-2" },
        { "a '<' inside an attribute value", "<a x=\"<b>\">\n</a>", "0-1" },
        { "an unclosed comment reads to the end", "<a>\n</a>\n<!-- <b>\n</b>", "0-1" },
    });
}

// Depth of the deepest range below the roots (1 for a root alone).
int deepest (const FoldableLineRange::List& list)
{
    int most = 0;

    for (auto* r : list)
        most = juce::jmax (most, 1 + deepest (r->children));

    return most;
}

TEST (LanguageManagerFolds, NestingDeeperThanTheLimitMakesNoRanges)
{
    // Far more levels than the limit allows, so the limit and not the text decides the depth
    // found.
    constexpr int n = 20000;
    const auto limit = LanguageManager::maxFoldDepth;

    // Blocks opened past the limit make no ranges; the ranges outside them
    // still end at their own closings, and releasing the tree is safe.
    CLikeLanguage plain;
    juce::CodeDocument doc;
    doc.replaceAllContent (juce::String::repeatedString ("{\n", n) + juce::String::repeatedString ("}\n", n) + "x {\n}");
    auto ranges = plain.createFoldRanges (doc);
    ASSERT_EQ (ranges.size(), 2);
    EXPECT_EQ (deepest (ranges), limit);
    EXPECT_EQ (ranges[0]->end.getLineNumber(), 2 * n - 1);
    EXPECT_EQ (ranges[0]->children[0]->end.getLineNumber(), 2 * n - 2);
    EXPECT_EQ (ranges[1]->start.getLineNumber(), 2 * n);
    // Releases the whole nested tree here, before the document it was made from gets new text.
    ranges.clear();

    XmlLanguage xml;
    doc.replaceAllContent (juce::String::repeatedString ("<a>\n", n) + juce::String::repeatedString ("</a>\n", n) + "<b>\n</b>");
    ranges = xml.createFoldRanges (doc);
    ASSERT_EQ (ranges.size(), 2);
    EXPECT_EQ (deepest (ranges), limit);
    EXPECT_EQ (ranges[0]->end.getLineNumber(), 2 * n - 1);
    EXPECT_EQ (ranges[1]->start.getLineNumber(), 2 * n);
}

TEST (LanguageManagerFolds, MarkdownHeadingsAndFences)
{
    MarkdownLanguage md;
    checkFolds (md, {
        { "levels 1, 2 and 1", "# A\ntext\n## B\nx\ny\n# C\nz", "0-4(2-4) 5-6" },
        { "level 1 then only level 2", "# A\nx\ny\n## B\nz", "0-4(3-4)" },
        { "level 4 gives none", "#### D\nx", "" },
        { "level 3 below level 1 directly", "# A\n### C\nx\n## B\ny", "0-4(1-2 3-4)" },
        { "backquotes fence; a heading inside is not recorded, '##' closes", "``\n# not\n##\ntext", "0-2" },
        { "minus signs fence", "--\nx\n--", "0-2" },
        { "a fence below a heading is its child", "# A\n--\nx\n--\ny", "0-4(1-3)" },
        { "a marker without partner", "--\nx", "" },
        { "a single '-' is no marker", "- a\n- b\n# A\nx", "2-3" },
    });
}

TEST (LanguageManagerLabels, XmlAndHashRewrites)
{
    struct Case
    {
        const char* label;
        const char* expected;
    };

    XmlLanguage xml;

    // The ID is preferred to the name whatever their order, the name is used when there is no ID,
    // and other attributes such as file are ignored. Without either the label stays as it was. The
    // malformed "<a b=>" comes back with a slash before its '>'.
    for (const auto& c : {
             Case { "<Sample name=\"a\" ID=\"b\">", "<Sample (b)>" },
             Case { "<Sample file=\"f\" name=\"n\"/>", "<Sample (n)>" },
             Case { "<Group>", "<Group>" },
             Case { "<a b=>", "<a b=/>" },
             // Expands into itself: never handed to the parser.
             Case { "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><a b=\"&x;\"/>",
                    "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><a b=\"&x;\"/>" },
         })
    {
        // The rewrite works in place, so every case needs its own copy of the label.
        juce::String title (c.label);
        xml.rewriteBookmarkTitle (title);
        EXPECT_EQ (title, juce::String (c.expected)) << c.label;
    }

    MarkdownLanguage md;
    juce::String heading ("## Setup ");
    md.rewriteBookmarkTitle (heading);
    // The hashes and the spaces on both sides are gone.
    EXPECT_EQ (heading, "Setup");
}

TEST (LanguageManagerInstall, TokeniserPreparationAndFirstFolds)
{
    EditorFixture xmlEditor ("<a>\n<b/>\n</a>");
    xmlEditor.editor->setLanguageManager (std::make_unique<XmlLanguage>());
    EXPECT_NE (dynamic_cast<juce::XmlTokeniser*> (xmlEditor.editor->tokeniser.get()), nullptr);
    EXPECT_FALSE (xmlEditor.editor->areBreakpointsShown());
    EXPECT_TRUE (xmlEditor.editor->isAutocompleteEnabled());
    EXPECT_EQ (xmlEditor.document().getFoldRanges().lineState (0), FoldableLineRange::rangeStart);

    EditorFixture mdEditor ("# A\nx");
    mdEditor.editor->setLanguageManager (std::make_unique<MarkdownLanguage>());
    EXPECT_FALSE (mdEditor.editor->areBreakpointsShown());
    EXPECT_FALSE (mdEditor.editor->isAutocompleteEnabled());

    EditorFixture plain ("x");
    plain.editor->setLanguageManager (std::make_unique<CLikeLanguage>());
    // Breakpoints stay visible unless a language turns them off, as XML and Markdown do above. The
    // null tokeniser of this language must not hinder the install.
    EXPECT_TRUE (plain.editor->areBreakpointsShown());
}

TEST (LanguageManagerInstall, EditorsOfOneLanguageShareOneCollection)
{
    EditorFixture a ("<a/>"), b ("<b/>"), m ("# m");
    a.editor->setLanguageManager (std::make_unique<XmlLanguage>());
    b.editor->setLanguageManager (std::make_unique<XmlLanguage>());
    m.editor->setLanguageManager (std::make_unique<MarkdownLanguage>());

    ASSERT_NE (a.editor->getTokenCollection(), nullptr);
    // Two separate XmlLanguage objects still lead to one collection, so the identifier decides and
    // not the object.
    EXPECT_EQ (a.editor->getTokenCollection(), b.editor->getTokenCollection());
    EXPECT_NE (a.editor->getTokenCollection(), m.editor->getTokenCollection());
    EXPECT_EQ (a.editor->getTokenCollection()->getLanguageId(), juce::Identifier ("XML"));
    EXPECT_EQ (m.editor->getTokenCollection()->getLanguageId(), juce::Identifier ("Markdown"));

    // The first editor fills the collection; the second only joins it.
    const juce::Identifier id ("SharingTest");
    {
        EditorFixture first ("x"), second ("y");
        auto firstLanguage = std::make_unique<CLikeLanguage> (false, id);
        auto secondLanguage = std::make_unique<CLikeLanguage> (false, id);
        // Taken before the move, since the unique_ptr is empty afterwards. The pointers are read
        // only while the editors in this block are alive.
        auto* l1 = firstLanguage.get();
        auto* l2 = secondLanguage.get();
        first.editor->setLanguageManager (std::move (firstLanguage));
        second.editor->setLanguageManager (std::move (secondLanguage));
        EXPECT_EQ (first.editor->getTokenCollection(), second.editor->getTokenCollection());
        // The sum shows that the collection was filled once for both editors; the next check shows
        // that the second one joined.
        EXPECT_EQ (l1->registered + l2->registered, 1);
        EXPECT_EQ (l2->joined, 1);

        // Another language's share leaves the editor alone.
        TokenCollection::Ptr other (new TokenCollection ("Other"));
        // The first call returns a function, which is then applied to one editor. It must return
        // false for this editor, whose language is not "Other", and leave its collection in place.
        EXPECT_FALSE (TextEditor::shareTokenCollection ("Other", other) (first.editor.get()));
        EXPECT_NE (first.editor->getTokenCollection(), other.get());
    }

    // With its last editor the collection ended: the next editor fills a
    // new one.
    EditorFixture later ("z");
    auto laterLanguage = std::make_unique<CLikeLanguage> (false, id);
    auto* l3 = laterLanguage.get();
    later.editor->setLanguageManager (std::move (laterLanguage));
    // The same identifier as in the block above, yet this language registers and does not join,
    // because both earlier editors were closed at the end of the block.
    EXPECT_EQ (l3->registered, 1);
    EXPECT_EQ (l3->joined, 0);
}

// A window that keeps the editor's named commands, as the frames that hold
// editors do.
struct KeyMappingWindow : public juce::Component, public vantor::TopLevelWindowWithKeyMappings
{
    // Puts the key settings into the tests' home folder.
    juce::File getKeyPressSettingFile() const override
    {
        return vantor::test::testHome().getChildFile ("keys.xml");
    }
};

TEST (LanguageManagerComments, IsCommentedLine)
{
    struct Case
    {
        const char* line;
        bool commented;
    };

    CLikeLanguage language;

    // Leading spaces are skipped and two slashes must come first after them. A single slash, an
    // empty line and slashes after code do not count.
    for (const auto& c : { Case { "   // x", true }, Case { "//", true }, Case { "  / x", false }, Case { "", false },
                           Case { "x // y", false } })
    {
        test::EditedDocument doc (juce::String ("a\n") + c.line + "\nb");
        // Row 1, column 1. In "   // x" this is left of the slashes, and in the empty line it is
        // past the end, so the answer has to depend on the row alone.
        Selection probe (1, 1, 1, 1);
        EXPECT_EQ (language.isCommentedLine (*doc.doc, probe), c.commented) << '"' << c.line << '"';
    }
}

TEST (LanguageManagerComments, TheCommentKeyTogglesSelectedLines)
{
    KeyMappingWindow window;
    window.setSize (800, 600);
    EditorFixture f ("ab\n  cd\nef\n//g\nh");
    // The editor must be inside the window before the key is looked up, as the window is what
    // keeps the commands.
    window.addAndMakeVisible (*f.editor);
    f.editor->setLanguageManager (std::make_unique<CLikeLanguage>());
    const auto key = vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), "comment_line");
    ASSERT_TRUE (key.isValid());

    const juce::Array<Selection> carets { Selection (0, 1, 0, 1), Selection (1, 3, 1, 3), Selection (2, 2, 2, 2) };
    f.select (carets);
    EXPECT_TRUE (f.editor->keyPressed (key));
    // The slashes go after the indentation, "  cd" becoming "  //cd", and the line "//g" without a
    // caret is untouched.
    EXPECT_EQ (f.code().getAllContent(), "//ab\n  //cd\n//ef\n//g\nh");
    // Two characters were inserted left of each caret, so each column grows by two: 1 to 3, 3 to 5
    // and 2 to 4.
    EXPECT_EQ (f.document().getSelections(),
               juce::Array<Selection> ({ Selection (0, 3, 0, 3), Selection (1, 5, 1, 5), Selection (2, 4, 2, 4) }));

    EXPECT_TRUE (f.editor->keyPressed (key));
    EXPECT_EQ (f.code().getAllContent(), "ab\n  cd\nef\n//g\nh");
    EXPECT_EQ (f.document().getSelections(), carets);

    // One commented and one plain line: the key goes on, nothing changes.
    const juce::Array<Selection> mixed { Selection (3, 1, 3, 1), Selection (4, 1, 4, 1) };
    f.select (mixed);
    // False means the key was not consumed and may be handled elsewhere. Text and carets must both
    // be as before, so no line may be changed before the mixture is noticed.
    EXPECT_FALSE (f.editor->keyPressed (key));
    EXPECT_EQ (f.code().getAllContent(), "ab\n  cd\nef\n//g\nh");
    EXPECT_EQ (f.document().getSelections(), mixed);

    window.removeChildComponent (f.editor.get());
}

TEST (LanguageManagerComments, CrLfLinesAnEmptyLineAndOneUndoStep)
{
    KeyMappingWindow window;
    window.setSize (800, 600);
    EditorFixture f ("ab\r\n\r\n  cd\r\nx");
    window.addAndMakeVisible (*f.editor);
    f.editor->setLanguageManager (std::make_unique<CLikeLanguage>());
    const auto key = vantor::TopLevelWindowWithKeyMappings::getFirstKeyPress (f.editor.get(), "comment_line");
    ASSERT_TRUE (key.isValid());
    // Clears what filling the editor left in the undo history and starts a new transaction, so the
    // steps recorded from here on come from the key presses.
    f.code().clearUndoHistory();
    f.code().newTransaction();

    f.select ({ Selection (0, 2, 0, 2), Selection (1, 0, 1, 0), Selection (2, 4, 2, 4) });
    EXPECT_TRUE (f.editor->keyPressed (key));
    // The empty line gets its slashes too, and each \r\n stays whole behind the inserted text.
    EXPECT_EQ (f.code().getAllContent(), "//ab\r\n//\r\n  //cd\r\nx");

    EXPECT_TRUE (f.editor->keyPressed (key));
    // The middle line is empty again after the second press, not left with slashes or joined to a
    // neighbour.
    EXPECT_EQ (f.code().getAllContent(), "ab\r\n\r\n  cd\r\nx");

    // Commenting is one step of its own: one undo takes it back whole.
    f.code().newTransaction();
    EXPECT_TRUE (f.editor->keyPressed (key));
    // Closes the transaction, so the undo applies to the comment step alone. Had the three lines
    // been separate steps, one undo would leave some slashes behind.
    f.code().newTransaction();
    f.code().undo();
    EXPECT_EQ (f.code().getAllContent(), "ab\r\n\r\n  cd\r\nx");

    window.removeChildComponent (f.editor.get());
}

} // namespace
} // namespace mcl
