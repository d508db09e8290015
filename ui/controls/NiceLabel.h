#pragma once

// NiceLabel: the engine's editable label. Its text editor has a left indent
// of 4 and a top indent of 7 pixels. Return in the editor always closes the
// editor and reports a change to the label's listeners, also when the text
// stayed as it was (the edit hook runs first then), so that a search field
// refreshes its results on Return. While the edits-count-as-changes flag is
// set (it starts set), an ended edit runs textWasChanged too.
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class NiceLabel : public juce::Label
{
public:
    NiceLabel();

    void setEditsCountAsChanges (bool shouldCount) noexcept { editsCount = shouldCount; }
    bool doEditsCountAsChanges() const noexcept { return editsCount; }

protected:
    juce::TextEditor* createEditorComponent() override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textWasEdited() override;

private:
    bool editsCount = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NiceLabel)
};

} // namespace vantor
