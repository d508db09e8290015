// The script object "UserPresetHandler" on the front interface of an
// instrument built as the plug-in builds it (the engine's sine of
// tools/data/test-custom-automation.json and a knob "K" on its "Gain"), in a
// fresh home folder: its methods,
// the load and save callbacks, preset preprocessing, the custom data model,
// the saved components and the custom automation slots with their attached
// callbacks and undoable updates.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/presets/ScriptUserPresetHandler.h"
#include "scripting/presets/UserPresetFiles.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

using Presets = MainController::UserPresetHandler;

// The engine's sine of tools/data/test-custom-automation.json with an
// interface of one knob on its gain in place of that preset's script.
std::unique_ptr<FrontendProcessor> createSineInstrument()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-custom-automation.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    std::function<void (juce::ValueTree)> edit = [&] (juce::ValueTree v)
    {
        if (v["ID"].toString() == "Interface")
            v.setProperty ("Script", "Content.makeFrontInterface(900, 600);\n"
                                     "const var K = Content.addKnob(\"K\", 0, 0);\n"
                                     "K.set(\"processorId\", \"Sine\");\n"
                                     "K.set(\"parameterId\", \"Gain\");\n"
                                     "function onNoteOn() {}\nfunction onNoteOff() {}\nfunction onController() {}\n"
                                     "function onTimer() {}\nfunction onControl(number, value) {}\n",
                           nullptr);

        for (auto c : v)
            edit (c);
    };

    edit (preset);
    return createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
}

struct LoadCounter : public Presets::Listener
{
    void presetLoaded (const juce::File&) override { ++loads; }
    void presetListChanged() override {}

    std::atomic<int> loads { 0 };
};

class ScriptUserPresets : public ::testing::Test
{
protected:
    ScriptUserPresets()
    {
        p = createSineInstrument();
        front = p->findInterfaceScriptProcessor();
        presets().getPresetRootFolder().createDirectory();
        presets().addListener (&counter);
        if (front != nullptr)
            handler = makeHandler ("UPH");
    }

    ~ScriptUserPresets() override
    {
        presets().removeListener (&counter);
        handler = nullptr;
        second = nullptr;
    }

    Presets& presets() { return p->getUserPresetHandler(); }

    ScriptUserPresetHandler::Ptr makeHandler (const char* name)
    {
        ScriptUserPresetHandler::Ptr h (new ScriptUserPresetHandler (front));
        front->getEngine()->getRootObject()->setProperty (name, juce::var (h.get()));
        return h;
    }

    // Runs script code on this (the message) thread under the script lock.
    juce::var eval (const juce::String& code)
    {
        const LockHelpers::ScopedCheckedLock sl (p.get(), LockHelpers::Type::ScriptLock);

        try
        {
            return front->getEngine()->evaluate (code);
        }
        catch (const juce::String& s)
        {
            ADD_FAILURE() << "script error: " << s << " in " << code;
            return {};
        }
    }

    void run (const juce::String& code)
    {
        const LockHelpers::ScopedCheckedLock sl (p.get(), LockHelpers::Type::ScriptLock);
        const auto r = front->getEngine()->executeCode (code, false, {});
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage() << " in " << code;
    }

    bool waitForScript (const juce::String& condition, int timeoutMs = 10000)
    {
        return pumpUntil ([&] { return (bool) eval (condition); }, timeoutMs);
    }

    void runFirstBlock()
    {
        p->prepareToPlay (48000.0, 512);
        processBlock();
    }

    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
    }

    // Loads a tree and waits for the listeners to hear of it.
    bool loadAndWait (const juce::ValueTree& tree, const juce::File& file)
    {
        const int before = counter.loads.load();
        presets().loadUserPresetFromValueTree (tree, presets().getCurrentlyLoadedFile(), file, false);
        return pumpUntil ([&]
        {
            processBlock();
            return counter.loads.load() > before;
        }, 10000);
    }

    ScriptingApi::Content::ScriptComponent& knob() { return *front->getScriptingContent()->getComponentWithName ("K"); }

    FreshMachine machine;
    std::unique_ptr<FrontendProcessor> p;
    JavascriptMidiProcessor* front = nullptr;
    LoadCounter counter;
    ScriptUserPresetHandler::Ptr handler, second;
};

juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

} // namespace

