// The script panel while the engine runs: a repaint asked on an audio
// thread runs the paint routine later on the script thread without a heap
// call there; mouse events queued for the script thread keep the values of
// their own event while the widget rewrites its object (the thread
// sanitizer runs this suite); timer ticks run on the script thread, and
// panels deleted there while ticks run leave the ticks safe.

#include "scripting/content/components/displays/ScriptPanel.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "frontend/threads/SampleManager.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

using Panel = ScriptingApi::Content::ScriptPanel;

struct RunningPanelFixture : public RunningContentFixture
{
    explicit RunningPanelFixture (const juce::String& extraInit)
        : RunningContentFixture ("var paints = 0;\n"
                                 "const var p = Content.addPanel(\"Panel1\", 0, 0);\n"
                                 "p.setPaintRoutine(function(g) { paints++; TestContent.noteThread(); g.fillAll(0xFF00FF00); });\n"
                                 + extraInit)
    {
    }

    Panel& panel()
    {
        auto* p = dynamic_cast<Panel*> (module.content().getComponentWithName ("Panel1"));
        EXPECT_NE (p, nullptr);
        return *p;
    }
};

// A mouse event as the widget fills it (one object per kind, rewritten in
// place): 'm' a move, 'd' a drag, 'c' a press, 'u' a release, 'x' a double
// click (neither merged nor paired with another event).
juce::var mouseEvent (char kind)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("clicked", kind == 'c');
    o->setProperty ("doubleClick", kind == 'x');
    o->setProperty ("mouseUp", kind == 'u');
    o->setProperty ("drag", kind == 'd');
    o->setProperty ("hover", true);
    return juce::var (o.get());
}

// Hands the event to the panel at that x, as the widget does.
void sendMouseEvent (Panel& panel, const juce::var& e, int x)
{
    e.getDynamicObject()->setProperty ("x", x);
    panel.handleMouseEvent (e);
}

} // namespace

TEST (PanelComponentThreads, ARepaintFromAnAudioThreadRunsLaterOnTheScriptThreadWithoutAHeapCall)
{
    RunningPanelFixture f ("");
    auto& panel = f.panel();
    const auto scriptThread = f.pool.getThreadId();

    int heapCalls = -1;
    juce::Thread::ThreadID audioThread = nullptr;

    std::thread audio ([&]
    {
        f.guard.registerAudioThread();
        audioThread = juce::Thread::getCurrentThreadId();

        {
            const ScopedCounting counting;
            const auto before = getHeapOperationCount();
            panel.repaintOrDefer();
            panel.repaintFromControl();
            heapCalls = getHeapOperationCount() - before;
        }
    });

    audio.join();

#if CORVANE_COUNTING_HOOKS
    EXPECT_EQ (heapCalls, 0) << "heap calls on the audio thread";
#endif

    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("paints") >= 1; }, 10000)) << "the deferred paint";
    EXPECT_EQ (f.module.scriptThread.load(), scriptThread);
    EXPECT_NE (f.module.scriptThread.load(), audioThread);
}

TEST (PanelComponentThreads, QueuedMouseEventsKeepTheValuesOfTheirOwnEvent)
{
    RunningPanelFixture f ("var xs = [];\np.setMouseCallback(function(e) { xs.push(e.x); });\n");
    auto& panel = f.panel();
    constexpr int numEvents = 200;

    // The widget's way: one object per kind, rewritten for every event.
    juce::DynamicObject::Ptr event (new juce::DynamicObject());
    const juce::var eventValue (event.get());

    for (int i = 0; i < numEvents; ++i)
    {
        event->setProperty ("x", i);
        panel.handleMouseEvent (eventValue);
    }

    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("xs") >= numEvents; }, 20000)) << "every queued event";

    const auto xs = f.module.global ("xs");

    for (int i = 0; i < numEvents; ++i)
        ASSERT_EQ ((int) xs[i], i) << "event " << i;
}

