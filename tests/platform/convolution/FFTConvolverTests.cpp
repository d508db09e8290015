// The partitioned convolver against a direct convolution in double
// precision, over impulse lengths around the stage boundaries and call
// lengths that do not divide the block sizes or change from call to call;
// the stages planned between head and tail; the quiet end of an impulse,
// the stage that exists only past two tail blocks, a tail job of thousands
// of phases, a NaN in the input and the pipeline clear.

#include "platform/convolution/FFTConvolver.h"
#include "tests/support/ConvolutionSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using vantor::platform::TwoStageFFTConvolver;
using Stage = TwoStageFFTConvolver::Stage;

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

// Calls whose lengths go round the given list.
template <size_t N>
std::vector<float> convolveInChangingCalls (TwoStageFFTConvolver& c, const std::vector<float>& x, const int (&lengths)[N])
{
    std::vector<float> y (x.size());
    size_t call = 0;

    for (size_t pos = 0; pos < x.size(); ++call)
    {
        const int n = (int) std::min ((size_t) lengths[call % N], x.size() - pos);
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
        const auto y = convolveInChangingCalls (c, x, callLengths);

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

std::string describe (const std::vector<Stage>& stages)
{
    std::string text;

    for (const auto& s : stages)
        text += std::to_string (s.blockSize) + "@" + std::to_string (s.offset) + "x" + std::to_string (s.numPartitions)
                + (s.background ? "(bg) " : " ");

    return text;
}

// Every plan: the head first at offset 0, the tail at two tail blocks, the
// blocks between four or eight times the one before; a stage on the
// processing thread starts one block into the impulse, a background one
// two (its job has a block of time); the first middle stage and any below
// 1024 samples run on the processing thread; the stretches follow each
// other without a gap and end with the impulse.
TEST (FFTConvolverStages, PlansGrowFourOrEightFoldFromHeadToTailAndCoverTheImpulse)
{
    for (int T : { 64, 1024, 4096, 8192 })
    {
        for (int H = 1; H <= T; H *= 2)
        {
            for (int L : { 1, 7, 600, 5000, 20000, 88200, 441000 })
            {
                const auto stages = TwoStageFFTConvolver::planStages (H, T, L);
                SCOPED_TRACE ("head " + std::to_string (H) + ", tail " + std::to_string (T) + ", impulse "
                              + std::to_string (L) + ": " + describe (stages));
                ASSERT_FALSE (stages.empty());
                EXPECT_EQ (stages[0].blockSize, H);
                EXPECT_EQ (stages[0].offset, 0);
                EXPECT_FALSE (stages[0].background);

                for (size_t i = 0; i < stages.size(); ++i)
                {
                    const auto& s = stages[i];
                    const int end = i + 1 < stages.size() ? stages[i + 1].offset : L;
                    EXPECT_LT (s.offset, end);
                    EXPECT_GE ((int64_t) s.numPartitions * s.blockSize, end - s.offset);
                    EXPECT_LT ((int64_t) (s.numPartitions - 1) * s.blockSize, end - s.offset);

                    if (i == 0)
                        continue;

                    EXPECT_EQ (s.offset, (s.background ? 2 : 1) * s.blockSize) << "stage " << i;

                    const bool tail = s.blockSize == T && s.offset == 2 * T;
                    const int ratio = s.blockSize / stages[i - 1].blockSize;

                    if (tail && T < 16 * H)
                    {
                        EXPECT_EQ (i, (size_t) 1) << "no middle stage";
                    }
                    else
                    {
                        EXPECT_TRUE (ratio == 4 || ratio == 8) << "stage " << i << " grows " << ratio << " times";
                    }

                    if (! tail && (i == 1 || s.blockSize < TwoStageFFTConvolver::smallestBackgroundBlock))
                    {
                        EXPECT_FALSE (s.background) << "stage " << i;
                    }

                    if (tail)
                    {
                        EXPECT_TRUE (s.background);
                    }
                }

                if (L > 2 * T)
                {
                    EXPECT_EQ (stages.back().blockSize, T);
                    EXPECT_EQ (stages.back().offset, 2 * T);
                }

                // What init builds, with its sizes rounded and ordered as the
                // plan's.
                const auto h = makeImpulse (L, 3);
                TwoStageFFTConvolver c;
                ASSERT_TRUE (c.init (T, H, h.data(), L));
                EXPECT_EQ (c.getStages(), stages);
                EXPECT_EQ (c.hasBackgroundStage(),
                           std::any_of (stages.begin(), stages.end(), [] (const Stage& s) { return s.background; }));
            }
        }
    }
}

// The engine's sizes for host blocks of 64, 128 and 512 and a 2 s impulse
// at 44.1 kHz: a head of few partitions, one middle stage on the processing
// thread, a later one with the tail in the background where there is room.
TEST (FFTConvolverStages, TheEngineSizesGiveFewHeadPartitionsAndAMiddleStage)
{
    struct Case
    {
        int head;
        std::vector<Stage> expected;
    };

    for (const auto& k : { Case { 64, { { 64, 0, 8, false }, { 512, 512, 7, false }, { 2048, 4096, 6, true }, { 8192, 16384, 9, true } } },
                           Case { 128, { { 128, 0, 8, false }, { 1024, 1024, 15, false }, { 8192, 16384, 9, true } } },
                           Case { 512, { { 512, 0, 4, false }, { 2048, 2048, 7, false }, { 8192, 16384, 9, true } } } })
    {
        EXPECT_EQ (TwoStageFFTConvolver::planStages (k.head, 8192, 88200), k.expected)
            << "head " << k.head << ": " << describe (TwoStageFFTConvolver::planStages (k.head, 8192, 88200));
    }
}

// Impulses ending exactly at and one sample past each stage boundary (and
// far into the tail), through host calls whose lengths change from call to
// call: within 2e-5 of the direct convolution in double precision.
TEST (FFTConvolver, ImpulsesEndingAtAndPastEachStageBoundaryMatchDirectConvolutionInChangingCalls)
{
    const int callLengths[] = { 64, 1, 63, 65, 2047, 8193, 37, 512, 4096, 5, 128, 127 };

    struct Sizes
    {
        int head, tail;
    };

    for (auto k : { Sizes { 64, 8192 }, Sizes { 128, 8192 }, Sizes { 512, 8192 }, Sizes { 16, 2048 }, Sizes { 1, 64 } })
    {
        // The boundaries the plan for a long impulse has.
        std::vector<int> lengths;

        for (const auto& s : TwoStageFFTConvolver::planStages (k.head, k.tail, 1 << 20))
        {
            if (s.offset > 0)
            {
                lengths.push_back (s.offset);
                lengths.push_back (s.offset + 1);
            }
        }

        lengths.push_back (2 * k.tail + 5 * k.tail + 3);

        for (int length : lengths)
        {
            const auto h = makeImpulse (length, 17);
            const auto x = makeInput (length + 3 * k.tail + 9000, 18);
            const auto reference = directConvolution (x, h);

            TwoStageFFTConvolver c;
            ASSERT_TRUE (c.init (k.head, k.tail, h.data(), (int) h.size()));
            const auto y = convolveInChangingCalls (c, x, callLengths);

            EXPECT_LT (relativeError (y, reference), 2.0e-5)
                << "head " << k.head << ", tail " << k.tail << ", impulse " << length << ": " << describe (c.getStages());
        }
    }
}

// No latency, whatever stage an impulse's one sample falls into: a single
// one at sample d gives the input delayed by exactly d samples, in calls of
// the head block and in changing calls.
TEST (FFTConvolver, ASingleOneAnywhereInTheImpulseDelaysTheInputByItsPosition)
{
    const int H = 64, T = 8192;
    std::vector<int> positions { 0, 1 };

    for (const auto& s : TwoStageFFTConvolver::planStages (H, T, 1 << 20))
        for (int d : { s.offset - 1, s.offset, s.offset + s.blockSize + 17 })
            if (d > 1)
                positions.push_back (d);

    const auto x = makeInput (6 * T, 19);

    for (int d : positions)
    {
        std::vector<float> h ((size_t) d + 1, 0.0f);
        h[(size_t) d] = 1.0f;

        for (int callLength : { H, 100 })
        {
            TwoStageFFTConvolver c;
            ASSERT_TRUE (c.init (H, T, h.data(), (int) h.size()));
            const auto y = convolveInCalls (c, x, callLength);
            double worst = 0.0;

            for (size_t i = 0; i < x.size(); ++i)
                worst = std::max (worst, std::abs ((double) y[i] - (i >= (size_t) d ? (double) x[i - (size_t) d] : 0.0)));

            EXPECT_LT (worst, 1.0e-5) << "one at " << d << ", calls of " << callLength;
        }
    }
}

} // namespace

// A background stage whose job has more than four thousand phases: a tail of
// blocks of one sample and a single one 16400 samples into the impulse
// (16398 tail partitions, a job of 4101 phases once the history is full).
// The output is the input delayed by exactly that much, also after the
// history filled.
TEST (FFTConvolver, ATailOfManyThousandPartitionsKeepsItsJobsWhole)
{
    const int d = 16400;
    std::vector<float> h ((size_t) d + 1, 0.0f);
    h[(size_t) d] = 1.0f;

    TwoStageFFTConvolver c;
    ASSERT_TRUE (c.init (1, 1, h.data(), (int) h.size()));
    ASSERT_TRUE (c.hasBackgroundStage());
    ASSERT_EQ (c.getStages().back().numPartitions, d - 1);

    const auto x = makeInput (d + 2000, 31);
    const auto y = convolveInCalls (c, x, 64);
    double worst = 0.0;

    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max (worst, std::abs ((double) y[i] - (i >= (size_t) d ? (double) x[i - (size_t) d] : 0.0)));

    EXPECT_LT (worst, 1.0e-5);
}

// A NaN in the input spoils the output while the impulse is long (as it
// would a direct convolution), and no longer: once every stage's history
// has let its block go, the output is that of the same input with a zero in
// its place, sample for sample.
TEST (FFTConvolver, ANaNInTheInputSpoilsTheOutputForTheImpulsesLengthOnly)
{
    const int H = 64, T = 8192, L = 30000;
    const auto h = makeImpulse (L, 41);
    auto x = makeInput (L + 8 * T, 42);
    auto clean = x;
    x[100] = std::numeric_limits<float>::quiet_NaN();
    clean[100] = 0.0f;

    for (int callLength : { H, 100 })
    {
        TwoStageFFTConvolver c, reference;
        ASSERT_TRUE (c.init (H, T, h.data(), L));
        ASSERT_TRUE (reference.init (H, T, h.data(), L));
        ASSERT_TRUE (c.hasBackgroundStage());

        const auto y = convolveInCalls (c, x, callLength);
        const auto expected = convolveInCalls (reference, clean, callLength);
        EXPECT_TRUE (std::isnan (y[200])) << "calls of " << callLength;

        // Past the NaN's block in the longest history (the tail's blocks of T).
        const size_t settled = (size_t) (2 * T + L + T);
        EXPECT_TRUE (std::equal (y.begin() + (std::ptrdiff_t) settled, y.end(), expected.begin() + (std::ptrdiff_t) settled))
            << "calls of " << callLength;
    }
}
