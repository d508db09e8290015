#pragma once

// The debug information entries the interpreter and the script objects
// create (the entry interface is in editor/debug/DebugInformation.h):
//
// SettableDebugInfo: every answer is a plain field its creator fills in;
// with a value function (liveValue) the value text is that function's
// result, read afresh at every question (the live elements of a list).
// createForConstant makes the entry of an API object's constant: inserted as
// "%PARENT%.<name>" (the parent entry's name replaces the placeholder when a
// completion token is made), not shown in the watch table, offered for
// completion.
//
// ObjectDebugInformation: wraps an inspectable object by weak reference and
// passes the questions on to it; a type override of 0 or more replaces the
// object's own type code, a name prefix is put before the object's name with
// a ".", and a description given at construction replaces the object's own.
// Once the object is gone the entry answers the base's fixed texts: name
// "undefined", value "empty", type "undefined", no children.
// ObjectDebugInformationWithCustomName answers a name of its own.
//
// ManualDebugObject::Holder: an ObjectDebugInformation that owns a
// hand-described object and answers through it. The two hand-described
// objects end every script's debug list: ManualGraphicsObject, the graphics
// object "g" of a paint routine (no children), and ManualEventObject, the
// "event" object of a mouse callback, whose 20 children (and completion
// names) are its properties ("event.mouseDownX", type "int", ...). They
// describe; they hold no values.
//
// LambdaValueInformation: an entry whose value comes from a function, read
// when the entry is made and cached; the value text reads it afresh every
// time, the other answers only while the cached value is undefined. Its
// children are the children of an inspectable object in the value, the
// samples of a buffer of at most 512 samples (name "%PARENT%[3]"; a larger
// buffer shows none), the properties of a script object (name
// "config.size") or the first 128 elements of an array (name "notes[3]");
// child entries read their value through a weak reference to this entry
// (void once it is gone; a sample past the buffer's current end reads 0.0).
//
// Type codes the interpreter uses: 0 register variable, 2 constant,
// 3 inline function, 5 callable reached through a stored callback (the full
// table is with DebugInformation).
//
// Threads: entries are made on the compiling thread; the message thread and
// the token-rebuild thread take them from the script's list under its debug
// lock and read them afterwards without it (an entry taken stays valid after
// the list was rebuilt). An entry is not changed after its creator has filled
// it (cached values aside, which only one reader at a time touches). The
// manual objects hold no state and may be read on any thread.

#include "editor/debug/DebugInformation.h"

#include <functional>
#include <memory>

namespace vantor
{

class SettableDebugInfo : public DebugInformationBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SettableDebugInfo>;

    static Ptr createForConstant (const juce::String& constantName, const juce::var& value);

    int getEntryType() const override { return entryType; }
    juce::String getNameText() const override { return nameText; }
    juce::String getCodeText() const override { return codeText; }
    juce::String getDataTypeText() const override { return dataTypeText; }
    juce::String getTypeText() const override { return typeText; }
    juce::String getValueText() const override { return liveValue != nullptr ? liveValue().toString() : valueText; }
    bool isShownInWatchTable() const override { return watchable; }
    bool offersChildTokens() const override { return completable; }
    juce::String getLookupName() const override { return lookupName; }
    juce::AttributedString getDescription() const override { return description; }

    int entryType = 0;
    juce::String nameText, typeText, dataTypeText, valueText, lookupName, codeText;
    juce::AttributedString description;
    std::function<juce::var()> liveValue;
    bool watchable = true;
    bool completable = true;
};

class ObjectDebugInformation : public DebugInformationBase
{
public:
    ObjectDebugInformation (DebugableObjectBase* object, int typeOverride,
                            const juce::String& namePrefix = {}, const juce::String& descriptionText = {});
    ~ObjectDebugInformation() override;

