/*
 * Checks how a transport clock starts, stops and reports grid steps, block by block, from its own
 * sample count or from a host's position. The tests build a TestClock, then feed 512-sample blocks
 * through processAndCheckGrid for the internal side or updateFromExternalPlayHead for the host
 * side. A changeState request shows in isPlaying only once the next block has run, so the order of
 * request, block and check matters. runInternal and runHost turn the per-block results into one
 * list of steps counted from the first block. The last test calls the setters from a second thread
 * while blocks run.
 */
#include "ui/infrastructure/audio/MasterClock.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using Mode = MasterClock::SyncMode;
using PositionInfo = MasterClock::PositionInfo;

// At this rate a quarter at 120 bpm lasts 60 / 120 * 44100 = 22050 samples, the number behind most
// expected positions below.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
// Grids are given as indexes into the table of note values, not as note lengths: 16 is "1/16" and
// 10 is "1/4".
constexpr int sixteenth = 16;
constexpr int quarter = 10;

// Builds the host state for one block. Position and tempo default to 0 and 120, and fields not set
// here keep the defaults of PositionInfo.
PositionInfo host (bool playing, double ppq = 0.0, double bpm = 120.0)
{
    PositionInfo info;
    info.isPlaying = playing;
    info.ppqPosition = ppq;
    info.bpm = bpm;
    return info;
}

// One reported grid step, with its block-relative timestamp already turned into a position over
// the whole run, so that steps from different blocks can be compared.
struct GridStep
{
    std::int64_t sample; // from the start of the first block
    int index;
    bool first;

    // Exact comparison, used where the internal clock counts whole samples. The host tests compare
    // field by field, because their positions may be one sample off.
    bool operator== (const GridStep& o) const { return sample == o.sample && index == o.index && first == o.first; }
};

// GoogleTest finds this through the type's namespace and prints readable steps when a comparison
// fails.
std::ostream& operator<< (std::ostream& os, const GridStep& s)
{
    return os << "{" << s.sample << ", " << s.index << ", " << (s.first ? "first" : "-") << "}";
}

// Runs the internal clock for `numBlocks` blocks and collects its grid steps.
std::vector<GridStep> runInternal (MasterClock& clock, int numBlocks, const PositionInfo& hostInfo = host (false))
{
    std::vector<GridStep> steps;

    for (int b = 0; b < numBlocks; ++b)
    {
        // Each block gets the same host state, so a host passed in here never moves forward. Tests
        // that need a moving host position build it per block.
        const auto gi = clock.processAndCheckGrid (blockSize, hostInfo);

        // A step in block 10 at timestamp 392 is stored as 10 * 512 + 392 = 5512.
        if (gi.change)
            steps.push_back ({ (std::int64_t) b * blockSize + gi.timestamp, gi.gridIndex, gi.firstGridInPlayback });
    }

    return steps;
}

// A clock prepared for 44100 Hz and 512-sample blocks with its grid on.
struct TestClock : MasterClock
{
    // Mode, grid and tempo are the parts the tests vary. The transport is left stopped, so each
    // test starts it by itself.
    explicit TestClock (Mode mode, int grid = sixteenth, double bpm = 120.0)
    {
        prepareToPlay (44100.0, 512);
        setBpm (bpm);
        setSyncMode (mode);
        setClockGrid (true, grid);
    }
};

// A start at offset 100 must be reported inside the very next block, at that offset and as step 0.
TEST (MasterClock, InternalStartReportsTheFirstGridStepAtItsTimestamp)
{
    TestClock clock (Mode::InternalOnly);
    // The arguments are the sample offset in the next block, whether the internal clock asks
    // (true) or the host (false), and whether to start or stop.
    ASSERT_TRUE (clock.changeState (100, true, true));
    EXPECT_FALSE (clock.isPlaying()); // takes effect with the next block

    const auto gi = clock.processAndCheckGrid (blockSize, host (false));
    EXPECT_TRUE (gi.change);
    EXPECT_TRUE (gi.firstGridInPlayback);
    EXPECT_FALSE (gi.resync);
    EXPECT_EQ (gi.timestamp, 100);
    EXPECT_EQ (gi.gridIndex, 0);
    EXPECT_TRUE (clock.isPlaying());
    // The clock ran from sample 100 to the end of the block: 512 - 100 = 412 samples.
    EXPECT_EQ (clock.createInternalPlayHead().timeInSamples, 412);
}

