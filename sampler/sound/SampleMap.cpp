#include "sampler/sound/SampleMap.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "core/tree/Processor.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "scripting/expansions/FullInstrumentExpansion.h"

#include <unordered_map>

namespace vantor
{

using namespace SampleIds;

//==============================================================================
SampleMap::ChangeWatcher::ChangeWatcher (juce::ValueTree tree) : data (tree)
{
    data.addListener (this);
}

SampleMap::ChangeWatcher::~ChangeWatcher()
{
    data.removeListener (this);
}

//==============================================================================
SampleMap::SampleMap (SamplerSoundOwner& s)
    : releaseStartOptions (new StreamingHelpers::ReleaseStartOptions()),
      data (samplemap),
      sampler (s)
{
    // Made now, so that weak references taken later on other threads only
    // read it.
    masterReference.getSharedPointer (this);
    data.addListener (this);
    changeWatcher = std::make_unique<ChangeWatcher> (data);
}

SampleMap::~SampleMap()
{
    data.removeListener (this);
    getCurrentSamplePool().pruneMonoliths();
    masterReference.clear();
}

PoolReference SampleMap::getReference() const
{
    return sampleMapData.getRef();
}

float SampleMap::getCrossfadeGamma() const
{
    return ValueTreeReader::toFloat (data[CrossfadeGamma], 1.0f);
}

ModulatorSamplerSoundPool& SampleMap::getCurrentSamplePool() const
{
    auto* mc = sampler.getSamplerModule().getMainController();
    return mc->getSampleManager().getProjectHandler().getPoolCollection()->getSamplePool();
}

void SampleMap::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (l);
}

void SampleMap::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (l);
}

void SampleMap::sendToListeners (const std::function<void (Listener&)>& f)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            f (*listener);
}

void SampleMap::addSampleTree (const juce::ValueTree& sampleTree)
{
    // The loading thread records into the control undo manager here.
    auto* um = sampler.getSamplerModule().getMainController()->getControlUndoManager();
    const ControlUndoManager::ScopedLock sl (um);
    data.appendChild (sampleTree, um);
}

//==============================================================================
struct SampleMap::ReferencesOfBuild
{
    std::unordered_map<juce::String, PoolReference> parsed;
};

PoolReference SampleMap::getSampleReference (const juce::String& fileName)
{
    auto* services = getCurrentSamplePool().getResourceServices();

    if (buildThread.load (std::memory_order_relaxed) != std::this_thread::get_id() || referencesOfBuild == nullptr)
        return PoolReference (services, fileName, FileHandlerBase::Samples);

    auto& parsed = referencesOfBuild->parsed;

    if (const auto it = parsed.find (fileName); it != parsed.end())
        return it->second;

    return parsed.emplace (fileName, PoolReference (services, fileName, FileHandlerBase::Samples)).first->second;
}

void SampleMap::installTree (juce::ValueTree newTree)
{
    data.removeListener (this);
    data = newTree;
    data.addListener (this);

    if (! data.hasProperty (CrossfadeGamma))
        data.setProperty (CrossfadeGamma, 1.0, nullptr);

    mode = ValueTreeReader::toInt (data[SampleIds::SaveMode], 0);
    sampleMapId = data[ID].toString().isNotEmpty() ? juce::Identifier (data[ID].toString()) : juce::Identifier();

    try
    {
        const juce::ScopedValueSetter<bool> delay (delayNotifications, true);

        // The sample lock once for all the map's sounds (each sound's add
        // takes it again for nothing), as the build holds the sounds' write
        // lock throughout: another thread under the sample lock sees the
        // map's sounds all or none of them (or, when the build stops at a
        // missing monolith, those made until then). A function the build
        // hands to the loading thread meanwhile does not wait for that
        // thread's running job (the sample manager drops no jobs for a
        // caller under this lock); the audio thread never takes it.
        const LockHelpers::ScopedCheckedLock sl (sampler.getSamplerModule().getMainController(), LockHelpers::Type::SampleLock);

        // The names the build parsed last only as long as it runs: a sound
        // added later parses its own (the folders may have changed by then).
        struct ParsedOnce
        {
            ParsedOnce (SampleMap& m, ReferencesOfBuild& r) : map (m)
            {
                map.referencesOfBuild = &r;
                map.buildThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
            }

            ~ParsedOnce()
            {
                map.buildThread.store (std::thread::id(), std::memory_order_relaxed);
                map.referencesOfBuild = nullptr;
            }

            SampleMap& map;
        };

        ReferencesOfBuild references;
        const ParsedOnce parsedOnce (*this, references);

        // The child's index goes with it: a sound that looked its own up
        // would walk the children once per sound.
        for (int i = 0; i < data.getNumChildren(); ++i)
            if (auto child = data.getChild (i); child.hasType (sample))
                createSoundForChild (child, i);

        applyCrossfadeGamma (data[CrossfadeGamma]);
    }
    catch (...)
    {
        changeWatcher = std::make_unique<ChangeWatcher> (data);
        throw;
    }

    // What the sounds wrote while they were built (duplicate flags, peaks)
    // is no change of the map.
    changeWatcher = std::make_unique<ChangeWatcher> (data);

    notificationPending = false;
    notifier.markMapChanged (juce::sendNotificationAsync);
}

