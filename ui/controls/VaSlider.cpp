/*
 * Implements a slider that edits one module attribute, with a range, suffix and text format chosen
 * by its mode. Values from the module enter silently through updateValue. User changes come back
 * through the slider's own listener callbacks: the drag start stores the old value, value changes
 * update the macro slot and the attribute, and the drag end writes one undoable change. setMode
 * must precede setRangeWithMiddle when both are used, since it puts the mode's standard range in
 * place.
 */
#include "ui/controls/VaSlider.h"

#include "frontend/controller/MainController.h"
#include "ui/controls/ParameterTextHelpers.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace vantor
{

namespace
{

// Decibel, Linear, Discrete and the unset mode have no named functions; null tells
// getValueToTextConverter to keep only step size and suffix.
const char* getFunctionNameForMode (int mode)
{
    switch (mode)
    {
        case VaSlider::Frequency: return "Frequency";
        case VaSlider::Time: return "Time";
        case VaSlider::TempoSync: return "TempoSync";
        case VaSlider::Pan: return "Pan";
        case VaSlider::NormalizedPercentage: return "NormalizedPercentage";
        default: return nullptr;
    }
}

void setEngineColours (juce::Component& c)
{
    c.setColour (componentFillTopColourId, juce::Colour (0x66333333));
    c.setColour (componentFillBottomColourId, juce::Colour (0xfb111111));
    c.setColour (componentOutlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
}

} // namespace

VaSlider::VaSlider (const juce::String& name)
    : juce::Slider (name)
{
    SliderWithShiftTextBox::init (this);
    addChildComponent (getNumberTag());
    setScrollWheelEnabled (true);
    addListener (this);
    setWantsKeyboardFocus (false);

    setEngineColours (*this);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090ffb1));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
}

// The look-and-feel is detached here because filmstripLookAndFeel, which may own it, is destroyed
// before the Slider base.
VaSlider::~VaSlider()
{
    abortTouch();
    removeListener (this);
    setLookAndFeel (nullptr);
}

void VaSlider::setup (Processor* p, int index, const juce::String& parameterName)
{
    MacroControlledObject::setup (p, index, parameterName);

    useGlobalLookAndFeel (*this, p);
    GlobalVantorLookAndFeel::setDefaultColours (*this);
    // Values remembered for the previous attribute must not come back on a mode switch.
    modeValues.fill (0.0);

    // The empty modifier keys turn off JUCE's reset by a single click with a modifier, which is
    // alt by default.
    if (p != nullptr && index != -1)
        setDoubleClickReturnValue (true, p->getDefaultValue (index), juce::ModifierKeys());

    setName (parameterName);
}

void VaSlider::updateValue (juce::NotificationType)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    setEnabled (! isLocked());
    const auto value = (double) p->getAttribute (parameterIndex);

    // The unset mode equals numModes, one past the end of the array, so it has no slot to store
    // into.
    if (juce::isPositiveAndBelow (mode, (int) numModes))
        modeValues[(size_t) mode] = value;

    // The two-value style keeps its state in the minimum and maximum thumbs, and JUCE does not
    // allow setValue for it.
    if (getSliderStyle() != juce::Slider::TwoValueHorizontal)
        setValue (value, juce::dontSendNotification);
}

ValueToTextConverter VaSlider::getValueToTextConverter() const
{
    ValueToTextConverter c;
    c.active = true;
    c.stepSize = sliderRange.interval;
    c.suffix = getTextValueSuffix();

    if (auto* functionName = getFunctionNameForMode (mode))
        c.setFunctionsFromName (functionName);

    return c;
}

//==============================================================================
double VaSlider::getSkewFactorFromMidPoint (double start, double end, double middle)
{
    // A centre on or outside the bounds has no skew that puts it there.
    if (! (start < middle && middle < end))
        return 1.0;

    // Solves p ^ skew = 0.5 for the middle's proportion p. For 0 to 20000 with middle 1000, p is
    // 0.05 and the skew about 0.231.
    return std::log (0.5) / std::log ((middle - start) / (end - start));
}

