// The dialog seam: every request reaches the installed handler, which
// answers it; nested scopes give the handler back that they replaced.

#include "platform/dialogs/DialogSeam.h"

#include "tests/support/RecordingDialogs.h"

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

} // namespace
} // namespace vantor::platform
