// The script object "Builder": its constants, modules created by type id
// (only in onInit, with ids unique in the tree), the build indexes and the
// references they hand out, attributes set in one call, external script
// files, and the removal of a chain's or the whole tree's modules, which
// never takes the calling script's own module (or the generator that holds
// it) and tells the tree's listeners on the message thread.

#include "core/tree/chains/ModuleCreation.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "modules/modulators/LfoModulator.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "tests/scripting/objects/modules/ScriptBuilderTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBuilder;
using juce::var;

// Goes from name to index to value, so a check does not depend on the position of the constant,
// which one loop below pins on its own.
var constant (BuilderPtr& b, const char* name)
{
    return b->getConstantValue (b->getConstantIndex (name));
}

// The names come in the order they were added, since a DynamicObject keeps insertion order. A
// value that is no object gives an empty list, so a comparison fails instead of dereferencing
// null.
juce::StringArray propertyNames (const var& object)
{
    juce::StringArray names;

    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());

    return names;
}

// Not a pure lookup: an id whose module has no build index yet gets one appended, so a call can
// raise getNumBuildIndexes and shift the index the next create answers.
int indexOfId (BuilderPtr& b, const char* id) { return (int) call (b, "getExisting", { id }); }

//==============================================================================
TEST (ScriptBuilder, ConstantsListTheFactoriesTypesTheReferenceKindsAndTheChainIndexes)
{
    BuilderRig rig;
    auto b = rig.rootBuilder();

    EXPECT_EQ (b->getNumConstants(), 6);
    const char* expected[] = { "MidiProcessors", "Modulators", "SoundGenerators", "Effects", "InterfaceTypes", "ChainIndexes" };

    // The position counts here as well as the name, as constants are read by index.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (b->getConstantName (i).toString(), expected[i]);

    EXPECT_EQ (constant (b, "SoundGenerators")["SineSynth"].toString(), "SineSynth");
    EXPECT_EQ (constant (b, "MidiProcessors")["ScriptProcessor"].toString(), "ScriptProcessor");
    // The property name is the type id without its spaces, while the value keeps them, because the
    // value is what a script hands to create.
    EXPECT_EQ (constant (b, "Effects")["HardcodedMasterFX"].toString(), "Hardcoded Master FX");
    EXPECT_EQ (constant (b, "Modulators")["HardcodedTimevariantModulator"].toString(), "Hardcoded Timevariant Modulator");

    // Without the chains' constrainers: voice-start, time-variant and
    // envelope types in one object.
    for (const char* type : { "Velocity", "LFO", "AHDSR", "GlobalStaticTimeVariantModulator" })
        EXPECT_EQ (constant (b, "Modulators")[type].toString(), type);

    // A name with a blank could not be written after a dot in a script, as in
    // b.Effects.HardcodedMasterFX. The size check comes first because an empty object would pass
    // the inner loop without testing a single name.
    for (const char* kinds : { "MidiProcessors", "Modulators", "SoundGenerators", "Effects" })
    {
        const auto props = propertyNames (constant (b, kinds));
        EXPECT_GT (props.size(), 3) << kinds;

        for (const auto& p : props)
            EXPECT_FALSE (p.containsAnyOf (" \t")) << kinds << ": \"" << p << "\"";
    }

    const juce::StringArray interfaceTypes { "MidiProcessor", "Modulator", "ChildSynth", "Effect", "AudioSampleProcessor",
                                             "SliderPackProcessor", "TableProcessor", "Sampler", "MidiPlayer",
                                             "RoutingMatrix", "SlotFX" };
    // StringArray equality compares element by element, so this pins the order of the kinds and
    // rules out extra ones, which the loop below would not notice.
    EXPECT_EQ (propertyNames (constant (b, "InterfaceTypes")), interfaceTypes);

    for (const auto& kind : interfaceTypes)
        EXPECT_EQ (constant (b, "InterfaceTypes")[juce::Identifier (kind)].toString(), kind);

    const auto chains = constant (b, "ChainIndexes");
    EXPECT_EQ (propertyNames (chains), juce::StringArray ({ "Direct", "Midi", "Gain", "Pitch", "FX", "GlobalMod" }));
    // Direct is -1 and not 0 because 0 already means the MIDI chain; it addresses the generators a
    // container holds itself.
    EXPECT_EQ ((int) chains["Direct"], -1);
    EXPECT_EQ ((int) chains["Midi"], 0);
    EXPECT_EQ ((int) chains["Gain"], 1);
    EXPECT_EQ ((int) chains["Pitch"], 2);
    EXPECT_EQ ((int) chains["FX"], 3);
    // Gain and GlobalMod share index 1, so a number cannot be turned back into one name.
    EXPECT_EQ ((int) chains["GlobalMod"], 1);

    // The constants leave the root's own chains as they were.
    EXPECT_FALSE (rig.root.getMidiProcessorChain()->getFactoryType()->isTypeAllowed ("SineSynth"));
}

