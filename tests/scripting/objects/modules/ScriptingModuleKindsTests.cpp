// The module references for effects, generators, MIDI processors, routing
// matrices and effect slots, the modules scripts add through references,
// and the Synth object's getters, adders and removers of those kinds.

#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/routing/SlotFX.h"
#include "modules/effects/routing/EmptyFX.h"
#include "modules/hardcoded/HardcodedModules.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "tests/scripting/objects/modules/ThrownScriptError.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "tests/scripting/api/SynthTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

using namespace ScriptingObjects;
using juce::var;

// The object a value holds as a T (held, so that a result can be kept).
template <class T>
juce::ReferenceCountedObjectPtr<T> as (const var& v)
{
    // The cast gives null both for a value that holds no object and for one that holds an object
    // of another type, so a caller that follows the result with an arrow relies on the kind being
    // right. The counted pointer keeps the object alive once the temporary value it came from has
    // gone.
    return dynamic_cast<T*> (v.getObject());
}

// The Synth rig on the message thread, with modulator factories on the
// sine's chains and an effect slot "Slot" in its effect chain.
struct KindsRig : public SynthRig
{
    KindsRig()
    {
        // From here on the thread that builds the rig does not count as an audio thread. That
        // matters because calls such as setEffect, swap and removeEffect are refused on one; a
        // test that wants the refusal wraps the call in onAudioThread.
        mc.getKillStateHandler().unregisterAudioThread();

        auto* gain = sine->getGainChain();
        auto* pitch = sine->getPitchChain();
        // Each chain gets the factory of its own mode. The tests insert modulators by type name,
        // and a type name the chain's factory does not know ends in the "could not be generated"
        // error.
        gain->setFactoryType (new ModulatorChainFactoryType (8, Modulation::GainMode, gain));
        pitch->setFactoryType (new ModulatorChainFactoryType (8, Modulation::PitchMode, pitch));

        // The slot is prepared before the chain gets it, and from the add on the chain's handler
        // owns it. The member is only a borrowed pointer, valid as long as nobody removes the slot
        // from the effect chain.
        slot = new SlotFX (&mc, "Slot");
        slot->prepareToPlay (rate, blockSize);
        sine->getEffectChain()->getHandler()->add (slot, nullptr);

        // As after onInit: the getters that need it open it again.
        content().closeInitWindow();
    }

    // Runs the message loop for a moment while the members and the base rig still exist, so that
    // work a test left for the message thread finds the controller and its modules alive.
    ~KindsRig() { pumpFor (20); }

    ScriptingApi::Content& content() { return *module->getScriptingContent(); }

    // A Synth getter called while onInit runs.
    var inInit (const char* name, std::initializer_list<var> args)
    {
        // The window is open for this one call only, and the result is kept in a local until it is
        // closed again. Calls that go straight to call() therefore always see the state after
        // onInit, which is how the tests compare the two.
        content().openInitWindow();
        auto r = call (name, args);
        content().closeInitWindow();
        return r;
    }

    SlotFX* slot = nullptr;
};

// A master effect rendered block by block as the effect chain does.
template <class Effect>
void renderThrough (Effect& fx, juce::AudioSampleBuffer block)
{
    // The modulation chains come first, since the effect's own rendering of the block follows on
    // them. The block is taken by value, so a buffer that owns its samples is left unchanged in
    // the caller.
    fx.renderAllChains (block, 0, block.getNumSamples());
    fx.renderWholeBuffer (block);
}

// A gain effect that notes the tickets out while its state is restored.
struct RecordingGain : public GainEffect
{
    using GainEffect::GainEffect;

    void restoreFromValueTree (const juce::ValueTree& v) override
    {
        // Read before the base class restores anything, so the number is the tickets held on entry
        // to the restore. A ticket taken only after the restore began would not show up here.
        ticketsDuringRestore = getMainController()->getKillStateHandler().getNumTickets();
        ++numRestores;
        GainEffect::restoreFromValueTree (v);
    }

    int numRestores = 0;
    // Starts at -1, a count no restore can note, so a state that was never restored differs from
    // one restored without a ticket, which would leave 0.
    int ticketsDuringRestore = -1;
};

//==============================================================================
TEST (EffectReference, ReportsTheLastPeaksOfEachChannelUntilABypassChange)
{
    MasterEffectRig<GainEffect> rig;
    ScriptingEffect fx (nullptr, rig.effect.get());

    // A single impulse at sample 100 is the whole signal, 0.5 in channel 0 and 0.25 in channel 1.
    // The peaks differ so that an answer for the wrong channel fails: true asks for the left one
    // and false for the right one.
    auto block = signal (512, [] (int c, int i) { return (i == 100 ? 1.0f : 0.0f) * (c == 0 ? 0.5f : 0.25f); });
    renderThrough (*rig.effect, block);

    EXPECT_NEAR ((double) callApiMethod (fx, "getCurrentLevel", { true }), 0.5, 1e-3);
    EXPECT_NEAR ((double) callApiMethod (fx, "getCurrentLevel", { false }), 0.25, 1e-3);

    // No block is rendered after this call, so the zeros below come from the bypass change itself
    // and not from a newer, silent block.
    callApiMethod (fx, "setBypassed", { true });
    EXPECT_EQ ((double) callApiMethod (fx, "getCurrentLevel", { true }), 0.0);
    EXPECT_EQ ((double) callApiMethod (fx, "getCurrentLevel", { false }), 0.0);
    EXPECT_EQ (fx.getValueText(), "");
}