void SampleMap::clear (juce::NotificationType n)
{
    const SpinReadWriteLock::ScopedWrite sw (sampler.getSoundLock());
    const juce::ScopedValueSetter<bool> delay (delayNotifications, true);

    data.removeListener (this);
    sampler.deleteAllSounds();
    notifier.markSampleAmountChanged();

    data = juce::ValueTree (samplemap);
    data.addListener (this);
    data.setProperty (CrossfadeGamma, 1.0, nullptr);
    applyCrossfadeGamma (data[CrossfadeGamma]);

    mode = Undefined;
    sampleMapId = {};
    sampleMapData = {};
    changeWatcher = std::make_unique<ChangeWatcher> (data);
    currentMonolith = nullptr;
    // A new map starts with the default release-start options (no sound
    // holds the old record any more).
    {
        StreamingHelpers::ReleaseStartOptions::Ptr defaults (new StreamingHelpers::ReleaseStartOptions());
        const juce::SpinLock::ScopedLockType sl (optionsLock);
        std::swap (releaseStartOptions, defaults);
    }

    sampler.sendSampleMapChangeMessage();
    getCurrentSamplePool().sendChangeMessage();

    if (n != juce::dontSendNotification)
        notifier.markMapChanged (n);

    notificationPending = false;
}

void SampleMap::load (const juce::ValueTree& tree)
{
    clear (juce::dontSendNotification);
    buildFromTree (tree);
}

void SampleMap::loadFromPool (const PoolReference& reference)
{
    const SpinReadWriteLock::ScopedWrite sw (sampler.getSoundLock());

    clear (juce::dontSendNotification);

    auto& pool = sampler.getSamplerModule().getMainController()->getSampleManager().getProjectHandler().getPoolCollection()->getSampleMapPool();
    auto entry = pool.loadFromReference (reference, PoolBase::FindOrLoad);

    // Stored before the build: on the message thread the build tells the
    // listeners at once, and they read the new map's reference.
    sampleMapData = entry;

    if (auto* tree = entry.getData(); tree != nullptr && tree->isValid())
    {
        buildFromTree (tree->createCopy());
        changeWatcher = std::make_unique<ChangeWatcher> (data);
    }
    else
    {
        notifier.markMapChanged (juce::sendNotificationAsync);
    }
}

void SampleMap::buildFromTree (const juce::ValueTree& tree)
{
    const SpinReadWriteLock::ScopedWrite sw (sampler.getSoundLock());

    sampler.prepareForSampleMap (tree);
    attachMonolith (tree);

    {
        // Zones of one monolith entry share the preloads decoded during the
        // build; the decoded copies go when the build ends.
        const VlacMonolithInfo::KeepingDecodedSpans keeping (currentMonolith.get());

        try
        {
            installTree (tree);
        }
        catch (const juce::String&)
        {
            auto* mc = sampler.getSamplerModule().getMainController();
            mc->sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
            notifier.markMapChanged (juce::sendNotificationAsync);
        }
    }

    // After the build's copies went: a shared decode's holders are the
    // sounds alone when the memory is counted.
    sampler.sampleMapWasBuilt();

    if (std::exchange (notificationPending, false))
        announceSoundChange();
}

