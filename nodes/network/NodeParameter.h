#pragma once

// Parameter: one parameter of a node. Its persistent state is a "Parameter"
// tree below the node's "Parameters" tree ("ID", "MinValue", "MaxValue",
// "StepSize", "SkewFactor", "Value", "Automated"); at run time it hands
// values to a dynamic callback (parameter::dynamic_base) that ends in the
// node's processing object. The node kind installs that callback. The
// parameter keeps tree and callback in step: a change of "Value" reaches
// the callback at once on the writing thread (also through undo), a change
// of the range updates the callback's range, a new callback receives the
// stored value.
//
// It also finds the "Connection" tree that drives it (getConnectionSource-
// Tree) and removes it when the parameter's tree, its node's tree or a
// container above leaves the network (unless the node is only being moved,
// NodeProfiler.h), so that no connection points at a missing parameter.
//
// setValueAsync sends a value for all voices: the calling thread counts as
// an all-voices thread while the callback runs (VoiceHandler::
// ScopedAllVoices); the network's voice handler is not touched, so calls on
// several threads at once never leave a thread recorded there.
//
// Range changes from scripts (setRangeProperty, setRangeFromObject) accept
// finite numbers only and a skew above 0; anything else keeps the previous
// range and composes a text (see NodeBase::reportWarning).
//
// Threads: setValueAsync and getValue from any thread (no lock, no
// allocation while a callback is installed). Everything else, the tree
// listeners included, on the thread that edits the network tree (message or
// script thread).

#include "nodes/network/DynamicParameter.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/infrastructure/ValueTreeHelpers.h"

#include <atomic>
#include <limits>
#include <optional>

namespace nodalis
{

class NodeBase;

class Parameter : public vantor::ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Parameter>;

    // Writes nothing to the tree.
    Parameter (NodeBase* node, const juce::ValueTree& parameterTree);
    ~Parameter() override;

    juce::Identifier getObjectName() const override { return "Parameter"; }

    // The tree's "ID".
    juce::String getId() const;

    // The callback's last value when a callback is installed, else the
    // tree's "Value".
    double getValue() const;

    // Sends the value to the callback at once, for all voices; the tree is
    // not written. Nothing without a callback, nor for a value that is no
    // finite number; a value beyond the accepted range arrives at its end
    // (what a script or a stored tree sets; connections call the callback
    // directly: a scaled one converts into the range, an unscaled one sends
    // raw values, which the node's setters limit where they must).
    void setValueAsync (double newValue);

    // Writes "Value" through the network's undo manager; the value listener
    // then calls setValueAsync on this thread. A value that is no finite
    // number writes nothing.
    void setValueSync (double newValue);

    // The range of the parameter's values: the tree's "MinValue" ...
    // "MaxValue" either way round (a bound the tree lacks, or holds as no
    // finite number, is the declared one, else 0 or 1), widened to the
    // declared default (without a declaration the tree's "DefaultValue").
    juce::Range<double> getValueRange() const;

    // What setValueAsync hands on: the value range joined with the declared
    // range (a node may narrow its stored range and limit the values
    // itself), kept in step with the tree's range; unbounded where the node
    // type records the parameter as taking raw (unscaled) values
    // (NodeTypeRegistry::isUnscaledParameter), which then limits itself.
    juce::Range<double> getAcceptedRange() const;

    // "MinValue", "MaxValue", "StepSize" or "SkewFactor" (any other id does
    // nothing), without undo.
    void setRangeProperty (const juce::String& id, const juce::var& value);

    // "MinValue" (0), "MaxValue" (1), "SkewFactor" (1), "StepSize" (0),
    // "Inverted" (false) of the object, stored through the undo manager
    // (an inverted range as start and end swapped).
    void setRangeFromObject (const juce::var& object);

    // A new object with "MinValue", "MaxValue", "SkewFactor", "StepSize" and
    // "Inverted" read from the tree, in that order.
    juce::var getRangeObject() const;

    // Installs the callback (null removes it) under the write side of the
    // network's lock once the network is prepared: its range and accepted
    // range are read from the tree and, when the tree has a "Value", it
    // receives that value as a finite number (0 for one that is none)
    // inside the value range.
    virtual void setDynamicParameter (parameter::dynamic_base::Ptr newCallback);

    parameter::dynamic_base::Ptr getDynamicParameter() const noexcept { return dynamicCallback; }

    // The cached "Connection" tree that drives this parameter; with
    // forceUpdate it is searched first in the signal path: container
    // parameters' "Connections", then the nodes' "ModulationTargets", then
    // their outputs' "Connections" below "SwitchTargets". A search that
    // finds nothing returns an invalid tree and keeps the cache.
    juce::ValueTree getConnectionSourceTree (bool forceUpdate);

    // A "Node" tree: the node's own tree or an ancestor of it; any other
    // tree: its "NodeId" and "ParameterId" name this parameter.
    bool matchesConnection (const juce::ValueTree& connectionOrNodeTree) const;

    // Connects the source that the descriptor names (a text "node.param"
    // or an object with "ID", "ParameterId", "Automated", "SwitchTarget")
    // or, with any value that is no object, removes the connection that
    // drives this parameter (and clears "Automated"). Returns the new
    // connection object or the void value.
    juce::var addConnectionFrom (const juce::var& descriptor);

    // The owning node (null once it is gone).
    NodeBase* getNode() const;
    juce::ValueTree getTreeWithValue() const { return data; }

    // Whether a connection drives the parameter (the tree's "Automated").
    bool isModulated() const { return (bool) data[juce::Identifier ("Automated")]; }

    juce::StringArray valueNames;

    // What the parameter's declaration gives (none for a container's macro
    // parameters): the bounds a stored tree without its own stand in for,
    // and the default, which some types declare outside their range.
    struct Declaration
    {
        double min = 0.0, max = 1.0, defaultValue = 0.0;
    };

    std::optional<Declaration> declaration;

    // The probe mark of the graph's probe display.
    bool probed = false;

private:
    // The "Parameter" object's methods (NetworkScriptMethods.cpp).
    void registerScriptMethods();

    // The accepted range (message or script thread) as setValueAsync reads
    // it on any thread.
    void storeAcceptedRange();

    juce::WeakReference<NodeBase> node;
    juce::ValueTree data;
    parameter::dynamic_base::Ptr dynamicCallback;
    std::atomic<double> lowestAccepted { -std::numeric_limits<double>::infinity() };
    std::atomic<double> highestAccepted { std::numeric_limits<double>::infinity() };
    juce::ValueTree connectionSourceTree;

    vantor::valuetree::PropertyListener rangeListener;
    vantor::valuetree::PropertyListener valueListener;
    vantor::valuetree::RemoveListener removalListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Parameter)
    JUCE_DECLARE_NON_COPYABLE (Parameter)
};

} // namespace nodalis
