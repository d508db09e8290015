// The markdown source colouring and the snippet colouring: token ranges
// and types, and both colour schemes.

#include "docs/elements/MarkdownCodeTokeniser.h"
#include "tests/support/TokenSequences.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Both table tests share this row type. Each expected pair holds a token's text and its type
// number, which is an index into the colour scheme's types, so 1 is "headline" for the markdown
// tokeniser but "content" for the snippet one.
struct Case
{
    const char* text;
    test::TokenSequence expected;
};

TEST (MarkdownCodeTokeniser, TokensOfEachKind)
{
    // Blanks and line ends between tokens appear in no token: " # Title\nx" gives "# Title" and
    // then "x". Plain text comes one character per token, so "rest" takes four entries. Inside a
    // header block, a line such as "--x" does not close it, and an unclosed block, code span or
    // link runs to the end of the text.
    const std::vector<Case> cases = {
        { "# Title", { { "# Title", 1 } } },
        { " # Title\nx", { { "# Title", 1 }, { "x", 0 } } },
        { "**bold** rest", { { "**bold**", 2 }, { "r", 0 }, { "e", 0 }, { "s", 0 }, { "t", 0 } } },
        { "`open code\nnext", { { "`open code\nnext", 3 } } },
        { "`a` b", { { "`a`", 3 }, { "b", 0 } } },
        { "> quote\nx", { { "> quote", 4 }, { "x", 0 } } },
        { "| a | b |", { { "| a | b |", 7 } } },
        { "---\ntitle: x\nkeywords: y\n---\nz", { { "---\ntitle: x\nkeywords: y\n---", 5 }, { "z", 0 } } },
        { "---\nno end", { { "---\nno end", 5 } } },
        { "---\n--x\n---", { { "---\n--x\n---", 5 } } },
        { "-x", { { "-x", 0 } } },
        { "--x", { { "--x", 0 } } },
        { "[text](target) a", { { "[text](target)", 6 }, { "a", 0 } } },
        { "![alt](image.png)", { { "![alt](image.png)", 6 } } },
        { "[open", { { "[open", 6 } } },
        { "ab", { { "a", 0 }, { "b", 0 } } },
    };

    for (const auto& c : cases)
    {
        // A new tokeniser per row keeps one case from influencing the next.
        MarkdownCodeTokeniser t;
        const auto tokens = test::readTokens (t, c.text);
        EXPECT_EQ (tokens, c.expected) << c.text << " gave " << test::describeTokens (tokens);
    }
}

TEST (MarkdownCodeTokeniser, SnippetLinesStartingWithABraceAreContent)
{
    // A brace counts only as the first non-blank character of its line, and it needs no partner: "
    // {a" gives the content token "{a".
    const std::vector<Case> cases = {
        { "{ \"key\": 1 }", { { "{ \"key\": 1 }", 1 } } },
        { "ab", { { "a", 0 }, { "b", 0 } } },
        { "x\n{ \"k\": 1 }\ny", { { "x", 0 }, { "{ \"k\": 1 }", 1 }, { "y", 0 } } },
        { " {a", { { "{a", 1 } } },
    };

    for (const auto& c : cases)
    {
        MarkdownParser::SnippetTokeniser t;
        const auto tokens = test::readTokens (t, c.text);
        EXPECT_EQ (tokens, c.expected) << c.text << " gave " << test::describeTokens (tokens);
    }
}

TEST (MarkdownCodeTokeniser, SchemesNameAndColourEachType)
{
    // Position in the expected list matters as much as name and colour, because the token tests
    // rely on the same numbers: "table" at index 7 is the 7 expected for "| a | b |".
    const auto check = [] (juce::CodeTokeniser& t, const std::vector<std::pair<const char*, juce::uint32>>& expected)
    {
        const auto scheme = t.getDefaultColourScheme();
        // A wrong size leaves only this lambda, before the loop can index past the end of the
        // expected list; the other tokeniser is still checked.
        ASSERT_EQ (scheme.types.size(), (int) expected.size());

        for (int i = 0; i < scheme.types.size(); ++i)
        {
            EXPECT_EQ (scheme.types[i].name, juce::String (expected[(size_t) i].first)) << i;
            EXPECT_EQ (scheme.types[i].colour.getARGB(), expected[(size_t) i].second) << i;
        }
    };

    MarkdownCodeTokeniser markdown;
    check (markdown, { { "normal", 0xffaaaaaa }, { "headline", 0xb290ffb1 }, { "highlighted", 0xffffffff },
                       { "fixed", 0xffadd8e6 }, { "comment", 0xff777777 }, { "metadata", 0xffaa7777 },
                       { "link", 0xff8888ff }, { "table", 0xffcccccc } });

    MarkdownParser::SnippetTokeniser snippet;
    check (snippet, { { "normal", 0xffaaaaaa }, { "content", 0xff555555 } });
}

TEST (MarkdownCodeTokeniser, RandomDocumentsAlwaysAdvance)
{
    // The last two bytes are one UTF-8 character, so fromUTF8 is needed for the alphabet to count
    // and pick characters instead of bytes.
    const auto alphabet = juce::String::fromUTF8 ("#>|*`![]()-{} \n\tab\xc3\xa4");
    // The fixed seed gives the same 400 documents on each run, so a failure can be repeated.
    juce::Random random (212);

    for (int round = 0; round < 400; ++round)
    {
        juce::String text;
        const auto length = random.nextInt (200);

        for (int i = 0; i < length; ++i)
            text += alphabet[random.nextInt (alphabet.length())];

        MarkdownCodeTokeniser markdown;
        test::readTokens (markdown, text);
        MarkdownParser::SnippetTokeniser snippet;
        test::readTokens (snippet, text);
    }
}

} // namespace
} // namespace vantor