// A builder starts with the root at index 0. The first create therefore answers 1 and the repeated
// one 2, which leaves three entries; the failure cases below rely on that size.
TEST (ScriptBuilder, CreateAnswersABuildIndexOnlyInOnInitAndLeavesEverythingAsItWasOnFailure)
{
    BuilderRig rig;
    auto b = rig.rootBuilder();

    // A fresh builder: index 1, and the same id again finds that module.
    EXPECT_EQ ((int) call (b, "create", { "SineSynth", "New", 0, -1 }), 1);
    // Counted after the first create, so an equal count later shows that the repeated id added a
    // build index but no module.
    const auto before = rig.numModules();
    EXPECT_EQ ((int) call (b, "create", { "SineSynth", "New", 0, -1 }), 2);
    EXPECT_EQ (rig.numModules(), before);
    // Two indexes may hold the same module, so an index identifies an entry in the list and not a
    // module.
    EXPECT_EQ (b->getModule (1), b->getModule (2));
    ASSERT_NE (b->getModule (1), nullptr);
    EXPECT_EQ (b->getModule (1)->getId(), "New");
    EXPECT_EQ (b->getModule (1)->getParentProcessor (false), &rig.root);

    struct Case
    {
        const char* what;
        var type;
        int parent, chain;
    };

    // Each case fails for a different reason. The last one needs the list to hold exactly the
    // entries 0 to 2, which makes 3 the first index past its end; a failed create must not append,
    // or the later cases would test something else.
    const Case failures[] = {
        { "unknown type", "Nope", 0, -1 },
        { "no type", var(), 0, -1 },
        { "a modulator where generators go", "LFO", 0, -1 },
        { "a chain the parent lacks", "LFO", 0, 7 },
        { "parent index -1", "SineSynth", -1, -1 },
        { "parent index at the list's size", "SineSynth", 3, -1 },
    };

    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.what);
        const auto ids = rig.treeIds();
        // No module is called "Fresh", so the answer cannot come from finding an existing one by
        // id.
        EXPECT_EQ ((int) call (b, "create", { c.type, "Fresh", c.parent, c.chain }), -1);
        // Comparing the ids in order, and not just their number, also catches a module that was
        // swapped, renamed or moved.
        EXPECT_EQ (rig.treeIds(), ids);
        EXPECT_EQ (b->getNumBuildIndexes(), 3);
    }

    // Outside onInit (a MIDI callback) nothing is made.
    auto late = rig.rootBuilder (false);
    const auto ids = rig.treeIds();
    EXPECT_EQ ((int) call (late, "create", { "SineSynth", "Late", 0, -1 }), -1);
    // "Sine" exists below the root and would be found in onInit. Getting -1 here shows that the
    // init window decides before any lookup by id.
    EXPECT_EQ ((int) call (late, "create", { "SineSynth", "Sine", 0, -1 }), -1);
    EXPECT_EQ (rig.treeIds(), ids);
    // Just the root's entry: neither refused call appended anything.
    EXPECT_EQ (late->getNumBuildIndexes(), 1);
}

