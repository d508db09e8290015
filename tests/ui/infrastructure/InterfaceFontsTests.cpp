// The embedded Lato typefaces, the "Consolas" code font alias and the
// markdown style variants.

#include "ui/infrastructure/InterfaceFonts.h"
#include "project/EmbeddedFonts.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor
{
namespace
{

struct InterfaceFonts : public ::testing::Test
{
    // Held for the test, so that every call shares one set of typefaces.
    juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
};

TEST_F (InterfaceFonts, LatoRegularAndBoldAreEmbedded)
{
    ASSERT_NE (typefaces->latoRegular, nullptr);
    ASSERT_NE (typefaces->latoBold, nullptr);
    EXPECT_EQ (typefaces->latoRegular->getName(), "Lato");
    EXPECT_EQ (typefaces->latoBold->getName(), "Lato");
    EXPECT_EQ (typefaces->latoRegular->getStyle(), "Regular");
    EXPECT_EQ (typefaces->latoBold->getStyle(), "Bold");

    // Two faces: bold runs wider.
    const juce::String text ("Velocity Curve");
    EXPECT_GT (getLatoBold (14.0f).getStringWidthFloat (text), getLatoRegular (14.0f).getStringWidthFloat (text) + 1.0f);

    EXPECT_TRUE (getLatoBold (14.0f).getTypefacePtr() == typefaces->latoBold);
    EXPECT_TRUE (EmbeddedTypefaces::getLatoRegularTypeface() == typefaces->latoRegular);
}

// The widths the process's table holds are those JUCE's own typeface of the
// same data measures, character for character: the embedded Lato faces and
// the installed TrueType and OpenType faces of a few families (outlines of
// quadratic and of cubic curves).
TEST_F (InterfaceFonts, TheMeasuredWidthsAreTheTypefacesOwn)
{
    std::vector<juce::MemoryBlock> fonts;
    fonts.emplace_back (embedded_fonts::latoRegular, embedded_fonts::latoRegularSize);
    fonts.emplace_back (embedded_fonts::latoBold, embedded_fonts::latoBoldSize);

    for (const auto* path : { "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                              "/usr/share/fonts/opentype/inter/Inter-Regular.otf", "/usr/share/fonts/truetype/lato/Lato-Italic.ttf" })
    {
        juce::MemoryBlock data;

        if (juce::File (path).loadFileAsData (data) && data.getSize() > 0)
            fonts.push_back (data);
    }

    for (const auto& data : fonts)
    {
        const auto measured = MeasuredTypefaces::forData (data.getData(), data.getSize());
        ASSERT_NE (measured, nullptr);

        // A typeface of its own, measured by JUCE alone.
        const auto own = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        ASSERT_NE (own, nullptr);

        for (int c = 0; c < 128; ++c)
        {
            const auto expected = c >= 32 && c <= 126 ? own->getStringWidth (juce::String::charToString ((juce::juce_wchar) c)) : 0.0f;
            EXPECT_EQ (measured->characterWidths[(size_t) c], expected) << own->getName() << " " << own->getStyle() << ", code " << c;
        }
    }
}

// Data marked as lasting (the embedded project's fonts) is known by its
// address; its entry is the one that equal bytes anywhere else find too.
TEST_F (InterfaceFonts, MarkedDataAndEqualBytesElsewhereShareOneEntry)
{
    // Bytes that stay until the process ends, as the marked ones must.
    static const std::vector<char> lasting = []
    {
        juce::MemoryBlock data;
        juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (data);
        return std::vector<char> ((const char*) data.getData(), (const char*) data.getData() + data.getSize());
    }();

    if (lasting.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";

    MeasuredTypefaces::markLastingData (lasting.data(), lasting.size());
    MeasuredTypefaces::markLastingData (lasting.data(), lasting.size());

    const juce::MemoryBlock copy (lasting.data(), lasting.size());
    const auto byCopy = MeasuredTypefaces::forData (copy.getData(), copy.getSize());
    ASSERT_NE (byCopy, nullptr);

    EXPECT_EQ (MeasuredTypefaces::findData (lasting.data(), lasting.size()), byCopy);
    EXPECT_EQ (MeasuredTypefaces::forData (lasting.data(), lasting.size()), byCopy);
    EXPECT_EQ (MeasuredTypefaces::findData (copy.getData(), copy.getSize()), byCopy);

    // Marked bytes of another length at the same address are other data.
    EXPECT_EQ (MeasuredTypefaces::findData (lasting.data(), lasting.size() / 2), nullptr);

    // The compiled-in Lato is marked from the start.
    const auto lato = MeasuredTypefaces::forData (embedded_fonts::latoRegular, embedded_fonts::latoRegularSize);
    EXPECT_EQ (lato, EmbeddedTypefaces::getLatoRegularMeasured());
    EXPECT_EQ (lato->typeface, typefaces->latoRegular);
}

TEST_F (InterfaceFonts, ConsolasKeepsItsNameAndDrawsMonospace)
{
    const auto code = getCodeFont (13.0f);
    EXPECT_EQ (code.getTypefaceName(), "Consolas");
    EXPECT_FALSE (code.isBold());
    EXPECT_FLOAT_EQ (code.getHeight(), 13.0f);

    EXPECT_FALSE (EmbeddedTypefaces::getCodeFontSourceFamily().isEmpty()) << "no monospace font is installed";

    // Glyphs that draw, all of one width.
    juce::Path outline;
    code.getTypefacePtr()->getOutlineForGlyph ((int) 'M', outline);
    EXPECT_FALSE (outline.isEmpty());
    EXPECT_FLOAT_EQ (code.getStringWidthFloat ("iiii"), code.getStringWidthFloat ("MMMM"));
    EXPECT_GT (code.getStringWidthFloat ("MMMM"), 10.0f);
}

// The code font is made once: every call hands out the same typeface, whose
// advances are those of the monospace it copies.
TEST_F (InterfaceFonts, TheCodeFontIsMadeOncePerProcess)
{
    const auto first = getCodeFont (13.0f).getTypefacePtr();
    const auto second = getCodeFont (20.0f).getTypefacePtr();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (EmbeddedTypefaces::getConsolasTypeface().get(), first.get());

    const auto family = EmbeddedTypefaces::getCodeFontSourceFamily();
    ASSERT_FALSE (family.isEmpty()) << "no monospace font is installed";
    const juce::Font source (family, 13.0f, juce::Font::plain);
    const juce::String text ("var data = { \"a.Value\": 0.5 };");
    EXPECT_FLOAT_EQ (getCodeFont (13.0f).getStringWidthFloat (text), source.getStringWidthFloat (text));
}

TEST_F (InterfaceFonts, MarkdownStyleVariants)
{
    const juce::Font oxygen ("Oxygen", 17.0f, juce::Font::plain);
    const juce::Font source ("Source Code Pro", 12.0f, juce::Font::plain);
    const juce::Font arial ("Arial", 15.0f, juce::Font::plain);
    const juce::Font boldItalicArial ("Arial", 15.0f, juce::Font::bold | juce::Font::italic);

    struct Expectation
    {
        const char* what;
        juce::Font font;
        juce::String name;
        bool bold, italic;
        float height;
    };

    const Expectation cases[] = {
        { "bold of Oxygen", FontHelpers::toBoldFont (oxygen), "Lato", true, false, 17.0f },
        { "italic of Oxygen", FontHelpers::toItalicFont (oxygen), "Lato", true, false, 17.0f },
        { "plain of Oxygen", FontHelpers::toPlainFont (oxygen.boldened()), "Lato", false, false, 17.0f },
        { "bold of Source", FontHelpers::toBoldFont (source), "Consolas", false, false, 12.0f },
        { "italic of Source", FontHelpers::toItalicFont (source), "Consolas", false, false, 12.0f },
        { "plain of Source", FontHelpers::toPlainFont (source), "Consolas", false, false, 12.0f },
        { "bold of Arial", FontHelpers::toBoldFont (arial), "Arial", true, false, 15.0f },
        { "italic of Arial", FontHelpers::toItalicFont (arial), "Arial", false, true, 15.0f },
        { "plain of bold italic Arial", FontHelpers::toPlainFont (boldItalicArial), "Arial", false, false, 15.0f },
        { "bold of bold Arial", FontHelpers::toBoldFont (boldItalicArial), "Arial", true, true, 15.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.font.getTypefaceName(), c.name);
        EXPECT_EQ (c.font.isBold(), c.bold);
        EXPECT_EQ (c.font.isItalic(), c.italic);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    }

    // The Oxygen variants are the embedded faces themselves.
    EXPECT_TRUE (FontHelpers::toBoldFont (oxygen).getTypefacePtr() == typefaces->latoBold);
    EXPECT_TRUE (FontHelpers::toPlainFont (oxygen).getTypefacePtr() == typefaces->latoRegular);

    // Names are matched from their start and with their case.
    EXPECT_EQ (FontHelpers::toBoldFont (juce::Font ("oxygen", 12.0f, juce::Font::plain)).getTypefaceName(), "oxygen");
}

} // namespace
} // namespace vantor
