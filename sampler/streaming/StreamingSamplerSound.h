#pragma once

// StreamingSamplerSound: one sample of one mic position as the streaming
// engine sees it. Where its audio lies (a file or an entry of a monolith, see
// SampleFileAccess), which part plays (sample start and end, start
// modulation, loop with crossfade, reverse, release start), and the buffers
// that keep parts of it in memory:
//   - the preload buffer: the first samples of the played range (at least
//     2048, plus the start-modulation range; -1 loads the whole range), so
//     that a voice starts at once while the rest streams from disk; a loop
//     that ends inside it is unrolled into it;
//   - the small loop buffer: a whole loop shorter than 8192 samples that does
//     not end inside the preload;
//   - the loop crossfade buffer: the blend of the samples before the loop end
//     and before the loop start, copied wherever the loop end is read from
//     memory;
//   - the release-start data: the material from the release start, faded in.
// Monolith samples keep 16-bit buffers, file samples float buffers; channels
// are 2 for a stereo source, else 1. Positions and lengths are 32-bit counts
// of source samples at the source's rate; INT_MAX marks an end or length not
// known yet. Positions handed to the fill operations run in play direction:
// file positions forward, counted back from the sample end when reversed.
//
// A monolith sample reports its map entry's "SampleRate" when the entry has
// one (a VLAC header stores only a few rates).
//
// Threads:
//   - construction, the setters, the preload and range refreshes,
//     rebuildReleaseStartBuffer, replaceAudioContent, calculatePeakValue,
//     checkFileReference and closeFileHandle run on the loading thread or the
//     message thread (or a script thread holding a ticket of the thread
//     guard) while no voice plays the sound (the owner kills its voices
//     first); they take the sound's lock and may read files.
//   - fillSampleBuffer runs on the loading thread under the sound's lock. The
//     audio thread may call it only while rendering offline or when the whole
//     sample is in memory (hasEntireSampleLoaded): it then reads memory only,
//     allocates nothing and only tries the lock (while a rebuild holds it the
//     span is cleared; the rebuild's owner stops the voices anyway).
//   - the audio thread reads, without a lock: the preload buffer, the range,
//     loop, crossfade-area and release-start getters, getCachedSampleRate
//     (never getSampleRate, which may open the file), hasMoreSamples, hasEntireSampleLoaded, isStereo,
//     isReversed, the state flags and the release-start data, whose running
//     peak voices write; it changes the voice count (atomic). These values
//     change only while no voice plays the sound.
//   - getSampleStateAsString, isNormal, isMissing and isPurged may be
//     called from any thread (atomics); getMemoryUsage from any thread but
//     the audio thread (it reads the shared preload's holder count through
//     the standard library's atomic shared_ptr access, which may lock).
// The sound dies on the thread that drops its last reference, which must
// not be the audio thread (loaders hand file samples to the loading thread):
// a monolith preload it views may be the process's shared decode
// (SharedPreloads), which the last sound to let it go gives back to the
// register (which locks, and may free it).