// create looks for the id below the given parent only, but a new module's id is made unique
// against the whole tree. The cases below place a taken id where the first search misses it.
TEST (ScriptBuilder, CreatedModulesGetIdsUniqueInTheWholeTree)
{
    BuilderRig rig;
    auto b = rig.rootBuilder();

    const int sine = indexOfId (b, "Sine");
    const int lfo = (int) call (b, "create", { "LFO", "Wobble", sine, 2 });
    // Index 0 is the root's and -1 means failure, so a created module's index is above 0.
    ASSERT_GT (lfo, 0);
    EXPECT_EQ (b->getModule (lfo)->getId(), "Wobble");

    // The id is taken below another generator: not found below this one,
    // the new module comes back renamed.
    const int other = (int) call (b, "create", { "SineSynth", "Other", 0, -1 });
    ASSERT_GT (other, 0);
    const int second = (int) call (b, "create", { "LFO", "Wobble", other, 2 });
    ASSERT_GT (second, 0);
    EXPECT_NE (b->getModule (second), b->getModule (lfo));
    // The second module gets the number 2 appended: "Wobble" is taken below Sine, so the one below
    // Other becomes "Wobble2".
    EXPECT_EQ (b->getModule (second)->getId(), "Wobble2");

    // A generator in a container with the id of one outside it, and the
    // modules in its chains (each generator's default envelope).
    const int box = (int) call (b, "create", { "SynthChain", "Box", 0, -1 });
    ASSERT_GT (box, 0);
    // The parent is Box, and the existing Sine is not below it, so a new generator is made. With
    // the root as parent the same call would have answered the existing Sine.
    const int inner = (int) call (b, "create", { "SineSynth", "Sine", box, -1 });
    ASSERT_GT (inner, 0);
    EXPECT_NE (b->getModule (inner), rig.sine);
    EXPECT_EQ (b->getModule (inner)->getId(), "Sine2");

    // Every module but the fixed chains of each generator ("GainModulation"
    // and the like) carries its own id.
    juce::StringArray ids;
    Processor::Iterator<Processor> it (&rig.root);

    // The fixed chains carry the same ids in every generator and would count as duplicates. The
    // second half of the condition keeps modules that are a chain and a generator at once, as
    // their ids must be unique too.
    while (auto* p = it.getNextProcessor())
        if (dynamic_cast<Chain*> (p) == nullptr || dynamic_cast<ModulatorSynth*> (p) != nullptr)
            ids.add (p->getId());

    auto unique = ids;
    // False means that case matters: two ids that differ only in case stay separate, and only
    // exact repeats shrink the list.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), ids.size()) << ids.joinIntoString (", ");
    // Shows that the rename also reaches modules a new generator brings along, not just the one
    // that was asked for by id.
    EXPECT_TRUE (ids.contains ("DefaultEnvelope2")) << ids.joinIntoString (", ");
}

