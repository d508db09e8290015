#pragma once

// The VLAC file layout (all integers little-endian, no magic text, no
// trailer):
//
//   version (1 byte)       3 for files written here; 2 = the same without
//                          normalisation words; 0 and 1 = raw 16-bit PCM
//   check word (4)         low half v, high half (v & 0xFF) * (v >> 8)
//   compression byte (1)   0
//   flags (1)              bits 7-6 rate index (44100, 48000, 88200, 96000),
//                          bits 5-2 channels, bit 1 "source was 24-bit",
//                          bit 0 always 1
//   block count N (4)
//   N block offsets (4 each), counted from the first byte after the header
//
// then per block of 4096 frames one channel block per channel:
//
//   normalisation word (4, version 3): byte j = shift of samples 1024 j ..
//   check word (4, ignored by readers)
//   cycles until 4096 samples: byte h, word n, payload
//     h & 0xC0 != 0   diff:     anchor width h & 0x1F, error width (n >> 8) & 0x1F,
//                               L = 1 << (n & 0x1F); L / 4 + 1 anchors, then
//                               3 L / 4 - 1 errors (only with an error width)
//     h & 0xE0 = 0x20 template: width h & 0x1F, L = n samples
//     h & 0xE0 = 0x00 delta:    width h & 0x1F, L = n differences to the last template
//
// Raw files: the version byte, then interleaved 16-bit frames at 44100 Hz
// (version 0 stereo, 1 mono).
//
// A stored value v of a chunk with shift s stands for v / (2^s * 32767).
//
// Reading never trusts the bytes: a header is valid only with version 0 to
// 3, a correct check word, one or two channels and a block count that fits
// both the stream and the largest file a writer makes; anything else reads
// as an empty file.
//
// Threads: any; nothing here keeps shared state.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vlac
{

namespace VlacConstants
{
static constexpr int blockSize = 4096;
static constexpr int chunkSize = 1024;
static constexpr int chunksPerBlock = blockSize / chunkSize;

// The largest payload of one channel block (a block of 16-bit values).
static constexpr int maxBlockBytes = 2 * blockSize;

// The most blocks one file may hold: the block offsets are 32-bit values.
static constexpr int maxBlocksPerFile = 1048576;

static constexpr int currentVersion = 3;

// 16-bit to float: v / 32767.
static constexpr float int16Scale = 32767.0f;
} // namespace VlacConstants

// The source of the random check words of writers. Seeded, it gives the same
// words each time (tests compare bytes); default-constructed, it is seeded
// randomly.
class CheckWordSource
{
public:
    CheckWordSource();
    explicit CheckWordSource (juce::int64 seed);

    // A fresh check word with v drawn from 2 to 65534.
    uint32_t next() noexcept;

    static uint32_t makeCheckWord (int v) noexcept;
    static bool isValidCheckWord (uint32_t word) noexcept;

private:
    juce::Random random;
};

struct VlacHeader
{
    // Reads the header; returns whether it is valid. An invalid header leaves
    // a header of zeros (no channels, no blocks).
    bool read (juce::InputStream& input);

    // Writes the version byte and, from version 2, a fresh check word, the
    // compression byte, the flags, the block count and the offsets.
    bool write (juce::OutputStream& output, CheckWordSource& checkWords) const;

    bool isRaw() const noexcept { return version < 2; }
    bool isValid() const noexcept { return getNumChannels() > 0; }

    int getNumChannels() const noexcept;
    double getSampleRate() const noexcept;
    int getBitsPerSample() const noexcept;
    juce::int64 getNumBlocks() const noexcept { return (juce::int64) blockOffsets.size(); }

    // The byte position of block `index` in the file, or -1 outside the table.
    juce::int64 getBlockPosition (juce::int64 index) const noexcept;

    static uint8_t makeFlags (double sampleRate, int numChannels, bool was24Bit, bool bitZero) noexcept;
    static uint8_t makeCompressionByte (int first, int second) noexcept;
    static int getRateIndex (double sampleRate) noexcept;

    uint8_t version = VlacConstants::currentVersion;
    uint32_t checkWord = 0;
    uint8_t compressionByte = 0;
    uint8_t flags = 0;
    std::vector<uint32_t> blockOffsets;

    // The read position after the header (11 + 4 N; 1 for raw files).
    juce::int64 headerSize = 0;
};

inline void writeLittleEndian32 (uint8_t* dst, uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        dst[i] = (uint8_t) (v >> (8 * i));
}

// Builds the interpolation of a diff cycle of L samples (L a power of two of
// at least 4) from its L / 4 + 1 anchors, exactly as every reader must.
void interpolateDiffCycle (const int16_t* anchors, int length, int16_t* output) noexcept;

// Whether a diff cycle of this length can be read: a power of two from 4 to
// one block.
bool isReadableDiffLength (juce::int64 length) noexcept;

// The positions of a diff cycle that carry errors, in their stored order
// (3 L / 4 - 1 of them).
template <typename Callback>
void forEachErrorPosition (int length, Callback&& callback)
{
    for (int g = 0; g < length / 4 - 1; ++g)
    {
        callback (4 * g + 1);
        callback (4 * g + 2);
        callback (4 * g + 3);
    }

    callback (length - 3);
    callback (length - 2);
}

} // namespace vlac
