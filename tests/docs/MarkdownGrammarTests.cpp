// The block grammar: markdown texts and the elements they give.

#include "tests/docs/MarkdownDescription.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Parses in its constructor, so a test can hold the finished document as a const object and only
// read from it.
struct Parsed
{
    explicit Parsed (const juce::String& text, bool footer = false) : parser ({})
    {
        // Must come before setNewText, which parses at once: the footer is added during that
        // parse.
        parser.setCreateFooter (footer);
        parser.setNewText (text);
    }

    MarkdownParser parser;
};

TEST (MarkdownGrammar, TextsAndTheirElements)
{
    // Some numbers follow from the source. A header's title carries the line after the header:
    // three header lines, 0 to 2, give "h1@3". A ruler is numbered after its line end is read, so
    // "***\nx" gives "ruler@1" but "___" without a line end "ruler@0". In a table with a head row,
    // a column's length is its count of dashes, 3 for "---"; after a colon it is 100000 plus the
    // number, so ":120" gives 100120, and a number too large ends at 1100000.
    const struct { const char* text; const char* elements; const char* result; } cases[] = {
        { "", "", "ok" },

        // The header, its title and its errors.
        { "---\nkeywords: Intro\n---\n", "h1@3:\"Intro\" first", "ok" },
        { "---\nkeywords:\n- Intro\n- Other\nicon: /i\n---\nText", "h1@6:\"Intro\" first | p@6:\"Text\"", "ok" },
        { "---\nsummary: no title\n---\nText", "p@3:\"Text\"", "ok" },
        { "---\n- a\n---\n", "", "Error at YAML Header parsing: no item for list" },
        { "---\nk:\n- \n---\n", "", "Error at YAML Header parsing: no value" },
        { "---\n\ntext", "", "Line 3 - Error at 'ext': Expected: -, Actual: t" },

        // Rulers and what only looks like them.
        { "***\nx", "ruler@1 | p@1:\"x\"", "ok" },
        { "___", "ruler@0", "ok" },
        { "**bold**", "p@0:\"bold\"", "ok" },
        { "a\n\n---\n", "p@0:\"a\" | ruler@3", "ok" },

        // Headlines.
        { "# One", "h1@0:\"One\" first", "ok" },
        { "##### Title", "h4@0:\"Title\" first", "ok" },
        { "text\n## Two\n", "p@0:\"text\" | h2@1:\"Two\"", "ok" },
        { "# ![icon](/i.png) Title", "h1@0:\" Title\" first", "ok" },
        { "# ![icon]x", "", "Line 1 - Error at '': Expected: (, Actual: x" },

        // Lists.
        { "- a\n- b\nafter", "ul@0[\"a\",\"b\"] | p@2:\"after\"", "ok" },
        { "- ![a](b.png)", "ul@0[\"!a\"{1}]", "ok" },
        { "+ item", "p@0:\"+ item\"", "ok" },
        { "* item", "p@0:\" item\"", "ok" },
        { "1. a\n2. b\n3 c", "ol@0[\"a\",\"b\"] | p@2:\"3 c\"", "ok" },
        { "3 c", "p@0:\"3 c\"", "ok" },
        { "1. a\ngoes on\n7. b", "ol@0[\"a goes on\",\"b\"]", "ok" },
        { "1. ![a](b.png)", "ol@0[\"\"] | img@0:\"a\" /b.png", "ok" },
        { "12. twelve", "ol@0[\"twelve\"]", "ok" },

        // Comments, images and action buttons.
        { "> note", "comment@0:\"note\"", "ok" },
        { "![alt text](/images/a.png)", "img@0:\"alt text\" /images/a.png", "ok" },
        { "![alt](/a.png", "img@0:\"alt\" /a.png", "ok" },
        { "![alt]x", "", "Line 1 - Error at '': Expected: (, Actual: x" },
        { "$[Save](save)", "button@0:\"Save\" save", "ok" },
        { "$[Save]x", "", "Line 1 - Error at '': Expected: (, Actual: x" },
        { "$[Save", "button@0:\"Save\" ", "ok" },

        // Code blocks.
        { "```js\nlet x;\n```", "code0@0:\"js\\nlet x;\"", "ok" },
        { "```cpp\nint x;\n```\nafter", "code1@0:\"int x;\" | p@3:\"after\"", "ok" },
        { "```\na ```b", "code0@0:\"a\" | p@1:\"b\"", "ok" },
        { "text\n\n```cpp\nint x;", "p@0:\"text\"", "end tag ``` missing" },

        // Tables.
        { "| A | B |\n| --- | --- |\n| 1 | 2 |", "table@0[3,3] head[\"A \",\"B \"] rows[[\"1 \",\"2 \"]]", "ok" },
        { "| A |\n| :120 |\n| 1 |\n", "table@0[100120] head[\"A \"] rows[[\"1 \"]]", "ok" },
        { "| --- | --- |\n| 1 | 2 |", "table@0[2,3] head[] rows[[\"1 \",\"2 \"]]", "ok" },
        { "| A | B |\n| - | - |\n| [x](/x) | ![i](/i.png) |\n| 3 |\nafter",
          "table@0[1,1] head[\"A \",\"B \"] rows[[\"x \"{1},img /i.png],[\"3 \"]] | p@4:\"after\"", "ok" },
        { "| A |", "", "Table lines needed" },
        { "| A |\n| --- |", "", "No table rows defined" },
        { "| x |\n| -a- |\n", "", "Table lines illegal text:  -a- " },
        { "| A |\n| :99999999999999 |\n| 1 |", "table@0[1100000] head[\"A \"] rows[[\"1 \"]]", "ok" },

        // What continues a paragraph and what ends it.
        { "a\n```b", "p@0:\"a b\"", "ok" },
        { "a\n$b", "p@0:\"a $b\"", "ok" },
        { "a\n*b", "p@0:\"a b\"", "ok" },
        { "a\n_b", "p@0:\"a _b\"", "ok" },
        { "a \nb", "p@0:\"a b\"", "ok" },
        { "a\n\nb", "p@0:\"a\" | p@2:\"b\"", "ok" },
        { "a\n!b", "p@0:\"a\" | p@1:\"!b\"", "ok" },
        { "a\n#b", "p@0:\"a\" | h1@1:\"b\"", "ok" },
        { "a\n-b", "p@0:\"a\" | ul@1[\"b\"]", "ok" },
        { "a\n>b", "p@0:\"a\" | comment@1:\"b\"", "ok" },
        { "a\n|b", "p@0:\"a\"", "Table lines needed" },
        { "a\n1b", "p@0:\"a\" | p@1:\"1b\"", "ok" },
        { "x | y", "p@0:\"x  y\"", "ok" },

        // A line end inside a paragraph reads as one blank: none is added
        // after a blank, after a line break (two blanks) or where a "|"
        // ended the text inside a line, nor at the paragraph's end.
        { "lead.\nIts pitch", "p@0:\"lead. Its pitch\"", "ok" },
        { "a\nb\nc\n", "p@0:\"a b c\"", "ok" },
        { "lead.  \nIts", "p@0:\"lead.\\nIts\"", "ok" },
        { "**a**\nb", "p@0:\"a b\"", "ok" },
        { "x|y\nz", "p@0:\"xy z\"", "ok" },
    };

    for (const auto& c : cases)
    {
        // The expectations below print only the description and the result, so the trace adds the
        // source text that tells which row failed.
        SCOPED_TRACE (juce::String ("text: ") + test::quoted (c.text));
        const Parsed p (c.text);
        // Elements and result are compared in every row, since a failing text may still give
        // elements: "a\n|b" keeps its paragraph and reports "Table lines needed".
        EXPECT_EQ (test::describe (p.parser), c.elements);
        EXPECT_EQ (test::resultOf (p.parser), c.result);
    }
}

