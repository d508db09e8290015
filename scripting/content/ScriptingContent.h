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
// The slider, button, label, combo box, image, viewport, panel, table, slider
// pack, audio waveform, web view and floating tile are own classes
// (scripting/content/components); the other type names make a base
// component for now (the type's own properties arrive with the type).
//
// Saved values: exportAsValueTree gives a "Content" tree with the "Control"
// export of every component whose "saveInPreset" is true;
// restoreFromValueTree puts them back without running control paths (a
// component without an entry gets its default); restoreAllControlsFromPreset
// restores and then runs every saved component's control path through its
// module attribute, and sets the macro its "macroControl" names. Stored
// values enter through convertStoredValue: "JSON" + text is read with the
// checked JSON reader, a label keeps other texts, every other value becomes
// a single-precision number that is 0 unless it is a normal number. Both
// restores take it through the component's getRestoredValue, so that a
// slider, button, combo box, panel or label passes a stored value to its
// module only within its range (a label: that of the module attribute it
// drives); so does the stored value a component made during onInit starts
// with, which onInit reads in the range the control has at that moment
// (ScriptComponent::applyStoredValueForInit).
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
//
// The script face: the content is the script's "Content" (every scripted
// module with content sets it on the root of each new engine); its 47
// script methods are native functions of the dynamic-object base,
// registered once by the constructor (ContentScriptMethods.cpp). "clear"
// removes them for the rest of the content's life. Each method does nothing
// and answers undefined unless the call's this is a content.
//
// The interface (ContentInterface.cpp): the size (600 x 50; width and height
// read on any thread) and its broadcaster of (width, height), which the
// editor follows (asynchronously when the size is set off the message
// thread); makeFrontInterface marks a script MIDI processor as the plug-in's
// interface and starts the update dispatcher (30 ms); visual guides and
// the screenshot listeners told of them; the suspend callback that hears
// when the interface timers stop and start; the key-press callbacks (one
// entry per juce::KeyPress-equal key; a key description the reader rejects
// changes nothing; the list empties when a compilation opens the
// initialisation window); the drag queries relayed to the rebuild
// listeners; delayed calls; the value-popup data; the broadcaster of modal
// text-input requests (TextInputDataBase: the last request is kept, each
// interface shows it once over the component it names); the preset files of
// storeAllControlsAsPreset and restoreAllControlsFromPreset (by name, from
// the user-preset folder's collection; on an audio thread, a MIDI callback,
// their script methods raise an error and touch no file).
//
// The desktop queries (getScreenBounds, isMouseDown, isCtrlDown,
// getComponentUnderMouse, getCurrentTooltip) never wait for the message
// thread: they read a copy the message thread keeps (DesktopStateCopy.h).
//
// Threads of the interface part: the setters from the thread that runs the
// script (holding the script lock); the lists (guides, key presses, the
// suspend callback, the popup data, the screenshot and rebuild listeners)
// are kept under the content's state lock, so the interface reads them on
// the message thread; a drag query, a guides change and a screenshot call
// the listeners on the calling thread under that lock (a listener is not
// removed meanwhile); a drag query from a script's audio-thread callback
// asks no listener and gets no answer. The update dispatcher is stopped and started from any
// thread and deleted on the message thread. Never the audio thread.

#include "core/tree/Processor.h"
#include "frontend/threads/UpdateDispatcher.h"
#include "scripting/content/DesktopStateCopy.h"
#include "scripting/content/ValueTreeUpdateWatcher.h"
#include "scripting/graphics/DeferredImages.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vantor
{

class ProcessorWithScriptingContent;

// What takes screenshots of a content and draws its visual guides (the
// interface renderer, shaders). The content calls it on the thread that
// runs the script.
class ScreenshotListener
{
public:
    virtual ~ScreenshotListener() { masterReference.clear(); }

    // Draws the area into the file (a PNG).
    virtual void makeScreenshot (const juce::File& target, juce::Rectangle<float> area) = 0;

    // The two steps before a screenshot; the content ignores what the
    // second answers.
    virtual void prepareScreenshot() {}
    virtual bool finishScreenshotPreparation() { return true; }

    virtual void visualGuidesChanged() = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScreenshotListener)
};

