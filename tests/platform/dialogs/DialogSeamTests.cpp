// The dialog seam: every request reaches the installed handler, which
// answers it; nested scopes give the handler back that they replaced.
// Without a display the system's handler makes no window: each dialog
// answers at once as its default and says what it would have shown.

#include "platform/dialogs/DialogSeam.h"

#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

namespace vantor::platform
{
namespace
{

TEST (DialogSeam, RequestsGoToTheInstalledHandler)
{
    test::RecordingDialogs outer, inner;
    const ScopedDialogHandler outerScope (outer);

    outer.messageBoxAnswers = { 2 };
    outer.fileAnswers = { { juce::File ("/tmp/a.wav"), juce::File ("/tmp/b.wav") } };
    outer.clipboardText = "pasted";

    EXPECT_EQ (DialogSeam::showMessageBox (DialogHandler::MessageBoxKind::yesNoCancel, juce::MessageBoxIconType::QuestionIcon,
                                           "Save", "Save the preset?"),
               2);
    EXPECT_EQ (DialogSeam::chooseFiles ("Open samples", {}, "*.wav", juce::FileBrowserComponent::openMode).size(), 2);
    EXPECT_TRUE (DialogSeam::chooseFiles ("Open again", {}, "*.wav", juce::FileBrowserComponent::openMode).isEmpty());
    EXPECT_EQ (DialogSeam::getTextFromClipboard(), "pasted");

    {
        const ScopedDialogHandler innerScope (inner);
        inner.menuAnswers = { 7 };
        juce::PopupMenu menu;
        menu.addItem (7, "Seven");
        EXPECT_EQ (DialogSeam::showPopupMenu (menu, {}), 7);
        EXPECT_EQ (&DialogSeam::getHandler(), &inner);
    }

    EXPECT_EQ (&DialogSeam::getHandler(), &outer);
    EXPECT_EQ (outer.messageBoxes, juce::StringArray ({ "Save: Save the preset?" }));
    EXPECT_EQ (outer.fileChooserTitles, juce::StringArray ({ "Open samples", "Open again" }));
    EXPECT_EQ (outer.clipboardReads, 1);
    EXPECT_TRUE (outer.menus.empty());
    ASSERT_EQ (inner.menus.size(), 1u);
    EXPECT_EQ (inner.menus[0].itemTexts, juce::StringArray ({ "Seven" }));
}

TEST (DialogSeam, WithoutADisplayNoWindowIsMadeAndEachDialogSaysWhatItWouldHaveShown)
{
    // The system's handler (the test main's records and answers itself).
    SystemDialogHandler system;
    const ScopedDialogHandler useSystem (system);
    const ScopedNoDisplay noDisplay;
    juce::StringArray reports;
    const ScopedReporter reporter ([&reports] (const juce::String& line) { reports.add (line); });

    // The system's handler answers: a call that made a window would wait
    // for a user here.
    ASSERT_FALSE (DialogSeam::canShowWindows());
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

    juce::PopupMenu menu;
    menu.addItem (1, "Cut");
    menu.addSeparator();
    menu.addItem (2, "Copy");

    using Kind = DialogHandler::MessageBoxKind;
    EXPECT_EQ (DialogSeam::showPopupMenu (menu, {}), 0);
    EXPECT_EQ (DialogSeam::showMessageBox (Kind::ok, juce::MessageBoxIconType::InfoIcon, "Installed", "Done.\nRestart."), 1);
    EXPECT_EQ (DialogSeam::showMessageBox (Kind::okCancel, juce::MessageBoxIconType::QuestionIcon, "Replace", "Sure?"), 0);
    EXPECT_EQ (DialogSeam::showMessageBox (Kind::yesNoCancel, juce::MessageBoxIconType::QuestionIcon, "Save", "Save?"), 0);
    EXPECT_TRUE (DialogSeam::chooseFiles ("Open samples", {}, "*.wav", juce::FileBrowserComponent::openMode).isEmpty());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);

    EXPECT_EQ (reports, juce::StringArray ({ "Not shown (no display): popup menu: Cut, Copy (answered dismissed)",
                                             "Not shown (no display): message box \"Installed\": Done. Restart.",
                                             "Not shown (no display): message box \"Replace\": Sure? (answered Cancel)",
                                             "Not shown (no display): message box \"Save\": Save? (answered Cancel)",
                                             "Not shown (no display): file chooser \"Open samples\": *.wav (answered no file)" }));

    // A very long text is cut to one line of bounded length.
    reports.clear();
    DialogSeam::showMessageBox (Kind::ok, juce::MessageBoxIconType::InfoIcon, "Long", juce::String::repeatedString ("ab\n", 5000));
    ASSERT_EQ (reports.size(), 1);
    EXPECT_FALSE (reports[0].containsChar ('\n'));
    EXPECT_LT (reports[0].length(), 500);

    // A handler of a test answers itself: it can always show.
    test::RecordingDialogs recording;
    const ScopedDialogHandler scope (recording);
    EXPECT_TRUE (DialogSeam::canShowWindows());
    recording.menuAnswers = { 2 };
    EXPECT_EQ (DialogSeam::showPopupMenu (menu, {}), 2);
}

} // namespace
} // namespace vantor::platform
