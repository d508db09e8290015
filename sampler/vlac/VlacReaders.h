#pragma once

#include <atomic>

// The readers of VLAC files behind JUCE's reader interface:
//
//   VantorLosslessAudioFormatReader     any input stream
//   VlacMemoryMappedAudioFormatReader   a memory-mapped file; reads only
//                                       within the section mapped last
//   VlacSubSectionReader                one sample stored inside a monolith
//                                       file, as a reader of its own
//
// Reported properties: the header's sample rate (44100 for raw files), 16
// bits (24 when the header says the source was 24-bit), its channels, a
// length of block count x 4096 (raw: (stream length - 1) / channels / 2),
// floating-point data. An invalid header gives no channels and no length.
//
// Output modes: floats (the default) or, after setFloatOutput (false),
// 16-bit values written into the destination channel memory. Reads into a
// VlacSampleBuffer (readIntoSampleBuffer) take the buffer's own kind and keep
// the normalisation shifts of 16-bit data.
//
// A stereo file read with one destination channel delivers channel 0 (the
// channel-1 blocks are decoded and dropped); a mono file fills the first
// channel. Reads past the end of a file or section are completed with
// silence, and so is anything the decoder finds corrupt.
//
// Threads: a stream or memory-mapped reader is used by one thread at a time,
// and so are the sub-section readers over a stream reader (they read through
// its stream and decoder). Sub-section readers over a memory-mapped reader
// decode with a decoder of their own (made by their first read) and only
// read the shared mapping and header, so each may be used on its own
// thread (one at a time per reader), as long as the source is
// neither remapped nor switched to another output mode meanwhile (the
// monoliths map their files once, before any sound reads). Reads allocate
// small temporaries and may wait for the disk: loading and message threads
// only, never the audio thread.

#include "sampler/vlac/VlacDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace vlac
{

// The reading side of the stream and the memory-mapped reader (and of the
// sub-section readers over a mapped file): the stream, the header, the
// decoder and the output mode.
struct VlacReadState
{
    // Decodes [startSample, startSample + num) of the file into the
    // destination from position destStart; samples beyond the file (or not
    // decodable) are silent.
    void read (VlacSampleBuffer& destination, int destStart, juce::int64 startSample, int num);

    // The same into one or two channel pointers (floats or 16-bit values);
    // the right one is null for a mono file or when not wanted.
    void readChannels (void* left, void* right, bool asFloat, juce::int64 startSample, int num);

    juce::int64 getLengthInSamples() const noexcept;

    // Reads from mapped bytes of the file that start at fileStart; other
    // bytes than last time make the next read seek.
    void useMappedBytes (const void* data, size_t size, juce::int64 fileStart);
    void releaseMappedBytes() noexcept;

    const VlacHeader& getHeader() const noexcept { return *header; }

    juce::InputStream* stream = nullptr;

    // The file position of the stream's first byte (a mapped section starts
    // inside the file).
    juce::int64 streamBase = 0;

    // Read-only once set; shared with the sub-section readers of a mapped file.
    std::shared_ptr<const VlacHeader> header = std::make_shared<const VlacHeader>();
    VlacDecoder decoder;
    bool floatOutput = true;

private:
    bool seek (juce::int64 startSample);

    // Marks whether the destination holds one channel's data (a mono file or
    // destination: its channel 0 stands for both) or two.
    void markChannelData (VlacSampleBuffer& destination) const noexcept;

    juce::HeapBlock<int> scratch;
    int scratchSize = 0;
    std::optional<juce::MemoryInputStream> mappedBytes;
};

class VantorLosslessAudioFormatReader : public juce::AudioFormatReader
{
public:
    // Takes ownership of the stream.
    explicit VantorLosslessAudioFormatReader (juce::InputStream* input);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // Float output (the default) or 16-bit values in the destination memory.
    void setFloatOutput (bool enabled) noexcept;

    bool isRaw() const noexcept { return state.getHeader().isRaw(); }
    const VlacHeader& getHeader() const noexcept { return state.getHeader(); }

    // Reads [startSample, startSample + num) of the file into the buffer at
    // destStart, in the buffer's kind. Returns false when nothing could be
    // read (the span is then silent).
    bool readIntoSampleBuffer (VlacSampleBuffer& destination, int destStart, juce::int64 startSample, int num);

private:
    bool readRaw (void* left, void* right, bool asFloat, juce::int64 startSample, int num);

    VlacReadState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorLosslessAudioFormatReader)
};

