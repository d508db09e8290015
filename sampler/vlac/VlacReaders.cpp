/*
 * Reads VLAC and raw 16-bit files from a stream, from a mapped part of a file, or through a reader
 * limited to a section of either. Each path splits a request into the part before the start, the
 * part that exists and the part after the end; the outer parts become silence and the middle is
 * decoded or unpacked. For VLAC blocks, VlacReadState joins header, byte source and decoder, and
 * the decoder's position tells whether a read can go on from the last one or must seek. Section
 * readers over a mapped VLAC file use a state of their own, so they share the mapping but not the
 * decoding position.
 */
#include "sampler/vlac/VlacReaders.h"

#include <cstring>

namespace vlac
{

namespace
{

// The format name every sub-section reader carries, made once (each of a
// map's sounds makes one such reader).
const juce::String& sectionFormatName()
{
    static const juce::String name ("VLAC");
    return name;
}

// Raw files are read in pieces of at most this many bytes.
constexpr int rawChunkBytes = 5760;

// Steps in samples of the output type, 4 bytes for float and 2 for 16-bit. Null stays null, so a
// channel that is not wanted can pass through all the offset arithmetic.
void* advanced (void* p, bool asFloat, juce::int64 samples) noexcept
{
    if (p == nullptr)
        return nullptr;

    return asFloat ? (void*) (static_cast<float*> (p) + samples) : (void*) (static_cast<int16_t*> (p) + samples);
}

// All-zero bytes are 0 in both sample types, so one memset serves them. The test for num > 0 also
// keeps a negative count from turning into a huge size_t.
void clearOutput (void* p, bool asFloat, int num) noexcept
{
    if (p != nullptr && num > 0)
        std::memset (p, 0, (size_t) num * (asFloat ? sizeof (float) : sizeof (int16_t)));
}

// Interleaved 16-bit little-endian frames into one or two outputs (floats or
// 16-bit values); a mono source gives the right output the same data.
void deinterleave (const uint8_t* src, int channels, int num, void* left, void* right, bool asFloat) noexcept
{
    const auto frameBytes = 2 * channels;

    for (int i = 0; i < num; ++i)
    {
        const auto* frame = src + (size_t) i * (size_t) frameBytes;
        // The cast restores the sign: bytes 00 80 become -32768, which as a float is slightly
        // below -1, while FF 7F becomes 32767 and exactly 1.0.
        const auto l = (int16_t) (frame[0] | (frame[1] << 8));
        const auto r = channels > 1 ? (int16_t) (frame[2] | (frame[3] << 8)) : l;

        if (asFloat)
        {
            if (left != nullptr)
                static_cast<float*> (left)[i] = (float) l / VlacConstants::int16Scale;

            if (right != nullptr)
                static_cast<float*> (right)[i] = (float) r / VlacConstants::int16Scale;
        }
        else
        {
            if (left != nullptr)
                static_cast<int16_t*> (left)[i] = l;

            if (right != nullptr)
                static_cast<int16_t*> (right)[i] = r;
        }
    }
}

// The destination channels of a JUCE read as untyped pointers at the offset.
struct Outputs
{
    // The int pointers are only JUCE's way of passing the channels. With 16-bit output the samples
    // are packed two bytes apart, so the offset has to be applied after the cast. Channels beyond
    // the second are ignored, and missing ones stay null.
    Outputs (int* const* destChannels, int numDestChannels, int offset, bool floatOutput)
        : asFloat (floatOutput)
    {
        for (int c = 0; c < std::min (2, numDestChannels); ++c)
            if (destChannels[c] != nullptr)
                channels[c] = asFloat ? (void*) (reinterpret_cast<float*> (destChannels[c]) + offset)
                                      : (void*) (reinterpret_cast<int16_t*> (destChannels[c]) + offset);
    }

    void clear (int from, int num) const noexcept
    {
        for (auto* p : channels)
            clearOutput (advanced (p, asFloat, from), asFloat, num);
    }

