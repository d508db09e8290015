#pragma once

// ChildlessMasterEffect: the shared part of the master effects that have no
// modulation chains and no child modules (the delay, the simple reverb, the
// routing effect, the empty effect, the MIDI metronome, the analyser, the
// chorus and the dynamics):
// no editor body, no children, and the display name and description of the
// module's row in the module type lists (core/tree/chains/ModuleTypeLists.h).
//
// Threads: as MasterEffectProcessor.

#include "core/tree/effects/MasterEffectProcessor.h"
#include "core/tree/chains/ModuleTypeLists.h"

namespace vantor
{

class ChildlessMasterEffect : public MasterEffectProcessor
{
public:
    using MasterEffectProcessor::MasterEffectProcessor;

    juce::Component* createEditor() override { return nullptr; }
    juce::String getName() const override { return ModuleTypeLists::getDisplayName (getType()); }
    juce::String getDescription() const override { return ModuleTypeLists::getDescription (getType()); }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }
};

} // namespace vantor
