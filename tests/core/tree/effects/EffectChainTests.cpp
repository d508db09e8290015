/*
 * Checks how a synth's effect chain orders, prepares, renders, fades, removes and restores its
 * voice, monophonic and master effects. Every fixture test gets a fresh controller, synth and
 * chain, and effects added through the fixture's helpers write their steps to one shared log, from
 * which call order is read back. Two orders matter throughout: the grouped one (voice, monophonic,
 * master) seen through the handler and in voice starts, and the order of adding used for
 * preparing, chain rendering and events. Audio checks rest on the test effects' default factor of
 * 0.5, so each pass through an effect halves a constant buffer. Tests that render or count down
 * prepare the chain first, because block size and tail length come from that call.
 */
#include "tests/core/tree/effects/EffectTestSupport.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// Records the handler's messages.
struct ChainListener : public Chain::Handler::Listener
{
    // Stores the id as a string at the time of the call, so the events can still be compared after
    // the processor is gone. A null processor, as sent with Cleared, becomes an empty id.
    void processorChanged (Chain::Handler::EventType t, Processor* p) override
    {
        events.emplace_back ((int) t, p != nullptr ? p->getId() : juce::String());
    }

    std::vector<std::pair<int, juce::String>> events;
};

struct EffectChain : public ::testing::Test
{
    // Builds an effect on the fixture's controller and hands it to the chain, which owns it from
    // then on; the returned pointer is borrowed. Extra arguments follow the id into the
    // constructor, which is how addVoice passes its voice count. A null sibling appends the effect
    // to its kind.
    template <class T, class... Args>
    T* add (const juce::String& id, Processor* sibling = nullptr, Args... args)
    {
        auto* e = new T (&mc, id, args...);
        // The log has to be set before the effect is added: a prepared chain prepares a new effect
        // inside add, and that "prepare" step would otherwise go unrecorded.
        e->log = &log;
        chain.getHandler()->add (e, sibling);
        return e;
    }

    // The 8 voices match the voice count of the fixture's synth, so every voice index the synth
    // can use is valid in the effect.
    TestVoiceEffect* addVoice (const juce::String& id, Processor* sibling = nullptr) { return add<TestVoiceEffect> (id, sibling, 8); }
    TestMasterEffect* addMaster (const juce::String& id, Processor* sibling = nullptr) { return add<TestMasterEffect> (id, sibling); }
    TestMonoEffect* addMono (const juce::String& id, Processor* sibling = nullptr) { return add<TestMonoEffect> (id, sibling); }

    // Reads the ids through the handler's flat index, which runs through the voice effects first,
    // then the monophonic and then the master effects.
    std::vector<juce::String> handlerOrder() const
    {
        std::vector<juce::String> ids;

        for (int i = 0; i < chain.getHandler()->getNumProcessors(); ++i)
            ids.push_back (chain.getHandler()->getProcessor (i)->getId());

        return ids;
    }

    // Reads the list that spans all kinds. It differs from handlerOrder as soon as kinds are added
    // in mixed order.
    std::vector<juce::String> addingOrder() const
    {
        std::vector<juce::String> ids;

        for (auto* e : chain.getAllEffects())
            ids.push_back (e->getId());

        return ids;
    }

    std::vector<juce::String> masterOrder() const
    {
        std::vector<juce::String> ids;

        for (int i = 0; i < chain.getNumMasterEffects(); ++i)
            ids.push_back (chain.getMasterEffect (i)->getId());

        return ids;
    }

    // The log entries of one step, in order.
    std::vector<std::string> steps (const std::string& step)
    {
        std::vector<std::string> result;

        // Entries have the form "id:step" and are matched by their ending. For "M1:prepare" and
        // the step "prepare", 10 - 7 = 3 is where the comparison starts, and 10 - 7 - 1 = 2
        // characters remain as the id "M1". The size test comes first so that the unsigned
        // subtraction cannot wrap on short entries.
        for (const auto& entry : log)
            if (entry.size() > step.size() && entry.compare (entry.size() - step.size(), step.size(), step) == 0)
                result.push_back (entry.substr (0, entry.size() - step.size() - 1));

        return result;
    }

