// The broadcaster's debug popup through the test bundle:
// tools/data/test-interface-broadcaster.json is the test interface with a
// broadcaster "knobWatcher" on "Knob"'s value and one script target; with
// CORVANE_TEST_DEBUG_POPUP naming it, the editor's root tile shows the
// popup the debugger opens for it (the broadcaster's display). The host
// sets "Knob" to 0.5 and 0.25 as automation: the field shows the value the
// host sent, and the pictures match the stored images of
// tests/e2e/data (within ImageComparison.h's snapshot tolerance: 16 per
// channel on all but 0.2 % of the pixels; CORVANE_UPDATE_SNAPSHOTS=1
// rewrites it, to be looked at). The same preset is automated with the
// display open in-process and counted on the audio thread in
// tests/scripting/realtime/BroadcasterDisplayRealTimeTests.cpp.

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

struct ScopedDebugPopup
{
    explicit ScopedDebugPopup (const char* name) { setenv (vantor::test::testDebugPopupVariable, name, 1); }
    ~ScopedDebugPopup() { unsetenv (vantor::test::testDebugPopupVariable); }
};

} // namespace

TEST (BroadcasterPopupBundle, TheDisplayOfTheWatchedKnobShowsTheHostsValue)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const auto home = vantor::test::testHome();
    const ScopedTestPreset preset { dataFile ("test-interface-broadcaster.json").getFullPathName() };
    const ScopedDebugPopup popup ("knobWatcher");

    for (const auto* value : { "0.25", "0.5" })
    {
        SCOPED_TRACE (value);
        const auto png = home.getChildFile ("shots").getChildFile (juce::String ("broadcaster-popup-") + value + ".png");
        png.getParentDirectory().createDirectory();

        juce::StringArray command { CORVANE_HOST_PATH, "snapshot", "--plugin" };
        command.addArray ({ testBundle().getFullPathName(), "--set", juce::String ("Knob=") + value, "--out", png.getFullPathName(),
                            "--still", "5000" });

        vantor::test::ChildRun run;
        {
            const vantor::test::SnapshotLock displayLock;
            run = vantor::test::runChild (command);
        }
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("debug popup of knobWatcher shown")) << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid()) << run.output;

        EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                                home.getChildFile ("snapshots"), juce::String ("broadcaster-popup-") + value),
                   juce::String());
    }
}
