#include "dialogs/css/parser/ColourParser.h"

#include "dialogs/css/parser/PropertyValues.h"

#include <cmath>
#include <unordered_map>

namespace vantor::simple_css
{

namespace
{

// Every hexadecimal digit shifts the value on by four bits; other characters
// are skipped; the last eight digits stay.
juce::uint32 readHex (const juce::String& text)
{
    juce::uint32 value = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }

    return value;
}

// Splits at a separator that stands outside parentheses; the parts trimmed.
// One walk over the text, whatever the number of parts.
juce::StringArray splitOutsideParentheses (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray parts;
    auto partStart = text.getCharPointer();
    int depth = 0;

    for (auto p = text.getCharPointer();;)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();

        if (c == 0 || (c == separator && depth == 0))
        {
            parts.add (juce::String (partStart, here).trim());
            partStart = p;

            if (c == 0)
                break;
        }
        else if (c == '(')
            ++depth;
        else if (c == ')')
            depth = juce::jmax (0, depth - 1);
    }

    return parts;
}

juce::String eightDigitHex (juce::uint32 argb)
{
    return juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8);
}

} // namespace

const std::vector<ColourParser::NamedColour>& ColourParser::getNamedColours()
{
    static const std::vector<NamedColour> table {
#include "dialogs/css/parser/NamedColours.inc"
    };

    return table;
}

std::pair<bool, juce::Colour> ColourParser::getNamedColour (const juce::String& name)
{
    static const std::unordered_map<std::string, juce::uint32> lookup = []
    {
        std::unordered_map<std::string, juce::uint32> m;

        for (auto& entry : getNamedColours())
            m.emplace (entry.name, entry.argb);

        return m;
    }();

    if (auto it = lookup.find (name.toStdString()); it != lookup.end())
        return { true, juce::Colour (it->second) };

    return { false, juce::Colour (0x00000000u) };
}

juce::Colour ColourParser::getColour (const juce::String& text)
{
    if (text.startsWithChar ('#'))
    {
        juce::String digits = "0xFF";

        if (text.length() == 4)
        {
            for (int i = 1; i < 4; ++i)
                digits << juce::String::charToString (text[i]) << juce::String::charToString (text[i]);
        }
        else
        {
            digits << text.substring (1);
        }

        return juce::Colour (readHex (digits));
    }

    const bool isHsl = text.startsWith ("hsl");

    if (isHsl || text.startsWith ("rgb"))
    {
        const auto parts = getFunctionArguments (text);
        auto part = [&] (int i) { return i < parts.size() ? readLeadingInteger (parts[i]) : 0; };
        const int first = part (0), second = part (1), third = part (2);

        juce::uint8 alpha = 255;

        if (parts.size() >= 4)
        {
            const auto a = readLeadingNumber (parts[3]) * 255.0;
            alpha = (juce::uint8) std::lround (std::isfinite (a) ? juce::jlimit (0.0, 255.0, a) : (a > 0 ? 255.0 : 0.0));
        }

        if (isHsl)
        {
            auto fraction = [] (int v) { return (float) v / 255.0f; };
            auto hue = std::fmod (fraction (first), 1.0f);

            if (hue < 0.0f)
                hue += 1.0f;

            const auto saturation = juce::jlimit (0.0f, 1.0f, fraction (second));
            const auto lightness = juce::jlimit (0.0f, 1.0f, fraction (third));
            return juce::Colour::fromHSL (hue, saturation, lightness, 1.0f).withAlpha (alpha);
        }

        return juce::Colour ((juce::uint8) (first & 0xff), (juce::uint8) (second & 0xff),
                             (juce::uint8) (third & 0xff), alpha);
    }

    return getNamedColour (text).second;
}

