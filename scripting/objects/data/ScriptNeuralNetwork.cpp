/*
 * Lets a script run a neural network shared with other users of the same name, and rebuild or load
 * it. Building and loading change the network first and then make new Buffers to fit its counts;
 * processing compares those sizes with the network's current counts before a run. Processing takes
 * two locks, the object's own for the Buffers and then the network's, and only tries both. The
 * methods that change or read the model ask first whether they are on the audio thread.
 */
#include "scripting/objects/data/ScriptNeuralNetwork.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

ScriptNeuralNetwork& self (ApiClass* o) noexcept { return *static_cast<ScriptNeuralNetwork*> (o); }

// A var without a Buffer counts as 0 samples, so an object that has no Buffers yet fails the size
// check in process when the network has several inputs or outputs.
int sizeOf (const var& buffer) noexcept
{
    auto* b = VariantBuffer::getBuffer (buffer);
    return b != nullptr ? b->getNumSamples() : 0;
}
} // namespace

ScriptNeuralNetwork::ScriptNeuralNetwork (ProcessorWithScriptingContent* owner, const juce::String& name)
    : ConstScriptingObject (owner, 0)
{
    addFunction1 ("process", [] (var& r, ApiClass* o, var a) { r = self (o).process (a); });
    addFunction0 ("clearModel", [] (var& r, ApiClass* o) { self (o).clearModel(); r = var::undefined(); });
    addFunction1 ("build", [] (var& r, ApiClass* o, var a) { self (o).build (a); r = var::undefined(); });
    addFunction0 ("reset", [] (var& r, ApiClass* o) { self (o).reset(); r = var::undefined(); });
    addFunction1 ("loadWeights", [] (var& r, ApiClass* o, var a) { self (o).loadWeights (a); r = var::undefined(); });
    addFunction1 ("createModelJSONFromTextFile", [] (var& r, ApiClass* o, var a) { r = self (o).createModelJSONFromTextFile (a); });
    addFunction1 ("loadTensorFlowModel", [] (var& r, ApiClass* o, var a) { self (o).loadTensorFlowModel (a); r = var::undefined(); });
    addFunction1 ("loadPytorchModel", [] (var& r, ApiClass* o, var a) { self (o).loadPytorchModel (a); r = var::undefined(); });
    addFunction0 ("getModelJSON", [] (var& r, ApiClass* o) { r = self (o).getModelJSON(); });

    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    const auto id = name.isNotEmpty() ? juce::Identifier (name) : juce::Identifier();

    // Without an engine (a bare test object) the network is the object's own.
    if (mc != nullptr)
        network = mc->getNeuralNetworks().getOrCreate (id);
    else
        network = new NeuralNetwork (name, std::make_shared<NeuralNetwork::ModelFactory>());
}

ScriptNeuralNetwork::~ScriptNeuralNetwork()
{
    const BusySpinLock::ScopedLockType sl (bufferLock);
    inputBuffer = var();
    outputBuffer = var();
}

// Answers false when there is no owner, controller or built handler, so a bare test object can use
// the guarded methods from whatever thread it runs on.
bool ScriptNeuralNetwork::isOnAudioThread() const noexcept
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->isAudioThread();
}

void ScriptNeuralNetwork::refreshBuffers()
{
    // Another user may rebuild the network after these reads. The new Buffers then have the wrong
    // size, and process, which compares again, runs nothing.
    const auto numInputs = network->getNumInputs();
    const auto numOutputs = network->getNumOutputs();

    var newInput, newOutput;

    if (numInputs > 1)
        newInput = var (new VariantBuffer (numInputs));

    if (numOutputs > 1)
        newOutput = var (new VariantBuffer (numOutputs));

    {
        const BusySpinLock::ScopedLockType sl (bufferLock);

        // The same test as above: without it a count of 1 would swap in an empty var and drop the
        // Buffer.
        if (numInputs > 1)
            std::swap (inputBuffer, newInput);

        if (numOutputs > 1)
            std::swap (outputBuffer, newOutput);
    }

    // The replaced Buffers go here, outside the lock (a script may still
    // hold them).
}

