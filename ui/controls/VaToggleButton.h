#pragma once

// MomentaryToggleButton: a toggle button that, when momentary, is on only
// while it is held down (on at the press, off at the release, each with a
// notification).
//
// VaToggleButton: the engine's on/off button for one module attribute. A
// click writes 1 or 0 as one undoable change (nothing when the module is
// gone); a macro slot that holds the attribute (not read-only) is set to
// 127 or 0. Following the attribute never reaches buttonClicked. A press
// with another button than the left one opens the learn menu and does not
// toggle; touch devices open it on a long press. The floating-tile popup
// arrives with the floating tiles.
//
// Threads: the message thread.

#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/TouchAndHoldComponent.h"

namespace vantor
{

class MomentaryToggleButton : public juce::ToggleButton
{
public:
    explicit MomentaryToggleButton (const juce::String& name = {}) : juce::ToggleButton (name) {}

    void setIsMomentary (bool shouldBeMomentary) noexcept { isMomentary = shouldBeMomentary; }
    bool isMomentaryButton() const noexcept { return isMomentary; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    bool isMomentary = false;
};

class VaToggleButton : public MomentaryToggleButton,
                       public juce::Button::Listener,
                       public MacroControlledObject,
                       public TouchAndHoldComponent
{
public:
    explicit VaToggleButton (const juce::String& name = {});
    ~VaToggleButton() override;

    void setup (Processor* p, int parameterIndex, const juce::String& parameterName) override;
    void updateValue (juce::NotificationType n) override;
    juce::NormalisableRange<double> getRange() const override { return { 0.0, 1.0, 1.0, 1.0 }; }
    ValueToTextConverter getValueToTextConverter() const override;

    void buttonClicked (juce::Button*) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void resized() override;

    void touchAndHold (juce::Point<int>) override { showLearnMenu(); }

    // Owns and uses the look-and-feel (a filmstrip), replacing the one it
    // owned.
    void setLookAndFeelOwned (juce::LookAndFeel* laf);
    juce::LookAndFeel* getOwnedLookAndFeel() const noexcept { return filmstripLookAndFeel.get(); }

private:
    juce::NotificationType notificationType = juce::dontSendNotification;
    std::unique_ptr<juce::LookAndFeel> filmstripLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VaToggleButton)
};

} // namespace vantor
