// Module references ("Modulator", "TableProcessor", "AudioSampleProcessor"):
// the shared frame on live, removed and missing modules, the attribute
// notifications, the state texts, the Modulator's own methods and subscript,
// the table and audio-file edits, and the Synth object's module getters.

#include "core/tree/modulation/ModulatorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "modules/generators/AudioLooper.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "tests/modules/generators/LooperTestSupport.h"
#include "tests/scripting/api/SynthTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/TestSupport.h"
#include "ui/data/Table.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::test
{
namespace
{

using namespace ScriptingObjects;

// Checks the script-side references to modules by building a small module tree for each test and
// comparing what a reference answers or does with the wrapped module itself. ModulesRig supplies
// the tree, makeReference wraps a module in one of the three reference classes, and calls go in
// directly, by name through callApiMethod, or through the rig's Synth object with rig.call.
// HeardAttributes appends each announced attribute index, so a repeated announcement shows as a
// second entry; asynchronous ones arrive only after flushDispatch has run. Deletion tests go
// through removeFrom, so that their later checks meet a reference whose module is really gone.
struct HeardAttributes : public Processor::AttributeListener
{
    // The listener is given the controller's root dispatcher, so it has to be destroyed before the
    // controller. The tests get this by declaring it after the rig, as locals are destroyed in
    // reverse order. It hears nothing until connectToProcessor names the module and the indices.
    explicit HeardAttributes (MainController& mc) : AttributeListener (mc.getRootDispatcher()) {}
    void onAttributeUpdate (Processor*, uint16_t index) override { heard.push_back (index); }
    std::vector<int> heard;
};

// The Synth rig (on the message thread) with factories on the sine's chains, an LFO and a table
// envelope in its gain chain, a second LFO and a constant modulator in its
// pitch chain, and an audio loop player beside it in the root chain.
struct ModulesRig : public SynthRig
{
    // The order of the steps matters: the audio-thread registration goes first, then the chains
    // get their factories, then the modulators are added by type name. Restoring a chain's state
    // relies on these factories too, because it creates the modulators anew.
    ModulesRig()
    {
        // The rig started the engine from this thread, which made it an
        // audio thread: here it is the message thread.
        mc.getKillStateHandler().unregisterAudioThread();

        auto* gain = sine->getGainChain();
        auto* pitch = sine->getPitchChain();
        gain->setFactoryType (new ModulatorChainFactoryType (8, Modulation::GainMode, gain));
        pitch->setFactoryType (new ModulatorChainFactoryType (8, Modulation::PitchMode, pitch));

        // The order of these four calls fixes the indices the tests use. The sine's gain chain
        // already holds a modulator at index 0, so LFO1 is 1 and Table is 2; the pitch chain
        // starts empty, so LFO2 is 0 and Up is 1.
        lfo = dynamic_cast<LfoModulator*> (addByType (gain, "LFO", "LFO1"));
        table = dynamic_cast<TableEnvelope*> (addByType (gain, "TableEnvelope", "Table"));
        lfo2 = dynamic_cast<LfoModulator*> (addByType (pitch, "LFO", "LFO2"));
        constant = dynamic_cast<ConstantModulator*> (addByType (pitch, "Constant", "Up"));

        looper = new AudioLooper (&mc, "Looper", 2);
        // The looper hangs in the root chain and not below the sine, so a test that deletes it has
        // to pass rig.root to removeFrom, and a search that starts at the sine does not reach it.
        root.getHandler()->add (looper, nullptr);
    }

    ScriptingApi::Content& content() { return *module->getScriptingContent(); }

    // Processes the asynchronous dispatch queue once.
    void flushDispatch() { mc.getProcessorHandler().timerCallback(); }

    // Deletes the module and waits until the deletion went through.
    static void removeFrom (Chain& chain, Processor* p)
    {
        // The weak reference must be taken while the module still exists. The deletion is finished
        // later, while pumpUntil runs, and the cleared reference is the only sign of it that can
        // be read without touching the deleted object. A failed ASSERT_TRUE leaves just this
        // function, so the calling test goes on.
        juce::WeakReference<Processor> w (p);
        chain.getHandler()->remove (p, true);
        ASSERT_TRUE (pumpUntil ([&] { return w.get() == nullptr; }, 5000)) << "the module was never deleted";
    }

    // These pointers own nothing: the chains hold the modules. Once a test has removed a module,
    // or restored a chain state that rebuilds it, the matching pointer dangles and must not be
    // used again.
    LfoModulator* lfo = nullptr;
    TableEnvelope* table = nullptr;
    LfoModulator* lfo2 = nullptr;
    ConstantModulator* constant = nullptr;
    AudioLooper* looper = nullptr;
};

// Selects the reference class that makeReference creates, so that one test body can run over the
// different classes.
enum class Kind
{
    Modulator,
    TableProcessor,
    AudioSampleProcessor
};

// Wraps m in the class that belongs to k. A dynamic_cast of a null pointer gives null, so passing
// null for m builds a reference without a module, which the tests use on purpose. A module of an
// unsuitable type ends the same way for the first two kinds, while the sample kind takes the
// Processor pointer as it is.
juce::ReferenceCountedObjectPtr<ScriptingModuleReference> makeReference (Kind k, ProcessorWithScriptingContent* p, Processor* m)
{
    switch (k)
    {
        case Kind::Modulator: return new ScriptingModulator (p, dynamic_cast<Modulator*> (m));
        case Kind::TableProcessor: return new ScriptingTableProcessor (p, dynamic_cast<ostrin::ExternalDataHolder*> (m));
        case Kind::AudioSampleProcessor: return new ScriptingAudioSampleProcessor (p, m);
    }

    // Each enumerator returns inside the switch, so this is reached only with a value outside the
    // enum.
    return nullptr;
}

//==============================================================================
TEST (ModuleReferences, AnswerNeutrallyAndSilentlyOnceTheirModuleWentOrWithoutOne)
{
    // One row for each reference class. The name is also the expected object name, and invalidName
    // is the instance name of a reference built without a module; it differs between the Modulator
    // and the other two.
    struct Case
    {
        const char* name;
        Kind kind;
        const char* invalidName;
    };

    for (const auto& c : { Case { "Modulator", Kind::Modulator, "Invalid Modulator" },
                           Case { "TableProcessor", Kind::TableProcessor, "Invalid Processor" },
                           Case { "AudioSampleProcessor", Kind::AudioSampleProcessor, "Invalid Processor" } })
    {
        SCOPED_TRACE (c.name);
        ModulesRig rig;
        ScopedMisuseTexts misuse;

        // The casts give the branches one common type, which the conditional operator needs
        // because the three members are pointers to different classes.
        Processor* m = c.kind == Kind::Modulator ? (Processor*) rig.lfo
                     : c.kind == Kind::TableProcessor ? (Processor*) rig.table
                                                      : (Processor*) rig.looper;
        Chain& chain = c.kind == Kind::AudioSampleProcessor ? (Chain&) rig.root : (Chain&) *rig.sine->getGainChain();
        // The id is copied here because m is deleted halfway through the body, and the instance
        // name is still compared with it afterwards.
        const auto id = m->getId();

        auto live = makeReference (c.kind, rig.module, m);
        EXPECT_EQ (live->getObjectName().toString(), c.name);
        EXPECT_EQ (live->getInstanceName(), id);
        EXPECT_TRUE (live->checkValidObject());
        EXPECT_EQ (live->getId(), id);
        EXPECT_EQ (live->getNumAttributes(), m->getNumAttributes());
        // Name and index are checked in both directions with attribute 1. The count itself is then
        // the first index past the end, and an unknown name gives -1 rather than 0, which would be
        // a valid index.
        EXPECT_EQ (live->getAttributeIndex (m->getIdentifierForParameterIndex (1).toString()), 1);
        EXPECT_EQ (live->getAttributeId (1), m->getIdentifierForParameterIndex (1).toString());
        EXPECT_EQ (live->getAttributeId (m->getNumAttributes()), "");
        EXPECT_EQ (live->getAttributeIndex ("NoSuchAttribute"), -1);
        EXPECT_TRUE (live->exportState().isNotEmpty());
        EXPECT_EQ (live->exportScriptControls(), "");

        // The value read back is compared with the module's own attribute and not with 0.25, so
        // the check holds for each of the three module types whatever attribute 1 means there and
        // however the module stores it.
        live->setAttribute (1, 0.25);
        EXPECT_FLOAT_EQ ((float) live->getAttribute (1), m->getAttribute (1));
        live->setBypassed (true);
        EXPECT_TRUE (m->isBypassed());
        EXPECT_TRUE (live->isBypassed());
        live->setBypassed (false);

        // Not finite: 0 arrives.
        live->setAttribute (1, std::numeric_limits<double>::quiet_NaN());
        EXPECT_TRUE (std::isfinite (m->getAttribute (1)));

        ModulesRig::removeFrom (chain, m);

        // From here on m dangles, and only the reference may be asked. It has to notice the
        // deletion by itself, since nothing tells it that the module went.
        EXPECT_FALSE (live->checkValidObject());
        EXPECT_EQ (live->getId(), "");
        EXPECT_EQ (live->exportState(), "");
        EXPECT_EQ (live->getAttribute (0), 0.0);
        EXPECT_EQ (live->getNumAttributes(), 0);
        EXPECT_EQ (live->getAttributeIndex ("Frequency"), -1);
        EXPECT_FALSE (live->isBypassed());
        // The changing calls must return without reaching the deleted module. isBypassed still
        // answers false after setBypassed (true), which shows that the reference keeps no bypass
        // flag of its own.
        live->setAttribute (0, 1.0);
        live->setBypassed (true);
        live->restoreState ("");
        EXPECT_FALSE (live->isBypassed());

        // The instance name stays the id it had.
        EXPECT_EQ (live->getInstanceName(), id);

        // A reference that never had a module differs from one that lost it: it has no earlier id
        // to show, so it carries the class's invalid name, and it registers no constants because
        // there are no attributes to take them from.
        auto none = makeReference (c.kind, rig.module, nullptr);
        EXPECT_EQ (none->getInstanceName(), c.invalidName);
        juce::Array<juce::Identifier> constants;
        none->getAllConstants (constants);
        EXPECT_TRUE (constants.isEmpty());
        EXPECT_EQ (none->getNumAttributes(), 0);
        EXPECT_EQ (none->getAttributeId (0), "");

        // Only the validity check's own texts were composed (none is
        // reported): no method found anything else to complain about.
        for (const auto& t : misuse.texts())
            EXPECT_TRUE (t.endsWith ("the object does not exist")) << t;
    }
}

// Constants are looked up by position here, so the test also fixes their order, not just their
// presence.
TEST (ModuleReferences, RegisterTheAttributeConstantsAndScriptParametersWhereTheirClassAsks)
{
    ModulesRig rig;

    ScriptingModulator mod (rig.module, rig.lfo);
    // The one extra constant is ScriptParameters at position 0, which moves the attributes up by
    // one: attribute 0 is constant 1 but still has the value 0. The object exists even when it has
    // no properties.
    ASSERT_EQ (mod.getNumConstants(), rig.lfo->getNumAttributes() + 1);
    EXPECT_EQ (mod.getConstantName (0).toString(), "ScriptParameters");
    auto* parameters = mod.getConstantValue (0).getDynamicObject();
    ASSERT_NE (parameters, nullptr);
    EXPECT_EQ (parameters->getProperties().size(), 0);

    for (int i = 0; i < rig.lfo->getNumAttributes(); ++i)
    {
        EXPECT_EQ (mod.getConstantName (i + 1), rig.lfo->getIdentifierForParameterIndex (i));
        EXPECT_EQ ((int) mod.getConstantValue (i + 1), i);
    }

    // The position of a constant is not the attribute index. A script uses the constant's value,
    // which has to be the index the module itself knows.
    EXPECT_EQ ((int) mod.getConstantValue (mod.getConstantIndex ("Frequency")), (int) LfoModulator::Frequency);

    for (auto k : { Kind::TableProcessor, Kind::AudioSampleProcessor })
    {
        Processor* m = k == Kind::TableProcessor ? (Processor*) rig.table : (Processor*) rig.looper;
        auto r = makeReference (k, rig.module, m);
        // These two classes register no ScriptParameters, so nothing is shifted: attribute 0 is
        // constant 0.
        ASSERT_EQ (r->getNumConstants(), m->getNumAttributes());
        EXPECT_EQ (r->getConstantIndex ("ScriptParameters"), -1);
        EXPECT_EQ (r->getConstantName (0), m->getIdentifierForParameterIndex (0));
        EXPECT_EQ (r->getDisplayName(), r->getObjectName().toString());
    }

    // The reference's debug name follows the module.
    EXPECT_EQ (mod.getDisplayName(), "LFO1");
}

// Three situations are compared: a Modulator with a sender for the index, a Modulator without one,
// and an AudioSampleProcessor. The first needs flushDispatch before anything is heard, the last
// must not need it.
TEST (ModuleReferences, AnnounceAttributesOnTheirSlotsAsTheirClassNotifies)
{
    ModulesRig rig;

    // Attribute 40 lives in slot 8 of the first additional sender.
    rig.lfo->updateParameterSlots (64);
    HeardAttributes heard (rig.mc);
    const uint16_t forty[] = { 40 };
    // The slots have to be extended before this connection is made, because index 40 belongs to a
    // sender that covers the indices from 32 on: 40 - 32 = 8.
    heard.connectToProcessor (*rig.lfo, forty, 1, dispatch::sendNotificationAsync);

    ScriptingModulator mod (rig.module, rig.lfo);
    mod.setAttribute (40, 0.5);
    EXPECT_TRUE (heard.heard.empty()) << "a Modulator announces asynchronously";
    rig.flushDispatch();
    EXPECT_EQ (heard.heard, std::vector<int> { 40 });

    // A module without a sender for index 32 and more: the value is set (an
    // LFO ignores the index), nothing is announced.
    HeardAttributes table (rig.mc);
    // The listener is connected to each attribute the table envelope has, so an announcement for
    // 40 that landed on one of the real, lower indices would be heard and fail the test.
    std::vector<uint16_t> all;

    for (int i = 0; i < rig.table->getNumAttributes(); ++i)
        all.push_back ((uint16_t) i);

    table.connectToProcessor (*rig.table, all.data(), (int) all.size(), dispatch::sendNotificationAsync);
    ScriptingModulator tableMod (rig.module, rig.table);
    tableMod.setAttribute (40, 0.5);
    rig.flushDispatch();
    EXPECT_TRUE (table.heard.empty());

    // The AudioSampleProcessor's listeners hear before setAttribute returns.
    HeardAttributes looper (rig.mc);
    const uint16_t gain[] = { ModulatorSynth::Gain };
    looper.connectToProcessor (*rig.looper, gain, 1, dispatch::sendNotificationSync);
    ScriptingAudioSampleProcessor sample (rig.module, rig.looper);
    sample.setAttribute (ModulatorSynth::Gain, 0.25);
    // There is no flushDispatch between the call and this check. A reference that announced
    // asynchronously would leave the list empty here.
    EXPECT_EQ (looper.heard, std::vector<int> { ModulatorSynth::Gain });
    EXPECT_FLOAT_EQ (rig.looper->getAttribute (ModulatorSynth::Gain), 0.25f);
}

//==============================================================================
// A table envelope that records how many tickets the thread guard held while
// its state was restored.
struct RecordingEnvelope : public TableEnvelope
{
    // Modulation is named here although it is no direct base, which C++ allows only for a virtual
    // base. The most derived class initialises such a base, so the mode given inside
    // TableEnvelope's own constructor does not count for this object and both places must name the
    // same mode.
    RecordingEnvelope (MainController* mc, const juce::String& id) : Modulation (Modulation::GainMode), TableEnvelope (mc, id, 8, Modulation::GainMode) {}

    void restoreFromValueTree (const juce::ValueTree& v) override
    {
        // The count is read before the base class restores, while the caller's ticket must already
        // be held.
        ticketsDuringRestore = getMainController()->getKillStateHandler().getNumTickets();
        ++numRestores;
        TableEnvelope::restoreFromValueTree (v);
    }

    // -1 stands for never restored, which keeps that case apart from a restore that ran with 0
    // tickets.
    int ticketsDuringRestore = -1;
    int numRestores = 0;
};

// The test goes from one LFO to another, then feeds texts that must change nothing, and last
// restores a whole chain. The middle part relies on the values the first part left behind.
TEST (ModuleReferences, RestoreOnlyWholeStatesCopyingThemWithoutTheId)
{
    ModulesRig rig;
    auto* gain = rig.sine->getGainChain();

    rig.lfo->setInternalAttribute (LfoModulator::Frequency, 7.0f);
    rig.lfo->setIntensity (0.3f);
    // The target is a second LFO because a state is accepted only by a module of the type it came
    // from. After the restore it has the source's frequency 7 and intensity 0.3 but keeps its own
    // id, LFO3, so two modules do not end up with the same id.
    auto* second = dynamic_cast<LfoModulator*> (addByType (gain, "LFO", "LFO3"));
    ASSERT_NE (second, nullptr);

    ScriptingModulator from (rig.module, rig.lfo), to (rig.module, second);
    const auto state = from.exportState();
    to.restoreState (state);
    EXPECT_EQ (second->getId(), "LFO3");
    EXPECT_FLOAT_EQ (second->getAttribute (LfoModulator::Frequency), 7.0f);
    EXPECT_FLOAT_EQ (second->getIntensity(), 0.3f);

    // Texts that hold no state leave the module, and a chain its children,
    // as they were (the pitch chain: its modulators are of types its
    // factory makes).
    auto* pitch = rig.sine->getPitchChain();
    ScriptingModulator chain (rig.module, pitch);
    const auto numChildren = pitch->getHandler()->getNumProcessors();
    const auto chainState = chain.exportState();
    ASSERT_EQ (numChildren, 2);

    // The state of another module type is none either: an LFO's state would
    // make a chain recreate the LFO's own chains, which its factory refuses,
    // after it removed its modulators (the first LFO's state goes into the
    // second LFO as before).
    ScriptingModulator table (rig.module, rig.table);

    // Each text goes to the chain and to the second LFO. The first LFO's state is a valid one for
    // the second, but its frequency is still 7, so the expected value is the same whether a text
    // was refused or restored.
    for (const juce::String& bad : { juce::String(), juce::String ("garbage"), chainState.substring (0, chainState.length() / 2),
                                     juce::String ("4000000000.AAAA"), from.exportState(), table.exportState() })
    {
        SCOPED_TRACE (bad);
        chain.restoreState (bad);
        to.restoreState (bad);
        // The count alone would not notice a chain that was emptied and filled again with other
        // modules, so the id of the first child is checked as well.
        ASSERT_EQ (pitch->getHandler()->getNumProcessors(), numChildren);
        EXPECT_EQ (pitch->getChildProcessor (0)->getId(), "LFO2");
        EXPECT_FLOAT_EQ (second->getAttribute (LfoModulator::Frequency), 7.0f);
    }

    // A whole chain state rebuilds the chain's modulators.
    rig.lfo2->setInternalAttribute (LfoModulator::Frequency, 3.0f);
    // The state is taken after the frequency became 3 and before the velocity modulator is added.
    // Restoring it therefore has to do two things: drop Velo, which takes the count from 3 back to
    // 2, and bring LFO2 back with 3.
    const auto withSlowLfo = chain.exportState();
    addByType (pitch, "Velocity", "Velo");
    chain.restoreState (withSlowLfo);
    ASSERT_EQ (pitch->getHandler()->getNumProcessors(), 2);
    EXPECT_EQ (Processor::findProcessorWithId (pitch, "Velo"), nullptr);
    // The modulator is looked up by its id because the restore created it anew. rig.lfo2 and
    // rig.constant point to the earlier objects and must not be used after it.
    auto* restored = Processor::findProcessorWithId (pitch, "LFO2");
    ASSERT_NE (restored, nullptr);
    EXPECT_FLOAT_EQ (restored->getAttribute (LfoModulator::Frequency), 3.0f);
}

TEST (ModuleReferences, RestoreHoldsATicketAndRefusesOnTheAudioThread)
{
    ModulesRig rig;
    // The envelope is handed to the chain directly rather than made by type name, as this class
    // exists only in the test and no factory knows it.
    auto* env = new RecordingEnvelope (&rig.mc, "Recorder");
    rig.sine->getGainChain()->getHandler()->add (env, nullptr);

    ScriptingModulator mod (rig.module, env);
    env->setIntensity (0.5f);
    const auto state = mod.exportState();
    env->setIntensity (0.2f);

    ASSERT_EQ (rig.mc.getKillStateHandler().getNumTickets(), 0);
    mod.restoreState (state);
    EXPECT_EQ (env->numRestores, 1);
    // The count was 0 just before the call, so the one ticket seen inside belongs to this restore.
    EXPECT_EQ (env->ticketsDuringRestore, 1);
    EXPECT_EQ (rig.mc.getKillStateHandler().getNumTickets(), 0) << "the ticket went back";
    EXPECT_FLOAT_EQ (env->getIntensity(), 0.5f);

    env->setIntensity (0.2f);
    // On the audio thread the call has to give up before it reaches the module: the restore
    // counter stays at 1 and the intensity at 0.2.
    rig.onAudioThread ([&] { mod.restoreState (state); });
    EXPECT_EQ (env->numRestores, 1) << "an audio-thread callback restored a state";
    EXPECT_FLOAT_EQ (env->getIntensity(), 0.2f);
}

// A module without script controls has nothing to restore from a text: the
// text is not decoded, so a MIDI callback on an audio thread that passes a
// whole state (up to 64 MB inflated) makes no heap call and does no work.
TEST (ModuleReferences, RestoreScriptControlsOfAModuleWithoutThemReadsNothing)
{
    ModulesRig rig;
    ScriptingModulator mod (rig.module, rig.lfo);
    // The text carries frequency 7 while the module is set back to 2, so any restore that got
    // through would show as a 7.
    rig.lfo->setInternalAttribute (LfoModulator::Frequency, 7.0f);
    const auto state = mod.exportState();
    rig.lfo->setInternalAttribute (LfoModulator::Frequency, 2.0f);

    // Starts at -1 so that a callback that never ran cannot pass for one that made 0 heap calls.
    int heapCalls = -1;

    rig.onAudioThread ([&]
    {
        const auto before = getHeapOperationCount();

        {
            // Counting is limited to this inner block, so the two calls under test are measured
            // and not the work around them. The text was built beforehand for the same reason.
            const ScopedCounting counting;
            mod.restoreScriptControls (state);
            // restoreState is included because it has to refuse on this thread before it decodes
            // the text, not after.
            mod.restoreState (state);
        }

        heapCalls = getHeapOperationCount() - before;
    });

    EXPECT_FLOAT_EQ (rig.lfo->getAttribute (LfoModulator::Frequency), 2.0f);

    // The heap count means something only in a build with the counting hooks. The frequency check
    // above holds in each build.
    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0) << "the state text was read on the audio thread";
    }
}