// Two effects get the same silence: the phaser suspends itself and the gain effect does not. The
// gain reference shows that silence alone is not enough for the answer to be true.
TEST (EffectReference, IsSuspendedOnlyForASuspendingEffectWhileItsInputStaysSilent)
{
    MasterEffectRig<GainEffect> gain;
    MasterEffectRig<PhaseFX> phaser;
    ScriptingEffect never (nullptr, gain.effect.get());
    ScriptingEffect suspending (nullptr, phaser.effect.get());

    phaser.render (sine (2048, 0.5f, 500.0));
    EXPECT_FALSE ((bool) callApiMethod (suspending, "isSuspended"));

    // A second of silent blocks is past the suspension count.
    const auto silentBlocks = (int) (MasterEffectRig<PhaseFX>::rate / MasterEffectRig<PhaseFX>::blockSize) + 1;

    // The division is cut to a whole number and one block is added, so the silence lasts at least
    // a second. A rate of 44100 with blocks of 512, for example, would give 86 + 1 = 87 blocks.
    for (int i = 0; i < silentBlocks; ++i)
    {
        gain.render (signal (512, [] (int, int) { return 0.0f; }));
        phaser.render (signal (512, [] (int, int) { return 0.0f; }));
    }

    EXPECT_TRUE ((bool) callApiMethod (suspending, "isSuspended"));
    EXPECT_FALSE ((bool) callApiMethod (never, "isSuspended"));

    // One block with sound is enough to wake the effect; the suspension needs many silent blocks
    // to begin but none to end.
    phaser.render (sine (512, 0.5f, 500.0));
    EXPECT_FALSE ((bool) callApiMethod (suspending, "isSuspended"));
}

TEST (EffectReference, RestoresAWholeStateUnderATicketKeepingItsIdAndWithoutModuleIsInvalid)
{
    KindsRig rig;
    auto* recording = new RecordingGain (&rig.mc, "Recorder");
    rig.sine->getEffectChain()->getHandler()->add (recording, nullptr);

    ScriptingEffect fx (rig.module, recording);
    // The state is exported at -12 and the gain is then moved to 0, so a restore that did nothing
    // cannot pass: the attribute has to come back from 0 to -12.
    recording->setAttribute (GainEffect::Gain, -12.0f, dispatch::dontSendNotification);
    const auto state = fx.exportState();
    recording->setAttribute (GainEffect::Gain, 0.0f, dispatch::dontSendNotification);

    fx.restoreState ("");
    EXPECT_EQ (recording->numRestores, 0);
    EXPECT_FLOAT_EQ (recording->getAttribute (GainEffect::Gain), 0.0f);

    fx.restoreState (state);
    EXPECT_EQ (recording->numRestores, 1);
    // One ticket is out while the module's state is being replaced, and the count is back to 0
    // when restoreState returns. Checking both ends shows that the ticket spans the restore and is
    // not leaked by it.
    EXPECT_EQ (recording->ticketsDuringRestore, 1);
    EXPECT_EQ (rig.mc.getKillStateHandler().getNumTickets(), 0) << "the ticket went back";
    EXPECT_FLOAT_EQ (recording->getAttribute (GainEffect::Gain), -12.0f);
    EXPECT_EQ (recording->getId(), "Recorder");

    // A reference without a module is still a usable object. Its methods answer neutral values, 0
    // for a level and false for a flag, and it offers no constants because there are no attributes
    // to name.
    ScriptingEffect none (rig.module, nullptr);
    EXPECT_EQ (none.getInstanceName(), "Invalid Effect");
    juce::Array<juce::Identifier> constants;
    none.getAllConstants (constants);
    EXPECT_TRUE (constants.isEmpty());
    EXPECT_EQ ((double) callApiMethod (none, "getCurrentLevel", { true }), 0.0);
    EXPECT_FALSE ((bool) callApiMethod (none, "isSuspended"));

    // Named constants: "ScriptParameters" and one per attribute.
    EXPECT_EQ (fx.getNumConstants(), recording->getNumAttributes() + 1);
    // "ScriptParameters" takes constant 0, so attribute n is found at constant n + 1, and the
    // value stored there is the plain attribute index n.
    EXPECT_EQ ((int) fx.getConstantValue (1 + GainEffect::Gain), (int) GainEffect::Gain);
}

//==============================================================================
TEST (RoutingMatrixReference, KeepsItsConstantsAndResizesOnlyAResizableMatrix)
{
    KindsRig rig;
    // The two checks are preconditions: the test compares a matrix that may be resized with one
    // that may not, and would prove nothing if both were of the same kind.
    ASSERT_TRUE (rig.root.getMatrix().isResizingAllowed());
    ASSERT_FALSE (rig.sine->getMatrix().isResizingAllowed());

    ScriptRoutingMatrix resizable (rig.module, &rig.root);
    ScriptRoutingMatrix fixed (rig.module, rig.sine);
    // The module behind this reference is the script processor itself, which exists but has no
    // routing matrix. Its constants are -1, a count no real matrix can have.
    ScriptRoutingMatrix none (rig.module, rig.module);

    const auto inputs = rig.root.getMatrix().getNumSourceChannels();
    EXPECT_EQ ((int) resizable.getConstantValue (0), inputs);
    EXPECT_EQ ((int) resizable.getConstantValue (1), rig.root.getMatrix().getNumDestinationChannels());
    EXPECT_EQ ((int) none.getConstantValue (0), -1);
    EXPECT_EQ ((int) none.getConstantValue (1), -1);

    // A count out of range is refused as a whole and not clamped: after 17 and after -1 the matrix
    // still has its first number of source channels.
    for (int n : { 17, -1 })
    {
        callApiMethod (resizable, "setNumChannels", { n });
        EXPECT_EQ (rig.root.getMatrix().getNumSourceChannels(), inputs) << n;
    }

    const auto fixedCount = rig.sine->getMatrix().getNumSourceChannels();
    const auto fixedAllowed = rig.sine->getMatrix().getNumAllowedConnections();
    callApiMethod (fixed, "setNumChannels", { 0 });
    EXPECT_EQ (rig.sine->getMatrix().getNumSourceChannels(), fixedCount);
    EXPECT_EQ (rig.sine->getMatrix().getNumAllowedConnections(), fixedAllowed);

    // Zero is accepted by a matrix that can be resized, but it does not leave it without channels:
    // one source channel stays, with no connection. The fixed matrix above keeps both its channel
    // count and its connections for the same call.
    callApiMethod (resizable, "setNumChannels", { 0 });
    EXPECT_EQ (rig.root.getMatrix().getNumSourceChannels(), 1);
    EXPECT_EQ (rig.root.getMatrix().getNumAllowedConnections(), 0);
    // The constants keep the counts from when the reference was made. Here the matrix is down to 1
    // source channel while constant 0 still gives the earlier number, so it must not be used as a
    // live channel count.
    EXPECT_EQ ((int) resizable.getConstantValue (0), inputs) << "the constants follow no later change";

    // Without matrix: neutral answers.
    EXPECT_FALSE ((bool) callApiMethod (none, "addConnection", { 0, 0 }));
    EXPECT_EQ ((int) callApiMethod (none, "getDestinationChannelForSource", { 0 }), -1);
    EXPECT_EQ ((double) callApiMethod (none, "getSourceGainValue", { 0 }), 0.0);
}

