// The script MIDI processor in a host render: the test bundle plays
// tools/data/midi/velocities.mid with the transposing script presets
// (tests/frontend/presets/ScriptTransposeSupport.h). Direct, the two soft notes are
// silent and the others sound an octave up from the file's samples on;
// deferred, all four sound at their own pitch.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/frontend/presets/ScriptTransposeSupport.h"
#include "tests/support/SignalTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace vantor::harness;
using namespace vantor::test::bundle;
using vantor::test::ScriptTransposePreset;

namespace
{

// The file as the generator should play it: the notes the script drops
// left out (with their note-offs), the others at the script's number.
juce::MidiMessageSequence heardSequence (const juce::MidiMessageSequence& file, bool deferred)
{
    juce::MidiMessageSequence heard;
    juce::Array<int> dropped;

    for (const auto* e : file)
    {
        auto m = e->message;

        if (! m.isNoteOnOrOff())
            continue;

        if (m.isNoteOn() && vantor::test::scriptDropsNote (m.getVelocity(), deferred))
            dropped.addIfNotAlreadyThere (m.getNoteNumber());

        if (dropped.contains (m.getNoteNumber()))
            continue;

        m.setNoteNumber (vantor::test::scriptedNoteNumber (m.getNoteNumber(), deferred));
        heard.addEvent (m);
    }

    heard.updateMatchedPairs();
    return heard;
}

// The first sample from `from` on that is not 0 in either channel (-1: none).
int firstSoundFrom (const juce::AudioBuffer<float>& out, int from)
{
    for (int i = juce::jmax (0, from); i < out.getNumSamples(); ++i)
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            if (out.getSample (ch, i) != 0.0f)
                return i;

    return -1;
}

class ScriptTransposeBundleTest : public ::testing::TestWithParam<std::tuple<ScriptTransposePreset, int>> {};

TEST_P (ScriptTransposeBundleTest, TheScriptChangesWhatTheHostHears)
{
    const auto [presetInfo, blockSize] = GetParam();
    const ScopedTestPreset preset (dataFile (presetInfo.file).getFullPathName());

    const auto file = midiFile (vantor::test::velocitiesMidiFile);
    const auto input = vantor::test::noteOnsOf (file);
    ASSERT_EQ (input.size(), 4u);

    auto plugin = load (testBundle(), blockSize);
    ASSERT_NE (plugin, nullptr);
    const auto out = plugin->render (file, options (blockSize));

    const auto heard = heardSequence (file, presetInfo.deferred);
    const auto reports = analyseNotes (out, heard, rate);
    ASSERT_EQ (reports.size(), vantor::test::scriptedNoteOns (input, presetInfo.deferred).size()) << notesToText (reports);

    const auto noteLength = (int) (0.25 * rate);
    const auto releaseEnd = (int) (0.03 * rate);
    size_t nextReport = 0;

    for (const auto& note : input)
    {
        SCOPED_TRACE (::testing::Message() << note << ", blocks of " << blockSize);
        ASSERT_GT (out.getNumSamples(), note.sample + noteLength + releaseEnd);

        if (vantor::test::scriptDropsNote (note.velocity, presetInfo.deferred))
        {
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (out.getMagnitude (ch, note.sample, noteLength + releaseEnd), 0.0f) << "channel " << ch;

            continue;
        }

        // Silence up to the file's sample (the note before has ended), then
        // the note: on the engine's 8-sample raster, whose cells odd host
        // blocks move, after the sine's first value, which is 0.
        EXPECT_NEAR (firstSoundFrom (out, note.sample - noteLength / 2), note.sample, 9);

        // At the script's pitch, and nothing at the file's when that differs.
        ASSERT_LT (nextReport, reports.size());
        const auto& r = reports[nextReport++];
        EXPECT_EQ (r.noteNumber, vantor::test::scriptedNoteNumber (note.number, presetInfo.deferred));
        EXPECT_NEAR (r.startSeconds * rate, (double) note.sample, 0.5);
        EXPECT_LT (std::abs (r.centsOff()), 2.0) << notesToText (reports);
        EXPECT_GT (r.levelDecibels, -20.0) << notesToText (reports);

        if (! presetInfo.deferred)
        {
            const auto from = note.sample + (int) (0.01 * rate);
            const auto n = (int) (0.2 * rate);
            const auto filePitch = 440.0 * std::pow (2.0, (note.number - 69) / 12.0);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_LT (amplitudeAt (out.getReadPointer (ch, from), n, filePitch, rate),
                           0.01 * amplitudeAt (out.getReadPointer (ch, from), n, 2.0 * filePitch, rate)) << "channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (TestBundle, ScriptTransposeBundleTest,
                          ::testing::Combine (::testing::ValuesIn (vantor::test::scriptTransposePresets), ::testing::Values (37, 512)));

} // namespace
