// The scripted interface of tools/data/test-interface.json through the test
// bundle and the harness: a front interface of 600 x 300 with the knobs
// "Knob" and "Echo" and the combo box "Combo" (One, Two, Three) as plug-in
// parameters, a button "Button" that a global script look-and-feel draws
// red when off and green when on, a panel "Panel" painting 0xff336699 (an
// ellipse and a text, blurred, in its corners) and a label "Label".
// onControl copies Knob into Echo (Echo.changed() tells the host) and
// writes it into Label.
//
// The host sees exactly the three controls as automatable parameters; a
// value it sets reaches onControl, whose copy comes back to it; and the
// editor's snapshots match the stored images of tests/e2e/data (within
// ImageComparison.h's snapshot tolerance: 16 per channel on all but 0.2 %
// of the pixels; CORVANE_UPDATE_SNAPSHOTS=1 rewrites them, to be looked at).

#include "core/files/FrontendHandler.h"
#include "tests/e2e/ForeignWindows.h"
#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <thread>
#include <utility>
#include <vector>

using namespace vantor::test::bundle;

namespace
{

struct InterfacePreset
{
    const ScopedTestPreset preset { dataFile ("test-interface.json").getFullPathName() };
};

struct Parameter
{
    int index = -1;
    double value = -1.0;
    juce::String text;
};

// The lines `<index>: "<name>" <value> (<text>)` of `parameters`, by name.
std::map<juce::String, Parameter> readParameters (const juce::String& output)
{
    std::map<juce::String, Parameter> found;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto name = line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
        const auto rest = line.fromLastOccurrenceOf ("\"", false, false).trim();

        if (! line.containsChar (':') || name.isEmpty() || ! rest.endsWithChar (')'))
            continue;

        found[name] = { line.upToFirstOccurrenceOf (":", false, false).getIntValue(),
                        rest.upToFirstOccurrenceOf (" ", false, false).getDoubleValue(),
                        rest.fromFirstOccurrenceOf ("(", false, false).dropLastCharacters (1) };
    }

    return found;
}

juce::File referenceFolder()
{
    return juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data");
}

// The editor's snapshot after the settings, checked against the stored
// image `name`; the image for the probes. With `stillMs` the picture is
// taken once the editor stopped changing (at most stillMs).
juce::Image snapshot (const juce::String& name, const juce::StringArray& settings, int stillMs = 0)
{
    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile (name + ".png");
    png.getParentDirectory().createDirectory();

    juce::StringArray args { "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(), "--settle", "500" };

    if (stillMs > 0)
        args.addArray ({ "--still", juce::String (stillMs) });

    for (const auto& s : settings)
        args.addArray ({ "--set", s });

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost (args);
    }
    EXPECT_EQ (run.exitCode, 0) << run.output;

    // The editor opened once: each overlay message it sent on opening (the
    // sample check) is told once.
    const auto lines = juce::StringArray::fromLines (run.output);

    for (const auto& line : lines)
    {
        if (line.startsWith ("overlay: "))
        {
            EXPECT_EQ (std::count (lines.begin(), lines.end(), line), 1) << line << "\n" << run.output;
        }
    }

    EXPECT_EQ (vantor::test::checkSnapshot (png, referenceFolder(), vantor::test::testHome().getChildFile ("snapshots"), name),
               juce::String());
    return juce::ImageFileFormat::loadFrom (png);
}

// tools/data/test-interface.json with its script changed, as a preset file
// of the test's home.
juce::File interfaceWith (const juce::String& name, const std::function<juce::String (const juce::String&)>& change,
                          const char* source = "test-interface.json")
{
    return editedPreset (source, name, [&] (juce::var& preset)
    {
        // The script processor "Interface", at any depth.
        std::function<bool (const juce::var&)> visit = [&] (const juce::var& node)
        {
            if (auto* properties = node["properties"].getDynamicObject(); properties != nullptr && properties->getProperty ("ID") == "Interface")
            {
                properties->setProperty ("Script", change (properties->getProperty ("Script").toString()));
                return true;
            }

            if (const auto* children = node["children"].getArray())
                for (const auto& child : *children)
                    if (visit (child))
                        return true;

            return false;
        };

        EXPECT_TRUE (visit (preset));
    });
}

// The text with `what` replaced (the test fails when it is not there).
juce::String replaced (const juce::String& text, const juce::String& what, const juce::String& with)
{
    EXPECT_TRUE (text.contains (what)) << what;
    return text.replace (what, with);
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;

    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

} // namespace

