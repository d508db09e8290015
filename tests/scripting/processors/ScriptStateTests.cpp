// The saved script state of a scripted module: what is written, what a
// restore makes of it (also of stored states that are damaged or hostile),
// connected script files, device properties, and the values a restore
// during a preset load hands to the next compilation.

#include "core/compression/ValueTreeReader.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

namespace vantor::test
{
namespace
{

// The tests write a module's state with writeScriptState, change it or build one by hand, feed it
// to readScriptState and check the module or the state it writes next. Whether a restore compiles
// depends on two switches set beforehand: the module's parent processor and the controller's
// setBuildingModules flag. Without a parent nothing compiles; with one the restore compiles once;
// with a parent and the flag set, the stored values stay pending until the next runCompilation
// picks them up.
const juce::String connectedScript = "var x = 1;\nfunction onNoteOn()\n{\n\tx = 2;\n}\n"
                                     "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                                     "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";

// Builds a fresh "Processor" root on each call, so a test can append children or set properties on
// the result before handing it to a restore.
juce::ValueTree stateOf (const TestScriptModule& m)
{
    juce::ValueTree v ("Processor");
    m.writeScriptState (v);
    return v;
}

TEST (ScriptState, ANewModuleWritesItsScriptAndDesktopProperties)
{
    // The controller is declared ahead of the modules that point to it, so it is destroyed after
    // them.
    ScriptTestController mc;
    TestScriptModule m (&mc);
    m.doc ("onInit").setTextNow ("var x = 1;\n");

    const auto v = stateOf (m);

    // A data type nobody asked for leaves no property at all, rather than a count of zero.
    for (const auto* id : { "NumTables", "NumSliderPacks", "NumAudioFiles", "NumFilters", "NumDisplayBuffers" })
        EXPECT_FALSE (v.hasProperty (id)) << id;

    EXPECT_FALSE (v.getChildWithName ("Networks").isValid());

    // The desktop entry is written even though no device properties were ever set on this module.
    const auto ui = v.getChildWithName ("UIData");
    ASSERT_EQ (ui.getNumChildren(), 1);
    EXPECT_TRUE (ui.getChild (0).hasType ("ContentProperties"));
    EXPECT_EQ (ui.getChild (0).getProperty ("DeviceType").toString(), "Desktop");

    // The expected text comes from the module's own joinCallbacks, so equality alone would also
    // hold if both were wrong. The startsWith check pins the order: the onInit text comes first,
    // directly followed by onNoteOn.
    juce::String merged;
    m.joinCallbacks (merged, {});
    EXPECT_EQ (v.getProperty ("Script").toString(), merged);
    EXPECT_TRUE (merged.startsWith ("var x = 1;\nfunction onNoteOn()"));
}

TEST (ScriptState, DataCountsAreWrittenFromOneAndRestoredWithinBounds)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);
    // Asking for an index creates the objects up to it: table 0 gives a count of 1, slider pack 1
    // gives a count of 2.
    m.getTable (0);
    m.getSliderPack (1);

    const auto v = stateOf (m);
    EXPECT_EQ ((int) v.getProperty ("NumTables"), 1);
    EXPECT_EQ ((int) v.getProperty ("NumSliderPacks"), 2);
    EXPECT_FALSE (v.hasProperty ("NumAudioFiles"));

    struct Case
    {
        // A var, because a stored property may arrive as an integer, a double or text.
        juce::var stored;
        int expected;
    };

