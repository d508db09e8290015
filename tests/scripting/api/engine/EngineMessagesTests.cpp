// The Engine object's messages to the user: the overlay states, message and
// question boxes posted to the message thread (answered by a recording
// dialog handler), web links through the desktop shell's recorder and the
// clipboard (the recorder's, and the system's under the X server).

#include "platform/shell/DesktopShell.h"
#include "tests/scripting/api/engine/EngineScriptFixture.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace vantor::test
{
namespace
{

struct OverlayCase
{
    const char* code;
    int state;
    const char* text;
};

TEST (EngineMessages, OverlayMessagesSetTheirStateAndACriticalErrorStays)
{
    const OverlayCase cases[] = {
        { "Engine.showErrorMessage(\"first\", true); Engine.showMessage(\"second\");", 8, "first" },
        { "Engine.showErrorMessage(\"first\", true); Engine.showErrorMessage(\"second\", false);", 8, "first" },
        { "Engine.showErrorMessage(\"x\", false);", 12, "x" },
        { "Engine.showMessage(\"m\");", 13, "m" },
        { "Engine.showErrorMessage(\"x\", false); Engine.showMessage(\"later\");", 13, "later" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        EngineScriptFixture f;
        EXPECT_TRUE (f.eval (c.code).isUndefined());
        EXPECT_EQ (f.mc.getCurrentOverlayState(), c.state);
        EXPECT_EQ (f.mc.getCurrentOverlayMessage(), juce::String (c.text));
    }
}

// A handler installed for the test: the alert windows it is asked to run.
struct DialogFixture
{
    DialogFixture() = default;

    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope { dialogs };
    EngineScriptFixture f { "var answers = [];" };
};

TEST (EngineMessages, AMessageBoxIsPostedEvenFromTheMessageThreadAndShownThere)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the message window is built as a real window: it needs a display";

    DialogFixture d;

    // The call returns before any window was shown.
    EXPECT_TRUE (d.f.eval ("Engine.showMessageBox(\"Title\", \"Some *text*\", 1); 5").equals (5));
    EXPECT_TRUE (d.dialogs.alerts.empty());

    ASSERT_TRUE (pumpUntil ([&] { return ! d.dialogs.alerts.empty(); }, 5000)) << "the posted message box";
    ASSERT_EQ (d.dialogs.alerts.size(), 1u);
    EXPECT_EQ (d.dialogs.alerts[0].title, "Title");
    EXPECT_EQ (d.dialogs.alerts[0].buttons, juce::StringArray ("OK"));
}

TEST (EngineMessages, TheQuestionCallsItsFunctionOnceWithTheAnswer)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the message window is built as a real window: it needs a display";

    DialogFixture d;
    d.dialogs.alertAnswers = { 1, 0 };

    // A function literal: only the posted job keeps it alive.
    d.f.eval ("Engine.showYesNoWindow(\"Q1\", \"Sure?\", function(ok) { answers.push(ok); });"
              "Engine.showYesNoWindow(\"Q2\", \"Sure?\", function(ok) { answers.push(ok); });");
    EXPECT_TRUE (d.dialogs.alerts.empty());

    ASSERT_TRUE (pumpUntil ([&] { return d.f.eval ("answers.length").equals (2); }, 5000)) << "both answers";
    pumpFor (100);

    ASSERT_EQ (d.dialogs.alerts.size(), 2u);
    EXPECT_EQ (d.dialogs.alerts[0].title, "Q1");
    EXPECT_EQ (d.dialogs.alerts[0].buttons, juce::StringArray ({ "OK", "Cancel" }));
    EXPECT_EQ (d.f.eval ("answers.length"), juce::var (2));
    EXPECT_EQ (d.f.eval ("answers[0]"), juce::var (true));
    EXPECT_EQ (d.f.eval ("answers[1]"), juce::var (false));
}

TEST (EngineMessages, TheDialogsReturnAtOnceFromAnotherThread)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the message window is built as a real window: it needs a display";

    DialogFixture d;
    d.dialogs.alertAnswers = { 1, 1 };

    // The script's code runs on a thread of its own (under the script lock,
    // as the script thread runs it); the windows come on the message thread.
    std::atomic<bool> returned { false };
    std::thread other ([&]
    {
        d.f.eval ("Engine.showMessageBox(\"Box\", \"text\", 0);"
                  "Engine.showYesNoWindow(\"Question\", \"text\", function(ok) { answers.push(ok); });");
        returned = true;
    });

    other.join();
    EXPECT_TRUE (returned.load());

    ASSERT_TRUE (pumpUntil ([&] { return d.f.eval ("answers.length").equals (1); }, 5000)) << "the answer";
    ASSERT_EQ (d.dialogs.alerts.size(), 2u);
    EXPECT_EQ (d.dialogs.alerts[0].title, "Box");
    EXPECT_EQ (d.dialogs.alerts[1].title, "Question");
    EXPECT_EQ (d.f.eval ("answers[0]"), juce::var (true));
}