TEST (ScriptedInterfaceBundle, TheHostSeesTheThreeControlsAsAutomatableParameters)
{
    const InterfacePreset preset;
    const auto run = runHost ({ "info", "--plugin", testBundle().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The script's parameters come first, in component order, with their
    // default texts; the wrapper's bypass follows. Button, Panel and Label
    // are no parameters.
    EXPECT_TRUE (run.output.contains ("(4 automatable)")) << run.output;
    EXPECT_TRUE (run.output.contains ("  0: \"Knob\" default 0 (0.0)\n"
                                      "  1: \"Echo\" default 0 (0.0)\n"
                                      "  2: \"Combo\" default 0 (One)\n"
                                      "  3: \"Bypass\" default 0 (Off)\n"))
        << run.output;

    for (const auto* other : { "\"Button\"", "\"Panel\"", "\"Label\"" })
        EXPECT_FALSE (run.output.contains (other)) << other << "\n" << run.output;

    // The script compiled: the plug-in reported no error.
    EXPECT_FALSE (run.output.contains ("error")) << run.output;
}

TEST (ScriptedInterfaceBundle, AValueTheHostSetsReachesTheScript)
{
    const InterfacePreset preset;

    const struct
    {
        juce::StringArray settings;
        // name, value, text
        std::vector<std::tuple<const char*, double, const char*>> expected;
    } cases[] = {
        // Set by the host, copied into Echo by onControl.
        { { "Knob=0.25" }, { { "Knob", 0.25, "0.2" }, { "Echo", 0.25, "0.2" }, { "Combo", 0.0, "One" } } },
        { { "Knob=1" }, { { "Knob", 1.0, "1.0" }, { "Echo", 1.0, "1.0" } } },
        // Three items: the middle is the second.
        { { "Combo=0.5" }, { { "Combo", 0.5, "Two" }, { "Knob", 0.0, "0.0" }, { "Echo", 0.0, "0.0" } } },
        { { "Combo=1", "Knob=0.5" }, { { "Combo", 1.0, "Three" }, { "Knob", 0.5, "0.5" }, { "Echo", 0.5, "0.5" } } },
        // Echo set on its own is not copied back.
        { { "Echo=0.75" }, { { "Echo", 0.75, "0.8" }, { "Knob", 0.0, "0.0" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings.joinIntoString (" "));
        juce::StringArray args { "parameters", "--plugin", testBundle().getFullPathName() };

        for (const auto& s : c.settings)
            args.addArray ({ "--set", s });

        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto parameters = readParameters (run.output);
        EXPECT_EQ (parameters.size(), 4u) << run.output;

        for (const auto& [name, value, text] : c.expected)
        {
            ASSERT_EQ (parameters.count (name), 1u) << name << "\n" << run.output;
            EXPECT_NEAR (parameters.at (name).value, value, 1.0e-4) << name << "\n" << run.output;
            EXPECT_EQ (parameters.at (name).text, text) << name << "\n" << run.output;
        }
    }
}

TEST (ScriptedInterfaceBundle, TheEditorShowsTheInterface)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const InterfacePreset preset;

    const auto shown = snapshot ("interface", {});
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 600);
    EXPECT_EQ (shown.getHeight(), 300);

    // The panel's centre (the panel spans 20, 120 to 280, 280), the
    // interface's background, the button (320, 80, 128 x 28) off.
    EXPECT_TRUE (near (shown.getPixelAt (150, 200), juce::Colour (0xff336699), 2)) << shown.getPixelAt (150, 200).toString();
    EXPECT_EQ (shown.getPixelAt (590, 290), juce::Colour (0xff252525));
    EXPECT_TRUE (near (shown.getPixelAt (384, 94), juce::Colour (0xffff0000), 2)) << shown.getPixelAt (384, 94).toString();

    // Knob at 0.25 (and Echo with it), Combo on "Three": another picture,
    // the same panel, background and button.
    const auto set = snapshot ("interface-set", { "Knob=0.25", "Combo=1" });
    ASSERT_TRUE (set.isValid());
    EXPECT_EQ (set.getWidth(), 600);
    EXPECT_EQ (set.getHeight(), 300);
    EXPECT_TRUE (near (set.getPixelAt (150, 200), juce::Colour (0xff336699), 2));
    EXPECT_EQ (set.getPixelAt (590, 290), juce::Colour (0xff252525));
    EXPECT_TRUE (near (set.getPixelAt (384, 94), juce::Colour (0xffff0000), 2));

    const auto d = vantor::test::compareImages (shown.convertedToFormat (juce::Image::ARGB), set.convertedToFormat (juce::Image::ARGB),
                                                vantor::test::snapshotTolerance.channel);
    EXPECT_FALSE (vantor::test::isWithin (d, vantor::test::snapshotTolerance)) << "the settings changed nothing that shows";

    // The knobs before any value change are the dials that a change of
    // another control leaves them (Combo on "Two"; Knob and Echo stay).
    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile ("interface-combo.png");
    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost ({ "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(), "--settle", "500",
                         "--set", "Combo=0.5" });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const juce::Rectangle<int> knobs (0, 0, 300, 80);
    const auto changed = juce::ImageFileFormat::loadFrom (png).getClippedImage (knobs).convertedToFormat (juce::Image::ARGB);
    const auto knobsDifference = vantor::test::compareImages (shown.getClippedImage (knobs).convertedToFormat (juce::Image::ARGB), changed,
                                                              vantor::test::snapshotTolerance.channel);
    EXPECT_TRUE (vantor::test::isWithin (knobsDifference, vantor::test::snapshotTolerance))
        << knobsDifference.pixelsOutside << " pixels of the knobs differ; see " << png.getFullPathName();
}

// The harness's editor actions reach the interface as a user's: the
// interface's onControl paints the panel in a colour of its own for each
// control it hears from (Button on: 0xff993366, off: the panel's blue; Knob
// moved: 0xff339966; Label's text "ab" entered: 0xff666633), so that the
// panel's centre tells which callback ran with what. Each case's actions
// come once the editor settled; the shot at 0 shows the panel as the
// preset left it, the picture at the end what the actions did.
juce::File reportingInterface()
{
    return interfaceWith ("interface-reporting.json", [] (const juce::String& script)
    {
        auto changed = replaced (script, "g.fillAll(0xff336699);", "g.fillAll(shown.shade);");
        changed = replaced (changed, "const var Knob = ", "const var shown = { \"shade\": 0xff336699 };\nconst var Knob = ");
        changed = replaced (changed, "\t\tLabel.set(\"text\", value);\n",
                            "\t\tLabel.set(\"text\", value);\n\t\tshown.shade = 0xff339966;\n\t\tPanel.repaint();\n");
        return replaced (changed, "function onControl(number, value)\n{\n",
                         "function onControl(number, value)\n{\n"
                         "\tif (number == Button)\n\t{\n\t\tshown.shade = value ? 0xff993366 : 0xff336699;\n\t\tPanel.repaint();\n\t}\n"
                         "\tif (number == Label)\n\t{\n\t\tshown.shade = value == \"ab\" ? 0xff666633 : 0xff000000;\n\t\tPanel.repaint();\n\t}\n");
    });
}

struct ActionCase
{
    const char* name;
    juce::StringArray actions;
    juce::uint32 panelAfter;
};

void PrintTo (const ActionCase& c, std::ostream* os)
{
    *os << c.name;
}

// The button spans 320, 80 to 448, 108; Knob's dial 20, 20 to 68, 68; Label
// 320, 140 to 448, 168.
const ActionCase actionCases[] {
    { "AClickOnTheButton", { "--click", "384,94@300" }, 0xff993366 },
    { "TwoClicksOnTheButton", { "--click", "384,94@400", "--click", "384,94@300" }, 0xff336699 },
    { "APressHeldAndReleasedOnTheButton", { "--press", "384,94@300", "--release", "384,94@300" }, 0xff993366 },
    { "ADragUpOnTheKnob", { "--drag", "44,60:44,0@300" }, 0xff339966 },
    { "TheWheelTurnedUpOverTheKnob", { "--wheel", "84,44,4@300" }, 0xff339966 },
    { "ATextTypedIntoTheLabel", { "--click", "384,154@300", "--key", "a@100", "--key", "b@100", "--key", "Return@300" },
      0xff666633 },
};

// One test per case: each is a session of the harness of its own (up to 20 s
// of waiting for the editor to be still, and its turn at the shared display),
// so that a loaded machine keeps each well within a test's time limit.
class ScriptedEditorActions : public ::testing::TestWithParam<ActionCase>
{
};

TEST_P (ScriptedEditorActions, ReachTheControlsCallback)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const auto& c = GetParam();
    const ScopedTestPreset preset (reportingInterface().getFullPathName());
    const juce::Point<int> panelCentre (150, 200);

    // A callback's repaint passes the script thread and the interface's
    // update timer before it shows: the picture at the end is taken once
    // the editor stopped changing (--still), and the editor settles 1.5 s
    // before the first action, so that a loaded machine shows both
    // pictures complete.
    const auto folder = vantor::test::testHome().getChildFile ("actions").getChildFile (c.name);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto before = folder.getChildFile ("before.png"), after = folder.getChildFile ("after.png");

    juce::StringArray args { "snapshot", "--plugin", testBundle().getFullPathName(), "--settle", "1500",
                             "--shot", "0:" + before.getFullPathName(), "--out", after.getFullPathName(), "--still", "20000" };
    args.addArray (c.actions);

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost (args);
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto first = juce::ImageFileFormat::loadFrom (before), last = juce::ImageFileFormat::loadFrom (after);
    ASSERT_TRUE (first.isValid() && last.isValid()) << run.output;
    EXPECT_TRUE (near (first.getPixelAt (panelCentre.x, panelCentre.y), juce::Colour (0xff336699), 2))
        << first.getPixelAt (panelCentre.x, panelCentre.y).toString();
    EXPECT_TRUE (near (last.getPixelAt (panelCentre.x, panelCentre.y), juce::Colour (c.panelAfter), 2))
        << last.getPixelAt (panelCentre.x, panelCentre.y).toString() << "; see " << after.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (ScriptedInterfaceBundle, ScriptedEditorActions, ::testing::ValuesIn (actionCases),
                          [] (const ::testing::TestParamInfo<ActionCase>& info) { return std::string (info.param.name); });

// The button clicked: its look-and-feel draws it on (green) and onControl
// painted the panel, as the stored pictures of before and after show.
TEST (ScriptedInterfaceBundle, AClickedButtonShowsOnWithWhatItsCallbackDrew)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (reportingInterface().getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("shots");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto before = folder.getChildFile ("interface-button-before.png"), after = folder.getChildFile ("interface-button-clicked.png");

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost ({ "snapshot", "--plugin", testBundle().getFullPathName(), "--settle", "500", "--click", "384,94@500",
                         "--shot", "0:" + before.getFullPathName(), "--shot", "500:" + after.getFullPathName() });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto snapshots = vantor::test::testHome().getChildFile ("snapshots");
    EXPECT_EQ (vantor::test::checkSnapshot (before, referenceFolder(), snapshots, "interface-button-before"), juce::String());
    EXPECT_EQ (vantor::test::checkSnapshot (after, referenceFolder(), snapshots, "interface-button-clicked"), juce::String());

    const auto shown = juce::ImageFileFormat::loadFrom (after);
    ASSERT_TRUE (shown.isValid());
    EXPECT_TRUE (near (shown.getPixelAt (384, 94), juce::Colour (0xff00ff00), 2)) << shown.getPixelAt (384, 94).toString();
    EXPECT_TRUE (near (shown.getPixelAt (150, 200), juce::Colour (0xff993366), 2)) << shown.getPixelAt (150, 200).toString();
}

// On a display that other programs share, a window of another program
// that shows over the editor while the session waits, and takes the
// keyboard focus, takes none of the actions: the harness raises the editor
// before each pointer action, so the click reaches the label (whose JUCE
// then takes the focus) and the text typed into it reaches onControl (the
// panel in 0xff666633).
TEST (ScriptedInterfaceBundle, AnotherProgramsWindowOverTheEditorTakesNoneOfItsActions)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (reportingInterface().getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("covered");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto after = folder.getChildFile ("after.png");

    const vantor::test::SnapshotLock displayLock;
    std::atomic<bool> finished { false };
    vantor::test::ChildRun run;

    // On the shared display, where the cover is (runHost would give a
    // session that types a display of its own).
    std::thread harness ([&]
    {
        run = vantor::test::runChild ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(), "--settle", "500",
                                        "--wait", "2500", "--click", "384,154@300", "--key", "a@100", "--key", "b@100",
                                        "--key", "Return@400", "--out", after.getFullPathName() });
        finished = true;
    });

    // The other program's window: over the editor's place, taking the focus.
    struct Cover : public juce::Component
    {
        Cover() { setWantsKeyboardFocus (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    Cover cover;
    cover.setBounds (0, 0, 800, 500);
    bool shown = false;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;

    while (! finished && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        if (! shown && vantor::test::foreignWindowShows (0, 0, 600, 300))
        {
            cover.addToDesktop (0);
            cover.setVisible (true);
            cover.toFront (true);
            cover.grabKeyboardFocus();
            shown = true;
        }
    }

    harness.join();
    cover.removeFromDesktop();
    ASSERT_TRUE (finished.load()) << "waited 120 s for the harness's session to end";
    ASSERT_TRUE (shown) << "the editor's window never showed";
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto last = juce::ImageFileFormat::loadFrom (after);
    ASSERT_TRUE (last.isValid()) << run.output;
    EXPECT_TRUE (near (last.getPixelAt (150, 200), juce::Colour (0xff666633), 2)) << last.getPixelAt (150, 200).toString();
}

// A right click on Knob opens its context menu, a modal loop that holds the
// plug-in's message thread. Closed by a later action (Escape), the session
// ends as usual; left open by the last action, the harness closes it (with
// Escape, once the message thread stayed quiet after the session's end)
// and fails with the reason, for a snapshot and for a render with the
// editor, instead of waiting for ever.
TEST (ScriptedInterfaceBundle, AContextMenuLeftOpenByTheLastActionEndsTheSessionWithItsReason)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-interface.json").getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("menu-left-open");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto png = folder.getChildFile ("shot.png"), wav = folder.getChildFile ("played.wav");
    const auto plugin = testBundle().getFullPathName();
    const juce::String reason ("the editor's actions left a modal loop open (a popup menu, a dialog) that held the message thread "
                               "after the last action; it was closed with Escape");

    struct Case { const char* name; juce::StringArray args; int exitCode; };
    const Case cases[] = {
        { "closed by a key", { "snapshot", "--plugin", plugin, "--settle", "500", "--right-click", "44,44@500", "--key", "Escape@300",
                               "--out", png.getFullPathName() }, 0 },
        { "left open in a snapshot", { "snapshot", "--plugin", plugin, "--settle", "500", "--right-click", "44,44@500",
                                       "--out", png.getFullPathName() }, 1 },
        { "left open in a render", { "render", "--plugin", plugin, "--editor", "--settle", "500", "--events", "0:on:1:69:100,22050:off:1:69",
                                     "--tail", "0.2", "--right-click", "44,44@500", "--out", wav.getFullPathName() }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        png.deleteFile();
        wav.deleteFile();

        vantor::test::ChildRun run;
        {
            const vantor::test::SnapshotLock displayLock;
            run = runHost (c.args);
        }

        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ (run.output.contains (reason), c.exitCode != 0) << run.output;
        EXPECT_EQ (png.existsAsFile() || wav.existsAsFile(), c.exitCode == 0) << "written only by the session that ended well";
    }
}

// A state whose chunk holds Knob at 0.25 and Combo on "Three", restored
// before the editor opens (--state-in): the interface shows what the
// host's settings showed, Echo and Label included.
TEST (ScriptedInterfaceBundle, TheEditorShowsARestoredState)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const InterfacePreset preset;
    juce::MemoryBlock base;

    {
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        base = plugin->getState();
    }

    auto chunk = vantor::test::controlDataOf (base);
    auto entry = chunk.getChildWithName ("InterfaceData").getChildWithProperty ("Processor", "Interface");

    for (const auto& [id, value] : { std::pair { "Knob", 0.25 }, std::pair { "Combo", 3.0 } })
    {
        auto control = entry.getChildWithProperty ("id", id);
        ASSERT_TRUE (control.isValid()) << id << "\n" << chunk.toXmlString();
        control.setProperty ("value", value, nullptr);
    }

    juce::MemoryOutputStream out;
    chunk.writeToStream (out);
    const auto changed = vantor::test::withComponentState (base, out.getMemoryBlock());
    const auto stateFile = vantor::test::testHome().getChildFile ("interface-set.state");
    ASSERT_TRUE (stateFile.replaceWithData (changed.getData(), changed.getSize()));

    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile ("restored.png");
    png.getParentDirectory().createDirectory();
    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost ({ "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(), "--settle", "500",
                         "--state-in", stateFile.getFullPathName() });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto restored = juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
    const auto stored = juce::ImageFileFormat::loadFrom (referenceFolder().getChildFile ("interface-set.png")).convertedToFormat (juce::Image::ARGB);
    const auto d = vantor::test::compareImages (restored, stored, vantor::test::snapshotTolerance.channel);
    EXPECT_TRUE (vantor::test::isWithin (d, vantor::test::snapshotTolerance))
        << d.pixelsOutside << " pixels differ (largest " << d.largestChannelDifference << "); see " << png.getFullPathName();
}

// As a DAW plays automation: the bundle renders in real time on an audio
// thread of the host, with no editor open (the interface's timers rest
// from 500 ms after start-up) and then with one open; at 1.5 s the host
// moves Knob to 0.25 and at 2.0 s to 0.75, on that thread. onControl copies
// each value into Echo and counts its calls in "Calls" (0 ... 100 by 1, a
// plug-in parameter too, restored to 0 after the start-up's own call): the
// host sees Echo follow before the next change and one call per change.
TEST (ScriptedInterfaceBundle, HostAutomationOnTheAudioThreadReachesTheScriptWithAndWithoutAnEditor)
{
    const auto presetFile = interfaceWith ("interface-calls.json", [] (const juce::String& script)
    {
        auto s = replaced (script, "const var Label = Content.addLabel(\"Label\", 320, 140);\n",
                           "const var Label = Content.addLabel(\"Label\", 320, 140);\n"
                           "const var Calls = Content.addKnob(\"Calls\", 470, 80);\n"
                           "Calls.set(\"max\", 100);\nCalls.set(\"stepSize\", 1);\nCalls.set(\"isPluginParameter\", true);\n");
        return replaced (s, "\t\tLabel.set(\"text\", value);\n",
                         "\t\tLabel.set(\"text\", value);\n\t\tCalls.setValue(Calls.getValue() + 1);\n\t\tCalls.changed();\n");
    });

    const ScopedTestPreset preset (presetFile.getFullPathName());
    constexpr int blockSize = 512;
    const auto firstChange = (int) (1.5 * rate), secondChange = (int) (2.0 * rate), length = (int) (2.5 * rate);

    for (const auto withEditor : { false, true })
    {
        SCOPED_TRACE (withEditor ? "editor open" : "no editor");

        if (withEditor && ! vantor::test::hasDisplay())
            GTEST_SKIP() << "no display for the editor";

        auto plugin = load (testBundle(), blockSize);
        ASSERT_NE (plugin, nullptr);
        auto& instance = plugin->getInstance();
        auto* knob = parameterNamed (instance, "Knob");
        auto* echo = parameterNamed (instance, "Echo");
        auto* calls = parameterNamed (instance, "Calls");
        ASSERT_TRUE (knob != nullptr && echo != nullptr && calls != nullptr);

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<juce::Component> window;

        if (withEditor)
        {
            editor.reset (instance.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            window = std::make_unique<juce::Component>();
            window->setSize (editor->getWidth(), editor->getHeight());
            window->addAndMakeVisible (*editor);
            window->addToDesktop (0);
            window->setVisible (true);
        }

        // Per block (written and read on the audio thread): Echo and Calls
        // as the host sees them at the block's start.
        struct Seen
        {
            int position;
            float echo, calls;
        };

        std::vector<Seen> seen;
        seen.reserve ((size_t) (length / blockSize + 8));

        auto o = options (blockSize);
        o.nonRealtime = false;
        o.tailSeconds = 0.0;
        o.minimumSamples = length;
        o.beforeEachBlock = [&] (int position)
        {
            seen.push_back ({ position, echo->getValue(), calls->getValue() });

            if (position <= firstChange && firstChange < position + blockSize)
                knob->setValue (0.25f);

            if (position <= secondChange && secondChange < position + blockSize)
                knob->setValue (0.75f);
        };

        plugin->render ({}, o);

        if (window != nullptr)
        {
            window->removeChildComponent (editor.get());
            window.reset();
            editor.reset();
        }

        // The first block at or after `from` whose Echo is `value`, and the
        // number of blocks it took.
        const auto follows = [&] (int from, float value)
        {
            for (size_t i = 0; i < seen.size(); ++i)
                if (seen[i].position >= from && std::abs (seen[i].echo - value) < 1.0e-4f)
                    return (int) i - from / blockSize;

            return -1;
        };

        const auto first = follows (firstChange, 0.25f);
        const auto second = follows (secondChange, 0.75f);
        EXPECT_GE (first, 0) << "Echo never took the first value";
        EXPECT_LT (first, (secondChange - firstChange) / blockSize) << "Echo took the first value after the second change";
        EXPECT_GE (second, 0) << "Echo never took the second value";
        std::cout << (withEditor ? "editor open" : "no editor") << ": Echo followed after " << first << " and " << second << " blocks\n";

        // One onControl call per change, seen before the next change.
        ASSERT_FALSE (seen.empty());
        const auto callsBefore = [&] (int position)
        {
            float last = -1.0f;

            for (const auto& s : seen)
                if (s.position < position)
                    last = s.calls;

            return last;
        };

        EXPECT_NEAR (callsBefore (firstChange), 0.0f, 1.0e-4f);
        EXPECT_NEAR (callsBefore (secondChange), 0.01f, 1.0e-4f);
        EXPECT_NEAR (seen.back().calls, 0.02f, 1.0e-4f);
    }
}

//==============================================================================
// tools/data/test-interface-popup.json: a front interface of 400 x 300 in
// the plain background colour (0xff252525) whose onInit shows a painted
// 200 x 100 panel "Pop" (0xff3366cc, at 100, 100) as a modal popup.
namespace
{
const juce::Colour popupBackground (0xff252525), popupColour (0xff3366cc);

// The background under the overlay (0x99000000): each channel x 0.4.
bool isDarkened (juce::Colour c)
{
    const auto darkened = [] (juce::uint8 v) { return (int) std::lround (v * 0.4); };
    return std::abs (c.getRed() - darkened (popupBackground.getRed())) <= 2
           && std::abs (c.getGreen() - darkened (popupBackground.getGreen())) <= 2
           && std::abs (c.getBlue() - darkened (popupBackground.getBlue())) <= 2;
}

const juce::Point<int> outsideThePopup[] = { { 10, 10 }, { 390, 290 }, { 50, 150 }, { 350, 150 }, { 200, 50 }, { 200, 250 } };
const juce::Point<int> insideThePopup[] = { { 200, 150 }, { 130, 130 }, { 270, 170 } };

struct PopupPreset
{
    const ScopedTestPreset preset { dataFile ("test-interface-popup.json").getFullPathName() };
};
} // namespace

// The snapshot matches the stored image; outside the popup the background
// is darkened by the overlay, the popup's own pixels are its paint colour.
// (The plug-in paints into a window of its own, which this process cannot
// click into: the click on the overlay is the interface tests' run of the
// same script, PanelWrapper.TheInterfacePopupPresetsPopupClosesOnAClickOnTheOverlay.)
TEST (ScriptedInterfaceBundle, APopupShowsOverTheDarkenedInterface)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const PopupPreset preset;
    const auto shown = snapshot ("interface-popup", {});
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 400);
    EXPECT_EQ (shown.getHeight(), 300);

    for (const auto p : outsideThePopup)
    {
        EXPECT_TRUE (isDarkened (shown.getPixelAt (p.x, p.y))) << p.toString() << ": " << shown.getPixelAt (p.x, p.y).toString();
    }

    for (const auto p : insideThePopup)
    {
        EXPECT_TRUE (near (shown.getPixelAt (p.x, p.y), popupColour, 2)) << p.toString() << ": " << shown.getPixelAt (p.x, p.y).toString();
    }
}

// Twenty instances of the bundle with the popup made and deleted (the
// sanitizer build checks that nothing of a deleted instance is touched).
TEST (ScriptedInterfaceBundle, InstancesShowingAPopupComeAndGo)
{
    const PopupPreset preset;
    const auto run = runHost ({ "cycles", "--plugin", testBundle().getFullPathName(), "--count", "20" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("created and deleted 20 instances")) << run.output;
}

// A knob of mode "Pan" (-100 ... 100) as the host sees it: its texts are
// the pan texts of value / 100, and typed texts come back the same way.
TEST (ScriptedInterfaceBundle, APanKnobShowsThePanTextsToTheHost)
{
    const auto presetFile = interfaceWith ("interface-pan.json", [] (const juce::String& script)
    {
        return replaced (script, "const var Button = Content.addButton(\"Button\", 320, 80);\n",
                         "const var Pan = Content.addKnob(\"Pan\", 470, 20);\nPan.setMode(\"Pan\");\n"
                         "Pan.set(\"isPluginParameter\", true);\n"
                         "const var Button = Content.addButton(\"Button\", 320, 80);\n");
    });

    const ScopedTestPreset preset (presetFile.getFullPathName());

    const struct
    {
        const char* setting;
        double value;
        const char* text;
    } cases[] = { { "Pan=0", 0.0, "100L" }, { "Pan=0.25", 0.25, "50L" }, { "Pan=0.5", 0.5, "0L" },
                  { "Pan=0.75", 0.75, "50R" }, { "Pan=1", 1.0, "100R" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        const auto run = runHost ({ "parameters", "--plugin", testBundle().getFullPathName(), "--set", c.setting });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto parameters = readParameters (run.output);
        ASSERT_EQ (parameters.count ("Pan"), 1u) << run.output;
        EXPECT_NEAR (parameters.at ("Pan").value, c.value, 1.0e-4) << run.output;
        EXPECT_EQ (parameters.at ("Pan").text, c.text) << run.output;
    }

    // Typed texts, through the host's parameter.
    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);
    auto* pan = parameterNamed (plugin->getInstance(), "Pan");
    ASSERT_NE (pan, nullptr);

    for (const auto& c : cases)
        EXPECT_NEAR (pan->getValueForText (c.text), c.value, 1.0e-4) << c.text;
}

//==============================================================================
// tools/data/test-interface-tile.json: a front interface of 600 x 300 in the
// plain background colour with a floating tile "Tile" at 100, 50 (200 x 100)
// showing a spacer panel in 0xff336699. Its form with a modal text input
// asks in onInit for an editor at 10, 10 (200 x 24) holding "abc"; its form
// with the sample-map browser shows that panel in its own colours.
namespace
{
const juce::Colour tileColour (0xff336699);

struct TilePreset
{
    const ScopedTestPreset preset { dataFile ("test-interface-tile.json").getFullPathName() };
};

juce::File tileWithTextInput()
{
    return interfaceWith ("interface-tile-input.json", [] (const juce::String& script)
    {
        return replaced (script, "Tile.set(\"bgColour\", 0xFF336699);\n",
                         "Tile.set(\"bgColour\", 0xFF336699);\n\n"
                         "function typed(ok, text)\n{\n\tConsole.print(ok + \" \" + text);\n}\n\n"
                         "Content.showModalTextInput({\"text\": \"abc\", \"x\": 10, \"y\": 10, \"width\": 200, \"height\": 24}, typed);\n");
    }, "test-interface-tile.json");
}

// The tile's form showing the sample-map browser in its own colours.
juce::File tileWithBrowser()
{
    return interfaceWith ("interface-tile-browser.json", [] (const juce::String& script)
    {
        return replaced (script, "Tile.set(\"ContentType\", \"Spacer\");\nTile.set(\"bgColour\", 0xFF336699);\n",
                         "Tile.set(\"ContentType\", \"SampleMapBrowser\");\n"
                         "Tile.set(\"Data\", \"{\\\"SamplerId\\\": \\\"Sampler1\\\"}\");\n");
    }, "test-interface-tile.json");
}

// Pixels of the area brighter than the interface's background.
int brightPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > 0.2f ? 1 : 0;

    return n;
}
} // namespace

TEST (ScriptedInterfaceBundle, AFloatingTileShowsItsSpacerPanel)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const TilePreset preset;
    const auto shown = snapshot ("interface-tile", {});
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 600);
    EXPECT_EQ (shown.getHeight(), 300);

    for (const auto p : { juce::Point<int> { 101, 51 }, { 200, 100 }, { 298, 148 } })
    {
        EXPECT_TRUE (near (shown.getPixelAt (p.x, p.y), tileColour, 2)) << p.toString() << ": " << shown.getPixelAt (p.x, p.y).toString();
    }

    for (const auto p : { juce::Point<int> { 98, 100 }, { 200, 152 }, { 500, 250 } })
    {
        EXPECT_FALSE (near (shown.getPixelAt (p.x, p.y), tileColour, 16)) << p.toString() << " lies outside the tile";
    }
}

