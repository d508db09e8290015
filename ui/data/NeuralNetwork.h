#pragma once

// NeuralNetwork: a named, shared inference object of the engine. Scripts
// create or fetch it by name (NeuralNetwork::Holder, one per main
// controller), load a model into it (a list of layer descriptions, a Keras
// model JSON, or a PyTorch layer listing with its weights dictionary), and
// nodes run it on the audio thread one frame at a time. A network holds
// one or more independent model instances with the same structure and
// weights (a node's copy holds one per channel and voice); inference is
// done by platform/neural.
//
// Models: EmptyModel (0 inputs and outputs, refuses weights with "network
// is not initialised"), TensorFlowModel (a Keras model JSON; refuses
// weights) and DynamicModel (a layer-description array, an array of
// {"type", "name", "inputs", "outputs", "isActivation"}, whose weights come
// as a PyTorch state dictionary: "<name>.weight" = outputs rows of inputs
// numbers, "<name>.bias" = outputs numbers).
//
// Failures are results, never exceptions: text that is no JSON (the
// parser's message), "No layers", "Layer size out of range" (sizes outside
// 1 ... 4096, more than 64 layers), "Model too large: more than <n>
// weights" (neural::maxNumWeights), "Can't create layer with ID <type>",
// "Unknown type <type>", "Weights of layer <name> do not match <outputs> x
// <inputs>", a missing weight or bias key. A failed build or load keeps the
// previous instances; a network always holds at least one instance.
//
// As a run-time target source it has type RuntimeTarget::NeuralNetwork
// (3) and the string hash of its name (h = 31 h + c, 32-bit wrap-around);
// its connection record carries no functions
// (MainController::connectToRuntimeTargets hands it out).
//
// Threads: building, loading and clearing on the message or a script
// thread: new instances are made outside the lock, only the swap of the
// list takes the write lock, the old instances go after it. process runs on
// the audio thread and only tries the read lock: a refused try skips the
// frame (the output is left as it was); the writer's own thread reads
// without it. reset spins for the read lock; tryReset only tries. The
// input and output counts are atomics, read by any thread without a lock.
// The holder's list has a lock of its own (never the audio thread). There
// is one holder per main controller, a member of it
// (MainController::getNeuralNetworks).

#include "frontend/controller/RuntimeTargets.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vantor
{

class NeuralNetwork : public juce::ReferenceCountedObject,
                      public runtime_target::source_base
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NeuralNetwork>;

    // One layer of a dynamic model.
    struct LayerData
    {
        juce::Identifier type;
        juce::String name;
        int inputs = 0;
        int outputs = 0;
        bool isActivation = false;

        juce::var toJSON() const;
    };

    class ModelBase
    {
    public:
        virtual ~ModelBase() = default;

        virtual void reset() noexcept = 0;

        // Runs one frame of getNumInputs() values and copies
        // getNumOutputs() values to output. Never allocates.
        virtual void process (const float* input, float* output) noexcept = 0;

        virtual int getNumInputs() const noexcept = 0;
        virtual int getNumOutputs() const noexcept = 0;
        virtual ModelBase* clone() const = 0;
        virtual juce::Result loadWeights (const juce::String& jsonText) = 0;

        // The layer descriptions of the model, void without one.
        virtual juce::var getModelJSON() const { return {}; }

        // The weights and biases it holds.
        virtual juce::int64 getNumWeights() const noexcept { return 0; }
    };

    struct ModelFactory
    {
        using Creator = std::function<ModelBase*()>;

        // The creator registered under the id, else the default one (a new
        // EmptyModel).
        ModelBase* create (const juce::Identifier& id) const;

        Creator defaultCreator;
        std::vector<std::pair<juce::Identifier, Creator>> creators;
    };

    class Holder;

    NeuralNetwork (const juce::String& name, std::shared_ptr<const ModelFactory> factory);
    ~NeuralNetwork() override;

    const juce::String& getName() const noexcept { return name; }

    juce::Result loadTensorFlowModel (const juce::var& modelJSON);
    juce::Result build (const juce::var& layerDescriptions);
    void clearModel();
    juce::Result loadWeights (const juce::String& jsonText);
    juce::Result loadPytorchModel (const juce::var& object);

    // Audio thread: nothing for an index beyond the list or while another
    // thread swaps the list.
    void process (int index, const float* input, float* output) noexcept;

    // One try of the read lock for a run of processUnlocked calls (the
    // node's block). holdsLock() false: skip the run.
    struct ScopedTryProcess
    {
        explicit ScopedTryProcess (NeuralNetwork& n) noexcept;
        ~ScopedTryProcess();
        bool holdsLock() const noexcept { return ok; }

    private:
        NeuralNetwork& network;
        bool entered = false, ok = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedTryProcess)
    };

    // Inside a ScopedTryProcess that holds the lock; the index must be
    // below getNumInstances().
    void processUnlocked (int index, const float* input, float* output) noexcept { instances[(size_t) index]->process (input, output); }

    // -1 resets every instance; other indexes beyond the list do nothing.
    void reset (int index);

    // As reset, but only when the read lock is free at this moment; false
    // when it skipped.
    bool tryReset (int first, int count) noexcept;

    int getNumInputs() const noexcept { return numInputs.load (std::memory_order_acquire); }
    int getNumOutputs() const noexcept { return numOutputs.load (std::memory_order_acquire); }
    int getNumInstances() const noexcept { return numInstances.load (std::memory_order_acquire); }

    juce::var getModelJSON() const;

    // A new network of the same name and factory holding that many (at
    // least one) clones of this network's first instance; only one when
    // that many would hold more than neural::maxNumCopiedWeights weights
    // together.
    Ptr clone (int numInstances) const;

    // The PyTorch listing parser.
    static juce::var createModelJSONFromText (const juce::String& text);

    // The string hash of a name (h = 31 h + c over its characters).
    static int getHash (const juce::String& name) noexcept;

    int getRuntimeHash() const override { return hash; }
    int getType() const override { return (int) runtime_target::RuntimeTarget::NeuralNetwork; }

    SpinReadWriteLock& getLock() noexcept { return lock; }

