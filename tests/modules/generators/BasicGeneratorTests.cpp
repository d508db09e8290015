/*
 * Renders notes through a sine, a noise and a silent generator and compares what comes out with
 * closed formulas, ranges or statistics. Where the sound matters, a rig holds controller and synth
 * and plays blocks; where only derived numbers matter, a bare synth with two voices is set up and
 * read back without audio. Parameters go in through the attribute setters, and the tests then
 * follow them to the frequency ratio, the shaper factor, the display table or the saved state. No
 * test shares a controller or synth with another, so global settings such as the pitch factor do
 * not carry over.
 */
#include "modules/generators/BasicGenerators.h"
#include "tests/core/tree/effects/EffectTestSupport.h"
#include "tests/modules/generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

using Sine = WithHold<vantor::SineSynth>;
using Noise = WithHold<NoiseSynth>;
using Silent = WithHold<SilentSynth>;

// NaN never equals itself, so a case that uses it as input has to skip equality checks on the
// stored value.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST (SineGenerator, Note69PlaysAt440HzTheSameOnBothChannels)
{
    GeneratorRig<Sine> rig;
    // 2^16 samples match the order of 16 given to the peak search. At 44.1 kHz the bins of such a
    // transform lie 0.67 Hz apart, so the nearest bin is at most 0.34 Hz off, within the 0.5 Hz
    // tolerance.
    const auto out = rig.render (1 << 16, { noteOnAt (69, 1, 0) });

    EXPECT_NEAR (peakFrequency (out.getReadPointer (0), 16, 44100.0), 440.0, 0.5);
    EXPECT_GT (out.getMagnitude (0, 0, 1 << 16), 0.99f);

    for (int i = 0; i < out.getNumSamples(); i += 7)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;

    // Without modulation sample n is sin (2 pi n d / 2048), d = 2048 x 440 / 44100.
    const auto d = 2048.0 * 440.0 / 44100.0;

    // d is about 20.43 table steps per sample: sample 100 sits at 2043, just before the first wrap
    // at 2048, and sample 1000 is almost ten periods in, where drift would show. Neighbouring
    // table entries differ by up to 0.003, so 1e-4 also demands interpolation between them.
    for (int n : { 0, 1, 100, 1000 })
        EXPECT_NEAR (out.getSample (0, n), std::sin (juce::MathConstants<double>::twoPi * n * d / 2048.0), 1e-4) << n;
}

// The engine-wide pitch factor is read at the note start: a note started
// under a factor of 2 plays an octave up, one started before keeps its pitch.
TEST (SineGenerator, TheGlobalPitchFactorOfANoteStartMultipliesItsFrequency)
{
    GeneratorRig<Sine> rig;
    rig.mc.setGlobalPitchFactor (2.0);
    const auto up = rig.render (1 << 16, { noteOnAt (69, 1, 0) });
    EXPECT_NEAR (peakFrequency (up.getReadPointer (0), 16, 44100.0), 880.0, 0.5);

    GeneratorRig<Sine> before;
    // This short block has to run before the factor changes, because the note-on is handled in it.
    // The next render sends no events and carries on with the same held note.
    const auto first = before.render (512, { noteOnAt (69, 1, 0) });
    before.mc.setGlobalPitchFactor (2.0);
    const auto rest = before.render (1 << 16);
    EXPECT_NEAR (peakFrequency (rest.getReadPointer (0), 16, 44100.0), 440.0, 0.5);
}