// The browser's background (black at alpha 0xf7) over the interface's
// covers exactly the tile.
TEST (ScriptedInterfaceBundle, AFloatingTileShowsTheSampleMapBrowser)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (tileWithBrowser().getFullPathName());
    const auto shown = snapshot ("interface-tile-browser", {});
    ASSERT_TRUE (shown.isValid());

    const auto background = shown.getPixelAt (500, 250);
    const auto browser = background.overlaidWith (juce::Colour (0xf7000000));
    ASSERT_FALSE (near (background, browser, 16)) << background.toString();

    for (const auto p : { juce::Point<int> { 101, 51 }, { 200, 100 }, { 298, 148 } })
        EXPECT_TRUE (near (shown.getPixelAt (p.x, p.y), browser, 2)) << p.toString() << ": " << shown.getPixelAt (p.x, p.y).toString();

    for (const auto p : { juce::Point<int> { 98, 100 }, { 200, 152 }, { 302, 100 } })
        EXPECT_TRUE (near (shown.getPixelAt (p.x, p.y), background, 2)) << p.toString() << " lies outside the tile";
}

TEST (ScriptedInterfaceBundle, AModalTextInputFromOnInitShowsItsTextSelected)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (tileWithTextInput().getFullPathName());
    const auto shown = snapshot ("interface-tile-input", {});
    ASSERT_TRUE (shown.isValid());

    // The selection's highlight (the text colour at alpha 0x80, which JUCE
    // halves while the window has no focus) inside the dark editor, nothing
    // as bright outside it above the tile.
    EXPECT_GT (brightPixelsIn (shown, { 10, 10, 200, 24 }), 100);
    EXPECT_EQ (brightPixelsIn (shown, { 220, 0, 380, 45 }), 0);
    EXPECT_TRUE (near (shown.getPixelAt (200, 100), tileColour, 2));
}

