#pragma once

// ScriptCreatedComponentWrappers::SliderWrapper: a script slider shown as a
// VaSlider. The wrapper configures the widget from the slider's properties
// (range and mode, style and text box, filmstrip, colours, sensitivity,
// tooltip, the modifier table from the script's "setModifiers" object) and
// shows the value popup while the user drags; the widget writes the user's
// values to the script processor itself (as a module-connected control of
// the component's index).
//
// Range: "TempoSync" gives 0 ... 23 (within "min" and "max") in steps of 1.
// Any other mode with "min" >= "max", "stepSize" <= 0, or a bound beyond
// +-10^7 gives a disabled 0 ... 1 widget (it stays disabled until the range
// is valid again); a valid one takes "min", "max" and "stepSize", the
// skew that puts "middlePosition" (strictly inside the range) at the
// centre, and in "Linear" mode the "suffix". A "defaultValue" within the
// script's "min" and "max" is the double-click value.
//
// Value popup ("showValuePopup"): "Above", "Below" (and any other text),
// "Left", "Right" or "No"; bar styles show it in fixed light colours, the
// others in the slider's own (the popup's engine colour ids).
//
// Threads: the message thread.

#include "scripting/content/components/controls/ScriptSlider.h"
#include "ui/controls/VaSlider.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor
{
namespace ScriptCreatedComponentWrappers
{

class SliderWrapper : public ScriptCreatedComponentWrapper,
                      public juce::Slider::Listener
{
public:
    SliderWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptSlider* slider, int index);
    ~SliderWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    void updateValue (const juce::var& newValue) override;
    juce::Point<int> getValuePopupPosition (juce::Rectangle<int> componentBoundsInContent) const override;
    juce::String getTextForValuePopup() override;

    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    // The outline colour of a hidden text box.
    static constexpr juce::uint32 hiddenTextBoxOutlineColour = 0x00000000;

    // The popup colours of the bar styles: background, item, second item,
    // text.
    static constexpr juce::uint32 barPopupColours[4] = { 0xffcccccc, 0xff222222, 0xff111111, 0xffcccccc };

    // Reads a modifier object into the table (a key missing takes the
    // widget's first default mask alone).
    static void readModifiers (SliderWithShiftTextBox& s, const juce::var& modifiers);

private:
    VaSlider* getSlider() const;
    ScriptingApi::Content::ScriptSlider* getScriptSlider() const;
    juce::var property (const char* id) const;

    void updateRange();
    void updateStyle();
    void updateColours();
    void updateFilmstrip();
    void updateSensitivity();
    void updateTooltip();

    void refreshWidgetValue();
    void updateEditable();

    juce::String lastFilmstripName;
    int lastNumStrips = 0;
    double lastScaleFactor = 1.0;
    bool hasInvalidRange = false;

    JUCE_DECLARE_NON_COPYABLE (SliderWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace vantor
