/*
 * Checks the helpers that turn raw bytes into script text and classify or convert its characters.
 * Each test walks a table of literal cases, and a failure prints the bytes or the hexadecimal code
 * point concerned. Malformed UTF-8 is expected to give U+FFFD rather than an error. The decoding,
 * repairing and byte-conversion tests share one rule: a replacement stands for a whole malformed
 * sequence, not for each of its bytes.
 */
#include "scripting/engine/parser/ScriptCharacters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vantor
{
namespace
{

TEST (ScriptCharacters, ReadingStopsAtTheEndWhateverTheBytes)
{
    struct Case
    {
        const char* bytes;
        juce::juce_wchar character;
        // Bytes the read must consume. The replacement character looks the same for every
        // malformed case, so this count is what tells them apart.
        int length;
    };

    const juce::juce_wchar bad = 0xfffd;

    // A broken sequence ends before the first byte that can't continue it: "\xe2x" consumes 1 byte
    // and leaves the x to be read next, while "\xe2\x82" consumes both. In the last case 4 of 5
    // bytes go, so one continuation byte is left for the next read.
    for (const auto& c : { Case { "A", 'A', 1 }, Case { "\xc3\xa9", 0xe9, 2 }, Case { "\xe2\x82\xac", 0x20ac, 3 },
                           Case { "\xf0\x9f\x8e\xb5", 0x1f3b5, 4 },
                           Case { "\x80x", bad, 1 },                // a continuation byte alone
                           Case { "\xc3", bad, 1 },                 // cut short by the end
                           Case { "\xe2\x82", bad, 2 },
                           Case { "\xe2x", bad, 1 },
                           Case { "\xc0\x80", bad, 2 },             // an overlong zero
                           Case { "\xed\xa0\x80", bad, 3 },         // a surrogate
                           Case { "\xf4\x90\x80\x80", bad, 4 },     // past U+10FFFF
                           Case { "\xf8\x88\x80\x80\x80", bad, 4 } }) // steps as JUCE's reader does
    {
        const char* p = c.bytes;
        EXPECT_EQ (ScriptCharacters::read (p), c.character) << c.bytes;
        EXPECT_EQ (p - c.bytes, c.length) << c.bytes;
        // strlen leaves out the terminating zero, so a sequence cut short must not step over it.
        EXPECT_LE (p - c.bytes, (long) std::strlen (c.bytes));

        // The same steps as the reader JUCE's string-literal parsing uses.
        juce::CharPointer_UTF8 juceReader (c.bytes);
        // The decoded value is dropped; just the position is compared.
        juceReader.getAndAdvance();
        EXPECT_EQ (juceReader.getAddress(), p) << c.bytes;
    }
}

TEST (ScriptCharacters, MalformedTextIsMadeWellFormed)
{
    // Well-formed text is kept as it is (the same buffer).
    const juce::String valid (juce::CharPointer_UTF8 ("gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac"));
    // CharPointer_UTF8 compares addresses, not text, so a rebuilt copy with equal content would
    // fail here.
    EXPECT_EQ (ScriptCharacters::makeWellFormed (valid).getCharPointer(), valid.getCharPointer());

    struct Case
    {
        const char* bytes;
        const char* wellFormed;
    };

    // Some literals are split because a hex escape takes in every hex digit that follows: "\x80b"
    // would be one escape, whereas the t in "\xc0t" ends it.
    for (const auto& c : { Case { "a\x80" "b", "a\xef\xbf\xbd" "b" }, Case { "\xc0t", "\xef\xbf\xbdt" },
                           Case { "x\xc0\x80y", "x\xef\xbf\xbdy" }, Case { "\xe2\x82", "\xef\xbf\xbd" },
                           Case { "\xed\xa0\x80\xc3\xa9", "\xef\xbf\xbd\xc3\xa9" } })
    {
        const auto text = juce::String::fromUTF8 (c.bytes, (int) std::strlen (c.bytes));
        EXPECT_STREQ (ScriptCharacters::makeWellFormed (text).toRawUTF8(), c.wellFormed) << c.bytes;
    }
}

TEST (ScriptCharacters, LettersAndDigitsFromTheUnicodeTables)
{
    struct Case
    {
        juce::juce_wchar c;
        bool letter, digit;
    };

    // Underscore and dollar are neither letter nor digit, so code that accepts them in names has
    // to test for them separately. The multiplication sign 0xd7 lies among the Latin-1 letters,
    // and 0x1d400 needs more than 16 bits.
    for (const auto& c : { Case { 'a', true, false }, Case { 'Z', true, false }, Case { '7', false, true },
                           Case { '_', false, false }, Case { '$', false, false }, Case { 0xe9, true, false },
                           Case { 0xdf, true, false }, Case { 0x540d, true, false }, Case { 0x3b1, true, false },
                           Case { 0x661, false, true }, Case { 0xff19, false, true }, Case { 0x1d400, true, false },
                           Case { 0xa0, false, false }, Case { 0xd7, false, false }, Case { 0x2028, false, false },
                           Case { 0xfffd, false, false }, Case { 0x10ffff, false, false } })
    {
        EXPECT_EQ (ScriptCharacters::isLetter (c.c), c.letter) << std::hex << c.c;
        EXPECT_EQ (ScriptCharacters::isDigit (c.c), c.digit) << std::hex << c.c;
    }
}

TEST (ScriptCharacters, CaseMappingsFromTheUnicodeTables)
{
    struct Case
    {
        juce::juce_wchar c, upper, lower;
    };

    // The mappings don't always reverse: final sigma 0x3c2 goes up to 0x3a3, which comes down as
    // 0x3c3.
    for (const auto& c : { Case { 'a', 'A', 'a' }, Case { 'Z', 'Z', 'z' }, Case { '7', '7', '7' },
                           Case { 0xe9, 0xc9, 0xe9 },        // e acute
                           Case { 0xff, 0x178, 0xff },       // y diaeresis: its capital lies far away
                           Case { 0xdf, 0xdf, 0xdf },        // sharp s has no one-character capital
                           Case { 0xb5, 0x39c, 0xb5 },       // micro sign
                           Case { 0x131, 'I', 0x131 },       // dotless i
                           Case { 0x130, 0x130, 'i' },       // capital I with dot
                           Case { 0x17f, 'S', 0x17f },       // long s
                           Case { 0x101, 0x100, 0x101 }, Case { 0x100, 0x100, 0x101 }, // pairs a step of two apart
                           Case { 0x1c4, 0x1c4, 0x1c6 }, Case { 0x1c5, 0x1c4, 0x1c6 }, Case { 0x1c6, 0x1c4, 0x1c6 },
                           Case { 0x3a3, 0x3a3, 0x3c3 }, Case { 0x3c2, 0x3a3, 0x3c2 }, // sigma, final sigma
                           Case { 0x1f80, 0x1f88, 0x1f80 },  // alpha with psili and ypogegrammeni
                           Case { 0x2160, 0x2160, 0x2170 },  // Roman numeral one
                           Case { 0x24d0, 0x24b6, 0x24d0 },  // circled a
                           Case { 0x10428, 0x10400, 0x10428 }, Case { 0x20ac, 0x20ac, 0x20ac }, Case { 0x540d, 0x540d, 0x540d } })
    {
        EXPECT_EQ (ScriptCharacters::toUpperCase (c.c), c.upper) << std::hex << c.c;
        EXPECT_EQ (ScriptCharacters::toLowerCase (c.c), c.lower) << std::hex << c.c;
        // Upper case means having a different lower-case form, so the titlecase 0x1c5 counts as
        // upper case although its capital is 0x1c4.
        EXPECT_EQ (ScriptCharacters::isUpperCase (c.c), c.lower != c.c) << std::hex << c.c;
    }

    // Strings map one character to one, so sharp s stays as it is instead of growing to SS.
    const auto text = juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xce\xa9 \xe2\x85\xa0");
    EXPECT_STREQ (ScriptCharacters::toUpperCase (text).toRawUTF8(), "GR\xc3\x9c\xc3\x9f" "E \xce\xa9 \xe2\x85\xa0");
    EXPECT_STREQ (ScriptCharacters::toLowerCase (text).toRawUTF8(), "gr\xc3\xbc\xc3\x9f" "e \xcf\x89 \xe2\x85\xb0");
}

TEST (ScriptCharacters, BytesBecomeWellFormedText)
{
    struct Case
    {
        const char* bytes;
        size_t size;
        const char* text;
    };

    // Reading ends at the size or at a zero byte, whichever comes first. With size 1, "\xc3\xa9"
    // is a cut sequence even though its second byte is there in memory.
    for (const auto& c : { Case { "abc", 3, "abc" }, Case { "ab\0cd", 5, "ab" }, Case { "ab", 1, "a" },
                           Case { "\xc3\xa9", 2, "\xc3\xa9" }, Case { "\xc3\xa9", 1, "\xef\xbf\xbd" },
                           Case { "\xe0" "A", 2, "\xef\xbf\xbd" "A" }, Case { "\xc0\x80x", 3, "\xef\xbf\xbdx" },
                           Case { "\xff\xfe", 2, "\xef\xbf\xbd\xef\xbf\xbd" }, Case { "", 0, "" } })
        EXPECT_STREQ (ScriptCharacters::fromUtf8Bytes (c.bytes, c.size).toRawUTF8(), c.text) << c.bytes;

    struct Character
    {
        juce::juce_wchar c;
        const char* utf8;
    };

    // A surrogate, or a value past 0x10ffff, has no valid UTF-8 form and is written as the three
    // bytes of U+FFFD.
    for (const auto& c : { Character { 'A', "A" }, Character { 0xe9, "\xc3\xa9" }, Character { 0x20ac, "\xe2\x82\xac" },
                           Character { 0x1f3b5, "\xf0\x9f\x8e\xb5" }, Character { 0xd800, "\xef\xbf\xbd" },
                           Character { 0x110000, "\xef\xbf\xbd" } })
    {
        std::string s;
        ScriptCharacters::appendUtf8 (s, c.c);
        EXPECT_EQ (s, c.utf8) << std::hex << c.c;
    }
}

} // namespace
} // namespace vantor
