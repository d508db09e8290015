// tools/data/test-interface-waterfall.json: the wavetable synthesiser of
// test-wavetable.json and a front interface of 600 x 300 with a floating
// tile at 100, 50 (400 x 200) showing the "WavetableWaterfall" panel on its
// first sound, the tables spread by a "Displacement" of [4, 8]. The bank in
// the sample folder ("Harness", as the preset loads it) holds one sound of
// 16 tables that morph from a sine to a square: the waterfall stacks every
// other one, 8 lines, each 8 pixels above and 4 to the right of the one
// before, the current (the first) in front. The editor's snapshot is compared
// with tests/e2e/data/interface-waterfall.png (per channel within 16, at
// most 0.2 % of the pixels outside), and again after the host saved the
// instance's state and restored it into a new one.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace vantor::test::bundle;

// 16 tables of 2048 samples from the harness bank's sine (table 0) to its
// square (table 15), each a mix of the two.
void installMorphingBank (const vantor::test::BankFolders& folders)
{
    using vantor::test::HarnessWavetable;
    constexpr int count = 16, size = HarnessWavetable::tableSize;
    const auto ends = HarnessWavetable::tables();
    std::vector<float> tables ((size_t) (count * size));

    for (int t = 0; t < count; ++t)
    {
        const auto mix = (float) t / (float) (count - 1);

        for (int i = 0; i < size; ++i)
            tables[(size_t) (t * size + i)] = (1.0f - mix) * ends[(size_t) i] + mix * ends[(size_t) (size + i)];
    }

    const auto bank = vantor::test::bankOf ({ vantor::test::soundTree (tables, count, HarnessWavetable::rootNote) });
    folders.writeBankFile (vantor::test::bankFileBytes ({ { "Harness", 0 } }, vantor::test::treeBytes (bank)));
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
    installMorphingBank (folders);
    const ScopedTestPreset preset (dataFile ("test-interface-waterfall.json").getFullPathName());

    const auto reference = juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data");
    const auto output = vantor::test::testHome().getChildFile ("snapshots");

    const auto shown = snapshot ("interface-waterfall");
    EXPECT_EQ (vantor::test::checkSnapshot (shown, reference, output, "interface-waterfall"), juce::String());

    const auto image = juce::ImageFileFormat::loadFrom (shown);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 600);
    EXPECT_EQ (image.getHeight(), 300);

    // The stacking: a column through the tile crosses most of the eight
    // tables' lines (brighter than the tile's background by more than 8; the
    // faintest fade into it).
    const auto background = image.getPixelAt (102, 60).getBrightness();
    int lines = 0;
    bool onLine = false;

    for (int y = 52; y < 248; ++y)
    {
        const auto on = image.getPixelAt (200, y).getBrightness() > background + 8.0f / 255.0f;
        lines += on && ! onLine ? 1 : 0;
        onLine = on;
    }

    EXPECT_GE (lines, 6) << "the lines a column crosses (one for a single table)";

    const auto state = vantor::test::testHome().getChildFile ("waterfall.state");
    const auto save = runHost ({ "state", "--plugin", testBundle().getFullPathName(), "--save", state.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;

    const auto restored = snapshot ("interface-waterfall-restored", state);
    EXPECT_EQ (vantor::test::checkSnapshot (restored, reference, output, "interface-waterfall"), juce::String())
        << "the restored instance shows the same waterfall";
}

} // namespace
