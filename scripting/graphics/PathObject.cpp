#include "scripting/graphics/PathObject.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/objects/ApiHelpers.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <cmath>
#include <limits>
#include <vector>

namespace vantor::ScriptingObjects
{

namespace
{

PathObject* self (ApiClass* o)
{
    return static_cast<PathObject*> (o);
}

// A number as it is, narrowed to float: NaN and the infinities pass on, a
// finite number beyond the range of float becomes its largest value.
float number (const juce::var& v)
{
    const auto d = (double) v;

    if (! std::isfinite (d))
        return (float) d;

    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, d);
}

// A number whose float is NaN, infinite or denormal becomes 0.
float sanitised (const juce::var& v)
{
    auto f = number (v);
    FloatSanitizers::sanitizeFloatNumber (f);
    return f;
}

float element (const juce::var& v, int index)
{
    return ApiHelpers::getFloatElement (v, index);
}

bool flag (const juce::var& v, int index)
{
    return ApiHelpers::getBoolElement (v, index);
}

juce::Point<float> pair (const juce::var& v)
{
    return { element (v, 0), element (v, 1) };
}

juce::Rectangle<float> area (const juce::var& v)
{
    return ApiHelpers::getRectangleFromVar (v);
}

juce::Point<float> point (const juce::var& v)
{
    return ApiHelpers::getPointFromVar (v);
}

int vertexCount (const juce::var& v)
{
    return juce::jmin (ApiHelpers::toIntArgument (v), PathObject::maxShapeVertices);
}

juce::String numberText (float f)
{
    if (std::isfinite (f) && f == std::trunc (f) && std::abs (f) < 1.0e15f)
        return juce::String ((juce::int64) f);

    return juce::String (f);
}

// At most the line segments that flattening the path at the tolerance
// makes: a line is one; a curve is subdivided until its second difference d
// (the largest of its points', which each level quarters) is within the
// tolerance, so it makes at most 3 (sqrt (d / tolerance) + 1). Points that
// are not finite are never subdivided.
double flattenedSegments (const juce::Path& path, float tolerance)
{
    using Element = juce::Path::Iterator;

    const auto curve = [tolerance] (juce::Point<double> a, juce::Point<double> b, juce::Point<double> c)
    {
        const auto d = (a - b * 2.0 + c).getDistanceFromOrigin();
        return std::isfinite (d) ? d : 0.0;
    };

    double total = 0.0;
    juce::Point<double> last;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        const juce::Point<double> p1 (it.x1, it.y1), p2 (it.x2, it.y2), p3 (it.x3, it.y3);

        switch (it.elementType)
        {
            case Element::startNewSubPath: last = p1; break;
            case Element::lineTo:          last = p1; total += 1.0; break;
            case Element::closePath:       total += 1.0; break;

            case Element::quadraticTo:
                total += 3.0 * (std::sqrt (curve (last, p1, p2) / tolerance) + 1.0);
                last = p2;
                break;

            case Element::cubicTo:
                total += 3.0 * (std::sqrt (juce::jmax (curve (last, p1, p2), curve (p1, p2, p3)) / tolerance) + 1.0);
                last = p3;
                break;

            default: break;
        }
    }

    return total;
}

// Before an operation that flattens the path passes times at the tolerance:
// a path that would take more than PathObject::maxFlattenedSegments line
// segments (curves scaled far beyond any screen) is refused with a script
// error instead of stalling the thread; the work of a smaller one counts
// against the run's deadline.
void checkFlattening (const juce::Path& path, float tolerance, int passes)
{
    const auto segments = flattenedSegments (path, tolerance) * passes;

    if (! (segments <= (double) PathObject::maxFlattenedSegments))
        throw juce::String ("Path too large to flatten: more than " + juce::String (PathObject::maxFlattenedSegments)
                            + " line segments");

    ScriptDeadline::work ((uint32_t) (segments / 64.0) + 1);
}

// The flattening tolerance of JUCE's rasteriser, in physical pixels.
constexpr float rasterTolerance = 0.6f;

