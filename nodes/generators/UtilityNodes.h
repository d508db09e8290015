#pragma once

// The small processing nodes of the "core" node library.
//
// - gain<NV> ("gain"): decibel gain with a linear ramp per voice.
//   Parameters: 0 "Gain" -100 ... 0 dB (step 0.1, -12 at the middle,
//   default 0; -100 and below is silence), 1 "Smoothing" 0 ... 1000 ms
//   (step 0.1, 100 at the middle, default 20: the ramp of a change), 2
//   "ResetValue" -100 ... 0 dB (what a reset fades from, towards "Gain").
//   Both gains stay within -100 ... 0 dB whatever range a script stores
//   (a gain above it is 0 dB); values that are no finite number change
//   nothing.
//   The ramp is rampLength = round (ms x rate / 1000) samples (half to
//   even); a block without a running ramp is one multiplication per
//   channel, a ramp runs over blocks of 1 to 8 channels (others pass
//   unchanged while it runs). A gain never prepared ignores reset.
// - smoother<NV> ("smoother"): a one-pole low-pass (scripting/dsp/
//   Smoother.h) on channel 0 per voice. Parameters, declared in this
//   order: 1 "DefaultValue" 0 ... 1 (the value a reset or note-on snaps
//   the voice to; with a time of 0 at once), 0 "SmoothingTime" 0 ... 2000
//   ms (step 0.1, 100 at the middle, default 100; 0 passes the signal).
// - peak_base<Unscaled> ("peak", "peak_unscaled"): the largest absolute
//   sample of the block (or the signed extreme of the block, ties to the
//   maximum) as modulation output every block (unless it is no finite
//   number), written into the display
//   ring buffer of its data slot (the modulation plotter's property
//   object). prepare keeps the network's voice handler only when it is
//   enabled; with one, only voice 0 writes the display.
// - table ("table"): the value of its table at the input, |x| x T(|x|),
//   shown as the table's read position; the signal is not changed. Its
//   modulation output sends 0 once after every reset.
// - fix_delay ("fix_delay"): one whole-sample delay line (vantor::
//   LongDelayLine, 0 ... 262143 samples) per channel, delay changes cross-
//   faded. Parameters: 0 "DelayTime" 0 ... 1000 ms (step 0.1, 100 at the
//   middle, default 100; what is no number counts as 0), 1 "FadeTime" 0 ...
//   1024 samples (step 1, default 512). Lines are built at the first
//   prepare and rebuilt when the channel count changes; new lines fade
//   over 1024 samples until "FadeTime" is sent again (a "FadeTime" with no
//   lines does nothing). The setters hand their values over; the lines
//   take them at the next block, frame or reset (several changes between
//   two blocks count as the last one) or at prepare. A reset silences the
//   output for the delay's length.
// - faust ("faust"): refuses to run; prepare raises node error 19.
//
// Threads: setters on any thread, also while the audio thread renders
// (gain ramps and the smoother's values are relaxed atomics, the rendered
// voice's state during its rendering, every voice elsewhere: PerVoiceData;
// the one-pole smoothers' setters take their own spin locks for a few
// assignments, which smoothing never takes; fix_delay's setters store
// their times for the next block); prepare and construction where the network is prepared
// and built (fix_delay allocates its lines there); process, frames, reset
// and modulation on the audio thread: no allocation, no waiting lock
// (fix_delay's lines are touched by the rendering thread and prepare only;
// its setters never take their spin locks).

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/generators/CoreNodeTable.h"
#include "scripting/dsp/DelayLine.h"
#include "scripting/dsp/Smoother.h"
#include "frontend/events/VantorEvent.h"

#include <array>
#include <cmath>
#include <memory>

namespace nodalis
{
namespace core
{

namespace utility_detail
{
// A declaration with its setter and index.
ParameterData parameter (const char* name, int index, double min, double max, double step, double midPoint,
                         double defaultValue, void* object, ParameterData::Callback::Function f);

// 10 ^ (dB / 20), 0 at -100 dB and below.
double decibelsToGain (double dB) noexcept;

// round (ms / (1000 / rate)), halves to even, kept within 0 ... 2^30.
int rampLengthFor (double milliseconds, double sampleRate) noexcept;
} // namespace utility_detail

//==============================================================================
// One voice's linear ramp of gain.
struct gain_ramp
{
    // The value for this sample, then one step on.
    float tick() noexcept
    {
        const float r = value;

        if (stepsToDo > 0)
        {
            stepsToDo = stepsToDo - 1;
            value = r + (float) delta;
        }

        return r;
    }

