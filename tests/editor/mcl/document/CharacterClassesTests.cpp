/*
 * Runs characters from ASCII, Latin, Cyrillic and beyond Unicode through the four class queries,
 * and checks that asking them leaves the process-wide C++ locale alone.
 */
#include "editor/mcl/document/CharacterClasses.h"

#include <gtest/gtest.h>

#include <locale>

namespace mcl
{
namespace
{

TEST (CodeCharacterClasses, UnicodeClassesWithoutTouchingTheGlobalLocale)
{
    // A default-constructed std::locale copies the current global one, so comparing names before
    // and after the loop shows a global locale replaced in between.
    const auto globalBefore = std::locale().name();

    struct Case
    {
        juce::juce_wchar c;
        bool whitespace, alphaNumeric, letter, digit;
    };

    // Letters and digits both count as alphanumeric but not as each other; '_' belongs to no class
    // here, unlike in an identifier.
    const Case cases[] = {
        { ' ', true, false, false, false },
        { '\t', true, false, false, false },
        { 0x3000, true, false, false, false }, // ideographic space
        { 'a', false, true, true, false },
        { 0xe9, false, true, true, false }, // e with acute: a letter only with Unicode classes
        { 0x416, false, true, true, false }, // Cyrillic Zhe
        { '7', false, true, false, true },
        { '_', false, false, false, false },
        { '.', false, false, false, false },
        { 0x110000, false, false, false, false }, // beyond Unicode
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (CharacterClasses::isWhitespace (c.c), c.whitespace) << (int) c.c;
        EXPECT_EQ (CharacterClasses::isAlphaNumeric (c.c), c.alphaNumeric) << (int) c.c;
        EXPECT_EQ (CharacterClasses::isLetter (c.c), c.letter) << (int) c.c;
        EXPECT_EQ (CharacterClasses::isDigit (c.c), c.digit) << (int) c.c;
    }

    EXPECT_EQ (std::locale().name(), globalBefore);
}

} // namespace
} // namespace mcl
