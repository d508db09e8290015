#include "scripting/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

// A signal whose every sample tells where it came from: x[n] = n + 1
// (exact in a float for the lengths used here).
float x (int n) { return (float) (n + 1); }

// Feeds x[from] ... x[to - 1] one sample at a time; returns the outputs.
template <class Line>
std::vector<float> feed (Line& line, int from, int to)
{
    std::vector<float> out;

    for (int n = from; n < to; ++n)
        out.push_back (line.getDelayedValue (x (n)));

    return out;
}

TEST (DelayLine, AFreshLinePassesEveryInputUnchanged)
{
    DelayLine<1024> shortLine;
    auto longLine = std::make_unique<LongDelayLine>();

    std::vector<float> block (37);

    for (int i = 0; i < 37; ++i)
        block[(size_t) i] = x (i);

    auto processed = block;
    longLine->processBlock (processed.data(), (int) processed.size());

    EXPECT_EQ (feed (shortLine, 0, 37), block);
    EXPECT_EQ (processed, block);
}

TEST (DelayLine, AChangeCrossFadesLinearlyToTheNewTapThenPlaysIt)
{
    DelayLine<1024> line;
    line.setFadeTimeSamples (4);
    feed (line, 0, 200);

    line.setDelayTimeSamples (100);
    const auto out = feed (line, 200, 260);

    // Weights 0, 0.25, 0.5, 0.75 of the new tap (the old one is the input).
    const float weights[] = { 0.0f, 0.25f, 0.5f, 0.75f };

    for (int i = 0; i < 4; ++i)
    {
        const auto n = 200 + i;
        EXPECT_FLOAT_EQ (out[(size_t) i], (1.0f - weights[i]) * x (n) + weights[i] * x (n - 100)) << i;
    }

    for (int i = 4; i < 60; ++i)
        ASSERT_EQ (out[(size_t) i], x (200 + i - 100)) << i;

    EXPECT_EQ (line.getDelayTimeSamples(), 100);
    EXPECT_FALSE (line.isFading());
}

TEST (DelayLine, TheDefaultFadeBlendsOver1024SamplesAndBlocksAgreeWithSingleSamples)
{
    GainDelayLine single, blocks;

    for (auto* l : { &single, &blocks })
        l->setDelayTimeSamples (100);

    feed (single, 0, 2000);
    std::vector<float> in (3000);

    for (int i = 0; i < 3000; ++i)
        in[(size_t) i] = x (i);

    // Blocks of 7 cross the fade's end inside a block.
    const auto processInBlocks = [&] (int from, int to)
    {
        std::vector<float> out (in.begin() + from, in.begin() + to);

        for (int i = 0; i < (int) out.size(); i += 7)
            blocks.processBlock (out.data() + i, juce::jmin (7, (int) out.size() - i));

        return out;
    };

    processInBlocks (0, 2000);
    single.setDelayTimeSamples (200);
    blocks.setDelayTimeSamples (200);

    const auto a = feed (single, 2000, 3000);
    const auto b = processInBlocks (2000, 3000);
    ASSERT_EQ (a, b);

    for (int i = 0; i < 1024 && 2000 + i < 3000; ++i)
    {
        const auto n = 2000 + i;
        const auto g = (float) i / 1024.0f;
        ASSERT_FLOAT_EQ (a[(size_t) i], (1.0f - g) * x (n - 100) + g * x (n - 200)) << i;
    }

    // The first sample after the fade is the pure 200-sample tap.
    feed (single, 3000, 3024);
    EXPECT_EQ (single.getDelayedValue (x (3024)), x (3024 - 200));
}

TEST (DelayLine, DelaysAreLimitedToTheRingAndNegativeDelaysToZero)
{
    struct Case
    {
        int asked, expected;
    };

    for (auto c : { Case { 16383, 16383 }, Case { 16384, 16383 }, Case { 1 << 30, 16383 }, Case { -1, 0 }, Case { -20000, 0 } })
    {
        GainDelayLine line;
        line.setFadeTimeSamples (0);
        line.setDelayTimeSamples (c.asked);
        EXPECT_EQ (line.getDelayTimeSamples(), c.expected) << c.asked;

        // A negative delay plays as none: the input comes straight out.
        if (c.expected == 0)
        {
            EXPECT_EQ (feed (line, 0, 10), feed (*std::make_unique<GainDelayLine>(), 0, 10)) << c.asked;
        }
    }

    auto longLine = std::make_unique<LongDelayLine>();
    longLine->setDelayTimeSamples (262144);
    EXPECT_EQ (longLine->getDelayTimeSamples(), 262143);

    DelayLine<1024> shortLine;
    shortLine.setDelayTimeSamples (5000);
    EXPECT_EQ (shortLine.getDelayTimeSamples(), 1023);
}

