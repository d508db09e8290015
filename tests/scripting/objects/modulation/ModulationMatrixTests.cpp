// The script object "ScriptModulationMatrix": its constants and methods, the
// sources of a global modulator container, parameter targets and their value
// formulas, connection events, the stored state (tree and Base64), undo and
// the control's context menu.

#include "frontend/presets/UserPresetHandler.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/scripting/objects/modulation/ModulationMatrixTestSupport.h"
#include "ui/controls/VaSlider.h"

#include <zstd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{

namespace
{
// The whole array as one text, so that a single comparison checks the number, the order and the
// content of the events.
juce::String eventsJson (MatrixInstance& f) { return f.json ("events"); }

// Waits until the events array holds n entries.
bool waitForEvents (MatrixInstance& f, int n)
{
    // Returns as soon as there are at least n entries, so it does not rule out further ones. Tests
    // that need an exact count call settle() afterwards and then compare.
    return f.waitFor ([&] { return f.global ("events").size() >= n; });
}

// Lets queued deliveries run for a moment (for checks that nothing came).
void settle (MatrixInstance& f)
{
    // The condition never holds, so the wait runs to its limit of 200 while deliveries go on. Its
    // false result is the expected outcome and is dropped.
    f.waitFor ([] { return false; }, 200);
}
} // namespace

//==============================================================================
TEST (ScriptModulationMatrix, OffersItsConstantsMethodsAndSources)
{
    MatrixInstance f;
    auto* m = f.matrix();
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getObjectName().toString(), "ScriptModulationMatrix");

    // The position in this table is the constant's index, so a reordered constant fails as well.
    // Gain, Pitch and Frequency are numbers, the others are strings equal to their own names.
    const std::pair<const char*, juce::var> constants[] = {
        { "Gain", 1 }, { "Pitch", 2 }, { "Frequency", 0 }, { "Scale", "Scale" }, { "Intensity", "Intensity" },
        { "Bipolar", "Bipolar" }, { "Unipolar", "Unipolar" }, { "Add", "Add" }, { "Delete", "Delete" },
        { "Update", "Update" }, { "Rebuild", "Rebuild" },
    };

    // Stops the test on a wrong count, because the loop below uses the same index for the object
    // and for the table.
    ASSERT_EQ (m->getNumConstants(), 11);

    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ (m->getConstantName (i).toString(), constants[i].first);
        EXPECT_EQ (m->getConstantValue (i), constants[i].second) << constants[i].first;
        // juce::var treats a number and its text as equal, so 1 and "1" would pass the comparison
        // above. The type is therefore checked on its own.
        EXPECT_EQ (m->getConstantValue (i).isString(), constants[i].second.isString()) << constants[i].first;
    }

    const std::pair<const char*, int> methods[] = {
        { "addModulatorTarget", 1 }, { "addParameterTarget", 1 }, { "setNumModulationSlots", 1 }, { "connect", 3 },
        { "getModValue", 1 }, { "getConnectionData", 1 }, { "fromBase64", 1 }, { "toBase64", 0 },
        { "setConnectionCallback", 1 }, { "updateConnectionData", 1 }, { "setEditCallback", 1 }, { "getSourceList", 0 },
        { "getTargetList", 0 }, { "getIntensitySliderData", 2 }, { "updateIntensity", 3 }, { "getValueModeData", 2 },
        { "updateValueMode", 3 }, { "getTargetId", 1 }, { "getComponentId", 1 }, { "canConnect", 2 },
        { "clearAllConnections", 0 }, { "setUseUndoManager", 1 },
    };

    juce::Array<juce::Identifier> names;
    m->getAllFunctionNames (names);
    // The count catches a method that the table lacks, while the loop below catches one that was
    // renamed or takes another number of arguments.
    EXPECT_EQ (names.size(), 22);

    for (const auto& [name, numArgs] : methods)
    {
        // Both start at -1 because 0 is a valid argument count. A failed lookup then cannot look
        // like a match for toBase64 or another method without arguments.
        int index = -1, n = -1;
        EXPECT_TRUE (m->getIndexAndNumArgsForFunction (name, index, n)) << name;
        EXPECT_EQ (n, numArgs) << name;
    }

    // The sources come in the order in which the fixture added the modulators to the container's
    // chain.
    EXPECT_EQ (juce::JSON::toString (f.eval ("mm.getSourceList()"), true), "[\"A\", \"B\"]");

    // The container feeds each source's cable.
    EXPECT_EQ (f.container->getNumCableConnections (0), 2);
}

TEST (ScriptModulationMatrix, WithoutSourcesNothingConnects)
{
    {
        // Has to exist before the instance, since the message comes up while the instance's
        // constructor compiles the script.
        ScopedMisuseTexts texts;
        // "Sine" names a module that does exist but is not a container, so this is the wrong-type
        // case and not the not-found case. The script still gets a matrix object, only one without
        // sources.
        MatrixInstance f (gainTarget(), "Sine");
        EXPECT_TRUE (texts.texts().contains ("Sine is not a global modulation container")) << texts.texts().joinIntoString ("; ");
        EXPECT_EQ (f.eval ("mm.getSourceList()").size(), 0);
        EXPECT_FALSE ((bool) f.eval ("mm.connect(\"A\", \"T\", true)"));
    }

    // Here the container is right but its chain is empty. The target T is declared, so it is the
    // missing source that makes connect and canConnect answer false.
    MatrixInstance f (gainTarget(), "Global", false);
    EXPECT_EQ (juce::JSON::toString (f.eval ("mm.getSourceList()"), true), "[]");
    EXPECT_FALSE ((bool) f.eval ("mm.connect(\"A\", \"T\", true)"));
    EXPECT_FALSE ((bool) f.eval ("mm.canConnect(\"A\", \"T\")"));
}

