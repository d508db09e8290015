// The Colours script object: the 139 named colours (JUCE's) in their order,
// the ten colour methods with their limits (NaN reads as 0, the infinities
// meet the limits), the vec4 conversions, the list of constant-capable
// methods, and the object under its name in every script MIDI processor.

#include "scripting/api/ScriptingApiColours.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

using ScriptingApi::Colours;

// The compiler joins these literals into one text, so the space at the end of each line but the
// last keeps two names apart. Without the first of them, "blanchedalmond" and "blue" would fuse
// and the count would be 138. A name's place here is the constant index it is compared with.
const char* const namesInOrder =
    "transparentBlack transparentWhite aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond "
    "blue blueviolet brown burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue "
    "darkcyan darkgoldenrod darkgrey darkgreen darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred "
    "darksalmon darkseagreen darkslateblue darkslategrey darkturquoise darkviolet deeppink deepskyblue dimgrey dodgerblue "
    "firebrick floralwhite forestgreen fuchsia gainsboro gold goldenrod grey green greenyellow honeydew hotpink indianred "
    "indigo ivory khaki lavender lavenderblush lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow lightgreen "
    "lightgrey lightpink lightsalmon lightseagreen lightskyblue lightslategrey lightsteelblue lightyellow lime limegreen "
    "linen magenta maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue "
    "mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose navajowhite navy oldlace olive "
    "olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru pink "
    "plum powderblue purple red rosybrown royalblue saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue "
    "slateblue slategrey snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow "
    "yellowgreen";

// Gives the signed 32-bit form in which the colour methods' results are expected. The bits stay
// the same: 0xFFFFFFFF becomes -1 and 0xFFFF0000 becomes -65536.
int argb (juce::uint32 value)
{
    return (int) value;
}

// Compares the constants twice: all of them by index with the list and the object's own table,
// then some by name with values written out here. The first pass alone would miss a wrong number
// in the table, since constant and table would still agree.
TEST (ColoursObject, TheNamedColoursAreJucesInTheirOrder)
{
    Colours colours;
    EXPECT_EQ (colours.getObjectName().toString(), "Colours");

    const auto names = juce::StringArray::fromTokens (namesInOrder, " ", "");
    // Both counts must hold before the loop, which uses one index for the names, the constants and
    // the table.
    ASSERT_EQ (names.size(), 139);
    ASSERT_EQ (colours.getNumConstants(), 139);

    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (colours.getConstantName (i).toString(), names[i]) << i;

        // Non-negative 64-bit values.
        const auto value = colours.getConstantValue (i);
        // The value comparison below cannot replace this check: transparentBlack (0) and
        // transparentWhite (0x00FFFFFF) would fit a 32-bit int just as well.
        EXPECT_TRUE (value.isInt64()) << names[i];
        EXPECT_EQ ((juce::int64) value, (juce::int64) Colours::getNamedColours()[i].argb) << names[i];
    }

    struct Row
    {
        const char* name;
        juce::uint32 value;
        juce::Colour juceColour;
    };

    // The literal is compared with the script constant and with JUCE's colour, so a difference
    // shows which side moved. Darkgrey is 0xFF555555 here, darker than grey, where CSS has
    // 0xFFA9A9A9.
    const Row rows[] = {
        { "white", 4294967295u, juce::Colours::white }, { "darkgrey", 0xFF555555u, juce::Colours::darkgrey },
        { "grey", 0xFF808080u, juce::Colours::grey }, { "lightgrey", 0xFFD3D3D3u, juce::Colours::lightgrey },
        { "transparentWhite", 0x00FFFFFFu, juce::Colours::transparentWhite },
        { "transparentBlack", 0x00000000u, juce::Colours::transparentBlack }, { "red", 0xFFFF0000u, juce::Colours::red },
        { "green", 0xFF008000u, juce::Colours::green }, { "lime", 0xFF00FF00u, juce::Colours::lime },
        { "cyan", 0xFF00FFFFu, juce::Colours::cyan }, { "magenta", 0xFFFF00FFu, juce::Colours::magenta },
        { "dodgerblue", 0xFF1E90FFu, juce::Colours::dodgerblue }, { "yellowgreen", 0xFF9ACD32u, juce::Colours::yellowgreen },
    };

    for (const auto& r : rows)
    {
        const auto value = colours.getConstantValue (colours.getConstantIndex (r.name));
        EXPECT_EQ ((juce::int64) value, (juce::int64) r.value) << r.name;
        EXPECT_EQ (r.juceColour.getARGB(), r.value) << r.name;
    }

    // Every method is constant-capable; a constant is no method.
    for (const auto& m : Colours::getMethodList())
        EXPECT_TRUE (colours.isConstantFunction (m.name)) << m.name;

    // The loop above would also pass with a short or empty list; the count rules that out.
    EXPECT_EQ (Colours::getMethodList().size(), 10);
}