    // Declared before the synth, which is built with its address. Members are destroyed in reverse
    // order, so the controller also outlives the synth and its effects.
    TreeTestController mc;
    SineSynth synth { &mc, "Synth", 8 };
    EffectProcessorChain& chain = *synth.getEffectChain();
    EffectLog log;
};

TEST_F (EffectChain, IdentityOfTheChain)
{
    EXPECT_EQ (chain.getId(), "FX");
    EXPECT_EQ (chain.getType().toString(), "EffectChain");
    EXPECT_EQ (chain.getName(), "FX Chain");
    EXPECT_EQ (chain.getParentProcessor(), &synth);
    // For the chain itself both forms give the synth. For an effect inside the chain they differ:
    // false gives the chain, true the synth.
    EXPECT_EQ (chain.getParentProcessor (false), &synth);
    EXPECT_EQ (chain.getAttribute (5), 1.0f);
    EXPECT_FALSE (chain.getEditorState (Processor::Visible));
    // -1 stands for "no countdown running"; 0 is not used for that.
    EXPECT_EQ (chain.getTailCountdown(), -1);
    // The length before any prepareToPlay. Preparing replaces it, for example with 5760 at 48000
    // Hz in the countdown test.
    EXPECT_EQ (chain.getTailLength(), 22050);
    EXPECT_EQ (chain.getDryBuffer().getNumChannels(), 2);
    EXPECT_NE (dynamic_cast<EffectProcessorChainFactoryType*> (chain.getFactoryType()), nullptr);
}

TEST_F (EffectChain, KindsAreListedInGroupsAndAllEffectsInTheOrderOfAdding)
{
    // The kinds are interleaved on purpose, so that the grouped order and the order of adding give
    // different lists.
    addMaster ("M1");
    addVoice ("V1");
    addMono ("X1");
    addMaster ("M2");
    addVoice ("V2");

    using Ids = std::vector<juce::String>;
    EXPECT_EQ (handlerOrder(), (Ids { "V1", "V2", "X1", "M1", "M2" }));
    EXPECT_EQ (addingOrder(), (Ids { "M1", "V1", "X1", "M2", "V2" }));
    // Five effects occupy the indices 0 to 4, so 5 is the first one past the end. Both
    // out-of-range sides give null.
    EXPECT_EQ (chain.getHandler()->getProcessor (5), nullptr);
    EXPECT_EQ (chain.getHandler()->getProcessor (-1), nullptr);

    log.clear();
    chain.prepareToPlay (44100.0, 256);
    EXPECT_EQ (steps ("prepare"), (std::vector<std::string> { "M1", "V1", "X1", "M2", "V2" }));

    auto b = constantBuffer (2, 256, 1.0f);
    log.clear();
    chain.renderAllChains (b, 0, 256);
    EXPECT_EQ (steps ("chains"), (std::vector<std::string> { "M1", "V1", "X1", "M2", "V2" }));

    log.clear();
    chain.handleVantorEvent (VantorEvent (VantorEvent::Type::Controller, 1, 1, 1));
    EXPECT_EQ (steps ("event"), (std::vector<std::string> { "M1", "V1", "X1", "M2", "V2" }));

    // Voice operations: voice effects, then monophonic, then master effects.
    log.clear();
    chain.startVoice (0, VantorEvent());
    // Voice effects log this step from startVoice, the other two kinds from startMonophonicVoice,
    // so one call on the chain has to reach both entry points.
    EXPECT_EQ (steps ("start"), (std::vector<std::string> { "V1", "V2", "X1", "M1", "M2" }));
}

