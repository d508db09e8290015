#pragma once

// ScriptingApi::Content::ScriptComponent: the base of every interface
// component a script declares. A component is a script object (its 34
// methods below, in this order: set, get, getId, getValue, setValue,
// setValueNormalized, setValueWithUndo, getValueNormalized, setColour,
// setPosition, setTooltip, showControl, addToMacroControl, getWidth,
// getHeight, getLocalBounds, getChildComponents, changed,
// getGlobalPositionX, getGlobalPositionY, setControlCallback,
// getAllProperties, setZLevel, setKeyPressCallback, setConsumedKeyPresses,
// loseFocus, grabFocus, setLocalLookAndFeel, sendRepaintMessage,
// fadeComponent, updateValueFromProcessorConnection, setStyleSheetProperty,
// setStyleSheetClass, setStyleSheetPseudoState) and a record of properties
// kept in its "Component" node of the content's design tree.
//
// Properties: an ordered id list (the 27 base ids below; component types
// append theirs from index 27 on) with registered defaults. Components of
// one type share the list, the deactivated and priority ids and the
// defaults with the first of their type in the process (read-only, never
// freed), keeping only the defaults of their own that differ (text,
// position); a later change of them gives the component copies. A property
// written with its default is removed from the node and reads back as the
// default; "x", "y", "width" and "height" always stay. "isPluginParameter"
// is deactivated in the base: "getAllProperties" and bracket access do not
// see it, "set" and "get" do. setComponentProperty handles these ids before
// it writes: "macroControl" (the macro index: "No MacroControl" -1, "Macro
// n" n - 1, an unknown text -2), "processorId" and "parameterId" (the
// connected module attribute), "automationID" (a custom automation slot),
// "linkedTo" (the mirrored component) and "parentComponent" (the node moves
// under the parent's node; an unknown name, the component itself or one of
// its own children write nothing).
//
// The value: its kind and, for numbers (doubles, integers, bools), the
// number are read and written as one pair under a spin lock, so any thread
// reads and writes numbers without a blocking lock or an allocation (the
// audio thread sets them through the module's attributes); other values
// (texts, arrays, objects) are kept under the same lock and are never set
// on the audio thread. Saved as a "Control" node {type, id, value}; an array or
// object value as "JSON" followed by its one-line JSON text, a number that
// is not finite as 0 (which its restore gives too).
//
// A value that is set goes on to the components linked to this one (each
// passes it on to its own), asks the content's update dispatcher for one
// synchronous change message to the change listeners (the widgets) at its
// next tick, however often it changed meanwhile, and tells the value
// listener: at once, or, from an audio thread, through the module's pending
// queue and the pooled updater on the message thread (no heap or lock call
// on the audio thread). setValue never runs the control callback; changed
// does: at once on the script thread and during a host state restore on the
// message thread, else at the dispatcher's next tick (one delivery for every
// call before it, with the value then), and never inside onInit.
//
// Links ("linkedTo"): a component linked to another copies its "min" and
// "max", drops its own connections (macro, module, host parameter, saving)
// and hides those ids, takes its value and follows every later one. A link
// to an unknown name, to the component itself or one that would close a
// cycle (A to B while B follows A) is refused: the component stays
// unlinked. Links hold what they feed strongly and what they follow
// weakly, so the links of a content form a forest.
//
// Where a change goes (the module's control handler reads it): the macro
// index (0 to 7 name a macro slot), the connected module attribute (-2 its
// modulation intensity, -3 its bypass, -4 its inverted bypass), the control
// callback (an inline function with two parameters). The pending slot holds
// a change that arrived on an audio thread until the message thread hands
// its script callback to the script thread: one value, the latest wins.
// Custom automation slots are looked up by id ("automationID"): a found
// slot gives the component its value and every later one (without the
// control callback), and the component's changes go to the slot (the
// control handler's third choice, after the macro and the module
// attribute). An empty id connects none. An id the handler does not have
// reports "Automation ID <id> wasn't found" while it has slots; while it has
// none, the write queues a connection on the handler's pending-connection
// broadcaster, tried once when it delivers (a component deleted meanwhile
// drops out of it).
//
// Hierarchy: the parent is the component whose node holds this one's node;
// children are the components below it at any depth. isShowing follows
// "visible" up the parents. The z level (0 "Back", 1 "Default", 2 "Front",
// 3 "AlwaysOnTop", -1 after an unknown name) and the focus requests go to
// the z-level listeners (the widgets); panels tell their sub-component
// listeners of child panels on the message thread. Keys: a key-press
// callback gets the keys registered with setConsumedKeyPresses (a list:
// those keys, consumed; "all": every key, consumed; "all_nonexclusive":
// every key, not consumed) as a queued call, and focus changes at once.
//
// Look: the four colours (setColour, ids 0 to 3: sign-extended 32-bit
// ARGB), a local look-and-feel (only a script look-and-feel object, which
// does not exist yet: every argument clears it, and no widget gets one),
// the style-sheet tree "ComponentStyleSheetProperties" with the class and
// the variables, the pseudo-state flags (":first-child" 1, ":last-child" 2,
// ":root" 4, ":hover" 8, ":active" 16, ":focus" 32, ":disabled" 64,
// ":hidden" 128, ":checked" 256), and the repaint and fade broadcasters
// (delivered on the message thread).
//
// Threads: properties and the design node are written by a thread that
// holds the script lock, under the content's design lock, and read on
// other threads (never the audio thread) under its read side (see
// ScriptingContent.h). The value, setValue, the macro index and guard,
// the connection (under its spin lock), the links (under theirs) and the
// pending slot are safe on every thread; the control callback and the value
// listener (under their spin lock) on every thread but the audio thread.
// The change listeners, the z-level, sub-component and mouse listeners, the
// key state and the broadcasts: any thread but the audio thread; callbacks
// of the listeners come on the thread that sends (setZLevel, focus) or on
// the message thread (change messages, sub-components, broadcasts). While a
// deferred update waits in the content's dispatcher the component keeps
// itself alive, so it may be released on any thread.

