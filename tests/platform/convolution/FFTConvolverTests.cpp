// The two-stage partitioned convolver against a direct convolution in double
// precision, over impulse lengths around the stage boundaries and call
// lengths that do not divide the block sizes; the quiet end of an impulse,
// the stage that exists only past two tail blocks and the pipeline clear.

#include "platform/convolution/FFTConvolver.h"
#include "tests/support/ConvolutionSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace
{

using vantor::platform::TwoStageFFTConvolver;

std::vector<float> makeImpulse (int length, unsigned seed)
{
    return vantor::test::makeDecayingImpulse (length, seed);
}

std::vector<float> makeInput (int length, unsigned seed)
{
    return vantor::test::makeNoiseAndClicks (length, seed);
}

std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);

    for (size_t k = 0; k < x.size(); ++k)
    {
        if (x[k] == 0.0f)
            continue;

        const double xk = x[k];
        const size_t n = std::min (h.size(), x.size() - k);

        for (size_t j = 0; j < n; ++j)
            y[k + j] += xk * (double) h[j];
    }

    return y;
}

// Calls of callLength for the first `until` samples, then calls of 4096.
std::vector<float> convolveInCalls (TwoStageFFTConvolver& c, const std::vector<float>& x, int callLength,
                                    size_t until = (size_t) -1)
{
    std::vector<float> y (x.size());

    for (size_t pos = 0; pos < x.size();)
    {
        const size_t length = pos < until ? (size_t) callLength : 4096;
        const int n = (int) std::min (length, x.size() - pos);
        c.process (x.data() + pos, y.data() + pos, n);
        pos += (size_t) n;
    }

    return y;
}

// max |a - b| / max |b|
double relativeError (const std::vector<float>& a, const std::vector<double>& b)
{
    double maxError = 0.0, maxValue = 0.0;

    for (size_t i = 0; i < b.size(); ++i)
    {
        maxError = std::max (maxError, std::abs ((double) a[i] - b[i]));
        maxValue = std::max (maxValue, std::abs (b[i]));
    }

    return maxValue > 0.0 ? maxError / maxValue : maxError;
}

struct AccuracyCase
{
    int head, tail, impulseLength;
};

std::string caseName (const testing::TestParamInfo<AccuracyCase>& info)
{
    return "head" + std::to_string (info.param.head) + "_tail" + std::to_string (info.param.tail) + "_ir"
           + std::to_string (info.param.impulseLength);
}

class FFTConvolverAccuracy : public testing::TestWithParam<AccuracyCase>
{
};

TEST_P (FFTConvolverAccuracy, MatchesDirectConvolutionForEveryCallLength)
{
    const auto p = GetParam();
    const auto h = makeImpulse (p.impulseLength, 7);

    // Past the impulse and the three stages' delays.
    const int length = p.impulseLength + 3 * p.tail + 1000;
    const auto x = makeInput (length, 11);
    const auto reference = directConvolution (x, h);

    for (int callLength : { 1, 37, 512, 4096 })
    {
        TwoStageFFTConvolver c;
        ASSERT_TRUE (c.init (p.head, p.tail, h.data(), (int) h.size()));
        EXPECT_EQ (c.hasBackgroundStage(), p.impulseLength > 2 * p.tail);

        // Single samples through the first three tail blocks reach every
        // stage's boundaries and the first background results; longer
        // calls go to the end.
        const auto until = callLength == 1 ? (size_t) (3 * p.tail + 1000) : (size_t) -1;
        const auto y = convolveInCalls (c, x, callLength, until);
        EXPECT_LT (relativeError (y, reference), 1.0e-5) << "calls of " << callLength;
    }
}

