#include "ui/infrastructure/ValueTreeHelpers.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <atomic>
#include <thread>
#include <vector>

namespace vantor::valuetree
{
namespace
{

const juce::Identifier A ("A"), B ("B"), C ("C"), X ("X"), Y ("Y"), Root ("Root");

juce::ValueTree makeTree()
{
    // Root
    //   A (name 1)
    //     C (name 11)
    //   B (name 2)
    //     C (name 21)
    //     C (name 22)
    juce::ValueTree root (Root);
    juce::ValueTree a (A), b (B), c1 (C), c2 (C), c3 (C);
    root.setProperty ("name", "root", nullptr);
    a.setProperty ("name", 1, nullptr);
    b.setProperty ("name", 2, nullptr);
    c1.setProperty ("name", 11, nullptr);
    c2.setProperty ("name", 21, nullptr);
    c3.setProperty ("name", 22, nullptr);
    a.appendChild (c1, nullptr);
    b.appendChild (c2, nullptr);
    b.appendChild (c3, nullptr);
    root.appendChild (a, nullptr);
    root.appendChild (b, nullptr);
    return root;
}

juce::String name (const juce::ValueTree& v) { return v.getProperty ("name").toString(); }

struct ChildLog
{
    std::vector<std::pair<juce::String, bool>> calls;

    ChildListener::Callback callback()
    {
        return [this] (juce::ValueTree c, bool added) { calls.push_back ({ name (c), added }); };
    }
};

TEST (ValueTreeChildListener, ReportsExistingAndChangedChildrenInEveryMode)
{
    for (auto mode : { NotificationMode::Synchronous, NotificationMode::Asynchronous })
    {
        auto root = makeTree();
        ChildLog log;
        ChildListener l;
        l.setCallback (root, mode, log.callback());

        const std::vector<std::pair<juce::String, bool>> initial { { "1", true }, { "2", true } };

        if (mode == NotificationMode::Synchronous)
            EXPECT_EQ (log.calls, initial);
        else
            EXPECT_TRUE (log.calls.empty());

        ASSERT_TRUE (test::pumpUntil ([&] { return log.calls.size() == 2; }));
        EXPECT_EQ (log.calls, initial);

        juce::ValueTree added (A);
        added.setProperty ("name", 3, nullptr);
        root.appendChild (added, nullptr);
        root.removeChild (0, nullptr);
        root.getChild (0).appendChild (juce::ValueTree (C), nullptr); // a grandchild: ignored

        ASSERT_TRUE (test::pumpUntil ([&] { return log.calls.size() == 4; }));
        test::pumpFor (40);
        EXPECT_EQ (log.calls, (std::vector<std::pair<juce::String, bool>> { { "1", true }, { "2", true }, { "3", true }, { "1", false } }));

        if (mode == NotificationMode::Synchronous)
        {
            EXPECT_EQ (l.getLastRemovedIndex(), 0);
            EXPECT_EQ (l.getLastParent(), root);
        }
    }
}

TEST (ValueTreeChildListener, CoalescedModeDeliversAdditionsAndRemovals)
{
    auto root = makeTree();
    ChildLog log;
    ChildListener l;
    l.setCallback (root, NotificationMode::Coalesced, log.callback());

    ASSERT_TRUE (test::pumpUntil ([&] { return log.calls.size() == 2; }));

    // An addition alone triggers a delivery: every current child once.
    log.calls.clear();
    juce::ValueTree added (A);
    added.setProperty ("name", 3, nullptr);
    root.appendChild (added, nullptr);
    root.appendChild (juce::ValueTree (B), nullptr);

    ASSERT_TRUE (test::pumpUntil ([&] { return log.calls.size() == 4; }));
    test::pumpFor (40);
    EXPECT_EQ (log.calls.size(), 4u);
    EXPECT_EQ (log.calls[2], (std::pair<juce::String, bool> { "3", true }));

    log.calls.clear();
    root.removeChild (0, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return log.calls.size() == 1; }));
    EXPECT_EQ (log.calls[0], (std::pair<juce::String, bool> { "1", false }));
}

