#pragma once

// ModulatorSynthChain: a sound generator that holds child sound generators;
// the main controller's root module ("Master Chain") is one. So far it joins
// the generator base with the chain interface, which is what the tree walks
// and the chain restore need; its handler, macro controls, channel filter and
// rendering join it with the root chain.
//
// Threads: as Processor and Chain.

#include "core/tree/Chain.h"
#include "core/tree/ModulatorSynth.h"

namespace vantor
{

class ModulatorSynthChain : public ModulatorSynth,
                            public Chain
{
public:
    ModulatorSynthChain (MainController* mc, const juce::String& id, int numVoices)
        : ModulatorSynth (mc, id, numVoices)
    {
    }

    // The chain's module is the container itself.
    Processor* getParentProcessor() override { return this; }
    const Processor* getParentProcessor() const override { return this; }

    using Processor::getParentProcessor;
};

} // namespace vantor
