/*
 * Supplies audio samples to a multichannel buffer from the audio pools instead of reading files
 * itself. A reference is parsed, the expansion or project it belongs to is found, and that
 * handler's pool loads or finds the entry, which is then copied into a new sample. The pool
 * collection used last is remembered under a spin lock, so that getRootDirectory can answer with
 * the matching audio folder.
 */
#include "core/pools/PooledAudioFileDataProvider.h"
#include "core/compression/ValueTreeReader.h"
#include "core/files/ExpansionResolver.h"
#include "core/files/ResourceServices.h"

#include <cmath>
#include <limits>

namespace vantor
{

PooledAudioFileDataProvider::PooledAudioFileDataProvider (ResourceServices* s)
    : services (s)
{
}

PooledAudioFileDataProvider::~PooledAudioFileDataProvider() = default;

// An expansion named by the reference wins over the project. The result may be null, which callers
// check.
FileHandlerBase* PooledAudioFileDataProvider::getFileHandlerForReference (const juce::String& referenceString) const
{
    if (services == nullptr)
        return nullptr;

    if (auto* resolver = services->getExpansionResolver())
        if (auto* expansion = resolver->getExpansionForWildcardReference (referenceString))
            return expansion;

    return services->getProjectHandler();
}

// Null means there was nothing to load from: an empty reference, no pool collection or no data. A
// file that was found but not decoded gives an unreadable sample instead, so the two cases can be
// told apart.
MultiChannelAudioBuffer::SampleReference::Ptr PooledAudioFileDataProvider::loadFile (const juce::String& referenceString)
{
    if (referenceString.isEmpty())
        return nullptr;

    const PoolReference ref (services, referenceString, FileHandlerBase::AudioFiles);
    auto* handler = getFileHandlerForReference (referenceString);
    auto* collection = handler != nullptr ? handler->getPoolCollection() : nullptr;

    {
        // The lock covers just this assignment; holding a spin lock during the load below would
        // keep other threads spinning while a file is decoded. A null collection is recorded too.
        const SpinLock::ScopedLockType sl (lastLock);
        lastCollection = collection;
    }

    if (collection == nullptr)
        return nullptr;

    auto entry = collection->getAudioSampleBufferPool().loadFromReference (ref, PoolBase::FindOrLoad);

    if (entry.getData() == nullptr)
        return nullptr;

    // The pool keeps an entry for a file that no format reads, without
    // channels (a readable file has at least one): that is a failed sample,
    // named like the slot's own reader names it.
    if (entry.getData()->getNumChannels() == 0)
        return MultiChannelAudioBuffer::DataProvider::createUnreadable (ref.getFile() != juce::File() ? ref.getFile().getFullPathName() : ref.getReferenceString(),
                                                                         ref.getReferenceString());

    MultiChannelAudioBuffer::SampleReference::Ptr sample = new MultiChannelAudioBuffer::SampleReference (true, ref.getReferenceString());

    // The metadata comes from the file's header: numbers are checked.
    const auto metadata = entry.getAdditionalData();

    if (auto* obj = metadata.getDynamicObject())
    {
        const auto rate = ValueTreeReader::toDouble (obj->getProperty ("SampleRate"), 0.0);
        // The comparison also turns NaN into 0, since NaN is not greater than 0.
        sample->sampleRate = rate > 0.0 ? rate : 0.0;

        if ((bool) obj->getProperty ("LoopEnabled"))
        {
            const auto start = ValueTreeReader::toInt (obj->getProperty ("LoopStart"), 0);
            const auto end = ValueTreeReader::toInt (obj->getProperty ("LoopEnd"), 0);
            // The stored end is the last sample of the loop, while the range excludes its end: 100
            // and 199 become 100 to 200, which is 100 samples. The largest int is left alone
            // because adding 1 would overflow.
            const auto exclusiveEnd = end == std::numeric_limits<int>::max() ? end : end + 1;
            // An end before the start gives an empty range at the start: 500 and 200 become 500 to
            // 500.
            sample->loopRange = { start, juce::jmax (start, exclusiveEnd) };
        }
    }

    // A copy, so that changes to the sample's buffer do not reach the entry the pool shares with
    // others.
    sample->buffer.makeCopyOf (*entry.getData());
    return sample;
}

// Archive items and invalid references have no path and give an empty string. For the rest the
// path is returned without checking that the file exists.
juce::String PooledAudioFileDataProvider::getAbsolutePath (const juce::String& referenceString)
{
    if (referenceString.isEmpty())
        return {};

    const PoolReference ref (services, referenceString, FileHandlerBase::AudioFiles);

    if (ref.isEmbeddedReference() || ref.getMode() == PoolReference::Invalid)
        return {};

    return ref.getFile().getFullPathName();
}

// Takes the first that is available: the base class's root if it is a real folder, the handler of
// the last used collection, the current expansion, then the project. With none of them the result
// is an empty file.
juce::File PooledAudioFileDataProvider::getRootDirectory()
{
    const auto root = DataProvider::getRootDirectory();

    if (root.isDirectory())
        return root;

    FileHandlerBase* handler = nullptr;

    {
        const SpinLock::ScopedLockType sl (lastLock);

        if (auto* c = lastCollection.get())
            handler = c->getFileHandler();
    }

    if (handler == nullptr && services != nullptr)
    {
        auto* resolver = services->getExpansionResolver();
        handler = resolver != nullptr ? resolver->getCurrentExpansion() : nullptr;

        if (handler == nullptr)
            handler = services->getProjectHandler();

        if (handler != nullptr)
        {
            const SpinLock::ScopedLockType sl (lastLock);
            // Remembered so that later calls keep answering with this handler's folder, even if
            // the current expansion changes, until loadFile records another collection.
            lastCollection = handler->getPoolCollection();
        }
    }

    return handler != nullptr ? handler->getSubDirectory (FileHandlerBase::AudioFiles) : juce::File();
}

} // namespace vantor
