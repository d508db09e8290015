// The routing manager under concurrent use: a thread that behaves like the
// audio thread sets cables (one of them with an OSC output), writes event
// data and pushes and pulls a signal slot, while other threads register and
// unregister cable targets, make and drop slots, reconnect OSC, change the
// signal's sender and receivers and read event data, and OSC messages
// arrive over the loopback interface. The setting thread counts its heap
// calls and its socket sends (this file replaces the C library's send
// functions with counting ones; with a sanitizer nothing is counted): it
// makes none. Afterwards every target holds the cable's latest value.

#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/routing/RoutingTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> countedSends { 0 };

inline void countSend() noexcept
{
    if (vantor::test::isCountingOnThisThread())
    {
        countedSends.fetch_add (1, std::memory_order_relaxed);
        vantor::test::traceCountedCall ("send");
    }
}
} // namespace

#if CORVANE_COUNTING_HOOKS

 #include <dlfcn.h>
 #include <sys/socket.h>

extern "C"
{
ssize_t sendto (int fd, const void* data, size_t size, int flags, const struct sockaddr* address, socklen_t length)
{
    static auto real = reinterpret_cast<ssize_t (*) (int, const void*, size_t, int, const struct sockaddr*, socklen_t)> (dlsym (RTLD_NEXT, "sendto"));
    countSend();
    return real (fd, data, size, flags, address, length);
}

ssize_t send (int fd, const void* data, size_t size, int flags)
{
    static auto real = reinterpret_cast<ssize_t (*) (int, const void*, size_t, int)> (dlsym (RTLD_NEXT, "send"));
    countSend();
    return real (fd, data, size, flags);
}

ssize_t sendmsg (int fd, const struct msghdr* message, int flags)
{
    static auto real = reinterpret_cast<ssize_t (*) (int, const struct msghdr*, int)> (dlsym (RTLD_NEXT, "sendmsg"));
    countSend();
    return real (fd, message, flags);
}
} // extern "C"

#endif

namespace nodalis::routing
{
namespace
{

using test::asCable;
using test::asSignal;
using test::SilentNode;
using SlotType = GlobalRoutingManager::SlotType;

// Keeps what it received in atomics: called on the setting thread.
struct LatestTarget : public GlobalRoutingManager::CableTargetBase
{
    void sendValue (double v) override
    {
        latest.store (v);
        calls.fetch_add (1, std::memory_order_relaxed);
    }

    juce::Path getTargetIcon() const override { return {}; }
    juce::String getTargetId() const override { return "latest"; }

    std::atomic<double> latest { -1.0 };
    std::atomic<int> calls { 0 };
};

juce::var oscSettings (const juce::String& domain, int targetPort)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("Domain", domain);
    o->setProperty ("SourcePort", 0);
    o->setProperty ("TargetURL", "127.0.0.1");
    o->setProperty ("TargetPort", targetPort);
    return juce::var (o);
}

// A cable "c" of a manager of its own.
struct OneCable
{
    vantor::test::TestMainController mc;
    GlobalRoutingManager::Ptr manager { GlobalRoutingManager::getOrCreate (&mc) };
    GlobalRoutingManager::SlotBase::Ptr slot { manager->getOrCreateSlot ("c", SlotType::Cable) };
    GlobalRoutingManager::Cable& cable { asCable (slot) };
};

// Holds every walk that delivers heldValue in the target until it is
// opened (arrived counts those walks).
struct GatedTarget : public LatestTarget
{
    static constexpr double heldValue = 0.3;

    void sendValue (double v) override
    {
        if (v == heldValue)
        {
            arrived.fetch_add (1);
            vantor::test::waitFor ([this] { return open.load(); }, 30000);
        }

        LatestTarget::sendValue (v);
    }

