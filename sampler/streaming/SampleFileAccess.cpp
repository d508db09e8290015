#include "sampler/streaming/SampleFileAccess.h"
#include "sampler/streaming/SharedPreloads.h"
#include "core/files/FileHandlerBase.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/streaming/StreamingSamplerSoundPool.h"
#include "sampler/vlac/VlacReaders.h"

namespace vantor
{
namespace
{

int lastSeparator (const juce::String& path)
{
    return juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
}

// The extension as written: the text from the last "." of the last path
// component (empty when that component has none).
juce::String extensionOf (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    return dot > lastSeparator (path) ? path.substring (dot) : juce::String();
}

// A memory-mapped reader of the file when its format has one (WAV, AIFF).
std::unique_ptr<juce::MemoryMappedAudioFormatReader> createMappedReader (juce::AudioFormatManager& formats, const juce::File& f)
{
    auto* format = formats.findFormatForFileExtension (f.getFileExtension());
    return std::unique_ptr<juce::MemoryMappedAudioFormatReader> (format != nullptr ? format->createMemoryMappedReader (f) : nullptr);
}

// What a WAV or AIFF file really holds, in samples: its header may claim
// more data than was written (a copy cut short, a damaged or made-up file),
// and a map covers no more than the file, so mapping its whole data chunk
// tells. -1 for a format without a memory-mapped reader (its reader finds
// the end of its data itself).
juce::int64 samplesHeldBy (juce::MemoryMappedAudioFormatReader* reader)
{
    if (reader == nullptr)
        return -1;

    reader->mapEntireFile();
    return std::max ((juce::int64) 0, reader->getMappedSection().getEnd());
}

// The reader's length, no more than held (-1: as the reader says).
juce::int64 heldLength (const juce::AudioFormatReader& reader, juce::int64 held)
{
    return held >= 0 ? std::min (reader.lengthInSamples, held) : reader.lengthInSamples;
}

// The mapped file a monolith entry's reader reads (VlacMonolithInfo::createSubSectionReader),
// null without the entry or the file's reader.
const vlac::VlacMemoryMappedAudioFormatReader* entryFile (const VlacMonolithInfo& info, int sampleIndex, int channelIndex)
{
    if (! juce::isPositiveAndBelow (sampleIndex, info.getNumSamples()))
        return nullptr;

    return info.getMappedReader (info.getFileIndex (channelIndex, sampleIndex));
}

// The length that reader has: the entry's, no more than its file holds from
// the entry's offset.
juce::int64 entryLength (const VlacMonolithInfo& info, int sampleIndex, const juce::AudioFormatReader& file)
{
    const auto start = std::max ((juce::int64) 0, info.getMonolithOffset (sampleIndex));
    return juce::jlimit ((juce::int64) 0, std::max ((juce::int64) 0, file.lengthInSamples - start), info.getMonolithLength (sampleIndex));
}

} // namespace

SampleFileAccess::SampleFileAccess (StreamingSamplerSound& o, StreamingSamplerSoundPool* p)
    : owner (o), pool (p)
{
}

SampleFileAccess::~SampleFileAccess()
{
    bool wasOpen = false;

    {
        const std::unique_lock<std::shared_mutex> sl (lock);
        wasOpen = readersOpen.exchange (false);
        deleteReaders();
    }

    if (wasOpen && monolithInfo == nullptr && pool != nullptr)
        pool->StreamingSamplerSoundPool::decreaseNumOpenFileHandles();
}

void SampleFileAccess::deleteReaders()
{
    monolithReader = nullptr;
    monolithStateMade.store (false);
    memoryMappedReader.reset();
    plainReader.reset();
}

//==============================================================================
void SampleFileAccess::setFile (const juce::String& name)
{
    monolithInfo = nullptr;
    monolithSampleIndex = -1;
    monolithChannelIndex = -1;
    monolithFileName = {};
    missing.store (true);

    const auto f = FileHandlerBase::getFileForAbsolutePath (name);

    if (f != juce::File())
    {
        file = f;
        unresolvedName = {};
        const auto extension = extensionOf (name);
        memoryMappingEnabled = extension.contains ("wav") || extension.contains ("aif");
        hashCode = file.getFullPathName().hashCode64();
    }
    else
    {
        file = juce::File();
        unresolvedName = name;
    }
}

void SampleFileAccess::setMonolithicInfo (VlacMonolithInfo::Ptr info, int channelIndex, int sampleIndex)
{
    monolithInfo = std::move (info);
    monolithSampleIndex = sampleIndex;
    monolithChannelIndex = channelIndex;
    missing.store (sampleIndex == -1);
    monolithFileName = (monolithInfo != nullptr && sampleIndex != -1) ? monolithInfo->getFileName (channelIndex, sampleIndex)
                                                                       : juce::String();
    hashCode = monolithFileName.hashCode64();

    // The length and channels the entry's reader will have, known from the
    // map and the mapped file: the reader is made by the first read (a sound
    // whose preload is the process's shared decode makes none to be built).
    const auto* entry = monolithInfo != nullptr ? entryFile (*monolithInfo, sampleIndex, channelIndex) : nullptr;
    sampleLength.store (entry != nullptr ? entryLength (*monolithInfo, sampleIndex, *entry) : 0);

    if (entry != nullptr)
        stereo.store (entry->numChannels > 1);
}

juce::String SampleFileAccess::getFileName (bool fullPath) const
{
    if (monolithInfo != nullptr)
        return monolithFileName;

    if (unresolvedName.isNotEmpty())
        return fullPath ? unresolvedName : unresolvedName.substring (lastSeparator (unresolvedName) + 1);

    return fullPath ? file.getFullPathName() : file.getFileName();
}

void SampleFileAccess::checkFileReference()
{
    if (monolithInfo != nullptr || ! missing.load())
        return;

    const auto path = file.getFullPathName();
    missing.store (path.isEmpty() || ! file.existsAsFile());
}

//==============================================================================
void SampleFileAccess::openReaders()
{
    if (readersOpen.load())
        return;

    {
        const std::unique_lock<std::shared_mutex> sl (lock);

        if (readersOpen.load())
            return;

        deleteReaders();

        if (monolithInfo != nullptr)
            openMonolithReader();
        else
            openFileReaders();

        readersOpen.store (true);
    }

    if (monolithInfo == nullptr && pool != nullptr)
        pool->increaseNumOpenFileHandles();
}

void SampleFileAccess::prepareOfflineReads()
{
    if (monolithInfo == nullptr)
        return;

    openReaders();

    {
        const std::unique_lock<std::shared_mutex> sl (lock);

        if (monolithReader == nullptr)
            return;

        monolithReader->prepareOwnState();
        monolithStateMade.store (! monolithReader->needsOwnState());
    }
}

bool SampleFileAccess::readsWithoutAllocating() const noexcept
{
    return monolithInfo == nullptr || monolithStateMade.load();
}

void SampleFileAccess::openMonolithReader()
{
    if (! juce::isPositiveAndBelow (monolithSampleIndex, monolithInfo->getNumSamples()))
    {
        sampleLength.store (0);
        return;
    }

    // The entry's stored length is only a claim: the sub-section holds no
    // more than its file does from the entry's offset, and that is the
    // sample's length (what the preload and the played range are sized by).
    if (auto reader = monolithInfo->createSubSectionReader (monolithSampleIndex, monolithChannelIndex))
    {
        stereo.store (reader->numChannels > 1);
        sampleLength.store (reader->lengthInSamples);
        monolithReader = reader.get();
        monolithStateMade.store (! reader->needsOwnState());
        plainReader = std::move (reader);
    }
    else
    {
        sampleLength.store (0);
    }
}

void SampleFileAccess::openFileReaders()
{
    if (pool == nullptr || file == juce::File())
    {
        sampleLength.store (0);
        stereo.store (false);
        return;
    }

    auto& formats = pool->getAudioFormatManager();

    // Also made for a file that is not read through a map: it tells what
    // the file holds.
    auto mapped = createMappedReader (formats, file);
    const auto held = samplesHeldBy (mapped.get());

    if (memoryMappingEnabled && mapped != nullptr)
    {
        const juce::int64 start = owner.getSampleStart();
        mapped->mapSectionOfFile ({ start, std::max (start, (juce::int64) owner.getSampleEnd()) });
        memoryMappedReader = std::move (mapped);
        sampleLength.store (std::max ((juce::int64) 0, memoryMappedReader->getMappedSection().getLength()));
        stereo.store (memoryMappedReader->numChannels > 1);
    }

    plainReader.reset (formats.createReaderFor (file));

    if (plainReader != nullptr)
    {
        sampleLength.store (heldLength (*plainReader, held));
        stereo.store (plainReader->numChannels > 1);
    }
    else
    {
        sampleLength.store (0);
        stereo.store (false);
    }
}

void SampleFileAccess::closeReaders (bool notifyPool)
{
    if (monolithInfo != nullptr || voiceCount.load() != 0)
        return;

    bool wasOpen = false;

    {
        const std::unique_lock<std::shared_mutex> sl (lock);
        wasOpen = readersOpen.exchange (false);
        deleteReaders();
    }

    if (wasOpen && pool != nullptr)
    {
        if (notifyPool)
            pool->decreaseNumOpenFileHandles();
        else
            pool->StreamingSamplerSoundPool::decreaseNumOpenFileHandles();
    }
}

juce::AudioFormatReader* SampleFileAccess::getReader()
{
    openReaders();

    const std::shared_lock<std::shared_mutex> sl (lock);

    if (memoryMappedReader != nullptr)
        return memoryMappedReader.get();

    return plainReader.get();
}

bool SampleFileAccess::getReaderProperties (double& rate, juce::int64& length)
{
    // A monolith entry's reader would say what the map and its mapped file
    // say (the file's rate, the entry's length within the file), and the
    // mapped files live as long as the info.
    if (monolithInfo != nullptr)
    {
        const auto* entry = entryFile (*monolithInfo, monolithSampleIndex, monolithChannelIndex);

        if (entry == nullptr)
            return false;

        rate = entry->sampleRate;
        length = sampleLength.load();
        return true;
    }

    // A close may come between the opening and the lock, as for reads.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        openReaders();

        const std::shared_lock<std::shared_mutex> sl (lock);
        const juce::AudioFormatReader* reader = memoryMappedReader != nullptr ? memoryMappedReader.get() : plainReader.get();

        if (! readersOpen.load())
            continue;

        if (reader == nullptr)
            return false;

        // No more than the file holds (a header may claim more).
        rate = reader->sampleRate;
        length = std::min (reader->lengthInSamples, sampleLength.load());
        return true;
    }

