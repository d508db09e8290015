// The message windows through the dialog seam (a recording handler answers,
// nothing modal waits): texts, titles, buttons and answers of the three
// functions, the layout of the message body, a message from another thread
// shown later without blocking it, and the body drawn against a stored PNG
// (per channel within 8, at most 0.5 % of the pixels outside). Without a
// display no window is built: the instance's console tells what would have
// been shown and each call answers at once.

#include "ui/dialogs/MessageWindows.h"
#include "docs/display/MarkdownRenderer.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include "frontend/controller/CodeHandler.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor
{
namespace
{

// Gives the message of the first MessageWithIcon among the window's custom components. The
// placeholder keeps a window without a body apart from one whose message is empty.
juce::String bodyText (juce::AlertWindow& w)
{
    for (int i = 0; i < w.getNumCustomComponents(); ++i)
        if (auto* m = dynamic_cast<MessageWithIcon*> (w.getCustomComponent (i)))
            return m->getMessage();

    return "<no message body>";
}

// Compares the image with the stored one of that name and passes on the checker's text. Callers
// expect "", so a mismatch puts that text into the test output.
juce::String matchesDialogReference (const juce::Image& image, const juce::String& name)
{
    return test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/dialogs/images"),
                                        test::testHome().getChildFile ("dialog-renders"), name);
}

TEST (MessageWindows, AskForUniqueNameTextsAndAnswers)
{
    test::RecordingDialogs dialogs;
    // Declared after the recorder, so it is destroyed first and the recorder outlives its time as
    // handler.
    const platform::ScopedDialogHandler scope (dialogs);

    juce::String shownText;
    bool editorHadFocusWish = false;
    dialogs.onAlertWindow = [&] (juce::AlertWindow& w)
    {
        // The hook runs while the window exists. It reads the body and the editor's focus wish
        // before it types, as a user would, and each later window overwrites both variables.
        shownText = bodyText (w);
        editorHadFocusWish = w.getTextEditor ("Name") != nullptr && w.getTextEditor ("Name")->getWantsKeyboardFocus();
        w.getTextEditor ("Name")->setText ("MySampler");
    };

    // Answers are used in order, one per window: 1 presses OK and returns the typed "MySampler", 0
    // presses Cancel on the second.
    dialogs.alertAnswers = { 1, 0 };
    EXPECT_EQ (askForUniqueName (nullptr, "Sampler", ""), "MySampler");
    EXPECT_EQ (shownText, "Enter the unique Name for the Sampler.\nCamelCase is recommended.");
    EXPECT_TRUE (editorHadFocusWish);

    // Cancel gives "" although the editor holds text.
    EXPECT_EQ (askForUniqueName (nullptr, "Sampler", ""), "");

    // Asserted rather than expected, because the lines below index entries 0 and 1.
    ASSERT_EQ (dialogs.alerts.size(), 2u);
    EXPECT_EQ (dialogs.alerts[0].title, "Enter name for Sampler");
    EXPECT_EQ (dialogs.alerts[0].buttons, juce::StringArray ({ "OK", "Cancel" }));
    EXPECT_TRUE (dialogs.alerts[1].hasNameEditor);
    // The cancelled window held the typed name as well, so the "" above comes from the answer and
    // not from an empty editor.
    EXPECT_EQ (dialogs.alerts[1].nameText, "MySampler");

    // With a message of its own the title is "Enter <kind>" and the editor
    // starts with the kind.
    dialogs.onAlertWindow = [&] (juce::AlertWindow& w) { shownText = bodyText (w); };
    // The new hook leaves the editor alone, so OK returns the text the editor started with.
    dialogs.alertAnswers = { 1 };
    EXPECT_EQ (askForUniqueName (nullptr, "Macro", "Name the macro"), "Macro");
    EXPECT_EQ (dialogs.alerts.back().title, "Enter Macro");
    EXPECT_EQ (shownText, "Name the macro");
}

TEST (MessageWindows, YesNoAndMessageWindows)
{
    test::RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    // Starts outside the icon types 0 to 3, so a hook that finds no message body fails the
    // comparison below.
    int iconType = -1;
    dialogs.onAlertWindow = [&] (juce::AlertWindow& w)
    {
        for (int i = 0; i < w.getNumCustomComponents(); ++i)
            if (auto* m = dynamic_cast<MessageWithIcon*> (w.getCustomComponent (i)))
                iconType = m->getIconType();
    };

    // Only the two questions get an answer queued: 1 comes back as true, 0 as false. The message
    // window further down returns nothing to check.
    dialogs.alertAnswers = { 1, 0 };
    EXPECT_TRUE (showYesNoWindow (nullptr, "Replace", "Replace the file?"));
    EXPECT_FALSE (showYesNoWindow (nullptr, "Replace", "Replace the file?"));
    EXPECT_EQ (iconType, MessageWithIcon::Question);
    EXPECT_EQ (dialogs.alerts.back().buttons, juce::StringArray ({ "OK", "Cancel" }));

    showMessageWindow (nullptr, "Missing samples", "3 samples were not found", MessageWithIcon::Error);
    EXPECT_EQ (dialogs.alerts.back().title, "Missing samples");
    EXPECT_EQ (dialogs.alerts.back().buttons, juce::StringArray ({ "OK" }));
    EXPECT_EQ (iconType, MessageWithIcon::Error);
}

TEST (MessageWindows, WithoutADisplayNothingIsBuiltAndTheConsoleTellsWhatWouldHaveBeenShown)
{
    // Passed to each call below, since its console is where the replacement line is looked for.
    test::TestMainController mc;
    // The system's handler (the test main's records and answers itself).
    platform::SystemDialogHandler system;
    const platform::ScopedDialogHandler useSystem (system);
    const platform::ScopedNoDisplay noDisplay;
    ASSERT_FALSE (platform::DialogSeam::canShowWindows()) << "a window would wait for a user";

    // Taken before the first call and compared after each one, so a window left on the desktop by
    // any row shows up as a higher count.
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    // Goes into askForText, whose row appends it to the result: "0kept" means that the call
    // answered false and left the caller's text untouched.
    juce::String text = "kept";

    // One row per call. Results of different types are turned into a string so that one loop can
    // compare them: nothing becomes "", a bool becomes "0" or "1".
    struct Case
    {
        const char* what;
        std::function<juce::String()> call;
        juce::String answer;
        juce::String line;
    };

    // The lines also fix two details: a line feed in the message is written as a space
    // ("gone.\nChoose" becomes "gone. Choose"), and a question answers Cancel unless its last
    // argument is true, as in the "Resize" row. The lambdas capture by reference, so the
    // controller and the text must outlive the table.
    const Case cases[] = {
        { "message", [&] { showMessageWindow (&mc, "Samples missing", "The folder is gone.\nChoose another.", 1); return juce::String(); },
          {}, "Not shown (no display): message window \"Samples missing\": The folder is gone. Choose another." },
        { "question", [&] { return juce::String ((int) showYesNoWindow (&mc, "Replace", "Replace the file?")); },
          "0", "Not shown (no display): question \"Replace\": Replace the file? (answered Cancel)" },
        { "question with its own answer", [&] { return juce::String ((int) showYesNoWindow (&mc, "Resize", "Resize the voices?", true)); },
          "1", "Not shown (no display): question \"Resize\": Resize the voices? (answered OK)" },
        { "name", [&] { return askForUniqueName (&mc, "Sampler"); },
          {}, "Not shown (no display): text prompt \"Enter name for Sampler\": Enter the unique Name for the Sampler. CamelCase is recommended. (answered Cancel)" },
        { "text", [&] { return juce::String ((int) askForText (&mc, "Tab", "Enter the tab name", text)) + text; },
          "0kept", "Not shown (no display): text prompt \"Tab\": Enter the tab name (answered Cancel)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without this the content compared below would still hold the lines of earlier rows.
        mc.getConsoleHandler().clearConsole();
        EXPECT_EQ (c.call(), c.answer);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);

        // The console's queue moves into its document (and the log).
        mc.getConsoleHandler().handleAsyncUpdate();
        // Compares the whole content, so a second line from the same call would fail too.
        EXPECT_EQ (mc.getConsoleHandler().getConsoleData().getAllContent().trim(), c.line);
    }
}

TEST (MessageWindowsThreads, AMessageFromAnotherThreadReturnsAtOnceAndShowsLater)
{
    test::RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    // Atomic because the worker sets it while this thread polls it.
    std::atomic<bool> returned { false };
    std::thread worker ([&returned]
    {
        showMessageWindow (nullptr, "Download", "The library was installed", MessageWithIcon::Info);
        // Set before the questions, so the wait below measures showMessageWindow alone; the join
        // covers the rest.
        returned = true;

        // The questions never wait for a user off the message thread.
        EXPECT_FALSE (showYesNoWindow (nullptr, "Delete", "Delete?"));
        EXPECT_EQ (askForUniqueName (nullptr, "Sampler"), "");
    });

    // The worker finishes without the message loop running.
    const auto finished = test::waitFor ([&returned] { return returned.load(); }, 10000);
    // Joined before the assertion: a failed ASSERT leaves the test at once, and destroying a
    // thread that is still joinable ends the program.
    worker.join();
    ASSERT_TRUE (finished) << "waited for showMessageWindow to return on the worker";
    // All three calls have returned by now, yet nothing was shown, because the message loop has
    // not been pumped so far.
    EXPECT_TRUE (dialogs.alerts.empty());

    ASSERT_TRUE (test::pumpUntil ([&dialogs] { return ! dialogs.alerts.empty(); }))
        << "waited for the message posted by the worker to be shown";
    EXPECT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Download");
}

TEST (MessageWithIcon, LayoutIconsAndDrawing)
{
    auto laf = createAlertLookAndFeel (nullptr);
    ASSERT_NE (dynamic_cast<AlertWindowLookAndFeel*> (laf.get()), nullptr);

    // Types 0 to 3 each have an icon; type 7 further down stands for a value without one.
    for (int type = 0; type < 4; ++type)
    {
        MessageWithIcon m (type, laf.get(), "Short");
        EXPECT_TRUE (m.getIconImage().isValid()) << type;
        EXPECT_EQ (m.getWidth(), m.getIconImage().getWidth() + m.getTextWidth());
        // The text column is the rounded string width plus 30: a string 42.4 wide gives 42 + 30 =
        // 72, and the icon's width comes on top for the whole component.
        EXPECT_EQ (m.getTextWidth(), juce::roundToInt (m.getStyle().font.getStringWidthFloat ("Short")) + 30);
        EXPECT_GE (m.getHeight(), m.getIconImage().getHeight());
    }

    // An invalid image has width 0, so the text column takes the full width.
    MessageWithIcon noIcon (7, laf.get(), "Short");
    EXPECT_FALSE (noIcon.getIconImage().isValid());
    EXPECT_EQ (noIcon.getWidth(), noIcon.getTextWidth());

    // Twelve copies of 38 characters, 456 in all and without a line feed. The width stops at the
    // maximum, and the height of more than three lines can only come from wrapping.
    const auto longText = juce::String::repeatedString ("The sample folder could not be found. ", 12);
    MessageWithIcon wide (MessageWithIcon::Warning, laf.get(), longText);
    EXPECT_EQ (wide.getTextWidth(), MessageWithIcon::maxTextWidth);
    EXPECT_EQ (wide.getWidth(), MessageWithIcon::maxTextWidth + wide.getIconImage().getWidth());
    EXPECT_GT (wide.getHeight(), 3 * juce::roundToInt (wide.getStyle().font.getHeight()));

    MessageWithIcon shown (MessageWithIcon::Warning, laf.get(), "The sample folder could not be found.\nPlease choose it again.");
    const auto image = test::renderImage (shown.getWidth(), shown.getHeight(), [&] (juce::Graphics& g)
    {
        // Gives the pixels the body leaves unpainted a fixed opaque colour, so the comparison does
        // not depend on an empty background.
        g.fillAll (juce::Colour (0xff252525));
        shown.paintEntireComponent (g, false);
    });
    EXPECT_EQ (matchesDialogReference (image, "message-with-icon"), "");

    // The whole window as the user sees it, through the seam.
    test::RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    juce::Image window;
    // The snapshot is taken inside the hook, while the window is at hand. The image keeps its own
    // pixels after the call, and scale 1.0 fixes its size in pixels.
    dialogs.onAlertWindow = [&] (juce::AlertWindow& w) { window = w.createComponentSnapshot (w.getLocalBounds(), true, 1.0f); };
    dialogs.alertAnswers = { 0 };
    askForUniqueName (nullptr, "Sampler");
    ASSERT_TRUE (window.isValid());
    // A snapshot may come without an alpha channel, so it is brought to one format before the
    // comparison.
    EXPECT_EQ (matchesDialogReference (window.convertedToFormat (juce::Image::ARGB), "ask-for-unique-name"), "");
}

// The body renders its message as markdown in the message style: bold
// text, links and code in their colours, plain line feeds kept as breaks.
TEST (MessageWithIcon, DrawsItsMessageAsMarkdown)
{
    // Only a single line feed between plain lines gains the two spaces that make a markdown break.
    // Paragraphs, existing breaks, lists, headings and fenced code stay as they are, as do a line
    // feed at the end and an empty text; added spaces would alter the code inside a fence.
    const struct { const char* text; const char* kept; } breaks[] = {
        { "a\nb", "a  \nb" },
        { "a\n\nb", "a\n\nb" },
        { "a  \nb", "a  \nb" },
        { "a\n- b\n- c", "a\n- b\n- c" },
        { "a\n# b", "a\n# b" },
        { "a\n```\ncode\nmore\n```\nb", "a\n```\ncode\nmore\n```\nb" },
        { "a\n", "a\n" },
        { "", "" },
    };

    for (const auto& b : breaks)
        EXPECT_EQ (MessageWithIcon::keepLineBreaks (b.text), b.kept) << b.text;

    auto laf = createAlertLookAndFeel (nullptr);
    MessageWithIcon m (MessageWithIcon::Info, laf.get(),
                       "### Sample folder\nThe folder **could not** be found.\nSee [the manual](https://example.org/manual) "
                       "or run `rescan` again.");

    const auto& md = m.getRenderer().getStyleData();
    EXPECT_EQ (md.textColour.getARGB(), MessageWithIcon::messageColour);
    EXPECT_EQ (md.linkColour, m.getStyle().linkColour);
    EXPECT_TRUE (md.useSpecialBoldFont);
    EXPECT_EQ (md.boldFont.getTypefaceName(), m.getStyle().boldFont.getTypefaceName());
    // The taller of icon and text decides. The text height is rounded up, so 61.2 needs 62 and the
    // last line is not cut.
    EXPECT_EQ (m.getHeight(), juce::jmax (m.getIconImage().getHeight(),
                                          (int) std::ceil (m.getRenderer().getHeightForWidth ((float) m.getTextWidth()))));
    EXPECT_TRUE (m.getRenderer().hasLinks());

    const auto image = test::renderImage (m.getWidth(), m.getHeight(), [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff252525));
        m.paintEntireComponent (g, false);
    });
    EXPECT_EQ (matchesDialogReference (image, "message-markdown"), "");
}