TEST (ScriptBuilder, GetHandsOutANewReferenceOfTheKindTheModuleIsOrNothing)
{
    BuilderRig rig;
    auto b = rig.rootBuilder();

    const int modulator = (int) call (b, "create", { "LFO", "Lfo", 0, 1 });
    const int effect = (int) call (b, "create", { "SimpleGain", "Gain FX", 0, 3 });
    const int generator = indexOfId (b, "Sine");
    const int midi = indexOfId (b, "RootScript");

    // With all four modules known to exist, an "undefined" in the table below can only mean that
    // the kind does not fit.
    for (int i : { modulator, effect, generator, midi })
        ASSERT_NE (b->getModule (i), nullptr) << i;

    // Turns the answer into text, with undefined kept apart from a value that is no API object, so
    // a failed comparison names what came back.
    auto objectName = [&] (int index, const char* kind) -> juce::String
    {
        const auto r = call (b, "get", { index, kind });

        if (r.isUndefined())
            return "undefined";

        auto* o = dynamic_cast<ApiClass*> (r.getObject());
        return o != nullptr ? o->getObjectName().toString() : "no script object";
    };

    // One row per kind, with the object name expected from each of the four modules built above.
    struct Case
    {
        const char* kind;
        const char* onModulator;
        const char* onEffect;
        const char* onGenerator;
        const char* onMidi;
    };

    // A kind the module is not of answers undefined (a sampler below); the
    // LFO (its table) and the script module hold complex data; the master
    // effect and the generator have routing matrices.
    const Case cases[] = {
        { "Modulator", "Modulator", "undefined", "undefined", "undefined" },
        { "AudioSampleProcessor", "AudioSampleProcessor", "AudioSampleProcessor", "AudioSampleProcessor", "AudioSampleProcessor" },
        { "Effect", "undefined", "Effect", "undefined", "undefined" },
        { "ChildSynth", "undefined", "undefined", "ChildSynth", "undefined" },
        { "MidiProcessor", "undefined", "undefined", "undefined", "MidiProcessor" },
        { "RoutingMatrix", "undefined", "RoutingMatrix", "RoutingMatrix", "undefined" },
        { "SlotFX", "undefined", "undefined", "undefined", "undefined" },
        { "Sampler", "undefined", "undefined", "undefined", "undefined" },
        { "TableProcessor", "TableProcessor", "undefined", "undefined", "TableProcessor" },
        { "Nope", "undefined", "undefined", "undefined", "undefined" },
        { "", "undefined", "undefined", "undefined", "undefined" },
    };

    // Every kind is asked of every module, 11 rows by 4 modules, so the refusals are checked as
    // thoroughly as the matches.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        EXPECT_EQ (objectName (modulator, c.kind), c.onModulator);
        EXPECT_EQ (objectName (effect, c.kind), c.onEffect);
        EXPECT_EQ (objectName (generator, c.kind), c.onGenerator);
        EXPECT_EQ (objectName (midi, c.kind), c.onMidi);
    }

    // A table envelope holds tables.
    const int table = (int) call (b, "create", { "TableEnvelope", "Table", 0, 1 });
    EXPECT_EQ (objectName (table, "TableProcessor"), "TableProcessor");

    // A sampler is steered through the Sampler object.
    const int sampler = (int) call (b, "create", { "StreamingSampler", "Built Sampler", 0, -1 });
    ASSERT_NE (b->getModule (sampler), nullptr);
    EXPECT_EQ (objectName (sampler, "Sampler"), "Sampler");

    // Every call makes a new object, bound to the module.
    const auto first = call (b, "get", { modulator, "Modulator" });
    // The same arguments as the call before, so a cached object would show up as an equal pointer.
    const auto second = call (b, "get", { modulator, "Modulator" });
    EXPECT_NE (first.getObject(), second.getObject());
    EXPECT_EQ (dynamic_cast<ScriptingObjects::ScriptingModulator*> (first.getObject())->getModule(), b->getModule (modulator));

    // Once the module went, every method treats its index as missing.
    const juce::WeakReference<Processor> lfo (b->getModule (modulator));
    // Chain 1 of the root is its gain chain, where the LFO was created.
    call (b, "clearChildren", { 0, 1 });
    ASSERT_TRUE (BuilderRig::removed ({ lfo })) << "the LFO was not deleted";

    // All four modules above answered this kind, the LFO among them, so undefined now comes from
    // the missing module and not from a kind that does not fit.
    EXPECT_TRUE (call (b, "get", { modulator, "AudioSampleProcessor" }).isUndefined());
    EXPECT_TRUE (call (b, "get", { modulator, "Modulator" }).isUndefined());
    EXPECT_EQ ((int) call (b, "create", { "LFO", "Again", modulator, 1 }), -1);
    // These three calls have no answer to check; they must simply return although the entry's
    // module is gone.
    call (b, "setAttributes", { modulator, var (new juce::DynamicObject()) });
    call (b, "clearChildren", { modulator, -1 });
    call (b, "connectToScript", { modulator, "Missing.js" });
    // A reference handed out earlier may outlive its module. The object is still held by the var
    // and reports "Invalid" instead of reaching for the deleted LFO.
    EXPECT_EQ (dynamic_cast<ScriptingObjects::ScriptingModulator*> (first.getObject())->getDisplayName(), "Invalid");
}

// Traced through the list: the root is entry 0, Sine is appended as 1 and found there again, and
// create appends Sine once more as 2. A lookup then still answers 1, because the first match wins.
TEST (ScriptBuilder, GetExistingAnswersTheFirstIndexHoldingTheModuleElseAppends)
{
    BuilderRig rig;
    auto b = rig.rootBuilder();

    EXPECT_EQ (indexOfId (b, "Master Chain"), 0);
    EXPECT_EQ (indexOfId (b, "Sine"), 1);
    EXPECT_EQ (indexOfId (b, "Sine"), 1);
    EXPECT_EQ ((int) call (b, "create", { "SineSynth", "Sine", 0, -1 }), 2);
    EXPECT_EQ (indexOfId (b, "Sine"), 1);
    EXPECT_EQ (b->getNumBuildIndexes(), 3);

    // An unknown id: a new index whose entry is empty.
    const int unknown = indexOfId (b, "Nobody");
    EXPECT_EQ (unknown, 3);
    EXPECT_EQ (b->getModule (unknown), nullptr);
    EXPECT_TRUE (call (b, "get", { unknown, "AudioSampleProcessor" }).isUndefined());
    // An empty entry does not match a later lookup, so asking for the same unknown id again
    // appends another one: 3 first, then 4.
    EXPECT_EQ (indexOfId (b, "Nobody"), 4);
}