TEST (ValueTreeChildListener, ChangesMadeByTheCallbacksReachTheNextDelivery)
{
    auto root = makeTree();
    ChildListener l;
    int calls = 0;
    bool addedMore = false;

    l.setCallback (root, NotificationMode::Asynchronous, [&] (juce::ValueTree, bool)
    {
        ++calls;

        if (! addedMore)
        {
            addedMore = true;
            root.appendChild (juce::ValueTree (B), nullptr); // queued during the delivery
        }
    });

    // Two initial entries, then the one queued by the first callback.
    ASSERT_TRUE (test::pumpUntil ([&] { return calls == 3; }));
    test::pumpFor (40);
    EXPECT_EQ (calls, 3);
}

TEST (ValueTreeChildListener, RecursiveTypedListenerWatchesEveryDepthFilteredByType)
{
    auto root = makeTree();
    ChildLog log;
    RecursiveTypedChildListener l;
    l.setTypesToWatch ({ C });
    l.setCallback (root, NotificationMode::Synchronous, log.callback());

    EXPECT_EQ (log.calls, (std::vector<std::pair<juce::String, bool>> { { "11", true }, { "21", true }, { "22", true } }));

    log.calls.clear();
    juce::ValueTree deep (C);
    deep.setProperty ("name", 111, nullptr);
    root.getChild (0).getChild (0).appendChild (deep, nullptr);
    root.getChild (1).appendChild (juce::ValueTree (A), nullptr); // not a watched type
    root.getChild (1).removeChild (0, nullptr);

    EXPECT_EQ (log.calls, (std::vector<std::pair<juce::String, bool>> { { "111", true }, { "21", false } }));
    EXPECT_EQ (l.getLastRemovedIndex(), 0);
    EXPECT_EQ (l.getLastParent(), root.getChild (1));

    // Reported again: only the listed type, as additions, with no removed
    // index left over and the last visited tree's parent.
    log.calls.clear();
    l.sendAddMessageForAllChildren();
    EXPECT_EQ (log.calls, (std::vector<std::pair<juce::String, bool>> { { "11", true }, { "111", true }, { "22", true } }));
    EXPECT_EQ (l.getLastRemovedIndex(), -1);
    EXPECT_EQ (l.getLastParent(), root.getChild (1));

    RecursiveTypedChildListener none;
    ChildLog noneLog;
    none.setCallback (root, NotificationMode::Synchronous, noneLog.callback());
    root.getChild (0).appendChild (juce::ValueTree (C), nullptr);
    EXPECT_TRUE (noneLog.calls.empty());
}

struct PropertyLog
{
    std::vector<std::pair<juce::String, juce::var>> calls;

    PropertyListener::Callback callback()
    {
        return [this] (juce::Identifier id, juce::var v) { calls.push_back ({ id.toString(), v }); };
    }
};

TEST (ValueTreePropertyListener, ReportsCurrentValuesAndChangesOfTheTreeItself)
{
    juce::ValueTree t (Root), child (A);
    t.setProperty (X, 1, nullptr);
    t.setProperty (Y, "y", nullptr);
    t.appendChild (child, nullptr);

    PropertyLog log;
    PropertyListener l;
    l.setCallback (t, {}, NotificationMode::Synchronous, log.callback());
    ASSERT_EQ (log.calls.size(), 2u);
    EXPECT_EQ (log.calls[0].first, "X");
    EXPECT_EQ (log.calls[1].second, juce::var ("y"));

    t.setProperty (X, 2, nullptr);
    child.setProperty (X, 5, nullptr); // a descendant: not reported
    ASSERT_EQ (log.calls.size(), 3u);
    EXPECT_EQ (log.calls[2].second, juce::var (2));

    // With an id list, listed ids the tree lacks are reported as void.
    PropertyLog listed;
    PropertyListener l2;
    l2.setCallback (t, { Y, C }, NotificationMode::Synchronous, listed.callback());
    ASSERT_EQ (listed.calls.size(), 2u);
    EXPECT_TRUE (listed.calls[1].second.isVoid());
    t.setProperty (X, 3, nullptr);
    EXPECT_EQ (listed.calls.size(), 2u);
}

