// The complex-data components (table, slider pack, audio waveform): which
// data object each uses (its own, a module's, another holder's, one handed to
// the script processor), the refused link cycles, the source listeners, the
// saved "data" and the option lists.

#include "core/tree/ProcessorHelpers.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/content/components/displays/ScriptAudioWaveform.h"
#include "scripting/content/components/controls/ScriptSliderPack.h"
#include "scripting/content/components/controls/ScriptTable.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using DataComponent = ScriptingApi::Content::ComplexDataScriptComponent;
using DataType = ostrin::ExternalData::DataType;

// An instrument whose sine "Sine" holds a velocity modulator "Velocity"
// (one table) and an array modulator "Array" (one slider pack) in its gain
// chain, a convolution "Conv" (one audio file) in the root's effects, a
// sampler "Sampler" (tables only) beside it, and the interface module in the
// root's MIDI chain, compiled with onInit.
struct DataFixture
{
    explicit DataFixture (const juce::String& onInit)
    {
        auto* root = mc.getRootChain();

        sine = new SineSynth (&mc, "Sine", 2);
        root->getHandler()->add (sine, nullptr);
        sine->getGainChain()->getHandler()->add (new VelocityModulator (&mc, "Velocity", 2, Modulation::GainMode), nullptr);
        sine->getGainChain()->getHandler()->add (new ArrayModulator (&mc, "Array", 2, Modulation::GainMode), nullptr);
        sine->getEffectChain()->getHandler()->add (new ConvolutionEffect (&mc, "Conv"), nullptr);
        EXPECT_NE (Processor::findProcessorWithId (root, "Conv"), nullptr) << "the convolution was not taken";
        root->getHandler()->add (new ModulatorSampler (&mc, "Sampler", 2), nullptr);

        module = new ContentTestModule (&mc);
        module->setOwnerSynth (root);
        root->getMidiProcessorChain()->getHandler()->add (module, nullptr);

        module->doc ("onInit").setTextNow (onInit);
        const auto r = compileAndWait (*module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    void run (const juce::String& code)
    {
        const auto r = module->run (code);
        EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    juce::var eval (const juce::String& expression) { return module->evaluate (expression); }

    DataComponent& data (const char* name)
    {
        auto* c = dynamic_cast<DataComponent*> (&module->component (name));
        EXPECT_NE (c, nullptr) << name;
        return *c;
    }

    // The module's object of the kind at index 0.
    ComplexDataUIBase* moduleData (const juce::String& id, DataType t)
    {
        auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (Processor::findProcessorWithId (mc.getRootChain(), id));
        return holder != nullptr ? holder->getComplexBaseType (t, 0) : nullptr;
    }

    ScriptTestController mc;
    SineSynth* sine = nullptr;
    ContentTestModule* module = nullptr;
};

struct Kind
{
    const char* type;
    const char* add;
    const char* module;
    const char* indexId;
    DataType dataType;
};

const Kind kinds[] = {
    { "ScriptTable", "addTable", "Velocity", "tableIndex", DataType::Table },
    { "ScriptSliderPack", "addSliderPack", "Array", "SliderPackIndex", DataType::SliderPack },
    { "ScriptAudioWaveform", "addAudioWaveform", "Conv", "sampleIndex", DataType::AudioFile },
};

// Components "A" and "B" of the kind and "X" of another kind.
juce::String threeComponents (const Kind& k)
{
    const juce::String other = k.dataType == DataType::Table ? "addSliderPack" : "addTable";
    return juce::String ("const var A = Content.") + k.add + "(\"A\", 0, 0);\n"
           "const var B = Content." + k.add + "(\"B\", 0, 0);\n"
           "const var X = Content." + other + "(\"X\", 0, 0);\n";
}

// What the kind's getters give without a data object: 0 in every case.
double kindGetter (DataFixture& f, const Kind& k)
{
    switch (k.dataType)
    {
        case DataType::Table:      return (double) f.eval ("A.getTableValue(0.5)");
        case DataType::SliderPack: return (double) f.eval ("A.getNumSliders()");
        default:                   return (double) f.eval ("A.getRangeStart() + A.getRangeEnd()");
    }
}

struct SourceRecorder : public ComplexDataUIBase::SourceListener
{
    void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) override
    {
        calls.add ({ oldSource, newSource });
    }

    juce::Array<std::pair<ComplexDataUIBase*, ComplexDataUIBase*>> calls;
};

} // namespace

//==============================================================================
// The state walk of every kind: own object, a module's, none past the
// module's objects, another component's (whatever this one's index), back
// with -1, and the fall back when a linked holder goes.
TEST (ComplexDataComponent, EachKindWalksThroughItsDataSources)
{
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.type);
        DataFixture f (threeComponents (k));
        auto& a = f.data ("A");
        auto& b = f.data ("B");

