// Script-drawn on-screen keyboards and MIDI file drop areas.
//
// The keyboard draws through its own script-drawn look-and-feel:
// "drawWhiteNote" and "drawBlackNote" get the key's area, note, hover and
// down states and the keyboard state's key colour (0 where none is set, also
// for note 127, which the state keeps none for); without a function the
// background draws the two side shadows, nothing in the flat style; a paint
// that finds the script side busy replays each key's own last drawing, and
// without any script object the keyboard draws as the plain keyboard
// look-and-feel. The drop area is always drawn by the global object's
// "drawMidiDropper", whatever look-and-feel it has, with its hover, sequence
// and drag-out states. A
// two-octave keyboard whose black keys a script colours is compared with a
// stored PNG (per channel within 8, at most 0.5 % of the pixels outside).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "core/tree/midi/MidiProcessorChain.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/midi/MidiPlayer.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "ui/keyboard/CustomKeyboard.h"
#include "ui/views/midi/MidiFileDragAndDropper.h"

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/HeldFileDragDialogs.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptedLookAndFeel;

// Every key's last object is kept in keys["n" + note].
const juce::String keyboardScript = juce::String (lafRecordingPrelude) + R"(
var keys = {};

laf.registerFunction("drawKeyboardBackground", function(g, obj)
{
    count("drawKeyboardBackground", obj);
    g.fillAll(0xFF102030);
});

laf.registerFunction("drawWhiteNote", function(g, obj)
{
    keys["n" + obj.noteNumber] = obj;
    count("drawWhiteNote", obj);
    g.setColour(0xFFEEEEEE);
    g.fillRect(obj.area);
});

laf.registerFunction("drawBlackNote", function(g, obj)
{
    keys["n" + obj.noteNumber] = obj;
    count("drawBlackNote", obj);
    g.setColour(obj.keyColour != 0 ? obj.keyColour : 0xFF0000FF);
    g.fillRect(obj.area);
});
)";

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false);
}

// Two octaves from note 48 at 20 pixels a white key.
struct TwoOctaves
{
    explicit TwoOctaves (MainController& mc) : keyboard (&mc)
    {
        keyboard.setRange (48, 71);
        keyboard.setKeyWidth (20.0f);
        keyboard.setLowestKey (48);
        keyboard.setSize (280, 80);
    }

    juce::Image snapshot() { return keyboard.createComponentSnapshot (keyboard.getLocalBounds(), true, 1.0f); }

    ScriptedLookAndFeel::Laf& laf() { return dynamic_cast<ScriptedLookAndFeel::Laf&> (keyboard.getLookAndFeel()); }

    CustomKeyboard keyboard;
};

