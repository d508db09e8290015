// The Engine script object: its method table as scripts bind it, the
// conversions, the engine state it reads and changes, and the time-out
// extension, through scripts compiled by a scripted MIDI processor.

#include "tests/support/StubAudioProcessor.h"
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/api/TransportHandler.h"
#include "scripting/engine/VantorSpecialData.h"
#include "ui/infrastructure/audio/TempoSyncer.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "frontend/threads/SampleManager.h"
#include "frontend/presets/UserPresetHandler.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/sound/SoundPoolTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

namespace vantor::test
{
namespace
{

// A script MIDI processor whose onNoteOn runs for every note-on it handles,
// with the event as its current event. Its scripts also see "Clock.ms()",
// the high-resolution millisecond counter.
class EngineTestModule : public ScriptBaseMidiProcessor,
                         public JavascriptProcessor
{
public:
    // The order of the documents fixes the callback indices: 0 is onInit, 1 onNoteOn, 2 onNoteOff,
    // 3 onController, 4 onTimer and 5 onControl. The tests write their scripts through doc (0) and
    // doc (1), and processEvent runs index 1, so a name inserted before onNoteOn would make both
    // of them use another callback.
    explicit EngineTestModule (MainController* mc)
        : ScriptBaseMidiProcessor (mc, "EngineScript"),
          JavascriptProcessor (mc)
    {
        for (auto* name : { "onInit", "onNoteOn", "onNoteOff", "onController", "onTimer" })
            documents.add (new SnippetDocument (name));

        documents.add (new SnippetDocument ("onControl", "number value"));
    }

    // The engine is released in this destructor body because the documents and the overrides of
    // this class still exist here. Once the body ends, the documents are destroyed and the base
    // destructors run without them.
    ~EngineTestModule() override { releaseEngine(); }

    juce::Identifier getType() const override { return "EngineTestModule"; }
    juce::String getDescription() const override { return "A script MIDI processor for tests."; }

    // Stands in for the real event path: tests call it directly, on their own thread or on one
    // they registered as an audio thread, and read the outcome from lastCallback. Events other
    // than note-ons return early and leave lastCallback as it was.
    void processEvent (VantorEvent& e) override
    {
        if (e.getType() != VantorEvent::Type::NoteOn)
            return;

        // The event is current just for this scope. Engine.getUptime() adds the event's position
        // while the callback runs, and after the return getCurrentEvent() is null again.
        const ScopedCurrentEvent current (*this, e);
        // Reset before the run, so that the failure of an earlier event can't be taken for the
        // result of this one.
        lastCallback = juce::Result::ok();
        getEngine()->executeCallback (1, &lastCallback);
    }

    struct Clock : public ApiClass
    {
        Clock() : ApiClass (0)
        {
            // Scripts measure their own busy loops with this counter. The time-out tests spin
            // until 300 ms have passed on it, which makes the length of the callback independent
            // of the speed of the machine.
            addFunction0 ("ms", [] (juce::var& r, ApiClass*) { r = juce::Time::getMillisecondCounterHiRes(); });
        }

        juce::Identifier getObjectName() const override { return "Clock"; }
    };

    void registerApiObjects() override { getEngine()->registerApiObject (new Clock()); }

    const SnippetDocument* getCallbackDocument (int index) const override { return documents[index]; }
    SnippetDocument* getCallbackDocument (int index) override { return documents[index]; }
    int getNumCallbackDocuments() const override { return documents.size(); }
    // Dereferences without a check, so the index must be 0 to 5. The getCallbackDocument methods
    // above hand out the pointer instead, which is null for an index out of range.
    SnippetDocument& doc (int index) { return *documents[index]; }

    // The Engine object of the current compilation.
    ScriptingApi::Engine* engineObject()
    {
        // The object is found by its type among the API objects of the current root object, so its
        // place in that list doesn't matter. A recompilation replaces it: a caller that compares
        // objects across compilations must hold a Ptr, not the raw pointer returned here.
        for (auto* api : getEngine()->getRootObject()->getSpecialData().apiObjects)
            if (auto* e = dynamic_cast<ScriptingApi::Engine*> (api))
                return e;

        return nullptr;
    }

    // The value of one expression ("error: <text>" when it fails).
    juce::var eval (const juce::String& expression)
    {
        // A failing expression throws its message as a juce::String. It is turned into a string
        // value, so that a test prints the script error in its own failure message instead of
        // being ended by the exception.
        try
        {
            return getEngine()->evaluate (expression);
        }
        catch (const juce::String& s)
        {
            return "error: " + s;
        }
        catch (...)
        {
            return "error";
        }
    }

    // Reads a script variable after the fact, by its name on the root object. The tests that
    // declare their variables with reg read them through eval instead.
    juce::var global (const char* name) { return getEngine()->getRootObject()->getProperty (name); }

    // Holds the result of the last note-on handled. It is written on the thread that called
    // processEvent, so the thread tests read it after their call on the other thread has come
    // back.
    juce::Result lastCallback = juce::Result::ok();

private:
    juce::OwnedArray<SnippetDocument> documents;
};

// A controller that is also the plug-in's audio processor (for the latency).
class ProcessorController : public ScriptTestController,
                            public StubAudioProcessor
{
public:
    // Both bases bring a prepareToPlay with these arguments. This one override serves both and
    // goes to the controller, so that Fixture can prepare this class in the same way as a plain
    // ScriptTestController.
    void prepareToPlay (double rate, int size) override { MainController::prepareToPlay (rate, size); }
};

// Brings up a prepared controller with one compiled script module, ready for eval and
// processEvent. The controller type is a parameter because the latency test needs one that is an
// audio processor too.
template <typename Controller = ScriptTestController>
struct Fixture
{
    // A test whose script must fail to compile passes false for expectCompiles and checks
    // compileResult itself. Otherwise a compile error is reported here with its message, before
    // the test body goes on with a script that never ran.
    explicit Fixture (double sampleRate = 48000.0, const juce::String& onInit = "var x = 0;", bool expectCompiles = true)
    {
        // Controller and module are prepared before the compilation because onInit already runs in
        // it and may read the sample rate or the uptime. Their block sizes differ on purpose of
        // the checks: Engine.getBufferSize() answers the module's 256, while the controller's
        // maximum block size is 512.
        mc.prepareToPlay (sampleRate, 512);
        module.prepareToPlay (sampleRate, 256);
        module.doc (0).setTextNow (onInit);
        compileResult = compileAndWait (module).r;

        if (expectCompiles)
            EXPECT_TRUE (compileResult.wasOk()) << compileResult.getErrorMessage();
    }

