// The Engine object's user presets, libraries, pools and fonts, called from
// the front interface script of an instrument built as the plug-in builds
// it (tools/data/test-interface-knob.json: a knob "K" stored at 0.75), in a fresh
// home folder.

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FileHandlerBase.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/presets/ModuleStateManager.h"
#include "frontend/presets/UserPresetHandler.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/files/ScriptExpansion.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/presets/UserPresetFiles.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "ui/data/VariantBuffer.h"

#include "modules/generators/WavetableSynth.h"
#include "tests/modules/generators/WavetableTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace vantor::test
{
namespace
{

using Handler = MainController::UserPresetHandler;

// Counts the finished loads of the preset handler and keeps their files in order, so a test can
// tell both that a load happened and which file it took. A change of the preset list is
// deliberately not counted.
struct LoadCounter : public Handler::Listener
{
    void presetLoaded (const juce::File& f) override { loaded.add (f); }
    void presetListChanged() override {}

    juce::Array<juce::File> loaded;
};

// Reads the knob instrument from its JSON file and returns it as a tree of its own for each call.
// Extra code goes in directly after the line that declares K, so it runs during the script's init
// with the knob already there. The match is on the exact text of that line: without it, the
// replacement leaves the script as it was and reports nothing.
juce::ValueTree interfacePreset (const juce::String& extraInitCode = {})
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface-knob.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    if (extraInitCode.isNotEmpty())
    {
        // The function holds itself by reference so that it can recurse. A ValueTree passed by
        // value still refers to the same node, so the property set on the copy changes the preset.
        std::function<void (juce::ValueTree)> edit = [&] (juce::ValueTree v)
        {
            if (v["ID"].toString() == "Interface")
                v.setProperty ("Script", v["Script"].toString().replace ("const var K = Content.addKnob(\"K\", 0, 0);\n",
                                                                         "const var K = Content.addKnob(\"K\", 0, 0);\n" + extraInitCode + "\n"),
                               nullptr);

            for (auto c : v)
                edit (c);
        };

        edit (preset);
    }

    return preset;
}

// The tree is read before the processor is built and handed over in the callback, so a reading
// error is reported here and not in the middle of the construction.
std::unique_ptr<FrontendProcessor> createInstrument (const juce::String& extraInitCode = {})
{
    const auto preset = interfacePreset (extraInitCode);
    return createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
}

// The host's first block: the engine has started.
void runFirstBlock (FrontendProcessor& p)
{
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// An instrument in a fresh home folder, its interface script and a counter of loads. The
// constructor does not run a block, so each test decides when the engine starts by calling
// runFirstBlock.
class EnginePresets : public ::testing::Test
{
protected:
    // The preset folder is created here because the tests write files and links straight into it.
    // A missing interface script leaves the front pointer null, and knob() and eval() both go
    // through that pointer unchecked.
    EnginePresets()
    {
        p = createInstrument();
        front = p->findInterfaceScriptProcessor();
        root = presets().getPresetRootFolder();
        root.createDirectory();
        presets().addListener (&counter);
    }

    // The counter is declared after the processor and so is destroyed before it. Unregistering it
    // here keeps the handler from holding a listener that no longer exists.
    ~EnginePresets() override { presets().removeListener (&counter); }

    Handler& presets() { return p->getUserPresetHandler(); }

    ScriptingApi::Content::ScriptComponent& knob() { return *front->getScriptingContent()->getComponentWithName ("K"); }
    double knobValue() { return knob().getValueAsDouble(); }

    // Turns a script error into a string, so an expectation on the result fails with the message
    // in it: such a string is neither undefined nor void nor an array. Where a test drops the
    // result, an error shows only through the missing effect.
    juce::var eval (const juce::String& expression)
    {
        try
        {
            return front->getEngine()->evaluate (expression);
        }
        catch (const juce::String& s)
        {
            return "error: " + s;
        }
    }

    // Saves the instrument with the knob at the value, not as the current
    // preset.
    juce::File saveWithKnob (const juce::String& relativePath, double value)
    {
        // The knob stays at this value after the save. A test that wants to see a load through the
        // knob has to move it away first.
        knob().setValue (value);
        const auto f = root.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), f, false));
        return f;
    }

    // The script's global "F": a File object of the interface.
    void setFileObject (const juce::File& f)
    {
        // Replaces the global on each call. Scripts evaluated afterwards reach the object by name,
        // which is the only way to pass something that cannot be written as a literal.
        front->getEngine()->getRootObject()->setProperty ("F", juce::var (new ScriptingObjects::ScriptFile (front, f)));
    }

    // The host keeps playing meanwhile: a load waits for the voices to go.
    bool waitForLoads (int count)
    {
        // The count is the total since the fixture was built, not the number of further loads, so
        // callers raise a running number before each wait. Every poll renders one block, as a load
        // would otherwise wait for voices that never get the chance to end.
        return pumpUntil ([&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            p->processBlock (buffer, midi);
            return counter.loaded.size() >= count;
        }, 10000);
    }

    // Declared first and therefore destroyed last: the processor is gone before the temporary home
    // it works in is given up.
    FreshMachine machine;
    std::unique_ptr<FrontendProcessor> p;
    JavascriptMidiProcessor* front = nullptr;
    juce::File root;
    LoadCounter counter;
};

} // namespace