    return false;
}

//==============================================================================
juce::int64 SampleFileAccess::toFilePosition (int position, int count) const
{
    if (reversed.load())
        return (juce::int64) owner.getSampleEnd() - count - position;

    return position;
}

void SampleFileAccess::readPreloadFromDisk (vlac::VlacSampleBuffer& buffer, int count, int position)
{
    count = std::min (count, buffer.getNumSamples());

    if (monolithInfo == nullptr || count <= 0)
    {
        readFromDisk (buffer, 0, count, position, true);
        return;
    }

    VlacMonolithInfo::DecodedSpanKey key;
    key.fileIndex = monolithInfo->getFileIndex (monolithChannelIndex, monolithSampleIndex);
    key.entryOffset = monolithInfo->getMonolithOffset (monolithSampleIndex);
    key.entryLength = monolithInfo->getMonolithLength (monolithSampleIndex);
    key.position = toFilePosition (position, count);
    key.count = count;
    key.numChannels = buffer.getNumChannels();
    key.floatingPoint = buffer.isFloatingPoint();

    if (key.fileIndex < 0)
    {
        readFromDisk (buffer, 0, count, position, true);
        return;
    }

    auto decoded = monolithInfo->findDecodedSpan (key);

    if (decoded == nullptr && ! key.floatingPoint)
        decoded = SharedPreloads::get().find ({ monolithInfo->getFileIdentity (key.fileIndex), key, key.count });

    if (decoded != nullptr)
    {
        // Nothing is read here, so the reader is made now, on the thread that
        // sets the preload, as a read from the file would have made it: else
        // the first read past the preload makes it, which in an offline
        // render is the render thread.
        openReaders();

        // The same samples and normalisation ranges as a decode gives (the
        // copy replaces the span's samples and ranges in every channel;
        // only a shorter decode leaves samples to clear).
        if (decoded->getNumSamples() < count)
            buffer.clear (0, count);

        buffer.setUseOneChannelForBoth (decoded->usesOneChannelForBoth());
        buffer.copyFrom (*decoded, 0, 0, count);

        if (reversed.load())
            buffer.reverse (0, count);

        return;
    }

    const auto wasReversed = reversed.load();

    if (! readFromDisk (buffer, 0, count, position, true) || wasReversed || reversed.load())
        return;

    auto kept = std::make_shared<vlac::VlacSampleBuffer> (buffer.isFloatingPoint(), buffer.getNumChannels(), count);
    kept->setUseOneChannelForBoth (buffer.usesOneChannelForBoth());
    kept->copyFrom (buffer, 0, 0, count);
    monolithInfo->keepDecodedSpan (key, std::move (kept));
}