        EXPECT_EQ (a.getObjectName().toString(), k.type);
        ASSERT_NE (a.getOwnData(), nullptr);
        EXPECT_EQ (a.getCurrentData(), a.getOwnData()) << "a new component shows its own object";
        EXPECT_EQ (ostrin::ExternalData::getDataType (a.getOwnData()), k.dataType);

        auto* moduleObject = f.moduleData (k.module, k.dataType);
        ASSERT_NE (moduleObject, nullptr);
        f.run (juce::String ("A.set(\"processorId\", \"") + k.module + "\");");
        EXPECT_EQ (a.getCurrentData(), moduleObject) << "the module's object";

        f.run (juce::String ("A.set(\"") + k.indexId + "\", 5);");
        EXPECT_EQ (a.getCurrentData(), nullptr) << "past the module's objects";
        EXPECT_FALSE (a.exportAsValueTree().hasProperty ("data"));
        EXPECT_EQ (kindGetter (f, k), 0.0);

        f.run ("A.referToData(B);");
        EXPECT_EQ (a.getCurrentData(), b.getOwnData()) << "the other component's object, whatever A's index";
        EXPECT_EQ (a.getLinkedHolder(), static_cast<ostrin::ExternalDataHolder*> (&b));

        f.run (juce::String ("A.set(\"") + k.indexId + "\", 0);\nA.referToData(-1);");
        EXPECT_EQ (a.getCurrentData(), moduleObject) << "back to the module";
        f.run ("A.set(\"processorId\", \"\");");
        EXPECT_EQ (a.getCurrentData(), a.getOwnData()) << "back to the own object";

        // A holder that is not in the content, released while A follows it.
        ScriptComponent::Ptr loose;

        if (k.dataType == DataType::Table)
            loose = new ScriptingApi::Content::ScriptTable (f.module, nullptr, "Loose", 0, 0);
        else if (k.dataType == DataType::SliderPack)
            loose = new ScriptingApi::Content::ScriptSliderPack (f.module, nullptr, "Loose", 0, 0);
        else
            loose = new ScriptingApi::Content::ScriptAudioWaveform (f.module, nullptr, "Loose", 0, 0);

        auto* looseData = dynamic_cast<DataComponent*> (loose.get())->getOwnData();
        EXPECT_TRUE (a.referToData (juce::var (loose.get())));
        EXPECT_EQ (a.getCurrentData(), looseData);
        loose = nullptr;
        a.refreshCurrentData();
        EXPECT_EQ (a.getCurrentData(), a.getOwnData()) << "a deleted holder falls back by itself";

        // A component of another kind links and yields nothing.
        ScopedMisuseTexts misuse;
        f.run ("A.referToData(X);");
        EXPECT_EQ (a.getCurrentData(), nullptr);
        EXPECT_EQ (a.getLinkedHolder(), static_cast<ostrin::ExternalDataHolder*> (&f.data ("X")));
        EXPECT_TRUE (misuse.texts().contains ("Data Type mismatch")) << misuse.texts().joinIntoString ("|");
    }
}