    // Must stay declared before the module, which takes its address: members are built in this
    // order and destroyed in reverse, so the controller outlives the module.
    Controller mc;
    EngineTestModule module { &mc };
    juce::Result compileResult = juce::Result::ok();
};

using EngineFixture = Fixture<>;

// The method list as scripts know it: name and argument count, in
// registration order.
const char* const expectedMethods =
    "getProjectInfo (0), allNotesOff (0), getUptime (0), getHostBpm (0), setHostBpm (1), getCpuUsage (0), getNumVoices (0), "
    "getMemoryUsage (0), getTempoName (1), getMilliSecondsForTempo (1), getSamplesForMilliSeconds (1), "
    "getMilliSecondsForSamples (1), getQuarterBeatsForMilliSeconds (1), getQuarterBeatsForSamples (1), "
    "getSamplesForQuarterBeats (1), getMilliSecondsForQuarterBeats (1), getQuarterBeatsForMilliSecondsWithTempo (2), "
    "getQuarterBeatsForSamplesWithTempo (2), getSamplesForQuarterBeatsWithTempo (2), "
    "getMilliSecondsForQuarterBeatsWithTempo (2), getGainFactorForDecibels (1), getDecibelsForGainFactor (1), "
    "getFrequencyForMidiNoteNumber (1), getPitchRatioFromSemitones (1), getSemitonesFromPitchRatio (1), "
    "addModuleStateToUserPreset (1), getSampleRate (0), getBufferSize (0), getNumPluginChannels (0), "
    "setMinimumSampleRate (1), setMaximumBlockSize (1), createThreadSafeStorage (0), getMidiNoteName (1), "
    "getMidiNoteFromName (1), getMacroName (1), getWavetableList (0), setFrontendMacros (1), setKeyColour (2), "
    "showErrorMessage (2), showMessage (1), setLowestKeyToDisplay (1), getComplexDataReference (3), openWebsite (1), "
    "createUserPresetHandler (0), createMidiAutomationHandler (0), createMacroHandler (0), loadNextUserPreset (1), "
    "loadPreviousUserPreset (1), isUserPresetReadOnly (1), getExpansionList (0), setCurrentExpansion (1), "
    "setUserPresetTagList (1), getCurrentUserPresetName (0), getGlobalPitchFactor (0), setGlobalPitchFactor (1), "
    "saveUserPreset (1), loadUserPreset (1), getUserPresetList (0), isMpeEnabled (0), createMidiList (0), "
    "createUnorderedStack (0), createBackgroundTask (1), createFFT (0), createNeuralNetwork (1), createBroadcaster (1), "
    "getPlayHead (0), dumpAsJSON (2), loadFromJSON (1), setCompileProgress (1), matchesRegex (2), getRegexMatches (2), "
    "doubleToString (2), intToHexString (1), getStringWidth (4), getMasterPeakLevel (1), getOS (0), getSystemStats (0), "
    "getDeviceType (0), getDeviceResolution (0), isPlugin (0), getPreloadProgress (0), getPreloadMessage (0), "
    "getZoomLevel (0), setZoomLevel (1), setDiskMode (1), getVersion (0), getName (0), getFilterModeList (0), "
    "sortWithFunction (2), createGlobalScriptLookAndFeel (0), setAllowDuplicateSamples (1), "
    "isControllerUsedByAutomation (1), getSettingsWindowObject (0), createTimerObject (0), createMessageHolder (0), "
    "createAndRegisterSliderPackData (1), createAndRegisterTableData (1), createAndRegisterAudioFile (1), "
    "createAndRegisterRingBuffer (1), getGlobalRoutingManager (0), getLorisManager (0), loadFont (1), loadFontAs (2), "
    "loadAudioFileIntoBufferArray (1), setGlobalFont (1), extendTimeOut (1), getControlRateDownsamplingFactor (0), "
    "createFixObjectFactory (1), quit (0), undo (0), redo (0), clearUndoHistory (0), performUndoAction (2), "
    "getExtraDefinitionsInBackend (0), loadAudioFilesIntoPool (0), clearMidiFilePool (0), clearSampleMapPool (0), "
    "getSampleFilesFromDirectory (2), rebuildCachedPools (0), loadImageIntoPool (1), createDspNetwork (1), "
    "createTransportHandler (0), createErrorHandler (0), setLatencySamples (1), getLatencySamples (0), "
    "getDspNetworkReference (2), createExpansionHandler (0), createModulationMatrix (1), showYesNoWindow (3), "
    "showMessageBox (3), getSystemTime (1), getClipboardContent (0), copyToClipboard (1), isVantor (0), "
    "reloadAllSamples (0), decodeBase64ValueTree (1), renderAudio (2), playBuffer (3), compressJSON (1), "
    "uncompressJSON (1)";

// Turns the text above into pairs in the same order. The item "getTempoName (1)" gives the name up
// to the space and the number after the bracket: { "getTempoName", 1 }. An item without the space
// or the bracket would not be split correctly, so new entries must keep that form.
std::vector<std::pair<juce::String, int>> parseExpectedMethods()
{
    std::vector<std::pair<juce::String, int>> list;

    for (auto item : juce::StringArray::fromTokens (expectedMethods, ",", ""))
    {
        item = item.trim();
        list.emplace_back (item.upToFirstOccurrenceOf (" ", false, false),
                           item.fromFirstOccurrenceOf ("(", false, false).getIntValue());
    }

    return list;
}

//==============================================================================
TEST (EngineObject, RegistersTheMethodsInTheirOrderWithTheirArgumentCounts)
{
    EngineFixture f;
    auto* engine = f.module.engineObject();
    ASSERT_NE (engine, nullptr);

    const auto expected = parseExpectedMethods();
    // The size is written out so that a slip in the list text shows up here first. It equals the
    // sum of the counts checked below: 58 + 61 + 16 + 4 + 1 = 140.
    ASSERT_EQ (expected.size(), 140u);

    int perCount[6] = {};
    // Methods are numbered separately for each argument count. getProjectInfo, allNotesOff,
    // getUptime and getHostBpm take slots 0 to 3 of the methods without arguments, setHostBpm
    // takes slot 0 of those with one argument, and getCpuUsage then continues with slot 4 of the
    // first group. A method moved in the list therefore shifts the slots of its own group alone.
    int nextSlot[6] = {};

    for (const auto& [name, numArgs] : expected)
    {
        ++perCount[numArgs];

        int index = -1, found = -1;
        // The lookup fills in both the slot and the argument count. It is an assertion because the
        // two comparisons after it mean nothing for a name that isn't registered.
        ASSERT_TRUE (engine->getIndexAndNumArgsForFunction (juce::Identifier (name), index, found)) << name;
        EXPECT_EQ (found, numArgs) << name;
        EXPECT_EQ (index, nextSlot[numArgs]++) << name << ": registered out of order";
    }

    EXPECT_EQ (perCount[0], 58);
    EXPECT_EQ (perCount[1], 61);
    EXPECT_EQ (perCount[2], 16);
    EXPECT_EQ (perCount[3], 4);
    EXPECT_EQ (perCount[4], 1);

    juce::Array<juce::Identifier> names;
    // The loop above proves that each listed method is registered; this count proves the other
    // direction, since a registered method missing from the list would make it differ from 140.
    engine->getAllFunctionNames (names);
    EXPECT_EQ (names.size(), 140);

    // The object scripts and debug views see.
    EXPECT_EQ (engine->getObjectName().toString(), "Engine");
    EXPECT_EQ (engine->getDisplayName(), "Engine");
    EXPECT_EQ (engine->getNumConstants(), 0);
    EXPECT_EQ (engine->getMidiProcessor(), &f.module);
}

// Argument counts are checked while the script compiles, so the faulty call never runs. Too few
// arguments and too many give different messages: getStringWidth takes four, and three of them are
// a mismatch, while one argument for getSampleRate, which takes none, is too many.
TEST (EngineObject, ACallWithAnotherArgumentCountDoesNotBind)
{
    struct Case
    {
        const char* code;
        const char* error;
    };

    const Case cases[] = {
        { "Engine.getTempoName();", "argument number mismatch" },
        { "Engine.getTempoName(1, 2);", "Too many arguments" },
        { "Engine.getSampleRate(1);", "Too many arguments" },
        { "Engine.getStringWidth(\"a\", \"b\", 1);", "argument number mismatch" },
        { "Engine.noSuchMethod();", "Function / constant not found" },
    };

    for (const auto& c : cases)
    {
        // Each case needs a fixture of its own because the faulty call is the onInit script
        // itself. The false keeps the constructor from reporting the expected failure.
        EngineFixture f (48000.0, c.code, false);
        ASSERT_TRUE (f.compileResult.failed()) << c.code;
        EXPECT_TRUE (f.compileResult.getErrorMessage().contains (c.error)) << c.code << ": " << f.compileResult.getErrorMessage();
    }
}

// Sorts the method table into three groups: those that answer void, those that answer a value, and
// the rest, which must answer undefined. The third group has no list, so a method added to
// expectedMethods counts as undefined until it is entered in one of the other two.
TEST (EngineObject, MethodsOfPartsNotThereAnswerUndefinedAndTheEmptyOnesVoid)
{
    EngineFixture f;
    auto* engine = f.module.engineObject();
    ASSERT_NE (engine, nullptr);

    // Every method runs with undefined arguments, without a script error.
    const std::map<juce::String, const char*> answersVoid { { "getExtraDefinitionsInBackend", "" }, { "getLorisManager", "" },
                                                            { "getSampleFilesFromDirectory", "" }, { "getWavetableList", "" },
                                                            { "loadAudioFileIntoBufferArray", "" },
                                                            { "getSettingsWindowObject", "" }, { "loadFromJSON", "" },
                                                            { "uncompressJSON", "" }, { "createDspNetwork", "" },
                                                            { "getComplexDataReference", "" },
                                                            { "getDspNetworkReference", "" } };
    // Being listed here says only that the method answers something other than void or undefined
    // when it gets undefined arguments. The values themselves are checked by the other tests.
    const juce::StringArray working { "getUptime", "getHostBpm", "getCpuUsage", "getNumVoices", "getMemoryUsage",
                                      "getTempoName", "getMilliSecondsForTempo", "getSamplesForMilliSeconds",
                                      "getMilliSecondsForSamples", "getQuarterBeatsForMilliSeconds",
                                      "getQuarterBeatsForSamples", "getSamplesForQuarterBeats",
                                      "getMilliSecondsForQuarterBeats", "getQuarterBeatsForMilliSecondsWithTempo",
                                      "getQuarterBeatsForSamplesWithTempo", "getSamplesForQuarterBeatsWithTempo",
                                      "getMilliSecondsForQuarterBeatsWithTempo", "getGainFactorForDecibels",
                                      "getDecibelsForGainFactor", "getFrequencyForMidiNoteNumber",
                                      "getPitchRatioFromSemitones", "getSemitonesFromPitchRatio", "getSampleRate",
                                      "getBufferSize", "getNumPluginChannels", "setMinimumSampleRate",
                                      "getMidiNoteName", "getMidiNoteFromName", "getGlobalPitchFactor", "isMpeEnabled",
                                      "getPlayHead", "getMasterPeakLevel", "getPreloadProgress", "getPreloadMessage",
                                      "getControlRateDownsamplingFactor", "getLatencySamples", "createTransportHandler",
                                      "createExpansionHandler", "createErrorHandler", "createMidiAutomationHandler", "createMacroHandler", "createModulationMatrix",
                                      "createTimerObject", "getGlobalRoutingManager", "createUserPresetHandler", "createGlobalScriptLookAndFeel", "createMessageHolder",
                                      "createThreadSafeStorage", "createMidiList", "createUnorderedStack", "createFFT", "createNeuralNetwork", "createBroadcaster",
                                      "createBackgroundTask", "createFixObjectFactory",
                                      "createAndRegisterSliderPackData", "createAndRegisterTableData",
                                      "createAndRegisterAudioFile", "createAndRegisterRingBuffer",
                                      "getUserPresetList", "getCurrentUserPresetName", "isUserPresetReadOnly",
                                      "getExpansionList", "setCurrentExpansion", "loadAudioFilesIntoPool",
                                      "getOS", "getSystemStats", "getDeviceType", "getDeviceResolution", "isPlugin",
                                      "isVantor", "getVersion", "getName", "getProjectInfo", "getSystemTime",
                                      "getZoomLevel", "getFilterModeList", "matchesRegex", "getRegexMatches",
                                      "doubleToString", "intToHexString", "getStringWidth", "sortWithFunction",
                                      "compressJSON", "decodeBase64ValueTree", "getClipboardContent", "getMacroName",
                                      "isControllerUsedByAutomation", "performUndoAction" };

    // One array serves the whole table: numArgs tells the call how many of the entries to use, and
    // the longest argument list in the table has four.
    const juce::var none[5] = { juce::var::undefined(), juce::var::undefined(), juce::var::undefined(),
                                juce::var::undefined(), juce::var::undefined() };

    for (const auto& [name, numArgs] : parseExpectedMethods())
    {
        int index = -1, found = -1;
        ASSERT_TRUE (engine->getIndexAndNumArgsForFunction (juce::Identifier (name), index, found));

        // Called by slot, without a script in between, so the argument checks of the compiler play
        // no part and a method meets the undefined values directly. This includes methods with
        // side effects, such as quit and setHostBpm, so the fixture's state should not be relied
        // on after the loop.
        const auto result = engine->callFunction (index, none, numArgs);

        if (answersVoid.count (name) != 0)
            EXPECT_TRUE (result.isVoid() && ! result.isUndefined()) << name;
        else if (! working.contains (name))
            EXPECT_TRUE (result.isUndefined()) << name;
        else
            EXPECT_FALSE (result.isUndefined() || result.isVoid()) << name;
    }

    // saveUserPreset's save by name is due 300 ms later: its timer runs out
    // before the test ends.
    EXPECT_FALSE (pumpUntil ([] { return false; }, 500));
}

TEST (EngineObject, QuitReturnsAndTheScriptGoesOn)
{
    // The assignment to "after" is what the test rests on: it gets its value only if the script
    // continues past the quit call.
    EngineFixture f (48000.0, "var before = 1;\nEngine.quit();\nvar after = 2;");
    EXPECT_EQ ((int) f.module.global ("after"), 2);
    EXPECT_TRUE (f.module.eval ("Engine.quit()").isUndefined());

    // The engine still answers afterwards.
    EXPECT_DOUBLE_EQ ((double) f.module.eval ("Engine.getSampleRate()"), 48000.0);
}

TEST (EngineObject, TheTransportHandlerFactoryMakesANewHandlerEachCall)
{
    // The variable tempo starts at 0 and is written by onTempo alone, so finding 120 in it at the
    // end proves that the callback ran. No tempo is set in this test; 120 is what the controller
    // starts with.
    EngineFixture f (48000.0,
                     "var a = Engine.createTransportHandler();\n"
                     "var b = Engine.createTransportHandler();\n"
                     "var tempo = 0;\n"
                     "inline function onTempo (newTempo) { tempo = newTempo; }\n"
                     "a.setOnTempoChange (true, onTempo);");

    // The cast checks the type and gives null for anything else, including a variable that was
    // never set, so a script that stopped early fails in the assertions below and not in a null
    // access.
    auto* a = dynamic_cast<ScriptingApi::TransportHandler*> (f.module.global ("a").getObject());
    auto* b = dynamic_cast<ScriptingApi::TransportHandler*> (f.module.global ("b").getObject());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a, b);
    EXPECT_EQ (a->getObjectName().toString(), "TransportHandler");
    EXPECT_EQ ((int) f.module.eval ("a.SyncInternal"), 5);

