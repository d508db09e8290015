#pragma once

// MouseCallbackComponent: the widget base of script panels (BorderPanel) and
// script images (ImageComponentWithMouseCallback). It turns mouse, popup-menu
// and file-drag events into script objects and hands them to its listeners
// (the panel and image wrappers, which pass them on to the script), shows a
// popup menu of the script's items, can be dragged inside an area and, as a
// MacroControlledObject, be bound to a module attribute.
//
// Callback levels (the names a script chooses from, in level order: the
// position of a name is the level; any other text counts as the first
// level): 0 nothing; 1 only the popup and learn menus; 2 presses, releases
// and double clicks; 3 also enter and exit ("hover"); 4 also drags; 5 also
// plain moves. The event object of each kind is made once and refilled on
// every event of that kind: the properties of a level are written only from
// that level on, the others keep what they held. A listener that keeps an
// event beyond its call (a queued script callback) must keep a copy.
//
// The popup menu: its items on the instance's console ("Shown: popup menu:
// ...", or without a display the seam's "Not shown" line, the menu answered
// as dismissed), platform/dialogs/DialogSeam.h and ui/dialogs/MessageWindows.h.
//
// File drops: one file at a time whose path matches one of the patterns
// (wildcards, case ignored); the level decides which of enter, move, exit
// and drop are reported.
//
// Threads: the message thread; the listener list is guarded by its own
// re-entrant lock (a listener may add or remove listeners from inside its
// call). The static tables may be read from any thread.

#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/TouchAndHoldComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iterator>

namespace vantor
{

class MouseCallbackComponent : public juce::Component,
                               public MacroControlledObject,
                               public TouchAndHoldComponent,
                               public juce::FileDragAndDropTarget
{
public:
    enum class CallbackLevel
    {
        NoCallbacks = 0,
        PopupMenuOnly,
        ClicksOnly,
        ClicksAndEnter,
        Drag,
        AllCallbacks
    };

    // "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover",
    // "Clicks, Hover & Dragging", "All Callbacks".
    static const juce::StringArray& getCallbackLevels()
    {
        static const juce::StringArray levels { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover",
                                                "Clicks, Hover & Dragging", "All Callbacks" };
        return levels;
    }

    // The level of a name, the first level for any other text.
    static CallbackLevel getCallbackLevel (const juce::String& name)
    {
        return (CallbackLevel) juce::jmax (0, getCallbackLevels().indexOf (name));
    }

    // "NoCallbacks", "PopupMenuOnly", "ClicksOnly", "ClicksAndEnter", "Drag",
    // "AllCallbacks"; the empty identifier outside 0 ... 5.
    static juce::Identifier getCallbackLevelIdentifier (int level)
    {
        static const juce::Identifier ids[] = { "NoCallbacks", "PopupMenuOnly", "ClicksOnly", "ClicksAndEnter", "Drag",
                                                "AllCallbacks" };
        return level >= 0 && level < (int) std::size (ids) ? ids[level] : juce::Identifier();
    }

    // The kinds of mouse and file events.
    enum class EventKind
    {
        Moved = 0,
        Dragged,
        Clicked,
        DoubleClicked,
        MouseUp,
        Entered,
        FileMove,
        FileEnter,
        FileExit,
        FileDrop,
        Nothing
    };

    // The name of an event kind ("Moved" ... "Nothing"); the empty identifier
    // outside 0 ... 10.
    static juce::Identifier getActionIdentifier (int kind)
    {
        static const juce::Identifier ids[] = { "Moved", "Dragged", "Clicked", "DoubleClicked", "MouseUp", "Entered",
                                                "FileMove", "FileEnter", "FileExit", "FileDrop", "Nothing" };
        return kind >= 0 && kind < (int) std::size (ids) ? ids[kind] : juce::Identifier();
    }

    // The file-drop levels in order: "No Callbacks", "Drop Only", "Drop &
    // Hover", "All Callbacks".
    static const juce::StringArray& getFileCallbackLevels()
    {
        static const juce::StringArray levels { "No Callbacks", "Drop Only", "Drop & Hover", "All Callbacks" };
        return levels;
    }

    // The file-drop level of a text; -1 (nothing delivered) for any other.
    static int getFileCallbackLevel (const juce::String& name) { return getFileCallbackLevels().indexOf (name); }

    // The mouse levels' names, or with the flag the file-drop levels'.
    static juce::StringArray getCallbackLevels (bool fileLevels)
    {
        return fileLevels ? getFileCallbackLevels() : getCallbackLevels();
    }

    // Every property an event object may carry.
    static juce::StringArray getEventPropertyNames();

    //==========================================================================
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void mouseCallback (const juce::var& mouseInformation) = 0;
        virtual void fileDropCallback (const juce::var& dropInformation) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    // Keeps a dragged component inside its area (none while the area is
    // empty) and tells its listeners where it went.
    class RectangleConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() { masterReference.clear(); }
            virtual void boundsChanged (const juce::Rectangle<int>& newBounds) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        // Duplicates are not checked.
        void addListener (Listener* l) { listeners.add (l); }
        void removeListener (Listener* l) { listeners.removeAllInstancesOf (l); }

        juce::Rectangle<int> draggingArea;

    private:
        juce::Array<juce::WeakReference<Listener>> listeners;
    };

