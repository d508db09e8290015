/*
 * Exercises a modulator chain from adding modulators through voice starts, events and restoring to
 * changes from a second thread. The chain's handler owns what is added and sorts it into active
 * lists by kind, bypass state and monophonic flag; voice starts, activity queries and events
 * follow those lists. Starting a voice asks the voice-start modulators for their values, keeps the
 * combined result for that voice and returns a start value that includes the polyphonic envelopes.
 * Flags set before adding count at once, while later changes reach the lists through a bypass
 * notification or a restore. Deletion is left to the message loop.
 */
#include "tests/support/StubAudioProcessor.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

// Records what a handler reports.
struct RecordingListener : public Chain::Handler::Listener
{
    // Keeps the events in the order they arrive. The module pointer is stored for comparison only
    // and must not be followed, since the module may be deleted later.
    void processorChanged (Chain::Handler::EventType t, Processor* p) override { events.push_back ({ t, p }); }

    struct Event
    {
        Chain::Handler::EventType type;
        Processor* module;
    };

    std::vector<Event> events;
};

struct ModulatorChains : public ::testing::Test
{
    TreeTestController mc;
    // Declared after the controller it is built on, so it is destroyed before it. The chains are
    // locals of the tests and go before both.
    TestModule owner { &mc, "Owner" };

    // Returns a chain that knows the owner both from its constructor and as its parent in the
    // module tree.
    std::unique_ptr<ModulatorChain> makeChain (Modulation::Mode mode, int voices = 8)
    {
        auto c = std::make_unique<ModulatorChain> (&mc, "Chain", voices, mode, &owner);
        c->setParentProcessor (&owner);
        return c;
    }

    // Builds a modulator and hands it to the chain, which owns it from then on; the pointer
    // returned is for looking only. Without a sibling it is appended. Args are what the
    // constructor of T takes after controller and ID: a voice count and a mode for voice-start
    // modulators and envelopes, just the mode for time-variant ones.
    template <class T, class... Args>
    T* addTo (ModulatorChain& chain, const juce::String& id, Args... args)
    {
        auto* m = new T (&mc, id, args...);
        chain.getHandler()->add (m, nullptr);
        return m;
    }

    // Reads the IDs in list order, so one comparison checks both which modulators are active and
    // in which order they come.
    static std::vector<juce::String> ids (const ModulatorChain::ActiveList<Modulator, 96>& list)
    {
        std::vector<juce::String> result;

        for (int i = 0; i < list.size(); ++i)
            result.push_back (list[i]->getId());

        return result;
    }
};

//==============================================================================
TEST_F (ModulatorChains, AnEmptyChainIsNeutralAndPlaysOnlyStartedVoices)
{
    for (auto mode : { Modulation::GainMode, Modulation::PitchMode, Modulation::PanMode })
    {
        auto chain = makeChain (mode);
        const auto neutral = mode == Modulation::PanMode ? 0.0f : 1.0f;

        // A voice that never started has to read as neutral too, or a chain without modulators
        // would change the sound.
        EXPECT_EQ (chain->getConstantVoiceValue (0), neutral);
        EXPECT_FALSE (chain->isPlaying (0));
        EXPECT_FALSE (chain->hasAnyActiveModulator());
        EXPECT_FALSE (chain->getEditorState (Processor::Visible));
        // A chain has no parameters of its own and answers any index with -1, here index 0.
        EXPECT_EQ (chain->getAttribute (0), -1.0f);
        EXPECT_EQ (chain->getNumParameters(), 0);
        EXPECT_EQ (chain->getHandler()->getProcessor (0), nullptr);
        EXPECT_NE (dynamic_cast<ModulatorChainFactoryType*> (chain->getFactoryType()), nullptr);
        EXPECT_EQ (chain->getTableValueConverter() (0.456f), "46%");

        // Without envelopes nothing else keeps a voice alive, so the chain itself remembers which
        // voices were started and stopped.
        chain->startVoice (3);
        EXPECT_TRUE (chain->isPlaying (3));
        EXPECT_FALSE (chain->isPlaying (2));
        // 300 is far beyond the 8 voices of this chain. The query has to answer false instead of
        // reading outside its voice data.
        EXPECT_FALSE (chain->isPlaying (300));

        chain->stopVoice (3);
        EXPECT_FALSE (chain->isPlaying (3));
    }
}

