#pragma once

// VantorLosslessAudioFormatWriter: a juce::AudioFormatWriter that writes a
// VLAC file (float input, always 16 bits). The encoded blocks collect in a
// temporary store (memory, or a temporary file for very large files); flush
// writes the header (version 3, the block offsets) and then the data to the
// output stream, once. Without compression the file is raw 16-bit PCM
// (version 0 for stereo, 1 otherwise).
//
// Writes of any length keep a remainder of fewer than 4096 frames until the
// next write or the flush, so only the end of the file holds a padded block.
// Channels the caller leaves out are written as silence.
//
// flush fails (and the file is not valid) when the header or the data cannot
// be written, or when the file would hold more than 1,048,576 blocks or more
// than 2^32 bytes of block data (its 32-bit offsets could not address them).
//
// Threads: one thread at a time; the destructor flushes.

#include "sampler/vlac/VlacEncoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vlac
{

class VantorLosslessAudioFormatWriter : public juce::AudioFormatWriter
{
public:
    // Takes ownership of the output stream. numChannels is 1 or 2.
    VantorLosslessAudioFormatWriter (juce::OutputStream* output, double sampleRate, int numChannels,
                                     CheckWordSource checkWords = {},
                                     int maxBlocks = VlacConstants::maxBlocksPerFile);
    ~VantorLosslessAudioFormatWriter() override;

    // The channel pointers are floats; returns false only after the flush.
    bool write (const int** samplesToWrite, int numSamples) override;

    bool flush() override;

    void setOptions (const VlacEncoderOptions& newOptions);
    const VlacEncoderOptions& getOptions() const noexcept { return options; }

    // Before the first write: large files (numSamples x numChannels x 4 at
    // least 4,831,838,211 bytes) go to a temporary file, smaller ones get a
    // third of that preallocated in memory.
    void prepareForSize (juce::int64 numSamples, int numChannels);

    bool isUsingTemporaryFile() const noexcept { return temporaryFile != nullptr; }

private:
    void encodePending();
    void writeUncompressed (const float* const* channels, int numSamples);
    bool copyStoreToOutput();
    bool outputIsHealthy() const;

    VlacEncoder encoder;
    VlacEncoderOptions options;
    BlockOffsetTable blockOffsets;

    std::unique_ptr<juce::OutputStream> store;
    juce::MemoryOutputStream* memoryStore = nullptr;
    std::unique_ptr<juce::TemporaryFile> temporaryFile;

    juce::AudioSampleBuffer pending;
    int numPending = 0;

    bool flushed = false;
    bool flushResult = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorLosslessAudioFormatWriter)
};

} // namespace vlac
