// A markdown panel in the scripted interface, through the test bundle and
// corvane-host: tools/data/test-interface-markdown-panel.json fills its
// 600 x 400 front interface with a floating tile of "ContentType"
// "MarkdownPanel" whose "CustomContent" is a headline, a paragraph with a
// link and a list of two items. The snapshot shows the headline (in the
// panel's headline colour), the paragraph and the list, matches its stored
// PNG (the harness's tolerance: 16 per channel, 0.2 % of the pixels), and
// the plug-in's state saved and restored gives the same picture.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

// Pixels of the area near the colour.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance = 40)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += std::abs (p.getRed() - c.getRed()) <= tolerance && std::abs (p.getGreen() - c.getGreen()) <= tolerance
                         && std::abs (p.getBlue() - c.getBlue()) <= tolerance
                     ? 1
                     : 0;
        }

    return n;
}

// The first and last rows of the area with a pixel near the colour.
juce::Range<int> rowsWith (const juce::Image& image, juce::Colour c)
{
    int first = -1, last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        if (countNear (image, { 0, y, image.getWidth(), 1 }, c) > 0)
        {
            first = first < 0 ? y : first;
            last = y;
        }

    return { first, last + 1 };
}

} // namespace

TEST (MarkdownPanelE2E, AScriptTileShowsItsFixedText)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset scope (dataFile ("test-interface-markdown-panel.json").getFullPathName());
    const auto home = vantor::test::testHome();
    const auto plugin = testBundle().getFullPathName();
    const auto shots = home.getChildFile ("shots");
    shots.createDirectory();

    const auto png = shots.getChildFile ("markdown-panel.png");
    const auto run = vantor::test::runSnapshotCommand (
        { CORVANE_HOST_PATH, "snapshot", "--plugin", plugin, "--out", png.getFullPathName(), "--settle", "800" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("console error")) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 600);
    ASSERT_EQ (image.getHeight(), 400);

    // The headline in the headline colour above the white paragraph and
    // list, all in the page's left part.
    const auto headline = rowsWith (image, juce::Colour (0xff90ffb1));
    const auto text = rowsWith (image.getClippedImage ({ 0, headline.getEnd() + 4, 600, 400 - headline.getEnd() - 4 }),
                                juce::Colours::white);
    ASSERT_FALSE (headline.isEmpty());
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GT (countNear (image, { 0, headline.getStart(), 600, headline.getLength() }, juce::Colour (0xff90ffb1)), 150);
    EXPECT_GT (countNear (image, { 0, headline.getEnd() + 4, 600, 400 - headline.getEnd() - 4 }, juce::Colours::white), 150);

    // Three lines of text below the headline (paragraph, two list rows):
    // the white rows span well over two line heights.
    EXPECT_GT (text.getLength(), 60);

    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            home.getChildFile ("snapshots"), "markdown-panel"),
               juce::String());

    // The state saved and restored shows the same.
    const auto state = home.getChildFile ("markdown-panel.state");
    const auto saved = vantor::test::runChild ({ CORVANE_HOST_PATH, "state", "--plugin", plugin, "--save", state.getFullPathName() });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    const auto restoredPng = shots.getChildFile ("markdown-panel-restored.png");
    const auto restored = vantor::test::runSnapshotCommand ({ CORVANE_HOST_PATH, "snapshot", "--plugin", plugin, "--state-in",
                                                              state.getFullPathName(), "--out", restoredPng.getFullPathName(),
                                                              "--settle", "800" });
    ASSERT_EQ (restored.exitCode, 0) << restored.output;

    const auto again = juce::ImageFileFormat::loadFrom (restoredPng);
    ASSERT_TRUE (again.isValid());
    const auto d = vantor::test::compareImages (again.convertedToFormat (juce::Image::ARGB), image, vantor::test::snapshotTolerance.channel);
    EXPECT_TRUE (vantor::test::isWithin (d, vantor::test::snapshotTolerance))
        << d.pixelsOutside << " of " << d.totalPixels << " pixels differ";
}
