/*
 * Checks how one modulator turns raw control values into changes of a target buffer, and which of
 * its settings survive a trip through a value tree. The arithmetic tests put raw values into a
 * scratch buffer and call applyTimeModulation, while the ramp and index tests call render, which
 * fills the scratch buffer from the modulator's source first. Without prepareToPlay the intensity
 * acts in full from the first value; after it, a time-variant modulator ramps, so the order of
 * these calls decides which numbers a test may expect. Mode, intensity and the bipolar flag
 * together select the formula.
 */
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantor::test
{
namespace
{

struct ModulationMixIn : public ::testing::Test
{
    // Every modulator in a test is built on this controller, so it has to outlive them; as a
    // fixture member it does, and each test gets a fresh one.
    TreeTestController mc;

    // Applies raw values with a modulator of the mode that was never
    // prepared (so the intensity does not ramp).
    std::vector<float> apply (Modulation::Mode mode, bool bipolar, float intensity, std::vector<float> raw, std::vector<float> dest)
    {
        TestTimeVariantModulator m (&mc, "M", mode);
        m.setBipolar (bipolar);
        m.setIntensity (intensity);
        // The scratch buffer is the storage of raw itself, which is a copy made for this call.
        // Gain mode writes its combined values back there, so the caller's vector stays as it was.
        // raw needs at least as many values as dest, because the count below comes from dest.
        m.setScratchBuffer (raw.data(), (int) raw.size());
        m.applyTimeModulation (dest.data(), 0, (int) dest.size());
        return dest;
    }
};

TEST_F (ModulationMixIn, ConstructionDefaultsFollowTheMode)
{
    struct Case
    {
        Modulation::Mode mode;
        float intensity;
        bool bipolar;
        // The value that leaves a target unchanged: 1 where the mode multiplies (gain, pitch
        // factor), 0 where it adds (pan).
        float neutral;
    };

    // Pitch is the only mode that starts with intensity 0, so a new pitch modulator does not
    // detune anything until it is given a depth. Pitch and pan start bipolar, gain and replace do
    // not.
    for (auto c : { Case { Modulation::GainMode, 1.0f, false, 1.0f },
                    Case { Modulation::PitchMode, 0.0f, true, 1.0f },
                    Case { Modulation::PanMode, 1.0f, true, 0.0f },
                    Case { Modulation::ReplaceMode, 1.0f, false, 1.0f } })
    {
        TestTimeVariantModulator m (&mc, "M", c.mode);
        EXPECT_EQ (m.getMode(), c.mode);
        EXPECT_EQ (m.getIntensity(), c.intensity) << c.mode;
        EXPECT_EQ (m.isBipolar(), c.bipolar) << c.mode;
        EXPECT_EQ (m.getNeutralValue(), c.neutral) << c.mode;
        // Nothing has been rendered yet, so the last value has to be the neutral one rather than a
        // plain 0, which in gain mode would read as silence.
        EXPECT_EQ (m.getLastValue(), c.neutral) << c.mode;
        // The broadcaster already holds the mode after construction, without any call to setMode.
        EXPECT_EQ (std::get<0> (m.getModeBroadcaster().getLastValue()), (int) c.mode);
        // Only prepareToPlay initialises a modulator; until then the control rate stays 0 and
        // cannot be used as a divisor.
        EXPECT_FALSE (m.isInitialised());
        EXPECT_EQ (m.getControlRate(), 0.0);
    }
}

TEST_F (ModulationMixIn, DisplayIntensityAndSliderValuesConvertByMode)
{
    struct Case
    {
        Modulation::Mode mode;
        float slider;
        float intensity;
    };

    // Gain and replace sliders show the intensity itself. The pitch slider counts semitones, 12 to
    // the octave, so -12 gives -1 and 6 gives 0.5. The pan slider counts percent, so 50 gives 0.5.
    // Reading the display value back must return the slider position.
    for (auto c : { Case { Modulation::GainMode, 0.25f, 0.25f },
                    Case { Modulation::ReplaceMode, 0.75f, 0.75f },
                    Case { Modulation::PitchMode, -12.0f, -1.0f },
                    Case { Modulation::PitchMode, 6.0f, 0.5f },
                    Case { Modulation::PanMode, 50.0f, 0.5f } })
    {
        TestTimeVariantModulator m (&mc, "M", c.mode);
        m.setIntensityFromSlider (c.slider);
        EXPECT_FLOAT_EQ (m.getIntensity(), c.intensity) << c.mode;
        EXPECT_FLOAT_EQ (m.getDisplayIntensity(), c.slider) << c.mode;
    }

    // An unknown mode shows 0 and ignores the slider.
    TestTimeVariantModulator m (&mc, "M", (Modulation::Mode) 7);
    // The plain setter still works in a mode without a slider scale, so 0.3 is held and the
    // slider's 0.9 must not replace it.
    m.setIntensity (0.3f);
    m.setIntensityFromSlider (0.9f);
    EXPECT_FLOAT_EQ (m.getIntensity(), 0.3f);
    EXPECT_EQ (m.getDisplayIntensity(), 0.0f);
}

// A gain intensity outside 0 ... 1 would raise the level (1 - i + i v > 1):
// it is limited, whoever sets it; a pitch intensity keeps to 10 octaves
// either way (beyond, its factors overflow); pan keeps any number; what is
// no number means no modulation.
TEST_F (ModulationMixIn, AGainIntensityStaysBetweenZeroAndOne)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        Modulation::Mode mode;
        float asked, held;
    };

    // Infinity counts as no number here: a gain of 1.0e30 is limited to 1, but infinity gives 0.
    // The same holds for NaN, and for minus infinity in replace mode. Pan keeps 1.5, which lies
    // outside the gain range, and pitch keeps -2 but limits -40 to -10.
    for (auto c : { Case { Modulation::GainMode, 1.0e30f, 1.0f }, Case { Modulation::GainMode, -3.0e9f, 0.0f },
                    Case { Modulation::GainMode, 0.4f, 0.4f }, Case { Modulation::GainMode, nan, 0.0f },
                    Case { Modulation::GainMode, inf, 0.0f }, Case { Modulation::PitchMode, -2.0f, -2.0f },
                    Case { Modulation::PitchMode, 1.0e30f, 10.0f }, Case { Modulation::PitchMode, -40.0f, -10.0f },
                    Case { Modulation::PanMode, 1.5f, 1.5f }, Case { Modulation::PitchMode, nan, 0.0f },
                    Case { Modulation::ReplaceMode, -inf, 0.0f } })
    {
        TestTimeVariantModulator m (&mc, "M", c.mode);
        m.setIntensity (c.asked);
        EXPECT_EQ (m.getIntensity(), c.held) << c.mode << " " << c.asked;
    }

    // A modulator that comes into gain mode brings no intensity it cannot hold.
    TestTimeVariantModulator m (&mc, "M", Modulation::PitchMode);
    // -0.5 is a valid pitch depth of half an octave down. The change of mode has to apply the gain
    // limits to the value already held, which brings it to 0.
    m.setIntensity (-0.5f);
    m.setMode (Modulation::GainMode);
    EXPECT_EQ (m.getIntensity(), 0.0f);

    // Applied, the values never exceed the target.
    EXPECT_EQ (apply (Modulation::GainMode, false, 1.0e30f, { 0.0f, 0.5f }, { 0.5f, 0.5f }), (std::vector<float> { 0.0f, 0.25f }));
    // The negative intensity is held as 0, so each factor is 1 - 0 + 0 * v = 1 and the target
    // keeps 0.5. In the check before, 1.0e30 is held as 1 and the factors are the raw values: 0.5
    // * 0 = 0 and 0.5 * 0.5 = 0.25.
    EXPECT_EQ (apply (Modulation::GainMode, false, -3.0e9f, { 0.0f, 0.5f }, { 0.5f, 0.5f }), (std::vector<float> { 0.5f, 0.5f }));
}

