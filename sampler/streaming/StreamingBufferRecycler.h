#pragma once

// StreamingBufferRecycler: the streaming buffers of deleted voices, kept for
// the voices made next in the process. A sampler's voices hold two streaming
// buffers each (256 voices of the default size: 8 MB of 16-bit samples),
// and a host makes and deletes instances one after the other: memory that an
// instance gave back to the system is faulted in again, page by page, by the
// next one, which made that the largest part of a sampler instance's
// start-up. A kept buffer is handed out as it was left (its samples are
// not zeroed: its user, the SampleLoader, writes every sample of a
// streaming buffer before a voice reads it), with its ranges and channel
// flag as a new one has them; a new buffer's samples are not zeroed either
// (whatever the allocator gave). At most maximumKeptBytes are kept, the
// rest is freed.
//
// Only buffers with their own storage are given back (never views).
//
// Threads: take and giveBack from any thread but the audio thread (they
// lock, and take may allocate); the owner of a buffer uses it alone.

#include "sampler/vlac/VlacSampleBuffer.h"

#include <mutex>
#include <vector>

namespace vantor
{

class StreamingBufferRecycler
{
public:
    static constexpr juce::int64 maximumKeptBytes = 64 * 1024 * 1024;

    // The process's recycler.
    static StreamingBufferRecycler& get();

    // A buffer of this kind and size: a kept one (samples as its last owner
    // left them) when there is one, else a new one (samples unset).
    vlac::VlacSampleBuffer take (bool floatingPoint, int numChannels, int numSamples);

    // Replaces the buffer with one of its kind (data type and channels) and
    // this size, as take does, in place: a kept one moves straight into it
    // (no buffer is moved twice on the way, which was a third of what
    // sizing a sampler's 512 streaming buffers cost); what it held is given
    // back as by giveBack.
    void replace (vlac::VlacSampleBuffer& buffer, int numSamples);

    // Keeps the buffer while the kept ones stay within maximumKeptBytes (an
    // empty one is left as it is); the argument is left empty either way.
    void giveBack (vlac::VlacSampleBuffer&& buffer);

    juce::int64 getKeptBytes() const;

    // Frees every kept buffer.
    void freeKept();

    // The bytes of samples a buffer of this kind holds.
    static juce::int64 getNumBytes (bool floatingPoint, int numChannels, int numSamples) noexcept;

private:
    // Moves a kept buffer of this kind and size into `buffer` (which is
    // overwritten) when there is one.
    bool moveKeptInto (vlac::VlacSampleBuffer& buffer, bool floatingPoint, int numChannels, int numSamples);

    mutable std::mutex lock;
    std::vector<vlac::VlacSampleBuffer> kept;
    juce::int64 keptBytes = 0;
};

} // namespace vantor
