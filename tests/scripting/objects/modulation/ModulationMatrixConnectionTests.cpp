// The connection operations of the modulation matrix's targets, one row of
// (target, operation) per modulation kind of the slot (gain, pitch, pan) and
// for the parameter cables, and the handlers of the popup data a bound
// control calls: connection query and toggle by source index, the value
// setter per chain mode, and handlers that outlive their matrix.

#include "core/tree/effects/EffectProcessorChain.h"
#include "modules/modulators/GlobalModulators.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "tests/scripting/objects/modulation/ModulationMatrixTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
// Targets of every kind over the sources A and B (both voice-start):
// G on the sine's gain chain (two slots), Pi on its pitch chain and Pa on
// the pan chain of a stereo effect "P" (one slot each), all with a constant
// carrier of the control's value; T and T2 parameter targets on the second
// sine's and the sine's gain ("Scale" and "Bipolar").
const char* const kinds = "var P2 = Content.addKnob(\"P2\", 0, 120);\n"
                          "var P3 = Content.addKnob(\"P3\", 0, 180);\n"
                          "var P4 = Content.addKnob(\"P4\", 0, 240);\n"
                          "P4.setValue(0.8);\n"
                          "mm.addModulatorTarget({\"ID\": \"G\", \"Target\": \"Sine\", \"Component\": \"K\", \"Chain\": mm.Gain, "
                          "\"Slots\": [2, 0, 0], \"AddConstUIMod\": true});\n"
                          "mm.addModulatorTarget({\"ID\": \"Pi\", \"Target\": \"Sine\", \"Component\": \"P2\", \"Chain\": mm.Pitch, "
                          "\"Slots\": [1, 0, 0], \"AddConstUIMod\": true});\n"
                          "mm.addModulatorTarget({\"ID\": \"Pa\", \"Target\": \"P\", \"Component\": \"P3\", \"Chain\": 0, "
                          "\"Slots\": [1, 0, 0], \"AddConstUIMod\": true});\n"
                          "mm.addParameterTarget({\"ID\": \"T\", \"Target\": \"Sine2\", \"Component\": \"P4\", "
                          "\"Parameter\": \"Gain\", \"Mode\": \"Scale\"});\n"
                          "mm.addParameterTarget({\"ID\": \"T2\", \"Target\": \"Sine\", \"Component\": \"C\", "
                          "\"Parameter\": \"Gain\", \"Mode\": \"Bipolar\"});\n";

struct KindsInstance : public MatrixInstance
{
    KindsInstance()
    {
        auto& synth = dynamic_cast<ModulatorSynth&> (sine());
        addByType (synth.getEffectChain(), "StereoFX", "P");
        recompile (juce::String (prelude) + "var mm = Engine.createModulationMatrix(\"Global\");\n" + kinds);
    }

    Processor* module (const char* id) { return Processor::findProcessorWithId (processor->getRootChain(), id); }
    Modulation& modulation (const char* id) { return *dynamic_cast<Modulation*> (module (id)); }
    GlobalModulator& slot (const char* id) { return *dynamic_cast<GlobalModulator*> (module (id)); }
    bool check (const juce::String& expression) { return (bool) eval (expression); }

    float secondGain() { return module ("Sine2")->getAttribute (ModulatorSynth::Gain); }

    ModulationPopupData::Ptr popup (const char* component)
    {
        return script->getScriptingContent()->getComponentWithName (component)->getModulationPopupData();
    }
};
} // namespace

TEST (ScriptModulationMatrixConnections, TheFixtureMadeEveryKind)
{
    KindsInstance f;
    ASSERT_EQ (f.eval ("mm.getTargetList()").size(), 5);

    for (const auto* id : { "G VS0", "G VS1", "Pi VS0", "Pa VS0" })
        ASSERT_NE (dynamic_cast<GlobalModulator*> (f.module (id)), nullptr) << id;

    EXPECT_EQ ((int) f.modulation ("G VS0").getMode(), (int) Modulation::GainMode);
    EXPECT_EQ ((int) f.modulation ("Pi VS0").getMode(), (int) Modulation::PitchMode);
    EXPECT_EQ ((int) f.modulation ("Pa VS0").getMode(), (int) Modulation::PanMode);
}