// Twenty instances of each form made and deleted (the sanitizer build
// checks that nothing of a deleted instance is touched).
TEST (ScriptedInterfaceBundle, InstancesShowingATileOrATextInputComeAndGo)
{
    for (const auto& file : { dataFile ("test-interface-tile.json"), tileWithTextInput() })
    {
        const ScopedTestPreset preset (file.getFullPathName());
        const auto run = runHost ({ "cycles", "--plugin", testBundle().getFullPathName(), "--count", "20" });
        ASSERT_EQ (run.exitCode, 0) << file.getFileName() << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("created and deleted 20 instances")) << run.output;
    }
}

//==============================================================================
// tools/data/test-midi-learn-panel.json: the test sine whose "Gain" is learnt
// on controller 7 over 0.2 ... 0.8 of 0 ... 1, inverted, and a front
// interface of 500 x 300 that a floating tile fills with the MIDI learn
// list. The list shows the assignment; controller 7 at 127 plays note 69 at
// the range's lower bound and at 0 at its upper bound, as loud as the sine
// with its gain set there and no assignment.
namespace
{
juce::File sineWithGain (double gain)
{
    return editedPreset ("test-midi-learn-panel.json", "learn-panel-gain-" + juce::String (gain) + ".json", [gain] (juce::var& preset)
    {
        std::function<void (juce::var&)> edit = [&] (juce::var& node)
        {
            if (auto* properties = node["properties"].getDynamicObject())
            {
                if (properties->getProperty ("ID").toString() == "Sine")
                    properties->setProperty ("Gain", gain);

                if (properties->hasProperty ("Script"))
                    properties->setProperty ("Script", properties->getProperty ("Script").toString()
                                                           .replace ("automation.setAutomationDataFromObject(", "var unused = ("));
            }

            if (auto* children = node["children"].getArray())
                for (auto& c : *children)
                    edit (c);
        };

        edit (preset);
    });
}

double levelAfterController (const juce::File& presetFile, int controllerValue)
{
    juce::MidiMessageSequence events;

    if (controllerValue >= 0)
        events.addEvent (juce::MidiMessage::controllerEvent (1, 7, controllerValue), 0.0);

    events.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 480.0);
    events.addEvent (juce::MidiMessage::noteOff (1, 69), rate);
    events.updateMatchedPairs();