TEST (ScriptBuilder, SetAttributesSetsUpToTheFirstUnknownNameWithoutNotificationAndZeroForNoFiniteFloat)
{
    BuilderRig rig;
    auto b = rig.rootBuilder();
    const int sine = indexOfId (b, "Sine");
    const auto gain = rig.sine->getParameterIndexForIdentifier ("Gain");
    const auto balance = rig.sine->getParameterIndexForIdentifier ("Balance");
    // A negative index would mean the name is unknown, and the casts to uint16_t below would turn
    // it into a large number.
    ASSERT_GE (gain, 0);
    ASSERT_GE (balance, 0);

    // Counts attribute updates, so that silence can be checked as well as the values.
    struct Heard : public Processor::AttributeListener
    {
        explicit Heard (MainController& mc) : AttributeListener (mc.getRootDispatcher()) {}
        void onAttributeUpdate (Processor*, uint16_t) override { ++count; }
        int count = 0;
    } heard (rig.mc);

    const uint16_t both[] = { (uint16_t) gain, (uint16_t) balance };
    heard.connectToProcessor (*rig.sine, both, 2, dispatch::sendNotificationAsync);

    auto* values = new juce::DynamicObject();
    // The var owns the object through its reference count; the raw pointer above is good for as
    // long as this var lives.
    var object (values);
    // The order of these lines matters, as properties are applied in insertion order: Gain is set,
    // "Nope" ends the call, and Balance keeps its 0 although its name is valid.
    values->setProperty ("Gain", 0.5);
    values->setProperty ("Nope", 1);
    values->setProperty ("Balance", 0.3);

    call (b, "setAttributes", { sine, object });
    EXPECT_FLOAT_EQ (rig.sine->getAttribute (gain), 0.5f);
    EXPECT_FLOAT_EQ (rig.sine->getAttribute (balance), 0.0f);

    // The handler's timer is run by hand and the message thread pumped before counting; otherwise
    // a count of 0 could just mean that an update was still waiting.
    rig.mc.getProcessorHandler().timerCallback();
    pumpFor (20);
    EXPECT_EQ (heard.count, 0);

    // Besides NaN and the infinities there are two finite doubles that a float cannot hold as a
    // normal number: 1e-40 lies below the smallest normal float, about 1.2e-38, and 1e300 above
    // the largest, about 3.4e38.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e-40, 1e300 })
    {
        SCOPED_TRACE (bad);
        // Set back to 0.7 in each pass, so the 0 comes from this value and not from the pass
        // before.
        rig.sine->setInternalAttribute (gain, 0.7f);
        auto* v = new juce::DynamicObject();
        var o (v);
        v->setProperty ("Gain", bad);
        call (b, "setAttributes", { sine, o });
        EXPECT_EQ (rig.sine->getAttribute (gain), 0.0f);
    }

    // No object, or a missing module: nothing.
    rig.sine->setInternalAttribute (gain, 0.7f);
    call (b, "setAttributes", { sine, 0.1 });
    // Index 99 is past the end of the list. The object still holds Gain 0.5, so a write to Sine
    // would show in the check below.
    call (b, "setAttributes", { 99, object });
    EXPECT_FLOAT_EQ (rig.sine->getAttribute (gain), 0.7f);
}