TEST_F (ModulationMixIn, ValuesActOnTheTargetByModeIntensityAndBipolarFlag)
{
    struct Case
    {
        const char* name;
        Modulation::Mode mode;
        bool bipolar;
        float intensity;
        std::vector<float> raw, dest, expected;
    };

    // Turns octaves into a frequency factor, so the pitch rows can state their expectation as a
    // depth: p (-0.5f) is half an octave down.
    const auto p = [] (float octaves) { return std::exp2 (octaves); };

    // Gain uses 1 - i + i * v whatever the bipolar flag says: with i = 0.5 and v = 0.5 the factor
    // is 0.75. Bipolar pan maps v = 0 to (0 - 1) * 0.5 = -0.5. The pitch rows repeat one raw value
    // on purpose: a pitch block is interpolated between its ends, so differing values would not
    // give the exact power at every index.
    const std::vector<Case> cases {
        { "gain, intensity 0 leaves the target", Modulation::GainMode, false, 0.0f, { 0.0f, 0.3f, 1.0f }, { 0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f } },
        { "gain, intensity 1 multiplies by the raw values", Modulation::GainMode, false, 1.0f, { 0.0f, 0.3f, 1.0f }, { 0.5f, 0.5f, 0.5f }, { 0.0f, 0.15f, 0.5f } },
        { "gain, half intensity", Modulation::GainMode, true, 0.5f, { 0.0f, 0.5f, 1.0f }, { 1.0f, 1.0f, 1.0f }, { 0.5f, 0.75f, 1.0f } },
        { "pan adds i * v", Modulation::PanMode, false, 0.5f, { 0.0f, 0.5f, 1.0f }, { 0.1f, 0.1f, 0.1f }, { 0.1f, 0.35f, 0.6f } },
        { "bipolar pan adds (2v - 1) i", Modulation::PanMode, true, 0.5f, { 0.0f, 0.5f, 1.0f }, { 0.0f, 0.0f, 0.0f }, { -0.5f, 0.0f, 0.5f } },
        { "bipolar pan at 0.5 adds nothing", Modulation::PanMode, true, 1.0f, { 0.5f, 0.5f }, { 0.2f, -0.3f }, { 0.2f, -0.3f } },
        { "replace without bipolar acts as gain", Modulation::ReplaceMode, false, 1.0f, { 0.25f, 0.5f }, { 0.8f, 0.8f }, { 0.2f, 0.4f } },
        { "bipolar replace copies regardless of intensity", Modulation::ReplaceMode, true, 0.1f, { 0.25f, 0.5f }, { 0.8f, 0.8f }, { 0.25f, 0.5f } },
        { "pitch multiplies by 2^(i v)", Modulation::PitchMode, false, 1.0f, { 0.5f, 0.5f }, { 1.0f, 2.0f }, { p (0.5f), 2.0f * p (0.5f) } },
        { "bipolar pitch uses 2^(i (2v - 1))", Modulation::PitchMode, true, 0.5f, { 0.0f, 0.0f }, { 1.0f, 1.0f }, { p (-0.5f), p (-0.5f) } },
        { "an unknown mode leaves the target", (Modulation::Mode) 9, false, 1.0f, { 0.0f, 1.0f }, { 0.3f, 0.3f }, { 0.3f, 0.3f } },
    };

    for (const auto& c : cases)
    {
        const auto result = apply (c.mode, c.bipolar, c.intensity, c.raw, c.dest);

        // The result is as long as dest, so a row needs an expected value for each target value.
        for (size_t k = 0; k < result.size(); ++k)
            EXPECT_NEAR (result[k], c.expected[k], 1.0e-6f) << c.name << ", value " << k;
    }
}

