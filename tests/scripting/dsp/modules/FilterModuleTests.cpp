// The filter modules: the biquad's response at its set frequency for every
// mode at 44.1 and 96 kHz (prepared after the parameters were set, so that
// only the preparation computes the coefficients for the rate), a mode
// without formula, settings the formulas cannot take; the all-pass's
// coefficient limit, its ramp per block, one channel, and its energy.

#include "tests/scripting/dsp/modules/ModuleTestSupport.h"

namespace vantor::test
{
namespace
{

using ScriptingDsp::Allpass;
using ScriptingDsp::Biquad;

// The gain in dB of a module channel for a sine of the frequency: the RMS
// of the second of two seconds (whole periods at the rates used) over the
// input's.
double responseInDecibels (Biquad& filter, double frequency, double sampleRate)
{
    // The first second lets the filter's transient die away and only the second one is measured.
    // At 1000 Hz that half holds 1000 whole periods, so the energy does not depend on where the
    // sine is cut.
    const auto n = (int) (2 * sampleRate);
    Block b (2, n);

    for (int i = 0; i < n; ++i)
    {
        const auto x = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        b[0][i] = x;
        b[1][i] = x;
    }

    // Taken before the loop, since the filter writes its output over the input in b.
    const auto inputEnergy = energyOf (b[0] + n / 2, n / 2);

    // Feeds the signal in blocks of at most 512, the size the caller prepared the filter for. At
    // 44.1 kHz the 88200 samples make 172 full blocks and a last one of 136; the filter's state
    // has to carry over between them.
    for (int start = 0; start < n; start += 512)
    {
        const auto length = juce::jmin (512, n - start);
        float* channels[] = { b[0] + start, b[1] + start };
        filter.processBlock (channels, 2, length);
    }

    const auto left = energyOf (b[0] + n / 2, n / 2);
    const auto right = energyOf (b[1] + n / 2, n / 2);
    EXPECT_EQ (left, right) << "both channels are filtered alike";
    // A ratio of energies over equal lengths is the square of the RMS ratio, hence the factor 10
    // and not 20.
    return 10.0 * std::log10 (left / inputEnergy);
}

TEST (CoreDspBiquad, EachModeMatchesItsFormulaAtTheSetFrequencyAtEitherRate)
{
    // At its frequency: the Butterworth low and high pass -3.01 dB, a shelf
    // half its gain in dB (A = sqrt (Gain)), the peak its gain.
    constexpr double frequency = 1000.0, gain = 2.0;

    struct ModeCase
    {
        int mode;
        double expectedDecibels;
    };

    // In numbers: -3.01 dB for the two passes, +3.01 dB for the shelves and +6.02 dB for the peak
    // at a gain of 2. The passes ignore Gain, and Q 1 has to give the Butterworth response for
    // their value to hold.
    const ModeCase modes[] = {
        { Biquad::LowPass, 20.0 * std::log10 (std::sqrt (0.5)) },
        { Biquad::HighPass, 20.0 * std::log10 (std::sqrt (0.5)) },
        { Biquad::LowShelf, 10.0 * std::log10 (gain) },
        { Biquad::HighShelf, 10.0 * std::log10 (gain) },
        { Biquad::Peak, 20.0 * std::log10 (gain) },
    };

    for (const auto rate : { 44100.0, 96000.0 })
    {
        for (const auto& m : modes)
        {
            SCOPED_TRACE ("mode " + juce::String (m.mode) + " at " + juce::String (rate));
            Biquad filter;
            filter.setParameter (Biquad::Frequency, (float) frequency);
            filter.setParameter (Biquad::Q, 1.0f);
            filter.setParameter (Biquad::Gain, (float) gain);
            filter.setParameter (Biquad::Mode, (float) m.mode);
            filter.prepareToPlay (rate, 512);

            EXPECT_NEAR (responseInDecibels (filter, frequency, rate), m.expectedDecibels, 0.05);
        }
    }
}

TEST (CoreDspBiquad, AModeWithoutFormulaKeepsThePreviousCoefficients)
{
    Biquad filter;
    filter.setParameter (Biquad::Mode, (float) Biquad::HighPass);
    filter.setParameter (Biquad::Frequency, 500.0f);
    // A copy, not a reference, so the comparisons below are against the coefficients as they were
    // at this point.
    const auto highPass = filter.getCoefficients();

    filter.setParameter (Biquad::Mode, 7.0f);
    EXPECT_EQ (filter.getCoefficients(), highPass);
    filter.setParameter (Biquad::Frequency, 3000.0f);
    EXPECT_EQ (filter.getCoefficients(), highPass) << "a change of frequency in mode 7";
    filter.prepareToPlay (48000.0, 512);
    EXPECT_EQ (filter.getCoefficients(), highPass) << "a preparation in mode 7";
    EXPECT_FLOAT_EQ (filter.getParameter (Biquad::Mode), 7.0f);

    // The frequency and the rate set during mode 7 were stored although no coefficients came from
    // them. Choosing a mode with a formula computes from these stored values.
    filter.setParameter (Biquad::Mode, (float) Biquad::HighPass);
    EXPECT_NE (filter.getCoefficients(), highPass) << "now computed for 3 kHz at 48 kHz";
}

// Settings the formulas cannot take as they are: every mode stays finite
// and bounded over 10 s of noise.
TEST (CoreDspBiquad, SettingsOutsideTheFormulasRangesGiveFiniteOutput)
{
    struct Setting
    {
        const char* what;
        float frequency, q, gain;
        double rate = 44100.0;
    };

    const Setting settings[] = {
        { "Frequency 0", 0.0f, 1.0f, 2.0f },
        { "Frequency 0 at 192 kHz", 0.0f, 1.0f, 2.0f, 192000.0 }, // single precision's poles at 2 Hz
        { "Frequency 30000 at 44.1 kHz", 30000.0f, 1.0f, 2.0f },
        { "Frequency -100", -100.0f, 1.0f, 2.0f },
        { "Q 0", 1000.0f, 0.0f, 2.0f },
        { "Q -1", 1000.0f, -1.0f, 2.0f },
        { "Gain 0", 1000.0f, 1.0f, 0.0f },
        { "Gain -4", 1000.0f, 1.0f, -4.0f },
    };

    constexpr int blockSize = 512;
    // 861 blocks, just under 10 s at 44.1 kHz; the 192 kHz setting gets the same number of samples
    // and so about 2.3 s.
    constexpr int numBlocks = 44100 * 10 / blockSize;

    for (const auto& s : settings)
    {
        for (int mode = Biquad::LowPass; mode < Biquad::numModes; ++mode)
        {
            SCOPED_TRACE (juce::String (s.what) + ", mode " + juce::String (mode));
            Biquad filter;
            // Prepared first here, unlike in the response test, so the coefficients have to follow
            // from the setters alone. The mode goes in before the values, so each value that
            // follows meets the formula under test.
            filter.prepareToPlay (s.rate, blockSize);
            filter.setParameter (Biquad::Mode, (float) mode);
            filter.setParameter (Biquad::Frequency, s.frequency);
            filter.setParameter (Biquad::Q, s.q);
            filter.setParameter (Biquad::Gain, s.gain);

            for (const auto c : filter.getCoefficients())
                ASSERT_TRUE (std::isfinite (c));

            const auto& c = filter.getCoefficients();
            // With c[3] and c[4] as the feedback coefficients this is the denominator at z = 1,
            // the product of both poles' distances from 1. At very low frequencies the poles crowd
            // towards 1, and rounding could bring the sum to 0 or below, which means a pole on or
            // outside the circle at DC.
            EXPECT_GT (1.0 + c[3] + c[4], 0.0) << "the rounded poles lie inside the unit circle";

            juce::Random random (5);
            float largest = 0.0f;

            // One filter runs through all blocks without a reset, so a slowly growing state would
            // show up in the largest sample.
            for (int k = 0; k < numBlocks; ++k)
            {
                Block b (2, blockSize);
                b.fillWithNoise (random);
                b.runThrough (filter);
                ASSERT_TRUE (allFinite (b.audio)) << "block " << k;
                largest = juce::jmax (largest, b.audio.getMagnitude (0, blockSize));
            }

            EXPECT_LT (largest, 1000.0f);
            EXPECT_FLOAT_EQ (filter.getParameter (Biquad::Frequency), s.frequency) << "read as set";
            EXPECT_FLOAT_EQ (filter.getParameter (Biquad::Q), s.q);
            EXPECT_FLOAT_EQ (filter.getParameter (Biquad::Gain), s.gain);
        }
    }
}

//==============================================================================
// The first output of a silent all-pass for an impulse is -c.
float firstResponse (Allpass& a, int numChannels, int blockSize = 64)
{
    // Each call sends a new impulse and reads only the first sample of channel 0. Calling it again
    // on the same all-pass needs the previous response to have faded by the end of its block, or
    // the remainder would add to -c; 512 samples are ample for coefficients up to 0.5.
    Block b (numChannels, blockSize);

    for (int c = 0; c < numChannels; ++c)
        b[c][0] = 1.0f;

    b.runThrough (a);
    return -b.get (0, 0);
}

TEST (CoreDspAllpass, CoefficientsAreLimitedBelowOne)
{
    const std::pair<float, float> cases[] = { { 0.5f, 0.5f }, { 0.999f, 0.999f }, { 1.0f, 0.999f }, { 5.0f, 0.999f },
                                              { -0.5f, -0.5f }, { -1.0f, -0.999f }, { -5.0f, -0.999f } };

    for (const auto& [set, used] : cases)
    {
        for (const auto numChannels : { 1, 2 })
        {
            Allpass a;
            a.setParameter (Allpass::DelayLeft, set);
            a.setParameter (Allpass::DelayRight, set);
            // Preparing after the parameters puts the coefficients in force at once. The other way
            // round, two channels would ramp and the first block would show only a fraction of the
            // value.
            a.prepareToPlay (44100.0, 64);
            EXPECT_FLOAT_EQ (firstResponse (a, numChannels), used) << set << ", " << numChannels << " channels";
            EXPECT_FLOAT_EQ (a.getParameter (Allpass::DelayLeft), set) << "read as set";
        }
    }
}

TEST (CoreDspAllpass, TwoChannelsRampToANewCoefficientOverPointThreeSecondsOfBlocks)
{
    constexpr int blockSize = 512;
    // 44100 / 512 * 0.3 is 25.84 blocks, rounded to 26.
    const auto steps = juce::roundToInt (44100.0 / blockSize * 0.3);
    ASSERT_EQ (steps, 26);

    Allpass a;
    a.prepareToPlay (44100.0, blockSize);
    a.setParameter (Allpass::DelayLeft, 0.5f);

    std::vector<float> seen;

    for (int k = 0; k < steps + 2; ++k)
        seen.push_back (firstResponse (a, 2, blockSize));

    // The ramp moves one step before each block is processed: block 0 already runs at 0.5 / 26,
    // about 0.0192, and block 25 at the full 0.5. The two blocks recorded beyond that show that
    // the value then holds.
    for (int k = 0; k < steps; ++k)
        EXPECT_NEAR (seen[(size_t) k], 0.5f * (float) (k + 1) / (float) steps, 1.0e-5f) << "block " << k;

    EXPECT_FLOAT_EQ (seen[(size_t) steps - 1], 0.5f) << "reached after " << steps << " blocks";
    EXPECT_FLOAT_EQ (seen[(size_t) steps + 1], 0.5f);

    // One channel takes DelayLeft at once and never DelayRight.
    Allpass mono;
    mono.prepareToPlay (44100.0, blockSize);
    mono.setParameter (Allpass::DelayLeft, 0.25f);
    mono.setParameter (Allpass::DelayRight, 0.75f);
    EXPECT_FLOAT_EQ (firstResponse (mono, 1, blockSize), 0.25f);

    // Three channels pass unchanged.
    Block three (3, 8, 1.0f);
    three.runThrough (mono);
    EXPECT_EQ (three.get (0, 0), 1.0f);
}

// An all-pass has gain 1 at every frequency, so over a long run the output energy equals the input
// energy whatever the coefficient or its sign. Only the little still held in the state at the end
// is missing, which 400 blocks of noise make negligible against 0.1 dB.
TEST (CoreDspAllpass, TheOutputKeepsTheInputsEnergy)
{
    Allpass a;
    a.setParameter (Allpass::DelayLeft, 0.7f);
    a.setParameter (Allpass::DelayRight, -0.4f);
    a.prepareToPlay (44100.0, 512);

    juce::Random random (9);
    double in[2] = {}, out[2] = {};

    for (int k = 0; k < 400; ++k)
    {
        Block b (2, 512);
        b.fillWithNoise (random);

        // Summed before the run, which overwrites the block with the output.
        for (int c = 0; c < 2; ++c)
            in[c] += energyOf (b[c], 512);

        b.runThrough (a);

        for (int c = 0; c < 2; ++c)
            out[c] += energyOf (b[c], 512);
    }

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (10.0 * std::log10 (out[c] / in[c]), 0.0, 0.1) << "channel " << c;
}

} // namespace
} // namespace vantor::test
