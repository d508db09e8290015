#pragma once

// The parallel containers of the "container" library:
//
//   split   every child that is not bypassed runs on the same input, the
//           outputs summed (no such child: the block passes); nothing
//           while bypassed or before a preparation with a block size
//           above 0. Frames of 1 or 2 channels: every child takes part,
//           bypassed or not. Events reach every child in order unless the
//           split is bypassed.
//   multi   each child gets its own group of channels: channel count /
//           number of children (at least 1), in child order; channels left
//           over pass unchanged. More children than channels is error 9
//           (none of them is prepared then). Each child gets its own copy
//           of an event. Its own bypass state is not consulted.
//   branch  only the child that "Index" selects runs (blocks unless
//           bypassed; frames and events always); an index outside the
//           children selects nothing and the block passes. Every child is
//           prepared and reset whichever is selected. With more than one
//           child, "Index"'s "MaxValue" follows the child count and a
//           larger value is lowered to it.
//
// The branch's index callback rounds halves to even (2.5 selects 2, 3.5
// selects 4); a value that is no number selects child 0, an infinite one
// (like any beyond the children) none.
//
// All three refuse more than 16 channels (error 3) and reset every child.
//
// Threads: construction and the tree on the thread that edits the network;
// prepare where the network is prepared; blocks, frames, events and reset
// on the audio thread. The branch index is an atomic that the parameter's
// callback writes from any thread; the "MaxValue" correction runs on the
// thread that changes the children. Buffers are allocated in prepare only.

#include "nodes/containers/SerialNode.h"

#include <atomic>

namespace nodalis
{

class SplitNode : public ParallelNode
{
public:
    SplitNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "split"; }
    juce::String getNodeDescription() const override { return "Processes each node independently and sums up the output."; }

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override;
    void processMonoFrame (std::array<float, 1>& frame) override;
    void processStereoFrame (std::array<float, 2>& frame) override;
    void handleEvent (vantor::VantorEvent& e) override;
    void reset() override { resetNodes(); }

private:
    juce::Array<float> inputCopy, workBuffer;
};

class MultiChannelNode : public ParallelNode
{
public:
    MultiChannelNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "multi"; }
    juce::String getNodeDescription() const override { return "Process every channel with a different child node"; }

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override;
    void handleEvent (vantor::VantorEvent& e) override;
    void reset() override { resetNodes(); }

    // The channels of child i ({first, end}; empty when it has none).
    juce::Range<int> getChannelRange (int childIndex) const noexcept;

private:
    std::array<juce::Range<int>, (size_t) NodeContainer::maxChannels> ranges {};
};

class BranchNode : public ParallelNode
{
public:
    BranchNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "branch"; }
    juce::String getNodeDescription() const override { return "Processes a single child based on the branch index"; }

    bool hasFixedParameters() const override { return true; }
    ParameterDataList createInternalParameterList() override;

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override;
    void handleEvent (vantor::VantorEvent& e) override;
    void reset() override { resetNodes(); }

    // The "Index" callback: the value rounded to the nearest integer
    // (halves to even) becomes the selected child.
    void setIndex (double value) noexcept;
    int getCurrentIndex() const noexcept { return currentIndex.load (std::memory_order_relaxed); }

private:
    // The selected child, or null.
    NodeBase* getSelectedChild() const noexcept;
    void childrenChanged();

    std::atomic<int> currentIndex { 0 };
    vantor::valuetree::ChildListener indexRangeListener;
};

} // namespace nodalis
