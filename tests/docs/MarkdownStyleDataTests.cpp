// The markdown style record: defaults, the light style and its JSON form.

#include "docs/parser/MarkdownStyleData.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using Style = MarkdownStyleData;

// Flattens the ten colours into one vector so that a whole style compares in a single check. The
// order here is the order of the expected lists, and index 2 has to stay textColour because
// ReadsStoredObjects erases that position.
std::vector<juce::uint32> coloursOf (const Style& s)
{
    return { s.codeBgColour.getARGB(), s.linkBgColour.getARGB(), s.textColour.getARGB(), s.codeColour.getARGB(),
             s.linkColour.getARGB(), s.headlineColour.getARGB(), s.bgColour.getARGB(), s.tableBgColour.getARGB(),
             s.tableHeaderBgColour.getARGB(), s.tableLineColour.getARGB() };
}

// Returns the property names in the order the object holds them, which is insertion order, so
// comparing the result also checks the order of writing. The var must hold a DynamicObject, as the
// pointer is used without a null check.
juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;

    for (const auto& p : v.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    return keys;
}

TEST (MarkdownStyleData, DefaultsAndTheLightStyle)
{
    const Style s;
    EXPECT_EQ (s.font.getTypefaceName(), "Lato");
    EXPECT_EQ (s.font.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (s.font.getHeight(), 13.0f);
    // The stored bold font starts as a plain default font. With useSpecialBoldFont off,
    // getBoldFont() derives its result from the regular font instead.
    EXPECT_EQ (s.boldFont, juce::Font());
    EXPECT_FLOAT_EQ (s.fontSize, 18.0f);
    EXPECT_FALSE (s.useSpecialBoldFont);
    EXPECT_EQ (coloursOf (s), (std::vector<juce::uint32> { 0x33888888, 0x008888ff, 0xffffffff, 0xffffffff, 0xffaaaaff,
                                                           0xff90ffb1, 0xff333333, 0x33808080, 0x33808080, 0x33808080 }));
    EXPECT_EQ (s.headlineSizeFactors, (std::array<float, 4> { { 2.375f, 1.9375f, 1.5f, 1.2f } }));

    // Element type 0 marks an override slot that has not been filled.
    for (const auto& m : s.headlineMarginOverrides)
        EXPECT_EQ (m.elementType, 0);

    // Bold text without the special font: the font at the size, made bold.
    EXPECT_TRUE (s.getBoldFont().isBold());
    EXPECT_FLOAT_EQ (s.getBoldFont().getHeight(), 18.0f);

    // The light style changes the text, code, link, headline and page colours. The code and link
    // backgrounds and the three table colours keep their defaults.
    const auto light = Style::makeLightStyle();
    EXPECT_EQ (coloursOf (light), (std::vector<juce::uint32> { 0x33888888, 0x008888ff, 0xff333333, 0xff333333, 0xff000044,
                                                               0xff444444, 0xffeeeeee, 0x33808080, 0x33808080, 0x33808080 }));
}

TEST (MarkdownStyleData, WritesKeysInOrderWithColoursAsNumbersOrHexText)
{
    Style s;
    // An all-zero colour shows the shortest hex text: it is written as "0", not padded to eight
    // digits.
    s.codeBgColour = juce::Colour (0x00000000);

    const juce::StringArray order { "Font", "BoldFont", "FontSize", "bgColour", "codeBgColour", "linkBgColour",
                                    "textColour", "codeColour", "linkColour", "tableHeaderBgColour",
                                    "tableLineColour", "tableBgColour", "headlineColour", "UseSpecialBoldFont" };

    const auto numbers = s.toDynamicObject (false);
    EXPECT_EQ (keysOf (numbers), order);
    EXPECT_EQ (numbers["Font"].toString(), "Lato");
    EXPECT_TRUE (numbers["FontSize"].isDouble());
    EXPECT_TRUE (numbers["linkBgColour"].isInt64());
    // The default 0x008888ff has zero alpha, so its number is 0x8888ff, which is 8947967 in
    // decimal.
    EXPECT_EQ ((juce::int64) numbers["linkBgColour"], 8947967);
    EXPECT_EQ ((juce::int64) numbers["textColour"], (juce::int64) 0xffffffffu); // unsigned, not -1
    EXPECT_TRUE (numbers["UseSpecialBoldFont"].isBool());

    const auto hex = s.toDynamicObject (true);
    EXPECT_EQ (keysOf (hex), order);
    EXPECT_EQ (hex["linkBgColour"].toString(), "8888ff");
    EXPECT_EQ (hex["codeBgColour"].toString(), "0");
    EXPECT_EQ (hex["headlineColour"].toString(), "ff90ffb1");
}

TEST (MarkdownStyleData, ReadsStoredObjects)
{
    // A style with every colour changed, so that a read shows what it kept.
    auto changed = []
    {
        // Only these three colours and the size differ from the defaults. useSpecialBoldFont stays
        // false, so a case that expects true shows that an absent key reads as true instead of
        // keeping the old value.
        Style s;
        s.textColour = juce::Colour (0xff010203);
        s.codeColour = juce::Colour (0xff040506);
        s.bgColour = juce::Colour (0xff070809);
        s.fontSize = 15.0f;
        return s;
    };

    auto object = [] (std::initializer_list<std::pair<const char*, juce::var>> props)
    {
        // The object is reference counted, and the var returned below takes shared ownership, so
        // nothing deletes it by hand.
        auto* o = new juce::DynamicObject();

        for (const auto& p : props)
            o->setProperty (p.first, p.second);

        return juce::var (o);
    };

    struct Case
    {
        const char* what;
        juce::var stored;
        // Names the loader must be asked for, in call order. Empty means the loader is not called
        // at all.
        juce::StringArray expectedLoads;
        float fontSize;
        bool useSpecialBoldFont;
        juce::uint32 textColour;
        // True when every colour except textColour must keep its value from before the read. False
        // when all ten must equal the defaults.
        bool coloursKept;
    };

    // An absent size or text colour keeps the value from changed(): 15 and 0xff010203. Numeric
    // colours keep their low 32 bits, so (1 << 40) + 0xff112233 gives 0xff112233 and 1 << 40 alone
    // gives 0. A size of 1.0e12 is clamped to maxFontSize, while a non-finite one leaves 15 in
    // place.
    const Case cases[] = {
        { "a round trip of the default style", Style().toDynamicObject (false),
          { "Lato", juce::Font().getTypefaceName() }, 18.0f, false, 0xffffffff, false },
        { "only the size", object ({ { "FontSize", 20 } }), {}, 20.0f, true, 0xff010203, true },
        { "no object", juce::var ("text"), {}, 15.0f, true, 0xff010203, true },
        { "a named bold font", object ({ { "BoldFont", "Serif Bold" }, { "UseSpecialBoldFont", false } }),
          { "Serif Bold" }, 15.0f, false, 0xff010203, true },
        { "hex text reads through the decimal conversion", object ({ { "textColour", "ff333333" } }), {}, 15.0f, true, 0x0, true },
        { "decimal digits of a hex text", object ({ { "textColour", "33888888" } }), {}, 15.0f, true, 33888888u, true },
        { "a colour past 32 bits", object ({ { "textColour", (juce::int64) 1 << 40 } }), {}, 15.0f, true, 0x0, true },
        { "a colour past 32 bits with low bits", object ({ { "textColour", ((juce::int64) 1 << 40) + 0xff112233 } }), {}, 15.0f, true, 0xff112233, true },
        { "a size that is no finite number", object ({ { "FontSize", std::numeric_limits<double>::quiet_NaN() } }), {}, 15.0f, true, 0xff010203, true },
        { "a size past the range", object ({ { "FontSize", 1.0e12 } }), {}, Style::maxFontSize, true, 0xff010203, true },
        { "a size as text", object ({ { "FontSize", "20" } }), {}, 20.0f, true, 0xff010203, true },
        { "a size text whose exponent is past every int", object ({ { "FontSize", "1e99999999999" } }), {}, 15.0f, true, 0xff010203, true },
        { "a colour that is no finite number", object ({ { "textColour", std::numeric_limits<double>::infinity() } }), {}, 15.0f, true, 0x0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Each case starts from a fresh style, so nothing read by one case reaches the next.
        auto s = changed();
        const auto before = coloursOf (s);
        juce::StringArray loads;

        // The read reports success for every case, even for a var that holds plain text and no
        // object.
        EXPECT_TRUE (s.fromDynamicObject (c.stored, [&] (const juce::String& name)
        {
            loads.add (name);
            // The height 11 differs from the built-in 13 and 14, so a loaded font can't pass for a
            // built-in one in the checks below.
            return juce::Font (name, 11.0f, juce::Font::plain);
        }));

        EXPECT_EQ (loads, c.expectedLoads);
        EXPECT_FLOAT_EQ (s.fontSize, c.fontSize);
        EXPECT_EQ (s.useSpecialBoldFont, c.useSpecialBoldFont);
        EXPECT_EQ (s.textColour.getARGB(), c.textColour);

        auto others = coloursOf (s), othersBefore = before;
        // Drops textColour, index 2 in coloursOf, from both lists because it has its own
        // expectation per case.
        others.erase (others.begin() + 2);
        othersBefore.erase (othersBefore.begin() + 2);

        if (c.coloursKept)
            EXPECT_EQ (others, othersBefore);
        else
            EXPECT_EQ (coloursOf (s), coloursOf (Style()));

        // Names that are not given read "default": the built-in fonts.
        if (! c.expectedLoads.contains ("Lato"))
        {
            EXPECT_EQ (s.font.getTypefaceName(), "Lato");
            EXPECT_FLOAT_EQ (s.font.getHeight(), 13.0f);
        }

        // The case that names only a bold font skips this block but still runs the one above,
        // since the two fonts fall back independently.
        if (c.expectedLoads.isEmpty())
        {
            EXPECT_EQ (s.boldFont.getTypefaceStyle(), "Bold");
            EXPECT_FLOAT_EQ (s.boldFont.getHeight(), 14.0f);
        }
    }
}

TEST (MarkdownStyleData, NamedFontsWithoutALoaderAreTheBuiltInOnes)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("Font", "Arial");
    o->setProperty ("BoldFont", "Arial Bold");

    Style s;
    // With a null loader the stored names are ignored and the read still succeeds.
    EXPECT_TRUE (s.fromDynamicObject (juce::var (o), nullptr));
    EXPECT_EQ (s.font.getTypefaceName(), "Lato");
    EXPECT_EQ (s.boldFont.getTypefaceStyle(), "Bold");
    EXPECT_TRUE (s.useSpecialBoldFont);
}

TEST (MarkdownStyleData, HeadlineFactorsAndMarginsStayOutOfJson)
{
    Style s;
    s.headlineSizeFactors = { { 3.0f, 2.0f, 1.0f, 0.5f } };
    // Element type 14 with two margin values. Any non-zero type would tell this slot from an
    // unfilled one.
    s.headlineMarginOverrides[0] = { 14, 5.0f, 3.0f };

    const auto stored = s.toDynamicObject (false);
    EXPECT_FALSE (stored.hasProperty ("headlineSizeFactors"));
    // The same 14 keys as in the write order test, so no further property slips in under another
    // name.
    EXPECT_EQ (stored.getDynamicObject()->getProperties().size(), 14);

    // Reading leaves them as they are, and a copy carries them.
    Style other = s;
    // The object read here comes from a default style, so factors taken from it would show up as
    // 2.375 instead of 3.
    EXPECT_TRUE (other.fromDynamicObject (Style().toDynamicObject (false), [] (const juce::String& n) { return juce::Font (n, 12.0f, 0); }));
    EXPECT_EQ (other.headlineSizeFactors, s.headlineSizeFactors);
    EXPECT_EQ (other.headlineMarginOverrides[0].elementType, 14);
    // The change above belongs to one instance. A new style still starts with the default factors.
    EXPECT_EQ (Style().headlineSizeFactors[0], 2.375f);
}

} // namespace
} // namespace vantor
