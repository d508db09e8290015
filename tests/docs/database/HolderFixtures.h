#pragma once

// A documentation holder over temporary folders for the holder and crawler
// tests: a cache folder (with or without "content.dat") and a source folder
// of markdown pages, one folder generator in source mode, and processors
// set up as the plug-in's holder sets them (the cache's resolver and image
// provider, or a file resolver on the sources). It counts what it is asked.

#include "docs/database/DatabaseCrawler.h"
#include "docs/database/MarkdownContentProcessor.h"
#include "docs/database/MarkdownDatabaseHolder.h"
#include "tests/docs/database/DocumentationFixtures.h"

#include <atomic>
#include <vector>

namespace vantor::test
{

struct FolderHolder : public MarkdownDatabaseHolder
{
    FolderHolder (const juce::File& cacheFolder, const juce::File& sourceFolder)
        : cache (cacheFolder), source (sourceFolder)
    {
    }

    ~FolderHolder() override = default;

    void setupContentProcessor (MarkdownContentProcessor* p) override
    {
        ++setups;
        progressAtSetup.push_back (progress != nullptr ? progress->load() : -1.0);

        if (shouldUseCache())
        {
            p->linkResolvers.add (new DatabaseCrawler::Resolver (cache));
            p->imageProviders.add (new DatabaseCrawler::Provider (cache, nullptr));
        }
        else
        {
            p->linkResolvers.add (new MarkdownParser::FileLinkResolver (source));
        }
    }

    void createItemGenerators() override
    {
        ++generatorRounds;
        progressAtGenerators = progress != nullptr ? progress->load() : -1.0;

        if (! shouldUseCache())
            addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (source, juce::Colours::white));
    }

    juce::File getCacheFolder() const override { return cache; }
    juce::File getSourceFolder() const override { return source; }

    juce::File cache, source;
    std::atomic<int> generatorRounds { 0 };
    int setups = 0;
    double progressAtGenerators = -1.0;
    std::vector<double> progressAtSetup;
};

struct CountingProcessor : public MarkdownContentProcessor
{
    using MarkdownContentProcessor::MarkdownContentProcessor;

    void databaseRebuilt() override { ++rebuilt; }
    void resolversUpdated() override { ++updated; }

    int rebuilt = 0, updated = 0;
};

struct CountingListener : public MarkdownDatabaseHolder::DatabaseListener
{
    void databaseRebuilt() override { ++rebuilt; }
    int rebuilt = 0;
};

// A node of the cache's "Item" tree.
inline juce::ValueTree cacheItem (const juce::String& url, int linkType, const juce::String& title,
                                  const juce::String& content = {}, std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree v ("Item");
    v.setProperty ("URL", url, nullptr);
    v.setProperty ("LinkType", linkType, nullptr);
    v.setProperty ("TocString", title, nullptr);
    v.setProperty ("Colour", "ff336699", nullptr);

    if (content.isNotEmpty())
        v.setProperty ("Content", content, nullptr);

    for (const auto& c : children)
        v.appendChild (c, nullptr);

    return v;
}

// A juce::Thread that runs a function (once asked to stop first, when
// stopFirst is set) and says when it is done.
struct FunctionThread : public juce::Thread
{
    FunctionThread (std::function<void()> f, bool stopFirst)
        : juce::Thread ("docs test worker"), function (std::move (f)), stopBeforeRunning (stopFirst)
    {
    }

    ~FunctionThread() override { stopThread (10000); }

    void run() override
    {
        if (stopBeforeRunning)
            signalThreadShouldExit();

        function();
        done = true;
    }

    std::function<void()> function;
    const bool stopBeforeRunning;
    std::atomic<bool> done { false };
};

} // namespace vantor::test