TEST (ScriptBuilder, ConnectToScriptLoadsAndCompilesTheFileIntoAScriptModuleOnly)
{
    BuilderRig rig;

    juce::ValueTree files ("ExternalScripts");
    juce::ValueTree file ("Script");
    file.setProperty ("FileName", "Ext.js", nullptr);
    // Besides the callbacks, the file sets one variable, whose value later proves that this very
    // text was run.
    file.setProperty ("Content", "var fromFile = 42;\nfunction onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\n"
                                 "function onController()\n{\n}\nfunction onTimer()\n{\n}\n"
                                 "function onControl(number, value)\n{\n}\n", nullptr);
    files.appendChild (file, nullptr);
    rig.mc.setExternalScriptData (files);

    auto b = rig.rootBuilder();
    const int script = (int) call (b, "create", { "ScriptProcessor", "Loaded", 0, 0 });
    auto* loaded = dynamic_cast<JavascriptMidiProcessor*> (b->getModule (script));
    ASSERT_NE (loaded, nullptr);
    // No engine exists before the first compilation, so waiting for one below is a valid sign that
    // connecting started it.
    EXPECT_EQ (loaded->getEngine(), nullptr);

    call (b, "connectToScript", { script, "Ext.js" });
    // The file reference is there as soon as the call returns, whereas the engine has to be waited
    // for by pumping.
    EXPECT_EQ (loaded->getConnectedFileReference(), "Ext.js");
    ASSERT_TRUE (pumpUntil ([&] { return loaded->getEngine() != nullptr; })) << "the connected script was not compiled";
    EXPECT_TRUE (loaded->wasLastCompileOK()) << loaded->getLastError();

    {
        // The pool's lock is held just for reading the engine's variable; the block releases it
        // before connectToScript is called again.
        const juce::ScopedLock sl (rig.mc.getJavascriptThreadPool().getLock());
        EXPECT_EQ ((int) loaded->getEngine()->getRootObject()->getProperty ("fromFile"), 42);
    }

    // Any other module, and the calling script itself, is left alone.
    const auto sineState = rig.sine->exportAsValueTree();
    call (b, "connectToScript", { indexOfId (b, "Sine"), "Ext.js" });
    EXPECT_TRUE (rig.sine->exportAsValueTree().isEquivalentTo (sineState));

    auto* self = dynamic_cast<JavascriptMidiProcessor*> (rig.rootScript.get());
    call (b, "connectToScript", { indexOfId (b, "RootScript"), "Ext.js" });
    EXPECT_TRUE (self->getConnectedFileReference().isEmpty());
}

//==============================================================================
TEST (ScriptBuilder, ClearChildrenEmptiesOneChainButNeverTheCallingScript)
{
    BuilderRig rig;
    // The calling script sits in Sine's MIDI chain, so both that chain and the root's list of
    // generators contain something that has to stay.
    auto b = rig.innerBuilder();
    const int sine = indexOfId (b, "Sine");

    // Each module goes into a different chain of Sine, pitch (2) and MIDI (0), so clearing one can
    // be told from clearing the other.
    const juce::WeakReference<Processor> lfo (b->getModule ((int) call (b, "create", { "LFO", "Lfo", sine, 2 })));
    const juce::WeakReference<Processor> transposer (b->getModule ((int) call (b, "create", { "Transposer", "Up", sine, 0 })));
    ASSERT_NE (lfo.get(), nullptr);
    ASSERT_NE (transposer.get(), nullptr);

    // No chain at that index: nothing goes.
    const auto ids = rig.treeIds();
    call (b, "clearChildren", { sine, 7 });
    // -1 is a valid index that stands for the direct children, so -2 is the first one below the
    // range.
    call (b, "clearChildren", { sine, -2 });
    // Deletion happens on the message thread, so it gets time to run before the tree is compared.
    pumpFor (20);
    EXPECT_EQ (rig.treeIds(), ids);

    // The MIDI chain holds the calling script: it stays, the transposer goes.
    call (b, "clearChildren", { sine, 0 });
    ASSERT_TRUE (BuilderRig::removed ({ transposer })) << "the transposer was not deleted";
    EXPECT_NE (rig.innerScript.get(), nullptr);
    // The one left is InnerScript, the caller.
    EXPECT_EQ (rig.sine->getMidiProcessorChain()->getHandler()->getNumProcessors(), 1);

    // The root's generators: the one that holds the calling script stays
    // whole (clearChildren never empties around it).
    const juce::WeakReference<Processor> other (b->getModule ((int) call (b, "create", { "SineSynth", "Other", 0, -1 })));
    call (b, "clearChildren", { 0, -1 });
    ASSERT_TRUE (BuilderRig::removed ({ other })) << "the other generator was not deleted";
    // The LFO survives since it sits inside Sine, which is kept as a whole. The clear method
    // differs here: it keeps the generator but empties it around the script.
    EXPECT_NE (lfo.get(), nullptr);
    EXPECT_NE (rig.innerScript.get(), nullptr);
    // The one left is Sine.
    EXPECT_EQ (rig.root.getHandler()->getNumProcessors(), 1);
}

