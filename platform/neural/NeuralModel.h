#pragma once

// A small float inference layer for the engine's neural networks: a model
// is a chain of dense layers and element-wise activations (tanh, ReLU,
// sigmoid), run one frame at a time. Every layer owns its output buffer,
// allocated when the layer is added, so forward() allocates nothing.
//
// Dense weights are stored row by row (row = output): y[o] = b[o] +
// sum_i w[o][i] * x[i]. An activation keeps its size (inputs = outputs).
//
// The Keras reader takes the JSON layout {"in_shape": [..., n],
// "layers": [{"type": "dense", "activation": "tanh" | "relu" | "sigmoid" |
// "linear" | "", "shape": [..., m], "weights": [kernel (n rows of m),
// bias (m)]}, {"type": "activation", "activation": ...}, ...]} (the kernel
// as Keras stores it: input-major). Anything else is a failed result.
//
// Bounds: layer sizes 1 ... maxLayerSize, at most maxNumLayers layers, at
// most maxNumWeights weights and biases in one model.
//
// Threads: a model has no lock. Build and load it on one thread; forward
// and reset run on the thread that owns it (the audio thread once it is
// handed over). forward and reset never allocate or block.

#include <juce_core/juce_core.h>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace vantor::neural
{

constexpr int maxLayerSize = 4096;
constexpr int maxNumLayers = 64;

// The most weights and biases one model holds (16 MB of floats), and the
// most that all copies made for one user (a node's voices and channels)
// hold together (256 MB): a layer list of a few bytes makes no model, and
// no set of copies, that fills the machine's memory.
constexpr juce::int64 maxNumWeights = (juce::int64) 1 << 22;
constexpr juce::int64 maxNumCopiedWeights = (juce::int64) 1 << 26;

// The weights and biases of a dense layer of that shape.
inline juce::int64 numDenseWeights (int numInputs, int numOutputs) noexcept
{
    return (juce::int64) numInputs * numOutputs + numOutputs;
}

class Layer
{
public:
    enum class Kind
    {
        Dense,
        Tanh,
        ReLU,
        Sigmoid
    };

    Layer (int numInputs, int numOutputs) : inSize (numInputs), outSize (numOutputs) {}
    virtual ~Layer() = default;

    int getInSize() const noexcept { return inSize; }
    int getOutSize() const noexcept { return outSize; }

    virtual Kind getKind() const noexcept = 0;

    // "dense", "tanh", "relu", "sigmoid".
    virtual std::string getName() const = 0;

    virtual void reset() noexcept {}
    virtual void forward (const float* input, float* output) noexcept = 0;
    virtual std::unique_ptr<Layer> clone() const = 0;

private:
    const int inSize, outSize;
};

class Dense : public Layer
{
public:
    // Zero weights and biases.
    Dense (int numInputs, int numOutputs);

    Layer::Kind getKind() const noexcept override { return Kind::Dense; }
    std::string getName() const override { return "dense"; }
    void forward (const float* input, float* output) noexcept override;
    std::unique_ptr<Layer> clone() const override { return std::make_unique<Dense> (*this); }

    void setWeight (int output, int input, float w) noexcept { weights[(size_t) (output * getInSize() + input)] = w; }
    void setBias (int output, float b) noexcept { biases[(size_t) output] = b; }
    float getWeight (int output, int input) const noexcept { return weights[(size_t) (output * getInSize() + input)]; }
    float getBias (int output) const noexcept { return biases[(size_t) output]; }

private:
    std::vector<float> weights, biases;
};

class Activation : public Layer
{
public:
    Activation (Kind k, int size) : Layer (size, size), kind (k) {}

    Layer::Kind getKind() const noexcept override { return kind; }
    std::string getName() const override;
    void forward (const float* input, float* output) noexcept override;
    std::unique_ptr<Layer> clone() const override { return std::make_unique<Activation> (*this); }

private:
    const Kind kind;
};

class Model
{
public:
    explicit Model (int numInputs) : inSize (numInputs) {}
    Model (const Model& other);

    // Appends the layer and gives it a zero-filled output buffer of its
    // output size.
    void addLayer (std::unique_ptr<Layer> layer);

    // Runs one frame of getInSize() values; returns the last layer's
    // outputs (the input itself for a model without layers).
    const float* forward (const float* input) noexcept;

    // Clears every layer's state and output buffer.
    void reset() noexcept;

    int getInSize() const noexcept { return inSize; }
    int getOutSize() const noexcept { return layers.empty() ? inSize : layers.back()->getOutSize(); }
    int getNumLayers() const noexcept { return (int) layers.size(); }

    // The weights and biases of its dense layers.
    juce::int64 getNumWeights() const noexcept;
    Layer* getLayer (int index) const noexcept { return juce::isPositiveAndBelow (index, getNumLayers()) ? layers[(size_t) index].get() : nullptr; }

private:
    const int inSize;
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<std::vector<float>> outputs;
};

// Whether a layer size is inside 1 ... maxLayerSize.
inline bool isValidLayerSize (int size) noexcept { return size >= 1 && size <= maxLayerSize; }

// A JSON number that is finite as a float; false for anything else.
bool readWeight (const nlohmann::json& value, float& result) noexcept;

// One description per layer: "name" (the layer's own name), "inputs",
// "outputs", "type" ("Linear", "Tanh", "ReLU", "Sigmoid"; other kinds an
// empty text) and "isActivation" (true for the activations).
juce::var getLayerDescriptions (const Model& model);

// A model from the Keras JSON layout (header comment), or a failed result
// naming what is wrong; never throws.
std::unique_ptr<Model> parseKerasJson (const nlohmann::json& json, juce::Result& result);

} // namespace vantor::neural
