#pragma once

// The dark look of the product's code views on juce::CodeEditorComponent
// (the JSON editor, markdown code blocks): background 0xff262626, text and
// line numbers 0xffcccccc on a 0xff363636 gutter, highlight 0xff666666,
// caret 0xffdddddd and a 0x3dffffff scroll-bar thumb. The thumb colour is
// given to the editor's scroll bars themselves: a scroll bar asks its own
// colours and the look-and-feel's, never its parent's.
//
// Threads: the message thread (or under the message manager's lock).

#include <juce_gui_extra/juce_gui_extra.h>

namespace vantor
{

inline void setDarkCodeEditorColours (juce::CodeEditorComponent& editor)
{
    editor.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xff262626));
    editor.setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xffcccccc));
    editor.setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xffcccccc));
    editor.setColour (juce::CodeEditorComponent::lineNumberBackgroundId, juce::Colour (0xff363636));
    editor.setColour (juce::CodeEditorComponent::highlightColourId, juce::Colour (0xff666666));
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffdddddd));
    editor.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x3dffffff));

    for (auto* child : editor.getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child))
            bar->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x3dffffff));
}

} // namespace vantor
