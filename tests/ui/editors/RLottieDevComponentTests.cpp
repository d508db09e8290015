// The Lottie workbench and the file-name property row, driven through their
// buttons, slider and text editor (clipboard and choosers answered by the
// recording dialog handler): loading JSON or compressed text, compressing,
// playing and scrubbing, the manager's error; the typed-path rule and the
// chooser titles. The workbench is compared with a stored PNG (per channel
// within 8, at most 0.5 % of the pixels outside).

#include "ui/editors/FileNameValuePropertyComponent.h"
#include "ui/editors/RLottieDevComponent.h"

#include "tests/core/lottie/LottieTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"
#include "tests/ui/support/PeerEvents.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::TestLottieManager;

// Overrides getSystemFolder() and nothing else, and nothing in the test calls init() on it, so the
// workbench built on it starts in its error state.
struct UninitialisedManager : public RLottieManager
{
    juce::File getSystemFolder() const override { return {}; }
};

// Returns an empty string when the image matches the stored one, so callers compare the result
// with "" and a failure prints the returned text. Stored images are looked up in the source tree
// by name, while the output folder lies under the test home.
juce::String matchesEditorReference (const juce::Image& image, const juce::String& name)
{
    return test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/editors/images"),
                                        test::testHome().getChildFile ("editor-renders"), name);
}

TEST (RLottieDevComponent, ManagerErrorHidesEveryChildAndIsPainted)
{
    // The manager is declared before the workbench that gets its address, so it is destroyed after
    // it. The other tests keep the same order.
    UninitialisedManager manager;
    RLottieDevComponent dev (&manager);

    EXPECT_EQ (dev.getErrorText(), "This Manager is not initialised. Call init() before using it");
    // Seven are the four buttons, the text editor, the timeline and the preview. The count also
    // keeps the loop below from passing on a workbench without children.
    EXPECT_EQ (dev.getNumChildComponents(), 7);
    for (auto* c : dev.getChildren())
        EXPECT_FALSE (c->isVisible());

    dev.setSize (400, 200);
    const auto image = test::renderComponent (dev);
    // A point near the corner shows the plain background. The next check asks that the whole image
    // differs from that background alone, which proves that something was painted over it.
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xff555555u);
    EXPECT_FALSE (test::sameImage (image, test::renderImage (400, 200, [] (juce::Graphics& g) { g.fillAll (juce::Colour (0xff555555)); })));
}