namespace ScriptingApi
{

class Content : public ScriptingObject,
                public juce::DynamicObject,
                public RestorableObject,
                public ValueTreeUpdateWatcher::Listener
{
public:
    class ScriptComponent;

    // The value components (scripting/content/components).
    class ScriptSlider;
    class ScriptButton;
    class ScriptLabel;
    class ScriptComboBox;
    class ScriptImage;
    class ScriptedViewport;
    class ScriptPanel;
    class ComplexDataScriptComponent;
    class ScriptTable;
    class ScriptSliderPack;
    class ScriptAudioWaveform;
    class ScriptWebView;
    class ScriptFloatingTile;
    class ScriptMultipageDialog;

    // What a slider will link its host parameter through; empty for now.
    class PluginParameterConnector
    {
    public:
        virtual ~PluginParameterConnector() = default;
    };

    using Ptr = juce::ReferenceCountedObjectPtr<Content>;
    using ComponentPtr = juce::ReferenceCountedObjectPtr<ScriptComponent>;

    // What the drag queries ask the rebuild listeners.
    enum class DragAction
    {
        Start = 0,  // start an internal drag of the source with the data
        Repaint = 2,  // draw the drag image again
        Query = 3   // write the name of the component under the drag
    };

    // The interface renderers: told on the message thread that the
    // component list was made anew; asked the drag queries on the thread of
    // the query (answering true when they handled it). Only the first is
    // required.
    class RebuildListener
    {
    public:
        virtual ~RebuildListener() { masterReference.clear(); }
        virtual void componentsRebuilt() = 0;
        virtual void contentRebuildStateChanged (bool /*isRebuilding*/) {}
        virtual bool onDragAction (DragAction /*action*/, ScriptComponent* /*source*/, juce::var& /*data*/) { return false; }
        virtual void contentRefreshed() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (RebuildListener)
    };

    // A visual guide: a horizontal line, a vertical line or a rectangle.
    struct VisualGuide
    {
        enum Kind
        {
            HorizontalLine = 0,
            VerticalLine,
            Rectangle
        };

        juce::Rectangle<float> area;
        juce::uint32 colour = 0;
        int kind = HorizontalLine;
    };

    // A modal text input the script asks the interface for: the component
    // it wants as parent (empty: the whole interface), whether it has been
    // shown and whether it has ended. An interface shows it once (showOn);
    // the request's own show builds the editor on that parent.
    class TextInputDataBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<TextInputDataBase>;

        explicit TextInputDataBase (const juce::String& parentComponentId) : parentId (parentComponentId) {}
        ~TextInputDataBase() override = default;

        const juce::String& getParentId() const noexcept { return parentId; }
        bool hasBeenShown() const noexcept { return shown.load(); }
        bool isDone() const noexcept { return done.load(); }

        // Shows the request on the parent, the first time only (message
        // thread).
        void showOn (juce::Component& parent)
        {
            if (shown.exchange (true))
                return;

            show (parent);
        }

    protected:
        virtual void show (juce::Component& parent) = 0;

        std::atomic<bool> done { false };

    private:
        std::atomic<bool> shown { false };
        const juce::String parentId;
    };

    LambdaBroadcaster<TextInputDataBase::Ptr>& getTextInputBroadcaster() noexcept { return textInputBroadcaster; }

    struct KeyPressCallback
    {
        juce::KeyPress key;
        juce::var callback;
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

    // How many design nodes findDesignNode's index has walked (tests: a
    // design built component by component walks each about once).
    juce::int64 getNumDesignNodesIndexed() const noexcept { return designNodeIndex.getNumNodesWalked(); }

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

    // True from the opening of the initialisation window to its closing
    // (false before the first compilation).
    bool isInitialising() const noexcept { return initialising.load(); }

    // Drops what the components hold of the old script (their control
    // callbacks, the properties the script set; the panels' data objects,
    // paint routines, timers and callbacks).
    void releaseScriptReferences();

    // The same when the module's engine is gone for good (the module is
    // being deleted): later calls of releaseScriptReferences (the holder's
    // and this content's destructors) skip their walk over the components,
    // since nothing can give them script objects any more, until an init
    // window opens again. Any thread but the audio thread.
    void releaseScriptReferencesForGood();

    // See the header comment. Always answers ok.
    juce::Result replaceDesignTree (const juce::ValueTree& newTree, bool rebuild);

    // Makes the list anew from the design tree, keeping the values; nothing
    // while a rebuild runs.
    void rebuildComponentsFromDesign();

    // A new component for a design node, or null for an unknown type.
    ScriptComponent* createComponentFromDesignNode (const juce::ValueTree& node);

    // A new component of the type (its own class for the slider, button,
    // label, combo box, image, viewport, panel, table, slider pack, audio
    // waveform, web view and floating tile; the base for the multi-page
    // dialog so far), or null for a type that is none of the
    // thirteen. Its node must be in the design
    // already, where the component finds it by name.
    // Components of one type share their property ids and defaults
    // (ScriptComponent::sharesPropertyLayout).
    ScriptComponent* createComponent (const juce::Identifier& type, const juce::Identifier& name, int x, int y);

