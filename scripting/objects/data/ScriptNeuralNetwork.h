#pragma once

// ScriptingObjects::ScriptNeuralNetwork: the script object "NeuralNetwork"
// (Engine.createNeuralNetwork (name)), a handle on the engine's network of
// that name (ui/data/NeuralNetwork.h), shared with every other user of the
// name: objects and nodes.
//
// Methods, in this order: process (input), clearModel (), build
// (layerDescriptions), reset (), loadWeights (weights: written as one line
// of JSON with 15 decimals), createModelJSONFromTextFile (File object: the
// PyTorch listing it holds as layer descriptions; undefined for anything
// else), loadTensorFlowModel (Keras model JSON), loadPytorchModel ({layers,
// weights}), getModelJSON (). Build and load results are not reported; no
// method raises a script error.
//
// After a build or load the object makes an input Buffer of I floats when
// the network has I > 1 inputs and an output Buffer of O floats when it has
// O > 1 outputs (counts of 1 or less keep the Buffers as they were).
// process (input), with I and O read when it starts:
//   - O or I 0 (no model): undefined;
//   - the Buffers no longer match the network (another user rebuilt it):
//     undefined, nothing is read or written;
//   - I = 1: the input as a number (a Buffer reads as 0);
//     I > 1: a Buffer of at least I samples (its first I), or an array of
//     at most the input Buffer's size written into it from index 0 (later
//     positions keep their values); any other input runs nothing;
//   - the result: for O = 1 the output as a number (0 when nothing ran),
//     for O > 1 the object's output Buffer, the same object every call.
//
// Threads: process may run on the audio thread (a MIDI callback): it never
// allocates or waits. The Buffers are swapped under a spin lock of the
// object that process only tries: a refused try runs nothing (0 for one
// output, undefined for several, as the Buffer is being replaced at that
// moment). The counts are read under the network's read lock, which
// process also only tries and holds for the run, so another user's rebuild
// never changes the model between the check and the run (a refused try
// runs nothing). The other methods allocate: on an audio thread they do
// nothing (undefined).

#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/data/NeuralNetwork.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

namespace vantor
{
namespace ScriptingObjects
{

class ScriptNeuralNetwork : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptNeuralNetwork>;

    ScriptNeuralNetwork (ProcessorWithScriptingContent* owner, const juce::String& name);
    ~ScriptNeuralNetwork() override;

    juce::Identifier getObjectName() const override { return "NeuralNetwork"; }

    juce::var process (const juce::var& input);
    void clearModel();
    void build (const juce::var& modelJSON);
    void reset();
    void loadWeights (const juce::var& weightData);
    juce::var createModelJSONFromTextFile (const juce::var& fileObject);
    void loadTensorFlowModel (const juce::var& modelJSON);
    void loadPytorchModel (const juce::var& modelJSON);
    juce::var getModelJSON();

    NeuralNetwork* getNetwork() const noexcept { return network.get(); }

    // For tests: the lock of the Buffers, to hold it from another thread.
    BusySpinLock& getBufferLock() noexcept { return bufferLock; }

private:
    bool isOnAudioThread() const noexcept;
    void refreshBuffers();

    NeuralNetwork::Ptr network;

    BusySpinLock bufferLock;
    juce::var inputBuffer, outputBuffer;

    JUCE_DECLARE_NON_COPYABLE (ScriptNeuralNetwork)
};

} // namespace ScriptingObjects
} // namespace vantor
