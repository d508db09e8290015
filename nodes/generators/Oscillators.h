#pragma once

// The tone generators of the "core" node library and its channel helper.
//
// - oscillator<NV>: band-limited sine, saw, triangle, square and noise,
//   added to the signal; waveform display through its provider base
//   (OscillatorDisplay.h). Wrapped with its display-buffer slot
//   (wrap::data, nodes/graph/DataWrapper.h).
// - phasor<NV>, phasor_fm<NV> (phasor_base<NV, FM>): a naive ramp 0 ... 1
//   that replaces channel 0; phasor_fm's speed follows the input.
// - fm: a table sine whose phase the input pushes; replaces channel 0
//   while its gate is on. Always 256 voices of state.
// - mono2stereo: channel 0 copied over channel 1.
//
// NV is 256 (the build of polyphonic networks) or 1. Every voice keeps an
// OscVoiceState (OscillatorState.h); its counter wraps into one cycle after
// every step. A note-on sets the frequency of the voice it starts; a
// note-off changes nothing (the gate does).
//
// Parameters (index order):
//   oscillator: 0 "Mode" (Sine, Saw, Triangle, Square, Noise), 1 "Frequency"
//     20 ... 20000 Hz step 0.1, 1000 at the middle, default 220, 2 "Freq
//     Ratio" 1 ... 16 step 1, 3 "Gate" 0 / 1 default 1, 4 "Phase" 0 ... 1,
//     5 "Gain" 0 ... 1 default 1.
//   phasor, phasor_fm: 0 "Gate", 1 "Frequency", 2 "Freq Ratio", 3 "Phase".
//   fm: 0 "Frequency" (default 20), 1 "Modulator" 0 ... 1, 2
//     "FreqMultiplier" 1 ... 12 step 1, 3 "Gate".
// A setter ignores a value that is no finite number; a ratio is kept
// within 0.001 ... 100.
//
// Threads: setters on any thread, also while the audio thread renders (the
// rendered voice's state on the audio thread during its rendering, every
// voice elsewhere: PerVoiceData; the values they write are RelaxedValues);
// prepare and construction where the network is prepared and built;
// process, frames, events and reset on the audio thread: no allocation, no
// lock.

#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/generators/CoreNodeTable.h"
#include "nodes/generators/OscillatorDisplay.h"
#include "frontend/events/VantorEvent.h"

#include <cmath>

namespace nodalis
{
namespace core
{

namespace detail
{
// "Frequency" 20 ... 20000 Hz, step 0.1, 1000 Hz at the middle.
ParameterData frequencyParameter (double defaultValue);

// A parameter with an integer step (min ... max, step 1).
ParameterData steppedParameter (const char* name, double min, double max, double defaultValue);

// A free 0 ... 1 parameter.
ParameterData unitParameter (const char* name, double defaultValue);

inline double clampRatio (double r) noexcept { return juce::jlimit (0.001, 100.0, r); }

// The declaration with its setter.
inline ParameterData withSetter (ParameterData p, void* object, ParameterData::Callback::Function f)
{
    p.callback = { object, f };
    return p;
}

// Numbers the declarations in list order.
inline void indexInOrder (ParameterDataList& data)
{
    for (int i = 0; i < data.size(); ++i)
        data.getReference (i).index = i;
}

// The gate of the oscillators and phasors: a voice switched on again
// restarts at phase 0.
template <typename Voices>
void applyGate (Voices& voiceData, double g) noexcept
{
    const auto on = g > 0.5;

    for (auto& s : voiceData)
    {
        if (on && s.enabled == 0)
            s.phase = 0.0;

        s.enabled = on ? 1 : 0;
    }
}

template <typename Voices>
void restartPhases (Voices& voiceData) noexcept
{
    for (auto& s : voiceData)
        s.phase = 0.0;
}
} // namespace detail

//==============================================================================
template <int NV>
struct oscillator : public vantor::OscillatorDisplayProvider,
                    public polyphonic_base
{
    enum Parameters
    {
        Mode = 0,
        Frequency,
        FreqRatio,
        Gate,
        Phase,
        Gain,
        numParameters
    };

    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = true;

    NODALIS_TYPE_ID ("oscillator")
    static juce::String getDescription() { return coreNodeRow ("oscillator")->description; }

    oscillator() : polyphonic_base (typeId())
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");
    }

