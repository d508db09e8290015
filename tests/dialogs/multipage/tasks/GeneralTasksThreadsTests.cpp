// The composite, command-line, callback and waiting tasks, and the stop
// button over tasks that block (a request that is never answered, a
// program that runs on, a wait for the message-manager lock). On the real
// "Tasks" thread.

#include "dialogs/multipage/tasks/GeneralTasks.h"
#include "tests/dialogs/multipage/tasks/TaskTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

#include "tests/support/ThreadTestHelpers.h"

#include <csignal>
#include <sys/stat.h>

namespace vantor::multipage::test
{
namespace
{

using vantor::test::LoopbackHttpServer;
using vantor::test::pumpFor;
using vantor::test::pumpUntil;

TEST (MultipageGeneralTaskThreads, AnEmptyCompositeSucceedsWithDone)
{
    TaskDialog t;
    ASSERT_TRUE (runTask (t, R"({"Type": "CoallascatedTask", "ID": "all"})").wasOk()) << t.lastError();
    EXPECT_EQ (t.task()->getJob().getMessage(), "Done");
    EXPECT_TRUE (t.task()->getInfoObject()["Children"].isArray()) << "the default is written";
}

// The child's ID and the state value share the name "step", so the value stored under the child's
// own ID decides. A missing value runs the child whichever way SkipIfTrue is set; a present one
// runs it only when it differs from the flag.
TEST (MultipageGeneralTaskThreads, SkipIfTrueDecidesWhichChildrenRun)
{
    struct Case
    {
        const char* value; // JSON of the state value, or null for none
        bool skipIfTrue;
        bool runs;
    };

    const Case cases[] = { { "true", false, true }, { "false", false, false }, { nullptr, false, true },
                           { "true", true, false }, { "false", true, true }, { nullptr, true, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value != nullptr ? c.value : "missing") + (c.skipIfTrue ? " SkipIfTrue" : ""));
        // Without a value the key is left out altogether, which is a different case from storing
        // false: the two expect opposite results when SkipIfTrue is off.
        const juce::String global = c.value != nullptr ? juce::String ("{\"GlobalState\": {\"step\": ") + c.value + "}}" : juce::String ("{}");
        TaskDialog t (global);
        const juce::String child = juce::String (R"({"Type": "DummyWait", "ID": "step", "NumTodo": 1, "WaitTime": 5, "SkipIfTrue": )")
                                   + (c.skipIfTrue ? "true" : "false") + "}";
        ASSERT_TRUE (runTask (t, "{\"Type\": \"CoallascatedTask\", \"ID\": \"all\", \"Children\": [" + child + "]}").wasOk()) << t.lastError();
        // Both messages are counted, so a child that ran and was also reported as skipped, or that
        // left neither line, fails the case.
        EXPECT_EQ (linesStartingWith (t.log, "Perform child action step").size(), c.runs ? 1 : 0);
        EXPECT_EQ (linesStartingWith (t.log, "Skip child action step").size(), c.runs ? 0 : 1);
    }
}

TEST (MultipageGeneralTaskThreads, AFailingChildFailsTheCompositeAndARetryRunsEveryChild)
{
    TaskDialog t;
    // Atomic, since the callback counts on the job thread while the test reads on the message
    // thread.
    std::atomic<int> calls { 0 };
    t.state->setCustomCallback ("count", [&calls] (const juce::var::NativeFunctionArgs&) { ++calls; return juce::var (1); });

    // The second child fails at index 1 of 5, where its own progress is 1 / (5 - 1) = 0.25. As the
    // second of two children it begins at 1 / 2 = 0.5 of the composite, the value the bar has to
    // keep.
    const auto r = runTask (t, R"({"Type": "CoallascatedTask", "ID": "all", "Children": [
        {"Type": "LambdaTask", "ID": "counted", "Function": "count"},
        {"Type": "DummyWait", "ID": "wait", "NumTodo": 5, "WaitTime": 5, "FailIndex": 1, "Text": "Waiting"}]})");
    EXPECT_EQ (r.getErrorMessage(), factory::DummyWait::getLostConnectionText());
    EXPECT_EQ (calls.load(), 1);
    EXPECT_EQ (t.helpText(), factory::DummyWait::getLostConnectionText()) << "on the composite";
    EXPECT_EQ (t.task()->getJob().getShownProgress(), 0.5) << "the composite's own share; the child's 0.25 stays off the bar";
    EXPECT_EQ (t.task()->getJob().getMessage(), "Waiting") << "the child's Text";

    t.task()->getRetryButton().triggerClick();
    ASSERT_TRUE (t.settle());
    EXPECT_EQ (calls.load(), 2) << "the retry ran the first child again";
    // `calls` is declared after `t` and so is destroyed before it. Unbinding the callback keeps
    // the state from holding a reference to a counter that is gone.
    t.state->setCustomCallback ("count", nullptr);
}