#include "core/compression/ValueTreeReader.h"
#include "scripting/content/ScriptingContent.h"
#include "ui/controls/ModulationPopupData.h"
#include "ui/controls/ValueToTextConverter.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace vantor
{

class ScriptContentComponent;
class ScriptCreatedComponentWrapper;

namespace ScriptingApi
{

class Content::ScriptComponent : public RestorableObject,
                                 public ConstScriptingObject,
                                 public AssignableObject,
                                 public SafeChangeBroadcaster
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptComponent>;

    enum Properties
    {
        text = 0,
        visible,
        enabled,
        locked,
        x,
        y,
        width,
        height,
        min,
        max,
        defaultValue,
        tooltip,
        bgColour,
        itemColour,
        itemColour2,
        textColour,
        macroControl,
        saveInPreset,
        isPluginParameter,
        pluginParameterName,
        isMetaParameter,
        linkedTo,
        automationID,
        useUndoManager,
        parentComponent,
        processorId,
        parameterId,
        numProperties
    };

    // The pseudo-state flags of the style sheets.
    struct PseudoState
    {
        static constexpr int firstChild = 1, lastChild = 2, root = 4, hover = 8, active = 16, focus = 32,
                             disabled = 64, hidden = 128, checked = 256;
    };

    // type is the object name (one of the content's type names); x and y
    // become the defaults of "x" and "y". The property node is the content's
    // node of that name (none without a content or a node: then writes are
    // skipped and reads give the defaults).
    ScriptComponent (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name,
                     const juce::Identifier& type, int x = 0, int y = 0, int numConstants = 0);
    ~ScriptComponent() override;

    juce::Identifier getObjectName() const override { return typeName; }
    const juce::Identifier& getName() const noexcept { return name; }
    Content* getContent() const noexcept { return content.get(); }

    // The 21 property ids whose stored values a restored design turns into
    // numbers.
    static const juce::Array<juce::Identifier>& getNumericPropertyIds();

    // Turns every numeric property of the tree and of all nodes below it into
    // the double of its single-precision value, 0 unless that is a normal
    // number.
    static void sanitiseNumericProperties (juce::ValueTree& tree);

    // The double of the single-precision value, 0 unless that is a normal
    // number (zero, subnormal, infinite, NaN and beyond float's range).
    static double toNormalFloat (double value) noexcept;

    //==========================================================================
    // Saved value.
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // Properties.
    int getNumIds() const noexcept;
    juce::Identifier getIdFor (int index) const;
    int getIndexOfId (const juce::Identifier& id) const;
    bool isDeactivated (const juce::Identifier& id) const;

    // Whether the ids, deactivated ids, priority ids and defaults are the
    // ones every component of its type shares in this process (inspection
    // and tests). A component gets them at construction when they were made
    // already and its own construction registers the same ones (its own
    // text, position and other defaults that differ are kept beside them);
    // the content's factory hands the first component's to the types that
    // have none yet. A change after that gives the component copies of its
    // own first. Shared records are read-only and kept for the process.
    bool sharesPropertyLayout() const noexcept;

    // The content's factory (and a panel for a child panel), once a
    // component is fully made: its type's shared record is taken (or made
    // from this one's). Script thread.
    void finishPropertyLayout();

    // The component's node of the design tree (the widgets listen to it).
    const juce::ValueTree& getPropertyValueTree() const noexcept { return propertyTree; }

    // The stored value, else the registered default, else void. Any thread
    // but the audio thread (under the design's read side).
    juce::var getPropertyByName (const juce::Identifier& id) const;
    juce::var getPropertyByName (const char* id) const { return getPropertyByName (literalIdentifier (id)); }
    juce::var getPropertyValue (int index) const { return getPropertyByName (getIdFor (index)); }

    void setDefaultValue (int index, const juce::var& value);

    // The raw write: a default is removed (but x, y, width, height; the
    // style-sheet look-and-feel that is to keep every default in the node
    // does not exist yet, so nothing turns this off), with a change message; notify false replaces a stored value without one. A
    // thread that holds the script lock; the change is made under the
    // design's write side.
    void setScriptObjectPropertyWithChangeMessage (int index, const juce::var& value, bool notify);

    // The general setter: an object or array value is refused with a report
    // (and written anyway, as the write goes on), the ids of the header
    // comment are handled, then the raw write.
    virtual void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify);

    // Marks the index as initialised; unless markOnly, applies the current
    // value through setComponentProperty without a change message.
    void applyStoredOrDefault (int index, bool markOnly);
    bool isInitialisedProperty (int index) const { return initialisedProperties[index]; }

    // Writes every property id the object has: the priority ids first, then
    // the others in list order; anything but a plain object does nothing.
    void applyPropertiesFromObject (const juce::var& object);

    void recordScriptChangedProperty (const juce::Identifier& id);
    const juce::Array<juce::Identifier>& getScriptChangedProperties() const noexcept { return scriptChangedIds; }
    void clearScriptChangedProperties() { scriptChangedIds.clearQuick(); }
    void setRecordScriptChanges (bool shouldRecord) noexcept { recordScriptChanges = shouldRecord; }

    // The texts offered for a property: "macroControl": "No MacroControl",
    // "Macro 1" ... "Macro 8"; "parentComponent": "" and the earlier
    // components; "linkedTo": "" and the earlier components of the same
    // type; "automationID": "" and the ids of the custom automation slots;
    // "processorId": the ids of the instrument's modules, then
    // "GlobalCable"; "parameterId": with a connected module "Bypass",
    // "Enabled", "Intensity" (modulators only), then its parameters; empty
    // for the others. Not the audio thread.
    virtual juce::StringArray getPropertyOptions (const juce::Identifier& id) const;

    // "isPluginParameter" becomes deactivated.
    virtual void hideDefaultProperties();

    virtual bool isAutomatable() const { return false; }
    virtual bool isEnabled() const { return (bool) getPropertyByName ("enabled"); }

    // How a host shows the value: an inactive converter (plain numbers)
    // unless the type gives its own. Any thread but the audio thread.
    virtual ValueToTextConverter getHostTextConverter() const { return {}; }

    // The widget of this component inside the interface renderer (owned by
    // the caller); null while the type has none. Message thread.
    virtual ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index);

    // A numeric property (see ValueTreeReader::toDouble): the fallback for
    // a value that is no finite number.
    double getNumberProperty (const juce::Identifier& id, double fallback) const;

    juce::Rectangle<int> getPosition() const;

    // "x" and "y" plus those of every parent component up the chain.
    juce::Point<int> getGlobalPosition() const;

    //==========================================================================
    // Value (any thread; see the header comment).
    virtual juce::var getValue() const;
    virtual void setValue (const juce::var& newValue);

    // The value the saved "Control" entry holds (the value; a slider pack
    // keeps its values apart and saves its last changed index).
    virtual juce::var getSavedValue() const { return getValue(); }
    virtual void setValueNormalized (double normalized) { setValue (normalized); }
    virtual double getValueNormalized() const { return getValueAsDouble(); }
    virtual void resetValueToDefault() { setValue (0); }

    // The value a restore gives the component for a stored one (a state's
    // "Content" or "InterfaceData" entry, a user preset): read as
    // Content::convertStoredValue reads it. Sliders, buttons, combo boxes,
    // panels and labels keep it in their range (their headers say how).
    virtual juce::var getRestoredValue (const juce::var& stored) const;

    // The range a restored number of the component is kept in, none for a
    // component whose value has no range (the base). Any thread but the
    // audio thread.
    virtual std::optional<juce::Range<double>> getValueRange() const { return std::nullopt; }

    // The range of the module attribute the component is connected to
    // (Processor::getAttributeRange), none without a connection, for the
    // intensity and bypass connections (their modules bound them) or for a
    // module that knows none. Any thread but the audio thread.
    std::optional<juce::Range<double>> getConnectedRange() const;

    // The stored value a component made during onInit starts with (the
    // owner's restored values), read through getRestoredValue; read again
    // through it when the script then changes what bounds it ("min", "max",
    // "items", "defaultValue", "processorId", "parameterId") while the
    // component still holds the value it got from there, so that onInit
    // reads the stored value in the range the control has at that moment.
    // The content ends it when the window closes. The compiling thread.
    void applyStoredValueForInit (const juce::var& stored);
    void endStoredValueForInit();

    // The value as a number without a copy of a var: 0 for a value that is
    // no number.
    double getValueAsDouble() const noexcept;

    // Runs the control path of the value (see the header comment); first
    // hands the value to the value function of the modulation popup data,
    // when there is one (not on an audio thread). The script thread or the
    // message thread.
    virtual void changed();

    // The value through the control undo manager, as a change of the
    // module's attribute of this component's index (undoing it sets the
    // old value the same way); both go as floats.
    void setValueWithUndo (const juce::var& newValue);

    // Cancels what the old script left pending (a queued "changed" and the
    // local look-and-feel; the value of a change that waits in the pending
    // slot stays and is delivered to the new script).
    virtual void prepareForRecompile();

    // Stops what the component runs on its own (a panel's timer) before a
    // recompilation; nothing here.
    virtual void cancelPendingWork() {}

    //==========================================================================
    // The value listener: told (component, value) of every value that is set
    // (see the header comment) and at once when it is set. An empty pointer
    // removes it. The slot holds it weakly and takes a counted reference for
    // each call (std::weak_ptr::lock), so its owner may let go of it on
    // another thread while a call runs (a broadcaster's delivery state).
    struct ValueListener
    {
        virtual ~ValueListener() = default;
        virtual void componentValueChanged (ScriptComponent& component, const juce::var& value) = 0;
    };

    void setValueListener (std::weak_ptr<ValueListener> listener);
    bool hasValueListener() const noexcept { return valueListenerSet.load (std::memory_order_acquire); }

    // Tells the value listener; from an audio thread the message goes
    // through the module's pending queue.
    void sendValueListenerMessage();

    // What a custom automation slot's value sets (the index is ignored).
    void setValueFromAutomation (int index, float newValue);

    //==========================================================================
    // The links (see the header comment).

    // The component this one follows (null when none, or when it went).
    ScriptComponent* getLinkedComponent() const noexcept;
    int getNumLinkedTargets() const noexcept;

    // The (index, value) pairs a link writes; void takes the linked
    // component's property. Types extend the base's nine.
    virtual juce::Array<std::pair<int, juce::var>> getLinkResetList() const;

    //==========================================================================
    // The control callback: an inline function of two parameters or a
    // broadcaster (see "setControlCallback"); void clears it. Any thread
    // but the audio thread: the script sets it, a restore on the loading
    // thread clears it while a callback task may read it on the script
    // thread, so it is kept under its own spin lock (the replaced function
    // goes after the lock).
    void setControlCallback (const juce::var& controlFunction);
    juce::var getControlCallback() const;

    // Whether a control callback is set; any thread.
    bool hasControlCallback() const noexcept { return controlCallbackSet.load (std::memory_order_acquire); }

    //==========================================================================
    // Connections.

    // The connected module attribute (see the header comment); any thread.
    void connectToProcessorAttribute (Processor* p, int attributeIndex);
    int getConnectedParameterIndex() const noexcept;
    Processor* getConnectedProcessor() const noexcept;

    // Calls f (Processor&, attribute index) under the connection's read
    // side while a module is connected and it is not -1; false otherwise.
    // Waits for a connection change on another thread: never an audio
    // thread (see tryWithConnectedProcessor).
    template <typename F>
    bool withConnectedProcessor (F&& f) const
    {
        const SpinReadWriteLock::ScopedRead sl (connectionLock);
        return callConnected (f);
    }

    // The same, only tried: busy (nothing called) while another thread
    // changes a connection. Any thread; an audio thread neither waits nor
    // allocates here.
    enum class ConnectionAccess { connected, notConnected, busy };

    template <typename F>
    ConnectionAccess tryWithConnectedProcessor (F&& f) const
    {
        const SpinReadWriteLock::ScopedTryRead sl (connectionLock);

        if (! sl.holdsLock() && connectionLock.isEnabled() && ! connectionLock.isWriteLockedByCurrentThread())
            return ConnectionAccess::busy;

        return callConnected (f) ? ConnectionAccess::connected : ConnectionAccess::notConnected;
    }

    // Sets the value from the connected module (its intensity, bypass,
    // enabled state or attribute; 0 unless a normal float) without running
    // the control callback; nothing without a connection. On an audio
    // thread nothing either while another thread changes a connection (the
    // script's own connection changes set the value once they let go).
    void updateValueFromProcessorConnection();

    // The macro index ("addToMacroControl" sets it unchecked; only 0 to 7
    // name a slot) and the guard the control handler sets while it forwards
    // the value to the macro.
    void setMacroIndex (int index) noexcept { macroIndex.store (index); }
    int getMacroIndex() const noexcept { return macroIndex.load(); }
    std::atomic<bool> macroGuard { false };

    // Connects the component to the first custom automation slot of the
    // user-preset handler with that id (case-sensitive), or to none: the
    // listener of the slot it followed goes first; a slot that is found
    // gives its value at once (setValueFromAutomation, on this thread) and
    // every later one through its dispatch slot's high-priority
    // asynchronous queue, without the control callback. Reports nothing;
    // true when a slot was found. The script or the message thread.
    bool connectToCustomAutomation (const juce::String& automationId);

    // Whether a custom automation slot is connected. Any thread.
    bool isConnectedToCustomAutomation() const noexcept;

    // Sets the connected custom automation slot (synchronously; limited to
    // float's range) and answers true; false without a slot. Any thread;
    // it only tries the connection lock. One thread at a time calls the
    // slot, always with the latest value, so the slot never ends on an
    // older value than one that got through: a value sent while another
    // thread passes one on is taken along by that thread when its call
    // returns (the answer is then true), unless this is no audio thread and
    // that one is: this one then waits for that call and passes its value
    // on itself. So an audio thread neither waits nor allocates here. While
    // another thread changes a connection the value waits (the latest one)
    // and the changing thread passes it on to the slot connected when it
    // lets go; the answer is then true.
    bool sendToCustomAutomation (double value);

    // Passes a value that waited for a connection change on to the
    // connected slot (nothing without one). Called by every change of a
    // connection on its own thread once it let go of the lock.
    void passOnPendingAutomationValue();

    // The lock of the connections (inspection and tests).
    SpinReadWriteLock& getConnectionLock() const noexcept { return connectionLock; }

    // The value cable of the global routing manager that "processorId"
    // "GlobalCable" and "parameterId" (the cable id, made when missing)
    // connect the component to. The component sends its value to the cable
    // (the cable's other targets hear it) and ignores the cable's values;
    // its target id reads "Control: " + module id + "." + component name.
    // Setting "processorId" to anything else deletes the connection, which
    // leaves its cable. The connection is swapped under the connection lock.
    struct GlobalCableConnection;

    bool isConnectedToGlobalCable() const noexcept;

    // Sends the value (0 unless a normal float) to the connected cable, with
    // the connection as its source. tryOnly: the audio thread's way, busy
    // while another thread changes a connection. Never allocates.
    ConnectionAccess sendValueToGlobalCable (double value, bool tryOnly = false);

    //==========================================================================
    // The pending slot of a change that arrived on an audio thread, and of a
    // value-listener message from there: any thread. markPending and
    // markValueMessagePending answer whether the component was not waiting
    // yet (the caller then queues it); takePendingKinds empties the slot and
    // answers what waited (pendingChange, pendingValueMessage,
    // pendingConnection bits), the value of a change in getPendingValue. A
    // pending connection is a change that met a connection change on
    // another thread: the message thread passes the component's value on
    // to whatever is connected then.
    static constexpr int pendingChange = 1;
    static constexpr int pendingValueMessage = 2;
    static constexpr int pendingConnection = 4;

    bool markPending (double value) noexcept;
    bool markValueMessagePending() noexcept;
    bool markConnectionPending() noexcept;
    int takePendingKinds() noexcept;
    double getPendingValue() const noexcept { return pendingValue.load (std::memory_order_seq_cst); }
    bool isPending() const noexcept { return (pendingKinds.load (std::memory_order_acquire) & pendingChange) != 0; }

    // The host's changes that wait for the script (the owner's host queue,
    // ProcessorWithScriptingContent): each takes the control's next number
    // (any thread). While the queue is full the control's further host
    // values wait merged in this slot (pendingHostChange): the latest one
    // with its number, until the message thread takes it (which ends the
    // merging). The message thread hands a number on only when it is above
    // every number it handed on before (acceptHostChange), so that a value
    // merged or queued earlier never follows a later one.
    static constexpr int pendingHostChange = 8;

    std::uint64_t nextHostChangeNumber() noexcept { return hostChangeNumber.fetch_add (1, std::memory_order_relaxed) + 1; }
    bool isMergingHostChanges() const noexcept { return mergingHostChanges.load (std::memory_order_seq_cst); }
    void beginMergingHostChanges() noexcept { mergingHostChanges.store (true, std::memory_order_seq_cst); }
    bool markMergedHostChange (double value, std::uint64_t number) noexcept;
    std::pair<double, std::uint64_t> takeMergedHostChange() noexcept;
    bool acceptHostChange (std::uint64_t number) noexcept;

    //==========================================================================
    // Hierarchy (see the header comment). Not the audio thread.

    // The component whose node holds this one's node, or null.
    ScriptComponent* getParentComponent() const;

    // "visible", and with checkParents that of every parent as well.
    virtual bool isShowing (bool checkParents) const;

    // The content's components (in list order) of the type (every type
    // when invalid) that are this one or lie below it.
    juce::ReferenceCountedArray<ScriptComponent> getSelfAndChildComponents (const juce::Identifier& type = {}) const;

    // What the widgets hear of the z level and the focus requests.
    class ZLevelListener
    {
    public:
        virtual ~ZLevelListener() { masterReference.clear(); }
        virtual void zLevelChanged (int newLevel) = 0;
        virtual void loseFocusRequested() {}
        virtual void grabFocusRequested() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ZLevelListener)
    };

    // What panels and their widgets hear of child panels.
    class SubComponentListener
    {
    public:
        virtual ~SubComponentListener() { masterReference.clear(); }
        virtual void subComponentAdded (ScriptComponent* component) = 0;
        virtual void subComponentRemoved (ScriptComponent* component) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SubComponentListener)
    };

    // The z levels ("Back", "Default", "Front", "AlwaysOnTop") and what an
    // unknown name gives.
    struct ZLevel
    {
        static constexpr int invalid = -1, back = 0, defaultLevel = 1, front = 2, alwaysOnTop = 3;
    };

    // The level of the name ("Back", "Default", "Front", "AlwaysOnTop";
    // exact), else -1 with the misuse text "Invalid z-Index: " + name; a
    // level that differs is stored and sent to the z-level listeners.
    void setZLevel (const juce::String& levelName);
    int getZLevel() const noexcept { return zLevel.load(); }

    void addZLevelListener (ZLevelListener* l);
    void removeZLevelListener (ZLevelListener* l);

    // The first live z-level listener / every live one.
    void grabFocus();
    void loseFocus();

    // Listeners added once; the changes of addSubComponentChange reach them
    // on the message thread (any thread may add one).
    void addSubComponentListener (SubComponentListener* l);
    void removeSubComponentListener (SubComponentListener* l);
    void addSubComponentChange (ScriptComponent* component, bool wasAdded);

    // What a broadcaster that follows the mouse on this component gives: the
    // callable it calls, its callback level, the four functions of its
    // context menu and two settings.
    struct MouseListenerData
    {
        juce::WeakReference<WeakCallbackHolder::CallableObject> listener;
        int callbackLevel = 0;
        std::function<bool (int)> isItemTicked;
        std::function<bool (int)> isItemEnabled;
        std::function<juce::String (int)> getItemText;
        std::function<juce::StringArray()> getItems;
        int popupModifier = 0;
        int lastIntegerValue = 0;

        // Milliseconds by which the widget delays each call (0: at once).
        int delay = 0;
    };

    // Drops the records whose callable went, then appends this one.
    void addMouseListener (const MouseListenerData& data);

    // Removes every record of the callable.
    void removeMouseListener (WeakCallbackHolder::CallableObject* listener);
    juce::Array<MouseListenerData> getMouseListeners() const;

    //==========================================================================
    // Keys (see the header comment).
    enum ConsumeMode
    {
        listedKeysOnly = 0,
        allKeys,
        allKeysNonExclusive
    };

    void setConsumedKeyPresses (const juce::var& listOfKeys);
    void setKeyPressCallback (const juce::var& keyboardFunction);

    // Whether a key-press callback whose function still lives is set.
    bool hasKeyPressCallback() const;

    int getConsumeMode() const;
    juce::Array<juce::KeyPress> getConsumedKeys() const;

    // The widget's key: queues the callback with the key-event object the
    // widget made when the key is listed or every key goes to it; answers
    // whether the key was consumed. Message thread.
    bool handleKeyPress (const juce::KeyPress& key, const juce::var& keyEvent);

    // Calls the callback at once with {isFocusChange: true, hasFocus};
    // what it throws is dropped. Message thread.
    void handleFocusChange (bool hasFocus);

    //==========================================================================
    // Look (see the header comment).
    void setColour (int colourId, const juce::var& colour);

    // Only a script look-and-feel object is taken; any other argument
    // clears this component's own (its children keep theirs).
    void setLocalLookAndFeel (const juce::var& lookAndFeelObject);
    juce::var getLocalLookAndFeel() const;

    // A new look-and-feel for the widget (owned by the caller) from the local
    // script look-and-feel: a script-drawn one bound to that object, or, for
    // an object with style-sheet code, one drawn from its sheets with the
    // content widget's style root (none outside a root); null without one.
    juce::LookAndFeel* createLookAndFeelForWidget (juce::Component* contentWidget, juce::Component* widget);

    // The repaint broadcaster sends true, asynchronously (a panel also runs
    // its paint routine again).
    virtual void sendRepaintMessage();

    // Sets "visible" and sends (shouldBeVisible, milliseconds) asynchronously
    // unless "visible" is that already.
    void fadeComponent (bool shouldBeVisible, int milliseconds);

    void setStyleSheetClass (const juce::String& classIds);
    void setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type);
    void setStyleSheetPseudoState (const juce::String& pseudoState);

    int getPseudoState() const noexcept { return pseudoState.load(); }

    // The modulation entries the widget's context menu offers (the
    // modulation matrix sets them; null: none). Any thread but the audio
    // thread.
    void setModulationPopupData (ModulationPopupData::Ptr newData);
    ModulationPopupData::Ptr getModulationPopupData() const;

    // A copy of the style-sheet tree (invalid until first needed).
    juce::ValueTree getStyleSheetProperties() const;

    // The repaint and fade broadcasters, made by the first call of their
    // getter (any thread but the audio thread; two threads asking at once
    // get the same one): a component nobody listens to has none. A send
    // before then reaches nobody but is kept as the last value the
    // broadcaster starts with (a repaint asked for: true; the latest fade).
    // Listeners come and go on the message thread, where deliveries run (a
    // copy of the list: a callback's own edits take effect after it).
    LambdaBroadcaster<bool>& getRepaintBroadcaster();
    LambdaBroadcaster<bool, int>& getFadeBroadcaster();
    bool hasBroadcasters() const noexcept
    {
        return repaintBroadcaster.load (std::memory_order_acquire) != nullptr
            || fadeBroadcaster.load (std::memory_order_acquire) != nullptr;
    }

    //==========================================================================
    // Bracket access: the index of a property id that is not deactivated.
    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override { return getPropertyValue (index); }
    int getIndexFor (const juce::var& subscript) const override;

    // Debug face.
    juce::String getDisplayName() const override { return name.toString(); }
    juce::String getValueText() const override { return ValueTreeReader::toText (getValue()); }

