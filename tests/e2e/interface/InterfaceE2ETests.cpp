// The scripted interface through the test bundle and the harness's commands:
// tools/data/test-interface-knob.json holds an interface script in the root
// chain's MIDI chain that makes itself the front interface at 900 x 600 and
// adds a knob "K" (whose value the module's stored state sets to 0.75). The
// editor's snapshot has the interface's size; the state chunk's
// "InterfaceData" brings K's value back, and a chunk without it brings K's
// default. tools/data/test-interface-sine.json adds the test sine "Sine" and
// connects K to its "Gain": the value restored from "InterfaceData" is the
// level the sine plays at. tools/data/test-broadcaster.json is that preset
// with K not connected and stored at 0.25 (a load restores the stored values
// after onInit, a missing one as the default), whose onInit makes a
// broadcaster of one argument with a component value target on K and a
// parameter syncer on the sine's "Gain" (0.5 in the module's state), and
// sends 0.25. tools/data/test-broadcaster-knob.json is the knob interface
// with a second knob "K2", both plug-in parameters and connected to nothing,
// whose onInit attaches a broadcaster to K's value and gives it a component
// value target on K2. tools/data/test-broadcaster-module.json is the sine
// preset with the product's sine (without an envelope), K and a second knob
// "K2" published, whose onInit attaches a broadcaster to the sine's "Gain"
// and gives it a component value target on K2.

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>

using namespace vantor::test::bundle;

namespace
{

using HostRun = vantor::test::ChildRun;

juce::String presetPath()
{
    return dataFile ("test-interface-knob.json").getFullPathName();
}

// The interface script's entry of the chunk's "InterfaceData".
juce::ValueTree interfaceEntry (juce::ValueTree& chunk)
{
    return chunk.getChildWithName ("InterfaceData").getChildWithProperty ("Processor", "Interface");
}

// A knob's saved value in a state file of the harness (NaN when it has none).
double savedKnobValue (const juce::File& stateFile, const juce::String& id = "K")
{
    juce::MemoryBlock state;

    if (! stateFile.loadFileAsData (state))
        return std::numeric_limits<double>::quiet_NaN();

    auto chunk = vantor::test::controlDataOf (state);
    const auto control = interfaceEntry (chunk).getChildWithProperty ("id", id);
    return control.hasProperty ("value") ? (double) control["value"] : std::numeric_limits<double>::quiet_NaN();
}

// The state file with its chunk changed.
bool writeChangedState (const juce::File& from, const juce::File& to, const std::function<void (juce::ValueTree&)>& change)
{
    juce::MemoryBlock state;

    if (! from.loadFileAsData (state))
        return false;

    auto chunk = vantor::test::controlDataOf (state);

    if (! chunk.isValid())
        return false;

    change (chunk);
    juce::MemoryOutputStream out;
    chunk.writeToStream (out);
    const auto changed = vantor::test::withComponentState (state, out.getMemoryBlock());
    return to.replaceWithData (changed.getData(), changed.getSize());
}

} // namespace

TEST (InterfaceBundle, TheSnapshotHasTheSizeOfTheFrontInterface)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (presetPath());
    const auto png = vantor::test::testHome().getChildFile ("interface.png");
    const vantor::test::SnapshotLock displayLock;
    const auto run = runHost ({ "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(),
                                "--settle", "300" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid()) << run.output;
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (image.getHeight(), 600);

    // The editor shows the scripted interface: its background colour far
    // from the knob, and the knob's light ring at the top left.
    EXPECT_EQ (image.getPixelAt (800, 500), juce::Colour (0xff252525));
    EXPECT_GT (countBrightPixels (image.getClippedImage ({ 0, 0, 60, 60 }), 0.5f, 1), 20);
}