// Inverts getSkewFactorFromMidPoint: a skew of about 0.231 on 0 to 20000 gives back 1000, and a
// skew of 1 gives the arithmetic mean.
double VaSlider::getRangeMidPoint (const juce::NormalisableRange<double>& range)
{
    return range.start + (range.end - range.start) * std::pow (2.0, -1.0 / range.skew);
}

juce::NormalisableRange<double> VaSlider::getRangeForMode (int m)
{
    auto withMiddle = [] (double start, double end, double interval, double middle)
    {
        return juce::NormalisableRange<double> (start, end, interval, getSkewFactorFromMidPoint (start, end, middle));
    };

    switch (m)
    {
        case Frequency: return withMiddle (20.0, 20000.0, 1.0, 1500.0);
        case Decibel: return withMiddle (-100.0, 0.0, 0.1, -18.0);
        case Time: return withMiddle (0.0, 20000.0, 1.0, 1000.0);
        case TempoSync: return { 0.0, 23.0, 1.0, 1.0 };
        case Linear: return { 0.0, 1.0, 0.01, 1.0 };
        case Discrete: return { 0.0, 1.0, 1.0, 1.0 };
        case Pan: return { -100.0, 100.0, 1.0, 1.0 };
        case NormalizedPercentage: return { 0.0, 1.0, 0.01, 1.0 };
        // Also serves the unset mode; an interval of 0 means no snapping.
        default: return { 0.0, 1.0, 0.0, 1.0 };
    }
}

juce::String VaSlider::getSuffixForMode (int m, double panValue)
{
    switch (m)
    {
        case Frequency: return " Hz";
        case Decibel: return " dB";
        case Time: return " ms";
        case Pan: return panValue > 0.0 ? "R" : "L";
        case NormalizedPercentage: return "%";
        default: return {};
    }
}

void VaSlider::setMode (int newMode)
{
    if (newMode == mode)
        return;

    mode = newMode;
    sliderRange = getRangeForMode (mode);
    setTextValueSuffix (getSuffixForMode (mode, modeValues[(size_t) Pan]));
    setRange (sliderRange.start, sliderRange.end, sliderRange.interval);
    setSkewFactor (sliderRange.skew, false);

    // Comes after the range because setValue limits to the range in force. A mode not used so far
    // holds 0, so Frequency then starts at 20.
    if (juce::isPositiveAndBelow (mode, (int) numModes))
        setValue (modeValues[(size_t) mode], juce::dontSendNotification);

    repaint();
}

// Note that step and middle change places in the inner call. The attribute is read again at the
// end because setMode may have cut the shown value: 30000 in Time mode becomes 20000 until a wider
// range is set.
void VaSlider::setMode (int newMode, double min, double max, double middle, double stepSize)
{
    setMode (newMode);
    setRangeWithMiddle (min, max, stepSize, middle);
    updateValue (juce::sendNotificationAsync);
}

void VaSlider::setRangeWithMiddle (double min, double max, double interval, double middle)
{
    // Matches the header's default arguments, so an omitted middle or step arrives as this value.
    constexpr auto unset = std::numeric_limits<double>::max();

    // A range that is empty or no number keeps the one the slider has.
    if (! (std::isfinite (min) && std::isfinite (max) && min < max))
        return;

    sliderRange = juce::NormalisableRange<double> (min, max, interval == unset ? 0.01 : juce::jmax (0.0, interval));

    // The new range starts with skew 1, so a middle that is unset or outside the bounds gives a
    // linear slider, not the former skew.
    if (middle != unset && min <= middle && middle < max)
        sliderRange.skew = getSkewFactorFromMidPoint (min, max, middle);

    setRange (sliderRange.start, sliderRange.end, sliderRange.interval);
    setSkewFactor (sliderRange.skew, false);
}

void VaSlider::setLookAndFeelOwned (juce::LookAndFeel* laf)
{
    // The new one is in use before the old one goes.
    if (laf != &getLookAndFeel())
    {
        setLookAndFeel (laf);
        sendLookAndFeelChange();
    }

    filmstripLookAndFeel.reset (laf);
}

