// The broadcaster across threads: senders on two threads while the script
// thread delivers and the debugger reads the arguments, property and data
// sources told on the message thread and a worker while it delivers, a delayed call
// replaced while its timer fires, the audio thread's asynchronous sends and
// a refused job, realtime delivery on the audio thread, and a source that
// reads the values after the deliveries of two synchronous senders.

#include "scripting/objects/broadcasters/ScriptBroadcaster.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterSources.h"
#include "ui/data/Table.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBroadcaster;

ScriptBroadcaster::Ptr broadcasterOf (ContentTestModule& m, const char* name)
{
    return dynamic_cast<ScriptBroadcaster*> (m.global (name).getObject());
}

TEST (ScriptBroadcasterThreads, TwoThreadsSendWhileTheScriptThreadDeliversAndTheDebuggerReads)
{
    RunningContentFixture f ("var n = 0; var last = \"\";\n"
                             "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                             "bc.addListener(0, \"t\", function(v) { n++; last = v; });\n");

    auto bc = broadcasterOf (f.module, "bc");
    ASSERT_NE (bc, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };

    // Texts: a replaced value frees memory that a reader must not be using.
    const auto sender = [&bc] (const char* prefix)
    {
        for (int i = 0; i < 300; ++i)
            bc->dispatchMessage (juce::String (prefix) + juce::String (i), false);
    };

    std::thread debugger ([&]
    {
        do
        {
            if (auto child = bc->getChild (0))
                child->getValueText();

            ++reads;
        }
        while (! stop.load());
    });

    std::thread a (sender, "a");
    std::thread b (sender, "b");
    a.join();
    b.join();

    // The last text of either sender ends up delivered.
    const auto delivered = [&f]
    {
        const auto text = f.module.global ("last").toString();
        return text == "a299" || text == "b299";
    };

    const auto lastValue = bc->getLastValues()[0].toString();
    EXPECT_TRUE (lastValue == "a299" || lastValue == "b299") << lastValue;
    EXPECT_TRUE (pumpUntil ([&] { return delivered() && (int) f.module.global ("n") >= 1; }, 10000))
        << "the script thread never delivered a last value: " << f.module.global ("last").toString();

    stop.store (true);
    debugger.join();
    EXPECT_GT (reads.load(), 0);
}

// One sender sends distinct values while the script thread delivers: each
// delivery brings a value the listener has not had yet. A job that cleared
// its pending mark before it read the values delivered a value sent in
// between, and the job that value asked for delivered it a second time.
TEST (ScriptBroadcasterThreads, AnAsynchronousValueIsDeliveredOnceWhileTheSenderGoesOn)
{
    RunningContentFixture f ("var n = 0; var last = -1; var repeats = 0;\n"
                             "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                             "bc.addListener(0, \"t\", function(v) { if (v == last) repeats++; last = v; n++; });\n");

    auto bc = broadcasterOf (f.module, "bc");
    ASSERT_NE (bc, nullptr);
    constexpr int numMessages = 3000;

    std::thread sender ([&bc]
    {
        for (int i = 0; i < numMessages; ++i)
            bc->dispatchMessage (i, false);
    });

    sender.join();

    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("last") == numMessages - 1; }, 20000))
        << "the last value's delivery; the last delivered: " << f.module.global ("last").toString();
    EXPECT_EQ ((int) f.module.global ("repeats"), 0) << "deliveries: " << f.module.global ("n").toString();
}

TEST (ScriptBroadcasterThreads, ADelayedCallReplacedAThousandTimesWhileItsTimerFires)
{
    RunningContentFixture f ("var calls = 0; var lastArg = -1;\n"
                             "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                             "var fn = function(a) { calls++; lastArg = a; };\n");

    auto bc = broadcasterOf (f.module, "bc");
    ASSERT_NE (bc, nullptr);
    const auto fn = f.module.global ("fn");

    std::atomic<bool> done { false };

    std::thread replacer ([&]
    {
        for (int i = 0; i < 1000; ++i)
        {
            bc->callWithDelay (1, juce::var (juce::Array<juce::var> { i }), fn);

            if (i % 100 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        done.store (true);
    });

    EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 60000)) << "the replacing thread never finished";
    replacer.join();

    // The last call is not replaced: it fires with its own argument.
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("lastArg") == 999; }, 10000))
        << "the last delayed call never ran; last argument " << (int) f.module.global ("lastArg");
}

