/*
 * Ties a toggle button to one processor attribute in both directions. A click changes the toggle
 * state and reaches buttonClicked, which writes the macro value and then the attribute. A change
 * from the processor comes in through updateValue, which moves the toggle without a notification,
 * so the two paths cannot feed each other.
 */
#include "ui/controls/VaToggleButton.h"

#include "frontend/controller/MainController.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor
{

void MomentaryToggleButton::mouseDown (const juce::MouseEvent& e)
{
    // The JUCE handler is bypassed because its own click handling would flip the state again.
    // setToggleState sends nothing when the state already matches, so one hold gives one on and
    // one off.
    if (isMomentary)
        setToggleState (true, juce::sendNotification);
    else
        juce::ToggleButton::mouseDown (e);
}

void MomentaryToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (isMomentary)
        setToggleState (false, juce::sendNotification);
    else
        juce::ToggleButton::mouseUp (e);
}

//==============================================================================
VaToggleButton::VaToggleButton (const juce::String& name)
    : MomentaryToggleButton (name)
{
    addChildComponent (getNumberTag());
    addListener (this);
    setWantsKeyboardFocus (false);

    setColour (componentFillTopColourId, juce::Colour (0x66333333));
    setColour (componentFillBottomColourId, juce::Colour (0xfb111111));
    setColour (componentOutlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
}

VaToggleButton::~VaToggleButton()
{
    abortTouch();
    removeListener (this);
    // The filmstrip is a member and dies before the Component base, so the button must let go of
    // it first.
    setLookAndFeel (nullptr);
}

void VaToggleButton::setup (Processor* p, int index, const juce::String& parameterName)
{
    MacroControlledObject::setup (p, index, parameterName);

    useGlobalLookAndFeel (*this, p);
    GlobalVantorLookAndFeel::setDefaultColours (*this);
}

void VaToggleButton::updateValue (juce::NotificationType)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    setEnabled (! isLocked());
    // The attribute is a float split at 0.5: 0.5 counts as on, 0.49 as off.
    const bool on = p->getAttribute (parameterIndex) >= 0.5f;

    if (on != getToggleState())
        setToggleState (on, notificationType);
}

ValueToTextConverter VaToggleButton::getValueToTextConverter() const
{
    return ValueToTextConverter::createForItems ({ "Off", "On" });
}

void VaToggleButton::setLookAndFeelOwned (juce::LookAndFeel* laf)
{
    // The new one is in use before the old one goes.
    setLookAndFeel (laf);
    sendLookAndFeelChange();
    filmstripLookAndFeel.reset (laf);
}

void VaToggleButton::buttonClicked (juce::Button*)
{
    if (getProcessor() == nullptr)
        return;

    const bool on = getToggleState();
    // The macro value is written in learn mode too; only the attribute write is held back when
    // checkLearnMode returns true.
    setMacroValueIfConnected (on ? 1.0 : 0.0);

    if (! checkLearnMode())
        setAttributeWithUndo (on ? 1.0f : 0.0f);
}

void VaToggleButton::mouseDown (const juce::MouseEvent& e)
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
    MomentaryToggleButton::mouseDown (e);
}

void VaToggleButton::mouseUp (const juce::MouseEvent& e)
{
    abortTouch();

    // JUCE still reports the released button here. A right press never reached the toggle, so its
    // release must not either.
    if (e.mods.isRightButtonDown())
        return;

    MomentaryToggleButton::mouseUp (e);
}

void VaToggleButton::resized()
{
    MomentaryToggleButton::resized();
    getNumberTag().setBounds (getLocalBounds());
}

} // namespace vantor
