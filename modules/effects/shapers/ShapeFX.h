#pragma once

// ShapeFX ("ShapeFX"): a stereo waveshaper run as a master effect. Per
// block: the input is copied as the dry path (times 1 - Mix); unless
// BypassFilters, high-pass and low-pass (Butterworth, at least 20 Hz); the
// input gain (a 40 ms one-pole smoother towards Gain); the bias per channel;
// with LimitInput the stereo-linked look-ahead limiter (attack 0.03 ms,
// release 100 ms, -0.5 dB); the shaper of the mode (Shapers.h), oversampled
// by the factor when it is above 1, followed by the bit reduction; the dry
// path delayed by the oversampler's latency; unless BypassFilters, a 30 Hz
// DC high-pass; with Autogain the automatic gain (a second 40 ms smoother);
// then times Mix, plus the dry path (both ramped over 40 ms).
//
// Slots: 1 "Linear", 2 "Atan", 3 "Tanh", 4 "Sin", 5 "Asinh", 6 "Saturate",
// 7 "Square", 8 "SquareRoot", 32 "Curve" (the table shaper over table 0);
// all others linear, "unused". A mode outside 0 ... 33 shapes nothing.
//
// Parameters: 0 "BiasLeft", 1 "BiasRight" (-1 ... 1), 2 "HighPass" and 3
// "LowPass" (Hz, 20 ... 20000), 4 "Mode", 5 "Oversampling" (a factor below
// 2 is 1; any other becomes the nearest power of two up to 16; the same
// factor again changes nothing), 6 "Gain" (dB, at most +100; -100 or less
// silences), 7 "Reduce" (bits taken from 16, 0 ... 16), 8 "Autogain", 9
// "LimitInput", 10 "Drive" (dB, -100 ... 100, stored only), 11 "Mix"
// (0 ... 1), 12 "BypassFilters". A value beyond its range, set or restored,
// is held at the nearer end; NaN is ignored. With Autogain the factor is
// 64 / sum over i = 0 ... 127 of |shape (i / 127 x gain)| (1 / gain for
// Linear; 0 where that is no finite number). In "Saturate" the gain sets the
// curve: a = min (0.999, 0.99 x dB / 60).
//
// Display: on each content change of table 0, the 512 values
// (i / 512 x 2 - 1) x gain shaped by the current mode, normalised by the
// autogain factor.
//
// Value tree: the master effect's tree, "Curve" (table 0's text), then the
// thirteen parameters; restored through the checked reader, a missing one
// counting as 0 (a tree without "Mix" restores a dry effect, without
// "Oversampling" the factor 1) and BypassFilters as its default.
//
// Threads: parameters from any thread. The gain targets are atomics set
// under the controller's audio lock when it is free (never waiting for
// it); the filters take their coefficients under their own locks. A new
// oversampler (which allocates) is built on the calling thread and handed
// to the audio thread through an atomic slot; the audio thread takes it at
// its next block (with the dry path's new delay) and hands the old one back
// through a second slot, which the message thread empties (the next build
// empties it as well), so neither side waits for the other. An
// "Oversampling" change that arrives on the audio thread is built by the
// message thread at its next 30 ms tick, the previous oversampler shaping
// meanwhile. prepareToPlay rebuilds the oversampler and takes it at once.
// applyEffect on the audio thread allocates nothing and takes no lock.

