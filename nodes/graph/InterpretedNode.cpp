/*
 * Forwards the network's calls to a wrapped OpaqueNode for three kinds of graph node, with small
 * shared helpers for errors, addresses and parameter lists. Audio calls test the bypass flag where
 * the node has one, call the object, and in the modulation node then pass on a fresh modulation
 * value. Preparation clears the node's old errors, runs the object's and the base's prepare, and
 * turns a thrown Error into an entry in the network's error list, so the exception doesn't reach
 * the caller. The wrapped object's address also serves the cable node, whose output holder is
 * looked up from it.
 */
#include "nodes/graph/InterpretedNode.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeProfiler.h"
#include "frontend/controller/MainController.h"

namespace nodalis
{

namespace
{
// Removes the node's old errors (all codes but 14 and 17).
void clearErrors (NodeBase& node)
{
    if (auto* n = node.getRootNetwork())
        n->getErrorList().removeError (&node, 27);
}

// Without a root network there is no list to write to and the error is dropped.
void recordError (NodeBase& node, const Error& e)
{
    if (auto* n = node.getRootNetwork())
        n->getErrorList().addError (&node, e);
}

// An override address, when set, takes precedence over the opaque node's own object, so callers
// that cast the result reach the overriding object.
void* addressOf (const OpaqueNode& o)
{
    return o.objectOverride != nullptr ? o.objectOverride : o.getObjectPtr();
}

// Fills a new list on each call, so a caller may change the result without touching the node.
ParameterDataList declarationsOf (const OpaqueNode& o)
{
    ParameterDataList list;
    o.fillParameterList (list);
    return list;
}
} // namespace

//==============================================================================
InterpretedNode::InterpretedNode (DspNetwork* n, juce::ValueTree nodeTree)
    : WrapperNode (n, nodeTree),
      InterpretedNodeBase (static_cast<WrapperNode&> (*this))
{
}

InterpretedNode::~InterpretedNode() = default;

void InterpretedNode::process (ProcessData& d)
{
    // Constructed ahead of the bypass test and alive until the function returns, so a bypassed
    // block passes through the profiler as well.
    const NodeProfiler profiler (this, d.numSamples);

    if (! obj.isBypassed())
        getOpaqueNode().process (d);
}

void InterpretedNode::prepare (PrepareSpecs specs)
{
    // Must come before the object's prepare: run later, it could remove the error this very
    // preparation records.
    clearErrors (*this);

    // The node base's prepare runs also after a refusal: the parameters
    // keep their values.
    try
    {
        getOpaqueNode().prepare (specs);
    }
    catch (const Error& e)
    {
        // Only Error is caught; an exception of another type leaves prepare and skips the base
        // call below.
        recordError (*this, e);
    }

    NodeBase::prepare (specs);
}

void InterpretedNode::processFrame (FrameData& frame)
{
    if (! obj.isBypassed())
        getOpaqueNode().processFrame (frame);
}

void InterpretedNode::processMonoFrame (std::array<float, 1>& frame)
{
    if (! obj.isBypassed())
        getOpaqueNode().processMonoFrame (frame);
}

void InterpretedNode::processStereoFrame (std::array<float, 2>& frame)
{
    if (! obj.isBypassed())
        getOpaqueNode().processStereoFrame (frame);
}

void InterpretedNode::handleEvent (vantor::VantorEvent& e)
{
    getOpaqueNode().handleEvent (e);
}

void InterpretedNode::reset()
{
    if (! obj.isBypassed())
        getOpaqueNode().reset();
}

void InterpretedNode::setBypassed (bool shouldBeBypassed)
{
    NodeBase::setBypassed (shouldBeBypassed);
    // This flag is the one the audio callbacks here test, so the base call alone would not silence
    // the object. It takes a parameter value, hence 1.0 and 0.0 on either side of the 0.5
    // threshold.
    obj.setBypassed (shouldBeBypassed ? 1.0 : 0.0);
}

void InterpretedNode::connectToRuntimeTargets (bool shouldAdd)
{
    if (auto* n = getRootNetwork())
        if (auto* mc = n->getMainController())
            getOpaqueNode().connectToRuntimeTargets (*mc, shouldAdd);
}

ParameterDataList InterpretedNode::getDeclaredParameters() const
{
    return declarationsOf (getOpaqueNode());
}

void* InterpretedNode::getWrappedObject() const
{
    return addressOf (getOpaqueNode());
}

//==============================================================================
InterpretedModNode::InterpretedModNode (DspNetwork* n, juce::ValueTree nodeTree)
    : ModulationSourceNode (n, nodeTree),
      InterpretedNodeBase (static_cast<WrapperNode&> (*this))
{
}

InterpretedModNode::~InterpretedModNode() = default;

void InterpretedModNode::process (ProcessData& d)
{
    const NodeProfiler profiler (this, d.numSamples);

    if (! obj.isBypassed())
    {
        getOpaqueNode().process (d);
        // Inside the bypass test, so a bypassed block sends no modulation value.
        getWrapperType().checkModulation();
    }
}

void InterpretedModNode::prepare (PrepareSpecs specs)
{
    try
    {
        clearErrors (*this);
        ModulationSourceNode::prepare (specs);
        getOpaqueNode().prepare (specs);
    }
    catch (const Error& e)
    {
        recordError (*this, e);
    }
}

void InterpretedModNode::processFrame (FrameData& frame)
{
    // Frames with other channel counts are left as they are and send no modulation: a 4-channel
    // frame returns here, while InterpretedNode would forward it.
    if (obj.isBypassed() || (frame.numChannels != 1 && frame.numChannels != 2))
        return;

    getOpaqueNode().processFrame (frame);
    getWrapperType().checkModulation();
}

void InterpretedModNode::processMonoFrame (std::array<float, 1>& frame)
{
    if (obj.isBypassed())
        return;

    getOpaqueNode().processMonoFrame (frame);
    getWrapperType().checkModulation();
}

void InterpretedModNode::processStereoFrame (std::array<float, 2>& frame)
{
    if (obj.isBypassed())
        return;

    getOpaqueNode().processStereoFrame (frame);
    getWrapperType().checkModulation();
}

void InterpretedModNode::handleEvent (vantor::VantorEvent& e)
{
    getOpaqueNode().handleEvent (e);
    // No bypass test guards this, so an event is the one callback here through which a bypassed
    // node can still send a value.
    getWrapperType().checkModulation();
}

void InterpretedModNode::reset()
{
    if (obj.isBypassed())
        return;

    getOpaqueNode().reset();
    getWrapperType().checkModulation();
}

void InterpretedModNode::setBypassed (bool shouldBeBypassed)
{
    NodeBase::setBypassed (shouldBeBypassed);
    obj.setBypassed (shouldBeBypassed ? 1.0 : 0.0);
}

ParameterDataList InterpretedModNode::getDeclaredParameters() const
{
    return declarationsOf (getOpaqueNode());
}

void* InterpretedModNode::getWrappedObject() const
{
    return addressOf (getOpaqueNode());
}

//==============================================================================
InterpretedCableNode::InterpretedCableNode (DspNetwork* n, juce::ValueTree nodeTree)
    : ModulationSourceNode (n, nodeTree),
      InterpretedNodeBase (static_cast<WrapperNode&> (*this))
{
}

InterpretedCableNode::~InterpretedCableNode() = default;

void InterpretedCableNode::process (ProcessData& d)
{
    // Unlike the other two nodes, opens no profiler scope and has no bypass flag to test.
    getOpaqueNode().process (d);
}

void InterpretedCableNode::prepare (PrepareSpecs specs)
{
    try
    {
        clearErrors (*this);
        getOpaqueNode().prepare (specs);
        ModulationSourceNode::prepare (specs);
    }
    catch (const Error& e)
    {
        recordError (*this, e);
    }
}

void InterpretedCableNode::processFrame (FrameData& frame)
{
    // An empty frame has no first sample to read.
    if (frame.numChannels < 1)
        return;

    // The mono callback needs a one-element array, so the first channel is copied out and back.
    // With a frame of 0.5 and 0.2 the object sees only 0.5, its result replaces that sample, and
    // 0.2 stays.
    std::array<float, 1> f { frame.data[0] };
    getOpaqueNode().processMonoFrame (f);
    frame.data[0] = f[0];
}

void InterpretedCableNode::handleEvent (vantor::VantorEvent& e)
{
    getOpaqueNode().handleEvent (e);
}

ParameterDataList InterpretedCableNode::getDeclaredParameters() const
{
    return declarationsOf (getOpaqueNode());
}

void* InterpretedCableNode::getWrappedObject() const
{
    return addressOf (getOpaqueNode());
}

// Looks the holder up from the object's current address on each call instead of storing it.
// Callers must expect null, both before the accessor is set and while there is no object.
parameter::dynamic_base_holder* InterpretedCableNode::getModulationOutput()
{
    if (outputAccessor == nullptr)
        return nullptr;

    auto* object = getWrappedObject();
    return object != nullptr ? outputAccessor (object) : nullptr;
}

} // namespace nodalis
