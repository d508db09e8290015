#pragma once

// NodeBase: the base of every node of a node network (DspNetwork): built-in
// node wrappers, containers. A node is bound to one "Node" tree inside the
// network's tree; the tree is the truth and the node mirrors it: bypass
// state ("Bypassed", followed synchronously), parameters (Parameter, one per
// child of "Parameters", kept in tree order), typed properties (children of
// "Properties", NodeProperty.h) and the comment ("Comment", kept in the
// tree). Scripts, presets and undo edit the trees; listeners bring the
// objects in line on the editing thread.
//
// Construction writes the missing defaults: "Bypassed" false and "Name" =
// "ID" through the network's undo manager, "NodeColour" 0 and "Comment" ""
// without it. Each of the first eight "Property" children becomes a script
// constant named by its "ID".
//
// Moving a node (setParent) marks it as moving and reparenting while its
// tree leaves the old container and enters the new one, so that the
// connections of the node survive the move. A move into the node itself, a
// node below it or a node that is no container changes nothing; it only
// composes "parent node <parent> not found.". A move that would nest the
// network's tree deeper than DspNetwork::maxTreeDepth throws a script error
// (a text) and changes nothing.
//
// Texts composed by the node's operations (a missing parent, a network or
// owner that is gone) go to the console as messages when the network has a
// main controller; tests receive them through the scripting objects' misuse
// sink. The call carries on.
//
// NodeBase::Holder: whatever owns nodes: the network, or a temporary holder
// that receives nodes built for previews (ScopedNodeHolderRedirect,
// DspNetwork.h).
//
// NodeBase::DynamicBypassParameter: the callback target of a connection
// whose "ParameterId" is "Bypassed": a value in 0.5 .. 1.0 makes the node
// active, anything else (NaN too) bypasses it.
//
// The graph editor's measures and the comment (computeDisplayBounds,
// getColour, HelpManager in nodes/editor/NodeHelpManager.h) are used on the
// message thread only.
//
// Processing checks for node kinds: validateSpecs, checkSampleRate,
// throwIfFrameProcessing (throwing node errors 3, 4, 5 and 7) and
// ensureBufferSize.
//
// Threads: construction, destruction and every tree operation on the thread
// that edits the network (message or script thread); prepare where the
// network is prepared; process, the frame calls, reset and handleEvent on
// the audio thread. The bypass state, the CPU value and the profiled block
// length are atomics read by any thread; setBypassed may come from the
// audio thread (a dynamic bypass connection).

#include "nodes/core/NodeBase.h"
#include "nodes/core/ProcessData.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/instances/QualifiedId.h"
#include "nodes/network/NodeParameter.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
class Component;
}

namespace vantor
{
class VantorEvent;
}

namespace nodalis
{

class DspNetwork;
class CloneNode;
class HelpManager;

class NodeBase : public vantor::ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NodeBase>;
    using WeakPtr = juce::WeakReference<NodeBase>;
    using List = juce::ReferenceCountedArray<NodeBase>;

    class Holder
    {
    public:
        Holder() = default;

        // Releases the root, empties the node list.
        virtual ~Holder();

        // Keeps the node as the root (null clears it).
        void setRootNode (NodeBase* newRoot);
        NodeBase* getRootNode() const noexcept { return root.get(); }

        List& getNodeList() noexcept { return nodes; }
        const List& getNodeList() const noexcept { return nodes; }

    protected:
        Ptr root;
        List nodes;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
        JUCE_DECLARE_NON_COPYABLE (Holder)
    };

    class DynamicBypassParameter;

    // network may be null: the node then has no undo manager and no script
    // processor.
    NodeBase (DspNetwork* network, juce::ValueTree nodeTree);
    ~NodeBase() override;

    juce::Identifier getObjectName() const override { return "Node"; }

    //==========================================================================
    // The processing interface of node kinds.

    virtual void process (ProcessData& data) = 0;

    // On the first call (never prepared: channel count 0) applies the stored
    // bypass state through setBypassed; stores the specs, sets the CPU value
    // to 0 and sends every parameter whose "Automated" is false its current
    // value, so that the processing side gets the stored values.
    virtual void prepare (PrepareSpecs specs);

    virtual void processFrame (FrameData& frame) = 0;

    // Calls f with this node (containers visit their children too).
    virtual bool forEachNode (const std::function<bool (WeakPtr)>& f);

    // Wrap the values as a one- or two-channel frame for processFrame.
    virtual void processMonoFrame (std::array<float, 1>& frame);
    virtual void processStereoFrame (std::array<float, 2>& frame);

