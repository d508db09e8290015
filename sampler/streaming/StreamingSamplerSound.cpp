#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/streaming/SharedPreloads.h"

#include <algorithm>
#include <new>

namespace vantor
{
namespace
{

constexpr int minimumPreloadSize = 2048;
constexpr int smallLoopLimit = 8192;

int toSampleCount (juce::int64 n) noexcept
{
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT_MAX, n);
}

// The stream a writer owns: it hands every byte to a file stream that the
// caller keeps, so that what the writer writes when it goes (a header's
// final sizes, an encoder's last frame) is checked as well. The file must
// reach the furthest position written.
class CheckedWriterStream : public juce::OutputStream
{
public:
    struct Record
    {
        juce::int64 extent = 0;
        bool failed = false;
    };

    CheckedWriterStream (juce::FileOutputStream& s, Record& r) : target (s), record (r) {}

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return target.setPosition (position); }
    juce::int64 getPosition() override { return target.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        // Where the bytes must end: a write the system takes only in part
        // moves the stream's position by what it took.
        const auto end = target.getPosition() + (juce::int64) numBytes;

        if (! target.write (data, numBytes))
        {
            record.failed = true;
            return false;
        }

        record.extent = std::max (record.extent, end);
        return true;
    }

private:
    juce::FileOutputStream& target;
    Record& record;
};

} // namespace

StreamingSamplerSound::StreamingSamplerSound (const juce::String& fileName, StreamingSamplerSoundPool* pool)
    : fileAccess (*this, pool)
{
    // Created now, so that weak references made later on any thread only
    // read it.
    masterReference.getSharedPointer (this);
    fileAccess.setFile (fileName);
    loadPreloadBuffer (0, false);
}

// The preload until the first load replaces it: 16-bit and without storage,
// as every load empties it first (a map of 128 sounds would allocate and free
// the room for ranges of 128 buffers that hold nothing).
StreamingSamplerSound::StreamingSamplerSound (VlacMonolithInfo::Ptr info, int channelIndex, int sampleIndex)
    : fileAccess (*this, nullptr),
      preloadBuffer (vlac::VlacSampleBuffer::withoutStorage (false, 2))
{
    masterReference.getSharedPointer (this);
    fileAccess.setMonolithicInfo (std::move (info), channelIndex, sampleIndex);
    loadPreloadBuffer (0, false);
}

StreamingSamplerSound::~StreamingSamplerSound()
{
    if (entryLock != nullptr)
    {
        const juce::ScopedLock sl (entryLock->lock);
        masterReference.clear();
    }
    else
    {
        masterReference.clear();
    }

    fileAccess.closeReaders (true);
}

void StreamingSamplerSound::setEntryLock (StreamingSamplerSoundPool::EntryLock::Ptr newLock)
{
    entryLock = std::move (newLock);
}

void StreamingSamplerSound::setRangeKey (const juce::String& newKey)
{
    if (entryLock != nullptr)
    {
        const juce::ScopedLock sl (entryLock->lock);
        rangeKey = newKey;
    }
    else
    {
        rangeKey = newKey;
    }
}

juce::String StreamingSamplerSound::getRangeKey() const
{
    if (entryLock != nullptr)
    {
        const juce::ScopedLock sl (entryLock->lock);
        return rangeKey;
    }

    return rangeKey;
}

bool StreamingSamplerSound::appliesToNote (int midiNoteNumber)
{
    return midiNoteNumber >= 0 && midiNoteNumber <= noteSet.getHighestBit() && noteSet[midiNoteNumber];
}

//==============================================================================
template <typename Value>
void StreamingSamplerSound::changeValue (Value& field, Value newValue, void (StreamingSamplerSound::*rebuild)())
{
    if (field == newValue)
        return;

    const juce::ScopedLock sl (lock);
    field = newValue;

    // A range refresh while the preload's initialisation is delayed does
    // nothing (the end of the delay refreshes): not entered again under the
    // lock for every setting a new sound takes.
    if (rebuild != &StreamingSamplerSound::refreshSampleRange || ! delayPreloadInitialisation)
        (this->*rebuild)();
}

