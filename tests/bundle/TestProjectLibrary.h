#pragma once

// The test bundle's project library: a host factory (nodalis::dll::FactoryBase)
// for the "project" node library, which the product builds without. It
// holds two entries:
//
//   "half"    a stored network: "Network" "half" > chain "half" whose
//             parameter "Gain" (0 ... 1, 0.5) drives the "Value" of its
//             child math.mul "mul"; stored as the engine stores one
//             (Base64 of a zstd frame, level 19, no dictionary, of the
//             binary tree), no modulation output;
//   "invert"  a compiled node that negates its signal ("Amount", 1: full
//             inversion, 0: none).
//
// installTestProjectLibrary sets it as the process's host factory (once);
// the bundle does so before it builds an instance, in-process tests that
// play the same presets call it themselves.
//
// Threads: installTestProjectLibrary on the message thread before networks
// are built; the factory lives as long as the process.

#include "core/compression/ZCompressor.h"
#include "nodes/core/DllFactory.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/graph/NodeFactory.h"
#include "nodes/network/NetworkIds.h"

namespace vantor::test
{

struct TestInvertNode
{
    NODALIS_TYPE_ID ("invert")

    void setAmount (double v) { amount = (float) juce::jlimit (0.0, 1.0, std::isfinite (v) ? v : 0.0); }

    void createParameters (nodalis::ParameterDataList& list)
    {
        nodalis::ParameterData d ("Amount");
        d.index = 0;
        d.defaultValue = 1.0f;
        d.callback = { this, nodalis::parameter::forwardTo<TestInvertNode, &TestInvertNode::setAmount> };
        list.add (d);
    }

    void process (nodalis::ProcessData& d) noexcept
    {
        const auto factor = 1.0f - 2.0f * amount;

        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.channels[c], factor, d.numSamples);
    }

    float amount = 1.0f;
};

class TestProjectLibrary : public nodalis::dll::FactoryBase
{
public:
    static juce::ValueTree createHalfNetwork()
    {
        namespace ids = nodalis::PropertyIds;

        juce::ValueTree mul (ids::Node);
        mul.setProperty (ids::ID, "mul", nullptr);
        mul.setProperty (ids::FactoryPath, "math.mul", nullptr);

        juce::ValueTree connection (ids::Connection);
        connection.setProperty (ids::NodeId, "mul", nullptr);
        connection.setProperty (ids::ParameterId, "Value", nullptr);
        juce::ValueTree connections (ids::Connections);
        connections.appendChild (connection, nullptr);

        nodalis::ParameterData gain ("Gain");
        auto parameter = gain.createValueTree();
        parameter.setProperty (ids::Value, 0.5, nullptr);
        parameter.appendChild (connections, nullptr);
        juce::ValueTree parameters (ids::Parameters);
        parameters.appendChild (parameter, nullptr);

        juce::ValueTree nodes (ids::Nodes);
        nodes.appendChild (mul, nullptr);

        juce::ValueTree root (ids::Node);
        root.setProperty (ids::ID, "half", nullptr);
        root.setProperty (ids::FactoryPath, "container.chain", nullptr);
        root.appendChild (nodes, nullptr);
        root.appendChild (parameters, nullptr);

        juce::ValueTree network (ids::Network);
        network.setProperty (ids::ID, "half", nullptr);
        network.appendChild (root, nullptr);
        return network;
    }

    static juce::String encode (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        auto block = out.getMemoryBlock();
        zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
        return compressor.compressInplace (block).wasOk() ? block.toBase64Encoding() : juce::String();
    }

    int getNumNodes() const override { return 2; }

    juce::String getId (int index) const override
    {
        return index == 0 ? "half" : index == 1 ? "invert" : juce::String();
    }

    bool initOpaqueNode (nodalis::OpaqueNode* node, int index, bool) override
    {
        if (index != 1)
            return false;

        node->bindType<TestInvertNode>();
        return true;
    }

    void deinitOpaqueNode (nodalis::OpaqueNode*) override {}

    StoredNetwork getStoredNetwork (int index) const override
    {
        if (index == 0)
            return { halfText, false };

        return {};
    }

private:
    const juce::String halfText { encode (createHalfNetwork()) };
};

inline void installTestProjectLibrary()
{
    static TestProjectLibrary library;
    FrontendHostFactory::setHostFactory (&library);
}

} // namespace vantor::test