// Steps must lie exactly startOffset + i * delta apart from the start, with the index counting up
// from 0 and only step 0 flagged as first.
TEST (MasterClock, InternalGridStepsAreOneGridLengthApart)
{
    struct Case
    {
        int grid;
        double bpm;
        int startOffset;
        // Whole samples, as the internal clock drops the fraction once per step: its third
        // sixteenth lies at 2 * 5512 = 11024, while the host transport puts it at 11025.
        std::int64_t delta; // samples per grid step
    };

    const std::vector<Case> cases = {
        { sixteenth, 120.0, 0, 5512 },   // 60 / 120 * 0.25 * 44100 = 5512.5, truncated
        { sixteenth, 120.0, 100, 5512 },
        { quarter, 120.0, 300, 22050 },
        { 13, 90.0, 0, 14700 },          // "1/8" at 90 bpm
        { 17, 120.0, 40, 3675 },          // "1/16T"
        { sixteenth, 0.0, 0, 5512 },      // a tempo of 0 counts as 120
    };

    for (const auto& c : cases)
    {
        TestClock clock (Mode::InternalOnly, c.grid, c.bpm);
        clock.setLinkBpmToSyncMode (true); // keep the clock's own tempo
        clock.changeState (c.startOffset, true, true);

        // Enough blocks for four steps, with spare room for the start offset. For a delta of 5512
        // this is 16536 / 512 + 2 = 34 blocks or 17408 samples, and the fourth step at offset 100
        // lies at 16636.
        const auto steps = runInternal (clock, (int) (3 * c.delta / blockSize + 2));

        // Stops the test before the loop would read past the end of a shorter list.
        ASSERT_GE (steps.size(), 4u) << c.grid << " " << c.bpm;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (steps[i], (GridStep { c.startOffset + (std::int64_t) i * c.delta, (int) i, i == 0 }))
                << "grid " << c.grid << " bpm " << c.bpm << " step " << i;
    }
}

// The tempo of the host info is taken over even while the host is stopped. setLinkBpmToSyncMode
// (true) makes the internal clock keep its own tempo instead.
TEST (MasterClock, InternalClockFollowsTheHostTempoUnlessLinked)
{
    TestClock clock (Mode::InternalOnly, quarter, 120.0);
    clock.changeState (0, true, true);
    runInternal (clock, 1, host (false, 0.0, 60.0));
    EXPECT_EQ (clock.createInternalPlayHead().bpm, 60.0);

    TestClock linked (Mode::InternalOnly, quarter, 120.0);
    linked.setLinkBpmToSyncMode (true);
    linked.changeState (0, true, true);
    runInternal (linked, 1, host (false, 0.0, 60.0));
    EXPECT_EQ (linked.createInternalPlayHead().bpm, 120.0);

    // A host without a tempo (0) leaves a usable 120.
    TestClock noTempo (Mode::InternalOnly, quarter, 90.0);
    // Its own 90 bpm is not kept either: the steps lie 22050 samples apart as at 120 bpm, where 90
    // bpm would give 29400. The 90 blocks cover 46080 samples, enough for two steps.
    noTempo.changeState (0, true, true);
    const auto steps = runInternal (noTempo, 90, host (false, 0.0, 0.0));
    EXPECT_EQ (noTempo.createInternalPlayHead().bpm, 120.0);
    ASSERT_GE (steps.size(), 2u);
    EXPECT_EQ (steps[1].sample - steps[0].sample, 22050);
}

// Stopping and switching off the grid are separate: a stop ends the transport, while a clock
// without a grid goes on running and just reports no steps.
TEST (MasterClock, InternalStopAndGridOff)
{
    TestClock clock (Mode::InternalOnly);
    clock.changeState (0, true, true);
    runInternal (clock, 4);
    EXPECT_EQ (clock.createInternalPlayHead().timeInSamples, 4 * blockSize);

    // A stop is asked for like a start and takes effect in the block that follows, here at offset
    // 64.
    ASSERT_TRUE (clock.changeState (64, true, false));
    EXPECT_TRUE (runInternal (clock, 1).empty()); // stopping reports no grid step
    EXPECT_FALSE (clock.isPlaying());
    // The position goes back to 0, which is read after one more block has passed with the clock
    // stopped.
    runInternal (clock, 1);
    EXPECT_EQ (clock.createInternalPlayHead().timeInSamples, 0);

    TestClock noGrid (Mode::InternalOnly);
    noGrid.setClockGrid (false, sixteenth);
    noGrid.changeState (0, true, true);
    // With the grid on, these 40 blocks (20480 samples) would hold four sixteenths, at 0, 5512,
    // 11024 and 16536.
    EXPECT_TRUE (runInternal (noGrid, 40).empty());
    EXPECT_TRUE (noGrid.isPlaying());
}

