#pragma once

// WaveformComponent::Panel ("Waveform"): the waveform display of a module
// chosen in the module list, which holds every wavetable synthesiser of the
// tree (module type "WavetableSynth"). The display shows table 0 when the
// panel's index is -1, else the table of the index; its colours 12, 13 and
// 14 come from bgColour, itemColour1 and itemColour2, and it is opaque when
// the background has full alpha. Creation colours: transparent background,
// itemColour1 white, itemColour2 white at alpha 0x80.
//
// Threads: the message thread.

#include "ui/floating/module/PanelWithProcessorConnection.h"
#include "ui/views/displays/WaveformComponent.h"

namespace vantor
{

class WaveformComponent::Panel : public PanelWithProcessorConnection
{
public:
    explicit Panel (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "Waveform"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
    juce::Identifier getModuleTypeId() const override { return "WavetableSynth"; }

    std::unique_ptr<juce::Component> createContentFor (int index) override;
    void listModules (juce::StringArray& moduleIds) override;
};

} // namespace vantor