juce::var ScriptNeuralNetwork::process (const juce::var& input)
{
    if (network->getNumInputs() == 0 || network->getNumOutputs() == 0)
        return var::undefined();

    if (! bufferLock.tryEnter())
        return network->getNumOutputs() == 1 ? var (0.0) : var::undefined();

    // Gives the lock back on each return path. It is declared before sp, so the network's lock
    // goes first and the Buffers' lock last, after the returned var has been copied.
    struct Exit
    {
        BusySpinLock& l;
        ~Exit() { l.exit(); }
    } exit { bufferLock };

    // The counts are read under the network's lock, which the run holds
    // too: another user's rebuild cannot change the model between the check
    // of the Buffers and the run. A refused try is a skipped run.
    const NeuralNetwork::ScopedTryProcess sp (*network);
    const auto numInputs = network->getNumInputs();
    const auto numOutputs = network->getNumOutputs();

    if (numInputs == 0 || numOutputs == 0)
        return var::undefined();

    // The Buffers must fit the network as it is now.
    if ((numInputs > 1 && sizeOf (inputBuffer) != numInputs) || (numOutputs > 1 && sizeOf (outputBuffer) != numOutputs))
        return var::undefined();

    float single = 0.0f;
    const float* in = nullptr;

    if (numInputs == 1)
    {
        // A Buffer (or anything else that is no number) reads as 0.
        single = ValueTreeReader::toFloat (input, 0.0f);
        in = &single;
    }
    else if (auto* b = VariantBuffer::getBuffer (input))
    {
        if (b->getNumSamples() >= numInputs)
            in = b->getReadPointer();
    }
    else if (auto* array = input.getArray())
    {
        // Not null: counts of 0 and 1 are handled above, and the size check found numInputs
        // samples in inputBuffer.
        auto* target = VariantBuffer::getBuffer (inputBuffer);

        if (array->size() <= target->getNumSamples())
        {
            auto* samples = target->getWritePointer();

            // With 4 inputs, [0.5, 1] sets samples 0 and 1, while samples 2 and 3 keep what they
            // held before; an array of 5 is refused.
            for (int i = 0; i < array->size(); ++i)
                samples[i] = ValueTreeReader::toFloat (array->getReference (i), 0.0f);

            in = target->getReadPointer();
        }
    }

    // Without the network's lock the model could change during the run, so the input is dropped.
    // One output then gives 0, several give the Buffer with its earlier contents.
    if (! sp.holdsLock())
        in = nullptr;

    if (numOutputs == 1)
    {
        float out = 0.0f;

        if (in != nullptr)
            network->processUnlocked (0, in, &out);

        return var ((double) out);
    }

    if (in != nullptr)
        network->processUnlocked (0, in, VariantBuffer::getBuffer (outputBuffer)->getWritePointer());

    // A reference to the same Buffer, not a copy: a result the script kept from an earlier call
    // shows the new values too.
    return outputBuffer;
}

void ScriptNeuralNetwork::clearModel()
{
    if (! isOnAudioThread())
        network->clearModel();
}

void ScriptNeuralNetwork::build (const juce::var& modelJSON)
{
    if (isOnAudioThread())
        return;

    // The refresh has to come second, as it reads the counts of the new model. In between, the old
    // Buffers may not fit: going from 4 inputs to 8, process finds 4 samples and answers
    // undefined.
    network->build (modelJSON);
    refreshBuffers();
}

void ScriptNeuralNetwork::reset()
{
    if (! isOnAudioThread())
        network->reset (-1);
}

void ScriptNeuralNetwork::loadWeights (const juce::var& weightData)
{
    if (isOnAudioThread())
        return;

    try
    {
        network->loadWeights (ScriptValues::toJSON (weightData, true, 15));
    }
    catch (const juce::String&)
    {
        // A value that cannot be written as JSON loads nothing.
    }
}

juce::var ScriptNeuralNetwork::createModelJSONFromTextFile (const juce::var& fileObject)
{
    if (isOnAudioThread())
        return var::undefined();

    // The cast also yields null for a var that holds no object, so a path given as text ends in
    // undefined.
    if (auto* f = dynamic_cast<ScriptFile*> (fileObject.getObject()))
        return NeuralNetwork::createModelJSONFromText (f->loadAsString());

    return var::undefined();
}

void ScriptNeuralNetwork::loadTensorFlowModel (const juce::var& modelJSON)
{
    if (isOnAudioThread())
        return;

    network->loadTensorFlowModel (modelJSON);
    refreshBuffers();
}

void ScriptNeuralNetwork::loadPytorchModel (const juce::var& modelJSON)
{
    if (isOnAudioThread())
        return;

    network->loadPytorchModel (modelJSON);
    refreshBuffers();
}

juce::var ScriptNeuralNetwork::getModelJSON()
{
    if (isOnAudioThread())
        return var::undefined();

    const auto json = network->getModelJSON();
    return json.isVoid() ? var::undefined() : json;
}

} // namespace ScriptingObjects
} // namespace vantor
