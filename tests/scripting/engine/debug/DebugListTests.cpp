#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "scripting/engine/Callback.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vantor
{
namespace
{

using RootObject = VantorJavascriptEngine::RootObject;

class ToolsApi : public ConstScriptingObject
{
public:
    ToolsApi() : ConstScriptingObject (nullptr, 0)
    {
        addFunction1 ("twice", [] (juce::var& result, ApiClass*, juce::var x) { result = (double) x * 2.0; });
    }

    juce::Identifier getObjectName() const override { return "Tools"; }
};

// An engine with an API object, a native function, the global storage, the
// callbacks onNoteOn, onTimer and onControl (two parameters) and a project
// script file "lib.js".
struct DebugEngine
{
    DebugEngine()
    {
        juce::ValueTree collection ("ExternalScriptFiles");
        juce::ValueTree file ("Script");
        file.setProperty ("FileName", "lib.js", nullptr);
        file.setProperty ("Content", "const var fromFile = 3;", nullptr);
        collection.appendChild (file, nullptr);
        files.setExternalScriptData (collection);

        engine = std::make_unique<VantorJavascriptEngine> (nullptr, nullptr);
        engine->getRootObject()->setExternalFileSource (&files);
        engine->registerApiObject (new ToolsApi());
        engine->registerNativeObject ("nativeSum", juce::var (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&)
                                                                                         { return juce::var (1); })));
        engine->registerGlobalStorage (globals.get());
        engine->registerCallbackName ("onNoteOn", 0, 4.0);
        engine->registerCallbackName ("onTimer", 0, 4.0);
        engine->registerCallbackName ("onControl", 2, 4.0);
    }

    juce::Result compile (const juce::String& code)
    {
        auto result = engine->executeCode (code, true);
        engine->rebuildDebugInformation();
        return result;
    }

    // "<type code> <name text>" of every entry, in list order.
    juce::StringArray listEntries() const
    {
        juce::StringArray entries;

        for (int i = 0; i < engine->getNumDebugObjects(); ++i)
            if (auto entry = engine->getDebugInformation (i))
                entries.add (juce::String (entry->getEntryType()) + " " + entry->getNameText());

        return entries;
    }

    DebugInformationBase::Ptr find (const juce::String& nameText) const
    {
        for (int i = 0; i < engine->getNumDebugObjects(); ++i)
            if (auto entry = engine->getDebugInformation (i); entry != nullptr && entry->getNameText() == nameText)
                return entry;

        return nullptr;
    }

    GlobalScriptCompileBroadcaster files;
    juce::DynamicObject::Ptr globals { new juce::DynamicObject() };
    std::unique_ptr<VantorJavascriptEngine> engine;
};

const char* const sampleScript = "include(\"lib.js\");\n"
                                 "const var k = 4;\n"
                                 "reg r = 5;\n"
                                 "Globals.shared = 6;\n"
                                 "var v = 7;\n"
                                 "var Content = 1;\n"
                                 "namespace N { const var c = 1; reg inner = 2; }\n"
                                 "inline function f(a) { return a; }\n"
                                 "function onNoteOn() { v = 8; }\n"
                                 "function onControl(number, value) { local x = value; }\n";

// The root's built-in constants and the "Array" and "String" classes are
// root properties like the script's own variables (only the reserved names
// are left out); "Math" is the engine's first API object.
const juce::StringArray builtInConstants { "1 AsyncNotification", "1 AsyncHiPriorityNotification", "1 SyncNotification",
                                           "1 Array", "1 String" };

