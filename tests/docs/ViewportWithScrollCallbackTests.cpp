// The viewport that tells its listeners about its visible area.

#include "docs/display/ViewportWithScrollCallback.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Checks which listeners a ViewportWithScrollCallback tells, and in what order. The recorders of a
// test write to one shared list, so the order across listeners shows as the order of its entries,
// each a name followed by x, y, width and height. Tests call visibleAreaChanged directly and read
// the list right after it returns. The onScroll hook runs inside that call, which lets a listener
// change the registrations or delete the viewport in mid-round.
struct Recorder : public ViewportWithScrollCallback::Listener
{
    Recorder (juce::StringArray& log, const char* n) : calls (log), name (n) {}

    void scrolled (juce::Rectangle<int> area) override
    {
        // Logged before the hook runs, so a listener that removes itself or the viewport still
        // leaves its entry.
        calls.add (juce::String (name) + " " + area.toString());

        if (onScroll)
            onScroll();
    }

    juce::StringArray& calls;
    const char* name;
    std::function<void()> onScroll;
};

TEST (ViewportWithScrollCallback, NotifiesLiveListenersInOrderAndDropsDeadOnes)
{
    ViewportWithScrollCallback viewport;
    juce::StringArray calls;
    Recorder first (calls, "first"), third (calls, "third");
    auto second = std::make_unique<Recorder> (calls, "second");

    viewport.addListener (&first);
    viewport.addListener (second.get());
    viewport.addListener (&third);
    // Destroyed while still registered; its entry has to go without a removeListener.
    second.reset();

    viewport.visibleAreaChanged ({ 0, 40, 100, 200 });
    EXPECT_EQ (calls, juce::StringArray ("first 0 40 100 200", "third 0 40 100 200"));
    EXPECT_EQ (viewport.getNumListenerEntries(), 2);
}

TEST (ViewportWithScrollCallback, RegistrationKeepsOneEntryPerListener)
{
    ViewportWithScrollCallback viewport;
    juce::StringArray calls;
    Recorder a (calls, "a"), b (calls, "b");

    // Without listeners the area is only stored.
    viewport.visibleAreaChanged ({ 1, 2, 3, 4 });
    EXPECT_EQ (viewport.getStoredVisibleArea(), juce::Rectangle<int> (1, 2, 3, 4));

    viewport.addListener (&a);
    viewport.addListener (&a);
    EXPECT_EQ (viewport.getNumListenerEntries(), 1);

    viewport.removeListener (&b); // never added
    EXPECT_EQ (viewport.getNumListenerEntries(), 1);

    viewport.addListener (&b);
    // One removal is enough although a was added twice.
    viewport.removeListener (&a);
    viewport.visibleAreaChanged ({ 0, 5, 10, 10 });
    EXPECT_EQ (calls, juce::StringArray ("b 0 5 10 10"));
}

TEST (ViewportWithScrollCallback, ListenersMayChangeTheListWhileTheyAreTold)
{
    juce::StringArray calls;
    Recorder a (calls, "a"), b (calls, "b"), c (calls, "c"), late (calls, "late");

    {
        SCOPED_TRACE ("a listener that removes itself");
        ViewportWithScrollCallback viewport;
        viewport.addListener (&a);
        viewport.addListener (&b);
        a.onScroll = [&] { viewport.removeListener (&a); };

        viewport.visibleAreaChanged ({ 0, 1, 1, 1 });
        // With a gone, b moves from index 0 + 1 to 0; a loop that simply stepped on would skip it.
        EXPECT_EQ (calls, juce::StringArray ("a 0 1 1 1", "b 0 1 1 1"));
        EXPECT_EQ (viewport.getNumListenerEntries(), 1);
        // The hook refers to this block's viewport, and a is used again after that is gone.
        a.onScroll = nullptr;
    }

    calls.clear();

    {
        SCOPED_TRACE ("a listener that removes the next one and adds another");
        ViewportWithScrollCallback viewport;
        viewport.addListener (&a);
        viewport.addListener (&b);
        viewport.addListener (&c);
        a.onScroll = [&] { viewport.removeListener (&b); viewport.addListener (&late); };

        viewport.visibleAreaChanged ({ 0, 2, 1, 1 });
        // b is dropped before its turn, and late waits for the next round, where it comes last.
        EXPECT_EQ (calls, juce::StringArray ("a 0 2 1 1", "c 0 2 1 1"));
        a.onScroll = nullptr;

        calls.clear();
        viewport.visibleAreaChanged ({ 0, 3, 1, 1 });
        EXPECT_EQ (calls, juce::StringArray ("a 0 3 1 1", "c 0 3 1 1", "late 0 3 1 1"));
    }

    calls.clear();

    {
        SCOPED_TRACE ("a listener that deletes the viewport");
        auto viewport = std::make_unique<ViewportWithScrollCallback>();
        viewport->addListener (&a);
        viewport->addListener (&b);
        a.onScroll = [&] { viewport.reset(); };

        // The viewport dies inside this call, so b is not told and no member may be touched
        // afterwards.
        viewport->visibleAreaChanged ({ 0, 4, 1, 1 });
        EXPECT_EQ (calls, juce::StringArray ("a 0 4 1 1"));
        EXPECT_EQ (viewport, nullptr);
        a.onScroll = nullptr;
    }
}

} // namespace
} // namespace vantor