TEST (ScriptModulationMatrixConnections, CanConnectAsksForAFreeSlotOfASourceNotYetConnected)
{
    KindsInstance f;

    struct Row
    {
        const char* before; // run first
        const char* source;
        const char* target;
        bool expected;
    };

    const Row rows[] = {
        { "", "A", "G", true },                                   // a free slot
        { "mm.connect(\"A\", \"G\", true);", "A", "G", false },   // connected, one slot still free
        { "", "B", "G", true },                                   // the second slot is free
        { "mm.connect(\"A\", \"Pi\", true);", "B", "Pi", false }, // the only slot is taken
        { "", "A", "T", true },                                   // a cable does not exist yet
        { "mm.connect(\"A\", \"T\", true);", "A", "T", false },   // the cable is registered
        { "", "B", "T", true },
        { "", "Nothing", "G", false },                            // no such source
    };

    for (const auto& r : rows)
    {
        f.runOk (r.before);
        EXPECT_EQ (f.check (juce::String ("mm.canConnect(\"") + r.source + "\", \"" + r.target + "\")"), r.expected)
            << r.source << " -> " << r.target << " after '" << r.before << "'";
    }

    EXPECT_EQ (f.slot ("G VS0").getConnectionText(), "Global:A");
    EXPECT_EQ (f.slot ("G VS1").getConnectionText(), "");
}

TEST (ScriptModulationMatrixConnections, IntensitiesFollowTheSlotsModulationMode)
{
    KindsInstance f;
    f.runOk ("mm.connect(\"A\", \"G\", true); mm.connect(\"A\", \"Pi\", true); mm.connect(\"A\", \"Pa\", true);"
             "mm.connect(\"A\", \"T\", true);");

    struct Row
    {
        const char* target;
        const char* slot;
        float expected;
    };

    const Row rows[] = { { "G", "G VS0", 0.5f }, { "Pi", "Pi VS0", 0.5f / 12.0f }, { "Pa", "Pa VS0", 0.005f } };

    for (const auto& r : rows)
    {
        EXPECT_TRUE (f.check (juce::String ("mm.updateIntensity(\"A\", \"") + r.target + "\", 0.5)")) << r.target;
        EXPECT_FLOAT_EQ (f.modulation (r.slot).getIntensity(), r.expected) << r.target;

        // The slider's value reads the script's intensity back.
        EXPECT_NEAR ((double) f.eval (juce::String ("mm.getIntensitySliderData(\"A\", \"") + r.target + "\")")["Value"], 0.5, 1.0e-5)
            << r.target;
    }

    // A connection that does not exist takes nothing.
    EXPECT_FALSE (f.check ("mm.updateIntensity(\"B\", \"Pi\", 0.25)"));
    EXPECT_FLOAT_EQ (f.modulation ("Pi VS0").getIntensity(), 0.5f / 12.0f);

    // The cable stores the value and the parameter follows: "Scale" of the
    // control's 0.8 by a source at 0 with intensity 0.5.
    f.setSource ("A", 0.0);
    EXPECT_FLOAT_EQ (f.secondGain(), 0.0f);
    EXPECT_TRUE (f.check ("mm.updateIntensity(\"A\", \"T\", 0.5)"));
    EXPECT_NEAR ((double) f.eval ("mm.getConnectionData(\"P4\")")[0]["Intensity"], 0.5, 1.0e-9);
    EXPECT_NEAR (f.secondGain(), 0.4f, 1.0e-6f);
}

