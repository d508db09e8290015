// The MPE keyboard: a channel per press, the gestures a drag sends, the
// notes of other sources it shows (and the presses they refuse), its keys
// and its drawing.

#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/keyboard/KeyboardTestSupport.h"
#include "ui/keyboard/MPEKeyboard.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::test
{
namespace
{

class MPEKeyboardTest : public ::testing::Test
{
protected:
    MPEKeyboardTest()
    {
        keyboard.setBounds (0, 0, 480, 120);
        takeQueuedMessages (state());
    }

    ~MPEKeyboardTest() override
    {
        if (keyboard.isOnDesktop())
            keyboard.removeFromDesktop();
    }

    void show()
    {
        keyboard.addToDesktop (0);
        keyboard.setVisible (true);
    }

    CustomKeyboardState& state() { return mc.getKeyboardState(); }

    // The held notes the queued listener calls leave.
    void deliver() { keyboard.handleAsyncUpdate(); }

    TestMainController mc;
    MPEKeyboard keyboard { &mc };
};

TEST_F (MPEKeyboardTest, KeysAndTheKeyboardInterface)
{
    EXPECT_TRUE (keyboard.isMPEKeyboard());
    EXPECT_EQ (keyboard.getRangeStart(), 36);
    EXPECT_EQ (keyboard.getChannelRange(), juce::Range<int> (2, 16));

    keyboard.setLowestKey (48);
    EXPECT_EQ (keyboard.getRangeStart(), 48);
    EXPECT_EQ (keyboard.getRangeEnd(), 72);
    EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), 20.0f);
    EXPECT_FLOAT_EQ (keyboard.getBlackNoteLengthProportion(), 0.5f);
    EXPECT_EQ (keyboard.getMidiChannel(), -1);
    EXPECT_FALSE (keyboard.isToggleModeEnabled());
    EXPECT_FALSE (keyboard.isUsingCustomGraphics());

    // Keys 48 ... 71 side by side; black keys (by their place from the
    // lowest key) half as high; 72 is no key.
    EXPECT_EQ (keyboard.getKeyRectangle (48), juce::Rectangle<float> (0, 0, 20, 120));
    EXPECT_EQ (keyboard.getKeyRectangle (49), juce::Rectangle<float> (20, 0, 20, 60));
    EXPECT_EQ (keyboard.getKeyRectangle (71), juce::Rectangle<float> (460, 0, 20, 120));
    EXPECT_TRUE (keyboard.getKeyRectangle (72).isEmpty());
    EXPECT_TRUE (keyboard.getKeyRectangle (47).isEmpty());

    // The setters the plain keyboard uses change nothing here.
    keyboard.setRange (40, 10);
    EXPECT_EQ (keyboard.getRangeStart(), 40);
    keyboard.setKeyWidth (50.0f);
    keyboard.setMidiChannel (3);
    EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), 20.0f);
    EXPECT_EQ (keyboard.getMidiChannel(), -1);
    keyboard.setShowOctaveNumber (true);
    EXPECT_TRUE (keyboard.isShowingOctaveNumbers());

    // A layout's lowest key at the ends of int stays within MIDI's notes
    // (the highest key and the key offsets are counted from it).
    for (const auto& [low, start] : { std::pair { std::numeric_limits<int>::max(), 127 }, std::pair { std::numeric_limits<int>::min(), 0 },
                                      std::pair { -5, 0 }, std::pair { 127, 127 } })
    {
        keyboard.setRange (low, 0);
        EXPECT_EQ (keyboard.getRangeStart(), start) << low;
        EXPECT_EQ (keyboard.getRangeEnd(), start + 24) << low;
        EXPECT_EQ (keyboard.getKeyRectangle (127).isEmpty(), start != 127) << low;
        keyboard.setLowestKey (low);
        EXPECT_EQ (keyboard.getRangeStart(), start) << low;
    }
}