juce::ColourGradient ColourParser::parseGradient (const juce::String& arguments, juce::Rectangle<float> area)
{
    const auto parts = splitOutsideParentheses (arguments, ',');

    juce::ColourGradient gradient;
    gradient.isRadial = false;
    gradient.point1 = {};
    gradient.point2 = {};

    const auto x = area.getX(), y = area.getY(), r = area.getRight(), b = area.getBottom();
    const auto& first = parts[0];
    int firstStop = 0;

    if (first.startsWith ("to "))
    {
        const auto rest = first.substring (3);
        const bool top = rest.contains ("top"), bottom = rest.contains ("bottom");
        const bool left = rest.contains ("left"), right = rest.contains ("right");

        using P = juce::Point<float>;
        auto set = [&] (P p1, P p2)
        {
            gradient.point1 = p1;
            gradient.point2 = p2;
        };

        if (top && left && ! bottom && ! right)
            set ({ r, b }, { x, y });
        else if (top && right && ! bottom && ! left)
            set ({ x, b }, { r, y });
        else if (bottom && left && ! top && ! right)
            set ({ r, y }, { x, b });
        else if (bottom && right && ! top && ! left)
            set ({ x, y }, { r, b });
        else if (top && ! bottom && ! left && ! right)
            set ({ x, b }, { x, y });
        else if (bottom && ! top && ! left && ! right)
            set ({ x, y }, { x, b });
        else if (left && ! right && ! top && ! bottom)
            set ({ r, y }, { x, y });
        else if (right && ! left && ! top && ! bottom)
            set ({ x, y }, { r, y });

        firstStop = 1;
    }
    else if (first.endsWith ("deg"))
    {
        const auto angle = (float) readLeadingInteger (first);
        const auto length = juce::jmax (area.getWidth(), area.getHeight());
        const auto centre = area.getCentre();
        const auto rotation = juce::AffineTransform::rotation (angle / 180.0f * 3.1415927f + 3.1415927f,
                                                               centre.x, centre.y);

        gradient.point1 = juce::Point<float> (centre.x, centre.y - length / 2.0f).transformedBy (rotation);
        gradient.point2 = juce::Point<float> (centre.x, centre.y + length / 2.0f).transformedBy (rotation);
        firstStop = 1;
    }
    else
    {
        gradient.point1 = { x, y };
        gradient.point2 = { x, b };
    }

    // Stop texts past the bound are not read, as if the text ended there.
    const int numParts = juce::jmin (parts.size(), firstStop + maxGradientStops);
    juce::Colour lastColour (0x00000000u);

    for (int i = firstStop; i < numParts && gradient.getNumColours() < maxGradientStops; ++i)
    {
        const auto fields = splitOutsideParentheses (parts[i], ' ');
        juce::StringArray nonEmpty;

        for (auto& p : fields)
            if (p.isNotEmpty())
                nonEmpty.add (p);

        if (nonEmpty.size() >= 2)
        {
            lastColour = getColour (nonEmpty[0]);

            if (gradient.getNumColours() == 0)
                gradient.addColour (0.0, lastColour);

            for (int j = 1; j < nonEmpty.size() && gradient.getNumColours() < maxGradientStops; ++j)
                gradient.addColour (juce::jlimit (0.0, 1.0, readLeadingInteger (nonEmpty[j]) / 100.0), lastColour);
        }
        else
        {
            lastColour = getColour (nonEmpty[0]);
            auto position = (double) (i - firstStop) / (double) juce::jmax (numParts - firstStop - 1, 1);

            if (! std::isfinite (position))
                position = 0.0;

            gradient.addColour (juce::jlimit (0.0, 1.0, position), lastColour);
        }
    }

    while (gradient.getNumColours() < 2)
        gradient.addColour (1.0, lastColour);

    return gradient;
}

juce::String ColourParser::gradientToString (const juce::ColourGradient& gradient, juce::Rectangle<float> area)
{
    const auto p1 = gradient.point1, p2 = gradient.point2;
    const auto tl = area.getTopLeft(), tr = area.getTopRight(), bl = area.getBottomLeft(), br = area.getBottomRight();

    juce::String direction;

    if (p2 == tl)
        direction = p1 == bl ? "to top" : p1 == br ? "to left top" : "to left";
    else if (p2 == tr)
        direction = p1 == tl ? "to right" : p1 == bl ? "to right top" : "to top";
    else if (p2 == bl)
        direction = p1 == tl ? "to bottom" : p1 == tr ? "to left bottom" : p1 == br ? "to left" : "to bottom";
    else if (p2 == br)
        direction = p1 == tl ? "to right bottom" : p1 == tr ? "to bottom" : "to right";
    else
    {
        const auto degrees = std::atan2 ((double) (p2.x - p1.x), (double) (p1.y - p2.y)) * 57.295776;
        direction = juce::String ((int) std::lround (std::isfinite (degrees) ? degrees : 0.0)) + "deg";
    }

    juce::String text = "linear-gradient(" + direction;

    for (int i = 0; i < gradient.getNumColours(); ++i)
        text << ", #" << eightDigitHex (gradient.getColourAtPosition (gradient.getColourPosition (i)).getARGB());

    return text + ")";
}