//==============================================================================
TEST (ModulatorReference, TakesTheIntensityInTheUnitsOfItsMode)
{
    ModulesRig rig;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        // Stored is what the modulator holds, read is what the script gets back. In pitch mode the
        // script deals in semitones and the modulator in octaves: 0.3 / 12 = 0.025, and 20 is
        // limited to 12, which is stored as 1. Gain is limited to 0..1 and pan to -1..1, both
        // unscaled. A value that is not a number ends as 0.
        Modulation::Mode mode;
        double given;
        float stored;
        double read;
    };

    for (const auto& c : { Case { Modulation::PitchMode, 0.3, 0.025f, 0.3 }, Case { Modulation::PitchMode, 20.0, 1.0f, 12.0 },
                           Case { Modulation::PitchMode, 7.0, 7.0f / 12.0f, 7.0 }, Case { Modulation::PitchMode, -20.0, -1.0f, -12.0 },
                           Case { Modulation::GainMode, 2.0, 1.0f, 1.0 }, Case { Modulation::GainMode, -0.5, 0.0f, 0.0 },
                           Case { Modulation::PanMode, -3.0, -1.0f, -1.0 }, Case { Modulation::PanMode, 0.5, 0.5f, 0.5 },
                           Case { Modulation::PitchMode, nan, 0.0f, 0.0 }, Case { Modulation::GainMode, nan, 0.0f, 0.0 } })
    {
        SCOPED_TRACE (juce::String ((int) c.mode) + " " + juce::String (c.given));
        rig.lfo->setMode (c.mode);
        ScriptingModulator mod (rig.module, rig.lfo);
        callApiMethod (mod, "setIntensity", { c.given });
        EXPECT_NEAR (rig.lfo->getIntensity(), c.stored, 1e-6);
        // The tolerance is wider than for the stored value, because reading in pitch mode
        // multiplies by 12 and so enlarges the rounding error of the stored float.
        EXPECT_NEAR ((double) callApiMethod (mod, "getIntensity"), c.read, 1e-5);
    }
}

