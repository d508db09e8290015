#pragma once

// NodeContainer: the mix-in of every container node (chain, split and the
// other container types): its ordered list of child nodes, kept equal to
// the "Nodes" child of the container's tree by a synchronous listener, its
// container ("macro") parameters, kept equal to the "Parameters" child, the
// built-in parameters of types that declare them, and the rules by which a
// container prepares, resets and informs its children. The network creates
// and owns every node; a child is also in the network's node list, and the
// container keeps counted references to its children while they belong to
// it.
//
// A child tree added to "Nodes" makes its node (the network's node for that
// tree, created when missing) a child at the tree's index, with the
// container as its parent; a tree whose node is a child already changes
// nothing. A removed tree takes the node out of the list and clears its
// parent (and so its recorded errors). Registration reports the children
// that exist already, so a container built from a loaded tree attaches
// them at once. The list changes inside the write scope of the network's
// processing lock (taken only once the network was prepared); a container
// that was prepared prepares itself again in that scope, with its stored
// rate, block size and voice handler and its current channel count (a node
// error there is recorded for the container). After every change the
// network's deferred functions run.
//
// Children are prepared one by one (prepareContainer): each loses its old
// errors (but codes 14 and 17), is prepared and reset; an error it throws
// is recorded for it and the next child is prepared. A container refuses
// more than maxChannels channels (error 3, expected 16): the chunk states
// and channel tables of the processing kernels hold 16.
//
// Script access by index (vantor::AssignableObject): container[i] is the
// child at i (void outside the list); container[i] = node moves
// the node's tree into "Nodes" at i, through the network's undo manager
// (one removal, one insertion); assigning the container itself or one of
// its ancestors changes nothing, a move that would nest the network deeper
// than DspNetwork::maxTreeDepth throws a script error (a text) and changes
// nothing; any other value removes the child at i.
//
// MacroParameter: a container parameter. Its callback is always its
// forwarding holder; the holder's target is the chain built from the
// parameter's "Connections" tree, rebuilt when a connection comes or goes
// and when "MinValue", "MaxValue", "StepSize" or "SkewFactor" change.
//
// Threads: the thread that edits the network tree (message or script
// thread); the listeners run synchronously on it. prepareContainer where
// the network is prepared; resetNodes and forwardToNodes on the audio
// thread (they walk the flat list, allocate nothing).

#include "nodes/network/ConnectionSource.h"
#include "nodes/network/NodeBase.h"
#include "nodes/instances/ParameterHolder.h"
#include "scripting/objects/ScriptingBaseObjects.h"

namespace nodalis
{

class ModulationSourceNode;

class NodeContainer : public vantor::AssignableObject
{
public:
    class MacroParameter;

    static constexpr int maxChannels = 16;

    // The colour of containers that pick none of their own: transparent
    // black, no colour.
    static constexpr juce::uint32 defaultContainerColour = 0x00000000;

    NodeContainer() = default;
    ~NodeContainer() override;

    // The container's "Nodes" child, created through the network's undo
    // manager when missing.
    juce::ValueTree getNodeTree();

    // The children in the order of the "Nodes" tree.
    const juce::Array<NodeBase::WeakPtr>& getNodeList() const noexcept { return nodes; }

    // Every descendant, depth first: each child, then its own descendants.
    NodeBase::List getChildNodesRecursive() const;

    // The container seen as its node.
    NodeBase* asNode() const;

    // NodeBase::forEachNode of every child in order, until one returns
    // true.
    bool forEachChildNode (const std::function<bool (NodeBase::WeakPtr)>& f) const;

    //==========================================================================
    // Container kinds.

    // True for the containers with built-in parameters.
    virtual bool hasFixedParameters() const { return false; }

    // Their declarations (initFixedParameters).
    virtual ParameterDataList createInternalParameterList() { return {}; }

    virtual juce::uint32 getContainerColour() const { return defaultContainerColour; }

    // The parent container's answer, else the network's polyphony flag.
    virtual bool isPolyphonic() const;

    virtual int getBlockSizeForChildren() const { return originalBlockSize; }

