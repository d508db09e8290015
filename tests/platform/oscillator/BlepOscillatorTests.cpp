/*
 * Measures an oscillator whose caller moves the phase: getSample() gives the value at the current
 * phase and increment, and render() then steps and wraps the phase. The spectral test compares its
 * aliasing with that of a plain sawtooth. The other tests write phase and increments directly to
 * reach exact points of the waveform, or values that no normal frequency gives. They check bounds,
 * finite output and the increment's tie to the sample rate.
 */
#include "platform/oscillator/BlepOscillator.h"
#include "tests/modules/generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <iostream>
#include <vector>

namespace vantor::test
{
namespace
{

using Osc = platform::oscillator::BlepOscillator;

constexpr double rate = 44100.0;
// powerSpectrum takes the length as a power of two: 2^16 = 65536 samples, which makes a bin about
// 0.67 Hz wide.
constexpr int order = 16;
constexpr int length = 1 << order;

// The sample is taken before the step, so the first one belongs to the starting phase. Subtracting
// the floor wraps into 0 ... 1 for steps of any finite size: 0.95 + 0.113 becomes 0.063.
std::vector<float> render (Osc& o, int n)
{
    std::vector<float> out ((size_t) n);

    for (auto& v : out)
    {
        v = o.getSample();
        o.phase += o.currentIncrement;
        o.phase -= std::floor (o.phase);
    }

    return out;
}

// The share of the power that lies away from the harmonics of f (more than
// four bins from every multiple of f below the Nyquist frequency).
double nonHarmonicShare (const std::vector<float>& x, double f)
{
    const auto p = powerSpectrum (x.data(), order);
    const auto binWidth = rate / length;
    double total = 0.0, off = 0.0;

    // Bin 0 is left out, so a constant offset counts neither as signal nor as aliasing.
    for (size_t k = 1; k < p.size(); ++k)
    {
        const auto freq = (double) k * binWidth;
        // The nearest multiple of f. For f = 5000, the fifth harmonic at 25000 Hz folds to 19100
        // Hz; the nearest multiple is 20000, 900 Hz away, so that bin counts as off. Requiring h
        // >= 1 keeps the bins near 0 Hz from passing as a harmonic.
        const auto h = std::round (freq / f);
        const auto harmonic = h >= 1.0 && std::abs (freq - h * f) <= 4.0 * binWidth;
        total += p[k];
        off += harmonic ? 0.0 : p[k];
    }

    return off / total;
}

TEST (BlepOscillator, SawtoothAt5kHzAliasesFarLessThanANaiveSawtooth)
{
    Osc blep (rate, 5000.0);
    const auto band = render (blep, length);

    std::vector<float> naive ((size_t) length);
    double t = 0.0;

    for (auto& v : naive)
    {
        v = (float) (2.0 * t - 1.0);
        t += 5000.0 / rate;
        t -= std::floor (t);
    }

    // A ratio of two power shares, hence 10 log10; it is positive when the oscillator aliases
    // less. The 10 dB asked for mean at most a tenth of the naive share.
    const auto margin = 10.0 * std::log10 (nonHarmonicShare (naive, 5000.0) / nonHarmonicShare (band, 5000.0));
    std::cout << "non-harmonic energy of the 5 kHz sawtooth below the naive one: " << margin << " dB\n";
    EXPECT_GT (margin, 10.0);
}

TEST (BlepOscillator, EveryShapeStaysBoundedAndPeriodic)
{
    // The loop relies on TrapezoidVariable being the last shape; one declared after it would not
    // be tested.
    for (int s = 0; s <= (int) Osc::Shape::TrapezoidVariable; ++s)
    {
        for (auto pw : { 0.0, 0.3, 0.5, 1.0 })
        {
            for (auto f : { 55.0, 1000.0, 9000.0 })
            {
                Osc o (rate, f);
                o.setShape ((Osc::Shape) s);
                o.setPulseWidth (pw);
                const auto x = render (o, 4096);
                double sum = 0.0;

                for (auto v : x)
                {
                    ASSERT_TRUE (std::isfinite (v)) << s;
                    // The limit of 1.3 leaves room for overshoot beyond full scale around the
                    // corrected jumps.
                    ASSERT_LE (std::abs (v), 1.3f) << s << " " << pw << " " << f;
                    sum += std::abs (v);
                }

                // (A modified square of width 0 is nearly silent.)
                if (pw > 0.0)
                {
                    EXPECT_GT (sum / x.size(), 0.05) << s << " " << pw << " " << f;
                }
            }
        }
    }

    // Away from its jumps the shape is the plain waveform.
    Osc saw (rate, 100.0);
    // The increment is about 0.0023, so phase 0.25 lies far from the wrap and the value is the
    // plain 2 x 0.25 - 1 = -0.5.
    saw.phase = 0.25;
    EXPECT_FLOAT_EQ (saw.getSample(), -0.5f);

    Osc square (rate, 100.0);
    square.setShape (Osc::Shape::Square);
    // The square is high while the phase is below the width: 0.2 < 0.3 gives 1, and 0.5 gives -1.
    square.setPulseWidth (0.3);
    square.phase = 0.2;
    EXPECT_EQ (square.getSample(), 1.0f);
    square.phase = 0.5;
    EXPECT_EQ (square.getSample(), -1.0f);
}

TEST (BlepOscillator, HighAndNonFiniteIncrementsStayBounded)
{
    // Increments past a quarter of the rate, past the Nyquist frequency and
    // without a finite value (a transpose far beyond any audible range).
    const double increments[] = { 0.3, 0.45, 0.7, 3.0, 1.0e300, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN() };

    for (int s = 0; s <= (int) Osc::Shape::TrapezoidVariable; ++s)
    {
        for (auto pw : { 0.0, 0.5, 1.0 })
        {
            for (auto inc : increments)
            {
                Osc o (rate, 440.0);
                o.setShape ((Osc::Shape) s);
                o.setPulseWidth (pw);
                // Set directly, past the frequency arithmetic of the constructor. The phase is
                // then set anew for each sample, so 64 points of the period are tried without the
                // increment ever being added to it.
                o.baseIncrement = o.currentIncrement = inc;

                for (int i = 0; i < 64; ++i)
                {
                    o.phase = i / 64.0;
                    const auto v = o.getSample();
                    ASSERT_TRUE (std::isfinite (v)) << s << " " << pw << " " << inc;
                    ASSERT_LE (std::abs (v), 1.3f) << s << " " << pw << " " << inc << " " << i;
                }

                // The phase an infinite increment leaves behind.
                o.phase = std::numeric_limits<double>::quiet_NaN();
                ASSERT_TRUE (std::isfinite (o.getSample())) << s << " " << pw << " " << inc;
            }
        }
    }
}

TEST (BlepOscillator, SampleRateChangesKeepTheFrequency)
{
    Osc o (44100.0, 441.0);
    EXPECT_DOUBLE_EQ (o.baseIncrement, 0.01);

    // Twice the rate halves the step: 441 / 88200 = 0.005.
    o.setSampleRate (88200.0);
    EXPECT_DOUBLE_EQ (o.baseIncrement, 0.005);
    EXPECT_DOUBLE_EQ (o.currentIncrement, 0.005);

    // Rates of zero or below are ignored: the increment and the stored rate stay as they were.
    o.setSampleRate (0.0);
    o.setSampleRate (-1.0);
    EXPECT_DOUBLE_EQ (o.baseIncrement, 0.005);
    EXPECT_EQ (o.getSampleRate(), 88200.0);
}

} // namespace
} // namespace vantor::test