// The calls go by name through callApiMethod, so this also covers that the methods are registered
// for scripts.
TEST (ModulatorReference, FlagsLevelsTablesAndGlobalConnections)
{
    ModulesRig rig;
    ScriptingModulator lfo (rig.module, rig.lfo), table (rig.module, rig.table);

    // Cleared first, so that the true read below can only come from the script's call.
    rig.lfo->setBipolar (false);
    callApiMethod (lfo, "setIsBipolar", { true });
    EXPECT_TRUE (rig.lfo->isBipolar());
    EXPECT_TRUE ((bool) callApiMethod (lfo, "isBipolar"));
    EXPECT_EQ (callApiMethod (lfo, "getType").toString(), "LFO");

    rig.lfo->setDisplayValue (1, 0.5f);
    // 0.5 has an exact float and double form, so it can be compared without a tolerance.
    EXPECT_EQ ((double) callApiMethod (lfo, "getCurrentLevel"), 0.5);
    EXPECT_EQ (lfo.getValueText(), "0.50");

    EXPECT_FALSE ((bool) callApiMethod (lfo, "connectToGlobalModulator", { "Global", "LFO1" }));
    EXPECT_EQ (callApiMethod (lfo, "getGlobalModulatorId").toString(), "");

    // The three answers differ: a module without tables gives undefined, the table envelope gives
    // a reference to itself, and a reference without a module gives another reference without one,
    // so a script can go on calling methods on it.
    EXPECT_TRUE (callApiMethod (lfo, "asTableProcessor").isUndefined());
    // The var has to stay in a local variable: it holds the reference count, and the raw pointer
    // taken from it is valid only while the var lives. The other tests keep their results for the
    // same reason.
    const auto tablesValue = callApiMethod (table, "asTableProcessor");
    auto* tables = dynamic_cast<ScriptingTableProcessor*> (tablesValue.getObject());
    ASSERT_NE (tables, nullptr);
    EXPECT_EQ (tables->getModule(), rig.table);

    ScriptingModulator none (rig.module, nullptr);
    const auto emptyValue = callApiMethod (none, "asTableProcessor");
    auto* empty = dynamic_cast<ScriptingTableProcessor*> (emptyValue.getObject());
    ASSERT_NE (empty, nullptr);
    EXPECT_FALSE (empty->checkValidObject());
    EXPECT_EQ (none.getValueText(), "0.0");
    EXPECT_EQ (none.getDisplayName(), "Invalid");
    EXPECT_FALSE ((bool) callApiMethod (none, "connectToGlobalModulator", { "Global", "LFO1" }));

    // A chain reference addresses the chain's modulators; past them, and for
    // an index that names no chain, a reference without module.
    ScriptingModulator gain (rig.module, rig.sine->getGainChain());
    // Index 1 is LFO1, because the sine's own modulator sits at 0.
    const auto firstValue = callApiMethod (gain, "getModulatorChain", { 1 });
    auto* first = dynamic_cast<ScriptingModulator*> (firstValue.getObject());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getModule(), rig.lfo);

    // The gain chain holds the indices 0 to 2, so 3 is the first one past the end; 99 and -1 are
    // far outside on both sides.
    for (int i : { 3, 99, -1 })
    {
        const auto pastValue = callApiMethod (gain, "getModulatorChain", { i });
        auto* past = dynamic_cast<ScriptingModulator*> (pastValue.getObject());
        ASSERT_NE (past, nullptr);
        EXPECT_FALSE (past->checkValidObject());
        EXPECT_EQ (past->getInstanceName(), "Invalid Modulator");
    }

    // The module-adding methods stand in the table and answer undefined.
    EXPECT_TRUE (callApiMethod (gain, "addModulator", { 0, "LFO", "New" }).isUndefined());
    // The whole tree is searched, so the check also covers a module that was added somewhere other
    // than the gain chain.
    EXPECT_EQ (Processor::findProcessorWithId (&rig.root, "New"), nullptr);
}

