// The MPE panel as a user meets it in the built test bundle:
// tools/data/test-interface-mpe.json fills a 600 x 300 front interface with
// the "MPEPanel" tile over the instrument of tools/data/test-mod-mpe.json
// with MPE off and its pressure modulator "Press" not connected. A click on
// "Enable MPE Mode" (the top row) switches MPE on and shows the empty list
// with "Add MPE Modulation"; a click on that opens the menu of unconnected
// modulators, where Down and Return choose "Press": its row shows with its
// gesture, mode, intensity, smoothing and default, its curve below. The
// menu is modal (its loop holds the plug-in's message thread): the keys
// reach it because the harness sends the actions on a thread of their own.
// The three pictures match the stored ones (ImageComparison.h's snapshot
// tolerance: 16 per channel on all but 0.2 % of the pixels;
// CORVANE_UPDATE_SNAPSHOTS=1 rewrites them, to be looked at).

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

TEST (MPEPanelInterfaceBundle, AClickSwitchesMpeOnAndTheMenuAddsARow)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-interface-mpe.json").getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("mpe-panel");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto off = folder.getChildFile ("off.png"), on = folder.getChildFile ("on.png"), row = folder.getChildFile ("row.png");

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = vantor::test::runHarnessCommand ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(), "--settle", "800",
                                        "--click", "300,16@800", "--click", "300,111@800", "--key", "Down@200", "--key", "Return@800",
                                        "--shot", "0:" + off.getFullPathName(), "--shot", "700:" + on.getFullPathName(),
                                        "--out", row.getFullPathName() });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto reference = juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data");
    const auto snapshots = vantor::test::testHome().getChildFile ("snapshots");
    EXPECT_EQ (vantor::test::checkSnapshot (off, reference, snapshots, "mpe-panel-off"), juce::String());
    EXPECT_EQ (vantor::test::checkSnapshot (on, reference, snapshots, "mpe-panel-on"), juce::String());
    EXPECT_EQ (vantor::test::checkSnapshot (row, reference, snapshots, "mpe-panel-row-added"), juce::String());
}
