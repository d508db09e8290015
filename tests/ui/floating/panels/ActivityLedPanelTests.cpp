// The "ActivityLed" panel: its label, circle and stored shape (a Base64
// text from outside, decoded by the checked reader), the properties it
// writes, and the light following MIDI that reaches the engine.

#include "frontend/processor/FrontendProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/sampler/module/MemoryBudget.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/panels/ActivityLedPanel.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::test
{
namespace
{

// Text that does not parse gives a void var and no error, so a slip in a raw string below shows up
// as a missing panel or property.
juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// MemoryBlock's own Base64 form, not the standard one: the byte count in decimal, a dot, then the
// characters. The panel's property has to be written the same way.
juce::String pathText (const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

// A panel read from the object's properties, 100 x 20.
struct LedFixture
{
    // The argument is the inside of a JSON object without braces. The comma goes in only when
    // there is something to follow it, so "" gives just the Type. The text is spliced in raw, so
    // quotes in it must already be valid JSON.
    explicit LedFixture (const juce::String& object, MainController* mc = nullptr) : tile (mc, nullptr, {})
    {
        tile.setContent (json (R"({"Type": "ActivityLed")" + juce::String (object.isEmpty() ? "" : ", ") + object + "}"));
        panel = dynamic_cast<ActivityLedPanel*> (tile.getCurrentFloatingPanel());
        panel->setBounds (0, 0, 100, 20);
    }

    // The snapshot has the panel's own size, so pixel positions equal component positions, and
    // what the panel leaves unpainted stays transparent.
    juce::Image render() { return panel->createComponentSnapshot (panel->getLocalBounds()); }

    FloatingTile tile;
    ActivityLedPanel* panel = nullptr;
};

TEST (ActivityLedPanel, LabelCircleAndShape)
{
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);

    const struct
    {
        const char* name;
        juce::String object;
        bool label, usesPath;
        // The 10 x 10 square comes back as 18 x 18 at (41, 1): centred, since 41 + 9 = 50 and 1 +
        // 9 = 10, and one pixel clear of the top and bottom edges.
        juce::Rectangle<float> pathBounds;
    } cases[] = {
        { "defaults", "", true, false, {} },
        { "empty shape", R"("UseMidiPath": true)", true, true, {} },
        { "shape", R"("UseMidiPath": true, "ShowMidiLabel": false, "Base64MidiPath": ")" + pathText (square) + "\"", false, true,
          { 41.0f, 1.0f, 18.0f, 18.0f } },
    };

    for (const auto& c : cases)
    {
        LedFixture f (c.object);
        ASSERT_NE (f.panel, nullptr);
        EXPECT_EQ (f.panel->isShowingMidiLabel(), c.label) << c.name;
        EXPECT_EQ (f.panel->getMidiLabel(), "MIDI") << c.name;
        EXPECT_EQ (f.panel->isUsingMidiPath(), c.usesPath) << c.name;
        // A square as high as the panel at its right edge: 100 - 20 = 80. The area is the same
        // when a shape is drawn instead.
        EXPECT_EQ (f.panel->getCircleArea(), juce::Rectangle<int> (80, 0, 20, 20)) << c.name;
        EXPECT_EQ (f.panel->getMidiPath().getBounds(), c.pathBounds) << c.name;

        // Off: the circle (or shape) in black over the transparent ground.
        const auto image = f.render();
        const auto circleCentre = image.getPixelAt (90, 10);
        const auto shapeCentre = image.getPixelAt (50, 10);

        // Choosing the shape switches the circle off even when the shape is empty, so the "empty
        // shape" case draws neither.
        if (! c.usesPath)
            EXPECT_EQ (circleCentre, juce::Colours::black) << c.name;
        else
            EXPECT_TRUE (circleCentre.isTransparent()) << c.name;

        if (c.pathBounds.isEmpty())
            EXPECT_TRUE (shapeCentre.isTransparent()) << c.name;
        else
            EXPECT_EQ (shapeCentre, juce::Colours::black) << c.name;

        // The label's text in the same colour at the left.
        bool labelInked = false;
        // Columns 0 to 29 end before the shape (from 41) and the circle (from 80), so ink here can
        // only be the label. Any alpha counts, as the edges of text are blended.
        for (int x = 0; x < 30; ++x)
            for (int y = 0; y < 20; ++y)
                labelInked = labelInked || image.getPixelAt (x, y).getAlpha() > 0;

        EXPECT_EQ (labelInked, c.label) << c.name;
    }
}

TEST (ActivityLedPanel, ForeignShapeTextsLeaveTheShapeEmptyWithinTheLimit)
{
    juce::Path big;
    // A rectangle is stored as a move, three lines and a close, 9 + 27 + 1 = 37 bytes, so 3000 of
    // them make about 111,000 bytes or 148,000 characters.
    for (int i = 0; i < 3000; ++i)
        big.addRectangle ((float) i, 0.0f, 1.0f, 1.0f);

    const auto bigText = pathText (big);
    ASSERT_GT (bigText.length(), 80 * 1024);

    // Points that are not numbers (after a finite first one, which the
    // path's bounds do not show) and a point at infinity.
    const auto storedPath = [] (float x, float y)
    {
        // Written byte by byte so that the last point can be any float. Each marker letter is
        // followed by its coordinates, and the order of the writes is the format.
        juce::MemoryOutputStream out;
        out.writeByte ('z');
        out.writeByte ('m');
        out.writeFloat (0.0f);
        out.writeFloat (0.0f);
        out.writeByte ('l');
        out.writeFloat (10.0f);
        out.writeFloat (10.0f);
        out.writeByte ('l');
        out.writeFloat (x);
        out.writeFloat (y);
        out.writeByte ('c');
        out.writeByte ('e');
        return out.getMemoryBlock().toBase64Encoding();
    };

    const auto nanText = storedPath (std::numeric_limits<float>::quiet_NaN(), 5.0f);
    const auto infiniteText = storedPath (std::numeric_limits<float>::infinity(), 1.0f);

    expectWithinMemoryBudget (24 << 20, [bigText, nanText, infiniteText]() -> juce::String
    {
        // The number before the dot claims a size: four billion bytes with three characters behind
        // it, then a negative one. The literal before "CD" is split because C and D are hex digits
        // and would otherwise join the \xa9 escape.
        for (const auto& text : { juce::String ("4000000000.abc"), juce::String ("-1."), juce::String::fromUTF8 ("12.AB\xc3\xa9" "CD"), bigText,
                                  nanText, infiniteText })
        {
            LedFixture f (R"("UseMidiPath": true, "Base64MidiPath": ")" + text + "\"");

            // Only the first 20 characters are reported, as one of the texts is over 80 KB long.
            if (! f.panel->getMidiPath().isEmpty())
                return "a shape from " + text.substring (0, 20);
        }

        return {};
    });
}