    //==========================================================================
    MouseCallbackComponent();
    ~MouseCallbackComponent() override;

    // The level of the name (0 for an unknown one).
    void setCallbackLevel (const juce::String& levelName);
    int getCallbackLevelIndex() const noexcept { return callbackLevel; }

    // With both texts given: the file-drop level of the name and, above 0,
    // the patterns split at ";" and "," (quoted parts kept whole), trimmed,
    // empty ones dropped. Otherwise level 0 and no patterns.
    void setAllowedFileDrop (const juce::String& levelName, const juce::String& patterns);
    int getFileCallbackLevelIndex() const noexcept { return fileCallbackLevel; }
    const juce::StringArray& getFileWildcards() const noexcept { return fileWildcards; }

    void setPopupMenuItems (const juce::StringArray& items) { popupMenuItems = items; }
    const juce::StringArray& getPopupMenuItems() const noexcept { return popupMenuItems; }
    void setUseRightClickForPopup (bool shouldUseRightClick) noexcept { popupOnRightClick = shouldUseRightClick; }
    void alignPopup (bool shouldAlign) noexcept { popupMenuAlign = shouldAlign; }
    void setActivePopupItem (int itemId) noexcept { selectedPopupIndex = itemId; }
    void setEnableMidiLearn (bool shouldBeEnabled) noexcept { enableMidiLearn = shouldBeEnabled; }
    void setAllowDragging (bool shouldAllow) noexcept { allowDragging = shouldAllow; }
    bool isDraggingAllowed() const noexcept { return allowDragging; }

    // The floating-tile layout a click opens and where (kept for the tile
    // popups of the editor).
    void setPopupData (const juce::var& data, juce::Rectangle<int> position)
    {
        popupData = data;
        popupPosition = position;
    }

    const juce::var& getPopupData() const noexcept { return popupData; }

    // The area a drag keeps the component in, and who hears of each move.
    void setDraggingArea (juce::Rectangle<int> area, RectangleConstrainer::Listener* listener);
    RectangleConstrainer& getConstrainer() noexcept { return constrainer; }

    // Added once; removed with every entry that refers to it.
    void addMouseCallbackListener (Listener* l);
    void removeMouseCallbackListener (Listener* l);
    int getNumMouseCallbackListeners() const;

    void setRange (juce::NormalisableRange<double> newRange) { range = newRange; }

    //==========================================================================
    // Refills the event object (a new one when it holds none) from the event
    // by the level (see the header comment). enterState: 0 none, 1 entered,
    // 2 exited.
    static void fillMouseEventObject (juce::var& eventObject, const juce::Component& c, const juce::MouseEvent& e,
                                      int level, int action, int enterState);

    // The reused event object of an action kind (0 ... 9).
    juce::var getEventObject (int action) const { return eventObjects[action]; }

    //==========================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void touchAndHold (juce::Point<int> downPosition) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void updateValue (juce::NotificationType) override { repaint(); }
    juce::NormalisableRange<double> getRange() const override { return range; }
    ValueToTextConverter getValueToTextConverter() const override { return {}; }

private:
    void sendMessage (const juce::MouseEvent& e, int action, int enterState);
    void sendToListeners (const juce::var& eventObject);
    void sendFileMessage (const juce::StringArray& files, int action, int x, int y);
    void showPopupMenu (const juce::MouseEvent& e);

    juce::var eventObjects[10];
    int fileCallbackLevel = 0;
    juce::StringArray fileWildcards;
    juce::var popupData;
    juce::Rectangle<int> popupPosition;
    bool touchHoldTriggered = false;
    juce::NormalisableRange<double> range { 0.0, 1.0 };
    bool enableMidiLearn = false;
    int callbackLevel = 0;
    juce::StringArray popupMenuItems;
    bool popupOnRightClick = true;
    bool popupMenuAlign = false;
    bool allowDragging = false;
    int selectedPopupIndex = 0;
    RectangleConstrainer constrainer;
    juce::ComponentDragger dragger;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> mouseListeners;

    JUCE_DECLARE_NON_COPYABLE (MouseCallbackComponent)
};

} // namespace vantor