TEST (ScriptModulationMatrix, ConnectLookupsAndDeclarationChecks)
{
    // The array of two is passed during onInit, where declarations are allowed, so its length is
    // the only reason left for the refusal.
    MatrixInstance f (gainTarget() + "mm.setNumModulationSlots([1, 2]);\n");
    auto* m = f.matrix();

    // setNumModulationSlots needs exactly three numbers.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (m->getSlotCount (k), 0);

    EXPECT_FALSE ((bool) f.eval ("mm.connect(\"Nope\", \"T\", true)"));
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 0);

    // canConnect tells whether a new connection could be made, connect tells whether the
    // connection exists afterwards. For a pair that is already connected the first answers false
    // and the second true, and no second record appears.
    EXPECT_TRUE ((bool) f.eval ("mm.canConnect(\"A\", \"T\")"));
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"T\", true)"));
    EXPECT_FALSE ((bool) f.eval ("mm.canConnect(\"A\", \"T\")"));
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"T\", true)"));
    // This lookup goes by the component's id "K", while connect takes the target's id "T".
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"K\")").size(), 1);
    EXPECT_FALSE ((bool) f.eval ("mm.connect(\"A\", \"Nope\", true)"));

    // No target is bound to C here, so it gets the neutral value 1.0 and not an error.
    EXPECT_EQ ((double) f.eval ("mm.getModValue(\"C\")"), 1.0);
    // An unknown target gives a void value instead of an object, which a script can tell apart
    // from real data.
    EXPECT_TRUE (f.eval ("mm.getIntensitySliderData(\"A\", \"Nope\")").isVoid());
    EXPECT_TRUE (f.eval ("mm.getValueModeData(\"A\", \"Nope\")").isVoid());
    // The two lookups are each other's inverse: K leads to T and T back to K. A component without
    // a target gives an empty string.
    EXPECT_EQ (f.eval ("mm.getTargetId(\"K\")").toString(), "T");
    EXPECT_EQ (f.eval ("mm.getComponentId(\"T\")").toString(), "K");
    EXPECT_EQ (f.eval ("mm.getTargetId(\"C\")").toString(), "");
    EXPECT_EQ (juce::JSON::toString (f.eval ("mm.getTargetList()"), true), "[\"T\"]");

    // Removing the connection; a removal of a missing one still answers true.
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"T\", false)"));
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"T\", false)"));
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 0);

    {
        ScopedMisuseTexts texts;
        // Outside onInit the call is reported but still carried out: the slot counts checked below
        // have changed from 0 to 1, 2 and 3.
        f.runOk ("mm.setNumModulationSlots([1, 2, 3]);");
        EXPECT_TRUE (texts.texts().contains ("You must declare all modulation targets at onInit"));
        // The same holds for a late target. T2 raises the second message, yet it is in the target
        // list at the end of the test.
        f.runOk (gainTarget ("Scale", "T2"));
        EXPECT_EQ (texts.texts().size(), 2) << texts.texts().joinIntoString ("; ");
    }

    EXPECT_EQ (m->getSlotCount (0), 1);
    EXPECT_EQ (m->getSlotCount (1), 2);
    EXPECT_EQ (m->getSlotCount (2), 3);

    // Declarations that fail add no target.
    ScopedMisuseTexts texts;
    f.runOk ("mm.addParameterTarget({\"ID\": \"X\", \"Target\": \"Nope\", \"Component\": \"K\", \"Parameter\": \"Gain\", \"Mode\": \"Scale\"});"
             "mm.addParameterTarget({\"ID\": \"Y\", \"Target\": \"Sine\", \"Component\": \"Nope\", \"Parameter\": \"Gain\", \"Mode\": \"Scale\"});"
             "mm.addParameterTarget({\"Target\": \"Sine\", \"Component\": \"K\", \"Parameter\": \"Gain\", \"Mode\": \"Scale\"});");
    EXPECT_TRUE (texts.texts().contains ("Nope does not exist"));
    EXPECT_TRUE (texts.texts().contains ("JSON must have property ID"));
    // X and Y are missing from the list. The declaration without an ID was reported too, but it
    // has an entry whose id is empty, so the list holds three names.
    EXPECT_EQ (juce::JSON::toString (f.eval ("mm.getTargetList()"), true), "[\"T\", \"T2\", \"\"]");
}

TEST (ScriptModulationMatrix, EventsReachTheCallbackCollapsedToTheLatest)
{
    // Without a callback nothing is queued, and a later callback replays
    // nothing.
    {
        // Two targets, so that the event of the later connection (T2) can be told from a replay of
        // the earlier one (T).
        MatrixInstance f (gainTarget() + gainTarget ("Scale", "T2"));
        f.runOk ("mm.connect(\"A\", \"T\", true);");
        f.runOk ("mm.setConnectionCallback(onConnection);");
        // An unwanted replay would arrive with a delay, so the empty array proves something only
        // after this wait.
        settle (f);
        EXPECT_EQ (f.global ("events").size(), 0);

        f.runOk ("mm.connect(\"A\", \"T2\", true);");
        ASSERT_TRUE (waitForEvents (f, 1)) << "the event of the second connection";
        EXPECT_EQ (f.global ("events")[0].toString(), "A|T2|Add");
    }

    // Two connections in a row give one call, for the second.
    MatrixInstance f (gainTarget() + "mm.setConnectionCallback(onConnection);\n");
    // Both calls have to stay in one script run. Delivery happens later, so B's event replaces A's
    // while that one is still waiting; split into two runs, A's event could get through first.
    f.runOk ("mm.connect(\"A\", \"T\", true); mm.connect(\"B\", \"T\", true);");
    ASSERT_TRUE (waitForEvents (f, 1)) << "the connection event";
    // waitForEvents already returned at the first entry. This gives a second event the time to
    // show up before the array is compared as a whole.
    settle (f);
    EXPECT_EQ (eventsJson (f), "[\"B|T|Add\"]");

    f.runOk ("events = []; mm.clearAllConnections();");
    ASSERT_TRUE (waitForEvents (f, 1)) << "the rebuild event";
    // A rebuild concerns no single pair, so source and target are empty and only the two
    // separators of onConnection are left in front of the kind.
    EXPECT_EQ (f.global ("events")[0].toString(), "||Rebuild");
}

