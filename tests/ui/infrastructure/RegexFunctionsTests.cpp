#include "ui/infrastructure/DeviceTypeNames.h"
#include "ui/infrastructure/RegexFunctions.h"
#include "scripting/engine/CallDepth.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

TEST (RegexFunctions, MatchesWholeTexts)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        bool matches;
    };

    for (auto c : { Case { "a.c", "abc", true }, Case { "a.c", "abcd", false }, Case { "(", "(", false },
                    Case { "[a-z]+\\d", "note5", true }, Case { "", "", true } })
    {
        EXPECT_EQ (RegexFunctions::matchesWildcard (c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
    }
}

TEST (RegexFunctions, FirstMatchHasTheWholeMatchAndTheGroups)
{
    EXPECT_EQ (RegexFunctions::getFirstMatch ("namespace\\s+(\\w+)", "namespace Foo { }"),
               juce::StringArray ({ "namespace Foo", "Foo" }));

    // A group that did not take part gives an empty string.
    EXPECT_EQ (RegexFunctions::getFirstMatch ("(a)|(b)", "xb"), juce::StringArray ({ "b", "", "b" }));

    EXPECT_TRUE (RegexFunctions::getFirstMatch ("z", "abc").isEmpty());
    EXPECT_TRUE (RegexFunctions::getFirstMatch ("(", "(").isEmpty());
}

TEST (RegexFunctions, SearchCollectsOneGroupOfEveryMatch)
{
    const juce::String script = "include(\"first.js\");\nvar x = 1;\ninclude(\"lib/second.js\");\n";
    EXPECT_EQ (RegexFunctions::search ("include\\(\"([^\"]+)\"\\)", script, 1), juce::StringArray ({ "first.js", "lib/second.js" }));
    EXPECT_EQ (RegexFunctions::search ("\\d+", "a1b22c333"), juce::StringArray ({ "1", "22", "333" }));

    // Empty matches do not stall the walk, nor hide a longer match at their
    // place (the walk of the library's own iterator).
    EXPECT_EQ (RegexFunctions::search ("x*", "ab").size(), 3);
    EXPECT_EQ (RegexFunctions::search ("|b", "ab"), juce::StringArray ({ "", "", "b", "" }));
    EXPECT_EQ (RegexFunctions::search ("a*?", "aa"), juce::StringArray ({ "", "a", "", "a", "" }));
    EXPECT_EQ (RegexFunctions::search ("^a", "aa"), juce::StringArray ({ "a" }));

    // Matches with fewer groups than asked for contribute nothing.
    EXPECT_TRUE (RegexFunctions::search ("\\d", "123", 1).isEmpty());
    EXPECT_TRUE (RegexFunctions::search ("[", "[").isEmpty());
}

TEST (RegexFunctions, MatchRangesAreCharacterPositions)
{
    using R = juce::Range<int>;

    EXPECT_EQ (RegexFunctions::getMatchRanges ("b+", "abbcb"), juce::Array<R> ({ R (1, 3), R (4, 5) }));

    // The range of the match itself, also when its text occurs earlier.
    EXPECT_EQ (RegexFunctions::getMatchRanges ("b(?=c)", "abbc"), juce::Array<R> ({ R (2, 3) }));

    // Positions count characters, not bytes.
    EXPECT_EQ (RegexFunctions::getMatchRanges ("b", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9" "b"))), juce::Array<R> ({ R (2, 3) }));

    EXPECT_TRUE (RegexFunctions::getMatchRanges ("x*", "abc").isEmpty()); // stops at an empty match

    // Each search sees the remaining text as a text of its own.
    EXPECT_EQ (RegexFunctions::getMatchRanges ("^a", "aaab"), juce::Array<R> ({ R (0, 1), R (1, 2), R (2, 3) }));
    EXPECT_TRUE (RegexFunctions::getMatchRanges ("(", "(").isEmpty());
}

// Characters beyond the basic plane count once: in the ranges of a text
// holding emoji, and in the unit walk itself, whose UTF-16 form (a 16-bit
// wchar_t's) sees each as a surrogate pair.
TEST (RegexFunctions, MatchRangesCountEmojiAsOneCharacter)
{
    using R = juce::Range<int>;
    const juce::String text (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80" "ab" "\xf0\x9f\x8e\xb9" "b")); // U+1F600 a b U+1F3B9 b
    ASSERT_EQ (text.length(), 5);

    EXPECT_EQ (RegexFunctions::getMatchRanges ("b", text), juce::Array<R> ({ R (2, 3), R (4, 5) }));
    EXPECT_EQ (RegexFunctions::getMatchRanges (".b", text), juce::Array<R> ({ R (1, 3), R (3, 5) }));
    EXPECT_EQ (text.substring (3, 5), juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9" "b")));

    const std::u16string utf16 = u"\U0001F600ab\U0001F3B9b";
    const std::u32string utf32 = U"\U0001F600ab\U0001F3B9b";
    ASSERT_EQ (utf16.size(), 7u);

    struct Case
    {
        size_t unit16, unit32;
        int character;
    };

    UnitsToCharacters<char16_t> from16 (utf16);
    UnitsToCharacters<char32_t> from32 (utf32);

    for (const auto& c : { Case { 0, 0, 0 }, Case { 2, 1, 1 }, Case { 3, 2, 2 }, Case { 4, 3, 3 }, Case { 6, 4, 4 }, Case { 7, 5, 5 },
                           Case { 99, 99, 5 } })
    {
        EXPECT_EQ (from16 (c.unit16), c.character) << c.unit16;
        EXPECT_EQ (from32 (c.unit32), c.character) << c.unit32;
    }
}

// Hostile patterns and texts end, and give nothing where they would not: a
// pattern nested 30,000 deep or a text of 131,072 characters overflowed the
// stack of the library's recursive search, "(a|a)*c" backtracked without end
// over 35 characters. A search past the calling thread's deadline finds
// nothing.
TEST (RegexFunctions, HostilePatternsAndTextsEnd)
{
    const auto nested = juce::String::repeatedString ("(", 30000) + "a" + juce::String::repeatedString (")", 30000);
    const auto longText = juce::String::repeatedString ("a", 131072);
    const auto shortText = juce::String::repeatedString ("a", 35);

    EXPECT_FALSE (RegexFunctions::matchesWildcard (nested, "a"));
    EXPECT_TRUE (RegexFunctions::getFirstMatch (nested, "a").isEmpty());
    EXPECT_FALSE (RegexFunctions::matchesWildcard ("(a|a)*c", shortText));
    EXPECT_TRUE (RegexFunctions::getFirstMatch ("(a|a)*c", shortText).isEmpty());
    EXPECT_TRUE (RegexFunctions::matchesWildcard ("(a|b)*", longText));
    EXPECT_FALSE (RegexFunctions::matchesWildcard ("(a|b)*c", longText));
    EXPECT_EQ (RegexFunctions::getFirstMatch ("a(a)$", longText), juce::StringArray ({ "aa", "a" }));

    // The whole of a long text that matches is one range, found to its end
    // (the backtracking path stopped early and gave none).
    bool finished = false;
    const auto ranges = RegexFunctions::getMatchRanges ("(a|b)*c", longText + "c", &finished);
    EXPECT_TRUE (finished);
    EXPECT_EQ (ranges, juce::Array<juce::Range<int>> ({ juce::Range<int> (0, longText.length() + 1) }));
    EXPECT_TRUE (RegexFunctions::matchesWildcard ("(a|b)*c", longText + "c", &finished));
    EXPECT_TRUE (finished);

    // A back-reference needs the recursive search, which backtracks here
    // until the deadline: each call gives nothing and says that it stopped.
    const ScriptDeadline::Scope deadline (0.2);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    finished = true;
    EXPECT_TRUE (RegexFunctions::getFirstMatch ("(a|a)*\\1c", shortText, &finished).isEmpty());
    EXPECT_FALSE (finished);
    finished = true;
    EXPECT_FALSE (RegexFunctions::matchesWildcard ("(a|a)*\\1c", shortText, &finished));
    EXPECT_FALSE (finished);
    finished = true;
    EXPECT_TRUE (RegexFunctions::search ("(a|a)*\\1c", shortText, 0, &finished).isEmpty());
    EXPECT_FALSE (finished);
    finished = true;
    EXPECT_TRUE (RegexFunctions::getMatchRanges ("(a|a)*\\1c", shortText, &finished).isEmpty());
    EXPECT_FALSE (finished);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
}

TEST (DeviceTypeNames, NamesOfTheDeviceTypes)
{
    struct Case
    {
        int type;
        const char* name;
    };

    for (auto c : { Case { 0, "Desktop" }, Case { 1, "iPad" }, Case { 2, "iPadAUv3" }, Case { 3, "iPhone" },
                    Case { 4, "iPhoneAUv3" }, Case { 5, "" }, Case { -2, "" } })
    {
        EXPECT_EQ (getDeviceName (c.type), c.name) << c.type;
    }

    EXPECT_EQ (getCurrentDeviceType(), (int) DeviceType::Desktop);
    EXPECT_EQ (getDeviceName (-1), "Desktop");
    EXPECT_FALSE (isTouchDevice());

    setCurrentDeviceType ((int) DeviceType::iPhone);
    EXPECT_EQ (getDeviceName (-1), "iPhone");
    EXPECT_TRUE (isTouchDevice());
    setCurrentDeviceType ((int) DeviceType::Desktop);
}

} // namespace
} // namespace vantor
