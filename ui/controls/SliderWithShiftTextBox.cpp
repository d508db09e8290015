#include "ui/controls/SliderWithShiftTextBox.h"

#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace vantor
{

SliderWithShiftTextBox::SliderWithShiftTextBox()
{
    setModifierAction (TextInput, { shiftDown, 0, 0 });
    setModifierAction (FineTune, { cmdDown | altDown, 0, 0 });
    setModifierAction (ResetToDefault, { doubleClick | altDown, noKeyModifier, 0 });
    setModifierAction (ContextMenu, { rightClick, 0, 0 });
}

SliderWithShiftTextBox::~SliderWithShiftTextBox()
{
    if (textEditor != nullptr)
        textEditor->removeListener (this);
}

void SliderWithShiftTextBox::setModifierAction (Action action, std::array<std::int64_t, 3> masks)
{
    if (action > None && action < numActions)
        modifierActions[(size_t) action] = masks;
}

bool SliderWithShiftTextBox::matches (Action action, std::int64_t flags) const
{
    if (action <= None || action >= numActions)
        return false;

    for (const auto mask : modifierActions[(size_t) action])
        if (mask != 0 && (flags & mask) == mask)
            return true;

    return false;
}

std::int64_t SliderWithShiftTextBox::getModifierFlags (const juce::MouseEvent& e, bool isDoubleClick)
{
    std::int64_t flags = 0;

    if (e.mods.isShiftDown())
        flags |= shiftDown;

    if (e.mods.isCommandDown() || e.mods.isCtrlDown())
        flags |= cmdDown;

    if (e.mods.isAltDown())
        flags |= altDown;

    if (e.mods.isRightButtonDown())
        flags |= rightClick;

    if (isDoubleClick)
        flags |= doubleClick;

    if (! e.mods.isAnyModifierKeyDown())
        flags |= noKeyModifier;

    return flags;
}

bool SliderWithShiftTextBox::performModifierAction (const juce::MouseEvent& e, bool isDoubleClick)
{
    if (slider == nullptr)
        return false;

    const auto flags = getModifierFlags (e, isDoubleClick);

    if (isDoubleClick)
    {
        if (! matches (ResetToDefault, flags) || ! slider->isDoubleClickReturnEnabled())
            return false;

        slider->setValue (slider->getDoubleClickReturnValue(), juce::sendNotificationSync);
        return true;
    }

    if (matches (TextInput, flags))
        return showTextBox();

    if (matches (ContextMenu, flags))
    {
        showContextMenu();
        return true;
    }

    return false;
}

bool SliderWithShiftTextBox::showTextBox()
{
    if (slider == nullptr || ! textBoxAllowed || slider->getWidth() < minimumTextBoxWidth)
        return false;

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

    const auto value = slider->getValueFromText (editor->getText());

    if (shouldApply && std::isfinite (value) && value >= slider->getMinimum() && value <= slider->getMaximum())
        onTextValueChange (value);

    slider->removeChildComponent (editor.get());
}

void SliderWithShiftTextBox::onTextValueChange (double newValue)
{
    if (slider != nullptr)
        slider->setValue (newValue, juce::sendNotificationAsync);
}

} // namespace vantor
