#pragma once

// BlackTextButtonLookAndFeel: the look of the engine's small text buttons and
// tick boxes on dark panels (MIDI settings lists, the MIDI looper, dialog
// buttons). Text buttons are rounded rectangles (corner 4) filled with a
// white gradient, brighter while pressed or under the mouse, outlined in the
// text colour when toggled on; the text is centred in the text colour (half
// alpha when disabled). Toggle buttons show the ticked or unticked tick-box
// picture (18 x 18, compiled in and shared through JUCE's image cache) at
// (0, 3), their text beside it and a faint line along their bottom. Every
// font is Lato Bold 14. Owned by value by the component that uses it.
//
// Threads: the message thread.

#include "ui/infrastructure/InterfaceFonts.h"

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

    // The tick-box pictures (an invalid one draws no picture).
    juce::Image onImage, offImage;

private:
    static bool isEffectivelyEnabled (const juce::Component& c);

    juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
};

} // namespace vantor