TEST_F (ModulatorChains, ActiveListsFollowAddingBypassingAndRemoving)
{
    auto chain = makeChain (Modulation::GainMode);
    RecordingListener listener, postListener;
    chain->getHandler()->addListener (&listener);
    chain->getHandler()->addPostEventListener (&postListener);

    auto* vs = addTo<TestVoiceStartModulator> (*chain, "VS", 8, Modulation::GainMode);
    auto* tv = addTo<TestTimeVariantModulator> (*chain, "TV", Modulation::GainMode);
    auto* env = addTo<TestEnvelope> (*chain, "Env", 8, Modulation::GainMode);

    auto* mono = new TestEnvelope (&mc, "Mono", 8, Modulation::GainMode);
    // The flag is set before the envelope is added, because adding sorts it by the flag it has at
    // that moment. Set afterwards, it would leave the envelope in the polyphonic list.
    mono->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
    chain->getHandler()->add (mono, nullptr);

    const auto& h = *chain->getHandler();
    EXPECT_EQ (h.getNumProcessors(), 4);
    EXPECT_EQ (vs->getParentProcessor (false), chain.get());
    // The two forms of the query differ: asked with true, the chain is not reported as the parent.
    EXPECT_EQ (vs->getParentProcessor (true), nullptr);
    EXPECT_TRUE (h.getActiveVoiceStartModulators().contains (vs));
    EXPECT_TRUE (h.getActiveTimeVariantModulators().contains (tv));
    EXPECT_TRUE (h.getActivePolyEnvelopes().contains (env));
    EXPECT_TRUE (h.getActiveMonophonicEnvelopes().contains (mono));
    // The combined list follows the order of adding across all kinds, while the lists above hold
    // one kind each.
    EXPECT_EQ (ids (h.getActiveModulators()), (std::vector<juce::String> { "VS", "TV", "Env", "Mono" }));

    EXPECT_TRUE (chain->hasActiveVoiceStartMods());
    EXPECT_TRUE (chain->hasActivePolyEnvelopes());
    EXPECT_TRUE (chain->hasMonophonicTimeModulation());
    EXPECT_TRUE (chain->hasVoiceModulators());

    // Bypassing takes a modulator out of rendering at once; bypassing an
    // envelope also ends the notes at the next block (the envelopes come
    // last here: the controller's request stays until a block takes it).
    struct Step
    {
        Modulator* module;
        // Asks the chain again at each call, so the same function serves before and after the
        // bypass is switched back.
        std::function<bool()> activeFlag;
        bool endsNotes;
    };

    // Adding four modulators, two of them envelopes, has not asked for an all-notes-off. The loop
    // below relies on starting without a request.
    EXPECT_FALSE (mc.isAllNotesOffPending());

    for (const auto& step : { Step { vs, [&] { return chain->hasActiveVoiceStartMods(); }, false },
                              Step { tv, [&] { return chain->hasActiveTimeVariantMods(); }, false },
                              Step { env, [&] { return chain->hasActivePolyEnvelopes(); }, true },
                              Step { mono, [&] { return chain->hasActiveMonoEnvelopes(); }, true } })
    {
        step.module->setBypassed (true, dispatch::sendNotification);
        EXPECT_FALSE (step.activeFlag()) << step.module->getId();
        EXPECT_EQ (mc.isAllNotesOffPending(), step.endsNotes) << step.module->getId();
        EXPECT_FALSE (h.getActiveModulators().contains (step.module));
        // Handlers report a bypass change as a change of order, with the modulator that changed.
        // The number of modules stays the same.
        EXPECT_EQ (listener.events.back().type, Chain::Handler::ProcessorOrderChanged);
        EXPECT_EQ (listener.events.back().module, step.module);

        // Switching back on puts the modulator into its list again, which the comparison after the
        // loop needs.
        step.module->setBypassed (false, dispatch::sendNotification);
        EXPECT_TRUE (step.activeFlag()) << step.module->getId();
    }

    // The chain order is restored in every list after a bypass round trip.
    EXPECT_EQ (ids (h.getActiveModulators()), (std::vector<juce::String> { "VS", "TV", "Env", "Mono" }));

    // A bypassed chain answers no activity.
    chain->setBypassed (true, dispatch::dontSendNotification);
    // Bypassing the chain hides its modulators from these queries although they all stay active in
    // the lists. It needs no notification to take effect.
    EXPECT_FALSE (chain->hasAnyActiveModulator());
    EXPECT_FALSE (chain->hasVoiceModulators());
    EXPECT_FALSE (chain->isPlaying (0));
    chain->setBypassed (false, dispatch::dontSendNotification);

    // Removing without deleting leaves the modulator to the caller.
    listener.events.clear();
    // With false the handler gives up its ownership without deleting. The owned pointer takes over
    // right after, so the modulator is freed at the end of the test.
    chain->getHandler()->remove (tv, false);
    std::unique_ptr<Modulator> owned (tv);

    EXPECT_EQ (h.getNumProcessors(), 3);
    EXPECT_FALSE (chain->hasActiveTimeVariantMods());
    // Exactly one event, since the list was emptied just before. It still names the removed
    // modulator, which is alive here.
    ASSERT_EQ (listener.events.size(), 1u);
    EXPECT_EQ (listener.events[0].type, Chain::Handler::ProcessorRemoved);
    EXPECT_EQ (listener.events[0].module, tv);
    ASSERT_FALSE (postListener.events.empty());
    EXPECT_EQ (postListener.events.back().type, Chain::Handler::ProcessorRemoved);
    // The post-event listener hears of the removal without a module: the pointer is null, so a
    // listener there must not follow it.
    EXPECT_EQ (postListener.events.back().module, nullptr);

    // Bypass changes of a removed modulator no longer reach the chain.
    tv->setBypassed (true, dispatch::sendNotification);
    // The count is unchanged, so the chain has let go of the modulator's bypass notifications on
    // removal. Otherwise it would put a module it no longer holds back into its lists.
    EXPECT_EQ (listener.events.size(), 1u);

    // Both listeners are locals declared after the chain and are destroyed before it, so they are
    // taken off while they still exist.
    chain->getHandler()->removeListener (&listener);
    chain->getHandler()->removePostEventListener (&postListener);
}

TEST_F (ModulatorChains, RemovedAndClearedModulatorsAreDeletedOnTheMessageThread)
{
    auto chain = makeChain (Modulation::GainMode);
    RecordingListener listener;
    chain->getHandler()->addListener (&listener);

    // Weak references turn null when a modulator is deleted, which lets the test see the deletion
    // without touching freed memory.
    juce::WeakReference<Processor> a = addTo<TestVoiceStartModulator> (*chain, "A", 8, Modulation::GainMode);
    juce::WeakReference<Processor> b = addTo<TestEnvelope> (*chain, "B", 8, Modulation::GainMode);
    juce::WeakReference<Processor> c = addTo<TestTimeVariantModulator> (*chain, "C", Modulation::GainMode);

    // The count drops at once, but the object goes only when the message loop runs. Code that
    // still holds the pointer within the same call can finish with it.
    chain->getHandler()->remove (a.get(), true);
    EXPECT_EQ (chain->getHandler()->getNumProcessors(), 2);
    EXPECT_TRUE (pumpUntil ([&] { return a.get() == nullptr; }));

    chain->getHandler()->clear();
    EXPECT_EQ (chain->getHandler()->getNumProcessors(), 0);
    EXPECT_FALSE (chain->hasAnyActiveModulator());
    // Clearing ends with one event of its own kind as the last thing listeners hear.
    EXPECT_EQ (listener.events.back().type, Chain::Handler::Cleared);
    EXPECT_TRUE (pumpUntil ([&] { return b.get() == nullptr && c.get() == nullptr; }));

    chain->getHandler()->removeListener (&listener);
}

