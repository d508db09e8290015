#pragma once

// A host factory for the "project" library and the pieces around it: a
// holder whose networks have that library, stored-network texts and a
// compiled test node that records what reaches it.
//
//   TestHostFactory    entries {id, stored-network text, modulation flag,
//                      wrapper kind}; an entry without text is a
//                      CompiledProbe (numParameters parameters)
//   ScopedHostFactory  sets the process's host factory for its lifetime
//   ProjectHolder      a network holder over a plain owner

#include "tests/nodes/network/NetworkTestSupport.h"
#include "nodes/core/DllFactory.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/network/project/EmbeddedNetwork.h"
#include "nodes/network/project/ProjectNodeHolder.h"
#include "core/compression/ZCompressor.h"
#include "frontend/events/VantorEventBuffer.h"

#include <array>
#include <vector>

namespace nodalis::test
{

// What a compiled probe saw.
struct CompiledLog
{
    static constexpr int numParameters = 24;

    std::array<double, numParameters> values {};
    std::array<int, numParameters> numSets {};
    int numPrepares = 0, numResets = 0, numBlocks = 0, numEvents = 0;
    int lastPreparedChannels = 0;
    std::vector<int> dataIndexes;
    int numConnectedTargets = 0;
    double pendingModulation = -1.0;
};

// Multiplies the signal by parameter 0 (0.25 by default) and records
// every call into the log it was given.
struct CompiledProbe
{
    NODALIS_TYPE_ID ("probe")

    static inline CompiledLog* nextLog = nullptr;

    CompiledProbe() : log (nextLog) {}

    template <int I>
    static void set (void* obj, double v)
    {
        auto& p = *static_cast<CompiledProbe*> (obj);

        if (I == 0)
            p.gain = (float) v;

        if (p.log != nullptr)
        {
            p.log->values[(size_t) I] = v;
            ++p.log->numSets[(size_t) I];
        }
    }

    template <int... I>
    void addAll (ParameterDataList& list, std::integer_sequence<int, I...>)
    {
        (add<I> (list), ...);
    }

    template <int I>
    void add (ParameterDataList& list)
    {
        ParameterData d ("P" + juce::String (I));
        d.index = I;
        d.defaultValue = I == 0 ? 0.25f : 0.0f;
        d.callback = { this, &CompiledProbe::set<I> };
        list.add (d);
    }

    void createParameters (ParameterDataList& list)
    {
        addAll (list, std::make_integer_sequence<int, CompiledLog::numParameters>());
    }

    void prepare (PrepareSpecs specs)
    {
        if (log != nullptr)
        {
            ++log->numPrepares;
            log->lastPreparedChannels = specs.numChannels;
        }
    }

    void reset()
    {
        if (log != nullptr)
            ++log->numResets;
    }

    void process (ProcessData& d)
    {
        if (log != nullptr)
            ++log->numBlocks;

        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.channels[c][i] *= gain;
    }

    void handleEvent (vantor::VantorEvent&)
    {
        if (log != nullptr)
            ++log->numEvents;
    }

    void connectToRuntimeTarget (bool add, const vantor::runtime_target::connection&)
    {
        if (log != nullptr)
            log->numConnectedTargets += add ? 1 : -1;
    }

    void setExternalData (const ostrin::ExternalData&, int index)
    {
        if (log != nullptr)
            log->dataIndexes.push_back (index);
    }

    int handleModulation (double& value)
    {
        if (log == nullptr || log->pendingModulation < 0.0)
            return 0;

        value = log->pendingModulation;
        log->pendingModulation = -1.0;
        return 1;
    }

    CompiledLog* log = nullptr;
    float gain = 0.25f;
};

// Base64 (the engine's form) of a zstd frame of the tree's binary form.
inline juce::String encodeStoredNetwork (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    auto block = out.getMemoryBlock();
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    EXPECT_TRUE (compressor.compressInplace (block).wasOk());
    return block.toBase64Encoding();
}

struct TestHostFactory : public dll::FactoryBase
{
    struct Entry
    {
        Entry (juce::String i, juce::String t = {}, bool mod = false, int kind = 0)
            : id (std::move (i)), text (std::move (t)), hasModulationOutput (mod), wrapperType (kind)
        {
        }

