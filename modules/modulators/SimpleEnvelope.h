#pragma once

// SimpleEnvelope: the smallest envelope (every generator's default): per
// voice it rises from 0 to 1 (attack), holds 1 while the note is held and
// falls to 0 after the note-off (release), with linear or exponential
// segments. A child chain of voice-start modulators ("Attack Time
// Modulation") scales each voice's attack time.
//
// Attributes: 0 "Monophonic", 1 "Retrigger" (envelope base), 2 "Attack" (ms,
// default 5), 3 "Release" (ms, default 10), 4 "LinearMode" (default on).
// Negative times are stored as 0.
//
// Threads: voice starts, stops, events and blocks on the audio thread;
// attributes from the message, script or loading thread (single float and
// flag stores, no lock); export and restore on the loading thread.

#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/modulation/ModulatorChain.h"

#include <atomic>

namespace vantor
{

class SimpleEnvelope : public EnvelopeModulator
{
public:
    enum SpecialParameters
    {
        Attack = EnvelopeModulator::numEnvelopeParameters,
        Release,
        LinearMode,
        numTotalParameters
    };

    enum Stage
    {
        AttackStage = 0,
        SustainStage,
        RetriggerStage,
        ReleaseStage,
        IdleStage
    };

    struct SimpleEnvelopeState : public ModulatorState
    {
        explicit SimpleEnvelopeState (int voice) : ModulatorState (voice) {}

        float currentValue = 0.0f;
        float linearAttackStep = 1.0f;
        float attackCoefficient = 0.0f;
        float attackBase = 1.0f;
        int stage = IdleStage;
    };

    SimpleEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~SimpleEnvelope() override;

    static juce::Identifier getClassType() { return juce::Identifier ("SimpleEnvelope"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float value) override;

    // The attack chain, whatever the index.
    Processor* getChildProcessor (int) override { return &attackChain; }
    const Processor* getChildProcessor (int) const override { return &attackChain; }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 1; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent& e) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startIndex, int numValues) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createSubclassedState (int voiceIndex) const override { return new SimpleEnvelopeState (voiceIndex); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    ModulatorChain& getAttackChain() noexcept { return attackChain; }

    // The state of a voice (the monophonic state in monophonic mode).
    const SimpleEnvelopeState* getState (int voiceIndex) const;

private:
    SimpleEnvelopeState* stateFor (int voiceIndex) const;

    // Linear step per control tick for a time in ms (infinite for 0).
    float linearStep (float ms) const;

    // Exponential coefficient per control tick for a time in ms and target ratio.
    float exponentialCoefficient (float ms, float ratio) const;

    void setAttackRate (SimpleEnvelopeState& s, float ms) const;
    void setReleaseRate (float ms);

    float tick (SimpleEnvelopeState& s);

    std::atomic<float> attack { 5.0f }, release { 10.0f };
    std::atomic<bool> linearMode { true };
    std::atomic<float> releaseCoefficient { 0.0f }, releaseBase { 1.0f }, linearReleaseStep { 1.0f };

    ModulatorChain attackChain;
};

} // namespace vantor
