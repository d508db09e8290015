/*
 * Pushes blocks, frames and events through the containers that run their children in turn, and
 * through those that change rate, channels, events or bypass around such a row. Small trees of
 * gain and log nodes are built into a network and mostly prepared first. The tests then compare
 * the samples that come out with what the log nodes recorded on the way. The step list is shared
 * by the log nodes and shows the order across children. Refused specs are checked both as
 * exceptions from a node and as entries in the network's error list.
 */
#include "tests/nodes/containers/ContainerTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

using namespace nodalis;
using namespace nodalis::test;

namespace ids = nodalis::PropertyIds;

TEST (SerialContainers, ChainsRunTheirChildrenInTurnOnTheSameBlock)
{
    {
        // A chain without children leaves the block as it is.
        ContainerNetwork net (node ("root", "container.chain"));
        net.prepare (44100.0, 64, 2);
        TestBlock block (2, 64, 0.8f);
        net->process (block.data);
        EXPECT_EQ (block.get (1, 63), 0.8f);
    }

    // The probe sits between the gains to show the order: it must see 1.0 * 0.5 = 0.5, before the
    // second gain makes it 0.125.
    ContainerNetwork net (node ("root", "container.chain", { gainNode ("g1", 0.5), logNode ("probe"), gainNode ("g2", 0.25) }));
    net.prepare (44100.0, 64, 2);
    TestBlock block (2, 64, 1.0f);
    net->process (block.data);

    EXPECT_FLOAT_EQ (net.log ("probe").blocks.at (0).firstSample, 0.5f);
    EXPECT_FLOAT_EQ (block.get (0, 0), 0.125f);
    EXPECT_FLOAT_EQ (block.get (1, 63), 0.125f);

    // Frames of 1 or 2 channels, nothing while bypassed.
    std::array<float, 2> frame { 1.0f, 2.0f };
    net["root"]->processStereoFrame (frame);
    // The frame takes the same path as the block: 2.0 * 0.5 * 0.25 = 0.25.
    EXPECT_FLOAT_EQ (frame[1], 0.25f);

    net["root"]->setBypassed (true);
    TestBlock bypassed (2, 64, 1.0f);
    net->process (bypassed.data);
    EXPECT_EQ (bypassed.get (0, 0), 1.0f);

    // Bypassed, it still resets its children and hands them no events.
    const auto resets = net.log ("probe").resets;
    net["root"]->reset();
    EXPECT_EQ (net.log ("probe").resets, resets + 1);

    auto e = noteAt (3);
    net["root"]->handleEvent (e);
    EXPECT_TRUE (net.log ("probe").events.empty());
}

TEST (SerialContainers, ModchainRunsItsChildrenAtControlRateOnASilentChannel)
{
    // The control rate is an eighth of the audio rate: 512 samples become 64 and 44100 Hz becomes
    // 5512.5 Hz. A block size of 1 means frame processing and cannot be divided, so size and rate
    // stay as they are.
    for (const auto blockSize : { 512, 1 })
    {
        ContainerNetwork net (node ("root", "container.chain", { node ("mod", "container.modchain", { logNode ("c", 0.3) }) }));
        net.prepare (44100.0, blockSize, 2);
        const auto& s = net.log ("c").prepares.at (0);

        EXPECT_EQ (s.blockSize, blockSize == 1 ? 1 : 64) << blockSize;
        EXPECT_EQ (s.sampleRate, blockSize == 1 ? 44100.0 : 44100.0 / 8.0) << blockSize;
        EXPECT_EQ (s.numChannels, 1) << blockSize;
    }

    ContainerNetwork net (node ("root", "container.chain", { node ("mod", "container.modchain", { logNode ("c", 0.3) }) }));
    net.prepare (44100.0, 512, 2);
    TestBlock block (2, 512, 0.7f);
    net->process (block.data);

    const auto& b = net.log ("c").blocks.at (0);
    EXPECT_EQ (b.numSamples, 64);
    EXPECT_EQ (b.numChannels, 1);
    // The children start from silence, not from the 0.7 of the block. What they write stays in
    // their own channel, so the block comes out untouched.
    EXPECT_EQ (b.firstSample, 0.0f);
    EXPECT_EQ (block.get (0, 0), 0.7f);
    EXPECT_EQ (block.get (1, 511), 0.7f);
}

