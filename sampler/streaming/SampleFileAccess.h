#pragma once

// SampleFileAccess: the part of a StreamingSamplerSound that knows where the
// sample's audio lies and reads it. A file sample is read through a plain
// reader of its file and, for WAV and AIFF files, a memory map of the played
// range; a monolith sample (an entry of a VlacMonolithInfo) through a
// sub-section reader over the monolith's shared mapped reader.
//
// Readers open lazily (preload, range refresh, rate query, first read) and
// close again through closeReaders, which closes nothing while a voice
// streams from the sound (the voice count) and never closes a monolith
// sample's reader. Every read serves memory-mapped data where the map covers
// the range and falls back to the plain reader otherwise (files that are not
// mapped: ".WAV", FLAC, Ogg, a failed mapping). A reversed sample reads the
// mirrored range and stores it last-first.
//
// Names in sample maps may come from Windows: extensions and file names are
// found after the last "/" or "\"; a path that is not absolute on this system
// stays an unresolved name.
//
// Threads: setFile and setMonolithicInfo on the thread that builds the sound,
// before it is shared. Opening, closing, reading, getReader, the reader and
// writer factories and checkFileReference on the loading or the message
// thread, never the audio thread of a real-time render: readers are made
// and deleted under the write side of the access's read-write lock and used
// under its read side; the reads themselves run under the owning sound's
// lock (its preload and range rebuilds and its fill), so one reader never
// serves two threads at once. While rendering offline the render thread
// runs the fill (StreamingSamplerSound): a file sample's closed readers are
// opened there again (an allocation, and the write side of the lock, which
// only a getReader on another thread holds at the same time). A monolith
// sample's reader is made as its preload is set, on the loading thread
// (also when the preload is the process's shared decode), and never closed;
// its decoder's state is made by its first read, or ahead for an offline
// render (prepareOfflineReads), never on the render thread (the loader
// queues the load of a sample without it to the loading thread).
// The voice count, the missing flag, isStereo and getSampleLength may be
// used from any thread (atomics).