TEST_F (ModulationMixIn, GainValuesAreWrittenBackCombined)
{
    TestTimeVariantModulator m (&mc, "M", Modulation::GainMode);
    m.setIntensity (0.5f);

    // With intensity 0.5 the raw value 0 becomes 1 - 0.5 + 0 = 0.5, and 1 stays 1. The vector is
    // given to the modulator directly, not through apply, because the values written back into it
    // are what is checked.
    std::vector<float> raw { 0.0f, 1.0f }, dest { 1.0f, 1.0f };
    m.setScratchBuffer (raw.data(), 2);
    m.applyTimeModulation (dest.data(), 0, 2);

    EXPECT_FLOAT_EQ (raw[0], 0.5f);
    EXPECT_FLOAT_EQ (raw[1], 1.0f);
}

TEST_F (ModulationMixIn, PitchBlocksAreExactAtTheStartAndInterpolatedInside)
{
    struct Case
    {
        const char* name;
        std::vector<float> octaves;
        std::vector<float> expected;
    };

    // The exact factors at 0 and 1 octave, 1 and 2. The rising block has 4 values, so its step is
    // (2 - 1) / 4 and it reads 1, 1.25, 1.5, 1.75: the division is by the count, which leaves the
    // end factor itself to the block that follows.
    const auto a = std::exp2 (0.0f), b = std::exp2 (1.0f);
    const auto mean = (std::exp2 (0.0f) + std::exp2 (0.0001f)) * 0.5f;

    // Only the first and last octave of a block count. The 0.3 and 0.6 inside the sweeps do not
    // bend the line, and the 0.5 inside the flat block is ignored because its ends differ by just
    // 0.0001. A single value is both start and end, so it gets its exact factor.
    const std::vector<Case> cases {
        { "rising", { 0.0f, 0.3f, 0.6f, 1.0f }, { a, a + (b - a) / 4.0f, a + (b - a) / 2.0f, a + 3.0f * (b - a) / 4.0f } },
        { "falling", { 1.0f, 0.6f, 0.3f, 0.0f }, { b, b + (a - b) / 4.0f, b + (a - b) / 2.0f, b + 3.0f * (a - b) / 4.0f } },
        { "flat within 0.0003 gives the mean", { 0.0f, 0.5f, 0.0001f }, { mean, mean, mean } },
        { "one value", { 0.5f }, { std::exp2 (0.5f) } },
    };

    for (const auto& c : cases)
    {
        auto values = c.octaves;
        Modulation::convertOctavesToPitchFactors (values.data(), (int) values.size());

        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_NEAR (values[k], c.expected[k], 1.0e-6f) << c.name << ", value " << k;
    }

    // A falling sweep applied in pitch mode steps down inside the block
    // instead of holding one value.
    TestTimeVariantModulator m (&mc, "M", Modulation::PitchMode);
    // Pitch mode starts with intensity 0 and bipolar, so both are set here; otherwise the raw
    // values would not be read as octaves upwards.
    m.setIntensity (1.0f);
    m.setBipolar (false);
    std::vector<float> raw { 1.0f, 0.75f, 0.5f, 0.25f }, dest (4, 1.0f);
    m.setScratchBuffer (raw.data(), 4);
    m.applyTimeModulation (dest.data(), 0, 4);

    for (size_t k = 1; k < dest.size(); ++k)
        EXPECT_LT (dest[k], dest[k - 1]);

    // The first value is exact: a raw value of 1 at intensity 1 is one octave, a factor of 2.
    EXPECT_FLOAT_EQ (dest[0], 2.0f);
}