#include "core/tree/effects/MasterEffectProcessor.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "modules/effects/shapers/Shapers.h"
#include "platform/dynamics/SimpleDynamics.h"
#include "scripting/dsp/DelayLine.h"
#include "scripting/dsp/Smoother.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/views/displays/WaveformComponent.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace vantor
{

class ShapeFX : public MasterEffectProcessor,
                public LookupTableProcessor,
                public WaveformComponent::Broadcaster
{
public:
    using ShaperBase = shaping::ShaperBase;
    using ShapeFunctions = shaping::ShapeFunctions;
    template <class F>
    using FuncShaper = shaping::FuncShaper<F>;
    using InternalSaturator = shaping::InternalSaturator;
    using TableShaper = shaping::TableShaper;

    enum Parameters
    {
        BiasLeft = 0,
        BiasRight,
        HighPass,
        LowPass,
        Mode,
        Oversampling,
        Gain,
        Reduce,
        Autogain,
        LimitInput,
        Drive,
        Mix,
        BypassFilters,
        numParameters
    };

    static constexpr int displaySize = 512;

    // The highest Gain (and Drive) in decibels ("Saturate" reaches its
    // hardest curve from about 60.5 dB on).
    static constexpr float maxGainDecibels = 100.0f;

    ShapeFX (MainController* mc, const juce::String& id);
    ~ShapeFX() override;

    static juce::Identifier getClassType() { return juce::Identifier ("ShapeFX"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }
    bool hasTail() const override { return false; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    void getWaveformTableValues (int displayIndex, const float** tableValues, int& numValues, float& normalizeValue) override;

    //==========================================================================
    // The factor an "Oversampling" value stands for: 1 below 2, otherwise
    // the nearest power of two up to 16.
    static int toOversamplingFactor (float value) noexcept;

    // The curve amount of "Saturate" for a linear gain.
    static float saturationAmountForGain (float gain) noexcept;

    juce::StringArray getModeNames() const { return shapers.getNames(); }
    ShaperBase& getShaper (int mode) noexcept { return shapers.get (mode); }
    InternalSaturator& getSaturator() noexcept { return *saturator; }

    float getAutogainFactor() const noexcept { return autogainFactor.load (std::memory_order_relaxed); }

    // The latency of the newest oversampler (whole samples; 0 at factor 1),
    // which plays from the next block on: what the dry path is delayed by.
    int getOversamplerLatency() const noexcept { return latency.load (std::memory_order_relaxed); }

    // What the effect delays the processed signal by: the oversampler's
    // latency plus the look-ahead of the input limiter while it is on.
    int getLatencySamples() const noexcept override;

    // How often an oversampler was built (prepare and factor changes).
    int getNumOversamplerBuilds() const noexcept { return numBuilds.load (std::memory_order_relaxed); }

    // Refills the display from the current mode and gain (what a content
    // change of table 0 does). Any thread but the audio thread, two at once
    // included: each shapes a ramp of its own and copies it in whole.
    void recalculateDisplayTable();

private:
    struct TableUpdater : public ComplexDataUIUpdaterBase::EventListener
    {
        explicit TableUpdater (ShapeFX& o) : owner (o) {}
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var) override;
        ShapeFX& owner;
    };

    struct OversamplingUpdater : public LockfreeAsyncUpdater
    {
        explicit OversamplingUpdater (ShapeFX& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.updateOversampling(); }
        ShapeFX& owner;
    };

    // An oversampler with its factor and latency.
    struct Oversampler
    {
        std::unique_ptr<juce::dsp::Oversampling<float>> processor;
        int factor = 1;
        int latency = 0;
    };

    // Frees the oversampler the audio thread handed back.
    struct RetiredOversamplerCollector : public LockfreeAsyncUpdater
    {
        explicit RetiredOversamplerCollector (ShapeFX& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.freeRetiredOversampler(); }
        ShapeFX& owner;
    };

    // A gain stage: a target passed through a one-pole smoother per sample.
    struct GainStage
    {
        void prepare (double sampleRate);
        void process (float* left, float* right, int numSamples);
        Smoother smoother;
        std::atomic<float> target { 1.0f };
    };

    void updateMode();
    void updateOversampling();
    void freeRetiredOversampler();

    // The audio thread's side of the hand-over (also prepare's).
    void takeNewOversampler() noexcept;
    void updateFilter (bool lowPass);
    void updateMix();
    void syncMix();
    void reduceBitDepth (float* left, float* right, int numSamples);
    void shape (float* left, float* right, int numSamples);

    shaping::ShaperList shapers;
    InternalSaturator* saturator = nullptr;

    std::atomic<int> mode { 1 };
    std::atomic<float> gain { 1.0f }, autogainFactor { 1.0f };
    std::atomic<bool> autogain { true }, limitInput { true }, bypassFilters { false };
    std::atomic<float> biasLeft { 0.0f }, biasRight { 0.0f };
    std::atomic<float> highPass { 20.0f }, lowPass { 20000.0f };
    std::atomic<float> reduce { 0.0f }, mix { 1.0f }, drive { 0.0f };
    std::atomic<int> oversamplingFactor { 1 };
    std::atomic<int> latency { 0 }, numBuilds { 0 };

    SpinLock autogainLock;

    // The oversampler the audio thread shapes with; the newest one built,
    // waiting for it; the one it handed back.
    std::unique_ptr<Oversampler> oversampler;
    std::atomic<Oversampler*> pendingOversampler { nullptr };
    std::atomic<Oversampler*> retiredOversampler { nullptr };

    juce::AudioSampleBuffer dryBuffer;
    DelayLine<1024> dryDelays[2];
    juce::SmoothedValue<float> wetSmoothers[2], drySmoothers[2];
    juce::SmoothedValue<float> reductionGain;
    GainStage inputStage, autogainStage;

    juce::IIRFilter highPassFilters[2], lowPassFilters[2], dcFilters[2];
    platform::dynamics::SimpleLimit limiter;

    float displayValues[2][displaySize] = {};
    juce::SpinLock displayLock; // held only for the copy into displayValues
    std::atomic<float> displayNormalisation { 1.0f };

    TableUpdater tableUpdater { *this };
    OversamplingUpdater oversamplingUpdater { *this };
    RetiredOversamplerCollector retiredCollector { *this };
};

} // namespace vantor