TEST (RLottieDevComponent, LoadCompressPlayAndScrub)
{
    TestLottieManager manager;
    test::RecordingDialogs dialogs;
    // The handler scope ends before the dialogs object it refers to, because locals are destroyed
    // in reverse order.
    const platform::ScopedDialogHandler scope (dialogs);

    RLottieDevComponent dev (&manager);
    // The size comes from the constructor, as the test sets none. The bounds below all follow from
    // it: a third of 600 is 200, so the editor starts at 400 and the row at 400 - 28 = 372.
    EXPECT_EQ (dev.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    for (auto* c : dev.getChildren())
        EXPECT_TRUE (c->isVisible());

    // Layout: editor the bottom third, the row of 28 above it.
    EXPECT_EQ (dev.editor.getBounds(), juce::Rectangle<int> (0, 400, 800, 200));
    EXPECT_EQ (dev.loadButton.getBounds(), juce::Rectangle<int> (0, 372, 100, 28));
    EXPECT_EQ (dev.applyButton.getBounds(), juce::Rectangle<int> (100, 372, 100, 28));
    EXPECT_EQ (dev.compressButton.getBounds(), juce::Rectangle<int> (720, 372, 80, 28));
    EXPECT_EQ (dev.playButton.getBounds(), juce::Rectangle<int> (640, 372, 80, 28));
    // The space between "Apply" (ending at 200) and "Play" (starting at 640) is 440 wide. Taking 5
    // px off each side and 2 px off top and bottom gives 205, 374, 430 x 24.
    EXPECT_EQ (dev.timeline.getBounds(), juce::Rectangle<int> (205, 374, 430, 24));
    EXPECT_EQ (dev.preview.getBounds(), juce::Rectangle<int> (5, 0, 795, 372));

    const auto json = test::movingSquareJson();

    // Both forms must end in the same state, so the second pass also shows that compressed text is
    // expanded before it reaches the editor.
    for (const auto& clipboard : { json, test::compressAnimationText (json) })
    {
        dialogs.clipboardText = clipboard;
        dev.loadButton.triggerClick();
        test::pumpFor (20); // the click is delivered asynchronously

        // Stops the test here on failure, since the next lines dereference the pointer.
        ASSERT_NE (dev.preview.getAnimation(), nullptr);
        EXPECT_TRUE (dev.preview.getAnimation()->isValid());
        EXPECT_EQ (dev.preview.getAnimation()->getScaleFactor(), 2.0f);
        EXPECT_EQ (dev.preview.getCurrentFrame(), 0);
        EXPECT_EQ (dev.preview.getAnimation()->getNumFrames(), 10);

        // The editor shows the JSON over several lines.
        EXPECT_GT (dev.document.getNumLines(), 10);
        // Both texts are parsed and written again on one line, so only the content counts and not
        // the line breaks or spaces.
        EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (dev.document.getAllContent()), true),
                   juce::JSON::toString (juce::JSON::parse (json), true));
    }
    // One read for each press of "Load".
    EXPECT_EQ (dialogs.clipboardReads, 2);

    // "Compress" gives text that loads the same animation.
    dev.compressButton.triggerClick();
    test::pumpFor (20);
    const auto compressed = dev.document.getAllContent();
    EXPECT_FALSE (compressed.startsWithChar ('{'));
    EXPECT_EQ (dev.document.getNumLines(), 1);

    // These are built straight from the two texts, without the workbench, so the comparison covers
    // the text that "Compress" wrote and not the state of the preview.
    RLottieAnimation fromCompressed (&manager, compressed), fromJson (&manager, json);
    for (auto* a : { &fromCompressed, &fromJson })
    {
        a->setSize (50, 50);
        a->setFrame (6);
    }
    // Both images start cleared, so untouched pixels are equal. The braces below end each Graphics
    // before its image is compared.
    juce::Image imageA (juce::Image::ARGB, 50, 50, true), imageB (juce::Image::ARGB, 50, 50, true);
    { juce::Graphics g (imageA); fromCompressed.render (g, {}); }
    { juce::Graphics g (imageB); fromJson.render (g, {}); }
    EXPECT_TRUE (test::sameImage (imageA, imageB));
    // Two blank images would also be equal, so this makes sure that frame 6 really drew something.
    EXPECT_FALSE (test::isEmptyImage (imageA));

    // "Play" becomes "Stop", with the timeline following every 50 ms.
    dev.playButton.triggerClick();
    test::pumpFor (20);
    EXPECT_TRUE (dev.playButton.getToggleState());
    EXPECT_EQ (dev.playButton.getButtonText(), "Stop");
    EXPECT_TRUE (dev.preview.isPlaying());
    // The animation has 30 frames a second: 1000 / 30 = 33.3, cut to 33 ms.
    EXPECT_EQ (dev.preview.getFrameInterval(), 33);
    // The preview is disabled while it plays and enabled again once it stops, as checked further
    // down.
    EXPECT_FALSE (dev.preview.isEnabled());
    EXPECT_EQ (dev.getTimelineInterval(), 50);

    dev.preview.timerCallback();
    dev.preview.timerCallback();
    dev.timerCallback();
    // The callbacks are called by hand so that the test need not wait for real ticks. It is "at
    // least 2" because the running timer may have added a tick during the pumping. The workbench
    // callback comes last, so the timeline takes over the newest frame.
    EXPECT_GE (dev.preview.getCurrentFrame(), 2);
    EXPECT_NEAR (dev.timeline.getValue(), dev.preview.getCurrentFrameNormalised(), 1.0e-9);

    // Moving the timeline stops playing and shows that frame.
    dev.timeline.setValue (0.5, juce::sendNotificationSync);
    // The value was set with a synchronous notification, so the effects can be checked without
    // pumping messages.
    EXPECT_FALSE (dev.playButton.getToggleState());
    EXPECT_EQ (dev.playButton.getButtonText(), "Play");
    EXPECT_FALSE (dev.preview.isPlaying());
    EXPECT_EQ (dev.getTimelineInterval(), 0);
    EXPECT_TRUE (dev.preview.isEnabled());
    // Half of 10 frames is frame 5.
    EXPECT_EQ (dev.preview.getCurrentFrame(), 5);

    // "Apply changes" does nothing.
    const auto before = dev.document.getAllContent();
    dev.applyButton.triggerClick();
    test::pumpFor (20);
    EXPECT_EQ (dev.document.getAllContent(), before);

    // The picture depends on the steps above: frame 5 in a stopped preview, with the compressed
    // text in the editor. Changing their order or values calls for a new reference.
    const auto image = test::renderComponent (dev);
    EXPECT_EQ (matchesEditorReference (image, "lottie-workbench"), "");

    // Clipboard text that is not an animation loads nothing playable.
    dialogs.clipboardText = "no animation here";
    dev.loadButton.triggerClick();
    test::pumpFor (20);
    // The preview still holds an animation object after a failed load, so the test asks for its
    // content and not for a null pointer.
    EXPECT_FALSE (dev.preview.getAnimation()->hasAnimation());
}

