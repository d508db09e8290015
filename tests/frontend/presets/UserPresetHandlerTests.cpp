// User presets of the running instrument: the preset tree, saving (the
// question before an existing file is replaced, the note and tags kept, a
// save without an interface that keeps the old file), loading a file into a
// changed instrument, stepping through the preset list, undoable loads, the
// delayed save, saves inside the current library and the shared tag cache.

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/compression/ValueTreeReader.h"
#include "core/files/FileHandlerBase.h"
#include "core/files/FrontendHandler.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/presets/ModuleStateManager.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/presets/PresetTagCache.h"
#include "scripting/presets/UserPresetFiles.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using Handler = MainController::UserPresetHandler;

struct PresetEvents : public Handler::Listener
{
    void presetLoaded (const juce::File& f) override
    {
        loaded.push_back (f);
        loadedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    void presetSaved (const juce::File& f) override { saved.push_back (f); }
    void presetListChanged() override { ++listChanges; }

    std::vector<juce::File> loaded, saved;
    int listChanges = 0;
    bool loadedOnMessageThread = false;
};

// A further state: notes the thread that restores it and whether the
// listeners had heard of the load by then.
struct ProbeState : public UserPresetStateManager
{
    explicit ProbeState (PresetEvents& e) : events (e) {}

    juce::ValueTree exportAsValueTree() const override { return juce::ValueTree ("Probe").setProperty ("Stored", true, nullptr); }

    void restoreFromValueTree (const juce::ValueTree&) override
    {
        restoredOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        loadedBefore = events.loaded.size();
        ++restores;
    }

    void resetState() override {}
    juce::Identifier getStateId() const override { return "Probe"; }

    PresetEvents& events;
    std::atomic<int> restores { 0 };
    std::atomic<bool> restoredOnMessageThread { true };
    std::atomic<size_t> loadedBefore { 0 };
};

std::unique_ptr<FrontendProcessor> createInterfaceInstrument()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface-knob.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return test::createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
}

std::vector<std::string> childTypes (const juce::ValueTree& v)
{
    std::vector<std::string> types;

    for (const auto& c : v)
        types.push_back (c.getType().toString().toStdString());

    return types;
}

class UserPresetTest : public ::testing::Test
{
protected:
    UserPresetTest()
    {
        p = createInterfaceInstrument();
        front = p->findInterfaceScriptProcessor();
        synth = &test::addGenerator<test::RecordingSynth> (*p, "Synth");
        presets().addListener (&events);
        folder = presets().getUserPresetFolder();
        folder.createDirectory();
    }

    ~UserPresetTest() override
    {
        FileHandlerBase::setYesNoWindow ({});
        presets().removeListener (&events);
    }

    Handler& presets() { return p->getUserPresetHandler(); }

    ScriptingApi::Content::ScriptComponent& knob() { return *front->getScriptingContent()->getComponentWithName ("K"); }

    float gain() const { return synth->getAttribute (ModulatorSynth::Gain); }
    void setGain (float g) { synth->setAttribute (ModulatorSynth::Gain, g, dispatch::dontSendNotification); }

    // Saves the instrument with the knob at the value.
    juce::File saveWithKnob (const juce::String& relativePath, double value)
    {
        knob().setValue (value);
        const auto f = folder.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), f, false));
        return f;
    }

    // Waits until the listeners heard of `count` loads in all.
    bool waitForLoads (size_t count)
    {
        return test::pumpUntil ([&] { return events.loaded.size() >= count; }, 10000);
    }

    test::FreshMachine machine;
    std::unique_ptr<FrontendProcessor> p;
    JavascriptMidiProcessor* front = nullptr;
    test::RecordingSynth* synth = nullptr;
    PresetEvents events;
    juce::File folder;
};

} // namespace