    RelaxedValue<float> value { 0.0f };
    RelaxedValue<float> target { 0.0f };
    RelaxedValue<float> delta { 0.0f };
    RelaxedValue<float> stepDivider { 0.0f };
    RelaxedValue<int> rampLength { 0 };
    RelaxedValue<int> stepsToDo { 0 };
};

template <int NV>
struct gain : public VantorDspBase,
              public polyphonic_base
{
    enum Parameters
    {
        Gain = 0,
        Smoothing,
        ResetValue,
        numParameters
    };

    static constexpr int NumVoices = NV;
    static constexpr int maxRampChannels = 8;

    NODALIS_TYPE_ID ("gain")
    static juce::String getDescription() { return coreNodeRow ("gain")->description; }

    gain() : polyphonic_base (typeId()) {}

    void createParameters (ParameterDataList& data) override
    {
        using namespace utility_detail;
        using G = gain;

        data.add (parameter ("Gain", Gain, -100.0, 0.0, 0.1, -12.0, 0.0, this, parameter::forwardTo<G, &G::setGain>));
        data.add (parameter ("Smoothing", Smoothing, 0.0, 1000.0, 0.1, 100.0, 20.0, this, parameter::forwardTo<G, &G::setSmoothing>));
        data.add (parameter ("ResetValue", ResetValue, -100.0, 0.0, 0.1, -12.0, 0.0, this, parameter::forwardTo<G, &G::setResetValue>));
    }

    void initialise (NodeBase*) override {}

    void prepare (PrepareSpecs specs)
    {
        voiceData.prepare (specs);
        sampleRate = specs.sampleRate;
        setSmoothing (smoothingTime);
    }

    // Every voice of the range fades from the reset value to the gain.
    void reset() noexcept
    {
        if (sampleRate == 0.0)
            return;

        const float g = (float) gainValue.load(), r = (float) resetValue.load();

        for (auto& s : voiceData)
        {
            s.value = r;
            s.target = r;
            s.delta = 0.0f;
            s.stepsToDo = 0;

            s.target = g;

            if (s.rampLength != 0)
            {
                s.delta = (g - r) * s.stepDivider;
                s.stepsToDo = (int) s.rampLength;
            }
            else
            {
                s.value = g;
            }
        }
    }

    void process (ProcessData& d) noexcept
    {
        auto& s = voiceData.get();

        if (s.stepsToDo < 1)
        {
            const float g = s.value;

            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::multiply (d.channels[c], g, d.numSamples);

            return;
        }

        if (d.numChannels < 1 || d.numChannels > maxRampChannels)
            return;

        for (int i = 0; i < d.numSamples; ++i)
        {
            const auto g = s.tick();

            for (int c = 0; c < d.numChannels; ++c)
                d.channels[c][i] *= g;
        }
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the gain has mono and stereo frames");
        const auto g = voiceData.get().tick();

        for (auto& x : frame)
            x *= g;
    }

    //==========================================================================
    // Within the declared range whatever the stored range allows; a value
    // that is no finite number changes nothing.
    void setGain (double dB)
    {
        if (! std::isfinite (dB))
            return;

        const auto g = utility_detail::decibelsToGain (juce::jlimit (-100.0, 0.0, dB));
        gainValue = g;

        for (auto& s : voiceData)
        {
            s.target = (float) g;

            if (s.rampLength != 0)
            {
                s.delta = ((float) g - s.value) * s.stepDivider;
            }
            else
            {
                s.value = (float) g;
                s.delta = 0.0f;
            }

            s.stepsToDo = (int) s.rampLength;
        }
    }

    void setSmoothing (double ms)
    {
        if (! std::isfinite (ms))
            return;

        smoothingTime = ms;

        if (sampleRate > 0.0)
        {
            const auto length = utility_detail::rampLengthFor (ms, sampleRate);

            for (auto& s : voiceData)
            {
                s.rampLength = length;
                s.stepDivider = length > 0 ? 1.0f / (float) length : 0.0f;
            }
        }
    }

    void setResetValue (double dB)
    {
        if (std::isfinite (dB))
            resetValue = utility_detail::decibelsToGain (juce::jlimit (-100.0, 0.0, dB));
    }

    RelaxedValue<double> gainValue { 1.0 };
    double sampleRate = 0.0;
    RelaxedValue<double> smoothingTime { 20.0 };
    RelaxedValue<double> resetValue { 0.0 };
    PerVoiceData<gain_ramp, NV> voiceData;
};

//==============================================================================
template <int NV>
struct smoother : public mothernode,
                  public polyphonic_base
{
    enum Parameters
    {
        SmoothingTime = 0,
        DefaultValue,
        numParameters
    };

    static constexpr int NumVoices = NV;

    NODALIS_TYPE_ID ("smoother")
    static juce::String getDescription() { return coreNodeRow ("smoother")->description; }

    smoother() : polyphonic_base (typeId()) {}

    // "DefaultValue" is declared before "SmoothingTime", as stored networks
    // list them.
    void createParameters (ParameterDataList& data)
    {
        using namespace utility_detail;
        using S = smoother;

        data.add (parameter ("DefaultValue", DefaultValue, 0.0, 1.0, 0.0, 0.0, 0.0, this, parameter::forwardTo<S, &S::setDefaultValue>));
        data.add (parameter ("SmoothingTime", SmoothingTime, 0.0, 2000.0, 0.1, 100.0, 100.0, this, parameter::forwardTo<S, &S::setSmoothingTime>));
    }

    void prepare (PrepareSpecs specs)
    {
        voiceData.prepare (specs);

        for (auto& s : voiceData)
        {
            s.setSampleRate ((float) specs.sampleRate);
            s.setSmoothingTime ((float) smoothingTime.load());
        }
    }

    void reset() noexcept { snap(); }

    void handleEvent (vantor::VantorEvent& e)
    {
        if (e.getType() == vantor::VantorEvent::Type::NoteOn)
            snap();
    }

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels > 0)
            voiceData.get().smoothBuffer (d.channels[0], d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the smoother has mono and stereo frames");
        frame[0] = voiceData.get().smooth (frame[0]);
    }

