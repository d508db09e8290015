#include "docs/database/MarkdownDatabaseHolder.h"

#include "docs/database/MarkdownContentProcessor.h"

#include <juce_events/juce_events.h>

namespace vantor
{

//==============================================================================
MarkdownContentProcessor::MarkdownContentProcessor (MarkdownDatabaseHolder& h, bool listenToHolder)
    : holder (h), listening (listenToHolder)
{
    if (listening)
    {
        weakHolder = &holder;
        holder.addDatabaseListener (this);
    }
}

MarkdownContentProcessor::~MarkdownContentProcessor()
{
    if (auto* h = weakHolder.get())
        h->removeDatabaseListener (this);

    masterReference.clear();
    clearResolvers();
}

void MarkdownContentProcessor::clearResolvers()
{
    imageProviders.clear();
    linkResolvers.clear();
}

//==============================================================================
MarkdownDatabaseHolder::MarkdownDatabaseHolder()
    : database (std::make_shared<MarkdownDataBase>()),
      linkIndex (std::make_shared<const MarkdownDataBase::LinkIndex> (database->rootItem))
{
    // The weak references' shared pointer is made now: JUCE makes it on the
    // first request otherwise, and a worker's rebuild (which posts its swap
    // holding the holder weakly) and a view on the message thread could
    // both make it at once.
    masterReference.getSharedPointer (this);
}

MarkdownDatabaseHolder::~MarkdownDatabaseHolder()
{
    masterReference.clear();
    updateListeners.clear();
    contentProcessors.clear();
    listeners.clear();

    const std::lock_guard<std::mutex> sl (databaseLock);
    database.reset();
}

bool MarkdownDatabaseHolder::hasSourceFolder() const
{
    return getSourceFolder().isDirectory();
}

bool MarkdownDatabaseHolder::shouldUseCache() const
{
    return forceCachedData || ! hasSourceFolder();
}

std::shared_ptr<const MarkdownDataBase> MarkdownDatabaseHolder::getDatabaseSnapshot() const
{
    const std::lock_guard<std::mutex> sl (databaseLock);
    return database;
}

juce::File MarkdownDatabaseHolder::getDatabaseRootDirectory() const
{
    return getDatabaseSnapshot()->getRootDirectory();
}

MarkdownLink MarkdownDatabaseHolder::findLink (const juce::String& urlWithAnchor) const
{
    std::shared_ptr<const MarkdownDataBase> db;
    std::shared_ptr<const MarkdownDataBase::LinkIndex> index;

    {
        const std::lock_guard<std::mutex> sl (databaseLock);
        db = database;
        index = linkIndex;
    }

    return db->findLink (urlWithAnchor, *index);
}

bool MarkdownDatabaseHolder::shouldAbortBuild()
{
    return MarkdownDataBase::shouldAbort();
}

void MarkdownDatabaseHolder::addItemGenerator (MarkdownDataBase::ItemGeneratorBase* generator)
{
    (databaseBeingBuilt != nullptr ? databaseBeingBuilt : database.get())->addItemGenerator (generator);
}

void MarkdownDatabaseHolder::setForceCachedData (bool force)
{
    if (force == forceCachedData)
        return;

    forceCachedData = force;
    rebuildDatabase();
}

void MarkdownDatabaseHolder::rebuildDatabase()
{
    const auto rebuild = ++rebuildsStarted;

    // cachedContentMissing is the message thread's: the swap sets it.
    if (progress != nullptr)
        progress->store (0.0);

    // Built aside: views keep reading the database in place until the new
    // one takes its place on the message thread.
    auto fresh = std::make_shared<MarkdownDataBase>();
    fresh->createFooter = getDatabaseSnapshot()->createFooter;

    const auto useCache = shouldUseCache();
    fresh->setRootDirectory (useCache ? getCacheFolder() : getSourceFolder());

    if (shouldAbortBuild())
        return;

    databaseBeingBuilt = fresh.get();
    createItemGenerators();
    databaseBeingBuilt = nullptr;

    if (shouldAbortBuild())
        return;

    fresh->progress = progress;
    fresh->build (useCache);
    fresh->progress = nullptr;

    if (shouldAbortBuild())
        return;

    // Made here, so that no reader makes them lazily while another reads.
    fresh->getAllItems();
    auto index = std::make_shared<const MarkdownDataBase::LinkIndex> (fresh->rootItem);

    if (progress != nullptr)
        progress->store (0.5);

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager there is no message thread and no view.
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        installDatabase (std::move (fresh), std::move (index), useCache, rebuild);
        return;
    }

