// The gain modules: the smoothed gainer's fast mode (its two constants and
// the fall per sample), its smoothed mode against the engine's one-pole
// smoother, the TargetValue jump and what index 2 reads; the signal
// smoother per channel.

#include "tests/scripting/dsp/modules/ModuleTestSupport.h"

#include <cstring>

namespace vantor::test
{
namespace
{

using ScriptingDsp::SignalSmoother;
using ScriptingDsp::SmoothedGainer;

uint32_t bitsOf (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits;
}

TEST (CoreDspGain, FastModeFallsByTheFactorPerSampleWithTheGivenConstants)
{
    EXPECT_EQ (bitsOf (SmoothedGainer::fastFeedback), 0x3F7D70A4u);
    EXPECT_EQ (bitsOf (SmoothedGainer::fastInput), 0x3C23D700u);

    SmoothedGainer g;
    g.prepareToPlay (44100.0, 512);

    // The fast state starts at 0: the first block fades in towards Gain 1.
    Block first (2, 512, 1.0f);
    first.runThrough (g);
    EXPECT_NEAR (first.get (0, 0), SmoothedGainer::fastInput, 1.0e-9f);
    EXPECT_GT (first.get (0, 511), 0.99f);

    // Settled, the gain is the step's fixed point, just below 1.
    auto previous = 0.0f;

    for (int i = 0; i < 20; ++i)
    {
        Block settle (2, 512, 1.0f);
        settle.runThrough (g);
        previous = settle.get (0, 511);
    }

    EXPECT_NEAR (previous, 1.0f, 1.0e-5f);

    g.setParameter (SmoothedGainer::Gain, 0.0f);
    Block b (2, 64, 1.0f);
    b.runThrough (g);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (b.get (0, i), previous * SmoothedGainer::fastFeedback) << "sample " << i;
        EXPECT_EQ (b.get (1, i), b.get (0, i)) << "the same gain on both channels";
        previous = b.get (0, i);
    }

    // Index 2 reads the smoother's gain, which fast mode leaves alone.
    EXPECT_FLOAT_EQ (g.getParameter (SmoothedGainer::FastMode), 1.0f);
    g.setParameter (SmoothedGainer::TargetValue, 0.25f);
    EXPECT_FLOAT_EQ (g.getParameter (SmoothedGainer::FastMode), 0.25f);
}

TEST (CoreDspGain, SmoothedModeFollowsTheEngineSmootherAndJumpsToTheTargetValue)
{
    SmoothedGainer g;
    g.setParameter (SmoothedGainer::FastMode, 0.0f);
    g.prepareToPlay (44100.0, 256);
    g.setParameter (SmoothedGainer::Gain, 0.0f);

    Smoother reference;
    reference.setSampleRate (44100.0f);
    reference.setSmoothingTime (200.0f);
    reference.snapTo (1.0f);

    Block b (2, 256, 1.0f);
    b.runThrough (g);

    for (int i = 0; i < 256; ++i)
    {
        const auto expected = reference.smooth (0.0f);
        ASSERT_EQ (b.get (0, i), expected) << "sample " << i;
        ASSERT_EQ (b.get (1, i), expected) << "sample " << i;
    }

    EXPECT_LT (b.get (0, 255), 1.0f);
    EXPECT_GT (b.get (0, 255), 0.8f) << "200 ms is far from reached after 256 samples";
    EXPECT_EQ (g.getParameter (SmoothedGainer::FastMode), b.get (0, 255)) << "index 2 reads the smoothed gain";

    // TargetValue puts the smoother's state there: the next step glides on
    // from it.
    g.setParameter (SmoothedGainer::TargetValue, 0.5f);
    g.setParameter (SmoothedGainer::Gain, 0.5f);
    Block after (1, 16, 1.0f);
    after.runThrough (g);

    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (after.get (0, i), 0.5f) << "sample " << i;

    // A time of 0 applies the gain as it is.
    g.setParameter (SmoothedGainer::SmoothingTime, 0.0f);
    g.setParameter (SmoothedGainer::Gain, 2.0f);
    Block immediate (1, 4, 1.0f);
    immediate.runThrough (g);
    EXPECT_EQ (immediate.get (0, 0), 2.0f);
}

TEST (CoreDspGain, OtherChannelCountsAreLeftAsTheyAre)
{
    SmoothedGainer g;
    g.setParameter (SmoothedGainer::Gain, 0.0f);
    g.prepareToPlay (44100.0, 32);

    Block three (3, 32, 1.0f);
    three.runThrough (g);

    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (three.get (c, i), 1.0f);
}

TEST (CoreDspGain, TheSignalSmootherRunsOneSmootherPerChannel)
{
    SignalSmoother s;
    s.setParameter (0, 10.0f);
    s.prepareToPlay (48000.0, 128);

    Smoother left, right;

    for (auto* r : { &left, &right })
    {
        r->setSampleRate (48000.0f);
        r->setSmoothingTime (10.0f);
    }

    Block b (2, 128);
    juce::Random random (11);
    b.fillWithNoise (random);

    std::vector<float> l (b[0], b[0] + 128), r (b[1], b[1] + 128);
    left.smoothBuffer (l.data(), 128);
    right.smoothBuffer (r.data(), 128);

    b.runThrough (s);

    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ (b.get (0, i), l[(size_t) i]) << "sample " << i;
        ASSERT_EQ (b.get (1, i), r[(size_t) i]) << "sample " << i;
    }

    // Three channels: only channel 0 goes through (the first smoother).
    Block three (3, 16, 1.0f);
    three.runThrough (s);
    EXPECT_NE (three.get (0, 0), 1.0f);
    EXPECT_EQ (three.get (1, 0), 1.0f);
    EXPECT_EQ (three.get (2, 0), 1.0f);
}

} // namespace
} // namespace vantor::test
