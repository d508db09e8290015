// The markdown grammar's cursor and its character tests.

#include "docs/parser/MarkdownParser.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using Reader = MarkdownParser::CharacterReader;

// The juce::String constructor for a plain const char* expects ASCII, so literals with bytes above
// 0x7f have to go through fromUTF8.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// The message match throws, or "" when it throws nothing.
juce::String matchError (Reader& r, juce::juce_wchar expected)
{
    try
    {
        // match quotes the text behind the character it compared: for "xyz" and 'a' the message
        // shows 'yz', with the x named as the actual character.
        r.match (expected);
    }
    catch (const juce::String& message)
    {
        return message;
    }

    return {};
}

TEST (MarkdownCharacterReader, Cases)
{
    // A row packs what it checks into one string (return values, remaining text, line number), so
    // a single comparison covers both the result and the cursor's state. peekText (-1) serves as
    // the probe for what is left.
    struct Case
    {
        const char* what;
        juce::String text;
        std::function<juce::String (Reader&)> run;
        juce::String expected;
    };

    const Case cases[] = {
        { "peekText (-1) at the end", "ab", [] (Reader& r) { r.advance (2); return r.peekText (-1); }, "" },
        { "peekText (-1) takes the rest", "abcd", [] (Reader& r) { r.advance(); return r.peekText (-1); }, "bcd" },
        { "peekText (5) with three left", "abcdef", [] (Reader& r) { r.advance (3); return r.peekText (5) + "|" + r.peekText (0); }, "def|" },
        { "advanceLine", "ab\ncd", [] (Reader& r) { auto l = r.advanceLine(); return l + "|" + juce::String::charToString (r.peek()) + juce::String (r.line); }, "ab\n|c1" },
        { "advanceLine at the end", "ab", [] (Reader& r) { auto l = r.advanceLine(); return l + "|" + r.advanceLine() + "|" + juce::String (r.line); }, "ab||0" },
        { "match of another character", "xyz", [] (Reader& r) { return matchError (r, 'a'); }, "Line 1 - Error at 'yz': Expected: a, Actual: x" },
        { "a wrong line feed counts in the line", "a\nb", [] (Reader& r) { r.advance(); return matchError (r, 'b'); }, "Line 2 - Error at 'b': Expected: b, Actual: \n" },
        { "the line counts every line feed before", "\n\n\nxy", [] (Reader& r) { r.advance (3); return matchError (r, ']'); }, "Line 4 - Error at 'y': Expected: ], Actual: x" },
        { "match at the end is no error", "a", [] (Reader& r) { r.advance(); return matchError (r, 'b') + (r.match ('b') ? "true" : "false"); }, "false" },
        { "the snippet stops at 20 characters", "x123456789012345678901234", [] (Reader& r) { return matchError (r, 'a'); },
          "Line 1 - Error at '12345678901234567890': Expected: a, Actual: x" },
        { "the snippet stops at the end", "x1", [] (Reader& r) { return matchError (r, 'a'); }, "Line 1 - Error at '1': Expected: a, Actual: x" },
        { "advanceIfNext (0) at the end", "", [] (Reader& r) { return juce::String (r.advanceIfNext (0) ? "true" : "false") + juce::String (r.advance() ? "t" : "f"); }, "falsef" },
        { "advanceIfNext only for the next character", "ab", [] (Reader& r) { juce::String s; s << (int) r.advanceIfNext ('b') << (int) r.advanceIfNext ('a') << r.peekText (-1); return s; }, "01b" },
        { "next leaves the character alone at the end", "a", [] (Reader& r) { juce::juce_wchar c = 'q'; r.next (c); const bool more = r.next (c); return juce::String::charToString (c) + (more ? "t" : "f"); }, "af" },
        { "multi-byte characters count one each in peekText", utf8 ("\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e" "z"), [] (Reader& r) { return r.peekText (3); }, utf8 ("\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e") },
        { "... in advance (int)", utf8 ("\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e" "z"), [] (Reader& r) { r.advance (3); return r.peekText (-1); }, "z" },
        { "... in advance (String)", utf8 ("\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e" "z"), [] (Reader& r) { r.advance (utf8 ("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac")); return r.peekText (-1); }, "z" },
        { "advance past the end stops", "ab", [] (Reader& r) { const bool more = r.advance (10); return juce::String (more ? "more" : "end") + r.peekText (-1); }, "end" },
        { "skipWhitespace crosses line ends", " \t\n\n x", [] (Reader& r) { r.skipWhitespace(); return r.peekText (-1) + juce::String (r.line); }, "x2" },
        { "returnTo a mark", "12.\nx", [] (Reader& r) { auto m = r.getMark(); r.advanceLine(); r.returnTo (m); return r.peekText (-1) + juce::String (r.line); }, "12.\nx0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new reader for every row, so no cursor position or line count carries over.
        Reader r (c.text);
        EXPECT_EQ (c.run (r), c.expected);
    }
}

TEST (MarkdownCharacterReader, MalformedBytesReadAsReplacementCharacters)
{
    // A lone lead byte at the end and a stray continuation byte: the reader
    // walks a well-formed copy and never past the text.
    // (fromUTF8 with a size copies the bytes as they are.)
    const char bytes[] = { 'a', (char) 0x80, 'b', (char) 0xe2 };
    // The array has no terminating zero, so its size of 4 has to be passed.
    const Reader r (juce::String::fromUTF8 (bytes, (int) sizeof (bytes)));

    // r is const, so the cursor that moves is the copy's.
    Reader walk = r;
    juce::Array<juce::juce_wchar> read;
    juce::juce_wchar c = 0;

    while (walk.next (c))
        read.add (c);

    // 0xe2 opens a three-byte sequence whose other two bytes are absent, and trusting it would
    // carry the cursor past the end. Each malformed byte gives one 0xfffd instead, so four bytes
    // make four characters.
    EXPECT_EQ (read, juce::Array<juce::juce_wchar> ({ 'a', 0xfffd, 'b', 0xfffd }));
}

TEST (MarkdownCharacterReader, CharacterTests)
{
    using namespace MarkdownCharacters;

    // The list type is spelled out because 0 is an int and '\n' a char, and a braced list of mixed
    // types cannot be deduced.
    for (juce::juce_wchar c : std::initializer_list<juce::juce_wchar> { 0, '\n', '\r' })
    {
        EXPECT_TRUE (isLineEnd (c));
        EXPECT_FALSE (isNotLineEnd (c));
    }

    EXPECT_TRUE (isNotLineEnd ('a'));

    // Digits count as block starts. '\r' does not, although isLineEnd accepts it, so neither test
    // can stand in for the other.
    for (juce::juce_wchar c : std::initializer_list<juce::juce_wchar> { 0, '\n', '!', '#', '-', '>', '|', '0', '7' })
        EXPECT_TRUE (isBlockStart (c)) << (int) c;

    for (juce::juce_wchar c : { '\r', '*', '_', '$', '`', 'a', ' ' })
        EXPECT_FALSE (isBlockStart (c)) << (int) c;

    EXPECT_TRUE (isStopCharacter ('0', true));
    EXPECT_TRUE (isStopCharacter ('0', false));

    // The second argument picks the set: true stops at '`', '\n' and '\r', false at '|', '>' and
    // '#'. The digit '0' belongs to both.
    for (juce::juce_wchar c : { '`', '\n', '\r' })
    {
        EXPECT_TRUE (isStopCharacter (c, true));
        EXPECT_FALSE (isStopCharacter (c, false));
    }

    for (juce::juce_wchar c : { '|', '>', '#' })
    {
        EXPECT_TRUE (isStopCharacter (c, false));
        EXPECT_FALSE (isStopCharacter (c, true));
    }

    // This is character code 0, not the digit '0' tested above.
    EXPECT_FALSE (isStopCharacter (0, false));
    EXPECT_FALSE (isStopCharacter ('a', true));
}

} // namespace
} // namespace vantor