//==============================================================================
TEST_F (ScriptUserPresets, MethodsVersionsAndLoadFlags)
{
    ASSERT_NE (front, nullptr);

    // The factory makes a new object bound to the calling script.
    EXPECT_EQ (eval ("Engine.createUserPresetHandler() != undefined"), juce::var (true));
    EXPECT_EQ (eval ("Engine.createUserPresetHandler() != Engine.createUserPresetHandler()"), juce::var (true));
    EXPECT_EQ (handler->getObjectName().toString(), "UserPresetHandler");
    EXPECT_EQ (handler->getNumChildren(), 2);

    // 22 methods; within each argument count in registration order.
    const std::pair<const char*, int> methods[] = {
        { "isOldVersion", 1 }, { "isInternalPresetLoad", 0 }, { "isCurrentlyLoadingPreset", 0 }, { "setPostCallback", 1 },
        { "setPostSaveCallback", 1 }, { "setPreCallback", 1 }, { "setEnableUserPresetPreprocessing", 2 },
        { "setCustomAutomation", 1 }, { "setUseCustomUserPresetModel", 3 }, { "attachAutomationCallback", 3 },
        { "clearAttachedCallbacks", 0 }, { "getAutomationIndex", 1 }, { "setAutomationValue", 2 },
        { "updateAutomationValues", 3 }, { "updateSaveInPresetComponents", 1 }, { "updateConnectedComponentsFromModuleState", 0 },
        { "setUseUndoForPresetLoading", 1 }, { "createObjectForSaveInPresetComponents", 0 }, { "createObjectForAutomationValues", 0 },
        { "getSecondsSinceLastPresetLoad", 0 }, { "resetToDefaultUserPreset", 0 }, { "runTest", 0 },
    };

    juce::Array<juce::Identifier> names;
    handler->getAllFunctionNames (names);
    EXPECT_EQ (names.size(), 22);
    int lastIndex[5] = { -1, -1, -1, -1, -1 };

    for (const auto& [name, numArgs] : methods)
    {
        int index = -1, count = -1;
        ASSERT_TRUE (handler->getIndexAndNumArgsForFunction (name, index, count)) << name;
        EXPECT_EQ (count, numArgs) << name;
        EXPECT_GT (index, lastIndex[numArgs]) << name;
        lastIndex[numArgs] = index;
    }

    const std::pair<const char*, bool> versions[] = {
        { "1.0.0", true }, { "1.1", true }, { "", true }, { "1.0.1", false }, { "v1.0.1", false }, { "2.0.0", false },
    };

    for (const auto& [text, old] : versions)
        EXPECT_EQ (eval ("UPH.isOldVersion(\"" + juce::String (text) + "\")"), juce::var (old)) << text;

    // Outside any load; the seconds count from the handler's construction
    // before the first load; no default preset: nothing happens.
    EXPECT_EQ (eval ("UPH.isInternalPresetLoad()"), juce::var (false));
    EXPECT_EQ (eval ("UPH.isCurrentlyLoadingPreset()"), juce::var (false));
    const auto seconds = (double) eval ("UPH.getSecondsSinceLastPresetLoad()");
    EXPECT_GE (seconds, 0.0);
    EXPECT_LT (seconds, 600.0);
    run ("UPH.resetToDefaultUserPreset();");
    EXPECT_EQ (counter.loads.load(), 0);

    // Inside a host-state restore the pre-load callback sees the internal
    // flag and an empty File object.
    run ("var preArg = \"none\"; var internal = false;"
         "UPH.setPreCallback(function(f) { preArg = f.toString(0); internal = UPH.isInternalPresetLoad(); });");
    juce::MemoryBlock state;
    p->getStateInformation (state);
    p->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (eval ("internal"), juce::var (true));
    EXPECT_EQ (eval ("preArg").toString(), juce::File().getFullPathName());
    EXPECT_EQ (eval ("UPH.isInternalPresetLoad()"), juce::var (false));
}

TEST_F (ScriptUserPresets, LoadAndSaveCallbacks)
{
    ASSERT_NE (front, nullptr);
    runFirstBlock();
    const auto file = presets().getPresetRootFolder().getChildFile ("One.preset");
    ASSERT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), file, false));
    const auto tree = UserPresetFiles::createPresetTree (p->getRootChain());

    // The pre-load callback gets a File object without preprocessing; the
    // post-load callback runs later on the script thread with the file.
    run ("var pre = \"\"; var post = []; var saved = [];"
         "UPH.setPreCallback(function(f) { pre = f.toString(3); });"
         "UPH.setPostCallback(function(f) { post.push(f == undefined ? \"undefined\" : f.toString(3)); });"
         "UPH.setPostSaveCallback(function(f) { saved.push(f.toString(3)); });");

    ASSERT_TRUE (loadAndWait (tree, file));
    EXPECT_EQ (eval ("pre").toString(), "One.preset");
    ASSERT_TRUE (waitForScript ("post.length == 1"));
    EXPECT_EQ (eval ("post[0]").toString(), "One.preset");

    // A file that does not exist: undefined.
    ASSERT_TRUE (loadAndWait (tree, presets().getPresetRootFolder().getChildFile ("Missing.preset")));
    ASSERT_TRUE (waitForScript ("post.length == 2"));
    EXPECT_EQ (eval ("post[1]").toString(), "undefined");

    // A save: the post-save callback later with the saved file.
    const auto other = presets().getPresetRootFolder().getChildFile ("Two.preset");
    ASSERT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), other, true));
    ASSERT_TRUE (waitForScript ("saved.length == 1"));
    EXPECT_EQ (eval ("saved[0]").toString(), "Two.preset");

    // A second function replaces the first, a number removes it.
    run ("var first = 0; var secondCalls = 0;"
         "UPH.setPostCallback(function(f) { first++; });"
         "UPH.setPostCallback(function(f) { secondCalls++; });");
    ASSERT_TRUE (loadAndWait (tree, file));
    ASSERT_TRUE (waitForScript ("secondCalls == 1"));
    run ("UPH.setPostCallback(5);");
    ASSERT_TRUE (loadAndWait (tree, file));
    pumpFor (200);
    EXPECT_EQ (eval ("first + \":\" + secondCalls").toString(), "0:1");

    // A recompiled script leaves no callback behind: the tree comes back
    // unchanged and nothing is called.
    run ("UPH.setEnableUserPresetPreprocessing(true, false);"
         "UPH.setPreCallback(function(obj) { obj.Content = 5; });");
    EXPECT_EQ (handler->preparePresetTree (tree, file).getChildWithName ("Content").getNumChildren(), 0);
    ASSERT_TRUE (compileAndWait (*front).r.wasOk());
    const auto unchanged = handler->preparePresetTree (tree, file);
    EXPECT_TRUE (unchanged.isEquivalentTo (tree));
}