void StreamingSamplerSound::setPreloadSize (int newPreloadSize, bool forceReload)
{
    loadPreloadBuffer (newPreloadSize, forceReload);
}

void StreamingSamplerSound::setSampleStart (int newSampleStart)
{
    newSampleStart = std::max (0, newSampleStart);

    if (sampleStart == newSampleStart || (loopEnabled && newSampleStart >= loopStart))
        return;

    const juce::ScopedLock sl (lock);
    sampleStart = newSampleStart;
    lengthChanged();

    if (loopStart >= sampleStart && loopStart < std::max (sampleStart, sampleStart + preloadBuffer.getNumSamples()))
        refreshSampleRange();
}

void StreamingSamplerSound::setSampleEnd (int newSampleEnd)
{
    newSampleEnd = std::max (0, newSampleEnd);

    if (sampleEnd == newSampleEnd || (loopEnabled && loopEnd >= newSampleEnd))
        return;

    const juce::ScopedLock sl (lock);
    sampleEnd = newSampleEnd;
    lengthChanged();

    if (loopEnabled)
        refreshSampleRange();
}

void StreamingSamplerSound::setSampleStartModulation (int numSamples)
{
    changeValue (sampleStartMod, std::max (0, numSamples), &StreamingSamplerSound::lengthChanged);
}

void StreamingSamplerSound::setLoopEnabled (bool shouldBeEnabled)
{
    if (loopEnabled == shouldBeEnabled)
        return;

    const juce::ScopedLock sl (lock);
    loopEnabled = shouldBeEnabled;

    if (loopEnabled)
    {
        if (loopStart < sampleStart)
            loopStart = sampleStart;
        else if (loopEnd > sampleEnd)
            loopEnd = sampleEnd;
    }

    if (! delayPreloadInitialisation)
        refreshSampleRange();
}

void StreamingSamplerSound::setLoopStart (int newLoopStart)
{
    changeValue (loopStart, std::max (newLoopStart, sampleStart), &StreamingSamplerSound::refreshSampleRange);
}

void StreamingSamplerSound::setLoopEnd (int newLoopEnd)
{
    changeValue (loopEnd, std::max (0, std::min (newLoopEnd, sampleEnd)), &StreamingSamplerSound::refreshSampleRange);
}

void StreamingSamplerSound::setLoopCrossfade (int numSamples)
{
    changeValue (crossfadeLength, std::max (0, numSamples), &StreamingSamplerSound::refreshSampleRange);
}

void StreamingSamplerSound::setCrossfadeGamma (float gamma)
{
    if (crossfadeGamma.load() == gamma)
        return;

    const juce::ScopedLock sl (lock);
    crossfadeGamma.store (gamma);

    if (crossfadeLength > 0)
        refreshSampleRange();
}

void StreamingSamplerSound::setReversed (bool shouldBeReversed)
{
    if (isReversed() == shouldBeReversed)
        return;

    const juce::ScopedLock sl (lock);
    fileAccess.setReversed (shouldBeReversed);
    loadPreloadBuffer (preloadSize, true);
    refreshSampleRange();
}

void StreamingSamplerSound::setReleaseStart (int newReleaseStart)
{
    changeValue (releaseStart, newReleaseStart < 0 ? 0 : std::min (newReleaseStart, sampleEnd), &StreamingSamplerSound::lengthChanged);
}

void StreamingSamplerSound::setReleaseStartOptions (StreamingHelpers::ReleaseStartOptions::Ptr newOptions)
{
    const juce::ScopedLock sl (lock);
    releaseStartOptions = std::move (newOptions);
}

void StreamingSamplerSound::setDelayPreloadInitialisation (bool shouldDelay)
{
    // Under the lock: a sound shared through the pool may be built on one
    // thread while the loading thread preloads it for another owner.
    const juce::ScopedLock sl (lock);

    if (delayPreloadInitialisation == shouldDelay)
        return;

    delayPreloadInitialisation = shouldDelay;

    if (! shouldDelay)
    {
        refreshSampleRange();
        loadPreloadBuffer (preloadSize, true);
    }
}