TEST_F (UserPresetTest, ThePresetTreeHoldsTheInterfaceAndTheStatesInOrder)
{
    ASSERT_NE (front, nullptr);
    ASSERT_NE (front->getScriptingContent()->getComponentWithName ("K"), nullptr);

    knob().setValue (0.25);
    p->getModuleStateManager().addModule ("Synth", synth);
    ProbeState probe (events);
    presets().addStateManager (&probe);

    const auto preset = UserPresetFiles::createPresetTree (p->getRootChain());
    ASSERT_TRUE (preset.hasType ("Preset"));
    EXPECT_EQ (preset["Version"].toString(), "1.0.1");
    EXPECT_FALSE (preset.hasProperty ("RequiredExpansions"));
    EXPECT_EQ (childTypes (preset), (std::vector<std::string> { "Content", "Modules", "MidiAutomation", "MPEData", "Probe" }));

    const auto content = preset.getChildWithName ("Content");
    EXPECT_EQ (content["Processor"].toString(), "Interface");
    EXPECT_FLOAT_EQ ((float) content.getChildWithProperty ("id", "K")["value"], 0.25f);

    // With a custom data model and no listener that answers: an empty
    // "CustomJSON" in place of "Content".
    presets().enableCustomDataModel (false);
    const auto custom = UserPresetFiles::createPresetTree (p->getRootChain());
    ASSERT_TRUE (custom.getChild (0).hasType ("CustomJSON"));
    EXPECT_EQ (custom.getChild (0).getNumProperties() + custom.getChild (0).getNumChildren(), 0);
    EXPECT_FALSE (custom.getChildWithName ("Content").isValid());

    // Without a front interface processor there is no preset.
    auto plain = test::createProcessorWithoutInterface();
    EXPECT_FALSE (UserPresetFiles::createPresetTree (plain->getRootChain()).isValid());

    presets().removeStateManager (&probe);
}

TEST_F (UserPresetTest, PresetFilesAreUtf8XmlWithLineFeedsWrappedAt60Columns)
{
    p->getModuleStateManager().addModule ("Synth", synth);
    const auto f = saveWithKnob ("Bank/Cat/Form.preset", 0.5);

    const auto text = f.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << text.substring (0, 80);
    EXPECT_TRUE (text.fromFirstOccurrenceOf ("?>", false, false).trimStart().startsWith ("<Preset Version=\"1.0.1\""));
    EXPECT_FALSE (text.containsChar ('\r'));

    // The module element has more attributes than a line of 60 columns
    // takes: they continue on lines of their own.
    int continuation = 0;

    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.trimStart().isNotEmpty() && ! line.trimStart().startsWithChar ('<'))
            ++continuation;

    EXPECT_GT (continuation, 0) << text;

    const auto node = UserPresetFiles::createPresetFileNode (f);
    ASSERT_TRUE (node.isValid());
    EXPECT_EQ (node.getChild (0).getChildWithName ("Content")["Processor"].toString(), "Interface");
}

TEST_F (UserPresetTest, SavingOverAFileAsksOnTheMessageThreadOnlyAndKeepsNoteAndTags)
{
    juce::StringArray questions;
    bool answer = false;
    FileHandlerBase::setYesNoWindow ([&] (const juce::String& title, const juce::String&) { questions.add (title); return answer; });

    const auto target = saveWithKnob ("Bank/Cat/Over.preset", 0.1);
    EXPECT_TRUE (questions.isEmpty());
    PresetFileUtils::writeNotes (target, "My note");
    PresetFileUtils::writeTags (target, { "Rock & Roll", "Pad" });
    const auto before = target.loadFileAsString();
    const auto savesBefore = events.saved.size();

    // Cancel on the message thread writes nothing; the listeners still hear
    // of the save.
    knob().setValue (0.2);
    EXPECT_FALSE (UserPresetFiles::saveUserPreset (p->getRootChain(), target, true));
    EXPECT_EQ (questions, juce::StringArray ({ "Confirm overwrite" }));
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_EQ (events.saved.size(), savesBefore + 1);
    EXPECT_NE (presets().getCurrentlyLoadedFile(), target);

    // OK replaces the file and keeps the note and the tags; set as current,
    // the listeners hear that the list changed.
    answer = true;
    EXPECT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), target, true));
    EXPECT_EQ (questions.size(), 2);
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), target);
    EXPECT_TRUE (test::pumpUntil ([&] { return events.listChanges == 1; }, 5000));
    EXPECT_EQ (events.saved.back(), target);

    auto reread = [&] { return (double) ValueTreeReader::readXmlFile (target).getChildWithName ("Content").getChildWithProperty ("id", "K")["value"]; };
    EXPECT_FLOAT_EQ ((float) reread(), 0.2f);
    EXPECT_EQ (PresetFileUtils::getNotes (target), "My note");
    EXPECT_EQ (PresetFileUtils::getTags (target), juce::StringArray ({ "Rock & Roll", "Pad" }));

    // From another thread the file is replaced without a question.
    knob().setValue (0.3);
    std::thread background ([&] { UserPresetFiles::saveUserPreset (p->getRootChain(), target, false); });
    background.join();
    EXPECT_EQ (questions.size(), 2);
    EXPECT_FLOAT_EQ ((float) reread(), 0.3f);
    EXPECT_EQ (PresetFileUtils::getNotes (target), "My note");

    // Without a front interface processor there is nothing to write: the old
    // file stays byte for byte, and the save is still announced.
    auto plain = test::createProcessorWithoutInterface();
    PresetEvents plainEvents;
    plain->getUserPresetHandler().addListener (&plainEvents);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));

    EXPECT_FALSE (UserPresetFiles::saveUserPreset (plain->getRootChain(), target, true));
    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_EQ (after, bytes);
    EXPECT_EQ (plainEvents.saved.size(), 1u);
    plain->getUserPresetHandler().removeListener (&plainEvents);
}

