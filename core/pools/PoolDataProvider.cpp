#include "core/pools/PoolBase.h"
#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/files/ResourceServices.h"
#include "core/pools/DecodedImageCache.h"
#include "core/pools/ImageDecoder.h"
#include "core/pools/PoolHelpers.h"
#include "core/pools/ProcessWide.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <mutex>
#include <vector>

namespace vantor
{

namespace
{

using PlainCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

// The largest index an archive may state (the index is one compressed tree).
constexpr juce::int64 maxIndexSize = (juce::int64) 1 << 30;

// The most samples (all channels together) that one byte of a FLAC item can
// hold. FLAC packs best when every channel of a frame is constant: a frame
// then still needs about 22 bytes (its header with a 16-bit block size, a
// constant subframe per channel and the checksum) for at most 65535 samples
// of at most 8 channels, fewer than 24,000 samples per byte. A header that
// states more than this generous bound for the item's size is damaged (and
// would otherwise make the pool allocate whatever it claims).
constexpr juce::int64 maxFlacSamplesPerByte = 32768;

// Value-tree items are expanded by one compressor per process; pools of
// different collections may load on different threads, so its use is
// serialised.
juce::ValueTree expandTree (const juce::MemoryBlock& bytes)
{
    static std::mutex mutex;
    static PlainCompressor compressor;

    const std::lock_guard<std::mutex> lock (mutex);
    juce::ValueTree tree;

    if (compressor.expand (bytes, tree).wasOk())
        return tree;

    return {};
}

// The indexes of the archives restored in this process, each expanded
// once: every instance of the plug-in restores the same embedded archives,
// and expanding an index (a compressed tree of every item) was a good part
// of an instance's start-up. An index is found by its bytes (all of them
// compared), so an archive with other contents is expanded anew. The trees
// are shared read-only by the providers that restored them: a provider only
// reads its index (writePool puts a new tree in its place), so nothing
// writes into a shared one. At most maxEntries indexes of at most
// maxIndexBytes each are kept (the oldest goes first).
class ExpandedIndexes
{
public:
    static constexpr size_t maxEntries = 16;
    static constexpr size_t maxIndexBytes = 1 << 20;

    struct Index
    {
        juce::ValueTree tree;
        juce::Array<juce::int64> hashCodes;
    };

    // The index of these bytes: a kept one, else expanded (and kept when
    // small enough); an invalid tree and the error when they do not expand.
    juce::Result find (const juce::MemoryBlock& bytes, Index& result)
    {
        {
            const std::lock_guard<std::mutex> sl (lock);

            for (const auto& e : entries)
            {
                if (e.bytes == bytes)
                {
                    result = e.index;
                    return juce::Result::ok();
                }
            }
        }

        PlainCompressor expander;
        juce::ValueTree tree;
        const auto expanded = expander.expand (bytes, tree);

        if (expanded.failed())
            return expanded;

        result.tree = tree;
        result.hashCodes.clearQuick();

        for (const auto& item : tree)
            result.hashCodes.add (ValueTreeReader::toInt64 (item.getProperty ("HashCode", 0), 0));

        if (bytes.getSize() <= maxIndexBytes)
        {
            const std::lock_guard<std::mutex> sl (lock);

            // Another thread may have kept the same bytes meanwhile: its
            // tree is the one shared, and no second entry is made.
            for (const auto& e : entries)
            {
                if (e.bytes == bytes)
                {
                    result = e.index;
                    return juce::Result::ok();
                }
            }

            if (entries.size() >= maxEntries)
                entries.erase (entries.begin());

            entries.push_back ({ bytes, result });
            ProcessWide<ExpandedIndexes>::keepUntilExit();
        }

        return juce::Result::ok();
    }

private:
    struct Entry
    {
        juce::MemoryBlock bytes;
        Index index;
    };

