#pragma once

// Debug information entries: after every compilation the script engine
// publishes what the script defines (register variables, variables,
// constants, inline functions, globals, callbacks, external functions,
// namespaces, API objects) as a list of these small reference-counted
// entries. The watch table, hover texts and code completion read scripts
// only through them.
//
// DebugInformationBase: the entry interface. Without an object behind it the
// base answers fixed texts ("undefined" name and type, "empty" value,
// "unknown" data type); with one, it passes the questions on to it: the text
// object (getTextObject) answers the texts, flags and child count, the
// object (getObject) the children and the interactions.
//
// The operations, in slot order, with the other names these questions go by
// in the interpreter and editor code:
//   doubleClicked          activate
//   createPopupComponent   openViewer
//   getEntryType           getTypeCode, category (the type codes below)
//   getNumChildren         getChildCount, childCount
//   getChild               getChildAt, childAt
//   getNameText            nameText
//   getCodeText            getCategoryText, extraText
//   getLocation            getSourceLocation, location
//   getDataTypeText        getTypeText of the entry objects, dataTypeText
//   getTypeText            getClassText, typeText
//   getValueText           valueText
//   isShownInWatchTable    showsInWatchTable, showsInWatch
//   offersChildTokens      offersCompletion
//   getLookupName          getInsertText, codeText (the text completion inserts)
//   getDescription         getDescriptionText, helpText
//   getTextObject          getDebugObject, textSource
//   getObject              getChildSource, structureSource
//   getValue               valueCopy (DebugInformation and below)
// and of DebugableObjectBase (DebugableObject.h): getObjectClassName (object
// name, kindName), getDisplayName (debug name, nameDescription), getTypeText
// (class text, typeDescription), getCodeText (category text,
// extraDescription), getNumChildren (childTotal), getChild (childEntry),
// isShownInWatchTable (allowsWatch), offersChildTokens (allowsCompletion),
// getConstantInformation (the value getter, the further number),
// getLocation (sourceLocation, the code location).
//
// DebugInformation: an entry of a fixed type code with a value (getValue).
// Its popup is the object's own; the JSON viewer for object and array
// values and the selection of a double-clicked interface component are not
// built yet (this code base has neither the JSON editor nor script
// components), so entries without such an object give no popup and a double
// click does nothing.
// Type codes: 0 Register, 1 Variables, 2 Constant, 3 InlineFunction,
// 4 Globals, 5 Callback, 6 API class, 7 ExternalFunction, 8 Namespace.
//
// DynamicObjectDebugInformation: one property of a script object (the
// object is held by counted reference); a property that holds another
// object is reached through the entry's adapter, a
// DynamicDebugableObjectWrapper.
//
// The text functions turn script values into the texts these entries show.
//
// Threads: entries are built on the thread that compiles a script and read on
// the message thread or any other thread that holds the script provider's
// read lock (several at once); the text functions
// are pure and run on any thread that may read the values they are given.
// Only DynamicObjectDebugInformation::getObject locks (its own adapter, for a
// moment); no operation throws.

#include "editor/debug/DebugableObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>

namespace vantor
{

class DebugInformationBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DebugInformationBase>;
    using Location = DebugableObjectBase::Location;

    ~DebugInformationBase() override;

    virtual void doubleClicked (const juce::MouseEvent& event, juce::Component* clickedComponent);

    // A new component for the entry, owned by the caller, or null.
    virtual std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent);

    virtual int getEntryType() const;
    virtual int getNumChildren() const;
    virtual Ptr getChild (int index);
    virtual juce::String getNameText() const;
    virtual juce::String getCodeText() const;
    virtual Location getLocation() const;
    virtual juce::String getDataTypeText() const;
    virtual juce::String getTypeText() const;
    virtual juce::String getValueText() const;
    virtual bool isShownInWatchTable() const;
    virtual bool offersChildTokens() const;
    virtual juce::String getLookupName() const;
    virtual juce::AttributedString getDescription() const;
    virtual DebugableObjectBase* getTextObject() const;
    virtual DebugableObjectBase* getObject() const;
};

class DebugInformation : public DebugInformationBase
{
public:
    enum Type
    {
        RegisterVariable = 0,
        Variables,
        Constant,
        InlineFunction,
        Globals,
        Callback,
        ApiClass,
        ExternalFunction,
        Namespace,
        numTypes
    };

    explicit DebugInformation (int entryType);

    // The name of a type code ("Register", ...); empty for the API class
    // code and for unknown codes.
    static juce::String getTextForType (int entryType);