TEST_F (UserPresetTest, AFileLoadsKnobsModulesAndMidiLearnIntoAChangedInstrument)
{
    ProbeState probe (events);
    presets().addStateManager (&probe);

    auto& learn = p->getMidiControlAutomationHandler();
    p->getModuleStateManager().addModule ("Synth", synth);

    knob().setValue (0.25);
    setGain (0.5f);
    learn.beginLearning (synth, ModulatorSynth::Gain, { 0.0, 1.0 });
    learn.completeLearning (7);
    ASSERT_EQ (learn.getNumMappings(), 1);

    presets().savePresetByName ("Round");
    const auto file = folder.getChildFile ("Round.preset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), file);

    // The instrument changes; the preset brings it back.
    knob().setValue (0.75);
    setGain (0.1f);
    learn.clear();
    presets().setCurrentlyLoadedFile ({});

    presets().loadPresetFile (file);
    ASSERT_TRUE (waitForLoads (1));

    EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), 0.25f);
    EXPECT_FLOAT_EQ (gain(), 0.5f);
    EXPECT_EQ (learn.getNumMappings(), 1);
    EXPECT_EQ (learn.getControllerForParameter (synth, ModulatorSynth::Gain), 7);

    // The listeners heard of it afterwards, on the message thread, with the
    // file.
    EXPECT_EQ (probe.restores.load(), 1);
    EXPECT_EQ (probe.loadedBefore.load(), 0u);
    EXPECT_TRUE (events.loadedOnMessageThread);
    EXPECT_EQ (events.loaded.back(), file);
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), file);

    // Files that do not parse, are missing or nest too deep load nothing.
    knob().setValue (0.6);
    const auto broken = folder.getChildFile ("Broken.preset");
    broken.replaceWithText ("<Preset Version=\"1.0.1\"><Content");
    const auto deep = folder.getChildFile ("Deep.preset");
    {
        juce::String text;
        text.preallocateBytes (1200000);

        for (int i = 0; i < 100000; ++i)
            text << "<a>";

        deep.replaceWithText ("<Preset>" + text);
    }

    for (const auto& f : { broken, deep, folder.getChildFile ("Missing.preset") })
    {
        presets().loadPresetFile (f);
        EXPECT_EQ (presets().getCurrentlyLoadedFile(), file) << f.getFileName();
    }

    // Loads run in order: the next good load is the next one heard of.
    const auto other = saveWithKnob ("Other.preset", 0.9);
    presets().loadPresetFile (other);
    ASSERT_TRUE (waitForLoads (2));
    EXPECT_EQ (events.loaded.size(), 2u);
    EXPECT_EQ (events.loaded.back(), other);
    EXPECT_EQ (probe.restores.load(), 2);

    presets().removeStateManager (&probe);
}