TEST (ColoursObject, TheMethodsKeepTheirArgumentsWithinTheLimits)
{
    Colours colours;
    const auto nan = std::nan ("");
    const auto inf = std::numeric_limits<double>::infinity();
    // Passed as 64-bit values, like the constants. The results are 32-bit, so white goes in as
    // 4294967295 and is expected back as -1.
    const juce::var white ((juce::int64) 0xFFFFFFFFu), red ((juce::int64) 0xFFFF0000u), black ((juce::int64) 0xFF000000u),
        grey ((juce::int64) 0xFF808080u);

    struct Case
    {
        const char* method;
        // Does not own its elements. They live as long as the table because the rows are
        // initialised in place; a row copied to somewhere that outlives the table would point at
        // destroyed values. Each row needs at least one argument, as the failure text reads the
        // first.
        std::initializer_list<juce::var> args;
        juce::var expected;
    };

    const auto vec4 = [] (double r, double g, double b, double a) { return juce::var (juce::Array<juce::var> { r, g, b, a }); };

    // An alpha of 0.5 gives 0x80FFFFFF, which is 2164260863 and, less 2^32, -2130706433. The
    // colour 1.5 reads as 0, and the alpha of 1.0 then makes it opaque black, -16777216. Grey has
    // no saturation, so a new hue leaves it as it is. The multiplying methods limit the product:
    // alpha 0x80 times 3 stops at 0xFF, and red with its saturation times -1 ends at saturation 0,
    // which at full brightness is white.
    const Case cases[] = {
        { "withAlpha", { white, 0.5 }, -2130706433 },
        { "withAlpha", { white, 2 }, argb (0xFFFFFFFFu) },
        { "withAlpha", { white, -1 }, argb (0x00FFFFFFu) },
        { "withAlpha", { white, nan }, argb (0x00FFFFFFu) },
        { "withAlpha", { white, inf }, argb (0xFFFFFFFFu) },
        { "withAlpha", { white, -inf }, argb (0x00FFFFFFu) },
        { "withAlpha", { "0xFF0000FF", 1.0 }, argb (0xFF0000FFu) },
        { "withAlpha", { red, 1.0 }, -65536 },
        // A double designates no colour.
        { "withAlpha", { 1.5, 1.0 }, -16777216 },
        { "withHue", { grey, 0.5 }, argb (0xFF808080u) },
        { "withHue", { red, nan }, argb (0xFFFF0000u) },
        { "withBrightness", { red, nan }, argb (0xFF000000u) },
        { "withSaturation", { red, inf }, argb (0xFFFF0000u) },
        { "withMultipliedBrightness", { red, -2 }, argb (0xFF000000u) },
        { "withMultipliedBrightness", { juce::var ((juce::int64) 0xFF800000u), inf }, argb (0xFFFF0000u) },
        { "withMultipliedBrightness", { red, nan }, argb (0xFF000000u) },
        { "withMultipliedAlpha", { juce::var ((juce::int64) 0x80FFFFFFu), 3 }, argb (0xFFFFFFFFu) },
        { "withMultipliedAlpha", { white, nan }, argb (0x00FFFFFFu) },
        { "withMultipliedAlpha", { white, inf }, argb (0xFFFFFFFFu) },
        { "withMultipliedSaturation", { red, -1 }, argb (0xFFFFFFFFu) },
        { "mix", { black, white, 0 }, argb (0xFF000000u) },
        { "mix", { black, white, 1 }, argb (0xFFFFFFFFu) },
        { "mix", { black, white, 5 }, argb (0xFFFFFFFFu) },
        { "mix", { black, white, nan }, argb (0xFF000000u) },
        { "mix", { black, white, inf }, argb (0xFFFFFFFFu) },
        { "fromVec4", { vec4 (1.0, 0.0, 0.0, 1.0) }, -65536 },
        { "fromVec4", { juce::Array<juce::var> { 1.0, 0.0, 0.0 } }, 0 },
        { "fromVec4", { "abc" }, 0 },
        // The lowest 8 bits: 1.5 x 255 = 382.5, rounded to 382, is 126.
        { "fromVec4", { vec4 (1.5, 0, 0, 1) }, argb (0xFF7E0000u) },
        { "fromVec4", { vec4 (inf, 0, 0, 1) }, argb (0xFF000000u) },
        { "fromVec4", { vec4 (nan, 0, 0, 1) }, argb (0xFF000000u) },
        { "fromVec4", { vec4 (1e300, 0, 0, 1) }, argb (0xFF000000u) },
        { "fromVec4", { vec4 (-1, 0, 0, 1) }, argb (0xFF010000u) },
    };

    // The fromVec4 rows differ from the rest in that components wrap instead of meeting a limit:
    // -1 x 255 = -255, whose lowest 8 bits are 1, hence 0xFF010000. Infinity and 1e300 give 0
    // there, not 255.
    for (const auto& c : cases)
        EXPECT_EQ (callApiMethod (colours, c.method, c.args), c.expected) << c.method << " " << c.args.begin()->toString();

    const auto v = callApiMethod (colours, "toVec4", { red });
    ASSERT_TRUE (v.isArray());
    EXPECT_EQ (v, juce::var (juce::Array<juce::var> { 1.0, 0.0, 0.0, 1.0 }));
    // Needed on its own, because a var holding the int 1 equals one holding 1.0 and would pass the
    // comparison above.
    EXPECT_TRUE (v[0].isDouble());
}

