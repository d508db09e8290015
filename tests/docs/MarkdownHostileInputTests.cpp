// Texts from outside (library help texts, downloaded documentation) that no
// page writes: every one ends, with a result and the elements before any
// error, and walks only its own well-formed text.

#include "docs/parser/MarkdownHeader.h"
#include "tests/docs/MarkdownDescription.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Joins the pieces in a stream, whose buffer grows in larger steps. Appending a million times to a
// juce::String would go through the text so far at each step.
juce::String repeated (const char* piece, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << piece;

    return out.toString();
}

// Each element starts on a line of the text, and every text element's
// links lie inside its text.
void expectSane (const MarkdownParser& parser)
{
    const int lines = parser.getCurrentText().retainCharacters ("\n").length();

    for (const auto* e : parser.getElements())
    {
        EXPECT_GE (e->getLineNumber(), 0);
        EXPECT_LE (e->getLineNumber(), lines);

        if (auto* t = dynamic_cast<const MarkdownParser::TextBlock*> (e))
        {
            const auto length = t->content.getText().length();

            // The end of a range is exclusive, so it may equal the length. Both are counted in
            // characters, not bytes.
            for (const auto& h : e->hotspots)
                EXPECT_LE (h.urlRange.getEnd(), length);
        }
    }

    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (parser.getCurrentText().toRawUTF8(), -1));
}

