// The MIDI player's views: the transport icons, the drop target's default
// look, its drag cases and its drag of the current track out as a file, the
// note viewer's rectangles, playhead and seeking, the looper's lengths,
// loops, clearing and undo, the controller lanes and their menu, the views'
// registration with the player, and the snapshots of the note viewer and
// the looper.

#include "frontend/threads/UpdateDispatcher.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/HeldFileDragDialogs.h"
#include "tests/ui/views/midi/MidiViewTestSupport.h"
#include "ui/editors/TableEditor.h"
#include "ui/views/midi/MidiFileDragAndDropper.h"
#include "ui/views/midi/MidiLooper.h"
#include "ui/views/midi/SimpleCCViewer.h"
#include "ui/views/midi/SimpleMidiViewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace vantor::test
{
namespace
{

// Each test here builds views over the rig's player, calls their mouse, drag and layout methods
// directly, and then reads state back from the view, the player or the recorded dialogs. Views
// learn of new sequences from a later tick, so tests that add a sequence pump the message loop
// before they look, unless they rebuild or send the update themselves. Dialogs, menus and file
// drags go to the recorder, which answers from queues filled before the press.
class MidiPlayerViewsTest : public ::testing::Test,
                            public MidiViewRig
{
protected:
    MidiPlayerViewsTest() : scope (dialogs) {}

    // Waits for the views to hear of the player's current sequence.
    void waitForTick() { pumpFor (80); }

    // Must stay declared above the scope: members are built in this order and destroyed in
    // reverse, so the recorder exists before the scope takes a reference to it and outlives that
    // scope.
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope;
};

//==============================================================================

TEST (MidiTransportPaths, NamesGiveTheirShapesInTheUnitSquare)
{
    MidiPlayerBaseType::TransportPaths f;
    EXPECT_EQ (f.getId(), "MIDI Transport");

    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> inside, outside;
    };

    // The points tell the shapes apart. The start triangle points right, so at x = 0.9 only a
    // narrow band around y = 0.5 is left. The stop square fills its bounds and has no outside
    // points. For the record circle, the corner point (0.03, 0.03) lies about 0.66 from the
    // centre, beyond the radius of 0.5.
    const Case cases[] = {
        { "start", { { 0.1f, 0.5f }, { 0.8f, 0.5f } }, { { 0.9f, 0.1f }, { 0.9f, 0.9f } } },
        { "stop", { { 0.05f, 0.05f }, { 0.95f, 0.95f } }, {} },
        { "record", { { 0.5f, 0.5f } }, { { 0.03f, 0.03f }, { 0.97f, 0.97f } } },
    };

    for (const auto& c : cases)
    {
        const auto p = f.createPath (c.name);
        // The comparison is exact, so the triangle and the circle must also touch all four sides
        // of the unit square; a caller can then scale any icon to a button without measuring it.
        EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f)) << c.name;

        for (auto pt : c.inside)
            EXPECT_TRUE (p.contains (pt)) << c.name << " " << pt.toString();

        for (auto pt : c.outside)
            EXPECT_FALSE (p.contains (pt)) << c.name << " " << pt.toString();
    }

    // An unknown or empty name yields an empty path, which draws nothing, rather than some
    // fallback shape.
    EXPECT_TRUE (f.createPath ("pause").isEmpty());
    EXPECT_TRUE (f.createPath ("").isEmpty());
    EXPECT_TRUE (f.getIdList().contains ("record"));
}

//==============================================================================

