#pragma once

// DspNetwork::ProjectNodeHolder: the compiled counterpart of a network
// (frozen mode). At the network's construction, when the project library
// (vantor::FrontendHostFactory) lists "project." + the network's "ID", init
// lets the library fill the holder's opaque node with that entry (with the
// network's polyphony flag); the holder is then active and is switched on.
// While it is on, the network's preparation, blocks, events and reset use
// the compiled node instead of the root, and its parameters are the ones
// the module and the scripts see.
//
// Parameters: ids and index lookups come from the network's own handler,
// so both number the parameters alike; the count is the compiled node's.
// Values of indexes 0 to 15 are kept in a cache (what getParameter
// answers); an index of 16 or more reaches only the compiled node's setter
// (getParameter answers 0), a negative one or one beyond the count nothing.
// Switching on copies every value of the network's handler into the
// compiled node, switching off copies the cached values back.
//
// Threads: init, setEnabled and the destructor on the message or script
// thread; prepare where the network prepares; process, handleEvent, reset
// and handleModulation on the audio thread (one call into the compiled
// node); setParameter from any thread (no lock, no allocation).

#include "nodes/network/DspNetwork.h"
#include "nodes/core/OpaqueNode.h"

#include <array>
#include <atomic>

namespace nodalis
{

namespace dll
{
class FactoryBase;
}

class DspNetwork::ProjectNodeHolder : public vantor::ScriptParameterHandler
{
public:
    static constexpr int numCachedParameters = 16;

    explicit ProjectNodeHolder (DspNetwork& network);
    ~ProjectNodeHolder() override;

    juce::Identifier getParameterId (int index) const override;
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
    int getNumParameters() const override;
    void setParameter (int index, float newValue) override;
    float getParameter (int index) const override;

    // Loads the entry whose id equals the network's "ID" (once); active when
    // the library filled the node.
    void init (dll::FactoryBase& library);

    // See the header comment; nothing while no compiled node is active or
    // when the state does not change.
    void setEnabled (bool shouldBeEnabled);

    bool isActive() const noexcept { return active; }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }

    // The compiled node's prepare (and then its reset); nothing without one.
    void prepare (PrepareSpecs specs);
    void process (ProcessData& data);
    void reset();
    void handleEvent (vantor::VantorEvent& e);

    // The compiled node's modulation query: true when it wrote a new value.
    bool handleModulation (double& value);

    // Hands the data object to the compiled node (when it takes any).
    void setExternalData (const ostrin::ExternalData& data, int index);

    OpaqueNode& getNode() noexcept { return node; }

private:
    DspNetwork& network;
    OpaqueNode node;
    dll::FactoryBase* library = nullptr;
    std::array<std::atomic<float>, numCachedParameters> cache {};
    bool active = false;
    std::atomic<bool> enabled { false };

    JUCE_DECLARE_NON_COPYABLE (ProjectNodeHolder)
};

} // namespace nodalis