private:
    NeuralNetwork (const juce::String& name, std::shared_ptr<const ModelFactory> factory, std::vector<std::unique_ptr<ModelBase>> list);

    // Swaps the list in under the write lock; the old list goes after.
    void swapInstances (std::vector<std::unique_ptr<ModelBase>> list);

    // The first model and as many clones as there are instances now.
    std::vector<std::unique_ptr<ModelBase>> makeList (std::unique_ptr<ModelBase> first) const;

    void updateCounts() noexcept;

    const juce::String name;
    const int hash;
    std::shared_ptr<const ModelFactory> factory;

    mutable SpinReadWriteLock lock;
    std::vector<std::unique_ptr<ModelBase>> instances;
    std::atomic<int> numInputs { 0 }, numOutputs { 0 }, numInstances { 0 };

    JUCE_DECLARE_NON_COPYABLE (NeuralNetwork)
};

class EmptyModel : public NeuralNetwork::ModelBase
{
public:
    void reset() noexcept override {}
    void process (const float*, float*) noexcept override {}
    int getNumInputs() const noexcept override { return 0; }
    int getNumOutputs() const noexcept override { return 0; }
    ModelBase* clone() const override { return new EmptyModel(); }
    juce::Result loadWeights (const juce::String&) override { return juce::Result::fail ("network is not initialised"); }
};

namespace neural
{
class Model;
}

class TensorFlowModel : public NeuralNetwork::ModelBase
{
public:
    // From a script value (written as JSON text and parsed) or from JSON
    // text; check getResult().
    static std::unique_ptr<TensorFlowModel> fromVar (const juce::var& modelJSON, juce::Result& result);
    static std::unique_ptr<TensorFlowModel> fromText (const juce::String& text, juce::Result& result);

    ~TensorFlowModel() override;

    void reset() noexcept override;
    void process (const float* input, float* output) noexcept override;
    int getNumInputs() const noexcept override;
    int getNumOutputs() const noexcept override;
    ModelBase* clone() const override;
    juce::Result loadWeights (const juce::String&) override;
    juce::var getModelJSON() const override;
    juce::int64 getNumWeights() const noexcept override;

private:
    TensorFlowModel (juce::String text, std::unique_ptr<neural::Model> m);

    const juce::String jsonText;
    std::unique_ptr<neural::Model> model;
};

class DynamicModel : public NeuralNetwork::ModelBase
{
public:
    // Builds the layers of the description; a failed result leaves a model
    // without layers (0 inputs).
    DynamicModel (const juce::var& description, juce::Result& result);
    ~DynamicModel() override;

    void reset() noexcept override;
    void process (const float* input, float* output) noexcept override;
    int getNumInputs() const noexcept override;
    int getNumOutputs() const noexcept override;
    ModelBase* clone() const override;
    juce::Result loadWeights (const juce::String& jsonText) override;
    juce::var getModelJSON() const override;
    juce::int64 getNumWeights() const noexcept override;

    const juce::Array<NeuralNetwork::LayerData>& getLayers() const noexcept { return layers; }

private:
    DynamicModel (const DynamicModel& other);

    juce::var description;
    juce::Array<NeuralNetwork::LayerData> layers;
    std::unique_ptr<neural::Model> model;
};

class NeuralNetwork::Holder
{
public:
    Holder();
    ~Holder();

    // One per main controller, a member of it (MainController::
    // getNeuralNetworks), made and destroyed with it. Every call from any
    // thread but the audio thread.

    // The names in creation order.
    juce::StringArray getIdList() const;

    // The network of that name, created with the holder's factory when
    // there is none.
    NeuralNetwork::Ptr getOrCreate (const juce::Identifier& id);

    // A copy of the list (the main controller hands out their records).
    juce::ReferenceCountedArray<NeuralNetwork> getNetworks() const;

    // Registers a creator for networks of that name made from now on.
    void registerModel (const juce::Identifier& id, ModelFactory::Creator creator);

private:
    std::shared_ptr<ModelFactory> factory;
    mutable juce::CriticalSection lock;
    juce::ReferenceCountedArray<NeuralNetwork> networks;

    JUCE_DECLARE_NON_COPYABLE (Holder)
};

} // namespace vantor
