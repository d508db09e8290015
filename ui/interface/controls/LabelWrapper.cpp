/*
 * Keeps a MultilineLabel and its script label in step in both directions. Property changes arrive
 * through updateComponent, and the update methods mostly read the values back from the script
 * component. Text the user enters takes the other way, through sendText, which stores it as the
 * value and then runs the control path. A ValueChecker lives while an editor is open with
 * updateEachKey set; its presence is also the sign for updateValue to leave the typed text alone.
 */
#include "ui/interface/controls/LabelWrapper.h"

#include "core/compression/ValueTreeReader.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/controls/ControlWrapperSupport.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor::ScriptCreatedComponentWrappers
{

namespace
{
// The label's own properties, by index after the common ones.
enum LabelProperty
{
    // Starting at numProperties keeps these indices clear of the common ones, so one switch in
    // updateComponent can handle both groups. The order has to match the property indices the
    // script component reports.
    fontName = ScriptingApi::Content::ScriptComponent::numProperties,
    fontSize,
    fontStyle,
    alignment,
    editable,
    multiline,
    updateEachKeyProperty
};
} // namespace

//==============================================================================
LabelWrapper::ValueChecker::ValueChecker (LabelWrapper& owner, juce::TextEditor* e)
    : parent (owner),
      lastText (e != nullptr ? e->getText() : juce::String()),
      editor (e)
{
    // lastText already holds the text the editor opened with, so the first tick sends nothing
    // unless something was typed in these 300 ms.
    startTimer (300);
}

void LabelWrapper::ValueChecker::timerCallback()
{
    // The SafePointer turns null once the editor is deleted, so a late tick ends here.
    if (editor == nullptr)
        return;

    const auto text = editor->getText();

    if (text == lastText)
        return;

    // Stored before sending, and sendText stays the last step: if the control path closes the
    // editor, editorHidden destroys this checker, and no member is read after that.
    lastText = text;
    parent.sendText (text);
}

//==============================================================================
LabelWrapper::LabelWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptLabel* sc, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* label = new MultilineLabel (sc->getName().toString());
    label->setJustificationType (juce::Justification::centred);
    label->setUsePasswordCharacter (false);
    label->setMultiline (false);

    // The update methods find the label through getComponent, so the widget has to be in place
    // before initAllProperties.
    setWidget (label);
    label->addListener (this);
    initAllProperties();

    if (valueChecker == nullptr)
        label->setText (sc->getValue().toString(), juce::dontSendNotification);
}

LabelWrapper::~LabelWrapper()
{
    // The checker holds a reference to this wrapper, so its timer ends before anything else is
    // taken down.
    valueChecker.reset();

    if (auto* label = getLabel())
        label->removeListener (this);
}

MultilineLabel* LabelWrapper::getLabel() const
{
    // Null without a widget or with one of another type, which is why the callers test the result.
    return dynamic_cast<MultilineLabel*> (getComponent());
}

juce::var LabelWrapper::property (const char* id) const
{
    return scriptProperty (*this, id);
}

//==============================================================================
void LabelWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    // Only the common indices go to the base class. The label's own, such as fontSize at
    // numProperties + 1, are handled by the switch alone.
    if (propertyIndex < ScriptComponent::numProperties)
        ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    auto* label = getLabel();

    if (label == nullptr)
        return;

    // The colour, font and editable cases ignore newValue and read their whole group from the
    // script component, which must hold the new value by then.
    switch (propertyIndex)
    {
        case ScriptComponent::tooltip: label->setTooltip (newValue.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour: updateColours(); break;
        case fontName:
        case fontSize:
        case fontStyle:
        case alignment: updateFont(); break;
        case editable: updateEditable(); break;
        case multiline: label->setMultiline ((bool) newValue); break;
        // Takes effect the next time an editor opens, since editorShown is where the flag is read.
        case updateEachKeyProperty: updateEachKey = (bool) newValue; break;
        default: break;
    }
}

void LabelWrapper::updateComponent()
{
    if (auto* label = getLabel())
        label->setTooltip (property ("tooltip").toString());

    updateFont();
    updateColours();
    updateEditable();
}

void LabelWrapper::updateValue (const juce::var& newValue)
{
    // Typed text the script hears key by key stays while the editor is open.
    if (valueChecker == nullptr)
        if (auto* label = getLabel())
            label->setText (newValue.toString(), juce::dontSendNotification);
}

