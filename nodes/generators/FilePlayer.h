#pragma once

// file_player<NV>, node id "file_player" of the "core" library: plays the
// audio file of its audio-file slot (wrapped with one dynamic audio-file
// slot, wrap::data) in one of three modes:
//   0 "Static"     every voice loops the file from the start: the straight
//                  part up to the loop start, then the loop for ever (the
//                  whole range when the file has no loop);
//   1 "Signal in"  channel 0's input (0 ... 1) is the read position, the
//                  output replaces the block (a wavetable-style scrubber);
//                  without a file the block is cleared;
//   2 "MIDI"       a note-on looks its sample up (ostrin::
//                  getStereoSample: a multi-sample slot picks the zone by
//                  key, velocity and round-robin group) and restarts the
//                  voice at 2^((note - root) / 12); with no zone the ratio
//                  is the event's frequency / "RootFrequency". A single
//                  file reports the note as its own root: every note plays
//                  at the recorded pitch.
// "Static" and "MIDI" add to the signal; the file is read at file rate /
// processing rate x pitch ratio x "FreqRatio", linearly interpolated.
//
// Parameters (index order):
//   0 "PlaybackMode"  0 ... 2 step 1 ("Static", "Signal in", "MIDI")
//   1 "Gate"          0 / 1, default 1: on restarts every voice at 0 and
//                     ratio 1 (in every mode), off stops every voice
//   2 "RootFrequency" 20 ... 2000 Hz, default 440 (stored within 20 ...
//                     8000)
//   3 "FreqRatio"     0 ... 2 step 0.01, default 1 (stored within 0 ...
//                     100)
// A value that is no finite number changes nothing.
//
// Per voice: the sample record it plays and an OscVoiceState as playback
// counter (phase = position in file samples before the rate ratio,
// phaseDelta = pitch ratio, 0 = stopped, multiplier = FreqRatio). The
// counter is wrapped by the loop after each step, so a voice held for days
// reads the same samples as an endless counter would.
//
// The reset routine (prepare, reset, a mode change, a new file): voices
// not in "MIDI" look up note 64 and restart at 0. A new file first clears
// every record and stops every voice (a "MIDI" voice waits for its next
// note; no record keeps pointers into the old file).
//
// Threads: setters on any thread (they write relaxed numbers; a mode
// change reaches the records of a network's voices at their next block on
// the audio thread, or at once outside a network); prepare and
// setExternalData where the network is prepared and bound (the slot hands
// a new view over while it holds the file's write lock); process, frames,
// events and reset on the audio thread: no allocation, no waiting. Blocks
// and frames run under a tried read entry of the file's data lock and pass
// unchanged while a loader holds it; note-ons and the reset routine write a
// voice's record only under tried entries of the view and the file (a
// note-on then plays at the root frequency's ratio, a reset leaves the
// voice to the hand-over, which resets every voice).

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/generators/CoreNodeTable.h"
#include "nodes/generators/OscillatorState.h"
#include "frontend/events/VantorEvent.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/StereoSample.h"

#include <cmath>
#include <optional>

namespace nodalis
{
namespace core
{

namespace file_detail
{
// The tried read entry of a view's audio file: usable when it holds the
// lock, when the lock is disabled, when the calling thread is the writer
// or when the view has no audio file.
struct ScopedFileRead
{
    explicit ScopedFileRead (const ostrin::ExternalData& d) noexcept
        : file (dynamic_cast<vantor::MultiChannelAudioBuffer*> (d.obj)),
          sl (file != nullptr ? &file->getDataLock() : nullptr)
    {
        ok = file == nullptr || sl.holdsLock() || ! file->getDataLock().isEnabled()
             || file->getDataLock().isWriteLockedByCurrentThread();
    }

    vantor::MultiChannelAudioBuffer* file;
    vantor::SpinReadWriteLock::ScopedTryRead sl;
    bool ok = false;
};

// Both tried read entries a block or frame of a file node needs: the view's,
// then (only once the view is held, so that the view's file is read under it)
// its file's. `ok` says whether the node may read the file now.
struct ScopedViewAndFileRead
{
    ScopedViewAndFileRead (const data::base& owner, const ostrin::ExternalData& d) noexcept
        : vl (owner)
    {
        if (vl.holdsLock())
            fl.emplace (d);
    }

