/*
 * Fills a fixed table of pools, one slot per sub-folder type, at construction, and afterwards only
 * looks slots up until the destructor empties them.
 */
#include "core/pools/PoolCollection.h"
#include "core/files/ExpansionResolver.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"

namespace vantor
{

PoolCollection::PoolCollection (ResourceServices* services, FileHandlerBase* handler)
    : parentHandler (handler)
{
    // The typed getters cast these slots with an unchecked static_cast, so each pool's type must
    // match the data type that maps to its slot.
    dataPools[FileHandlerBase::AudioFiles] = std::make_unique<AudioSampleBufferPool> (services, handler);
    dataPools[FileHandlerBase::Images] = std::make_unique<ImagePool> (services, handler);
    dataPools[FileHandlerBase::SampleMaps] = std::make_unique<SampleMapPool> (services, handler);
    dataPools[FileHandlerBase::MidiFiles] = std::make_unique<MidiFilePool> (services, handler);
    dataPools[FileHandlerBase::Samples] = std::make_unique<ModulatorSamplerSoundPool> (services, handler);

    // The project's own collection is built before the expansion handler
    // exists and so has no text-file pool; every expansion's has one.
    auto* expansions = services != nullptr ? services->getExpansionResolver() : nullptr;

    // Tested only here: enabling expansions later adds no pool to an existing collection.
    if (expansions != nullptr && expansions->isEnabled())
        dataPools[FileHandlerBase::AdditionalSourceCode] = std::make_unique<AdditionalDataReferencePool> (services, handler);

    dataPools[FileHandlerBase::Images]->setUseSharedCache (true);

    // Without services the type is 0, which leaves the audio pool's shared cache off.
    const auto deviceType = services != nullptr ? services->getDeviceType() : 0;

    if (deviceType == 2 || deviceType == 4)
        dataPools[FileHandlerBase::AudioFiles]->setUseSharedCache (true);
}

PoolCollection::~PoolCollection()
{
    for (auto& p : dataPools)
        p.reset();

    // Cleared last, so weak references to this collection still resolve while the pools are being
    // destroyed.
    masterReference.clear();
}

ModulatorSamplerSoundPool& PoolCollection::getSamplePool() const noexcept
{
    return *static_cast<ModulatorSamplerSoundPool*> (dataPools[FileHandlerBase::Samples].get());
}

PoolBase* PoolCollection::getPoolBase (int index) const noexcept
{
    // Index 4 is in range but its slot is never filled, so it gives null just as -1 does.
    return juce::isPositiveAndBelow (index, (int) dataPools.size()) ? dataPools[(size_t) index].get() : nullptr;
}

} // namespace vantor
