// The plain on-screen keyboard: its stored range and channel, the toggle
// mode, the key images of the project or the current expansion, the octave
// labels, key colours and the flat style, and what it is built with.

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/keyboard/KeyboardTestSupport.h"
#include "ui/keyboard/CustomKeyboard.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using JuceKeyboard = juce::KeyboardComponentBase;

// Fixture that gives each test its own machine, main controller and keyboard. Most tests change a
// setting, then read it back through the getters, the queued MIDI messages or the pixels of a
// snapshot. Tests that send mouse events must call show() first, because events go through the
// window's peer.
class CustomKeyboardTest : public ::testing::Test
{
protected:
    // At the 14 pixel key width the tests expect, 868 pixels hold 62 white keys (62 * 14 = 868).
    CustomKeyboardTest() { keyboard.setSize (868, 72); }

    // Takes the window down while the keyboard and the controller it points to still exist; tests
    // that never called show() skip this.
    ~CustomKeyboardTest() override
    {
        if (keyboard.isOnDesktop())
            keyboard.removeFromDesktop();
    }

    // Without a desktop window there is no peer, and Finger's calls return false instead of
    // reaching the keyboard.
    void show()
    {
        keyboard.addToDesktop (0);
        keyboard.setVisible (true);
    }

    // Aims 4 pixels above the key's bottom edge, below the black keys, so a white key is hit and
    // not a black neighbour overlapping its upper part.
    juce::Point<int> centreOf (int note) const
    {
        auto r = keyboard.getRectangleForKey (note);
        return { (int) r.getCentreX(), (int) (r.getBottom() - 4.0f) };
    }

    // Declaration order matters: the keyboard takes a pointer to mc, so mc is built before it and
    // destroyed after it.
    FreshMachine machine;
    TestMainController mc;
    CustomKeyboard keyboard { &mc };
};

TEST_F (CustomKeyboardTest, ConstructionSetsWidthRangeAndStyle)
{
    EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), 14.0f);
    // The qualified call reads the range the JUCE base class displays. CustomKeyboard's own getter
    // of the same name returns the stored range, which can differ.
    EXPECT_EQ (keyboard.JuceKeyboard::getRangeStart(), 9);
    EXPECT_EQ (keyboard.JuceKeyboard::getRangeEnd(), 127);
    EXPECT_EQ (keyboard.getMidiChannel(), 1);
    EXPECT_TRUE (keyboard.isOpaque());
    EXPECT_FALSE (keyboard.isUsingFlatStyle());
    EXPECT_TRUE (keyboard.isUsingVectorGraphics());
    EXPECT_FALSE (keyboard.isMPEKeyboard());
    EXPECT_EQ (keyboard.findColour (juce::MidiKeyboardComponent::whiteNoteColourId), juce::Colours::black);
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&keyboard.getLookAndFeel()), nullptr)
        << "the script-drawn look-and-feel, which draws the default keys without a script";
}

// The low key is stored within 0 to 100 and the high key within 10 to 128, each on its own, so the
// stored pair may be inverted. For 50 and 3, the high key is stored as 10, and the base class then
// shows 50 to 50.
TEST_F (CustomKeyboardTest, RangeIsStoredClampedAndShownUninverted)
{
    const struct
    {
        // The stored pair is compared with the keyboard's own getters, the shown pair with those
        // of the JUCE base class.
        int low, high, storedLow, storedHigh, shownLow, shownHigh;
    } cases[] = {
        { -5, 200, 0, 128, 0, 127 },
        { 50, 3, 50, 10, 50, 50 }, // an inverted range still shows its low key
        { 21, 108, 21, 108, 21, 108 },
        { 101, 127, 100, 127, 100, 127 },
    };

    for (const auto& c : cases)
    {
        keyboard.setRange (c.low, c.high);
        EXPECT_EQ (keyboard.getRangeStart(), c.storedLow) << c.low << " " << c.high;
        EXPECT_EQ (keyboard.getRangeEnd(), c.storedHigh) << c.low << " " << c.high;
        EXPECT_EQ (keyboard.JuceKeyboard::getRangeStart(), c.shownLow) << c.low << " " << c.high;
        EXPECT_EQ (keyboard.JuceKeyboard::getRangeEnd(), c.shownHigh) << c.low << " " << c.high;
    }
}

