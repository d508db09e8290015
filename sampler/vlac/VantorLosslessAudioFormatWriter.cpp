/*
 * Writes VLAC audio in two stages, because the header precedes the data but holds block offsets
 * known only after encoding. Calls to write collect samples into blocks and encode them into a
 * store, in memory or in a temporary file; without compression the samples go to the store as
 * plain 16-bit values. flush then writes the header and copies the store behind it, so the output
 * receives nothing before that. Options and prepareForSize belong before the first write, and
 * after flush the writer accepts no more samples.
 */
#include "sampler/vlac/VantorLosslessAudioFormatWriter.h"

#include "core/files/CheckedFileWrite.h"

namespace vlac
{

namespace
{

// At least this many expected bytes (samples x channels x 4) go to a
// temporary file instead of memory.
constexpr juce::int64 temporaryFileThreshold = 4831838211LL;

constexpr int temporaryFileBufferSize = 16384;
constexpr size_t initialStoreSize = 256;

// The block offsets are 32-bit values.
constexpr juce::int64 maxDataBytes = (juce::int64) 1 << 32;

// The three header values this writer always uses.
constexpr int compressionHighBit = 0;
constexpr int compressionLowNibble = 0;
constexpr bool flagBitZero = true;

} // namespace

VantorLosslessAudioFormatWriter::VantorLosslessAudioFormatWriter (juce::OutputStream* out, double rate, int channels,
                                                                  CheckWordSource checkWords, int maxBlocks)
    : juce::AudioFormatWriter (out, "VLAC", rate, (unsigned int) juce::jlimit (1, 2, channels), 16),
      blockOffsets (maxBlocks),
      pending ((int) numChannels, VlacConstants::blockSize)
{
    // Tells JUCE to pass float samples; write relies on this when it reinterprets the int
    // pointers.
    usesFloatingPointData = true;
    encoder.setCheckWordSource (std::move (checkWords));

    auto memory = std::make_unique<juce::MemoryOutputStream> (initialStoreSize);
    memoryStore = memory.get();
    store = std::move (memory);
}

// Finishes the file if nobody called flush, while the base class still holds the output. The
// result is lost here, so a caller that needs it must call flush itself.
VantorLosslessAudioFormatWriter::~VantorLosslessAudioFormatWriter()
{
    flush();
}

void VantorLosslessAudioFormatWriter::setOptions (const VlacEncoderOptions& newOptions)
{
    options = newOptions;
    encoder.setOptions (newOptions);
}

void VantorLosslessAudioFormatWriter::prepareForSize (juce::int64 numSamples, int channels)
{
    // Switching stores discards data: only before the first write.
    if (flushed || store == nullptr || store->getPosition() > 0 || numPending > 0)
        return;

    const auto expectedBytes = std::max ((juce::int64) 0, numSamples) * std::max (0, channels) * 4;

    if (expectedBytes < temporaryFileThreshold)
    {
        // Only a reservation, and the store still grows if needed: 48000 stereo samples expect
        // 384000 bytes and reserve 128000.
        if (memoryStore != nullptr)
            memoryStore->preallocate ((size_t) (expectedBytes / 3));

        return;
    }

    auto* fileOutput = dynamic_cast<juce::FileOutputStream*> (output);
    // For a file output the temporary file is placed beside the target; otherwise it goes to the
    // system's temporary folder.
    auto temp = fileOutput != nullptr ? std::make_unique<juce::TemporaryFile> (fileOutput->getFile())
                                      : std::make_unique<juce::TemporaryFile> (".vlac");

    auto fileStore = std::make_unique<juce::FileOutputStream> (temp->getFile(), temporaryFileBufferSize);

    // Without a temporary file the data stays in memory.
    if (! fileStore->openedOk())
        return;

    temporaryFile = std::move (temp);
    // This pointer only observes the memory stream owned by store, so it is cleared before the
    // next line destroys that stream.
    memoryStore = nullptr;
    store = std::move (fileStore);
}

bool VantorLosslessAudioFormatWriter::write (const int** samplesToWrite, int numSamples)
{
    // An empty or null call succeeds without effect, but any call after flush reports false.
    if (flushed || samplesToWrite == nullptr || numSamples <= 0)
        return ! flushed;

    // The pointer list ends at its first null entry.
    const float* channels[2] = { reinterpret_cast<const float*> (samplesToWrite[0]), nullptr };

    if (numChannels == 2 && channels[0] != nullptr)
        channels[1] = reinterpret_cast<const float*> (samplesToWrite[1]);

    if (! options.useCompression)
    {
        writeUncompressed (channels, numSamples);
        return true;
    }

    for (int pos = 0; pos < numSamples;)
    {
        // Takes no more than the block has room for. A full block is encoded at once, so there is
        // room at the start of each pass and the loop advances.
        const auto num = std::min (numSamples - pos, VlacConstants::blockSize - numPending);

        for (int c = 0; c < (int) numChannels; ++c)
        {
            if (channels[c] != nullptr)
                pending.copyFrom (c, numPending, channels[c] + pos, num);
            else
                pending.clear (c, numPending, num);
        }

        numPending += num;
        pos += num;

        if (numPending == VlacConstants::blockSize)
            encodePending();
    }

    return true;
}

void VantorLosslessAudioFormatWriter::encodePending()
{
    if (numPending == 0)
        return;

    // Refers to the pending samples without copying them, at their actual count, so the last block
    // may be shorter than the others.
    const juce::AudioSampleBuffer block (pending.getArrayOfWritePointers(), pending.getNumChannels(), numPending);
    encoder.encode (block, *store, blockOffsets);
    numPending = 0;
}

void VantorLosslessAudioFormatWriter::writeUncompressed (const float* const* channels, int numSamples)
{
    constexpr int framesPerChunk = 1024;
    // Room for 1024 frames of two channels with two bytes each; mono fills half of it.
    uint8_t bytes[framesPerChunk * 4];
    const auto frameBytes = 2 * (int) numChannels;

    for (int pos = 0; pos < numSamples; pos += framesPerChunk)
    {
        const auto num = std::min (framesPerChunk, numSamples - pos);

        for (int i = 0; i < num; ++i)
        {
            for (int c = 0; c < (int) numChannels; ++c)
            {
                const auto x = channels[c] != nullptr ? channels[c][pos + i] : 0.0f;
                // NaN fails x == x and becomes 0. The product is formed in double because float
                // would round 2147483647 up to 2147483648, which does not fit an int.
                const auto full = x == x ? juce::roundToInt ((double) juce::jlimit (-1.0f, 1.0f, x) * 2147483647.0) : 0;
                // Keeps the upper 16 bits: 1.0 becomes 32767 and -1.0 becomes -32768.
                const auto v = (uint16_t) (full >> 16);
                bytes[i * frameBytes + 2 * c] = (uint8_t) (v & 0xFF);
                bytes[i * frameBytes + 2 * c + 1] = (uint8_t) (v >> 8);
            }
        }

        store->write (bytes, (size_t) (num * frameBytes));
    }
}

bool VantorLosslessAudioFormatWriter::flush()
{
    if (flushed)
        return flushResult;

    // Set before the work, so that a second call, such as the destructor's, returns the stored
    // result and writes nothing. The result stays false on the early returns below.
    flushed = true;
    flushResult = false;

    if (store == nullptr || output == nullptr)
        return false;

    VlacHeader header;

    if (options.useCompression)
    {
        // Must precede the limit test and the copy of the offsets, since the last partial block
        // adds to both.
        encodePending();

        // Offsets beyond the table or 32 bits cannot be stored, so the data is dropped before a
        // byte reaches the output.
        if (blockOffsets.hasOverflowed() || encoder.getNumBytesWritten() > maxDataBytes)
        {
            store.reset();
            temporaryFile.reset();
            return false;
        }

        header.version = (uint8_t) VlacConstants::currentVersion;
        header.compressionByte = VlacHeader::makeCompressionByte (compressionHighBit, compressionLowNibble);
        header.flags = VlacHeader::makeFlags (sampleRate, (int) numChannels, false, flagBitZero);
        header.blockOffsets = blockOffsets.getOffsets();
    }
    else
    {
        // Without compression the first byte alone tells the channel count: 1 for mono, 0 for
        // stereo.
        header.version = numChannels != 2 ? 1 : 0;
    }

    flushResult = header.write (*output, encoder.getCheckWordSource()) && copyStoreToOutput();

    // Buffered bytes may fail only when they are written out, so the status is asked after the
    // flush.
    output->flush();
    flushResult = flushResult && outputIsHealthy();

    // The store is closed before the temporary file object deletes the file beneath it.
    store.reset();
    memoryStore = nullptr;
    temporaryFile.reset();
    return flushResult;
}

bool VantorLosslessAudioFormatWriter::copyStoreToOutput()
{
    if (memoryStore != nullptr)
        return memoryStore->getDataSize() == 0 || output->write (memoryStore->getData(), memoryStore->getDataSize());

    auto* fileStore = dynamic_cast<juce::FileOutputStream*> (store.get());

    if (fileStore == nullptr || temporaryFile == nullptr)
        return false;

    fileStore->flush();

    if (fileStore->getStatus().failed())
        return false;

    // Taken before the stream closes, as the length the reopened file must have; a shorter file
    // fails the copy.
    const auto size = fileStore->getPosition();
    store.reset();

    juce::FileInputStream in (temporaryFile->getFile());
    return in.openedOk() && in.getTotalLength() == size && vantor::CheckedFileWrite::copyStream (in, *output);
}

bool VantorLosslessAudioFormatWriter::outputIsHealthy() const
{
    // Only a file stream has a status to ask. For other outputs the results of the write calls
    // have to suffice.
    if (auto* fileOutput = dynamic_cast<juce::FileOutputStream*> (output))
        return fileOutput->getStatus().wasOk();

    return true;
}

} // namespace vlac
