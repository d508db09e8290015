// The design-tree watcher: which changes it tells, delays, re-entry.

#include "scripting/content/ValueTreeUpdateWatcher.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor
{
namespace
{

// Checks synchronously when a tree watcher calls its listener, using a listener that counts calls
// and can run extra code inside each one. A fixture links a small tree, the listener and a
// watcher, and each test changes the tree directly and then compares the count. The tests cover
// single changes, changes bundled by a scoped delay, and changes made from inside the notification
// itself.
struct CountingListener : public ValueTreeUpdateWatcher::Listener
{
    void valueTreeNeedsUpdate() override
    {
        ++count;

        // Calling an empty std::function would throw, and most tests leave this one unset.
        if (onUpdate)
            onUpdate();
    }

    int count = 0;
    std::function<void()> onUpdate;
};

struct Fixture
{
    Fixture()
    {
        a.setProperty ("id", "A", nullptr);
        b.setProperty ("id", "B", nullptr);
        root.appendChild (a, nullptr);
        root.appendChild (b, nullptr);
        // The watcher already exists when this body runs, so the two appends above have been
        // counted; the tests start from zero.
        listener.count = 0;
    }

    juce::ValueTree root { "ContentProperties" };
    juce::ValueTree a { "Component" }, b { "Component" };
    CountingListener listener;
    // Members are built in declaration order and destroyed in reverse, so the tree and listener
    // exist before the watcher and outlive it.
    ValueTreeUpdateWatcher watcher { root, &listener };
};

} // namespace

TEST (ValueTreeUpdateWatcher, StructureAndNamesNotifyOtherPropertiesDoNot)
{
    struct Case
    {
        const char* what;
        std::function<void (Fixture&)> change;
        int expected;
    };

    const Case cases[] = {
        { "x",               [] (Fixture& f) { f.a.setProperty ("x", 5, nullptr); }, 0 },
        { "id",              [] (Fixture& f) { f.a.setProperty ("id", "A2", nullptr); }, 1 },
        { "parentComponent", [] (Fixture& f) { f.b.setProperty ("parentComponent", "A", nullptr); }, 1 },
        { "an addition",     [] (Fixture& f) { f.root.appendChild (juce::ValueTree ("Component"), nullptr); }, 1 },
        { "a removal",       [] (Fixture& f) { f.root.removeChild (f.b, nullptr); }, 1 },
        { "a new order",     [] (Fixture& f) { f.root.moveChild (0, 1, nullptr); }, 1 },
        // Moving B into A: removed from the root, added to A.
        { "a new parent",    [] (Fixture& f) { f.root.removeChild (f.b, nullptr); f.a.appendChild (f.b, nullptr); }, 2 },
        { "deep below",      [] (Fixture& f) { f.a.appendChild (juce::ValueTree ("Component"), nullptr); }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new tree for each case keeps one change from affecting the next count.
        Fixture f;
        c.change (f);
        EXPECT_EQ (f.listener.count, c.expected);
    }
}

TEST (ValueTreeUpdateWatcher, ADelayGivesOneNotificationAtItsEnd)
{
    Fixture f;

    {
        const ValueTreeUpdateWatcher::ScopedDelayer delay (&f.watcher);

        for (int i = 0; i < 10; ++i)
            f.root.appendChild (juce::ValueTree ("Component"), nullptr);

        EXPECT_EQ (f.listener.count, 0);
    }

    EXPECT_EQ (f.listener.count, 1);

    // A delay without changes tells nothing; a later change tells again.
    {
        const ValueTreeUpdateWatcher::ScopedDelayer delay (&f.watcher);
    }

    EXPECT_EQ (f.listener.count, 1);
    f.root.appendChild (juce::ValueTree ("Component"), nullptr);
    EXPECT_EQ (f.listener.count, 2);

    // A delay that outlives its watcher does nothing at its end.
    auto watcher = std::make_unique<ValueTreeUpdateWatcher> (f.root, &f.listener);
    {
        const ValueTreeUpdateWatcher::ScopedDelayer delay (watcher.get());
        // Destroys the watcher while the delay is still in scope, so the delay's destructor runs
        // with its target gone.
        watcher.reset();
    }
    // Getting here without a crash is the check; no count is compared.
    SUCCEED();
}

TEST (ValueTreeUpdateWatcher, AChangeMadeWhileNotifyingDoesNotNotifyAgain)
{
    Fixture f;
    f.listener.onUpdate = [&f]
    {
        // If these two changes notified again, the callback would re-enter itself and the count
        // would pass 1.
        f.root.appendChild (juce::ValueTree ("Component"), nullptr);
        f.a.setProperty ("id", "Renamed", nullptr);
    };

    f.root.appendChild (juce::ValueTree ("Component"), nullptr);
    EXPECT_EQ (f.listener.count, 1);
    // Two children from the fixture, one from the append above and one from the callback make 4;
    // the nested change is kept though not told.
    EXPECT_EQ (f.root.getNumChildren(), 4);

    // A listener that is gone is not told.
    ValueTreeUpdateWatcher orphan (f.root, nullptr);
    f.listener.onUpdate = nullptr;
    f.root.appendChild (juce::ValueTree ("Component"), nullptr);
    // Only the fixture's watcher raises the count from 1 to 2; the one with a null listener sees
    // the same append and adds nothing.
    EXPECT_EQ (f.listener.count, 2);
}

} // namespace vantor
