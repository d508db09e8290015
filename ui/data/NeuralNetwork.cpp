/*
 * Runs small neural networks: builds them from a list of layer descriptions, a printed PyTorch
 * model or a Keras-style JSON, and evaluates them one float frame at a time. A network keeps
 * several instances of one model, addressed by index, so that users with their own running state
 * can share its weights and layout. New models are made and checked aside and then exchanged under
 * the write side of the network's lock, while processing only tries the read side and skips its
 * work if it can't enter. The instance list is kept non-empty, with an empty model standing in
 * where nothing is loaded. A holder maps ids to shared networks and hands them one common model
 * factory.
 */
#include "ui/data/NeuralNetwork.h"

#include "platform/neural/NeuralModel.h"
#include "core/compression/ValueTreeReader.h"
#include "scripting/engine/nodes/ScriptValues.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace vantor
{

namespace
{
// The most copies NeuralNetwork::clone() makes: 1 << 16 is 65536. Requests are limited to 1 to
// 65536, so a count of 0 still gives one instance.
constexpr int maxInstances = 1 << 16;

// The parser reports malformed text by throwing. The exception ends here and becomes a failed
// result, so callers only have to test the result before they use json.
juce::Result parseJsonText (const juce::String& text, nlohmann::json& json)
{
    try
    {
        json = nlohmann::json::parse (text.toStdString());
        return juce::Result::ok();
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail (e.what());
    }
}

// The value as JSON text (several lines, 15 decimals), or a failed result
// for a value that holds itself or nests too deeply.
juce::Result writeJsonText (const juce::var& value, juce::String& text)
{
    try
    {
        text = ScriptValues::toJSON (value, false, 15);
        return juce::Result::ok();
    }
    catch (const juce::String& message)
    {
        return juce::Result::fail (message);
    }
}

// A stored size: above 4096 it reads as one past the range, no number as
// 0; the size check refuses both.
int toLayerSize (const juce::var& v) noexcept
{
    return ValueTreeReader::toInt (v, 0, neural::maxLayerSize + 1, 0);
}

// Outputs come first, as in the weight arrays: a layer with 3 inputs and 2 outputs reads "2 x 3",
// which is 2 rows of 3 numbers.
juce::String sizeText (int outputs, int inputs) { return juce::String (outputs) + " x " + juce::String (inputs); }
} // namespace

//==============================================================================
juce::var NeuralNetwork::LayerData::toJSON() const
{
    // The property names are the ones the DynamicModel constructor reads back; renaming one here
    // without the other would lose the value. The var returned below takes over the ownership of
    // the object.
    auto* d = new juce::DynamicObject();
    d->setProperty ("type", type.isValid() ? type.toString() : juce::String());
    d->setProperty ("name", name);
    d->setProperty ("inputs", inputs);
    d->setProperty ("outputs", outputs);
    d->setProperty ("isActivation", isActivation);
    return juce::var (d);
}

// Never gives null, and the caller owns the result. Creators are tried in registration order, and
// one that is empty or returns null is passed over, so a second registration of an id only counts
// when the first gives nothing. After them come the default creator and finally the empty model.
NeuralNetwork::ModelBase* NeuralNetwork::ModelFactory::create (const juce::Identifier& id) const
{
    for (const auto& [key, creator] : creators)
        if (key == id && creator)
            if (auto* m = creator())
                return m;

    if (defaultCreator)
        if (auto* m = defaultCreator())
            return m;

    return new EmptyModel();
}

//==============================================================================
NeuralNetwork::NeuralNetwork (const juce::String& n, std::shared_ptr<const ModelFactory> f)
    : name (n), hash (getHash (n)), factory (std::move (f))
{
    // An empty name is turned into a null Identifier explicitly, since JUCE asserts when an
    // Identifier is made from an empty string. Without a factory the network starts with the empty
    // model.
    std::unique_ptr<ModelBase> first (factory != nullptr ? factory->create (n.isNotEmpty() ? juce::Identifier (n) : juce::Identifier())
                                                         : new EmptyModel());
    instances.push_back (std::move (first));
    updateCounts();
}

// Takes over ready-made instances, as clone() needs. An empty list gets one empty model, because
// clone() reads instances.front() without a check.
NeuralNetwork::NeuralNetwork (const juce::String& n, std::shared_ptr<const ModelFactory> f, std::vector<std::unique_ptr<ModelBase>> list)
    : name (n), hash (getHash (n)), factory (std::move (f)), instances (std::move (list))
{
    if (instances.empty())
        instances.push_back (std::make_unique<EmptyModel>());

    updateCounts();
}

NeuralNetwork::~NeuralNetwork() = default;

// A polynomial hash over the characters: "ab" gives 31 * 97 + 98 = 3105. It is computed unsigned
// so that long names wrap around, where signed arithmetic would overflow with undefined behaviour.
int NeuralNetwork::getHash (const juce::String& text) noexcept
{
    juce::uint32 h = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = 31u * h + (juce::uint32) p.getAndAdvance();

    return (int) h;
}

// Publishes the sizes of the first instance, which stands for all, and the instance count as
// atomics, so they can be read without the lock. Call it after each change of the list, while no
// one else can use the list.
void NeuralNetwork::updateCounts() noexcept
{
    const auto* first = instances.empty() ? nullptr : instances.front().get();
    numInputs.store (first != nullptr ? first->getNumInputs() : 0, std::memory_order_release);
    numOutputs.store (first != nullptr ? first->getNumOutputs() : 0, std::memory_order_release);
    numInstances.store ((int) instances.size(), std::memory_order_release);
}

// Makes as many instances as the network has now, so indices in use stay valid after a load. With
// a count of 4 it makes three clones and puts the original in front. The clones come first because
// the final move leaves the pointer empty.
std::vector<std::unique_ptr<NeuralNetwork::ModelBase>> NeuralNetwork::makeList (std::unique_ptr<ModelBase> first) const
{
    const auto count = juce::jmax (1, getNumInstances());
    std::vector<std::unique_ptr<ModelBase>> list;
    list.reserve ((size_t) count);

    for (int i = 1; i < count; ++i)
        list.emplace_back (first->clone());

    list.insert (list.begin(), std::move (first));
    return list;
}

// The lock is held only for the exchange and the counts, which keeps the time short in which
// process() finds it taken. Building the new list is the caller's work, done before this call.
void NeuralNetwork::swapInstances (std::vector<std::unique_ptr<ModelBase>> list)
{
    {
        const SpinReadWriteLock::ScopedWrite sl (lock);
        std::swap (instances, list);
        updateCounts();
    }

    // list (the old instances) goes here, outside the lock.
}

// A JSON that can't be written or parsed returns its error here, with the current instances
// untouched.
juce::Result NeuralNetwork::loadTensorFlowModel (const juce::var& modelJSON)
{
    auto result = juce::Result::ok();
    auto model = TensorFlowModel::fromVar (modelJSON, result);

    if (model == nullptr)
        return result;

    swapInstances (makeList (std::move (model)));
    return juce::Result::ok();
}

// The constructor reports problems through result, so it must be tested before the model is used:
// after a failure the object exists but holds no layers to run.
juce::Result NeuralNetwork::build (const juce::var& layerDescriptions)
{
    auto result = juce::Result::ok();
    auto model = std::make_unique<DynamicModel> (layerDescriptions, result);

    if (result.failed())
        return result;

    swapInstances (makeList (std::move (model)));
    return result;
}

// Keeps the number of instances while replacing each with an empty model, so an index that was
// valid before is still in range.
void NeuralNetwork::clearModel()
{
    std::vector<std::unique_ptr<ModelBase>> list;

    for (int i = 0; i < juce::jmax (1, getNumInstances()); ++i)
        list.push_back (std::make_unique<EmptyModel>());

    swapInstances (std::move (list));
}

// Writes the weights into the existing instances in place. The write side keeps process() out, so
// it can't run on half-written weights. The instances are copies of one model and accept or refuse
// the text alike, so the last result speaks for all. The running state is cleared even when the
// text was refused.
juce::Result NeuralNetwork::loadWeights (const juce::String& jsonText)
{
    auto result = juce::Result::ok();

    {
        const SpinReadWriteLock::ScopedWrite sl (lock);

        for (auto& m : instances)
            result = m->loadWeights (jsonText);
    }

    {
        const SpinReadWriteLock::ScopedRead sl (lock);

        for (auto& m : instances)
            m->reset();
    }

    return result;
}

// Expects "layers", the printed model as text, and "weights", an object with the arrays of each
// layer. A problem in the layers is reported before one in writing the weights.
juce::Result NeuralNetwork::loadPytorchModel (const juce::var& object)
{
    juce::String weights;
    const auto written = writeJsonText (object["weights"], weights);

    // The layers and their weights are made aside: only a model that has
    // both replaces the instances.
    auto result = juce::Result::ok();
    auto model = std::make_unique<DynamicModel> (createModelJSONFromText (object["layers"].toString()), result);

    if (result.failed())
        return result;

    if (written.failed())
        return written;

    // The weights go in before makeList() clones the model, so the text is parsed and checked once
    // and each copy already carries them.
    result = model->loadWeights (weights);

    if (result.failed())
        return result;

    swapInstances (makeList (std::move (model)));
    return juce::Result::ok();
}

// Never waits. When a writer holds the lock or the index is out of range, output is left as it
// was, so the caller must have put something sensible there beforehand. Several readers can be
// inside at once, so users of different indices don't shut each other out.
void NeuralNetwork::process (int index, const float* input, float* output) noexcept
{
    const ScopedTryProcess sp (*this);

    if (sp.holdsLock() && juce::isPositiveAndBelow (index, (int) instances.size()))
        instances[(size_t) index]->process (input, output);
}

// A thread that already holds the write side may go on without entering the read side. In that
// case entered is not set, and the destructor leaves only what was entered here.
NeuralNetwork::ScopedTryProcess::ScopedTryProcess (NeuralNetwork& n) noexcept : network (n)
{
    if (network.lock.isWriteLockedByCurrentThread())
        ok = true;
    else
        ok = entered = network.lock.tryEnterRead();
}

NeuralNetwork::ScopedTryProcess::~ScopedTryProcess()
{
    if (entered)
        network.lock.exitRead();
}

// Unlike tryReset() this waits for a writer to finish. An index of -1 clears the state of all
// instances; other indices outside the list do nothing.
void NeuralNetwork::reset (int index)
{
    const SpinReadWriteLock::ScopedRead sl (lock);

    if (index == -1)
    {
        for (auto& m : instances)
            m->reset();
    }
    else if (juce::isPositiveAndBelow (index, (int) instances.size()))
    {
        instances[(size_t) index]->reset();
    }
}

// Clears the instances from first up to, but not including, first + count, cut to the list: with 5
// instances, first 2 and count 4 reset 2, 3 and 4. False means that the lock was taken and nothing
// was reset, so the caller has to try again; a range outside the list still gives true.
bool NeuralNetwork::tryReset (int first, int count) noexcept
{
    const ScopedTryProcess sp (*this);

    if (! sp.holdsLock())
        return false;

    for (int i = juce::jmax (0, first); i < juce::jmin (first + count, (int) instances.size()); ++i)
        instances[(size_t) i]->reset();

    return true;
}

juce::var NeuralNetwork::getModelJSON() const
{
    const SpinReadWriteLock::ScopedRead sl (lock);
    return instances.empty() ? juce::var() : instances.front()->getModelJSON();
}

// Gives an independent network with the same name and factory, its instances copied from the first
// one here. The read side is held during the copying so that a load can't free that instance
// meanwhile. The weight total is computed in 64 bits, as getNumWeights() returns a 64-bit number.
NeuralNetwork::Ptr NeuralNetwork::clone (int count) const
{
    count = juce::jlimit (1, maxInstances, count);
    std::vector<std::unique_ptr<ModelBase>> list;
    list.reserve ((size_t) count);

    {
        const SpinReadWriteLock::ScopedRead sl (lock);

        // Copies that together would pass the bound are not made: one
        // copy stands for them, which a user asking for more (a node's
        // voices and channels) does not take, and passes its signal on.
        if (count > 1 && instances.front()->getNumWeights() * count > neural::maxNumCopiedWeights)
            count = 1;

        for (int i = 0; i < count; ++i)
            list.emplace_back (instances.front()->clone());
    }

    return new NeuralNetwork (name, factory, std::move (list));
}

// Turns the printed form of a PyTorch module into layer descriptions. "(0): Linear(in_features=3,
// out_features=8, bias=True)" gives name "0", type Linear, 3 inputs and 8 outputs; a following
// "(1): Tanh()" becomes an activation with 8 inputs and 8 outputs. Lines that don't start with "("
// or ")", such as the model's own header, are skipped.
juce::var NeuralNetwork::createModelJSONFromText (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);

    juce::String prefix;
    juce::Array<LayerData> entries;

    for (auto line : lines)
    {
        line = line.trim();

        // A line that starts with ")" closes a block, so the names after it no longer carry the
        // block's prefix.
        if (line.startsWithChar (')'))
        {
            prefix = {};
            continue;
        }

        if (! line.startsWithChar ('('))
            continue;

        juce::StringArray tokens;
        tokens.addTokens (line, ":", "");

        LayerData d;
        // Inside a block the name is joined with a dot: "(0)" within "(layers)" becomes
        // "layers.0". DynamicModel::loadWeights() looks the weights up by this name, so its form
        // must match the keys of the weights.
        d.name = (prefix.isNotEmpty() ? prefix + "." : juce::String()) + tokens[0].removeCharacters ("()");

        // For a line without a colon this is an empty string, since a StringArray gives that for
        // an index it doesn't have. The type then stays null, and building the model refuses the
        // layer.
        const auto second = tokens[1];
        const auto open = second.indexOfChar ('(');
        const auto typeText = (open < 0 ? second : second.substring (0, open)).trim();
        d.type = typeText.isNotEmpty() ? juce::Identifier (typeText) : juce::Identifier();

        auto args = open < 0 ? juce::String() : second.substring (open + 1);
        // Looks for the last bracket, so brackets within the arguments stay part of them. A line
        // that opens a block, such as "(layers): Sequential(", has none, and its arguments are
        // empty.
        const auto close = args.lastIndexOfChar (')');
        args = (close < 0 ? args : args.substring (0, close)).trim();

        juce::StringArray argumentList;
        argumentList.addTokens (args, ",", "");

        for (const auto& p : argumentList)
        {
            const auto key = p.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = p.fromFirstOccurrenceOf ("=", false, false).trim();

            if (key == "in_features")
                d.inputs = value.getIntValue();
            else if (key == "out_features")
                d.outputs = value.getIntValue();
        }

        if (typeText == "Sequential")
            prefix = d.name;

        entries.add (d);
    }

    // Blocks only lend their name to the layers inside. They must go before the next loop, which
    // takes the sizes from the entry directly before: a block has 0 outputs and would pass that
    // on.
    entries.removeIf ([] (const LayerData& d) { return d.type.isValid() && d.type.toString() == "Sequential"; });

    // A layer without in_features has no size of its own and takes the previous layer's output
    // count. The loop starts at 1 because the first entry has nothing before it; if that one gives
    // no inputs, its size stays 0 and DynamicModel refuses it.
    for (int i = 1; i < entries.size(); ++i)
    {
        auto& e = entries.getReference (i);

        if (e.inputs == 0)
        {
            e.isActivation = true;
            e.inputs = e.outputs = entries.getReference (i - 1).outputs;
        }
    }

    juce::Array<juce::var> list;

    for (const auto& e : entries)
        list.add (e.toJSON());

    return list;
}