//==============================================================================
// The parameter from the control's value and the connected sources.
TEST (ScriptModulationMatrix, ParameterFormulas)
{
    // One source and its settings. The value goes to the source's cable, the rest into an
    // updateConnectionData record; the mode "Default" leaves the choice to the target's mode.
    struct Conn
    {
        const char* source;
        double value, intensity;
        bool inverted;
        const char* mode;
    };

    // One target with its control value and its connections, which are made in the listed order.
    // The expected value is the sine's gain.
    struct Case
    {
        const char* name;
        const char* targetMode;
        double control;
        std::vector<Conn> connections;
        double expected;
    };

    // The numbers fit these steps. Scale multiplies by 1 - intensity + intensity * source: 0.8 *
    // (1 - 0.5 + 0) = 0.4. Unipolar adds intensity * source: 0.8 + 0.5 = 1.3, held at 1. Bipolar
    // adds intensity * (2 * source - 1), which is 0 at 0.5. Each step works on the result of the
    // one before: 0.5 * 0 + 0.5 = 0.5, but (0.5 + 0.5) * 0 = 0.
    const Case cases[] = {
        { "scale, source 0, full intensity", "Scale", 1.0, { { "A", 0.0, 1.0, false, "Default" } }, 0.0 },
        { "scale, source 0, half intensity", "Scale", 0.8, { { "A", 0.0, 0.5, false, "Default" } }, 0.4 },
        { "unipolar clamps", "Unipolar", 0.8, { { "A", 1.0, 0.5, false, "Default" } }, 1.0 },
        { "bipolar centre changes nothing", "Bipolar", 0.3, { { "A", 0.5, 1.0, false, "Default" } }, 0.3 },
        { "inverted 0.25 counts as 0.75", "Scale", 1.0, { { "A", 0.25, 1.0, true, "Default" } }, 0.75 },
        { "scale then unipolar", "Scale", 0.5, { { "A", 0.0, 1.0, false, "Scale" }, { "B", 1.0, 0.5, false, "Unipolar" } }, 0.5 },
        { "unipolar then scale", "Scale", 0.5, { { "A", 1.0, 0.5, false, "Unipolar" }, { "B", 0.0, 1.0, false, "Scale" } }, 0.0 },
        { "an invalid target mode adds nothing", "Sideways", 0.6, { { "A", 0.0, 1.0, false, "Default" } }, 0.6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new instance for each case, so that no connection or cable value carries over. The
        // control is set before the target is declared.
        MatrixInstance f ("K.setValue(" + juce::String (c.control) + ");\n" + gainTarget (c.targetMode));

        for (const auto& conn : c.connections)
        {
            // The cable is set before the connection exists and not touched again, so the result
            // has to take up a value that the cable already holds.
            f.setSource (conn.source, conn.value);
            // The connection has to come first, because updateConnectionData changes existing
            // connections and does not make new ones.
            f.runOk (juce::String ("mm.connect(\"") + conn.source + "\", \"T\", true);");
            f.runOk (juce::String ("mm.updateConnectionData({\"Source\": \"") + conn.source + "\", \"Target\": \"T\", \"Intensity\": "
                     + juce::String (conn.intensity) + ", \"Inverted\": " + (conn.inverted ? "true" : "false") + ", \"Mode\": \"" + conn.mode
                     + "\"});");
        }

        EXPECT_NEAR (f.gain(), c.expected, 1.0e-6);

        // The display value is the range's 0 ... 1 of the parameter.
        EXPECT_NEAR ((double) f.eval ("mm.getModValue(K)"), c.expected, 1.0e-6);
    }
}

TEST (ScriptModulationMatrix, TheParameterIsWrittenOnlyWhenItChanges)
{
    // Without a step, so that the knob's range does not round the products.
    MatrixInstance f ("K.set(\"stepSize\", 0); K.setValue(1.0);\n" + gainTarget());
    f.runOk ("mm.connect(\"A\", \"T\", true);");
    f.setSource ("A", 0.5);
    // A new connection has the intensity 1, so the gain is 1.0 * 0.5. The steps below build on
    // this value, so the test stops here if it is wrong.
    ASSERT_NEAR (f.gain(), 0.5f, 1.0e-6);

    // A value written behind the matrix's back stays while the source sends
    // what it sent before, and a result equal to the last one is not sent.
    f.sine().setAttribute (ModulatorSynth::Gain, 0.9f, dispatch::dontSendNotification);
    f.setSource ("A", 0.5);
    EXPECT_FLOAT_EQ (f.gain(), 0.9f);

    f.setSource ("A", 0.25);
    // The source now sends something new, so the gain is computed from the control again, 1.0 *
    // 0.25, and the 0.9 written directly is gone.
    EXPECT_NEAR (f.gain(), 0.25f, 1.0e-6);

    // The control's value reaches the target through changed().
    f.runOk ("K.setValue(0.5); K.changed();");
    // The control's 0.5 times the 0.25 that the source sent last gives 0.125. The source itself
    // sends nothing in this step.
    EXPECT_NEAR (f.gain(), 0.125f, 1.0e-6);
}

TEST (ScriptModulationMatrix, AMiddlePositionAtAnEndGivesFiniteValues)
{
    // With juce's usual skew formula, log(0.5) / log(middle), 0.25 gives the plain skew 0.5. A
    // middle of 0 gives a skew of 0 and a middle of 1 divides by log(1) = 0, so infinite values or
    // NaN could reach the gain from there.
    for (const char* middle : { "0.0", "1.0", "0.25" })
    {
        SCOPED_TRACE (middle);
        MatrixInstance f (juce::String ("K.set(\"middlePosition\", ") + middle + "); K.setValue(0.5);\n" + gainTarget());
        f.runOk ("mm.connect(\"A\", \"T\", true);");

        for (double v : { 0.0, 0.3, 1.0 })
        {
            f.setSource ("A", v);
            EXPECT_TRUE (std::isfinite (f.gain()));
            EXPECT_TRUE (std::isfinite ((double) f.eval ("mm.getModValue(\"K\")")));
        }
    }
}

TEST (ScriptModulationMatrix, SliderAndValueModeData)
{
    // The two targets differ in mode and control: T is bipolar on the knob, S scales on the combo
    // box. Both write the sine's gain, which does not matter here because only the data objects
    // are looked at.
    MatrixInstance f (gainTarget ("Bipolar") + gainTarget ("Scale", "S", "C"));
    f.runOk ("mm.connect(\"A\", \"T\", true); mm.connect(\"A\", \"S\", true);");

    // A bipolar connection may pull either way, so its range is -1 to 1 with the default at 0. A
    // new connection starts at the full intensity of 1.
    auto d = f.eval ("mm.getIntensitySliderData(\"A\", \"T\")");
    EXPECT_EQ ((double) d["MinValue"], -1.0);
    EXPECT_EQ ((double) d["MaxValue"], 1.0);
    EXPECT_EQ ((double) d["Value"], 1.0);
    EXPECT_EQ ((int) d["defaultValue"], 0);

    // B is not connected to S. The data still comes, with the range of the target's scale mode and
    // the value 0, so a slider can be set up before there is a connection.
    d = f.eval ("mm.getIntensitySliderData(\"B\", \"S\")");
    EXPECT_EQ ((double) d["MinValue"], 0.0);
    EXPECT_EQ ((double) d["Value"], 0.0);

    EXPECT_TRUE ((bool) f.eval ("mm.updateIntensity(\"A\", \"S\", 0.25)"));
    EXPECT_NEAR ((double) f.eval ("mm.getIntensitySliderData(\"A\", \"S\")")["Value"], 0.25, 1.0e-7);
    // Unlike the reading calls above, a change needs a connection, so for an unconnected pair it
    // answers false.
    EXPECT_FALSE ((bool) f.eval ("mm.updateIntensity(\"B\", \"S\", 0.25)"));

    auto m = f.eval ("mm.getValueModeData(\"A\", \"S\")");
    EXPECT_EQ (juce::JSON::toString (m["items"], true), "[\"Default\", \"Scale\", \"Unipolar\", \"Bipolar\"]");
    EXPECT_EQ (m["Value"].toString(), "Default");
    EXPECT_TRUE ((bool) f.eval ("mm.updateValueMode(\"A\", \"S\", \"Unipolar\")"));
    // The result tells whether something changed: the same mode a second time gives false.
    EXPECT_FALSE ((bool) f.eval ("mm.updateValueMode(\"A\", \"S\", \"Unipolar\")"));
    EXPECT_EQ (f.eval ("mm.getValueModeData(\"A\", \"S\")")["Value"].toString(), "Unipolar");
    // The range follows the connection's own mode and not the target's. S is a scale target
    // starting at 0, but this connection is now unipolar, so the minimum is -1.
    EXPECT_EQ ((double) f.eval ("mm.getIntensitySliderData(\"A\", \"S\")")["MinValue"], -1.0);

    // A combo box's range steps by 1.
    auto* t = f.matrix()->getTarget (1);
    // Targets are numbered in the order of their declaration, so index 1 is S, the one on the
    // combo box.
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->range.rng.interval, 1.0);
}