// With the custom data model a load whose "Modules" state matched a module
// leaves every custom automation slot at its first connection's value.
TEST_F (UserPresetTest, ALoadLeavesTheCustomAutomationSlotsAtTheirFirstConnections)
{
    using Slot = Handler::CustomAutomationData;

    p->getModuleStateManager().addModule ("Synth", synth);
    presets().enableCustomDataModel (false);

    Slot::List slots;
    const auto descriptions = juce::JSON::parse (R"([
        {"ID": "Level", "connections": [{"processorId": "Synth", "parameterId": "Gain"}]},
        {"ID": "Width", "min": -1, "max": 1,
         "connections": [{"processorId": "Synth", "parameterId": "Balance"}, {"processorId": "Synth", "parameterId": "Gain"}]}])");

    for (const auto& d : *descriptions.getArray())
        slots.add (new Slot (slots, p.get(), slots.size(), d));

    ASSERT_TRUE (presets().setCustomAutomationList (slots));

    setGain (0.5f);
    synth->setAttribute (ModulatorSynth::Balance, 0.2f, dispatch::dontSendNotification);
    presets().savePresetByName ("Slots");
    const auto file = folder.getChildFile ("Slots.preset");
    ASSERT_TRUE (file.existsAsFile());

    // The slots move the module away from the stored values.
    slots[0]->call (0.9f, dispatch::sendNotificationSync);
    slots[1]->call (-0.6f, dispatch::sendNotificationSync);
    ASSERT_FLOAT_EQ (synth->getAttribute (ModulatorSynth::Balance), -0.6f);

    presets().loadPresetFile (file);
    ASSERT_TRUE (waitForLoads (1));

    EXPECT_FLOAT_EQ (gain(), 0.5f);
    EXPECT_FLOAT_EQ (slots[0]->getLastValue(), 0.5f);
    EXPECT_FLOAT_EQ (slots[1]->getLastValue(), 0.2f);
}

TEST_F (UserPresetTest, SteppingWalksTheSortedPresetList)
{
    const auto a = saveWithKnob ("A.preset", 0.1);
    const auto b = saveWithKnob ("b.preset", 0.2);
    const auto c = saveWithKnob ("Sub/C.preset", 0.3);
    const auto d = saveWithKnob ("Sub/D.preset", 0.4);
    saveWithKnob ("Sub/.Hidden.preset", 0.5);
    const auto outside = machine.home.getChildFile ("Outside.preset");
    UserPresetFiles::saveUserPreset (p->getRootChain(), outside, false);
    const auto deleted = folder.getChildFile ("Deleted.preset");

    EXPECT_EQ (presets().getPresetList (folder, true), (juce::Array<juce::File> { a, b, c, d }));

    struct Case
    {
        juce::File current;
        bool next;
        bool stayInFolder;
        juce::File expected;
    };

    const std::vector<Case> cases {
        { outside, true, false, a },   // outside the list: the first
        { outside, false, false, d },  // back from outside: the last
        { a, false, false, d },        // back from the first: the last
        { d, true, false, a },         // forward from the last: the first
        { b, true, false, c },
        { deleted, true, false, a },   // a current file that is gone: the first
        { deleted, false, false, a },
        { {}, true, false, a },
        { c, true, true, d },          // inside its own folder
        { d, true, true, c },
        { c, false, true, d },
    };

    size_t numLoads = 0;

    for (const auto& step : cases)
    {
        presets().setCurrentlyLoadedFile (step.current);
        presets().loadNeighbourPreset (step.next, step.stayInFolder);
        EXPECT_EQ (presets().getCurrentlyLoadedFile(), step.expected) << step.current.getFileName() << " " << step.next;
        ASSERT_TRUE (waitForLoads (++numLoads));
        EXPECT_EQ (events.loaded.back(), step.expected);
    }

    // One preset in the list: nothing at all, even from another file.
    d.deleteFile();
    presets().setCurrentlyLoadedFile (c);
    presets().loadNeighbourPreset (true, true);
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), c);

    // An empty list loads nothing, with or without a current file.
    folder.deleteRecursively();
    folder.createDirectory();

    for (const auto& current : { juce::File(), outside })
    {
        for (const bool next : { true, false })
        {
            presets().setCurrentlyLoadedFile (current);
            presets().loadNeighbourPreset (next, false);
            EXPECT_EQ (presets().getCurrentlyLoadedFile(), current);
        }
    }

    // None of these loaded: the next load heard of is this one.
    const auto last = saveWithKnob ("Last.preset", 0.7);
    presets().loadPresetFile (last);
    ASSERT_TRUE (waitForLoads (numLoads + 1));
    EXPECT_EQ (events.loaded.size(), numLoads + 1);
    EXPECT_EQ (events.loaded.back(), last);
}

