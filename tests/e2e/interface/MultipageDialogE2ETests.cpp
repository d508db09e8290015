// A script multi-page dialog through the built test bundle:
// tools/data/test-multipage.json is a 600 x 400 front interface filled by a
// spacer tile in 0xff336699, with a knob "K" connected to the test sine's
// "Gain" (stored at 1) and a ScriptMultipageDialog "D" over the whole
// interface (600 x 400) whose onInit adds two pages (a text button "Set K"
// on the first, bound to a function that sets K to 0.5 and calls changed; a
// text input on the second), the header "Test dialog", and shows it.
//
// The editor's snapshot (`corvane-host snapshot`) matches
// tests/e2e/data/multipage-dialog.png within ImageComparison.h's snapshot
// tolerance (16 per channel on all but 0.2 % of the pixels); beside the
// 500 x 400 dialog in the middle the interface shows under black at alpha
// 0xE6 (each channel times 25 / 255, within 2). In the editor, a click on
// "Set K", then "Next" and "Finish" close the dialog (the interface shows
// again, no backdrop over it: "visible" went false) and note 69 plays
// 6.02 dB below the level it plays at before (within 0.1 dB). Twenty
// instances made and deleted with the dialog open pass (the AddressSanitizer
// build runs the same test).

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

const juce::Colour background (0xff336699);

bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
           && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

// The background under black at alpha 0xE6: each channel times 25 / 255.
juce::Colour darkened (juce::Colour c)
{
    const auto scale = [] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (v * 25.0 / 255.0); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()));
}

struct MultipagePreset
{
    const ScopedTestPreset preset { dataFile ("test-multipage.json").getFullPathName() };
};

} // namespace

TEST (MultipageDialogBundle, TheDialogShowsOverTheDarkenedInterface)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const MultipagePreset preset;
    const auto home = vantor::test::testHome();
    const auto png = home.getChildFile ("shots").getChildFile ("multipage-dialog.png");
    png.getParentDirectory().createDirectory();

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost ({ "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(), "--settle",
                         "500", "--still", "3000" });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            home.getChildFile ("snapshots"), "multipage-dialog"),
               juce::String());

    const auto shown = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 600);
    EXPECT_EQ (shown.getHeight(), 400);

    // Beside the dialog (50 pixels on either side; the knob sits at 20, 20).
    for (const auto p : { juce::Point<int> { 5, 200 }, { 45, 399 }, { 10, 120 }, { 555, 10 }, { 575, 200 }, { 599, 399 } })
        EXPECT_TRUE (near (shown.getPixelAt (p.x, p.y), darkened (background), 2))
            << p.toString() << ": " << shown.getPixelAt (p.x, p.y).toString();

    // The dialog itself is no darkened background.
    EXPECT_FALSE (near (shown.getPixelAt (300, 250), darkened (background), 4));
}

TEST (MultipageDialogBundle, TheButtonsCallbackSetsTheKnobAndFinishClosesTheDialog)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const MultipagePreset preset;
    const auto home = vantor::test::testHome();

    juce::AudioBuffer<float> full;
    {
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        full = renderNote (*plugin);
    }

    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);

    vantor::harness::EditorSession session;
    session.settleMs = 2500; // the backdrop builds its dialog after the editor opens: a loaded machine needs the time

    // "Set K" on the first page, "Next", then "Finish" on the last page
    // (the dialog finishes 600 ms after it).
    for (const auto p : { juce::Point<int> { 340, 193 }, { 481, 350 }, { 481, 350 } })
    {
        vantor::harness::EditorAction click;
        click.kind = vantor::harness::EditorAction::Kind::click;
        click.position = p;
        click.waitMs = 800;
        session.actions.push_back (click);
    }

    vantor::harness::EditorAction wait;
    wait.kind = vantor::harness::EditorAction::Kind::wait;
    wait.waitMs = 1000;
    session.actions.push_back (wait);

    session.finalPicture = home.getChildFile ("shots").getChildFile ("multipage-finished.png");
    session.finalPicture.getParentDirectory().createDirectory();
    session.stillMs = 3000;

    {
        const vantor::test::SnapshotLock displayLock;
        juce::String error;
        ASSERT_TRUE (plugin->runEditorSession (session, error)) << error;
    }

    // The dialog and its backdrop went: the interface in its own colour.
    const auto after = juce::ImageFileFormat::loadFrom (session.finalPicture);
    ASSERT_TRUE (after.isValid());

    for (const auto p : { juce::Point<int> { 300, 250 }, { 5, 200 }, { 575, 390 } })
        EXPECT_TRUE (near (after.getPixelAt (p.x, p.y), background, 2)) << p.toString() << ": " << after.getPixelAt (p.x, p.y).toString();

    const auto set = renderNote (*plugin);
    const auto atFull = steadyLevels (full);
    const auto atSet = steadyLevels (set);

    for (int ch = 0; ch < 2; ++ch)
    {
        ASSERT_GT (atFull[(size_t) ch], 0.1f) << ch;
        EXPECT_NEAR (20.0 * std::log10 (atSet[(size_t) ch] / atFull[(size_t) ch]), -6.02, 0.1) << ch;
    }
}

TEST (MultipageDialogBundle, InstancesWithTheDialogOpenAreMadeAndDeleted)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const MultipagePreset preset;
    const auto run = runHost ({ "cycles", "--plugin", testBundle().getFullPathName(), "--count", "20", "--editor", "--settle", "200" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
}