    std::atomic<int> arrived { 0 };
    std::atomic<bool> open { false };
};

// A setter of the held value on a thread of its own, whose walk the gated
// target holds; release (or the end of the scope) opens the gate and joins
// the thread once its setValue has returned. A setter that does not return
// within 10 s of the release cannot be joined nor left running (it uses the
// cable and the target): the test program then ends at once, saying so.
struct HeldSetter
{
    HeldSetter (GlobalRoutingManager::Cable& cable, GatedTarget& t)
        : target (t), thread ([this, &cable]
          {
              cable.setValue (nullptr, GatedTarget::heldValue);
              returned.store (true);
          })
    {
    }

    ~HeldSetter() { release(); }

    bool reachedTheTarget() const { return vantor::test::waitFor ([this] { return target.arrived.load() > 0; }); }

    void release()
    {
        target.open.store (true);

        if (! thread.joinable())
            return;

        if (! vantor::test::waitFor ([this] { return returned.load(); }, 10000))
        {
            std::fprintf (stderr, "FATAL: the held setter's setValue did not return within 10 s of opening the gate\n");
            std::fflush (stderr);
            std::_Exit (1);
        }

        thread.join();
    }

    GatedTarget& target;
    std::atomic<bool> returned { false };
    std::thread thread;
};

TEST (GlobalRoutingThreads, ARealtimeSetterNeverWaitsAllocatesOrSendsAndTargetsEndAtTheLatestValue)
{
    vantor::test::TestMainController mc;
    auto manager = GlobalRoutingManager::getOrCreate (&mc);

    juce::DatagramSocket peerIn (false), peerOut (false);
    ASSERT_TRUE (peerIn.bindToPort (0, "127.0.0.1"));
    ASSERT_TRUE (peerOut.bindToPort (0, "127.0.0.1"));
    ASSERT_TRUE (manager->connectToOSC (new OSCConnectionData (oscSettings ("/d", peerIn.getBoundPort()))));

    // Held here too: the clean-up may drop a slot while nothing is connected.
    const std::array<GlobalRoutingManager::SlotBase::Ptr, 4> held {
        manager->getOrCreateSlot ("/rt", SlotType::Cable),   // with an OSC output
        manager->getOrCreateSlot ("plain", SlotType::Cable),
        manager->getOrCreateSlot ("/osc", SlotType::Cable),  // set by the receive thread
        manager->getOrCreateSlot ("sig", SlotType::Signal)
    };

    auto& rtCable = asCable (held[0]);
    auto& plainCable = asCable (held[1]);
    auto& oscCable = asCable (held[2]);
    auto& signal = asSignal (held[3]);

    SilentNode sender ("sender"), receiverA ("a"), receiverB ("b");
    ASSERT_TRUE (signal.setSendNode (&sender, { 48000.0, 256, 2, nullptr }).wasOk());

    std::array<LatestTarget, 6> targets;
    std::array<LatestTarget, 2> oscTargets;

    for (auto& t : oscTargets)
        oscCable.registerTarget (&t);

    std::atomic<bool> othersDone { false };
    std::atomic<int> workersDone { 0 }, rtRounds { 0 }, badEventReads { 0 };
    std::atomic<int> heapCalls { -1 }, sends { -1 };
    std::atomic<double> lastSet { -1.0 };
    const vantor::test::Deadline deadline (120000);
    vantor::test::StartGate gate;

    std::thread realtime ([&]
    {
        std::vector<float> left (256), right (256);
        float* channels[] = { left.data(), right.data() };
        ProcessData block { channels, nullptr, 256, 0, 2 };

        auto round = [&] (int i)
        {
            const auto v = (double) (i % 1000) / 1000.0;
            rtCable.setValue (nullptr, v);
            plainCable.setValue (nullptr, v);
            lastSet.store (v);

            const auto eventId = (juce::uint16) (1 + i % 2047);
            const auto slot = i % 16;
            manager->eventData.write (eventId, slot, eventId * 16.0 + slot, juce::dontSendNotification);

            signal.push (block, 0.5f);
            signal.pull (block, 0.5f, i * 64);
        };

        round (0); // first calls of the thread (its id, thread-local state) go uncounted

        gate.arriveAndWait();

        const auto heapBefore = vantor::test::getHeapOperationCount();
        const auto sendsBefore = countedSends.load();

        {
            vantor::test::ScopedCounting counting;

            for (int i = 1; ! deadline.hasPassed() && (i < 2000 || ! othersDone.load()); ++i)
            {
                round (i);
                rtRounds.store (i);
            }
        }

        heapCalls.store (vantor::test::getHeapOperationCount() - heapBefore);
        sends.store (countedSends.load() - sendsBefore);
    });

    std::thread registrar ([&]
    {
        gate.arriveAndWait();

        for (int i = 0; i < 300 && ! deadline.hasPassed(); ++i)
        {
            auto& t = targets[(size_t) (i % (int) targets.size())];
            auto& cable = (i & 1) ? rtCable : plainCable;
            cable.registerTarget (&t);

            if (i % 3 == 0)
                cable.unregisterTarget (&t);

            oscCable.unregisterTarget (&oscTargets[(size_t) (i & 1)]);
            oscCable.registerTarget (&oscTargets[(size_t) (i & 1)]);
        }

        // Every target ends registered with both cables.
        for (auto& t : targets)
        {
            rtCable.registerTarget (&t);
            plainCable.registerTarget (&t);
        }

        workersDone.fetch_add (1);
    });

    std::thread slots ([&]
    {
        gate.arriveAndWait();

        for (int i = 0; i < 120 && ! deadline.hasPassed(); ++i)
        {
            manager->getOrCreateSlot ("/temp" + juce::String (i % 7), SlotType::Cable);
            manager->getOrCreateSlot ("temp" + juce::String (i % 5), SlotType::Signal);
            manager->removeUnconnectedSlots ((i & 1) ? SlotType::Cable : SlotType::Signal);
            manager->getIdList (SlotType::Cable);

            // The signal's sender changes its block size; receivers come and go.
            signal.setSendNode (&sender, { 48000.0, (i & 1) ? 512 : 256, 2, nullptr });
            signal.addReceiver ((i & 1) ? &receiverA : &receiverB, { 48000.0, 256, 2, nullptr });
            signal.removeReceiver ((i & 1) ? &receiverB : &receiverA);
            signal.cleanup();

            // Readers accept only values written for their event.
            for (int e = 1; e < 2048; e += 97)
                for (int s = 0; s < 16; s += 5)
                    if (auto v = manager->eventData.read ((juce::uint16) e, s); v.has_value() && *v != e * 16.0 + s)
                        badEventReads.fetch_add (1);

            if (i % 40 == 20)
                manager->connectToOSC (new OSCConnectionData (oscSettings (i % 80 == 20 ? "/e" : "/d", peerIn.getBoundPort())));
        }

        workersDone.fetch_add (1);
    });

    std::thread oscPeer ([&]
    {
        juce::OSCSender peer;
        peer.connectToSocket (peerOut, "127.0.0.1", manager->getOSCReceiverPort());
        gate.arriveAndWait();

        for (int i = 0; i < 300 && ! deadline.hasPassed(); ++i)
        {
            const auto port = manager->getOSCReceiverPort();

            if (port > 0)
            {
                peer.sendToIPAddress ("127.0.0.1", port, juce::OSCMessage (juce::OSCAddressPattern ("/d/osc"), (float) (i % 10) / 10.0f));
                peer.sendToIPAddress ("127.0.0.1", port, juce::OSCMessage (juce::OSCAddressPattern ("/e/osc"), (float) (i % 10) / 10.0f));
            }

            std::this_thread::yield();
        }

        workersDone.fetch_add (1);
    });

    if (CORVANE_COUNTING_HOOKS)
    {
        // The hooks see a send of a counting thread.
        const auto before = countedSends.load();
        {
            vantor::test::ScopedCounting counting;
            peerOut.write ("127.0.0.1", peerIn.getBoundPort(), "x", 1);
        }
        EXPECT_GT (countedSends.load(), before);
    }

    ASSERT_TRUE (gate.openWhenArrived (4));

    // The message thread ticks meanwhile (the OSC output goes out there).
    const bool finished = vantor::test::pumpUntil ([&] { return workersDone.load() == 3; }, 120000);
    othersDone.store (true);

    realtime.join();
    registrar.join();
    slots.join();
    oscPeer.join();

    ASSERT_TRUE (finished) << "the workers did not finish in time";
    EXPECT_GE (rtRounds.load(), 1999);
    EXPECT_EQ (badEventReads.load(), 0);

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls.load(), 0) << "the setting thread allocated";
        EXPECT_EQ (sends.load(), 0) << "the setting thread sent on a socket";
    }

    for (auto& t : targets)
        EXPECT_EQ (t.latest.load(), lastSet.load());

    EXPECT_EQ (rtCable.getValue(), lastSet.load());

    // The receive thread is the only setter of /osc; messages still on
    // their way may change it meanwhile.
    EXPECT_TRUE (vantor::test::waitFor ([&]
    {
        const auto v = oscCable.getValue();
        return oscTargets[0].latest.load() == v && oscTargets[1].latest.load() == v;
    }, 10000));

    for (auto& t : oscTargets)
        oscCable.unregisterTarget (&t);

    for (auto& t : targets)
    {
        rtCable.unregisterTarget (&t);
        plainCable.unregisterTarget (&t);
    }

    manager->connectToOSC (nullptr);
}

