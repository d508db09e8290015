// The filter engine's own steps (ramps, limits, modulation, coefficient
// updates, channel counts, curves), watched through a subtype that records
// what the engine asks of it.

#include "tests/nodes/filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vantor
{
namespace
{

// Plugs into MultiChannelFilter as its subtype and logs the calls it receives, so that ramps,
// limits and state clearing can be read off as plain data. The tests call the engine's setters,
// run a block or a frame, and then look through getSubType() at what arrived. The separate lists
// hold the arguments, while events keeps the order across calls: r for a reset, u for a
// coefficient update, p for a processed block. Many tests run one block before the change they
// study, because a change made earlier jumps instead of ramping.
struct RecordingSubType
{
    struct Update
    {
        double sampleRate, frequency, q, gain;
    };

    static juce::Identifier getTypeId()
    {
        static const juce::Identifier id ("recording");
        return id;
    }

    static juce::StringArray getModeNames() { return { "A", "B" }; }

    // The position is the mode number, so setType (1) gives the Peak curve. Until setType is
    // called the engine draws a Butterworth low-pass, not the shape at position 0.
    static constexpr std::array<CurveShape, 2> getCurveShapes() noexcept
    {
        return { CurveShape::HighPass, CurveShape::Peak };
    }

    void setType (int m) { types.push_back (m); }
    void reset (int n) { resets.push_back (n); events.push_back ('r'); }

    void updateCoefficients (double sr, double f, double q, double g)
    {
        updates.push_back ({ sr, f, q, g });
        events.push_back ('u');
    }

    // Halves the range so that tests can see what was processed.
    void processSamples (juce::AudioBuffer<float>& b, int start, int n)
    {
        events.push_back ('p');

        for (int c = 0; c < b.getNumChannels(); ++c)
            b.applyGain (c, start, n, 0.5f);
    }

    // Frames leave no entry in events; the frame test counts updates instead.
    void processFrame (float* frame, int n)
    {
        for (int c = 0; c < n; ++c)
            frame[c] *= 0.5f;
    }

    std::vector<int> types, resets;
    std::vector<Update> updates;
    std::vector<char> events;
};

using Filter = MultiChannelFilter<RecordingSubType>;

// Silence is enough here, since the callers read the log and the engine's values rather than the
// audio. With the default 64 samples one call advances a ramp by one step.
void processBlock (Filter& f, int numChannels = 2, int numSamples = 64)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    b.clear();
    FilterBlockData d (b);
    f.process (d);
}

// A running filter at 44.1 kHz one step into a ramp from 1000 to 2000 Hz.
void startRampTo2000 (Filter& f)
{
    f.setSampleRate (44100.0);
    // This first block puts the filter into its running state. Without it the change to 2000 Hz
    // would jump, and callers would find no ramp to interrupt. After the second block the
    // frequency stands at 1000 + 1000 / 20 = 1050 Hz.
    processBlock (f);
    f.setFrequency (2000.0);
    processBlock (f);
}

TEST (MultiChannelFilter, RampsLastTwentyBlocksAtFortyFourKilohertz)
{
    Filter f;
    f.setSampleRate (44100.0);
    EXPECT_EQ (f.getRampLength(), 20); // floor(44100 / 64 * 0.03)

    // Before processing a change jumps.
    f.setFrequency (500.0);
    processBlock (f);
    ASSERT_FALSE (f.getSubType().updates.empty());
    EXPECT_NEAR (f.getSubType().updates.back().frequency, 500.0, 1.0e-9);

    // Afterwards it ramps in 20 equal steps of 75 Hz.
    f.setFrequency (2000.0);

    // The repeated target after block 5 is the sensitive point. The ramp is then at 875 Hz; a
    // restart would spread the remaining 1125 Hz over 20 new steps of 56.25 Hz, and block 6 would
    // read 931.25 instead of 950.
    for (int block = 1; block <= 20; ++block)
    {
        processBlock (f);
        EXPECT_NEAR (f.getFrequency(), 500.0 + 75.0 * block, 1.0e-9) << block;

        // The same target again does not restart the ramp.
        if (block == 5)
            f.setFrequency (2000.0);
    }

    EXPECT_NEAR (f.getFrequency(), 2000.0, 1.0e-9);

    // At rest nothing is recomputed.
    const auto numUpdates = f.getSubType().updates.size();
    processBlock (f);
    EXPECT_EQ (f.getSubType().updates.size(), numUpdates);
}

TEST (MultiChannelFilter, SettersClampTheirTargets)
{
    struct Case
    {
        void (Filter::*setter) (double);
        double (Filter::*target)() const;
        double value, expected;
    };

    const Case cases[] = {
        { &Filter::setFrequency, &Filter::getTargetFrequency, 5.0, 20.0 },
        { &Filter::setFrequency, &Filter::getTargetFrequency, 30000.0, 20000.0 },
        { &Filter::setQ, &Filter::getTargetQ, 0.1, 0.3 },
        { &Filter::setQ, &Filter::getTargetQ, 12.0, 9.999 },
        { &Filter::setGain, &Filter::getTargetGain, 25.0, 18.0 },
        { &Filter::setGain, &Filter::getTargetGain, -25.0, -18.0 },
        { &Filter::setFrequency, &Filter::getTargetFrequency, std::nan (""), 1000.0 }, // ignored
    };

    for (const auto& c : cases)
    {
        // Each case gets a new filter, so the NaN row can show that the initial 1000 Hz survived
        // and no row sees the target of the one before.
        Filter f;
        (f.*c.setter) (c.value);
        EXPECT_EQ ((f.*c.target)(), c.expected) << c.value;
    }
}

TEST (MultiChannelFilter, BlockModulationScalesTheNormalisedFrequency)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        double frequency, bipolar, mod, gainMod, qMod;
        double expectedFrequency, expectedGain, expectedQ;
    };

    // Frequencies are modulated on a 0 to 1 scale over 20 to 20000 Hz. 20 Hz is 0 there, so a
    // bipolar value of 0.5 gives 20 + 0.5 * 19980 = 10010 Hz. A mod value of 0 brings 1000 Hz down
    // to the bottom, 20 Hz, and 20000 Hz plus a half is held at the top.
    const Case cases[] = {
        { 20.0, 0.5, 1.0, 1.0, 1.0, 10010.0, 1.0, 1.0 },
        { 1000.0, 0.0, 0.0, 1.0, 1.0, 20.0, 1.0, 1.0 },
        { 20000.0, 0.5, 1.0, 1.0, 1.0, 20000.0, 1.0, 1.0 }, // clamped
        { 1000.0, 0.0, 1.0, 0.0, 1.0, 1000.0, 0.0, 1.0 },   // a gain of 0 reaches the subtype
        { 1000.0, 0.0, 1.0, 1.0, 0.1, 1000.0, 1.0, 0.3 },   // the Q product is clamped

        // Values that are no finite numbers count as unmodulated.
        { 1000.0, nan, nan, nan, nan, 1000.0, 1.0, 1.0 },
        { 1000.0, inf, 1.0, -inf, inf, 1000.0, 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        Filter f;
        f.setSampleRate (44100.0);
        // Set before the first block, so the frequency jumps and the single update shows the
        // modulation alone, with no ramp step mixed in.
        f.setFrequency (c.frequency);

        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        FilterBlockData d (b);
        d.bipolarFrequencyModValue = c.bipolar;
        d.frequencyModValue = c.mod;
        d.gainModValue = c.gainMod;
        d.qModValue = c.qMod;
        f.process (d);

        const auto& u = f.getSubType().updates.back();
        EXPECT_NEAR (u.frequency, c.expectedFrequency, 1.0e-9) << c.frequency << " " << c.bipolar << " " << c.mod;
        EXPECT_EQ (u.gain, c.expectedGain);
        EXPECT_EQ (u.q, c.expectedQ);
    }
}