TEST_F (ModulatorChains, EachKindHoldsAtMostThirtyOneActiveModulators)
{
    auto chain = makeChain (Modulation::GainMode);

    // One more than the 31 a kind can have active. The last one, at index 31, is still owned and
    // counted by the handler; it is only left out of the active list and so has no effect on the
    // sound.
    for (int i = 0; i < 32; ++i)
        addTo<TestVoiceStartModulator> (*chain, "VS" + juce::String (i), 8, Modulation::GainMode);

    const auto& h = *chain->getHandler();
    EXPECT_EQ (h.getNumProcessors(), 32);
    EXPECT_EQ (h.getActiveVoiceStartModulators().size(), 31);
    EXPECT_FALSE (h.getActiveVoiceStartModulators().contains (dynamic_cast<const VoiceStartModulator*> (h.getProcessor (31))));

    // With 31 of each kind and 3 monophonic envelopes, the 96th modulator is
    // beyond the 95 active ones.
    auto full = makeChain (Modulation::GainMode);

    // 31 of each of three kinds make 93 modulators, and the three monophonic envelopes raise that
    // to 96. No single kind goes over its own limit, so only the combined list can run full.
    for (int i = 0; i < 31; ++i)
    {
        addTo<TestVoiceStartModulator> (*full, "VS" + juce::String (i), 8, Modulation::GainMode);
        addTo<TestTimeVariantModulator> (*full, "TV" + juce::String (i), Modulation::GainMode);
        addTo<TestEnvelope> (*full, "Env" + juce::String (i), 8, Modulation::GainMode);
    }

    for (int i = 0; i < 3; ++i)
    {
        auto* mono = new TestEnvelope (&mc, "Mono" + juce::String (i), 8, Modulation::GainMode);
        mono->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
        full->getHandler()->add (mono, nullptr);
    }

    const auto& fh = *full->getHandler();
    EXPECT_EQ (fh.getNumProcessors(), 96);
    EXPECT_EQ (fh.getActiveModulators().size(), 95);
    // The limits are separate: the last monophonic envelope is in the list of its kind although
    // the combined list has no room for it.
    EXPECT_EQ (fh.getActiveMonophonicEnvelopes().size(), 3);
    EXPECT_FALSE (fh.getActiveModulators().contains (dynamic_cast<const Modulator*> (fh.getProcessor (95))));
}

TEST_F (ModulatorChains, InsertingBeforeASiblingPlacesItFirstInEveryList)
{
    auto chain = makeChain (Modulation::GainMode);
    auto* first = addTo<TestEnvelope> (*chain, "First", 8, Modulation::GainMode);
    auto* second = addTo<TestEnvelope> (*chain, "Second", 8, Modulation::GainMode);

    auto* inserted = new TestEnvelope (&mc, "Inserted", 8, Modulation::GainMode);
    // The second argument is the sibling to insert before, so the new envelope gets index 1 and
    // moves "Second" to 2.
    chain->getHandler()->add (inserted, second);

    const auto& h = *chain->getHandler();
    EXPECT_EQ (h.getProcessor (0), first);
    EXPECT_EQ (h.getProcessor (1), inserted);
    EXPECT_EQ (h.getProcessor (2), second);
    // The list of the kind has to be rebuilt in chain order. Appending to it would put the new
    // envelope at index 2.
    EXPECT_EQ (h.getActivePolyEnvelopes()[1], inserted);
    EXPECT_EQ (ids (h.getActiveModulators()), (std::vector<juce::String> { "First", "Inserted", "Second" }));

    // An unknown sibling appends.
    auto* last = new TestEnvelope (&mc, "Last", 8, Modulation::GainMode);
    TestModule stranger (&mc, "Stranger");
    // The stranger is a real module but not a child of this chain, so there is no place to insert
    // before. The modulator is added at the end rather than refused.
    chain->getHandler()->add (last, &stranger);
    EXPECT_EQ (h.getProcessor (3), last);
}