// A connection of a compiled network being changed on another thread holds
// the run-time targets' list: a setter neither waits nor sends to that list
// (the other targets hear it), and the writer sends the latest value to it
// on leaving.
TEST (GlobalRoutingThreads, ASetterMeetingAConnectionChangeReturnsAtOnceAndTheWriterSendsTheLatestValue)
{
    OneCable one;
    auto& cable = one.cable;

    struct External : public vantor::runtime_target::target_base
    {
        void onValue (double v) override
        {
            latest.store (v);
            calls.fetch_add (1);
        }

        std::atomic<double> latest { -1.0 };
        std::atomic<int> calls { 0 };
    } external;

    LatestTarget target;
    cable.registerTarget (&target);
    auto connection = cable.createConnection();
    ASSERT_TRUE (connection.connect (&external));
    const auto callsBefore = external.calls.load();

    std::atomic<bool> holding { false }, release { false }, released { false };

    std::thread writer ([&]
    {
        cable.withRuntimeTargetsLocked ([&]
        {
            holding.store (true);
            vantor::test::waitFor ([&] { return release.load(); }, 30000);
        });

        released.store (true);
    });

    ASSERT_TRUE (vantor::test::waitFor ([&] { return holding.load(); })) << "the writer did not take the lock";

    cable.setValue (nullptr, 0.3);
    cable.setValue (nullptr, 0.6);

    // Both calls returned while the write scope was held; the plain target
    // heard them, the run-time targets did not.
    EXPECT_FALSE (released.load());
    EXPECT_EQ (target.latest.load(), 0.6);
    EXPECT_EQ (external.calls.load(), callsBefore);
    EXPECT_EQ (cable.getValue(), 0.6);

    release.store (true);
    writer.join();

    EXPECT_EQ (external.latest.load(), 0.6) << "the writer sent the latest value on leaving";
    EXPECT_TRUE (connection.disconnect (&external));
    cable.unregisterTarget (&target);
}