// "registerAtParent" hands the own object to the script processor's slots:
// appended as its first at index 2 (no object there for the component),
// then given back at 0 with a data object for slot 0; a component whose
// processor holds no dynamic data gets an empty value.
TEST (ComplexDataComponent, RegisterAtParentStoresTheOwnObjectInTheScriptProcessor)
{
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.type);
        DataFixture f (threeComponents (k) + "var r2 = A.registerAtParent(2);\n");
        auto& a = f.data ("A");
        auto* m = static_cast<JavascriptProcessor*> (f.module);

        // The data object for slot 2 that the call returned asked the
        // processor for that slot, which then made it.
        const auto slots = m->getNumDataObjects (k.dataType);
        EXPECT_EQ (slots, 3);
        EXPECT_EQ (m->getComplexBaseType (k.dataType, 0), a.getOwnData()) << "appended as the first";
        EXPECT_EQ (a.getCurrentData(), nullptr) << "no object at index 2";

        const auto r0 = f.eval ("A.registerAtParent(0)");
        auto* reference = dynamic_cast<ScriptingObjects::ScriptComplexDataReferenceBase*> (r0.getObject());
        ASSERT_NE (reference, nullptr);
        EXPECT_EQ (reference->getIndex(), 0);
        EXPECT_EQ (reference->getDataType(), k.dataType);
        EXPECT_EQ (reference->getDataObject(), a.getOwnData());
        EXPECT_EQ (a.getCurrentData(), a.getOwnData());
        EXPECT_EQ (m->getNumDataObjects (k.dataType), slots) << "slot 0 replaced, not appended";

        // A data object of the slot links another component to it.
        f.run ("B.referToData(A.registerAtParent(0));");
        EXPECT_EQ (f.data ("B").getCurrentData(), a.getOwnData());
    }

    ScriptingApi::Content::ScriptTable orphan (nullptr, nullptr, "Orphan", 0, 0);
    EXPECT_TRUE (orphan.registerAtParent (0).isVoid()) << "no processor with dynamic data";
    EXPECT_EQ (orphan.getCurrentData(), orphan.getOwnData());
}

// A link to itself, or one that closes a cycle through other components, is
// refused: nothing changes, every later resolve ends.
TEST (ComplexDataComponent, LinkCyclesAreRefused)
{
    DataFixture f ("const var A = Content.addTable(\"A\", 0, 0);\n"
                   "const var B = Content.addTable(\"B\", 0, 0);\n"
                   "const var C = Content.addTable(\"C\", 0, 0);\n");
    auto& a = f.data ("A");
    auto& b = f.data ("B");
    auto& c = f.data ("C");

    f.run ("A.referToData(A);");
    EXPECT_EQ (a.getLinkedHolder(), nullptr);
    EXPECT_EQ (a.getCurrentData(), a.getOwnData());

    f.run ("A.referToData(B);\nB.referToData(C);\nC.referToData(A);\nB.referToData(A);");
    EXPECT_EQ (c.getLinkedHolder(), nullptr) << "C -> A -> B -> C refused";
    EXPECT_EQ (b.getLinkedHolder(), static_cast<ostrin::ExternalDataHolder*> (&c)) << "B -> A refused, B keeps C";
    EXPECT_EQ (c.getCurrentData(), c.getOwnData());
    EXPECT_EQ (a.getTable (0), c.getOwnData()) << "A follows B, which follows C";

    // A data object whose holder is the component itself.
    const juce::var selfReference (new ScriptingObjects::ScriptTableData (f.module, 0, &c));
    EXPECT_FALSE (c.referToData (selfReference));
    EXPECT_EQ (c.getCurrentData(), c.getOwnData());
    EXPECT_TRUE (f.eval ("A.referToData(A)").isUndefined());
}

