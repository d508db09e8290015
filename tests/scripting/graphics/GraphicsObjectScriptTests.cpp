// Paths and vector images as interface scripts make and use them in onInit.

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "scripting/graphics/SVGObject.h"

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/ui/drawing/DrawActionsTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// Runs small interface scripts through the real compile step and checks what they leave behind:
// script globals, the error text and the recorded draw actions. A fixture puts a script into
// onInit and compiles it while being constructed, so a test looks at the result first and reads
// globals only after a success. The paint test goes one step further: it calls the compiled
// function with a graphics object, flushes that object's handler and inspects the published list.
struct ScriptFixture
{
    explicit ScriptFixture (const juce::String& onInit)
    {
        module.doc ("onInit").setTextNow (onInit);
        result = compileAndWait (module).r;
    }

    ScriptTestController mc;
    // Takes the controller's address, so the controller is declared first: it is built before the
    // module and destroyed after it.
    ContentTestModule module { &mc };
    juce::Result result = juce::Result::ok();
};

} // namespace

TEST (GraphicsObjectScripts, TheContentMakesPathsAndVectorImages)
{
    // The raw XML could not be pasted into the script below, as its double quotes would end the
    // script's string literal.
    const auto svgText = ScriptingObjects::SVGObject::compressDocument (
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#00ff00"/></svg>)");

    ScriptFixture f ("var p = Content.createPath();\n"
                     "p.startNewSubPath(10, 10);\n"
                     "p.lineTo(20, 30);\n"
                     "var b = p.getBounds(2);\n"
                     "var copy = Content.createPath();\n"
                     "copy.loadFromData(p.toBase64());\n"
                     "var stroked = p.createStrokedPath(2, [0, 0]);\n"
                     "var lazy = copy.getBounds();\n"
                     "var svg = Content.createSVG(\"" + svgText + "\");\n"
                     "var none = Content.createSVG(\"garbage\");");

    // Stops the test here on a script error, with its message, since the globals read below would
    // not be set.
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    // The pointer owns nothing: the script's global keeps the object alive, so it is good only
    // while the fixture exists.
    auto* path = dynamic_cast<ScriptingObjects::PathObject*> (f.module.global ("p").getObject());
    ASSERT_NE (path, nullptr);
    EXPECT_EQ (path->getScriptProcessor(), &f.module);
    // The line from (10, 10) to (20, 30) has the bounds 10, 10, 10, 20, which the scale of 2
    // doubles. Both sides pass through the same JSON writer, so arrays are compared by value.
    EXPECT_EQ (juce::JSON::toString (f.module.global ("b"), true), juce::JSON::toString (juce::JSON::parse ("[20.0, 20.0, 20.0, 40.0]"), true));
    EXPECT_NE (dynamic_cast<ScriptingObjects::PathObject*> (f.module.global ("copy").getObject()), nullptr);
    EXPECT_NE (dynamic_cast<ScriptingObjects::PathObject*> (f.module.global ("stroked").getObject()), nullptr);

    // A call with fewer arguments than the table's count gets undefined for
    // the missing ones: the bounds at scale 0.
    EXPECT_TRUE (f.module.global ("lazy").isArray());

    auto* svg = dynamic_cast<ScriptingObjects::SVGObject*> (f.module.global ("svg").getObject());
    ASSERT_NE (svg, nullptr);
    // Polled rather than read once, because the image may still be unparsed when the script has
    // finished.
    EXPECT_TRUE (pumpUntil ([&] { return svg->isReady(); })) << "the script's image parsed";

    auto* none = dynamic_cast<ScriptingObjects::SVGObject*> (f.module.global ("none").getObject());
    ASSERT_NE (none, nullptr);
    // Unusable data is no script error and gives no null: the script gets an object that is not
    // ready.
    EXPECT_FALSE (none->isReady());
}

TEST (GraphicsObjectScripts, TheMethodTableRefusesCallsThatDoNotFitIt)
{
    struct Case
    {
        const char* code;
        const char* error;
    };

    // Surplus arguments are refused, one where none is taken and three where two are, and so is a
    // name that the table does not hold.
    const Case cases[] = {
        { "var p = Content.createPath();\np.clear(1);", "argument amount mismatch" },
        { "var p = Content.createPath();\np.lineTo(1, 2, 3);", "argument amount mismatch" },
        { "var p = Content.createPath();\np.fill(1);", "function not found" },
    };

    for (const auto& c : cases)
    {
        // A new module for each case, so a failed compile leaves nothing behind for the next one.
        ScriptFixture f (c.code);
        EXPECT_FALSE (f.result.wasOk()) << c.code;
        EXPECT_TRUE (f.result.getErrorMessage().contains (c.error)) << f.result.getErrorMessage();
    }

    // Too few arguments: the missing ones are undefined and read as zeros.
    ScriptFixture f ("var p = Content.createPath();\np.addRectangle();\np.cubicTo();\np.addTriangle([1]);\n"
                     "p.addRoundedRectangleCustomisable([0, 0, 4, 4]);\nvar s = p.createStrokedPath();");
    EXPECT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();
}


// Curves far beyond any screen are subdivided into up to some 200000 lines
// each: the methods that would flatten a path of 2000 such curves (seconds
// each, minutes for a stroke) end in a located error instead.
TEST (GraphicsObjectScripts, FlatteningAPathFarBeyondAnyScreenEndsInALocatedError)
{
    const char* calls[] = {
        "p.getLength();",
        "p.contains([1, 1]);",
        "p.getPointOnPath(5);",
        "p.getIntersection([0, 0], [10, 10], false);",
        "p.createStrokedPath(2, []);",
        "p.createStrokedPath(2, [4, 4]);",
    };

    for (auto* call : calls)
    {
        ScriptFixture f (juce::String ("var p = Content.createPath();\n\n"
                                       "for (i = 0; i < 2000; i++) { p.startNewSubPath(0, 0); p.quadraticTo(1e30, 0, 0, 1e30); }\n") + call);

        EXPECT_FALSE (f.result.wasOk()) << call;
        EXPECT_TRUE (f.result.getErrorMessage().contains ("Path too large to flatten")) << call << ": " << f.result.getErrorMessage();
        EXPECT_TRUE (f.result.getErrorMessage().contains ("Line 4")) << call << ": " << f.result.getErrorMessage();
    }

    // A curve of an interface's size flattens as before.
    ScriptFixture f ("var p = Content.createPath();\np.startNewSubPath(0, 0);\np.quadraticTo(4000, 0, 0, 4000);\n"
                     "var l = p.getLength();\nvar s = p.createStrokedPath(2, [4, 4]);");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();
    // The curve runs from (0, 0) to (0, 4000) and bends towards (4000, 0), so it must be longer
    // than the straight distance of 4000.
    EXPECT_GT ((double) f.module.global ("l"), 4000.0);
}

// A paint function of a script receives the graphics object and records
// through its method table; failing calls stop nothing and leave their texts.
TEST (GraphicsObjectScripts, APaintFunctionRecordsThroughTheGraphicsObject)
{
    // Compiling only defines paint, so width stays 0 until the function is called below.
    ScriptFixture f ("var width = 0;\n"
                     "var p = Content.createPath();\n"
                     "p.addEllipse([0, 0, 1, 1]);\n"
                     "function paint(g)\n"
                     "{\n"
                     "    g.fillAll(0xFF101010);\n"
                     "    g.setColour(0xFFFF0000);\n"
                     "    g.fillPath(p, [10, 10, 20, 20]);\n"
                     "    g.gaussianBlur(4);\n"
                     "    g.beginLayer(false);\n"
                     "    g.drawLine(10, 20, 30, 40, 1.5);\n"
                     "    g.desaturate();\n"
                     "    g.endLayer();\n"
                     "    g.drawMarkdownText(5);\n"
                     "    width = g.getStringWidth(\"abc\");\n"
                     "}");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    // Held by a counted pointer, so the object outlives the argument var and its handler can still
    // be read after the call.
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics (
        new ScriptingObjects::GraphicsObject (&f.module, nullptr));

    // Must exist before the call, to collect the texts that the failing calls leave.
    ScopedMisuseTexts texts;
    WeakCallbackHolder paint (&f.module, nullptr, f.module.global ("paint"), 1);
    const juce::var args[] = { juce::var (graphics.get()) };
    const auto result = paint.callSync (args, 1);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // Recorded actions reach the published list only with a flush.
    graphics->getDrawHandler().flushDrawActions();
    const auto list = publishedActions (graphics->getDrawHandler());
    // fillAll, setColour, fillPath and the layer. The blur has no open layer and is dropped, the
    // line and the desaturation go into the layer, and measuring a string records nothing.
    ASSERT_EQ (list.size(), 4);
    EXPECT_EQ (list[0]->getType().toString(), "fillAll");
    EXPECT_EQ (list[2]->getType().toString(), "fillPath");
    auto* layer = dynamic_cast<DrawActions::ActionLayer*> (list[3]);
    ASSERT_NE (layer, nullptr);
    // The desaturation alone: the blur was called before beginLayer and does not bind to a layer
    // opened later.
    EXPECT_EQ (layer->getNumPostActions(), 1);
    // The script passes both x values before both y values: 10, 20, 30, 40 is the line from (10,
    // 30) to (20, 40).
    EXPECT_EQ (dynamic_cast<ScriptedDrawActions::drawLine*> (layer->getDrawAction (0))->shape,
               juce::Line<float> (10.0f, 30.0f, 20.0f, 40.0f));

    EXPECT_TRUE (texts.texts().contains ("You need to create a layer for gaussian blur")) << texts.texts().joinIntoString ("; ");
    EXPECT_TRUE (texts.texts().contains ("not a markdown renderer"));
    // Set by the last statement of paint, after both failing calls, so a width above 0 shows that
    // the function ran to its end.
    EXPECT_GT ((double) f.module.global ("width"), 0.0);
}

} // namespace vantor::test