std::shared_ptr<const vlac::VlacSampleBuffer> SampleFileAccess::getSharedPreload (int count, int bufferLength, int position, int numChannels)
{
    if (monolithInfo == nullptr || count <= 0 || bufferLength < count || reversed.load())
        return nullptr;

    VlacMonolithInfo::DecodedSpanKey span;
    span.fileIndex = monolithInfo->getFileIndex (monolithChannelIndex, monolithSampleIndex);
    span.entryOffset = monolithInfo->getMonolithOffset (monolithSampleIndex);
    span.entryLength = monolithInfo->getMonolithLength (monolithSampleIndex);
    span.position = position;
    span.count = count;
    span.numChannels = numChannels;
    span.floatingPoint = false;

    if (span.fileIndex < 0)
        return nullptr;

    const SharedPreloads::Key key { monolithInfo->getFileIdentity (span.fileIndex), span, bufferLength,
                                    monolithInfo->getFileIdentityHash (span.fileIndex) };

    if (key.file.isEmpty())
        return nullptr;

    if (auto shared = SharedPreloads::get().find (key))
        return shared;

    // A zone of this map's build may have decoded it for itself.
    if (bufferLength == count)
        if (auto kept = monolithInfo->findDecodedSpan (span))
            if (kept->getNumSamples() == count && ! kept->isFloatingPoint())
                return SharedPreloads::get().publish (key, std::move (kept));

    // A new buffer is zeroed: the samples after the span stay silent.
    auto decoded = std::make_shared<vlac::VlacSampleBuffer> (false, numChannels, bufferLength);
    decoded->prepareNormalisation (position);

    if (decoded->getNumSamples() != bufferLength || decoded->getWritePointer (0) == nullptr
        || ! readFromDisk (*decoded, 0, count, position, true) || reversed.load())
        return nullptr;

    // Kept while the map builds for the zones that read the span into
    // storage of their own (reversed, looped into their preload).
    auto shared = SharedPreloads::get().publish (key, std::move (decoded));

    if (bufferLength == count)
        monolithInfo->keepDecodedSpan (span, shared);

    return shared;
}