    std::mutex lock;
    std::vector<Entry> entries;
};

// Metadata objects become "Item" properties (nested objects child trees) and
// back.
void copyObjectIntoTree (const juce::var& object, juce::ValueTree& tree)
{
    auto* obj = object.getDynamicObject();

    if (obj == nullptr)
        return;

    for (const auto& prop : obj->getProperties())
    {
        if (prop.value.getDynamicObject() != nullptr)
        {
            juce::ValueTree child (prop.name);
            copyObjectIntoTree (prop.value, child);
            tree.appendChild (child, nullptr);
        }
        else
        {
            tree.setProperty (prop.name, prop.value, nullptr);
        }
    }
}

juce::var treeToObject (const juce::ValueTree& tree)
{
    auto* obj = new juce::DynamicObject();

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        // A copy of its own: an array value would otherwise be shared with
        // the index, which instances restoring the same archive share.
        obj->setProperty (name, tree[name].clone());
    }

    for (const auto& child : tree)
        obj->setProperty (child.getType(), treeToObject (child));

    return juce::var (obj);
}

bool threadShouldExit()
{
    if (auto* t = juce::Thread::getCurrentThread())
        return t->threadShouldExit();

    return false;
}

} // namespace

//==============================================================================
void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const SharedFileReference<juce::String>& data, const juce::File&) const
{
    output.writeString (data.getValue());
}

void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const SharedFileReference<juce::MidiFile>& data, const juce::File&) const
{
    data.getValue().writeTo (output, 1);
}

void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const juce::AudioBuffer<float>& data, const juce::File&) const
{
    if (data.getNumChannels() <= 0)
        return;

    juce::MemoryBlock encoded;

    {
        juce::FlacAudioFormat flac;
        auto* destination = new juce::MemoryOutputStream (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (destination, 44100.0, (unsigned int) data.getNumChannels(), 24, {}, 9));

        if (writer == nullptr)
        {
            delete destination;
            return;
        }

        writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
    }

    output.write (encoded.getData(), encoded.getSize());
}

void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const juce::Image& data, const juce::File& source) const
{
    if (! data.isValid())
        return;

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (data, png);

    if (source.existsAsFile())
    {
        juce::MemoryBlock original;

        if (source.loadFileAsData (original)
            && original.getSize() < png.getDataSize()
            && ImageDecoder::decode (original.getData(), original.getSize()).isValid())
        {
            output.write (original.getData(), original.getSize());
            return;
        }
    }

    output.write (png.getData(), png.getDataSize());
}

void PoolBase::DataProvider::Compressor::write (juce::OutputStream& output, const juce::ValueTree& data, const juce::File&) const
{
    PlainCompressor compressor;
    juce::MemoryBlock compressed;

    if (compressor.compress (data, compressed).wasOk())
        output.write (compressed.getData(), compressed.getSize());
}

void PoolBase::DataProvider::Compressor::create (juce::InputStream* input, SharedFileReference<juce::String>* data) const
{
    std::unique_ptr<juce::InputStream> stream (input);

    if (stream != nullptr && data != nullptr)
        data->getValue() = PoolHelpers::readEntireStreamAsText (*stream);
}

void PoolBase::DataProvider::Compressor::create (juce::InputStream* input, SharedFileReference<juce::MidiFile>* data) const
{
    std::unique_ptr<juce::InputStream> stream (input);

    if (stream != nullptr && data != nullptr)
        data->getValue().readFrom (*stream);
}

void PoolBase::DataProvider::Compressor::create (juce::InputStream* input, juce::AudioBuffer<float>* data) const
{
    if (input == nullptr || data == nullptr)
    {
        delete input;
        return;
    }

    // Archive items are memory streams: their size is known.
    const auto numItemBytes = input->getTotalLength();

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (input, true));

    if (reader == nullptr || ! PoolHelpers::isDecodableSize (*reader) || numItemBytes <= 0
        || (juce::int64) reader->numChannels * reader->lengthInSamples > numItemBytes * maxFlacSamplesPerByte)
        return;

    const auto length = (int) reader->lengthInSamples;
    data->setSize ((int) reader->numChannels, length);
    reader->read (data, 0, length, 0, true, true);
}

