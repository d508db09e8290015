/*
 * Wraps zstd's streaming calls, with a context, two fixed buffers and the owned inner stream held
 * in each Pimpl. When writing, bytes are copied into the input buffer, compressed, and handed to
 * the destination before the output buffer is reused. Each write also flushes the compressor, so
 * many tiny writes cost compression ratio, but only flush() closes the frame. When reading,
 * decoded bytes left over from the last round are served first, then the decoder runs on, and the
 * source is read only when neither can supply more.
 */
#include "core/compression/ZstdStreams.h"

#include <zstd.h>

#include <cstring>
#include <new>

namespace zstd
{

// zstd returns sizes and error codes in the same size_t, so a result must pass through here before
// it is used as a count.
static void throwIfError (size_t code)
{
    if (ZSTD_isError (code))
        throw juce::String (ZSTD_getErrorName (code));
}

//==============================================================================
struct ZstdOutputStream::Pimpl
{
    Pimpl (juce::OutputStream* dest, int level)
        : outputCapacity (ZSTD_CStreamOutSize()),
          inputCapacity (ZSTD_CStreamInSize()),
          output (outputCapacity),
          input (inputCapacity),
          destination (dest),
          context (ZSTD_createCCtx())
    {
        // The destination member already owns the stream at this point, so throwing deletes it.
        if (context == nullptr)
            throw std::bad_alloc();

        ZSTD_CCtx_setParameter (context, ZSTD_c_compressionLevel, level);
        outDesc = { output.get(), outputCapacity, 0 };
        inDesc = { input.get(), 0, 0 };
    }

    ~Pimpl()
    {
        ZSTD_freeCCtx (context);
        context = nullptr;

        if (destination != nullptr)
            destination->flush();

        destination.reset();
    }

    bool passOn()
    {
        if (outDesc.pos == 0)
            return true;

        const auto ok = destination->write (output.get(), outDesc.pos);
        // Reset even when the write failed: those bytes are dropped and only the returned false
        // tells of them.
        outDesc.pos = 0;
        return ok;
    }

    bool write (const void* data, size_t numBytes)
    {
        bool ok = true;
        size_t offset = 0;

        // An empty write opens no frame, so a flush() after it has nothing to end.
        if (numBytes > 0)
            frameOpen = true;

        // The bytes go through the input buffer in pieces that fit it.
        while (offset < numBytes)
        {
            // With an inputCapacity of 131072, for example, 300000 bytes go through as 131072,
            // 131072 and 37856.
            const auto chunk = juce::jmin (numBytes - offset, inputCapacity);
            std::memcpy (input.get(), static_cast<const char*> (data) + offset, chunk);
            inDesc = { input.get(), chunk, 0 };

            // One call may stop with input left over because the output buffer is full, hence the
            // loop until the chunk is consumed.
            while (inDesc.pos < inDesc.size)
            {
                outDesc.pos = 0;
                throwIfError (ZSTD_compressStream (context, &outDesc, &inDesc));
                // passOn() stands first so that later output is still offered to the destination
                // after a failure, while ok stays false.
                ok = passOn() && ok;
            }

            offset += chunk;
        }

        // Everything written so far leaves the compressor as complete blocks;
        // repeated while zstd reports bytes still pending.
        for (;;)
        {
            outDesc.pos = 0;
            const auto pending = ZSTD_flushStream (context, &outDesc);
            throwIfError (pending);
            ok = passOn() && ok;

            if (pending == 0)
                break;
        }

        return ok;
    }

    void endFrame()
    {
        if (! frameOpen)
            return;

        // Cleared before the loop, so a second flush() without a write between adds no empty
        // frame.
        frameOpen = false;

        for (;;)
        {
            outDesc.pos = 0;
            const auto pending = ZSTD_endStream (context, &outDesc);

            // An error code is not zero, so without this exit the loop would take it for pending
            // bytes.
            if (ZSTD_isError (pending))
                break;

            passOn();

            if (pending == 0)
                break;
        }
    }

