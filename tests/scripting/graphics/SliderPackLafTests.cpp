// The slider-pack editor drawn by a script look-and-feel: the four
// callbacks' argument objects in order, the script's drawing in place of the
// pack's, a pack whose data went, and the linear-slider object of a bar
// inside a pack.

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"

#include "ui/editors/SliderPack.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{
// Checks what a slider pack hands to script functions by painting it off screen and reading back
// what those functions recorded. The functions in packScript pass their argument objects to the
// prelude's count(), and the fixture compiles the script and returns the last object recorded
// under a function's name. PackOnLaf builds a small pack on the fixture's look-and-feel. Tests set
// its state or call its mouse handlers directly, then take a snapshot, which paints at once and so
// runs the callbacks. Each test declares the fixture before the pack, so the pack is destroyed
// first.
const juce::String packScript = juce::String (lafRecordingPrelude) + R"(
laf.registerFunction("drawSliderPackBackground", function(g, obj) { count("drawSliderPackBackground", obj); g.fillAll(0xFF0000FF); });
laf.registerFunction("drawSliderPackFlashOverlay", function(g, obj) { count("drawSliderPackFlashOverlay", obj); g.setColour(0xFFFF0000); g.fillRect(obj.area); });
laf.registerFunction("drawSliderPackRightClickLine", function(g, obj) { count("drawSliderPackRightClickLine", obj); });
laf.registerFunction("drawSliderPackTextPopup", function(g, obj) { count("drawSliderPackTextPopup", obj); });
)";

// The size makes positions easy to work out: 160 pixels over eight bars is a step of 20, of which
// a bar covers 19. Bar n starts at x = n * 20, and x 19 lies in the gap after bar 0.
struct PackOnLaf
{
    // Null leaves the pack on the look-and-feel it has by itself, which gives a drawing to compare
    // with. Each bar starts at 0.5, so another value in an argument object comes from the test's
    // own mouse event.
    explicit PackOnLaf (juce::LookAndFeel* laf)
    {
        data->setNumSliders (8);

        for (int i = 0; i < 8; ++i)
            data->setValue (i, 0.5f, juce::dontSendNotification);

        pack = std::make_unique<SliderPack> (data.get());
        pack->setName ("Steps");
        pack->setSize (160, 100);

        if (laf != nullptr)
            pack->setSpecialLookAndFeel (laf, false);
    }

    // Builds a single click that was not dragged, with the same point and time for the event and
    // for its mouse-down. A drag event made here therefore carries its own position as the
    // mouse-down position, not that of the earlier press.
    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, pack.get(),
                                 pack.get(), now, at, now, 1, false);
    }

    // Scale 1 keeps image pixels equal to component coordinates, so the tests can look up bars by
    // their x position.
    juce::Image snapshot() { return pack->createComponentSnapshot (pack->getLocalBounds(), true, 1.0f); }

    // Declared before the pack, so it is destroyed after it. The pack does not keep the data
    // alive: once this reference is dropped, getData() gives null.
    SliderPackData::Ptr data { new SliderPackData() };
    std::unique_ptr<SliderPack> pack;
};

// The first names of an argument object (the call adds the component's own
// properties after them).
juce::String firstNames (const juce::var& object, int count)
{
    // An object with fewer than count names gives a shorter string, so a missing property fails
    // the comparison instead of going unnoticed.
    auto names = propertyNames (object);
    names.removeRange (count, names.size());
    return names.joinIntoString (",");
}

bool has (const juce::var& object, const char* name)
{
    // Asks for the property itself, because reading a missing one gives a void value that converts
    // to 0 and looks like a real zero.
    auto* d = object.getDynamicObject();
    return d != nullptr && d->hasProperty (name);
}
} // namespace

