// The "Keyboard" panel: its properties read checked and written back where
// they differ, its layout, the MPE keyboard it swaps in while MPE is on,
// the colours it hands its keyboard, its drawing, and the host's notes it
// shows.

#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/processor/FrontendProcessor.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/midi/MidiKeyboardPanel.h"
#include "ui/keyboard/CustomKeyboard.h"
#include "ui/keyboard/MPEKeyboard.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

juce::var json (const juce::String& text)
{
    // JUCE's parser gives a void var for text it cannot read, so a typing error in a test's JSON
    // surfaces later, as a missing panel or a wrong value, not here.
    return juce::JSON::parse (text);
}

class MidiKeyboardPanelTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the tile and its panel still exist when MPE goes
    // off. Tests that switch it on need no cleanup of their own, even when an ASSERT ends them
    // early.
    ~MidiKeyboardPanelTest() override { mc.getMidiControlAutomationHandler().getMPEData().setEnabled (false); }

    // A panel that read the object, laid out at the width.
    MidiKeyboardPanel& panel (const juce::String& object, int width = 1200, int height = 72)
    {
        // The object is the inner text without its braces: "LowKey": 48 becomes {"Type":
        // "Keyboard", "LowKey": 48}. The comma goes in only when there is text to follow it. Each
        // call sets new content in the one shared tile, so finish with a returned panel before
        // asking for the next.
        tile.setContent (json (R"({"Type": "Keyboard")" + juce::String (object.isEmpty() ? "" : ", ") + object + "}"));
        auto* p = dynamic_cast<MidiKeyboardPanel*> (tile.getCurrentFloatingPanel());
        EXPECT_NE (p, nullptr);
        tile.setSize (width, height);
        // Set directly as well, so the panel has exactly the asked size, whatever area the tile's
        // own layout gave it.
        p->setBounds (0, 0, width, height);
        return *p;
    }

    // Null while the panel shows another kind of keyboard, so callers check the result before
    // using it.
    CustomKeyboard* customKeyboardOf (MidiKeyboardPanel& p) { return dynamic_cast<CustomKeyboard*> (p.getKeyboard()); }

    // Runs the message loop until the panel's keyboard is of the kind.
    bool waitForKind (MidiKeyboardPanel& p, bool mpe)
    {
        // Asks the panel for its keyboard at each poll, because the swap puts a different object
        // in place; a pointer fetched before the loop would be stale.
        return pumpUntil ([&] { return p.getKeyboard()->isMPEKeyboard() == mpe; }, 5000);
    }

    // Declared before the tile, which holds a pointer to it: members are destroyed in reverse
    // order, so the controller outlives the tile and its panel.
    TestMainController mc;
    FloatingTile tile { &mc, nullptr, {} };
};

TEST_F (MidiKeyboardPanelTest, KeyRangeAndChannelsAreStoredClamped)
{
    // Low and high are what the keyboard stores, the shown pair what its JUCE base class uses.
    // HiKey 200 is stored as 128 but shown as 127. HiKey 3 is raised to 10 without regard to
    // LowKey 50, and the shown range then collapses to 50..50. Text and 1e300 are not clamped like
    // numbers in reach: they give 9 and 127, not the 128 that 200 gives.
    const struct
    {
        const char* object;
        int low, high, shownLow, shownHigh;
    } cases[] = {
        { R"("LowKey": -5, "HiKey": 200)", 0, 128, 0, 127 },
        { R"("HiKey": 4)", 9, 10, 9, 10 },
        { R"("LowKey": 50, "HiKey": 3)", 50, 10, 50, 50 },
        { R"("LowKey": "x", "HiKey": 1e300)", 9, 127, 9, 127 },
    };

    for (const auto& c : cases)
    {
        auto& p = panel (c.object);
        auto* kb = customKeyboardOf (p);
        ASSERT_NE (kb, nullptr);
        EXPECT_EQ (kb->getRangeStart(), c.low) << c.object;
        EXPECT_EQ (kb->getRangeEnd(), c.high) << c.object;
        // The qualified call is needed to reach the base class's range; the plain call above finds
        // the stored one.
        EXPECT_EQ (kb->juce::KeyboardComponentBase::getRangeStart(), c.shownLow) << c.object;
        EXPECT_EQ (kb->juce::KeyboardComponentBase::getRangeEnd(), c.shownHigh) << c.object;

        const auto written = p.toDynamicObject();
        // The expected value is also the fallback, so a property left out for being at its default
        // passes; a different written value fails.
        EXPECT_EQ (written.getProperty ("LowKey", c.low), juce::var (c.low)) << c.object;
        EXPECT_EQ (written.getProperty ("HiKey", c.high), juce::var (c.high)) << c.object;
    }

    auto& channels = panel (R"("MPEStartChannel": 10, "MPEEndChannel": 4, "MidiChannel": 40)");
    // An end channel below the start is raised to it: 10 and 4 give 10 and 10. MIDI channel 40 is
    // cut to 16.
    EXPECT_EQ (channels.getMPEChannelRange(), juce::Range<int> (10, 10));
    EXPECT_EQ (channels.getKeyboard()->getMidiChannel(), 16);
}

