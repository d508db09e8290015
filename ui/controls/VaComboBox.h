#pragma once

// VaComboBox: the engine's item list for one module attribute (the item id
// is the value; ids start at 1; following the attribute selects the id
// nearest to its value, and nothing for a value below 0.5). A selection writes its id as one undoable
// change; id 0 (nothing selected) writes nothing. A macro slot that holds
// the attribute (not read-only) follows at 127 x the normalised id. A press
// with another button than the left one opens the learn menu; touch devices
// open it on a long press. Marked-up item texts build sub-menus (see
// SubmenuComboBox).
//
// Threads: the message thread.

#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/SubmenuComboBox.h"
#include "ui/controls/TouchAndHoldComponent.h"

namespace vantor
{

class VaComboBox : public SubmenuComboBox,
                   public juce::ComboBox::Listener,
                   public MacroControlledObject,
                   public TouchAndHoldComponent
{
public:
    explicit VaComboBox (const juce::String& name = {});
    ~VaComboBox() override;

    void setup (Processor* p, int parameterIndex, const juce::String& parameterName) override;
    void updateValue (juce::NotificationType n) override;

    // 1 to the number of items (at least 1 to 2, so that the range is never
    // empty), interval 1.
    juce::NormalisableRange<double> getRange() const override;

    // "Nothing" for 0, then the item texts.
    ValueToTextConverter getValueToTextConverter() const override;

    void comboBoxChanged (juce::ComboBox* box) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

    void touchAndHold (juce::Point<int>) override { showLearnMenu(); }

private:
    juce::Font font { 13.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VaComboBox)
};

} // namespace vantor