// A host that floods a panel with moves and drags while the script thread
// is held: what waits for it stays within a fixed bound, each run of moves
// or drags reaches the script as its latest event, and the press and the
// release come in their order between them.
TEST (PanelComponentThreads, MovesFloodedWhileTheScriptThreadIsHeldWaitAsTheirLatest)
{
    RunningPanelFixture f ("var seen = [];\n"
                           "p.setMouseCallback(function(e) { seen.push((e.clicked ? 'c' : e.mouseUp ? 'u' : e.drag ? 'd' : 'm') + e.x); });\n");
    auto& panel = f.panel();

    const auto move = mouseEvent ('m'), drag = mouseEvent ('d'), press = mouseEvent ('c'), release = mouseEvent ('u');
    const auto send = [&panel] (const juce::var& e, int x) { sendMouseEvent (panel, e, x); };

    constexpr int flood = 20000;

    // The floods take seconds under a sanitizer: the lock is held up to 30 s.

    {
        ScriptLockHolder holder (f.mc, 30000.0);
        ASSERT_TRUE (holder.waitUntilHeld()) << "another thread taking the script lock";

        for (int i = 0; i < flood; ++i)
            send (move, i);

        send (press, -1);

        for (int i = 0; i < flood; ++i)
            send (drag, i);

        send (release, -2);

        for (int i = 0; i < flood; ++i)
            send (move, flood + i);

        EXPECT_EQ (panel.getNumQueuedMouseEvents(), 5);
        EXPECT_TRUE (f.pool.hasRoomForHighPriorityCallbacks()) << "the script thread's queue grew past its room";
        ASSERT_TRUE (holder.releaseThroughMessageLoop()) << "the message thread waited for the script lock";
    }

    // Behind everything queued before it.
    send (press, -3);
    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("seen") >= 6; }, 20000)) << "the queued events and the last press";

    const juce::StringArray expected { "m19999", "c-1", "d19999", "u-2", "m39999", "c-3" };
    juce::StringArray seen;

    for (const auto& v : *f.module.global ("seen").getArray())
        seen.add (v.toString());

    EXPECT_EQ (seen, expected) << seen.joinIntoString (" ");

    // Presses past the bound while the thread is held: the list stays at
    // its bound, a press taking the place of the oldest waiting move.
    {
        ScriptLockHolder holder (f.mc, 30000.0);
        ASSERT_TRUE (holder.waitUntilHeld()) << "another thread taking the script lock";
        send (move, 7);

        for (int i = 0; i < Panel::maxQueuedMouseEvents + 100; ++i)
            send (i % 2 == 0 ? press : release, i);

        EXPECT_EQ (panel.getNumQueuedMouseEvents(), Panel::maxQueuedMouseEvents);
        ASSERT_TRUE (holder.releaseThroughMessageLoop()) << "the message thread waited for the script lock";
    }

    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("seen") >= 6 + Panel::maxQueuedMouseEvents; }, 20000))
        << "the waiting events delivered";
    EXPECT_EQ (panel.getNumQueuedMouseEvents(), 0);
    const auto all = f.module.global ("seen");
    EXPECT_EQ (all.size(), 6 + Panel::maxQueuedMouseEvents);
    EXPECT_EQ (all[6].toString(), "c0") << "the move gave its place to a press";
}

TEST (PanelComponentThreads, TimerTicksRunOnTheScriptThread)
{
    RunningPanelFixture f ("var ticks = 0;\np.setTimerCallback(function() { ticks++; TestContent.noteThread(); });\n"
                           "p.startTimer(20);\n");
    const auto scriptThread = f.pool.getThreadId();

    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("ticks") >= 3; }, 10000)) << "three ticks";
    EXPECT_EQ (f.module.scriptThread.load(), scriptThread);

    // Stopped from the script's thread while ticks come in.
    ASSERT_TRUE (f.module.run ("p.stopTimer();").wasOk());
    EXPECT_EQ (f.panel().getTimerInterval(), -1);
}