// Runs once per position of the caller, with the same five modules added each time, so the two
// passes differ only in what has to survive.
TEST (ScriptBuilder, ClearEmptiesTheTreeButKeepsTheCallingScriptAndTheGeneratorThatHoldsIt)
{
    for (const bool fromInside : { false, true })
    {
        SCOPED_TRACE (fromInside ? "a script inside a child generator" : "a script in the root's MIDI chain");
        BuilderRig rig;
        // Declared after the rig and so destroyed before it: its destructor still needs the rig's
        // controller to unregister.
        HeardTreeChanges heard (rig.mc);
        auto b = fromInside ? rig.innerBuilder() : rig.rootBuilder();
        const int sine = indexOfId (b, "Sine");

        const juce::WeakReference<Processor> rootLfo (b->getModule ((int) call (b, "create", { "LFO", "RootLfo", 0, 1 })));
        const juce::WeakReference<Processor> rootFx (b->getModule ((int) call (b, "create", { "SimpleGain", "RootFx", 0, 3 })));
        const juce::WeakReference<Processor> rootMidi (b->getModule ((int) call (b, "create", { "Transposer", "RootMidi", 0, 0 })));
        const juce::WeakReference<Processor> innerLfo (b->getModule ((int) call (b, "create", { "LFO", "InnerLfo", sine, 2 })));
        const juce::WeakReference<Processor> other (b->getModule ((int) call (b, "create", { "SineSynth", "Other", 0, -1 })));
        const juce::WeakReference<Processor> sineModule (rig.sine);

        for (auto* m : { rootLfo.get(), rootFx.get(), rootMidi.get(), innerLfo.get(), other.get() })
            ASSERT_NE (m, nullptr);

        call (b, "flush");
        // The five creates tell the listeners nothing themselves, so the first change heard is the
        // one from flush.
        ASSERT_TRUE (pumpUntil ([&] { return heard.kinds.size() == 1; })) << "flush was not heard";
        EXPECT_EQ (heard.kinds.back(), 2);

        call (b, "clear");

        if (fromInside)
        {
            // RootScript is on the list too: being a script protects nothing, only being the
            // caller does.
            ASSERT_TRUE (BuilderRig::removed ({ rootLfo, rootFx, rootMidi, innerLfo, other, rig.rootScript }))
                << "a module outside the calling script's generator stayed";
            EXPECT_NE (sineModule.get(), nullptr);
            EXPECT_EQ (rig.root.getHandler()->getNumProcessors(), 1);
            EXPECT_EQ (rig.sine->getMidiProcessorChain()->getHandler()->getNumProcessors(), 1);
            // Sine stays only as the holder of the caller: its gain and pitch chains end up empty,
            // and its MIDI chain keeps the one script.
            EXPECT_EQ (rig.sine->getGainChain()->getHandler()->getNumProcessors(), 0);
            EXPECT_EQ (rig.sine->getPitchChain()->getHandler()->getNumProcessors(), 0);
        }
        else
        {
            // Here the caller is outside Sine, so Sine goes, and InnerScript goes with it.
            ASSERT_TRUE (BuilderRig::removed ({ rootLfo, rootFx, rootMidi, innerLfo, other, sineModule, rig.innerScript }))
                << "a module stayed";
            EXPECT_EQ (rig.root.getHandler()->getNumProcessors(), 0);
            // The one left is RootScript, the caller.
            EXPECT_EQ (rig.root.getMidiProcessorChain()->getHandler()->getNumProcessors(), 1);
        }

        EXPECT_NE ((fromInside ? rig.innerScript : rig.rootScript).get(), nullptr);
        EXPECT_EQ (rig.root.getGainChain()->getHandler()->getNumProcessors(), 0);
        EXPECT_EQ (rig.root.getEffectChain()->getHandler()->getNumProcessors(), 0);

        // The whole clear is told as a single change, however many modules went, so the count
        // moves from 1 to 2.
        ASSERT_TRUE (pumpUntil ([&] { return heard.kinds.size() == 2; })) << "clear was not heard";
        EXPECT_EQ (heard.kinds.back(), 3);

        // Removed modules answer nothing; a later clear has nothing to take.
        EXPECT_TRUE (call (b, "get", { 1, "Modulator" }).isUndefined());
        // The caller must also survive a clear that finds nothing else to remove.
        call (b, "clear");
        pumpFor (20);
        EXPECT_NE ((fromInside ? rig.innerScript : rig.rootScript).get(), nullptr);
    }
}

