// The root chain and nested containers: what their chains accept, the child
// handler, rendering and summing the children, the MIDI channel filter, the
// root-only state, the reset to an empty instrument, the thread guard's view
// of the root and a preset restored through the factories.

#include "tests/core/tree/effects/EffectTestSupport.h"
#include "tests/core/tree/midi/MidiTestSupport.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/chains/SynthConstrainers.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "tests/support/SignalTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace vantor::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Root : public ::testing::Test
{
    Root()
    {
        startEngine (mc);
        root.prepareToPlay (rate, blockSize);
    }

    RootTestController mc;
    ModulatorSynthChain& root = mc.getRoot();
};

// Remembers which modules were announced as deleted.
struct DeleteWatcher : public Processor::DeleteListener
{
    void processorDeleted (Processor* p) override { deleted.insert (p->getId().toStdString()); }
    void updateChildEditorList (bool) override {}

    std::set<std::string> deleted;
};

//==============================================================================
TEST_F (Root, ItsOwnChainsRefuseWhatNeedsNotes)
{
    EXPECT_EQ (root.getAttribute (ModulatorSynth::Gain), 1.0f);
    EXPECT_TRUE (root.getPitchChain()->isBypassed());
    EXPECT_TRUE (root.isChainDisabled (ModulatorSynth::PitchModulationIndex));
    EXPECT_TRUE (root.getEffectChain()->isInSendMode());
    EXPECT_EQ (root.getNumInternalChains(), 4);
    EXPECT_EQ (root.getEditorStateForIndex (9), juce::Identifier ("InterfaceShown"));
    EXPECT_FALSE (root.getEditorState (Processor::BodyShown));

    auto* gainFactory = root.getGainChain()->getFactoryType();
    auto* fxFactory = root.getEffectChain()->getFactoryType();
    ASSERT_NE (gainFactory->getConstrainer(), nullptr);
    EXPECT_EQ (gainFactory->getConstrainer()->getDescription(), "No voice modulators");

    for (const auto* refused : { "SimpleEnvelope", "AHDSR", "Velocity", "Random", "ArrayModulator", "EventDataEnvelope" })
        EXPECT_FALSE (gainFactory->isTypeAllowed (juce::Identifier (refused))) << refused;

    for (const auto* allowed : { "LFO", "MidiController", "PitchWheel" })
        EXPECT_TRUE (gainFactory->isTypeAllowed (juce::Identifier (allowed))) << allowed;

    // The group rule would let "StereoFX" pass; the root refuses it.
    for (const auto* refused : { "HarmonicFilter", "StereoFX", "PolyshapeFX" })
        EXPECT_FALSE (fxFactory->isTypeAllowed (juce::Identifier (refused))) << refused;

    for (const auto* allowed : { "SimpleReverb", "Delay", "PolyphonicFilter" })
        EXPECT_TRUE (fxFactory->isTypeAllowed (juce::Identifier (allowed))) << allowed;
}

TEST (Constrainers, GroupsRefuseContainersAndTheirGeneratorsTakeOnlyPolyphonicEffects)
{
    const SynthGroupConstrainer group;
    const SynthGroupFXConstrainer groupFx;
    EXPECT_EQ (group.getDescription(), "No container modules");
    EXPECT_EQ (groupFx.getDescription(), "Only Polyphonic FX");

    for (const auto* id : { "SynthChain", "GlobalModulatorContainer", "SynthGroup" })
        EXPECT_FALSE (group.isAllowed (juce::Identifier (id))) << id;

    EXPECT_TRUE (group.isAllowed (juce::Identifier ("SineSynth")));

    // Of every effect type exactly these pass the group rule.
    const std::set<std::string> polyphonic { "PolyphonicFilter", "PolyScriptFX", "PolyshapeFX", "HardcodedPolyphonicFX", "StereoFX" };
    EffectProcessorChainFactoryType effects (1, nullptr);

    for (const auto& t : effects.getTypeList())
        EXPECT_EQ (groupFx.isAllowed (t.type), polyphonic.count (t.type.toString().toStdString()) == 1) << t.type.toString();
}

