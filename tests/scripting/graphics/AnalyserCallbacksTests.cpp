// Script-drawn ring-buffer displays: "drawAnalyserBackground",
// "drawAnalyserPath" and "drawAnalyserGrid" replace the default hooks with
// what the script recorded, get the area, the path and the grid, and the
// defaults draw without them.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "nodes/analyse/AnalyserDisplays.h"
#include "nodes/analyse/AnalyserNodes.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ApiHelpers.h"

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"
#include "tests/ui/drawing/DrawActionsTestSupport.h"
#include "tests/ui/views/displays/RingBufferDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptedLookAndFeel;

// Runs a display through a script's look and feel, then compares what the script received and
// recorded with what was painted. This script registers three functions that each log their
// argument object under their own name, then draw in a distinct opaque colour: blue background,
// red path, green grid. A test builds the fixture from a script, paints a display once, and only
// then reads counts, arguments and cached drawings, since painting is what triggers the calls. The
// other two tests swap in a script with none of these functions, or one registering every known
// name.
const juce::String analyserScript = juce::String (lafRecordingPrelude) + R"(
laf.registerFunction("drawAnalyserBackground", function(g, obj)
{
    count("drawAnalyserBackground", obj);
    g.setColour(0xFF0000FF);
    g.fillRect(obj.area);
});

laf.registerFunction("drawAnalyserPath", function(g, obj)
{
    count("drawAnalyserPath", obj);
    g.setColour(0xFFFF0000);
    g.fillPath(obj.path, obj.pathArea);
});

laf.registerFunction("drawAnalyserGrid", function(g, obj)
{
    count("drawAnalyserGrid", obj);
    g.setColour(0xFF00FF00);
    g.drawPath(obj.grid, obj.grid.getBounds(1.0), 1.0);
});
)";

// An oscilloscope on a sine, 200 x 100.
struct ScopeRig
{
    // The 1024 samples cover 1024 * 0.02 = 20.48 radians, a little over three sine periods, so the
    // waveform path cannot come out empty.
    ScopeRig()
    {
        fillReadBuffer (*rb, [] (int, int i) { return 0.8f * std::sin ((float) i * 0.02f); });
        display.setComplexDataUIBase (rb.get());
        display.setSize (200, 100);
    }

    // Declared before the display, so the buffer exists when the constructor body fills it and is
    // released only after the display has gone.
    SimpleRingBuffer::Ptr rb = makeDisplayBuffer (new nodalis::analyse::Helpers::Oscilloscope(), 1, 1024);
    nodalis::analyse::ui::simple_osc_display display;
};

// Lists the types of the recorded draw actions in order. With no cached graphics under that name
// the list stays empty, so a comparison fails instead of dereferencing null.
juce::StringArray actionTypes (ScriptedLookAndFeel& o, juce::Component& c, const char* name)
{
    juce::StringArray types;

    if (auto* g = o.getCachedGraphics (&c, name))
        for (auto* a : publishedActions (g->getDrawHandler()))
            types.add (a->getType().toString());

    return types;
}

TEST (AnalyserCallbacks, TheScriptGetsAreaPathAndGridAndItsDrawingReplacesTheDefault)
{
    ScriptedLookAndFeelFixture f (analyserScript);
    auto* o = f.object();
    ASSERT_NE (o, nullptr);

    ScopeRig r;
    // The ID comes back as the "id" property, and the colour set next as "itemColour1". The other
    // colours stay unset on purpose, to show that they arrive as 0.
    r.display.setComponentID ("scope");
    r.display.setColour (RingBufferComponentBase::fillColour, juce::Colour (0xff112233));
    const auto image = paint (r.display, f.laf, 200, 100);

    for (const auto* name : { "drawAnalyserBackground", "drawAnalyserPath", "drawAnalyserGrid" })
        EXPECT_EQ (f.numCalls (name), 1) << name;

    const auto background = f.lastArgument ("drawAnalyserBackground");
    // The names are joined in the order they were added, so a reordered, missing or extra property
    // fails here too.
    EXPECT_EQ (propertyNames (background).joinIntoString (","), "id,area,bgColour,itemColour1,itemColour2");
    EXPECT_EQ (juce::JSON::toString (background["area"], true), "[0.0, 0.0, 200.0, 100.0]");

    const auto path = f.lastArgument ("drawAnalyserPath");
    EXPECT_EQ (propertyNames (path).joinIntoString (","), "id,area,path,pathArea,bgColour,itemColour1,itemColour2");
    EXPECT_EQ (juce::JSON::toString (path["area"], true), "[0.0, 0.0, 200.0, 100.0]");
    // A var that holds no object gives null, which the cast passes on, so the assertion stops the
    // test before the path is used.
    auto* pathObject = dynamic_cast<ScriptingObjects::PathObject*> (path["path"].getObject());
    ASSERT_NE (pathObject, nullptr);
    EXPECT_FALSE (pathObject->getPath().isEmpty()) << "the waveform";
    EXPECT_EQ (ApiHelpers::getRectangleFromVar (path["pathArea"]), pathObject->getPath().getBounds());

    const auto grid = f.lastArgument ("drawAnalyserGrid");
    EXPECT_EQ (propertyNames (grid).joinIntoString (","), "id,area,grid,bgColour,itemColour1,itemColour2");
    auto* gridObject = dynamic_cast<ScriptingObjects::PathObject*> (grid["grid"].getObject());
    ASSERT_NE (gridObject, nullptr);
    // Compares point by point with a grid built for the same 200 x 100 area, so the grid must
    // follow the display's size.
    EXPECT_EQ (pathPoints (gridObject->getPath()), pathPoints (OscilloscopeBase::createGrid ({ 0, 0, 200, 100 })));

    // No "textColour" for the analysers; colours the display does not set
    // on itself are 0.
    EXPECT_EQ (background["id"].toString(), "scope");
    EXPECT_EQ ((int) background["bgColour"], 0);
    // Read as 64 bits because the alpha byte sets the top bit: 0xff112233 is 4279312947, but would
    // turn negative in a 32-bit int.
    EXPECT_EQ ((juce::int64) background["itemColour1"], (juce::int64) 0xff112233) << "colour 13";
    EXPECT_EQ ((juce::int64) path["itemColour2"], 0);

    // What was recorded is what was drawn, in place of the defaults.
    EXPECT_EQ (actionTypes (*o, r.display, "drawAnalyserBackground").joinIntoString (","), "setColour,fillRect");
    EXPECT_EQ (actionTypes (*o, r.display, "drawAnalyserPath").joinIntoString (","), "setColour,fillPath");
    EXPECT_EQ (actionTypes (*o, r.display, "drawAnalyserGrid").joinIntoString (","), "setColour,drawPath");
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xFF0000FFu) << "the script's background, not 0xff333333";
}

