/*
 * Classifies style value words, converts them to their stored text and computes floats from
 * lengths and expressions. Expression text is first decoded to code points, then a recursive
 * reader builds a tree of Expression nodes, and evaluate walks that tree against a Context holding
 * the box and font size. Plain numbers skip the tree and go straight to evaluateValue. Both routes
 * share readLeadingNumber, which does not depend on the host's locale, and normaliseResult, which
 * keeps infinities and NaN out of the final float. No state is kept between calls apart from one
 * locale handle, created on first use.
 */
#include "dialogs/css/parser/PropertyValues.h"

#include "dialogs/css/parser/ColourParser.h"
#include "scripting/engine/parser/ScriptCharacters.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#if ! JUCE_WINDOWS
 #include <locale.h>
#endif
#include <string>

namespace vantor::simple_css
{

namespace
{

using Chars = std::vector<juce::juce_wchar>;

Chars toCodePoints (const juce::String& text)
{
    Chars result;
    // The byte count is an upper bound, as a code point takes at least one byte in UTF-8, so the
    // vector does not regrow.
    result.reserve ((size_t) text.getNumBytesAsUTF8());

    for (const char* p = text.toRawUTF8(); *p != 0;)
        result.push_back (ScriptCharacters::read (p));

    return result;
}

juce::String toText (const Chars& chars, size_t start, size_t end)
{
    if (end <= start)
        return {};

    // The buffer has no terminating zero, so the length passed here is what stops the read.
    return juce::String (juce::CharPointer_UTF32 (chars.data() + start), end - start);
}

bool isWhite (juce::juce_wchar c) noexcept { return juce::CharacterFunctions::isWhitespace (c); }
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

// Recursive descent over the code points of an expression text.
struct Reader
{
    const Chars& text;
    size_t pos = 0;
    juce::String error;

    bool atEnd() const noexcept { return pos >= text.size(); }
    juce::juce_wchar peek() const noexcept { return atEnd() ? 0 : text[pos]; }

    void skipWhitespace()
    {
        while (! atEnd() && isWhite (peek()))
            ++pos;
    }

    // Keeps the first message and returns false, so a caller can report and leave in one
    // statement.
    bool fail (const juce::String& message)
    {
        if (error.isEmpty())
            error = message;

        return false;
    }

