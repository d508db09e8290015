#pragma once

// The recorded actions of the script graphics object (GraphicsObject.h):
// one class per drawing call in ScriptedDrawActions, one per layer effect in
// ScriptedPostDrawActions (post actions of ui/drawing/PostActionBase.h,
// bound to the layer that was innermost when they were recorded, plus the
// noise action, which is a plain draw action).
//
// Every action holds its arguments already converted (and made finite where
// the graphics object says so) and draws them unchanged at each replay:
// perform never fails, reports nothing and changes no field of its own but
// the images and scale the replay hands it (and the shader action its last
// read-back). Paths, gradients and texts are copies, fonts and images shared
// handles, the vector image and the shader references to their script
// objects (drawn as they are at replay). The type name of an action is its
// class name.
//
// Threads: made on the thread that runs the paint routine, performed on the
// message thread (the replay); reference counts are atomic, so the last
// release may come from either. Nothing a script still holds is read at
// replay but the vector image, whose drawing belongs to the message thread,
// and the shader, which guards what it shares with the script under its own
// lock (a replay into an OpenGL context runs on the context's thread while
// it holds the message thread's lock).

#include "platform/blur/ShadowKit.h"
#include "ui/drawing/DrawActions.h"
#include "ui/drawing/NoiseMapManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vantor::ScriptingObjects
{
class SVGObject;
class ScriptShader;
}

