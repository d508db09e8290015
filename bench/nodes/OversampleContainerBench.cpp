// The oversampling container against the library's oversampler it runs:
// an oversample4x around one "math.mul" (value 1) in a network, processing
// stereo blocks of 512 samples at 44.1 kHz, and juce::dsp::Oversampling with
// the same settings (two half-band polyphase IIR stages, maximum quality
// and integer latency off) upsampling and downsampling the same block
// directly. The container adds its lock's non-blocking read, the network's
// walk and the multiplication of 2048 samples per channel. Target: the
// container costs at most 1.1 x the direct oversampler.

#include "nodes/containers/OversamplingContainers.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"

#include <benchmark/benchmark.h>

namespace
{

namespace ids = nodalis::PropertyIds;

constexpr int blockSize = 512;

juce::ValueTree node (const juce::String& path, const juce::String& id)
{
    juce::ValueTree t (ids::Node);
    t.setProperty (ids::FactoryPath, path, nullptr);
    t.setProperty (ids::ID, id, nullptr);
    return t;
}

juce::ValueTree oversampledNetwork()
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, "dsp", nullptr);

    auto root = node ("container.chain", "dsp");
    auto container = node ("container.oversample4x", "over");
    juce::ValueTree children (ids::Nodes);
    children.appendChild (node ("math.mul", "unity"), nullptr);
    container.appendChild (children, nullptr);

    juce::ValueTree rootNodes (ids::Nodes);
    rootNodes.appendChild (container, nullptr);
    root.appendChild (rootNodes, nullptr);
    network.appendChild (root, nullptr);
    return network;
}

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.25f * (float) std::sin (0.05 * i));
}

void oversample4xContainer (benchmark::State& state)
{
    nodalis::DspNetwork::Ptr n (new nodalis::DspNetwork (nullptr, oversampledNetwork(), false));

    if (auto* mul = n->getNodeForId ("unity"))
        if (auto* value = mul->getParameterFromName ("Value"))
            value->setValueSync (1.0);

    n->setNumChannels (2);
    n->prepareToPlay (44100.0, blockSize);

    if (n->getErrorList().hasErrors() || dynamic_cast<nodalis::OversampleNode<4>*> (n->getNodeForId ("over")) == nullptr)
    {
        state.SkipWithError ("the network did not build or prepare");
        return;
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    nodalis::ProcessData d;
    d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
    d.numChannels = 2;
    d.numSamples = blockSize;

    for (auto _ : state)
    {
        fill (buffer);
        n->process (d);
        benchmark::DoNotOptimize (buffer.getSample (1, blockSize - 1));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void oversamplerDirectly (benchmark::State& state)
{
    auto oversampler = nodalis::wrap::oversample_base::createOversampler (2, 4);
    oversampler->initProcessing (blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        fill (buffer);
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampler->processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler->processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getSample (1, blockSize - 1));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

} // namespace

BENCHMARK (oversample4xContainer);
BENCHMARK (oversamplerDirectly);