    bool ok() const noexcept { return fl.has_value() && fl->ok; }

private:
    data::base::ScopedViewRead vl;
    std::optional<ScopedFileRead> fl;
};

// A view with a file in it.
inline bool hasFile (const ostrin::ExternalData& d) noexcept
{
    return d.dataType != ostrin::ExternalData::DataType::numDataTypes && d.numSamples > 0 && d.numChannels > 0
           && d.data != nullptr;
}

// The loop of a record: its start and length (the whole sample, at least
// 1, when the loop is empty).
struct LoopRange
{
    explicit LoopRange (const vantor::StereoSample& s) noexcept
    {
        const auto n = s.getNumSamples();
        start = juce::jlimit (0, juce::jmax (0, n - 1), s.loopStart);
        length = s.loopEnd - s.loopStart;

        if (length <= 0)
        {
            start = 0;
            length = juce::jmax (1, n);
        }

        length = juce::jmax (1, juce::jmin (length, n - start));
    }

    // The index of sample i: straight before the loop, inside it after.
    int index (int i, int numSamples) const noexcept
    {
        int r;

        if (i < start)
            r = juce::jmax (i, 0);
        else
            r = start + (i - start) % length;

        return juce::jlimit (0, numSamples - 1, r);
    }

    // The interpolated value at p (p >= 0, below the loop end).
    float read (const float* data, int numSamples, double p) const noexcept
    {
        const auto i = (int) p;
        const auto a = data[index (i, numSamples)];
        const auto b = data[index (i + 1, numSamples)];
        return a + (b - a) * (float) (p - (double) i);
    }

    int start = 0;
    int length = 1;
};

// The scrubber's value at x (0 ... 1 of the sample).
inline float readAt (const float* data, int numSamples, float x) noexcept
{
    auto p = (double) x * (double) numSamples;

    if (! (p > 0.0))
        p = 0.0;

    p = juce::jmin (p, (double) (numSamples - 1));
    const auto i = (int) p;
    const auto next = juce::jmin (i + 1, numSamples - 1);
    return data[i] + (data[next] - data[i]) * (float) (p - (double) i);
}
} // namespace file_detail

template <int NV>
struct file_player : public data::base,
                     public polyphonic_base
{
    enum Parameters
    {
        PlaybackMode = 0,
        Gate,
        RootFrequency,
        FreqRatio,
        numParameters
    };

    enum Modes
    {
        Static = 0,
        SignalInput,
        MidiFreq,
        numModes
    };

    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = false;

    // The displayed position moves on every this many-th frame call.
    static constexpr int framesPerDisplayUpdate = 1025;

    NODALIS_TYPE_ID ("file_player")
    static juce::String getDescription() { return coreNodeRow ("file_player")->description; }

    file_player() : polyphonic_base (typeId())
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");
    }

    void createParameters (ParameterDataList& data)
    {
        using F = file_player;

        auto add = [&] (ParameterData p, ParameterData::Callback::Function f)
        {
            p.callback = { this, f };
            p.index = data.size();
            data.add (p);
        };

        ParameterData mode ("PlaybackMode", { 0.0, 2.0, 1.0 });
        mode.setParameterValueNames ({ "Static", "Signal in", "MIDI" });
        mode.defaultValue = 0.0f;
        add (mode, parameter::forwardTo<F, &F::setPlaybackMode>);

        ParameterData gate ("Gate", { 0.0, 1.0, 1.0 });
        gate.defaultValue = 1.0f;
        add (gate, parameter::forwardTo<F, &F::setGate>);

        ParameterData root ("RootFrequency", { 20.0, 2000.0 });
        root.defaultValue = 440.0f;
        add (root, parameter::forwardTo<F, &F::setRootFrequency>);

        ParameterData ratio ("FreqRatio", { 0.0, 2.0, 0.01 });
        ratio.defaultValue = 1.0f;
        add (ratio, parameter::forwardTo<F, &F::setFreqRatio>);
    }

    //==========================================================================
    void prepare (PrepareSpecs specs)
    {
        lastSpecs = specs;

        if (specs.sampleRate > 0.0)
            updateRateRatio();

        state.prepare (specs);
        sampleData.prepare (specs);
        modeResetPending.prepare (specs);
        resetAll();
    }

    void reset() noexcept
    {
        for (int i = 0; i < rangeSize(); ++i)
            resetVoice (voiceAt (i));
    }