namespace vantor::ScriptedDrawActions
{

using ActionBase = DrawActions::ActionBase;
using TypeName = ActionBase::TypeName;

// Bounds of what a script's numbers may make a replay allocate: the radius
// of a shadow blurred from the drawn alpha (in physical pixels) and each side
// of a path shadow's image.
constexpr int maxShadowRadius = 254;
constexpr int maxShadowImageSize = 4096;

// Images are placed through JUCE's integer pixel positions: an image
// action whose area lies beyond this distance from the origin (far outside
// any window) draws nothing instead of overflowing them.
constexpr float maxImagePosition = (float) (1 << 20);

bool isPlaceable (juce::Rectangle<float> area) noexcept;

// The path with every coordinate a finite number within maxImagePosition of
// the origin: one that is no finite number becomes 0, one beyond is taken
// to the bound. JUCE's rasteriser turns a path's coordinates into integers
// (256 steps a pixel) without a check, so a coordinate beyond the int range
// there is undefined. The path as it is when no coordinate needs a change.
juce::Path placeablePath (const juce::Path& path);

// What of a filled path the rasteriser can show inside an area of pixels,
// as edges that JUCE's rasteriser steps through within its integer range.
// Placeable coordinates are not enough there: it rounds an edge's ends to
// 1/256 of a pixel and steps along the edge by its slope, so an edge almost
// level across a rounding step (a path stretched into an area, or turned by
// a transform) reaches far beyond the int range. The path is flattened in
// pixels (toPixels, at the rasteriser's 0.6 pixels); each edge is cut to
// the area's top and bottom and runs along the area's left or right side
// where it lies beyond it (as the rasteriser keeps it within its clip: the
// same fill inside the area, for open sub-paths as well); an edge almost
// level is split at its middle, moved up a 2^-20 part of its width. The
// edges are mapped back into the path's units, each one a sub-path of its
// own. Without a known transform (transformKnown false: toPixels is only
// the context's scale) every edge is split, moved aside by a 2^-22 part of
// its length, so that no rotation makes it level. The way back is the
// inverse worked out in doubles (JUCE's inverted() refuses what vanishes in
// floats). Nothing for an empty area, a transform that cannot be inverted,
// or one that puts a point of the area beyond the floats in the path's
// units.
juce::Path rasterisablePath (const juce::Path& path, juce::Rectangle<float> pixelArea, const juce::AffineTransform& toPixels,
                             bool transformKnown);

// The transform from the context's user space into its pixels, where the
// context tells it (JUCE's software renderer).
std::optional<juce::AffineTransform> pixelTransformOf (juce::Graphics& g);

// The path filled into the context through rasterisablePath, clipped to the
// context's clip (with a margin of a few pixels), and the outline of a
// stroke filled so.
void fillRasterisable (juce::Graphics& g, const juce::Path& path);
void strokeRasterisable (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke);

#define VANTOR_DRAW_ACTION_TYPE(name) \
    TypeName getType() const override { return #name; }

// An action of one value drawn by one call (Op: its type name and the call).
template <typename Value, typename Op>
struct ValueAction : public ActionBase
{
    explicit ValueAction (Value v) : value (std::move (v)) {}
    void perform (juce::Graphics& g) override { Op::draw (g, value); }
    TypeName getType() const override { return Op::name; }
    const Value value;
};

// An outline: a shape and the stroke it is drawn with.
template <typename Shape, typename Stroke, typename Op>
struct StrokeAction : public ActionBase
{
    StrokeAction (Shape s, Stroke w) : shape (std::move (s)), stroke (w) {}
    void perform (juce::Graphics& g) override { Op::draw (g, shape, stroke); }
    TypeName getType() const override { return Op::name; }
    const Shape shape;
    const Stroke stroke;
};

#define VANTOR_VALUE_ACTION(className, ValueType, call)                          \
    struct className##Op                                                         \
    {                                                                            \
        static constexpr char name[] = #className;                               \
        static void draw (juce::Graphics& g, const ValueType& v) { call; }       \
    };                                                                           \
    using className = ValueAction<ValueType, className##Op>;

#define VANTOR_STROKE_ACTION(className, ShapeType, StrokeType, call)                             \
    struct className##Op                                                                         \
    {                                                                                            \
        static constexpr char name[] = #className;                                               \
        static void draw (juce::Graphics& g, const ShapeType& s, const StrokeType& w) { call; }  \
    };                                                                                           \
    using className = StrokeAction<ShapeType, StrokeType, className##Op>;

VANTOR_VALUE_ACTION (fillAll, juce::Colour, g.fillAll (v))
VANTOR_VALUE_ACTION (setColour, juce::Colour, g.setColour (v))
VANTOR_VALUE_ACTION (setOpacity, float, g.setOpacity (v))
VANTOR_VALUE_ACTION (setFont, juce::Font, g.setFont (v))
VANTOR_VALUE_ACTION (setGradientFill, juce::ColourGradient, g.setGradientFill (v))
// Composed with the context's transform: it holds for every following action
// of the same list or layer.
VANTOR_VALUE_ACTION (addTransform, juce::AffineTransform, g.addTransform (v))
VANTOR_VALUE_ACTION (fillRect, juce::Rectangle<float>, g.fillRect (v))
VANTOR_VALUE_ACTION (fillEllipse, juce::Rectangle<float>, g.fillEllipse (v))
VANTOR_VALUE_ACTION (fillPath, juce::Path, fillRasterisable (g, v))

VANTOR_STROKE_ACTION (drawRect, juce::Rectangle<float>, float, g.drawRect (s, w))
VANTOR_STROKE_ACTION (drawEllipse, juce::Rectangle<float>, float, g.drawEllipse (s, w))
VANTOR_STROKE_ACTION (drawLine, juce::Line<float>, float, g.drawLine (s, w))
// Stroked as Graphics::strokePath strokes (the identity transform, the
// context's pixel scale), then filled as fillPath.
VANTOR_STROKE_ACTION (drawPath, juce::Path, juce::PathStrokeType, strokeRasterisable (g, s, w))

#undef VANTOR_VALUE_ACTION
#undef VANTOR_STROKE_ACTION

// A line one pixel wide at an integer position across the axis: fills
// from start to end along it when end > start, else nothing
// (drawHorizontalLine: y, x1, x2; drawVerticalLine: x, y1, y2).
template <bool horizontal>
struct AxisLine : public ActionBase
{
    AxisLine (int pos, float from, float to) : position (pos), start (from), end (to) {}
    void perform (juce::Graphics& g) override;

    TypeName getType() const override
    {
        if constexpr (horizontal)
            return "drawHorizontalLine";
        else
            return "drawVerticalLine";
    }

    const int position;
    const float start, end;
};

using drawHorizontalLine = AxisLine<true>;
using drawVerticalLine = AxisLine<false>;

// One line, shortened with an ellipsis when it does not fit.
struct drawText : public ActionBase
{
    drawText (juce::String t, juce::Rectangle<float> a, int just) : text (std::move (t)), area (a), justification (just) {}
    void perform (juce::Graphics& g) override { g.drawText (text, area, justification, true); }
    VANTOR_DRAW_ACTION_TYPE (drawText)
    const juce::String text;
    const juce::Rectangle<float> area;
    const juce::Justification justification;
};

// The area is converted when the call is recorded: a script that changes
// its array afterwards moves nothing that was recorded.
struct drawFittedText : public ActionBase
{
    drawFittedText (juce::String t, juce::Rectangle<int> a, int just, int lines, float scale)
        : text (std::move (t)), area (a), justification (just), maxLines (lines), minHorizontalScale (scale)
    {
    }
    void perform (juce::Graphics& g) override { g.drawFittedText (text, area, justification, maxLines, minHorizontalScale); }
    VANTOR_DRAW_ACTION_TYPE (drawFittedText)
    const juce::String text;
    const juce::Rectangle<int> area;
    const juce::Justification justification;
    const int maxLines;
    const float minHorizontalScale;
};

struct drawMultiLineText : public ActionBase
{
    drawMultiLineText (juce::String t, int x, int baseline, int width, int just, float lead)
        : text (std::move (t)), startX (x), baselineY (baseline), maxWidth (width), justification (just), leading (lead)
    {
    }
    void perform (juce::Graphics& g) override { g.drawMultiLineText (text, startX, baselineY, maxWidth, justification, leading); }
    VANTOR_DRAW_ACTION_TYPE (drawMultiLineText)
    const juce::String text;
    const int startX, baselineY, maxWidth;
    const juce::Justification justification;
    const float leading;
};

// Draws the source rectangle (0, yOffset, image width, area height x scale)
// into the area (truncated to integers): yOffset picks a frame of a film
// strip.
struct drawImage : public ActionBase
{
    drawImage (juce::Image i, juce::Rectangle<float> a, float sourceScale, int offset)
        : image (i), area (a), scale (sourceScale), yOffset (offset)
    {
    }
    void perform (juce::Graphics& g) override;
    VANTOR_DRAW_ACTION_TYPE (drawImage)
    const juce::Image image;
    const juce::Rectangle<float> area;
    const float scale;
    const int yOffset;
};

// Draws the image scaled into the area with its aspect ratio kept, placed
// by the rectangle placement flags (a fixed picture of a panel).
struct drawImageWithin : public ActionBase
{
    drawImageWithin (juce::Image i, juce::Rectangle<int> a, int placementFlags)
        : image (i), area (a), placement (placementFlags)
    {
    }
    void perform (juce::Graphics& g) override;
    VANTOR_DRAW_ACTION_TYPE (drawImageWithin)
    const juce::Image image;
    const juce::Rectangle<int> area;
    const int placement;
};

struct drawDropShadow : public ActionBase
{
    // The radius is taken within 0 .. maxShadowRadius.
    drawDropShadow (juce::Rectangle<int> a, juce::Colour c, int radius)
        : area (a), shadow (c, juce::jlimit (0, maxShadowRadius, radius), {})
    {
    }
    void perform (juce::Graphics& g) override;
    VANTOR_DRAW_ACTION_TYPE (drawDropShadow)
    const juce::Rectangle<int> area;
    const juce::DropShadow shadow;
};

// Rounded rectangles: all corners rounded, or a path whose flagged corners
// are rounded, or (no flag set) a plain rectangle.
struct RoundedRectangleData
{
    juce::Rectangle<float> area;
    float cornerSize = 0.0f;
    bool allRounded = true;
    bool roundTopLeft = true, roundTopRight = true, roundBottomLeft = true, roundBottomRight = true;

    bool anyCornerRounded() const noexcept { return roundTopLeft || roundTopRight || roundBottomLeft || roundBottomRight; }
    juce::Path createPath() const;
};

struct fillRoundedRect : public ActionBase
{
    explicit fillRoundedRect (const RoundedRectangleData& d) : data (d) {}
    void perform (juce::Graphics& g) override;
    VANTOR_DRAW_ACTION_TYPE (fillRoundedRect)
    const RoundedRectangleData data;
};

struct drawRoundedRectangle : public ActionBase
{
    drawRoundedRectangle (const RoundedRectangleData& d, float border) : data (d), borderSize (border) {}
    void perform (juce::Graphics& g) override;
    VANTOR_DRAW_ACTION_TYPE (drawRoundedRectangle)
    const RoundedRectangleData data;
    const float borderSize;
};

// The shadow of the alpha of everything drawn before it (the replay's main
// image), drawn into an image of its own that the replay lays over main.
struct addDropShadowFromAlpha : public ActionBase
{
    addDropShadowFromAlpha (juce::Colour c, int radius) : shadow (c, radius, {}) {}
    void perform (juce::Graphics& g) override;
    bool wantsCachedImage() const override { return true; }
    VANTOR_DRAW_ACTION_TYPE (addDropShadowFromAlpha)
    const juce::DropShadow shadow;
};

// The path stretched into the area grown by the radius, filled in the colour
// and blurred. The graphics object records it only for a path with width
// and height; the radius is taken within 0 .. maxShadowRadius at replay.
struct drawDropShadowFromPath : public ActionBase
{
    drawDropShadowFromPath (juce::Path p, juce::Rectangle<float> a, juce::Colour c, int r)
        : path (std::move (p)), area (a), colour (c), radius (r)
    {
    }
    void perform (juce::Graphics& g) override;
    VANTOR_DRAW_ACTION_TYPE (drawDropShadowFromPath)
    const juce::Path path;
    const juce::Rectangle<float> area;
    const juce::Colour colour;
    const int radius;
};

// The shadow of a text's outline (in the font that was current when it was
// recorded), drawn through the shadow kit into the image the replay hands it
// at the replay's scale; the text itself is not drawn.
struct drawTextShadow : public ActionBase
{
    drawTextShadow (juce::String t, juce::Font f, juce::Rectangle<float> a, int just, platform::blur::ShadowParameters s)
        : text (std::move (t)), font (f), area (a), justification (just), shadow (s)
    {
    }
    void perform (juce::Graphics& g) override;
    bool wantsCachedImage() const override { return true; }
    VANTOR_DRAW_ACTION_TYPE (drawTextShadow)
    const juce::String text;
    const juce::Font font;
    const juce::Rectangle<float> area;
    const juce::Justification justification;
    const platform::blur::ShadowParameters shadow;
};

// The vector image as it is at replay, fitted into the bounds. Holds its
// script object by reference.
struct drawSVG : public ActionBase
{
    drawSVG (ScriptingObjects::SVGObject* object, juce::Rectangle<float> b, float o);
    ~drawSVG() override;
    void perform (juce::Graphics& g) override;
    VANTOR_DRAW_ACTION_TYPE (drawSVG)
    const juce::ReferenceCountedObjectPtr<ScriptingObjects::SVGObject> svg;
    const juce::Rectangle<float> bounds;
    const float opacity;
};

// Fills the whole context with a random hue (saturation 0.33, brightness
// 0.5, alpha 76): each repaint shows another tint. The label is kept only.
struct drawRepaintMarker : public ActionBase
{
    explicit drawRepaintMarker (juce::String l) : label (l.isEmpty() ? juce::String ("anonymous repaint") : l) {}
    void perform (juce::Graphics& g) override;
    VANTOR_DRAW_ACTION_TYPE (drawRepaintMarker)
    const juce::String label;
};

// The shader object's program in the area (rounded from the script's
// floats), run on the thread that replays into an OpenGL-backed context:
// a program that has to be compiled is compiled there first (the compile
// result and the statistics go to the shader object; a failed one draws
// nothing); then the shader object is told the handler's last area and
// scale and this area, the program fills the area with the shader's blend
// function (the previous blend state restored afterwards), and when the
// shader object wants it the area is read back from the frame buffer into an
// image (rows flipped to run top-down) that goes to the shader object. While
// a screenshot is rendered the shader's cached image is drawn instead. A
// context that is no OpenGL one draws nothing. Holds the shader object by
// reference (as drawSVG does) and the handler weakly.
struct addShader : public ActionBase
{
    addShader (DrawActions::Handler* handler, ScriptingObjects::ScriptShader* shader, juce::Rectangle<int> area);
    ~addShader() override;
    void perform (juce::Graphics& g) override;
    VANTOR_DRAW_ACTION_TYPE (addShader)

    const juce::WeakReference<DrawActions::Handler> handler;
    const juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptShader> shader;
    const juce::Rectangle<int> area;

    // The last image read back (the drawing thread's).
    juce::Image capturedImage;

private:
    void readBack();
};

} // namespace vantor::ScriptedDrawActions

namespace vantor::ScriptedPostDrawActions
{

using PostActionBase = DrawActions::PostActionBase;
using Data = PostActionBase::Data;

// Radius 0 changes nothing; any other runs Stack Blur (whose least radius is
// 2). The Gaussian blur's class keeps its historic spelling.
struct guassianBlur : public PostActionBase
{
    explicit guassianBlur (int r) : radius (juce::jlimit (0, 100, r)) {}
    void perform (Data& d) override;
    const int radius;
};

struct boxBlur : public guassianBlur
{
    using guassianBlur::guassianBlur;
};

struct desaturate : public PostActionBase
{
    void perform (Data& d) override;
};

struct applyHSL : public PostActionBase
{
    applyHSL (float h, float s, float l) : hue (h), saturation (s), lightness (l) {}
    void perform (Data& d) override;
    const float hue, saturation, lightness;
};

struct applyGamma : public PostActionBase
{
    explicit applyGamma (float g) : gamma (g) {}
    void perform (Data& d) override;
    const float gamma;
};

struct applyGradientMap : public PostActionBase
{
    applyGradientMap (juce::Colour dark, juce::Colour bright) : darkColour (dark), brightColour (bright) {}
    void perform (Data& d) override;
    const juce::Colour darkColour, brightColour;
};

// delta > 0 sharpens delta times, delta < 0 softens -delta times.
struct applySharpness : public PostActionBase
{
    explicit applySharpness (int d) : delta (d) {}
    void perform (Data& d) override;
    const int delta;
};

struct applySepia : public PostActionBase
{
    void perform (Data& d) override;
};

// Leaves the image as it is.
struct applyVignette : public PostActionBase
{
    applyVignette (float a, float r, float f) : amount (a), radius (r), falloff (f) {}
    void perform (Data&) override {}
    const float amount, radius, falloff;
};

// Multiplies the layer by the path's coverage (or its inverse). The path is
// in the panel's coordinates and scaled by the layer's scale factor at
// replay, so the mask lines up with what the layer drew at any scale.
struct applyMask : public PostActionBase
{
    applyMask (juce::Path p, bool inv) : path (std::move (p)), invert (inv) {}
    void perform (Data& d) override;
    bool needsStackData() const override { return true; }
    const juce::Path path;
    const bool invert;
};

// The largest side of a noise area: noise maps are made at the area's size
// (times a scale of at most 2) and kept.
constexpr int maxNoiseAreaSize = 4096;

// A draw action: the noise map of the area's size (scaled by scale when that
// is not 1) from the shared cache, drawn over the area in black at the alpha.
struct addNoise : public DrawActions::ActionBase
{
    addNoise (float a, float s, juce::Rectangle<int> r, bool mono)
        : alpha (juce::jlimit (0.0f, 1.0f, a)), scale (juce::jlimit (0.125f, 2.0f, s)), area (r),
          monochromatic (mono)
    {
    }
    void perform (juce::Graphics& g) override;
    DrawActions::ActionBase::TypeName getType() const override { return "addNoise"; }
    juce::SharedResourcePointer<NoiseMapManager> noiseMaps;
    const float alpha, scale;
    const juce::Rectangle<int> area;
    const bool monochromatic;
};

} // namespace vantor::ScriptedPostDrawActions

#undef VANTOR_DRAW_ACTION_TYPE