TEST_F (ModulationMixIn, IntensityRampLastsFiftyMillisecondsAtTheControlRate)
{
    struct Case
    {
        double sampleRate;
        int steps;
    };

    // The step count is the control rate times 0.05 s, rounded down: 44100 / 8 = 5512.5 values per
    // second give 275.6, so 275 steps; 48000 gives 6000 * 0.05 = 300.
    for (auto c : { Case { 44100.0, 275 }, Case { 48000.0, 300 }, Case { 96000.0, 600 } })
    {
        TestTimeVariantModulator m (&mc, "M", Modulation::GainMode);
        m.source = [] (int) { return 0.0f; };
        // Preparing is what makes the intensity ramp. The source and the default gain intensity of
        // 1 are in place before the first render.
        m.prepareToPlay (c.sampleRate, 512);

        EXPECT_TRUE (m.isInitialised());
        EXPECT_DOUBLE_EQ (m.getControlRate(), c.sampleRate * 0.125);

        // Raw values of 0: the target becomes 1 - r, r moving from the
        // smoothed start (0) to the intensity (1) one step per value.
        const int total = c.steps + 10;
        // The 10 values beyond the ramp show that it stops at its target instead of running on.
        std::vector<float> dest ((size_t) total, 1.0f), scratch ((size_t) total, 0.0f);
        m.render (dest.data(), scratch.data(), 0, total);

        // The ramp takes its step before a value is used, so value k has made k + 1 steps: at
        // 44100 Hz the first target is 1 - 1 / 275, not 1.
        for (int k = 0; k < c.steps - 1; ++k)
            ASSERT_NEAR (dest[(size_t) k], 1.0f - (float) (k + 1) / (float) c.steps, 1.0e-4f) << c.sampleRate << " at " << k;

        // The last step lands on the intensity exactly. The comparison is exact on purpose: a
        // rounding remainder would keep a silent gain slightly open.
        for (int k = c.steps - 1; k < total; ++k)
            ASSERT_EQ (dest[(size_t) k], 0.0f) << c.sampleRate << " at " << k;
    }
}