//==============================================================================
std::unique_ptr<TensorFlowModel> TensorFlowModel::fromVar (const juce::var& modelJSON, juce::Result& result)
{
    juce::String text;
    result = writeJsonText (modelJSON, text);
    return result.wasOk() ? fromText (text, result) : nullptr;
}

// Gives null exactly when parsing the text or building the model from it fails, with the reason in
// result.
std::unique_ptr<TensorFlowModel> TensorFlowModel::fromText (const juce::String& text, juce::Result& result)
{
    nlohmann::json json;
    result = parseJsonText (text, json);

    if (result.failed())
        return nullptr;

    auto model = neural::parseKerasJson (json, result);

    if (model == nullptr)
        return nullptr;

    return std::unique_ptr<TensorFlowModel> (new TensorFlowModel (text, std::move (model)));
}

TensorFlowModel::TensorFlowModel (juce::String text, std::unique_ptr<neural::Model> m) : jsonText (std::move (text)), model (std::move (m)) {}
TensorFlowModel::~TensorFlowModel() = default;

void TensorFlowModel::reset() noexcept { model->reset(); }

// output must have room for getNumOutputs() floats, all of which are written.
void TensorFlowModel::process (const float* input, float* output) noexcept
{
    const auto* y = model->forward (input);
    std::copy (y, y + model->getOutSize(), output);
}

