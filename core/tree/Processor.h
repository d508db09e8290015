#pragma once

// Processor: the base of every module of the instrument tree (sound
// generators, modulators, MIDI processors, effects and the chains that hold
// them). It gives a module its identity (type, display name, id), parameters
// addressed by index and by identifier, a bypass state, a place in the tree
// (parent and child modules), editor states, the change channels through which
// the interface follows it (its dispatch source and its change broadcaster),
// and its "Processor" value-tree form.
//
// The "Processor" tree of a module:
//   "Processor"   type
//     "Type"      the module's type id (the name its factory knows it by)
//     "ID"        the module's id
//     "Bypassed"  the bypass state
//     "EditorStates"     one property per editor state, "1" or "0"
//     "ChildProcessors"  the trees of the child modules in child order
// Module kinds add their own properties and children on top of this.
//
// Ids: any text; the identifier form exists only for a non-empty id made of
// letters, digits and the signs _-:#@$%.
//
// Threads:
// - construction and destruction: the thread that builds or changes the
//   module tree (message or sample-loading thread); removed modules are
//   deleted on the message thread.
// - getAttribute, setInternalAttribute, isBypassed, display values: any
//   thread (the audio thread included; modules keep their values free of
//   torn reads).
// - setAttribute, setBypassed, sendOtherChangeMessage: any thread; the
//   notification follows the dispatch type (synchronous on the calling
//   thread, asynchronous on the message thread). On the audio thread only
//   with an asynchronous notification or none: synchronous listeners may
//   lock (a modulator chain follows its modulators' bypass states under its
//   list lock).
// - setId: the tree-changing thread; listeners of the name hear of it
//   synchronously on that thread.
// - sendChildListChangeMessage: any thread; the listeners hear of it on the
//   message thread.
// - export and restore: the thread that loads or saves a state, with the
//   tree's locks handled by the caller.
// - listener registration (delete, bypass, attribute, other): the message
//   thread.
// - tree walks and searches: any thread that may read the tree; the searches
//   take the controller's iterator lock while they build their snapshot.