TEST (RoutingMatrixReference, AnswersChannelQueriesAndClearsToTheDefaultPair)
{
    KindsRig rig;
    ScriptRoutingMatrix matrix (rig.module, rig.sine);
    auto& data = rig.sine->getMatrix();

    // The shape of the answer follows the argument: an array of sources gives an array of
    // destinations in the same order, so sources 0 and 1 give 0 and 1 here, while a single number
    // gives a single number.
    const auto pair = callApiMethod (matrix, "getDestinationChannelForSource", { var (juce::Array<var> { 0, 1 }) });
    ASSERT_TRUE (pair.isArray());
    ASSERT_EQ (pair.getArray()->size(), 2);
    EXPECT_EQ ((int) pair[0], 0);
    EXPECT_EQ ((int) pair[1], 1);

    // In this direction the shape depends on how many sources are found: one source gives a plain
    // number, several give an array and none gives -1. A caller has to test for an array before it
    // uses the answer.
    EXPECT_EQ ((int) callApiMethod (matrix, "getSourceChannelsForDestination", { 0 }), 0);
    EXPECT_FALSE (callApiMethod (matrix, "getSourceChannelsForDestination", { 0 }).isArray());

    // Two sources feed 0; nothing feeds 1.
    ASSERT_TRUE ((bool) callApiMethod (matrix, "addConnection", { 1, 0 }));
    const auto both = callApiMethod (matrix, "getSourceChannelsForDestination", { 0 });
    ASSERT_TRUE (both.isArray());
    EXPECT_EQ (both.getArray()->size(), 2);
    EXPECT_EQ ((int) callApiMethod (matrix, "getSourceChannelsForDestination", { 1 }), -1);
    EXPECT_EQ ((double) callApiMethod (matrix, "getSourceGainValue", { 16 }), 0.0);

    // A matrix that keeps two connections keeps its default pair.
    auto gain = std::make_unique<GainEffect> (&rig.mc, "Gain");
    // The allowed number of connections decides what clear() leaves behind, so it is checked
    // first: with 2 the matrix returns to 0 to 0 and 1 to 1.
    ASSERT_EQ (gain->getMatrix().getNumAllowedConnections(), 2);
    ScriptRoutingMatrix stereo (rig.module, gain.get());
    callApiMethod (stereo, "clear");
    EXPECT_EQ (gain->getMatrix().getConnectionForSourceChannel (0), 0);
    EXPECT_EQ (gain->getMatrix().getConnectionForSourceChannel (1), 1);

    // Any other matrix is emptied.
    callApiMethod (matrix, "clear");
    // -1 stands for a source without destination. The default pair is not put back here, unlike in
    // the gain effect's matrix, and the connection added above is gone too.
    EXPECT_EQ (data.getConnectionForSourceChannel (0), -1);
    EXPECT_EQ (data.getConnectionForSourceChannel (1), -1);
}

//==============================================================================
// The elements a value holds, arrays counted with all they hold.
int countElements (const var& v)
{
    // Each element counts as one, and an element that is an array adds what it holds. For [[0, 1],
    // [1]] that is 2 elements in the outer array plus 2 and 1 inside, 5 in all; a value that is no
    // array counts 0.
    int n = 0;

    if (auto* list = v.getArray())
        for (const auto& element : *list)
            n += 1 + countElements (element);

    return n;
}

TEST (RoutingMatrixReference, AnswersNestedChannelListsWithinABoundedSize)
{
    KindsRig rig;
    ScriptRoutingMatrix matrix (rig.module, rig.sine);

    // Nested arrays are answered element by element.
    const var nested (juce::Array<var> { var (juce::Array<var> { 0, 1 }), var (juce::Array<var> { 1 }) });
    const auto answer = callApiMethod (matrix, "getDestinationChannelForSource", { nested });
    ASSERT_TRUE (answer.isArray());
    ASSERT_EQ (answer.getArray()->size(), 2);
    // The answer keeps the nesting of the question: [[0, 1], [1]] comes back as two lists, with
    // the destination of each source at the place where the source stood.
    EXPECT_EQ ((int) answer[0][1], 1);
    EXPECT_EQ ((int) answer[1][0], 1);

    // Sixty elements of a script, each level holding the one below ten
    // times: a million answers unbounded.
    var level (juce::Array<var> { 0, 1, 0, 1, 0, 1, 0, 1, 0, 1 });

    // Copying a value that holds an array shares the array, so the five rounds add only ten
    // elements each to the first ten. Followed element by element the value grows tenfold per
    // round: 10 numbers become 1,000,000, and with the arrays between them countElements would
    // reach 1,111,110.
    for (int depth = 0; depth < 5; ++depth)
    {
        juce::Array<var> copies;

        for (int i = 0; i < 10; ++i)
            copies.add (level);

        level = var (copies);
    }

    // Both query directions walk nested lists, so both have to keep the bound. The 4096 covers
    // numbers and inner arrays together, because countElements counts each of them.
    for (const auto* method : { "getDestinationChannelForSource", "getSourceChannelsForDestination" })
        EXPECT_LE (countElements (callApiMethod (matrix, method, { level })), 4096) << method;
}