TEST (SineGenerator, FrequencyMultiplierFollowsTheMode)
{
    struct Case
    {
        float useRatio, coarse, fine, octave, semis;
        double expected;
    };

    // With useRatio set, a coarse value of 1 or more counts as it is and lower ones become
    // 2^(coarse - 1); fine is then added. NaN counts as coarse 0, hence 0.5 + 0.5 = 1. Otherwise
    // the ratio is 2^(octave + semis / 12), so an octave down plus 12 semitones gives 1.
    const Case cases[] = {
        { 1, 0.0f, 0.0f, 0, 0, 0.5 },    // 2^-1 + 0
        { 1, 3.0f, 0.5f, 0, 0, 3.5 },
        { 1, 1.0f, 0.25f, 0, 0, 1.25 },
        { 1, -1.0f, 0.0f, 0, 0, 0.25 },  // 2^-2
        { 1, nan, 0.5f, 0, 0, 1.0 },
        { 0, 3.0f, 0.5f, 1, 0, 2.0 },    // musical: the ratio parameters do nothing
        { 0, 1.0f, 0.0f, -1, 12, 1.0 },
        { 0, 1.0f, 0.0f, 0, 7.9f, std::pow (2.0, 7.0 / 12.0) }, // semitones are whole
    };

    for (const auto& c : cases)
    {
        TreeTestController mc;
        vantor::SineSynth sine (&mc, "Sine", 2);
        sine.setInternalAttribute (vantor::SineSynth::UseFreqRatio, c.useRatio);
        sine.setInternalAttribute (vantor::SineSynth::CoarseFreqRatio, c.coarse);
        sine.setInternalAttribute (vantor::SineSynth::FineFreqRatio, c.fine);
        sine.setInternalAttribute (vantor::SineSynth::OctaveTranspose, c.octave);
        sine.setInternalAttribute (vantor::SineSynth::SemiTones, c.semis);

        EXPECT_NEAR (sine.getFrequencyRatio(), c.expected, 1e-9) << c.coarse << " " << c.fine;

        // The voices hold a ratio of their own, so a change on the synth has to reach both of
        // them, even with no note playing.
        for (int v = 0; v < 2; ++v)
            EXPECT_NEAR (static_cast<SineSynthVoice*> (sine.getVoiceUnlocked (v))->getFrequencyRatio(), c.expected, 1e-9);
    }
}

TEST (SineGenerator, ExtremeRatiosAndLongNotesStayWithinTheTable)
{
    struct Case { float useRatio, coarse, fine, octave; };
    const Case cases[] = {
        { 1, 1.0f, 1.0e6f, 0 },                           // the position passes the range of int within a block
        { 1, 3.0e38f, 0.0f, 0 },
        { 1, 1.0f, std::numeric_limits<float>::infinity(), 0 },
        { 0, 1.0f, 0.0f, 2.0e9f },                        // 2 ^ (2e9): no finite ratio
    };

    for (const auto& c : cases)
    {
        GeneratorRig<Sine> rig;
        rig.synth->setInternalAttribute (vantor::SineSynth::UseFreqRatio, c.useRatio);
        rig.synth->setInternalAttribute (vantor::SineSynth::CoarseFreqRatio, c.coarse);
        rig.synth->setInternalAttribute (vantor::SineSynth::FineFreqRatio, c.fine);
        rig.synth->setInternalAttribute (vantor::SineSynth::OctaveTranspose, c.octave);

        EXPECT_TRUE (std::isfinite (rig.synth->getFrequencyRatio())) << c.coarse << " " << c.fine << " " << c.octave;

        // The highest note makes the steps largest: about 12544 Hz is 582 table steps per sample,
        // and a ratio of a million turns that into 5.8e8, beyond the range of int after four
        // samples.
        const auto out = rig.render (4096, { noteOnAt (127, 1, 0) });

        // A NaN sample fails this comparison too, so the bound also catches output that is not a
        // number.
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_LE (std::abs (out.getSample (0, i)), 1.0f) << i << " " << c.coarse << " " << c.fine << " " << c.octave;
    }
}

