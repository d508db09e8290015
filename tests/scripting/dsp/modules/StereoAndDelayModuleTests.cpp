// The stereo modules (width 1 keeps a stereo signal, 0 makes it mono, one
// channel is untouched, the widener without pseudo-stereo is the width stage
// behind three one-sample all-passes, a channel holding NaN is cleared) and
// the delay (exact whole-sample delays in place, its limits, the
// cross-fade of a change).

#include "tests/scripting/dsp/modules/ModuleTestSupport.h"

namespace vantor::test
{
namespace
{

using ScriptingDsp::Delay;
using ScriptingDsp::MidSideEncoder;
using ScriptingDsp::StereoWidener;

Block stereoNoise (int numSamples, juce::int64 seed)
{
    Block b (2, numSamples);
    juce::Random random (seed);
    b.fillWithNoise (random);
    return b;
}

TEST (CoreDspStereo, WidthOneKeepsTheSignalAndZeroMakesItMono)
{
    for (auto* module : std::initializer_list<DspBaseObject*> { new MidSideEncoder(), new StereoWidener() })
    {
        std::unique_ptr<DspBaseObject> m (module);
        const bool widener = dynamic_cast<StereoWidener*> (module) != nullptr;
        SCOPED_TRACE (widener ? "stereo" : "ms_encoder");
        m->prepareToPlay (44100.0, 256);

        // The widener's all-pass stages delay by one sample each.
        const int latency = widener ? 3 : 0;

        for (const auto width : { 1.0f, 0.0f, 2.0f })
        {
            m->setParameter (0, width);
            auto in = stereoNoise (256, 1);
            auto out = in;
            out.runThrough (*m);

            for (int i = latency; i < 256; ++i)
            {
                const auto l = in.get (0, i - latency), r = in.get (1, i - latency);
                const auto mid = 0.5f * (l + r), side = 0.5f * (r - l) * width;
                ASSERT_NEAR (out.get (0, i), mid - side, 1.0e-6f) << "width " << width << ", sample " << i;
                ASSERT_NEAR (out.get (1, i), mid + side, 1.0e-6f) << "width " << width << ", sample " << i;
            }

            // The first block of the next width must not see this one's tail.
            m.reset (widener ? (DspBaseObject*) new StereoWidener() : new MidSideEncoder());
            m->prepareToPlay (44100.0, 256);
        }

        auto mono = stereoNoise (64, 2);
        Block one (1, 64);
        one.audio.copyFrom (0, 0, mono.audio, 0, 0, 64);
        m->setParameter (0, 0.0f);
        one.runThrough (*m);

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (one.get (0, i), mono.get (0, i)) << "one channel is untouched, sample " << i;
    }
}

TEST (CoreDspStereo, TheWidenerClearsAChannelHoldingNaN)
{
    StereoWidener w;
    w.setParameter (StereoWidener::Width, 1.0f);
    w.setParameter (StereoWidener::PseudoStereoAmount, 1.0f);
    w.prepareToPlay (44100.0, 128);

    auto b = stereoNoise (128, 4);
    b[0][17] = std::numeric_limits<float>::quiet_NaN();
    auto right = b;
    b.runThrough (w);

    EXPECT_TRUE (allFinite (b.audio));

    // The left channel went in silent: what comes out is the right's part.
    Block only (2, 128);
    only.audio.copyFrom (1, 0, right.audio, 1, 0, 128);
    StereoWidener fresh;
    fresh.setParameter (StereoWidener::Width, 1.0f);
    fresh.setParameter (StereoWidener::PseudoStereoAmount, 1.0f);
    fresh.prepareToPlay (44100.0, 128);
    only.runThrough (fresh);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (b.get (c, i), only.get (c, i)) << "channel " << c << ", sample " << i;
}

//==============================================================================
TEST (CoreDspDelay, AnImpulseComesBackExactlyTheDelayLaterOnBothChannels)
{
    Delay d;
    d.setParameter (0, 1000.0f);
    d.prepareToPlay (44100.0, 512);

    // The first change fades from the line's start over 1024 samples of
    // silence.
    for (int k = 0; k < 2; ++k)
    {
        Block silence (2, 512);
        silence.runThrough (d);
    }

    std::vector<float> left, right;

    for (int k = 0; k < 4; ++k)
    {
        Block b (2, 512);

        if (k == 0)
        {
            b[0][10] = 1.0f;
            b[1][10] = -0.5f;
        }

        b.runThrough (d);
        left.insert (left.end(), b[0], b[0] + 512);
        right.insert (right.end(), b[1], b[1] + 512);
    }

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], i == 1010 ? 1.0f : 0.0f) << "sample " << i;
        ASSERT_EQ (right[i], i == 1010 ? -0.5f : 0.0f) << "sample " << i;
    }
}

TEST (CoreDspDelay, DelaysAreLimitedByTheLinesAndChangesAreCrossFaded)
{
    const std::pair<float, int> limits[] = { { 300000.0f, LongDelayLine::maxDelay }, { -5.0f, 0 }, { 4410.9f, 4410 } };

    for (const auto& [set, used] : limits)
    {
        Delay d;
        d.setParameter (0, set);
        EXPECT_EQ (d.getLine (0).getDelayTimeSamples(), used) << set;
        EXPECT_EQ (d.getLine (1).getDelayTimeSamples(), used) << set;
        EXPECT_EQ (d.getParameter (0), set) << "read as set";
    }

    ASSERT_EQ (LongDelayLine::maxDelay, 262143);

    // A ramp x[n] = n through a change from 0 to 100 samples: the fade moves
    // the output from x[n] to x[n - 100] over 1024 samples.
    Delay d;
    d.prepareToPlay (44100.0, 512);
    Block warm (1, 2048);

    for (int i = 0; i < 2048; ++i)
        warm[0][i] = (float) i;

    warm.runThrough (d);
    d.setParameter (0, 100.0f);

    Block b (1, 2048);

    for (int i = 0; i < 2048; ++i)
        b[0][i] = (float) (2048 + i);

    b.runThrough (d);

    for (int i = 0; i < 2048; ++i)
    {
        const auto a = juce::jmin (1.0f, (float) i / 1024.0f);
        ASSERT_NEAR (b.get (0, i), (float) (2048 + i) - 100.0f * a, 0.01f) << "sample " << i;
    }
}

} // namespace
} // namespace vantor::test
