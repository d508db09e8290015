#pragma once

// ScriptingApi::Content: the interface of one module with script content
// (ProcessorWithScriptingContent makes it once and keeps it). It owns the
// ordered component list (a component's index is its attribute index in the
// module), the design tree "ContentProperties" (one "Component" node per
// component with "type", "id" and the properties that differ from their
// defaults; nested nodes are components placed inside their parent), the
// interface size (600 x 50), colour (0xff777777), name and tooltip.
//
// Components are made only inside the initialisation window, which a
// compilation opens before onInit runs and closes afterwards: addComponent
// with a name that is known already moves that component to the new
// position and answers it (null when it is of another type); a new name
// appends a "Component" node {type, id, x, y}, makes the component, and
// gives it the value stored under its name for the next compilation.
// Components survive recompilations, also those a new script no longer
// adds. Outside the window addComponent answers null and changes nothing.
// Every one of the thirteen type names makes a base component for now (the
// type's own properties arrive with the type).
//
// Saved values: exportAsValueTree gives a "Content" tree with the "Control"
// export of every component whose "saveInPreset" is true;
// restoreFromValueTree puts them back without running control paths (a
// component without an entry gets its default); restoreAllControlsFromPreset
// restores and then runs every saved component's control path through its
// module attribute, and sets the macro its "macroControl" names. Stored
// values enter through convertStoredValue: "JSON" + text is read with the
// checked JSON reader, a label keeps other texts, every other value becomes
// a single-precision number that is 0 unless it is a normal number.
//
// The design tree: replaceDesignTree takes a restored design (with rebuild:
// the component list is made anew from it, parents before children, each
// new component taking the value the old one of its name had); a node of an unknown type is skipped with its whole
// subtree. Outside the initialisation window a ValueTreeUpdateWatcher follows
// the tree.
//
// Threads: the list changes only on a thread that holds the script lock
// (the compilation; the owner's restores take it, so a restore waits for a
// compilation that runs): the list has one writer at a time. The list is
// swapped in under a spin lock that writers hold for no allocation, so any
// thread, the audio thread included, can reach a component by index
// (withComponent) or name while another thread adds one; saving and
// restoring values go over a copy of the list.
//
// The design tree and the components' properties are written only by a
// thread that holds the script lock (onInit and the script's callbacks on
// the script thread, a compilation or a restore on the thread it runs on),
// each change under the write side of the content's design lock (the tree's
// listeners are told under it, on that thread). That thread reads them as
// it likes; any other thread (a state being saved, a host asking for
// parameter names and defaults, the interface) reads them only under the
// read side: property reads (getPropertyByName, "get") and findDesignNode
// take it themselves, the design is read through copyDesignTree,
// getDesignChildId and countDesignNodes. Never the audio thread: the lock
// blocks. Rebuild listeners hear of a rebuild on the message
// thread.