// A target registered while another thread's walk is under way: that walk
// does not reach it, the registration gives it the current value, and a
// later value reaches it; the older walk's end sends the latest again, so
// every target ends at the cable's value.
TEST (GlobalRoutingThreads, ATargetRegisteredDuringAWalkEndsAtTheLatestValue)
{
    OneCable one;
    auto& cable = one.cable;

    GatedTarget gated;
    LatestTarget late;
    cable.registerTarget (&gated);

    HeldSetter slow (cable, gated);
    ASSERT_TRUE (slow.reachedTheTarget()) << "the first walk did not reach its target";

    cable.registerTarget (&late);
    EXPECT_EQ (late.latest.load(), 0.3) << "the current value at registration";
    EXPECT_EQ (late.calls.load(), 1);

    cable.setValue (nullptr, 0.7);
    EXPECT_EQ (late.latest.load(), 0.7);

    slow.release();

    EXPECT_EQ (gated.latest.load(), 0.7);
    EXPECT_EQ (late.latest.load(), 0.7);

    cable.unregisterTarget (&late);
    cable.unregisterTarget (&gated);
}

TEST (GlobalRoutingThreads, TheTargetListWaitsForARoomInAFullWalkersTableInsteadOfComingBackEmpty)
{
    OneCable one;
    auto& cable = one.cable;

    // Every setter's walk stays in the target until opened: together they
    // take every place of the walkers' table.
    GatedTarget gated;
    cable.registerTarget (&gated);

    constexpr int numSetters = 16;
    std::vector<std::thread> setters;

    for (int i = 0; i < numSetters; ++i)
        setters.emplace_back ([&] { cable.setValue (nullptr, GatedTarget::heldValue); });

    const auto allWalking = vantor::test::waitFor ([&] { return gated.arrived.load() == numSetters; });

    std::atomic<bool> listed { false };
    juce::Array<juce::WeakReference<GlobalRoutingManager::SelectableTargetBase>> list;
    std::thread reader ([&] { list = cable.getTargetList(); listed.store (true); });

    // The reader finds no room while the setters walk; the walks end.
    vantor::test::sleepUntil ([&] { return listed.load(); }, 100);
    gated.open.store (true);

    for (auto& t : setters)
        t.join();

    const auto readerDone = vantor::test::waitFor ([&] { return listed.load(); });
    ASSERT_TRUE (readerDone) << "the target list did not return once the walks had ended";
    reader.join();

    EXPECT_TRUE (allWalking) << "not every setter reached the target";
    ASSERT_EQ (list.size(), 1) << "a full walkers' table read as a cable without targets";
    EXPECT_EQ (list[0].get(), &gated);

    cable.unregisterTarget (&gated);
}