    // Reads one node at pos and leaves pos behind it. A return of true with the type still none
    // means the text ran out, which later evaluates to 0 and is not an error.
    bool parse (ExpressionParser::Expression& e, int depth)
    {
        using Type = ExpressionParser::ExpressionType;

        // The outermost call has depth 0, so depth 64 still parses and 65 fails. This bounds the
        // recursion here and, for parsed trees, in evaluate too.
        if (depth > ExpressionParser::maxDepth)
            return fail ("Expression nested too deeply");

        if (atEnd())
            return true;

        const auto first = peek();

        // The function names begin with "c" or "m", so any other first character makes the node a
        // plain value.
        if (first != 'c' && first != 'm')
        {
            const auto start = pos;

            // Operators do not end a value, only a blank, "," or ")" does. A sign can therefore be
            // part of a number, as in "-5px", and an operator needs a blank before it.
            while (! atEnd() && ! isWhite (peek()) && peek() != ',' && peek() != ')')
                ++pos;

            e.type = Type::value;
            e.text = toText (text, start, pos);
            skipWhitespace();
            return true;
        }

        const auto start = pos;

        while (! atEnd() && peek() != '(' && ! isWhite (peek()))
            ++pos;

        const auto name = toText (text, start, pos);

        // The longest name, "clamp", has five characters.
        if (pos - start > 5)
            return fail ("Unknown expression type " + name);

        if (atEnd())
            return true;

        // The order must match ExpressionType, because the index found is cast to it.
        static const char* const typeNames[] = { "none", "value", "calc", "min", "max", "clamp" };
        int index = -1;

        for (int i = 0; i < (int) std::size (typeNames); ++i)
        {
            // The test asks whether the table entry starts with the text read, so the first entry
            // that fits wins: "m" gives min, "ma" gives max.
            if (juce::String (typeNames[i]).startsWith (name))
            {
                index = i;
                break;
            }
        }

        if (index <= 0)
            return fail ("Unknown expression type " + name);

        e.type = (Type) index;
        skipWhitespace();

        if (atEnd())
            return fail ("expected: (, got EOF");

        if (peek() != '(')
            return fail ("expected: (, got: " + juce::String::charToString (peek()));

        ++pos;
        // Holds the separator just read until the next child exists. In "calc(100% - 10px)" the
        // first child gets 0 and the second gets "-".
        juce::juce_wchar pending = 0;

        while (! atEnd())
        {
            ExpressionParser::Expression child;
            child.leadingOperator = pending;

            if (! parse (child, depth + 1))
                return false;

            e.children.push_back (std::move (child));

            // Text that ends before ")" is accepted with the children read so far.
            if (atEnd())
                break;

            if (peek() == ')')
            {
                ++pos;
                return true;
            }

            // A nested function returns right behind its ")", so blanks before the next separator,
            // as in "min(1px, 2px) + 3px", are still unread here.
            skipWhitespace();

            if (atEnd())
                break;

            e.op = peek();
            pending = e.op;
            ++pos;
            skipWhitespace();
        }

        return true;
    }
};

// calc over any number of operands, each with the operator written before
// it: "*" and "/" before "+" and "-", otherwise left to right. Two operands
// give exactly a * b, a + b, a - b, and a / b for b > 0 (else 0); an
// operator that is none of the four gives 0.
float evaluateCalc (const ExpressionParser::Expression& e, const ExpressionParser::Context& context)
{
    if (e.children.empty())
        return 0.0f;

    // The sum holds finished terms, and term is the product still being built. For 10 + 2 * 3 - 4
    // the pairs (sum, term) run (0, 10), (10, 2), (10, 6), (16, -4), giving 12.
    float sum = 0.0f;
    float term = ExpressionParser::evaluate (e.children.front(), context);

    for (size_t i = 1; i < e.children.size(); ++i)
    {
        const auto& child = e.children[i];
        const auto v = ExpressionParser::evaluate (child, context);

        switch (child.leadingOperator)
        {
            case '*': term *= v; break;
            case '/': term = v > 0.0f ? term / v : 0.0f; break;
            case '+': sum += term; term = v; break;
            // The minus goes into the term, so a following "*" or "/" works on the signed value:
            // 10 - 8 / 2 becomes 10 + (-8 / 2) = 6.
            case '-': sum += term; term = -v; break;
            default:  return 0.0f;
        }
    }

    return sum + term;
}

} // namespace

// Copies only the characters of a decimal number into a buffer before converting. Forms that
// strtod would also take, such as "inf" or hexadecimal, therefore never reach it: "0x10" reads as
// 0.
double readLeadingNumber (const juce::String& text)
{
    auto* p = text.toRawUTF8();

    while (*p != 0 && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) *p))
        ++p;

    std::string number;
    auto digits = [&]
    {
        bool any = false;

        for (; *p >= '0' && *p <= '9'; ++p)
        {
            number += *p;
            any = true;
        }

        return any;
    };

    if (*p == '+' || *p == '-')
        number += *p++;

    bool any = digits();

    // The point counts only with a digit behind it, so "5." reads as 5 while ".5" reads as 0.5.
    if (*p == '.' && p[1] >= '0' && p[1] <= '9')
    {
        number += *p++;
        // digits() must stand on the left: with any first, short-circuiting would skip the
        // fraction after a whole part.
        any = digits() || any;
    }

    if (! any)
        return 0.0;

    // An "e" needs digits behind it, which keeps units apart from exponents: "2em" is 2, "1e3px"
    // is 1000.
    if ((*p == 'e' || *p == 'E')
        && ((p[1] >= '0' && p[1] <= '9') || ((p[1] == '+' || p[1] == '-') && p[2] >= '0' && p[2] <= '9')))
    {
        number += *p++;

        if (*p == '+' || *p == '-')
            number += *p++;

        digits();
    }

    // Read in the "C" locale whatever the host's is: a decimal point is a
    // point. An overflow gives the infinity strtod gives.
#if JUCE_WINDOWS
    static const _locale_t cLocale = _create_locale (LC_ALL, "C");
    return _strtod_l (number.c_str(), nullptr, cLocale);
#else
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", (locale_t) 0);
    return strtod_l (number.c_str(), nullptr, cLocale);
#endif
}

