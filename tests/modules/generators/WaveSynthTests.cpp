/*
 * Renders single notes through a two-oscillator generator and checks them in two ways: by the
 * strongest frequency in a long render, or sample by sample against a pair of bare oscillators
 * stepped next to it. Parameters are set on the generator before the note starts, since a playing
 * note keeps the pitch it began with. Further tests work without sound and check how parameter
 * values are stored, limited, passed to the voices and carried through a saved tree.
 */
#include "modules/generators/WaveSynth.h"
#include "tests/modules/generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vantor::test
{
namespace
{

using Wave = WithHold<WaveSynth>;
using Osc = platform::oscillator::BlepOscillator;

// Shared by the reference increments and the frequency measurements, so it has to equal the rate
// at which the rig renders.
constexpr double rate = 44100.0;
// Gain of an oscillator on the side it is fully panned to. At centre the expected gain is 1 on
// both sides.
const float root2 = std::sqrt (2.0f);

// The two oscillators of a voice rendered on their own, stepped as the voice
// steps them (optionally with hard sync).
struct Reference
{
    Reference (double f1, double f2, Osc::Shape s1, Osc::Shape s2, bool sync = false)
        : hardSync (sync)
    {
        // Increments are in cycles per sample: 440 Hz at 44100 Hz gives about 0.00998. Base and
        // current are set alike because no pitch modulation is applied here.
        o1.baseIncrement = o1.currentIncrement = f1 / rate;
        o2.baseIncrement = o2.currentIncrement = f2 / rate;
        o1.setShape (s1);
        o2.setShape (s2);
    }

    void next (float& a, float& b)
    {
        // Both samples are read before the phases move, so the first output comes from the
        // oscillators' starting phase. Advancing first would shift the reference by one sample and
        // break the comparison.
        a = o1.getSample();
        b = o2.getSample();
        const auto before = o1.phase;
        o1.phase += o1.currentIncrement;
        // Keeps the phase in [0, 1) while preserving the overshoot: 0.995 + 0.00998 becomes about
        // 0.005.
        o1.phase -= std::floor (o1.phase);
        o2.phase += o2.currentIncrement;
        o2.phase -= std::floor (o2.phase);

        // A phase smaller than before means oscillator 1 has wrapped in this step. Oscillator 2
        // then restarts at exactly 0, without taking over the overshoot, and the restart is heard
        // from the next sample on.
        if (hardSync && o1.phase < before)
            o2.phase = 0.0;
    }

    Osc o1, o2;
    bool hardSync;
};

TEST (WaveGenerator, Note69HasItsFundamentalAt440HzOnBothChannels)
{
    GeneratorRig<Wave> rig;
    // The length 1 << 16 goes with the 16 passed to peakFrequency. At 44100 Hz that many samples
    // give a spectral spacing of about 0.67 Hz, fine enough for the 0.5 Hz tolerance around the
    // peak.
    const auto out = rig.render (1 << 16, { noteOnAt (69, 1, 0) });

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (peakFrequency (out.getReadPointer (c), 16, rate), 440.0, 0.5) << c;

    // A second octave up on oscillator 2 with the mix fully on it: 880 Hz.
    GeneratorRig<Wave> up;
    up.synth->setInternalAttribute (WaveSynth::OctaveTranspose2, 1.0f);
    up.synth->setInternalAttribute (WaveSynth::Mix, 1.0f);
    const auto high = up.render (1 << 16, { noteOnAt (69, 1, 0) });

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (peakFrequency (high.getReadPointer (c), 16, rate), 880.0, 0.5) << c;
}

// A note started under a global pitch factor of 2 plays an octave up on
// both oscillators.
TEST (WaveGenerator, TheGlobalPitchFactorOfANoteStartMultipliesItsFrequency)
{
    GeneratorRig<Wave> rig;
    // Has to be set before the render call, because the note on is handled inside it and picks up
    // the factor there.
    rig.mc.setGlobalPitchFactor (2.0);
    const auto out = rig.render (1 << 16, { noteOnAt (69, 1, 0) });

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (peakFrequency (out.getReadPointer (c), 16, rate), 880.0, 0.5) << c;

    GeneratorRig<Wave> both;
    // The global factor and the oscillator's own octave multiply: 440 * 2 * 2 = 1760 Hz.
    both.mc.setGlobalPitchFactor (2.0);
    both.synth->setInternalAttribute (WaveSynth::OctaveTranspose2, 1.0f);
    both.synth->setInternalAttribute (WaveSynth::Mix, 1.0f);
    const auto high = both.render (1 << 16, { noteOnAt (69, 1, 0) });
    EXPECT_NEAR (peakFrequency (high.getReadPointer (0), 16, rate), 1760.0, 1.0);
}

TEST (WaveGenerator, MixPanAndSecondOscillatorCombineTheOscillators)
{
    using Setup = std::function<void (WaveSynth&)>;
    using Expect = std::function<float (float a, float b)>;

    // One parameter setup with the formula expected on each channel, where a and b are the raw
    // samples of oscillators 1 and 2. shape2 is the shape given to the reference, so it must agree
    // with the WaveForm2 that setup selects.
    struct Case
    {
        const char* name;
        Osc::Shape shape2;
        Setup setup;
        Expect left, right;
    };

    const auto saw = Osc::Shape::Sawtooth;
    const auto sine = Osc::Shape::Sine;

    // With the defaults both oscillators are equal sawtooths, so a and b coincide and wrong
    // weights could go unnoticed. The other cases switch oscillator 2 to a sine (code 1) to tell
    // the two apart. A pan of -100 leaves nothing on the right and root 2 on the left, and 300
    // acts like 100.
    const Case cases[] = {
        { "defaults", saw, [] (WaveSynth&) {},
          [] (float a, float b) { return 0.5f * a + 0.5f * b; }, [] (float a, float b) { return 0.5f * a + 0.5f * b; } },
        { "distinct shapes", sine, [] (WaveSynth& w) { w.setInternalAttribute (WaveSynth::WaveForm2, 1.0f); },
          [] (float a, float b) { return 0.5f * a + 0.5f * b; }, [] (float a, float b) { return 0.5f * a + 0.5f * b; } },
        { "mix 0", sine, [] (WaveSynth& w) { w.setInternalAttribute (WaveSynth::WaveForm2, 1.0f); w.setInternalAttribute (WaveSynth::Mix, 0.0f); },
          [] (float a, float) { return a; }, [] (float a, float) { return a; } },
        { "mix 1", sine, [] (WaveSynth& w) { w.setInternalAttribute (WaveSynth::WaveForm2, 1.0f); w.setInternalAttribute (WaveSynth::Mix, 1.0f); },
          [] (float, float b) { return b; }, [] (float, float b) { return b; } },
        { "second off", sine, [] (WaveSynth& w)
          {
              w.setInternalAttribute (WaveSynth::WaveForm2, 1.0f);
              w.setInternalAttribute (WaveSynth::EnableSecondOscillator, 0.0f);
              w.setInternalAttribute (WaveSynth::Mix, 1.0f);    // no effect
              w.setInternalAttribute (WaveSynth::Pan1, -100.0f); // no effect
          },
          [] (float a, float) { return a; }, [] (float a, float) { return a; } },
        { "pan1 left", sine, [] (WaveSynth& w) { w.setInternalAttribute (WaveSynth::WaveForm2, 1.0f); w.setInternalAttribute (WaveSynth::Pan1, -100.0f); },
          [] (float a, float b) { return 0.5f * a * root2 + 0.5f * b; }, [] (float, float b) { return 0.5f * b; } },
        { "pan2 beyond right", sine, [] (WaveSynth& w) { w.setInternalAttribute (WaveSynth::WaveForm2, 1.0f); w.setInternalAttribute (WaveSynth::Pan2, 300.0f); },
          [] (float a, float) { return 0.5f * a; }, [] (float a, float b) { return 0.5f * a + 0.5f * b * root2; } },
    };

    for (const auto& c : cases)
    {
        // A new rig for each case keeps parameters and oscillator phases from carrying over.
        GeneratorRig<Wave> rig;
        c.setup (*rig.synth);
        const auto out = rig.render (2048, { noteOnAt (69, 1, 0) });

        Reference ref (440.0, 440.0, saw, c.shape2);
        auto maxError = 0.0f, maxLevel = 0.0f;

        for (int i = 0; i < 2048; ++i)
        {
            float a, b;
            ref.next (a, b);
            maxError = juce::jmax (maxError, std::abs (out.getSample (0, i) - c.left (a, b)), std::abs (out.getSample (1, i) - c.right (a, b)));
            maxLevel = juce::jmax (maxLevel, std::abs (out.getSample (0, i)));
        }

        EXPECT_LT (maxError, 1e-5f) << c.name;
        // Guards against a match between two silent signals. The quietest left channel expected
        // here is half a sawtooth, which still peaks near 0.5.
        EXPECT_GT (maxLevel, 0.4f) << c.name;
    }
}

TEST (WaveGenerator, AnActiveMixChainWinsOverMix)
{
    GeneratorRig<Wave> rig;
    rig.synth->setInternalAttribute (WaveSynth::WaveForm2, 1.0f);
    rig.synth->setInternalAttribute (WaveSynth::Mix, 1.0f);

    // Velocity 100 of 127 on the mix chain.
    auto* mixChain = dynamic_cast<ModulatorChain*> (rig.synth->getChildProcessor (WaveSynth::MixModulation));
    ASSERT_NE (mixChain, nullptr);
    mixChain->getHandler()->add (new TestVoiceStartModulator (&rig.mc, "Velocity", 8, Modulation::GainMode), nullptr);
    // Called after the modulator has been added, so that the chain is prepared with it in place.
    rig.synth->prepareToPlay (rate, 512);

    const auto out = rig.render (2048, { noteOnAt (69, 1, 0) });
    // m is about 0.787, so the output should be 0.213 * a + 0.787 * b. If the Mix value of 1 were
    // still used, it would be b alone.
    const auto m = 100.0f / 127.0f;
    Reference ref (440.0, 440.0, Osc::Shape::Sawtooth, Osc::Shape::Sine);
    auto maxError = 0.0f;

    for (int i = 0; i < 2048; ++i)
    {
        float a, b;
        ref.next (a, b);
        maxError = juce::jmax (maxError, std::abs (out.getSample (0, i) - ((1.0f - m) * a + m * b)));
    }

    EXPECT_LT (maxError, 1e-4f);
}

TEST (WaveGenerator, TuningReachesOnlyTheNextNote)
{
    GeneratorRig<Wave> rig;
    // Leaves only oscillator 1 audible, so the measured peak follows SemiTones1 alone.
    rig.synth->setInternalAttribute (WaveSynth::Mix, 0.0f);
    rig.render (512, { noteOnAt (69, 1, 0) });

    rig.synth->setInternalAttribute (WaveSynth::SemiTones1, 12.0f);
    // The voice receives the new ratio at once, 2^(12/12) = 2, while the held note rendered next
    // must still sound at 440 Hz. The ratio takes effect at a note start.
    EXPECT_EQ (static_cast<WaveSynthVoice*> (rig.synth->getVoiceUnlocked (1))->getRatio (0), 2.0);

    const auto held = rig.render (1 << 16);
    EXPECT_NEAR (peakFrequency (held.getReadPointer (0), 16, rate), 440.0, 0.5);

    // The old note has to be gone within this block, otherwise its 440 Hz would mix into the
    // spectrum of the next one.
    rig.render (512, { noteOffAt (69, 1, 0) });
    EXPECT_EQ (rig.synth->getNumActiveVoices(), 0);

    const auto next = rig.render (1 << 16, { noteOnAt (69, 2, 0) });
    EXPECT_NEAR (peakFrequency (next.getReadPointer (0), 16, rate), 880.0, 0.5);

    // Octave, semitones and cents multiply.
    rig.synth->setInternalAttribute (WaveSynth::OctaveTranspose2, -1.0f);
    rig.synth->setInternalAttribute (WaveSynth::SemiTones2, 7.0f);
    rig.synth->setInternalAttribute (WaveSynth::Detune2, 50.0f);
    // Index 1 is oscillator 2. One octave down, 7 semitones and 50 cents give 0.5 * 2^(7.5/12),
    // about 0.771.
    EXPECT_NEAR (rig.synth->getFrequencyRatio (1), 0.5 * std::pow (2.0, 7.5 / 12.0), 1e-12);
}

TEST (WaveGenerator, HardSyncRestartsOscillator2OnEveryCycleOfOscillator1)
{
    // Covers an oscillator 2 that is slower and one that is faster than oscillator 1. At about
    // 223.9 Hz it gets through only half a cycle before each restart, and at about 895.4 Hz
    // through slightly more than two.
    for (auto octave2 : { -1.0f, 1.0f })
    {
        GeneratorRig<Wave> rig;
        rig.synth->setInternalAttribute (WaveSynth::HardSync, 1.0f);
        rig.synth->setInternalAttribute (WaveSynth::OctaveTranspose2, octave2);
        // The 30 cents keep oscillator 2 off an exact multiple of oscillator 1. At a plain octave
        // up both would wrap together and the restart would hardly change the sound.
        rig.synth->setInternalAttribute (WaveSynth::Detune2, 30.0f);
        rig.synth->setInternalAttribute (WaveSynth::Mix, 1.0f);
        const auto out = rig.render (4096, { noteOnAt (69, 1, 0) });

        const auto f2 = 440.0 * std::pow (2.0, (double) octave2) * std::pow (2.0, 30.0 / 1200.0);
        Reference synced (440.0, f2, Osc::Shape::Sawtooth, Osc::Shape::Sawtooth, true);
        Reference free (440.0, f2, Osc::Shape::Sawtooth, Osc::Shape::Sawtooth, false);
        auto syncError = 0.0f, freeError = 0.0f;

        for (int i = 0; i < 4096; ++i)
        {
            float a, b, fa, fb;
            synced.next (a, b);
            free.next (fa, fb);
            syncError = juce::jmax (syncError, std::abs (out.getSample (0, i) - b));
            // Distance to the same oscillators without sync. It has to be large, which shows that
            // the small syncError really comes from the restarts.
            freeError = juce::jmax (freeError, std::abs (out.getSample (0, i) - fb));
        }

        EXPECT_LT (syncError, 1e-5f) << octave2;
        EXPECT_GT (freeError, 0.1f) << octave2;
    }
}

TEST (WaveGenerator, WaveformCodesPulseWidthsAndDisplay)
{
    TreeTestController mc;
    WaveSynth w (&mc, "Wave", 2);
    // A reference into voice 0, so the checks below see what the generator passes on to its voices
    // without playing a note.
    auto& osc = static_cast<WaveSynthVoice*> (w.getVoiceUnlocked (0))->getOscillator (0);

    struct Case
    {
        float code;
        Osc::Shape shape;
        bool hasTable;
    };

    // The order matters: codes 0 and 10 come right after 9 and so must still find its
    // TrapezoidVariable shape. Code 3 then shows that a valid code works again after unknown ones.
    const Case cases[] = {
        { 1, Osc::Shape::Sine, true }, { 2, Osc::Shape::Triangle, true }, { 4, Osc::Shape::Square, true },
        { 5, Osc::Shape::WhiteNoise, true }, { 6, Osc::Shape::TrianglePulse, true }, { 7, Osc::Shape::ModifiedSquare, true },
        { 8, Osc::Shape::TrapezoidFixed, true }, { 9, Osc::Shape::TrapezoidVariable, true },
        { 0, Osc::Shape::TrapezoidVariable, false },  // unknown codes keep the shape
        { 10, Osc::Shape::TrapezoidVariable, false },
        { 3, Osc::Shape::Sawtooth, true },
    };

    for (const auto& c : cases)
    {
        w.setInternalAttribute (WaveSynth::WaveForm1, c.code);
        // The attribute reads back as it was set, even for an unknown code that leaves the
        // oscillator's shape alone.
        EXPECT_EQ (w.getAttribute (WaveSynth::WaveForm1), c.code);
        EXPECT_EQ (osc.getShape(), c.shape) << c.code;

        // Starts as null, so a call that leaves the pointer untouched counts as having no table.
        // The length is 512 in either case.
        const float* values = nullptr;
        int n = 0;
        float norm = 0.0f;
        w.getWaveformTableValues (0, &values, n, norm);
        EXPECT_EQ (values != nullptr, c.hasTable) << c.code;
        EXPECT_EQ (n, 512);
    }

    EXPECT_EQ (w.scaleFunction (0.0f), -1.0f);

    // Pulse widths are limited to 0..1 when set: -1 is stored as 0, 7 as 1, and 0.25 stays.
    // Attribute and oscillator must agree on the limited value.
    for (auto [set, stored] : { std::pair { -1.0f, 0.0f }, { 0.25f, 0.25f }, { 7.0f, 1.0f } })
    {
        w.setInternalAttribute (WaveSynth::PulseWidth1, set);
        EXPECT_EQ (w.getAttribute (WaveSynth::PulseWidth1), stored);
        EXPECT_EQ (osc.getPulseWidth(), (double) stored);
    }
}

TEST (WaveGenerator, ExtremeStoredValuesPlayBoundedSound)
{
    // Values a preset may carry (finite floats, as the checked reader gives
    // them), set on a generator that plays a rectangle against a sawtooth.
    struct Case { int index; float value; };
    // 3.0e38 is close to the largest finite float and far outside the range of an int, while 2.0e9
    // still fits into 32 bits. 2^1023 is the largest power of two a double can hold, so an octave
    // of 1023 gives a finite ratio that can overflow once it is multiplied further.
    const Case cases[] = { { WaveSynth::Mix, 3.0e38f }, { WaveSynth::Mix, -3.0e38f }, { WaveSynth::OctaveTranspose1, 2.0e9f },
                           { WaveSynth::OctaveTranspose1, 1023.0f }, { WaveSynth::OctaveTranspose2, -2.0e9f },
                           { WaveSynth::SemiTones1, 3.0e38f }, { WaveSynth::Detune2, 3.0e38f }, { WaveSynth::PulseWidth1, -3.0e38f },
                           { WaveSynth::Pan1, 3.0e38f }, { WaveSynth::Pan2, -3.0e38f }, { WaveSynth::WaveForm2, 3.0e38f } };

    for (const auto& c : cases)
    {
        // Each case changes one value on a new rig, so a failure points at that value alone.
        GeneratorRig<Wave> rig;
        rig.synth->setInternalAttribute (WaveSynth::WaveForm1, 4.0f);
        rig.synth->setInternalAttribute (c.index, c.value);

        const auto out = rig.render (2048, { noteOnAt (100, 1, 0) });
        // The bound below would also accept silence, so some sound is required first.
        EXPECT_GT (out.getMagnitude (0, 2048), 0.01f) << c.index << " " << c.value;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_LE (std::abs (out.getSample (ch, i)), 2.0f) << c.index << " " << c.value << " " << i;
    }
}

TEST (WaveGenerator, StateRoundTripsAndMissingValuesReadAsZero)
{
    TreeTestController mc;
    WaveSynth a (&mc, "Wave", 2);

    for (int i = WaveSynth::OctaveTranspose1; i < WaveSynth::numWaveSynthParameters; ++i)
        EXPECT_EQ (a.getAttribute (i), a.getDefaultValue (i)) << i;

    // The count is one past the last parameter, and an index without a parameter reads as -1.
    EXPECT_EQ (a.getDefaultValue (WaveSynth::numWaveSynthParameters), -1.0f);
    EXPECT_EQ (a.getNumChildProcessors(), 6);
    EXPECT_EQ (a.getChildProcessor (WaveSynth::MixModulation)->getId(), "Mix Modulation");
    EXPECT_EQ (a.getChildProcessor (WaveSynth::Osc2PitchModulation)->getId(), "Osc2 Pitch Modulation");

    // One value for each parameter from OctaveTranspose1 on, in index order. They have to lie
    // within the limits of their parameters, because they are expected back unchanged.
    const float values[] = { 1, 4, -2, -30, -1, 9, 12, 40, 0.75f, 1, 0.2f, 0.9f, 1, 5, -7 };

    for (int i = 0; i < 15; ++i)
        a.setInternalAttribute (WaveSynth::OctaveTranspose1 + i, values[i]);

    auto tree = a.exportAsValueTree();
    // A second generator that still has its defaults, so the values read from it can only have
    // come through the tree.
    WaveSynth b (&mc, "Wave", 2);
    b.restoreFromValueTree (tree);

    for (int i = 0; i < 15; ++i)
        EXPECT_FLOAT_EQ (b.getAttribute (WaveSynth::OctaveTranspose1 + i), values[i]) << i;

    // One property is missing and the other holds text that is not a number. Both read as 0 and
    // not as the default, which would have oscillator 2 on and an even mix.
    tree.removeProperty ("EnableSecondOscillator", nullptr);
    tree.setProperty ("Mix", "x", nullptr);
    b.restoreFromValueTree (tree);
    EXPECT_EQ (b.getAttribute (WaveSynth::EnableSecondOscillator), 0.0f);
    EXPECT_EQ (b.getAttribute (WaveSynth::Mix), 0.0f);
}

} // namespace
} // namespace vantor::test