// Switching an envelope on or off, in either direction, asks the controller
// for an all-notes-off at the next block; other modulators do not.
TEST (ModulatorChainBypass, EnvelopeBypassChangesEndTheNotes)
{
    struct Case
    {
        const char* name;
        // Makes the modulator for the controller it is given. Each case needs a new one because
        // the chain takes it over and destroys it.
        std::function<Modulator*(MainController*)> make;
        bool startsBypassed;
        bool endsNotes;
    };

    const std::vector<Case> cases = {
        { "envelope off", [] (MainController* mc) { return new TestEnvelope (mc, "M", 8, Modulation::GainMode); }, false, true },
        { "envelope on", [] (MainController* mc) { return new TestEnvelope (mc, "M", 8, Modulation::GainMode); }, true, true },
        { "monophonic envelope on", [] (MainController* mc)
          {
              // A monophonic envelope ends the notes like a polyphonic one. The flag is set here,
              // before the chain sees the envelope.
              auto* e = new TestEnvelope (mc, "M", 8, Modulation::GainMode);
              e->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
              return e;
          }, true, true },
        { "voice start off", [] (MainController* mc) { return new TestVoiceStartModulator (mc, "M", 8, Modulation::GainMode); }, false, false },
        { "time variant on", [] (MainController* mc) { return new TestTimeVariantModulator (mc, "M", Modulation::GainMode); }, true, false },
    };

    for (const auto& c : cases)
    {
        // A request for all notes off stays with its controller until a block takes it, so a
        // shared controller would carry it into the next case.
        TreeTestController mc;
        TestModule owner (&mc, "Owner");
        ModulatorChain chain (&mc, "Chain", 8, Modulation::GainMode, &owner);

        auto* m = c.make (&mc);
        // The starting state is set before the modulator belongs to a chain and without
        // notification, so it cannot cause a request itself.
        m->setBypassed (c.startsBypassed, dispatch::dontSendNotification);
        chain.getHandler()->add (m, nullptr);
        EXPECT_FALSE (mc.isAllNotesOffPending()) << c.name << ": adding asks for nothing";

        m->setBypassed (! c.startsBypassed, dispatch::sendNotification);
        EXPECT_EQ (mc.isAllNotesOffPending(), c.endsNotes) << c.name;
    }
}

TEST_F (ModulatorChains, TheMonophonicFlagMovesAnEnvelopeOnlyWithItsBypassState)
{
    auto chain = makeChain (Modulation::GainMode);
    auto* env = addTo<TestEnvelope> (*chain, "Env", 8, Modulation::GainMode);
    const auto& h = *chain->getHandler();

    // Even with a notification the envelope stays where it is: the chain does not sort it anew for
    // the attribute alone, so it goes on being treated as polyphonic.
    env->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::sendNotification);
    EXPECT_TRUE (h.getActivePolyEnvelopes().contains (env));
    EXPECT_FALSE (h.getActiveMonophonicEnvelopes().contains (env));

    // Going out of the lists and in again reads the flag afresh, and the envelope comes back as
    // monophonic.
    env->setBypassed (true, dispatch::sendNotification);
    env->setBypassed (false, dispatch::sendNotification);
    EXPECT_FALSE (h.getActivePolyEnvelopes().contains (env));
    EXPECT_TRUE (h.getActiveMonophonicEnvelopes().contains (env));
}

TEST_F (ModulatorChains, ModulesThatArriveBypassedOrAreNoModulatorsAreNotRendered)
{
    auto chain = makeChain (Modulation::GainMode);

    auto* bypassed = new TestTimeVariantModulator (&mc, "Off", Modulation::GainMode);
    // Set before adding and without notification, so the chain has to read the state itself when
    // the modulator arrives.
    bypassed->setBypassed (true, dispatch::dontSendNotification);
    chain->getHandler()->add (bypassed, nullptr);

    EXPECT_EQ (chain->getHandler()->getNumProcessors(), 1);
    EXPECT_FALSE (chain->hasActiveTimeVariantMods());

    // A modulator that was inactive from the start is watched like the others, and a later change
    // brings it in.
    bypassed->setBypassed (false, dispatch::sendNotification);
    EXPECT_TRUE (chain->hasActiveTimeVariantMods());

    // A module that is no modulator is refused and deleted.
    juce::WeakReference<Processor> stranger = new TestModule (&mc, "NoModulator");
    // The handler takes over whatever it is given, even what it refuses, so the caller must not
    // delete it. The deletion waits for the message loop.
    chain->getHandler()->add (stranger.get(), nullptr);
    EXPECT_EQ (chain->getHandler()->getNumProcessors(), 1);
    EXPECT_TRUE (pumpUntil ([&] { return stranger.get() == nullptr; }));
}

TEST_F (ModulatorChains, AddingPreparesColoursAndConstrainsTheNewModulator)
{
    auto chain = makeChain (Modulation::GainMode);
    // Prepared before anything is added, so the new modulator has to get its sample rate and block
    // size from the chain when it arrives. Otherwise it would have a control rate of 0 and could
    // not ramp.
    chain->prepareToPlay (48000.0, 256);

    auto* lfo = new ModulatorWithChain (&mc, "LFO", Modulation::GainMode);
    chain->getHandler()->add (lfo, nullptr);

    EXPECT_EQ (lfo->getSampleRate(), 48000.0);
    EXPECT_EQ (lfo->getLargestBlockSize(), 256);
    // One eighth of the sample rate: 48000 / 8 = 6000.
    EXPECT_DOUBLE_EQ (lfo->getControlRate(), 6000.0);
    EXPECT_EQ (lfo->getColour(), chain->getColour());
    EXPECT_EQ (lfo->internalChain.getColour(), chain->getColour());
    EXPECT_EQ (lfo->internalChain.getParentProcessor (false), lfo);

    // The chain's colour reaches its modulators with 80 % alpha.
    chain->setColour (juce::Colour (0xff112233));
    // 0xff is 255, and 255 * 0.8 = 204 = 0xcc. Red, green and blue are passed on unchanged.
    EXPECT_EQ (lfo->getColour(), juce::Colour (0xcc112233));

    // A new chain colour is given to modulators added later as it is.
    auto* env = addTo<TestEnvelope> (*chain, "Env", 8, Modulation::GainMode);
    // The same chain colour arrives here with its full alpha, so an earlier and a later modulator
    // of one chain can differ in alpha.
    EXPECT_EQ (env->getColour(), juce::Colour (0xff112233));
}