    void* channels[2] { nullptr, nullptr };
    const bool asFloat;
};

// The samples of [start, start + num) that lie inside a file of `length`.
int availableSamples (juce::int64 length, juce::int64 start, int num) noexcept
{
    // With length 4096, start 4000 and num 200 the result is 96; from start 5000 it is 0. The
    // start must not be negative, since length - start would then count samples before the file,
    // so callers deal with that part first.
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::max (0, num), length - start);
}

// Raw frames fill every channel of the destination from [start, start + num):
// no earlier shifts apply there, and no channel stands for the other.
void prepareRawDestination (VlacSampleBuffer& destination, int start, int num)
{
    destination.setUseOneChannelForBoth (destination.getNumChannels() == 1);
    destination.removeNormalisationRanges ({ start, start + num });
}

} // namespace

//==============================================================================
juce::int64 VlacReadState::getLengthInSamples() const noexcept
{
    // Counts whole blocks, so the padding of a partial last block belongs to the length. Raw and
    // invalid headers give 0, which makes read() answer with silence.
    return header->isValid() && ! header->isRaw() ? header->getNumBlocks() * VlacConstants::blockSize : 0;
}

void VlacReadState::useMappedBytes (const void* data, size_t size, juce::int64 fileStart)
{
    // This is called before mapped reads, so an unchanged mapping must leave the decoder's
    // position alone; otherwise each consecutive read would have to seek again. The file start is
    // compared too, because a new mapping can land at the same address with the same size.
    if (mappedBytes.has_value() && mappedBytes->getData() == data && mappedBytes->getDataSize() == size
        && streamBase == fileStart)
        return;

    mappedBytes.reset();
    // The stream refers to the mapped memory without copying it, so the mapping must outlive its
    // use here. The position of -1 matches no valid start sample and forces the next read to seek.
    mappedBytes.emplace (data, size, false);
    stream = &*mappedBytes;
    streamBase = fileStart;
    decoder.setStreamPosition (-1);
}

void VlacReadState::releaseMappedBytes() noexcept
{
    // Has to run before the mapping is destroyed, as the stream points straight into it.
    stream = nullptr;
    mappedBytes.reset();
    decoder.setStreamPosition (-1);
}

bool VlacReadState::seek (juce::int64 startSample)
{
    // The decoder stands exactly where the request begins, so the stream is already in place and
    // decoding simply goes on.
    if (decoder.getStreamPosition() == startSample)
        return true;

    const auto block = startSample / VlacConstants::blockSize;
    // Block positions count from the start of the file, stream positions from streamBase. With a
    // base of 8192, a block at file position 10000 is found at 1808. An index outside the table
    // gives -1 and ends up negative, which the test below refuses.
    const auto position = header->getBlockPosition (block) - streamBase;
    const auto total = stream->getTotalLength();

    if (position < 0 || (total >= 0 && position > total) || ! stream->setPosition (position))
    {
        decoder.setStreamPosition (-1);
        return false;
    }

    // Only block starts can be reached directly. For sample 10000 the decoder is put at 8192, the
    // start of block 2, and the remaining 1808 samples are left to decode, which is given the
    // start sample itself.
    decoder.setStreamPosition (block * VlacConstants::blockSize);
    return true;
}