TEST (SliderPackCallbacks, TheFourCallbacksGetTheirPropertiesInOrder)
{
    ScriptedLookAndFeelFixture f (packScript);
    PackOnLaf p (&f.laf);
    // Set to something other than the name, so the check of "id" can tell which of the two was
    // used.
    p.pack->setComponentID ("SomeId");
    p.pack->setColour (juce::Slider::trackColourId, juce::Colour (0xFF112233));
    p.data->setDisplayedIndex (5);

    // A flashing bar, a drag with the value text.
    p.pack->displayedIndexChanged (p.data.get(), 5);
    // x 25 falls on bar 1 (20 to 38) and y 30 of 100 sets it to 1 - 0.3 = 0.7. The press moves the
    // displayed index from 5 to 1 while bar 5 still flashes, so one snapshot yields the
    // background, the flash and the text popup with different indices.
    p.pack->mouseDown (p.event ({ 25.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier));
    p.snapshot();

    const auto bg = f.lastArgument ("drawSliderPackBackground");
    EXPECT_EQ (firstNames (bg, 8), "id,bgColour,itemColour,itemColour2,textColour,numSliders,displayIndex,area");
    EXPECT_EQ (bg["id"].toString(), "Steps") << "the name, not the component ID";
    // Compared as 64-bit integers because opaque ARGB colours such as 0xFF112233 do not fit in a
    // signed 32-bit int.
    EXPECT_EQ ((juce::int64) bg["bgColour"], (juce::int64) 0x22000000);
    EXPECT_EQ ((juce::int64) bg["itemColour"], (juce::int64) 0x99FFFFFF);
    EXPECT_EQ ((juce::int64) bg["itemColour2"], (juce::int64) 0x33FFFFFF);
    EXPECT_EQ ((juce::int64) bg["textColour"], (juce::int64) 0xFF112233);
    EXPECT_EQ ((int) bg["numSliders"], 8);
    EXPECT_EQ ((int) bg["displayIndex"], 1) << "the index the mouse-down displayed last";
    EXPECT_EQ (juce::JSON::toString (bg["area"], true), "[0.0, 0.0, 160.0, 100.0]");

    const auto flash = f.lastArgument ("drawSliderPackFlashOverlay");
    EXPECT_EQ (firstNames (flash, 10), "id,bgColour,itemColour,itemColour2,textColour,numSliders,displayIndex,value,intensity,area");
    // The flash keeps the index of the bar that started it, although the background already
    // reports 1. Its area follows from that index: 5 * 20 = 100, 19 wide.
    EXPECT_EQ ((int) flash["displayIndex"], 5);
    EXPECT_DOUBLE_EQ ((double) flash["value"], 0.5);
    // Needs a tolerance because 0.4 held as a float is not the double 0.4.
    EXPECT_NEAR ((double) flash["intensity"], 0.4, 1.0e-6);
    EXPECT_EQ (juce::JSON::toString (flash["area"], true), "[100.0, 0.0, 19.0, 100.0]") << "from y 0 over the pack's height";

    const auto text = f.lastArgument ("drawSliderPackTextPopup");
    EXPECT_EQ (firstNames (text, 9), "id,bgColour,itemColour,itemColour2,textColour,index,value,area,text");
    EXPECT_EQ ((int) text["index"], 1);
    // Passes only for the double 0.7. The float 0.7f widened to double is about 0.69999999 and
    // would fail.
    EXPECT_DOUBLE_EQ ((double) text["value"], 0.7);
    EXPECT_EQ (text["text"].toString(), " #1: 0.70 ");

    // Ends the left-button drag before the right-button one starts.
    p.pack->mouseUp (p.event ({ 25.0f, 30.0f }, {}));
    p.pack->mouseDown (p.event ({ 10.0f, 90.0f }, juce::ModifierKeys::rightButtonModifier));
    p.pack->mouseDrag (p.event ({ 150.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    p.snapshot();

    const auto line = f.lastArgument ("drawSliderPackRightClickLine");
    EXPECT_EQ (firstNames (line, 9), "id,bgColour,itemColour,itemColour2,textColour,x1,x2,y1,y2");
    EXPECT_FALSE (has (line, "area"));
    // The line starts at the point of the mouse-down, which the pack has to remember itself, since
    // the drag event names (150, 20) as its own mouse-down position. The properties run x1, x2,
    // y1, y2, not point by point.
    EXPECT_DOUBLE_EQ ((double) line["x1"], 10.0);
    EXPECT_DOUBLE_EQ ((double) line["x2"], 150.0);
    EXPECT_DOUBLE_EQ ((double) line["y1"], 90.0);
    EXPECT_DOUBLE_EQ ((double) line["y2"], 20.0);

    // A colour id the pack does not set itself gives 0.
    p.pack->removeColour (juce::Slider::trackColourId);
    p.snapshot();
    EXPECT_EQ ((int) f.lastArgument ("drawSliderPackBackground")["textColour"], 0);
}

TEST (SliderPackCallbacks, TheScriptsDrawingReplacesThePacksOwn)
{
    ScriptedLookAndFeelFixture f (packScript);
    PackOnLaf p (&f.laf);
    // Starts the flash on bar 3, without which the snapshot would have no overlay to record or
    // draw.
    p.pack->displayedIndexChanged (p.data.get(), 3);
    const auto image = p.snapshot();

    auto* o = f.object();
    ASSERT_NE (o, nullptr);
    // Recorded drawings are looked up by component and function name together, so the two
    // callbacks of one pack have separate entries.
    EXPECT_NE (o->getCachedGraphics (p.pack.get(), "drawSliderPackBackground"), nullptr) << "the recorded drawing of the pack";
    EXPECT_NE (o->getCachedGraphics (p.pack.get(), "drawSliderPackFlashOverlay"), nullptr);

    // The script's background shows in the gaps between the bars, its
    // flash over bar 3 (x 60 ... 78).
    EXPECT_EQ (image.getPixelAt (19, 50).getARGB(), 0xFF0000FFu);
    EXPECT_EQ (image.getPixelAt (65, 50).getARGB(), 0xFFFF0000u);

    // Without functions the pack's own background shows, as on its own
    // look-and-feel.
    ScriptedLookAndFeelFixture none (lafRecordingPrelude);
    PackOnLaf plain (nullptr);
    PackOnLaf onEmpty (&none.laf);
    const auto own = plain.snapshot().getPixelAt (19, 50);
    EXPECT_EQ (onEmpty.snapshot().getPixelAt (19, 50), own);
    // Makes sure the equality above compares the pack's own background and not the script's blue.
    EXPECT_NE (own.getARGB(), 0xFF0000FFu);
}

TEST (SliderPackCallbacks, APackWhoseDataWentGivesNoIndexAndNoValue)
{
    ScriptedLookAndFeelFixture f (packScript);
    PackOnLaf p (&f.laf);
    p.pack->displayedIndexChanged (p.data.get(), 2);
    // Drops the last reference while the pack lives on. The assertion that follows confirms that
    // the data is really gone before anything is painted.
    p.data = nullptr;
    ASSERT_EQ (p.pack->getData(), nullptr);

    // The flash overlay needs data; the background is drawn anyway.
    p.snapshot();
    EXPECT_EQ ((int) f.lastArgument ("drawSliderPackBackground")["displayIndex"], -1);

    // The hook itself, called for a bar of a pack without data.
    juce::Image image (juce::Image::ARGB, 160, 100, true);
    juce::Graphics g (image);
    // Bar 2 starts at 2 * 20 = 40. Calling the hook directly reaches the lookup of the value
    // without data, which painting skips.
    f.laf.drawSliderPackFlashOverlay (g, *p.pack, 2, { 40, 0, 19, 100 }, 0.4f);
    EXPECT_DOUBLE_EQ ((double) f.lastArgument ("drawSliderPackFlashOverlay")["value"], 0.0);
}

TEST (SliderPackCallbacks, ABarInsideAPackGetsThePacksNameAndColours)
{
    ScriptedLookAndFeelFixture f (juce::String (lafRecordingPrelude)
                                  + "laf.registerFunction(\"drawLinearSlider\", function(g, obj) { count(\"drawLinearSlider\", obj); });\n");
    PackOnLaf p (&f.laf);
    p.pack->setColour (juce::Slider::trackColourId, juce::Colour (0xFF445566));
    p.snapshot();

    const auto bar = f.lastArgument ("drawLinearSlider");
    ASSERT_TRUE (bar.isObject());
    // The bar is a child slider, yet its text and colours come from the pack, including the track
    // colour set on the pack alone.
    EXPECT_EQ (bar["text"].toString(), "Steps");
    EXPECT_EQ ((juce::int64) bar["bgColour"], (juce::int64) 0x22000000);
    EXPECT_EQ ((juce::int64) bar["itemColour1"], (juce::int64) 0x99FFFFFF);
    EXPECT_EQ ((juce::int64) bar["itemColour2"], (juce::int64) 0x33FFFFFF);
    EXPECT_EQ ((juce::int64) bar["textColour"], (juce::int64) 0xFF445566);

    // The corrected properties keep their places.
    auto names = propertyNames (bar);
    // Scripts may walk the properties in order, so a value replaced for a pack has to stay in its
    // place and not move to the end.
    EXPECT_EQ (names.indexOf ("text"), names.indexOf ("enabled") + 1);
    EXPECT_EQ (names.indexOf ("bgColour"), names.indexOf ("hover") + 1);
    EXPECT_EQ ((int) bar["style"], (int) juce::Slider::LinearBarVertical);

    // A slider outside a pack keeps its own.
    juce::Slider loose;
    loose.setName ("Loose");
    // The same look-and-feel and function draw this slider, so only its place outside a pack makes
    // the difference.
    paint (loose, f.laf);
    EXPECT_EQ (f.lastArgument ("drawLinearSlider")["text"].toString(), "Loose");
    EXPECT_EQ ((int) f.lastArgument ("drawLinearSlider")["bgColour"], 0);
}

} // namespace vantor::test