TEST (DelayLine, SecondsAreTurnedIntoSamplesAtTheLinesRate)
{
    GainDelayLine line;
    line.setSampleRate (48000.0);
    line.setDelayTimeSeconds (0.01);
    EXPECT_EQ (line.getDelayTimeSamples(), 480);

    line.setFadeTimeSamples (0);
    line.setDelayTimeSeconds (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (line.getDelayTimeSamples(), 0);
    line.setDelayTimeSeconds (1.0e300);
    EXPECT_EQ (line.getDelayTimeSamples(), 16383);
}

// Changes asked while a fade has progressed: the last one wins when the
// fade ends, also when it asks for no delay at all.
TEST (DelayLine, TheLastChangeDuringAFadeStartsTheNextFadeWhenItEnds)
{
    struct Case
    {
        std::vector<int> changes;
        int expected;
    };

    for (const auto& c : { Case { { 20, 30 }, 30 }, Case { { 20, 30, 0 }, 0 }, Case { { 0, 40 }, 40 }, Case { { 0 }, 0 } })
    {
        DelayLine<1024> line;
        line.setFadeTimeSamples (10);
        feed (line, 0, 200);
        line.setDelayTimeSamples (50);
        feed (line, 200, 203);

        for (auto d : c.changes)
            line.setDelayTimeSamples (d);

        // Still the first fade, towards 50 samples.
        EXPECT_EQ (line.getDelayTimeSamples(), 50);
        const auto firstFade = feed (line, 203, 210);
        EXPECT_FLOAT_EQ (firstFade.back(), 0.1f * x (209) + 0.9f * x (209 - 50));

        // The next fade runs from the 50-sample tap to the last change.
        EXPECT_EQ (line.getDelayTimeSamples(), c.expected);
        const auto second = feed (line, 210, 230);

        for (int i = 0; i < 10; ++i)
        {
            const auto n = 210 + i;
            const auto g = (float) i / 10.0f;
            EXPECT_FLOAT_EQ (second[(size_t) i], (1.0f - g) * x (n - 50) + g * x (n - c.expected)) << c.expected << " " << i;
        }

        for (int i = 10; i < 20; ++i)
            EXPECT_EQ (second[(size_t) i], x (210 + i - c.expected)) << c.expected << " " << i;
    }
}

TEST (DelayLine, AChangeBeforeTheFadesFirstSampleRestartsItFromThePreviousChange)
{
    DelayLine<1024> line;
    line.setFadeTimeSamples (8);
    line.setDelayTimeSamples (50);
    feed (line, 0, 200);

    line.setDelayTimeSamples (20);
    line.setDelayTimeSamples (80);
    const auto out = feed (line, 200, 210);

    for (int i = 0; i < 8; ++i)
    {
        const auto n = 200 + i;
        const auto g = (float) i / 8.0f;
        EXPECT_FLOAT_EQ (out[(size_t) i], (1.0f - g) * x (n - 20) + g * x (n - 80)) << i;
    }

    EXPECT_EQ (out[8], x (208 - 80));
}

// An owner that asks for its delay every block: the same delay again starts
// no fade (the line stays bit-exact), another one does, and during a fade
// the comparison is with the change that waits for it.
TEST (DelayLine, AskingForTheDelayItIsHeadingForChangesNothing)
{
    DelayLine<1024> line;
    line.setSampleRate (1000.0);
    line.setFadeTimeSamples (10);

    line.setDelayTimeSecondsIfChanged (0.0);
    EXPECT_FALSE (line.isFading());
    EXPECT_EQ (feed (line, 0, 5), (std::vector<float> { x (0), x (1), x (2), x (3), x (4) }));

    line.setDelayTimeSecondsIfChanged (0.05);
    EXPECT_TRUE (line.isFading());
    feed (line, 5, 100);
    EXPECT_FALSE (line.isFading());

    line.setDelayTimeSecondsIfChanged (0.05);
    EXPECT_FALSE (line.isFading());
    EXPECT_EQ (feed (line, 100, 101)[0], x (50));

    // A fade towards 20 samples with 30 waiting: asking for 20 again replaces
    // the waiting 30 (it is not the delay the line heads for).
    line.setDelayTimeSamples (20);
    feed (line, 101, 103);
    line.setDelayTimeSamples (30);
    line.setDelayTimeSecondsIfChanged (0.02);
    feed (line, 103, 140);
    EXPECT_EQ (line.getDelayTimeSamples(), 20);
    EXPECT_FALSE (line.isFading());
}

TEST (DelayLine, WithoutAFadeLengthAChangeIsImmediate)
{
    DelayLine<1024> line;
    line.setFadeTimeSamples (0);
    feed (line, 0, 100);
    line.setDelayTimeSamples (30);
    EXPECT_FALSE (line.isFading());
    EXPECT_EQ (feed (line, 100, 101)[0], x (70));

    // A change waits for no fade either; a fade length set later starts no
    // fade from an old position.
    line.setDelayTimeSamples (10);
    line.setFadeTimeSamples (16);
    EXPECT_EQ (feed (line, 101, 102)[0], x (91));
}

// Dropping the fade length ends a running fade at once: the change waiting
// for it starts (immediately, without a fade) and a fade length set later
// resumes nothing.
TEST (DelayLine, NoFadeLengthEndsARunningFadeAndStartsTheChangeWaitingForIt)
{
    DelayLine<1024> line;
    line.setFadeTimeSamples (10);
    feed (line, 0, 200);
    line.setDelayTimeSamples (50);
    feed (line, 200, 203);
    line.setDelayTimeSamples (30);

    line.setFadeTimeSamples (0);
    EXPECT_FALSE (line.isFading());
    EXPECT_EQ (line.getDelayTimeSamples(), 30);
    EXPECT_EQ (feed (line, 203, 208), (std::vector<float> { x (173), x (174), x (175), x (176), x (177) }));

    line.setFadeTimeSamples (10);
    EXPECT_FALSE (line.isFading());
    EXPECT_EQ (feed (line, 208, 210), (std::vector<float> { x (178), x (179) }));
}

TEST (DelayLine, ClearGivesSilenceForTheDelayThenTheNewInput)
{
    GainDelayLine line;
    line.setFadeTimeSamples (0);
    line.setDelayTimeSamples (30);
    feed (line, 0, 500);

    line.clear();

    std::vector<float> block (100);

    for (int i = 0; i < 100; ++i)
        block[(size_t) i] = 1000.0f + (float) i;

    line.processBlock (block.data(), 100);

    for (int i = 0; i < 30; ++i)
        ASSERT_EQ (block[(size_t) i], 0.0f) << i;

    for (int i = 30; i < 100; ++i)
        ASSERT_EQ (block[(size_t) i], 1000.0f + (float) (i - 30)) << i;

    // A running fade is dropped; a change still waiting becomes the delay.
    DelayLine<1024> fading;
    fading.setFadeTimeSamples (64);
    fading.setDelayTimeSamples (10);
    feed (fading, 0, 5);
    fading.setDelayTimeSamples (3);
    fading.clear();
    EXPECT_FALSE (fading.isFading());
    EXPECT_EQ (fading.getDelayTimeSamples(), 3);
    EXPECT_EQ (feed (fading, 0, 4), (std::vector<float> { 0.0f, 0.0f, 0.0f, x (0) }));
}

// A parameter thread changes the delay while the audio thread processes.
TEST (DelayLineThreads, ChangesWhileProcessingKeepTheOutputBetweenItsTaps)
{
    auto line = std::make_unique<GainDelayLine>();
    line->setFadeTimeSamples (64);
    std::atomic<bool> done { false };

    std::thread setter ([&]
    {
        for (int i = 0; i < 2000 && ! done.load(); ++i)
            line->setDelayTimeSamples ((i * 37) % 16000);
    });

    // A constant input: every tap and every blend of taps gives it back
    // once the ring is full of it.
    std::vector<float> block (256, 0.5f);
    auto worst = 0.0f;

    for (int b = 0; b < 400; ++b)
    {
        std::fill (block.begin(), block.end(), 0.5f);
        line->processBlock (block.data(), (int) block.size());

        if (b >= 70)
            for (auto v : block)
                worst = juce::jmax (worst, std::abs (v - 0.5f));
    }

    done = true;
    setter.join();
    EXPECT_LT (worst, 1.0e-5f);
}

} // namespace
} // namespace vantor