// The script thread drops broadcasters while their delayed calls fire on the
// message thread: the timer reads the call's module and function only under
// the delay lock that the broadcaster's destructor cancels its calls under
// (it read them after letting go of that lock). Nothing crashes, and every
// call whose broadcaster lived on runs.
TEST (ScriptBroadcasterThreads, BroadcastersDroppedOnTheScriptThreadWhileTheirDelayedCallsFire)
{
    RunningContentFixture f ("var calls = 0;\nvar bc = 0;\nvar keep = 0;\nvar fn = function(a) { calls++; };\n");

    constexpr int rounds = 200;
    std::atomic<int> jobsDone { 0 };

    const auto onScriptThread = [&] (const juce::String& code)
    {
        return f.pool.addJob (JavascriptThreadPool::Task::HighPriorityCallback, &f.module, [&f, &jobsDone, code] (JavascriptProcessor&)
        {
            const auto r = f.module.run (code);
            ++jobsDone;
            return r;
        });
    };

    int queued = 0;

    for (int i = 0; i < rounds; ++i)
    {
        // A broadcaster made and its call scheduled on the script thread,
        // then dropped there while the message thread fires the timers
        // (every fourth one kept, so some calls run).
        queued += onScriptThread ("bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                                  "bc.callWithDelay(1, [" + juce::String (i) + "], fn);\n") ? 1 : 0;
        pumpFor (i % 3);
        queued += onScriptThread (i % 4 == 0 ? "keep = bc; bc = 0;" : "bc = 0;") ? 1 : 0;
        pumpFor (i % 2);
    }

    EXPECT_TRUE (pumpUntil ([&] { return jobsDone.load() == queued; }, 30000)) << "the script thread never ran every job";
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("calls") >= 1; }, 10000)) << "no delayed call ever ran";
}

TEST (ScriptBroadcasterThreads, AnAudioThreadsAsynchronousSendIsDroppedWithoutAHeapCall)
{
    RunningContentFixture f ("var n = 0; var last = -1;\n"
                             "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                             "bc.addListener(0, \"t\", function(v) { n++; last = v; });\n"
                             "var fn = function() { n++; };\n");

    auto bc = broadcasterOf (f.module, "bc");
    ASSERT_NE (bc, nullptr);

    int heapCalls = -1;
    const juce::var value (1);

    ExecutorThread audio;
    ASSERT_TRUE (audio.callWithoutMessageLoop ([&]
    {
        f.guard.registerAudioThread();
        const auto before = getHeapOperationCount();
        {
            const ScopedCounting counting;
            bc->dispatchMessage (value, false);
        }
        heapCalls = getHeapOperationCount() - before;
        f.guard.unregisterAudioThread();
    }));

    pumpFor (100);
    EXPECT_EQ ((int) f.module.global ("n"), 0);
    EXPECT_TRUE (bc->getLastValues()[0].isVoid()) << "the dropped message changed the last values";

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }

    // A delayed message and a delayed call make and start no timer there.
    int delayedHeapCalls = -1;
    const juce::var noArgs (juce::Array<juce::var> {});
    const auto fn = f.module.global ("fn");

    ASSERT_TRUE (audio.callWithoutMessageLoop ([&]
    {
        f.guard.registerAudioThread();
        const auto before = getHeapOperationCount();
        {
            const ScopedCounting counting;
            bc->sendMessageWithDelay (value, 1);
            bc->callWithDelay (1, noArgs, fn);
        }
        delayedHeapCalls = getHeapOperationCount() - before;
        f.guard.unregisterAudioThread();
    }));

    EXPECT_FALSE (bc->hasPendingDelayedCall());
    pumpFor (100);
    EXPECT_EQ ((int) f.module.global ("n"), 0) << "the audio thread's delayed message was sent";

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (delayedHeapCalls, 0);
    }

    // A job the pool refuses leaves nothing pending.
    f.pool.setCallbacksDeactivated (true);
    bc->dispatchMessage (2, false);
    f.pool.setCallbacksDeactivated (false);

    // The next send, from the script thread, is delivered.
    f.pool.addJob (JavascriptThreadPool::Task::LowPriorityCallback, &f.module, [bc] (JavascriptProcessor&)
    {
        bc->dispatchMessage (3, false);
        return juce::Result::ok();
    });

    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("last") == 3; }, 10000))
        << "the script thread's message was not delivered; last " << (int) f.module.global ("last");
}