TEST (SerialContainers, MidichainSplitsTheBlockAtItsEvents)
{
    ContainerNetwork net (node ("root", "container.midichain", { logNode ("a"), logNode ("b") }));
    net.prepare (44100.0, 256, 1);

    // The events at 0 and 100 cut the block. The first has no samples before it, so no empty block
    // is made. The two at 100 go out one after the other, with none between them. The rest is 256
    // - 100 = 156 samples. The event at 50, made with the extra flag, neither cuts the block nor
    // reaches a child.
    std::vector<vantor::VantorEvent> events { noteAt (0), noteAt (50, true), noteAt (100), noteAt (100) };
    TestBlock block (1, 256);
    block.setEvents (events);
    net->process (block.data);

    EXPECT_EQ (probeSteps(), (std::vector<std::string> { "a:event0", "b:event0", "a:block100", "b:block100", "a:event100",
                                                         "b:event100", "a:event100", "b:event100", "a:block156",
                                                         "b:block156" }));
    // The partial blocks carry no events: the children already got them through the event call and
    // would otherwise see them twice.
    EXPECT_TRUE (net.log ("a").blocks.at (0).timestamps.empty());

    // Bypassed: the whole block, no events.
    probeSteps().clear();
    net["root"]->setBypassed (true);
    net->process (block.data);
    EXPECT_EQ (probeSteps(), (std::vector<std::string> { "a:block256", "b:block256" }));
    EXPECT_TRUE (net.log ("a").blocks.back().timestamps.empty());
}

TEST (SerialContainers, MidichainAndModchainRefuseFrameProcessingAndForeignRates)
{
    struct Case
    {
        const char* path;
        double rate;
        int blockSize;
        int code, actual, expected;
    };

    for (const auto& c : { Case { "container.midichain", 44100.0, 1, 5, 0, 0 },
                           Case { "container.midichain", 48000.0, 512, 7, 48000, 44100 },
                           Case { "container.modchain", 48000.0, 512, 7, 48000, 44100 } })
    {
        // The first preparation at 44100 Hz and 512 samples succeeds, which shows that the refusal
        // below comes from the new specs. It also sets the network rate that the foreign rate is
        // compared with.
        ContainerNetwork net (node ("root", "container.chain", { node ("x", c.path) }));
        net.prepare (44100.0, 512, 2);
        ASSERT_TRUE (net.errorsOf ("x").isEmpty());

        try
        {
            // The direct call lets the exception out. Error 7 carries the given rate and the
            // network's rate, while error 5 for a block size of 1 leaves both numbers at 0.
            net["x"]->prepare ({ c.rate, c.blockSize, 2, nullptr });
            ADD_FAILURE() << c.path << " took the specs";
        }
        catch (const Error& e)
        {
            EXPECT_EQ (e.code, c.code) << c.path;
            EXPECT_EQ (e.actual, c.actual) << c.path;
            EXPECT_EQ (e.expected, c.expected) << c.path;
        }
    }

    // Inside a network prepared for frames, the enclosing chain records it.
    ContainerNetwork net (node ("root", "container.chain", { node ("x", "container.midichain") }));
    // The same error 5 raised inside a chain does not leave the prepare call: it is caught on the
    // way and listed under the child's id.
    net.prepare (44100.0, 1, 2);
    ASSERT_EQ (net.errorsOf ("x").size(), 1);
    EXPECT_EQ (net.errorsOf ("x")[0].code, 5);
}

