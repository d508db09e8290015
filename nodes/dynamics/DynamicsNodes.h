#pragma once

// The node types of the "dynamics" library. Every one sends a modulation
// value and writes it into its display ring buffer (the modulation
// plotter, class 1000), so a network can duck one signal by another or
// drive parameters from a level.
//
// - dynamics_wrapper<Stage> ("gate", "comp", "limiter"; one voice, the
//   placeholder wrap::illegal_poly in polyphonic networks): a stage of
//   platform/dynamics keyed by a level chosen from the frame's channels.
//   Parameters: 0 "Threshhold" -100 ... 0 dB (default 0), 1 "Attack" and
//   2 "Release" 0 ... 250 ms (50), 3 "Ratio" 1 ... 32 (1; the
//   compressor's factor 1 / ratio, a ratio below 1 counting as 1; gate and
//   limiter ignore it), 4 "Sidechain" "Disabled", "Original", "Sidechain"
//   (0). Values are kept within those ranges; a value that is no number is
//   not taken.
//   Keys by channel count and mode (processed channels are scaled by the
//   stage's gain, the rest pass):
//     1 channel   every mode: key |x0|, channel 0 processed (there is no
//                 key channel, so "Sidechain" acts as "Disabled")
//     2 channels  Disabled: max (|x0|, |x1|), both; Original: |x0|,
//                 channel 0; Sidechain: |x1|, channel 0
//     4 channels  Disabled: |x0|, channel 0; Original: max (|x0|, |x1|),
//                 channels 0 and 1; Sidechain: max (|x2|, |x3|), channels
//                 0 and 1
//     others      the block passes unchanged and nothing is sent.
//   The gate: target 1 (key above the threshold) or 0, plus 10^-25; the
//   envelope moves towards it (attack while below it) and is the gain less
//   10^-25. The limiter's output is delayed by its attack (at most 4095
//   samples). Modulation: 1 - gain within 0 ... 1, sent when it changed;
//   the display gets it once per frame in frame processing, once for the
//   block's length in block processing.
// - updown_comp ("updown_comp"; the placeholder in polyphonic networks):
//   an upward and downward compressor with a soft knee and an optional
//   30 ms RMS detector. 0 "LowThreshold" -100 ... 0 dB (-100: 0), 1
//   "LowRatio" 0.2 ... 100 (1), 2 "HighThreshold" -100 ... 0 dB (0), 3
//   "HighRatio" 0.2 ... 100 (1), 4 "Knee" 0 ... 0.3 (0.15, taken within
//   0 ... 0.5), 5 "Attack" and 6 "Release" 0 ... 1000 ms (50), 7 "RMS"
//   "Off", "On" (1). The five curve values ramp linearly over 50 ms once
//   prepared (before that they jump). Gain = curve (envelope) / envelope
//   within -24 ... 24 (0 for an envelope of exactly 0); its value within
//   0 ... 1 is the modulation. A one-channel block runs the one-channel
//   step; of a block of more channels channels 0 and 1 are processed and
//   the rest pass. While the RMS window is empty (before prepare, rate 0)
//   the level is the peak.
// - envelope_follower<NV> ("envelope_follower", 256 and 1 voices; no
//   description, polyphonic flag 0 in both builds): an attack / release
//   envelope of max |x| over one or two channels, per voice in polyphonic
//   networks (the voice handler reaches its records in prepare). 0
//   "Attack" and 1 "Release" 0 ... 1000 ms (20), 2 "ProcessSignal" (on
//   above 0.5: every channel carries the envelope). c = exp (ln (0.01) /
//   (ms x rate x 0.001)), computed once a rate is known (an attack of 0
//   sets 0 at once; an unknown coefficient follows at once). Blocks of
//   other than one or two channels do nothing.
//
// Every detector (the kit nodes' key, the up/down compressor's level, the
// follower's input) takes a sample that is no finite number as silence.
//
// Threads: construction, prepare and binding where the network is built
// and prepared (prepare allocates the RMS ring); process, frames, reset
// and the modulation poll on the audio thread (no allocation, no lock: the
// display writes try their locks without waiting). Parameter setters on
// any thread: the stages' values are relaxed atomics, the up/down
// compressor's curve values are handed to the audio thread through a
// flag, the follower's records are relaxed values.

#include "nodes/containers/SoftBypass.h"
#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterDeclarations.h"
#include "nodes/core/ProcessData.h"
#include "nodes/core/RelaxedValue.h"
#include "platform/dynamics/SimpleDynamics.h"