//==============================================================================
juce::String VaSlider::getTextFromValue (double value)
{
    switch (mode)
    {
        case Pan: return ParameterTextHelpers::panToText (value);
        case Frequency: return ParameterTextHelpers::frequencyToText (value);
        case TempoSync: return ParameterTextHelpers::tempoToText (value);
        case NormalizedPercentage: return ParameterTextHelpers::normalizedPercentageToText (value);
        default: break;
    }

    // Reached only by modes without their own format above; a custom text function has no effect
    // on those four.
    if (textFromValueFunction != nullptr)
        return textFromValueFunction (value);

    const auto decimals = getNumDecimalPlacesToDisplay();
    // The number of decimals follows the interval: a step of 0.1 in Decibel mode shows -18 as
    // "-18.0 dB".
    return (decimals > 0 ? juce::String (value, decimals) : ParameterTextHelpers::roundedText (value)) + getTextValueSuffix();
}

double VaSlider::getValueFromText (const juce::String& text)
{
    switch (mode)
    {
        case Frequency:
            // The unit is matched with its exact case: a number read as 1.5 becomes 1500 with
            // "kHz" and stays 1.5 otherwise.
            return ParameterTextHelpers::textToNumber (text) * (text.contains ("kHz") ? 1000.0 : 1.0);
        case TempoSync: return ParameterTextHelpers::textToTempo (text);
        case NormalizedPercentage: return ParameterTextHelpers::textToNumber (text) / 100.0;
        default: return juce::Slider::getValueFromText (text);
    }
}

//==============================================================================
void VaSlider::sliderDragStarted (juce::Slider*)
{
    // Kept for sliderDragEnded, which needs it as the old value of the undo step.
    dragStartValue = getValue();

    if (isTouchEnabled())
        startTouch ({});
}

void VaSlider::sliderValueChanged (juce::Slider*)
{
    auto* p = getProcessor();

    if (! sendValueOnDrag || p == nullptr)
        return;

    // Limited first because convertTo0to1 expects a value inside the range. This runs before the
    // learn and style checks, so a two-value slider still moves its macro slot.
    setMacroValueIfConnected (sliderRange.convertTo0to1 (juce::jlimit (sliderRange.start, sliderRange.end, getValue())));

    if (checkLearnMode() || getSliderStyle() == juce::Slider::TwoValueHorizontal)
        return;

    if (juce::isPositiveAndBelow (mode, (int) numModes))
        modeValues[(size_t) mode] = getValue();

    p->setAttribute (parameterIndex, (float) getValue(), dispatch::sendNotificationAsync);
}

void VaSlider::sliderDragEnded (juce::Slider*)
{
    abortTouch();
    // The old value is passed explicitly: after a drag from 0.2 to 0.8 the attribute may already
    // hold 0.8, and undo must return to 0.2.
    setAttributeWithUndo ((float) getValue(), true, (float) dragStartValue);
}

void VaSlider::onTextValueChange (double newValue)
{
    // Silent, so that sliderValueChanged does not write the attribute a second time without undo.
    setValue (newValue, juce::dontSendNotification);
    setAttributeWithUndo ((float) newValue);
}

//==============================================================================
void VaSlider::mouseDown (const juce::MouseEvent& e)
{
    // A press used up by a modifier action starts neither a drag nor the hold timer.
    if (performModifierAction (e, false))
        return;

    if (auto* p = getProcessor())
        p->getMainController()->setControlTouched (true);

    checkLearnMode();
    juce::Slider::mouseDown (e);
    // Follows the base call, which triggers sliderDragStarted and its startTouch with an empty
    // position; this restart puts in the real one.
    startTouch (e.getPosition());
}

void VaSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from the press point and overwritten on each move, so only the distance at the
    // moment the timer fires decides. It is updated for a disabled slider too.
    setDragDistance ((float) juce::roundToInt (e.getPosition().getDistanceFrom (e.getMouseDownPosition())));

    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void VaSlider::mouseUp (const juce::MouseEvent& e)
{
    abortTouch();
    juce::Slider::mouseUp (e);
}

void VaSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The base class is not called, so performModifierAction alone handles a double-click.
    performModifierAction (e, true);
}

void VaSlider::resized()
{
    juce::Slider::resized();
    getNumberTag().setBounds (getLocalBounds());
}

} // namespace vantor
