#pragma once

// NodeTypeRegistry: the process-wide record of node-type properties. Node
// constructors record their node id under property identifiers such as
// "IsPolyphonic" (every polyphonic node type), "IsProcessingVantorEvent",
// "UseUnnormalisedModulation", "HasModeTemplateArgument",
// "TemplateArgumentIsPolyphonic", "UncompileableNode", "IsControlNode",
// "UseRingBuffer", "IsFixRuntimeTarget", "IsCloneCableNode", "IsPublicMod",
// "IsRoutingNode" or "IsOptionalOstrinNode"; each id appears once per
// property. Graph editors and the node registrations read it back; the
// registrations also keep entries of their own in the property set (for
// example "ModeNamespaces") and per-node arrays in the node set. Node types
// whose parameters take raw (unscaled) values from connections record those
// parameter ids per node id (addUnscaledParameter); connections read them
// back for a parameter tree (isUnscaledParameter).
//
// There is one instance per process while anyone holds it: the first holder
// (a Holder) creates it empty, the last one to let go destroys it, both under
// one process-wide lock. Each main controller holds it for its whole life,
// so the registry lives as long as any plug-in instance; every other user
// holds it only for one call.
//
// Threads: any but the audio thread (the calls allocate and lock). Every
// registration and read serialises on one process-wide lock (getLock()),
// so node types built on several loading threads at once (one per plug-in
// instance) never change the sets together; code that works on the sets
// directly holds getLock() while it does.

#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace nodalis
{

class NodeTypeRegistry
{
public:
    using Holder = juce::SharedResourcePointer<NodeTypeRegistry>;

    NodeTypeRegistry() = default;

    // Records the node id under the property (once). A property whose value
    // is not an array (an entry of another part) is left alone.
    static void addNodeId (const juce::String& nodeId, const juce::Identifier& property);

    // Whether the node id is recorded under the property.
    static bool hasProperty (const juce::String& nodeId, const juce::Identifier& property);

    // A copy of the node ids recorded under the property (empty when none).
    static juce::StringArray getNodeIds (const juce::Identifier& property);

    // Records that the parameter of that node id (the node part of its
    // "FactoryPath", after the first dot) takes unscaled values (once).
    static void addUnscaledParameter (const juce::String& nodeId, const juce::String& parameterId);

    // Whether a "Parameter" tree belongs to a node type that recorded its
    // "ID" as unscaled: the node is the tree's grandparent (node,
    // "Parameters", "Parameter"); false without one or without the record.
    static bool isUnscaledParameter (const juce::ValueTree& parameterTree);

    // Records the namespace of modes of a node type with a mode template
    // argument: the property set's "ModeNamespaces" object (created empty
    // when missing or not an object) gets the node id as a property whose
    // value is the namespace name (a later call replaces it).
    static void setModeNamespace (const juce::String& nodeId, const juce::String& namespaceName);

    // The namespace recorded for the node id (empty when none).
    static juce::String getModeNamespace (const juce::String& nodeId);

    // The property set (property -> array of node ids, and the entries of
    // other parts) and the node set (node id -> arrays of the
    // registrations). Hold getLock() while using them.
    juce::NamedValueSet& getPropertySet() noexcept { return properties; }
    juce::NamedValueSet& getNodeSet() noexcept { return nodeSets; }

    // The process-wide lock of the sets (the same for every instance).
    static juce::CriticalSection& getLock() noexcept;

private:
    juce::NamedValueSet properties;
    juce::NamedValueSet nodeSets;

    // node id -> the ids of its unscaled parameters.
    std::map<juce::String, juce::StringArray> unscaledParameters;

    JUCE_DECLARE_NON_COPYABLE (NodeTypeRegistry)
};

} // namespace nodalis