TEST_F (EnginePresets, LoadingResolvesNamesBelowThePresetFolderOnceTheEngineRuns)
{
    ASSERT_NE (front, nullptr);
    // The three entries cover the cases told apart below: a preset two folders down, one directly
    // in the root, and a directory whose name ends like a preset. The knob ends at 0.5, so a load
    // of the first file would show as 0.25.
    const auto target = saveWithKnob ("Bank/Cat/Name.preset", 0.25);
    saveWithKnob ("Other.preset", 0.5);
    root.getChildFile ("Folder.preset").createDirectory();
    knob().setValue (0.5);

    EXPECT_EQ (eval ("Engine.getCurrentUserPresetName()").toString(), "");
    EXPECT_EQ (eval ("Engine.isUserPresetReadOnly(5)"), juce::var (false));

    // Before the host's first block nothing loads.
    EXPECT_TRUE (eval ("Engine.loadUserPreset(\"Bank/Cat/Name\")").isUndefined());
    // The request made before the first block is dropped, not kept for later. The wait has a
    // condition that never comes true, so it lasts its full time and a late load would still be
    // counted.
    runFirstBlock (*p);
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (counter.loaded.size(), 0);
    EXPECT_EQ (knobValue(), 0.5);

    // The list names "Bank/Cat/Name" with "/" between its folders, once,
    // at once, also with links in the folder that lead round (back up, and
    // through a link to a link).
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("Bank/Cat/loop"), true));
    // This link is made before its target exists. Once the next line has created the target,
    // Bank/l1 leads to Bank/l2 and that leads to the root, which holds both again.
    ASSERT_TRUE (juce::File::createSymbolicLink (root.getChildFile ("Bank/l1"), root.getChildFile ("Bank/l2").getFullPathName(), true));
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("Bank/l2"), true));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto list = eval ("Engine.getUserPresetList()");
    // A walk that followed the links would go round through the root again and again, so the time
    // is checked as well as the names.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    ASSERT_TRUE (list.isArray());
    // The set makes the comparison independent of order but hides duplicates. The separate check
    // for a size of 2 is what shows that each preset is listed once.
    std::set<juce::String> names;

    for (const auto& n : *list.getArray())
        names.insert (n.toString());

    EXPECT_EQ (names, (std::set<juce::String> { "Bank/Cat/Name", "Other" }));
    EXPECT_EQ (list.size(), 2);

    // Every form of the name loads the same file; "Name.xml" looks for
    // "Name.preset".
    const char* const forms[] = { "Bank/Cat/Name", "Bank/Cat/Name.preset", "Bank\\\\Cat\\\\Name", "Bank/Cat/Name.xml" };
    int loads = 0;

    for (const auto* form : forms)
    {
        // Both resets are needed in every pass. With the knob still at 0.25 from the pass before,
        // a load without effect would look like a good one.
        knob().setValue (0.5);
        presets().setCurrentlyLoadedFile ({});
        // The name passes through a script literal and is unescaped twice: four backslashes in the
        // C++ source are two in the script text and one in the name that the engine gets,
        // Bank\Cat\Name.
        eval ("Engine.loadUserPreset(\"" + juce::String (form) + "\")");
        ASSERT_TRUE (waitForLoads (++loads)) << form;
        EXPECT_EQ (counter.loaded.getLast(), target) << form;
        EXPECT_EQ (knobValue(), 0.25) << form;
    }

    EXPECT_EQ (eval ("Engine.getCurrentUserPresetName()").toString(), "Name");

    // The listed name loads unchanged, the absolute path too.
    for (const auto& name : { juce::String ("Bank/Cat/Name"), target.getFullPathName() })
    {
        knob().setValue (0.5);
        // Passed as a global and not pasted into the expression, since backslashes in an absolute
        // path would be read as escapes there.
        front->getEngine()->getRootObject()->setProperty ("N", name);
        eval ("Engine.loadUserPreset(N)");
        ASSERT_TRUE (waitForLoads (++loads)) << name;
        EXPECT_EQ (knobValue(), 0.25);
    }

    // Stepping through the sorted list, the argument as a flag.
    eval ("Engine.loadNextUserPreset(0)");
    // The last load left Bank/Cat/Name current, and Other sorts after it. One step forward
    // therefore gives Other, and one step back returns to the first. Each step waits for its load,
    // so that the next one starts from a settled current preset.
    ASSERT_TRUE (waitForLoads (++loads));
    EXPECT_EQ (counter.loaded.getLast(), root.getChildFile ("Other.preset"));
    eval ("Engine.loadPreviousUserPreset(\"\")");
    ASSERT_TRUE (waitForLoads (++loads));
    EXPECT_EQ (counter.loaded.getLast(), target);

    // A missing name, a folder and an empty name change nothing.
    knob().setValue (0.5);

    // "Folder" leads to the directory Folder.preset, while "Bank" is a directory without any
    // Bank.preset beside it. Neither may count as a preset file.
    for (const auto* call : { "Engine.loadUserPreset(\"Bank/Cat/Missing\")", "Engine.loadUserPreset(\"Folder\")",
                              "Engine.loadUserPreset(\"\")", "Engine.loadUserPreset(\"Bank\")" })
        EXPECT_TRUE (eval (call).isUndefined()) << call;

    pumpUntil ([] { return false; }, 300);
    // The total is still 8: four forms of the name, two names passed as a global and two steps.
    EXPECT_EQ (counter.loaded.size(), loads);
    EXPECT_EQ (knobValue(), 0.5);
}

