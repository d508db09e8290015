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
//
// Layout editing through the built bundle: tools/data/test-tiles-edit.json
// fills the interface with a dynamic column container of a red and a green
// spacer, shown in layout mode (the test bundle's CORVANE_TEST_LAYOUT_MODE:
// the product's interface has no way into it). A click on the container
// tile's move button (582 to 598 in its title strip, over which the fold
// button lies across the whole strip) opens the move menu below it; a click
// on its "Edit JSON" opens the JSON editor of the container's layout in the
// root's popup. Neither folds the column, and the picture matches the
// stored one. Text typed into the editor (all of it replaced by "{}", a
// layout without content) changes nothing until "Apply" (at 530 to 580, 258
// to 280) is clicked; then the column holds no spacer any more. (The editor
// applies what the panel reads: its content and settings; a changed "Type"
// is not read, a panel keeps its kind.)

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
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

TEST (TileLayoutBundle, TheMoveButtonOpensTheMoveMenuWhoseEditJsonShowsTheLayoutsEditor)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-tiles-edit.json").getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("tiles-edit");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto png = folder.getChildFile ("json-editor.png");

    const auto run = vantor::test::runChild (
        vantor::test::onOwnDisplay ({ "env", juce::String (vantor::test::testLayoutModeVariable) + "=1", CORVANE_HOST_PATH, "snapshot",
                                      "--plugin", testBundle().getFullPathName(), "--settle", "800", "--click", "590,8@1000",
                                      "--click", "640,56@1000", "--out", png.getFullPathName() }),
        120000);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid()) << run.output;

    // The column is still there (not folded: red on the left under the
    // layout mode's veil), and the editor's text area stands over the right.
    const auto left = image.getPixelAt (100, 150);
    EXPECT_GT (left.getRed(), left.getGreen() + 40) << left.toString();
    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), "tiles-edit-json-editor"),
               juce::String());
}

TEST (TileLayoutBundle, AnEditedLayoutShowsOnceAppliedInTheJsonEditor)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-tiles-edit.json").getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("tiles-apply");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto typed = folder.getChildFile ("typed.png");
    const auto applied = folder.getChildFile ("applied.png");

    const auto run = vantor::test::runChild (
        vantor::test::onOwnDisplay ({ "env", juce::String (vantor::test::testLayoutModeVariable) + "=1", CORVANE_HOST_PATH, "snapshot",
                                      "--plugin", testBundle().getFullPathName(), "--settle", "800", "--click", "590,8@1000",
                                      "--click", "640,56@1000", "--click", "420,150@500", "--key", "ctrl+a@300", "--key",
                                      "shift+braceleft@200", "--key", "shift+braceright@1500", "--shot", "4550:" + typed.getFullPathName(),
                                      "--click", "555,268@1000", "--out", applied.getFullPathName() }),
        120000);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto before = juce::ImageFileFormat::loadFrom (typed);
    const auto after = juce::ImageFileFormat::loadFrom (applied);
    ASSERT_TRUE (before.isValid() && after.isValid()) << run.output;

    // The red spacer on the left while the edit is only typed; none once
    // applied (the container's grey under the layout mode's veil).
    const auto left = before.getPixelAt (100, 150);
    EXPECT_GT (left.getRed(), left.getGreen() + 40) << "typed, not applied: " << left.toString();

    for (const auto& at : { juce::Point<int> (100, 150), juce::Point<int> (150, 250) })
    {
        const auto c = after.getPixelAt (at.x, at.y);
        EXPECT_LT (std::abs (c.getRed() - c.getGreen()), 12) << "applied, at " << at.toString() << ": " << c.toString();
    }
}
