#pragma once

// ScriptingApi::Content::ScriptSliderPack ("ScriptSliderPack"): a row of
// sliders, a complex-data component of the slider-pack kind
// (ComplexDataScriptComponent.h). Its own properties (27 to 33):
// "sliderAmount" (16), "stepSize" (0.01; options "0.01", "0.1", "1.0"),
// "flashActive", "showValueOverlay" (the pack's flags), "SliderPackIndex"
// (the data index), "mouseUpCallback", "stepSequencerMode" (stored for the
// widget). "defaultValue" (1.0), "min" and "max" act on the current pack's
// default value and range (the range end never falls below its start); a
// "sliderAmount" below 1 leaves the pack as it is (the property is still
// stored); "parameterId" is not written at all. A new pack is 200 x 100.
//
// Its value follows the data: getValue (and "getDataAsBuffer") gives the
// pack's value buffer itself (later edits show in it until the pack takes a
// new buffer); setValue with an array gives the pack a copy of it (its
// length becomes the slider count), with a buffer that very buffer. Every
// content change of the pack that reaches the component through the pack's
// updater sets the component's value to the changed index (-1: all) and
// runs the module's control handler with it; on an audio thread the handler
// hands it over to the script thread as for every component. "setAllValues"
// with the callback flag off ("setAllValueChangeCausesCallback") posts only
// a display index -1; "setSliderAtIndex" never calls back (its value is the
// index, with the flag on the index is posted as display index). The saved
// value is the last index (or what setValue gave), the values go as "data".
//
// Threads: as the base. The content-change handler runs where the pack's
// updater delivers (the editing thread or the message thread's tick); it
// sets a number and calls the control handler, so it neither allocates
// nor waits on an audio thread. The widths are set by the script and read
// by the widget under the pack's own lock.

#include "scripting/content/components/ComplexDataScriptComponent.h"

#include <atomic>

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptSliderPack : public Content::ComplexDataScriptComponent
{
public:
    enum Properties
    {
        sliderAmount = ScriptComponent::numProperties,
        stepSize,
        flashActive,
        showValueOverlay,
        sliderPackIndex,
        mouseUpCallback,
        stepSequencerMode
    };

    ScriptSliderPack (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptSliderPack() override;

    int dataIndexProperty() const override { return sliderPackIndex; }

    // A SliderPackWrapper (ui/interface/controls/SliderPackWrapper.h).
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;

    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void resetValueToDefault() override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;
    void changed() override;
    juce::var getSavedValue() const override { return ScriptComponent::getValue(); }
    void onComplexDataEvent (EventType type, juce::var value) override;

    void setSliderAtIndex (int index, float value);

    // Throws the value buffer's index error for a negative index.
    double getSliderValueAt (int index);
    void setAllValues (const juce::var& value);
    void setAllValuesWithUndo (const juce::var& value);
    int getNumSliders() const;
    void setWidthArray (const juce::var& widths);
    void setAllValueChangeCausesCallback (bool shouldCallBack) noexcept { allValueChangeCausesCallback.store (shouldCallBack); }
    void setUsePreallocatedLength (int length);

    juce::Array<juce::var> getWidths() const;

private:
    mutable juce::CriticalSection widthLock;
    juce::Array<juce::var> widths;
    std::atomic<bool> allValueChangeCausesCallback { true };

    JUCE_DECLARE_NON_COPYABLE (ScriptSliderPack)
};

} // namespace ScriptingApi
} // namespace vantor
