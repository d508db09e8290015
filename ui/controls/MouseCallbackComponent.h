#pragma once

// MouseCallbackComponent: what a scripted component that reports the mouse
// to its script offers. So far its static tables: the callback levels (the
// names a script chooses from, in level order: the position of a name is the
// level; any other text counts as the first level) with their identifiers,
// the file-drop levels and the identifiers of the event kinds.
//
// Threads: any thread (the table is built once, on first use).

#include <juce_core/juce_core.h>

#include <iterator>

namespace vantor
{

class MouseCallbackComponent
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
};

} // namespace vantor