//==============================================================================
void LabelWrapper::updateColours()
{
    auto* label = getLabel();

    if (label == nullptr)
        return;

    const auto colour = [this] (const char* id) { return juce::Colour (ApiHelpers::getColourFromVar (property (id))); };
    const auto text = colour ("textColour");
    const auto background = colour ("bgColour");
    const auto item = colour ("itemColour");

    label->setColour (juce::Label::textColourId, text);
    label->setColour (juce::Label::backgroundColourId, background);
    // The editing colours repeat the normal ones, so the label keeps its look when the editor
    // opens.
    label->setColour (juce::Label::backgroundWhenEditingColourId, background);
    label->setColour (juce::Label::textWhenEditingColourId, text);
    label->setColour (juce::TextEditor::highlightColourId, text);
    // The highlight is painted in the text colour, so the selected text needs its opposite:
    // contrasting (1.0f) gives black on a light colour and white on a dark one.
    label->setColour (juce::TextEditor::highlightedTextColourId, text.contrasting (1.0f));
    label->setColour (juce::TextEditor::focusedOutlineColourId, item);
    label->setColour (juce::CaretComponent::caretColourId, text);
    label->setColour (juce::Label::outlineColourId, item);
}

void LabelWrapper::updateFont()
{
    auto* label = getLabel();
    auto* content = getContentComponent();
    auto* p = content != nullptr ? content->getProcessor() : nullptr;

    if (label == nullptr)
        return;

    // The style does two jobs: it names the font style, and "Password" turns on the masking below.
    // The mask is set on each call, so changing to another style removes it again.
    const auto style = property ("fontStyle").toString();
    label->setFont (getScriptFont (p != nullptr ? p->getMainController() : nullptr, property ("fontName").toString(), style,
                                   (float) ValueTreeReader::toDouble (property ("fontSize"), 13.0)));
    label->setUsePasswordCharacter (style == "Password");
    label->repaint();

    const juce::Justification j (ApiHelpers::getJustification (property ("alignment").toString()));

    if (label->getJustificationType() != j)
    {
        label->setJustificationType (j);
        label->repaint();
    }

    // Stands outside the comparison so the editor gets its justification even when the label's is
    // unchanged, for example when it is still the centred one from the constructor.
    label->setEditorJustification (j);
}

void LabelWrapper::updateEditable()
{
    auto* label = getLabel();
    auto* sc = getScriptComponent();

    if (label == nullptr || sc == nullptr)
        return;

    const bool isEditable = (bool) property ("editable");

    // Puts the stored value back into the label, so a change of "editable" replaces whatever text
    // it showed.
    label->setText (sc->getValue().toString(), juce::dontSendNotification);
    // A single click opens the editor, a double click has no role of its own, and losing the focus
    // confirms the text instead of discarding it.
    label->setEditable (isEditable, false, false);
    label->setWantsKeyboardFocus (isEditable);
    label->setMultiline ((bool) property ("multiline"));
}

//==============================================================================
void LabelWrapper::sendText (const juce::String& text)
{
    auto* sc = getScriptComponent();
    auto* content = getContentComponent();
    auto* p = content != nullptr ? dynamic_cast<ProcessorWithScriptingContent*> (content->getProcessor()) : nullptr;

    if (sc == nullptr)
        return;

    // The value is stored first and read back for the call below, so the control path gets it as
    // the component holds it. Without a scripting processor the text is still stored, but no
    // control path runs.
    sc->setValue (text);

    if (p != nullptr)
        p->handleControlChange (sc, sc->getValue());
}

// Reached after a confirmed edit. The setText calls in this class use dontSendNotification, so
// values coming from the script do not return here as edits.
void LabelWrapper::labelTextChanged (juce::Label* l)
{
    if (l != nullptr)
        sendText (l->getText());
}

void LabelWrapper::editorShown (juce::Label*, juce::TextEditor& editor)
{
    auto* sc = getScriptComponent();
    const bool hasKeyCallback = sc != nullptr && sc->hasKeyPressCallback();

    // Either reason is enough for the key listener, but only updateEachKey starts the polling. A
    // label with just a key callback sends its text when the edit is confirmed.
    if (! hasKeyCallback && ! updateEachKey)
        return;

    editor.addKeyListener (this);

    if (updateEachKey)
        valueChecker = std::make_unique<ValueChecker> (*this, &editor);
}

void LabelWrapper::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    // Removing a listener that was not added does nothing, so this needs no test of how the editor
    // was opened. Once the checker is gone, updateValue writes script values into the label again.
    editor.removeKeyListener (this);
    valueChecker.reset();
}

void LabelWrapper::grabFocusRequested()
{
    if (! (bool) property ("editable"))
        return;

    // The label may be deleted before the message is delivered; the SafePointer is then null and
    // the request is dropped. The lambda does not capture the wrapper, which may be gone as well.
    juce::Component::SafePointer<MultilineLabel> label (getLabel());

    if (label == nullptr)
        return;

    juce::MessageManager::callAsync ([label]
    {
        if (auto* l = label.getComponent())
        {
            l->showEditor();
            l->grabKeyboardFocus();
        }
    });
}

} // namespace vantor::ScriptCreatedComponentWrappers