    // Members are initialised in declaration order: the capacities must stay above the buffers
    // sized from them.
    const size_t outputCapacity;
    const size_t inputCapacity;
    juce::HeapBlock<char> output;
    juce::HeapBlock<char> input;
    ZSTD_inBuffer inDesc {};
    ZSTD_outBuffer outDesc {};
    std::unique_ptr<juce::OutputStream> destination;
    ZSTD_CCtx* context = nullptr;
    bool frameOpen = false;
};

ZstdOutputStream::ZstdOutputStream (juce::OutputStream* destination, int compressionLevel)
    : pimpl (std::make_unique<Pimpl> (destination, compressionLevel))
{
}

// Defaulted here, where Pimpl is complete, as unique_ptr needs that to delete it.
ZstdOutputStream::~ZstdOutputStream() = default;

void ZstdOutputStream::flush()
{
    pimpl->endFrame();
}

juce::int64 ZstdOutputStream::getPosition()
{
    // Counts compressed bytes in the destination, not the bytes given to write().
    return pimpl->destination->getPosition();
}

bool ZstdOutputStream::write (const void* data, size_t numBytes)
{
    return pimpl->write (data, numBytes);
}

//==============================================================================
struct ZstdInputStream::Pimpl
{
    explicit Pimpl (juce::InputStream* src)
        : inputCapacity (ZSTD_DStreamInSize()),
          outputCapacity (ZSTD_DStreamOutSize()),
          input (inputCapacity),
          output (outputCapacity),
          context (ZSTD_createDCtx()),
          source (src)
    {
        if (context == nullptr)
            throw std::bad_alloc();

        inDesc = { input.get(), 0, 0 };
        outDesc = { output.get(), outputCapacity, 0 };
    }

    ~Pimpl()
    {
        ZSTD_freeDCtx (context);
        source.reset();
    }

    int read (void* dest, int maxBytes)
    {
        int copied = 0;

        while (copied < maxBytes)
        {
            if (readPosition < outDesc.pos)
            {
                const auto n = (int) juce::jmin ((size_t) (maxBytes - copied), outDesc.pos - readPosition);
                std::memcpy (static_cast<char*> (dest) + copied, output.get() + readPosition, (size_t) n);
                readPosition += (size_t) n;
                copied += n;
                continue;
            }

            // After a full output buffer the decoder runs again without new input, since the
            // source may have ended while decoded bytes are still inside zstd.
            if (inDesc.pos >= inDesc.size && ! decoderMayHoldMore)
            {
                const auto numRead = source->read (input.get(), (int) inputCapacity);

                if (numRead <= 0)
                    break;

                inDesc = { input.get(), (size_t) numRead, 0 };
            }

            // Only reached once readPosition has caught up with outDesc.pos, so no unread byte is
            // overwritten.
            outDesc.pos = 0;
            readPosition = 0;
            throwIfError (ZSTD_decompressStream (context, &outDesc, &inDesc));

            // A full output buffer means zstd may hold more decoded bytes.
            decoderMayHoldMore = outDesc.pos == outDesc.size;
        }

        return copied;
    }

    bool isExhausted()
    {
        return readPosition >= outDesc.pos
            && inDesc.pos >= inDesc.size
            && ! decoderMayHoldMore
            && source->isExhausted();
    }

    const size_t inputCapacity;
    const size_t outputCapacity;
    juce::HeapBlock<char> input;
    juce::HeapBlock<char> output;
    ZSTD_DCtx* context = nullptr;
    ZSTD_inBuffer inDesc {};
    ZSTD_outBuffer outDesc {};
    std::unique_ptr<juce::InputStream> source;
    size_t readPosition = 0;
    bool decoderMayHoldMore = false;
};

ZstdInputStream::ZstdInputStream (juce::InputStream* source)
    : pimpl (std::make_unique<Pimpl> (source))
{
}

ZstdInputStream::~ZstdInputStream() = default;

juce::int64 ZstdInputStream::getTotalLength()
{
    return -1;
}

bool ZstdInputStream::isExhausted()
{
    return pimpl->isExhausted();
}

int ZstdInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (destBuffer == nullptr || maxBytesToRead <= 0)
        return 0;

    return pimpl->read (destBuffer, maxBytesToRead);
}

juce::int64 ZstdInputStream::getPosition()
{
    return pimpl->source->getPosition();
}

} // namespace zstd
