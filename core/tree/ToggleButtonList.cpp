/*
 * Builds a column of tick boxes, places them top to bottom and passes clicks and timer ticks to
 * one weakly held listener. A rebuild deletes the old buttons, so pointers from getButton don't
 * survive it.
 */
#include "core/tree/ToggleButtonList.h"

namespace vantor
{

ToggleButtonList::Listener::~Listener()
{
    // Sets outstanding weak references to null, so a list that outlives its listener drops the
    // call.
    masterReference.clear();
}

ToggleButtonList::ToggleButtonList (const juce::StringArray& names, Listener* l)
    : listener (l)
{
    setLookAndFeel (&laf);
    setSize (250, 20);
    rebuildList (names);
}

ToggleButtonList::~ToggleButtonList()
{
    stopTimer();
    removeAllChildren();
    buttons.clear();
    // The component must let go of laf before this member is destroyed.
    setLookAndFeel (nullptr);
}

void ToggleButtonList::rebuildList (const juce::StringArray& names)
{
    removeAllChildren();
    buttons.clear();

    for (const auto& name : names)
    {
        auto* b = buttons.add (new juce::ToggleButton (name));
        addAndMakeVisible (b);
        b->setColour (juce::ToggleButton::textColourId, juce::Colour (0xffffffff));
        b->setSize (250, ButtonHeight);
        b->addListener (this);
    }

    setSize (getWidth(), RowHeight * buttons.size());
    // setSize calls resized only when the size changes, so a rebuild with the same number of names
    // needs this call to place the new buttons.
    resized();
}

void ToggleButtonList::setColourAndFont (juce::uint32 textColour, const juce::Font& font)
{
    // The list's look-and-feel draws every tick box's text.
    laf.textColour = juce::Colour (textColour);
    laf.font = font;

    for (auto* b : buttons)
    {
        b->setColour (juce::ToggleButton::textColourId, juce::Colour (textColour));
        b->repaint();
    }
}

void ToggleButtonList::setValue (int index, bool value)
{
    if (auto* b = buttons[index])
        b->setToggleState (value, juce::dontSendNotification);
}

void ToggleButtonList::resized()
{
    auto y = 0;

    for (auto* b : buttons)
    {
        b->setBounds (0, y, getWidth(), b->getHeight());
        // Tops fall at 0, 28 and 56; three buttons end at 82 in a list 84 high.
        y = b->getBottom() + 2;
    }
}

void ToggleButtonList::buttonClicked (juce::Button* b)
{
    if (auto* l = listener.get())
        l->toggleButtonWasClicked (this, buttons.indexOf (dynamic_cast<juce::ToggleButton*> (b)), b->getToggleState());
}

void ToggleButtonList::timerCallback()
{
    if (auto* l = listener.get())
        l->periodicCheckCallback (this);
}

} // namespace vantor
