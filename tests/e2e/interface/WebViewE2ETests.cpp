// A web view through the built plug-in: tools/data/test-interface-webview.json
// is the sine interface (a knob "K" connected to the test sine's "Gain",
// stored at 1) at 600 x 400 with a web view "W" whose index file is
// "web/index.html" in the application-data folder (found through
// FileSystem.getFolder(FileSystem.AppData)) and whose bound "setGain" sets K
// and calls changed. The test bundle's headless page (CORVANE_TEST_WEBVIEW_PAGE,
// tests/bundle/TestBundle.h) requests "/" and "/../outside.txt" and calls
// "setGain" with 0.5 once the editor made the view: note 69 then plays
// 6.02 dB below the level of an instance whose page did nothing (within
// 0.1 dB), the page got the index file, and the request out of the folder is
// a console error on standard error. (A test that acts as the page gets
// the headless view also in a build with the real one.)
//
// With the real web view (CORVANE_WEBKIT) the page is a real one: one
// coloured rectangle that calls "setGain" with 0.5 once its content loaded;
// the editor's snapshot shows it (tests/e2e/data/interface-webview.png,
// within ImageComparison.h's snapshot tolerance) and the note plays 6 dB
// down. With it or without it, the bundle's shared library links neither
// GTK nor WebKit; the web-view program is beside it only with it.

#include "frontend/controller/StandardErrorEcho.h"
#include "tests/bundle/TestBundle.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/CapturedStandardError.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

// The page that the interface's web view shows: web/index.html in the
// application-data folder of the machine.
bool writeIndexPage (const vantor::test::FreshMachine& machine, const juce::String& html)
{
    const auto web = machine.appData().getChildFile ("web");
    return web.createDirectory().wasOk() && web.getChildFile ("index.html").replaceWithText (html);
}

} // namespace

TEST (WebViewBundle, APageCallThroughTheBuiltPluginSetsTheGainAndARequestOutOfTheFolderIsAnError)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display: run it under xvfb-run";

    const vantor::test::FreshMachine machine;
    ASSERT_TRUE (writeIndexPage (machine, "<html><body>gain</body></html>"));
    ASSERT_TRUE (machine.appData().getChildFile ("outside.txt").replaceWithText ("not for the page"));

    const auto actions = machine.home.getChildFile ("page.json");
    ASSERT_TRUE (actions.replaceWithText (R"([{"request": "/"}, {"request": "/../outside.txt"}, {"call": "setGain", "arguments": [0.5]}])"));

    const ScopedTestPreset preset (dataFile ("test-interface-webview.json").getFullPathName());
    vantor::test::ScopedEnvironment environment;
    environment.set (vantor::StandardErrorEcho::variable, "1");

    // The full level: an instance whose page does nothing (no editor).
    juce::AudioBuffer<float> full;
    {
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        full = renderNote (*plugin);
    }

    environment.set (vantor::test::testWebViewPageVariable, actions.getFullPathName());
    juce::AudioBuffer<float> set;
    juce::String output;

    {
        vantor::test::CapturedStandardError captured;
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);

        {
            const vantor::test::SnapshotLock displayLock;
            juce::String error;
            const auto png = machine.home.getChildFile ("webview-editor.png");
            ASSERT_TRUE (plugin->snapshotEditor (png, 1000, error)) << error;
        }

        set = renderNote (*plugin);
        output = captured.text();
    }

    EXPECT_TRUE (output.contains ("Corvane Test: web view request /: 30 bytes text/html")) << output;
    EXPECT_TRUE (output.contains ("Corvane Test: web view request /../outside.txt: 0 bytes")) << output;
    EXPECT_TRUE (output.contains ("console error: ") && output.contains ("WebView Resource for /../outside.txt not found")) << output;
    EXPECT_FALSE (output.contains ("not for the page")) << output;

    const auto atFull = steadyLevels (full);
    const auto atSet = steadyLevels (set);

    for (int ch = 0; ch < 2; ++ch)
    {
        ASSERT_GT (atFull[(size_t) ch], 0.1f) << ch;
        EXPECT_NEAR (20.0 * std::log10 (atSet[(size_t) ch] / atFull[(size_t) ch]), -6.02, 0.1) << ch << "\n" << output;
    }
}

