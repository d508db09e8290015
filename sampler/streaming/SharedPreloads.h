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
// A buffer lives while a sound holds it. When the last sound lets it go
// (where sounds change their preloads or die, never on the audio thread:
// see StreamingSamplerSound) the register keeps it, within a bound in bytes
// for the process (the oldest let go are freed first), so that an instance
// made after the last one of the library was deleted (a host's scan, an
// undo, a project loaded again) views the decode instead of decoding again.
// A buffer a purged sound let go is freed instead (freeWhenLetGo). A
// published buffer is never written again. A library file changed in any
// way has another identity, so its old decodes are never served: they age
// out of the bound.
//
// The pointers handed out count only the sounds that hold them
// (use_count), not the register, whose references are weak while a sound
// holds the buffer.
//
// Threads: any thread but the audio thread (lookups lock; the last
// reference to a handed out buffer is let go the same way).

#include "sampler/streaming/VlacMonolithInfo.h"

#include <memory>
#include <list>
#include <mutex>
#include <vector>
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

        // VlacMonolithInfo::hashOfFileIdentity of file when the maker knows
        // it (getFileIdentityHash), else 0: hashed from the text then.
        size_t fileHash = 0;

        bool operator== (const Key& other) const noexcept;
    };

    // The process's register (never destroyed: sounds that live until the
    // process ends may let their buffers go after static destruction).
    static SharedPreloads& get();

    // The buffer of the key, live or kept, or null.
    std::shared_ptr<const vlac::VlacSampleBuffer> find (const Key& key);

    // Publishes the buffer for the key, unless another thread published one
    // first: the buffer that is shared from now on is returned.
    std::shared_ptr<const vlac::VlacSampleBuffer> publish (const Key& key, std::shared_ptr<const vlac::VlacSampleBuffer> samples);

    // The buffers that sounds hold now.
    int getNumLive() const;

    // A buffer handed out here is freed, not kept, when its last holder
    // lets it go (a purged sound's, whose memory the user asked back).
    void freeWhenLetGo (const std::shared_ptr<const vlac::VlacSampleBuffer>& handedOut);

    // The bytes of the buffers kept after their last sound let them go, and
    // their bound (32 MB unless set; 0 keeps none). Setting a lower bound
    // frees the oldest at once; the previous bound is returned.
    size_t getKeptBytes() const;
    size_t getKeptBytesLimit() const;
    size_t setKeptBytesLimit (size_t newLimit);

    static constexpr size_t defaultKeptBytesLimit = (size_t) 32 << 20;

private:
    SharedPreloads() = default;

    struct Hash
    {
        size_t operator() (const Key& key) const noexcept;
    };

    using Buffer = std::shared_ptr<const vlac::VlacSampleBuffer>;

    // The deleter of a handed out pointer: gives the buffer back to the
    // register when the last sound lets it go.
    struct GiveBack
    {
        Key key;
        Buffer samples;
        bool keep = true; // under the register's lock
        void operator() (const vlac::VlacSampleBuffer*) noexcept;
    };

    struct Entry
    {
        std::weak_ptr<const vlac::VlacSampleBuffer> live;
        Buffer kept;
        std::list<Key>::iterator keptPosition;
    };

    static size_t sizeInBytes (const vlac::VlacSampleBuffer& b) noexcept;

    // A pointer that gives the buffer back, registered as the key's live
    // one unless another is (which is returned then).
    Buffer handOut (const Key& key, Buffer samples);

    // Takes a buffer back; what the bound no longer holds goes to freed.
    void takeBack (const Key& key, Buffer samples, const bool& keep) noexcept;

    // Removes the entry's kept buffer into freed.
    void unkeep (Entry& e, std::vector<Buffer>& freed);

    // Frees the oldest kept buffers beyond the bound into freed.
    void trim (std::vector<Buffer>& freed);

    // Drops the entries that hold nothing (when the table doubled since).
    void sweep();

    mutable std::mutex lock;
    std::unordered_map<Key, Entry, Hash> entries;
    std::list<Key> keptOrder; // oldest first
    size_t keptBytes = 0, keptBytesLimit = defaultKeptBytesLimit;
    size_t sweepAt = 64;
};

} // namespace vantor