TEST_F (ScriptUserPresets, PreprocessingTurnsPresetsIntoObjectsAndBack)
{
    ASSERT_NE (front, nullptr);

    const auto preset = juce::ValueTree::fromXml (R"(<Preset Version="1.0.1">
        <MidiAutomation/>
        <Content Processor="Interface">
          <Control type="ScriptSlider" id="K" value="0.5"/>
          <Control type="ScriptLabel" id="L" value="JSON[1, 2]"/>
          <Control type="ScriptSliderPack" id="SP" value="0" data=""/>
          <Control type="ScriptTable" id="T" value="0" data=""/>
          <Control type="ScriptLabel" id="B" value="JSON{bad"/>
        </Content>
        <Modules><Module ID="Sine" Gain="0.5"/></Modules>
        <Extra A="1"/>
      </Preset>)");
    ASSERT_TRUE (preset.isValid());

    // Fill the complex-data texts in their stored forms.
    auto content = preset.getChildWithName ("Content");
    content.getChild (2).setProperty ("data", SliderPackData::arrayToBase64 (json ("[0.25, 0.5, 0.75]")), nullptr);
    content.getChild (3).setProperty ("data", Table::convertArrayToText (json ("[[0, 0, 0.5], [1, 1, 0.5]]")), nullptr);

    // No-op callback without unpacking: the same tree, with "Modules",
    // "MidiAutomation" and "MPEData" last in that order (the missing one
    // added empty).
    run ("var seen; UPH.setEnableUserPresetPreprocessing(true, false);"
         "UPH.setPreCallback(function(obj) { seen = obj; });");
    auto loaded = handler->preparePresetTree (preset, {});
    ASSERT_EQ (loaded.getNumChildren(), 5);
    EXPECT_EQ (loaded.getChild (0).getType().toString(), "Content");
    EXPECT_EQ (loaded.getChild (1).getType().toString(), "Extra");
    EXPECT_EQ (loaded.getChild (2).getType().toString(), "Modules");
    EXPECT_EQ (loaded.getChild (3).getType().toString(), "MidiAutomation");
    EXPECT_EQ (loaded.getChild (4).getType().toString(), "MPEData");
    EXPECT_TRUE (loaded.getChildWithName ("Content").isEquivalentTo (content));
    EXPECT_EQ (loaded.getChildWithName ("Modules").getChild (0)["Gain"].toString(), "0.5");
    EXPECT_EQ (eval ("seen.version").toString(), "1.0.1");
    EXPECT_EQ (eval ("seen.Content[1].value").toString(), "JSON[1, 2]");
    EXPECT_EQ (eval ("typeof seen.Content[2].data").toString(), "string");

    // With unpacking: values and complex data as script values, written
    // back in their text forms; edits take effect.
    run ("UPH.setEnableUserPresetPreprocessing(true, true);"
         "UPH.setPreCallback(function(obj) { seen = obj; obj.Content[0].value = 0.25; obj.Content[2].data[1] = 1.0; });");
    loaded = handler->preparePresetTree (preset, {});
    EXPECT_EQ (eval ("seen.Content[1].value.length"), juce::var (2));
    EXPECT_EQ ((double) eval ("seen.Content[3].data[1][0]"), 1.0);
    EXPECT_EQ ((double) eval ("seen.Content[3].data[1][1]"), 1.0);
    EXPECT_EQ (eval ("seen.Content[3].data[0].length"), juce::var (3));
    EXPECT_EQ (eval ("seen.Content[4].value == undefined"), juce::var (true));
    const auto out = loaded.getChildWithName ("Content");
    EXPECT_EQ ((double) out.getChild (0)["value"], 0.25);
    EXPECT_TRUE (out.getChild (1)["value"].toString().startsWith ("JSON"));
    EXPECT_EQ (juce::JSON::parse (out.getChild (1)["value"].toString().substring (4)).size(), 2);
    const auto pack = SliderPackData::base64ToArray (out.getChild (2)["data"].toString());
    ASSERT_EQ (pack.size(), 3);
    EXPECT_FLOAT_EQ ((float) pack[1], 1.0f);
    EXPECT_EQ (Table::convertTextToArray (out.getChild (3)["data"].toString()).size(), 2);
    EXPECT_TRUE (out.getChild (4)["value"].isVoid() || out.getChild (4)["value"].isUndefined());

    // "Content" set to something that is no list loads no component state.
    run ("UPH.setPreCallback(function(obj) { obj.Content = 5; });");
    EXPECT_EQ (handler->preparePresetTree (preset, {}).getChildWithName ("Content").getNumChildren(), 0);

    // A host state: "InterfaceData" / "Content", "0.0.0" without a version;
    // a user preset without one gives "".
    juce::ValueTree host ("ControlData");
    juce::ValueTree interfaceData ("InterfaceData");
    interfaceData.appendChild (content.createCopy(), nullptr);
    host.appendChild (interfaceData, nullptr);
    run ("UPH.setPreCallback(function(obj) { seen = obj; });");
    handler->preparePresetTree (host, {});
    EXPECT_EQ (eval ("seen.version").toString(), "0.0.0");
    EXPECT_EQ (eval ("seen.Content.length"), juce::var (5));
    handler->preparePresetTree (juce::ValueTree ("Preset"), {});
    EXPECT_EQ (eval ("seen.version").toString(), "");

    // An object that holds itself is refused: the tree loads as it came.
    // (Kept in a variable, so that the engine's end empties the cycle.)
    run ("UPH.setPreCallback(function(obj) { seen = obj; obj.Modules.self = obj; });");
    EXPECT_TRUE (handler->preparePresetTree (preset, {}).isEquivalentTo (preset));
}