#include <array>
#include <atomic>
#include <cmath>
#include <type_traits>
#include <vector>

namespace nodalis
{
namespace dynamics
{

namespace kit = vantor::platform::dynamics;

enum SidechainMode
{
    Disabled = 0,
    Original,
    Sidechain,
    numSidechainModes
};

namespace detail
{
// The value within [low, high]; false (nothing to take) for NaN.
bool finiteWithin (double& v, double low, double high) noexcept;

// |x| as the level a detector follows; a sample that is no finite number
// counts as silence, so one such sample cannot leave a detector's state
// infinite or NaN for good.
inline double levelOf (float x) noexcept
{
    const auto a = std::abs ((double) x);
    return std::isfinite (a) ? a : 0.0;
}

// 10^(dB / 20) of a value within -100 ... 0 dB (-100: 0).
double thresholdGain (double decibels) noexcept;

// exp (ln (0.01) / (ms x rate x 0.001)): 1 % of a step left after the time;
// 0 for a time of 0.
double followerCoefficient (double ms, double sampleRate) noexcept;

using declarations::named;
using declarations::parameter;
} // namespace detail

//==============================================================================
template <typename Stage>
struct dynamics_wrapper : public VantorDspBase,
                          public data::display_buffer_base<true>
{
    static_assert (std::is_same_v<Stage, kit::SimpleGate> || std::is_same_v<Stage, kit::SimpleComp>
                       || std::is_same_v<Stage, kit::SimpleLimit>,
                   "a stage of platform/dynamics");

    static constexpr bool processesEvents = false;
    static constexpr bool normalisedModulation = true;

    static juce::Identifier typeId()
    {
        static const juce::Identifier id (std::is_same_v<Stage, kit::SimpleGate>   ? "gate"
                                          : std::is_same_v<Stage, kit::SimpleComp> ? "comp"
                                                                                   : "limiter");
        return id;
    }

    static juce::String getDescription()
    {
        if constexpr (std::is_same_v<Stage, kit::SimpleGate>)
            return "A gate effect with the ducking amount as modulation signal";
        else if constexpr (std::is_same_v<Stage, kit::SimpleComp>)
            return "A compressor with the ducking amount as modulation signal";
        else
            return "A limiter with the ducking amount as modulation signal";
    }

    // The display buffer's, then the stage takes the rate.
    void prepare (PrepareSpecs specs) override
    {
        display_buffer_base<true>::prepare (specs);
        stage.setSampleRate (specs.sampleRate);
    }

    void reset() noexcept { stage.reset(); }

    void process (ProcessData& d) noexcept
    {
        const auto numChannels = d.numChannels;

        if (numChannels != 1 && numChannels != 2 && numChannels != 4)
            return;

        const auto wasUpdating = frameUpdates;
        frameUpdates = false;

        for (int i = 0; i < d.numSamples; ++i)
        {
            float* s[4] = {};

            for (int c = 0; c < numChannels; ++c)
                s[c] = d.channels[c] + i;

            processSamples (s, numChannels);
        }

        frameUpdates = wasUpdating;

        if (wasUpdating && d.numSamples > 0)
            updateModulation (d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        if constexpr (N == 1 || N == 2 || N == 4)
        {
            float* s[4] = {};

            for (size_t c = 0; c < N; ++c)
                s[c] = &frame[c];

            processSamples (s, (int) N);

            if (frameUpdates)
                updateModulation (1);
        }
    }

    int handleModulation (double& value) noexcept
    {
        if (! modChanged)
            return 0;

        modChanged = 0;
        value = (double) modValue;
        return 1;
    }

    void setThreshold (double v)
    {
        if (detail::finiteWithin (v, -100.0, 0.0))
            stage.setThreshold (v);
    }

    void setAttack (double v)
    {
        if (detail::finiteWithin (v, 0.0, 250.0))
            stage.setAttack (v);
    }

    void setRelease (double v)
    {
        if (detail::finiteWithin (v, 0.0, 250.0))
            stage.setRelease (v);
    }

    // The compressor's factor 1 / ratio (computed in single precision, as
    // the dynamics effect does); a ratio below 1 (0 too) compresses nothing.
    void setRatio (double v)
    {
        if constexpr (std::is_same_v<Stage, kit::SimpleComp>)
        {
            if (detail::finiteWithin (v, 0.0, 32.0))
                stage.setRatio (v >= 1.0 ? (double) (1.0f / (float) v) : 1.0);
        }
        else
        {
            juce::ignoreUnused (v);
        }
    }

    void setSidechain (double v)
    {
        if (detail::finiteWithin (v, 0.0, 2.0))
            sidechainMode.store ((int) v, std::memory_order_relaxed);
    }

    void createParameters (ParameterDataList& list) override
    {
        using detail::parameter;
        using Self = dynamics_wrapper;

        list.add (parameter ("Threshhold", 0, { -100.0, 0.0, 0.1 }, -12.0, 0.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setThreshold (v); }));
        list.add (parameter ("Attack", 1, { 0.0, 250.0, 0.1 }, 50.0, 50.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setAttack (v); }));
        list.add (parameter ("Release", 2, { 0.0, 250.0, 0.1 }, 50.0, 50.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setRelease (v); }));
        list.add (parameter ("Ratio", 3, { 1.0, 32.0, 0.1 }, 4.0, 1.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setRatio (v); }));
        list.add (detail::named ("Sidechain", 4, { "Disabled", "Original", "Sidechain" }, 0.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setSidechain (v); }));
    }

    // The gain of the last processed sample (1: no reduction).
    double getGain() const noexcept { return lastGain; }
    float getModValue() const noexcept { return modValue; }
    int getSidechainMode() const noexcept { return sidechainMode.load (std::memory_order_relaxed); }

    Stage stage;