void SampleMap::attachMonolith (const juce::ValueTree& tree)
{
    if (ValueTreeReader::toInt (tree[SampleIds::SaveMode], 0) != Monolith)
        return;

    auto& pool = getCurrentSamplePool();
    const juce::Identifier monolithReference ("MonolithReference");
    const auto name = tree.hasProperty (monolithReference) ? tree[monolithReference].toString() : tree[ID].toString();

    if (auto existing = pool.findMonolith (name))
    {
        currentMonolith = existing;
        return;
    }

    auto* mc = sampler.getSamplerModule().getMainController();

    const auto fail = [&] (const juce::String& text)
    {
        mc->sendOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, text);
        sampler.deleteAllSounds();
    };

    try
    {
        MonolithFileReference ref (tree);

        // An installed library keeps its samples where its own "Samples"
        // folder (or the link in it) points: searched before the project's.
        if (auto* library = mc->getExpansionHandler().getCurrentExpansion(); library != nullptr && FullInstrumentExpansion::isFullExpansion())
            if (const auto folder = library->getSubDirectory (FileHandlerBase::Samples); folder.isDirectory())
                ref.sampleRoots.add (folder);

        const auto samplesFolder = mc->getSampleManager().getProjectHandler().getSubDirectory (FileHandlerBase::Samples);

        if (! samplesFolder.isDirectory())
            throw juce::Result::fail ("The sample directory does not exist");

        ref.sampleRoots.addIfNotAlreadyThere (samplesFolder);

        juce::Array<juce::File> files;

        try
        {
            files = ref.getAllFiles();
        }
        catch (const juce::Result&)
        {
            // No monolith files: the map stays without its monolith.
            return;
        }

        if (! files.isEmpty())
            currentMonolith = pool.addMonolith (tree, files);
    }
    catch (const juce::Result& r)
    {
        fail (r.getErrorMessage());
    }
    catch (const StreamingSamplerSound::LoadingError& e)
    {
        fail (e.errorDescription);
    }
}

void SampleMap::createSoundForChild (const juce::ValueTree& child, int indexInMap)
{
    if (mode == Monolith && currentMonolith == nullptr)
        throw juce::String ("Can't find monolith");

    ModulatorSamplerSound::Ptr sound (new ModulatorSamplerSound (*this, child, currentMonolith, indexInMap));

    {
        auto* mc = sampler.getSamplerModule().getMainController();
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::SampleLock);
        const SpinReadWriteLock::ScopedWrite sw (sampler.getSoundLock());
        sampler.addSamplerSound (sound.get());
    }

    sound->recheckSampleFiles();

    // The sound read its preload as it was made, at the size asked for here;
    // only a mic sample found missing since (read again: to nothing), or
    // missing then or whose read failed (its preload left empty), reads it
    // now: a read that fails again throws here, the sound already held.
    if (! sampler.isPurged())
    {
        for (int i = 0; i < sound->getNumMicSamples(); ++i)
        {
            auto* micSample = sound->getMicSample (i);

            if (micSample == nullptr || ! (micSample->isMissing() || micSample->getPreloadSize() == 0))
                continue;

            const auto size = sound->needsWholeSamplePreload() ? -1 : sampler.getPreloadSize();
            micSample->setPreloadSize (size, micSample->isMissing());
        }

        // Loaded while the host renders offline: that render reads past the
        // preloads on its own thread, which must not make decoders' states.
        if (sampler.getSamplerModule().getMainController()->getSampleManager().isNonRealtime())
            for (int i = 0; i < sound->getNumMicSamples(); ++i)
                if (auto* micSample = sound->getMicSample (i); micSample != nullptr && micSample->isNormal())
                    micSample->prepareOfflineReads();
    }

    sound->setPlayReversed (sampler.isReversed());
    announceSoundChange();
}