    void handleEvent (vantor::VantorEvent& e) noexcept
    {
        if (mode.load() != MidiFreq || e.getType() != vantor::VantorEvent::Type::NoteOn)
            return;

        auto& s = state.get();
        auto& sample = sampleData.get();
        double ratio = e.getFrequency() / rootFrequency.load();

        // The record is written only under the view's and the file's read
        // entries (a new view is stored under the view's write side and the
        // records are cleared under the file's); a view being replaced or a
        // busy file plays the note at the root frequency's ratio.
        {
            const file_detail::ScopedViewAndFileRead rl (*this, externalData);

            if (rl.ok() && ostrin::getStereoSample (externalData, sample, e) != 0)
                ratio = std::pow (2.0, (sample.noteNumber - sample.rootNote) / 12.0);
        }

        s.phase = 0.0;
        s.phaseDelta = std::isfinite (ratio) ? ratio : 0.0;
    }

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels != 1 && d.numChannels != 2)
            return;

        applyPendingReset();

        const file_detail::ScopedViewAndFileRead rl (*this, externalData);

        if (! rl.ok())
            return;

        auto& sample = sampleData.get();
        const auto m = mode.load();

        if (! file_detail::hasFile (externalData) || ! sample.hasSamples())
        {
            if (m == SignalInput)
                for (int c = 0; c < d.numChannels; ++c)
                    juce::FloatVectorOperations::clear (d.channels[c], d.numSamples);

            return;
        }

        const auto n = sample.getNumSamples();
        const auto* left = sample.channels[0].data;
        const auto* right = sample.channels[1].isEmpty() ? left : sample.channels[1].data;

        if (m == SignalInput)
        {
            if (d.numSamples > 0)
                externalData.sendDisplayIndex (juce::jlimit (0.0f, 1.0f, sanitise (d.channels[0][0])) * (float) n);

            auto* l = d.channels[0];

            if (d.numChannels == 2)
            {
                auto* r = d.channels[1];

                for (int i = 0; i < d.numSamples; ++i)
                {
                    const auto x = sanitise (l[i]);
                    l[i] = file_detail::readAt (left, n, x);
                    r[i] = file_detail::readAt (right, n, x);
                }
            }
            else
            {
                for (int i = 0; i < d.numSamples; ++i)
                    l[i] = file_detail::readAt (left, n, sanitise (l[i]));
            }

            return;
        }

        auto& s = state.get();
        const file_detail::LoopRange loop (sample);
        const auto rr = rateRatio.load();

        externalData.sendDisplayIndex ((float) loop.index ((int) (s.phase * rr), n));

        if (s.phaseDelta == 0.0)
            return;

        auto* l = d.channels[0];
        auto* r = d.numChannels == 2 ? d.channels[1] : nullptr;

        for (int i = 0; i < d.numSamples; ++i)
        {
            const auto p = tick (s, loop, rr);
            l[i] += loop.read (left, n, p);

            if (r != nullptr)
                r[i] += loop.read (right, n, p);
        }
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        static_assert (N == 1 || N == 2, "the file player has mono and stereo frames");

        applyPendingReset();

        const file_detail::ScopedViewAndFileRead rl (*this, externalData);

        if (! rl.ok())
            return;

        const auto updateDisplay = ++frameCounter >= framesPerDisplayUpdate;

        if (updateDisplay)
            frameCounter = 0;

        auto& sample = sampleData.get();
        const auto m = mode.load();

        if (! file_detail::hasFile (externalData) || ! sample.hasSamples())
        {
            if (m == SignalInput)
                frame.fill (0.0f);

            return;
        }

        const auto n = sample.getNumSamples();
        const auto* left = sample.channels[0].data;
        const auto* right = sample.channels[1].isEmpty() ? left : sample.channels[1].data;

        if (m == SignalInput)
        {
            const auto x = sanitise (frame[0]);

            if (updateDisplay)
                externalData.sendDisplayIndex ((float) n * juce::jlimit (0.0f, 1.0f, x));

            frame[0] = file_detail::readAt (left, n, x);

            if constexpr (N == 2)
                frame[1] = file_detail::readAt (right, n, x);

            return;
        }

        auto& s = state.get();
        const auto rr = rateRatio.load();

        if (updateDisplay)
            externalData.sendDisplayIndex ((float) std::fmod (rr * s.phase, (double) n));

        if (s.phaseDelta == 0.0)
            return;

        const file_detail::LoopRange loop (sample);
        const auto p = tick (s, loop, rr);
        frame[0] += loop.read (left, n, p);

