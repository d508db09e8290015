/*
 * Does the byte-level work behind the compressor templates. Compressing and expanding run in three
 * steps: a writeSource overload turns the source into bytes, compressBlock or expandBlock maps
 * them to or from one zstd frame, and a createTarget overload builds the target. The block steps
 * throw a juce::String while the conversions return false, and the templates' run() turns both
 * into a failed Result. Contexts and the work buffer come from the calling instance; the list of
 * spare decompression contexts is shared by the process behind a mutex.
 */
#include "core/compression/ZCompressor.h"

#include "core/compression/CompressedValueTreeFile.h"
#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"

#include <zstd_errors.h>

#include <mutex>
#include <new>
#include <vector>

namespace zstd
{

// The digest is made from the member copy, so the caller's block may go afterwards. The level
// matters for the compression direction alone.
ZDictionary<juce::MemoryBlock>::ZDictionary (const juce::MemoryBlock& source, Direction direction, int level)
    : bytes (source.getSize(), true)
{
    if (source.getSize() > 0)
        bytes.copyFrom (source.getData(), 0, source.getSize());

    if (direction == Direction::compression)
        cdict = ZSTD_createCDict (bytes.getData(), bytes.getSize(), level);
    else
        ddict = ZSTD_createDDict (bytes.getData(), bytes.getSize());
}

ZDictionary<juce::MemoryBlock>::~ZDictionary()
{
    // The constructor set at most one of the two; zstd's free functions accept null for the other.
    ZSTD_freeCDict (cdict);
    ZSTD_freeDDict (ddict);
}

namespace detail
{

// The header's extern declarations give these three external linkage, which the templates there
// rely on; the two static ones below are used by expandBlock alone.
const char* const writingFailed = "Writing to memory failed";
const char* const creationFailed = "Creation from memory failed";
const char* const stringTargetForValue = "Can't use String as target for Value";

static const char* const unresolvedContentSize = "Can't resolve content size";
static const char* const contentSizeOutOfRange = "Content size out of range";

CCtxPtr createCompressionContext()
{
    CCtxPtr c (ZSTD_createCCtx());
    if (c == nullptr)
        throw std::bad_alloc();
    return c;
}

DCtxPtr createDecompressionContext()
{
    DCtxPtr d (ZSTD_createDCtx());
    if (d == nullptr)
        throw std::bad_alloc();
    return d;
}

namespace
{

struct SpareDecompressionContexts
{
    // Guards contexts, whose entries were all reset before they were stored.
    std::mutex lock;
    std::vector<DCtxPtr> contexts;
};

SpareDecompressionContexts& spareDecompressionContexts()
{
    // Never destroyed: compressors may go during the static destruction.
    static auto* spares = new SpareDecompressionContexts();
    return *spares;
}

} // namespace

// The inner scope releases the lock before a new context is made, so other threads do not wait for
// that allocation.
DCtxPtr takeDecompressionContext()
{
    {
        auto& spares = spareDecompressionContexts();
        const std::lock_guard<std::mutex> sl (spares.lock);

        if (! spares.contexts.empty())
        {
            auto d = std::move (spares.contexts.back());
            spares.contexts.pop_back();
            return d;
        }
    }

    return createDecompressionContext();
}

// Owns the context by value: each early return, and a full list, frees it through its deleter.
// Null arrives from a compressor that never expanded anything.
void giveBackDecompressionContext (DCtxPtr context) noexcept
{
    if (context == nullptr)
        return;

    // A new session without the last frame's parameters or dictionary.
    if (ZSTD_isError (ZSTD_DCtx_reset (context.get(), ZSTD_reset_session_and_parameters)))
        return;

    auto& spares = spareDecompressionContexts();
    const std::lock_guard<std::mutex> sl (spares.lock);

    if (spares.contexts.size() < (size_t) maxSpareDecompressionContexts)
    {
        // Growing the vector may throw, which would end the process in a noexcept function. The
        // context then stays in the parameter and is freed on return.
        try
        {
            spares.contexts.push_back (std::move (context));
        }
        catch (...)
        {
        }
    }
}

// zstd's error name, with the texts this layer has always reported for the
// codes whose wording changed between zstd versions.
static juce::String errorText (size_t code)
{
    switch (ZSTD_getErrorCode (code))
    {
        case ZSTD_error_corruption_detected: return "Corrupted block detected";
        case ZSTD_error_dstSize_tooSmall:    return "Destination buffer is too small";
        case ZSTD_error_srcSize_wrong:       return "Src size is incorrect";
        case ZSTD_error_dictionary_wrong:    return "Dictionary mismatch";
        default:                             return ZSTD_getErrorName (code);
    }
}

juce::MemoryBlock compressBlock (ZSTD_CCtx* context, ZSTD_CDict* dictionary, int level,
                                 juce::MemoryBlock& workBuffer, const juce::MemoryBlock& source)
{
    // zstd's worst-case bound, so that data that does not compress still fits.
    const auto capacity = juce::jmax (ZSTD_compressBound (source.getSize()), (size_t) 256);
    workBuffer.ensureSize (capacity);

    // The level counts only without a dictionary, as a CDict carries the level it was digested
    // with.
    const size_t written = dictionary != nullptr
        ? ZSTD_compress_usingCDict (context, workBuffer.getData(), workBuffer.getSize(),
                                    source.getData(), source.getSize(), dictionary)
        : ZSTD_compressCCtx (context, workBuffer.getData(), workBuffer.getSize(),
                             source.getData(), source.getSize(), level);

    // zstd returns errors as very large size_t values, so this test must come before the result is
    // used as a size.
    if (ZSTD_isError (written))
        throw errorText (written);

    // Shrinks the buffer so that the returned copy holds exactly the frame; the next call grows it
    // again.
    workBuffer.setSize (written);
    return workBuffer;
}

juce::MemoryBlock expandBlock (ZSTD_DCtx* context, ZSTD_DDict* dictionary,
                               juce::MemoryBlock& workBuffer, const juce::MemoryBlock& source)
{
    const auto contentSize = ZSTD_getFrameContentSize (source.getData(), source.getSize());

    // A frame may validly omit its size, but the buffer is sized from it, so such frames are
    // refused.
    if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN || contentSize == ZSTD_CONTENTSIZE_ERROR)
        throw juce::String (unresolvedContentSize);

