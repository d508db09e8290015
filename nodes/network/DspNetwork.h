#pragma once

// DspNetwork: one signal graph described by a "Network" tree. It writes the
// tree's network defaults (only where absent, without undo), builds every
// node through its libraries (NodeFactory.h), keeps the node list in tree
// order and the node IDs unique, finds nodes by ID or by tree, prepares
// trees for pasting, and records node errors (NodeErrorList) as markdown
// texts. A preset or library that carries a network builds one of these
// when it loads.
//
// The "Network" tree: "ID", "Version" ("0.0.0"), "AllowCompilation"
// (false), "AllowPolyphonic" (the polyphony flag), "CompileChannelAmount"
// (2), "HasTail" (true), "SuspendOnSilence" (false); its first "Node" child
// is the root node (its "ID" must equal the network's, error 2). Child
// nodes live in the "Nodes" child of their container's "Node".
//
// Undo: the network has an undo manager (30000 units, 30 transactions); undo
// is off after construction (getUndoManager gives none and every edit
// applies without undo). While it is on, a 1500 ms timer begins a new
// transaction, so that edits within one interval undo together.
//
// Deferred functions: addPostInitFunction queues a function returning bool;
// runDeferredInitFunctions calls the queue in order and keeps those that
// returned false for the next run (connections waiting for their targets).
// The network runs it at the end of its construction.
//
// Creation errors (a "FactoryPath" that no library knows) are shown, on
// whichever thread builds the network, through the message window hook
// (setMessageWindow; it must not block), as "Error at node `<parent>`:  \n>
// Can't create node with factory path `<path>`": the parent is the
// container of a stored child, the container a script's createAndAdd names
// (its "create" names the network). Without a hook the text goes to the
// console as an error. Nothing modal is ever opened from creation.
//
// NodeErrorList: one entry per node (a second error replaces the first,
// message included, without a new notification); each entry keeps the
// message it was recorded with, so that removing or adding another node's
// error never changes its text; removing with code 27 removes every code but
// 14 and 17; entries of deleted nodes go at the next removal of any kind.
// Listeners hear of changes asynchronously on the message thread. While it
// holds any entry the network's blocks are to pass unprocessed (hasErrors,
// read by the processing thread).
//
// Threads: construction, destruction, creation, lookups, the lists, the
// error list's changes and every tree listener on the thread that builds or
// edits the network (message or script thread). A call that a node posts to
// the message thread from another thread holds the network's posted-call
// guard and touches the network and its tree only under the guard's lock
// while it is alive: the destructor, on any thread, clears it under the
// lock before anything of the network goes. hasErrors, the voice
// handler, the CPU-profiling switch and the specs are read by the audio
// thread. setMessageWindow on the message thread before networks are built.
// Construction and destruction add and remove the tempo syncer at the main
// controller under its AudioLock (never on the audio thread); the syncer's
// callbacks come on the audio thread (DllBoundaryTempoSyncer.h).

#include "nodes/core/DllBoundaryTempoSyncer.h"
#include "nodes/graph/NodeFactory.h"
#include "nodes/network/NodeBase.h"
#include "nodes/network/PostedCallGuard.h"

#include <unordered_map>
#include <unordered_set>
#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/RuntimeTargets.h"
#include "ui/data/ExternalData.h"
#include "scripting/dsp/DspFactory.h"
#include "scripting/processors/ScriptParameterHandler.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace vantor
{
class ProcessorWithScriptingContent;
class VantorEventBuffer;
}

namespace juce
{
template <class SelectableItemType>
class SelectedItemSet;
class ModifierKeys;
}

namespace nodalis
{
namespace routing
{
class LocalCableManager;
}

class DspNetwork : public vantor::ConstScriptingObject,
                   private juce::Timer,
                   public vantor::AssignableObject,
                   public vantor::ControlledObject,
                   public NodeBase::Holder
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspNetwork>;

    // The owner of a module's networks (defined below).
    class Holder;

    // The compiled counterpart of the network (frozen mode), the selection
    // of its nodes and the collector of compile requests
    // (nodes/network/project/ProjectNodeHolder.h, nodes/network/
    // NetworkSelection.h and FaustManager.h).
    class ProjectNodeHolder;
    class SelectionListener;
    class SelectionUpdater;
    class FaustManager;

    using Selection = juce::SelectedItemSet<NodeBase::WeakPtr>;

