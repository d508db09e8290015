// The filter engine at the ends of its ranges: every subtype and mode at the
// extremes of Q and frequency at the common rates, recovery from non-finite
// input through reset, and the display curves at a gain factor of 0.

#include "tests/nodes/filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace vantor
{
namespace
{

template <class SubType>
void prepare (MultiChannelFilter<SubType>& f, double sampleRate, int type, double frequency, double q, double gain = 1.0)
{
    f.setNumChannels (1);
    f.setSampleRate (sampleRate);
    f.setType (type);
    f.setFrequency (frequency);
    f.setQ (q);
    f.setGain (gain);
}

// Every mode of the subtype at Q 0.3, 1 and 9.999, 20 Hz, 1 kHz and 20 kHz,
// 44.1, 48 and 96 kHz, fed ten seconds of white noise: the output stays
// finite and peaks within maxGain times the input's peak. The resonant
// state-variable modes at Q 9.999 near the top of the band reach about 19
// times and the phase all-pass at its strongest feedback about 66 times
// (its loop gain of 1 - 1/1024 lifts noise by about 27 dB), so their bounds
// leave room for these resonances; a runaway passes any bound within the
// first second.
template <class SubType>
void expectBoundedOnNoise (float maxGain = 10.0f)
{
    const int numModes = SubType::getModeNames().size();

    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto noise = test::noiseBuffer (1, (int) sampleRate * 10);
        const float inputPeak = noise.getMagnitude (0, 0, noise.getNumSamples());

        for (int type = 0; type < numModes; ++type)
            for (double q : { 0.3, 1.0, 9.999 })
                for (double frequency : { 20.0, 1000.0, 20000.0 })
                {
                    MultiChannelFilter<SubType> f;
                    prepare (f, sampleRate, type, frequency, q);

                    auto b = noise;
                    test::processInBlocks (f, b);

                    const auto where = SubType::getTypeId().toString() + " mode " + juce::String (type) + ", Q " + juce::String (q)
                                     + ", " + juce::String (frequency) + " Hz, " + juce::String (sampleRate) + " Hz";

                    ASSERT_TRUE (test::allFinite (b)) << where;
                    EXPECT_LE (b.getMagnitude (0, 0, b.getNumSamples()), maxGain * inputPeak) << where;
                }
    }
}

TEST (FilterLimits, EverySubtypeStaysBoundedAtTheEndsOfItsRanges)
{
    expectBoundedOnNoise<StaticBiquadSubType>();
    expectBoundedOnNoise<SimpleOnePoleSubType>();
    expectBoundedOnNoise<StateVariableFilterSubType> (25.0f);
    expectBoundedOnNoise<StateVariableEqSubType>();
    expectBoundedOnNoise<LadderSubType>();
    expectBoundedOnNoise<MoogFilterSubType>();
    expectBoundedOnNoise<RingmodFilterSubType>();
    expectBoundedOnNoise<PhaseAllpassSubType> (100.0f);
    expectBoundedOnNoise<LinkwitzRiley>();
}

// After a block of NaN (and one of infinities) and reset, every mode of the
// subtype outputs finite samples again.
template <class SubType>
void expectResetRecoversFromNonFiniteInput()
{
    const int numModes = SubType::getModeNames().size();

    for (int type = 0; type < numModes; ++type)
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            MultiChannelFilter<SubType> f;
            prepare (f, 48000.0, type, 1000.0, 2.0);

            auto poison = test::constantBuffer (1, 512, bad);
            test::processInBlocks (f, poison);

            f.reset();

            auto b = test::noiseBuffer (1, 4096);
            test::processInBlocks (f, b);
            EXPECT_TRUE (test::allFinite (b)) << SubType::getTypeId().toString() << " mode " << type << " after " << bad;
        }
}

TEST (FilterLimits, ResetRecoversEverySubtypeFromNonFiniteInput)
{
    expectResetRecoversFromNonFiniteInput<StaticBiquadSubType>();
    expectResetRecoversFromNonFiniteInput<SimpleOnePoleSubType>();
    expectResetRecoversFromNonFiniteInput<StateVariableFilterSubType>();
    expectResetRecoversFromNonFiniteInput<StateVariableEqSubType>();
    expectResetRecoversFromNonFiniteInput<LadderSubType>();
    expectResetRecoversFromNonFiniteInput<MoogFilterSubType>();
    expectResetRecoversFromNonFiniteInput<RingmodFilterSubType>();
    expectResetRecoversFromNonFiniteInput<PhaseAllpassSubType>();
    expectResetRecoversFromNonFiniteInput<LinkwitzRiley>();
}