private:
    // One sample of each channel: the key by channel count and mode, the
    // stage over the processed pair.
    void processSamples (float* const* s, int numChannels) noexcept
    {
        const auto mode = sidechainMode.load (std::memory_order_relaxed);
        const auto a = [s] (int c) { return detail::levelOf (*s[c]); };

        double key = 0.0;
        bool both = false;

        if (numChannels == 1)
        {
            key = a (0);
        }
        else if (numChannels == 2)
        {
            both = mode == Disabled;
            key = mode == Disabled ? juce::jmax (a (0), a (1)) : (mode == Original ? a (0) : a (1));
        }
        else
        {
            both = mode != Disabled;
            key = mode == Disabled ? a (0) : (mode == Original ? juce::jmax (a (0), a (1)) : juce::jmax (a (2), a (3)));
        }

        float spare = 0.0f;
        auto& left = *s[0];
        auto& right = both ? *s[1] : spare;
        runStage (left, right, key);
    }

    void runStage (float& l, float& r, double key) noexcept
    {
        if constexpr (std::is_same_v<Stage, kit::SimpleGate>)
        {
            const auto target = (key > stage.getThresholdGain() ? 1.0 : 0.0) + kit::dcOffset;
            const auto env = stage.follow (target, stage.getEnvelope());
            stage.setEnvelope (env);
            lastGain = env - kit::dcOffset;
            const auto gain = (float) lastGain;
            l *= gain;
            r *= gain;
        }
        else if constexpr (std::is_same_v<Stage, kit::SimpleComp>)
        {
            double left = l, right = r;
            stage.process (left, right, key);
            l = (float) left;
            r = (float) right;
            lastGain = stage.getAppliedGain();
        }
        else
        {
            lastGain = (double) stage.process (l, r, key);
        }
    }

    void updateModulation (int numSamples) noexcept
    {
        const auto v = (float) juce::jlimit (0.0, 1.0, 1.0 - lastGain);

        if (v != modValue)
        {
            modValue = v;
            modChanged = 1;
        }

        updateBuffer ((double) v, numSamples);
    }

    // Audio thread only.
    int modChanged = 0;
    float modValue = 0.0f;
    bool frameUpdates = true;
    double lastGain = 1.0;

    std::atomic<int> sidechainMode { Disabled };
};

//==============================================================================
struct updown_comp : public data::display_buffer_base<true>
{
    NODALIS_TYPE_ID ("updown_comp")
    static constexpr bool processesEvents = false;

    static juce::String getDescription() { return "A compressor with adjustable knee, RMS detection and upwards compression"; }

    enum Parameters
    {
        LowThreshold,
        LowRatio,
        HighThreshold,
        HighRatio,
        Knee,
        Attack,
        Release,
        RMS,
        numParameters
    };

    // The curve values, in ramp order.
    enum Ramps
    {
        LowThresholdRamp,
        LowRatioRamp,
        HighThresholdRamp,
        HighRatioRamp,
        KneeRamp,
        numRamps
    };

    updown_comp();

    // The node's preparation (the display buffer's, the ramps, the RMS
    // window, the envelope's coefficients). Not the display buffer's
    // (virtual) prepare, which a rebinding of the buffer runs again on the
    // binding thread: that one only sizes the buffer.
    void prepare (const PrepareSpecs& specs);
    void reset() noexcept;
    void process (ProcessData& d) noexcept;
    void processFrame (std::array<float, 1>& frame) noexcept;
    void processFrame (std::array<float, 2>& frame) noexcept;
    int handleModulation (double& value) noexcept;

