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

TEST (ValueTreeReaderJson, CharactersBeyondTheBasicPlaneSurviveJucesWriter)
{
    const auto emoji = juce::String::charToString ((juce::juce_wchar) 0x1f3b9);
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);

    // JUCE writes the pair of escapes; read back, they are one character
    // again, in values (nested too) and keys, through both readers, and the
    // keys keep their order.
    auto* object = new juce::DynamicObject();
    object->setProperty ("Text", "Keys " + emoji + " and more");
    object->setProperty ("Before", 1);
    object->setProperty (juce::Identifier ("k" + emoji), juce::Array<juce::var> { juce::var (emoji + emoji) });
    object->setProperty ("After", 2);
    const auto written = juce::JSON::toString (juce::var (object), true);
    ASSERT_TRUE (written.containsIgnoreCase ("\\ud83c\\udfb9")) << written;

    juce::var parsed;
    ASSERT_TRUE (ValueTreeReader::parseJson (written, parsed).wasOk());

    for (const auto& v : { parsed, ValueTreeReader::readJson (written) })
    {
        EXPECT_EQ (v["Text"].toString(), "Keys " + emoji + " and more");
        EXPECT_EQ (v[juce::Identifier ("k" + emoji)][0].toString(), emoji + emoji);

        const auto& properties = v.getDynamicObject()->getProperties();
        ASSERT_EQ (properties.size(), 4);
        EXPECT_EQ (properties.getName (2).toString(), "k" + emoji);
        EXPECT_EQ (properties.getName (3).toString(), "After");
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (v["Text"].toString().toRawUTF8(), 1 << 20));
    }

    const struct
    {
        const char* json;
        juce::String text;
    } cases[] = {
        { R"(["\uD83C\uDFB9"])", emoji },                      // upper-case hex
        { R"(["a\ud83cb"])", "a" + replacement + "b" },         // a high half alone
        { R"(["\udfb9\ud83c"])", replacement + replacement },   // the halves swapped
        { R"(["\ud83c"])", replacement },                       // a high half at the end
        { R"(["\\ud83c\\udfb9"])", R"(\ud83c\udfb9)" },         // escaped backslashes: no escapes
        { "[\"\xf0\x9f\x8e\xb9\"]", emoji },                    // written as UTF-8
        { R"(["\u00e4\u20ac"])", juce::String::fromUTF8 ("\xc3\xa4\xe2\x82\xac") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ValueTreeReader::readJson (juce::String::fromUTF8 (c.json))[0].toString(), c.text) << c.json;
}

} // namespace