//==============================================================================
TEST (ScriptModulationMatrix, StateRoundTripsThroughTreeAndBase64)
{
    MatrixInstance f (gainTarget ("Scale") + "mm.setConnectionCallback(onConnection);\n");
    auto* m = f.matrix();

    // Without connections: a tree without children.
    const auto empty = f.eval ("mm.toBase64()").toString();
    juce::MemoryBlock bytes;
    // This is the text form of juce::MemoryBlock, a byte count, a dot and then the characters, and
    // not standard Base64. Other decoders cannot read it.
    ASSERT_TRUE (bytes.fromBase64Encoding (empty));
    EXPECT_EQ (m->exportAsValueTree().getNumChildren(), 0);
    EXPECT_TRUE (m->exportAsValueTree().hasType ("ModulationMatrix"));

    f.runOk ("mm.connect(\"A\", \"T\", true);"
             "mm.updateConnectionData({\"Source\": \"A\", \"Target\": \"T\", \"Intensity\": 0.5, \"Inverted\": true, \"Mode\": \"Bipolar\"});");
    const auto record = juce::JSON::toString (f.eval ("mm.getConnectionData(\"\")"), true);
    // The record is compared as text, so the order of its properties counts too. The values all
    // differ from those of a new connection, so a restore that falls back to defaults would be
    // noticed.
    EXPECT_EQ (record, "[{\"Source\": \"A\", \"Target\": \"T\", \"Intensity\": 0.5, \"Inverted\": true, \"Mode\": \"Bipolar\"}]");

    // The text is kept in a script variable that lives on into the next run. Clearing in between
    // makes sure that the record found later comes from the text and is not left over.
    f.runOk ("var saved = mm.toBase64(); mm.clearAllConnections();");
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 0);
    f.runOk ("mm.fromBase64(saved);");
    EXPECT_EQ (juce::JSON::toString (f.eval ("mm.getConnectionData(\"\")"), true), record);

    // A cable in "Default" is written with the target's mode.
    f.runOk ("mm.updateConnectionData({\"Source\": \"A\", \"Target\": \"T\", \"Intensity\": 0.5});");
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")")[0]["Mode"].toString(), "Scale");
    // A record replaces the settings and is not merged into them: "Inverted" was true before, is
    // left out of this record and is therefore false again.
    EXPECT_EQ ((bool) f.eval ("mm.getConnectionData(\"\")")[0]["Inverted"], false);

    // The user-preset tree.
    const auto tree = m->exportAsValueTree();
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_TRUE (tree.getChild (0).hasType ("Connection"));
    EXPECT_EQ (tree.getChild (0)["Source"].toString(), "A");

    // Restoring replaces the connections instead of adding to them, so a tree without children
    // removes the one that is there.
    m->restoreFromValueTree (juce::ValueTree ("ModulationMatrix"));
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 0);
    m->restoreFromValueTree (tree);
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 1);
}