TEST_F (ModulatorChains, ANewModeReachesEveryModulatorAndNestedChain)
{
    auto chain = makeChain (Modulation::GainMode);
    auto* lfo = new ModulatorWithChain (&mc, "LFO", Modulation::GainMode);
    chain->getHandler()->add (lfo, nullptr);
    auto* nested = new ModulatorChain (&mc, "Nested", 8, Modulation::GainMode, chain.get());
    // A chain is itself a modulator and can be a child of another one, so the new mode has to
    // travel two levels down to reach "Inner".
    chain->getHandler()->add (nested, nullptr);
    auto* inner = addTo<TestTimeVariantModulator> (*nested, "Inner", Modulation::GainMode);

    struct Target
    {
        std::vector<int> modes;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
    } target;

    chain->getModeBroadcaster().addListener (target, [] (Target& t, int m) { t.modes.push_back (m); }, false);

    // Sent synchronously, so the listener has been called by the time its list is compared, with
    // no message loop in between.
    chain->setMode (Modulation::PanMode, juce::sendNotificationSync);

    EXPECT_EQ (chain->getMode(), Modulation::PanMode);
    EXPECT_EQ (lfo->getMode(), Modulation::PanMode);
    EXPECT_EQ (nested->getMode(), Modulation::PanMode);
    EXPECT_EQ (inner->getMode(), Modulation::PanMode);
    // One change gives one call, although several modules below the chain change their mode as
    // well.
    EXPECT_EQ (target.modes, (std::vector<int> { (int) Modulation::PanMode }));
    EXPECT_NE (dynamic_cast<ModulatorChainFactoryType*> (chain->getFactoryType()), nullptr);

    // The internal chain of a modulator is its own quantity: it keeps its mode.
    EXPECT_EQ (lfo->internalChain.getMode(), Modulation::GainMode);
}

TEST_F (ModulatorChains, VoiceStartValuesCombineByMode)
{
    struct Case
    {
        Modulation::Mode mode;
        bool bipolar;
        float expected;
    };

    // Two voice-start modulators: values 0.5 and 0.25, intensities 1 and 0.5.
    const auto sumPlain = 0.5f * 1.0f + 0.25f * 0.5f;
    // The bipolar form maps v to 2v - 1, so 0.5 becomes 0 and 0.25 becomes -0.5, which gives -0.25
    // in all. The plain sum is 0.5 + 0.125 = 0.625.
    const auto sumBipolar = 0.0f * 1.0f + (-0.5f) * 0.5f;

    // Gain multiplies the two factors: 0.5 from the first and 0.25 * 0.5 + 0.5 = 0.625 from the
    // second give 0.3125. Pan adds the weighted values. Pitch adds them as octaves and only then
    // takes the power of two, which equals multiplying the single factors.
    for (auto c : { Case { Modulation::GainMode, false, 0.5f * (0.5f * 0.25f + 0.5f) },
                    Case { Modulation::PanMode, false, sumPlain },
                    Case { Modulation::PanMode, true, sumBipolar },
                    Case { Modulation::PitchMode, false, std::exp2 (sumPlain) },
                    Case { Modulation::PitchMode, true, std::exp2 (sumBipolar) } })
    {
        auto chain = makeChain (c.mode);
        auto* a = addTo<TestVoiceStartModulator> (*chain, "A", 8, c.mode);
        auto* b = addTo<TestVoiceStartModulator> (*chain, "B", 8, c.mode);

        for (auto* m : { a, b })
            m->setBipolar (c.bipolar);

        a->setIntensity (1.0f);
        b->setIntensity (0.5f);
        // The pending value is what the modulator answers at the next voice start, so it has to be
        // set before startVoice.
        a->setPending (0.5f);
        b->setPending (0.25f);

        const auto returned = chain->startVoice (2);
        EXPECT_NEAR (chain->getConstantVoiceValue (2), c.expected, 1.0e-6f) << c.mode << (c.bipolar ? " bipolar" : "");
        // The value is kept for the voice and also becomes the chain's display value, so later
        // calls need not ask the modulators again.
        EXPECT_NEAR (chain->getStoredConstantVoiceValue (2), c.expected, 1.0e-6f);
        EXPECT_NEAR (chain->getDisplayValue (1), c.expected, 1.0e-6f);

        // Without envelopes the start value is the constant in gain mode and
        // neutral otherwise.
        EXPECT_NEAR (returned, c.mode == Modulation::GainMode ? c.expected : (c.mode == Modulation::PanMode ? 0.0f : 1.0f), 1.0e-6f);

        // Stopping keeps the voice-start values; a bypassed chain is neutral.
        chain->stopVoice (2);
        // A stopped voice may still be sounding its tail, so its constant has to stay until the
        // next start.
        EXPECT_NEAR (chain->getConstantVoiceValue (2), c.expected, 1.0e-6f);
        chain->setBypassed (true, dispatch::dontSendNotification);
        // The bypass takes precedence over the kept value: pan reads 0, the multiplying modes 1.
        EXPECT_EQ (chain->getConstantVoiceValue (2), c.mode == Modulation::PanMode ? 0.0f : 1.0f);
    }
}

