// A script modulation matrix through the test bundle:
// tools/data/test-modmatrix.json holds a global modulator container "Global"
// with a MIDI controller modulator "CC1" on controller 1, the test sine
// "Sine" and an interface script whose matrix drives the sine's "Gain" from
// knob "K" (at 1.0) as the parameter target "Level" in "Scale", connected to
// CC1 in onInit. Note 69 with controller 1 at 127 plays at the level of the
// same preset without the matrix (within 0.1 dB), at 64 6 dB lower (within
// 0.2 dB) and at 0 below -90 dB. The host state holds the "ModulationMatrix"
// tree; a chunk without the connection restores none, and an instance
// restored from the saved chunk plays the same levels.
//
// The matrix's context menu through the built bundle:
// tools/data/test-matrix-popup.json is the same preset without the
// connection, with a label "Info" (at 200, 10) that the matrix's connection
// callback sets to "<source> <event> <target>". The harness renders in real
// time with the editor open, on a display of its own (with and without a
// window manager): controller 1 at 0 and note 69 from sample 0; a right
// click on K opens its menu (Learn MIDI CC, Assign MIDI CC, then "Modulation
// for Level" with "Connect to CC1" at 131 on the screen, below K), which
// is awaited, and a click a second after it showed chooses "Connect to
// CC1"; twice more a right click and the same choice
// disconnect (the entry is ticked then) and connect again. The note is heard
// at the sine's level while the source is not connected and silent while it
// is (CC1 at 0 scales the gain to 0), and the picture of the editor after
// the last choice, with the label "CC1 Add Level", matches the stored
// one (without the window manager, which makes the window fill the screen) (ImageComparison.h's snapshot tolerance: 16 per channel on all but
// 0.2 % of the pixels).

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace vantor::test::bundle;

namespace
{

// Controller 1 at the value, then note 69 for one second.
juce::MidiMessageSequence noteWithController (int value)
{
    juce::MidiMessageSequence events;
    events.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), 0.0);
    events.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
    events.addEvent (juce::MidiMessage::noteOff (1, 69), rate);
    events.updateMatchedPairs();
    return events;
}

double decibels (float level)
{
    return 20.0 * std::log10 (juce::jmax (1.0e-12f, level));
}

// The steady level of the first channel in a fresh instance (or one with
// the state) playing the note with the controller at the value.
double levelAt (int controllerValue, const juce::MemoryBlock* state = nullptr)
{
    auto plugin = load (testBundle());

    if (plugin == nullptr)
        return 0.0;

    if (state != nullptr)
    {
        plugin->setState (*state);

        // A restored state ends every note in the engine's next block.
        auto settle = options (512);
        settle.tailSeconds = 0.0;
        settle.minimumSamples = 512;
        plugin->render ({}, settle);
    }

    return decibels (steadyLevels (plugin->render (noteWithController (controllerValue), options (512)))[0]);
}

juce::ValueTree matrixOf (const juce::MemoryBlock& state)
{
    return vantor::test::controlDataOf (state).getChildWithName ("ModulationMatrix");
}

} // namespace

TEST (ModulationMatrixBundle, AControllerSourceScalesTheSinesGain)
{
    const auto file = dataFile ("test-modmatrix.json");

    // The same preset without the matrix: the sine at its own gain.
    const auto text = file.loadFileAsString();
    const auto withoutFile = vantor::test::testHome().getChildFile ("test-modmatrix-none.json");
    const juce::String connection (R"(mm.connect(\"CC1\", \"Level\", true);)");
    const juce::String declaration (R"(mm.addParameterTarget({\"ID\": \"Level\", \"Target\": \"Sine\", \"Component\": \"K\", \"Parameter\": \"Gain\", \"Mode\": \"Scale\"});)");
    ASSERT_TRUE (text.contains (connection));
    ASSERT_TRUE (text.contains (declaration));
    ASSERT_TRUE (withoutFile.replaceWithText (text.replace (connection, "").replace (declaration, "")));

    double reference = 0.0;

    {
        const ScopedTestPreset preset (withoutFile.getFullPathName());
        reference = levelAt (127);
        ASSERT_GT (reference, -40.0);
    }

    const ScopedTestPreset preset (file.getFullPathName());
    EXPECT_NEAR (levelAt (127), reference, 0.1);
    EXPECT_NEAR (levelAt (64), reference + 20.0 * std::log10 (64.0 / 127.0), 0.2);
    EXPECT_LT (levelAt (0), -90.0);

    // The host tool saves the matrix's tree.
    const auto saved = vantor::test::testHome().getChildFile ("modmatrix.state");
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "state", "--plugin", testBundle().getFullPathName(), "--save",
                                               saved.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock state;
    ASSERT_TRUE (saved.loadFileAsData (state));
    const auto tree = matrixOf (state);
    ASSERT_EQ (tree.getNumChildren(), 1) << run.output;
    EXPECT_EQ (tree.getChild (0)["Source"].toString(), "CC1");
    EXPECT_EQ (tree.getChild (0)["Target"].toString(), "Level");

    // A restored instance plays the same levels.
    EXPECT_NEAR (levelAt (64, &state), reference + 20.0 * std::log10 (64.0 / 127.0), 0.2);

    // A chunk without the connection restores none.
    auto chunk = vantor::test::controlDataOf (state);
    chunk.getChildWithName ("ModulationMatrix").removeAllChildren (nullptr);
    juce::MemoryOutputStream out;
    chunk.writeToStream (out);
    const auto withoutConnection = vantor::test::withComponentState (state, out.getMemoryBlock());

    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);
    plugin->setState (withoutConnection);
    EXPECT_EQ (matrixOf (plugin->getState()).getNumChildren(), 0);

    // An older chunk, without the tree, still loads: the matrix is reset and
    // the next state holds its (empty) tree again.
    auto older = vantor::test::controlDataOf (state);
    older.removeChild (older.getChildWithName ("ModulationMatrix"), nullptr);
    ASSERT_FALSE (older.getChildWithName ("ModulationMatrix").isValid());
    juce::MemoryOutputStream olderOut;
    older.writeToStream (olderOut);

    auto fresh = load (testBundle());
    ASSERT_NE (fresh, nullptr);
    fresh->setState (vantor::test::withComponentState (state, olderOut.getMemoryBlock()));
    const auto reread = matrixOf (fresh->getState());
    EXPECT_TRUE (reread.isValid());
    EXPECT_EQ (reread.getNumChildren(), 0);
}