    void createParameters (ParameterDataList& data)
    {
        using namespace detail;
        using O = oscillator;

        ParameterData mode ("Mode");
        mode.setParameterValueNames (modes);
        data.add (withSetter (mode, this, parameter::forwardTo<O, &O::setMode>));
        data.add (withSetter (frequencyParameter (220.0), this, parameter::forwardTo<O, &O::setFrequency>));
        data.add (withSetter (steppedParameter ("Freq Ratio", 1.0, 16.0, 1.0), this, parameter::forwardTo<O, &O::setPitchMultiplier>));
        data.add (withSetter (steppedParameter ("Gate", 0.0, 1.0, 1.0), this, parameter::forwardTo<O, &O::setGate>));
        data.add (withSetter (unitParameter ("Phase", 0.0), this, parameter::forwardTo<O, &O::setPhase>));
        data.add (withSetter (unitParameter ("Gain", 1.0), this, parameter::forwardTo<O, &O::setGain>));
        indexInOrder (data);
    }

    // The ring buffer keeps the size of its property object: not resized.
    void prepare (nodalis::PrepareSpecs specs) override
    {
        voiceData.prepare (specs);
        sampleRate = specs.sampleRate;
        setFrequency (frequency);
        setPitchMultiplier (displayState.multiplier.load (std::memory_order_relaxed));
    }

    void reset() noexcept { detail::restartPhases (voiceData); }

    void handleEvent (vantor::VantorEvent& e)
    {
        if (e.getType() == vantor::VantorEvent::Type::NoteOn)
            setFrequency (e.getFrequency());
    }

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels <= 0)
            return;

        auto& s = voiceData.get();
        updateNyquistGain (s);

        if (s.enabled == 0)
            return;

        const auto m = mode.load (std::memory_order_relaxed);

        switch (m)
        {
            case vantor::OscWaveforms::Sine:     render (d, s, [this] (vantor::OscVoiceState& v) { return vantor::OscWaveforms::sine (v, sineTable.get()); }); break;
            case vantor::OscWaveforms::Saw:      render (d, s, [] (vantor::OscVoiceState& v) { return vantor::OscWaveforms::saw (v); }); break;
            case vantor::OscWaveforms::Triangle: render (d, s, [] (vantor::OscVoiceState& v) { return vantor::OscWaveforms::triangle (v); }); break;
            case vantor::OscWaveforms::Square:   render (d, s, [] (vantor::OscVoiceState& v) { return vantor::OscWaveforms::square (v); }); break;
            case vantor::OscWaveforms::Noise:    render (d, s, [this] (vantor::OscVoiceState&) { return vantor::OscWaveforms::noise (noiseGenerator); }); break;
            default: break;
        }
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the oscillator has mono and stereo frames");

        auto& s = voiceData.get();
        updateNyquistGain (s);

        if (s.enabled == 0)
            return;

        const auto v = next (s) * s.gain * nyquistGain;

        for (auto& sample : frame)
            sample += v;
    }

    //==========================================================================
    void setMode (double v)
    {
        if (! std::isfinite (v))
            return;

        // Modes outside 0 ... 4 give silence, so they stay outside.
        mode.store (parameter::toInt (v, -1, vantor::OscWaveforms::numModes, false), std::memory_order_relaxed);
        sendRedraw();
    }

    void setFrequency (double f)
    {
        if (! std::isfinite (f))
            return;

        frequency = f;

        if (sampleRate > 0.0)
        {
            const auto delta = f / sampleRate * vantor::OscVoiceState::tableSize;
            displayState.phaseDelta.store (delta, std::memory_order_relaxed);

            for (auto& s : voiceData)
                s.phaseDelta = delta;
        }
    }

    void setPitchMultiplier (double r)
    {
        if (! std::isfinite (r))
            return;

        const auto ratio = detail::clampRatio (r);

        for (auto& s : voiceData)
            s.multiplier = ratio;

        displayState.multiplier.store (ratio, std::memory_order_relaxed);
        sendRedraw();
    }

    void setGate (double g)
    {
        if (! std::isfinite (g))
            return;

        detail::applyGate (voiceData, g);
    }

    void setPhase (double p)
    {
        if (! std::isfinite (p))
            return;

        const auto offset = p * vantor::OscVoiceState::tableSize;
        displayState.phaseOffset.store (offset, std::memory_order_relaxed);

        for (auto& s : voiceData)
            s.phaseOffset = offset;

        sendRedraw();
    }

    void setGain (double g)
    {
        if (! std::isfinite (g))
            return;

        displayState.gain.store ((float) g, std::memory_order_relaxed);

        for (auto& s : voiceData)
            s.gain = (float) g;

        sendRedraw();
    }

    //==========================================================================
    double sampleRate = 44100.0;
    PerVoiceData<vantor::OscVoiceState, NV> voiceData;
    RelaxedValue<double> frequency = 220.0;
    float nyquistGain = 1.0f;
    juce::Random noiseGenerator;

