#pragma once

// The node bases of built-in node types (the concrete wrappers are in
// nodes/graph/InterpretedNode.h).
//
// WrapperNode: a node that wraps one object of a node type. It turns the
// type's declared parameters into Parameter objects bound to "Parameter"
// trees (initParameterData), hosts the optional extra component shown
// inside the node in the graph editor (a function of the object's editor
// data and the pooled UI updater), and connects one of its outputs when
// the node has several ("SwitchTargets").
//
// Parameters are matched to the stored trees by "ID", never by position:
// a stored list in another order still binds each parameter to its own
// tree; the node then records error 8 with the text "Error when loading
// <id>: Wrong parameter list in XML data:  \n> `A`, `B`,   \nExpected
// parameter list:  \n> `B`, `A`, " (stored ids, then declared names). A
// declared parameter without a tree gets one from its declaration; every
// parameter receives its stored (or default) value once as it is bound.
//
// ModulationSourceNode: a wrapper node with a modulation output: a
// ConnectionSourceManager over the node's "ModulationTargets" tree. From
// the first prepare on, every change of its connections rebuilds the
// output's callback chain and hands it to the output holder
// (getModulationOutput), which sends it the current value at once; before
// that the connections are stored and their targets marked "Automated",
// but nothing is driven. A null chain (no connection, an unresolved
// target, no "ModulationTargets" left in the tree) disconnects the output.
//
// Threads: construction, parameter set-up, connections and rebuilds on the
// thread that edits the network (message or script thread); prepare where
// the network is prepared. The holder's callback swap is the only
// hand-over to the audio thread (ParameterHolder.h).

#include "nodes/instances/ParameterHolder.h"
#include "nodes/network/ConnectionSource.h"

#include <functional>

namespace vantor
{
class PooledUIUpdater;
}

namespace nodalis
{

class WrapperNode : public NodeBase
{
public:
    // A new component for the object's editor data (null: none).
    using ExtraComponentFunction = std::function<juce::Component* (void* editorData, vantor::PooledUIUpdater* updater)>;

    WrapperNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~WrapperNode() override;

    // Creates the node's parameters from the declarations (declaration
    // order); see the header comment. Called once by the set-up.
    void initParameterData (const ParameterDataList& declarations);

    // The function's component for the wrapped object's address + the
    // editor offset; null without a function. The caller owns it. A view
    // of a node (NodalisExtraComponent<NodeBase>) made without its node is
    // pointed at this node.
    juce::Component* createExtraComponent();

    // A DefaultParameterNodeComponent with the extra component (when the
    // node type has one). Message thread.
    juce::Component* createComponent() override;

    // The room of its component in the graph: the node component's size
    // rule for its parameters and extra display, then the display rules
    // (name width, fold, comment, error room). Message thread.
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override;

    // Measured once (the component's width, its height + 10); 0 x 0
    // without an extra component.
    juce::Rectangle<int> getExtraComponentArea() const override;

    // The multi-output form: source is the output index; a connection
    // object for "SwitchTargets" > output > "Connections" (not connected
    // when the node has no such output).
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    // The wrapped object's address.
    virtual void* getWrappedObject() const = 0;

    void setExtraComponentFunction (ExtraComponentFunction f, int editorDataOffset = 0);

    // Where the editor's data lies inside the wrapped object (0: the
    // object itself).
    void setEditorDataOffset (int offset) noexcept { uiOffset = offset; }
    int getEditorDataOffset() const noexcept { return uiOffset; }

protected:
    ExtraComponentFunction extraComponentFunction;
    int uiOffset = 0;

private:
    mutable int cachedExtraWidth = -1;
    mutable int cachedExtraHeight = -1;
};

class ModulationSourceNode : public WrapperNode,
                             public ConnectionSourceManager
{
public:
    ModulationSourceNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~ModulationSourceNode() override;

    // The "ModulationTargets" child, appended (through the network's undo
    // manager) when missing.
    juce::ValueTree getModulationTargetTree();

    // The node base's prepare, then the output drives its connections.
    void prepare (PrepareSpecs specs) override;

    // With "SwitchTargets": the multi-output form; otherwise the
    // modulation output connects to the target (source is ignored).
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    // Whether the output's values are normalised (0..1, scaled into each
    // target's range by the connections).
    virtual bool hasNormalisedOutput() const = 0;

    // The holder the output value leaves through (null: none).
    virtual parameter::dynamic_base_holder* getModulationOutput() { return nullptr; }

    // Nothing before the first prepare (see the header comment).
    void rebuildCallback() override;

    bool isPrepared() const noexcept { return prepareCalled; }

private:
    bool prepareCalled = false;
};

} // namespace nodalis