juce::StringArray getFunctionArguments (const juce::String& text)
{
    const auto open = text.indexOfChar ('(');
    auto inner = open >= 0 ? text.substring (open + 1) : juce::String();
    // Searches the text behind the "(", so a ")" earlier in the text does not matter.
    const auto close = inner.indexOfChar (')');

    if (close >= 0)
        inner = inner.substring (0, close);

    auto parts = juce::StringArray::fromTokens (inner, ",", "");
    parts.trim();
    return parts;
}

int readLeadingInteger (const juce::String& text)
{
    auto* p = text.toRawUTF8();

    while (*p != 0 && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) *p))
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    long long value = 0;

    // Capping at one above the int maximum on each digit keeps long digit runs from overflowing,
    // and still lets "-2147483648" reach the int minimum. Without the sign the final limit brings
    // it down to 2147483647.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin ((long long) std::numeric_limits<int>::max() + 1, value * 10 + (*p - '0'));

    if (negative)
        value = -value;

    return (int) juce::jlimit ((long long) std::numeric_limits<int>::min(),
                               (long long) std::numeric_limits<int>::max(), value);
}

float normaliseResult (float value) noexcept
{
    return std::isnormal (value) ? value : 0.0f;
}

float normaliseResult (double value) noexcept
{
    // The range is checked before the cast, since converting a double outside float's range is
    // undefined behaviour.
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return 0.0f;

    return normaliseResult ((float) value);
}

// The first matching test wins. "10px" is a Size because suffixes are tested before the leading
// digit, while "10vh" has none of those suffixes and ends up as a Number.
ValueType getValueType (const juce::String& word)
{
    if (word.startsWith ("var(--"))
        return ValueType::Variable;

    if (word.startsWith ("#") || word.startsWith ("rgba(") || word.startsWith ("hsl(") || word.startsWith ("rgb("))
        return ValueType::Colour;

    if (word.endsWith ("px") || word.endsWith ("%") || word.endsWith ("em"))
        return ValueType::Size;

    if (ColourParser::getNamedColour (word).first)
        return ValueType::Colour;

    if (word.startsWith ("linear-gradient"))
        return ValueType::Gradient;

    if (isDigit (word[0]))
        return ValueType::Number;

    return ValueType::Undefined;
}

juce::String convertValue (const juce::String& word, ValueType type)
{
    // Looks for a variable anywhere in the word, not just at its start, so a colour function with
    // a variable inside is also left as text.
    if (word.contains ("var(--"))
        return word;

    if (type == ValueType::Undefined)
        type = getValueType (word);

    // The cast to a 64-bit value keeps the number positive, and the padding keeps leading zeros of
    // a low alpha: ff0000 with alpha 0 becomes "0x00FF0000".
    if (type == ValueType::Colour)
        return "0x" + juce::String::toHexString ((juce::int64) ColourParser::getColour (word).getARGB())
                          .paddedLeft ('0', 8)
                          .toUpperCase();

    if (type == ValueType::Time)
    {
        double seconds;

        // "ms" has to be tested by itself, as it also ends in "s"; any other ending is read as
        // seconds, so "0.5s" gives "0.5".
        if (word.endsWith ("ms"))
            seconds = readLeadingInteger (word) * 0.001;
        else
            seconds = readLeadingNumber (word);

        // The shortest text that reads back as the same number.
        char digits[64];
        const auto written = std::to_chars (digits, digits + sizeof (digits), seconds);
        // to_chars writes no terminating zero, so the length comes from the returned end pointer.
        return juce::String (digits, (size_t) (written.ptr - digits));
    }

    return word;
}

ExpressionParser::ParseResult ExpressionParser::parse (const juce::String& text)
{
    const auto chars = toCodePoints (text);
    Reader reader { chars, 0, {} };
    ParseResult result;

    // The reader may have filled part of the tree before failing, so it is reset and the caller
    // sees either a full expression or an error.
    if (! reader.parse (result.expression, 0))
    {
        result.expression = {};
        result.error = reader.error;
    }

    return result;
}

