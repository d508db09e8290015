// The host state's "InterfaceData": the root chain saves the values of each
// front-interface script processor of its MIDI chain under its id, and
// restores each from its entry (defaults without one), with the control
// paths.

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// Script MIDI processors in the root chain's MIDI chain: "Interface" makes
// itself the front interface, "Helper" does not; both have a knob "K".
struct InterfaceFixture
{
    InterfaceFixture()
    {
        front = add ("Interface", "Content.makeFrontInterface(900, 600);\n");
        helper = add ("Helper", "");
    }

    // Into the MIDI chain of the generator (the root chain's by default).
    JavascriptMidiProcessor* add (const juce::String& id, const juce::String& extraInit, ModulatorSynth* synth = nullptr)
    {
        auto* p = new JavascriptMidiProcessor (&mc, id);
        auto* owner = synth != nullptr ? synth : mc.getRootChain();
        p->setOwnerSynth (owner);
        owner->getMidiProcessorChain()->getHandler()->add (p, nullptr);

        p->getCallbackDocument (JavascriptMidiProcessor::onInit)
            ->setTextNow (extraInit + "var controls = 0;\nconst var K = Content.addKnob(\"K\", 0, 0);");
        p->getCallbackDocument (JavascriptMidiProcessor::onControl)->setTextNow (onControlWith ("controls = controls + 1;"));
        EXPECT_TRUE (compileAndWait (*p).r.wasOk());
        return p;
    }

    static ScriptComponent& knob (JavascriptMidiProcessor* p) { return *p->getScriptingContent()->getComponentWithName ("K"); }

    static int controls (JavascriptMidiProcessor* p)
    {
        const LockHelpers::ScopedCheckedLock sl (p->getMainController(), LockHelpers::Type::ScriptLock);
        return (int) p->getEngine()->getRootObject()->getProperty ("controls");
    }

    juce::ValueTree save()
    {
        juce::ValueTree state ("ControlData");
        mc.getRootChain()->saveInterfaceValues (state);
        return state.getChildWithName ("InterfaceData");
    }

    ScriptTestController mc;
    JavascriptMidiProcessor* front = nullptr;
    JavascriptMidiProcessor* helper = nullptr;
};

} // namespace

TEST (InterfaceData, TheFrontInterfacesOfTheRootsMidiChainAreSavedByTheirIds)
{
    InterfaceFixture f;
    InterfaceFixture::knob (f.front).setValue (0.25);
    InterfaceFixture::knob (f.helper).setValue (0.5);

    const auto data = f.save();
    ASSERT_TRUE (data.isValid());
    ASSERT_EQ (data.getNumChildren(), 1);

    const auto entry = data.getChild (0);
    EXPECT_TRUE (entry.hasType ("Content"));
    EXPECT_EQ (entry["Processor"].toString(), "Interface");
    EXPECT_DOUBLE_EQ ((double) entry.getChildWithProperty ("id", "K")["value"], 0.25);

    // A front interface inside a generator is no interface of the host
    // state.
    auto* sine = new SineSynth (&f.mc, "Sine", 8);
    f.mc.getRootChain()->getHandler()->add (sine, nullptr);
    auto* inner = f.add ("Inner", "Content.makeFrontInterface(900, 600);\n", sine);
    EXPECT_TRUE (inner->isFrontInterface());
    EXPECT_EQ (f.save().getNumChildren(), 1);
}

TEST (InterfaceData, EachFrontInterfaceRestoresItsEntryOrItsDefaults)
{
    InterfaceFixture f;
    InterfaceFixture::knob (f.helper).setValue (0.5);

    auto data = f.save();
    data.getChild (0).getChildWithProperty ("id", "K").setProperty ("value", 0.75, nullptr);

    // Another processor's entry is not this one's.
    auto foreign = data.getChild (0).createCopy();
    foreign.setProperty ("Processor", "Helper", nullptr);
    foreign.getChildWithProperty ("id", "K").setProperty ("value", 0.1, nullptr);
    data.addChild (foreign, 0, nullptr);

    const auto controls = InterfaceFixture::controls (f.front);
    f.mc.getRootChain()->restoreInterfaceValues (data);
    EXPECT_DOUBLE_EQ (InterfaceFixture::knob (f.front).getValueAsDouble(), 0.75);
    EXPECT_EQ (InterfaceFixture::controls (f.front), controls + 1);
    EXPECT_DOUBLE_EQ (InterfaceFixture::knob (f.helper).getValueAsDouble(), 0.5);

    // Saved again as restored.
    EXPECT_DOUBLE_EQ ((double) f.save().getChild (0).getChildWithProperty ("id", "K")["value"], 0.75);

    // Without an entry (or without the tree) the defaults come back.
    for (const auto& without : { juce::ValueTree ("InterfaceData"), juce::ValueTree() })
    {
        InterfaceFixture::knob (f.front).setValue (0.75);
        f.mc.getRootChain()->restoreInterfaceValues (without);
        EXPECT_DOUBLE_EQ (InterfaceFixture::knob (f.front).getValueAsDouble(), 0.0);
    }
}

} // namespace vantor::test
