// The bypass source texts that the graph view's paint reads for every node
// header, over a flat network of 500 or 2,000 "math.mul" nodes: one walk of
// the network tree for all nodes (NodeBase::updateDynamicBypassSources, what
// the paint runs: `oneWalk`) beside one forced walk per node
// (getDynamicBypassSource (true): `walkPerNode`, quadratic in the node
// count). Counter `nodes`; time per refresh of all texts. Here: 0.09 and
// 0.43 ms in one walk, 34 and 576 ms walking per node.

#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"

#include <benchmark/benchmark.h>

namespace
{

namespace ids = nodalis::PropertyIds;

nodalis::DspNetwork::Ptr flatNetwork (int numNodes)
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, "dsp", nullptr);

    juce::ValueTree root (ids::Node);
    root.setProperty (ids::FactoryPath, "container.chain", nullptr);
    root.setProperty (ids::ID, "dsp", nullptr);
    juce::ValueTree children (ids::Nodes);

    for (int i = 0; i < numNodes; ++i)
    {
        juce::ValueTree t (ids::Node);
        t.setProperty (ids::FactoryPath, "math.mul", nullptr);
        t.setProperty (ids::ID, "mul" + juce::String (i), nullptr);
        children.appendChild (t, nullptr);
    }

    root.appendChild (children, nullptr);
    network.appendChild (root, nullptr);
    return new nodalis::DspNetwork (nullptr, network, false);
}

void bypassSources (benchmark::State& state)
{
    const auto numNodes = (int) state.range (0);
    const auto oneWalk = state.range (1) != 0;
    auto n = flatNetwork (numNodes);

    for (auto _ : state)
    {
        if (oneWalk)
            nodalis::NodeBase::updateDynamicBypassSources (*n);
        else
            for (auto* node : n->getNodeList())
                benchmark::DoNotOptimize (node->getDynamicBypassSource (true));
    }

    state.counters["nodes"] = numNodes;
}

} // namespace

BENCHMARK (bypassSources)
    ->ArgsProduct ({ { 500, 2000 }, { 1, 0 } })
    ->ArgNames ({ "nodes", "oneWalk" })
    ->Unit (benchmark::kMillisecond);
