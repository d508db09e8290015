/*
 * Runs the block kernels directly on the child list of a chain and checks which pieces, clones or
 * resampled lengths reach the children. A test builds a ContainerNetwork, takes the chain's node
 * list, hands it to a kernel together with a TestBlock, and then reads the log child's records or
 * the block's samples. The kernels work in place on the TestBlock, so its samples are the result.
 * The clone and repitch kernels also need scratch memory, which the test owns and passes as
 * pointers, so the vectors must outlive the calls. Log records pile up over calls, which is why
 * they are cleared or counted before a second look.
 */
#include "tests/nodes/containers/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
std::vector<int> blockLengths (const ProbeLog& log)
{
    std::vector<int> lengths;

    for (const auto& b : log.blocks)
        lengths.push_back (b.numSamples);

    return lengths;
}
} // namespace

TEST (ContainerKernels, FixedSizePiecesCarryTheirEventsRelativeToThePiece)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("c") }));
    const auto& children = net.as<ChainNode> ("root")->getNodeList();
    auto& log = net.log ("c");

    TestBlock small (2, 40);
    kernels::processInBlocks<64> (children, small.data);
    EXPECT_EQ (blockLengths (log), (std::vector<int> { 40 }));

    // Without this the 40-sample piece would stay at index 0 and shift the pieces of the next
    // call.
    log.blocks.clear();
    std::vector<vantor::VantorEvent> events { noteAt (70), noteAt (199) };
    TestBlock block (2, 200);
    block.setEvents (events);
    kernels::processInBlocks<64> (children, block.data);

    // 200 samples are 3 x 64 + 8. The event at 70 lies in the second piece, which starts at 64, so
    // it arrives as 6; the one at 199 lies in the fourth, which starts at 192, and arrives as 7.
    EXPECT_EQ (blockLengths (log), (std::vector<int> { 64, 64, 64, 8 }));
    EXPECT_TRUE (log.blocks[0].timestamps.empty());
    EXPECT_EQ (log.blocks[1].timestamps, (std::vector<int> { 6 }));
    EXPECT_TRUE (log.blocks[2].timestamps.empty());
    EXPECT_EQ (log.blocks[3].timestamps, (std::vector<int> { 7 }));
    // The caller's own events must read as before once the kernel returns, whatever the pieces
    // saw.
    EXPECT_EQ (events[0].getTimestamp(), 70);
    EXPECT_EQ (events[1].getTimestamp(), 199);
}

TEST (ContainerKernels, ClonesInCopyModeSumTheirResultsAndParallelModeAddsThemToTheInput)
{
    ContainerNetwork net (node ("root", "container.chain", { gainNode ("a", 0.5), gainNode ("b", 0.25), gainNode ("c", 1.0) }));
    const auto& clones = net.as<ChainNode> ("root")->getNodeList();

    std::vector<float> saved (2 * 16), working (2 * 16);
    const kernels::CloneBuffers buffers { saved.data(), working.data(), 2 * 16 };

    struct Case
    {
        kernels::CloneMode mode;
        int numClones;
        float expected;
    };

    // The input is 1.0, so copies add up as 0.5 + 0.25 + 1.0 = 1.75, and two of them as 0.75.
    // Asking for 8 clones with three children gives the sum of the three. In parallel mode the
    // gains scale silence, so only the input's 1.0 is left.
    for (const auto& c : { Case { kernels::CloneMode::copy, 3, 1.75f }, Case { kernels::CloneMode::copy, 2, 0.75f },
                           Case { kernels::CloneMode::copy, 8, 1.75f }, Case { kernels::CloneMode::parallel, 3, 1.0f } })
    {
        TestBlock block (2, 16, 1.0f);
        kernels::processClonesInParallel<2> (clones, block.data, c.mode, c.numClones, buffers);
        EXPECT_FLOAT_EQ (block.get (0, 0), c.expected) << c.numClones;
        EXPECT_FLOAT_EQ (block.get (1, 15), c.expected) << c.numClones;
    }

    // Parallel clones start from silence: what they write is added.
    ContainerNetwork fill (node ("root", "container.chain", { logNode ("x", 0.25), logNode ("y", 0.25) }));
    TestBlock block (2, 16, 1.0f);
    kernels::processClonesInParallel<2> (fill.as<ChainNode> ("root")->getNodeList(), block.data,
                                         kernels::CloneMode::parallel, 2, buffers);
    EXPECT_EQ (fill.log ("x").blocks.at (0).firstSample, 0.0f);
    // The input stays and each clone adds its fill: 1.0 + 0.25 + 0.25 = 1.5.
    EXPECT_FLOAT_EQ (block.get (1, 3), 1.5f);
}

