#pragma once

// ScriptingApi::Content::ScriptComponent: the base of every interface
// component a script declares. A component is a script object (its methods
// below) and a record of properties kept in its "Component" node of the
// content's design tree.
//
// Properties: an ordered id list (the 27 base ids below; component types
// append theirs from index 27 on) with registered defaults. A property
// written with its default is removed from the node and reads back as the
// default; "x", "y", "width" and "height" always stay. "isPluginParameter"
// is deactivated in the base: "getAllProperties" and bracket access do not
// see it, "set" and "get" do. "macroControl" sets the macro index ("No
// MacroControl" -1, "Macro n" n - 1, an unknown text -2).
//
// Script methods so far: "set", "get", "getId", "getValue", "setValue",
// "setValueNormalized", "getValueNormalized", "setPosition", "setTooltip",
// "showControl", "addToMacroControl", "getWidth", "getHeight",
// "getLocalBounds", "setControlCallback", "getAllProperties"; the others
// of a component (look, hierarchy, focus, keys) arrive with their code.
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
// Where a change goes (the module's control handler reads it): the macro
// index (0 to 7 name a macro slot), the connected module attribute (-2 its
// modulation intensity, -3 its bypass, -4 its inverted bypass), the control
// callback (an inline function with two parameters). The pending slot holds
// a change that arrived on an audio thread until the message thread hands
// its script callback to the script thread: one value, the latest wins.
//
// Threads: properties and the design node are written by a thread that
// holds the script lock, under the content's design lock, and read on
// other threads (never the audio thread) under its read side (see
// ScriptingContent.h). The value, the macro
// index and guard, the connection (under its spin lock) and the pending
// slot are safe on every thread; the control callback (under its spin lock)
// on every thread but the audio thread.

#include "core/compression/ValueTreeReader.h"
#include "scripting/content/ScriptingContent.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptComponent : public RestorableObject,
                                 public ConstScriptingObject,
                                 public AssignableObject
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
    int getNumIds() const noexcept { return propertyIds.size(); }
    juce::Identifier getIdFor (int index) const { return propertyIds[index]; }
    int getIndexOfId (const juce::Identifier& id) const { return propertyIds.indexOf (id); }
    bool isDeactivated (const juce::Identifier& id) const { return deactivatedIds.contains (id); }

    // The stored value, else the registered default, else void. Any thread
    // but the audio thread (under the design's read side).
    juce::var getPropertyByName (const juce::Identifier& id) const;
    juce::var getPropertyValue (int index) const { return getPropertyByName (getIdFor (index)); }

    void setDefaultValue (int index, const juce::var& value);

    // The raw write: a default is removed (but x, y, width, height), with a
    // change message; notify false replaces a stored value without one. A
    // thread that holds the script lock; the change is made under the
    // design's write side.
    void setScriptObjectPropertyWithChangeMessage (int index, const juce::var& value, bool notify);

    // The general setter: an object or array value is refused with a report
    // (and written anyway, as the write goes on), "macroControl" sets the
    // macro index, then the raw write.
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

    // The texts offered for a property ("macroControl": "No MacroControl",
    // "Macro 1" ... "Macro 8"; "parentComponent": "" and the earlier
    // components; "linkedTo": "" and the earlier components of the same
    // type); empty for the others.
    virtual juce::StringArray getPropertyOptions (const juce::Identifier& id) const;

    // "isPluginParameter" becomes deactivated.
    virtual void hideDefaultProperties();

    virtual bool isAutomatable() const { return false; }
    virtual bool isEnabled() const { return (bool) getPropertyByName ("enabled"); }

    juce::Rectangle<int> getPosition() const;

    // "x" and "y" plus those of every parent up the "parentComponent" chain
    // (a chain that comes back to a component seen ends there).
    juce::Point<int> getGlobalPosition() const;

    //==========================================================================
    // Value (any thread; see the header comment).
    virtual juce::var getValue() const;
    virtual void setValue (const juce::var& newValue);
    virtual void setValueNormalized (double normalized) { setValue (normalized); }
    virtual double getValueNormalized() const { return getValueAsDouble(); }
    virtual void resetValueToDefault() { setValue (0); }

    // The value as a number without a copy of a var: 0 for a value that is
    // no number.
    double getValueAsDouble() const noexcept;

    // Cancels what the old script left pending (the value of a change that
    // waits in the pending slot stays and is delivered to the new script).
    virtual void prepareForRecompile() {}

    //==========================================================================
    // The control callback: an inline function of two parameters (see
    // "setControlCallback"); void clears it. Any thread but the audio
    // thread: the script sets it, a restore on the loading thread clears it
    // while a callback task may read it on the script thread, so it is kept
    // under its own spin lock (the replaced function goes after the lock).
    void setControlCallback (const juce::var& controlFunction);
    juce::var getControlCallback() const;

    // Whether a control callback is set; any thread.
    bool hasControlCallback() const noexcept { return controlCallbackSet.load (std::memory_order_acquire); }

    // The connected module attribute (see the header comment); any thread.
    void connectToProcessorAttribute (Processor* p, int attributeIndex);
    int getConnectedParameterIndex() const noexcept;

    // Calls f (Processor&, attribute index) under the connection's read
    // side while a module is connected and it is not -1; false otherwise.
    template <typename F>
    bool withConnectedProcessor (F&& f) const
    {
        const SpinReadWriteLock::ScopedRead sl (connectionLock);

        if (auto* p = connectedProcessor.get(); p != nullptr && connectedParameterIndex != -1)
        {
            f (*p, connectedParameterIndex);
            return true;
        }

        return false;
    }

    // The macro index ("addToMacroControl" sets it unchecked; only 0 to 7
    // name a slot) and the guard the control handler sets while it forwards
    // the value to the macro.
    void setMacroIndex (int index) noexcept { macroIndex.store (index); }
    int getMacroIndex() const noexcept { return macroIndex.load(); }
    std::atomic<bool> macroGuard { false };

    //==========================================================================
    // The pending slot of a change that arrived on an audio thread: any
    // thread. markPending answers whether the slot was free (the caller
    // then hands the component on); takePending empties it and answers the
    // latest value.
    bool markPending (double value) noexcept;
    double takePending() noexcept;
    bool isPending() const noexcept { return pendingChange.load (std::memory_order_acquire); }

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
    void addPropertyId (const juce::Identifier& id) { propertyIds.addIfNotAlreadyThere (id); }
    void deactivateProperty (const juce::Identifier& id) { deactivatedIds.addIfNotAlreadyThere (id); }

    juce::Array<juce::Identifier> priorityIds;

private:
    void registerMethods();

    const juce::Identifier name;
    const juce::Identifier typeName;
    juce::WeakReference<Content> content;

    juce::Array<juce::Identifier> propertyIds;
    juce::Array<juce::Identifier> deactivatedIds;
    bool removeDefaults = true;

    // The content's (or, without a content, one of its own).
    const DesignLock::Ptr designLock;
    juce::ValueTree propertyTree;
    juce::Array<juce::Identifier> scriptChangedIds;
    bool recordScriptChanges = true;
    juce::BigInteger initialisedProperties;

    juce::NamedValueSet defaultValues;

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

    mutable SpinReadWriteLock connectionLock;
    juce::WeakReference<Processor> connectedProcessor;
    int connectedParameterIndex = -1;

    std::atomic<int> macroIndex { -1 };

    std::atomic<bool> pendingChange { false };
    std::atomic<double> pendingValue { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (ScriptComponent)
};

} // namespace ScriptingApi
} // namespace vantor
