#pragma once

// Fixtures of the documentation updater's tests: the loopback server with
// the three cache files ("cache/hash.json", "cache/content.dat",
// "cache/images.dat"), a cache folder under the test home, valid and damaged
// data files, and a listener of the holder's update messages.

#include "core/compression/ZCompressor.h"
#include "docs/database/MarkdownDatabaseHolder.h"
#include "docs/updater/DocUpdater.h"
#include "tests/docs/database/DocumentationFixtures.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <vector>

namespace vantor::test
{

// One zstd frame around the tree's binary form, as the server publishes it.
inline juce::MemoryBlock frameOf (const juce::ValueTree& tree)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor;
    juce::MemoryBlock frame;
    compressor.compress (bytesOf (tree), frame);
    return frame;
}

inline juce::ValueTree fixtureContent (const juce::String& firstTitle = "Getting started")
{
    return cacheItem ("/", 1, "Root", {},
                      { cacheItem ("/start", 2, firstTitle, "# " + firstTitle + "\nWelcome."),
                        cacheItem ("/reference", 2, "Reference", "# Reference\nAll of it.") });
}

inline juce::ValueTree fixtureImages()
{
    juce::ValueTree images ("Images");
    juce::ValueTree image ("Image");
    image.setProperty ("URL", "/images/logo.png", nullptr);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 4, 4, true), png);
    image.setProperty ("Data", png.getMemoryBlock(), nullptr);
    images.appendChild (image, nullptr);
    return images;
}

struct UpdateRecorder : public MarkdownDatabaseHolder::UpdateListener
{
    void updateStarted() override { ++started; }
    void updateFinished (bool successful) override { finished.push_back (successful); }

    int started = 0;
    std::vector<bool> finished;
};

inline std::string bytesOfFile (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (b.getData()), b.getSize());
}

inline std::string bytesOfBlock (const juce::MemoryBlock& b)
{
    return b.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (b.getData()), b.getSize());
}

// A server with valid data files and a cache folder with a holder on it.
struct UpdaterFixture
{
    UpdaterFixture()
    {
        holder.setDocumentationUrl (juce::URL (server.getBaseUrl()));
        holder.addUpdateListener (&updates);
        holder.addDatabaseListener (&rebuilds);
        serveFiles (frameOf (fixtureContent()), frameOf (fixtureImages()));
    }

    ~UpdaterFixture()
    {
        holder.removeUpdateListener (&updates);
        holder.removeDatabaseListener (&rebuilds);
    }

    void serveHash (const juce::String& json) { server.setRoute ("/cache/hash.json", LoopbackHttpServer::text (json, 200, "application/json")); }

    void serveFiles (const juce::MemoryBlock& content, const juce::MemoryBlock& images)
    {
        serverContent = content;
        serverImages = images;
        server.setRoute ("/cache/content.dat", LoopbackHttpServer::bytes (content));
        server.setRoute ("/cache/images.dat", LoopbackHttpServer::bytes (images));
    }

    int requestsFor (const char* path) const { return (int) server.getRequests (path).size(); }

    juce::File file (const char* name) const { return cache.getChildFile (name); }

    // Runs an automatic updater to its end (its end told on the message
    // thread, the posted rebuild installed).
    int runAutomatic (bool allowEdit = false)
    {
        const auto returned = DocUpdater::getNumTasksReturned();
        auto updater = std::make_unique<DocUpdater> (holder, true, allowEdit);
        updater->setDestroyWhenFinished (false);
        bool ended = false;
        updater->setFinishCallback ([&ended] { ended = true; });

        if (! pumpUntil ([&] { return ended && DocUpdater::getNumTasksReturned() > returned; }))
            ADD_FAILURE() << "the automatic update did not end";

        // The rebuild's swap, posted by the worker, comes before this.
        pumpFor (20);
        return updater->getResult();
    }

    LoopbackHttpServer server;
    TemporaryDocs docs;
    const juce::File cache { docs.folder ("Documentation") };
    FolderHolder holder { cache, docs.root.getChildFile ("sources") };
    UpdateRecorder updates;
    CountingListener rebuilds;
    juce::MemoryBlock serverContent, serverImages;
};

} // namespace vantor::test
