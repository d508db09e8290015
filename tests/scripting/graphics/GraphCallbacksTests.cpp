// Script-drawn filter and AHDSR graphs: "drawFilterBackground",
// "drawFilterPath", "drawFilterGridLines", "drawAhdsrBackground",
// "drawAhdsrPath" and "drawAhdsrBall" get their argument objects in order,
// their drawing replaces the default, and a failed call draws the default.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "nodes/filters/FilterDesign.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ApiHelpers.h"

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"
#include "tests/ui/drawing/DrawActionsTestSupport.h"
#include "tests/ui/views/displays/RingBufferDisplayTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptedLookAndFeel;

// Checks the argument objects that filter and envelope graphs hand to a script, and what is drawn
// when the script fails. The script built here logs each call before drawing, and files the
// envelope path under "activePath" when isActive is set, so the outline and the active section can
// be told apart. With failing set, fail = true runs ahead of the registrations. Tests paint a
// graph first and then read the logged arguments and cached actions, as both come from painting;
// the last test compares images with the default class instead.
juce::String graphScript (bool failing)
{
    return juce::String (lafRecordingPrelude) + (failing ? "fail = true;\n" : "") + R"(
laf.registerFunction("drawFilterBackground", function(g, obj) { count("drawFilterBackground", obj); g.fillAll(0xFF0000FF); });
laf.registerFunction("drawFilterPath", function(g, obj) { count("drawFilterPath", obj); g.setColour(0xFFFF0000); g.fillPath(obj.path, obj.pathArea); });
laf.registerFunction("drawFilterGridLines", function(g, obj) { count("drawFilterGridLines", obj); g.setColour(0xFF00FF00); g.drawPath(obj.grid, obj.grid.getBounds(1.0), 1.0); });
laf.registerFunction("drawAhdsrBackground", function(g, obj) { count("drawAhdsrBackground", obj); g.fillAll(0xFF0000FF); });
laf.registerFunction("drawAhdsrPath", function(g, obj) { count(obj.isActive ? "activePath" : "drawAhdsrPath", obj); g.setColour(0xFFFF0000); g.fillPath(obj.path, obj.area); });
laf.registerFunction("drawAhdsrBall", function(g, obj) { count("drawAhdsrBall", obj); g.setColour(0xFFFFFFFF); g.fillEllipse([obj.position[0] - 2, obj.position[1] - 2, 4, 4]); });
)";
}

// Fixed input, a 1 kHz low pass at 44.1 kHz, so two graphs given it draw the same curve and their
// images can be compared.
FilterDataObject::CoefficientData lowPass()
{
    return toCurveCoefficients (juce::IIRCoefficients::makeLowPass (44100.0, 1000.0, 0.7071), 1);
}

// Accepts the value and leaves it as passed, which lets the buffer have a length of nine samples.
struct AnySize : public SimpleRingBuffer::PropertyObject
{
    bool validateInt (const juce::Identifier&, int&) const override { return true; }
};

// A graph of 200 x 100 at (10, 20) in a parent, on an envelope's nine values.
struct AhdsrRig
{
    // The offset of (10, 20) inside the parent matters: it lets the test tell the graph's place in
    // its parent from its own bounds, which start at 0, 0.
    AhdsrRig()
    {
        parent.setSize (300, 200);
        parent.addAndMakeVisible (graph);
        graph.setBounds (10, 20, 200, 100);
        graph.setComponentID ("env");
        // The index goes straight into a nine-element array, so the buffer must not hold more than
        // the nine samples it is made with.
        fillReadBuffer (*rb, [] (int, int i) { return std::array<float, 9> { 100, 0, 50, 300, -6, 500, 0.5f, 0, 0 }[(size_t) i]; });
        graph.setComplexDataUIBase (rb.get());
    }

    // Sets the look and feel just for the snapshot and clears it before returning, because the
    // caller's object may be destroyed before this rig, as the defaults are in the last test.
    juce::Image paintWith (juce::LookAndFeel& laf)
    {
        graph.setLookAndFeel (&laf);
        auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
        graph.setLookAndFeel (nullptr);
        return image;
    }

    // Members are destroyed in reverse order: the graph goes first, while its parent and the
    // buffer it shows still exist.
    SimpleRingBuffer::Ptr rb = makeDisplayBuffer (new AnySize(), 1, 9);
    juce::Component parent;
    AhdsrGraph graph;
};

// Adds filter 0 before setting coefficients by that index. Returns the graph it was given, so a
// call such as setShowLines can be chained.
FilterGraph& withLowPass (FilterGraph& graph)
{
    graph.addFilter (0);
    graph.setCoefficients (0, 44100.0, lowPass());
    graph.setComponentID ("eq");
    return graph;
}

