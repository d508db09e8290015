#pragma once

// stretch_player<NV>, node id "stretch_player" of the "core" library (one
// 1-voice build in both lists, wrapped with one dynamic audio-file slot,
// wrap::data): loops the file of its slot on a stereo path, either through
// the time-stretch engine of its timestretch_holder (Enable on: speed and
// pitch apart) or by plain resampling at file rate / processing rate
// (Enable off: Catmull-Rom, or sample by sample at equal rates). With
// "ClockSync" it plays while the host transport runs, at host tempo / the
// file's tempo (at most 2), and jumps to the song position's place in the
// file on a resync.
//
// Parameters (index order):
//   0 "Gate"      0 / 1 ("Off", "On"), default 1: on seeks to 0 when the
//                 player was stopped, off freezes the position
//   1 "TimeRatio" 0.5 ... 2, centre 1, default 1: the speed without sync
//   2 "Pitch"     -12 ... 12 semitones, stored within -24 ... 24
//   3 "Enable"    0 / 1, default 1: time stretching on
//   4 "ClockSync" 0 / 1, default 0: follow host tempo and transport
// A value that is no finite number changes nothing.
//
// The engine runs at the file's rate; a file at another rate than the
// network is read at rate ratio r = file rate / processing rate input
// samples per output sample and transposed by r, so that its pitch stays
// (the holder's own resampler is left off: for ratios above 1 it writes
// block / r samples, fewer than the block). The input of a block is
// block x r x speed samples plus the carry of the rounding before,
// rounded; a read across the file's end goes through the work buffer
// (4 x ceil (block x r) samples a channel, twice a block's input at the
// highest speed), which repeats the file as often as the count needs; a
// file above maxStretchedRateRatio gets none and is not stretched. The position is wrapped into the file
// after every advance and restart.
//
// Threads: setters and tempo callbacks on any thread (atomic stores; the
// pitch and a gate's seek are applied by the block routine on the audio
// thread, under a tried entry of the holder's lock); prepare and
// setExternalData where the network is prepared and the slot binds (the
// slot holds the file's write lock; both may allocate); process and reset
// on the audio thread: no allocation, no waiting (the file's read lock and
// the holder's lock are only tried: a busy file or holder leaves the block
// as it is). The node registers its tempo syncer with the network's at
// prepare and leaves it first thing in its destruction.

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/StretchTempoSyncer.h"
#include "nodes/core/TempoRegistration.h"
#include "nodes/generators/CoreNodeTable.h"
#include "nodes/generators/FilePlayer.h"
#include "frontend/events/VantorEvent.h"
#include "sampler/streaming/TimestretchHolder.h"
#include "ui/data/MultiChannelAudioBuffer.h"

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace nodalis
{
namespace core
{

namespace stretch_detail
{
// Catmull-Rom at x over n samples, the indexes wrapped both ways.
inline float interpolate (const float* s, int n, double x) noexcept
{
    const auto i = (long long) std::floor (x);
    const auto t = x - (double) i;
    auto at = [&] (long long k) { return (double) s[(size_t) (((k % n) + n) % n)]; };
    const auto p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);
    return (float) (p1 + t * ((p2 - p0) / 2.0 + t * (p0 - 2.5 * p1 + 2.0 * p2 - p3 / 2.0 + t * (3.0 * (p1 - p2) + p3 - p0) / 2.0)));
}

// x wrapped into 0 ... n (exclusive); 0 for what is no number.
inline double wrap (double x, int n) noexcept
{
    if (n <= 0 || ! std::isfinite (x))
        return 0.0;

    auto r = std::fmod (x, (double) n);

    if (r < 0.0)
        r += (double) n;

    return r < (double) n ? r : 0.0;
}
} // namespace stretch_detail

template <int NV>
struct stretch_player : public data::base,
                        public polyphonic_base
{
    static_assert (NV == 1, "the stretch player has one voice in every network");

    using tempo_syncer = stretch_tempo_syncer<NV>;

    enum Parameters
    {
        Gate = 0,
        TimeRatio,
        Pitch,
        Enable,
        ClockSync,
        numParameters
    };

    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = false;
    static constexpr double tonality = 0.17;
    static constexpr int restartOffset = 4096;
    // The highest file rate / processing rate that stretches (768 kHz at
    // 6 kHz): the work buffer grows with the ratio, and a file's stored rate
    // is whatever its header says. Above it Enable on leaves the block as
    // it is; plain resampling needs no buffer and plays on.
    static constexpr double maxStretchedRateRatio = 128.0;

    NODALIS_TYPE_ID ("stretch_player")
    static juce::String getDescription() { return coreNodeRow ("stretch_player")->description; }

    stretch_player() : polyphonic_base (typeId())
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");
        voice.holder.setEnabled (true);
        voice.holder.setResampleRatio (1.0, nullptr, 0);
    }

    ~stretch_player() override { leaveTempoSyncer(); }

    // The first step of the destruction (the data wrapper calls it too): no
    // tempo callback reaches the node once it returns.
    void leaveTempoSyncer() { registration.release(); }

    void createParameters (ParameterDataList& data)
    {
        using F = stretch_player;

        auto add = [&] (ParameterData p, ParameterData::Callback::Function f)
        {
            p.callback = { this, f };
            p.index = data.size();
            data.add (p);
        };

        ParameterData gate ("Gate", { 0.0, 1.0, 1.0 });
        gate.setParameterValueNames ({ "Off", "On" });
        gate.defaultValue = 1.0f;
        add (gate, parameter::forwardTo<F, &F::setGate>);

        // Skew log (0.5) / log (1 / 3): the centre of the slider is 1.
        ParameterData ratio ("TimeRatio", { 0.5, 2.0, 0.0, 0.6309298 });
        ratio.defaultValue = 1.0f;
        add (ratio, parameter::forwardTo<F, &F::setTimeRatio>);

        ParameterData pitch ("Pitch", { -12.0, 12.0 });
        pitch.defaultValue = 0.0f;
        add (pitch, parameter::forwardTo<F, &F::setPitch>);

        ParameterData enable ("Enable", { 0.0, 1.0, 1.0 });
        enable.setParameterValueNames ({ "Off", "On" });
        enable.defaultValue = 1.0f;
        add (enable, parameter::forwardTo<F, &F::setEnable>);

        ParameterData sync ("ClockSync", { 0.0, 1.0, 1.0 });
        sync.setParameterValueNames ({ "Off", "On" });
        sync.defaultValue = 0.0f;
        add (sync, parameter::forwardTo<F, &F::setClockSync>);
    }

    //==========================================================================
    void prepare (PrepareSpecs specs)
    {
        lastSpecs = specs;
        prepareEngine();
        updateRatio();
        registration.registerAt (syncer, specs);
    }

    void reset() noexcept
    {
        const juce::ScopedTryLock sl (voice.holder.getLock());

        if (sl.isLocked() && voice.holder.getEngine() != nullptr)
            voice.holder.getEngine()->reset();

        voice.position = 0.0;
        voice.carry = 0.0;
    }

    void handleEvent (vantor::VantorEvent&) noexcept {}

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels == 2)
            processStereo (d.channels, d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>&) noexcept
    {
    }

    // Called by the slot under the file's write lock: keeps the slot to
    // single files, stores the view, points the channels at the file,
    // configures engine and ratio, measures the file's tempo and resets the
    // engine and the playback state.
    void setExternalData (const ostrin::ExternalData& d, int index) override
    {
        if (auto* f = dynamic_cast<vantor::MultiChannelAudioBuffer*> (d.obj))
            f->setDisabledXYZProviders ({ juce::Identifier ("SampleMap"), juce::Identifier ("SFZ") });

        data::base::setExternalData (d, index);

        if (file_detail::hasFile (d) && d.isXYZ == 0)
        {
            left = d.channelBlock (0);
            right = d.channelBlock (1);
            prepareEngine();
            updateRatio();
            syncer.setSourceLength (d.sampleRate, d.numSamples, 0.0);
        }
        else
        {
            left = {};
            right = {};
        }

        voice.holder.reset();
        voice.position = 0.0;
        voice.carry = 0.0;
    }

    //==========================================================================
    void setGate (double v)
    {
        if (! std::isfinite (v))
            return;

        if (v > 0.5)
        {
            if (! voice.playing.exchange (true))
                seekPending.store (true);
        }
        else
        {
            voice.playing.store (false);
        }
    }

    void setTimeRatio (double v)
    {
        if (std::isfinite (v))
            voice.timeRatio.store (juce::jlimit (0.5, 2.0, v));
    }

    // Stored at once; the engine takes it on the audio thread.
    void setPitch (double v)
    {
        if (! std::isfinite (v))
            return;

        const auto p = juce::jlimit (-24.0, 24.0, v);

        if (p != voice.pitch.load())
        {
            voice.pitch.store (p);
            pitchPending.store (true);
        }
    }

    void setEnable (double v)
    {
        if (std::isfinite (v))
            enabled.store (v > 0.5);
    }

    void setClockSync (double v)
    {
        if (! std::isfinite (v))
            return;

        const auto on = v > 0.5;
        const auto was = syncer.isEnabled();
        syncer.setEnabled (on);

        if (on && ! was)
            syncer.getEntry (0).resync.store (1);
    }

    //==========================================================================
    // The speed of the engine's input: host tempo / file tempo (at most 2)
    // with ClockSync, else the time ratio.
    double getSpeed() const noexcept { return syncer.computeRatio (voice.timeRatio.load()); }
    double getRateRatio() const noexcept { return rateRatio; }
    double getPosition() const noexcept { return voice.position; }
    double getPitch() const noexcept { return voice.pitch.load(); }
    double getTimeRatio() const noexcept { return voice.timeRatio.load(); }
    int getWorkBufferSize() const noexcept { return (int) workBuffer.size(); }
    // The input consumed since the last reset of the counter (tests).
    double consumedInput = 0.0;

    struct Voice
    {
        std::atomic<double> pitch { 0.0 };
        std::atomic<double> timeRatio { 1.0 };
        double position = 0.0;
        double carry = 0.0;
        vantor::timestretch_holder holder;
        std::atomic<bool> playing { true };
    };

    Voice voice;
    tempo_syncer syncer;
    ostrin::block left, right;
    PrepareSpecs lastSpecs;