    // The network's root parameters as a module's parameters: index i is
    // the root's parameter i in parameter order; only 0 <= i < count acts
    // (an index outside reads 0 and writes nothing), an unknown id gives
    // -1. Values go through Parameter::setValueAsync, so any thread may
    // write (no lock, no allocation); ids and counts are read from the
    // root's list, which the network's editing thread changes.
    class NetworkParameterHandler : public vantor::ScriptParameterHandler
    {
    public:
        // Part of the network: it lives exactly as long.
        explicit NetworkParameterHandler (DspNetwork& n) : network (n) {}
        ~NetworkParameterHandler() override = default;

        juce::Identifier getParameterId (int index) const override;
        int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
        int getNumParameters() const override;
        void setParameter (int index, float newValue) override;
        float getParameter (int index) const override;

    private:
        Parameter* getRootParameter (int index) const;

        DspNetwork& network;
    };

    class NodeErrorList
    {
    public:
        NodeErrorList();
        ~NodeErrorList();

        // Records the error for the node (see the header comment) with the
        // message that its display text shows in place of the code's text.
        void addError (NodeBase* node, Error e, const juce::String& message = {});

        // Removes the node's errors of that code (every node's without a
        // node; code 27: every code but 14 and 17) and the entries of
        // deleted nodes (their messages go with them).
        void removeError (NodeBase* node, int code = 27);

        // The text of the code (markdown).
        static juce::String getErrorMessage (const Error& e);

        // The display text of the first entry of the node (of any node
        // without one): its initial id, " - " and the entry's message or the
        // code's text; empty when none, when the node is gone or the code
        // is 0.
        juce::String getErrorMessageForNode (NodeBase* node) const;

        // The texts of code 14 for its sub-codes 1 and 2 (empty otherwise).
        static juce::String getCableMismatchText (int subCode);

        bool hasErrors() const noexcept { return numEntries.load (std::memory_order_acquire) > 0; }
        int getNumErrors() const noexcept { return numEntries.load (std::memory_order_acquire); }

        // The code of the current error (0: none).
        int getCurrentErrorCode() const noexcept { return currentCode.load (std::memory_order_acquire); }

        // Listeners receive (current node, current error).
        vantor::LambdaBroadcaster<NodeBase::WeakPtr, Error>& getBroadcaster() noexcept { return broadcaster; }

        // The errors recorded for the node (tests and the graph).
        juce::Array<Error> getErrorsFor (NodeBase* node) const;

    private:
        struct Entry
        {
            NodeBase::WeakPtr node;
            Error error;
            juce::String message;
        };

        void setCurrent (NodeBase* node, Error e);

        juce::Array<Entry> entries;
        std::atomic<int> numEntries { 0 };
        std::atomic<int> currentCode { 0 };
        vantor::LambdaBroadcaster<NodeBase::WeakPtr, Error> broadcaster;
    };

    // A pair {changed flag, value} that nodes may write as the network's
    // modulation output.
    struct PublicModulation
    {
        std::atomic<bool> changed { false };
        std::atomic<float> value { 0.0f };
    };

    // Shows a creation error (title, text, icon type 3); must not block.
    using MessageWindow = std::function<void (const juce::String& title, const juce::String& text, int iconType)>;

    // owner may be null (no main controller, no script processor); the
    // external data holder defaults to the owner when it is one.
    // The network holder defaults to the owner when it is one; a network of
    // a holder uses the holder's network lock and has the "project"
    // library as its last library.
    DspNetwork (vantor::ProcessorWithScriptingContent* owner, juce::ValueTree networkTree, bool isPolyphonic,
                ostrin::ExternalDataHolder* externalData = nullptr, Holder* parentHolder = nullptr);
    ~DspNetwork() override;

    juce::Identifier getObjectName() const override { return "DspNetwork"; }
    juce::String getValueText() const override { return getId(); }

    //==========================================================================
    juce::String getId() const;
    bool isPolyphonic() const noexcept { return polyphonic; }
    juce::ValueTree getValueTree() const { return data; }

    // The undo manager when undo is on and (unless returnIfPending) no undo
    // or redo runs; else null.
    juce::UndoManager* getUndoManager (bool returnIfPending = false);

    void setUndoEnabled (bool shouldBeEnabled);
    bool isUndoEnabled() const noexcept { return undoEnabled; }

    // Tests inspect the transaction timer.
    bool isTransactionTimerRunning() const { return isTimerRunning(); }

    // The part of the network that a call posted to the message thread
    // holds (see the header comment).
    PostedCallGuard::Ptr getPostedCallGuard() const { return postedCallGuard; }

    void addPostInitFunction (std::function<bool()> f);
    void runDeferredInitFunctions();
    int getNumDeferredInitFunctions() const noexcept { return (int) postInitFunctions.size(); }