TEST (SerialContainers, NoMidiAndOfflineKeepEventsAndProcessingFromTheirChildren)
{
    // The outer container cuts the block at the event, so "a" runs twice, on 10 and on 54 samples,
    // yet receives no event. The gain of 0 would silence the block if the offline container ran
    // its children. The unchanged 0.6 at the end shows that it does not.
    ContainerNetwork net (node ("root", "container.midichain",
                                { node ("nm", "container.no_midi", { logNode ("a") }),
                                  node ("off", "container.offline", { logNode ("b"), gainNode ("zero", 0.0) }) }));
    net.prepare (44100.0, 64, 2);

    std::vector<vantor::VantorEvent> events { noteAt (10) };
    TestBlock block (2, 64, 0.6f);
    block.setEvents (events);
    net->process (block.data);

    EXPECT_TRUE (net.log ("a").events.empty());
    EXPECT_EQ (net.log ("a").blocks.size(), 2u);
    EXPECT_TRUE (net.log ("b").blocks.empty());
    EXPECT_EQ (net.log ("b").prepares.size(), 1u);
    EXPECT_GE (net.log ("b").resets, 1);
    EXPECT_EQ (block.get (1, 63), 0.6f);
}

TEST (SerialContainers, SidechainDoublesTheChannelsWithSilence)
{
    ContainerNetwork net (node ("root", "container.chain", { node ("sc", "container.sidechain", { logNode ("c", 0.5) }) }));
    net.prepare (44100.0, 32, 2);
    EXPECT_EQ (net.log ("c").prepares.at (0).numChannels, 4);
    EXPECT_EQ (net["sc"]->getNumChannelsToProcess(), 4);

    // The child writes 0.5 to all four channels. The second round therefore shows that the two
    // added channels are cleared for each block and do not keep the last output.
    for (int round = 0; round < 2; ++round)
    {
        TestBlock block (2, 32, 0.9f);
        net->process (block.data);

        const auto& inputs = net.log ("c").inputs;
        // The log adds one entry per channel and block: 4 after the first round, 8 after the
        // second, so round 1 starts at entry 4.
        ASSERT_EQ (inputs.size(), (size_t) (4 * (round + 1)));

        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ (inputs[(size_t) (4 * round + ch)][31], ch < 2 ? 0.9f : 0.0f) << round << " " << ch;

        EXPECT_EQ (block.get (0, 0), 0.5f);
        EXPECT_EQ (block.get (1, 31), 0.5f);
    }
}

TEST (SerialContainers, SoftBypassRampsOverItsSmoothingTime)
{
    ContainerNetwork net (node ("root", "container.chain", { node ("sb", "container.soft_bypass", { logNode ("c") }) }));
    auto& sb = net.container<SoftBypassNode> ("sb");
    net.prepare (44100.0, 512, 2);
    // The default time gives 20 ms * 44.1 samples per ms = 882 steps.
    EXPECT_EQ (sb.getWrapper().getRamp().numSteps, 882);

    struct Case
    {
        int stored, used;
    };

    // The stored time is limited to 0 to 1000 ms before use: -5 counts as 0 and 5000 as 1000,
    // which is 44100 steps, while 10 stays and gives 441.
    for (const auto& c : { Case { 0, 0 }, Case { -5, 0 }, Case { 5000, 1000 }, Case { 10, 10 } })
    {
        sb.setPropertyValue (ids::SmoothingTime, c.stored);
        TestBlock block (2, 16);
        net->process (block.data);
        EXPECT_EQ (sb.getWrapper().getSmoothingTime(), c.used) << c.stored;
        EXPECT_EQ (sb.getWrapper().getRamp().numSteps, juce::roundToInt (c.used * 44.1)) << c.stored;
    }

    // A time of 0 switches at once.
    sb.setPropertyValue (ids::SmoothingTime, 0);
    sb.setBypassed (true);
    const auto before = net.log ("c").blocks.size();
    TestBlock block (2, 16);
    net->process (block.data);
    EXPECT_EQ (net.log ("c").blocks.size(), before);

    // 20 ms: the fade out lasts 882 samples, then the children rest.
    sb.setPropertyValue (ids::SmoothingTime, 20);
    sb.setBypassed (false);
    TestBlock active (2, 16);
    net->process (active.data);
    sb.setBypassed (true);

    // The 882 steps cover the first block of 512 and 370 samples of the second. The children run
    // for those two blocks and rest for the other two.
    int blocksWhileRamping = 0;

    for (int i = 0; i < 4; ++i)
    {
        TestBlock b (2, 512);
        const auto count = net.log ("c").blocks.size();
        net->process (b.data);
        blocksWhileRamping += (int) (net.log ("c").blocks.size() - count);
    }

    EXPECT_EQ (blocksWhileRamping, 2);
    EXPECT_EQ (sb.getWrapper().getRamp().stepsLeft, 0);
}