// What the default drop look paints over a 200 x 40 area, told apart by
// colour: blue background, red frame, green text.
TEST_F (MidiPlayerViewsTest, DefaultDropLookDrawsTheFrameOnlyWhileHoveringAndTheTextWhenThereIsOne)
{
    MidiFileDragAndDropper d (player);
    d.setBounds (0, 0, 200, 40);
    d.setColour (MidiFileDragAndDropper::bgColour, juce::Colour (0xff0000ff));
    d.setColour (MidiFileDragAndDropper::itemColour, juce::Colour (0xffff0000));
    d.setColour (MidiFileDragAndDropper::textColour, juce::Colour (0xff00ff00));

    // Pixels where one channel dominates: text (green) or frame (red).
    const auto count = [] (const juce::Image& img, bool green)
    {
        int n = 0;

        for (int y = 0; y < img.getHeight(); ++y)
        {
            for (int x = 0; x < img.getWidth(); ++x)
            {
                const auto c = img.getPixelAt (x, y);
                const auto main = green ? c.getGreen() : c.getRed();
                const auto other = green ? c.getRed() : c.getGreen();

                // Blue is left out because the background is pure blue. The thresholds skip faint
                // antialiased edges: a text pixel at a quarter coverage has green near 0x40 and is
                // not counted.
                if (main > 0x80 && other < 0x40)
                    ++n;
            }
        }

        return n;
    };

    for (const auto hover : { false, true })
    {
        for (const juce::String text : { "Drop MIDI file here", "" })
        {
            // The target keeps its hover state between passes, so an event is sent only when the
            // state has to change: the two still passes need none, and one enter serves both
            // hovering passes.
            if (hover != d.isHovering())
                hover ? d.fileDragEnter ({ "x.mid" }, 1, 1) : d.fileDragExit ({ "x.mid" });

            juce::Image img (juce::Image::ARGB, 200, 40, true);
            juce::Graphics g (img);
            MidiFileDragAndDropper::LookAndFeelMethods look;
            look.drawMidiDropper (g, { 0.0f, 0.0f, 200.0f, 40.0f }, text, d);

            const auto label = juce::String (hover ? "hover" : "still") + " '" + text + "'";
            // Row 1 lies inside the top edge of the frame, so it is red while hovering and
            // background otherwise. The next check, at (5, 20), is past the left edge of the frame
            // and left of the text, so it stays background in all four passes.
            EXPECT_EQ (img.getPixelAt (100, 1).getARGB(), hover ? 0xffff0000u : 0xff0000ffu) << label;
            EXPECT_EQ (img.getPixelAt (5, 20).getARGB(), 0xff0000ffu) << label;
            // More than 20 green pixels count as text; the low bound keeps the check independent
            // of the exact font that gets rendered.
            EXPECT_EQ (count (img, true) > 20, text.isNotEmpty()) << label;
            // The frame is 3 pixels: the fourth row is background again.
            EXPECT_EQ (img.getPixelAt (100, 3).getARGB(), 0xff0000ffu) << label;
            EXPECT_EQ (count (img, false) > 0, hover) << label;
        }
    }
}

TEST_F (MidiPlayerViewsTest, DropTargetTakesOneMidiFileFromOutsideOrAPoolReferenceInside)
{
    MidiFileDragAndDropper d (player);
    const auto a4 = midiFile ("a4.mid");
    const auto midiCopy = testHome().getChildFile ("drop/a4 copy.midi");
    midiCopy.getParentDirectory().createDirectory();
    ASSERT_TRUE (a4.copyFileTo (midiCopy));

    // The first case pairs two files that are each accepted alone further down, so it is the count
    // that gets them refused. The upper-case path is never created by this test: a drag is judged
    // by its extension, whatever the case, before anything is read.
    const std::pair<juce::StringArray, bool> fileCases[] = {
        { { a4.getFullPathName(), midiCopy.getFullPathName() }, false },
        { { midiFile ("a4.wav").getFullPathName() }, false },
        { { "/tmp/song.MID" }, true },
        { { a4.getFullPathName() }, true },
        { { midiCopy.getFullPathName() }, true },
        { {}, false },
    };

    for (const auto& [files, accepted] : fileCases)
        EXPECT_EQ (d.isInterestedInFileDrag (files), accepted) << files.joinIntoString (",");

    // The drop comes without an enter before it and must still load the file and leave the target
    // not hovering. The two events are the note-on and note-off of a single note.
    d.filesDropped ({ midiCopy.getFullPathName() }, 1, 1);
    ASSERT_EQ (player->getNumSequences(), 1);
    EXPECT_EQ (player->getCurrentSequence()->getNumEvents(), 2);
    EXPECT_FALSE (d.isHovering());

    d.filesDropped ({ a4.getFullPathName() }, 1, 1);
    EXPECT_EQ (player->getNumSequences(), 2);
    // The attribute counts from 1, so 2 is the sequence just dropped: a load appends to the list
    // and selects the new entry instead of replacing the old one.
    EXPECT_EQ ((int) player->getAttribute (MidiPlayer::CurrentSequence), 2);

    // Items dragged inside the editor.
    const auto pooled = referenceTo (a4).createDragDescription();
    const auto missing = referenceTo (testHome().getChildFile ("gone.mid")).createDragDescription();
    // The same existing file as in the accepted case, but referenced as audio, so the type of the
    // reference alone has to get it refused.
    auto notMidi = PoolReference (processor.get(), a4.getFullPathName(), FileHandlerBase::AudioFiles).createDragDescription();

    const std::pair<juce::var, bool> itemCases[] = { { pooled, true }, { missing, false }, { notMidi, false }, { juce::var ("a4.mid"), false } };

    for (const auto& [description, accepted] : itemCases)
    {
        const juce::DragAndDropTarget::SourceDetails details (description, nullptr, {});
        EXPECT_EQ (d.isInterestedInDragSource (details), accepted) << juce::JSON::toString (description, true);
    }

    d.itemDragEnter ({ pooled, nullptr, {} });
    EXPECT_TRUE (d.isHovering());
    d.itemDropped ({ pooled, nullptr, {} });
    EXPECT_FALSE (d.isHovering());
    EXPECT_EQ (player->getNumSequences(), 3);

    // Dropping directly skips the interest check, so the drop itself must cope with a reference to
    // a file that does not exist and leave the list as it was.
    d.itemDropped ({ missing, nullptr, {} });
    EXPECT_EQ (player->getNumSequences(), 3);
}

