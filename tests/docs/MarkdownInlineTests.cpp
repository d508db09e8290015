// Inline formatting: the runs and links a line of markdown gives.

#include "tests/docs/database/TestDatabaseHolder.h"
#include "tests/docs/MarkdownDescription.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Runs as "text"[family,b,i,u,height,colour] (flags only when set, the
// height only when it is not the style's 18).
juce::String runsOf (const juce::AttributedString& s)
{
    // One entry per attribute, so two neighbouring stretches that differ in anything show as two
    // runs, and text that lost its formatting shows as one.
    juce::StringArray runs;

    for (int i = 0; i < s.getNumAttributes(); ++i)
    {
        // The attribute's range excludes its end, just as substring() does, so it can be passed on
        // unchanged.
        const auto& a = s.getAttribute (i);
        juce::String r = test::quoted (s.getText().substring (a.range.getStart(), a.range.getEnd()));
        r << "[" << a.font.getTypefaceName();
        if (a.font.isBold()) r << ",b";
        if (a.font.isItalic()) r << ",i";
        if (a.font.isUnderlined()) r << ",u";
        if (a.font.getHeight() != 18.0f) r << "," << a.font.getHeight();
        // The colour is written with its alpha, so the normal text's "ccffffff" stays distinct
        // from the opaque "ffffffff" of code.
        r << "," << a.colour.toDisplayString (true).toLowerCase() << "]";
        runs.add (r);
    }

    return runs.joinIntoString (" ");
}

// Gives the text of a paragraph or headline and nullptr for other kinds. The pointer leads into
// the element, so it is good only until the parser gets a new text.
const juce::AttributedString* contentOf (const MarkdownParser::Element* e)
{
    if (auto* t = dynamic_cast<const MarkdownParser::TextBlock*> (e))
        return &t->content;

    if (auto* h = dynamic_cast<const MarkdownParser::Headline*> (e))
        return &h->content;

    return nullptr;
}

