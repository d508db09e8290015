/*
 * Turns transport state, tempo and elapsed samples into grid events. changeState only stores a
 * wanted state and its sample offset; processAndCheckGrid applies them in its next block, while
 * updateFromExternalPlayHead derives transitions from the host info and writes the current state
 * itself. Both share uptime, the states and nextGridIsFirst, but the internal step counts
 * samplesToNextGrid down, whereas the host step compares grid indices at the two ends of the
 * block. Changes of tempo, grid or sample rate all pass through updateGridDelta, which keeps the
 * step length current.
 */
#include "ui/infrastructure/audio/MasterClock.h"

#include "ui/infrastructure/audio/TempoSyncer.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
// A grid event lies inside the block it is reported for.
std::uint16_t offsetInBlock (double offset, int numSamples) noexcept
{
    // With 512 samples an offset of 600 becomes 511. An empty block gives 0 rather than -1, and
    // the cap of 65535 keeps the cast to 16 bits in range.
    const auto last = (double) juce::jlimit (0, 65535, numSamples - 1);
    return (std::uint16_t) juce::jlimit (0.0, last, std::isfinite (offset) ? offset : 0.0);
}

double samplesPerQuarter (double bpm, double sampleRate) noexcept
{
    // At 120 bpm and 44100 Hz this is 22050. The sanitised tempo is above 0, so the division
    // cannot be by zero.
    return 60.0 / TempoSyncer::sanitiseTempo (bpm) * sampleRate;
}
} // namespace

bool MasterClock::isInternalMode (SyncMode m) noexcept
{
    // In these three modes the internal clock outranks the host: changeState refuses host changes
    // while it plays, and the clock can keep a tempo of its own.
    return m == SyncMode::InternalOnly || m == SyncMode::PreferInternal || m == SyncMode::SyncInternal;
}

int MasterClock::gridIndexForPosition (double ppq, double factor) noexcept
{
    const auto index = std::floor (ppq / factor);
    // Casting a double outside the int range is undefined behaviour, so the index is limited
    // first; NaN and infinities become 0.
    constexpr auto limit = (double) std::numeric_limits<int>::max();
    return (int) juce::jlimit (-limit, limit, std::isfinite (index) ? index : 0.0);
}

void MasterClock::reset() noexcept
{
    gridEnabled = false;
    clockGrid = 24;
    syncMode = SyncMode::Inactive;
    uptime = 0;
    samplesToNextGrid = 0;
    gridDelta = 0;
    currentGridIndex = 0;
    nextTimestamp = 0;
    currentState = State::Stopped;
    nextState = State::Stopped;
    internalClockIsRunning = false;
    stopInternalClockOnExternalStop = false;
    hostWasPlaying = false;
    linkBpmToSyncMode = false;
    nextGridIsFirst = false;
}

void MasterClock::setSyncMode (SyncMode newMode) noexcept
{
    syncMode = newMode;
    updateGridDelta();
}

void MasterClock::setClockGrid (bool enabled, int tempoIndex) noexcept
{
    gridEnabled = enabled;
    clockGrid = tempoIndex;
    updateGridDelta();
}

void MasterClock::setBpm (double newBpm) noexcept
{
    // The stored tempo is always a usable one: 0 (hosts without a tempo)
    // counts as 120 here as it does in the tempo table.
    bpm = TempoSyncer::sanitiseTempo (newBpm);
    updateGridDelta();
}

void MasterClock::prepareToPlay (double newSampleRate, int newBlockSize) noexcept
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    updateGridDelta();
}

void MasterClock::updateGridDelta() noexcept
{
    // While the grid is off the old delta stays in place. setClockGrid stores gridEnabled before
    // calling this, so switching the grid on always computes a fresh value.
    if (! gridEnabled)
        return;

    // At 120 bpm, factor 1 and 44100 Hz the step is 22050 samples; a fraction of a sample is cut
    // off by the cast below.
    const auto delta = 60.0 / TempoSyncer::sanitiseTempo (bpm) * TempoSyncer::getTempoFactor (clockGrid) * sampleRate;
    gridDelta = (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), delta);
}

bool MasterClock::allowsInternalClock() const noexcept
{
    return isInternalMode (syncMode);
}

bool MasterClock::allowExternalSync() const noexcept
{
    return syncMode.load() != SyncMode::InternalOnly;
}

bool MasterClock::shouldCreateInternalInfo (const PositionInfo& hostInfo) const noexcept
{
    switch (syncMode.load())
    {
        case SyncMode::Inactive:
        case SyncMode::ExternalOnly:
            return false;

        case SyncMode::PreferExternal:
            // When the host has just stopped, the state is still ExternalClockPlay. The answer is
            // then false once more, so that updateFromExternalPlayHead can carry out the change to
            // Stopped or to the internal clock.
            return ! hostInfo.isPlaying && currentState.load() != State::ExternalClockPlay;

        case SyncMode::InternalOnly:
        case SyncMode::PreferInternal:
        case SyncMode::SyncInternal:
        default:
            return true;
    }
}