#include "sampler/streaming/VlacMonolithInfo.h"
#include "sampler/vlac/VlacSampleBuffer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace vantor
{

class StreamingSamplerSound;
class StreamingSamplerSoundPool;

class SampleFileAccess
{
public:
    // Closes the readers (notify) when it goes out of scope.
    class ScopedReaderHolder
    {
    public:
        ScopedReaderHolder (SampleFileAccess& a, bool notifyPool = true) : access (a), notify (notifyPool) {}
        ~ScopedReaderHolder() { access.closeReaders (notify); }

    private:
        SampleFileAccess& access;
        const bool notify;

        JUCE_DECLARE_NON_COPYABLE (ScopedReaderHolder)
    };

    // The pool may be null (a monolith sample needs none; a file sample then
    // opens nothing).
    SampleFileAccess (StreamingSamplerSound& owner, StreamingSamplerSoundPool* pool);
    ~SampleFileAccess();

    // Drops any monolith info. A path that is absolute here becomes the file
    // (memory mapping when its extension, as written, contains "wav" or
    // "aif"); any other name is kept unresolved and the file is cleared.
    void setFile (const juce::String& name);

    // A monolith sample: the info, its mic position and the entry (-1: none,
    // which counts as missing).
    void setMonolithicInfo (VlacMonolithInfo::Ptr info, int channelIndex, int sampleIndex);

    // Monolith: the entry's file name for the mic position. An unresolved
    // name as given (fullPath) or its last path component; else the file's
    // full path or its name.
    juce::String getFileName (bool fullPath) const;

    // A file sample marked missing becomes available when its path names an
    // existing file.
    void checkFileReference();

    void openReaders();
    void closeReaders (bool notifyPool);
    bool areReadersOpen() const noexcept { return readersOpen.load(); }

    // A monolith sample decodes past its preload through a state its reader
    // makes at its first read (on the loading thread in real time).
    // prepareOfflineReads opens the reader and makes that state ahead, for a
    // render that reads on its own thread (loading or message thread; the
    // sampler calls it when it is prepared, or loads sounds, while offline).
    // readsWithoutAllocating (any thread) tells whether a read past the
    // preload needs no state made first: always true for a file sample (an
    // offline render opens its closed readers where it reads), true for a
    // monolith sample once its state is made.
    void prepareOfflineReads();
    bool readsWithoutAllocating() const noexcept;

    // Reads count samples at the play-direction position into the buffer at
    // offset (see the class comment). Positions of a monolith sample count
    // from its entry's start. Without a reader the span is silent (false).
    bool readFromDisk (vlac::VlacSampleBuffer& buffer, int offset, int count, int position, bool useMemoryMapping);

    // readFromDisk for a preload (from the buffer's start, memory-mapped
    // where possible): a monolith sample takes a span that another sound of
    // its monolith info decoded already (see VlacMonolithInfo::findDecodedSpan)
    // or that the process shares (SharedPreloads), and keeps what it decodes
    // for the next one.
    void readPreloadFromDisk (vlac::VlacSampleBuffer& buffer, int count, int position);

    // The preload of a monolith sample read forward (not reversed) as the
    // process shares it (SharedPreloads): a 16-bit buffer of bufferLength
    // samples of numChannels holding count samples from the play-direction
    // position (silence after them), decoded once per process and never
    // written again. Null for a file sample, a reversed one, or a span that
    // did not decode whole.
    std::shared_ptr<const vlac::VlacSampleBuffer> getSharedPreload (int count, int bufferLength, int position, int numChannels);

    // Opens the readers when needed; the memory-mapped reader when there is
    // one, else the plain reader, else null. Valid until the next close: only
    // for a caller that keeps closes away.
    juce::AudioFormatReader* getReader();

    // The rate and length of that reader (a monolith's from its map, opening
    // none), read under the lock so that a close cannot delete it meanwhile.
    // False (and nothing written) without a reader.
    bool getReaderProperties (double& rate, juce::int64& length);

    // A new reader owned by the caller, independent of the streaming readers.
    std::unique_ptr<juce::AudioFormatReader> createUserInterfaceReader();

    // A writer of the file's format (the pool's format for its extension)
    // with the file's rate, channels, bit depth and metadata; it owns the
    // stream. Null for monolith samples or when none can be made, in which
    // case the stream is deleted.
    std::unique_ptr<juce::AudioFormatWriter> createWriterFor (juce::OutputStream* stream);

    bool isStereo() const noexcept { return stereo.load(); }
    juce::int64 getSampleLength() const noexcept { return sampleLength.load(); }

    void increaseVoiceCount() noexcept { voiceCount.fetch_add (1); }

    // A count that would drop below 0 stays at 0.
    void decreaseVoiceCount() noexcept;
    int getVoiceCount() const noexcept { return voiceCount.load(); }

    bool isMissing() const noexcept { return missing.load(); }
    bool isMonolithic() const noexcept { return monolithInfo != nullptr; }
    const VlacMonolithInfo::Ptr& getMonolithInfo() const noexcept { return monolithInfo; }
    int getMonolithSampleIndex() const noexcept { return monolithSampleIndex; }
    int getMonolithChannelIndex() const noexcept { return monolithChannelIndex; }

    bool isReversed() const noexcept { return reversed.load(); }
    void setReversed (bool shouldBeReversed) noexcept { reversed.store (shouldBeReversed); }

    bool isMemoryMappingEnabled() const noexcept { return memoryMappingEnabled; }
    const juce::File& getFile() const noexcept { return file; }
    juce::int64 getHashCode() const noexcept { return hashCode; }

private:
    void deleteReaders();
    void openFileReaders();
    void openMonolithReader();

    // The samples of the file that a play-direction position stands for.
    juce::int64 toFilePosition (int position, int count) const;

    StreamingSamplerSound& owner;
    StreamingSamplerSoundPool* const pool;

    std::atomic<bool> reversed { false };
    VlacMonolithInfo::Ptr monolithInfo;
    int monolithSampleIndex = -1;
    int monolithChannelIndex = -1;
    juce::String monolithFileName;

    // A plain read-write lock: one is made per sample of every sound, and
    // JUCE's allocates its table of reading threads as it is made (about a
    // twelfth of what building a sound's mic sample cost). Neither side is
    // taken again by a thread that holds it.
    mutable std::shared_mutex lock;
    std::atomic<juce::int64> sampleLength { 0 };
    juce::File file;
    juce::String unresolvedName;
    juce::int64 hashCode = 0;

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> memoryMappedReader;
    std::unique_ptr<juce::AudioFormatReader> plainReader;

    // The plain reader of a monolith sample, as its own type.
    vlac::VlacSubSectionReader* monolithReader = nullptr;

    std::atomic<bool> readersOpen { false };
    std::atomic<bool> monolithStateMade { false };
    std::atomic<int> voiceCount { 0 };
    std::atomic<bool> stereo { true };
    bool memoryMappingEnabled = true;
    std::atomic<bool> missing { true };

    JUCE_DECLARE_NON_COPYABLE (SampleFileAccess)
};

} // namespace vantor