// Channels are held within 1 to 16, so 0 and -3 give 1, and 40 gives 16.
TEST_F (CustomKeyboardTest, ChannelIsClampedAndTheSameChannelKeepsHeldKeys)
{
    for (const auto& [set, stored] : { std::pair { 0, 1 }, { 40, 16 }, { 5, 5 }, { -3, 1 } })
    {
        keyboard.setMidiChannel (set);
        EXPECT_EQ (keyboard.getMidiChannel(), stored) << set;
    }

    // A key held by the mouse stays down when the channel is set again, and
    // is released on a new channel.
    show();
    keyboard.setMidiChannel (3);
    Finger finger (keyboard);
    ASSERT_TRUE (finger.down (centreOf (60).toFloat()));
    // The note starts on channel 3, so both checks below ask for channel 3, even after the change
    // to 4.
    ASSERT_TRUE (keyboard.getKeyboardState().isNoteOn (3, 60));

    keyboard.setMidiChannel (3);
    EXPECT_TRUE (keyboard.getKeyboardState().isNoteOn (3, 60));

    keyboard.setMidiChannel (4);
    EXPECT_FALSE (keyboard.getKeyboardState().isNoteOn (3, 60));
    // Ends the press: JUCE's mouse source is shared by the whole process, and a button left down
    // would carry over into later tests.
    finger.up (centreOf (60).toFloat());
}

TEST_F (CustomKeyboardTest, ToggleModeLatchesAClickedKeyUntilTheNextClick)
{
    show();
    keyboard.setEnableToggleMode (true);
    auto& state = keyboard.getKeyboardState();
    // Empties the queue so that the counts below cover only the clicks.
    takeQueuedMessages (state);

    ASSERT_TRUE (clickAt (keyboard, centreOf (60)));
    EXPECT_TRUE (state.isNoteOn (1, 60));
    ASSERT_TRUE (clickAt (keyboard, centreOf (60)));
    EXPECT_FALSE (state.isNoteOn (1, 60));

    // Two clicks make two presses and two releases, yet only one note-on and one note-off are
    // queued, since the second click ends the latched note.
    const auto messages = takeQueuedMessages (state);
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_EQ (messages[0].getNoteNumber(), 60);
    EXPECT_EQ (messages[0].getVelocity(), 127);
    EXPECT_TRUE (messages[1].isNoteOff());
    EXPECT_EQ (messages[1].getNoteNumber(), 60);

    // A drag latches the key it starts on; the keys it passes play nothing.
    ASSERT_TRUE (dragBy (keyboard, centreOf (62), centreOf (72) - centreOf (62)));
    const auto dragged = takeQueuedMessages (state);
    // A single message also shows that letting go of the mouse queued no note-off: key 62 stays
    // latched.
    ASSERT_EQ (dragged.size(), 1u);
    EXPECT_TRUE (dragged[0].isNoteOn());
    EXPECT_EQ (dragged[0].getNoteNumber(), 62);
    EXPECT_FALSE (state.isNoteOn (1, 72));
}

// The counterpart to toggle mode: here one click gives both the note-on and the note-off.
TEST_F (CustomKeyboardTest, WithoutToggleModeAClickPlaysAndReleases)
{
    show();
    auto& state = keyboard.getKeyboardState();
    takeQueuedMessages (state);

    ASSERT_TRUE (clickAt (keyboard, centreOf (64)));
    const auto messages = takeQueuedMessages (state);
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_TRUE (messages[1].isNoteOff());
    EXPECT_FALSE (state.isNoteOn (1, 64));
}

// Images load in pairs by index, up before down, and loading stops at the first one that is
// missing.
TEST_F (CustomKeyboardTest, AMissingKeyImageSwitchesTheImagesOffKeepingWhatWasLoaded)
{
    juce::StringArray names;

    for (int i = 0; i < 12; ++i)
    {
        names.add ("keyboard/up_" + juce::String (i) + ".png");

        // Leaves out only down_5, so 23 of the 24 images exist.
        if (i != 5)
            names.add ("keyboard/down_" + juce::String (i) + ".png");
    }

    ASSERT_TRUE (embedProjectImages (mc, names, 8));

    keyboard.setUseCustomGraphics (true);
    EXPECT_FALSE (keyboard.isUsingCustomGraphics());
    // Pairs 0 to 4 load, then up_5. The failed down_5 still takes a slot as an invalid image, so
    // both counts are 6 although only five down images are usable.
    EXPECT_EQ (keyboard.getNumUpImages(), 6);
    EXPECT_EQ (keyboard.getNumDownImages(), 6);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (keyboard.getUpImage (i).getWidth(), 8) << i;
        EXPECT_EQ (keyboard.getDownImage (i).getWidth(), 8) << i;
    }

    EXPECT_EQ (keyboard.getUpImage (5).getWidth(), 8);
    EXPECT_FALSE (keyboard.getDownImage (5).isValid());
}

