// The script error handler in the built plug-in: tools/data/test-error-handler.json
// is the test sampler (tools/data/test-sampler.json) with an interface
// script that makes an error handler and paints a page of its own. The
// sample link names a folder without the sampler's monolith, so the
// samples count as not found and the editor raises the sample state as it
// opens (tests/bundle/TestBundle.h).
//
// With the handler the built-in overlay is never built: the editor's
// snapshot is the script's page (tests/e2e/data/error-handler-page.png).
// The same preset without the handler shows the overlay over the page, its
// text and the "Choose Sample Folder" button
// (tests/e2e/data/error-handler-overlay.png). Both within the snapshot
// tolerance of ImageComparison.h (16 per channel on all but 0.2 % of the
// pixels).

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantor::test::bundle;

namespace
{

constexpr const char* handlerLine = "const var errors = Engine.createErrorHandler();";

// The editor's snapshot with the preset, checked against the stored image
// `name`; the image for the probes.
juce::Image snapshotOf (const juce::File& preset, const juce::String& name)
{
    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile (name + ".png");
    png.getParentDirectory().createDirectory();

    // The settle time lets the overlay's fade end also on a loaded machine.
    vantor::test::ChildRun run;
    {
        const ScopedTestPreset scope (preset.getFullPathName());
        run = vantor::test::runSnapshotCommand ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(), "--out",
                                                  png.getFullPathName(), "--settle", "2000" });
    }
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains (vantor::test::testBundleReportPrefix)) << run.output;

    // The sample state was raised in both forms: only the overlay differs.
    EXPECT_TRUE (run.output.contains ("overlay: The sample directory could not be located.")) << run.output;

    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), name),
               juce::String());
    return juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
}

} // namespace

TEST (ErrorHandlerBundle, TheHandlerKeepsTheSampleOverlayAwayAndWithoutItTheOverlayShows)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // A library folder without the monolith.
    vantor::test::HarnessSampler::installLibrary ("Library Without Samples", false);

    const auto page = snapshotOf (dataFile ("test-error-handler.json"), "error-handler-page");

    const auto withoutHandler = editedPreset ("test-error-handler.json", "error-handler-without.json", [] (juce::var& preset)
    {
        std::function<bool (const juce::var&)> visit = [&] (const juce::var& node)
        {
            if (auto* p = node["properties"].getDynamicObject(); p != nullptr && p->getProperty ("ID") == "Interface")
            {
                const auto code = p->getProperty ("Script").toString();
                EXPECT_TRUE (code.contains (handlerLine));
                p->setProperty ("Script", code.replace (handlerLine, "const var errors = 0;"));
                return true;
            }

            if (auto* children = node["children"].getArray())
                for (const auto& c : *children)
                    if (visit (c))
                        return true;

            return false;
        };

        EXPECT_TRUE (visit (preset)) << "the interface script";
    });

    // An earlier session on the same display left the pointer over the
    // overlay's first button: the next picture shows it without a hover.
    {
        const ScopedTestPreset scope (withoutHandler.getFullPathName());
        const auto hovered = vantor::test::testHome().getChildFile ("shots").getChildFile ("hovered.png");
        const auto run = vantor::test::runSnapshotCommand ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(),
                                                             "--out", hovered.getFullPathName(), "--settle", "500", "--move", "300,150@300" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    const auto overlay = snapshotOf (withoutHandler, "error-handler-overlay");

    ASSERT_TRUE (page.isValid());
    ASSERT_TRUE (overlay.isValid());
    ASSERT_EQ (page.getBounds(), overlay.getBounds());

    // The page's own green at its centre-left; the overlay darkens it.
    const auto probe = juce::Point<int> (60, page.getHeight() / 2);
    EXPECT_EQ (page.getPixelAt (probe.x, probe.y).getARGB(), 0xFF2D5A3Cu);
    EXPECT_NE (overlay.getPixelAt (probe.x, probe.y).getARGB(), 0xFF2D5A3Cu);
}