    const auto rendered = renderPreset (presetFile, events);
    const auto from = (int) rate / 4;
    const auto length = (int) rate / 2;

    if (rendered.getNumSamples() < from + length)
        return std::numeric_limits<double>::quiet_NaN();

    return 20.0 * std::log10 (juce::jmax (1.0e-9f, rendered.getRMSLevel (0, from, length)));
}
} // namespace

TEST (ScriptedInterfaceBundle, TheMidiLearnListShowsTheAssignment)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-midi-learn-panel.json").getFullPathName());
    const auto shown = snapshot ("midi-learn-panel", {});
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 500);
    EXPECT_EQ (shown.getHeight(), 300);
}

TEST (ScriptedInterfaceBundle, ALearntInvertedRangeSetsTheSinesGainWithinItsBounds)
{
    const auto learnt = dataFile ("test-midi-learn-panel.json");

    for (const auto& [controller, gain] : { std::pair { 127, 0.2 }, std::pair { 0, 0.8 } })
    {
        const auto mapped = levelAfterController (learnt, controller);
        const auto direct = levelAfterController (sineWithGain (gain), -1);
        ASSERT_TRUE (std::isfinite (mapped) && std::isfinite (direct)) << controller;
        EXPECT_GT (direct, -60.0) << gain;
        EXPECT_NEAR (mapped, direct, 0.1) << "controller " << controller << " against the gain " << gain;
    }
}

//==============================================================================
// tools/data/test-interface-table-editor.json: a front interface of 600 x 300
// with a script table "T" at 100, 50 (400 x 200) whose saved content gives
// it three points, (0, 0.2), (0.4, 0.9) bending the segment before it by
// 0.7, and (1, 0.3): the curve editor drawn the engine's way. Its second form
// gives the table a local script look-and-feel that fills the path alone in
// orange.
namespace
{
const juce::Colour orange (0xffff8800);

juce::File tableEditorWithScriptedPath()
{
    return interfaceWith ("interface-table-editor-laf.json", [] (const juce::String& script)
    {
        return replaced (script, "T.set(\"saveInPreset\", true);\n",
                         "T.set(\"saveInPreset\", true);\n\n"
                         "const var laf = Content.createLocalLookAndFeel();\n"
                         "laf.registerFunction(\"drawTablePath\", function(g, obj)\n{\n"
                         "\tg.setColour(0xFFFF8800);\n\tg.fillPath(obj.path, obj.area);\n});\n"
                         "T.setLocalLookAndFeel(laf);\n");
    }, "test-interface-table-editor.json");
}
} // namespace