TEST (ValueTreePropertyListener, KeepsTheLastValuePerProperty)
{
    juce::ValueTree t (Root);
    PropertyLog log;
    PropertyListener l;
    l.setCallback (t, { X, Y }, NotificationMode::Synchronous, log.callback());
    ASSERT_TRUE (log.calls.size() == 2u);
    log.calls.clear();

    t.setProperty (X, 1, nullptr);
    t.setProperty (Y, 1, nullptr); // the same value as X: still a change of Y

    ASSERT_EQ (log.calls.size(), 2u);
    EXPECT_EQ (log.calls[1].first, "Y");

    t.sendPropertyChangeMessage (Y); // a repeat of the same value is dropped
    EXPECT_EQ (log.calls.size(), 2u);

    // A text followed by a NaN, and the NaN again: one change, one repeat.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    t.setProperty (X, "text", nullptr);
    t.setProperty (X, nan, nullptr);
    ASSERT_EQ (log.calls.size(), 4u);
    EXPECT_TRUE (std::isnan ((double) log.calls[3].second));
    t.sendPropertyChangeMessage (X);
    t.setProperty (X, "text", nullptr);
    EXPECT_EQ (log.calls.size(), 5u);
}

TEST (ValueTreePropertyListener, AsynchronousAndCoalescedDeliveries)
{
    juce::ValueTree t (Root);
    t.setProperty (X, 0, nullptr);

    PropertyLog async, coalesced;
    PropertyListener la, lc;
    la.setCallback (t, {}, NotificationMode::Asynchronous, async.callback());
    lc.setCallback (t, {}, NotificationMode::Coalesced, coalesced.callback());

    ASSERT_TRUE (test::pumpUntil ([&] { return async.calls.size() == 1 && coalesced.calls.size() == 1; }));
    async.calls.clear();
    coalesced.calls.clear();

    t.setProperty (X, 1, nullptr);
    t.setProperty (Y, 2, nullptr);
    t.setProperty (X, 3, nullptr);

    ASSERT_TRUE (test::pumpUntil ([&] { return async.calls.size() == 2 && ! coalesced.calls.empty(); }));
    test::pumpFor (40);

    // Each property once, with its value at delivery time.
    EXPECT_EQ (async.calls[0], (std::pair<juce::String, juce::var> { "X", 3 }));
    EXPECT_EQ (async.calls[1], (std::pair<juce::String, juce::var> { "Y", 2 }));

    ASSERT_EQ (coalesced.calls.size(), 1u);
    EXPECT_EQ (coalesced.calls[0].first, "Coallescated");
    EXPECT_TRUE (coalesced.calls[0].second.isVoid());
}

TEST (ValueTreeRecursivePropertyListener, ReportsListedPropertiesAtEveryDepth)
{
    auto root = makeTree();
    std::vector<std::pair<juce::String, juce::String>> sync, async, none;

    RecursivePropertyListener ls, la, ln;
    ls.setCallback (root, { X }, NotificationMode::Synchronous, [&] (juce::ValueTree t, juce::Identifier id) { sync.push_back ({ name (t), id.toString() }); });
    la.setCallback (root, { X }, NotificationMode::Asynchronous, [&] (juce::ValueTree t, juce::Identifier id) { async.push_back ({ name (t), id.toString() }); });
    ln.setCallback (root, {}, NotificationMode::Synchronous, [&] (juce::ValueTree t, juce::Identifier id) { none.push_back ({ name (t), id.toString() }); });

    root.getChild (1).getChild (0).setProperty (X, 1, nullptr);
    root.setProperty (X, 1, nullptr);
    root.getChild (0).setProperty (Y, 1, nullptr); // not listed
    root.getChild (1).getChild (0).setProperty (X, 2, nullptr);

    const std::vector<std::pair<juce::String, juce::String>> expected { { "21", "X" }, { "root", "X" }, { "21", "X" } };
    EXPECT_EQ (sync, expected);
    ASSERT_TRUE (test::pumpUntil ([&] { return async.size() == 3; }));
    EXPECT_EQ (async, expected); // duplicates kept
    EXPECT_TRUE (none.empty());
}

