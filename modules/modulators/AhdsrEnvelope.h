#pragma once

// AhdsrEnvelope ("AHDSR"): attack, hold, decay, sustain and release per
// voice, at the control rate. The parameter set and the per-voice state
// machine are the shared ones of nodes/envelope (ahdsr_base); this module
// adds the units, five voice-start chains that scale times and levels per
// voice, monophonic mode with retrigger, the sustain glide and the display.
//
// Attributes: 0 "Monophonic", 1 "Retrigger" (envelope base), 2 "Attack" (ms),
// 3 "AttackLevel" (dB), 4 "Hold" (ms), 5 "Decay" (ms), 6 "Sustain" (dB),
// 7 "Release" (ms), 8 "AttackCurve" (0 ... 1), 9 "DecayCurve" (0 ... 1),
// 10 "EcoMode" (kept for the display; always reported as 1). A level of
// -100 dB or below is silence. A new module has both curves at 0; a stored
// tree without them restores them as 1.
//
// Chains (children 0 ... 4, voice-start modulators only): "Attack Time",
// "Attack Level", "Decay Time", "Sustain Level", "Release Time"; each gives
// a factor per voice at its start.
//
// The display buffer (9 x 1, property class 2002) holds the display values
// of attributes 2 ... 10; the last started voice (or the monophonic state)
// sends its position (stage number plus the passed share of the stage,
// a retriggered attack as the attack, -1 before any note and once the voice
// is reset) about 30 times a second.
//
// Threads: voice starts, stops, events, blocks and resets on the audio
// thread; attributes from any thread (the shared envelope values are atomics;
// the display copy is a relaxed atomic word and its notice is posted without a
// lock);
// prepare, export and restore on the tree-building or loading thread.

#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "nodes/envelope/EnvelopeState.h"

#include <atomic>

namespace vantor
{

class AhdsrEnvelope : public EnvelopeModulator,
                      public nodalis::envelope::pimpl::ahdsr_base
{
public:
    using Base = nodalis::envelope::pimpl::ahdsr_base;

    // The floating-tile panel that shows an envelope's graph
    // (ui/floating/module/DataEditorPanels.h).
    class Panel;

    enum SpecialParameters
    {
        Attack = EnvelopeModulator::numEnvelopeParameters,
        AttackLevel,
        Hold,
        Decay,
        Sustain,
        Release,
        AttackCurve,
        DecayCurve,
        EcoMode,
        numTotalParameters
    };

    enum InternalChains
    {
        AttackTimeChain = 0,
        AttackLevelChain,
        DecayTimeChain,
        SustainLevelChain,
        ReleaseTimeChain,
        numInternalChains
    };

    struct AhdsrEnvelopeState : public ModulatorState,
                                public Base::state_base
    {
        AhdsrEnvelopeState (int voice, Base* e) : ModulatorState (voice) { env = e; }
    };

    AhdsrEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~AhdsrEnvelope() override;

    static juce::Identifier getClassType() { return juce::Identifier ("AHDSR"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float value) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent& e) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startIndex, int numValues) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createSubclassedState (int voiceIndex) const override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The state of a voice (the monophonic state in monophonic mode).
    const AhdsrEnvelopeState* getState (int voiceIndex) const;

    vantor::SimpleRingBuffer* getDisplayBuffer() const noexcept { return ringBuffer.get(); }

    // The last displayed stage (6: idle).
    int getDisplayedState() const noexcept { return displayedState.load (std::memory_order_relaxed); }

    // The display index of a state's position: the graph's stage numbers
    // (0 attack, 1 hold, 2 decay, 3 sustain, 5 release, -1 idle), so a
    // retriggered attack (state 4) shows as the attack.
    static float getDisplayPosition (int state, float uiPosition) noexcept;

private:
    AhdsrEnvelopeState* stateFor (int voiceIndex) const;

    // Takes the five chain factors of the voice and sets its level and rates.
    void startChains (AhdsrEnvelopeState& s, int voiceIndex);
    void setVoiceRates (AhdsrEnvelopeState& s);

    void setDisplayCopy (int index, float value);
    void updateDisplay (AhdsrEnvelopeState& s);

    // Idle: the display index -1 (no stage shown).
    void showIdleDisplay() noexcept;

    juce::OwnedArray<ModulatorChain> chains;
    std::atomic<float> ecoMode { 1.0f };
    std::atomic<int> displayedState { IDLE };
    double displayedStateStart = 0.0;
    std::atomic<int> displayDivider { 1 };
    int displayCounter = 0;
};

} // namespace vantor