#include "core/tree/chains/FactoryType.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/threads/Dispatchable.h"
#include "ui/infrastructure/dispatch/DispatchSourceOwner.h"
#include "ui/infrastructure/dispatch/ProcessorDispatch.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantor
{

class MainController;
class ModulatorSynth;
class GlobalModulatorContainer;

// What can be written to and restored from a value tree.
class RestorableObject
{
public:
    virtual ~RestorableObject() = default;

    virtual juce::ValueTree exportAsValueTree() const = 0;
    virtual void restoreFromValueTree (const juce::ValueTree& v) = 0;
};

// The help text of a module type: a title, a text, a number and one list of
// entries for its parameters and one for its chains.
struct ProcessorDocumentation
{
    struct Entry
    {
        int index = -1;
        juce::String name, label, description, extra;
    };

    juce::String title, text;
    int number = 0;
    juce::Array<Entry> parameters, chains;
};

class Processor : public ControlledObject,
                  public Dispatchable,
                  public dispatch::SourceOwner,
                  public RestorableObject
{
public:
    using DispatchType = dispatch::DispatchType;

    // The editor states every module has, at these indexes.
    enum EditorState
    {
        Folded = 0,
        BodyShown,
        Visible,
        Solo,
        numEditorStates
    };

    //==========================================================================
    // Told when a module is about to be deleted, and when a module's list of
    // children changed (on the message thread). Held by weak reference.
    class DeleteListener
    {
    public:
        virtual ~DeleteListener() = default;

        virtual void processorDeleted (Processor* deletedProcessor) = 0;
        virtual void updateChildEditorList (bool forceUpdate) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (DeleteListener)
    };

    // Told when the bypass state of a module it was added to changes (see
    // addBypassListener). The state passed is the one at delivery time.
    class BypassListener
    {
    public:
        explicit BypassListener (dispatch::RootObject& root, dispatch::ListenerOwner* owner = nullptr);
        virtual ~BypassListener();

        virtual void bypassStateChanged (Processor* p, bool bypassed) = 0;

        dispatch::library::ProcessorHandler::BypassListener& getDispatchListener() noexcept { return listener; }

    private:
        dispatch::library::ProcessorHandler::BypassListener listener;

        JUCE_DECLARE_NON_COPYABLE (BypassListener)
    };

    // Told which attributes of a module changed. Connect it with
    // connectToProcessor; it disconnects itself when it goes.
    class AttributeListener
    {
    public:
        explicit AttributeListener (dispatch::RootObject& root, dispatch::ListenerOwner* owner = nullptr);
        virtual ~AttributeListener();

        virtual void onAttributeUpdate (Processor* p, uint16_t attributeIndex) = 0;

        // Connects to the given attributes of the module (replacing a
        // previous connection to another module) with dispatch type n.
        // Indexes without a slot are skipped.
        void connectToProcessor (Processor& p, const uint16_t* attributeIndexes, int numIndexes, DispatchType n);

        // Removes every connection.
        void disconnect();

        Processor* getConnectedProcessor() const noexcept { return connected.get(); }

        dispatch::library::ProcessorHandler::AttributeListener& getDispatchListener() noexcept { return listener; }

    private:
        juce::WeakReference<Processor> connected;
        dispatch::library::ProcessorHandler::AttributeListener listener;

        JUCE_DECLARE_NON_COPYABLE (AttributeListener)
    };

    // Told, on the message thread, about changes of a module's "other"
    // sender: every slot with slotSelection 0, otherwise only that slot.
    class OtherListener
    {
    public:
        OtherListener (Processor* p, int slotSelection);
        virtual ~OtherListener();

        virtual void otherChange (Processor* p) = 0;

        Processor* getProcessor() const noexcept { return processor.get(); }

    private:
        struct Owner : public dispatch::ListenerOwner
        {
        };

        Owner owner;
        juce::WeakReference<Processor> processor;
        std::unique_ptr<dispatch::library::ProcessorHandler::OtherChangeListener> listener;

        JUCE_DECLARE_NON_COPYABLE (OtherListener)
    };

    // The module's change broadcaster (older interface code listens to it).
    class OldBroadcaster : public SafeChangeBroadcaster
    {
    public:
        explicit OldBroadcaster (Processor& p) : SafeChangeBroadcaster (juce::String()), processor (p) {}

        Processor& getProcessor() const noexcept { return processor; }

    private:
        Processor& processor;
    };

    //==========================================================================
    // A snapshot of a subtree, taken when the iterator is built: the root and
    // then every child's subtree in child order (a module before its
    // children). Only modules that are a T are kept; the walk still descends
    // through the others. Stepping skips modules deleted since the snapshot.
    // Build it under the controller's iterator lock where consistency matters
    // (ProcessorIterator does so).
    template <class T = Processor>
    class Iterator
    {
    public:
        explicit Iterator (Processor* root)
        {
            if (root != nullptr)
                add (root);
        }

        // The next collected module that still exists and is a T; null at
        // the end.
        T* getNextProcessor()
        {
            while (index < modules.size())
                if (auto* t = dynamic_cast<T*> (modules.getReference (index++).get()))
                    return t;

            return nullptr;
        }

        // How many modules the snapshot holds (deleted ones included).
        int getNumProcessors() const noexcept { return modules.size(); }

    private:
        void add (Processor* p)
        {
            if (dynamic_cast<T*> (p) != nullptr)
                modules.add (p);

            for (int i = 0; i < p->getNumChildProcessors(); ++i)
                if (auto* c = p->getChildProcessor (i))
                    add (c);
        }

        juce::Array<juce::WeakReference<Processor>> modules;
        int index = 0;
    };

    //==========================================================================
    Processor (MainController* mc, const juce::String& id, int numVoices);
    ~Processor() override;

    //==========================================================================
    // Module interface.

    // An empty hook that no module overrides.
    virtual void unusedHook() {}

    // The module's editor body; no module of this system has one.
    virtual juce::Component* createEditor() = 0;

    // The type id, the name under which the module's factory creates it.
    virtual juce::Identifier getType() const = 0;

    // Help text; the base has none.
    virtual std::unique_ptr<ProcessorDocumentation> createDocumentation() const { return nullptr; }

    virtual float getAttribute (int index) const = 0;

    // The base answers 1.0 for every parameter.
    virtual float getDefaultValue (int index) const;

    // The range of the attribute's values as the module takes them from
    // outside (a restored interface value that drives it), when the module
    // knows one: the generators' gain and balance, the script modules'
    // controls. The base knows none (its setters bound what they need).
    // Any thread but the audio thread.
    virtual std::optional<juce::Range<double>> getAttributeRange (int index) const;

    virtual Processor* getChildProcessor (int index) = 0;
    virtual const Processor* getChildProcessor (int index) const = 0;
    virtual int getNumChildProcessors() const = 0;

    // A one-line text describing the module type.
    virtual juce::String getDescription() const = 0;

    // How many of the first child modules are the module's own fixed chains.
    virtual int getNumInternalChains() const { return 0; }

    virtual juce::Colour getColour() const { return juce::Colour (0xff808080); }

    // The display name; the base answers the type id.
    virtual juce::String getName() const { return getType().toString(); }

    // Stores the state; a change zeroes the display values and goes to the
    // dispatch source, which announces it with dispatch type n.
    virtual void setBypassed (bool shouldBeBypassed, DispatchType n = dispatch::sendNotification);

    // The base stores both values.
    virtual void prepareToPlay (double sampleRate, int samplesPerBlock);

    // Per-voice reset of modulation; the base does nothing.
    virtual void resetVoiceModulation (bool skip, int voiceIndex) {}

    // The per-voice states when the generator's voice amount grows: first
    // prepareVoiceStates (loading or message thread, the audio thread may
    // still render with the old states) makes what a count of numVoices
    // needs, then commitVoiceStates (under the audio lock, where the voices
    // are remade, or before the module is on air) puts it in place without
    // allocating. The states of voices that keep playing are kept; a smaller
    // count keeps the larger set. prepare answers false when the memory was
    // not there (commit then changes nothing).
    virtual bool prepareVoiceStates (int /*numVoices*/) { return true; }
    virtual void commitVoiceStates() noexcept {}

    // Both steps for every module in root's tree (root included), down to
    // but not into generators below root; the commit also makes numVoices
    // every module's voice amount.
    static bool prepareVoiceStatesInTree (Processor& root, int numVoices);
    static void commitVoiceStatesInTree (Processor& root, int numVoices) noexcept;

    // The identifier of parameter `index`, empty outside the list.
    virtual juce::Identifier getIdentifierForParameterIndex (int index) const;

    // The first parameter index with this identifier, or -1.
    virtual int getParameterIndexForIdentifier (const juce::Identifier& id) const;

    virtual int getNumParameters() const { return parameterNames.size(); }

    // The number of attributes that can be automated; the base answers
    // getNumParameters(). Modules with script content answer their count.
    virtual int getNumAttributes() const { return getNumParameters(); }

    virtual juce::Path getSymbol() const { return {}; }

    // Stores a parameter value without any notification.
    virtual void setInternalAttribute (int index, float newValue) = 0;

    //==========================================================================
    // Value-tree form (see the header comment).
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The module's state as compressed text (binary tree, zlib level 9,
    // JUCE's Base64 form). With contentOnly only the state of a module's
    // script content, the empty text for modules without one.
    static juce::String exportStateAsBase64 (const Processor* p, bool contentOnly);

    // Restores a text of exportStateAsBase64. The module keeps its own id; a
    // text that is no state (one stating more than 64 MB of compressed data
    // included) gives an invalid tree, which leaves the module not bypassed
    // and, for a chain, empty.
    static void restoreStateFromBase64 (Processor* p, const juce::String& state, bool contentOnly);

    //==========================================================================
    // setInternalAttribute, then, unless n is dontSendNotification, a change
    // message on the attribute's slot (attribute sender index / 32, slot
    // index % 32). An index without a slot sends nothing.
    void setAttribute (int index, float value, DispatchType n);

    // Sizes the attribute slots for numParameters attributes (-1: for
    // getNumParameters()).
    void updateParameterSlots (int numParameters = -1);

    // Sends a change message of type n on slot `slot` of the "other" sender;
    // slots above 5 are ignored.
    void sendOtherChangeMessage (int slot, DispatchType n);

    //==========================================================================
    // Editor states: registered identifiers (index 0 to 3 are the base's) and
    // their values.
    void setEditorState (int index, bool value);
    void setEditorState (const juce::Identifier& state, const juce::var& value);
    bool getEditorState (int index) const;
    bool getEditorState (const juce::Identifier& state) const;
    juce::Identifier getEditorStateForIndex (int index) const;
    int getNumEditorStates() const noexcept { return editorStateIdentifiers.size(); }
    const juce::NamedValueSet& getEditorStateValues() const noexcept { return editorStateValues; }

    //==========================================================================
    // Listeners.
    void addBypassListener (BypassListener* l, DispatchType t);
    void removeBypassListener (BypassListener* l);

    void addDeleteListener (DeleteListener* l);
    void removeDeleteListener (DeleteListener* l);
    int getNumDeleteListeners() const noexcept { return deleteListeners.size(); }

    // From the last delete listener to the first, tells every live one that
    // this module is about to go.
    void sendDeleteMessage();

    // Tells the delete listeners of the topmost module with a pending message
    // (on the message thread) that the list of children changed. Calls made
    // before that message is delivered, on this module or below a module
    // whose message is pending, add nothing.
    void sendChildListChangeMessage();

    bool isChildListChangePending() const noexcept { return childListChangePending.load(); }

    // Drops the pending child-list marks of this module and its ancestors (a
    // message already on its way is still delivered), so that the next
    // change sends again. Used when the instrument is cleared.
    void clearChildListChangeMarks() noexcept;

    // The text shown for an attribute in automation and MIDI-learn lists.
    static juce::String getAttributeDisplayName (const Processor* p, int index);

    //==========================================================================
    // Identity and plain state.
    const juce::String& getId() const noexcept { return id; }
    const juce::Identifier& getIDAsIdentifier() const noexcept { return idAsIdentifier; }

    // Stores the id (and its identifier form when it is valid), renames the
    // dispatch source and announces the new name synchronously.
    void setId (const juce::String& newId);

    static bool isValidId (const juce::String& text);

    bool isBypassed() const noexcept { return bypassed.load(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    int getLargestBlockSize() const noexcept { return largestBlockSize.load(); }
    // The voice count the module was made for, or the generator's count
    // since it changed (set by commitVoiceStatesInTree).
    int getVoiceAmount() const noexcept { return voiceAmount.load (std::memory_order_relaxed); }

    // Whether the module belongs to a running tree: the engine's scoped locks
    // lock only for live modules.
    bool isOnAir() const noexcept { return live.load(); }

    bool isPendingDelete() const noexcept { return pendingDeletion.load(); }

    // Sets the pending-deletion flag on this module and every descendant.
    void setPendingDeleteRecursive (bool shouldBePending);

    float getDisplayValue (int index) const noexcept;
    void setDisplayValue (int index, float value) noexcept;

    juce::CriticalSection& getLock() const noexcept { return lock; }
    dispatch::library::Processor& getDispatcher() noexcept { return dispatcher; }
    OldBroadcaster& getOldBroadcaster() noexcept { return oldBroadcaster; }

    //==========================================================================
    // The tree.

    // The stored parent; with getOwnerSynth the nearest ancestor (starting at
    // the parent) that is a sound generator, or null.
    Processor* getParentProcessor (bool getOwnerSynth);
    const Processor* getParentProcessor (bool getOwnerSynth) const;

    // Stores the parent, then makes every child point at this module again,
    // down the whole subtree.
    void setParentProcessor (Processor* newParent);

    // Stores the live flag here and in every descendant.
    void setLiveRecursive (bool isLive);

    // Gives every child that is a modulator chain (a chain whose factory
    // lists modulators: all kinds, or only voice-start modulators) the
    // constrainer, without handing over ownership, and applies the same to
    // every module in that chain, down the tree. A module with a rule of its
    // own for its chains (the LFO) keeps it on top of the given one.
    virtual void setConstrainerForAllInternalChains (FactoryType::Constrainer* c);

    // The parent found by walking the whole tree when no parent link is
    // stored (see the .cpp); null for the root chain.
    Processor* findParentProcessor (bool getParentSynth);

    // The root itself when it has the id, else the first module of a
    // snapshot of the root's subtree (pre-order) with that id (exact text
    // comparison); null when none.
    static Processor* findProcessorWithId (Processor* root, const juce::String& id);

    // The first global modulator container of this module's subtree (this
    // module included) in pre-order, null when there is none. Called on the
    // root chain. The subtree is collected under the controller's iterator
    // lock (while the tree is live) and searched after the lock is let go.
    // Any thread but the audio thread.
    GlobalModulatorContainer* findGlobalModulatorContainer();

    // The id without the decimal digits at its end, and without a "-"
    // directly before those digits ("LFO2" and "LFO-3" give "LFO"; "Osc0A"
    // stays "Osc0A").
    static juce::String getBaseName (const juce::String& id);

    // Walks the tree from `start` in pre-order up to and including `stop` (the
    // whole subtree when stop is null or not met) and counts the modules whose
    // base name is `baseName`.
    static int countSameNamedModules (const Processor* start, const Processor* stop, const juce::String& baseName);

protected:
    // Appends a parameter identifier (its position is its index).
    void addParameterName (const juce::Identifier& id) { parameterNames.add (id); }

    // Registers a further editor state; returns its index.
    int addEditorState (const juce::Identifier& state);

    juce::Array<juce::Identifier> parameterNames;

private:
    friend class Chain;

    void deliverChildListChange();

    // The text the dispatch source's id points into (kept alive here).
    juce::String dispatchIdText;

    dispatch::library::Processor dispatcher;
    OldBroadcaster oldBroadcaster;

    std::atomic<float> displayValues[4];
    juce::Array<juce::Identifier> editorStateIdentifiers;
    std::atomic<bool> childListChangePending { false };
    juce::Array<juce::WeakReference<DeleteListener>> deleteListeners;
    mutable juce::CriticalSection lock;
    std::atomic<bool> live { false };
    std::atomic<bool> pendingDeletion { false };
    juce::WeakReference<Processor> parent;
    juce::NamedValueSet editorStateValues;
    std::atomic<int> voiceAmount;
    std::atomic<bool> bypassed { false };
    std::atomic<double> sampleRate { -1.0 };
    std::atomic<int> largestBlockSize { -1 };
    juce::String id;
    juce::Identifier idAsIdentifier;

    // Made in the constructor (weak references to a module are made on any
    // thread).
    JUCE_DECLARE_WEAK_REFERENCEABLE (Processor)
    JUCE_DECLARE_NON_COPYABLE (Processor)
};

} // namespace vantor
