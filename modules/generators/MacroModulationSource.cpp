/*
 * Turns the output of eight modulation chains into macro control values, while its own voices stay
 * silent. The constructor appends the chains behind the base's, so macro i is entry GainEntry + 2
 * + i of modChains and child firstMacroChain + i of the module. For each slice preVoiceRendering
 * lets the base render the chains, reads one value per chain and passes changed values on to the
 * root chain's macro slots, with lastValues as the memory for that comparison.
 */
#include "modules/generators/MacroModulationSource.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/controller/MainController.h"
#include "modules/generators/BasicGenerators.h"

namespace vantor
{

void MacroModulationSourceVoice::calculateBlock (int startSample, int numSamples)
{
    voiceBuffer.clear (startSample, numSamples);
}

//==============================================================================
MacroModulationSource::MacroModulationSource (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    // Appended before finaliseModulationChains, behind the base's own two entries; the + 2 in the
    // later look-ups depends on this order.
    for (int i = 0; i < numMacros; ++i)
        modChains += { this, "Macro " + juce::String (i + 1), ModulatorChain::BufferedChain::Normal, Modulation::GainMode };

    finaliseModulationChains();

    const auto colour = juce::Colour (0xff90ffb1).withSaturation (0.4f);
    const auto macroColour = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 0.9f));

    for (int i = 0; i < numMacros; ++i)
    {
        auto& entry = modChains[GainEntry + 2 + i];
        entry.options.includeMonophonicValues = true;
        entry.options.shareMonophonicBuffer = true;
        entry.getChain()->setColour (macroColour);
    }

    for (int i = 0; i < numVoices; ++i)
        addVoice (new MacroModulationSourceVoice (this));

    addSound (new AnyNoteSound());

    for (auto index : { GainModulationIndex, PitchModulationIndex, EffectChainIndex })
        disableChain (index, true);
}

MacroModulationSource::~MacroModulationSource() = default;

juce::String MacroModulationSource::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String MacroModulationSource::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

ModulatorChain* MacroModulationSource::getMacroChain (int macroIndex) const noexcept
{
    if (! juce::isPositiveAndBelow (macroIndex, numMacros))
        return nullptr;

    return const_cast<ModulatorChain::Collection&> (modChains).getChain (GainEntry + 2 + macroIndex);
}

Processor* MacroModulationSource::getChildProcessor (int index)
{
    // Child index 6 gives macro index 2, the chain "Macro 3". Index 12 gives 8, which
    // getMacroChain answers with null.
    if (index >= firstMacroChain)
        return getMacroChain (index - firstMacroChain);

    return ModulatorSynth::getChildProcessor (index);
}

const Processor* MacroModulationSource::getChildProcessor (int index) const
{
    return const_cast<MacroModulationSource*> (this)->getChildProcessor (index);
}

float MacroModulationSource::getLastMacroValue (int macroIndex) const noexcept
{
    return juce::isPositiveAndBelow (macroIndex, numMacros) ? lastValues[(size_t) macroIndex] : 0.0f;
}

void MacroModulationSource::preVoiceRendering (int startSample, int numSamples)
{
    // The base has to run first, as the loop below reads the values it renders for the chains.
    ModulatorSynth::preVoiceRendering (startSample, numSamples);

    auto* mc = getMainController();
    auto* macroChain = mc != nullptr ? mc->getMacroChain() : nullptr;

    if (macroChain == nullptr)
        return;

    auto& macros = static_cast<MacroControlBroadcaster&> (*macroChain);

    for (int i = 0; i < numMacros; ++i)
    {
        auto& entry = modChains[GainEntry + 2 + i];
        auto* chain = entry.getChain();

        if (chain->isBypassed() || ! chain->getHandler()->hasActiveMods())
            continue;

        // The monophonic values include the chain's monophonic envelopes.
        const auto* mono = entry.getMonophonicModulationValues (startSample / 8);
        // One value stands for the whole slice: a slice from sample 128 reads control index 16.
        // Without a monophonic buffer the chain's constant is used.
        const auto v = mono != nullptr ? mono[0] : entry.getConstantModulationValue();

        // A steady chain thus causes neither a slot update nor a message per slice. A changed
        // value is scaled to the macro range, so 0.5 is sent as 63.5.
        if (v != lastValues[(size_t) i])
        {
            if (auto* slot = macros.getMacroControlData (i))
                slot->setValue (v * 127.0f);

            macroChain->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
        }

        lastValues[(size_t) i] = v;
        entry.setDisplayValue (v);
    }
}

} // namespace vantor