TEST (ScriptModulationMatrix, RefusedTextsClearEverythingWithOneRebuild)
{
    // A zstd frame that inflates to 8 MB of zeros (past the 1 MB cap).
    juce::MemoryBlock zeros (8u << 20, true);
    juce::MemoryBlock frame (ZSTD_compressBound (zeros.getSize()));
    // The buffer was made for the worst case. ZSTD_compress runs first, as the argument, and
    // setSize then cuts the block down to the bytes that were written.
    frame.setSize (ZSTD_compress (frame.getData(), frame.getSize(), zeros.getData(), zeros.getSize(), 19));
    // 8388608 bytes fit into less than 2048, so the length of a text says nothing about its
    // inflated size. The cap has to hold while inflating.
    ASSERT_LT (frame.getSize(), 2048u);
    const auto bomb = frame.toBase64Encoding();

    // Each text fails at another point: the first has no size and dot in front, the second
    // declares 4000000000 bytes, more than a 32-bit int holds, with four characters behind them,
    // and the third decodes well but inflates too far.
    for (const auto& text : { juce::String ("garbage!"), juce::String ("4000000000.AAAA"), bomb })
    {
        SCOPED_TRACE (text.substring (0, 20));
        MatrixInstance f (gainTarget() + "mm.setConnectionCallback(onConnection);\n");
        f.runOk ("mm.connect(\"A\", \"T\", true); mm.connect(\"B\", \"T\", true);");
        ASSERT_TRUE (waitForEvents (f, 1)) << "the connection event";
        // The array is emptied only after the events of the two connections have come through.
        // Otherwise a late one would be counted with those of the refused text.
        settle (f);
        f.runOk ("events = [];");

        f.matrix()->fromBase64 (text);
        // A refused text does not leave the old state in place: both connections are gone, just as
        // after a clear.
        EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 0);
        ASSERT_TRUE (waitForEvents (f, 1)) << "the rebuild event";
        settle (f);
        EXPECT_EQ (eventsJson (f), "[\"||Rebuild\"]");
    }
}

TEST (ScriptModulationMatrix, ConnectionRecordsChangeOnlyExistingConnections)
{
    // Two targets share the id "T", one on K and one on C. Calls by target id reach both, and the
    // component ids tell them apart when reading back.
    MatrixInstance f (gainTarget() + gainTarget ("Scale", "T", "C") + "mm.setConnectionCallback(onConnection);\n");

    // An unconnected pair changes nothing but is announced.
    f.runOk ("mm.updateConnectionData({\"Source\": \"A\", \"Target\": \"T\", \"Intensity\": 0.3});");
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 0);
    ASSERT_TRUE (waitForEvents (f, 1)) << "the update event";
    // The event reports the call and not a change, so a script may get an "Update" for a pair
    // without a connection.
    EXPECT_EQ (f.global ("events")[0].toString(), "A|T|Update");

    // Both targets of the id take a restored record.
    f.matrix()->restoreFromValueTree (juce::ValueTree ("ModulationMatrix", {},
        { juce::ValueTree ("Connection", { { "Source", "A" }, { "Target", "T" }, { "Intensity", 0.7 }, { "Inverted", false }, { "Mode", "Scale" } }) }));
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"K\")").size(), 1);
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"C\")").size(), 1);

    // An "Intensity" object's "Value", for both.
    f.runOk ("mm.updateConnectionData([{\"Source\": \"A\", \"Target\": \"T\", \"Intensity\": {\"Value\": 0.3}}]);");
    // The tolerance is finer than a float: 0.3 as a float is about 0.3000000119, off by 1.2e-8.
    // The record therefore has to give back the decimal value.
    EXPECT_NEAR ((double) f.eval ("mm.getConnectionData(\"K\")")[0]["Intensity"], 0.3, 1.0e-12);
    EXPECT_NEAR ((double) f.eval ("mm.getConnectionData(\"C\")")[0]["Intensity"], 0.3, 1.0e-12);

    // Intensities that are no finite normal numbers count as 0.
    f.runOk ("mm.updateConnectionData({\"Source\": \"A\", \"Target\": \"T\", \"Intensity\": \"nan\"});");
    // juce reads the text "nan" as a real NaN. The intensity was 0.3 before, so the 0 shows that
    // the record was applied and the NaN replaced, not that the record was skipped.
    EXPECT_EQ ((double) f.eval ("mm.getConnectionData(\"K\")")[0]["Intensity"], 0.0);

    ScopedMisuseTexts texts;
    f.runOk ("mm.updateConnectionData({\"Source\": \"A\", \"Intensity\": 0.9});");
    EXPECT_TRUE (texts.texts().contains ("missing target ID"));
    // Without a target the record is reported and dropped: the intensity is still the 0 from
    // before and not 0.9.
    EXPECT_EQ ((double) f.eval ("mm.getConnectionData(\"K\")")[0]["Intensity"], 0.0);

    // A stored intensity past the float range (a host chunk's) is held
    // within it: the targets keep intensities as floats.
    for (const double stored : { 1.0e300, -1.0e300 })
    {
        // The largest float is about 3.4e38, so 1.0e300 has no finite float value. An infinite
        // intensity could turn the products of the formulas into infinity or NaN.
        f.matrix()->restoreFromValueTree (juce::ValueTree ("ModulationMatrix", {},
            { juce::ValueTree ("Connection", { { "Source", "A" }, { "Target", "T" }, { "Intensity", stored }, { "Mode", "Scale" } }) }));
        const auto restored = (double) f.eval ("mm.getConnectionData(\"K\")")[0]["Intensity"];
        // The small factor leaves room for rounding when the limit is turned into a double for the
        // record. The next line checks that the sign survives, so a negative value ends at the
        // negative limit.
        EXPECT_LE (std::abs (restored), 1.0001 * (double) std::numeric_limits<float>::max()) << stored;
        EXPECT_EQ (restored > 0.0, stored > 0.0) << stored;
        EXPECT_TRUE (std::isfinite (f.gain())) << stored;
    }
}

