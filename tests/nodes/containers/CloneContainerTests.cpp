// The clone container: its two parameters (the active count and its
// listeners, the mode, stored values limited to the ranges), its block
// processing in the three modes, the mirroring of edits between the clones,
// the structure check, the displayed clones and the graph's actions.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/containers/CloneNode.h"
#include "platform/dialogs/DialogSeam.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

using namespace nodalis;
using namespace nodalis::test;

namespace ids = nodalis::PropertyIds;

namespace
{
// n clones "c1" ... "cn", each a chain holding what makeChildren gives for
// its number.
juce::ValueTree cloneTree (int numClones, const std::function<juce::Array<juce::ValueTree> (int)>& makeChildren,
                           const juce::String& id = "clone")
{
    auto clone = node (id, "container.clone");
    juce::ValueTree nodes (ids::Nodes);

    for (int i = 1; i <= numClones; ++i)
    {
        auto chain = node ("c" + juce::String (i), "container.chain");
        juce::ValueTree children (ids::Nodes);

        // The callback gets the clone's number, counted from 1, so that it can give its nodes ids
        // that are unique in the network, such as "l2" in the second clone.
        for (auto c : makeChildren (i))
            children.appendChild (c, nullptr);

        chain.appendChild (children, nullptr);
        nodes.appendChild (chain, nullptr);
    }

    clone.appendChild (nodes, nullptr);
    return clone;
}

// One log node in each clone, "l1" upwards, so that a test can tell which clones a block, event or
// reset reached. A fill of 0.25 makes each clone put out 0.25, as the block cases below rely on.
juce::ValueTree logClones (int numClones, juce::var fill = {})
{
    return cloneTree (numClones, [fill] (int i) { return juce::Array<juce::ValueTree> { logNode ("l" + juce::String (i), fill) }; });
}

// The same scale in each clone keeps their structure equal and the result easy to work out: two
// clones at 0.5 run in turn make 0.2 of 0.8.
juce::ValueTree scaleClones (int numClones, double scale)
{
    return cloneTree (numClones, [scale] (int i) { return juce::Array<juce::ValueTree> { scaleNode ("s" + juce::String (i), scale) }; });
}

// A stored value for one of the clone's parameters.
void storeParameter (juce::ValueTree& clone, const juce::String& id, juce::var value)
{
    // Writes into the tree directly, before a network is built from it, so the value reaches the
    // container without passing through Parameter::setValueSync. It appends without looking for an
    // entry of the same id, so call it once for each parameter.
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, id, nullptr);
    p.setProperty (ids::Value, value, nullptr);
    clone.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (p, nullptr);
}

// Keeps each reported count in order, so that a test sees how often the listener was called as
// well as with what.
struct CountListener : public wrap::clone_manager::Listener
{
    void numClonesChanged (int n) override { counts.push_back (n); }
    std::vector<int> counts;
};

// Expects the container's id to be "clone", the default of cloneTree, and a parameter of that name
// to exist, since the result is dereferenced unchecked.
Parameter& cloneParameter (ContainerNetwork& net, const char* id) { return *net["clone"]->getParameterFromName (id); }

// Runs the message loop for 5 ms so that work posted to the message thread gets done. It has to be
// called on that thread.
void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }
} // namespace