TEST_F (ModulatorChains, VoiceStartsCombineEnvelopeStartValues)
{
    struct Case
    {
        Modulation::Mode mode;
        float expectedReturn;
        float expectedMonoStart;
    };

    // Poly envelopes start at 0.5 (intensity 1) and 0.8 (intensity 0.5),
    // the monophonic one at 0.4 (intensity 0.5); a voice-start modulator at
    // 0.5 with intensity 1 gives the gain constant 0.5. Not bipolar.
    for (auto c : { Case { Modulation::GainMode, 0.5f * 0.5f * (0.5f * 0.8f + 0.5f), 0.5f * 0.4f + 0.5f },
                    Case { Modulation::PanMode, 0.5f + 0.4f, 0.2f },
                    Case { Modulation::PitchMode, std::exp2 (0.5f + 0.4f), std::exp2 (0.2f) } })
    {
        auto chain = makeChain (c.mode);
        auto* vs = addTo<TestVoiceStartModulator> (*chain, "VS", 8, c.mode);
        auto* e1 = addTo<TestEnvelope> (*chain, "E1", 8, c.mode);
        auto* e2 = addTo<TestEnvelope> (*chain, "E2", 8, c.mode);

        auto* mono = new TestEnvelope (&mc, "Mono", 8, c.mode);
        // Monophonic before it is added, so its start value goes into the separate monophonic
        // result and not into the value returned for the voice.
        mono->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
        chain->getHandler()->add (mono, nullptr);

        // Pan and pitch modulators start bipolar. Left so, a start value of 0.5 would count as 0.
        for (Modulation* m : { (Modulation*) vs, (Modulation*) e1, (Modulation*) e2, (Modulation*) mono })
            m->setBipolar (false);

        vs->setIntensity (1.0f);
        vs->setPending (0.5f);
        e1->setIntensity (1.0f);
        e1->startValue = 0.5f;
        e2->setIntensity (0.5f);
        e2->startValue = 0.8f;
        mono->setIntensity (0.5f);
        mono->startValue = 0.4f;

        // In pan and pitch mode the return holds the polyphonic envelopes only: 0.5 * 1 + 0.8 *
        // 0.5 = 0.9, without the constant of the voice-start modulator. In gain mode that constant
        // is multiplied in, giving 0.5 * 0.5 * 0.9 = 0.225. The monophonic envelope is in neither:
        // its 0.4 gives 0.7 in gain and 0.2 in pan mode.
        EXPECT_NEAR (chain->startVoice (5), c.expectedReturn, 1.0e-5f) << c.mode;
        EXPECT_NEAR (chain->getMonophonicEnvelopeStartValue(), c.expectedMonoStart, 1.0e-5f) << c.mode;
        // The chain passes the voice index on to polyphonic and monophonic envelopes alike, so
        // nobody has to set it on them by hand.
        EXPECT_EQ (e1->getLastStartedVoice(), 5);
        EXPECT_EQ (mono->getLastStartedVoice(), 5);
        EXPECT_EQ (chain->getLastStartedVoice(), 5);
    }
}

TEST_F (ModulatorChains, AVoicePlaysOnlyWhileEveryPolyphonicEnvelopePlaysIt)
{
    auto chain = makeChain (Modulation::GainMode);
    auto* e1 = addTo<TestEnvelope> (*chain, "E1", 8, Modulation::GainMode);
    auto* e2 = addTo<TestEnvelope> (*chain, "E2", 8, Modulation::GainMode);

    chain->startVoice (1);
    EXPECT_TRUE (chain->isPlaying (1));

    // Changes the envelope's state directly, as if it had run out while the other one still plays.
    // One finished envelope is enough to end the voice.
    e2->stateFor (1).playing = false;
    EXPECT_FALSE (chain->isPlaying (1));

    // Set back to playing, so that the next false can only come from stopping the voice.
    e2->stateFor (1).playing = true;
    chain->stopVoice (1);
    EXPECT_FALSE (chain->isPlaying (1));
    // One stop of the chain reaches each envelope once, not once per voice or per list.
    EXPECT_EQ (e1->numStops, 1);
    EXPECT_EQ (e2->numStops, 1);
}

TEST_F (ModulatorChains, EventsReachTheActiveModulatorsInChainOrder)
{
    auto chain = makeChain (Modulation::GainMode);
    auto* env = addTo<TestEnvelope> (*chain, "Env", 8, Modulation::GainMode);
    auto* tv = addTo<TestTimeVariantModulator> (*chain, "TV", Modulation::GainMode);
    auto* off = addTo<TestTimeVariantModulator> (*chain, "Off", Modulation::GainMode);
    // Bypassed after it was added, so it is still a child of the chain but must not see any
    // events.
    off->setBypassed (true, dispatch::sendNotification);

    std::vector<juce::String> seen;
    // Called with each modulator that gets an event. The envelope comes before the time-variant
    // modulator because it was added first, not because of its kind.
    chain->setEventCallback ([&seen] (Modulator* m, const VantorEvent&) { seen.push_back (m->getId()); });

    chain->handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));
    EXPECT_EQ (seen, (std::vector<juce::String> { "Env", "TV" }));
    EXPECT_EQ (tv->numEvents, 1);
    EXPECT_EQ (off->numEvents, 0);

    // All-notes-off stops every voice of the chain's envelopes.
    chain->startVoice (0);
    // Counting starts at zero here, so the stops seen afterwards come from the event. With 8
    // voices there must be at least 8 of them, even though just voice 0 was started.
    env->numStops = 0;
    chain->handleVantorEvent (VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1));
    EXPECT_FALSE (chain->isPlaying (0));
    EXPECT_GE (env->numStops, 8);
}

TEST_F (ModulatorChains, ResetClearsTheDisplayOfTheLastStartedVoiceAndReachesEnvelopes)
{
    auto chain = makeChain (Modulation::GainMode);
    auto* env = addTo<TestEnvelope> (*chain, "Env", 8, Modulation::GainMode);
    auto* vs = addTo<TestVoiceStartModulator> (*chain, "VS", 8, Modulation::GainMode);
    vs->setPending (0.5f);

    chain->startVoice (4);
    EXPECT_FLOAT_EQ (chain->getDisplayValue (1), 0.5f);
    // Gives the envelope something to show, so that the 0 checked later has to come from the
    // reset.
    env->setDisplayValue (1, 0.7f);

    // Voice 3 is not the last one started. Its reset must leave the display alone, which belongs
    // to voice 4.
    chain->reset (3);
    EXPECT_FLOAT_EQ (chain->getDisplayValue (1), 0.5f);

    chain->reset (4);
    EXPECT_EQ (chain->getDisplayValue (1), 0.0f);
    EXPECT_EQ (env->getDisplayValue (1), 0.0f);

    // The per-voice reset restarts the envelopes, not the voice-start values.
    const auto starts = env->numStarts;
    chain->resetVoiceModulation (false, 4);
    // With false the envelopes of the voice are started once more. With true, in the next call,
    // they are left running and the count stays.
    EXPECT_EQ (env->numStarts, starts + 1);
    chain->resetVoiceModulation (true, 4);
    EXPECT_EQ (env->numStarts, starts + 1);
}