// Whether a start or stop is accepted depends on the mode, on who asks, and on who is playing at
// that moment. A refused request must leave the playing state as it was.
TEST (MasterClock, ChangeStateFollowsTheSyncMode)
{
    // The state the clock is in when the request arrives, with the transport run by nobody, by the
    // internal clock or by the host.
    enum class Setup
    {
        stopped,
        internalPlaying,
        hostPlaying
    };

    struct Case
    {
        const char* name;
        Mode mode;
        Setup setup;
        // The two flags handed to changeState: who asks, and what for.
        bool internalClock, startPlaying;
        bool accepted;
    };

    // Several rows differ in one point only. An internal start under PreferExternal is accepted
    // while stopped, but an internal stop is refused while the host plays, since the host then
    // holds the transport.
    const std::vector<Case> cases = {
        { "inactive refuses all", Mode::Inactive, Setup::stopped, true, true, false },
        { "internal start", Mode::InternalOnly, Setup::stopped, true, true, true },
        { "nothing to change", Mode::InternalOnly, Setup::internalPlaying, true, true, false },
        { "prefer internal: host start while internal plays", Mode::PreferInternal, Setup::internalPlaying, false, true, false },
        { "prefer internal: host start while stopped", Mode::PreferInternal, Setup::stopped, false, true, true },
        { "sync internal: host stop refused", Mode::SyncInternal, Setup::hostPlaying, false, false, false },
        { "sync internal: host start while internal plays", Mode::SyncInternal, Setup::internalPlaying, false, true, false },
        { "external only: internal start while host plays", Mode::ExternalOnly, Setup::hostPlaying, true, true, false },
        { "prefer external: internal stop while host plays", Mode::PreferExternal, Setup::hostPlaying, true, false, false },
        { "prefer external: internal start while stopped", Mode::PreferExternal, Setup::stopped, true, true, true },
        { "prefer external: host stop", Mode::PreferExternal, Setup::hostPlaying, false, false, true },
    };

    for (const auto& c : cases)
    {
        TestClock clock (c.mode);

        // The playing state is reached under a mode that lets that side play, and only then is the
        // mode under test set. Some of the tested modes could refuse the setup itself.
        if (c.setup == Setup::internalPlaying)
        {
            clock.setSyncMode (Mode::InternalOnly);
            clock.changeState (0, true, true);
            clock.processAndCheckGrid (blockSize, host (false));
            clock.setSyncMode (c.mode);
        }
        else if (c.setup == Setup::hostPlaying)
        {
            clock.setSyncMode (Mode::ExternalOnly);
            clock.updateFromExternalPlayHead (host (true), blockSize);
            clock.setSyncMode (c.mode);
        }

        // Read before the request, as the expected result of a refusal is this old value.
        const bool wasPlaying = clock.isPlaying();
        EXPECT_EQ (clock.changeState (0, c.internalClock, c.startPlaying), c.accepted) << c.name;

        // An accepted change becomes visible with a block. The host info repeats the setup, so the
        // block itself brings no new host start or stop.
        clock.processAndCheckGrid (blockSize, host (c.setup == Setup::hostPlaying));
        EXPECT_EQ (clock.isPlaying(), c.accepted ? c.startPlaying : wasPlaying) << c.name;
    }
}