//==============================================================================
TEST (CloneContainer, NumClonesBypassesAndSkipsTheClonesAboveIt)
{
    ContainerNetwork net (node ("root", "container.chain", { logClones (4) }));
    auto& clone = net.container<CloneNode> ("clone");
    CountListener listener;
    clone.getCloneManager().addListener (&listener);
    // Adding a listener reports the current count at once: 1, before the parameter has been set.
    EXPECT_EQ (listener.counts, (std::vector<int> { 1 }));

    cloneParameter (net, "SplitSignal").setValueSync (0.0);
    cloneParameter (net, "NumClones").setValueSync (2.0);
    net.prepare (44100.0, 32, 2);
    EXPECT_EQ (listener.counts, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (clone.getNumActiveClones(), 2);

    // With a count of 2, "c1" and "c2" are left running and "c3" and "c4" are bypassed.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ (net["c" + juce::String (i)]->isBypassed(), i > 2) << i;

    TestBlock block (2, 32);
    net->process (block.data);

    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ (net.log ("l" + juce::String (i)).blocks.size(), i <= 2 ? 1u : 0u) << i;

    // 0: every clone bypassed, one active.
    clone.setNumClones (0.0);
    EXPECT_EQ (clone.getNumActiveClones(), 1);

    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE (net["c" + juce::String (i)]->isBypassed()) << i;

    // A listener added twice is listed once and told the count each time.
    clone.getCloneManager().addListener (&listener);
    EXPECT_EQ (clone.getCloneManager().getNumListeners(), 1);
    // The four calls in order: 1 on being added, 2 from the parameter, 1 from the count of 0,
    // which still leaves one active, and 1 from being added again.
    EXPECT_EQ (listener.counts, (std::vector<int> { 1, 2, 1, 1 }));

    clone.getCloneManager().removeListener (&listener);
    EXPECT_EQ (clone.getCloneManager().getNumListeners(), 0);
}

// The parameter keeps the number asked for, while the active count is the smaller of that number
// and the clones present: 4 asked with 2 clones gives 2, and 3 once a third is appended.
TEST (CloneContainer, TheActiveCountNeverExceedsTheClones)
{
    ContainerNetwork net (node ("root", "container.chain", { logClones (2) }));
    auto& clone = net.container<CloneNode> ("clone");
    cloneParameter (net, "SplitSignal").setValueSync (0.0);
    net.prepare (44100.0, 32, 2);

    cloneParameter (net, "NumClones").setValueSync (4.0);
    EXPECT_EQ (clone.getNumActiveClones(), 2);
    TestBlock block (2, 32);
    net->process (block.data);
    EXPECT_EQ (net.log ("l1").blocks.size(), 1u);
    EXPECT_EQ (net.log ("l2").blocks.size(), 1u);

    // The value still asks for 4: a third clone runs too.
    auto third = node ("c3", "container.chain", { logNode ("l3") });
    // The network first makes the nodes for the new tree; appending that tree to the container's
    // node tree is what turns it into a clone.
    ASSERT_NE (net->createFromValueTree (false, third, true), nullptr);
    clone.getNodeTree().appendChild (third, nullptr);
    EXPECT_EQ (cloneParameter (net, "NumClones").getValue(), 4.0);
    EXPECT_EQ (clone.getNumActiveClones(), 3);
    EXPECT_FALSE (net["c3"]->isBypassed());

    net->process (block.data);
    EXPECT_EQ (net.log ("l3").blocks.size(), 1u);
}

// A count that stands at the maximum moves with it: 4 of 4 becomes 5 of 5 when a clone is added. A
// count below the maximum was chosen on purpose and stays, as 2 of 4 becomes 2 of 5.
TEST (CloneContainer, ACountThatFollowedTheClonesKeepsFollowing)
{
    struct Case
    {
        double numClones, expected;
    };

    for (const auto& c : { Case { 4.0, 5.0 }, Case { 2.0, 2.0 } })
    {
        ContainerNetwork net (node ("root", "container.chain", { logClones (4) }));
        auto& p = cloneParameter (net, "NumClones");
        // The upper end of the parameter's range is the number of clones in the tree, without any
        // preparation.
        EXPECT_EQ ((int) p.getTreeWithValue()[ids::MaxValue], 4);
        p.setValueSync (c.numClones);

        auto fifth = node ("c5", "container.chain", { logNode ("l5") });
        ASSERT_NE (net->createFromValueTree (false, fifth, true), nullptr);
        net.container<CloneNode> ("clone").getNodeTree().appendChild (fifth, nullptr);

        EXPECT_EQ ((int) p.getTreeWithValue()[ids::MaxValue], 5) << c.numClones;
        EXPECT_EQ (p.getValue(), c.expected) << c.numClones;
        EXPECT_EQ (net.container<CloneNode> ("clone").getNumActiveClones(), (int) c.expected);

        // And a removal lowers a following count again.
        net.container<CloneNode> ("clone").getNodeTree().removeChild (4, nullptr);
        // Index 4 was the fifth clone, so the following count drops from 5 back to 4, while the
        // chosen 2 is still 2.
        EXPECT_EQ (p.getValue(), c.numClones) << c.numClones;
    }
}

TEST (CloneContainer, SplitSignalAtItsCurrentModeOnlyWritesIsVertical)
{
    ContainerNetwork net (node ("root", "container.chain", { logClones (2) }));
    auto& clone = net.container<CloneNode> ("clone");
    net.prepare (44100.0, 32, 2);
    ASSERT_EQ (clone.getSplitMode(), 2) << "copy is the default";
    EXPECT_FALSE (clone.isVertical());

    // The starting number of rebuilds is read here, after the preparation, so that only what the
    // mode calls below cause is counted.
    const auto rebuilds = clone.getCloneManager().getNumRebuilds();
    // Sets the property by hand to a value that does not fit copy mode; otherwise the next call
    // would have nothing visible to correct.
    clone.getPropertyTree().getChildWithProperty (ids::ID, ids::IsVertical.toString()).setProperty (ids::Value, true, nullptr);
    ASSERT_TRUE (clone.isVertical());

    clone.setSplitSignal (2.0);
    EXPECT_FALSE (clone.isVertical());
    EXPECT_EQ (clone.getSplitMode(), 2);
    // The mode was 2 already, so the drawing direction is put right without touching the buffers.
    EXPECT_EQ (clone.getCloneManager().getNumRebuilds(), rebuilds);

    // Another mode rebuilds: serial needs no buffers and is drawn vertically.
    clone.setSplitSignal (0.0);
    EXPECT_TRUE (clone.isVertical());
    EXPECT_EQ (clone.getCloneManager().getNumRebuilds(), rebuilds + 1);
    EXPECT_EQ (clone.getCloneManager().getBufferSize(), 0);

    clone.setSplitSignal (1.0);
    // Two channels of 32 samples, the sizes given to prepare. Parallel mode needs this work buffer
    // but no saved input, unlike copy.
    EXPECT_EQ (clone.getCloneManager().getBufferSize(), 2 * 32);
    EXPECT_FALSE (clone.getCloneManager().hasInputCopy());
}

namespace
{
// Whether all of the count floats are 0 (true for no buffer).
bool allZero (const float* buffer, int count)
{
    // The null test sits in the loop condition, so a missing buffer gives true whatever the count
    // is. The cases below use this for modes that have one buffer or none.
    for (int i = 0; buffer != nullptr && i < count; ++i)
        if (buffer[i] != 0.0f)
            return false;

    return true;
}
} // namespace

TEST (CloneContainer, WorkBuffersFollowTheModeAndAreRebuiltZeroedOnlyOnAModeChangeOrPreparation)
{
    struct Case
    {
        int mode;
        bool workBuffer, inputCopy;
    };

    // Serial none, parallel one, copy two; each channels x block size.
    for (const auto& c : { Case { 0, false, false }, Case { 1, true, false }, Case { 2, true, true } })
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode));
        ContainerNetwork net (node ("root", "container.chain", { scaleClones (2, 0.5) }));
        auto& clone = net.container<CloneNode> ("clone");
        auto& buffers = clone.getCloneManager();
        cloneParameter (net, "NumClones").setValueSync (2.0);
        cloneParameter (net, "SplitSignal").setValueSync (c.mode);
        net.prepare (44100.0, 32, 2);

        // The size counts the floats of one buffer, 2 x 32 = 64, and is the same for the work
        // buffer and the input copy. Serial mode reports 0.
        const auto size = c.workBuffer ? 2 * 32 : 0;
        EXPECT_EQ (buffers.getBufferSize(), size);
        EXPECT_EQ (buffers.getWorkBuffer() != nullptr, c.workBuffer);
        EXPECT_EQ (buffers.getInputCopy() != nullptr, c.inputCopy);
        EXPECT_TRUE (allZero (buffers.getWorkBuffer(), size));
        EXPECT_TRUE (allZero (buffers.getInputCopy(), size));

        // Blocks, the count and the same mode again leave the buffers as
        // they are; "NumClones" leaves the mode, "SplitSignal" the count.
        const auto rebuilds = buffers.getNumRebuilds();
        TestBlock block (2, 32, 0.8f);
        net->process (block.data);
        cloneParameter (net, "NumClones").setValueSync (1.0);
        EXPECT_EQ (clone.getSplitMode(), c.mode);
        cloneParameter (net, "SplitSignal").setValueSync (c.mode);
        EXPECT_EQ (clone.getNumActiveClones(), 1);
        EXPECT_EQ (buffers.getNumRebuilds(), rebuilds);

        // Only copy mode has to save the input, as each clone starts from it. Seeing the 0.8 in
        // there also shows that the buffer is no longer zero, so the check after the next
        // preparation proves that it was cleared.
        if (c.inputCopy)
        {
            EXPECT_FALSE (allZero (buffers.getInputCopy(), size)) << "the block's input was saved";
        }

        // A preparation rebuilds them zeroed.
        net.prepare (44100.0, 32, 2);
        EXPECT_EQ (buffers.getNumRebuilds(), rebuilds + 1);
        EXPECT_TRUE (allZero (buffers.getWorkBuffer(), size));
        EXPECT_TRUE (allZero (buffers.getInputCopy(), size));

        // So does another mode, for its own set of buffers.
        net->process (block.data);
        // Steps to the next mode, 0 to 1, 1 to 2 and 2 to 0, so that each mode is also reached by
        // a change and not only by a preparation.
        const auto other = (c.mode + 1) % 3;
        cloneParameter (net, "SplitSignal").setValueSync (other);
        // Counted from the same starting number: one rebuild for the second preparation and one
        // for the new mode.
        EXPECT_EQ (buffers.getNumRebuilds(), rebuilds + 2);
        EXPECT_EQ (buffers.getInputCopy() != nullptr, other == 2);
        EXPECT_EQ (buffers.getBufferSize(), other > 0 ? 2 * 32 : 0);
        EXPECT_TRUE (allZero (buffers.getWorkBuffer(), buffers.getBufferSize()));
        EXPECT_TRUE (allZero (buffers.getInputCopy(), buffers.getBufferSize()));
    }
}