TEST_F (ModulationMixIn, ANewIntensityRampsFromTheCurrentValue)
{
    TestTimeVariantModulator m (&mc, "M", Modulation::PanMode);
    m.setBipolar (false);
    m.source = [] (int) { return 1.0f; };
    m.prepareToPlay (44100.0, 512);

    // Let the start-up ramp finish: the pan offset is the intensity itself.
    std::vector<float> dest (300, 0.0f), scratch (300, 0.0f);
    // 300 values are more than the 275 steps of the start-up ramp, so the last one has reached the
    // full intensity of 1.
    m.render (dest.data(), scratch.data(), 0, 300);
    ASSERT_FLOAT_EQ (dest[299], 1.0f);

    m.setIntensity (0.0f);
    std::vector<float> block (100, 0.0f);
    m.render (block.data(), scratch.data(), 0, 100);

    // Down from 1 in 275 steps: the first value is 274 / 275 and the hundredth 175 / 275, about
    // 0.636, so the ramp is still under way when the block ends and goes on from there later.
    EXPECT_NEAR (block[0], 1.0f - 1.0f / 275.0f, 1.0e-5f);
    EXPECT_NEAR (block[99], 1.0f - 100.0f / 275.0f, 1.0e-4f);

    // A second change in the middle starts a new ramp from where it is.
    const auto current = block[99];
    m.setIntensity (1.0f);
    // Pan adds to its target, so the block must be emptied or the old offsets would be counted
    // again.
    std::fill (block.begin(), block.end(), 0.0f);
    m.render (block.data(), scratch.data(), 0, 100);

    // A new ramp takes the full 275 steps however short the way is: from about 0.636 to 1 each
    // step is about 0.0013, smaller than the 1 / 275 of a full sweep.
    const auto step = (1.0f - current) / 275.0f;
    EXPECT_NEAR (block[0], current + step, 1.0e-4f);
    EXPECT_NEAR (block[9], current + 10.0f * step, 1.0e-4f);
    // The getter returns the intensity that was asked for, even while the ramp is still far from
    // it.
    EXPECT_FLOAT_EQ (m.getIntensity(), 1.0f);
}

