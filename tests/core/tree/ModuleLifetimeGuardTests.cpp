/*
 * Checks that a reference to a module runs a call on it while it exists and takes a fallback once
 * it is gone or released. The first tests do this on one thread; the others delete the module
 * while other threads call it. A running call must hold up the deletion, but calls that start
 * later must not, or steady traffic could block it for good.
 */
#include "core/tree/ModuleLifetimeGuard.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

// A module as the guard sees it: a value, and the guard as its last member.
struct Module
{
    std::atomic<int> value { 7 };
    // As the last member it is destroyed first, so a call that is still running can use value
    // until the guard lets the destruction go on.
    ModuleLifetimeGuard<Module> lifetime { *this };
};

// The result -1 stands for a module that is gone; no test gives value that number.
int read (const ModuleLifetimeGuard<Module>::Reference& ref)
{
    return ref.call ([] (Module& m) { return m.value.load(); }, [] { return -1; });
}

TEST (ModuleLifetimeGuard, ReferencesReachTheModuleUntilItIsGone)
{
    auto module = std::make_unique<Module>();
    const auto ref = module->lifetime.getReference();
    const auto copy = ref;

    EXPECT_EQ (read (ref), 7);
    module->value = 9;
    EXPECT_EQ (read (copy), 9) << "a copy reads the current value";

    // Both functions go into one that can be called later: 9 times 2 gives 18 while the module
    // exists, and the second function answers after that.
    const auto text = module->lifetime.valueText ([] (Module& m, float v) { return juce::String (m.value.load() * v); },
                                                  [] (float v) { return "gone " + juce::String (v); });
    EXPECT_EQ (text (2.0f), "18");

    module.reset();
    EXPECT_EQ (read (ref), -1);
    EXPECT_EQ (read (copy), -1);
    EXPECT_EQ (text (2.0f), "gone 2");

    EXPECT_EQ (read ({}), -1) << "a reference to no module";
}

TEST (ModuleLifetimeGuard, AReleasedModuleIsGoneForItsReferencesWhileItStillExists)
{
    Module module;
    const auto ref = module.lifetime.getReference();

    module.lifetime.release();
    EXPECT_EQ (read (ref), -1);

    // The guard's destructor comes after these two calls, so releasing again has to be harmless.
    module.lifetime.release();
    EXPECT_EQ (read (ref), -1) << "a second release changes nothing";
}

TEST (ModuleLifetimeGuardThreads, ReleaseWaitsForACallThatHoldsTheModule)
{
    auto module = std::make_unique<Module>();
    const auto ref = module->lifetime.getReference();

    std::atomic<bool> inCall { false }, mayFinish { false }, released { false };
    int seen = 0;

    std::thread caller ([&]
    {
        seen = ref.call ([&] (Module& m)
        {
            inCall = true;
            // Keeps the call inside the module until the test has seen that the deletion waits.
            waitFor ([&] { return mayFinish.load(); });
            return m.value.load();
        }, [] { return -1; });
    });

    ASSERT_TRUE (waitFor ([&] { return inCall.load(); }));

    std::thread deleter ([&]
    {
        module.reset();
        released = true;
    });

    // The deletion has had its chance to run past the call.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    EXPECT_FALSE (released.load()) << "the module was deleted under a running call";

    mayFinish = true;
    caller.join();
    deleter.join();

    // seen is a plain int. Reading it is sound because the thread that wrote it has been joined.
    EXPECT_EQ (seen, 7);
    EXPECT_TRUE (released.load());
    EXPECT_EQ (read (ref), -1);
}

TEST (ModuleLifetimeGuardThreads, CallsThatKeepComingDoNotHoldUpTheRelease)
{
    auto module = std::make_unique<Module>();
    const auto ref = module->lifetime.getReference();

    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };
    std::vector<std::thread> callers;

    for (int t = 0; t < 3; ++t)
        callers.emplace_back ([&]
        {
            while (! stop.load())
            {
                const auto v = read (ref);
                // A call meets either the living module or the fallback; any other number would
                // come from a module already destroyed.
                EXPECT_TRUE (v == 7 || v == -1) << v;
                calls.fetch_add (1);
            }
        });

    // Makes sure the three threads are calling steadily before the deletion begins.
    ASSERT_TRUE (waitFor ([&] { return calls.load() > 1000; }));

    std::atomic<bool> released { false };
    std::thread deleter ([&]
    {
        module.reset();
        released = true;
    });

    // The result is stored and checked at the end, so that the threads are stopped and joined even
    // when the wait fails.
    const auto releasedWhileCalled = waitFor ([&] { return released.load(); });

    // Stopping the callers lets a release that waits for them finish.
    stop = true;

    for (auto& c : callers)
        c.join();

    deleter.join();
    EXPECT_TRUE (releasedWhileCalled) << "the release waited for calls that came after it";
}

} // namespace
} // namespace vantor::test