    // Appends a component for every "Component" node below the node (also
    // the node itself), parents before children.
    void createComponentsFromDesign (const juce::ValueTree& node);

    ValueTreeUpdateWatcher* getDesignTreeWatcher() const noexcept { return designTreeWatcher.get(); }

    //==========================================================================
    // Routines on design trees (ContentPropertyTreeRoutines.cpp): the
    // thread that holds the script lock, like every change of the design.

    // Replaces the node of the component with a node made from the
    // description, at the same index of the same parent (through the undo
    // manager, which may be null); nothing for a node without a parent. The
    // component keeps writing to its old node until the components are made
    // anew from the design.
    void replaceComponentTree (const juce::Identifier& componentId, const juce::var& description, juce::UndoManager* um);

    // A "Component" node with the object's properties and one child node,
    // made the same way, per element of its "childComponents" array (nested
    // at most ValueTreeReader::maxDepth deep, at most 65536 nodes; what lies
    // beyond is left out).
    static juce::ValueTree convertComponentObjectToValueTree (const juce::var& description);

    // The id itself when no node has it and it ends in a number other than
    // 0; otherwise the id's base (up to the last occurrence of that number;
    // the whole id when it ends in no digit) followed by the first free
    // number from that number on (from 1 for an id without one): "Knob3"
    // free stays, taken gives "Knob4", "Knob" gives "Knob1", "Mod0Amp"
    // gives "Mod0Amp1".
    static juce::Identifier getUniqueComponentId (const Content& content, const juce::String& id);

    using TreeVisitor = std::function<bool (juce::ValueTree&)>;

    // Calls the visitor on the tree and then, depth first, on every node
    // below it (a node before its children) until one answers false; whether
    // none did. An empty visitor throws std::bad_function_call.
    static bool forEachWhileTrue (juce::ValueTree tree, const TreeVisitor& visitor);

    // Gives the node a unique "id" (getUniqueComponentId of its own) and
    // collects the new ids; true.
    static TreeVisitor createUniqueIdAssigner (const Content& content, juce::UndoManager* um, juce::StringArray& newIds);

    // Sets "parentComponent" to the parent's "id"; a node without a parent
    // or a parent without an "id" changes nothing and answers false.
    static TreeVisitor createParentIdAssigner (juce::UndoManager* um);

    // The parent-id assigner on each child of a pasted root, down its
    // branch.
    static void assignParentIdsBelow (const juce::ValueTree& pastedRoot, juce::UndoManager* um);

    // The components of the ids (those that name none are skipped) in
    // order, each given the value at its position in the list (void past
    // its end); answers them for the selection.
    juce::ReferenceCountedArray<ScriptComponent> restoreValuesOf (const juce::StringArray& ids, const juce::Array<juce::var>& values);

    //==========================================================================
    // Saved values (see the header comment).
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;
    void restoreAllControlsFromPreset (const juce::ValueTree& v);

    static juce::var convertStoredValue (const juce::var& stored, bool isLabel);

    //==========================================================================
    int getContentWidth() const noexcept { return width.load(); }
    int getContentHeight() const noexcept { return height.load(); }
    juce::uint32 getContentColour() const noexcept { return colour.load(); }

    // Copies, under the state lock.
    juce::String getContentName() const;
    juce::String getContentTooltip() const;

    // Any thread but the audio thread (under the state lock).
    void addRebuildListener (RebuildListener* l);
    void removeRebuildListener (RebuildListener* l);

    // Calls componentsRebuilt on every listener that still exists (message
    // thread); listeners that went are removed.
    void notifyRebuildListeners();

    // The watcher's notification: nothing to do here.
    void valueTreeNeedsUpdate() override {}

    //==========================================================================
    // The interface (see the header comment). Sizes of 0 count as unset for
    // the size broadcasts. A side is at most maxInterfaceSide pixels (what
    // a display shows; a larger editor only costs memory and time): a
    // larger one asked for is stored as that, and the first such request of
    // a compilation is told on the console.
    static constexpr int maxInterfaceSide = 8192;

    // Stores the size, sends it, and marks a script MIDI processor owner as
    // the front interface (starting the update dispatcher).
    void makeFrontInterface (int newWidth, int newHeight);

    // The device type's default size (not sent), then the marking above.
    void makeFullScreenInterface();

    // A changed width (height) is stored; it is sent when the other side is
    // not 0.
    void setWidth (int newWidth);
    void setHeight (int newHeight);