    //==========================================================================
    void setSmoothingTime (double ms)
    {
        if (std::isnan (ms))
            return;

        smoothingTime = ms;

        for (auto& s : voiceData)
            s.setSmoothingTime ((float) ms);
    }

    void setDefaultValue (double v)
    {
        if (! std::isfinite (v))
            return;

        defaultValue = (float) v;

        if (! (smoothingTime.load() > 0.0))
            snap();
    }

    RelaxedValue<double> smoothingTime { 100.0 };
    RelaxedValue<float> defaultValue { 0.0f };
    PerVoiceData<vantor::Smoother, NV> voiceData;

private:
    void snap() noexcept
    {
        const float v = defaultValue;

        for (auto& s : voiceData)
            s.snapTo (v);
    }
};

//==============================================================================
template <bool Unscaled>
struct peak_base : public data::display_buffer_base<true>
{
    static constexpr bool processesEvents = false;
    static constexpr bool normalisedModulation = ! Unscaled;

    static juce::Identifier typeId()
    {
        static const juce::Identifier identifier (Unscaled ? "peak_unscaled" : "peak");
        return identifier;
    }

    static juce::String getDescription() { return coreNodeRow (Unscaled ? "peak_unscaled" : "peak")->description; }

    // Only the voice handler: the ring buffer keeps its size.
    void prepare (PrepareSpecs specs) override
    {
        voiceHandler = specs.voiceHandler != nullptr && specs.voiceHandler->enabled != 0 ? specs.voiceHandler : nullptr;
    }

    void reset() noexcept { value = 0.0; }

    void process (ProcessData& d) noexcept
    {
        if constexpr (Unscaled)
        {
            float lo = 0.0f, hi = 0.0f;

            for (int c = 0; c < d.numChannels; ++c)
            {
                if (d.numSamples <= 0)
                    break;

                const auto r = juce::FloatVectorOperations::findMinAndMax (d.channels[c], d.numSamples);
                lo = juce::jmin (lo, r.getStart());
                hi = juce::jmax (hi, r.getEnd());
            }

            value = std::abs (lo) > std::abs (hi) ? lo : hi;
        }
        else
        {
            float m = 0.0f;

            for (int c = 0; c < d.numChannels; ++c)
            {
                if (d.numSamples <= 0)
                    break;

                const auto r = juce::FloatVectorOperations::findMinAndMax (d.channels[c], d.numSamples);
                m = juce::jmax (m, std::abs (r.getStart()), std::abs (r.getEnd()));
            }

            value = m;
        }

        updateDisplay (d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the peak nodes have mono and stereo frames");

        if constexpr (Unscaled)
        {
            float lo = 0.0f, hi = 0.0f;

            for (auto x : frame)
            {
                lo = juce::jmin (lo, x);
                hi = juce::jmax (hi, x);
            }

            value = std::abs (lo) > std::abs (hi) ? lo : hi;
        }
        else
        {
            float m = 0.0f;

            for (auto x : frame)
                m = juce::jmax (m, std::abs (x));

            value = m;
        }

        updateDisplay (1);
    }

    // Every block's value; one that is no finite number (a block holding
    // an infinity) is not sent to the targets.
    int handleModulation (double& v) noexcept
    {
        if (! std::isfinite (value))
            return 0;

        v = value;
        return 1;
    }

    double value = 0.0;
    VoiceHandler* voiceHandler = nullptr;

private:
    void updateDisplay (int numSamples) noexcept
    {
        if (voiceHandler == nullptr || voiceHandler->getVoiceIndex() == 0)
            updateBuffer (value, numSamples);
    }
};

using peak = peak_base<false>;
using peak_unscaled = peak_base<true>;

//==============================================================================
struct table : public data::base
{
    static constexpr bool processesEvents = false;
    static constexpr bool normalisedModulation = true;
    static constexpr int tableSize = 512;