TEST (ValueTreeRemoveListener, TellsWhenTheTreeOrAnAncestorIsRemoved)
{
    // The watched tree hangs below C 22: Root / B 2 / C 22 / W.
    struct Case
    {
        const char* name;
        bool checkAncestors;
        int removeDepth; // 0: W from C 22, 1: C 22 from B 2, 2: B 2 from the root
        const char* expectedCall; // the removed tree reported, or nullptr for no call
    };

    for (auto c : { Case { "own removal", false, 0, "W" },
                    Case { "ancestor removal ignored", false, 1, nullptr },
                    Case { "own removal, ancestors", true, 0, "W" },
                    Case { "ancestor removal, ancestors", true, 1, "C22" },
                    // The registration tree is the root: a tree taken
                    // straight from it is not reported.
                    Case { "removal straight from the root, ancestors", true, 2, nullptr },
                    Case { "removal straight from the root", false, 2, nullptr } })
    {
        auto root = makeTree();
        auto c22 = root.getChild (1).getChild (1);
        juce::ValueTree watched ("W");
        watched.setProperty ("name", "W", nullptr);
        c22.appendChild (watched, nullptr);

        std::vector<juce::String> removed;

        RemoveListener l;
        l.setCallback (watched, NotificationMode::Synchronous, c.checkAncestors, [&] (juce::ValueTree t) { removed.push_back ((t == watched ? "" : t.getType().toString()) + name (t)); });
        EXPECT_TRUE (l.isRegistered()) << c.name;

        root.getChild (0).removeChild (0, nullptr); // an unrelated removal

        if (c.removeDepth == 0)
            c22.removeChild (watched, nullptr);
        else if (c.removeDepth == 1)
            root.getChild (1).removeChild (c22, nullptr);
        else
            root.removeChild (1, nullptr);

        if (c.expectedCall == nullptr)
        {
            EXPECT_TRUE (removed.empty()) << c.name;
        }
        else
        {
            EXPECT_EQ (removed, std::vector<juce::String> { c.expectedCall }) << c.name;
        }
    }

    // A tree straight below the root, watched with its ancestors: its own
    // removal from the root (the registration tree) is not reported either.
    auto root = makeTree();
    auto top = root.getChild (0);
    int calls = 0;
    RemoveListener l;
    l.setCallback (top, NotificationMode::Synchronous, true, [&] (juce::ValueTree) { ++calls; });
    root.removeChild (top, nullptr);
    EXPECT_EQ (calls, 0);
}

TEST (ValueTreeRemoveListener, AsynchronousModeReportsTheWatchedTree)
{
    auto root = makeTree();
    auto watched = root.getChild (0);
    std::vector<juce::String> removed;

    RemoveListener l;
    l.setCallback (watched, NotificationMode::Asynchronous, false, [&] (juce::ValueTree t) { removed.push_back (name (t)); });
    root.removeChild (watched, nullptr);
    EXPECT_TRUE (removed.empty());

    ASSERT_TRUE (test::pumpUntil ([&] { return removed.size() == 1; }));
    EXPECT_EQ (removed[0], "1");
}

TEST (ValueTreeRemoveListener, ATreeWithoutParentRegistersOnTheNextMessageCycle)
{
    juce::ValueTree parent (Root), orphan (A);
    orphan.setProperty ("name", "orphan", nullptr);
    int calls = 0;

    RemoveListener l;
    l.setCallback (orphan, NotificationMode::Synchronous, false, [&] (juce::ValueTree) { ++calls; });
    EXPECT_FALSE (l.isRegistered());

    parent.appendChild (orphan, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return l.isRegistered(); }));

    parent.removeChild (orphan, nullptr);
    EXPECT_EQ (calls, 1);

    // Deleted before the posted registration runs: nothing registers, nothing breaks.
    juce::ValueTree another (B);
    {
        auto doomed = std::make_unique<RemoveListener>();
        doomed->setCallback (another, NotificationMode::Synchronous, false, [&] (juce::ValueTree) { ++calls; });
    }
    parent.appendChild (another, nullptr);
    test::pumpFor (40);
    parent.removeChild (another, nullptr);
    EXPECT_EQ (calls, 1);
}