// Values outside the ranges are moved to the nearer end: -5 clones become 1 and 1.0e9 become 4,
// the number present, while mode 7 becomes 2 and -1 becomes 0. A text counts as one clone, and
// mode 1.5 ends up as 1.
TEST (CloneContainer, StoredValuesReachTheCallbacksWithinTheRanges)
{
    struct Case
    {
        juce::var numClones, splitSignal;
        int active, mode;
    };

    // NaN compares false with both ends of a range, so ordinary limiting would let it through. The
    // expected results are what a container starts with, one clone and copy mode.
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    for (const auto& c : { Case { -5.0, 7.0, 1, 2 }, Case { 1.0e9, -1.0, 4, 0 }, Case { nan, nan, 1, 2 },
                           Case { 3.0, 1.0, 3, 1 }, Case { "text", 1.5, 1, 1 } })
    {
        // The values are in the tree before the network exists, and nothing is set or prepared
        // afterwards, so the checks see what building the container alone makes of them.
        auto tree = logClones (4);
        storeParameter (tree, "NumClones", c.numClones);
        storeParameter (tree, "SplitSignal", c.splitSignal);
        ContainerNetwork net (node ("root", "container.chain", { tree }));
        auto& clone = net.container<CloneNode> ("clone");

        EXPECT_EQ (clone.getNumActiveClones(), c.active) << c.numClones.toString();
        EXPECT_EQ (clone.getSplitMode(), c.mode) << c.splitSignal.toString();

        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ (net["c" + juce::String (i)]->isBypassed(), i > c.active) << c.numClones.toString() << " " << i;
    }
}