TEST_F (MidiPlayerViewsTest, RightClickChoosesAFileThroughTheDialogSeam)
{
    MidiFileDragAndDropper d (player);
    d.setSize (200, 40);
    // The answer has to be queued before the press, because the chooser is answered during it: the
    // sequence count is checked straight afterwards, without pumping.
    dialogs.fileAnswers.push_back ({ midiFile ("a4.mid") });
    d.mouseDown (mouseAt (d, { 10, 10 }, juce::ModifierKeys::rightButtonModifier));

    EXPECT_EQ (dialogs.fileChooserTitles, juce::StringArray ("Open MIDI File"));
    EXPECT_EQ (player->getNumSequences(), 1);
}

TEST_F (MidiPlayerViewsTest, LeftClickDragsOnlyTheCurrentTrackOutAndDeletesTheFileLater)
{
    MidiFileDragAndDropper d (player);
    d.setSize (200, 40);

    EXPECT_EQ (d.getText(), "Drop MIDI file here");
    d.mouseDown (mouseAt (d, { 10, 10 }));
    EXPECT_TRUE (dialogs.fileDrags.isEmpty()) << "a click without a sequence drags nothing";

    // The two notes go to two tracks and differ in pitch, so the pitch in the exported file shows
    // which track was written. Track numbers count from 1, and 2 selects the one holding note 72.
    addSequence ({ noteAt (0, 480, 60), noteAt (960, 1440, 72) }, 4, "Two Tracks");
    player->setAttribute (MidiPlayer::CurrentTrack, 2.0f, dispatch::sendNotificationSync);
    waitForTick();
    ASSERT_EQ (player->getAttribute (MidiPlayer::CurrentTrack), 2.0f);
    ASSERT_TRUE (d.isActive());
    EXPECT_EQ (d.getText(), "Drop MIDI file or Drag to external target");
    EXPECT_EQ (d.getCurrentSequenceId(), "Two Tracks");

    // The recording handler ends the drag at once.
    d.mouseDown (mouseAt (d, { 10, 10 }));
    ASSERT_EQ (dialogs.fileDrags.size(), 1);
    const juce::File dragged (dialogs.fileDrags[0]);
    EXPECT_FALSE (d.isExternalDragActive());
    EXPECT_TRUE (dragged.getFileName().startsWith ("Two Tracks")) << dragged.getFullPathName();
    ASSERT_TRUE (dragged.existsAsFile()) << "the file outlives the drag's end for a while";

    // The exported file is parsed again rather than compared by size or name: it must hold exactly
    // one track, whose single note-on is the 72 of the current track. Note-offs are passed over by
    // the loop.
    juce::FileInputStream in (dragged);
    juce::MidiFile written;
    ASSERT_TRUE (written.readFrom (in));
    ASSERT_EQ (written.getNumTracks(), 1);
    int notes = 0;

    for (auto* e : *written.getTrack (0))
    {
        if (e->message.isNoteOn())
        {
            EXPECT_EQ (e->message.getNoteNumber(), 72);
            ++notes;
        }
    }

    EXPECT_EQ (notes, 1);

    // The 5000 ms are an upper limit; the wait ends as soon as the file is gone.
    EXPECT_TRUE (pumpUntil ([&] { return ! dragged.exists(); }, 5000)) << "waited for the deletion of " << dragged.getFullPathName();
}