TEST (SerialContainers, ASoftBypassRampWeightsTheProcessedPathTwice)
{
    // 4 ms at 1000 Hz: a ramp of 4 samples.
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("sb", "container.soft_bypass", { logNode ("c"), gainNode ("zero", 0.0) }) }));
    auto& sb = net.container<SoftBypassNode> ("sb");
    sb.setPropertyValue (ids::SmoothingTime, 4);
    net.prepare (1000.0, 8, 1);

    // The bypass starts the fade at full weight: the ramp is 1.0 on the first sample and reaches 0
    // on the fifth.
    sb.setBypassed (true);
    TestBlock block (1, 8, 1.0f);
    net->process (block.data);

    const std::vector<float> ramp { 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f };
    // The input is already weighted when it reaches the first child. The last child has a gain of
    // 0, so only the dry share is left in the output: sample 1 enters with 0.75 and leaves as 1 -
    // 0.75 = 0.25.
    EXPECT_EQ (net.log ("c").inputs.back(), ramp);

    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (block.get (0, i), 1.0f - ramp[(size_t) i]) << i;

    // Frames follow the same ramp, one step per frame.
    sb.setBypassed (false);
    std::array<float, 1> frame { 1.0f };
    sb.processMonoFrame (frame);
    EXPECT_FLOAT_EQ (frame[0], 1.0f);
    sb.processMonoFrame (frame);
    EXPECT_FLOAT_EQ (frame[0], 0.75f);
}

TEST (SerialContainers, ASplitFrameSumsItsChildrensAnswersToTheSameInput)
{
    ContainerNetwork one (node ("root", "container.chain", { gainNode ("g", 0.3) }));
    // Two halves tell a sum from a series: 0.5 + 0.5 returns the input, whereas running one after
    // the other would leave a quarter of it.
    ContainerNetwork two (node ("root", "container.chain", { gainNode ("a", 0.5), gainNode ("b", 0.5) }));

    std::array<float, 2> frame { 1.0f, -2.0f };
    // The chain only supplies its list of children here. The kernel is called on it directly,
    // without the chain's own processing.
    kernels::processSplitFrame (one.as<ChainNode> ("root")->getNodeList(), false, frame);
    EXPECT_FLOAT_EQ (frame[0], 0.3f);
    EXPECT_FLOAT_EQ (frame[1], -0.6f);

    frame = { 1.0f, -2.0f };
    kernels::processSplitFrame (two.as<ChainNode> ("root")->getNodeList(), false, frame);
    EXPECT_FLOAT_EQ (frame[0], 1.0f);
    EXPECT_FLOAT_EQ (frame[1], -2.0f);

    // With the bypass flag set, the kernel leaves the frame alone.
    kernels::processSplitFrame (two.as<ChainNode> ("root")->getNodeList(), true, frame);
    EXPECT_FLOAT_EQ (frame[1], -2.0f);
}