//==============================================================================
TEST (CloneContainer, BlocksInTheThreeModes)
{
    // What each clone does with its block: halves and unity multiply it by 0.5 and 1, while silent
    // and quarterFill put out a constant 0 and 0.25.
    enum Clones
    {
        halves,
        unity,
        silent,
        quarterFill
    };

    // Worked from an input of 0.8: three halving clones in copy mode give 3 x 0.4 = 1.2, two
    // quarterFill clones in parallel give 0.8 + 0.25 + 0.25 = 1.3, and two halving clones in
    // serial give 0.8 x 0.5 x 0.5 = 0.2. Halving clones in parallel leave 0.8, since half of
    // silence is silence.
    struct Case
    {
        int mode;
        Clones clones;
        int numClones, numChannels;
        float input, expected;
    };

    // Copy sums the clones' outputs of the input; parallel adds their
    // outputs of silence to the input; serial runs them in turn.
    const Case cases[] = {
        { 2, halves, 2, 2, 0.8f, 0.8f },         { 2, unity, 2, 2, 0.8f, 1.6f },      { 2, unity, 1, 2, 0.8f, 0.8f },
        { 1, silent, 2, 2, 0.8f, 0.8f },         { 1, quarterFill, 2, 2, 0.0f, 0.5f }, { 1, quarterFill, 2, 2, 0.8f, 1.3f },
        { 1, halves, 2, 5, 0.8f, 0.8f },         { 0, halves, 2, 5, 0.8f, 0.2f },     { 1, quarterFill, 2, 1, 0.8f, 1.3f },
        { 2, halves, 3, 16, 0.8f, 1.2f },        { 2, halves, 2, 3, 0.8f, 0.8f },     { 0, halves, 2, 1, 0.8f, 0.2f },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree;

        switch (c.clones)
        {
            case halves: tree = scaleClones (c.numClones, 0.5); break;
            case unity: tree = scaleClones (c.numClones, 1.0); break;
            case silent: tree = logClones (c.numClones, 0.0); break;
            case quarterFill: tree = logClones (c.numClones, 0.25); break;
        }

        ContainerNetwork net (node ("root", "container.chain", { tree }));
        cloneParameter (net, "NumClones").setValueSync (c.numClones);
        cloneParameter (net, "SplitSignal").setValueSync (c.mode);
        net.prepare (44100.0, 64, c.numChannels);
        ASSERT_FALSE (net->getErrorList().hasErrors()) << net->getErrorList().getErrorMessageForNode (nullptr);

        TestBlock block (c.numChannels, 64, c.input);
        net->process (block.data);

        const auto label = "mode " + std::to_string (c.mode) + ", " + std::to_string (c.numClones) + " clones, "
                           + std::to_string (c.numChannels) + " channels";

        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            // The first and the last sample are compared, so a block that was processed only in
            // part would show. The tolerance covers the rounding of the float sums.
            EXPECT_NEAR (block.get (ch, 0), c.expected, 1.0e-6f) << label << ", channel " << ch;
            EXPECT_NEAR (block.get (ch, 63), c.expected, 1.0e-6f) << label << ", channel " << ch;
        }
    }
}