INSTANTIATE_TEST_SUITE_P (StagesAndLengths, FFTConvolverAccuracy,
                          testing::Values (AccuracyCase { 64, 1024, 1 }, AccuracyCase { 64, 1024, 100 },
                                           AccuracyCase { 64, 1024, 3000 }, AccuracyCase { 64, 1024, 100000 },
                                           AccuracyCase { 512, 8192, 1 }, AccuracyCase { 512, 8192, 100 },
                                           AccuracyCase { 512, 8192, 3000 }, AccuracyCase { 512, 8192, 100000 },
                                           // Right at the stage boundaries.
                                           AccuracyCase { 64, 1024, 1024 }, AccuracyCase { 64, 1024, 1025 },
                                           AccuracyCase { 64, 1024, 2048 }, AccuracyCase { 64, 1024, 2049 },
                                           // Head and tail of one size, tiny blocks.
                                           AccuracyCase { 256, 256, 5000 }, AccuracyCase { 1, 4, 50 },
                                           AccuracyCase { 2, 2, 9 }),
                          caseName);

// Calls whose lengths change from call to call (single samples, odd
// lengths, whole largest blocks and more) at the smallest and the largest
// block sizes, odd sizes asked for, and impulses that end inside a
// partition of every stage.
TEST (FFTConvolver, CallsOfChangingLengthsMatchDirectConvolutionAtTheBlockSizeLimits)
{
    struct Case
    {
        int head, tail, impulseLength;
    };

    const int callLengths[] = { 1, 8191, 1, 3, 8192, 37, 8193, 1, 5000 };

    for (auto k : { Case { 8192, 8192, 2 * 8192 + 5001 }, Case { 1, 1, 7 }, Case { 1, 2, 13 },
                    Case { 37, 1000, 5003 }, Case { 8192, 100000, 8191 } })
    {
        const auto h = makeImpulse (k.impulseLength, 21);
        const auto x = makeInput (k.impulseLength + 3 * 8192 + 7, 22);
        const auto reference = directConvolution (x, h);

        TwoStageFFTConvolver c;
        ASSERT_TRUE (c.init (k.head, k.tail, h.data(), (int) h.size()));
        std::vector<float> y (x.size());
        size_t call = 0;

        for (size_t pos = 0; pos < x.size(); ++call)
        {
            const int n = (int) std::min ((size_t) callLengths[call % std::size (callLengths)], x.size() - pos);
            c.process (x.data() + pos, y.data() + pos, n);
            pos += (size_t) n;
        }

        EXPECT_LT (relativeError (y, reference), 1.0e-5)
            << "head " << k.head << ", tail " << k.tail << ", impulse " << k.impulseLength;
    }
}

// Counts the background jobs the convolver starts (run inline).
class CountingConvolver : public TwoStageFFTConvolver
{
public:
    int numStarts = 0;

protected:
    void startBackgroundProcessing() override
    {
        ++numStarts;
        TwoStageFFTConvolver::startBackgroundProcessing();
    }
};

TEST (FFTConvolver, OnlyAnImpulseLongerThanTwoTailBlocksStartsBackgroundJobs)
{
    const auto x = makeInput (20000, 3);

    struct Case
    {
        int impulseLength, quietSamples;
        bool startsJobs;
    };

    for (auto k : { Case { 2048, 0, false }, Case { 2048, 5000, false }, Case { 2049, 0, true } })
    {
        auto h = makeImpulse (k.impulseLength, 5);
        h.back() = 0.5f;
        h.insert (h.end(), (size_t) k.quietSamples, 0.9e-6f);

        CountingConvolver c;
        ASSERT_TRUE (c.init (64, 1024, h.data(), (int) h.size()));
        EXPECT_EQ (c.getImpulseLength(), k.impulseLength);
        convolveInCalls (c, x, 37);
        EXPECT_EQ (c.numStarts > 0, k.startsJobs) << k.impulseLength << " + " << k.quietSamples;
    }
}