TEST (ValueTreeRemoveListener, ACallbackMayDeleteTheListenerThatCallsIt)
{
    // As a connection's cable listener does: the callback removes a tree,
    // whose owner then deletes the listener (and its stored function) while
    // the listener's own notification is still on the stack. Two listeners
    // watch the same tree; whichever is told first deletes both.
    auto root = makeTree();
    auto watched = root.getChild (1).getChild (0);
    std::unique_ptr<RemoveListener> first = std::make_unique<RemoveListener>(), second = std::make_unique<RemoveListener>();
    std::vector<juce::String> calls;

    // The captured texts live in the functions: reading one after the
    // deletion would read freed memory.
    const juce::String firstTag ("first call, with a capture long enough to live on the heap");
    const juce::String secondTag ("second call, with a capture long enough to live on the heap");

    auto deleteBoth = [&] (const juce::String& tag, juce::ValueTree t)
    {
        first.reset();
        second.reset();
        calls.push_back (tag + ": " + name (t));
    };

    first->setCallback (watched, NotificationMode::Synchronous, true, [&, firstTag] (juce::ValueTree t) { deleteBoth (firstTag, t); });
    second->setCallback (watched, NotificationMode::Synchronous, true, [&, secondTag] (juce::ValueTree t) { deleteBoth (secondTag, t); });

    root.getChild (1).removeChild (watched, nullptr);

    ASSERT_EQ (calls.size(), 1u);
    EXPECT_TRUE (calls[0] == firstTag + ": 21" || calls[0] == secondTag + ": 21") << calls[0];
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (second, nullptr);

    // The tree lives on without listeners.
    root.getChild (1).appendChild (watched, nullptr);
    root.getChild (1).removeChild (watched, nullptr);
    EXPECT_EQ (calls.size(), 1u);
}

TEST (ValueTreeRemoveListener, AListenerThatDeletesItselfLeavesNoHoldOnTheRoot)
{
    // The last listener of a root goes inside its own removal: nothing of
    // the listeners' bookkeeping may keep the root (a network's whole tree)
    // alive afterwards.
    auto root = makeTree();
    auto watched = root.getChild (1).getChild (0);
    const auto referencesBefore = root.getReferenceCount();

    auto l = std::make_unique<RemoveListener>();
    l->setCallback (watched, NotificationMode::Synchronous, true, [&] (juce::ValueTree) { l.reset(); });
    root.getChild (1).removeChild (watched, nullptr);

    EXPECT_EQ (l, nullptr);
    EXPECT_EQ (root.getReferenceCount(), referencesBefore);

    // A listener registered afterwards is told as before.
    int calls = 0;
    RemoveListener again;
    auto other = root.getChild (1).getChild (0);
    again.setCallback (other, NotificationMode::Synchronous, true, [&] (juce::ValueTree) { ++calls; });
    root.getChild (1).removeChild (other, nullptr);
    EXPECT_EQ (calls, 1);
}