    virtual void connectToRuntimeTargets (bool /*shouldAdd*/) {}
    virtual bool isProcessingEvents() const { return false; }
    virtual void handleEvent (vantor::VantorEvent& /*e*/) {}
    virtual void reset() = 0;

    // The node's component in the graph view (a plain NodeComponent,
    // nodes/editor/NodeComponent.h); the caller owns it. Message thread.
    virtual juce::Component* createComponent();

    virtual juce::String getNodeDescription() const { return {}; }

    // The room the node's component takes in the graph at topLeft, its
    // comment's room included: what a container adds up and places the
    // component by. Here (x + 10, y + 10, 108, 28); every node kind with a
    // component replaces it with its component's size (WrapperNode: the
    // node component's size rule; containers: their layout). Message
    // thread.
    virtual juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const;

    // The node type's declared parameters (none here).
    virtual ParameterDataList getDeclaredParameters() const { return {}; }

    // Connects an output of this node to the target; the base has no
    // output: the void value.
    virtual juce::var addModulationConnection (const juce::var& source, Parameter* target);

    // Stores the block length (the update rate its connections report).
    virtual void setProfilingResult (double averageMilliseconds, int blockLength);

    // Stores the state ("Bypassed" is not written).
    virtual void setBypassed (bool shouldBeBypassed);

    virtual bool isPolyphonic() const { return false; }
    virtual juce::Rectangle<int> getExtraComponentArea() const { return {}; }

    // The channel count of the last prepare.
    virtual int getNumChannelsToProcess() const { return lastSpecs.numChannels; }

    // A control node whose outputs pass on the signal of whatever drives
    // its first parameter (the connections' signal-source lookup follows
    // it).
    virtual bool isCableNode() const { return false; }

    //==========================================================================
    // The tree.

    juce::ValueTree getValueTree() const { return data; }

    // Whether the tree is this node's (no copy of the tree: lookups over
    // every node of a network ask it).
    bool hasValueTree (const juce::ValueTree& tree) const noexcept { return data == tree; }

    juce::String getId() const;

    // "Name", or the "ID" when the name is empty.
    juce::String getName() const;

    // "FactoryPath" with every "." read as "::" (core.oscillator gives
    // core::oscillator).
    QualifiedId getPath() const;

    // The "Parameters" / "Properties" child, created through the undo
    // manager when missing.
    juce::ValueTree getParameterTree();
    juce::ValueTree getPropertyTree();

    // Sets the tree property through the undo manager.
    void setNodeProperty (const juce::Identifier& id, const juce::var& value);

    // Sets the tree property without undo, only when the tree lacks it.
    void setDefaultValue (const juce::Identifier& id, const juce::var& value);

    // The "Value" of the "Property" child whose "ID" is id (void when there
    // is none).
    juce::var getPropertyValue (const juce::Identifier& id);

    // Sets that child's "Value" through the undo manager (nothing when there
    // is none).
    void setPropertyValue (const juce::Identifier& id, const juce::var& value);

    // A value bound to that child's "Value" (empty when there is none).
    juce::Value getPropertyValueObject (const juce::Identifier& id);

    bool hasPropertyEntry (const juce::Identifier& id) const;

    // Writes the node property of that id (when the node has one) and the
    // tree's own property of that name (when the tree has one).
    void set (const juce::var& id, const juce::var& value);

    //==========================================================================
    // Parameters.

    // Inserted at the first position that keeps the order of the trees in
    // "Parameters" (a tree without parent counts as position -1).
    void addParameter (Parameter* p);

    // Nothing for an index outside the list.
    void removeParameter (int index);

    Parameter* getParameterFromIndex (int index) const;
    Parameter* getParameterFromName (const juce::String& name) const;

    // A text looks the parameter up by name, anything else by index. A
    // container without it gets a new "Parameter" tree (0..1, step 0, skew
    // 1, value 1) appended to its existing "Parameters" and the lookup by
    // name is repeated: the result is the parameter or an empty object. A
    // node that is no container answers the void value.
    juce::var getParameter (const juce::var& indexOrName);

    int getNumParameters() const noexcept { return parameters.size(); }
    Parameter* const* begin() const noexcept { return parameters.begin(); }
    Parameter* const* end() const noexcept { return parameters.end(); }

    //==========================================================================
    // Relations.

    // The network, or null when it is gone.
    DspNetwork* getRootNetwork() const;

    // The network's undo manager when undo is on and (unless returnIfPending)
    // no undo or redo runs; else null.
    juce::UndoManager* getUndoManager (bool returnIfPending = false) const;