void VlacReadState::read (VlacSampleBuffer& destination, int destStart, juce::int64 startSample, int num)
{
    // The request is cut to the room in the destination first, so that the parts cleared and
    // decoded below stay inside the buffer.
    num = std::min (num, destination.getNumSamples() - destStart);

    if (num <= 0 || destStart < 0)
        return;

    if (startSample < 0)
    {
        const auto lead = (int) std::min ((juce::int64) num, -startSample);
        destination.clear (destStart, lead);
        destStart += lead;
        num -= lead;
        startSample = 0;
    }

    const auto avail = availableSamples (getLengthInSamples(), startSample, num);
    // Silence after the end is written before decoding, so it is there even when the request lies
    // wholly past the end.
    destination.clear (destStart + avail, num - avail);

    if (avail <= 0)
        return;

    // The stream is null while nothing is mapped. That case and a failed seek both give silence,
    // so no old samples remain in the destination.
    if (stream == nullptr || ! seek (startSample))
    {
        destination.clear (destStart, avail);
        return;
    }

    const auto stereo = header->getNumChannels() == 2;
    decoder.setVersion (header->version);
    markChannelData (destination);

    if (destStart == 0)
    {
        // decode takes no destination offset, so only a read to the front of the buffer can go
        // there directly. Any other is decoded into a temporary buffer and copied, at the price of
        // an allocation.
        decoder.decode (destination, stereo, *stream, startSample, avail);
        return;
    }

    // There are no more channels than both sides have: a mono file or a mono destination needs
    // only one.
    VlacSampleBuffer temp (destination.isFloatingPoint(), std::min (destination.getNumChannels(), header->getNumChannels()), avail);
    decoder.decode (temp, stereo, *stream, startSample, avail);
    destination.copyFrom (temp, destStart, 0, avail);
}

void VlacReadState::readChannels (void* left, void* right, bool asFloat, juce::int64 startSample, int num)
{
    if (left == nullptr && right == nullptr)
        return;

    // A missing left channel is decoded into scratch memory.
    if (left == nullptr)
    {
        // The scratch memory only grows, so repeated reads of the same size allocate once. Its
        // contents are never used afterwards.
        if (scratchSize < num)
        {
            scratch.allocate ((size_t) num, false);
            scratchSize = num;
        }

        left = scratch.get();
    }

    // The view wraps the caller's memory, so what read() writes lands in the output channels
    // directly.
    auto view = asFloat ? VlacSampleBuffer (static_cast<float*> (left), static_cast<float*> (right), num)
                        : VlacSampleBuffer (static_cast<int16_t*> (left), static_cast<int16_t*> (right), num);
    read (view, 0, startSample, num);
}

void VlacReadState::markChannelData (VlacSampleBuffer& destination) const noexcept
{
    // Either side being mono is enough: then one channel carries the data for both.
    destination.setUseOneChannelForBoth (destination.getNumChannels() == 1 || header->getNumChannels() == 1);
}

//==============================================================================
VantorLosslessAudioFormatReader::VantorLosslessAudioFormatReader (juce::InputStream* in)
    : juce::AudioFormatReader (in, "VLAC")
{
    // The base class owns the input stream; the state only borrows it.
    state.stream = input;

    auto fileHeader = std::make_shared<VlacHeader>();

    // Without a stream the header keeps its defaults, whose zero flags mean no channels, and the
    // reader is an empty one.
    if (input != nullptr)
        fileHeader->read (*input);

    state.header = std::move (fileHeader);
    const auto& header = state.getHeader();
    sampleRate = header.getSampleRate();
    bitsPerSample = (unsigned int) header.getBitsPerSample();
    numChannels = (unsigned int) header.getNumChannels();
    usesFloatingPointData = true;

    if (header.isRaw())
    {
        const auto total = input != nullptr ? input->getTotalLength() : -1;
        // The version byte is not audio, and a frame takes two bytes per channel: 4001 bytes in
        // stereo are 4000 / 2 / 2 = 1000 frames. An incomplete last frame is dropped by the
        // division. A raw header has one or two channels, so the divisor is not zero.
        lengthInSamples = total > 0 ? (total - 1) / (juce::int64) numChannels / 2 : 0;
    }
    else
    {
        lengthInSamples = state.getLengthInSamples();
    }

    // Comes after the header is read: the stream then stands just behind it, which fits a decoder
    // at position 0 when the first block has offset 0, and a first read from sample 0 needs no
    // seek.
    state.decoder.reset();
    state.decoder.setVersion (header.version);
}

