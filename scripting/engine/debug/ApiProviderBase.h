#pragma once

// API providers and provider holders: how editors and inspectors reach what
// a script defines.
//
// ApiProviderBase: owns the current list of debug information entries
// (editor/debug/DebugInformation.h) and answers lookups by token. The script
// engine is one.
//
// ApiProviderBase::Holder: what editors and inspectors attach to (every
// scripted module is one; its provider is its script engine). It guards the
// provider with a reader-writer lock: a compilation clears and rebuilds the
// entries inside a RebuildScope (write side held, rebuild flag set); readers
// that walk the entries from another thread hold the read side. It keeps the
// components that show provider data (ApiComponentBase, by weak reference,
// in registration order) and tells them when the entries were rebuilt or
// cleared. The editor hooks (active editor, key presses, popup menus,
// overlays, gutter clicks) do nothing here; a code editor's owner overrides
// them.
//
// ComponentForDebugInformation: a mix-in for a component that shows one
// script object and keeps showing the object of the same name after the
// script was compiled again (search(), on the message thread: the object is
// held by weak reference, which one thread at a time may bind).
//
// ComponentWithDocumentation: a component that can name the documentation
// of the item it shows.
//
// Threads: registration, notifications, the editor hooks and the repaint
// updater run on the message thread. The provider lock is taken for writing
// by the compiling thread (the script thread pool) and for reading by any
// thread that walks the entries; the rebuild flag is atomic and read without
// the lock, so a search that meets a running rebuild stops at once.
// getDebugObject and getHoverString walk the entries and must be called with
// the read side held (or by the thread that rebuilds them).

#include "docs/MarkdownLink.h"
#include "editor/debug/DebugInformation.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>

namespace vantor
{

class ApiProviderBase
{
public:
    class Holder;
    class ApiComponentBase;

    virtual ~ApiProviderBase() = default;

    virtual int getNumDebugObjects() const = 0;

    // The entry at that index; null when out of range.
    virtual DebugInformationBase::Ptr getDebugInformation (int index) = 0;

    // White and "U" here; the script engine answers getEntryTypeColourAndLetter.
    virtual void getColourAndLetterForType (int type, juce::Colour& colour, char& letter);

    // "<type text> <display name>: <value text>" of the object the token
    // names; empty when it names none.
    virtual juce::String getHoverString (const juce::String& token);

    // The first object, in entry order, whose class name or instance name is
    // the token and that is not hidden from the API; null for an empty token
    // or when none matches. Not owned.
    virtual DebugableObjectBase* getDebugObject (const juce::String& token);
};

class ApiProviderBase::Holder
{
public:
    // Holds the provider lock for writing and the rebuild flag set while it
    // lives. The flag is raised before the lock is waited for, so that
    // searches holding the read side stop at once. It stays raised while any
    // scope lives: scopes nest, and one thread's scope may wait for
    // another's (the flag counts the scopes; a remembered flag put back by
    // the scope that waited would stay raised after both).
    class RebuildScope
    {
    public:
        explicit RebuildScope (Holder* holder);
        ~RebuildScope();

    private:
        Holder* const holder;

        JUCE_DECLARE_NON_COPYABLE (RebuildScope)
    };

    // Repaints its targets, when triggered, on the message thread.
    class RepaintUpdater : public juce::AsyncUpdater
    {
    public:
        void handleAsyncUpdate() override;

        int lastPosition = -1;
        juce::Array<juce::Component::SafePointer<juce::Component>> targets;
    };

    virtual ~Holder();

    virtual ApiProviderBase* getProviderBase() = 0;
    virtual int getCodeFontSize() const { return 15; }
    virtual void setActiveEditor (juce::Component* editor, juce::CodeDocument::Position position) {}
    virtual juce::Component* getActiveEditor() { return nullptr; }
    virtual juce::ValueTree getApiDocumentationTree() { return {}; }
    virtual void jumpToDeclaration (const juce::String& token, const juce::String& namespaceName) {}

    // Tells every registered component that still exists, first to last.
    virtual void notifyProviderRebuilt();

