// The about page: its lines for the property combinations, the build date
// formatter, the keys it writes, the text band over a custom picture and a
// picture that cannot be loaded, and its drawing.

#include "frontend/processor/FrontendProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/panels/AboutPagePanel.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// Each fixture builds its own tile from a JSON layout and borrows the panel from it. The tile
// keeps ownership, so the pointer is good only while the fixture lives. The cast gives null when
// the tile holds another kind of panel, and lines() dereferences the pointer without a check.
struct AboutFixture
{
    explicit AboutFixture (const juce::String& properties, MainController* mc = nullptr)
        : tile (mc, nullptr, {})
    {
        // The properties are the inside of a JSON object, without braces. The comma is added only
        // when there are some, because a trailing comma would break the JSON: "ShowVersion": false
        // becomes {"Type": "AboutPagePanel", "ShowVersion": false}.
        tile.setContent (juce::JSON::parse (R"({"Type": "AboutPagePanel")" + juce::String (properties.isEmpty() ? "" : ", ")
                                            + properties + "}"));
        panel = dynamic_cast<AboutPagePanel*> (tile.getCurrentFloatingPanel());
    }

    juce::StringArray lines() const
    {
        return juce::StringArray::fromLines (panel->getAboutText().getText());
    }

    FloatingTile tile;
    AboutPagePanel* panel = nullptr;
};

TEST (AboutPagePanel, TheLinesOfTheText)
{
    const auto date = AboutPagePanel::getCompiledBuildDate();
    const auto engine = juce::String ("Built with Vantor Version 4.0.0");

    const struct
    {
        const char* name;
        juce::String properties;
        // An empty entry is a blank line, and the last one comes from the newline that ends the
        // text, since fromLines adds an empty string after it. Switching the version off removes
        // two entries, its line and one blank.
        juce::StringArray lines;
    } cases[] = {
        { "defaults", "", { "Corvane", "Version: 1.0.1", "", "", engine, "Build Time: " + date, "" } },
        { "no version, no date", R"("ShowVersion": false, "BuildDate": false)", { "Corvane", "", engine, "" } },
        { "no name", R"("ShowProductName": false, "BuildDate": false)", { "Version: 1.0.1", "", "", engine, "" } },
        { "notice and address", R"x("BuildDate": false, "CopyrightNotice": "(c) Velmora", "WebsiteURL": "https://example.com")x",
          { "Corvane", "Version: 1.0.1", "", "", engine, "(c) Velmora", "https://example.com", "" } },
    };

    for (const auto& c : cases)
    {
        AboutFixture f (c.properties);
        ASSERT_NE (f.panel, nullptr) << c.name;
        EXPECT_EQ (f.lines(), c.lines) << c.name << ": " << f.panel->getAboutText().getText();
    }

    // The name in the panel's font at 18 in itemColour1, the rest in
    // textColour.
    AboutFixture coloured (R"("ColourData": {"textColour": "ff00ff00", "itemColour1": "ffff0000"})");
    // The name is run 0 and everything after it run 1. The count is asserted first so that the
    // indexed reads below stay in range.
    const auto& text = coloured.panel->getAboutText();
    // (Runs of one font and colour merge.)
    ASSERT_EQ (text.getNumAttributes(), 2);
    EXPECT_EQ (text.getAttribute (0).colour.getARGB(), 0xffff0000u);
    EXPECT_FLOAT_EQ (text.getAttribute (0).font.getHeight(), 18.0f);
    EXPECT_EQ (text.getAttribute (1).colour.getARGB(), 0xff00ff00u);
    EXPECT_FLOAT_EQ (text.getAttribute (1).font.getHeight(), 14.0f);

    // A panel that has read no layout object shows nothing but its ground.
    FloatingTile fresh (nullptr, nullptr, {});
    // Built directly on the tile instead of through setContent, so no layout is ever read. The
    // tile is declared first and therefore outlives the panel.
    AboutPagePanel unread (&fresh);
    EXPECT_TRUE (unread.getAboutText().getText().isEmpty());
}