void VantorLosslessAudioFormatReader::setFloatOutput (bool enabled) noexcept
{
    // Both fields must change together. The first decides how this reader writes its output, the
    // second is what callers and section readers go by to know the size of a sample.
    state.floatOutput = enabled;
    usesFloatingPointData = enabled;
}

bool VantorLosslessAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                   juce::int64 startSampleInFile, int numSamples)
{
    if (numSamples <= 0 || numChannels == 0)
        return true;

    const Outputs out (destChannels, numDestChannels, startOffsetInDestBuffer, state.floatOutput);

    // A mono file is written to the first output only; the second is passed on as null.
    if (isRaw())
        return readRaw (out.channels[0], numChannels == 2 ? out.channels[1] : nullptr, out.asFloat, startSampleInFile, numSamples);

    state.readChannels (out.channels[0], numChannels == 2 ? out.channels[1] : nullptr, out.asFloat, startSampleInFile, numSamples);
    return true;
}

bool VantorLosslessAudioFormatReader::readIntoSampleBuffer (VlacSampleBuffer& destination, int destStart,
                                                            juce::int64 startSample, int num)
{
    num = std::min (num, destination.getNumSamples() - destStart);

    if (num <= 0 || destStart < 0)
        return true;

    // Without channels nothing can be read, so the destination is silenced and the failure
    // reported, whereas an empty request above counts as success.
    if (numChannels == 0)
    {
        destination.clear (destStart, num);
        return false;
    }

    if (isRaw())
    {
        // Raw samples carry no shifts, so any left for this range by an earlier read must be
        // removed, or they would be applied to the new data.
        prepareRawDestination (destination, destStart, num);
        return readRaw (destination.getWritePointer (0, destStart), destination.getWritePointer (1, destStart),
                        destination.isFloatingPoint(), startSample, num);
    }

    state.read (destination, destStart, startSample, num);
    return true;
}


bool VantorLosslessAudioFormatReader::readRaw (void* left, void* right, bool asFloat, juce::int64 startSample, int num)
{
    if (startSample < 0)
    {
        // For a start of -100 and 300 samples, the first 100 are silence and the remaining 200 are
        // read from frame 0 to the advanced pointers.
        const auto lead = (int) std::min ((juce::int64) num, -startSample);
        clearOutput (left, asFloat, lead);
        clearOutput (right, asFloat, lead);
        left = advanced (left, asFloat, lead);
        right = advanced (right, asFloat, lead);
        num -= lead;
        startSample = 0;
    }

    const auto avail = availableSamples (lengthInSamples, startSample, num);
    clearOutput (advanced (left, asFloat, avail), asFloat, num - avail);
    clearOutput (advanced (right, asFloat, avail), asFloat, num - avail);

    if (avail <= 0)
        return true;

    const auto channels = (int) numChannels;
    const auto frameBytes = 2 * channels;

    // The 1 skips the version byte: stereo frame 1000 begins at byte 4001.
    if (! input->setPosition (1 + startSample * frameBytes))
    {
        clearOutput (left, asFloat, avail);
        clearOutput (right, asFloat, avail);
        return true;
    }

    uint8_t bytes[rawChunkBytes];
    // 1440 stereo or 2880 mono frames. Both frame sizes divide the buffer evenly, so a piece never
    // ends inside a frame.
    const auto framesPerChunk = rawChunkBytes / frameBytes;

    for (int done = 0; done < avail;)
    {
        const auto frames = std::min (framesPerChunk, avail - done);
        const auto wanted = frames * frameBytes;
        // A stream may report an error as a negative count. Taken as 0, it makes the whole piece
        // silent instead of moving the memset below in front of the buffer.
        const auto got = std::max (0, input->read (bytes, wanted));

        // A short read is completed with zeros.
        std::memset (bytes + got, 0, (size_t) (wanted - got));

        deinterleave (bytes, channels, frames, advanced (left, asFloat, done), advanced (right, asFloat, done), asFloat);
        done += frames;
    }

    return true;
}

