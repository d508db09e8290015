// A worker that rebuilds the documentation over and over while the message
// thread lays out, paints and searches a preview-like processor and a
// listener rebuilds its tree from the flat item list: every notification
// arrives on the message thread, in the order of one rebuild, and the
// progress value both threads write stays readable.

#include "docs/display/MarkdownRenderer.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// As a preview: its renderer gets clones of what the holder gave, and it
// shows a page after every setup.
struct PreviewLikeProcessor : public MarkdownContentProcessor
{
    PreviewLikeProcessor (MarkdownDatabaseHolder& h, juce::String& eventLog)
        : MarkdownContentProcessor (h), events (eventLog)
    {
    }

    void resolversUpdated() override
    {
        offMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        events << "U";

        renderer.clearResolversAndProviders();

        for (auto* r : linkResolvers)
            renderer.addLinkResolver (r->clone (&renderer));

        for (auto* p : imageProviders)
            renderer.addImageProvider (p->clone (&renderer));

        renderer.setNewText ("# Page\n\nSome text with a [link](/source-page) and **bold** words.\n\n"
                             "- one\n- two\n\n![image](/missing.png)\n");
    }

    void databaseRebuilt() override
    {
        offMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        events << "R";
    }

    void showOnce()
    {
        const auto h = renderer.getHeightForWidth (400.0f, true);
        juce::Image image (juce::Image::ARGB, 400, 300, true);
        juce::Graphics g (image);
        renderer.draw (g, { 0.0f, 0.0f, 400.0f, juce::jmax (1.0f, h) });
        renderer.searchInContent ("text");
    }

    juce::String& events;
    MarkdownRenderer renderer { "" };
    bool offMessageThread = false;
};

struct TreeListener : public MarkdownDatabaseHolder::DatabaseListener
{
    TreeListener (MarkdownDatabaseHolder& h, juce::String& eventLog) : holder (h), events (eventLog) {}

    void databaseRebuilt() override
    {
        offMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        events << "L";

        titles.clear();

        for (const auto& item : holder.getDatabase().getAllItems())
            titles.add (item.tocString);

        ++rebuilt;
    }

    MarkdownDatabaseHolder& holder;
    juce::String& events;
    juce::StringArray titles;
    int rebuilt = 0;
    bool offMessageThread = false;
};

TEST (MarkdownDatabaseHolderThreads, WorkerRebuildsReachViewsOnlyOnTheMessageThread)
{
    test::TemporaryDocs docs;
    const auto cache = docs.folder ("cache");
    const auto source = docs.folder ("source");

    for (int i = 0; i < 5; ++i)
        docs.write ("source/folder" + juce::String (i % 2) + "/page" + juce::String (i) + ".md",
                    test::page ({ "Page " + juce::String (i) }, {}, "# Part\n\nText\n"));

    test::FolderHolder holder (cache, source);
    holder.setForceCachedData (false);

    juce::String events;
    PreviewLikeProcessor preview (holder, events);
    TreeListener listener (holder, events);
    holder.addContentProcessor (&preview);
    holder.addDatabaseListener (&listener);
    preview.resolversUpdated();
    events.clear();

    // Written by the worker's builds and by the message thread's swaps, read
    // here while they run.
    std::atomic<double> progress { 0.0 };
    holder.progress = &progress;
    bool progressInRange = true;

    constexpr int rebuilds = 200;
    test::FunctionThread worker ([&holder]
    {
        for (int i = 0; i < rebuilds && ! juce::Thread::currentThreadShouldExit(); ++i)
            holder.rebuildDatabase();
    }, false);

    worker.startThread();

    const bool allArrived = test::pumpUntil ([&]
    {
        preview.showOnce();
        const auto p = progress.load();
        progressInRange &= p >= 0.0 && p <= 1.0;
        return worker.done.load() && listener.rebuilt == rebuilds;
    }, 120000);

    ASSERT_TRUE (allArrived) << "the worker's " << rebuilds << " rebuilds, " << listener.rebuilt << " arrived";

    EXPECT_FALSE (preview.offMessageThread);
    EXPECT_FALSE (listener.offMessageThread);
    EXPECT_EQ (events, juce::String::repeatedString ("URL", rebuilds));
    EXPECT_TRUE (listener.titles.contains ("Page 3"));
    EXPECT_EQ (holder.generatorRounds, rebuilds + 1); // the first one came from setForceCachedData

    // The last swap set up the one processor: the end of a rebuild.
    EXPECT_TRUE (progressInRange);
    EXPECT_EQ (progress.load(), 1.0);
    holder.progress = nullptr;
}

} // namespace
} // namespace vantor
