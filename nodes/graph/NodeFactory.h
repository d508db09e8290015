#pragma once

// NodeFactory: one node library. It knows its library id and keeps two
// ordered lists of registrations (node id and creation callback): the
// single-voice variants and the 256-voice variants of the node types that
// have one. A network owns one factory per library, asks them in its fixed
// order for every "Node" tree it builds (DspNetwork::createFromValueTree)
// and takes the first node that one returns.
//
// Lookup (createNode): "FactoryPath" is library id, ".", node id (split at
// the first dot; a path without one has an empty node part and matches
// nothing). A factory answers only for its own library id: with a
// polyphonic node wanted it searches the 256-voice list first, then (also
// after that) the single-voice list; ids match exactly.
//
// The network's libraries: "container", "core", "math", "envelope",
// "routing", "analyse", "fx", "control", "dynamics", "filters", "jdsp",
// and for a network of a network holder "project" last.
// Node types register in their library's lists while the network builds it.
//
// Threads: filled while the network is built, then only read, on the thread
// that builds or edits the network; no lock.

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace nodalis
{

namespace dll
{
class FactoryBase;
}

class DspNetwork;
class NodeBase;
struct AutoWrapper;
struct NoExtraComponent;

class NodeFactory
{
public:
    // Builds a new node for the network and tree (or returns null).
    using CreateCallback = std::function<NodeBase* (DspNetwork*, juce::ValueTree)>;

    struct Item
    {
        CreateCallback cb;
        juce::Identifier id;
    };

    struct ItemList
    {
        // Appends a copy of the item.
        void add (const Item& item) { items.add (item); }

        int size() const noexcept { return items.size(); }
        const Item& operator[] (int index) const { return items.getReference (index); }
        const Item* begin() const noexcept { return items.begin(); }
        const Item* end() const noexcept { return items.end(); }

        juce::Array<Item> items;
    };

    // Registrations (defined in nodes/graph/NodeCreation.h, which their
    // callers include): one item {creation function of T, T::typeId()}
    // appended to the single-voice list; registerPolyPair appends the
    // 256-voice build to the polyphonic list, then the 1-voice build to
    // the single-voice list, under the same id. Kind is the wrapper node
    // class (AutoWrapper: picked from the type), Editor the in-graph
    // editor (NoExtraComponent: none), EditorOnDataSlot whether the editor
    // gets the type's data slot instead of the object.
    template <typename T, typename Kind = AutoWrapper, typename Editor = NoExtraComponent, bool EditorOnDataSlot = false>
    void registerNode();

    template <typename PolyT, typename MonoT, typename Kind = AutoWrapper, typename Editor = NoExtraComponent,
              bool EditorOnDataSlot = false>
    void registerPolyPair();

    // A node class of its own (no opaque type): T::createNode under
    // T::typeId() in the single-voice list and, when shared, the same
    // creator in the polyphonic list too.
    template <typename T>
    void registerNodeClass (bool sharedWithPolyphonic)
    {
        if (sharedWithPolyphonic)
            polyNodes.add ({ &T::createNode, T::typeId() });

        monoNodes.add ({ &T::createNode, T::typeId() });
    }

    // A node class of its own built for 256 voices and for 1: PolyT's
    // creator in the polyphonic list, MonoT's in the single-voice list,
    // under the same id.
    template <typename PolyT, typename MonoT>
    void registerNodeClassPair()
    {
        jassert (PolyT::typeId() == MonoT::typeId());
        polyNodes.add ({ &PolyT::createNode, PolyT::typeId() });
        monoNodes.add ({ &MonoT::createNode, MonoT::typeId() });
    }

    explicit NodeFactory (DspNetwork* network);
    virtual ~NodeFactory();

    virtual juce::Identifier getId() const = 0;

    // See the header comment; null when no item matches.
    NodeBase* createNode (juce::ValueTree nodeTree, bool createPolyIfAvailable) const;

    // Library id, "." and node id of every single-voice item, in order.
    juce::StringArray getModuleList() const;

    // The network that the callbacks build nodes for (re-set by the network
    // before every lookup).
    void setNetworkToUse (DspNetwork* n);

    ItemList monoNodes;
    ItemList polyNodes;

private:
    juce::WeakReference<DspNetwork> network;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeFactory)
    JUCE_DECLARE_NON_COPYABLE (NodeFactory)
};

// The libraries of every network, in the order the network asks them.
class NodeContainerFactory : public NodeFactory
{
public:
    // Registers the container types (nodes/containers).
    explicit NodeContainerFactory (DspNetwork* network);
    juce::Identifier getId() const override;
};