// The reference is built without a script processor, so connecting must work without one. A
// missing source has to answer false, and the id after a successful connection is the container's
// id, a colon and the modulator's id.
TEST (ModulatorReference, ReportsTheConnectionOfAGlobalModulator)
{
    GlobalModulatorRig rig;
    rig.addToContainer ("LFO", "Source");
    auto* follower = rig.addToSine<Modulator> ("GlobalTimeVariantModulator", "Follower");
    ASSERT_NE (follower, nullptr);

    ScriptingModulator mod (nullptr, follower);
    EXPECT_EQ (callApiMethod (mod, "getGlobalModulatorId").toString(), "");
    EXPECT_FALSE ((bool) callApiMethod (mod, "connectToGlobalModulator", { "Global", "Missing" }));
    EXPECT_TRUE ((bool) callApiMethod (mod, "connectToGlobalModulator", { "Global", "Source" }));
    EXPECT_EQ (callApiMethod (mod, "getGlobalModulatorId").toString(), "Global:Source");
}

// The subscript is reachable only through script code, so this test runs a real engine. The
// reference is counted because the engine keeps it in a juce::var, which shares the ownership.
TEST (ModulatorReference, SubscriptsAssignAttributesByIdentifierAndReadOne)
{
    ModulesRig rig;
    VantorJavascriptEngine engine (nullptr, &rig.mc);
    juce::ReferenceCountedObjectPtr<ScriptingModulator> mod (new ScriptingModulator (rig.module, rig.lfo));
    engine.registerNativeObject ("mod", juce::var (mod.get()));

    HeardAttributes heard (rig.mc);
    const uint16_t frequency[] = { LfoModulator::Frequency };
    heard.connectToProcessor (*rig.lfo, frequency, 1, dispatch::sendNotificationAsync);

    // The unknown key must neither stop the script nor hit the attribute: Frequency keeps 4.5
    // although 9.0 is assigned afterwards.
    ASSERT_TRUE (engine.executeCode ("mod[\"Frequency\"] = 4.5; mod[\"NoSuchKey\"] = 9.0; var read = mod[\"Frequency\"];").wasOk());
    EXPECT_FLOAT_EQ (rig.lfo->getAttribute (LfoModulator::Frequency), 4.5f);
    // Reading by subscript answers 1, not the 4.5 just assigned.
    EXPECT_EQ ((double) engine.evaluate ("read"), 1.0);
    EXPECT_TRUE (heard.heard.empty());
    rig.flushDispatch();
    // One entry for the whole script, and only after the queue ran, so an assignment by subscript
    // announces asynchronously like setAttribute on a Modulator.
    EXPECT_EQ (heard.heard, std::vector<int> { LfoModulator::Frequency });

    ModulesRig::removeFrom (*rig.sine->getGainChain(), rig.lfo);

    // Subscripts behave differently from the methods once the module is gone: they do not answer
    // neutrally but stop the script with an error, for writing and for reading.
    for (const char* code : { "mod[\"Frequency\"] = 1.0;", "var x = mod[\"Frequency\"];" })
    {
        SCOPED_TRACE (code);
        const auto r = engine.executeCode (code);
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains ("Modulator does not exist")) << r.getErrorMessage();
    }
}

