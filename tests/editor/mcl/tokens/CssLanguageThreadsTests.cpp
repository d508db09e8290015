// The shared "CSS" collection while CSS editors come and go on the message
// thread and a worker keeps asking for rebuilds: the rebuild thread reads
// the vocabulary and the documents' snapshots while the message thread adds
// word providers and lets documents go. Every wait has a deadline; the case
// passes pinned to one core.

#include "editor/mcl/tokens/CssLanguage.h"

#include "editor/mcl/tokens/TokenProviders.h"
#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/editor/mcl/tokens/TokenTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace vantor::simple_css
{
namespace
{

using mcl::test::settle;
using mcl::test::textsOf;

struct CssEditor
{
    explicit CssEditor (const juce::String& text) : fixture (text)
    {
        LanguageManager::setupEditor (*fixture.editor);
    }

    ~CssEditor()
    {
        fixture.editor.reset();
        mcl::SimpleDocumentTokenProvider::documentIsBeingDeleted (fixture.code());
    }

    mcl::test::EditorFixture fixture;
};

TEST (CssLanguageThreads, EditorsComeAndGoWhileAWorkerRequestsRebuilds)
{
    CssEditor keeper ("keeperword\n");
    mcl::TokenCollection::Ptr shared = keeper.fixture.editor->getTokenCollection();
    ASSERT_NE (shared, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> requests { 0 };
    std::thread worker ([&]
    {
        while (! stop.load())
        {
            shared->requestRebuild();
            ++requests;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        CssEditor passing ("passingword" + juce::String (i) + "\n");
        EXPECT_EQ (passing.fixture.editor->getTokenCollection(), shared.get()) << i;
        vantor::test::pumpFor (5);
    }

    stop = true;
    worker.join();
    EXPECT_GT (requests.load(), 0);

    shared->requestRebuild();
    ASSERT_TRUE (settle (*shared)) << "waited for the last rebuild after the worker stopped";

    const auto texts = textsOf (shared->getTokens());
    EXPECT_TRUE (texts.contains ("keeperword"));
    EXPECT_FALSE (texts.contains ("passingword3")) << "a closed editor's words go with its document";
    EXPECT_EQ (std::count (texts.begin(), texts.end(), juce::String ("justify-content")), 1);
    EXPECT_EQ (texts.size(), 196 + 1);
}

} // namespace
} // namespace vantor::simple_css
