#pragma once

// BlackTextButtonLookAndFeel: the look of the engine's small text buttons and
// tick boxes on dark panels (MIDI settings lists, the MIDI looper, dialog
// buttons). Text buttons are rounded rectangles (corner 4) filled with a
// vertical gradient of the base colour, brighter while pressed or under the
// mouse, outlined in the text colour when toggled on; the text is centred in
// the text colour (half alpha when disabled). Toggle buttons show a tick box
// followed by their text. Owned by value by the component that uses it.
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class BlackTextButtonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    BlackTextButtonLookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isMouseOverButton, bool isButtonDown) override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isMouseOverButton, bool isButtonDown) override;

    juce::Colour textColour { juce::Colours::white };
    juce::Font font;

private:
    static bool isEffectivelyEnabled (const juce::Component& c);
};

} // namespace vantor