        juce::String id;
        juce::String text;
        bool hasModulationOutput = false;
        int wrapperType = 0;
    };

    int getNumNodes() const override { return (int) entries.size(); }

    juce::String getId (int index) const override
    {
        return juce::isPositiveAndBelow (index, getNumNodes()) ? entries[(size_t) index].id : juce::String();
    }

    bool initOpaqueNode (OpaqueNode* node, int index, bool) override
    {
        if (! juce::isPositiveAndBelow (index, getNumNodes()) || entries[(size_t) index].text.isNotEmpty())
            return false;

        CompiledProbe::nextLog = &log;
        node->bindType<CompiledProbe>();
        CompiledProbe::nextLog = nullptr;
        ++numFilled;
        return true;
    }

    void deinitOpaqueNode (OpaqueNode*) override { ++numEmptied; }

    int getWrapperType (int index) const override
    {
        return juce::isPositiveAndBelow (index, getNumNodes()) ? entries[(size_t) index].wrapperType : 0;
    }

    StoredNetwork getStoredNetwork (int index) const override
    {
        if (! juce::isPositiveAndBelow (index, getNumNodes()))
            return {};

        return { entries[(size_t) index].text, entries[(size_t) index].hasModulationOutput };
    }

    std::vector<Entry> entries;
    CompiledLog log;
    int numFilled = 0, numEmptied = 0;
};

struct ScopedHostFactory
{
    explicit ScopedHostFactory (dll::FactoryBase* f) { vantor::FrontendHostFactory::setHostFactory (f); }
    ~ScopedHostFactory() { vantor::FrontendHostFactory::setHostFactory (nullptr); }
};

struct ProjectHolder : public DspNetwork::Holder
{
    explicit ProjectHolder (vantor::MainController* mc = nullptr) : owner (mc) {}
    ~ProjectHolder() override { clearAllNetworks(); }

    vantor::ProcessorWithScriptingContent* getNetworkOwner() override { return &owner; }

    // Builds the network from the tree (as a module's state restores it);
    // it becomes active.
    DspNetwork* build (const juce::ValueTree& tree)
    {
        juce::ValueTree state ("Processor");
        juce::ValueTree list ("Networks");
        list.appendChild (tree, nullptr);
        state.appendChild (list, nullptr);
        restoreNetworks (state);
        return getActiveNetwork();
    }

    TestOwner owner;
};

// A chain root with the parameters (name, value), each connected to the
// node and parameter named in its third and fourth fields when given.
struct RootParameter
{
    juce::String id;
    double value = 0.0;
    juce::String targetNode = {}, targetParameter = {};
};

inline juce::ValueTree chainWithParameters (const juce::String& id, const std::vector<RootParameter>& parameters,
                                            std::initializer_list<juce::ValueTree> children = {})
{
    auto root = node (id, "container.chain", children);
    juce::ValueTree list (ids::Parameters);

    for (const auto& p : parameters)
    {
        ParameterData d (p.id);
        auto t = d.createValueTree();
        t.setProperty (ids::Value, p.value, nullptr);

        if (p.targetNode.isNotEmpty())
        {
            juce::ValueTree connections (ids::Connections);
            connections.appendChild (connectionTree (p.targetNode, p.targetParameter), nullptr);
            t.appendChild (connections, nullptr);
        }

        list.appendChild (t, nullptr);
    }

    root.appendChild (list, nullptr);
    return root;
}

// The node's tree of a "project." node.
inline juce::ValueTree projectNode (const juce::String& id, const juce::String& entry)
{
    return node (id, "project." + entry);
}

} // namespace nodalis::test