    virtual bool handleKeyPress (const juce::KeyPress& key, juce::Component* editor) { return false; }
    virtual void addPopupMenuItems (juce::PopupMenu& menu, juce::Component* editor, const juce::MouseEvent& event) {}
    virtual bool performPopupMenuAction (int menuItemId, juce::Component* editor) { return false; }
    virtual void paintEditorOverlay (const juce::Identifier& snippetId, juce::Graphics& g, juce::Component* editor) {}
    virtual void handleGutterClick (const juce::Identifier& snippetId, juce::Component* editor, const juce::MouseEvent& event) {}

    void notifyProviderCleared();

    bool isRebuilding() const noexcept { return rebuildScopes.load (std::memory_order_acquire) > 0; }
    juce::ReadWriteLock& getProviderLock() noexcept { return providerLock; }

    // A component is in the list at most once.
    void registerComponent (ApiComponentBase* component);
    void deregisterComponent (ApiComponentBase* component);

    // Message thread; a component is a target at most once.
    void addRepaintTarget (juce::Component* component);

    RepaintUpdater repaintUpdater;

private:
    template <typename Call>
    void callEachComponent (Call&& call);

    juce::ReadWriteLock providerLock;
    std::atomic<int> rebuildScopes { 0 }; // the rebuild flag: set while above 0
    juce::Array<juce::WeakReference<ApiComponentBase>> registeredComponents;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
};

// Registers with its holder at construction and leaves its list at the end.
class ApiProviderBase::ApiComponentBase
{
public:
    explicit ApiComponentBase (Holder* holder);

    virtual void onProviderRebuilt() {}
    virtual void onProviderCleared() {}

    virtual ~ApiComponentBase();

    // The holder's provider; null once the holder is gone.
    ApiProviderBase* getProviderBase() const;

protected:
    juce::WeakReference<Holder> holder;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ApiComponentBase)
};

class ComponentForDebugInformation
{
public:
    // Shows the object (may be null); the search name is the name the
    // object was last looked up by.
    ComponentForDebugInformation (DebugableObjectBase* object, ApiProviderBase::Holder* holder);
    virtual ~ComponentForDebugInformation();

    // Binds the object whose entry has the search name as lookup name, unless
    // the shown object still exists, the search name is empty or the holder
    // is gone. Takes the holder's provider lock for reading. Entries are
    // searched depth-first down to searchDepthLimit levels below the
    // provider's list (deeper children are not asked for), and at most
    // searchEntryLimit entries in all.
    void search();
    static constexpr int searchDepthLimit = 10;
    static constexpr int searchEntryLimit = 100000;

    DebugableObjectBase* getObject() const { return object.get(); }
    juce::String getSearchName() const { return searchName; }

protected:
    // After search() bound a new object (never for an entry without one).
    virtual void onObjectFound() {}

    juce::ReadWriteLock lock;
    juce::String searchName;
    juce::WeakReference<ApiProviderBase::Holder> holder;
    juce::WeakReference<DebugableObjectBase> object;

private:
    bool searchEntry (DebugInformationBase* entry, int level, int& entriesLeft);
};

class ComponentWithDocumentation
{
public:
    virtual ~ComponentWithDocumentation() = default;

    // The documentation of the item the component shows.
    virtual MarkdownLink getLink() const = 0;
};

// The letter and colour of an entry type (R register, V variables, C
// constant, I inline function, G globals, F callback and external function,
// A API class, N namespace, V otherwise): the base colour with alpha 0x99
// and brightness 0.8.
void getEntryTypeColourAndLetter (int type, juce::Colour& colour, char& letter);

// The code that completion inserts for an API method (a "method" node of the
// API documentation tree) of a script object: a callback setter gets a
// function skeleton, any other method its argument list.
juce::String createCallbackCode (const juce::ValueTree& methodNode, const juce::String& objectName);

// The description of an API method: its text and, when it has one, its
// return type.
juce::AttributedString createMethodDescription (const juce::ValueTree& methodNode, juce::Colour baseColour);

} // namespace vantor
