#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/threads/LockHelpers.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

// The tree under the test root:
//   Master Chain
//     Synth A (TestSynth)          Synth A Gain (its gain chain)
//                                    LFO, Env
//     Box (TestChain)
//       LFO2, Synth B (TestSynth)    Synth B Gain
//                                       LFO-3
//       Other
struct TreeTraversal : public ::testing::Test
{
    TreeTraversal()
    {
        auto& root = mc.getRoot();

        synthA = new TestSynth (&mc, "Synth A");
        root.getHandler()->add (synthA, nullptr);
        lfo = addModule (synthA->getGainChain(), "LFO");
        env = addModule (synthA->getGainChain(), "Env");

        box = new TestChain (&mc, "Box", 0);
        root.getHandler()->add (box, nullptr);
        addModule (*box, "LFO2");
        synthB = new TestSynth (&mc, "Synth B");
        box->getHandler()->add (synthB, nullptr);
        lfo3 = addModule (synthB->getGainChain(), "LFO-3");
        other = addModule (*box, "Other");
    }

    static TestModule* addModule (Chain& chain, const juce::String& id)
    {
        auto* m = new TestModule (chain.getParentProcessor()->getMainController(), id);
        chain.getHandler()->add (m, nullptr);
        return m;
    }

    static juce::StringArray idsOf (Processor::Iterator<Processor>& iter)
    {
        juce::StringArray ids;

        while (auto* p = iter.getNextProcessor())
            ids.add (p->getId());

        return ids;
    }

    TreeTestController mc;
    TestSynth* synthA = nullptr;
    TestSynth* synthB = nullptr;
    TestChain* box = nullptr;
    TestModule *lfo = nullptr, *env = nullptr, *lfo3 = nullptr, *other = nullptr;
};

TEST_F (TreeTraversal, TheIteratorWalksInPreOrderAndSkipsDeletedModules)
{
    Processor::Iterator<Processor> all (&mc.getRoot());
    EXPECT_EQ (idsOf (all), (juce::StringArray { "Master Chain", "Synth A", "Synth A Gain", "LFO", "Env", "Box",
                                                  "LFO2", "Synth B", "Synth B Gain", "LFO-3", "Other" }));

    Processor::Iterator<Processor> snapshot (box);
    EXPECT_EQ (snapshot.getNumProcessors(), 6);

    // Deleted after the snapshot: skipped, with its subtree.
    box->getHandler()->remove (synthB, true);
    EXPECT_EQ (idsOf (snapshot), (juce::StringArray { "Box", "LFO2", "Other" }));
    EXPECT_EQ (snapshot.getNextProcessor(), nullptr);
}

TEST_F (TreeTraversal, TypedIteratorsReturnOnlyTheirTypeButDescendThroughOthers)
{
    Processor::Iterator<ModulatorSynth> synths (&mc.getRoot());
    EXPECT_EQ (synths.getNextProcessor(), &mc.getRoot());
    EXPECT_EQ (synths.getNextProcessor(), synthA);
    EXPECT_EQ (synths.getNextProcessor(), synthB);
    EXPECT_EQ (synths.getNextProcessor(), nullptr);

    ProcessorIterator<TestModule> modules (box);
    juce::StringArray ids;

    while (auto* m = modules.getNextProcessor())
        ids.add (m->getId());

    EXPECT_EQ (ids, (juce::StringArray { "LFO2", "LFO-3", "Other" }));

    EXPECT_EQ (ProcessorHelpers::getFirstProcessorWithType<TestSynth> (&mc.getRoot()), synthA);
    EXPECT_EQ (ProcessorHelpers::getFirstProcessorWithType<TestSynth> (other), nullptr);
    EXPECT_EQ (ProcessorHelpers::getFirstProcessorWithType<TestSynth> (nullptr), nullptr);
}

// A module that, whenever a walk asks for its children, looks from another
// thread whether the tree lock could be taken at that moment.
class LockProbe : public TestModule
{
public:
    LockProbe (MainController* mc, const juce::String& id) : TestModule (mc, id), controller (mc) {}

    int getNumChildProcessors() const override
    {
        ++(iteratorLockIsFreeForAnotherThread (controller) ? seenFree : seenHeld);
        return 0;
    }

    void clear() { seenFree = seenHeld = 0; }

    MainController* const controller;
    mutable std::atomic<int> seenFree { 0 }, seenHeld { 0 };
};

using TreeTraversalThreads = TreeTraversal;

