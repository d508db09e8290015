// A scripted interface styled by a style sheet, through the test bundle and
// the harness: tools/data/test-interface-css.json is a 600 x 300 front
// interface whose one local look-and-feel (Content.createLocalLookAndFeel
// with an inline style sheet) is given to a button "B" (20, 20, 120 x 40:
// red, 6 px corners, orange while hovered, dark red while pressed), a knob
// "K" (180, 20, 160 x 50; a plug-in parameter stored at 0.75; a green
// "::before" bar as wide as var(--value) of the knob) and a combo box "C"
// (380, 20, 160 x 32: blue), whose popup menu has sheets of its own.
//
// tools/data/test-interface-css-data.json is a 600 x 300 front interface
// with a slider pack "P" (20, 20, 320 x 200; 8 bars holding 0 ... 0.875 in
// eighths) whose bars are drawn from a sheet: each bar's "::before" is a
// green block as high as the bar's value.
//
// The snapshots are compared with tests/e2e/data (ImageComparison.h's
// snapshot tolerance: 16 per channel on all but 0.2 % of the pixels;
// CORVANE_UPDATE_SNAPSHOTS=1 rewrites them, to be looked at) and probed at
// the pixels the sheet decides.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vantor::test::bundle;

namespace
{

juce::File referenceFolder()
{
    return juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data");
}

struct CssPreset
{
    const ScopedTestPreset preset { dataFile ("test-interface-css.json").getFullPathName() };
};

struct CssDataPreset
{
    const ScopedTestPreset preset { dataFile ("test-interface-css-data.json").getFullPathName() };
};

// The snapshot command's picture (and the run), with the extra arguments.
std::pair<juce::Image, vantor::test::ChildRun> snapshot (const juce::String& name, const juce::StringArray& extra)
{
    const auto png = vantor::test::testHome().getChildFile ("css-shots").getChildFile (name + ".png");
    png.getParentDirectory().createDirectory();
    png.deleteFile();

    juce::StringArray args { "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(),
                             "--settle", "500", "--still", "3000" };
    args.addArray (extra);

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost (args);
    }

    return { juce::ImageFileFormat::loadFrom (png), run };
}

juce::String matchesReference (const juce::Image& image, const juce::String& name)
{
    return vantor::test::checkAgainstReference (image, referenceFolder(), vantor::test::testHome().getChildFile ("snapshots"),
                                                name, vantor::test::snapshotTolerance);
}

bool near (juce::Colour c, juce::uint32 expected, int tolerance = 16)
{
    const juce::Colour e (expected);
    return std::abs (c.getRed() - e.getRed()) <= tolerance && std::abs (c.getGreen() - e.getGreen()) <= tolerance
           && std::abs (c.getBlue() - e.getBlue()) <= tolerance;
}

// The last x along K's top row (y 20, from x 180) that is green.
int greenBarEnd (const juce::Image& image)
{
    int last = -1;

    for (int x = 180; x < 340; ++x)
        if (near (image.getPixelAt (x, 20), 0xff00ff00))
            last = x;

    return last;
}

// The green height of each of P's 8 bars (40 wide, from x 20), measured
// from the pack's bottom (y 220) along the bar's middle.
juce::Array<int> barHeights (const juce::Image& image)
{
    juce::Array<int> heights;

    for (int i = 0; i < 8; ++i)
    {
        const auto x = 20 + i * 40 + 20;
        int top = 220;

        for (int y = 219; y >= 20; --y)
            if (near (image.getPixelAt (x, y), 0xff00ff00))
                top = y;

        heights.add (220 - top);
    }

    return heights;
}

} // namespace

TEST (InterfaceCssBundle, TheSliderPacksBarsAreDrawnFromTheSheet)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const CssDataPreset preset;
    const auto [image, run] = snapshot ("interface-css-data", {});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (image.isValid()) << run.output;

    // Each bar is its value times the pack's height (within a pixel).
    const auto heights = barHeights (image);

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (heights[i], i * 25, 1) << "bar " << i;

    EXPECT_EQ (matchesReference (image, "interface-css-data"), "");

    // Saved and restored, the pack looks the same.
    const auto state = vantor::test::testHome().getChildFile ("interface-css-data.state");
    state.deleteFile();
    const auto save = runHost ({ "state", "--plugin", testBundle().getFullPathName(), "--save", state.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;

    const auto [restored, restoredRun] = snapshot ("interface-css-data-restored", { "--state-in", state.getFullPathName() });
    ASSERT_EQ (restoredRun.exitCode, 0) << restoredRun.output;
    EXPECT_EQ (barHeights (restored), heights);

    const auto d = vantor::test::compareImages (restored.convertedToFormat (juce::Image::ARGB),
                                                image.convertedToFormat (juce::Image::ARGB),
                                                vantor::test::snapshotTolerance.channel);
    EXPECT_TRUE (vantor::test::isWithin (d, vantor::test::snapshotTolerance))
        << d.pixelsOutside << " pixels off by up to " << d.largestChannelDifference;
}

TEST (InterfaceCssBundle, TheStyleSheetDrawsTheButtonTheKnobAndTheComboBox)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const CssPreset preset;
    const auto [image, run] = snapshot ("interface-css", {});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (image.isValid()) << run.output;
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 600, 300));

    EXPECT_EQ (matchesReference (image, "interface-css"), "");

    // B: red 4 px inside its left edge at half its height; its corner is not
    // (the radius).
    EXPECT_TRUE (near (image.getPixelAt (24, 40), 0xffff0000)) << image.getPixelAt (24, 40).toDisplayString (true);
    EXPECT_FALSE (near (image.getPixelAt (20, 20), 0xffff0000)) << image.getPixelAt (20, 20).toDisplayString (true);

    // K: the green bar ends at 75 % of the knob's width (within a pixel).
    EXPECT_NEAR (greenBarEnd (image) + 1, 180 + 120, 1);

    // C: blue 4 px inside its right edge at half its height.
    EXPECT_TRUE (near (image.getPixelAt (536, 36), 0xff0000ff)) << image.getPixelAt (536, 36).toDisplayString (true);

    // A host's value moves the bar.
    const auto [quarter, quarterRun] = snapshot ("interface-css-quarter", { "--set", "K=0.25" });
    ASSERT_EQ (quarterRun.exitCode, 0) << quarterRun.output;
    EXPECT_NEAR (greenBarEnd (quarter) + 1, 180 + 40, 1);
}

