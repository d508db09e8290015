#include "ui/infrastructure/lockfree/CalloutList.h"
#include "tests/support/counting/HeapCounting.h"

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
    virtual ~Listener() { masterReference.clear(); }

    void called()
    {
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

void walk (CalloutList<Listener>& list)
{
    EXPECT_TRUE (list.forEach ([] (Listener& l) { l.called(); }));
}

TEST (CalloutList, AddsOnceRemovesAndSkipsListenersThatHaveGone)
{
    CalloutList<Listener> list;
    Listener a, b;
    auto c = std::make_unique<Listener>();

    list.add (&a);
    list.add (&a);
    list.add (&b);
    list.add (c.get());
    list.add (nullptr);
    walk (list);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);

    c.reset();
    list.remove (&b);
    walk (list);
    EXPECT_EQ (a.calls, 2);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (list.size(), 1);
}

// Changes from inside a walk of the same thread: none may wait for the walk
// itself; each takes effect as the cases say.
TEST (CalloutList, ChangesFromInsideAWalkTakeEffectWithoutWaitingForIt)
{
    struct Case
    {
        std::string what;
        // Set up with the list and three listeners a, b, c (a and b
        // registered, in that order); returns the calls expected of a, b and
        // c after a first and a second walk.
        std::function<void (CalloutList<Listener>&, Listener&, Listener&, Listener&)> setUp;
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
                  if (a.calls == 1)
                  {
                      list.remove (&b);
                      list.add (&b);
                  }
              };
          },
          { 1, 0, 0 }, { 2, 1, 0 } },
        { "a nested walk adding: seen by the walks that begin later",
          [] (auto& list, auto& a, auto&, auto& c) {
              a.onCall = [&] {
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
        CalloutList<Listener> list;
        Listener a, b, third;
        list.add (&a);
        list.add (&b);
        c.setUp (list, a, b, third);

        walk (list);
        EXPECT_EQ ((std::vector<int> { a.calls, b.calls, third.calls }), c.afterFirst);
        walk (list);
        EXPECT_EQ ((std::vector<int> { a.calls, b.calls, third.calls }), c.afterSecond);
    }
}


//==============================================================================
// The owning form: an entry that records its calls into a log and runs its
// action; its destructor writes "~name", so that the log shows when the list
// freed it (after the walk that removed it, never under it).
struct Item
{
    Item (std::string n, std::vector<std::string>& l, int p = 0) : name (std::move (n)), log (l), priority (p) {}
    ~Item() { log.push_back ("~" + name); }

    bool deliver()
    {
        log.push_back (name);

        if (action)
            action();

        return ! stops;
    }

    std::string name;
    std::vector<std::string>& log;
    int priority = 0;
    bool stops = false;
    std::function<void()> action;
};

using OwnedList = CalloutList<Item, true>;

std::string joined (const std::vector<std::string>& v)
{
    std::string s;

    for (const auto& e : v)
        s += (s.empty() ? "" : " ") + e;

    return s;
}

// A case of a change from inside a pass: the list holds a, b and c (in that
// order) and a's action does something to the list.
struct ChangeCase
{
    std::string what;
    std::function<void (OwnedList&, std::vector<std::string>&)> actionOfA;
    std::string expected;
};

// An action: d joins the list at the first pass (while it holds a, b and c).
void addOneAtTheFirstPass (OwnedList& list, std::vector<std::string>& log)
{
    if (list.size() == 3)
        list.add (std::make_unique<Item> ("d", log));
}

// Runs two passes (pass (list)) of each case's list; the log holds what was
// called and freed, in order (entries left at the end go with the list).
template <typename Pass>
void expectChangesFromInsideThePass (const std::vector<ChangeCase>& cases, Pass&& pass)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::string> log;

        {
            OwnedList list;
            auto* a = list.add (std::make_unique<Item> ("a", log));
            list.add (std::make_unique<Item> ("b", log));
            list.add (std::make_unique<Item> ("c", log));
            a->action = [&list, &log, &c] { c.actionOfA (list, log); };

            for (int walk = 0; walk < 2; ++walk)
                pass (list);

            EXPECT_EQ (list.getNumRetired(), 0) << "retired entries left after the passes";

            EXPECT_EQ (joined (log), c.expected);
        }
    }
}

