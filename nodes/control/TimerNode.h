#pragma once

// The timer of the "control" library: a modulation node that, while active,
// sends a value every "Interval" milliseconds of the audio that passes
// through its container (the test runs once per block or frame, so it fires
// at most once per block and carries the overshoot).
//
// ostrin_timer: what the timer sends, chosen by the node property "Mode"
// (default "Ping"), in index order "Ping" (1), "Toggle" (every toggle state
// of the calling thread's voice range becomes 1 - state; the last state
// written), "Random" (the node's own generator, NodeRandom.h: [0, 1)) and
// "Custom" (0: the mode an Ostrin expression would serve, which this
// engine does not run; see OptionalOstrinSource.h, the logic's base, class
// id "timer"); a text outside the list (index -1) sends 0 as "Custom"
// does. The logic keeps 256 toggle states, one per voice, in both builds.
// A change of "Mode" stores the index and then resets the logic: "Toggle"
// sets the states of the calling thread's range to 0 (all 256 outside the
// voice rendering, the rendered voice's inside it).
//
// timer<NV, ostrin_timer> ("timer", "Create a periodic modulation signal if
// active"; 256- and 1-voice builds registered as a pair, normalised
// output). One record per voice: active (false), samples between ticks and
// samples left (22050 until the parameters arrive), a changed flag and the
// value. Parameters: 0 "Active" (0 ... 1, step 1, default 1), 1 "Interval"
// (0 ... 2000 ms, step 0.1, default 500).
// - "Active" first produces one value v (so "Toggle" and "Random" advance
//   also when no voice changes), then every record of the range whose flag
//   differs from (value > 0.5) takes the flag, restarts its countdown, takes
//   v and is marked changed: switching on or off sends one value at once.
// - "Interval": samples between ticks = ms x 0.001 x the sample rate known
//   then (44100 before the first prepare), rounded to the nearest integer
//   (halves to even); samples left stay. A value that is no finite number
//   is ignored; others are kept within 0 ... 2000 ms. Each record keeps its
//   interval in milliseconds as well, and prepare converts it again with
//   the prepared rate (the network sends a modulation node's parameter
//   values again before it prepares the node itself).
// - reset: resets the logic, produces one value and restarts the countdown
//   of every record of the range with it (so the node fires right after).
// - process (N samples) on the rendered voice's record: while active,
//   samples left -= N; at 0 or below a new value is produced and sent, and
//   the interval is added back. An interval at or below the block length
//   fires in every block; the count then stays at 0 (a deficit would grow
//   without end at an interval of 0), which fires again in the next block as
//   well.
// - handle modulation: the rendered voice's value once after each change.
// Records "IsPolyphonic", "HasModeTemplateArgument" (namespace
// "timer_logic"), "TemplateArgumentIsPolyphonic" and "IsOptionalOstrinNode".
//
// Threads: setters on any thread (relaxed-atomic fields, no lock);
// process, frames and modulation on the audio thread (no allocation, no
// lock); prepare and reset where the network prepares; the "Mode" change
// on the thread that edits the node's properties.

#include "nodes/control/NodeRandom.h"
#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/OptionalOstrinSource.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/network/NodeProperty.h"

#include <cmath>

namespace nodalis::control
{

struct ostrin_timer : public OptionalOstrinSource
{
    enum Mode
    {
        Ping = 0,
        Toggle,
        Random,
        Custom,
        numModes
    };

    static constexpr int NumToggleStates = 256;

    ostrin_timer();
    ~ostrin_timer() override;

    static const juce::StringArray& getModeNames();

    // Binds "Mode" to the node and applies the stored text.
    void initialise (NodeBase* node) override;

    juce::Identifier getClassId() const override { return "timer"; }

    void setMode (juce::Identifier, juce::var value);

    void prepare (PrepareSpecs specs) noexcept { toggleStates.prepare (specs); }

    // "Toggle": the states of the calling thread's range become 0.
    void reset() noexcept;

    // The next value of the mode (see the header comment).
    double getTimerValue() noexcept;

    int getModeIndex() const noexcept { return modeIndex; }
    double getToggleState (int voice) const noexcept { return toggleStates[voice]; }
    double getLastValue() const noexcept { return lastValue; }
    bool takeChanged() noexcept { return changed.exchange (false); }