//==============================================================================
TEST_F (Root, TheHandlerPlacesPreparesAndReleasesChildren)
{
    std::vector<int> kinds;

    struct Recorder : public Chain::Handler::Listener
    {
        explicit Recorder (std::vector<int>& k) : kinds (k) {}
        void processorChanged (Chain::Handler::EventType t, Processor*) override { kinds.push_back ((int) t); }
        std::vector<int>& kinds;
    } recorder (kinds);

    auto* handler = root.getHandler();
    handler->addListener (&recorder);

    auto& a = mc.addSine ("A");
    auto& c = mc.addSine ("C");

    // Before a sibling that is a child: in its place; before one that is
    // not: at the end.
    auto* b = TestSynthFactory::createSine (&mc, "B", 4);
    handler->add (b, &c);
    SineSynth stranger (&mc, "Stranger", 2);
    auto* d = TestSynthFactory::createSine (&mc, "D", 4);
    handler->add (d, &stranger);

    ASSERT_EQ (handler->getNumProcessors(), 4);
    EXPECT_EQ (handler->getProcessor (0), &a);
    EXPECT_EQ (handler->getProcessor (1), b);
    EXPECT_EQ (handler->getProcessor (2), &c);
    EXPECT_EQ (handler->getProcessor (3), d);
    EXPECT_EQ (handler->getProcessor (4), nullptr);
    EXPECT_EQ (handler->getProcessor (-1), nullptr);
    EXPECT_EQ (root.getNumChildProcessors(), 8);
    EXPECT_EQ (root.getChildProcessor (4), &a);
    EXPECT_EQ (root.getChildProcessor (8), nullptr);
    EXPECT_EQ (b->getParentProcessor (false), &root);

    // Children of a prepared container are prepared with its rate and size,
    // and write into as many channels as it has.
    EXPECT_EQ (b->getSampleRate(), rate);
    EXPECT_EQ (b->getLargestBlockSize(), blockSize);
    EXPECT_EQ (b->getMatrix().getNumDestinationChannels(), root.getMatrix().getNumSourceChannels());

    // A never prepared container prepares nothing; once it is added to a
    // prepared one, it is prepared with its children.
    auto* inner = new ModulatorSynthChain (&mc, "Inner", 8);
    auto* e = TestSynthFactory::createSine (&mc, "E", 4);
    inner->getHandler()->add (e, nullptr);
    EXPECT_EQ (e->getSampleRate(), -1.0);
    handler->add (inner, nullptr);
    EXPECT_EQ (inner->getSampleRate(), rate);
    EXPECT_EQ (e->getSampleRate(), rate);

    // Live children follow the container's live flag.
    root.setLiveRecursive (true);
    auto* f = TestSynthFactory::createSine (&mc, "F", 4);
    handler->add (f, nullptr);
    EXPECT_TRUE (f->isOnAir());

    handler->remove (f, false);
    EXPECT_FALSE (f->isOnAir());
    EXPECT_EQ (handler->getNumProcessors(), 5);
    delete f;

    // Something that is not a sound generator is refused.
    handler->add (new TestMasterEffect (&mc, "NotASynth"), nullptr);
    EXPECT_EQ (handler->getNumProcessors(), 5);

    EXPECT_EQ (kinds, (std::vector<int> { 0, 0, 0, 0, 0, 0, 1 }));
    handler->removeListener (&recorder);
    root.setLiveRecursive (false);
}

TEST_F (Root, ClearingANestedContainerHandsItsChildrenToTheController)
{
    auto* inner = new ModulatorSynthChain (&mc, "Inner", 8);
    root.getHandler()->add (inner, nullptr);
    auto& x = mc.addSine ("X", 4, inner);

    DeleteWatcher watcher;
    x.addDeleteListener (&watcher);

    inner->getHandler()->clear();
    EXPECT_EQ (inner->getHandler()->getNumProcessors(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return watcher.deleted.count ("X") == 1; }));

    // The root deletes its children at once.
    auto& y = mc.addSine ("Y");
    juce::WeakReference<Processor> weakY (&y);
    root.getHandler()->clear();
    EXPECT_EQ (root.getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (weakY.get(), nullptr);
}

//==============================================================================
TEST_F (Root, ChildrenAreSummedAtTheRootGain)
{
    auto& a = mc.addSine ("A");
    auto& b = mc.addSine ("B");
    a.setAttribute (ModulatorSynth::Gain, 1.0f, dispatch::dontSendNotification);
    b.setAttribute (ModulatorSynth::Gain, 1.0f, dispatch::dontSendNotification);
    root.setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::dontSendNotification);

    // Each note reaches both generators.
    const auto out = mc.renderRoot (blockSize, { noteOnAt (69, 1, 0), noteOnAt (81, 2, 0) });

    EXPECT_EQ (a.getNumActiveVoices(), 2);
    EXPECT_EQ (b.getNumActiveVoices(), 2);
    EXPECT_EQ (root.getNumActiveVoices(), 4);
    EXPECT_TRUE (root.hasActiveVoicesOrTail());

    for (int i : { 1, 100, 333, 511 })
    {
        const auto t = (double) i / rate;
        const auto expected = 0.5 * 2.0 * (std::sin (juce::MathConstants<double>::twoPi * 440.0 * t) + std::sin (juce::MathConstants<double>::twoPi * 880.0 * t));

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (out.getSample (ch, i), expected, 1.0e-3) << "sample " << i;
    }

    // A render-bypassed container adds nothing and leaves the output alone.
    root.setRenderBypassed (true);
    juce::AudioSampleBuffer untouched (2, blockSize);
    untouched.clear();
    untouched.setSample (0, 7, 0.25f);
    VantorEventBuffer none;
    root.renderNextBlockWithModulators (untouched, none);
    EXPECT_EQ (untouched.getSample (0, 7), 0.25f);
    EXPECT_EQ (untouched.getMagnitude (1, 0, blockSize), 0.0f);
    EXPECT_FALSE (root.hasActiveVoicesOrTail());
}

