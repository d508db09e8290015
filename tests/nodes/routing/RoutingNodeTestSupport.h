/*
 * Turns a short list of node descriptions into a prepared DspNetwork that a test can drive block
 * by block. The tree of each node comes from routingNode, RoutingNetwork hangs these trees under
 * one root, builds the network from it, then sets the channel count and prepares it. Tests reach
 * nodes by id through the same object, change their parameters or properties, and pass buffers
 * through process. The order of the members matters, as the owner needs the controller and the
 * network needs both.
 */
#pragma once

// Networks of the built-in "routing" library for the routing node tests: a
// "container.chain" root holding the given nodes, on a controller of its own
// (or a shared one, so that two networks meet in one global routing
// manager), prepared at the given rate, block size and channel count.

#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/graph/InterpretedNode.h"
#include "nodes/routing/ChannelRouting.h"
#include "nodes/routing/DynamicCable.h"
#include "nodes/routing/GlobalRoutingNodes.h"
#include "nodes/routing/LocalCable.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/graph/InterpretedTestSupport.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <memory>
#include <vector>

namespace nodalis::test
{

// A "Node" tree of the routing library with string properties.
inline juce::ValueTree routingNode (const juce::String& id, const juce::String& type,
                                    std::initializer_list<std::pair<const char*, juce::var>> properties = {})
{
    auto t = node (id, "routing." + type);

    // Without properties no Properties child is added at all. Otherwise a pair such as {
    // "Connection", "rx" } becomes a Property child with ID "Connection" and Value "rx".
    if (properties.size() > 0)
    {
        juce::ValueTree list (ids::Properties);

        for (auto& [name, value] : properties)
        {
            juce::ValueTree p (ids::Property);
            p.setProperty (ids::ID, juce::String (name), nullptr);
            p.setProperty (ids::Value, value, nullptr);
            list.appendChild (p, nullptr);
        }

        t.appendChild (list, nullptr);
    }

    return t;
}

// The tests fill this by position, as in { false, 2, 44100.0, 64, &mc, "a" }, so reordering the
// fields would change or break those calls.
struct RoutingSettings
{
    bool polyphonic = false;
    int numChannels = 2;
    double sampleRate = 44100.0;
    int blockSize = 64;
    // Null makes the network create a controller of its own.
    vantor::MainController* controller = nullptr;
    juce::String id = "net";
};


struct RoutingNetwork
{
    using Settings = RoutingSettings;

    RoutingNetwork (const std::vector<juce::ValueTree>& nodes, Settings s = {})
        : settings (s),
          ownController (s.controller == nullptr ? new vantor::test::TestMainController() : nullptr),
          owner (s.controller != nullptr ? s.controller : ownController.get())
    {
        juce::ValueTree root (ids::Node);
        root.setProperty (ids::ID, s.id, nullptr);
        root.setProperty (ids::FactoryPath, "container.chain", nullptr);
        juce::ValueTree children (ids::Nodes);

        // Copying a ValueTree copies only the handle, so the caller's tree itself is attached. It
        // can have one parent only and must not already belong to another network.
        for (auto c : nodes)
            children.appendChild (c, nullptr);

        root.appendChild (children, nullptr);
        network = new DspNetwork (&owner, networkTree (s.id, root), s.polyphonic);
        network->setNumChannels (s.numChannels);
        network->prepareToPlay (s.sampleRate, s.blockSize);
    }

    // Lets go of the network before any member is destroyed, while the owner, the controller and
    // the registry are still there for its nodes.
    ~RoutingNetwork() { network = nullptr; }

    NodeBase* operator[] (const juce::String& id) const { return network->getNodeForId (id); }
    DspNetwork* operator->() const { return network.get(); }

    template <typename T>
    T& object (const juce::String& id) const { return objectOf<T> ((*this)[id]); }

    // Casts the node itself, and gives null when the id is unknown or the node has another type.
    template <typename T>
    T* as (const juce::String& id) const { return dynamic_cast<T*> ((*this)[id]); }

    void setValue (const juce::String& nodeId, const juce::String& parameter, double v) const
    {
        (*this)[nodeId]->getParameterFromName (parameter)->setValueSync (v);
    }

    void setProperty (const juce::String& nodeId, const juce::String& property, const juce::var& v) const
    {
        (*this)[nodeId]->setPropertyValue (juce::Identifier (property), v);
    }

    // One block through the network, in place.
    void process (juce::AudioBuffer<float>& b) const
    {
        // Holds 16 pointers and the loop fills one per channel of b, so b may have at most 16
        // channels.
        float* channels[16] = {};

        for (int c = 0; c < b.getNumChannels(); ++c)
            channels[c] = b.getWritePointer (c);

        ProcessData d;
        d.channels = channels;
        d.numChannels = b.getNumChannels();
        d.numSamples = b.getNumSamples();
        network->process (d);
    }

    // A block of the prepared size whose channel c holds value + c.
    juce::AudioBuffer<float> block (float value, float step = 0.0f) const
    {
        // With the default step of 0 every channel holds the same value; block (1.0f, 0.5f) gives
        // 1.0 in channel 0 and 1.5 in channel 1.
        juce::AudioBuffer<float> b (settings.numChannels, settings.blockSize);

        for (int c = 0; c < settings.numChannels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value + step * (float) c, settings.blockSize);

        return b;
    }

    const Settings settings;
    NodeTypeRegistry::Holder registry;
    // Declared before owner, whose initialiser reads this pointer. It stays null when the settings
    // bring a shared controller, which then has to outlive the network.
    std::unique_ptr<vantor::test::TestMainController> ownController;
    TestOwner owner;
    DspNetwork::Ptr network;
};

} // namespace nodalis::test