//==============================================================================
VlacMemoryMappedAudioFormatReader::VlacMemoryMappedAudioFormatReader (juce::FileInputStream* stream)
    : VlacMemoryMappedAudioFormatReader (stream->getFile(), std::make_unique<VantorLosslessAudioFormatReader> (stream))
{
}

// The temporary reader has parsed the header and is needed only during construction; it may own
// the stream whose File f refers to, so it has to live until the base class has its copy. Raw
// audio starts at byte 1, VLAC blocks after the header. The frame size matters for raw files,
// where the base class turns sample positions into addresses; std::max keeps it above zero for an
// invalid header.
VlacMemoryMappedAudioFormatReader::VlacMemoryMappedAudioFormatReader (const juce::File& f,
                                                                      std::unique_ptr<VantorLosslessAudioFormatReader> details)
    : juce::MemoryMappedAudioFormatReader (f, *details,
                                           details->isRaw() ? 1 : details->getHeader().headerSize,
                                           f.getSize() - (details->isRaw() ? 1 : details->getHeader().headerSize),
                                           2 * std::max (1, (int) details->numChannels))
{
    // Held as shared and const, so that every state made by createReadState can use the same block
    // table without copying it.
    state.header = std::make_shared<const VlacHeader> (details->getHeader());
    state.decoder.reset();
    state.decoder.setVersion (getHeader().version);
    state.decoder.setStreamPosition (-1);
}

// Makes a state with its own decoder and position but the shared header. It has no byte source
// yet: the reads done through it attach the current mapping. Raw files need no decoder and get
// null.
std::unique_ptr<VlacReadState> VlacMemoryMappedAudioFormatReader::createReadState() const
{
    if (isRaw())
        return nullptr;

    // A new decoder is reset already (its buffers zeroed, at position 0).
    auto s = std::make_unique<VlacReadState>();
    s->header = state.header;
    s->decoder.setVersion (getHeader().version);
    s->decoder.setStreamPosition (-1);
    return s;
}

void VlacMemoryMappedAudioFormatReader::setFloatOutput (bool enabled) noexcept
{
    state.floatOutput = enabled;
    usesFloatingPointData = enabled;
}

bool VlacMemoryMappedAudioFormatReader::mapSectionOfFile (juce::Range<juce::int64> samplesToMap)
{
    if (isRaw())
        return numChannels > 0 && juce::MemoryMappedAudioFormatReader::mapSectionOfFile (samplesToMap);

    // Any earlier mapping goes first.
    state.releaseMappedBytes();
    // The state's stream is gone by now, so nothing in it points at the memory being unmapped.
    // States made by createReadState are switched to the new mapping by their next read.
    map.reset();
    mappedSection = {};

    const auto& header = getHeader();
    const auto numBlocks = header.getNumBlocks();
    const auto fileSize = file.getSize();

    if (numBlocks == 0 || numChannels == 0)
        return false;

    // For samples 5000 to 9000 the first block is 1 and the end block 9000 / 4096 + 1 = 3, so
    // blocks 1 and 2 are mapped and samples 4096 to 12288 are covered. An end right on a block
    // boundary maps one block more than it needs.
    const auto firstBlock = juce::jlimit ((juce::int64) 0, numBlocks - 1, samplesToMap.getStart() / VlacConstants::blockSize);
    const auto endBlock = std::max ((juce::int64) 0, samplesToMap.getEnd()) / VlacConstants::blockSize + 1;
    // The last block has no successor in the table whose offset could mark its end, so the end of
    // the file does.
    const auto toFileEnd = samplesToMap.getEnd() >= lengthInSamples || endBlock >= numBlocks;

    const auto mapStart = header.getBlockPosition (firstBlock);
    const auto mapEnd = toFileEnd ? fileSize : header.getBlockPosition (endBlock);

    // The offsets come from the file and need not ascend or stay within it, so a range that is
    // empty, reversed or too long is refused before mapping.
    if (mapStart < header.headerSize || mapStart >= mapEnd || mapEnd > fileSize)
        return false;

    map = std::make_unique<juce::MemoryMappedFile> (file, juce::Range<juce::int64> (mapStart, mapEnd),
                                                    juce::MemoryMappedFile::readOnly);

    if (map->getData() == nullptr || map->getSize() == 0)
    {
        map.reset();
        return false;
    }

    // Recorded only once the mapping has succeeded; until then the section is empty. The base
    // passed on is the start of the range really mapped, not mapStart, because the system maps
    // whole pages and JUCE may move the start down to a page boundary.
    mappedSection = { firstBlock * VlacConstants::blockSize,
                      toFileEnd ? lengthInSamples : endBlock * VlacConstants::blockSize };
    state.useMappedBytes (map->getData(), map->getSize(), map->getRange().getStart());
    return true;
}

