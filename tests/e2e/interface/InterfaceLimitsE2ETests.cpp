// The scripted interface at its limits, through the test bundle: the test
// presets of tools/data/limits, one a case, each rendered by
// `corvane-host snapshot` in a process of its own. Every case ends well
// (exit 0 and a PNG of the editor); where the script asked for too much the
// console (echoed on standard error) holds one error a refusal that names
// the bound, and nothing else errs; the colours the script painted are
// where it put them (within 16 a channel) once the editor has settled for
// 2 s (the scripts' drawings are recorded on the script thread, which a
// loaded machine may hold back longer than half a second while the editor of
// 8192 x 8192 pixels is made); the process's peak memory stays
// under 1 GB (ChildRun's upper bound, which may include this process's own
// peak; not measured in the sanitizer builds, whose shadow memory counts as
// the process's).
//
// The cases: a layer of a 100,000 x 100,000 panel and a buffered list of
// 600 x 200,000 in a viewport at scale 2, each composed only where it can
// be seen; a paint routine that runs when the plug-in is deleted; an SVG
// text of 250,000 elements; a fill and a stroke of 300,000 lines; a panel
// repainting itself from its routine beside one animated by a 0 ms timer;
// an interface of 1e9 x 1e9; startTimer (-1); path, stroke and SVG
// coordinates beyond the rasteriser's integer range.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantor::test::bundle;

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool measuresMemory = false;
#else
constexpr bool measuresMemory = true;
#endif

constexpr long maxResidentKb = 1024 * 1024;

struct Probe
{
    int x, y;
    juce::uint32 colour;
};

struct LimitCase
{
    const char* name;
    const char* file;          // in tools/data/limits
    const char* error;         // what each refusal's console line holds; null: no error at all
    int numErrors;
    std::vector<Probe> probes; // in the editor's pixels
    int maxSide;               // the largest side of the PNG (0: the 600 x 400 of the script)
};

const LimitCase limitCases[] = {
    { "AHugePanelsLayer", "test-limits-huge-layer.json", nullptr, 0, { { 20, 20, 0xff336699 }, { 200, 150, 0xffffffff } }, 0 },
    { "ABufferedListsLayerInAViewport", "test-limits-list-layer.json", nullptr, 0,
      { { 20, 20, 0xff336699 }, { 200, 150, 0xffffffff } }, 0 },
    { "APaintRoutineRunningWhenThePlugInGoes", "test-limits-paint-loop.json", nullptr, 0, {}, 0 },
    { "AnSvgOf250000Elements", "test-limits-svg-huge.json", "SVG refused: more than 8192 elements", 1,
      { { 200, 200, 0xff336699 }, { 500, 200, 0xff336699 } }, 0 },
    { "AFillAndAStrokeOf300000Lines", "test-limits-path-huge.json", "Path too large to ", 2,
      { { 150, 200, 0xff336699 }, { 450, 200, 0xff993366 } }, 0 },
    { "ASelfRepaintingPanelAndAZeroMillisecondTimer", "test-limits-self-repaint.json", nullptr, 0,
      { { 150, 200, 0xff00aa00 }, { 450, 200, 0xff0000ff } }, 0 },
    { "AnInterfaceOfABillionPixelsASide", "test-limits-size-huge.json", "each side is at most 8192 pixels", 1,
      { { 20, 20, 0xff336699 } }, 8192 },
    { "ATimerStartedWithMinusOne", "test-limits-timer-negative.json", nullptr, 0, { { 300, 200, 0xff00aa00 } }, 0 },
    { "CoordinatesBeyondTheRasterisersRange", "test-limits-far-coordinates.json", nullptr, 0, {}, 0 },
};

bool near (juce::Colour actual, juce::Colour expected)
{
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    return d (actual.getRed(), expected.getRed()) <= 16 && d (actual.getGreen(), expected.getGreen()) <= 16
           && d (actual.getBlue(), expected.getBlue()) <= 16;
}

class InterfaceLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P (InterfaceLimits, TheSnapshotEndsWellWithinItsMemoryAndTellsTheBound)
{
    const auto& c = GetParam();
    const auto preset = juce::File (CORVANE_SOURCE_DIR "/tools/data/limits").getChildFile (c.file);
    ASSERT_TRUE (preset.existsAsFile()) << preset.getFullPathName();
    const ScopedTestPreset scoped (preset.getFullPathName());

    const auto png = vantor::test::testHome().getChildFile ("limits").getChildFile (juce::String (c.name) + ".png");
    png.getParentDirectory().createDirectory();

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = vantor::test::runChild ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(), "--out",
                                        png.getFullPathName(), "--settle", "2000" },
                                      120000);
    }

    ASSERT_EQ (run.exitCode, 0) << run.output;

    if (measuresMemory)
    {
        EXPECT_GT (run.maxResidentKb, 0) << run.output;
        EXPECT_LT (run.maxResidentKb, maxResidentKb) << run.output;
    }

    juce::StringArray errors;

    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("console error: "))
            errors.add (line);

    if (c.error == nullptr)
    {
        EXPECT_TRUE (errors.isEmpty()) << run.output;
    }
    else
    {
        EXPECT_EQ (errors.size(), c.numErrors) << run.output;

        for (const auto& e : errors)
            EXPECT_TRUE (e.contains (c.error)) << e;
    }

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid()) << run.output;

    if (c.maxSide > 0)
    {
        EXPECT_LE (juce::jmax (image.getWidth(), image.getHeight()), c.maxSide);
    }
    else
    {
        EXPECT_EQ (image.getWidth(), 600);
        EXPECT_EQ (image.getHeight(), 400);
    }

    for (const auto& p : c.probes)
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), juce::Colour (p.colour)))
            << p.x << ", " << p.y << ": " << image.getPixelAt (p.x, p.y).toDisplayString (true) << " is not "
            << juce::Colour (p.colour).toDisplayString (true);
}

INSTANTIATE_TEST_SUITE_P (Limits, InterfaceLimits, ::testing::ValuesIn (limitCases),
                          [] (const auto& param) { return std::string (param.param.name); });

} // namespace
