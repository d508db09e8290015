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
// a console error on standard error.

#include "frontend/controller/StandardErrorEcho.h"
#include "tests/bundle/TestBundle.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/CapturedStandardError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

TEST (WebViewBundle, APageCallThroughTheBuiltPluginSetsTheGainAndARequestOutOfTheFolderIsAnError)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display: run it under xvfb-run";

    const vantor::test::FreshMachine machine;
    const auto web = machine.appData().getChildFile ("web");
    ASSERT_TRUE (web.createDirectory().wasOk());
    ASSERT_TRUE (web.getChildFile ("index.html").replaceWithText ("<html><body>gain</body></html>"));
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
