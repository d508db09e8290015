#pragma once

// MouseCallbackComponent: what a scripted component that reports the mouse
// to its script offers. So far its static table of callback levels: the
// names a script chooses from, in level order (the position of a name is the
// level; any other text counts as the first level).
//
// Threads: any thread (the table is built once, on first use).

#include <juce_core/juce_core.h>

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
};

} // namespace vantor
