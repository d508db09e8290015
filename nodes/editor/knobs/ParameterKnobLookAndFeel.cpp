/*
 * Draws the parameter knob and supplies the label under it. A repaint reaches drawRotarySlider,
 * which turns the parameter's displayed value into a position with getKnobPosition and hands it to
 * the vector knob. The label switches between name and value text in updateText, which its mouse
 * handlers call. Both the drawing and the label ask the desktop's mouse sources for the hover
 * state instead of keeping one of their own.
 */
#include "nodes/editor/knobs/ParameterKnobLookAndFeel.h"

#include "nodes/editor/knobs/ParameterSlider.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace nodalis
{

//==============================================================================
ParameterKnobLookAndFeel::SliderLabel::SliderLabel (juce::Slider& s) : slider (&s)
{
    // The name is read in a later message, so one given to the slider after its text box was made
    // is still shown. Label and slider may both be gone by then, hence the weak reference to the
    // first and the safe pointer to the second.
    juce::WeakReference<SliderLabel> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* l = safeThis.get())
            if (l->slider != nullptr)
                l->setText (l->slider->getName(), juce::dontSendNotification);
    });
}

ParameterKnobLookAndFeel::SliderLabel::~SliderLabel() = default;

bool ParameterKnobLookAndFeel::SliderLabel::isSliderHovered() const
{
    if (slider == nullptr)
        return false;

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        // The label is itself a child of the slider, so the mouse over the text counts as over the
        // knob.
        if (under == nullptr || (under != slider.getComponent() && ! slider->isParentOf (under)))
            continue;

        if (source.isTouch() && ! source.isDragging())
            continue;

        return true;
    }

    return false;
}

void ParameterKnobLookAndFeel::SliderLabel::updateText()
{
    if (! attached || slider == nullptr)
        return;

    if (! hoverText || ! isSliderHovered())
    {
        setText (slider->getName(), juce::dontSendNotification);
        repaint();
        return;
    }

    auto x = slider->getValue();

    if (auto* ps = dynamic_cast<ParameterSlider*> (slider.getComponent()))
    {
        if (auto* p = ps->getParameter())
        {
            const auto live = p->getValue();

            // Brings the knob to the live value without notifying listeners, so the update is not
            // taken for a user's edit. NaN compares unequal to everything, which is why the finite
            // test is needed as well.
            if (live != x && std::isfinite (live))
                ps->setValue (live, juce::dontSendNotification);

            if (! ps->isEnabled())
                x = live;
        }
    }

    setText (slider->getTextFromValue (x), juce::dontSendNotification);
    repaint();
}

void ParameterKnobLookAndFeel::SliderLabel::mouseEnter (const juce::MouseEvent& e)
{
    NiceLabel::mouseEnter (e);
    updateText();
}

void ParameterKnobLookAndFeel::SliderLabel::mouseExit (const juce::MouseEvent& e)
{
    NiceLabel::mouseExit (e);
    // Moving from the label onto the knob also ends up here, but the value text stays, because
    // isSliderHovered counts the slider itself.
    updateText();
}

void ParameterKnobLookAndFeel::SliderLabel::resized()
{
    NiceLabel::resized();

    // Setting a label's text closes its open editor, so the name is put back only while nobody is
    // typing.
    if (getCurrentTextEditor() == nullptr && slider != nullptr)
        setText (slider->getName(), juce::dontSendNotification);
}

void ParameterKnobLookAndFeel::SliderLabel::editorShown (juce::TextEditor* editor)
{
    hoverText = false;
    NiceLabel::editorShown (editor);

    if (editor == nullptr || slider == nullptr)
        return;

    editor->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    editor->setJustification (juce::Justification::centred);
    // The label may be showing the name at this point, so the text to edit is taken from the
    // slider.
    editor->setText (slider->getTextFromValue (slider->getValue()), juce::dontSendNotification);
    editor->selectAll();
    editor->setBounds (getLocalBounds());
}

void ParameterKnobLookAndFeel::SliderLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // The base class may close and delete the editor here, so it must not be used afterwards.
    NiceLabel::textEditorReturnKeyPressed (editor);
    hoverText = true;
}