    int getEntryType() const override;
    juce::String getNameText() const override;
    juce::String getLookupName() const override;
    juce::AttributedString getDescription() const override;
    DebugableObjectBase* getTextObject() const override;
    DebugableObjectBase* getObject() const override;

private:
    const int typeOverride;
    juce::WeakReference<DebugableObjectBase> object;
    const juce::String prefix;
    juce::AttributedString description;
};

class ObjectDebugInformationWithCustomName : public ObjectDebugInformation
{
public:
    ObjectDebugInformationWithCustomName (DebugableObjectBase* object, int typeOverride, const juce::String& customName);

    juce::String getNameText() const override { return customName; }

private:
    const juce::String customName;
};

// An inspectable object described by hand rather than by a live object.
class ManualDebugObject : public DebugableObjectBase
{
public:
    class Holder;
};

class ManualDebugObject::Holder : public ObjectDebugInformation
{
public:
    explicit Holder (std::unique_ptr<ManualDebugObject> ownedObject);
    ~Holder() override;

    DebugableObjectBase* getTextObject() const override { return manualObject.get(); }
    DebugableObjectBase* getObject() const override { return manualObject.get(); }

private:
    std::unique_ptr<ManualDebugObject> manualObject;
};

// The graphics object of a paint routine.
class ManualGraphicsObject : public ManualDebugObject
{
public:
    juce::Identifier getObjectClassName() const override;
    juce::String getInstanceName() const override { return "g"; }
};

// The event object of a mouse callback.
class ManualEventObject : public ManualDebugObject
{
public:
    // The properties of the event object a mouse callback receives, in the
    // order the mouse-callback component lists them.
    static const juce::StringArray& getEventPropertyNames();

    juce::Identifier getObjectClassName() const override;
    juce::String getInstanceName() const override { return "event"; }

    // One per event property.
    int getNumChildren() const override;

    // The entry of the property at that index; null outside the list.
    DebugInformationBase::Ptr getChild (int index) override;

    // A new entry describing the event property of exactly that name (type
    // code 2, named and inserted as "event.<name>", its type "int", "bool"
    // or "String", the extra text "Event Callback property", the help text
    // a line break and the property's description at height 14); null for
    // any other name.
    DebugInformationBase::Ptr getConstantInformation (const juce::String& propertyName) const override;

    // Appends the property names in list order.
    void addConstantNames (juce::Array<juce::Identifier>& names) const override;
};

class LambdaValueInformation : public DebugInformation
{
public:
    using ValueFunction = std::function<juce::var()>;

    // Reads the value once; when it holds an inspectable object with a
    // location of its own (a character index other than 0), that location
    // replaces the one given.
    LambdaValueInformation (ValueFunction valueFunction, const juce::Identifier& id, const juce::String& namePrefix,
                            int entryType, const Location& location, const juce::String& descriptionText = {});
    ~LambdaValueInformation() override;

    int getNumChildren() const override;
    Ptr getChild (int index) override;
    juce::String getNameText() const override;
    juce::String getCodeText() const override { return {}; }
    Location getLocation() const override { return location; }
    juce::String getDataTypeText() const override;
    juce::String getTypeText() const override;
    juce::String getValueText() const override;
    bool isShownInWatchTable() const override { return true; }
    bool offersChildTokens() const override;
    juce::AttributedString getDescription() const override { return description; }
    DebugableObjectBase* getObject() const override;
    juce::var getValue() const override;

    static constexpr int maxArrayChildren = 128;
    static constexpr int maxBufferChildren = 512;

private:
    // The cached value, read again first while it is undefined.
    const juce::var& getCurrentValue() const;

    Ptr makeChild (const juce::String& childId, std::function<juce::var (const juce::var& parentValue)> read);

    mutable juce::var cachedValue;
    const juce::Identifier id;
    const juce::String prefix;
    Location location;
    juce::AttributedString description;
    const ValueFunction valueFunction;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LambdaValueInformation)
};

// The help text of an entry made with a description: the text in white at
// height 13; empty for an empty description.
juce::AttributedString createEntryHelpText (const juce::String& description);

} // namespace vantor