TEST_F (ScriptUserPresets, CustomDataModelAndSavedComponents)
{
    ASSERT_NE (front, nullptr);

    // Saved components: one, none, two; each result restores the values.
    knob().setValue (0.5);
    EXPECT_EQ (juce::JSON::toString (eval ("UPH.createObjectForSaveInPresetComponents()"), true),
               R"({"Control": {"id": "K", "value": 0.5}})");
    run ("const var one = UPH.createObjectForSaveInPresetComponents();");
    knob().setValue (0.1);
    run ("UPH.updateSaveInPresetComponents(one);");
    EXPECT_DOUBLE_EQ (knob().getValueAsDouble(), 0.5);

    knob().setValue (0.0);

    // A knob connected to the sine's "Gain" takes the attribute's value.
    auto* sine = Processor::findProcessorWithId (p->getRootChain(), "Sine");
    ASSERT_NE (sine, nullptr);
    sine->setAttribute (sine->getParameterIndexForIdentifier ("Gain"), 0.75f, dispatch::dontSendNotification);
    run ("UPH.updateConnectedComponentsFromModuleState();");
    EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), sine->getAttribute (sine->getParameterIndexForIdentifier ("Gain")));

    run ("Content.getComponent(\"K\").set(\"saveInPreset\", false);");
    EXPECT_EQ (juce::JSON::toString (eval ("UPH.createObjectForSaveInPresetComponents()"), true), "{}");
    run ("Content.getComponent(\"K\").set(\"saveInPreset\", true);");

    // The custom model: a save callback that is no function does nothing.
    run ("var loads = 0; var loadedValue = -1; var loadingThen = false;"
         "UPH.setUseCustomUserPresetModel(function(obj) {}, 5, true);");
    EXPECT_FALSE (presets().isUsingCustomDataModel());
    EXPECT_EQ (presets().getCustomStateManager(), nullptr);
    run ("UPH.runTest();");

    second = makeHandler ("UPH2");
    run ("var secondSaves = 0; var secondLoads = 0; var names = [];"
         "UPH.setUseCustomUserPresetModel(function(obj) { loads++; loadedValue = obj.level; loadingThen = UPH.isCurrentlyLoadingPreset(); },"
         "  function(name) { names.push(name); return { level: 0.25 }; }, true);"
         "UPH2.setUseCustomUserPresetModel(function(obj) { secondLoads++; },"
         "  function(name) { secondSaves++; return { level: 0.75 }; }, true);");
    ASSERT_TRUE (presets().isUsingCustomDataModel());

    // runTest: save, load, save with "test_save".
    run ("UPH.runTest();");
    EXPECT_EQ (juce::JSON::toString (eval ("names"), true), R"(["test_save", "test_save"])");
    EXPECT_EQ (eval ("loads"), juce::var (1));
    EXPECT_EQ (eval ("loadedValue"), juce::var (0.25));

    // A saved preset holds the first returned object; both objects hear the
    // load, the first once, inside the load on the loading thread.
    run ("loads = 0; secondLoads = 0;");
    const auto tree = UserPresetFiles::createPresetTree (p->getRootChain());
    ASSERT_TRUE (tree.getChildWithName ("CustomJSON").isValid());
    EXPECT_EQ (tree.getChildWithName ("CustomJSON")["level"].toString(), "0.25");
    EXPECT_FALSE (tree.getChildWithName ("Content").isValid());
    runFirstBlock();
    ASSERT_TRUE (loadAndWait (tree, {}));
    EXPECT_EQ (eval ("loads"), juce::var (1));
    EXPECT_EQ (eval ("secondLoads"), juce::var (1));
    EXPECT_EQ (eval ("loadingThen"), juce::var (true));
    EXPECT_EQ (eval ("UPH.isCurrentlyLoadingPreset()"), juce::var (false));

    // Persistent: the host chunk brings the object back; not persistent: not.
    for (const bool persistent : { true, false })
    {
        run ("loads = 0; loadedValue = -1;");
        presets().enableCustomDataModel (persistent);
        juce::MemoryBlock state;
        p->getStateInformation (state);
        p->setStateInformation (state.getData(), (int) state.getSize());
        pumpFor (50);
        EXPECT_EQ ((int) eval ("loads"), persistent ? 1 : 0) << persistent;
        EXPECT_EQ ((double) eval ("loadedValue"), persistent ? 0.25 : -1.0) << persistent;
    }
}