TEST_F (UserPresetTest, UndoableLoadsAreOneStepEachAndUndoBringsBackStateAndFile)
{
    auto* undo = p->getControlUndoManager();
    const auto presetA = saveWithKnob ("A.preset", 0.1);
    const auto presetB = saveWithKnob ("B.preset", 0.9);
    const auto start = folder.getChildFile ("Start.preset");

    knob().setValue (0.5);
    presets().setCurrentlyLoadedFile (start);
    presets().setUseUndoForPresetLoad (true);
    undo->clearUndoHistory();

    presets().loadPresetFile (presetA);
    ASSERT_TRUE (waitForLoads (1));
    presets().loadPresetFile (presetB);
    ASSERT_TRUE (waitForLoads (2));
    EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), 0.9f);
    EXPECT_EQ (undo->getUndoDescriptions().size(), 2);

    ASSERT_TRUE (undo->undo());
    ASSERT_TRUE (waitForLoads (3));
    EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), 0.1f);
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), presetA);

    ASSERT_TRUE (undo->redo());
    ASSERT_TRUE (waitForLoads (4));
    EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), 0.9f);
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), presetB);

    ASSERT_TRUE (undo->undo());
    ASSERT_TRUE (waitForLoads (5));
    ASSERT_TRUE (undo->undo());
    ASSERT_TRUE (waitForLoads (6));
    EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), 0.5f);
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), start);

    // Two actions in one transaction merge into one step that goes back to
    // the state before the first.
    undo->clearUndoHistory();
    const auto treeA = ValueTreeReader::readXmlFile (presetA);
    const auto treeB = ValueTreeReader::readXmlFile (presetB);
    undo->beginNewTransaction();
    undo->perform (new Handler::UndoableUserPresetLoad (p.get(), start, presetA, treeA, {}));
    ASSERT_TRUE (waitForLoads (7));
    undo->perform (new Handler::UndoableUserPresetLoad (p.get(), presetA, presetB, treeB, {}));
    ASSERT_TRUE (waitForLoads (8));
    EXPECT_EQ (undo->getUndoDescriptions().size(), 1);

    ASSERT_TRUE (undo->undo());
    ASSERT_TRUE (waitForLoads (9));
    EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), 0.5f);
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), start);
    EXPECT_FALSE (undo->canUndo());

    // Another type of action does not merge; a given old state is kept.
    struct OtherAction : public juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    OtherAction other;
    const juce::ValueTree given ("Preset");
    Handler::UndoableUserPresetLoad load (p.get(), start, presetA, treeA, given);
    EXPECT_EQ (load.createCoalescedAction (&other), nullptr);
    EXPECT_EQ (load.getOldState(), given);

    // Without the switch a load is no undo step.
    presets().setUseUndoForPresetLoad (false);
    presets().loadPresetFile (presetA);
    ASSERT_TRUE (waitForLoads (10));
    EXPECT_FALSE (undo->canUndo());
}