// The system's drag may let go of its end callback without calling it (the
// window that started the drag closes during it), and a deletion still
// waiting when the plug-in shuts down is dropped unrun: the file goes all
// the same.
TEST_F (MidiPlayerViewsTest, TheDraggedFileGoesWhenTheDragIsDroppedOrThePluginShutsDown)
{
    HeldFileDragDialogs held;
    // Installed on top of the fixture's handler, so drags in this test reach the held recorder,
    // which keeps the end callback instead of calling it at once. That leaves the view in the
    // middle of a drag.
    const platform::ScopedDialogHandler heldScope (held);

    MidiFileDragAndDropper d (player);
    d.setSize (200, 40);
    addSequence ({ noteAt (0, 480, 60) }, 4, "Held");
    waitForTick();
    ASSERT_TRUE (d.isActive());

    // The window closes while the drag runs: its end is never told.
    d.mouseDown (mouseAt (d, { 10, 10 }));
    ASSERT_EQ (held.fileDrags.size(), 1);
    const juce::File dropped (held.fileDrags[0]);
    ASSERT_TRUE (dropped.existsAsFile());
    EXPECT_TRUE (d.isExternalDragActive());
    // Clearing the member destroys the callback uncalled. Its destruction is then the only sign
    // that the drag is over, and it must lead to the same delayed deletion as a normal end: the
    // file is still there after 200 ms and goes later.
    held.pendingFileDrag = nullptr;
    pumpFor (200);
    EXPECT_TRUE (dropped.existsAsFile()) << "the file outlives the drag for a while";
    EXPECT_TRUE (pumpUntil ([&] { return ! dropped.exists(); }, 5000)) << "waited for the deletion of " << dropped.getFullPathName();

    // A drag that ended normally, then shut-down drops the pending deletion.
    d.mouseDown (mouseAt (d, { 10, 10 }));
    ASSERT_EQ (held.fileDrags.size(), 2);
    const juce::File ended (held.fileDrags[1]);
    ASSERT_TRUE (ended.existsAsFile());
    // The exchange empties the member first and then calls the callback from a temporary, which is
    // destroyed at the end of this statement. The file must survive both the call and that
    // destruction.
    std::exchange (held.pendingFileDrag, nullptr)();
    EXPECT_FALSE (d.isExternalDragActive());
    EXPECT_TRUE (ended.existsAsFile());
    // Pending calls are discarded without being run. The check below follows with no pumping
    // between, so the file has to be removed while the discarded call is being destroyed.
    DelayedFunctionCaller::deleteAllPending();
    EXPECT_FALSE (ended.exists()) << "a deletion dropped at shut-down still removes the file";
}

// An empty sequence id cannot name the file, so the name falls back to one starting with "temp".
// The method is called without a drag, and the test deletes the file itself.
TEST_F (MidiPlayerViewsTest, ATrackWithoutIdIsDraggedAsATempFile)
{
    MidiFileDragAndDropper d (player);
    addSequence ({ noteAt (0, 480, 60) }, 4, "");
    waitForTick();

    const auto f = d.writeCurrentTrackToTempFile();
    EXPECT_TRUE (f.getFileName().startsWith ("temp")) << f.getFullPathName();
    EXPECT_EQ (f.getFileExtension(), ".mid");
    f.deleteFile();
}

//==============================================================================

