// What the broadcaster hands to other threads and walks: an asynchronous
// send whose broadcaster the script let go of before the job ran, the
// synchronous send, the debugger's value getters, and the data-type lookup
// of a complex-data source.

#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/objects/broadcasters/ScriptBroadcaster.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterSources.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace vantor::test
{
namespace
{
using ScriptingObjects::ScriptBroadcaster;

const char* const recorder = "var log = [];\n"
                             "function rec(a) { log.push(a); }\n";

// Made after onInit, so that the script's variable is its only holder
// (onInit's own values stay held while the script is compiled).
const char* const sender = "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                           "bc.addListener(0, \"t\", rec);\n";

} // namespace

TEST (ScriptBroadcasterSend, AJobWhoseBroadcasterWasDroppedReportsADanglingListener)
{
    for (const bool queue : { false, true })
    {
        RunningContentFixture f (recorder);
        ASSERT_TRUE (f.module.run (juce::String (sender) + (queue ? "bc.setEnableQueue(true);\n" : "")).wasOk());

        // The synchronous send is heard before the call returns.
        ASSERT_TRUE (f.module.run ("bc.sendSyncMessage(5); var heard = log.length;").wasOk());
        EXPECT_EQ ((int) f.module.global ("heard"), 1);

        juce::WeakReference<ScriptBroadcaster> weak (dynamic_cast<ScriptBroadcaster*> (f.module.global ("bc").getObject()));
        ASSERT_NE (weak.get(), nullptr);

        // Sent, then let go of under the same script lock: only the job
        // holds it, and it goes with the job, unheard.
        ASSERT_TRUE (f.module.run ("log = []; bc.sendAsyncMessage(1); bc = undefined;").wasOk());
        ASSERT_TRUE (pumpUntil ([&] { return weak.get() == nullptr; }, 5000)) << "the job never ran or kept the broadcaster";
        pumpFor (50);
        EXPECT_EQ (f.module.globalSize ("log"), 0) << "a target heard a dropped broadcaster (queue " << (int) queue << ")";

        // The pool still runs what is sent next.
        ASSERT_TRUE (f.module.run (juce::String (sender) + "bc.sendAsyncMessage(2);").wasOk());
        EXPECT_TRUE (pumpUntil ([&] { return f.module.globalSize ("log") >= 1; }, 5000)) << "a later send never came";
    }
}

TEST (ScriptBroadcasterSend, TheJobFailsWithDanglingListenerOnceTheBroadcasterHasGone)
{
    CompiledContentFixture f (recorder);
    f.run (sender);
    auto* b = dynamic_cast<ScriptBroadcaster*> (f.module.global ("bc").getObject());
    ASSERT_NE (b, nullptr);

    // What a queued job holds: the core, not the broadcaster.
    const auto core = b->getCore();
    f.run ("bc.sendSyncMessage(3); log = [];");

    for (const bool queue : { false, true })
    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        EXPECT_TRUE (core->runPostedSend ({ 7 }, queue).wasOk());
    }

    EXPECT_EQ (juce::JSON::toString (f.module.global ("log"), true), "[3, 7]") << "the current values, or the captured ones";

    // Let go of by the script: the held core counts no reference, so the
    // broadcaster goes at once, and no job is heard after it.
    const juce::WeakReference<ScriptBroadcaster> weak (b);
    f.run ("log = []; bc = undefined;");
    ASSERT_EQ (weak.get(), nullptr) << "a job's hold kept the broadcaster";

    for (const bool queue : { false, true })
        EXPECT_EQ (core->runPostedSend ({ 8 }, queue).getErrorMessage(), "dangling listener") << "queue " << (int) queue;

    EXPECT_EQ (f.module.global ("log").size(), 0);
}

TEST (ScriptBroadcasterSend, ADroppedBroadcastersJobsCostNoOtherCallbackAndReachTheConsole)
{
    for (const bool queue : { false, true })
    {
        RunningContentFixture f (recorder);
        ASSERT_TRUE (f.module.run (juce::String (sender) + (queue ? "bc.setEnableQueue(true);\n" : "")).wasOk());
        const juce::WeakReference<ScriptBroadcaster> weak (dynamic_cast<ScriptBroadcaster*> (f.module.global ("bc").getObject()));
        ASSERT_NE (weak.get(), nullptr);

        std::atomic<bool> otherRan { false };
        const int numJobs = queue ? 3 : 1;

        {
            // The script thread waits for this lock: it takes the first job
            // and waits, with the rest and another callback queued behind.
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            ASSERT_TRUE (f.module.run ("log = []; bc.sendAsyncMessage(1); bc.sendAsyncMessage(2);"
                                       "bc.sendAsyncMessage(3); bc = undefined;").wasOk());
            ASSERT_TRUE (pumpUntil ([&] { return f.pool.getNumPendingTasks (JavascriptThreadPool::Task::HighPriorityCallback) < numJobs; }, 5000))
                << "the script thread never took the first job";
            ASSERT_TRUE (f.pool.enqueueTask (JavascriptThreadPool::Task::LowPriorityCallback, &f.module,
                                             [&otherRan] (JavascriptProcessor&)
                                             {
                                                 otherRan = true;
                                                 return juce::Result::ok();
                                             }));
        }

        const auto console = [&f] { return f.mc.getConsoleHandler().getConsoleData().getAllContent(); };
        const auto reported = [&] { return console().indexOf ("Interface: bc: dangling listener") >= 0; };

        ASSERT_TRUE (pumpUntil ([&] { return weak.get() == nullptr && otherRan.load() && reported(); }, 5000))
            << "queue " << (int) queue << ": deleted " << (int) (weak.get() == nullptr) << ", the other callback ran "
            << (int) otherRan.load() << ", console: " << console();
        pumpFor (50);
        EXPECT_EQ (f.module.globalSize ("log"), 0) << "a target heard a dropped broadcaster (queue " << (int) queue << ")";
    }
}

TEST (ScriptBroadcasterSend, TheDebuggersGettersReadTheCurrentValuesUntilTheBroadcasterGoes)
{
    CompiledContentFixture f ("var q = 0;\n");
    f.run ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"x\", \"y\"]});");
    auto* b = dynamic_cast<ScriptBroadcaster*> (f.module.global ("bc").getObject());
    ASSERT_NE (b, nullptr);

    const auto xItem = b->getChild (0);
    const auto yItem = b->getChild (1);
    auto* x = dynamic_cast<LambdaValueInformation*> (xItem.get());
    auto* y = dynamic_cast<LambdaValueInformation*> (yItem.get());
    ASSERT_NE (x, nullptr);
    ASSERT_NE (y, nullptr);
    EXPECT_EQ (b->getChild (2), nullptr);

    // The value text asks the getter anew.
    const auto current = [] (LambdaValueInformation* item)
    {
        item->getValueText();
        return item->getValue();
    };

    f.run ("bc.sendSyncMessage([1, \"two\"]);");
    EXPECT_EQ ((int) current (x), 1);
    EXPECT_EQ (current (y).toString(), "two");

    f.run ("bc.x = 3;");
    EXPECT_EQ ((int) current (x), 3);

    // Gone: the getters answer void.
    const juce::WeakReference<ScriptBroadcaster> weak (b);
    f.run ("bc = undefined;");
    ASSERT_EQ (weak.get(), nullptr) << "the broadcaster is still held";
    EXPECT_TRUE (current (x).isVoid());
    EXPECT_TRUE (current (y).isVoid());
}

