/*
 * Records the drawing calls of a script's paint routine as action objects for a later replay;
 * nothing is drawn here. The constructor registers the methods under their script names, and each
 * call converts its arguments, bounds most coordinates and hands a new action to
 * drawActionHandler. Drawing actions go through add(), while effects on a layer go through
 * addPostAction() and need an open layer. Two pieces of state link the calls: the font last set,
 * which string widths and text shadows use, and the count of refused layers, which endLayer()
 * needs to pair ends with beginnings.
 */
#include "scripting/graphics/GraphicsObject.h"

#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "scripting/graphics/MarkdownObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/drawing/ImageBlendModes.h"

#include <cmath>

namespace vantor::ScriptingObjects
{

namespace
{

namespace A = ScriptedDrawActions;
namespace P = ScriptedPostDrawActions;

GraphicsObject* self (ApiClass* o)
{
    // The cast is unchecked: the functions registered in the constructor have to be called with a
    // GraphicsObject.
    return static_cast<GraphicsObject*> (o);
}

float finite (const juce::var& v)
{
    return ApiHelpers::toSanitizedFloat (v);
}

int integer (const juce::var& v)
{
    return ApiHelpers::toIntArgument (v);
}

juce::Colour colour (const juce::var& v)
{
    return juce::Colour (ApiHelpers::getColourFromVar (v));
}

int justification (const juce::var& v)
{
    return ApiHelpers::getJustification (v.toString());
}

const PathObject* pathObject (const juce::var& v)
{
    // Gives null for a value that is no object or an object of another type, so callers test the
    // result before they use it.
    return dynamic_cast<const PathObject*> (v.getObject());
}

// The transform that stretches bounds onto target (no aspect ratio kept).
juce::AffineTransform stretch (juce::Rectangle<float> bounds, juce::Rectangle<float> target)
{
    // Divides by the size of bounds, so callers make sure that it has an area. Bounds at x 10 with
    // width 20, stretched onto x 100 with width 40, give a scale of 2 and a shift of 80: x 10
    // lands on 100 and x 30 on 140.
    const auto sx = target.getWidth() / bounds.getWidth();
    const auto sy = target.getHeight() / bounds.getHeight();
    return { sx, 0.0f, target.getX() - bounds.getX() * sx, 0.0f, sy, target.getY() - bounds.getY() * sy };
}

// JUCE places shapes and texts through integer pixel positions: a script's
// coordinate is kept within the distance beyond which no window reaches.
float placeable (float v)
{
    return juce::jlimit (-A::maxImagePosition, A::maxImagePosition, v);
}

bool hasArea (juce::Rectangle<float> r)
{
    // Negative sizes count as no area too, and so does NaN, for which both comparisons are false.
    return r.getWidth() > 0.0f && r.getHeight() > 0.0f;
}

// A line thickness or border: finite, and no wider than a coordinate may
// reach (a stroke's outline lies that far from its path).
float thicknessOf (const juce::var& v)
{
    return placeable (finite (v));
}

juce::Path triangle (float angle)
{
    // The tip points up at angle 0 and down after half a turn. The rotation is about the origin
    // and moves the shape out of the unit square, which does no harm because the callers stretch
    // its new bounds onto their area.
    juce::Path p;
    p.startNewSubPath (0.5f, 0.0f);
    p.lineTo (1.0f, 1.0f);
    p.lineTo (0.0f, 1.0f);
    p.closeSubPath();
    p.applyTransform (juce::AffineTransform::rotation (angle));
    return p;
}

A::RoundedRectangleData roundedRectangle (juce::Rectangle<float> area, const juce::var& cornerData)
{
    A::RoundedRectangleData d;
    d.area = area;

    // The corners come either as a plain number or as an object with CornerSize and Rounded. The
    // flags of the Rounded array are read in the order top left, top right, bottom left, bottom
    // right; without an array the defaults of RoundedRectangleData stand.
    if (auto* o = cornerData.getDynamicObject())
    {
        d.cornerSize = finite (o->getProperty ("CornerSize"));
        const auto& rounded = o->getProperty ("Rounded");

        if (rounded.isArray())
        {
            d.allRounded = false;
            d.roundTopLeft = ApiHelpers::getBoolElement (rounded, 0);
            d.roundTopRight = ApiHelpers::getBoolElement (rounded, 1);
            d.roundBottomLeft = ApiHelpers::getBoolElement (rounded, 2);
            d.roundBottomRight = ApiHelpers::getBoolElement (rounded, 3);
        }
    }
    else
    {
        d.cornerSize = finite (cornerData);
    }

    return d;
}

// The blend mode of exactly that name, or -1; no identifier is made for
// what a script passes.
int blendModeIndex (const juce::String& name)
{
    const auto& names = getImageBlendModeNames();

    // The comparison is exact, including upper and lower case. The result indexes the same list,
    // which beginBlendLayer() reads again with it.
    for (int i = 0; i < names.size(); ++i)
        if (names.getReference (i).toString() == name)
            return i;

    return -1;
}

} // namespace

// In these macros the name is both what the script calls and the method that runs, and the digit
// has to match the method's number of arguments. The result variable is left untouched, so methods
// that return something are registered by hand.
#define VANTOR_GRAPHICS_0(name) addFunction0 (#name, [] (juce::var&, ApiClass* o) { self (o)->name(); })
#define VANTOR_GRAPHICS_1(name) addFunction1 (#name, [] (juce::var&, ApiClass* o, juce::var a) { self (o)->name (a); })
#define VANTOR_GRAPHICS_2(name) \
    addFunction2 (#name, [] (juce::var&, ApiClass* o, juce::var a, juce::var b) { self (o)->name (a, b); })
#define VANTOR_GRAPHICS_3(name) \
    addFunction3 (#name, [] (juce::var&, ApiClass* o, juce::var a, juce::var b, juce::var c) { self (o)->name (a, b, c); })
#define VANTOR_GRAPHICS_4(name)                                                                    \
    addFunction4 (#name, [] (juce::var&, ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d) \
                  { self (o)->name (a, b, c, d); })
#define VANTOR_GRAPHICS_5(name)                                                                                 \
    addFunction5 (#name, [] (juce::var&, ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d, juce::var e) \
                  { self (o)->name (a, b, c, d, e); })

GraphicsObject::GraphicsObject (ProcessorWithScriptingContent* processor, Owner* owner)
    : ConstScriptingObject (processor, 0), parent (owner)
{
    // A replay that refuses an image of the panel says so on the console
    // (the controller outlives its modules' graphics objects).
    if (auto* mc = processor != nullptr ? processor->getScriptMainController() : nullptr)
        drawActionHandler.setErrorReporter ([mc, source = juce::WeakReference<Processor> (getOwnerAsProcessor())] (const juce::String& text)
                                            { mc->writeToConsole (text, 1, source.get()); });

    // A script reaches a method only by the name registered here, so renaming a method in this
    // list also renames it for scripts.
    VANTOR_GRAPHICS_1 (fillAll);
    VANTOR_GRAPHICS_1 (setColour);
    VANTOR_GRAPHICS_1 (setOpacity);
    VANTOR_GRAPHICS_2 (drawRect);
    VANTOR_GRAPHICS_1 (fillRect);
    VANTOR_GRAPHICS_3 (drawRoundedRectangle);
    VANTOR_GRAPHICS_2 (fillRoundedRectangle);
    VANTOR_GRAPHICS_5 (drawLine);
    VANTOR_GRAPHICS_3 (drawHorizontalLine);
    VANTOR_GRAPHICS_3 (drawVerticalLine);
    VANTOR_GRAPHICS_2 (setFont);
    VANTOR_GRAPHICS_3 (setFontWithSpacing);
    VANTOR_GRAPHICS_2 (drawText);
    VANTOR_GRAPHICS_3 (drawAlignedText);
    VANTOR_GRAPHICS_4 (drawAlignedTextShadow);
    VANTOR_GRAPHICS_5 (drawFittedText);
    VANTOR_GRAPHICS_5 (drawMultiLineText);
    VANTOR_GRAPHICS_1 (drawMarkdownText);
    VANTOR_GRAPHICS_3 (drawSVG);
    VANTOR_GRAPHICS_1 (setGradientFill);
    VANTOR_GRAPHICS_2 (drawEllipse);
    VANTOR_GRAPHICS_1 (fillEllipse);
    VANTOR_GRAPHICS_4 (drawImage);
    VANTOR_GRAPHICS_3 (drawDropShadow);
    VANTOR_GRAPHICS_5 (drawDropShadowFromPath);
    VANTOR_GRAPHICS_2 (addDropShadowFromAlpha);
    VANTOR_GRAPHICS_3 (drawTriangle);
    VANTOR_GRAPHICS_2 (fillTriangle);
    VANTOR_GRAPHICS_2 (fillPath);
    VANTOR_GRAPHICS_3 (drawPath);
    VANTOR_GRAPHICS_2 (rotate);
    VANTOR_GRAPHICS_2 (drawFFTSpectrum);
    VANTOR_GRAPHICS_1 (beginLayer);
    VANTOR_GRAPHICS_1 (gaussianBlur);
    VANTOR_GRAPHICS_1 (boxBlur);
    VANTOR_GRAPHICS_0 (desaturate);
    VANTOR_GRAPHICS_1 (addNoise);
    VANTOR_GRAPHICS_3 (applyMask);
    VANTOR_GRAPHICS_2 (flip);
    VANTOR_GRAPHICS_3 (applyHSL);
    VANTOR_GRAPHICS_1 (applyGamma);
    VANTOR_GRAPHICS_2 (applyGradientMap);
    VANTOR_GRAPHICS_1 (applySharpness);
    VANTOR_GRAPHICS_0 (applySepia);
    VANTOR_GRAPHICS_3 (applyVignette);
    // Registered without a macro because the script gets the result, as with getStringWidth below.
    addFunction2 ("applyShader", [] (juce::var& r, ApiClass* o, juce::var s, juce::var a) { r = self (o)->applyShader (s, a); });
    VANTOR_GRAPHICS_0 (endLayer);
    VANTOR_GRAPHICS_2 (beginBlendLayer);
    addFunction1 ("getStringWidth", [] (juce::var& r, ApiClass* o, juce::var t) { r = (double) self (o)->getStringWidth (t); });
    VANTOR_GRAPHICS_1 (drawRepaintMarker);
}

#undef VANTOR_GRAPHICS_0
#undef VANTOR_GRAPHICS_1
#undef VANTOR_GRAPHICS_2
#undef VANTOR_GRAPHICS_3
#undef VANTOR_GRAPHICS_4
#undef VANTOR_GRAPHICS_5

GraphicsObject::~GraphicsObject()
{
    parent = nullptr;
}

void GraphicsObject::add (DrawActions::ActionBase* action)
{
    // Takes over a freshly allocated action: the counted pointer made here owns it, so callers
    // must not delete it.
    drawActionHandler.addDrawAction (DrawActions::ActionBase::Ptr (action));
}

bool GraphicsObject::addPostAction (DrawActions::PostActionBase* action, const char* errorWithoutLayer)
{
    // Owned before the layer is looked up, so the action is freed when there is no layer to take
    // it.
    DrawActions::PostActionBase::Ptr owned (action);

    if (auto* layer = drawActionHandler.getCurrentLayer())
    {
        layer->addPostAction (owned);
        return true;
    }

    // A null text means that the action is dropped silently: either the caller has checked for the
    // layer itself, or a missing layer is not worth a report.
    if (errorWithoutLayer != nullptr)
        reportScriptError (errorWithoutLayer);

    return false;
}

juce::Rectangle<float> GraphicsObject::area (const juce::var& value)
{
    // Position and size are bounded one by one, and a negative width or height stays negative.
    // Methods that need a real area have to test for it themselves.
    const auto r = ApiHelpers::getRectangleFromVar (value, &rectangleResult);
    return { placeable (r.getX()), placeable (r.getY()), placeable (r.getWidth()), placeable (r.getHeight()) };
}

float GraphicsObject::canvasHeight() const
{
    // Serves as the height limit given to PathObject::checkDrawing(); without a panel it is 0.
    return parent != nullptr ? (float) parent->getOwnerArea().getHeight() : 0.0f;
}

juce::Font GraphicsObject::fontFor (const juce::String& name, float height) const
{
    if (auto* p = getScriptProcessor(); p != nullptr && p->getScriptMainController() != nullptr)
        return p->getScriptMainController()->getFontFromString (name, height);

    // Without a controller there is nothing to look the name up in, so the default typeface is
    // used at the same height.
    return juce::Font (height);
}

//==============================================================================

void GraphicsObject::fillAll (const juce::var& c) { add (new A::fillAll (colour (c))); }
void GraphicsObject::setColour (const juce::var& c) { add (new A::setColour (colour (c))); }
void GraphicsObject::setOpacity (const juce::var& alpha) { add (new A::setOpacity (ApiHelpers::toFloatArgument (alpha))); }
void GraphicsObject::drawRect (const juce::var& a, const juce::var& border) { add (new A::drawRect (area (a), finite (border))); }
void GraphicsObject::fillRect (const juce::var& a) { add (new A::fillRect (area (a))); }

void GraphicsObject::drawRoundedRectangle (const juce::var& a, const juce::var& cornerData, const juce::var& border)
{
    add (new A::drawRoundedRectangle (roundedRectangle (area (a), cornerData), thicknessOf (border)));
}

void GraphicsObject::fillRoundedRectangle (const juce::var& a, const juce::var& cornerData)
{
    add (new A::fillRoundedRect (roundedRectangle (area (a), cornerData)));
}

void GraphicsObject::drawLine (const juce::var& x1, const juce::var& x2, const juce::var& y1, const juce::var& y2,
                               const juce::var& thickness)
{
    // The script passes both x values before both y values, whereas the line wants them point by
    // point: the arguments 0, 100, 10, 20 draw from (0, 10) to (100, 20).
    const auto c = [] (const juce::var& v) { return placeable (finite (v)); };
    add (new A::drawLine ({ c (x1), c (y1), c (x2), c (y2) }, placeable (finite (thickness))));
}

void GraphicsObject::drawHorizontalLine (const juce::var& y, const juce::var& x1, const juce::var& x2)
{
    // The y position comes first, then the two ends. The whole number goes through float so that
    // placeable() can bound it before it becomes an int again.
    add (new A::drawHorizontalLine ((int) placeable ((float) integer (y)), placeable (finite (x1)), placeable (finite (x2))));
}

void GraphicsObject::drawVerticalLine (const juce::var& x, const juce::var& y1, const juce::var& y2)
{
    add (new A::drawVerticalLine ((int) placeable ((float) integer (x)), placeable (finite (y1)), placeable (finite (y2))));
}

void GraphicsObject::setFont (const juce::var& fontName, const juce::var& fontSize)
{
    const auto size = finite (fontSize);
    // Name, height and kerning are kept next to the font because getStringWidth() passes them on
    // separately. The kerning has to go back to 0, or widths would still be measured with the
    // spacing of an earlier setFontWithSpacing().
    currentFontName = fontName.toString();
    currentFont = fontFor (currentFontName, size);
    currentFontHeight = size;
    currentKerningFactor = 0.0f;
    add (new A::setFont (currentFont));
}

void GraphicsObject::setFontWithSpacing (const juce::var& fontName, const juce::var& fontSize, const juce::var& spacing)
{
    const auto size = finite (fontSize);
    const auto kerning = finite (spacing);
    currentFontName = fontName.toString();
    // The spacing goes into the font that is recorded and, as a number, into currentKerningFactor,
    // so that drawn and measured text use the same value.
    currentFont = fontFor (currentFontName, size).withExtraKerningFactor (kerning);
    currentFontHeight = size;
    currentKerningFactor = kerning;
    add (new A::setFont (currentFont));
}

void GraphicsObject::drawText (const juce::var& text, const juce::var& a)
{
    add (new A::drawText (text.toString(), area (a), juce::Justification::centred));
}

void GraphicsObject::drawAlignedText (const juce::var& text, const juce::var& a, const juce::var& alignment)
{
    add (new A::drawText (text.toString(), area (a), justification (alignment)));
}

void GraphicsObject::drawAlignedTextShadow (const juce::var& text, const juce::var& a, const juce::var& alignment,
                                            const juce::var& shadowData)
{
    const auto r = area (a);
    // The shadow action is handed the current font itself, so the wanted font has to be set before
    // this call; a later setFont() does not change a shadow already recorded.
    add (new A::drawTextShadow (text.toString(), currentFont, r, justification (alignment),
                                ApiHelpers::getShadowParameters (shadowData)));
}

void GraphicsObject::drawFittedText (const juce::var& text, const juce::var& a, const juce::var& alignment,
                                     const juce::var& maxLines, const juce::var& scale)
{
    const auto r = ApiHelpers::getIntRectangleFromVar (a, &rectangleResult);
    // Each side is bounded on its own even though the values are whole already: an int can still
    // hold positions far beyond what can be placed.
    const auto i = [] (int v) { return (int) placeable ((float) v); };
    add (new A::drawFittedText (text.toString(), { i (r.getX()), i (r.getY()), i (r.getWidth()), i (r.getHeight()) },
                                justification (alignment), integer (maxLines),
                                ApiHelpers::toFloatArgument (scale)));
}

void GraphicsObject::drawMultiLineText (const juce::var& text, const juce::var& xy, const juce::var& maxWidth,
                                        const juce::var& alignment, const juce::var& leading)
{
    const auto coordinate = [&xy] (int index)
    {
        // The cast cuts the fraction off towards zero, so 10.7 becomes 10 and -10.7 becomes -10.
        // Bounding first keeps the value within what an int can hold.
        return (int) placeable (ApiHelpers::getFloatElement (xy, index));
    };
    const auto x = coordinate (0);
    const auto y = coordinate (1);
    add (new A::drawMultiLineText (text.toString(), x, y, (int) placeable ((float) integer (maxWidth)), justification (alignment),
                                   placeable (ApiHelpers::toFloatArgument (leading))));
}

void GraphicsObject::drawMarkdownText (const juce::var& markdownRenderer)
{
    auto* markdown = dynamic_cast<MarkdownObject*> (markdownRenderer.getObject());

    if (markdown == nullptr)
    {
        reportScriptError ("not a markdown renderer");
        return;
    }

    auto action = markdown->getAction();
    bool hasBounds;

    {
        // The action's area is read under the action's own lock, and only the answer is carried
        // out of the block, so the lock is no longer held when the error is reported.
        const juce::ScopedLock sl (action->lock);
        hasBounds = action->area.getWidth() > 0.0f && action->area.getHeight() > 0.0f;
    }

    if (! hasBounds)
        reportScriptError ("You have to call setTextBounds() before using this method");

    drawActionHandler.addDrawAction (action.get());
}

void GraphicsObject::drawSVG (const juce::var& svgObject, const juce::var& bounds, const juce::var& opacity)
{
    // The cast gives null for anything but an SVG object, including plain numbers and strings, so
    // the action is created only with a real one.
    auto* svg = dynamic_cast<SVGObject*> (svgObject.getObject());

    if (svg == nullptr)
    {
        reportScriptError ("not a SVG object");
        return;
    }

    add (new A::drawSVG (svg, area (bounds), ApiHelpers::toFloatArgument (opacity)));
}

void GraphicsObject::setGradientFill (const juce::var& gradientData)
{
    auto* data = gradientData.getArray();

    if (data == nullptr)
    {
        reportScriptError ("Gradient Data is not sufficient");
        return;
    }

    // The array holds colour, x, y for the start, colour, x, y for the end, an optional radial
    // flag at index 6, and then pairs of colour and position. Fewer than six elements cannot make
    // a gradient and are ignored without a report.
    if (data->size() < 6)
        return;

    const auto& d = *data;
    const auto number = [] (const juce::var& v) { return placeable (ApiHelpers::toFloatArgument (v)); };
    const bool radial = d.size() > 6 && ApiHelpers::toBoolArgument (d.getReference (6));

    juce::ColourGradient gradient (colour (d.getReference (0)), number (d.getReference (1)), number (d.getReference (2)),
                                   colour (d.getReference (3)), number (d.getReference (4)), number (d.getReference (5)),
                                   radial);

    // Reads the extra colours pairwise from index 7 on: an array of 9 elements adds one colour,
    // taken from index 7, at the position in index 8.
    for (int i = 7; i < d.size(); i += 2)
    {
        // The start and end colours count as well, so at most maxGradientColours - 2 extra ones
        // are accepted.
        if (gradient.getNumColours() >= maxGradientColours)
        {
            reportScriptError ("Gradient Data has too many colours");
            break;
        }

        // Positions are kept within 0 to 1, the range JUCE expects: 1.5 becomes 1.0. A last colour
        // without a position gets 0.0.
        const auto position = i + 1 < d.size() ? (double) juce::jlimit (0.0f, 1.0f, ApiHelpers::toFloatArgument (d.getReference (i + 1))) : 0.0;
        gradient.addColour (position, colour (d.getReference (i)));
    }

    add (new A::setGradientFill (gradient));
}

void GraphicsObject::drawEllipse (const juce::var& a, const juce::var& thickness)
{
    add (new A::drawEllipse (area (a), thicknessOf (thickness)));
}

void GraphicsObject::fillEllipse (const juce::var& a) { add (new A::fillEllipse (area (a))); }

void GraphicsObject::drawImage (const juce::var& imageName, const juce::var& a, const juce::var&, const juce::var& yOffset)
{
    // The call ends in one of three ways: the image is recorded, nothing is recorded because it is
    // still being decoded, or a marked box takes its place. The third script argument is accepted
    // but unused, since the scale follows from the width of the area.
    const auto r = area (a);
    const auto name = imageName.toString();
    juce::Image image;

    if (parent == nullptr)
        reportScriptError ("drawImage is only allowed in a panel's paint routine");
    else
        image = parent->getLoadedImage (name);

    if (image.isValid())
    {
        // The scale is source pixels per drawn pixel: an image 200 wide in an area 100 wide gives
        // 2.0. A width of 0 would divide by zero, so nothing is recorded then, not even the box
        // for a missing image.
        if (r.getWidth() != 0.0f)
            add (new A::drawImage (image, r, (float) image.getWidth() / r.getWidth(), integer (yOffset)));

        return;
    }

    // Loaded, still being decoded: nothing yet (the owner paints again).
    if (parent != nullptr && parent->askForPendingImage (name, std::abs (r.getWidth())))
        return;

    // The message is put together only when composesMisuseTexts() asks for it, which spares
    // building a string in every paint that misses the image.
    if (composesMisuseTexts())
        dropMisuseText ("Image " + name + " not found");

    add (new A::setColour (juce::Colour (0xff808080)));
    add (new A::fillRect (r));
    add (new A::setColour (juce::Colour (0xff000000)));
    add (new A::drawRect (r, 1.0f));
    add (new A::setFont (juce::Font (14.0f)));
    add (new A::drawText ("XXX", r, juce::Justification::centred));
}

void GraphicsObject::drawDropShadow (const juce::var& a, const juce::var& c, const juce::var& radius)
{
    add (new A::drawDropShadow (ApiHelpers::getIntRectangleFromVar (a, &rectangleResult), colour (c), integer (radius)));
}

void GraphicsObject::drawDropShadowFromPath (const juce::var& path, const juce::var& a, const juce::var& c,
                                             const juce::var& radius, const juce::var& offset)
{
    auto* p = pathObject (path);

    if (p == nullptr)
        return;

    // A path without width or height cannot be stretched into the area.
    if (! hasArea (p->getPath().getBounds()))
        return;

    // Adding the point moves the area without resizing it: an area at (10, 10) with an offset of
    // (3, 4) ends up at (13, 14).
    const auto r = ApiHelpers::getIntRectangleFromVar (a, &rectangleResult).toFloat()
                   + ApiHelpers::getPointFromVar (offset, &rectangleResult);
    const auto shape = A::placeablePath (p->getPath());

    // The replay stretches the path into the shadow's image (at most
    // maxShadowImageSize high).
    auto fitted = shape;
    fitted.applyTransform (stretch (fitted.getBounds(), { 0.0f, 0.0f, placeable (r.getWidth()), placeable (r.getHeight()) }));
    // Only this stretched copy is checked. The action below gets the unstretched shape together
    // with the area, so the check has to repeat the stretching to see the path as it will be
    // filled.
    PathObject::checkDrawing (fitted, 0.0f, (float) A::maxShadowImageSize);
    add (new A::drawDropShadowFromPath (shape, r, colour (c), integer (radius)));
}

void GraphicsObject::addDropShadowFromAlpha (const juce::var& c, const juce::var& radius)
{
    add (new A::addDropShadowFromAlpha (colour (c), integer (radius)));
}

void GraphicsObject::drawTriangle (const juce::var& a, const juce::var& angle, const juce::var& thickness)
{
    auto p = triangle (finite (angle));
    // The outline is stretched before it is stroked, so the line keeps the same thickness on all
    // sides even when the area is much wider than high.
    p.applyTransform (stretch (p.getBounds(), area (a)));
    add (new A::drawPath (A::placeablePath (p), juce::PathStrokeType (thicknessOf (thickness))));
}

void GraphicsObject::fillTriangle (const juce::var& a, const juce::var& angle)
{
    auto p = triangle (finite (angle));
    p.applyTransform (stretch (p.getBounds(), area (a)));
    add (new A::fillPath (A::placeablePath (p)));
}

void GraphicsObject::fillPath (const juce::var& path, const juce::var& a)
{
    auto* object = pathObject (path);

    // A path without an area has nothing to fill, and stretching it would divide by zero; both
    // cases end here.
    if (object == nullptr || ! hasArea (object->getPath().getBounds()))
        return;

    // Works on a copy, so the path object the script holds keeps its own coordinates and can be
    // drawn again into another area.
    auto p = object->getPath();

    // Anything but an array as area means that the path is drawn at its own coordinates.
    if (a.isArray())
        p.applyTransform (stretch (p.getBounds(), area (a)));

    // Bounding comes after stretching, because stretching may itself move points far out. The
    // check then sees the same path that is recorded.
    p = A::placeablePath (p);
    PathObject::checkDrawing (p, 0.0f, canvasHeight());
    add (new A::fillPath (p));
}

void GraphicsObject::drawPath (const juce::var& path, const juce::var& a, const juce::var& strokeStyle)
{
    auto* object = pathObject (path);

    if (object == nullptr)
        return;

    auto p = object->getPath();

    if (a.isArray())
    {
        const auto target = area (a);

        // An area is needed only for stretching. A horizontal line from (0, 5) to (50, 5) has no
        // height: it can be stroked at its own coordinates but is skipped when a target area is
        // given.
        if (! hasArea (p.getBounds()) || ! hasArea (target))
            return;

        p.applyTransform (stretch (p.getBounds(), target));
    }

    auto stroke = ApiHelpers::parseStrokeStyle (strokeStyle);
    // The thickness is bounded before checkDrawing() is called, so the check and the recorded
    // stroke work with the same value.
    stroke.setStrokeThickness (placeable (stroke.getStrokeThickness()));
    p = A::placeablePath (p);
    PathObject::checkDrawing (p, stroke.getStrokeThickness(), canvasHeight());
    add (new A::drawPath (p, stroke));
}

void GraphicsObject::rotate (const juce::var& angle, const juce::var& center)
{
    const auto c = ApiHelpers::getPointFromVar (center, &rectangleResult);
    // The angle is in radians. Turning about a point other than the origin adds a shift, which
    // addTransform() counts: half a turn about (100, 50) shifts by (200, 100), a distance of about
    // 224.
    addTransform (juce::AffineTransform::rotation (finite (angle), placeable (c.x), placeable (c.y)));
}

void GraphicsObject::addTransform (const juce::AffineTransform& t)
{
    // Rotations and flips keep lengths, so the shifts of those recorded in
    // one paint, summed, bound how far any of them together move a point.
    const auto shift = juce::Point<float> (t.getTranslationX(), t.getTranslationY()).getDistanceFromOrigin();

    // Written as a negated comparison so that a NaN sum is refused as well. The exception leaves
    // before the transform is added, so the one that goes too far is never recorded.
    if (! (drawActionHandler.addRecordedShift (shift) <= A::maxImagePosition))
        throw juce::String ("Transforms move the drawing too far: more than " + juce::String ((int) A::maxImagePosition)
                            + " pixels in one paint");

    add (new A::addTransform (t));
}

void GraphicsObject::drawFFTSpectrum (const juce::var&, const juce::var&) {}

//==============================================================================

bool GraphicsObject::mayOpenLayer()
{
    if (drawActionHandler.getNumOpenLayers() < maxLayerDepth)
    {
        // Below the limit no end of a refused layer can still be due, so a count left over from
        // before is cleared; otherwise it could swallow the end of a real layer later.
        numRefusedLayers = 0;
        return true;
    }

    // Counted before the error is reported, so the count is right however the report leaves. With
    // the maximum open and two more begun, the next two endLayer() calls only lower the count and
    // the third closes a real layer.
    ++numRefusedLayers;
    reportScriptError ("Too many nested layers");
    return false;
}

void GraphicsObject::beginLayer (const juce::var& drawOnParent)
{
    if (mayOpenLayer())
        drawActionHandler.beginLayer (ApiHelpers::toBoolArgument (drawOnParent));
}

void GraphicsObject::gaussianBlur (const juce::var& amount)
{
    // The layer is checked here, before the amount is converted, which is why addPostAction() gets
    // no text of its own to report. boxBlur() works the same way.
    if (drawActionHandler.getCurrentLayer() == nullptr)
        reportScriptError ("You need to create a layer for gaussian blur");
    else
        addPostAction (new P::guassianBlur (integer (amount)), nullptr);
}

void GraphicsObject::boxBlur (const juce::var& amount)
{
    if (drawActionHandler.getCurrentLayer() == nullptr)
        reportScriptError ("You need to create a layer for box blur");
    else
        addPostAction (new P::boxBlur (integer (amount)), nullptr);
}

void GraphicsObject::desaturate()
{
    addPostAction (new P::desaturate(), "You need to create a layer for desaturating");
}

void GraphicsObject::addNoise (const juce::var& noiseAmount)
{
    // Noise is recorded through add() as a drawing action, so unlike the other effects it needs no
    // open layer. The argument is an object with settings or a plain number as alpha; other types
    // are ignored.
    const auto defaultArea = parent != nullptr ? parent->getOwnerArea() : juce::Rectangle<int>();

    if (auto* o = noiseAmount.getDynamicObject())
    {
        const auto& scaleValue = o->getProperty ("scaleFactor");
        auto scale = scaleValue.isVoid() || scaleValue.isUndefined() ? 1.0f : ApiHelpers::toFloatArgument (scaleValue);

        // A scaleFactor of -1 stands for the scale the handler currently has; a missing one has
        // already become 1.
        if (scale == -1.0f)
            scale = drawActionHandler.getScaleFactor();

        const auto& areaValue = o->getProperty ("area");
        const auto r = areaValue.isArray() ? ApiHelpers::getIntRectangleFromVar (areaValue, &rectangleResult) : defaultArea;

        // Each side has to lie between 1 and maxNoiseAreaSize. The test covers the panel's own
        // area as well, which is empty without a parent and is then refused.
        if (r.getWidth() < 1 || r.getHeight() < 1 || r.getWidth() > P::maxNoiseAreaSize || r.getHeight() > P::maxNoiseAreaSize)
        {
            reportScriptError ("Invalid area for noise map");
            return;
        }

        add (new P::addNoise (ApiHelpers::toFloatArgument (o->getProperty ("alpha")), scale, r,
                              ApiHelpers::toBoolArgument (o->getProperty ("monochromatic"))));
        return;
    }

    // Scripts write 1 and 0.5 alike: any number is an alpha.
    if (noiseAmount.isDouble() || noiseAmount.isInt() || noiseAmount.isInt64())
    {
        // The number form has no area of its own, so the panel has to supply a usable one; scale 1
        // and coloured noise are fixed here.
        if (defaultArea.getWidth() < 1 || defaultArea.getHeight() < 1 || defaultArea.getWidth() > P::maxNoiseAreaSize
            || defaultArea.getHeight() > P::maxNoiseAreaSize)
        {
            reportScriptError ("No valid area for noise map specified");
            return;
        }

        add (new P::addNoise (ApiHelpers::toFloatArgument (noiseAmount), 1.0f, defaultArea, false));
    }
}

void GraphicsObject::applyMask (const juce::var& path, const juce::var& a, const juce::var& invert)
{
    if (drawActionHandler.getCurrentLayer() == nullptr)
    {
        reportScriptError ("You need to create a layer for applying a mask");
        return;
    }

    auto* object = pathObject (path);

    if (object == nullptr)
    {
        reportScriptError ("No valid path object supplied");
        return;
    }

    auto p = object->getPath();

    if (a.isArray())
    {
        // A path without width or height cannot be stretched into the area.
        if (! hasArea (p.getBounds()))
            return;

        p.applyTransform (stretch (p.getBounds(), area (a)));
    }

    // The mask is prepared like a filled path: stretched first, then bounded, then checked. Only
    // after that does it go to the layer found at the top, so no error text is needed.
    p = A::placeablePath (p);
    PathObject::checkDrawing (p, 0.0f, canvasHeight());
    addPostAction (new P::applyMask (p, ApiHelpers::toBoolArgument (invert)), nullptr);
}

void GraphicsObject::flip (const juce::var& horizontally, const juce::var& totalArea)
{
    const auto r = ApiHelpers::getIntRectangleFromVar (totalArea, &rectangleResult);
    // Only the width and height of the area count; its position is ignored.
    const auto w = placeable ((float) r.getWidth());
    const auto h = placeable ((float) r.getHeight());

    // Mirrors x to w - x or y to h - y: with a width of 200, x 30 lands on 170. The width or
    // height is the shift that addTransform() adds up, so flipping back uses up the allowed
    // distance too instead of returning it.
    if (ApiHelpers::toBoolArgument (horizontally))
        addTransform ({ -1.0f, 0.0f, w, 0.0f, 1.0f, 0.0f });
    else
        addTransform ({ 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, h });
}

void GraphicsObject::applyHSL (const juce::var& hue, const juce::var& saturation, const juce::var& lightness)
{
    addPostAction (new P::applyHSL (ApiHelpers::toFloatArgument (hue), ApiHelpers::toFloatArgument (saturation),
                                    ApiHelpers::toFloatArgument (lightness)),
                   "You need to create a layer for applying HSL");
}

void GraphicsObject::applyGamma (const juce::var& gamma)
{
    addPostAction (new P::applyGamma (ApiHelpers::toFloatArgument (gamma)), "You need to create a layer for applying gamma");
}

void GraphicsObject::applyGradientMap (const juce::var& darkColour, const juce::var& brightColour)
{
    addPostAction (new P::applyGradientMap (colour (darkColour), colour (brightColour)),
                   "You need to create a layer for applyGradientMap");
}

void GraphicsObject::applySharpness (const juce::var& delta)
{
    addPostAction (new P::applySharpness (integer (delta)), "You need to create a layer for applySharpness");
}

void GraphicsObject::applySepia()
{
    addPostAction (new P::applySepia(), "You need to create a layer for applySepia");
}

void GraphicsObject::applyVignette (const juce::var& amount, const juce::var& radius, const juce::var& falloff)
{
    // Without an open layer the vignette is dropped without a report, unlike the effects above
    // that pass a text.
    addPostAction (new P::applyVignette (ApiHelpers::toFloatArgument (amount), ApiHelpers::toFloatArgument (radius),
                                         ApiHelpers::toFloatArgument (falloff)),
                   nullptr);
}

bool GraphicsObject::applyShader (const juce::var& shader, const juce::var& shaderArea)
{
    auto* s = dynamic_cast<ScriptShader*> (shader.getObject());

    // A value that is no shader gives the script false instead of an error. True only says that
    // the action was recorded, as the shader is used later, at the replay.
    if (s == nullptr)
        return false;

    // Placeable floats, so the rounding stays within the int range.
    add (new A::addShader (&drawActionHandler, s, area (shaderArea).toNearestInt()));
    return true;
}

void GraphicsObject::endLayer()
{
    // The ends of refused layers come first; a flush in between closed all.
    if (numRefusedLayers > 0 && drawActionHandler.getNumOpenLayers() == maxLayerDepth)
    {
        // Refused layers can only be the innermost ones, so while the maximum is open their ends
        // are used up here without touching a real layer.
        --numRefusedLayers;
        return;
    }

    // Reached when a real layer is to be closed or when fewer than the maximum are open; any
    // refusals counted before are settled by then.
    numRefusedLayers = 0;
    drawActionHandler.endLayer();
}

void GraphicsObject::beginBlendLayer (const juce::var& blendMode, const juce::var& alpha)
{
    const auto index = blendModeIndex (blendMode.toString());

    // The index is tested first, because getReference() must not be called with the -1 of an
    // unknown name.
    if (index >= 0 && mayOpenLayer())
        drawActionHandler.beginBlendLayer (getImageBlendModeNames().getReference (index), ApiHelpers::toFloatArgument (alpha));
}

float GraphicsObject::getStringWidth (const juce::var& text) const
{
    // Measures with the name, height and kerning of the last setFont() or setFontWithSpacing()
    // call, so the font has to be set before the width is asked for. Without a controller the
    // default typeface stands in, as in fontFor().
    if (auto* p = getScriptProcessor(); p != nullptr && p->getScriptMainController() != nullptr)
        return p->getScriptMainController()->getStringWidthForFont (text.toString(), currentFontName, currentFontHeight,
                                                                    currentKerningFactor);

    return juce::Font (currentFontHeight).withExtraKerningFactor (currentKerningFactor).getStringWidthFloat (text.toString());
}

void GraphicsObject::drawRepaintMarker (const juce::var& label)
{
    add (new A::drawRepaintMarker (label.toString()));
}

} // namespace vantor::ScriptingObjects
