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
        holder.addDatabaseListener (this);
}

MarkdownContentProcessor::~MarkdownContentProcessor()
{
    if (listening)
        holder.removeDatabaseListener (this);

    masterReference.clear();
    clearResolvers();
}

void MarkdownContentProcessor::clearResolvers()
{
    imageProviders.clear();
    linkResolvers.clear();
}

//==============================================================================
MarkdownDatabaseHolder::MarkdownDatabaseHolder() : database (std::make_shared<MarkdownDataBase>())
{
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
    return getDatabaseSnapshot()->findLink (urlWithAnchor);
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
    // cachedContentMissing is the message thread's: the swap sets it.
    if (progress != nullptr)
        *progress = 0.0;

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

    // Made here, so that no reader makes it lazily while another reads it.
    fresh->getAllItems();

    if (progress != nullptr)
        *progress = 0.5;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager there is no message thread and no view.
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        installDatabase (std::move (fresh), useCache);
        return;
    }

    juce::WeakReference<MarkdownDatabaseHolder> weakThis (this);

    juce::MessageManager::callAsync ([weakThis, fresh, useCache]() mutable
    {
        if (auto* h = weakThis.get())
            h->installDatabase (std::move (fresh), useCache);
    });
}

void MarkdownDatabaseHolder::installDatabase (std::shared_ptr<MarkdownDataBase> fresh, bool useCache)
{
    {
        const std::lock_guard<std::mutex> sl (databaseLock);
        std::swap (database, fresh);
    }

    // The old database (with its generators) goes when its last reader
    // lets go of it.
    fresh.reset();

    const auto n = contentProcessors.size();
    const auto step = n > 1 ? 0.5 / (double) n : 0.5;

    for (int i = 0; i < n && i < contentProcessors.size(); ++i)
    {
        if (shouldAbortBuild())
            return;

        auto* p = contentProcessors.getReference (i).get();

        if (p == nullptr)
            continue;

        p->clearResolvers();

        if (progress != nullptr)
            *progress += step;

        setupContentProcessor (p);
        p->resolversUpdated();
    }

    cachedContentMissing = false;

    if (useCache)
    {
        const auto root = database->getRootDirectory();
        cachedContentMissing = root == juce::File() || ! root.getChildFile ("content.dat").existsAsFile();
    }

    // A listener may add or remove listeners: the change counts from the
    // next rebuild on.
    const auto toTell = listeners;

    for (const auto& l : toTell)
    {
        if (shouldAbortBuild())
            return;

        if (auto* listener = l.get())
            listener->databaseRebuilt();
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