    juce::WeakReference<MarkdownDatabaseHolder> weakThis (this);

    // Moved in: the job is the only owner, wherever it ends.
    juce::MessageManager::callAsync ([weakThis, fresh = std::move (fresh), index = std::move (index), useCache,
                                      rebuild]() mutable
    {
        if (auto* h = weakThis.get())
            h->installDatabase (std::move (fresh), std::move (index), useCache, rebuild);
    });
}

void MarkdownDatabaseHolder::installDatabase (std::shared_ptr<MarkdownDataBase> fresh,
                                              std::shared_ptr<const MarkdownDataBase::LinkIndex> index, bool useCache,
                                              juce::uint64 rebuild)
{
    if (rebuild < installedRebuild)
        return;

    installedRebuild = rebuild;

    {
        const std::lock_guard<std::mutex> sl (databaseLock);
        std::swap (database, fresh);
        std::swap (linkIndex, index);
    }

    // The old database (with its generators) goes when its last reader
    // lets go of it.
    fresh.reset();
    index.reset();

    // A callback may destroy the holder: the round ends then.
    const juce::WeakReference<MarkdownDatabaseHolder> self (this);

    // A processor or listener may add or remove entries: the change counts
    // from the next rebuild on.
    const auto toSetUp = contentProcessors;
    const auto n = toSetUp.size();
    const auto step = n > 1 ? 0.5 / (double) n : 0.5;
    int setUp = 0;

    for (const auto& entry : toSetUp)
    {
        if (shouldAbortBuild())
            return;

        auto* p = entry.get();

        if (p == nullptr)
            continue;

        p->clearResolvers();

        // Set, not added: a worker's next rebuild may already write its own
        // values meanwhile.
        if (progress != nullptr)
            progress->store (0.5 + step * (double) ++setUp);

        setupContentProcessor (p);
        p->resolversUpdated();

        if (self == nullptr)
            return;
    }

    cachedContentMissing = false;

    if (useCache)
    {
        const auto root = database->getRootDirectory();
        cachedContentMissing = root == juce::File() || ! root.getChildFile ("content.dat").existsAsFile();
    }

    const auto toTell = listeners;

    for (const auto& l : toTell)
    {
        if (shouldAbortBuild())
            return;

        if (auto* listener = l.get())
            listener->databaseRebuilt();

        if (self == nullptr)
            return;
    }
}

void MarkdownDatabaseHolder::addContentProcessor (MarkdownContentProcessor* processor)
{
    jassert (processor != nullptr);
    contentProcessors.add (processor);
    processor->clearResolvers();
    setupContentProcessor (processor);
}

void MarkdownDatabaseHolder::removeContentProcessor (MarkdownContentProcessor* processor)
{
    contentProcessors.removeIf ([processor] (const juce::WeakReference<MarkdownContentProcessor>& r)
                                { return r.get() == processor; });
}

void MarkdownDatabaseHolder::addDatabaseListener (DatabaseListener* listener)
{
    for (const auto& l : listeners)
        if (l.get() == listener)
            return;

    listeners.add (listener);
}

void MarkdownDatabaseHolder::removeDatabaseListener (DatabaseListener* listener)
{
    listeners.removeIf ([listener] (const juce::WeakReference<DatabaseListener>& r) { return r.get() == listener; });
}

void MarkdownDatabaseHolder::addUpdateListener (UpdateListener* listener)
{
    for (const auto& l : updateListeners)
        if (l.get() == listener)
            return;

    updateListeners.add (listener);
}

void MarkdownDatabaseHolder::removeUpdateListener (UpdateListener* listener)
{
    updateListeners.removeIf ([listener] (const juce::WeakReference<UpdateListener>& r) { return r.get() == listener; });
}

void MarkdownDatabaseHolder::notifyUpdateListeners (bool started, bool successful)
{
    const auto toTell = updateListeners;

    for (const auto& l : toTell)
    {
        if (auto* listener = l.get())
        {
            if (started)
                listener->updateStarted();
            else
                listener->updateFinished (successful);
        }
    }
}

} // namespace vantor