// The file stores 0.25 and the instrument 0.75, so the knob's value at the end tells which of them
// won. The current file has to stay empty too, as a load that was only half dropped could leave it
// set.
TEST (EnginePresetStart, ALoadFromOnInitWhileThePluginStartsHasNoEffect)
{
    FreshMachine machine;
    juce::File preset;

    {
        // The first instance only writes the preset and is gone before the second is built. The
        // home folder is declared outside this block, so the file outlives its writer.
        auto first = createInstrument();
        auto* front = first->findInterfaceScriptProcessor();
        front->getScriptingContent()->getComponentWithName ("K")->setValue (0.25);
        preset = first->getUserPresetHandler().getPresetRootFolder().getChildFile ("Bank/Cat/Name.preset");
        preset.getParentDirectory().createDirectory();
        ASSERT_TRUE (UserPresetFiles::saveUserPreset (first->getRootChain(), preset, false));
    }

    auto p = createInstrument ("Engine.loadUserPreset(\"Bank/Cat/Name\");");
    runFirstBlock (*p);
    pumpUntil ([] { return false; }, 300);

    auto* front = p->findInterfaceScriptProcessor();
    EXPECT_EQ (front->getScriptingContent()->getComponentWithName ("K")->getValueAsDouble(), 0.75);
    EXPECT_EQ (p->getUserPresetHandler().getCurrentlyLoadedFile(), juce::File());
}