TEST_F (MidiKeyboardPanelTest, DefaultsWriteOnlyTheSinglePrecisionRatio)
{
    auto& p = panel ("");
    // Adding or removing a defaultable property has to be matched here.
    EXPECT_EQ (p.getNumDefaultableProperties(), 21);
    EXPECT_FALSE (p.wantsTitleBar());

    const auto written = p.toDynamicObject();
    auto* object = written.getDynamicObject();
    ASSERT_NE (object, nullptr);

    // The panel's own ids start where those of the general tile content end, so the loop leaves
    // the shared properties out.
    for (int i = FloatingTileContent::numPropertyIds; i < MidiKeyboardPanel::numSpecialPanelIds; ++i)
    {
        const auto id = p.getDefaultablePropertyId (i);

        // Widened to double, 0.7f is about 0.69999999 and unequal to 0.7, so the ratio is written
        // even for an untouched panel. The expected value is widened the same way to match
        // exactly.
        if (id == juce::Identifier ("BlackKeyRatio"))
            EXPECT_EQ ((double) written[id], (double) 0.7f);
        else
            EXPECT_FALSE (object->hasProperty (id)) << id.toString();
    }

    // Changed values come back in order and read again the same.
    auto& changed = panel (R"("KeyWidth": 20, "DisplayOctaveNumber": true, "ToggleMode": true, "MidiChannel": 3,
                               "UseFlatStyle": true, "MPEKeyboard": true, "DefaultAppearance": false, "CustomGraphics": true)");
    const auto again = changed.toDynamicObject();
    EXPECT_EQ ((double) again["KeyWidth"], 20.0);
    EXPECT_EQ (again["DisplayOctaveNumber"], juce::var (true));
    EXPECT_EQ (again["ToggleMode"], juce::var (true));
    EXPECT_EQ (again["MidiChannel"], juce::var (3));
    EXPECT_EQ (again["UseFlatStyle"], juce::var (true));
    EXPECT_EQ (again["MPEKeyboard"], juce::var (true));
    EXPECT_EQ (again["DefaultAppearance"], juce::var (false));
    EXPECT_FALSE (again.getDynamicObject()->hasProperty ("CustomGraphics")); // no key images: switched off again
    // Not set above, so it is still at its default and is left out.
    EXPECT_FALSE (again.getDynamicObject()->hasProperty ("UseVectorGraphics"));
}

TEST_F (MidiKeyboardPanelTest, LayoutWithAndWithoutTheDefaultAppearance)
{
    auto& p = panel ("", 1200, 100);
    EXPECT_EQ (p.getFixedHeight(), 72);
    // The keyboard is 868 wide and centred: (1200 - 868) / 2 = 166. Its height is the fixed 72,
    // not the panel's 100.
    EXPECT_EQ (p.keyboardComponent()->getBounds(), juce::Rectangle<int> (166, 0, 868, 72));

    auto& narrow = panel ("", 500, 100);
    // Narrower than 868, the panel gives the keyboard its full width from x = 0.
    EXPECT_EQ (narrow.keyboardComponent()->getBounds(), juce::Rectangle<int> (0, 0, 500, 72));

    auto& whole = panel (R"("DefaultAppearance": false)", 1200, 100);
    // Without the default appearance no height is fixed (0), and the keyboard fills the whole
    // panel.
    EXPECT_EQ (whole.getFixedHeight(), 0);
    EXPECT_EQ (whole.keyboardComponent()->getBounds(), juce::Rectangle<int> (0, 0, 1200, 100));
}

