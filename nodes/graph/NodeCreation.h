#pragma once

// Creating built-in node types: the one creation function of every type and
// the registrations that put it into a library's lists. A node type offers
// members (the contract in nodes/core/NodeCallbacks.h) and registers here;
// the network and the wrapper nodes stay untouched by new types.
//
// Registering, in a library factory's constructor:
//
//   registerPolyPair<oscillator<256>, oscillator<1>>();   // two builds
//   registerNode<mono2stereo>();                           // one build
//   registerNode<MyScope, InterpretedModNode, MyScopeEditor, true>();
//
// createWrappedNode<T, Kind, Editor, EditorOnDataSlot> (network, tree), in
// this order:
//   1. the wrapper node of the kind is built with the network and the tree
//      and owned by the function until it returns (a step that throws
//      deletes it; the exception goes on to the caller);
//   2. cable kind: the output accessor (T::getOutputHolder) is set;
//   3-14. OpaqueNode::bindType<T>: the old object destroyed, storage sized,
//      callbacks bound, T constructed (its registry entries recorded), the
//      destroy entry, flags, description and declarations
//      (nodes/core/NodeCallbacks.h);
//   15. with EditorOnDataSlot, the editor data offset T::getDataSlotOffset();
//   16. T's initialise with the wrapper node: through the bypass wrapper for
//      InterpretedNode and InterpretedModNode, directly for the cable kind;
//   17. postInit: the node's parameters built from the declarations (each
//      receives its stored or default value);
//   18. the editor factory: Editor::createExtraComponent (void* data,
//      vantor::PooledUIUpdater*), or, for an editor that also shows the
//      node's parameters, Editor::createExtraComponentForNode (NodeBase&,
//      void* data, vantor::PooledUIUpdater*) called with the created node,
//      or, for an editor of the node object,
//      Editor::createExtraComponentForObject (NodeBase&, mothernode*,
//      vantor::PooledUIUpdater*) with the node and its object as a
//      mothernode (null for a type that is none);
//      NoExtraComponent returns no component, and a factory is always
//      installed.
// The tree is taken by value, so the function's handle goes on every path.
//
// Kind: InterpretedNode, InterpretedModNode, InterpretedCableNode or
// AutoWrapper, which picks the cable kind for a type with
// getOutputHolder(), the modulation kind for one with handleModulation,
// and InterpretedNode otherwise.
//
// Lookup (NodeFactory::createNode): a polyphonic network searches the
// polyphonic list, then the single-voice list; a monophonic network only
// the single-voice list; an unknown id creates nothing.
//
// Threads: the thread that builds or edits the network (creation
// allocates, may lock the identifier pool and the node-type registry).

#include "nodes/core/NodeCallbacks.h"
#include "nodes/graph/InterpretedNode.h"
#include "nodes/graph/NodeFactory.h"

#include <memory>
#include <type_traits>

namespace vantor
{
class PooledUIUpdater;
}

namespace juce
{
class Component;
}

