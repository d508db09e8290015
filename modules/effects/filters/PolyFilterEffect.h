#pragma once

// PolyFilterEffect: the engine's general filter module ("PolyphonicFilter"), a
// voice effect with a frequency, gain, Q and filter mode (FilterBank's 18
// modes) and four modulation chains: "Frequency Modulation" (a factor on the
// normalised frequency), "Gain Modulation" (the gain in dB scaled from 0 at
// value 0 to the full gain at 1), "Bipolar Freq Modulation" (an offset of
// the normalised frequency, scaled by the bipolar intensity) and
// "Q Modulation" (a factor on Q).
//
// It runs in one of two ways and switches by itself whenever a module is
// added to or removed from one of its chains:
// - polyphonic, while a chain holds an active voice-start modulator or
//   envelope: every voice is filtered by its own filter state of the poly
//   bank with its own modulation values;
// - monophonic otherwise: one filter (the mono bank) runs on the summed
//   voices once per sub-block, cut into pieces on a running 64-sample grid.
//   It keeps running for 32 sub-blocks after the last voice piece and then
//   stops until the next voice start.
// While monophonic the poly bank keeps stale values; the switch to
// polyphonic hands them to it before the flag changes, and every switch
// pushes Frequency, Q, Gain and Mode again.
//
// Parameters: 0 "Gain" (dB, default 0; at or below -100 dB the factor is 0),
// 1 "Frequency" (Hz, 20000), 2 "Q" (1) (for these three a NaN keeps the
// stored value, an infinity is stored as the largest float), 3 "Mode" (6,
// truncated; a value that is no finite number keeps the stored mode), 4 "Quality"
// (256, taken only when a power of two; stored, not used by the signal
// path), 5 "BipolarIntensity" (-1 ... 1, 0; smoothed over 50 ms). The value
// tree holds the six as properties in this order; a missing one counts as 0.
//
// Threads: rendering, voice starts and the display values on the audio
// thread. Attributes from any thread: a mode set on an audio thread (MIDI
// automation, a script callback) is not built there, as a new bank
// allocates; it is handed to the message thread, which builds and swaps the
// bank at its next tick (the previous filter keeps rendering meanwhile).
// The chain-change callback runs on the thread that changes the module
// tree. getCurrentCoefficients on the drawing thread. The chains' value
// texts (the modulated frequency or gain; the percentage once the module is
// gone) may be called on the message thread while another thread deletes
// the module.

#include "core/tree/chains/Chain.h"
#include "core/tree/ModuleLifetimeGuard.h"
#include "core/tree/effects/VoiceEffectProcessor.h"
#include "modules/effects/filters/FilterBank.h"
#include "modules/effects/filters/FilterEffect.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

#include <atomic>