// The edge table JUCE's rasteriser builds to fill the path (or a stroke's
// outline) at scale 2: the scan lines covered times the crossings of the
// busiest one, counted in at most maxBands bands of lines (a segment counts
// once in each band it reaches, so a band holds at least the crossings of
// any of its lines).
double edgeTableCells (const juce::Path& path, float strokeThickness, float canvasHeight)
{
    constexpr int maxBands = 4096;
    constexpr double scale = 2.0;

    const auto halfWidth = strokeThickness > 0.0f ? 0.5 * strokeThickness : 0.0;
    const auto crossings = strokeThickness > 0.0f ? 2 : 1;
    const auto bounds = path.getBounds();

    auto top = (double) bounds.getY() - halfWidth;
    auto bottom = (double) bounds.getBottom() + halfWidth;

    if (canvasHeight > 0.0f)
    {
        top = juce::jmax (top, 0.0);
        bottom = juce::jmin (bottom, (double) canvasHeight);
    }

    if (! (bottom > top))
        return 0.0;

    const auto lines = std::ceil ((bottom - top) * scale);
    const auto numBands = (int) juce::jlimit (1.0, (double) maxBands, lines);
    const auto bandHeight = (bottom - top) / numBands;
    std::vector<int> starts ((size_t) numBands + 1, 0);
    uint32_t numSegments = 0;

    // Limited before it becomes an int: a segment may start far above a
    // band a fraction of a pixel high.
    const auto band = [&] (double y) { return (int) juce::jlimit (0.0, (double) (numBands - 1), std::floor ((y - top) / bandHeight)); };

    for (juce::PathFlatteningIterator it (path, {}, rasterTolerance / (float) scale); it.next();)
    {
        ++numSegments;
        const auto y1 = (double) juce::jmin (it.y1, it.y2) - halfWidth;
        const auto y2 = (double) juce::jmax (it.y1, it.y2) + halfWidth;

        // The rasteriser passes over a line that stays on its scan line.
        if (! (y2 > y1) || y2 <= top || y1 >= bottom)
            continue;

        starts[(size_t) band (y1)] += crossings;
        starts[(size_t) band (y2) + 1] -= crossings;
    }

    ScriptDeadline::work (numSegments / 64 + 1);

    int running = 0, busiest = 0;

    for (int i = 0; i < numBands; ++i)
    {
        running += starts[(size_t) i];
        busiest = juce::jmax (busiest, running);
    }

    return lines * busiest;
}

// The dash lengths a dashed stroke of the path can advance along: finite
// and above 0, summing to at least 0.01, and not so short that the path
// would take more than maxDashes of them. Empty otherwise (a solid stroke).
juce::Array<float> dashLengths (const juce::Path& path, const juce::var& dotData)
{
    juce::Array<float> lengths;

    if (auto* a = dotData.getArray())
    {
        for (const auto& v : *a)
        {
            const auto f = number (v);

            if (std::isfinite (f) && f > 0.0f)
                lengths.add (f);
        }
    }

    double sum = 0.0;

    for (auto f : lengths)
        sum += f;

    if (sum < 0.01)
    {
        lengths.clear();
        return lengths;
    }

    const auto numDashes = (double) path.getLength ({}, 1.0f) / sum * lengths.size();

    if (! (numDashes <= (double) PathObject::maxDashes))
        lengths.clear();

    return lengths;
}

} // namespace

void PathObject::checkDrawing (const juce::Path& path, float strokeThickness, float canvasHeight)
{
    checkFlattening (path, rasterTolerance / 2.0f, strokeThickness > 0.0f ? strokeFlatteningWeight : 1);

    if (! (edgeTableCells (path, strokeThickness, canvasHeight) <= (double) maxEdgeTableCells))
        throw juce::String ("Path too large to draw: more than " + juce::String (maxEdgeTableCells) + " scan-line crossings");
}