TEST_F (MidiKeyboardPanelTest, ColoursReachTheKeyboard)
{
    // A transparent background hides the key separators and the shadow.
    auto& clear = panel (R"("ColourData": {"bgColour": "0"})");
    auto* c = clear.keyboardComponent();
    EXPECT_TRUE (c->findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId).isTransparent());
    EXPECT_TRUE (c->findColour (juce::MidiKeyboardComponent::shadowColourId).isTransparent());

    auto& opaque = panel ("");
    EXPECT_FALSE (opaque.keyboardComponent()->findColour (juce::MidiKeyboardComponent::shadowColourId).isTransparent());

    // The flat style takes the four panel colours.
    auto& flat = panel (R"("UseFlatStyle": true, "ColourData": {"bgColour": "ff112233", "itemColour1": "ff445566",
                            "itemColour2": "ff778899", "itemColour3": "ffaabbcc"})");
    auto* laf = dynamic_cast<CustomKeyboardLookAndFeelBase*> (&flat.keyboardComponent()->getLookAndFeel());
    ASSERT_NE (laf, nullptr);
    EXPECT_TRUE (laf->useFlatStyle);
    // Four distinct colours, so two swapped assignments would show: background to white keys, item
    // 1 to the overlay, item 2 to black keys, item 3 to pressed keys.
    EXPECT_EQ (laf->flatWhiteKeyColour.getARGB(), 0xff112233u);
    EXPECT_EQ (laf->overlayColour.getARGB(), 0xff445566u);
    EXPECT_EQ (laf->flatBlackKeyColour.getARGB(), 0xff778899u);
    EXPECT_EQ (laf->downColour.getARGB(), 0xffaabbccu);
}

TEST_F (MidiKeyboardPanelTest, TheMpeKeyboardNeedsTheRequestAndTheSwitch)
{
    auto& mpe = mc.getMidiControlAutomationHandler().getMPEData();

    // A panel that never read properties keeps its keyboard.
    tile.setContent (json (R"({"Type": "Spacer"})"));
    {
        FloatingTile bare (&mc, nullptr, {});
        MidiKeyboardPanel unread (&bare);
        mpe.setEnabled (true);
        // Nothing is expected to change, so there is no condition to wait for; a fixed time lets a
        // pending notification arrive before the check.
        pumpFor (50);
        EXPECT_FALSE (unread.getKeyboard()->isMPEKeyboard());
        mpe.setEnabled (false);
        pumpFor (50);
    }

    // Asked for while MPE is off: the plain keyboard.
    auto& p = panel (R"("MPEKeyboard": true, "MPEStartChannel": 3, "MPEEndChannel": 9, "LowKey": 48,
                        "ColourData": {"itemColour3": "ff0000ff"})");
    EXPECT_FALSE (p.getKeyboard()->isMPEKeyboard());

    // Switched on from another thread: the panel swaps on the message thread.
    std::thread other ([&] { mpe.setEnabled (true); });
    // The join ends just the switching. The swap still needs the message loop, which waitForKind
    // runs.
    other.join();
    ASSERT_TRUE (waitForKind (p, true)) << "waited for the MPE keyboard";

    auto* kb = dynamic_cast<MPEKeyboard*> (p.getKeyboard());
    ASSERT_NE (kb, nullptr);
    // Channels, low key and colour were read while the plain keyboard was showing; the panel has
    // to keep them for the keyboard it makes later.
    EXPECT_EQ (kb->getChannelRange(), juce::Range<int> (3, 9));
    EXPECT_EQ (kb->getRangeStart(), 48);
    EXPECT_EQ (kb->findColour (MPEKeyboard::trackColour).getARGB(), 0xff0000ffu);
    // The MPE keyboard takes the whole panel, not the centred 868 pixels.
    EXPECT_EQ (p.keyboardComponent()->getBounds(), p.getLocalBounds());
    EXPECT_EQ (p.keyboardComponent()->getParentComponent(), &p);

    std::thread off ([&] { mpe.setEnabled (false); });
    off.join();
    ASSERT_TRUE (waitForKind (p, false)) << "waited for the plain keyboard";
    // The size of the panel has not changed since, so the swap itself must lay out the new
    // keyboard.
    EXPECT_EQ (p.keyboardComponent()->getBounds(), juce::Rectangle<int> (166, 0, 868, 72));
}