//==============================================================================
TEST (TableProcessorReference, EditsExistingTablesPointByPoint)
{
    ModulesRig rig;
    auto* velocity = dynamic_cast<VelocityModulator*> (addByType (rig.sine->getGainChain(), "Velocity", "Velo"));
    ASSERT_NE (velocity, nullptr);
    ScriptingTableProcessor one (rig.module, velocity), two (rig.module, rig.table);
    auto* t = velocity->getTable (0);
    ASSERT_NE (t, nullptr);
    // The reset gives a known start of two points, on which the point counts below depend.
    t->reset();

    // Table 5 does not exist, so the count has to stay at 2; the same call on table 0 then makes
    // it 3.
    callApiMethod (one, "addTablePoint", { 5, 0.5, 0.5 });
    EXPECT_EQ (t->getNumPoints(), 2);
    EXPECT_EQ (callApiMethod (one, "exportAsBase64", { 5 }).toString(), "");

    callApiMethod (one, "addTablePoint", { 0, 0.5, 0.25 });
    EXPECT_EQ (t->getNumPoints(), 3);
    // The arguments are table, point, x, y and curve. The first point stays at the left edge, so x
    // remains 0 and not 0.3, and y is limited from 2.0 to 1.
    callApiMethod (one, "setTablePoint", { 0, 0, 0.3, 2.0, 0.5 });
    auto points = t->getPointsCopy();
    EXPECT_EQ (points[0].x, 0.0f);
    EXPECT_EQ (points[0].y, 1.0f);

    // The text form restores the same points on another module's table.
    const auto text = callApiMethod (one, "exportAsBase64", { 0 }).toString();
    EXPECT_TRUE (text.isNotEmpty());
    // The target is table 1 of the envelope, so the text must not depend on the module or the
    // table index it came from. The curve is not part of the comparison.
    callApiMethod (two, "restoreFromBase64", { 1, text });
    const auto copied = rig.table->getTable (1)->getPointsCopy();
    ASSERT_EQ (copied.size(), points.size());

    for (int i = 0; i < copied.size(); ++i)
    {
        EXPECT_EQ (copied[i].x, points[i].x);
        EXPECT_EQ (copied[i].y, points[i].y);
    }

    callApiMethod (one, "restoreFromBase64", { 0, "" });
    // getPointsCopy returned a snapshot, so it has to be fetched again after the edit. The table
    // is now back to the straight line from (0, 0) to (1, 1) with curve 0.5.
    points = t->getPointsCopy();
    ASSERT_EQ (points.size(), 2);
    EXPECT_EQ (points[0].x, 0.0f);
    EXPECT_EQ (points[0].y, 0.0f);
    EXPECT_EQ (points[1].x, 1.0f);
    EXPECT_EQ (points[1].y, 1.0f);
    EXPECT_EQ (points[0].curve, 0.5f);

    const auto dataValue = callApiMethod (one, "getTable", { 0 });
    auto* data = dynamic_cast<ScriptTableData*> (dataValue.getObject());
    ASSERT_NE (data, nullptr);
    // The script's data object refers to the module's own table and not to a copy, so edits
    // through either reach the same points.
    EXPECT_EQ (data->getTable(), t);

    ModulesRig::removeFrom (*rig.sine->getGainChain(), velocity);
    EXPECT_TRUE (callApiMethod (one, "getTable", { 0 }).isVoid());
    // There is no result to check: the call just has to return without touching the table, which
    // went with its module. t dangles here too.
    callApiMethod (one, "reset", { 0 });
}