PathObject::PathObject (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0)
{
    addFunction1 ("loadFromData", [] (juce::var&, ApiClass* o, juce::var d) { ApiHelpers::readPathData (self (o)->path, d); });
    addFunction0 ("closeSubPath", [] (juce::var&, ApiClass* o) { self (o)->path.closeSubPath(); });
    addFunction0 ("clear", [] (juce::var&, ApiClass* o) { self (o)->path.clear(); });
    addFunction2 ("startNewSubPath", [] (juce::var&, ApiClass* o, juce::var x, juce::var y)
                  { self (o)->path.startNewSubPath (sanitised (x), sanitised (y)); });
    addFunction2 ("lineTo", [] (juce::var&, ApiClass* o, juce::var x, juce::var y)
                  { self (o)->path.lineTo (sanitised (x), sanitised (y)); });
    addFunction4 ("quadraticTo", [] (juce::var&, ApiClass* o, juce::var cx, juce::var cy, juce::var x, juce::var y)
                  { self (o)->path.quadraticTo (number (cx), number (cy), number (x), number (y)); });
    addFunction4 ("cubicTo", [] (juce::var&, ApiClass* o, juce::var c1, juce::var c2, juce::var x, juce::var y)
                  { self (o)->cubicTo (c1, c2, number (x), number (y)); });
    addFunction4 ("addQuadrilateral", [] (juce::var&, ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d)
                  { self (o)->addQuadrilateral (a, b, c, d); });
    addFunction3 ("addArc", [] (juce::var&, ApiClass* o, juce::var a, juce::var from, juce::var to)
    {
        const auto r = area (a);
        self (o)->path.addArc (r.getX(), r.getY(), r.getWidth(), r.getHeight(), sanitised (from), sanitised (to), true);
    });
    addFunction1 ("addEllipse", [] (juce::var&, ApiClass* o, juce::var a) { self (o)->path.addEllipse (area (a)); });
    addFunction1 ("addRectangle", [] (juce::var&, ApiClass* o, juce::var a) { self (o)->path.addRectangle (area (a)); });
    addFunction2 ("addRoundedRectangle", [] (juce::var&, ApiClass* o, juce::var a, juce::var corner)
                  { self (o)->path.addRoundedRectangle (area (a), number (corner)); });
    addFunction3 ("addRoundedRectangleCustomisable", [] (juce::var&, ApiClass* o, juce::var a, juce::var corner, juce::var curves)
                  { self (o)->addRoundedRectangleCustomisable (a, corner, curves); });
    addFunction3 ("addTriangle", [] (juce::var&, ApiClass* o, juce::var a, juce::var b, juce::var c)
                  { self (o)->addTriangle (a, b, c); });
    addFunction4 ("addPolygon", [] (juce::var&, ApiClass* o, juce::var c, juce::var sides, juce::var radius, juce::var angle)
                  { self (o)->addPolygon (c, vertexCount (sides), number (radius), number (angle)); });
    addFunction5 ("addArrow", [] (juce::var&, ApiClass* o, juce::var s, juce::var e, juce::var t, juce::var w, juce::var l)
                  { self (o)->addArrow (s, e, number (t), number (w), number (l)); });
    addFunction5 ("addStar", [] (juce::var&, ApiClass* o, juce::var c, juce::var n, juce::var inner, juce::var outer, juce::var angle)
                  { self (o)->addStar (c, vertexCount (n), number (inner), number (outer), number (angle)); });
    addFunction5 ("scaleToFit", [] (juce::var&, ApiClass* o, juce::var x, juce::var y, juce::var w, juce::var h, juce::var keep)
    {
        auto& p = self (o)->path;
        p.applyTransform (p.getTransformToScaleToFit (number (x), number (y), number (w), number (h),
                                                      ApiHelpers::toBoolArgument (keep), juce::Justification::centred));
    });
    addFunction1 ("roundCorners", [] (juce::var&, ApiClass* o, juce::var radius)
    {
        auto& p = self (o)->path;
        p = p.createPathWithRoundedCorners (number (radius));
    });
    addFunction1 ("getPointOnPath", [] (juce::var& r, ApiClass* o, juce::var d) { r = self (o)->getPointOnPath (number (d)); });
    addFunction3 ("getIntersection", [] (juce::var& r, ApiClass* o, juce::var s, juce::var e, juce::var keep)
                  { r = self (o)->getIntersection (s, e, ApiHelpers::toBoolArgument (keep)); });
    addFunction1 ("contains", [] (juce::var& r, ApiClass* o, juce::var p)
    {
        checkFlattening (self (o)->path, 1.0f, 1);
        r = self (o)->path.contains (point (p), 1.0f);
    });
    addFunction1 ("getBounds", [] (juce::var& r, ApiClass* o, juce::var f) { r = self (o)->getBounds (number (f)); });
    addFunction0 ("getLength", [] (juce::var& r, ApiClass* o)
    {
        checkFlattening (self (o)->path, 1.0f, 1);
        r = (double) self (o)->path.getLength ({}, 1.0f);
    });
    addFunction2 ("createStrokedPath", [] (juce::var& r, ApiClass* o, juce::var stroke, juce::var dots)
                  { r = self (o)->createStrokedPath (stroke, dots); });
    addFunction0 ("toString", [] (juce::var& r, ApiClass* o) { r = self (o)->path.toString(); });
    addFunction0 ("toBase64", [] (juce::var& r, ApiClass* o) { r = self (o)->toBase64(); });
    addFunction1 ("fromString", [] (juce::var&, ApiClass* o, juce::var text)
                  { self (o)->path.restoreFromString (text.toString()); });
}

