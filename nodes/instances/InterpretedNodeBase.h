#pragma once

// The pieces around the opaque node of an interpreted node
// (nodes/graph/InterpretedNode.h):
//
// - SingleWrapper<T>: holds T (an OpaqueNode, or wrap::mod around one) and
//   forwards the wrapper steps to the opaque node: initialise (the type's
//   initialise callback with the node, nothing for a type without one) and
//   the parameter declarations (copies of the opaque node's).
// - wrap::mod<Holder, OpaqueNode>: the opaque node plus the holder through
//   which its modulation value reaches the connected parameters
//   (checkModulation sends a value when the type reports a new one).
// - bypass::simple<T>: T plus a bypass flag, set by a value above 0.5.
// - InterpretedNodeBase<T>: the part of an interpreted node that owns T;
//   postInit lets the wrapper node create its parameters from the opaque
//   node's declarations. setOpaqueDataEditor gives an opaque node type that
//   is not built in (one that declares its data objects through the opaque
//   node's counts) its data slots and its editor factory: with any slot it
//   creates the node's OpaqueNodeDataHolder (replacing and deleting one
//   made before), installs the factory of the holder's editor (one in-node
//   editor per slot; that editor comes with the graph editor, until then
//   the factory makes no component) and returns the holder's forced-update
//   interface. Without slots and with the drag-handle flag it installs the
//   factory of the modulation drag handle (which comes with the graph
//   editor as well: no component yet); without slots and flag it changes
//   nothing. Both return null without slots.
//
// Threads: construction, initialise, postInit and setOpaqueDataEditor where
// the node is built;
// the bypass flag is written on any thread (the editing thread, a bypass
// connection on the audio thread) and read once per audio call;
// checkModulation on the audio thread (the holder's call: no allocation,
// no blocking lock).

#include "nodes/core/DllFactory.h"
#include "nodes/core/NodeBase.h"
#include "nodes/core/OpaqueNode.h"
#include "nodes/graph/OpaqueNodeDataHolder.h"
#include "nodes/instances/ParameterHolder.h"

#include <atomic>
#include <memory>

namespace nodalis
{

class WrapperNode;

namespace wrap
{

template <typename Holder, typename T>
struct mod
{
    // The holder locks calls against swaps; it relays: a holder handed this
    // one connects to this one's target instead.
    mod() : p (new Holder (true, true)) {}

    T& getWrappedObject() noexcept { return obj; }
    const T& getWrappedObject() const noexcept { return obj; }
    OpaqueNode& getOpaqueNode() noexcept { return obj; }
    const OpaqueNode& getOpaqueNode() const noexcept { return obj; }

    Holder* getParameter() const noexcept { return p.get(); }

    // Asks the type for a new modulation value; sends it when there is one.
    void checkModulation()
    {
        double value = 0.0;

        if (obj.handleModulation (value))
            p->call (value);
    }

    T obj;

    // Never handed out as a counted pointer: the wrapper owns it alone.
    const juce::ReferenceCountedObjectPtr<Holder> p;
};

} // namespace wrap

namespace detail
{
inline OpaqueNode& opaqueOf (OpaqueNode& o) noexcept { return o; }
inline const OpaqueNode& opaqueOf (const OpaqueNode& o) noexcept { return o; }

template <typename H, typename T>
OpaqueNode& opaqueOf (wrap::mod<H, T>& m) noexcept { return m.getOpaqueNode(); }

template <typename H, typename T>
const OpaqueNode& opaqueOf (const wrap::mod<H, T>& m) noexcept { return m.getOpaqueNode(); }
} // namespace detail

template <typename T>
struct SingleWrapper
{
    T& getWrappedObject() noexcept { return obj; }
    const T& getWrappedObject() const noexcept { return obj; }

    OpaqueNode& getOpaqueNode() noexcept { return detail::opaqueOf (obj); }
    const OpaqueNode& getOpaqueNode() const noexcept { return detail::opaqueOf (obj); }

    void initialiseWrapped (NodeBase* n) { getOpaqueNode().initialise (n); }
    void fillDeclarations (ParameterDataList& list) const { getOpaqueNode().fillParameterList (list); }

    T obj;
};

namespace bypass
{

template <typename T>
struct simple : public SingleWrapper<T>,
                public VantorDspBase
{
    void createParameters (ParameterDataList& list) override { this->fillDeclarations (list); }
    void initialise (NodeBase* n) override { this->initialiseWrapped (n); }

    void setBypassed (double value) noexcept { bypassed.store (value > 0.5, std::memory_order_relaxed); }
    bool isBypassed() const noexcept { return bypassed.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> bypassed { false };
};

} // namespace bypass

template <typename T>
class InterpretedNodeBase
{
public:
    explicit InterpretedNodeBase (WrapperNode& owner) : wrapperNode (owner) {}

    // The opaque node destroys the wrapped object (its own destructor); a
    // node that a host factory filled is emptied by that factory first.
    virtual ~InterpretedNodeBase()
    {
        if (hostFactory != nullptr)
            hostFactory->deinitOpaqueNode (&getOpaqueNode());
    }

    // The host factory that filled the opaque node (project nodes), which
    // empties it again when the node goes.
    void setHostFactory (dll::FactoryBase* f) noexcept { hostFactory = f; }

    // Creates the wrapper node's parameters from the opaque node's
    // declarations (defined with the wrapper nodes, InterpretedNode.h).
    virtual void postInit();

    // Builds the node type inside the opaque node (OpaqueNode::bindType),
    // then the editor data offset, the type's initialise with the wrapper
    // node (through the bypass wrapper where there is one) and postInit.
    // Defined with the creation function, nodes/graph/NodeCreation.h.
    template <typename TypeToInstall, bool EditorOnDataSlot = false>
    void installType();

    OpaqueNode& getOpaqueNode() noexcept { return detail::opaqueOf (getWrapperType()); }
    const OpaqueNode& getOpaqueNode() const noexcept { return detail::opaqueOf (getWrapperType()); }

    // See the header comment. Defined with the wrapper nodes,
    // nodes/graph/InterpretedNode.h.
    ostrin::ExternalDataHolderWithForcedUpdate* setOpaqueDataEditor (bool withDragHandle);

    // The holder made by setOpaqueDataEditor (null before or without slots).
    OpaqueNodeDataHolder* getOpaqueDataHolder() const noexcept { return opaqueDataHolder.get(); }

protected:
    // T itself, or what the bypass wrapper holds.
    auto& getWrapperType() noexcept { return unwrap (obj); }
    const auto& getWrapperType() const noexcept { return unwrap (obj); }

    T obj;
    WrapperNode& wrapperNode;

    // Goes before the object its slots hand views to.
    std::unique_ptr<OpaqueNodeDataHolder> opaqueDataHolder;

    dll::FactoryBase* hostFactory = nullptr;

private:
    template <typename W>
    static W& unwrap (W& w) noexcept { return w; }

    template <typename W>
    static W& unwrap (bypass::simple<W>& w) noexcept { return w.getWrappedObject(); }

    template <typename W>
    static const W& unwrap (const bypass::simple<W>& w) noexcept { return w.getWrappedObject(); }

    JUCE_DECLARE_NON_COPYABLE (InterpretedNodeBase)
};

} // namespace nodalis