TEST_F (Root, TheChannelFilterKeepsRefusedChannelsFromTheChildren)
{
    auto& sine = mc.addSine ("Sine");
    auto* seenByRoot = new TestMidiProcessor (&mc, "Seen");
    root.getMidiProcessorChain()->getHandler()->add (seenByRoot, nullptr);

    auto* filter = root.getActiveChannelData();
    filter->setEnableAllChannels (false);
    filter->setEnabled (0, true);
    filter->setEnabled (1, true);

    mc.renderRoot (blockSize, { noteOnAt (60, 1, 0, 3), noteOnAt (62, 2, 0, 2) });

    auto& events = root.getEventBuffer();
    ASSERT_EQ (events.getNumUsed(), 2);
    EXPECT_TRUE (events.getEvent (0).isIgnored()) << "channel 3";
    EXPECT_FALSE (events.getEvent (1).isIgnored()) << "channel 2";
    EXPECT_EQ (seenByRoot->seen.size(), 1u);
    EXPECT_EQ (sine.getNumActiveVoices(), 1);
    EXPECT_EQ (sine.voice (0)->getCurrentlyPlayingNote(), 62);

    // All channels: nothing is flagged.
    filter->setEnableAllChannels (true);
    mc.renderRoot (blockSize, { noteOnAt (64, 3, 0, 3) });
    EXPECT_FALSE (root.getEventBuffer().getEvent (0).isIgnored());
    EXPECT_EQ (sine.getNumActiveVoices(), 2);
}

TEST (ChannelFilterData, IntegerEncoding)
{
    struct Case
    {
        bool all;
        std::vector<int> channels; // 1 ... 16
        int encoded;
    };

    const Case cases[] = {
        { true, {}, 1 },
        { false, { 1, 10 }, 2 + 1024 },
        { false, {}, 0 },
        { true, { 16 }, 1 + (1 << 16) },
    };

    for (const auto& c : cases)
    {
        MidiChannelFilterData d;
        d.setEnableAllChannels (c.all);

        for (auto ch : c.channels)
            d.setEnabled (ch - 1, true);

        EXPECT_EQ (d.exportData(), c.encoded);

        MidiChannelFilterData restored;
        restored.setEnabled (4, true);
        restored.restoreFromData (c.encoded);
        EXPECT_EQ (restored.exportData(), c.encoded);

        // Negative values restore as their absolute value; bits above 16
        // are ignored.
        restored.restoreFromData (-c.encoded);
        EXPECT_EQ (restored.exportData(), c.encoded);
        restored.restoreFromData (c.encoded | (1 << 20));
        EXPECT_EQ (restored.exportData(), c.encoded);
    }

    // The most negative integer has no absolute value of its own size: it
    // restores as 2^31, which sets no flag.
    MidiChannelFilterData lowest;
    lowest.restoreFromData (std::numeric_limits<int>::min());
    EXPECT_EQ (lowest.exportData(), 0);

    MidiChannelFilterData none;
    none.restoreFromData (0);
    EXPECT_FALSE (none.areAllChannelsEnabled());
    EXPECT_FALSE (none.acceptsChannel (1));
    EXPECT_TRUE (none.acceptsChannel (0)) << "events without a channel";
}