// Action types in recording order; an empty list means that nothing was cached for this component
// and name.
juce::StringArray actionTypes (ScriptedLookAndFeel& o, juce::Component& c, const char* name)
{
    juce::StringArray types;

    if (auto* g = o.getCachedGraphics (&c, name))
        for (auto* a : publishedActions (g->getDrawHandler()))
            types.add (a->getType().toString());

    return types;
}

// One paint at 200 x 100 supplies the data. The expected paths are then taken from the same graph,
// whose size and filter have not changed since.
TEST (GraphCallbacks, TheFilterGraphHandsItsAreaPathGridAndColours)
{
    ScriptedLookAndFeelFixture f (graphScript (false));
    auto* o = f.object();
    ASSERT_NE (o, nullptr);

    FilterGraph graph (1);
    withLowPass (graph);
    const auto image = paint (graph, f.laf, 200, 100);

    // The tail shared by the three argument objects. The checks join names in order, so the
    // colours must follow the geometry properties.
    const juce::String colours = "bgColour,itemColour1,itemColour2,itemColour3,textColour";
    const auto background = f.lastArgument ("drawFilterBackground");
    EXPECT_EQ (propertyNames (background).joinIntoString (","), "id,area," + colours);
    EXPECT_EQ (background["id"].toString(), "eq");
    EXPECT_EQ (juce::JSON::toString (background["area"], true), "[0.0, 0.0, 200.0, 100.0]");
    EXPECT_EQ ((juce::int64) background["bgColour"], (juce::int64) 0xff333333);
    EXPECT_EQ ((juce::int64) background["itemColour2"], (juce::int64) 0x80ffffff);

    const auto path = f.lastArgument ("drawFilterPath");
    EXPECT_EQ (propertyNames (path).joinIntoString (","), "id,area,path,pathArea," + colours);
    auto* pathObject = dynamic_cast<ScriptingObjects::PathObject*> (path["path"].getObject());
    ASSERT_NE (pathObject, nullptr);
    // Comparing the text form of both paths checks their segments and coordinates, not just their
    // bounds.
    EXPECT_EQ (pathObject->getPath().toString(), graph.createFilterPath().toString());
    EXPECT_EQ (ApiHelpers::getRectangleFromVar (path["pathArea"]), pathObject->getPath().getBounds());

    const auto grid = f.lastArgument ("drawFilterGridLines");
    EXPECT_EQ (propertyNames (grid).joinIntoString (","), "id,area,grid," + colours);
    auto* gridObject = dynamic_cast<ScriptingObjects::PathObject*> (grid["grid"].getObject());
    ASSERT_NE (gridObject, nullptr);
    EXPECT_EQ (gridObject->getPath().toString(), graph.createGridPath().toString());

    EXPECT_EQ (actionTypes (*o, graph, "drawFilterBackground").joinIntoString (","), "fillAll");
    EXPECT_EQ (actionTypes (*o, graph, "drawFilterPath").joinIntoString (","), "setColour,fillPath");
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xFF0000FFu) << "the script's background";
}