TEST (FilterLimits, PhaseAllpassKeepsFiniteStatesThroughReset)
{
    MultiChannelFilter<PhaseAllpassSubType> f;
    prepare (f, 48000.0, 0, 1000.0, 9.999);
    f.setNumChannels (2);

    // Channel 0 gets noise, channel 1 NaN.
    auto b = test::noiseBuffer (2, 256);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), std::numeric_limits<float>::quiet_NaN(), 256);
    test::processInBlocks (f, b);

    const auto& channels = f.getSubType().channels;
    float before[PhaseAllpassSubType::numStages];

    for (int i = 0; i < PhaseAllpassSubType::numStages; ++i)
        before[i] = channels[0].stages[i].state;

    ASSERT_NE (before[0], 0.0f);
    ASSERT_TRUE (std::isnan (channels[1].stages[0].state));

    f.reset();

    for (int i = 0; i < PhaseAllpassSubType::numStages; ++i)
    {
        EXPECT_EQ (channels[0].stages[i].state, before[i]) << i;
        EXPECT_EQ (channels[1].stages[i].state, 0.0f) << i;
    }

    EXPECT_EQ (channels[1].lastOutput, 0.0f);
}

// Frames reach channels beyond the filter's channel count; reset clears a
// non-finite state there too.
TEST (FilterLimits, PhaseAllpassResetClearsNonFiniteStatesOfFrameChannels)
{
    MultiChannelFilter<PhaseAllpassSubType> f;
    prepare (f, 48000.0, 0, 1000.0, 9.999);

    float frame[3] = { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    f.processFrame (frame, 3);

    const auto& channels = f.getSubType().channels;
    ASSERT_FALSE (std::isfinite (channels[1].lastOutput));
    const float kept = channels[0].stages[0].state;

    f.reset();

    EXPECT_EQ (channels[0].stages[0].state, kept);

    for (int c = 1; c < 3; ++c)
    {
        for (const auto& st : channels[c].stages)
            EXPECT_EQ (st.state, 0.0f) << c;

        EXPECT_EQ (channels[c].lastOutput, 0.0f) << c;
    }

    for (int i = 0; i < 256; ++i)
    {
        float x[3] = { 0.25f, -0.25f, 0.125f };
        f.processFrame (x, 3);
        ASSERT_TRUE (std::isfinite (x[0]) && std::isfinite (x[1]) && std::isfinite (x[2])) << i;
    }
}

// White noise through the all-pass at its strongest feedback: the loop's
// powers are orthonormal (an all-pass with a sample of delay), so the output
// power is the input's times 1 + 2 a^6 + 1 / (1 - fb^2), about 27 dB above
// it. A feedback at or above 1 grows without bound, one closer to 1 than the
// limit lifts the noise further.
TEST (FilterLimits, PhaseAllpassNoiseLiftAtTheLimitMatchesItsLoopGain)
{
    MultiChannelFilter<PhaseAllpassSubType> f;
    prepare (f, 48000.0, 0, 1000.0, 9.999);

    auto b = test::noiseBuffer (1, 48000 * 10);
    const double inputPower = juce::square ((double) b.getRMSLevel (0, 0, b.getNumSamples()));
    test::processInBlocks (f, b);
    ASSERT_TRUE (test::allFinite (b));

    const auto& ch = f.getSubType().channels[0];
    const double a = ch.stages[0].a;
    const double fb = ch.feedback;
    const double expected = 1.0 + 2.0 * std::pow (a, 6.0) + 1.0 / (1.0 - fb * fb);
    const double measured = juce::square ((double) b.getRMSLevel (0, 0, b.getNumSamples())) / inputPower;

    EXPECT_NEAR (measured / expected, 1.0, 0.2) << measured << " " << expected;
}

TEST (FilterLimits, PhaseAllpassFeedbackStopsBelowUnity)
{
    // Values of the formula below the limit are kept; from about Q 9.987 on
    // the limit holds.
    for (double q : { 0.3, 5.0, 9.9, 9.99, 9.997, 9.999 })
    {
        MultiChannelFilter<PhaseAllpassSubType> f;
        prepare (f, 48000.0, 0, 1000.0, q);
        auto b = test::noiseBuffer (1, 64);
        test::processInBlocks (f, b);

        const auto formula = (float) ((q - 0.3) * 0.99 / 9.6);
        EXPECT_EQ (f.getSubType().channels[0].feedback, juce::jmin (formula, PhaseAllpassSubType::maxFeedback)) << q;
    }

    EXPECT_LT (PhaseAllpassSubType::maxFeedback, 1.0f);
    EXPECT_GT ((9.999 - 0.3) * 0.99 / 9.6, 1.0); // the formula alone would run away
}

// At Q 9.999 the all-pass still forms its pattern: its impulse response
// matches the model 1 + H / (1 - fb z^-1 H) of six stages H with one sample
// of delay in the loop, and at the frequencies where the loop's phase is a
// whole number of turns the response stands more than 20 dB above the dry
// signal.
TEST (FilterLimits, PhaseAllpassAtTheTopOfTheQRangeKeepsItsPattern)
{
    constexpr double pi = juce::MathConstants<double>::pi;

    MultiChannelFilter<PhaseAllpassSubType> f;
    prepare (f, 48000.0, 0, 10000.0, 9.999);

    // The impulse response, long enough for the ringing to die away.
    constexpr int n = 1 << 20;
    juce::AudioBuffer<float> h (1, n);
    h.clear();
    h.setSample (0, 0, 1.0f);
    test::processInBlocks (f, h);
    ASSERT_TRUE (test::allFinite (h));
    ASSERT_LT (h.getMagnitude (0, n - 4096, 4096), 1.0e-7f);

    const auto& ch = f.getSubType().channels[0];
    const double a = ch.stages[0].a;
    const double fb = ch.feedback;
    ASSERT_EQ (ch.feedback, PhaseAllpassSubType::maxFeedback);

    auto stage = [a] (double w)
    {
        const auto z1 = std::polar (1.0, -w);
        return (z1 - a) / (1.0 - a * z1);
    };

    // The loop's phase, unwrapped: each stage falls from 0 at DC to -pi at
    // Nyquist, the delay adds -w.
    auto loopPhase = [&] (double w)
    {
        const double p = std::arg (stage (w));
        return -w + PhaseAllpassSubType::numStages * (p > 0.0 ? p - 2.0 * pi : p);
    };

    // Where the phase passes the target (bisection; it falls monotonically).
    auto crossing = [&] (double target)
    {
        double lo = 0.0, hi = pi;

        for (int i = 0; i < 100; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (loopPhase (mid) > target ? lo : hi) = mid;
        }

        return 0.5 * (lo + hi);
    };

    int numPeaks = 0;

    for (int turns = 1; -2.0 * pi * turns > loopPhase (pi); ++turns)
    {
        for (double target : { -2.0 * pi * turns, -2.0 * pi * turns + pi })
        {
            const double w = crossing (target);
            const auto hs = std::pow (stage (w), PhaseAllpassSubType::numStages);
            const double model = std::abs (1.0 + hs / (1.0 - fb * std::polar (1.0, -w) * hs));
            const double measured = test::responseMagnitude (h.getReadPointer (0), n, w / (2.0 * pi));

            EXPECT_NEAR (measured, model, 0.02 * model + 1.0e-3) << w;

            if (target == -2.0 * pi * turns)
            {
                EXPECT_GT (juce::Decibels::gainToDecibels (measured), 20.0) << w;
                ++numPeaks;
            }
        }
    }

    EXPECT_GE (numPeaks, 2);
}

// Every mode's display curve at gain factors 0, 1e-12 and 1 is finite at 64
// frequencies.
template <class SubType>
void expectFiniteCurves()
{
    const int numModes = SubType::getModeNames().size();

    for (int type = 0; type < numModes; ++type)
        for (double gain : { 0.0, 1.0e-12, 1.0 })
        {
            MultiChannelFilter<SubType> f;
            prepare (f, 48000.0, type, 1000.0, 2.0);
            f.setGain (gain);
            const auto curve = f.getCurveCoefficients();

            for (int i = 0; i < 64; ++i)
            {
                const double x = 0.5 * (i + 0.5) / 64.0;
                EXPECT_TRUE (std::isfinite (test::curveMagnitude (curve, x)))
                    << SubType::getTypeId().toString() << " mode " << type << ", gain " << gain << ", at " << x;
            }
        }
}

TEST (FilterLimits, CurvesAtZeroGainAreFinite)
{
    expectFiniteCurves<StaticBiquadSubType>();
    expectFiniteCurves<SimpleOnePoleSubType>();
    expectFiniteCurves<StateVariableFilterSubType>();
    expectFiniteCurves<StateVariableEqSubType>();
    expectFiniteCurves<LadderSubType>();
    expectFiniteCurves<MoogFilterSubType>();
    expectFiniteCurves<RingmodFilterSubType>();
    expectFiniteCurves<PhaseAllpassSubType>();
    expectFiniteCurves<LinkwitzRiley>();

    // The curve's floor is the audio path's: -100 dB.
    const auto floor = makeCurveCoefficients (CurveShape::Peak, 48000.0, 1000.0, 2.0, 0.0);
    const auto atFloor = makeCurveCoefficients (CurveShape::Peak, 48000.0, 1000.0, 2.0, FilterLimits::minGainFactor);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (floor.coefficients[i], atFloor.coefficients[i]);

    // The biquad's shelf and peak curves are the coefficients its audio
    // path runs, also at and below the floor.
    for (int type : { StaticBiquadSubType::LowShelf, StaticBiquadSubType::HighShelf, StaticBiquadSubType::Peak })
        for (double gain : { 0.0, 1.0e-12, -3.0, 0.5, 18.0 })
        {
            MultiChannelFilter<StaticBiquadSubType> f;
            prepare (f, 48000.0, type, 1000.0, 2.0, gain);
            auto b = test::noiseBuffer (1, 64);
            test::processInBlocks (f, b);

            const auto curve = f.getCurveCoefficients();
            const auto audio = toCurveCoefficients (f.getSubType().coefficients, 1);

            for (int i = 0; i < 5; ++i)
                EXPECT_EQ (curve.coefficients[i], audio.coefficients[i]) << "mode " << type << ", gain " << gain << ", " << i;
        }
}

} // namespace
} // namespace vantor