bool MasterClock::changeState (int timestamp, bool internalClock, bool startPlaying) noexcept
{
    const auto mode = syncMode.load();

    if (mode == SyncMode::Inactive)
        return false;

    // A stop always counts; a start is remembered only once it is accepted
    // (below), or a refused start would run the clock when the host stops.
    if (internalClock && ! startPlaying)
        internalClockIsRunning = false;

    auto target = ! startPlaying ? State::Stopped
                                 : (internalClock ? State::InternalClockPlay : State::ExternalClockPlay);

    const auto current = currentState.load();

    // An internal stop that ends here has already cleared internalClockIsRunning, so the clock
    // does not take over at a later host stop.
    if (current == target)
        return false;

    if (isInternalMode (mode))
    {
        if (! internalClock && current == State::InternalClockPlay)
            return false;

        // A host stop does not end playback in this mode; the clock goes on by its own count.
        if (mode == SyncMode::SyncInternal && ! internalClock && ! startPlaying)
            return false;
    }
    else if (internalClock && current == State::ExternalClockPlay)
    {
        // ExternalOnly and PreferExternal: the host has the transport.
        return false;
    }

    // The host stops while a script still wants the internal clock: it takes over from the host
    // unless it is set to stop along with it.
    if (! internalClock && ! startPlaying && internalClockIsRunning)
        target = stopInternalClockOnExternalStop ? State::Stopped : State::InternalClockPlay;

    if (internalClock && startPlaying)
        internalClockIsRunning = true;

    // The timestamp is stored before the state because processAndCheckGrid reads the state first.
    // In the reverse order a block could pick up the new state with an old offset.
    nextTimestamp = timestamp;
    nextState = target;
    return true;
}

MasterClock::GridInfo MasterClock::processAndCheckGrid (int numSamples, const PositionInfo& hostInfo) noexcept
{
    const auto mode = syncMode.load();

    // The clock adopts the host's tempo in each block unless the link flag is set in an internal
    // mode. This comes before the Inactive check, so the tempo is tracked in that mode too.
    if (! (linkBpmToSyncMode && isInternalMode (mode)))
    {
        const auto hostBpm = TempoSyncer::sanitiseTempo (hostInfo.bpm);

        if (hostBpm != bpm.load())
            setBpm (hostBpm);
    }

    GridInfo gi;

    if (mode == SyncMode::Inactive)
        return gi;

    // Read after the tempo update, so a new host tempo already counts in this block.
    const auto delta = gridDelta.load();

    if (mode == SyncMode::SyncInternal && hostInfo.isPlaying)
    {
        uptime = (std::int64_t) (samplesPerQuarter (hostInfo.bpm, sampleRate) * hostInfo.ppqPosition);

        // The double modulo handles positions before the song start: with delta 22050 and uptime
        // -50 the remainder becomes 22000, which leaves 50 samples to the line at 0. The test on
        // delta prevents a division by zero.
        if (delta > 0)
            samplesToNextGrid = delta - (int) (((uptime % delta) + delta) % delta);
    }

    const auto current = currentState.load();
    const auto next = nextState.load();

    if (next != current)
    {
        const auto timestamp = nextTimestamp.load();

        // Time counts from the event, not from the block start: a start at offset 100 in a block
        // of 512 has played 412 samples at its end.
        uptime = numSamples - timestamp;
        currentState = next;
        currentGridIndex = 0;

        // A start is itself grid event 0. With offset 100, delta 22050 and 512 samples, the next
        // line is then 21638 samples from the next block's start.
        if (next != State::Stopped && gridEnabled)
        {
            gi.change = true;
            gi.firstGridInPlayback = true;
            gi.gridIndex = 0;
            gi.timestamp = offsetInBlock (timestamp, numSamples);

            // Counted from the start of the next block, like every later step.
            samplesToNextGrid = timestamp + delta - numSamples;
        }

        nextTimestamp = 0;
    }
    else if (current != State::Stopped)
    {
        uptime += numSamples;

        // The distance before the subtraction is the event's offset in this block. With 100 left
        // and 512 samples the rest is -412, so the event falls at 100; with exactly 512 left the
        // rest is 0 and the event falls at offset 0 of the next block.
        const auto before = samplesToNextGrid;
        samplesToNextGrid -= numSamples;

        if (samplesToNextGrid < 0 && gridEnabled)
        {
            ++currentGridIndex;
            gi.change = true;
            gi.gridIndex = currentGridIndex;
            gi.timestamp = offsetInBlock (before, numSamples);
            // The exchange clears the flag as it reads it, so one request marks a single event.
            gi.firstGridInPlayback = nextGridIsFirst.exchange (false);
            samplesToNextGrid += delta;
        }
    }
    else
    {
        uptime = 0;
    }

    return gi;
}