TEST (ScriptModulationMatrix, ChangesAreUndoneAndRedone)
{
    MatrixInstance f (gainTarget() + "mm.setUseUndoManager(true); mm.setConnectionCallback(onConnection);\n");
    auto* um = f.processor->getControlUndoManager();
    // Drops whatever the setup may have recorded, so that the first undo belongs to the connect
    // call below.
    um->clearUndoHistory();
    // All connections as one text, taken before and after a step so that a comparison covers every
    // property.
    auto data = [&] { return juce::JSON::toString (f.eval ("mm.getConnectionData(\"\")"), true); };

    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"T\", true)"));
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 1);
    EXPECT_TRUE (um->undo());
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 0);
    EXPECT_TRUE (um->redo());
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 1);

    // A connect or remove that changes nothing leaves no step behind, so
    // no undo takes away the connection made before.
    um->clearUndoHistory();
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"T\", true)"));
    f.runOk ("mm.connect(\"B\", \"T\", false);");
    EXPECT_FALSE (um->canUndo());
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 1);

    f.runOk ("mm.updateIntensity(\"A\", \"T\", 0.4);");
    EXPECT_TRUE (um->undo());
    // Undo goes back to the intensity of a new connection, 1.0, and keeps the connection itself.
    // Redo then brings the 0.4 again.
    EXPECT_NEAR ((double) f.eval ("mm.getConnectionData(\"\")")[0]["Intensity"], 1.0, 1.0e-7);
    EXPECT_TRUE (um->redo());
    EXPECT_NEAR ((double) f.eval ("mm.getConnectionData(\"\")")[0]["Intensity"], 0.4, 1.0e-7);

    f.runOk ("mm.updateValueMode(\"A\", \"T\", \"Bipolar\");");
    EXPECT_EQ (f.eval ("mm.getValueModeData(\"A\", \"T\")")["Value"].toString(), "Bipolar");
    EXPECT_TRUE (um->undo());
    EXPECT_EQ (f.eval ("mm.getValueModeData(\"A\", \"T\")")["Value"].toString(), "Default");
    // Puts the mode back to "Bipolar", so the record below starts from values that differ from the
    // defaults (0.4 and "Bipolar") and its undo has to restore exactly those.
    EXPECT_TRUE (um->redo());

    const auto before = data();
    // Intensity and mode change in one call and form one undo step: a single undo brings both
    // back.
    f.runOk ("mm.updateConnectionData([{\"Source\": \"A\", \"Target\": \"T\", \"Intensity\": 0.9, \"Mode\": \"Unipolar\"}]);");
    EXPECT_NE (data(), before);
    EXPECT_TRUE (um->undo());
    EXPECT_EQ (data(), before);
    EXPECT_TRUE (um->redo());
    EXPECT_NE (data(), before);

    // Clear all comes back from its snapshot, with a rebuild.
    f.runOk ("mm.connect(\"B\", \"T\", true);");
    const auto full = data();
    f.runOk ("mm.clearAllConnections();");
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 0);
    // The events of the connect and the clear above may still be on their way. They have to arrive
    // before the array is emptied, or their rebuild would pass for that of the undo.
    settle (f);
    f.runOk ("events = [];");
    EXPECT_TRUE (um->undo());
    EXPECT_EQ (data(), full);
    ASSERT_TRUE (waitForEvents (f, 1)) << "the rebuild of the undo";
    EXPECT_EQ (f.global ("events")[0].toString(), "||Rebuild");
    EXPECT_TRUE (um->redo());
    EXPECT_EQ (f.eval ("mm.getConnectionData(\"\")").size(), 0);

    // Once the matrix is gone, its actions answer false.
    juce::var other (new MatrixInstance::Matrix (f.script, "Global"));
    auto* m = dynamic_cast<MatrixInstance::Matrix*> (other.getObject());
    // The action takes the matrix by reference and a text of its state for the undo. It is made by
    // hand here so that it can outlive the matrix.
    MatrixInstance::Matrix::MatrixUndoAction action (*m, MatrixInstance::Matrix::MatrixUndoAction::ClearAll, m->toBase64(), {}, {}, {});
    EXPECT_TRUE (action.perform());
    // Drops the reference that keeps the matrix alive. From here on m points to a deleted object
    // and must not be used; the action has to notice by itself that its matrix is gone.
    other = juce::var();
    EXPECT_FALSE (action.perform());
    EXPECT_FALSE (action.undo());
}