    // The redirect holder while one is set and alive, else the network.
    NodeBase::Holder* getCurrentHolder();

    // Adds a library, asked after those registered before it.
    void registerOwnedFactory (NodeFactory* f);
    int getNumFactories() const noexcept { return factories.size(); }

    NodeErrorList& getErrorList() noexcept { return errorList; }

    // The outermost network's voice handler.
    VoiceHandler& getVoiceHandler() noexcept { return voiceHandler; }

    // The network's tempo syncer: a tempo listener of the main controller
    // for the network's life (when there is a controller), which the
    // network's voice handler carries to the clock nodes (tempo_sync,
    // transport, ppq, clock_ramp); they register with it at their first
    // preparation. A nested network's nodes find its outermost network's.
    ostrin::Types::DllBoundaryTempoSyncer& getTempoSyncer() noexcept { return tempoSyncer; }
    VoiceHandler* getRootVoiceHandler();

    DspNetwork* getParentNetwork() const { return parentNetwork.get(); }
    void setParentNetwork (DspNetwork* parent) { parentNetwork = parent; }

    ostrin::ExternalDataHolder* getExternalDataHolder() const { return externalDataHolder.get(); }
    PublicModulation& getPublicModulation() noexcept { return publicModulation; }

    // The registry of the network's local cables (nodes/routing/LocalCable.h).
    routing::LocalCableManager& getLocalCableManager() noexcept { return *localCableManager; }

    // The network's own "Libraries" object (scripting/dsp/DspFactory.h) for
    // its owning processor, over the registry all instances share: the
    // loader for script DSP modules reached from inside the network (no node
    // type loads through it yet).
    vantor::DspFactory::LibraryLoader* getLibraryLoader() const noexcept { return libraryLoader.get(); }