TEST (ScriptModulationMatrixConnections, ParameterCableRangesFollowTheEffectiveMode)
{
    KindsInstance f;
    f.runOk ("mm.connect(\"A\", \"T\", true); mm.connect(\"A\", \"T2\", true);");

    struct Row
    {
        const char* target;
        const char* cableMode;
        double min;
    };

    // A cable in "Default" takes its target's mode.
    const Row rows[] = { { "T", "Scale", 0.0 },   { "T", "Unipolar", -1.0 }, { "T", "Bipolar", -1.0 },
                         { "T", "Default", 0.0 }, { "T2", "Default", -1.0 }, { "T2", "Scale", 0.0 } };

    for (const auto& r : rows)
    {
        f.runOk (juce::String ("mm.updateValueMode(\"A\", \"") + r.target + "\", \"" + r.cableMode + "\");");
        const auto d = f.eval (juce::String ("mm.getIntensitySliderData(\"A\", \"") + r.target + "\")");
        EXPECT_EQ ((double) d["MinValue"], r.min) << r.target << " " << r.cableMode;
        EXPECT_EQ ((double) d["MaxValue"], 1.0) << r.target << " " << r.cableMode;
        EXPECT_EQ ((double) d["Value"], 1.0) << "the intensity at creation";
    }
}

TEST (ScriptModulationMatrixConnections, ModesOfSlotsAreReadAndSetByTheirBipolarFlag)
{
    KindsInstance f;
    f.runOk ("mm.connect(\"A\", \"G\", true); mm.connect(\"A\", \"Pi\", true);");

    const auto modeOf = [&f] (const char* target)
    { return f.eval (juce::String ("mm.getValueModeData(\"A\", \"") + target + "\")")["Value"].toString(); };

    // A gain slot is "Scale" and refuses every other mode.
    EXPECT_EQ (modeOf ("G"), "Scale");
    EXPECT_FALSE (f.check ("mm.updateValueMode(\"A\", \"G\", \"Bipolar\")"));
    EXPECT_FALSE (f.modulation ("G VS0").isBipolar());
    EXPECT_EQ (modeOf ("G"), "Scale");

    // A pitch slot starts bipolar; each change is true once.
    EXPECT_EQ (modeOf ("Pi"), "Bipolar");

    struct Row
    {
        const char* mode;
        bool changed;
        const char* after;
    };

    const Row rows[] = { { "Unipolar", true, "Unipolar" },
                         { "Unipolar", false, "Unipolar" },
                         { "Bipolar", true, "Bipolar" },
                         { "Bipolar", false, "Bipolar" } };

    for (const auto& r : rows)
    {
        EXPECT_EQ (f.check (juce::String ("mm.updateValueMode(\"A\", \"Pi\", \"") + r.mode + "\")"), r.changed) << r.mode;
        EXPECT_EQ (modeOf ("Pi"), r.after) << r.mode;
    }

    // Unconnected: no value.
    EXPECT_FALSE (f.eval ("mm.getValueModeData(\"B\", \"Pi\")").hasProperty ("Value"));
}

TEST (ScriptModulationMatrixConnections, ClearingResetsPanSlotsToZeroAndTheOthersToOne)
{
    KindsInstance f;
    f.runOk ("mm.connect(\"A\", \"G\", true); mm.connect(\"B\", \"G\", true); mm.connect(\"A\", \"Pi\", true);"
             "mm.connect(\"A\", \"Pa\", true);"
             "mm.updateIntensity(\"A\", \"G\", 0.5); mm.updateIntensity(\"B\", \"G\", 0.5);"
             "mm.updateIntensity(\"A\", \"Pi\", 6); mm.updateIntensity(\"A\", \"Pa\", 50);");

    f.runOk ("mm.clearAllConnections();");

    struct Row
    {
        const char* slot;
        float intensity;
    };

    for (const auto& r : { Row { "G VS0", 1.0f }, Row { "G VS1", 1.0f }, Row { "Pi VS0", 1.0f }, Row { "Pa VS0", 0.0f } })
    {
        EXPECT_FLOAT_EQ (f.modulation (r.slot).getIntensity(), r.intensity) << r.slot;
        EXPECT_EQ (f.slot (r.slot).getConnectionText(), "") << r.slot;
    }
}