// While the engine runs: a panel that repaints itself from its routine
// shows frame after frame, never inside itself; one whose 0 ms timer
// repaints it animates too.
TEST (PanelComponentThreads, SelfRepaintingAndZeroTimerPanelsAnimate)
{
    RunningPanelFixture f (selfRepaintingRoutine ("this.repaint();") + "var ticks = 0;\n"
                           "const var q = Content.addPanel(\"Panel2\", 0, 0);\n"
                           "var qPaints = 0;\n"
                           "q.setPaintRoutine(function(g) { qPaints++; g.fillAll(0xFF0000FF); });\n"
                           "q.setTimerCallback(function() { ticks++; q.repaint(); });\n");

    ASSERT_TRUE (f.module.run ("p.repaint(); q.startTimer(0);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("paints") >= 5; }, 20000)) << "frames of the self-repainting panel";
    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("qPaints") >= 5; }, 20000)) << "frames of the timer's panel";

    EXPECT_EQ ((int) f.module.global ("deepest"), 1);
    EXPECT_GT (f.panel().getDrawActionHandler()->getNumPublishedActions(), 0);
    ASSERT_TRUE (f.module.run ("q.stopTimer(); p.setPaintRoutine(function(g) { g.fillAll(0xFF00FF00); });").wasOk());
}

TEST (PanelComponentThreads, RecompilingDeletesTickingPanelsOnTheScriptThreadSafely)
{
    // Child panels are not in the content's list: their timers run until the
    // recompilation deletes them on the script thread, while the message
    // thread is in their ticks.
    const juce::String onInit = "var ticks = 0;\n"
                                "const var p = Content.addPanel(\"Panel1\", 0, 0);\n"
                                "for (var i = 0; i < 32; i++)\n"
                                "{\n"
                                "    var c = p.addChildPanel();\n"
                                "    c.setTimerCallback(function() { ticks++; });\n"
                                "    c.setLoadingCallback(function(isLoading) {});\n"
                                "    c.startTimer(1);\n"
                                "}\n";

    RunningContentFixture f (onInit);

    // 32 timers at 1 ms keep the message thread busy; a sanitizer build on a
    // loaded machine needs far longer per round than a release build.

    for (int round = 0; round < 40; ++round)
    {
        ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("ticks") >= 1; }, 30000))
            << "a timer tick before recompilation " << round;

        const auto r = compileAndWait (f.module, 30000);
        ASSERT_TRUE (r.r.wasOk()) << "recompilation " << round << ": " << r.r.getErrorMessage();
    }

    // The deletions posted to the message thread run.
    pumpFor (50);
}

TEST (PanelComponentThreads, ALoadingCallbackHearsTheStartAndTheEndOfAPreload)
{
    RunningPanelFixture f ("var states = [];\np.setLoadingCallback(function(isLoading) { states.push(isLoading); });\n");
    EXPECT_TRUE (f.panel().hasLoadingCallback());

    std::atomic<bool> gateOpen { false };

    // Held until the start was heard, so that the two states are told apart.
    f.mc.getSampleManager().addDeferredFunction (&f.module, [&gateOpen] (Processor*)
    {
        waitFor ([&gateOpen] { return gateOpen.load(); });
        return SafeFunctionCall::Status::Done;
    });

    const auto numStates = [&f] { return f.module.globalSize ("states"); };

    const auto heardStart = pumpUntil ([&] { return numStates() >= 1; }, 10000);
    gateOpen.store (true);
    ASSERT_TRUE (heardStart) << "the start of the preload";
    ASSERT_TRUE (pumpUntil ([&] { return numStates() >= 2; }, 10000)) << "the end of the preload";
    EXPECT_EQ (juce::JSON::toString (f.module.global ("states"), true), "[true, false]");

    // Without a function the panel leaves the manager's listeners.
    ASSERT_TRUE (f.module.run ("p.setLoadingCallback(0);").wasOk());
    EXPECT_FALSE (f.panel().hasLoadingCallback());
}