TEST (KeyboardCallbacks, TheKeysGetTheirAreaNoteStatesAndKeyColour)
{
    ScriptedLookAndFeelFixture f (keyboardScript);
    ASSERT_NE (f.object(), nullptr);

    auto& state = f.mc.getKeyboardState();
    state.setColourForSingleKey (61, juce::Colour (0xffff0000));
    state.noteOn (1, 63, 1.0f);

    TwoOctaves k (f.mc);
    k.keyboard.setComponentID ("keys");
    // Low on the white key, below the black keys (JUCE finds keys only on
    // a keyboard that shows).
    k.keyboard.addToDesktop (0);
    k.keyboard.setVisible (true);
    const auto r65 = k.keyboard.getRectangleForKey (65);
    const juce::Point<float> hovered (r65.getCentreX(), r65.getBottom() - 4.0f);
    k.keyboard.mouseMove (mouseAt (k.keyboard, hovered));
    const auto image = k.snapshot();

    EXPECT_EQ (f.numCalls ("drawWhiteNote"), 14);
    EXPECT_EQ (f.numCalls ("drawBlackNote"), 10);

    const auto key = [&] (int note) { return f.eval ("keys.n" + juce::String (note)); };

    // No id, no parent type and no component colours.
    for (const auto note : { 60, 61 })
        EXPECT_EQ (propertyNames (key (note)).joinIntoString (","), "area,noteNumber,hover,down,keyColour") << note;

    EXPECT_EQ ((int) key (60)["noteNumber"], 60);
    EXPECT_EQ (ApiHelpers::getRectangleFromVar (key (60)["area"]), k.keyboard.getRectangleForKey (60).toNearestInt().toFloat());
    EXPECT_EQ ((juce::int64) key (61)["keyColour"], (juce::int64) 0xffff0000);
    EXPECT_EQ ((juce::int64) key (60)["keyColour"], 0) << "a colour never set";
    EXPECT_TRUE ((bool) key (63)["down"]);
    EXPECT_FALSE ((bool) key (61)["down"]);
    EXPECT_TRUE ((bool) key (65)["hover"]);
    EXPECT_FALSE ((bool) key (64)["hover"]);

    // The script's drawing: the coloured black key and the plain one.
    const auto at = [&] (int note) { return k.keyboard.getRectangleForKey (note).toNearestInt().getCentre(); };
    EXPECT_EQ (image.getPixelAt (at (61).x, at (61).y).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (at (66).x, at (66).y).getARGB(), 0xff0000ffu);

    const auto background = f.lastArgument ("drawKeyboardBackground");
    EXPECT_EQ (propertyNames (background).joinIntoString (","), "area");
    EXPECT_EQ (juce::JSON::toString (background["area"], true), "[0.0, 0.0, 280.0, 80.0]");

    state.noteOff (1, 63, 1.0f);
    k.keyboard.removeFromDesktop();
}

// The state keeps colours for notes 0 ... 126: 126 reads its colour, 127 and
// anything outside read 0 (a set colour of 127 is stored nowhere).
TEST (KeyboardCallbacks, KeyColoursOutsideTheStatesNotesAreZero)
{
    ScriptedLookAndFeelFixture f (keyboardScript);
    ASSERT_NE (f.object(), nullptr);

    auto& state = f.mc.getKeyboardState();
    state.setColourForSingleKey (126, juce::Colour (0xff00ff00));
    state.setColourForSingleKey (127, juce::Colour (0xff00ff00));

    TwoOctaves k (f.mc);
    const struct
    {
        int note;
        juce::int64 colour;
    } cases[] = { { 126, 0xff00ff00 }, { 127, 0 }, { 128, 0 }, { -1, 0 }, { 1000, 0 } };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 20, 80, true);
        juce::Graphics g (image);
        k.laf().drawBlackNote (&state, &k.keyboard, c.note, g, 0, 0, 12, 50, false, false, juce::Colours::black);
        EXPECT_EQ ((juce::int64) f.eval ("keys.n" + juce::String (c.note))["keyColour"], c.colour) << c.note;
    }

    juce::Image image (juce::Image::ARGB, 20, 80, true);
    juce::Graphics g (image);
    k.laf().drawWhiteNote (nullptr, &k.keyboard, 60, g, 0, 0, 20, 80, false, false, {}, {});
    EXPECT_EQ ((juce::int64) f.eval ("keys.n60")["keyColour"], 0) << "no state";
}

