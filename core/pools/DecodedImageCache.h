#pragma once

// DecodedImageCache: the pools' image decoding, done once per process for
// the same bytes. Every plug-in instance of the product decodes the same
// interface images from its embedded pool (and a library's instances the
// same banners): the first decode of a text of bytes keeps the image, and
// later decodes of equal bytes (compared whole, not by a hash alone) share
// it, also after every instance went (ProcessWide.h). Keyed by the bytes
// themselves, a file or archive that changed on disk decodes anew.
//
// Memory is bounded: at most maxBytes of pixels are kept (the least recently
// used go first; an instance that holds one of them keeps its own
// reference), and no image above maxBytesPerImage is kept. Pool images are
// shared read-only (as the pools' process-wide entry cache shares them):
// nobody draws into them.
//
// Threads: any; the list is guarded by a lock of its own, decoding runs
// outside it (two threads decoding the same bytes at once both decode, one
// result is kept).

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vantor
{

class DecodedImageCache
{
public:
    static constexpr juce::int64 maxBytes = (juce::int64) 64 << 20;
    static constexpr juce::int64 maxBytesPerImage = (juce::int64) 32 << 20;

    // The image in the bytes, as ImageDecoder::decode gives it.
    static juce::Image decode (const void* data, size_t numBytes);

    // Reads the rest of the stream (at most maxBytes of encoded data, as
    // ImageDecoder reads it) and then as above.
    static juce::Image decode (juce::InputStream& input);

    struct Figures
    {
        int decodes = 0, hits = 0, entries = 0;
        juce::int64 bytes = 0;
    };

    // What the cache did so far (tests).
    static Figures getFigures();

private:
    struct Entry
    {
        std::uint64_t hash = 0;
        juce::MemoryBlock encoded;
        juce::Image image;
        juce::int64 bytes = 0;
        std::uint64_t lastUse = 0;
    };

    struct State;
};

} // namespace vantor