TEST_F (MidiPlayerViewsTest, NoteViewerDrawsTheSequenceAndThePlayhead)
{
    SimpleMidiViewer v (player);
    v.setSize (300, 80);
    EXPECT_TRUE (v.getNoteRectangles().isEmpty());

    // Both notes are joined into one track, since separate list entries would become separate
    // tracks.
    auto s = addSequence ({ join (noteAt (0, 960, 60), noteAt (1920, 2880, 64)) }, 4);
    waitForTick();

    // The expected rectangles come from the sequence itself for the same area, so the test pins
    // the viewer to the sequence's own layout and not to pixel values written down here.
    const auto expected = s->getRectangleList ({ 0.0f, 0.0f, 300.0f, 80.0f });
    ASSERT_EQ (v.getNoteRectangles().getNumRectangles(), 2);
    EXPECT_EQ (v.getNoteRectangles().getRectangle (0), expected.getRectangle (0));
    EXPECT_EQ (v.getNoteRectangles().getRectangle (1), expected.getRectangle (1));

    // No tick is awaited here: resizing alone must recompute the rectangles for the new width.
    v.setSize (600, 80);
    EXPECT_EQ (v.getNoteRectangles().getRectangle (1), s->getRectangleList ({ 0.0f, 0.0f, 600.0f, 80.0f }).getRectangle (1));

    const auto p = getPlayheadFraction (player);
    EXPECT_TRUE (std::isfinite (p));
    EXPECT_EQ (v.getPlayheadX(), juce::roundToInt (600.0 * p));

    player->clearSequences();
    waitForTick();
    EXPECT_TRUE (v.getNoteRectangles().isEmpty());
    // A null player gives 0 rather than a division or a crash, so views may ask for the fraction
    // after their player is gone.
    EXPECT_EQ (getPlayheadFraction (nullptr), 0.0);
}

TEST_F (MidiPlayerViewsTest, NoteViewerSeeksOnlyAPlayingPlayer)
{
    SimpleMidiViewer v (player);
    v.setSize (300, 80);
    addSequence ({ noteAt (0, 960, 60) }, 4);
    waitForTick();

    // Stopped: the release only moves the playhead back.
    v.mouseDown (mouseAt (v, { 150, 10 }));
    // The position is the fraction of the width: 150 of 300 is 0.5, and the drag to 60 makes it
    // 0.2. While it is set, the playhead follows the mouse and not the player; the release puts
    // back -1, which means no seek is under way.
    EXPECT_EQ (v.getSeekPosition(), 0.5);
    EXPECT_EQ (v.getPlayheadX(), 150);
    v.mouseDrag (mouseAt (v, { 60, 10 }));
    EXPECT_EQ (v.getPlayheadX(), 60);
    v.mouseUp (mouseAt (v, { 60, 10 }));
    EXPECT_EQ (v.getSeekPosition(), -1.0);
    EXPECT_EQ (player->getPlayState(), (int) MidiPlayer::Stop);

    // Playing: the click restarts at the position released.
    ASSERT_TRUE (player->play (0));
    // The press stops the player, so the release can no longer tell from the play state whether to
    // restart it; that has to be remembered from the moment of the press.
    v.mouseDown (mouseAt (v, { 150, 10 }));
    EXPECT_EQ (player->getPlayState(), (int) MidiPlayer::Stop) << "the press stops the player while seeking";
    v.mouseUp (mouseAt (v, { 150, 10 }));
    EXPECT_EQ (player->getPlayState(), (int) MidiPlayer::Play);
    EXPECT_NEAR (player->getAttribute (MidiPlayer::CurrentPosition), 0.5, 1e-6);
}

//==============================================================================