    // A block of at most 128 kB needs at least four bytes of frame (three of
    // block header, one of payload), so no frame expands to more than
    // 32768 times its size; a larger stated size is a damaged header.
    const auto boundBySource = (juce::uint64) source.getSize() * 32768u;

    // A 100-byte source may state at most 3,276,800 bytes; from 32,768 source bytes on, the fixed
    // limit of 1 GiB decides.
    if (contentSize > maxExpandedSize || contentSize > boundBySource)
        throw juce::String (contentSizeOutOfRange);

    const auto size = (size_t) contentSize;
    workBuffer.ensureSize (size);

    // Passes size as the capacity, because the buffer may still be larger from an earlier call.
    const auto result = ZSTD_decompress_usingDDict (context, workBuffer.getData(), size,
                                                    source.getData(), source.getSize(), dictionary);

    if (ZSTD_isError (result))
        throw errorText (result);

    return juce::MemoryBlock (workBuffer.getData(), size);
}

bool writeSource (const juce::ValueTree& source, juce::MemoryOutputStream& out)
{
    // An invalid tree is written in its empty form, which createTarget refuses when a tree is
    // wanted back.
    source.writeToStream (out);
    return true;
}

bool writeSource (const juce::String& source, juce::MemoryOutputStream& out)
{
    // Writes the UTF-8 bytes and a closing zero: "abc" becomes four bytes. The String overload of
    // createTarget stops at that zero.
    return out.writeString (source);
}

bool writeSource (const juce::File& source, juce::MemoryOutputStream& out)
{
    juce::FileInputStream in (source);
    return vantor::CheckedFileWrite::copyStream (in, out, source.getSize());
}

bool writeSource (const juce::MemoryBlock& source, juce::MemoryOutputStream& out)
{
    return out.write (source.getData(), source.getSize());
}

bool createTarget (const juce::MemoryBlock& bytes, juce::ValueTree& target)
{
    // The target is assigned only after a successful read, so a failure leaves it as it was.
    auto tree = vantor::ValueTreeReader::read (bytes);
    if (! tree.isValid())
        return false;

    target = tree;
    return true;
}

bool createTarget (const juce::MemoryBlock& bytes, juce::String& target)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t length = 0;
    while (length < bytes.getSize() && data[length] != 0)
        ++length;

    // Decoding may look one sequence ahead: make sure a zero byte follows.
    juce::String text;
    if (length < bytes.getSize())
        text = juce::String::fromUTF8 (data, (int) length);
    else
    {
        juce::MemoryBlock terminated (data, length);
        terminated.append ("", 1);
        text = juce::String::fromUTF8 (static_cast<const char*> (terminated.getData()), (int) length);
    }

    // An empty text counts as failure, so an empty string does not survive a round trip.
    if (text.isEmpty())
        return false;

    target = text;
    return true;
}

bool createTarget (const juce::MemoryBlock& bytes, const juce::File& target)
{
    // Nothing expanded deletes the file.
    if (bytes.isEmpty())
        return target.deleteFile();

    return vantor::replaceFileMakingFolders (target, bytes.getData(), bytes.getSize());
}

bool createTarget (const juce::MemoryBlock& bytes, juce::MemoryBlock& target)
{
    // (JUCE's copy of an empty block hands null pointers to memcpy.)
    if (bytes.isEmpty())
        target.reset();
    else
        target = bytes;

    return true;
}

} // namespace detail
} // namespace zstd