MasterClock::GridInfo MasterClock::updateFromExternalPlayHead (const PositionInfo& hostInfo, int numSamples) noexcept
{
    GridInfo gi;

    const auto mode = syncMode.load();

    if (mode == SyncMode::Inactive)
        return gi;

    // In the internal modes the host counts as not playing here, whatever it reports.
    const bool hostPlays = (mode == SyncMode::ExternalOnly || mode == SyncMode::PreferExternal) && hostInfo.isPlaying;
    const auto current = currentState.load();
    const auto factor = (double) TempoSyncer::getTempoFactor (clockGrid);

    if (hostPlays != (current == State::ExternalClockPlay))
    {
        const bool keepState = (isInternalMode (mode) && current == State::InternalClockPlay)
                            || (mode == SyncMode::SyncInternal && ! hostPlays);

        if (! keepState)
        {
            auto next = hostPlays ? State::ExternalClockPlay : State::Stopped;

            if (! hostPlays && internalClockIsRunning)
                next = stopInternalClockOnExternalStop ? State::Stopped : State::InternalClockPlay;

            // Both states get the same value, so a later processAndCheckGrid finds no pending
            // change and does not restart the clock.
            nextTimestamp = 0;
            nextState = next;

            if (mode == SyncMode::PreferExternal && current == State::InternalClockPlay && hostPlays)
            {
                // The host takes over the grid.
                gi.change = true;
                gi.firstGridInPlayback = true;
                gi.gridIndex = 0;
            }

            currentState = next;

            if (next == State::ExternalClockPlay && gridEnabled)
            {
                const auto ppq = hostInfo.ppqPosition;

                // A start up to 0.2 quarters past a line counts as on it: with factor 1, position
                // 4.1 reports index 4 at offset 0. At 4.5 nothing is reported yet, and the next
                // crossing is marked as the first event.
                if (std::abs (std::fmod (ppq, factor)) <= 0.2)
                {
                    gi.change = true;
                    gi.firstGridInPlayback = true;
                    gi.timestamp = 0;
                    gi.gridIndex = (int) std::round (ppq / factor);
                    nextGridIsFirst = false;
                }
                else
                {
                    nextGridIsFirst = true;
                }
            }
        }
    }

    const auto spq = samplesPerQuarter (hostInfo.bpm, sampleRate);
    const auto newUptime = (std::int64_t) (spq * hostInfo.ppqPosition);

    // Going back, or ahead by three blocks or more, is a jump. With blocks of 512 and uptime
    // 10000, 10512 is normal progress and 11536 asks for a resync. The test needs the old uptime,
    // so it precedes the assignment.
    if (newUptime < uptime || newUptime >= uptime + 3 * (std::int64_t) blockSize.load())
        if (hostPlays)
            gi.resync = true;

    uptime = newUptime;

    // spq can be 0, for instance with a sample rate of 0, and is a divisor below.
    if (hostPlays && gridEnabled && spq > 0.0)
    {
        const auto ppq = hostInfo.ppqPosition;
        const auto endIndex = gridIndexForPosition ((double) numSamples / spq + ppq, factor);

        // Different indices at the two ends mean a line was crossed: with factor 1, going from
        // 3.98 to 4.01 changes 3 to 4. If several lines lie in the block, the last one is
        // reported.
        if (endIndex != gridIndexForPosition (ppq, factor))
        {
            const auto offset = 60.0 / TempoSyncer::sanitiseTempo (bpm) * ((double) endIndex * factor - ppq) * sampleRate;

            gi.change = true;
            gi.gridIndex = endIndex;
            gi.timestamp = offsetInBlock (offset, numSamples);
            gi.firstGridInPlayback = nextGridIsFirst.exchange (false);
        }
    }

    return gi;
}

MasterClock::PositionInfo MasterClock::createInternalPlayHead() const noexcept
{
    PositionInfo info;

    const auto tempo = TempoSyncer::sanitiseTempo (bpm);
    const auto rate = sampleRate.load();

    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.bpm = tempo;
    info.isPlaying = currentState.load() != State::Stopped;
    info.timeInSamples = uptime;

    if (rate > 0.0)
    {
        // The position moves in whole milliseconds: at 44100 Hz and 120 bpm an uptime of 22060
        // samples is cut to 500 ms, which is exactly 1 quarter.
        const auto wholeMilliseconds = (std::int64_t) ((double) uptime * 1000.0 / rate);
        info.ppqPosition = (double) wholeMilliseconds / (60000.0 / tempo);
    }

    return info;
}

void MasterClock::checkInternalClockForExternalStop (PositionInfo& internalInfo, const PositionInfo& hostInfo) noexcept
{
    // Only the change from playing to stopped counts, so a host that never played leaves the
    // internal clock running.
    if (hostWasPlaying && ! hostInfo.isPlaying)
    {
        // This merely schedules the stop for the next processAndCheckGrid; internalInfo is changed
        // as well so that it shows the stop at once.
        nextState = State::Stopped;
        internalInfo.isPlaying = false;
    }

    hostWasPlaying = hostInfo.isPlaying;
}

} // namespace vantor