TEST_F (EffectChain, SiblingsPlaceAnEffectWithinItsKind)
{
    auto* m1 = addMaster ("M1");
    auto* v1 = addVoice ("V1");

    // The new effect goes in front of its sibling, which gives M0, M1 in the master list.
    addMaster ("M0", m1);
    addMaster ("M2", v1); // a sibling of another kind: appended

    using Ids = std::vector<juce::String>;
    EXPECT_EQ (masterOrder(), (Ids { "M0", "M1", "M2" }));
    // The sibling affects the list of its own kind alone: M0 stands before M1 there but still
    // comes after V1 here, where it was added third.
    EXPECT_EQ (addingOrder(), (Ids { "M1", "V1", "M0", "M2" }));
}

TEST_F (EffectChain, OnlyMasterEffectsMoveAndOnlyToExistingPlaces)
{
    using Ids = std::vector<juce::String>;

    struct Case
    {
        const char* moved;
        int delta;
        Ids masters;
        Ids all;
    };

    // A target outside the master list leaves everything as it was and is not clamped: M1 by 5
    // would be index 5 of 3. A valid move swaps two places and does not shift the ones between: M3
    // by -2 exchanges the indices 2 and 0 and gives M3, M2, M1, where a shift would give M3, M1,
    // M2. The list of all effects swaps the same two effects, so V keeps its slot.
    const Case cases[] = {
        { "M1", -1, { "M1", "M2", "M3" }, { "M1", "V", "M2", "M3" } },
        { "M1", 5, { "M1", "M2", "M3" }, { "M1", "V", "M2", "M3" } },
        { "M1", 1, { "M2", "M1", "M3" }, { "M2", "V", "M1", "M3" } },
        { "M3", -2, { "M3", "M2", "M1" }, { "M3", "V", "M2", "M1" } },
        { "M2", 1, { "M1", "M3", "M2" }, { "M1", "V", "M3", "M2" } },
        { "V", 1, { "M1", "M2", "M3" }, { "M1", "V", "M2", "M3" } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same four effects; without the clear, the moves of earlier
        // cases and duplicate ids would carry over.
        chain.getHandler()->clear();
        addMaster ("M1");
        addVoice ("V");
        addMaster ("M2");
        addMaster ("M3");

        chain.getHandler()->moveProcessor (Processor::findProcessorWithId (&chain, c.moved), c.delta);

        EXPECT_EQ (masterOrder(), c.masters) << c.moved << " by " << c.delta;
        EXPECT_EQ (addingOrder(), c.all) << c.moved << " by " << c.delta;
    }
}

TEST_F (EffectChain, TailCountdownEndsInTheBlockThatReachesZero)
{
    auto* reverb = addMaster ("Reverb");
    reverb->tail = true;
    auto* dry = addMaster ("Dry");

    chain.prepareToPlay (48000.0, 128);
    // 5760 samples are exactly 45 blocks of 128, so the countdown reaches zero on a block
    // boundary.
    EXPECT_EQ (chain.getTailLength(), 5760);

    chain.fadeOutMasterEffects();
    EXPECT_EQ (chain.getTailCountdown(), 5760);
    EXPECT_TRUE (chain.isTailActive());
    EXPECT_TRUE (reverb->isFadingOut());
    EXPECT_TRUE (dry->isFadingOut()) << "every active master effect fades";
    EXPECT_FALSE (reverb->isBypassed()) << "the module state stays";

    // A second fade while the countdown runs changes nothing.
    auto b = constantBuffer (2, 128, 0.0f);
    chain.renderMasterEffects (b);
    chain.fadeOutMasterEffects();
    // One block has been rendered, so 5632 samples remain. A restarted countdown would show 5760
    // again.
    EXPECT_EQ (chain.getTailCountdown(), 5760 - 128);

    // Blocks 2 to 44 bring the total to 44 * 128 = 5632 samples, which leaves exactly one block.
    for (int block = 2; block <= 44; ++block)
        chain.renderMasterEffects (b);

    EXPECT_EQ (chain.getTailCountdown(), 128);
    EXPECT_EQ (reverb->numClearTailCalls, 1) << "the fade-out itself cleared the tail once";
    EXPECT_TRUE (reverb->isSoftBypassed());

    // 128 - 128 reaches zero here, and the same call ends the countdown: the value goes straight
    // to -1 and no further block is needed to clear the tail.
    chain.renderMasterEffects (b); // block 45
    EXPECT_EQ (chain.getTailCountdown(), -1);
    EXPECT_FALSE (chain.isTailActive());
    EXPECT_EQ (reverb->numClearTailCalls, 2) << "the tail is cleared when the countdown ends";
    EXPECT_EQ (dry->numClearTailCalls, 1) << "only effects with a tail are cleared at the end";
    EXPECT_EQ (reverb->getSoftBypassState(), MasterEffectProcessor::Ramping) << "back towards its own state";
}

TEST_F (EffectChain, FadeNeedsAnActiveEffectWithATail)
{
    auto* plain = addMaster ("Plain");
    auto* reverb = addMaster ("Reverb");
    reverb->tail = true;
    reverb->setBypassed (true, dispatch::dontSendNotification);
    chain.prepareToPlay (48000.0, 128);

    // Plain is active but has no tail, and Reverb has a tail but is bypassed. Neither meets both
    // conditions, so no countdown starts and Plain does not begin to fade either.
    chain.fadeOutMasterEffects();
    EXPECT_EQ (chain.getTailCountdown(), -1) << "the only tail is bypassed";
    EXPECT_FALSE (plain->isFadingOut());

    reverb->setBypassed (false, dispatch::dontSendNotification);
    chain.setBypassed (true, dispatch::dontSendNotification);
    chain.fadeOutMasterEffects();
    EXPECT_EQ (chain.getTailCountdown(), -1) << "a bypassed chain does not fade";

    chain.setBypassed (false, dispatch::dontSendNotification);
    chain.fadeOutMasterEffects();
    EXPECT_EQ (chain.getTailCountdown(), 5760);

    // A reset cancels both parts of a running fade, the countdown of the chain and the fade of
    // each master effect, without waiting for the remaining samples.
    chain.resetMasterEffects();
    EXPECT_EQ (chain.getTailCountdown(), -1);
    EXPECT_FALSE (plain->isFadingOut());
}

TEST_F (EffectChain, ABypassedChainRendersNothingButPreparesItsVoiceEffects)
{
    auto* voice = addVoice ("V");
    auto* master = addMaster ("M");
    auto* mono = addMono ("X");
    chain.prepareToPlay (44100.0, 64);
    chain.setBypassed (true, dispatch::dontSendNotification);

    auto b = constantBuffer (2, 64, 1.0f);
    chain.renderMasterEffects (b);
    chain.renderAllChains (b, 0, 64);
    chain.renderVoice (0, b, 0, 64);
    // The render calls above are judged by the apply counters and the buffer. Clearing here limits
    // the log check to the voice and event calls that follow.
    log.clear();
    chain.startVoice (0, VantorEvent());
    chain.stopVoice (0);
    chain.resetVoice (0);
    chain.handleVantorEvent (VantorEvent (VantorEvent::Type::Controller, 1, 1, 1));

    // Counters never go below zero, so a sum of 0 proves that none of the three was applied.
    EXPECT_EQ (master->numApplyCalls + voice->numApplyCalls + mono->numApplyCalls, 0);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (b.getSample (0, 0), 1.0f);

    // This pass runs despite the bypassed chain, so the voice effect's modulation is still
    // rendered for the block.
    chain.renderVoiceEffectChains (0, 64);
    EXPECT_EQ (voice->numBlockPasses, 1);

    // Bypassed effects are skipped by an active chain.
    chain.setBypassed (false, dispatch::dontSendNotification);
    voice->setBypassed (true, dispatch::dontSendNotification);
    chain.renderVoiceEffectChains (0, 64);
    chain.renderVoice (0, b, 0, 64);
    // Still 1 from the pass under the bypassed chain: the effect's own bypass stops the block
    // pass, which the chain's bypass does not.
    EXPECT_EQ (voice->numBlockPasses, 1);
    EXPECT_EQ (voice->numApplyCalls, 0);
}

TEST_F (EffectChain, EffectsWorkAtTheirPlaces)
{
    auto* voice = addVoice ("V");
    auto* mono = addMono ("X");
    auto* master = addMaster ("M");
    chain.prepareToPlay (44100.0, 64);

    auto b = constantBuffer (2, 64, 1.0f);

    // The same buffer goes through all three stages, so the halvings add up: 1.0 to 0.5 after the
    // voice effect, 0.25 after the monophonic one and 0.125 after the master effect.
    chain.renderVoice (5, b, 0, 64);
    EXPECT_EQ (voice->voicesApplied, std::vector<int> { 5 });
    EXPECT_FLOAT_EQ (b.getSample (0, 10), 0.5f);

    chain.renderAllChains (b, 0, 64);
    EXPECT_EQ (mono->numApplyCalls, 1);
    EXPECT_FLOAT_EQ (b.getSample (1, 10), 0.25f);

    chain.renderMasterEffects (b);
    EXPECT_EQ (master->numApplyCalls, 1);
    EXPECT_FLOAT_EQ (b.getSample (1, 10), 0.125f);
    // The signal is constant, so the displayed level equals the sample value after the last stage.
    EXPECT_FLOAT_EQ (chain.getDisplayValue (1), 0.125f);

    // Send mode: voice effects render as mono and prepare inside the chain
    // pass.
    chain.setSendMode();
    auto* sendVoice = addVoice ("V2");
    EXPECT_TRUE (sendVoice->isRenderingAsMono());
    EXPECT_FALSE (voice->isRenderingAsMono()) << "set when an effect is added";

    chain.renderAllChains (b, 0, 64);
    // renderVoiceEffectChains is not called here, so this one pass must come from renderAllChains.
    EXPECT_EQ (sendVoice->numBlockPasses, 1);
}

TEST_F (EffectChain, VoiceEffectTailsKeepVoicesAlive)
{
    auto* voice = addVoice ("V");
    voice->tail = true;
    chain.prepareToPlay (44100.0, 64);

    EXPECT_FALSE (chain.hasTailingVoiceEffects());

    // A buffer at 0.5 is not silent, so the check marks voice 0 as still sounding. Before it,
    // having a tail alone does not count as tailing.
    voice->checkVoiceSilence (0, constantBuffer (2, 64, 0.5f));
    EXPECT_TRUE (chain.hasTailingVoiceEffects());

    voice->setBypassed (true, dispatch::dontSendNotification);
    // The voice's state was not touched in between; the bypass alone takes the effect out of the
    // answer.
    EXPECT_FALSE (chain.hasTailingVoiceEffects());
}

TEST_F (EffectChain, AddingPreparesWiresAndAnnounces)
{
    ChainListener listener;
    chain.getHandler()->addListener (&listener);

    // Prepares the synth and not the chain, so the values checked below also show that the synth
    // passes rate and block size on.
    synth.prepareToPlay (48000.0, 256);

    auto* master = addMaster ("M");
    EXPECT_EQ (master->numPrepareCalls, 1) << "a prepared chain prepares a new effect at once";
    EXPECT_EQ (master->preparedRate, 48000.0);
    EXPECT_EQ (master->preparedBlockSize, 256);
    EXPECT_EQ (master->getParentProcessor (false), &chain);
    EXPECT_EQ (master->getParentProcessor (true), &synth);
    EXPECT_EQ (master->getDryBuffer(), &chain.getDryBuffer());
    EXPECT_EQ (master->getEventBuffer(), &synth.getEventBuffer());
    EXPECT_EQ (chain.getDryBuffer().getNumSamples(), 256);

    // The internal chains take the effect's colour.
    EXPECT_EQ (master->gainEntry().getChain()->getColour(), master->getColour());

    // Routable effects work on the generator's channels.
    synth.getMatrix().setNumSourceChannels (4);
    EXPECT_EQ (master->getMatrix().getNumSourceChannels(), 4);
    EXPECT_EQ (master->getMatrix().getNumDestinationChannels(), 4);
    EXPECT_EQ (synth.getInternalBuffer().getNumChannels(), 4);

    auto* late = addMaster ("Late");
    EXPECT_EQ (late->getMatrix().getNumSourceChannels(), 4);
    EXPECT_EQ (late->getMatrix().getTargetProcessor(), &synth);

    chain.getHandler()->remove (late, true);
    chain.getHandler()->clear();

    // Clearing sends one Cleared event without a processor, so M gets no ProcessorRemoved of its
    // own although it was still in the chain.
    const std::vector<std::pair<int, juce::String>> expected {
        { Chain::Handler::ProcessorAdded, "M" },
        { Chain::Handler::ProcessorAdded, "Late" },
        { Chain::Handler::ProcessorRemoved, "Late" },
        { Chain::Handler::Cleared, {} },
    };

    EXPECT_EQ (listener.events, expected);
    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 0);

    // The listener is local to this test while the chain lives until the fixture is destroyed, so
    // it has to be unregistered before it goes out of scope.
    chain.getHandler()->removeListener (&listener);
}