TEST (InterfaceCssBundle, TheButtonShowsItsHoverAndPressedRules)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const CssPreset preset;
    const auto dir = vantor::test::testHome().getChildFile ("css-mouse");
    dir.createDirectory();
    const auto hoverPng = dir.getChildFile ("hover.png");
    const auto pressPng = dir.getChildFile ("press.png");

    // The pointer over B at 0 ms (pictured at 400 ms), pressed at 500 ms
    // (pictured at 1200 ms), released at 1500 ms and moved away.
    const auto [released, run] = snapshot ("interface-css-released",
                                           { "--move", "80,40", "--shot", "400:" + hoverPng.getFullPathName(),
                                             "--press", "80,40@1000", "--shot", "1200:" + pressPng.getFullPathName(),
                                             "--release", "80,40", "--move", "300,250" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto hover = juce::ImageFileFormat::loadFrom (hoverPng);
    const auto press = juce::ImageFileFormat::loadFrom (pressPng);
    ASSERT_TRUE (hover.isValid() && press.isValid()) << run.output;

    EXPECT_TRUE (near (hover.getPixelAt (24, 40), 0xffff8000)) << hover.getPixelAt (24, 40).toDisplayString (true);
    EXPECT_TRUE (near (press.getPixelAt (24, 40), 0xff800000)) << press.getPixelAt (24, 40).toDisplayString (true);
    EXPECT_TRUE (near (released.getPixelAt (24, 40), 0xffff0000)) << released.getPixelAt (24, 40).toDisplayString (true);

    EXPECT_EQ (matchesReference (hover, "interface-css-hover"), "");
    EXPECT_EQ (matchesReference (press, "interface-css-pressed"), "");
}

TEST (InterfaceCssBundle, TheComboBoxPopupOpensFromTheSheetedLook)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // A click on C opens its menu (a window of its own) and the pointer
    // over the first item; Escape closes it. The menu's items are drawn by
    // the same look-and-feel (its drawing is shown in the in-process tests).
    const CssPreset preset;
    const auto [image, run] = snapshot ("interface-css-after-popup",
                                        { "--click", "460,36", "--await-window", "5000", "--move", "460,70",
                                          "--key", "Escape", "--move", "300,250" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (near (image.getPixelAt (536, 36), 0xff0000ff));
}

// The menu's window shows long before the 5 s allowed: the session ends
// earlier by what that saved, yet a shot at the session's nominal end is
// still taken at its time.
TEST (InterfaceCssBundle, AShotAfterWhatAnAwaitedWindowSavedIsStillTaken)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const CssPreset preset;
    const auto late = vantor::test::testHome().getChildFile ("css-shots").getChildFile ("after-the-saved-time.png");
    late.getParentDirectory().createDirectory();
    late.deleteFile();
    const auto [image, run] = snapshot ("interface-css-late-shot",
                                        { "--click", "460,36", "--await-window", "5000", "--key", "Escape", "--move", "300,250",
                                          "--shot", "5000:" + late.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto shot = juce::ImageFileFormat::loadFrom (late);
    ASSERT_TRUE (shot.isValid()) << "no picture at 5000 ms: " << run.output;
    EXPECT_EQ (shot.getBounds(), image.getBounds());
}

TEST (InterfaceCssBundle, AStateSavedAndRestoredGivesTheSameSnapshot)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const CssPreset preset;
    const auto state = vantor::test::testHome().getChildFile ("interface-css.state");
    state.deleteFile();

    const auto save = runHost ({ "state", "--plugin", testBundle().getFullPathName(), "--set", "K=0.5", "--save",
                                 state.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;

    const auto [direct, directRun] = snapshot ("interface-css-half", { "--set", "K=0.5" });
    const auto [restored, restoredRun] = snapshot ("interface-css-restored", { "--state-in", state.getFullPathName() });
    ASSERT_EQ (directRun.exitCode, 0) << directRun.output;
    ASSERT_EQ (restoredRun.exitCode, 0) << restoredRun.output;

    EXPECT_NEAR (greenBarEnd (restored) + 1, 180 + 80, 1);

    const auto d = vantor::test::compareImages (restored.convertedToFormat (juce::Image::ARGB),
                                                direct.convertedToFormat (juce::Image::ARGB),
                                                vantor::test::snapshotTolerance.channel);
    EXPECT_TRUE (vantor::test::isWithin (d, vantor::test::snapshotTolerance))
        << d.pixelsOutside << " pixels off by up to " << d.largestChannelDifference;
}
