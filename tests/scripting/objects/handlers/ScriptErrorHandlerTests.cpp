// The script object "ErrorHandler" in the product's processor: its
// constants, the default overlay switched off for good, two handlers each
// with their own states, the level and texts it reports, coalesced and
// refused simulated events, and states outside the kept range.

#include "frontend/processor/FrontendProcessorEditor.h"
#include "scripting/objects/handlers/ScriptErrorHandler.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using Broadcaster = OverlayMessageBroadcaster;

// The expected text for state 11 is written out instead of fetched with getDefaultTextForState, so
// a changed wording fails these tests and has to be changed here too.
const juce::String bufferSizeText = "The audio buffer size should be a multiple of 8. Please adjust your audio settings";

// A handler "eh" whose callback pushes [state, message] onto "calls".
const juce::String recordingHandler = "var calls = [];\n"
                                      "var eh = Engine.createErrorHandler();\n"
                                      "eh.setErrorCallback(function(state, message) { calls.push([state, message]); });\n";

struct ErrorHandlerInstance : public ScriptHandlerInstance
{
    explicit ErrorHandlerInstance (const juce::String& onInit = recordingHandler) : ScriptHandlerInstance (onInit) {}

    int numCalls (const char* name = "calls") { return global (name).size(); }

    // Waits for the n-th call of the callback and gives it.
    juce::var waitForCall (int n, const char* name = "calls")
    {
        // n counts from 1. The wait runs the message loop, so posted events and callbacks can
        // arrive while it polls.
        EXPECT_TRUE (waitFor ([&] { return numCalls (name) >= n; })) << "call " << n << " of " << name;
        return global (name)[n - 1];
    }

    // Sends a state from the message thread, as the engine does.
    void send (int state, const juce::String& text = {}) { processor->sendOverlayMessage (state, text); }

    void expectCall (const juce::var& call, int state, const juce::String& text)
    {
        EXPECT_EQ ((int) call[0], state) << juce::JSON::toString (call);
        EXPECT_EQ (call[1].toString(), text) << juce::JSON::toString (call);
    }
};

TEST (ScriptErrorHandler, TheConstantsNameTheOverlayStates)
{
    ErrorHandlerInstance f;

    // The numbers are written out, not taken from the broadcaster's enumerators, because scripts
    // may pass them as plain numbers: renumbering one of these states must fail here.
    const std::pair<const char*, int> constants[] = {
        { "AppDataDirectoryNotFound", 0 }, { "CriticalCustomErrorMessage", 8 }, { "SamplesNotInstalled", 9 },
        { "SamplesNotFound", 10 }, { "IllegalBufferSize", 11 }, { "CustomErrorMessage", 12 }, { "CustomInformation", 13 },
    };

    for (const auto& [name, value] : constants)
        EXPECT_EQ ((int) f.eval (juce::String ("eh.") + name), value) << name;

    // No active state is -1, since 0 is a state of its own, AppDataDirectoryNotFound.
    EXPECT_EQ (f.eval ("eh.getCurrentErrorLevel()"), juce::var (-1));
    EXPECT_EQ (f.eval ("eh.getErrorMessage()").toString(), "");
    EXPECT_EQ ((int) f.eval ("eh.getNumActiveErrors()"), 0);
}

TEST (ScriptErrorHandler, MakingOneSwitchesTheDefaultOverlayOffForGood)
{
    {
        // The same interface without a handler keeps its overlay, which ties the missing overlay
        // further down to the handler.
        ScriptHandlerInstance without ("Content.makeFrontInterface(600, 300);\n");
        EXPECT_TRUE (without.processor->isDefaultOverlayEnabled());
        FrontendProcessorEditor editor (*without.processor);
        EXPECT_NE (editor.getDeactiveOverlay(), nullptr);
    }

    ErrorHandlerInstance f ("Content.makeFrontInterface(600, 300);\nvar eh = Engine.createErrorHandler();\n");
    EXPECT_FALSE (f.processor->isDefaultOverlayEnabled());
    EXPECT_EQ (f.processor->getNumOverlayListeners(), 1);

    {
        FrontendProcessorEditor editor (*f.processor);
        EXPECT_EQ (editor.getDeactiveOverlay(), nullptr);
    }

    // The handler goes with the script that made it: the flag stays cleared.
    f.script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow ("Content.makeFrontInterface(600, 300);\n");
    std::optional<JavascriptProcessor::SnippetResult> compiled;
    f.script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled.emplace (r); });
    ASSERT_TRUE (f.waitFor ([&] { return compiled.has_value(); })) << "the recompilation";
    // Polled, so the test does not rely on the old handler being released before the compilation
    // reports its result.
    EXPECT_TRUE (f.waitFor ([&] { return f.processor->getNumOverlayListeners() == 0; })) << "the handler's end";
    EXPECT_FALSE (f.processor->isDefaultOverlayEnabled());

    // A new editor, because the cleared flag has to hold for an interface opened after the handler
    // is gone.
    FrontendProcessorEditor editor (*f.processor);
    EXPECT_EQ (editor.getDeactiveOverlay(), nullptr);
}