namespace nodalis
{

struct AutoWrapper {};

// The editor factory of types without an in-graph editor.
struct NoExtraComponent
{
    static juce::Component* createExtraComponent (void*, vantor::PooledUIUpdater*) { return nullptr; }
};

namespace creation_detail
{
template <typename T, typename = void>
struct hasOutputHolder : std::false_type {};

template <typename T>
struct hasOutputHolder<T, std::void_t<decltype (static_cast<parameter::dynamic_base_holder*> (std::declval<T&>().getOutputHolder()))>>
    : std::true_type {};

template <typename T, typename = void>
struct hasDataSlot : std::false_type {};

template <typename T>
struct hasDataSlot<T, std::void_t<decltype (int (T::getDataSlotOffset()))>> : std::true_type {};

template <typename E, typename = void>
struct editorTakesNode : std::false_type {};

template <typename E>
struct editorTakesNode<E, std::void_t<decltype (E::createExtraComponentForNode (std::declval<NodeBase&>(), nullptr, nullptr))>>
    : std::true_type {};

template <typename E, typename = void>
struct editorTakesObject : std::false_type {};

template <typename E>
struct editorTakesObject<E, std::void_t<decltype (E::createExtraComponentForObject (std::declval<NodeBase&>(), nullptr, nullptr))>>
    : std::true_type {};

template <typename T, typename Kind>
struct WrapperOf
{
    using type = Kind;
};

template <typename T>
struct WrapperOf<T, AutoWrapper>
{
    using type = std::conditional_t<hasOutputHolder<T>::value, InterpretedCableNode,
                                    std::conditional_t<callbacks::hasModulation<T>, InterpretedModNode, InterpretedNode>>;
};

template <typename T>
parameter::dynamic_base_holder* outputHolderOf (void* object)
{
    return static_cast<T*> (object)->getOutputHolder();
}
} // namespace creation_detail

template <typename W>
template <typename TypeToInstall, bool EditorOnDataSlot>
void InterpretedNodeBase<W>::installType()
{
    getOpaqueNode().template bindType<TypeToInstall>();

    if constexpr (EditorOnDataSlot)
    {
        static_assert (creation_detail::hasDataSlot<TypeToInstall>::value,
                       "an editor on the data slot needs the type's getDataSlotOffset()");
        wrapperNode.setEditorDataOffset (TypeToInstall::getDataSlotOffset());
    }

    if constexpr (std::is_base_of_v<VantorDspBase, W>)
        obj.initialise (&wrapperNode);
    else
        getOpaqueNode().initialise (&wrapperNode);

    postInit();
}

template <typename T, typename Kind = AutoWrapper, typename Editor = NoExtraComponent, bool EditorOnDataSlot = false>
NodeBase* createWrappedNode (DspNetwork* network, juce::ValueTree nodeTree)
{
    using NodeType = typename creation_detail::WrapperOf<T, Kind>::type;

    std::unique_ptr<NodeType> node (new NodeType (network, nodeTree));

    if constexpr (std::is_same_v<NodeType, InterpretedCableNode>)
    {
        static_assert (creation_detail::hasOutputHolder<T>::value, "a cable node type needs getOutputHolder()");
        node->outputAccessor = creation_detail::outputHolderOf<T>;
    }

    node->template installType<T, EditorOnDataSlot>();

    if constexpr (creation_detail::editorTakesObject<Editor>::value)
    {
        static_assert (! EditorOnDataSlot, "an editor of the node object gets the object, not its data slot");

        NodeBase* n = node.get();
        node->setExtraComponentFunction ([n] (void* object, vantor::PooledUIUpdater* updater)
                                         {
                                             mothernode* m = nullptr;

                                             if constexpr (std::is_base_of_v<mothernode, T>)
                                                 m = static_cast<T*> (object);

                                             return Editor::createExtraComponentForObject (*n, m, updater);
                                         },
                                         0);
    }
    else if constexpr (creation_detail::editorTakesNode<Editor>::value)
    {
        // The node owns the function, so the captured node outlives it.
        NodeBase* n = node.get();
        node->setExtraComponentFunction ([n] (void* data, vantor::PooledUIUpdater* updater)
                                         { return Editor::createExtraComponentForNode (*n, data, updater); },
                                         node->getEditorDataOffset());
    }
    else
    {
        node->setExtraComponentFunction (&Editor::createExtraComponent, node->getEditorDataOffset());
    }

    return node.release();
}

template <typename T, typename Kind, typename Editor, bool EditorOnDataSlot>
void NodeFactory::registerNode()
{
    monoNodes.add ({ &createWrappedNode<T, Kind, Editor, EditorOnDataSlot>, T::typeId() });
}

template <typename PolyT, typename MonoT, typename Kind, typename Editor, bool EditorOnDataSlot>
void NodeFactory::registerPolyPair()
{
    polyNodes.add ({ &createWrappedNode<PolyT, Kind, Editor, EditorOnDataSlot>, PolyT::typeId() });
    monoNodes.add ({ &createWrappedNode<MonoT, Kind, Editor, EditorOnDataSlot>, MonoT::typeId() });
}

} // namespace nodalis