void PoolBase::DataProvider::Compressor::create (juce::InputStream* input, juce::Image* data) const
{
    std::unique_ptr<juce::InputStream> stream (input);

    if (stream == nullptr || data == nullptr)
        return;

    // Decoded once per process for the same bytes (DecodedImageCache.h).
    auto image = DecodedImageCache::decode (*stream);

    if (image.isValid())
        *data = image;
}

void PoolBase::DataProvider::Compressor::create (juce::InputStream* input, juce::ValueTree* data) const
{
    std::unique_ptr<juce::InputStream> stream (input);

    if (stream == nullptr || data == nullptr)
        return;

    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);

    auto tree = expandTree (bytes);

    if (tree.isValid())
        *data = tree;
}

//==============================================================================
PoolBase::DataProvider::DataProvider (PoolBase* p)
    : pool (p),
      compressor (std::make_unique<Compressor>())
{
}

PoolBase::DataProvider::~DataProvider()
{
    compressor.reset();
    input.reset();
}

void PoolBase::DataProvider::forgetArchive()
{
    metadata = {};
    metadataOffset = -1;
    hashCodes.clearQuick();
    totalSize = 0;
}

juce::Result PoolBase::DataProvider::restorePool (juce::InputStream* newInput)
{
    pool->clearEntries();

    input.reset (newInput);
    forgetArchive();

    // A damaged archive is not reported as a failure (callers go on without
    // its items) but leaves a line in the debug log.
    auto damaged = [this] (const juce::String& why)
    {
        forgetArchive();
        ResourceServices::log (pool->getResourceServices(),
                               "The pool archive of " + pool->getTypeId().toString() + " could not be read: " + why);
        return juce::Result::ok();
    };

    if (input == nullptr)
        return juce::Result::ok();

    const auto length = input->getTotalLength();

    if (length >= 0 && length - input->getPosition() < 8)
        return damaged ("it is shorter than its header");

    const auto indexSize = input->readInt64();

    // An empty index: an archive without items.
    if (indexSize == 0)
        return juce::Result::ok();

    const auto remaining = length >= 0 ? length - input->getPosition() : maxIndexSize;

    if (indexSize < 0 || indexSize > remaining || indexSize > maxIndexSize)
        return damaged ("it states an index of " + juce::String (indexSize) + " bytes");

    juce::MemoryBlock indexBytes;
    if ((juce::int64) input->readIntoMemoryBlock (indexBytes, (ssize_t) indexSize) != indexSize)
        return damaged ("its index is cut short");

    ExpandedIndexes::Index index;
    const auto result = ProcessWide<ExpandedIndexes>::get().find (indexBytes, index);

    if (result.failed())
        return damaged (result.getErrorMessage());

    metadata = index.tree;
    hashCodes = index.hashCodes;

    metadataOffset = input->getPosition();
    totalSize = length;
    return juce::Result::ok();
}

juce::MemoryInputStream* PoolBase::DataProvider::createInputStream (const juce::String& referenceString)
{
    if (! metadata.isValid())
        return nullptr;

    const auto item = metadata.getChildWithProperty ("ID", referenceString);

    if (! item.isValid() || input == nullptr)
        return nullptr;

    const auto start = ValueTreeReader::toInt64 (item["ChunkStart"], 0);
    const auto end = ValueTreeReader::toInt64 (item["ChunkEnd"], 0);
    const auto length = input->getTotalLength();

    // A chunk that ends before it starts, or starts before the item data or
    // beyond the stream, names no bytes.
    if (start < 0 || end < start || metadataOffset < 0 || start >= length - metadataOffset)
        return nullptr;

    const auto position = metadataOffset + start;

    if (! input->setPosition (position))
        return nullptr;

    const auto numBytes = juce::jmin (end - start, length - position);

    juce::MemoryBlock bytes;
    input->readIntoMemoryBlock (bytes, (ssize_t) numBytes);

    if (bytes.isEmpty())
        return new juce::MemoryInputStream (nullptr, 0, false);

    return new juce::MemoryInputStream (bytes, true);
}