TEST (PanelComponentThreads, AnAnimationListenerRemovedDuringItsCallIsRemovedOnlyOnceTheCallEnded)
{
    // The widget wrapper leaves the list on the message thread while the
    // script's thread may be telling it of a new paint routine: after the
    // removal returns, the listener may be deleted.
    CompiledContentFixture f ("const var p = Content.addPanel(\"Panel1\", 0, 0);\n");
    auto& panel = f.component<Panel> ("Panel1");

    struct SlowListener : public Panel::AnimationListener
    {
        void animationChanged() override {}

        void paintRoutineChanged() override
        {
            if (entered.exchange (true))
                return;

            for (int i = 0; i < 500 && ! removing.load(); ++i)
                juce::Thread::sleep (10);

            juce::Thread::sleep (50);
            left.store (true);
        }

        std::atomic<bool> entered { false }, removing { false }, left { false };
    } listener;

    panel.addAnimationListener (&listener);
    std::thread script ([&f] { f.run ("p.setPaintRoutine(function(g) { g.fillAll(0xFF00FF00); });"); });

    for (int i = 0; i < 500 && ! listener.entered.load(); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (listener.entered.load()) << "the script thread's call of the listener within 5 s";
    listener.removing.store (true);
    panel.removeAnimationListener (&listener);
    EXPECT_TRUE (listener.left.load());
    script.join();
}

} // namespace vantor::test

namespace vantor::test
{

// A list full of presses and releases while the script thread is held: the
// release of a press in the list still comes in beyond the bound, while a
// press that finds no room goes together with its release. The script
// never hears a press without its release or a release without its press.
TEST (PanelComponentThreads, AFullListStillTakesTheReleaseOfAPressItHolds)
{
    RunningPanelFixture f ("var seen = [];\n"
                           "p.setMouseCallback(function(e) { seen.push((e.clicked ? 'c' : e.mouseUp ? 'u' : 'm') + e.x); });\n");
    auto& panel = f.panel();

    const auto press = mouseEvent ('c'), release = mouseEvent ('u');
    const auto send = [&panel] (const juce::var& e, int x) { sendMouseEvent (panel, e, x); };

    constexpr int bound = Panel::maxQueuedMouseEvents;

    {
        ScriptLockHolder holder (f.mc, 30000.0);
        ASSERT_TRUE (holder.waitUntilHeld()) << "another thread taking the script lock";

        // A release first (of a press the script heard before), then pairs:
        // the list is full with the press of the last pair.
        send (release, -1);

        for (int i = 0; i < bound - 1; ++i)
            send (i % 2 == 0 ? press : release, i);

        ASSERT_EQ (panel.getNumQueuedMouseEvents(), bound);

        send (release, bound - 1);
        EXPECT_EQ (panel.getNumQueuedMouseEvents(), bound + 1) << "the release of the waiting press was dropped";

        // No room for a press: it goes with its release.
        send (press, bound);
        send (release, bound + 1);
        EXPECT_EQ (panel.getNumQueuedMouseEvents(), bound + 1);
        ASSERT_TRUE (holder.releaseThroughMessageLoop()) << "the message thread waited for the script lock";
    }

    // Room again (the script thread has taken some of the waiting events;
    // only it shrinks the list, so the room stays): a pair comes in whole,
    // behind the events that still wait.
    ASSERT_TRUE (pumpUntil ([&] { return panel.getNumQueuedMouseEvents() < bound; }, 20000))
        << "the script thread taking waiting events until the list has room for a press";
    send (press, bound + 2);
    send (release, bound + 3);

    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("seen") >= bound + 3; }, 20000)) << "the waiting events delivered";
    EXPECT_EQ (panel.getNumQueuedMouseEvents(), 0);

    const auto seen = f.module.global ("seen");
    ASSERT_EQ (seen.size(), bound + 3);
    EXPECT_EQ (seen[bound - 1].toString(), "c" + juce::String (bound - 2));
    EXPECT_EQ (seen[bound].toString(), "u" + juce::String (bound - 1)) << "the release after the last press in the list";
    EXPECT_EQ (seen[bound + 1].toString(), "c" + juce::String (bound + 2));
    EXPECT_EQ (seen[bound + 2].toString(), "u" + juce::String (bound + 3));
}