    // The synchronous tempo callback ran once at its registration.
    EXPECT_DOUBLE_EQ ((double) f.module.global ("tempo"), 120.0);
}

TEST (EngineObject, TheUtilityFactoriesMakeANewObjectEachCallForTheModule)
{
    // Two rounds of the same five factories are kept in arrays, so that the loop below can compare
    // them pair by pair. The rest exercises the index operators beyond their range: slot 200 of a
    // MIDI list reads -1, and index -3 of the stack answers its one element, 4.5.
    EngineFixture f (48000.0,
                     "var objects = [Engine.createTimerObject(), Engine.createMessageHolder(),\n"
                     "               Engine.createThreadSafeStorage(), Engine.createMidiList(),\n"
                     "               Engine.createUnorderedStack()];\n"
                     "var again = [Engine.createTimerObject(), Engine.createMessageHolder(),\n"
                     "             Engine.createThreadSafeStorage(), Engine.createMidiList(),\n"
                     "             Engine.createUnorderedStack()];\n"
                     "var list = Engine.createMidiList();\n"
                     "list[5] = 3;\n"
                     "var read = list[5];\n"
                     "var outside = list[200];\n"
                     "var stack = Engine.createUnorderedStack();\n"
                     "stack.insert(4.5);\n"
                     "var first = stack[-3];\n");

    const char* const names[] = { "Timer", "MessageHolder", "ThreadSafeStorage", "MidiList", "UnorderedStack" };
    const auto objects = f.module.global ("objects");
    const auto again = f.module.global ("again");
    // The sizes are asserted first because the loop below indexes both arrays with the positions
    // of the five names.
    ASSERT_EQ (objects.size(), 5);
    ASSERT_EQ (again.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        auto* o = dynamic_cast<ConstScriptingObject*> (objects[i].getObject());
        ASSERT_NE (o, nullptr) << names[i];
        EXPECT_EQ (o->getObjectName().toString(), names[i]);
        // The object must belong to the module whose script made it, and the next line checks that
        // a second call didn't hand out the same object again.
        EXPECT_EQ (o->getScriptProcessor(), &f.module) << names[i];
        EXPECT_NE (objects[i].getObject(), again[i].getObject()) << names[i];
    }

    // Their index operators, as scripts use them.
    EXPECT_EQ ((int) f.module.global ("read"), 3);
    EXPECT_EQ ((int) f.module.global ("outside"), -1);
    EXPECT_DOUBLE_EQ ((double) f.module.global ("first"), 4.5);
}

TEST (EngineObjectThreads, TheUtilityFactoriesAreRefusedOnAnAudioThread)
{
    // The arguments are there to make each call compile, since a wrong count would already fail in
    // the compiler. The refusal under test comes at run time.
    for (const auto* factory : { "createMidiList()", "createDspNetwork(\"n\")", "createAndRegisterSliderPackData(0)",
                                 "createAndRegisterTableData(0)", "createAndRegisterAudioFile(0)", "createAndRegisterRingBuffer(0)",
                                 "getComplexDataReference(\"Table\", \"Script\", 0)", "createFixObjectFactory({a: 0})" })
    {
        SCOPED_TRACE (factory);
        // The fixture has compiled once with onInit alone. The callback text is set afterwards and
        // takes effect with the second compilation, which is why the tests with an onNoteOn script
        // compile twice.
        EngineFixture f (48000.0, "var made = 0;");
        f.module.doc (1).setTextNow ("function onNoteOn()\n{\n\tvar h = Engine." + juce::String (factory)
                                     + ";\n\tmade = 1;\n}\n");
        ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

        auto e = noteOnAt (60, 1, 0);

        // The callback runs on a thread of its own, because registerAudioThread marks the calling
        // thread and the test's own thread still has to compile and evaluate scripts.
        ExecutorThread audioThread;
        ASSERT_TRUE (audioThread.callWithoutMessageLoop ([&]
        {
            f.mc.getKillStateHandler().registerAudioThread();
            f.module.processEvent (e);
        }));

        // The message names the method without its arguments: "createMidiList()" is cut to
        // "createMidiList" before the comparison.
        const auto name = juce::String (factory).upToFirstOccurrenceOf ("(", false, false);
        EXPECT_TRUE (f.module.lastCallback.getErrorMessage().contains (name + " can't be called on the audio thread"))
            << f.module.lastCallback.getErrorMessage();
        // The script sets made to 1 right after the factory call, so 0 shows that the callback was
        // stopped at the call and did not just report an error and go on.
        EXPECT_EQ ((int) f.module.global ("made"), 0);
    }
}

// What a fixed-layout factory makes is allocated as it is made: in a MIDI
// callback on the audio thread the script stops there, while the stack
// made in onInit still takes records.
TEST (EngineObjectThreads, FixedLayoutProductsAreRefusedOnAnAudioThread)
{
    for (const auto* call : { "create()", "createArray(2)", "createStack(2)", "setCompareFunction(\"a\")" })
    {
        SCOPED_TRACE (call);
        // The factory, the stack and the probe object are made in onInit, which runs while the
        // script compiles and not on the audio thread, so the callback finds them ready.
        EngineFixture f (48000.0, "var made = 0;\nconst var fo = Engine.createFixObjectFactory({a: 0});\n"
                                  "const var st = fo.createStack(4);\nconst var probe = fo.create();\nvar inserted = 0;");
        // The insertion stands before the refused call. Were it placed after, the script would
        // have stopped already and "inserted" would stay 0 whatever the stack does.
        f.module.doc (1).setTextNow ("function onNoteOn()\n{\n\tinserted = st.insert(probe);\n\tvar h = fo." + juce::String (call)
                                     + ";\n\tmade = 1;\n}\n");
        ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

        auto e = noteOnAt (60, 1, 0);

        ExecutorThread audioThread;
        ASSERT_TRUE (audioThread.callWithoutMessageLoop ([&]
        {
            f.mc.getKillStateHandler().registerAudioThread();
            f.module.processEvent (e);
        }));

        const auto name = juce::String (call).upToFirstOccurrenceOf ("(", false, false);
        EXPECT_TRUE (f.module.lastCallback.getErrorMessage().contains (name + " can't be called on the audio thread"))
            << f.module.lastCallback.getErrorMessage();
        EXPECT_EQ ((int) f.module.global ("made"), 0);
        EXPECT_TRUE ((bool) f.module.global ("inserted"));
    }
}

TEST (EngineObject, EachCompilationMakesAnEngineObjectOfItsOwn)
{
    EngineFixture f;
    // Holding a reference keeps the first object alive through the recompilation. With a raw
    // pointer the memory could be given to the new object, and the comparison below could then
    // find equal addresses for two different objects.
    const ScriptingApi::Engine::Ptr first (f.module.engineObject());
    ASSERT_NE (first, nullptr);

    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_NE (f.module.engineObject(), first.get());

    // A second module on the same controller: its script has an Engine object of its own too, and
    // both read the same sample rate.
    EngineTestModule other (&f.mc);
    other.doc (0).setTextNow ("var y = Engine.getSampleRate();");
    ASSERT_TRUE (compileAndWait (other).r.wasOk());
    EXPECT_NE (other.engineObject(), f.module.engineObject());
    EXPECT_DOUBLE_EQ ((double) other.global ("y"), 48000.0);
}

//==============================================================================
struct Expectation
{
    const char* expression;
    juce::var value;
};

// Evaluates each expression in turn in the module's current script, so the state left by one
// expression is seen by the next. A mismatch is reported with the expression and does not stop the
// remaining cases.
void expectAll (EngineTestModule& module, std::initializer_list<Expectation> cases)
{
    for (const auto& c : cases)
    {
        const auto v = module.eval (c.expression);

        // Numbers are compared with a tolerance of one millionth of the expected value, but at
        // least 1.0e-6. For 48000 that is 0.048, for 0.5 it is 0.000001, and an expected 0 still
        // has a margin, which a purely relative tolerance would not give it.
        if (c.value.isString())
            EXPECT_EQ (v.toString(), c.value.toString()) << c.expression;
        else if (c.value.isBool())
            EXPECT_EQ ((bool) v, (bool) c.value) << c.expression << " = " << v.toString();
        else
            EXPECT_NEAR ((double) v, (double) c.value, 1.0e-6 * juce::jmax (1.0, std::abs ((double) c.value)))
                << c.expression << " = " << v.toString();
    }
}

// Note names count octaves from -2: 60 is C3 because 60 / 12 - 2 = 3, and 127 is G8 because 127 /
// 12 gives 10 with a rest of 7. Numbers outside 0 to 127 have an empty name. The way back takes
// the exact spelling only: lower case, flats and a leading space all give -1.
TEST (EngineObject, ConvertsAt120BpmAnd48kHz)
{
    EngineFixture f;
    // The expected values rest on this tempo. A quarter lasts 60000 / 120 = 500 ms, which is 24000
    // samples at 48 kHz. The WithTempo methods take a tempo of 0 as 120, but use a negative one as
    // it is, so -60 turns one quarter into -48000 samples.
    ASSERT_DOUBLE_EQ (f.mc.getBpm(), 120.0);

    // Some limits to keep: an unknown tempo index has the name "Invalid" but still lasts a
    // quarter's 500 ms. Decibels stop at -100 in both directions, so a gain of 0.000001, which
    // would be -120 dB, answers -100, and so does a negative gain. getSemitonesFromPitchRatio
    // answers 1200 for an octave, while getPitchRatioFromSemitones takes 12 for it.
    expectAll (f.module, {
        { "Engine.getTempoName(10)", "1/4" },
        { "Engine.getTempoName(24)", "Invalid" },
        { "Engine.getTempoName(-1)", "Invalid" },
        { "Engine.getTempoName(9)", "1/4D" },
        { "Engine.getMilliSecondsForTempo(10)", 500.0 },
        { "Engine.getMilliSecondsForTempo(5)", 2000.0 },
        { "Engine.getMilliSecondsForTempo(99)", 500.0 },
        { "Engine.getSamplesForMilliSeconds(1000)", 48000.0 },
        { "Engine.getMilliSecondsForSamples(24000)", 500.0 },
        { "Engine.getSamplesForQuarterBeats(1)", 24000.0 },
        { "Engine.getQuarterBeatsForMilliSeconds(1000)", 2.0 },
        { "Engine.getQuarterBeatsForSamples(48000)", 2.0 },
        { "Engine.getMilliSecondsForQuarterBeats(2)", 1000.0 },
        { "Engine.getSamplesForQuarterBeatsWithTempo(1, 60)", 48000.0 },
        { "Engine.getSamplesForQuarterBeatsWithTempo(1, 0)", 24000.0 },
        { "Engine.getSamplesForQuarterBeatsWithTempo(1, -60)", -48000.0 },
        { "Engine.getQuarterBeatsForSamplesWithTempo(24000, 0)", 1.0 },
        { "Engine.getQuarterBeatsForMilliSecondsWithTempo(1000, 60)", 1.0 },
        { "Engine.getMilliSecondsForQuarterBeatsWithTempo(1, -60)", -1000.0 },
        { "Engine.getGainFactorForDecibels(-100)", 0.0 },
        { "Engine.getGainFactorForDecibels(0)", 1.0 },
        { "Engine.getGainFactorForDecibels(-6)", std::pow (10.0, -0.3) },
        { "Engine.getDecibelsForGainFactor(0)", -100.0 },
        { "Engine.getDecibelsForGainFactor(0.000001)", -100.0 },
        { "Engine.getDecibelsForGainFactor(2)", 20.0 * std::log10 (2.0) },
        { "Engine.getDecibelsForGainFactor(-1)", -100.0 },
        { "Engine.getFrequencyForMidiNoteNumber(69)", 440.0 },
        { "Engine.getFrequencyForMidiNoteNumber(81)", 880.0 },
        { "Engine.getPitchRatioFromSemitones(12)", 2.0 },
        { "Engine.getSemitonesFromPitchRatio(2)", 1200.0 },
        { "Engine.getMidiNoteName(60)", "C3" },
        { "Engine.getMidiNoteName(61)", "C#3" },
        { "Engine.getMidiNoteName(0)", "C-2" },
        { "Engine.getMidiNoteName(127)", "G8" },
        { "Engine.getMidiNoteName(128)", "" },
        { "Engine.getMidiNoteName(-1)", "" },
        { "Engine.getMidiNoteFromName(\"C3\")", 60 },
        { "Engine.getMidiNoteFromName(\"G8\")", 127 },
        { "Engine.getMidiNoteFromName(\"C-2\")", 0 },
        { "Engine.getMidiNoteFromName(\"c3\")", -1 },
        { "Engine.getMidiNoteFromName(\"Db3\")", -1 },
        { "Engine.getMidiNoteFromName(\" C3\")", -1 },
    });
}

TEST (EngineObject, ScriptNumbersThatAreNoNumbersOrTooLargeAreConvertedSafely)
{
    // Math.sqrt(-1) is how these scripts get a value that is not a number. As a tempo index it
    // counts as 0, the longest value tested here: 16000 ms, or 32 quarters of 500 ms. As decibels
    // 0 gives a gain of 1, as a gain it gives -100 dB. Fractions are cut off, so 60.9 is still
    // note 60, and numeric text is converted.
    EngineFixture f;

    expectAll (f.module, {
        // Not a number counts as 0; huge numbers are clamped, never cast.
        { "Engine.getMidiNoteName(Math.sqrt(-1))", "C-2" },
        { "Engine.getTempoName(1.0e300)", "Invalid" },
        { "Engine.getTempoName(-1.0e300)", "Invalid" },
        { "Engine.getMilliSecondsForTempo(Math.sqrt(-1))", 16000.0 },
        { "Engine.getMidiNoteName(\"61\")", "C#3" },
        { "Engine.getGainFactorForDecibels(Math.sqrt(-1))", 1.0 },
        { "Engine.getDecibelsForGainFactor(Math.sqrt(-1))", -100.0 },
        { "Engine.getMidiNoteName(60.9)", "C3" },
    });

    // A huge note number gives a huge frequency, not an overflow.
    EXPECT_GT ((double) f.module.eval ("Engine.getFrequencyForMidiNoteNumber(1.0e300)"), 1.0e100);
    // At the other end the frequency, halved with each octave down, is too small for a double and
    // becomes exactly 0.
    EXPECT_DOUBLE_EQ ((double) f.module.eval ("Engine.getFrequencyForMidiNoteNumber(-1.0e300)"), 0.0);
}

TEST (EngineObject, ATempoOfZeroCountsAs120)
{
    EngineFixture f;
    // The controller keeps the 0 as it was given, which the next line asserts. It is the Engine
    // methods that put 120 in its place, so code that reads getBpm() directly has to expect a 0.
    f.mc.setHostBpm (0.0);
    ASSERT_DOUBLE_EQ (f.mc.getBpm(), 0.0);

    expectAll (f.module, {
        { "Engine.getHostBpm()", 120.0 },
        { "Engine.getMilliSecondsForTempo(10)", 500.0 },
        { "Engine.getSamplesForQuarterBeats(1)", 24000.0 },
        { "Engine.getQuarterBeatsForMilliSeconds(1000)", 2.0 },
        { "Engine.getMilliSecondsForQuarterBeats(1)", 500.0 },
    });

    // The script isn't compiled again, so the new results show that the tempo is read at each
    // call. A quarter now lasts 60000 / 60 = 1000 ms, or 48000 samples.
    f.mc.setHostBpm (60.0);
    expectAll (f.module, {
        { "Engine.getHostBpm()", 60.0 },
        { "Engine.getMilliSecondsForTempo(10)", 1000.0 },
        { "Engine.getSamplesForQuarterBeats(1)", 48000.0 },
    });
}

//==============================================================================
TEST (EngineObject, ReadsAndSetsTheEngineState)
{
    // The steps below build on each other in one fixture: the defaults are read first, before the
    // setters change them.
    EngineFixture f;

    expectAll (f.module, {
        { "Engine.getHostBpm()", 120.0 },
        { "Engine.getNumPluginChannels()", 2 },
        { "Engine.getControlRateDownsamplingFactor()", 8.0 },
        { "Engine.getSampleRate()", 48000.0 },
        { "Engine.getBufferSize()", 256 },
        { "Engine.getNumVoices()", 0 },
        { "Engine.getLatencySamples()", 0 },
        { "Engine.isMpeEnabled()", false },
        { "Engine.getGlobalPitchFactor()", 0.0 },
    });

    // The pitch factor is clamped to an octave either way.
    f.module.eval ("Engine.setGlobalPitchFactor(24)");
    // The controller stores a ratio while scripts speak in semitones. The 24 asked for is limited
    // to 12, which is stored as 2 to the power of 12 / 12 = 2.0 and read back by the script as 12.
    EXPECT_DOUBLE_EQ (f.mc.getGlobalPitchFactor(), 2.0);
    expectAll (f.module, { { "Engine.getGlobalPitchFactor()", 12.0 } });

    f.module.eval ("Engine.setGlobalPitchFactor(-7)");
    expectAll (f.module, { { "Engine.getGlobalPitchFactor()", -7.0 } });

    f.module.eval ("Engine.setGlobalPitchFactor(Math.sqrt(-1))");
    // Not a number counts as 0 semitones, which is the ratio 1.0. Stored as it came, it would
    // spread into whatever is multiplied by the pitch factor.
    EXPECT_DOUBLE_EQ (f.mc.getGlobalPitchFactor(), 1.0);

    // The tempo override of the global settings, limited to a usable tempo.
    f.module.eval ("Engine.setHostBpm(90)");
    EXPECT_DOUBLE_EQ (f.mc.getGlobalBPM(), 90.0);
    f.module.eval ("Engine.setHostBpm(1.0e9)");
    // The upper limit is compared with the constant, so the test follows if the highest tempo
    // changes.
    EXPECT_DOUBLE_EQ (f.mc.getGlobalBPM(), TempoSyncer::maxTempo);
    f.module.eval ("Engine.setHostBpm(-1)");
    // A tempo of -1 is not raised to a usable one: the stored value just has to stay at or below
    // 0.
    EXPECT_LE (f.mc.getGlobalBPM(), 0.0);

    // The request may be pending already from the set-up, so it is cleared first. Otherwise the
    // check below could pass without the script call having done anything.
    f.mc.cancelAllNotesOffPending();
    f.module.eval ("Engine.allNotesOff()");
    EXPECT_TRUE (f.mc.isAllNotesOffPending());

    // On the message thread the disk mode and the duplicate-sample switch
    // apply at once.
    f.module.eval ("Engine.setDiskMode(1)");
    EXPECT_EQ (f.mc.getDiskMode(), 1);
    EXPECT_TRUE (f.mc.getSampleManager().isSlowDiskMode());
    f.module.eval ("Engine.setDiskMode(0)");
    EXPECT_FALSE (f.mc.getSampleManager().isSlowDiskMode());

    auto& samplePool = f.mc.getSampleManager().getProjectHandler().getPoolCollection()->getSamplePool();
    // The switch is turned to the opposite of what it is now, so the test doesn't depend on the
    // default and a call without effect is noticed.
    const auto allowed = samplePool.isAllowDuplicateSamples();
    f.module.eval (juce::String ("Engine.setAllowDuplicateSamples(") + (allowed ? "false" : "true") + ")");
    EXPECT_EQ (samplePool.isAllowDuplicateSamples(), ! allowed);

    // The play-head object: one object for every call.
    const auto p1 = f.module.eval ("Engine.getPlayHead()");
    // The script gets the controller's own data object at index 1, not a copy, so what is written
    // to that object is visible to scripts that hold it.
    EXPECT_EQ (p1.getObject(), f.mc.getScriptDataObject (1));
    EXPECT_EQ (f.module.eval ("Engine.getPlayHead()").getObject(), p1.getObject());

    // The peaks are the root chain's display values.
    f.mc.getRootChain()->setDisplayValue (1, 0.25f);
    f.mc.getRootChain()->setDisplayValue (3, 0.5f);
    expectAll (f.module, {
        { "Engine.getMasterPeakLevel(0)", 0.25 },
        { "Engine.getMasterPeakLevel(1)", 0.5 },
        { "Engine.getMasterPeakLevel(5)", 0.5 },
    });
}

// A module of the tree that holds a sample map and counts its reloads.
class CountingMapHolder : public TestModule,
                          public ModulatorSamplerSoundPool::SampleMapHolder
{
public:
    CountingMapHolder (MainController* mc, const juce::String& id) : TestModule (mc, id) {}

    PoolReference getSampleMapReference() const override { return {}; }
    void reloadCurrentSampleMap() override { ++reloads; }

    int reloads = 0;
};

TEST (EngineObject, ReloadAllSamplesReloadsEverySampleMapOnce)
{
    EngineFixture f;
    // The pointers are kept next to adding the modules to the tree, as the counts are read through
    // them after the reload.
    auto* first = new CountingMapHolder (&f.mc, "First");
    auto* second = new CountingMapHolder (&f.mc, "Second");
    f.mc.getRoot().getTestHandler().add (first, nullptr);
    f.mc.getRoot().getTestHandler().add (second, nullptr);

    // Before the engine runs, the reload runs at once.
    EXPECT_TRUE (f.module.eval ("Engine.reloadAllSamples()").isUndefined());
    // The exact count matters: 0 would mean that the walk missed a holder, 2 that it came to the
    // same one twice.
    EXPECT_EQ (first->reloads, 1);
    EXPECT_EQ (second->reloads, 1);

    // The sample memory is the main pool's (nothing loaded here).
    EXPECT_DOUBLE_EQ ((double) f.module.eval ("Engine.getMemoryUsage()"),
                      (double) f.mc.getSampleManager().getProjectHandler().getPoolCollection()->getSamplePool().getSampleMemoryUsage()
                          / 1024.0 / 1024.0);
}

TEST (EngineObject, SetMaximumBlockSizeRoundsToEightsWithin16And512)
{
    EngineFixture f;

    // The value is brought to a multiple of 8 and kept between 16 and 512: 100 becomes 96, which
    // is 12 times 8, and 1000 becomes 512. Small, negative and undefined numbers end at 16, and
    // 1.0e12 is limited and not wrapped round by a cast to int.
    const std::pair<const char*, int> cases[] = { { "1000", 512 }, { "100", 96 }, { "5", 16 }, { "-20", 16 },
                                                  { "256", 256 }, { "1.0e12", 512 }, { "Math.sqrt(-1)", 16 } };

    for (const auto& [argument, expected] : cases)
    {
        f.module.eval (juce::String ("Engine.setMaximumBlockSize(") + argument + ")");
        EXPECT_EQ (f.mc.getMaximumBlockSize(), expected) << argument;
    }

    // The engine is prepared again with the new size.
    f.module.eval ("Engine.setMaximumBlockSize(128)");
    // The maximum alone would be just a stored number. The processing size shows that the
    // controller, prepared with 512 by the fixture, now really works with 128.
    EXPECT_EQ (f.mc.getProcessingBlockSize(), 128);
}

TEST (EngineObject, SetMinimumSampleRateChoosesTheOversamplingFactor)
{
    // The factors below depend on this rate: 44100 times 2 reaches the minimum of 88200 exactly,
    // so a factor of 2 is enough.
    Fixture<> f (44100.0);
    ASSERT_EQ (f.mc.getOversamplingFactor(), 1);

    struct Step
    {
        const char* argument;
        bool result;
        double storedMinimum;
        int factor;
    };

    // The order matters, as each step starts from the state the one before left. The result says
    // whether the call changed anything, so the repeated 88200 and the repeated 0 answer false. A
    // request of 1000000 is stored as 384000, and the factor ends at 8 although 8 times 44100 is
    // 352800. A 0 is stored as 1.0 and leads back to factor 1.
    const Step steps[] = {
        { "88200", true, 88200.0, 2 },
        { "88200", false, 88200.0, 2 },
        { "1000000", true, 384000.0, 8 },
        { "0", true, 1.0, 1 },
        { "0", false, 1.0, 1 },
    };

    for (const auto& s : steps)
    {
        const auto r = f.module.eval (juce::String ("Engine.setMinimumSampleRate(") + s.argument + ")");
        // A failing expression comes back from eval as a string, which would still convert to a
        // bool. The type is asserted first, so a script error can't pass for an answer of false.
        ASSERT_TRUE (r.isBool()) << s.argument << ": " << r.toString();
        EXPECT_EQ ((bool) r, s.result) << s.argument;
        EXPECT_DOUBLE_EQ (f.mc.getMinimumSampleRate(), s.storedMinimum) << s.argument;

        // Before the engine runs, the change is made at once.
        EXPECT_EQ (f.mc.getOversamplingFactor(), s.factor) << s.argument;
    }
}

TEST (EngineObject, GetUptimeInAMidiCallbackAddsTheEventsPosition)
{
    EngineFixture f (48000.0, "var inside = -1;\nvar outside = Engine.getUptime();");
    f.module.doc (1).setTextNow ("function onNoteOn()\n{\n\tinside = Engine.getUptime();\n}\n");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

    // No audio is processed in this test, so the controller's uptime stands still and one reading
    // serves as the base for the checks that follow.
    const auto base = f.mc.getUptime();
    EXPECT_DOUBLE_EQ ((double) f.module.global ("outside"), base);

    for (const int timestamp : { 0, 480, 4800 })
    {
        auto e = noteOnAt (60, 1, timestamp);
        f.module.processEvent (e);
        ASSERT_TRUE (f.module.lastCallback.wasOk()) << f.module.lastCallback.getErrorMessage();
        // The timestamp is a position in samples: 480 at 48 kHz adds 0.01 seconds, 4800 adds 0.1,
        // and 0 leaves the base as it is.
        EXPECT_DOUBLE_EQ ((double) f.module.global ("inside"), base + timestamp / 48000.0) << timestamp;
    }

    // Outside the callback (and on another thread while one runs) the event
    // is not current.
    EXPECT_EQ (f.module.getCurrentEvent(), nullptr);
    EXPECT_DOUBLE_EQ ((double) f.module.eval ("Engine.getUptime()"), base);
}

TEST (EngineObject, SetLatencySamplesTellsTheHostOnlyOfAChange)
{
    // Plays the part of the host. Only notifications that carry a latency change are counted,
    // since the processor may report other changes through the same callback.
    struct LatencyListener : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            if (d.latencyChanged)
                ++latencyChanges;
        }

