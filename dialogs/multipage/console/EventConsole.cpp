#include "dialogs/multipage/console/EventConsole.h"

#include "dialogs/multipage/State.h"

namespace vantor::multipage
{

EventConsole::ConsoleEditor::ConsoleEditor (juce::CodeDocument& d)
    : CodeEditorComponent (d, nullptr)
{
    setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    setLineNumbersShown (false);
    setColour (backgroundColourId, juce::Colour (0xff161616));
    setColour (defaultTextColourId, juce::Colour (0xff999999));
    setColour (highlightColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    setReadOnly (true);

    for (auto* child : getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child); bar != nullptr && bar->isVertical())
            fader.addScrollBarToAnimate (*bar);
}

EventConsole::ConsoleEditor::~ConsoleEditor() = default;

void EventConsole::ConsoleEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    menu.addItem (clearConsoleItem, "Clear console");
    CodeEditorComponent::addPopupMenuItems (menu, e);
}

void EventConsole::ConsoleEditor::performPopupMenuAction (int menuItemId)
{
    CodeEditorComponent::performPopupMenuAction (menuItemId);

    if (menuItemId == clearConsoleItem)
    {
        getDocument().replaceAllContent ({});
        getDocument().clearUndoHistory();
    }
}

//==============================================================================
EventConsole::EventConsole (State& s)
    : state (s),
      editor (document)
{
    setName ("Console");
    addAndMakeVisible (editor);
    state.getEventLog().addListener (*this, onMessage);
}

EventConsole::~EventConsole()
{
    state.getEventLog().removeListener (*this);
    masterReference.clear();
}

void EventConsole::onMessage (EventConsole& console, MessageType type, juce::String text)
{
    auto& d = console.document;

    // Nothing of the log is undoable: a document's inserts at its end would
    // grow one undo step that copies all the text so far at each new line.
    if (type == MessageType::ClearConsole)
    {
        d.replaceAllContent ({});
        d.clearUndoHistory();
        return;
    }

    d.insertText (juce::CodeDocument::Position (d, d.getNumCharacters()), "\n" + text);
    d.clearUndoHistory();
    console.editor.moveCaretToEnd (false);
    console.editor.scrollToKeepCaretOnScreen();
}

void EventConsole::resized()
{
    editor.setBounds (0, 0, getWidth(), getHeight());
}

} // namespace vantor::multipage