TEST (FFTConvolver, TrailingQuietSamplesAreIgnored)
{
    const auto h = makeImpulse (3000, 9);
    auto padded = h;

    for (int i = 0; i < 20000; ++i)
        padded.push_back ((i & 1) ? 0.99e-6f : -0.99e-6f);

    TwoStageFFTConvolver plain, withQuietEnd;
    ASSERT_TRUE (plain.init (64, 1024, h.data(), (int) h.size()));
    ASSERT_TRUE (withQuietEnd.init (64, 1024, padded.data(), (int) padded.size()));
    EXPECT_EQ (withQuietEnd.getImpulseLength(), 3000);

    const auto x = makeInput (30000, 1);
    EXPECT_EQ (convolveInCalls (withQuietEnd, x, 37), convolveInCalls (plain, x, 37));
}

TEST (FFTConvolver, AnAllQuietOrMissingImpulseGivesSilence)
{
    const std::vector<float> quiet (5000, 0.5e-6f);
    const auto x = makeInput (4000, 2);

    TwoStageFFTConvolver c;
    ASSERT_TRUE (c.init (64, 1024, quiet.data(), (int) quiet.size()));
    EXPECT_EQ (c.getImpulseLength(), 0);
    EXPECT_EQ (c.getTailBlockSize(), 0);

    for (float v : convolveInCalls (c, x, 37))
        ASSERT_EQ (v, 0.0f);

    ASSERT_TRUE (c.init (64, 1024, nullptr, 100));

    for (float v : convolveInCalls (c, x, 512))
        ASSERT_EQ (v, 0.0f);
}

TEST (FFTConvolver, BlockSizesAreCheckedOrderedAndRounded)
{
    const auto h = makeImpulse (5000, 4);
    TwoStageFFTConvolver c;

    EXPECT_FALSE (c.init (0, 1024, h.data(), (int) h.size()));
    EXPECT_FALSE (c.init (64, -1, h.data(), (int) h.size()));

    ASSERT_TRUE (c.init (1000, 37, h.data(), (int) h.size()));
    EXPECT_EQ (c.getHeadBlockSize(), 64);
    EXPECT_EQ (c.getTailBlockSize(), 1024);

    // Sizes beyond the largest block still convolve correctly.
    ASSERT_TRUE (c.init (100000, 100000, h.data(), (int) h.size()));
    EXPECT_EQ (c.getTailBlockSize(), 8192);

    const auto x = makeInput (6000, 8);
    EXPECT_LT (relativeError (convolveInCalls (c, x, 20000), directConvolution (x, h)), 1.0e-5);

    // After reset the output is silence.
    c.reset();
    EXPECT_EQ (c.getHeadBlockSize(), 0);

    for (float v : convolveInCalls (c, x, 512))
        ASSERT_EQ (v, 0.0f);
}

TEST (FFTConvolver, AfterClearPipelineTheOutputIsAFreshConvolversOne)
{
    const auto h = makeImpulse (5000, 6);

    for (int callLength : { 37, 512 })
    {
        TwoStageFFTConvolver used, fresh;
        ASSERT_TRUE (used.init (64, 1024, h.data(), (int) h.size()));
        ASSERT_TRUE (fresh.init (64, 1024, h.data(), (int) h.size()));

        convolveInCalls (used, makeInput (7777, 12), callLength);
        used.clearPipeline();

        const auto x = makeInput (12000, 13);
        EXPECT_EQ (convolveInCalls (used, x, callLength), convolveInCalls (fresh, x, callLength)) << callLength;
    }
}

TEST (FFTConvolver, InputAndOutputMayBeOneBuffer)
{
    const auto h = makeImpulse (3000, 10);
    const auto x = makeInput (9000, 14);

    TwoStageFFTConvolver apart, inPlace;
    ASSERT_TRUE (apart.init (64, 1024, h.data(), (int) h.size()));
    ASSERT_TRUE (inPlace.init (64, 1024, h.data(), (int) h.size()));

    const auto expected = convolveInCalls (apart, x, 100);
    auto data = x;

    for (size_t pos = 0; pos < data.size(); pos += 100)
        inPlace.process (data.data() + pos, data.data() + pos, (int) std::min<size_t> (100, data.size() - pos));

    EXPECT_EQ (data, expected);
}

} // namespace
