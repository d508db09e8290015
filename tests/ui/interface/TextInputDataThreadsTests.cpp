// A text-input request whose last reference goes on another thread while
// its editor still shows.

#include "frontend/threads/LockHelpers.h"
#include "scripting/content/TextInputData.h"
#include "tests/scripting/content/ContentTestSupport.h"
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

// Before the engine runs, the message thread hands the callback to the
// script thread pool by running it at once, waiting for the script lock.
// Meanwhile another thread that holds the script lock lets go of the last
// reference: the request goes without waiting for the message thread (which
// must not hold the editor's link while it waits for the script lock).
TEST (ScriptTextInputThreads, ARequestDroppedWhileItsCallbackWaitsForTheScriptLockGoesAtOnce)
{
    CompiledContentFixture f ("var result = [];\nfunction f(ok, text) { result.push(ok); result.push(text); }\n");

    juce::Component parent;
    parent.setSize (300, 100);

    auto properties = juce::JSON::parse (R"({"text": "abc", "width": 200, "height": 24})");
    ScriptingApi::Content::TextInputDataBase::Ptr request (new TextInputData (&f.module, properties, f.eval ("f")));
    request->showOn (parent);

    auto* editor = dynamic_cast<TextInputData*> (request.get())->getEditor();
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> locked { false }, dropped { false }, droppedInTime { false }, released { false };

    // Holds the script lock until the request went (or a deadline passed).
    std::thread holder ([&]
    {
        {
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            locked.store (true);

            const auto deadline = juce::Time::getMillisecondCounter() + 5000;

            while (! dropped.load() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);

            droppedInTime.store (dropped.load());
        }

        released.store (true);
    });

    ASSERT_TRUE (pumpUntil ([&] { return locked.load(); })) << "the other thread took the script lock";

    // Lets go once the message thread is busy with the Return key.
    std::thread dropper ([r = std::move (request), &dropped]() mutable
    {
        juce::Thread::sleep (300);
        r = nullptr;
        dropped.store (true);
    });

    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    const auto wasReleased = pumpUntil ([&] { return released.load(); }, 20000);

    dropper.join();
    holder.join();

    ASSERT_TRUE (wasReleased) << "the other thread released the script lock";
    EXPECT_TRUE (droppedInTime.load()) << "the request went while its callback waited for the script lock";
    EXPECT_TRUE (pumpUntil ([&] { return parent.getNumChildComponents() == 0; })) << "the editor deleted on the message thread";
}

} // namespace vantor::test
