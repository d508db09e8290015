#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/modulators/GlobalModulatorConstrainers.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using Cable = nodalis::routing::GlobalRoutingManager::Cable;

Cable::Ptr makeCable (const char* id) { return new Cable (id); }

// A cable target that keeps what it received.
struct RecordingTarget : public nodalis::routing::GlobalRoutingManager::CableTargetBase
{
    void sendValue (double v) override
    {
        last = v;
        ++count;
    }

    juce::Path getTargetIcon() const override { return {}; }
    juce::String getTargetId() const override { return "recorder"; }

    double last = -1.0;
    int count = 0;
};

// The root chain's search answers the first container in the iterator's
// order (a module before its children, children in order), null without one.
TEST (GlobalModulatorContainer, TheRootFindsItsFirstContainer)
{
    RootTestController none;
    none.addSine ("Sine");
    EXPECT_EQ (none.getRoot().findGlobalModulatorContainer(), nullptr);

    GlobalModulatorRig rig (false);
    auto& root = rig.mc.getRoot();
    auto* group = new ModulatorSynthChain (&rig.mc, "Group", 4);
    group->setFactoryType (new TestSynthFactory (group));
    root.getHandler()->add (group, nullptr);
    auto* nested = new GlobalModulatorContainer (&rig.mc, "Nested", 4);
    group->getHandler()->add (nested, nullptr);

    // Root: Sine, Global, Group (Nested).
    EXPECT_EQ (root.findGlobalModulatorContainer(), rig.container);
    EXPECT_EQ (group->findGlobalModulatorContainer(), nested);
    EXPECT_EQ (rig.sine->findGlobalModulatorContainer(), nullptr);

    // Gone from the tree: the next one in order.
    root.getHandler()->remove (rig.container, true);
    EXPECT_EQ (root.findGlobalModulatorContainer(), nested);
}