TEST (MarkdownGrammar, EveryFenceTagGivesItsSyntax)
{
    // The order is part of the test: the tag at index i must give syntax i + 1, from 1 for "cpp"
    // to 8 for "scriptcontent". Number 0 belongs to blocks without a known tag, as "```js" in the
    // table above shows. A new tag needs its place here and a higher loop bound.
    const char* tags[] = { "cpp", "javascript", "!javascript", "!!javascript", "floating-tile", "xml", "snippet", "scriptcontent" };

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (tags[i]);
        // The code line is indented and followed by a line end, yet "code" is expected, so the
        // blanks around the code must be trimmed.
        const Parsed p (juce::String ("```") + tags[i] + "\n  code\n```");
        EXPECT_EQ (test::describe (p.parser), "code" + juce::String (i + 1) + "@0:\"code\"");
    }
}

TEST (MarkdownGrammar, HeadlineFontsAndColours)
{
    // Two headlines come from one "#" line: the first is made from the header's keyword.
    const Parsed p ("---\nkeywords: Intro\n---\n## Sub\n");
    ASSERT_EQ (p.parser.getElements().size(), 2);

    // A wrong element type gives null here, which the assertion below catches before either
    // pointer is used.
    auto* title = dynamic_cast<MarkdownParser::Headline*> (p.parser.getElements()[0]);
    auto* sub = dynamic_cast<MarkdownParser::Headline*> (p.parser.getElements()[1]);
    ASSERT_TRUE (title != nullptr && sub != nullptr);

    // Expected heights are worked out from the parser's own style, so a changed default size does
    // not break them. At a fontSize of 18 the title would be 48 high (27 + 21) and the "##"
    // headline 34.875.
    const auto& style = p.parser.getStyleData();

    // The header's title: the bold font at fontSize x 1.5 + 21, in the
    // style's headline colour.
    EXPECT_FLOAT_EQ (title->content.getAttribute (0).font.getHeight(), style.fontSize * 1.5f + 21.0f);
    EXPECT_TRUE (title->content.getAttribute (0).font.isBold());
    EXPECT_EQ (title->content.getAttribute (0).colour, style.headlineColour);
    // The anchor is the title in lower case behind a "#": "Intro" gives "#intro".
    EXPECT_EQ (title->anchorURL, "#intro");

    // A "#" headline: the level's factor, in the fixed colour.
    EXPECT_FLOAT_EQ (sub->content.getAttribute (0).font.getHeight(), 1.9375f * style.fontSize);
    EXPECT_TRUE (sub->content.getAttribute (0).font.isBold());
    EXPECT_EQ (sub->content.getAttribute (0).colour.getARGB(), 0xff90ffb1u);
    EXPECT_EQ (sub->content.getLineSpacing(), 8.0f);
    // The flag means the first element of the page and not merely the first headline: "text\n##
    // Two" in the table above has no "first" either.
    EXPECT_FALSE (sub->isFirst);

    // The header's icon becomes the title's icon.
    const Parsed withIcon ("---\nkeywords: A\nicon: /images/star.png\n---\n");
    auto* h = dynamic_cast<MarkdownParser::Headline*> (withIcon.parser.getElements()[0]);
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->imageURL.toString (MarkdownLink::UrlOnly), "/images/star.png");
}

