// Script-drawn matrix peak meters and equaliser handles:
// "drawMatrixPeakMeter" gets its channel arrays (empty ones for no channels
// or no held peaks), the meter's colour ids 0, 2, 1, 3 and "processorId" only
// inside a panel showing a module; "drawFilterDragHandle" gets the 17
// properties with the band's Q, gain and type name. Without the functions
// both draw the engine way, and a script-drawn two-channel meter is compared
// with a stored PNG (per channel within 8, at most 0.5 % of the pixels
// outside).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "modules/effects/filters/CurveEq.h"
#include "modules/generators/BasicGenerators.h"
#include "scripting/objects/ApiHelpers.h"
#include "ui/floating/tiles/FloatingTile.h"

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptedLookAndFeel;

// The meter drawn as one bar per channel from the bottom, its held peak as
// a white line, over a dark background: what the snapshot shows.
const juce::String meterScript = juce::String (lafRecordingPrelude) + R"(
laf.registerFunction("drawMatrixPeakMeter", function(g, obj)
{
    count("drawMatrixPeakMeter", obj);
    g.fillAll(0xFF202830);

    var w = obj.area[2] / obj.numChannels;
    var h = obj.area[3];

    for (i = 0; i < obj.numChannels; i++)
    {
        var v = obj.peaks[i] * h;
        g.setColour(i == 0 ? 0xFF40C070 : 0xFF4080E0);
        g.fillRect([i * w + 2, h - v, w - 4, v]);

        if (obj.maxPeaks.length > i)
        {
            g.setColour(0xFFFFFFFF);
            g.fillRect([i * w + 2, h - obj.maxPeaks[i] * h - 1, w - 4, 2]);
        }
    }
});

laf.registerFunction("drawFilterDragHandle", function(g, obj)
{
    count("drawFilterDragHandle", obj);
    g.setColour(0xFFFF00FF);
    g.fillEllipse(obj.handle);
});
)";

// The tests join an object's property names in order and compare them as one text, so a property
// that is added, dropped or moved shows up. "id," stands first so that the panel test can cut it
// off and reuse the rest.
const juce::String meterProperties = "id,area,numChannels,peaks,maxPeaks,isVertical,segmentSize,paddingSize";
// Kept apart from the properties because "processorId" comes between the two lists when the meter
// sits in a panel.
const juce::String meterColours = "bgColour,itemColour,itemColour2,textColour";

// Calls the look's drawing method directly, with no paint pass. The component supplies size, id
// and colours, so a plain juce::Component will do. The cast is to a reference: a look that lacks
// the meter's methods throws std::bad_cast instead of giving a null pointer.
juce::Image drawMeter (juce::LookAndFeel& laf, juce::Component& meter, const float* peaks, const float* maxPeaks, int numChannels)
{
    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    juce::Graphics g (image);
    // The true and the 1.0 come back to the script as "isVertical" and "paddingSize", which the
    // first test checks.
    dynamic_cast<MatrixPeakMeter::LookAndFeelMethods&> (laf).drawMatrixPeakMeter (g, peaks, maxPeaks, numChannels, true, 0.0f,
                                                                                 1.0f, &meter);
    return image;
}

