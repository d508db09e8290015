#include "nodes/core/StretchTempoSyncer.h"

#include <gtest/gtest.h>

#include <limits>

namespace nodalis::test
{
namespace
{

using Mono = core::stretch_tempo_syncer<1>;
using Poly = core::stretch_tempo_syncer<256>;

TEST (StretchTempoSyncer, TheRatioIsHostOverSourceTempoAtMostTwoAndTheDefaultWhileOff)
{
    Mono s;
    EXPECT_EQ (s.computeRatio (1.5), 1.0) << "120 over 120";

    struct Case
    {
        double host, source, expected;
    };

    for (const auto& c : { Case { 240.0, 100.0, 2.0 }, Case { 60.0, 120.0, 0.5 }, Case { 480.0, 120.0, 2.0 }, Case { 1.0, 120.0, 1.0 / 120.0 } })
    {
        s.tempoChanged (c.host);
        s.getEntry (0).sourceBpm.store (c.source);
        EXPECT_DOUBLE_EQ (s.computeRatio (1.5), c.expected) << c.host << " over " << c.source;
    }

    // No entry with a tempo, or sync off: the default.
    s.getEntry (0).sourceBpm.store (0.0);
    EXPECT_EQ (s.computeRatio (1.5), 1.5);
    s.getEntry (0).sourceBpm.store (100.0);
    s.setEnabled (false);
    EXPECT_EQ (s.computeRatio (1.5), 1.5);

    // A tempo that is no positive number leaves the last one.
    s.setEnabled (true);
    s.tempoChanged (200.0);

    for (const auto bad : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        s.tempoChanged (bad);

    EXPECT_EQ (s.getBpm(), 200.0);
}

TEST (StretchTempoSyncer, TheSourceLengthGivesTheNearestPowerOfTwoOfBeatsAndTheSourceTempo)
{
    struct Case
    {
        double bpm, rate;
        int samples;
        double quarters, expectedQuarters, expectedSourceBpm;
    };

    const Case cases[] = {
        { 120.0, 44100.0, 88200, 0.0, 4.0, 120.0 },  // 2 s are 4 beats
        { 100.0, 44100.0, 88200, 0.0, 4.0, 120.0 },  // 3.33 beats, log2 1.74 rounds to 2
        { 120.0, 48000.0, 12000, 0.0, 0.5, 120.0 },  // half a beat
        { 120.0, 44100.0, 88200, 8.0, 8.0, 240.0 },  // a given count is kept
    };

    for (const auto& c : cases)
    {
        Mono s;
        s.tempoChanged (c.bpm);
        s.setSourceLength (c.rate, c.samples, c.quarters);
        EXPECT_DOUBLE_EQ (s.getEntry (0).numQuarters.load(), c.expectedQuarters) << c.bpm << " bpm, " << c.samples;
        EXPECT_NEAR (s.getEntry (0).sourceBpm.load(), c.expectedSourceBpm, 1.0e-9);
        EXPECT_EQ (s.getEntry (0).numSamples.load(), (double) c.samples);
    }

    // What no caller should pass leaves the entry as it was.
    Mono s;
    s.setSourceLength (0.0, 1000, 0.0);
    s.setSourceLength (44100.0, 0, 0.0);
    s.setSourceLength (44100.0, 1000, -2.0);
    s.setSourceLength (std::numeric_limits<double>::quiet_NaN(), 1000, 0.0);
    EXPECT_EQ (s.getEntry (0).numSamples.load(), 0.0);
    EXPECT_EQ (s.getEntry (0).sourceBpm.load(), 120.0);
}

TEST (StretchTempoSyncer, ResyncStoresTheSongLockedPositionOnlyWhenItMoved)
{
    Mono s;
    auto& e = s.getEntry (0);

    // Before a source length there is no position to compute.
    s.resyncPositions (6.0);
    EXPECT_EQ (e.resync.load(), 0);
    EXPECT_EQ (e.position.load(), 0.0f);

    e.numQuarters.store (4.0);
    e.numSamples.store (1000.0);

    s.resyncPositions (6.0);
    EXPECT_EQ (e.position.load(), 500.0f);
    EXPECT_EQ (e.resync.load(), 1);

    // The consumer clears the flag; the same position sets nothing.
    e.resync.store (0);
    s.resyncPositions (6.0);
    EXPECT_EQ (e.resync.load(), 0);

    // A negative song position stays inside the sample.
    s.resyncPositions (-1.0);
    EXPECT_EQ (e.position.load(), 750.0f);
    EXPECT_EQ (e.resync.load(), 1);

    // A stopping transport only stores that it stopped; a starting one
    // resyncs, as does the resync callback.
    e.resync.store (0);
    s.onTransportChange (true, 2.0);
    EXPECT_TRUE (s.isPlaying());
    EXPECT_EQ (e.position.load(), 500.0f);
    e.resync.store (0);
    s.onTransportChange (false, 1.0);
    EXPECT_FALSE (s.isPlaying());
    EXPECT_EQ (e.position.load(), 500.0f);
    EXPECT_EQ (e.resync.load(), 0);
    s.onResync (1.0);
    EXPECT_EQ (e.position.load(), 250.0f);

    // A song position that is no number changes nothing.
    e.resync.store (0);
    s.onResync (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (e.position.load(), 250.0f);
    EXPECT_EQ (e.resync.load(), 0);
}

TEST (StretchTempoSyncer, WithManyVoicesTheHandlersVoiceDecidesWhichEntriesAnAccessReaches)
{
    Poly s;
    VoiceHandler handler (true);
    s.bind (&handler);

    // No voice: every entry.
    s.setSourceLength (44100.0, 88200, 0.0);
    EXPECT_EQ (s.getEntry (0).numSamples.load(), 88200.0);
    EXPECT_EQ (s.getEntry (255).numSamples.load(), 88200.0);

    // One voice: only its entry, for the length and for the ratio.
    handler.voiceIndex.store (3);
    s.setSourceLength (44100.0, 44100, 4.0);
    EXPECT_EQ (s.getEntry (3).numSamples.load(), 44100.0);
    EXPECT_EQ (s.getEntry (2).numSamples.load(), 88200.0);
    EXPECT_EQ (s.getEntry (4).numSamples.load(), 88200.0);

    s.tempoChanged (120.0);
    EXPECT_DOUBLE_EQ (s.computeRatio (1.0), 0.5) << "voice 3 plays at 240";
    handler.voiceIndex.store (2);
    EXPECT_DOUBLE_EQ (s.computeRatio (1.0), 1.0);

    handler.voiceIndex.store (3);
    s.getEntry (3).sourceBpm.store (0.0);
    EXPECT_EQ (s.computeRatio (1.25), 1.25) << "the voice's entry has no tempo";

    // A disabled handler reaches entry 0.
    VoiceHandler off (false);
    s.bind (&off);
    off.voiceIndex.store (7);
    s.resyncPositions (1.0);
    EXPECT_EQ (s.getEntry (0).resync.load(), 1);
    EXPECT_EQ (s.getEntry (7).resync.load(), 0);
}

} // namespace
} // namespace nodalis::test
