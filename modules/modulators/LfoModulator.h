#pragma once

// LfoModulator: the low-frequency oscillator, a monophonic time-variant
// modulator. Waveforms (attribute "WaveFormType"): 1 sine, 2 triangle, 3 saw,
// 4 square, 5 random (a new value per cycle), 6 custom (its lookup table),
// 7 steps (its slider pack, one step per cycle); any other number plays the
// sine table. The four fixed tables (512 values) are shared by all LFOs.
// The frequency is given in Hz, or, while "TempoSync" is on, as a tempo
// index of the tempo syncer (a host tempo not above 0 counts as 120).
// Frequencies and phase offsets are not limited; one that is no finite
// number stops the phase or starts it at 0, and a huge one still reads the
// tables within their range. After each restart (a note-on unless Legato
// holds it or IgnoreNoteOn is set) the depth fades in over "FadeIn" ms; the
// output passes a one-pole smoother.
// Two internal chains in gain mode scale its intensity ("LFO Intensity Mod")
// and its frequency ("LFO Frequency Mod", read every 512 control samples).
// The module publishes its waveform for displays (values mapped to 2v - 1).
//
// Value tree: the time-variant base's properties, then "Frequency",
// "FadeIn", "WaveformType" (spelt so, although the attribute is
// "WaveFormType"), "Legato", "TempoSync", "SmoothingTime", "LoopEnabled",
// "PhaseOffset", "SyncToMasterClock", "IgnoreNoteOn", "CustomWaveform" and
// "StepData". "TempoSync" is restored first, so that "Frequency" is read as
// a tempo index when it is set.
//
// Threads: events, blocks and tempo callbacks on the audio thread (nothing
// there allocates; the table and slider pack are read under the read side
// of the slot lock); attributes from the message, script or loading thread
// (atomic stores; "NumSteps" resizes the slider pack under its data lock,
// at most to SliderPackData::MaxNumSliders); prepare while the module does
// not render; export, restore and links on the loading or message thread;
// the waveform for
// displays on the message thread (the steps are read from the slider pack
// under the read side of the slot lock; for the custom waveform a display
// gets a pointer into the table's values, which a link that drops the table
// leaves dangling until the display's next update). The value texts of the
// chains and of the table's horizontal axis (empty once the module is gone)
// may be called on the message thread while another thread deletes the
// module.

#include "core/tree/modulation/BufferedChain.h"
#include "core/tree/ModuleLifetimeGuard.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/modulation/TimeVariantModulator.h"
#include "modules/modulators/GlobalModulatorConstrainers.h"
#include "scripting/dsp/Smoother.h"
#include "ui/lookandfeel/TempoListener.h"
#include "ui/views/displays/WaveformComponent.h"

#include <atomic>

namespace vantor
{

class LfoModulator : public TimeVariantModulator,
                     public TempoListener,
                     public ProcessorWithStaticExternalData,
                     public WaveformComponent::Broadcaster
{
public:
    enum Parameters
    {
        Frequency = 0,
        FadeIn,
        WaveFormType,
        Legato,
        TempoSync,
        SmoothingTime,
        NumSteps,
        LoopEnabled,
        PhaseOffset,
        SyncToMasterClock,
        IgnoreNoteOn,
        numParameters
    };

    enum Waveform
    {
        Sine = 1,
        Triangle,
        Saw,
        Square,
        Random,
        Custom,
        Steps
    };

    enum InternalChains
    {
        IntensityChain = 0,
        FrequencyChain,
        numInternalChains
    };

    static constexpr int TableSize = 512;

    LfoModulator (MainController* mc, const juce::String& id, Modulation::Mode m);
    ~LfoModulator() override;

    static juce::Identifier getClassType() { return juce::Identifier ("LFO"); }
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

    // Clears the held-key count, then bypasses as every module.
    void setBypassed (bool shouldBeBypassed, DispatchType n = dispatch::sendNotification) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent& e) override;
    void calculateBlock (int startIndex, int numValues) override;

    void tempoChanged (double newTempo) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onResync (double ppqPosition) override;

    void getWaveformTableValues (int displayIndex, const float** tableValues, int& numValues, float& normalizeValue) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    ModulatorChain::BufferedChain& getInternalChain (int index) noexcept { return chains[index]; }

    // The run-time state, for tests and displays.
    double getPhaseIncrement() const noexcept { return increment.load (std::memory_order_relaxed); }
    double getPhasePosition() const noexcept { return position; }
    float getFadeValue() const noexcept { return fadeValue; }
    int getNumPressedKeys() const noexcept { return keysHeld.load (std::memory_order_relaxed); }
    int getCurrentStep() const noexcept { return currentStep; }

    // The shared fixed tables: sine, triangle, saw, square (waveforms 1-4).
    static const float* getFixedTable (int waveform) noexcept;

    // The shared display tables: the fixed tables, and for Random the random
    // steps that the display shows.
    static const float* getDisplayTable (int waveform) noexcept;

    // The chains keep refusing the global envelope, on top of the rule
    // given (which the modules inside them get combined with it).
    void setConstrainerForAllInternalChains (FactoryType::Constrainer* c) override;

protected:
    void onLinkChanged (DataType t, int index) override;

private:
    void updateFrequency() noexcept;
    void setFadeInTime (float milliseconds) noexcept;
    void resetPhase() noexcept;
    void syncToPosition (double ppqPosition) noexcept;

    // One control sample; table is the current table's values (null for
    // random and steps).
    float calculateNewValue (const float* table, SliderPackData* pack) noexcept;

    // Connects the display to the module's current table and slider pack.
    void connectDisplays (bool enable);
    void installTextConverters();

    // Parameters (written by any thread that sets attributes).
    std::atomic<float> frequency { 3.0f }, fadeInTime { 1000.0f };
    std::atomic<int> tempoIndex { 13 }, waveform { Sine };
    std::atomic<bool> legato { true }, tempoSync { false }, loopEnabled { true }, syncToMasterClock { false },
        ignoreNoteOn { false };
    std::atomic<double> phaseOffset { 0.0 };
    std::atomic<double> bpm { 120.0 };

    // Derived values, written by setters and by the audio thread.
    std::atomic<double> increment { 0.0 };
    std::atomic<float> fadeCoefficient { 0.0f }, fadeOffset { 1.3f };
    std::atomic<int> displayInterval { 1 };
    std::atomic<bool> restartPending { false };

    // Written by the audio thread; read by the rate computation of any
    // thread (the factor) and cleared by a bypass (the held keys).
    std::atomic<float> frequencyFactor { 1.0f };
    std::atomic<int> keysHeld { 0 };

    // Audio-thread state.
    double position = 0.0;
    juce::int64 lastCycle = 0;
    float currentRandom = 0.0f;
    int currentStep = 0;
    float stepValue = 0.0f;
    float heldValue = -1.0f;
    float fadeValue = 1.0f;
    int frequencyUpdateCounter = 0;
    int displayCounter = 0;
    juce::Random random;

    Smoother smoother;

    // The rule of both chains; declared before them, so it outlives them.
    NoGlobalEnvelopeConstrainer chainRule;
    ModulatorChain::Collection chains;

    // The steps as 512 display values, allocated once.
    juce::HeapBlock<float> stepDisplay;

    // The value texts' hold on the module; the last member, released first.
    ModuleLifetimeGuard<LfoModulator> lifetime { *this };

    JUCE_DECLARE_NON_COPYABLE (LfoModulator)
};

} // namespace vantor
