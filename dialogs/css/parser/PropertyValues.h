#pragma once

// Property values of style sheets: how a value word is classified and kept
// in its stored form, and how a length or number text becomes a float
// against a box ("px", "%", "vh", "em"/"rem", "deg", "auto" and the
// functions calc, min, max and clamp), and the address of a url(...) value.
//
// Malformed expressions never reach the caller: parseNumberOrExpression
// answers the context's default font size for them; texts that are no
// number read as 0, divisions by zero or a negative divisor give 0, results
// that are not finite (or zero, or subnormal) become 0. Expressions nest at
// most 64 levels deep.
//
// Threads: stateless; any thread but the audio thread (allocates).

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vantor::simple_css
{

enum class ValueType
{
    Undefined = 0,
    Colour = 1,
    Gradient = 2,
    Size = 3,
    Number = 4,
    Time = 5,       // never derived from a word: asked for explicitly
    Variable = 6
};

ValueType getValueType (const juce::String& word);

// The stored form of a value word: colours as "0xAARRGGBB", times as their
// seconds, everything else (and anything holding "var(--") unchanged.
juce::String convertValue (const juce::String& word, ValueType type = ValueType::Undefined);

// The decimal number a text starts with (leading blanks, sign, digits,
// point, exponent); 0 without one. Overflow gives an infinity.
double readLeadingNumber (const juce::String& text);

// The integer a text starts with (blanks, sign, digits), held within the
// range of int.
int readLeadingInteger (const juce::String& text);

// The comma-separated arguments of a function text such as "rgb(1, 2, 3)"
// (from after the first "(" up to the next ")"), each trimmed; none
// without a "(".
juce::StringArray getFunctionArguments (const juce::String& text);

// A float that is zero, subnormal, infinite or not a number becomes 0.
float normaliseResult (float value) noexcept;
float normaliseResult (double value) noexcept;

struct ExpressionParser
{
    struct Context
    {
        bool useWidth = false;
        juce::Rectangle<float> fullArea;
        float defaultFontSize = 16.0f;
    };

    enum class ExpressionType
    {
        none = 0,
        value,
        calc,
        min,
        max,
        clamp
    };

    struct Expression
    {
        ExpressionType type = ExpressionType::none;
        juce::juce_wchar op = 0;              // the last separator between two children
        juce::juce_wchar leadingOperator = 0; // the separator written before this child
        juce::String text;
        std::vector<Expression> children;
    };

    struct ParseResult
    {
        Expression expression;
        juce::String error; // "" when the text parsed
    };

    static constexpr int maxDepth = 64;

    // Parses the text; a malformed one answers its error text.
    static ParseResult parse (const juce::String& text);

    static float evaluate (const Expression& e, const Context& context);
    static float evaluateValue (const juce::String& text, const Context& context);
};

float parseNumberOrExpression (const juce::String& text, const ExpressionParser::Context& context);

// The same with a context of the area (percentages of its width or height)
// and the font size.
float parseNumberOrExpression (const juce::String& text, juce::Rectangle<float> area, bool useWidth,
                               float fontSize = 16.0f);

// a + (b - a) * progress, normalised (a result that is not finite is 0).
float interpolateNumber (float a, float b, double progress);

// The address inside a url(...) value text, without quotes; "" for a value
// that does not start with "url".
juce::String getURLFromProperty (const juce::String& valueText);

} // namespace vantor::simple_css