TEST (ScriptModulationMatrixConnections, ConnectionRecordsRestoreModeAndInversion)
{
    KindsInstance f;
    f.runOk ("mm.connect(\"A\", \"Pi\", true); mm.connect(\"B\", \"T\", true);"
             "mm.updateConnectionData({\"Source\": \"A\", \"Target\": \"Pi\", \"Mode\": \"Unipolar\", \"Intensity\": 3, \"Inverted\": 1});"
             "mm.updateConnectionData({\"Source\": \"B\", \"Target\": \"T\", \"Mode\": \"Bipolar\", \"Intensity\": 0.5, \"Inverted\": true});"
             "var saved = [mm.getConnectionData(\"P2\")[0], mm.getConnectionData(\"P4\")[0]];");

    const auto saved = juce::JSON::toString (f.global ("saved"), true);
    EXPECT_EQ (saved, "[{\"Source\": \"A\", \"Target\": \"Pi\", \"Mode\": \"Unipolar\", \"Intensity\": 3.0, \"Inverted\": 1}, "
                      "{\"Source\": \"B\", \"Target\": \"T\", \"Intensity\": 0.5, \"Inverted\": true, \"Mode\": \"Bipolar\"}]");

    // Connected afresh and changed, the records bring the modes and
    // inversions back.
    f.runOk ("mm.clearAllConnections(); mm.connect(\"A\", \"Pi\", true); mm.connect(\"B\", \"T\", true);"
             "mm.updateConnectionData([{\"Source\": \"A\", \"Target\": \"Pi\", \"Mode\": \"Bipolar\", \"Intensity\": 1, \"Inverted\": 0},"
             "{\"Source\": \"B\", \"Target\": \"T\", \"Mode\": \"Scale\", \"Intensity\": 1, \"Inverted\": false}]);");
    EXPECT_TRUE (f.modulation ("Pi VS0").isBipolar());
    EXPECT_EQ ((int) f.module ("Pi VS0")->getAttribute (GlobalModulator::Inverted), 0);
    EXPECT_NE (juce::JSON::toString (f.eval ("[mm.getConnectionData(\"P2\")[0], mm.getConnectionData(\"P4\")[0]]"), true), saved);

    f.runOk ("mm.updateConnectionData(saved);");
    EXPECT_EQ (juce::JSON::toString (f.eval ("[mm.getConnectionData(\"P2\")[0], mm.getConnectionData(\"P4\")[0]]"), true), saved);
    EXPECT_FALSE (f.modulation ("Pi VS0").isBipolar());
    EXPECT_EQ ((int) f.module ("Pi VS0")->getAttribute (GlobalModulator::Inverted), 1);
}

//==============================================================================
TEST (ScriptModulationMatrixPopup, QueryAndToggleActByTheSourcesIndex)
{
    KindsInstance f;

    for (const auto* component : { "K", "P4" })
    {
        const auto popup = f.popup (component);
        ASSERT_NE (popup, nullptr) << component;
        ASSERT_EQ (popup->sources, juce::StringArray ({ "A", "B" }));

        EXPECT_FALSE (popup->queryFunction (1, true)) << component;
        EXPECT_TRUE (popup->queryFunction (1, false)) << component << ": a free slot or a cable to make";

        popup->toggleFunction (1, true);
        EXPECT_TRUE (popup->queryFunction (1, true)) << component;
        EXPECT_FALSE (popup->queryFunction (0, true)) << component;
        EXPECT_FALSE (popup->queryFunction (7, true)) << component << ": no such source";

        popup->toggleFunction (1, false);
        EXPECT_FALSE (popup->queryFunction (1, true)) << component;
        popup->toggleFunction (7, true);
    }

    EXPECT_EQ (f.slot ("G VS0").getConnectionText(), "");
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"P4\")").size(), 0);
}

