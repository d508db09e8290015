#pragma once

// MultilineLabel: the label of a script label component. It may mask its
// text (one '*' per character, in the label's text colour and font, inside
// its border with its justification, on one line, over the background and
// within a 2-pixel outline in the label's outline colour; the editor masks
// with '*' as well) and may edit several lines (Return starts a new line in
// a multi-line label's editor, and ends the edit in a single-line one). The
// editor takes the label's look-and-feel and the editor justification
// (centred until set). Its style-sheet type is "label".
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MultilineLabel : public juce::Label
{
public:
    explicit MultilineLabel (const juce::String& name = {});

    void setMultiline (bool shouldBeMultiline) noexcept { multiline = shouldBeMultiline; }
    bool isMultiline() const noexcept { return multiline; }

    void setUsePasswordCharacter (bool shouldUsePassword);
    bool usesPasswordCharacter() const noexcept { return usePasswordCharacter; }

    // The justification of the editor's text (an open editor takes it at
    // once).
    void setEditorJustification (juce::Justification j);
    juce::Justification getEditorJustification() const noexcept { return juce::Justification (editorJustification); }

    void paint (juce::Graphics& g) override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    int editorJustification = juce::Justification::centred;
    bool usePasswordCharacter = false;
    bool multiline = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultilineLabel)
};

} // namespace vantor