void SampleMap::announceSoundChange()
{
    if (delayNotifications)
    {
        notificationPending = true;
        return;
    }

    auto* mc = sampler.getSamplerModule().getMainController();
    juce::WeakReference<SampleMap> weakThis (this);

    mc->getLockFreeDispatcher().callOnMessageThread (&notifier, [weakThis] (Dispatchable*)
                                                     {
                                                         if (auto* map = weakThis.get())
                                                         {
                                                             map->getCurrentSamplePool().sendChangeMessage();
                                                             map->sampler.sendSampleMapChangeMessage();
                                                             map->notifier.markSampleAmountChanged();
                                                         }

                                                         return Dispatchable::Status::Done;
                                                     });
}

//==============================================================================
void SampleMap::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (tree == data)
    {
        if (id == CrossfadeGamma)
            applyCrossfadeGamma (data[CrossfadeGamma]);

        return;
    }

    // "Duplicate" is what a sound notes about its own samples as it is
    // built (before it is listed, so a search for it would walk every
    // sound, once per sound of a map that loads); no sound reads it.
    if (id == SampleIds::Duplicate || tree.getParent() != data)
        return;

    // Child i is sound i while sounds are only appended; a child put back
    // at its old place (an undone removal) has its sound at the end, so the
    // sound is the one built from this child.
    auto index = data.indexOf (tree);
    auto* byIndex = sampler.getSamplerSound (index);

    if (byIndex == nullptr || byIndex->getData() != tree)
    {
        index = -1;

        for (int i = 0; i < sampler.getNumSounds(); ++i)
        {
            if (auto* s = sampler.getSamplerSound (i); s != nullptr && s->getData() == tree)
            {
                index = i;
                break;
            }
        }
    }

    if (index >= 0)
        notifier.addPropertyChange (index, id, tree[id]);
}

namespace
{
// The calling thread's innermost ScopedSynchronousAdd (null: none).
thread_local const SampleMap::ScopedSynchronousAdd* innermostSynchronousAdd = nullptr;
} // namespace

SampleMap::ScopedSynchronousAdd::ScopedSynchronousAdd (SampleMap& m)
    : map (m), previous (innermostSynchronousAdd)
{
    innermostSynchronousAdd = this;
}

SampleMap::ScopedSynchronousAdd::~ScopedSynchronousAdd()
{
    innermostSynchronousAdd = previous;
}

bool SampleMap::isSynchronousAddOfCurrentThread() const noexcept
{
    for (auto* s = innermostSynchronousAdd; s != nullptr; s = s->previous)
        if (&s->map == this)
            return true;

    return false;
}

void SampleMap::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent.hasType (sample) || parent != data)
        return;

    if (isSynchronousAddOfCurrentThread())
    {
        // A monolith map without its monolith makes no sound; the text says
        // so where the map is loaded, and a listener call must not throw. A
        // preload that found no memory leaves the sound without one; the
        // sampler's next preload refresh tells of it.
        try
        {
            createSoundForChild (child);
        }
        catch (const juce::String&)
        {
        }
        catch (const StreamingSamplerSound::LoadingError&)
        {
        }

        return;
    }

    juce::WeakReference<SampleMap> weakThis (this);
    sampler.callWithSampleLoadingRule ([weakThis, child]
                                       {
                                           if (auto* map = weakThis.get())
                                               map->createSoundForChild (child);
                                       });
}

void SampleMap::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent.hasType (sample) || parent != data)
        return;

    juce::WeakReference<SampleMap> weakThis (this);
    sampler.callWithSampleLoadingRule ([weakThis, child]
                                       {
                                           auto* map = weakThis.get();

                                           if (map == nullptr)
                                               return;

                                           ModulatorSamplerSound::Ptr match;

                                           {
                                               SamplerSoundOwner::SoundIterator iter (map->sampler);

                                               while (auto* s = iter.getNextSound())
                                               {
                                                   if (s->getData() == child)
                                                   {
                                                       match = s;
                                                       break;
                                                   }
                                               }
                                           }

                                           if (match != nullptr)
                                               map->sampler.deleteSound (match.get());
                                       });

    if (sampler.isLoadingSampleMap())
        return;

    if (delayNotifications)
    {
        notificationPending = true;
        return;
    }

    auto* mc = sampler.getSamplerModule().getMainController();
    mc->getLockFreeDispatcher().callOnMessageThread (&notifier, [] (Dispatchable* d)
                                                     {
                                                         static_cast<Notifier*> (d)->markSampleAmountChanged();
                                                         return Dispatchable::Status::Done;
                                                     });
}