// Node trees made without a parent (each the registration root of its
// listeners, as a network's new nodes are), added to one tree, some listeners
// deleted while their root is inside it, some trees taken out again and
// watched anew (their own root once more) or watched while inside: every
// listener that lives hears the removals below its root, once.
TEST (ValueTreeRemoveListener, RootsThatJoinAndLeaveATreeKeepTheirListeners)
{
    constexpr int numNodes = 6;
    juce::ValueTree network (Root);
    std::vector<juce::ValueTree> parts;
    std::unique_ptr<RemoveListener> first[numNodes], second[numNodes];
    std::vector<juce::String> calls;

    auto watch = [&] (std::unique_ptr<RemoveListener>& l, juce::ValueTree tree, const juce::String& tag)
    {
        l = std::make_unique<RemoveListener>();
        l->setCallback (tree, NotificationMode::Synchronous, true, [&calls, tag] (juce::ValueTree) { calls.push_back (tag); });
        EXPECT_TRUE (l->isRegistered()) << tag;
    };

    for (int i = 0; i < numNodes; ++i)
    {
        juce::ValueTree node (A), part (B), w0 (C), w1 (C);
        part.appendChild (w0, nullptr);
        part.appendChild (w1, nullptr);
        node.appendChild (part, nullptr);
        parts.push_back (part);
        watch (first[i], w0, "first" + juce::String (i));
    }

    for (auto& part : parts)
        network.appendChild (part.getParent(), nullptr);

    // Deleted while their root has a parent.
    first[1].reset();
    first[4].reset();

    // Taken out (roots again) and watched anew; one watched inside.
    for (int i : { 0, 2, 3 })
    {
        network.removeChild (parts[(size_t) i].getParent(), nullptr);
        watch (second[i], parts[(size_t) i].getChild (1), "second" + juce::String (i));
    }

    watch (second[5], parts[5].getChild (1), "second5");

    for (auto& part : parts)
        part.removeChild (0, nullptr);

    EXPECT_EQ (calls, (std::vector<juce::String> { "first0", "first2", "first3", "first5" }));

    calls.clear();

    for (auto& part : parts)
        part.removeChild (0, nullptr);

    EXPECT_EQ (calls, (std::vector<juce::String> { "second0", "second2", "second3", "second5" }));

    // The taken-out trees join the tree again; everything goes.
    for (int i : { 0, 2, 3 })
        network.appendChild (parts[(size_t) i].getParent(), nullptr);

    for (auto& l : first)
        l.reset();

    for (auto& l : second)
        l.reset();

    network.removeAllChildren (nullptr);
}

TEST (ValueTreeRemoveListenerThreads, RootsEditedOnTwoThreadsLeaveEachOthersListenersAlone)
{
    // Two networks' trees, each built and torn down on a thread of its own,
    // their last cable listener going inside its own removal: neither
    // thread's registrations may touch the other root's listeners (the
    // thread sanitizer's run shows it).
    constexpr int rounds = 300;
    std::atomic<int> done { 0 };
    std::atomic<int> told { 0 };

    auto work = [&]
    {
        for (int i = 0; i < rounds; ++i)
        {
            auto root = makeTree();
            auto watched = root.getChild (1).getChild (0);
            auto l = std::make_unique<RemoveListener>();
            l->setCallback (watched, NotificationMode::Synchronous, true, [&] (juce::ValueTree) { l.reset(); told.fetch_add (1); });
            root.getChild (1).removeChild (watched, nullptr);
        }

        done.fetch_add (1);
    };

    std::thread a (work), b (work);
    const bool finished = vantor::test::sleepUntil ([&] { return done.load() == 2; }, 60000);
    a.join();
    b.join();

    ASSERT_TRUE (finished) << "waited 60 s for both threads to end their rounds";
    EXPECT_EQ (told.load(), 2 * rounds);
}

TEST (ValueTreeRemoveListener, ListenersOnOneRootAreToldInTheOrderTheyRegistered)
{
    // Root / A 1 / C 11 and Root / P / B 2 / C 21, C 22, watched with their
    // ancestors (one JUCE listener on the root serves them all): 0 watches
    // C 21, 1 and 2 watch C 22. The second deletes the third and registers
    // a fourth (on C 11) while it is told: the third hears nothing more, the
    // fourth only the next removal.
    auto root = makeTree();
    auto a = root.getChild (0), b = root.getChild (1);
    juce::ValueTree p (C);
    root.removeChild (b, nullptr);
    p.appendChild (b, nullptr);
    root.appendChild (p, nullptr);

    std::vector<juce::String> calls;
    std::unique_ptr<RemoveListener> listeners[4];

    for (auto& l : listeners)
        l = std::make_unique<RemoveListener>();

    std::function<void (int, juce::ValueTree, std::function<void()>)> watch = [&] (int index, juce::ValueTree tree, std::function<void()> also)
    {
        listeners[index]->setCallback (tree, NotificationMode::Synchronous, true, [&calls, index, also] (juce::ValueTree t)
        {
            calls.push_back (juce::String (index) + ":" + name (t));

            if (also)
                also();
        });
    };

    watch (0, b.getChild (0), {});
    watch (1, b.getChild (1), [&] { listeners[2].reset(); watch (3, a.getChild (0), {}); });
    watch (2, b.getChild (1), {});

    p.removeChild (b, nullptr);
    EXPECT_EQ (calls, (std::vector<juce::String> { "0:2", "1:2" }));
    EXPECT_EQ (listeners[2], nullptr);

    calls.clear();
    a.removeChild (0, nullptr);
    EXPECT_EQ (calls, std::vector<juce::String> { "3:11" });
}