TEST (ScriptedInterfaceBundle, AScriptTableShowsItsCurveInTheEditor)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-interface-table-editor.json").getFullPathName());
    const auto shown = snapshot ("interface-table-editor", {});
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 600);
    EXPECT_EQ (shown.getHeight(), 300);

    // Under the curve near its right end the path's fill, above it the
    // interface's background.
    EXPECT_FALSE (near (shown.getPixelAt (450, 240), shown.getPixelAt (450, 60), 4));
}

TEST (ScriptedInterfaceBundle, AScriptLookAndFeelDrawsTheTablePathInItsColour)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (tableEditorWithScriptedPath().getFullPathName());
    const auto shown = snapshot ("interface-table-editor-laf", {});
    ASSERT_TRUE (shown.isValid());

    for (const auto p : { juce::Point<int> { 450, 240 }, { 260, 200 }, { 110, 245 } })
    {
        EXPECT_TRUE (near (shown.getPixelAt (p.x, p.y), orange, 2)) << p.toString() << ": " << shown.getPixelAt (p.x, p.y).toString();
    }

    for (const auto p : { juce::Point<int> { 450, 60 }, { 120, 100 }, { 550, 240 } })
    {
        EXPECT_FALSE (near (shown.getPixelAt (p.x, p.y), orange, 16)) << p.toString() << " lies outside the curve's fill";
    }
}

//==============================================================================
// tools/data/test-interface-table.json: a front interface of 600 x 300 with
// a table viewport at 50, 50 (500 x 200; header 28, rows 30 high) of a text,
// a slider and a combo-box column and four rows: the table's default look.
// Its second form gives the viewport a local script look-and-feel that
// draws the rows (0xff304860 and 0xff203040 by turns) and the header
// columns (orange, the name in black).
namespace
{
juce::File tableWithScriptedRows()
{
    return interfaceWith ("interface-table-laf.json", [] (const juce::String& script)
    {
        return replaced (script, "T.setTableCallback(function(event) {});\n",
                         "T.setTableCallback(function(event) {});\n\n"
                         "const var laf = Content.createLocalLookAndFeel();\n"
                         "laf.registerFunction(\"drawTableRowBackground\", function(g, obj)\n{\n"
                         "\tg.setColour(obj.rowIndex % 2 == 0 ? 0xFF304860 : 0xFF203040);\n\tg.fillRect(obj.area);\n});\n"
                         "laf.registerFunction(\"drawTableHeaderColumn\", function(g, obj)\n{\n"
                         "\tg.setColour(0xFFFF8800);\n\tg.fillRect([1, 1, obj.area[2] - 2, obj.area[3] - 2]);\n"
                         "\tg.setColour(0xFF000000);\n\tg.drawAlignedText(obj.text, obj.area, \"centred\");\n});\n"
                         "T.setLocalLookAndFeel(laf);\n");
    }, "test-interface-table.json");
}
} // namespace

TEST (ScriptedInterfaceBundle, ATableViewportDrawsItsHeaderRowsAndCellComponents)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-interface-table.json").getFullPathName());
    const auto shown = snapshot ("interface-table", {});
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 600);

    // The first column's header fill; row 0 shaded over the background,
    // row 1 the background alone (left of the centred names).
    EXPECT_TRUE (near (shown.getPixelAt (54, 54), juce::Colour (0xFF3A4A6A), 2)) << shown.getPixelAt (54, 54).toString();
    EXPECT_TRUE (near (shown.getPixelAt (53, 123), juce::Colour (0xFF1E2430), 2)) << shown.getPixelAt (53, 123).toString();
    EXPECT_FALSE (near (shown.getPixelAt (53, 93), shown.getPixelAt (53, 123), 2));
}

TEST (ScriptedInterfaceBundle, AScriptLookAndFeelDrawsTheTablesRowsAndHeader)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (tableWithScriptedRows().getFullPathName());
    const auto shown = snapshot ("interface-table-laf", {});
    ASSERT_TRUE (shown.isValid());

    EXPECT_TRUE (near (shown.getPixelAt (54, 54), juce::Colour (0xFFFF8800), 2)) << shown.getPixelAt (54, 54).toString();
    EXPECT_TRUE (near (shown.getPixelAt (53, 93), juce::Colour (0xFF304860), 2)) << shown.getPixelAt (53, 93).toString();
    EXPECT_TRUE (near (shown.getPixelAt (53, 123), juce::Colour (0xFF203040), 2)) << shown.getPixelAt (53, 123).toString();
}

// tools/data/test-interface-audiofile.json: a front interface of 600 x 300
// with an audio waveform "AW" at 50, 50 (500 x 200) showing the test tone
// "{AUDIO_FILES}tone_220.wav" (a 220 Hz sine of 24000 samples) with its
// second half selected and the range's edges draggable: the first half is
// drawn dimmed, the file name at the top right (against
// tests/e2e/data/interface-audiofile.png within the snapshot tolerance).
TEST (ScriptedInterfaceBundle, AnAudioWaveformShowsItsToneWithTheSelectedHalf)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const auto audioFiles = vantor::FrontendHandler::getAudioFilesFolder();
    ASSERT_TRUE (audioFiles.createDirectory());
    ASSERT_TRUE (dataFile ("sfz/tones/tone_220.wav").copyFileTo (audioFiles.getChildFile ("tone_220.wav")));

    // The file is loaded and its waveform drawn after the editor opened
    // (the sample pool's loading thread posts it to the message thread): the
    // picture is taken once the editor stopped changing.
    const ScopedTestPreset preset (dataFile ("test-interface-audiofile.json").getFullPathName());
    const auto shown = snapshot ("interface-audiofile", {}, 20000);
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 600);
    EXPECT_EQ (shown.getHeight(), 300);

    // The same height in both halves of the waveform: the unselected half
    // is drawn darker than the selected one.
    const auto brightness = [&shown] (int x0, int x1)
    {
        double sum = 0.0;

        for (int x = x0; x < x1; ++x)
            for (int y = 60; y < 240; ++y)
                sum += shown.getPixelAt (x, y).getBrightness();

        return sum / ((x1 - x0) * 180.0);
    };

    EXPECT_LT (brightness (60, 290), brightness (310, 540));
}

//==============================================================================
// tools/data/test-interface-sliderpack.json: a front interface of 600 x 300
// with a script slider pack "P" of 16 bars at 100, 50 (400 x 200) that
// onInit sets to a ramp from 0 to 1 (the saved content holds the same
// ramp, which the load restores): the pack drawn the engine's way. Its
// second form gives the pack a local script look-and-feel that fills the
// background alone in teal.
namespace
{
const juce::Colour teal (0xff008080);

juce::File sliderPackWithScriptedBackground()
{
    return interfaceWith ("interface-sliderpack-laf.json", [] (const juce::String& script)
    {
        return replaced (script, "P.set(\"saveInPreset\", true);\n",
                         "P.set(\"saveInPreset\", true);\n\n"
                         "const var laf = Content.createLocalLookAndFeel();\n"
                         "laf.registerFunction(\"drawSliderPackBackground\", function(g, obj)\n{\n"
                         "\tg.fillAll(0xFF008080);\n});\n"
                         "P.setLocalLookAndFeel(laf);\n");
    }, "test-interface-sliderpack.json");
}
} // namespace

TEST (ScriptedInterfaceBundle, AScriptSliderPackShowsItsRampInTheEditor)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-interface-sliderpack.json").getFullPathName());
    const auto shown = snapshot ("interface-sliderpack", {});
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 600);
    EXPECT_EQ (shown.getHeight(), 300);

    // Bar 15 (the full one) is lit near the pack's top, bar 1 is not; both
    // near the bottom.
    const auto top = 60;
    EXPECT_FALSE (near (shown.getPixelAt (100 + 15 * 25 + 10, top), shown.getPixelAt (100 + 25 + 10, top), 4));
    EXPECT_TRUE (near (shown.getPixelAt (100 + 15 * 25 + 10, 240), shown.getPixelAt (100 + 8 * 25 + 10, 240), 4));
}

