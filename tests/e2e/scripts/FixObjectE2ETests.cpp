// A table of held notes in a fixed-layout stack, through the test bundle:
// tools/data/test-fixobj-notes.json is the test sine (its hold envelope
// sounds until the note ends) with a script processor whose onInit makes a
// factory of {note, id} records compared by "note" and a stack of 128 of
// them. Its onNoteOn ignores the note, plays the note 7 semitones up and
// inserts (note, id); its onNoteOff looks the note up, ends that id and
// removes the record. tools/data/midi/phrase.mid through corvane-host is
// heard a fifth up note by note, and its render ends in silence: no voice
// was left playing.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

TEST (FixObjectE2E, ThePhrasePlaysAFifthUpAndEndsWithNoNoteLeft)
{
    const ScopedTestPreset preset (dataFile ("test-fixobj-notes.json").getFullPathName());
    const auto wav = vantor::test::testHome().getChildFile ("fixobj-phrase.wav");
    const auto render = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--midi",
                                                  CORVANE_SOURCE_DIR "/tools/data/midi/phrase.mid", "--out", wav.getFullPathName(),
                                                  "--rate", "48000", "--block", "512", "--tail", "1", "--notes", "--transpose", "7" },
                                                120000);
    ASSERT_EQ (render.exitCode, 0) << render.output;
    EXPECT_FALSE (render.output.contains ("console error")) << render.output;

    const auto notes = noteLines (render.output);

    for (const auto& line : notes)
    {
        EXPECT_TRUE (line.contains ("(+7 semitones), heard ")) << line;
        EXPECT_LT (std::abs (heardCents (line)), 10.0) << line;
    }

    EXPECT_EQ (notes.size(), 8) << render.output;

    // The last half second of the one-second tail is silent.
    const auto audio = readWav (wav, 48000 * 60);
    ASSERT_GT (audio.getNumSamples(), 48000);
    const auto start = audio.getNumSamples() - 24000;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        EXPECT_LT (audio.getMagnitude (ch, start, 24000), 1.0e-4f) << "channel " << ch;

    EXPECT_GT (audio.getMagnitude (0, 0, start), 0.05f);
}
