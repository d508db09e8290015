// Complex-data components through the test bundle:
// tools/data/test-interface-complex.json holds the test sine "Sine" with a
// velocity modulator "Velocity" (its table on, decibel mode off) in its gain
// chain, and a front interface with a table "T" that shows the velocity
// modulator's table and a slider pack "P" of eight own sliders, both saved
// in presets. A note at velocity 64 plays at 64 / 127 of the level at 127
// (the identity curve); a state chunk whose "InterfaceData" gives T another
// curve plays at that curve's value (the module's table restored through
// the component); a damaged curve text changes nothing; corvane-host's state
// command carries both "data" texts unchanged.

#include "core/files/FrontendHandler.h"
#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/NetworkRenderSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/e2e/SnapshotLock.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"

#include <cmath>
#include <functional>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-interface-complex.json";

// Note 69 at velocity 127 from 0.1 s and at velocity 64 from 0.6 s, each
// held for 0.3 s.
juce::MidiMessageSequence twoVelocities()
{
    juce::MidiMessageSequence seq;
    const auto at = [] (double seconds) { return seconds * networkRate; };

    seq.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), at (0.1));
    seq.addEvent (juce::MidiMessage::noteOff (1, 69), at (0.4));
    seq.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 64), at (0.6));
    seq.addEvent (juce::MidiMessage::noteOff (1, 69), at (0.9));
    seq.updateMatchedPairs();
    return seq;
}

// The level of the second note against the first, in decibels (the RMS of
// channel 0 in the middle of each note).
double velocity64Level (const juce::AudioBuffer<float>& b)
{
    const auto rms = [&] (double from)
    {
        const auto start = (int) ((from + 0.05) * networkRate);
        const auto n = (int) (0.2 * networkRate);
        return n > 0 && start + n <= b.getNumSamples() ? (double) b.getRMSLevel (0, start, n) : 0.0;
    };

    const auto full = rms (0.1);
    EXPECT_GT (full, 0.01) << "the note at velocity 127 is silent";
    return juce::Decibels::gainToDecibels (rms (0.6), -200.0) - juce::Decibels::gainToDecibels (full, -200.0);
}

double dB (double gain)
{
    return juce::Decibels::gainToDecibels (gain);
}

// The "Control" entry of a component in a state chunk's "InterfaceData".
juce::ValueTree controlOf (juce::ValueTree& chunk, const char* id)
{
    return chunk.getChildWithName ("InterfaceData").getChildWithProperty ("Processor", "Interface").getChildWithProperty ("id", id);
}

juce::MemoryBlock changedState (const juce::MemoryBlock& state, const std::function<void (juce::ValueTree&)>& change)
{
    auto chunk = vantor::test::controlDataOf (state);
    EXPECT_TRUE (chunk.isValid());
    change (chunk);
    juce::MemoryOutputStream out;
    chunk.writeToStream (out);
    return vantor::test::withComponentState (state, out.getMemoryBlock());
}

juce::String dataOf (const juce::MemoryBlock& state, const char* id)
{
    auto chunk = vantor::test::controlDataOf (state);
    return controlOf (chunk, id).getProperty ("data").toString();
}

// The curve (0, 0), (0.5, 0.25), (1, 1) as a table's text.
juce::String bentCurve()
{
    vantor::SampleLookupTable table;
    table.addTablePoint (0.5f, 0.25f);
    return table.exportAsString();
}

} // namespace

TEST (ComplexDataInterfaceE2E, TheTableComponentRestoresTheModulesCurve)
{
    const ScopedTestPreset scoped (dataFile (presetName).getFullPathName());
    const auto events = twoVelocities();

    auto a = loadAt44k();
    ASSERT_NE (a, nullptr);
    EXPECT_NEAR (velocity64Level (renderWith (*a, events)), dB (64.0 / 127.0), 0.3) << "the identity curve";

    const auto state = a->getState();
    const auto tableText = dataOf (state, "T");
    const auto packText = dataOf (state, "P");
    ASSERT_TRUE (packText.isNotEmpty()) << vantor::test::controlDataOf (state).getChildWithName ("InterfaceData").toXmlString();
    EXPECT_EQ (vantor::SliderPackData::base64ToArray (packText).size(), 8);

    // Another curve for T in the chunk: the module plays it.
    auto b = loadAt44k();
    ASSERT_NE (b, nullptr);
    b->setState (changedState (state, [] (juce::ValueTree& chunk) { controlOf (chunk, "T").setProperty ("data", bentCurve(), nullptr); }));
    EXPECT_NEAR (velocity64Level (renderWith (*b, events)), dB (0.256), 0.3) << "the curve restored through the component";

    // A damaged curve text: the identity curve plays, the pack keeps its
    // eight values.
    auto c = loadAt44k();
    ASSERT_NE (c, nullptr);
    c->setState (changedState (state, [] (juce::ValueTree& chunk) { controlOf (chunk, "T").setProperty ("data", "#damaged#", nullptr); }));
    EXPECT_NEAR (velocity64Level (renderWith (*c, events)), dB (64.0 / 127.0), 0.3);
    EXPECT_EQ (dataOf (c->getState(), "P"), packText);
    EXPECT_EQ (dataOf (c->getState(), "T"), tableText);
}

