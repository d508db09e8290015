#pragma once

// DebugableObjectBase: the face through which a script-visible object
// describes itself to the debugger views, the watch table and code
// completion. Those readers never ask the object directly: they walk debug
// information entries (DebugInformation.h), which hold the object by weak
// reference and pass these questions on.
//
// DebugableObject: a DebugableObjectBase with a stored code location (script
// functions, callbacks, namespaces).
//
// Defaults: the instance name is the class name, the display name the
// instance name and the type text the display name; no children (-1 means
// "no list of children", as opposed to an empty one); shown in the watch
// table and offering child tokens; every other text empty.
//
// Threads: objects are described on the thread that compiles their script
// and read on the message thread while the script's provider holds its lock;
// nothing here locks. Weak references become null when the object is
// destroyed (its destructor clears the master).

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/debug/LivenessBlock.h"

#include <atomic>

#include <memory>

namespace vantor
{

class DebugInformationBase;

class DebugableObjectBase
{
public:
    // Where something was declared: the file it came from (empty for a
    // processor's own script) and the byte offset in that text.
    struct Location
    {
        juce::String fileName;
        int charNumber = 0;

        bool operator== (const Location& other) const noexcept
        {
            return charNumber == other.charNumber && fileName == other.fileName;
        }

        bool operator!= (const Location& other) const noexcept { return ! (*this == other); }
    };

    virtual ~DebugableObjectBase();

    // The name of the object's kind as a script sees it ("Namespace", ...).
    virtual juce::Identifier getObjectClassName() const = 0;

    virtual juce::String getValueText() const { return {}; }
    virtual juce::String getDisplayName() const { return getInstanceName(); }
    virtual juce::String getTypeText() const { return getDisplayName(); }
    virtual juce::AttributedString getDescription() const { return {}; }
    virtual juce::String getCodeText() const { return {}; }

    // True keeps the object out of token lookups and code completion.
    virtual bool isHiddenFromApi() const { return false; }

    virtual int getTypeNumber() const { return 0; }
    virtual bool isShownInWatchTable() const { return true; }
    virtual bool offersChildTokens() const { return true; }

    // -1: the object has no list of children.
    virtual int getNumChildren() const { return -1; }

    // A new entry for the child at that index, or null.
    virtual juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index);

    virtual juce::String getInstanceName() const { return getObjectClassName().toString(); }

    // A new entry describing the constant of that name, or null.
    virtual juce::ReferenceCountedObjectPtr<DebugInformationBase> getConstantInformation (const juce::String& constantName) const;

    virtual void addMethodNames (juce::Array<juce::Identifier>& names) const {}
    virtual void addConstantNames (juce::Array<juce::Identifier>& names) const {}
    virtual juce::var getConstantValue (int index) const { return juce::var::undefined(); }

    // The values of getConstantValue for the indices 0 to count - 1, in one
    // call: an object whose getConstantValue walks its list (a script object's
    // properties) answers them in one walk, so that listing every constant
    // stays linear in their number.
    virtual juce::Array<juce::var> getConstantValues (int count) const;

    virtual void doubleClicked (const juce::MouseEvent& event, juce::Component* clickedComponent) {}

    // A component showing the object, owned by the caller, or null.
    virtual std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent);

    virtual Location getLocation() const { return {}; }

    // The name under which the object was last looked up; an entry stamps it
    // here before it asks for a popup, so that a component bound to the
    // object can find the entry of the same name after a recompilation.
    juce::String name;

    // The object's liveness block (LivenessBlock.h), made at the first call:
    // counted must be this object's own reference-counted base. The
    // destructor clears it. Not on the audio thread (the first call
    // allocates).
    LivenessBlock::Ptr getLivenessBlock (juce::ReferenceCountedObject& counted);

    JUCE_DECLARE_WEAK_REFERENCEABLE (DebugableObjectBase)

private:
    std::atomic<LivenessBlock*> liveness { nullptr };
};

class DebugableObject : public DebugableObjectBase
{
public:
    Location getLocation() const override { return location; }

    Location location;
};

} // namespace vantor
