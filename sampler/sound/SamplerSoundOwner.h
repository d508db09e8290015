#pragma once

// SamplerSoundOwner: what the sounds of a sample map and the map itself need
// of the sampler module that owns them. The sampler implements it; nothing
// else in the engine does.
//
//   - the sound list: the sampler's ModulatorSamplerSounds in the order they
//     were added (the order of the map's "sample" children, except that the
//     sound of a child put back at an earlier place joins the end). It changes under the controller's
//     SampleLock and the write side of the sound lock; readers that must not
//     wait use the SoundIterator below.
//   - the settings the sounds read: the round-robin group amount, the preload
//     size, the reverse and purge flags, whether a map is being loaded.
//   - the hooks they call: the envelope-filter rebuild after a low-pass table
//     was made, the release-start flag after a release start changed, sound
//     deletion, and the change message of the sound list.
//   - the deferred-call rule of the sampler (callWithSampleLoadingRule): a
//     step runs at once on the sample-loading thread while the sampler is not
//     live or the sample lock is held by that thread kind; otherwise the
//     sampler's voices are killed and the step runs on the sample-loading
//     thread later (at once when the thread guard is not running).
//
// Threads: the sound list is changed on the loading or message thread (never
// the audio thread); getters from any thread; the hooks on the thread that
// applies the change (loading or message).

#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <functional>

namespace vantor
{

class ModulatorSamplerSound;
class Processor;

class SamplerSoundOwner
{
public:
    virtual ~SamplerSoundOwner() = default;

    // The sampler as a module: its controller, its live flag and the target
    // of voice kills.
    virtual Processor& getSamplerModule() = 0;

    //==========================================================================
    virtual int getNumSounds() const = 0;
    // The sound at the index, null outside the list.
    virtual ModulatorSamplerSound* getSamplerSound (int index) const = 0;
    // Appends the sound (the list keeps a reference). Called under the
    // SampleLock and the write side of the sound lock.
    virtual void addSamplerSound (ModulatorSamplerSound* sound) = 0;
    // Removes the sound from the list, taking the write side of the sound
    // lock itself (and following the sampler's own rules for voices that
    // play it).
    virtual void deleteSound (ModulatorSamplerSound* sound) = 0;
    // Removes every sound (the sampler resets its voices first).
    virtual void deleteAllSounds();
    // Written while the list changes.
    virtual SpinReadWriteLock& getSoundLock() const = 0;

    //==========================================================================
    virtual int getRRGroupAmount() const = 0;
    // The preload size of new sounds, in samples (-1: whole samples).
    virtual int getPreloadSize() const = 0;
    // The sampler's "Reversed" attribute is on.
    virtual bool isReversed() const = 0;
    // The whole sampler is purged (its sounds load no preload).
    virtual bool isPurged() const = 0;
    // A sample map is being loaded; its loading scope announces the sound
    // change once at its end.
    virtual bool isLoadingSampleMap() const { return false; }

    //==========================================================================
    // Around the building of a map's sounds from a tree (SampleMap::load):
    // before, the settings the tree carries (group amount, mic positions);
    // after, what follows from the sounds.
    virtual void prepareForSampleMap (const juce::ValueTree&) {}
    virtual void sampleMapWasBuilt() {}
    // A sound made its low-pass envelope table.
    virtual void createEnvelopeFilter() {}
    // A release start of some sound changed.
    virtual void refreshReleaseStartFlag() {}
    // The sound list or the map changed (the sampler's change message).
    virtual void sendSampleMapChangeMessage() {}

    //==========================================================================
    // The deferred-call rule (see the top). True when f ran before
    // returning.
    bool callWithSampleLoadingRule (std::function<void()> f);

    // Walks the sounds under the read side of the sound lock, taken without
    // waiting; yields nothing when another thread writes. A thread that
    // holds the write side walks without taking anything.
    class SoundIterator
    {
    public:
        explicit SoundIterator (const SamplerSoundOwner& owner);
        ~SoundIterator();

        // The next sound, null at the end.
        ModulatorSamplerSound* getNextSound();

    private:
        const SamplerSoundOwner& owner;
        SpinReadWriteLock& lock;
        bool canRead = false;
        bool holdsRead = false;
        int index = 0;

        JUCE_DECLARE_NON_COPYABLE (SoundIterator)
    };
};

} // namespace vantor