// A target that holds the script thread inside its delivery until it is let go.
struct BlockingTarget : public ScriptBroadcaster::TargetBase
{
    struct Shared
    {
        juce::WaitableEvent entered, release;
        std::atomic<bool> destroyed { false };
    };

    explicit BlockingTarget (std::shared_ptr<Shared> s) : TargetBase ({}, {}, "block"), shared (std::move (s)) {}
    ~BlockingTarget() override { shared->destroyed.store (true); }

    juce::Identifier getTypeId() const override { return "Blocking"; }

    juce::Result deliver (const juce::Array<juce::var>&) override
    {
        shared->entered.signal();
        shared->release.wait (10000);
        return juce::Result::ok();
    }

    std::shared_ptr<Shared> shared;
};

TEST (ScriptBroadcasterThreads, ABroadcasterDroppedWhileItsJobDeliversKeepsItsTargetsUntilTheJobEnds)
{
    RunningContentFixture f ("var unused = 0;\n");

    auto shared = std::make_shared<BlockingTarget::Shared>();
    ScriptBroadcaster::Ptr bc (new ScriptBroadcaster (&f.module, juce::var (juce::Array<juce::var> { "v" })));
    const juce::WeakReference<ScriptBroadcaster> weak (bc.get());
    bc->appendTargetUnsorted (new BlockingTarget (shared));
    bc->dispatchMessage (1, false);

    ASSERT_TRUE (shared->entered.wait (10000)) << "the script thread never delivered the message";

    // The last reference goes while the script thread is inside the
    // delivery: the job holds no reference, so the broadcaster goes at once,
    // and the core it holds keeps the target it is calling.
    bc = nullptr;
    EXPECT_EQ (weak.get(), nullptr) << "the job held the broadcaster";
    EXPECT_FALSE (shared->destroyed.load()) << "the target was deleted during its delivery";

    shared->release.signal();
    EXPECT_TRUE (pumpUntil ([&] { return shared->destroyed.load(); }, 10000)) << "the target was never deleted after its job";
}

// A target that records the last value without allocating.
struct RecordingTarget : public ScriptBroadcaster::TargetBase
{
    RecordingTarget() : TargetBase ({}, {}, "rec") {}

    juce::Identifier getTypeId() const override { return "Recording"; }

    juce::Result deliver (const juce::Array<juce::var>& arguments) override
    {
        last.store ((double) arguments[0]);
        ++count;
        return juce::Result::ok();
    }

    std::atomic<double> last { 0.0 };
    std::atomic<int> count { 0 };
};

std::atomic<int> realtimeWaits { 0 };
std::atomic<juce::Thread::ThreadID> realtimeThread { nullptr };

// Counts the waits of the audio thread only.
void countRealtimeWait() noexcept
{
    if (juce::Thread::getCurrentThreadId() == realtimeThread.load())
        ++realtimeWaits;
}

TEST (ScriptBroadcasterThreads, ARealtimeMessageFromTheAudioThreadNeitherAllocatesNorWaits)
{
    RunningContentFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                             "bc.setRealtimeMode(true);\n");

    auto bc = broadcasterOf (f.module, "bc");
    ASSERT_NE (bc, nullptr);

    auto* target = new RecordingTarget();
    bc->addTarget (target);
    bc->dispatchMessage (0.25, true);
    ASSERT_EQ (target->count.load(), 1);

    int heapCalls = -1;
    const juce::var value (0.5);

    realtimeWaits.store (0);
    spin::setWaitProbe (&countRealtimeWait);

    ExecutorThread audio;
    ASSERT_TRUE (audio.callWithoutMessageLoop ([&]
    {
        f.guard.registerAudioThread();
        realtimeThread.store (juce::Thread::getCurrentThreadId());
        const auto before = getHeapOperationCount();
        {
            const ScopedCounting counting;
            bc->dispatchMessage (value, true);
        }
        heapCalls = getHeapOperationCount() - before;
        f.guard.unregisterAudioThread();
    }));

    spin::setWaitProbe (nullptr);

    EXPECT_EQ (target->count.load(), 2);
    EXPECT_EQ (target->last.load(), 0.5);
    EXPECT_EQ ((double) bc->getLastValues()[0], 0.5);
    EXPECT_EQ (realtimeWaits.load(), 0) << "the audio thread waited for a lock";

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }
}

