// The user-preset state managers: the registry walk by state id, the custom
// state of an interface with its own data model, the module states with
// fixed values and the MPE data.

#include "core/compression/ValueTreeReader.h"
#include "core/tree/midi/MidiProcessor.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/presets/ModuleStateManager.h"
#include "frontend/controller/ProcessorChangeHandler.h"
#include "frontend/presets/UserPresetHandler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"

#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace vantor
{
namespace
{

using test::RecordingSynth;

// Writes its calls into a log shared by several managers, so that one comparison checks who was
// called, with what and in which order. The log is held by reference and has to outlive the
// manager.
struct LoggingManager : public UserPresetStateManager
{
    LoggingManager (juce::Identifier i, std::vector<std::string>& l, bool hasState = true)
        : id (std::move (i)), log (l), storesSomething (hasState)
    {
    }

    juce::ValueTree exportAsValueTree() const override
    {
        // "From" carries the writer's id, and the restore logs it again: "ExtraA restore ExtraA"
        // shows that a manager got back its own child. Without a state the tree is invalid, which
        // stands for nothing to save.
        return storesSomething ? juce::ValueTree (id).setProperty ("From", juce::String (name()), nullptr) : juce::ValueTree();
    }

    void restoreFromValueTree (const juce::ValueTree& v) override { log.push_back (name() + " restore " + v["From"].toString().toStdString()); }
    void resetState() override { log.push_back (name() + " reset"); }
    juce::Identifier getStateId() const override { return id; }

    std::string name() const { return id.toString().toStdString(); }

    juce::Identifier id;
    std::vector<std::string>& log;
    bool storesSomething;
};

// Plays the part of an interface with its own data model: what saveCustomState hands out is set by
// the test, and what comes back is kept in a separate member, so that a restore can't be mistaken
// for the original.
struct CustomStateListener : public MainController::UserPresetHandler::Listener
{
    void presetLoaded (const juce::File&) override {}
    void presetListChanged() override {}
    juce::var saveCustomState (const juce::String&) override { return state; }
    void loadCustomState (const juce::var& v) override { restored = v; }

    juce::var state, restored;
};

using MPEData = MidiControllerAutomationHandler::MPEData;

// Records each kind of MPE callback apart. The vectors keep the order and the values, so a
// repeated notification shows up as an extra entry and not just as the same final state.
struct MPEListener : public MPEData::Listener
{
    void enabledStateChanged (bool e) override { enabledCalls.push_back (e); }
    void connectionChanged (Processor*, bool c) override { connectionCalls.push_back (c); }
    void stateRestored() override { ++restoredCalls; }
    void modulatorListChanged() override { ++listChangedCalls; }

    std::vector<bool> enabledCalls;
    std::vector<bool> connectionCalls;
    int restoredCalls = 0;
    int listChangedCalls = 0;
};

// Stands in for an MPE modulator: a module of type "MPEModulator" that hears
// its own connection changes, resynchronises on request and remembers the
// trees it was restored from.
struct TestMPEModulator : public MidiProcessor,
                          public MPEData::Listener,
                          public MPEData::Resynchronisable
{
    TestMPEModulator (MainController* mc, const juce::String& id) : MidiProcessor (mc, id) {}

    juce::Identifier getType() const override { return "MPEModulator"; }
    juce::String getDescription() const override { return "MPE test modulator"; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}
    void processEvent (VantorEvent&) override {}

    juce::ValueTree exportAsValueTree() const override
    {
        auto v = MidiProcessor::exportAsValueTree();
        // A value other than 1.0 on purpose: a later test finds 1.0 in the tree a modulator is
        // restored from, which then can't have come from this export.
        v.setProperty ("Intensity", 0.5, nullptr);
        v.setProperty ("Smoothing", smoothing, nullptr);
        return v;
    }

    void restoreFromValueTree (const juce::ValueTree& v) override
    {
        MidiProcessor::restoreFromValueTree (v);
        // A tree without "Smoothing" sets it back to 0 instead of keeping the old value.
        smoothing = (int) v.getProperty ("Smoothing", 0);
        // A ValueTree is a handle to shared data. Without the copy, later changes to the caller's
        // tree would also change this record.
        restoredFrom.push_back (v.createCopy());
    }

    void enabledStateChanged (bool) override {}
    // Heard by the modulator itself about its own connection; the tests compare it with what an
    // outside MPEListener is told, which can come later.
    void connectionChanged (Processor*, bool c) override { ownCalls.push_back (c); }
    void stateRestored() override {}
    void resyncInternalState() override { ++numResyncs; }

    int smoothing = 0;
    std::vector<bool> ownCalls;
    std::vector<juce::ValueTree> restoredFrom;
    int numResyncs = 0;
};

// A generator of the processor's root chain with MPE modulators (by id) in
// its MIDI processor chain.
std::vector<TestMPEModulator*> addModulators (FrontendProcessor& p, std::initializer_list<const char*> ids)
{
    // The synth's own MIDI chain holds the modulators. The returned pointers follow the order of
    // the ids, don't own anything and are good only while the modules stay in that chain.
    auto& synth = test::addGenerator<RecordingSynth> (p, "MPESynth");
    std::vector<TestMPEModulator*> added;

    for (auto* id : ids)
    {
        auto* m = new TestMPEModulator (&p, id);
        synth.getMidiProcessorChain()->getHandler()->add (m, nullptr);
        added.push_back (m);
    }

    return added;
}

struct TreeChangeListener : public MainController::ProcessorChangeHandler::Listener
{
    void treeChanged (Processor* p, int kind) override
    {
        // The change is recorded before onChange runs, so a listener that unregisters itself in
        // the hook still shows the call that led to it.
        changes.push_back ({ p, kind });

        if (onChange)
            onChange();
    }

    std::vector<std::pair<Processor*, int>> changes;
    std::function<void()> onChange;
};

} // namespace

//==============================================================================
TEST (UserPresetStateManagers, ManagersAreWalkedByStateIdInRegistrationOrder)
{
    test::TestMainController mc;
    auto& presets = mc.getUserPresetHandler();
    std::vector<std::string> log;

    // The controller registered its three managers; these come after them.
    const auto builtIn = presets.getNumStateManagers();
    // The later counts build on this number, and the built-in managers don't write into the log.
    EXPECT_EQ (builtIn, 3);

    // "MidiAutomation" is also the id of a built-in manager, so two managers share it. The other
    // three ids are not core ids, and "Empty" has nothing to store.
    LoggingManager extraA ("ExtraA", log), automation ("MidiAutomation", log), extraB ("ExtraB", log), empty ("Empty", log, false);
    auto dead = std::make_unique<LoggingManager> ("Dead", log);

    for (auto* m : { &extraA, &automation, &extraB, &empty, dead.get() })
        presets.addStateManager (m);

    // Destroyed without being removed first: the handler has to notice this by itself, and the
    // walk below must not call it.
    dead.reset();

    // "AdditionalStates" selects every manager without a core id; a manager
    // that stores nothing adds no child; a destroyed one is dropped.
    juce::ValueTree preset ("Preset");
    presets.processStateManagers (true, preset, MainController::UserPresetHandler::getAdditionalStatesId());

    // "ExtraA" and "ExtraB" remain: the automation manager has a core id, "Empty" stores nothing
    // and "Dead" is gone. Five were added, so after the dead one is dropped four are left beside
    // the built-in ones.
    EXPECT_EQ (preset.getNumChildren(), 2);
    EXPECT_EQ (preset.getChild (0).getType().toString(), "ExtraA");
    EXPECT_EQ (preset.getChild (1).getType().toString(), "ExtraB");
    EXPECT_EQ (presets.getNumStateManagers(), builtIn + 4);

    // Restoring: a child of the id restores, a missing one resets.
    preset.removeChild (1, nullptr);
    presets.processStateManagers (false, preset, MainController::UserPresetHandler::getAdditionalStatesId());
    // "Empty" never had a child in the preset, so it is reset just like "ExtraB", whose child was
    // taken out. The order is that of registration.
    EXPECT_EQ (log, (std::vector<std::string> { "ExtraA restore ExtraA", "ExtraB reset", "Empty reset" }));

    // A core id selects its managers only (the built-in one and this one).
    log.clear();
    juce::ValueTree automationPreset ("Preset");
    automationPreset.appendChild (juce::ValueTree ("MidiAutomation").setProperty ("From", "file", nullptr), nullptr);
    // The preset holds nothing for the other managers, yet none of them is reset: the id limits
    // the walk before missing children are looked at.
    presets.processStateManagers (false, automationPreset, "MidiAutomation");
    EXPECT_EQ (log, (std::vector<std::string> { "MidiAutomation restore file" }));

    // The managers are locals that die before the controller. The destroyed one is left out, as
    // its pointer is no longer valid.
    for (auto* m : { &extraA, &automation, &extraB, &empty })
        presets.removeStateManager (m);
}

TEST (UserPresetStateManagers, ACustomDataModelTravelsAsCustomJson)
{
    test::TestMainController mc;
    auto& presets = mc.getUserPresetHandler();
    CustomStateListener listener;
    presets.addListener (&listener);

    EXPECT_FALSE (presets.isUsingCustomDataModel());
    // Before this call there is no custom model; afterwards the handler has a manager that asks
    // the listeners for their state on export and hands it back to them on restore.
    presets.enableCustomDataModel (true);
    auto* manager = presets.getCustomStateManager();
    ASSERT_NE (manager, nullptr);

    // Created once.
    presets.enableCustomDataModel (true);
    EXPECT_EQ (presets.getCustomStateManager(), manager);

    // A listener without an object to save gives an empty "CustomJSON".
    EXPECT_EQ (manager->exportAsValueTree().getNumChildren(), 0);
    EXPECT_EQ (manager->exportAsValueTree().getNumProperties(), 0);

    // Covers a number, a text, a nested object and a list of objects, as each needs its own form
    // in a tree.
    auto state = juce::JSON::parse (R"({ "page": 2, "name": "Warm", "filter": { "cutoff": 0.5 }, "slots": [ { "id": 1 }, { "id": 2 } ] })");
    listener.state = state;

    juce::ValueTree preset ("Preset");
    presets.processStateManagers (true, preset, "CustomJSON");

    const auto saved = preset.getChildWithName ("CustomJSON");
    ASSERT_TRUE (saved.isValid());

    // The listener's restored member is void until now, so all that is checked below came out of
    // the preset tree.
    presets.processStateManagers (false, preset, "CustomJSON");
    ASSERT_TRUE (listener.restored.isObject());
    EXPECT_EQ ((int) listener.restored["page"], 2);
    EXPECT_EQ (listener.restored["name"].toString(), "Warm");
    EXPECT_EQ ((double) listener.restored["filter"]["cutoff"], 0.5);
    ASSERT_TRUE (listener.restored["slots"].isArray());
    EXPECT_EQ ((int) listener.restored["slots"][1]["id"], 2);

    presets.removeListener (&listener);
}

TEST (UserPresetStateManagers, CustomJsonListsSurviveAPresetFile)
{
    test::TestMainController mc;
    auto& presets = mc.getUserPresetHandler();
    CustomStateListener listener;
    presets.addListener (&listener);
    presets.enableCustomDataModel (true);

    // Lists of one object or of plain values, as a preset file stores them
    // (XML: every number a text).
    listener.state = juce::JSON::parse (R"({ "slots": [ { "id": 1, "name": "A" } ], "gains": [0.5, 2], "pages": [ { "n": 1 }, { "n": 2 } ] })");

    juce::ValueTree preset ("Preset");
    presets.processStateManagers (true, preset, "CustomJSON");
    // Writing to XML and reading it back turns the numbers into texts. This is the difference from
    // the test above, where the tree kept its typed values in memory.
    auto stored = ValueTreeReader::readXml (preset.toXmlString());
    ASSERT_TRUE (stored.isValid());

    presets.processStateManagers (false, stored, "CustomJSON");
    const auto& r = listener.restored;
    ASSERT_TRUE (r["slots"].isArray()) << juce::JSON::toString (r, true);
    // A list with a single object is the hard case: in a tree it has one child, just as a plain
    // nested object would, so the list has to be marked as one to come back as an array.
    EXPECT_EQ (r["slots"].size(), 1);
    EXPECT_EQ ((int) r["slots"][0]["id"], 1);
    // A cast to int would also accept the text "1"; this checks that the number's type came back
    // and not only its value.
    EXPECT_TRUE (r["slots"][0]["id"].isInt());
    EXPECT_EQ (r["slots"][0]["name"].toString(), "A");
    ASSERT_TRUE (r["gains"].isArray());
    EXPECT_DOUBLE_EQ ((double) r["gains"][0], 0.5);
    EXPECT_EQ ((int) r["pages"][1]["n"], 2);

    presets.removeListener (&listener);
}

//==============================================================================
TEST (ModuleStates, WithoutStoredModulesNothingIsSavedOrChanged)
{
    auto p = test::createProcessor();
    auto& synth = test::addGenerator<RecordingSynth> (*p, "Synth");
    auto& manager = p->getModuleStateManager();

    // With no module registered the export is an invalid tree, so a preset gets no child for
    // module states.
    EXPECT_FALSE (manager.exportAsValueTree().isValid());

    const auto initialGain = synth.getAttribute (ModulatorSynth::Gain);
    auto state = synth.exportAsValueTree();
    // The gain in the state differs from the module's own, so that a restore which wrongly took it
    // would show in the last check.
    state.setProperty ("Gain", 0.6, nullptr);

    juce::ValueTree modules ("Modules");
    modules.appendChild (state, nullptr);
    manager.restoreFromValueTree (modules);
    // Resetting is tried as well: without stored modules it must not put the synth back to any
    // other gain.
    manager.resetState();

    EXPECT_FLOAT_EQ (synth.getAttribute (ModulatorSynth::Gain), initialGain);
}

TEST (ModuleStates, FixedPropertiesKeepTheValueTheyHadWhenTheModuleWasStored)
{
    auto p = test::createProcessor();
    auto& synth = test::addGenerator<RecordingSynth> (*p, "Synth");
    test::addGenerator<RecordingSynth> (*p, "Other");
    auto& manager = p->getModuleStateManager();

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("ID", "Synth");
    // "Bypassed" is the one property held fixed. "ID" and the empty text are listed to show that
    // neither takes the id away, which a restore needs to find the module.
    entry->setProperty ("RemovedProperties", juce::Array<juce::var> { "Bypassed", "ID", "" });
    manager.addModule (juce::var (entry), &synth);
    // A name without a module adds nothing to the export, hence the single child below.
    manager.addModule ("Missing", nullptr);

    // The export leaves out the editor states and the fixed property.
    const auto exported = manager.exportAsValueTree();
    ASSERT_EQ (exported.getNumChildren(), 1);
    EXPECT_FALSE (exported.getChild (0).getChildWithName ("EditorStates").isValid());
    EXPECT_FALSE (exported.getChild (0).hasProperty ("Bypassed"));
    EXPECT_EQ (exported.getChild (0)["ID"].toString(), "Synth");

    // A preset that bypasses the module and changes its gain: the gain is
    // taken, the bypass state stays as stored.
    const auto initialGain = synth.getAttribute (ModulatorSynth::Gain);
    auto state = synth.exportAsValueTree();
    state.setProperty ("Bypassed", true, nullptr);
    state.setProperty ("Gain", 0.6, nullptr);

    // The same changed state under the id of a module that exists but was never added to the
    // manager.
    auto other = state.createCopy();
    other.setProperty ("ID", "Other", nullptr);

    // Same id as the stored module but another type. It comes last in the list with its own gain,
    // so taking it by mistake would leave 0.75 instead of 0.6.
    auto wrongType = state.createCopy();
    wrongType.setProperty ("Type", "SomethingElse", nullptr);
    wrongType.setProperty ("Gain", 0.75, nullptr);

    juce::ValueTree modules ("Modules");
    modules.appendChild (state, nullptr);
    modules.appendChild (other, nullptr);
    modules.appendChild (wrongType, nullptr);
    manager.restoreFromValueTree (modules);

    EXPECT_FLOAT_EQ (synth.getAttribute (ModulatorSynth::Gain), 0.6f);
    // The preset said true; the value held since addModule was false and wins.
    EXPECT_FALSE (synth.isBypassed());

    // A module without an entry is not touched.
    auto* otherModule = Processor::findProcessorWithId (p->getRootChain(), "Other");
    ASSERT_NE (otherModule, nullptr);
    EXPECT_FLOAT_EQ (otherModule->getAttribute (ModulatorSynth::Gain), initialGain);
}

TEST (ModuleStates, DescriptionsStoreOnlyWhatTheyListAndTheModuleHas)
{
    auto p = test::createProcessor();
    auto& synth = test::addGenerator<RecordingSynth> (*p, "Synth");
    using Data = ModuleStateManager::StoredModuleData;

    // A void argument leaves its list out of the object altogether, so the cases can tell a
    // missing list from one that is there but names nothing usable.
    auto description = [] (const juce::var& removedProperties, const juce::var& removedChildren)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("ID", "Synth");

        if (! removedProperties.isVoid())
            object->setProperty ("RemovedProperties", removedProperties);

        if (! removedChildren.isVoid())
            object->setProperty ("RemovedChildElements", removedChildren);

        return juce::var (object);
    };

    const auto state = synth.exportAsValueTree();
    // The last case removes this child and the counts below depend on it, so the test stops here
    // if the synth doesn't export one.
    ASSERT_TRUE (state.getChildWithName ("RoutingMatrix").isValid());

    // The module's own properties that an entry holds (paths of two parts);
    // listed names are also held where the module's children carry them.
    auto ownPaths = [] (const Data& data)
    {
        juce::StringArray paths;

        // "Processor:Gain" splits into two parts and is the module's own. A path with more parts
        // belongs to something nested and is left out of the comparison.
        for (const auto& nv : data.removedProperties)
            if (juce::StringArray::fromTokens (nv.name.toString(), ":", "").size() == 2)
                paths.add (nv.name.toString());

        return paths;
    };

    // One description and what is expected of it: the paths held for the module itself and the
    // number of child types that are taken out of its tree.
    struct Case
    {
        const char* name;
        juce::var data;
        juce::StringArray own;
        int numChildren;
    };

    const std::vector<Case> cases {
        { "a text: the id only", juce::var ("Synth"), {}, 0 },
        { "no lists", description ({}, {}), {}, 0 },
        { "the id listed", description (juce::Array<juce::var> { "ID" }, {}), {}, 0 },
        { "a missing child type", description ({}, juce::Array<juce::var> { "NoSuchChild", "" }), {}, 0 },
        { "a child and a property", description (juce::Array<juce::var> { "Gain", "ID" }, juce::Array<juce::var> { "RoutingMatrix" }), { "Processor:Gain" }, 1 },
    };

    for (const auto& c : cases)
    {
        // Built from the description and the live module together: names the module doesn't have,
        // such as "NoSuchChild", find nothing and are not held.
        const Data data (c.data, &synth);
        EXPECT_EQ (data.id, "Synth") << c.name;
        EXPECT_EQ (ownPaths (data), c.own) << c.name;
        EXPECT_EQ (data.removedChildren.size(), c.numChildren) << c.name;

        // Only cases that list no properties can expect an empty set in full. Where "ID" is
        // listed, entries may be held for the module's children, which ownPaths filters out above.
        if (c.data.isString() || c.name == std::string ("no lists") || c.name == std::string ("a missing child type"))
        {
            EXPECT_EQ (data.removedProperties.size(), 0) << c.name;
        }

        // Stripping takes away what is listed and never the module's id.
        auto stripped = state.createCopy();
        // Works on the tree in place, so each case strips its own copy and the exported state
        // stays whole for the next one.
        data.stripTree (stripped);
        EXPECT_EQ (stripped["ID"].toString(), "Synth") << c.name;
        // The gain goes only where the case holds a path of its own, which is the last one; in the
        // others it has to be still there.
        EXPECT_EQ (stripped.hasProperty ("Gain"), c.own.isEmpty()) << c.name;
        EXPECT_EQ (stripped.getChildWithName ("RoutingMatrix").isValid(), c.numChildren == 0) << c.name;
        // Compares the total as well, so that a child which nobody listed can't vanish unnoticed.
        // For the last case that is one child less than exported.
        EXPECT_EQ (stripped.getNumChildren(), state.getNumChildren() - c.numChildren) << c.name;
    }
}

