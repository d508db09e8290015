// What deleting a module does to the modules in its chains: they leave the
// chains at once and are deleted later by the controller (at once while the
// controller itself goes).

#include "tests/core/tree/effects/EffectTestSupport.h"
#include "tests/core/tree/midi/MidiTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include "core/tree/midi/MidiProcessorChain.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

struct ChainModules
{
    explicit ChainModules (SineSynth& s)
    {
        auto& mc = *s.getMainController();

        modules.push_back (&s.addHoldEnvelope());
        modules.push_back (new TestMidiProcessor (&mc, "Midi"));
        s.getMidiProcessorChain()->getHandler()->add (modules.back(), nullptr);
        modules.push_back (new TestMasterEffect (&mc, "Fx"));
        s.getEffectChain()->getHandler()->add (modules.back(), nullptr);

        for (auto* m : modules)
            weak.push_back (m);
    }

    int numAlive() const
    {
        int n = 0;

        for (const auto& w : weak)
            n += w.get() != nullptr ? 1 : 0;

        return n;
    }

    std::vector<Processor*> modules;
    std::vector<juce::WeakReference<Processor>> weak;
};

TEST (ChainTeardownThreads, TheModulesOfADeletedGeneratorLeaveAtOnceAndGoLater)
{
    TreeTestController mc;
    auto synth = std::make_unique<SineSynth> (&mc, "Sine", 4);
    ChainModules chains (*synth);
    synth->setLiveRecursive (true);

    for (auto* m : chains.modules)
        ASSERT_TRUE (m->isOnAir());

    // A loading thread deletes the generator: the modules leave its chains
    // there and are deleted on the message thread afterwards.
    std::thread loader ([&] { synth.reset(); });
    loader.join();

    ASSERT_EQ (chains.numAlive(), 3);

    for (auto* m : chains.modules)
    {
        EXPECT_FALSE (m->isOnAir()) << m->getId();
        EXPECT_TRUE (m->isPendingDelete()) << m->getId();
        EXPECT_EQ (m->getParentProcessor (false), nullptr) << m->getId();
    }

    EXPECT_TRUE (pumpUntil ([&] { return chains.numAlive() == 0; }));
}

TEST (ChainTeardown, WhileTheControllerGoesTheModulesGoAtOnce)
{
    TreeTestController mc;
    auto synth = std::make_unique<SineSynth> (&mc, "Sine", 4);
    ChainModules chains (*synth);

    mc.setDeletionPending();
    synth.reset();

    EXPECT_EQ (chains.numAlive(), 0);
}

} // namespace
} // namespace vantor::test