    NodePropertyT<juce::String> mode;

private:
    RelaxedValue<int> modeIndex { Ping };
    PerVoiceData<RelaxedValue<double>, NumToggleStates> toggleStates;
    node_random generator;
    std::atomic<bool> changed { false };
    RelaxedValue<double> lastValue { 0.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ostrin_timer)
};

// The logic and the prepared specifications (read by setters on any
// thread while prepare may store them).
template <typename TimerType>
struct timer_base : public mothernode
{
    TimerType tType;
    RelaxedValue<double> sampleRate { 44100.0 };
    RelaxedValue<int> blockSize { 0 };
};

// One voice's countdown.
struct timer_state
{
    RelaxedValue<bool> active { false };
    RelaxedValue<int> samplesBetweenTicks { 22050 };
    RelaxedValue<int> samplesLeft { 22050 };
    RelaxedValue<int> changed { 0 };
    RelaxedValue<float> value { 0.0f };
    RelaxedValue<double> intervalMs { 500.0 };
};

template <int NV, typename TimerType>
struct timer : public timer_base<TimerType>,
               public polyphonic_base,
               public pimpl::templated_mode
{
    enum Parameters
    {
        Active = 0,
        Interval,
        numParameters
    };

    static constexpr int NumVoices = NV;
    static constexpr bool normalisedModulation = true;

    NODALIS_TYPE_ID ("timer")
    static juce::String getDescription() { return "Create a periodic modulation signal if active"; }

    timer() : polyphonic_base (typeId()), pimpl::templated_mode (typeId(), "timer_logic")
    {
        const auto id = typeId().toString();
        NodeTypeRegistry::addNodeId (id, "TemplateArgumentIsPolyphonic");
        NodeTypeRegistry::addNodeId (id, "IsOptionalOstrinNode");
    }

    void createParameters (ParameterDataList& list)
    {
        {
            ParameterData p ("Active", { 0.0, 1.0, 1.0 });
            p.index = Active;
            p.defaultValue = 1.0f;
            p.callback = { this, parameter::forwardTo<timer, &timer::setActive> };
            list.add (p);
        }
        {
            ParameterData p ("Interval", { 0.0, 2000.0, 0.1 });
            p.index = Interval;
            p.defaultValue = 500.0f;
            p.callback = { this, parameter::forwardTo<timer, &timer::setInterval> };
            list.add (p);
        }
    }

    void initialise (NodeBase* n) { this->tType.initialise (n); }

    void prepare (PrepareSpecs specs)
    {
        this->sampleRate = specs.sampleRate;
        this->blockSize = specs.blockSize;
        this->tType.prepare (specs);
        t.prepare (specs);

        // A modulation node's parameters are sent again before its own
        // prepare: the intervals follow the new rate here.
        for (int i = 0; i < NV; ++i)
            t[i].samplesBetweenTicks = toSamples (t[i].intervalMs);
    }

    void reset() noexcept
    {
        this->tType.reset();
        const auto v = (float) this->tType.getTimerValue();

        for (auto& s : t)
        {
            s.samplesLeft = s.samplesBetweenTicks.load();
            s.value = v;
            s.changed = 1;
        }
    }

    void process (ProcessData& d) noexcept { count (d.numSamples); }

    template <size_t C>
    void processFrame (std::array<float, C>&) noexcept
    {
        count (1);
    }

    int handleModulation (double& value) noexcept
    {
        auto& s = t.get();

        if (s.changed == 0)
            return 0;

        s.changed = 0;
        value = (double) s.value;
        return 1;
    }

    void setActive (double v)
    {
        if (! std::isfinite (v))
            return;

        const auto v0 = (float) this->tType.getTimerValue();
        const auto on = v > 0.5;

        for (auto& s : t)
        {
            if (s.active != on)
            {
                s.active = on;
                s.samplesLeft = s.samplesBetweenTicks.load();
                s.value = v0;
                s.changed = 1;
            }
        }
    }

    void setInterval (double ms)
    {
        if (! std::isfinite (ms))
            return;

        const auto limited = juce::jlimit (0.0, 2000.0, ms);
        const auto samples = toSamples (limited);

        for (auto& s : t)
        {
            s.intervalMs = limited;
            s.samplesBetweenTicks = samples;
        }
    }

    PerVoiceData<timer_state, NV> t;

private:
    // Rounded to the nearest integer, halves to even.
    int toSamples (double ms) const noexcept
    {
        const double rate = this->sampleRate;
        const auto sr = std::isfinite (rate) ? juce::jlimit (0.0, 1.0e6, rate) : 0.0;
        return (int) std::nearbyint (ms * 0.001 * sr);
    }

    void count (int numSamples) noexcept
    {
        auto& s = t.get();

        if (! s.active)
            return;

        auto left = s.samplesLeft - numSamples;

        if (left <= 0)
        {
            s.value = (float) this->tType.getTimerValue();
            s.changed = 1;
            left = juce::jmax (0, left + s.samplesBetweenTicks);
        }

        s.samplesLeft = left;
    }
};

} // namespace nodalis::control
