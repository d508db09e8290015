#pragma once

// The ramp generators of the "core" node library: a rising ramp 0 ... 1 that
// is added to the signal (or not), written into the display ring buffer of
// the node's data slot (wrap::data, nodes/graph/DataWrapper.h) and sent as a
// normalised modulation value. Both exist for 256 voices and for 1.
//
// - ramp<NV> ("ramp"): free running, one period "PeriodTime" milliseconds
//   long, per voice. Parameters: 0 "PeriodTime" (0.1 ... 1000, step 0.1,
//   default 100; a value that is not above 0 or not finite is ignored, one
//   below 0.01 ms runs at 0.01 ms), 1 "LoopStart" (0 ... 1, where the ramp
//   goes on once it passed 1), 2 "Gate" (default on; switched on or off it
//   restarts at 0). A block adds the same ramp to every channel and sends
//   the position after its last sample; a frame adds one value (its wrap
//   outputs the loop start twice in a row). A block with the gate off
//   leaves the signal alone and sends nothing, but writes the display.
// - clock_ramp<NV> ("clock_ramp"): locked to the host's position through
//   the network's tempo syncer (registered at the first prepare, removed at
//   destruction: TempoRegistration.h), looping over "Tempo" x "Multiplier"
//   quarters. Parameters: 0 "Tempo" (division names, default "1/4"; an index
//   outside the table loops over "1/4"), 1 "Multiplier" (1 ... 16; a raw
//   value below 1 acts as 1), 2 "AddToSignal" ("No", "Yes": the ramp is
//   added to channel 0 only), 3 "UpdateMode" ("Continuous": a change of
//   tempo or loop length keeps the ramp continuous and changes its slope;
//   "Synced", the default: it jumps to the phase of the whole time played),
//   4 "Inactive" ("Current", "Zero", "One": what it sends while the host is
//   stopped). It sends after every block and frame. Both builds hold one
//   shared state. Every setter ignores a value that is no finite number; a
//   tempo that is not above 0 counts as 120 beats per minute, one above 0
//   is kept within 1 ... 1000 as the host's tempo is.
//
// Threads: setters on any thread (relaxed atomics; clock_ramp works its
// increments out again from tempo, sample rate and parameters at every block
// and frame, so increments that a setter computed while a tempo callback
// changed the tempo never last); process, frames, reset,
// handleModulation and the tempo callbacks on the audio thread (the
// callbacks at the start of a block; the first ones at registration, on the
// preparing thread): no lock, no allocation; prepare and construction where
// the network is prepared and built.

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/core/TempoRegistration.h"
#include "nodes/generators/CoreNodeTable.h"
#include "ui/infrastructure/audio/TempoSyncer.h"
#include "ui/lookandfeel/TempoListener.h"

#include <array>
#include <cmath>

namespace nodalis
{
namespace core
{

namespace ramp_detail
{
inline ParameterData parameter (const char* name, int index, double min, double max, double step, double defaultValue,
                                void* object, ParameterData::Callback::Function f)
{
    ParameterData p (name, { min, max, step });
    p.index = index;
    p.defaultValue = (float) defaultValue;
    p.callback = { object, f };
    return p;
}

inline ParameterData named (ParameterData p, const juce::StringArray& names, double defaultValue)
{
    p.setParameterValueNames (names);
    p.defaultValue = (float) defaultValue;
    return p;
}
} // namespace ramp_detail

//==============================================================================
// One voice's state of ramp.
struct ramp_voice
{
    RelaxedValue<double> position { 0.0 };
    RelaxedValue<double> increment { 0.0 };
    RelaxedValue<double> loopStart { 0.0 };
    RelaxedValue<bool> gate { false };
    RelaxedValue<bool> changed { false };
    RelaxedValue<float> lastValue { 0.0f };
};

template <int NV>
struct ramp : public data::display_buffer_base<true>,
              public polyphonic_base
{
    enum Parameters
    {
        PeriodTime = 0,
        LoopStart,
        Gate,
        numParameters
    };

    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = false;
    static constexpr bool normalisedModulation = true;

    static constexpr double minimumPeriodSeconds = 0.00001;
    static constexpr double minimumIncrement = 0.0000001;

    NODALIS_TYPE_ID ("ramp")
    static juce::String getDescription() { return coreNodeRow ("ramp")->description; }

    ramp() : polyphonic_base (typeId())
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "UseRingBuffer");
        setPeriodTime (100.0);
    }

    void createParameters (ParameterDataList& list)
    {
        using namespace ramp_detail;
        using R = ramp;

        list.add (parameter ("PeriodTime", PeriodTime, 0.1, 1000.0, 0.1, 100.0, this, parameter::forwardTo<R, &R::setPeriodTime>));
        list.add (parameter ("LoopStart", LoopStart, 0.0, 1.0, 0.0, 0.0, this, parameter::forwardTo<R, &R::setLoopStart>));
        list.add (parameter ("Gate", Gate, 0.0, 1.0, 0.0, 1.0, this, parameter::forwardTo<R, &R::setGate>));
    }