//==============================================================================
// The shell's browse requests.
struct ShellRecorder
{
    ShellRecorder()
    {
        platform::shell::setRecorder ([this] (platform::shell::Action action, const juce::StringArray& arguments)
        {
            const std::lock_guard<std::mutex> sl (lock);
            requests.push_back ({ action, arguments });
            return true;
        });
    }

    ~ShellRecorder() { platform::shell::setRecorder ({}); }

    struct Request
    {
        platform::shell::Action action;
        juce::StringArray arguments;
    };

    std::vector<Request> take()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return requests;
    }

    std::mutex lock;
    std::vector<Request> requests;
};

TEST (EngineMessages, AWebsiteOpensThroughTheShellLater)
{
    ShellRecorder shell;
    EngineScriptFixture f;

    f.eval ("Engine.openWebsite(\"\");");
    f.eval ("Engine.openWebsite(\"https://example.com/a?b=1&c=$(touch x)\");");
    f.eval ("Engine.openWebsite(\"info@example.com\");");
    EXPECT_TRUE (shell.take().empty());

    ASSERT_TRUE (pumpUntil ([&] { return shell.take().size() >= 2; }, 5000)) << "both addresses";
    pumpFor (400);

    const auto requests = shell.take();
    ASSERT_EQ (requests.size(), 2u);

    // Later than the call (checked above), but the delay is not measured:
    // the timer thread counts a new timer's first interval from its own last
    // wake-up, which can lie a callback's wait of up to 300 ms before the
    // timer started, so the 300 ms may come out much shorter.
    for (const auto& r : requests)
        EXPECT_EQ (r.action, platform::shell::Action::browse);

    // The address (as the URL class writes it) is one argument of the
    // opener: no shell reads it.
    EXPECT_EQ (requests[0].arguments.joinIntoString ("|"), "xdg-open|https://example.com/a?b=1&c=%24(touch%20x)");
    EXPECT_EQ (requests[1].arguments.joinIntoString ("|"), "xdg-open|mailto:info@example.com");
}

TEST (EngineMessages, TheBrowseArgumentsRefuseEmptyAddressesAndOptions)
{
    EXPECT_TRUE (platform::shell::getUrlArguments ("").isEmpty());
    EXPECT_TRUE (platform::shell::getUrlArguments ("   ").isEmpty());
    EXPECT_TRUE (platform::shell::getUrlArguments ("--help").isEmpty());
    EXPECT_EQ (platform::shell::getUrlArguments ("mailto:a@b.c"), juce::StringArray ({ "xdg-open", "mailto:a@b.c" }));
    EXPECT_EQ (platform::shell::getUrlArguments (" http://x.y "), juce::StringArray ({ "xdg-open", "http://x.y" }));
}

//==============================================================================
TEST (EngineMessages, TheClipboardGoesThroughTheDialogSeamFromEveryThread)
{
    DialogFixture d;

    d.f.eval ("Engine.copyToClipboard(\"abc\");");
    EXPECT_EQ (d.dialogs.clipboardText, "abc");
    EXPECT_EQ (d.f.eval ("Engine.getClipboardContent()"), juce::var ("abc"));

    // Another thread: the write is posted, the read waits for the message
    // thread, which this thread pumps meanwhile.
    std::atomic<bool> done { false };
    juce::var answer;
    std::thread other ([&]
    {
        d.f.eval ("Engine.copyToClipboard(\"from elsewhere\");");
        answer = d.f.eval ("Engine.getClipboardContent()");
        done = true;
    });

    ASSERT_TRUE (pumpUntil ([&] { return done.load(); }, 5000)) << "the read from the other thread";
    other.join();
    EXPECT_EQ (answer, juce::var ("from elsewhere"));
    EXPECT_EQ (d.dialogs.clipboardWrites, 2);
}

// The system's clipboard, through the seam's system handler.
struct SystemClipboard : public RecordingDialogs
{
    juce::String getTextFromClipboard() override { return system.getTextFromClipboard(); }
    void copyTextToClipboard (const juce::String& text) override { system.copyTextToClipboard (text); }

    platform::SystemDialogHandler system;
};

TEST (EngineMessages, UnderTheXServerTheSystemClipboardHoldsTheCopiedText)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    SystemClipboard clipboard;
    const platform::ScopedDialogHandler scope (clipboard);
    EngineScriptFixture f;

    f.eval ("Engine.copyToClipboard(\"abc\");");
    EXPECT_EQ (f.eval ("Engine.getClipboardContent()"), juce::var ("abc"));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "abc");
}

} // namespace
} // namespace vantor::test
