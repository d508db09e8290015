// The preset browser's drawing: the look-and-feel lookup, the transparent
// background and renders of the whole browser compared with the PNGs in
// tests/ui/presets/images (per channel within 8, at most 0.5 % of the pixels
// outside; CORVANE_UPDATE_IMAGES=1 writes new references).

#include "core/files/ExpansionHandler.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/presets/PresetTagCache.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/ui/presets/PresetBrowserTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::PresetBrowserTest;

// Paints the component with its children into an image cleared to transparent, so a pixel that
// nothing paints keeps alpha 0, which the background test relies on. The software image type
// avoids the platform's native renderer, whose pixels could differ from the references.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Callers compare the result with an empty string, so on a mismatch the returned text appears in
// the failure message.
juce::String matchesReference (const juce::Image& image, const juce::String& name)
{
    return test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/presets/images"),
                                        test::testHome().getChildFile ("preset-browser-renders"), name);
}

TEST_F (PresetBrowserTest, TheLookAndFeelLookup)
{
    auto& b = makeBrowser();
    auto* embedded = &b.getPresetBrowserLookAndFeel();

    // A parent's look-and-feel without the interface changes nothing.
    juce::Component parent;
    juce::LookAndFeel_V4 plain;
    parent.setLookAndFeel (&plain);
    parent.addAndMakeVisible (b);
    EXPECT_EQ (&b.getPresetBrowserLookAndFeel(), embedded);

    // With no look-and-feel of its own the browser inherits the parent's plain one, which still
    // lacks the interface, so the embedded one must be returned.
    b.setLookAndFeel (nullptr);
    EXPECT_EQ (&b.getPresetBrowserLookAndFeel(), embedded);
    const auto withPlainParent = render (b);

    // One that implements it is used, by the browser and its children.
    DefaultPresetBrowserLookAndFeel product;
    product.highlightColour = juce::Colours::red;
    parent.setLookAndFeel (&product);
    // The cast picks the interface part of the object, as the lookup returns a reference to that
    // type and not to a juce::LookAndFeel.
    EXPECT_EQ (&b.getPresetBrowserLookAndFeel(), static_cast<PresetBrowserLookAndFeelMethods*> (&product));
    EXPECT_EQ (b.getTagList().getPresetBrowserLookAndFeel(), static_cast<PresetBrowserLookAndFeelMethods*> (&product));

    // The product look-and-feel is declared after the parent and is destroyed first, so the parent
    // has to let go of it here. The browser leaves the parent as well, because the last render
    // must come from a browser without one.
    parent.setLookAndFeel (nullptr);
    parent.removeChildComponent (&b);
    b.setLookAndFeel (nullptr);
    const auto alone = render (b);
    EXPECT_EQ (test::compareImages (alone, withPlainParent, 0).pixelsOutside, 0);
}

TEST_F (PresetBrowserTest, ATransparentBackgroundPaintsNothingBehindTheColumns)
{
    auto& b = makeBrowser();
    // The gap between the columns covers x = 271 to 274, so the pixel at x = 273 belongs to
    // neither. Asserting the layout first makes a moved column fail here and not as a puzzling
    // alpha value.
    ASSERT_EQ (column (0).getRight(), 271);
    ASSERT_EQ (column (1).getX(), 275);

    const auto transparent = render (b);
    EXPECT_EQ (transparent.getPixelAt (273, 300).getAlpha(), 0);
    EXPECT_EQ (transparent.getPixelAt (400, 497).getAlpha(), 0);

    PresetBrowser::Options o;
    o.backgroundColour = juce::Colour (0xff202020);
    b.setOptions (o);
    EXPECT_TRUE (b.isOpaque());
    EXPECT_EQ (render (b).getPixelAt (273, 300).getAlpha(), 0xff);
}

TEST_F (PresetBrowserTest, RendersOfTheBrowser)
{
    PresetFileUtils::writeTags (preset ("Pads/Warm/Night Sky"), { "Dark" });
    PresetFileUtils::writeTags (preset ("Pads/Warm/Amber"), { "Dark", "Bright" });
    root.getChildFile ("db.json").replaceWithText ("{ \"Pads_Warm_Amber\": { \"Favorite\": true } }");
    PresetFileUtils::writeNotes (preset ("Pads/Warm/Amber"), "Warm and slow");

    PresetBrowser::Options o;
    o.backgroundColour = juce::Colour (0xff1a1a1a);
    auto& b = makeBrowser (o);

    const auto amber = preset ("Pads/Warm/Amber");
    presets().loadPresetFile (amber);
    ASSERT_TRUE (waitForCurrentFile (amber));
    // Night Sky and Amber both carry "Dark", so the filter leaves two rows.
    b.getTagList().toggleTag (b.getTagList().getTag ("Dark"));
    ASSERT_EQ (column (2).getModel().getNumRows(), 2);

    const auto image = render (b);
    EXPECT_EQ (matchesReference (image, "preset-browser"), juce::String());

    // One column after the library column.
    const auto folder = test::expansionFolderOf (machine);
    test::writeFileBasedExpansion (folder, "Alpha", "Alpha");
    test::writeFileBasedExpansion (folder, "Beta", "Beta");
    p->getExpansionHandler().scanExpansionFolder();
    ASSERT_EQ (p->getExpansionHandler().getNumExpansions(), 2);

    // Toggling the tag a second time switches the filter off again for the next picture.
    b.getTagList().toggleTag (b.getTagList().getTag ("Dark"));
    o.numColumns = 1;
    o.showExpansionsAsColumn = true;
    // One ratio for the library column and one for the single preset column.
    o.columnWidthRatios = { 0.3, 0.7 };
    b.setOptions (o);
    EXPECT_EQ (matchesReference (render (b), "preset-browser-libraries"), juce::String());
}

} // namespace
} // namespace vantor