// A hot-swappable effect that holds no effect.
struct NoEffectSlot : public EmptyFX,
                      public HotswappableProcessor
{
    using EmptyFX::EmptyFX;
    bool setEffect (const juce::String&, bool) override { return false; }
    bool swap (HotswappableProcessor*) override { return false; }
    juce::StringArray getModuleList() const override { return {}; }
    // Null is the case this type exists for. A cleared SlotFX still answers an empty effect, so it
    // cannot take the reference down the path where the module is present but has no current
    // effect.
    Processor* getCurrentEffect() override { return nullptr; }
    juce::String getCurrentEffectId() const override { return {}; }
    juce::var getParameterProperties() const override { return {}; }
};

TEST (SlotFXReference, LoadsClearsAndSwapsEffectsByTypeName)
{
    KindsRig rig;
    ScriptingSlotFX slot (rig.module, rig.slot);
    EXPECT_EQ (slot.getInstanceName(), "Slot");

    const auto* before = rig.slot->getCurrentEffect();
    // An argument that is no type name gives a reference without module, and the slot keeps the
    // very effect it had, which the comparison of the pointers shows.
    auto invalid = as<ScriptingEffect> (callApiMethod (slot, "setEffect", { var::undefined() }));
    ASSERT_NE (invalid, nullptr);
    EXPECT_FALSE (invalid->checkValidObject());
    EXPECT_EQ (rig.slot->getCurrentEffect(), before);

    auto loaded = as<ScriptingEffect> (callApiMethod (slot, "setEffect", { "SimpleGain" }));
    ASSERT_NE (loaded, nullptr);
    // The hosted effect's id is made of the slot's id and the type name, joined by an underscore:
    // "Slot" and "SimpleGain" give "Slot_SimpleGain".
    EXPECT_EQ (loaded->getId(), "Slot_SimpleGain");
    EXPECT_EQ (callApiMethod (slot, "getCurrentEffectId").toString(), "SimpleGain");
    EXPECT_EQ (rig.mc.getKillStateHandler().getNumTickets(), 0) << "the ticket went back";

    // A type name the slot cannot load does not keep the previous effect: the SimpleGain loaded
    // above is gone and the slot is clear, which it reports as "No Effect".
    callApiMethod (slot, "setEffect", { "NoSuchEffect" });
    EXPECT_TRUE (rig.slot->isClear());
    EXPECT_EQ (callApiMethod (slot, "getCurrentEffectId").toString(), "No Effect");

    // After clear() the slot's empty effect.
    callApiMethod (slot, "setEffect", { "SimpleGain" });
    callApiMethod (slot, "clear");
    auto empty = as<ScriptingEffect> (callApiMethod (slot, "getCurrentEffect"));
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getModule(), rig.slot->getCurrentEffect());

    // Swaps: a number, a slot whose module went, another slot.
    EXPECT_FALSE ((bool) callApiMethod (slot, "swap", { 5 }));

    auto* gone = new SlotFX (&rig.mc, "Gone");
    rig.sine->getEffectChain()->getHandler()->add (gone, nullptr);
    var goneSlot (new ScriptingSlotFX (rig.module, gone));
    // The handler's remove does not delete the module on the spot, so the weak reference and the
    // pump below wait until it is really gone. Only then does goneSlot stand for a reference that
    // has outlived its module.
    juce::WeakReference<Processor> watched (gone);
    rig.sine->getEffectChain()->getHandler()->remove (gone, true);
    ASSERT_TRUE (pumpUntil ([&] { return watched.get() == nullptr; })) << "the slot was never deleted";
    EXPECT_FALSE ((bool) callApiMethod (slot, "swap", { goneSlot }));

    auto* other = new SlotFX (&rig.mc, "Other");
    other->prepareToPlay (SynthRig::rate, SynthRig::blockSize);
    rig.sine->getEffectChain()->getHandler()->add (other, nullptr);
    var otherSlot (new ScriptingSlotFX (rig.module, other));
    // Loaded again because clear() emptied the slot. The two current effects are noted before the
    // swap, and the checks compare pointers: the objects themselves change places and are not
    // built anew from their type names.
    callApiMethod (slot, "setEffect", { "SimpleGain" });
    auto* mine = rig.slot->getCurrentEffect();
    auto* theirs = other->getCurrentEffect();
    EXPECT_TRUE ((bool) callApiMethod (slot, "swap", { otherSlot }));
    EXPECT_EQ (rig.slot->getCurrentEffect(), theirs);
    EXPECT_EQ (other->getCurrentEffect(), mine);

    // A module without an effect, and no module.
    NoEffectSlot noEffect (&rig.mc, "NoEffect");
    ScriptingSlotFX holderless (rig.module, &noEffect);
    const auto nothing = callApiMethod (holderless, "getCurrentEffect");
    // The answer is an object without properties and not undefined, so a script that reads a
    // property from it still has an object in hand.
    ASSERT_NE (nothing.getDynamicObject(), nullptr);
    EXPECT_EQ (nothing.getDynamicObject()->getProperties().size(), 0);

    ScriptingSlotFX none (rig.module, nullptr);
    EXPECT_EQ (none.getInstanceName(), "Invalid Effect");
    EXPECT_FALSE (as<ScriptingEffect> (callApiMethod (none, "setEffect", { "SimpleGain" }))->checkValidObject());
    EXPECT_EQ (callApiMethod (none, "getCurrentEffectId").toString(), "");
    EXPECT_EQ (callApiMethod (none, "getModuleList").getArray()->size(), 0);
}

// Tries setEffect, swap and clear in turn from an audio thread, with a loaded slot to lose. Each
// is refused by its answer or by doing nothing, never by an exception.
TEST (SlotFXReference, FromAnAudioThreadChangesNothing)
{
    KindsRig rig;
    ScriptingSlotFX slot (rig.module, rig.slot);
    callApiMethod (slot, "setEffect", { "SimpleGain" });
    auto* hosted = rig.slot->getCurrentEffect();

    auto* other = new SlotFX (&rig.mc, "Other");
    rig.sine->getEffectChain()->getHandler()->add (other, nullptr);
    var otherSlot (new ScriptingSlotFX (rig.module, other));

    var answer;
    // Starts as true so that the false checked below has to come from the refused swap and not
    // from a call that was never made.
    bool swapped = true;
    rig.onAudioThread ([&]
    {
        answer = callApiMethod (slot, "setEffect", { "SimpleReverb" });
        swapped = (bool) callApiMethod (slot, "swap", { otherSlot });
        callApiMethod (slot, "clear");
    });

    auto reference = as<ScriptingEffect> (answer);
    ASSERT_NE (reference, nullptr);
    EXPECT_FALSE (reference->checkValidObject());
    EXPECT_FALSE (swapped);
    // The same pointer means the hosted effect was neither cleared nor replaced by a fresh one of
    // the same type; the id check below could not tell those apart.
    EXPECT_EQ (rig.slot->getCurrentEffect(), hosted);
    EXPECT_EQ (callApiMethod (slot, "getCurrentEffectId").toString(), "SimpleGain");
}