//==============================================================================
double StreamingSamplerSound::getSampleRate()
{
    const auto cached = sampleRate.load();

    if (cached != -1.0)
        return cached;

    auto rate = -1.0;
    juce::int64 length = 0;

    if (! fileAccess.getReaderProperties (rate, length))
        return -1.0;

    const auto& info = fileAccess.getMonolithInfo();

    if (info != nullptr && info->getMonolithSampleRate (fileAccess.getMonolithSampleIndex()) > 0.0)
        rate = info->getMonolithSampleRate (fileAccess.getMonolithSampleIndex());

    sampleRate.store (rate);
    return rate;
}

juce::String StreamingSamplerSound::getSampleStateAsString() const
{
    if (isPurged())
        return isMissing() ? "Purged+Missing" : "Purged";

    return isMissing() ? "Missing" : "Normal";
}

juce::int64 StreamingSamplerSound::getMemoryUsage() const noexcept
{
    if (isMissing() || isPurged())
        return 0;

    auto n = bufferedSamples.load();

    // The shared decode is split between those that hold it: summed over
    // the sounds of every instance it counts once.
    if (const auto shared = std::atomic_load (&sharedPreload))
    {
        const auto holders = (juce::int64) shared.use_count() - 1;

        if (holders > 0)
            n += (juce::int64) shared->getNumSamples() * shared->getNumChannels() / holders;
    }

    return n * (isMonolithic() ? 2 : 4);
}

void StreamingSamplerSound::updateMemoryUsage() noexcept
{
    // A preload that views the shared decode is counted by getMemoryUsage.
    // Called under the sound's lock, which every change of the shared
    // decode's pointer holds: read as it is (as makePreloadOwn reads it).
    auto n = sharedPreload != nullptr ? (juce::int64) 0
                                                          : (juce::int64) internalPreloadSize.load() * preloadBuffer.getNumChannels();

    if (crossfadeBuffer != nullptr)
        n += (juce::int64) crossfadeBuffer->getNumSamples() * crossfadeBuffer->getNumChannels();

    bufferedSamples.store (n);
}

bool StreamingSamplerSound::hasMoreSamples (int uptime) const noexcept
{
    return (loopEnabled && loopEnd - loopStart > 0) || uptime < sampleLength;
}

juce::int64 StreamingSamplerSound::getEndInPlayDirection() const noexcept
{
    return isReversed() ? (juce::int64) sampleEnd - sampleStart : (juce::int64) sampleEnd;
}

//==============================================================================
vlac::VlacSampleBuffer StreamingSamplerSound::emptyPreload() const
{
    // 16-bit: without storage, as the view of the shared decode or a sized
    // buffer replaces it before samples or ranges go in (a new sound is
    // emptied once before its first preload; the room for ranges of an
    // empty buffer would be allocated and freed again for nothing). Float:
    // its channels, which readers of an empty preload still ask for.
    return isFloatingPoint() ? vlac::VlacSampleBuffer (true, getNumChannels(), 0)
                             : vlac::VlacSampleBuffer::withoutStorage (false, getNumChannels());
}

