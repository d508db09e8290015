#pragma once

// ScriptCreatedComponentWrappers::ComboBoxWrapper: a script combo box shown
// as a VaComboBox. Items get the ids 1, 2, ...; the selected id is the
// script value (0 shows the "text" property). The font properties go to the
// wrapper's own popup look-and-feel (which no widget draws with yet; the box
// lays itself out again). Only single property changes and the set-up pass
// reach the widget: re-applying all properties does nothing.
//
// Threads: the message thread.

#include "scripting/content/components/controls/ScriptComboBox.h"
#include "ui/controls/VaComboBox.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor::ScriptCreatedComponentWrappers
{

class ComboBoxWrapper : public ScriptCreatedComponentWrapper,
                        public juce::ComboBox::Listener
{
public:
    ComboBoxWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptComboBox* box, int index);
    ~ComboBoxWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override {}
    void updateValue (const juce::var& newValue) override;

    void comboBoxChanged (juce::ComboBox*) override {}

    PopupLookAndFeel& getPopupLookAndFeel() noexcept { return popupLookAndFeel; }

private:
    VaComboBox* getComboBox() const;
    juce::var property (const char* id) const;
    void updateItems();
    void updateFont();

    PopupLookAndFeel popupLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (ComboBoxWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