TEST (ValueTreeParentListener, ReportsMovesOfTheTreeAndOfItsAncestors)
{
    auto root = makeTree();
    auto a = root.getChild (0);
    auto watched = a.getChild (0);

    int syncCalls = 0;
    ParentListener sync;
    sync.setCallback (watched, NotificationMode::Synchronous, [&] { ++syncCalls; });

    // Its own move, then its parent's: each reported at once.
    a.removeChild (watched, nullptr);
    EXPECT_EQ (syncCalls, 1);
    a.appendChild (watched, nullptr);
    EXPECT_EQ (syncCalls, 2);
    root.removeChild (a, nullptr);
    EXPECT_EQ (syncCalls, 3);
    root.addChild (a, 0, nullptr);
    EXPECT_EQ (syncCalls, 4);

    // A change elsewhere is not reported.
    root.getChild (1).removeChild (0, nullptr);
    EXPECT_EQ (syncCalls, 4);

    // Asynchronous: two moves in quick succession give one callback.
    int asyncCalls = 0;
    ParentListener async;
    async.setCallback (watched, NotificationMode::Asynchronous, [&] { ++asyncCalls; });
    a.removeChild (watched, nullptr);
    root.getChild (1).appendChild (watched, nullptr);
    EXPECT_EQ (asyncCalls, 0);
    ASSERT_TRUE (test::pumpUntil ([&] { return asyncCalls > 0; }));
    test::pumpFor (40);
    EXPECT_EQ (asyncCalls, 1);

    // Without a callback nothing is called (and nothing throws).
    ParentListener empty;
    empty.setCallback (watched, NotificationMode::Synchronous, {});
    EXPECT_NO_THROW (root.getChild (1).removeChild (watched, nullptr));
    ParentListener emptyAsync;
    emptyAsync.setCallback (watched, NotificationMode::Asynchronous, {});
    EXPECT_NO_THROW (root.getChild (1).appendChild (watched, nullptr));
    test::pumpFor (40);
}

TEST (ValueTreeWalks, VisitTheNodesInTheSixOrders)
{
    auto root = makeTree();

    struct Case
    {
        IterationKind kind;
        const char* order;
    };

    for (auto c : { Case { IterationKind::ParentFirst, "root 1 11 2 21 22" },
                    Case { IterationKind::ParentFirstBackwards, "root 2 22 21 1 11" },
                    Case { IterationKind::ChildrenFirst, "11 1 21 22 2 root" },
                    Case { IterationKind::ChildrenFirstBackwards, "22 21 2 11 1 root" },
                    Case { IterationKind::ChildrenOnly, "1 2" },
                    Case { IterationKind::ChildrenOnlyBackwards, "2 1" } })
    {
        juce::StringArray visited;
        const bool stopped = forEach (root, c.kind, [&] (juce::ValueTree& v) { visited.add (name (v)); return false; });

        EXPECT_FALSE (stopped);
        EXPECT_EQ (visited.joinIntoString (" "), c.order) << (int) c.kind;
    }

    juce::StringArray visited;
    EXPECT_TRUE (forEach (root, IterationKind::ParentFirst, [&] (juce::ValueTree& v) { visited.add (name (v)); return name (v) == "11"; }));
    EXPECT_EQ (visited.joinIntoString (" "), "root 1 11");

    EXPECT_FALSE (forEach (juce::ValueTree (A), IterationKind::ChildrenOnlyBackwards, [] (juce::ValueTree&) { ADD_FAILURE(); return true; }));

    EXPECT_TRUE (isRecursive (IterationKind::ChildrenFirst));
    EXPECT_FALSE (isRecursive (IterationKind::ChildrenOnlyBackwards));
    EXPECT_TRUE (isBackwards (IterationKind::ChildrenOnlyBackwards));
    EXPECT_FALSE (isBackwards (IterationKind::ChildrenFirst));
}

