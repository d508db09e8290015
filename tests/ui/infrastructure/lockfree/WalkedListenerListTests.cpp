/*
 * Checks on one thread how a listener list behaves when it is changed between walks and from
 * inside a walk. Each listener counts its calls and can run a callback that changes the list, so
 * the counts after each walk show when an addition or removal took effect. Listeners offer weak
 * references, which lets the list pass over one that was destroyed without being removed.
 */
#include "ui/infrastructure/lockfree/WalkedListenerList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor
{
namespace
{

struct Listener
{
    // Clearing the master makes existing weak references read as null from here on.
    virtual ~Listener() { masterReference.clear(); }

    void called()
    {
        // Counted before the callback runs, so a callback that tests for calls == 1 is acting on
        // the first call.
        ++calls;

        if (onCall)
            onCall();
    }

    int calls = 0;
    std::function<void()> onCall;

private:
    friend class juce::WeakReference<Listener>;
    juce::WeakReference<Listener>::Master masterReference;
};

void walk (WalkedListenerList<Listener>& list)
{
    EXPECT_TRUE (list.forEach ([] (Listener& l) { l.called(); }));
}

TEST (WalkedListenerList, AddsOnceRemovesAndSkipsListenersThatHaveGone)
{
    WalkedListenerList<Listener> list;
    Listener a, b;
    auto c = std::make_unique<Listener>();

    list.add (&a);
    list.add (&a);
    list.add (&b);
    list.add (c.get());
    // Neither the repeated add of a nor the null adds a call: the walk below reaches a once.
    list.add (nullptr);
    walk (list);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);

    // Destroyed while still registered, so the next walk has to skip it. With b removed as well,
    // only a remains and the count is 1.
    c.reset();
    list.remove (&b);
    walk (list);
    EXPECT_EQ (a.calls, 2);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (list.getNumListeners(), 1);
}

// Changes from inside a walk of the same thread: none may wait for the walk
// itself; each takes effect as the cases say.
TEST (WalkedListenerList, ChangesFromInsideAWalkTakeEffectWithoutWaitingForIt)
{
    struct Case
    {
        std::string what;
        // Set up with the list and three listeners a, b, c (a and b
        // registered, in that order); returns the calls expected of a, b and
        // c after a first and a second walk.
        std::function<void (WalkedListenerList<Listener>&, Listener&, Listener&, Listener&)> setUp;
        // Total calls so far, not calls per walk, in the order a, b, c.
        std::vector<int> afterFirst, afterSecond;
    };

    const Case cases[] = {
        { "a listener adding another: called from the next walk on",
          [] (auto& list, auto& a, auto&, auto& c) { a.onCall = [&] { list.add (&c); }; },
          { 1, 1, 0 }, { 2, 2, 1 } },
        { "a listener removing itself",
          [] (auto& list, auto& a, auto&, auto&) { a.onCall = [&] { list.remove (&a); }; },
          { 1, 1, 0 }, { 1, 2, 0 } },
        { "a listener removing a later one: skipped in the same walk",
          [] (auto& list, auto& a, auto& b, auto&) { a.onCall = [&] { list.remove (&b); }; },
          { 1, 0, 0 }, { 2, 0, 0 } },
        { "a listener adding another and removing it again",
          [] (auto& list, auto& a, auto&, auto& c) { a.onCall = [&] { list.add (&c); list.remove (&c); }; },
          { 1, 1, 0 }, { 2, 2, 0 } },
        { "a listener removing and adding a later one again",
          [] (auto& list, auto& a, auto& b, auto&) {
              a.onCall = [&] {
                  // Limited to the first call; otherwise the second walk would remove b again
                  // before reaching it, and b would stay at 0 instead of 1.
                  if (a.calls == 1)
                  {
                      list.remove (&b);
                      list.add (&b);
                  }
              };
          },
          { 1, 0, 0 }, { 2, 1, 0 } },
        { "a nested walk adding: applied when the outer walk ends",
          [] (auto& list, auto& a, auto&, auto& c) {
              a.onCall = [&] {
                  // The outer walk calls a, whose nested walk calls a again (adding c) and then b.
                  // The outer walk goes on to b, which gives 2, 2, 0; c joins in the second walk.
                  if (a.calls == 1)
                  {
                      list.forEach ([] (Listener& l) { l.called(); });
                      EXPECT_EQ (c.calls, 0);
                  }
                  else if (a.calls == 2)
                  {
                      list.add (&c);
                  }
              };
          },
          { 2, 2, 0 }, { 3, 3, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WalkedListenerList<Listener> list;
        Listener a, b, third;
        list.add (&a);
        list.add (&b);
        // The callbacks refer to this round's list and listeners, which outlive both walks.
        c.setUp (list, a, b, third);

        walk (list);
        EXPECT_EQ ((std::vector<int> { a.calls, b.calls, third.calls }), c.afterFirst);
        walk (list);
        EXPECT_EQ ((std::vector<int> { a.calls, b.calls, third.calls }), c.afterSecond);
    }
}

} // namespace
} // namespace vantor
