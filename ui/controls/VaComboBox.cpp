/*
 * Connects a combo box to one module attribute in both directions. updateValue reads the attribute
 * and selects an item silently, while a user's choice arrives in comboBoxChanged, because the box
 * is its own listener, and goes to the macro slot and then to the attribute.
 */
#include "ui/controls/VaComboBox.h"

#include "frontend/controller/MainController.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>
#include <limits>

namespace vantor
{

VaComboBox::VaComboBox (const juce::String& name)
    : SubmenuComboBox (name)
{
    addChildComponent (getNumberTag());
    addListener (this);
    setWantsKeyboardFocus (false);

    setColour (componentFillTopColourId, juce::Colour (0x66333333));
    setColour (componentFillBottomColourId, juce::Colour (0xfb111111));
    // The cast picks the overload that takes 0 to 255; 0x4c is 76, about 30 percent opaque.
    setColour (componentOutlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    setColour (componentTextColourId, juce::Colours::white);
}

VaComboBox::~VaComboBox()
{
    abortTouch();
    removeListener (this);
    setLookAndFeel (nullptr);
}

void VaComboBox::setup (Processor* p, int index, const juce::String& parameterName)
{
    MacroControlledObject::setup (p, index, parameterName);

    useGlobalLookAndFeel (*this, p);
    GlobalVantorLookAndFeel::setDefaultColours (*this);
}

// Selections made here send no notification, otherwise reading the attribute would write it back
// through comboBoxChanged.
void VaComboBox::updateValue (juce::NotificationType)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    setEnabled (! isLocked());

    const auto value = (double) p->getAttribute (parameterIndex);

    if (! std::isfinite (value))
        return;

    // A value that rounds to 0 is no item: nothing selected (the box shows
    // its text for that).
    if (value < 0.5)
    {
        setSelectedId (0, juce::dontSendNotification);
        return;
    }

    // The id nearest to the value among the items.
    int bestId = 0;
    auto bestDistance = std::numeric_limits<double>::max();

    for (int i = 0; i < getNumItems(); ++i)
    {
        const auto id = getItemId (i);
        const auto distance = std::abs ((double) id - value);

        // On a tie the earlier item stays: with ids 1 and 2, a value of 1.5 selects 1.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestId = id;
        }
    }

    if (bestId != 0)
        setSelectedId (bestId, juce::dontSendNotification);
}

juce::NormalisableRange<double> VaComboBox::getRange() const
{
    return { 1.0, (double) juce::jmax (2, getNumItems()), 1.0, 1.0 };
}

ValueToTextConverter VaComboBox::getValueToTextConverter() const
{
    // The extra first text shifts the items by one, so that list positions match ids counted from
    // 1.
    juce::StringArray items ("Nothing");

    for (int i = 0; i < getNumItems(); ++i)
        items.add (getItemText (i));

    return ValueToTextConverter::createForItems (items);
}

void VaComboBox::comboBoxChanged (juce::ComboBox* box)
{
    const auto id = getSelectedId();

    if (box != this || id == 0 || getProcessor() == nullptr)
        return;

    // Ids can exceed the item count when some were skipped, hence the limit. With five items, id 3
    // gives (3 - 1) / (5 - 1) = 0.5.
    setMacroValueIfConnected (getRange().convertTo0to1 (juce::jlimit (1.0, getRange().end, (double) id)));

    // In learn mode the choice goes to the macro slot and the attribute stays unchanged.
    if (! checkLearnMode())
        setAttributeWithUndo ((float) id);
}

void VaComboBox::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
    {
        showLearnMenu();
        return;
    }

    checkLearnMode();

    if (auto* p = getProcessor())
        p->getMainController()->setControlTouched (true);

    startTouch (e.getPosition());
    SubmenuComboBox::mouseDown (e);
}

void VaComboBox::mouseUp (const juce::MouseEvent& e)
{
    // A release before the hold time ends keeps the learn menu closed.
    abortTouch();
    SubmenuComboBox::mouseUp (e);
}

void VaComboBox::resized()
{
    SubmenuComboBox::resized();
    getNumberTag().setBounds (getLocalBounds());
}

} // namespace vantor