    // Small errors are clamped and unusable values become zero: "2" is read as 2, -5 is raised to
    // 0 and 5000 is cut to MaxNumDataObjects. 1.0e12 is not cut to the maximum but gives 0, like
    // NaN and "many".
    const Case cases[] = {
        { 3, 3 },
        { "2", 2 },
        { -5, 0 },
        { 5000, ProcessorWithExternalData::MaxNumDataObjects },
        { 1.0e12, 0 }, // beyond any count: no number
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { "many", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (ValueTreeReader::toText (c.stored));
        // A new module for each case, so that no filters of the previous case are counted.
        TestScriptModule restored (&mc);
        juce::ValueTree state ("Processor");
        state.setProperty ("NumFilters", c.stored, nullptr);
        restored.readScriptState (state);
        EXPECT_EQ (restored.getNumDataObjects (ProcessorWithExternalData::DataType::Filter), c.expected);
    }
}

TEST (ScriptState, ExportThenImportRestoresTheSameScript)
{
    ScriptTestController mc;
    // Neither module gets a parent processor, which is what keeps the compilation count at zero at
    // the end.
    TestScriptModule a (&mc), b (&mc);
    a.doc ("onInit").setTextNow ("var x = 1;\nconst var y = [1, 2];\n");
    a.doc ("onNoteOn").setTextNow ("function onNoteOn()\n{\n\tx = y[0];\n}\n");
    a.doc ("onControl").setTextNow ("function onControl(number, value)\n{\n\tx = value;\n}\n");

    auto state = stateOf (a);
    // This network has neither an ID nor a root node, so it checks that even an entry with nothing
    // to build from survives a restore and the next write.
    juce::ValueTree networks ("Networks");
    networks.appendChild (juce::ValueTree ("Network"), nullptr);
    state.appendChild (networks, nullptr);

    b.readScriptState (state);

    // Goes over all callback documents, including those never set above, so text that slips into a
    // neighbouring callback when the script is split shows up as well.
    for (int i = 0; i < a.getNumCallbackDocuments(); ++i)
        EXPECT_EQ (b.getCallbackDocument (i)->getCurrentText(), a.getCallbackDocument (i)->getCurrentText()) << i;

    // Written again, the state is the same (the networks kept as they came).
    const auto again = stateOf (b);
    EXPECT_EQ (again.getProperty ("Script"), state.getProperty ("Script"));
    // isEquivalentTo compares types, properties and children; == on a ValueTree would only ask
    // whether both refer to the same node.
    EXPECT_TRUE (again.getChildWithName ("Networks").isEquivalentTo (networks));

    // A module outside the tree does not compile on restore.
    EXPECT_EQ (b.numCompilations, 0);
}

// A stored network: "Network" {"ID" id} > "Node" {"ID" id, a chain}.
juce::ValueTree chainNetwork (const juce::String& id)
{
    juce::ValueTree network ("Network");
    network.setProperty ("ID", id, nullptr);
    juce::ValueTree root ("Node");
    root.setProperty ("ID", id, nullptr);
    root.setProperty ("FactoryPath", "container.chain", nullptr);
    network.appendChild (root, nullptr);
    return network;
}

TEST (ScriptState, TheModuleHoldsTheNetworksOfItsState)
{
    ScriptTestController mc;
    TestScriptModule a (&mc), b (&mc);

    const auto embedded = chainNetwork ("verb");

    auto state = stateOf (a);
    juce::ValueTree networks ("Networks");
    // A ValueTree node can have only one parent, so a copy goes into the state and the original
    // stays free.
    networks.appendChild (embedded.createCopy(), nullptr);
    state.appendChild (networks, nullptr);

    b.readScriptState (state);
    ASSERT_EQ (b.getIdList(), juce::StringArray ("verb"));
    ASSERT_NE (b.getActiveNetwork(), nullptr);
    EXPECT_NE (b.getActiveNetwork()->getRootNode(), nullptr);
    // Compares addresses: the network must use the module's own lock object, since a lock of its
    // own would not exclude code that holds the module's.
    EXPECT_EQ (&b.getActiveNetwork()->getProcessLock(), &b.getNetworkLock());

    // Saved back as the network's whole tree.
    const auto again = stateOf (b);
    const auto saved = again.getChildWithName ("Networks");
    ASSERT_EQ (saved.getNumChildren(), 1);
    // The "Node" child tells a whole network from a mere reference, which carries just the ID.
    EXPECT_TRUE (saved.getChild (0).getChildWithName ("Node").isValid());

    // A state without networks keeps them.
    b.readScriptState (stateOf (a));
    EXPECT_EQ (b.getIdList(), juce::StringArray ("verb"));
}

TEST (ScriptState, ReferencesResolveThroughTheProjectsStoredNetworks)
{
    ScriptTestController mc;
    TestScriptModule a (&mc), b (&mc);

    const auto embedded = chainNetwork ("verb");
    // Appended without a copy, so the project's tree and this variable are the same node. A
    // restore that changed the stored network would show here, which is why the copy to compare
    // with is taken before the restore.
    mc.getScriptFolderHandler().networks.appendChild (embedded, nullptr);
    const auto storedBefore = embedded.createCopy();

    auto state = stateOf (a);
    juce::ValueTree networks ("Networks");

    // One ID twice with an unresolvable one in between: this covers duplicates, failures and order
    // in a single list.
    for (auto* id : { "verb", "missing", "verb" })
    {
        juce::ValueTree reference ("Network");
        reference.setProperty ("ID", id, nullptr);
        networks.appendChild (reference, nullptr);
    }

    state.appendChild (networks, nullptr);
    b.readScriptState (state);

    // Nothing is merged or skipped: the missing network keeps its place, though its root node is
    // null.
    ASSERT_EQ (b.getIdList(), juce::StringArray ({ "verb", "missing", "verb" }));
    EXPECT_NE (b.getNetwork (0)->getRootNode(), nullptr);
    EXPECT_EQ (b.getNetwork (1)->getRootNode(), nullptr);
    // The last entry is the active one. The check is by pointer, because entries 0 and 2 have the
    // same ID.
    EXPECT_EQ (b.getActiveNetwork(), b.getNetwork (2));

    // Each reference builds its own copy: the project's tree stays as it was
    // and the two networks never share one.
    EXPECT_TRUE (embedded.isEquivalentTo (storedBefore));
    // != on ValueTrees compares node identity, so this passes for separate copies with equal
    // content and fails for a shared node.
    EXPECT_NE (b.getNetwork (0)->getValueTree(), embedded);
    EXPECT_NE (b.getNetwork (0)->getValueTree(), b.getNetwork (2)->getValueTree());

    // The resolved ones save their whole tree, the missing one its reference.
    const auto saved = stateOf (b).getChildWithName ("Networks");
    ASSERT_EQ (saved.getNumChildren(), 3);
    EXPECT_TRUE (saved.getChild (0).getChildWithName ("Node").isValid());
    EXPECT_TRUE (saved.getChild (1).isEquivalentTo (networks.getChild (1)));
    EXPECT_TRUE (saved.getChild (2).getChildWithName ("Node").isValid());
}

TEST (ScriptState, AnExternalScriptIsConnectedWithoutCompilingDuringTheRestore)
{
    ScriptTestController mc;
    mc.addEmbeddedScript ("Main.js", connectedScript);

    TestScriptModule m (&mc);
    // With a parent the restore does compile, unlike in the tests above. The link is taken back at
    // the end, while the root still exists.
    m.setParentProcessor (&mc.getRoot());

    juce::ValueTree state ("Processor");
    // The prefix marks the rest of the property as the name of a script file instead of script
    // text.
    state.setProperty ("Script", "{EXTERNAL_SCRIPT}Main.js", nullptr);

    m.readScriptState (state);

    EXPECT_EQ (m.getConnectedFileReference(), "Main.js");
    // The file's text is split among the callback documents just like embedded text, so this one
    // holds its own function and nothing else.
    EXPECT_EQ (m.doc ("onNoteOn").getCurrentText(), "function onNoteOn()\n{\n\tx = 2;\n}\n");

    // One compilation, the restore's own: connecting compiled nothing.
    EXPECT_EQ (m.numCompilations, 1);
    EXPECT_TRUE (m.wasLastCompileOK());

    // Saved again it is the reference, not the text.
    EXPECT_EQ (stateOf (m).getProperty ("Script").toString(), "{EXTERNAL_SCRIPT}Main.js");

    m.setParentProcessor (nullptr);
}

TEST (ScriptState, ARestoreDuringAPresetLoadLeavesTheCompilationToTheLoader)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);
    m.setParentProcessor (&mc.getRoot());
    m.contentEnabled = true;
    m.doc ("onInit").setTextNow ("var x = 1;");
    ASSERT_TRUE (m.runCompilation().r.wasOk());
    // The counter never starts over, so the compilation just made has to be taken as the base for
    // the check below.
    const auto compilationsBefore = m.numCompilations.load();

    auto state = stateOf (m);
    juce::ValueTree content ("Content");
    juce::ValueTree knob ("Control");
    knob.setProperty ("id", "Knob", nullptr);
    knob.setProperty ("value", 0.75, nullptr);
    content.appendChild (knob, nullptr);
    state.appendChild (content, nullptr);

    // The flag belongs to the controller and is set just around the read. Without it the restore
    // would compile at once, because the module has a parent.
    mc.setBuildingModules (true);
    m.readScriptState (state);
    mc.setBuildingModules (false);

    EXPECT_EQ (m.numCompilations, compilationsBefore);
    EXPECT_TRUE (m.isRestoredValuesPending());
    EXPECT_TRUE (m.getRestoredValues().isEquivalentTo (content));

    // The loader's compilation puts back the stored values, not the ones the
    // interface holds now.
    m.setValue ("Knob", 0.1);
    ASSERT_TRUE (m.runCompilation().r.wasOk());
    // 0.75 comes from the stored tree; 0.1 here would mean that the compilation had carried over
    // the live value. Using the stored values also ends their pending state.
    EXPECT_EQ (m.getValue ("Knob"), 0.75);
    EXPECT_FALSE (m.isRestoredValuesPending());

    m.setParentProcessor (nullptr);
}

