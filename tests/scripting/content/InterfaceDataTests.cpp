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
#include <optional>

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

// A module with a known range for its last attribute (as a generator's
// gain has): 0 ... 1.
struct RangedModule : public TestModule
{
    using TestModule::TestModule;

    std::optional<juce::Range<double>> getAttributeRange (int index) const override
    {
        return index == 4 ? std::optional<juce::Range<double>> (juce::Range<double> (0.0, 1.0)) : std::nullopt;
    }
};

// A stored value passes through its control's range before it reaches the
// module the control drives: a knob of 0 ... 1 (default 0.25) clamps to its
// range, a button (default 1) becomes 0 or 1, a combo box of three items
// (default 2) one of 1 ... 3, a panel of 0 ... 2 (default 0.5) clamps as the
// knob does; NaN, infinities and a text that is no number read as the
// default. A label's stored text drives a module attribute of 0 ... 1: a
// number beyond it reads as the text of the nearest end, any other text
// stays and drives 0. Through the host state's "InterfaceData" (with the
// control paths, into the module) and a module state's "Content" (the
// controls alone).
TEST (InterfaceData, RestoredValuesStayInTheirControlsRanges)
{
    InterfaceFixture f;
    auto* p = f.add ("Ranges", "Content.makeFrontInterface(900, 600);\n"
                               "const var S = Content.addKnob(\"S\", 0, 0);\nS.set(\"defaultValue\", 0.25);\n"
                               "const var B = Content.addButton(\"B\", 0, 50);\nB.set(\"defaultValue\", 1);\n"
                               "const var C = Content.addComboBox(\"C\", 0, 100);\nC.set(\"items\", \"One\\nTwo\\nThree\");\n"
                               "C.set(\"defaultValue\", 2);\n"
                               "const var P = Content.addPanel(\"P\", 0, 150);\nP.set(\"saveInPreset\", true);\n"
                               "P.set(\"max\", 2);\nP.set(\"defaultValue\", 0.5);\n"
                               "const var L = Content.addLabel(\"L\", 0, 200);\nL.set(\"saveInPreset\", true);\n");
    ASSERT_NE (p, nullptr);

    RangedModule target (&f.mc, "Target", 5);
    auto& content = *p->getScriptingContent();
    const char* const ids[] = { "S", "B", "C", "P", "L" };
    constexpr int numControls = 5, label = 4;

    for (int i = 0; i < numControls; ++i)
    {
        ASSERT_NE (content.getComponentWithName (ids[i]), nullptr) << ids[i];
        content.getComponentWithName (ids[i])->connectToProcessorAttribute (&target, i);
    }

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // (Named: JUCE's text of a double that is no finite number is undefined.
    // The label stores the name as its text.)
    const struct
    {
        const char* name;
        juce::var stored;
        double slider, button, combo, panel;
        const char* labelText;
        double labelDrives;
    } cases[] = {
        { "-1e30", -1.0e30, 0.0, 0.0, 1.0, 0.0, "0", 0.0 },  { "-1", -1.0, 0.0, 0.0, 1.0, 0.0, "0", 0.0 },
        { "0.5", 0.5, 0.5, 0.0, 1.0, 0.5, "0.5", 0.5 },         { "5", 5.0, 1.0, 1.0, 3.0, 2.0, "1", 1.0 },
        { "1e30", 1.0e30, 1.0, 1.0, 3.0, 2.0, "1", 1.0 },     { "2.6", 2.6, 1.0, 1.0, 3.0, 2.0, "1", 1.0 },
        { "NaN", nan, 0.25, 1.0, 2.0, 0.5, "NaN", 0.0 },        { "inf", inf, 0.25, 1.0, 2.0, 0.5, "inf", 0.0 },
        { "-inf", -inf, 0.25, 1.0, 2.0, 0.5, "-inf", 0.0 },     { "text", "text", 0.25, 1.0, 2.0, 0.5, "text", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree entry ("Content");
        entry.setProperty ("Processor", "Ranges", nullptr);

        for (int i = 0; i < numControls; ++i)
        {
            juce::ValueTree control ("Control");
            control.setProperty ("type", content.getComponentWithName (ids[i])->getObjectName().toString(), nullptr);
            control.setProperty ("id", ids[i], nullptr);
            control.setProperty ("value", i == label ? juce::var (c.name) : c.stored, nullptr);
            entry.appendChild (control, nullptr);
        }

        const double expected[] = { c.slider, c.button, c.combo, c.panel, c.labelDrives };

        const auto expectControls = [&] (const char* where)
        {
            for (int i = 0; i < label; ++i)
                EXPECT_DOUBLE_EQ (content.getComponentWithName (ids[i])->getValueAsDouble(), expected[i]) << ids[i] << where;

            EXPECT_EQ (content.getComponentWithName ("L")->getValue().toString(), c.labelText) << where;
        };

        // A module state's "Content": the controls take the values.
        for (int i = 0; i < label; ++i)
            content.getComponentWithName (ids[i])->setValue (-7.0);

        content.getComponentWithName ("L")->setValue ("-7");
        content.restoreFromValueTree (entry);
        expectControls (" from Content");

        // The host state's "InterfaceData": the modules follow.
        juce::ValueTree data ("InterfaceData");
        data.appendChild (entry.createCopy(), nullptr);

        for (int i = 0; i < numControls; ++i)
            target.setAttribute (i, -7.0f, dispatch::dontSendNotification);

        f.mc.getRootChain()->restoreInterfaceValues (data);
        expectControls (" from InterfaceData");

        for (int i = 0; i < numControls; ++i)
            EXPECT_FLOAT_EQ (target.getAttribute (i), (float) expected[i]) << ids[i] << " in the module";
    }
}

// What onInit reads of each kind of control made there with a stored value
// (the table of the restore above): the value clamped as the restore clamps
// it, once the script gave the control its range, default and connection.
TEST (InterfaceData, OnInitReadsEveryKindOfRestoredValueInItsControlsRange)
{
    InterfaceFixture f;
    auto* target = new RangedModule (&f.mc, "Target", 5);
    f.mc.getRootChain()->getHandler()->add (target, nullptr);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    const struct
    {
        const char* name;
        juce::var stored;
        double slider, button, combo, panel;
        const char* labelText;
    } cases[] = {
        { "-1e30", -1.0e30, 0.0, 0.0, 1.0, 0.0, "0" }, { "-1", -1.0, 0.0, 0.0, 1.0, 0.0, "0" },
        { "0.5", 0.5, 0.5, 0.0, 1.0, 0.5, "0.5" },     { "5", 5.0, 1.0, 1.0, 3.0, 2.0, "1" },
        { "1e30", 1.0e30, 1.0, 1.0, 3.0, 2.0, "1" },   { "NaN", nan, 0.25, 1.0, 2.0, 0.5, "NaN" },
        { "inf", inf, 0.25, 1.0, 2.0, 0.5, "inf" },    { "text", "text", 0.25, 1.0, 2.0, 0.5, "text" },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* p = new JavascriptMidiProcessor (&f.mc, "Reader" + juce::String (++n));
        p->setOwnerSynth (f.mc.getRootChain());
        p->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow (
            "const var S = Content.addKnob(\"S\", 0, 0);\nS.set(\"defaultValue\", 0.25);\nvar s = S.getValue();\n"
            "const var B = Content.addButton(\"B\", 0, 50);\nB.set(\"defaultValue\", 1);\nvar b = B.getValue();\n"
            "const var C = Content.addComboBox(\"C\", 0, 100);\nC.set(\"items\", \"One\\nTwo\\nThree\");\n"
            "C.set(\"defaultValue\", 2);\nvar c = C.getValue();\n"
            "const var P = Content.addPanel(\"P\", 0, 150);\nP.set(\"saveInPreset\", true);\nP.set(\"max\", 2);\n"
            "P.set(\"defaultValue\", 0.5);\nvar pv = P.getValue();\n"
            "const var L = Content.addLabel(\"L\", 0, 200);\nL.set(\"saveInPreset\", true);\n"
            "L.set(\"processorId\", \"Target\");\nL.set(\"parameterId\", \"P4\");\nvar l = L.getValue();\n");

        juce::ValueTree stored ("Content");

        for (const auto* id : { "S", "B", "C", "P", "L" })
        {
            juce::ValueTree control ("Control");
            control.setProperty ("type", "Stored", nullptr);
            control.setProperty ("id", id, nullptr);
            control.setProperty ("value", juce::String (id) == "L" ? juce::var (c.name) : c.stored, nullptr);
            stored.appendChild (control, nullptr);
        }

        p->setRestoredValues (stored);
        f.mc.getRootChain()->getMidiProcessorChain()->getHandler()->add (p, nullptr);
        ASSERT_TRUE (compileAndWait (*p).r.wasOk());

        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        auto* globals = p->getEngine()->getRootObject();
        EXPECT_DOUBLE_EQ ((double) globals->getProperty ("s"), c.slider);
        EXPECT_DOUBLE_EQ ((double) globals->getProperty ("b"), c.button);
        EXPECT_DOUBLE_EQ ((double) globals->getProperty ("c"), c.combo);
        EXPECT_DOUBLE_EQ ((double) globals->getProperty ("pv"), c.panel);
        EXPECT_EQ (globals->getProperty ("l").toString(), c.labelText);
    }
}

// A control made in onInit starts with its stored value read through the
// range it has at that moment, and again through the range the script then
// gives it: onInit reads the value in range at every point, and the restore
// after onInit leaves it so. A label connected to a module's attribute of
// 0 ... 1 reads its stored "5" as "1" once connected, and drives the
// attribute with 1.
TEST (InterfaceData, WhatOnInitReadsOfARestoredValueIsInTheControlsRange)
{
    InterfaceFixture f;
    auto* p = new JavascriptMidiProcessor (&f.mc, "Reader");
    p->setOwnerSynth (f.mc.getRootChain());

    p->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow (
        "const var S = Content.addKnob(\"S\", 0, 0);\nvar sFirst = S.getValue();\nS.set(\"max\", 2);\nvar sRead = S.getValue();\n"
        "const var B = Content.addButton(\"B\", 0, 50);\nvar bRead = B.getValue();\n"
        "const var C = Content.addComboBox(\"C\", 0, 100);\nvar cFirst = C.getValue();\n"
        "C.set(\"items\", \"One\\nTwo\\nThree\");\nvar cRead = C.getValue();\n"
        "const var P = Content.addPanel(\"P\", 0, 150);\nP.set(\"saveInPreset\", true);\nP.set(\"max\", 3);\n"
        "var pRead = P.getValue();\n"
        "const var L = Content.addLabel(\"L\", 0, 200);\nL.set(\"saveInPreset\", true);\nvar lFirst = L.getValue();\n"
        "L.set(\"processorId\", \"Target\");\nL.set(\"parameterId\", \"P4\");\nvar lRead = L.getValue();\n"
        "const var Kept = Content.addKnob(\"Kept\", 0, 250);\nKept.setValue(0.5);\nKept.set(\"max\", 8);\n"
        "var keptRead = Kept.getValue();\n");

    juce::ValueTree stored ("Content");

    for (const auto* id : { "S", "B", "C", "P", "L", "Kept" })
    {
        juce::ValueTree control ("Control");
        control.setProperty ("type", juce::String (id) == "L" ? "ScriptLabel" : "Stored", nullptr);
        control.setProperty ("id", id, nullptr);
        control.setProperty ("value", juce::String (id) == "L" ? juce::var ("5") : juce::var (5.0), nullptr);
        stored.appendChild (control, nullptr);
    }

    p->setRestoredValues (stored);
    // The module the label drives, in the tree (its attribute 4 of 0 ... 1).
    auto* target = new RangedModule (&f.mc, "Target", 5);
    target->setAttribute (4, 0.25f, dispatch::dontSendNotification);
    f.mc.getRootChain()->getHandler()->add (target, nullptr);
    f.mc.getRootChain()->getMidiProcessorChain()->getHandler()->add (p, nullptr);
    ASSERT_TRUE (compileAndWait (*p).r.wasOk());

    const auto global = [&] (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        return p->getEngine()->getRootObject()->getProperty (name);
    };

    EXPECT_DOUBLE_EQ ((double) global ("sFirst"), 1.0) << "the knob's range when it was made";
    EXPECT_DOUBLE_EQ ((double) global ("sRead"), 2.0);
    EXPECT_DOUBLE_EQ ((double) global ("bRead"), 1.0);
    EXPECT_DOUBLE_EQ ((double) global ("cFirst"), 1.0) << "no items yet";
    EXPECT_DOUBLE_EQ ((double) global ("cRead"), 3.0);
    EXPECT_DOUBLE_EQ ((double) global ("pRead"), 3.0);
    EXPECT_EQ (global ("lFirst").toString(), "5") << "not connected yet";
    EXPECT_EQ (global ("lRead").toString(), "1");
    EXPECT_DOUBLE_EQ ((double) global ("keptRead"), 0.5) << "a value the script set stays";

    auto& content = *p->getScriptingContent();
    EXPECT_DOUBLE_EQ (content.getComponentWithName ("S")->getValueAsDouble(), 2.0);
    EXPECT_DOUBLE_EQ (content.getComponentWithName ("C")->getValueAsDouble(), 3.0);
    EXPECT_DOUBLE_EQ (content.getComponentWithName ("P")->getValueAsDouble(), 3.0);
    EXPECT_EQ (content.getComponentWithName ("L")->getValue().toString(), "1");
    EXPECT_FLOAT_EQ (target->getAttribute (4), 1.0f) << "what the label drives";
}

} // namespace vantor::test