TEST (MarkdownInline, LinesAndTheirRuns)
{
    // Two spaces become a line break and a third is kept. Bold inside italic is bold only. A bar
    // vanishes from plain text but stays in code, where stars and links are literal too. "Button:"
    // is cut from a link's text in either case. Brackets without a complete target stay visible,
    // and at the start of a line they have the default 14 high black font instead of the style's.
    // Code inside a link gives the whole link the code font. A link's text ends at the first "]",
    // so an earlier "[" belongs to it.
    const struct { const char* text; const char* runs; } cases[] = {
        { "a  b", "\"a\\nb\"[Lato,ccffffff]" },
        { "a   b", "\"a\\n b\"[Lato,ccffffff]" },
        { "**bold** text", "\"bold\"[Lato,b,ccffffff] \" text\"[Lato,ccffffff]" },
        { "*a **b** c*", "\"a \"[Lato,i,ccffffff] \"b\"[Lato,b,ccffffff] \" c\"[Lato,ccffffff]" },
        { "x | y", "\"x  y\"[Lato,ccffffff]" },
        { "`a|b` c", "\"a|b\"[Consolas,ffffffff] \" c\"[Lato,ccffffff]" },
        { "`**x**`", "\"**x**\"[Consolas,ffffffff]" },
        { "`[x](y)`", "\"[x](y)\"[Consolas,ffffffff]" },
        { "[Button: Save](save)", "\"Save\"[Lato,u,ff90ffb1]" },
        { "[button: Save](save)", "\"Save\"[Lato,u,ff90ffb1]" },
        { "x [text](url", "\"x [text]\"[Lato,ccffffff]" },
        { "[text](url", "\"[text]\"[<Sans-Serif>,14,ff000000]" },
        { "[text] more", "\"[text]\"[<Sans-Serif>,14,ff000000] \" more\"[Lato,ccffffff]" },
        { "[a `code` b](/x) c", "\"a code b\"[Consolas,u,ff90ffb1] \" c\"[Lato,ccffffff]" },
        { "[*x* [y](/x)", "\"*x* [y\"[Lato,u,ff90ffb1]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        MarkdownParser parser ("");
        parser.setNewText (c.text);
        // Each case has to be a single block; the description printed on failure shows how the
        // text was split instead.
        ASSERT_EQ (parser.getElements().size(), 1) << test::describe (parser);
        const auto* content = contentOf (parser.getElements()[0]);
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (runsOf (*content), c.runs);
    }
}

// In a paragraph the bar is just dropped, as the table above shows. In a headline or comment it
// also closes the block, and what follows, with its leading space, becomes a paragraph of its own.
TEST (MarkdownInline, ABarEndsAHeadlineAndTheRestIsTheNextBlock)
{
    MarkdownParser parser ("");
    parser.setNewText ("# x | y");
    EXPECT_EQ (test::describe (parser), "h1@0:\"x \" first | p@0:\" y\"");

    parser.setNewText ("> x | y");
    EXPECT_EQ (test::describe (parser), "comment@0:\"x \" | p@0:\" y\"");
}

TEST (MarkdownInline, LinksAreRecordedWithTheirVisibleCharacters)
{
    MarkdownParser parser ("");
    // The single line break keeps both links in one block. Bold text before the first link and
    // code marks inside the second check that positions count visible characters and not markup.
    parser.setNewText ("**Some** [link one](/a#b) and\n[`two`](two)");
    ASSERT_EQ (parser.getElements().size(), 1);
    EXPECT_TRUE (parser.hasLinks());

    const auto& block = *dynamic_cast<const MarkdownParser::TextBlock*> (parser.getElements()[0]);
    const auto text = block.content.getText();
    ASSERT_EQ (block.hotspots.size(), 2);

    // "two" is written without a slash and comes back as "/two". Its backticks are not part of the
    // displayed text.
    const struct { const char* display; const char* url; } expected[] = { { "link one", "/a#b" }, { "two", "/two" } };

    for (int i = 0; i < 2; ++i)
    {
        const auto& h = block.hotspots.getReference (i);
        EXPECT_TRUE (h.valid);
        EXPECT_EQ (h.displayText, expected[i].display);
        EXPECT_EQ (h.url.toString (MarkdownLink::UrlWithAnchor), expected[i].url);
        // The range has to cut exactly the link's text out of the block's visible text, for which
        // the stars of "**Some**" must not be counted.
        EXPECT_EQ (text.substring (h.urlRange.getStart(), h.urlRange.getEnd()), expected[i].display);
        // Nothing has been laid out here, so there is no screen area yet.
        EXPECT_TRUE (h.area.isEmpty());
        EXPECT_TRUE (h.tooltip.isEmpty());
    }

    // A multi-byte character before a link counts as one.
    parser.setNewText (juce::String::fromUTF8 ("\xe2\x82\xac [x](/x)"));
    const auto& euro = *dynamic_cast<const MarkdownParser::TextBlock*> (parser.getElements()[0]);
    // The euro sign is at 0, the space at 1 and "x" at 2, which gives 2 to 3. Counted in UTF-8
    // bytes, "x" would start at 4.
    EXPECT_EQ (euro.hotspots[0].urlRange, juce::Range<int> (2, 3));

    // Brackets without a target make no link, and link syntax inside backticks is plain code.
    parser.setNewText ("No links here, only [brackets] and `[code](x)`");
    EXPECT_FALSE (parser.hasLinks());
}

TEST (MarkdownInline, LinksAreRootedAtTheDatabaseHolderFolder)
{
    // Supplies the same root by both ways a holder offers one, so the result does not depend on
    // which of them the parser asks.
    struct Holder : public test::PlainDatabaseHolder
    {
        juce::File getDatabaseRootDirectory() const override { return root; }
        MarkdownLink findLink (const juce::String& url) const override { return { root, url }; }
        juce::File root;
    };

    Holder holder;
    holder.root = test::testHome().getChildFile ("markdown-root");
    // The folder exists on disk, so the link has something to be recognised as a folder by.
    ASSERT_TRUE (holder.root.getChildFile ("manual").createDirectory());

    MarkdownParser parser ("");
    parser.setNewText ("[m](/manual)");
    ASSERT_EQ (parser.getElements().size(), 1);
    // Without a holder the link has no root.
    EXPECT_EQ (parser.getElements()[0]->hotspots[0].url.getRoot(), juce::File());

    parser.setDatabaseHolder (&holder);
    // Parsed again after the holder is set, so the link is built with it. The holder is declared
    // before the parser and so outlives it.
    parser.setNewText ("[m](/manual)");
    const auto& link = parser.getElements()[0]->hotspots[0].url;
    EXPECT_EQ (link.getRoot(), holder.root);
    EXPECT_EQ (link.getType(), MarkdownLink::Folder);

    holder.root.deleteRecursively();
}

TEST (MarkdownInline, UnclosedSpansCarryIntoTheNextBlockUntilItResets)
{
    // A list item resets the font and colour; a headline takes its own.
    MarkdownParser parser ("");
    // Element 0 is the paragraph with the unclosed bold and element 1 the list. "item" comes out
    // neither bold nor in the paragraph's "ccffffff".
    parser.setNewText ("**open\n\n- item");
    auto* list = dynamic_cast<const MarkdownParser::BulletPointList*> (parser.getElements()[1]);
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (runsOf (list->rows[0].content), "\"item\"[Lato,ffffffff]");

    // The bold flag stays on: the next "**" turns it off.
    parser.setNewText ("**open\n\n- **item");
    // The new text replaced the elements, so the earlier pointer must be fetched anew before use.
    list = dynamic_cast<const MarkdownParser::BulletPointList*> (parser.getElements()[1]);
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (runsOf (list->rows[0].content), "\"item\"[Lato,ffffffff]");

    // ... but never into the next text: a reparse (as a new style makes)
    // gives the same runs.
    parser.setNewText ("**open `code *it\n\n- item **b");
    // Bold, code and italic are all left open at the end, so any state surviving into the next
    // parse would change these runs. The result is kept as a string because the elements are
    // replaced by the reparse.
    const auto first = runsOf (dynamic_cast<const MarkdownParser::BulletPointList&> (*parser.getElements()[1]).rows[0].content);
    parser.setStyleData (MarkdownStyleData());
    EXPECT_EQ (runsOf (dynamic_cast<const MarkdownParser::BulletPointList&> (*parser.getElements()[1]).rows[0].content), first);
}

} // namespace
} // namespace vantor