TEST (ScriptBroadcasterSend, AValueFunctionThatAnswersNothingStopsTheWalk)
{
    CompiledContentFixture f ("var a = TestContent.addKnob(\"A\", 0, 0);\n"
                              "var b = TestContent.addKnob(\"B\", 0, 0);\n"
                              "var seen = [];\n"
                              "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                              "bc.addComponentValueListener([\"A\", \"B\"], \"fn\", function(i, v) { seen.push(i); if (i == 0) return v; });\n");

    f.run ("bc.sendSyncMessage(0.5);");
    auto* b = dynamic_cast<ScriptBroadcaster*> (f.module.global ("bc").getObject());
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (std::get<1> (b->getErrorChannel().getLastValue()), "bc: You need to return a value");
    EXPECT_EQ ((double) f.module.component ("A").getValue(), 0.5);
    EXPECT_NE ((double) f.module.component ("B").getValue(), 0.5);
    EXPECT_EQ (juce::JSON::toString (f.module.global ("seen"), true), "[0, 1]");
}

TEST (ScriptBroadcasterSend, ComplexDataTypesAreFoundByTheirExactName)
{
    CompiledContentFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"id\", \"index\", \"value\"]});\n");

    struct Row
    {
        const char* text;
        bool formatError;
    };

    const Row rows[] = { { "AudioFile.Content", false }, { "Table.Display", false }, { "DisplayBuffer.Content", false },
                         { "Audio.Content", true },      { "audiofile.Content", true }, { "AudioFile", true } };

    for (const auto& r : rows)
    {
        ScopedMisuseTexts texts;
        f.run (juce::String ("bc.attachToComplexData(\"") + r.text + "\", [], 0, \"m\");");
        EXPECT_EQ (texts.texts().contains ("dataTypeAndEvent must be formatted like `AudioFile.Content`"), r.formatError) << r.text;
    }

    EXPECT_EQ (ScriptBroadcaster::ComplexDataListener::getTypeNames().indexOf ("AudioFile"),
               (int) ostrin::ExternalData::DataType::AudioFile);
}

} // namespace vantor::test