    const PrepareSpecs& getCurrentSpecs() const noexcept { return currentSpecs; }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }

    // Set by the first preparation.
    bool isInitialised() const noexcept { return initialised.load (std::memory_order_acquire); }

    //==========================================================================
    // Processing.

    // Blocks hold its read side; edits of the containers' child lists and
    // re-preparations hold its write side, once the network was prepared
    // (before, nothing processes and they take nothing). The holder's
    // network lock for a network of a holder, else (also once the holder
    // is gone) the network's own.
    vantor::SpinReadWriteLock& getProcessLock() noexcept;

    // The holder that owns the network (null for none or when it is gone).
    Holder* getParentHolder() const noexcept;

    // The channel count that the next prepareToPlay hands the root; a count
    // other than the current one prepares again with the stored rate and
    // block size. The thread that prepares the network.
    void setNumChannels (int numChannels);

    // Runs the deferred functions; a rate that is not above 0 (or not a
    // number) does nothing more. Under the write side of the lock (once
    // prepared before) stores the rate and the block size (truncated);
    // without channels the network stays as it was; without a root it is
    // prepared at once; else prepares the root with the network's voice
    // handler (the enclosing network's for an embedded one), runs the
    // deferred functions again and resets the root. An error that the root
    // throws (a node error, or error 8 for anything else) is recorded for
    // the root, which silences the blocks, and leaves the network as it
    // was; nothing reaches the caller. Otherwise the network is prepared.
    // Nothing happens once the network's holder is gone.
    void prepareToPlay (double sampleRate, double blockSize);

    // The root processes the block under a non-blocking read of the lock
    // (or on the thread that holds its write side). The block passes
    // unchanged before the first preparation, while the error list holds an
    // entry, while another thread edits, once the holder is gone and when
    // the block is larger than the block size or channel count that the
    // root was last prepared with. Audio thread.
    void process (ProcessData& data);

    // process over the buffer's channels and samples and the events held.
    void process (juce::AudioBuffer<float>& buffer, vantor::VantorEventBuffer& events);

    // Resets the root under the write side of the lock. On the message
    // thread it waits for the readers; on any other thread (a voice start
    // on the audio thread) it only tries and skips the reset while another
    // thread holds the lock (that edit prepares and resets anyway). Never
    // from inside process.
    void reset();

    // The root's reset on the audio thread for a caller that holds the
    // read side of the lock (a voice start under its holder's network lock:
    // with the voice handler set to the voice, polyphonic nodes reset only
    // that voice's state). Nothing before the first preparation, while the
    // error list holds an entry or once the holder is gone. Takes no lock,
    // so it never waits for a writer (who cannot hold the lock meanwhile).
    void resetWithReadLockHeld();

    // The root's event handler under a non-blocking read of the lock, like
    // process. Audio thread.
    void handleEvent (vantor::VantorEvent& e);

    // Whether the calling thread is inside process, handleEvent or
    // handleEventWithReadLockHeld of this network (a value that a node of the network sets from there must not
    // wait for the network's locks or allocate). Any thread.
    bool isProcessingOnCurrentThread() const noexcept;

    // Whether the calling thread is inside the processing of this network
    // (isProcessingOnCurrentThread) or one of its controller's audio
    // threads: a call from there must neither wait for a lock nor release
    // memory. Any thread.
    bool isRealtimeCaller() const noexcept;

    // The root's event handler for a caller that holds the read side of the
    // lock (the voice list's events and voice starts): a second try of the
    // lock could fail while a writer waits for that caller to leave, and
    // drop the event. Same conditions as resetWithReadLockHeld.
    void handleEventWithReadLockHeld (vantor::VantorEvent& e);

    // A polyphonic network stores the resetter in the voice handler of its
    // outermost network; others ignore it. Where the network is built.
    void setVoiceKillerToUse (ostrin::Types::VoiceResetter* resetter);

    void setCpuProfiling (bool shouldProfile) noexcept { cpuProfiling.store (shouldProfile, std::memory_order_relaxed); }
    bool isCpuProfilingEnabled() const noexcept { return cpuProfiling.load (std::memory_order_relaxed); }

    // The graph's signal display: the cables show the nodes' levels (the
    // tool bar's "signal" button). Any thread.
    void setSignalDisplay (bool shouldShow) noexcept { signalDisplay.store (shouldShow, std::memory_order_relaxed); }
    bool isSignalDisplayEnabled() const noexcept { return signalDisplay.load (std::memory_order_relaxed); }

    bool shouldForwardControlsToParameters() const noexcept { return forwardControlsToParameters; }
    void setForwardControlsToParameters (bool shouldForward) noexcept { forwardControlsToParameters = shouldForward; }

    bool hasTail() const { return hasTailValue.get(); }
    bool isSuspendedOnSilence() const { return suspendOnSilenceValue.get(); }

    // Whether a node of the signal path ends the voices it renders through
    // the voice handler's resetter (the envelope library's voice_manager
    // and silent_killer): a host of voices may then keep a voice for the
    // network to end. Follows every change of the node list; any thread.
    bool endsVoicesItself() const noexcept { return endsVoices.load (std::memory_order_relaxed); }

    //==========================================================================
    // Creation and lookup.

    // The node for the tree, new or (unless forced) the existing one with
    // its "ID"; the children of its "Nodes" first. Null when no library
    // builds it.
    NodeBase* createFromValueTree (bool createPolyIfAvailable, juce::ValueTree nodeTree, bool forceCreation = false);

    // An ID that no node of the network has and that is not in the list
    // (gain gives gain1, osc3 gives osc4); added to the list.
    juce::String getNonExistentId (juce::String id, juce::StringArray& usedIds);

    // The node with that id, else a new one of the path (an empty id is
    // made from the node part of the path); a path that no library builds
    // shows the creation error at the network's ID.
    juce::var create (const juce::String& path, juce::String id);

    // create, then appended to the parent container (the creation error
    // names the parent).
    juce::var createAndAdd (const juce::String& path, juce::String id, const juce::var& parent);

    // An object {"FactoryPath", "ID", "Nodes": [...]}: false for no object,
    // an empty result when a node fails (the nodes made so far stay).
    juce::var createFromJSON (const juce::var& description, const juce::var& parent);

    // A node value as it is; a text: the root for the network's own ID, else
    // the node of the current holder with that "ID"; void otherwise.
    juce::var get (const juce::var& idOrNode);

    NodeBase* getNodeForId (const juce::String& id);

    // Called by a node whose "ID" changed (the network's index of its own
    // node list is made again at the next look-up when the node is listed).
    void nodeIdChanged (const NodeBase* node);

    // The node of the current holder whose tree is this tree; with
    // createIfMissing and a redirect active a missing node is built.
    NodeBase* getNodeForValueTree (const juce::ValueTree& tree, bool createIfMissing = true);

    // A deep copy with "Automated" true removed and the IDs that the network
    // has already renamed (pairs appended to changes); with updateConnections
    // the references inside the copy follow.
    juce::ValueTree prepareTreeForPaste (const juce::ValueTree& nodeTree, juce::StringPairArray& changes,
                                         bool updateConnections);

    // "Property" {"ID" "Connection", "Value" old} (of a send: each entry of
    // its list that is old) and the "NodeId" of every
    // "Connection", "ModulationTarget" and "SwitchTarget" become newId.
    void updateIdsInValueTree (juce::ValueTree tree, const juce::String& oldId, const juce::String& newId);

    // The root, and the nodes whose trees lie below the root's tree.
    bool isInSignalPath (const NodeBase* node) const;

    // Removes the first listed node of that id outside the signal path.
    bool deleteIfUnused (const juce::String& id);

    juce::StringArray getListOfUsedNodeIds() const;
    juce::Array<NodeBase::WeakPtr> getListOfUnconnectedNodes() const;
    juce::StringArray getListOfUnusedNodeIds() const;
    juce::Array<NodeBase::WeakPtr> getListOfNodesWithPath (const QualifiedId& path, bool includeUnused) const;

    // The listed nodes of class T that are in the signal path, in list
    // order (NodeBase: every such node).
    template <class T>
    juce::Array<NodeBase::WeakPtr> getListOfNodesOfType() const
    {
        juce::Array<NodeBase::WeakPtr> list;

        for (auto* n : nodes)
            if (dynamic_cast<T*> (n) != nullptr && isInSignalPath (n))
                list.add (n);

        return list;
    }
    juce::StringArray getListOfAllAvailableModuleIds();
    juce::StringArray getFactoryIds() const;

    // The id of every library in the order the network asks them (empty
    // libraries too).
    juce::StringArray getLibraryIds() const;
    juce::Array<juce::WeakReference<Parameter>> getListOfProbedParameters() const;

    // Throws node error 1 unless the node may receive events: a container
    // whose "FactoryPath" contains "midichain" above it, or a polyphonic
    // network; a "no_midi" container above it refuses it at once.
    void checkMidiChains (NodeBase* node);

    //==========================================================================
    // Script operations (the "DspNetwork" object's methods; the script's
    // thread).

    // The script buffers of the array processed in place as the channels of
    // blocks of the network. Refused with a script error (a thrown text),
    // nothing processed, for: an element that is no buffer, buffers of
    // different lengths ("Buffer mismatch"), more than 16 buffers, a
    // buffer count other than the channel count the network is prepared
    // for, and the active network of its holder (the audio thread
    // processes that one). A value that is no array does nothing; an empty
    // array processes a block of 0 samples. Buffers longer than the
    // prepared block size go through in pieces of that size.
    void processBlock (const juce::var& data);

    static constexpr int maxScriptChannels = 16;

    // Keys "node.parameter" set that parameter's "Value" (through the undo
    // manager) and its probe mark; other keys are ignored. Always true.
    bool setParameterDataFromJSON (const juce::var& data);

    // The graph's "Edit Parameter List": every property of the object whose
    // name is a node id and a parameter id joined at its first "." sets
    // that parameter's "Value" to the property's number limited to the
    // parameter's range, through the undo manager (none while undo is
    // off); a name without ".", or naming a node or parameter that does not
    // exist, is skipped and the others still apply. A value that is no
    // object changes nothing; no probe mark is set. Always true. On a
    // thread that edits the network (the message thread for the graph).
    bool setParameterValues (const juce::var& values);

    // The deepest a network's tree may nest (the "Network" tree is level 1):
    // a module's saved state puts it below the host chunk's or a preset's
    // own levels (four in the chunk, more in a module tree), and the whole
    // must stay within what the checked reader reads back
    // (ValueTreeReader::maxDepth, 256), so 64 levels are left to them. A
    // script that would nest a node deeper (createAndAdd, createFromJSON,
    // setParent, container[i] = node) gets a script error and the node
    // stays out; stored trees came through the reader and are built as
    // they are.
    static constexpr int maxTreeDepth = 192;

    // removeNodesFromSignalChain: the root's "Nodes" and "Parameters" are
    // emptied (through the undo manager); removeUnusedNodes: every node
    // outside the signal path leaves the node list (under the message
    // manager's lock; a thread asked to stop while it waits for that lock
    // gives up, and the unused nodes stay).
    void clear (bool removeNodesFromSignalChain, bool removeUnusedNodes);

    // One transaction undone while undo is on; false otherwise.
    bool undo();

    // Composes "Parent of DSP Network is deleted" when the holder or owner
    // is gone; changes nothing.
    void checkValid() const;

    NetworkParameterHandler& getParameterHandler() noexcept { return parameterHandler; }

    // The handler of the network's parameters: the compiled node's while
    // frozen mode is on, else the network's own.
    vantor::ScriptParameterHandler& getCurrentParameterHandler() noexcept;

    //==========================================================================
    // Frozen mode: a network whose "ID" names a compiled node of the project
    // library ("project." + ID) loads it at construction and runs it in
    // place of its node tree while it is switched on (at once after
    // loading). Without a project library nothing is loaded and the switch
    // only resets the network. Message or script thread.

    ProjectNodeHolder& getProjectNodeHolder() noexcept { return *projectNodeHolder; }

    // Nothing when the state does not change; else the compiled node's
    // switch (which prepares it with valid specs and copies the parameter
    // values across), then reset.
    void setUseFrozenNode (bool shouldBeEnabled);
    bool isFrozenNodeActive() const noexcept;

    //==========================================================================
    // Selection (the click rules of every view of the network). Message
    // thread.

    Selection& getSelection() noexcept { return *selection; }

    // The click on the node with the mouse modifiers (shift, control and alt
    // are read): with a modifier held a click on a node whose ancestor is
    // selected is ignored; a click on the only selected node deselects all;
    // shift adds; control toggles; otherwise (alt alone too) only the node
    // stays selected.
    void addToSelection (NodeBase* node, juce::ModifierKeys modifiers);
    void deselect (NodeBase* node);

    SelectionUpdater& getSelectionUpdater() noexcept { return *selectionUpdater; }

    FaustManager& getFaustManager() noexcept { return *faustManager; }

    //==========================================================================
    // Indexed access: the node at a position of the node list (an empty
    // object outside); a text subscript gives the position of the node with
    // that "ID". Writing is refused.
    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override;

    static void setMessageWindow (MessageWindow window);

    class ScopedNodeHolderRedirect;

