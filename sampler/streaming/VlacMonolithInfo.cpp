#include "sampler/streaming/VlacMonolithInfo.h"
#include "core/compression/ValueTreeReader.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/vlac/VlacDecoder.h"

#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace vantor
{
namespace
{

// The text after the last separator of either kind: sample maps written on
// Windows carry backslashes.
juce::String afterLastSeparator (const juce::String& path)
{
    return path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
}

// What tells a file apart from the one that was at its place before: its
// path and size, and where the system tells them its device, inode and
// change times to the nanosecond (a library file renamed over the old one,
// or written again in place, within one millisecond and at the same size).
// Empty when it cannot be read.
juce::String identityOf (const juce::File& f)
{
    const auto path = f.getFullPathName();

   #if ! JUCE_WINDOWS
    struct stat st {};

    if (::stat (path.toRawUTF8(), &st) != 0)
        return {};

    return path + "|" + juce::String ((juce::int64) st.st_size) + "|" + juce::String ((juce::uint64) st.st_dev) + ":"
           + juce::String ((juce::uint64) st.st_ino) + "|" + juce::String ((juce::int64) st.st_mtim.tv_sec) + "."
           + juce::String ((juce::int64) st.st_mtim.tv_nsec) + "|" + juce::String ((juce::int64) st.st_ctim.tv_sec) + "."
           + juce::String ((juce::int64) st.st_ctim.tv_nsec);
   #else
    return path + "|" + juce::String (f.getSize()) + "|" + juce::String (f.getLastModificationTime().toMilliseconds());
   #endif
}

juce::String withoutExtension (const juce::String& name)
{
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

const juce::Identifier fileNameId ("FileName");

// The map's names, made once (an identifier made from its text is a look-up
// in the string pool, four per sound of a map).
const juce::Identifier splitAmountId ("MonolithSplitAmount");
const juce::Identifier offsetId ("MonolithOffset");
const juce::Identifier lengthId ("MonolithLength");
const juce::Identifier splitIndexId ("MonolithSplitIndex");
const juce::Identifier sampleRateId ("SampleRate");

// Whether a mapped file holds its last block whole. A file cut short (an
// interrupted copy or extraction) keeps the header's table of every block:
// it ends before its last block or inside it, and the samples there would
// play as silence.
bool holdsItsLastBlock (const juce::File& file, const vlac::VlacMemoryMappedAudioFormatReader& reader)
{
    const auto& header = reader.getHeader();
    const auto last = header.getNumBlocks() - 1;

    if (reader.isRaw() || last < 0)
        return true;

    const auto position = header.getBlockPosition (last);
    const auto start = last * vlac::VlacConstants::blockSize;
    const auto length = (int) juce::jlimit ((juce::int64) 0, (juce::int64) vlac::VlacConstants::blockSize, reader.lengthInSamples - start);
    juce::FileInputStream in (file);

    if (position >= file.getSize() || ! in.openedOk() || ! in.setPosition (position))
        return false;

    vlac::VlacDecoder decoder;
    decoder.setVersion (header.version);
    decoder.setStreamPosition (start);
    vlac::VlacSampleBuffer block (false, header.getNumChannels(), length);
    return decoder.decode (block, header.getNumChannels() == 2, in, start, length) == length;
}

// The identities (identityOf) of the files found to hold their last block,
// for the process: every instance of a library maps the same files, and a
// file changed or replaced since has another identity and is checked again.
// At most maxKnownWhole identities (all forgotten when full). Any thread.
class FilesKnownWhole
{
public:
    static FilesKnownWhole& get()
    {
        static FilesKnownWhole* files = new FilesKnownWhole(); // outlives static destruction
        return *files;
    }

    bool contains (const juce::String& identity) const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return identities.count (identity.toStdString()) != 0;
    }

    void add (const juce::String& identity)
    {
        const std::lock_guard<std::mutex> sl (lock);

        if (identities.size() >= maxKnownWhole)
            identities.clear();

        identities.insert (identity.toStdString());
    }

private:
    static constexpr size_t maxKnownWhole = 4096;
    mutable std::mutex lock;
    std::unordered_set<std::string> identities;
};

} // namespace

//==============================================================================
VlacMonolithInfo::VlacMonolithInfo (const juce::Array<juce::File>& monolithFiles)
    : files (monolithFiles)
{
    if (! files.isEmpty())
        id = withoutExtension (afterLastSeparator (files.getFirst().getFullPathName())).replaceCharacter ('_', '/');
}

VlacMonolithInfo::~VlacMonolithInfo() = default;

void VlacMonolithInfo::fillMetadataInfo (const juce::ValueTree& sampleMap)
{
    numChannels = std::max (1, sampleMap.getChild (0).getNumChildren());
    splitAmount = std::max (0, ValueTreeReader::toInt (sampleMap.getProperty (splitAmountId), 0));

    std::vector<Entry> newEntries;
    newEntries.reserve ((size_t) sampleMap.getNumChildren());

    for (const auto& child : sampleMap)
    {
        Entry e;
        e.offset = ValueTreeReader::toInt64 (child.getProperty (offsetId), -1);
        e.length = ValueTreeReader::toInt64 (child.getProperty (lengthId), -1);
        e.splitIndex = ValueTreeReader::toInt (child.getProperty (splitIndexId), 0);

        // A negative value would index before the first file or seek before
        // the start of one, and a split index that reaches the split amount
        // the file of another mic position: such an entry has no usable
        // metadata.
        if (e.offset < 0 || e.length < 0 || e.splitIndex < 0 || (splitAmount > 0 && e.splitIndex >= splitAmount))
        {
            auto name = child.getProperty (fileNameId).toString();

            if (name.isEmpty())
                name = child.getChild (0).getProperty (fileNameId).toString();

            throw StreamingSamplerSound::LoadingError (name, "\nhas no monolith metadata (probably an export error)");
        }

        e.sampleRate = ValueTreeReader::toDouble (child.getProperty (sampleRateId), 0.0);

        if (numChannels == 1)
            e.fileNames.add (child.getProperty (fileNameId).toString());
        else
            for (int c = 0; c < numChannels; ++c)
                e.fileNames.add (child.getChild (c).getProperty (fileNameId).toString());

        newEntries.push_back (std::move (e));
    }

    entries = std::move (newEntries);
    readers.clear();
    fileIdentities.clear();
    fileIdentityHashes.clear();

    for (const auto& f : files)
    {
        if (! f.existsAsFile() || f.getSize() == 0)
            throw StreamingSamplerSound::LoadingError (f.getFullPathName(), "File is corrupt");

        const auto identityBefore = identityOf (f);

        std::unique_ptr<vlac::VlacMemoryMappedAudioFormatReader> reader (
            dynamic_cast<vlac::VlacMemoryMappedAudioFormatReader*> (format.createMemoryMappedReader (f)));

        if (reader != nullptr)
        {
            reader->mapEntireFile();
            reader->setFloatOutput (false);
        }

        // A file known whole is the one mapped only when its identity is the
        // same on both sides of the mapping: one replaced in between (a copy
        // cut short renamed over it) is checked.
        const auto mapped = reader != nullptr && ! reader->getMappedSection().isEmpty();
        const auto identityMapped = mapped ? identityOf (f) : juce::String();
        const auto knownWhole = mapped && identityBefore.isNotEmpty() && identityMapped == identityBefore
                                && FilesKnownWhole::get().contains (identityBefore);
        const auto truncated = mapped && ! knownWhole && ! holdsItsLastBlock (f, *reader);

        readers.push_back (std::move (reader));

        // A file replaced while it was mapped has no identity the mapping is
        // sure to match: its decodes are not shared.
        const auto identityAfter = knownWhole ? identityMapped : identityOf (f);
        fileIdentities.add (identityBefore == identityAfter ? identityAfter : juce::String());
        fileIdentityHashes.push_back (hashOfFileIdentity (fileIdentities[fileIdentities.size() - 1]));

        if (mapped && ! truncated && ! knownWhole && identityAfter.isNotEmpty() && identityBefore == identityAfter)
            FilesKnownWhole::get().add (identityAfter);

        if (! mapped)
            throw StreamingSamplerSound::LoadingError (f.getFullPathName(), "Error at memory mapping");

        if (truncated)
            throw StreamingSamplerSound::LoadingError (f.getFullPathName(), "File is truncated: " + f.getFullPathName());
    }
}

bool VlacMonolithInfo::matchesId (const juce::String& name) const
{
    return name.replaceCharacter ('/', '_') == id.replaceCharacter ('/', '_');
}

const VlacMonolithInfo::Entry* VlacMonolithInfo::getEntry (int sampleIndex) const noexcept
{
    return juce::isPositiveAndBelow (sampleIndex, (int) entries.size()) ? &entries[(size_t) sampleIndex] : nullptr;
}

juce::int64 VlacMonolithInfo::getMonolithLength (int sampleIndex) const
{
    const auto* e = getEntry (sampleIndex);
    return e != nullptr ? std::max ((juce::int64) 0, e->length) : 0;
}

juce::int64 VlacMonolithInfo::getMonolithOffset (int sampleIndex) const
{
    const auto* e = getEntry (sampleIndex);
    return e != nullptr ? e->offset : 0;
}

double VlacMonolithInfo::getMonolithSampleRate (int sampleIndex) const
{
    const auto* e = getEntry (sampleIndex);
    return e != nullptr ? e->sampleRate : 0.0;
}

juce::String VlacMonolithInfo::getFileName (int channelIndex, int sampleIndex) const
{
    const auto* e = getEntry (sampleIndex);
    return e != nullptr ? e->fileNames[channelIndex] : juce::String();
}

int VlacMonolithInfo::getFileIndex (int channelIndex, int sampleIndex) const
{
    const auto* e = getEntry (sampleIndex);

    if (e == nullptr || channelIndex < 0)
        return -1;

    // 64-bit: the split amount and index are stored values.
    const auto index = splitAmount != 0 ? (juce::int64) channelIndex * splitAmount + e->splitIndex : (juce::int64) channelIndex;
    return index <= (juce::int64) std::numeric_limits<int>::max() ? (int) index : -1;
}

juce::File VlacMonolithInfo::getMonolithFile (int channelIndex, int sampleIndex) const
{
    return files[getFileIndex (channelIndex, sampleIndex)];
}

vlac::VlacMemoryMappedAudioFormatReader* VlacMonolithInfo::getMappedReader (int fileIndex) const
{
    return juce::isPositiveAndBelow (fileIndex, (int) readers.size()) ? readers[(size_t) fileIndex].get() : nullptr;
}

std::unique_ptr<vlac::VlacSubSectionReader> VlacMonolithInfo::createSubSectionReader (int sampleIndex, int channelIndex) const
{
    const auto* e = getEntry (sampleIndex);
    auto* reader = getMappedReader (getFileIndex (channelIndex, sampleIndex));

    if (e == nullptr || reader == nullptr)
        return nullptr;

    return std::make_unique<vlac::VlacSubSectionReader> (reader, e->offset, e->length);
}

std::unique_ptr<juce::AudioFormatReader> VlacMonolithInfo::createUserInterfaceReader (int sampleIndex, int channelIndex) const
{
    const auto* e = getEntry (sampleIndex);
    const auto fileIndex = getFileIndex (channelIndex, sampleIndex);

    if (e == nullptr || ! juce::isPositiveAndBelow (fileIndex, files.size()) || ! files[fileIndex].existsAsFile())
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (files[fileIndex]);

    if (! stream->openedOk())
        return nullptr;

    auto* source = new vlac::VantorLosslessAudioFormatReader (stream.release());

    if (e->sampleRate > 0.0)
        source->sampleRate = e->sampleRate;

    const auto length = std::min (e->length, std::max ((juce::int64) 0, source->lengthInSamples - e->offset));
    return std::make_unique<juce::AudioSubsectionReader> (source, e->offset, length, true);
}

//==============================================================================
MonolithFileReference::MonolithFileReference (const juce::ValueTree& sampleMap)
    : numParts (std::max (0, ValueTreeReader::toInt (sampleMap.getProperty (splitAmountId), 0))),
      numChannels (std::max (1, sampleMap.getChild (0).getNumChildren())),
      monolith (ValueTreeReader::toInt (sampleMap.getProperty ("SaveMode"), 0) == 2)
{
    referenceString = sampleMap.hasProperty ("MonolithReference") ? sampleMap.getProperty ("MonolithReference").toString()
                                                                   : sampleMap.getProperty ("ID").toString();
}

juce::String MonolithFileReference::getCurrentFileName() const
{
    juce::String extension ("ch");

    if (numChannels == 1)
    {
        extension << (numParts > 0 ? partIndex + 1 : 1);
    }
    else
    {
        extension << (channelIndex + 1);

        // "a" for the first part up to "z" for the 26th; later parts run out
        // of letters.
        if (numParts > 0 && partIndex != -1)
            extension << (juce::juce_wchar) ('a' + juce::jlimit (0, 26, partIndex));
    }

    return referenceString.replaceCharacter ('/', '_') + "." + extension;
}

juce::File MonolithFileReference::getFile()
{
    if (sampleRoots.isEmpty() && ! allowMissing)
        throw juce::Result::fail ("No sample directory specified");

    const auto name = getCurrentFileName();

    for (const auto& root : sampleRoots)
    {
        const auto f = root.getChildFile (name);

        if (f.existsAsFile())
            return f;
    }

    if (allowMissing)
        return {};

    throw juce::Result::fail (sampleRoots.getLast().getChildFile (name).getFullPathName() + " can't be found");
}

bool MonolithFileReference::nextFile()
{
    if (numParts > 0)
    {
        if (partIndex < numParts - 1)
        {
            ++partIndex;
            return true;
        }

        if (numChannels == 1)
            return false;

        partIndex = 0;
    }

    if (channelIndex < numChannels - 1)
    {
        ++channelIndex;
        return true;
    }

    return false;
}

void MonolithFileReference::checkNumParts() const
{
    if (numParts > maximumNumParts)
        throw juce::Result::fail ("Too many monolith parts: " + juce::String (numParts) + " (at most " + juce::String (maximumNumParts) + ")");
}

juce::StringArray MonolithFileReference::getAllFileNames() const
{
    checkNumParts();

    auto walk = *this;
    walk.partIndex = 0;
    walk.channelIndex = 0;

    juce::StringArray names;

    do
        names.addIfNotAlreadyThere (walk.getCurrentFileName());
    while (walk.nextFile());

    return names;
}

juce::Array<juce::File> MonolithFileReference::getAllFiles()
{
    checkNumParts();

    partIndex = 0;
    channelIndex = 0;

    juce::Array<juce::File> result;
    result.add (getFile());

    while (nextFile())
    {
        const auto f = getFile();
        const auto path = f.getFullPathName();

        if (! std::any_of (result.begin(), result.end(), [&] (const juce::File& g) { return g.getFullPathName() == path; }))
            result.add (f);
    }

    return result;
}

//==============================================================================
SampleKeyRange::SampleKeyRange (const juce::ValueTree& sample)
{
    // A value that no byte holds counts as absent instead of wrapping round.
    const auto read = [&] (const char* name)
    {
        const auto v = ValueTreeReader::toInt (sample.getProperty (name), 255);
        return (uint8_t) (juce::isPositiveAndNotGreaterThan (v, 255) ? v : 255);
    };

    loKey = read ("LoKey");
    hiKey = read ("HiKey");
    loVel = read ("LoVel");
    hiVel = read ("HiVel");
    root = read ("Root");
}

juce::String VlacMonolithInfo::getFileIdentity (int fileIndex) const
{
    return fileIdentities[fileIndex];
}

size_t VlacMonolithInfo::getFileIdentityHash (int fileIndex) const noexcept
{
    return juce::isPositiveAndBelow (fileIndex, (int) fileIdentityHashes.size()) ? fileIdentityHashes[(size_t) fileIndex] : 0;
}

size_t VlacMonolithInfo::hashOfFileIdentity (const juce::String& identity) noexcept
{
    const auto* utf8 = identity.toRawUTF8();
    return std::hash<std::string_view>() (std::string_view (utf8, std::strlen (utf8)));
}

//==============================================================================
std::shared_ptr<const vlac::VlacSampleBuffer> VlacMonolithInfo::findDecodedSpan (const DecodedSpanKey& key) const
{
    const std::lock_guard<std::mutex> sl (spanLock);

    for (const auto& [k, samples] : decodedSpans)
        if (k == key)
            return samples;

    return nullptr;
}

void VlacMonolithInfo::keepDecodedSpan (const DecodedSpanKey& key, std::shared_ptr<const vlac::VlacSampleBuffer> samples)
{
    if (samples == nullptr)
        return;

    const auto bytes = (juce::int64) samples->getNumSamples() * juce::jmax (1, samples->getNumChannels())
                       * (samples->isFloatingPoint() ? (juce::int64) sizeof (float) : (juce::int64) sizeof (int16_t));

    if (bytes <= 0 || bytes > maximumDecodedSpanBytes)
        return;

    // The buffers dropped are freed after the lock is left.
    std::vector<std::shared_ptr<const vlac::VlacSampleBuffer>> dropped;
    const std::lock_guard<std::mutex> sl (spanLock);

    if (numSpanKeepers == 0)
        return;

    for (const auto& entry : decodedSpans)
        if (entry.first == key)
            return;

    while (! decodedSpans.empty() && decodedSpanBytes + bytes > maximumDecodedSpanBytes)
    {
        const auto& oldest = decodedSpans.front().second;
        decodedSpanBytes -= (juce::int64) oldest->getNumSamples() * juce::jmax (1, oldest->getNumChannels())
                            * (oldest->isFloatingPoint() ? (juce::int64) sizeof (float) : (juce::int64) sizeof (int16_t));
        dropped.push_back (std::move (decodedSpans.front().second));
        decodedSpans.pop_front();
    }

    decodedSpans.emplace_back (key, std::move (samples));
    decodedSpanBytes += bytes;
}

juce::int64 VlacMonolithInfo::getDecodedSpanBytes() const
{
    const std::lock_guard<std::mutex> sl (spanLock);
    return decodedSpanBytes;
}

VlacMonolithInfo::KeepingDecodedSpans::KeepingDecodedSpans (VlacMonolithInfo* i)
    : info (i)
{
    if (info == nullptr)
        return;

    const std::lock_guard<std::mutex> sl (info->spanLock);
    ++info->numSpanKeepers;
}

VlacMonolithInfo::KeepingDecodedSpans::~KeepingDecodedSpans()
{
    if (info == nullptr)
        return;

    // Freed after the lock is left.
    std::deque<std::pair<DecodedSpanKey, std::shared_ptr<const vlac::VlacSampleBuffer>>> freed;

    {
        const std::lock_guard<std::mutex> sl (info->spanLock);

        if (--info->numSpanKeepers == 0)
        {
            freed.swap (info->decodedSpans);
            info->decodedSpanBytes = 0;
        }
    }
}

} // namespace vantor