namespace vantor
{

class PolyFilterEffect : public VoiceEffectProcessor,
                         public FilterEffect,
                         public Chain::Handler::Listener
{
public:
    enum Parameters
    {
        Gain = 0,
        Frequency,
        Q,
        Mode,
        Quality,
        BipolarIntensity,
        numParameters
    };

    enum InternalChains
    {
        FrequencyChain = 0,
        GainChain,
        BipolarFrequencyChain,
        ResonanceChain,
        numInternalChains
    };

    // The values of one piece that go to the filter and the display.
    struct ModulationValues
    {
        double frequencyFactor = 1.0;
        double bipolarOffset = 0.0;
        double gainFactor = 1.0;
        double qFactor = 1.0;
        float displayFrequency = 20000.0f;

        FilterRenderData toRenderData (juce::AudioSampleBuffer& buffer, int voiceIndex, int startSample, int numSamples) const noexcept
        {
            FilterRenderData d (buffer);
            d.voiceIndex = voiceIndex;
            d.startSample = startSample;
            d.numSamples = numSamples;
            d.frequencyModValue = frequencyFactor;
            d.bipolarFrequencyModValue = bipolarOffset;
            d.gainModValue = gainFactor;
            d.qModValue = qFactor;
            return d;
        }
    };

    static juce::Identifier getClassType() { return juce::Identifier ("PolyphonicFilter"); }

    // The running 64-sample grid of the summed render: calls f (start,
    // length) for each piece of [startSample, startSample + numSamples) and
    // moves the grid position (0 ... 63) on.
    template <class F>
    static void forEachGridPiece (int& gridPosition, int startSample, int numSamples, F&& f)
    {
        constexpr int grid = VoiceEffectProcessor::maxStepSize;
        auto start = startSample;
        auto remaining = numSamples;

        if (gridPosition != 0 && remaining > 0)
        {
            const auto first = juce::jmin (grid - gridPosition, remaining);
            f (start, first);
            gridPosition = (gridPosition + first) % grid;
            start += first;
            remaining -= first;
        }

        while (remaining >= grid)
        {
            f (start, grid);
            start += grid;
            remaining -= grid;
        }

        if (remaining > 0)
        {
            f (start, remaining);
            gridPosition = remaining;
        }
    }

    PolyFilterEffect (MainController* mc, const juce::String& id, int numVoices);
    ~PolyFilterEffect() override;

    //==========================================================================
    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    bool hasTail() const override { return false; }
    void renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void startVoice (int voiceIndex, const VantorEvent& e) override;

    // Also grows the poly bank (see FilterBank::prepareGrowth).
    bool prepareVoiceStates (int numVoices) override;
    void commitVoiceStates() noexcept override;

    FilterDataObject::CoefficientData getCurrentCoefficients() override;

    void processorChanged (Chain::Handler::EventType t, Processor* p) override;

    //==========================================================================
    bool isPolyphonic() const noexcept { return polyphonic.load (std::memory_order_acquire); }
    bool isMonoFilterActive() const noexcept { return monoFilterActive; }
    int getMonoCountdown() const noexcept { return monoCountdown; }
    int getGridPosition() const noexcept { return gridPosition; }
    float getCurrentBipolarIntensity() const noexcept { return bipolarSmoother.getCurrentValue(); }

    FilterBank& getPolyBank() noexcept { return polyBank; }
    FilterBank& getMonoBank() noexcept { return monoBank; }

    // 10^(dB / 20), 0 at or below -100 dB.
    static double decibelsToGainFactor (double decibels) noexcept;

private:
    // Builds the stored mode's bank off the audio thread.
    struct ModeUpdater : public LockfreeAsyncUpdater
    {
        explicit ModeUpdater (PolyFilterEffect& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.applyMode(); }
        PolyFilterEffect& owner;
    };

    void applyMode();
    void updatePolyphonicState();

    // The chain values at a piece start: the current voice's values, or the
    // block's monophonic ones (voice 0's while rendering as mono).
    float getChainValue (int chainIndex, int startSample, bool forVoice);
    ModulationValues calculateModulationValues (int startSample, bool forVoice);
    void updateChainDisplays (const ModulationValues& m, int startSample);

    std::atomic<bool> polyphonic { false };
    bool monoFilterActive = false;
    int monoCountdown = 0;
    int gridPosition = 0;

    std::atomic<int> mode { FilterBank::StateVariableLP };
    std::atomic<float> frequency { 20000.0f };
    std::atomic<float> q { 1.0f };
    std::atomic<float> gain { 0.0f };
    std::atomic<float> bipolarIntensity { 0.0f };
    juce::LinearSmoothedValue<float> bipolarSmoother { 0.0f };

    FilterBank polyBank;
    FilterBank monoBank;

    juce::WeakReference<Processor> parentSynth;
    bool parentLookedUp = false;

    ModeUpdater modeUpdater { *this };

    // The value texts' hold on the module; the last member, released first.
    ModuleLifetimeGuard<PolyFilterEffect> lifetime { *this };

    JUCE_DECLARE_NON_COPYABLE (PolyFilterEffect)
};

} // namespace vantor
