// Restoring a stored network: a "Network" tree whose root chain holds a
// number of nodes (first argument: 1,000, 2,000 or 10,000), in groups of
// ten (a chain of nine "math.mul" nodes) or all in the root (second
// argument 1), built into a DspNetwork as a host's state restore builds it
// on the message thread. The time grows with the node count, not with its
// square or cube: 10,000 nodes take well under a second.

#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"

#include <benchmark/benchmark.h>

namespace
{

namespace ids = nodalis::PropertyIds;

juce::ValueTree node (const juce::String& path, const juce::String& id)
{
    juce::ValueTree t (ids::Node);
    t.setProperty (ids::FactoryPath, path, nullptr);
    t.setProperty (ids::ID, id, nullptr);
    return t;
}

juce::ValueTree storedNetwork (int numNodes, bool flat)
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, "dsp", nullptr);

    auto root = node ("container.chain", "dsp");
    juce::ValueTree rootNodes (ids::Nodes);

    for (int i = 0; flat && i < numNodes; ++i)
        rootNodes.appendChild (node ("math.mul", "mul" + juce::String (i)), nullptr);

    for (int group = 0; ! flat && group * 10 < numNodes; ++group)
    {
        auto chain = node ("container.chain", "chain" + juce::String (group));
        juce::ValueTree children (ids::Nodes);

        for (int i = 1; i < 10 && group * 10 + i < numNodes; ++i)
            children.appendChild (node ("math.mul", "mul" + juce::String (group * 10 + i)), nullptr);

        chain.appendChild (children, nullptr);
        rootNodes.appendChild (chain, nullptr);
    }

    root.appendChild (rootNodes, nullptr);
    network.appendChild (root, nullptr);
    return network;
}

void networkRestore (benchmark::State& state)
{
    const auto numNodes = (int) state.range (0);
    const auto stored = storedNetwork (numNodes, state.range (1) != 0);

    for (auto _ : state)
    {
        nodalis::DspNetwork::Ptr n (new nodalis::DspNetwork (nullptr, stored.createCopy(), false));

        if (n->getNodeList().size() != numNodes + 1)
        {
            state.SkipWithError ("the network did not build every stored node");
            break;
        }

        state.PauseTiming();
        n = nullptr;
        state.ResumeTiming();
    }

    state.SetItemsProcessed (state.iterations() * numNodes);
}

} // namespace

BENCHMARK (networkRestore)
    ->ArgsProduct ({ { 1000, 2000, 10000 }, { 0, 1 } })
    ->ArgNames ({ "nodes", "flat" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