// Realtime sends on the audio thread while another thread holds the read
// side of the last values (the debugger copying them): the audio thread
// neither waits nor allocates, every message is delivered, and the last
// values end up as the newest send left them once the reader is done. A
// write from the script's side after such a send is newer and stays.
TEST (ScriptBroadcasterThreads, RealtimeSendsWhileAReaderHoldsTheValuesLoseNothing)
{
    RunningContentFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                             "bc.setRealtimeMode(true);\n");

    auto bc = broadcasterOf (f.module, "bc");
    ASSERT_NE (bc, nullptr);

    auto* target = new RecordingTarget();
    bc->addTarget (target);
    auto& lock = bc->getCore()->valueLock;

    realtimeWaits.store (0);
    spin::setWaitProbe (&countRealtimeWait);

    ExecutorThread audio;
    int heapCalls = 0;

    const auto sendOnAudioThread = [&] (std::initializer_list<double> values)
    {
        return audio.callWithoutMessageLoop ([&]
        {
            f.guard.registerAudioThread();
            realtimeThread.store (juce::Thread::getCurrentThreadId());
            const auto before = getHeapOperationCount();
            {
                const ScopedCounting counting;

                for (auto v : values)
                    bc->dispatchMessage (v, true);
            }
            heapCalls += getHeapOperationCount() - before;
            f.guard.unregisterAudioThread();
        });
    };

    const auto before = target->count.load();

    // Two sends while the reader holds the values.
    ASSERT_TRUE (lock.enterRead());
    ASSERT_TRUE (sendOnAudioThread ({ 0.25, 0.75 }));
    EXPECT_EQ (target->count.load(), before + 2) << "a send was not delivered";
    EXPECT_EQ (target->last.load(), 0.75);
    lock.exitRead();

    EXPECT_EQ ((double) bc->getLastValues()[0], 0.75);
    EXPECT_EQ ((double) bc->getDotProperty ("v"), 0.75);

    // A send held back by a reader, then a newer write from the script.
    ASSERT_TRUE (lock.enterRead());
    ASSERT_TRUE (sendOnAudioThread ({ 0.5 }));
    lock.exitRead();
    EXPECT_TRUE (bc->assign ("v", 0.125));
    EXPECT_EQ (target->last.load(), 0.125);
    EXPECT_EQ ((double) bc->getLastValues()[0], 0.125) << "an older realtime send replaced a newer write";

    // The same with the newer write made by the audio thread itself (a
    // note callback assigning the property): what waited is settled under
    // the writer's lock, before its value.
    ASSERT_TRUE (lock.enterRead());
    ASSERT_TRUE (sendOnAudioThread ({ 0.625 }));
    lock.exitRead();
    ASSERT_TRUE (audio.callWithoutMessageLoop ([&]
    {
        f.guard.registerAudioThread();
        EXPECT_TRUE (bc->assign ("v", 0.875));
        f.guard.unregisterAudioThread();
    }));
    EXPECT_EQ ((double) bc->getLastValues()[0], 0.875) << "a realtime send that waited replaced the audio thread's newer write";

    // Nobody holds the lock: the send is copied in at once.
    ASSERT_TRUE (sendOnAudioThread ({ 0.375 }));
    EXPECT_LT (bc->getCore()->newestFilledSpare(), 0) << "the send waits to be settled though the lock was free";
    EXPECT_EQ ((double) bc->getLastValues()[0], 0.375);
    ASSERT_TRUE (bc->getChild (0) != nullptr);
    EXPECT_EQ (bc->getChild (0)->getValueText(), "0.375");

    spin::setWaitProbe (nullptr);
    EXPECT_EQ (realtimeWaits.load(), 0) << "the audio thread waited for a lock";

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }
}

