// The host state's "InterfaceData": the root chain saves the values of each
// front-interface script processor of its MIDI chain under its id, and
// restores each from its entry (defaults without one), with the control
// paths.

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// A stored value passes through its control's range before it reaches the
// module the control drives: a knob of 0 ... 1 (default 0.25) clamps to its
// range, a button (default 1) becomes 0 or 1, a combo box of three items
// (default 2) one of 1 ... 3; NaN, infinities and a text that is no number
// read as the default. Through the host state's "InterfaceData" (with the
// control paths, into the module) and a module state's "Content" (the
// controls alone).
TEST (InterfaceData, RestoredValuesStayInTheirControlsRanges)
{
    InterfaceFixture f;
    auto* p = f.add ("Ranges", "Content.makeFrontInterface(900, 600);\n"
                               "const var S = Content.addKnob(\"S\", 0, 0);\nS.set(\"defaultValue\", 0.25);\n"
                               "const var B = Content.addButton(\"B\", 0, 50);\nB.set(\"defaultValue\", 1);\n"
                               "const var C = Content.addComboBox(\"C\", 0, 100);\nC.set(\"items\", \"One\\nTwo\\nThree\");\n"
                               "C.set(\"defaultValue\", 2);\n");
    ASSERT_NE (p, nullptr);

    TestModule target (&f.mc, "Target");
    auto& content = *p->getScriptingContent();
    const char* const ids[] = { "S", "B", "C" };

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE (content.getComponentWithName (ids[i]), nullptr) << ids[i];
        content.getComponentWithName (ids[i])->connectToProcessorAttribute (&target, i);
    }

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // (Named: JUCE's text of a double that is no finite number is undefined.)
    const struct
    {
        const char* name;
        juce::var stored;
        double slider, button, combo;
    } cases[] = {
        { "-1e30", -1.0e30, 0.0, 0.0, 1.0 }, { "-1", -1.0, 0.0, 0.0, 1.0 },     { "0.5", 0.5, 0.5, 0.0, 1.0 },
        { "5", 5.0, 1.0, 1.0, 3.0 },         { "1e30", 1.0e30, 1.0, 1.0, 3.0 }, { "2.6", 2.6, 1.0, 1.0, 3.0 },
        { "NaN", nan, 0.25, 1.0, 2.0 },      { "inf", inf, 0.25, 1.0, 2.0 },    { "-inf", -inf, 0.25, 1.0, 2.0 },
        { "text", "text", 0.25, 1.0, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree entry ("Content");
        entry.setProperty ("Processor", "Ranges", nullptr);

        for (const auto* id : ids)
        {
            juce::ValueTree control ("Control");
            control.setProperty ("type", content.getComponentWithName (id)->getObjectName().toString(), nullptr);
            control.setProperty ("id", id, nullptr);
            control.setProperty ("value", c.stored, nullptr);
            entry.appendChild (control, nullptr);
        }

        const double expected[] = { c.slider, c.button, c.combo };

        // A module state's "Content": the controls take the values.
        for (int i = 0; i < 3; ++i)
            content.getComponentWithName (ids[i])->setValue (-7.0);

        content.restoreFromValueTree (entry);

        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ (content.getComponentWithName (ids[i])->getValueAsDouble(), expected[i]) << ids[i] << " from Content";

        // The host state's "InterfaceData": the modules follow.
        juce::ValueTree data ("InterfaceData");
        data.appendChild (entry.createCopy(), nullptr);

        for (int i = 0; i < 3; ++i)
        {
            content.getComponentWithName (ids[i])->setValue (-7.0);
            target.setAttribute (i, -7.0f, dispatch::dontSendNotification);
        }

        f.mc.getRootChain()->restoreInterfaceValues (data);

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_DOUBLE_EQ (content.getComponentWithName (ids[i])->getValueAsDouble(), expected[i]) << ids[i];
            EXPECT_FLOAT_EQ (target.getAttribute (i), (float) expected[i]) << ids[i] << " in the module";
        }
    }
}

} // namespace vantor::test
