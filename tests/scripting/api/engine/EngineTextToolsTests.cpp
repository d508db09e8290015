// The Engine object's regular expressions, number formatting, text widths
// and sorting, through a script MIDI processor's scripts.

#include "frontend/controller/MainController.h"
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/engine/GuardedRegex.h"
#include "tests/scripting/api/engine/EngineScriptFixture.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

juce::String joined (const juce::var& array) { return joinedValues (array, "|"); }

TEST (EngineTextTools, RegularExpressionsSearchAnywhere)
{
    EngineScriptFixture f;

    struct Case { const char* text; const char* pattern; bool matches; };

    const Case cases[] = {
        { "abc", "b", true },
        { "abc", "^b", false },
        { "abc", "(", false },
        { "abc", "a)(b", false },
        { "abcabc", "(abc)\\\\1", true },
        { "abcabd", "(abc)\\\\1", false },
        { "", "x*", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((bool) f.eval (juce::String ("Engine.matchesRegex(\"") + c.text + "\", \"" + c.pattern + "\")"), c.matches)
            << c.text << " ~ " << c.pattern;

    // Patterns whose compilation would nest without bound are refused.
    EXPECT_FALSE ((bool) f.eval ("Engine.matchesRegex(\"a\", \"" + juce::String::repeatedString ("(", 500) + "a"
                                 + juce::String::repeatedString (")", 500) + "\")"));
}

TEST (EngineTextTools, RegexMatchesGiveTheMatchesAndTheirGroups)
{
    EngineScriptFixture f;

    struct Case { const char* text; const char* pattern; const char* expected; };

    const Case cases[] = {
        { "a1b22", "[0-9]+", "1|22" },
        { "key=value", "(\\\\w+)=(\\\\w+)", "key=value|key|value" },
        { "ab", "a|ab", "a" },                // the grammar's choice, not the longest
        { "a-", "(x)?-", "-|" },              // an unmatched group as an empty text
        { "aaa", "x*", "|||" },               // empty matches move on by one character
        { "aaa", "^a", "a" },                 // anchors and word bounds see the whole text
        { "abab", "\\\\bab", "ab" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (joined (f.eval (juce::String ("Engine.getRegexMatches(\"") + c.text + "\", \"" + c.pattern + "\")")),
                   c.expected) << c.text << " ~ " << c.pattern;

    for (auto* call : { "Engine.getRegexMatches(\"abc\", \"x\")", "Engine.getRegexMatches(\"abc\", \"(\")" })
    {
        const auto result = f.eval (call);
        EXPECT_TRUE (result.isVoid() && ! result.isUndefined()) << call;
    }
}

// Texts and patterns beyond a std::string's inline buffer, with characters
// of several bytes, are searched in the strings' own UTF-8 bytes: the
// answers and the matches are those of the text itself.
TEST (EngineTextTools, LongAndWideTextsAreSearchedInPlace)
{
    EngineScriptFixture f;

    struct Case { const char* script; const char* expected; };

    const Case cases[] = {
        { "Engine.matchesRegex(\"Grand Piano Layer C3 \u00fcber\", \"^(Grand|Analogue) [A-Za-z ]+C[0-9] \u00fc\")", "1" },
        { "Engine.matchesRegex(\"Warm Strings Section \u00e9t\u00e9\", \"(?:[0-9]|Section)$\")", "0" },
        { "Engine.getRegexMatches(\"Gr\u00f6\u00dfe 12 und Ma\u00df 345 Ende\", \"([0-9]+) ([^ ]+)\")", "12 und|12|und|345 Ende|345|Ende" },
        { "Engine.getRegexMatches(\"\u00e4\u00e4\u00e4 Stra\u00dfe Stra\u00dfe\", \"Stra\u00dfe\")", "Stra\u00dfe|Stra\u00dfe" },
    };

    for (const auto& c : cases)
    {
        const auto result = f.eval (juce::String::fromUTF8 (c.script));
        const auto text = result.isArray() ? joined (result) : juce::String ((int) (bool) result);
        EXPECT_EQ (text, juce::String::fromUTF8 (c.expected)) << c.script;
    }

    // The view is the string's own buffer; bytes that are no UTF-8 give none.
    const auto s = juce::String::fromUTF8 ("Gr\xc3\xb6\xc3\x9f" "e und mehr als f\xc3\xbcnfzehn Bytes");
    std::string_view view;
    ASSERT_TRUE (utf8View (s, view));
    EXPECT_EQ ((const void*) view.data(), (const void*) s.toRawUTF8());
    EXPECT_EQ (view.size(), s.getNumBytesAsUTF8());

    const char broken[] = { 'a', 'b', (char) 0xc3, 'c', 0 };
    const auto invalid = juce::String (juce::CharPointer_UTF8 (broken));
    EXPECT_FALSE (utf8View (invalid, view));
    EXPECT_TRUE (view.empty());
}

TEST (EngineTextTools, NumbersAsText)
{
    EngineScriptFixture f;

    EXPECT_EQ (f.eval ("Engine.doubleToString(1.5, 3)").toString(), "1.500");
    EXPECT_EQ (f.eval ("Engine.doubleToString(2.0 / 3.0, 2)").toString(), "0.67");
    EXPECT_EQ (f.eval ("Engine.doubleToString(1.5, 0)").toString(), "1.5");

    // Longer than JUCE's 48-character buffer holds.
    EXPECT_EQ (f.eval ("Engine.doubleToString(1e60, 3)").toString().length(), 64);
    EXPECT_TRUE (f.eval ("Engine.doubleToString(1e60, 3)").toString().endsWith (".000"));

    EXPECT_EQ (f.eval ("Engine.intToHexString(-1)").toString(), "ffffffff");
    EXPECT_EQ (f.eval ("Engine.intToHexString(0)").toString(), "0");
    EXPECT_EQ (f.eval ("Engine.intToHexString(255)").toString(), "ff");
}

TEST (EngineTextTools, TextWidthsMeasureWithTheFontItself)
{
    EngineScriptFixture f;

    const auto unknown = (double) f.eval ("Engine.getStringWidth(\"Hello World\", \"NoSuchFont\", 20.0, 0.0)");
    const auto expected = f.mc.getMeasuringFont ("", 20.0f, 0.0f).getStringWidthFloat ("Hello World");
    EXPECT_GT (unknown, 0.0);
    EXPECT_DOUBLE_EQ (unknown, (double) expected);

    // Kerning pairs count: "AV" is narrower than "A" and "V" apart.
    const auto av = (double) f.eval ("Engine.getStringWidth(\"AV\", \"\", 100.0, 0.0)");
    const auto a = (double) f.eval ("Engine.getStringWidth(\"A\", \"\", 100.0, 0.0)");
    const auto v = (double) f.eval ("Engine.getStringWidth(\"V\", \"\", 100.0, 0.0)");
    EXPECT_LT (av, a + v);

    // Spacing adds to each character, in proportion to the height.
    const auto spaced = (double) f.eval ("Engine.getStringWidth(\"Hello World\", \"NoSuchFont\", 20.0, 0.1)");
    EXPECT_NEAR (spaced - unknown, 11 * 0.1 * 20.0, 1.0);
}

TEST (EngineTextTools, SortWithAScriptComparison)
{
    EngineScriptFixture f ("var a = [3, 1, 2];\n"
                           "var sorted = Engine.sortWithFunction(a, function(x, y) { return x - y; });\n"
                           "var pairs = [[1, 'a'], [0, 'b'], [1, 'c'], [0, 'd']];\n"
                           "Engine.sortWithFunction(pairs, function(x, y) { return x[0] - y[0]; });\n"
                           "var half = [5, 4, 3];\n"
                           "Engine.sortWithFunction(half, function(x, y) { return 0.5; });\n"
                           "var zero = [5, 4, 3];\n"
                           "Engine.sortWithFunction(zero, function(x, y) { return 0; });\n"
                           "var notAnArray = Engine.sortWithFunction(5, function(x, y) { return 0; });\n"
                           "var notAFunction = Engine.sortWithFunction(a, 5);\n"
                           "var random = [];\n"
                           "for (var i = 0; i < 200; i++) random.push(i);\n"
                           "Engine.sortWithFunction(random, function(x, y) { return Math.random() - 0.5; });\n");

    EXPECT_EQ (joined (f.property ("a")), "1|2|3");
    EXPECT_TRUE ((bool) f.property ("sorted"));

    // Stable: equal keys keep their order.
    EXPECT_EQ (f.eval ("pairs[0][1] + pairs[1][1] + pairs[2][1] + pairs[3][1]").toString(), "bdac");

    EXPECT_EQ (joined (f.property ("half")), "5|4|3");
    EXPECT_EQ (joined (f.property ("zero")), "5|4|3");
    EXPECT_FALSE ((bool) f.property ("notAnArray"));
    EXPECT_FALSE ((bool) f.property ("notAFunction"));

    // A comparison that is no ordering loses and doubles nothing.
    EXPECT_EQ ((int) f.eval ("random.length"), 200);
    EXPECT_EQ ((int) f.eval ("var s = 0; for (e in random) s += e; s"), 199 * 100);
}

} // namespace
} // namespace vantor::test