TEST (MatrixPeakMeterCallback, TheChannelArraysFollowTheChannelCount)
{
    ScriptedLookAndFeelFixture f (meterScript);
    ASSERT_NE (f.object(), nullptr);

    // A component without a parent: no panel stands above it to name a module.
    juce::Component meter;
    meter.setComponentID ("meter");
    meter.setSize (40, 100);

    // Sums of halves, quarters and eighths are exact in a float, so they widen to double without
    // stray digits and can be compared as JSON text. A value such as 0.1f would print a longer
    // number.
    const float peaks[] = { 0.25f, 0.5f, 0.75f };
    const float held[] = { 0.5f, 0.625f, 1.0f };

    struct Case
    {
        int numChannels;
        const float* maxPeaks;
        const char* peaksJson;
        const char* maxPeaksJson;
    };

    // Held peaks are passed with 0 and -2 channels too, so the empty arrays there come from the
    // channel count and not from a null pointer. The script's loop body does not run for either
    // count.
    const Case cases[] = {
        { 3, nullptr, "[0.25, 0.5, 0.75]", "[]" },
        { 3, held, "[0.25, 0.5, 0.75]", "[0.5, 0.625, 1.0]" },
        { 0, held, "[]", "[]" },
        { -2, held, "[]", "[]" },
    };

    for (const auto& c : cases)
    {
        drawMeter (f.laf, meter, peaks, c.maxPeaks, c.numChannels);
        const auto obj = f.lastArgument ("drawMatrixPeakMeter");
        // Tells the two three-channel cases apart in a failure message: "3" and "3 held".
        const auto label = juce::String (c.numChannels) + (c.maxPeaks != nullptr ? " held" : "");

        EXPECT_EQ (propertyNames (obj).joinIntoString (","), meterProperties + "," + meterColours) << label;
        // The count reaches the script as it was passed: -2 stays -2, although both arrays are
        // empty.
        EXPECT_EQ ((int) obj["numChannels"], c.numChannels) << label;
        EXPECT_EQ (juce::JSON::toString (obj["peaks"], true), c.peaksJson) << label;
        EXPECT_EQ (juce::JSON::toString (obj["maxPeaks"], true), c.maxPeaksJson) << label;
        EXPECT_FALSE (obj.hasProperty ("processorId")) << "outside any panel";
        EXPECT_FALSE (obj.hasProperty ("parentType")) << "the meter has none";
    }

    // This is still the call of the last case, with -2 channels. The properties checked here do
    // not depend on the channel count.
    const auto obj = f.lastArgument ("drawMatrixPeakMeter");
    EXPECT_EQ (obj["id"].toString(), "meter");
    EXPECT_EQ (juce::JSON::toString (obj["area"], true), "[0.0, 0.0, 40.0, 100.0]");
    EXPECT_TRUE ((bool) obj["isVertical"]);
    EXPECT_EQ ((double) obj["paddingSize"], 1.0);

    // Colour id 2 is the item colour and id 1 the second; unset ids give 0.
    meter.setColour (MatrixPeakMeter::peakColour, juce::Colour (0xff00ff00));
    meter.setColour (MatrixPeakMeter::trackColour, juce::Colour (0xff0000ff));
    drawMeter (f.laf, meter, peaks, nullptr, 3);
    const auto coloured = f.lastArgument ("drawMatrixPeakMeter");
    // Compared as 64-bit values: 0xff00ff00 is 4278190080, which does not fit a signed 32-bit int.
    EXPECT_EQ ((juce::int64) coloured["itemColour"], (juce::int64) 0xff00ff00);
    EXPECT_EQ ((juce::int64) coloured["itemColour2"], (juce::int64) 0xff0000ff);
    EXPECT_EQ ((juce::int64) coloured["bgColour"], 0);
    EXPECT_EQ ((juce::int64) coloured["textColour"], 0);
}

TEST (MatrixPeakMeterCallback, WithoutTheFunctionTheEngineDrawingIsUsed)
{
    // The prelude alone, without the functions meterScript registers. The braces matter: with
    // round brackets this line would declare a function named f instead of making a fixture.
    ScriptedLookAndFeelFixture f { juce::String (lafRecordingPrelude) };
    ASSERT_NE (f.object(), nullptr);

    juce::Component meter;
    meter.setSize (20, 100);
    const float peaks[] = { 0.5f, 0.25f };
    const float held[] = { 0.75f, 0.5f };

    // The expected picture comes from the plain engine class. Its image size and arguments have to
    // stay equal to those drawMeter uses for this meter, or the comparison means nothing.
    MatrixPeakMeter::LookAndFeelMethods engine;
    juce::Image expected (juce::Image::ARGB, 20, 100, true);
    {
        juce::Graphics g (expected);
        engine.drawMatrixPeakMeter (g, peaks, held, 2, true, 0.0f, 1.0f, &meter);
    }

    EXPECT_TRUE (sameImages (drawMeter (f.laf, meter, peaks, held, 2), expected));
    // Two blank images would also be equal, so one pixel shows that the engine did draw.
    EXPECT_EQ (expected.getPixelAt (5, 98).getARGB(), 0xff90ffb1u) << "the engine's value colour at the bottom";
    EXPECT_EQ (f.object()->getNumCachedGraphics(), 0) << "no script call recorded anything";
}

