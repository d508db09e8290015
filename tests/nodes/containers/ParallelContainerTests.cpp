// The parallel containers: split (the sum of its children on one input,
// bypassed children left out of blocks but not of frames), multi (a group of
// channels per child, error 9 for more children than channels, an event
// copy per child) and branch (the child that "Index" selects, halves
// rounded to even, "MaxValue" following the children).

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/containers/ParallelContainers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace nodalis;
using namespace nodalis::test;

namespace ids = nodalis::PropertyIds;

// Each case builds a fresh network, and "expected" is the factor left on the input. Both children
// give 0.5 + 0.25 = 0.75, so 0.8 becomes 0.6. With both bypassed the factor is 1: the input passes
// instead of turning silent.
TEST (SplitContainer, SumsTheChildrenThatAreNotBypassed)
{
    struct Case
    {
        bool firstBypassed, secondBypassed;
        float expected;
    };

    for (const auto& c : { Case { false, false, 0.75f }, Case { true, false, 0.25f }, Case { false, true, 0.5f },
                           Case { true, true, 1.0f } })
    {
        ContainerNetwork net (node ("root", "container.split", { scaleNode ("a", 0.5), scaleNode ("b", 0.25) }));
        net.prepare (44100.0, 64, 2);
        net["a"]->setBypassed (c.firstBypassed);
        net["b"]->setBypassed (c.secondBypassed);

        TestBlock block (2, 64, 0.8f);
        net->process (block.data);
        EXPECT_FLOAT_EQ (block.get (0, 0), 0.8f * c.expected) << c.firstBypassed << c.secondBypassed;
        EXPECT_FLOAT_EQ (block.get (1, 63), 0.8f * c.expected) << c.firstBypassed << c.secondBypassed;
    }
}

TEST (SplitContainer, WithoutBuffersOrWhileBypassedTheBlockPasses)
{
    // Prepared with a block size of 0 its buffers were never made.
    ContainerNetwork net (node ("root", "container.split", { scaleNode ("a", 0.5), scaleNode ("b", 0.25) }));
    net.prepare (44100.0, 0, 2);
    TestBlock empty (2, 64, 0.8f);
    // The node is called directly, so the result does not depend on what the network does with a
    // block longer than its preparation.
    net["root"]->process (empty.data);
    EXPECT_EQ (empty.get (0, 0), 0.8f);
    EXPECT_EQ (empty.get (1, 63), 0.8f);

    // A real block size gives the container its buffers, so that the bypass is the only reason
    // left for the block to pass.
    net.prepare (44100.0, 64, 2);
    net["root"]->setBypassed (true);
    TestBlock bypassed (2, 64, 0.8f);
    net->process (bypassed.data);
    EXPECT_EQ (bypassed.get (0, 5), 0.8f);

    // More than 16 channels: error 3, as every container.
    try
    {
        // Calling the node itself lets the exception reach the test. A preparation that goes
        // through the network ends up in its error list instead.
        net["root"]->prepare ({ 44100.0, 64, 17, nullptr });
        ADD_FAILURE() << "17 channels taken";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, 3);
    }
}

TEST (SplitContainer, FramesReachEveryChildAndEventsUnlessBypassed)
{
    ContainerNetwork net (node ("root", "container.split", { scaleNode ("a", 0.5), scaleNode ("b", 0.25), logNode ("c", 0.0) }));
    net.prepare (44100.0, 64, 2);
    // Frames ignore this bypass: the 0.5 of "a" is still part of the sums below.
    net["a"]->setBypassed (true);

    // The log node adds its input (it does not write frames).
    std::array<float, 2> stereo { 1.0f, 2.0f };
    net["root"]->processStereoFrame (stereo);
    EXPECT_FLOAT_EQ (stereo[0], 0.5f + 0.25f + 1.0f);
    EXPECT_FLOAT_EQ (stereo[1], 2.0f * 1.75f);

    std::array<float, 1> mono { 1.0f };
    net["root"]->processMonoFrame (mono);
    EXPECT_FLOAT_EQ (mono[0], 1.75f);
    // One stereo and one mono frame make two: the log counts frames, not channels.
    EXPECT_EQ (net.log ("c").frames, 2);

    ContainerNetwork events (node ("root", "container.split", { logNode ("a"), logNode ("b") }));
    events.prepare (44100.0, 64, 2);
    auto e = noteAt (7);
    events["root"]->handleEvent (e);
    // The step list is shared by the log nodes, so it shows the order across children as well as
    // the fact that both were reached.
    EXPECT_EQ (probeSteps(), (std::vector<std::string> { "a:event7", "b:event7" }));

    events["root"]->setBypassed (true);
    events["root"]->handleEvent (e);
    // Still the two steps from before: the bypassed container handed the second event to neither
    // child.
    EXPECT_EQ (probeSteps().size(), 2u);
}