TEST (ScriptModulationMatrixPopup, TheValueSetterDrivesTheCarrierByTheChainsMode)
{
    KindsInstance f;

    struct Row
    {
        const char* component;
        const char* carrier;
        float expected;
    };

    const Row rows[] = { { "K", "G UIMod", 0.75f }, { "P2", "Pi UIMod", 0.25f / 12.0f }, { "P3", "Pa UIMod", 0.0025f } };

    for (const auto& r : rows)
    {
        const auto popup = f.popup (r.component);
        ASSERT_NE (popup, nullptr);
        ASSERT_TRUE (popup->valueCallback != nullptr) << r.component;
        popup->valueCallback (0.25);
        EXPECT_FLOAT_EQ (f.modulation (r.carrier).getIntensity(), r.expected) << r.component;
    }

    // A parameter target takes the value through its range.
    const auto popup = f.popup ("P4");
    popup->valueCallback (0.6);
    EXPECT_NEAR (f.secondGain(), 0.6f, 1.0e-6f);
}

TEST (ScriptModulationMatrixPopup, HandlersThatOutliveTheirMatrixDoNothing)
{
    KindsInstance f;
    f.runOk ("mm.connect(\"A\", \"G\", true);");

    const auto gain = f.popup ("K");
    const auto parameter = f.popup ("P4");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (parameter, nullptr);

    const juce::WeakReference<ScriptingObjects::ScriptModulationMatrix> weak (f.matrix());
    const auto carrier = f.modulation ("G UIMod").getIntensity();
    const auto level = f.secondGain();

    // The script without the matrix: the matrix and its targets go.
    f.recompile (MatrixInstance::prelude);
    ASSERT_TRUE (f.waitFor ([&] { return weak.get() == nullptr; }, 5000)) << "the matrix was never deleted";

    for (const auto& popup : { gain, parameter })
    {
        EXPECT_FALSE (popup->queryFunction (0, true));
        EXPECT_FALSE (popup->queryFunction (0, false));
        popup->toggleFunction (1, true);
        popup->valueCallback (0.1);

        if (popup->editCallback)
            popup->editCallback ("G");
    }

    EXPECT_FLOAT_EQ (f.modulation ("G UIMod").getIntensity(), carrier);
    EXPECT_FLOAT_EQ (f.secondGain(), level);
    EXPECT_EQ (f.slot ("G VS1").getConnectionText(), "");
}

} // namespace vantor::test

namespace vantor::test
{
namespace
{
// A filter's frequency as a modulator target: "F" on the frequency chain of
// a polyphonic filter "Flt" in the sine's effects, one voice-start slot
// whose twin adds in the filter's bipolar frequency chain, starting in
// "Bipolar".
struct FilterInstance : public MatrixInstance
{
    FilterInstance()
    {
        auto& synth = dynamic_cast<ModulatorSynth&> (sine());
        addByType (synth.getEffectChain(), "PolyphonicFilter", "Flt");
        recompile (juce::String (prelude) + "var mm = Engine.createModulationMatrix(\"Global\");\n"
                   + "mm.addModulatorTarget({\"ID\": \"F\", \"Target\": \"Flt\", \"Component\": \"K\", \"Chain\": mm.Frequency, "
                     "\"Slots\": [1, 0, 0], \"Mode\": \"Bipolar\"});\n");
    }

    Processor* module (const char* id) { return Processor::findProcessorWithId (processor->getRootChain(), id); }
    Modulation& modulation (const char* id) { return *dynamic_cast<Modulation*> (module (id)); }
    GlobalModulator& slot (const char* id) { return *dynamic_cast<GlobalModulator*> (module (id)); }

    MatrixInstance::Matrix::ModulatorTargetData& target() { return *dynamic_cast<MatrixInstance::Matrix::ModulatorTargetData*> (matrix()->getTarget (0)); }