//==============================================================================
TEST_F (Root, OnlyTheRootCarriesTheControllerWideState)
{
    auto& automation = mc.getMidiControlAutomationHandler();
    auto& mpe = automation.getMPEData();

    root.setPackageName ("Strings");
    automation.beginLearning (&root, ModulatorSynth::Gain, { 0.0, 1.0 });
    automation.completeLearning (7);
    ASSERT_EQ (automation.getNumMappings(), 1);
    mpe.setEnabled (true);

    auto* inner = new ModulatorSynthChain (&mc, "Inner", 8);
    root.getHandler()->add (inner, nullptr);

    auto v = root.exportAsValueTree();
    EXPECT_EQ (v["packageName"].toString(), "Strings");
    EXPECT_EQ (v.getChildWithName ("macro_controls").getNumChildren(), MacroControlBroadcaster::numMacroControls);
    EXPECT_EQ (v.getChildWithName ("MidiAutomation").getNumChildren(), 1);
    EXPECT_TRUE ((bool) v.getChildWithName ("MPEData")["Enabled"]);

    const auto nested = inner->exportAsValueTree();
    EXPECT_FALSE (nested.hasProperty ("packageName"));

    for (const auto* child : { "macro_controls", "MidiAutomation", "MPEData" })
        EXPECT_FALSE (nested.getChildWithName (child).isValid()) << child;

    // Restoring a nested container leaves the controller-wide state alone.
    inner->restoreFromValueTree (nested);
    EXPECT_EQ (automation.getNumMappings(), 1);
    EXPECT_TRUE (mpe.isEnabled());

    // A present "MPEData" is left to the controller's state managers.
    root.restoreFromValueTree (v);
    EXPECT_TRUE (mpe.isEnabled());

    // The root brings the mappings back, except while modules are built
    // from a preset (which restores them itself). Without "MPEData" MPE is
    // switched off.
    v.removeChild (v.getChildWithName ("MPEData"), nullptr);

    automation.clear();
    root.setPackageName ({});
    root.restoreFromValueTree (v);
    EXPECT_EQ (root.getPackageName(), "Strings");
    EXPECT_EQ (automation.getNumMappings(), 1);
    EXPECT_FALSE (mpe.isEnabled());

    automation.clear();
    mc.setBuildingModules (true);
    root.restoreFromValueTree (v);
    mc.setBuildingModules (false);
    EXPECT_EQ (automation.getNumMappings(), 0);

    // A root tree without "MidiAutomation" leaves no mappings.
    root.restoreFromValueTree (v);
    ASSERT_EQ (automation.getNumMappings(), 1);
    v.removeChild (v.getChildWithName ("MidiAutomation"), nullptr);
    root.restoreFromValueTree (v);
    EXPECT_EQ (automation.getNumMappings(), 0);
}