TEST (ScriptedInterfaceBundle, AScriptLookAndFeelDrawsTheSliderPacksBackground)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (sliderPackWithScriptedBackground().getFullPathName());
    const auto shown = snapshot ("interface-sliderpack-laf", {});
    ASSERT_TRUE (shown.isValid());

    // Above the low bars the script's background, outside the pack the
    // interface's.
    EXPECT_TRUE (near (shown.getPixelAt (100 + 10, 60), teal, 2)) << shown.getPixelAt (110, 60).toString();
    EXPECT_FALSE (near (shown.getPixelAt (50, 150), teal, 16));
}

//==============================================================================
// tools/data/effects/test-fx-eq-panel.json: the waveform generator's sine
// through the equaliser with one Peak band at 440 Hz, +6 dB, Q 1, and a
// 300 x 200 front interface filled by a floating tile with the draggable
// filter panel bound to it (gain range 18): the band's handle, a 12 x 12
// outlined square, is centred at x 135 (within a pixel) and at y 70.

namespace
{

// The centre of the bright handle outline in the band's region of a shot
// (x beyond the image when none is drawn).
juce::Point<double> handleCentre (const juce::Image& shown)
{
    int left = 300, right = -1, top = 200, bottom = -1;

    for (int y = 40; y < 100; ++y)
    {
        for (int x = 80; x < 220; ++x)
        {
            if (shown.getPixelAt (x, y).getBrightness() > 0.8f)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
        }
    }

    if (right < left)
        return { 1000.0, 1000.0 };

    return { (left + right) / 2.0, (top + bottom) / 2.0 };
}

juce::MemoryBlock readState (const juce::File& f)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (f.loadFileAsData (data)) << f.getFullPathName();
    return data;
}

} // namespace

TEST (ScriptedInterfaceBundle, TheDraggableFilterPanelShowsTheEqualisersBand)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset { dataFile ("effects/test-fx-eq-panel.json").getFullPathName() };
    const auto shown = snapshot ("interface-eq-panel", {});
    ASSERT_TRUE (shown.isValid());
    ASSERT_EQ (shown.getWidth(), 300);
    ASSERT_EQ (shown.getHeight(), 200);

    const auto centre = handleCentre (shown);
    EXPECT_NEAR (centre.x, 135.0, 1.0);
    EXPECT_NEAR (centre.y, 70.0, 1.5);
}

// The same instance's state, saved by the harness and restored into new
// instances: saved again, it is the same chunk; the editor of a restored
// instance shows the band's handle where the panel's gain range of 18 puts
// it and the same image. (The chunk holds the interface's values, not the
// module tree: the band itself comes with the instrument's preset.)
TEST (ScriptedInterfaceBundle, TheDraggableFilterPanelComesBackFromTheHostState)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset { dataFile ("effects/test-fx-eq-panel.json").getFullPathName() };
    const auto home = vantor::test::testHome();
    const auto saved = home.getChildFile ("eq-panel.state");
    const auto save = runHost ({ "state", "--plugin", testBundle().getFullPathName(), "--save", saved.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;

    const auto again = home.getChildFile ("eq-panel-again.state");
    const auto roundTrip = runHost ({ "state", "--plugin", testBundle().getFullPathName(), "--restore", saved.getFullPathName(),
                                      "--save", again.getFullPathName() });
    ASSERT_EQ (roundTrip.exitCode, 0) << roundTrip.output;

    const auto first = vantor::test::controlDataOf (readState (saved));
    const auto second = vantor::test::controlDataOf (readState (again));
    ASSERT_TRUE (first.isValid());
    EXPECT_TRUE (first.isEquivalentTo (second)) << first.toXmlString() << "\n" << second.toXmlString();

    const auto png = home.getChildFile ("shots").getChildFile ("eq-panel-restored.png");
    png.getParentDirectory().createDirectory();
    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost ({ "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(), "--settle", "500",
                         "--state-in", saved.getFullPathName() });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto centre = handleCentre (juce::ImageFileFormat::loadFrom (png));
    EXPECT_NEAR (centre.x, 135.0, 1.0);
    EXPECT_NEAR (centre.y, 70.0, 1.5);
    EXPECT_EQ (vantor::test::checkSnapshot (png, referenceFolder(), home.getChildFile ("snapshots"), "interface-eq-panel"),
               juce::String());
}

namespace
{

// The knobs' preset with Button published and a label "Log" (saved with the
// state) to which onControl appends "id=value x 100 " for every control but
// Echo and Log itself: what the script heard, read by the host from the
// plug-in's state.
juce::File interfaceWithLog (const juce::String& name)
{
    return interfaceWith (name, [] (const juce::String& script)
    {
        auto s = replaced (script, "const var Button = Content.addButton(\"Button\", 320, 80);\n",
                           "const var Button = Content.addButton(\"Button\", 320, 80);\nButton.set(\"isPluginParameter\", true);\n");
        s = replaced (s, "const var Label = Content.addLabel(\"Label\", 320, 140);\n",
                      "const var Label = Content.addLabel(\"Label\", 320, 140);\n"
                      "const var Log = Content.addLabel(\"Log\", 470, 140);\nLog.set(\"saveInPreset\", true);\nLog.set(\"text\", \"\");\n");
        return replaced (s, "function onControl(number, value)\n{\n",
                         "function onControl(number, value)\n{\n\tif (number != Echo && number != Log)\n"
                         "\t\tLog.set(\"text\", Log.get(\"text\") + number.getId() + \"=\" + Math.round(value * 100) + \" \");\n");
    });
}

// A control's saved value in the instance's state chunk.
juce::var savedValueOf (vantor::harness::HostedPlugin& plugin, const juce::String& id)
{
    const auto chunk = vantor::test::controlDataOf (plugin.getState());
    const auto entry = chunk.getChildWithName ("InterfaceData").getChildWithProperty ("Processor", "Interface");
    return entry.getChildWithProperty ("id", id).getProperty ("value");
}

// An editor of the instance in a window on the desktop while it lives.
struct ShownEditor
{
    explicit ShownEditor (juce::AudioPluginInstance& instance)
    {
        editor.reset (instance.createEditorIfNeeded());

        if (editor == nullptr)
            return;

        window = std::make_unique<juce::Component>();
        window->setSize (editor->getWidth(), editor->getHeight());
        window->addAndMakeVisible (*editor);
        window->addToDesktop (0);
        window->setVisible (true);
    }

    ~ShownEditor()
    {
        if (window != nullptr)
            window->removeChildComponent (editor.get());

        window.reset();
        editor.reset();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::Component> window;
};

} // namespace

// As a DAW plays a song's automation, in real time on the host's audio
// thread, from 1.5 s after start-up, with no editor open and then with one:
// sequences over consecutive blocks (eight distinct values of Knob; Button
// pressed for one block; Knob and Combo alternating; the same value of Knob
// twice) reach onControl with exactly the distinct values, once each, in the
// host's order.
TEST (ScriptedInterfaceBundle, HostSequencesOverConsecutiveBlocksReachTheScriptOnceEachInTheHostsOrder)
{
    const ScopedTestPreset preset (interfaceWithLog ("interface-log.json").getFullPathName());
    constexpr int blockSize = 512;

    struct Change
    {
        const char* parameter;
        float value;
    };

    // Each sequence from its start in seconds, one change per block.
    const struct
    {
        double start;
        std::vector<Change> blocks;
    } sequences[] = {
        { 1.5, { { "Knob", 0.1f }, { "Knob", 0.2f }, { "Knob", 0.3f }, { "Knob", 0.4f }, { "Knob", 0.5f }, { "Knob", 0.6f },
                 { "Knob", 0.7f }, { "Knob", 0.8f } } },
        { 1.9, { { "Button", 1.0f }, { "Button", 0.0f } } },
        { 2.3, { { "Knob", 0.3f }, { "Combo", 0.5f }, { "Knob", 0.6f }, { "Combo", 1.0f } } },
        { 2.7, { { "Knob", 0.4f }, { "Knob", 0.4f } } },
    };

    const juce::String heard = "Knob=10 Knob=20 Knob=30 Knob=40 Knob=50 Knob=60 Knob=70 Knob=80 "
                               "Button=100 Button=0 "
                               "Knob=30 Combo=200 Knob=60 Combo=300 "
                               "Knob=40 ";

    for (const auto withEditor : { false, true })
    {
        SCOPED_TRACE (withEditor ? "editor open" : "no editor");

        if (withEditor && ! vantor::test::hasDisplay())
            GTEST_SKIP() << "no display for the editor";

        auto plugin = load (testBundle(), blockSize);
        ASSERT_NE (plugin, nullptr);
        auto& instance = plugin->getInstance();
        std::map<juce::String, juce::AudioProcessorParameter*> parameters;

        for (const auto* name : { "Knob", "Button", "Combo" })
        {
            parameters[name] = parameterNamed (instance, name);
            ASSERT_NE (parameters[name], nullptr) << name;
        }

        std::unique_ptr<ShownEditor> shown;

        if (withEditor)
        {
            shown = std::make_unique<ShownEditor> (instance);
            ASSERT_NE (shown->editor, nullptr);
        }

        auto o = options (blockSize);
        o.nonRealtime = false;
        o.tailSeconds = 0.0;
        o.minimumSamples = (int) (3.0 * rate);
        o.beforeEachBlock = [&] (int position)
        {
            for (const auto& s : sequences)
            {
                const auto block = (position - (int) (s.start * rate)) / blockSize;

                if (position >= (int) (s.start * rate) && block < (int) s.blocks.size())
                    parameters[s.blocks[(size_t) block].parameter]->setValue (s.blocks[(size_t) block].value);
            }
        };

        plugin->render ({}, o);

        // What onControl heard after start-up (the start-up's own calls come
        // before it).
        const auto log = [&] { return savedValueOf (*plugin, "Log").toString().fromFirstOccurrenceOf ("Knob=10 ", true, false); };
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return log() == heard; }, 10000)) << "onControl heard " << log();
        vantor::test::pumpFor (200);
        EXPECT_EQ (log(), heard);
    }
}