TEST (RLottieDevComponent, BadClipboardTextsStillFramesAndASecondPress)
{
    TestLottieManager manager;
    test::RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    RLottieDevComponent dev (&manager);

    const auto json = test::movingSquareJson();
    dialogs.clipboardText = json;
    dev.loadButton.triggerClick();
    test::pumpFor (20);
    // Kept as the text that each failed load below must leave untouched.
    const auto loaded = dev.document.getAllContent();
    ASSERT_GT (dev.document.getNumLines(), 10);

    // A text that neither parses nor expands leaves the document as it was.
    for (const auto* bad : { "not an animation", "QUJD", "" })
    {
        dialogs.clipboardText = bad;
        dev.loadButton.triggerClick();
        test::pumpFor (20);
        EXPECT_EQ (dev.document.getAllContent(), loaded) << "'" << bad << "'";
    }

    // "Compress" of a document that is no JSON object leaves it as typed.
    dev.document.replaceAllContent ("{ \"unfinished\": ");
    dev.compressButton.triggerClick();
    test::pumpFor (20);
    EXPECT_EQ (dev.document.getAllContent(), "{ \"unfinished\": ");
    dev.document.replaceAllContent (loaded);

    // Pressed twice: "Play" again with both timers stopped.
    dev.playButton.triggerClick();
    test::pumpFor (20);
    // Without this, the checks after the second press would also pass if neither press had done
    // anything.
    ASSERT_EQ (dev.playButton.getButtonText(), "Stop");
    dev.playButton.triggerClick();
    test::pumpFor (20);
    EXPECT_EQ (dev.playButton.getButtonText(), "Play");
    EXPECT_FALSE (dev.preview.isPlaying());
    EXPECT_EQ (dev.getTimelineInterval(), 0);

    // An animation without a frame rate starts no frame timer.
    dialogs.clipboardText = json.replace ("\"fr\":30", "\"fr\":0");
    // The replacement needs this exact spelling in the JSON. If the text did not match, the rate
    // would stay at 30 and the interval check below would fail.
    dev.loadButton.triggerClick();
    test::pumpFor (20);
    ASSERT_NE (dev.preview.getAnimation(), nullptr);
    dev.playButton.triggerClick();
    test::pumpFor (20);
    EXPECT_FALSE (dev.preview.isPlaying());
    EXPECT_EQ (dev.preview.getFrameInterval(), 0);
    // This press is for the timeline timer, which must be stopped even though the preview never
    // began to play.
    dev.playButton.triggerClick();
    test::pumpFor (20);
    EXPECT_EQ (dev.getTimelineInterval(), 0);
}