// The harness saves a chunk of the preset's instance, the change edits it,
// and the harness restores it into a new instance and saves again: the
// first and the last state (empty when a run failed).
struct StateRoundTrip
{
    juce::MemoryBlock first, second;
};

StateRoundTrip hostStateRoundTrip (const char* preset, const juce::String& name, const std::function<void (juce::ValueTree&)>& change)
{
    const ScopedTestPreset scoped (dataFile (preset).getFullPathName());
    const auto home = vantor::test::testHome();
    const auto plugin = testBundle().getFullPathName();
    const auto saved = home.getChildFile (name + ".state");
    const auto edited = home.getChildFile (name + "-edited.state");
    const auto again = home.getChildFile (name + "-again.state");
    StateRoundTrip result;

    const auto save = vantor::test::runChild ({ CORVANE_HOST_PATH, "state", "--plugin", plugin, "--save", saved.getFullPathName() }, 120000);
    EXPECT_EQ (save.exitCode, 0) << save.output;

    if (save.exitCode != 0 || ! saved.loadFileAsData (result.first))
        return {};

    const auto changed = changedState (result.first, change);
    EXPECT_TRUE (edited.replaceWithData (changed.getData(), changed.getSize()));

    const auto restore = vantor::test::runChild ({ CORVANE_HOST_PATH, "state", "--plugin", plugin, "--restore", edited.getFullPathName(),
                                                   "--save", again.getFullPathName() },
                                                 120000);
    EXPECT_EQ (restore.exitCode, 0) << restore.output;

    if (restore.exitCode != 0 || ! again.loadFileAsData (result.second))
        return {};

    return result;
}

TEST (ComplexDataInterfaceE2E, TheHostToolCarriesBothDataTexts)
{
    juce::Array<juce::var> values;

    for (int i = 0; i < 8; ++i)
        values.add ((double) i / 8.0 + 0.0625);

    const auto packText = vantor::SliderPackData::arrayToBase64 (values);
    const auto tableText = bentCurve();
    const auto states = hostStateRoundTrip (presetName, "complex", [&] (juce::ValueTree& chunk)
    {
        controlOf (chunk, "T").setProperty ("data", tableText, nullptr);
        controlOf (chunk, "P").setProperty ("data", packText, nullptr);
    });

    ASSERT_GT (states.second.getSize(), 0u);
    EXPECT_EQ (dataOf (states.second, "T"), tableText);
    EXPECT_EQ (dataOf (states.second, "P"), packText);
}

// tools/data/test-interface-table-editor.json's script table: its three
// points are saved exactly, and four other points come back exactly.
TEST (ComplexDataInterfaceE2E, TheHostToolSavesAndRestoresTheCurveEditorsPoints)
{
    const auto textOf = [] (std::initializer_list<vantor::Table::CurvePoint> points)
    {
        vantor::SampleLookupTable table;
        table.setPoints (juce::Array<vantor::Table::CurvePoint> (points));
        return table.exportAsString();
    };

    const auto three = textOf ({ { 0.0f, 0.2f, 0.5f }, { 0.4f, 0.9f, 0.7f }, { 1.0f, 0.3f, 0.5f } });
    const auto four = textOf ({ { 0.0f, 0.1f, 0.5f }, { 0.3f, 0.7f, 0.25f }, { 0.6f, 0.35f, 0.9f }, { 1.0f, 1.0f, 0.5f } });
    const auto states = hostStateRoundTrip ("test-interface-table-editor.json", "table-editor",
                                            [&] (juce::ValueTree& chunk) { controlOf (chunk, "T").setProperty ("data", four, nullptr); });

    ASSERT_GT (states.second.getSize(), 0u);
    EXPECT_EQ (dataOf (states.first, "T"), three);
    EXPECT_EQ (dataOf (states.second, "T"), four);
}

// tools/data/test-interface-audiofile.json's audio waveform "AW" shows the
// test tone "{AUDIO_FILES}tone_220.wav" (24000 samples) with its second half
// selected: the state carries the reference and the range exactly, and a
// changed range comes back exactly.
TEST (ComplexDataInterfaceE2E, TheHostToolSavesAndRestoresTheWaveformsFileAndRange)
{
    const auto tone = dataFile ("sfz/tones/tone_220.wav");
    const auto audioFiles = vantor::FrontendHandler::getAudioFilesFolder();
    ASSERT_TRUE (audioFiles.createDirectory());
    ASSERT_TRUE (tone.copyFileTo (audioFiles.getChildFile ("tone_220.wav")));

    const auto controlOfState = [] (const juce::MemoryBlock& state)
    {
        auto chunk = vantor::test::controlDataOf (state);
        return controlOf (chunk, "AW").createCopy();
    };

    const auto states = hostStateRoundTrip ("test-interface-audiofile.json", "audiofile", [] (juce::ValueTree& chunk)
    {
        auto aw = controlOf (chunk, "AW");
        aw.setProperty ("rangeStart", 6000, nullptr);
        aw.setProperty ("rangeEnd", 18000, nullptr);
    });

    ASSERT_GT (states.second.getSize(), 0u);
    const auto first = controlOfState (states.first);
    EXPECT_EQ (first.getProperty ("data").toString(), "{AUDIO_FILES}tone_220.wav") << first.toXmlString();
    EXPECT_EQ ((int) first.getProperty ("rangeStart"), 12000);
    EXPECT_EQ ((int) first.getProperty ("rangeEnd"), 24000);

    const auto second = controlOfState (states.second);
    EXPECT_EQ (second.getProperty ("data").toString(), "{AUDIO_FILES}tone_220.wav");
    EXPECT_EQ ((int) second.getProperty ("rangeStart"), 6000);
    EXPECT_EQ ((int) second.getProperty ("rangeEnd"), 18000);
}