#include "sampler/streaming/SampleFileAccess.h"
#include "sampler/streaming/StreamingHelpers.h"
#include "sampler/streaming/StreamingSamplerSoundPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantor
{

class StreamingSamplerSound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StreamingSamplerSound>;

    // The exception of sample loading.
    struct LoadingError
    {
        LoadingError (const juce::String& f, const juce::String& d) : fileName (f), errorDescription (d) {}

        juce::String fileName;
        juce::String errorDescription;
    };

    // The release-start material (see rebuildReleaseStartBuffer).
    struct ReleaseStartData
    {
        ReleaseStartData (bool isFloatingPoint, int numSamples) : buffer (isFloatingPoint, 2, numSamples) {}

        // (index, the largest absolute sample since the previous crossing)
        std::vector<std::pair<int, float>> zeroCrossings;
        vlac::VlacSampleBuffer buffer;

        // The level of the start of the buffer (gain matching).
        float releasePeak = 0.0f;

        // The level that playing voices last measured; voices write it on
        // the audio thread (the last writer wins).
        std::atomic<float> runningPeak { 0.0f };
    };

    static constexpr int unknownLength = INT_MAX;

    // A file sample: the name is an absolute path, or kept unresolved (the
    // sound is then missing). The pool supplies the formats and counts the
    // open files; it must outlive the sound.
    StreamingSamplerSound (const juce::String& fileName, StreamingSamplerSoundPool* pool);

    // A monolith sample: the entry of the info for a mic position.
    StreamingSamplerSound (VlacMonolithInfo::Ptr info, int channelIndex, int sampleIndex);

    ~StreamingSamplerSound() override;

    // Bit `note` of the note set.
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int) override { return true; }

    void setNoteSet (const juce::BigInteger& notes) { noteSet = notes; }
    const juce::BigInteger& getNoteSet() const noexcept { return noteSet; }
    juce::BigInteger& getSecondBitSet() noexcept { return secondBitSet; }

    //==========================================================================
    // Setters: each returns at once when the value does not change. The
    // values come from sample maps: a negative position, length or count
    // becomes 0, so that no range or loop arithmetic leaves int.

    // Loads the preload (-1: the whole played range); throws LoadingError
    // (file name, "Preload error (max memory exceeded).") when the buffer
    // cannot be allocated.
    void setPreloadSize (int newPreloadSize, bool forceReload = false);
    void loadEntireSample() { setPreloadSize (-1); }

    // Ignored while the loop is on and the start would reach the loop start.
    void setSampleStart (int newSampleStart);

    // Ignored while the loop is on and the end would not pass the loop end.
    void setSampleEnd (int newSampleEnd);

    void setSampleStartModulation (int numSamples);
    void setLoopEnabled (bool shouldBeEnabled);
    void setLoopStart (int newLoopStart);
    void setLoopEnd (int newLoopEnd);
    void setLoopCrossfade (int numSamples);

    // Clamped to 0.03125 ... 32 where it is used.
    void setCrossfadeGamma (float gamma);
    void setReversed (bool shouldBeReversed);

    // A negative value switches the release start off (0).
    void setReleaseStart (int newReleaseStart);
    void setReleaseStartOptions (StreamingHelpers::ReleaseStartOptions::Ptr newOptions);

    // Set by the owner, which then preloads again (setPreloadSize (n, true)).
    void setPurged (bool shouldBePurged) noexcept { purged.store (shouldBePurged); }

    // While set, preload and range changes are only recorded; switching it
    // off refreshes the range and forces one preload.
    void setDelayPreloadInitialisation (bool shouldDelay);

    // Rebuilds (or drops, without a release start) the release-start data.
    void rebuildReleaseStartBuffer();

    //==========================================================================
    // The file's rate (the entry's for a monolith sample); opens the readers
    // when not known yet. -1 without a reader.
    double getSampleRate();
    // Any thread: the rate known so far (set by the first preload or rate
    // query), -1 before; never opens a file.
    double getCachedSampleRate() const noexcept { return sampleRate.load(); }

    bool isMissing() const noexcept { return fileAccess.isMissing(); }
    bool isPurged() const noexcept { return purged.load(); }
    bool isMonolithic() const noexcept { return fileAccess.isMonolithic(); }
    bool isNormal() const noexcept { return ! isMissing() && ! isPurged(); }
    bool isStereo() const noexcept { return fileAccess.isStereo(); }
    bool isReversed() const noexcept { return fileAccess.isReversed(); }

    // "Normal", "Missing", "Purged" or "Purged+Missing".
    juce::String getSampleStateAsString() const;

    // Bytes held in the preload and crossfade buffers (0 when missing or
    // purged); a shared decode it views counts as its size divided by the
    // number of its holders, so that it counts once summed over them all.
    juce::int64 getMemoryUsage() const noexcept;

    juce::String getFileName (bool fullPath = false) const { return fileAccess.getFileName (fullPath); }

    // True while the loop is on and not empty, or uptime is inside the range.
    bool hasMoreSamples (int uptime) const noexcept;

    bool hasEntireSampleLoaded() const noexcept { return entireSampleLoaded.load(); }
    int getPreloadSize() const noexcept { return preloadSize; }
    int getInternalPreloadSize() const noexcept { return internalPreloadSize.load(); }
    int getSampleStart() const noexcept { return sampleStart; }
    int getSampleEnd() const noexcept { return sampleEnd; }
    int getSampleLength() const noexcept { return sampleLength; }
    int getSampleStartModulation() const noexcept { return sampleStartMod; }
    bool isLoopEnabled() const noexcept { return loopEnabled; }
    int getLoopStart() const noexcept { return loopStart; }
    int getLoopEnd() const noexcept { return loopEnd; }
    int getLoopLength() const noexcept { return std::max (0, loopEnd - loopStart); }
    int getLoopCrossfade() const noexcept { return crossfadeLength; }
    // Read from any thread (the sampler's waveform follows it).
    float getCrossfadeGamma() const noexcept { return crossfadeGamma.load (std::memory_order_relaxed); }
    int getReleaseStart() const noexcept { return releaseStart; }

    // reversed ? sampleEnd - loopEnd : loopStart (and the matching end).
    int getLoopStartInPlayDirection (bool reversed) const noexcept { return reversed ? sampleEnd - loopEnd : loopStart; }
    int getLoopEndInPlayDirection (bool reversed) const noexcept { return reversed ? sampleEnd - loopStart : loopEnd; }

    // [start, end) in play-direction positions.
    juce::Range<int> getCrossfadeArea() const noexcept { return crossfadeArea; }

    const vlac::VlacSampleBuffer& getPreloadBuffer() const noexcept { return preloadBuffer; }
    const vlac::VlacSampleBuffer* getCrossfadeBuffer() const noexcept { return crossfadeBuffer.get(); }
    const vlac::VlacSampleBuffer* getSmallLoopBuffer() const noexcept { return smallLoopBuffer.get(); }
    ReleaseStartData* getReleaseStartData() const noexcept { return releaseStartData.get(); }
    StreamingHelpers::ReleaseStartOptions* getReleaseStartOptions() const noexcept { return releaseStartOptions.get(); }

    void increaseVoiceCount() noexcept { fileAccess.increaseVoiceCount(); }
    void decreaseVoiceCount() noexcept { fileAccess.decreaseVoiceCount(); }

    void checkFileReference() { fileAccess.checkFileReference(); }
    void closeFileHandle() { fileAccess.closeReaders (true); }

    // See SampleFileAccess: the decoder's state of a monolith sample made
    // ahead for offline renders (off the audio thread), and whether a read
    // past the preload needs none made first (any thread).
    void prepareOfflineReads() { fileAccess.prepareOfflineReads(); }
    bool readsWithoutAllocating() const noexcept { return fileAccess.readsWithoutAllocating(); }

    SampleFileAccess& getFileAccess() noexcept { return fileAccess; }

    //==========================================================================
    // Fills the buffer's first samplesToCopy samples with the played range
    // from uptime (samples from the start of the range), wrapping at the loop
    // unless releaseMode is 1 (the voice plays the release-start part), where
    // the read stops at the sample end (the rest is cleared). Does nothing
    // while no voice holds the sound and the sample is not wholly loaded.
    void fillSampleBuffer (vlac::VlacSampleBuffer& buffer, int samplesToCopy, int uptime, int releaseMode);

    // Overwrites a file sample with the buffer (same channel count): written
    // in the file's own format (rate, depth, metadata) to a temporary file
    // beside it, which then replaces it once it holds every byte the writer
    // wrote, also those it writes when it finishes. False when nothing was
    // replaced (monolith samples, no writer, a failed or short write).
    bool replaceAudioContent (const juce::AudioSampleBuffer& buffer);

    // The largest absolute sample value of the played range (0 without a
    // reader).
    float calculatePeakValue();

    //==========================================================================
    // The pool that lists this sample shares its entry lock: the sample
    // leaves its weak references under it when it dies.
    void setEntryLock (StreamingSamplerSoundPool::EntryLock::Ptr newLock);

    // The text of the range settings (start, end, loop) of the zone that
    // last set them: a pool hands a listed sample only to a zone of the
    // same text, so zones of one file with different ranges are built with
    // samples of their own. Written and read under the entry lock once the
    // sample has one.
    void setRangeKey (const juce::String& newKey);
    juce::String getRangeKey() const;

    // The hash of the reference that a pool lists the sample under (none
    // while unlisted): with the range key it is the sample's place in that
    // pool's index. Written and read by the pool under its entry lock.
    void setListedHash (std::optional<juce::int64> hash) noexcept { listedHash = hash; }
    std::optional<juce::int64> getListedHash() const noexcept { return listedHash; }