// The workbench in a window, driven by mouse clicks: "Load", "Play", a
// click on the timeline.
TEST (RLottieDevComponent, DrivenByTheMouse)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    TestLottieManager manager;
    test::RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    dialogs.clipboardText = test::movingSquareJson();

    RLottieDevComponent dev (&manager);
    // Puts the workbench in a window of its own, which the synthesised clicks need to reach its
    // children.
    dev.addToDesktop (0);
    dev.setVisible (true);

    ASSERT_TRUE (test::clickCentre (dev.loadButton));
    ASSERT_NE (dev.preview.getAnimation(), nullptr);
    EXPECT_TRUE (dev.preview.getAnimation()->isValid());

    ASSERT_TRUE (test::clickCentre (dev.playButton));
    EXPECT_EQ (dev.playButton.getButtonText(), "Stop");
    EXPECT_TRUE (dev.preview.isPlaying());

    // Here the real 50 ms timer moves the timeline. Waiting for the condition and not for a fixed
    // time keeps a slow machine from failing the test.
    ASSERT_TRUE (test::pumpUntil ([&dev] { return dev.timeline.getValue() > 0.0; }))
        << "waited for the timeline to follow the playing preview";

    // Dragging the timeline stops playing where the drag ends (60 % of the
    // bar).
    const auto w = dev.timeline.getWidth();
    // The drag starts at a tenth of the width and moves by half of it, so it ends at 0.1 + 0.5 =
    // 0.6. At a width of 430 that is 43 + 215 = 258 px.
    ASSERT_TRUE (test::dragBy (dev.timeline, { w / 10, dev.timeline.getHeight() / 2 }, w / 2));
    EXPECT_EQ (dev.playButton.getButtonText(), "Play");
    EXPECT_FALSE (dev.preview.isPlaying());
    EXPECT_NEAR (dev.timeline.getValue(), 0.6, 0.02);
    // The expected frame comes from the value actually reached, which may be slightly off 0.6: 0.6
    // * 10 gives frame 6.
    EXPECT_EQ (dev.preview.getCurrentFrame(), juce::roundToInt (dev.timeline.getValue() * 10));

    dev.removeFromDesktop();
}

