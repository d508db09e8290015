#pragma once

// VaSlider: the engine's knob or slider for one module attribute.
//
// Modes (setMode): 0 Frequency, 1 Decibel, 2 Time, 3 TempoSync, 4 Linear,
// 5 Discrete, 6 Pan, 7 NormalizedPercentage; 8 means none chosen yet. Each
// mode has its range and suffix (getRangeForMode, getSuffixForMode) and
// keeps the last value shown in it, so switching back restores it.
//
// Writing: with sendValueOnDrag (the default) every value change of a drag
// sets the attribute directly (no undo entry); the drag's end makes one
// undoable change from the value at its start to the end value. Without it
// only the drag's end writes. A macro slot that holds the attribute (not
// read-only) follows the slider at 127 x its normalised value. In macro
// learn mode the first change hands the attribute to the waiting slot and
// writes nothing.
//
// Mouse: the modifier actions of SliderWithShiftTextBox first (shift-click
// text box, right-click menu, double-click reset); touch devices open the
// menu on a long press.
//
// Threads: the message thread.

#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/SliderWithShiftTextBox.h"
#include "ui/controls/TouchAndHoldComponent.h"

#include <array>
#include <limits>

namespace vantor
{

class VaSlider : public juce::Slider,
                 public SliderWithShiftTextBox,
                 public MacroControlledObject,
                 public juce::Slider::Listener,
                 public TouchAndHoldComponent
{
public:
    enum Mode
    {
        Frequency = 0,
        Decibel,
        Time,
        TempoSync,
        Linear,
        Discrete,
        Pan,
        NormalizedPercentage,
        numModes
    };

    explicit VaSlider (const juce::String& name = {});
    ~VaSlider() override;

    //==========================================================================
    void setup (Processor* p, int parameterIndex, const juce::String& parameterName) override;
    void updateValue (juce::NotificationType n) override;
    juce::NormalisableRange<double> getRange() const override { return sliderRange; }
    ValueToTextConverter getValueToTextConverter() const override;

    //==========================================================================
    // Ignored when unchanged: the mode's range, suffix and stored value.
    void setMode (int newMode);

    // The mode, then its range from min to max with that step and middle.
    void setMode (int newMode, double min, double max, double middle = std::numeric_limits<double>::max(),
                  double stepSize = std::numeric_limits<double>::max());

    int getMode() const noexcept { return mode; }

    // The range min ... max with the interval (0.01 for the largest double)
    // and, unless middle is the largest double, the skew that puts middle
    // at the centre.
    void setRangeWithMiddle (double min, double max, double interval, double middle);

    static juce::NormalisableRange<double> getRangeForMode (int mode);
    static juce::String getSuffixForMode (int mode, double panValue);

    // ln 0.5 / ln ((middle - start) / (end - start)); 1 unless
    // start < middle < end.
    static double getSkewFactorFromMidPoint (double start, double end, double middle);
    static double getRangeMidPoint (const juce::NormalisableRange<double>& range);

    void setSendValueOnDrag (bool shouldSend) noexcept { sendValueOnDrag = shouldSend; }
    void setLookAndFeelOwned (juce::LookAndFeel* laf);

    double getModeValue (int m) const noexcept { return juce::isPositiveAndBelow (m, (int) numModes) ? modeValues[(size_t) m] : 0.0; }

    //==========================================================================
    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void resized() override;

    void touchAndHold (juce::Point<int>) override { showLearnMenu(); }

    // The shift-click text box (not the slider's own text box).
    using SliderWithShiftTextBox::showTextBox;
    void onTextValueChange (double newValue) override;

protected:
    void showContextMenu() override { showLearnMenu(); }

private:
    int mode = numModes;
    std::array<double, numModes> modeValues {};
    double dragStartValue = 0.0;
    juce::NormalisableRange<double> sliderRange { 0.0, 1.0, 0.0, 1.0 };
    bool sendValueOnDrag = true;
    std::unique_ptr<juce::LookAndFeel> filmstripLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VaSlider)
};

} // namespace vantor