TEST_F (EnginePresets, SavingByNameWritesLaterNextToTheCurrentPresetAndNeverOutsideTheRoot)
{
    runFirstBlock (*p);
    knob().setValue (0.125);

    // Without a current preset: the root. The call returns before the file
    // is written.
    EXPECT_TRUE (eval ("Engine.saveUserPreset(\"A\")").isUndefined());
    // Checked before any messages are pumped: the file must not exist yet, which shows that the
    // save is deferred and not merely quick.
    EXPECT_FALSE (root.getChildFile ("A.preset").exists());
    ASSERT_TRUE (pumpUntil ([&] { return root.getChildFile ("A.preset").existsAsFile(); }, 5000));
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), root.getChildFile ("A.preset"));

    // ".preset" is always appended.
    eval ("Engine.saveUserPreset(\"A.preset\")");
    // The first save made A.preset in the root current, so this one lands beside it. The given
    // extension counts as part of the name, hence the doubled ending.
    EXPECT_TRUE (pumpUntil ([&] { return root.getChildFile ("A.preset.preset").existsAsFile(); }, 5000));

    // With a current preset in a bank: next to it, and into sub-folders.
    const auto current = saveWithKnob ("Bank/Cat/Name.preset", 0.25);
    // saveWithKnob does not make its file current, so this is set by hand. The folder of the
    // current preset is what the relative names below start from.
    presets().setCurrentlyLoadedFile (current);
    eval ("Engine.saveUserPreset(\"B\")");
    EXPECT_TRUE (pumpUntil ([&] { return root.getChildFile ("Bank/Cat/B.preset").existsAsFile(); }, 5000));

    presets().setCurrentlyLoadedFile (current);
    eval ("Engine.saveUserPreset(\"Sub/C\")");
    const auto sub = root.getChildFile ("Bank/Cat/Sub/C.preset");
    EXPECT_TRUE (pumpUntil ([&] { return sub.existsAsFile(); }, 5000));
    // The knob has stood at 0.25 since saveWithKnob, so the new file must hold that value and not
    // the 0.125 of the first save.
    EXPECT_EQ (ValueTreeReader::readXmlFile (sub).getChildWithName ("Content").getChildWithProperty ("id", "K")["value"].toString(), "0.25");

    // Names that leave the folder write nothing anywhere.
    const auto outside = machine.home.getChildFile ("Outside");
    presets().setCurrentlyLoadedFile ({});

    for (const auto& name : { juce::String ("../D"), juce::String ("Sub/../../E"), outside.getFullPathName(), juce::String ("Sub//F") })
    {
        // Cleared before each name so that all of them start from the root: "../D" would then end
        // up beside the preset folder, and "Sub//F" contains an empty folder name.
        presets().setCurrentlyLoadedFile ({});
        front->getEngine()->getRootObject()->setProperty ("N", name);
        eval ("Engine.saveUserPreset(N)");
    }

    // Saves by name are written later, so the absence of the files proves something only after
    // this wait.
    pumpUntil ([] { return false; }, 700);
    EXPECT_FALSE (root.getParentDirectory().getChildFile ("D.preset").exists());
    EXPECT_FALSE (root.getParentDirectory().getParentDirectory().getChildFile ("E.preset").exists());
    EXPECT_FALSE (outside.withFileExtension ("preset").exists());
    EXPECT_FALSE (root.getChildFile ("Sub/F.preset").exists());

    // A File object is written at once and becomes the current preset.
    const auto direct = machine.home.getChildFile ("Direct.preset");
    setFileObject (direct);
    eval ("Engine.saveUserPreset(F)");
    EXPECT_TRUE (direct.existsAsFile());
    EXPECT_EQ (presets().getCurrentlyLoadedFile(), direct);
    EXPECT_EQ (eval ("Engine.getCurrentUserPresetName()").toString(), "Direct");

    // ... and loads again through the File object.
    knob().setValue (0.9);
    // Direct.preset was written while the knob stood at 0.25. Moving the knob to 0.9 beforehand
    // makes the load visible.
    eval ("Engine.loadUserPreset(F)");
    ASSERT_TRUE (waitForLoads (1));
    EXPECT_EQ (knobValue(), 0.25);
}