TEST (GlobalModulatorContainer, ChainConstrainersAndSilentVoices)
{
    GlobalModulatorRig rig;
    auto* chain = rig.container->getGlobalModulatorChain();

    EXPECT_EQ (rig.container->getName(), "Global Modulator Container");
    EXPECT_EQ (chain->getId(), "Global Modulators");
    EXPECT_EQ ((int) chain->getMode(), 3);
    EXPECT_EQ (chain->getTableValueConverter() (0.5f), "Not assigned");
    EXPECT_TRUE (rig.container->isChainDisabled (ModulatorSynth::PitchModulationIndex));
    EXPECT_TRUE (rig.container->isChainDisabled (ModulatorSynth::EffectChainIndex));

    // The container admits global modulators; an LFO's chains refuse the
    // envelope variant only.
    auto* f = chain->getFactoryType();
    ASSERT_NE (f->getConstrainer(), nullptr);
    EXPECT_EQ (f->getConstrainer()->getDescription(), "No global modulators");

    for (const auto* type : { "GlobalEnvelopeModulator", "GlobalTimeVariantModulator", "LFO", "Velocity" })
        EXPECT_TRUE (f->isTypeAllowed (type)) << type;

    const NoGlobalEnvelopeConstrainer lfoRule;
    EXPECT_FALSE (lfoRule.isAllowed ("GlobalEnvelopeModulator"));
    EXPECT_TRUE (lfoRule.isAllowed ("GlobalTimeVariantModulator"));
    EXPECT_EQ (lfoRule.getDescription(), "No global modulators");

    auto* lfo = rig.addToContainer<LfoModulator> ("LFO", "LFO");
    ASSERT_NE (lfo, nullptr);
    auto* intensity = lfo->getChildProcessor (0);
    auto* lfoFactory = dynamic_cast<Chain*> (intensity)->getFactoryType();
    EXPECT_FALSE (lfoFactory->isTypeAllowed ("GlobalEnvelopeModulator"));
    EXPECT_TRUE (lfoFactory->isTypeAllowed ("GlobalTimeVariantModulator"));

    // The container alone: a note plays silence.
    rig.mc.getRoot().getHandler()->remove (rig.sine);
    rig.addToContainer ("SimpleEnvelope", "Env");
    rig.prepare();
    const auto out = rig.render (512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (rig.container->getNumActiveVoices(), 1);
}

TEST (GlobalModulatorContainer, VoiceStartValuesPendingThenStoredPerNote)
{
    GlobalModulatorRig rig;
    auto* velocity = rig.addToContainer<VelocityModulator> ("Velocity", "Velocity");
    ASSERT_NE (velocity, nullptr);
    rig.prepare();

    // Before the container's voice starts, the pending value.
    rig.container->getGlobalModulatorChain()->handleVantorEvent (noteOnWithVelocity (60, 100, 1));
    EXPECT_FLOAT_EQ (rig.container->getVoiceStartValue (velocity, 60), 100.0f / 127.0f);

    rig.render (512, { noteOnWithVelocity (60, 100, 1) });
    EXPECT_EQ (velocity->getPendingValue(), -1.0f);
    EXPECT_FLOAT_EQ (rig.container->getVoiceStartValue (velocity, 60), 100.0f / 127.0f);
    EXPECT_EQ (rig.container->getVoiceStartValue (velocity, 61), 0.0f);

    rig.render (512, { noteOnWithVelocity (61, 64, 2) });
    EXPECT_FLOAT_EQ (rig.container->getVoiceStartValue (velocity, 61), 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (rig.container->getVoiceStartValue (velocity, 60), 100.0f / 127.0f);

    // A bypass change in the chain keeps the stored values.
    auto* lfo = rig.addToContainer ("LFO", "LFO");
    rig.render (512, { noteOnWithVelocity (60, 100, 3) });

    for (const bool bypassed : { true, false })
    {
        lfo->setBypassed (bypassed, dispatch::sendNotificationSync);
        EXPECT_FLOAT_EQ (rig.container->getVoiceStartValue (velocity, 60), 100.0f / 127.0f) << bypassed;
    }

    // Outside the notes and for a modulator the container does not hold.
    EXPECT_EQ (rig.container->getVoiceStartValue (velocity, 128), 1.0f);
    EXPECT_EQ (rig.container->getVoiceStartValue (rig.sine, 60), 1.0f);
}

TEST (GlobalModulatorContainer, RecordsFollowTheChainAndTheBlockSize)
{
    GlobalModulatorRig rig;
    auto* lfo = rig.addToContainer ("LFO", "LFO");
    auto* env = rig.addToContainer ("SimpleEnvelope", "Env");

    // Unprepared (block size 0): nothing to read.
    EXPECT_EQ (rig.container->getTimeVariantData (lfo, 0), nullptr);
    EXPECT_EQ (rig.container->getEnvelopeData (env, 0, 0), nullptr);

    rig.prepare (256);
    EXPECT_NE (rig.container->getTimeVariantData (lfo, 0), nullptr);
    EXPECT_NE (rig.container->getEnvelopeData (env, 0, 255), nullptr);
    EXPECT_EQ (rig.container->getTimeVariantData (lfo, 256), nullptr);

    // The envelope buffer has 256 voices; any other index gives no data.
    for (int voice : { 256, 300, -1 })
        EXPECT_EQ (rig.container->getEnvelopeData (env, 0, voice), nullptr) << voice;

    // Kinds do not mix, and a removed modulator leaves no record.
    EXPECT_EQ (rig.container->getTimeVariantData (env, 0), nullptr);
    rig.container->getGlobalModulatorChain()->getHandler()->remove (lfo);
    EXPECT_EQ (rig.container->getTimeVariantData (lfo, 0), nullptr);
}

// The controller deletes a removed module on the message thread once the
// block that began before its mark is over, without holding the audio lock:
// the container must let go of a modulator when it leaves the chain, and
// readers must stop using a source marked for deletion.
TEST (GlobalModulatorContainer, LeavingOrDeletedModulatorsAreNoLongerUsed)
{
    GlobalModulatorRig rig;
    auto* handler = rig.container->getGlobalModulatorChain()->getHandler();
    auto* kept = rig.addToContainer ("LFO", "Kept");
    auto* lfo = rig.addToContainer ("LFO", "LFO");
    auto* reader = rig.addToSine<GlobalTimeVariantModulator> ("GlobalTimeVariantModulator", "GTV");
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->connectToGlobalModulator ("Global:LFO"));
    rig.prepare();
    rig.render (512, { noteOnAt (60, 1, 0) });
    ASSERT_NE (rig.container->getTimeVariantData (lfo, 0), nullptr);

    // Marked for deletion: the reader reads as unconnected.
    lfo->setPendingDeleteRecursive (true);
    EXPECT_EQ (reader->getOriginalModulator(), nullptr);
    EXPECT_EQ (reader->getConnectedContainer(), nullptr);
    lfo->setPendingDeleteRecursive (false);
    EXPECT_EQ (reader->getOriginalModulator(), lfo);

    // Taken out of the chain (kept alive by the caller): no record remains.
    handler->remove (lfo, false);
    EXPECT_EQ (rig.container->getTimeVariantData (lfo, 0), nullptr);
    EXPECT_NE (rig.container->getTimeVariantData (kept, 0), nullptr);
    rig.render (512);
    delete lfo;

    // Cleared: no record of the modulators handed over for deletion.
    handler->clear();
    EXPECT_EQ (rig.container->getTimeVariantData (kept, 0), nullptr);
    rig.render (512);
}

TEST (GlobalModulatorContainer, BypassedLfoGivesOnes)
{
    GlobalModulatorRig rig;
    auto* lfo = rig.addToContainer ("LFO", "LFO");
    lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::dontSendNotification);
    rig.prepare();

    rig.render (512, { noteOnAt (60, 1, 0) });
    rig.warmUp();
    const auto* data = rig.container->getTimeVariantData (lfo, 0);
    ASSERT_NE (data, nullptr);
    EXPECT_LT (juce::FloatVectorOperations::findMinimum (data, 64), 0.99f);

    lfo->setBypassed (true, dispatch::dontSendNotification);
    rig.render (512);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (data[i], 1.0f) << i;
}