TEST_F (MPEKeyboardTest, EachPressTakesTheNextChannelOfTheRange)
{
    show();
    Finger finger (keyboard);

    for (int press = 1; press <= 17; ++press)
    {
        ASSERT_TRUE (finger.down ({ 1.0f, 100.0f }));
        ASSERT_EQ (keyboard.getNumHeldNotes(), 1) << press;
        const auto& n = keyboard.getHeldNote (0);
        const int expected = press == 1 ? 1 : (press == 17 ? 2 : press);
        EXPECT_EQ (n.channel, expected) << press;
        EXPECT_EQ (n.noteNumber, 36);
        EXPECT_EQ (n.startPosition, juce::Point<int> (10, 100));
        finger.up ({ 1.0f, 100.0f });
        deliver();
        EXPECT_EQ (keyboard.getNumHeldNotes(), 0) << press;
    }

    const auto messages = takeQueuedMessages (state());
    ASSERT_EQ (messages.size(), 34u);
    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_EQ (messages[0].getChannel(), 1);
    EXPECT_EQ (messages[0].getNoteNumber(), 36);
    EXPECT_EQ (messages[0].getVelocity(), 127);
    EXPECT_TRUE (messages[1].isNoteOff());
    EXPECT_EQ (messages[32].getChannel(), 2);
}

