/*
 * Runs a container's children side by side: summed, on separate channel groups, or one picked by
 * an index. The prepare methods set up what the audio calls later rely on, namely the split's two
 * scratch buffers, the channel ranges and the specs the children were prepared with, so they have
 * to run first. Blocks and frames are worked on through pointers into the caller's samples. The
 * branch's index is the one value here that crosses threads, and it is checked when read, not when
 * written.
 */
#include "nodes/containers/ParallelContainers.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeProfiler.h"
#include "core/compression/ValueTreeReader.h"
#include "frontend/events/VantorEvent.h"

#include <cmath>
#include <climits>

namespace nodalis
{

namespace ids = PropertyIds;

//==============================================================================
SplitNode::SplitNode (DspNetwork* network, juce::ValueTree data) : ParallelNode (network, data) { initListeners(); }

void SplitNode::prepare (PrepareSpecs specs)
{
    NodeContainer::checkChannelCount (specs.numChannels);
    NodeBase::prepare (specs);
    prepareContainer (specs);

    if (specs.blockSize > 0)
    {
        ensureBufferSize (inputCopy, specs, false);
        ensureBufferSize (workBuffer, specs, false);
    }
}

void SplitNode::process (ProcessData& data)
{
    const NodeProfiler profiler (this, data.numSamples);

    if (isBypassed() || inputCopy.isEmpty() || workBuffer.isEmpty())
        return;

    // The size handed over is the smaller of the two, so it holds for both scratch buffers.
    kernels::processSplit (getNodeList(), data,
                           { inputCopy.getRawDataPointer(), workBuffer.getRawDataPointer(),
                             juce::jmin (inputCopy.size(), workBuffer.size()) });
}

void SplitNode::processFrame (FrameData& frame)
{
    processAsMonoOrStereoFrame (*this, frame);
}

void SplitNode::processMonoFrame (std::array<float, 1>& frame)
{
    // Unlike process, this does not return early when bypassed: the state goes to the kernel as an
    // argument.
    kernels::processSplitFrame (getNodeList(), isBypassed(), frame);
}

void SplitNode::processStereoFrame (std::array<float, 2>& frame)
{
    kernels::processSplitFrame (getNodeList(), isBypassed(), frame);
}

void SplitNode::handleEvent (vantor::VantorEvent& e)
{
    if (! isBypassed())
        forwardToNodes (e);
}

//==============================================================================
MultiChannelNode::MultiChannelNode (DspNetwork* network, juce::ValueTree data) : ParallelNode (network, data)
{
    initListeners();
}

juce::Range<int> MultiChannelNode::getChannelRange (int childIndex) const noexcept
{
    return juce::isPositiveAndBelow (childIndex, (int) ranges.size()) ? ranges[(size_t) childIndex] : juce::Range<int>();
}

void MultiChannelNode::prepare (PrepareSpecs specs)
{
    // Error 27 of this node is taken off the list before the checks below can refuse the specs.
    if (auto* network = getRootNetwork())
        network->getErrorList().removeError (this, 27);

    const auto& children = getNodeList();
    const auto numChildren = children.size();

    // Comes before the general channel check, so 20 children on 18 channels give error 9 rather
    // than error 3. Past this point a container with children has at least one channel for each.
    if (numChildren > specs.numChannels)
        Error::throwError (9, numChildren, specs.numChannels);

    NodeContainer::checkChannelCount (specs.numChannels);

    // 5 channels for 2 children give 5 / 2 = 2 each, and channel 4 is left over. The test for
    // children avoids a division by zero.
    const auto channelsPerChild = juce::jmax (1, numChildren > 0 ? specs.numChannels / numChildren : 0);

    // The node itself is prepared with the full channel count; the specs are narrowed afterwards,
    // for the children only.
    NodeBase::prepare (specs);
    specs = storeContainerSpecs (specs);
    specs.numChannels = channelsPerChild;

    // Drops the ranges of children removed since the last preparation; an empty range means no
    // channels to processFrame and getChannelRange.
    ranges.fill ({});
    int first = 0;

    for (int i = 0; i < juce::jmin (numChildren, (int) ranges.size()); ++i)
    {
        if (NodeBase::Ptr child { children.getReference (i).get() })
            child->prepare (specs);

        // The end is exclusive: 4 channels for 2 children give {0, 2} and {2, 4}.
        ranges[(size_t) i] = { first, first + channelsPerChild };
        first += channelsPerChild;
    }
}

void MultiChannelNode::process (ProcessData& data)
{
    const NodeProfiler profiler (this, data.numSamples);

    std::array<float*, (size_t) NodeContainer::maxChannels> channels {};
    int first = 0;

    for (auto& c : getNodeList())
    {
        NodeBase::Ptr child { c.get() };

        if (child == nullptr)
            continue;

        const auto count = child->getLastSpecs().numChannels;

        // A child whose group does not fit the block is skipped and its channels stay as they are.
        // With groups of 2 on a 3-channel block, the second child would need 2 + 2 = 4 channels
        // and does not run.
        if (count > 0 && first + count <= juce::jmin (data.numChannels, NodeContainer::maxChannels))
        {
            // Only pointers are copied, so the child writes straight into the caller's samples.
            for (int ch = 0; ch < count; ++ch)
                channels[(size_t) ch] = data.channels[first + ch];

            ProcessData d;
            d.channels = channels.data();
            d.events = data.events;
            d.numEvents = data.numEvents;
            d.numSamples = data.numSamples;
            d.numChannels = count;
            child->process (d);
        }

        // Also moves past a child that was just skipped, so the ones after it keep their own
        // channels.
        first += juce::jmax (0, count);
    }
}

void MultiChannelNode::processFrame (FrameData& frame)
{
    const auto& children = getNodeList();

    for (int i = 0; i < juce::jmin (children.size(), (int) ranges.size()); ++i)
    {
        const auto range = ranges[(size_t) i];

        if (range.isEmpty() || range.getEnd() > frame.numChannels)
            continue;

        if (NodeBase::Ptr child { children.getReference (i).get() })
        {
            // A view into the frame, not a copy: range {2, 4} becomes a 2-channel frame that
            // starts at the third value.
            FrameData d { range.getLength(), frame.data + range.getStart() };
            child->processFrame (d);
        }
    }
}

void MultiChannelNode::handleEvent (vantor::VantorEvent& e)
{
    for (auto& c : getNodeList())
    {
        if (NodeBase::Ptr child { c.get() })
        {
            // What one child changes in the event reaches neither its siblings nor the caller.
            auto copy = e;
            child->handleEvent (copy);
        }
    }
}

//==============================================================================
namespace
{
void setBranchIndex (void* obj, double value)
{
    // The void pointer carries no type to check, so it has to be the BranchNode that
    // createInternalParameterList stored in the callback.
    static_cast<BranchNode*> (obj)->setIndex (value);
}
} // namespace

BranchNode::BranchNode (DspNetwork* network, juce::ValueTree data) : ParallelNode (network, data)
{
    initListeners (false);
    initFixedParameters();

    // Synchronous, so the range of "Index" is corrected within the call that changes the children.
    indexRangeListener.setCallback (getNodeTree(), vantor::valuetree::NotificationMode::Synchronous,
                                    [this] (juce::ValueTree, bool) { childrenChanged(); });
}

ParameterDataList BranchNode::createInternalParameterList()
{
    // The upper limit of 10 is only a starting value; childrenChanged replaces it once there are
    // two or more children.
    ParameterData p ("Index", { 0.0, 10.0, 1.0 });
    p.defaultValue = 0.0f;
    p.callback = { this, &setBranchIndex };

    ParameterDataList list;
    list.add (p);
    return list;
}

void BranchNode::setIndex (double value) noexcept
{
    // Relaxed order is enough because no other data is published along with the index. Any int may
    // be stored here; getSelectedChild does the range check.
    currentIndex.store (roundHalfToEven (value, 0), std::memory_order_relaxed);
}

NodeBase* BranchNode::getSelectedChild() const noexcept
{
    const auto& children = getNodeList();
    // Loaded once, so the check and the access use the same index even if the callback writes a
    // new one in between.
    const auto index = getCurrentIndex();
    return juce::isPositiveAndBelow (index, children.size()) ? children.getReference (index).get() : nullptr;
}

void BranchNode::childrenChanged()
{
    const auto numChildren = getNodeTree().getNumChildren();
    auto* index = getParameterFromName ("Index");

    if (numChildren <= 1 || index == nullptr)
        return;

    const auto maxIndex = numChildren - 1;
    // The limit is set before the value is compared with it: with 3 children it becomes 2, and an
    // index of 5 is then lowered to 2.
    index->getTreeWithValue().setProperty (ids::MaxValue, maxIndex, getUndoManager());

    if (index->getValue() > (double) maxIndex)
        index->setValueSync ((double) maxIndex);
}

void BranchNode::prepare (PrepareSpecs specs)
{
    NodeContainer::checkChannelCount (specs.numChannels);
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void BranchNode::process (ProcessData& data)
{
    if (isBypassed())
        return;

    if (NodeBase::Ptr child { getSelectedChild() })
        child->process (data);
}

void BranchNode::processFrame (FrameData& frame)
{
    if (NodeBase::Ptr child { getSelectedChild() })
        child->processFrame (frame);
}

void BranchNode::handleEvent (vantor::VantorEvent& e)
{
    if (NodeBase::Ptr child { getSelectedChild() })
        child->handleEvent (e);
}

} // namespace nodalis
