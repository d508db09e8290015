#pragma once

// The clock nodes of the "control" library: modulation nodes that follow the
// host's tempo and transport through their network's tempo syncer
// (DllBoundaryTempoSyncer.h, reached through the voice handler of the
// prepare specs) and send what they learn through the modulation output of
// their wrapper node. None processes audio or events; none sends a
// normalised value. Each exists for 256 voices and for 1 with equal ids.
//
// - tempo_sync<NV> ("tempo_sync"): the length of a tempo division in
//   milliseconds: 60 / tempo x factor x 1000 in single precision
//   (TempoSyncer::getTempoInMilliSeconds, a tempo that is not above 0 counts
//   as 120, one above 0 is kept within 1 ... 1000 as the host's tempo is),
//   then x "Multiplier" in double precision; "UnsyncedTime" while
//   "Enabled" is off. Parameters: 0 "Tempo" (the 24 division names, default
//   "8/1"; a raw value is truncated and kept within 0 ... 23), 1
//   "Multiplier" (1 ... 16, step 1; a raw value within 1 ... 32), 2
//   "Enabled" (off), 3 "UnsyncedTime" (0 ... 1000 ms, step 0.1, default
//   200). One record per voice; a tempo change reaches the voices of the
//   calling thread's range. The modulation sends the current voice's
//   duration when it differs from the one it sent last; the 256-voice build
//   sends nothing while its network renders no voice.
// - transport<NV> ("transport"): 1 while the host plays, 0 when it stops,
//   each once (per voice in the 256-voice build).
// - ppq<NV> ("ppq"): where the playback position lies in a loop of
//   "Tempo" x "Multiplier" quarters, 0 ... 1: fmod (position, length) /
//   length (plus 1 for a position before 0, so a pre-roll stays inside
//   0 ... 1), computed when the transport starts, at a resync and when a
//   parameter changes, never while the host plays on. Parameters: 0 "Tempo"
//   (default "1/4"; an index outside 0 ... 23, negative included, loops over
//   the length of "1/4"), 1 "Multiplier" (1 ... 16; a raw value within
//   1 ... 64).
// Every setter ignores a value that is no finite number (the previous value
// stays).
//
// Registration: the first prepare registers the node with the syncer, which
// hands it the current tempo and transport at once; later prepares only
// store the voice handler. The destructor of each node type removes it
// before anything of the node goes (TempoRegistration.h).
//
// Threads: setters on any thread; the tempo callbacks on the audio thread at
// the start of a block (or at registration on the preparing thread);
// handleModulation on the audio thread; prepare and destruction where the
// network is prepared and edited. Fields are relaxed atomics: no lock, no
// allocation outside prepare. What tempo_sync and ppq send is worked out on
// the audio thread from their inputs when they send it, so a value that a
// setter computed while a tempo callback changed an input never goes out.

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/core/TempoRegistration.h"
#include "ui/infrastructure/audio/TempoSyncer.h"
#include "ui/lookandfeel/TempoListener.h"

#include <cmath>

namespace nodalis::control
{

namespace clock_detail
{
inline ParameterData steppedParameter (const char* name, double min, double max, double step, double defaultValue)
{
    ParameterData p (name, { min, max, step });
    p.defaultValue = (float) defaultValue;
    return p;
}

inline ParameterData withSetter (ParameterData p, int index, void* object, ParameterData::Callback::Function f)
{
    p.index = index;
    p.callback = { object, f };
    return p;
}

// True when the 256-voice build's network renders no voice at this moment.
inline bool rendersNoVoice (const VoiceHandler* h) noexcept
{
    return h != nullptr && h->enabled != 0 && h->voiceIndex.load() == -1;
}
} // namespace clock_detail

//==============================================================================
struct clock_base : public mothernode,
                    public vantor::TempoListener
{
    ~clock_base() override = default;

    ostrin::Types::DllBoundaryTempoSyncer* getTempoSyncer() const noexcept { return registration.getSyncer(); }

    // Leaves the syncer: the first step of every clock node's destructor.
    void leaveTempoSyncer() { registration.release(); }

protected:
    // The first prepare with a syncer registers the node.
    void registerWithSyncer (const PrepareSpecs& specs) { registration.registerOnce (*this, specs); }

private:
    TempoRegistration registration;
};

//==============================================================================
// One voice's state of tempo_sync.
struct tempo_sync_data
{
    RelaxedValue<double> currentTempoMilliseconds { 500.0 };
    RelaxedValue<double> lastTempoMs { 0.0 };
    RelaxedValue<bool> enabled { false };
    RelaxedValue<double> unsyncedTime { 0.0 };
    RelaxedValue<double> multiplier { 1.0 };
    RelaxedValue<int> tempoIndex { 13 };
    RelaxedValue<double> bpm { 120.0 };