TEST_F (UserPresetTest, UndoAfterAStepGoesBackToTheFileBeforeTheStep)
{
    auto* undo = p->getControlUndoManager();
    const auto presetA = saveWithKnob ("A.preset", 0.1);
    const auto presetB = saveWithKnob ("B.preset", 0.9);

    knob().setValue (0.1);
    presets().setCurrentlyLoadedFile (presetA);
    presets().setUseUndoForPresetLoad (true);
    undo->clearUndoHistory();

    for (const bool next : { true, false })
    {
        presets().setCurrentlyLoadedFile (presetA);
        presets().loadNeighbourPreset (next, false);
        ASSERT_TRUE (waitForLoads (events.loaded.size() + 1));
        EXPECT_EQ (presets().getCurrentlyLoadedFile(), presetB);
        EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), 0.9f);

        // The step's undo brings back the state and the file it started from.
        ASSERT_TRUE (undo->undo());
        ASSERT_TRUE (waitForLoads (events.loaded.size() + 1));
        EXPECT_EQ (presets().getCurrentlyLoadedFile(), presetA) << next;
        EXPECT_EQ (events.loaded.back(), presetA) << next;
        EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), 0.1f);
    }
}

TEST_F (UserPresetTest, AnInvalidTreeLoadsNothing)
{
    ProbeState probe (events);
    presets().addStateManager (&probe);
    auto* undo = p->getControlUndoManager();
    const auto current = folder.getChildFile ("Current.preset");
    const auto other = saveWithKnob ("Other.preset", 0.3);
    knob().setValue (0.6);
    undo->clearUndoHistory();

    for (const bool undoable : { false, true })
    {
        presets().setUseUndoForPresetLoad (undoable);
        presets().setCurrentlyLoadedFile (current);
        presets().loadUserPresetFromValueTree ({}, current, other, undoable);
        EXPECT_EQ (presets().getCurrentlyLoadedFile(), current) << undoable;
        EXPECT_FALSE (undo->canUndo()) << undoable;
    }

    // Nothing was queued: the next load heard of is this one, and the only
    // restore.
    presets().setUseUndoForPresetLoad (false);
    presets().loadPresetFile (other);
    ASSERT_TRUE (waitForLoads (1));
    EXPECT_EQ (events.loaded.size(), 1u);
    EXPECT_EQ (probe.restores.load(), 1);
    EXPECT_FLOAT_EQ ((float) knob().getValueAsDouble(), 0.3f);

    presets().removeStateManager (&probe);
}

TEST_F (UserPresetTest, ALoadClearsTheControlTouchedFlagAndAnInvalidTreeKeepsIt)
{
    const auto preset = saveWithKnob ("Touched.preset", 0.4);
    size_t loads = 0;

    for (const bool undoable : { false, true })
    {
        presets().setUseUndoForPresetLoad (undoable);
        p->setControlTouched (true);

        presets().loadUserPresetFromValueTree ({}, {}, preset, undoable);
        EXPECT_TRUE (p->wasControlTouched()) << undoable;

        presets().loadPresetFile (preset);
        ASSERT_TRUE (waitForLoads (++loads)) << undoable;
        EXPECT_FALSE (p->wasControlTouched()) << undoable;
    }
}

TEST_F (UserPresetTest, ADelayedSaveWritesLaterAndNothingWhenTheInstrumentIsGone)
{
    presets().savePresetLater ("Later");
    const auto later = folder.getChildFile ("Later.preset");
    EXPECT_FALSE (later.exists());
    EXPECT_TRUE (test::pumpUntil ([&] { return later.existsAsFile(); }, 5000));

    auto gone = createInterfaceInstrument();
    gone->getUserPresetHandler().savePresetLater ("Gone");
    gone.reset();

    // Longer than the delay: the call finds no handler.
    test::pumpUntil ([] { return false; }, 700);
    EXPECT_FALSE (folder.getChildFile ("Gone.preset").exists());
}

TEST_F (UserPresetTest, AListenerAddedTwiceHearsTwiceUntilRemoved)
{
    PresetEvents twice;
    presets().addListener (&twice);
    presets().addListener (&twice);

    saveWithKnob ("One.preset", 0.1);
    EXPECT_EQ (twice.saved.size(), 2u);

    presets().removeListener (&twice);
    saveWithKnob ("Two.preset", 0.2);
    EXPECT_EQ (twice.saved.size(), 2u);
    EXPECT_EQ (events.saved.size(), 2u);
}