TEST (ModuleStates, StoredValuesThatAreNoVoiceLimitStillGiveOne)
{
    auto p = test::createProcessor();
    auto& synth = test::addGenerator<RecordingSynth> (*p, "Synth");
    // The module has to be registered: without an entry the restore would skip it and the limits
    // below would prove nothing.
    p->getModuleStateManager().addModule ("Synth", &synth);

    // A damaged or crafted chunk may carry any number.
    for (auto value : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 1.0e300, -5.0, 1.0e9 })
    {
        auto state = synth.exportAsValueTree();
        // The values cover both infinities, NaN, one far beyond the range of an int, one below the
        // lower limit and one above the upper. In C++ converting a double to an int that can't
        // hold it is undefined, so the range has to be settled before the conversion.
        state.setProperty ("VoiceLimit", value, nullptr);

        juce::ValueTree modules ("Modules");
        modules.appendChild (state, nullptr);
        p->getModuleStateManager().restoreFromValueTree (modules);

        // Any result from 2 to 256 will do. The test doesn't ask which limit a given value ends
        // at, only that the synth is left with a usable one.
        EXPECT_GE (synth.getVoiceLimit(), 2) << value;
        EXPECT_LE (synth.getVoiceLimit(), 256) << value;
    }
}

//==============================================================================
TEST (MPEData, TheSwitchTravelsWithThePresetAndAMissingChildSwitchesItOff)
{
    // Two processors, so that the switch found on in the second can only have come through the
    // exported tree.
    auto a = test::createProcessor();
    auto b = test::createProcessor();
    auto& mpeA = a->getMidiControlAutomationHandler().getMPEData();
    auto& mpeB = b->getMidiControlAutomationHandler().getMPEData();

    MPEListener listener;
    mpeB.addListener (&listener);
    // Adding a listener calls it at once with the current state. This first false therefore opens
    // each list of calls compared below.
    EXPECT_EQ (listener.enabledCalls, (std::vector<bool> { false }));

    // Enabling twice asks for an all-notes-off both times but tells the
    // listeners once.
    mpeA.setEnabled (true);
    EXPECT_TRUE (a->isAllNotesOffPending());
    mpeA.setEnabled (true);

    const auto v = mpeA.exportAsValueTree();
    EXPECT_TRUE (v.hasType ("MPEData"));
    EXPECT_TRUE ((bool) v["Enabled"]);
    // No modulator was connected, so the tree carries the switch alone.
    EXPECT_EQ (v.getNumChildren(), 0);

    mpeB.restoreFromValueTree (v);
    // The restore finishes through the message loop; stateRestored marks its end, and only then
    // are the switch and the calls checked.
    ASSERT_TRUE (test::pumpUntil ([&] { return listener.restoredCalls == 1; }, 5000));
    EXPECT_TRUE (mpeB.isEnabled());
    EXPECT_EQ (listener.enabledCalls, (std::vector<bool> { false, true }));

    // A listener added while MPE is on starts in that state.
    MPEListener late;
    mpeB.addListener (&late);
    EXPECT_EQ (late.enabledCalls, (std::vector<bool> { true }));

    // A user preset without "MPEData" switches MPE off.
    juce::ValueTree preset ("Preset");
    // Nothing is pumped before the check: the reset for the missing child switches MPE off within
    // this call.
    b->getUserPresetHandler().processStateManagers (false, preset, "MPEData");
    EXPECT_FALSE (mpeB.isEnabled());

    mpeB.removeListener (&listener);
    mpeB.removeListener (&late);
}