TEST (SineGenerator, SaturationShapesWithinRangeAndKeepsTheStoredAmount)
{
    struct Case
    {
        float amount, k, displayK;
    };

    // The factor is 2a / (1 - a): 0.5 gives 1 / 0.5 = 2, 0.99 gives 1.98 / 0.01 = 198. The display
    // stops at 0.999 instead, which gives 1.998 / 0.001 = 1998.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { 0.5f, 2.0f, 2.0f },
        { 0.995f, 398.0f, 398.0f },    // used as given
        { 1.0f, 198.0f, 1998.0f },     // exactly 1 shapes as 0.99
        { 1.5f, 198.0f, 1998.0f },     // above 1 as well, never a pole
        { 1000.0f, 198.0f, 1998.0f },
        { -0.5f, 0.0f, 0.0f },         // negative amounts shape nothing
        { -3.0f, 0.0f, 0.0f },
        { nan, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        TreeTestController mc;
        vantor::SineSynth sine (&mc, "Sine", 2);
        sine.setInternalAttribute (vantor::SineSynth::SaturationAmount, c.amount);

        // The tolerance is relative, as 1 - a loses float precision near 1. For an expected 0 it
        // is 0 too, so those cases must match exactly.
        EXPECT_NEAR (sine.getShaperFactor(), c.k, c.k * 1e-3f) << c.amount;
        EXPECT_NEAR (sine.getDisplayShaperFactor(), c.displayK, c.displayK * 1e-3f) << c.amount;

        // The limits apply to the derived factor only: the attribute reads back as it was set,
        // even 1000 or -3.
        if (! std::isnan (c.amount))
        {
            EXPECT_EQ (sine.getAttribute (vantor::SineSynth::SaturationAmount), c.amount);
        }

        // Full scale stays full scale, every value stays finite and in range.
        EXPECT_NEAR (vantor::shaping::ShapeFunctions::saturate (1.0f, sine.getShaperFactor()), 1.0f, 1e-5f);

        // Adding 0.01f gathers rounding error, so the loop may stop just short of 1; full scale
        // has its own check above.
        for (float y = -1.0f; y <= 1.0f; y += 0.01f)
        {
            const auto s = vantor::shaping::ShapeFunctions::saturate (y, sine.getShaperFactor());
            ASSERT_TRUE (std::isfinite (s)) << c.amount << " " << y;
            ASSERT_LE (std::abs (s), 1.0f + 1e-5f);
        }
    }

    // The curve is (1 + k) x / (1 + k |x|): 3 * 0.5 / (1 + 2 * 0.5) = 0.75, and odd around zero.
    EXPECT_FLOAT_EQ (vantor::shaping::ShapeFunctions::saturate (0.5f, 2.0f), 0.75f);
    EXPECT_FLOAT_EQ (vantor::shaping::ShapeFunctions::saturate (-0.5f, 2.0f), -0.75f);
}

TEST (SineGenerator, RenderedSaturationAndDisplay)
{
    GeneratorRig<Sine> rig;
    rig.synth->setInternalAttribute (vantor::SineSynth::SaturationAmount, 1.5f);
    const auto out = rig.render (2048, { noteOnAt (69, 1, 0) });

    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << i;
        ASSERT_LE (std::abs (out.getSample (0, i)), 1.0f + 1e-5f);
    }

    // A shaped sine is flatter: mostly near full scale.
    int nearFull = 0;

    for (int i = 0; i < 2048; ++i)
        nearFull += std::abs (out.getSample (0, i)) > 0.9f ? 1 : 0;

    // With k = 198 the output passes 0.9 once the sine passes about 0.043, which holds for roughly
    // 1990 of the 2048 samples. An unshaped sine would give only about 590.
    EXPECT_GT (nearFull, 1500);

    // The display: 128 values of one shaped period (amount limited to 0.999).
    rig.synth->setInternalAttribute (vantor::SineSynth::SaturationAmount, 0.5f);
    const float* values = nullptr;
    int numValues = 0;
    float normalize = 0.0f;
    // The call fills in all three variables. The size is asserted before the pointer is read, so a
    // call that left them at null and 0 ends the test there.
    rig.synth->getWaveformTableValues (0, &values, numValues, normalize);

    ASSERT_EQ (numValues, 128);
    EXPECT_EQ (normalize, 1.0f);
    // A quarter of 128 is the crest and three quarters the trough; shaping leaves both at full
    // scale.
    EXPECT_NEAR (values[32], 1.0f, 1e-6f);
    EXPECT_NEAR (values[96], -1.0f, 1e-6f);

    // Entry 10 lies at 10 / 128 of a period, so s is about 0.471 and the shaped value, with k = 2,
    // about 0.728.
    const auto s = (float) std::sin (10.0 / 64.0 * juce::MathConstants<double>::pi);
    EXPECT_NEAR (values[10], 3.0f * s / (1.0f + 2.0f * s), 1e-6f);
}