private:
    void updateNyquistGain (const vantor::OscVoiceState& s) noexcept
    {
        nyquistGain = s.multiplier * s.phaseDelta > 1024.0 ? 0.0f : 1.0f;
    }

    float next (vantor::OscVoiceState& s) noexcept
    {
        return vantor::OscWaveforms::read (mode.load (std::memory_order_relaxed), s, sineTable.get(), noiseGenerator);
    }

    template <typename Generator>
    void render (ProcessData& d, vantor::OscVoiceState& s, Generator&& generate) noexcept
    {
        const auto a = s.gain * nyquistGain;
        auto* l = d.channels[0];

        if (d.numChannels == 2)
        {
            auto* r = d.channels[1];

            for (int i = 0; i < d.numSamples; ++i)
            {
                const auto v = generate (s) * a;
                l[i] += v;
                r[i] += v;
            }
        }
        else
        {
            for (int i = 0; i < d.numSamples; ++i)
                l[i] += generate (s) * a;
        }
    }
};

//==============================================================================
template <int NV, bool FM>
struct phasor_base : public polyphonic_base
{
    enum Parameters
    {
        Gate = 0,
        Frequency,
        FreqRatio,
        Phase,
        numParameters
    };

    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = true;

    static juce::Identifier typeId()
    {
        static const juce::Identifier identifier (FM ? "phasor_fm" : "phasor");
        return identifier;
    }

    static juce::String getDescription() { return coreNodeRow (FM ? "phasor_fm" : "phasor")->description; }

    phasor_base() : polyphonic_base (typeId())
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");
    }

    void createParameters (ParameterDataList& data)
    {
        using namespace detail;
        using P = phasor_base;

        data.add (withSetter (steppedParameter ("Gate", 0.0, 1.0, 1.0), this, parameter::forwardTo<P, &P::setGate>));
        data.add (withSetter (frequencyParameter (220.0), this, parameter::forwardTo<P, &P::setFrequency>));
        data.add (withSetter (steppedParameter ("Freq Ratio", 1.0, 16.0, 1.0), this, parameter::forwardTo<P, &P::setFreqRatio>));
        data.add (withSetter (unitParameter ("Phase", 0.0), this, parameter::forwardTo<P, &P::setPhase>));
        indexInOrder (data);
    }

    void prepare (PrepareSpecs specs)
    {
        voiceData.prepare (specs);
        sampleRate = specs.sampleRate;
        applyFrequency();
        freqRatio = detail::clampRatio (freqRatio);

        for (auto& s : voiceData)
            s.multiplier = freqRatio;
    }

    void reset() noexcept { detail::restartPhases (voiceData); }

    void handleEvent (vantor::VantorEvent& e)
    {
        if (e.getType() == vantor::VantorEvent::Type::NoteOn)
            setFrequency (e.getFrequency());
    }

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels <= 0)
            return;

        auto& s = voiceData.get();

        if (s.enabled == 0)
            return;

        auto* c = d.channels[0];

        for (int i = 0; i < d.numSamples; ++i)
            c[i] = tick (s, c[i]);
    }

    // The first sample only, whatever the gate.
    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the phasor has mono and stereo frames");
        frame[0] = tick (voiceData.get(), frame[0]);
    }

    //==========================================================================
    void setGate (double g)
    {
        if (! std::isfinite (g))
            return;

        detail::applyGate (voiceData, g);
    }

    void setFrequency (double f)
    {
        if (! std::isfinite (f))
            return;

        frequency = f;
        applyFrequency();
    }

    void setFreqRatio (double r)
    {
        if (! std::isfinite (r))
            return;

        freqRatio = detail::clampRatio (r);

        for (auto& s : voiceData)
            s.multiplier = freqRatio;
    }

    void setPhase (double p)
    {
        if (! std::isfinite (p))
            return;

        for (auto& s : voiceData)
            s.phaseOffset = p;
    }

    double sampleRate = 44100.0;
    PerVoiceData<vantor::OscVoiceState, NV> voiceData;
    RelaxedValue<double> frequency = 220.0;
    RelaxedValue<double> freqRatio = 1.0;

