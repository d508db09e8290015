// The keyboard panel played as a user plays it, in the built test bundle:
// tools/data/test-keyboard-panel.json shows a "Keyboard" tile of 600 x 100
// at 0, 20 in toggle mode, keys 48 to 72 at 40 pixels a white key (middle C,
// note 60, labelled "C3", spans 280 to 320), over the test sine (gain 0.5,
// held as long as its note). The harness renders in real time with the
// editor open: the host plays note 69 from sample 0; half a second after the
// editor settled a click on middle C holds it (toggle mode), a second click
// a second later releases it, and the pointer leaves the keyboard (a key
// under the pointer is drawn highlighted). The render carries 261.6 Hz (within 0.5 %) at
// the sine's level while middle C is held and none of it after; the shots
// of the editor with the host's note only and with both keys down match the
// stored pictures (ImageComparison.h's snapshot tolerance: 16 per channel on
// all but 0.2 % of the pixels; CORVANE_UPDATE_SNAPSHOTS=1 rewrites them, to
// be looked at).

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

juce::File referenceFolder()
{
    return juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data");
}

// What is heard of a note starting `seconds` into the render.
NoteReport heardFrom (const juce::AudioBuffer<float>& audio, int note, double seconds, double sampleRate)
{
    juce::MidiMessageSequence probe;
    probe.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), seconds * sampleRate);
    const auto notes = analyseNotes (audio, probe, sampleRate);
    return notes.empty() ? NoteReport() : notes.front();
}

} // namespace

TEST (KeyboardPanelBundle, AClickOnMiddleCIsHeardAndShownUntilTheSecondClick)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-keyboard-panel.json").getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("keyboard-panel");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto wav = folder.getChildFile ("played.wav");
    const auto hostNote = folder.getChildFile ("keyboard-panel-host-note.png");
    const auto bothNotes = folder.getChildFile ("keyboard-panel-middle-c.png");
    const auto released = folder.getChildFile ("keyboard-panel-released.png");

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--editor",
                                        "--settle", "500", "--events", "0:on:1:69:100,132300:off:1:69", "--tail", "0.5",
                                        "--out", wav.getFullPathName(),
                                        "--wait", "500", "--click", "300,105@1000", "--click", "300,105@100", "--move", "590,5@400",
                                        "--shot", "400:" + hostNote.getFullPathName(), "--shot", "1200:" + bothNotes.getFullPathName(),
                                        "--shot", "2000:" + released.getFullPathName() });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto audio = readWav (wav, 44100 * 10);
    ASSERT_EQ (audio.getNumSamples(), 154350) << run.output;
    constexpr double rate = 44100.0;

    // Middle C from its click (0.5 s) to the second click (1.5 s): the
    // strongest component near it at 261.63 Hz, at the sine's level (0.5,
    // -6 dB); the host's A4 sounds throughout.
    const auto held = heardFrom (audio, 60, 0.9, rate);
    EXPECT_NEAR (held.heardHz, 261.63, 261.63 * 0.005) << run.output;
    EXPECT_NEAR (held.levelDecibels, -6.0, 1.0);
    const auto host = heardFrom (audio, 69, 0.9, rate);
    EXPECT_NEAR (host.heardHz, 440.0, 440.0 * 0.005);
    EXPECT_NEAR (host.levelDecibels, -6.0, 1.0);

    // Before the first click and after the second, no middle C.
    EXPECT_LT (heardFrom (audio, 60, 0.1, rate).levelDecibels, -60.0);
    EXPECT_LT (heardFrom (audio, 60, 2.2, rate).levelDecibels, -60.0);
    EXPECT_NEAR (heardFrom (audio, 69, 2.2, rate).levelDecibels, -6.0, 1.0);

    const auto snapshots = vantor::test::testHome().getChildFile ("snapshots");
    EXPECT_EQ (vantor::test::checkSnapshot (hostNote, referenceFolder(), snapshots, "keyboard-panel-host-note"), juce::String());
    EXPECT_EQ (vantor::test::checkSnapshot (bothNotes, referenceFolder(), snapshots, "keyboard-panel-middle-c"), juce::String());

    // Released: the picture of the host's note alone again.
    const auto first = juce::ImageFileFormat::loadFrom (hostNote).convertedToFormat (juce::Image::ARGB);
    const auto last = juce::ImageFileFormat::loadFrom (released).convertedToFormat (juce::Image::ARGB);
    const auto middle = juce::ImageFileFormat::loadFrom (bothNotes).convertedToFormat (juce::Image::ARGB);
    const auto same = vantor::test::compareImages (first, last, vantor::test::snapshotTolerance.channel);
    EXPECT_TRUE (vantor::test::isWithin (same, vantor::test::snapshotTolerance)) << same.pixelsOutside << " pixels differ";
    const auto pressed = vantor::test::compareImages (first, middle, vantor::test::snapshotTolerance.channel);
    EXPECT_FALSE (vantor::test::isWithin (pressed, vantor::test::snapshotTolerance)) << "middle C is not drawn down";
}

