// Fonts by name and text widths of the controller: the embedded default
// font, custom entries by id or by their typeface's name, the style suffixes
// and the width tables.

#include "frontend/settings/VantorSettings.h"
#include "project/EmbeddedFonts.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor
{
namespace
{

juce::MemoryBlock latoRegular()
{
    return juce::MemoryBlock (embedded_fonts::latoRegular, embedded_fonts::latoRegularSize);
}

// Another font with other widths (the build takes the regular one from the
// same package).
juce::MemoryBlock latoBold()
{
    juce::MemoryBlock data;
    juce::File ("/usr/share/fonts/truetype/lato/Lato-Bold.ttf").loadFileAsData (data);
    return data;
}

juce::ValueTree fontCollection (std::initializer_list<std::pair<juce::String, juce::MemoryBlock>> fonts)
{
    juce::ValueTree collection ("CustomFonts");

    for (const auto& [id, data] : fonts)
    {
        juce::ValueTree f ("Font");
        f.setProperty ("Data", data, nullptr);
        f.setProperty ("FontId", id, nullptr);
        collection.appendChild (f, nullptr);
    }

    return collection;
}

// A character's width at height 1.0 as JUCE lays it out.
float widthOf (const juce::Typeface::Ptr& t, juce::juce_wchar c)
{
    return juce::Font (t).withHeight (1.0f).getStringWidthFloat (juce::String::charToString (c));
}

struct ControllerFonts : public ::testing::Test
{
    ControllerFonts()
    {
        bold = latoBold();
        mc.restoreCustomFonts (fontCollection ({ { "MyFont", latoRegular() }, { "Wide", bold } }));
    }

    juce::MemoryBlock bold;
    test::TestMainController mc;
};

//==============================================================================
TEST_F (ControllerFonts, TheDefaultEntryAndTheGlobalFontAreTheEmbeddedLato)
{
    const auto& entry = mc.getDefaultFontEntry();
    ASSERT_NE (entry.typeface, nullptr);
    EXPECT_EQ (entry.getKey(), "Oxygen");
    EXPECT_EQ (entry.typeface->getName(), "Lato");

    // One typeface for every controller of the process.
    test::TestMainController other;
    EXPECT_EQ (other.getDefaultFontEntry().typeface.get(), entry.typeface.get());

    const auto& global = mc.getGlobalFont();
    EXPECT_EQ (global.getTypefaceName(), "Lato");
    EXPECT_FLOAT_EQ (global.getHeight(), 13.0f);

    // The table holds the printable characters only.
    for (int c = 0; c < 128; ++c)
    {
        if (c >= 32 && c <= 126)
            EXPECT_GT (entry.characterWidths[(size_t) c], 0.0f) << c;
        else
            EXPECT_EQ (entry.characterWidths[(size_t) c], 0.0f) << c;
    }

    EXPECT_NEAR (entry.characterWidths['A'], widthOf (entry.typeface, 'A'), 1.0e-6f);
}

TEST_F (ControllerFonts, NamesResolveToTheGlobalFontEntriesStylesAndSystemFonts)
{
    ASSERT_FALSE (bold.isEmpty());

    struct Case
    {
        const char* name;
        float height;
        const char* typefaceName;
        float expectedHeight;
        bool isBold, isItalic;
    };

    const Case cases[] = {
        { "Default", 20.0f, "Lato", 13.0f, false, false },
        { "MyFont", 20.0f, "Lato", 20.0f, false, false },
        { "MyFont Bold Italic", 18.0f, "Lato", 18.0f, true, true },
        { "MyFont Italic Bold", 18.0f, "Lato", 18.0f, true, true },
        { "MyFont Bold", 18.0f, "Lato", 18.0f, true, false },
        { "MyFont Italic", 18.0f, "Lato", 18.0f, false, true },
        { "Some System Font", 12.0f, "Some System Font", 12.0f, false, false },
        { "Some System Font Italic", 12.0f, "Some System Font", 12.0f, false, true },
    };

    for (const auto& c : cases)
    {
        const auto f = mc.getFontFromString (c.name, c.height);
        EXPECT_EQ (f.getTypefaceName(), c.typefaceName) << c.name;
        EXPECT_FLOAT_EQ (f.getHeight(), c.expectedHeight) << c.name;
        EXPECT_EQ (f.isBold(), c.isBold) << c.name;
        EXPECT_EQ (f.isItalic(), c.isItalic) << c.name;
        EXPECT_FALSE (f.isUnderlined()) << c.name;
    }

    // "Default" is the global font itself, whatever it is.
    mc.setGlobalFont ("MyFont Bold");
    EXPECT_TRUE (mc.getFontFromString ("Default", 30.0f) == mc.getGlobalFont());
    EXPECT_FLOAT_EQ (mc.getGlobalFont().getHeight(), 14.0f);
    EXPECT_TRUE (mc.getGlobalFont().isBold());

    mc.setGlobalFont ({});
    EXPECT_EQ (mc.getGlobalFont().getTypefaceName(), "Lato");
    EXPECT_FLOAT_EQ (mc.getGlobalFont().getHeight(), 13.0f);
    EXPECT_FALSE (mc.getGlobalFont().isBold());

    // The registered typeface itself, not a look-up by name.
    EXPECT_EQ (mc.getFontFromString ("Wide", 10.0f).getTypefacePtr().get(), mc.getCustomTypeface ("Wide").get());
}

TEST_F (ControllerFonts, WidthsAreTheCharacterWidthsPlusKerningTimesTheHeight)
{
    ASSERT_FALSE (bold.isEmpty());

    const auto regular = mc.getCustomTypeface ("MyFont");
    const auto wide = mc.getCustomTypeface ("Wide");
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (wide, nullptr);
    ASSERT_NE (widthOf (regular, 'A'), widthOf (wide, 'A'));

    auto expected = [] (const juce::Typeface::Ptr& t, float height, float kerning)
    {
        return height * (widthOf (t, 'A') + kerning + widthOf (t, 'B') + kerning);
    };

    struct Case
    {
        const char* fontName;
        juce::Typeface::Ptr typeface;
    };

    const Case cases[] = {
        { "MyFont", regular },
        { "Wide", wide },
        { "Oxygen", mc.getDefaultFontEntry().typeface },          // not a custom entry: the default
        { "No Such Font", mc.getDefaultFontEntry().typeface },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (mc.getStringWidthForFont ("AB", c.fontName, 10.0f, 1.0f), expected (c.typeface, 10.0f, 1.0f), 1.0e-4f) << c.fontName;
        EXPECT_NEAR (mc.getStringWidthForFont ("AB", c.fontName, 10.0f, 0.0f), expected (c.typeface, 10.0f, 0.0f), 1.0e-4f) << c.fontName;
    }

    // A typeface's own name finds an entry that has an id as well.
    EXPECT_NEAR (mc.getStringWidthForFont ("AB", "Lato", 10.0f, 0.0f), expected (regular, 10.0f, 0.0f), 1.0e-4f);

    // Control characters count only their kerning; an empty text is 0.
    EXPECT_NEAR (mc.getStringWidthForFont (juce::String ("\x01\t\x1f"), "MyFont", 10.0f, 0.5f), 15.0f, 1.0e-4f);
    EXPECT_EQ (mc.getStringWidthForFont ({}, "MyFont", 10.0f, 1.0f), 0.0f);
}

TEST_F (ControllerFonts, TextBeyondAsciiIsMeasuredWithTheFontsOwnWidths)
{
    const auto t = mc.getCustomTypeface ("MyFont");
    ASSERT_NE (t, nullptr);

    // Two-, three- and four-byte characters in UTF-8, and DEL.
    const juce::juce_wchar characters[] = { 0xe9, 0x20ac, 0x1f600, 0x7f };
    const auto text = juce::String (juce::CharPointer_UTF32 (characters), 4);
    ASSERT_EQ (text.length(), 4);

    float expected = 0.0f;

    for (auto c : characters)
        expected += (c < 128 ? 0.0f : widthOf (t, c)) + 1.0f;

    const auto measured = mc.getStringWidthForFont (text, "MyFont", 10.0f, 1.0f);
    EXPECT_TRUE (std::isfinite (measured));
    EXPECT_NEAR (measured, 10.0f * expected, 1.0e-3f);

    // "é" has a real width in Lato: it is not read from the table.
    EXPECT_GT (mc.getStringWidthForFont (juce::String::charToString (0xe9), "MyFont", 1.0f, 0.0f), 0.3f);
}

// One character at a time: control codes read the entry at 31, ASCII the
// table, codes from 128 up the typeface's own width (a table of 128 read at
// the code's low 8 bits would measure "\u012c" as "," and every accented
// letter as the entry at 127).
TEST_F (ControllerFonts, EachCharacterCodeIsMeasuredFromItsOwnSource)
{
    const auto* entry = &mc.getCustomFontEntries().getReference (0);
    ASSERT_EQ (entry->getKey(), "MyFont");
    const auto t = entry->typeface;
    ASSERT_NE (t, nullptr);

    struct Case
    {
        juce::juce_wchar code;
        float width;
    };

    const Case cases[] = {
        { 10, entry->characterWidths[31] },
        { 65, entry->characterWidths[65] },
        { 200, widthOf (t, 0xc8) },
        { 300, widthOf (t, 0x12c) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (mc.getStringWidthForFont (juce::String::charToString (c.code), "MyFont", 1.0f, 0.0f), c.width, 1.0e-5f)
            << (int) c.code;

    for (const juce::juce_wchar code : { 200, 300 })
    {
        const auto w = mc.getStringWidthForFont (juce::String::charToString (code), "MyFont", 1.0f, 0.0f);
        EXPECT_GT (w, 0.1f) << (int) code;
        EXPECT_NE (w, entry->characterWidths[127]) << (int) code;
        EXPECT_NE (w, entry->characterWidths[44]) << (int) code;
    }

    // Size times the sum of the widths and one kerning per character.
    EXPECT_NEAR (mc.getStringWidthForFont ("ab", "MyFont", 2.0f, 0.5f),
                 2.0f * (entry->characterWidths['a'] + entry->characterWidths['b'] + 1.0f), 1.0e-5f);
    EXPECT_EQ (mc.getStringWidthForFont ({}, "No Such Font", 2.0f, 0.5f), 0.0f);
}

// A font registered without an id is found by its typeface's name; a name
// that matches no entry measures with the default font.
TEST (ControllerFontsWithoutIds, ATypefaceNameFindsItsEntry)
{
    test::TestMainController mc;
    const auto bold = latoBold();
    ASSERT_FALSE (bold.isEmpty());
    mc.restoreCustomFonts (fontCollection ({ { "", bold } }));

    ASSERT_EQ (mc.getCustomFontEntries().size(), 1);
    const auto& entry = mc.getCustomFontEntries().getReference (0);
    ASSERT_TRUE (entry.id.isEmpty());
    const auto name = entry.typeface->getName();
    const auto& fallback = mc.getDefaultFontEntry();
    ASSERT_NE (entry.characterWidths['W'], fallback.characterWidths['W']);

    EXPECT_NEAR (mc.getStringWidthForFont ("W", name, 1.0f, 0.0f), entry.characterWidths['W'], 1.0e-6f);
    EXPECT_NEAR (mc.getStringWidthForFont ("W", "No Such Font", 1.0f, 0.0f), fallback.characterWidths['W'], 1.0e-6f);
}

TEST_F (ControllerFonts, TypefacesAndFontNamesComeFromTheEntries)
{
    EXPECT_EQ (mc.getCustomTypeface ("Missing"), nullptr);
    EXPECT_EQ (mc.getCustomTypeface ("Oxygen"), nullptr);

    juce::StringArray names { "Wide", "Arial" };
    mc.getAllFontNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "Wide", "Arial", "MyFont" }));
}

TEST (ControllerFontSize, TheCodeFontSizeIsTheSettingWithin14To1000)
{
    test::TestMainController withoutSettings;
    EXPECT_FLOAT_EQ (withoutSettings.getCodeFontSize(), 17.0f);

    auto processor = test::createProcessor();
    EXPECT_FLOAT_EQ (processor->getCodeFontSize(), 17.0f);

    // The key belongs to a category the product does not load; one that
    // holds it is read first.
    auto other = processor->getSettingsObject()->getValueTree().getChildWithName ("OtherSettings");
    juce::ValueTree size ("CodeFontSize");
    other.appendChild (size, nullptr);

    const std::pair<juce::var, float> cases[] = { { 10.0, 14.0f },
                                                  { 20.0, 20.0f },
                                                  { "no number", 17.0f },
                                                  { 1.0e300, 1000.0f } }; // a size the editors can lay out

    for (const auto& [stored, expected] : cases)
    {
        size.setProperty ("value", stored, nullptr);
        EXPECT_EQ (processor->getCodeFontSize(), expected) << stored.toString();
    }
}

} // namespace
} // namespace vantor