// The "MatrixPeakMeter" panel of a floating tile showing "Sine": its meter
// names the module, and the script's drawing is what the tile shows.
TEST (MatrixPeakMeterCallback, InsideAPanelShowingAModuleTheObjectNamesItAndTheSnapshotMatches)
{
    ScriptedLookAndFeelFixture f (meterScript);
    ASSERT_NE (f.object(), nullptr);

    // The tile's JSON refers to the module by the name "Sine", so the module joins the chain
    // before the tile is made.
    auto* sine = new SineSynth (&f.mc, "Sine", 8);
    f.mc.getRootChain()->getHandler()->add (sine, nullptr);

    {
        FloatingTile tile (&f.mc, nullptr,
                           juce::JSON::parse (R"({"Type": "MatrixPeakMeter", "ProcessorId": "Sine", "UseSourceChannels": true})"));
        // Set on the tile and not on the meter: JUCE components without a look of their own take
        // their parent's.
        tile.setLookAndFeel (&f.laf);
        tile.setSize (60, 120);

        // The meter reads the matrix only while it shows.
        tile.addToDesktop (0);
        tile.setVisible (true);
        auto* panel = dynamic_cast<MatrixPeakMeter*> (tile.getCurrentFloatingPanel());
        ASSERT_NE (panel, nullptr);
        auto* meter = panel->getMeter();
        ASSERT_NE (meter, nullptr);

        // Peaks as the audio thread leaves them: a held peak above each.
        std::vector<float> values (16, 0.0f);
        // Two rounds feed channel 0 with 0.9 and then 0.6, so its bar ends below the peak it
        // reached before. The timer callback is called by hand after each update, which keeps the
        // result independent of message loop timing.
        values[0] = 0.9f;
        sine->getMatrix().updatePeakValues (values.data(), true);
        meter->timerCallback();
        values[0] = 0.6f;
        values[1] = 0.35f;
        sine->getMatrix().updatePeakValues (values.data(), true);
        meter->timerCallback();
        ASSERT_EQ (meter->getNumChannels(), 2);

        const auto image = meter->createComponentSnapshot (meter->getLocalBounds(), true, 1.0f);

        // The snapshot paints the meter before it returns, so the last recorded call belongs to
        // this picture.
        const auto obj = f.lastArgument ("drawMatrixPeakMeter");
        EXPECT_EQ (obj["processorId"].toString(), "Sine");
        // The panel's meter has no id of its own (nor has the tile).
        EXPECT_TRUE (propertyNames (obj).joinIntoString (",").startsWith (
            meterProperties.fromFirstOccurrenceOf ("id,", false, false) + ",processorId," + meterColours))
            << propertyNames (obj).joinIntoString (",");
        EXPECT_EQ (obj["maxPeaks"].size(), 2);

        // An empty text means the picture matches. JUCE gives an RGB snapshot for an opaque
        // component, hence the conversion to one fixed format first.
        EXPECT_EQ (checkAgainstReference (image.convertedToFormat (juce::Image::ARGB),
                                          juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/graphics/images"),
                                          testHome().getChildFile ("laf-renders"), "script-drawn-matrix-peak-meter"),
                   juce::String());

        tile.setLookAndFeel (nullptr);
    }

    // Removed after the scope above has closed, so the tile showing the module is gone by then.
    f.mc.getRootChain()->getHandler()->remove (sine);
}