TEST (MultiChannelFilter, DesignFrequencyStaysBelowHalfTheRate)
{
    const double rates[] = { 22050.0, 32000.0, 44100.0, 48000.0 };

    for (double sr : rates)
    {
        Filter f;
        f.setSampleRate (sr);
        f.setFrequency (20000.0);
        processBlock (f);

        // At 22050 Hz the limit is 10804.5 Hz and at 32000 Hz it is 15680 Hz. From 44100 Hz on,
        // 0.49 of the rate lies above 20000 Hz and the target passes unchanged. The limit acts on
        // the design only; the stored target keeps its 20000 Hz.
        const double expected = juce::jmin (20000.0, 0.49 * sr);
        EXPECT_NEAR (f.getSubType().updates.back().frequency, expected, 1.0e-9) << sr;
        EXPECT_EQ (f.getTargetFrequency(), 20000.0);

        // The curve describes what is heard.
        const auto curve = f.getCurveCoefficients();
        const auto lowPass = toCurveCoefficients (juce::IIRCoefficients::makeLowPass (sr, expected), 1);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (curve.coefficients[i], lowPass.coefficients[i]) << sr;
    }
}

TEST (MultiChannelFilter, ChannelCountChangeClearsTheState)
{
    Filter f;
    f.setSampleRate (44100.0);
    // Settles the filter on two channels first, so that the entries of this block can be cleared
    // and the log below shows just the change to three.
    processBlock (f, 2);
    auto& s = f.getSubType();
    s.events.clear();
    s.resets.clear();

    // The state is cleared for three channels and the block's coefficients
    // are computed after that (for every channel) ...
    processBlock (f, 3);
    EXPECT_EQ (f.getNumChannels(), 3);
    EXPECT_EQ (s.resets, std::vector<int> { 3 });
    EXPECT_EQ (juce::String (s.events.data(), s.events.size()), "rup");

    // ... and not again while nothing changes.
    s.events.clear();
    processBlock (f, 3);
    EXPECT_EQ (juce::String (s.events.data(), s.events.size()), "p");

    // Beyond 16 the count stays 16.
    processBlock (f, 20);
    EXPECT_EQ (f.getNumChannels(), 16);
}