// A song reopened with Knob = Echo = V in its state while the host's lane
// reads 0.1: a fresh instance restores the state, the host waits 0, 120 or
// 1,000 ms and sets Knob to 0.1 in its first block. onControl copies it into
// Echo (the host plays on until it did, however late the plug-in's threads
// run), the host reads Echo's new value and the state the instance saves
// then holds it: the restored Echo never comes back, neither in the block
// after the host's change nor from the restore's own changed() calls
// arriving after it. The control case restores Echo at 0.
TEST (ScriptedInterfaceBundle, TheFirstHostChangeAfterARestoreStaysWhatOnControlSets)
{
    const InterfacePreset preset;
    constexpr int blockSize = 512;

    juce::MemoryBlock base;
    {
        auto plugin = load (testBundle(), blockSize);
        ASSERT_NE (plugin, nullptr);
        base = plugin->getState();
    }

    const auto stateWith = [&] (double knob, double echo)
    {
        auto chunk = vantor::test::controlDataOf (base);
        auto entry = chunk.getChildWithName ("InterfaceData").getChildWithProperty ("Processor", "Interface");
        entry.getChildWithProperty ("id", "Knob").setProperty ("value", knob, nullptr);
        entry.getChildWithProperty ("id", "Echo").setProperty ("value", echo, nullptr);
        juce::MemoryOutputStream out;
        chunk.writeToStream (out);
        return vantor::test::withComponentState (base, out.getMemoryBlock());
    };

    const struct
    {
        double knob, echo;
    } states[] = { { 0.9, 0.9 }, { 0.5, 0.5 }, { 1.0, 1.0 }, { 0.9, 0.0 } };

    for (const auto& s : states)
    {
        for (const auto waitMs : { 0, 120, 1000 })
        {
            SCOPED_TRACE ("Knob " + juce::String (s.knob) + ", Echo " + juce::String (s.echo) + ", " + juce::String (waitMs) + " ms");

            auto plugin = load (testBundle(), blockSize);
            ASSERT_NE (plugin, nullptr);
            auto* knob = parameterNamed (plugin->getInstance(), "Knob");
            auto* echo = parameterNamed (plugin->getInstance(), "Echo");
            ASSERT_TRUE (knob != nullptr && echo != nullptr);

            plugin->setState (stateWith (s.knob, s.echo));
            vantor::harness::pumpMessages (waitMs);

            // The host plays on in real time from its first block, where it
            // sets Knob, and reads Echo before each block: blocks of 48 until
            // Echo follows, for at most 20 s.
            const auto isFollowed = [] (float v) { return std::abs (v - 0.1f) < 1.0e-4f; };
            std::vector<float> echoSeen;
            bool knobSet = false;

            auto o = options (blockSize);
            o.nonRealtime = false;
            o.tailSeconds = 0.0;
            o.minimumSamples = 48 * blockSize;
            o.beforeEachBlock = [&] (int)
            {
                echoSeen.push_back (echo->getValue());

                if (! std::exchange (knobSet, true))
                    knob->setValue (0.1f);
            };

            const vantor::test::Deadline deadline (20000);

            do
                plugin->render ({}, o);
            while (! isFollowed (echo->getValue()) && ! deadline.hasPassed());

            const auto followed = std::find_if (echoSeen.begin(), echoSeen.end(), isFollowed);
            if (! isFollowed (echo->getValue()))
            {
                ADD_FAILURE() << "Echo did not follow Knob's 0.1 within 20 s of host blocks; the host read " << echo->getValue();
                continue;
            }

            EXPECT_TRUE (std::all_of (followed, echoSeen.end(), isFollowed)) << "Echo went back after it followed";
            std::cout << "Echo followed after " << (followed - echoSeen.begin()) << " blocks\n";

            vantor::test::pumpFor (200);
            EXPECT_NEAR (echo->getValue(), 0.1f, 1.0e-4f) << "as the host reads it";
            EXPECT_NEAR ((double) savedValueOf (*plugin, "Echo"), 0.1, 1.0e-4) << "in the saved state";
            EXPECT_NEAR ((double) savedValueOf (*plugin, "Knob"), 0.1, 1.0e-4);
        }
    }
}

// The same without a DAW: `corvane-host state --restore S --settle W --set
// Knob=0.1 --save T` saves Echo at 0.1 for waits of 0, 120 and 1,000 ms
// after the restore of Knob = Echo = 0.9.
TEST (ScriptedInterfaceBundle, TheHostToolsFirstChangeAfterARestoreStays)
{
    const InterfacePreset preset;
    const auto home = vantor::test::testHome();
    const auto plugin = testBundle().getFullPathName();
    const auto restored = home.getChildFile ("knob-echo-0.9.state");

    auto run = runHost ({ "state", "--plugin", plugin, "--save", restored.getFullPathName(), "--set", "Knob=0.9" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto savedValue = [] (const juce::File& f, const char* id)
    {
        juce::MemoryBlock state;
        EXPECT_TRUE (f.loadFileAsData (state));
        const auto chunk = vantor::test::controlDataOf (state);
        const auto entry = chunk.getChildWithName ("InterfaceData").getChildWithProperty ("Processor", "Interface");
        return (double) entry.getChildWithProperty ("id", id).getProperty ("value");
    };

    ASSERT_NEAR (savedValue (restored, "Echo"), 0.9, 1.0e-4);

    for (const auto* wait : { "0", "120", "1000" })
    {
        SCOPED_TRACE (juce::String (wait) + " ms");
        const auto saved = home.getChildFile ("knob-0.1-after-" + juce::String (wait) + ".state");
        run = runHost ({ "state", "--plugin", plugin, "--restore", restored.getFullPathName(), "--settle", wait, "--set", "Knob=0.1",
                         "--save", saved.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_NEAR (savedValue (saved, "Knob"), 0.1, 1.0e-4);
        EXPECT_NEAR (savedValue (saved, "Echo"), 0.1, 1.0e-4);
    }
}