TEST_F (MidiPlayerViewsTest, LooperSetsLengthsAddsLoopsClearsAndUndoes)
{
    MidiLooper l (player);
    l.setSize (400, 92);

    // The controls fill a 32 pixel row from the left: 128 for the selector, then 70 for each
    // button, which gives the offsets 128, 198 and 268.
    EXPECT_EQ (l.getLengthSelector().getBounds(), juce::Rectangle<int> (0, 0, 128, 32));
    EXPECT_EQ (l.getAddButton().getBounds(), juce::Rectangle<int> (128, 0, 70, 32));
    EXPECT_EQ (l.getClearButton().getBounds(), juce::Rectangle<int> (198, 0, 70, 32));
    EXPECT_EQ (l.getUndoButton().getBounds(), juce::Rectangle<int> (268, 0, 70, 32));

    // In a view too small for the row, controls are cut from what is left: 150 - 128 leaves 22 for
    // "Add" and nothing for "Clear", and the height shrinks to 20. No width becomes negative.
    l.setSize (150, 20);
    EXPECT_EQ (l.getLengthSelector().getBounds(), juce::Rectangle<int> (0, 0, 128, 20));
    EXPECT_EQ (l.getAddButton().getBounds(), juce::Rectangle<int> (128, 0, 22, 20));
    EXPECT_EQ (l.getClearButton().getWidth(), 0);

    // "Add" twice.
    l.getAddButton().triggerClick();
    // A triggered click is posted as a message, so the button's action has not run until the loop
    // is pumped.
    pumpFor (20);
    ASSERT_EQ (player->getNumSequences(), 1);
    EXPECT_EQ (player->getCurrentSequence()->getId(), "Loop 1");
    l.getAddButton().triggerClick();
    pumpFor (20);
    ASSERT_EQ (player->getNumSequences(), 2);
    auto second = player->getCurrentSequence();
    EXPECT_EQ (second->getId(), "Loop 2");
    EXPECT_EQ (second->getNumTracks(), 1);
    EXPECT_EQ (second->getNumEvents(), 0);
    EXPECT_EQ (second->getLengthInQuarters(), 4.0);

    // A bar is 4 quarters. The new loop already has 4.0, so "1 Bar" comes last, where reaching it
    // is a real change from 16.0; tried first, it would pass even if the selector did nothing.
    const std::pair<const char*, double> lengths[] = { { "2 Bars", 8.0 }, { "4 Bars", 16.0 }, { "1 Bar", 4.0 } };

    for (const auto& [text, quarters] : lengths)
    {
        auto& box = l.getLengthSelector();

        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);

        EXPECT_EQ (second->getLengthInQuarters(), quarters) << text;
    }

    // "Clear" and "Undo" on a track with notes.
    auto s = addSequence ({ join (noteAt (0, 480, 60), noteAt (960, 1440, 62)) }, 4);
    // Two notes make four events, a note-on and a note-off each.
    ASSERT_EQ (s->getNumEvents(), 4);

    l.getClearButton().triggerClick();
    pumpFor (20);
    EXPECT_EQ (s->getNumEvents(), 0);

    l.getUndoButton().triggerClick();
    pumpFor (20);
    EXPECT_EQ (s->getNumEvents(), 0) << "without an undo manager nothing is undone";

    juce::UndoManager um;
    player->setExternalUndoManager (&um);
    auto edited = addSequence ({ noteAt (0, 480, 65) }, 4, "with undo");
    ASSERT_EQ (edited->getNumEvents(), 2);
    // Opens a transaction of its own for the clear, so that the undo below takes back the clear
    // alone and not earlier edits too.
    um.beginNewTransaction();
    l.getClearButton().triggerClick();
    pumpFor (20);
    EXPECT_EQ (edited->getNumEvents(), 0);
    l.getUndoButton().triggerClick();
    pumpFor (20);
    EXPECT_EQ (edited->getNumEvents(), 2);
    // The undo manager is a local and the player outlives it, so it must be detached before this
    // test returns.
    player->setExternalUndoManager (nullptr);
}

//==============================================================================

TEST_F (MidiPlayerViewsTest, ControllerLanesPlaceFinitePointsWithinTheTable)
{
    SimpleCCViewer v (player);
    v.setSize (300, 200);

    struct Case
    {
        const char* name;
        double length;
        double tick;
        int value;
        std::vector<std::pair<float, float>> points;   // besides the two flat ends
    };

    // With 960 ticks to the quarter, tick 960 of 4 quarters lies at 960 / 3840 = 0.25, and value
    // 127 maps to 1. The second event, at tick 7680, is twice the length. A length of 0 would make
    // the division by it non-finite, so only the two end points may remain.
    const Case cases[] = {
        { "CC 1 at 960 of 4 quarters", 4.0, 960.0, 127, { { 0.25f, 1.0f } } },
        // The event list holds the event inside the length: just before 1.
        { "past the end", 4.0, 960.0 * 8, 64, { { 1.0f, 64.0f / 127.0f } } },
        { "no length", 0.0, 960.0, 127, {} },
    };

    for (const auto& c : cases)
    {
        auto s = addSequence ({ { { c.tick, juce::MidiMessage::controllerEvent (1, 1, c.value) } } }, 4.0);
        // The length is changed after the events are in, which is how a sequence comes to have
        // controllers but no length. The lanes are then rebuilt directly instead of on the next
        // tick.
        s->setLengthInQuarters (c.length);
        v.rebuildCCValues();

        auto* t = v.getTableFor (1);
        ASSERT_NE (t, nullptr) << c.name;
        const auto points = t->table->getPointsCopy();
        ASSERT_EQ (points.size(), 2 + (int) c.points.size()) << c.name;

        for (const auto& p : points)
        {
            EXPECT_TRUE (std::isfinite (p.x) && p.x >= 0.0f && p.x <= 1.0f) << c.name;
            EXPECT_TRUE (std::isfinite (p.y) && p.y >= 0.0f && p.y <= 1.0f) << c.name;
        }

        for (const auto& [x, y] : c.points)
        {
            auto found = false;

            // The looser tolerance on x admits an event held just inside the end: one tick short
            // of 3840 gives about 0.9997, which is within 0.001 of 1.
            for (const auto& p : points)
                found = found || (std::abs (p.x - x) < 1e-3f && std::abs (p.y - y) < 1e-5f);

            juce::String all;

            for (const auto& p : points)
                all << "(" << p.x << ", " << p.y << ") ";

            EXPECT_TRUE (found) << c.name << ": (" << x << ", " << y << ") in " << all;
        }

        EXPECT_EQ (t->table->getValueAt (0.0), 0.0f) << c.name << ": the lane starts flat at 0";
    }
}