TEST (ColoursObject, EveryScriptMidiProcessorHasItWithTheThreadsAndConsoleObjects)
{
    ScriptProcessorFixture f;
    f.setCallback (JavascriptMidiProcessor::onInit,
                   "var c = Colours.withAlpha(Colours.white, 0.5);\n"
                   "var w = Colours.white;\n"
                   "var t = Threads.Audio;\n");
    const auto r = f.compile();
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    EXPECT_EQ (f.global ("c"), -2130706433);
    EXPECT_EQ (f.global ("t"), 4);

    // Held to the end of the test, since the lines below read the engine's root object and its
    // list of API objects directly.
    const juce::ScopedLock sl (f.mc.getJavascriptThreadPool().getLock());
    // Unlike the method's result in "c", a constant keeps its 64-bit value in a script variable;
    // as a 32-bit int white would read -1.
    EXPECT_EQ ((juce::int64) f.script->getEngine()->getRootObject()->getProperty ("w"), (juce::int64) 4294967295u);

    juce::StringArray names;

    for (auto* api : f.script->getEngine()->getRootObject()->getSpecialData().apiObjects)
        if (api != nullptr)
            names.add (api->getObjectName().toString());

    for (const auto* name : { "Engine", "Console", "Threads", "Colours" })
        EXPECT_TRUE (names.contains (name)) << name << " in " << names.joinIntoString (", ").toStdString();
}

} // namespace
} // namespace vantor::test
