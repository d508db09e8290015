/*
 * Feeds a sine through the stretching engine block by block and measures what comes out: the
 * frequency from zero crossings and the level as RMS. The ratio is input samples per output
 * sample, so 2.0 consumes the input twice as fast while the pitch must stay. Both measurements
 * start late enough to skip the engine's latency. A last test covers switched-off output and the
 * reported latencies.
 */
#include "platform/stretch/SignalSmithStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantor
{
namespace
{

constexpr double rate = 44100.0;

// The frequency of a signal from its rising zero crossings (interpolated).
double measureFrequency (const std::vector<float>& x, int start, int end)
{
    double first = -1.0, last = -1.0;
    int count = 0;

    for (int i = start + 1; i < end; ++i)
    {
        // Strict on one side only, so a sample of exactly 0 counts as one crossing and the divisor
        // below can't be zero.
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
        {
            // The straight line between the two samples: -0.2 followed by 0.6 crosses 0.25 of a
            // sample after the first.
            const auto t = i - 1 + x[(size_t) i - 1] / (double) (x[(size_t) i - 1] - x[(size_t) i]);

            if (first < 0.0)
                first = t;
            else
                ++count;

            last = t;
        }
    }

    // count is the number of whole periods, one less than the crossings. With fewer than two
    // crossings the result is 0, which fails the callers' checks.
    return count > 0 ? count * rate / (last - first) : 0.0;
}

// Covers start up to but not including end; end must be greater than start, as the sum is divided
// by their difference.
double rms (const std::vector<float>& x, int start, int end)
{
    auto sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];

    return std::sqrt (sum / (end - start));
}

// Runs a 440 Hz sine through the engine in blocks of 512 output samples,
// each consuming 512 x ratio input samples.
std::vector<float> stretchSine (signal_smith_stretcher& engine, double ratio, int numOutput, double transpose = 1.0)
{
    // The spare 1024 samples keep the rounded block ends inside the buffer. numOutput has to be a
    // multiple of 512, since each block writes 512 samples.
    const auto numInput = (int) std::ceil (numOutput * ratio) + 1024;
    std::vector<float> in ((size_t) numInput), out ((size_t) numOutput, 0.0f), right ((size_t) numOutput, 0.0f);

    for (int i = 0; i < numInput; ++i)
        in[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate);

    engine.prepareToPlay (2, rate);
    engine.setTransposeFactor (transpose, 0.0);

    auto consumed = 0.0;

    for (int written = 0; written < numOutput; written += 512)
    {
        // Rounding the running total instead of each block keeps the error from growing: a ratio
        // of 0.3 gives blocks of 154, 153 and 154 samples, 461 in all for 460.8.
        const auto from = (int) std::lround (consumed);
        consumed += 512 * ratio;
        const auto numIn = (int) std::lround (consumed) - from;
        const float* inputs[2] = { in.data() + from, in.data() + from };
        float* outputs[2] = { out.data() + written, right.data() + written };
        engine.process (inputs, numIn, outputs, 512);
    }

    // Both channels got the same input, so they must agree sample for sample.
    EXPECT_EQ (out, right);
    return out;
}

} // namespace

TEST (SignalSmithStretcher, ASineKeepsItsPitchAtEveryStretchRatio)
{
    for (const auto ratio : { 0.5, 1.0, 2.0 })
    {
        signal_smith_stretcher engine;
        const auto numOutput = 512 * 200;
        const auto out = stretchSine (engine, ratio, numOutput);

        // Past the latency the output is the sine at its own pitch, at the
        // engine's gain of one half.
        const auto settled = (int) std::ceil (engine.getLatency (ratio) / ratio) + 4096;
        EXPECT_NEAR (measureFrequency (out, settled, numOutput), 440.0, 4.4) << ratio;
        // A full-scale sine has an RMS of 0.707; at half gain that is about 0.354.
        EXPECT_NEAR (rms (out, settled, numOutput), 0.5 / std::sqrt (2.0), 0.02) << ratio;
    }
}

TEST (SignalSmithStretcher, TranspositionMovesThePitchWithoutChangingTheLength)
{
    signal_smith_stretcher engine;
    engine.setTransposeSemitones (12.0, 0.0);
    EXPECT_NEAR (engine.getTransposeFactor(), 2.0, 1e-12);

    // The factor 1.5 replaces the octave set above: 440 x 1.5 = 660 Hz, with 1 % allowed.
    const auto out = stretchSine (engine, 1.0, 512 * 200, 1.5);
    EXPECT_NEAR (measureFrequency (out, 12000, 512 * 200), 660.0, 6.6);
}

TEST (SignalSmithStretcher, DisabledOutputConsumesInputWithoutWriting)
{
    signal_smith_stretcher engine;
    // The output starts at -2, a marker that shows whether process() wrote at all. The engine runs
    // here without prepareToPlay.
    std::vector<float> in (512, 0.5f), out (512, -2.0f);
    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[2] = { out.data(), out.data() };

    engine.setEnableOutput (false);
    engine.process (inputs, 512, outputs, 512);
    EXPECT_EQ (out[100], -2.0f);

    engine.setEnableOutput (true);
    engine.process (inputs, 512, outputs, 512);
    EXPECT_NE (out[100], -2.0f);
    EXPECT_EQ (engine.getEngineId(), juce::Identifier ("signalsmith"));
    EXPECT_EQ (engine.getLatency (1.0), 4096.0);
    EXPECT_EQ (engine.getLatency (0.5), 3072.0);
}

} // namespace vantor
