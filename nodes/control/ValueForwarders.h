#pragma once

// Four cable nodes of the "control" library that pass their one parameter
// "Value" (0 ... 1) straight on through their output holder
// (ParameterHolder.h), on the setter's thread, at every call (the same
// value twice goes out twice):
//
// - normaliser ("normaliser", "normalises the input value") and
//   locked_mod ("locked_mod", "Adds a scaled modulation dragger to its
//   immediate locked node container parent"): a normalised output (the
//   targets scale it into their ranges);
// - unscaler ("unscaler", "forwards the raw parameter value") and
//   locked_mod_unscaled ("locked_mod_unscaled", "Adds a unscaled
//   modulation dragger to its immediate locked node container parent"):
//   record "UseUnnormalisedModulation" and "Value" as a parameter that takes
//   unscaled values, so a connection hands them the source's raw value and
//   they send it as it is.
//
// The locked pairs behave like the plain ones; their ids make a locked
// container offer its first child whose factory path holds "locked_mod" as
// its own modulation source (NodeContainer::getLockedModNode). A value that
// is no finite number is not passed on. All four record "IsControlNode".
//
// Threads: the setter on any thread (the holder's rules); construction
// where node types are built.

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"

#include <cmath>

namespace nodalis::control
{

namespace pimpl
{
// The one implementation of the four: the value goes out as it came.
template <typename P>
struct value_forwarder : public mothernode,
                         public parameter_node_base<P>,
                         public no_processing
{
    explicit value_forwarder (const juce::Identifier& nodeId) : parameter_node_base<P> (nodeId) {}

    void initialise (NodeBase*) override {}

    void setValue (double v)
    {
        if (std::isfinite (v))
            this->getParameter().call (v);
    }

    void createParameters (ParameterDataList& list)
    {
        addValueParameter<value_forwarder, &value_forwarder::setValue> (list, this);
    }
};

// The unscaled forwarders: the same, with the output and "Value" unscaled.
template <typename P>
struct unscaled_value_forwarder : public value_forwarder<P>,
                                  public no_mod_normalisation
{
    explicit unscaled_value_forwarder (const juce::Identifier& nodeId)
        : value_forwarder<P> (nodeId),
          no_mod_normalisation (nodeId, { "Value" })
    {
    }
};
} // namespace pimpl

template <typename P>
struct normaliser : public pimpl::value_forwarder<P>
{
    NODALIS_TYPE_ID ("normaliser")
    static juce::String getDescription() { return "normalises the input value"; }
    static constexpr bool normalisedModulation = true;

    normaliser() : pimpl::value_forwarder<P> (typeId()) {}
};

template <typename P>
struct locked_mod : public pimpl::value_forwarder<P>
{
    NODALIS_TYPE_ID ("locked_mod")
    static juce::String getDescription() { return "Adds a scaled modulation dragger to its immediate locked node container parent"; }
    static constexpr bool normalisedModulation = true;

    locked_mod() : pimpl::value_forwarder<P> (typeId()) {}
};

template <typename P>
struct unscaler : public pimpl::unscaled_value_forwarder<P>
{
    NODALIS_TYPE_ID ("unscaler")
    static juce::String getDescription() { return "forwards the raw parameter value"; }
    static constexpr bool normalisedModulation = false;

    unscaler() : pimpl::unscaled_value_forwarder<P> (typeId()) {}
};

template <typename P>
struct locked_mod_unscaled : public pimpl::unscaled_value_forwarder<P>
{
    NODALIS_TYPE_ID ("locked_mod_unscaled")
    static juce::String getDescription() { return "Adds a unscaled modulation dragger to its immediate locked node container parent"; }
    static constexpr bool normalisedModulation = false;

    locked_mod_unscaled() : pimpl::unscaled_value_forwarder<P> (typeId()) {}
};

} // namespace nodalis::control
