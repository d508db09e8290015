#pragma once

// A check of the listener entries of the typed broadcaster for any target
// type: entries bound to a target that was deleted are not called and the
// broadcaster drops them before it delivers again.

#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor::test
{

// A weak-referenceable target of listener entries that outlives the check.
struct ListenerKeeper
{
    JUCE_DECLARE_WEAK_REFERENCEABLE (ListenerKeeper)
};

// Adds two entries bound to the target and one bound to a keeper, sends,
// deletes the target (deleteTarget) and sends again (synchronously, on
// this thread): the target's entries were called once each, never after
// the deletion, and the broadcaster holds the keeper's entry alone.
template <typename Target, typename... Args>
void expectEntriesOfAGoneTargetDropped (Target& target, const std::function<void()>& deleteTarget, Args... args)
{
    LambdaBroadcaster<Args...> broadcaster;
    int targetCalls = 0, keeperCalls = 0;
    ListenerKeeper keeper;

    broadcaster.addListener (target, [&targetCalls] (Target&, Args...) { ++targetCalls; }, false);
    broadcaster.addListener (target, [&targetCalls] (Target&, Args...) { ++targetCalls; }, false);
    broadcaster.addListener (keeper, [&keeperCalls] (ListenerKeeper&, Args...) { ++keeperCalls; }, false);
    ASSERT_EQ (broadcaster.getNumListeners(), 3);

    broadcaster.sendMessage (juce::sendNotificationSync, args...);
    EXPECT_EQ (targetCalls, 2);

    deleteTarget();
    broadcaster.sendMessage (juce::sendNotificationSync, args...);
    EXPECT_EQ (targetCalls, 2) << "an entry of a deleted target was called";
    EXPECT_EQ (keeperCalls, 2);
    EXPECT_EQ (broadcaster.getNumListeners(), 1);
}

} // namespace vantor::test