TEST (MultipageGeneralTaskThreads, CommandLines)
{
    struct Case
    {
        juce::String code, failure, loggedOutput;
    };

    // An empty failure means success. A non-zero exit reports the program's output as the error,
    // so "exit 3" fails with "bad". The last row shows that no shell is involved: printf gets "a
    // b" as one argument and $HOME|cat as another, neither expanded nor piped, and repeats its
    // format for each, giving [a b][$HOME|cat].
    const Case cases[] = {
        { "", "Command is empty", {} },
        { "corvane-no-such-program", "command wasn't found", {} },
        { "sh -c \"echo bad; exit 3\"", "bad", "bad" },
        { "true", "", "" },
        { "printf [%s] \"a b\" $HOME|cat", "", "[a b][$HOME|cat]" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        TaskDialog t;
        // Built as an object, not as JSON text, so that the quotes in the commands need no second
        // escaping. The var holds the reference that keeps the object alive.
        auto* o = new juce::DynamicObject();
        juce::var description (o);
        o->setProperty ("Type", "CommandLineTask");
        o->setProperty ("ID", "command");
        o->setProperty ("Code", c.code);

        const auto r = runTask (t, description);
        EXPECT_EQ (r.failed() ? r.getErrorMessage() : juce::String(), c.failure);

        // The first two cases start no program, so they have no output to look for.
        if (c.failure.isEmpty() || c.failure == "bad")
        {
            // The output is logged (type 4) right after the start message.
            const auto start = t.log.texts.indexOf ("Background task: CommandLineTask");
            ASSERT_GE (start, 0);
            // Type and text must match in the same entry. For "true" this asks for an ActionLog
            // entry with empty text, so silence is logged too.
            bool found = false;

            for (int i = start + 1; i < t.log.texts.size(); ++i)
                found = found || (t.log.types[i] == (int) MessageType::ActionLog && t.log.texts[i] == c.loggedOutput);

            EXPECT_TRUE (found) << "logged \"" << c.loggedOutput << "\"";
        }
    }
}

// A program that starts another in the background and exits (a launcher)
// leaves its output pipe open in that other one: the task ends with the
// program, not with the pipe.
TEST (MultipageGeneralTaskThreads, AProgramThatLeavesABackgroundChildEndsTheTask)
{
    TaskDialog t;
    // The 5 s limit is what tests the rule: a task waiting for the pipe to close would need the
    // full 20 s of the sleep, and runTask would report that it did not end in time. "echo $!" puts
    // the background program's id in the log for the clean-up below.
    const auto r = runTask (t, R"({"Type": "CommandLineTask", "ID": "launch", "Code": "sh -c \"sleep 20 & echo $!\""})", 5000);
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();

    // The background program the test started, ended by its id.
    for (auto& line : t.log.texts)
        if (line.containsOnly ("0123456789") && line.getIntValue() > 1)
            ::kill ((pid_t) line.getIntValue(), SIGKILL);
}

TEST (MultipageGeneralTaskThreads, LambdaResults)
{
    TaskDialog t (R"({"GlobalState": {"kept": "before"}})");

    // An unbound name: the state logs that it fired and stores void.
    ASSERT_TRUE (runTask (t, R"({"Type": "LambdaTask", "ID": "result", "Function": "notBound"})").wasOk()) << t.lastError();
    EXPECT_TRUE (t.state->getValue ("result").isVoid());
    EXPECT_EQ (linesStartingWith (t.log, "Firing custom callback: notBound").size(), 1);

    // The store begins with 7 under the task's ID. Returning 42 replaces it; returning undefined
    // must leave the 7 in place, unlike the unbound name above, which ends as void.
    for (auto [returned, expected] : { std::pair (juce::var (42), juce::var (42)), std::pair (juce::var::undefined(), juce::var (7)) })
    {
        // A value that reads as true keeps the step active.
        TaskDialog u (R"({"GlobalState": {"kept": 7}})");
        auto* o = new juce::DynamicObject();
        juce::var description (o);
        o->setProperty ("Type", "LambdaTask");
        o->setProperty ("ID", "kept");
        // Filled in by the callback on the job thread and read only after runTask has waited for
        // that thread to finish.
        juce::var thisObject;
        o->setProperty ("Function", juce::var (juce::var::NativeFunction ([returned = returned, &thisObject] (const juce::var::NativeFunctionArgs& a)
        {
            thisObject = a.thisObject;
            return returned;
        })));

        const auto r = runTask (u, description);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (u.state->getValue ("kept"), expected) << "an undefined result stores nothing";
        // Compares the object pointers, so a copy with equal contents would not pass.
        EXPECT_EQ (thisObject.getDynamicObject(), u.state->getGlobalState().getDynamicObject()) << "called on the value store";
    }
}