TEST (MarkdownHostileInput, LongRunsOfMarkersAndLines)
{
    // firstElement is the expected start of the first element's description, or nullptr where the
    // test does not pin it down; result is "ok" or the parser's error. The 1 MB case is 200 000
    // times 5 characters plus 48 576, which makes 1 048 576.
    const struct { const char* what; juce::String text; const char* firstElement; const char* result; } cases[] = {
        { "100 000 \"#\"", repeated ("#", 100000), "h4@0:\"\" first", "ok" },
        { "100 000 \"|\"", repeated ("|", 100000), "", "Table lines needed" },
        { "100 000 \"`\"", repeated ("`", 100000), "code0@0:\"\"", "end tag ``` missing" },
        { "100 000 \"[\"", repeated ("[", 100000), nullptr, "ok" },
        { "100 000 \"*\"", repeated ("*", 100000), "ruler@0", "ok" },
        { "100 000 \"-\" lines", repeated ("-\n", 100000), nullptr, "ok" },
        { "100 000 \"> \" on one line", repeated ("> ", 100000), nullptr, "ok" },
        { "100 000 digits without \".\"", repeated ("1", 100000), nullptr, "ok" },
        { "100 000 list numbers", repeated ("1. ", 100000), nullptr, "ok" },
        { "an unclosed image", "![" + repeated ("a", 100000), nullptr, "ok" },
        { "an unclosed link", "[" + repeated ("a", 100000) + "](" + repeated ("b", 100000), nullptr, "ok" },
        { "an unclosed action button", "$[" + repeated ("a\n", 50000), nullptr, "ok" },
        { "an unclosed header", "---\n" + repeated ("key: value\n", 50000), nullptr, "ok" },
        { "an unclosed table", "| A |\n| --- |\n" + repeated ("| x ", 100000), nullptr, "ok" },
        { "1 MB without a line end", repeated ("word ", 200000) + repeated ("x", 48576), "p@0", "ok" },
        { "a paragraph of 250 000 emphasis switches", repeated ("*a", 250000), "p@0", "ok" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MarkdownParser parser ("");
        parser.setNewText (c.text);

        // A text can give no elements at all; indexing the empty list would then yield nothing to
        // describe.
        const auto first = parser.getElements().isEmpty() ? juce::String() : test::describe (*parser.getElements()[0]);

        if (c.firstElement != nullptr)
        {
            // The message is cut to 200 characters because a description can hold the whole text.
            EXPECT_TRUE (first.startsWith (c.firstElement)) << first.substring (0, 200);
        }

        // An error does not discard the elements: the backtick case has a code element and a
        // failing result at once.
        EXPECT_EQ (test::resultOf (parser), c.result);
        expectSane (parser);
    }
}

// Line ends, blanks of a headline and ".md" pieces of a link are replaced
// in one pass: with juce::String::replace, which copies the whole text at
// each one, each of these takes far beyond the test's time limit.
TEST (MarkdownHostileInput, TextsWithAMillionReplacementsAreReadInOnePass)
{
    constexpr int n = 1000000;
    // Three million characters in, two million out: each "\r\n" shrinks to "\n".
    const auto crlf = repeated ("a\r\n", n), lf = repeated ("a\n", n);

    {
        SCOPED_TRACE ("the constructor's line ends");
        const MarkdownParser parser (crlf);
        // Compared inside EXPECT_TRUE, here and in the blocks below, because EXPECT_EQ would print
        // both texts, millions of characters long, on a failure.
        EXPECT_TRUE (parser.getCurrentText() == lf);
    }

    {
        SCOPED_TRACE ("a resolved page's line ends");
        // Answers every link with the same text, so the page reaches the parser without a file. A
        // clone is cheap, since juce::String shares its characters between copies.
        struct Pages : public MarkdownParser::LinkResolver
        {
            explicit Pages (juce::String t) : text (std::move (t)) {}
            juce::String resolveURL (const MarkdownLink&) override { return text; }
            LinkResolver* clone (MarkdownParser*) const override { return new Pages (text); }
            juce::Identifier getId() const override { return "Pages"; }
            int getPriority() const override { return 1; }
            juce::String text;
        };

        MarkdownParser parser ("");
        parser.addLinkResolver (new Pages (crlf));
        parser.gotoLink (MarkdownLink (juce::File(), "/page"));
        EXPECT_TRUE (parser.getCurrentText() == lf);
    }

    {
        SCOPED_TRACE ("a headline's anchor");
        MarkdownParser parser ("");
        // Each blank of the headline becomes a "-" in the anchor: "# a a b" gives "#a-a-b". The
        // final "b" keeps the text from ending in a blank, so trimming has no part in the result.
        parser.setNewText ("# " + repeated ("a ", n) + "b");
        ASSERT_EQ (parser.getElements().size(), 1);
        EXPECT_TRUE (dynamic_cast<const MarkdownParser::Headline&> (*parser.getElements()[0]).anchorURL
                     == "#" + repeated ("a-", n) + "b");
    }

    {
        SCOPED_TRACE ("a link's \".md\" pieces");
        MarkdownParser parser ("");
        // All the ".md" pieces go, not just one at the end, and the url gains a leading slash:
        // ".md.mdpage" becomes "/page".
        parser.setNewText ("[x](" + repeated (".md", n) + "page)");
        ASSERT_EQ (parser.getElements().size(), 1);
        ASSERT_EQ (parser.getElements()[0]->hotspots.size(), 1);
        EXPECT_EQ (parser.getElements()[0]->hotspots[0].url.toString (MarkdownLink::UrlOnly), "/page");
    }

    {
        SCOPED_TRACE ("a header's line ends");
        juce::Result result = juce::Result::ok();
        // Half a million items with the same key; the closing dashes end in "\r\n" too and must
        // still be recognised.
        const auto header = MarkdownHeader::parse ("---\r\n" + repeated ("k: v\r\n", n / 2) + "---\r\n", &result);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (header.getKeyValue ("k"), "v");
    }

    {
        SCOPED_TRACE ("a page file's line ends");
        const auto root = test::testHome().getChildFile ("markdown-crlf-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
        // create() also makes the parent folder, so root needs no step of its own.
        ASSERT_TRUE (root.getChildFile ("page.md").create());
        // The nullptr tells JUCE to leave the line ends alone, so the file holds exactly the
        // "\r\n" pairs that the reading has to replace.
        ASSERT_TRUE (root.getChildFile ("page.md").replaceWithText (crlf, false, false, nullptr));
        EXPECT_TRUE (MarkdownLink (root, "/page").toString (MarkdownLink::FileContent, root) == lf);
        root.deleteRecursively();
    }
}

TEST (MarkdownHostileInput, MalformedBytesBecomeReplacementCharacters)
{
    // A stray continuation byte, an overlong form, a surrogate, bytes past
    // U+10FFFF and a lone lead byte at the very end (fromUTF8 with a size
    // keeps the bytes as they are).
    const unsigned char bytes[] = { '#', ' ', 0x80, 'a', 0xc0, 0xaf, '\n', 'b', 0xed, 0xa0, 0x80, ' ', 0xf8, 0x88,
                                    0x80, 0x80, 0x80, '[', 'x', ']', '(', 0xff, ')', ' ', 0xf0, 0x9f };
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) sizeof (bytes));

    // The bytes enter by both routes, the constructor followed by parse() and setNewText(), since
    // each takes in a text by itself.
    MarkdownParser constructed (text);
    constructed.parse();
    expectSane (constructed);

    MarkdownParser parser ("");
    parser.setNewText (text);
    expectSane (parser);
    // The line feed among the bad bytes still separates the headline from the paragraph.
    ASSERT_EQ (parser.getElements().size(), 2) << test::describe (parser);
    EXPECT_EQ (test::resultOf (parser), "ok");

    // The cast is to a reference, so an element of another type throws and fails the test.
    const auto headline = dynamic_cast<const MarkdownParser::Headline&> (*parser.getElements()[0]).content.getText();
    // The stray 0x80 turns into U+FFFD and the "a" after it survives. The literal is split because
    // "\xbda" would be read as one longer hex escape.
    EXPECT_TRUE (headline.startsWith (juce::String::fromUTF8 ("\xef\xbf\xbd" "a"))) << headline;
    // The link's target is the single bad byte 0xff, yet the link is still found with its text.
    ASSERT_EQ (parser.getElements()[1]->hotspots.size(), 1);
    EXPECT_EQ (parser.getElements()[1]->hotspots[0].displayText, "x");
}

TEST (MarkdownHostileInput, AReaderAtTheEndOfATruncatedSequenceStops)
{
    // Every prefix of a text with multi-byte characters, cut inside them.
    const juce::String full = juce::String::fromUTF8 ("# \xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e [\xe2\x82\xac](/x)\n| \xc3\xa4 |");
    // Points into full, which has to stay alive and unchanged through the loop.
    const auto* raw = full.toRawUTF8();
    const auto numBytes = (int) strlen (raw);

    // Runs from the empty text to the whole one. Counting bytes puts the cut inside characters: n
    // = 3 keeps one of the two bytes of the first, 5 and 6 split the three-byte one, and 8 to 10
    // the four-byte one.
    for (int n = 0; n <= numBytes; ++n)
    {
        SCOPED_TRACE (n);
        MarkdownParser parser ("");
        parser.setNewText (juce::String::fromUTF8 (raw, n));
        expectSane (parser);
    }
}

} // namespace
} // namespace vantor
