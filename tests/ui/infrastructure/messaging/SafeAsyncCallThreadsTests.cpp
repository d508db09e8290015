// Calls posted for an object to the message thread: dropped for an object
// deleted before the loop runs them and for no object; at once on the
// message thread, later there from any other thread.

#include "ui/infrastructure/messaging/SafeAsyncCall.h"

#include "tests/support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vantor
{
namespace
{

struct Target
{
    int calls = 0;
    bool ranOnMessageThread = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
};

void record (Target& t)
{
    ++t.calls;
    t.ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
}

TEST (SafeAsyncCall, ACallForAnObjectDeletedBeforeTheLoopRunsDoesNothing)
{
    std::atomic<int> ranForGone { 0 };
    auto gone = std::make_unique<juce::Component>();
    SafeAsyncCall::call<juce::Component> (gone.get(), [&] (juce::Component&) { ++ranForGone; });
    gone.reset();

    // A null object posts a call that does nothing as well.
    std::atomic<int> ranForNone { 0 };
    SafeAsyncCall::call<Target> (nullptr, [&] (Target&) { ++ranForNone; });

    // A later call for a living object runs: the earlier ones have been
    // handed to the loop by then.
    Target alive;
    SafeAsyncCall::call<Target> (&alive, record);
    EXPECT_EQ (alive.calls, 0);
    ASSERT_TRUE (test::pumpUntil ([&] { return alive.calls == 1; })) << "the call for the living object";

    EXPECT_EQ (ranForGone.load(), 0);
    EXPECT_EQ (ranForNone.load(), 0);
    EXPECT_TRUE (alive.ranOnMessageThread);
}

TEST (SafeAsyncCall, OnTheMessageThreadTheCallHasRunWhenItReturns)
{
    Target t;
    SafeAsyncCall::callAsyncIfNotOnMessageThread<Target> (&t, record);
    EXPECT_EQ (t.calls, 1);
    EXPECT_TRUE (t.ranOnMessageThread);

    int ranForNone = 0;
    SafeAsyncCall::callAsyncIfNotOnMessageThread<Target> (nullptr, [&] (Target&) { ++ranForNone; });
    EXPECT_EQ (ranForNone, 0);
}

TEST (SafeAsyncCallThreads, FromAnotherThreadTheCallRunsLaterOnTheMessageThread)
{
    Target t;
    const juce::WeakReference<Target> first (&t); // made here, before the other thread shares it
    std::atomic<bool> posted { false };
    std::atomic<int> callsWhenPosted { -1 };

    std::thread other ([&]
    {
        SafeAsyncCall::callAsyncIfNotOnMessageThread<Target> (&t, record);
        callsWhenPosted = t.calls; // the message thread is not pumping: nothing ran yet
        posted = true;
    });

    other.join();
    ASSERT_TRUE (posted.load());
    EXPECT_EQ (callsWhenPosted.load(), 0);
    ASSERT_TRUE (test::pumpUntil ([&] { return t.calls == 1; })) << "the call posted from the other thread";
    EXPECT_TRUE (t.ranOnMessageThread);
}

} // namespace
} // namespace vantor