#define CORVANE_NODE_LIBRARY(ns)                                 \
    namespace ns                                                 \
    {                                                            \
    class Factory : public NodeFactory                           \
    {                                                            \
    public:                                                      \
        using NodeFactory::NodeFactory;                          \
        juce::Identifier getId() const override { return #ns; } \
    };                                                           \
    }

// Libraries whose constructor registers their node types (defined with
// the types).
#define CORVANE_NODE_LIBRARY_WITH_TYPES(ns)                      \
    namespace ns                                                 \
    {                                                            \
    class Factory : public NodeFactory                           \
    {                                                            \
    public:                                                      \
        explicit Factory (DspNetwork* network);                  \
        juce::Identifier getId() const override { return #ns; } \
    };                                                           \
    }

CORVANE_NODE_LIBRARY_WITH_TYPES (core)
CORVANE_NODE_LIBRARY_WITH_TYPES (math)
CORVANE_NODE_LIBRARY_WITH_TYPES (envelope)

// The routing nodes (nodes/routing/RoutingFactory.cpp): "public_mod" is
// recorded as a public modulation type first, then matrix, send, receive,
// ms_encode, ms_decode, selector (pair), global_send, global_receive (pair),
// global_cable, local_cable, local_cable_unscaled, event_data_reader and
// event_data_writer (pairs).
CORVANE_NODE_LIBRARY_WITH_TYPES (routing)
// The analyser nodes (nodes/analyse/AnalyserNodes.cpp): fft, oscilloscope,
// goniometer (1 voice; a polyphonic network finds them there) and specs
// (one creator in both lists).
CORVANE_NODE_LIBRARY_WITH_TYPES (analyse)
// The effect nodes (nodes/fx/FxLibrary.cpp), in this order: reverb (the
// placeholder wrap::illegal_poly for polyphonic networks), sampleandhold,
// bitcrush, haas, phase_delay (each as a 256- and a 1-voice build).
CORVANE_NODE_LIBRARY_WITH_TYPES (fx)
// The control nodes (nodes/control/ControlFactory.cpp, which lists its
// order).
CORVANE_NODE_LIBRARY_WITH_TYPES (control)
// The dynamics nodes (nodes/dynamics/DynamicsLibrary.cpp), in this order:
// gate, comp, limiter, updown_comp (1 voice; the placeholder
// wrap::illegal_poly for polyphonic networks) and envelope_follower (pair).
CORVANE_NODE_LIBRARY_WITH_TYPES (dynamics)
// The JUCE DSP nodes (nodes/jdsp/JdspLibrary.cpp), in this order: jchorus
// (1 voice; the placeholder wrap::illegal_poly for polyphonic networks),
// jlinkwitzriley (1 voice), jdelay, jdelay_thiran, jdelay_cubic (pairs),
// jcompressor (placeholder and 1 voice), jpanner (pair).
CORVANE_NODE_LIBRARY_WITH_TYPES (jdsp)

// The filter nodes, in this order: one_pole, svf, svf_eq, biquad, ladder,
// ring_mod, moog, allpass, linkwitzriley, each as a 256- and a 1-voice
// build (nodes/filters/FilterNodeLibrary.cpp). The convolution node is not
// registered yet.
CORVANE_NODE_LIBRARY_WITH_TYPES (filters)

#undef CORVANE_NODE_LIBRARY
#undef CORVANE_NODE_LIBRARY_WITH_TYPES

} // namespace nodalis

namespace vantor
{

// The "project" library: the compiled nodes and stored networks of the
// project. Only networks of a network holder have it, as their last
// library. With a host factory (nodalis::dll::FactoryBase, set once for the
// process) it registers one creation callback per entry, under the entry's
// id (nodes/network/project/ProjectNodeCreation.cpp); this plug-in is built without
// one, so it holds no items and every "project." path fails. The test
// bundle sets a host factory of its own.
//
// Threads: setHostFactory on the message thread before networks are built;
// the factory outlives every network.
class FrontendHostFactory : public nodalis::NodeFactory
{
public:
    explicit FrontendHostFactory (nodalis::DspNetwork* network);
    juce::Identifier getId() const override;

    static void setHostFactory (nodalis::dll::FactoryBase* factory) noexcept;
    static nodalis::dll::FactoryBase* getHostFactory() noexcept;
};

// The entries of the host factory as creation callbacks of the library.
void registerProjectNodes (FrontendHostFactory& library, nodalis::dll::FactoryBase& hostFactory);

} // namespace vantor
