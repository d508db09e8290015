// Building a network node by node as a script does: createAndAdd of a number
// of "math.mul" nodes (1,000, 2,000, 4,000 or 8,000) into the root chain of a
// new DspNetwork, on the message thread. The time per node
// ("perNode_us") stays flat as the count grows: the whole build is linear in
// the node count (1,000 nodes took 0.5 s and 2,000 2 s when each addition
// walked every node made before).

#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"

#include <benchmark/benchmark.h>

namespace
{

namespace ids = nodalis::PropertyIds;

juce::ValueTree emptyNetwork()
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, "dsp", nullptr);

    juce::ValueTree root (ids::Node);
    root.setProperty (ids::FactoryPath, "container.chain", nullptr);
    root.setProperty (ids::ID, "dsp", nullptr);
    root.appendChild (juce::ValueTree (ids::Nodes), nullptr);
    network.appendChild (root, nullptr);
    return network;
}

void networkCreateAndAdd (benchmark::State& state)
{
    const auto numNodes = (int) state.range (0);
    double seconds = 0.0;

    for (auto _ : state)
    {
        nodalis::DspNetwork::Ptr n (new nodalis::DspNetwork (nullptr, emptyNetwork(), false));
        const juce::var root (n->get ("dsp"));

        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (int i = 0; i < numNodes; ++i)
            n->createAndAdd ("math.mul", "mul" + juce::String (i), root);

        seconds += (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;

        if (n->getNodeList().size() != numNodes + 1)
        {
            state.SkipWithError ("the network did not take every node");
            break;
        }

        state.PauseTiming();
        n = nullptr;
        state.ResumeTiming();
    }

    state.counters["perNode_us"] = seconds / (double) state.iterations() / numNodes * 1.0e6;
    state.SetItemsProcessed (state.iterations() * numNodes);
}

} // namespace

BENCHMARK (networkCreateAndAdd)
    ->Arg (1000)->Arg (2000)->Arg (4000)->Arg (8000)
    ->ArgNames ({ "nodes" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