TEST (ScriptErrorHandler, TwoHandlersHearEveryEventAndKeepTheirOwnStates)
{
    // Only eh gets its own text for state 10. One event then has to give "mine" in calls and the
    // default text in other, which shows that a custom text belongs to one handler.
    ErrorHandlerInstance f (recordingHandler
                            + "var other = [];\n"
                              "var eh2 = Engine.createErrorHandler();\n"
                              "eh2.setErrorCallback(function(state, message) { other.push([state, message]); });\n"
                              "eh.setCustomMessageToShow(10, \"mine\");\n");

    f.send (Broadcaster::SamplesNotFound);
    f.expectCall (f.waitForCall (1), 10, "mine");
    f.expectCall (f.waitForCall (1, "other"), 10, Broadcaster::getDefaultTextForState (10));

    f.runOk ("eh.clearErrorLevel(10);");
    EXPECT_EQ ((int) f.eval ("eh.getNumActiveErrors()"), 0);
    // Active states are kept per handler: clearing 10 on eh leaves it active in eh2, though one
    // event set both.
    EXPECT_EQ ((int) f.eval ("eh2.getCurrentErrorLevel()"), 10);
}

// The lower number is the more important one, so with 10 and 11 active the level is 10.
TEST (ScriptErrorHandler, TheMostImportantActiveStateIsReported)
{
    ErrorHandlerInstance f;

    // States 10 and then 11: the level stays 10.
    f.send (Broadcaster::SamplesNotFound);
    f.expectCall (f.waitForCall (1), 10, Broadcaster::getDefaultTextForState (10));
    f.send (Broadcaster::IllegalBufferSize);
    // The arrival of 11 does bring a second call, but the callback gets the most important active
    // state and its text, not the event that caused the call.
    f.expectCall (f.waitForCall (2), 10, Broadcaster::getDefaultTextForState (10));
    EXPECT_EQ ((int) f.eval ("eh.getCurrentErrorLevel()"), 10);
    EXPECT_EQ ((int) f.eval ("eh.getNumActiveErrors()"), 2);

    // Clearing 10 reports 11; clearing the last state reports nothing.
    f.runOk ("eh.clearErrorLevel(10);");
    // No new event is sent here: clearing the top state makes the handler report the next one
    // itself.
    f.expectCall (f.waitForCall (3), 11, bufferSizeText);
    f.runOk ("eh.clearErrorLevel(11);");
    // An absent call cannot be waited for, so the message loop runs for 200 ms to give an unwanted
    // fourth one time to arrive.
    pumpFor (200);
    EXPECT_EQ (f.numCalls(), 3);
    EXPECT_EQ ((int) f.eval ("eh.getCurrentErrorLevel()"), -1);
}

