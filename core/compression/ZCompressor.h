#pragma once

// The engine's zstd compressor: value trees, strings, files and memory blocks
// become bare zstd frames (level 19, content size recorded, no checksum, the
// dictionary's id when one is used) and back. The dictionary is chosen by the
// template argument: NoDictionaryProvider<void> for none, or a class derived
// from DictionaryProviderBase<void> that hands out an embedded dictionary.
// Every public operation returns a juce::Result; nothing is thrown to the
// caller except the allocator's exception. A dictionary's compression side
// is digested on the instance's first compression, not at construction; the
// compression context is made on the first compression too, and the
// decompression context is taken on the first expansion from the process's
// few spare ones (given back when the compressor goes: an instance that
// restores its pool does not make one of its own each time).
//
// Threads: any, but one instance is used by one thread at a time (it reuses
// its contexts and work buffer on every call). Separate instances are
// independent. convert() uses no member and may run anywhere.

#include <juce_data_structures/juce_data_structures.h>

#include <zstd.h>

#include <memory>
#include <type_traits>

namespace zstd
{

// Polymorphic base of every compressor kind.
class ZCompressorBase
{
public:
    virtual ~ZCompressorBase() = default;
};

template <typename T = void>
class DictionaryProviderBase;

// Base of the dictionary providers. A provider is short-lived: the compressor
// creates one, takes its block and drops it during construction.
template <>
class DictionaryProviderBase<void>
{
public:
    virtual ~DictionaryProviderBase() = default;

    // A new block holding a copy of the dictionary's bytes (zstd's dictionary
    // format: magic 37 A4 30 EC, then the dictionary id).
    virtual juce::MemoryBlock createMemoryBlock() = 0;
};

// Marker: a compressor without dictionary.
template <typename T = void>
class NoDictionaryProvider
{
};

template <typename Data>
class ZDictionary;

// One digested dictionary, for one direction only: compression (a CDict made
// at level 19) or decompression (a DDict). Holds its own copy of the bytes.
template <>
class ZDictionary<juce::MemoryBlock> : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZDictionary>;

    enum class Direction
    {
        compression,
        decompression
    };

    // When zstd cannot digest the bytes the pointer stays null and that
    // direction works without a dictionary.
    ZDictionary (const juce::MemoryBlock& bytes, Direction direction, int level);
    ~ZDictionary() override;

    ZSTD_CDict* getCompressionDictionary() const noexcept { return cdict; }
    ZSTD_DDict* getDecompressionDictionary() const noexcept { return ddict; }
    const juce::MemoryBlock& getBytes() const noexcept { return bytes; }

private:
    juce::MemoryBlock bytes;
    ZSTD_CDict* cdict = nullptr;
    ZSTD_DDict* ddict = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZDictionary)
};

namespace detail
{

struct CCtxDeleter { void operator() (ZSTD_CCtx* c) const noexcept { ZSTD_freeCCtx (c); } };
struct DCtxDeleter { void operator() (ZSTD_DCtx* d) const noexcept { ZSTD_freeDCtx (d); } };

using CCtxPtr = std::unique_ptr<ZSTD_CCtx, CCtxDeleter>;
using DCtxPtr = std::unique_ptr<ZSTD_DCtx, DCtxDeleter>;

// Throw std::bad_alloc when zstd cannot create the context.
CCtxPtr createCompressionContext();
DCtxPtr createDecompressionContext();

// A spare decompression context of the process (reset), else a new one;
// giveBack keeps at most maxSpareDecompressionContexts of them and frees the
// others. Any thread.
static constexpr int maxSpareDecompressionContexts = 4;
DCtxPtr takeDecompressionContext();
void giveBackDecompressionContext (DCtxPtr context) noexcept;

// The block steps; failures are thrown as a juce::String.
juce::MemoryBlock compressBlock (ZSTD_CCtx* context, ZSTD_CDict* dictionary, int level,
                                 juce::MemoryBlock& workBuffer, const juce::MemoryBlock& source);
juce::MemoryBlock expandBlock (ZSTD_DCtx* context, ZSTD_DDict* dictionary,
                               juce::MemoryBlock& workBuffer, const juce::MemoryBlock& source);

// The data kinds as bytes. False when the bytes cannot be written / the
// target cannot be made from them.
bool writeSource (const juce::ValueTree& source, juce::MemoryOutputStream& out);
bool writeSource (const juce::String& source, juce::MemoryOutputStream& out);
bool writeSource (const juce::File& source, juce::MemoryOutputStream& out);
bool writeSource (const juce::MemoryBlock& source, juce::MemoryOutputStream& out);

bool createTarget (const juce::MemoryBlock& bytes, juce::ValueTree& target);
bool createTarget (const juce::MemoryBlock& bytes, juce::String& target);
bool createTarget (const juce::MemoryBlock& bytes, const juce::File& target);
bool createTarget (const juce::MemoryBlock& bytes, juce::MemoryBlock& target);

// The failure texts of this layer.
extern const char* const writingFailed;
extern const char* const creationFailed;
extern const char* const stringTargetForValue;

} // namespace detail

// The largest content size that an expansion accepts from a frame header.
// A frame that states more (or more than its own size can hold) is refused
// with "Content size out of range" instead of allocating it.
static constexpr juce::uint64 maxExpandedSize = (juce::uint64) 1 << 30;

template <typename DictionaryProvider>
class ZCompressor : public ZCompressorBase
{
public:
    static constexpr bool usesDictionary = std::is_base_of_v<DictionaryProviderBase<void>, DictionaryProvider>;