TEST (GlobalRoutingThreads, ASetterOvertakenByANewerValueSendsTheLatestAgain)
{
    OneCable one;
    auto& cable = one.cable;

    // Holds the walk that delivers 0.3 until the test lets it go.
    GatedTarget target;
    cable.registerTarget (&target);

    HeldSetter slow (cable, target);
    ASSERT_TRUE (slow.reachedTheTarget()) << "the first walk did not reach the target";

    // A newer value walks past the held one and arrives first.
    cable.setValue (nullptr, 0.7);
    EXPECT_EQ (target.latest.load(), 0.7);

    slow.release();

    EXPECT_EQ (cable.getValue(), 0.7);
    EXPECT_EQ (target.latest.load(), 0.7) << "the older walk left the target behind the cable";

    cable.unregisterTarget (&target);
}

TEST (GlobalRoutingThreads, ThreadsAskingForTheManagerAtOnceGetTheSameOne)
{
    for (int round = 0; round < 20; ++round)
    {
        vantor::test::TestMainController mc;
        std::array<GlobalRoutingManager::Ptr, 4> got;
        std::vector<std::thread> threads;
        vantor::test::StartGate gate;

        for (size_t i = 0; i < got.size(); ++i)
            threads.emplace_back ([&, i]
            {
                gate.arriveAndWait();
                got[i] = GlobalRoutingManager::getOrCreate (&mc);
            });

        ASSERT_TRUE (gate.openWhenArrived ((int) got.size()));

        for (auto& t : threads)
            t.join();

        for (auto& m : got)
            EXPECT_EQ (m.get(), got[0].get());

        EXPECT_EQ (mc.getSecondObject(), got[0].get());
    }
}

} // namespace
} // namespace nodalis::routing