TEST_F (MidiKeyboardPanelTest, SnapshotsOfTheShadedAndFlatKeyboardWithHeldNotes)
{
    auto& state = mc.getKeyboardState();
    state.noteOn (1, 60, 1.0f);
    state.noteOn (1, 64, 1.0f);

    for (const auto& [object, name] : { std::pair { "", "keyboard-panel-shaded" },
                                        std::pair { R"("UseFlatStyle": true)", "keyboard-panel-flat" } })
    {
        // At a width of 868 the keyboard fills the panel without side margins.
        auto& p = panel (object, 868, 72);
        // Scrolls so that the held keys 60 and 64 are in view.
        p.getKeyboard()->setLowestKey (48);
        const auto image = p.createComponentSnapshot (p.getLocalBounds());
        EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                          testHome().getChildFile ("floating-renders"), name),
                   juce::String());
    }

    state.noteOff (1, 60, 0.0f);
    state.noteOff (1, 64, 0.0f);
}

// The host's notes reach the keyboard state's note states at the next tick,
// without joining the engine's queue, and light the keys.
TEST (MidiKeyboardPanelHost, HostNotesLightTheKeysAtTheNextTick)
{
    auto processor = createProcessorWithoutInterface();
    processor->prepareToPlay (44100.0, 512);
    auto& state = processor->getKeyboardState();
    // Empties the queue first, so that the counts of 0 below speak for the host's notes alone.
    state.clearQueuedMessages();

    FloatingTile tile (processor.get(), nullptr, {});
    tile.setContent (json (R"({"Type": "Keyboard"})"));
    auto* panel = dynamic_cast<MidiKeyboardPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    panel->setBounds (0, 0, 868, 72);
    panel->getKeyboard()->setLowestKey (48);
    // Taken before the note arrives, for the pixel comparison below.
    const auto before = panel->createComponentSnapshot (panel->getLocalBounds());

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 20), 0);
    processor->processBlock (audio, midi);

    // Two events went in but one is pending: the controller event is not kept for the display.
    EXPECT_EQ (state.getNumPendingHostMessages(), 1);
    EXPECT_FALSE (state.isNoteOn (1, 60));
    // No message loop runs here, so the test makes the tick's call itself.
    state.showHostMessages();
    EXPECT_TRUE (state.isNoteOn (1, 60));
    EXPECT_EQ (state.getNumQueuedMessages(), 0);

    auto* kb = dynamic_cast<CustomKeyboard*> (panel->getKeyboard());
    ASSERT_NE (kb, nullptr);
    // The key's rectangle is relative to the keyboard; adding the keyboard's position gives the
    // point in the panel's snapshot.
    const auto at = kb->getRectangleForKey (60).getCentre().toInt() + kb->getPosition();
    EXPECT_NE (panel->createComponentSnapshot (panel->getLocalBounds()).getPixelAt (at.x, at.y), before.getPixelAt (at.x, at.y));

    // Drops what the buffer held, so the old note-on cannot be sent again along with the note-off.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    audio.clear();
    processor->processBlock (audio, midi);
    state.showHostMessages();
    EXPECT_FALSE (state.isNoteOn (1, 60));
    EXPECT_EQ (state.getNumQueuedMessages(), 0);
}

} // namespace
} // namespace vantor::test