TEST (ScriptBuilder, ClearOnTheSampleLoadingThreadDoesNothing)
{
    BuilderRig rig;
    auto b = rig.rootBuilder();
    const auto ids = rig.treeIds();

    std::thread loading ([&]
    {
        // Marks the current thread as the loading one, so it has to be called on the thread that
        // then calls clear.
        rig.mc.getKillStateHandler().setSampleLoadingThread (juce::Thread::getCurrentThreadId());
        call (b, "clear");
        // Taken back before the thread ends, as the id of a finished thread says nothing about
        // later ones.
        rig.mc.getKillStateHandler().setSampleLoadingThread (nullptr);
    });
    loading.join();

    // A removal that was only queued would reach the tree or the deletion during this time, so the
    // comparison comes after it.
    pumpFor (20);
    EXPECT_EQ (rig.treeIds(), ids);
}

// The builder is made with the init window open, so the refusals below come from the thread and
// not from the onInit rule.
TEST (ScriptBuilder, OnAudioThreadsTheTreeStaysAsItIs)
{
    BuilderRig rig;
    auto b = rig.rootBuilder();
    const auto ids = rig.treeIds();

    std::thread audio ([&]
    {
        // Registers the calling thread, so it must run inside the thread and before the first
        // builder call; it is unregistered again before the thread ends.
        rig.mc.getKillStateHandler().registerAudioThread();
        EXPECT_EQ ((int) call (b, "create", { "SineSynth", "Late", 0, -1 }), -1);
        call (b, "clearChildren", { 0, -1 });
        call (b, "clear");
        rig.mc.getKillStateHandler().unregisterAudioThread();
    });
    audio.join();

    pumpFor (20);
    EXPECT_EQ (rig.treeIds(), ids);
}

//==============================================================================
// Through the script: Synth.createBuilder in onInit, create and
// setAttributes, and create in a MIDI callback answering -1.
TEST (ScriptBuilder, AScriptBuildsAGeneratorInOnInitAndNothingInItsCallbacks)
{
    BuilderRig rig;
    auto* script = dynamic_cast<JavascriptMidiProcessor*> (rig.rootScript.get());
    // The rig's builder helpers are not used here, so the init window is the one the compilation
    // itself opens. The variable late starts at 0 and create answers -1, so a final -1 also proves
    // that the callback ran.
    script->getCallbackDocument (JavascriptMidiProcessor::onInit)
        ->setTextNow ("const var b = Synth.createBuilder();\n"
                      "var index = b.create(b.SoundGenerators.SineSynth, \"Built\", 0, b.ChainIndexes.Direct);\n"
                      "b.setAttributes(index, { \"Gain\": 0.5 });\n"
                      "b.flush();\n"
                      "var late = 0;\n");
    script->getCallbackDocument (JavascriptMidiProcessor::onNoteOn)
        ->setTextNow ("function onNoteOn()\n{\n\tlate = b.create(\"SineSynth\", \"Later\", 0, -1);\n}\n");

    std::optional<JavascriptProcessor::SnippetResult> result;
    // The callback may come after this call returns and writes through a reference, so the result
    // is declared outside and waited for.
    script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation never ended";
    ASSERT_TRUE (result->r.wasOk()) << result->r.getErrorMessage();

    auto* built = dynamic_cast<ModulatorSynth*> (Processor::findProcessorWithId (&rig.root, "Built"));
    // Stops here if nothing was built, as the next line reads through the pointer.
    ASSERT_NE (built, nullptr);
    EXPECT_FLOAT_EQ (built->getAttribute (built->getParameterIndexForIdentifier ("Gain")), 0.5f);

    auto e = noteOnAt (60, 1, 0);
    script->processEvent (e);

    const juce::ScopedLock sl (rig.mc.getJavascriptThreadPool().getLock());
    // Index 0 is the root, so the first module the script creates gets 1, just as for a builder
    // made from C++.
    EXPECT_EQ ((int) script->getEngine()->getRootObject()->getProperty ("index"), 1);
    EXPECT_EQ ((int) script->getEngine()->getRootObject()->getProperty ("late"), -1);
    EXPECT_EQ (Processor::findProcessorWithId (&rig.root, "Later"), nullptr);
}

} // namespace
} // namespace vantor::test
