#pragma once

// Monolith files: a sample map saved as a monolith keeps all its samples in a
// few large VLAC files, one per mic position, optionally split into parts.
//
//   VlacMonolithInfo       the table of one set of monolith files: for every
//                          sample of the map where it lies (file, offset,
//                          length) and at which rate, and one memory-mapped
//                          reader per file through which every sound of the
//                          map reads its range
//   MonolithFileReference  works out the names and places of those files
//                          from a sample map ("<id>.ch1", "<id>.ch1a" ...)
//   SampleKeyRange         a sample's key and velocity range, read from its
//                          tree
//
// File order: mic position by mic position, each with all its parts, so the
// file of an entry for mic position c is c x splitAmount + splitIndex when
// the map is split (splitAmount > 0), else c.
//
// Stored numbers ("MonolithOffset", "MonolithLength", "MonolithSplitIndex",
// "MonolithSplitAmount", "SampleRate") are read through the checked
// conversions; a negative or unreadable offset, length or split index, or a
// split index that the split amount does not reach, counts as missing
// metadata.
//
// Threads: a VlacMonolithInfo is built and filled (fillMetadataInfo) on the
// loading or the message thread before any sound uses it; afterwards it is
// read-only (but for its decoded preload spans, under a lock of their own)
// and every lookup and reader factory may be called from any thread but the
// audio thread. The mapped readers are shared by all sounds of the
// map and never remapped; each sound reads through its own sub-section
// reader, which decodes the shared mapping with a decoder of its own, so
// sounds of one file read at the same time without a lock (one sub-section
// reader serves one thread at a time). MonolithFileReference is a
// short-lived value used by one thread.

#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "sampler/vlac/VlacSampleBuffer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace vantor
{

class VlacMonolithInfo : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VlacMonolithInfo>;

    // The id is the first file's name without its extension (the text after
    // the last "/" or "\"), with "_" turned into "/".
    explicit VlacMonolithInfo (const juce::Array<juce::File>& monolithFiles);
    ~VlacMonolithInfo() override;

    // Builds one entry per child of the sample map and maps every file.
    // Throws StreamingSamplerSound::LoadingError:
    //   (the child's "FileName", "\nhas no monolith metadata (probably an
    //    export error)") for a child without offset or length (or with a
    //    negative one, or a split index below 0 or, in a split map, not below
    //    the split amount);
    //   (the file's full path, "File is corrupt") for a missing or empty file;
    //   (the file's full path, "Error at memory mapping") when a file cannot
    //    be mapped;
    //   (the file's full path, "File is truncated: " + the path) when its
    //    last block does not decode whole (a file cut short). A file found
    //    whole is not decoded again for the process while its identity
    //    (path, size, device, inode, change times) is the same before and
    //    after its mapping.
    void fillMetadataInfo (const juce::ValueTree& sampleMap);

    const juce::String& getId() const noexcept { return id; }

    // True when the name and the id are equal after "/" became "_" in both.
    bool matchesId (const juce::String& name) const;

    int getNumSamples() const noexcept { return (int) entries.size(); }
    int getNumChannels() const noexcept { return numChannels; }
    int getSplitAmount() const noexcept { return splitAmount; }
    int getNumFiles() const noexcept { return files.size(); }

    // 0 for an index outside the table.
    juce::int64 getMonolithLength (int sampleIndex) const;
    juce::int64 getMonolithOffset (int sampleIndex) const;

    // The entry's "SampleRate" (0 when it has none or the index is outside).
    double getMonolithSampleRate (int sampleIndex) const;

    // The entry's file name for that mic position; empty outside the table.
    juce::String getFileName (int channelIndex, int sampleIndex) const;

    // The index of the entry's file in the file list, or -1 (also when the
    // index would lie beyond the range of int).
    int getFileIndex (int channelIndex, int sampleIndex) const;

    // The entry's monolith file (an empty file outside the table).
    juce::File getMonolithFile (int channelIndex, int sampleIndex) const;

    // What tells the file apart from another one at the same place (its
    // full path and size, device, inode and change times to the nanosecond
    // when it was mapped; on Windows path, size and modification time);
    // empty for an index outside the list or a file replaced while it was
    // being mapped.
    juce::String getFileIdentity (int fileIndex) const;
    // hashOfFileIdentity of that identity, made once as the file was mapped
    // (0 for an index outside the list).
    size_t getFileIdentityHash (int fileIndex) const noexcept;
    // The hash of an identity's text (its UTF-8 bytes), as the register of
    // shared preloads keys it.
    static size_t hashOfFileIdentity (const juce::String& identity) noexcept;

    // The mapped reader of a file, or null.
    vlac::VlacMemoryMappedAudioFormatReader* getMappedReader (int fileIndex) const;

    // A reader of the entry's range over the mapped file (16-bit output);
    // null when the index is outside the table or the file has no reader.
    std::unique_ptr<vlac::VlacSubSectionReader> createSubSectionReader (int sampleIndex, int channelIndex) const;

    // For displays and offline analysis, independent of the mapping: a reader
    // of the entry's range on a fresh stream of its file, delivering floats at
    // the entry's rate; null when the entry or its file does not exist.
    std::unique_ptr<juce::AudioFormatReader> createUserInterfaceReader (int sampleIndex, int channelIndex) const;

    //==========================================================================
    // Preloads decoded from the monolith files, kept so that sounds reading
    // the same span of one entry (zones of one sample at several keys, which
    // a monolith map names only by a relative file name and therefore does
    // not share as one sample) decode it once. A span is the samples
    // [position, position + count) of the entry in its file, as read in the
    // file's order (not reversed), into a buffer of that kind and channel
    // count. At most maximumDecodedSpanBytes of samples are kept (the oldest
    // go first), and only while a map builds its sounds from this info (a
    // KeepingDecodedSpans is alive): when the last build ends they are freed,
    // and later preload reloads decode for themselves. Any thread but the
    // audio thread.
    struct DecodedSpanKey
    {
        int fileIndex = -1;
        juce::int64 entryOffset = 0, entryLength = 0, position = 0;
        int count = 0, numChannels = 0;
        bool floatingPoint = false;

        bool operator== (const DecodedSpanKey& other) const noexcept
        {
            return fileIndex == other.fileIndex && entryOffset == other.entryOffset && entryLength == other.entryLength
                   && position == other.position && count == other.count && numChannels == other.numChannels
                   && floatingPoint == other.floatingPoint;
        }
    };

    static constexpr juce::int64 maximumDecodedSpanBytes = 8 * 1024 * 1024;

    std::shared_ptr<const vlac::VlacSampleBuffer> findDecodedSpan (const DecodedSpanKey& key) const;
    void keepDecodedSpan (const DecodedSpanKey& key, std::shared_ptr<const vlac::VlacSampleBuffer> samples);
    juce::int64 getDecodedSpanBytes() const;

    // Decoded spans are kept while one of these lives (a map's build of its
    // sounds); the last one to go frees them.
    class KeepingDecodedSpans
    {
    public:
        explicit KeepingDecodedSpans (VlacMonolithInfo* info);
        ~KeepingDecodedSpans();

    private:
        juce::ReferenceCountedObjectPtr<VlacMonolithInfo> info;
        JUCE_DECLARE_NON_COPYABLE (KeepingDecodedSpans)
    };

private:
    struct Entry
    {
        double sampleRate = 0.0;
        juce::int64 length = 0;
        juce::int64 offset = 0;
        int splitIndex = 0;
        juce::StringArray fileNames;
    };

    const Entry* getEntry (int sampleIndex) const noexcept;

    juce::String id;
    vlac::VantorLosslessAudioFormat format;
    std::vector<Entry> entries;
    juce::Array<juce::File> files;
    int numChannels = 1;
    int splitAmount = 0;
    std::vector<std::unique_ptr<vlac::VlacMemoryMappedAudioFormatReader>> readers;
    juce::StringArray fileIdentities;
    std::vector<size_t> fileIdentityHashes;

    mutable std::mutex spanLock;
    std::deque<std::pair<DecodedSpanKey, std::shared_ptr<const vlac::VlacSampleBuffer>>> decodedSpans;
    juce::int64 decodedSpanBytes = 0;
    int numSpanKeepers = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlacMonolithInfo)
};

