/*
 * Exercises the global modulator container from several threads at once. The first test renders
 * notes on one thread while another connects and disconnects cables, with atomics carrying the
 * stop flag and the block count between them. The second test makes one thread hold the tree's
 * iterator lock while another searches for the container, and a probing container records the
 * state of the lock during the walk. Events and atomic flags fix the order of the steps, and
 * timeouts bound the waits.
 */
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "frontend/threads/LockHelpers.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using Cable = nodalis::routing::GlobalRoutingManager::Cable;

struct CountingTarget : public nodalis::routing::GlobalRoutingManager::CableTargetBase
{
    // Runs on the rendering thread, so the counter is atomic; relaxed order is enough because no
    // other data is published through it. A NaN fails both comparisons and is not counted.
    void sendValue (double v) override
    {
        if (v >= 0.0 && v <= 1.0)
            received.fetch_add (1, std::memory_order_relaxed);
    }

    juce::Path getTargetIcon() const override { return {}; }
    juce::String getTargetId() const override { return "counter"; }

    std::atomic<int> received { 0 };
};

// A script thread connects and disconnects cables of all three kinds while
// the audio thread renders notes through the container: the lists change
// under the write lock while every block reads them.
TEST (GlobalModulatorContainerThreads, CablesChangeWhileTheContainerRenders)
{
    GlobalModulatorRig rig;
    auto* velocity = rig.addToContainer<Modulator> ("Velocity", "Velocity");
    auto* lfo = rig.addToContainer<Modulator> ("LFO", "LFO");
    auto* env = rig.addToContainer<Modulator> ("SimpleEnvelope", "Env");
    ASSERT_TRUE (velocity != nullptr && lfo != nullptr && env != nullptr);
    rig.prepare (256);

    Cable::Ptr cables[] = { new Cable ("a"), new Cable ("b"), new Cable ("c") };
    CountingTarget target;

    for (auto& c : cables)
        c->registerTarget (&target);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
                       {
                           // Ends the loop even if done is never set.
                           const Deadline deadline (30000);
                           std::uint16_t id = 1;

                           while (! done.load() && ! deadline.hasPassed())
                           {
                               const auto note = 60 + (id % 12);
                               // Note-on and note-off share the event id and fall in the same
                               // block, so voices keep starting and being released. Id 1 plays
                               // note 61, id 12 plays note 60.
                               rig.render (256, { noteOnAt (note, id, 0), noteOffAt (note, id, 128) });
                               ++id;
                               blocks.fetch_add (1);
                           }
                       });

    // Changes begin only once blocks are being rendered, so that the two threads really overlap.
    ASSERT_TRUE (waitFor ([&] { return blocks.load() > 0; })) << "the audio thread rendered no block";

    Modulator* modulators[] = { velocity, lfo, env };

    for (int i = 0; i < 3000; ++i)
    {
        auto* m = modulators[i % 3];
        auto& cable = cables[(i / 3) % 3];
        // Steps 0 to 8 connect all nine pairs of modulator and cable, steps 9 to 17 disconnect
        // them in the same order, and so on. Step 10, for example, takes the LFO and cable a and
        // undoes step 1.
        rig.container->connectToGlobalCable (m, cable, (i / 9) % 2 == 0);
    }

    const auto blocksWhileChanging = blocks.load();
    done.store (true);
    audio.join();

    EXPECT_GT (blocksWhileChanging, 0);

    // The target is a local destroyed before the cables, so they must drop it first; the audio
    // thread has been joined and can no longer send to it.
    for (auto& c : cables)
        c->unregisterTarget (&target);
}

} // namespace
} // namespace vantor::test

namespace vantor::test
{
namespace
{

// A container that, while probing is on, looks from another thread whether
// the tree's iterator lock is free each time a walk asks for its children.
class ProbeContainer : public GlobalModulatorContainer
{
public:
    ProbeContainer (MainController* mc, const juce::String& id) : GlobalModulatorContainer (mc, id, 4), controller (mc) {}

    int getNumChildProcessors() const override
    {
        // The lock is re-entrant, so a try from the walking thread itself would succeed even while
        // it holds the lock; only another thread can tell.
        if (probing.load())
            ++(iteratorLockIsFreeForAnotherThread (controller) ? seenFree : seenHeld);

        return GlobalModulatorContainer::getNumChildProcessors();
    }

    MainController* const controller;
    std::atomic<bool> probing { false };
    // Mutable because the const child count query updates them.
    mutable std::atomic<int> seenFree { 0 }, seenHeld { 0 };
};

// The search collects the live tree under the iterator lock: it waits while
// another thread holds the lock, holds it itself while it collects, and has
// let it go when it answers.
TEST (GlobalModulatorContainerThreads, TheSearchHoldsTheIteratorLockOnlyWhileItCollects)
{
    RootTestController mc;
    mc.addSine ("Sine");
    auto* probe = new ProbeContainer (&mc, "Probe");
    mc.getRoot().getHandler()->add (probe, nullptr);
    mc.getRoot().getHandler()->add (new GlobalModulatorContainer (&mc, "Second", 4), nullptr);
    mc.getRoot().setLiveRecursive (true);

    auto& lock = LockHelpers::getLock (&mc, LockHelpers::Type::IteratorLock);
    juce::WaitableEvent holding, letGo, searchStarted;
    std::atomic<GlobalModulatorContainer*> found { nullptr };
    std::atomic<bool> answered { false };

    std::thread holder ([&]
    {
        const juce::ScopedLock sl (lock);
        // Signalled after the lock is taken, so whoever wakes from this event knows the lock is
        // held.
        holding.signal();
        letGo.wait (20000);
    });

    ASSERT_TRUE (holding.wait (10000)) << "the holder thread taking the iterator lock";
    // Switched on only now, so walks made while the tree was built are not counted.
    probe->probing = true;

    std::thread searcher ([&]
    {
        searchStarted.signal();
        // Stored before answered is set, so a thread that sees answered as true also sees the
        // result.
        found = mc.getRoot().findGlobalModulatorContainer();
        answered = true;
    });

    ASSERT_TRUE (searchStarted.wait (10000)) << "the search thread starting";
    // The start signal comes before the search call, so this gives the search time to reach the
    // lock.
    juce::Thread::sleep (50);
    EXPECT_FALSE (answered.load()) << "the search answered while another thread held the iterator lock";
    // Both counters are summed because a walk that ignored the lock would still find it held, by
    // the holder thread, and count as seenHeld.
    EXPECT_EQ (probe->seenFree + probe->seenHeld, 0) << "the search collected without the lock";

    letGo.signal();
    holder.join();

    const Deadline deadline (20000);

    while (! answered.load() && ! deadline.hasPassed())
        juce::Thread::sleep (1);

    ASSERT_TRUE (answered.load()) << "the search answering once the lock was free";
    searcher.join();
    probe->probing = false;

    // The probe was added before Second, so it is the first container in order.
    EXPECT_EQ (found.load(), probe);
    // Nothing was counted before the holder let go, so these counts come from the search's own
    // hold on the lock.
    EXPECT_GT (probe->seenHeld.load(), 0) << "the collection ran under the lock";
    EXPECT_EQ (probe->seenFree.load(), 0);

    // Answered with the lock free again.
    EXPECT_TRUE (iteratorLockIsFreeForAnotherThread (&mc));

    mc.getRoot().setLiveRecursive (false);
}

} // namespace
} // namespace vantor::test