    void prepare (PrepareSpecs specs) override
    {
        voiceData.prepare (specs);
        sampleRate = specs.sampleRate;
        display_buffer_base<true>::prepare (specs);
        setPeriodTime (periodTime);
    }

    void reset() noexcept
    {
        for (auto& v : voiceData)
            v.position = 0.0;
    }

    void process (ProcessData& d) noexcept
    {
        auto& v = voiceData.get();

        if (v.gate)
        {
            const double inc = v.increment, start = v.loopStart;
            double p = v.position;

            for (int c = 0; c < d.numChannels; ++c)
            {
                p = v.position;
                auto* samples = d.channels[c];

                for (int i = 0; i < d.numSamples; ++i)
                {
                    if (p > 1.0)
                        p = start;

                    samples[i] += (float) p;
                    p += inc;
                }
            }

            v.position = p;
            v.lastValue = (float) p;
            v.changed = true;
        }

        updateBuffer (v.position, d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the ramp has mono and stereo frames");

        auto& v = voiceData.get();

        if (! v.gate)
            return;

        double x = v.position;
        v.position = x + v.increment;

        if (x > 1.0)
        {
            x = v.loopStart;
            v.position = x;
        }

        for (auto& s : frame)
            s += (float) x;

        v.lastValue = (float) x;
        v.changed = true;
        updateBuffer (x, 1);
    }

    int handleModulation (double& value) noexcept
    {
        auto& v = voiceData.get();

        if (! v.changed)
            return 0;

        v.changed = false;
        value = v.lastValue;
        return 1;
    }

    //==========================================================================
    void setPeriodTime (double ms)
    {
        if (! (std::isfinite (ms) && ms > 0.0))
            return;

        periodTime = ms;

        if (sampleRate > 0.0)
        {
            const auto inc = juce::jmax (1.0 / juce::jmax (ms * 0.001, minimumPeriodSeconds) / sampleRate, minimumIncrement);

            for (auto& v : voiceData)
                v.increment = inc;
        }
    }

    void setLoopStart (double s)
    {
        if (! std::isfinite (s))
            return;

        const auto start = juce::jlimit (0.0, 1.0, s);

        for (auto& v : voiceData)
            v.loopStart = start;
    }

    void setGate (double g)
    {
        if (! std::isfinite (g))
            return;

        const auto on = parameter::toBool (g);

        for (auto& v : voiceData)
        {
            if (on != (bool) v.gate)
            {
                v.gate = on;
                v.position = 0.0;
            }
        }
    }

    RelaxedValue<double> sampleRate { 44100.0 };
    RelaxedValue<double> periodTime { 100.0 };
    PerVoiceData<ramp_voice, NV> voiceData;
};

//==============================================================================
template <int NV>
struct clock_ramp : public polyphonic_base,
                    public data::display_buffer_base<true>,
                    public vantor::TempoListener
{
    enum Parameters
    {
        Tempo = 0,
        Multiplier,
        AddToSignal,
        UpdateMode,
        Inactive,
        numParameters
    };

    enum InactiveMode
    {
        Current = 0,
        Zero,
        One
    };

    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = false;
    static constexpr bool normalisedModulation = true;

    NODALIS_TYPE_ID ("clock_ramp")
    static juce::String getDescription() { return coreNodeRow ("clock_ramp")->description; }

    clock_ramp() : polyphonic_base (typeId())
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");
        NodeTypeRegistry::addNodeId (typeId().toString(), "UseRingBuffer");
    }

    ~clock_ramp() override { leaveTempoSyncer(); }

    // Leaves the syncer: the first step of the destructor (of the data
    // wrapper's, which calls it before its own parts go).
    void leaveTempoSyncer() { registration.release(); }

    void createParameters (ParameterDataList& list)
    {
        using namespace ramp_detail;
        using R = clock_ramp;

        auto tempo = tempoParameter (vantor::TempoSyncer::getTempoIndex ("1/4"));
        tempo.index = Tempo;
        tempo.callback = { this, parameter::forwardTo<R, &R::setTempo> };
        list.add (tempo);
        list.add (parameter ("Multiplier", Multiplier, 1.0, 16.0, 1.0, 1.0, this, parameter::forwardTo<R, &R::setMultiplier>));
        list.add (named (parameter ("AddToSignal", AddToSignal, 0.0, 1.0, 1.0, 0.0, this, parameter::forwardTo<R, &R::setAddToSignal>),
                         { "No", "Yes" }, 0.0));
        list.add (named (parameter ("UpdateMode", UpdateMode, 0.0, 1.0, 1.0, 1.0, this, parameter::forwardTo<R, &R::setUpdateMode>),
                         { "Continuous", "Synced" }, 1.0));
        list.add (named (parameter ("Inactive", Inactive, 0.0, 2.0, 1.0, 0.0, this, parameter::forwardTo<R, &R::setInactive>),
                         { "Current", "Zero", "One" }, 0.0));
    }

