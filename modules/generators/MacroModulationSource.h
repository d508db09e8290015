#pragma once

// MacroModulationSource ("MacroModulationSource"): a sound generator that
// makes no sound. Its eight gain-mode chains "Macro 1" ... "Macro 8"
// (children 4 ... 11) drive the root chain's eight macro slots: once per
// rendered slice, a chain that is not bypassed and holds active modulators
// gives its value (the monophonic value at the slice's start, or the
// chain's constant) x 127 to its macro slot, when that value changed since
// the last one sent; the macro sets every attribute connected to it and its
// displays are told through the root chain's "other" slot 1. A bypassed or
// empty chain leaves its macro where it is.
//
// Voices start on every note (no gain envelope is needed) and give the
// chains' voice-start modulators and envelopes their context; they render
// nothing and never end by themselves. Killing the voices resets them at
// once. The gain, pitch and effect chains are disabled.
//
// The macro values are set without the control undo manager, so the
// controller's undo switch is left as it is.
//
// Threads: as every generator; the macro values are sent from the audio
// thread (the slots' setValue takes only their reader lock).

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "core/tree/modulation/MacroControlBroadcaster.h"

#include <array>

namespace vantor
{

class MacroModulationSourceVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void calculateBlock (int startSample, int numSamples) override;
    void checkRelease() override {}
};

class MacroModulationSource : public ModulatorSynth
{
public:
    static constexpr int numMacros = MacroControlBroadcaster::numMacroControls;
    static constexpr int firstMacroChain = numInternalChains;

    MacroModulationSource (MainController* mc, const juce::String& id, int numVoices);
    ~MacroModulationSource() override;

    static juce::Identifier getClassType() { return juce::Identifier ("MacroModulationSource"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    // 0 ... 3 the base's chains, 4 + n the chain "Macro n+1"; none beyond.
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return firstMacroChain + numMacros; }
    int getNumInternalChains() const override { return firstMacroChain + numMacros; }

    ModulatorChain* getMacroChain (int macroIndex) const noexcept;

    bool requiresGainEnvelope() const override { return false; }
    void addDefaultEnvelope() override {}
    int getNumActiveVoices() const override { return 0; }
    void killAllVoices() override { resetAllVoices(); }

    // The chains, then the macro values (see the header comment).
    void preVoiceRendering (int startSample, int numSamples) override;

    // The value last sent to that macro (0 ... 1).
    float getLastMacroValue (int macroIndex) const noexcept;

private:
    std::array<float, numMacros> lastValues {};

    JUCE_DECLARE_NON_COPYABLE (MacroModulationSource)
};

} // namespace vantor
