#include "platform/neural/NeuralModel.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vantor::neural
{

Dense::Dense (int numInputs, int numOutputs)
    : Layer (numInputs, numOutputs),
      weights ((size_t) numInputs * (size_t) numOutputs, 0.0f),
      biases ((size_t) numOutputs, 0.0f)
{
}

void Dense::forward (const float* input, float* output) noexcept
{
    const auto n = getInSize();
    const auto* w = weights.data();

    for (int o = 0; o < getOutSize(); ++o, w += n)
    {
        auto sum = biases[(size_t) o];

        for (int i = 0; i < n; ++i)
            sum += w[i] * input[i];

        output[o] = sum;
    }
}

std::string Activation::getName() const
{
    switch (kind)
    {
        case Kind::Tanh: return "tanh";
        case Kind::ReLU: return "relu";
        case Kind::Sigmoid: return "sigmoid";
        case Kind::Dense: break;
    }

    return {};
}

void Activation::forward (const float* input, float* output) noexcept
{
    const auto n = getInSize();

    switch (kind)
    {
        case Kind::Tanh:
            for (int i = 0; i < n; ++i)
                output[i] = std::tanh (input[i]);
            break;
        case Kind::ReLU:
            for (int i = 0; i < n; ++i)
                output[i] = input[i] > 0.0f ? input[i] : 0.0f;
            break;
        case Kind::Sigmoid:
            for (int i = 0; i < n; ++i)
                output[i] = 1.0f / (1.0f + std::exp (-input[i]));
            break;
        case Kind::Dense: break;
    }
}

//==============================================================================
Model::Model (const Model& other) : inSize (other.inSize)
{
    for (const auto& l : other.layers)
        addLayer (l->clone());
}

juce::int64 Model::getNumWeights() const noexcept
{
    juce::int64 n = 0;

    for (const auto& l : layers)
        if (l->getKind() == Layer::Kind::Dense)
            n += numDenseWeights (l->getInSize(), l->getOutSize());

    return n;
}

void Model::addLayer (std::unique_ptr<Layer> layer)
{
    outputs.emplace_back ((size_t) juce::jmax (1, layer->getOutSize()), 0.0f);
    layers.push_back (std::move (layer));
}

const float* Model::forward (const float* input) noexcept
{
    const auto* x = input;

    for (size_t i = 0; i < layers.size(); ++i)
    {
        auto* y = outputs[i].data();
        layers[i]->forward (x, y);
        x = y;
    }

    return x;
}

void Model::reset() noexcept
{
    for (auto& l : layers)
        l->reset();

    for (auto& o : outputs)
        std::fill (o.begin(), o.end(), 0.0f);
}

//==============================================================================
juce::var getLayerDescriptions (const Model& model)
{
    juce::Array<juce::var> list;

    for (int i = 0; i < model.getNumLayers(); ++i)
    {
        const auto* l = model.getLayer (i);
        auto* d = new juce::DynamicObject();
        juce::String type;
        auto activation = true;

        switch (l->getKind())
        {
            case Layer::Kind::Dense: type = "Linear"; activation = false; break;
            case Layer::Kind::Tanh: type = "Tanh"; break;
            case Layer::Kind::ReLU: type = "ReLU"; break;
            case Layer::Kind::Sigmoid: type = "Sigmoid"; break;
        }

        d->setProperty ("type", type);
        d->setProperty ("name", juce::String (l->getName()));
        d->setProperty ("inputs", l->getInSize());
        d->setProperty ("outputs", l->getOutSize());
        d->setProperty ("isActivation", activation);
        list.add (juce::var (d));
    }

    return list;
}

bool readWeight (const nlohmann::json& value, float& result) noexcept
{
    if (! value.is_number())
        return false;

    const auto d = value.get<double>();
    const auto f = (float) d;

    if (! std::isfinite (d) || ! std::isfinite (f))
        return false;

    result = f;
    return true;
}

namespace
{
// The last element of a shape array as a layer size, -1 when it is none.
int lastSize (const nlohmann::json& shape)
{
    if (! shape.is_array() || shape.empty() || ! shape.back().is_number_integer())
        return -1;

    const auto v = shape.back().get<long long>();
    return v >= 1 && v <= maxLayerSize ? (int) v : -1;
}

bool activationKind (const std::string& name, Layer::Kind& kind, bool& none)
{
    none = false;

    if (name == "tanh") { kind = Layer::Kind::Tanh; return true; }
    if (name == "relu") { kind = Layer::Kind::ReLU; return true; }
    if (name == "sigmoid") { kind = Layer::Kind::Sigmoid; return true; }
    if (name.empty() || name == "linear") { none = true; return true; }

    return false;
}
} // namespace

std::unique_ptr<Model> parseKerasJson (const nlohmann::json& json, juce::Result& result)
{
    auto fail = [&result] (const juce::String& text)
    {
        result = juce::Result::fail (text);
        return std::unique_ptr<Model>();
    };

    if (! json.is_object() || ! json.contains ("in_shape") || ! json.contains ("layers") || ! json["layers"].is_array())
        return fail ("The model JSON needs \"in_shape\" and \"layers\"");

    const auto inSize = lastSize (json["in_shape"]);

    if (inSize < 0)
        return fail ("Layer size out of range");

    const auto& layers = json["layers"];

    if (layers.empty())
        return fail ("No layers");

    if (layers.size() > (size_t) maxNumLayers)
        return fail ("Layer size out of range");

    auto model = std::make_unique<Model> (inSize);
    auto size = inSize;
    juce::int64 numWeights = 0;

    for (size_t index = 0; index < layers.size(); ++index)
    {
        const auto& l = layers[index];

        if (! l.is_object() || ! l.contains ("type") || ! l["type"].is_string())
            return fail ("Layer " + juce::String ((int) index) + " has no type");

        const auto type = l["type"].get<std::string>();
        const auto activationName = l.contains ("activation") && l["activation"].is_string() ? l["activation"].get<std::string>() : std::string();
        Layer::Kind kind = Layer::Kind::Tanh;
        bool none = false;

        if (! activationKind (activationName, kind, none))
            return fail ("Unknown activation " + juce::String (activationName));

        if (type == "dense")
        {
            const auto outSize = l.contains ("shape") ? lastSize (l["shape"]) : -1;

            if (outSize < 0)
                return fail ("Layer size out of range");

            const auto& w = l.contains ("weights") ? l["weights"] : nlohmann::json();

            if (! w.is_array() || w.size() != 2 || ! w[0].is_array() || ! w[1].is_array()
                || w[0].size() != (size_t) size || w[1].size() != (size_t) outSize)
                return fail ("Weights of layer " + juce::String ((int) index) + " do not match " + juce::String (outSize) + " x " + juce::String (size));

            if ((numWeights += numDenseWeights (size, outSize)) > maxNumWeights)
                return fail ("Model too large: more than " + juce::String (maxNumWeights) + " weights");

            auto dense = std::make_unique<Dense> (size, outSize);

            for (int i = 0; i < size; ++i)
            {
                const auto& row = w[0][(size_t) i];

                if (! row.is_array() || row.size() != (size_t) outSize)
                    return fail ("Weights of layer " + juce::String ((int) index) + " do not match " + juce::String (outSize) + " x " + juce::String (size));

                for (int o = 0; o < outSize; ++o)
                {
                    float v = 0.0f;

                    if (! readWeight (row[(size_t) o], v))
                        return fail ("Weights of layer " + juce::String ((int) index) + " are no numbers");

                    dense->setWeight (o, i, v);
                }
            }

            for (int o = 0; o < outSize; ++o)
            {
                float v = 0.0f;

                if (! readWeight (w[1][(size_t) o], v))
                    return fail ("Weights of layer " + juce::String ((int) index) + " are no numbers");

                dense->setBias (o, v);
            }

            model->addLayer (std::move (dense));
            size = outSize;

            if (! none)
                model->addLayer (std::make_unique<Activation> (kind, size));
        }
        else if (type == "activation")
        {
            if (! none)
                model->addLayer (std::make_unique<Activation> (kind, size));
        }
        else
        {
            return fail ("Can't create layer with ID " + juce::String (type));
        }

        if (model->getNumLayers() > maxNumLayers)
            return fail ("Layer size out of range");
    }

    model->reset();
    result = juce::Result::ok();
    return model;
}

} // namespace vantor::neural
