#pragma once

// What the token tests share: a provider of fixed tokens with hooks, a
// listener that records what it hears (and on which thread), and waits for
// a collection to settle. Every wait has a deadline and says what it waited
// for.

#include "editor/mcl/tokens/TokenCollection.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace juce
{
// Failure messages show the texts.
inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "{ " << texts.joinIntoString (", ") << " }";
}
} // namespace juce

namespace mcl::test
{

struct FixedProvider : public TokenCollection::Provider
{
    struct Entry
    {
        juce::String text;
        int priority = 0;
    };

    explicit FixedProvider (std::vector<Entry> e = {}) : entries (std::move (e)) {}

    void collectTokens (TokenCollection::List& tokens) override
    {
        ++numCollections;

        if (onCollect)
            onCollect (tokens);

        for (const auto& e : entries)
        {
            auto* t = new TokenCollection::Token (e.text);
            t->priority = e.priority;
            tokens.add (t);
        }
    }

    std::vector<Entry> entries;
    std::function<void (TokenCollection::List&)> onCollect;
    std::atomic<int> numCollections { 0 };
};

struct RecordingListener : public TokenCollection::Listener
{
    ~RecordingListener() override
    {
        if (collection != nullptr)
            collection->removeListener (this);
    }

    void tokensRebuilt() override
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++numRebuilt;

        if (onRebuilt)
            onRebuilt();
    }

    void rebuildStateChanged (bool isRunning) override
    {
        auto* thread = juce::Thread::getCurrentThread();
        const std::lock_guard<std::mutex> sl (stateLock);
        states.push_back (isRunning);
        onRebuildThread.push_back (thread != nullptr && thread->getThreadName() == "TokenRebuildThread");

        if (isRunning)
            ++numStarted;
        else
            ++numEnded;

        if (onState)
            onState (isRunning);
    }

    std::vector<bool> getStates()
    {
        const std::lock_guard<std::mutex> sl (stateLock);
        return states;
    }

    TokenCollection* collection = nullptr;
    std::atomic<int> numRebuilt { 0 };
    std::atomic<int> numStarted { 0 };
    std::atomic<int> numEnded { 0 };
    std::function<void()> onRebuilt;
    std::function<void (bool)> onState;
    std::mutex stateLock;
    std::vector<bool> states;
    std::vector<bool> onRebuildThread;
};

// The collection's thread has ended, no restart is pending (a posted
// request keeps it pending until its run has begun) and the published
// list's notification was delivered: pumps the message loop until then. The
// notification is queued before the thread ends, so the wait is for states
// and not for a time in which the loop may not have run at all.
inline bool settle (TokenCollection& c, int timeoutMs = 30000)
{
    return vantor::test::pumpUntil ([&] { return ! c.isRebuildPending() && ! c.isThreadRunning() && ! c.isUpdatePending(); },
                                    timeoutMs);
}

inline juce::StringArray textsOf (const TokenCollection::List& list)
{
    juce::StringArray texts;

    for (auto* t : list)
        texts.add (t->text);

    return texts;
}

} // namespace mcl::test
