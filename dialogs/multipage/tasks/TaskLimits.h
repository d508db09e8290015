#pragma once

// TaskLimits (namespace multipage::factory): how much the tasks that put
// data on disk may write. An archive unpacks to at most maxExtractedBytes
// (the sum of its entries' declared sizes is checked before the first
// entry, the bytes written are counted while they are written: a FLAC
// decoded to WAV grows); a download that names no length is read to at
// most maxUnnamedDownloadBytes. Either leaves freeSpaceMargin free on the
// target's volume (a download that names its length is checked against
// that alone). A task that would pass a bound fails with a text that says
// which, before anything of it is in place.
//
// Threads: read from the job thread; tests change the bounds (Scoped) only
// while no task runs.

#include <juce_core/juce_core.h>

namespace vantor::multipage::factory
{

struct TaskLimits
{
    static constexpr juce::int64 defaultMaxExtractedBytes = (juce::int64) 256 << 30;      // 256 GiB
    static constexpr juce::int64 defaultMaxUnnamedDownloadBytes = (juce::int64) 4 << 30;  // 4 GiB
    static constexpr juce::int64 defaultFreeSpaceMargin = (juce::int64) 256 << 20;        // 256 MiB

    juce::int64 maxExtractedBytes = defaultMaxExtractedBytes;
    juce::int64 maxUnnamedDownloadBytes = defaultMaxUnnamedDownloadBytes;
    juce::int64 freeSpaceMargin = defaultFreeSpaceMargin;

    // The bounds in force.
    static const TaskLimits& get() noexcept;

    // The bytes that may still be written to the volume of the file (or of
    // its nearest existing parent folder): its free space less the margin,
    // 0 when there is no more.
    static juce::int64 getWritableBytes (const juce::File& target);

    // "12.5 MB" and the like, for the failure texts.
    static juce::String describe (juce::int64 bytes);

    // Replaces the bounds for its life (tests).
    struct Scoped;
};

struct TaskLimits::Scoped
{
    explicit Scoped (const TaskLimits& replacement);
    ~Scoped();

    TaskLimits previous;
    JUCE_DECLARE_NON_COPYABLE (Scoped)
};

} // namespace vantor::multipage::factory