//==============================================================================
TEST (ChildSynthReference, WalksIntoChainsInOnInitOnlyAndNeverAnswersUndefined)
{
    KindsRig rig;
    ScriptingSynth rootRef (rig.module, &rig.root);
    ScriptingSynth sineRef (rig.module, rig.sine);

    // Outside onInit the getter answers a reference without module, not undefined, even though
    // index 0 exists. The same index gives the sine as soon as the window is open.
    const auto outside = callApiMethod (rootRef, "getChildSynthByIndex", { 0 });
    ASSERT_NE (as<ScriptingSynth> (outside), nullptr);
    EXPECT_EQ (as<ScriptingSynth> (outside)->getId(), "");
    EXPECT_EQ (as<ScriptingSynth> (outside)->getInstanceName(), "Invalid Effect");

    rig.content().openInitWindow();
    EXPECT_EQ (as<ScriptingSynth> (callApiMethod (rootRef, "getChildSynthByIndex", { 0 }))->getModule(), rig.sine);

    for (const auto& [ref, index] : { std::pair<ScriptingSynth*, int> { &sineRef, 0 }, { &rootRef, -1 },
                                      { &rootRef, rig.root.getHandler()->getNumProcessors() } })
    {
        // Three ways to miss with the window open: a generator that holds no child generators, an
        // index below 0, and an index equal to the number of children, one past the last. Each
        // still answers a reference, one without a module.
        SCOPED_TRACE (index);
        auto child = as<ScriptingSynth> (callApiMethod (*ref, "getChildSynthByIndex", { index }));
        ASSERT_NE (child, nullptr);
        EXPECT_FALSE (child->checkValidObject());
    }
    rig.content().closeInitWindow();

    // These are the generator's own chain indexes, 1 for gain and 2 for pitch. The numbers on
    // either side, 0 and 3, give invalid references, and the getter needs no open window.
    EXPECT_EQ (as<ScriptingModulator> (callApiMethod (sineRef, "getModulatorChain", { 1 }))->getModule(), rig.sine->getGainChain());
    EXPECT_EQ (as<ScriptingModulator> (callApiMethod (sineRef, "getModulatorChain", { 2 }))->getModule(), rig.sine->getPitchChain());

    for (int index : { 0, 3 })
        EXPECT_EQ (as<ScriptingModulator> (callApiMethod (sineRef, "getModulatorChain", { index }))->getInstanceName(), "Invalid Modulator");

    EXPECT_EQ ((int) callApiMethod (sineRef, "getAttributeIndex", { "VoiceLimit" }), 2);
    // Looks the constant up by name, because its place among the constants is not what is tested:
    // the value is the attribute index. -1 means the name is missing and cannot be mistaken for an
    // index.
    const auto killFade = [&]
    {
        for (int i = 0; i < sineRef.getNumConstants(); ++i)
            if (sineRef.getConstantName (i).toString() == "KillFadeTime")
                return (int) sineRef.getConstantValue (i);

        return -1;
    }();
    EXPECT_EQ (killFade, 3);

    // The two conversions fail differently: asSampler answers undefined for a generator that is no
    // sampler, while getRoutingMatrix always hands out a reference, which is merely invalid when
    // there is no module.
    EXPECT_TRUE (callApiMethod (sineRef, "asSampler").isUndefined());
    auto matrix = as<ScriptRoutingMatrix> (callApiMethod (sineRef, "getRoutingMatrix"));
    ASSERT_NE (matrix, nullptr);
    EXPECT_TRUE (matrix->checkValidObject());
    ScriptingSynth none (rig.module, nullptr);
    EXPECT_FALSE (as<ScriptRoutingMatrix> (callApiMethod (none, "getRoutingMatrix"))->checkValidObject());
}

TEST (ChildSynthReference, ShowsItsActiveVoicesAndOutputPeaks)
{
    KindsRig rig;
    ScriptingSynth sineRef (rig.module, rig.sine);
    EXPECT_EQ (sineRef.getValueText(), "0 voices");

    // Three notes start in one block and are still sounding at its end, so the text goes from 0 to
    // 3 voices. The peaks checked next come from the same block.
    rig.mc.renderRoot (SynthRig::blockSize, { noteOnAt (60, 1, 0), noteOnAt (64, 2, 0), noteOnAt (67, 3, 0) });
    EXPECT_EQ (sineRef.getValueText(), "3 voices");
    EXPECT_GT ((double) callApiMethod (sineRef, "getCurrentLevel", { true }), 0.0);
    EXPECT_GT ((double) callApiMethod (sineRef, "getCurrentLevel", { false }), 0.0);

    ScriptingSynth none (rig.module, nullptr);
    EXPECT_EQ (none.getValueText(), "0 voices");
}

//==============================================================================
// Two script processors with two knobs and a button each.
struct TwoScripts : public ScriptProcessorFixture
{
    TwoScripts()
    {
        other = new JavascriptMidiProcessor (&mc, "Other");
        other->setOwnerSynth (&synth);
        synth.getMidiProcessorChain()->getHandler()->add (other, nullptr);

        // The button is created between the knobs so that the order of creation and the kind of
        // control cannot be confused: Knob1 is attribute 0, Button1 is 1 and Knob2 is 2 in both
        // scripts.
        const juce::String controls = "const var k1 = Content.addKnob(\"Knob1\", 0, 0);\n"
                                      "const var b1 = Content.addButton(\"Button1\", 0, 50);\n"
                                      "const var k2 = Content.addKnob(\"Knob2\", 150, 0);\n";
        setCallback (JavascriptMidiProcessor::onInit, controls);
        EXPECT_TRUE (compile().r.wasOk());

        // The fixture's setCallback and compile work on its script member. Swapping the pointers
        // aims them at the second processor, and swapping back afterwards leaves script and other
        // as the tests expect them.
        std::swap (script, other);
        setCallback (JavascriptMidiProcessor::onInit, controls);
        EXPECT_TRUE (compile().r.wasOk());
        std::swap (script, other);
    }

