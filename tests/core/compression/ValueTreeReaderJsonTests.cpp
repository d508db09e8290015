// JSON texts through the checked reader: JUCE's parser reads them only when
// their nesting and their digit runs stay within what it parses safely;
// strings in either quote are followed as the parser follows them, so
// brackets and digits inside them neither count nor hide the ones outside.

#include "core/compression/ValueTreeReader.h"

#include <gtest/gtest.h>

using vantor::ValueTreeReader;

namespace
{

juce::String nested (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}

TEST (ValueTreeReaderJson, TextsReachJucesParserOnlyWhenItReadsThemSafely)
{
    const struct
    {
        juce::String json;
        bool safe;
    } cases[] = {
        { "{\"List\": [1, 2, {\"Deep\": [[]]}], \"Text\": \"[[\\\"99999999999999999999\"}", true },
        { "['[[[[', \"]]\", '\\'[', 1]", true },
        { "[" + nested (255) + "]", true },
        { nested (257), false },
        { "[123456789012345678]", true },
        { "[1234567890123456789]", false },    // overflows the parser's 64-bit integer
        { "[1.5e-3, 2E+300, 1e999999999]", true },
        // The double reader takes a fraction of any length; the digits
        // before the point, and after a point no digit precedes, are added
        // up in 64 bits.
        { "[0.0000012345678901234567, 1.23456789012345678901234567890e-5]", true },
        { "[12345678901234567890.5]", false },
        { "[-.5555555555555555555555]", false },
        { "[1e9999999999]", false },           // overflows the parser's int exponent
        { "[1.0E-12345678901]", false },
        { "[\"e1234567890123\"]", true },
        // A double quote inside single quotes opens no string: the brackets
        // after it still count.
        { "['\"', " + nested (100000) + ", '\"']", false },
        { "[\"'\", " + nested (100000) + ", \"'\"]", false },
        { "['\\'', " + nested (300) + "]", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ValueTreeReader::isSafeToParseJson (c.json), c.safe) << c.json.substring (0, 60);

    const auto parsed = ValueTreeReader::readJson ("['[[[[', \"]]\", 1]");
    ASSERT_TRUE (parsed.isArray());
    EXPECT_EQ (parsed.size(), 3);
    EXPECT_EQ (parsed[0], juce::var ("[[[["));

    // (JUCE's reader keeps 18 digits after the point, leading zeros among them.)
    EXPECT_NEAR ((double) ValueTreeReader::readJson ("{\"a\": 0.0000012345678901234567}")["a"], 1.2345678901234567e-6, 1e-17);

    EXPECT_TRUE (ValueTreeReader::readJson ("['\"', " + nested (100000) + ", '\"']").isVoid());
    EXPECT_TRUE (ValueTreeReader::readJson ("[1, ").isVoid());
    EXPECT_TRUE (ValueTreeReader::readJson ("").isVoid());
}

TEST (ValueTreeReaderJson, ParseJsonTellsWhyATextWasNotRead)
{
    juce::var value ("left over");

    // Refused before JUCE's parser sees it: the reader's own message.
    auto r = ValueTreeReader::parseJson (nested (100000), value);
    EXPECT_TRUE (r.failed());
    EXPECT_EQ (r.getErrorMessage(), ValueTreeReader::refusedJsonMessage);
    EXPECT_TRUE (value.isVoid());

    // JUCE's own message for a text it cannot read.
    r = ValueTreeReader::parseJson ("{\"a\": 1", value);
    EXPECT_TRUE (r.failed());
    EXPECT_FALSE (r.getErrorMessage().isEmpty());
    EXPECT_NE (r.getErrorMessage(), ValueTreeReader::refusedJsonMessage);

    // JUCE's parser reads only an array or an object at the top; a blank
    // text, which it calls a success, holds none either.
    EXPECT_TRUE (ValueTreeReader::parseJson ("true", value).failed());

    for (const auto* blank : { "", "  \n\t " })
    {
        value = "left over";
        r = ValueTreeReader::parseJson (blank, value);
        EXPECT_TRUE (r.failed()) << "'" << blank << "'";
        EXPECT_EQ (r.getErrorMessage(), ValueTreeReader::noJsonMessage);
        EXPECT_TRUE (value.isVoid());
    }

    EXPECT_TRUE (ValueTreeReader::parseJson ("{\"a\": [1, 2]}", value).wasOk());
    EXPECT_EQ (value["a"].size(), 2);
}

} // namespace