TEST_F (CustomKeyboardTest, TheCurrentExpansionGivesTheKeyImages)
{
    const auto folder = writeFileBasedExpansion (expansionFolderOf (machine), "Lib", "Lib");

    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE (writePng (folder.getChildFile ("Images/keyboard/up_" + juce::String (i) + ".png"), 6, 6, juce::Colours::blue));
        ASSERT_TRUE (writePng (folder.getChildFile ("Images/keyboard/down_" + juce::String (i) + ".png"), 6, 6, juce::Colours::green));
    }

    auto& expansions = mc.getExpansionHandler();
    ASSERT_TRUE (expansions.scanExpansionFolder());
    // The expansion has to be current before custom graphics are switched on below, as that call
    // loads the images.
    expansions.setCurrentExpansion (expansions.getExpansionFromName ("Lib"), juce::sendNotificationSync);
    ASSERT_NE (expansions.getCurrentExpansion(), nullptr);

    keyboard.setUseCustomGraphics (true);
    EXPECT_TRUE (keyboard.isUsingCustomGraphics());
    ASSERT_EQ (keyboard.getNumUpImages(), 12);
    ASSERT_EQ (keyboard.getNumDownImages(), 12);
    EXPECT_EQ (keyboard.getDownImage (11).getPixelAt (2, 2), juce::Colours::green);

    // Drawn stretched over the keys: a held key shows its down image.
    keyboard.getKeyboardState().noteOn (1, 60, 1.0f);
    const auto image = keyboard.createComponentSnapshot (keyboard.getLocalBounds());
    const auto down = keyboard.getRectangleForKey (60).getCentre().toInt();
    const auto up = keyboard.getRectangleForKey (62).getCentre().toInt();
    // Row 60 of 72 lies below the black keys, so the pixel belongs to the white key's own image.
    EXPECT_EQ (image.getPixelAt (down.x, 60), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (up.x, 60), juce::Colours::blue);
    keyboard.getKeyboardState().noteOff (1, 60, 0.0f);
}

// Only C keys get a label, with note 60 as C3: 60 / 12 - 2 = 3, and 72 gives 4.
TEST_F (CustomKeyboardTest, OctaveLabelsKeyColoursAndTheFlatStyle)
{
    EXPECT_EQ (keyboard.getOctaveLabel (60), "");
    keyboard.setShowOctaveNumber (true);
    EXPECT_TRUE (keyboard.isShowingOctaveNumbers());
    EXPECT_EQ (keyboard.getOctaveLabel (60), "C3");
    EXPECT_EQ (keyboard.getOctaveLabel (61), "");
    EXPECT_EQ (keyboard.getOctaveLabel (72), "C4");
    keyboard.setShowOctaveNumber (false);

    // A key colour shows on its key; transparent black keeps the default
    // look, and note 127 never has one.
    auto& state = keyboard.getKeyboardState();
    // Starting at 60 puts key 64 near the left edge, inside the snapshot. The position is read
    // after this, since changing the range moves the keys.
    keyboard.setRange (60, 127);
    keyboard.setLowestKey (60);
    // Baseline for the default look, compared with the same pixel after transparent black is set.
    const auto before = keyboard.createComponentSnapshot (keyboard.getLocalBounds());
    const auto at = keyboard.getRectangleForKey (64).getCentre().toInt();

    state.setColourForSingleKey (64, juce::Colours::transparentBlack);
    EXPECT_EQ (keyboard.createComponentSnapshot (keyboard.getLocalBounds()).getPixelAt (at.x, at.y), before.getPixelAt (at.x, at.y));

    state.setColourForSingleKey (64, juce::Colours::red);
    EXPECT_EQ (keyboard.createComponentSnapshot (keyboard.getLocalBounds()).getPixelAt (at.x, at.y), juce::Colours::red);
    state.setColourForSingleKey (127, juce::Colours::red);
    EXPECT_FALSE (state.hasColourForKey (127));
    state.setColourForSingleKey (64, juce::Colours::transparentBlack);

    keyboard.setUseVectorGraphics (false, true);
    EXPECT_TRUE (keyboard.isUsingFlatStyle());
    // The flat style counts as vector graphics too, even though the first argument was false.
    EXPECT_TRUE (keyboard.isUsingVectorGraphics());
    // With transparent white keys the keyboard no longer fills its bounds, so it must not claim to
    // be opaque.
    EXPECT_FALSE (keyboard.isOpaque());
    EXPECT_EQ (keyboard.findColour (juce::MidiKeyboardComponent::whiteNoteColourId), juce::Colours::transparentBlack);

    // A look-and-feel that draws no keyboard has no flat style.
    juce::LookAndFeel_V4 other;
    keyboard.setLookAndFeel (&other);
    EXPECT_FALSE (keyboard.isUsingFlatStyle());
    // Detaches the local look-and-feel before it goes out of scope, because the fixture's keyboard
    // outlives it.
    keyboard.setLookAndFeel (nullptr);
}

} // namespace
} // namespace vantor::test