void StreamingSamplerSound::loadPreloadBuffer (int newSize, bool force)
{
    const juce::ScopedLock sl (lock);

    if (delayPreloadInitialisation)
    {
        preloadSize = newSize;
        return;
    }

    if (! force && (newSize == preloadSize || (newSize == -1 && entireSampleLoaded.load())))
        return;

    if (isMissing() || isPurged() || newSize == 0)
    {
        // A purge gives the memory back: the shared decode is not kept for
        // the process when this is its last sound.
        if (isPurged())
            if (const auto shared = std::atomic_load (&sharedPreload))
                SharedPreloads::get().freeWhenLetGo (shared);

        preloadSize = 0;
        internalPreloadSize.store (0);
        entireSampleLoaded.store (false);
        preloadBuffer = emptyPreload();
        std::atomic_store (&sharedPreload, {});
        preloadFileDataLength = 0;
        preloadHoldsLoopMaterial = false;
        updateMemoryUsage();
        return;
    }

    preloadSize = newSize;

    // A monolith entry's length and channels are known from its map; its
    // reader is made as its preload is set (below).
    if (sampleLength == unknownLength)
    {
        if (! isMonolithic())
            fileAccess.openReaders();

        sampleLength = toSampleCount (fileAccess.getSampleLength());
        loopEnd = std::min (loopEnd, sampleLength);
    }

    const auto wanted = (juce::int64) preloadSize + sampleStartMod;
    const auto entire = newSize == -1 || wanted > sampleLength;
    const auto candidate = entire ? (juce::int64) sampleLength : wanted;
    const auto newInternalSize = toSampleCount (std::max ({ (juce::int64) minimumPreloadSize, (juce::int64) preloadSize, candidate }));

    entireSampleLoaded.store (entire);
    internalPreloadSize.store (newInternalSize);

    if (! isMonolithic())
        fileAccess.openReaders();

    const auto readOffset = isReversed() ? 0 : sampleStart;
    const auto numChannels = getNumChannels();

    preloadBuffer = emptyPreload();

    // A new sound views no decode yet (the pointer is changed only under
    // the lock held here).
    if (sharedPreload != nullptr)
        std::atomic_store (&sharedPreload, {});

    preloadFileDataLength = 0;
    preloadHoldsLoopMaterial = false;

    if (newInternalSize <= 0)
    {
        updateMemoryUsage();
        return;
    }

    if (! (sampleRate.load() > 0.0))
    {
        auto rate = -1.0;
        juce::int64 readerLength = 0;

        if (fileAccess.getReaderProperties (rate, readerLength))
        {
            const auto& info = fileAccess.getMonolithInfo();

            // The VLAC header knows only a few rates; the map entry has the
            // recorded one.
            if (info != nullptr && info->getMonolithSampleRate (fileAccess.getMonolithSampleIndex()) > 0.0)
                rate = info->getMonolithSampleRate (fileAccess.getMonolithSampleIndex());

            sampleRate.store (rate);
            sampleEnd = (int) std::min ((juce::int64) sampleEnd, std::max ((juce::int64) 0, readerLength));
            sampleLength = std::max (0, sampleEnd - sampleStart);
            loopEnd = std::min (loopEnd, sampleEnd);
        }
    }

    const auto loopLength = loopEnd - loopStart;
    const auto reversed = isReversed();
    const auto length = newInternalSize;

    auto unrolled = false;

    if (loopEnabled && loopLength > 0)
        unrolled = reversed ? (sampleEnd - loopStart < newInternalSize)
                            : (loopEnd - sampleStart < newInternalSize && releaseStart == 0);

    // A preload that is the file's samples as they are (not unrolled, not
    // reversed) is the process's shared decode of that span, viewed; a
    // crossfade written into it later makes it the sound's own first
    // (makePreloadOwn).
    if (! unrolled && ! reversed && isMonolithic() && sampleLength > 0)
    {
        std::shared_ptr<const vlac::VlacSampleBuffer> shared;

        // Memory that runs out while the shared decode is made leaves the
        // preload to the sound's own buffer below, which reports it.
        try
        {
            shared = fileAccess.getSharedPreload (std::min (length, sampleLength), length, getPreloadStartInPlayDirection(), numChannels);
        }
        catch (const std::bad_alloc&)
        {
            shared = nullptr;
        }

        if (shared != nullptr)
        {
            if (shared->getNumSamples() == length && shared->getNumChannels() == numChannels && ! shared->isFloatingPoint())
            {
                // Read only (a crossfade makes it the sound's own first), so
                // the view reserves no room for ranges of its own.
                preloadBuffer = vlac::VlacSampleBuffer::viewOf (*shared);
                std::atomic_store (&sharedPreload, std::move (shared));
                preloadFileDataLength = length;

                // A decode found in the register read nothing here, so the
                // reader is not open yet. It is made now, on the loading
                // thread, as the decode opened it for the sound that made
                // the decode (and a monolith reader is never closed): else
                // the first read past the preload would make it, which in an
                // offline render is the render thread (an allocation and the
                // write side of the access's lock).
                fileAccess.openReaders();

                rebuildCrossfadeBuffer();
                rebuildReleaseStartBuffer();
                applyCrossfadeToPreloadBuffer();
                updateMemoryUsage();
                return;
            }
        }
    }

    try
    {
        preloadBuffer.setSize (numChannels, newInternalSize);

        // 16-bit storage reports a failed allocation as a null block.
        if (newInternalSize > 0 && preloadBuffer.getWritePointer (0) == nullptr)
            throw std::bad_alloc();
    }
    catch (...)
    {
        preloadBuffer.setSize (numChannels, 0);
        internalPreloadSize.store (0);
        entireSampleLoaded.store (false);
        updateMemoryUsage();
        throw LoadingError (getFileName (false), "Preload error (max memory exceeded).");
    }

    updateMemoryUsage();

    // The buffer is new (zeroed, without ranges): no clear on top, 128
    // sounds of a map would zero their preloads twice.
    preloadBuffer.prepareNormalisation (readOffset);

    if (unrolled)
    {
        // The file's samples up to the loop end, then the loop again and
        // again, taken from the buffer itself.
        const auto start = getPreloadStartInPlayDirection();
        const auto dataEnd = getLoopEndInPlayDirection (reversed) - start;
        const auto loopStartInBuffer = getLoopStartInPlayDirection (reversed) - start;

        fileAccess.readPreloadFromDisk (preloadBuffer, dataEnd, start);

        for (auto pos = dataEnd; pos < length;)
        {
            const auto num = std::min (loopLength, length - pos);
            preloadBuffer.copyFrom (preloadBuffer, pos, loopStartInBuffer, num);
            pos += num;
        }

        preloadFileDataLength = dataEnd;
        preloadHoldsLoopMaterial = true;
    }
    else
    {
        const auto num = std::min (length, sampleLength);

        if (num > 0)
            fileAccess.readPreloadFromDisk (preloadBuffer, num, getPreloadStartInPlayDirection());

        preloadFileDataLength = length;
    }

    rebuildCrossfadeBuffer();
    rebuildReleaseStartBuffer();
    applyCrossfadeToPreloadBuffer();
    updateMemoryUsage();
}