        int latencyChanges = 0;
    };

    Fixture<ProcessorController> f;
    LatencyListener host;
    // The controller type has several bases, and the listener belongs to the audio processor one,
    // so the test works through a reference to that base. The listener is added after the
    // compilation and counts nothing from the set-up.
    auto& processor = static_cast<juce::AudioProcessor&> (f.mc);
    processor.addListener (&host);

    // The second number is the running total of notifications. Setting 0 changes nothing, 256 is
    // the first change and its repeat adds none, 512 is the second. The value -64 is reported as 0
    // and so makes the third, after which a value that is not a number also means 0 and changes
    // nothing.
    const std::pair<const char*, int> steps[] = {
        { "0", 0 }, { "256", 1 }, { "256", 1 }, { "512", 2 }, { "-64", 3 }, { "Math.sqrt(-1)", 3 }
    };

    for (const auto& [argument, changes] : steps)
    {
        f.module.eval (juce::String ("Engine.setLatencySamples(") + argument + ")");
        EXPECT_EQ (host.latencyChanges, changes) << argument;
    }

    // A negative latency means nothing to a host: it reports 0.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ ((int) f.module.eval ("Engine.getLatencySamples()"), 0);

    f.module.eval ("Engine.setLatencySamples(300)");
    EXPECT_EQ ((int) f.module.eval ("Engine.getLatencySamples()"), 300);

    // The listener is destroyed before the fixture, because it was declared later. Without the
    // removal the processor would keep a pointer to it that is no longer valid.
    processor.removeListener (&host);
}

