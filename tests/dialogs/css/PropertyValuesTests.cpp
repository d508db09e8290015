/*
 * Turns single css value texts into numbers, types, stored forms and addresses, mostly through
 * tables of input and expected result. Lengths are read against a context that supplies the area,
 * the direction and the font size, so the same text can give different numbers. Malformed input is
 * part of each table's purpose: the functions answer it with a fixed fallback instead of failing.
 */
#include "dialogs/css/parser/PropertyValues.h"

#include <gtest/gtest.h>

namespace vantor::simple_css
{
namespace
{

// The sides differ, 300 by 100, so a percentage taken from the wrong one shows: 50% is 150
// horizontally and 50 vertically. The font size of 16 also serves as the result for text that
// cannot be parsed.
ExpressionParser::Context box (bool horizontal)
{
    ExpressionParser::Context c;
    c.useWidth = horizontal;
    c.fullArea = { 0.0f, 0.0f, 300.0f, 100.0f };
    c.defaultFontSize = 16.0f;
    return c;
}

TEST (PropertyValues, LengthsAndExpressionsOnABox)
{
    struct Case
    {
        juce::String text;
        bool horizontal;
        float expected;
    };

    // Two fallbacks have to be kept apart. An unknown word or a broken expression such as "cos(1)"
    // gives the font size, 16, while an empty text, a number beyond float such as 1e39 or a
    // division by zero gives 0. "auto" is the whole side, and 10vh is 10 even horizontally, as it
    // is taken from the height of 100.
    const std::vector<Case> cases {
        { "50%", true, 150.0f },
        { "50%", false, 50.0f },
        { "calc(100% - 20px)", true, 280.0f },
        { "calc(100% - 10px - 5px)", true, 285.0f },
        { "calc(10px + 2px * 3)", true, 16.0f },
        { "calc(20px / 2 - 1px)", true, 9.0f },
        { "calc(2 * 3)", true, 6.0f },
        { "calc(10px % 3)", true, 0.0f },
        { "10vh", true, 10.0f },
        { "auto", true, 300.0f },
        { "auto", false, 100.0f },
        { "2em", true, 32.0f },
        { "2rem", true, 32.0f },
        { "90deg", true, 1.5707964f },
        { "12", true, 12.0f },
        { "-4.5px", true, -4.5f },
        { "min(10px, 20px)", true, 10.0f },
        { "max(10px, 20px)", true, 20.0f },
        { "max(-5px, -10px)", true, -5.0f },
        { "min(50%, 100px)", true, 100.0f },
        { "clamp(10px, 5px, 20px)", true, 10.0f },
        { "clamp(10px, 30px, 20px)", true, 20.0f },
        { "clamp(10px, 15px, 20px)", true, 15.0f },
        { "clamp(1px, 2px)", true, 0.0f },
        { "calc(10px / 0)", true, 0.0f },
        { "calc(10px / -2)", true, 0.0f },
        { "center", true, 16.0f },
        { "middle", true, 16.0f },
        { "cos(1)", true, 16.0f },
        { "calc 1px", true, 16.0f },
        { "calc(10px", true, 10.0f },
        { "min(", true, 0.0f },
        { "min()", true, 0.0f },
        { "max", true, 0.0f },
        { "1e39px", true, 0.0f },
        { "nan", true, 0.0f },
        { "-0", true, 0.0f },
        { "1e-45px", true, 0.0f },
        { "", true, 0.0f },
        { "px", true, 0.0f },
    };

    // The float comparison allows a few units in the last place, which values such as 90deg, a
    // quarter turn in radians, need.
    for (auto& c : cases)
        EXPECT_FLOAT_EQ (parseNumberOrExpression (c.text, box (c.horizontal)), c.expected)
            << c.text << (c.horizontal ? " (horizontal)" : " (vertical)");
}

TEST (PropertyValues, DeepExpressionsAreAnErrorNotAStackOverflow)
{
    // Nesting this deep would exhaust the stack if each level recursed freely. The parser gives up
    // at its depth limit, and the error turns into the font size, 16.
    const auto deep = juce::String::repeatedString ("calc(", 100000);
    EXPECT_FLOAT_EQ (parseNumberOrExpression (deep, box (true)), 16.0f);

    // Exactly the permitted number of levels, closed properly, so the 7px comes through. One more
    // min( around it, below, must be an error.
    auto nested = juce::String::repeatedString ("min(", ExpressionParser::maxDepth) + "7px"
                  + juce::String::repeatedString (")", ExpressionParser::maxDepth);
    EXPECT_FLOAT_EQ (parseNumberOrExpression (nested, box (true)), 7.0f) << "64 levels still read";

    const auto parsed = ExpressionParser::parse ("min(" + nested + ")");
    EXPECT_TRUE (parsed.error.isNotEmpty());

    // The number functions hide these errors behind their fallback, so the texts are read from
    // parse() directly. A missing bracket reports the token found in its place, or EOF at the end.
    EXPECT_EQ (ExpressionParser::parse ("cos(1)").error, "Unknown expression type cos");
    EXPECT_EQ (ExpressionParser::parse ("calc 1").error, "expected: (, got: 1");
    EXPECT_EQ (ExpressionParser::parse ("calc ").error, "expected: (, got EOF");
}

TEST (PropertyValues, WordsAreClassifiedAndStored)
{
    // Colours are recognised by a hash, by a function or by name, and a bare number differs from
    // one with a unit. A plain word such as "auto" has no type.
    const std::vector<std::pair<const char*, ValueType>> types {
        { "var(--x)", ValueType::Variable },
        { "#fff", ValueType::Colour },
        { "rgba(1, 2, 3, 0.5)", ValueType::Colour },
        { "10px", ValueType::Size },
        { "50%", ValueType::Size },
        { "2em", ValueType::Size },
        { "red", ValueType::Colour },
        { "linear-gradient(red, blue)", ValueType::Gradient },
        { "3", ValueType::Number },
        { "auto", ValueType::Undefined },
        { "", ValueType::Undefined },
    };

    for (auto& [word, type] : types)
        EXPECT_EQ (getValueType (word), type) << word;

    // Colours are stored with alpha first: opaque red becomes 0xFFFF0000, and blue with alpha 0
    // keeps its blue as 0x000000FF. A variable stays as text even when a colour is asked for.
    EXPECT_EQ (convertValue ("#ff0000"), "0xFFFF0000");
    EXPECT_EQ (convertValue ("transparent"), "0x00000000");
    EXPECT_EQ (convertValue ("rgba(0, 0, 255, 0.0)"), "0x000000FF");
    EXPECT_EQ (convertValue ("var(--x)"), "var(--x)");
    EXPECT_EQ (convertValue ("var(--x)", ValueType::Colour), "var(--x)");
    EXPECT_EQ (convertValue ("10px"), "10px");

    // Times are stored in seconds, and a number without a unit already counts as seconds.
    for (auto* time : { "150ms", "0.15s", "0.15" })
        EXPECT_DOUBLE_EQ (convertValue (time, ValueType::Time).getDoubleValue(), 0.15) << time;

    // Milliseconds are cut to whole ones before the division: 1.5ms becomes 1, then 0.001 s.
    EXPECT_DOUBLE_EQ (convertValue ("1.5ms", ValueType::Time).getDoubleValue(), 0.001);
    EXPECT_NEAR (convertValue ("99999999999ms", ValueType::Time).getDoubleValue(), 2147483.647, 1.0e-3)
        << "held within int, no overflow";
}

TEST (PropertyValues, UrlAddresses)
{
    // Quotes are removed, a missing closing bracket still gives the rest of the text, and brackets
    // inside the address survive. A value that is not a url( gives an empty address.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "url('a b.png')", "a b.png" },
        { "url(\"x.png\")", "x.png" },
        { "url(x", "x" },
        { "url(a(1).png)", "a(1).png" },
        { "url", "" },
        { "none", "" },
    };

    for (auto& [value, address] : cases)
        EXPECT_EQ (getURLFromProperty (value), address) << value;
}

} // namespace
} // namespace vantor::simple_css