    JavascriptMidiProcessor* other = nullptr;
};

TEST (MidiProcessorReference, NamesScriptParametersAndAssignsAttributesBySubscript)
{
    TwoScripts rig;
    juce::ReferenceCountedObjectPtr<ScriptingMidiProcessor> mp (new ScriptingMidiProcessor (rig.script, rig.script));

    ASSERT_GT (mp->getNumConstants(), 0);
    EXPECT_EQ (mp->getConstantName (0).toString(), "ScriptParameters");
    // The first constant is an object that maps each control's name to its attribute index, so a
    // script can write the name where a number is needed.
    auto* parameters = mp->getConstantValue (0).getDynamicObject();
    ASSERT_NE (parameters, nullptr);
    EXPECT_EQ ((int) parameters->getProperty ("Knob1"), 0);
    EXPECT_EQ ((int) parameters->getProperty ("Button1"), 1);

    EXPECT_EQ (mp->getIndexFor ("Knob2"), 2);
    EXPECT_EQ (mp->getIndexFor (2), -1) << "a number that is no attribute id";
    EXPECT_EQ ((double) mp->getValueAt (0), 1.0);

    mp->assign (mp->getIndexFor ("Knob2"), 0.75);
    EXPECT_FLOAT_EQ (rig.script->getAttribute (2), 0.75f);
    // A number as subscript resolves to -1, and an assignment to that index is dropped: the
    // attribute keeps the 0.75 set by name and does not become 0.25.
    mp->assign (mp->getIndexFor (2), 0.25);
    EXPECT_FLOAT_EQ (rig.script->getAttribute (2), 0.75f);
    // Only writing goes through the subscript. Reading answers 1.0 although attribute 2 holds 0.75
    // at this point.
    EXPECT_EQ ((double) mp->getValueAt (2), 1.0);
}

TEST (MidiProcessorReference, CopiesScriptControlsOntoAnotherScriptAndIgnoresOtherModules)
{
    TwoScripts rig;
    ScriptingMidiProcessor from (rig.script, rig.script);
    ScriptingMidiProcessor to (rig.script, rig.other);

    // Attributes 0 and 2 get different values so that a copy which mixed up the two knobs would
    // fail.
    rig.script->setAttribute (0, 0.3f, dispatch::dontSendNotification);
    rig.script->setAttribute (2, 0.6f, dispatch::dontSendNotification);
    const auto controls = callApiMethod (from, "exportScriptControls").toString();
    ASSERT_TRUE (controls.isNotEmpty());
    callApiMethod (to, "restoreScriptControls", { controls });
    EXPECT_FLOAT_EQ (rig.other->getAttribute (0), 0.3f);
    EXPECT_FLOAT_EQ (rig.other->getAttribute (2), 0.6f);

    // A state text that is none changes nothing.
    const auto before = callApiMethod (to, "exportState").toString();
    callApiMethod (to, "restoreState", { "12.notAState" });
    EXPECT_EQ (callApiMethod (to, "exportState").toString(), before);

    KindsRig kinds;
    // The module behind this reference is the root's chain of MIDI processors, which is no script
    // processor. It has no controls to export, so the text is empty, and it does not convert to a
    // MIDI player.
    auto* transposer = kinds.mc.getRoot().getMidiProcessorChain();
    ScriptingMidiProcessor plain (kinds.module, transposer);
    EXPECT_EQ (callApiMethod (plain, "exportScriptControls").toString(), "");
    EXPECT_TRUE (callApiMethod (plain, "asMidiPlayer").isUndefined());
    ScriptingMidiProcessor none (kinds.module, nullptr);
    EXPECT_EQ (none.getInstanceName(), "Invalid MidiProcessor");
    EXPECT_EQ (none.getIndexFor ("Knob1"), -1);
}

// The audio thread renders the script's owner: a script processor's
// controls are neither encoded nor decoded there (both allocate, and the
// components' values are the other threads' to write).
TEST (MidiProcessorReference, LeavesScriptControlsAloneOnAnAudioThread)
{
    TwoScripts rig;
    ScriptingMidiProcessor from (rig.script, rig.script);
    ScriptingMidiProcessor to (rig.script, rig.other);

    rig.script->setAttribute (0, 0.3f, dispatch::dontSendNotification);
    // Exported on this thread, where it works, so that the audio thread is handed a text it could
    // really restore. The refusal then depends on the thread and not on the text.
    const auto controls = callApiMethod (from, "exportScriptControls").toString();
    ASSERT_TRUE (controls.isNotEmpty());

    juce::String exported;
    int heapCalls = -1;

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        // Taken after the thread has registered, and the counting ends with the inner block, so
        // that only the export and the restore are measured and the registration's own work is
        // not.
        const auto before = getHeapOperationCount();

        {
            const ScopedCounting counting;
            exported = from.exportScriptControls();
            to.restoreScriptControls (controls);
        }

        heapCalls = getHeapOperationCount() - before;
    });
    // The join comes before the checks because the audio thread writes exported and heapCalls
    // without any lock.
    audio.join();

    EXPECT_EQ (exported, "");
    EXPECT_FLOAT_EQ (rig.other->getAttribute (0), 0.0f);

    // Without the counting hooks the number says nothing, so it is only checked where they are
    // built in.
    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0) << "the controls were encoded or decoded on the audio thread";
    }
}

