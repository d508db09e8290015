// The preset browser drawn by a script look-and-feel: each of the six
// drawings hands its argument object (properties in order, the browser
// look-and-feel's four colours last, as ARGB integers) and the script's
// drawing replaces the default one; without a function the default draws.
// "createPresetBrowserIcons" replaces the icons it returns a path for, and
// the search bar's "icon" is a new path fitted into 6, 5, 18 x 18 on every
// paint.

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"

#include "scripting/graphics/PathObject.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using ScriptingObjects::PathObject;

namespace
{
// Runs a script that registers drawing functions, paints through the look-and-feel into small
// images, then checks both the recorded arguments and the resulting pixels. Each drawing function
// first passes its object to count() under its own name, which is what numCalls() and
// lastArgument() read back later, and then fills with a colour of its own so that one probed pixel
// tells which function ran. The recordings stay with the fixture, so a painting has to come before
// the checks on its argument. A second test paints with a script that adds no functions and
// compares the result with the plain default methods.
const juce::String browserScript = juce::String (lafRecordingPrelude) + R"(
laf.registerFunction("drawPresetBrowserBackground", function(g, obj) { count("drawPresetBrowserBackground", obj); g.fillAll(0xFF0000FF); });
laf.registerFunction("drawPresetBrowserColumnBackground", function(g, obj) { count("drawPresetBrowserColumnBackground", obj); g.setColour(0xFF00FF00); g.fillRect(obj.area); });
laf.registerFunction("drawPresetBrowserListItem", function(g, obj) { count("drawPresetBrowserListItem", obj); g.setColour(obj.selected ? 0xFFFF0000 : 0xFF800000); g.fillRect(obj.area); });
laf.registerFunction("drawPresetBrowserTag", function(g, obj) { count("drawPresetBrowserTag", obj); g.setColour(0xFFFFFF00); g.fillRect(obj.area); });
laf.registerFunction("drawPresetBrowserDialog", function(g, obj) { count("drawPresetBrowserDialog", obj); g.setColour(0xFF00FFFF); g.fillRect(obj.area); });
laf.registerFunction("drawPresetBrowserSearchBar", function(g, obj) { count("drawPresetBrowserSearchBar", obj); g.setColour(0xFFFF00FF); g.fillPath(obj.icon, [6, 5, 18, 18]); });
var star = Content.createPath();
star.addArc([0, 0, 10, 10], 0, 6.0);
laf.registerFunction("createPresetBrowserIcons", function(id) { return id == "favorite_on" ? star : 0; });
)";

// In the order of the names in expectColoursLast(), which pairs the two lists by index:
// itemColour, for example, is 0xFFFFA8A8.
constexpr juce::uint32 colours[] = { 0x00000000, 0xFFFFA8A8, 0xB2000000, 0xE6FFFFFF };

// Draws with the look-and-feel into an image of 100 x 60 over a grey
// ground.
juce::Image drawn (const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, 100, 60, true);
    juce::Graphics g (image);
    // The ground is opaque and differs from every colour the script fills with, so a drawing that
    // does nothing leaves 0xFF808080 at the probe and fails.
    g.fillAll (juce::Colour (0xFF808080));
    draw (g);
    return image;
}

// Counts exact matches only: edge pixels blended with the ground are left out.
int countPixels (const juce::Image& image, juce::uint32 argb)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getARGB() == argb ? 1 : 0;

    return n;
}

// A failed ASSERT here leaves only this helper; the calling test goes on.
void expectColoursLast (const juce::var& obj)
{
    auto names = propertyNames (obj);
    ASSERT_GE (names.size(), 4);
    // Keeps the last four names: of the column background's seven, the first three go.
    names.removeRange (0, names.size() - 4);
    EXPECT_EQ (names.joinIntoString (","), "bgColour,itemColour,itemColour2,textColour");

    const char* ids[] = { "bgColour", "itemColour", "itemColour2", "textColour" };

    // Compared as 64-bit values because the colours are expected unsigned: 0xFFFFA8A8 has to
    // arrive as 4294944936, and a negative 32-bit integer (-22360) would fail.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((juce::int64) obj[ids[i]], (juce::int64) colours[i]) << ids[i];
}
} // namespace

