#pragma once

// MarkdownDatabaseHolder: the owner of one documentation database. It
// decides whether the database is read from the cached documentation
// ("content.dat" in getCacheFolder) or built from a folder of markdown
// sources (getSourceFolder, through the item generators its subclass adds),
// rebuilds it, hands every registered content processor (previews, the
// exporter, the updater) a fresh set of link resolvers and image providers
// and tells its listeners that the database was rebuilt. Parsers that have
// a holder root their links at its documentation folder
// (MarkdownParser::setDatabaseHolder) and export asks its findLink.
//
// Rebuild (rebuildDatabase): the new database is built on the calling
// thread into a database of its own, so the one that views read is never
// changed under them; progress (when set) goes 0, the generators' steps,
// 0.5. The new database then takes the old one's place on the message
// thread: at once when the rebuild runs there, else in one job posted to
// the message queue (holding the holder weakly: a holder destroyed before it
// runs is left alone). That step sets every registered processor up again
// (progress + 0.5 / n each, reaching 1; it stays at 0.5 without processors),
// tells each processor resolversUpdated, sets cachedContentMissing and
// tells every listener databaseRebuilt, in that order. A worker asked to
// stop (shouldAbortBuild) ends the build between its steps and tells nobody.
// The swap of a rebuild that started before the one in place is dropped.
//
// Notifications: processors and listeners are told from a copy of their
// list, so one that adds or removes entries (itself included) changes the
// next rebuild's round, not this one; a callback that destroys the holder
// ends the round.
//
// Weak references: processors and listeners are never owned; one destroyed
// while registered is skipped.
//
// Threads: registration (add/remove of processors, listeners and update
// listeners), setForceCachedData and getDatabase belong to the message
// thread, and so do every processor's and listener's notifications.
// rebuildDatabase may run on any thread, one rebuild at a time; the holder
// outlives a rebuild running on another thread (its owner stops that
// worker first), only the posted swap may outlive the holder.
// getDatabaseRootDirectory, findLink and getDatabaseSnapshot may be called
// on any thread (an exporter's worker): they read the database that is in
// place under a short lock and keep it alive while they use it.

#include "docs/database/MarkdownDataBase.h"
#include "docs/MarkdownLink.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace vantor
{

class MarkdownContentProcessor;

class MarkdownDatabaseHolder
{
public:
    // Told after every completed rebuild, on the message thread.
    class DatabaseListener
    {
    public:
        virtual ~DatabaseListener() { masterReference.clear(); }
        virtual void databaseRebuilt() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (DatabaseListener)
    };

    // Observer of documentation updates (the updater reports through
    // notifyUpdateListeners).
    class UpdateListener
    {
    public:
        virtual ~UpdateListener() { masterReference.clear(); }
        virtual void updateStarted() = 0;
        virtual void updateFinished (bool successful) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateListener)
    };

    MarkdownDatabaseHolder();
    virtual ~MarkdownDatabaseHolder();

    // The base address of the documentation web site: a setting, empty
    // until one is given.
    virtual juce::URL getDocumentationUrl() { return documentationUrl; }
    // Copied into a new address and moved in: JUCE's copy assignment of an
    // address copies its empty post data through a null pointer.
    void setDocumentationUrl (const juce::URL& address) { documentationUrl = juce::URL (address); }

    // Gives the processor this holder's link resolvers and image providers.
    virtual void setupContentProcessor (MarkdownContentProcessor* processor) = 0;

    // Adds the item generators of the next build (addItemGenerator).
    virtual void createItemGenerators() = 0;

    virtual juce::File getCacheFolder() const = 0;
    virtual juce::File getSourceFolder() const = 0;

    // forceCachedData, else whether the source folder is no existing folder.
    virtual bool shouldUseCache() const;
    virtual bool hasSourceFolder() const;

    // The folder that every documentation link is relative to: the root
    // folder of the database in place.
    virtual juce::File getDatabaseRootDirectory() const;

    // The database's link for a url with its anchor (MarkdownDataBase::findLink),
    // looked up in an index made with the database: the tree of the
    // database in place is read, never changed.
    virtual MarkdownLink findLink (const juce::String& urlWithAnchor) const;

    // The database in place; message thread (and the rebuilding thread's
    // generators, through the database they are given).
    MarkdownDataBase& getDatabase() noexcept { return *database; }
    const MarkdownDataBase& getDatabase() const noexcept { return *database; }

    // The database in place, kept alive for a reader on another thread.
    std::shared_ptr<const MarkdownDataBase> getDatabaseSnapshot() const;

    void rebuildDatabase();

    // Appends (twice when added twice), clears the processor's resolvers and
    // sets it up.
    void addContentProcessor (MarkdownContentProcessor* processor);
    void removeContentProcessor (MarkdownContentProcessor* processor);
    int getNumContentProcessors() const noexcept { return contentProcessors.size(); }

    // Once per listener; removes every entry of it.
    void addDatabaseListener (DatabaseListener* listener);
    void removeDatabaseListener (DatabaseListener* listener);

    void addUpdateListener (UpdateListener* listener);
    void removeUpdateListener (UpdateListener* listener);
    void notifyUpdateListeners (bool started, bool successful);

    // To the database being built while a rebuild asks createItemGenerators,
    // else to the one in place; the database takes ownership.
    void addItemGenerator (MarkdownDataBase::ItemGeneratorBase* generator);

    // Stores and rebuilds when the value changes.
    void setForceCachedData (bool force);
    bool getForceCachedData() const noexcept { return forceCachedData; }

    // Not on the message thread, on a juce::Thread asked to stop.
    static bool shouldAbortBuild();

    // Set by a rebuild in cache mode without a "content.dat" file.
    bool cachedContentMissing = false;

    // Progress of the running rebuild, 0 to 1: pointed at its observer's
    // value before the rebuild starts (and left while a posted swap may
    // still run). The rebuilding thread and the message thread's swap step
    // both write it and the observer reads it on any thread: an atomic.
    std::atomic<double>* progress = nullptr;

protected:
    bool forceCachedData = true;
    juce::URL documentationUrl;

private:
    void installDatabase (std::shared_ptr<MarkdownDataBase> fresh, std::shared_ptr<const MarkdownDataBase::LinkIndex> index,
                          bool useCache, juce::uint64 rebuild);

    mutable std::mutex databaseLock;
    std::shared_ptr<MarkdownDataBase> database;

    // The link index of the database in place, made with it and replaced
    // with it (findLink's lookups).
    std::shared_ptr<const MarkdownDataBase::LinkIndex> linkIndex;

    // Only while a rebuild asks createItemGenerators.
    MarkdownDataBase* databaseBeingBuilt = nullptr;

    // Rebuilds are numbered as they start; a swap of one that started
    // before the database in place was built (a worker's swap still posted
    // when a message-thread rebuild went in at once) is dropped, so an
    // older database never replaces a newer one.
    std::atomic<juce::uint64> rebuildsStarted { 0 };
    juce::uint64 installedRebuild = 0;

    juce::Array<juce::WeakReference<UpdateListener>> updateListeners;
    juce::Array<juce::WeakReference<MarkdownContentProcessor>> contentProcessors;
    juce::Array<juce::WeakReference<DatabaseListener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownDatabaseHolder)
    JUCE_DECLARE_NON_COPYABLE (MarkdownDatabaseHolder)
};

} // namespace vantor
