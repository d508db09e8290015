#pragma once

// zstd data through JUCE's stream interfaces. ZstdOutputStream compresses
// what is written to it into a running frame and passes the compressed bytes
// on to the stream it wraps; flush() ends the frame (the next write starts a
// new one). ZstdInputStream decompresses the frames of the stream it wraps.
// Frames written here carry no content size, so the block compressor cannot
// expand them; neither stream uses a dictionary. zstd failures in write() and
// read() are thrown as a juce::String holding zstd's error name.
//
// Threads: any; a stream and the stream it wraps are used by one thread at a
// time.

#include <juce_core/juce_core.h>

#include <memory>

namespace zstd
{

class ZstdOutputStream : public juce::OutputStream
{
public:
    // Takes ownership of the destination. The owner calls flush() before
    // deleting the stream: the destructor does not end an open frame.
    explicit ZstdOutputStream (juce::OutputStream* destination, int compressionLevel = 19);
    ~ZstdOutputStream() override;

    // Ends the current frame and passes its closing bytes on. Does not flush
    // the destination.
    void flush() override;

    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override;

    bool write (const void* data, size_t numBytes) override;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (ZstdOutputStream)
};

class ZstdInputStream : public juce::InputStream
{
public:
    // Takes ownership of the source.
    explicit ZstdInputStream (juce::InputStream* source);
    ~ZstdInputStream() override;

    // The decompressed length is not known in advance: -1.
    juce::int64 getTotalLength() override;

    // True once the source is exhausted and every decompressed byte was read.
    bool isExhausted() override;

    int read (void* destBuffer, int maxBytesToRead) override;

    // The position in the compressed source.
    juce::int64 getPosition() override;
    bool setPosition (juce::int64) override { return false; }

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (ZstdInputStream)
};

} // namespace zstd