// The overwrite question of a second save under the same name waits in a
// modal loop, during which the host may delete the instance: the save then
// touches nothing of it once the question returns, whatever the answer.
TEST (EnginePresetSave, AnInstanceDeletedWhileTheOverwriteQuestionWaitsIsLeftAlone)
{
    // The question window is replaced for the whole process, by a function that refers to locals
    // of this test. The destructor takes it out again even when an assertion leaves the test
    // early.
    struct QuestionScope
    {
        ~QuestionScope() { FileHandlerBase::setYesNoWindow ({}); }
    };

    for (const bool answer : { true, false })
    {
        SCOPED_TRACE (answer ? "OK" : "Cancel");
        const FreshMachine machine;
        auto p = createInstrument();
        auto* front = p->findInterfaceScriptProcessor();
        const auto file = p->getUserPresetHandler().getPresetRootFolder().getChildFile ("A.preset");
        runFirstBlock (*p);

        front->getEngine()->evaluate ("Engine.saveUserPreset(\"A\")");
        ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }, 5000));
        const auto before = file.loadFileAsString();

        const QuestionScope scope;
        juce::StringArray asked;
        FileHandlerBase::setYesNoWindow ([&] (const juce::String& title, const juce::String&)
        {
            asked.add (title);
            // Deletes the instance from within its own question, as a host could while the modal
            // loop runs. The script processor pointer dangles from here on and is not used again
            // in this pass.
            p.reset();
            return answer;
        });

        // This call only queues the save. The question comes while the next line pumps messages,
        // so the engine is not deleted underneath its own evaluate call.
        front->getEngine()->evaluate ("Engine.saveUserPreset(\"A\")");
        EXPECT_TRUE (pumpUntil ([&] { return p == nullptr; }, 5000)) << "the delayed save did not ask";
        // Gives anything still queued for the deleted instance the chance to run before the file
        // is compared.
        pumpUntil ([] { return false; }, 100);

        EXPECT_EQ (asked, juce::StringArray ("Confirm overwrite"));
        EXPECT_EQ (file.loadFileAsString(), before);
    }
}