PathObject::~PathObject() = default;

juce::String PathObject::getValueText() const
{
    const auto b = path.getBounds();
    return numberText (b.getX()) + " " + numberText (b.getY()) + " " + numberText (b.getWidth()) + " "
           + numberText (b.getHeight());
}

void PathObject::cubicTo (const juce::var& cxy1, const juce::var& cxy2, float x, float y)
{
    path.cubicTo (pair (cxy1), pair (cxy2), { x, y });
}

void PathObject::addTriangle (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3)
{
    path.addTriangle (pair (xy1), pair (xy2), pair (xy3));
}

void PathObject::addQuadrilateral (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3, const juce::var& xy4)
{
    const auto a = pair (xy1), b = pair (xy2), c = pair (xy3), d = pair (xy4);
    path.addQuadrilateral (a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
}

void PathObject::addRoundedRectangleCustomisable (const juce::var& a, const juce::var& cornerSizeXY, const juce::var& curves)
{
    const auto r = area (a);
    path.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), element (cornerSizeXY, 0),
                              element (cornerSizeXY, 1), flag (curves, 0), flag (curves, 1), flag (curves, 2),
                              flag (curves, 3));
}

void PathObject::addPolygon (const juce::var& center, int numSides, float radius, float angle)
{
    if (numSides <= 1)
        return;

    const auto c = point (center);

    for (int i = 0; i < numSides; ++i)
    {
        const auto a = angle + (float) i * juce::MathConstants<float>::twoPi / (float) numSides;
        const juce::Point<float> p (c.x + radius * std::sin (a), c.y - radius * std::cos (a));

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    path.closeSubPath();
}

void PathObject::addStar (const juce::var& center, int numPoints, float innerRadius, float outerRadius, float angle)
{
    if (numPoints > 1)
        path.addStar (point (center), numPoints, innerRadius, outerRadius, angle);
}

void PathObject::addArrow (const juce::var& start, const juce::var& end, float thickness, float headWidth, float headLength)
{
    path.addArrow ({ point (start), point (end) }, thickness, headWidth, headLength);
}

juce::var PathObject::getBounds (float scaleFactor) const
{
    return ApiHelpers::getVarRectangle (path.getBoundsTransformed (juce::AffineTransform::scale (scaleFactor)));
}

juce::var PathObject::getPointOnPath (float distance) const
{
    checkFlattening (path, 0.6f, 1);
    return ApiHelpers::pointToArray (path.getPointAlongPath (distance, {}, 0.6f));
}

juce::var PathObject::getIntersection (const juce::var& start, const juce::var& end, bool keepSectionOutsidePath) const
{
    // The meeting test, then the clipping: two containment tests and a walk.
    checkFlattening (path, 0.6f, 4);
    auto s = point (start);
    s.y -= 0.001f;
    const juce::Line<float> line (s, point (end));

    bool meets = false;

    for (juce::PathFlatteningIterator it (path, {}, 1.0f); it.next();)
    {
        if (line.intersects ({ it.x1, it.y1, it.x2, it.y2 }))
        {
            meets = true;
            break;
        }
    }

    if (! meets)
        return false;

    const auto clipped = path.getClippedLine (line, keepSectionOutsidePath);
    return ApiHelpers::pointToArray (keepSectionOutsidePath ? clipped.getStart() : clipped.getEnd());
}

juce::var PathObject::createStrokedPath (const juce::var& strokeData, const juce::var& dotData) const
{
    // A stroke keeps several outline points per segment: it counts for more.
    checkFlattening (path, 1.0f, strokeFlatteningWeight);
    const auto stroke = ApiHelpers::parseStrokeStyle (strokeData);
    juce::ReferenceCountedObjectPtr<PathObject> stroked (new PathObject (getScriptProcessor()));
    const auto dashes = dashLengths (path, dotData);

    if (! dashes.isEmpty())
        stroke.createDashedStroke (stroked->path, path, dashes.begin(), dashes.size(), {}, 1.0f);
    else
        stroke.createStrokedPath (stroked->path, path, {}, 1.0f);

    // The outline keeps at least this path's bounds when it is fitted later.
    const auto b = path.getBounds();
    stroked->path.startNewSubPath (b.getTopLeft());
    stroked->path.startNewSubPath (b.getBottomRight());
    return juce::var (stroked.get());
}

juce::String PathObject::toBase64() const
{
    juce::MemoryOutputStream out;
    path.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

} // namespace vantor::ScriptingObjects