// The stored tree is the caller's (a preset, the embedded one among them): a
// restore reads it and leaves it as it was, also where it names modulators.
TEST (MPEData, ARestoreLeavesTheStoredTreeAsItWas)
{
    auto p = test::createProcessor();
    auto& mpe = p->getMidiControlAutomationHandler().getMPEData();

    juce::ValueTree stored ("MPEData");
    stored.setProperty ("Enabled", true, nullptr);
    juce::ValueTree modulator ("Processor");
    // The child has an id but neither "Type" nor "Intensity", which is also how an export writes
    // it. Whatever a restore needs to add has to go into a copy.
    modulator.setProperty ("ID", "Slide", nullptr);
    stored.appendChild (modulator, nullptr);
    // A deep copy. Plain assignment would share the data, and the comparison at the end would hold
    // the tree against itself and pass whatever happened to it.
    const auto before = stored.createCopy();

    mpe.restoreFromValueTree (stored);
    // The switch comes on through the message loop, so the comparison has to wait for it; made
    // earlier, it could pass before the restore had touched anything.
    ASSERT_TRUE (test::pumpUntil ([&] { return mpe.isEnabled(); }, 10000));
    EXPECT_TRUE (stored.isEquivalentTo (before)) << stored.toXmlString();
}

TEST (MPEData, DisplayNamesDropMpeAndSplitWords)
{
    using MPE = MidiControllerAutomationHandler::MPEData;

    // "MPE" goes from the front or the end, and a lone "MPE" leaves an empty name. Words split
    // where a capital follows small letters, as in "GestureX"; the run of capitals in "XYPad"
    // stays together with what follows.
    const std::pair<const char*, const char*> cases[] = {
        { "MPEGlideAmount", "Glide Amount" },
        { "PressureMPE", "Pressure" },
        { "MPE", "" },
        { "GestureX", "Gesture X" },
        { "XYPad", "XYPad" },
    };

    for (const auto& [id, expected] : cases)
        EXPECT_EQ (MPE::getDisplayName (id), expected) << id;
}

} // namespace vantor