TEST (MultipageGeneralTaskThreads, DummyWaitFailsAfterTheThirdPause)
{
    TaskDialog t;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto r = runTask (t, R"({"Type": "DummyWait", "ID": "wait", "NumTodo": 5, "WaitTime": 2, "FailIndex": 2})");
    EXPECT_EQ (r.getErrorMessage(), factory::DummyWait::getLostConnectionText());
    // FailIndex counts from zero, so index 2 fails after three pauses. At the requested 2 ms they
    // would take about 6 ms; the bound of 90 holds only if the short WaitTime is raised to 30 ms.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 90.0) << "three pauses of 30 ms";
    EXPECT_EQ (t.task()->getJob().getShownProgress(), 0.5);
    EXPECT_TRUE (t.helpText().startsWith ("**Lost connection**"));
}

//==============================================================================
// Clicks stop once the task blocks; the thread has left its run by itself
// when the click returns.
void stopAndCheck (TaskDialog& t, BackgroundTask& task)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    task.getStopButton().triggerClick();
    // JUCE's triggerClick() only posts the click, so this short pump delivers it and runs the
    // handler. The time measured therefore includes the handler's wait for the thread.
    pumpFor (1);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0) << "stopped within 500 ms";
    // Must come before settle(), which itself waits up to 20 s for the thread and would hide a
    // late exit.
    EXPECT_FALSE (t.state->isThreadRunning()) << "the thread left its run";
    ASSERT_TRUE (t.settle());

    EXPECT_TRUE (task.getJob().hasFailed);
    EXPECT_EQ (t.lastError(), "This action was cancelled by the user");
    EXPECT_EQ (t.helpText(), "This action was cancelled by the user") << "replaced, not toggled shut";
    EXPECT_TRUE (isShown (task, task.getRetryButton()));
    EXPECT_FALSE (isShown (task, task.getStopButton()));
}

TEST (MultipageGeneralTaskThreads, StopEndsARequestThatIsNeverAnswered)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Route silent;
    silent.neverAnswer = true;
    server.setRoute ("/silent", silent);

    TaskDialog t;
    t.addTask (t.addPage(), json ("{\"Type\": \"HttpRequest\", \"ID\": \"request\", \"Source\": \"" + server.getBaseUrl() + "silent\"}"));
    t.show();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequests ("/silent").size() == 1; }, 20000)) << "waited for the request to arrive";
    // The request has reached the server by now; the pause lets the job get into its wait for the
    // answer before the click.
    pumpFor (100);
    stopAndCheck (t, *t.task());
    // The order matters: the job's own "Aborted" comes first and the user's text last, which is
    // the one lastError() picks up.
    EXPECT_EQ (linesStartingWith (t.log, "ERROR: ").joinIntoString ("|"), "ERROR: Aborted|ERROR: This action was cancelled by the user");
}

TEST (MultipageGeneralTaskThreads, StopEndsAProgramThatRunsOn)
{
    TaskDialog t;
    t.addTask (t.addPage(), json (R"({"Type": "CommandLineTask", "ID": "sleep", "Code": "sleep 30"})"));
    t.show();
    ASSERT_TRUE (pumpUntil ([&] { return t.log.texts.contains ("Background task: CommandLineTask"); }, 20000));
    // The start message says only that the task began, so this leaves time for the program itself
    // to be running.
    pumpFor (200);
    stopAndCheck (t, *t.task());
}

TEST (MultipageGeneralTaskThreads, StopEndsAWaitForTheMessageManagerLock)
{
    TaskDialog t;
    t.addTask (t.addPage(), json (R"({"Type": "CoallascatedTask", "ID": "all", "Children": [{"Type": "DummyWait", "NumTodo": 1}]})"));
    t.show();

    // The message thread does not run its loop: the job waits for its lock.
    auto* task = t.task();
    // sleepUntil, not pumpUntil: running the message loop here would grant the job its lock, and
    // the stop would no longer meet a blocked thread.
    ASSERT_TRUE (vantor::test::sleepUntil ([&] { return t.state->getCurrentJob() != nullptr; }, 20000)) << "waited for the job to start";
    juce::Thread::sleep (200);
    stopAndCheck (t, *task);
}

} // namespace
} // namespace vantor::multipage::test
