#pragma once

// MasterClock: one per engine instance. Decides, block by block, whether the
// engine follows the host's transport or its own internal clock (started and
// stopped by scripts), keeps the running sample position of the internal
// clock and reports grid events: one each time the play position crosses a
// multiple of the chosen note value, with the sample offset of the crossing
// inside the block (at most one per block).
//
// The block processing calls, per block: shouldCreateInternalInfo, then either
// processAndCheckGrid + createInternalPlayHead (internal clock) or
// updateFromExternalPlayHead (host transport), and hands the position and the
// GridInfo to the tempo listeners.
//
// Threads: the per-block operations (processAndCheckGrid,
// updateFromExternalPlayHead, createInternalPlayHead,
// checkInternalClockForExternalStop, prepareToPlay, setBpm) run on the audio
// thread. The mode and grid setters and changeState may come from the script
// or message thread: each writes single atomic fields that the next block
// picks up. Nothing allocates or blocks.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace vantor
{

class MasterClock
{
public:
    using PositionInfo = juce::AudioPlayHead::CurrentPositionInfo;

    enum class SyncMode : int
    {
        Inactive = 0,   // the clock does nothing
        ExternalOnly,   // only the host's transport plays
        InternalOnly,   // only the internal clock plays
        PreferInternal, // both; while the internal clock plays, host changes are ignored
        PreferExternal, // both; while the host plays, internal changes are ignored
        SyncInternal    // the internal clock plays and follows the host's position while the host plays
    };

    enum class State : int
    {
        Stopped = 0,
        InternalClockPlay,
        ExternalClockPlay
    };

    // The result of one block.
    struct GridInfo
    {
        bool change = false;              // a grid event happens in this block
        bool firstGridInPlayback = false; // the first event after a start or a requested resync
        bool resync = false;              // the host position jumped
        std::uint16_t timestamp = 0;      // sample offset of the event inside the block
        int gridIndex = 0;
    };

    MasterClock() = default;

    // Grid off (grid index 24: none), mode Inactive, counters and states back
    // to zero, every flag cleared; tempo, sample rate and block size stay.
    // Audio thread, or while audio is suspended.
    void reset() noexcept;

    void setSyncMode (SyncMode newMode) noexcept;
    void setClockGrid (bool enabled, int tempoIndex) noexcept;
    void setBpm (double newBpm) noexcept;
    void prepareToPlay (double newSampleRate, int newBlockSize) noexcept;

    // The samples per grid step at the current tempo, grid and sample rate
    // (only while the grid is enabled).
    void updateGridDelta() noexcept;

    void setStopInternalClockOnExternalStop (bool shouldStop) noexcept { stopInternalClockOnExternalStop = shouldStop; }
    void setLinkBpmToSyncMode (bool shouldLink) noexcept { linkBpmToSyncMode = shouldLink; }

    // Flags the next grid event as the first one of the playback.
    void sendGridSyncOnNextCallback() noexcept { nextGridIsFirst = true; }

    bool isGridEnabled() const noexcept { return gridEnabled; }
    int getClockGrid() const noexcept { return clockGrid; }
    int getGridDelta() const noexcept { return gridDelta; }

    SyncMode getSyncMode() const noexcept { return syncMode; }
    State getState() const noexcept { return currentState; }
    State getNextState() const noexcept { return nextState; }

    // Whether a script asked the internal clock to run. Set on its own, the
    // flag makes the internal clock take over when the host stops (unless
    // the clock stops on an external stop); changeState schedules the start.
    bool isInternalClockRunning() const noexcept { return internalClockIsRunning; }
    void setInternalClockRunning (bool shouldRun) noexcept { internalClockIsRunning = shouldRun; }

    bool isPlaying() const noexcept { return currentState.load() != State::Stopped; }

    bool allowsInternalClock() const noexcept;
    bool allowExternalSync() const noexcept;

    // Whether this block runs the internal clock (processAndCheckGrid) rather
    // than following the host (updateFromExternalPlayHead).
    bool shouldCreateInternalInfo (const PositionInfo& hostInfo) const noexcept;

    // Schedules a start or stop of the internal clock or of the host's
    // transport at `timestamp` in the next processed block. False when the
    // mode refuses it or nothing would change. An internal stop is always
    // noted; an internal start only when it is accepted (a refused start
    // does not start the clock later, when the host stops).
    bool changeState (int timestamp, bool internalClock, bool startPlaying) noexcept;

    // The internal clock's block step.
    GridInfo processAndCheckGrid (int numSamples, const PositionInfo& hostInfo) noexcept;

    // The step that follows the host's transport.
    GridInfo updateFromExternalPlayHead (const PositionInfo& hostInfo, int numSamples) noexcept;

    // The internal clock's position: 4/4, the clock's tempo, playing while not
    // stopped, the uptime in samples and the quarter position derived from it.
    PositionInfo createInternalPlayHead() const noexcept;

    // Stops the internal clock when the host stopped since the last call.
    void checkInternalClockForExternalStop (PositionInfo& internalInfo, const PositionInfo& hostInfo) noexcept;

private:
    static bool isInternalMode (SyncMode m) noexcept;

    // Grid line index of a quarter position (floor, so that positions before
    // the song start count down as well).
    static int gridIndexForPosition (double ppq, double factor) noexcept;

    std::atomic<bool> gridEnabled { false };
    std::atomic<int> clockGrid { 24 };
    std::atomic<SyncMode> syncMode { SyncMode::Inactive };

    std::int64_t uptime = 0;
    int samplesToNextGrid = 0;
    std::atomic<int> gridDelta { 0 };
    int currentGridIndex = 0;

    std::atomic<int> blockSize { 512 };
    std::atomic<double> sampleRate { 44100.0 };

    std::atomic<bool> internalClockIsRunning { false };
    std::atomic<bool> stopInternalClockOnExternalStop { false };
    bool hostWasPlaying = false;
    std::atomic<bool> linkBpmToSyncMode { false };
    std::atomic<bool> nextGridIsFirst { false };

    std::atomic<double> bpm { 120.0 };

    std::atomic<int> nextTimestamp { 0 };
    std::atomic<State> currentState { State::Stopped };
    std::atomic<State> nextState { State::Stopped };
};

} // namespace vantor
