#pragma once

// EventConsole: a read-only text view of a dialog state's event log (the
// event-log display element embeds one). Every message becomes a new line
// at the end (the first line stays empty); the clear command (a state's
// reset) and the menu item "Clear console" empty it. A console made after
// messages were logged starts with the last of them. It listens from
// construction to destruction; the state must outlive it.
//
// Threads: message thread only (the log delivers there, and synchronously on
// the sending thread for the state's own reset and file-logger messages,
// which happen on the message thread too).

#include "dialogs/multipage/EventLog.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vantor::multipage
{

class State;

class EventConsole : public juce::Component
{
public:
    static constexpr int clearConsoleItem = 90001;

    class ConsoleEditor : public juce::CodeEditorComponent
    {
    public:
        explicit ConsoleEditor (juce::CodeDocument& document);
        ~ConsoleEditor() override;

        void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e) override;
        void performPopupMenuAction (int menuItemId) override;

    private:
        ScrollbarFader fader;
    };

    explicit EventConsole (State& state);
    ~EventConsole() override;

    static void onMessage (EventConsole& console, MessageType type, juce::String text);

    void resized() override;

    juce::CodeDocument& getDocument() noexcept { return document; }
    ConsoleEditor& getEditor() noexcept { return editor; }

private:
    State& state;
    juce::CodeDocument document;
    ConsoleEditor editor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EventConsole)
    JUCE_DECLARE_NON_COPYABLE (EventConsole)
};

} // namespace vantor::multipage