// The internal clock was running before the host took over. When the host stops, it carries on by
// default and stops only with setStopInternalClockOnExternalStop (true).
TEST (MasterClock, HostStopWhileTheInternalClockRunsKeepsItUnlessAsked)
{
    for (const bool stopWithHost : { false, true })
    {
        TestClock clock (Mode::PreferExternal);
        clock.setStopInternalClockOnExternalStop (stopWithHost);

        clock.changeState (0, true, true); // internal clock asked to run
        clock.processAndCheckGrid (blockSize, host (false));
        ASSERT_TRUE (clock.isPlaying());

        // The host takes over, then stops.
        clock.updateFromExternalPlayHead (host (true, 0.5), blockSize);
        // While the host plays, PreferExternal takes its blocks from the host and not from the
        // internal clock.
        ASSERT_FALSE (clock.shouldCreateInternalInfo (host (true)));
        clock.updateFromExternalPlayHead (host (false, 0.6), blockSize);

        EXPECT_EQ (clock.isPlaying(), ! stopWithHost);
        // The choice of clock for the next block is the same in both runs: with a stopped host it
        // is the internal one, even if that one has stopped too.
        EXPECT_EQ (clock.shouldCreateInternalInfo (host (false)), true);
    }
}

// A script asks for the internal clock while the host plays: refused. When the
// host stops later, the clock stays stopped (it was never started).
TEST (MasterClock, ARefusedInternalStartDoesNotRunTheClockWhenTheHostStops)
{
    for (const auto mode : { Mode::ExternalOnly, Mode::PreferExternal })
    {
        TestClock clock (mode);

        clock.updateFromExternalPlayHead (host (true, 1.0), blockSize);
        ASSERT_TRUE (clock.isPlaying());
        // The refusal must not leave a remembered request behind, or the host's stop further down
        // would bring the internal clock to life.
        EXPECT_FALSE (clock.changeState (0, true, true));

        clock.updateFromExternalPlayHead (host (false, 1.1), blockSize);
        EXPECT_FALSE (clock.isPlaying()) << (int) mode;

        // The blocks that follow choose their clock as the engine does.
        for (int b = 0; b < 4; ++b)
        {
            const auto stopped = host (false, 1.1);

            // The two modes take different branches here. With a stopped host, PreferExternal goes
            // through processAndCheckGrid and ExternalOnly through updateFromExternalPlayHead, and
            // neither may start the clock.
            if (clock.shouldCreateInternalInfo (stopped))
                clock.processAndCheckGrid (blockSize, stopped);
            else
                clock.updateFromExternalPlayHead (stopped, blockSize);

            EXPECT_FALSE (clock.isPlaying()) << (int) mode << " block " << b;
        }

        // An internal start once the host has stopped is accepted.
        EXPECT_TRUE (clock.changeState (0, true, true)) << (int) mode;
    }
}

// A host rarely starts exactly on a line. If it starts on one or shortly after it, that line is
// reported at sample 0 of the first block rather than missed.
TEST (MasterClock, HostStartNearAGridLineReportsItAtOnce)
{
    struct Case
    {
        double ppq;
        bool change;
        int index;
    };

    const std::vector<Case> cases = {
        { 4.1, true, 4 },
        { 4.0, true, 4 },
        { 4.19, true, 4 },
        { 4.5, false, 0 },
        { 3.9, false, 0 }, // just before a line: the crossing reports it
        { 0.0, true, 0 },
    };

    for (const auto& c : cases)
    {
        TestClock clock (Mode::ExternalOnly, quarter);
        const auto gi = clock.updateFromExternalPlayHead (host (true, c.ppq), blockSize);

        EXPECT_EQ (gi.change, c.change) << c.ppq;
        EXPECT_TRUE (clock.isPlaying());

        // The timestamp is 0 even when the line itself lies behind the start, as for 4.1.
        if (c.change)
        {
            EXPECT_TRUE (gi.firstGridInPlayback) << c.ppq;
            EXPECT_EQ (gi.timestamp, 0) << c.ppq;
            EXPECT_EQ (gi.gridIndex, c.index) << c.ppq;
        }
    }
}

// Plays the host continuously from `startPpq` and collects the grid steps.
std::vector<GridStep> runHost (MasterClock& clock, double startPpq, int numBlocks, double bpm = 120.0)
{
    std::vector<GridStep> steps;
    // At 120 bpm this is 512 / 22050, about 0.0232 quarters per block.
    const auto quartersPerBlock = blockSize / (60.0 / bpm * sampleRate);

    for (int b = 0; b < numBlocks; ++b)
    {
        // Each position is computed from the start and not added up block by block, so rounding
        // errors do not grow and the run counts as continuous.
        const auto gi = clock.updateFromExternalPlayHead (host (true, startPpq + b * quartersPerBlock, bpm), blockSize);
        if (b > 0) // the start itself jumps from 0 to the host position
        {
            EXPECT_FALSE (gi.resync) << b;
        }

        if (gi.change)
            steps.push_back ({ (std::int64_t) b * blockSize + gi.timestamp, gi.gridIndex, gi.firstGridInPlayback });
    }

    return steps;
}