// A restore during a preset load on another thread while a compilation
// takes the interface's values (here: in the middle of that): the
// compilation keeps the restored values instead of the ones it took, and
// leaves them pending for the loader's compilation.
TEST (ScriptStateThreads, ARestoreWhileACompilationTakesTheValuesKeepsTheRestoredOnes)
{
    struct Module : public TestScriptModule
    {
        using TestScriptModule::TestScriptModule;

        // The base class takes the values first, so they already hold the old 0.1 when the restore
        // arrives on the other thread.
        juce::ValueTree exportContentValues() const override
        {
            auto values = TestScriptModule::exportContentValues();

            // The function is emptied before it runs, so an export during the restore or in a
            // later compilation cannot start it again.
            if (auto f = std::exchange (duringExport, {}))
            {
                // Joining at once fixes the interleaving: the restore runs completely between
                // taking the values and returning them. It would never return if the compilation
                // held a lock here that the restore needs.
                std::thread t (f);
                t.join();
            }

            return values;
        }

        // Mutable because the const export empties it.
        mutable std::function<void()> duringExport;
    };

    ScriptTestController mc;
    Module m (&mc);
    m.setParentProcessor (&mc.getRoot());
    m.contentEnabled = true;
    m.doc ("onInit").setTextNow ("var x = 1;");
    ASSERT_TRUE (m.runCompilation().r.wasOk());
    m.setValue ("Knob", 0.1);

    auto state = stateOf (m);
    juce::ValueTree content ("Content");
    juce::ValueTree knob ("Control");
    knob.setProperty ("id", "Knob", nullptr);
    knob.setProperty ("value", 0.75, nullptr);
    content.appendChild (knob, nullptr);
    state.appendChild (content, nullptr);

    // Set only now, so that neither the first compilation nor stateOf above can use it up. The
    // captured state needs no lock, as the compiling thread waits in join while the function runs.
    m.duringExport = [&]
    {
        mc.setBuildingModules (true);
        m.readScriptState (state);
        mc.setBuildingModules (false);
    };

    ASSERT_TRUE (m.runCompilation().r.wasOk());
    // An empty function proves that the export was reached and the restore took place; otherwise
    // the checks below would say nothing about the overlap.
    EXPECT_FALSE (m.duringExport);
    EXPECT_EQ (m.getValue ("Knob"), 0.75);
    // The export took 0.1, the restore then stored 0.75, and the compilation applied 0.75 without
    // clearing the pending state.
    EXPECT_TRUE (m.isRestoredValuesPending());

    // The loader's compilation puts them back once more.
    m.setValue ("Knob", 0.2);
    ASSERT_TRUE (m.runCompilation().r.wasOk());
    EXPECT_EQ (m.getValue ("Knob"), 0.75);
    EXPECT_FALSE (m.isRestoredValuesPending());

    m.setParentProcessor (nullptr);
}