TEST (SineGenerator, StateRoundTripsAndMissingValuesReadAsZero)
{
    TreeTestController mc;
    vantor::SineSynth a (&mc, "Sine", 2);
    const float values[] = { 1.0f, -3.0f, 1.0f, 4.0f, 0.25f, 1.0f };

    // Relies on the six parameters having consecutive indices from OctaveTranspose on, in the
    // order of the array.
    for (int i = 0; i < 6; ++i)
        a.setInternalAttribute (vantor::SineSynth::OctaveTranspose + i, values[i]);

    auto tree = a.exportAsValueTree();

    vantor::SineSynth b (&mc, "Sine", 2);
    b.restoreFromValueTree (tree);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (b.getAttribute (vantor::SineSynth::OctaveTranspose + i), values[i]) << i;

    // Restoring has to rebuild the derived factor as well as the stored number: the saved amount
    // of 1 shapes as 0.99.
    EXPECT_NEAR (b.getShaperFactor(), 198.0f, 0.01f);

    // Unreadable and missing values read as 0.
    tree.setProperty ("CoarseFreqRatio", "not a number", nullptr);
    tree.removeProperty ("SemiTones", nullptr);
    tree.setProperty ("SaturationAmount", std::numeric_limits<double>::infinity(), nullptr);
    // b still holds the nonzero values of the first restore, so a 0 here proves they were
    // overwritten. It is not the default either, which is 1 for CoarseFreqRatio.
    b.restoreFromValueTree (tree);
    EXPECT_EQ (b.getAttribute (vantor::SineSynth::CoarseFreqRatio), 0.0f);
    EXPECT_EQ (b.getAttribute (vantor::SineSynth::SemiTones), 0.0f);
    EXPECT_EQ (b.getAttribute (vantor::SineSynth::SaturationAmount), 0.0f);

    // Defaults: the shared four, the own six, -1 beyond them.
    EXPECT_EQ (b.getDefaultValue (ModulatorSynth::Gain), 1.0f);
    EXPECT_EQ (b.getDefaultValue (vantor::SineSynth::CoarseFreqRatio), 1.0f);
    EXPECT_EQ (b.getDefaultValue (vantor::SineSynth::SaturationAmount), 0.0f);
    // Four shared and six own parameters take indices 0 to 9, so 10 is the first one past the end.
    EXPECT_EQ (b.getDefaultValue (10), -1.0f);
    EXPECT_EQ (b.getAttribute (10), -1.0f);

    auto doc = b.createDocumentation();
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->title, "Sine Wave Generator");
    ASSERT_EQ (doc->parameters.size(), 6);
    EXPECT_EQ (doc->parameters[5].label, "Saturation");
    EXPECT_TRUE (doc->text.contains ("- **Musical**: in octaves / semitones.\n"));
}

TEST (NoiseGenerator, StaysWithinRangeTheSameOnBothChannels)
{
    GeneratorRig<Noise> rig;
    const auto out = rig.render (44100, { noteOnAt (60, 1, 0) });

    // Noise has no pitch to modulate, so its pitch chain is expected to be switched off.
    EXPECT_TRUE (rig.synth->getPitchChain()->isBypassed());

    double sum = 0.0, sumSquares = 0.0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto v = out.getSample (0, i);
        ASSERT_EQ (v, out.getSample (1, i)) << i;
        ASSERT_GE (v, -1.0f);
        ASSERT_LE (v, 1.0f);
        sum += v;
        sumSquares += (double) v * v;
    }

    // Uniform in -1 ... 1: mean 0, mean square 1/3.
    EXPECT_NEAR (sum / out.getNumSamples(), 0.0, 0.02);
    // Over 44100 independent samples the mean strays by about 0.003 and the mean square by about
    // 0.0014, so 0.02 leaves ample room for chance.
    EXPECT_NEAR (sumSquares / out.getNumSamples(), 1.0 / 3.0, 0.02);
}

TEST (SilentGenerator, VoicesStartStopAndFeedSilenceToTheirEffects)
{
    TreeTestController mc;
    startEngine (mc);
    SilentSynth silent (&mc, "Silent", 4);
    auto* fx = new TestVoiceEffect (&mc, "FX", 4);
    EffectLog log;
    fx->log = &log;
    // The effect joins the chain before prepareToPlay, so it is already there when the synth is
    // prepared.
    silent.getEffectChain()->getHandler()->add (fx, nullptr);
    silent.prepareToPlay (44100.0, 512);

    EXPECT_TRUE (silent.getGainChain()->isBypassed());
    EXPECT_TRUE (silent.getPitchChain()->isBypassed());

    // No gain envelope is needed: the note starts a voice, which renders
    // silence into the voice effect and ends (nothing rings).
    const auto out = renderBlock (silent, 512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    // The output is silent either way, so only the effect's own records can show that a voice ran:
    // it was applied to voice 0 and logged a start.
    EXPECT_FALSE (fx->voicesApplied.empty());
    EXPECT_EQ (fx->voicesApplied.front(), 0);
    EXPECT_NE (std::find (log.begin(), log.end(), "FX:start"), log.end());

    renderBlock (silent, 512, { noteOffAt (60, 1, 0) });
    EXPECT_EQ (silent.getNumActiveVoices(), 0);
}

} // namespace
} // namespace vantor::test
