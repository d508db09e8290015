// A nested tile layout in the built test bundle: tools/data/test-tiles.json
// fills its 600 x 300 front interface with a column container (tiles side
// by side) holding a spacer 200 pixels wide (0xff993333) and a row
// container (tiles stacked) whose upper third is a spacer (0xff339933) and
// whose lower two thirds are a tab container with the spacers "Blue"
// (0xff333399, shown) and "Yellow" (0xff999933). The editor's picture matches the stored one (the snapshot
// tolerance of ImageComparison.h: 16 per channel on all but 0.2 % of the
// pixels; CORVANE_UPDATE_SNAPSHOTS=1 rewrites it, to be looked at), and so
// does the picture of an instance restored from the state the host saved.
// A click on the tab "Yellow" (its button at 300 to 380, 130 to 150) shows
// that spacer in the tab container.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

} // namespace

TEST (TileLayoutBundle, TheNestedLayoutShowsAndComesBackTheSameFromTheHostState)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-tiles.json").getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("tiles");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto shown = folder.getChildFile ("shown.png"), restored = folder.getChildFile ("restored.png");
    const auto otherTab = folder.getChildFile ("other-tab.png");
    const auto state = folder.getChildFile ("tiles.state");

    const auto first = vantor::test::runSnapshotCommand ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(),
                                                           "--settle", "500", "--out", shown.getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.output;

    const auto save = runHost ({ "state", "--plugin", testBundle().getFullPathName(), "--save", state.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;

    const auto second = vantor::test::runSnapshotCommand ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(),
                                                            "--settle", "500", "--state-in", state.getFullPathName(),
                                                            "--out", restored.getFullPathName() });
    ASSERT_EQ (second.exitCode, 0) << second.output;

    const auto third = vantor::test::runSnapshotCommand ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(),
                                                           "--settle", "500", "--click", "320,140@600", "--out", otherTab.getFullPathName() });
    ASSERT_EQ (third.exitCode, 0) << third.output;

    const auto image = juce::ImageFileFormat::loadFrom (shown);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 600, 300));

    // Each tile's middle shows its colour.
    struct Tile { const char* name; juce::Point<int> at; juce::uint32 colour; };
    const Tile tiles[] = {
        { "the fixed spacer", { 100, 150 }, 0xff993333 },
        { "the upper third", { 400, 40 }, 0xff339933 },
        { "the shown tab", { 400, 230 }, 0xff333399 },
    };

    for (const auto& t : tiles)
        EXPECT_TRUE (near (image.getPixelAt (t.at.x, t.at.y), juce::Colour (t.colour), 8))
            << t.name << ": " << image.getPixelAt (t.at.x, t.at.y).toString();

    const auto clicked = juce::ImageFileFormat::loadFrom (otherTab);
    ASSERT_TRUE (clicked.isValid());
    EXPECT_TRUE (near (clicked.getPixelAt (400, 230), juce::Colour (0xff999933), 8)) << clicked.getPixelAt (400, 230).toString();
    EXPECT_TRUE (near (clicked.getPixelAt (100, 150), juce::Colour (0xff993333), 8)) << clicked.getPixelAt (100, 150).toString();

    const auto snapshots = vantor::test::testHome().getChildFile ("snapshots");
    const auto reference = juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data");
    EXPECT_EQ (vantor::test::checkSnapshot (shown, reference, snapshots, "tiles-nested"), juce::String());
    EXPECT_EQ (vantor::test::checkSnapshot (restored, reference, snapshots, "tiles-nested"), juce::String())
        << "the restored instance shows the same layout";
    EXPECT_EQ (vantor::test::checkSnapshot (otherTab, reference, snapshots, "tiles-other-tab"), juce::String());
}