//==============================================================================
TEST (ScriptState, OlderStatesWithContentPropertiesBecomeDesktopProperties)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);

    juce::ValueTree state ("Processor");
    // Here the properties sit directly below the root, with no "UIData" around them and no device
    // type.
    juce::ValueTree properties ("ContentProperties");
    juce::ValueTree component ("Component");
    component.setProperty ("id", "Knob", nullptr);
    properties.appendChild (component, nullptr);
    state.appendChild (properties, nullptr);
    state.setProperty ("Script", connectedScript, nullptr);

    m.readScriptState (state);

    ASSERT_EQ (m.getUIData().getNumChildren(), 1);
    const auto desktop = m.getUIData().getChild (0);
    EXPECT_EQ (desktop.getProperty ("DeviceType").toString(), "Desktop");
    // The component came along in the conversion, so the old properties are not replaced by an
    // empty desktop entry.
    EXPECT_EQ (desktop.getNumChildren(), 1);
    EXPECT_TRUE (m.lastProperties.isEquivalentTo (desktop));
    EXPECT_TRUE (m.lastRebuild);
}

TEST (ScriptState, DevicePropertiesFallBackToDesktop)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);

    juce::ValueTree ui ("UIData");

    // iPad comes first on purpose: a fallback to Desktop and a fallback to the first child then
    // give different answers.
    for (const auto* device : { "iPad", "Desktop" })
    {
        juce::ValueTree p ("ContentProperties");
        p.setProperty ("DeviceType", device, nullptr);
        ui.appendChild (p, nullptr);
    }

    juce::ValueTree state ("Processor");
    state.appendChild (ui, nullptr);
    state.setProperty ("Script", connectedScript, nullptr);
    m.readScriptState (state);

    // The restore selected the current device (Desktop).
    EXPECT_EQ (m.lastProperties.getProperty ("DeviceType").toString(), "Desktop");

    EXPECT_EQ (m.findDeviceProperties (1).getProperty ("DeviceType").toString(), "iPad");
    // Device 3 has no entry and gets Desktop, although iPad is the first child; 42 is answered the
    // same way.
    EXPECT_EQ (m.findDeviceProperties (3).getProperty ("DeviceType").toString(), "Desktop");
    EXPECT_EQ (m.findDeviceProperties (42).getProperty ("DeviceType").toString(), "Desktop");

    // Selecting a device without properties takes the first child.
    m.selectDevice (4);
    // This fallback differs from that of findDeviceProperties: for a device without an entry
    // selectDevice gives iPad, the first child, and not Desktop.
    EXPECT_EQ (m.lastProperties.getProperty ("DeviceType").toString(), "iPad");
}

} // namespace
} // namespace vantor::test