TEST (MultiChannelFilter, SmoothingChangeEndsTheRampAndClearsTheState)
{
    Filter f;
    startRampTo2000 (f);
    ASSERT_LT (f.getFrequency(), 2000.0);

    f.getSubType().resets.clear();
    f.setSmoothing (0.06);
    processBlock (f);

    // The block after the new smoothing time lands on the target at once instead of finishing the
    // old ramp, which stood at 1050 Hz.
    EXPECT_NEAR (f.getFrequency(), 2000.0, 1.0e-9);
    EXPECT_EQ (f.getRampLength(), 41); // floor(44100 / 64 * 0.06)
    EXPECT_EQ (f.getSubType().resets.size(), 1u);

    // The next change ramps again, now in 41 steps.
    f.setFrequency (2410.0);
    processBlock (f);
    // 410 Hz in 41 steps is 10 Hz a step. With the old 20 steps the first block would have reached
    // 2020.5 Hz.
    EXPECT_NEAR (f.getFrequency(), 2010.0, 1.0e-9);
}

TEST (MultiChannelFilter, TypeChangesRecomputeOnce)
{
    Filter f;
    f.setSampleRate (44100.0);
    f.setType (1);
    processBlock (f);
    ASSERT_EQ (f.getSubType().types, std::vector<int> { 1 });

    const auto numUpdates = f.getSubType().updates.size();
    // Setting the mode it already has counts as no change: neither the subtype's setType nor an
    // update follows.
    f.setType (1);
    processBlock (f);
    EXPECT_EQ (f.getSubType().updates.size(), numUpdates);
    EXPECT_EQ (f.getSubType().types.size(), 1u);

    f.setType (0);
    processBlock (f);
    // Frequency, Q and gain are at rest, so this one update comes from the mode change alone.
    EXPECT_EQ (f.getSubType().updates.size(), numUpdates + 1);
}

TEST (MultiChannelFilter, CurveDescribesTheTargets)
{
    Filter f;
    f.setSampleRate (48000.0);
    f.setFrequency (3000.0);
    f.setQ (2.0);
    f.setGain (4.0);

    // Exact equality is possible because the expected records come from the same JUCE design calls
    // with the same arguments. The two null checks matter as well: curveMagnitude ignores the
    // coefficients as soon as a custom function is set.
    auto expectSame = [] (const CurveCoefficients& a, const CurveCoefficients& b, const char* what)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (a.coefficients[i], b.coefficients[i]) << what;

        EXPECT_EQ (a.numStages, b.numStages) << what;
        EXPECT_EQ (a.customFunction, nullptr) << what;
        EXPECT_EQ (a.customObject, nullptr) << what;
    };

    using C = juce::IIRCoefficients;

    // Before setType (and for unknown modes): a Butterworth low-pass.
    expectSame (f.getCurveCoefficients(), toCurveCoefficients (C::makeLowPass (48000.0, 3000.0), 1), "no type");

    f.setType (1);
    expectSame (f.getCurveCoefficients(), toCurveCoefficients (C::makePeakFilter (48000.0, 3000.0, 2.0, 4.0f), 1), "peak");

    f.setType (7);
    expectSame (f.getCurveCoefficients(), toCurveCoefficients (C::makeLowPass (48000.0, 3000.0), 1), "unknown");

    // The targets, not the ramped values.
    processBlock (f);
    f.setFrequency (6000.0);
    // One block into the ramp the filter is still close to 3000 Hz, while the curve must already
    // be the one for 6000 Hz.
    processBlock (f);
    expectSame (f.getCurveCoefficients(), toCurveCoefficients (C::makeLowPass (48000.0, 6000.0), 1), "target");

    // No curve without a usable rate.
    f.setSampleRate (0.0);
    EXPECT_TRUE (f.getCurveCoefficients().isEmpty());
}

