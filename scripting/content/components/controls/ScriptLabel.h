#pragma once

// ScriptingApi::Content::ScriptLabel ("ScriptLabel"): a line or block of
// text that the script sets and the user may edit. Its value is its text:
// getValue reads "text", setValue writes it (only a text; numbers, bools
// and objects are ignored), and the saved value is the text. Its 7
// properties (indexes 27 to 33: "fontName", "fontSize", "fontStyle",
// "alignment", "editable", "multiline", "updateEachKey") are stored for the
// widget. A new label is 128 x 28, shows its name, is not saved
// ("saveInPreset" false), has no background or item colour and a white
// text; "isPluginParameter", "defaultValue", "min", "max" and
// "automationID" are deactivated. "setEditable" works only during onInit;
// isEnabled needs "editable" as well as "enabled". A restore without a
// stored value, and a reset, empty the text.
//
// Threads: as the base (ScriptComponent.h); the widget update that setValue
// asks for may come from any thread.

#include "scripting/content/ScriptComponent.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptLabel : public Content::ScriptComponent
{
public:
    ScriptLabel (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // Connected to a module attribute that has a range (its value drives
    // it): a stored text whose number lies outside the range reads as the
    // text of the nearest end ("1e30" as "1" for a gain), and a stored
    // number is clamped; any other text stays as it was saved (its number,
    // 0 for a text that is none, reaches the module within the range,
    // Content::restoreAllControlsFromPreset). Not connected: as saved.
    juce::var getRestoredValue (const juce::var& stored) const override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void resetValueToDefault() override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    bool isEnabled() const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;
    void hideDefaultProperties() override;
    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

    JUCE_DECLARE_NON_COPYABLE (ScriptLabel)
};

} // namespace ScriptingApi
} // namespace vantor