juce::Result PoolBase::DataProvider::writePool (juce::OutputStream* outputToOwn, double* progress)
{
    std::unique_ptr<juce::OutputStream> output (outputToOwn);

    juce::MemoryOutputStream itemData (256);
    metadata = juce::ValueTree ("PoolData");

    const auto numEntries = pool->getNumEntries();

    for (int i = 0; i < numEntries; ++i)
    {
        if (progress != nullptr)
            *progress = (double) i / (double) numEntries;

        if (threadShouldExit())
            return juce::Result::fail ("Aborted");

        const auto ref = pool->getReferenceAt (i);

        juce::ValueTree item ("Item");
        copyObjectIntoTree (pool->getAdditionalDataFor (ref), item);

        if (auto* logger = juce::Logger::getCurrentLogger())
            logger->writeToLog ("Writing " + ref.getReferenceString() + " ... " + juce::String ((juce::int64) itemData.getDataSize() / 1024) + " kB");

        item.setProperty ("ID", ref.getReferenceString(), nullptr);
        item.setProperty ("HashCode", ref.getHashCode(), nullptr);

        juce::MemoryOutputStream entry;
        pool->writeEntry (entry, ref);

        item.setProperty ("ChunkStart", (juce::int64) itemData.getDataSize(), nullptr);
        itemData.write (entry.getData(), entry.getDataSize());
        item.setProperty ("ChunkEnd", (juce::int64) itemData.getDataSize(), nullptr);

        metadata.appendChild (item, nullptr);
    }

    if (threadShouldExit())
        return juce::Result::fail ("Aborted");

    PlainCompressor compressor;
    juce::MemoryBlock index;
    const auto result = compressor.compress (metadata, index);

    if (result.failed())
        return result;

    if (output != nullptr)
    {
        auto written = output->writeInt64 ((juce::int64) index.getSize())
                       && output->write (index.getData(), index.getSize())
                       && output->write (itemData.getData(), itemData.getDataSize());

        // A file stream buffers its writes, and its flush reports nothing: a
        // full disk shows in its status or, when the last write was cut
        // short, in a file shorter than the stream's position.
        output->flush();

        if (auto* file = dynamic_cast<juce::FileOutputStream*> (output.get()))
            written = written && file->getStatus().wasOk() && file->getFile().getSize() >= file->getPosition();

        if (! written)
            return juce::Result::fail ("The pool archive could not be written");
    }

    return juce::Result::ok();
}

juce::Result PoolBase::DataProvider::writePoolToFile (const juce::File& target, double* progress)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (! stream->openedOk())
        return juce::Result::fail ("The pool archive could not be written: " + stream->getStatus().getErrorMessage());

    const auto result = writePool (stream.release(), progress);

    if (result.failed())
        return result;

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The pool archive could not be moved to " + target.getFullPathName());

    return juce::Result::ok();
}

juce::Array<PoolReference> PoolBase::DataProvider::getListOfEmbeddedReferences() const
{
    juce::Array<PoolReference> refs;

    for (const auto& item : metadata)
        refs.add (PoolReference (pool, item["ID"].toString(), pool->getFileType()));

    return refs;
}

juce::var PoolBase::DataProvider::getAdditionalData (const PoolReference& ref) const
{
    if (! metadata.isValid())
        return {};

    const auto item = metadata.getChildWithProperty ("ID", ref.getReferenceString());

    if (! item.isValid())
        return {};

    auto data = treeToObject (item);
    data.getDynamicObject()->removeProperty ("ID");
    data.getDynamicObject()->removeProperty ("HashCode");
    return data;
}

bool PoolBase::DataProvider::containsReference (const PoolReference& ref) const
{
    return ref.isEmbeddedReference() || hashCodes.contains (ref.getHashCode());
}

PoolReference PoolBase::DataProvider::createEmbeddedReference (const PoolReference& ref) const
{
    return PoolReference (pool, ref.getReferenceString(), ref.getFileType());
}

void PoolBase::DataProvider::setCompressor (Compressor* newCompressor)
{
    if (newCompressor == compressor.get())
        return;

    compressor.reset (newCompressor);
}

} // namespace vantor
