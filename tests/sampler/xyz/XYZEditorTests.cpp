// The editors of multi-sample slots on the test display: the map display's
// rectangles, the SFZ drop target (what it takes, its hover state, a drop
// and a click that asks the file chooser), the sample-map editor's combo box
// that follows the slot without loading and loads on a choice, and
// snapshots of both editors against stored images (per channel within 8, at
// most 0.5 % of the pixels outside: tests/support/display/ImageComparison.h).

#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "sampler/xyz/XYZEditors.h"
#include "tests/core/pools/PoolTestData.h"
#include "tests/sampler/xyz/XYZTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
// Gives an empty string on a match, which is what the callers compare with, so a mismatch prints
// its message in the test output. The component needs its final size first, because the snapshot
// covers its local bounds.
juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    return checkAgainstReference (image, juce::File (CORVANE_SOURCE_DIR "/tests/sampler/xyz/images"),
                                  testHome().getChildFile ("xyz-editor-renders"), name);
}

// Lets the message thread deliver what was posted to it; ten rounds of 5 ms give about 50 ms.
// Checks that come before a pump see only what happened synchronously.
void pump (int rounds = 10)
{
    for (int i = 0; i < rounds; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

using XYZEditorFixture = SfzSlotFixture;

// Counts the loads a slot reports and ignores its other events, so a test can tell a new selection
// from a real load. It must be removed from the updater before it goes out of scope, because the
// fixture's slot lives longer.
struct EventCounter : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var) override
    {
        if (type == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
            ++loads;
    }

    int loads = 0;
};
} // namespace

TEST_F (XYZEditorFixture, TheDisplayDrawsEachZoneOverKeysAndVelocitiesAndADoubleClickEmptiesTheSlot)
{
    sfz ("full.sfz").replaceWithText ("<region> sample=tones/tone_220.wav lokey=0 hikey=127\n");
    ASSERT_TRUE (slot->fromBase64String ("{XYZ::SFZ}" + sfz ("full.sfz").getFullPathName()));

    SimpleSampleMapDisplay display;
    display.setSize (134, 134);
    display.setComplexDataUIBase (slot.get());
    // One zone over all keys and velocities fills the display inside a margin of 4 pixels: 134 - 2
    // * 4 = 126.
    EXPECT_EQ (display.getPath().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 126.0f, 126.0f));

    // A later load redraws.
    ASSERT_TRUE (slot->fromBase64String ("{XYZ::SFZ}" + sfz ("opcodes.sfz").getFullPathName()));
    // There is no pump before this check: a load on the message thread has to show in the path at
    // once.
    EXPECT_NE (display.getPath().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 126.0f, 126.0f));

    // The display needs a window of its own before mouse events can reach it through a peer.
    display.addToDesktop (0);
    display.setVisible (true);
    // Two clicks in quick succession make the double click, so nothing slow may come between them.
    ASSERT_TRUE (clickCentre (display));
    ASSERT_TRUE (clickCentre (display));
    pump();
    // The double click clears the slot itself and not just the drawing, so both are checked.
    EXPECT_TRUE (slot->getXYZItems().isEmpty());
    EXPECT_TRUE (display.getPath().isEmpty());
}