    // Waits for the asynchronous bypass changes.
    bool bypassed (const char* id)
    {
        pumpUntil ([] { return false; }, 50);
        return module (id)->isBypassed();
    }
};
} // namespace

TEST (ScriptModulationMatrixFilterTargets, SlotsAndTheirTwinsFollowTheSlotsMode)
{
    FilterInstance f;
    auto* filter = f.module ("Flt");
    ASSERT_NE (filter, nullptr);
    ASSERT_EQ (f.matrix()->getNumTargets(), 1);

    auto& t = f.target();
    EXPECT_TRUE (t.isFilterTarget());
    EXPECT_EQ (t.getSlotMode (0, 0), (int) MatrixInstance::Matrix::Bipolar);
    ASSERT_NE (t.getSlot (0, 0), nullptr);
    ASSERT_NE (t.getAddSlot (0, 0), nullptr);
    EXPECT_EQ (t.getSlot (0, 0)->getId(), juce::String ("F VS0"));
    EXPECT_EQ (t.getAddSlot (0, 0)->getId(), juce::String ("F VSAdd0"));
    EXPECT_EQ (t.getSlot (0, 0)->getParentProcessor (false), filter->getChildProcessor (0)) << "the scale slot in the frequency chain";
    EXPECT_EQ (t.getAddSlot (0, 0)->getParentProcessor (false), filter->getChildProcessor (2)) << "the twin in the bipolar chain";
    EXPECT_FLOAT_EQ (filter->getAttribute (5), 1.0f) << "the bipolar intensity";
    EXPECT_EQ (f.eval ("mm.getValueModeData(\"A\", \"F\")")["items"].size(), 3);
    EXPECT_FALSE (t.isStartRequested()) << "no display timer without a connection";

    // Each step: what the script does, the slot then connected to A, the
    // one that is not, the mode the records read, and the slider's lowest
    // intensity.
    struct Step
    {
        const char* code;
        const char* connected;
        const char* free;
        const char* mode;
        double minimum;
    };

    for (const auto& step : { Step { "mm.connect(\"A\", \"F\", true);", "F VSAdd0", "F VS0", "Bipolar", -1.0 },
                              Step { "mm.updateValueMode(\"A\", \"F\", \"Unipolar\");", "F VSAdd0", "F VS0", "Unipolar", -1.0 },
                              Step { "mm.updateValueMode(\"A\", \"F\", \"Scale\");", "F VS0", "F VSAdd0", "Scale", 0.0 },
                              Step { "mm.updateValueMode(\"A\", \"F\", \"Bipolar\");", "F VSAdd0", "F VS0", "Bipolar", -1.0 } })
    {
        SCOPED_TRACE (step.code);
        f.runOk (step.code);
        ASSERT_TRUE (f.slot (step.connected).isConnected());
        EXPECT_EQ (f.slot (step.connected).getOriginalModulator(), f.module ("A"));
        EXPECT_FALSE (f.slot (step.free).isConnected());
        EXPECT_FALSE (f.bypassed (step.connected));
        EXPECT_TRUE (f.bypassed (step.free));

        const auto records = f.eval ("mm.getConnectionData(\"K\")");
        ASSERT_EQ (records.size(), 1);
        EXPECT_EQ (records[0]["Mode"].toString(), juce::String (step.mode));
        EXPECT_EQ ((double) f.eval ("mm.getIntensitySliderData(\"A\", \"F\")")["MinValue"], step.minimum);
        EXPECT_EQ (f.eval ("mm.getValueModeData(\"A\", \"F\")")["Value"].toString(), juce::String (step.mode));
        EXPECT_TRUE (t.isStartRequested()) << "the display timer runs while connected";
    }

    // An add slot's intensity is the script's share of the range, in and out.
    EXPECT_TRUE ((bool) f.eval ("mm.updateIntensity(\"A\", \"F\", -0.25)"));
    EXPECT_FLOAT_EQ (f.modulation ("F VSAdd0").getIntensity(), -0.25f);
    EXPECT_NEAR ((double) f.eval ("mm.getConnectionData(\"K\")")[0]["Intensity"], -0.25, 1.0e-6);
    EXPECT_TRUE (f.modulation ("F VSAdd0").isBipolar());

    // A stored "Bipolar" connection restored while the slot scales moves to
    // the twin and keeps its intensity.
    const auto saved = f.eval ("mm.toBase64()").toString();
    f.runOk ("mm.clearAllConnections();");
    EXPECT_FALSE (f.slot ("F VSAdd0").isConnected());
    f.runOk ("mm.connect(\"A\", \"F\", true); mm.updateValueMode(\"A\", \"F\", \"Scale\");");
    ASSERT_TRUE (f.slot ("F VS0").isConnected());
    f.runOk (juce::String ("mm.fromBase64(\"") + saved + "\");");
    EXPECT_TRUE (f.slot ("F VSAdd0").isConnected()) << "the record's Bipolar moved it to the twin";
    EXPECT_FALSE (f.slot ("F VS0").isConnected());
    EXPECT_NEAR ((double) f.eval ("mm.getConnectionData(\"K\")")[0]["Intensity"], -0.25, 1.0e-6);

    // The control sets the filter's frequency; disconnecting stops the timer.
    auto popup = f.script->getScriptingContent()->getComponentWithName ("K")->getModulationPopupData();
    ASSERT_NE (popup, nullptr);
    ASSERT_TRUE (popup->valueCallback != nullptr);
    popup->valueCallback (1234.0);
    EXPECT_FLOAT_EQ (filter->getAttribute (1), 1234.0f);

    f.runOk ("mm.connect(\"A\", \"F\", false);");
    EXPECT_FALSE (t.isStartRequested());

    // Declaring it again reuses both slots.
    const auto before = filter->getChildProcessor (2)->getNumChildProcessors();
    f.recompile (juce::String (MatrixInstance::prelude) + "var mm = Engine.createModulationMatrix(\"Global\");\n"
                 + "mm.addModulatorTarget({\"ID\": \"F\", \"Target\": \"Flt\", \"Component\": \"K\", \"Chain\": mm.Frequency, "
                   "\"Slots\": [1, 0, 0], \"Mode\": \"nonsense\"});\n");
    EXPECT_EQ (filter->getChildProcessor (2)->getNumChildProcessors(), before);
    EXPECT_EQ (f.target().getSlotMode (0, 0), (int) MatrixInstance::Matrix::Scale) << "an invalid mode counts as Scale";
}

// A mode change that would move the connection to a twin that cannot connect
// (a second container named like the matrix's, without the source, is found
// last) fails: the script reads false and the connection stays in its slot,
// in its mode.
TEST (ScriptModulationMatrixFilterTargets, AModeWhoseTwinCannotConnectFailsAndKeepsTheConnection)
{
    FilterInstance f;
    f.runOk ("mm.connect(\"A\", \"F\", true);");
    ASSERT_TRUE (f.slot ("F VSAdd0").isConnected());

    addGenerator<GlobalModulatorContainer> (*f.processor, "Global", 16);

    EXPECT_FALSE ((bool) f.eval ("mm.updateValueMode(\"A\", \"F\", \"Scale\")"));
    EXPECT_TRUE (f.slot ("F VSAdd0").isConnected()) << "the connection stays in the twin";
    EXPECT_EQ (f.slot ("F VSAdd0").getOriginalModulator(), f.module ("A"));
    EXPECT_FALSE (f.slot ("F VS0").isConnected());
    EXPECT_FALSE (f.bypassed ("F VSAdd0"));
    EXPECT_TRUE (f.bypassed ("F VS0"));
    EXPECT_EQ (f.target().getSlotMode (0, 0), (int) MatrixInstance::Matrix::Bipolar);

    const auto records = f.eval ("mm.getConnectionData(\"K\")");
    ASSERT_EQ (records.size(), 1);
    EXPECT_EQ (records[0]["Mode"].toString(), juce::String ("Bipolar"));

    // A change that stays in the twin still works.
    EXPECT_TRUE ((bool) f.eval ("mm.updateValueMode(\"A\", \"F\", \"Unipolar\")"));
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"K\")")[0]["Mode"].toString(), juce::String ("Unipolar"));
}

} // namespace vantor::test
