#pragma once

// ParameterKnobLookAndFeel: the look of every parameter knob of the graph
// editor (each ParameterSlider owns one). It draws the knob with the
// engine's vector knob from the parameter's live value
// (ParameterSlider::getValueToDisplay), in a 48-pixel square centred at the
// top, and makes the knob's text box, a SliderLabel.
//
// The knob position is ((v - min) / (max - min)) ^ skew in single precision,
// the ratio limited to 0 ... 1 before the skew (a value outside the range
// draws at its nearer end, whatever the skew); an empty range, a value that
// gives no number or a subnormal result draw at 0, so no NaN ever reaches
// the drawing. A range
// -x ... x draws bipolar. A connected knob always draws highlighted.
//
// SliderLabel: the text under the knob. It shows the parameter name, and
// the value text while the mouse is over the knob (or one of its children)
// and hover text is on; the label's own editor (shift-click on the knob)
// turns hover text off until Return. Its editor opens with the current
// value's text, centred and selected.
//
// Threads: the message thread.

#include "ui/controls/NiceLabel.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace nodalis
{

class ParameterKnobLookAndFeel : public vantor::GlobalVantorLookAndFeel
{
public:
    class SliderLabel : public vantor::NiceLabel
    {
    public:
        explicit SliderLabel (juce::Slider& s);
        ~SliderLabel() override;

        // The name, or the value text while hovered (see the header comment).
        void updateText();

        bool isHoverTextEnabled() const noexcept { return hoverText; }

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void resized() override;

    protected:
        void editorShown (juce::TextEditor* editor) override;
        void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    private:
        // Whether some mouse over the slider or one of its children counts
        // (a touch without a pressed button does not).
        bool isSliderHovered() const;

        juce::Component::SafePointer<juce::Slider> slider;
        bool hoverText = true;
        const bool attached = true;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SliderLabel)
        JUCE_DECLARE_NON_COPYABLE (SliderLabel)
    };

    // The knob's area in a slider of that size.
    static juce::Rectangle<int> getKnobArea (int width, int height);

    // The knob position (see the header comment).
    static float getKnobPosition (double value, double minimum, double maximum, double skew);

    static bool isBipolar (double minimum, double maximum) { return -minimum == maximum; }

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& s) override;
    juce::Label* createSliderTextBox (juce::Slider& s) override;
    juce::Font getLabelFont (juce::Label& label) override;
};

} // namespace nodalis