TEST_F (ModulationMixIn, EnvelopesApplyANewIntensityAtOnce)
{
    TestEnvelope env (&mc, "Env", 4, Modulation::GainMode);
    env.prepareToPlay (44100.0, 512);
    env.startVoice (0);
    // This envelope has no chain around it, so the test names the last started voice itself.
    env.setLastStartedVoice (0);

    // A reference into the envelope's state for voice 0. A value of 0 makes the factor 1 - i, so
    // the target shows the intensity in use directly.
    auto& state = env.stateFor (0);
    state.value = 0.0f;

    std::vector<float> dest (8, 1.0f), scratch (8, 0.0f);
    env.render (0, dest.data(), scratch.data(), 0, 8);

    // With the default intensity of 1 the first value is already 0. A ramp from 0 would leave it
    // close to 1.
    for (auto v : dest)
        EXPECT_EQ (v, 0.0f);

    // All eight values must read 1 - 0.25 = 0.75, although the envelope was prepared and has just
    // rendered with intensity 1.
    env.setIntensity (0.25f);
    std::fill (dest.begin(), dest.end(), 1.0f);
    env.render (0, dest.data(), scratch.data(), 0, 8);

    for (auto v : dest)
        EXPECT_FLOAT_EQ (v, 0.75f);
}

TEST_F (ModulationMixIn, IntensityListenersHearOfChangesAsynchronously)
{
    TestTimeVariantModulator m (&mc, "M", Modulation::GainMode);

    struct Target
    {
        std::vector<float> values;
        // The broadcaster can hold the listener weakly, so a target that is gone is not called.
        JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
    } target;

    m.getIntensityBroadcaster().addListener (target, [] (Target& t, float v) { t.values.push_back (v); }, false);

    m.setIntensity (0.4f);
    // Still empty: neither adding the listener nor changing the intensity calls it within the same
    // call. The value arrives once the message loop runs.
    EXPECT_TRUE (target.values.empty());
    EXPECT_TRUE (pumpUntil ([&] { return ! target.values.empty(); }, 2000));
    EXPECT_FLOAT_EQ (target.values.back(), 0.4f);
}

TEST_F (ModulationMixIn, RenderingATimeVariantModulatorKeepsItsFirstValues)
{
    TestTimeVariantModulator m (&mc, "M", Modulation::PanMode);
    m.setBipolar (false);
    m.setIntensity (0.5f);
    // The source is asked with the index in the whole buffer, not in the rendered part: for start
    // 2 the raw values are 0.4, 0.6, 0.8 and 1.0.
    m.source = [] (int index) { return 0.2f * (float) index; };

    // Control-rate indexes 2 to 5 of a monophonic pan buffer that starts at 0.
    std::vector<float> dest (6, 0.0f), scratch (6, -1.0f);
    // Never prepared, so the 0.5 applies from the first value on. The two entries before the start
    // index must stay untouched.
    m.render (dest.data(), scratch.data(), 2, 4);

    EXPECT_EQ (dest[0], 0.0f);
    EXPECT_EQ (dest[1], 0.0f);

    for (int k = 2; k < 6; ++k)
        EXPECT_FLOAT_EQ (dest[(size_t) k], 0.5f * 0.2f * (float) k);

    EXPECT_FLOAT_EQ (m.getLastValue(), dest[2]);
    // The two stored values differ: the last value is the one after intensity, 0.5 * 0.4 = 0.2,
    // while the display value is the raw 0.4. Both come from the first rendered index, not from
    // the last.
    EXPECT_FLOAT_EQ (m.getDisplayValue (1), 0.4f);
}