void StreamingSamplerSound::makePreloadOwn()
{
    if (sharedPreload == nullptr)
        return;

    vlac::VlacSampleBuffer own (false, preloadBuffer.getNumChannels(), preloadBuffer.getNumSamples());

    // 16-bit storage reports a failed allocation as a null block.
    if (preloadBuffer.getNumSamples() > 0 && own.getWritePointer (0) == nullptr)
        throw LoadingError (getFileName (false), "Preload error (max memory exceeded).");

    own.setUseOneChannelForBoth (preloadBuffer.usesOneChannelForBoth());
    own.copyFrom (preloadBuffer, 0, 0, preloadBuffer.getNumSamples());
    preloadBuffer = std::move (own);
    std::atomic_store (&sharedPreload, {});
}

void StreamingSamplerSound::lengthChanged()
{
    const juce::ScopedLock sl (lock);

    if (sampleEnd != unknownLength)
    {
        sampleLength = std::max (0, sampleEnd - sampleStart);
        loadPreloadBuffer (preloadSize, true);
    }
}

void StreamingSamplerSound::refreshSampleRange()
{
    // The flag under the lock as well: another owner's thread may switch it.
    const juce::ScopedLock sl (lock);

    if (delayPreloadInitialisation)
        return;

    if (sampleEnd == unknownLength && loopEnabled)
    {
        if (! isMonolithic())
            fileAccess.openReaders();

        sampleEnd = toSampleCount (fileAccess.getSampleLength());
    }

    loopStart = std::max (loopStart, sampleStart);
    loopEnd = loopEnd < loopStart ? loopStart : std::min (loopEnd, sampleEnd);
    updateCrossfadeArea();

    const auto preloadLength = preloadBuffer.getNumSamples();

    if (loopEnabled)
    {
        const auto inside = isReversed() ? sampleEnd - loopStart <= preloadLength
                                         : loopEnd - sampleStart <= preloadLength;
        const auto loopLength = loopEnd - loopStart;

        if (inside)
        {
            smallLoopBuffer.reset();
            loadPreloadBuffer (preloadSize, true);
        }
        else if (loopLength > 0 && loopLength < smallLoopLimit)
        {
            fileAccess.openReaders();
            smallLoopBuffer = std::make_unique<vlac::VlacSampleBuffer> (isFloatingPoint(), getNumChannels(), loopLength);
            fileAccess.readFromDisk (*smallLoopBuffer, 0, loopLength, getLoopStartInPlayDirection (isReversed()), true);
            fileAccess.closeReaders (true);
        }
        else
        {
            smallLoopBuffer.reset();
        }

        // A preload that carries an earlier blend is read again (which
        // builds and applies the new one); a crossfade set to 0 goes.
        if (crossfadeLength != 0 || crossfadeBuffer != nullptr)
        {
            if (preloadHoldsLoopMaterial && ! inside)
            {
                loadPreloadBuffer (preloadSize, true);
            }
            else
            {
                rebuildCrossfadeBuffer();
                applyCrossfadeToPreloadBuffer();
            }
        }
    }
    else
    {
        // The loop's buffers go; a preload that holds loop material (an
        // unrolled loop, a crossfade) is read again.
        smallLoopBuffer.reset();
        crossfadeBuffer.reset();

        if (preloadHoldsLoopMaterial)
            loadPreloadBuffer (preloadSize, true);
    }

    updateMemoryUsage();
}