TEST (GlobalModulatorContainer, EnvelopesKeepVoicesAndFillTheirVoiceChannel)
{
    GlobalModulatorRig rig;
    rig.prepare();

    // An empty chain: the voice ends in its first block.
    rig.render (512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (rig.container->getNumActiveVoices(), 0);

    auto* env = rig.addToContainer ("SimpleEnvelope", "Env");
    rig.prepare();
    rig.render (512, { noteOnAt (60, 2, 0) });
    EXPECT_EQ (rig.container->getNumActiveVoices(), 1);

    const auto voice = rig.container->getActiveVoices()[0]->getVoiceIndex();
    const auto* data = rig.container->getEnvelopeData (env, 0, voice);
    ASSERT_NE (data, nullptr);
    EXPECT_GT (data[63], 0.5f);

    // Released: the envelope's release ends the voice.
    rig.render (512, { noteOffAt (60, 2, 0) });

    for (int i = 0; i < 20 && rig.container->getNumActiveVoices() > 0; ++i)
        rig.render (512);

    EXPECT_EQ (rig.container->getNumActiveVoices(), 0);
}

TEST (GlobalModulatorContainer, CablePairsAreHeldOnceAndFedByKind)
{
    GlobalModulatorRig rig;
    auto* velocity = rig.addToContainer<Modulator> ("Velocity", "Velocity");
    auto* lfo = rig.addToContainer<Modulator> ("LFO", "LFO");
    lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::dontSendNotification);
    rig.prepare();

    auto first = makeCable ("first");
    auto second = makeCable ("second");
    auto lfoCable = makeCable ("lfo");
    RecordingTarget firstTarget, secondTarget, lfoTarget;
    first->registerTarget (&firstTarget);
    second->registerTarget (&secondTarget);
    lfoCable->registerTarget (&lfoTarget);

    rig.container->connectToGlobalCable (lfo, lfoCable, true);
    rig.container->connectToGlobalCable (lfo, lfoCable, true);
    EXPECT_EQ (rig.container->getNumCableConnections (1), 1);

    rig.container->connectToGlobalCable (velocity, first, true);
    rig.container->connectToGlobalCable (velocity, second, true);
    EXPECT_EQ (rig.container->getNumCableConnections (0), 2);

    firstTarget.count = secondTarget.count = lfoTarget.count = 0;
    rig.render (512, { noteOnWithVelocity (60, 127, 1) });

    // Only the first cable of the velocity modulator hears the note-on.
    EXPECT_DOUBLE_EQ (firstTarget.last, 1.0);
    EXPECT_EQ (secondTarget.count, 0);

    // The LFO's cable follows its last value, once per slice.
    EXPECT_GE (lfoTarget.count, 1);
    EXPECT_NEAR (lfoTarget.last, (double) dynamic_cast<TimeVariantModulator*> (lfo)->getLastValue(), 1e-6);

    rig.container->connectToGlobalCable (lfo, lfoCable, false);
    rig.container->connectToGlobalCable (velocity, first, false);
    EXPECT_EQ (rig.container->getNumCableConnections (1), 0);
    EXPECT_EQ (rig.container->getNumCableConnections (0), 1);

    lfoTarget.count = 0;
    rig.render (512);
    EXPECT_EQ (lfoTarget.count, 0);

    first->unregisterTarget (&firstTarget);
    second->unregisterTarget (&secondTarget);
    lfoCable->unregisterTarget (&lfoTarget);
}

TEST (GlobalModulatorContainer, EnvelopeCablesGetTheVoiceValue)
{
    GlobalModulatorRig rig;
    auto* env = rig.addToContainer<Modulator> ("SimpleEnvelope", "Env");
    env->setAttribute (SimpleEnvelope::Attack, 0.0f, dispatch::dontSendNotification);
    rig.prepare();

    auto cable = makeCable ("env");
    RecordingTarget target;
    cable->registerTarget (&target);
    rig.container->connectToGlobalCable (env, cable, true);
    EXPECT_EQ (rig.container->getNumCableConnections (2), 1);

    rig.render (512, { noteOnAt (60, 1, 0) });
    rig.render (512);
    EXPECT_GT (target.last, 0.9);

    cable->unregisterTarget (&target);
}

TEST (GlobalModulatorContainer, RestoreRebuildsTheLists)
{
    GlobalModulatorRig rig;
    rig.addToContainer ("LFO", "LFO");
    rig.prepare();
    const auto state = rig.container->exportAsValueTree();

    GlobalModulatorRig other;
    other.prepare();
    other.container->restoreFromValueTree (state);
    other.prepare();

    auto* restored = Processor::findProcessorWithId (other.container, "LFO");
    ASSERT_NE (restored, nullptr);
    EXPECT_NE (other.container->getTimeVariantData (restored, 0), nullptr);
    EXPECT_EQ (other.container->getGlobalModulatorChain()->getId(), "Global Modulators");
}

} // namespace
} // namespace vantor::test