private:
    void applyFrequency() noexcept
    {
        if (sampleRate > 0.0)
        {
            const auto delta = frequency / sampleRate;

            for (auto& s : voiceData)
                s.phaseDelta = delta;
        }
    }

    // The ramp's value, then one step (FM: the input pushes the step).
    static float tick (vantor::OscVoiceState& s, float input) noexcept
    {
        const auto x = s.phase + s.phaseOffset;
        const auto out = (float) (x - std::trunc (x));
        const auto step = s.multiplier * s.phaseDelta;
        auto next = s.phase + step;

        if constexpr (FM)
            next += step * (double) input;

        juce::ignoreUnused (input);
        s.phase = vantor::OscVoiceState::wrapInto (next, 1.0);
        return out;
    }
};

template <int NV>
struct phasor : public phasor_base<NV, false>
{
};

template <int NV>
struct phasor_fm : public phasor_base<NV, true>
{
};

//==============================================================================
struct fm : public VantorDspBase
{
    enum Parameters
    {
        Frequency = 0,
        Modulator,
        FreqMultiplier,
        Gate,
        numParameters
    };

    static constexpr int NumVoices = 256;
    static constexpr bool processesEvents = true;

    NODALIS_TYPE_ID ("fm")
    static juce::String getDescription() { return coreNodeRow ("fm")->description; }

    fm();
    ~fm() override;

    void createParameters (ParameterDataList& data) override;
    void initialise (NodeBase*) override {}

    void prepare (PrepareSpecs specs);
    void reset() noexcept;
    void handleEvent (vantor::VantorEvent& e);

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels <= 0)
            return;

        auto& s = voiceData.get();

        if (s.enabled == 0)
            return;

        const double depth = modDepth.get();
        auto* c = d.channels[0];

        for (int i = 0; i < d.numSamples; ++i)
            c[i] = tick (s, depth, c[i]);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the FM oscillator has mono and stereo frames");

        auto& s = voiceData.get();

        if (s.enabled != 0)
            frame[0] = tick (s, modDepth.get(), frame[0]);
    }

    void setFrequency (double f);
    void setModulator (double m);
    void setFreqMultiplier (double m);
    void setGate (double g);

    double sampleRate = 0.0;
    PerVoiceData<vantor::OscVoiceState, 256> voiceData;
    PerVoiceData<RelaxedValue<double>, 256> modDepth;
    vantor::SineTable sineTable;

private:
    float tick (vantor::OscVoiceState& s, double depth, float input) noexcept
    {
        const auto out = vantor::SineTable::lookup (sineTable.get(), vantor::OscWaveforms::readPosition (s));
        s.phase = vantor::OscVoiceState::wrapInto (s.phase + s.multiplier * s.phaseDelta + (double) input * depth,
                                                   vantor::OscVoiceState::tableSize);
        return out;
    }
};

//==============================================================================
struct mono2stereo
{
    NODALIS_TYPE_ID ("mono2stereo")
    static juce::String getDescription() { return coreNodeRow ("mono2stereo")->description; }

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels > 1)
            juce::FloatVectorOperations::copy (d.channels[1], d.channels[0], d.numSamples);
    }

    void processFrame (std::array<float, 1>&) noexcept {}
    void processFrame (std::array<float, 2>& f) noexcept { f[1] = f[0]; }
};

} // namespace core
} // namespace nodalis