protected:
    // Appends a property id (component types add theirs after the base).
    void addPropertyId (const juce::Identifier& id);
    void deactivateProperty (const juce::Identifier& id);
    void activateProperty (const juce::Identifier& id);

    // A property applyPropertiesFromObject writes before the others.
    void addPriorityId (const juce::Identifier& id);

    // The same for names written as literals (LiteralIdentifier.h).
    void addPropertyId (const char* id) { addPropertyId (literalIdentifier (id)); }
    void deactivateProperty (const char* id) { deactivateProperty (literalIdentifier (id)); }
    void setDefaultValue (const char* id, const juce::var& value) { setDefaultValue (literalIdentifier (id), value); }

    // Registers the default of a property by id (after addPropertyId).
    void setDefaultValue (const juce::Identifier& id, const juce::var& value) { setDefaultValue (getIndexOfId (id), value); }

    // The raw write by id (see setScriptObjectPropertyWithChangeMessage).
    void writeProperty (const juce::Identifier& id, const juce::var& value, bool notify)
    {
        setScriptObjectPropertyWithChangeMessage (getIndexOfId (id), value, notify);
        reapplyStoredValueForInit (id);
    }

    // While false, writes of a default keep it in the node (types set it for
    // the initialisation of their own properties).
    void setRemoveDefaults (bool shouldRemove) noexcept { removeDefaults = shouldRemove; }

    // One change message to the widgets at the dispatcher's next tick.
    void requestWidgetUpdate() { valueChangeNotifier.requestUpdate(); }

    // Whether the node holds the property (not only its default).
    bool hasStoredProperty (const juce::Identifier& id) const;

    // A change message of the property to the node's listeners (the widget
    // wrappers), whether or not it changed.
    void sendPropertyChangeMessage (const juce::Identifier& id);

