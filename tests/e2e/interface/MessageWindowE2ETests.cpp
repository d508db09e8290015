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
//
// The windows a script opens by itself as it starts (tools/data/test-
// dialogs.json: a message box, a yes/no question and a file chooser beside
// a sine), rendered by the harness as a command-line renderer does: without
// a display, on an X server without a window manager (whose refused window
// properties must not end the host) and on one with a window manager
// (matchbox-window-manager, a small one from Debian). Each render ends
// with exit 0 and its audio, and the console says what was or would have
// been shown. On the X servers the preset's editor is also opened by the
// harness's snapshot, whose clicks open the panel's popup menu and choose
// its first item, as a user does: the console says the menu was shown, the
// panel turns green and the host exits 0 with its snapshot (the startup
// windows are drawn into files there, tests/bundle/TestBundle.h, since no
// user closes them).

#include "tests/bundle/TestBundle.h"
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

// The render of test-dialogs.json with the shell text before the harness
// (which sets up the display) and the harness's arguments after it.
vantor::test::ChildRun renderDialogs (const juce::String& name, const juce::StringArray& displayCommand)
{
    const auto wav = vantor::test::testHome().getChildFile ("dialogs-" + name + ".wav");
    wav.deleteFile();

    auto command = displayCommand;
    command.addArray ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--events",
                        "0:on:1:69:100,22050:off:1:69", "--out", wav.getFullPathName() });

    const ScopedTestPreset scope (dataFile ("test-dialogs.json").getFullPathName());
    return vantor::test::runChild (command, 120000);
}

// The editor of test-dialogs.json opened by the harness on the display of
// the shell text: one click on the panel "Menu" (at 20, 20, 160 x 40) opens
// its menu below the pointer, the next one lands on the menu's first item,
// "Load samples", once the menu's window shows (and half a second more, so
// that the menu takes the press as a choice). The clicks come from a thread
// of the harness's own, so the second reaches the server while the menu's
// modal loop holds the host's message thread.
vantor::test::ChildRun clickTheMenu (const juce::String& name, const juce::StringArray& displayCommand, const juce::File& png)
{
    png.deleteFile();
    const auto dialogs = vantor::test::testHome().getChildFile ("dialogs-" + name + "-startup");
    dialogs.deleteRecursively();

    auto command = displayCommand;
    command.addArray ({ "env", juce::String (vantor::test::testDialogSnapshotsVariable) + "=" + dialogs.getFullPathName(), CORVANE_HOST_PATH,
                        "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(), "--settle", "1000",
                        "--click", "60,40@0", "--await-window", "30000", "--wait", "500",
                        "--click", "100,52@1000" });

    const ScopedTestPreset scope (dataFile ("test-dialogs.json").getFullPathName());
    return vantor::test::runChild (command, 120000);
}

// A fresh virtual display for the command that follows, with the window
// manager running on it when asked for.
juce::StringArray onVirtualDisplay (bool withWindowManager)
{
    return vantor::test::onOwnDisplay ({}, withWindowManager);
}

} // namespace

TEST (DialogsWithoutAUserBundle, ARenderEndsWithItsAudioWithoutADisplayAndOnXServersWithAndWithoutAWindowManager)
{
    for (const auto* tool : { "xvfb-run", "matchbox-window-manager", "xprop" })
        ASSERT_EQ (vantor::test::runChild ({ "sh", "-c", juce::String ("command -v ") + tool }).exitCode, 0)
            << tool << " is missing (scripts/setup installs it)";

    struct Row
    {
        const char* name;
        juce::StringArray display;
        bool shown;
    };

    const Row rows[] = { { "no-display", { "env", "-u", "DISPLAY" }, false },
                         { "no-window-manager", onVirtualDisplay (false), true },
                         { "window-manager", onVirtualDisplay (true), true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto run = renderDialogs (row.name, row.display);

        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("X Error")) << run.output;

        const auto wav = vantor::test::testHome().getChildFile (juce::String ("dialogs-") + row.name + ".wav");
        const auto audio = readWav (wav, 44100 * 4);
        EXPECT_GT (audio.getNumSamples(), 44100);
        EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.4f) << "the sine plays";

        const juce::String shown = row.shown ? "dialog: Shown: " : "dialog: Not shown (no display): ";
        const juce::StringArray lines {
            shown + "message window \"Samples missing\": The sample folder could not be found.",
            shown + "question \"Replace the preset?\": A preset of that name exists already." + (row.shown ? "" : " (answered Cancel)"),
            shown + "file chooser \"Open file\": *.wav" + (row.shown ? "" : " (answered no file)"),
        };

        for (const auto& line : lines)
            EXPECT_TRUE (juce::StringArray::fromLines (run.output).contains (line)) << line << "\n" << run.output;

        // Without a display no editor can open, so no click reaches the
        // panel: the render above shows that the preset with its menu plays
        // and that nothing of the menu is shown.
        if (! row.shown)
        {
            EXPECT_FALSE (run.output.contains ("popup menu")) << run.output;
            continue;
        }

        const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile (juce::String ("dialogs-") + row.name + "-menu.png");
        png.getParentDirectory().createDirectory();
        const auto clicked = clickTheMenu (row.name, row.display, png);

        EXPECT_EQ (clicked.exitCode, 0) << clicked.output;
        EXPECT_FALSE (clicked.output.contains ("X Error")) << clicked.output;
        EXPECT_TRUE (juce::StringArray::fromLines (clicked.output).contains ("dialog: Shown: popup menu: Load samples, About")) << clicked.output;

        // The item chosen in the menu turned the panel green (blue before).
        const auto shot = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (shot.isValid()) << clicked.output;
        EXPECT_EQ (shot.getPixelAt (100, 40).getARGB(), 0xFF3AA55Au) << "the first item was chosen\n" << clicked.output;
    }
}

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
