// A text-input request whose last reference goes on another thread while
// its editor still shows.

#include "scripting/content/TextInputData.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

// The message thread waits for the other thread meanwhile (as it waits for a
// compilation): the request goes without waiting for the message thread,
// and its editor is deleted there afterwards.
TEST (ScriptTextInputThreads, ARequestDroppedOnAnotherThreadLeavesItsEditorToTheMessageThread)
{
    juce::Component parent;
    parent.setSize (300, 100);

    auto properties = juce::JSON::parse (R"({"text": "abc", "width": 200, "height": 24})");
    ScriptingApi::Content::TextInputDataBase::Ptr request (new TextInputData (nullptr, properties, {}));
    request->showOn (parent);

    const auto editors = [&parent]
    {
        int n = 0;

        for (auto* c : parent.getChildren())
            n += dynamic_cast<juce::TextEditor*> (c) != nullptr ? 1 : 0;

        return n;
    };

    ASSERT_EQ (editors(), 1);

    std::atomic<bool> dropped { false };
    std::thread other ([r = std::move (request), &dropped]() mutable
    {
        r = nullptr;
        dropped.store (true);
    });

    // Held here, not running the message loop, until the other thread let
    // go.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! dropped.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    const auto wasDropped = dropped.load();
    other.join();
    ASSERT_TRUE (wasDropped) << "the other thread let go of the request without waiting for the message thread";

    EXPECT_EQ (editors(), 1) << "the editor is left to the message thread";
    ASSERT_TRUE (pumpUntil ([&] { return editors() == 0; })) << "the editor deleted on the message thread";
}

} // namespace vantor::test
