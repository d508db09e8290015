// The soft-bypass container's frame processing: the crossfade
// frame x (1 - g) + g x inner (frame x g) along its gain ramp.

#include "nodes/containers/SerialContainers.h"
#include "tests/nodes/containers/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace nodalis::test
{
namespace
{

namespace ids = PropertyIds;

// A soft bypass at 1000 Hz with a smoothing time of 4 ms: ramps of four
// frames (gains 1, 0.75, 0.5, 0.25 on the way out).
struct SoftBypassFrames
{
    explicit SoftBypassFrames (double scale, int numChannels = 2)
        : net (node ("root", "container.chain", { node ("sb", "container.soft_bypass", { scaleNode ("s", scale) }) })),
          sb (net.container<SoftBypassNode> ("sb"))
    {
        sb.setPropertyValue (ids::SmoothingTime, 4);
        net.prepare (1000.0, 8, juce::jmin (numChannels, 16));
    }

    // One frame of the channels (channel c holds c + 1); returns it.
    std::vector<float> frame (int numChannels)
    {
        std::vector<float> values;

        for (int c = 0; c < numChannels; ++c)
            values.push_back ((float) (c + 1));

        FrameData f;
        f.numChannels = numChannels;
        f.data = values.data();
        sb.processFrame (f);
        return values;
    }

    ContainerNetwork net;
    SoftBypassNode& sb;
};

TEST (SoftBypassFrames, FramesOfOneToEightChannelsCrossfadeAlongTheRamp)
{
    // Through a child that triples: g = 1, 0.75, 0.5, 0.25, then bypassed.
    const std::vector<float> gains { 1.0f, 0.75f, 0.5f, 0.25f, 0.0f };

    for (int numChannels : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16 })
    {
        SoftBypassFrames f (3.0, numChannels);
        const auto handled = numChannels <= 8;

        // Active: the child processes the frame.
        auto active = f.frame (numChannels);
        f.sb.setBypassed (true);

        for (size_t i = 0; i < gains.size(); ++i)
        {
            const auto out = f.frame (numChannels);
            const auto g = gains[i];

            for (int c = 0; c < numChannels; ++c)
            {
                const auto x = (float) (c + 1);
                const auto expected = handled ? x * (1.0f - g) + g * (3.0f * g * x) : x;
                EXPECT_FLOAT_EQ (out[(size_t) c], expected) << numChannels << " channels, frame " << i << ", channel " << c;
            }
        }

        EXPECT_FLOAT_EQ (active[0], handled ? 3.0f : 1.0f) << numChannels << " channels";
    }
}

TEST (SoftBypassFrames, RampsStartFromTheCurrentGainAndEndAtPreparationAndReset)
{
    // Half way through a ramp a pass-through child gives 0.5 + 0.25.
    {
        SoftBypassFrames f (1.0);
        f.sb.setBypassed (true);
        f.frame (2);
        f.frame (2);
        EXPECT_FLOAT_EQ (f.frame (2)[0], 0.75f);
    }

    // A change mid-ramp turns back from the current gain over a full ramp.
    {
        SoftBypassFrames f (1.0);
        f.sb.setBypassed (true);
        f.frame (1);
        f.frame (1);
        EXPECT_FLOAT_EQ (f.sb.getWrapper().getRamp().current, 0.5f);

        f.sb.setBypassed (false);

        for (auto g : { 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.0f })
            EXPECT_FLOAT_EQ (f.frame (1)[0], 1.0f - g + g * g) << g;

        EXPECT_EQ (f.sb.getWrapper().getRamp().stepsLeft, 0);
        EXPECT_FLOAT_EQ (f.sb.getWrapper().getRamp().current, 1.0f);
    }

    // A smoothing time of 0 switches on the next frame.
    {
        SoftBypassFrames f (3.0);
        f.sb.setPropertyValue (ids::SmoothingTime, 0);
        f.sb.setBypassed (true);
        EXPECT_FLOAT_EQ (f.frame (2)[1], 2.0f);
        f.sb.setBypassed (false);
        EXPECT_FLOAT_EQ (f.frame (2)[1], 6.0f);
    }

    // Reset and preparation end a running ramp at its target.
    {
        SoftBypassFrames f (3.0);
        f.sb.setBypassed (true);
        f.frame (2);
        f.sb.reset();
        EXPECT_EQ (f.sb.getWrapper().getRamp().stepsLeft, 0);
        EXPECT_FLOAT_EQ (f.frame (2)[0], 1.0f) << "bypassed at once";

        f.sb.setBypassed (false);
        f.frame (2);
        EXPECT_GT (f.sb.getWrapper().getRamp().stepsLeft, 0);
        f.net.prepare (1000.0, 8, 2);
        EXPECT_EQ (f.sb.getWrapper().getRamp().stepsLeft, 0);
        EXPECT_FLOAT_EQ (f.frame (2)[0], 3.0f) << "active at once";
    }
}

} // namespace
// The ramp's step count at rates whose count overflows an integer: bounded,
// so a new target is still approached (the up/down compressor's curve
// values ramp with it).
TEST (SoftBypassFrames, TheRampsStepCountStaysPositiveAtAbsurdRates)
{
    for (double rate : { 1.0e11, 1.0e12, std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (rate);
        bypass::LinearRamp r;
        r.setup (rate, 50);
        EXPECT_EQ (r.numSteps, 1 << 30);
        r.rampTo (1.0f);
        r.advance();
        EXPECT_GT (r.current, 0.0f);
    }
}

} // namespace nodalis::test