    // The network a node runs inside itself (a stored project network), or
    // null; set by its creation.
    void setEmbeddedNetwork (DspNetwork* n);
    DspNetwork* getEmbeddedNetwork() const;

    // The containing node: the stored parent while it lives, else the node
    // whose tree is this tree's grandparent in the network's current holder.
    NodeBase* getParentNode() const;

    // The first clone container among the node's parents (nearest first),
    // or null.
    CloneNode* findParentCloneNode() const;

    // The parent a container set, nothing looked up: a container's list holds
    // the node only while this is the container.
    NodeBase* getSetParentNode() const noexcept { return parentNode.get(); }

    // Set by containers; a dead or null parent also removes the recorded
    // errors of this node (and of every node below a container) except codes
    // 14 and 17.
    void setParentNode (NodeBase* newParent);

    // Not recursive: the tree has a parent; recursive: an ancestor of the
    // tree is a "Network".
    bool isActive (bool recursive) const;

    // The tree's index in its parent, -1 without one.
    int getIndexInParent() const;

    // This node or one of its parents is being re-parented by setParent.
    bool isReparenting() const;

    // Moves the node into the parent container's "Nodes" at index (-1
    // appends): see the header comment. An empty parent takes the node out
    // of its container.
    void setParent (const juce::var& parent, int index);

    // Throws the script error of a move of the tree `added` (the node
    // nodeId's) into the container targetId's "Nodes" tree when the
    // network's tree would nest deeper than DspNetwork::maxTreeDepth; every
    // way a script moves a node into a container asks it first.
    static void checkNestingDepth (const juce::ValueTree& nodesTree, const juce::ValueTree& added,
                                   const juce::String& nodeId, const juce::String& targetId);

    // A container's children in order (each followed by its own descendants
    // when recursive); empty for other nodes.
    List getChildNodes (bool recursive) const;

    //==========================================================================
    // Bypass and connections.

    bool isBypassed() const noexcept { return bypassed.load (std::memory_order_relaxed); }

    // The cached text naming the source that drives the bypass ("xf[1]" for
    // the second output of xf, "c.Mix" for the macro parameter Mix of c, the
    // bare id for a modulation output); forceUpdate searches the network
    // tree first.
    juce::String getDynamicBypassSource (bool forceUpdate);

    // getDynamicBypassSource (true) for every node of the network in one
    // walk of its tree (the graph's paint reads the cached texts afterwards,
    // instead of one walk per node).
    static void updateDynamicBypassSources (DspNetwork& network);

    // Adds a "Connection" {"NodeId" this id, "ParameterId" "Bypassed"} to the
    // target that the descriptor names; with a descriptor that names no
    // target, removes the existing bypass connection (of an output, a macro
    // parameter or a modulation output).
    void connectToBypass (const juce::var& descriptor);

    // "ComplexData" > type + "s" > child at slot: writes "Index" through the
    // undo manager; false when one of them is missing.
    bool setComplexDataIndex (const juce::String& dataType, int slot, int index);

    //==========================================================================
    // Composes "Parent of DSP Network is deleted" when the network or its
    // owner is gone; changes nothing.
    void checkParentNetwork() const;

    // A text for the console (as a message) and the misuse sink of tests.
    void reportWarning (const juce::String& text) const;

    //==========================================================================
    std::atomic<double>* getCpuUsagePointer() noexcept { return &cpuUsage; }
    double getCpuUsage() const noexcept { return cpuUsage.load (std::memory_order_relaxed); }
    const juce::String& getInitialId() const noexcept { return initialId; }
    int getProfiledBlockLength() const noexcept { return profiledBlockLength.load (std::memory_order_relaxed); }
    const PrepareSpecs& getLastSpecs() const noexcept { return lastSpecs; }

    // The peak per channel at the input (row 0) and output (row 1): written
    // by the processing side, read by the graph editor, both relaxed (no
    // lock).
    std::atomic<float> signalLevels[2][16] {};

    // Stores one peak (a channel outside 0 .. 15 is ignored). Any thread.
    void setSignalLevel (int channel, bool output, float level) noexcept;

    //==========================================================================
    // What the graph editor lays nodes out and paints them with. Message
    // thread (the CPU value and the levels are atomics the audio side
    // writes; nothing here takes a lock).