// Each case: two walks run.
TEST (CalloutListOwned, ChangesFromInsideAWalkTakeEffectAfterItAndFreeNothingItHolds)
{
    const std::vector<ChangeCase> cases = {
        { "clearing the list: the rest of the walk is skipped, the entries freed after it",
          [] (OwnedList& list, auto&) { list.clear(); }, "a ~a ~b ~c" },
        { "removing itself: the others still called, itself freed after the walk",
          [] (OwnedList& list, auto&) { list.removeFirst ([] (Item& i) { return i.name == "a"; }); }, "a b c ~a b c" },
        { "removing a later one: skipped from then on",
          [] (OwnedList& list, auto&) { list.removeFirst ([] (Item& i) { return i.name == "c"; }); }, "a b ~c a b" },
        { "adding one: called from the next walk on", addOneAtTheFirstPass, "a b c a b c d" },
        { "clearing and adding one: only the new one is called next",
          [] (OwnedList& list, auto& log)
          {
              if (list.size() == 3)
              {
                  list.clear();
                  list.add (std::make_unique<Item> ("d", log));
              }
          },
          "a ~a ~b ~c d" },
    };

    expectChangesFromInsideThePass (cases, [] (OwnedList& list) { list.forEach ([] (Item& i) { return i.deliver(); }); });
}

// The held display pass as the walk above (two passes): a's action changes
// the list from inside the pass; the pass reads every entry again after its call (its
// name: freed memory, were the entry freed under the pass), and what was
// removed is freed only once the pass has ended.
TEST (CalloutListOwned, ChangesFromInsideAHeldPassTakeEffectAfterItAndFreeNothingItHolds)
{
    const auto named = [] (std::string name) { return [name] (Item& i) { return i.name == name; }; };

    const std::vector<ChangeCase> cases = {
        { "removing itself: the others still passed, itself freed after the pass",
          [&] (OwnedList& list, auto&) { list.removeFirst (named ("a")); }, "a a' b b' c c' ~a b b' c c'" },
        { "removing a later one: skipped from then on",
          [&] (OwnedList& list, auto&) { list.removeFirst (named ("c")); }, "a a' b b' ~c a a' b b'" },
        { "adding one: passed from the next pass on", addOneAtTheFirstPass, "a a' b b' c c' a a' b b' c c' d d'" },
        { "clearing the list: the rest of the pass is skipped, the entries freed after it",
          [] (OwnedList& list, auto&) { list.clear(); }, "a a' ~a ~b ~c" },
        { "removing itself and a later one, adding one and clearing: all freed after the pass",
          [&] (OwnedList& list, auto& log)
          {
              list.removeFirst (named ("a"));
              list.removeFirst (named ("c"));
              list.add (std::make_unique<Item> ("d", log));
              list.clear();
          },
          "a a' ~a ~c ~b ~d" },
    };

    expectChangesFromInsideThePass (cases, [] (OwnedList& list)
    {
        EXPECT_TRUE (list.forEachEntryHeld ([] (Item* i)
        {
            ASSERT_NE (i, nullptr);
            i->deliver();
            i->log.push_back (i->name + "'");
        }));
    });
}