namespace
{

// The level of the first channel over 50 ms from `seconds`.
double levelOver50Ms (const juce::AudioBuffer<float>& audio, double seconds, double sampleRate)
{
    const auto start = (int) (seconds * sampleRate);
    const auto length = (int) (0.05 * sampleRate);

    if (start + length > audio.getNumSamples())
        return -300.0;

    return decibels (audio.getRMSLevel (0, start, length));
}

} // namespace

TEST (ModulationMatrixBundle, ConnectToInTheKnobsContextMenuConnectsTheSource)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-matrix-popup.json").getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("matrix-popup");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (const bool withWindowManager : { false, true })
    {
        SCOPED_TRACE (withWindowManager ? "with a window manager" : "without a window manager");
        const auto wav = folder.getChildFile ("played.wav");
        const auto png = folder.getChildFile ("matrix-popup-connected.png");
        wav.deleteFile();
        png.deleteFile();

        const auto run = vantor::test::runChild (
            vantor::test::onOwnDisplay ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--editor",
                                          "--settle", "500", "--events", "0:cc:1:1:0,0:on:1:69:100,286650:off:1:69", "--tail", "0.2",
                                          "--out", wav.getFullPathName(), "--right-click", "24,24@0", "--await-window", "1500", "--wait", "1000",
                                          "--click", "60,131@1000", "--right-click", "24,24@0", "--await-window", "1500", "--wait",
                                          "1000", "--click", "60,131@1000", "--right-click", "24,24@0", "--await-window", "1500",
                                          "--wait", "1000", "--click", "60,131@1000", "--shot", "5800:" + png.getFullPathName() },
                                        withWindowManager),
            120000);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        constexpr double sampleRate = 44100.0;
        const auto audio = readWav (wav, 44100 * 20);
        ASSERT_GT (audio.getNumSamples(), 286650) << run.output;

        // Each right-click's menu is awaited (a loaded machine may show it
        // late) and chosen from a second later; where the audio thread was
        // when each action was sent tells when the choices (actions 4, 8
        // and 12) came, and the audio is judged from there.
        std::map<int, double> sentAt;

        for (const auto& line : juce::StringArray::fromLines (run.output))
            if (line.startsWith ("action ") && line.contains (" sent at sample "))
                sentAt[line.fromFirstOccurrenceOf ("action ", false, false).getIntValue()]
                    = line.fromLastOccurrenceOf (" ", false, false).getDoubleValue() / sampleRate;

        for (const int choice : { 4, 8, 12 })
            ASSERT_EQ (sentAt.count (choice), 1u) << "action " << choice << "\n" << run.output;

        // The source's state between the choices: the sine at its level
        // while not connected, CC1's 0 while connected.
        struct Moment
        {
            double seconds;
            bool connected;
        };

        const Moment moments[] { { sentAt[4] - 0.5, false }, { sentAt[4] + 1.0, true }, { sentAt[8] - 0.2, true },
                                 { sentAt[8] + 0.5, false }, { sentAt[12] - 0.5, false }, { sentAt[12] + 0.6, true },
                                 { sentAt[12] + 1.0, true } };

        for (const auto& m : moments)
        {
            // After the note's end (sample 286650) all is silent.
            ASSERT_LE (m.seconds + 0.05, 286650 / sampleRate) << "at " << m.seconds << " s\n" << run.output;
            const auto level = levelOver50Ms (audio, m.seconds, sampleRate);

            if (m.connected)
                EXPECT_LT (level, -90.0) << "at " << m.seconds << " s\n" << run.output;
            else
                EXPECT_GT (level, -10.0) << "at " << m.seconds << " s\n" << run.output;
        }

        // (A window manager gives the editor's window the whole screen.)
        if (! withWindowManager)
        {
            EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                                    vantor::test::testHome().getChildFile ("snapshots"), "matrix-popup-connected"),
                       juce::String());
        }
    }
}