bool VlacMemoryMappedAudioFormatReader::coversSection (juce::int64 startSample, int num) const noexcept
{
    // Without a mapping nothing is covered, so reads of existing samples fail instead of touching
    // unmapped memory.
    return map != nullptr && mappedSection.getStart() <= startSample && startSample + num <= mappedSection.getEnd();
}

bool VlacMemoryMappedAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                     juce::int64 startSampleInFile, int numSamples)
{
    return readSamplesThrough (state, destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
}

bool VlacMemoryMappedAudioFormatReader::readSamplesThrough (VlacReadState& readState, int* const* destChannels, int numDestChannels,
                                                            int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples)
{
    if (numSamples <= 0 || numChannels == 0)
        return true;

    // The output mode is this reader's, whoever reads.
    const Outputs out (destChannels, numDestChannels, startOffsetInDestBuffer, state.floatOutput);
    // With start -100, 300 samples and a length of 150: lead is 100, avail is 150 and the last 50
    // are silence.
    const auto start = std::max ((juce::int64) 0, startSampleInFile);
    const auto lead = (int) std::min ((juce::int64) numSamples, start - startSampleInFile);
    const auto avail = availableSamples (lengthInSamples, start, numSamples - lead);

    // Silence alone needs no mapping, so a request wholly outside the file succeeds even when
    // nothing is mapped.
    if (avail > 0 && ! coversSection (start, avail))
        return false;

    if (isRaw())
    {
        out.clear (0, lead);
        out.clear (lead + avail, numSamples - lead - avail);

        // Raw frames are unpacked straight from the mapped memory; readState is not used, which is
        // why it does not matter whose it is.
        if (avail > 0)
            deinterleave (static_cast<const uint8_t*> (sampleToPointer (start)), (int) numChannels, avail,
                          advanced (out.channels[0], out.asFloat, lead),
                          numChannels == 2 ? advanced (out.channels[1], out.asFloat, lead) : nullptr, out.asFloat);

        return true;
    }

    // Done on each read, so that a state made before a later mapSectionOfFile moves to the new
    // mapping. When map is null here there are no samples to decode, and the read below only
    // clears.
    if (map != nullptr)
        readState.useMappedBytes (map->getData(), map->getSize(), map->getRange().getStart());

    // Gets the original start, negative or not, since VlacReadState::read clears both outer parts
    // itself.
    readState.readChannels (out.channels[0], numChannels == 2 ? out.channels[1] : nullptr, out.asFloat, startSampleInFile, numSamples);
    return true;
}

bool VlacMemoryMappedAudioFormatReader::readIntoSampleBuffer (VlacSampleBuffer& destination, int destStart,
                                                              juce::int64 startSample, int num)
{
    return readIntoSampleBufferThrough (state, destination, destStart, startSample, num);
}

bool VlacMemoryMappedAudioFormatReader::readIntoSampleBufferThrough (VlacReadState& readState, VlacSampleBuffer& destination,
                                                                     int destStart, juce::int64 startSample, int num)
{
    num = std::min (num, destination.getNumSamples() - destStart);

    if (num <= 0 || destStart < 0)
        return true;

    const auto avail = availableSamples (lengthInSamples, std::max ((juce::int64) 0, startSample), num);

    // A negative start is refused here, unlike in readSamplesThrough, so section readers clear
    // that part before calling. The whole range is silenced on failure.
    if (numChannels == 0 || startSample < 0 || (avail > 0 && ! coversSection (startSample, avail)))
    {
        destination.clear (destStart, num);
        return false;
    }

    if (isRaw())
    {
        destination.clear (destStart + avail, num - avail);
        // Only the frames about to be written lose their earlier shifts; the silent tail has been
        // handled by clear.
        prepareRawDestination (destination, destStart, avail);

        if (avail > 0)
            deinterleave (static_cast<const uint8_t*> (sampleToPointer (startSample)), (int) numChannels, avail,
                          destination.getWritePointer (0, destStart), destination.getWritePointer (1, destStart),
                          destination.isFloatingPoint());

        return true;
    }

    if (map != nullptr)
        readState.useMappedBytes (map->getData(), map->getSize(), map->getRange().getStart());

    readState.read (destination, destStart, startSample, num);
    return true;
}

void VlacMemoryMappedAudioFormatReader::getSample (juce::int64, float* result) const noexcept
{
    // The position is ignored and each channel reports 0; samples are obtained through the read
    // methods.
    for (unsigned int c = 0; c < numChannels; ++c)
        result[c] = 0.0f;
}

//==============================================================================
VlacSubSectionReader::VlacSubSectionReader (VantorLosslessAudioFormatReader* s, juce::int64 sectionStart, juce::int64 length)
    : VlacSubSectionReader (s, s, nullptr, sectionStart, length)
{
}

VlacSubSectionReader::VlacSubSectionReader (VlacMemoryMappedAudioFormatReader* s, juce::int64 sectionStart, juce::int64 length)
    : VlacSubSectionReader (s, nullptr, s, sectionStart, length)
{
}

// Both public constructors end here, with source and one of the typed pointers naming the same
// reader and the other null. The base class gets no stream, as all data comes through the source.
// Only mapped VLAC files call for an own state; raw ones have no decoding position to keep apart.
VlacSubSectionReader::VlacSubSectionReader (juce::AudioFormatReader* s, VantorLosslessAudioFormatReader* streamReader,
                                            VlacMemoryMappedAudioFormatReader* mappedReader,
                                            juce::int64 sectionStart, juce::int64 length)
    : juce::AudioFormatReader (nullptr, sectionFormatName()),
      source (s),
      streamSource (streamReader),
      mappedSource (mappedReader),
      start (std::max ((juce::int64) 0, sectionStart)),
      wantsOwnState (mappedSource != nullptr && ! mappedSource->isRaw())
{
    if (source != nullptr)
    {
        sampleRate = source->sampleRate;
        bitsPerSample = source->bitsPerSample;
        numChannels = source->numChannels;
        usesFloatingPointData = source->usesFloatingPointData;
        // A section of 4000 samples from 9000 in a source of 10000 is cut to 1000. One that starts
        // past the end, or has a negative length, becomes empty.
        lengthInSamples = juce::jlimit ((juce::int64) 0, std::max ((juce::int64) 0, source->lengthInSamples - start), length);
    }
}

void VlacSubSectionReader::prepareOwnState()
{
    // Made at most once per section. The flag is stored after the pointer with release order, so a
    // thread that sees it set through an acquire load also sees the finished state.
    if (wantsOwnState && ownState == nullptr)
    {
        ownState = mappedSource->createReadState();
        ownStateMade.store (true, std::memory_order_release);
    }
}

VlacReadState& VlacSubSectionReader::getOwnState()
{
    // Call only when wantsOwnState is true, as the pointer stays null otherwise. If
    // prepareOwnState has not run before, the first read pays for the allocation.
    prepareOwnState();
    return *ownState;
}

bool VlacSubSectionReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                        juce::int64 startSampleInFile, int numSamples)
{
    if (source == nullptr || numSamples <= 0)
        return true;

    // The source's current output mode decides the size of a sample.
    const Outputs out (destChannels, numDestChannels, startOffsetInDestBuffer, source->usesFloatingPointData);
    auto lead = 0;

    if (startSampleInFile < 0)
    {
        lead = (int) std::min ((juce::int64) numSamples, -startSampleInFile);
        out.clear (0, lead);
        startSampleInFile = 0;
    }

    // The limit is the section's length, not the source's: samples the source holds beyond the
    // section come out as silence.
    const auto avail = availableSamples (lengthInSamples, startSampleInFile, numSamples - lead);
    out.clear (lead + avail, numSamples - lead - avail);

    if (avail <= 0)
        return true;

    // With a state of its own, the section continues from its last position even when other
    // sections of the same file are read in between. Raw and streamed sources are read through the
    // source itself, which then moves its own position.
    if (wantsOwnState)
        return mappedSource->readSamplesThrough (getOwnState(), destChannels, numDestChannels, startOffsetInDestBuffer + lead,
                                                 start + startSampleInFile, avail);

    return source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer + lead,
                                start + startSampleInFile, avail);
}

