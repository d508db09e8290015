#pragma once

// The small bases that control nodes are made of (nodalis::control::pimpl):
//
// - no_processing: the processing interface of a control node: initialise
//   (the owning node) and prepare (the specifications), both doing nothing
//   unless a node overrides them. The callback table reaches them like any
//   node type's initialise and prepare (nodes/core/NodeCallbacks.h).
// - parameter_node_base<P>: owns the output holder P through which the node
//   sends its values and records the node id under "IsControlNode" in the
//   node-type registry. P is parameter::dynamic_base_holder (one output,
//   reference-counted; getOutputHolder hands it to the cable node that
//   wraps the type) or parameter::dynamic_list (outputs by index, counted by
//   "NumParameters", nodes/instances/DynamicList.h). getParameter is the
//   holder either way.
// - no_parameter: marks a control node without an output.
// - no_mod_normalisation: marks a node type whose output is no normalised
//   0 ... 1 value: records the node id under "UseUnnormalisedModulation"
//   and each named parameter as one that takes unscaled values
//   (NodeTypeRegistry::addUnscaledParameter). A copy records nothing;
//   record does the same for a type without the base.
// - templated_mode: marks a node type whose behaviour a mode of a named
//   namespace chooses: records the node id under "HasModeTemplateArgument"
//   and the namespace in the registry's "ModeNamespaces". bindModeProperty
//   is the one way a node's "Mode" property reaches its logic: the
//   property is bound to the node's "Properties" tree (its entry created
//   with the default, through the network's undo manager, when missing),
//   the logic's setter becomes its change callback, and the setter is called
//   once at once with the stored text, so the logic follows the tree before
//   the first value arrives.
// - addValueParameter<T, &T::setter> (list, object): declares the one
//   "Value" parameter (0 ... 1, continuous, default 0) of a control node
//   as index 0, bound to its setter.
// - combined_parameter_base<T>: what an editor sees of a node made of
//   logic records T (nodes/control/MultiParameter.h): getUIData, a copy of
//   the first voice's record, and a display range (0 ... 1, interval 0,
//   skew 1) that nothing changes; editors hold it weakly.
//
// Threads: construction where node types are built (the registry allocates
// and locks); bindModeProperty where the node is initialised (the thread
// that builds the network), its setter then on the thread that edits the
// property; the holders' own rules for sending (ParameterHolder.h,
// DynamicList.h). getUIData on the message thread (it copies a record that
// setters and the audio thread may write at the same time: its fields are
// relaxed atomics).

#include "nodes/core/NodeBase.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/instances/DynamicList.h"
#include "nodes/instances/ParameterHolder.h"

#include <functional>

namespace nodalis
{
template <typename T>
class NodePropertyT;
}

namespace nodalis::control::pimpl
{

struct no_processing
{
    virtual ~no_processing() = default;

    virtual void initialise (NodeBase*) {}
    virtual void prepare (PrepareSpecs) {}
};

struct no_parameter
{
    virtual ~no_parameter() = default;
};

struct no_mod_normalisation
{
    no_mod_normalisation (const juce::Identifier& nodeId, std::initializer_list<const char*> unscaledParameters);
    no_mod_normalisation (const no_mod_normalisation&) = default;
    no_mod_normalisation& operator= (const no_mod_normalisation&) = default;
    virtual ~no_mod_normalisation() = default;

    static void record (const juce::Identifier& nodeId, std::initializer_list<const char*> unscaledParameters);
};

struct templated_mode
{
    templated_mode (const juce::Identifier& nodeId, const juce::String& modeNamespace);
    virtual ~templated_mode() = default;

    using ModeSetter = std::function<void (juce::Identifier, juce::var)>;

    // Binds the property to the node and calls the setter with ("Value",
    // the stored text); the setter then follows every change.
    static void bindModeProperty (NodePropertyT<juce::String>& mode, NodeBase* node, ModeSetter setter);
};

template <typename T, void (T::*Setter) (double)>
void addValueParameter (ParameterDataList& list, T* object)
{
    ParameterData p ("Value", { 0.0, 1.0 });
    p.index = 0;
    p.defaultValue = 0.0f;
    p.callback = { object, parameter::forwardTo<T, Setter> };
    list.add (p);
}

template <typename T>
struct combined_parameter_base
{
    virtual ~combined_parameter_base() { masterReference.clear(); }

    // A copy of the first voice's record.
    virtual T getUIData() const = 0;

    juce::NormalisableRange<double> currentRange { 0.0, 1.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (combined_parameter_base)
};

namespace detail
{
// Where the output holder lives: in the node object, or (a counted holder:
// dynamic_base_holder and the holders made from it) behind a reference the
// node owns.
template <typename P, bool Counted = std::is_base_of_v<parameter::dynamic_base_holder, P>>
struct OutputStorage
{
    P& get() noexcept { return p; }
    const P& get() const noexcept { return p; }

    P p;
};

template <typename P>
struct OutputStorage<P, true>
{
    P& get() noexcept { return *p; }
    const P& get() const noexcept { return *p; }

    const juce::ReferenceCountedObjectPtr<P> p { new P() };
};
} // namespace detail

template <typename P>
struct parameter_node_base
{
    explicit parameter_node_base (const juce::Identifier& nodeId)
    {
        NodeTypeRegistry::addNodeId (nodeId.toString(), "IsControlNode");
    }

    virtual ~parameter_node_base() = default;

    P& getParameter() noexcept { return output.get(); }
    const P& getParameter() const noexcept { return output.get(); }

    // The single holder, for the cable node that wraps the type.
    template <typename Q = P, std::enable_if_t<std::is_base_of_v<parameter::dynamic_base_holder, Q>, int> = 0>
    parameter::dynamic_base_holder* getOutputHolder() noexcept
    {
        return &output.get();
    }

private:
    detail::OutputStorage<P> output;
};

} // namespace nodalis::control::pimpl