TEST (UserPresetLibraries, SavesLandInTheCurrentLibraryAndNeverOutsideTheRoot)
{
    test::FreshMachine machine;
    test::writeFileBasedExpansion (test::expansionFolderOf (machine), "Lib", "Lib");
    auto p = createInterfaceInstrument();
    auto& presets = p->getUserPresetHandler();
    auto& expansions = p->getExpansionHandler();
    ASSERT_EQ (expansions.getNumExpansions(), 1);
    auto* lib = expansions.getExpansion (0);

    // A loaded library that nobody uses is no requirement; one in use is.
    EXPECT_FALSE (UserPresetFiles::createPresetTree (p->getRootChain()).hasProperty ("RequiredExpansions"));
    lib->addActiveReference();
    EXPECT_EQ (UserPresetFiles::createPresetTree (p->getRootChain())["RequiredExpansions"].toString(), "Lib;");
    lib->removeActiveReference();

    const auto product = presets.getUserPresetFolder();
    EXPECT_EQ (product, FrontendHandler::getUserPresetDirectory());
    EXPECT_EQ (presets.getPresetRootFolder(), product);

    expansions.setCurrentExpansion (lib, juce::sendNotificationSync);
    ASSERT_EQ (expansions.getCurrentExpansion(), lib);

    const auto libraryPresets = lib->getSubDirectory (FileHandlerBase::UserPresets);
    EXPECT_EQ (presets.getPresetRootFolder(), libraryPresets);
    EXPECT_EQ (presets.getUserPresetFolder(), product);

    // A library without its preset folder yet gets one with the first save.
    ASSERT_TRUE (libraryPresets.deleteRecursively());
    presets.savePresetByName ("Mine");
    EXPECT_TRUE (libraryPresets.getChildFile ("Mine.preset").existsAsFile());
    EXPECT_FALSE (product.getChildFile ("Mine.preset").exists());

    PresetEvents events;
    presets.addListener (&events);

    const auto absolute = machine.home.getChildFile ("Absolute");

    for (const auto& name : { juce::String ("../x"), absolute.getFullPathName(), juce::String ("Sub/../../x"), juce::String ("Sub//x") })
        presets.savePresetByName (name);

    EXPECT_FALSE (libraryPresets.getParentDirectory().getChildFile ("x.preset").exists());
    EXPECT_FALSE (absolute.withFileExtension ("preset").exists());
    EXPECT_FALSE (libraryPresets.getChildFile ("Sub").exists());
    EXPECT_TRUE (events.saved.empty());

    // A sub-folder of the root is made for the file; a link standing in the
    // root leads no save out of it.
    presets.savePresetByName ("Sub/x");
    EXPECT_TRUE (libraryPresets.getChildFile ("Sub/x.preset").existsAsFile());
    presets.setCurrentlyLoadedFile ({});

    const auto elsewhere = machine.home.getChildFile ("Elsewhere");
    elsewhere.createDirectory();
    ASSERT_TRUE (elsewhere.createSymbolicLink (libraryPresets.getChildFile ("Link"), true));
    presets.savePresetByName ("Link/y");
    EXPECT_FALSE (elsewhere.getChildFile ("y.preset").exists());
    ASSERT_TRUE (libraryPresets.getChildFile ("Link").deleteFile());
    events.saved.clear();

    // Stepping walks the library's presets.
    presets.setCurrentlyLoadedFile ({});
    presets.loadNeighbourPreset (true, false);
    EXPECT_EQ (presets.getCurrentlyLoadedFile(), libraryPresets.getChildFile ("Mine.preset"));
    EXPECT_TRUE (test::pumpUntil ([&] { return ! events.loaded.empty(); }, 10000));

    presets.removeListener (&events);
}