TEST (ValueTreeWalks, BackwardsWalksMayRemoveTheChildTheyAreGiven)
{
    auto root = makeTree();
    auto b = root.getChild (1);

    forEach (b, IterationKind::ChildrenOnlyBackwards, [&] (juce::ValueTree& v)
    {
        b.removeChild (v, nullptr);
        return false;
    });

    EXPECT_EQ (b.getNumChildren(), 0);
}

TEST (ValueTreeWalks, ParentsAndTypedAncestors)
{
    auto root = makeTree();
    auto deep = root.getChild (1).getChild (0);

    juce::StringArray chain;
    EXPECT_FALSE (forEachParent (deep, [&] (juce::ValueTree& v) { chain.add (name (v)); return false; }));
    EXPECT_EQ (chain.joinIntoString (" "), "21 2 root");

    EXPECT_TRUE (forEachParent (deep, [] (juce::ValueTree& v) { return v.getType() == B; }));
    EXPECT_FALSE (forEachParent ({}, [] (juce::ValueTree&) { ADD_FAILURE(); return true; }));

    EXPECT_EQ (findParentWithType (deep, Root), root);
    EXPECT_EQ (findParentWithType (deep, B), root.getChild (1));
    EXPECT_FALSE (findParentWithType (root.getChild (1), B).isValid()); // never the tree itself
    EXPECT_FALSE (findParentWithType (deep, X).isValid());
}

TEST (ValueTreeJSON, ConvertsAndRebuilds)
{
    // Mixed child types: one member per type, a later child replaces an earlier one.
    juce::ValueTree mixed (Root);
    for (auto [type, value] : { std::pair<juce::Identifier, int> { A, 1 }, { A, 2 }, { B, 3 } })
    {
        juce::ValueTree c (type);
        c.setProperty ("v", value, nullptr);
        mixed.appendChild (c, nullptr);
    }
    mixed.appendChild (juce::ValueTree (C), nullptr); // empty child: an empty object

    const auto json = toJSON (mixed);
    EXPECT_EQ ((int) json["A"]["v"], 2);
    EXPECT_EQ ((int) json["B"]["v"], 3);
    ASSERT_NE (json["C"].getDynamicObject(), nullptr);
    EXPECT_EQ (json["C"].getDynamicObject()->getProperties().size(), 0);
    EXPECT_FALSE (json.hasProperty ("ChildId"));

    // One child type: "ChildId" and "Children", and back again in order.
    juce::ValueTree list (Root);
    list.setProperty ("title", "list", nullptr);
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree c (A);
        c.setProperty ("index", i, nullptr);
        list.appendChild (c, nullptr);
    }

    const auto listJson = toJSON (list);
    EXPECT_EQ (listJson["ChildId"].toString(), "A");
    ASSERT_TRUE (listJson["Children"].isArray());
    EXPECT_EQ (listJson["Children"].size(), 3);

    const auto rebuilt = fromJSON (listJson, Root);
    EXPECT_TRUE (rebuilt.isEquivalentTo (list));

    // Unwrapping, objects as children, arrays dropped, non-objects empty.
    auto* outer = new juce::DynamicObject();
    auto* inner = new juce::DynamicObject();
    inner->setProperty ("x", 1);
    inner->setProperty ("nested", juce::var (new juce::DynamicObject()));
    inner->setProperty ("dropped", juce::Array<juce::var> { 1, 2 });
    outer->setProperty ("Root", juce::var (inner));

    const auto unwrapped = fromJSON (juce::var (outer), Root, true);
    EXPECT_EQ ((int) unwrapped["x"], 1);
    EXPECT_TRUE (unwrapped.getChildWithName ("nested").isValid());
    EXPECT_FALSE (unwrapped.hasProperty ("dropped"));

    const auto empty = fromJSON (juce::var (5), Root);
    EXPECT_EQ (empty.getType(), Root);
    EXPECT_EQ (empty.getNumProperties(), 0);
}

} // namespace
} // namespace vantor::valuetree