private:
    friend class ScopedNodeHolderRedirect;

    void timerCallback() override;
    void registerScriptMethods();

    // f (parameter, value) for every property of the object named
    // "node.parameter" whose node and parameter exist.
    void forEachNamedParameter (const juce::var& data, const std::function<void (Parameter&, const juce::var&)>& f);
    void showCreationError (const juce::String& text);
    static juce::String creationErrorText (const juce::String& parentId, const juce::String& path);
    juce::var createNode (const juce::String& path, juce::String id, const juce::String& parentId);
    void rebuildNodeOrder();

    // After a node tree was added: true when the node list's order (tree
    // order, nodes outside the tree first) holds as it is, so that no
    // rebuild is needed: the node made last, added as the last node of the
    // whole tree (a script's createAndAdd of one node after another). A
    // rebuild of the order for every node made building a network take time
    // with the square of its size.
    bool keepsNodeOrderAfterAppend (const juce::ValueTree& child);

    // The network's own node list by "ID": for each id the first listed
    // node that has it, as a walk of the list finds it. Look-ups by id (each
    // creation asks several) walked the list, so a script that built a
    // network node by node took time with the square of its size. The index
    // follows appends; any other change of the list (a removal, a new
    // order, a list of another size than it knows) or of a listed node's id
    // makes it again at the next look-up. takenNumbers keeps, per stem, the
    // numbers n for which stem1 ... stem n are all taken (getNonExistentId
    // starts past them); it is emptied with the index.
    struct IdIndex
    {
        std::unordered_map<juce::String, NodeBase::WeakPtr> firstOf;
        std::unordered_set<const NodeBase*> members;
        std::unordered_map<juce::String, int> takenNumbers;
        int indexedSize = -1;
    };

    NodeBase* findListedNode (const juce::String& id);
    void rebuildIdIndex();
    void invalidateIdIndex() noexcept { idIndex.indexedSize = -1; }
    void noteNodeAppended (NodeBase* node);

    IdIndex idIndex;

    const PostedCallGuard::Ptr postedCallGuard { new PostedCallGuard() };
    juce::String networkId;
    vantor::valuetree::PropertyListener rootIdListener;
    std::vector<std::function<bool()>> postInitFunctions;
    PublicModulation publicModulation;
    juce::ReferenceCountedObjectPtr<routing::LocalCableManager> localCableManager;
    juce::ReferenceCountedObjectPtr<vantor::DspFactory::LibraryLoader> libraryLoader;
    juce::WeakReference<ostrin::ExternalDataHolder> externalDataHolder;
    juce::WeakReference<DspNetwork> parentNetwork;
    PrepareSpecs currentSpecs;
    // The sizes of the root's last preparation (written under the write
    // side of the processing lock, read under its read side).
    int preparedNumChannels = 0, preparedBlockSize = 0;
    double preparedSampleRate = 0.0;
    NodeErrorList errorList;
    bool undoEnabled = false;
    // Set while the constructor reports the stored nodes to the order
    // listener.
    bool buildingFromTree = false;
    // Where getNodeForValueTree found its last node.
    int treeLookupHint = 0;
    bool forwardControlsToParameters = true;
    std::atomic<bool> initialised { false };
    std::atomic<bool> endsVoices { false };
    // The thread inside process or one of the event entries (0: none).
    std::atomic<int32_t> processingThread { 0 };
    vantor::SpinReadWriteLock processLock;
    juce::WeakReference<Holder> parentHolder;
    const bool hasParentHolder;
    vantor::SpinReadWriteLock* lockToUse = &processLock;
    juce::UndoManager undoManager { 30000, 30 };
    std::atomic<bool> cpuProfiling { false };
    std::atomic<bool> signalDisplay { false };
    const bool polyphonic;
    juce::CachedValue<bool> hasTailValue, suspendOnSilenceValue;
    // Before the voice handler that points at it.
    ostrin::Types::DllBoundaryTempoSyncer tempoSyncer;
    VoiceHandler voiceHandler;
    juce::OwnedArray<NodeFactory> factories;
    juce::Array<juce::WeakReference<NodeFactory>> factoryReferences;
    vantor::valuetree::RecursiveTypedChildListener nodeRemovalListener, nodeOrderListener;
    juce::ValueTree data;
    juce::WeakReference<NodeBase::Holder> currentNodeHolder;
    NetworkParameterHandler parameterHandler { *this };
    std::unique_ptr<ProjectNodeHolder> projectNodeHolder;
    std::unique_ptr<Selection> selection;
    std::unique_ptr<SelectionUpdater> selectionUpdater;
    std::unique_ptr<FaustManager> faustManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetwork)
    JUCE_DECLARE_NON_COPYABLE (DspNetwork)
};

