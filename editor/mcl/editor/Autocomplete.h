#pragma once

// Autocomplete: the completion popup of the text editor, here with the
// record of one snippet placeholder (ParameterSelection). The popup's list,
// keys and drawing are not built yet: nothing creates a popup, and the
// editor's close and dismiss calls find none.
//
// ParameterSelection: one placeholder of an inserted snippet, between two
// maintained positions (they move with edits), with the text it held when
// it was made.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class Autocomplete : public juce::Component
{
public:
    class ParameterSelection : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ParameterSelection>;

        // Character positions of the document (clamped into it by the code
        // document).
        ParameterSelection (TextDocument& doc, int startCharacter, int endCharacter);

        // (start line, start index) to (end line, end index), token 0.
        Selection getSelection() const;

        juce::Path outline;
        juce::CodeDocument::Position start;
        juce::CodeDocument::Position end;
        juce::String initialText;
    };
};

} // namespace mcl
