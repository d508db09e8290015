#pragma once

// ScriptingObjects::PathObject: the script object "Path", a script face over
// one juce::Path (empty at first: no elements, zero bounds, non-zero
// winding). Scripts get one from Content.createPath() and hand it to the
// graphics object, which copies the path when it records a fill or stroke;
// icons are loaded with loadFromData from a base-64 text or a byte array.
// All geometry is juce::Path's.
//
// Methods, registered in this order under their argument counts:
//   loadFromData (data) through ApiHelpers::readPathData (text, byte array
//   or another path object); closeSubPath (); clear (); startNewSubPath (x,
//   y) and lineTo (x, y) with sanitised numbers; quadraticTo (cx, cy, x, y)
//   with the numbers as they are (NaN passes on); cubicTo ([cx1, cy1], [cx2,
//   cy2], x, y); addQuadrilateral (xy1, xy2, xy3, xy4); addArc (area, from,
//   to) (sanitised angles, always a new sub-path); addEllipse (area);
//   addRectangle (area); addRoundedRectangle (area, cornerSize);
//   addRoundedRectangleCustomisable (area, [cornerX, cornerY], [topLeft,
//   topRight, bottomLeft, bottomRight]); addTriangle (xy1, xy2, xy3);
//   addPolygon (center, numSides, radius, angle) (fewer than 2 sides add
//   nothing); addArrow (start, end, thickness, headWidth, headLength);
//   addStar (center, numPoints, innerRadius, outerRadius, angle);
//   scaleToFit (x, y, w, h, preserveProportions) centred; roundCorners
//   (radius) (0.01 or less changes nothing); getPointOnPath (distance) [x, y]
//   at tolerance 0.6; getIntersection (start, end, keepOutside) [x, y] or
//   false; contains (point) at tolerance 1.0; getBounds (scale) [x, y, w, h]
//   of the path scaled about the origin; getLength () at tolerance 1.0;
//   createStrokedPath (strokeData, dotData) a new path object; toString ();
//   toBase64 () JUCE's memory-block base-64 text of the binary stream;
//   fromString (text).
//
// Arguments: an area is an array of exactly four numbers and a point one of
// exactly two (ApiHelpers::getRectangleFromVar / getPointFromVar; anything
// else is the empty area or (0, 0), silently). The control points, vertices
// and corner arrays are read element by element: an element that is missing
// (a number, a short array) reads 0, a missing corner flag false. Sides and
// star points are limited to maxShapeVertices. Dash lengths that are no
// finite number above 0 are dropped; without any left, when they sum to
// less than 0.01, or when the path would take more than maxDashes dashes,
// the stroke is solid (the dashed stroker never advances otherwise, or
// takes the memory of millions of dashes).
//
// Errors: only the methods that flatten the path (getLength, contains,
// getPointOnPath, getIntersection, createStrokedPath) report one, and only
// for a path whose flattening would take more than maxFlattenedSegments line
// segments by an estimate from its curves' points (a stroke counts
// strokeFlatteningWeight times): JUCE subdivides a curve with coordinates far
// beyond any screen (quadraticTo (1e30, 0, 0, 1e30)) into up to some 200000
// lines, so a path of many of them would stall the script's thread for
// minutes. The text is "Path too large to flatten: more than 2097152 line
// segments", located at the call; the flattening of smaller paths counts
// against the run's deadline.
//
// The graphics object's fills and strokes (GraphicsObject.h) check a path
// before they record it (checkDrawing): the flattening bound above applies
// to it as well (at the tolerance of a canvas at scale 2), and so does a
// bound of what JUCE's rasteriser keeps for it: an edge table with room, on
// every scan line the path covers, for as many crossings as the busiest
// line has. Estimated from the flattened path in bands of scan lines (a
// stroke's outline crosses a line twice where its centre crosses it once,
// and its width more lines), at scale 2: a path whose table would pass
// maxEdgeTableCells cells (a zigzag of 300,000 lines over a panel 400 high
// would want 1.9 GB and 12 s on the message thread) is refused with "Path
// too large to draw: more than 16777216 scan-line crossings", located at the
// call, and nothing is recorded.
//
// Debug face: name "Path", value the bounds as "x y w h".
//
// Threads: no lock; methods run on the thread that runs the script. Other
// code reads getPath () on that thread or from a copy.

#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_graphics/juce_graphics.h>

namespace vantor::ScriptingObjects
{

class PathObject : public ConstScriptingObject
{
public:
    static constexpr int maxShapeVertices = 4096;
    static constexpr int maxDashes = 100000;
    static constexpr int maxFlattenedSegments = 1 << 21;
    static constexpr int strokeFlatteningWeight = 8;
    static constexpr int maxEdgeTableCells = 1 << 24;

    // Throws the located error's text when drawing the path is refused (see
    // above): filled, or stroked with a thickness above 0, on a canvas of
    // that height (0: the path's own extent counts).
    static void checkDrawing (const juce::Path& path, float strokeThickness, float canvasHeight);

    explicit PathObject (ProcessorWithScriptingContent* owner);
    ~PathObject() override;

    juce::Identifier getObjectName() const override { return "Path"; }
    juce::String getValueText() const override;

    juce::Path& getPath() noexcept { return path; }
    const juce::Path& getPath() const noexcept { return path; }

    // The operations behind the methods that do more than one JUCE call.
    void cubicTo (const juce::var& cxy1, const juce::var& cxy2, float x, float y);
    void addTriangle (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3);
    void addQuadrilateral (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3, const juce::var& xy4);
    void addRoundedRectangleCustomisable (const juce::var& area, const juce::var& cornerSizeXY, const juce::var& curves);
    void addPolygon (const juce::var& center, int numSides, float radius, float angle);
    void addStar (const juce::var& center, int numPoints, float innerRadius, float outerRadius, float angle);
    void addArrow (const juce::var& start, const juce::var& end, float thickness, float headWidth, float headLength);
    juce::var getBounds (float scaleFactor) const;
    juce::var getPointOnPath (float distance) const;
    juce::var getIntersection (const juce::var& start, const juce::var& end, bool keepSectionOutsidePath) const;
    juce::var createStrokedPath (const juce::var& strokeData, const juce::var& dotData) const;
    juce::String toBase64() const;

private:
    juce::Path path;

    JUCE_DECLARE_NON_COPYABLE (PathObject)
};

} // namespace vantor::ScriptingObjects
