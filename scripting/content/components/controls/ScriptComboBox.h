#pragma once

// ScriptingApi::Content::ScriptComboBox ("ScriptComboBox"): a drop-down
// list. Its items are the lines of "items"; its value is the 1-based number
// of the chosen item (0 for none). Its 7 properties (indexes 27 to 33:
// "items", the priority id, "fontName", "fontSize", "fontStyle",
// "enableMidiLearn", "popupAlignment", "useCustomPopup") are stored for the
// widget; "max" follows the number of items ("min", "max" and
// "isPluginParameter" are deactivated). A new combo box is 128 x 32 with
// "min" 1 and "defaultValue" 1.
//
// The item list: "items" split at "\n" (a "\r" before it stays in the
// item), without empty and blank entries. "addItem" appends a line of at
// most 128 characters. "getItemText" answers the chosen item's text ("" for
// 0, "No options" outside the list; with "useCustomPopup" header ("**") and
// separator ("___") entries do not count, and an item "Group::Name" reads
// "Name"). The host's item names are the lines of "items" however they end.
//
// Threads: as the base (ScriptComponent.h).

#include "scripting/content/ScriptComponent.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptComboBox : public Content::ScriptComponent
{
public:
    ScriptComboBox (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);

    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    ValueToTextConverter getHostTextConverter() const override;
    void resetValueToDefault() override;

    // A stored number rounded and clamped to 1 ... the number of items (1
    // without items); one that is not finite (NaN, infinities, a text that
    // is no number) reads as the default. A stored array or object stays as
    // it is.
    juce::var getRestoredValue (const juce::var& stored) const override;

    // 1 ... the number of selectable items (1 without items).
    std::optional<juce::Range<double>> getValueRange() const override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    bool isAutomatable() const override { return true; }
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;
    void hideDefaultProperties() override;
    juce::Array<std::pair<int, juce::var>> getLinkResetList() const override;

    // The item list (see the header comment).
    juce::StringArray getItemList() const;

    void addItem (const juce::String& newName);
    juce::String getItemText() const;

    // The items a value picks from: the item list, without the header and
    // separator entries with "useCustomPopup".
    juce::StringArray getSelectableItems() const;

    JUCE_DECLARE_NON_COPYABLE (ScriptComboBox)
};

} // namespace ScriptingApi
} // namespace vantor