TEST_F (ModulatorChains, RestoringRecreatesTheModulatorsFromTheirTrees)
{
    auto chain = makeChain (Modulation::PitchMode);
    // Restoring makes its modulators through the factory, so both chains need one that can build
    // the test types.
    chain->setFactoryType (new TestModulatorFactory (&owner, 8, Modulation::PitchMode));

    auto* vs = addTo<TestVoiceStartModulator> (*chain, "VS", 8, Modulation::PitchMode);
    auto* env = addTo<TestEnvelope> (*chain, "Env", 8, Modulation::PitchMode);
    vs->setIntensity (0.25f);
    // Retrigger off, bypassed and the intensities below and above are all different from what a
    // new modulator has, so an equal result can only come from the tree.
    env->setAttribute (EnvelopeModulator::Retrigger, 0.0f, dispatch::dontSendNotification);
    env->setBypassed (true, dispatch::sendNotification);
    chain->setIntensity (0.75f);

    const auto state = chain->exportAsValueTree();

    auto restored = makeChain (Modulation::PitchMode);
    restored->setFactoryType (new TestModulatorFactory (&owner, 8, Modulation::PitchMode));
    restored->restoreFromValueTree (state);

    // Order matters as much as number here: the casts below expect the voice-start modulator
    // first, as it was added.
    ASSERT_EQ (restored->getHandler()->getNumProcessors(), 2);
    auto* rvs = dynamic_cast<TestVoiceStartModulator*> (restored->getHandler()->getProcessor (0));
    auto* renv = dynamic_cast<TestEnvelope*> (restored->getHandler()->getProcessor (1));
    ASSERT_NE (rvs, nullptr);
    ASSERT_NE (renv, nullptr);
    EXPECT_EQ (rvs->getId(), "VS");
    EXPECT_FLOAT_EQ (rvs->getIntensity(), 0.25f);
    EXPECT_FALSE (renv->shouldRetrigger());
    EXPECT_TRUE (renv->isBypassed());
    EXPECT_FLOAT_EQ (restored->getIntensity(), 0.75f);
    // Exporting the restored chain must give the same text, which also covers the properties not
    // checked one by one above.
    EXPECT_EQ (restored->exportAsValueTree().toXmlString(), state.toXmlString());

    // The bypass state restored without notification reaches the lists at the
    // next dispatch tick.
    EXPECT_TRUE (pumpUntil ([&] { return ! restored->hasActivePolyEnvelopes(); }, 2000));

    // A type the factory cannot create stops the restore there.
    auto unknown = state.createCopy();
    // Only the first of the two children is made unknown, in a deep copy, so the original state
    // stays usable.
    unknown.getChildWithName ("ChildProcessors").getChild (0).setProperty ("Type", "Unbuildable", nullptr);
    restored->restoreFromValueTree (unknown);
    // The old modulators are gone and the valid second child is not created either, since the
    // restore ends at the first type it cannot build.
    EXPECT_EQ (restored->getHandler()->getNumProcessors(), 0);
}

// A restore sets the bypass and monophonic flags without notification: the
// chain must render the restored modulators as their flags say at once, not
// only after a later dispatch (an offline render or the first blocks would
// still apply a stored bypassed modulator).
TEST_F (ModulatorChains, RestoredFlagsReachTheActiveListsAtOnce)
{
    auto chain = makeChain (Modulation::GainMode);
    chain->setFactoryType (new TestModulatorFactory (&owner, 8, Modulation::GainMode));

    addTo<TestVoiceStartModulator> (*chain, "OffVS", 8, Modulation::GainMode)->setBypassed (true, dispatch::sendNotificationSync);
    addTo<TestTimeVariantModulator> (*chain, "OffTV", Modulation::GainMode)->setBypassed (true, dispatch::sendNotificationSync);
    addTo<TestEnvelope> (*chain, "OffEnv", 8, Modulation::GainMode)->setBypassed (true, dispatch::sendNotificationSync);
    // Set after adding and without notification, so this chain still lists the envelope as
    // polyphonic. The export stores the flag, and the restored chain has to go by that.
    addTo<TestEnvelope> (*chain, "Mono", 8, Modulation::GainMode)->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
    addTo<TestTimeVariantModulator> (*chain, "On", Modulation::GainMode);

    auto restored = makeChain (Modulation::GainMode);
    restored->setFactoryType (new TestModulatorFactory (&owner, 8, Modulation::GainMode));
    restored->restoreFromValueTree (chain->exportAsValueTree());

    const auto& h = *restored->getHandler();
    ASSERT_EQ (h.getNumProcessors(), 5);
    // Compared right after the restore, without running the message loop. The three bypassed
    // modulators are counted among the 5 but not listed, and the other two keep their order.
    EXPECT_EQ (ids (h.getActiveModulators()), (std::vector<juce::String> { "Mono", "On" }));
    EXPECT_FALSE (restored->hasActiveVoiceStartMods());
    // The bypassed envelope is off and the other one is monophonic, so no polyphonic envelope is
    // left to decide how long a voice plays.
    EXPECT_FALSE (restored->hasActivePolyEnvelopes());
    EXPECT_TRUE (restored->hasActiveMonoEnvelopes());

    // A module of the chain restored on its own (a module state) follows its
    // stored flag both ways.
    auto* on = dynamic_cast<Modulator*> (Processor::findProcessorWithId (restored.get(), "On"));
    ASSERT_NE (on, nullptr);
    auto state = on->exportAsValueTree();

    for (const bool bypassed : { true, false })
    {
        // Only the flag in the stored state is changed and the module restores itself from it. The
        // chain is not told by the test, yet its answer has to be right in the next statement.
        state.setProperty ("Bypassed", bypassed, nullptr);
        on->restoreFromValueTree (state);
        EXPECT_EQ (restored->hasActiveTimeVariantMods(), ! bypassed) << bypassed;
    }
}