// Paints the same graph twice, first without a marker position and then with one, and reads the
// latest logged arguments after each paint.
TEST (GraphCallbacks, TheAhdsrGraphHandsItsPlaceStateAndMarker)
{
    ScriptedLookAndFeelFixture f (graphScript (false));
    auto* o = f.object();
    ASSERT_NE (o, nullptr);

    AhdsrRig r;
    r.paintWith (f.laf);

    // Before the first position: the outline only, state -1.
    const juce::String colours = "bgColour,itemColour,itemColour2,itemColour3";
    const auto background = f.lastArgument ("drawAhdsrBackground");
    EXPECT_EQ (propertyNames (background).joinIntoString (","), "id,enabled,area," + colours + ",parentName") << "callWithGraphics adds the parent's name";
    EXPECT_EQ (background["id"].toString(), "env");
    EXPECT_TRUE ((bool) background["enabled"]);
    EXPECT_EQ (juce::JSON::toString (background["area"], true), "[10.0, 20.0, 200.0, 100.0]") << "the place in the parent";
    EXPECT_EQ ((int) background["bgColour"], 0) << "a colour the graph does not set";
    // The alpha is replaced, not multiplied: light grey 0xffd3d3d3 becomes 0x4cd3d3d3.
    EXPECT_EQ ((juce::int64) background["itemColour2"], (juce::int64) juce::Colours::lightgrey.withAlpha ((juce::uint8) 0x4c).getARGB());

    const auto outline = f.lastArgument ("drawAhdsrPath");
    EXPECT_EQ (propertyNames (outline).joinIntoString (","), "id,enabled,isActive,path,currentState,area," + colours + ",parentName") << "callWithGraphics adds the parent's name";
    EXPECT_EQ ((int) outline["currentState"], -1);
    EXPECT_FALSE ((bool) outline["isActive"]);
    // Unlike the background's area, this one is the bounds of the envelope path, in the graph's
    // own coordinates.
    EXPECT_EQ (ApiHelpers::getRectangleFromVar (outline["area"]), r.graph.getEnvelopePath().getBounds());
    // With no position set, neither the active section nor the marker may be requested.
    EXPECT_EQ (f.numCalls ("activePath"), 0);
    EXPECT_EQ (f.numCalls ("drawAhdsrBall"), 0);

    // In the decay: the section, then the marker.
    r.graph.setBallPosition (2.5f);
    // Changed between the two paints, so "enabled" must be read anew at each call: true in the
    // first background object, false in the second paint's objects.
    r.graph.setEnabled (false);
    r.paintWith (f.laf);

    const auto active = f.lastArgument ("activePath");
    EXPECT_TRUE ((bool) active["isActive"]);
    EXPECT_EQ ((int) active["currentState"], 2);
    EXPECT_FALSE ((bool) active["enabled"]);

    const auto ball = f.lastArgument ("drawAhdsrBall");
    EXPECT_EQ (propertyNames (ball).joinIntoString (","), "id,area,position,currentState,enabled," + colours + ",parentName") << "callWithGraphics adds the parent's name";
    EXPECT_EQ (juce::JSON::toString (ball["area"], true), "[0.0, 0.0, 200.0, 100.0]") << "the graph's own bounds";
    juce::Point<float> expected;
    // The graph must report a marker point before it can serve as the expected value; the script's
    // two coordinates are then compared with a small tolerance for float conversion.
    ASSERT_TRUE (r.graph.getBallPoint (expected));
    EXPECT_NEAR ((double) ball["position"][0], expected.x, 1.0e-4);
    EXPECT_NEAR ((double) ball["position"][1], expected.y, 1.0e-4);
    EXPECT_EQ ((int) ball["currentState"], 2);

    EXPECT_EQ (actionTypes (*o, r.graph, "drawAhdsrBall").joinIntoString (","), "setColour,fillEllipse");

    // In a floating tile's content the objects would end with "parentType";
    // outside of one they have none.
    EXPECT_FALSE (background.hasProperty ("parentType"));
}

// Both blocks share one fixture, so the failure caused by the filter graph still holds when the
// envelope graph is painted.
TEST (GraphCallbacks, AFailedCallDrawsTheDefault)
{
    ScriptedLookAndFeelFixture f (graphScript (true));
    ASSERT_NE (f.object(), nullptr);

    {
        // Both graphs get the same filter and the same line setting, so the look and feel is the
        // one difference between the images.
        FilterGraph scripted (1), engine (1);
        withLowPass (scripted).setShowLines (false);
        withLowPass (engine).setShowLines (false);
        FilterGraph::DefaultLookAndFeel defaults;

        // The failing paint replays the graph's previous drawing (none); from
        // then on every hook draws the default.
        paint (scripted, f.laf, 200, 100);
        EXPECT_GE (f.numCalls ("drawFilterBackground"), 1) << "the script was asked";
        // The comparison that follows is only meaningful once the failure is recorded, because the
        // first paint does not draw the defaults yet.
        ASSERT_TRUE (f.object()->hasFailed());

        const auto withScript = paint (scripted, f.laf, 200, 100);
        EXPECT_TRUE (sameImages (withScript, paint (engine, defaults, 200, 100)));
        // The script's blue must be absent; this holds apart from the comparison with the default
        // image.
        EXPECT_NE (withScript.getPixelAt (1, 1).getARGB(), 0xFF0000FFu);
    }

    {
        // No warm-up paint is needed here: the script object has already failed, so the first
        // snapshot should match the defaults. The marker position is set on both rigs, which
        // brings the active section and the ball into the comparison.
        AhdsrRig scripted, engine;
        scripted.graph.setBallPosition (2.5f);
        engine.graph.setBallPosition (2.5f);
        AhdsrGraph::DefaultLookAndFeel defaults;
        EXPECT_TRUE (sameImages (scripted.paintWith (f.laf), engine.paintWith (defaults)));
    }
}

} // namespace
} // namespace vantor::test