TEST_F (MidiPlayerViewsTest, ControllerLaneMenuAddsAndRemovesLanes)
{
    SimpleCCViewer v (player);
    v.setSize (300, 200);

    v.mouseDown (mouseAt (v, { 10, 10 }));
    ASSERT_EQ (dialogs.menus.size(), 1u);
    auto texts = dialogs.menus[0].itemTexts;
    texts.removeEmptyStrings();
    EXPECT_EQ (texts, juce::StringArray ("Add MIDI CC lane")) << "a sequence without controllers offers only the header";

    // Controller 11 comes earlier in time but second in the list. The test assumes neither order
    // and reads the numbers from the tables instead.
    addSequence ({ { { 960.0, juce::MidiMessage::controllerEvent (1, 1, 127) }, { 100.0, juce::MidiMessage::controllerEvent (1, 11, 5) } } }, 4.0);
    waitForTick();
    ASSERT_EQ (v.getTables().size(), 2);

    // Choosing the first entry shows its lane; choosing it again hides it.
    const auto first = v.getTables()[0]->ccNumber;
    // The answer is used up by the next press. A press with an empty queue chooses nothing, as the
    // last one in this test does.
    dialogs.menuAnswers.push_back (1);
    v.mouseDown (mouseAt (v, { 10, 10 }));
    texts = dialogs.menus.back().itemTexts;
    texts.removeEmptyStrings();
    EXPECT_EQ (texts.joinIntoString (","), "Add MIDI CC lane,CC #" + juce::String (first) + ",CC #" + juce::String (v.getTables()[1]->ccNumber));
    ASSERT_EQ (v.getNumLanes(), 1);
    EXPECT_EQ (v.getLaneNumber (0), first);
    // The label strip takes 30 pixels on the left, leaving 270 of 300. A single lane has the full
    // height; a second one halves it to 100 each, which puts the lower lane at y = 100.
    EXPECT_EQ (v.getLane (0)->getBounds(), juce::Rectangle<int> (30, 0, 270, 200));
    EXPECT_EQ (v.getNoteViewer().getBounds(), juce::Rectangle<int> (30, 0, 270, 200));

    v.toggleLane (v.getTables()[1]->ccNumber);
    ASSERT_EQ (v.getNumLanes(), 2);
    EXPECT_EQ (v.getLane (1)->getBounds(), juce::Rectangle<int> (30, 100, 270, 100));

    dialogs.menuAnswers.push_back (1);
    v.mouseDown (mouseAt (v, { 10, 10 }));
    ASSERT_EQ (v.getNumLanes(), 1);
    // Hiding the first lane moves the other one up to index 0, so a lane index holds only until
    // the next toggle, while the controller number stays valid.
    EXPECT_EQ (v.getLaneNumber (0), v.getTables()[1]->ccNumber);

    // A press that chooses nothing changes nothing.
    v.mouseDown (mouseAt (v, { 10, 10 }));
    EXPECT_EQ (v.getNumLanes(), 1);
}