TEST_F (ScriptUserPresets, CustomAutomationSlots)
{
    ASSERT_NE (front, nullptr);
    const juce::String slots = R"([{"ID": "A", "min": 0, "max": 1, "connections": [{"processorId": "Sine", "parameterId": "Gain"}]},
                                   {"ID": "B", "min": 0, "max": 10},
                                   {"ID": "Bad", "connections": [{"processorId": "Nowhere", "parameterId": "Gain"}]}])";

    // Before the custom model: nothing.
    run ("UPH.setCustomAutomation(" + slots + ");");
    EXPECT_EQ (eval ("UPH.getAutomationIndex(\"A\")"), juce::var (-1));
    EXPECT_EQ (eval ("UPH.createObjectForAutomationValues().length"), juce::var (0));
    EXPECT_EQ (eval ("UPH.setAutomationValue(0, 0.5)"), juce::var (false));

    run ("UPH.setUseCustomUserPresetModel(function(obj) {}, function(n) { return {}; }, false);"
         "UPH.setCustomAutomation(" + slots + ");");
    ASSERT_EQ (presets().getNumCustomAutomationData(), 3);
    EXPECT_EQ (eval ("UPH.getAutomationIndex(\"B\")"), juce::var (1));
    EXPECT_EQ (eval ("UPH.getAutomationIndex(\"b\")"), juce::var (-1));
    EXPECT_TRUE (presets().findCustomAutomation (2)->getLastResult().failed());

    auto* sine = Processor::findProcessorWithId (p->getRootChain(), "Sine");
    ASSERT_NE (sine, nullptr);
    const int gain = sine->getParameterIndexForIdentifier ("Gain");

    // setAutomationValue: in range only, with a synchronous message.
    run ("var syncCalls = []; UPH.attachAutomationCallback(\"A\", function(i, v) { syncCalls.push(i + \":\" + v); }, SyncNotification);");
    EXPECT_EQ (eval ("UPH.setAutomationValue(-1, 0.5)"), juce::var (false));
    EXPECT_EQ (eval ("UPH.setAutomationValue(3, 0.5)"), juce::var (false));
    EXPECT_EQ (eval ("UPH.setAutomationValue(0, 0.5)"), juce::var (true));
    EXPECT_FLOAT_EQ (sine->getAttribute (gain), 0.5f);
    EXPECT_EQ (juce::JSON::toString (eval ("syncCalls"), true), R"(["0:0.5"])");

    // A list in reverse slot order is applied in slot order and the
    // script's array ends sorted; NaN stores 0.
    run ("var order = []; UPH.attachAutomationCallback(\"B\", function(i, v) { order.push(\"B\"); }, SyncNotification);"
         "UPH.attachAutomationCallback(\"A\", function(i, v) { order.push(\"A\"); }, SyncNotification);"
         "var list = [{\"id\": \"B\", \"value\": 5}, {\"id\": \"nope\", \"value\": 3}, {\"id\": \"A\", \"value\": 0.25}];"
         "UPH.updateAutomationValues(list, SyncNotification, false);");
    EXPECT_EQ (juce::JSON::toString (eval ("order"), true), R"(["A", "B"])");
    EXPECT_EQ (eval ("list[2].id").toString(), "B");
    EXPECT_FLOAT_EQ (sine->getAttribute (gain), 0.25f);

    // Without a message: stored, no connection driven.
    run ("UPH.updateAutomationValues([{\"id\": \"A\", \"value\": 0.8}, {\"id\": \"B\", \"value\": Math.sqrt(-1)}], false, false);");
    EXPECT_FLOAT_EQ (sine->getAttribute (gain), 0.25f);
    const auto values = eval ("UPH.createObjectForAutomationValues()");
    ASSERT_EQ (values.size(), 3);
    EXPECT_EQ (values[0]["id"].toString(), "A");
    EXPECT_FLOAT_EQ ((float) values[0]["value"], 0.8f);
    EXPECT_EQ (values[1]["id"].toString(), "B");
    EXPECT_EQ ((double) values[1]["value"], 0.0);
    EXPECT_EQ (values[2]["id"].toString(), "Bad");

    // 0: every slot takes its first connection's value.
    run ("UPH.updateAutomationValues(0, false, false);");
    EXPECT_FLOAT_EQ (presets().findCustomAutomation (0)->getLastValue(), 0.25f);

    // Undo restores exactly the named slots; the script's later edits of
    // its array leave redo as it was.
    run ("UPH.updateAutomationValues([{\"id\": \"B\", \"value\": 2}], false, false);");
    run ("var undoList = [{\"id\": \"A\", \"value\": 0.5}, {\"id\": \"zzz\", \"value\": 1}];"
         "UPH.updateAutomationValues(undoList, SyncNotification, true);"
         "undoList[0].value = 0.9;");
    EXPECT_FLOAT_EQ (presets().findCustomAutomation (0)->getLastValue(), 0.5f);
    auto* undo = p->getControlUndoManager();
    ASSERT_TRUE (undo->undo());
    EXPECT_FLOAT_EQ (presets().findCustomAutomation (0)->getLastValue(), 0.25f);
    EXPECT_FLOAT_EQ (presets().findCustomAutomation (1)->getLastValue(), 2.0f);
    ASSERT_TRUE (undo->redo());
    EXPECT_FLOAT_EQ (presets().findCustomAutomation (0)->getLastValue(), 0.5f);

    // An action that outlives its object does nothing.
    {
        second = makeHandler ("UPH2");
        AutomationValueUndoAction action (second.get(), json (R"([{"id": "A", "value": 0.1}])"), dispatch::sendNotificationSync);
        front->getEngine()->getRootObject()->removeProperty ("UPH2");
        second = nullptr;
        EXPECT_FALSE (action.perform());
        EXPECT_FALSE (action.undo());
    }

    // Attached callbacks: removed with 0, replaced by a second attach,
    // all gone with clearAttachedCallbacks.
    EXPECT_EQ (handler->getNumAttachedCallbacks(), 2);
    run ("UPH.attachAutomationCallback(\"A\", 0, false);");
    EXPECT_EQ (handler->getNumAttachedCallbacks(), 1);
    run ("UPH.attachAutomationCallback(\"unknown\", function(i, v) {}, false);");
    EXPECT_EQ (handler->getNumAttachedCallbacks(), 1);
    run ("UPH.clearAttachedCallbacks();");
    EXPECT_EQ (handler->getNumAttachedCallbacks(), 0);
}