// A delayed listener of a realtime broadcaster sent to on the audio thread:
// it makes and starts no timer there (a heap call and the timer list's
// lock), as sendMessageWithDelay and callWithDelay do nothing there; the
// same send from another thread still calls it after its delay.
TEST (ScriptBroadcasterThreads, ARealtimeSendOnTheAudioThreadStartsNoDelayedListener)
{
    RunningContentFixture f ("var delayed = 0;\n"
                             "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                             "bc.setRealtimeMode(true);\n"
                             "bc.addDelayedListener(20, 0, \"d\", function(v) { delayed++; });\n");

    auto bc = broadcasterOf (f.module, "bc");
    ASSERT_NE (bc, nullptr);

    int heapCalls = -1;
    const juce::var value (0.5);

    realtimeWaits.store (0);
    spin::setWaitProbe (&countRealtimeWait);

    ExecutorThread audio;
    ASSERT_TRUE (audio.callWithoutMessageLoop ([&]
    {
        f.guard.registerAudioThread();
        realtimeThread.store (juce::Thread::getCurrentThreadId());
        const auto before = getHeapOperationCount();
        {
            const ScopedCounting counting;
            bc->dispatchMessage (value, true);
        }
        heapCalls = getHeapOperationCount() - before;
        f.guard.unregisterAudioThread();
    }));

    spin::setWaitProbe (nullptr);

    EXPECT_EQ ((double) bc->getLastValues()[0], 0.5);
    EXPECT_EQ (realtimeWaits.load(), 0) << "the audio thread waited for a lock";

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }

    bc->dispatchMessage (0.75, true);
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("delayed") >= 1; }, 10000))
        << "the delayed listener was never called after a send from the message thread";
    EXPECT_EQ ((int) f.module.global ("delayed"), 1) << "one send, one call";
}

// A property source told by the message thread and a data source by a
// worker, each changing its object 200 times, while the script thread
// delivers the queued messages: every message arrives, the last of each last.
TEST (ScriptBroadcasterThreads, PropertyAndDataSourcesToldOnTwoThreadsWhileTheScriptThreadDelivers)
{
    RunningContentFixture f ("var texts = 0; var tables = 0; var lastText = \"\"; var lastIndex = -1;\n"
                             "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"a\", \"b\", \"c\"]});\n"
                             "bc.setEnableQueue(true);\n"
                             "bc.addListener(0, \"t\", function(a, b, c) {\n"
                             "    if (b == \"text\") { texts++; lastText = c; } else { tables++; lastIndex = b; }\n"
                             "});\n"
                             "var A = TestContent.addLabel(\"A\", 0, 0);\n");

    auto bc = broadcasterOf (f.module, "bc");
    ASSERT_NE (bc, nullptr);

    ComplexDataUIBase::Ptr table (new SampleLookupTable());

    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        bc->attachToComponentProperties (f.module.global ("A"), "text", "props");
        bc->addSource (new ScriptBroadcaster::ComplexDataListener (*bc, { { "module", table.get(), 7 } }, false, "Table.Content", "data"));
    }

    std::thread worker ([&]
    {
        auto* t = dynamic_cast<Table*> (table.get());

        for (int i = 0; i < 200; ++i)
        {
            t->addTablePoint ((float) (i % 100) / 100.0f, 0.5f);
            t->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
        }
    });

    auto tree = f.module.component ("A").getPropertyValueTree();

    for (int i = 1; i <= 200; ++i)
        tree.setProperty ("text", "t" + juce::String (i), nullptr);

    worker.join();

    const auto global = [&f] (const char* name) { return f.module.global (name); };

    // The construction's and initialisation's messages come on top.
    EXPECT_TRUE (pumpUntil ([&] { return (int) global ("texts") >= 200 && (int) global ("tables") >= 200; }, 20000))
        << "texts " << global ("texts").toString() << ", tables " << global ("tables").toString();
    EXPECT_TRUE (pumpUntil ([&] { return global ("lastText").toString() == "t200"; }, 5000)) << global ("lastText").toString();
    EXPECT_EQ ((int) global ("lastIndex"), 7);
}