TEST (ActivityLedPanel, OnlyChangedPropertiesAreWritten)
{
    // The defaults are spelled out instead of left out, so what counts for writing is the value
    // and not whether the property was given.
    LedFixture defaults (R"("ShowMidiLabel": true, "MidiLabel": "MIDI", "UseMidiPath": false, "Base64MidiPath": "")");
    auto written = defaults.panel->toDynamicObject();

    for (auto id : { "ShowMidiLabel", "MidiLabel", "UseMidiPath", "Base64MidiPath" })
        EXPECT_FALSE (written.getDynamicObject()->hasProperty (id)) << id;

    LedFixture changed (R"("ShowMidiLabel": false, "MidiLabel": "In", "UseMidiPath": true, "Base64MidiPath": "4.AAAA")");
    written = changed.panel->toDynamicObject();
    EXPECT_EQ (written["ShowMidiLabel"], juce::var (false));
    EXPECT_EQ (written["MidiLabel"], juce::var ("In"));
    EXPECT_EQ (written["UseMidiPath"], juce::var (true));
    EXPECT_EQ (written["Base64MidiPath"], juce::var ("4.AAAA"));
    // The four properties above are part of this total, so adding or dropping a defaultable
    // property changes the number.
    EXPECT_EQ (changed.panel->getNumDefaultableProperties(), 11);
}

TEST (ActivityLedPanel, MidiIntoTheEngineLightsItForOneTick)
{
    auto processor = createProcessorWithoutInterface();
    processor->prepareToPlay (44100.0, 512);
    // Clears activity left from the setup, so that the light below can come only from the note.
    processor->checkAndResetMidiActivity();

    // Declared after the processor and so destroyed before it, as the tile holds a pointer to it.
    LedFixture f ("", processor.get());
    EXPECT_TRUE (f.panel->isTimerRunning());
    EXPECT_EQ (f.panel->getTimerInterval(), 100);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    processor->processBlock (audio, midi);

    // The tick is called directly, so the test neither waits 100 ms nor depends on a running
    // message loop.
    f.panel->timerCallback();
    EXPECT_TRUE (f.panel->isOn());
    EXPECT_EQ (f.render().getPixelAt (90, 10), juce::Colour (0xff008000));

    // Without this the second block would carry the same note again and the light would stay on.
    midi.clear();
    audio.clear();
    processor->processBlock (audio, midi);
    f.panel->timerCallback();
    EXPECT_FALSE (f.panel->isOn());
    EXPECT_EQ (f.render().getPixelAt (90, 10), juce::Colours::black);
}

} // namespace
} // namespace vantor::test