// All three clones are active by count, so it is the container's own bypass that keeps "l2" from
// getting the block.
TEST (CloneContainer, BypassedOnlyTheFirstCloneRunsAndFramesAreNotProcessed)
{
    ContainerNetwork net (node ("root", "container.chain", { logClones (3) }));
    cloneParameter (net, "NumClones").setValueSync (3.0);
    net.prepare (44100.0, 32, 2);
    net["clone"]->setBypassed (true);

    TestBlock block (2, 32);
    net->process (block.data);
    EXPECT_EQ (net.log ("l1").blocks.size(), 1u);
    EXPECT_TRUE (net.log ("l2").blocks.empty());

    // A single frame does not even reach the first clone, which did get the block above.
    std::array<float, 2> frame { 1.0f, 1.0f };
    net["clone"]->processStereoFrame (frame);
    EXPECT_EQ (net.log ("l1").frames, 0);

    // Events and resets reach the active clones.
    cloneParameter (net, "NumClones").setValueSync (2.0);
    // The container is still bypassed here, and with a count of 2 the third clone is the one that
    // must get neither the event nor the reset.
    auto e = noteAt (3);
    net["clone"]->handleEvent (e);
    // Earlier steps may already have reset the node, so the number is read just before the call
    // and compared with itself instead of with 0.
    const auto resets = net.log ("l3").resets;
    net["clone"]->reset();
    EXPECT_EQ (net.log ("l2").events.size(), 1u);
    EXPECT_TRUE (net.log ("l3").events.empty());
    EXPECT_EQ (net.log ("l3").resets, resets);
}

//==============================================================================
namespace
{
// Four clones: a source and a gain in each.
juce::ValueTree mirroredClones()
{
    // Each node's id carries the number of its clone, so a mirrored edit has to find its
    // counterparts by their position in the clone and not by an equal id.
    return cloneTree (4, [] (int i)
    {
        return juce::Array<juce::ValueTree> { node ("src" + juce::String (i), "test.source"), gainNode ("g" + juce::String (i), 1.0) };
    });
}
} // namespace

// The edit is made in the third clone, which shows that mirroring does not depend on starting from
// the first. The gain outside the container must keep its 1.0.
TEST (CloneContainer, AValueChangeReachesEveryCloneAndUndoesAtOnce)
{
    ContainerNetwork net (node ("root", "container.chain", { mirroredClones(), gainNode ("outside", 1.0) }));
    net->setUndoEnabled (true);
    // The edit and its mirrored copies have to fall into this one transaction: a single undo below
    // is expected to bring all four gains back to 1.0.
    net->getUndoManager()->beginNewTransaction();

    net["g3"]->getParameterFromName ("Gain")->setValueSync (0.3);

    for (int i = 1; i <= 4; ++i)
        EXPECT_DOUBLE_EQ (net["g" + juce::String (i)]->getParameterFromName ("Gain")->getValue(), 0.3) << i;

    EXPECT_DOUBLE_EQ (net["outside"]->getParameterFromName ("Gain")->getValue(), 1.0);

    EXPECT_TRUE (net->undo());

    for (int i = 1; i <= 4; ++i)
        EXPECT_DOUBLE_EQ (net["g" + juce::String (i)]->getParameterFromName ("Gain")->getValue(), 1.0) << i;

    // A display property goes along; a clone root's "Bypassed" does not.
    net["src2"]->getValueTree().setProperty (ids::Folded, true, nullptr);
    net["c1"]->getValueTree().setProperty (ids::Bypassed, true, nullptr);

    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_TRUE ((bool) net["src" + juce::String (i)]->getValueTree()[ids::Folded]) << i;
        EXPECT_EQ ((bool) net["c" + juce::String (i)]->getValueTree()[ids::Bypassed], i == 1) << i;
    }
}