// Releases that answer no press that came in (a flood of them, while the
// script thread is held and the list is full of double clicks) find no
// room: the list stays within its bound and the script hears the clicks
// only, in their order.
TEST (PanelComponentThreads, ReleasesWithoutPressesStayWithinTheBound)
{
    RunningPanelFixture f ("var seen = [];\n"
                           "p.setMouseCallback(function(e) { seen.push((e.doubleClick ? 'd' : e.mouseUp ? 'u' : 'o') + e.x); });\n");
    auto& panel = f.panel();

    const auto doubleClick = mouseEvent ('x'), release = mouseEvent ('u');
    const auto send = [&panel] (const juce::var& e, int x) { sendMouseEvent (panel, e, x); };

    constexpr int bound = Panel::maxQueuedMouseEvents;

    {
        ScriptLockHolder holder (f.mc, 30000.0);
        ASSERT_TRUE (holder.waitUntilHeld()) << "another thread taking the script lock";

        for (int i = 0; i < bound; ++i)
            send (doubleClick, i);

        for (int i = 0; i < 3 * bound; ++i)
            send (release, bound + i);

        EXPECT_EQ (panel.getNumQueuedMouseEvents(), bound) << "releases of no press grew the list beyond its bound";
        ASSERT_TRUE (holder.releaseThroughMessageLoop()) << "the message thread waited for the script lock";
    }

    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("seen") >= bound && panel.getNumQueuedMouseEvents() == 0; }, 20000))
        << "the waiting events delivered";
    pumpUntil ([] { return false; }, 50);

    const auto seen = f.module.global ("seen");
    ASSERT_EQ (seen.size(), bound);
    EXPECT_EQ (seen[0].toString(), "d0");
    EXPECT_EQ (seen[bound - 1].toString(), "d" + juce::String (bound - 1));
}

// Two threads hand the panel events at once while the script thread takes
// them: one is an audio thread, whose jobs the pool always refuses, the
// other's jobs are always queued. A refusal takes away only its own event
// (when a job has not taken it yet): every queued event reaches the script
// once, in its order (the refusal once took the newest waiting event
// instead, which could be the other thread's, while a job taking from the
// front handed the refused one to the script in its place).
TEST (PanelComponentThreads, ARefusedJobDropsOnlyItsOwnEvent)
{
    RunningPanelFixture f ("var seen = [];\np.setMouseCallback(function(e) { seen.push(e.x); });\n");
    auto& panel = f.panel();
    constexpr int numEvents = 400;

    std::atomic<bool> go { false };
    std::atomic<int> refusedSent { 0 };

    std::thread refused ([&]
    {
        f.guard.registerAudioThread();
        const auto e = mouseEvent ('x');

        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < numEvents; ++i)
        {
            e.getDynamicObject()->setProperty ("x", -1 - i);
            panel.handleMouseEvent (e);
            ++refusedSent;

            if (i % 8 == 0)
                std::this_thread::yield();
        }

        f.guard.unregisterAudioThread();
    });

    std::thread queued ([&]
    {
        const auto e = mouseEvent ('x');

        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < numEvents; ++i)
        {
            e.getDynamicObject()->setProperty ("x", i);
            panel.handleMouseEvent (e);

            if (i % 8 == 0)
                std::this_thread::yield();
        }
    });

    go.store (true);
    queued.join();
    refused.join();
    ASSERT_EQ (refusedSent.load(), numEvents);

    const auto numQueuedSeen = [&]
    {
        const auto seen = f.module.global ("seen");
        int n = 0;

        for (int i = 0; i < seen.size(); ++i)
            n += (int) seen[i] >= 0 ? 1 : 0;

        return n;
    };

    ASSERT_TRUE (pumpUntil ([&] { return numQueuedSeen() >= numEvents && panel.getNumQueuedMouseEvents() == 0; }, 20000))
        << "the queued events delivered (" << numQueuedSeen() << " of " << numEvents << ")";

    // Whatever was still on its way.
    pumpUntil ([] { return false; }, 50);

    const auto seen = f.module.global ("seen");
    int nextQueued = 0, lastRefused = 0;

    for (int i = 0; i < seen.size(); ++i)
    {
        const int x = (int) seen[i];

        if (x >= 0)
        {
            ASSERT_EQ (x, nextQueued) << "a queued event lost or out of its order";
            ++nextQueued;
        }
        else
        {
            ASSERT_LT (x, lastRefused) << "a refused event twice or out of its order";
            lastRefused = x;
        }
    }

    EXPECT_EQ (nextQueued, numEvents);
    EXPECT_EQ (panel.getNumQueuedMouseEvents(), 0) << "an event waits without a job to take it";
}

} // namespace vantor::test