TEST (DebugList, ACompiledScriptListsItsDeclarationsInOrder)
{
    DebugEngine e;
    const auto result = e.compile (sampleScript);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    juce::StringArray expected { "2 fromFile", "2 k", "0 r", "6 Math", "6 Tools", "4 shared" };
    expected.addArray (builtInConstants);
    expected.addArray ({ "7 nativeSum", "1 v", "8 N", "3 f(a)", "5 onNoteOn()", "5 onControl()", "0 g", "0 event" });

    EXPECT_EQ (e.listEntries().joinIntoString (", "), expected.joinIntoString (", "));

    // Where the declarations stand: the included file's constant in its file.
    EXPECT_EQ (e.find ("fromFile")->getLocation().fileName, "lib.js");
    EXPECT_EQ (e.find ("k")->getLocation().fileName, "");
    EXPECT_GT (e.find ("k")->getLocation().charNumber, 0);

    // Values read live, through the entries.
    EXPECT_EQ (e.find ("k")->getValueText(), "4");
    EXPECT_EQ (e.find ("r")->getValueText(), "5");
    EXPECT_EQ (e.find ("shared")->getValueText(), "6");
    ASSERT_TRUE (e.engine->executeCode ("r = 9; v = 10; Globals.shared = 11;", false).wasOk());
    EXPECT_EQ (e.find ("r")->getValueText(), "9");
    EXPECT_EQ (e.find ("v")->getValueText(), "10");
    EXPECT_EQ (e.find ("shared")->getValueText(), "11");

    // A callback shows itself and its parameters and locals.
    auto control = e.find ("onControl()");
    EXPECT_EQ (control->getTypeText(), "Callback");
    ASSERT_EQ (control->getNumChildren(), 3);
    EXPECT_EQ (control->getChild (2)->getNameText(), "%PARENT%.x");

    // The namespace's members are its entry's children.
    auto ns = e.find ("N");
    ASSERT_EQ (ns->getNumChildren(), 2);
    EXPECT_EQ (ns->getChild (0)->getNameText(), "N.inner");
    EXPECT_EQ (ns->getChild (1)->getNameText(), "N.c");

    // Rebuilding again gives the same list, not a second copy.
    e.engine->rebuildDebugInformation();
    EXPECT_EQ (e.listEntries().joinIntoString (", "), expected.joinIntoString (", "));
}

TEST (DebugList, AnEmptyScriptListsOnlyTheBuiltInsAndTheTwoDescriptions)
{
    // No API objects, callbacks or native objects beyond the engine's own (Math).
    DebugEngine e;
    e.engine = std::make_unique<VantorJavascriptEngine> (nullptr, nullptr);
    ASSERT_TRUE (e.compile ({}).wasOk());

    juce::StringArray expected { "6 Math" };
    expected.addArray (builtInConstants);
    expected.addArray ({ "0 g", "0 event" });
    EXPECT_EQ (e.listEntries().joinIntoString (", "), expected.joinIntoString (", "));

    auto graphics = e.find ("g");
    EXPECT_EQ (graphics->getNumChildren(), 0);
    EXPECT_EQ (graphics->getObject()->getObjectClassName(), juce::Identifier ("Graphics"));

    auto event = e.find ("event");
    EXPECT_EQ (event->getNumChildren(), 20);
    EXPECT_EQ (event->getChild (13)->getNameText(), "event.hover");
}

TEST (DebugList, ACallbackShowsTheShareOfItsBudgetItsLastRunTook)
{
    DebugEngine e;
    ASSERT_TRUE (e.compile ("var n = 0;\n"
                            "function onControl(count, unused) { for (i = 0; i < count; i++) n = n + 1; }\n"
                            "function onNoteOn() { while (true) { n = n + 1; } }\n")
                     .wasOk());

    auto& data = e.engine->getRootObject()->getSpecialData();
    auto* control = data.getCallback ("onControl");
    auto* noteOn = data.getCallback ("onNoteOn");
    EXPECT_EQ (control->getValueText(), "0.00%");

    const auto runWith = [&] (int count)
    {
        e.engine->setCallbackParameter (2, 0, count);
        auto result = juce::Result::fail ("not run");
        e.engine->executeCallback (2, &result);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return control->runTime.load();
    };

    // Each run records its own duration (not a sum): a short run after a
    // long one shows less.
    const auto longRun = runWith (200000);
    EXPECT_GT (longRun, 0.0);
    EXPECT_EQ (control->getValueText(), juce::String (longRun / 4.0 * 100.0, 2) + "%");

    const auto shortRun = runWith (1);
    EXPECT_GT (shortRun, 0.0);
    EXPECT_LT (shortRun, longRun);

    // A run that an error ends is recorded too: the one its time limit
    // ended lasted at least that limit, and no longer than the call.
    e.engine->maximumExecutionTime = 0.01;
    auto result = juce::Result::ok();
    const auto before = std::chrono::steady_clock::now();
    e.engine->executeCallback (0, &result);
    const std::chrono::duration<double, std::milli> callTook = std::chrono::steady_clock::now() - before;
    EXPECT_TRUE (result.getErrorMessage().contains ("Execution timed out")) << result.getErrorMessage();
    EXPECT_GE (noteOn->runTime.load(), 10.0);
    EXPECT_LE (noteOn->runTime.load(), callTook.count());
}