TEST_F (ModulationMixIn, TextConvertersFormatTableValues)
{
    using C = Modulation::TextConverters;

    struct Case
    {
        juce::String (*f) (float);
        float value;
        const char* text;
    };

    // Table values run from 0 to 1. One unit of pitch is an octave, so 0.5 reads as 6 semitones;
    // decibels stop at -100 instead of running to minus infinity at 0; the MIDI value rounds, 0.5
    // * 127 = 63.5 to 64; the pitch wheel is centred, so 0.5 reads as 0.
    for (auto c : { Case { C::semitones, 0.5f, "6.00 st" },
                    Case { C::semitones, 1.0f, "12.00 st" },
                    Case { C::decibels, 1.0f, "0.0 dB" },
                    Case { C::decibels, 0.5f, "-6.0 dB" },
                    Case { C::decibels, 0.0f, "-100.0 dB" },
                    Case { C::decibels, 1.0e-9f, "-100.0 dB" },
                    Case { C::decibels, 0.9999f, "0.0 dB" }, // a level just below 0 dB shows no sign
                    Case { C::noteName, 60.0f / 127.0f, "C3" },
                    Case { C::noteName, 0.0f, "C-2" },
                    Case { C::pitchWheel, 0.5f, "0" },
                    Case { C::pitchWheel, 0.0f, "-8192" },
                    Case { C::midiValue, 1.0f, "127" },
                    Case { C::midiValue, 0.5f, "64" } })
    {
        EXPECT_EQ (c.f (c.value), juce::String (c.text)) << c.text;
    }
}

//==============================================================================
struct ModulatorValueTrees : public ::testing::Test
{
    TreeTestController mc;
};

TEST_F (ModulatorValueTrees, TimeVariantAndVoiceStartModulatorsStoreIntensityAndBipolar)
{
    for (auto mode : { Modulation::GainMode, Modulation::PitchMode, Modulation::PanMode, Modulation::ReplaceMode })
    {
        TestTimeVariantModulator tv (&mc, "TV", mode);
        TestVoiceStartModulator vs (&mc, "VS", 4, mode);

        for (Modulation* m : { static_cast<Modulation*> (&tv), static_cast<Modulation*> (&vs) })
        {
            m->setIntensity (0.25f);
            // True for gain and pitch, false for pan and replace. Pan thereby stores the opposite
            // of its default, and gain is asked to be bipolar although it must not write the
            // property.
            m->setBipolar (mode != Modulation::ReplaceMode && mode != Modulation::PanMode);

            const auto v = m->getProcessor()->exportAsValueTree();
            EXPECT_EQ (v.getType().toString(), "Processor");
            EXPECT_FLOAT_EQ ((float) v["Intensity"], 0.25f);
            EXPECT_EQ (v.hasProperty ("Bipolar"), mode != Modulation::GainMode) << mode;

            if (mode != Modulation::GainMode)
            {
                EXPECT_EQ ((bool) v["Bipolar"], m->isBipolar());
            }
        }
    }
}

TEST_F (ModulatorValueTrees, MissingPropertiesRestoreTheirDefaults)
{
    struct Case
    {
        Modulation::Mode mode;
        bool bipolarAfterRestore;
    };

    for (auto c : { Case { Modulation::PitchMode, true },
                    Case { Modulation::PanMode, true },
                    Case { Modulation::ReplaceMode, false } })
    {
        TestTimeVariantModulator tv (&mc, "TV", c.mode);
        TestVoiceStartModulator vs (&mc, "VS", 4, c.mode);

        for (Modulation* m : { static_cast<Modulation*> (&tv), static_cast<Modulation*> (&vs) })
        {
            // Both settings are moved away from what the restore should give, so a restore that
            // merely skipped missing properties would fail.
            m->setIntensity (0.1f);
            m->setBipolar (! c.bipolarAfterRestore);

            juce::ValueTree bare ("Processor");
            bare.setProperty ("Type", m->getProcessor()->getType().toString(), nullptr);
            bare.setProperty ("ID", m->getProcessor()->getId(), nullptr);
            m->getProcessor()->restoreFromValueTree (bare);

            // A pitch modulator without "Intensity" gets a whole octave.
            EXPECT_EQ (m->getIntensity(), 1.0f) << c.mode;
            // The polarity falls back to the default of the mode, the same one a new modulator
            // gets. The intensity does not for pitch: a new modulator has 0, a restored one 1.
            EXPECT_EQ (m->isBipolar(), c.bipolarAfterRestore) << c.mode;
        }
    }

    // Gain mode ignores "Bipolar".
    TestTimeVariantModulator gain (&mc, "G", Modulation::GainMode);
    // A tree with neither type nor ID is enough to restore a module's own settings.
    juce::ValueTree v ("Processor");
    v.setProperty ("Bipolar", true, nullptr);
    v.setProperty ("Intensity", 0.5f, nullptr);
    gain.restoreFromValueTree (v);
    EXPECT_FALSE (gain.isBipolar());
    EXPECT_FLOAT_EQ (gain.getIntensity(), 0.5f);
}

