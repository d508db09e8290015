// The character-level analysis under the script code editor: brace
// balance, leading whitespace, block indentation, the enclosing namespace,
// JSON block ranges, the expression at a position and the selection after
// an autocomplete insertion.

#include "editor/code/CodeTextAnalysis.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using namespace CodeTextAnalysis;

struct Doc
{
    explicit Doc (const juce::String& text) { document.replaceAllContent (text); }

    // The position just after the first occurrence of the marker text.
    Position after (const juce::String& marker) const
    {
        const auto index = document.getAllContent().indexOf (marker);
        EXPECT_GE (index, 0) << marker;
        return { document, index + marker.length() };
    }

    Position at (int line, int index) const { return { document, line, index }; }

    juce::String between (const std::pair<Position, Position>& r) const { return document.getTextBetween (r.first, r.second); }

    juce::CodeDocument document;
};

TEST (CodeTextAnalysis, BraceBalanceSkipsQuotesAndLineCommentsOnly)
{
    const struct { const char* line; int balance; } cases[] = {
        { "if (x) { y(); }", 0 },
        { "var s = \"{\";", 0 },
        { "var s = '{';", 0 },
        { "a = b; // {", 0 },
        { "a / b {", 1 },      // a single '/' is a character
        { "x = '{", 0 },       // an unterminated quote ends the scan
        { "{ { } \"}\" {", 2 },
        { "}", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (countBraceBalance (c.line), c.balance) << c.line;
}

TEST (CodeTextAnalysis, LeadingWhitespaceIgnoresLineBreaks)
{
    EXPECT_EQ (getLeadingWhitespace ("\t  x\r\n"), "\t  ");
    EXPECT_EQ (getLeadingWhitespace ("\r\n"), "");
    EXPECT_EQ (getLeadingWhitespace ("x  "), "");
}

TEST (CodeTextAnalysis, BlockIndentationFollowsTheOpenerOrTheNearestTextLine)
{
    const juce::String unit ("    ");

    {
        Doc d ("function f() {\n");
        juce::String opener ("keep"), newLine ("keep");
        EXPECT_FALSE (findBlockIndentation (d.at (0, 5), unit, opener, newLine)) << "line 0 has nothing above";
        EXPECT_EQ (opener, "keep");
        EXPECT_EQ (newLine, "keep");
    }

    {
        Doc d ("function f() {\n\n    x = 1;\n\n");
        juce::String opener ("?"), newLine ("?");
        EXPECT_TRUE (findBlockIndentation (d.at (1, 0), unit, opener, newLine));
        EXPECT_EQ (opener, "");
        EXPECT_EQ (newLine, "    ") << "one unit below the opener";

        opener = newLine = "?";
        EXPECT_TRUE (findBlockIndentation (d.at (3, 0), unit, opener, newLine));
        EXPECT_EQ (opener, "");
        EXPECT_EQ (newLine, "    ") << "as the nearest non-blank line";
    }

    {
        // Nested: the inner block's opener is found, a closed block above
        // does not count.
        Doc d ("a {\n  if (x) { y(); }\n  b {\n");
        juce::String opener, newLine;
        EXPECT_TRUE (findBlockIndentation (d.at (3, 0), "\t", opener, newLine));
        EXPECT_EQ (opener, "  ");
        EXPECT_EQ (newLine, "  \t");
    }

    {
        Doc d ("  x = 1;\n  y = 2;\n");
        juce::String opener ("keep"), newLine;
        EXPECT_FALSE (findBlockIndentation (d.at (2, 0), unit, opener, newLine));
        EXPECT_EQ (opener, "keep") << "no open brace: the opener stays as passed in";
        EXPECT_EQ (newLine, "  ");
    }
}

TEST (CodeTextAnalysis, EnclosingNamespaceNeedsADeclarationAtTheLineStartAndOpenBraces)
{
    Doc d ("namespace Foo {\n  var a = 1;\n      var b = 2;\n}\nvar c = 3;\n");
    EXPECT_EQ (findEnclosingNamespace (d.at (1, 0)), "Foo");
    EXPECT_EQ (findEnclosingNamespace (d.at (1, 8)), "Foo");
    EXPECT_EQ (findEnclosingNamespace (d.at (2, 14)), "Foo");
    EXPECT_EQ (findEnclosingNamespace (d.at (3, 1)), "") << "after its closing brace";
    EXPECT_EQ (findEnclosingNamespace (d.at (4, 3)), "");

    Doc glued ("namespacex {\n  var a;\n");
    EXPECT_EQ (findEnclosingNamespace (glued.at (1, 3)), "");

    Doc indented ("  namespace Foo {\n  var a;\n");
    EXPECT_EQ (findEnclosingNamespace (indented.at (1, 3)), "");

    // The nearest declaration above decides.
    Doc two ("namespace A {\n}\nnamespace B {\n  x;\n");
    EXPECT_EQ (findEnclosingNamespace (two.at (3, 2)), "B");

    // Braces are counted over every line between, CR LF breaks included.
    Doc crlf ("namespace Foo {\r\n  if (a) {\r\n  }\r\n  b;\r\n}\r\nc;");
    EXPECT_EQ (findEnclosingNamespace (crlf.at (3, 2)), "Foo");
    EXPECT_EQ (findEnclosingNamespace (crlf.at (5, 1)), "");
}

TEST (CodeTextAnalysis, JsonBlockRangeCoversBothTagsWithoutTheLineBreakAfter)
{
    const juce::String block ("// [JSON Data]\n{\"a\": 1}\n// [/JSON Data]");
    Doc d ("var x;\n" + block + "\nvar y;\n");
    const auto r = findJsonBlockRange (d.document, "Data");
    EXPECT_EQ (r, juce::Range<int> (7, 7 + block.length()));
    EXPECT_EQ (d.document.getAllContent().substring (r.getStart(), r.getEnd()), block);

    Doc missingEnd ("// [JSON Data]\n{}\n");
    EXPECT_EQ (findJsonBlockRange (missingEnd.document, "Data"), juce::Range<int>());
    EXPECT_EQ (findJsonBlockRange (d.document, "Other"), juce::Range<int>());

    Doc reversed ("// [/JSON Data]\n{}\n// [JSON Data]\n");
    EXPECT_TRUE (findJsonBlockRange (reversed.document, "Data").isEmpty()) << "an end tag before the start tag";
}

TEST (CodeTextAnalysis, ExpressionAtAPositionStaysOnItsLine)
{
    Doc d ("x = obj.values[2];\ny = \"abc\" + z;\nfoo  bar\nab\ncd");

    EXPECT_EQ (d.between (expandToExpression (d.after ("obj.values[2]"))), "obj.values[2]");
    EXPECT_EQ (d.between (expandToExpression (d.after ("obj.va"))), "obj.values[2]") << "inside it";
    EXPECT_EQ (d.between (expandToExpression (d.after ("\"abc\""))), "\"abc\"");

    const auto blank = expandToExpression (d.after ("foo "));
    EXPECT_EQ (blank.first.getPosition(), blank.second.getPosition()) << "between two blanks";

    // Right after "ab" on its line: the run stops at the line break and
    // never takes "cd" of the next line.
    EXPECT_EQ (d.between (expandToExpression (d.after ("\nab"))), "ab");
    EXPECT_EQ (d.between (expandToExpression (d.at (4, 0))), "cd");
    EXPECT_EQ (getTokenAt (d.document, d.after ("foo")), "foo");
}

TEST (CodeTextAnalysis, InsertionSelectionPicksArgumentsOrTheLastTab)
{
    Doc d ("foo()\nfoo(a, b)\nx\tfunction()\n{\n\t\n}\nbar;");

    EXPECT_EQ (getInsertionSelection (d.after ("foo()")), juce::Range<int> ());

    const auto args = getInsertionSelection (d.after ("foo(a, b)"));
    EXPECT_EQ (d.document.getAllContent().substring (args.getStart(), args.getEnd()), "a, b");

    // After the line feed behind "{\n\t": the empty range right after that
    // tab.
    const auto tabIndex = d.document.getAllContent().indexOf ("{\n\t") + 2;
    const auto caret = d.after ("{\n\t\n");
    EXPECT_EQ (getInsertionSelection (caret), juce::Range<int> (tabIndex + 1, tabIndex + 1));

    EXPECT_EQ (getInsertionSelection (d.after ("bar;")), juce::Range<int>());
    EXPECT_EQ (getInsertionSelection (d.at (0, 0)), juce::Range<int>());

    // The tab may stand lines above; without one the range follows the
    // document's first character.
    Doc above ("a\tx\nab\ncd\n");
    EXPECT_EQ (getInsertionSelection (above.after ("cd\n")), juce::Range<int> (2, 2));
    Doc none ("ab\ncd\n");
    EXPECT_EQ (getInsertionSelection (none.after ("cd\n")), juce::Range<int> (1, 1));
}

} // namespace
} // namespace vantor
