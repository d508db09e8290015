// The clone container in copy mode against the split it stands for: 16
// clones of a chain holding one "math.mul" in copy mode, and the same 16
// chains in a split, each processing stereo blocks of 512 samples at
// 44.1 kHz. Both copy the input once per child and sum the children's
// outputs; the clone container adds its lock's non-blocking read and the
// active-count bound. Target: the clones cost at most 1.15 x the split.

#include "nodes/containers/CloneNode.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"

#include <benchmark/benchmark.h>

namespace
{

namespace ids = nodalis::PropertyIds;

constexpr int numChildren = 16, blockSize = 512;

juce::ValueTree node (const juce::String& path, const juce::String& id)
{
    juce::ValueTree t (ids::Node);
    t.setProperty (ids::FactoryPath, path, nullptr);
    t.setProperty (ids::ID, id, nullptr);
    return t;
}

// The root chain holding a split or a clone container of 16 one-node chains.
juce::ValueTree networkOf (const juce::String& containerPath)
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, "dsp", nullptr);

    auto root = node ("container.chain", "dsp");
    auto container = node (containerPath, "container");
    juce::ValueTree children (ids::Nodes);

    for (int i = 0; i < numChildren; ++i)
    {
        auto chain = node ("container.chain", "chain" + juce::String (i));
        juce::ValueTree inner (ids::Nodes);
        inner.appendChild (node ("math.mul", "mul" + juce::String (i)), nullptr);
        chain.appendChild (inner, nullptr);
        children.appendChild (chain, nullptr);
    }

    container.appendChild (children, nullptr);
    juce::ValueTree rootNodes (ids::Nodes);
    rootNodes.appendChild (container, nullptr);
    root.appendChild (rootNodes, nullptr);
    network.appendChild (root, nullptr);
    return network;
}

void run (benchmark::State& state, const juce::String& containerPath)
{
    nodalis::DspNetwork::Ptr n (new nodalis::DspNetwork (nullptr, networkOf (containerPath), false));

    if (auto* clone = dynamic_cast<nodalis::CloneNode*> (n->getNodeForId ("container")))
    {
        clone->getParameterFromName ("NumClones")->setValueSync (numChildren);
        clone->getParameterFromName ("SplitSignal")->setValueSync (2.0);
    }

    n->setNumChannels (2);
    n->prepareToPlay (44100.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    nodalis::ProcessData d;
    d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
    d.numChannels = 2;
    d.numSamples = blockSize;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, blockSize);

        n->process (d);
        benchmark::DoNotOptimize (buffer.getSample (1, blockSize - 1));
    }

    if (buffer.getSample (0, 0) != 0.25f * numChildren)
        state.SkipWithError ("the container did not sum its 16 children");

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void cloneCopyMode (benchmark::State& state) { run (state, "container.clone"); }
void splitOfTheSameChains (benchmark::State& state) { run (state, "container.split"); }

} // namespace

BENCHMARK (cloneCopyMode);
BENCHMARK (splitOfTheSameChains);