TEST (EngineObject, ExtendTimeOutLetsACallbackRunPastItsLimit)
{
    // The callback runs 300 ms against a limit of 100 ms.
    const std::pair<int, bool> cases[] = { { 0, false }, { 500, true }, { -500, false } };

    for (const auto& [extension, completes] : cases)
    {
        EngineFixture f (48000.0, "var done = 0;\nvar t0 = 0;");
        f.module.doc (1).setTextNow ("function onNoteOn()\n{\n\tEngine.extendTimeOut(" + juce::String (extension) + ");\n"
                                     "\tt0 = Clock.ms();\n\twhile (Clock.ms() - t0 < 300) {}\n\tdone = 1;\n}\n");
        ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
        // The limit is in seconds. It is set after the second compilation, on the engine that is
        // about to run the callback.
        f.module.getEngine()->maximumExecutionTime = 0.1;

        auto e = noteOnAt (60, 1, 0);
        f.module.processEvent (e);

        EXPECT_EQ (f.module.lastCallback.wasOk(), completes) << extension << ": " << f.module.lastCallback.getErrorMessage();
        // The flag and the result must agree: a callback that timed out must not have reached its
        // last statement.
        EXPECT_EQ ((int) f.module.global ("done"), completes ? 1 : 0) << extension;

        if (! completes)
            EXPECT_TRUE (f.module.lastCallback.getErrorMessage().contains ("Execution timed out")) << extension;
    }
}