// A reader holds the last result's lock (as the debugger does while it
// copies it) while the audio thread sends to a realtime broadcaster that
// forwards to another: the audio thread neither waits for it nor spins,
// the message reaches the second broadcaster's target, and the forward
// answers the result of its own delivery.
TEST (ScriptBroadcasterThreads, ARealtimeSendGoesOnWhileAReaderHoldsTheResults)
{
    RunningContentFixture f ("var a = Engine.createBroadcaster({\"id\": \"a\", \"args\": [\"v\"]});\n"
                             "a.setRealtimeMode(true);\n"
                             "var b = Engine.createBroadcaster({\"id\": \"b\", \"args\": [\"v\"]});\n"
                             "b.setRealtimeMode(true);\n"
                             "b.attachToOtherBroadcaster(a, false, true, \"forward\");\n");

    auto a = broadcasterOf (f.module, "a");
    auto b = broadcasterOf (f.module, "b");
    ASSERT_TRUE (a != nullptr && b != nullptr);

    auto* target = new RecordingTarget();
    b->addTarget (target);
    const auto before = target->count.load();

    realtimeWaits.store (0);
    spin::setWaitProbe (&countRealtimeWait);

    std::atomic<bool> sent { false };
    const juce::var value (0.75);

    a->getCore()->resultLock.enter();
    b->getCore()->resultLock.enter();

    std::thread audio ([&]
    {
        f.guard.registerAudioThread();
        realtimeThread.store (juce::Thread::getCurrentThreadId());
        a->dispatchMessage (value, true);
        sent.store (true);
        f.guard.unregisterAudioThread();
    });

    const auto wentOn = waitUntil ([&] { return sent.load(); }, 10000);

    b->getCore()->resultLock.exit();
    a->getCore()->resultLock.exit();
    audio.join();
    spin::setWaitProbe (nullptr);

    EXPECT_TRUE (wentOn) << "the audio thread waited for the reader of the results";
    EXPECT_EQ (realtimeWaits.load(), 0) << "the audio thread spun on a taken lock";
    EXPECT_EQ (target->count.load(), before + 1);
    EXPECT_EQ (target->last.load(), 0.75);

    // With the lock free again, a send from this thread keeps its result.
    a->dispatchMessage (0.5, true);
    EXPECT_TRUE (a->getLastResult().wasOk());
    EXPECT_EQ (target->last.load(), 0.5);
}

// A component's value listener calls the broadcaster on the message thread
// while the script thread adds sources to it (each a new element of the
// list): the list is never read while it grows. Every value arrives.
TEST (ScriptBroadcasterThreads, AValueListenerCallWhileTheScriptThreadAddsSources)
{
    RunningContentFixture f ("var n = 0; var last = -1;\n"
                             "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"value\"]});\n"
                             "bc.setEnableQueue(true);\n"
                             "bc.addListener(0, \"t\", function(c, v) { n++; last = v; });\n"
                             "var A = TestContent.addKnob(\"A\", 0, 0);\n");

    auto bc = broadcasterOf (f.module, "bc");
    ASSERT_NE (bc, nullptr);

    const auto component = f.module.global ("A");
    constexpr int calls = 300;

    std::thread scriptSide ([&]
    {
        for (int i = 0; i < calls; ++i)
        {
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            bc->addSource (new ScriptBroadcaster::OtherBroadcasterListener ({}, "s" + juce::String (i)));
        }
    });

    for (int i = 1; i <= calls; ++i)
    {
        juce::var args[] = { component, i };
        const auto r = bc->call (nullptr, juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    scriptSide.join();

    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("last") == calls; }, 20000))
        << "the last value never arrived: " << f.module.global ("last").toString() << " after " << f.module.global ("n").toString();
    EXPECT_GE ((int) f.module.global ("n"), calls);
}

