// The neural node's operator per sample: a 1 -> 8 tanh -> 1 and a
// 1 -> 16 tanh -> 16 tanh -> 1 model, blocks of 512 samples of one channel,
// for one voice (argument 1) and for 64 voices of a 256-voice node
// (argument 64), beside a hand-written loop of the same arithmetic over the
// same number of samples. The node should stay within 1.5 x the loop.

#include "nodes/math/NeuralNode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace nodalis;

constexpr int blockSize = 512;

// Layer sizes of the two models.
std::vector<int> sizesOf (int model) { return model == 0 ? std::vector<int> { 1, 8, 1 } : std::vector<int> { 1, 16, 16, 1 }; }

// Lists the layers in the order they run. Sizes 1, 8, 1 give Linear "0" (1 to 8), Tanh "1" (8 to
// 8) and Linear "2" (8 to 1).
juce::var descriptionOf (const std::vector<int>& sizes)
{
    juce::Array<juce::var> layers;

    for (size_t i = 0; i + 1 < sizes.size(); ++i)
    {
        auto* d = new juce::DynamicObject();
        d->setProperty ("type", "Linear");
        // The name is the layer's position in the list, read before the layer is added; weightsOf
        // relies on this numbering.
        d->setProperty ("name", juce::String ((int) layers.size()));
        d->setProperty ("inputs", sizes[i]);
        d->setProperty ("outputs", sizes[i + 1]);
        // The var takes a counted reference to the new object, so nothing here has to delete it.
        layers.add (juce::var (d));

        // A Tanh follows each dense layer but the last, which leaves the model's output linear.
        if (i + 2 < sizes.size())
        {
            auto* a = new juce::DynamicObject();
            a->setProperty ("type", "Tanh");
            a->setProperty ("name", juce::String ((int) layers.size()));
            a->setProperty ("inputs", sizes[i + 1]);
            a->setProperty ("outputs", sizes[i + 1]);
            a->setProperty ("isActivation", true);
            layers.add (juce::var (a));
        }
    }

    return layers;
}

// Repeatable weights from -0.5 to 0.5 in steps of 0.1, shared by both benchmarks. Layer 0, output
// 1, input 0 gives 7 % 11 = 7, so 0.7 - 0.5 = 0.2.
float weightOf (size_t layer, int o, int i) { return 0.1f * (float) ((o * 7 + i * 3 + (int) layer) % 11) - 0.5f; }

juce::String weightsOf (const std::vector<int>& sizes)
{
    juce::String json ("{");

    for (size_t l = 0; l + 1 < sizes.size(); ++l)
    {
        // One row per output with one weight per input, the same order in which handWritten
        // flattens its weights.
        juce::StringArray rows, bias;

        for (int o = 0; o < sizes[l + 1]; ++o)
        {
            juce::StringArray row;

            for (int i = 0; i < sizes[l]; ++i)
                row.add (juce::String (weightOf (l, o, i)));

            rows.add ("[" + row.joinIntoString (",") + "]");
            bias.add ("0.01");
        }

        // Every dense layer but the last is followed by a Tanh that takes the odd number, so dense
        // layer l is named 2 * l: the second one's keys are "2.weight" and "2.bias".
        const auto name = juce::String ((int) (2 * l));
        json << (l > 0 ? "," : "") << "\"" << name << ".weight\": [" << rows.joinIntoString (",") << "], \"" << name << ".bias\": ["
             << bias.joinIntoString (",") << "]";
    }

    return json + "}";
}