// A mirrored connection is translated and not copied word for word: "src1" to "g1" becomes "src3"
// to "g3" in the third clone. Copied as it stands, it would make each source drive the first
// clone's gain.
TEST (CloneContainer, AConnectionInsideACloneIsMirroredToTheSamePosition)
{
    ContainerNetwork net (node ("root", "container.chain", { mirroredClones(), gainNode ("outside", 1.0) }));
    auto targets = [&] (int i) { return net["src" + juce::String (i)]->getValueTree().getChildWithName (ids::ModulationTargets); };

    targets (1).appendChild (connectionTree ("g1", "Gain"), nullptr);

    for (int i = 1; i <= 4; ++i)
    {
        ASSERT_EQ (targets (i).getNumChildren(), 1) << i;
        EXPECT_EQ (targets (i).getChild (0)[ids::NodeId].toString(), "g" + juce::String (i));
        EXPECT_EQ (targets (i).getChild (0)[ids::ParameterId].toString(), "Gain");
    }

    // Removing the connection in one clone removes its counterparts as well, so the clones stay
    // alike in both directions.
    targets (1).removeChild (0, nullptr);

    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ (targets (i).getNumChildren(), 0) << i;

    // A target outside the container, or none at all: nothing mirrored.
    targets (1).appendChild (connectionTree ("outside", "Gain"), nullptr);
    targets (1).appendChild (connectionTree ("nowhere", "Gain"), nullptr);
    // Both connections stay where they were made; they are just not passed on, as neither target
    // has a counterpart in the other clones.
    EXPECT_EQ (targets (1).getNumChildren(), 2);

    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ (targets (i).getNumChildren(), 0) << i;
}

//==============================================================================
TEST (CloneContainer, TheStructureCheckRecordsError22)
{
    struct Case
    {
        juce::ValueTree clone;
        const char* message;
    };

    // The third clone keeps its chain but loses the scale node in it, so it no longer has the
    // shape of the other two.
    auto fewer = scaleClones (3, 1.0);
    fewer.getChildWithName (ids::Nodes).getChild (2).getChildWithName (ids::Nodes).removeAllChildren (nullptr);

    // The scale nodes stand directly where the clones belong, without a chain around them.
    auto notContainer = node ("clone", "container.clone", { scaleNode ("s1", 1.0), scaleNode ("s2", 1.0) });

    for (auto& c : { Case { notContainer, "clone root element must be a container" }, Case { fewer, "clone doesn't match" } })
    {
        ContainerNetwork net (node ("root", "container.chain", { c.clone }));

        // The check runs at every change of the structure: here a third
        // clone like the second.
        auto nodes = net.container<CloneNode> ("clone").getNodeTree();
        // A copied tree brings its id along, so the copy gets one of its own before the network
        // makes a node for it.
        auto extra = nodes.getChild (1).createCopy();
        extra.setProperty (ids::ID, "x", nullptr);
        net->createFromValueTree (false, extra, false);
        nodes.appendChild (extra, nullptr);

        const auto errors = net.errorsOf ("clone");
        ASSERT_EQ (errors.size(), 1) << c.message;
        EXPECT_EQ (errors[0].code, 22);
        EXPECT_TRUE (net->getErrorList().getErrorMessageForNode (net["clone"]).contains (c.message))
            << net->getErrorList().getErrorMessageForNode (net["clone"]);
    }

    // Equal clones: no error.
    ContainerNetwork equal (node ("root", "container.chain", { scaleClones (3, 1.0) }));
    // Emptying the second clone makes the clones differ, which first records the error that the
    // repair below has to clear.
    equal.container<CloneNode> ("clone").getNodeTree().getChild (1).getChildWithName (ids::Nodes).removeChild (0, nullptr);
    EXPECT_EQ (equal.errorsOf ("clone").size(), 1);
    // The new node has another id than the one removed, and the error still goes away: the check
    // compares the kind and place of the nodes, not their ids.
    auto again = scaleNode ("again", 1.0);
    equal->createFromValueTree (false, again, true);
    equal.container<CloneNode> ("clone").getNodeTree().getChild (1).getChildWithName (ids::Nodes).appendChild (again, nullptr);
    EXPECT_TRUE (equal.errorsOf ("clone").isEmpty());
}