TEST_F (EnginePresets, TagsAndStoredModuleStates)
{
    eval ("Engine.setUserPresetTagList([\"a\", \"b\", 3])");
    // The number in the list is stored as text. The plain string in the next call is not a list
    // and leaves the tags as they are, rather than becoming a single tag.
    EXPECT_EQ (presets().getTagList(), juce::StringArray ({ "a", "b", "3" }));
    eval ("Engine.setUserPresetTagList(\"c\")");
    EXPECT_EQ (presets().getTagList(), juce::StringArray ({ "a", "b", "3" }));

    // Generators come with their chains and the modulators in them; one
    // whose gain chain holds an envelope with a chain of its own (the simple
    // envelope's attack-time chain) cannot be stored.
    auto& first = addGenerator<RecordingSynth> (*p, "First");
    addGenerator<RecordingSynth> (*p, "Second");
    auto& nested = addGenerator<RecordingSynth> (*p, "Nested");
    nested.getGainChain()->getHandler()->add (new SimpleEnvelope (p.get(), "Env", 1, Modulation::GainMode), nullptr);
    addTestTone (*p);
    // A value to recognise in the export further down, where First must still carry its gain and
    // Second must not.
    first.setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::dontSendNotification);

    auto& states = p->getModuleStateManager();
    auto ids = [&] { return states.getStoredModuleIds(); };

    eval ("Engine.addModuleStateToUserPreset(\"First\")");
    eval ("Engine.addModuleStateToUserPreset(\"Second\")");
    eval ("Engine.addModuleStateToUserPreset(\"First\")");
    // Adding a module again moves it to the end instead of listing it twice: First, Second and
    // again First give Second, First.
    EXPECT_EQ (ids(), juce::StringArray ({ "Second", "First" }));

    // Refused are the module with the nested chain, an unknown id, an object with an empty id and
    // a value that is neither text nor object. The list keeps its content and its order.
    for (const auto* refused : { "\"Nested\"", "\"Missing\"", "{ \"ID\": \"\" }", "5" })
        eval ("Engine.addModuleStateToUserPreset(" + juce::String (refused) + ")");

    EXPECT_EQ (ids(), juce::StringArray ({ "Second", "First" }));

    eval ("Engine.addModuleStateToUserPreset(\"Sine\")");
    EXPECT_EQ (ids(), juce::StringArray ({ "Second", "First", "Sine" }));

    // An object names what the entry leaves out of the stored state.
    eval ("Engine.addModuleStateToUserPreset({ \"ID\": \"Second\", \"RemovedProperties\": [\"Gain\"], "
          "\"RemovedChildElements\": [\"RoutingMatrix\"] })");
    // The object form replaces the plain entry of the same module, and the new entry goes to the
    // end.
    EXPECT_EQ (ids(), juce::StringArray ({ "First", "Sine", "Second" }));

    const auto stored = states.exportAsValueTree();
    const auto second = stored.getChildWithProperty ("ID", "Second");
    ASSERT_TRUE (second.isValid());
    EXPECT_FALSE (second.hasProperty ("Gain"));
    EXPECT_FALSE (second.getChildWithName ("RoutingMatrix").isValid());
    const auto firstState = stored.getChildWithProperty ("ID", "First");
    EXPECT_EQ ((float) firstState["Gain"], 0.5f);
    EXPECT_TRUE (firstState.getChildWithName ("RoutingMatrix").isValid());

    // An empty string clears the whole list, unlike the object with an empty id above, which
    // changed nothing.
    eval ("Engine.addModuleStateToUserPreset(\"\")");
    EXPECT_EQ (states.getNumStoredModules(), 0);
}