// The weakly held form: a listener's call in a held pass removes itself,
// removes and deletes a later listener and adds one; a later listener
// clears the list. Nothing waits (the pass is this thread's own), the
// deleted listener is not reached, the added one not passed.
TEST (CalloutList, AHeldPassWhoseListenersChangeTheListReachesNoListenerThatWent)
{
    CalloutList<Listener> list;
    Listener a, c, d;
    auto b = std::make_unique<Listener>();
    std::vector<Listener*> passed;

    list.add (&a);
    list.add (b.get());
    list.add (&c);

    a.onCall = [&]
    {
        list.remove (&a);
        list.remove (b.get());
        b.reset();
        list.add (&d);
    };

    c.onCall = [&] { list.clear(); };

    EXPECT_TRUE (list.forEachEntryHeld ([&] (Listener* l)
    {
        passed.push_back (l);

        if (l != nullptr)
            l->called();
    }));

    EXPECT_EQ (passed, (std::vector<Listener*> { &a, &c }));
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (c.calls, 1);
    EXPECT_EQ (d.calls, 0);
    EXPECT_TRUE (list.isEmpty());
    EXPECT_EQ (list.getNumRetired(), 0);

    // The list works on after it.
    list.add (&d);
    EXPECT_TRUE (list.forEachEntryHeld ([] (Listener* l) { l->called(); }));
    EXPECT_EQ (d.calls, 1);
}

// insertSorted keeps equals in the order they came; a false answer ends the
// walk; removeFirst takes the first match only.
TEST (CalloutListOwned, InsertsInOrderStopsAtAFalseAnswerAndRemovesTheFirstMatch)
{
    std::vector<std::string> log;
    OwnedList list;
    const auto byPriority = [] (const Item& a, const Item& b) { return a.priority > b.priority; };

    list.insertSorted (std::make_unique<Item> ("p0", log, 0), byPriority);
    list.insertSorted (std::make_unique<Item> ("p5a", log, 5), byPriority);
    list.insertSorted (std::make_unique<Item> ("p5b", log, 5), byPriority);
    list.insertSorted (std::make_unique<Item> ("p10", log, 10), byPriority);
    list.forEach ([] (Item& i) { return i.deliver(); });
    EXPECT_EQ (joined (log), "p10 p5a p5b p0");

    log.clear();
    list.get (1)->stops = true;
    list.forEach ([] (Item& i) { return i.deliver(); });
    EXPECT_EQ (joined (log), "p10 p5a");

    log.clear();
    EXPECT_TRUE (list.removeFirst ([] (Item& i) { return i.priority == 5; }));
    EXPECT_EQ (joined (log), "~p5a");
    EXPECT_FALSE (list.removeFirst ([] (Item& i) { return i.priority == 7; }));
    EXPECT_EQ (list.size(), 3);
    EXPECT_EQ (list.get (1)->name, "p5b");
}

// A walk that changes nothing neither allocates nor frees, also when the
// list is empty; an exception thrown by a callback leaves the list whole.
TEST (CalloutListOwned, AWalkAllocatesNothingAndAnExceptionLeavesTheListWhole)
{
    std::vector<std::string> log;
    OwnedList list;
    list.forEach ([] (Item& i) { return i.deliver(); });
    list.add (std::make_unique<Item> ("a", log))->action = [] { throw std::string ("error"); };
    list.add (std::make_unique<Item> ("b", log));

#if CORVANE_COUNTING_HOOKS
    {
        int walked = 0;
        const test::ScopedCounting counting;
        const auto before = test::getHeapOperationCount();
        list.forEach ([&walked] (Item&) { ++walked; });
        EXPECT_EQ (test::getHeapOperationCount() - before, 0);
        EXPECT_EQ (walked, 2);
    }
#endif

    log.clear();
    EXPECT_THROW (list.forEach ([] (Item& i) { return i.deliver(); }), std::string);
    EXPECT_EQ (joined (log), "a");

    list.get (0)->action = [&list] { list.clear(); };
    log.clear();
    list.forEach ([] (Item& i) { return i.deliver(); });
    EXPECT_EQ (joined (log), "a ~a ~b");
    EXPECT_EQ (list.size(), 0);
}

} // namespace
} // namespace vantor