//==============================================================================
void SampleMap::applyCrossfadeGamma (const juce::var& value)
{
    const auto g = ValueTreeReader::toFloat (value, 1.0f);
    SamplerSoundOwner::SoundIterator iter (sampler);

    while (auto* sound = iter.getNextSound())
    {
        for (int i = 0; i < sound->getNumMicSamples(); ++i)
        {
            auto* s = sound->getMicSample (i);

            if (s->getCrossfadeGamma() != g)
                s->setCrossfadeGamma (g);
        }
    }
}

StreamingHelpers::ReleaseStartOptions::Ptr SampleMap::getReleaseStartOptions() const
{
    const juce::SpinLock::ScopedLockType sl (optionsLock);
    return releaseStartOptions;
}

void SampleMap::setReleaseStartOptions (StreamingHelpers::ReleaseStartOptions::Ptr options)
{
    {
        const juce::SpinLock::ScopedLockType sl (optionsLock);

        if (options == releaseStartOptions)
            return;

        // The old record leaves after the lock (its sounds hold their own).
        std::swap (releaseStartOptions, options);
    }

    // The voices read their sound's record and release-start data without a
    // lock: the sounds change them only while no voice plays.
    juce::WeakReference<SampleMap> weakThis (this);
    sampler.callWithSampleLoadingRule ([weakThis]
                                       {
                                           if (auto* map = weakThis.get())
                                               map->applyReleaseStartOptions (map->getReleaseStartOptions());
                                       });
}

void SampleMap::applyReleaseStartOptions (const StreamingHelpers::ReleaseStartOptions::Ptr& options)
{
    SamplerSoundOwner::SoundIterator iter (sampler);

    while (auto* sound = iter.getNextSound())
    {
        for (int i = 0; i < sound->getNumMicSamples(); ++i)
        {
            auto* s = sound->getMicSample (i);

            if (s->getReleaseStartOptions() != options.get())
            {
                s->setReleaseStartOptions (options);
                s->rebuildReleaseStartBuffer();
            }
        }
    }
}

//==============================================================================
SampleMap::Notifier::Notifier (SampleMap& p) : parent (p)
{
}

SampleMap::Notifier::~Notifier()
{
    collector.cancelPendingUpdate();
}

void SampleMap::Notifier::addPropertyChange (int index, const juce::Identifier& id, const juce::var& value)
{
    ModulatorSamplerSound::Ptr sound (parent.sampler.getSamplerSound (index));

    if (sound == nullptr)
        return;

    if (ModulatorSamplerSound::isForwardedProperty (id))
    {
        {
            const juce::ScopedLock sl (batchLock);
            auto entry = std::find_if (batch.begin(), batch.end(), [&id] (const BatchEntry& e) { return e.id == id; });

            if (entry == batch.end())
            {
                batch.push_back ({ id, {}, {} });
                entry = batch.end() - 1;
            }

            const auto i = entry->sounds.indexOf (sound);

            if (i >= 0)
                entry->values.set (i, value);
            else
            {
                entry->sounds.add (sound);
                entry->values.add (value);
            }
        }

        collector.triggerAsyncUpdate();
        return;
    }

    sound->applyPropertyChange (id, value);

    {
        const juce::ScopedLock sl (queueLock);
        auto entry = std::find_if (propertyQueue.begin(), propertyQueue.end(), [index] (const auto& e) { return e.first == index; });

        if (entry == propertyQueue.end())
        {
            propertyQueue.push_back ({ index, {} });
            entry = propertyQueue.end() - 1;
        }

        entry->second.set (id, value);
    }

    triggerUpdate();
}

void SampleMap::Notifier::markSampleAmountChanged()
{
    {
        const juce::ScopedLock sl (queueLock);
        soundsChanged = true;
    }

    triggerUpdate();
}

void SampleMap::Notifier::markMapChanged (juce::NotificationType type)
{
    {
        const juce::ScopedLock sl (queueLock);
        mapChanged = true;
        soundsChanged = false;
    }

    if (type == juce::sendNotificationAsync)
        triggerUpdate();
    else
        deliverUpdate();
}

