// libFuzzer target: the input is a neural network's model files as a script
// loads them, three texts separated by the bytes "NNSPLIT": a Keras model
// JSON, a PyTorch layer listing and a weights JSON (each read as a file's
// text is: UTF-8, malformed sequences replaced). The network loads the Keras
// model (the object a script reads from its file), builds the listing's layers and loads the weights into them, and loads
// listing and weights together as a PyTorch model; after each load that
// succeeds it runs a few frames, is reset and cloned, and the layer
// description it gives builds again. Whatever the bytes, this must end
// without a crash, a leak or undefined behaviour, and:
// - a failed load keeps the network as it was (its sizes);
// - a network's layer description builds a network of the same sizes.
//
// Run with scripts/fuzz neural_network_fuzzer <seconds>.

#include "core/compression/ValueTreeReader.h"
#include "platform/neural/NeuralModel.h"
#include "scripting/engine/parser/ScriptCharacters.h"
#include "ui/data/NeuralNetwork.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{

using namespace vantor;

constexpr char separator[] = "NNSPLIT";
constexpr size_t separatorSize = sizeof (separator) - 1;

void require (bool condition, const char* message)
{
    if (! condition)
    {
        std::fprintf (stderr, "neural_network_fuzzer: %s\n", message);
        std::abort();
    }
}

std::vector<juce::String> partsOf (const uint8_t* data, size_t size)
{
    std::vector<juce::String> parts;
    size_t start = 0;

    while (parts.size() < 2)
    {
        const auto* end = data + size;
        const auto* found = std::search (data + start, end, separator, separator + separatorSize);

        if (found == end)
            break;

        parts.push_back (ScriptCharacters::fromUtf8Bytes (reinterpret_cast<const char*> (data + start), (size_t) (found - data) - start));
        start = (size_t) (found - data) + separatorSize;
    }

    parts.push_back (ScriptCharacters::fromUtf8Bytes (reinterpret_cast<const char*> (data + start), size - start));

    while (parts.size() < 3)
        parts.push_back ({});

    return parts;
}

NeuralNetwork::Ptr makeNetwork()
{
    return new NeuralNetwork ("fuzz", std::make_shared<NeuralNetwork::ModelFactory>());
}

// A few frames of a ramp through the network, then a reset and a clone of
// two instances run once more.
void run (NeuralNetwork& network)
{
    const auto numInputs = network.getNumInputs();
    const auto numOutputs = network.getNumOutputs();
    require (numInputs >= 0 && numInputs <= neural::maxLayerSize && numOutputs >= 0 && numOutputs <= neural::maxLayerSize,
             "a network of sizes beyond the bounds");

    std::vector<float> input ((size_t) juce::jmax (1, numInputs)), output ((size_t) juce::jmax (1, numOutputs));

    for (int frame = 0; frame < 4; ++frame)
    {
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) (frame + 1) * 0.25f - (float) i * 0.01f;

        network.process (0, input.data(), output.data());
    }

    network.reset (-1);

    const auto copy = network.clone (2);
    require (copy->getNumInputs() == numInputs && copy->getNumOutputs() == numOutputs, "a clone of other sizes");
    copy->process (1, input.data(), output.data());
}

// Loads, and checks that a failed load kept the sizes.
void load (NeuralNetwork& network, const std::function<juce::Result()>& loader)
{
    const auto inputs = network.getNumInputs(), outputs = network.getNumOutputs();

    if (loader().failed())
    {
        require (network.getNumInputs() == inputs && network.getNumOutputs() == outputs, "a failed load changed the network");
        return;
    }

    run (network);

    // What the network describes builds again (a Keras model describes
    // nothing).
    const auto description = network.getModelJSON();

    if (description.isArray() && description.size() > 0)
    {
        auto rebuilt = makeNetwork();
        require (rebuilt->build (description).wasOk(), "the network's own layer description does not build");
        require (rebuilt->getNumInputs() == network.getNumInputs() && rebuilt->getNumOutputs() == network.getNumOutputs(),
                 "the network's own layer description builds other sizes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parts = partsOf (data, size);
    const auto& keras = parts[0];
    const auto& listing = parts[1];
    const auto& weights = parts[2];

    auto network = makeNetwork();

    // The Keras model, as the object a script reads from its file.
    load (*network, [&] { return network->loadTensorFlowModel (ValueTreeReader::readJson (keras)); });

    // The listing's layers, then the weights into them.
    load (*network, [&] { return network->build (NeuralNetwork::createModelJSONFromText (listing)); });
    load (*network, [&] { return network->loadWeights (weights); });

    // Both at once, as a PyTorch model.
    auto* object = new juce::DynamicObject();
    object->setProperty ("layers", listing);
    object->setProperty ("weights", ValueTreeReader::readJson (weights));
    const juce::var pytorch (object);
    load (*network, [&] { return network->loadPytorchModel (pytorch); });

    network->clearModel();
    return 0;
}
