/*
 * Carries colour and voice-state changes down the module tree and reports a modulator's active
 * state up to its chain. Preparing and committing voice states share one recursive walk, and
 * prepare must come first. Only prepare can report a failure.
 */
#include "core/tree/modulation/Modulator.h"

#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/synth/ModulatorSynth.h"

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

    // An opaque colour (alpha 255) gives children 204 and grandchildren 163.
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

namespace
{
template <class F>
bool forEachModulatorInTree (Processor& p, bool isRoot, F&& f)
{
    // Root is exempt, so the walk can start at a generator yet leaves those nested below it alone.
    if (! isRoot && dynamic_cast<ModulatorSynth*> (&p) != nullptr)
        return true;

    auto ok = true;

    if (auto* m = dynamic_cast<Modulator*> (&p))
        ok = f (*m);

    // The recursive call stands left of &&, so siblings are still visited after one has failed.
    for (int i = 0; i < p.getNumChildProcessors(); ++i)
        if (auto* c = p.getChildProcessor (i))
            ok = forEachModulatorInTree (*c, false, f) && ok;

    return ok;
}
} // namespace

bool Modulator::prepareVoiceStatesInTree (Processor& root, int numVoices)
{
    return forEachModulatorInTree (root, true, [numVoices] (Modulator& m) { return m.prepareVoiceStates (numVoices); });
}

void Modulator::commitVoiceStatesInTree (Processor& root) noexcept
{
    forEachModulatorInTree (root, true, [] (Modulator& m) { m.commitVoiceStates(); return true; });
}

} // namespace vantor