int TensorFlowModel::getNumInputs() const noexcept { return model->getInSize(); }
int TensorFlowModel::getNumOutputs() const noexcept { return model->getOutSize(); }
juce::int64 TensorFlowModel::getNumWeights() const noexcept { return model->getNumWeights(); }

// The copied model is reset, so the new instance doesn't continue with the state of this one. The
// caller owns it.
NeuralNetwork::ModelBase* TensorFlowModel::clone() const
{
    auto copy = std::make_unique<neural::Model> (*model);
    copy->reset();
    return new TensorFlowModel (jsonText, std::move (copy));
}

// Refuses always: the weights of these models are part of the JSON they are made from, so new
// weights need a new model.
juce::Result TensorFlowModel::loadWeights (const juce::String&)
{
    return juce::Result::fail ("Tensor Flow models will initialise their weights with the model JSON");
}

juce::var TensorFlowModel::getModelJSON() const { return neural::getLayerDescriptions (*model); }

//==============================================================================
DynamicModel::DynamicModel (const juce::var& d, juce::Result& result) : description (d)
{
    result = juce::Result::ok();

    const auto* array = d.getArray();

    if (array == nullptr || array->isEmpty())
    {
        result = juce::Result::fail ("No layers");
        return;
    }

    if (array->size() > neural::maxNumLayers)
    {
        result = juce::Result::fail ("Layer size out of range");
        return;
    }

    for (const auto& e : *array)
    {
        NeuralNetwork::LayerData l;
        const auto type = e["type"].toString();
        l.type = type.isNotEmpty() ? juce::Identifier (type) : juce::Identifier();
        l.name = e["name"].toString();
        l.inputs = toLayerSize (e["inputs"]);
        l.outputs = toLayerSize (e["outputs"]);
        l.isActivation = (bool) e["isActivation"];
        layers.add (l);
    }

    const auto first = layers.getReference (0).inputs;

    if (! neural::isValidLayerSize (first))
    {
        result = juce::Result::fail ("Layer size out of range");
        return;
    }

    auto m = std::make_unique<neural::Model> (first);
    // size is the number of values that flow into the next layer. For Linear 3 to 8, Tanh 8 and
    // Linear 8 to 1 it goes 3, 8, 8, 1.
    auto size = first;
    juce::int64 numWeights = 0;

    for (const auto& l : layers)
    {
        const auto type = l.type.isValid() ? l.type.toString() : juce::String();
        const auto isLinear = type == "Linear";
        // Activations give as many values as they take, so an "outputs" value stored for one is
        // ignored.
        const auto outputs = isLinear ? l.outputs : l.inputs;

        // Unknown types skip the size checks and reach the last branch below, so the message names
        // the type instead of a size.
        if (isLinear || type == "Tanh" || type == "ReLU" || type == "Sigmoid")
        {
            if (! neural::isValidLayerSize (l.inputs) || ! neural::isValidLayerSize (outputs))
            {
                result = juce::Result::fail ("Layer size out of range");
                return;
            }

            // A layer reads as many values as the one before it gives.
            if (l.inputs != size)
            {
                result = juce::Result::fail ("Layer " + l.name + " takes " + juce::String (l.inputs) + " inputs, the layer before gives "
                                             + juce::String (size));
                return;
            }
        }

        // Only Linear layers add to the total, as the right side isn't evaluated for others. The
        // test comes before the layer is made, so the one that passes the bound is never
        // allocated.
        if (isLinear && (numWeights += neural::numDenseWeights (l.inputs, l.outputs)) > neural::maxNumWeights)
        {
            result = juce::Result::fail ("Model too large: more than " + juce::String (neural::maxNumWeights) + " weights");
            return;
        }

        if (isLinear)
            m->addLayer (std::make_unique<neural::Dense> (l.inputs, l.outputs));
        else if (type == "Tanh")
            m->addLayer (std::make_unique<neural::Activation> (neural::Layer::Kind::Tanh, l.inputs));
        else if (type == "ReLU")
            m->addLayer (std::make_unique<neural::Activation> (neural::Layer::Kind::ReLU, l.inputs));
        else if (type == "Sigmoid")
            m->addLayer (std::make_unique<neural::Activation> (neural::Layer::Kind::Sigmoid, l.inputs));
        else
        {
            result = juce::Result::fail ("Can't create layer with ID " + type);
            return;
        }

        size = outputs;
    }

    m->reset();
    model = std::move (m);
}

