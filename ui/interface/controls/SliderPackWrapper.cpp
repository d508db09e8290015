/*
 * Builds a SliderPack editor on the data of a script slider pack and carries the component's
 * properties over to it. Colours, tooltip and modes go straight to the editor, but a range change
 * is written into the data first and then taken over by the sliders. Construction sets the widget,
 * applies the properties and only then picks the look-and-feel that draws the pack. The base class
 * sees each property change before this class does.
 */
#include "ui/interface/controls/SliderPackWrapper.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor::ScriptCreatedComponentWrappers
{

using ScriptSliderPack = ScriptingApi::Content::ScriptSliderPack;

SliderPackWrapper::SliderPackWrapper (ScriptContentComponent* content, ScriptSliderPack* sp, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    // Null when the component has no current data or data of another type; the editor is created
    // all the same, only without the listener.
    auto* data = dynamic_cast<SliderPackData*> (sp->getCurrentData());
    auto* pack = new SliderPack (data);

    if (data != nullptr)
        pack->addDataListener (&dataListener);

    pack->setName (sp->getName().toString());
    pack->setSliderWidths (juce::var (sp->getWidths()));

    // The base follows the component's data source (its source listener).
    setWidget (pack);
    initAllProperties();

    // The drawing hooks: the local script look-and-feel's, else the global
    // engine look-and-feel's; otherwise the pack keeps its own.
    auto* jp = getProcessor();
    auto* mc = jp != nullptr ? jp->getScriptMainController() : nullptr;
    juce::LookAndFeel* drawing = getOwnedLookAndFeel();

    // A cast from null gives null, so a missing local look-and-feel and one without the hooks both
    // lead to the global one.
    if (dynamic_cast<SliderPack::LookAndFeelMethods*> (drawing) == nullptr)
    {
        drawing = mc != nullptr ? &mc->getGlobalLookAndFeel() : nullptr;

        if (dynamic_cast<GlobalVantorLookAndFeel*> (drawing) == nullptr)
            drawing = nullptr;
    }

    // Checked again because the global look-and-feel passed a test of its class only; without the
    // hooks, or with drawing null, the pack is left as it is.
    if (dynamic_cast<SliderPack::LookAndFeelMethods*> (drawing) != nullptr)
        pack->setSpecialLookAndFeel (drawing, false);
}

SliderPackWrapper::~SliderPackWrapper() = default;

SliderPack* SliderPackWrapper::getPack() const
{
    return dynamic_cast<SliderPack*> (getComponent());
}

ScriptSliderPack* SliderPackWrapper::getScriptPack() const
{
    return dynamic_cast<ScriptSliderPack*> (getScriptComponent());
}

void SliderPackWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    // An index that this check claims is finished here and does not reach the switch.
    if (checkComplexDataProperty (propertyIndex))
        return;

    auto* pack = getPack();
    auto* sp = getScriptPack();

    if (pack == nullptr || sp == nullptr)
        return;

    using SC = ScriptingApi::Content::ScriptComponent;

    switch (propertyIndex)
    {
        // newValue is not used: updateRange reads all three properties again, so the data gets a
        // matching set whichever of them changed.
        case SC::min:
        case SC::max:
        case ScriptSliderPack::stepSize:
            updateRange (dynamic_cast<SliderPackData*> (sp->getCurrentData()));
            break;
        case SC::tooltip:
            pack->setTooltip (newValue.toString());
            break;
        case SC::bgColour:
        case SC::itemColour:
        case SC::itemColour2:
        case SC::textColour:
            updateColours (pack);
            break;
        case ScriptSliderPack::flashActive:
            pack->setFlashActive (ApiHelpers::toBoolArgument (newValue));
            break;
        case ScriptSliderPack::showValueOverlay:
            pack->setShowValueOverlay (ApiHelpers::toBoolArgument (newValue));
            break;
        case ScriptSliderPack::mouseUpCallback:
            pack->setCallbackOnMouseUp (ApiHelpers::toBoolArgument (newValue));
            break;
        case ScriptSliderPack::stepSequencerMode:
            pack->setStepSequencerMode (ApiHelpers::toBoolArgument (newValue));
            break;
        default:
            break;
    }
}

void SliderPackWrapper::updateComponent()
{
    // A null pack is fine here, as updateColours tests it.
    updateColours (getPack());
}

void SliderPackWrapper::updateValue (const juce::var&)
{
    // The argument is ignored because the widths come from the component itself.
    if (auto* pack = getPack())
        if (auto* sp = getScriptPack())
            pack->setSliderWidths (juce::var (sp->getWidths()));
}

void SliderPackWrapper::updateRange (SliderPackData* data)
{
    auto* sp = getScriptPack();

    // With a connected processor the script's range properties have no effect, and the data keeps
    // the range it has.
    if (data == nullptr || sp == nullptr || sp->getConnectedProcessor() != nullptr)
        return;

    // The data's present range and step act as fallbacks for properties that do not convert to a
    // number.
    const auto range = data->getRange();
    const auto min = ValueTreeReader::toDouble (sp->getPropertyValue (ScriptSliderPack::min), range.getStart());
    const auto max = ValueTreeReader::toDouble (sp->getPropertyValue (ScriptSliderPack::max), range.getEnd());
    const auto step = ValueTreeReader::toDouble (sp->getPropertyValue (ScriptSliderPack::stepSize), data->getStepSize());

    // jmax prevents a reversed range: min 10 with max 4 gives 10 to 10. The sliders are updated
    // afterwards because they take their limits from the data.
    data->setRange (min, juce::jmax (min, max), step);

    if (auto* pack = getPack())
        pack->updateSliderRanges();
}

void SliderPackWrapper::updateColours (SliderPack* pack)
{
    auto* sp = getScriptPack();

    if (pack == nullptr || sp == nullptr)
        return;

    // Looks the colours up by property index, so each call reads the component's present value and
    // no newValue has to be passed in.
    const auto colourOf = [sp] (int id) { return juce::Colour (ApiHelpers::getColourFromVar (sp->getPropertyValue (id))); };
    using SC = ScriptingApi::Content::ScriptComponent;

    pack->setColour (juce::Slider::thumbColourId, colourOf (SC::itemColour));
    pack->setColour (juce::Slider::textBoxOutlineColourId, colourOf (SC::itemColour2));
    pack->setColour (juce::Slider::backgroundColourId, colourOf (SC::bgColour));
    pack->setColour (juce::Slider::trackColourId, colourOf (SC::textColour));
    pack->repaint();
}

} // namespace vantor::ScriptCreatedComponentWrappers
