#pragma once

// ToggleButtonList: a column of named tick boxes (the MIDI channel and MIDI
// source settings lists). Each button is 26 pixels high with 2 pixels
// between buttons, so the list is 28 pixels high per name. A click tells the
// listener the button's position and new state; the list's timer, when its
// owner starts it, asks the listener to check the shown states.
//
// Threads: the message thread.

#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class ToggleButtonList : public juce::Component,
                         public juce::Button::Listener,
                         public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener();

        virtual void toggleButtonWasClicked (ToggleButtonList* list, int index, bool value) = 0;
        virtual void periodicCheckCallback (ToggleButtonList* list) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    static constexpr int ButtonHeight = 26;
    static constexpr int RowHeight = 28;

    // 250 pixels wide, one button per name.
    ToggleButtonList (const juce::StringArray& names, Listener* listener);
    ~ToggleButtonList() override;

    // Replaces the buttons: white text, 250 x 26 each; the list keeps its
    // width and becomes 28 pixels high per name.
    void rebuildList (const juce::StringArray& names);

    // The text colour (ARGB) and font every button's text is drawn in, also
    // that of buttons a later rebuild makes (their colour id starts white).
    void setColourAndFont (juce::uint32 textColour, const juce::Font& font);

    // Sets a button's state without notification; an index outside the list
    // is ignored.
    void setValue (int index, bool value);

    int getNumButtons() const noexcept { return buttons.size(); }
    juce::ToggleButton* getButton (int index) const noexcept { return buttons[index]; }

    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void timerCallback() override;

private:
    BlackTextButtonLookAndFeel laf;
    juce::OwnedArray<juce::ToggleButton> buttons;
    juce::WeakReference<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (ToggleButtonList)
};

} // namespace vantor