TEST (SerialContainers, MoreThanSixteenChannelsSilenceTheNetwork)
{
    for (const auto& [path, channels] : std::vector<std::pair<const char*, int>> { { "container.chain", 17 },
                                                                                  { "container.sidechain", 9 } })
    {
        // The gain of 0 makes any processing audible: a block that keeps its 0.4 was not touched.
        ContainerNetwork net (node ("root", path, { gainNode ("zero", 0.0) }));
        net.prepare (44100.0, 64, channels);

        const auto errors = net.errorsOf ("root");
        ASSERT_EQ (errors.size(), 1) << path;
        EXPECT_EQ (errors[0].code, 3);
        EXPECT_EQ (errors[0].expected, 16);
        // The sidechain container reports the doubled count: 9 channels become 18, beyond the
        // limit of 16 although the network itself has fewer.
        EXPECT_EQ (errors[0].actual, juce::String (path) == "container.chain" ? 17 : 18);

        TestBlock block (channels, 64, 0.4f);
        net->process (block.data);
        EXPECT_EQ (block.get (channels - 1, 63), 0.4f) << path;
    }
}

TEST (SerialContainers, ABlockBeyondThePreparedSizesPassesUnchanged)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("a", 0.0) }));
    net.prepare (44100.0, 64, 2);

    // Blocks wider or longer than the preparation pass unchanged; a new
    // channel count prepares the network again.
    for (const auto& [channels, samples] : std::vector<std::pair<int, int>> { { 4, 64 }, { 3, 32 }, { 2, 65 } })
    {
        // If the log node ran, it would write 0.0. The sizes break one limit at a time: 4 and 3
        // channels are too wide, even with only 32 samples, and 65 samples are one too many.
        TestBlock block (channels, samples, 0.4f);
        net->process (block.data);
        EXPECT_EQ (block.get (0, 0), 0.4f) << channels << " x " << samples;
    }

    EXPECT_TRUE (net.log ("a").blocks.empty());

    // A block of the prepared size runs without a new preparation, so the refused ones left
    // nothing behind.
    TestBlock block (2, 64, 0.4f);
    net->process (block.data);
    EXPECT_EQ (block.get (1, 63), 0.0f);

    // The new width makes the first refused size, 4 x 64, a valid one.
    net->setNumChannels (4);
    TestBlock wide (4, 64, 0.4f);
    net->process (wide.data);
    EXPECT_EQ (wide.get (3, 63), 0.0f);
}

TEST (SerialContainers, ASoftBypassRampOverSixteenChannelsOf8192SamplesMakesNoHeapCall)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "no counting hooks under a sanitizer";

    ContainerNetwork net (node ("root", "container.soft_bypass", { gainNode ("g", 0.5) }));
    auto& sb = net.container<SoftBypassNode> ("root");
    // 1000 ms at 44100 Hz are 44100 steps, so the block of 8192 samples lies wholly inside the
    // ramp and 35908 steps remain. The time is set before the preparation, outside the counted
    // section.
    sb.setPropertyValue (ids::SmoothingTime, 1000);
    net.prepare (44100.0, 8192, 16);
    sb.setBypassed (true);

    // The count is the process's total: earlier tests may have counted.
    TestBlock block (16, 8192, 1.0f);
    const auto before = vantor::test::getHeapOperationCount();
    {
        // Counting covers this scope alone. The test block was allocated before it, and the checks
        // run after it.
        const vantor::test::ScopedCounting counting;
        net->process (block.data);
    }

    EXPECT_EQ (vantor::test::getHeapOperationCount() - before, 0);
    EXPECT_GT (sb.getWrapper().getRamp().stepsLeft, 0);
    // The last sample lies between the fully processed 0.5 and the dry 1.0, so both paths were
    // mixed. With a ramp weight w of about 0.814 it is 0.5 * w * w + (1 - w), about 0.517.
    EXPECT_LT (block.get (15, 8191), 1.0f);
    EXPECT_GT (block.get (15, 8191), 0.5f);
}