    NODALIS_TYPE_ID ("table")
    static juce::String getDescription() { return coreNodeRow ("table")->description; }

    void reset() noexcept { pending = true; }

    // Shows the value at the last sample of the block; the signal stays.
    void process (ProcessData& d) noexcept;

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the table has mono and stereo frames");
        float* channels[N];

        for (size_t c = 0; c < N; ++c)
            channels[c] = frame.data() + c;

        ProcessData d;
        d.channels = channels;
        d.numChannels = (int) N;
        d.numSamples = 1;
        process (d);
    }

    int handleModulation (double& v) noexcept
    {
        if (! pending)
            return 0;

        pending = false;
        v = modValue;
        return 1;
    }

    // |x| x T(|x|) with the 512-value lookup, kept within the table's
    // values (n of them, n <= 512).
    static float shape (const float* values, int n, float x) noexcept;

    RelaxedValue<bool> pending { false };
    double modValue = 0.0;
};

//==============================================================================
struct fix_delay : public VantorDspBase
{
    enum Parameters
    {
        DelayTime = 0,
        FadeTime,
        numParameters
    };

    using Line = vantor::LongDelayLine;

    NODALIS_TYPE_ID ("fix_delay")
    static juce::String getDescription() { return coreNodeRow ("fix_delay")->description; }

    fix_delay();
    ~fix_delay() override;

    void createParameters (ParameterDataList& data) override;
    void initialise (NodeBase*) override {}

    void prepare (PrepareSpecs specs);
    void reset() noexcept;

    void process (ProcessData& d) noexcept
    {
        const vantor::SpinReadWriteLock::ScopedTryRead sl (linesLock);

        if (! sl.holdsLock())
            return;

        takeChanges();
        const auto n = juce::jmin (d.numChannels, lines.size());

        for (int c = 0; c < n; ++c)
            lines.getUnchecked (c)->processBlock (d.channels[c], d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the delay has mono and stereo frames");
        const vantor::SpinReadWriteLock::ScopedTryRead sl (linesLock);

        if (! sl.holdsLock())
            return;

        takeChanges();
        const auto n = juce::jmin ((int) N, lines.size());

        for (int c = 0; c < n; ++c)
            frame[(size_t) c] = lines.getUnchecked (c)->getDelayedValue (frame[(size_t) c]);
    }

    void setDelayTime (double ms);
    void setFadeTime (double samples);

    int getNumLines() const noexcept { return lines.size(); }
    Line* getLine (int index) const noexcept { return lines[index]; }

    RelaxedValue<double> delayTimeSeconds { 0.1 };

private:
    // With the lines held (a read side of linesLock, or prepare's write
    // side).
    void applyDelayTime() noexcept;

    // The times the setters handed over since the last block, given to the
    // lines on the rendering thread (so that it never waits for a setter
    // holding a line's spin lock). With the lines held.
    void takeChanges() noexcept
    {
        if (pendingFadeTime.load (std::memory_order_relaxed) >= 0)
        {
            const auto fade = pendingFadeTime.exchange (-1, std::memory_order_acq_rel);

            if (fade >= 0)
                for (auto* l : lines)
                    l->setFadeTimeSamples (fade);
        }

        auto applied = appliedDelayChanges.load (std::memory_order_relaxed);
        const auto asked = delayChanges.load (std::memory_order_acquire);

        if (asked != applied && appliedDelayChanges.compare_exchange_strong (applied, asked, std::memory_order_acq_rel))
            applyDelayTime();
    }

    juce::OwnedArray<Line> lines;

    // Written by prepare while it rebuilds the lines; setters and the audio
    // thread only try it.
    vantor::SpinReadWriteLock linesLock;

    // "FadeTime" sent since the last block (-1: none).
    std::atomic<int> pendingFadeTime { -1 };

    // Counts of "DelayTime" changes sent and given to the lines.
    std::atomic<uint32_t> delayChanges { 0 }, appliedDelayChanges { 0 };
};

//==============================================================================
struct faust : public mothernode
{
    NODALIS_TYPE_ID ("faust")
    static juce::String getDescription() { return coreNodeRow ("faust")->description; }

    // Always raises node error 19: this build has no Faust compiler.
    void prepare (PrepareSpecs specs);
};

} // namespace core
} // namespace nodalis