private:
    friend class juce::WeakReference<StreamingSamplerSound>;

    // Stores a changed value under the lock, then runs the rebuild it needs
    // (the range refresh or lengthChanged).
    template <typename Value>
    void changeValue (Value& field, Value newValue, void (StreamingSamplerSound::*rebuild)());

    // An empty preload of the sound's kind.
    vlac::VlacSampleBuffer emptyPreload() const;

    void loadPreloadBuffer (int newSize, bool force);

    // A preload that views the shared decode becomes a copy of the sound's
    // own before anything is written into it.
    void makePreloadOwn();
    void lengthChanged();
    void refreshSampleRange();

    void fillInternal (vlac::VlacSampleBuffer& buffer, int count, int position, int releaseMode, int offset);
    void fillFromMemoryOrDisk (vlac::VlacSampleBuffer& buffer, int count, int position, int offset);

    // Loop crossfade (play-direction positions).
    void updateCrossfadeArea();
    void rebuildCrossfadeBuffer();
    void applyCrossfadeToPreloadBuffer();

    bool isFloatingPoint() const noexcept { return ! fileAccess.isMonolithic(); }
    int getNumChannels() const noexcept { return fileAccess.isStereo() ? 2 : 1; }

    // The play-direction end of the range: sampleEnd forward, the length
    // reversed.
    juce::int64 getEndInPlayDirection() const noexcept;

    // Where the preload's first sample lies in play-direction positions.
    int getPreloadStartInPlayDirection() const noexcept { return isReversed() ? 0 : sampleStart; }

    void updateMemoryUsage() noexcept;

    juce::CriticalSection lock;
    SampleFileAccess fileAccess;

    std::atomic<bool> purged { false };
    bool delayPreloadInitialisation = false;

    vlac::VlacSampleBuffer preloadBuffer;

    // The process's decode of the preload span (SharedPreloads) while the
    // preload buffer is a view of it: read-only, held until the preload is
    // loaded again or the sound goes.
    std::shared_ptr<const vlac::VlacSampleBuffer> sharedPreload;

    // How much of the preload buffer holds the file's samples in order (an
    // unrolled loop repeats after this), and whether loop material (an
    // unrolled loop or a crossfade) was written into it.
    int preloadFileDataLength = 0;
    bool preloadHoldsLoopMaterial = false;

    std::atomic<double> sampleRate { -1.0 };
    int preloadSize = 0;
    std::atomic<int> internalPreloadSize { 0 };
    std::atomic<bool> entireSampleLoaded { false };

    int sampleStart = 0;
    int sampleEnd = unknownLength;
    int sampleLength = unknownLength;
    int sampleStartMod = 0;

    bool loopEnabled = false;
    int loopStart = 0;
    int loopEnd = unknownLength;
    int crossfadeLength = 0;
    std::atomic<float> crossfadeGamma { 1.0f };
    juce::Range<int> crossfadeArea;

    juce::BigInteger noteSet;
    juce::BigInteger secondBitSet;

    std::unique_ptr<vlac::VlacSampleBuffer> crossfadeBuffer;
    std::unique_ptr<vlac::VlacSampleBuffer> smallLoopBuffer;

    int releaseStart = 0;
    StreamingHelpers::ReleaseStartOptions::Ptr releaseStartOptions;
    std::unique_ptr<ReleaseStartData> releaseStartData;

    // Samples held in memory (channels counted), for getMemoryUsage.
    std::atomic<juce::int64> bufferedSamples { 0 };

    StreamingSamplerSoundPool::EntryLock::Ptr entryLock;
    juce::String rangeKey;
    std::optional<juce::int64> listedHash;
    juce::WeakReference<StreamingSamplerSound>::Master masterReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingSamplerSound)
};

} // namespace vantor