// A source that, once armed, holds the thread that walks the sources (a
// value listener's call) until it is let go.
struct HoldingSource : public ScriptBroadcaster::ListenerBase
{
    struct State
    {
        std::atomic<bool> armed { false }, entered { false }, release { false };
    };

    explicit HoldingSource (std::shared_ptr<State> s) : ListenerBase (juce::var ("hold")), state (std::move (s)) {}

    juce::Identifier getTypeId() const override { return "Holding"; }
    juce::Array<juce::var> getChildObjects() const override { return {}; }
    juce::Result sendStateTo (ScriptBroadcaster::TargetBase&) override { return juce::Result::ok(); }

    bool isRadioGroup() const override
    {
        if (state->armed.exchange (false))
        {
            state->entered.store (true);
            waitUntil ([this] { return state->release.load(); }, 10000);
        }

        return false;
    }

    std::shared_ptr<State> state;
};

// The host turns a knob: the component's value listener calls the
// broadcaster on the message thread while the script lets go of the
// broadcaster on another thread. The call holds the broadcaster's delivery
// state, not the broadcaster, so it goes on after the broadcaster has gone
// and delivers nothing (through a raw pointer it used the freed broadcaster:
// AddressSanitizer's heap-use-after-free); later values reach nothing.
TEST (ScriptBroadcasterThreads, ABroadcasterDroppedWhileItsValueListenerIsCalled)
{
    RunningContentFixture f ("var n = 0;\nvar A = TestContent.addKnob(\"A\", 0, 0);\n");

    ScriptBroadcaster::Ptr bc (new ScriptBroadcaster (&f.module, juce::var (juce::Array<juce::var> { "component", "value" })));
    const juce::WeakReference<ScriptBroadcaster> weak (bc.get());
    // Counted outside the target, which goes with the broadcaster's state.
    auto delivered = std::make_shared<std::atomic<int>> (0);

    struct CountingTarget : public ScriptBroadcaster::TargetBase
    {
        explicit CountingTarget (std::shared_ptr<std::atomic<int>> c) : TargetBase ({}, {}, "count"), count (std::move (c)) {}
        juce::Identifier getTypeId() const override { return "Counting"; }
        juce::Result deliver (const juce::Array<juce::var>&) override { ++*count; return juce::Result::ok(); }
        std::shared_ptr<std::atomic<int>> count;
    };

    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        bc->attachToComponentValue (f.module.global ("A"), "values");
        bc->setForceSynchronousExecution (true);
        bc->addTarget (new CountingTarget (delivered));
    }

    auto state = std::make_shared<HoldingSource::State>();
    bc->addSource (new HoldingSource (state));
    const auto before = delivered->load();

    state->armed.store (true);

    std::thread scriptSide ([&]
    {
        if (waitUntil ([&] { return state->entered.load(); }, 10000))
        {
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            bc = nullptr;
        }

        state->release.store (true);
    });

    auto& a = f.module.component ("A");
    a.setValue (0.5);
    scriptSide.join();

    EXPECT_TRUE (state->entered.load()) << "the value listener was never called";
    EXPECT_EQ (weak.get(), nullptr) << "the broadcaster outlived the script's last reference";
    EXPECT_EQ (delivered->load(), before) << "a gone broadcaster delivered";

    a.setValue (0.75);
    EXPECT_EQ (delivered->load(), before);
}

// A value whose object counts its deletions and tells whether the last one
// ran on the message thread.
struct CountedDeletion : public juce::ReferenceCountedObject
{
    struct Counts
    {
        std::atomic<int> deleted { 0 }, offMessageThread { 0 };
    };

    explicit CountedDeletion (std::shared_ptr<Counts> c) : counts (std::move (c)) {}

    ~CountedDeletion() override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++counts->offMessageThread;

        ++counts->deleted;
    }

    std::shared_ptr<Counts> counts;
};