//==============================================================================
TEST (FilterDragHandleCallback, TheObjectHoldsTheBandsStateInOrder)
{
    ScriptedLookAndFeelFixture f (meterScript);
    ASSERT_NE (f.object(), nullptr);

    auto eq = std::make_unique<CurveEq> (&f.mc, "EQ");
    eq->prepareToPlay (44100.0, 512);
    // The gain is given as a factor here: 10^(6/20) is about 1.995, which is +6 dB, and 1.0 for
    // the next band is 0 dB. The Gain attribute set below takes decibels.
    eq->addFilterBand (1000.0, std::pow (10.0, 6.0 / 20.0));
    eq->addFilterBand (5000.0, 1.0);
    // A band's attributes start at its index times BandOffset, so one BandOffset addresses the
    // second band, the one at 5000 Hz. The first band keeps its values.
    eq->setAttribute (CurveEq::BandOffset + CurveEq::Q, 2.5f, dispatch::dontSendNotification);
    eq->setAttribute (CurveEq::BandOffset + CurveEq::Type, (float) CurveEq::HighShelf, dispatch::dontSendNotification);
    eq->setAttribute (CurveEq::BandOffset + CurveEq::Gain, -3.0f, dispatch::dontSendNotification);
    eq->setAttribute (CurveEq::BandOffset + CurveEq::Enabled, 0.0f, dispatch::dontSendNotification);

    {
        FilterDragOverlay overlay (eq.get());
        overlay.setComponentID ("eq");
        // Called directly in place of a notification from the EQ, so that the overlay has a handle
        // for each band before the count is checked.
        overlay.otherChange (eq.get());
        overlay.setSize (300, 200);
        overlay.selectBand (1, juce::dontSendNotification);
        ASSERT_EQ (overlay.getNumHandles(), 2);

        const auto image = paint (overlay, f.laf, 300, 200);
        EXPECT_EQ (f.numCalls ("drawFilterDragHandle"), 2);

        // The selected handle is drawn last.
        const auto obj = f.lastArgument ("drawFilterDragHandle");
        EXPECT_EQ (propertyNames (obj).joinIntoString (","),
                   "id,area,index,handle,selected,enabled,drag,hover,frequency,Q,gain,type,"
                   "bgColour,itemColour1,itemColour2,itemColour3,textColour");
        EXPECT_EQ (obj["id"].toString(), "eq");
        EXPECT_EQ (juce::JSON::toString (obj["area"], true), "[0.0, 0.0, 300.0, 200.0]");
        EXPECT_EQ ((int) obj["index"], 1);
        // The handle's rectangle is in the overlay's coordinates, as "area" is, so a script can
        // fill it without moving it.
        EXPECT_EQ (ApiHelpers::getRectangleFromVar (obj["handle"]), overlay.getHandle (1)->getBoundsInParent().toFloat());
        EXPECT_TRUE ((bool) obj["selected"]);
        EXPECT_FALSE ((bool) obj["enabled"]);
        EXPECT_FALSE ((bool) obj["drag"]);
        EXPECT_FALSE ((bool) obj["hover"]);
        EXPECT_NEAR ((double) obj["frequency"], 5000.0, 0.01);
        EXPECT_NEAR ((double) obj["Q"], 2.5, 1.0e-6);
        EXPECT_NEAR ((double) obj["gain"], -3.0, 1.0e-6);
        EXPECT_EQ (obj["type"].toString(), "High Shelf");
        EXPECT_EQ ((juce::int64) obj["bgColour"], 0) << "the overlay sets none of the graph's colour ids";

        // The script's handle (magenta) at the handle's centre.
        const auto centre = overlay.getHandle (1)->getBoundsInParent().getCentre();
        // The centre lies well inside the ellipse, away from its smoothed edge, so the colour can
        // be compared exactly.
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getARGB(), 0xFFFF00FFu);

        overlay.setLookAndFeel (nullptr);
    }
}

TEST (FilterDragHandleCallback, WithoutTheFunctionTheEngineHandleIsDrawn)
{
    ScriptedLookAndFeelFixture f { juce::String (lafRecordingPrelude) };
    ASSERT_NE (f.object(), nullptr);

    auto eq = std::make_unique<CurveEq> (&f.mc, "EQ");
    eq->prepareToPlay (44100.0, 512);
    eq->addFilterBand (1000.0, 2.0);

    FilterDragOverlay overlay (eq.get());
    overlay.otherChange (eq.get());
    overlay.setSize (300, 200);
    overlay.setColour (FilterDragOverlay::dragHandleColour, juce::Colour (0xff00ff00));

    juce::Image withScript (juce::Image::ARGB, 300, 200, true), withEngine (juce::Image::ARGB, 300, 200, true);
    const auto area = overlay.getHandle (0)->getBoundsInParent().toFloat();
    FilterDragOverlay::FilterDragHandleData d;
    // Filled once and used for both drawings, so a difference between the pictures can come from
    // the drawing code alone.
    ASSERT_TRUE (overlay.getHandleData (0, d));

    {
        juce::Graphics g (withScript);
        // The method is called directly and the overlay is not given the look, so nothing has to
        // be reset at the end.
        f.laf.drawFilterDragHandle (g, overlay, 0, area, d);
    }

    {
        juce::Graphics g (withEngine);
        FilterDragOverlay::LookAndFeelMethods engine;
        engine.drawFilterDragHandle (g, overlay, 0, area, d);
    }

    EXPECT_TRUE (sameImages (withScript, withEngine));
    // Guards the comparison above against two empty images: six pixels below the handle's top
    // edge, on its vertical centre line, something must be drawn.
    EXPECT_NE (withEngine.getPixelAt ((int) area.getCentreX(), (int) area.getY() + 6).getAlpha(), 0) << "the engine's frame";
    EXPECT_EQ (f.object()->getNumCachedGraphics(), 0);
}

} // namespace
} // namespace vantor::test
