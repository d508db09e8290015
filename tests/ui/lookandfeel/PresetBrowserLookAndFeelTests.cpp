// The preset browser's default drawing: the transparent background left
// unpainted, tag names and fills, the icons by id, list rows, the dialog,
// the search bar and the buttons. Drawings are compared with stored PNGs
// (per channel within 8, at most 0.5 % of the pixels outside).

#include "ui/lookandfeel/PresetBrowserLookAndFeel.h"

#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::isEmptyImage;
using test::matchesReference;
using test::renderImage;
using test::sameImage;

// Renders the preset browser's drawing methods one at a time into images that start out
// transparent, so an alpha of 0 means that nothing was painted there. Single pixels check what can
// be put in numbers, such as fills, edges and areas left clear; stored pictures check shapes and
// text. The look-and-feel's colours and font are public fields that a test may replace before
// drawing, and its icons come from a virtual method.
TEST (PresetBrowserLookAndFeel, DefaultsAndTheTransparentBackground)
{
    DefaultPresetBrowserLookAndFeel laf;
    EXPECT_EQ (laf.backgroundColour.getARGB(), 0x00000000u);
    EXPECT_EQ (laf.highlightColour.getARGB(), 0xffffa8a8u);
    EXPECT_EQ (laf.textColour.getARGB(), 0xe6ffffffu);
    EXPECT_EQ (laf.modalBackgroundColour.getARGB(), 0xb2000000u);

    juce::Component browser, tag;
    browser.setSize (200, 100);
    EXPECT_EQ (laf.getTagFont (tag).getHeight(), 14.0f);

    EXPECT_TRUE (isEmptyImage (renderImage (200, 100, [&] (juce::Graphics& g) { laf.drawPresetBrowserBackground (g, browser); })));

    laf.backgroundColour = juce::Colour (0xff204060);
    const auto painted = renderImage (200, 100, [&] (juce::Graphics& g) { laf.drawPresetBrowserBackground (g, browser); });
    EXPECT_EQ (painted.getPixelAt (100, 99).getAlpha(), 0xff);
    // A flat fill would give equal rows. The top row has to be brighter than the bottom one, so
    // the background is shaded downwards.
    EXPECT_GT (painted.getPixelAt (100, 0).getBrightness(), painted.getPixelAt (100, 99).getBrightness());
}

TEST (PresetBrowserLookAndFeel, TagsFillsOutlinesAndTheMendedName)
{
    DefaultPresetBrowserLookAndFeel laf;
    juce::Component tagButton;
    const juce::Rectangle<int> position (0, 0, 100, 28);

    const auto draw = [&] (bool blinking, bool active, bool selected, const juce::String& name)
    {
        return renderImage (100, 28, [&] (juce::Graphics& g)
                            { laf.drawPresetBrowserTag (g, tagButton, false, blinking, active, selected, name, position); });
    };

    EXPECT_TRUE (sameImage (draw (false, true, false, "Agressive"), draw (false, true, false, "Aggressive")));
    // A name that is not mended must look different. This shows that the text reaches the image,
    // without which the comparison above would pass for any two names.
    EXPECT_FALSE (sameImage (draw (false, true, false, "Agressiv"), draw (false, true, false, "Aggressive")));

    // Selected, blinking and active: the fill at alpha 0.6, outlined once
    // 1.0 thick in the highlight and once 2.0 thick in the text colour.
    const auto tag = draw (true, true, true, "Pad");
    const auto inside = tag.getPixelAt (12, 14);
    // 0.6 x 255 = 153, and red 0xff with green 0xa8 is the default highlight colour, which the
    // fill takes its hue from.
    EXPECT_NEAR (inside.getAlpha(), 153, 2);
    EXPECT_NEAR (inside.getRed(), 0xff, 2);
    EXPECT_NEAR (inside.getGreen(), 0xa8, 3);
    const auto edge = tag.getPixelAt (50, 1);
    EXPECT_GT (edge.getAlpha(), 200);
    // The highlight has green 0xa8 and the text colour 0xff, so more green here than inside shows
    // that the outline in the text colour lies on top.
    EXPECT_GT (edge.getGreen(), inside.getGreen());
    EXPECT_EQ (matchesReference (tag, "preset-tag-selected-blinking"), "");

    const auto plain = draw (false, false, false, "Pad").getPixelAt (12, 14);
    // A tag with no state set still has a faint fill: 26 of 255 is about a tenth.
    EXPECT_NEAR (plain.getAlpha(), 26, 2);
}