TEST (AudioSampleProcessorReference, LoadsFilesAndClampsTheirRange)
{
    ModulesRig rig;
    // Only the length matters: 44100 samples at 44100 Hz are one second, and the samples are
    // silent.
    juce::AudioSampleBuffer b (1, 44100);
    b.clear();
    const auto reference = writeAudioFile ("ramp.wav", b, 44100.0);
    ASSERT_TRUE (reference.isNotEmpty());

    ScriptingAudioSampleProcessor sample (rig.module, rig.looper);
    callApiMethod (sample, "setFile", { reference });
    EXPECT_EQ (callApiMethod (sample, "getFilename").toString(), reference);
    EXPECT_EQ ((int) callApiMethod (sample, "getSampleLength"), 44100);

    // The arguments are start and end. An end before the start does not swap the two: the start
    // stays 1000 and the length becomes 0, not -500.
    callApiMethod (sample, "setSampleRange", { 1000, 500 });
    EXPECT_EQ ((int) callApiMethod (sample, "getSampleStart"), 1000);
    EXPECT_EQ ((int) callApiMethod (sample, "getSampleLength"), 0);

    // The end is limited to the file's length, so the range is 0 to 44100 again.
    callApiMethod (sample, "setSampleRange", { 0, 1000000 });
    EXPECT_EQ ((int) callApiMethod (sample, "getSampleStart"), 0);
    EXPECT_EQ ((int) callApiMethod (sample, "getSampleLength"), 44100);

    const auto fileValue = callApiMethod (sample, "getAudioFile", { 0 });
    auto* file = dynamic_cast<ScriptAudioFile*> (fileValue.getObject());
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getNumSamples(), 44100);

    // A module without an audio file: neutral answers, nothing touched.
    ScriptingAudioSampleProcessor lfo (rig.module, rig.lfo);
    callApiMethod (lfo, "setFile", { reference });
    callApiMethod (lfo, "setSampleRange", { 0, 10 });
    EXPECT_EQ (callApiMethod (lfo, "getFilename").toString(), "");
    EXPECT_EQ ((int) callApiMethod (lfo, "getSampleLength"), 0);

    ModulesRig::removeFrom (rig.root, rig.looper);
    EXPECT_EQ (callApiMethod (sample, "getFilename").toString(), "");
    EXPECT_EQ ((int) callApiMethod (sample, "getSampleLength"), 0);
    EXPECT_TRUE (callApiMethod (sample, "getAudioFile", { 0 }).isVoid());
}