    void setName (const juce::String& newName);
    void setContentTooltip (const juce::String& newTooltip);

    // The opaque colour of the three components (each clamped to 0 ... 255).
    void setColour (int red, int green, int blue);

    LambdaBroadcaster<int, int>& getInterfaceSizeBroadcaster() noexcept { return interfaceSizeBroadcaster; }
    UpdateDispatcher* getUpdateDispatcher() noexcept { return updateDispatcher.get(); }

    void setValuePopupData (const juce::var& data);
    juce::var getValuePopupData() const;

    // The panels shown as popups: with closeOtherPopups every panel of the
    // list but this one is closed (once per entry) and the list emptied;
    // then the panel is appended (a panel shown twice is listed twice).
    void registerPanelPopup (ScriptComponent* panel, bool closeOtherPopups);
    int getNumPopupPanels() const;

    void setUseHighResolutionForPanels (bool shouldUseDoubleResolution) noexcept { useHighResolutionForPanels.store (shouldUseDoubleResolution); }
    bool isUsingHighResolutionForPanels() const noexcept { return useHighResolutionForPanels.load(); }

    // The large pictures from disk that the panels draw reduced (any thread).
    DeferredImageStore& getDeferredImages() noexcept { return deferredImages; }

    // Not an array: every guide goes. Otherwise one guide is appended (four
    // numbers: a rectangle; [x, 0] a vertical line at x over the height, [0,
    // y] a horizontal one at y over the width, other pairs and lengths an
    // empty one). The screenshot listeners are told either way.
    void addVisualGuide (const juce::var& guideData, const juce::var& colour);
    juce::Array<VisualGuide> getVisualGuides() const;

    // Null listeners are ignored.
    void addScreenshotListener (ScreenshotListener* l);
    void removeScreenshotListener (ScreenshotListener* l);

    // The screenshot of an area (a component: its global position and size;
    // else a rectangle array) into directory/name.png: nothing without
    // listeners, or when the directory cannot be made or the name leads out
    // of it.
    void makeScreenshot (const juce::var& area, const juce::File& directory, const juce::String& fileName);

    // A callable becomes the suspend callback (one argument); anything else
    // changes nothing.
    void setSuspendTimerCallback (const juce::var& suspendFunction);

    // The interface timers stop (true) or start again (false): the panels'
    // timers are suspended or resumed, and the suspend callback is called
    // with the flag. Message thread.
    void setPanelTimersSuspended (bool suspended);

    // See the header comment.
    void setKeyPressCallback (const juce::var& keyPressDescription, const juce::var& callback);
    juce::Array<KeyPressCallback> getKeyPressCallbacks() const;

    // The callback of the key press, or void.
    juce::var getKeyPressCallback (const juce::KeyPress& key) const;

    // The drag queries (see DragAction), to the rebuild listeners in order:
    // the data of the first that answers the query (void when none does);
    // whether one redrew the image; whether one started the drag.
    juce::var getComponentUnderDrag();
    bool refreshDragImage();
    bool startInternalDrag (ScriptComponent* source, const juce::var& dragData);

    // Calls the function (no arguments; the object as its this when
    // thisObject is an object) on the script thread once the delay has
    // passed; the function is kept alive until then.
    void callAfterDelay (int milliseconds, const juce::var& function, const juce::var& thisObject);

    // The main display's total area, or its user area (without task bars),
    // as [x, y, width, height]. Any thread; never waits.
    juce::var getScreenBounds (bool totalArea) const;

    // The saved values into the preset file: the name itself when it is a
    // full path, else the name inside the user-preset folder (one that
    // leads out of it writes nothing). A new file holds "Preset" with the
    // export (with "Processor" = the module's id) and the automation data
    // (when valid); an existing "Preset" file gets the module's entry
    // replaced or appended; any other existing file stays as it is (the
    // misuse text path + " is not a valid .xml file"). Written through a
    // temporary file.
    void storeAllControlsAsPreset (const juce::String& fileName, const juce::ValueTree& automationData);

    // The module's entry of the user preset of that name (with or without
    // ".preset") in the user-preset folder's collection; an unknown name
    // ("Preset ID not found") restores the defaults.
    void restoreAllControlsFromPreset (const juce::String& fileName);

    // The folder relative preset names are stored in (empty without a
    // project handler).
    juce::File getUserPresetFolder() const;

private:
    // createComponent's construction, before the shared record is taken.
    ScriptComponent* makeComponentOfType (const juce::Identifier& type, const juce::Identifier& name, int x, int y);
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