// On an audio thread the callback keeps its block's budget whatever time it
// asks for: the host's next block would wait for it (bounded without the
// time the thread waited for a processor on a busy machine).
TEST (EngineObjectThreads, ExtendTimeOutOnAnAudioThreadKeepsTheBlockBudget)
{
    EngineFixture f (48000.0, "var done = 0;\nvar t0 = 0;");
    // The script asks for ten seconds more and then needs just 300 ms, so a granted extension
    // would let it finish with done at 1.
    f.module.doc (1).setTextNow ("function onNoteOn()\n{\n\tEngine.extendTimeOut(10000);\n"
                                 "\tt0 = Clock.ms();\n\twhile (Clock.ms() - t0 < 300) {}\n\tdone = 1;\n}\n");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

    auto e = noteOnAt (60, 1, 0);
    double milliseconds = -1.0;

    ExecutorThread audioThread;
    ASSERT_TRUE (audioThread.callWithoutMessageLoop ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        // The measurement leaves out the time in which the thread was ready but had no processor.
        // The wall clock alone could exceed the bound on a loaded machine although the callback
        // had been stopped in time.
        milliseconds = millisecondsWithoutRunQueueWait ([&] { f.module.processEvent (e); });
    }));

    EXPECT_TRUE (f.module.lastCallback.getErrorMessage().contains ("Execution timed out")) << f.module.lastCallback.getErrorMessage();
    EXPECT_EQ ((int) f.module.global ("done"), 0);
    // The bound lies well under the 300 ms of the loop, so it is met only if the callback was cut
    // off, whatever the error message says.
    EXPECT_LT (milliseconds, 100.0);
}