bool SampleFileAccess::readFromDisk (vlac::VlacSampleBuffer& buffer, int offset, int count, int position, bool useMemoryMapping)
{
    count = std::min (count, buffer.getNumSamples() - offset);

    if (count <= 0 || offset < 0)
        return false;

    // A close on another thread may come between the opening and the read
    // (only while no voice streams); the readers are opened once more then.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        openReaders();

        const std::shared_lock<std::shared_mutex> sl (lock);

        if (! readersOpen.load())
            continue;

        const auto filePosition = toFilePosition (position, count);
        buffer.clear (offset, count);

        const auto mappedRange = juce::Range<juce::int64> (filePosition, filePosition + count);
        const auto fromMap = useMemoryMapping && monolithInfo == nullptr && memoryMappedReader != nullptr
                             && buffer.isFloatingPoint()
                             && memoryMappedReader->getMappedSection().contains (mappedRange);

        auto read = false;

        if (fromMap)
            read = memoryMappedReader->read (&buffer.getFloatData(), offset, count, filePosition, true, true);
        else if (monolithReader != nullptr)
        {
            read = monolithReader->readIntoSampleBuffer (buffer, offset, count, filePosition);
            monolithStateMade.store (! monolithReader->needsOwnState());
        }
        else if (plainReader != nullptr && buffer.isFloatingPoint())
            read = plainReader->read (&buffer.getFloatData(), offset, count, filePosition, true, true);

        if (reversed.load())
            buffer.reverse (offset, count);

        return read;
    }

    buffer.clear (offset, count);
    return false;
}

//==============================================================================
std::unique_ptr<juce::AudioFormatReader> SampleFileAccess::createUserInterfaceReader()
{
    if (monolithInfo != nullptr)
        return monolithInfo->createUserInterfaceReader (monolithSampleIndex, monolithChannelIndex);

    if (pool == nullptr)
        return nullptr;

    auto& formats = pool->getAudioFormatManager();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return nullptr;

    // Displays and analyses read no further than the file holds either.
    const auto length = heldLength (*reader, samplesHeldBy (createMappedReader (formats, file).get()));

    if (length < reader->lengthInSamples)
        return std::make_unique<juce::AudioSubsectionReader> (reader.release(), 0, length, true);

    return reader;
}

std::unique_ptr<juce::AudioFormatWriter> SampleFileAccess::createWriterFor (juce::OutputStream* stream)
{
    std::unique_ptr<juce::OutputStream> owned (stream);

    if (monolithInfo != nullptr || pool == nullptr || owned == nullptr)
        return nullptr;

    auto& formats = pool->getAudioFormatManager();
    const auto extension = file.getFileExtension();

    for (auto* format : formats)
    {
        if (! format->getFileExtensions().contains (extension, false))
            continue;

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return nullptr;

        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (owned.get(), reader->sampleRate, reader->numChannels,
                                                                                  (int) reader->bitsPerSample, reader->metadataValues, 9));

        if (writer != nullptr)
            owned.release();

        return writer;
    }

    return nullptr;
}

void SampleFileAccess::decreaseVoiceCount() noexcept
{
    // Never below 0, not even for a moment: two decrements at 0 on two
    // threads must not leave -2 behind.
    auto current = voiceCount.load();

    while (current > 0 && ! voiceCount.compare_exchange_weak (current, current - 1))
    {
    }
}

} // namespace vantor