DynamicModel::~DynamicModel() = default;

void DynamicModel::reset() noexcept
{
    if (model != nullptr)
        model->reset();
}

// Without a model, output is left untouched.
void DynamicModel::process (const float* input, float* output) noexcept
{
    if (model == nullptr)
        return;

    const auto* y = model->forward (input);
    std::copy (y, y + model->getOutSize(), output);
}

int DynamicModel::getNumInputs() const noexcept { return model != nullptr ? model->getInSize() : 0; }
int DynamicModel::getNumOutputs() const noexcept { return model != nullptr ? model->getOutSize() : 0; }
juce::int64 DynamicModel::getNumWeights() const noexcept { return model != nullptr ? model->getNumWeights() : 0; }

NeuralNetwork::ModelBase* DynamicModel::clone() const
{
    // The layers with their weights as they are now, with cleared state.
    return new DynamicModel (*this);
}

DynamicModel::DynamicModel (const DynamicModel& other)
    : description (other.description),
      layers (other.layers),
      model (other.model != nullptr ? std::make_unique<neural::Model> (*other.model) : nullptr)
{
    if (model != nullptr)
        model->reset();
}

// Reads an object that holds for each Linear layer a "<name>.weight" array, one row per output,
// and a "<name>.bias" array. The weights are either all replaced or, on any error, all kept. The
// running state isn't cleared here; NeuralNetwork::loadWeights() does that afterwards.
juce::Result DynamicModel::loadWeights (const juce::String& jsonText)
{
    nlohmann::json json;
    const auto parsed = parseJsonText (jsonText, json);

    if (parsed.failed())
        return parsed;

    // The pointers refer into the parsed json and into the model. They stay valid because neither
    // changes its structure before the function returns.
    struct Entry
    {
        neural::Dense* layer;
        const nlohmann::json* weights;
        const nlohmann::json* biases;
    };

    std::vector<Entry> entries;

    // Everything is checked before anything is written.
    for (int i = 0; i < layers.size(); ++i)
    {
        const auto& l = layers.getReference (i);

        // The flag decides here, not the type: a Tanh layer described without isActivation ends in
        // the "Unknown type" error below.
        if (l.isActivation)
            continue;

        const auto type = l.type.isValid() ? l.type.toString() : juce::String();

        if (type != "Linear")
            return juce::Result::fail ("Unknown type " + type);

        // The index fits both lists because the constructor adds exactly one model layer per
        // description. The cast gives null for a layer that isn't dense.
        auto* dense = model != nullptr ? dynamic_cast<neural::Dense*> (model->getLayer (i)) : nullptr;

        if (dense == nullptr)
            return juce::Result::fail ("network is not initialised");

        const auto prefix = (l.name + ".").toStdString();

        if (! json.is_object())
            return juce::Result::fail ("The weights are no JSON object");

        const auto w = json.find (prefix + "weight");
        const auto b = json.find (prefix + "bias");

        if (w == json.end())
            return juce::Result::fail ("No weights for " + l.name + ".weight");

        if (b == json.end())
            return juce::Result::fail ("No weights for " + l.name + ".bias");

        // For 3 inputs and 2 outputs, "weight" must have 2 rows of 3 numbers and "bias" 2 numbers.
        // The row lengths are checked one by one, since JSON arrays may be ragged.
        const auto mismatch = juce::Result::fail ("Weights of layer " + l.name + " do not match " + sizeText (dense->getOutSize(), dense->getInSize()));

        if (! w->is_array() || w->size() != (size_t) dense->getOutSize() || ! b->is_array() || b->size() != (size_t) dense->getOutSize())
            return mismatch;

        for (const auto& row : *w)
        {
            if (! row.is_array() || row.size() != (size_t) dense->getInSize())
                return mismatch;

            float v = 0.0f;

            for (const auto& x : row)
                if (! neural::readWeight (x, v))
                    return juce::Result::fail ("Weights of layer " + l.name + " are no numbers");
        }

        float v = 0.0f;

        for (const auto& x : *b)
            if (! neural::readWeight (x, v))
                return juce::Result::fail ("Weights of layer " + l.name + " are no numbers");

        entries.push_back ({ dense, &*w, &*b });
    }

    // Nothing can fail from here on. The results of readWeight() are ignored because the same
    // values were read successfully above.
    for (const auto& e : entries)
    {
        for (int o = 0; o < e.layer->getOutSize(); ++o)
        {
            float v = 0.0f;
            neural::readWeight ((*e.biases)[(size_t) o], v);
            e.layer->setBias (o, v);

            for (int i = 0; i < e.layer->getInSize(); ++i)
            {
                neural::readWeight ((*e.weights)[(size_t) o][(size_t) i], v);
                e.layer->setWeight (o, i, v);
            }
        }
    }

    return juce::Result::ok();
}

