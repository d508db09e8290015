#pragma once

// MarkdownContentProcessor: the base of what shows or exports documentation
// (previews, the exporter, the updater). A holder that has it as content
// processor fills its resolver and provider lists (clearing them first) at
// registration and after every rebuild, then calls resolversUpdated; the
// processor hands clones of them to the parsers it makes. It listens to its
// holder's rebuilds from construction to destruction, unless it is made
// without listening (a worker's exporter: registration is the message
// thread's).
//
// A processor may outlive its holder (it then unregisters from nothing);
// getHolder and the resolvers' holder calls need the holder alive.
//
// Threads: construction, destruction and the notifications on the message
// thread, except for a processor made without listening, which lives on
// the thread that made it.

#include "docs/database/MarkdownDatabaseHolder.h"
#include "docs/parser/MarkdownParser.h"

namespace vantor
{

class MarkdownContentProcessor : public MarkdownDatabaseHolder::DatabaseListener
{
public:
    explicit MarkdownContentProcessor (MarkdownDatabaseHolder& holder, bool listenToHolder = true);
    ~MarkdownContentProcessor() override;

    void databaseRebuilt() override {}

    // After the holder set the processor up again.
    virtual void resolversUpdated() {}

    // The link as the processor shows it; unchanged here.
    virtual MarkdownLink adjustLink (const MarkdownLink& link) { return link; }

    // Deletes every image provider and link resolver.
    void clearResolvers();

    MarkdownDatabaseHolder& getHolder() const noexcept { return holder; }

    juce::OwnedArray<MarkdownParser::ImageProvider> imageProviders;
    juce::OwnedArray<MarkdownParser::LinkResolver> linkResolvers;

protected:
    MarkdownDatabaseHolder& holder;

private:
    const bool listening;

    // For the destructor: a processor that outlives its holder leaves it.
    juce::WeakReference<MarkdownDatabaseHolder> weakHolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownContentProcessor)
    JUCE_DECLARE_NON_COPYABLE (MarkdownContentProcessor)
};

} // namespace vantor