namespace vantor
{

//==============================================================================
// Every switch of MPE queues the two reset messages and asks for an
// all-notes-off, also when the value stays; the listeners hear a change
// once. The reset messages reach the next block's MIDI.
TEST (MPEData, EnablingResetsControllersEveryTimeButNotifiesOnce)
{
    auto p = test::createProcessor();
    auto& mpe = p->getMidiControlAutomationHandler().getMPEData();
    auto& keyboard = p->getKeyboardState();

    // The start-up restore of the switch leaves nothing for the host's first
    // block.
    EXPECT_EQ (keyboard.getNumQueuedMessages(), 0);

    MPEListener listener;
    mpe.addListener (&listener);

    for (int i = 0; i < 2; ++i)
    {
        // Clearing the request before each call shows that the second one, which changes nothing,
        // asks again and doesn't just find the first request still pending.
        p->cancelAllNotesOffPending();
        mpe.setEnabled (true);
        EXPECT_TRUE (p->isAllNotesOffPending()) << i;
    }

    // The first entry comes from addListener, the second from the first call of setEnabled; the
    // repeated call adds none.
    EXPECT_EQ (listener.enabledCalls, (std::vector<bool> { false, true }));

    juce::MidiBuffer empty;
    std::vector<std::vector<juce::uint8>> queued;

    // The iterated items only point into the MIDI buffer, so the bytes are copied out to be
    // compared after the loop.
    for (const auto m : keyboard.mergeQueuedMessages (empty, 64))
        queued.emplace_back (m.data, m.data + m.numBytes);

    // 0xb0 is a controller on the first channel, 0x4a is number 74 and 0x40 the value 64. The
    // bend's two data bytes give 0x40 * 128 + 0 = 8192, the middle of its 14 bits.
    const std::vector<juce::uint8> controller74 = { 0xb0, 0x4a, 0x40 }, centredBend = { 0xe0, 0x00, 0x40 };
    // Two switches, two messages each, in the order they were queued: four in all, with nothing
    // merged although the pairs are the same.
    EXPECT_EQ (queued, (std::vector<std::vector<juce::uint8>> { controller74, centredBend, controller74, centredBend }));

    // Through a block: a controller 74 mapping follows the reset.
    auto& synth = test::addGenerator<RecordingSynth> (*p, "Synth");
    auto& automation = p->getMidiControlAutomationHandler();
    // A range from 0 to 127 in steps of 1 passes the controller's value through unchanged, so the
    // reset's 64 can be read straight off the attribute.
    automation.beginLearning (&synth, ModulatorSynth::KillFadeTime, juce::NormalisableRange<double> (0.0, 127.0, 1.0));
    automation.completeLearning (74);

    p->prepareToPlay (44100.0, 64);
    // Switching off queues the same reset as switching on. This is the one that the block below
    // picks up.
    mpe.setEnabled (false);
    EXPECT_EQ (listener.enabledCalls, (std::vector<bool> { false, true, false }));

    test::HostBlock block (64);
    // One block takes the queued messages through the mapping and answers the all-notes-off
    // request, which is why both are found cleared afterwards.
    p->processBlock (block.audio, block.midi);
    EXPECT_FLOAT_EQ (synth.getAttribute (ModulatorSynth::KillFadeTime), 64.0f);
    EXPECT_EQ (keyboard.getNumQueuedMessages(), 0);
    EXPECT_FALSE (p->isAllNotesOffPending());

    mpe.removeListener (&listener);
}

TEST (MPEData, ConnectionsChangeOnceAndClearingResynchronisesEveryModulator)
{
    auto p = test::createProcessor();
    auto& mpe = p->getMidiControlAutomationHandler().getMPEData();
    const auto mods = addModulators (*p, { "MPEGlide", "PressureMPE" });
    auto& glide = *mods[0];
    auto& pressure = *mods[1];

    MPEListener listener;
    mpe.addListener (&listener);

    // Connecting twice changes nothing the second time.
    for (int i = 0; i < 2; ++i)
        mpe.addConnection (&glide);

    EXPECT_EQ (mpe.getNumConnections(), 1);
    // Checked before any pumping: the modulator hears of its own connection within addConnection,
    // while the other listener has to wait for the message loop.
    EXPECT_EQ (glide.ownCalls, (std::vector<bool> { true }));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! listener.connectionCalls.empty(); }));
    // The condition never holds, so this just pumps for the whole 100 ms and gives a wrongly sent
    // second notification time to arrive.
    test::pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (listener.connectionCalls, (std::vector<bool> { true }));
    // The names come back in their display form, "Pressure" for "PressureMPE". The connected one
    // is missing from the list.
    EXPECT_EQ (mpe.getUnconnectedModulatorIds (true), juce::StringArray ("Pressure"));

    // Disconnecting one that is not connected only refreshes the lists.
    mpe.removeConnection (&pressure);
    // The listener hears of the list within the call, and the modulator itself hears nothing
    // because its state didn't change.
    EXPECT_EQ (listener.listChangedCalls, 1);
    EXPECT_TRUE (pressure.ownCalls.empty());

    // Clearing bypasses the connected one and resynchronises every MPE
    // modulator of the tree.
    mpe.clearConnections();
    EXPECT_EQ (mpe.getNumConnections(), 0);
    // Only the modulator that lost its connection is bypassed. The other one was never connected,
    // so it keeps its state but still gets the resynchronisation.
    EXPECT_TRUE (glide.isBypassed());
    EXPECT_FALSE (pressure.isBypassed());
    EXPECT_EQ (glide.numResyncs, 1);
    EXPECT_EQ (pressure.numResyncs, 1);

    mpe.removeListener (&listener);
}