float ExpressionParser::evaluateValue (const juce::String& text, const Context& context)
{
    // Percentages and "auto" use this chosen side, whereas "vh" below takes the height whatever
    // useWidth says.
    const auto range = context.useWidth ? context.fullArea.getWidth() : context.fullArea.getHeight();

    if (text == "auto")
        return range;

    const auto n = readLeadingNumber (text);
    double result;

    // Only endings are compared: "x" covers "px", and "em" covers "rem", so both font units scale
    // by the same size. With a 200 wide area and useWidth set, "50%" gives 100; "1.5em" at font
    // size 16 gives 24.
    if (text.endsWith ("vh"))
        result = n * 0.01 * context.fullArea.getHeight();
    else if (text.endsWithChar ('x'))
        result = n;
    else if (text.endsWithChar ('%'))
        result = n * range * 0.01;
    else if (text.endsWith ("em"))
        result = n * context.defaultFontSize;
    else if (text.endsWith ("deg"))
        result = n / 180.0 * 3.1415927;
    else
        result = n;

    return normaliseResult (result);
}

float ExpressionParser::evaluate (const Expression& e, const Context& context)
{
    switch (e.type)
    {
        case ExpressionType::value:
            return evaluateValue (e.text, context);

        case ExpressionType::calc:
            return evaluateCalc (e, context);

        case ExpressionType::min:
        {
            // Without this test an empty list would return the huge starting value of the search
            // below.
            if (e.children.empty())
                return 0.0f;

            auto result = std::numeric_limits<float>::max();

            for (auto& c : e.children)
                result = juce::jmin (result, evaluate (c, context));

            return result;
        }

        case ExpressionType::max:
        {
            if (e.children.empty())
                return 0.0f;

            auto result = std::numeric_limits<float>::lowest();

            for (auto& c : e.children)
                result = juce::jmax (result, evaluate (c, context));

            return result;
        }

        case ExpressionType::clamp:
        {
            if (e.children.size() != 3)
                return 0.0f;

            const auto lo = evaluate (e.children[0], context);
            const auto v = evaluate (e.children[1], context);
            const auto hi = evaluate (e.children[2], context);
            // The lower limit is tested first, then the upper: for limits 10 and 30 a value of 5
            // gives 10, and 50 gives 30.
            return lo > v ? lo : juce::jmin (hi, v);
        }

        case ExpressionType::none:
        default:
            return 0.0f;
    }
}

float parseNumberOrExpression (const juce::String& text, const ExpressionParser::Context& context)
{
    // Functions and words such as "auto" begin with a letter and go through the parser, while
    // digits, signs and points are evaluated directly. On a 200 wide area with useWidth set,
    // "calc(100% - 10px)" gives 190.
    if (! juce::CharacterFunctions::isLetter (text[0]))
        return ExpressionParser::evaluateValue (text, context);

    auto parsed = ExpressionParser::parse (text);

    if (parsed.error.isNotEmpty())
        return context.defaultFontSize;

    // Children are normalised one by one, but sums and products can overflow again, so the total
    // is normalised too.
    return normaliseResult (ExpressionParser::evaluate (parsed.expression, context));
}

juce::String getURLFromProperty (const juce::String& valueText)
{
    if (! valueText.startsWith ("url"))
        return {};

    const auto open = valueText.indexOf ("url(");

    if (open < 0)
        return {};

    auto address = valueText.substring (open + 4);
    // Taking the last ")" keeps brackets that belong to the address: url("a(1).png") gives
    // a(1).png.
    const auto close = address.lastIndexOfChar (')');

    if (close >= 0)
        address = address.substring (0, close);

    // One quote is removed at each end independently, so a value quoted on one side only is
    // stripped as well.
    if (address.startsWithChar ('"') || address.startsWithChar ('\''))
        address = address.substring (1);

    if (address.endsWithChar ('"') || address.endsWithChar ('\''))
        address = address.dropLastCharacters (1);

    return address;
}

float parseNumberOrExpression (const juce::String& text, juce::Rectangle<float> area, bool useWidth, float fontSize)
{
    ExpressionParser::Context context;
    context.useWidth = useWidth;
    context.fullArea = area;
    context.defaultFontSize = fontSize;
    return parseNumberOrExpression (text, context);
}

float interpolateNumber (float a, float b, double progress)
{
    // Computed in double, so b - a cannot overflow for finite floats. Progress is not limited to 0
    // ... 1: from 10 to 20, 0.25 gives 12.5 and 1.5 gives 25.
    return normaliseResult ((double) a + ((double) b - (double) a) * progress) + 0.0f;
}

} // namespace vantor::simple_css