TEST_F (XYZEditorFixture, TheSfzDropTargetTakesOneSfzFileAndAClickAsksTheChooser)
{
    XYZSFZProvider provider (&mc);
    std::unique_ptr<XYZSFZProvider::Editor> editor (dynamic_cast<XYZSFZProvider::Editor*> (provider.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setSize (200, 160);
    editor->setComplexDataUIBase (slot.get());

    // The target takes the bottom 28 rows (160 - 28 = 132). The display keeps 10 pixels free above
    // it and below it: 10 + 112 + 10 = 132.
    EXPECT_EQ (editor->dropTarget.getBounds(), juce::Rectangle<int> (0, 132, 200, 28));
    EXPECT_EQ (editor->display.getBounds(), juce::Rectangle<int> (0, 10, 200, 112));

    auto& target = editor->dropTarget;
    const auto file = sfz ("opcodes.sfz").getFullPathName();
    // Two files are refused even though each alone would be taken, and so is a single file that is
    // not an SFZ.
    EXPECT_FALSE (target.isInterestedInFileDrag ({ file, file }));
    EXPECT_FALSE (target.isInterestedInFileDrag ({ sfz ("tones/tone_220.wav").getFullPathName() }));
    ASSERT_TRUE (target.isInterestedInFileDrag ({ file }));

    target.fileDragEnter ({ file }, 5, 5);
    EXPECT_TRUE (target.isDragHovering());
    target.fileDragExit ({ file });
    EXPECT_FALSE (target.isDragHovering());
    // Hovers again so that the drop starts from the hover state; no exit call comes in between, so
    // the drop has to clear that state itself.
    target.fileDragEnter ({ file }, 5, 5);
    target.filesDropped ({ file }, 5, 5);
    EXPECT_FALSE (target.isDragHovering());
    // A drop leaves the slot with the same reference string as a load by text: the wildcard
    // followed by the full path.
    EXPECT_EQ (slot->toBase64String(), "{XYZ::SFZ}" + file);
    EXPECT_EQ (slot->getXYZItems().size(), 5);

    // A left click opens the chooser; the chosen file loads.
    RecordingDialogs dialogs;
    // While this scope lives, choosers are answered from the dialogs object and no native window
    // opens.
    const platform::ScopedDialogHandler scope (dialogs);
    sfz ("full.sfz").replaceWithText ("<region> sample=tones/tone_220.wav lokey=0 hikey=127\n");
    // One answer is queued for two clicks: the first click uses it up, and the second finds none,
    // which counts as a cancel.
    dialogs.fileAnswers.push_back ({ sfz ("full.sfz") });

    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (clickCentre (target));
    EXPECT_EQ (dialogs.fileChooserTitles, juce::StringArray ({ "Load SFZ file" }));
    EXPECT_EQ (slot->toBase64String(), "{XYZ::SFZ}" + sfz ("full.sfz").getFullPathName());
    EXPECT_EQ (slot->getXYZItems().size(), 1);

    // A cancelled chooser changes nothing.
    ASSERT_TRUE (clickCentre (target));
    // The second title proves that the chooser did open again, so the unchanged slot comes from
    // the cancel and not from a missed click.
    EXPECT_EQ (dialogs.fileChooserTitles.size(), 2);
    EXPECT_EQ (slot->getXYZItems().size(), 1);
    editor->removeFromDesktop();

    // Goes back to the five zones of opcodes.sfz, so that the stored image shows more than one
    // full rectangle.
    ASSERT_TRUE (slot->fromBase64String ("{XYZ::SFZ}" + file));
    pump();
    EXPECT_EQ (matchesReference (*editor, "sfz-editor"), juce::String());
}

TEST_F (XYZEditorFixture, TheSampleMapEditorSelectsTheSlotsMapWithoutLoadingAndLoadsAChoice)
{
    auto& pool = mc.getSampleManager().getProjectHandler().getPoolCollection()->getSampleMapPool();
    juce::StringArray paths;

    for (const auto* name : { "Low", "High" })
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", name, nullptr);

        // Low gets one zone and High two, so the number of items tells which map a slot holds. The
        // keys are 0 to 40 and 64 to 104, and velocities stop at 90, which leaves gaps in the
        // drawing.
        for (int i = 0; i < (juce::String (name) == "Low" ? 1 : 2); ++i)
        {
            juce::ValueTree s ("sample");
            s.setProperty ("FileName", sfz ("tones/tone_220.wav").getFullPathName(), nullptr);
            s.setProperty ("LoKey", i * 64, nullptr);
            s.setProperty ("HiKey", i * 64 + 40, nullptr);
            s.setProperty ("LoVel", 0, nullptr);
            s.setProperty ("HiVel", 90, nullptr);
            s.setProperty ("Root", 60, nullptr);
            map.appendChild (s, nullptr);
        }

        const auto file = folder.getChildFile (juce::String (name) + ".xml");
        ASSERT_TRUE (file.replaceWithText (map.toXmlString()));
        // Both maps must be in the pool before the editor is created, since the combo box is
        // checked for its two items right after that.
        ASSERT_TRUE (pool.loadFromReference (sampleMapFileReference (file), PoolBase::FindOrLoadKeep));
        paths.add (file.getFullPathName());
    }

    ASSERT_TRUE (slot->fromBase64String ("{XYZ::SampleMap}" + paths[1]));
    ASSERT_EQ (slot->getXYZItems().size(), 2);

    XYZSampleMapProvider provider (&mc);
    std::unique_ptr<XYZSampleMapProvider::Editor> editor (dynamic_cast<XYZSampleMapProvider::Editor*> (provider.createEditor()));
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->mapSelector.getNumItems(), 2);
    // Items are full paths in the order of loading: Low comes first although High.xml would sort
    // before it.
    EXPECT_EQ (editor->mapSelector.getItemText (0), paths[0]);
    editor->setSize (200, 160);
    EXPECT_EQ (editor->mapSelector.getBounds(), juce::Rectangle<int> (0, 132, 190, 28));

    EventCounter counter;
    // Listens before the editor gets the slot, so that a load caused by the connection itself
    // would be counted. The load of High above came earlier and is not.
    slot->getUpdater().addEventListener (&counter);
    editor->setComplexDataUIBase (slot.get());

    // The zones at once; the selection follows on the message thread (the
    // snapshot is taken before it: the map ids are paths of this run).
    EXPECT_EQ (matchesReference (*editor, "samplemap-editor"), juce::String());
    // Still empty here, which shows that the selection is set later and not inside
    // setComplexDataUIBase.
    EXPECT_TRUE (editor->mapSelector.getText().isEmpty());

    pump();
    EXPECT_EQ (editor->mapSelector.getText(), paths[1]);
    // Showing the slot's map in the combo box must not count as a choice, or opening an editor
    // would load the map again.
    EXPECT_EQ (counter.loads, 0);

    // A choice loads through the slot.
    editor->mapSelector.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (slot->toBase64String(), "{XYZ::SampleMap}" + paths[0]);
    EXPECT_EQ (slot->getXYZItems().size(), 1);
    // Exactly one load for one choice: the selection that follows the slot afterwards must not
    // start another.
    EXPECT_EQ (counter.loads, 1);
    slot->getUpdater().removeEventListener (&counter);
}