// A deleted MPE modulator leaves the connections and its listeners hear it
// disconnected; a deleted module of another kind changes nothing. The MPE
// preset of tools/data: "Press" in the sine's gain chain, connected.
TEST (MPEData, ADeletedModulatorLeavesTheConnections)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-mod-mpe.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

    auto p = test::createProcessorWithPreset ([&] (juce::ValueTree& v) { v = preset; });
    auto& mpe = p->getMidiControlAutomationHandler().getMPEData();
    // The preset's connection is made through the message loop after creation. The test needs it
    // in place, or the deletion below would have nothing to disconnect.
    ASSERT_TRUE (test::pumpUntil ([&] { return mpe.getNumConnections() == 1; })) << "the preset's MPE connection";

    auto* press = Processor::findProcessorWithId (p->getRootChain(), "Press");
    ASSERT_NE (press, nullptr);
    // The modulator has to be removed through the chain that holds it, so the parent is taken as a
    // Chain first.
    auto* gain = dynamic_cast<Chain*> (press->getParentProcessor (false));
    ASSERT_NE (gain, nullptr);

    MPEListener listener;
    mpe.addListener (&listener);

    auto& synth = test::addGenerator<RecordingSynth> (*p, "Other");
    // The synth is deleted here and its reference must not be used again. It was never an MPE
    // connection, so after a while of pumping the count is still 1 and no call has come.
    p->getRootChain()->getHandler()->remove (&synth, true);
    test::pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (mpe.getNumConnections(), 1);
    EXPECT_TRUE (listener.connectionCalls.empty());

    // From here on the pointer to the modulator is dangling; the checks below ask only the MPE
    // data and the listener.
    gain->getHandler()->remove (press, true);
    EXPECT_TRUE (test::pumpUntil ([&] { return ! listener.connectionCalls.empty(); }))
        << "the listeners hearing of the deleted modulator";
    // A single false: the deletion is told once, as a disconnection.
    EXPECT_EQ (listener.connectionCalls, (std::vector<bool> { false }));
    EXPECT_EQ (mpe.getNumConnections(), 0);

    mpe.removeListener (&listener);
}