// The group size is the channel count divided by the child count, rounded down. 4 channels for 3
// children give 1 each and 5 for 2 give 2 each. In both cases the last channel belongs to no child
// and keeps its 1.0.
TEST (MultiContainer, GivesEachChildItsChannelsAndPassesTheRest)
{
    struct Case
    {
        int numChildren, numChannels;
        std::vector<float> expected;
        int channelsPerChild;
    };

    for (const auto& c : { Case { 3, 4, { 0.5f, 0.5f, 0.5f, 1.0f }, 1 }, Case { 2, 5, { 0.5f, 0.5f, 0.5f, 0.5f, 1.0f }, 2 },
                           Case { 1, 2, { 0.5f, 0.5f }, 2 } })
    {
        auto root = node ("root", "container.multi");
        juce::ValueTree nodes (ids::Nodes);

        for (int i = 0; i < c.numChildren; ++i)
        {
            // Wrapping the two nodes in a chain makes them one child of the container, so the
            // scaler and the log work on the same group of channels.
            auto chain = node ("c" + juce::String (i), "container.chain", { scaleNode ("s" + juce::String (i), 0.5), logNode ("l" + juce::String (i)) });
            nodes.appendChild (chain, nullptr);
        }

        root.appendChild (nodes, nullptr);
        ContainerNetwork net (root);
        net.prepare (44100.0, 32, c.numChannels);
        ASSERT_TRUE (net.errorsOf ("root").isEmpty()) << c.numChildren;

        TestBlock block (c.numChannels, 32, 1.0f);
        net->process (block.data);

        for (int ch = 0; ch < c.numChannels; ++ch)
            EXPECT_FLOAT_EQ (block.get (ch, 31), c.expected[(size_t) ch]) << c.numChildren << " children, channel " << ch;

        for (int i = 0; i < c.numChildren; ++i)
        {
            EXPECT_EQ (net.log ("l" + juce::String (i)).prepares.back().numChannels, c.channelsPerChild) << i;
            // The end of the range is exclusive: with 2 children on 5 channels, child 1 has 2 to
            // 4, that is channels 2 and 3.
            EXPECT_EQ (net.container<MultiChannelNode> ("root").getChannelRange (i),
                       juce::Range<int> (i * c.channelsPerChild, (i + 1) * c.channelsPerChild));
        }
    }

    // Frames: each child its range of the frame.
    ContainerNetwork net (node ("root", "container.multi", { scaleNode ("a", 0.5), scaleNode ("b", 0.25) }));
    net.prepare (44100.0, 32, 2);
    float values[2] = { 1.0f, 1.0f };
    // The frame refers to the array, so the results are read from "values" itself.
    FrameData frame { 2, values };
    net["root"]->processFrame (frame);
    EXPECT_FLOAT_EQ (values[0], 0.5f);
    EXPECT_FLOAT_EQ (values[1], 0.25f);
}

TEST (MultiContainer, MoreChildrenThanChannelsIsError9AndPreparesNone)
{
    auto children = node ("multi", "container.multi",
                          { logNode ("a"), logNode ("b"), logNode ("c"), logNode ("d"), logNode ("e") });
    // The container sits inside a chain, and the error is still filed under the id of the node
    // that failed.
    ContainerNetwork net (node ("root", "container.chain", { children }));
    net.prepare (44100.0, 32, 4);

    const auto errors = net.errorsOf ("multi");
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0].code, 9);
    EXPECT_EQ (DspNetwork::NodeErrorList::getErrorMessage (errors[0]), "**Number of child nodes (5) exceed channels (4).");

    // Not even the first four are prepared, although there would be a channel for each: the counts
    // are compared before the first child is touched.
    for (const auto* id : { "a", "b", "c", "d", "e" })
        EXPECT_TRUE (net.log (id).prepares.empty()) << id;
}

TEST (MultiContainer, EachChildGetsTheEventAsItArrived)
{
    auto second = logNode ("b");
    // This child rewrites the note of the event it is handed. Were one event object passed along
    // the row, "c" would log 20 instead of 64.
    second.setProperty ("SetNote", 20, nullptr);
    ContainerNetwork net (node ("root", "container.multi", { logNode ("a"), second, logNode ("c") }));
    net.prepare (44100.0, 32, 3);

    vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, 64, 100, 1);
    net["root"]->handleEvent (e);
    EXPECT_EQ (net.log ("a").notes, (std::vector<int> { 64 }));
    EXPECT_EQ (net.log ("b").notes, (std::vector<int> { 64 }));
    EXPECT_EQ (net.log ("c").notes, (std::vector<int> { 64 })) << "the third child got the second one's change";
    // The caller's event keeps its note too, as the change happened on a copy.
    EXPECT_EQ (e.getNoteNumber(), 64);
}

namespace
{
// Three different factors, so a block of ones shows by its output which child ran: 0.1, 0.2 or
// 0.3.
juce::ValueTree branchOfThree()
{
    return node ("root", "container.branch", { scaleNode ("a", 0.1), scaleNode ("b", 0.2), scaleNode ("c", 0.3) });
}
} // namespace