// Script numbers beyond the float range: held at the slot's range ends
// (an infinite or NaN value counts as 0), through both setters.
TEST_F (ScriptUserPresets, HugeAutomationValuesStayInTheSlotRange)
{
    ASSERT_NE (front, nullptr);
    run ("UPH.setUseCustomUserPresetModel(function(obj) {}, function(n) { return {}; }, false);"
         "UPH.setCustomAutomation([{\"ID\": \"B\", \"min\": 0, \"max\": 10}]);");
    ASSERT_EQ (presets().getNumCustomAutomationData(), 1);

    const struct { const char* value; float expected; } cases[] = {
        { "1e39", 10.0f }, { "1e300", 10.0f }, { "-1e39", 0.0f }, { "5", 5.0f }, { "Math.sqrt(-1)", 0.0f },
    };

    for (const auto& c : cases)
    {
        const juce::String value (c.value);
        run ("UPH.setAutomationValue(0, 3);");
        EXPECT_EQ (eval ("UPH.setAutomationValue(0, " + value + ")"), juce::var (true)) << c.value;
        EXPECT_FLOAT_EQ (presets().findCustomAutomation (0)->getLastValue(), c.expected) << "setAutomationValue " << c.value;

        run ("UPH.setAutomationValue(0, 3);");
        run ("UPH.updateAutomationValues([{\"id\": \"B\", \"value\": " + value + "}], false, false);");
        EXPECT_FLOAT_EQ (presets().findCustomAutomation (0)->getLastValue(), c.expected) << "updateAutomationValues " << c.value;
    }
}

// The walks whose listeners may run script code hold the script lock on the
// walking thread (taken before the listener lock): the pre-load routine of a
// user preset and of a host-state restore, the custom state's save and load.
TEST_F (ScriptUserPresets, ScriptWalksHoldTheScriptLock)
{
    ASSERT_NE (front, nullptr);

    struct LockProbe : public Presets::Listener, public Presets::PreLoadProcessor
    {
        explicit LockProbe (MainController* m) : mc (m) {}

        bool held() const { return LockHelpers::isLockedBySameThread (mc, LockHelpers::Type::ScriptLock); }
        void presetLoaded (const juce::File&) override {}
        void presetListChanged() override {}
        juce::ValueTree preparePresetTree (const juce::ValueTree& v, const juce::File&) override { record ("prepare"); return v; }
        void loadCustomState (const juce::var&) override { record ("load"); }
        juce::var saveCustomState (const juce::String&) override
        {
            record ("save");
            auto* o = new juce::DynamicObject();
            o->setProperty ("x", 1);
            return juce::var (o);
        }
        juce::ValueTree processBeforeLoading (const juce::ValueTree& v) override { record ("preLoad"); return v; }

        void record (const char* what)
        {
            const juce::ScopedLock sl (lock);
            seen.add (juce::String (what) + (held() ? ":held" : ":free"));
        }

        juce::StringArray get() const { const juce::ScopedLock sl (lock); return seen; }

        MainController* mc;
        juce::CriticalSection lock;
        juce::StringArray seen;
    } probe (p.get());

    // The script's save callback returns no object: the walk asks the probe.
    run ("UPH.setUseCustomUserPresetModel(function(obj) {}, function(n) { return 5; }, true);");
    presets().addListener (&probe);
    presets().addPreLoadProcessor (&probe);
    runFirstBlock();

    const auto tree = UserPresetFiles::createPresetTree (p->getRootChain());
    ASSERT_TRUE (loadAndWait (tree, {}));
    presets().applyPreLoadProcessors (tree);

    presets().removePreLoadProcessor (&probe);
    presets().removeListener (&probe);
    EXPECT_EQ (probe.get().joinIntoString (" "), "save:held prepare:held load:held preLoad:held");
}