TEST_F (EffectChain, RemovingAnEffectThatIsNotInTheChainKeepsIt)
{
    addMaster ("M");
    // Lives on the stack, so a handler that deleted it would corrupt the test. Reading its id
    // afterwards checks that it is still intact.
    TestMasterEffect stranger (&mc, "Stranger");

    chain.getHandler()->remove (&stranger, true); // must not delete it
    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (stranger.getId(), "Stranger");

    auto* v = addVoice ("V");
    // With false the handler lets go of the effect without deleting it. Ownership returns to the
    // test, which deletes it at the end.
    chain.getHandler()->remove (v, false);
    EXPECT_EQ (chain.getNumVoiceEffects(), 0);
    EXPECT_EQ (addingOrder(), std::vector<juce::String> { "M" });
    delete v;
}

TEST_F (EffectChain, ModulesThatAreNoEffectsAreRefused)
{
    chain.getHandler()->add (new TestModule (&mc, "NotAnEffect"), nullptr);
    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 0);
}

TEST_F (EffectChain, TheChainRuleReachesTheEffectsModulationChains)
{
    struct NoVoiceModulators : public FactoryType::Constrainer
    {
        bool isAllowed (const juce::Identifier& t) const override { return t != juce::Identifier ("Velocity"); }
        juce::String getDescription() const override { return "No voice modulators"; }
    };

    // Set while the chain is still empty, so the effect added next has to take the rule over as
    // part of being added.
    chain.getFactoryType()->setConstrainer (new NoVoiceModulators(), true);

    auto* master = addMaster ("M");
    auto* factory = master->gainEntry().getChain()->getFactoryType();

    ASSERT_NE (factory, nullptr);
    // Compares pointers: the modulation chain shares the very same rule object, not an equal one.
    EXPECT_EQ (factory->getConstrainer(), chain.getFactoryType()->getConstrainer());
    EXPECT_FALSE (factory->isTypeAllowed ("Velocity"));
    EXPECT_TRUE (factory->isTypeAllowed ("LFO"));
}