//==============================================================================
TEST (ModuleReferenceAdding, AddsModulatorsAndGlobalReceiversToTheChainAtTheIndex)
{
    GlobalModulatorRig rig;
    auto* lfo = rig.addToContainer<Modulator> ("LFO", "GlobalLFO");
    ASSERT_NE (lfo, nullptr);
    auto* stray = rig.addToSine<Modulator> ("LFO", "Stray");
    ASSERT_NE (stray, nullptr);
    auto* pitch = rig.sine->getPitchChain();
    pitch->setFactoryType (new ModulatorChainFactoryType (8, Modulation::PitchMode, pitch));

    // Belongs to no chain, so the test owns it. It is declared after the rig and therefore
    // destroyed before the controller it was built with.
    auto gainFx = std::make_unique<GainEffect> (&rig.mc, "GainFX");

    struct Owner
    {
        const char* name;
        std::function<ScriptingModuleReference*()> make;
        int chainIndex;
        int noChainIndex;
    };

    // The same steps run for a generator, an effect and a modulator. For each, the first number is
    // a child that is a modulator chain and the second is an index where there is none.
    for (const auto& owner : { Owner { "ChildSynth", [&] { return (ScriptingModuleReference*) new ScriptingSynth (nullptr, rig.sine); }, 1, 3 },
                               Owner { "Effect", [&] { return (ScriptingModuleReference*) new ScriptingEffect (nullptr, gainFx.get()); }, GainEffect::GainChain, 99 },
                               Owner { "Modulator", [&] { return (ScriptingModuleReference*) new ScriptingModulator (nullptr, stray); }, 0, 5 } })
    {
        SCOPED_TRACE (owner.name);
        juce::ReferenceCountedObjectPtr<ScriptingModuleReference> ref (owner.make());
        auto* chain = dynamic_cast<Chain*> (ref->getModule()->getChildProcessor (owner.chainIndex));
        ASSERT_NE (chain, nullptr);

        // Not every one of these chains comes with a factory that knows "LFO". It is only set
        // where needed, so a chain that can already build one keeps the factory it has.
        if (chain->getFactoryType() == nullptr || chain->getFactoryType()->getTypeIndex ("LFO") < 0)
            dynamic_cast<ModulatorChain*> (chain)->setFactoryType (new ModulatorChainFactoryType (8, Modulation::GainMode, dynamic_cast<ModulatorChain*> (chain)));

        // Ids of their own: the tree's unique-id rule renames a taken one.
        const juce::String prefix (owner.name);
        const auto countBefore = chain->getHandler()->getNumProcessors();
        // Both calls use the same id, for instance "ChildSynthL". The second finds the module the
        // first one made and answers it, so the chain grows by one and not by two.
        auto first = callApiMethod (*ref, "addModulator", { owner.chainIndex, "LFO", prefix + "L" });
        auto second = callApiMethod (*ref, "addModulator", { owner.chainIndex, "LFO", prefix + "L" });
        ASSERT_NE (as<ScriptingModulator> (first), nullptr);
        EXPECT_EQ (as<ScriptingModulator> (first)->getModule(), as<ScriptingModulator> (second)->getModule());
        EXPECT_EQ (chain->getHandler()->getNumProcessors(), countBefore + 1);

        // A missing chain and a wrong type are reported differently: an index without a chain
        // answers undefined, while a type the factory does not know throws.
        EXPECT_TRUE (callApiMethod (*ref, "addModulator", { owner.noChainIndex, "LFO", "M" }).isUndefined());
        EXPECT_EQ (thrownBy ([&] { callApiMethod (*ref, "addModulator", { owner.chainIndex, "Foo", "F" }); }),
                   "Module with type Foo could not be generated.");

        var source (new ScriptingModulator (nullptr, lfo));
        auto receiver = as<ScriptingModulator> (callApiMethod (*ref, "addGlobalModulator", { owner.chainIndex, source, prefix + "G" }));
        ASSERT_NE (receiver, nullptr);
        EXPECT_EQ (receiver->getModule()->getType().toString(), "GlobalTimeVariantModulator");
        EXPECT_EQ (receiver->getGlobalModulatorId(), "Global:GlobalLFO");
        auto fixed = as<ScriptingModulator> (callApiMethod (*ref, "addStaticGlobalModulator", { owner.chainIndex, source, prefix + "S" }));
        ASSERT_NE (fixed, nullptr);
        EXPECT_EQ (fixed->getModule()->getType().toString(), "GlobalStaticTimeVariantModulator");

        // A value that is no modulator reference answers undefined. A real reference to a
        // modulator outside a global container throws instead, as the stray LFO in the sine shows.
        EXPECT_TRUE (callApiMethod (*ref, "addGlobalModulator", { owner.chainIndex, 5, "N" }).isUndefined());
        var outside (new ScriptingModulator (nullptr, stray));
        EXPECT_TRUE (thrownBy ([&] { callApiMethod (*ref, "addGlobalModulator", { owner.chainIndex, outside, "O" }); })
                         .startsWith ("The modulator you passed in is not a global modulator."));
    }

    pumpFor (20);
}

