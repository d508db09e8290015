#pragma once

// stretch_tempo_syncer<NV> (the stretch player node's tempo_syncer,
// StretchPlayer.h): the numbers that keep a time-stretched recording locked
// to the host. For each of NV voices it knows how long the
// source sample is in samples and in quarter notes and at which tempo it
// plays at its own speed; from the host tempo it derives the stretch ratio
// (input samples per output sample) and, from the song position, the
// playback position that matches it. The audio loop player uses one voice,
// the sampler 256 (one entry per voice), the stretch player node one.
//
// Which entries an access touches follows PerVoiceData (PerVoiceData.h):
// with one voice the single entry; with more, all of them while no voice
// handler is bound, while the bound handler reports no voice (-1) or on its
// all-voices thread, else the entry of the handler's current voice (entry 0
// while the handler is disabled).
//
// setSourceLength leaves the entries unchanged for a rate or length that is
// not positive, and for a quarter count that is not a positive number once
// derived. resyncPositions leaves an entry without length (0 quarters or 0
// samples) unchanged. A host tempo that is not a positive number is ignored.
//
// Threads: the tempo callbacks come on the thread that distributes tempo and
// transport (the audio thread for the host's transport); the players read
// the ratio and the entries on the audio thread; setSourceLength runs where
// a sample is loaded (loading, message or audio thread). Nothing locks or
// allocates; every field is a relaxed atomic, so a reader may see a position
// and a resync flag from two different updates, never a torn value.

#include "nodes/core/PerVoiceData.h"
#include "ui/lookandfeel/TempoListener.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace nodalis::core
{

template <int NV>
struct stretch_tempo_syncer : public vantor::TempoListener
{
    struct Entry
    {
        std::atomic<double> sourceBpm { 120.0 };
        std::atomic<double> numSamples { 0.0 };
        std::atomic<double> numQuarters { 0.0 };
        // 1 when position holds a new target; the player clears it.
        std::atomic<std::int32_t> resync { 0 };
        std::atomic<float> position { 0.0f };
    };

    stretch_tempo_syncer() = default;
    ~stretch_tempo_syncer() override = default;

    //======================================================================
    void tempoChanged (double newBpm) override
    {
        if (std::isfinite (newBpm) && newBpm > 0.0)
            bpm.store (newBpm, std::memory_order_relaxed);
    }

    void onTransportChange (bool isPlaying, double ppqPosition) override
    {
        playing.store (isPlaying, std::memory_order_relaxed);

        if (isPlaying)
            resyncPositions (ppqPosition);
    }

    void onResync (double ppqPosition) override { resyncPositions (ppqPosition); }

    //======================================================================
    // numQuarters 0 asks for the nearest power-of-two number of beats at
    // the current tempo (a fraction for a sample shorter than a beat).
    void setSourceLength (double sampleRate, int numSamples, double numQuarters) noexcept
    {
        if (! (sampleRate > 0.0 && std::isfinite (sampleRate)) || numSamples <= 0 || ! std::isfinite (numQuarters))
            return;

        const auto length = (double) numSamples / sampleRate;

        if (numQuarters == 0.0)
            numQuarters = std::pow (2.0, std::round (std::log2 (length / (60.0 / bpm.load (std::memory_order_relaxed)))));

        if (! (numQuarters > 0.0 && std::isfinite (numQuarters)))
            return;

        const auto sourceBpm = 60.0 / (length / numQuarters);

        if (! std::isfinite (sourceBpm))
            return;

        for (auto& e : entries)
        {
            e.sourceBpm.store (sourceBpm, std::memory_order_relaxed);
            e.numSamples.store ((double) numSamples, std::memory_order_relaxed);
            e.numQuarters.store (numQuarters, std::memory_order_relaxed);
        }
    }

    // 1 plays at the source's speed, 2 twice as fast (the most); the
    // default while sync is off or no reached entry has a tempo.
    double computeRatio (double defaultRatio) const noexcept
    {
        if (! enabled.load (std::memory_order_relaxed))
            return defaultRatio;

        const auto current = bpm.load (std::memory_order_relaxed);

        for (auto& e : entries)
            if (const auto source = e.sourceBpm.load (std::memory_order_relaxed); source != 0.0)
                return juce::jmin (2.0, current / source);

        return defaultRatio;
    }

    void resyncPositions (double ppqPosition) noexcept
    {
        if (! std::isfinite (ppqPosition))
            return;

        for (auto& e : entries)
        {
            const auto quarters = e.numQuarters.load (std::memory_order_relaxed);
            const auto samples = e.numSamples.load (std::memory_order_relaxed);

            if (! (quarters > 0.0 && samples > 0.0))
                continue;

            const auto q = std::fmod (ppqPosition, quarters);
            const auto p = (float) std::fmod (q / quarters * samples + samples, samples);

            if (p != e.position.load (std::memory_order_relaxed))
            {
                e.position.store (p, std::memory_order_relaxed);
                e.resync.store (1, std::memory_order_relaxed);
            }
        }
    }

    //======================================================================
    // The voice handler that decides which entries an access reaches
    // (null: all of them). Bound while nothing renders.
    void bind (VoiceHandler* handler) noexcept { entries.bind (handler); }

    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    double getBpm() const noexcept { return bpm.load (std::memory_order_relaxed); }
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }

    // One entry by index, whatever the voice handler says.
    Entry& getEntry (int index) noexcept { return entries[juce::jlimit (0, NV - 1, index)]; }
    const Entry& getEntry (int index) const noexcept { return entries[juce::jlimit (0, NV - 1, index)]; }

private:
    // Mutable: the access rule's range is worked out by the const reader
    // too; it changes nothing in the container.
    mutable PerVoiceData<Entry, NV> entries;
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> enabled { true };
    std::atomic<bool> playing { false };

    JUCE_DECLARE_NON_COPYABLE (stretch_tempo_syncer)
};

} // namespace nodalis::core