// A synchronous callback that detaches itself (clearAttachedCallbacks,
// attaching anew, a 0) while the slot calls it.
TEST_F (ScriptUserPresets, SyncCallbackThatDetachesItself)
{
    ASSERT_NE (front, nullptr);
    run ("UPH.setUseCustomUserPresetModel(function(obj) {}, function(n) { return {}; }, false);"
         "UPH.setCustomAutomation([{\"ID\": \"A\", \"min\": 0, \"max\": 1}]);"
         "var calls = 0;");

    for (const auto* detach : { "UPH.clearAttachedCallbacks();", "UPH.attachAutomationCallback(\"A\", 0, false);",
                                "UPH.attachAutomationCallback(\"A\", function(i, v) { calls += 100; }, SyncNotification);" })
    {
        run ("calls = 0; UPH.attachAutomationCallback(\"A\", function(i, v) { calls++; " + juce::String (detach) + " }, SyncNotification);");
        EXPECT_EQ (eval ("UPH.setAutomationValue(0, 0.5)"), juce::var (true)) << detach;
        EXPECT_EQ (eval ("calls"), juce::var (1)) << detach;
        run ("UPH.setAutomationValue(0, 0.25);");
        EXPECT_EQ (eval ("calls"), juce::var (handler->getNumAttachedCallbacks() == 0 ? 1 : 101)) << detach;
        run ("UPH.clearAttachedCallbacks();");
    }
}

// A synchronous callback that grows the script's list while
// updateAutomationValues walks it: every entry the list held is applied.
TEST_F (ScriptUserPresets, SyncCallbackThatGrowsTheValueList)
{
    ASSERT_NE (front, nullptr);
    run ("UPH.setUseCustomUserPresetModel(function(obj) {}, function(n) { return {}; }, false);"
         "UPH.setCustomAutomation([{\"ID\": \"A\", \"min\": 0, \"max\": 1}, {\"ID\": \"B\", \"min\": 0, \"max\": 10}]);"
         "var list = [{\"id\": \"B\", \"value\": 7}, {\"id\": \"A\", \"value\": 0.5}];"
         "UPH.attachAutomationCallback(\"A\", function(i, v) { for (var k = 0; k < 100; k++) list.push({\"id\": \"none\", \"value\": 0}); }, SyncNotification);"
         "UPH.updateAutomationValues(list, SyncNotification, false);");

    EXPECT_FLOAT_EQ (presets().findCustomAutomation (0)->getLastValue(), 0.5f);
    EXPECT_FLOAT_EQ (presets().findCustomAutomation (1)->getLastValue(), 7.0f);
    EXPECT_EQ (eval ("list.length"), juce::var (102));
    EXPECT_EQ (eval ("list[0].id").toString(), "A");
}

// A callback that makes new handler objects while the service walks its
// listeners and pre-load processors (a user preset load, a host-state
// restore) grows the lists under the walk; the walk goes on over what it
// began with and the new objects hear the next load.
TEST_F (ScriptUserPresets, CallbacksThatMakeHandlersDuringAWalk)
{
    ASSERT_NE (front, nullptr);
    runFirstBlock();
    const auto file = presets().getPresetRootFolder().getChildFile ("One.preset");
    const auto tree = UserPresetFiles::createPresetTree (p->getRootChain());

    run ("var made = []; var heard = 0;"
         "UPH.setPreCallback(function(f) {"
         "  for (var i = 0; i < 40; i++) { var h = Engine.createUserPresetHandler(); h.setPreCallback(function(g) { heard++; }); made.push(h); }"
         "});");

    ASSERT_TRUE (loadAndWait (tree, file));
    EXPECT_EQ (eval ("made.length"), juce::var (40));
    EXPECT_EQ (eval ("heard"), juce::var (0));

    // The host-state restore's walk of the pre-load processors.
    run ("UPH.setPreCallback(function(f) { for (var i = 0; i < 40; i++) made.push(Engine.createUserPresetHandler()); });");
    presets().applyPreLoadProcessors (tree);
    EXPECT_EQ (eval ("made.length"), juce::var (80));
    EXPECT_EQ (eval ("heard"), juce::var (40));

    // Objects dropped inside the walk are skipped, not called.
    run ("UPH.setPreCallback(function(f) { made = []; });");
    ASSERT_TRUE (loadAndWait (tree, file));
    EXPECT_EQ (eval ("heard"), juce::var (40));
    run ("made = []; UPH.setPreCallback(0);");
}