//==============================================================================
TEST (SynthModuleKindGetters, FindEffectsSynthsSlotsAndProcessorsInOnInit)
{
    KindsRig rig;
    ScopedMisuseTexts misuse;

    auto self = as<ScriptingMidiProcessor> (rig.inInit ("getMidiProcessor", { "Script" }));
    ASSERT_NE (self, nullptr);
    EXPECT_FALSE (self->checkValidObject());
    EXPECT_TRUE (misuse.texts().contains ("You can't get a reference to yourself!"));

    EXPECT_EQ (as<ScriptingEffect> (rig.inInit ("getEffect", { "Slot" }))->getModule(), rig.slot);
    // The same call without the open window gives an invalid reference, although the slot is there
    // under that id.
    EXPECT_FALSE (as<ScriptingEffect> (rig.call ("getEffect", { "Slot" }))->checkValidObject());
    EXPECT_EQ (as<ScriptingSynth> (rig.inInit ("getChildSynth", { "Sine" }))->getModule(), rig.sine);
    EXPECT_EQ (as<ScriptingSlotFX> (rig.inInit ("getSlotFX", { "Slot" }))->getSlot(), rig.slot);

    // The sine is no chain.
    EXPECT_FALSE (as<ScriptingSynth> (rig.inInit ("getChildSynthByIndex", { 0 }))->checkValidObject());
    misuse.texts().clear();
    // Here a wrong kind of owner is answered by -1 and a message. A count of 0 would look like a
    // chain that is merely empty.
    EXPECT_EQ ((int) rig.call ("getNumChildSynths"), -1);
    EXPECT_TRUE (misuse.texts().contains ("getNumChildSynths() can only be called on Chains!"));

    // A hot-swappable module that is no effect, before the slot in tree
    // order (the gain chain comes before the effect chain), ends the search.
    misuse.texts().clear();
    rig.sine->getGainChain()->getHandler()->add (new HardcodedTimeVariantModulator (&rig.mc, "Network", Modulation::GainMode), nullptr);
    EXPECT_FALSE (as<ScriptingSlotFX> (rig.inInit ("getSlotFX", { "Slot" }))->checkValidObject());
    EXPECT_TRUE (misuse.texts().contains ("Slot was not found. "));

    // By the display name of the module type; the processor itself is left out.
    const auto sineName = rig.sine->getName();
    const auto ids = rig.inInit ("getIdList", { sineName });
    ASSERT_TRUE (ids.isArray());
    ASSERT_EQ (ids.getArray()->size(), 1) << sineName;
    EXPECT_EQ (ids[0].toString(), "Sine");
    EXPECT_EQ (rig.inInit ("getIdList", { rig.module->getName() }).getArray()->size(), 0);
    EXPECT_FALSE (rig.call ("getIdList", { sineName }).isArray());

    const auto effects = rig.inInit ("getAllEffects", { "Slot.*" });
    ASSERT_TRUE (effects.isArray());
    EXPECT_GE (effects.getArray()->size(), 1);
    // The text is read as a regular expression, and "[" is not a valid one. The answer is an empty
    // array, so a script can loop over it without a check.
    const auto broken = rig.inInit ("getAllEffects", { "[" });
    ASSERT_TRUE (broken.isArray());
    EXPECT_EQ (broken.getArray()->size(), 0);

    misuse.texts().clear();
    // Needs no open window, unlike the getters above. The two failures are told apart by their
    // messages: an id that names nothing, and a module that exists but has no matrix.
    EXPECT_TRUE (as<ScriptRoutingMatrix> (rig.call ("getRoutingMatrix", { "Sine" }))->checkValidObject());
    EXPECT_FALSE (as<ScriptRoutingMatrix> (rig.call ("getRoutingMatrix", { "Nope" }))->checkValidObject());
    EXPECT_TRUE (misuse.texts().contains ("Nope was not found"));
    EXPECT_FALSE (as<ScriptRoutingMatrix> (rig.call ("getRoutingMatrix", { "Script" }))->checkValidObject());
    EXPECT_TRUE (misuse.texts().contains ("Script does not have a routing matrix"));
}

TEST (SynthModuleKindGetters, AddAndRemoveModulesAndShareAUniformVoiceHandler)
{
    KindsRig rig;
    ScopedMisuseTexts misuse;

    auto added = as<ScriptingModulator> (rig.call ("addModulator", { 1, "LFO", "Added" }));
    ASSERT_NE (added, nullptr);
    // While the engine runs the insertion goes to the sample-loading thread.
    EXPECT_TRUE (pumpUntil ([&] { return added->getModule()->getParentProcessor (false) == rig.sine->getGainChain(); }))
        << "the modulator never reached the gain chain";
    EXPECT_EQ (thrownBy ([&] { rig.call ("addModulator", { 2, "Foo", "X" }); }), "Module with type Foo could not be generated.");

    auto fx = as<ScriptingEffect> (rig.call ("addEffect", { "SimpleGain", "Gain", -1 }));
    ASSERT_NE (fx, nullptr);
    ASSERT_TRUE (fx->checkValidObject());
    // Watches the module itself. The reference object outlives it, so its own pointer could not
    // show when the effect has been deleted.
    const juce::WeakReference<Processor> watched (fx->getModule());
    EXPECT_TRUE (pumpUntil ([&] { return fx->getModule()->getParentProcessor (false) == rig.sine->getEffectChain(); }))
        << "the effect never reached the effect chain";

    EXPECT_FALSE ((bool) rig.call ("removeEffect", { 5 }));

    // Not from a MIDI callback on the audio thread.
    juce::String thrown;
    var effectRef (fx.get());
    // The error is caught inside the call made on the audio thread and brought out as text, so the
    // check can be made on this thread.
    rig.onAudioThread ([&] { thrown = thrownBy ([&] { rig.call ("removeEffect", { effectRef }); }); });
    EXPECT_EQ (thrown, "Effects can't be removed from the audio thread!");
    EXPECT_NE (watched.get(), nullptr);

    // True only says that the removal was accepted. The module is deleted later, so the test pumps
    // messages until the weak reference is empty.
    EXPECT_TRUE ((bool) rig.call ("removeEffect", { effectRef }));
    EXPECT_TRUE (pumpUntil ([&] { return watched.get() == nullptr; })) << "the effect was never removed";
    EXPECT_TRUE ((bool) rig.call ("removeModulator", { var (added.get()) }));

    // The root chain is the only container.
    rig.call ("setUseUniformVoiceHandler", { rig.root.getId(), true });
    auto* handler = rig.root.getUniformVoiceHandler();
    ASSERT_NE (handler, nullptr);
    // The container and its child generator share one handler, so the two pointers are equal.
    // Switching the option off below takes it from the root again, while an unknown id in between
    // only leaves a message.
    EXPECT_EQ (rig.sine->getUniformVoiceHandler(), handler);
    rig.call ("setUseUniformVoiceHandler", { "No Container", true });
    EXPECT_TRUE (misuse.texts().contains ("Can't find Container with ID No Container"));
    rig.call ("setUseUniformVoiceHandler", { rig.root.getId(), false });
    EXPECT_EQ (rig.root.getUniformVoiceHandler(), nullptr);
}

} // namespace
} // namespace vantor::test