private:
    // A deferred update of the content's dispatcher that keeps the
    // component alive while it waits.
    class RetainingUpdateListener : public UpdateDispatcher::Listener
    {
    public:
        RetainingUpdateListener (ScriptComponent& c, UpdateDispatcher* d) : Listener (d), component (c) {}

    protected:
        bool retainWhileQueued() noexcept override;
        void releaseAfterQueue() noexcept override;

        ScriptComponent& component;
    };

    // The change message to the change listeners, once per tick.
    class ValueChangeNotifier : public RetainingUpdateListener
    {
    public:
        using RetainingUpdateListener::RetainingUpdateListener;
        void handleAsyncUpdate() override { component.sendSynchronousChangeMessage(); }
    };

public:
    // The delivery of "changed": the module's control handler with the value
    // current at delivery, at once (see changed()) or at the
    // dispatcher's tick.
    class AsyncControlCallbackSender : public RetainingUpdateListener
    {
    public:
        using RetainingUpdateListener::RetainingUpdateListener;

        void handleAsyncUpdate() override { deliver(); }
        void deliver();

        std::atomic<bool> pending { false };
    };

private:
    class SubComponentNotifier : public juce::AsyncUpdater
    {
    public:
        explicit SubComponentNotifier (ScriptComponent& c) : component (c) {}
        ~SubComponentNotifier() override { cancelPendingUpdate(); }

        void addChange (ScriptComponent* c, bool wasAdded);
        void handleAsyncUpdate() override;

    private:
        ScriptComponent& component;
        SpinReadWriteLock lock;
        juce::Array<std::pair<juce::WeakReference<ConstScriptingObject>, bool>> pendingChanges;
    };

    void registerMethods();

    // The special ids of setComponentProperty; moveToParent's false ends
    // the call before the write.
    void setLinkedTo (const juce::String& targetName);
    void applyLinkResetList();
    void setProcessorIdFromText (const juce::String& text);
    void setParameterIdFromText (const juce::String& text);
    void setAutomationId (const juce::String& text);
    bool moveToParent (const juce::String& parentName);

    // Whether this component's node is the node or lies below it (under the
    // design's read side).
    bool isBelowNode (const juce::ValueTree& node) const;

    juce::ValueTree& getOrCreateStyleSheetTree();
    juce::String getTypeClass() const;

    const juce::Identifier name;
    const juce::Identifier typeName;
    juce::WeakReference<Content> content;

    // The ids, deactivated ids, priority ids and defaults: the type's
    // shared record (followed while the construction registers the same
    // entries, counted by the cursors and the bit set; the defaults that
    // differ in the overrides) or the component's own. Swapped under the
    // design's write side, read on other threads through the pointer.
    struct PropertyLayout;
    struct DefaultOverride
    {
        int index = -1;
        juce::var value;
    };

    static constexpr int maxOverrides = 12, maxSharedIds = 256;

    const PropertyLayout& getLayout() const noexcept { return *layout.load (std::memory_order_acquire); }
    const juce::var* findDefault (const juce::Identifier& id) const;
    const juce::var* findDefault (int index) const;
    bool inPrefix (const juce::Array<juce::Identifier>& ids, int count, const juce::Identifier& id) const;

    // Copies what the component has of the shared record into its own
    // (under the design's write side); nothing when it has its own.
    PropertyLayout& makeOwnLayout();

    // The process's shared records by type (made once, never freed).
    static const PropertyLayout* findSharedLayout (const juce::Identifier& type);
    static const PropertyLayout* publishSharedLayout (const juce::Identifier& type, std::unique_ptr<PropertyLayout>& candidate);

    std::unique_ptr<PropertyLayout> ownLayout;
    std::atomic<const PropertyLayout*> layout { nullptr };
    // Read without a lock where the ids are (the widgets on the message
    // thread): set after the pointer, so whoever sees it cleared sees the
    // component's own record.
    std::atomic<bool> followsShared { false };
    int idsFollowed = 0, deactivatedFollowed = 0, prioritiesFollowed = 0;
    std::bitset<maxSharedIds> defaultsFollowed;
    DefaultOverride defaultOverrides[maxOverrides];
    int numOverrides = 0;
    bool layoutFinished = false;

    bool removeDefaults = true;

    // The content's (or, without a content, one of its own).
    const DesignLock::Ptr designLock;
    juce::ValueTree propertyTree;
    juce::ValueTree styleSheetProperties;
    juce::Array<juce::Identifier> scriptChangedIds;
    bool recordScriptChanges = true;
    juce::BigInteger initialisedProperties;

    // The value: kind, number and (for other kinds) the var, all under its
    // lock.
    enum class ValueKind : int { Double, Int, Bool, Other };
    std::atomic<int> valueKind { (int) ValueKind::Double };
    std::atomic<double> numberValue { 0.0 };
    mutable SpinReadWriteLock valueLock;
    juce::var otherValue;

    mutable SpinReadWriteLock callbackLock;
    juce::var controlCallback;
    std::atomic<bool> controlCallbackSet { false };
    std::weak_ptr<ValueListener> valueListener;
    std::atomic<bool> valueListenerSet { false };

    // The links: the followed component (weakly) and the followers
    // (strongly), swapped in under the lock.
    mutable SpinReadWriteLock linkLock;
    juce::WeakReference<ConstScriptingObject> linkedComponent;
    juce::ReferenceCountedArray<ScriptComponent> linkedTargets;

    mutable SpinReadWriteLock connectionLock;
    juce::WeakReference<Processor> connectedProcessor;
    int connectedParameterIndex = -1;

    // applyStoredValueForInit's stored value and the value it gave (the
    // flag tells whether there is one, without the lock).
    std::atomic<bool> hasStoredForInit { false };
    juce::SpinLock storedForInitLock;
    juce::var storedForInit, appliedFromStore;

    // Read again while the window is open and a bound changed.
    void reapplyStoredValueForInit (const juce::Identifier& changedProperty);

    // Calls f with the connected module and index, the read side held.
    template <typename F>
    bool callConnected (F& f) const
    {
        if (auto* p = connectedProcessor.get(); p != nullptr && connectedParameterIndex != -1)
        {
            f (*p, connectedParameterIndex);
            return true;
        }

        return false;
    }

    // The connected custom automation slot and the listener that follows it
    // (ScriptComponentConnections.cpp); swapped under the connection lock,
    // released outside it.
    struct AutomationLink;
    struct AutomationLinkDeleter
    {
        void operator() (AutomationLink* link) const;
    };
    std::unique_ptr<AutomationLink, AutomationLinkDeleter> automationLink;

    // The cable connection (ScriptComponentConnections.cpp): swapped under
    // the connection lock, released outside it.
    struct GlobalCableConnectionDeleter
    {
        void operator() (GlobalCableConnection* c) const;
    };
    std::unique_ptr<GlobalCableConnection, GlobalCableConnectionDeleter> globalCableConnection;

    // "processorId": makes the connection for "GlobalCable", deletes it for
    // any other text.
    void updateGlobalCableConnection (bool shouldExist);

    // Passes the latest value on to the connected slot (see
    // sendToCustomAutomation); tryOnly: the audio thread's way, the lock is
    // only tried. False when no slot is connected.
    bool passOnLatestAutomationValue (bool tryOnly);

    // Whether automationLink is set (written with it), for the readers that
    // find the lock taken; the latest value for the slot (its float bits,
    // above them a count of the values sent, one word); whether it waits for
    // a connection change; which thread passes it on to the slot now (0
    // none, 1 one that is no audio thread, 2 an audio thread).
    std::atomic<bool> automationConnected { false };
    std::atomic<std::uint64_t> latestAutomationValue { 0 };
    std::atomic<bool> automationValueWaiting { false };
    std::atomic<int> automationPassing { 0 };

    std::atomic<int> macroIndex { -1 };

    std::atomic<int> pendingKinds { 0 };
    std::atomic<double> pendingValue { 0.0 };

    std::atomic<std::uint64_t> hostChangeNumber { 0 };
    std::atomic<bool> mergingHostChanges { false };
    std::atomic<double> mergedHostValue { 0.0 };
    std::atomic<std::uint64_t> mergedHostNumber { 0 };
    std::uint64_t deliveredHostNumber = 0; // the message thread's

    ValueChangeNotifier valueChangeNotifier;
    AsyncControlCallbackSender controlCallbackSender;

    // Hierarchy, focus and keys; listeners and key state under this lock.
    mutable juce::CriticalSection listenerLock;
    std::atomic<int> zLevel { ZLevel::defaultLevel };
    juce::Array<juce::WeakReference<ZLevelListener>> zLevelListeners;
    juce::Array<juce::WeakReference<SubComponentListener>> subComponentListeners;
    juce::Array<MouseListenerData> mouseListeners;
    SubComponentNotifier subComponentNotifier { *this };

    bool consumedKeysRegistered = false;
    int consumeMode = listedKeysOnly;
    juce::Array<juce::KeyPress> consumedKeys;
    std::unique_ptr<WeakCallbackHolder> keyPressCallback;

    // Look.
    juce::var localLookAndFeel;
    std::atomic<int> pseudoState { 0 };
    ModulationPopupData::Ptr modulationPopupData;

    // Made on first use (see getRepaintBroadcaster), deleted by the
    // destructor. Before then the sends leave their last value here: whether
    // a repaint was asked for; the latest fade (bit 32 visible, the low 32
    // bits the milliseconds, above a count of the fades, so a change shows).
    juce::WeakReference<PooledUIUpdater> broadcastUpdater;
    std::atomic<LambdaBroadcaster<bool>*> repaintBroadcaster { nullptr };
    std::atomic<LambdaBroadcaster<bool, int>*> fadeBroadcaster { nullptr };
    std::atomic<bool> repaintAsked { false };
    std::atomic<std::uint64_t> lastFade { 0 };

    JUCE_DECLARE_NON_COPYABLE (ScriptComponent)
};

} // namespace ScriptingApi
} // namespace vantor
