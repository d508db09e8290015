#include "docs/parser/MarkdownStyleData.h"

#include "core/compression/ValueTreeReader.h"

#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace vantor
{

namespace
{
    const juce::Identifier fontId ("Font"), boldFontId ("BoldFont"), fontSizeId ("FontSize"),
        useSpecialBoldFontId ("UseSpecialBoldFont");

    juce::var colourToVar (juce::Colour c, bool asHexText)
    {
        const auto argb = (juce::int64) c.getARGB();

        if (asHexText)
            return juce::String::toHexString (argb);

        return argb;
    }

    // The value as a whole number, as the stored styles have always been
    // read: texts by their leading decimal digits (after blanks and a sign),
    // numbers truncated. Wraps instead of overflowing; a number that is no
    // finite value reads 0.
    juce::uint64 toWholeNumber (const juce::var& v)
    {
        if (v.isString())
        {
            const auto text = v.toString();
            auto p = text.getCharPointer();

            while (juce::CharacterFunctions::isWhitespace (*p))
                ++p;

            bool negative = false;

            if (*p == '-' || *p == '+')
                negative = (p.getAndAdvance() == '-');

            juce::uint64 result = 0;

            for (; *p >= '0' && *p <= '9'; ++p)
                result = result * 10u + (juce::uint64) (*p - '0');

            return negative ? (juce::uint64) 0 - result : result;
        }

        if (v.isDouble())
        {
            const auto d = (double) v;

            if (! std::isfinite (d))
                return 0;

            // Held within the range of a 64-bit integer before the cast.
            const auto clamped = juce::jlimit (-9.2e18, 9.2e18, std::trunc (d));
            return (juce::uint64) (juce::int64) clamped;
        }

        if (v.isInt() || v.isInt64() || v.isBool())
            return (juce::uint64) (juce::int64) v;

        return 0;
    }

    void readColour (const juce::var& object, const juce::Identifier& key, juce::Colour& colour)
    {
        if (auto* o = object.getDynamicObject())
            if (o->hasProperty (key))
                colour = juce::Colour ((juce::uint32) (toWholeNumber (o->getProperty (key)) & 0xffffffffu));
    }

    juce::String readText (const juce::var& object, const juce::Identifier& key)
    {
        if (auto* o = object.getDynamicObject())
            if (o->hasProperty (key))
                return o->getProperty (key).toString();

        return "default";
    }
}

MarkdownStyleData::MarkdownStyleData()
    : font (getLatoRegular (13.0f))
{
}

MarkdownStyleData MarkdownStyleData::makeLightStyle()
{
    MarkdownStyleData s;
    s.textColour = juce::Colour (0xff333333);
    s.headlineColour = juce::Colour (0xff444444);
    s.bgColour = juce::Colour (0xffeeeeee);
    s.linkColour = juce::Colour (0xff000044);
    s.codeColour = juce::Colour (0xff333333);
    s.tableHeaderBgColour = juce::Colour (0x33808080);
    s.tableLineColour = juce::Colour (0x33808080);
    return s;
}

juce::Font MarkdownStyleData::getBoldFont() const
{
    if (useSpecialBoldFont)
        return boldFont;

    return FontHelpers::toBoldFont (font.withHeight (fontSize));
}

juce::var MarkdownStyleData::toDynamicObject (bool coloursAsHexText) const
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);

    o->setProperty (fontId, font.getTypefaceName());
    o->setProperty (boldFontId, boldFont.getTypefaceName());
    o->setProperty (fontSizeId, (double) fontSize);

    o->setProperty ("bgColour", colourToVar (bgColour, coloursAsHexText));
    o->setProperty ("codeBgColour", colourToVar (codeBgColour, coloursAsHexText));
    o->setProperty ("linkBgColour", colourToVar (linkBgColour, coloursAsHexText));
    o->setProperty ("textColour", colourToVar (textColour, coloursAsHexText));
    o->setProperty ("codeColour", colourToVar (codeColour, coloursAsHexText));
    o->setProperty ("linkColour", colourToVar (linkColour, coloursAsHexText));
    o->setProperty ("tableHeaderBgColour", colourToVar (tableHeaderBgColour, coloursAsHexText));
    o->setProperty ("tableLineColour", colourToVar (tableLineColour, coloursAsHexText));
    o->setProperty ("tableBgColour", colourToVar (tableBgColour, coloursAsHexText));
    o->setProperty ("headlineColour", colourToVar (headlineColour, coloursAsHexText));

    o->setProperty (useSpecialBoldFontId, useSpecialBoldFont);
    return result;
}

bool MarkdownStyleData::fromDynamicObject (const juce::var& object, const FontLoader& fontLoader)
{
    const auto fontName = readText (object, fontId);
    const auto boldFontName = readText (object, boldFontId);

    useSpecialBoldFont = (bool) object.getProperty (useSpecialBoldFontId, useSpecialBoldFont);

    // A text is read by the checked reader: JUCE's own adds up the digits of
    // an exponent in an int, which a stored "1e99999999999" overflows.
    fontSize = (float) ValueTreeReader::toDouble (object.getProperty (fontSizeId, (double) fontSize), (double) minFontSize,
                                                  (double) maxFontSize, (double) fontSize);

    auto load = [&] (const juce::String& name, juce::Font builtIn)
    {
        if (name == "default" || fontLoader == nullptr)
            return builtIn;

        return fontLoader (name);
    };

    font = load (fontName, getLatoRegular (13.0f));

    if (boldFontName == "default" || fontLoader == nullptr)
    {
        boldFont = getLatoBold (14.0f);
        useSpecialBoldFont = true;
    }
    else
    {
        boldFont = fontLoader (boldFontName);
    }

    readColour (object, "codeBgColour", codeBgColour);
    readColour (object, "linkBgColour", linkBgColour);
    readColour (object, "textColour", textColour);
    readColour (object, "codeColour", codeColour);
    readColour (object, "linkColour", linkColour);
    readColour (object, "headlineColour", headlineColour);
    readColour (object, "bgColour", bgColour);
    readColour (object, "tableBgColour", tableBgColour);
    readColour (object, "tableHeaderBgColour", tableHeaderBgColour);
    readColour (object, "tableLineColour", tableLineColour);

    return true;
}

} // namespace vantor