TEST (MultiChannelFilter, CurveShapesMapToJuceDesigns)
{
    using C = juce::IIRCoefficients;
    const double sr = 44100.0, fr = 2000.0, q = 3.0;
    const float g = 2.0f;

    // LowPass4 has the coefficients of LowPass but two stages, so curveMagnitude squares its
    // magnitude. A value outside the enum falls back to the Butterworth low-pass.
    const std::pair<CurveShape, CurveCoefficients> cases[] = {
        { CurveShape::ButterworthLowPass, toCurveCoefficients (C::makeLowPass (sr, fr), 1) },
        { CurveShape::LowPass, toCurveCoefficients (C::makeLowPass (sr, fr, q), 1) },
        { CurveShape::HighPass, toCurveCoefficients (C::makeHighPass (sr, fr, q), 1) },
        { CurveShape::BandPass, toCurveCoefficients (C::makeBandPass (sr, fr), 1) },
        { CurveShape::Peak, toCurveCoefficients (C::makePeakFilter (sr, fr, q, g), 1) },
        { CurveShape::LowShelf, toCurveCoefficients (C::makeLowShelf (sr, fr, q, g), 1) },
        { CurveShape::HighShelf, toCurveCoefficients (C::makeHighShelf (sr, fr, q, g), 1) },
        { CurveShape::AllPass, toCurveCoefficients (C::makeAllPass (sr, fr, q), 1) },
        { CurveShape::LowPass4, toCurveCoefficients (C::makeLowPass (sr, fr, q), 2) },
        { (CurveShape) 42, toCurveCoefficients (C::makeLowPass (sr, fr), 1) },
    };

    for (const auto& [shape, expected] : cases)
    {
        const auto r = makeCurveCoefficients (shape, sr, fr, q, g);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (r.coefficients[i], expected.coefficients[i]) << (int) shape;

        EXPECT_EQ (r.numStages, expected.numStages) << (int) shape;
    }
}

TEST (MultiChannelFilter, FramesUpdateOnTheFirstAndEverySixtyFourth)
{
    Filter f;
    f.setSampleRate (44100.0);
    f.setFrequency (500.0);

    float frame[2] = { 1.0f, 1.0f };
    f.processFrame (frame, 2);
    EXPECT_EQ (frame[0], 0.5f);
    ASSERT_EQ (f.getSubType().updates.size(), 1u);
    EXPECT_EQ (f.getFrequency(), 500.0);

    f.setFrequency (2000.0);

    // Frames 2 to 64 run on the coefficients of frame 1, so the new target stays unseen until
    // frame 65. That frame takes one ramp step, 1500 / 20 = 75 Hz, just as a block of 64 samples
    // would.
    for (int i = 2; i <= 64; ++i)
        f.processFrame (frame, 2);

    EXPECT_EQ (f.getSubType().updates.size(), 1u);
    EXPECT_EQ (f.getFrequency(), 500.0);

    f.processFrame (frame, 2); // frame 65
    EXPECT_EQ (f.getSubType().updates.size(), 2u);
    EXPECT_NEAR (f.getFrequency(), 575.0, 1.0e-9);
}

TEST (MultiChannelFilter, ResetAndZeroRateMakeChangesImmediate)
{
    Filter f;
    startRampTo2000 (f);
    ASSERT_LT (f.getFrequency(), 2000.0);

    // reset ends the ramp; the next change jumps until a block has run.
    f.reset();
    f.setFrequency (3000.0);
    processBlock (f);
    EXPECT_NEAR (f.getFrequency(), 3000.0, 1.0e-9);

    // A rate of 0 gives ramps of 0 steps.
    f.setSampleRate (0.0);
    EXPECT_EQ (f.getRampLength(), 0);
    processBlock (f);
    f.setFrequency (700.0);
    processBlock (f);
    EXPECT_NEAR (f.getFrequency(), 700.0, 1.0e-9);

    // Rates and times that are no numbers give no ramp either.
    f.setSampleRate (std::numeric_limits<double>::infinity());
    EXPECT_EQ (f.getRampLength(), 0);
    f.setSampleRate (44100.0);
    // A finite but huge time would give far more steps than an int can count, so the ramp length
    // stops at the fixed maximum.
    f.setSmoothing (1.0e300);
    processBlock (f);
    EXPECT_EQ (f.getRampLength(), FilterLimits::maxRampSteps);
}

TEST (MultiChannelFilter, BlockRangeStaysInsideTheBuffer)
{
    Filter f;
    auto b = test::constantBuffer (2, 128, 1.0f);

    // The range asks for samples 64 to 1063 of a buffer that ends at 127. The recorder's gain of
    // 0.5 marks what was processed: sample 63 keeps its 1, and 64 to 127 are halved exactly once.
    FilterBlockData d (b);
    d.startSample = 64;
    d.numSamples = 1000;
    f.process (d);

    EXPECT_EQ (b.getSample (1, 63), 1.0f);
    EXPECT_EQ (b.getSample (1, 64), 0.5f);
    EXPECT_EQ (b.getSample (1, 127), 0.5f);
}

} // namespace
} // namespace vantor
