#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"
#include "tests/editor/mcl/tokens/TokenTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace mcl
{
namespace
{

using test::FixedProvider;
using vantor::test::pumpUntil;
using vantor::test::sleepUntil;
using vantor::test::waitFor;

// Registered before the editor: while it holds its state call, the
// rebuild thread is delivering and the editor's call comes next.
struct HoldingListener : public TokenCollection::Listener
{
    explicit HoldingListener (TokenCollection& c) : collection (c) { collection.addListener (this); }
    ~HoldingListener() override { collection.removeListener (this); }

    void tokensRebuilt() override {}

    void rebuildStateChanged (bool isRunning) override
    {
        if (! isRunning)
            return;

        inCall = true;
        // Held until the message thread has begun to delete the editor (or
        // a short while), so that the editor's own call is still to come.
        sleepUntil ([this] { return release.load(); }, 50);
        inCall = false;
        ++calls;
    }

    TokenCollection& collection;
    std::atomic<bool> inCall { false };
    std::atomic<bool> release { false };
    std::atomic<int> calls { 0 };
};

TEST (TextEditorThreads, TheRebuildStateArrivesWhileTheEditorIsDeletedOnTheMessageThread)
{
    test::EditedDocument doc ("alpha beta\ngamma");
    TokenCollection::Ptr collection (new TokenCollection ("Test"));
    collection->addProvider (new FixedProvider ({ { "alpha" }, { "beta" } }));
    ASSERT_TRUE (pumpUntil ([&] { return collection->getNumPublishedLists() > 0; })) << "waited for the first list";

    HoldingListener holder (*collection);

    for (int round = 0; round < 20; ++round)
    {
        holder.release = false;
        auto editor = std::make_unique<TextEditor> (*doc.doc, collection);
        const auto callsBefore = holder.calls.load();

        collection->requestRebuild();

        // Odd rounds: deleted while the state call is being delivered; even
        // rounds: whenever the deletion comes.
        if (round % 2 == 1)
        {
            ASSERT_TRUE (waitFor ([&] { return holder.inCall.load(); })) << "waited for the state call, round " << round;
        }

        holder.release = true;
        editor.reset();

        ASSERT_TRUE (waitFor ([&] { return holder.calls.load() > callsBefore && ! holder.inCall.load(); }))
            << "waited for the state call to end, round " << round;

        // The repaints posted for the deleted editor are skipped.
        ASSERT_TRUE (pumpUntil ([&] { return ! collection->isRebuildPending(); })) << "round " << round;
    }

    // An editor that stays hears both states and repaints on the message
    // thread.
    TextEditor editor (*doc.doc, collection);
    collection->requestRebuild();
    ASSERT_TRUE (pumpUntil ([&] { return holder.calls.load() > 20 && ! editor.isTokenRebuildRunning(); }))
        << "waited for the last rebuild to end";
}

} // namespace
} // namespace mcl
