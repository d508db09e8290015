#pragma once

// Small fixtures of the generator and operator tests: nodes built through
// the built-in libraries, blocks, and a voice handler that the tests move
// from voice to voice as a polyphonic network's rendering does.

#include "nodes/graph/InterpretedNode.h"
#include "nodes/graph/NodeFactory.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace nodalis::test
{

// A network of the polyphony asked for, and nodes of the built-in
// libraries made for it as its lookup makes them.
struct LibraryNetwork : public TestNetwork
{
    explicit LibraryNetwork (bool polyphonic) : TestNetwork (withNodes ({}), polyphonic) {}

    template <typename Library>
    NodeBase::Ptr create (const juce::String& path)
    {
        Library library (network.get());
        return library.createNode (node ("n", path), network->isPolyphonic());
    }
};

// The opaque node of a plain or a modulation node.
inline OpaqueNode& opaqueNodeOf (NodeBase* n)
{
    if (auto* m = dynamic_cast<InterpretedModNode*> (n))
        return m->getOpaqueNode();

    return dynamic_cast<InterpretedNode&> (*n).getOpaqueNode();
}

template <typename T>
T& wrappedObject (NodeBase* n)
{
    return *static_cast<T*> (opaqueNodeOf (n).getObjectPtr());
}

// Channels of n samples, each filled with a value.
struct SignalBlock
{
    SignalBlock (int numChannels, int numSamples, float value = 0.0f) : buffer (numChannels, numSamples)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

        data.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        data.numChannels = numChannels;
        data.numSamples = numSamples;
    }

    float* operator[] (int channel) { return buffer.getWritePointer (channel); }

    juce::AudioBuffer<float> buffer;
    ProcessData data;
};

// The declared setter of the parameter with that name, called directly (as
// a connection does on the thread it runs on).
inline void callSetter (OpaqueNode& o, const juce::String& name, double value)
{
    for (const auto& p : o.getParameters())
        if (p.getId() == name)
        {
            p.callback.call (value);
            return;
        }

    ADD_FAILURE() << "no parameter " << name;
}

inline const ParameterData* findDeclaration (const OpaqueNode& o, const juce::String& name)
{
    for (const auto& p : o.getParameters())
        if (p.getId() == name)
            return &p;

    return nullptr;
}

} // namespace nodalis::test
