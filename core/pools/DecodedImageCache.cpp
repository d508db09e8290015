/*
 * Looks encoded bytes up in one process-wide list and decodes them only when no entry matches. A
 * lookup takes the lock, lets it go for the decoding and takes it again to store the result, so
 * the list may have changed in between. Each use stamps an entry from a shared clock, and eviction
 * removes the lowest stamp first.
 */
#include "core/pools/DecodedImageCache.h"

#include "core/pools/ByteHash.h"
#include "core/pools/ImageDecoder.h"
#include "core/pools/ProcessWide.h"

#include <cstring>
#include <limits>

namespace vantor
{

struct DecodedImageCache::State
{
    juce::CriticalSection lock;
    std::vector<Entry> entries;
    juce::int64 bytes = 0;
    std::uint64_t clock = 0;
    int decodes = 0, hits = 0;
};

namespace
{
juce::int64 pixelBytesOf (const juce::Image& image)
{
    const auto bytesPerPixel = image.getFormat() == juce::Image::ARGB ? 4 : (image.getFormat() == juce::Image::RGB ? 3 : 1);
    // The cast comes first so that the whole product is 64-bit. A 100 x 50 RGB image counts as
    // 15000 bytes.
    return (juce::int64) image.getWidth() * image.getHeight() * bytesPerPixel;
}
} // namespace

juce::Image DecodedImageCache::decode (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    auto& s = ProcessWide<State>::get();
    const auto hash = hashOfBytes (data, numBytes);

    {
        const juce::ScopedLock sl (s.lock);

        for (auto& e : s.entries)
        {
            if (e.hash == hash && e.encoded.getSize() == numBytes && std::memcmp (e.encoded.getData(), data, numBytes) == 0)
            {
                e.lastUse = ++s.clock;
                ++s.hits;
                return e.image;
            }
        }
    }

    auto image = ImageDecoder::decode (data, numBytes);
    const auto bytes = image.isValid() ? pixelBytesOf (image) : (juce::int64) 0;

    const juce::ScopedLock sl (s.lock);
    ++s.decodes;

    // Failed and oversized images were counted as decodes but are not kept, so the same bytes
    // decode again next time.
    if (! image.isValid() || bytes > maxBytesPerImage)
        return image;

    // Another thread may have stored the same bytes during the decoding; returning its image
    // avoids a duplicate entry.
    for (auto& e : s.entries)
        if (e.hash == hash && e.encoded.getSize() == numBytes && std::memcmp (e.encoded.getData(), data, numBytes) == 0)
            return e.image;

    // The least recently used go until the new one fits.
    while (! s.entries.empty() && s.bytes + bytes > maxBytes)
    {
        size_t oldest = 0;

        for (size_t i = 1; i < s.entries.size(); ++i)
            if (s.entries[i].lastUse < s.entries[oldest].lastUse)
                oldest = i;

        // Keeps the total equal to the sum over the entries. With 60 MB held and 10 MB to add,
        // entries go until at most 54 MB remain.
        s.bytes -= s.entries[oldest].bytes;
        s.entries.erase (s.entries.begin() + (std::ptrdiff_t) oldest);
    }

    Entry e;
    e.hash = hash;
    // The cache keeps its own copy of the encoded bytes for later comparisons; the total counts
    // pixels only.
    e.encoded = juce::MemoryBlock (data, numBytes);
    e.image = image;
    e.bytes = bytes;
    e.lastUse = ++s.clock;
    s.entries.push_back (std::move (e));
    s.bytes += bytes;

    // The images made so far were made after JUCE's counters of them: the
    // kept ones go before those at the end of the process.
    ProcessWide<State>::keepUntilExit();
    return image;
}

juce::Image DecodedImageCache::decode (juce::InputStream& input)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes, (ssize_t) juce::jmin ((size_t) 1 << 28, (size_t) std::numeric_limits<ssize_t>::max()));
    return decode (bytes.getData(), bytes.getSize());
}

DecodedImageCache::Figures DecodedImageCache::getFigures()
{
    auto& s = ProcessWide<State>::get();
    const juce::ScopedLock sl (s.lock);

    Figures f;
    f.decodes = s.decodes;
    f.hits = s.hits;
    f.entries = (int) s.entries.size();
    f.bytes = s.bytes;
    return f;
}

} // namespace vantor