// DspNetwork::Holder: the owner of a scripted module's networks. It keeps
// them in creation or restore order, knows the active one (the network the
// module runs and edits), carries the network lock that every network of
// it processes and is edited under, saves them into the module's state and
// restores them from it, and hands polyphonic networks its voice resetter.
//
// Saved state: a child "Networks" (only when there is a network) with a
// deep copy of every network's tree in order. A "Network" child without
// children is a reference: its "ID" names a network of the project (or of
// the current expansion) that is built in its place; a reference that
// nothing resolves is kept as the network's tree (no root: silent) and is
// saved back as it came.
//
// Threads: getOrCreate, restore, save, the lists and the active network on
// the message thread (or the thread that loads the module's state); the
// changes of the active network and of the list under the write side of the
// network lock. The module's audio thread reads the active network under
// a read of the network lock.
class DspNetwork::Holder : public vantor::RuntimeTargetHolder
{
public:
    Holder();
    ~Holder() override;

    // Every node of the active network connects to (or lets go of) its
    // run-time targets; nothing without an active network.
    void connectRuntimeTargets() override;
    void disconnectRuntimeTargets() override;

    // The polyphony flag of every network the holder builds.
    virtual bool isPolyphonic() const { return false; }

    // Whether scripts may build networks here (Engine.createDspNetwork and
    // getDspNetworkReference): the modules that render through them.
    virtual bool canHoldScriptNetworks() const { return true; }