// Export and restore keep the switch and the connections; each restored
// modulator gets "Intensity" 1.0 and its own settings.
TEST (MPEData, ExportAndRestoreKeepTheSwitchAndTheConnections)
{
    auto a = test::createProcessor();
    auto& mpeA = a->getMidiControlAutomationHandler().getMPEData();
    const auto modsA = addModulators (*a, { "Slide", "Lift", "Stroke" });
    // Differs from the default 0, so that finding 7 in the second processor shows the setting
    // travelled with the connection.
    modsA[2]->smoothing = 7;

    mpeA.setEnabled (true);
    // Connected in the opposite order to the modules in the tree, so that the checks can tell the
    // order of connections from the order of modules.
    mpeA.addConnection (modsA[2]);
    mpeA.addConnection (modsA[0]);

    const auto v = mpeA.exportAsValueTree();
    ASSERT_EQ (v.getNumChildren(), 2);
    EXPECT_EQ (v.getChild (0)["ID"].toString(), "Stroke");
    // The type and the intensity are left out although the modulator's own export wrote both, the
    // latter as 0.5. The restore fills them in again.
    EXPECT_FALSE (v.getChild (0).hasProperty ("Type"));
    EXPECT_FALSE (v.getChild (0).hasProperty ("Intensity"));
    EXPECT_EQ (v.getChild (0).getNumChildren(), 0);

    auto b = test::createProcessor();
    auto& mpeB = b->getMidiControlAutomationHandler().getMPEData();
    // The same ids in a fresh processor: a connection is stored by id, so the restore finds its
    // modulators by name here.
    const auto modsB = addModulators (*b, { "Slide", "Lift", "Stroke" });

    MPEListener listener;
    mpeB.addListener (&listener);
    mpeB.restoreFromValueTree (v);
    ASSERT_TRUE (test::pumpUntil ([&] { return listener.restoredCalls == 1; }, 10000));

    EXPECT_TRUE (mpeB.isEnabled());
    ASSERT_EQ (mpeB.getNumConnections(), 2);
    // Stroke first and then Slide, as they were connected in the first processor.
    EXPECT_EQ (mpeB.getConnection (0), modsB[2]);
    EXPECT_EQ (mpeB.getConnection (1), modsB[0]);
    EXPECT_EQ (modsB[2]->smoothing, 7);

    for (auto* m : { modsB[2], modsB[0] })
    {
        // Restored exactly once each; a second pass would overwrite settings without showing in
        // the final values.
        ASSERT_EQ (m->restoredFrom.size(), 1u) << m->getId();
        EXPECT_EQ ((double) m->restoredFrom[0]["Intensity"], 1.0);
        EXPECT_EQ (m->restoredFrom[0]["Type"].toString(), "MPEModulator");
    }

    // "Lift" was not connected when the tree was saved, so the restore leaves it alone.
    EXPECT_TRUE (modsB[1]->restoredFrom.empty());
    // Exporting again gives the same tree, so the filled-in type and intensity don't leak into
    // what is stored.
    EXPECT_TRUE (mpeB.exportAsValueTree().isEquivalentTo (v));

    mpeB.removeListener (&listener);
}

