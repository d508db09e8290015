/*
 * Fills the refusal lists once, in the constructors, so that isAllowed() later only reads them in
 * a linear search.
 */
#include "core/tree/chains/SynthConstrainers.h"

#include "core/tree/modulation/Modulation.h"
#include "core/tree/chains/ModuleFactoryTypes.h"

namespace vantor
{

bool RefusedTypesConstrainer::isAllowed (const juce::Identifier& typeId) const
{
    // Ids are compared whole and with case; an empty list allows every type.
    for (const auto& t : refusedTypes)
        if (t.type == typeId)
            return false;

    return true;
}

SynthGroupConstrainer::SynthGroupConstrainer()
{
    refuse ("SynthChain", "Container");
    refuse ("GlobalModulatorContainer", "Global Modulator Container");
    refuse ("SynthGroup", "Synthesiser Group");
}

NoMidiInputConstrainer::NoMidiInputConstrainer()
{
    refuse ("HarmonicFilter", "Harmonic Filter");
    refuse ("StereoFX", "Stereo FX");
    refuse ("PolyshapeFX", "Polyshape FX");

    // The modulator types come from the factories that list them.
    const EnvelopeModulatorFactoryType envelopes (1, Modulation::GainMode, nullptr);
    // Both factories live only for this constructor, since refuse() adds an entry of its own for
    // each type they list.
    const VoiceStartModulatorFactoryType voiceStart (1, Modulation::GainMode, nullptr);

    for (const auto& t : envelopes.getTypeList())
        refuse (t.type, t.name);

    for (const auto& t : voiceStart.getTypeList())
        refuse (t.type, t.name);
}

} // namespace vantor
