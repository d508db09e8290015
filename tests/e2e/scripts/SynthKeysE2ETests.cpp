// The key-state preset (tools/data/test-synth-keys.json: a script in the
// sine's MIDI chain that drops notes while the sustain pedal is down and
// transposes by +12 while two or more keys are held) in the built test
// bundle, playing tools/data/midi/synth-keys.mid: note 62 alone, the chord
// 60, 64, 67, note 65 under the pedal and note 69 alone, 0.4 s each.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/SignalTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

double pitchOf (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

double centsBetween (double heard, double expected)
{
    return 1200.0 * std::log2 (heard / expected);
}

int at (double seconds)
{
    return (int) (seconds * rate);
}

// The frequency near `expected` (within 30 cents, in steps of 0.05 cents)
// where a window holds the most of a tone: a tone among others, measured
// to a fraction of a cent.
double peakNear (const juce::AudioBuffer<float>& b, double from, double to, double expected)
{
    double best = expected, bestAmplitude = -1.0;

    for (double cents = -30.0; cents <= 30.0; cents += 0.05)
    {
        const auto f = expected * std::pow (2.0, cents / 1200.0);
        const auto a = vantor::test::amplitudeAt (b.getReadPointer (0, at (from)), at (to) - at (from), f, rate);

        if (a > bestAmplitude)
        {
            bestAmplitude = a;
            best = f;
        }
    }

    return best;
}

double decibelsAt (const juce::AudioBuffer<float>& b, double from, double to, double frequency)
{
    const auto a = vantor::test::amplitudeAt (b.getReadPointer (0, at (from)), at (to) - at (from), frequency, rate);
    return 20.0 * std::log10 (juce::jmax (a, 1.0e-12));
}

} // namespace

TEST (SynthKeysE2E, SingleNotesKeepTheirPitchHeldKeysTransposeAndThePedalDropsNotes)
{
    const auto out = renderPreset (dataFile ("test-synth-keys.json"), midiFile ("midi/synth-keys.mid"), at (2.0));
    ASSERT_GT (out.getNumSamples(), at (1.9));

    // The single notes, at their pitch.
    const auto first = vantor::test::measureFrequency (out.getReadPointer (0, at (0.05)), at (0.3), rate);
    EXPECT_LT (std::abs (centsBetween (first, pitchOf (62))), 1.0) << first << " Hz for note 62";

    const auto last = vantor::test::measureFrequency (out.getReadPointer (0, at (1.55)), at (0.3), rate);
    EXPECT_LT (std::abs (centsBetween (last, pitchOf (69))), 1.0) << last << " Hz for note 69";

    // The chord: its first key is pressed alone and keeps its pitch; the two
    // keys that join it (two and three keys held) sound an octave up, and
    // nothing of them at their own pitch.
    for (const int sounding : { 60, 64 + 12, 67 + 12 })
    {
        const auto f = peakNear (out, 0.55, 0.85, pitchOf (sounding));
        EXPECT_LT (std::abs (centsBetween (f, pitchOf (sounding))), 1.0) << f << " Hz for note " << sounding;
        EXPECT_GT (decibelsAt (out, 0.55, 0.85, pitchOf (sounding)), -40.0) << "note " << sounding;
    }

    for (const int silent : { 64, 67 })
        EXPECT_LT (decibelsAt (out, 0.55, 0.85, pitchOf (silent)), -70.0) << "note " << silent << " untransposed";

    // Note 65 came while controller 64 was held: nothing sounds.
    EXPECT_LT (out.getRMSLevel (0, at (1.1), at (0.3)), 1.0e-4f);
}