TEST_F (MPEKeyboardTest, DraggingBendsSlidesAndStaysInRange)
{
    show();
    Finger finger (keyboard);

    const struct
    {
        juce::Point<float> to;
        int glide, slide;
    } cases[] = {
        { { 90.0f, 60.0f }, 8874, 64 },    // four key widths right
        { { 3000.0f, 60.0f }, 16383, 64 }, // far beyond the right edge
        { { -3000.0f, 60.0f }, 0, 64 },
        { { 10.0f, -60.0f }, 8192, 127 },  // up by the whole height
        { { 10.0f, 180.0f }, 8192, 0 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (finger.down ({ 10.0f, 60.0f }));
        takeQueuedMessages (state());
        finger.move (c.to);

        ASSERT_EQ (keyboard.getNumHeldNotes(), 1);
        const auto n = keyboard.getHeldNote (0);
        EXPECT_EQ (n.glide, c.glide) << c.to.toString();
        EXPECT_EQ (n.slide, c.slide) << c.to.toString();
        EXPECT_EQ (n.currentPosition, c.to.toInt());

        // Pitch bend and controller 74 on the note's channel.
        const auto messages = takeQueuedMessages (state());
        ASSERT_EQ (messages.size(), 2u) << c.to.toString();
        EXPECT_TRUE (messages[0].isPitchWheel());
        EXPECT_EQ (messages[0].getPitchWheelValue(), c.glide);
        EXPECT_EQ (messages[0].getChannel(), n.channel);
        EXPECT_TRUE (messages[1].isControllerOfType (74));
        EXPECT_EQ (messages[1].getControllerValue(), c.slide);

        finger.up (c.to);
        deliver();
    }
}

TEST_F (MPEKeyboardTest, OtherSourcesNotesAreShownAndRefuseAPressOnThem)
{
    show();

    // Channel 1 lies outside the range: not shown. Channel 2: at its key's
    // centre until its note-off.
    state().noteOn (1, 40, 0.5f);
    deliver();
    EXPECT_EQ (keyboard.getNumHeldNotes(), 0);

    state().noteOn (2, 38, 0.5f);
    deliver();
    ASSERT_EQ (keyboard.getNumHeldNotes(), 1);
    EXPECT_EQ (keyboard.getHeldNote (0).fingerIndex, -1);
    EXPECT_EQ (keyboard.getHeldNote (0).stroke, 64);
    EXPECT_EQ (keyboard.getHeldNote (0).startPosition, juce::Point<int> (50, 60));

    state().noteOff (2, 38, 0.0f);
    deliver();
    EXPECT_EQ (keyboard.getNumHeldNotes(), 0);
    state().noteOff (1, 40, 0.0f);
    deliver();

    // The first press takes channel 1, the second channel 2, on which note
    // 36 is held already (by the host, say): the press plays nothing, and
    // its release keeps the held note.
    Finger finger (keyboard);
    finger.down ({ 1.0f, 100.0f });
    finger.up ({ 1.0f, 100.0f });
    deliver();

    state().noteOn (2, 36, 0.5f);
    deliver();
    takeQueuedMessages (state());

    ASSERT_TRUE (finger.down ({ 1.0f, 100.0f }));
    EXPECT_EQ (keyboard.getNumHeldNotes(), 1);
    finger.up ({ 1.0f, 100.0f });
    deliver();

    EXPECT_TRUE (takeQueuedMessages (state()).empty());
    EXPECT_TRUE (state().isNoteOn (2, 36));
    EXPECT_EQ (keyboard.getNumHeldNotes(), 1);

    // A release ends its own note only.
    ASSERT_TRUE (finger.down ({ 30.0f, 100.0f })); // note 37 on channel 2
    ASSERT_EQ (keyboard.getNumHeldNotes(), 2);
    deliver();
    ASSERT_EQ (keyboard.getNumHeldNotes(), 2);
    finger.up ({ 30.0f, 100.0f });
    deliver();
    ASSERT_EQ (keyboard.getNumHeldNotes(), 1);
    EXPECT_FALSE (state().isNoteOn (2, 37));
    EXPECT_TRUE (state().isNoteOn (2, 36));

    // A release from a source that holds nothing (and whose press was not
    // refused) ends every held note, the host's included.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent stray (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &keyboard, &keyboard, now, { 5.0f, 5.0f }, now, 1, false);
    keyboard.mouseUp (stray);
    EXPECT_EQ (keyboard.getNumHeldNotes(), 0);
    EXPECT_FALSE (state().isNoteOn (2, 36));
    deliver();
    EXPECT_EQ (keyboard.getNumHeldNotes(), 0);
}

TEST_F (MPEKeyboardTest, GesturesFromTheStateMoveTheNotesOfTheirChannel)
{
    state().noteOn (3, 40, 1.0f);
    deliver();
    ASSERT_EQ (keyboard.getNumHeldNotes(), 1);
    const auto start = keyboard.getHeldNote (0).startPosition;

    keyboard.handleIncomingMessage (juce::MidiMessage::pitchWheel (3, 8192 + 4096));
    keyboard.handleIncomingMessage (juce::MidiMessage::channelPressureChange (3, 100));
    keyboard.handleIncomingMessage (juce::MidiMessage::controllerEvent (3, 74, 96));
    keyboard.handleIncomingMessage (juce::MidiMessage::pitchWheel (4, 0)); // another channel
    deliver();

    const auto& n = keyboard.getHeldNote (0);
    EXPECT_EQ (n.glide, 8192 + 4096);
    EXPECT_EQ (n.pressure, 100);
    EXPECT_EQ (n.slide, 96);
    EXPECT_EQ (n.currentPosition.x, start.x + 480);
    EXPECT_EQ (n.currentPosition.y, start.y - start.y);
    state().noteOff (3, 40, 0.0f);
}

// Counts the notes the keyboard draws.
struct CountingLookAndFeel : public MPEKeyboard::DefaultLookAndFeel
{
    void drawNote (MPEKeyboard& k, const MPEKeyboard::Note& n, juce::Graphics& g, juce::Rectangle<float> area) override
    {
        notes.add (n.noteNumber);
        DefaultLookAndFeel::drawNote (k, n, g, area);
    }

    juce::Array<int> notes;
};

TEST_F (MPEKeyboardTest, OnlyNotesOnItsKeysAreDrawn)
{
    CountingLookAndFeel laf;
    keyboard.setLookAndFeel (&laf);

    for (int note : { 36, 59, 60, 61 })
        state().noteOn (2, note, 1.0f);

    deliver();
    EXPECT_EQ (keyboard.getNumHeldNotes(), 4);
    keyboard.createComponentSnapshot (keyboard.getLocalBounds());
    laf.notes.sort();
    EXPECT_EQ (laf.notes, juce::Array<int> ({ 36, 59 }));

    for (int note : { 36, 59, 60, 61 })
        state().noteOff (2, note, 0.0f);

    keyboard.setLookAndFeel (nullptr);
}

TEST_F (MPEKeyboardTest, SnapshotOfOneHeldBentNote)
{
    show();
    Finger finger (keyboard);
    ASSERT_TRUE (finger.down ({ 150.0f, 80.0f }));
    finger.move ({ 190.0f, 40.0f });

    const auto image = keyboard.createComponentSnapshot (keyboard.getLocalBounds());
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/keyboard/images"),
                                      testHome().getChildFile ("keyboard-renders"), "mpe-keyboard-bent-note"),
               juce::String());
    finger.up ({ 190.0f, 40.0f });
}

} // namespace
} // namespace vantor::test