//==============================================================================
// A controller that is also the plug-in's audio processor.
class ProcessorController : public TreeTestController,
                            public StubAudioProcessor
{
};

// Records whether the host processing was suspended when it was prepared.
class SuspensionProbe : public TestTimeVariantModulator
{
public:
    // Modulation is a virtual base, so the most derived class has to initialise it. The
    // initialiser for it inside TestTimeVariantModulator is skipped when a probe is built.
    SuspensionProbe (MainController* mc, const juce::String& id, juce::AudioProcessor& p)
        : Modulation (Modulation::GainMode), TestTimeVariantModulator (mc, id, Modulation::GainMode), processor (p)
    {
    }

    void prepareToPlay (double sampleRate, int blockSize) override
    {
        // Read before the base class prepares anything, while the handler is still in the middle
        // of adding.
        suspendedWhilePrepared = processor.isSuspended();
        TestTimeVariantModulator::prepareToPlay (sampleRate, blockSize);
    }

    // The same object as the controller, seen as the audio processor. It has to outlive the probe.
    juce::AudioProcessor& processor;
    bool suspendedWhilePrepared = false;
};

TEST (ModulatorChainHostSuspension, AddingSuspendsTheHostAndRestoresTheStateItFound)
{
    ProcessorController mc;
    TestModule owner (&mc, "Owner");
    ModulatorChain chain (&mc, "Chain", 8, Modulation::GainMode, &owner);
    // The chain must be prepared first: the new modulator gets its prepareToPlay from the add, and
    // that call is where the probe looks.
    chain.prepareToPlay (44100.0, 512);

    // Both starting states are needed. A handler that simply resumed at the end would pass with
    // false but would wake a host that was suspended for another reason.
    for (auto suspendedBefore : { false, true })
    {
        mc.suspendProcessing (suspendedBefore);

        // The flag becomes part of the ID, "Probe0" and "Probe1", so the two probes in the one
        // chain have different IDs.
        auto* probe = new SuspensionProbe (&mc, "Probe" + juce::String ((int) suspendedBefore), mc);
        chain.getHandler()->add (probe, nullptr);

        EXPECT_TRUE (probe->suspendedWhilePrepared);
        EXPECT_EQ (mc.isSuspended(), suspendedBefore);
    }

    // The second round leaves the host suspended, so this returns it to its normal state before
    // the chain is destroyed.
    mc.suspendProcessing (false);
}

//==============================================================================
using ModulatorChainThreads = ModulatorChains;

// Another thread switches a modulator on and off while modulators are added:
// the chain's list is never read while it grows, and afterwards the active
// lists hold every modulator in chain order.
TEST_F (ModulatorChainThreads, BypassTogglesWhileModulatorsAreAdded)
{
    auto chain = makeChain (Modulation::GainMode);
    auto* first = addTo<TestTimeVariantModulator> (*chain, "First", Modulation::GainMode);

    // Shared with the other thread and therefore atomic. It tells the toggler when the main thread
    // has finished adding.
    std::atomic<bool> adding { true };
    std::atomic<int> toggles { 0 };

    std::thread toggler ([&]
    {
        bool bypassed = false;

        // Goes on until adding has ended and at least 100 toggles were made, so the test does some
        // work even if one thread is much faster than the other.
        while (adding.load() || toggles.load() < 100)
        {
            bypassed = ! bypassed;
            // Sent synchronously, so the chain updates its lists on this thread while the main
            // thread is adding. That is the overlap under test.
            first->setBypassed (bypassed, dispatch::sendNotificationSync);
            ++toggles;
        }

        // The number of toggles is not fixed, so the modulator is switched on at the end whatever
        // the last state was.
        first->setBypassed (false, dispatch::sendNotificationSync);
    });

    std::vector<juce::String> expected { "First" };

    // 30 rounds and "First" give 31 time-variant modulators, exactly what their list can hold, and
    // 61 in all. One more round would leave the last one out of its list.
    for (int i = 0; i < 30; ++i)
    {
        addTo<TestVoiceStartModulator> (*chain, "VS" + juce::String (i), 8, Modulation::GainMode);
        addTo<TestTimeVariantModulator> (*chain, "TV" + juce::String (i), Modulation::GainMode);
        expected.push_back ("VS" + juce::String (i));
        expected.push_back ("TV" + juce::String (i));
    }

    // Clearing the flag lets the toggler leave its loop. The lists are read only after the join,
    // when no other thread can change them.
    adding = false;
    toggler.join();

    EXPECT_EQ (ids (chain->getHandler()->getActiveModulators()), expected);
    EXPECT_EQ (chain->getHandler()->getActiveTimeVariantModulators().size(), 31);
    // "First" was taken out and put back many times, yet it has to stand at the front: returning
    // modulators go back to their place in the chain, not to the end.
    EXPECT_EQ (chain->getHandler()->getActiveTimeVariantModulators()[0], first);
    EXPECT_EQ (chain->getHandler()->getActiveVoiceStartModulators().size(), 30);
}

} // namespace
} // namespace vantor::test