TEST_F (TreeTraversalThreads, LookupsLockTheTreeOnlyWhileItIsLive)
{
    auto* probe = new LockProbe (&mc, "Probe");
    box->getHandler()->add (probe, nullptr);

    const std::pair<const char*, std::function<void()>> lookups[] = {
        { "by id", [&] { EXPECT_EQ (Processor::findProcessorWithId (&mc.getRoot(), "Missing"), nullptr); } },
        { "by type", [&] { EXPECT_EQ (ProcessorHelpers::getFirstProcessorWithType<LockProbe> (box), probe); } },
    };

    // Another thread holds the iterator lock until it is told to let go: a
    // tree that is not live is walked all the same.
    {
        juce::WaitableEvent holding, letGo;
        std::atomic<bool> released { false };

        std::thread holder ([&]
                            {
                                juce::ScopedLock sl (LockHelpers::getLock (&mc, LockHelpers::Type::IteratorLock));
                                holding.signal();
                                letGo.wait (10000);
                                released = true;
                            });

        ASSERT_TRUE (holding.wait (5000));

        for (const auto& [name, lookup] : lookups)
            lookup();

        EXPECT_EQ (other->findParentProcessor (false), box);
        EXPECT_FALSE (released.load());

        letGo.signal();
        holder.join();
    }

    // Not live: the walks leave the lock free; live: they hold it while they
    // walk, so no other thread can change the tree under them.
    for (const bool live : { false, true })
    {
        mc.getRoot().setLiveRecursive (live);
        EXPECT_EQ (probe->isOnAir(), live);

        for (const auto& [name, lookup] : lookups)
        {
            probe->clear();
            lookup();
            EXPECT_GT (probe->seenFree + probe->seenHeld, 0) << name << ": the walk visits the probe";
            EXPECT_EQ (probe->seenHeld > 0, live) << name << (live ? " (live)" : " (not live)");
            EXPECT_EQ (probe->seenFree > 0, ! live) << name << (live ? " (live)" : " (not live)");
        }
    }

    mc.getRoot().setLiveRecursive (false);
}

TEST_F (TreeTraversal, FindProcessorWithId)
{
    struct Case
    {
        const char* id;
        Processor* expected;
    };

    for (auto c : { Case { "Master Chain", &mc.getRoot() },
                    Case { "LFO-3", lfo3 },
                    Case { "Synth B Gain", &synthB->getGainChain() },
                    Case { "lfo", nullptr },
                    Case { "LFO ", nullptr },
                    Case { "", nullptr } })
        EXPECT_EQ (Processor::findProcessorWithId (&mc.getRoot(), c.id), c.expected) << c.id;

    // An id used twice: the one met first in pre-order.
    other->setId ("Env");
    EXPECT_EQ (Processor::findProcessorWithId (&mc.getRoot(), "Env"), env);
    EXPECT_EQ (Processor::findProcessorWithId (box, "Env"), other);

    // The root itself when it has the id; null without a root.
    EXPECT_EQ (Processor::findProcessorWithId (box, "Box"), box);
    EXPECT_EQ (Processor::findProcessorWithId (nullptr, "Box"), nullptr);
}

TEST_F (TreeTraversal, ParentsAndOwningSoundGenerators)
{
    // Parent links set by the handlers.
    EXPECT_EQ (lfo->getParentProcessor (false), &synthA->getGainChain());
    EXPECT_EQ (lfo->getParentProcessor (true), synthA);
    EXPECT_EQ (lfo3->getParentProcessor (true), synthB);
    EXPECT_EQ (synthB->getParentProcessor (false), box);
    EXPECT_EQ (synthB->getParentProcessor (true), &mc.getRoot());
    EXPECT_EQ (mc.getRoot().getParentProcessor (true), nullptr);

    EXPECT_EQ (mc.getRoot().findParentProcessor (false), nullptr);
    EXPECT_EQ (mc.getRoot().findParentProcessor (true), nullptr);
    EXPECT_EQ (lfo->findParentProcessor (false), &synthA->getGainChain());
    EXPECT_EQ (other->findParentProcessor (true), &mc.getRoot());
}

TEST_F (TreeTraversal, ParentsAreFoundByWalkingTheTreeWhenNoLinkIsStored)
{
    // Cut the stored links (a module restored into a tree before its parent
    // was set): the walk finds them.
    for (Processor* p : { static_cast<Processor*> (lfo3), static_cast<Processor*> (synthB), static_cast<Processor*> (other) })
        p->setParentProcessor (nullptr);

    EXPECT_EQ (lfo3->findParentProcessor (false), &synthB->getGainChain());
    EXPECT_EQ (other->findParentProcessor (false), box);

    // A module that is no sound generator: the last generator before it.
    EXPECT_EQ (other->findParentProcessor (true), synthB);

    // A sound generator: the container whose handler lists it.
    EXPECT_EQ (synthB->findParentProcessor (true), box);

    // Not in the tree at all.
    TestModule stray (&mc, "Stray");
    EXPECT_EQ (stray.findParentProcessor (false), nullptr);
}

TEST_F (TreeTraversal, SetParentProcessorRelinksTheWholeSubtree)
{
    synthB->getGainChain().setParentProcessor (nullptr);
    lfo3->setParentProcessor (nullptr);

    box->setParentProcessor (&mc.getRoot());
    EXPECT_EQ (synthB->getGainChain().getParentProcessor (false), synthB);
    EXPECT_EQ (lfo3->getParentProcessor (false), &synthB->getGainChain());
}