    // Called after every change of the child list (inside the write side of
    // the network's processing lock once the network was prepared), before
    // a prepared container prepares itself again.
    virtual void childListChanged() {}
    virtual double getSampleRateForChildren() const { return originalSampleRate; }

    // Whether the graph shows the child at that index (a clone container
    // hides some of its clones); every child by default.
    virtual bool isChildShown (int) const { return true; }

    // The tree's "Locked".
    bool isLocked() const;

    // The first child (in child order) whose "FactoryPath" contains
    // "locked_mod", when it is a modulation source; null otherwise.
    ModulationSourceNode* getLockedModNode() const;

    //==========================================================================
    // Children.

    // Stores rate, block size and voice handler, then prepares and resets
    // every child with the children's rate and block size.
    void prepareContainer (PrepareSpecs specs);

    // What prepareContainer stores; returns the specs with the children's
    // rate and block size (for containers that prepare their children
    // themselves).
    PrepareSpecs storeContainerSpecs (PrepareSpecs specs);

    void resetNodes();

    // The same event object to every child in order.
    void forwardToNodes (vantor::VantorEvent& e);

    // Error 3 (expected maxChannels) above maxChannels channels.
    static void checkChannelCount (int numChannels);

    double getStoredSampleRate() const noexcept { return originalSampleRate; }
    int getStoredBlockSize() const noexcept { return originalBlockSize; }
    VoiceHandler* getStoredVoiceHandler() const noexcept { return lastVoiceHandler; }

    //==========================================================================
    // Script access.
    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override;

    //==========================================================================
    // The rectangle of an unlocked container in the graph (integer pixels):
    // the header (with the macro strip when "ShowParameters" is on), then
    // every shown child at the room its own getPositionInCanvas gives
    // (comment room included), stacked with 10 px between them (vertical)
    // or side by side (horizontal), the margins and the band of hidden
    // clones. The container components place their children by the same
    // rooms, so that every child lies inside and no two overlap.
    juce::Rectangle<int> computeContainerBounds (bool vertical, juce::Point<int> topLeft) const;

protected:
    // Called once from every container's constructor, after the node base
    // is built; withParameters also attaches the macro parameters.
    void initListeners (bool withParameters = true);

    // The declared built-in parameters bound to their stored trees (or to
    // new ones with the defaults; a stored "Value" that is no number
    // becomes the default).
    void initFixedParameters();

private:
    void nodeAddedOrRemoved (juce::ValueTree child, bool wasAdded);
    void parameterAddedOrRemoved (juce::ValueTree child, bool wasAdded);
    void updateAfterChildChange();
    void refreshNodeReferences();

    NodeBase::List nodeReferences;
    // Set while initListeners reports the stored children.
    bool fillingFromTree = false;
    juce::Array<NodeBase::WeakPtr> nodes;
    double originalSampleRate = 0.0;
    int originalBlockSize = 0;
    vantor::valuetree::ChildListener nodeListener, parameterListener;
    VoiceHandler* lastVoiceHandler = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeContainer)
};

class NodeContainer::MacroParameter : public Parameter,
                                      public ConnectionSourceManager
{
public:
    MacroParameter (NodeBase* parentNode, juce::ValueTree data);
    ~MacroParameter() override;

    // The forwarding holder gets the target; the holder stays the callback.
    void setDynamicParameter (parameter::dynamic_base::Ptr newTarget) override;

    void rebuildCallback() override;

    int getNumRebuilds() const noexcept { return numRebuilds; }
    parameter::dynamic_base_holder* getForwardingHolder() const noexcept { return holder.get(); }

    // The macro strip's connection-edit mode of this parameter's knob, kept
    // here so that a rebuilt knob starts in it. Message thread.
    void setEditEnabled (bool shouldBeEnabled) noexcept { editEnabled = shouldBeEnabled; }
    bool isEditEnabled() const noexcept { return editEnabled; }

private:
    static juce::ValueTree getConnectionTree (NodeBase* n, juce::ValueTree data);

    juce::ReferenceCountedObjectPtr<parameter::dynamic_base_holder> holder;
    NodeBase::WeakPtr parent;
    vantor::valuetree::PropertyListener rangeListener;
    int numRebuilds = 0;
    bool editEnabled = false;
};

} // namespace nodalis