    void refresh() noexcept
    {
        if (enabled)
            currentTempoMilliseconds = (double) vantor::TempoSyncer::getTempoInMilliSeconds (bpm, tempoIndex) * multiplier;
        else
            currentTempoMilliseconds = unsyncedTime.load();
    }
};

struct tempo_sync_base : public clock_base
{
    // A copy of voice 0's record, for the display.
    virtual tempo_sync_data getUIData() const = 0;
};

template <int NV>
struct tempo_sync : public tempo_sync_base,
                    public polyphonic_base,
                    public pimpl::no_mod_normalisation
{
    enum Parameters
    {
        Tempo = 0,
        Multiplier,
        Enabled,
        UnsyncedTime,
        numParameters
    };

    static constexpr int NumVoices = NV;
    static constexpr bool normalisedModulation = false;

    NODALIS_TYPE_ID ("tempo_sync")
    static juce::String getDescription() { return "Sends the tempo duration as modulation signal"; }

    tempo_sync() : polyphonic_base (typeId()), pimpl::no_mod_normalisation (typeId(), {})
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");
    }

    ~tempo_sync() override { this->leaveTempoSyncer(); }

    void createParameters (ParameterDataList& list)
    {
        using namespace clock_detail;
        using T = tempo_sync;

        list.add (withSetter (tempoParameter (0), Tempo, this, parameter::forwardTo<T, &T::setTempo>));
        list.add (withSetter (steppedParameter ("Multiplier", 1.0, 16.0, 1.0, 1.0), Multiplier, this, parameter::forwardTo<T, &T::setMultiplier>));
        list.add (withSetter (steppedParameter ("Enabled", 0.0, 1.0, 1.0, 0.0), Enabled, this, parameter::forwardTo<T, &T::setEnabled>));
        list.add (withSetter (steppedParameter ("UnsyncedTime", 0.0, 1000.0, 0.1, 200.0), UnsyncedTime, this, parameter::forwardTo<T, &T::setUnsyncedTime>));
    }

    void prepare (PrepareSpecs specs)
    {
        voiceData.prepare (specs);
        registerWithSyncer (specs);
    }

    int handleModulation (double& value) noexcept
    {
        if constexpr (NV > 1)
            if (clock_detail::rendersNoVoice (voiceData.getVoiceHandler()))
                return 0;

        // Worked out again from the record's inputs: a duration that a
        // setter on another thread computed from a tempo this thread had
        // replaced meanwhile never goes out.
        auto& r = voiceData.get();
        r.refresh();
        const double d = r.currentTempoMilliseconds;

        if (d == (double) r.lastTempoMs)
            return 0;

        r.lastTempoMs = d;
        value = d;
        return 1;
    }

    void tempoChanged (double newTempo) override
    {
        if (! std::isfinite (newTempo))
            return;

        // Within 1 ... 1000 as the host's tempo is, so that no duration
        // grows beyond a float (0 and below stay: they count as 120).
        const auto t = vantor::TempoSyncer::limitTempo (newTempo);

        for (auto& r : voiceData)
        {
            r.bpm = t;
            r.refresh();
        }
    }

    //==========================================================================
    void setTempo (double v)
    {
        if (std::isfinite (v))
            apply ([i = parameter::toInt (v, 0, vantor::TempoSyncer::numTempos - 1, false)] (tempo_sync_data& r) { r.tempoIndex = i; });
    }

    void setMultiplier (double v)
    {
        if (std::isfinite (v))
            apply ([m = juce::jlimit (1.0, 32.0, v)] (tempo_sync_data& r) { r.multiplier = m; });
    }

    void setEnabled (double v)
    {
        if (std::isfinite (v))
            apply ([on = parameter::toBool (v)] (tempo_sync_data& r) { r.enabled = on; });
    }

    void setUnsyncedTime (double v)
    {
        if (std::isfinite (v))
            apply ([v] (tempo_sync_data& r) { r.unsyncedTime = v; });
    }

    tempo_sync_data getUIData() const override { return voiceData[0]; }

