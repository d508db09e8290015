/*
 * Checks how ScriptCharacters steps through UTF-8 bytes, repairs malformed text and tells letters
 * from digits. Each test runs a table of small cases and prints the failing bytes or code point.
 * Reading and repairing are held to the same outcome for bad bytes: U+FFFD takes their place, and
 * reading goes on after the bytes that were consumed. The tests share no state, so they can run in
 * any order.
 */
#include "scripting/engine/ScriptCharacters.h"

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
        int length;
    };

    const juce::juce_wchar bad = 0xfffd;

    // The length is the number of bytes one read consumes. In "\xe2x" the lead byte asks for two
    // more, but x continues nothing, so the length is 1 and x is left for the next read.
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
        // The pointer may come to rest on the terminating zero but not past it, or a further read
        // would leave the buffer.
        EXPECT_LE (p - c.bytes, (long) std::strlen (c.bytes));

        // The same steps as the reader JUCE's string-literal parsing uses.
        juce::CharPointer_UTF8 juceReader (c.bytes);
        juceReader.getAndAdvance();
        // Only the positions are compared; the character JUCE returns is dropped.
        EXPECT_EQ (juceReader.getAddress(), p) << c.bytes;
    }
}

TEST (ScriptCharacters, MalformedTextIsMadeWellFormed)
{
    // Well-formed text is kept as it is (the same buffer).
    const juce::String valid (juce::CharPointer_UTF8 ("gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac"));
    // Comparing the pointers compares addresses, so an equal copy would fail here too.
    EXPECT_EQ (ScriptCharacters::makeWellFormed (valid).getCharPointer(), valid.getCharPointer());

    struct Case
    {
        const char* bytes;
        const char* wellFormed;
    };

    // "\x80" and "b" are separate literals because a hex escape takes in every hex digit that
    // follows it.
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

    // 0xd7, the multiplication sign, lies among the accented Latin letters, so a plain range check
    // would fail here. 0x1d400 needs more than 16 bits.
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

} // namespace
} // namespace vantor