#if CORVANE_WEBKIT
TEST (WebViewBundle, ARealPageShowsInTheEditorAndItsCallSetsTheGain)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display: run it under xvfb-run";

    const vantor::test::FreshMachine machine;
    ASSERT_TRUE (writeIndexPage (machine,
        "<!DOCTYPE html><html><head><style>html, body { margin: 0; width: 100%; height: 100%; background: #2a7fd4; }</style>"
        "<script>document.addEventListener('DOMContentLoaded', function() { setGain(0.5); });</script>"
        "</head><body></body></html>"));

    const ScopedTestPreset preset (dataFile ("test-interface-webview.json").getFullPathName());

    juce::AudioBuffer<float> full;
    {
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        full = renderNote (*plugin);
    }

    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);
    const auto png = machine.home.getChildFile ("webview-editor.png");

    {
        const vantor::test::SnapshotLock displayLock;
        juce::String error;
        ASSERT_TRUE (plugin->snapshotEditor (png, 4000, error)) << error;
    }

    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), "interface-webview"),
               juce::String());

    const auto set = renderNote (*plugin);
    const auto atFull = steadyLevels (full);
    const auto atSet = steadyLevels (set);

    for (int ch = 0; ch < 2; ++ch)
    {
        ASSERT_GT (atFull[(size_t) ch], 0.1f) << ch;
        EXPECT_NEAR (20.0 * std::log10 (atSet[(size_t) ch] / atFull[(size_t) ch]), -6.02, 0.1) << ch;
    }
}

// Twenty instances whose editors open and close while their pages call
// "setGain" without a pause: each instance goes while calls are under way,
// and nothing that the plug-in started outlives the cycles.
TEST (WebViewBundle, EditorsOpenedAndClosedWhilePagesCallLeaveNoProcessBehind)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display: run it under xvfb-run";

    const vantor::test::FreshMachine machine;
    ASSERT_TRUE (writeIndexPage (machine,
        "<!DOCTYPE html><html><head><script>"
        "async function loop() { for (;;) await setGain(0.5); }"
        "document.addEventListener('DOMContentLoaded', loop);"
        "</script></head><body>busy</body></html>"));

    const ScopedTestPreset preset (dataFile ("test-interface-webview.json").getFullPathName());
    vantor::test::ChildRun run;

    {
        const vantor::test::SnapshotLock displayLock;
        run = vantor::test::runChild ({ CORVANE_HOST_PATH, "cycles", "--plugin", testBundle().getFullPathName(), "--count", "20",
                                        "--editor", "--settle", "700" },
                                      240000);
    }

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("opened and closed 20 editors")) << run.output;
}
#endif

// GTK and WebKit stay in the web view's own program, with the real view or
// without it: the bundle's shared library links neither, and the program
// travels beside it exactly when the build has the real view.
TEST (WebViewBundle, TheBundlesLibraryLinksNoGtkOrWebKit)
{
    const auto library = productBundle().getChildFile ("Contents/x86_64-linux/Corvane.so");
    ASSERT_TRUE (library.existsAsFile()) << library.getFullPathName();

    const auto run = vantor::test::runChild ({ "ldd", library.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (run.output.contains ("libc.so")) << run.output;

    for (const auto* name : { "gtk", "gdk", "webkit", "javascriptcore", "soup" })
        EXPECT_FALSE (run.output.containsIgnoreCase (name)) << name << "\n" << run.output;

    const auto program = library.getSiblingFile ("corvane-webview");
#if CORVANE_WEBKIT
    EXPECT_TRUE (program.existsAsFile()) << program.getFullPathName();
#else
    EXPECT_FALSE (program.exists()) << program.getFullPathName();
#endif
}