    PerVoiceData<tempo_sync_data, NV> voiceData;

private:
    template <typename F>
    void apply (F&& change) noexcept
    {
        for (auto& r : voiceData)
        {
            change (r);
            r.refresh();
        }
    }
};

//==============================================================================
// The last value sent, per voice in the 256-voice build, and the current
// value the tempo callbacks write.
template <typename T, int NV>
struct transport_base : public clock_base
{
    static constexpr int NumVoices = NV;

    void prepare (PrepareSpecs specs)
    {
        voiceHandler = specs.voiceHandler;
        registerWithSyncer (specs);
    }

    int handleModulation (double& value) noexcept
    {
        auto& last = lastValues[(size_t) currentVoice()];
        const T now = currentValue;

        if (now == (T) last)
            return 0;

        last = now;
        value = (double) now;
        return 1;
    }

    VoiceHandler* voiceHandler = nullptr;
    std::array<RelaxedValue<T>, (size_t) NV> lastValues {};
    RelaxedValue<T> currentValue { T() };

private:
    // The rendered voice (0 while none renders, and in the 1-voice build).
    int currentVoice() const noexcept
    {
        if constexpr (NV == 1)
        {
            return 0;
        }
        else
        {
            if (voiceHandler == nullptr || voiceHandler->enabled == 0)
                return 0;

            const auto v = voiceHandler->voiceIndex.load();
            return juce::isPositiveAndBelow (v, NV) ? v : 0;
        }
    }
};

template <int NV>
struct transport : public transport_base<bool, NV>,
                   public polyphonic_base
{
    NODALIS_TYPE_ID ("transport")
    static juce::String getDescription() { return "Sends a modulation signal when the transport state changes"; }

    transport() : polyphonic_base (typeId()) {}
    ~transport() override { this->leaveTempoSyncer(); }

    void onTransportChange (bool isPlaying, double) override { this->currentValue = isPlaying; }
};

template <int NV>
struct ppq : public transport_base<double, NV>,
             public polyphonic_base
{
    enum Parameters
    {
        Tempo = 0,
        Multiplier,
        numParameters
    };

    NODALIS_TYPE_ID ("ppq")
    static juce::String getDescription() { return "Sends a modulation signal with the playback position in quarters when the clock starts."; }

    ppq() : polyphonic_base (typeId()) {}
    ~ppq() override { this->leaveTempoSyncer(); }

    void createParameters (ParameterDataList& list)
    {
        using namespace clock_detail;
        using T = ppq;

        list.add (withSetter (tempoParameter (vantor::TempoSyncer::getTempoIndex ("1/4")), Tempo, this, parameter::forwardTo<T, &T::setTempo>));
        list.add (withSetter (steppedParameter ("Multiplier", 1.0, 16.0, 1.0, 1.0), Multiplier, this, parameter::forwardTo<T, &T::setMultiplier>));
    }

    void onTransportChange (bool isPlaying, double position) override
    {
        if (isPlaying && std::isfinite (position))
        {
            ppqPosition = position;
            refresh();
        }
    }

    void onResync (double position) override
    {
        if (std::isfinite (position))
        {
            ppqPosition = position;
            refresh();
        }
    }

    // The index as given (truncated); one outside the table loops over "1/4".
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

        multiplier = juce::jlimit (1.0, 64.0, v);
        refresh();
    }

    // The value worked out again from position and parameters, so that one
    // computed on another thread from a replaced position never goes out.
    int handleModulation (double& value) noexcept
    {
        refresh();
        return transport_base<double, NV>::handleModulation (value);
    }

    double getLoopLength() const noexcept { return loopLength; }

    RelaxedValue<double> ppqPosition { 0.0 };
    RelaxedValue<int> tempoIndex { vantor::TempoSyncer::defaultTempoIndex };
    RelaxedValue<double> multiplier { 1.0 };
    RelaxedValue<double> loopLength { 1.0 };

private:
    void refresh() noexcept
    {
        auto l = (double) vantor::TempoSyncer::getTempoFactor (tempoIndex) * multiplier;

        if (l == 0.0)
            l = 1.0;

        loopLength = l;

        // A position before the song's start (a host's pre-roll) lies in
        // its loop as well: 0 ... 1, never below.
        auto v = std::fmod ((double) ppqPosition, l) / l;

        if (v < 0.0)
            v += 1.0;

        this->currentValue = v < 1.0 ? v : 0.0;
    }
};

} // namespace nodalis::control