#include "core/tree/Processor.h"
#include "scripting/content/ValueTreeUpdateWatcher.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/infrastructure/SpinReadWriteLock.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace vantor
{

class ProcessorWithScriptingContent;

namespace ScriptingApi
{

class Content : public ScriptingObject,
                public juce::DynamicObject,
                public RestorableObject,
                public ValueTreeUpdateWatcher::Listener
{
public:
    class ScriptComponent;

    using Ptr = juce::ReferenceCountedObjectPtr<Content>;
    using ComponentPtr = juce::ReferenceCountedObjectPtr<ScriptComponent>;

    // Told on the message thread that the component list was made anew.
    class RebuildListener
    {
    public:
        virtual ~RebuildListener() { masterReference.clear(); }
        virtual void componentsRebuilt() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (RebuildListener)
    };

    // The design tree is the owner's stored design for the current device
    // type when the owner is a scripted module, else a new
    // "ContentProperties" tree. owner may be null.
    explicit Content (ProcessorWithScriptingContent* owner);
    ~Content() override;

    // The thirteen component type names, in the order a design node's type
    // is compared with them.
    static const juce::Array<juce::Identifier>& getComponentTypeNames();
    static bool isComponentType (const juce::Identifier& type);

    //==========================================================================
    // Making components (the compiling thread).

    // See the header comment; null for a type that is none of the thirteen.
    ScriptComponent* addComponent (const juce::Identifier& type, const juce::Identifier& name, int x, int y);

    ScriptComponent* addKnob (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptSlider", name, x, y); }
    ScriptComponent* addButton (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptButton", name, x, y); }
    ScriptComponent* addLabel (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptLabel", name, x, y); }
    ScriptComponent* addComboBox (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptComboBox", name, x, y); }
    ScriptComponent* addTable (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptTable", name, x, y); }
    ScriptComponent* addSliderPack (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptSliderPack", name, x, y); }
    ScriptComponent* addImage (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptImage", name, x, y); }
    ScriptComponent* addPanel (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptPanel", name, x, y); }
    ScriptComponent* addViewport (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptedViewport", name, x, y); }
    ScriptComponent* addAudioWaveform (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptAudioWaveform", name, x, y); }
    ScriptComponent* addWebView (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptWebView", name, x, y); }
    ScriptComponent* addFloatingTile (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptFloatingTile", name, x, y); }
    ScriptComponent* addMultipageDialog (const juce::Identifier& name, int x, int y) { return addComponent ("ScriptMultipageDialog", name, x, y); }

    //==========================================================================
    // Lookups: any thread, under the list's read side (no allocation). A
    // pointer answered stays valid while the list keeps the component: on
    // the compiling thread, or where no rebuild can run meanwhile.
    ScriptComponent* getComponentWithName (const juce::Identifier& name) const;
    int getComponentIndex (const juce::Identifier& name) const;

    // The name of the component at the index (invalid outside the list); any
    // thread.
    juce::Identifier getComponentName (int index) const;

    // A copy of the list (it allocates: not on the audio thread).
    juce::ReferenceCountedArray<ScriptComponent> getComponentList() const;

    // Null for an index outside the list.
    ScriptComponent* getComponent (int index) const;
    int getNumComponents() const noexcept { return numComponents.load (std::memory_order_acquire); }

    // Calls f (ScriptComponent&) with the component at the index while the
    // list cannot change; false (f not called) outside the list. Any thread:
    // no allocation, no blocking lock (f must keep to that on the audio
    // thread).
    template <typename F>
    bool withComponent (int index, F&& f) const
    {
        const SpinReadWriteLock::ScopedRead sl (componentLock);

        if (index < 0 || index >= components.size())
            return false;

        f (*components.getObjectPointerUnchecked (index));
        return true;
    }

    // The node whose "id" is the name, depth first (a node before its
    // children); an invalid tree when there is none. Any thread but the
    // audio thread.
    juce::ValueTree findDesignNode (const juce::Identifier& name) const;

    // The design itself: for a thread that holds the script lock (the one
    // that may change it). Other threads use the three calls below, which
    // read under the design's read side (never the audio thread).
    const juce::ValueTree& getDesignTree() const noexcept { return designTree; }

    // A deep copy of the design.
    juce::ValueTree copyDesignTree() const;

    // The "id" of the index-th node below the root (invalid when none).
    juce::Identifier getDesignChildId (int index) const;

    // The number of nodes below the root, at every depth.
    int countDesignNodes() const;

    // The lock of the design and of every component's properties (see the
    // header comment). Shared with the components, which may outlive the
    // content.
    struct DesignLock : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<DesignLock>;
        juce::ReadWriteLock lock;
    };

    DesignLock& getDesignLock() const noexcept { return *designLock; }

    //==========================================================================
    // The initialisation window and the compilation steps.
    void openInitWindow();
    void closeInitWindow();
    bool isInitWindowOpen() const noexcept { return componentCreationOpen.load(); }
    bool hasInitWindowClosed() const noexcept { return initWindowClosed.load(); }

    // Drops what the components hold of the old script (their control
    // callbacks, the properties the script set).
    void releaseScriptReferences();

    // See the header comment. Always answers ok.
    juce::Result replaceDesignTree (const juce::ValueTree& newTree, bool rebuild);

    // Makes the list anew from the design tree, keeping the values; nothing
    // while a rebuild runs.
    void rebuildComponentsFromDesign();

    // A new component for a design node, or null for an unknown type.
    ScriptComponent* createComponentFromDesignNode (const juce::ValueTree& node);

    // Appends a component for every "Component" node below the node (also
    // the node itself), parents before children.
    void createComponentsFromDesign (const juce::ValueTree& node);

    ValueTreeUpdateWatcher* getDesignTreeWatcher() const noexcept { return designTreeWatcher.get(); }

    //==========================================================================
    // Saved values (see the header comment).
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;
    void restoreAllControlsFromPreset (const juce::ValueTree& v);

    static juce::var convertStoredValue (const juce::var& stored, bool isLabel);

    //==========================================================================
    int getContentWidth() const noexcept { return width; }
    int getContentHeight() const noexcept { return height; }
    juce::uint32 getContentColour() const noexcept { return colour; }
    const juce::String& getContentName() const noexcept { return name; }
    const juce::String& getContentTooltip() const noexcept { return tooltip; }

    void addRebuildListener (RebuildListener* l);
    void removeRebuildListener (RebuildListener* l);

    // Calls componentsRebuilt on every listener that still exists (message
    // thread).
    void notifyRebuildListeners();

    // The watcher's notification: nothing to do here.
    void valueTreeNeedsUpdate() override {}

private:
    struct AsyncRebuildMessageBroadcaster : public juce::AsyncUpdater
    {
        explicit AsyncRebuildMessageBroadcaster (Content& c) : content (c) {}
        void handleAsyncUpdate() override { content.notifyRebuildListeners(); }
        Content& content;
    };

    // Appends (or empties the list) with the write side held only for the
    // swap; what goes is released after it.
    void appendComponent (ScriptComponent* c);
    void clearComponents();
    void resizeAttributeSlots();
    void rebuildFrom (const juce::ValueTree& values);

    juce::Array<juce::WeakReference<RebuildListener>> rebuildListeners;
    bool rebuilding = false;

    std::atomic<bool> initWindowClosed { false };
    std::atomic<bool> componentCreationOpen { true };

    const DesignLock::Ptr designLock { new DesignLock() };
    juce::ValueTree designTree;
    std::unique_ptr<ValueTreeUpdateWatcher> designTreeWatcher;

    int width = 600;
    int height = 50;
    juce::uint32 colour = 0xff777777;
    juce::String name, tooltip;

    mutable SpinReadWriteLock componentLock;
    juce::ReferenceCountedArray<ScriptComponent> components;
    std::atomic<int> numComponents { 0 };

    AsyncRebuildMessageBroadcaster rebuildBroadcaster { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Content)
    JUCE_DECLARE_NON_COPYABLE (Content)
};

} // namespace ScriptingApi
} // namespace vantor

#include "scripting/content/ScriptComponent.h"