    // The handler that speaks for the module's parameters: the active (or
    // fallback) network's while that forwards its controls to parameters,
    // else the given one (the script content's).
    vantor::ScriptParameterHandler* getCurrentParameterHandler (vantor::ScriptParameterHandler* contentHandler);

    // f (the current parameter handler) under a try of the network lock, so
    // any thread may ask (hosts read parameters on the audio thread too);
    // whenBusy while another thread changes the networks.
    template <class Function, class Result>
    Result withCurrentParameterHandler (vantor::ScriptParameterHandler* contentHandler, Function&& f, Result whenBusy)
    {
        const vantor::SpinReadWriteLock::ScopedTryRead sl (networkLock);

        if (! sl.holdsLock() && ! networkLock.isWriteLockedByCurrentThread())
            return whenBusy;

        return f (*getCurrentParameterHandler (contentHandler));
    }

    // The module parameters of the current handler, each under a try of the
    // network lock: a read that finds it busy answers 0 (no id, -1, no
    // parameters), a write is dropped.
    float getCurrentParameter (vantor::ScriptParameterHandler* contentHandler, int index);
    void setCurrentParameter (vantor::ScriptParameterHandler* contentHandler, int index, float newValue);
    juce::Identifier getCurrentParameterId (vantor::ScriptParameterHandler* contentHandler, int index);
    int getCurrentParameterIndex (vantor::ScriptParameterHandler* contentHandler, const juce::Identifier& id);
    int getNumCurrentParameters (vantor::ScriptParameterHandler* contentHandler);