TEST_F (Root, ResetReturnsToAnEmptyInstrument)
{
    for (const auto* id : { "A", "B", "C" })
        mc.addSine (id);

    auto* reverb = new TestMasterEffect (&mc, "Reverb");
    auto* delay = new TestMasterEffect (&mc, "Delay");
    root.getEffectChain()->getHandler()->add (reverb, nullptr);
    root.getEffectChain()->getHandler()->add (delay, nullptr);
    root.getMidiProcessorChain()->getHandler()->add (new TestMidiProcessor (&mc, "Script"), nullptr);

    DeleteWatcher watcher;
    for (auto* p : { root.getChildProcessor (4), root.getChildProcessor (5), static_cast<Processor*> (reverb) })
        p->addDeleteListener (&watcher);

    root.setLiveRecursive (true);

    // Changed state that the reset takes back.
    root.setAttribute (ModulatorSynth::Gain, 0.3f, dispatch::dontSendNotification);
    root.setAttribute (ModulatorSynth::VoiceLimit, 12.0f, dispatch::dontSendNotification);
    root.setIconColour (juce::Colours::red);
    root.getMatrix().setNumSourceChannels (4);
    root.getMatrix().removeConnection (1, 1);
    root.setUniformVoiceHandler (true, nullptr);
    root.getGainChain()->setEditorState (Processor::Visible, true);

    auto* macro = root.getMacroControlData (2);
    macro->setMacroName ("Brightness");
    macro->addParameter (reverb, 0, "Factor", { 0.0, 1.0 }, false);
    ASSERT_EQ (macro->getNumParameters(), 1);

    root.reset();

    EXPECT_EQ (root.getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (root.getEffectChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (root.getMidiProcessorChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (root.getGainChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_FALSE (root.getEffectChain()->isOnAir()) << "offline until the tree is prepared again";

    EXPECT_EQ (root.getAttribute (ModulatorSynth::Gain), 1.0f);
    EXPECT_EQ (root.getAttribute (ModulatorSynth::VoiceLimit), 64.0f);
    EXPECT_EQ (root.getIconColour(), juce::Colour (ModulatorSynth::highlightColour));
    EXPECT_EQ (root.getMatrix().getNumSourceChannels(), 2);
    EXPECT_EQ (root.getMatrix().getConnectionForSourceChannel (1), 1);
    EXPECT_EQ (root.getOwnedUniformVoiceHandler(), nullptr);

    for (int i = 0; i < root.getNumInternalChains(); ++i)
        EXPECT_FALSE (root.getChildProcessor (i)->getEditorState (Processor::Visible)) << i;

    EXPECT_EQ (macro->getMacroName(), "Macro 3");
    EXPECT_EQ (macro->getNumParameters(), 0);

    // The removed modules are told before the controller deletes them.
    EXPECT_TRUE (pumpUntil ([&] { return watcher.deleted.size() == 3; }));
    EXPECT_EQ (watcher.deleted, (std::set<std::string> { "A", "B", "Reverb" }));

    // The same root takes a new instrument.
    root.prepareToPlay (rate, blockSize);
    auto& again = mc.addSine ("Again");
    mc.renderRoot (blockSize, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (again.getNumActiveVoices(), 1);
}

// While the controller is being deleted the reset only empties the tree
// (the chain goes next): the modules are told and deleted at once, no slot
// or shared voice table keeps them, and the chain then goes cleanly.
TEST (RootWhileTheControllerGoes, TheResetDeletesTheModulesAtOnceAndLeavesNothingOfThem)
{
    auto mc = std::make_unique<RootTestController>();
    startEngine (*mc);
    auto& root = mc->getRoot();
    root.prepareToPlay (rate, blockSize);

    auto& a = mc->addSine ("A");
    auto& b = mc->addSine ("B");
    auto* reverb = new TestMasterEffect (mc.get(), "Reverb");
    root.getEffectChain()->getHandler()->add (reverb, nullptr);

    DeleteWatcher watcher;
    for (auto* p : { static_cast<Processor*> (&a), static_cast<Processor*> (&b), static_cast<Processor*> (reverb) })
        p->addDeleteListener (&watcher);

    root.setLiveRecursive (true);
    root.setUniformVoiceHandler (true, nullptr);
    root.prepareToPlay (rate, blockSize);

    auto* macro = root.getMacroControlData (0);
    macro->addParameter (&a, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    macro->addParameter (reverb, 0, "Factor", { 0.0, 1.0 }, false);

    mc->setDeletionPending();
    root.reset();

    EXPECT_EQ (watcher.deleted, (std::set<std::string> { "A", "B", "Reverb" })) << "told at once, without a message loop";
    EXPECT_EQ (root.getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (root.getEffectChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (macro->getNumParameters(), 0);
    EXPECT_EQ (root.getMacroIndexForControl (reverb, 0), -1);

    // The chain and the controller go (a sanitizer run sees any use of the
    // deleted modules here).
    mc.reset();
}

TEST_F (Root, MacroSlotsStoreTheirConnections)
{
    auto& sine = mc.addSine ("Sine");
    auto* slot = root.getMacroControlData (0);
    EXPECT_EQ (root.getMacroControlData (8), nullptr);

    slot->addParameter (&sine, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    slot->getParameter (0)->setMacroRangeStart (0.2);
    slot->getParameter (0)->setMacroRangeEnd (0.8);
    slot->getParameter (0)->setInverted (true);

    slot->setValue (127.0f);
    EXPECT_NEAR (sine.getAttribute (ModulatorSynth::Gain), 0.2f, 1.0e-6f);
    slot->setValue (0.0f);
    EXPECT_NEAR (sine.getAttribute (ModulatorSynth::Gain), 0.8f, 1.0e-6f);
    EXPECT_EQ (root.getMacroIndexForControl (&sine, ModulatorSynth::Gain), 0);

    // A stored slot restores its connection by module id; a parameter whose
    // stored index no longer names it is found by its name.
    slot->setMacroName ("Level");
    slot->setMidiController (7);
    juce::ValueTree saved ("Preset");
    root.saveMacrosToValueTree (saved);
    auto stored = saved.getChildWithName ("macro_controls").getChild (0);
    stored.getChild (0).setProperty ("parameter", 3, nullptr);
    stored.getChild (0).removeProperty ("readonly", nullptr);

    auto* other = root.getMacroControlData (5);
    other->restoreFromValueTree (stored);
    EXPECT_EQ (other->getMacroName(), "Level");
    EXPECT_EQ (other->getMidiController(), 7);
    ASSERT_EQ (other->getNumParameters(), 1);
    EXPECT_EQ (other->getParameter (0)->getProcessor(), &sine);
    EXPECT_EQ (other->getParameter (0)->getParameterIndex(), (int) ModulatorSynth::Gain);
    EXPECT_TRUE (other->getParameter (0)->isReadOnly()) << "read-only when not stored";
    EXPECT_TRUE (other->getParameter (0)->isInverted());

    // Stored numbers beyond an int read as missing: no controller, and the
    // parameter found by its name.
    stored.setProperty ("midi_cc", 1.0e12, nullptr);
    stored.getChild (0).setProperty ("parameter", -1.0e12, nullptr);
    other->restoreFromValueTree (stored);
    EXPECT_EQ (other->getMidiController(), -1);
    ASSERT_EQ (other->getNumParameters(), 1);
    EXPECT_EQ (other->getParameter (0)->getParameterIndex(), (int) ModulatorSynth::Gain);
}

// A stored slot whose numbers are no finite numbers (or lie beyond a float)
// never sets an attribute to NaN or an infinity: the stored value reaches
// the parameters the slot holds before its list is replaced, then the
// restored ranges drive them.
TEST_F (Root, StoredMacroNumbersThatAreNoNumbersSetNoAttributeToThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    auto& sine = mc.addSine ("Sine");
    auto* slot = root.getMacroControlData (0);
    slot->addParameter (&sine, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);

    juce::ValueTree saved ("Preset");
    root.saveMacrosToValueTree (saved);
    const auto good = saved.getChildWithName ("macro_controls").getChild (0);

    struct Case
    {
        const char* property;
        juce::var value;
        float gainAt127; // after the restore, the slot at its top
    };

    const Case cases[] = {
        { "value", nan, 1.0f },
        { "value", 1.0e300, 1.0f },
        { "value", "1e99999", 1.0f },
        { "low", nan, 1.0f },
        { "high", inf, 1.0f },
        { "high", 1.0e300, std::numeric_limits<float>::max() },
        { "skew", 0.0, 1.0f },
        { "skew", nan, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto stored = good.createCopy();
        auto entry = stored.getChild (0);
        (std::strcmp (c.property, "value") == 0 ? stored : entry).setProperty (c.property, c.value, nullptr);

        // Restored over a slot that drives the sine.
        slot->restoreFromValueTree (good);
        slot->restoreFromValueTree (stored);
        const auto restored = sine.getAttribute (ModulatorSynth::Gain);
        EXPECT_TRUE (std::isfinite (restored)) << c.property << " " << c.value.toString();
        EXPECT_TRUE (std::isfinite (slot->getCurrentValue())) << c.property;

        ASSERT_EQ (slot->getNumParameters(), 1);
        slot->setValue (127.0f);
        EXPECT_EQ (sine.getAttribute (ModulatorSynth::Gain), c.gainAt127) << c.property << " " << c.value.toString();

        // A value that is no number changes nothing.
        slot->setValue ((float) nan);
        EXPECT_EQ (slot->getCurrentValue(), 127.0f);
        EXPECT_EQ (sine.getAttribute (ModulatorSynth::Gain), c.gainAt127) << c.property;
    }
}

// A deleted module leaves every macro slot; the others keep theirs, and the
// root tells the slots' listeners.
TEST_F (Root, ADeletedModuleLeavesTheMacroSlots)
{
    struct Counter : public Processor::OtherListener
    {
        explicit Counter (Processor* p) : OtherListener (p, 1) {}
        void otherChange (Processor*) override { ++calls; }
        int calls = 0;
    } macroChanges (&root);

    auto& doomed = mc.addSine ("Doomed");
    auto& kept = mc.addSine ("Kept");

    auto* first = root.getMacroControlData (0);
    auto* last = root.getMacroControlData (7);
    first->addParameter (&doomed, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    first->addParameter (&kept, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    first->addParameter (&doomed, ModulatorSynth::Balance, "Balance", { -1.0, 1.0 }, false);
    last->addParameter (&doomed, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);

    root.getHandler()->remove (&doomed, true);

    ASSERT_EQ (first->getNumParameters(), 1);
    EXPECT_EQ (first->getParameter (0)->getProcessor(), &kept);
    EXPECT_EQ (last->getNumParameters(), 0);
    EXPECT_EQ (root.getMacroIndexForControl (&kept, ModulatorSynth::Gain), 0);

    EXPECT_TRUE (pumpUntil ([&] { return macroChanges.calls > 0; }));

    // The slot still drives what is left.
    first->setValue (0.0f);
    EXPECT_EQ (kept.getAttribute (ModulatorSynth::Gain), 0.0f);
}

//==============================================================================
TEST_F (Root, TheThreadGuardKillsAndResetsTheRootsVoices)
{
    auto& sine = mc.addSine ("Sine");
    auto& guard = mc.getKillStateHandler();
    ASSERT_EQ (guard.getRootVoices(), static_cast<RootVoiceControl*> (&root));

    mc.renderRoot (blockSize, { noteOnAt (60, 1, 0), noteOnAt (64, 2, 0) });
    ASSERT_EQ (root.getNumActiveVoices(), 2);

    const auto ticket = guard.requestTicket();
    ASSERT_NE (ticket, 0);

    // The next block kills the voices and lets them fade out.
    EXPECT_TRUE (guard.checkBeforeBlock());
    EXPECT_TRUE (sine.voice (0)->isBeingKilled());
    EXPECT_TRUE (sine.voice (1)->isBeingKilled());

    int blocks = 0;

    while (guard.checkBeforeBlock() && blocks++ < 20)
        mc.renderRoot (blockSize);

    EXPECT_EQ (guard.getState(), MainController::KillStateHandler::KillState::Suspended);
    EXPECT_EQ (root.getNumActiveVoices(), 0);

    guard.removeTicket (ticket);
    EXPECT_TRUE (guard.checkBeforeBlock());
    EXPECT_EQ (guard.getState(), MainController::KillStateHandler::KillState::Running);

    // A guard with voices set by its owner uses those instead.
    struct NoVoices : public RootVoiceControl
    {
        void killAllVoices() override {}
        void resetAllVoices() override {}
        bool hasActiveVoices() const override { return false; }
        bool isActive() const override { return false; }
    } stand;

    guard.setRootVoices (&stand);
    EXPECT_EQ (guard.getRootVoices(), &stand);
    guard.setRootVoices (nullptr);
}

TEST_F (Root, DamagedMacroSlotsKeepTheirNumbersFinite)
{
    auto& sine = mc.addSine ("Sine");
    auto* slot = root.getMacroControlData (0);
    slot->addParameter (&sine, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);

    juce::ValueTree saved ("Preset");
    root.saveMacrosToValueTree (saved);
    auto damaged = saved.getChildWithName ("macro_controls").getChild (0).createCopy();

    // Numbers that are no number give the defaults, ranges are kept within
    // the range of float.
    damaged.setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    damaged.setProperty ("midi_cc", std::numeric_limits<double>::infinity(), nullptr);
    auto parameter = damaged.getChild (0);
    parameter.setProperty ("parameter", std::numeric_limits<double>::quiet_NaN(), nullptr);
    parameter.setProperty ("low", -1.0e300, nullptr);
    parameter.setProperty ("high", 1.0e300, nullptr);
    parameter.setProperty ("skew", std::numeric_limits<double>::quiet_NaN(), nullptr);

    auto* other = root.getMacroControlData (5);
    other->restoreFromValueTree (damaged);
    EXPECT_EQ (other->getMidiController(), -1);
    ASSERT_EQ (other->getNumParameters(), 1);
    EXPECT_EQ (other->getParameter (0)->getParameterIndex(), (int) ModulatorSynth::Gain);

    other->setValue (127.0f);
    EXPECT_EQ (sine.getAttribute (ModulatorSynth::Gain), std::numeric_limits<float>::max());
    other->setValue (0.0f);
    EXPECT_EQ (sine.getAttribute (ModulatorSynth::Gain), -std::numeric_limits<float>::max());
}

// Trees that the fuzzer found to reach undefined behaviour, read through the
// checked reader and restored as presets are.
TEST_F (Root, TreesFoundByFuzzingRestoreAndPlay)
{
    const char* const found[] = {
        // A root whose "IconColour" is NaN (JUCE prints a NaN with an
        // undefined conversion).
        "UHJvY2Vzc29yAAEIVHlwZQABDAVTeW50aENoYWluAElEAAEOBU1hc3RlciBDaGFpbgBCeXBhc3NlZAABAQNHYWluAAEJBAAAAAAAAOA/QmFsYU5jZQABCQQA"
        "AAAAAAAAAFZraWNlTGltaXQAAQkEAAAAAAAAIEBLaWxsRmFmZVRpbWUAAQkEANcAAAAANEBJY29uQ29sb3VyAAEKBGYkAAH/////AA==",
    };

    for (const auto* text : found)
    {
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, text));
        const auto tree = ValueTreeReader::read (bytes.getData(), bytes.getDataSize());
        ASSERT_TRUE (tree.isValid());

        root.restoreFromValueTree (tree);
        root.prepareToPlay (rate, blockSize);
        mc.renderRoot (blockSize, { noteOnAt (60, 1, 0) });
        root.exportAsValueTree().toXmlString();
    }
}

//==============================================================================
// A preset as the product stores it: the root with its four chains and one
// sine generator whose gain chain holds an envelope that holds each voice
// until its note-off.
const char* const sinePreset = R"(
<Processor Type="SynthChain" ID="Master Chain" Bypassed="0" Gain="1.0" Balance="0.0"
           VoiceLimit="256.0" KillFadeTime="20.0" IconColour="ff90ffb1" packageName="Sine Test">
  <ChildProcessors>
    <Processor Type="MidiProcessorChain" ID="Midi Processor" Bypassed="0"><ChildProcessors/></Processor>
    <Processor Type="ModulatorChain" ID="GainModulation" Bypassed="0" Intensity="1.0"><ChildProcessors/></Processor>
    <Processor Type="ModulatorChain" ID="PitchModulation" Bypassed="1" Intensity="0.0"><ChildProcessors/></Processor>
    <Processor Type="EffectChain" ID="FX" Bypassed="0"><ChildProcessors/></Processor>
    <Processor Type="TestSineSynth" ID="Sine" Bypassed="0" Gain="0.5" Balance="0.0"
               VoiceLimit="8.0" KillFadeTime="20.0" IconColour="ff90ffb1">
      <ChildProcessors>
        <Processor Type="MidiProcessorChain" ID="Midi Processor" Bypassed="0"><ChildProcessors/></Processor>
        <Processor Type="ModulatorChain" ID="GainModulation" Bypassed="0" Intensity="1.0">
          <ChildProcessors>
            <Processor Type="TestEnvelope" ID="Hold" Bypassed="0" Monophonic="0.0" Retrigger="1.0" Intensity="1.0">
              <ChildProcessors/>
            </Processor>
          </ChildProcessors>
        </Processor>
        <Processor Type="ModulatorChain" ID="PitchModulation" Bypassed="0" Intensity="0.0"><ChildProcessors/></Processor>
        <Processor Type="EffectChain" ID="FX" Bypassed="0"><ChildProcessors/></Processor>
      </ChildProcessors>
      <RoutingMatrix NumSourceChannels="2" Channel0="0" Send0="-1" Channel1="1" Send1="-1"/>
    </Processor>
  </ChildProcessors>
  <RoutingMatrix NumSourceChannels="2" Channel0="0" Send0="-1" Channel1="1" Send1="-1"/>
</Processor>
)";

TEST_F (Root, APresetWithASineRendersItsNotesAtTheirPitch)
{
    const auto preset = juce::ValueTree::fromXml (sinePreset);
    ASSERT_TRUE (preset.isValid());

    root.restoreFromValueTree (preset);
    root.prepareToPlay (rate, blockSize);

    ASSERT_EQ (root.getHandler()->getNumProcessors(), 1);
    auto* sine = dynamic_cast<SineSynth*> (root.getHandler()->getProcessor (0));
    ASSERT_NE (sine, nullptr);
    EXPECT_EQ (sine->getId(), "Sine");
    EXPECT_EQ (sine->getAttribute (ModulatorSynth::Gain), 0.5f);
    EXPECT_EQ (sine->getGainChain()->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (root.getPackageName(), "Sine Test");

    // A (440 Hz) from sample 0 of the first block; its note-off after four
    // blocks; two quiet blocks after that.
    juce::AudioSampleBuffer recorded (2, 8 * blockSize);
    recorded.clear();

    for (int block = 0; block < 8; ++block)
    {
        juce::AudioSampleBuffer out;

        if (block == 0)
            out = mc.renderRoot (blockSize, { noteOnAt (69, 1, 0) });
        else if (block == 4)
            out = mc.renderRoot (blockSize, { noteOffAt (69, 1, 256) });
        else
            out = mc.renderRoot (blockSize);

        for (int ch = 0; ch < 2; ++ch)
            recorded.copyFrom (ch, block * blockSize, out, ch, 0, blockSize);
    }

    const auto noteOffAtSample = 4 * blockSize + 256;

    EXPECT_NEAR (measureFrequency (recorded.getReadPointer (0), noteOffAtSample, rate), 440.0, 0.5);
    EXPECT_NEAR (recorded.getMagnitude (0, 0, noteOffAtSample), 0.5f, 0.01f) << "the generator's gain";
    EXPECT_NEAR (recorded.getMagnitude (1, 0, noteOffAtSample), 0.5f, 0.01f);
    EXPECT_EQ (recorded.getMagnitude (0, noteOffAtSample, 8 * blockSize - noteOffAtSample), 0.0f) << "ended at its note-off";
    EXPECT_EQ (root.getNumActiveVoices(), 0);

    // Another note of the same preset: E (659.26 Hz).
    const auto out = mc.renderRoot (blockSize, { noteOnAt (76, 2, 0) });
    EXPECT_NEAR (measureFrequency (out.getReadPointer (0), blockSize, rate), SineVoice::frequencyOf (76), 3.0);
}

} // namespace
} // namespace vantor::test
