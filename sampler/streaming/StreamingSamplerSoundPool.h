#pragma once

// StreamingSamplerSoundPool: what a streamed sample needs of the pool that
// created it: the audio formats its file opens with (the basic formats and
// VLAC) and a count of the sample files held open. The sampler's sound pool
// (ModulatorSamplerSoundPool) is the one implementation in the engine; tests
// may use this base as it is.
//
// Samples opened by the pool's samples share its entry lock: a sample that
// dies clears its weak references under that lock, so the pool's walks over
// its entries (on the loading and the message thread) never meet a sample
// half destroyed. The lock is counted and outlives both sides.
//
// Threads: the format manager is filled at construction and only read
// afterwards (any thread but the audio thread). The open-file count changes
// on the threads that open and close sample files (loading and message
// thread) and may be read anywhere.

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

namespace vantor
{

class StreamingSamplerSoundPool
{
public:
    // A critical section shared by a pool and the samples it lists.
    struct EntryLock : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<EntryLock>;
        juce::CriticalSection lock;
    };

    // Registers the basic formats, then the VLAC format.
    StreamingSamplerSoundPool();
    virtual ~StreamingSamplerSoundPool();

    virtual void increaseNumOpenFileHandles();

    // Never below 0.
    virtual void decreaseNumOpenFileHandles();

    int getNumOpenFileHandles() const noexcept { return numOpenFileHandles.load(); }

    juce::AudioFormatManager& getAudioFormatManager() noexcept { return afm; }

    EntryLock& getEntryLock() const noexcept { return *entryLock; }
    const EntryLock::Ptr& getEntryLockPtr() const noexcept { return entryLock; }

protected:
    juce::AudioFormatManager afm;

private:
    std::atomic<int> numOpenFileHandles { 0 };
    const EntryLock::Ptr entryLock { new EntryLock() };

    JUCE_DECLARE_NON_COPYABLE (StreamingSamplerSoundPool)
};

} // namespace vantor
