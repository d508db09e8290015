#include "modules/modulators/NodalisVoiceKiller.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "nodes/network/DspNetwork.h"

namespace vantor
{

NodalisVoiceKiller::NodalisVoiceKiller (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m),
      EnvelopeModulator (mc, id, numVoices, m)
{
    createVoiceStates<State> (numVoices);
    registrationTimer.startTimer (registrationDelayMs);
}

NodalisVoiceKiller::~NodalisVoiceKiller()
{
    registrationTimer.stopTimer();

    // The audio thread uses the killer through the holder's networks under
    // a try of the holder's network lock: their references become null
    // under its write side, so no block holds the killer while it goes. A
    // holder already gone (the generator being deleted) runs no block.
    if (auto* h = servedHolder.get())
    {
        const SpinReadWriteLock::ScopedWrite sl (h->getNetworkLock());
        clearResetterReferences();
    }
}

juce::String NodalisVoiceKiller::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String NodalisVoiceKiller::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

NodalisVoiceKiller::State* NodalisVoiceKiller::stateOf (int voiceIndex) const noexcept
{
    // Per voice whatever "Monophonic" says: the killer tracks voices.
    return juce::isPositiveAndBelow (voiceIndex, states.size()) ? static_cast<State*> (states.getUnchecked (voiceIndex)) : nullptr;
}

float NodalisVoiceKiller::startVoice (int voiceIndex)
{
    if (auto* s = stateOf (voiceIndex))
        s->playing.exchange (true);

    return 1.0f;
}

void NodalisVoiceKiller::calculateBlock (int startIndex, int numValues)
{
    juce::FloatVectorOperations::fill (internalBuffer.getWritePointer (0) + startIndex, 1.0f, numValues);
}

bool NodalisVoiceKiller::isPlaying (int voiceIndex) const
{
    auto* s = stateOf (voiceIndex);
    return s != nullptr && s->playing.load();
}

void NodalisVoiceKiller::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = stateOf (voiceIndex))
        s->playing.exchange (false);
}

void NodalisVoiceKiller::restoreFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree (v);

    // A stored "Monophonic" would file the killer among the monophonic
    // envelopes, which end no voice: it stays polyphonic.
    EnvelopeModulator::setInternalAttribute (Monophonic, 0.0f);
}

//==============================================================================
void NodalisVoiceKiller::handleVoiceReset (bool allVoices, int voiceIndex)
{
    if (allVoices)
    {
        for (auto* s : states)
            static_cast<State*> (s)->playing.exchange (false);

        return;
    }

    if (auto* s = stateOf (voiceIndex))
        s->playing.exchange (false);
}

int NodalisVoiceKiller::countActiveVoices() const
{
    int n = 0;

    for (auto* s : states)
        n += static_cast<const State*> (s)->playing.load() ? 1 : 0;

    return n;
}

void NodalisVoiceKiller::registerWithOwner()
{
    if (registered.load())
        return;

    auto* owner = dynamic_cast<ModulatorSynth*> (getParentProcessor (true));

    if (owner == nullptr)
        return;

    // A killer outside the gain chain is never asked by a network.
    if (owner->getChildProcessor (ModulatorSynth::GainModulationIndex) != getParentProcessor (false))
    {
        registered.store (true);
        return;
    }

    auto* holder = dynamic_cast<nodalis::DspNetwork::Holder*> (owner);

    if (holder == nullptr)
        return;

    registerWith (*holder);
    registered.store (true);
}

void NodalisVoiceKiller::registerWith (nodalis::DspNetwork::Holder& holder)
{
    servedHolder = &holder;
    holder.setVoiceKillerToUse (this);
}

} // namespace vantor
