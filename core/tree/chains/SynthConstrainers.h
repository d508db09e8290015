#pragma once

// The rules that restrict which module types the chains of containers and
// grouped sound generators accept.
//
// SynthGroupConstrainer ("No container modules"): the child chain of a
// synthesiser group refuses the containers "SynthChain",
// "GlobalModulatorContainer" and "SynthGroup".
//
// SynthGroupFXConstrainer ("Only Polyphonic FX"): the effect chain of a
// generator inside a synthesiser group accepts only the effect types whose
// lower-cased type id contains "poly", and "StereoFX".
//
// NoMidiInputConstrainer ("No voice modulators"): the gain and effect chains
// of the root chain (and of the send container) refuse "HarmonicFilter",
// "StereoFX" and "PolyshapeFX" and every envelope and voice-start modulator
// type: those need notes, which a container's own chains never see.
//
// Threads: built on the tree-building thread; the tests are constant and may
// run on any thread.

#include "core/tree/chains/FactoryType.h"

namespace vantor
{

// A rule that refuses exactly the types of its list.
class RefusedTypesConstrainer : public FactoryType::Constrainer
{
public:
    bool isAllowed (const juce::Identifier& typeId) const override;

    // The refused types, (type id, display name), in the order they were
    // listed.
    const juce::Array<FactoryType::TypeEntry>& getRefusedTypes() const noexcept { return refusedTypes; }

protected:
    void refuse (const juce::Identifier& typeId, const juce::String& displayName) { refusedTypes.add ({ typeId, displayName }); }

private:
    juce::Array<FactoryType::TypeEntry> refusedTypes;
};

class SynthGroupConstrainer : public RefusedTypesConstrainer
{
public:
    SynthGroupConstrainer();
    juce::String getDescription() const override { return "No container modules"; }
};

class SynthGroupFXConstrainer : public FactoryType::Constrainer
{
public:
    bool isAllowed (const juce::Identifier& typeId) const override
    {
        const auto text = typeId.toString();
        return text.toLowerCase().contains ("poly") || text == "StereoFX";
    }

    juce::String getDescription() const override { return "Only Polyphonic FX"; }
};

class NoMidiInputConstrainer : public RefusedTypesConstrainer
{
public:
    NoMidiInputConstrainer();
    juce::String getDescription() const override { return "No voice modulators"; }
};

} // namespace vantor