//==============================================================================
class MonolithFileReference
{
public:
    // Reads the mic count (children of the first sample, at least 1), the
    // split amount, the id ("MonolithReference", else "ID") and whether the
    // map is a monolith ("SaveMode" 2).
    explicit MonolithFileReference (const juce::ValueTree& sampleMap);

    // The file currently named (see partIndex and channelIndex), searched in
    // the sample roots in order. Throws a failed juce::Result: "No sample
    // directory specified" without roots (unless missing files are allowed),
    // "<the file's path in the last root> can't be found" when no root holds
    // it; with allowMissing a missing file gives an empty file.
    juce::File getFile();

    // Steps to the next part, then the next mic position; false at the end.
    bool nextFile();

    // Every file of the set, in the order VlacMonolithInfo expects; throws as
    // getFile, and "Too many monolith parts: <n> (at most 1024)" for a
    // split amount above maximumNumParts (a crafted map would otherwise keep
    // the loading thread searching for billions of files).
    juce::Array<juce::File> getAllFiles();

    // The names of every file of the set, in the same order, wherever they
    // are; throws as getAllFiles for too many parts.
    juce::StringArray getAllFileNames() const;

    static constexpr int maximumNumParts = 1024;

    bool isMonolith() const noexcept { return monolith; }

    juce::String referenceString;
    int partIndex = 0;
    int channelIndex = 0;
    juce::Array<juce::File> sampleRoots;
    int numParts = 0;
    int numChannels = 1;
    bool allowMissing = false;

private:
    // base + "." + the extension of the current part and mic position.
    juce::String getCurrentFileName() const;

    void checkNumParts() const;

    bool monolith = false;
};

//==============================================================================
// LoKey, HiKey, LoVel, HiVel and Root of a sample, 255 when absent or
// outside 0 ... 255.
struct SampleKeyRange
{
    SampleKeyRange() = default;
    explicit SampleKeyRange (const juce::ValueTree& sample);

    uint8_t loKey = 255;
    uint8_t hiKey = 255;
    uint8_t loVel = 255;
    uint8_t hiVel = 255;
    uint8_t root = 255;
};

} // namespace vantor