//==============================================================================
// The conversions and state reads in a MIDI callback on an audio thread
// allocate nothing; what changes the audio set-up changes nothing there.
TEST (EngineObjectThreads, AMidiCallbackOnAnAudioThreadAllocatesNothing)
{
    // The variables are declared in onInit, so that the callback has places to write its results
    // to and needn't create any. The values are read with eval after the thread has finished.
    EngineFixture f (48000.0, "reg a = 0;\nreg b = 0;\nreg c = 0;\nreg d = 0;\nreg g = 0;\nreg u = 0;\nreg n = 0;");
    f.module.doc (1).setTextNow ("function onNoteOn()\n{\n"
                                 "\ta = Engine.getSamplesForQuarterBeats(2) + Engine.getMilliSecondsForTempo(13);\n"
                                 "\tb = Engine.getHostBpm() + Engine.getSampleRate() + Engine.getBufferSize();\n"
                                 "\tc = Engine.getQuarterBeatsForSamplesWithTempo(1000, 0) + Engine.getFrequencyForMidiNoteNumber(81);\n"
                                 "\td = Engine.getGainFactorForDecibels(-6) + Engine.getDecibelsForGainFactor(0.5) + Engine.getCpuUsage();\n"
                                 "\tg = Engine.getMasterPeakLevel(1) + Engine.getNumVoices() + Engine.getMemoryUsage() + Engine.getGlobalPitchFactor();\n"
                                 "\tu = Engine.getUptime();\n"
                                 "\tn = Engine.getCurrentUserPresetName();\n"
                                 "\tEngine.setMaximumBlockSize(64);\n"
                                 "\tEngine.allNotesOff();\n"
                                 "}\n");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    // The name scripts see is the file name without folder and extension, "Soft Pad". It is set
    // before the audio thread starts, so the callback just reads it.
    f.mc.getUserPresetHandler().setCurrentlyLoadedFile (juce::File ("/presets/Pads/Soft Pad.preset"));

    auto e = noteOnAt (60, 1, 480);
    // Starts at -1, so that a run which never reached the measurement can't look like one with no
    // heap calls.
    int heapCalls = -1;

    ExecutorThread audioThread;
    ASSERT_TRUE (audioThread.callWithoutMessageLoop ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        // The first run of a thread may set up its per-thread slots.
        f.module.processEvent (e);

        // The count is taken as a difference around the second run, so what the warm-up run
        // allocated isn't included.
        const auto before = getHeapOperationCount();

        {
            // Counting is limited to this inner block, which holds nothing but the callback.
            const ScopedCounting counting;
            f.module.processEvent (e);
        }

        heapCalls = getHeapOperationCount() - before;
    }));

    ASSERT_TRUE (f.module.lastCallback.wasOk()) << f.module.lastCallback.getErrorMessage();
    // Two quarters at 120 BPM and 48 kHz are 48000 samples, and the tempo value 13 lasts 250 ms,
    // half a quarter.
    EXPECT_DOUBLE_EQ ((double) f.module.eval ("a"), 48000.0 + 250.0);
    EXPECT_DOUBLE_EQ ((double) f.module.eval ("u"), f.mc.getUptime() + 0.01);
    EXPECT_EQ (f.module.eval ("n").toString(), "Soft Pad");
    // The script asked for 64, but the 512 of the fixture must still be there. The call is ignored
    // without a script error, as the assertion on lastCallback shows, while allNotesOff is
    // accepted on the same thread.
    EXPECT_EQ (f.mc.getMaximumBlockSize(), 512);
    EXPECT_TRUE (f.mc.isAllNotesOffPending());

    // A build without the counting hooks has no heap calls to compare, so the number is checked
    // only where they exist. The checks on the values above apply in both cases.
    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }
}