TEST_F (ScriptUserPresets, AttachedCallbacksRunOnTheScriptThreadWithoutAnEditor)
{
    ASSERT_NE (front, nullptr);
    runFirstBlock();

    run ("var asyncCalls = []; var hiCalls = []; var syncOnAudio = []; var syncThread = \"\";"
         "UPH.setUseCustomUserPresetModel(function(obj) {}, function(n) { return {}; }, false);"
         "UPH.setCustomAutomation([{\"ID\": \"A\"}, {\"ID\": \"B\"}, {\"ID\": \"C\"}]);"
         "UPH.attachAutomationCallback(\"A\", function(i, v) { asyncCalls.push(i + \":\" + v); }, false);"
         "UPH.attachAutomationCallback(\"B\", function(i, v) { hiCalls.push(i + \":\" + v); }, AsyncHiPriorityNotification);"
         "UPH.attachAutomationCallback(\"C\", function(i, v) { syncOnAudio.push(i + \":\" + v); }, SyncNotification);");

    // Never at attach time.
    pumpFor (100);
    EXPECT_EQ (eval ("asyncCalls.length + hiCalls.length + syncOnAudio.length"), juce::var (0));

    // More than a second after start-up, no editor open: the interface
    // timers rest, the changes still arrive.
    ASSERT_TRUE (pumpUntil ([&] { return p->areInterfaceTimersSuspended(); })) << "the suspension without an editor";
    pumpFor (600);
    run ("UPH.setAutomationValue(0, 0.5); UPH.setAutomationValue(1, 0.25);");
    EXPECT_EQ (eval ("asyncCalls.length"), juce::var (0));
    ASSERT_TRUE (waitForScript ("asyncCalls.length == 1 && hiCalls.length == 1"));
    EXPECT_EQ (eval ("asyncCalls[0]").toString(), "0:0.5");
    EXPECT_EQ (eval ("hiCalls[0]").toString(), "1:0.25");

    // A slot changed on an audio thread: the synchronous callback hears the
    // latest value later, never on that thread.
    std::thread audio ([&]
    {
        p->getKillStateHandler().registerAudioThread();
        presets().callCustomAutomation (2, 0.75f, dispatch::sendNotificationSync);
        p->getKillStateHandler().unregisterAudioThread();
    });
    audio.join();
    ASSERT_TRUE (waitForScript ("syncOnAudio.length == 1"));
    EXPECT_EQ (eval ("syncOnAudio[0]").toString(), "2:0.75");

    // The object's end detaches every listener.
    auto slot = presets().findCustomAutomation (0);
    run ("UPH = 0;");
    front->getEngine()->getRootObject()->removeProperty ("UPH");
    handler = nullptr;
    presets().callCustomAutomation (0, 0.1f, dispatch::sendNotificationSync);
    pumpFor (100);
    EXPECT_EQ (eval ("asyncCalls.length"), juce::var (1));
}

// An audio thread keeps setting two slots while the script attaches its
// callbacks again and again and the delivery timer hands the changes on:
// each callback ends up with the last value, and the object's end detaches
// them while the thread still sets.
class ScriptUserPresetsThreads : public ScriptUserPresets
{
};

TEST_F (ScriptUserPresetsThreads, AudioThreadChangesMeetReattachedCallbacks)
{
    ASSERT_NE (front, nullptr);
    runFirstBlock();

    run ("var lastA = -1; var lastB = -1;"
         "UPH.setUseCustomUserPresetModel(function(obj) {}, function(n) { return {}; }, false);"
         "UPH.setCustomAutomation([{\"ID\": \"A\", \"max\": 100}, {\"ID\": \"B\", \"max\": 100}]);"
         "var onA = function(i, v) { lastA = v; };"
         "var onB = function(i, v) { lastB = v; };");

    run ("UPH.attachAutomationCallback(\"A\", onA, SyncNotification);"
         "UPH.attachAutomationCallback(\"B\", onB, AsyncNotification);");

    // f runs on a thread of its own that the engine counts as an audio thread.
    const auto onAudioThread = [this] (std::function<void()> f)
    {
        std::thread audio ([this, f]
        {
            p->getKillStateHandler().registerAudioThread();
            f();
            p->getKillStateHandler().unregisterAudioThread();
        });

        return audio;
    };

    std::atomic<bool> stop { false };

    auto audio = onAudioThread ([&]
    {
        for (int i = 1; ! stop.load(); ++i)
        {
            presets().callCustomAutomation (0, (float) (i % 100), dispatch::sendNotificationSync);
            presets().callCustomAutomation (1, (float) (i % 100), dispatch::sendNotificationAsync);
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        run ("UPH.attachAutomationCallback(\"A\", onA, SyncNotification);"
             "UPH.attachAutomationCallback(\"B\", onB, AsyncNotification);");
        pumpFor (5);
    }

    stop.store (true);
    audio.join();

    // The last change after the last attach reaches both.
    auto last = onAudioThread ([&]
    {
        presets().callCustomAutomation (0, 42.0f, dispatch::sendNotificationSync);
        presets().callCustomAutomation (1, 43.0f, dispatch::sendNotificationAsync);
    });

    last.join();
    EXPECT_EQ (handler->getNumAttachedCallbacks(), 2);
    EXPECT_TRUE (waitForScript ("lastA == 42 && lastB == 43")) << "the last values: " << eval ("lastA + \"/\" + lastB").toString();

    // The end of the object while another audio thread sets the slots.
    auto late = onAudioThread ([this]
    {
        for (int i = 0; i < 200; ++i)
            presets().callCustomAutomation (i % 2, (float) i, dispatch::sendNotificationSync);
    });

    front->getEngine()->getRootObject()->removeProperty ("UPH");
    handler = nullptr;
    late.join();
    pumpFor (50);
}

} // namespace vantor::test
