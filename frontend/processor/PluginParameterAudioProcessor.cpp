/*
 * Declares the plug-in's stereo buses, fills the host's parameter list and carries interface
 * changes back to the host. The bus description is built by a static function because the JUCE
 * base needs it before this object exists. Parameters are appended in one pass over the
 * controller's slots and scripts, and a control change later finds its parameters by component
 * name in that list.
 */
#include "frontend/processor/PluginParameterAudioProcessor.h"

#include "frontend/controller/MainController.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/processor/CustomAutomationParameter.h"
#include "frontend/processor/ScriptedControlAudioParameter.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

namespace vantor
{

PluginParameterAudioProcessor::PluginParameterAudioProcessor (const juce::String& productName)
    : juce::AudioProcessor (createBusesProperties()),
      name (productName)
{
}

juce::AudioProcessor::BusesProperties PluginParameterAudioProcessor::createBusesProperties()
{
    BusesProperties buses;

    // The wrapper type is asked statically, as no processor is built yet. withInput returns a
    // changed copy, so the result has to be assigned back.
    if (juce::PluginHostType::getPluginLoadedAs() == wrapperType_AAX)
        buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);

    return buses.withOutput ("Channel 1+2", juce::AudioChannelSet::stereo(), true);
}

bool PluginParameterAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannels() != 2)
        return false;

    if (layouts.inputBuses.isEmpty())
        return true;

    // 0 stands for a main input that is present but disabled. A mono input with stereo output
    // gives 1 here and is refused.
    const auto numInputs = layouts.getMainInputChannels();
    return numInputs == 0 || numInputs == 2;
}

juce::String PluginParameterAudioProcessor::getChannelName (int channelIndex)
{
    return channelIndex == 1 ? "Right" : "Left";
}

const juce::String PluginParameterAudioProcessor::getInputChannelName (int channelIndex) const
{
    return getChannelName (channelIndex);
}

const juce::String PluginParameterAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return getChannelName (channelIndex);
}

void PluginParameterAudioProcessor::addScriptedParameters()
{
    if (parametersAdded)
        return;

    // Set before the controller is asked for, so a call that finds none also uses up the single
    // pass.
    parametersAdded = true;

    auto* mc = getParameterSource();

    if (mc == nullptr)
        return;

    // 1. The custom automation slots that allow host automation, in slot
    //    order.
    for (auto* slot : mc->getUserPresetHandler().getCustomAutomationList())
        if (slot->allowsHostAutomation())
            addParameter (new CustomAutomationParameter (slot, &hostNotificationUpdater));

    // 2. The automatable components marked "isPluginParameter" of every
    //    front interface script processor, in tree and component order.
    ProcessorIterator<JavascriptMidiProcessor> iter (mc->getRootChain());

    while (auto* script = iter.getNextProcessor())
    {
        auto* content = script->isFrontInterface() ? script->getScriptingContent() : nullptr;

        if (content == nullptr)
            continue;

        // The index passed on counts every component, skipped ones too: if only components 0 and 3
        // qualify, their parameters receive 0 and 3.
        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* c = content->getComponent (i);

            if (c != nullptr && c->isAutomatable() && (bool) c->getPropertyByName ("isPluginParameter"))
                addParameter (new ScriptedControlAudioParameter (c, this, &hostNotificationUpdater, mc, script, i));
        }
    }
}

void PluginParameterAudioProcessor::detachCustomAutomationParameters()
{
    // The parameters stay in the list, so host indices do not shift; scripted ones fail the cast
    // and are left alone.
    for (auto* p : getParameters())
        if (auto* c = dynamic_cast<CustomAutomationParameter*> (p))
            c->detach();
}

// The index sent is the position in the whole host list: after two automation slots the first
// scripted parameter sends 2. The loop does not stop at a match, since several scripts may use the
// same component name.
void PluginParameterAudioProcessor::setScriptedPluginParameter (const juce::Identifier& componentId, float newValue) noexcept
{
    // Every parameter of that component (the count is read again each time).
    for (int i = 0; i < getParameters().size(); ++i)
        if (auto* p = dynamic_cast<ScriptedControlAudioParameter*> (getParameters()[i]); p != nullptr && p->getComponentId() == componentId)
            p->sendValueToHost (i, newValue);
}

} // namespace vantor