// A master effect with a second chain that holds only voice-start
// modulators.
class TwoChainEffect : public TestMasterEffect
{
public:
    // The base constructor has already built and finalised the gain chain. The velocity chain is a
    // separate member outside modChains, so its parent is set here by hand.
    TwoChainEffect (MainController* mc, const juce::String& id)
        : TestMasterEffect (mc, id),
          velocity ({ this, id + " Velocity", ModulatorChain::BufferedChain::VoiceStartOnly, Modulation::GainMode })
    {
        velocity.getChain()->setParentProcessor (this);
    }

    // Index 1 is the added chain; 0 gives the gain chain and other indices null through the base.
    // The const overload in TestEffect forwards to this virtual one, so a single override serves
    // both.
    Processor* getChildProcessor (int index) override
    {
        return index == 1 ? velocity.getChain() : TestMasterEffect::getChildProcessor (index);
    }

    // Both counts must agree with getChildProcessor, since code that walks the children or
    // internal chains by count would otherwise miss the velocity chain.
    int getNumChildProcessors() const override { return 2; }
    int getNumInternalChains() const override { return 2; }

    ModulatorChain::BufferedChain velocity;
};

TEST_F (EffectChain, TheChainRuleReachesVoiceStartOnlyChainsToo)
{
    struct NoVoiceModulators : public FactoryType::Constrainer
    {
        bool isAllowed (const juce::Identifier& t) const override { return t != juce::Identifier ("Velocity"); }
        juce::String getDescription() const override { return "No voice modulators"; }
    };

    chain.getFactoryType()->setConstrainer (new NoVoiceModulators(), true);

    auto* effect = new TwoChainEffect (&mc, "Two");
    chain.getHandler()->add (effect, nullptr);

    auto* factory = effect->velocity.getChain()->getFactoryType();
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (factory->getConstrainer(), chain.getFactoryType()->getConstrainer());
    EXPECT_FALSE (factory->isTypeAllowed ("Velocity"));
    // The rule refuses a single type, so a modulator that fits a voice-start chain must stay
    // allowed.
    EXPECT_TRUE (factory->isTypeAllowed ("Random"));
}