// A window look-and-feel with the message methods gives the style, the icon
// and the painting; without an alert window around it the body paints with
// its own defaults.
TEST (MessageWithIcon, TheWindowsLookAndFeelCanDrawTheMessage)
{

    // Both roles in one object: the look-and-feel of an alert window and the source of the
    // message's style, icon and painting.
    struct Laf : public AlertWindowLookAndFeel,
                 public MessageWithIcon::LookAndFeelMethods
    {
        // Counts the call and draws nothing, so the test can tell who painted.
        void paintMessage (MessageWithIcon&, juce::Graphics&) override { ++paints; }
        MessageWithIcon::Style getMessageStyle() override { return { getLatoBold (20.0f), juce::Colours::red }; }
        juce::Image getIcon (int type) override
        {
            // The width carries the type: Error is 3, so 10 + 3 gives the 13 expected below.
            return juce::Image (juce::Image::ARGB, 10 + type, 10, true);
        }

        int paints = 0;
    } laf;

    MessageWithIcon m (MessageWithIcon::Error, &laf, "Styled");
    EXPECT_EQ (m.getIconImage().getWidth(), 13);
    EXPECT_EQ (m.getStyle().font.getHeight(), 20.0f);
    EXPECT_EQ (m.getWidth(), 13 + m.getTextWidth());

    test::renderComponent (m);
    EXPECT_EQ (laf.paints, 0); // no window: its own defaults

    juce::AlertWindow window ("Title", {}, juce::MessageBoxIconType::NoIcon);
    window.setLookAndFeel (&laf);
    window.addCustomComponent (&m);
    // The same body now has an alert window as its parent, so its painting goes to the window's
    // look-and-feel and the count moves from 0 to 1.
    test::renderComponent (m);
    EXPECT_EQ (laf.paints, 1);
    // An alert window does not own its custom components. The body is a local of this test, so it
    // is taken out before the window goes.
    window.removeCustomComponent (0);
    window.setLookAndFeel (nullptr);
}

} // namespace
} // namespace vantor