TEST (MarkdownGrammar, TableHeaderCellsAreBoldAndKeepNoLinks)
{
    // Both the head and the row hold a link, so the test can show that only the head drops its
    // own.
    const Parsed p ("| [A](/a) | B |\n| --- | --- |\n| [1](/one) | 2 |");
    ASSERT_EQ (p.parser.getElements().size(), 1);
    auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (p.parser.getElements()[0]);
    ASSERT_NE (table, nullptr);

    ASSERT_EQ (table->headerRow.cells.size(), 2);

    // The whole cell, link text included, in the bold font.
    for (const auto& cell : table->headerRow.cells)
    {
        // A cell's text may consist of several attribute runs, so looking at the first alone could
        // miss a link's text in another font.
        for (int i = 0; i < cell.content.getNumAttributes(); ++i)
            EXPECT_TRUE (cell.content.getAttribute (i).font.isBold());

        EXPECT_TRUE (cell.links.isEmpty());
    }

    // The blank before the closing bar stays in the cell's text, while the one after the opening
    // bar is skipped.
    EXPECT_EQ (table->headerRow.cells[0].content.getText(), "A ");
    EXPECT_EQ (table->headerRow.cells[0].content.getAttribute (0).colour.getARGB(), 0xff90ffb1u);

    ASSERT_EQ (table->rows.size(), 1);
    // Links of body cells are kept in the cell itself, with the target from the source.
    ASSERT_EQ (table->rows[0].cells[0].links.size(), 1);
    EXPECT_EQ (table->rows[0].cells[0].links[0].url.toString (MarkdownLink::UrlOnly), "/one");
    EXPECT_FLOAT_EQ (table->style.fontSize, 18.0f);
}

