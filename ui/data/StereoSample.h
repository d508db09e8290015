#pragma once

// StereoSample: the playable record that the file players of the node
// library take from an audio-file view for one event (getStereoSample,
// beside the view in namespace ostrin): the root note at which the sample plays at its
// recorded pitch, the event's note (with its transpose) and velocity, the
// loop range relative to the sample's start, the round-robin group a zone
// must carry, and the left and right samples (the left data twice for a
// mono file).
//
// ostrin::getStereoSample (view, record, event), in this order:
//   1. rootNote = -1, noteNumber = note + transpose, velocity = the event's.
//   2. No audio-file object: 0.
//   3. The file's data lock is tried for reading; a writer on another
//      thread makes it 0 at once (the record keeps step 1). The entry is
//      scoped and released on every return.
//   4. Multi-sample view: the first zone with lowVelocity <= v <
//      highVelocity, lowKey <= note < highKey and the record's round-robin
//      group gives its root, loop range and channels (1); none: 0.
//   5. Single file: rootNote = noteNumber, the current range's channels,
//      the loop range limited to the sample range (the whole range for an
//      empty loop or one at or after the range's end), relative to the
//      range start (1).
// The record's spans point into the file's buffers: they are valid while
// the file keeps its content (until the next load or range change, each of
// which hands the view to its users again).
//
// Threads: the lookup runs on any thread, the audio thread included: no
// allocation and no waiting; the reads of the zones and buffers happen
// under the read entry. The multi-sample flag is the view's (the object's
// getter would enter the lock a second time).

#include "ui/data/ExternalData.h"

namespace vantor
{
class VantorEvent;

struct StereoSample
{
    // Back to the initial record (no samples, root -1, group 1).
    void clear() noexcept { *this = StereoSample(); }

    int getNumSamples() const noexcept { return channels[0].size; }
    bool hasSamples() const noexcept { return ! channels[0].isEmpty(); }

    double rootNote = -1.0;
    double noteNumber = 0.0;
    int loopStart = 0;
    int loopEnd = 0;
    int velocity = 0;
    int roundRobinGroup = 1;
    ostrin::block channels[2];
};

} // namespace vantor

namespace ostrin
{
// The playable sample of an audio-file view for an event; 1 when a sample
// was found. Any thread: it only tries the file's data lock.
int getStereoSample (const ExternalData& view, vantor::StereoSample& s, const vantor::VantorEvent& e) noexcept;
} // namespace ostrin
