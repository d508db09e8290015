#pragma once

// PolyshapeFX ("PolyshapeFX"): a waveshaper run in every voice. Per voice
// and piece (at most 64 samples): d = 1 + (drive gain - 1) x the voice's
// "Drive Modulation" value (the drive gain minus 1 glides over 50 ms for
// playing voices and starts at once for a new voice); the input is scaled
// into the shaper as x d (+ bias when there is one) for Sin and TanCos and
// as (x + bias) (d + 1) otherwise; the mode's shaper shapes it, four times
// oversampled when "Oversampling" is on (the oversampler's latency is not
// compensated); then x / (0.03162 d + 1); with a bias or in mode 33 a
// 20 Hz one-pole high-pass of the voice removes the offset (it holds its
// state while it does not run).
//
// Slots: 1 "Linear", 2 "Atan", 4 "Sin", 5 "Asinh", 9 "TanCos",
// 10 "Chebichev1", 11 "Chebichev2", 12 "Chebichev3", 32 "Curve" (table 0),
// 33 "Asymetrical Curve" (table 1); all others linear, "unused". A mode
// outside 0 ... 33 shapes nothing.
//
// Parameters: 0 "Drive" (dB, at most +100; -100 or less is a gain of 0),
// 1 "Mode", 2 "Oversampling" (on above 0.5), 3 "Bias" (-1 ... 1); a value
// beyond its range, set or restored, is held at the nearer end, NaN is
// ignored. Value tree: the effect's tree,
// "Curve" and "AsymetricalCurve" (the tables' texts), "Drive", "Mode" and
// "Oversampling", read back through the checked reader (missing: 0); the
// bias is not stored.
//
// Display: the 512 values (i / 512 x 2 - 1) x a, a = (drive gain - 1) x
// the chain's display value + 1, shaped by the mode, computed when a
// display asks; a pooled timer of the controller's interface updater (one
// mark per 30 ms tick) and the tables' edits mark it changed.
//
// Threads: parameters are atomics set from any thread; the voices' drive
// smoothers, oversamplers (all built with the module) and DC filters are
// touched only by the audio thread and by prepareToPlay; applyEffect
// allocates nothing and takes no lock but the table slots' read side. The
// display and the timer's callback belong to the message thread; the module
// may be built and destroyed on any thread but the audio thread (the pooled
// timer starts once the module is whole and stops before its parts go).

#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/effects/VoiceEffectProcessor.h"
#include "modules/effects/shapers/Shapers.h"
#include "nodes/filters/Filters.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/views/displays/WaveformComponent.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vantor
{

class PolyshapeFX : public VoiceEffectProcessor,
                    public ProcessorWithStaticExternalData,
                    public WaveformComponent::Broadcaster
{
public:
    // The highest Drive in decibels.
    static constexpr float maxDriveDecibels = 100.0f;

    using PolytableShaper = shaping::PolytableShaper;
    using PolytableAsymetricalShaper = shaping::PolytableAsymetricalShaper;

    enum Parameters
    {
        Drive = 0,
        Mode,
        Oversampling,
        Bias,
        numParameters
    };

    enum InternalChains
    {
        DriveModulation = 0,
        numInternalChains
    };

    static constexpr int maxVoices = 256;
    static constexpr int displaySize = 512;
    static constexpr float outputDriveFactor = 0.03162f;

    PolyshapeFX (MainController* mc, const juce::String& id, int numVoices);
    ~PolyshapeFX() override;

    static juce::Identifier getClassType() { return juce::Identifier ("PolyshapeFX"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override { return index == Drive || index == Mode ? 1.0f : 0.0f; }
    void setInternalAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }
    bool hasTail() const override { return false; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void startVoice (int voiceIndex, const VantorEvent& e) override;

    // Also the oversamplers and DC filters of the new voices (made and
    // prepared before the commit, which only moves them in).
    bool prepareVoiceStates (int numVoices) override;
    void commitVoiceStates() noexcept override;

    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    void getWaveformTableValues (int displayIndex, const float** tableValues, int& numValues, float& normalizeValue) override;

    juce::StringArray getModeNames() const { return shapers.getNames(); }
    shaping::ShaperBase& getShaper (int mode) noexcept { return shapers.get (mode); }

    // The voice's drive smoother (drive gain - 1), for tests.
    const juce::SmoothedValue<float>& getDriveSmoother (int voiceIndex) const noexcept;

    // The oversamplers built with the module (one per voice).
    int getNumOversamplers() const noexcept { return (int) oversamplers.size(); }
    int getOversamplingLatency() const noexcept;

private:
    struct PolyUpdater : public PooledUIUpdater::SimpleTimer
    {
        PolyUpdater (PolyshapeFX& o, PooledUIUpdater* u) : SimpleTimer (u, false), owner (o) {}
        ~PolyUpdater() override { detachFromUpdater(); }
        void timerCallback() override { owner.markWaveformChanged(); }
        PolyshapeFX& owner;
    };

    using DcFilter = MultiChannelFilter<SimpleOnePoleSubType>;
    using Oversampler = juce::dsp::Oversampling<float>;

    static std::unique_ptr<Oversampler> makeOversampler();
    static void prepareDcFilter (DcFilter& f, double sampleRate) noexcept;

    void process (int voiceIndex, float* left, float* right, juce::AudioSampleBuffer& buffer, int startSample, int numSamples);
    DcFilter& getDcFilter (int voiceIndex) noexcept;

    shaping::ShaperList shapers;
    std::atomic<float> driveGain { 1.0f }, bias { 0.0f };
    std::atomic<int> mode { 1 };
    std::atomic<bool> oversampling { false };

    std::vector<juce::SmoothedValue<float>> driveSmoothers;
    std::vector<std::unique_ptr<juce::dsp::Oversampling<float>>> oversamplers;
    // The DC filters (they cannot be copied): blocks made for the first
    // count and for each growth, and a table of the voices' filters, the
    // spare last.
    std::vector<std::unique_ptr<DcFilter[]>> dcBlocks;
    std::vector<DcFilter*> dcFilters;
    int numDcFilters;

    // Made for a grown voice count, put in place by commitVoiceStates (the
    // first numDcFilters oversamplers are still the playing ones' then).
    std::vector<std::unique_ptr<Oversampler>> pendingOversamplers;
    std::unique_ptr<DcFilter[]> pendingDcBlock;
    std::vector<DcFilter*> pendingDcFilters;
    int pendingNumDcFilters = 0;

    float displayValues[2][displaySize] = {};
    PolyUpdater polyUpdater;
};

} // namespace vantor