// The row in a window: typed text and return, the "Browse" click.
TEST (FileNameValuePropertyComponent, DrivenByKeysAndTheMouse)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    test::RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    const auto folder = test::testHome().getChildFile ("Typed");
    // The folder has to exist, as the row takes over only paths of existing folders or an empty
    // text.
    ASSERT_TRUE (folder.createDirectory());

    juce::Value value (juce::var ("/start"));
    FileNameValuePropertyComponent row ("Sample Folder", value, FileNameValuePropertyComponent::folder);
    row.setSize (500, 25);
    row.addToDesktop (0);
    row.setVisible (true);

    auto& inner = row.getFilenameComponent();
    ASSERT_TRUE (test::clickCentre (inner.editor));
    // The click focuses the editor unless another test's window on the
    // shared display has just taken the focus; then it is asked again.
    ASSERT_TRUE (inner.editor.hasKeyboardFocus (false) || test::takeKeyboardFocus (inner.editor));

    // With everything selected, the typed text replaces the old path and is not added to it.
    inner.editor.selectAll();
    ASSERT_TRUE (test::typeText (inner.editor, "no/such/folder"));
    EXPECT_EQ (inner.editor.getText(), "no/such/folder");
    ASSERT_TRUE (test::pressKey (inner.editor, juce::KeyPress (juce::KeyPress::returnKey)));
    test::pumpFor (50); // the editor tells its listeners of return keys later
    // A rejected path leaves the value alone. The pumping before this matters: without it the
    // check would pass before the return key had been handled.
    EXPECT_EQ (value.toString(), "/start");

    inner.editor.selectAll();
    ASSERT_TRUE (test::typeText (inner.editor, folder.getFullPathName()));
    EXPECT_EQ (inner.editor.getText(), folder.getFullPathName());
    ASSERT_TRUE (test::pressKey (inner.editor, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (test::pumpUntil ([&] { return value.toString() == folder.getFullPathName(); }))
        << "waited for the return key to set the value, which is " << value.toString();

    // The answer must be in place before the click, because the chooser asks for it while the
    // click is handled.
    dialogs.fileAnswers = { { test::testHome() } };
    ASSERT_TRUE (test::clickCentre (inner.browseButton));
    EXPECT_EQ (dialogs.fileChooserTitles, juce::StringArray ({ "Select Folder" }));
    EXPECT_EQ (value.toString(), test::testHome().getFullPathName());

    row.removeFromDesktop();
}

TEST (FileNameValuePropertyComponent, TypedPathsChoosersAndPlaceholder)
{
    test::RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    const auto existing = test::testHome().getChildFile ("Samples");
    ASSERT_TRUE (existing.createDirectory());
    const auto aFile = test::testHome().getChildFile ("notes.txt");
    // The file must really exist, so that its path is refused for not being a folder and not for
    // being missing.
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    juce::Value value (juce::var ("/start"));
    FileNameValuePropertyComponent row ("Sample Folder", value, FileNameValuePropertyComponent::folder);
    row.setSize (400, 25);
    EXPECT_EQ (row.getPreferredHeight(), 25);

    auto& inner = row.getFilenameComponent();
    EXPECT_EQ (inner.editor.getText(), "/start");
    EXPECT_EQ (inner.editor.getTextToShowWhenEmpty(), "No folder selected");
    inner.setSize (300, 25);
    // The button takes 60 px on the right (300 - 60 = 240) and the editor ends 5 px before it, at
    // 235.
    EXPECT_EQ (inner.browseButton.getBounds(), juce::Rectangle<int> (240, 0, 60, 25));
    EXPECT_EQ (inner.editor.getBounds(), juce::Rectangle<int> (0, 0, 235, 25));

    // The expected text is the value after return is pressed. All cases share one value, so a
    // refused path expects the result of the case before it, and their order matters.
    struct Case
    {
        juce::String typed, expected;
    };

    const Case cases[] = {
        { existing.getFullPathName(), existing.getFullPathName() },
        { "relative/folder", existing.getFullPathName() },
        { aFile.getFullPathName(), existing.getFullPathName() },
        { test::testHome().getChildFile ("missing").getFullPathName(), existing.getFullPathName() },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.toStdString());
        inner.editor.setText (c.typed, juce::dontSendNotification);
        // Calling the listener method directly avoids the delay of a real return key, so the value
        // can be checked at once.
        inner.textEditorReturnKeyPressed (inner.editor);
        EXPECT_EQ (value.toString(), c.expected);
    }

    // Focus loss applies the same rule.
    inner.editor.setText (existing.getFullPathName(), juce::dontSendNotification);
    // The last case left the value empty, so the path can only have come from this call.
    inner.textEditorFocusLost (inner.editor);
    EXPECT_EQ (value.toString(), existing.getFullPathName());

    // "Browse": the folder chooser, then a file chooser in file mode.
    dialogs.fileAnswers = { { test::testHome() } };
    inner.browseButton.triggerClick();
    test::pumpFor (20);
    EXPECT_EQ (value.toString(), test::testHome().getFullPathName());
    EXPECT_EQ (inner.editor.getText(), test::testHome().getFullPathName());

    juce::Value fileValue;
    FileNameValuePropertyComponent fileRow ("Impulse", fileValue, FileNameValuePropertyComponent::file);
    // The only prepared answer was used by the folder chooser above, so this one returns no file
    // and the value stays empty.
    fileRow.getFilenameComponent().browseButton.triggerClick(); // cancelled
    test::pumpFor (20);
    EXPECT_EQ (fileValue.toString(), "");
    EXPECT_EQ (dialogs.fileChooserTitles, juce::StringArray ({ "Select Folder", "Select File" }));

    // An empty value makes the editor show its placeholder, which is what the reference image
    // holds.
    value = "";
    row.refresh();
    inner.setSize (300, 25);
    const auto image = test::renderImage (300, 25, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff333333));
        // Paints the child components too, so the editor and the button are in the picture. The
        // fill before it gives them a fixed background.
        inner.paintEntireComponent (g, false);
    });
    EXPECT_EQ (matchesEditorReference (image, "file-name-row-empty"), "");
}

} // namespace
} // namespace vantor