//==============================================================================
void StreamingSamplerSound::fillSampleBuffer (vlac::VlacSampleBuffer& buffer, int samplesToCopy, int uptime, int releaseMode)
{
    samplesToCopy = std::min (samplesToCopy, buffer.getNumSamples());

    if (samplesToCopy <= 0)
        return;

    // With the whole sample in memory this may run on the audio thread: the
    // lock is only tried there.
    if (entireSampleLoaded.load())
    {
        if (! lock.tryEnter())
        {
            buffer.clear (0, samplesToCopy);
            return;
        }
    }
    else
    {
        lock.enter();
    }

    struct ExitAtEnd
    {
        ~ExitAtEnd() { cs.exit(); }
        juce::CriticalSection& cs;
    } exitAtEnd { lock };

    if (samplesToCopy == buffer.getNumSamples())
        buffer.removeNormalisationRanges ({ 0, samplesToCopy });

    // Without a voice the readers may be closed.
    if (fileAccess.getVoiceCount() == 0 && ! entireSampleLoaded.load())
        return;

    const auto reversed = isReversed();
    const juce::int64 position = (juce::int64) uptime + (reversed ? 0 : sampleStart);
    const auto l0 = getLoopStartInPlayDirection (reversed);
    const auto l1 = getLoopEndInPlayDirection (reversed);
    const auto loopLength = loopEnd - loopStart;
    const auto wrap = position + samplesToCopy > l1 && releaseMode == 0;

    if (! loopEnabled || loopLength <= 0 || ! wrap)
    {
        if (releaseMode == 1)
        {
            const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) samplesToCopy, getEndInPlayDirection() - position);
            buffer.clear (available, samplesToCopy - available);
            samplesToCopy = available;
        }

        fillInternal (buffer, samplesToCopy, (int) position, releaseMode, 0);
        return;
    }

    // Before the loop: straight up to its start. Then from the loop position
    // to the loop end and from the loop start again, as often as needed.
    auto offset = 0;
    auto remaining = samplesToCopy;
    auto pos = (juce::int64) l0;

    if (position < l0)
    {
        const auto num = (int) std::min ((juce::int64) remaining, l0 - position);
        fillInternal (buffer, num, (int) position, releaseMode, offset);
        offset += num;
        remaining -= num;
    }
    else
    {
        pos = l0 + (position - l0) % loopLength;
    }

    while (remaining > 0)
    {
        const auto num = (int) std::min ((juce::int64) remaining, l1 - pos);

        if (smallLoopBuffer != nullptr)
            buffer.copyFrom (*smallLoopBuffer, offset, (int) (pos - l0), num);
        else
            fillInternal (buffer, num, (int) pos, releaseMode, offset);

        offset += num;
        remaining -= num;
        pos = l0;
    }
}

