#pragma once

// ScriptCreatedComponentWrappers::ButtonWrapper: a script button shown as a
// VaToggleButton, kept in step with its properties (text, tooltip, colours,
// filmstrip, radio group, momentary, set-value-on-click, MIDI learn, mouse
// cursor). The widget writes the user's clicks to the script processor
// itself. "saveInPreset" and "enableMidiLearn" both set whether the widget
// offers MIDI learn; the later one applied decides (in the set-up pass
// "enableMidiLearn"). A filmstrip is built again whenever its image, strip
// count or scale changes ("isVertical" alone does not rebuild it).
//
// Threads: the message thread.

#include "scripting/content/components/controls/ScriptButton.h"
#include "ui/controls/VaToggleButton.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor::ScriptCreatedComponentWrappers
{

class ButtonWrapper : public ScriptCreatedComponentWrapper,
                      public juce::Button::Listener
{
public:
    ButtonWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptButton* button, int index);
    ~ButtonWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    void updateValue (const juce::var& newValue) override;

    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override {}

    // The JUCE cursor a "mouseCursor" text names (another text: the normal
    // cursor).
    static juce::MouseCursor::StandardCursorType getCursorType (const juce::String& name);

private:
    VaToggleButton* getButton() const;
    juce::var property (const char* id) const;
    void updateColours();
    void updateFilmstrip();

    JUCE_DECLARE_NON_COPYABLE (ButtonWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
