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

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vantor::test::bundle;

namespace
{

vantor::test::ChildRun runHost (const juce::StringArray& args)
{
    juce::StringArray command { CORVANE_HOST_PATH };
    command.addArray (args);
    return vantor::test::runChild (command);
}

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
// image `name`; the image for the probes.
juce::Image snapshot (const juce::String& name, const juce::StringArray& settings)
{
    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile (name + ".png");
    png.getParentDirectory().createDirectory();

    juce::StringArray args { "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(), "--settle", "500" };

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
