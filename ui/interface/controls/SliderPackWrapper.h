#pragma once

// ScriptCreatedComponentWrappers::SliderPackWrapper: a script slider pack
// shown as a SliderPack editor (ui/editors/SliderPack.h) on the component's
// current slider-pack data. "min", "max" and "stepSize" set the data's
// range and step (not while the component is connected to a module, which
// owns the range; "max" below "min" gives the range [min, min]);
// "flashActive" and "showValueOverlay" the data's switches;
// "mouseUpCallback" and "stepSequencerMode" the editor's modes; "tooltip"
// its tooltip; "bgColour", "itemColour", "itemColour2" and "textColour" its
// colour ids backgroundColourId, thumbColourId, textBoxOutlineColourId and
// trackColourId; the script's width array ("setWidthArray") its bar
// boundaries. The editor draws through the wrapper's local script
// look-and-feel, else the controller's global one, when these implement the
// slider pack's hooks.
//
// Threads: the message thread.

#include "scripting/content/components/controls/ScriptSliderPack.h"
#include "ui/editors/SliderPack.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor::ScriptCreatedComponentWrappers
{

class SliderPackWrapper : public ScriptCreatedComponentWrapper
{
public:
    SliderPackWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptSliderPack* pack, int index);
    ~SliderPackWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;

    // The four colours.
    void updateComponent() override;

    // The script's width array again (the component's change message).
    void updateValue (const juce::var& newValue) override;

    // The component's range and step into the data, then onto the sliders
    // (nothing without data or while a module owns the range).
    void updateRange (SliderPackData* data);

    // The component's colours onto the pack and its sliders.
    void updateColours (SliderPack* pack);

    SliderPack* getPack() const;

private:
    // Registered with the data the wrapper starts on; hears nothing it uses.
    struct DataListener : public SliderPackData::Listener
    {
        void sliderPackChanged (SliderPackData*, int) override {}
    };

    ScriptingApi::Content::ScriptSliderPack* getScriptPack() const;

    DataListener dataListener;

    JUCE_DECLARE_NON_COPYABLE (SliderPackWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