    // The node's rectangle in the canvas for the content rectangle its kind
    // needs: at least as wide as the display name (default font, height 14)
    // plus 96 and at least 128; 24 high while "Folded"; room for the comment
    // (beside the node, or below it in a horizontal chain); at least 150
    // high while the network records an error with a text for the node.
    juce::Rectangle<int> computeDisplayBounds (juce::Rectangle<int> contentArea) const;

    // The rectangle without the comment's room (24 high while "Folded").
    juce::Rectangle<int> getBoundsWithoutComment (juce::Rectangle<int> r) const;

    // False while this node or one of its parents is "Folded".
    bool isBodyShown() const;

    // The module's colour for the network's root; a container's own colour
    // when its alpha is not 0; else "NodeColour" (getColourFromVar).
    juce::Colour getColour() const;

    // The one reading of a stored colour: a number is ARGB, a text starting
    // with "0x" hexadecimal, any other text decimal; the low 32 bits count;
    // anything else is transparent black.
    static juce::Colour getColourFromVar (const juce::var& v);

    // " - 4.7%": the share of the last block's duration the node used; empty
    // without a sample rate or a block size.
    juce::String getCpuUsageText() const;

    // The peak of channel 0 .. 15 at the input (false) or output (true); 0
    // for a channel outside.
    float getSignalLevel (int channel, bool output) const noexcept;

    // The node's comment ("Comment"): one per node, made with it.
    HelpManager& getHelpManager() const noexcept { return *helpManager; }

    // The moving flag (ScopedMoveFlag, NodeProfiler.h).
    bool isMoving() const noexcept { return movingFlag; }
    void setMoving (bool shouldBeMoving) noexcept { movingFlag = shouldBeMoving; }

protected:
    juce::ValueTree data;

private:
    // The "Node" object's methods (NetworkScriptMethods.cpp).
    void registerScriptMethods();

    void setDynamicBypassSourceText (const juce::String& text);

    // The text of getDynamicBypassSource for the "Bypassed" connection c.
    static juce::String getBypassSourceText (const juce::ValueTree& c);

    PrepareSpecs lastSpecs;
    std::atomic<int> profiledBlockLength { 0 };
    bool movingFlag = false;

    mutable vantor::BusySpinLock bypassSourceLock;
    juce::String bypassSourceText;

    vantor::valuetree::PropertyListener bypassListener;
    std::atomic<bool> bypassed { false };
    juce::WeakReference<DspNetwork> network;
    std::atomic<double> cpuUsage { 0.0 };
    bool reparentingFlag = false;
    const juce::String initialId;
    juce::ReferenceCountedArray<Parameter> parameters;
    WeakPtr parentNode;
    juce::WeakReference<DspNetwork> embeddedNetwork;

    // Last: it reads the node's tree and its network while it goes.
    std::unique_ptr<HelpManager> helpManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeBase)
    JUCE_DECLARE_NON_COPYABLE (NodeBase)
};

class NodeBase::DynamicBypassParameter : public parameter::dynamic_base
{
public:
    // Copies the node's cached bypass-source text.
    explicit DynamicBypassParameter (NodeBase* target);

    // Gives the node its bypass-source text back (when it still lives).
    ~DynamicBypassParameter() override;

    // Stores the value; 0.5 .. 1.0 activates the node, anything else
    // bypasses it (a node that is gone is not touched).
    void call (double value) override;

    bool isBypassed() const noexcept { return bypassedState.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> bypassedState { false };
    WeakPtr node;
    const juce::Range<double> enabledRange { 0.5, 1.0 };
    const juce::String savedBypassSource;
};

//==============================================================================
// Processing checks (throwing node errors; the network records them).

// Nothing when either is empty; else code 3 for differing channel counts,
// code 7 for differing sample rates (both truncated), code 4 for differing
// block sizes.
void validateSpecs (const PrepareSpecs& expected, const PrepareSpecs& actual);

// Code 7 (expected = the network's current sample rate) when they differ;
// returns the network's sample rate.
double checkSampleRate (double sampleRate, const NodeBase* node);

// Code 5 for a block size of 1.
void throwIfFrameProcessing (const PrepareSpecs& specs);

// Shows the panel as the floating window of the nearest zoomable viewport
// above the anchor, pointing at the anchor (nothing without a viewport).
// Message thread.
void showInEnclosingViewport (juce::Component* anchor, std::unique_ptr<juce::Component> panel);

// Gives the buffer room for block size x channel count values (zeroed when
// it had to grow); with releaseInFrameMode and a block size of 1 it needs
// none and is emptied.
void ensureBufferSize (juce::Array<float>& buffer, const PrepareSpecs& specs, bool releaseInFrameMode);

} // namespace nodalis