// The sample memory in a MIDI callback on an audio thread is the figure of
// the last count (the pools' entry locks are not taken there): the same
// number as a count on another thread while nothing changes, and a later
// count's number after the pool changed.
TEST (EngineObjectThreads, TheMemoryUsageOnAnAudioThreadIsTheLastCount)
{
    EngineFixture f (44100.0, "reg m = -1;");
    f.module.doc (1).setTextNow ("function onNoteOn()\n{\n\tm = Engine.getMemoryUsage();\n}\n");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

    // Two files of 3000 stereo frames, longer than the 2048 frames that are preloaded. Only the
    // preloaded part counts: 2048 frames times 2 channels times 4 bytes are 16384 bytes, which is
    // 0.015625 in the unit the script method answers.
    const auto folder = makeTemporaryFolder ("memory");

    for (const auto* name : { "a.wav", "b.wav" })
        writeAudioFile (folder.getChildFile (name), makeRampAudio (2, 3000));

    auto& pool = f.mc.getSampleManager().getProjectHandler().getPoolCollection()->getSamplePool();
    auto sounds = buildSounds (pool, makeFileMap (folder, { "a.wav" }));

    // One preloaded stereo float sample: 2048 frames.
    constexpr double perSample = 2048.0 * 2.0 * 4.0 / 1024.0 / 1024.0;
    // Each call runs the callback on a new thread registered as an audio thread and returns what
    // the script read there. Its own checks are expectations and not assertions, since a lambda
    // that returns a value can't contain the latter.
    const auto onAudioThread = [&]
    {
        auto e = noteOnAt (60, 1, 0);
        ExecutorThread audioThread;
        EXPECT_TRUE (audioThread.callWithoutMessageLoop ([&]
        {
            f.mc.getKillStateHandler().registerAudioThread();
            f.module.processEvent (e);
        }));
        EXPECT_TRUE (f.module.lastCallback.wasOk()) << f.module.lastCallback.getErrorMessage();
        return (double) f.module.eval ("m");
    };

    // This call comes first because it makes the count that the next line reads back on the audio
    // thread. The two must be equal as long as the pool stays the same.
    EXPECT_DOUBLE_EQ ((double) f.module.eval ("Engine.getMemoryUsage()"), perSample);
    EXPECT_DOUBLE_EQ (onAudioThread(), perSample);

    // The second sample doubles the memory in use, yet the audio thread goes on answering the old
    // figure, as nothing has counted since.
    auto more = buildSounds (pool, makeFileMap (folder, { "b.wav" }));
    EXPECT_DOUBLE_EQ (onAudioThread(), perSample) << "until the next count";
    // The explicit count finds 2 times 16384 = 32768 bytes. After it the audio thread answers the
    // new figure, without having touched the pool itself.
    EXPECT_EQ (f.mc.getSampleManager().countSampleMemory(), (juce::int64) (2 * 2048 * 2 * 4));
    EXPECT_DOUBLE_EQ (onAudioThread(), 2.0 * perSample);
}


// The current preset's name is read on an audio thread while a load on
// another thread sets the file again and again: the read itself takes
// nothing from the heap (it never releases what the load replaced) and
// answers one of the names set.
TEST (EngineObjectThreads, ThePresetNameIsReadWithoutTheHeapWhileALoadSetsIt)
{
    EngineFixture f;
    auto& presets = f.mc.getUserPresetHandler();
    const juce::File files[] = { juce::File ("/presets/Pads/Soft Pad.preset"), juce::File ("/presets/Keys/Bright Keys.preset") };
    // One of the two names is set before the loader starts, so even the first read must find a
    // known name.
    presets.setCurrentlyLoadedFile (files[0]);

    std::atomic<bool> done { false };
    // The loader waits here until the test's thread opens the gate. Without it the reads could be
    // over before the first change, and nothing would have run at the same time.
    StartGate gate;

    std::thread loader ([&]
    {
        gate.arriveAndWait();
        // The loader normally ends when the flag is set. The deadline of 60 seconds bounds it in
        // case that never happens.
        const Deadline deadline (60000);

        for (int i = 0; ! done.load() && ! deadline.hasPassed(); ++i)
            presets.setCurrentlyLoadedFile (files[i & 1]);
    });

    ASSERT_TRUE (gate.openWhenArrived (1));

    int heapCalls = 0;
    bool allKnown = true;

    // The many repetitions are there to catch a read in the middle of a change, which can't be
    // brought about on purpose.
    for (int i = 0; i < 200000; ++i)
    {
        // Declared outside the counted block, so that it is destroyed after the counting has
        // ended. Letting go of a string may free its memory, and that would otherwise be charged
        // to the read.
        juce::String name;
        const auto before = getHeapOperationCount();

        {
            const ScopedCounting counting;
            name = presets.getCurrentlyLoadedName();
        }

        heapCalls += getHeapOperationCount() - before;
        // Collected in one flag and checked after the loop, so a failure is reported once and not
        // up to 200000 times.
        allKnown = allKnown && (name == "Soft Pad" || name == "Bright Keys");
    }

    // The flag must be set before the join, which would otherwise wait for the loader's deadline.
    // The join in turn must come before the end of the test, because the thread uses its local
    // variables by reference.
    done = true;
    loader.join();

    EXPECT_TRUE (allKnown);

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }
}

} // namespace
} // namespace vantor::test