    void registerScriptMethods();
    void sendSize (int newWidth, int newHeight);
    void markAsFrontInterface();

    // Calls f (RebuildListener&) on the listeners that live, in order, until
    // one answers true; whether one did.
    template <typename F>
    bool askRebuildListeners (F&& f);

    // The state lock guards the lists of the interface part (see the header
    // comment).
    mutable juce::CriticalSection stateLock;

    LambdaBroadcaster<int, int> interfaceSizeBroadcaster;
    LambdaBroadcaster<TextInputDataBase::Ptr> textInputBroadcaster;
    juce::Array<VisualGuide> guides;
    std::unique_ptr<WeakCallbackHolder> suspendCallback;
    juce::Array<KeyPressCallback> keyPressCallbacks;
    juce::Array<juce::WeakReference<ScreenshotListener>> screenshotListeners;
    std::unique_ptr<UpdateDispatcher> updateDispatcher;
    juce::var valuePopupData;
    juce::Array<juce::WeakReference<ConstScriptingObject>> popupPanels;
    std::atomic<bool> useHighResolutionForPanels { false };
    std::unique_ptr<DesktopStateCopy::Refresher> desktopRefresher;

    juce::Array<juce::WeakReference<RebuildListener>> rebuildListeners;
    bool rebuilding = false;

    std::atomic<bool> initWindowClosed { false };
    std::atomic<bool> scriptReferencesReleasedForGood { false };
    std::atomic<bool> componentCreationOpen { true };
    std::atomic<bool> initialising { false };

    const DesignLock::Ptr designLock { new DesignLock() };
    juce::ValueTree designTree;
    std::unique_ptr<ValueTreeUpdateWatcher> designTreeWatcher;

    // The design's nodes by "id" (for each id the node findDesignNode finds
    // first). Every component's creation looks its node up, and a walk of
    // the whole design for each made an interface's start-up take time with
    // the square of its size; so the index follows the design's changes: an
    // added child's nodes join it and a removed child's leave it (each walk
    // as long as that child), an id given to a node joins it, and an entry
    // whose node lost its id or left the design is found out at its
    // look-up. Only while some id stands on more than one node (where the
    // order decides which is found) do a removal, a move or a new id make
    // it again from the whole design. It listens to the tree it is attached
    // to (set where designTree is set, under the design lock's write side;
    // the design changes under that side too); look-ups come under the read
    // side from any thread and take the index's own lock.
    class DesignNodeIndex : private juce::ValueTree::Listener
    {
    public:
        ~DesignNodeIndex() override { attach ({}); }

        void attach (const juce::ValueTree& tree);
        juce::ValueTree find (const juce::String& id);

        // How many nodes the index has walked since it was made (a design
        // built child by child walks each node about once).
        juce::int64 getNumNodesWalked() const noexcept { return walked.load(); }

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override;
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
        void valueTreeRedirected (juce::ValueTree&) override { stale.store (true); }

        void rebuild();
        void insert (const juce::String& id, const juce::ValueTree& node);
        bool holds (const juce::String& id, const juce::ValueTree& node) const;
        bool comesFirst (const juce::ValueTree& a, const juce::ValueTree& b) const;

        template <typename F>
        void walk (const juce::ValueTree& from, F&& visit);

        std::mutex lock;
        juce::ValueTree tree;
        std::unordered_map<juce::String, juce::ValueTree> nodes;
        bool repeatsAnId = false;
        std::atomic<bool> stale { true };
        std::atomic<juce::int64> walked { 0 };
    };

    mutable DesignNodeIndex designNodeIndex;

    // The side as stored: at most maxInterfaceSide (see there).
    int boundedSide (int side);

    std::atomic<int> width { 600 };
    std::atomic<int> height { 50 };
    std::atomic<bool> oversizeReported { false };
    std::atomic<juce::uint32> colour { 0xff777777 };
    juce::String name, tooltip;

    mutable SpinReadWriteLock componentLock;
    juce::ReferenceCountedArray<ScriptComponent> components;
    std::atomic<int> numComponents { 0 };

    // The components the list's storage holds without growing (written
    // with the list): an append fills it in place under the write side, and
    // only a full list is copied into one of twice its size outside it, so
    // that adding components one by one stays linear in their count.
    int componentRoom = 0;

    AsyncRebuildMessageBroadcaster rebuildBroadcaster { *this };

    // The panels' large pictures from disk (DeferredImages.h).
    DeferredImageStore deferredImages;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Content)
    JUCE_DECLARE_NON_COPYABLE (Content)
};

} // namespace ScriptingApi
} // namespace vantor

#include "scripting/content/ScriptComponent.h"