TEST (EngineLibraries, ListingSwitchingAndTheAudioFilesOfTheLibraryInUse)
{
    FreshMachine machine;
    const auto folder = writeFileBasedExpansion (expansionFolderOf (machine), "Lib", "Lib");

    // A stereo file of the library and one of the product's machine.
    auto writeStereo = [] (const juce::File& f, int length)
    {
        f.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> audio (2, length);

        for (int i = 0; i < length; ++i)
        {
            // The channels get different values so that swapped or mixed channels would show. Both
            // values are exact in 24 bits, which allows the plain comparison after reading them
            // back.
            audio.setSample (0, i, 0.25f);
            audio.setSample (1, i, -0.5f);
        }

        juce::WavAudioFormat wav;
        // The writer takes over the stream. It is destroyed when the lambda ends, which completes
        // the file before anything reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    };

    writeStereo (folder.getChildFile ("AudioFiles/tone.wav"), 1000);
    const auto loose = machine.home.getChildFile ("loose.wav");
    writeStereo (loose, 777);

    auto p = createInstrument();
    auto* front = p->findInterfaceScriptProcessor();
    // Unlike the fixture's eval, this one lets a script error through, and the exception then
    // fails the test.
    auto eval = [&] (const juce::String& e) { return front->getEngine()->evaluate (e); };
    auto& expansions = p->getExpansionHandler();

    // In the product: no current library, no audio files in the pool.
    EXPECT_EQ (eval ("Engine.setCurrentExpansion(\"\")"), juce::var (false));
    EXPECT_EQ (eval ("Engine.loadAudioFilesIntoPool().length"), juce::var (0));

    const auto list = eval ("Engine.getExpansionList()");
    ASSERT_EQ (list.size(), 1);
    auto* reference = dynamic_cast<ScriptingObjects::ScriptExpansionReference*> (list[0].getObject());
    ASSERT_NE (reference, nullptr);
    EXPECT_EQ (reference->getExpansion(), expansions.getExpansion (0));

    // Two Buffers over the same pooled samples; nothing for a reference no
    // pool resolves.
    front->getEngine()->getRootObject()->setProperty ("L", loose.getFullPathName());
    const auto a = eval ("Engine.loadAudioFileIntoBufferArray(L)");
    const auto b = eval ("Engine.loadAudioFileIntoBufferArray(L)");
    ASSERT_EQ (a.size(), 2);
    ASSERT_EQ (b.size(), 2);

    for (int c = 0; c < 2; ++c)
    {
        auto* bufferA = VariantBuffer::getBuffer (a[c]);
        auto* bufferB = VariantBuffer::getBuffer (b[c]);
        ASSERT_NE (bufferA, nullptr);
        ASSERT_NE (bufferB, nullptr);
        EXPECT_EQ (bufferA->getNumSamples(), 777);
        // Equal pointers show that both arrays look at the same samples in memory and that the
        // second call made no copy.
        EXPECT_EQ (bufferA->getReadPointer(), bufferB->getReadPointer());
        EXPECT_EQ (bufferA->getReadPointer()[10], c == 0 ? 0.25f : -0.5f);
    }

    EXPECT_TRUE (eval ("Engine.loadAudioFileIntoBufferArray(\"{PROJECT_FOLDER}missing.wav\")").isVoid());
    EXPECT_TRUE (eval ("Engine.loadAudioFileIntoBufferArray(\"\")").isVoid());

    // A library current: its pool; "" clears it again.
    EXPECT_EQ (eval ("Engine.setCurrentExpansion(\"Lib\")"), juce::var (true));
    ASSERT_EQ (expansions.getCurrentExpansion(), expansions.getExpansion (0));
    EXPECT_EQ (eval ("Engine.loadAudioFileIntoBufferArray(\"{EXP::Lib}tone.wav\")").size(), 2);
    const auto pooled = eval ("Engine.loadAudioFilesIntoPool()");
    ASSERT_EQ (pooled.size(), 1);
    // The pool's entries come as references with the library's prefix, the same form that the call
    // above accepted for loading the file.
    EXPECT_EQ (pooled[0].toString(), "{EXP::Lib}tone.wav");

    EXPECT_EQ (eval ("Engine.setCurrentExpansion(\"Nope\")"), juce::var (false));
    EXPECT_EQ (eval ("Engine.setCurrentExpansion(\"Lib\")"), juce::var (true));
    EXPECT_EQ (eval ("Engine.setCurrentExpansion(\"\")"), juce::var (true));
    EXPECT_EQ (expansions.getCurrentExpansion(), nullptr);
}

// A note callback runs on the audio thread, where nothing reads files or
// takes the services' locks.
TEST (EnginePresetThreads, TheCallsChangeNothingFromANoteCallback)
{
    FreshMachine machine;
    // The counter is declared in the init code, so the callback finds it as a global and the test
    // can read it from the root object.
    const auto preset = interfacePreset ("var hits = 0;");
    auto p = createProcessorWithPreset ([&] (juce::ValueTree& tree)
    {
        tree = preset;
        // Fills the empty note callback, matched by its exact text including the tab. If the text
        // did not match, the counter would stay at 0 and the test would fail instead of passing
        // without having called anything.
        std::function<void (juce::ValueTree)> edit = [&] (juce::ValueTree v)
        {
            if (v["ID"].toString() == "Interface")
                v.setProperty ("Script", v["Script"].toString().replace ("function onNoteOn()\n{\n\t\n}",
                    "function onNoteOn()\n{\n\thits = hits + 1;\n\tEngine.saveUserPreset(\"FromAudio\");\n\tEngine.setUserPresetTagList([\"x\"]);\n"
                    "\tEngine.addModuleStateToUserPreset(\"Interface\");\n\tEngine.setGlobalFont(\"Lato Bold\");\n}"), nullptr);

            for (auto c : v)
                edit (c);
        };
        edit (tree);
    });

    runFirstBlock (*p);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    // The host's audio thread.
    std::thread audio ([&] { p->processBlock (buffer, midi); });
    // Joined at once, so the test's own thread touches nothing of the processor while the block
    // runs.
    audio.join();

    // A save by name is deferred, so one that had been accepted on the audio thread would appear
    // only during this wait.
    pumpUntil ([] { return false; }, 700);
    auto* front = p->findInterfaceScriptProcessor();
    // Shows that the callback really ran once. Without this, the checks for missing effects below
    // would mean nothing.
    EXPECT_EQ ((int) front->getEngine()->getRootObject()->getProperty ("hits"), 1);
    const auto root = p->getUserPresetHandler().getPresetRootFolder();
    EXPECT_FALSE (root.getChildFile ("FromAudio.preset").exists());
    EXPECT_TRUE (p->getUserPresetHandler().getTagList().isEmpty());
    EXPECT_EQ (p->getModuleStateManager().getNumStoredModules(), 0);
    EXPECT_FALSE (p->getGlobalFont().isBold());
}

// The wavetable list: void while the tree has no wavetable synthesiser,
// then the names of the banks it can load.
TEST_F (EnginePresets, TheWavetableListNamesTheBanksOnceTheTreeHoldsAWavetableSynthesiser)
{
    const BankFolders folders;
    folders.writeSingleBank ("Strings", bankOf ({ soundTree (tableSamples (2, 16), 2, 60) }));
    folders.writeSingleBank ("Brass", bankOf ({ soundTree (tableSamples (2, 16), 2, 60) }));

    // The banks are already on disk, so the void result comes from the missing synthesiser and not
    // from an empty folder.
    EXPECT_TRUE (eval ("Engine.getWavetableList()").isVoid());

    p->getRootChain()->getHandler()->add (new WavetableSynth (p.get(), "Wavetable", 4), nullptr);
    const auto list = eval ("Engine.getWavetableList()");
    ASSERT_TRUE (list.isArray());
    // The order is alphabetical and not that of writing, as Strings was written first.
    EXPECT_EQ (*list.getArray(), juce::Array<juce::var> ({ "Brass", "Strings" }));
}

TEST_F (EnginePresets, TheGlobalFontAndTheCallsWithoutEffect)
{
    eval ("Engine.setGlobalFont(\"\")");
    EXPECT_EQ (p->getGlobalFont().getTypefaceName(), "Lato");
    EXPECT_FLOAT_EQ (p->getGlobalFont().getHeight(), 13.0f);

    // "Default" is the global font as it stands.
    eval ("Engine.setGlobalFont(\"Default\")");
    EXPECT_EQ (p->getGlobalFont().getTypefaceName(), "Lato");
    EXPECT_FLOAT_EQ (p->getGlobalFont().getHeight(), 13.0f);

    eval ("Engine.setGlobalFont(\"Lato Bold\")");
    EXPECT_FLOAT_EQ (p->getGlobalFont().getHeight(), 14.0f);
    EXPECT_TRUE (p->getGlobalFont().isBold());

    // The undefined result also shows that the calls exist and throw nothing, because an error
    // would come back from eval as a string.
    for (const auto* call : { "Engine.loadFont(\"x.ttf\")", "Engine.loadFontAs(\"x.ttf\", \"X\")", "Engine.clearMidiFilePool()",
                              "Engine.clearSampleMapPool()", "Engine.rebuildCachedPools()", "Engine.loadImageIntoPool(\"x.png\")" })
        EXPECT_TRUE (eval (call).isUndefined()) << call;

    // These calls return void and not undefined, and a script can tell the two apart. For the
    // wavetable list the reason is that this instrument holds no wavetable synthesiser.
    for (const auto* call : { "Engine.getSampleFilesFromDirectory(\"\", true)", "Engine.getWavetableList()", "Engine.getLorisManager()" })
        EXPECT_TRUE (eval (call).isVoid()) << call;

    EXPECT_EQ (p->getGlobalFont().getTypefaceName(), "Lato");
}

} // namespace vantor::test