TEST (InterfaceBundle, TheStateChunkBringsTheInterfaceValuesBack)
{
    const ScopedTestPreset preset (presetPath());
    const auto home = vantor::test::testHome();
    const auto plugin = testBundle().getFullPathName();

    // As the preset left it.
    const auto base = home.getChildFile ("interface-base.state");
    auto run = runHost ({ "state", "--plugin", plugin, "--save", base.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_DOUBLE_EQ (savedKnobValue (base), 0.75) << run.output;

    // K at 0.25 in the chunk: restored and saved again.
    const auto withValue = home.getChildFile ("interface-k.state");
    ASSERT_TRUE (writeChangedState (base, withValue, [] (juce::ValueTree& chunk)
                                    { interfaceEntry (chunk).getChildWithProperty ("id", "K").setProperty ("value", 0.25, nullptr); }));

    const auto restored = home.getChildFile ("interface-k-saved.state");
    run = runHost ({ "state", "--plugin", plugin, "--restore", withValue.getFullPathName(), "--save", restored.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_DOUBLE_EQ (savedKnobValue (restored), 0.25);

    // A chunk without K: the knob's default.
    const auto withoutValue = home.getChildFile ("interface-none.state");
    ASSERT_TRUE (writeChangedState (base, withoutValue, [] (juce::ValueTree& chunk)
    {
        auto entry = interfaceEntry (chunk);
        entry.removeChild (entry.getChildWithProperty ("id", "K"), nullptr);
    }));

    const auto defaults = home.getChildFile ("interface-none-saved.state");
    run = runHost ({ "state", "--plugin", plugin, "--restore", withoutValue.getFullPathName(), "--save", defaults.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_DOUBLE_EQ (savedKnobValue (defaults), 0.0);
}

// A knob connected to the sine's gain and restored from "InterfaceData" at
// 0.25 plays note 69 at a quarter of the level it plays at with 1.0:
// -12.04 dB, within 0.1 dB.
TEST (InterfaceBundle, AKnobRestoredFromTheInterfaceDataSetsItsModulesGain)
{
    const ScopedTestPreset preset (dataFile ("test-interface-sine.json").getFullPathName());

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 69), rate);
    note.updateMatchedPairs();

    juce::MemoryBlock base;

    {
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        base = plugin->getState();
    }

    auto renderWithKnobAt = [&] (double value)
    {
        auto chunk = vantor::test::controlDataOf (base);
        auto control = interfaceEntry (chunk).getChildWithProperty ("id", "K");
        EXPECT_TRUE (control.isValid());
        control.setProperty ("value", value, nullptr);

        juce::MemoryOutputStream out;
        chunk.writeToStream (out);

        auto plugin = load (testBundle());

        if (plugin == nullptr)
            return juce::AudioBuffer<float>();

        plugin->setState (vantor::test::withComponentState (base, out.getMemoryBlock()));

        // A restored state ends every note in the engine's next block.
        auto settle = options (512);
        settle.tailSeconds = 0.0;
        settle.minimumSamples = 512;
        plugin->render ({}, settle);

        return plugin->render (note, options (512));
    };

    const auto full = renderWithKnobAt (1.0);
    const auto quarter = renderWithKnobAt (0.25);
    ASSERT_GT (full.getNumSamples(), (int) rate);
    ASSERT_EQ (quarter.getNumSamples(), full.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto from = (int) rate / 4;
        const auto length = (int) rate / 2;
        const auto atFull = full.getRMSLevel (ch, from, length);
        ASSERT_GT (atFull, 0.1f) << ch;
        EXPECT_NEAR (20.0 * std::log10 (quarter.getRMSLevel (ch, from, length) / atFull), -12.04, 0.1) << ch;
    }
}

// tools/data/test-midi-automation.json: the test sine with an interface
// script whose onInit hands the script MIDI automation handler one mapping,
// controller 74 on the sine's "Gain" over 0 ... 1. Note 69 after controller
// 74 at 64 plays at about half the level it plays at after 127 (64 / 127:
// -5.95 dB, within 0.2 dB); the preset without the mapping plays both alike.
TEST (InterfaceBundle, TheScriptsMidiAutomationSetsTheSinesGainFromItsController)
{
    const auto renderAfter = [] (const juce::File& presetFile, int controllerValue)
    {
        juce::MidiMessageSequence events;
        events.addEvent (juce::MidiMessage::controllerEvent (1, 74, controllerValue), 0.0);
        events.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 480.0);
        events.addEvent (juce::MidiMessage::noteOff (1, 69), rate);
        events.updateMatchedPairs();
        return renderPreset (presetFile, events);
    };

    const auto levelDifference = [&] (const juce::File& presetFile)
    {
        const auto half = renderAfter (presetFile, 64);
        const auto full = renderAfter (presetFile, 127);
        const auto from = (int) rate / 4;
        const auto length = (int) rate / 2;

        if (half.getNumSamples() < from + length || full.getNumSamples() < from + length)
            return std::numeric_limits<double>::quiet_NaN();

        const auto atFull = full.getRMSLevel (0, from, length);
        EXPECT_GT (atFull, 0.05f);
        return 20.0 * std::log10 (half.getRMSLevel (0, from, length) / atFull);
    };

    EXPECT_NEAR (levelDifference (dataFile ("test-midi-automation.json")), -6.0, 0.2);

    const auto unmapped = editedPreset ("test-midi-automation.json", "unmapped.json", [] (juce::var& preset)
    {
        auto* script = preset["children"][1]["children"][0]["children"][1]["children"][0]["properties"].getDynamicObject();
        const auto text = script->getProperty ("Script").toString();
        script->setProperty ("Script", text.replace ("automation.setAutomationDataFromObject(", "var unused = ("));
    });

    EXPECT_NEAR (levelDifference (unmapped), 0.0, 0.01);
}

// The same knob stored far beyond its range (0 ... 1) in "InterfaceData":
// restored through `render --state-in`, it reaches the sine's gain clamped
// to 1, so note 69 plays no louder than with the knob at 1.
TEST (InterfaceBundle, AKnobRestoredBeyondItsRangePlaysNoLouderThanAtItsMaximum)
{
    const ScopedTestPreset preset (dataFile ("test-interface-sine.json").getFullPathName());
    const auto home = vantor::test::testHome();
    const auto plugin = testBundle().getFullPathName();

    const auto base = home.getChildFile ("sine-base.state");
    auto run = runHost ({ "state", "--plugin", plugin, "--save", base.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The first channel's peak of a render of the note with K stored at
    // `value`.
    auto peakWithKnobAt = [&] (double value)
    {
        const auto name = "sine-" + juce::String (value);
        const auto state = home.getChildFile (name + ".state");
        EXPECT_TRUE (writeChangedState (base, state, [value] (juce::ValueTree& chunk)
                                        { interfaceEntry (chunk).getChildWithProperty ("id", "K").setProperty ("value", value, nullptr); }));

        const auto r = runHost ({ "render", "--plugin", plugin, "--events", "0:on:1:69:100,24000:off:1:69", "--tail", "0.25",
                                  "--state-in", state.getFullPathName(), "--out", home.getChildFile (name + ".wav").getFullPathName() });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        const auto line = r.output.fromFirstOccurrenceOf ("channel 1: peak ", false, false);
        EXPECT_TRUE (line.isNotEmpty()) << r.output;
        return line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    };

    const auto atOne = peakWithKnobAt (1.0);
    ASSERT_GT (atOne, 0.01);
    EXPECT_LE (peakWithKnobAt (1.0e30), atOne * 1.0001);
    EXPECT_LE (peakWithKnobAt (5.0), atOne * 1.0001);
}

// The broadcaster's parameter syncer sets the sine's gain: it plays at 0.25,
// 6.02 dB below the sine form with K (and so the gain) at 0.5, and the saved
// state holds 0.25 for K.
TEST (InterfaceBundle, ABroadcastersMessageSetsTheKnobAndTheSinesGain)
{
    const auto home = vantor::test::testHome();
    const auto plugin = testBundle().getFullPathName();

    const auto peakOf = [&] (const juce::String& name, const juce::StringArray& extra)
    {
        juce::StringArray args { "render", "--plugin", plugin, "--events", "0:on:1:69:100,24000:off:1:69", "--tail", "0.25",
                                 "--out", home.getChildFile (name + ".wav").getFullPathName() };
        args.addArray (extra);
        const auto r = runHost (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        const auto line = r.output.fromFirstOccurrenceOf ("channel 1: peak ", false, false);
        EXPECT_TRUE (line.isNotEmpty()) << r.output;
        return line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    };

    double reference = 0.0;

    {
        const ScopedTestPreset preset (dataFile ("test-interface-sine.json").getFullPathName());
        const auto base = home.getChildFile ("sine-half-base.state");
        auto run = runHost ({ "state", "--plugin", plugin, "--save", base.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto half = home.getChildFile ("sine-half.state");
        ASSERT_TRUE (writeChangedState (base, half, [] (juce::ValueTree& chunk)
                                        { interfaceEntry (chunk).getChildWithProperty ("id", "K").setProperty ("value", 0.5, nullptr); }));
        reference = peakOf ("sine-half", { "--state-in", half.getFullPathName() });
    }

    const ScopedTestPreset preset (dataFile ("test-broadcaster.json").getFullPathName());
    const auto sent = peakOf ("broadcaster", {});

    ASSERT_GT (reference, 0.01);
    ASSERT_GT (sent, 0.0);
    EXPECT_NEAR (20.0 * std::log10 (sent / reference), -6.02, 0.1);

    const auto saved = home.getChildFile ("broadcaster.state");
    const auto run = runHost ({ "state", "--plugin", plugin, "--save", saved.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_DOUBLE_EQ (savedKnobValue (saved), 0.25);
}

// K2 follows K through the broadcaster: the host sees it once the plug-in
// settled, and the song saved after the change keeps both values.
TEST (InterfaceBundle, ABroadcasterOnAKnobsValueSetsTheOtherKnob)
{
    const auto home = vantor::test::testHome();
    const ScopedTestPreset preset (dataFile ("test-broadcaster-knob.json").getFullPathName());
    const auto plugin = testBundle().getFullPathName();

    const auto run = runHost ({ "parameters", "--plugin", plugin, "--set", "K=0.25" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("\"K2\" 0.25")) << run.output;

    const auto saved = home.getChildFile ("follower.state");
    const auto save = runHost ({ "state", "--plugin", plugin, "--set", "K=0.25", "--save", saved.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.output;
    EXPECT_DOUBLE_EQ (savedKnobValue (saved, "K"), 0.25);
    EXPECT_DOUBLE_EQ (savedKnobValue (saved, "K2"), 0.25);
}

// K drives the sine's gain; the broadcaster on that gain sets K2: the host's
// automation, the module parameter, the source and the target in one path.
TEST (InterfaceBundle, ABroadcasterOnAModuleParameterSetsAKnob)
{
    const auto home = vantor::test::testHome();
    const ScopedTestPreset preset (dataFile ("test-broadcaster-module.json").getFullPathName());

    const auto run = runHost ({ "parameters", "--plugin", testBundle().getFullPathName(), "--set", "K=0.25" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("\"K2\" 0.25")) << run.output;
}

// The same follower delivering synchronously, inside the host's own change
// of K: the host still hears of K2 (the host's change keeps only K's echo
// from travelling back).
TEST (InterfaceBundle, ASynchronousBroadcasterStillTellsTheHostOfTheOtherKnob)
{
    const auto home = vantor::test::testHome();
    const auto edited = editedPreset ("test-broadcaster-knob.json", "follower-sync.json", [] (juce::var& json)
    {
        auto* script = json["children"][1]["children"][0]["children"][1]["children"][0]["properties"].getDynamicObject();
        ASSERT_NE (script, nullptr);
        const auto text = script->getProperty ("Script").toString();
        ASSERT_TRUE (text.contains ("follower.addComponentValueListener"));
        script->setProperty ("Script", text.replace ("follower.addComponentValueListener",
                                                     "follower.setForceSynchronousExecution(true);\nfollower.addComponentValueListener"));
    });

    const ScopedTestPreset preset (edited.getFullPathName());
    const auto run = runHost ({ "parameters", "--plugin", testBundle().getFullPathName(), "--set", "K=0.25" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("\"K2\" 0.25")) << run.output;
}

// Each kind of control that can drive a module, in place of the knob of
// tools/data/test-interface-sine.json on the sine's gain: a button, a combo
// box of two items (1 ... 2), a panel (0 ... 1) and a label (its text's
// number, within the gain's 0 ... 1). Restored through `render --state-in`
// with its stored value far beyond the range (1e30, and 5), note 69 plays
// no louder than with the control at the top of its range.
TEST (InterfaceBundle, EveryControlKindRestoredBeyondItsRangePlaysNoLouderThanAtItsTop)
{
    const auto home = vantor::test::testHome();
    const auto plugin = testBundle().getFullPathName();

    const struct
    {
        const char* kind;
        const char* make;
        juce::var top, beyond, alsoBeyond;
    } cases[] = {
        { "button", "const var K = Content.addButton(\"K\", 0, 0);\n", 1.0, 1.0e30, 5.0 },
        { "combo box", "const var K = Content.addComboBox(\"K\", 0, 0);\nK.set(\"items\", \"One\\nTwo\");\n", 2.0, 1.0e30, 5.0 },
        { "panel", "const var K = Content.addPanel(\"K\", 0, 0);\nK.set(\"saveInPreset\", true);\n", 1.0, 1.0e30, 5.0 },
        { "label", "const var K = Content.addLabel(\"K\", 0, 0);\nK.set(\"saveInPreset\", true);\n", "1", "1e30", "5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        const auto name = juce::String (c.kind).replaceCharacter (' ', '-');
        const auto presetFile = editedPreset ("test-interface-sine.json", "sine-" + name + ".json", [&] (juce::var& preset)
        {
            std::function<bool (const juce::var&)> visit = [&] (const juce::var& node)
            {
                if (auto* properties = node["properties"].getDynamicObject(); properties != nullptr && properties->getProperty ("ID") == "Interface")
                {
                    const auto script = properties->getProperty ("Script").toString();
                    const juce::String knob ("const var K = Content.addKnob(\"K\", 0, 0);\n");
                    EXPECT_TRUE (script.contains (knob));
                    properties->setProperty ("Script", script.replace (knob, c.make));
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

        const ScopedTestPreset preset (presetFile.getFullPathName());
        const auto base = home.getChildFile ("sine-" + name + "-base.state");
        auto run = runHost ({ "state", "--plugin", plugin, "--save", base.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // The first channel's peak of the note with K stored at `value`.
        int renders = 0;
        auto peakWithKAt = [&] (const juce::var& value)
        {
            const auto file = "sine-" + name + "-" + juce::String (++renders);
            const auto state = home.getChildFile (file + ".state");
            EXPECT_TRUE (writeChangedState (base, state, [&] (juce::ValueTree& chunk)
            {
                auto control = interfaceEntry (chunk).getChildWithProperty ("id", "K");
                EXPECT_TRUE (control.isValid()) << "K is not saved";
                control.setProperty ("value", value, nullptr);
            }));

            const auto r = runHost ({ "render", "--plugin", plugin, "--events", "0:on:1:69:100,24000:off:1:69", "--tail", "0.25",
                                      "--state-in", state.getFullPathName(), "--out", home.getChildFile (file + ".wav").getFullPathName() });
            EXPECT_EQ (r.exitCode, 0) << r.output;
            const auto line = r.output.fromFirstOccurrenceOf ("channel 1: peak ", false, false);
            EXPECT_TRUE (line.isNotEmpty()) << r.output;
            return line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
        };

        const auto atTop = peakWithKAt (c.top);
        ASSERT_GT (atTop, 0.01);
        EXPECT_LE (peakWithKAt (c.beyond), atTop * 1.0001);
        EXPECT_LE (peakWithKAt (c.alsoBeyond), atTop * 1.0001);
    }
}