//==============================================================================
TEST (SynthModuleGetters, FindModulesInOnInitAndListThemByExpression)
{
    ModulesRig rig;
    ScopedMisuseTexts misuse;

    // getModulator searches only while this window is open, so the first lookups have to lie
    // between the two calls.
    rig.content().openInitWindow();
    const auto foundValue = rig.call ("getModulator", { "LFO1" });
    auto* found = dynamic_cast<ScriptingModulator*> (foundValue.getObject());
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->getModule(), rig.lfo);

    const auto missingValue = rig.call ("getModulator", { "nope" });
    auto* missing = dynamic_cast<ScriptingModulator*> (missingValue.getObject());
    // A failed search still returns a reference, only without a module, so a script that goes on
    // using it meets neutral answers. The misuse text is what tells the user.
    ASSERT_NE (missing, nullptr);
    EXPECT_FALSE (missing->checkValidObject());
    EXPECT_TRUE (misuse.texts().contains ("nope was not found. ")) << misuse.texts().joinIntoString ("|");

    const auto tablesValue = rig.call ("getTableProcessor", { "Table" });
    auto* tables = dynamic_cast<ScriptingTableProcessor*> (tablesValue.getObject());
    ASSERT_NE (tables, nullptr);
    EXPECT_EQ (tables->getModule(), rig.table);
    rig.content().closeInitWindow();

    // Outside onInit: an illegal call and an empty reference.
    misuse.texts().clear();
    const auto lateValue = rig.call ("getModulator", { "LFO1" });
    auto* late = dynamic_cast<ScriptingModulator*> (lateValue.getObject());
    ASSERT_NE (late, nullptr);
    EXPECT_FALSE (late->checkValidObject());
    EXPECT_FALSE (misuse.texts().isEmpty());

    // The whole tree, in tree order, a whole-string match.
    const auto all = rig.call ("getAllModulators", { "LFO.*" });
    ASSERT_TRUE (all.isArray());
    juce::StringArray ids;

    for (const auto& v : *all.getArray())
        ids.add (dynamic_cast<ScriptingModulator*> (v.getObject())->getId());

    // Each LFO comes before its own modulator chains, which match as well.
    EXPECT_EQ (ids.joinIntoString (","), "LFO1,LFO Intensity Mod,LFO Frequency Mod,LFO2,LFO Intensity Mod,LFO Frequency Mod");
    const auto numbered = rig.call ("getAllModulators", { "LFO\\d" });
    ASSERT_TRUE (numbered.isArray());
    ASSERT_EQ (numbered.getArray()->size(), 2);
    // The digit leaves out the LFOs' own chains, whose names go on with a space, so entry 0 is
    // LFO1 and entry 1 is LFO2.
    EXPECT_EQ (dynamic_cast<ScriptingModulator*> (numbered[1].getObject())->getModule(), rig.lfo2);
    // FO1 occurs inside LFO1 but does not match all of it, so nothing is found. The unclosed
    // bracket in the next line is no valid expression and gives an empty array instead of an
    // error.
    EXPECT_EQ (rig.call ("getAllModulators", { "FO1" }).getArray()->size(), 0);
    EXPECT_EQ (rig.call ("getAllModulators", { "LFO[" }).getArray()->size(), 0);

    // An audio-sample processor is found in any callback (the looper is
    // outside the sine's subtree).
    const auto sampleValue = rig.call ("getAudioSampleProcessor", { "Looper" });
    auto* sample = dynamic_cast<ScriptingAudioSampleProcessor*> (sampleValue.getObject());
    ASSERT_NE (sample, nullptr);
    // The call is accepted outside onInit, but the search covers only what is below the sine, so
    // the reference has no module.
    EXPECT_FALSE (sample->checkValidObject());
}

