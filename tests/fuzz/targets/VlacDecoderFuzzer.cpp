// libFuzzer target: the input is a VLAC file. It is read through the stream
// reader (floats and 16-bit values, at the start, the middle, the end and
// past it), through sub-section readers, through the memory-mapped reader
// (from a file), and its bytes are also decoded as bare channel blocks.
// Whatever the bytes, this must end without a crash, a leak, undefined
// behaviour or a read outside the buffers.
//
// Run with scripts/fuzz vlac_decoder_fuzzer <seconds>.

#include "sampler/vlac/VantorLosslessAudioFormat.h"

#include <cstdint>

namespace
{

using namespace vlac;

// Reads stay short, whatever length the header claims.
constexpr int maxRead = 3 * 4096 + 17;

void readEverywhere (juce::AudioFormatReader& reader)
{
    const auto length = reader.lengthInSamples;
    juce::AudioSampleBuffer out (2, maxRead);

    for (auto start : { (juce::int64) 0, length / 2, length - 100, length + 10, (juce::int64) -50 })
        reader.read (&out, 0, maxRead, start, true, true);
}

void exerciseBuffer (VlacSampleBuffer& buffer)
{
    float left[64], right[64];
    float* out[] = { left, right };
    buffer.convertToFloat (out, 2, buffer.getNumSamples() / 2, 64);
    buffer.copyFrom (buffer, 10, 5000, 3000);
    buffer.reverse (0, buffer.getNumSamples());
    buffer.burnNormalisation (true);
}

void readStream (const uint8_t* data, size_t size)
{
    VantorLosslessAudioFormatReader reader (new juce::MemoryInputStream (data, size, false));
    readEverywhere (reader);

    VlacSubSectionReader section (&reader, reader.lengthInSamples / 3, 7000);
    readEverywhere (section);

    for (bool stereo : { true, false })
    {
        VlacSampleBuffer buffer (false, stereo ? 2 : 1, maxRead);
        section.readIntoSampleBuffer (buffer, 100, maxRead, -20);
        exerciseBuffer (buffer);
    }

    reader.setFloatOutput (false);
    readEverywhere (reader);
}

void readMapped (const uint8_t* data, size_t size)
{
    // One file of this process, removed when it ends.
    static const juce::TemporaryFile temporary (".ch1");
    const auto& file = temporary.getFile();

    if (! file.replaceWithData (data, size))
        return;

    VantorLosslessAudioFormat format;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (format.createMemoryMappedReader (file));

    if (reader == nullptr)
        return;

    const auto length = reader->lengthInSamples;

    for (auto range : { juce::Range<juce::int64> (0, maxRead), juce::Range<juce::int64> (length - 5000, length + 5000) })
    {
        if (reader->mapSectionOfFile (range))
            readEverywhere (*reader);

        if (auto* mapped = dynamic_cast<VlacMemoryMappedAudioFormatReader*> (reader.get()))
        {
            VlacSubSectionReader section (mapped, range.getStart(), 9000);
            VlacSampleBuffer buffer (false, 2, 9000);
            section.readIntoSampleBuffer (buffer, 0, 9000, 0);
        }
    }
}

// The bytes as the channel blocks of a file without header.
void decodeBlocks (const uint8_t* data, size_t size)
{
    if (size < 2)
        return;

    const auto mode = data[0];
    juce::MemoryInputStream stream (data + 1, size - 1, false);

    VlacDecoder decoder;
    decoder.setVersion ((mode & 1) != 0 ? 3 : 2);

    VlacSampleBuffer buffer ((mode & 2) != 0, (mode & 4) != 0 ? 2 : 1, 2 * 4096);
    decoder.decode (buffer, (mode & 8) != 0, stream, mode >> 4, -1);
    exerciseBuffer (buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    readStream (data, size);
    readMapped (data, size);
    decodeBlocks (data, size);
    return 0;
}