// The keys drawn by the interface's script, in the built test bundle:
// tools/data/test-interface-keyboard-laf.json has the keyboard panel of
// test-keyboard-panel.json drawn through the global script look-and-feel's
// "drawWhiteNote" (ivory 0xffe8d8b0, orange 0xffff8800 while down) and
// "drawBlackNote" (slate 0xff203040, light blue 0xff00a0ff while down). The
// host holds C and C sharp (notes 60 and 61) while the editor is open; a
// click then holds D (note 62, 320 to 360) in toggle mode. Both pictures
// match the stored ones (the snapshot tolerance of ImageComparison.h: 16
// per channel on all but 0.2 % of the pixels); the keys' colours tell that
// the script drew them with their down states.
TEST (KeyboardPanelBundle, TheScriptDrawsTheKeysWithTheirDownStates)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-interface-keyboard-laf.json").getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("keyboard-laf");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto held = folder.getChildFile ("held.png"), clicked = folder.getChildFile ("clicked.png");

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = vantor::test::runChild ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(), "--settle", "500",
                                        "--events", "0:on:1:60:100,0:on:1:61:100", "--tail", "1",
                                        "--wait", "500", "--click", "340,110@300", "--move", "590,5@400",
                                        "--shot", "400:" + held.getFullPathName(), "--out", clicked.getFullPathName() });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto first = juce::ImageFileFormat::loadFrom (held), last = juce::ImageFileFormat::loadFrom (clicked);
    ASSERT_TRUE (first.isValid() && last.isValid()) << run.output;

    struct Key { const char* name; juce::Point<int> at; juce::uint32 held, clicked; };
    const Key keys[] = {
        { "C (the host's)", { 300, 110 }, 0xffff8800, 0xffff8800 },
        { "C sharp (the host's)", { 320, 40 }, 0xff00a0ff, 0xff00a0ff },
        { "D (clicked)", { 345, 110 }, 0xffe8d8b0, 0xffff8800 },
        { "D sharp", { 360, 40 }, 0xff203040, 0xff203040 },
        { "E", { 380, 110 }, 0xffe8d8b0, 0xffe8d8b0 },
    };

    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.name);
        EXPECT_EQ (first.getPixelAt (k.at.x, k.at.y).getARGB(), k.held) << first.getPixelAt (k.at.x, k.at.y).toString();
        EXPECT_EQ (last.getPixelAt (k.at.x, k.at.y).getARGB(), k.clicked) << last.getPixelAt (k.at.x, k.at.y).toString();
    }

    const auto snapshots = vantor::test::testHome().getChildFile ("snapshots");
    EXPECT_EQ (vantor::test::checkSnapshot (held, referenceFolder(), snapshots, "keyboard-laf-held"), juce::String());
    EXPECT_EQ (vantor::test::checkSnapshot (clicked, referenceFolder(), snapshots, "keyboard-laf-clicked"), juce::String());
}