void SampleMap::Notifier::triggerUpdate()
{
    if (updatePending.exchange (true))
        return;

    auto* mc = parent.sampler.getSamplerModule().getMainController();
    mc->getLockFreeDispatcher().callOnMessageThread (this, [] (Dispatchable* d)
                                                     {
                                                         auto* n = static_cast<Notifier*> (d);
                                                         n->updatePending.store (false);
                                                         n->deliverUpdate();
                                                         return Dispatchable::Status::Done;
                                                     });
}

void SampleMap::Notifier::deliverUpdate()
{
    bool deliverMap = false;
    bool deliverSounds = false;

    {
        const juce::ScopedLock sl (queueLock);
        deliverMap = mapChanged;
        deliverSounds = ! mapChanged && soundsChanged;

        if (deliverMap)
            mapChanged = soundsChanged = false;
        else if (deliverSounds)
            soundsChanged = false;
    }

    if (deliverMap || deliverSounds)
    {
        if (deliverMap)
        {
            const auto ref = parent.getReference();
            parent.sendToListeners ([&ref] (Listener& l) { l.onMapChanged (ref); });
        }
        else
        {
            parent.sendToListeners ([] (Listener& l) { l.onSoundsChanged(); });
        }

        // Queued property changes wait for the next update.
        bool propertiesWaiting = false;

        {
            const juce::ScopedLock sl (queueLock);
            propertiesWaiting = ! propertyQueue.empty() || mapChanged || soundsChanged;
        }

        if (propertiesWaiting)
            triggerUpdate();

        return;
    }

    for (;;)
    {
        std::pair<int, juce::NamedValueSet> entry;

        {
            const juce::ScopedLock sl (queueLock);

            if (propertyQueue.empty())
                break;

            entry = std::move (propertyQueue.front());
            propertyQueue.erase (propertyQueue.begin());

            if (propertyQueue.capacity() > 2 * propertyQueue.size() + 16)
                propertyQueue.shrink_to_fit();
        }

        if (auto* sound = parent.sampler.getSamplerSound (entry.first))
        {
            parent.sendToListeners ([sound, &entry] (Listener& l)
                                    {
                                        for (const auto& nv : entry.second)
                                            l.onSampleProperty (sound, nv.name, nv.value);
                                    });
        }
    }
}

std::vector<SampleMap::Notifier::BatchEntry> SampleMap::Notifier::getPendingBatch() const
{
    const juce::ScopedLock sl (batchLock);
    return batch;
}

std::vector<std::pair<int, juce::NamedValueSet>> SampleMap::Notifier::getPendingProperties() const
{
    const juce::ScopedLock sl (queueLock);
    return propertyQueue;
}

void SampleMap::Notifier::flushBatch()
{
    juce::WeakReference<Dispatchable> weakThis (this);

    parent.sampler.callWithSampleLoadingRule ([weakThis]
                                              {
                                                  if (auto* n = static_cast<Notifier*> (weakThis.get()))
                                                      n->applyBatch();
                                              });
}

void SampleMap::Notifier::applyBatch()
{
    std::vector<BatchEntry> local;

    auto* mc = parent.sampler.getSamplerModule().getMainController();
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::SampleLock);

    {
        const juce::ScopedLock bl (batchLock);
        local.swap (batch);
    }

    for (auto& e : local)
    {
        for (int i = 0; i < e.sounds.size(); ++i)
        {
            auto* sound = e.sounds.getReference (i).get();

            if (sound != nullptr && ! sound->isDeletePending())
                sound->applySampleRangeChange (e.id, ValueTreeReader::toInt (e.values.getReference (i), 0));
        }
    }

    auto applied = std::make_shared<std::vector<BatchEntry>> (std::move (local));

    mc->getLockFreeDispatcher().callOnMessageThread (this, [applied] (Dispatchable* d)
                                                     {
                                                         auto* n = static_cast<Notifier*> (d);

                                                         for (auto& e : *applied)
                                                             for (int i = 0; i < e.sounds.size(); ++i)
                                                                 n->parent.sendToListeners ([&e, i] (Listener& l)
                                                                                            { l.onSampleProperty (e.sounds[i].get(), e.id, e.values[i]); });

                                                         return Dispatchable::Status::Done;
                                                     });
}

} // namespace vantor
