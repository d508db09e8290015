#include "nodes/core/NodeBase.h"
#include "nodes/core/NodeTypeRegistry.h"

namespace nodalis
{

mothernode::~mothernode()
{
    masterReference.clear();
}

polyphonic_base::polyphonic_base (const juce::Identifier& nodeId)
{
    NodeTypeRegistry::addNodeId (nodeId.toString(), "IsPolyphonic");
}

polyphonic_base::~polyphonic_base() = default;

ParameterHolder::~ParameterHolder() = default;

void ParameterHolder::createParameters (ParameterDataList&)
{
}

void VantorDspBase::initialise (NodeBase*)
{
}

void Error::throwError (int code, int actual, int expected)
{
    throw Error { code, actual, expected };
}

} // namespace nodalis