template <int NV>
void neuralNode (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto sizes = sizesOf ((int) state.range (0));
    const auto numVoices = (int) state.range (1);

    // The network is built and given its weights first, since the hash and the connection handed
    // to the operator below are both taken from it.
    vantor::NeuralNetwork::Ptr network (new vantor::NeuralNetwork ("bench", std::make_shared<vantor::NeuralNetwork::ModelFactory>()));
    network->build (descriptionOf (sizes));
    network->loadWeights (weightsOf (sizes));

    math::neural<NV> op;
    op.setExpectedHash (network->getRuntimeHash());
    op.handleConnection (true, network->createConnection());

    // Voice handling is switched on only for the polyphonic version; the specs keep a pointer to
    // this object, so it has to outlive the processing.
    VoiceHandler voices (NV > 1);
    PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = blockSize;
    specs.numChannels = 1;
    specs.voiceHandler = &voices;
    op.prepare (specs);

    std::vector<float> samples (blockSize);
    // Points into the vector's storage, so samples must not be resized while d is in use.
    float* channels[] = { samples.data() };
    ProcessData d;
    d.channels = channels;
    d.numChannels = 1;
    d.numSamples = blockSize;

    for (auto _ : state)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            // Voice v is current only within this scope, so process has to be called inside it.
            const VoiceHandler::ScopedVoiceSetter voice (voices, v);

            // The operator overwrites its input, so without a refill each voice would process the
            // last one's output. The ramp runs from -0.25 to 0.261, and handWritten pays for the
            // same refill.
            for (int i = 0; i < blockSize; ++i)
                samples[(size_t) i] = 0.001f * (float) i - 0.25f;

            op.process (d);
        }

        benchmark::DoNotOptimize (samples.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize * numVoices);
}

// The same arithmetic written out: dense, tanh, dense ... per sample.
void handWritten (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto sizes = sizesOf ((int) state.range (0));
    const auto numVoices = (int) state.range (1);

    // All storage is allocated before the timed loop, one output buffer per layer, so that a layer
    // never overwrites the values it is reading.
    std::vector<std::vector<float>> weights, biases, outputs;

    for (size_t l = 0; l + 1 < sizes.size(); ++l)
    {
        std::vector<float> w;

        for (int o = 0; o < sizes[l + 1]; ++o)
            for (int i = 0; i < sizes[l]; ++i)
                w.push_back (weightOf (l, o, i));

        weights.push_back (w);
        // The same bias that weightsOf writes into the JSON; change both together or the two sides
        // no longer compute the same model.
        biases.emplace_back ((size_t) sizes[l + 1], 0.01f);
        outputs.emplace_back ((size_t) sizes[l + 1], 0.0f);
    }

    std::vector<float> samples (blockSize);

    for (auto _ : state)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            for (int i = 0; i < blockSize; ++i)
                samples[(size_t) i] = 0.001f * (float) i - 0.25f;

            for (auto& x : samples)
            {
                // A single sample can serve as the input array because both models start with one
                // input.
                const float* in = &x;

                for (size_t l = 0; l < weights.size(); ++l)
                {
                    const auto n = sizes[l];
                    auto* out = outputs[l].data();

                    for (int o = 0; o < sizes[l + 1]; ++o)
                    {
                        auto sum = biases[l][(size_t) o];

                        // Weights lie output by output: with 8 inputs, output 2 and input 3 are at
                        // 2 * 8 + 3 = 19.
                        for (int i = 0; i < n; ++i)
                            sum += weights[l][(size_t) (o * n + i)] * in[i];

                        out[o] = l + 1 < weights.size() ? std::tanh (sum) : sum;
                    }

                    in = out;
                }

                // By now in points at the last layer's buffer, whose single value is the model's
                // output.
                x = *in;
            }
        }

        benchmark::DoNotOptimize (samples.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize * numVoices);
}

} // namespace

// Arguments: model (0: 1-8-1, 1: 1-16-16-1), voices.
BENCHMARK (neuralNode<1>)->Args ({ 0, 1 })->Args ({ 1, 1 });
// Only voices 0 to 63 of the 256 are run, 64 * 512 = 32,768 samples per iteration.
BENCHMARK (neuralNode<256>)->Args ({ 0, 64 })->Args ({ 1, 64 });
// Voices have no state here and merely repeat the loop, so that each row of the node has a
// counterpart with equal sample counts.
BENCHMARK (handWritten)->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 64 })->Args ({ 1, 64 });