// tools/data/test-interface-sliderpack.json's script slider pack: its ramp of
// 16 values is saved exactly, and 16 other values come back exactly.
TEST (ComplexDataInterfaceE2E, TheHostToolSavesAndRestoresTheSliderPacksSixteenValues)
{
    juce::Array<juce::var> ramp, other;

    for (int i = 0; i < 16; ++i)
    {
        ramp.add ((double) (float) ((double) i / 15.0));
        other.add ((double) (float) (0.9 - 0.05 * i + 1.0e-3 * (i % 3)));
    }

    const auto otherText = vantor::SliderPackData::arrayToBase64 (other);
    const auto states = hostStateRoundTrip ("test-interface-sliderpack.json", "sliderpack-editor",
                                            [&] (juce::ValueTree& chunk) { controlOf (chunk, "P").setProperty ("data", otherText, nullptr); });

    ASSERT_GT (states.second.getSize(), 0u);

    const auto expectValues = [] (const juce::String& text, const juce::Array<juce::var>& expected, const char* what)
    {
        const auto values = vantor::SliderPackData::base64ToArray (text);
        ASSERT_EQ (values.size(), expected.size()) << what;

        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ ((double) values[i], (double) expected[i]) << what << " " << i;
    };

    expectValues (dataOf (states.first, "P"), ramp, "the saved ramp");
    expectValues (dataOf (states.second, "P"), other, "the restored values");
    EXPECT_EQ (dataOf (states.second, "P"), otherText);
}

//==============================================================================
// tools/data/test-panel-table.json holds the waveform generator "Wave" with a
// table envelope "TableEnv" in its gain chain, whose attack table has three
// points, (0, 0.2), (0.4, 0.9) bending the segment before it by 0.7, and
// (1, 0.3); its front interface (400 x 300) is filled by a floating tile
// showing the "TableEditor" panel bound to that table ("ProcessorId"
// "TableEnv", "Index" 0). An instance restored from the state corvane-host
// saved shows the same points in the same panel. The state holds the
// interface's control values only: the points and the binding come from the
// preset and its script in every instance, and the restore must leave them
// as they are.
TEST (ComplexDataInterfaceE2E, ATableEditorPanelShowsTheEnvelopesTableAlsoAfterAStateRoundTrip)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset scope (dataFile ("test-panel-table.json").getFullPathName());
    const auto home = vantor::test::testHome();
    const auto plugin = testBundle().getFullPathName();

    // The editor's snapshot, of a new instance and of one restored from the
    // state the harness saved (the harness's tolerance for editor
    // snapshots: 16 per channel, 0.2 % of the pixels).
    const auto shoot = [&] (const juce::String& name, const juce::StringArray& extra)
    {
        const auto png = home.getChildFile ("shots").getChildFile (name + ".png");
        png.getParentDirectory().createDirectory();

        auto args = juce::StringArray { CORVANE_HOST_PATH, "snapshot", "--plugin", plugin, "--out", png.getFullPathName(), "--settle", "500" };
        args.addArray (extra);
        const auto run = vantor::test::runSnapshotCommand (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                                home.getChildFile ("snapshots"), "panel-table"),
                   juce::String())
            << name;
        return juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
    };

    const auto shown = shoot ("panel-table", {});
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 400);
    EXPECT_EQ (shown.getHeight(), 300);

    // The curve's peak (0.4, 0.9) stands well above its right end (1, 0.3):
    // the editor's fill reaches higher at 40 % of the width than near the
    // right edge.
    const auto topOfFill = [&shown] (int x)
    {
        const auto floor = shown.getPixelAt (x, shown.getHeight() - 3).getBrightness();

        for (int y = 20; y < shown.getHeight(); ++y)
            if (std::abs (shown.getPixelAt (x, y).getBrightness() - floor) < 0.08f)
                return y;

        return shown.getHeight();
    };

    EXPECT_LT (topOfFill (160) + 40, topOfFill (380));

    const auto saved = home.getChildFile ("panel-table.state");
    const auto save = vantor::test::runChild ({ CORVANE_HOST_PATH, "state", "--plugin", plugin, "--save", saved.getFullPathName() }, 120000);
    ASSERT_EQ (save.exitCode, 0) << save.output;

    const auto restored = shoot ("panel-table-restored", { "--state-in", saved.getFullPathName() });
    EXPECT_TRUE (restored.isValid());
}
