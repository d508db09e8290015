#pragma once

// EditorAccess: finds the full code editor a small panel or popup belongs to
// and reads or changes its text. Every call fails softly: "" or false when
// no editor is found.
//
// findEditor (c): null for null; c itself when it is an editor; else the
// nearest editor among its ancestors; else the first of its direct children
// (in child order) that is one; else null. Grandchildren are not searched.
//
// Threads: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{

class FullEditor;

namespace EditorAccess
{
FullEditor* findEditor (juce::Component* c);

// The text of the editor document's first selection (an empty selection
// at the start when it has none); "" without an editor.
juce::String getSelectedText (juce::Component* c);

// Replaces every selection of the editor with the text (each caret ends
// after its copy), one undo step per selection, none merged with the edits
// before or after it. False without an editor.
bool insertText (juce::Component* c, const juce::String& text);
} // namespace EditorAccess

} // namespace mcl