// A chain made from its start passes every link's own check (what follows
// the new link is still unlinked), so it may grow past the depth limit: the
// resolve stops there (no object) instead of recursing along all of it.
TEST (ComplexDataComponent, ALinkChainMadeFromItsStartIsCutAtTheDepthLimit)
{
    using Table = ScriptingApi::Content::ScriptTable;
    constexpr int length = DataComponent::MaxLinkDepth + 2;
    juce::ReferenceCountedArray<Table> chain;

    for (int i = 0; i < length; ++i)
        chain.add (new Table (nullptr, nullptr, "T" + juce::String (i), 0, 0));

    for (int i = 0; i + 1 < length; ++i)
        EXPECT_TRUE (chain.getObjectPointerUnchecked (i)->referToData (juce::var (chain.getObjectPointerUnchecked (i + 1)))) << i;

    auto* tail = chain.getObjectPointerUnchecked (length - 1);
    auto* withinLimit = chain.getObjectPointerUnchecked (length - 1 - DataComponent::MaxLinkDepth);
    auto* head = chain.getObjectPointerUnchecked (0);

    EXPECT_EQ (withinLimit->getTable (0), tail->getOwnData()) << "MaxLinkDepth links still resolve";
    EXPECT_EQ (head->getTable (0), nullptr) << "one link more is cut";

    // Closing the long chain into a cycle is still refused.
    EXPECT_FALSE (tail->referToData (juce::var (head)));
}

// The source listeners hear (old, new) only when the object changes.
TEST (ComplexDataComponent, SourceListenersHearRealChangesOnly)
{
    DataFixture f ("const var A = Content.addTable(\"A\", 0, 0);\n");
    auto& a = f.data ("A");
    SourceRecorder recorder;
    a.addDataSourceListener (&recorder);
    a.addDataSourceListener (&recorder);

    auto* own = a.getOwnData();
    auto* velocity = f.moduleData ("Velocity", DataType::Table);

    f.run ("A.set(\"processorId\", \"Velocity\");\nA.set(\"processorId\", \"Velocity\");\nA.set(\"tableIndex\", 0);");
    ASSERT_EQ (recorder.calls.size(), 1);
    EXPECT_EQ (recorder.calls[0].first, own);
    EXPECT_EQ (recorder.calls[0].second, velocity);

    f.run ("A.set(\"tableIndex\", 3);");
    ASSERT_EQ (recorder.calls.size(), 2);
    EXPECT_EQ (recorder.calls[1].second, nullptr);

    a.removeDataSourceListener (&recorder);
    f.run ("A.set(\"tableIndex\", 0);");
    EXPECT_EQ (recorder.calls.size(), 2);
}

// "processorId" offers the modules holding the kind (depth first); the
// audio waveform adds the samplers; the seven base ids are deactivated.
TEST (ComplexDataComponent, OptionsAndDeactivatedIds)
{
    DataFixture f ("const var T = Content.addTable(\"T\", 0, 0);\n"
                   "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                   "const var W = Content.addAudioWaveform(\"W\", 0, 0);\n");

    EXPECT_EQ (f.data ("T").getPropertyOptions ("processorId"),
               ProcessorHelpers::collectModulesWithData (f.mc.getRootChain(), DataType::Table));
    const auto tableOptions = f.data ("T").getPropertyOptions ("processorId");
    EXPECT_TRUE (tableOptions.contains ("Velocity"));
    EXPECT_TRUE (tableOptions.contains ("Sampler"));
    EXPECT_FALSE (tableOptions.contains ("Array"));
    EXPECT_EQ (f.data ("P").getPropertyOptions ("processorId"), juce::StringArray ("Array"));
    EXPECT_EQ (f.data ("W").getPropertyOptions ("processorId"), juce::StringArray ({ "Conv", "Sampler" }));

    for (const auto* name : { "T", "P", "W" })
        for (const auto* id : { "macroControl", "parameterId", "linkedTo", "isMetaParameter", "isPluginParameter",
                                "pluginParameterName", "automationID" })
            EXPECT_TRUE (f.data (name).isDeactivated (id)) << name << " " << id;
}

} // namespace vantor::test
