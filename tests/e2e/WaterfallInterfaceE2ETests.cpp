// tools/data/test-interface-waterfall.json: the wavetable synthesiser of
// test-wavetable.json (its bank written into the sample folder) and a front
// interface of 600 x 300 with a floating tile at 100, 50 (400 x 200)
// showing the "WavetableWaterfall" panel on its first sound, the tables
// spread by a "Displacement" of [4, 8]. The editor's snapshot is compared
// with tests/e2e/data/interface-waterfall.png (per channel within 16, at
// most 0.2 % of the pixels outside), and again after the host saved the
// instance's state and restored it into a new one.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace vantor::test::bundle;

vantor::test::ChildRun runHost (const juce::StringArray& args)
{
    juce::StringArray command { CORVANE_HOST_PATH };
    command.addArray (args);
    return vantor::test::runChild (command);
}

// The editor's snapshot into the test home's "shots" folder, the state
// restored first when one is given.
juce::File snapshot (const juce::String& name, const juce::File& state = {})
{
    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile (name + ".png");
    png.getParentDirectory().createDirectory();

    juce::StringArray args { "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(), "--settle", "500" };

    if (state != juce::File())
        args.addArray ({ "--state-in", state.getFullPathName() });

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost (args);
    }
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return png;
}

TEST (WaterfallInterfaceBundle, TheInterfaceShowsTheWaterfallAndKeepsItsDisplacementThroughTheHostState)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const vantor::test::BankFolders folders;
    vantor::test::HarnessWavetable::install (folders);
    const ScopedTestPreset preset (dataFile ("test-interface-waterfall.json").getFullPathName());

    const auto reference = juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data");
    const auto output = vantor::test::testHome().getChildFile ("snapshots");

    const auto shown = snapshot ("interface-waterfall");
    EXPECT_EQ (vantor::test::checkSnapshot (shown, reference, output, "interface-waterfall"), juce::String());

    const auto image = juce::ImageFileFormat::loadFrom (shown);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 600);
    EXPECT_EQ (image.getHeight(), 300);

    const auto state = vantor::test::testHome().getChildFile ("waterfall.state");
    const auto save = runHost ({ "state", "--plugin", testBundle().getFullPathName(), "--save", state.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;

    const auto restored = snapshot ("interface-waterfall-restored", state);
    EXPECT_EQ (vantor::test::checkSnapshot (restored, reference, output, "interface-waterfall"), juce::String())
        << "the restored instance shows the same waterfall";
}

} // namespace