TEST (CloneContainer, ANewCloneContainerHoldsOneGreyChain)
{
    ContainerNetwork net (node ("root", "container.chain"));
    auto* clone = dynamic_cast<CloneNode*> (net->createAndAdd ("container.clone", "cl", "root").getObject());
    ASSERT_NE (clone, nullptr);

    EXPECT_TRUE ((bool) clone->getValueTree()[ids::ShowClones]);
    const auto nodes = clone->getNodeTree();
    ASSERT_EQ (nodes.getNumChildren(), 1);
    EXPECT_EQ (nodes.getChild (0)[ids::FactoryPath].toString(), "container.chain");
    EXPECT_EQ (nodes.getChild (0)[ids::ID].toString(), "cl_child");
    // Compared in 64 bits, because 0xff949494 is too large for a signed 32-bit integer.
    EXPECT_EQ ((juce::int64) nodes.getChild (0)[ids::NodeColour], (juce::int64) 0xff949494);
    EXPECT_EQ (clone->getNodeList().size(), 1);
    EXPECT_EQ (clone->getNumParameters(), 2);
    // The position of each name is the mode's number: 0 serial, 1 parallel, 2 copy.
    EXPECT_EQ (clone->getParameterFromName ("SplitSignal")->valueNames, juce::StringArray ({ "Serial", "Parallel", "Copy" }));
}

//==============================================================================
TEST (CloneContainer, DisplayedClonesWhileShowClonesIsOff)
{
    struct Case
    {
        const char* text;
        std::vector<int> shown;
    };

    ContainerNetwork net (node ("root", "container.chain", { scaleClones (4, 1.0) }));
    auto& clone = net.container<CloneNode> ("clone");
    EXPECT_TRUE (clone.isShowingClone (3)) << "all while ShowClones is on";
    clone.setShowClones (false);

    // The text counts clones from 1 and the expected indices count from 0, so "1;3-4" shows 0, 2
    // and 3. Semicolons and commas both separate, spaces around a dash are accepted, and 0 or
    // numbers above the last clone are passed over. When nothing usable is left, as in "3-2;9;x",
    // the first clone is shown.
    for (const auto& c : { Case { "1;3-4", { 0, 2, 3 } }, Case { "", { 0 } }, Case { "0, 2", { 1 } },
                           Case { "1-2000000000", { 0, 1, 2, 3 } }, Case { "3-2;9;x", { 0 } }, Case { "2 - 3", { 1, 2 } } })
    {
        // The time limit is there for "1-2000000000": the range has to be cut to the four clones
        // before it is walked, or setting the text would stall the caller.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        clone.getValueTree().setProperty (ids::DisplayedClones, c.text, nullptr);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 100.0) << c.text;

        std::vector<int> shown;

        // Asks for eight indices with only four clones, so that an index past the last one is also
        // seen to be not shown.
        for (int i = 0; i < 8; ++i)
            if (clone.isShowingClone (i))
                shown.push_back (i);

        EXPECT_EQ (shown, c.shown) << c.text;
    }
}