void StreamingSamplerSound::fillInternal (vlac::VlacSampleBuffer& buffer, int count, int position, int releaseMode, int offset)
{
    if (count <= 0)
        return;

    const auto area = crossfadeArea;
    const juce::Range<int> read (position, position + count);

    // The crossfade replaces the loop end while the loop plays; the release
    // part plays the file's own samples.
    if (releaseMode == 0 && loopEnabled && crossfadeBuffer != nullptr && ! area.isEmpty() && read.intersects (area))
    {
        const auto before = std::min (count, std::max (0, area.getStart() - position));

        if (before > 0)
            fillInternal (buffer, before, position, releaseMode, offset);

        const auto startInArea = std::max (0, position - area.getStart());
        const auto num = std::max (0, std::min ({ count - before, area.getLength() - startInArea,
                                                  crossfadeBuffer->getNumSamples() - startInArea }));

        if (num > 0)
            buffer.copyFrom (*crossfadeBuffer, offset + before, startInArea, num);

        // Nothing past the area (the loop end) is read.
        buffer.clear (offset + before + num, count - before - num);
        return;
    }

    fillFromMemoryOrDisk (buffer, count, position, offset);
}

void StreamingSamplerSound::fillFromMemoryOrDisk (vlac::VlacSampleBuffer& buffer, int count, int position, int offset)
{
    const auto index = (juce::int64) position - getPreloadStartInPlayDirection();
    const auto dataEnd = (juce::int64) std::min (preloadFileDataLength, preloadBuffer.getNumSamples());

    if (index >= 0 && index + count <= dataEnd)
    {
        buffer.copyFrom (preloadBuffer, offset, (int) index, count);
        return;
    }

    // The whole range is in memory: what lies outside the preload is outside
    // the range, and the disk is never touched.
    if (entireSampleLoaded.load())
    {
        buffer.clear (offset, count);

        const auto first = std::max ((juce::int64) 0, index);
        const auto last = std::min (dataEnd, index + count);

        if (last > first)
            buffer.copyFrom (preloadBuffer, offset + (int) (first - index), (int) first, (int) (last - first));

        return;
    }

    fileAccess.readFromDisk (buffer, offset, count, position, true);
}

//==============================================================================
bool StreamingSamplerSound::replaceAudioContent (const juce::AudioSampleBuffer& buffer)
{
    if (buffer.getNumChannels() != getNumChannels() || isMonolithic())
        return false;

    const auto target = fileAccess.getFile();

    if (target == juce::File())
        return false;

    target.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary (target);

    auto file = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 16384);

    if (file->failedToOpen())
        return false;

    CheckedWriterStream::Record record;
    auto writer = fileAccess.createWriterFor (new CheckedWriterStream (*file, record));

    if (writer == nullptr)
        return false;

    // The writer finishes its file when it goes (WAV and AIFF their sizes,
    // FLAC its last frame and stream information), and not every writer
    // reports a flush: the file's own stream and size decide. A write that
    // stops short (a full disk) leaves the file shorter than written.
    auto written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    writer.reset();
    file->flush();
    written = written && ! record.failed && file->getStatus().wasOk() && temporary.getFile().getSize() == record.extent;
    file.reset();

    fileAccess.closeReaders (true);

    // A failed write leaves the sample as it was.
    return written && temporary.overwriteTargetFileWithTemporary();
}

float StreamingSamplerSound::calculatePeakValue()
{
    fileAccess.openReaders();
    auto reader = fileAccess.createUserInterfaceReader();

    if (sampleLength == unknownLength)
        sampleLength = toSampleCount (fileAccess.getSampleLength());

    auto peak = 0.0f;

    if (reader != nullptr && reader->numChannels > 0)
    {
        float lowLeft = 0.0f, highLeft = 0.0f, lowRight = 0.0f, highRight = 0.0f;
        reader->readMaxLevels (sampleStart, sampleLength, lowLeft, highLeft, lowRight, highRight);
        peak = std::max ({ std::abs (lowLeft), std::abs (highLeft), std::abs (lowRight), std::abs (highRight) });
    }

    reader.reset();
    fileAccess.closeReaders (true);
    return peak;
}

} // namespace vantor
