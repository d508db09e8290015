#include "core/tree/modulation/Modulator.h"

#include "core/tree/modulation/ModulatorChain.h"

namespace vantor
{

Modulator::Modulator (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
}

Modulator::~Modulator()
{
    masterReference.clear();
}

void Modulator::setColour (juce::Colour c)
{
    colour = c.getARGB();

    const auto alpha = (juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.8f));
    const auto childColour = c.withAlpha (alpha);

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* m = dynamic_cast<Modulator*> (getChildProcessor (i)))
            m->setColour (childColour);
}

void Modulator::updateActiveStateInChain()
{
    if (auto* chain = dynamic_cast<ModulatorChain*> (getParentProcessor (false)))
        chain->getHandler()->updateActiveState (this);
}

} // namespace vantor