// Delivery states whose last reference goes on an audio thread wait for
// their module's next tick on the message thread, which never comes here
// (the ticking updaters are suspended; tearing an instance down may run the
// message loop): the module's destructor deletes them, on the message
// thread, and only its own. Two instances: the first one's going leaves the
// second one's states waiting, and their last values (objects of the
// script's) are released with them.
TEST (ScriptBroadcasterThreads, StatesLetGoOfOnAnAudioThreadGoWithTheirOwnModule)
{
    struct Instance
    {
        std::unique_ptr<RunningContentFixture> fixture = std::make_unique<RunningContentFixture> ("var unused = 0;\n");
        std::shared_ptr<CountedDeletion::Counts> counts = std::make_shared<CountedDeletion::Counts>();
        std::vector<std::shared_ptr<ScriptBroadcaster::Core>> cores;
    };

    constexpr int numStates = 3;
    Instance first, second;

    for (auto* instance : { &first, &second })
        instance->fixture->mc.getControlChangeUpdater()->suspendTimer (true);

    for (auto* instance : { &first, &second })
    {
        for (int i = 0; i < numStates; ++i)
        {
            ScriptBroadcaster::Ptr b (new ScriptBroadcaster (&instance->fixture->module, juce::var (juce::Array<juce::var> { "v" })));
            b->dispatchMessage (juce::var (new CountedDeletion (instance->counts)), true);
            instance->cores.push_back (b->getCore());
        }

        // The broadcasters have gone; the states keep their last values.
        ASSERT_EQ (instance->counts->deleted.load(), 0);

        std::thread audio ([instance]
        {
            auto& guard = instance->fixture->guard;
            guard.registerAudioThread();
            instance->cores.clear();
            guard.unregisterAudioThread();
        });

        audio.join();
        EXPECT_EQ (instance->counts->deleted.load(), 0) << "a state let go of on the audio thread was deleted there";
    }

    first.fixture = nullptr;
    EXPECT_EQ (first.counts->deleted.load(), numStates) << "the module went without deleting its waiting states";
    EXPECT_EQ (second.counts->deleted.load(), 0) << "one module deleted another instance's waiting states";

    second.fixture = nullptr;
    EXPECT_EQ (second.counts->deleted.load(), numStates);
    EXPECT_EQ (first.counts->offMessageThread.load() + second.counts->offMessageThread.load(), 0);
}

// A source that reads the last values as a delivery ends (as a radio group
// does): it is handed a copy, so a text it reads is not freed by another
// thread's synchronous send replacing the values meanwhile.
struct ValueReadingSource : public ScriptBroadcaster::ListenerBase
{
    ValueReadingSource() : ListenerBase (juce::var ("reader")) {}

    juce::Identifier getTypeId() const override { return "Reader"; }
    juce::Array<juce::var> getChildObjects() const override { return {}; }
    juce::Result sendStateTo (ScriptBroadcaster::TargetBase&) override { return juce::Result::ok(); }

    void refreshAfterDelivery (const juce::Array<juce::var>& lastValues) override
    {
        if (! lastValues.isEmpty())
            characters += lastValues.getFirst().toString().length();

        ++refreshes;
    }

    std::atomic<int> characters { 0 };
    std::atomic<int> refreshes { 0 };
};

TEST (ScriptBroadcasterThreads, TwoSynchronousSendersWhileASourceReadsTheValuesAfterEachDelivery)
{
    RunningContentFixture f ("var unused = 0;\n");

    ScriptBroadcaster::Ptr bc (new ScriptBroadcaster (&f.module, juce::var (juce::Array<juce::var> { "v" })));
    auto* source = new ValueReadingSource();
    bc->addSource (source);
    constexpr int perSender = 400;

    const auto sender = [&bc] (const char* prefix)
    {
        for (int i = 0; i < perSender; ++i)
            bc->dispatchMessage (juce::String (prefix) + juce::String (i) + "-a-text-long-enough-to-be-on-the-heap", true);
    };

    std::thread a (sender, "a");
    std::thread b (sender, "b");
    a.join();
    b.join();

    // Every send changed the value, so each one delivered and refreshed.
    EXPECT_EQ (source->refreshes.load(), 2 * perSender);
    EXPECT_GT (source->characters.load(), 0);
    const auto last = bc->getLastValues()[0].toString();
    EXPECT_TRUE (last.startsWith ("a" + juce::String (perSender - 1)) || last.startsWith ("b" + juce::String (perSender - 1))) << last;
}

} // namespace
} // namespace vantor::test