TEST_F (TreeTraversal, LiveFlagsAndPendingDeletionReachTheWholeSubtree)
{
    box->setLiveRecursive (true);
    EXPECT_TRUE (lfo3->isOnAir());
    EXPECT_TRUE (other->isOnAir());
    EXPECT_FALSE (synthA->isOnAir());

    box->setPendingDeleteRecursive (true);
    EXPECT_TRUE (lfo3->isPendingDelete());
    EXPECT_FALSE (lfo->isPendingDelete());
}

TEST_F (TreeTraversal, ConstrainersReachEveryModulatorChainBelow)
{
    struct RefuseAll : public FactoryType::Constrainer
    {
        bool isAllowed (const juce::Identifier&) const override { return false; }
        juce::String getDescription() const override { return "nothing"; }
    } constrainer;

    // Synth A's gain chain lists modulators; inside it sits a module with a
    // modulator chain of its own. Synth B's gain chain lists test types.
    auto& gain = synthA->getGainChain();
    gain.setFactoryType (new ModulatorChainFactoryType (8, 0, &gain));
    auto* nested = new TestSynth (&mc, "Nested");
    nested->getGainChain().setFactoryType (new ModulatorChainFactoryType (8, 0, &nested->getGainChain()));
    gain.getHandler()->add (nested, nullptr);

    synthA->setConstrainerForAllInternalChains (&constrainer);
    synthB->setConstrainerForAllInternalChains (&constrainer);

    EXPECT_EQ (gain.getFactoryType()->getConstrainer(), &constrainer);
    EXPECT_EQ (nested->getGainChain().getFactoryType()->getConstrainer(), &constrainer);
    EXPECT_EQ (gain.getFactoryType()->getNumAllowedTypes(), 0);
    EXPECT_EQ (synthB->getGainChain().getFactoryType()->getConstrainer(), nullptr);

    // Not handed over: the factories give it back untouched when they go.
    gain.setFactoryType (new ModulatorChainFactoryType (8, 0, &gain));
    EXPECT_EQ (constrainer.getDescription(), "nothing");
}

//==============================================================================
TEST (ModuleNames, BaseNamesDropTrailingDigitsAndTheirDash)
{
    struct Case
    {
        const char* id;
        const char* base;
    };

    for (auto c : { Case { "LFO", "LFO" }, Case { "LFO2", "LFO" }, Case { "LFO-3", "LFO" }, Case { "LFO12", "LFO" },
                    Case { "Osc0A", "Osc0A" }, Case { "Osc-", "Osc-" }, Case { "Osc--4", "Osc-" },
                    Case { "Osc 4", "Osc " }, Case { "42", "" }, Case { "", "" } })
        EXPECT_EQ (Processor::getBaseName (c.id), juce::String (c.base)) << c.id;
}

TEST_F (TreeTraversal, CountingSameNamedModules)
{
    // LFO, LFO2, LFO-3 and Other in the tree.
    EXPECT_EQ (Processor::countSameNamedModules (&mc.getRoot(), nullptr, "LFO"), 3);
    EXPECT_EQ (Processor::countSameNamedModules (&mc.getRoot(), nullptr, "Other"), 1);
    EXPECT_EQ (Processor::countSameNamedModules (&mc.getRoot(), nullptr, "Osc"), 0);

    // The walk ends after the stop module.
    EXPECT_EQ (Processor::countSameNamedModules (&mc.getRoot(), lfo, "LFO"), 1);
    EXPECT_EQ (Processor::countSameNamedModules (&mc.getRoot(), synthB, "LFO"), 2);
    EXPECT_EQ (Processor::countSameNamedModules (box, nullptr, "LFO"), 2);
}

//==============================================================================
struct RecordingHandlerListener : public Chain::Handler::Listener
{
    void processorChanged (Chain::Handler::EventType t, Processor* p) override { events.push_back ({ t, p }); }
    std::vector<std::pair<Chain::Handler::EventType, Processor*>> events;
};

TEST_F (TreeTraversal, HandlerListenersAreHeldOnceAndRemovedWhole)
{
    auto* handler = box->getHandler();
    RecordingHandlerListener l;

    handler->addListener (&l);
    handler->addListener (&l);
    EXPECT_EQ (handler->getNumListeners(), 1);

    auto* added = addModule (*box, "New");
    box->getHandler()->remove (added, true);

    ASSERT_EQ (l.events.size(), 2u);
    EXPECT_EQ (l.events[0].first, Chain::Handler::ProcessorAdded);
    EXPECT_EQ (l.events[0].second, added);
    EXPECT_EQ (l.events[1].first, Chain::Handler::ProcessorRemoved);

    handler->removeListener (&l);
    EXPECT_EQ (handler->getNumListeners(), 0);
    handler->removeListener (&l);
    EXPECT_EQ (handler->getNumListeners(), 0);

    {
        RecordingHandlerListener dead;
        handler->addListener (&dead);
    }

    handler->notifyListeners (Chain::Handler::Cleared, nullptr);
    EXPECT_EQ (l.events.size(), 2u);
}

} // namespace
} // namespace vantor::test