    void createParameters (ParameterDataList& list);

    void setLowThreshold (double dB);
    void setLowRatio (double v);
    void setHighThreshold (double dB);
    void setHighRatio (double v);
    void setKnee (double v);
    void setAttack (double ms);
    void setRelease (double ms);
    void setRMS (double v);

    // The output level for the envelope level x, from the ramps' current
    // values (see the header comment of the curve in the source).
    double getCurveValue (double x) const noexcept;

    // The curve editor's evaluation: each level replaced by its curve value,
    // the ramps advancing one step per level.
    void evaluateCurve (double* levels, int numLevels) noexcept;

    // Audio-thread state, for tests and displays.
    const bypass::LinearRamp& getRamp (int index) const noexcept { return ramps[(size_t) index]; }
    double getEnvelope() const noexcept { return envelope.state; }
    int getRmsLength() const noexcept { return rms.length; }
    const double* getRmsRing() const noexcept { return rms.ring.data(); }
    double getRmsSum() const noexcept { return rms.sum; }
    float getModValue() const noexcept { return modValue; }

private:
    template <size_t N>
    void frameStep (float* const* s) noexcept;
    void takeRequestedValues() noexcept;
    void advanceRamps() noexcept;
    void updateCoefficients() noexcept;

    PrepareSpecs specs;

    struct Envelope
    {
        RelaxedValue<double> attackMs { 50.0 }, releaseMs { 50.0 };
        RelaxedValue<double> sampleRate { 0.0 };
        RelaxedValue<double> attackCoefficient { 0.0 }, releaseCoefficient { 0.0 };
        RelaxedValue<double> instantRiseLimit { 0.0 };
        double state = 0.0;
    } envelope;

    int modChanged = 0;
    float modValue = 0.0f;

    // Audio thread: the ramps; any thread: the targets they are sent to.
    std::array<bypass::LinearRamp, numRamps> ramps;
    std::array<RelaxedValue<float>, numRamps> requested;
    std::atomic<bool> requestPending { true };

    struct Rms
    {
        RelaxedValue<bool> enabled { true };
        int length = 0;
        std::vector<double> ring;
        int position = 0;
        double sum = 0.0;
        float inverseLength = 0.0f;
    } rms;
};

//==============================================================================
template <int NV>
struct envelope_follower : public data::display_buffer_base<true>,
                           public polyphonic_base
{
    // No NumVoices: the node stays flagged monophonic in both builds; the
    // 256-voice build keeps one record per voice.
    static constexpr int numVoiceRecords = NV;
    static constexpr bool processesEvents = false;
    static constexpr bool normalisedModulation = true;

    NODALIS_TYPE_ID ("envelope_follower")

    struct State
    {
        RelaxedValue<float> attackMs { 20.0f }, releaseMs { 50.0f };
        RelaxedValue<double> sampleRate { -1.0 };
        RelaxedValue<double> attackCoefficient { -1.0 }, releaseCoefficient { -1.0 };
        double value = 0.0;

        void updateCoefficients() noexcept;
    };

    envelope_follower();
    ~envelope_follower() override;

    // The display buffer's, then every record takes the rate (and the
    // network's voice handler, so each voice keeps its own envelope). Not
    // the display buffer's (virtual) prepare, which a rebinding runs again.
    void prepare (const PrepareSpecs& specs);
    void reset() noexcept;
    void process (ProcessData& d) noexcept;
    void processFrame (std::array<float, 1>& frame) noexcept;
    void processFrame (std::array<float, 2>& frame) noexcept;
    int handleModulation (double& value) noexcept;

    void createParameters (ParameterDataList& list);

    void setAttack (double ms);
    void setRelease (double ms);
    void setProcessSignal (double v) { processSignal.store (v > 0.5, std::memory_order_relaxed); }

    const State& getState (int voice) const noexcept { return states[voice]; }
    float getLastValue() const noexcept { return lastValue; }

private:
    template <size_t N>
    void frameStep (float* const* s) noexcept;

    PrepareSpecs specs;
    PerVoiceData<State, NV> states;
    std::atomic<bool> processSignal { false };

    // Audio thread only.
    float lastValue = 0.0f;
    int changed = 0;
    int displaySamples = 0;
};

} // namespace dynamics
} // namespace nodalis