TEST_F (MidiPlayerViewsTest, ControllerLaneLabelShowsTheNumber)
{
    SimpleCCViewer v (player);
    v.setSize (300, 200);
    addSequence ({ { { 960.0, juce::MidiMessage::controllerEvent (1, 1, 127) } } }, 4.0);
    waitForTick();
    v.toggleLane (1);
    ASSERT_EQ (v.getLaneNumber (0), 1);

    // The label strip (1, 1, 28, 198) holds "#1" in black at alpha 0x66:
    // over white, grey pixels appear inside the strip.
    juce::Image img (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (img);
        // The white fill is needed for the count below: untouched pixels are transparent black
        // with a brightness of 0 and would all pass for dark. Black at alpha 0x66 over white gives
        // about 0.6, clearly under the 0.9 limit.
        g.fillAll (juce::Colours::white);
        v.paint (g);
    }

    int darkInside = 0;

    // This 20 x 20 box sits around the middle of the strip and keeps clear of its outline, so the
    // dark pixels found in it belong to the label. The outline is checked separately at x = 1.
    for (int y = 90; y < 110; ++y)
        for (int x = 5; x < 25; ++x)
            if (img.getPixelAt (x, y).getBrightness() < 0.9f)
                ++darkInside;

    EXPECT_GT (darkInside, 5);
    EXPECT_LT (img.getPixelAt (1, 50).getBrightness(), 0.9f) << "the strip's outline";
}

//==============================================================================

TEST_F (MidiPlayerViewsTest, ViewsLeaveThePlayerWhenDeletedAndAViewWithoutPlayerJoinsNothing)
{
    auto first = std::make_unique<SimpleMidiViewer> (player);
    SimpleMidiViewer second (player);
    first->setSize (100, 20);
    second.setSize (100, 20);
    // The first view goes while the second stays registered. The synchronous update below would
    // call into the deleted view if its destructor had not taken it off the player's list.
    first = nullptr;

    addSequence ({ noteAt (0, 960, 60) }, 4);
    player->sendSequenceUpdateMessage (dispatch::sendNotificationSync);
    EXPECT_EQ (second.getNoteRectangles().getNumRectangles(), 1);

    // A view whose player is gone (the weak reference reads null) registers
    // nowhere and does nothing.
    SimpleCCViewer orphan (nullptr);
    MidiLooper looper (nullptr);
    MidiFileDragAndDropper dropper (nullptr);
    looper.getAddButton().triggerClick();
    orphan.setSize (100, 100);
    orphan.mouseDown (mouseAt (orphan, { 5, 5 }));
    EXPECT_FALSE (dropper.loadFile (midiFile ("a4.mid")));

    // The player deleted under a living view.
    {
        SimpleMidiViewer v (player);
        // Removing the player does not have to delete it at once, so the weak reference shows when
        // it is really gone; only then are the view's size and mouse methods called.
        juce::WeakReference<Processor> gone (player);
        sine->getMidiProcessorChain()->getHandler()->remove (player);
        ASSERT_TRUE (pumpUntil ([&] { return gone.get() == nullptr; }, 5000)) << "waited for the player's deletion";
        EXPECT_EQ (v.getPlayer(), nullptr);
        v.setSize (50, 10);
        v.mouseDown (mouseAt (v, { 5, 5 }));
        v.mouseUp (mouseAt (v, { 5, 5 }));
        // The rig's own pointer is cleared as well, since the player it named has been deleted.
        player = nullptr;
    }
}

//==============================================================================

TEST_F (MidiPlayerViewsTest, NoteViewerAndLooperMatchTheirSnapshots)
{
    ASSERT_TRUE (load (midiFile ("a4.mid")));

    SimpleMidiViewer viewer (player);
    viewer.setSize (300, 80);
    MidiLooper looper (player);
    looper.setSize (400, 92);
    waitForTick();
    // Checked before rendering, so a sequence that has not reached the viewer fails here and not
    // as an unexplained image difference.
    ASSERT_EQ (viewer.getNoteRectangles().getNumRectangles(), 1);

    // In-process renders: per channel within 8, at most 0.5 % of the pixels
    // outside (the default tolerance).
    const auto folder = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images");
    const auto out = testHome().getChildFile ("midi-view-renders");
    // The comparison returns an empty string on a match; anything else is a message, which the
    // failed expectation then prints. Renders go below the test home, apart from the reference
    // images in the source tree.
    EXPECT_EQ (checkAgainstReference (renderView (viewer), folder, out, "midi-note-viewer"), juce::String());
    EXPECT_EQ (checkAgainstReference (renderView (looper), folder, out, "midi-looper"), juce::String());
}

} // namespace
} // namespace vantor::test