TEST (PresetBrowserLookAndFeel, IconsByIdAndTheSearchBar)
{
    DefaultPresetBrowserLookAndFeel laf;

    for (const auto* id : { "searchIcon", "favorite_on", "favorite_off" })
        EXPECT_FALSE (laf.createIcon (id).isEmpty()) << id;

    // Ids have to be spelt exactly; an unknown one gives an empty path.
    EXPECT_TRUE (laf.createIcon ("favourite_on").isEmpty());
    EXPECT_TRUE (laf.createIcon ("").isEmpty());

    juce::Component bar;
    const auto search = renderImage (200, 28, [&] (juce::Graphics& g) { laf.drawPresetBrowserSearchBar (g, bar, { 0, 0, 200, 28 }); });
    EXPECT_EQ (matchesReference (search, "preset-search-bar"), "");

    // An icon request that gives nothing leaves only the outline.
    struct NoIcons : public DefaultPresetBrowserLookAndFeel
    {
        // The search bar gets its icon through this virtual method, so the override reaches it,
        // and the bar has to cope with an empty path.
        juce::Path createIcon (const juce::String&) override { return {}; }
    } noIcons;

    const auto outlineOnly = renderImage (200, 28, [&] (juce::Graphics& g) { noIcons.drawPresetBrowserSearchBar (g, bar, { 0, 0, 200, 28 }); });
    EXPECT_EQ (outlineOnly.getPixelAt (15, 14).getAlpha(), 0);
    EXPECT_GT (search.getPixelAt (1, 14).getAlpha(), 0);

    const auto stars = renderImage (60, 28, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        for (auto [id, x] : { std::pair<const char*, float> { "favorite_on", 4.0f }, { "favorite_off", 32.0f } })
        {
            auto p = laf.createIcon (id);
            // Each star keeps its proportions inside 20 x 20 pixels, one from x = 4 to 24 and the
            // other from 32 to 52, so they cannot overlap.
            p.applyTransform (p.getTransformToScaleToFit ({ x, 4.0f, 20.0f, 20.0f }, true));
            g.fillPath (p);
        }
    });
    EXPECT_EQ (matchesReference (stars, "preset-favourite-stars"), "");
}

TEST (PresetBrowserLookAndFeel, ListRowsColumnsAndTheDialog)
{
    DefaultPresetBrowserLookAndFeel laf;
    laf.font = getLatoRegular (15.0f);
    juce::Component column;

    // The column index comes last here, while the drawing method takes it right after the
    // component; the 0 that follows it there is the same for these rows.
    const auto row = [&] (bool selected, bool deleteMode, bool hover, int columnIndex)
    {
        return renderImage (200, 30, [&] (juce::Graphics& g)
        {
            laf.drawPresetBrowserListItem (g, column, columnIndex, 0, "Warm Pad", { 0, 0, 200, 30 }, selected, deleteMode, hover);
        });
    };

    // A row that is not selected gets no fill, even under the mouse.
    const auto hovered = row (false, false, true, 1);
    EXPECT_EQ (hovered.getPixelAt (190, 2).getAlpha(), 0);
    // The selection fill has an alpha of about 0.3: 0.3 x 255 = 76.5.
    EXPECT_NEAR (row (true, false, false, 1).getPixelAt (190, 1).getAlpha(), 76, 3);
    EXPECT_EQ (matchesReference (row (true, true, true, 2), "preset-row-selected-delete"), "");

    const auto empty = renderImage (200, 120, [&] (juce::Graphics& g)
                                    { laf.drawPresetBrowserColumnBackground (g, column, 0, { 0, 0, 200, 120 }, {}); });
    EXPECT_EQ (empty.getPixelAt (100, 60).getAlpha(), 0);
    const auto withText = renderImage (200, 120, [&] (juce::Graphics& g)
                                       { laf.drawPresetBrowserColumnBackground (g, column, 0, { 0, 0, 200, 120 }, "No presets"); });
    EXPECT_EQ (matchesReference (withText, "preset-column-empty-text"), "");

    juce::Component dialog;
    const auto modal = renderImage (400, 260, [&] (juce::Graphics& g)
    {
        laf.drawPresetBrowserDialog (g, dialog, { 100, 120, 200, 80 }, { 100, 150, 200, 30 }, "Rename preset",
                                     "Enter the new name");
    });
    // This corner lies outside both rectangles, and the dialog component was given no size, so the
    // dimming has to cover the whole drawing area and not the bounds of any of them.
    EXPECT_EQ (modal.getPixelAt (2, 2).getARGB(), 0xb2000000u);
    EXPECT_EQ (matchesReference (modal, "preset-dialog"), "");

    juce::TextButton button ("Save");
    button.setSize (80, 26);
    button.setToggleState (true, juce::dontSendNotification);
    const auto pressed = renderImage (80, 26, [&] (juce::Graphics& g)
    {
        // The background goes first because the text is drawn over it; both calls need the same
        // mouse-over and pressed flags to match.
        laf.drawButtonBackground (g, button, {}, true, true);
        laf.drawButtonText (g, button, true, true);
    });
    EXPECT_EQ (matchesReference (pressed, "preset-button-pressed"), "");
}

} // namespace
} // namespace vantor
