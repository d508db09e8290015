#pragma once

// ScriptingApi::Content::ScriptButton ("ScriptButton"): every toggle and
// push button of a scripted interface; its value is the state (0 off, 1
// on). Its 9 properties (indexes 27 to 35: "filmstripImage", "numStrips"
// (the text "2"), "isVertical", "scaleFactor", "radioGroup", "isMomentary"
// (the integer 0), "enableMidiLearn", "setValueOnClick", "mouseCursor")
// are stored for the widget; "min", "max" and "isPluginParameter" are
// deactivated. A new button is 128 x 28. "setPopupData" (data, [x, y, w,
// h]) keeps what a popup of the widget shows; a position that is no
// four-element array stores the data and then throws a script error. The
// host shows "Off" and "On"; a reset sets the integer part of
// "defaultValue".
//
// Threads: as the base (ScriptComponent.h); the popup data and position are
// set by the script and read by the widget under the button's own lock.

#include "scripting/content/ScriptComponent.h"
#include "scripting/content/components/ComponentTypeHelpers.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptButton : public Content::ScriptComponent
{
public:
    ScriptButton (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptButton() override;

    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    ValueToTextConverter getHostTextConverter() const override;
    void resetValueToDefault() override;

    // 1 for a stored number above 0.5, else 0; one that is not finite (NaN,
    // infinities, a text that is no number) reads as the default. A stored
    // array or object stays as it is.
    juce::var getRestoredValue (const juce::var& stored) const override;

    // 0 ... 1.
    std::optional<juce::Range<double>> getValueRange() const override { return juce::Range<double> (0.0, 1.0); }
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    bool isAutomatable() const override { return true; }
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;
    void hideDefaultProperties() override;

    // What "setPopupData" stored.
    juce::var getPopupData() const;
    juce::Rectangle<int> getPopupPosition() const;

    ImagePool::ManagedPtr getFilmstripImage() const { return filmstrip.get(); }

private:
    mutable juce::CriticalSection popupLock;
    juce::Rectangle<int> popupPosition;
    juce::var popupData;

    ComponentTypeHelpers::FilmstripImage filmstrip;

    JUCE_DECLARE_NON_COPYABLE (ScriptButton)
};

} // namespace ScriptingApi
} // namespace vantor
