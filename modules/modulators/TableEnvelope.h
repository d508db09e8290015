#pragma once

// TableEnvelope: an envelope that plays its attack from one lookup table and
// its release from another. The attack curve runs from its start to its end
// over "Attack" ms, its last value is held while the note is held, and after
// the note-off the release curve runs over "Release" ms, scaled by the level
// the voice had. Two child chains of voice-start modulators ("AttackTime
// Modulation", "ReleaseTime Modulation") scale both times per voice. An
// attack curve that ends at 0.01 or less passes a polyphonic voice straight
// into its release; an attack of 0 (or an attack chain value of 0.001 or
// less) starts the voice in sustain at 1.
//
// Attributes: 0 "Monophonic", 1 "Retrigger" (envelope base), 2 "Attack" and
// 3 "Release" (ms, default 20). A negative time (or one that is no finite
// number) is stored as 0: it would run the table position backwards.
//
// Value tree: the envelope base's properties, "Attack", "Release",
// "AttackTableData" and "ReleaseTableData" (each table's points as text).
//
// Threads: voice starts, stops, events and blocks on the audio thread (the
// tables are read under the read side of the slot lock); attributes from the
// message, script or loading thread (atomic stores); export, restore and
// links on the loading or message thread. The value texts of the time chains
// and of the tables' horizontal axes (empty once the module is gone) may be
// called on the message thread while another thread deletes the module.

#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/ModuleLifetimeGuard.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/ProcessorWithExternalData.h"

#include <atomic>

namespace vantor
{

class TableEnvelope : public EnvelopeModulator,
                      public LookupTableProcessor
{
public:
    enum SpecialParameters
    {
        Attack = EnvelopeModulator::numEnvelopeParameters,
        Release,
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

    enum Tables
    {
        AttackTable = 0,
        ReleaseTable
    };

    struct TableEnvelopeState : public ModulatorState
    {
        explicit TableEnvelopeState (int voice) : ModulatorState (voice) {}

        float value = 0.0f;
        float attackFactor = 1.0f;
        float releaseFactor = 1.0f;
        float releaseLevel = 1.0f;
        float position = 0.0f;
        int stage = IdleStage;
    };

    TableEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~TableEnvelope() override;

    static juce::Identifier getClassType() { return juce::Identifier ("TableEnvelope"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float value) override;

    // 0 the attack chain, any other index the release chain.
    Processor* getChildProcessor (int index) override { return index == 0 ? &attackChain : &releaseChain; }
    const Processor* getChildProcessor (int index) const override { return index == 0 ? &attackChain : &releaseChain; }
    int getNumChildProcessors() const override { return 2; }
    int getNumInternalChains() const override { return 2; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent& e) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startIndex, int numValues) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createSubclassedState (int voiceIndex) const override { return new TableEnvelopeState (voiceIndex); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The state of a voice (the monophonic state in monophonic mode).
    const TableEnvelopeState* getState (int voiceIndex) const;

    // Table positions per control tick for a factor of 1.
    double getAttackRate() const noexcept { return attackRate.load(); }
    double getReleaseRate() const noexcept { return releaseRate.load(); }

    SampleLookupTable* getAttackTable() const noexcept { return dynamic_cast<SampleLookupTable*> (getTableUnchecked (AttackTable)); }
    SampleLookupTable* getReleaseTable() const noexcept { return dynamic_cast<SampleLookupTable*> (getTableUnchecked (ReleaseTable)); }

protected:
    void onLinkChanged (DataType t, int index) override;

private:
    TableEnvelopeState* stateFor (int voiceIndex) const;

    // 512 / (ms * control rate / 1000), or 512 when that is no tick.
    double rateFor (float ms) const noexcept;

    // One control tick (the caller holds the read side of the slot lock).
    float tick (TableEnvelopeState& s, SampleLookupTable* attackTable, SampleLookupTable* releaseTable);

    void postDisplayPositions (const TableEnvelopeState& s, SampleLookupTable* attackTable, SampleLookupTable* releaseTable);

    void installTextConverters();

    std::atomic<float> attack { 20.0f }, release { 20.0f };
    std::atomic<double> attackRate { 1.0 }, releaseRate { 1.0 };
    std::atomic<int> displayInterval { 1 };
    int blockCounter = 0;

    ModulatorChain attackChain, releaseChain;

    // The value texts' hold on the module; the last member, released first.
    ModuleLifetimeGuard<TableEnvelope> lifetime { *this };
};

} // namespace vantor