// Without a function: the shadows 16 pixels in from both sides, nothing in
// the flat style.
TEST (KeyboardCallbacks, WithoutAFunctionTheBackgroundIsTheTwoSideShadowsUnlessFlat)
{
    ScriptedLookAndFeelFixture f { juce::String (lafRecordingPrelude) };
    ASSERT_NE (f.object(), nullptr);

    TwoOctaves k (f.mc);
    const int w = 200, h = 60;

    const auto background = [&]
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        k.laf().drawKeyboardBackground (g, &k.keyboard, w, h);
        return image;
    };

    const auto shaded = background();
    EXPECT_GT (shaded.getPixelAt (0, 30).getAlpha(), 0x60);
    EXPECT_GT (shaded.getPixelAt (w - 1, 30).getAlpha(), 0x60);
    EXPECT_EQ (shaded.getPixelAt (0, 30).getRed(), 0) << "black shadows";
    EXPECT_EQ (shaded.getPixelAt (16, 30).getAlpha(), 0);
    EXPECT_EQ (shaded.getPixelAt (w / 2, 30).getAlpha(), 0);
    EXPECT_EQ (shaded.getPixelAt (w - 17, 30).getAlpha(), 0);

    k.keyboard.setUseVectorGraphics (true, true);
    ASSERT_TRUE (k.keyboard.isUsingFlatStyle());
    const auto flat = background();

    for (const auto x : { 0, 5, w / 2, w - 1 })
        EXPECT_EQ (flat.getPixelAt (x, 30).getAlpha(), 0) << x;

    // The keys fall back to the default drawing as well.
    EXPECT_EQ (f.object()->getNumCachedGraphics(), 0);
}

// A paint that finds the script side busy (a compilation or a script
// callback on another thread) replays what each key drew last: every key
// keeps its own recording, so the keyboard looks as it did.
TEST (KeyboardCallbacksThreads, WhileTheScriptSideIsBusyEveryKeyReplaysItsOwnDrawing)
{
    ScriptedLookAndFeelFixture f (keyboardScript);
    ASSERT_NE (f.object(), nullptr);

    TwoOctaves k (f.mc);
    const auto drawn = k.snapshot();
    const auto calls = f.numCalls ("drawWhiteNote");
    ASSERT_EQ (calls, 14);

    std::atomic<bool> held { false }, release { false };
    std::thread writer ([&]
    {
        const SpinReadWriteLock::ScopedWrite sw (f.mc.getJavascriptThreadPool().getCompilationLock());
        held = true;

        for (int i = 0; i < 5000 && ! release; ++i)
            juce::Thread::sleep (1);
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (! held && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    const bool wasHeld = held;
    const auto replayed = wasHeld ? k.snapshot() : juce::Image();
    release = true;
    writer.join();

    ASSERT_TRUE (wasHeld) << "waited for the other thread to hold the compilation lock";
    EXPECT_EQ (f.numCalls ("drawWhiteNote"), calls) << "no script call while the lock is held";
    EXPECT_TRUE (sameImages (replayed, drawn)) << "each key replays its own drawing";
}

// Without any script look-and-feel the keyboard draws as with the plain
// keyboard look-and-feel, shaded and flat.
TEST (KeyboardCallbacks, WithoutAScriptObjectTheKeyboardDrawsAsThePlainLookAndFeel)
{
    TestMainController mc;
    ASSERT_EQ (mc.getScriptLookAndFeel(), nullptr);

    for (const auto flat : { false, true })
    {
        TwoOctaves k (mc);
        k.keyboard.setUseVectorGraphics (true, flat);
        mc.getKeyboardState().setColourForSingleKey (61, juce::Colour (0xffff0000));
        const auto own = k.snapshot();

        CustomKeyboardLookAndFeel plain;
        plain.useFlatStyle = flat;
        k.keyboard.setLookAndFeel (&plain);
        const auto withPlain = k.snapshot();
        k.keyboard.setLookAndFeel (nullptr);

        EXPECT_TRUE (sameImages (own, withPlain)) << (flat ? "flat" : "shaded");
    }

    mc.getKeyboardState().setColourForSingleKey (61, juce::Colour (0u));
}

TEST (KeyboardCallbacks, ATwoOctaveKeyboardWithScriptColouredBlackKeysMatchesItsSnapshot)
{
    ScriptedLookAndFeelFixture f (juce::String (lafRecordingPrelude) + R"(
var colours = [0, 0xFFE04040, 0, 0xFFE0A040, 0, 0, 0xFF40C060, 0, 0xFF40A0E0, 0, 0xFF8060E0, 0];

laf.registerFunction("drawBlackNote", function(g, obj)
{
    var a = obj.area;
    g.setColour(obj.keyColour != 0 ? obj.keyColour : colours[obj.noteNumber % 12]);
    g.fillRoundedRectangle([a[0] + 1, a[1], a[2] - 2, a[3] - 2], 3.0);

    if (obj.down)
    {
        g.setColour(0x80FFFFFF);
        g.fillRect([a[0] + 3, a[3] - 12, a[2] - 6, 6]);
    }
});
)");
    ASSERT_NE (f.object(), nullptr);

    auto& state = f.mc.getKeyboardState();
    state.setColourForSingleKey (66, juce::Colour (0xffffffff));
    state.noteOn (1, 68, 1.0f);

    TwoOctaves k (f.mc);
    const auto image = k.snapshot().convertedToFormat (juce::Image::ARGB);
    state.noteOff (1, 68, 1.0f);

    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/graphics/images"),
                                      testHome().getChildFile ("laf-renders"), "script-drawn-keyboard"),
               juce::String());
}

//==============================================================================
// A sine generator whose MIDI chain holds a player, on the fixture's
// controller, and a drop area on the player.
struct DropperRig
{
    explicit DropperRig (MainController& mc)
    {
        sine = new SineSynth (&mc, "Sine", 8);
        mc.getRootChain()->getHandler()->add (sine, nullptr);
        player = new MidiPlayer (&mc, "Player");
        player->setOwnerSynth (sine);
        sine->getMidiProcessorChain()->getHandler()->add (player, nullptr);

        dropper = std::make_unique<MidiFileDragAndDropper> (player);
        dropper->setComponentID ("drop");
        dropper->setSize (200, 40);
    }

    ~DropperRig()
    {
        dropper = nullptr;
        sine->getMainController()->getRootChain()->getHandler()->remove (sine);
        pumpFor (20);
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 200, 40, true);
        juce::Graphics g (image);
        dropper->paintEntireComponent (g, true);
        return image;
    }

    // Loads an empty one-track sequence; the drop area hears of it at the
    // updater's next tick.
    bool loadSequence()
    {
        VantorMidiSequence::Ptr s (new VantorMidiSequence());
        s->setId ("Seq");
        s->createEmptyTrack();
        s->setLengthInQuarters (4.0);
        player->addSequence (s, true);
        return pumpUntil ([this] { return dropper->isActive(); }, 2000);
    }

    SineSynth* sine = nullptr;
    MidiPlayer* player = nullptr;
    std::unique_ptr<MidiFileDragAndDropper> dropper;
};