    // Every prepare takes the sample rate into the increments; the first one
    // with a tempo syncer registers (which hands over tempo and transport).
    void prepare (PrepareSpecs specs) override
    {
        if (specs.sampleRate > 0.0)
            sampleRate = specs.sampleRate;

        display_buffer_base<true>::prepare (specs);
        refresh();
        registration.registerOnce (*this, specs);
    }

    void reset() noexcept { values[Current] = 0.0f; }

    void process (ProcessData& d) noexcept
    {
        refresh();

        if (d.numChannels > 0)
        {
            const float gain = addToSignal;
            auto* samples = d.channels[0];

            for (int i = 0; i < d.numSamples; ++i)
                samples[i] += step() * gain;
        }
        else
        {
            for (int i = 0; i < d.numSamples; ++i)
                step();
        }

        updateBuffer (getModValue(), d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the clock ramp has mono and stereo frames");
        refresh();
        frame[0] += step() * (float) addToSignal;
        updateBuffer (getModValue(), 1);
    }

    int handleModulation (double& value) noexcept
    {
        value = getModValue();
        return 1;
    }

    //==========================================================================
    void tempoChanged (double newTempo) override
    {
        if (! std::isfinite (newTempo))
            return;

        // Within 1 ... 1000 as the host's tempo is, so that the position
        // never grows beyond a double (0 and below stay: they count as 120).
        bpm = vantor::TempoSyncer::limitTempo (newTempo);
        refresh();
    }

    void onTransportChange (bool isPlaying, double position) override
    {
        playing = isPlaying;

        if (isPlaying)
            onResync (position);
    }

    void onResync (double position) override
    {
        if (! std::isfinite (position))
            return;

        resyncPosition = position;
        accumulated = 0.0;
    }

    //==========================================================================
    void setTempo (double v)
    {
        if (! std::isfinite (v))
            return;

        tempoIndex = tempoIndexOf (v);
        refresh();
    }

    void setMultiplier (double v)
    {
        if (! std::isfinite (v))
            return;

        multiplier = juce::jmax (1.0, v);
        refresh();
    }

    void setAddToSignal (double v)
    {
        if (std::isfinite (v))
            addToSignal = parameter::toBool (v) ? 1.0f : 0.0f;
    }

    void setUpdateMode (double v)
    {
        if (std::isfinite (v))
            continuous = v < 0.5;
    }

    void setInactive (double v)
    {
        if (std::isfinite (v))
            inactiveMode = parameter::toInt (v, Current, One, false);
    }

    //==========================================================================
    // What the modulation sends: the ramp while the host plays, else the
    // value of the inactive mode.
    double getModValue() const noexcept { return playing ? (double) values[Current] : (double) values[(size_t) (int) inactiveMode]; }

    double getQuarterIncrement() const noexcept { return quarterIncrement; }
    double getInverseLoopLength() const noexcept { return inverseLoopLength; }
    bool isPlaying() const noexcept { return playing; }
    ostrin::Types::DllBoundaryTempoSyncer* getTempoSyncer() const noexcept { return registration.getSyncer(); }

    RelaxedValue<double> bpm { 120.0 };
    RelaxedValue<double> sampleRate { 44100.0 };
    RelaxedValue<float> addToSignal { 0.0f };

    // The current value, and the constants of "Zero" and "One".
    std::array<RelaxedValue<float>, 3> values { { 0.0f, 0.0f, 1.0f } };
    RelaxedValue<bool> playing { false };
    RelaxedValue<bool> continuous { false };
    RelaxedValue<double> quarterIncrement { 0.0 };
    RelaxedValue<double> accumulated { 0.0 };
    RelaxedValue<double> resyncPosition { 0.0 };
    RelaxedValue<int> tempoIndex { 5 };
    RelaxedValue<double> multiplier { 1.0 };
    RelaxedValue<int> inactiveMode { Current };
    RelaxedValue<double> inverseLoopLength { 1.0 };

private:
    void refresh() noexcept
    {
        const auto quarter = (double) vantor::TempoSyncer::getTempoFactor (vantor::TempoSyncer::defaultTempoIndex);
        const auto t = vantor::TempoSyncer::sanitiseTempo (bpm);

        if (sampleRate > 0.0)
            quarterIncrement = 1.0 / (60.0 / t * quarter * sampleRate);

        inverseLoopLength = 1.0 / ((double) vantor::TempoSyncer::getTempoFactor (tempoIndex) * multiplier);
    }

    float step() noexcept
    {
        if (! playing)
            return values[(size_t) (int) inactiveMode];

        const double inverse = inverseLoopLength;
        double phase;

        if (continuous)
        {
            accumulated = accumulated + quarterIncrement * inverse;
            phase = inverse * resyncPosition + accumulated;
        }
        else
        {
            accumulated = accumulated + quarterIncrement;
            phase = (accumulated + resyncPosition) * inverse;
        }

        // A position before the song's start (a pre-roll) still gives 0 ... 1.
        auto v = (float) std::fmod (phase, 1.0);

        if (v < 0.0f)
            v += 1.0f;

        values[Current] = v;
        return v;
    }

    TempoRegistration registration;
};

} // namespace core
} // namespace nodalis