juce::var DynamicModel::getModelJSON() const { return model != nullptr ? neural::getLayerDescriptions (*model) : juce::var(); }

//==============================================================================
NeuralNetwork::Holder::Holder() : factory (std::make_shared<ModelFactory>()) {}
NeuralNetwork::Holder::~Holder() = default;

juce::StringArray NeuralNetwork::Holder::getIdList() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray ids;

    for (auto* n : networks)
        ids.add (n->getName());

    return ids;
}

// Looks up and creates under one lock, so two threads asking for the same new id get the same
// network. The creator of a registered model therefore runs with the lock held. A null id names
// the network with the empty string.
NeuralNetwork::Ptr NeuralNetwork::Holder::getOrCreate (const juce::Identifier& id)
{
    const auto text = id.isValid() ? id.toString() : juce::String();
    const juce::ScopedLock sl (lock);

    for (auto* n : networks)
        if (n->getName() == text)
            return n;

    NeuralNetwork::Ptr n (new NeuralNetwork (text, factory));
    networks.add (n);
    return n;
}

// Returns a copy of the list with counted references, so the caller can go through it without the
// lock and the networks stay alive meanwhile.
juce::ReferenceCountedArray<NeuralNetwork> NeuralNetwork::Holder::getNetworks() const
{
    const juce::ScopedLock sl (lock);
    return networks;
}

// The networks share this factory but use it only when they are constructed, so a model has to be
// registered before getOrCreate() first makes its network. Later registrations don't change
// networks that exist. The lock keeps the creator list from growing while getOrCreate() reads it.
void NeuralNetwork::Holder::registerModel (const juce::Identifier& id, ModelFactory::Creator creator)
{
    const juce::ScopedLock sl (lock);
    factory->creators.emplace_back (id, std::move (creator));
}

} // namespace vantor