//==============================================================================
TEST (ScriptModulationMatrix, TheControlMenuOffersTheSources)
{
    // The order of the declarations matters: T comes before setEditCallback and S after it, and
    // only S gets the additional menu entry.
    MatrixInstance f (gainTarget() + "function onEdit(id) { events.push(\"edit \" + id); }\n"
                      "mm.setEditCallback(onEdit);\n" + gainTarget ("Scale", "S", "C"));
    f.runOk ("mm.connect(\"B\", \"T\", true);");

    auto* content = f.script->getScriptingContent();
    auto popup = content->getComponentWithName ("K")->getModulationPopupData();
    ASSERT_NE (popup, nullptr);

    VaSlider slider;
    // The slider stands alone and belongs to no interface. The popup data of the control is all it
    // needs to fill the menu and to carry out a choice.
    slider.setModulationData (popup);

    // Copies of the checked properties, because the menu they come from ends with the lambda
    // below.
    struct Item
    {
        juce::String text;
        int id;
        bool enabled, ticked, header;
    };

    // Fills a new menu on each call, so enabled and ticked show the state at that moment and not
    // that of an earlier call.
    auto itemsOf = [&]
    {
        juce::PopupMenu menu;
        slider.fillModulationMenu (menu);
        std::vector<Item> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();

            // Separators are left out, so the indices below count the header and the entries only:
            // 0 is the header, 1 and 2 are the sources A and B.
            if (! i.isSeparator)
                items.push_back ({ i.text, i.itemID, i.isEnabled, i.isTicked, i.isSectionHeader });
        }

        return items;
    };

    // Declared before the edit callback: no "Edit connections".
    auto items = itemsOf();
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].text, "Modulation for T");
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[1].text, "Connect to A");
    EXPECT_TRUE (items[1].enabled);
    EXPECT_FALSE (items[1].ticked);
    EXPECT_EQ (items[2].text, "Connect to B");
    EXPECT_TRUE (items[2].ticked);

    // Choosing a source connects it through the undo manager.
    f.runOk ("mm.setUseUndoManager(true);");
    auto* um = f.processor->getControlUndoManager();
    um->clearUndoHistory();
    // The choice goes by the item's id and not by its position in the menu. A was not connected,
    // so choosing it connects it.
    EXPECT_TRUE (slider.handleModulationResult (items[1].id));
    EXPECT_TRUE (f.matrix()->getTarget (0)->isConnected ("A"));
    EXPECT_TRUE (itemsOf()[1].ticked);
    EXPECT_TRUE (um->undo());
    EXPECT_FALSE (f.matrix()->getTarget (0)->isConnected ("A"));

    // B was connected, so the same kind of choice removes it: the entry works as a switch.
    EXPECT_TRUE (slider.handleModulationResult (items[2].id));
    EXPECT_FALSE (f.matrix()->getTarget (0)->isConnected ("B"));

    // The target declared after the edit callback offers it.
    slider.setModulationData (content->getComponentWithName ("C")->getModulationPopupData());
    items = itemsOf();
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[3].text, "Edit connections");
    f.runOk ("events = [];");
    EXPECT_TRUE (slider.handleModulationResult (items[3].id));
    ASSERT_TRUE (waitForEvents (f, 1)) << "the edit callback";
    // The callback gets the target's id "S" and not that of the control, which is "C".
    EXPECT_EQ (f.global ("events")[0].toString(), "edit S");
}

//==============================================================================
namespace
{
// A modulator target "M" on the sine's chain, bound to K.
juce::String modulatorTarget (const juce::String& chain, const juce::String& slots, const juce::String& extra = {})
{
    // The chain and the slots are pasted in as script expressions without quotes, so "mm.Gain" is
    // evaluated by the script. Without slots the property is left out, and extra has to bring its
    // own leading comma.
    return "mm.addModulatorTarget({\"ID\": \"M\", \"Target\": \"Sine\", \"Component\": \"K\", \"Chain\": " + chain
           + (slots.isNotEmpty() ? ", \"Slots\": " + slots : juce::String()) + extra + "});\n";
}

Processor* moduleNamed (MatrixInstance& f, const char* id)
{
    // The search starts at the sine, so it looks for the slots below the target and not across the
    // whole processor. It gives null if there is no such module.
    return Processor::findProcessorWithId (&f.sine(), id);
}
} // namespace

TEST (ScriptModulationMatrix, ModulatorTargetsPlaceNamedSlotsAndReuseThem)
{
    // One slot each of the voice start, time variant and envelope kind, plus a constant modulator.
    // The slot names are built from the target's id, the kind and an index within the kind, as in
    // "M VS0".
    MatrixInstance f (modulatorTarget ("mm.Gain", "[1, 1, 1]", ", \"AddConstUIMod\": true"));
    // Child 1 is the gain chain, the same number as the constant mm.Gain.
    auto* gainChain = f.sine().getChildProcessor (1);
    ASSERT_NE (gainChain, nullptr);

    for (const auto* name : { "M VS0", "M TV0", "M EN0", "M UIMod" })
    {
        auto* slot = moduleNamed (f, name);
        ASSERT_NE (slot, nullptr) << name;
        EXPECT_EQ (slot->getParentProcessor (false), gainChain) << name;
    }

    EXPECT_EQ (moduleNamed (f, "M VS0")->getType().toString(), "GlobalVoiceStartModulator");
    EXPECT_EQ (moduleNamed (f, "M TV0")->getType().toString(), "GlobalTimeVariantModulator");
    EXPECT_EQ (moduleNamed (f, "M EN0")->getType().toString(), "GlobalEnvelopeModulator");
    EXPECT_EQ (moduleNamed (f, "M UIMod")->getType().toString(), "Constant");

    // A recompiled declaration finds its slots again.
    const auto numModules = gainChain->getNumChildProcessors();
    // The new text replaces the whole onInit, so the prelude and the matrix have to be in it
    // again. The modules in the chain stay while the script is compiled.
    f.recompile (juce::String (MatrixInstance::prelude) + "var mm = Engine.createModulationMatrix(\"Global\");\n"
                 + modulatorTarget ("mm.Gain", "[1, 1, 1]", ", \"AddConstUIMod\": true"));
    // If the declaration did not find its modules by name, each compilation would add another
    // four.
    EXPECT_EQ (gainChain->getNumChildProcessors(), numModules);

    // An unknown chain adds no target.
    ScopedMisuseTexts texts;
    f.runOk (modulatorTarget ("7", "[1, 0, 0]"));
    EXPECT_TRUE (texts.texts().contains ("Chain does not exist"));
    EXPECT_EQ (f.eval ("mm.getTargetList()").size(), 1);
}

