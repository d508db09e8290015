#pragma once

// The two families of container nodes. SerialNode: the children run one
// after another on the container's own signal (or one the container derives
// from it); ParallelNode: each child gets its own share of the signal. Both
// are a NodeBase and a NodeContainer; the concrete types (SerialContainers.h
// and the later ones) supply block, frame, event, reset and preparation.
//
// SerialNode has the node property "IsVertical" (default true): the
// vertical or horizontal layout of the container in the graph.
//
// SerialNode::DynamicSerialProcessor: what serial containers run their
// children with: the kernels of ContainerKernels.h over the container's
// child list (in order, on the caller's buffers, nothing copied).
//
// Graph rectangle: a locked container is a plain node (the node
// component's size rule for its parameters and locked area), except as
// the graph's root (getPositionAsRoot); an unlocked
// one takes NodeContainer::computeContainerBounds (vertical: "IsVertical"
// for serial containers, never for parallel ones nor for the clone
// container, whose clones stand side by side). Either passes through
// NodeBase::computeDisplayBounds (name width, fold, comment, error room).
//
// Threads: construction and the tree side on the thread that edits the
// network; the processor on the audio thread (it reads the child list,
// which only changes under the write side of the network's processing
// lock).

#include "nodes/containers/ContainerKernels.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/NodeProperty.h"

namespace nodalis
{

// The nearest integer, halves to the even one (2.5 gives 2, 3.5 gives 4);
// no number gives the fallback, values beyond the int range (infinities
// too) are limited to it. What the containers' index and size parameters
// read their values with.
int roundHalfToEven (double value, int fallback) noexcept;

// The steps that every container shares.
struct ContainerNodeBase : public NodeBase,
                           public NodeContainer
{
    ContainerNodeBase (DspNetwork* network, juce::ValueTree data);

    bool forEachNode (const std::function<bool (WeakPtr)>& f) override;
    bool isPolyphonic() const override { return NodeContainer::isPolyphonic(); }

    // 256 x 70 with a locked modulation node (getLockedModNode), else
    // 128 x 32;
    // nothing for an unlocked container.
    juce::Rectangle<int> getExtraComponentArea() const override;

    // The source names one of the container's parameters (read as text):
    // when that is a macro parameter, the target is added to its
    // "Connections" (ConnectionSourceManager::addTarget, which sets the
    // target's "Automated") and the connection object is returned; any
    // other source gives the void value.
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    // A locked container: a plain parameter node; a vertical serial one
    // (not a clone container): a SerialNodeComponent; the rest a
    // ParallelNodeComponent (nodes/editor/ContainerComponent.h). Message
    // thread.
    juce::Component* createComponent() override;

    // The rectangle of the container opened as the graph's root: the
    // container layout with its children, also when it is locked (a
    // locked container's inside is only shown that way).
    juce::Rectangle<int> getPositionAsRoot (juce::Point<int> topLeft) const;

protected:
    juce::Rectangle<int> getContainerPosition (bool vertical, juce::Point<int> topLeft) const;

    // Whether the children stand one below the other (serial containers
    // with "IsVertical" on).
    virtual bool hasVerticalLayout() const { return false; }
};

class SerialNode : public ContainerNodeBase
{
public:
    class DynamicSerialProcessor
    {
    public:
        void initialise (NodeBase* n) { container = dynamic_cast<NodeContainer*> (n); }

        void process (ProcessData& data) { kernels::processSerial (children(), data); }
        void processSplitByEvents (ProcessData& data) { kernels::processSplitByEvents (children(), data); }

        template <int B>
        void processInBlocks (ProcessData& data) { kernels::processInBlocks<B> (children(), data); }

        void processFrame (FrameData& frame) { kernels::processFrameSerial (children(), frame); }

        template <size_t N>
        void processFrame (std::array<float, N>& frame) { kernels::processFrameSerial (children(), frame); }

        void handleEvent (vantor::VantorEvent& e)
        {
            if (container != nullptr)
                container->forwardToNodes (e);
        }

        void reset()
        {
            if (container != nullptr)
                container->resetNodes();
        }

    private:
        const kernels::ChildList& children() const noexcept
        {
            return container != nullptr ? container->getNodeList() : noChildren;
        }

        // Made with the program, not at the first block: a function's static
        // would register its destructor (a heap call) on the audio thread.
        static const kernels::ChildList noChildren;

        NodeContainer* container = nullptr;
    };

    SerialNode (DspNetwork* network, juce::ValueTree data);

    // What most serial containers do: children in turn on the block and
    // the frame, every event to every child, every child reset.
    void prepare (PrepareSpecs specs) override { prepareNodes (specs); }
    void process (ProcessData& data) override { obj.process (data); }
    void processFrame (FrameData& frame) override { obj.processFrame (frame); }
    void handleEvent (vantor::VantorEvent& e) override { obj.handleEvent (e); }
    void reset() override { obj.reset(); }

    bool isVertical() const { return verticalProperty.getValue(); }

    // Stores "IsVertical" through the undo manager (none: without undo).
    void setVertical (bool shouldBeVertical, juce::UndoManager* um) { verticalProperty.storeValue (shouldBeVertical, um); }

    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override
    {
        return getContainerPosition (hasVerticalLayout(), topLeft);
    }

protected:
    bool hasVerticalLayout() const override { return isVertical(); }

    // Refuses more than 16 channels, then prepares the node base and the
    // children with the specs.
    void prepareNodes (PrepareSpecs specs);

    DynamicSerialProcessor obj;
    NodePropertyT<bool> verticalProperty;
};

class ParallelNode : public ContainerNodeBase
{
public:
    using ContainerNodeBase::ContainerNodeBase;

    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override
    {
        return getContainerPosition (false, topLeft);
    }
};

} // namespace nodalis