TEST (UserPresetTags, OneCacheServesEveryInstrumentAndFollowsThePresetRoot)
{
    test::FreshMachine machine;
    auto a = createInterfaceInstrument();
    auto b = createInterfaceInstrument();

    auto& cache = a->getUserPresetHandler().getTagCache();
    EXPECT_EQ (&cache, &b->getUserPresetHandler().getTagCache());

    const auto root = a->getUserPresetHandler().getPresetRootFolder();
    const auto tagged = root.getChildFile ("Bank/Cat/Tagged.preset");
    tagged.getParentDirectory().createDirectory();
    ASSERT_TRUE (UserPresetFiles::writePresetFile (tagged, juce::ValueTree ("Preset").setProperty ("Tags", "Rock & Roll;Pad", nullptr)));
    ASSERT_TRUE (UserPresetFiles::writePresetFile (root.getChildFile (".Hidden.preset"), juce::ValueTree ("Preset").setProperty ("Tags", "X", nullptr)));

    EXPECT_TRUE (cache.isDirty());
    cache.buildIfNeeded (false);
    EXPECT_FALSE (cache.isDirty());
    ASSERT_EQ (cache.getEntries().size(), 1);
    EXPECT_EQ (cache.getCachedTags (tagged), (juce::Array<juce::Identifier> { "Rock & Roll", "Pad" }));

    // Built only when asked to or when the root changes.
    ASSERT_TRUE (UserPresetFiles::writePresetFile (root.getChildFile ("New.preset"), juce::ValueTree ("Preset")));
    cache.buildIfNeeded (false);
    EXPECT_EQ (cache.getEntries().size(), 1);
    cache.buildIfNeeded (true);
    EXPECT_EQ (cache.getEntries().size(), 2);

    cache.setRootDirectory (machine.home);
    EXPECT_TRUE (cache.isDirty());
}

} // namespace vantor

namespace vantor
{

// While the interface offers the macros in the front end a user preset
// carries the slots: saved and loaded, the old connections leave, the
// stored ones come back with their values, and the slots keep the names the
// interface gave them. Without front-end macros the preset holds no slots
// and a load leaves them alone.
TEST_F (UserPresetTest, FrontEndMacrosTravelWithTheUserPreset)
{
    auto& root = *p->getRootChain();
    auto& slot = *root.getMacroControlData (1);
    slot.addParameter (synth, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false, {}, false, dispatch::dontSendNotification);
    slot.setValue (63.5f);

    EXPECT_FALSE (UserPresetFiles::createPresetTree (&root).getChildWithName ("macro_controls").isValid());

    p->setMacroControlsInFrontEnd (true);
    const auto tree = UserPresetFiles::createPresetTree (&root);
    const auto macros = tree.getChildWithName ("macro_controls");
    ASSERT_EQ (macros.getNumChildren(), MacroControlBroadcaster::numMacroControls);
    EXPECT_EQ ((double) macros.getChild (1)["value"], 63.5);
    EXPECT_EQ (macros.getChild (1).getChild (0)["id"].toString(), "Synth");

    const auto file = folder.getChildFile ("Macros.preset");
    ASSERT_TRUE (UserPresetFiles::saveUserPreset (&root, file, false));

    // Another connection and value, and a name the interface gave.
    slot.removeParameterAt (0, dispatch::dontSendNotification);
    root.getMacroControlData (2)->addParameter (synth, ModulatorSynth::Balance, "Balance", { -1.0, 1.0 }, false, {}, false,
                                                dispatch::dontSendNotification);
    slot.setValue (0.0f);
    slot.setMacroName ("Level");
    setGain (0.1f);

    presets().loadPresetFile (file);
    ASSERT_TRUE (waitForLoads (1));

    ASSERT_EQ (slot.getNumParameters(), 1);
    EXPECT_EQ (slot.getParameter (0)->getProcessor(), synth);
    EXPECT_EQ (slot.getCurrentValue(), 63.5f);
    EXPECT_FLOAT_EQ (gain(), 0.5f);
    EXPECT_EQ (slot.getMacroName(), "Level");
    EXPECT_EQ (root.getMacroControlData (2)->getNumParameters(), 0) << "the stored slot has no entries";

    // Without front-end macros a load leaves the slots as they are.
    p->setMacroControlsInFrontEnd (false);
    slot.setValue (127.0f);
    presets().loadPresetFile (file);
    ASSERT_TRUE (waitForLoads (2));
    EXPECT_EQ (slot.getCurrentValue(), 127.0f);
}

} // namespace vantor
