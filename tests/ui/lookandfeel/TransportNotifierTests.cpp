/*
 * Feeds made-up host positions and grid steps to a notifier and compares the calls its listeners
 * receive, written as text into a log. Each block is judged against the one before:
 * setLastPosition() supplies the earlier position, distributePositionInfo() compares the new one
 * with it and calls the listeners, and in a run of blocks the new position is then stored for the
 * next round. Tempo listeners and musical-position listeners are registered in separate lists, and
 * one recording class serves for both. Several recorders may share a log, which keeps the order of
 * calls across the lists.
 */
#include "ui/lookandfeel/TransportNotifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vantor
{
namespace
{

using PositionInfo = TransportNotifier::PositionInfo;
using GridInfo = MasterClock::GridInfo;
using Log = std::vector<std::string>;

// Writes every call it gets into a log, as "name(args)".
struct RecordingListener : TempoListener
{
    // The log is held by reference, so it has to outlive the listener. The prefix tells apart
    // listeners that write into the same log.
    explicit RecordingListener (Log& l, std::string p = {}) : log (l), prefix (std::move (p)) {}

    // None of the expected logs holds a tempo entry, so an unexpected call would show up as a
    // difference.
    void tempoChanged (double t) override { add ("tempo(" + num (t) + ")"); }
    void onTransportChange (bool playing, double ppq) override { add ("transport(" + std::string (playing ? "play" : "stop") + "," + num (ppq) + ")"); }
    void onResync (double ppq) override { add ("resync(" + num (ppq) + ")"); }
    void onBeatChange (int beat, bool newBar) override { add ("beat(" + std::to_string (beat) + (newBar ? ",bar" : "") + ")"); }
    void onGridChange (int index, std::uint16_t ts, bool first) override
    {
        add ("grid(" + std::to_string (index) + "," + std::to_string (ts) + (first ? ",first" : "") + ")");
    }
    void onSignatureChange (int n, int d) override { add ("signature(" + std::to_string (n) + "/" + std::to_string (d) + ")"); }

    // Three fixed decimals make the entries comparable as text: 1.01 becomes "1.010", and tiny
    // rounding differences vanish.
    static std::string num (double v) { return juce::String (v, 3).toStdString(); }
    void add (const std::string& s) { log.push_back (prefix + s); }

    Log& log;
    std::string prefix;
};

// The default bar start of 0 stands for a host that reports no bars. Fields not set here keep
// their own defaults.
PositionInfo position (bool playing, double ppq, int numerator = 4, int denominator = 4, double barStart = 0.0)
{
    PositionInfo p;
    p.isPlaying = playing;
    p.ppqPosition = ppq;
    p.timeSigNumerator = numerator;
    p.timeSigDenominator = denominator;
    p.ppqPositionOfLastBarStart = barStart;
    return p;
}

GridInfo gridStep (int index, std::uint16_t timestamp, bool first)
{
    GridInfo g;
    // This flag marks a grid step; the cases that pass an empty GridInfo expect no grid call. The
    // resync flag is left alone, so a test that needs both sets it afterwards.
    g.change = true;
    g.gridIndex = index;
    g.timestamp = timestamp;
    g.firstGridInPlayback = first;
    return g;
}

// Plays `numBlocks` blocks of 512 samples at 120 bpm and 44100 Hz from the
// song start and returns the beat notifications. With `hostGivesBars` the
// host reports the start of the current bar, else 0.
Log playBeats (int numerator, int denominator, int numBlocks, bool hostGivesBars)
{
    Log log;
    RecordingListener musical (log);
    TransportNotifier n;
    n.addMusicalUpdateListener (&musical);

    // Positions count quarters whatever the signature is: 3/4 gives 3 quarters per bar, and 6/8
    // gives 6 x 4 / 8 = 3 as well.
    const auto quartersPerBar = numerator * 4.0 / denominator;
    // The run starts as already playing at 0, so the loop begins with block 1 and beat 0 is not
    // reported.
    n.setLastPosition (position (true, 0.0, numerator, denominator));

    for (int b = 1; b < numBlocks; ++b)
    {
        // A quarter lasts half a second at 120 bpm, which is 22050 samples.
        const auto ppq = b * 512.0 / 22050.0;
        // Rounds down to a whole number of bars: position 5.5 in 3/4 is 1.83 bars, so the bar
        // began at 3.
        const auto barStart = hostGivesBars ? std::floor (ppq / quartersPerBar) * quartersPerBar : 0.0;
        const auto p = position (true, ppq, numerator, denominator, barStart);
        n.distributePositionInfo (p, {});
        // Stored only after distributing, since the notifier must compare this block with the one
        // before and not with itself.
        n.setLastPosition (p);
    }

    return log;
}

TEST (TransportNotifier, BeatsArriveOnceEachWithTheBarStartsMarked)
{
    struct Case
    {
        const char* name;
        int numerator, denominator;
        bool hostGivesBars;
        Log beats;
    };

    // Just over 8 quarters at 120 bpm and 44100 Hz (22050 samples each).
    const Log fourFour = { "beat(1)", "beat(2)", "beat(3)", "beat(4,bar)", "beat(5)", "beat(6)", "beat(7)", "beat(8,bar)" };
    // The beat number runs on from the song start and does not begin again at a bar. In 3/4 the
    // multiples of 3 are the bar starts.
    const Log threeFour = { "beat(1)", "beat(2)", "beat(3,bar)", "beat(4)", "beat(5)", "beat(6,bar)", "beat(7)", "beat(8)" };

    const std::vector<Case> cases = {
        { "4/4 with bar starts", 4, 4, true, fourFour },
        { "4/4 without bar starts", 4, 4, false, fourFour },
        { "3/4 with bar starts", 3, 4, true, threeFour },
        { "3/4 without bar starts", 3, 4, false, threeFour },
        // 6/8 counts eighths: 16 of them in 8 quarters, a bar every 6.
        { "6/8 without bar starts", 6, 8, false,
          { "beat(1)", "beat(2)", "beat(3)", "beat(4)", "beat(5)", "beat(6,bar)", "beat(7)", "beat(8)",
            "beat(9)", "beat(10)", "beat(11)", "beat(12,bar)", "beat(13)", "beat(14)", "beat(15)", "beat(16)" } },
    };

    // The last of 346 blocks is number 345, at 345 x 512 / 22050 = 8.011 quarters. The block
    // before is at 7.988, so the eighth quarter is crossed in the very last one.
    for (const auto& c : cases)
        EXPECT_EQ (playBeats (c.numerator, c.denominator, 346, c.hostGivesBars), c.beats) << c.name;
}

// A jump from 1.0 to 9.0 reports beat 9 alone and not the beats passed over. The first grid step
// of a playback sends the play message again although the transport was running before; a later
// step does not.
TEST (TransportNotifier, TransportResyncAndSignatureGoToTheTempoListeners)
{
    struct Case
    {
        const char* name;
        PositionInfo last, now;
        GridInfo grid;
        Log expected;
    };

    auto resync = GridInfo();
    resync.resync = true;

    // "t:" marks the tempo listener, "m:" the musical-position listener.
    const std::vector<Case> cases = {
        { "start", position (false, 0.0), position (true, 0.0), {}, { "t:transport(play,0.000)" } },
        { "stop", position (true, 2.0), position (false, 2.5), {}, { "t:transport(stop,2.500)" } },
        { "still playing", position (true, 1.0), position (true, 1.01), {}, {} },
        { "resync without a transport change", position (true, 1.0), position (true, 9.0), resync,
          { "t:resync(9.000)", "m:beat(9)" } },
        { "first grid step", position (true, 1.0), position (true, 1.01), gridStep (4, 10, true),
          { "t:transport(play,1.010)", "m:grid(4,10,first)" } },
        { "later grid step", position (true, 1.0), position (true, 1.01), gridStep (5, 10, false), { "m:grid(5,10)" } },
        { "signature", position (true, 1.0), position (true, 1.01, 7, 8), {}, { "t:signature(7/8)" } },
    };

    for (const auto& c : cases)
    {
        Log log;
        // Both write into one log, so the expected lists also fix which kind of listener is called
        // first.
        RecordingListener tempo (log, "t:"), musical (log, "m:");

        TransportNotifier n;
        n.addTempoListener (&tempo);
        n.addMusicalUpdateListener (&musical);
        n.setLastPosition (c.last);
        n.distributePositionInfo (c.now, c.grid);

        EXPECT_EQ (log, c.expected) << c.name;
    }
}

TEST (TransportNotifier, NotificationOrderWithinOneBlock)
{
    Log log;
    // One listener in both lists, so that a single log shows the order across them.
    RecordingListener both (log);

    TransportNotifier n;
    n.addTempoListener (&both);
    n.addMusicalUpdateListener (&both);
    // Everything differs from the block that follows: stopped against playing, 4/4 against 3/4,
    // and beat 0 against beat 1.
    n.setLastPosition (position (false, 0.9, 4, 4));

    auto grid = gridStep (1, 100, true);
    grid.resync = true;
    // The bar start is given as 1.0, the position itself, so beat 1 opens a bar although 1 is not
    // a multiple of 3.
    n.distributePositionInfo (position (true, 1.0, 3, 4, 1.0), grid);

    // The transport message comes once, even though both the start and the first grid step call
    // for it.
    EXPECT_EQ (log, (Log { "resync(1.000)", "transport(play,1.000)", "signature(3/4)", "beat(1,bar)", "grid(1,100,first)" }));
}

TEST (TransportNotifier, StartingTheTransportNotifiesOnce)
{
    Log log;
    RecordingListener tempo (log);
    TransportNotifier n;
    n.addTempoListener (&tempo);

    // No last position is set before the first block, so the notifier's initial one has to count
    // as stopped for the start to be seen.
    for (int b = 0; b < 10; ++b)
    {
        const auto p = position (true, b * 0.02);
        n.distributePositionInfo (p, {});
        n.setLastPosition (p);
    }

    EXPECT_EQ (log, (Log { "transport(play,0.000)" }));
}

TEST (TransportNotifier, ListsHoldListenersOnceAndSkipDeletedOnes)
{
    Log log;
    RecordingListener a (log, "a:");
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto b = std::make_unique<RecordingListener> (log, "b:");

    TransportNotifier n;
    n.addTempoListener (&a);
    n.addTempoListener (&a);
    n.addTempoListener (b.get());
    n.addTempoListener (nullptr);
    // Four calls leave two entries: the second one for the same listener and the null pointer add
    // nothing.
    EXPECT_EQ (n.getTempoListeners().size(), 2);

    // Deleted while still registered. The next distribution must pass over it and reach only the
    // other listener.
    b.reset();
    n.distributePositionInfo (position (true, 0.0), {});
    EXPECT_EQ (log, (Log { "a:transport(play,0.000)" }));

    n.removeTempoListener (&a);
    log.clear();
    // The same start as before, since no last position was stored in between, but now there is no
    // living listener to hear it.
    n.distributePositionInfo (position (true, 0.0), {});
    EXPECT_TRUE (log.empty());

    // No musical-position listeners: beats are not even computed.
    n.addMusicalUpdateListener (&a);
    n.removeMusicalUpdateListener (&a);
    n.setLastPosition (position (true, 0.0));
    // Moving from 0 to 3 would mean a beat for a musical-position listener. The transport plays in
    // both positions, so there is no other message either.
    n.distributePositionInfo (position (true, 3.0), {});
    EXPECT_TRUE (log.empty());
}

} // namespace
} // namespace vantor
