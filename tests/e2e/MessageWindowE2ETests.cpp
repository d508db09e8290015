// A message window of the built plug-in: tools/data/test-interface-message-laf.json
// (the knob interface of test-interface-knob.json with a global script
// look-and-feel that draws the window box, the type icon and the buttons)
// shows a warning from its onInit. The test bundle draws the window into a
// file instead of running it (its dialog snapshots, tests/bundle/TestBundle.h)
// while the harness shows the editor under Xvfb.
//
// The script-drawn window matches tests/e2e/data/message-window-script-drawn.png;
// the same window without the functions (the script makes no look-and-feel
// then) is the engine's, whose body matches
// tests/ui/dialogs/images/message-with-icon.png. Both within the snapshot
// tolerance of ImageComparison.h (16 per channel on all but 0.2 % of the
// pixels; the window's gradient behind the body stays within it).

#include "tests/bundle/TestBundle.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vantor::test::bundle;

namespace
{

struct ShownWindow
{
    juce::Image image;
    juce::String title;
    juce::Rectangle<int> body;
};

// The first alert window the editor's session ran with the preset.
ShownWindow showWindow (const juce::File& preset, const juce::String& name)
{
    const auto folder = vantor::test::testHome().getChildFile ("dialogs-" + name);
    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile (name + "-editor.png");
    png.getParentDirectory().createDirectory();

    vantor::test::ChildRun run;
    {
        const ScopedTestPreset scope (preset.getFullPathName());
        setenv (vantor::test::testDialogSnapshotsVariable, folder.getFullPathName().toRawUTF8(), 1);
        run = vantor::test::runSnapshotCommand ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(), "--out",
                                                  png.getFullPathName(), "--settle", "500" });

        unsetenv (vantor::test::testDialogSnapshotsVariable);
    }
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains (vantor::test::testBundleReportPrefix)) << run.output;

    ShownWindow shown;
    const auto lines = juce::StringArray::fromLines (folder.getChildFile ("alert-1.txt").loadFileAsString());
    EXPECT_FALSE (folder.getChildFile ("alert-2.txt").exists()) << "one window only";

    if (lines.size() < 2)
    {
        ADD_FAILURE() << "no message window was shown:\n" << run.output;
        return shown;
    }

    shown.title = lines[0];
    const auto b = juce::StringArray::fromTokens (lines[1], " ", "");

    if (b.size() == 4)
        shown.body = { b[0].getIntValue(), b[1].getIntValue(), b[2].getIntValue(), b[3].getIntValue() };

    shown.image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("alert-1.png")).convertedToFormat (juce::Image::ARGB);
    return shown;
}

juce::File presetWithFunctions (bool drawn)
{
    if (drawn)
        return dataFile ("test-interface-message-laf.json");

    return editedPreset ("test-interface-message-laf.json", "message-laf-undrawn.json", [] (juce::var& preset)
    {
        auto* script = preset["children"][1]["children"][0]["children"][1]["children"][0]["properties"].getDynamicObject();
        ASSERT_NE (script, nullptr);
        const auto code = script->getProperty ("Script").toString();
        ASSERT_TRUE (code.contains ("const var drawn = true;"));
        script->setProperty ("Script", code.replace ("const var drawn = true;", "const var drawn = false;"));
    });
}

} // namespace

TEST (MessageWindowBundle, AGlobalScriptLookAndFeelDrawsTheWindowAndWithoutItsFunctionsTheEngineDoes)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const auto drawn = showWindow (presetWithFunctions (true), "message-laf");
    ASSERT_TRUE (drawn.image.isValid());
    EXPECT_EQ (drawn.title, "Samples missing");

    // The script's box fills the corner inside its frame; the icon at the
    // body's top left is its orange disc.
    EXPECT_EQ (drawn.image.getPixelAt (4, drawn.image.getHeight() - 4).getARGB(), 0xFF1C2B3Au);
    EXPECT_EQ (drawn.image.getPixelAt (drawn.body.getX() + 20, drawn.body.getY() + 20).getARGB(), 0xFFFFB000u);
    EXPECT_EQ (vantor::test::checkAgainstReference (drawn.image, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                                    vantor::test::testHome().getChildFile ("snapshots"), "message-window-script-drawn",
                                                    vantor::test::snapshotTolerance),
               juce::String());

    const auto plain = showWindow (presetWithFunctions (false), "message-plain");
    ASSERT_TRUE (plain.image.isValid());
    EXPECT_EQ (plain.title, "Samples missing");
    EXPECT_NE (plain.image.getPixelAt (4, plain.image.getHeight() - 4).getARGB(), 0xFF1C2B3Au);
    ASSERT_FALSE (plain.body.isEmpty());
    EXPECT_EQ (vantor::test::checkAgainstReference (plain.image.getClippedImage (plain.body).convertedToFormat (juce::Image::ARGB),
                                                    juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/ui/dialogs/images"),
                                                    vantor::test::testHome().getChildFile ("snapshots"), "message-with-icon",
                                                    { vantor::test::snapshotTolerance.channel,
                                                      vantor::test::snapshotTolerance.maxOutsideFraction, "CORVANE_NEVER_UPDATE" }),
               juce::String());
}
