#pragma once

// ModulatorSynth: the base of every sound generator of the module tree.
// So far it is the module kind that tree walks look for (the generator that
// owns a module, see Processor::getParentProcessor); voices, modulation and
// effect chains, gain, balance and rendering join it with the sound-generator
// base.
//
// Threads: as Processor.

#include "core/tree/Processor.h"

namespace vantor
{

class ModulatorSynth : public Processor
{
public:
    ModulatorSynth (MainController* mc, const juce::String& id, int numVoices)
        : Processor (mc, id, numVoices)
    {
    }
};

} // namespace vantor