    ZCompressor()
    {
        if constexpr (usesDictionary)
        {
            juce::MemoryBlock dictionaryBytes;

            {
                DictionaryProvider provider;
                dictionaryBytes = provider.createMemoryBlock();
            }

            // The compression side (a level-19 digest, by far the costlier
            // one) is built on the first compression: most compressors,
            // such as those that open the embedded project, only expand.
            decompressionDictionary = new ZDictionary<juce::MemoryBlock> (dictionaryBytes, ZDictionary<juce::MemoryBlock>::Direction::decompression, level);
        }
    }

    ~ZCompressor() override
    {
        compressionContext.reset();
        detail::giveBackDecompressionContext (std::move (decompressionContext));
        compressionDictionary = nullptr;
        decompressionDictionary = nullptr;
    }

    // Writes the source as bytes, compresses them into one frame and makes
    // the target from the frame.
    template <typename Source, typename Target>
    juce::Result compress (const Source& source, Target& target)
    {
        return run (source, target, [this] (const juce::MemoryBlock& b) { return compressBlock (b); });
    }

    // Takes the source's bytes as one frame, decompresses it and makes the
    // target from the result.
    template <typename Source, typename Target>
    juce::Result expand (const Source& source, Target& target)
    {
        return run (source, target, [this] (const juce::MemoryBlock& b) { return expandBlock (b); });
    }

    // The same conversion of kinds, without compression. Same types are
    // assigned (a file's path, not its content; a tree is shared).
    template <typename Source, typename Target>
    static juce::Result convert (const Source& source, Target& target)
    {
        if constexpr (std::is_same_v<Source, Target>)
        {
            target = source;
            return juce::Result::ok();
        }
        else if constexpr (std::is_same_v<Source, juce::ValueTree> && std::is_same_v<Target, juce::String>)
        {
            juce::ignoreUnused (source, target);
            return juce::Result::fail (detail::stringTargetForValue);
        }
        else
        {
            juce::MemoryOutputStream out;
            if (! detail::writeSource (source, out))
                return juce::Result::fail (detail::writingFailed);

            const auto bytes = out.getMemoryBlock();
            if (! detail::createTarget (bytes, target))
                return juce::Result::fail (detail::creationFailed);

            return juce::Result::ok();
        }
    }

    // The tree (an invalid one in its empty form) compressed into the file,
    // which is made with its folders when missing and replaced whole: a
    // failed write leaves it as it was and answers "Creation from memory
    // failed"; a text thrown by the compression is the failure's message.
    juce::Result compressValueTreeToFile (const juce::ValueTree& tree, const juce::File& target)
    {
        return compress (tree, target);
    }

    // Replace the block by its compressed or expanded form; on failure the
    // block is unchanged.
    juce::Result compressInplace (juce::MemoryBlock& block)
    {
        return inplace (block, [this] (const juce::MemoryBlock& b) { return compressBlock (b); });
    }

    juce::Result expandInplace (juce::MemoryBlock& block)
    {
        return inplace (block, [this] (const juce::MemoryBlock& b) { return expandBlock (b); });
    }

    // The decompressed bytes of one frame. Throws a juce::String on failure
    // (the texts of expand()). The plug-in factory uses it on embedded blobs.
    juce::MemoryBlock decompressBlock (const juce::MemoryBlock& source)
    {
        return expandBlock (source);
    }

private:
    juce::MemoryBlock compressBlock (const juce::MemoryBlock& source)
    {
        if constexpr (usesDictionary)
            if (compressionDictionary == nullptr)
                compressionDictionary = new ZDictionary<juce::MemoryBlock> (decompressionDictionary->getBytes(),
                                                                            ZDictionary<juce::MemoryBlock>::Direction::compression, level);

        if (compressionContext == nullptr)
            compressionContext = detail::createCompressionContext();

        auto* cdict = compressionDictionary != nullptr ? compressionDictionary->getCompressionDictionary() : nullptr;
        return detail::compressBlock (compressionContext.get(), cdict, level, workBuffer, source);
    }

    juce::MemoryBlock expandBlock (const juce::MemoryBlock& source)
    {
        if (decompressionContext == nullptr)
            decompressionContext = detail::takeDecompressionContext();

        auto* ddict = decompressionDictionary != nullptr ? decompressionDictionary->getDecompressionDictionary() : nullptr;
        return detail::expandBlock (decompressionContext.get(), ddict, workBuffer, source);
    }

    template <typename Source, typename Target, typename BlockOperation>
    juce::Result run (const Source& source, Target& target, BlockOperation&& operation)
    {
        try
        {
            juce::MemoryOutputStream out;
            if (! detail::writeSource (source, out))
                return juce::Result::fail (detail::writingFailed);

            const auto result = operation (out.getMemoryBlock());

            if (! detail::createTarget (result, target))
                return juce::Result::fail (detail::creationFailed);

            return juce::Result::ok();
        }
        catch (const juce::String& error)
        {
            return juce::Result::fail (error);
        }
    }

    template <typename BlockOperation>
    juce::Result inplace (juce::MemoryBlock& block, BlockOperation&& operation)
    {
        try
        {
            auto result = operation (block);
            block.swapWith (result);
            return juce::Result::ok();
        }
        catch (const juce::String& error)
        {
            return juce::Result::fail (error);
        }
    }

    const int level = 19;
    juce::MemoryBlock workBuffer;
    detail::CCtxPtr compressionContext;
    detail::DCtxPtr decompressionContext;
    ZDictionary<juce::MemoryBlock>::Ptr compressionDictionary;
    ZDictionary<juce::MemoryBlock>::Ptr decompressionDictionary;

    JUCE_DECLARE_NON_COPYABLE (ZCompressor)
};

} // namespace zstd
