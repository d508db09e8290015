#pragma once

// SharedPreloads: the preloads of monolith entries decoded once per process.
// A host makes instance after instance of one library, and every sampler
// zone of one entry (a sample at several keys) preloads the same first
// samples: the decoded span is published here and each sound that plays it
// unchanged holds the same immutable buffer (StreamingSamplerSound views it;
// a sound that must write into its preload, for a loop unrolled or
// crossfaded into it or a reversed zone, decodes or copies into storage of
// its own). A span is known by its monolith file (VlacMonolithInfo::getFileIdentity:
// path, size, device, inode and change times, so that a library installed
// again, even renamed over the old files within one millisecond, is decoded
// anew) and
// by the span of the entry (VlacMonolithInfo::DecodedSpanKey without the
// file index, which only counts within one map).
//
// The register keeps only weak references: a buffer lives while a sound
// holds it and is freed by the last sound that lets it go, which happens
// where sounds change their preloads or die, never on the audio thread (see
// StreamingSamplerSound). A published buffer is never written again.
//
// Threads: any thread but the audio thread (lookups lock).

#include "sampler/streaming/VlacMonolithInfo.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace vantor
{

class SharedPreloads
{
public:
    struct Key
    {
        juce::String file;
        VlacMonolithInfo::DecodedSpanKey span;

        // The buffer's length: the span's count, or more for a preload
        // longer than its sample (silent after the span).
        int bufferLength = 0;

        bool operator== (const Key& other) const noexcept;
    };

    // The process's register.
    static SharedPreloads& get();

    // The live buffer of the key, or null.
    std::shared_ptr<const vlac::VlacSampleBuffer> find (const Key& key) const;

    // Publishes the buffer for the key, unless another thread published one
    // first: the buffer that is shared from now on is returned.
    std::shared_ptr<const vlac::VlacSampleBuffer> publish (const Key& key, std::shared_ptr<const vlac::VlacSampleBuffer> samples);

    // The buffers that sounds hold now.
    int getNumLive() const;

private:
    struct Hash
    {
        size_t operator() (const Key& key) const noexcept;
    };

    // Drops the entries whose buffers went (when the table doubled since).
    void sweep();

    mutable std::mutex lock;
    std::unordered_map<Key, std::weak_ptr<const vlac::VlacSampleBuffer>, Hash> entries;
    size_t sweepAt = 64;
};

} // namespace vantor