std::vector<ShadowParser::Data> ShadowParser::parse (const juce::StringArray& valueWords)
{
    std::vector<Data> result;
    Data current;

    auto finish = [&]
    {
        if (current.positions.size() < 3)
            current.positions.add ("0px");

        if (current.positions.size() < 4)
            current.positions.add ("0px");

        result.push_back (current);
        current = {};
    };

    for (auto word : valueWords)
    {
        const bool startsNew = word.startsWithChar (',');

        if (startsNew)
            word = word.substring (1);

        const bool endsShadow = word.endsWithChar (',');

        if (endsShadow)
            word = word.dropLastCharacters (1);

        if (startsNew && current.active)
            finish();

        const auto type = getValueType (word);

        if (word == "inset")
            current.inset = true;
        else if (type == ValueType::Colour)
            current.colour = ColourParser::getColour (word);
        else if (type == ValueType::Size || type == ValueType::Number)
            current.positions.add (word);

        current.active = true;

        if (endsShadow)
            finish();
    }

    if (current.active)
        finish();

    return result;
}

juce::String ShadowParser::toString (const std::vector<Data>& shadows)
{
    // The fragments are joined once at the end: appending to a juce::String
    // copies the whole text each time, which a long list pays for by the
    // square of its length.
    juce::StringArray fragments;

    for (auto& s : shadows)
    {
        fragments.add (s.inset ? "t:inset;c:" : "t:outer;c:");
        fragments.add (juce::String::toHexString ((juce::int64) s.colour.getARGB()));
        fragments.add (";p:[ ");

        for (auto& p : s.positions)
        {
            fragments.add (p);
            fragments.add (" ");
        }

        fragments.add ("]|");
    }

    return fragments.joinIntoString ({});
}

std::vector<ShadowParser::Data> ShadowParser::fromString (const juce::String& shadowText,
                                                          juce::Rectangle<float> area)
{
    std::vector<Data> result;

    if (shadowText == "none")
        return result;

    auto parts = juce::StringArray::fromTokens (shadowText, "|", "");
    parts.removeEmptyStrings (false);

    ExpressionParser::Context context;
    context.useWidth = false;
    context.fullArea = area;
    context.defaultFontSize = 16.0f;

    auto toInt = [&] (const juce::String& length)
    {
        const auto v = (double) parseNumberOrExpression (length, context);
        return (int) std::lround (juce::jlimit (-2147483520.0, 2147483520.0, v));
    };

    for (auto& part : parts)
    {
        if (part.startsWith ("none"))
            continue;

        const auto fields = juce::StringArray::fromTokens (part, ";", "");
        Data d;
        d.inset = fields[0].contains ("inset");
        d.colour = juce::Colour (readHex (fields[1].substring (2)));

        const auto lengths = juce::StringArray::fromTokens (fields[2].substring (2), " ", "");

        for (int i = 0; i < 4; ++i)
        {
            const auto value = i + 1 < lengths.size() ? toInt (lengths[i + 1]) : 0;

            switch (i)
            {
                case 0: d.x = value; break;
                case 1: d.y = value; break;
                case 2: d.blur = value; break;
                default: d.spread = value; break;
            }
        }

        result.push_back (d);
    }

    return result;
}

std::vector<platform::blur::ShadowParameters> ShadowParser::getShadowParameters (const std::vector<Data>& shadows,
                                                                                 bool wantInset)
{
    std::vector<platform::blur::ShadowParameters> result;

    for (auto& s : shadows)
    {
        if (s.inset != wantInset)
            continue;

        platform::blur::ShadowParameters p;
        p.colour = s.colour.getARGB();
        p.radius = s.blur;
        p.offset = { s.x, s.y };
        p.spread = s.spread;
        p.inner = s.inset;
        result.push_back (p);
    }

    return result;
}

} // namespace vantor::simple_css