TEST (SynthModuleGetters, SetModulatorAndOwnerAttributes)
{
    ModulesRig rig;
    ScopedMisuseTexts misuse;

    // The chain type is 1 for gain and 2 for pitch. The other results are plain positions in the
    // chain, and -1 also stands for a name that is not there.
    EXPECT_EQ ((int) rig.call ("getModulatorIndex", { 3, "x" }), -1);
    EXPECT_TRUE (misuse.texts().contains ("No valid chainType - 1= GainModulation, 2=PitchModulation"));
    EXPECT_EQ ((int) rig.call ("getModulatorIndex", { 1, "Table" }), 2);
    EXPECT_EQ ((int) rig.call ("getModulatorIndex", { 2, "Up" }), 1);
    EXPECT_EQ ((int) rig.call ("getModulatorIndex", { 2, "x" }), -1);

    // The arguments are chain type, modulator index, attribute and value. Attribute -12 addresses
    // the intensity, which for the pitch chain is given in semitones: 12 / 12 = 1 and 6 / 12 =
    // 0.5. In the gain chain 0.5 is stored unchanged.
    rig.call ("setModulatorAttribute", { 2, 0, -12, 12 });
    EXPECT_FLOAT_EQ (rig.lfo2->getIntensity(), 1.0f);
    rig.call ("setModulatorAttribute", { 2, 0, -12, 6 });
    EXPECT_FLOAT_EQ (rig.lfo2->getIntensity(), 0.5f);
    rig.call ("setModulatorAttribute", { 1, 1, -12, 0.5 });
    EXPECT_FLOAT_EQ (rig.lfo->getIntensity(), 0.5f);

    auto* first = rig.sine->getGainChain()->getChildProcessor (0);
    // Attribute -13 addresses the bypass state. 1 switches it on and 0.99 switches it off again,
    // so the value is neither rounded nor taken as true for being other than 0.
    rig.call ("setModulatorAttribute", { 1, 0, -13, 1 });
    EXPECT_TRUE (first->isBypassed());
    rig.call ("setModulatorAttribute", { 1, 0, -13, 0.99 });
    EXPECT_FALSE (first->isBypassed());

    rig.call ("setModulatorAttribute", { 1, 1, (int) LfoModulator::Frequency, 3.0 });
    EXPECT_FLOAT_EQ (rig.lfo->getAttribute (LfoModulator::Frequency), 3.0f);

    // Cleared because the invalid chain type was already reported at the top of the test; without
    // this the last check could pass on the old text.
    misuse.texts().clear();
    rig.call ("setModulatorAttribute", { 1, 5, 0, 1 });
    EXPECT_TRUE (misuse.texts().contains ("No Modulator found in GainModulation at index 5")) << misuse.texts().joinIntoString ("|");
    rig.call ("setModulatorAttribute", { 3, 0, -12, 1 });
    EXPECT_TRUE (misuse.texts().contains ("No valid chainType - 1= GainModulation, 2=PitchModulation"));

    // The owner's attributes, announced with the default notification.
    HeardAttributes heard (rig.mc);
    const uint16_t gain[] = { ModulatorSynth::Gain };
    // Connected synchronously, so the list can be checked right after the call without running the
    // queue.
    heard.connectToProcessor (*rig.sine, gain, 1, dispatch::sendNotificationSync);
    rig.call ("setAttribute", { 0, 0.25 });
    EXPECT_FLOAT_EQ (rig.sine->getAttribute (ModulatorSynth::Gain), 0.25f);
    EXPECT_EQ (heard.heard, std::vector<int> { ModulatorSynth::Gain });
    EXPECT_EQ ((double) rig.call ("getAttribute", { 2 }), (double) rig.sine->getAttribute (ModulatorSynth::VoiceLimit));

    // A Synth object without an owner has no attribute to read and answers -1.
    ScriptingApi::Synth ownerless (rig.module, nullptr, nullptr);
    EXPECT_EQ ((double) callApiMethod (ownerless, "getAttribute", { 0 }), -1.0);
}

// One octave up through the pitch chain: note 69 sounds at 880 Hz.
TEST (SynthModuleGetters, APitchIntensityOfTwelveSemitonesPlaysAnOctaveHigher)
{
    ModulesRig rig;
    // With LFO2 gone only the constant modulator shifts the pitch, and it moves from index 1 to 0,
    // which is the index used below.
    rig.sine->getPitchChain()->getHandler()->remove (rig.lfo2, true);
    // A bypassed chain would not shift the pitch, so the bypass is lifted explicitly.
    rig.sine->getPitchChain()->setBypassed (false);
    rig.call ("setModulatorAttribute", { 2, 0, -12, 12 });
    EXPECT_FLOAT_EQ (rig.constant->getIntensity(), 1.0f);

    // This block only starts the note and its output is dropped; the measurement uses the 48
    // blocks that follow.
    rig.mc.renderRoot (SynthRig::blockSize, { playedNoteOn (69, 0) });

    juce::AudioSampleBuffer all (1, 48 * SynthRig::blockSize);
    all.clear();

    for (int i = 0; i < 48; ++i)
    {
        auto b = rig.mc.renderRoot (SynthRig::blockSize);
        all.copyFrom (0, i * SynthRig::blockSize, b, 0, 0, SynthRig::blockSize);
    }

    int crossings = 0;
    const auto* d = all.getReadPointer (0);

    // Counts the steps from below zero to zero or above, one for each period of the sine. Because
    // the earlier sample must be strictly negative, a sample of exactly 0 is not counted twice.
    for (int i = 1; i < all.getNumSamples(); ++i)
        if (d[i - 1] < 0.0f && d[i] >= 0.0f)
            ++crossings;

    const auto seconds = all.getNumSamples() / SynthRig::rate;
    // Crossings divided by seconds is the frequency. The count can be off by a part of a period at
    // either end, which the tolerance of 3 Hz takes in; without the shift the note would sound at
    // 440 Hz, far outside it.
    EXPECT_NEAR (crossings / seconds, 880.0, 3.0);
}

} // namespace
} // namespace vantor::test