void VlacSubSectionReader::readMaxLevels (juce::int64 startSample, juce::int64 numSamples,
                                          juce::Range<float>* results, int numChannelsToRead)
{
    startSample = std::max ((juce::int64) 0, startSample);
    // Limits the range to the section, since the zeros read outside it would otherwise widen the
    // result: samples between 0.2 and 0.5 would report a minimum of 0.
    numSamples = juce::jlimit ((juce::int64) 0, std::max ((juce::int64) 0, lengthInSamples - startSample), numSamples);

    if (source == nullptr || numSamples == 0)
    {
        for (int c = 0; c < numChannelsToRead; ++c)
            results[c] = {};

        return;
    }

    // The base class fetches the samples through this reader's virtual readSamples, so start and
    // length of the section apply here as well.
    juce::AudioFormatReader::readMaxLevels (startSample, numSamples, results, numChannelsToRead);
}

bool VlacSubSectionReader::readIntoSampleBuffer (VlacSampleBuffer& destination, int startInDestination, int numSamples,
                                                 juce::int64 startInSection)
{
    // A start outside the buffer is moved to its nearer end, and the count is then cut to the room
    // left from there.
    startInDestination = juce::jlimit (0, destination.getNumSamples(), startInDestination);
    numSamples = std::min (numSamples, destination.getNumSamples() - startInDestination);

    if (numSamples <= 0)
        return true;

    // Cleared here because the mapped reader refuses negative starts, and because start +
    // startInSection would otherwise reach samples before the section.
    if (startInSection < 0)
    {
        const auto lead = (int) std::min ((juce::int64) numSamples, -startInSection);
        destination.clear (startInDestination, lead);
        startInDestination += lead;
        numSamples -= lead;
        startInSection = 0;
    }

    const auto avail = availableSamples (lengthInSamples, startInSection, numSamples);
    destination.clear (startInDestination + avail, numSamples - avail);

    bool ok = true;

    if (avail > 0)
    {
        if (streamSource != nullptr)
            ok = streamSource->readIntoSampleBuffer (destination, startInDestination, start + startInSection, avail);
        else if (mappedSource != nullptr)
            ok = mappedSource->readIntoSampleBufferThrough (wantsOwnState ? getOwnState() : mappedSource->state, destination,
                                                            startInDestination, start + startInSection, avail);
        else
            ok = false;

        // The source may have failed without writing, so the range is cleared to leave no old
        // samples behind the false result.
        if (! ok)
            destination.clear (startInDestination, avail);
    }

    return ok;
}

} // namespace vlac
