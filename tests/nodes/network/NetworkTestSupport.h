#pragma once

// Node kinds and libraries for the network tests. Of the built-in libraries
// only "container" has node types (the serial containers), so a test
// network registers two libraries after it is built and then builds its
// root from the tree: "test" and a second "container" library (asked after
// the built-in one, which answers the serial containers' paths).
//
//   test.node        a plain node; its parameters come from the
//                    "Parameters" trees it finds (or "Value" and "Gain"
//                    when there are none), each with a callback that
//                    records its values
//   test.pair        registered for 256 voices and for one voice (the node
//                    tells which one it is)
//   test.container   a container whose "Parameters" children become
//                    parameters with a "Connections" child (as macro
//                    parameters would)
//   test.source      a node with a modulation output ("ModulationTargets"):
//                    a ConnectionSourceManager that counts its rebuilds and
//                    hands createChain's result to its output holder
//   test.cable       a source whose outputs pass on what drives its first
//                    parameter ("Value")

#include "nodes/graph/NodeFactory.h"
#include "nodes/instances/ParameterHolder.h"
#include "nodes/network/ConnectionSource.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace nodalis::test
{

namespace ids = PropertyIds;

// Records the values that reach a parameter's processing side.
struct ValueRecorder
{
    static void set (void* obj, double v)
    {
        auto* r = static_cast<ValueRecorder*> (obj);
        r->last.store (v);
        r->numCalls.fetch_add (1);
    }

    ParameterData::Callback callback() { return { this, &ValueRecorder::set }; }

    std::atomic<double> last { -1.0 };
    std::atomic<int> numCalls { 0 };
};

// The network's parameters made from the node's "Parameters" trees.
inline void createParametersFromTrees (NodeBase& node, juce::OwnedArray<ValueRecorder>& recorders,
                                       const juce::StringArray& defaults)
{
    auto parameters = node.getParameterTree();

    if (parameters.getNumChildren() == 0)
    {
        for (const auto& name : defaults)
        {
            ParameterData d (name);
            parameters.appendChild (d.createValueTree(), node.getUndoManager());
        }
    }

    for (auto t : parameters)
    {
        auto* recorder = recorders.add (new ValueRecorder());
        auto* p = new Parameter (&node, t);
        p->setDynamicParameter (new parameter::dynamic_base (recorder->callback()));
        node.addParameter (p);
    }
}

class TestNode : public NodeBase
{
public:
    TestNode (DspNetwork* n, juce::ValueTree t, bool polyVariant = false)
        : NodeBase (n, t), poly (polyVariant)
    {
        createParametersFromTrees (*this, recorders, { "Value", "Gain" });
    }

    void process (ProcessData&) override {}
    void processFrame (FrameData&) override {}
    void reset() override { ++numResets; }
    bool isPolyphonic() const override { return poly; }

    void setBypassed (bool b) override
    {
        NodeBase::setBypassed (b);
        bypassCalls.push_back (b);
    }

    ValueRecorder& recorder (int index) { return *recorders[index]; }

    const bool poly;
    int numResets = 0;
    std::vector<bool> bypassCalls;
    juce::OwnedArray<ValueRecorder> recorders;
};

class TestContainer : public NodeBase,
                      public NodeContainer
{
public:
    TestContainer (DspNetwork* n, juce::ValueTree t) : NodeBase (n, t)
    {
        initListeners (false);
        parameterListener.setCallback (getParameterTree(), vantor::valuetree::NotificationMode::Synchronous,
                                       [this] (juce::ValueTree child, bool wasAdded)
                                       {
                                           if (! wasAdded)
                                           {
                                               for (int i = 0; i < getNumParameters(); ++i)
                                                   if (getParameterFromIndex (i)->getTreeWithValue() == child)
                                                       removeParameter (i);
                                               return;
                                           }

                                           auto* p = new Parameter (this, child);
                                           p->setDynamicParameter (new parameter::dynamic_base());
                                           child.getOrCreateChildWithName (ids::Connections, getUndoManager());
                                           addParameter (p);
                                       });
    }

    void process (ProcessData&) override {}
    void processFrame (FrameData&) override {}
    void reset() override {}

    bool forEachNode (const std::function<bool (WeakPtr)>& f) override
    {
        return f (WeakPtr (this)) || forEachChildNode (f);
    }

private:
    vantor::valuetree::ChildListener parameterListener;
};

class TestSourceNode : public TestNode,
                       public ConnectionSourceManager
{
public:
    TestSourceNode (DspNetwork* n, juce::ValueTree t, bool cable = false)
        : TestNode (n, t),
          ConnectionSourceManager (n, t.getOrCreateChildWithName (ids::ModulationTargets, nullptr)),
          cableNode (cable)
    {
        initConnectionSourceListener();
    }

    void rebuildCallback() override
    {
        ++numRebuilds;
        output->setConnection (this, createChain (this, getConnectionsTree(), normalisedOutput));
    }

    juce::var addModulationConnection (const juce::var&, Parameter* target) override { return addTarget (target); }

    bool isCableNode() const override { return cableNode; }

    // Sends a value through the output (as a processing call would).
    void send (double v) { output->call (v); }

    const bool cableNode;
    bool normalisedOutput = true;
    int numRebuilds = 0;
    parameter::dynamic_base_holder::Ptr output { new parameter::dynamic_base_holder() };
};

class TestFactory : public NodeFactory
{
public:
    TestFactory (DspNetwork* n, const juce::Identifier& library = "test") : NodeFactory (n), id (library)
    {
        auto add = [] (ItemList& list, const char* nodeId, CreateCallback cb) { list.add ({ std::move (cb), nodeId }); };

        add (monoNodes, "node", [] (DspNetwork* net, juce::ValueTree t) { return new TestNode (net, t); });
        add (polyNodes, "pair", [] (DspNetwork* net, juce::ValueTree t) { return new TestNode (net, t, true); });
        add (monoNodes, "pair", [] (DspNetwork* net, juce::ValueTree t) { return new TestNode (net, t, false); });
        add (monoNodes, "container", [] (DspNetwork* net, juce::ValueTree t) { return new TestContainer (net, t); });
        add (monoNodes, "source", [] (DspNetwork* net, juce::ValueTree t) { return new TestSourceNode (net, t); });
        add (monoNodes, "cable", [] (DspNetwork* net, juce::ValueTree t) { return new TestSourceNode (net, t, true); });
    }

    juce::Identifier getId() const override { return id; }

    const juce::Identifier id;
};

// A module that owns script content, without an engine.
struct TestOwner : public vantor::ProcessorWithScriptingContent
{
    explicit TestOwner (vantor::MainController* mc = nullptr) : vantor::ProcessorWithScriptingContent (mc) {}
};

// Records what the network shows in its message window.
struct MessageWindowRecorder
{
    MessageWindowRecorder()
    {
        DspNetwork::setMessageWindow ([this] (const juce::String& title, const juce::String& text, int)
        {
            messages.add (title + ": " + text);
        });
    }

    ~MessageWindowRecorder() { DspNetwork::setMessageWindow ({}); }

    juce::StringArray messages;
};

// A "Node" tree.
inline juce::ValueTree node (const juce::String& id, const juce::String& path,
                             std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree t (ids::Node);
    t.setProperty (ids::ID, id, nullptr);
    t.setProperty (ids::FactoryPath, path, nullptr);

    if (children.size() > 0)
    {
        juce::ValueTree nodes (ids::Nodes);

        for (auto c : children)
            nodes.appendChild (c, nullptr);

        t.appendChild (nodes, nullptr);
    }

    return t;
}

// A "Network" tree with the root.
inline juce::ValueTree networkTree (const juce::String& id, juce::ValueTree root)
{
    juce::ValueTree t (ids::Network);
    t.setProperty (ids::ID, id, nullptr);
    t.appendChild (root, nullptr);
    return t;
}

inline juce::ValueTree connectionTree (const juce::String& nodeId, const juce::String& parameterId)
{
    juce::ValueTree c (ids::Connection);
    c.setProperty (ids::NodeId, nodeId, nullptr);
    c.setProperty (ids::ParameterId, parameterId, nullptr);
    return c;
}

// A network over the tree with the test libraries; its root built after
// the libraries are there. What the construction (which knew no library
// yet) showed is dropped from the recorder.
struct TestNetwork
{
    // extraLibrary: a further library, asked after the test libraries;
    // mc: the owner's main controller (none by default); externalData: the
    // network's holder of complex data (none by default).
    explicit TestNetwork (juce::ValueTree tree, bool polyphonic = false, MessageWindowRecorder* recorder = nullptr,
                          std::function<NodeFactory* (DspNetwork*)> extraLibrary = {}, vantor::MainController* mc = nullptr,
                          ostrin::ExternalDataHolder* externalData = nullptr)
        : owner (mc)
    {
        network = new DspNetwork (&owner, tree, polyphonic, externalData);

        if (recorder != nullptr)
            recorder->messages.clear();

        // What the construction built without the test libraries (the
        // built-in containers of a root it could not build) is dropped.
        network->getNodeList().clear();

        network->registerOwnedFactory (new TestFactory (network.get()));
        network->registerOwnedFactory (new TestFactory (network.get(), "container"));

        if (extraLibrary)
            network->registerOwnedFactory (extraLibrary (network.get()));
        auto rootTree = tree.getChildWithName (ids::Node);
        network->setRootNode (network->createFromValueTree (true, rootTree, true));

        // The nodes were built children first. A network that builds its
        // root itself sorts its list into tree order when its child
        // listeners attach; here the root's tree goes out and in again
        // (invisible to connections and parameters: nothing is removed
        // from a tree below the network's).
        const auto index = tree.indexOf (rootTree);
        tree.removeChild (rootTree, nullptr);
        tree.addChild (rootTree, index, nullptr);

        network->runDeferredInitFunctions();
    }

    // A network with the root container "root" holding the nodes.
    static juce::ValueTree withNodes (std::initializer_list<juce::ValueTree> children)
    {
        return networkTree ("root", node ("root", "test.container", children));
    }

    NodeBase* operator[] (const juce::String& id) const { return network->getNodeForId (id); }

    template <typename T>
    T* as (const juce::String& id) const { return dynamic_cast<T*> ((*this)[id]); }

    DspNetwork* operator->() const { return network.get(); }

    TestOwner owner;
    DspNetwork::Ptr network;
};

} // namespace nodalis::test