TEST_F (ModulatorValueTrees, EnvelopesStoreTheirFlagsAndChainsOnlyTheirIntensity)
{
    TestEnvelope env (&mc, "Env", 4, Modulation::PitchMode);
    EXPECT_TRUE (env.shouldRetrigger());
    EXPECT_FALSE (env.isMonophonic());

    env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
    env.setIntensity (0.5f);

    const auto v = env.exportAsValueTree();
    // The flags are envelope attributes and are stored as the numbers 0 and 1, not as booleans.
    EXPECT_EQ (v["Monophonic"], juce::var (1.0f));
    EXPECT_EQ (v["Retrigger"], juce::var (1.0f));
    EXPECT_TRUE ((bool) v["Bipolar"]);
    EXPECT_FLOAT_EQ ((float) v["Intensity"], 0.5f);

    // A tree without "Retrigger" switches it off; one without "Intensity"
    // gives 1.0.
    juce::ValueTree bare ("Processor");
    // A missing "Retrigger" gives off although a new envelope has it on, so a tree must carry the
    // property to keep retriggering.
    env.restoreFromValueTree (bare);
    EXPECT_FALSE (env.shouldRetrigger());
    EXPECT_FALSE (env.isMonophonic());
    EXPECT_TRUE (env.isBipolar());
    EXPECT_EQ (env.getIntensity(), 1.0f);

    TestModule owner (&mc, "Owner");
    ModulatorChain chain (&mc, "PitchModulation", 4, Modulation::PitchMode, &owner);
    // An intensity of 0 has to be written as well: a tree without it would come back as 1.
    chain.setIntensity (0.0f);

    const auto c = chain.exportAsValueTree();
    EXPECT_EQ (c["Type"].toString(), "ModulatorChain");
    EXPECT_EQ (c["ID"].toString(), "PitchModulation");
    EXPECT_FALSE (c.hasProperty ("Monophonic"));
    EXPECT_FALSE (c.hasProperty ("Retrigger"));
    EXPECT_FALSE (c.hasProperty ("Bipolar"));
    EXPECT_EQ ((float) c["Intensity"], 0.0f);
    // The list of children is written even for a chain without modulators.
    EXPECT_TRUE (c.getChildWithName ("ChildProcessors").isValid());
}

//==============================================================================
TEST_F (ModulationMixIn, ColoursFadeIntoNestedChains)
{
    ModulatorWithChain m (&mc, "LFO", Modulation::GainMode);
    // The first byte is the alpha, 0xc8 = 200. Only the alpha is scaled on the way into the nested
    // chain; red, green and blue stay.
    m.setColour (juce::Colour (0xc8102030));

    EXPECT_EQ (m.getColour(), juce::Colour (0xc8102030));

    // 200 * 0.8 = 160.
    EXPECT_EQ (m.internalChain.getColour(), juce::Colour (0xa0102030));

    // An unset chain colour reads as the mode's colour.
    TestModule owner (&mc, "Owner");
    ModulatorChain gain (&mc, "G", 1, Modulation::GainMode, &owner);
    ModulatorChain pitch (&mc, "P", 1, Modulation::PitchMode, &owner);
    EXPECT_EQ (gain.getColour(), juce::Colour (190, 149, 44));
    EXPECT_EQ (pitch.getColour(), juce::Colour (117, 89, 164));
}

} // namespace
} // namespace vantor::test