// Checks index, flag and position of steps found by following the host's position across the grid
// lines, including positions before 0.
TEST (MasterClock, HostTransportGridStepsLieWhereThePositionCrossesTheGrid)
{
    struct Case
    {
        const char* name;
        double startPpq;
        int grid;
        // The first steps of the run. The clock may report more, as 90 blocks cover 46080 samples
        // and so eight or more sixteenths.
        std::vector<GridStep> expected;
    };

    // 120 bpm at 44100 Hz: 22050 samples per quarter.
    const std::vector<Case> cases = {
        // Started between lines: the first crossing is flagged first.
        { "quarter from 4.5", 4.5, quarter, { { 11025, 5, true }, { 33075, 6, false } } },
        // Started on a line: reported at once, the next crossing is not first.
        { "quarter from 4.1", 4.1, quarter, { { 0, 4, true }, { 19845, 5, false }, { 41895, 6, false } } },
        { "sixteenth from 0", 0.0, sixteenth, { { 0, 0, true }, { 5512, 1, false }, { 11025, 2, false }, { 16537, 3, false } } },
        // Before the song start (a count-in) the lines count down through -1.
        { "quarter from -1.5", -1.5, quarter, { { 11025, -1, true }, { 33075, 0, false } } },
    };

    for (const auto& c : cases)
    {
        TestClock clock (Mode::ExternalOnly, c.grid);
        const auto steps = runHost (clock, c.startPpq, 90);

        ASSERT_GE (steps.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            // The position is truncated to whole samples per block: allow one sample.
            EXPECT_EQ (steps[i].index, c.expected[i].index) << c.name << " step " << i;
            EXPECT_EQ (steps[i].first, c.expected[i].first) << c.name << " step " << i;
            EXPECT_NEAR ((double) steps[i].sample, (double) c.expected[i].sample, 1.0) << c.name << " step " << i;
        }
    }
}

// A resync is asked for when the host's position goes back or leaps too far ahead between two
// blocks, but only while it plays.
TEST (MasterClock, HostJumpsAskForAResyncWhilePlaying)
{
    struct Case
    {
        const char* name;
        bool playing;
        double from, to;
        bool resync;
    };

    const auto block = blockSize / 22050.0; // one block in quarters

    // The allowed leap lies between 2.5 blocks (1280 samples, no resync) and just over 3 blocks
    // (1536 samples, resync), so a slightly uneven host does not trigger one.
    const std::vector<Case> cases = {
        { "continuous", true, 8.0, 8.0 + block, false },
        { "backwards", true, 8.0, 4.0, true },
        { "two blocks ahead", true, 8.0, 8.0 + 2.5 * block, false },
        { "three blocks ahead", true, 8.0, 8.0 + 3.0 * block + 0.001, true },
        { "backwards while stopped", false, 8.0, 4.0, false },
    };

    for (const auto& c : cases)
    {
        TestClock clock (Mode::ExternalOnly, quarter);
        // Sets the position to jump from. Its own result is ignored, since this first call already
        // moves the clock away from 0.
        clock.updateFromExternalPlayHead (host (c.playing, c.from), blockSize);
        const auto gi = clock.updateFromExternalPlayHead (host (c.playing, c.to), blockSize);
        EXPECT_EQ (gi.resync, c.resync) << c.name;
    }
}

// The internal clock runs for three blocks, then the host starts to play and becomes the source of
// the grid.
TEST (MasterClock, PreferExternalHostTakesTheGridOverFromTheInternalClock)
{
    TestClock clock (Mode::PreferExternal, quarter);
    clock.changeState (0, true, true);
    ASSERT_TRUE (clock.shouldCreateInternalInfo (host (false)));
    runInternal (clock, 3);

    // Position 2.5 is half way between two lines, where a plain host start reports nothing. The
    // takeover from a running internal clock still reports a step at once, flagged as first and
    // with index 0.
    const auto gi = clock.updateFromExternalPlayHead (host (true, 2.5), blockSize);
    EXPECT_TRUE (gi.change);
    EXPECT_TRUE (gi.firstGridInPlayback);
    EXPECT_EQ (gi.gridIndex, 0);
    EXPECT_FALSE (clock.shouldCreateInternalInfo (host (true, 2.5)));
    EXPECT_FALSE (clock.changeState (0, true, false)); // the host has the transport now
}