    // The module the networks are built for (null: none).
    virtual vantor::ProcessorWithScriptingContent* getNetworkOwner();

    // The stored network of that "ID" for a reference of the saved state:
    // from the current expansion of the owner's main controller, else from
    // the project's file handler; invalid when nothing has it.
    virtual juce::ValueTree getStoredNetwork (const juce::String& id);

    // The first network whose "ID" equals id (case-sensitive), else a new
    // one: "Network" {"ID" id} > "Node" {"FactoryPath" "container.chain",
    // "ID" id}, given the holder's voice resetter. Either becomes active.
    DspNetwork* getOrCreate (const juce::String& id);

    // The most networks a module's state builds: far more than a module
    // uses, few enough that a damaged state cannot fill memory with them.
    static constexpr int maxNetworks = 64;

    // Without "Networks" in the state nothing changes; else every network
    // goes and those of the state are built in order (see above), at most
    // maxNetworks of them, the last one built active.
    void restoreNetworks (const juce::ValueTree& moduleState);

    // Appends "Networks" as the state's last child (none without networks).
    void saveNetworks (juce::ValueTree& moduleState) const;

    // The "ID" of every network in order (duplicates kept).
    juce::StringArray getIdList() const;

    int getNumNetworks() const noexcept { return networks.size(); }
    DspNetwork* getNetwork (int index) const { return networks[index].get(); }

    // Ignored unless the holder is polyphonic; else kept and handed to the
    // active network, under the write side of the network lock (never from
    // a thread that holds its read side).
    void setVoiceKillerToUse (ostrin::Types::VoiceResetter* resetter);
    ostrin::Types::VoiceResetter* getVoiceKiller() const { return voiceResetter.get(); }

    DspNetwork* getActiveNetwork() const { return activeNetwork.get(); }

    // The active network while it exists, else the fallback network.
    DspNetwork* getActiveOrFallbackNetwork() const;
    void setFallbackNetwork (DspNetwork* n) { fallbackNetwork = n; }

    // Under the write side of the network lock.
    void setActiveNetwork (DspNetwork* n);

    // Every network goes (released after the lock); none is active.
    void clearAllNetworks();

    vantor::SpinReadWriteLock& getNetworkLock() noexcept { return networkLock; }

    // A network built from the tree for the parent's owner, with the
    // parent's polyphony flag and the given external data holder, kept in
    // the list of embedded networks and with the parent as its parent
    // network. The list keeps each network while its node (or anything
    // else) holds it too; those only the list holds go at the next call.
    // The thread that builds the parent.
    DspNetwork* addEmbeddedNetwork (DspNetwork* parent, const juce::ValueTree& networkTree,
                                    ostrin::ExternalDataHolder* dataHolder);
    int getNumEmbeddedNetworks() const noexcept { return embeddedNetworks.size(); }

    // The active network's first error (its display text) to the console as
    // an error of the module, once: again only after the text changed or the
    // network was without error in between. Every host of networks calls it
    // once it prepared the active network (nodes that refuse the rate or
    // the channels record their error there). Not on the audio thread.
    void reportNetworkErrors();

private:
    DspNetwork* addNetwork (const juce::ValueTree& tree);

    juce::ReferenceCountedArray<DspNetwork> embeddedNetworks;
    vantor::SpinReadWriteLock networkLock;
    juce::WeakReference<ostrin::Types::VoiceResetter> voiceResetter;
    juce::WeakReference<DspNetwork> fallbackNetwork;
    juce::WeakReference<DspNetwork> activeNetwork;
    juce::ReferenceCountedArray<DspNetwork> networks;

    // References of the saved state that nothing resolved, saved back as
    // they came.
    juce::Array<std::pair<juce::WeakReference<DspNetwork>, juce::ValueTree>> unresolvedReferences;

    // The text reportNetworkErrors wrote last (modules prepare on the
    // message, loading and script threads).
    std::mutex reportLock;
    juce::String lastReportedError;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    JUCE_DECLARE_NON_COPYABLE (Holder)
};

// While it lives, created nodes go to the holder (the network itself
// clears the redirect); the previous redirect comes back afterwards.
class DspNetwork::ScopedNodeHolderRedirect
{
public:
    ScopedNodeHolderRedirect (DspNetwork* network, NodeBase::Holder* holder);
    ~ScopedNodeHolderRedirect();

private:
    juce::WeakReference<DspNetwork> network;
    juce::WeakReference<NodeBase::Holder> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedNodeHolderRedirect)
};

} // namespace nodalis