TEST (ScriptErrorHandler, CustomTextsDefaultTextsAndTextsThatComeWithTheEvent)
{
    struct Case
    {
        const char* setup;
        int state;
        const char* sentText;
        juce::String reported;
    };

    const Case cases[] = {
        { "eh.setCustomMessageToShow(10, \"x\");", 10, "", "x" },
        { "", 10, "", Broadcaster::getDefaultTextForState (10) },
        { "", 9, "", "This should never show :)" },
        { "", 0, "", Broadcaster::getDefaultTextForState (0) },
        // A state-10 event's own text is not stored.
        { "", 10, "ignored", Broadcaster::getDefaultTextForState (10) },
        // A state-12 event's text replaces a stored custom text.
        { "eh.setCustomMessageToShow(12, \"old\");", 12, "new", "new" },
        { "", 13, "notice", "notice" },
    };

    for (const auto& c : cases)
    {
        // A fresh handler per case, since a state stays active until it is cleared: the 10 of the
        // first case would outrank the later 12 and 13.
        ErrorHandlerInstance f;
        f.runOk (c.setup);
        f.send (c.state, c.sentText);
        f.expectCall (f.waitForCall (1), c.state, c.reported);
        EXPECT_EQ (f.eval ("eh.getErrorMessage()").toString(), c.reported) << c.state << " " << c.setup;
    }

    // clearAllErrors: no state, no text and no call.
    ErrorHandlerInstance f;
    f.send (Broadcaster::SamplesNotFound);
    f.waitForCall (1);
    f.runOk ("eh.clearAllErrors();");
    EXPECT_EQ ((int) f.eval ("eh.getNumActiveErrors()"), 0);
    EXPECT_EQ (f.eval ("eh.getErrorMessage()").toString(), "");
    pumpFor (200);
    EXPECT_EQ (f.numCalls(), 1);
}

TEST (ScriptErrorHandler, SimulatedEventsAreCoalescedAndRefusedAfterACriticalError)
{
    ErrorHandlerInstance f;

    // Nothing at once; two before the delivery arrive as one, the later.
    f.runOk ("eh.simulateErrorEvent(10); eh.simulateErrorEvent(11);");
    // Neither runOk nor eval runs the message loop, so a delivery that depends on it cannot have
    // happened yet.
    EXPECT_EQ ((int) f.eval ("eh.getNumActiveErrors()"), 0);
    f.expectCall (f.waitForCall (1), 11, bufferSizeText);
    pumpFor (200);
    EXPECT_EQ (f.numCalls(), 1);
    // Had 10 arrived as well, two states would be active and the level would be 10. One active
    // state means the earlier event was dropped, not just left unreported.
    EXPECT_EQ ((int) f.eval ("eh.getNumActiveErrors()"), 1);

    f.runOk ("eh.clearAllErrors(); eh.simulateErrorEvent(8);");
    f.expectCall (f.waitForCall (2), 8, "");

    // Every later event is ignored, simulated or not.
    f.runOk ("eh.simulateErrorEvent(10);");
    f.send (Broadcaster::IllegalBufferSize);
    pumpFor (200);
    // The count is the telling check: 8 outranks 10 and 11 in any case, but an accepted event
    // would still bring a call, as 11 does beside an active 10.
    EXPECT_EQ (f.numCalls(), 2);
    EXPECT_EQ ((int) f.eval ("eh.getCurrentErrorLevel()"), 8);
}

TEST (ScriptErrorHandler, StatesOutsideTheKeptRangeChangeNothing)
{
    ErrorHandlerInstance f;
    // State 10 is made active first, so that there is a level, a text and a count that a refused
    // call could disturb.
    f.send (Broadcaster::SamplesNotFound);
    f.waitForCall (1);

    const auto messageBefore = f.eval ("eh.getErrorMessage()").toString();
    const auto stateBefore = f.processor->getCurrentOverlayState();

    // 14 is one above the highest constant, CustomInformation with 13, and -1 is one below the
    // lowest, so both edges of the range are tried.
    f.runOk ("eh.setCustomMessageToShow(14, \"y\");\n"
             "eh.setCustomMessageToShow(-1, \"y\");\n"
             "eh.clearErrorLevel(-1); eh.clearErrorLevel(99);\n"
             "eh.simulateErrorEvent(99); eh.simulateErrorEvent(-3);\n");

    pumpFor (200);
    EXPECT_EQ (f.eval ("eh.getErrorMessage()").toString(), messageBefore);
    EXPECT_EQ ((int) f.eval ("eh.getCurrentErrorLevel()"), 10);
    EXPECT_EQ ((int) f.eval ("eh.getNumActiveErrors()"), 1);
    EXPECT_EQ (f.processor->getCurrentOverlayState(), stateBefore);
    EXPECT_EQ (f.numCalls(), 1);

    // A callback that is no function changes nothing.
    f.runOk ("eh.setErrorCallback(5);");
    f.send (Broadcaster::IllegalBufferSize);
    // The 11 has to arrive in calls as the second entry: setErrorCallback(5) neither replaced nor
    // removed the recording callback.
    f.waitForCall (2);
}

} // namespace
} // namespace vantor::test