class VlacMemoryMappedAudioFormatReader : public juce::MemoryMappedAudioFormatReader
{
public:
    // Reads the properties through the stream (which it deletes) and maps
    // the stream's file on request.
    explicit VlacMemoryMappedAudioFormatReader (juce::FileInputStream* stream);

    // Raw files: JUCE's mapping of the frames. VLAC files: the bytes from the
    // block holding the range's start to the block after the one holding its
    // end (or the end of the file). An empty mapping fails.
    bool mapSectionOfFile (juce::Range<juce::int64> samplesToMap) override;

    // Only within the mapped section (false and the destination untouched
    // otherwise); past the end of the file silence.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // Always 0.0 (compressed data has no single addressable sample).
    void getSample (juce::int64 sampleIndex, float* result) const noexcept override;

    void setFloatOutput (bool enabled) noexcept;

    bool isRaw() const noexcept { return state.getHeader().isRaw(); }
    const VlacHeader& getHeader() const noexcept { return state.getHeader(); }

    // As the stream reader's, within the mapped section.
    bool readIntoSampleBuffer (VlacSampleBuffer& destination, int destStart, juce::int64 startSample, int num);

private:
    friend class VlacSubSectionReader;

    VlacMemoryMappedAudioFormatReader (const juce::File& file, std::unique_ptr<VantorLosslessAudioFormatReader> details);

    bool coversSection (juce::int64 startSample, int num) const noexcept;

    // The reads, through this reader's state or a sub-section reader's own
    // (VLAC files; raw files are read from the mapping without one).
    bool readSamplesThrough (VlacReadState& readState, int* const* destChannels, int numDestChannels,
                             int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples);
    bool readIntoSampleBufferThrough (VlacReadState& readState, VlacSampleBuffer& destination, int destStart,
                                      juce::int64 startSample, int num);
    std::unique_ptr<VlacReadState> createReadState() const;

    VlacReadState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlacMemoryMappedAudioFormatReader)
};

class VlacSubSectionReader : public juce::AudioFormatReader
{
public:
    // The samples [start, start + length) of the source (the length clamped
    // to what the source holds). The source is not owned.
    VlacSubSectionReader (VantorLosslessAudioFormatReader* source, juce::int64 start, juce::int64 length);
    VlacSubSectionReader (VlacMemoryMappedAudioFormatReader* source, juce::int64 start, juce::int64 length);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // The levels of the section's samples (read through this reader).
    void readMaxLevels (juce::int64 startSample, juce::int64 numSamples,
                        juce::Range<float>* results, int numChannelsToRead) override;

    // Reads numSamples of the section from startInSection (negative: silence
    // first) into the buffer at startInDestination, in the buffer's kind.
    // A VLAC source with one channel, or a one-channel destination, marks the
    // destination as holding one channel's data (a raw mono source fills
    // both channels instead). Returns false when the source could not
    // deliver (that span is then silent).
    bool readIntoSampleBuffer (VlacSampleBuffer& destination, int startInDestination, int numSamples,
                               juce::int64 startInSection);

    // Over a mapped VLAC file a reader decodes through a state of its own
    // (some 34 kB), made by its first read: in real time that read runs on
    // the loading thread. prepareOwnState makes it ahead (off the audio
    // thread, never during a read), for reads that come from an offline
    // render's thread, which must not allocate. needsOwnState tells (from
    // any thread) whether a read would still make it.
    void prepareOwnState();
    bool needsOwnState() const noexcept { return wantsOwnState && ! ownStateMade.load (std::memory_order_acquire); }

    juce::int64 getStartInSource() const noexcept { return start; }
    juce::AudioFormatReader* getSource() const noexcept { return source; }

private:
    VlacSubSectionReader (juce::AudioFormatReader* source, VantorLosslessAudioFormatReader* streamSource,
                          VlacMemoryMappedAudioFormatReader* mappedSource, juce::int64 start, juce::int64 length);

    juce::AudioFormatReader* source;
    VantorLosslessAudioFormatReader* streamSource;
    VlacMemoryMappedAudioFormatReader* mappedSource;
    const juce::int64 start;

    // Over a mapped VLAC file: this reader's own decoding of the mapping,
    // made by the first read or prepareOwnState (a sampler opens a reader
    // for each of its sounds, most of which take their preload from another
    // sound's decode and read only once a voice streams them).
    VlacReadState& getOwnState();

    const bool wantsOwnState;
    std::unique_ptr<VlacReadState> ownState;
    std::atomic<bool> ownStateMade { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlacSubSectionReader)
};

} // namespace vlac
