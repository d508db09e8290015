/*
 * Extends a JUCE label with password masking, multi-line editing and a separate justification for
 * its editor. The setters store state that paint() and createEditorComponent() read later. The
 * password and justification setters also update an editor that is already open, while the
 * multi-line flag reaches only editors created after it is set.
 */
#include "ui/controls/MultilineLabel.h"

namespace vantor
{

MultilineLabel::MultilineLabel (const juce::String& name)
    : juce::Label (name)
{
    getProperties().set ("custom-type", "label");
}

void MultilineLabel::setUsePasswordCharacter (bool shouldUsePassword)
{
    if (usePasswordCharacter == shouldUsePassword)
        return;

    usePasswordCharacter = shouldUsePassword;

    // A password character of 0 turns masking off in a JUCE text editor, so an open editor
    // switches both ways.
    if (auto* editor = getCurrentTextEditor())
        editor->setPasswordCharacter (usePasswordCharacter ? (juce::juce_wchar) '*' : 0);

    repaint();
}

void MultilineLabel::setEditorJustification (juce::Justification j)
{
    if (editorJustification == j.getFlags())
        return;

    editorJustification = j.getFlags();

    if (auto* editor = getCurrentTextEditor())
    {
        editor->setJustification (j);
        editor->resized();
        editor->repaint();
    }
}

void MultilineLabel::paint (juce::Graphics& g)
{
    if (! usePasswordCharacter)
    {
        juce::Label::paint (g);
        return;
    }

    g.fillAll (findColour (juce::Label::backgroundColourId));

    // During an edit the editor child draws its own masked text, so the label leaves its stars out
    // and paints just the background and outline.
    if (! isBeingEdited())
    {
        const auto masked = juce::String::repeatedString ("*", getText().length());
        const auto area = getBorderSize().subtractedFrom (getLocalBounds());

        g.setColour (findColour (juce::Label::textColourId));
        g.setFont (getFont());
        g.drawFittedText (masked, area, getJustificationType(), 1, getMinimumHorizontalScale());
    }

    g.setColour (findColour (juce::Label::outlineColourId));
    g.drawRect (getLocalBounds(), 2);
}

juce::TextEditor* MultilineLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();

    editor->setMultiLine (multiline, true);
    editor->setJustification (juce::Justification (editorJustification));
    // (A child of the label: it draws with the label's look-and-feel.)
    editor->setReturnKeyStartsNewLine (multiline);

    if (usePasswordCharacter)
        editor->setPasswordCharacter ('*');

    return editor;
}

} // namespace vantor