//==============================================================================
TEST (CloneContainer, DuplicateAppendsCopiesWithFreshIds)
{
    auto tree = cloneTree (1, [] (int)
    {
        auto src = node ("src", "test.source");
        // The source drives the gain of its own clone, which gives the copies a reference that has
        // to be renamed along with the ids.
        src.getOrCreateChildWithName (ids::ModulationTargets, nullptr).appendChild (connectionTree ("g", "Gain"), nullptr);
        return juce::Array<juce::ValueTree> { src, gainNode ("g", 1.0) };
    });

    struct Case
    {
        juce::String answer;
        int answerButton, added;
    };

    // The answer is the total wanted and not the number to add: "3 clones" is read as 3 and adds
    // 2, and "1" adds none. 300 is cut to a total of 128, so 127 are added. Button 0 cancels,
    // whatever the text says.
    for (const auto& c : { Case { "300", 1, 127 }, Case { "1", 1, 0 }, Case { "12", 0, 0 }, Case { "3 clones", 1, 2 } })
    {
        // A ValueTree refers to shared data, so without the copy the clones added in one case
        // would still be there in the next.
        ContainerNetwork net (node ("root", "container.chain", { tree.createCopy() }));
        auto& clone = net.container<CloneNode> ("clone");

        vantor::test::RecordingDialogs dialogs;
        // Declared after the dialogs it refers to, and therefore destroyed before them.
        const vantor::platform::ScopedDialogHandler scope (dialogs);
        dialogs.alertAnswers = { c.answerButton };
        // Types the answer into the window's text field, in place of a user.
        dialogs.onAlertWindow = [&] (juce::AlertWindow& w) { w.getTextEditor ("Name")->setText (c.answer); };

        EXPECT_EQ (clone.duplicateFirstClone(), c.added) << c.answer;
        ASSERT_EQ (dialogs.alerts.size(), 1u);
        EXPECT_EQ (dialogs.alerts[0].title, "Enter NumClones");

        const auto nodes = clone.getNodeTree();
        ASSERT_EQ (nodes.getNumChildren(), 1 + c.added) << c.answer;
        EXPECT_EQ (clone.getNodeList().size(), 1 + c.added);
        EXPECT_TRUE (net.errorsOf ("clone").isEmpty());

        // The variable has the name of the namespace alias, but lookup in front of :: ignores
        // variables, so ids::ID below still means the property.
        juce::StringArray ids;

        for (int i = 0; i < nodes.getNumChildren(); ++i)
        {
            const auto copy = nodes.getChild (i);
            const auto children = copy.getChildWithName (ids::Nodes);
            const auto src = children.getChild (0), gain = children.getChild (1);
            ids.addIfNotAlreadyThere (copy[ids::ID].toString());
            ids.addIfNotAlreadyThere (src[ids::ID].toString());
            ids.addIfNotAlreadyThere (gain[ids::ID].toString());

            // The copy's connection names the copy's own gain.
            EXPECT_EQ (src.getChildWithName (ids::ModulationTargets).getChild (0)[ids::NodeId].toString(), gain[ids::ID].toString())
                << i;
            EXPECT_NE (net[gain[ids::ID].toString()], nullptr) << i;
        }

        // Repeated ids were dropped while collecting, so the full number means that none occurs
        // twice: a chain, a source and a gain for each clone, 384 for 128 clones.
        EXPECT_EQ (ids.size(), 3 * nodes.getNumChildren()) << "every id fresh";

        // The count followed the clones.
        EXPECT_EQ (cloneParameter (net, "NumClones").getValue(), 1.0 + c.added);
    }
}

TEST (CloneContainer, DeleteKeepsTheFirstCloneAndDeletesTheOthersLater)
{
    ContainerNetwork net (node ("root", "container.chain", { scaleClones (3, 1.0) }));
    auto& clone = net.container<CloneNode> ("clone");
    net.prepare (44100.0, 32, 2);

    clone.removeAllButFirstClone();
    // The clones leave the tree and the node list at once, while the network still holds their
    // nodes until the message loop runs.
    EXPECT_EQ (clone.getNodeTree().getNumChildren(), 1);
    EXPECT_EQ (clone.getNodeList().size(), 1);
    EXPECT_NE (net["c3"], nullptr) << "deleted later, on the message thread";

    const vantor::test::Deadline deadline (10000);

    // Waits for the root of one removed clone and for the inner node of the other, so that both
    // levels are seen to go. The deadline ends the loop if they stay.
    while ((net["c2"] != nullptr || net["s3"] != nullptr) && ! deadline.hasPassed())
        pumpMessages();

    EXPECT_EQ (net["c2"], nullptr) << "the removed clones were deleted";
    EXPECT_EQ (net["s3"], nullptr);
    EXPECT_NE (net["c1"], nullptr);
    EXPECT_NE (net["s1"], nullptr);
    // The range shrinks with the clones, down to the single one left.
    EXPECT_EQ (cloneParameter (net, "NumClones").getTreeWithValue()[ids::MaxValue], juce::var (1));
}

//==============================================================================
// The count or mode a node sets from inside an event must not wait for the
// clone's locks: the network marks its thread on both event paths.
TEST (CloneContainer, BothEventPathsMarkTheProcessingThread)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("l") }));
    net.prepare (44100.0, 32, 2);
    EXPECT_FALSE (net->isProcessingOnCurrentThread());

    vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, 64, 100, 1);
    net->handleEvent (e);

    {
        const vantor::SpinReadWriteLock::ScopedRead sl (net->getProcessLock());
        // This path expects its caller to hold the read lock already, hence the scope around it,
        // which gives the lock back before the checks.
        net->handleEventWithReadLockHeld (e);
    }

    // The log node notes at each event whether the network reported processing on that thread,
    // which gives one true for each of the two paths.
    EXPECT_EQ (net.log ("l").eventsInsideProcessing, (std::vector<bool> { true, true }));
    // The mark has to be gone after the events, or later changes on this thread would be taken for
    // changes made while processing.
    EXPECT_FALSE (net->isProcessingOnCurrentThread());
}