//==============================================================================
juce::Rectangle<int> ParameterKnobLookAndFeel::getKnobArea (int width, int height)
{
    // A slider of 100 x 76 gives x = 26 and y = 3. Below a height of 48 the square keeps its size
    // and moves up: a height of 40 gives y = -8 / 2 + 3 = -1.
    return { (width - 48) / 2, (juce::jmin (height, 48) - 48) / 2 + 3, 48, 48 };
}

float ParameterKnobLookAndFeel::getKnobPosition (double value, double minimum, double maximum, double skew)
{
    const auto span = maximum - minimum;
    // Divided before the span is tested: a span of 0 gives infinity or NaN in floating point, and
    // the test below turns both away.
    const auto ratio = (value - minimum) / span;

    // An empty range or a value that gives no number: the start.
    if (! (span > 0.0) || std::isnan (ratio))
        return 0.0f;

    // The value limited to the range before the skew: a value below the
    // minimum stays at the start for every skew (an even power would turn
    // it positive), and the single-precision cast stays in range.
    const auto k = std::isfinite (skew) && skew > 0.0 ? juce::jlimit (0.001, 100.0, skew) : 1.0;
    // With a range of 0 to 20 and a skew of 0.5, the value 5 has the ratio 0.25 and the position
    // 0.5; the value 30 is limited to the ratio 1 and draws at the end.
    auto n = std::pow ((float) juce::jlimit (0.0, 1.0, ratio), (float) k);

    if (n < 0.0f)
        n = 0.0f;

    if (n > 1.0f)
        n = 1.0f;

    // Zero, subnormal, infinite or NaN: the start.
    return std::isnormal (n) ? n : 0.0f;
}

void ParameterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                 juce::Slider& s)
{
    // Any other slider, or one without a parameter, is left undrawn. The position passed in by
    // JUCE is ignored in favour of the parameter's own value.
    auto* ps = dynamic_cast<ParameterSlider*> (&s);

    if (ps == nullptr || ps->getParameter() == nullptr)
        return;

    const auto n = getKnobPosition (ps->getValueToDisplay(), s.getMinimum(), s.getMaximum(), s.getSkewFactor());
    const auto bipolar = isBipolar (s.getMinimum(), s.getMaximum());
    const auto area = getKnobArea (s.getWidth(), s.getHeight()).toFloat();

    auto down = false;
    auto hover = false;

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        // Null when the source is over none of the components; isParentOf answers that with false.
        auto* under = source.getComponentUnderMouse();

        // Pressed needs the mouse on the slider itself, while the hover test below also accepts
        // its children, such as the label.
        if (under == &s && source.isDragging())
            down = true;

        if ((under == &s || s.isParentOf (under)) && (source.isDragging() || ! source.isTouch()))
            hover = true;
    }

    if (! hover)
        hover = (bool) ps->getParameterTree()["Automated"];

    drawVectorRotaryKnob (g, area, n, bipolar, hover, down, s.isEnabled(), n);
}

juce::Label* ParameterKnobLookAndFeel::createSliderTextBox (juce::Slider& s)
{
    // The slider that asked for the text box takes ownership of the label.
    auto* label = new SliderLabel (s);
    label->setJustificationType (juce::Justification::centred);

    // A colour set on the slider itself wins over the one of this look.
    const auto c = s.isColourSpecified (juce::Slider::textBoxTextColourId) ? s.findColour (juce::Slider::textBoxTextColourId)
                                                                          : findColour (juce::Slider::textBoxTextColourId);
    const auto signal = juce::Colour (vantor::GlobalSignalColour);

    label->setColour (juce::Label::textColourId, c);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // The editor gets the same text colour and clear background as the label, so the text looks
    // alike while it is edited.
    label->setColour (juce::TextEditor::textColourId, c);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::highlightColourId, signal.withAlpha (0.5f));
    label->setColour (juce::TextEditor::focusedOutlineColourId, signal);
    label->setColour (juce::Label::outlineWhenEditingColourId, signal);
    return label;
}

juce::Font ParameterKnobLookAndFeel::getLabelFont (juce::Label&)
{
    return vantor::getLatoBold (14.0f);
}

} // namespace nodalis
