/*
 * Sends changes into the complex-data updater, runs the timer callback by hand to deliver the
 * queued ones, and compares what recording listeners received. The fixture tests share this setup:
 * one updater, one listener and a manual tick. Since the last display value and any pending change
 * carry over between sends, tests with several rounds clear the recording and control that state
 * first. Further tests build their own updaters to look at timer lifetime, the listener limit and
 * list edits made during a delivery. The final ones check source listeners, the undo manager and
 * the ownership of an editor's look and feel.
 */
#include "ui/data/ComplexDataUIBase.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantor
{
namespace
{

using EventType = ComplexDataUIUpdaterBase::EventType;

struct Event
{
    EventType type;
    juce::var value;

    // juce::var compares numbers by value, so an expected int 1 matches a delivered double 1.0.
    // The positions used in these tests (0.125, 0.25, 0.5, 0.75) are exact in binary, so passing
    // through float doesn't break the equality.
    bool operator== (const Event& other) const { return type == other.type && value == other.value; }
};

// GoogleTest finds this operator through the namespace of Event when it prints a failed
// comparison, so the two must stay in the same namespace.
std::ostream& operator<< (std::ostream& os, const Event& e)
{
    return os << "(" << (int) e.type << ", " << e.value.toString() << ")";
}

struct RecordingListener : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (EventType type, juce::var value) override { events.push_back ({ type, value }); }

    std::vector<Event> events;
};

// An updater base with a pooled updater whose ticks the test runs by hand.
struct UpdaterFixture : public ::testing::Test
{
    // Both calls are needed before a tick can deliver anything: the base holds a timer only while
    // it has an updater and at least one listener.
    void SetUp() override
    {
        base.setGlobalUIUpdater (&pooled);
        base.addEventListener (&listener);
    }

    void tick() { pooled.timerCallback(); }

    // Members are destroyed in reverse order, so the base goes before the pooled updater it points
    // to. Keep this one declared first.
    PooledUIUpdater pooled;
    ComplexDataUIUpdaterBase base;
    RecordingListener listener;
};

using ComplexDataUIUpdater = UpdaterFixture;

struct Send
{
    EventType type;
    juce::var value;
};

TEST_F (ComplexDataUIUpdater, AsynchronousChangesCoalesceUntilTheTick)
{
    const auto DI = EventType::DisplayIndex;
    const auto CC = EventType::ContentChange;
    const auto CR = EventType::ContentRedirected;

    struct Case
    {
        const char* name;
        std::vector<Send> sends;
        std::vector<Event> delivered;
    };

    // A content or redirection event is followed by the last display value, even if no position
    // was sent in that round. In "two contents" the sends 1 and 2 collapse to 2, and the 0.5 after
    // it comes from the reset at the top of the loop.
    const std::vector<Case> cases {
        { "display index, then content: the content, then the last display value",
          { { DI, 0.25 }, { CC, 5 } }, { { CC, 5 }, { DI, 0.25 } } },
        { "content, then display index: the content keeps its value, the position is the newer one",
          { { CC, 5 }, { DI, 0.75 } }, { { CC, 5 }, { DI, 0.75 } } },
        { "two positions: only the latest",
          { { DI, 0.25 }, { DI, 0.5 } }, { { DI, 0.5 } } },
        { "two contents: the latest value",
          { { CC, 1 }, { CC, 2 } }, { { CC, 2 }, { DI, 0.5 } } },
        { "a redirection absorbs a later content change",
          { { CR, {} }, { CC, 3 } }, { { CR, {} }, { DI, 0.5 } } },
        { "a text value travels as well",
          { { CC, "abc" } }, { { CC, "abc" }, { DI, 0.5 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        listener.events.clear();
        base.sendDisplayIndexMessage (0.5f); // a known last display value
        // Empties the queue so that the case starts with nothing pending; the clear after it drops
        // the event of the reset itself. Without the reset, the 0.75 left by the second case could
        // show up in later ones.
        tick();
        listener.events.clear();

        for (const auto& s : c.sends)
            base.sendMessage (s.type, s.value, juce::sendNotificationAsync);

        EXPECT_TRUE (listener.events.empty()); // nothing before the tick
        tick();
        EXPECT_EQ (listener.events, c.delivered);

        listener.events.clear();
        tick();
        EXPECT_TRUE (listener.events.empty()); // delivered once
    }
}

TEST_F (ComplexDataUIUpdater, DontSendNotificationChangesNothing)
{
    base.sendMessage (EventType::DisplayIndex, 0.25, juce::dontSendNotification);

    // 1 is the value a new updater starts with, so the 0.25 was neither stored nor queued.
    EXPECT_EQ (base.getLastDisplayIndex(), 1.0f);
    EXPECT_EQ (base.getPendingEventType(), EventType::Idle);
    tick();
    EXPECT_TRUE (listener.events.empty());
}

TEST_F (ComplexDataUIUpdater, SynchronousSendsDeliverAtOnceWhenForcedOrNew)
{
    base.sendMessage (EventType::ContentChange, 4, juce::sendNotificationSync, true);
    EXPECT_EQ (listener.events, (std::vector<Event> { { EventType::ContentChange, 4 }, { EventType::DisplayIndex, 1.0 } }));

    // Not forced: a value equal to the pending value delivers nothing.
    base.sendMessage (EventType::ContentChange, 7, juce::sendNotificationAsync);
    tick();
    listener.events.clear();
    // The remembered value outlasts its delivery: the tick has already handed out 7 and nothing is
    // queued, yet an unforced 7 still counts as unchanged. The 8 sent next differs and goes out at
    // once.
    base.sendMessage (EventType::ContentChange, 7, juce::sendNotificationSync, false);
    EXPECT_TRUE (listener.events.empty());

    base.sendMessage (EventType::ContentChange, 8, juce::sendNotificationSync, false);
    // Two events: the content change and the display value that follows it.
    EXPECT_EQ (listener.events.size(), 2u);

    // A synchronous display index is followed by nothing else.
    listener.events.clear();
    base.sendDisplayIndexMessage (0.125f, juce::sendNotificationSync, true);
    EXPECT_EQ (listener.events, (std::vector<Event> { { EventType::DisplayIndex, 0.125 } }));
}

TEST_F (ComplexDataUIUpdater, PendingContentChangeSurvivesALighterSynchronousSend)
{
    // The audio thread leaves a content change pending; a synchronous display
    // index that is not forced delivers nothing and must not discard it.
    base.sendMessage (EventType::ContentChange, 3, juce::sendNotificationAsync);
    base.sendDisplayIndexMessage (0.5f, juce::sendNotificationSync, false);

    EXPECT_TRUE (listener.events.empty());
    EXPECT_EQ (base.getPendingEventType(), EventType::ContentChange);

    tick();
    // The position is not lost either. It was stored as the last display value, so the tick sends
    // content 3 and then 0.5 instead of the initial 1.
    EXPECT_EQ (listener.events, (std::vector<Event> { { EventType::ContentChange, 3 }, { EventType::DisplayIndex, 0.5 } }));
}

TEST_F (ComplexDataUIUpdater, ForcedLighterSynchronousSendLeavesTheHeavierPendingChange)
{
    const auto DI = EventType::DisplayIndex;
    const auto CC = EventType::ContentChange;
    const auto CR = EventType::ContentRedirected;

    struct Case
    {
        const char* name;
        // The first is sent asynchronously and stays queued, the second is then sent synchronously
        // and forced. The weight order the cases rely on is display index, content change,
        // redirection, from light to heavy.
        Send pending, sync;
        // What arrives inside the synchronous call, and what is left for the tick after it. An
        // empty second list means that the forced delivery used up the pending change: a
        // redirection covers content 3, while content 4 does not cover a redirection.
        std::vector<Event> atOnce, atTick;
    };

    // The last display value is 1 throughout (the synchronous display index
    // below sends 1 as well).
    const std::vector<Case> cases {
        { "a redirection left by the audio thread survives a slider edit",
          { CR, {} }, { CC, 4 }, { { CC, 4 }, { DI, 1.0 } }, { { CR, {} }, { DI, 1.0 } } },
        { "a content change survives a forced position",
          { CC, 3 }, { DI, 1.0 }, { { DI, 1.0 }, { DI, 1.0 } }, { { CC, 3 }, { DI, 1.0 } } },
        { "an equal or heavier delivery covers the pending change",
          { CC, 3 }, { CR, {} }, { { CR, {} }, { DI, 1.0 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        listener.events.clear();

        base.sendMessage (c.pending.type, c.pending.value, juce::sendNotificationAsync);
        base.sendMessage (c.sync.type, c.sync.value, juce::sendNotificationSync, true);
        EXPECT_EQ (listener.events, c.atOnce);

        listener.events.clear();
        tick();
        EXPECT_EQ (listener.events, c.atTick);
        // Each case must end idle, or its leftover would leak into the next one, which shares the
        // same updater.
        EXPECT_EQ (base.getPendingEventType(), EventType::Idle);
    }
}

TEST_F (ComplexDataUIUpdater, PendingDisplayIndexNeverOverridesAHeavierChange)
{
    base.sendMessage (EventType::ContentRedirected, {}, juce::sendNotificationAsync);
    base.sendDisplayIndexMessage (0.25f);

    EXPECT_EQ (base.getLastDisplayIndex(), 0.25f);
    // Only the stored position changes; the pending type stays at the heavier redirection. At the
    // tick 0.25 therefore arrives as the follow-up event, not as a change of its own.
    EXPECT_EQ (base.getPendingEventType(), EventType::ContentRedirected);
    tick();
    EXPECT_EQ (listener.events, (std::vector<Event> { { EventType::ContentRedirected, {} }, { EventType::DisplayIndex, 0.25 } }));
}

TEST (ComplexDataUIUpdaterTimer, LivesExactlyWhileListenersExistAndTheUpdaterIsKnown)
{
    PooledUIUpdater pooled, other;
    ComplexDataUIUpdaterBase base;
    RecordingListener a, b;

    base.addEventListener (&a);
    EXPECT_FALSE (base.hasUpdaterTimer()); // no updater yet

    base.setGlobalUIUpdater (&pooled);
    EXPECT_TRUE (base.hasUpdaterTimer());
    EXPECT_EQ (pooled.getNumStartedTimers(), 1);

    base.setGlobalUIUpdater (&other); // ignored
    EXPECT_EQ (base.getGlobalUIUpdater(), &pooled);

    // The second listener joins before the first one leaves, so the list never becomes empty and
    // the timer stays.
    base.addEventListener (&b);
    base.removeEventListener (&a);
    EXPECT_TRUE (base.hasUpdaterTimer());

    base.removeEventListener (&b);
    EXPECT_FALSE (base.hasUpdaterTimer());
    EXPECT_EQ (pooled.getNumStartedTimers(), 0);

    // Without a timer, asynchronous changes wait for the next listener.
    base.sendMessage (EventType::ContentChange, 1, juce::sendNotificationAsync);
    // Adding a listener brings the timer back, and the change queued while nobody listened is
    // still pending. The tick then gives two events, the content and the display value after it.
    base.addEventListener (&a);
    pooled.timerCallback();
    EXPECT_EQ (a.events.size(), 2u);
}

TEST (ComplexDataUIUpdaterListeners, AtMost127AreCalledAndDeadOnesAreDropped)
{
    ComplexDataUIUpdaterBase base;
    // The updater is given raw pointers, so each listener is allocated separately; its address
    // stays the same when the vector grows.
    std::vector<std::unique_ptr<RecordingListener>> listeners;

    for (int i = 0; i < 128; ++i)
    {
        listeners.push_back (std::make_unique<RecordingListener>());
        base.addEventListener (listeners.back().get());
    }

    base.addEventListener (listeners.front().get()); // no duplicate
    EXPECT_EQ (base.getNumEventListeners(), ComplexDataUIUpdaterBase::MaxNumListeners);

    base.sendDisplayIndexMessage (0.5f, juce::sendNotificationSync, true);

    for (int i = 0; i < 127; ++i)
        EXPECT_EQ (listeners[(size_t) i]->events.size(), 1u) << i;

    // The 128th add found the list full and had no effect, so this listener hears nothing.
    EXPECT_TRUE (listeners.back()->events.empty());

    // A listener deleted without unregistering is skipped, then dropped by
    // the next add, which makes room for the 128th.
    listeners[3].reset();
    base.sendDisplayIndexMessage (0.25f, juce::sendNotificationSync, true);
    // Of the 127 registered listeners 126 are alive. Dropping the dead one and adding this one
    // brings the count back to 127.
    base.addEventListener (listeners.back().get());
    EXPECT_EQ (base.getNumEventListeners(), 127);

    base.sendDisplayIndexMessage (0.125f, juce::sendNotificationSync, true);
    EXPECT_EQ (listeners.back()->events.size(), 1u);
}

// A callback that changes the list of the updater delivering to it (itself
// included): the delivery under way still calls every listener it began
// with that is alive, the change counts from the next delivery on.
TEST (ComplexDataUIUpdaterListeners, ACallbackChangingTheListTakesEffectAfterTheDelivery)
{
    struct Editing : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (EventType type, juce::var) override
        {
            // A content change is followed by a display index event, so counting both would add
            // two per delivery.
            if (type != EventType::ContentChange)
                return;

            ++heard;

            // The action is moved out before it runs, so it happens on the first delivery only.
            // The local copy also keeps the callable alive while it edits the listeners.
            if (auto a = std::exchange (action, nullptr))
                a();
        }

        int heard = 0;
        std::function<void()> action;
    };

    struct Case
    {
        const char* name;
        // What the first listener does on the first delivery, given the
        // updater and the listeners (index 3 is not registered at first).
        std::function<void (ComplexDataUIUpdaterBase&, std::vector<std::unique_ptr<Editing>>&)> edit;
        std::vector<int> firstDelivery, secondDelivery; // heard per listener (-1: deleted)
    };

    // The counts are totals. When index 2 is removed during the first delivery it is still called,
    // giving 1, 1, 1, 0; the second delivery reaches only indices 0 and 1, giving 2, 2, 1, 0. A
    // deleted listener can't be called any more and shows -1 from the first delivery on.
    const std::vector<Case> cases = {
        { "removes itself", [] (auto& u, auto& l) { u.removeEventListener (l[0].get()); }, { 1, 1, 1, 0 }, { 1, 2, 2, 0 } },
        { "removes a later one", [] (auto& u, auto& l) { u.removeEventListener (l[2].get()); }, { 1, 1, 1, 0 }, { 2, 2, 1, 0 } },
        { "deletes a later one", [] (auto&, auto& l) { l[2].reset(); }, { 1, 1, -1, 0 }, { 2, 2, -1, 0 } },
        { "adds another", [] (auto& u, auto& l) { u.addEventListener (l[3].get()); }, { 1, 1, 1, 0 }, { 2, 2, 2, 1 } },
        { "removes them all", [] (auto& u, auto& l)
          {
              // This includes index 3, which was never added; removing it has no effect on the
              // others.
              for (auto& x : l)
                  u.removeEventListener (x.get());
          },
          { 1, 1, 1, 0 }, { 1, 1, 1, 0 } },
    };

    for (const auto& c : cases)
    {
        ComplexDataUIUpdaterBase base;
        std::vector<std::unique_ptr<Editing>> listeners;

        for (int i = 0; i < 4; ++i)
            listeners.push_back (std::make_unique<Editing>());

        for (int i = 0; i < 3; ++i)
            base.addEventListener (listeners[(size_t) i].get());

        listeners[0]->action = [&] { c.edit (base, listeners); };

        const auto heard = [&]
        {
            std::vector<int> h;

            for (auto& l : listeners)
                h.push_back (l != nullptr ? l->heard : -1);

            return h;
        };

        base.sendContentChangeMessage (juce::sendNotificationSync, 1);
        EXPECT_EQ (heard(), c.firstDelivery) << c.name;

        // The value differs from the first one, as an unforced synchronous send of an equal value
        // delivers nothing.
        base.sendContentChangeMessage (juce::sendNotificationSync, 2);
        EXPECT_EQ (heard(), c.secondDelivery) << c.name;
    }
}

//==============================================================================
struct SourceRecorder : public ComplexDataUIBase::SourceListener
{
    void sourceHasChanged (ComplexDataUIBase* o, ComplexDataUIBase* n) override { calls.push_back ({ o, n }); }

    std::vector<std::pair<ComplexDataUIBase*, ComplexDataUIBase*>> calls;
};

struct PlainData : public ComplexDataUIBase
{
    bool fromBase64String (const juce::String&) override { return true; }
    juce::String toBase64String() const override { return {}; }
};

TEST (ComplexDataSourceListenerSet, TellsListenersOnlyAboutAnotherSource)
{
    // The reference-counted pointers keep both objects alive for the whole test, so the raw
    // pointers in the recorded calls stay valid to compare.
    ComplexDataUIBase::Ptr first = new PlainData(), second = new PlainData();
    ComplexDataUIBase::SourceListenerSet set;
    SourceRecorder a, b;

    set.addSourceListener (&a);
    set.addSourceListener (&b);
    set.addSourceListener (&a);

    set.setNewSource (first.get());
    set.setNewSource (first.get());
    set.setNewSource (second.get());

    using Call = std::pair<ComplexDataUIBase*, ComplexDataUIBase*>;
    // Three sets give two calls: setting the first source again is no change. Listener a was added
    // twice but is called once per change.
    const std::vector<Call> expected { { nullptr, first.get() }, { first.get(), second.get() } };
    EXPECT_EQ (a.calls, expected);
    EXPECT_EQ (b.calls, expected);

    set.removeSourceListener (&a);
    set.setNewSource (nullptr);
    EXPECT_EQ (a.calls.size(), 2u);
    // Clearing the source counts as a change too, so b gets a third call while the removed a stays
    // at two.
    EXPECT_EQ (b.calls.size(), 3u);
}

TEST (ComplexDataUIBase, UndoManagerIsHandedOutOnlyWhenAsked)
{
    PlainData data;
    juce::UndoManager um;

    EXPECT_EQ (data.getUndoManager(), nullptr);
    data.setUndoManager (&um);
    EXPECT_EQ (data.getUndoManager (true), &um);
    // The manager is still set here; passing false hides it from the caller.
    EXPECT_EQ (data.getUndoManager (false), nullptr);
    EXPECT_TRUE (data.getDataLock().isEnabled());
}

//==============================================================================
struct TrackedLookAndFeel : public juce::LookAndFeel_V4
{
    explicit TrackedLookAndFeel (int& counter) : deleted (counter) {}
    ~TrackedLookAndFeel() override { ++deleted; }

    // Refers to a counter of the test, which must outlive the object because the destructor writes
    // to it.
    int& deleted;
};

// The setter comes from EditorBase and getLookAndFeel from juce::Component, so comparing the two
// shows that the setting reaches the component.
struct TestEditor : public juce::Component,
                    public ComplexDataUIBase::EditorBase
{
    void setComplexDataUIBase (ComplexDataUIBase*) override {}
};

TEST (ComplexDataEditorBase, SpecialLookAndFeelOwnershipAndComponent)
{
    int deleted = 0;
    auto* owned = new TrackedLookAndFeel (deleted);
    // Declared outside the editor's scope because the editor only borrows it and must be gone
    // first.
    TrackedLookAndFeel shared (deleted);

    {
        TestEditor editor;
        editor.setSpecialLookAndFeel (owned, true);
        EXPECT_EQ (&editor.getLookAndFeel(), owned);

        // Not owned: the owned one stays alive and owned.
        editor.setSpecialLookAndFeel (&shared, false);
        EXPECT_EQ (editor.getSpecialLookAndFeel(), &shared);
        EXPECT_EQ (&editor.getLookAndFeel(), &shared);
        EXPECT_EQ (deleted, 0);

        // A new owned one replaces (and deletes) the previous one.
        auto* replacement = new TrackedLookAndFeel (deleted);
        editor.setSpecialLookAndFeel (replacement, true);
        // The deleted one is the first owned object, although the shared one was in use at that
        // moment. The owned pointer is dangling from here on.
        EXPECT_EQ (deleted, 1);
        EXPECT_EQ (&editor.getLookAndFeel(), replacement);
    }

    // One for the replaced object and one for the replacement. The shared one is still alive here
    // and adds nothing.
    EXPECT_EQ (deleted, 2); // the editor deletes what it owns
}

} // namespace
} // namespace vantor