TEST (AboutPagePanel, TheBuildDateAndTheWrittenKeys)
{
    // The compiler pads a one-digit day with a space, which must not reach the shown date. Text
    // that does not parse, including a date with an unknown month such as "Foo", comes back
    // unchanged.
    const std::pair<const char*, const char*> dates[] = {
        { "Mar  7 2025", "7 Mar 2025" }, { "Dec 17 2026", "17 Dec 2026" }, { "Jan  1 2027", "1 Jan 2027" },
        { "not a date", "not a date" }, { "Foo 12 2026", "Foo 12 2026" },
    };

    for (const auto& [compiler, shown] : dates)
        EXPECT_EQ (AboutPagePanel::formatBuildDate (compiler), shown) << compiler;

    // The panel's own compilation date, in the day-month-year form (this
    // file may have been compiled on another day than the panel's).
    const auto compiled = juce::StringArray::fromTokens (AboutPagePanel::getCompiledBuildDate(), " ", {});
    ASSERT_EQ (compiled.size(), 3) << AboutPagePanel::getCompiledBuildDate();
    // Subtracting 1 maps days 1 to 31 onto 0 to 30. The round trip through int refuses padding:
    // "07" reads as 7, which prints as "7" and differs.
    EXPECT_TRUE (juce::isPositiveAndBelow (compiled[0].getIntValue() - 1, 31) && compiled[0] == juce::String (compiled[0].getIntValue()))
        << compiled[0];
    EXPECT_TRUE (juce::StringArray ({ "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" }).contains (compiled[1]))
        << compiled[1];
    EXPECT_TRUE (compiled[2].length() == 4 && compiled[2].containsOnly ("0123456789")) << compiled[2];

    // All six keys, also at their defaults.
    AboutFixture f ("");
    const auto written = f.panel->toDynamicObject();

    for (const auto* key : { "CopyrightNotice", "ShowVersion", "BuildDate", "WebsiteURL", "ShowProductName", "UseCustomImage" })
        EXPECT_TRUE (written.hasProperty (key)) << key;

    EXPECT_TRUE ((bool) written["ShowVersion"]);
    EXPECT_FALSE ((bool) written["UseCustomImage"]);

    // The x delimiter is needed because the notice contains a parenthesis followed by a quote,
    // which would end a plain raw string early.
    AboutFixture changed (R"x("ShowVersion": false, "CopyrightNotice": "(c)", "UseCustomImage": true)x");
    // Going through JSON text shows that the values survive being saved, not just copied. The
    // settings differ from their defaults, so a dropped key would show.
    FloatingTile again (nullptr, nullptr, juce::JSON::parse (juce::JSON::toString (changed.panel->toDynamicObject())));
    auto* read = dynamic_cast<AboutPagePanel*> (again.getCurrentFloatingPanel());
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (juce::StringArray::fromLines (read->getAboutText().getText()), changed.lines());
    EXPECT_TRUE ((bool) read->toDynamicObject()["UseCustomImage"]);
}

TEST (AboutPagePanel, TheTextBandOverACustomPicture)
{
    // With a custom picture the band keeps a margin of 10 and is at most 130 high, set against the
    // bottom. Height 300 gives y = 300 - 10 - 130 = 160; height 100 would give -40, so y stays at
    // 10 and 80 remain. Width 15 less 20 is clamped to 0 rather than going negative.
    const struct
    {
        int width, height;
        bool custom;
        juce::Rectangle<int> area;
    } cases[] = {
        { 200, 100, true, { 10, 10, 180, 80 } },
        { 200, 300, true, { 10, 160, 180, 130 } },
        { 15, 300, true, { 10, 160, 0, 130 } },
        { 200, 10, true, { 10, 10, 180, 0 } },
        { 200, 300, false, { 0, 0, 200, 300 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AboutPagePanel::getTextArea (c.width, c.height, c.custom), c.area) << c.width << " x " << c.height;

    // A project without "about.png": background and text only, the text in
    // the bottom band.
    auto processor = createProcessorWithoutInterface();
    // The processor is declared before the fixture, so it outlives the tile that holds a raw
    // pointer to it.
    AboutFixture f (R"("UseCustomImage": true)", processor.get());
    ASSERT_NE (f.panel, nullptr);
    EXPECT_FALSE (f.panel->hasCustomImage());
    f.panel->setSize (300, 300);

    const auto image = f.panel->createComponentSnapshot (f.panel->getLocalBounds());
    // This point lies above the band, which starts at y = 160, so only the opaque black background
    // can show here.
    EXPECT_EQ (image.getPixelAt (150, 100).getARGB(), 0xff000000u);

    auto inked = 0;
    // The loops cover the band for 300 x 300, x 10 to 289 and y 160 to 289. Bright pixels on the
    // black ground are text, and the low threshold leaves room for differences in glyph rendering.
    for (int y = 160; y < 290; ++y)
        for (int x = 10; x < 290; ++x)
            inked += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

    EXPECT_GT (inked, 50);
}

TEST (AboutPagePanel, DrawsItsDefaults)
{
    AboutFixture f ("");
    // The default text contains the compilation date, so a fixed one keeps the drawing equal to
    // the reference on any build day.
    f.panel->setBuildDate ("7 Mar 2025");
    f.panel->setSize (300, 300);

    // The software image type keeps the rendering independent of the platform's native graphics.
    juce::Image image (juce::Image::ARGB, 300, 300, true, juce::SoftwareImageType());
    {
        // The inner scope destroys the graphics context, finishing its drawing, before the image
        // is compared.
        juce::Graphics g (image);
        f.panel->paintEntireComponent (g, false);
    }

    // Lato text: per channel within 8, at most 0.5 % of the pixels outside.
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "about-page-defaults"),
               "");
}

} // namespace
} // namespace vantor::test