TEST_F (EffectChain, RestoreRecreatesTheEffectsThroughTheFactory)
{
    addMaster ("M1");
    auto* v = addVoice ("V1");
    addMono ("X1");
    // Changes one effect from its default before the export, so that the restored state can be
    // told apart from a newly created effect.
    v->setBypassed (true, dispatch::dontSendNotification);

    const auto state = chain.exportAsValueTree();

    SineSynth other (&mc, "Other", 8);
    auto& target = *other.getEffectChain();
    // Restoring creates effects by their saved type, so the target needs a factory whose type
    // names match what getType returns in the test effects. Effects made this way have no log, and
    // their note calls do nothing.
    target.setFactoryType (new TestEffectFactory (&other));
    // Not part of the saved state, so restoring has to remove it; the count of one master effect
    // at the end shows that it is gone.
    target.getHandler()->add (new TestMasterEffect (&mc, "Leftover"), nullptr);

    target.restoreFromValueTree (state);

    std::vector<juce::String> ids;

    for (int i = 0; i < target.getHandler()->getNumProcessors(); ++i)
        ids.push_back (target.getHandler()->getProcessor (i)->getId());

    // M1 was added first but is listed last, because the handler groups by kind in the restored
    // chain as well.
    EXPECT_EQ (ids, (std::vector<juce::String> { "V1", "X1", "M1" }));
    EXPECT_TRUE (target.getVoiceEffect (0)->isBypassed()) << "each effect restores its own state by id";
    EXPECT_EQ (target.getNumMasterEffects(), 1);
}

TEST_F (EffectChain, DestroyingTheGeneratorHandsTheEffectsToTheController)
{
    // Becomes null when the effect is deleted, so the test can watch the deletion without owning
    // the effect or touching a dangling pointer.
    juce::WeakReference<Processor> effect;

    {
        SineSynth shortLived (&mc, "ShortLived", 2);
        auto* e = new TestMasterEffect (&mc, "Goes");
        shortLived.getEffectChain()->getHandler()->add (e, nullptr);
        effect = e;
    }

    // The effect need not be gone when the synth's scope ends, so the test keeps pumping until the
    // reference is null or the limit is reached.
    EXPECT_TRUE (pumpUntil ([&] { return effect.get() == nullptr; }, 2000));
}

} // namespace
} // namespace vantor::test