// Guards against links carried over from one element to the next. In the row with a headline, a
// comment and a paragraph, each holding one link, the counts must be "1 1 1 0"; links that piled
// up would give 1, 2, 3. The table counts 0 because its link lies in a cell, and an action
// button's target is not counted as a link.
TEST (MarkdownGrammar, EachElementHoldsTheLinksOfItsOwnTextOnly)
{
    // The number of links each element holds, in order; the last element is
    // the footer. An image holds one: its own link, link 0 of its HTML.
    const struct { const char* text; const char* links; } cases[] = {
        { "[a](/a) [b](/b)\n\n***", "2 0 0" },
        { "[a](/a)\n\n![i](/i.png)", "1 1 0" },
        { "[a](/a)\n\n```\ncode\n```", "1 0 0" },
        { "[a](/a)\n\n$[b](b)", "1 0 0" },
        { "- [a](/a)\n\n---\n", "1 0 0" },
        { "# [a](/a)\n> [b](/b)\n\n[c](/c)", "1 1 1 0" },
        { "| A |\n| - |\n| [x](/x) |\n\n***", "1 0 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (test::quoted (c.text));
        // The footer is switched on so that there is also an element after the last block, which
        // must end up with no links.
        const Parsed p (c.text, true);
        juce::StringArray counts;

        for (const auto* e : p.parser.getElements())
            counts.add (juce::String (e->hotspots.size()));

        EXPECT_EQ (counts.joinIntoString (" "), juce::String (c.links)) << test::describe (p.parser);
    }
}

TEST (MarkdownGrammar, TheFooterIsAppendedOnce)
{
    Parsed p ("---\nkeywords: A\nauthor: Someone\nmodified: today\n---\ntext", true);
    EXPECT_EQ (test::describe (p.parser), "h1@5:\"A\" first | p@5:\"text\" | footer@5");

    auto* footer = dynamic_cast<MarkdownParser::ContentFooter*> (p.parser.getElements().getLast());
    ASSERT_NE (footer, nullptr);
    EXPECT_EQ (footer->metadata.getText(), "Author: Someone\nModified: today");

    // Parsing on at the end of the text adds no second footer.
    p.parser.parse();
    // Still the title, the paragraph and the one footer.
    EXPECT_EQ (p.parser.getElements().size(), 3);

    // Even an empty text gets a footer, as its only element.
    const Parsed empty ("", true);
    EXPECT_EQ (test::describe (empty.parser), "footer@0");

    // A page without a header shows nothing of the page before.
    p.parser.setNewText ("other text");
    // The footer must be fetched again, since the new text brings new elements and the old pointer
    // no longer belongs to the page. The switch for the footer outlasts the change of text.
    footer = dynamic_cast<MarkdownParser::ContentFooter*> (p.parser.getElements().getLast());
    ASSERT_NE (footer, nullptr);
    // The labels stay when there is no header; only their values are empty.
    EXPECT_EQ (footer->metadata.getText(), "Author: \nModified: ");
    EXPECT_EQ (p.parser.getHeader().getFirstKeyword(), "");
}

TEST (MarkdownGrammar, AFailedParseKeepsWhatCameBefore)
{
    // The table's second line is not a valid separator, so parsing stops there: the three elements
    // before it remain, and the paragraph "never" is not reached.
    const Parsed p ("# Title\n\nSome text\n\n![a](b.png)\n\n| A |\n| x-x |\n\nnever");
    EXPECT_EQ (test::describe (p.parser), "h1@0:\"Title\" first | p@2:\"Some text\" | img@4:\"a\" /b.png");
    // The message quotes the cell with its own blanks, hence the two blanks after the colon.
    EXPECT_EQ (test::resultOf (p.parser), "Table lines illegal text:  x-x ");

    // A new text parses anew.
    MarkdownParser parser ("");
    // This first text fails with "Table lines needed", so the second one shows that both the old
    // elements and the old error are cleared.
    parser.setNewText ("| A |");
    parser.setNewText ("fine");
    EXPECT_EQ (test::describe (parser), "p@0:\"fine\"");
    EXPECT_EQ (test::resultOf (parser), "ok");
}

} // namespace
} // namespace vantor