//==============================================================================
// Tree changes sent before the message thread runs collapse into the last;
// a listener gone meanwhile is skipped, one that removes itself is called.
TEST (ProcessorChanges, TheLastOfSeveralPendingChangesIsDelivered)
{
    auto p = test::createProcessor();
    auto& handler = p->getProcessorChangeHandler();
    auto* root = p->getRootChain();
    auto& synth = test::addGenerator<RecordingSynth> (*p, "Synth");

    TreeChangeListener first, second;
    auto gone = std::make_unique<TreeChangeListener>();
    handler.addProcessorChangeListener (&first);
    handler.addProcessorChangeListener (gone.get());
    handler.addProcessorChangeListener (&second);
    // Deleted while still registered and before any change is sent: the handler has to skip it and
    // still reach the others.
    gone.reset();

    // Takes itself off the list in the middle of the delivery, which must neither skip the second
    // listener nor call this one again later.
    first.onChange = [&] { handler.removeProcessorChangeListener (&first); };

    // Sent from another thread, so that neither change can be delivered on the spot. Joining
    // before the pumping starts makes sure that both are pending by then.
    std::thread sender ([&]
    {
        handler.sendChange (&synth, MainController::ProcessorChangeHandler::ModulesAdded);
        handler.sendChange (root, MainController::ProcessorChangeHandler::TreeRebuilt);
    });
    sender.join();

    ASSERT_TRUE (test::pumpUntil ([&] { return ! second.changes.empty(); }));
    // Goes on pumping after the first delivery, so that the older change would show up as a second
    // entry if it were still sent.
    test::pumpUntil ([] { return false; }, 100);

    // The 3 is the value of TreeRebuilt, the change sent last; the one for the added module never
    // arrives.
    const std::vector<std::pair<Processor*, int>> expected = { { root, 3 } };
    EXPECT_EQ (first.changes, expected);
    EXPECT_EQ (second.changes, expected);

    // Synchronous on the message thread: delivered at once.
    handler.sendChange (&synth, MainController::ProcessorChangeHandler::ModulesAdded, true);
    EXPECT_EQ (second.changes.back(), std::make_pair (static_cast<Processor*> (&synth), 2));
    // Still one entry: this listener removed itself during the first delivery and didn't hear of
    // the second.
    EXPECT_EQ (first.changes.size(), 1u);

    handler.removeProcessorChangeListener (&second);
}

} // namespace vantor
