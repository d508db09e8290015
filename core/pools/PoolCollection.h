#pragma once

// The pools of one file handler (the project's front-end handler or an
// expansion), one per data type, indexed by sub-folder type:
//   0 AudioFiles  SharedPoolBase<juce::AudioBuffer<float>>
//   1 Images      SharedPoolBase<juce::Image>            (shared cache)
//   2 SampleMaps  SharedPoolBase<juce::ValueTree>
//   3 MidiFiles   SharedPoolBase<SharedFileReference<juce::MidiFile>>
//   5 Samples     ModulatorSamplerSoundPool, the sampler's sound pool
//  10 AdditionalSourceCode  SharedPoolBase<SharedFileReference<juce::String>>
//                 (only when expansions are enabled)
// The audio-file pool also uses the shared cache on the two AUv3 device
// types. The collection lives exactly as long as its handler.
//
// Threads: built and destroyed with its handler; the pools' own rules apply.

#include "core/pools/SharedPool.h"

#include <array>
#include <memory>

namespace vantor
{

class ModulatorSamplerSoundPool;

class PoolCollection
{
public:
    PoolCollection (ResourceServices* services, FileHandlerBase* handler);
    ~PoolCollection();

    // The pool of that index, or null where the collection has none.
    PoolBase* getPoolBase (int index) const noexcept;

    // The typed pool of a data type, e.g. getPool<juce::Image>().
    template <typename T>
    SharedPoolBase<T>* getPool() const noexcept
    {
        return static_cast<SharedPoolBase<T>*> (getPoolBase (PoolHelpers::getSubDirectoryType<T>()));
    }

    AudioSampleBufferPool& getAudioSampleBufferPool() const noexcept { return *getPool<juce::AudioBuffer<float>>(); }
    ImagePool& getImagePool() const noexcept { return *getPool<juce::Image>(); }
    SampleMapPool& getSampleMapPool() const noexcept { return *getPool<juce::ValueTree>(); }
    MidiFilePool& getMidiFilePool() const noexcept { return *getPool<SharedFileReference<juce::MidiFile>>(); }
    ModulatorSamplerSoundPool& getSamplePool() const noexcept;

    // Null unless expansions are enabled.
    AdditionalDataReferencePool* getAdditionalDataPool() const noexcept { return getPool<SharedFileReference<juce::String>>(); }

    FileHandlerBase* getFileHandler() const noexcept { return parentHandler; }

private:
    std::array<std::unique_ptr<PoolBase>, FileHandlerBase::numSubDirectories> dataPools;
    FileHandlerBase* const parentHandler;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PoolCollection)
    JUCE_DECLARE_NON_COPYABLE (PoolCollection)
};

} // namespace vantor