TEST (ContainerKernels, RepitchingHandsTheChildrenTheResampledLength)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("c") }));
    const auto& children = net.as<ChainNode> ("root")->getNodeList();

    using State = kernels::RepitchState<2>;
    // Both buffers hold two channels one after the other, each a stride long, with the strides
    // worked out for blocks of up to 512 samples.
    std::vector<float> input (2 * State::inputStrideFor (512)), working (2 * State::workingStrideFor (512));
    State state;
    state.input = input.data();
    state.working = working.data();
    state.inputStride = State::inputStrideFor (512);
    state.workingStride = State::workingStrideFor (512);

    // The children's length is the block's length divided by the factor: 512 / 2.0 = 256 and 512 /
    // 0.5 = 1024.
    for (const auto& [factor, expected] : std::vector<std::pair<double, int>> { { 2.0, 256 }, { 0.5, 1024 }, { 1.0, 512 } })
    {
        for (auto mode : { kernels::RepitchInterpolation::cubic, kernels::RepitchInterpolation::linear,
                           kernels::RepitchInterpolation::none })
        {
            state.factor = factor;
            state.interpolation = mode;
            state.reset();
            TestBlock block (2, 512, 0.5f);
            kernels::processRepitched<2> (children, block.data, state);

            const auto& b = net.log ("c").blocks.back();
            EXPECT_EQ (b.numSamples, expected) << factor;
            EXPECT_EQ (b.numChannels, 2);
            // A constant signal should survive the way to the children's length and back, up to
            // the last sample; the tolerance leaves room for the interpolation's rounding.
            EXPECT_NEAR (block.get (1, 511), 0.5f, 1.0e-4f) << factor << " " << (int) mode;
        }
    }

    // A length the working buffer cannot hold runs nothing, nor a block
    // longer than the input buffer.
    const auto count = net.log ("c").blocks.size();
    // 512 / 0.25 would need 2048 samples per channel, twice the longest length used above.
    state.factor = 0.25;
    TestBlock block (2, 512, 0.5f);
    kernels::processRepitched<2> (children, block.data, state);
    // Back at 1.0, the block's 513 samples are the sole reason for the refusal.
    state.factor = 1.0;
    TestBlock longer (2, 513, 0.5f);
    kernels::processRepitched<2> (children, longer.data, state);
    EXPECT_EQ (net.log ("c").blocks.size(), count);
    EXPECT_EQ (longer.get (0, 512), 0.5f);

    // A factor that is no positive finite number, or one so small that the
    // children's length is beyond any buffer (its inverse beyond the
    // doubles), leaves the block as it is: the way back never reads outside
    // what the children rendered.
    for (const auto factor : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::denorm_min(), 1.0e-9 })
    {
        for (auto mode : { kernels::RepitchInterpolation::cubic, kernels::RepitchInterpolation::none })
        {
            state.factor = factor;
            state.interpolation = mode;
            state.reset();
            TestBlock kept (2, 512, 0.5f);
            kernels::processRepitched<2> (children, kept.data, state);
            // Compared exactly, since the block must be untouched and not merely close after a
            // trip through the resampler.
            EXPECT_EQ (kept.get (0, 0), 0.5f) << factor;
            EXPECT_EQ (kept.get (1, 511), 0.5f) << factor;
        }
    }

    // The count dates from before the first refused call, so this covers the refused factors as
    // well.
    EXPECT_EQ (net.log ("c").blocks.size(), count);
}
