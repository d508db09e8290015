// The script object "Path": its method table, debug face, argument
// conversions, stored forms, geometry queries and stroking, with the
// arguments a script typo sends.

#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ApiHelpers.h"

#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantor::test
{
namespace
{

using ScriptingObjects::PathObject;

const auto nan = std::numeric_limits<double>::quiet_NaN();

juce::var arr (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

juce::var area (double x, double y, double w, double h)
{
    return arr ({ x, y, w, h });
}

// One element of a path: its type and its points, as juce::Path::Iterator
// gives them.
struct Element
{
    int type;
    std::vector<float> points;

    bool operator== (const Element& other) const
    {
        if (type != other.type || points.size() != other.points.size())
            return false;

        for (size_t i = 0; i < points.size(); ++i)
            if (! (points[i] == other.points[i] || (std::isnan (points[i]) && std::isnan (other.points[i]))))
                return false;

        return true;
    }
};

std::vector<Element> elementsOf (const juce::Path& p)
{
    std::vector<Element> result;

    for (juce::Path::Iterator it (p); it.next();)
    {
        Element e { (int) it.elementType, {} };

        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
            case juce::Path::Iterator::lineTo: e.points = { it.x1, it.y1 }; break;
            case juce::Path::Iterator::quadraticTo: e.points = { it.x1, it.y1, it.x2, it.y2 }; break;
            case juce::Path::Iterator::cubicTo: e.points = { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 }; break;
            case juce::Path::Iterator::closePath: break;
        }

        result.push_back (e);
    }

    return result;
}

struct PathFixture : public ::testing::Test
{
    juce::var call (const char* name, std::initializer_list<juce::var> args = {})
    {
        return callApiMethod (*p, name, args);
    }

    juce::var bounds (double scale = 1.0) { return call ("getBounds", { scale }); }

    juce::ReferenceCountedObjectPtr<PathObject> p { new PathObject (nullptr) };
};

// A path of every element kind, with the even-odd rule.
void fillEvenOdd (juce::Path& path)
{
    path.setUsingNonZeroWinding (false);
    path.startNewSubPath (1.5f, 2.0f);
    path.lineTo (10.0f, 2.25f);
    path.quadraticTo (12.0f, 5.0f, 10.0f, 9.0f);
    path.cubicTo (8.0f, 12.0f, 4.0f, 12.0f, 2.0f, 9.5f);
    path.closeSubPath();
    path.startNewSubPath (3.0f, 3.0f);
    path.lineTo (4.0f, 4.0f);
}

} // namespace

//==============================================================================
TEST_F (PathFixture, TheTwentyEightMethodsAreRegisteredWithTheirArgumentCounts)
{
    const std::pair<const char*, int> methods[] = {
        { "loadFromData", 1 }, { "closeSubPath", 0 }, { "clear", 0 }, { "startNewSubPath", 2 }, { "lineTo", 2 },
        { "quadraticTo", 4 }, { "cubicTo", 4 }, { "addQuadrilateral", 4 }, { "addArc", 3 }, { "addEllipse", 1 },
        { "addRectangle", 1 }, { "addRoundedRectangle", 2 }, { "addRoundedRectangleCustomisable", 3 },
        { "addTriangle", 3 }, { "addPolygon", 4 }, { "addArrow", 5 }, { "addStar", 5 }, { "scaleToFit", 5 },
        { "roundCorners", 1 }, { "getPointOnPath", 1 }, { "getIntersection", 3 }, { "contains", 1 },
        { "getBounds", 1 }, { "getLength", 0 }, { "createStrokedPath", 2 }, { "toString", 0 }, { "toBase64", 0 },
        { "fromString", 1 }
    };

    for (const auto& [name, count] : methods)
    {
        int index = -1, numArgs = -1;
        EXPECT_TRUE (p->getIndexAndNumArgsForFunction (name, index, numArgs)) << name;
        EXPECT_EQ (numArgs, count) << name;
    }

    juce::Array<juce::Identifier> names;
    p->getAllFunctionNames (names);
    EXPECT_EQ (names.size(), (int) std::size (methods));
    EXPECT_EQ (p->getNumConstants(), 0);
}

TEST_F (PathFixture, TheDebugFaceIsNamedPathAndShowsTheBounds)
{
    EXPECT_EQ (p->getObjectName().toString(), "Path");
    EXPECT_EQ (p->getObjectClassName().toString(), "Path");
    EXPECT_EQ (p->getValueText(), "0 0 0 0");

    call ("addRectangle", { area (10, 20.5, 30, 40) });
    EXPECT_EQ (p->getValueText(), "10 20.5 30 40");

    call ("clear");
    EXPECT_EQ (p->getValueText(), "0 0 0 0");
    EXPECT_TRUE (p->getPath().isEmpty());
}

TEST_F (PathFixture, CoordinatesAreSanitisedWhereTheMethodsSaySo)
{
    // startNewSubPath and lineTo put a NaN or infinite coordinate at 0,
    // quadraticTo passes it on.
    call ("startNewSubPath", { nan, 5 });
    call ("lineTo", { 7, std::numeric_limits<double>::infinity() });
    call ("quadraticTo", { nan, 1, 2, 3 });

    const auto e = elementsOf (p->getPath());
    ASSERT_EQ (e.size(), 3u);
    EXPECT_EQ (e[0], (Element { juce::Path::Iterator::startNewSubPath, { 0.0f, 5.0f } }));
    EXPECT_EQ (e[1], (Element { juce::Path::Iterator::lineTo, { 7.0f, 0.0f } }));
    EXPECT_TRUE (std::isnan (e[2].points[0]));
    EXPECT_EQ (e[2].points[3], 3.0f);
}

TEST_F (PathFixture, MalformedAreasPointsAndPairsReadAsZeros)
{
    // Three elements are no area: a zero rectangle at the origin.
    call ("addRectangle", { arr ({ 10, 10, 10 }) });
    EXPECT_EQ (p->getPath().getBounds(), juce::Rectangle<float>());

    // A non-array point is (0, 0).
    p->getPath().clear();
    call ("addRectangle", { area (-10, -10, 20, 20) });
    EXPECT_TRUE ((bool) call ("contains", { 5 }));
    p->getPath().clear();
    call ("addRectangle", { area (10, 10, 20, 20) });
    EXPECT_FALSE ((bool) call ("contains", { "text" }));

    // A control point given as a number or a one-element array: the missing
    // elements read 0 (nothing is read past an array's end).
    p->getPath().clear();
    call ("startNewSubPath", { 0, 0 });
    call ("cubicTo", { 5, arr ({ 1 }), 3, 4 });
    const auto e = elementsOf (p->getPath());
    ASSERT_EQ (e.size(), 2u);
    EXPECT_EQ (e[1], (Element { juce::Path::Iterator::cubicTo, { 0, 0, 1, 0, 3, 4 } }));

    // The same for the vertices and the corner arrays.
    p->getPath().clear();
    call ("addTriangle", { arr ({ 10 }), 3, arr ({ 0, 8, 99 }) });
    EXPECT_EQ (p->getPath().getBounds(), juce::Rectangle<float> (0, 0, 10, 8));
    call ("addQuadrilateral", { arr ({}), arr ({ 1 }), juce::var(), arr ({ 2, 2 }) });
    call ("addRoundedRectangleCustomisable", { area (0, 0, 20, 20), 4, arr ({ true }) });
    call ("addRoundedRectangleCustomisable", { area (0, 0, 20, 20), arr ({ 4 }), juce::var() });
    EXPECT_EQ (p->getPath().getBounds(), juce::Rectangle<float> (0, 0, 20, 20));
}

TEST_F (PathFixture, TheStoredFormsGiveBackAnEvenOddPathElementByElement)
{
    juce::ReferenceCountedObjectPtr<PathObject> source (new PathObject (nullptr));
    fillEvenOdd (source->getPath());
    const auto expected = elementsOf (source->getPath());

    call ("addEllipse", { area (0, 0, 100, 100) });
    call ("loadFromData", { callApiMethod (*source, "toBase64") });
    EXPECT_FALSE (p->getPath().isUsingNonZeroWinding());
    EXPECT_TRUE (elementsOf (p->getPath()) == expected);

    juce::ReferenceCountedObjectPtr<PathObject> fromText (new PathObject (nullptr));
    callApiMethod (*fromText, "fromString", { callApiMethod (*source, "toString") });
    EXPECT_FALSE (fromText->getPath().isUsingNonZeroWinding());
    EXPECT_TRUE (elementsOf (fromText->getPath()) == expected);
}

TEST_F (PathFixture, ANumberArrayIsReadModulo256AndEmptyDataLeavesAnEmptyPath)
{
    // "n", "m" + 256, (10, 10), "l", (20, 10), "e": 10.0f is 00 00 20 41 and
    // 20.0f 00 00 A0 41, little-endian.
    call ("loadFromData", { arr ({ 110, 365, 0, 0, 32, 65, 0, 0, 32, 65, 108, 0, 0, 160, 65, 0, 0, 32, 65, 101 }) });
    const auto e = elementsOf (p->getPath());
    ASSERT_EQ (e.size(), 2u);
    EXPECT_EQ (e[0], (Element { juce::Path::Iterator::startNewSubPath, { 10, 10 } }));
    EXPECT_EQ (e[1], (Element { juce::Path::Iterator::lineTo, { 20, 10 } }));

    call ("loadFromData", { arr ({}) });
    EXPECT_TRUE (p->getPath().isEmpty());

    call ("addRectangle", { area (0, 0, 5, 5) });
    call ("loadFromData", { "" });
    EXPECT_TRUE (p->getPath().isEmpty());

    // Any other value, and a text the checked reader refuses (a count that
    // asks for gigabytes, a foreign character), leave the path as it was.
    call ("addRectangle", { area (0, 0, 5, 5) });

    for (const juce::var& other : { juce::var (12), juce::var ("4000000000.abc"), juce::var ("3.a-c"), juce::var() })
    {
        call ("loadFromData", { other });
        EXPECT_EQ (p->getPath().getBounds(), juce::Rectangle<float> (0, 0, 5, 5)) << other.toString();
    }
}

TEST_F (PathFixture, AJuceWrittenIconStreamLoads)
{
    // A small icon as JUCE writes it: "n", a start, four lines, a close and
    // the end marker, 48 bytes.
    juce::Path icon;
    icon.startNewSubPath (2.0f, 2.0f);
    icon.lineTo (14.0f, 2.0f);
    icon.lineTo (14.0f, 14.0f);
    icon.lineTo (2.0f, 14.0f);
    icon.lineTo (8.0f, 8.0f);
    icon.closeSubPath();
    juce::MemoryOutputStream out;
    icon.writePathToStream (out);
    const auto written = out.getMemoryBlock().toBase64Encoding();
    ASSERT_TRUE (written.startsWith ("48."));

    // The same text as a script stores it.
    const juce::String stored = "48.t0F....P.....wF...VP.....wF...VP...XAwF....P...XAwF...PP....AMVY";
    EXPECT_EQ (written, stored);

    call ("loadFromData", { stored });
    EXPECT_TRUE (elementsOf (p->getPath()) == elementsOf (icon));
    EXPECT_TRUE (p->getPath().isUsingNonZeroWinding());
}

TEST_F (PathFixture, LoadingFromAnotherPathObjectCopiesIt)
{
    juce::ReferenceCountedObjectPtr<PathObject> other (new PathObject (nullptr));
    callApiMethod (*other, "addRectangle", { area (1, 2, 3, 4) });

    call ("loadFromData", { juce::var (other.get()) });
    callApiMethod (*other, "addRectangle", { area (100, 100, 10, 10) });
    call ("lineTo", { -5, -5 });

    EXPECT_EQ (p->getPath().getBounds(), juce::Rectangle<float> (-5, -5, 9, 11));
    EXPECT_EQ (other->getPath().getBounds(), juce::Rectangle<float> (1, 2, 109, 108));
}

TEST_F (PathFixture, BoundsLengthPointsAndShapes)
{
    call ("startNewSubPath", { 10, 10 });
    call ("lineTo", { 20, 30 });
    EXPECT_EQ (juce::JSON::toString (bounds (2), true), "[20.0, 20.0, 20.0, 40.0]");
    EXPECT_NEAR ((double) call ("getLength"), std::sqrt (500.0), 1.0e-4);

    const auto half = call ("getPointOnPath", { std::sqrt (500.0) / 2 });
    EXPECT_NEAR ((double) half[0], 15.0, 1.0e-3);
    EXPECT_NEAR ((double) half[1], 20.0, 1.0e-3);

    // Polygons of fewer than two sides add nothing; a square's corners lie
    // on the circle, the first straight above the centre.
    p->getPath().clear();
    call ("addPolygon", { arr ({ 50, 50 }), 0, 10, 0 });
    call ("addPolygon", { arr ({ 50, 50 }), 1, 10, 0 });
    EXPECT_TRUE (p->getPath().isEmpty());
    call ("addPolygon", { arr ({ 50, 50 }), 4, 10, 0 });
    const auto e = elementsOf (p->getPath());
    ASSERT_EQ (e.size(), 5u);
    EXPECT_NEAR (e[0].points[0], 50.0f, 1.0e-4f);
    EXPECT_NEAR (e[0].points[1], 40.0f, 1.0e-4f);
    EXPECT_EQ (e[4].type, (int) juce::Path::Iterator::closePath);

    // roundCorners with 0 leaves the path as it was.
    const auto before = elementsOf (p->getPath());
    call ("roundCorners", { 0 });
    EXPECT_TRUE (elementsOf (p->getPath()) == before);

    // A star of a billion points is limited, never a stalled script.
    p->getPath().clear();
    call ("addStar", { arr ({ 0, 0 }), 1000000000, 5, 10, 0 });
    EXPECT_LE (elementsOf (p->getPath()).size(), (size_t) (2 * PathObject::maxShapeVertices + 2));

    p->getPath().clear();
    call ("addRectangle", { area (0, 0, 10, 10) });
    call ("scaleToFit", { 0, 0, 100, 50, true });
    EXPECT_EQ (p->getPath().getBounds(), juce::Rectangle<float> (25, 0, 50, 50));
}

TEST_F (PathFixture, IntersectionsOfALineWithThePath)
{
    EXPECT_TRUE (call ("getIntersection", { arr ({ 0, 50 }), arr ({ 100, 50 }), true }).isBool());
    EXPECT_FALSE ((bool) call ("getIntersection", { arr ({ 0, 50 }), arr ({ 100, 50 }), true }));

    call ("addRectangle", { area (20, 0, 60, 100) });
    const auto outside = call ("getIntersection", { arr ({ 0, 50 }), arr ({ 100, 50 }), true });
    const auto inside = call ("getIntersection", { arr ({ 0, 50 }), arr ({ 100, 50 }), false });
    ASSERT_TRUE (outside.isArray());
    ASSERT_TRUE (inside.isArray());
    EXPECT_NE (juce::JSON::toString (outside, true), juce::JSON::toString (inside, true));

    // From inside the rectangle out: the section outside starts, the section
    // inside ends, at the right edge.
    for (const bool keepOutside : { true, false })
    {
        const auto meets = call ("getIntersection", { arr ({ 50, 50 }), arr ({ 100, 50 }), keepOutside });
        ASSERT_TRUE (meets.isArray());
        EXPECT_NEAR ((double) meets[0], 80.0, 1.0e-3) << keepOutside;
        EXPECT_NEAR ((double) meets[1], 50.0, 1.0e-2) << keepOutside;
    }

    // A line beside the rectangle misses it.
    EXPECT_FALSE ((bool) call ("getIntersection", { arr ({ 0, 200 }), arr ({ 100, 200 }), false }));
}

TEST_F (PathFixture, StrokingSolidDashedAndWithoutAnyLengthToAdvance)
{
    call ("startNewSubPath", { 0, 0 });
    call ("lineTo", { 100, 0 });
    call ("lineTo", { 100, 100 });

    const auto stroked = [this] (const juce::var& stroke, const juce::var& dots)
    {
        auto result = call ("createStrokedPath", { stroke, dots });
        auto* object = dynamic_cast<PathObject*> (result.getObject());
        EXPECT_NE (object, nullptr);
        return object != nullptr ? object->getPath() : juce::Path();
    };

    const auto solid = stroked (2, juce::var());
    EXPECT_TRUE (elementsOf (stroked (2, arr ({}))) == elementsOf (solid));
    // Butt ends: the outline starts at x 0 and ends at y 100.
    EXPECT_EQ (solid.getBounds(), juce::Rectangle<float> (0, -1, 101, 101));

    // No positive length: the stroke ends, solid.
    for (const auto& dots : { arr ({ 0, 0 }), arr ({ -1, nan }), arr ({ 0.001, 0.001 }), arr ({ "a" }) })
        EXPECT_TRUE (elementsOf (stroked (2, dots)) == elementsOf (solid)) << juce::JSON::toString (dots, true);

    // Dashes so short that a long path would take too many of them: solid.
    {
        juce::ReferenceCountedObjectPtr<PathObject> longLine (new PathObject (nullptr));
        callApiMethod (*longLine, "startNewSubPath", { 0, 0 });
        callApiMethod (*longLine, "lineTo", { 1.0e6, 0 });
        const auto solidLine = callApiMethod (*longLine, "createStrokedPath", { 2, juce::var() });
        const auto dashedLine = callApiMethod (*longLine, "createStrokedPath", { 2, arr ({ 0.5, 0.5 }) });
        EXPECT_TRUE (elementsOf (dynamic_cast<PathObject*> (dashedLine.getObject())->getPath())
                     == elementsOf (dynamic_cast<PathObject*> (solidLine.getObject())->getPath()));
    }

    // A real dash list gives the dashes.
    EXPECT_GT (elementsOf (stroked (2, arr ({ 5, 5 }))).size(), 4 * elementsOf (solid).size());

    // A zero thickness strokes nothing, but the result keeps the source's
    // bounds; this path is unchanged.
    EXPECT_EQ (stroked (0, juce::var()).getBounds(), juce::Rectangle<float> (0, 0, 100, 100));
    EXPECT_EQ (p->getPath().getBounds(), juce::Rectangle<float> (0, 0, 100, 100));
}

//==============================================================================
TEST (PathHelpers, StrokeStylesFromNumbersAndObjects)
{
    const auto object = [] (const char* json) { return juce::JSON::parse (json); };

    struct Case
    {
        juce::var value;
        float thickness;
        juce::PathStrokeType::JointStyle joint;
        juce::PathStrokeType::EndCapStyle cap;
    };

    const Case cases[] = {
        { 2.5, 2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { object (R"({ "Thickness": 3, "JointStyle": "curved", "EndCapStyle": "rounded" })"), 3.0f,
          juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
        { object (R"({ "Thickness": 4, "JointStyle": "beveled", "EndCapStyle": "square" })"), 4.0f,
          juce::PathStrokeType::beveled, juce::PathStrokeType::square },
        // Unknown or missing names, and a name in another case: mitered, butt.
        { object (R"({ "Thickness": 3, "JointStyle": "round", "EndCapStyle": "Rounded" })"), 3.0f,
          juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { object (R"({ "JointStyle": 1 })"), 0.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { std::numeric_limits<double>::infinity(), 0.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { nan, 0.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { 1.0e-40, 0.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
    };

    for (const auto& c : cases)
    {
        const auto s = ApiHelpers::parseStrokeStyle (c.value);
        EXPECT_EQ (s.getStrokeThickness(), c.thickness) << juce::JSON::toString (c.value, true);
        EXPECT_EQ (s.getJointStyle(), c.joint) << juce::JSON::toString (c.value, true);
        EXPECT_EQ (s.getEndStyle(), c.cap) << juce::JSON::toString (c.value, true);
    }
}

TEST (PathHelpers, ABytesArrayAndItsBase64TextLoadTheSamePath)
{
    juce::Path source;
    fillEvenOdd (source);
    juce::MemoryOutputStream out;
    source.writePathToStream (out);
    const auto block = out.getMemoryBlock();

    juce::Array<juce::var> bytes;

    for (size_t i = 0; i < block.getSize(); ++i)
        bytes.add ((int) static_cast<const juce::uint8*> (block.getData())[i]);

    juce::Path fromArray, fromText;
    ApiHelpers::readPathData (fromArray, bytes);
    ApiHelpers::readPathData (fromText, block.toBase64Encoding());
    EXPECT_TRUE (elementsOf (fromArray) == elementsOf (source));
    EXPECT_TRUE (elementsOf (fromText) == elementsOf (source));

    // More than a megabyte of path data is refused as a whole.
    juce::MemoryBlock big (ApiHelpers::maxPathDataBytes + 16, true);
    ApiHelpers::readPathData (fromText, big.toBase64Encoding());
    EXPECT_TRUE (elementsOf (fromText) == elementsOf (source));

    EXPECT_EQ (juce::JSON::toString (ApiHelpers::pointToArray ({ 1.5f, -2.0f }), true), "[1.5, -2.0]");
}

// Texts read before come from the process's table: the same path for the
// same text (also a text made anew with the same characters), another for
// another text, each target its own copy, refused texts never kept.
TEST (PathHelpers, ATextReadAgainGivesTheSamePathAsACopyOfItsOwn)
{
    juce::Path first, second;
    fillEvenOdd (first);
    second.addRectangle (1.0f, 2.0f, 30.0f, 40.0f);

    auto textOf = [] (const juce::Path& p)
    {
        juce::MemoryOutputStream out;
        p.writePathToStream (out);
        return out.getMemoryBlock().toBase64Encoding();
    };

    const auto firstText = textOf (first), secondText = textOf (second);

    for (int round = 0; round < 3; ++round)
    {
        juce::Path a, b, again;
        ApiHelpers::readPathData (a, firstText);
        ApiHelpers::readPathData (b, secondText);
        ApiHelpers::readPathData (again, juce::String (firstText.toRawUTF8()));
        EXPECT_TRUE (elementsOf (a) == elementsOf (first)) << round;
        EXPECT_TRUE (elementsOf (b) == elementsOf (second)) << round;
        EXPECT_TRUE (elementsOf (again) == elementsOf (first)) << round;

        // A change of one copy reaches no other read.
        a.addEllipse (0.0f, 0.0f, 5.0f, 5.0f);
        juce::Path later;
        ApiHelpers::readPathData (later, firstText);
        EXPECT_TRUE (elementsOf (later) == elementsOf (first)) << round;
    }

    // A refused text leaves the target, also when read a second time.
    const auto refused = juce::MemoryBlock (ApiHelpers::maxPathDataBytes + 16, true).toBase64Encoding();

    for (int i = 0; i < 2; ++i)
    {
        juce::Path kept (second);
        ApiHelpers::readPathData (kept, refused);
        EXPECT_TRUE (elementsOf (kept) == elementsOf (second));
    }
}

} // namespace vantor::test