    void doubleClicked (const juce::MouseEvent& event, juce::Component* clickedComponent) override;
    std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent) override;
    int getEntryType() const override;
    juce::String getDataTypeText() const override;
    juce::String getTypeText() const override;
    juce::String getLookupName() const override;
    juce::AttributedString getDescription() const override;

    // A copy of the value the entry shows; undefined here.
    virtual juce::var getValue() const;

private:
    const int entryType;
};

// Makes a plain script object inspectable: its method properties are its
// method names, all other properties its constants.
class DynamicDebugableObjectWrapper : public DebugableObjectBase
{
public:
    DynamicDebugableObjectWrapper (juce::DynamicObject::Ptr object, const juce::String& className, const juce::String& instanceName);

    juce::Identifier getObjectClassName() const override;
    juce::String getValueText() const override { return instanceName; }
    juce::String getInstanceName() const override { return instanceName; }
    void addMethodNames (juce::Array<juce::Identifier>& names) const override;
    void addConstantNames (juce::Array<juce::Identifier>& names) const override;

    // The value of the index-th property that addConstantNames lists.
    juce::var getConstantValue (int index) const override;

    // The first count of those values, in one walk of the properties.
    juce::Array<juce::var> getConstantValues (int count) const override;

private:
    juce::DynamicObject::Ptr object;
    juce::String className, instanceName;
};

class DynamicObjectDebugInformation : public DebugInformation
{
public:
    DynamicObjectDebugInformation (juce::DynamicObject::Ptr object, const juce::Identifier& propertyName, int entryType);
    ~DynamicObjectDebugInformation() override;

    juce::String getNameText() const override;
    juce::String getTypeText() const override;
    juce::String getValueText() const override;
    bool isShownInWatchTable() const override;
    juce::AttributedString getDescription() const override;

    // While the property holds a script object: the entry's adapter for it
    // (named after the property). Calls while the property holds the same
    // object return the same adapter; once it holds another object, the next
    // call replaces (and destroys) the adapter by a new one. Otherwise null
    // (the previous adapter is kept). An adapter stays valid until it is
    // replaced or the entry ends. Any thread that may read the property;
    // calls on several threads at once are safe (they share the adapter
    // under a lock), but a call that finds another object destroys the
    // adapter that other threads may still hold.
    DebugableObjectBase* getObject() const override;

    juce::var getValue() const override;

private:
    juce::DynamicObject::Ptr object;
    juce::Identifier id;
    mutable std::unique_ptr<DynamicDebugableObjectWrapper> adapter;
    mutable const juce::DynamicObject* adapterTarget = nullptr; // compared only, never followed
    mutable std::mutex adapterMutex;
};

// The data type name of a value: "undefined", "Array", "bool", "int",
// "Buffer", the object's own type text or "Object", "double", "String",
// "function".
juce::String getVarTypeText (const juce::var& value);

// A value as one line of text: an inspectable object's value text, an
// array's preview, otherwise the value's text.
juce::String getVarValueText (const juce::var& value);

// The bracketed preview of an array: at most four elements, then ", (...)"
// when there are more; nested arrays in their own brackets. An array nested
// deeper than arrayPreviewDepthLimit, an array that reappears inside itself
// (a.push(a)) and every array past the first arrayPreviewArrayLimit that one
// preview opens show as "[...]": arrays that share their elements (four
// references to one array at every level) would otherwise ask for millions
// of elements.
juce::String getArrayPreviewText (const juce::var& value);
inline constexpr int arrayPreviewDepthLimit = 8;
inline constexpr int arrayPreviewArrayLimit = 64;

// The copy of a value that a JSON view shows: plain objects and arrays copied
// element by element, a buffer as its description, any other inspectable
// object as "<display name>: <value text>", everything else as it is. An
// object or array that reappears inside itself (o.self = o), lies
// viewerCopyDepthLimit levels deep, or comes after the copy has taken in
// about viewerCopyValueLimit values is copied as the text "[...]": objects
// that share their members (ten references to one array at every level)
// would otherwise copy into billions of values.
juce::var copyValueForViewer (const juce::var& value);
inline constexpr int viewerCopyDepthLimit = 10;
inline constexpr int viewerCopyValueLimit = 100000;

// Names may refer to their parent entry by "%PARENT%": the parent name
// followed by what comes after the placeholder (anything before it is
// dropped); a name without it is returned unchanged.
juce::String resolveParentPlaceholder (const juce::String& name, const juce::String& parentName);

// The description of a script function: its comment and its parameter list.
juce::AttributedString createDescriptionText (const juce::String& description, const juce::StringArray& parameterNames);

} // namespace vantor