TEST (PresetBrowserCallbacks, EachDrawingGetsItsObjectAndReplacesTheDefault)
{
    ScriptedLookAndFeelFixture f (browserScript);
    juce::Component browser, column, tag, dialog, search;
    // The background call takes a component but no rectangle, so this is the one component given a
    // size.
    browser.setSize (100, 60);

    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> draw;
        const char* firstProperties;
        // A pixel inside the area the script fills. The dialog's 90, 50 lies outside its label
        // area, so filling only the label would not pass.
        juce::Point<int> probe;
        juce::uint32 expected;
    };

    auto& laf = f.laf;
    const Case cases[] = {
        { "drawPresetBrowserBackground", [&] (juce::Graphics& g) { laf.drawPresetBrowserBackground (g, browser); }, "area", { 50, 30 },
          0xFF0000FF },
        { "drawPresetBrowserColumnBackground",
          [&] (juce::Graphics& g) { laf.drawPresetBrowserColumnBackground (g, column, 1, { 10, 10, 30, 30 }, "No presets"); },
          "area,columnIndex,text", { 20, 20 }, 0xFF00FF00 },
        { "drawPresetBrowserListItem",
          [&] (juce::Graphics& g) { laf.drawPresetBrowserListItem (g, column, 2, 3, "Night Sky", { 0, 20, 100, 20 }, true, true, false); },
          "area,columnIndex,rowIndex,text,selected,hover", { 50, 30 }, 0xFFFF0000 },
        { "drawPresetBrowserTag",
          [&] (juce::Graphics& g) { laf.drawPresetBrowserTag (g, tag, true, false, true, false, "Warm", { 5, 5, 40, 20 }); },
          "area,text,hover,blinking,value,selected", { 10, 10 }, 0xFFFFFF00 },
        { "drawPresetBrowserDialog",
          [&] (juce::Graphics& g) { laf.drawPresetBrowserDialog (g, dialog, { 0, 0, 100, 60 }, { 10, 10, 80, 20 }, "Add new Bank", "Enter the name"); },
          "area,labelArea,title,text", { 90, 50 }, 0xFF00FFFF },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = drawn (c.draw);
        // Each case has its own function name, so earlier cases don't add to this count. It stops
        // the test before an argument that was never recorded is read.
        ASSERT_EQ (f.numCalls (c.name), 1);

        const auto obj = f.lastArgument (c.name);
        auto names = propertyNames (obj);
        // Cuts the joined names before the first colour: "area,columnIndex,text,bgColour,..."
        // becomes "area,columnIndex,text". An extra, missing or reordered property therefore
        // fails.
        EXPECT_EQ (names.joinIntoString (",").upToFirstOccurrenceOf (",bgColour", false, false), juce::String (c.firstProperties));
        expectColoursLast (obj);
        EXPECT_EQ (image.getPixelAt (c.probe.x, c.probe.y).getARGB(), c.expected);
    }

    EXPECT_EQ (f.lastArgument ("drawPresetBrowserColumnBackground")["text"].toString(), "No presets");
    // The call passes column 2 and row 3, so swapped indices would show.
    EXPECT_EQ ((int) f.lastArgument ("drawPresetBrowserListItem")["rowIndex"], 3);
    EXPECT_TRUE ((bool) f.lastArgument ("drawPresetBrowserTag")["value"]) << "the tag's active state";
    EXPECT_EQ (f.lastArgument ("drawPresetBrowserDialog")["title"].toString(), "Add new Bank");

    // The search bar's icon: a path object, new for every paint, within the
    // icon's place.
    juce::var firstIcon;

    for (int i = 0; i < 2; ++i)
    {
        const auto image = drawn ([&] (juce::Graphics& g) { laf.drawPresetBrowserSearchBar (g, search, { 0, 0, 100, 30 }); });
        const auto icon = f.lastArgument ("drawPresetBrowserSearchBar")["icon"];
        auto* path = dynamic_cast<PathObject*> (icon.getObject());
        ASSERT_NE (path, nullptr);
        const auto bounds = path->getPath().getBounds();
        EXPECT_TRUE (juce::Rectangle<float> (5.9f, 4.9f, 18.2f, 18.2f).contains (bounds)) << bounds.toString();
        EXPECT_GT (juce::jmax (bounds.getWidth(), bounds.getHeight()), 17.9f) << "fitted, proportions kept";
        // On the first pass firstIcon is still void and its object null, so the check passes; the
        // second pass compares the two paints.
        EXPECT_NE (icon.getObject(), firstIcon.getObject());
        // Holding the reference keeps the first path alive during the second paint. Otherwise a
        // new path could get the same address and look like the old one.
        firstIcon = icon;
        EXPECT_GT (countPixels (image, 0xFFFF00FF), 20);
    }

    // The script's icon for "favorite_on" only.
    EXPECT_TRUE (juce::Rectangle<float> (-0.1f, -0.1f, 10.2f, 10.2f).contains (laf.createIcon ("favorite_on").getBounds()));
    EXPECT_NE (laf.createIcon ("favorite_on").toString(), PresetBrowserLookAndFeelMethods().createIcon ("favorite_on").toString());
    // For this id the script returns 0 instead of a path, and the icon has to equal the one from
    // the default methods.
    EXPECT_EQ (laf.createIcon ("favorite_off").toString(), PresetBrowserLookAndFeelMethods().createIcon ("favorite_off").toString());
    EXPECT_EQ (laf.createIcon ("searchIcon").toString(), PresetBrowserLookAndFeelMethods().createIcon ("searchIcon").toString());
}

TEST (PresetBrowserCallbacks, WithoutFunctionsTheDefaultDraws)
{
    ScriptedLookAndFeelFixture f { juce::String (lafRecordingPrelude) };
    ScriptingObjects::ScriptedLookAndFeel::Laf& laf = f.laf;
    PresetBrowserLookAndFeelMethods plain;
    juce::Component column;

    // The cast gives both list entries the same pointer type. Both get the same highlight colour,
    // so a difference between the images can't come from that setting.
    for (auto* methods : { static_cast<PresetBrowserLookAndFeelMethods*> (&laf), &plain })
        methods->highlightColour = juce::Colour (0xFF22AA44);

    const auto draw = [&] (PresetBrowserLookAndFeelMethods& m)
    {
        return drawn ([&] (juce::Graphics& g)
                      {
                          // The item takes rows 0 to 29 and the column background rows 30 to 59,
                          // so neither covers the other in the 60-pixel image.
                          m.drawPresetBrowserListItem (g, column, 0, 0, "Night Sky", { 0, 0, 100, 30 }, true, false, false);
                          m.drawPresetBrowserColumnBackground (g, column, 0, { 0, 30, 100, 30 }, "Empty");
                      });
    };

    EXPECT_TRUE (sameImages (draw (laf), draw (plain)));
}

} // namespace vantor::test