const juce::String dropperScript = juce::String (lafRecordingPrelude) + R"(
laf.registerFunction("drawMidiDropper", function(g, obj)
{
    count("drawMidiDropper", obj);
    g.fillAll(0xFF00FF00);
});

var localLaf = Content.createLocalLookAndFeel();
localLaf.registerFunction("drawMidiDropper", function(g, obj)
{
    count("localDropper", obj);
    g.fillAll(0xFFFF0000);
});
)";

TEST (MidiDropperCallback, TheObjectFollowsHoverSequenceAndDragOut)
{
    // A drag out held until the test ends it.
    HeldFileDragDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    ScriptedLookAndFeelFixture f (dropperScript);
    ASSERT_NE (f.object(), nullptr);
    DropperRig r (f.mc);

    const auto image = r.paint();
    EXPECT_EQ (image.getPixelAt (100, 20).getARGB(), 0xff00ff00u) << "the script's drawing";

    auto obj = f.lastArgument ("drawMidiDropper");
    EXPECT_EQ (propertyNames (obj).joinIntoString (","), "id,area,hover,active,externalDrag,bgColour,itemColour,textColour,text");
    EXPECT_EQ (obj["id"].toString(), "drop");
    EXPECT_EQ (juce::JSON::toString (obj["area"], true), "[0.0, 0.0, 200.0, 40.0]");
    EXPECT_EQ (obj["text"].toString(), "Drop MIDI file here");
    EXPECT_FALSE ((bool) obj["hover"]);
    EXPECT_FALSE ((bool) obj["active"]);
    EXPECT_FALSE ((bool) obj["externalDrag"]);
    EXPECT_EQ ((juce::int64) obj["bgColour"], (juce::int64) 0x11000000) << "the drop area's own colours";
    EXPECT_EQ ((juce::int64) obj["textColour"], (juce::int64) 0xffffffff);

    r.dropper->fileDragEnter ({ "x.mid" }, 1, 1);
    r.paint();
    EXPECT_TRUE ((bool) f.lastArgument ("drawMidiDropper")["hover"]);
    r.dropper->fileDragExit ({ "x.mid" });
    r.paint();
    EXPECT_FALSE ((bool) f.lastArgument ("drawMidiDropper")["hover"]);

    ASSERT_TRUE (r.loadSequence()) << "waited for the drop area to hear of the sequence";
    r.paint();
    obj = f.lastArgument ("drawMidiDropper");
    EXPECT_TRUE ((bool) obj["active"]);
    EXPECT_EQ (obj["text"].toString(), "Drop MIDI file or Drag to external target");

    r.dropper->mouseDown (mouseAt (*r.dropper, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_EQ (dialogs.fileDrags.size(), 1);
    r.paint();
    EXPECT_TRUE ((bool) f.lastArgument ("drawMidiDropper")["externalDrag"]);

    std::exchange (dialogs.pendingFileDrag, nullptr)();
    r.paint();
    EXPECT_FALSE ((bool) f.lastArgument ("drawMidiDropper")["externalDrag"]);
    EXPECT_EQ (f.numCalls ("localDropper"), 0);
}

TEST (MidiDropperCallback, ALocalLookAndFeelStillGivesTheDropAreaToTheGlobalObject)
{
    ScriptedLookAndFeelFixture f (dropperScript);
    ASSERT_NE (f.object(), nullptr);
    auto* local = dynamic_cast<ScriptedLookAndFeel*> (f.eval ("localLaf").getObject());
    ASSERT_NE (local, nullptr);

    DropperRig r (f.mc);
    ScriptedLookAndFeel::LocalLaf localLaf (local);
    r.dropper->setLookAndFeel (&localLaf);
    const auto image = r.paint();
    r.dropper->setLookAndFeel (nullptr);

    EXPECT_EQ (f.numCalls ("drawMidiDropper"), 1);
    EXPECT_EQ (f.numCalls ("localDropper"), 0);
    EXPECT_EQ (image.getPixelAt (100, 20).getARGB(), 0xff00ff00u);
}

TEST (MidiDropperCallback, WithoutAGlobalObjectTheDefaultDrawsEvenUnderALocalOne)
{
    ScriptedLookAndFeelFixture f (R"(
var calls = 0;
var localLaf = Content.createLocalLookAndFeel();
localLaf.registerFunction("drawMidiDropper", function(g, obj) { calls++; g.fillAll(0xFFFF0000); });
)");
    ASSERT_EQ (f.object(), nullptr);
    auto* local = dynamic_cast<ScriptedLookAndFeel*> (f.eval ("localLaf").getObject());
    ASSERT_NE (local, nullptr);

    DropperRig r (f.mc);
    r.dropper->setColour (MidiFileDragAndDropper::bgColour, juce::Colour (0xff0000ff));
    ScriptedLookAndFeel::LocalLaf localLaf (local);
    r.dropper->setLookAndFeel (&localLaf);
    const auto image = r.paint();
    r.dropper->setLookAndFeel (nullptr);

    juce::Image expected (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (expected);
        MidiFileDragAndDropper::LookAndFeelMethods engine;
        engine.drawMidiDropper (g, { 0.0f, 0.0f, 200.0f, 40.0f }, r.dropper->getText(), *r.dropper);
    }

    EXPECT_EQ ((int) f.eval ("calls"), 0);
    EXPECT_TRUE (sameImages (image, expected));
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff0000ffu) << "the default's background";
}

} // namespace
} // namespace vantor::test
