/*
 * Maps mouse events on a slider to actions through configurable flag masks, and lays a temporary
 * text editor over the slider for typing a value. init() has to supply the slider first; until
 * then performModifierAction() and showTextBox() return false. An event is turned into flags,
 * matched against the masks and run by performModifierAction(), whose result tells the caller
 * whether it was consumed. An open editor ends in updateValueFromLabel(), which passes an accepted
 * value to onTextValueChange().
 */
#include "ui/controls/SliderWithShiftTextBox.h"

#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace vantor
{

SliderWithShiftTextBox::SliderWithShiftTextBox()
{
    setModifierAction (TextInput, { shiftDown, 0, 0 });
    setModifierAction (FineTune, { cmdDown | altDown, 0, 0 });
    // Flags within one mask are alternatives, while separate masks must all be met. A plain left
    // double-click carries 16 + 512 + 1024 and meets both; with alt held, noKeyModifier is missing
    // and the second mask fails.
    setModifierAction (ResetToDefault, { doubleClick | altDown, noKeyModifier, 0 });
    setModifierAction (ContextMenu, { rightClick, 0, 0 });
}

SliderWithShiftTextBox::~SliderWithShiftTextBox()
{
    // Detaching first keeps the editor from calling back into this object while both are being
    // destroyed.
    if (textEditor != nullptr)
        textEditor->removeListener (this);
}

// A first mask of 0 disables the action, since matches() can then never find a shared flag. None
// and numActions are ignored.
void SliderWithShiftTextBox::setModifierAction (Action action, std::array<std::int64_t, 3> masks)
{
    if (action > None && action < numActions)
        modifierActions[(size_t) action] = masks;
}

bool SliderWithShiftTextBox::matches (Action action, std::int64_t flags) const
{
    if (action <= None || action >= numActions)
        return false;

    const auto& masks = modifierActions[(size_t) action];

    // The first mask must share a flag with the event, and so must each
    // further mask that is set.
    if ((flags & masks[0]) == 0)
        return false;

    for (size_t i = 1; i < masks.size(); ++i)
        if (masks[i] != 0 && (flags & masks[i]) == 0)
            return false;

    return true;
}

std::array<std::int64_t, 3> SliderWithShiftTextBox::getModifierAction (Action action) const
{
    if (action > None && action < numActions)
        return modifierActions[(size_t) action];

    return {};
}

std::int64_t SliderWithShiftTextBox::getModifierFlags (const juce::MouseEvent& e, bool isDoubleClick)
{
    // JUCE's own flags (shift 1, ctrl 2, alt 4, the buttons 16, 32 and 64)
    // with the engine's two.
    auto flags = (std::int64_t) e.mods.getRawFlags();

    if (isDoubleClick)
        flags |= doubleClick;

    if (! e.mods.isShiftDown() && ! e.mods.isCtrlDown() && ! e.mods.isAltDown() && ! e.mods.isCommandDown())
        flags |= noKeyModifier;

    return flags;
}

bool SliderWithShiftTextBox::performModifierAction (const juce::MouseEvent& e, bool isDoubleClick)
{
    if (slider == nullptr)
        return false;

    switch (getMatchingAction (getModifierFlags (e, isDoubleClick)))
    {
        case TextInput:
            showTextBox();
            return true;

        case FineTune:
            // The velocity-mode swap of the slider's own dragging.
            return false;

        case ResetToDefault:
            // Without a double-click value there is nothing to return to, so the event is left
            // unconsumed.
            if (! slider->isDoubleClickReturnEnabled())
                return false;

            slider->setValue (slider->getDoubleClickReturnValue(), juce::sendNotificationSync);
            return true;

        case ContextMenu:
            showContextMenu();
            return true;

        case None:
        case numActions:
            break;
    }

    return false;
}

SliderWithShiftTextBox::Action SliderWithShiftTextBox::getMatchingAction (std::int64_t flags) const
{
    // The enum order is the priority: a shift-right-click has flags 33, which fit both TextInput
    // and ContextMenu, and TextInput wins.
    for (int a = TextInput; a < numActions; ++a)
        if (matches ((Action) a, flags))
            return (Action) a;

    return None;
}

bool SliderWithShiftTextBox::showTextBox()
{
    if (slider == nullptr || ! textBoxAllowed || slider->getWidth() < minimumTextBoxWidth)
        return false;

    // A box that is still open is dropped without a commit: once detached, its loss of focus while
    // being replaced no longer reaches updateValueFromLabel().
    if (textEditor != nullptr)
        textEditor->removeListener (this);

    textEditor = std::make_unique<juce::TextEditor>();
    slider->addAndMakeVisible (*textEditor);

    textEditor->setBounds (slider->getLocalBounds().withSizeKeepingCentre (slider->getWidth(), 20));
    textEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    textEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    textEditor->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    textEditor->setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    textEditor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    textEditor->setFont (getLatoBold (14.0f));
    textEditor->setIndents (0, 0);
    textEditor->setJustification (juce::Justification::centred);
    textEditor->addListener (this);

    textEditor->setText (slider->getTextFromValue (slider->getValue()), juce::dontSendNotification);
    textEditor->selectAll();
    // Focus is taken last, when the box is already a visible child with its text selected, so the
    // first key typed replaces the old value.
    textEditor->grabKeyboardFocus();
    return true;
}

void SliderWithShiftTextBox::updateValueFromLabel (bool shouldApply)
{
    if (textEditor == nullptr || slider == nullptr)
        return;

    // The editor goes first: applying the value may take the focus away,
    // which must not commit a second time.
    auto editor = std::move (textEditor);
    editor->removeListener (this);

    // The slider's own conversion is used, matching the getTextFromValue() call that filled the
    // box.
    const auto value = slider->getValueFromText (editor->getText());

    if (shouldApply && std::isfinite (value) && value >= slider->getMinimum() && value <= slider->getMaximum())
        onTextValueChange (value);

    // The local pointer still owns the editor here and deletes it when the function returns.
    slider->removeChildComponent (editor.get());
}

void SliderWithShiftTextBox::onTextValueChange (double newValue)
{
    // The slider takes the value at once, but its listeners hear of it asynchronously, after this
    // call has returned.
    if (slider != nullptr)
        slider->setValue (newValue, juce::sendNotificationAsync);
}

} // namespace vantor