// Every question an entry answers, on the entry and its children down to
// a few levels.
void askEverything (DebugInformationBase& entry, int depth)
{
    entry.getEntryType();
    entry.getNameText();
    entry.getCodeText();
    entry.getLocation();
    entry.getDataTypeText();
    entry.getTypeText();
    entry.getValueText();
    entry.isShownInWatchTable();
    entry.offersChildTokens();
    entry.getLookupName();
    entry.getDescription();
    entry.getTextObject();
    entry.getObject();

    if (auto* withValue = dynamic_cast<DebugInformation*> (&entry))
        withValue->getValue();

    if (depth == 0)
        return;

    const auto numChildren = entry.getNumChildren();

    for (int i = 0; i < juce::jmin (numChildren, 24); ++i)
        if (auto child = entry.getChild (i))
            askEverything (*child, depth - 1);
}

TEST (DebugList, EntriesKeptAfterTheirScriptIsGoneAnswerWithoutIt)
{
    juce::ReferenceCountedArray<DebugInformationBase> kept, keptChildren;

    {
        DebugEngine e;
        ASSERT_TRUE (e.compile (sampleScript).wasOk());
        ASSERT_TRUE (e.engine->executeCode ("var o = { a: 1, list: [1, 2] };", false).wasOk());
        e.engine->rebuildDebugInformation();

        for (int i = 0; i < e.engine->getNumDebugObjects(); ++i)
        {
            auto entry = e.engine->getDebugInformation (i);
            kept.add (entry);

            for (int c = 0; c < entry->getNumChildren(); ++c)
                keptChildren.add (entry->getChild (c));
        }

        // The script is compiled again into a new engine: the old one goes.
        e.engine = nullptr;
        e.engine = std::make_unique<VantorJavascriptEngine> (nullptr, nullptr);
        ASSERT_TRUE (e.engine->executeCode ("var other = 1;", true).wasOk());
        e.engine->rebuildDebugInformation();
    }

    for (auto* entry : kept)
        askEverything (*entry, 3);

    for (auto* child : keptChildren)
        askEverything (*child, 2);

    const auto valueOf = [&] (const juce::String& name)
    {
        for (auto* entry : kept)
            if (entry->getNameText() == name)
                return entry->getValueText();

        return juce::String ("<missing>");
    };

    // Values read void; described objects that went answer the fixed texts;
    // the two descriptions own their objects and still answer.
    EXPECT_EQ (valueOf ("k"), "");
    EXPECT_EQ (valueOf ("r"), "");
    EXPECT_EQ (valueOf ("v"), "");
    EXPECT_EQ (valueOf ("shared"), "");
    EXPECT_EQ (valueOf ("o"), "");
    EXPECT_EQ (valueOf ("undefined"), "empty");

    juce::StringArray names;

    for (auto* entry : kept)
        names.add (entry->getNameText());

    EXPECT_FALSE (names.contains ("onNoteOn()")) << "the callback went with its engine";
    EXPECT_TRUE (names.contains ("g"));
    EXPECT_TRUE (names.contains ("event"));
    EXPECT_EQ (kept.getLast()->getNumChildren(), 20);
}

// The list of a fresh engine rebuilt again and again while another thread
// reads it through the provider, as the editor's views do.
TEST (DebugListThreads, ReadersThroughTheProviderMeetRebuilds)
{
    constexpr int numEngines = 4;
    constexpr int rebuildsEach = 150;

    for (int round = 0; round < numEngines; ++round)
    {
        DebugEngine e;
        ASSERT_TRUE (e.compile (sampleScript).wasOk());

        auto* provider = static_cast<ApiProviderBase*> (e.engine.get());
        std::atomic<bool> done { false };
        std::atomic<int> reads { 0 }, wrongNames { 0 };
        test::StartGate gate;

        std::thread reader ([&]
        {
            gate.arriveAndWait();

            while (! done.load() || reads.load() < 50)
            {
                const auto n = provider->getNumDebugObjects();

                for (int i = 0; i < n + 2; ++i)
                {
                    // A list that shrank meanwhile gives null past its end.
                    if (auto entry = provider->getDebugInformation (i))
                    {
                        if (entry->getNameText().isEmpty())
                            wrongNames.fetch_add (1);

                        entry->getTypeText();
                    }
                }

                // The lookup over the entries (the engine's own would
                // evaluate the word, which no thread may do during a compile).
                provider->ApiProviderBase::getDebugObject ("Tools");
                reads.fetch_add (1);
            }
        });

        ASSERT_TRUE (gate.openWhenArrived (1));

        for (int i = 0; i < rebuildsEach; ++i)
        {
            if (i % 3 == 0)
                e.engine->clearDebugInformation();

            e.engine->rebuildDebugInformation();
        }

        done = true;
        reader.join();

        EXPECT_EQ (wrongNames.load(), 0);
        EXPECT_GE (reads.load(), 50);
        EXPECT_EQ (e.listEntries().size(), 19);
    }
}

} // namespace
} // namespace vantor
