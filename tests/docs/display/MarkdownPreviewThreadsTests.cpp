// Previews made and destroyed on the message thread while a worker rebuilds
// their holder over and over, one of them destroying another from inside
// the holder's set-up round: the holder's processor list keeps exactly the
// living previews, each rebuild's swap skips the gone ones, and the
// survivors still show the documentation.

#include "docs/display/MarkdownPreview.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor
{
namespace
{

// Destroys the preview it is given when the holder sets it up again.
struct DestroyingPreview : public MarkdownPreview
{
    using MarkdownPreview::MarkdownPreview;

    void resolversUpdated() override
    {
        MarkdownPreview::resolversUpdated();
        ++updates;

        if (victim != nullptr)
            victim->reset();
    }

    std::unique_ptr<MarkdownPreview>* victim = nullptr;
    int updates = 0;
};

TEST (MarkdownPreviewThreads, PreviewsComeAndGoWhileAWorkerRebuilds)
{
    test::TemporaryDocs docs;
    const auto cache = docs.folder ("cache");
    const auto source = docs.folder ("source");

    for (int i = 0; i < 4; ++i)
        docs.write ("source/page" + juce::String (i) + ".md", test::page ({ "Page " + juce::String (i) }, {}, "# Page\n\nText\n"));

    test::FolderHolder holder (cache, source);
    holder.setForceCachedData (false);

    DestroyingPreview keeper (holder);
    keeper.setSize (500, 300);
    std::unique_ptr<MarkdownPreview> victim;
    keeper.victim = &victim;

    constexpr int rebuilds = 100;
    test::FunctionThread worker ([&holder]
    {
        for (int i = 0; i < rebuilds && ! juce::Thread::currentThreadShouldExit(); ++i)
            holder.rebuildDatabase();
    }, false);

    worker.startThread();

    std::vector<std::unique_ptr<MarkdownPreview>> others;
    bool countsRight = true;
    int round = 0;

    const bool finished = test::pumpUntil ([&]
    {
        // A new victim for the keeper's next set-up, and a preview that
        // comes and one that goes on every turn.
        if (victim == nullptr)
            victim = std::make_unique<MarkdownPreview> (holder);

        others.push_back (std::make_unique<MarkdownPreview> (holder));
        others.back()->setSize (400, 300);
        others.back()->gotoLink (MarkdownLink (source, "/page" + juce::String (round % 4)));

        if (others.size() > 3)
            others.erase (others.begin() + (round % 3));

        ++round;

        const auto alive = 1 + (victim != nullptr ? 1 : 0) + (int) others.size();
        countsRight &= holder.getNumContentProcessors() == alive;

        return worker.done.load() && keeper.updates > 0;
    }, 120000);

    ASSERT_TRUE (finished) << "the worker's " << rebuilds << " rebuilds and the keeper's set-up";

    // A last rebuild here: its swap is the newest, so that what the worker's
    // swaps still queued would do is skipped.
    const auto updatesBefore = keeper.updates;
    holder.rebuildDatabase();
    EXPECT_EQ (keeper.updates, updatesBefore + 1);

    EXPECT_TRUE (countsRight);
    EXPECT_EQ (holder.getNumContentProcessors(), 1 + (victim != nullptr ? 1 : 0) + (int) others.size());
    EXPECT_GT (keeper.updates, 0);

    for (auto& p : others)
    {
        EXPECT_TRUE (p->gotoLink (MarkdownLink (source, "/page1")));
        EXPECT_TRUE (p->getRenderer().getCurrentText().contains ("Page")) << p->getRenderer().getCurrentText();
    }

    others.clear();
    victim = nullptr;
    EXPECT_EQ (holder.getNumContentProcessors(), 1);
}

} // namespace
} // namespace vantor