TEST (ScriptModulationMatrix, ModulatorSlotsTakeOneSourceEach)
{
    {
        // A target without slots can be declared, but it has no place for a source and refuses
        // each connection.
        MatrixInstance f (modulatorTarget ("mm.Gain", "[0, 0, 0]"));
        EXPECT_FALSE ((bool) f.eval ("mm.canConnect(\"A\", \"M\")"));
        EXPECT_FALSE ((bool) f.eval ("mm.connect(\"A\", \"M\", true)"));
    }

    MatrixInstance f (modulatorTarget ("mm.Gain", "[1, 0, 0]"));
    auto* slot = dynamic_cast<GlobalModulator*> (moduleNamed (f, "M VS0"));
    ASSERT_NE (slot, nullptr);

    // A free slot is bypassed.
    EXPECT_TRUE (moduleNamed (f, "M VS0")->isBypassed());

    EXPECT_TRUE ((bool) f.eval ("mm.canConnect(\"A\", \"M\")"));
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"M\", true)"));
    // The slot's text is the container's id and the source's id with a colon between them.
    EXPECT_EQ (slot->getConnectionText(), "Global:A");
    EXPECT_FALSE (moduleNamed (f, "M VS0")->isBypassed());
    // The only slot is taken, so B is refused and does not push A out. Connecting A again still
    // answers true, since that connection exists.
    EXPECT_FALSE ((bool) f.eval ("mm.connect(\"B\", \"M\", true)"));
    EXPECT_EQ (slot->getConnectionText(), "Global:A");
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"M\", true)"));

    // Records of the gain slot: mode "Scale", intensity and inversion.
    f.runOk ("mm.updateConnectionData({\"Source\": \"A\", \"Target\": \"M\", \"Intensity\": 0.5, \"Inverted\": 1});");
    // The properties come in another order than in the record of a parameter target, and
    // "Inverted" is the number 1 here. Code that compares these texts has to tell the two kinds of
    // targets apart.
    EXPECT_EQ (juce::JSON::toString (f.eval ("mm.getConnectionData(\"K\")"), true),
               "[{\"Source\": \"A\", \"Target\": \"M\", \"Mode\": \"Scale\", \"Intensity\": 0.5, \"Inverted\": 1}]");
    // A gain slot knows only "Scale", so a change of the mode is refused.
    EXPECT_FALSE ((bool) f.eval ("mm.updateValueMode(\"A\", \"M\", \"Bipolar\")"));

    // The state round trip restores the slot's connection.
    f.runOk ("var saved = mm.toBase64(); mm.clearAllConnections();");
    // Clearing empties and bypasses the slot but leaves the module in the chain, so the slot
    // pointer stays valid for the checks after the restore.
    EXPECT_EQ (slot->getConnectionText(), "");
    EXPECT_TRUE (moduleNamed (f, "M VS0")->isBypassed());
    f.runOk ("mm.fromBase64(saved);");
    EXPECT_EQ (slot->getConnectionText(), "Global:A");
    EXPECT_NEAR ((double) f.eval ("mm.getConnectionData(\"K\")")[0]["Intensity"], 0.5, 1.0e-6);

    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"M\", false)"));
    EXPECT_EQ (slot->getConnectionText(), "");
    // Here a modulator target differs from a parameter target, where removing a missing connection
    // answers true.
    EXPECT_FALSE ((bool) f.eval ("mm.connect(\"A\", \"M\", false)"));
}

// A source that sits in a later slot is not taken again into a slot freed
// before it.
TEST (ScriptModulationMatrix, ASourceConnectedInALaterSlotStaysInThatOne)
{
    MatrixInstance f (modulatorTarget ("mm.Gain", "[2, 0, 0]"));
    auto* first = dynamic_cast<GlobalModulator*> (moduleNamed (f, "M VS0"));
    auto* second = dynamic_cast<GlobalModulator*> (moduleNamed (f, "M VS1"));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Slots fill from the front: A takes the first, B the second. Removing A then leaves a free
    // slot in front of B's.
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"M\", true)"));
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"B\", \"M\", true)"));
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"A\", \"M\", false)"));
    EXPECT_EQ (first->getConnectionText(), "");
    EXPECT_EQ (second->getConnectionText(), "Global:B");

    // All slots have to be searched for the source before a free one is taken. Stopping at the
    // first free slot would connect B twice, and its modulation would count double.
    EXPECT_TRUE ((bool) f.eval ("mm.connect(\"B\", \"M\", true)"));
    EXPECT_EQ (first->getConnectionText(), "") << "B was taken a second time into the freed slot";
    EXPECT_EQ (second->getConnectionText(), "Global:B");
}

TEST (ScriptModulationMatrix, PitchSlotsConvertSemitones)
{
    // The knob's step of 0.5 comes back as the step of the intensity slider below.
    MatrixInstance f ("K.set(\"stepSize\", 0.5);\n" + modulatorTarget ("mm.Pitch", "[1, 0, 0]"));
    f.runOk ("mm.connect(\"A\", \"M\", true);");

    auto d = f.eval ("mm.getIntensitySliderData(\"A\", \"M\")");
    EXPECT_EQ ((double) d["MinValue"], -12.0);
    EXPECT_EQ ((double) d["MaxValue"], 12.0);
    EXPECT_EQ ((double) d["StepSize"], 0.5);
    EXPECT_EQ ((int) d["defaultValue"], 0);

    EXPECT_TRUE ((bool) f.eval ("mm.updateIntensity(\"A\", \"M\", 12)"));
    auto* m = dynamic_cast<Modulation*> (moduleNamed (f, "M VS0"));
    ASSERT_NE (m, nullptr);
    // The script works in semitones and the module in its own intensity, where the full 12
    // semitones are 1.0. Reading the slider data converts it back to 12.
    EXPECT_FLOAT_EQ (m->getIntensity(), 1.0f);
    EXPECT_NEAR ((double) f.eval ("mm.getIntensitySliderData(\"A\", \"M\")")["Value"], 12.0, 1.0e-5);

    // A pitch slot is unipolar or bipolar.
    EXPECT_EQ (juce::JSON::toString (f.eval ("mm.getValueModeData(\"A\", \"M\")")["items"], true), "[\"Unipolar\", \"Bipolar\"]");
    // The test does not assume a starting mode. It picks the other one, so the call has to make a
    // real change and answer true.
    const bool wasBipolar = m->isBipolar();
    EXPECT_TRUE ((bool) f.eval (wasBipolar ? "mm.updateValueMode(\"A\", \"M\", \"Unipolar\")" : "mm.updateValueMode(\"A\", \"M\", \"Bipolar\")"));
    EXPECT_NE (m->isBipolar(), wasBipolar);
}

} // namespace vantor::test