private:
    void prepareEngine()
    {
        if (externalData.sampleRate > 0.0 && lastSpecs.blockSize > 0 && lastSpecs.numChannels > 0)
        {
            // The path is stereo whatever the network's channel count.
            voice.holder.prepare (2, externalData.sampleRate);
            pitchPending.store (true);
        }
    }

    void updateRatio()
    {
        if (! (lastSpecs.sampleRate > 0.0) || ! (externalData.sampleRate > 0.0) || lastSpecs.blockSize <= 0)
            return;

        const auto r = externalData.sampleRate / lastSpecs.sampleRate;

        if (! std::isfinite (r) || r <= 0.0)
            return;

        const auto perChannel = r <= maxStretchedRateRatio ? (size_t) std::ceil ((double) lastSpecs.blockSize * r) * 4 : 0;

        if (r != rateRatio || workBuffer.size() != perChannel * 2)
        {
            rateRatio = r;
            workBuffer.assign (perChannel * 2, 0.0f);
            pitchPending.store (true);
        }
    }

    int workCapacity() const noexcept { return (int) (workBuffer.size() / 2); }

    // The file's samples from position p on, repeated as often as count
    // needs, into the work buffer.
    void fillWrapped (double p, int count) noexcept
    {
        const auto n = left.size;
        auto* w0 = workBuffer.data();
        auto* w1 = w0 + workCapacity();
        auto i = (int) p;

        for (int k = 0; k < count; ++k)
        {
            if (i >= n)
                i = 0;

            w0[k] = left.data[i];
            w1[k] = right.data[i];
            ++i;
        }
    }

    void applyPendingPitch() noexcept
    {
        if (! pitchPending.load())
            return;

        const juce::ScopedTryLock sl (voice.holder.getLock());

        if (! sl.isLocked() || voice.holder.getEngine() == nullptr)
            return;

        pitchPending.store (false);
        const auto semitones = voice.pitch.load();

        if (rateRatio == 1.0 || rateRatio <= 0.0)
            voice.holder.getEngine()->setTransposeSemitones (semitones, tonality);
        else
            voice.holder.getEngine()->setTransposeFactor (rateRatio * std::pow (2.0, semitones / 12.0), tonality);
    }

    // The engine reset and fed from position x (the latency's worth, when
    // the work buffer holds it), as a gate's start does.
    void seek (double x) noexcept
    {
        const auto n = left.size;

        if (n <= 0 || ! enabled.load())
        {
            voice.position = juce::jmin (x, (double) n);
            voice.position = stretch_detail::wrap (voice.position, n);
            return;
        }

        voice.carry = 0.0;
        const auto speed = getSpeed();
        auto* engine = voice.holder.getEngine();
        const auto latency = engine != nullptr ? (int) std::ceil (voice.holder.getLatency (speed)) : 0;
        auto consumed = 0;

        if (engine != nullptr && latency > 0 && latency <= workCapacity())
        {
            fillWrapped (stretch_detail::wrap (x, n), latency);
            const float* in[2] = { workBuffer.data(), workBuffer.data() + workCapacity() };
            consumed = voice.holder.tryPrime (in, speed);
        }
        else
        {
            const juce::ScopedTryLock sl (voice.holder.getLock());

            if (sl.isLocked() && engine != nullptr)
                engine->reset();
        }

        voice.position = stretch_detail::wrap (x + consumed, n);
    }

    void processStereo (float* const* channels, int numSamples) noexcept
    {
        const data::base::ScopedViewRead vl (*this);

        if (! vl.holdsLock())
            return;

        const file_detail::ScopedFileRead fl (externalData);

        if (! fl.ok || left.isEmpty() || right.isEmpty())
            return;

        const auto n = left.size;
        const auto stretch = enabled.load();
        auto& entry = syncer.getEntry (0);
        bool isPlaying;

        if (syncer.isEnabled())
        {
            isPlaying = syncer.isPlaying();

            if (isPlaying && ! wasPlaying)
            {
                entry.resync.store (1);
                restartPending = stretch;
            }
        }
        else
        {
            isPlaying = voice.playing.load();
        }

        wasPlaying = isPlaying;

        if (seekPending.exchange (false))
            seek (0.0);

        if (! isPlaying)
            return;

        if (syncer.isEnabled() && entry.resync.exchange (0) != 0)
            voice.position = stretch_detail::wrap ((double) entry.position.load(), n);

        if (restartPending)
        {
            restartPending = false;
            const juce::ScopedTryLock sl (voice.holder.getLock());

            if (sl.isLocked() && voice.holder.getEngine() != nullptr)
                voice.holder.getEngine()->reset();

            voice.position = stretch_detail::wrap (voice.position + restartOffset, n);
        }

        if (stretch)
            renderStretched (channels, numSamples, n);
        else
            renderResampled (channels, numSamples, n);

        externalData.sendDisplayIndex ((float) voice.position);
        entry.position.store ((float) voice.position);
        entry.resync.store (0);
    }

    void renderStretched (float* const* channels, int numSamples, int n) noexcept
    {
        if (workBuffer.empty())
            return;

        applyPendingPitch();

        // The whole of block x rate ratio x speed: the carry takes the
        // rounding of each block, so that the file's time stays on the
        // ratio however short or odd the blocks (a block count rounded
        // apart would play a 48 kHz file at 44.1 kHz in blocks of 16 2 %
        // slow).
        const auto raw = (double) numSamples * rateRatio * getSpeed() + voice.carry;
        // Limited before the conversion (a block longer than the prepared
        // one asks for more than the buffer holds).
        const auto count = (int) juce::jlimit (0.0, (double) workCapacity(), (double) std::round ((float) raw));
        // What this block consumed too much or too little goes into the next.
        voice.carry = juce::jlimit (-1.0, 1.0, raw - (double) count);

        const auto p = voice.position;
        const float* in[2];

        if (p + count > (double) n)
        {
            fillWrapped (p, count);
            in[0] = workBuffer.data();
            in[1] = workBuffer.data() + workCapacity();
        }
        else
        {
            in[0] = left.data + (int) p;
            in[1] = right.data + (int) p;
        }

        voice.holder.process (in, count, channels, numSamples);
        consumedInput += count;
        voice.position = stretch_detail::wrap (p + count, n);
    }

    void renderResampled (float* const* channels, int numSamples, int n) noexcept
    {
        const auto r = rateRatio > 0.0 ? rateRatio : 1.0;
        auto p = voice.position;
        auto* l = channels[0];
        auto* rr = channels[1];

        for (int i = 0; i < numSamples; ++i)
        {
            if (r != 1.0)
            {
                l[i] = stretch_detail::interpolate (left.data, n, p);
                rr[i] = stretch_detail::interpolate (right.data, n, p);
            }
            else
            {
                const auto k = juce::jlimit (0, n - 1, (int) p);
                l[i] = left.data[k];
                rr[i] = right.data[k];
            }

            p += r;

            if (p >= (double) n)
                p -= (double) n;
        }

        voice.position = stretch_detail::wrap (p, n);
    }

    std::vector<float> workBuffer;
    double rateRatio = 0.0;
    std::atomic<bool> enabled { true };
    std::atomic<bool> pitchPending { false };
    std::atomic<bool> seekPending { false };
    bool wasPlaying = false;
    bool restartPending = false;
    TempoRegistration registration;
};

} // namespace core
} // namespace nodalis