        if constexpr (N == 2)
            frame[1] += loop.read (right, n, p);
    }

    //==========================================================================
    // A new view: every record cleared, every voice stopped, then the
    // voices not in "MIDI" take the new file (they play at once).
    void setExternalData (const ostrin::ExternalData& d, int index) override
    {
        data::base::setExternalData (d, index);

        // Every voice, whichever one the audio thread marks as rendering.
        for (int v = 0; v < NV; ++v)
            sampleData[v].clear();

        if (lastSpecs.numChannels > 0 && lastSpecs.sampleRate > 0.0 && lastSpecs.blockSize > 0)
        {
            updateRateRatio();
            resetAll();
        }

        for (int v = 0; v < NV; ++v)
        {
            state[v].phase = 0.0;
            state[v].phaseDelta = 0.0;
        }

        resetAll();
    }

    //==========================================================================
    void setPlaybackMode (double v)
    {
        if (! std::isfinite (v))
            return;

        mode = parameter::toInt (v, 0, numModes - 1, false);

        // Inside a prepared network the records are the audio thread's:
        // each voice takes the new mode at its next block.
        if (state.getVoiceHandler() == nullptr)
            resetAll();
        else
            for (int voice = 0; voice < NV; ++voice)
                modeResetPending[voice] = 1;
    }

    void setGate (double v)
    {
        if (! std::isfinite (v))
            return;

        const auto on = v > 0.5;

        for (auto& s : state)
        {
            if (on)
                s.phase = 0.0;

            s.phaseDelta = on ? 1.0 : 0.0;
        }
    }

    void setRootFrequency (double v)
    {
        if (std::isfinite (v))
            rootFrequency = juce::jlimit (20.0, 8000.0, v);
    }

    void setFreqRatio (double v)
    {
        if (! std::isfinite (v))
            return;

        const auto r = juce::jlimit (0.0, 100.0, v);

        for (auto& s : state)
            s.multiplier = r;
    }

    //==========================================================================
    PerVoiceData<vantor::StereoSample, NV> sampleData;
    PerVoiceData<vantor::OscVoiceState, NV> state;
    PerVoiceData<RelaxedValue<int>, NV> modeResetPending;
    RelaxedValue<double> rateRatio = 1.0;
    RelaxedValue<double> rootFrequency = 440.0;
    RelaxedValue<int> mode = Static;
    PrepareSpecs lastSpecs;
    int frameCounter = 0;

private:
    static float sanitise (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    void updateRateRatio() noexcept
    {
        if (lastSpecs.sampleRate > 0.0 && externalData.sampleRate > 0.0)
            rateRatio = externalData.sampleRate / lastSpecs.sampleRate;
    }

    int rangeSize() noexcept { return sampleData.range().size(); }

    // Element i of the range the calling thread touches.
    int voiceAt (int i) noexcept { return juce::jmax (0, sampleData.getVoiceIndexForData()) + i; }

    void resetAll() noexcept
    {
        for (int v = 0; v < NV; ++v)
            resetVoice (v);
    }

    // The reset routine for one voice. The record is touched only under the
    // view's and the file's read entries: while a new view or file is being
    // handed over, the voice is left alone (the hand-over resets every voice
    // itself; on its own thread the file's entry is granted).
    void resetVoice (int v) noexcept
    {
        const file_detail::ScopedViewAndFileRead rl (*this, externalData);

        if (! rl.ok())
            return;

        auto& s = elementOf (state, v);
        auto& sample = elementOf (sampleData, v);
        elementOf (modeResetPending, v) = 0;

        if (mode.load() == MidiFreq)
            return;

        const vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, 64, 1, 1);

        if (ostrin::getStereoSample (externalData, sample, e) != 0)
            s.phaseDelta = std::pow (2.0, (64.0 - sample.rootNote) / 12.0);

        s.phase = 0.0;
    }

    void applyPendingReset() noexcept
    {
        auto& p = modeResetPending.get();

        if (p.load() != 0)
            resetVoice (voiceAt (0));
    }

    template <typename T>
    static T& elementOf (PerVoiceData<T, NV>& d, int v) noexcept
    {
        return d[juce::jlimit (0, NV - 1, v)];
    }

    // One step of a voice: the read position of this sample (in file
    // samples), then the counter advanced and wrapped by the loop.
    static double tick (vantor::OscVoiceState& s, const file_detail::LoopRange& loop, double rr) noexcept
    {
        const auto p = s.phase * rr;
        auto next = s.phase + s.phaseDelta * s.multiplier;

        if (rr > 0.0)
        {
            const auto loopEnd = (double) (loop.start + loop.length) / rr;

            if (! (next < loopEnd))
            {
                const auto start = (double) loop.start / rr;
                const auto length = (double) loop.length / rr;
                next = start + vantor::OscVoiceState::wrapInto (next - start, length);
            }
        }

        s.phase = (next >= 0.0 && std::isfinite (next)) ? next : 0.0;
        return p;
    }
};

} // namespace core
} // namespace nodalis
