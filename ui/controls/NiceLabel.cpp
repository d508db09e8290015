#include "ui/controls/NiceLabel.h"

namespace vantor
{

NiceLabel::NiceLabel() : juce::Label (juce::String(), juce::String()) {}

juce::TextEditor* NiceLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setIndents (4, 7);
    return editor;
}

void NiceLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (getCurrentTextEditor() != &editor)
        return;

    const auto unchanged = editor.getText() == getText();

    if (unchanged)
    {
        // Label would close the editor silently: the listeners hear the
        // Return all the same.
        hideEditor (true);
        textWasEdited();
        callChangeListeners();
        return;
    }

    juce::Label::textEditorReturnKeyPressed (editor);
}

void NiceLabel::textWasEdited()
{
    if (editsCount)
        textWasChanged();
}

} // namespace vantor