TEST_F (XYZEditorFixture, TheSlotsEditorShowsTheModesAboveTheActiveProvidersEditor)
{
    sfz ("full.sfz").replaceWithText ("<region> sample=tones/tone_220.wav lokey=0 hikey=127\n");
    ASSERT_TRUE (slot->fromBase64String ("{XYZ::SFZ}" + sfz ("full.sfz").getFullPathName()));

    // The caller owns the new editor through base; the cast pointer below only looks at it.
    std::unique_ptr<ComplexDataUIBase::EditorBase> base (slot->createEditor());
    auto* editor = dynamic_cast<XYZMultiChannelAudioBufferEditor*> (base.get());
    ASSERT_NE (editor, nullptr);
    editor->setSize (300, 200);

    ASSERT_EQ (editor->getNumButtons(), 3);
    const char* expected[] = { "Single Sample", "SampleMap", "SFZ" };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (editor->getButton (i)->getButtonText(), expected[i]);
        // Only the last button is on, because the slot was loaded with an SFZ reference.
        EXPECT_EQ (editor->getButton (i)->getToggleState(), i == 2) << expected[i];
    }

    auto* sfzEditor = dynamic_cast<XYZSFZProvider::Editor*> (editor->getContent());
    ASSERT_NE (sfzEditor, nullptr) << "the SFZ provider's editor shows below the modes";
    // The mode buttons take the top 24 rows and the content gets the rest: 200 - 24 = 176.
    EXPECT_EQ (sfzEditor->getBounds(), juce::Rectangle<int> (0, 24, 300, 176));

    // Its drop target loads into this slot.
    sfzEditor->loadFile (sfz ("opcodes.sfz"));
    EXPECT_TRUE (slot->toBase64String().endsWith ("opcodes.sfz"));

    // Single-sample mode shows the slot's display instead.
    editor->buttonClicked (editor->getButton (0));
    // The content is fetched again because the mode change replaced it; sfzEditor is not used
    // after this point.
    auto* display = dynamic_cast<MultiChannelAudioBufferDisplay*> (editor->getContent());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getBuffer(), slot.get());
}

} // namespace vantor::test