// Paints two equal displays, one through a script object that has no functions registered and one
// through the default class, and expects the same pixels.
TEST (AnalyserCallbacks, WithoutTheFunctionsTheDefaultsDraw)
{
    ScriptedLookAndFeelFixture f { juce::String (lafRecordingPrelude) };
    ASSERT_NE (f.object(), nullptr);

    ScopeRig scripted, engine;
    RingBufferComponentBase::DefaultLookAndFeel defaults;
    const auto withScript = paint (scripted.display, f.laf, 200, 100);
    const auto withDefaults = paint (engine.display, defaults, 200, 100);

    EXPECT_TRUE (sameImages (withScript, withDefaults));
    EXPECT_EQ (withScript.getPixelAt (5, 5).getARGB(), 0xff333333u) << "colour 12 of the display";
    // Equal images alone would not rule out a recorded drawing that happens to look the same; a
    // count of zero does.
    EXPECT_EQ (f.object()->getNumCachedGraphics(), 0);
}

// The goniometer's dot sets have no callback name: a script that registers
// every name is never asked for them, and their alpha comes from the age
// table (an age outside it draws nothing, reading no entry past the table).
TEST (AnalyserCallbacks, DotSetsAreNeverScriptDrawnAndTakeTheirAlphaFromTheAgeTable)
{
    auto script = juce::String (lafRecordingPrelude);

    // Built from the class's own list, so a callback name added there later is covered without
    // editing this test.
    for (const auto& name : ScriptedLookAndFeel::getAllFunctionNames())
        script << "laf.registerFunction(\"" << name << "\", function(g, obj) { count(\"" << name << "\", obj); });\n";

    ScriptedLookAndFeelFixture f (script);
    auto* o = f.object();
    ASSERT_NE (o, nullptr);
    // Shows that the generated script really registered its functions; otherwise the empty call
    // list at the end would prove nothing.
    ASSERT_TRUE (o->isFunctionRegistered ("drawAnalyserBackground"));

    nodalis::analyse::ui::simple_gon_display display;
    display.setSize (40, 40);
    juce::RectangleList<float> dots;
    // The dot covers pixels 10 to 13 both ways, so the pixel read at (12, 12) lies inside it, away
    // from blended edges.
    dots.add ({ 10.0f, 10.0f, 4.0f, 4.0f });

    const struct
    {
        int age;
        juce::uint8 alpha;
    } cases[] = { { 0, 255 }, { 1, 128 }, { 2, 77 }, { 3, 51 }, { 4, 26 }, { 5, 13 }, { 6, 0 }, { 7, 0 }, { 8, 0 }, { -1, 0 },
                  { 1000, 0 } };

    for (const auto& c : cases)
    {
        // A fresh cleared image for each age. On a shared one, the opaque dot of age 0 would leave
        // alpha 255 for the later cases.
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        f.laf.drawGonioMeterDots (g, display, dots, c.age);

        EXPECT_EQ (image.getPixelAt (12, 12).getAlpha(), c.alpha) << "age " << c.age;
        EXPECT_EQ (RingBufferComponentBase::LookAndFeelMethods::getDotAlphaByte (c.age), c.alpha) << "age " << c.age;
    }

    EXPECT_EQ (propertyNames (f.eval ("calls")).size(), 0) << "no function was called";
    EXPECT_EQ (o->getNumCachedGraphics(), 0);
}

} // namespace
} // namespace vantor::test
