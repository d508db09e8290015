// A preset browser drawn by the interface script, through the test bundle
// and corvane-host: tools/data/test-interface-presetbrowser.json fills its
// 600 x 360 front interface with a floating tile showing the
// "PresetBrowser" panel (three columns) and registers, on its global
// script look-and-feel, drawings of the browser's background (dark blue),
// its column panels (rounded, lighter, with the empty-column text), its
// rows (boxes, the selected one amber) and its search icon (green). With
// two banks of user presets in the test home the snapshot shows the
// script's colours where the default drawing has none, and matches its
// stored PNG (the harness's tolerance: 16 per channel, 0.2 % of the
// pixels).

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

int countColour (const juce::Image& image, juce::uint32 argb, int tolerance = 6)
{
    const juce::Colour c (argb);
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (std::abs (p.getRed() - c.getRed()) <= tolerance && std::abs (p.getGreen() - c.getGreen()) <= tolerance
                && std::abs (p.getBlue() - c.getBlue()) <= tolerance)
                ++n;
        }
    }

    return n;
}

} // namespace

TEST (PresetBrowserLafE2E, TheScriptDrawsTheBrowserItOffers)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset scope (dataFile ("test-interface-presetbrowser.json").getFullPathName());
    const auto home = vantor::test::testHome();
    const auto plugin = testBundle().getFullPathName();

    // A first run makes the product's folders; the user presets go into its
    // "User Presets".
    const auto first = vantor::test::runChild ({ CORVANE_HOST_PATH, "state", "--plugin", plugin, "--save",
                                                 home.getChildFile ("browser.state").getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.output;

    juce::File presets;

    for (const auto& d : home.findChildFiles (juce::File::findDirectories, true, "User Presets"))
        presets = d;

    ASSERT_TRUE (presets.isDirectory()) << "no user-preset folder under " << home.getFullPathName();

    for (const auto* path : { "Keys/Bright/Glass.preset", "Keys/Bright/Bell.preset", "Keys/Soft/Felt.preset", "Pads/Warm/Night Sky.preset" })
    {
        const auto f = presets.getChildFile (path);
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset/>\n"));
    }

    const auto png = home.getChildFile ("shots").getChildFile ("preset-browser-laf.png");
    png.getParentDirectory().createDirectory();
    const auto run = vantor::test::runSnapshotCommand (
        { CORVANE_HOST_PATH, "snapshot", "--plugin", plugin, "--out", png.getFullPathName(), "--settle", "800" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("console error")) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 600);
    EXPECT_EQ (image.getHeight(), 360);

    // The script's ground, column panels and rows are there.
    EXPECT_GT (countColour (image, 0xFF1B2838), 5000) << "the background";
    EXPECT_GT (countColour (image, 0xFF2A4058), 5000) << "the column panels";
    EXPECT_GT (countColour (image, 0xFF3E6A90), 200) << "the rows";

    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            home.getChildFile ("snapshots"), "preset-browser-laf"),
               juce::String());
}