TEST (BranchContainer, TheIndexCallbackRoundsHalvesToEven)
{
    ContainerNetwork net (branchOfThree());
    net.prepare (44100.0, 16, 1);
    auto& branch = net.container<BranchNode> ("root");
    auto* index = branch.getParameterFromName ("Index");
    ASSERT_NE (index, nullptr);
    // The highest index, not the number of children: three children give 2.
    EXPECT_EQ ((int) index->getTreeWithValue()[ids::MaxValue], 2);

    struct Case
    {
        double value;
        // Halves go to the even neighbour: 1.5 and 2.5 both select 2, 0.5 selects 0 and 3.5
        // selects 4. Rounding halves up would give 3 for 2.5 and 1 for 0.5.
        int selected;
        float output;
    };

    // Index 3 and -1 name no child: the block passes. A value that is no
    // finite number never reaches the callback: the index stays.
    for (const auto& c : { Case { 0.4, 0, 0.1f }, Case { 1.5, 2, 0.3f }, Case { 2.5, 2, 0.3f }, Case { 3.5, 4, 1.0f },
                           Case { -1.0, -1, 1.0f }, Case { 0.5, 0, 0.1f }, Case { std::nan (""), 0, 0.1f },
                           Case { HUGE_VAL, 0, 0.1f }, Case { -HUGE_VAL, 0, 0.1f },
                           // Beyond the children on either side, however far: none.
                           Case { 1.0e300, INT_MAX, 1.0f }, Case { -1.0e300, INT_MIN, 1.0f } })
    {
        // The cases share one network and depend on their order. The value 0.5 leaves index 0, and
        // the NaN and the two infinities after it must find that 0 unchanged. The finite 1.0e300
        // does reach the callback and is limited to INT_MAX, since converting it to int directly
        // would be undefined.
        index->getDynamicParameter()->call (c.value);
        EXPECT_EQ (branch.getCurrentIndex(), c.selected) << c.value;

        TestBlock block (1, 16, 1.0f);
        net->process (block.data);
        EXPECT_FLOAT_EQ (block.get (0, 15), c.output) << c.value;
    }
}

TEST (BranchContainer, RemovingTheSelectedLastChildLowersTheIndex)
{
    ContainerNetwork net (branchOfThree());
    auto* index = net["root"]->getParameterFromName ("Index");
    index->setValueSync (2.0);
    EXPECT_EQ (net.container<BranchNode> ("root").getCurrentIndex(), 2);

    auto nodes = net.container<BranchNode> ("root").getNodeTree();
    // Removing index 2 leaves the children 0 and 1. The maximum drops to 1, and the stored value
    // of 2 has to follow it, as does the index the container runs.
    nodes.removeChild (2, nullptr);
    EXPECT_EQ ((int) index->getTreeWithValue()[ids::MaxValue], 1);
    EXPECT_EQ (index->getValue(), 1.0);
    EXPECT_EQ (net.container<BranchNode> ("root").getCurrentIndex(), 1);

    // With one child left nothing is corrected.
    nodes.removeChild (1, nullptr);
    EXPECT_EQ ((int) index->getTreeWithValue()[ids::MaxValue], 1);
    EXPECT_EQ (index->getValue(), 1.0);
}

TEST (BranchContainer, PreparesEveryChildButOnlyTheSelectedOneRuns)
{
    ContainerNetwork net (node ("root", "container.branch", { logNode ("a"), logNode ("b"), logNode ("c") }));
    // Selected before the preparation, so the loop below shows that "a" and "c" are prepared and
    // reset without being chosen. A later change of the index then finds them ready.
    net["root"]->getParameterFromName ("Index")->setValueSync (1.0);
    net.prepare (44100.0, 16, 2);

    for (const auto* id : { "a", "b", "c" })
    {
        EXPECT_EQ (net.log (id).prepares.size(), 1u) << id;
        EXPECT_GE (net.log (id).resets, 1) << id;
    }

    TestBlock block (2, 16);
    net->process (block.data);
    auto e = noteAt (2);
    net["root"]->handleEvent (e);
    float values[2] = { 1.0f, 1.0f };
    FrameData frame { 2, values };
    net["root"]->processFrame (frame);

    // A block, an event and a frame have gone in by now. The two children that are not selected
    // must have seen none of them.
    for (const auto* id : { "a", "c" })
    {
        EXPECT_TRUE (net.log (id).blocks.empty()) << id;
        EXPECT_TRUE (net.log (id).events.empty()) << id;
        EXPECT_EQ (net.log (id).frames, 0) << id;
    }

    EXPECT_EQ (net.log ("b").blocks.size(), 1u);
    EXPECT_EQ (net.log ("b").events.size(), 1u);
    EXPECT_EQ (net.log ("b").frames, 1);

    // Bypassed: blocks pass, events and frames still reach the child.
    net["root"]->setBypassed (true);
    net->process (block.data);
    net["root"]->handleEvent (e);
    // The block count stays at 1 while the event count below rises to 2: the bypass holds back
    // blocks, not events.
    EXPECT_EQ (net.log ("b").blocks.size(), 1u);
    EXPECT_EQ (net.log ("b").events.size(), 2u);
}