// An inactive clock ignores both block calls, even with a playing host. The table then fixes what
// each mode answers to the questions a caller asks before choosing a clock.
TEST (MasterClock, InactiveAndModeTests)
{
    TestClock clock (Mode::Inactive);
    const auto a = clock.processAndCheckGrid (blockSize, host (true));
    const auto b = clock.updateFromExternalPlayHead (host (true, 4.0), blockSize);
    EXPECT_FALSE (a.change || a.resync || b.change || b.resync);
    EXPECT_FALSE (clock.isPlaying());

    struct Case
    {
        Mode mode;
        // In order: allowsInternalClock, allowExternalSync, then shouldCreateInternalInfo for a
        // stopped and for a playing host.
        bool internal, external, createsInternalWhenHostStopped, createsInternalWhenHostPlays;
    };

    // PreferExternal is the one mode whose last two answers differ: it falls back to the internal
    // clock only while the host is stopped, although allowsInternalClock is false for it.
    const std::vector<Case> cases = {
        { Mode::Inactive, false, true, false, false },
        { Mode::ExternalOnly, false, true, false, false },
        { Mode::InternalOnly, true, false, true, true },
        { Mode::PreferInternal, true, true, true, true },
        { Mode::PreferExternal, false, true, true, false },
        { Mode::SyncInternal, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        clock.setSyncMode (c.mode);
        EXPECT_EQ (clock.allowsInternalClock(), c.internal) << (int) c.mode;
        EXPECT_EQ (clock.allowExternalSync(), c.external) << (int) c.mode;
        EXPECT_EQ (clock.shouldCreateInternalInfo (host (false)), c.createsInternalWhenHostStopped) << (int) c.mode;
        EXPECT_EQ (clock.shouldCreateInternalInfo (host (true)), c.createsInternalWhenHostPlays) << (int) c.mode;
    }
}

// A running internal clock in SyncInternal must take its grid from the position of a playing host,
// not from its own sample count.
TEST (MasterClock, SyncInternalFollowsTheHostPosition)
{
    TestClock clock (Mode::SyncInternal, quarter);
    clock.changeState (0, true, true);
    runInternal (clock, 1, host (false));

    // The host plays from quarter 2.9: the internal clock aligns to it, so the
    // line at 3.0 falls 0.1 quarters (2205 samples) later.
    std::vector<GridStep> steps;
    for (int b = 0; b < 8; ++b)
    {
        const auto gi = clock.processAndCheckGrid (blockSize, host (true, 2.9 + b * blockSize / 22050.0));
        if (gi.change)
            steps.push_back ({ (std::int64_t) b * blockSize + gi.timestamp, gi.gridIndex, gi.firstGridInPlayback });
    }

    // The 8 blocks cover about 0.19 quarters, so just one line fits. Without following the host
    // there would be none, as the clock's own next quarter lies at 22050.
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_NEAR ((double) steps[0].sample, 2205.0, 1.0);
}

TEST (MasterClock, InternalPlayHead)
{
    TestClock clock (Mode::InternalOnly, quarter, 120.0);
    // Before any start the info is already usable: stopped, in 4/4 and at position 0.
    auto idle = clock.createInternalPlayHead();
    EXPECT_FALSE (idle.isPlaying);
    EXPECT_EQ (idle.timeSigNumerator, 4);
    EXPECT_EQ (idle.timeSigDenominator, 4);
    EXPECT_EQ (idle.ppqPosition, 0.0);

    clock.setLinkBpmToSyncMode (true);
    clock.changeState (blockSize - 2, true, true); // uptime 2 after the first block
    runInternal (clock, 44);                       // 2 + 43 * 512 = 22018 samples

    const auto info = clock.createInternalPlayHead();
    EXPECT_TRUE (info.isPlaying);
    EXPECT_EQ (info.bpm, 120.0);
    EXPECT_EQ (info.timeInSamples, 22018);
    // Whole milliseconds: 22018 samples are 499 ms, a quarter lasts 500 ms.
    EXPECT_DOUBLE_EQ (info.ppqPosition, 499.0 / 500.0);
}

// Stopping needs a change from a playing to a stopped host between two calls; a host that is
// merely stopped has no effect.
TEST (MasterClock, ExternalStopStopsTheInternalClock)
{
    TestClock clock (Mode::InternalOnly);
    clock.changeState (0, true, true);
    runInternal (clock, 1);

    auto internalInfo = clock.createInternalPlayHead();
    // The clock notes that the host plays. The call with a stopped host below is measured against
    // this.
    clock.checkInternalClockForExternalStop (internalInfo, host (true));
    EXPECT_TRUE (internalInfo.isPlaying);

    // Two things happen: the info passed in is marked as stopped at once, and the clock itself
    // stops with the next block.
    clock.checkInternalClockForExternalStop (internalInfo, host (false));
    EXPECT_FALSE (internalInfo.isPlaying);
    runInternal (clock, 1);
    EXPECT_FALSE (clock.isPlaying());

    // A host that was not playing stops nothing.
    clock.changeState (0, true, true);
    runInternal (clock, 1);
    auto again = clock.createInternalPlayHead();
    clock.checkInternalClockForExternalStop (again, host (false));
    EXPECT_TRUE (again.isPlaying);
}

// A reset clears transport, grid, mode and position but keeps the tempo, so a clock has to be
// given its mode and grid again before it can run.
TEST (MasterClock, ResetReturnsToAnInactiveClock)
{
    TestClock clock (Mode::InternalOnly);
    clock.changeState (0, true, true);
    runInternal (clock, 3);
    ASSERT_TRUE (clock.isPlaying());

    clock.reset();
    EXPECT_FALSE (clock.isPlaying());
    EXPECT_FALSE (clock.isGridEnabled());
    // 24 is one past the last index of the note value table (0 to 23), so it names no note value.
    EXPECT_EQ (clock.getClockGrid(), 24);
    EXPECT_FALSE (clock.allowsInternalClock());
    EXPECT_EQ (clock.createInternalPlayHead().timeInSamples, 0);
    EXPECT_EQ (clock.createInternalPlayHead().bpm, 120.0); // tempo stays
}

// The request lasts for one step. The next step carries the first flag although playback started
// earlier, and the one after it does not.
TEST (MasterClock, GridSyncOnNextCallbackFlagsTheNextStep)
{
    TestClock clock (Mode::InternalOnly);
    clock.changeState (0, true, true);
    runInternal (clock, 2);
    clock.sendGridSyncOnNextCallback();

    // The 30 blocks cover samples 1024 to 16384 of the playback and so hold two sixteenths, at
    // 5512 and 11024.
    const auto steps = runInternal (clock, 30);
    ASSERT_GE (steps.size(), 2u);
    EXPECT_TRUE (steps[0].first);
    EXPECT_FALSE (steps[1].first);
}

// Checks that setters and blocks can overlap without a timestamp ever landing outside its block,
// and that both sides finish.
TEST (MasterClockThreads, ScriptThreadSettersWhileBlocksRun)
{
    TestClock clock (Mode::InternalOnly);
    std::atomic<bool> done { false };

    // The script side switches grid, mode and transport while the audio side
    // renders; every setter writes single fields that the next block reads.
    std::thread script ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            // The different divisors make grid, mode and transport change in shifting combinations
            // instead of in step with each other.
            clock.setClockGrid ((i & 1) != 0, sixteenth + (i % 4));
            clock.setSyncMode ((i % 3) == 0 ? Mode::PreferInternal : Mode::InternalOnly);
            clock.changeState (i % blockSize, true, (i % 5) != 0);
            clock.sendGridSyncOnNextCallback();
        }
        done = true;
    });

    int blocks = 0;

    // The predicate is the audio side: each call renders one block. It goes on for at least 100
    // blocks and until the last setter has run, so the two threads really overlap.
    const auto scriptDone = test::waitFor ([&]
    {
        const auto gi = clock.processAndCheckGrid (blockSize, host (false));
        EXPECT_LT (gi.timestamp, blockSize);
        return ++blocks >= 100 && done.load();
    });

    // Joined before the result is checked, as a std::thread destroyed while still joinable ends
    // the program.
    script.join();
    EXPECT_TRUE (scriptDone) << "the blocks waited in vain for the script thread's setters";
}

} // namespace
} // namespace vantor
