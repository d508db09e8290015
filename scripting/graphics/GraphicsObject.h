#pragma once

// ScriptingObjects::GraphicsObject: the script object "Graphics", the drawing
// context that a panel's paint routine and every scripted look-and-feel
// function receive. It never draws while the script runs: each of its 50
// methods converts its arguments and records one action of
// ScriptedDrawActions.h (or a post effect of the innermost open layer) into
// the draw-action handler it owns; the owner flushes the handler when the
// script function has returned and the list is replayed on the message
// thread (ui/drawing/DrawActions.h).
//
// Methods, registered in this order under their argument counts: fillAll,
// setColour, setOpacity, drawRect, fillRect, drawRoundedRectangle,
// fillRoundedRectangle, drawLine (x1, x2, y1, y2, thickness: both x first),
// drawHorizontalLine, drawVerticalLine, setFont, setFontWithSpacing,
// drawText, drawAlignedText, drawAlignedTextShadow, drawFittedText,
// drawMultiLineText, drawMarkdownText, drawSVG, setGradientFill,
// drawEllipse, fillEllipse, drawImage, drawDropShadow,
// drawDropShadowFromPath, addDropShadowFromAlpha, drawTriangle,
// fillTriangle, fillPath, drawPath, rotate, drawFFTSpectrum, beginLayer,
// gaussianBlur, boxBlur, desaturate, addNoise, applyMask, flip, applyHSL,
// applyGamma, applyGradientMap, applySharpness, applySepia, applyVignette,
// applyShader, endLayer, beginBlendLayer, getStringWidth (a number) and
// drawRepaintMarker. All answer undefined but getStringWidth and
// applyShader (true when it recorded the shader, false for a value that is
// no ScriptShader).
// drawMarkdownText records the markdown object's own action (the same one
// every time, MarkdownObject.h), also before its bounds are set (then with
// "You have to call setTextBounds() before using this method"); a value
// that is no markdown object records nothing ("not a markdown renderer").
// drawFFTSpectrum records nothing until the FFT object can be drawn.
//
// Conversions (ApiHelpers.h): areas [x, y, w, h] and points [x, y] (a wrong
// one is the empty area or (0, 0), with its text in getRectangleResult),
// colours, justification names, stroke styles, shadow parameters; "made
// finite" numbers (toSanitizedFloat) where a zero, NaN or infinity would
// reach the rasteriser. Coordinates of areas, lines and text positions are
// kept within ScriptedDrawActions::maxImagePosition of the origin (JUCE
// places through integer pixels; no window reaches that far). Arrays of a fixed shape (corner flags, the start
// point of multi-line text, gradient stops) are read element by element:
// what is missing reads 0 or false, a last colour without its position
// stops at 0. Paths (PathObject) are copied and stretched into an area;
// a path without width or height records nothing where it would be
// stretched (fillPath, the path shadow, the mask). A recorded path has its
// coordinates kept within maxImagePosition (ScriptedDrawActions::
// placeablePath), as have line thicknesses and the centre of a rotation:
// JUCE's rasteriser turns them into integers without a check. Rotations and
// flips add up, so the lengths of their shifts recorded in one paint, summed,
// stay within maxImagePosition too: one beyond is not recorded and throws
// "Transforms move the drawing too far: more than 1048576 pixels in one
// paint" (a point is then drawn at most about 2.5 x 2^20 pixels from the
// origin, within the rasteriser's range up to a scale of 3). A fill, a
// stroke, a mask or a path shadow whose rasterising would cost too much
// (PathObject::checkDrawing) records nothing and throws its located error.
//
// A replay that refuses an image of the panel (DrawActions::Handler) tells
// the console once, through the owning module's controller.
//
// The font state (the last setFont or setFontWithSpacing) persists from
// one paint call to the next; getStringWidth measures in it (the default
// font at 13 before any font call).
//
// Errors stop nothing, but for the path and transform bounds above: a
// failing call records nothing (unless its fallback is an action) and
// reports its text through reportScriptError.
//
// Threads: no lock of its own; the methods run on the one thread that runs
// the owner's script function (the handler's rules). The owner is asked on
// that thread.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/drawing/DrawActions.h"

#include <juce_graphics/juce_graphics.h>

namespace vantor::ScriptingObjects
{

class GraphicsObject : public ConstScriptingObject
{
public:
    // Layers replay recursively on the message thread: at most this many are
    // open at once. A begin beyond it opens none, and the end that matches it
    // closes none.
    static constexpr int maxLayerDepth = 64;

    // A gradient keeps at most this many colours: JUCE inserts each stop by
    // a scan of those before it, and a replay builds a table for them. The
    // stops of a longer array beyond the bound are left out.
    static constexpr int maxGradientColours = 256;

    // What the graphics object asks its owner (a script panel or a scripted
    // look-and-feel).
    struct Owner
    {
        virtual ~Owner() = default;

        // The image the owner loaded under that name; a null image when it
        // has none of that name.
        virtual juce::Image getLoadedImage (const juce::String& name) const = 0;

        // Whether the name's picture is loaded but not decoded yet, asking
        // for it at the width it is drawn at (it comes later, and the owner
        // paints again).
        virtual bool askForPendingImage (const juce::String& name, float drawnWidth)
        {
            juce::ignoreUnused (name, drawnWidth);
            return false;
        }

        // The owner's size (its "width" and "height") as an area at the
        // origin; empty when the owner is no component.
        virtual juce::Rectangle<int> getOwnerArea() const = 0;
    };

    // parent may be null (drawImage then records its placeholder, addNoise
    // needs an area of its own).
    GraphicsObject (ProcessorWithScriptingContent* processor, Owner* parent);
    ~GraphicsObject() override;

    juce::Identifier getObjectName() const override { return "Graphics"; }

    DrawActions::Handler& getDrawHandler() noexcept { return drawActionHandler; }

    // The outcome of the last area or point conversion.
    const juce::Result& getRectangleResult() const noexcept { return rectangleResult; }

    const juce::Font& getCurrentFont() const noexcept { return currentFont; }

    // The methods, as the script calls them.
    void fillAll (const juce::var& colour);
    void setColour (const juce::var& colour);
    void setOpacity (const juce::var& alpha);
    void drawRect (const juce::var& area, const juce::var& borderSize);
    void fillRect (const juce::var& area);
    void drawRoundedRectangle (const juce::var& area, const juce::var& cornerData, const juce::var& borderSize);
    void fillRoundedRectangle (const juce::var& area, const juce::var& cornerData);
    void drawLine (const juce::var& x1, const juce::var& x2, const juce::var& y1, const juce::var& y2, const juce::var& thickness);
    void drawHorizontalLine (const juce::var& y, const juce::var& x1, const juce::var& x2);
    void drawVerticalLine (const juce::var& x, const juce::var& y1, const juce::var& y2);
    void setFont (const juce::var& fontName, const juce::var& fontSize);
    void setFontWithSpacing (const juce::var& fontName, const juce::var& fontSize, const juce::var& spacing);
    void drawText (const juce::var& text, const juce::var& area);
    void drawAlignedText (const juce::var& text, const juce::var& area, const juce::var& alignment);
    void drawAlignedTextShadow (const juce::var& text, const juce::var& area, const juce::var& alignment, const juce::var& shadowData);
    void drawFittedText (const juce::var& text, const juce::var& area, const juce::var& alignment, const juce::var& maxLines,
                         const juce::var& scale);
    void drawMultiLineText (const juce::var& text, const juce::var& xy, const juce::var& maxWidth, const juce::var& alignment,
                            const juce::var& leading);
    void drawMarkdownText (const juce::var& markdownRenderer);
    void drawSVG (const juce::var& svgObject, const juce::var& bounds, const juce::var& opacity);
    void setGradientFill (const juce::var& gradientData);
    void drawEllipse (const juce::var& area, const juce::var& thickness);
    void fillEllipse (const juce::var& area);
    void drawImage (const juce::var& imageName, const juce::var& area, const juce::var& xOffset, const juce::var& yOffset);
    void drawDropShadow (const juce::var& area, const juce::var& colour, const juce::var& radius);
    void drawDropShadowFromPath (const juce::var& path, const juce::var& area, const juce::var& colour, const juce::var& radius,
                                 const juce::var& offset);
    void addDropShadowFromAlpha (const juce::var& colour, const juce::var& radius);
    void drawTriangle (const juce::var& area, const juce::var& angle, const juce::var& thickness);
    void fillTriangle (const juce::var& area, const juce::var& angle);
    void fillPath (const juce::var& path, const juce::var& area);
    void drawPath (const juce::var& path, const juce::var& area, const juce::var& strokeStyle);
    void rotate (const juce::var& angle, const juce::var& center);
    void drawFFTSpectrum (const juce::var& fftObject, const juce::var& area);
    void beginLayer (const juce::var& drawOnParent);
    void gaussianBlur (const juce::var& amount);
    void boxBlur (const juce::var& amount);
    void desaturate();
    void addNoise (const juce::var& noiseAmount);
    void applyMask (const juce::var& path, const juce::var& area, const juce::var& invert);
    void flip (const juce::var& horizontally, const juce::var& totalArea);
    void applyHSL (const juce::var& hue, const juce::var& saturation, const juce::var& lightness);
    void applyGamma (const juce::var& gamma);
    void applyGradientMap (const juce::var& darkColour, const juce::var& brightColour);
    void applySharpness (const juce::var& delta);
    void applySepia();
    void applyVignette (const juce::var& amount, const juce::var& radius, const juce::var& falloff);
    bool applyShader (const juce::var& shader, const juce::var& area);
    void endLayer();
    void beginBlendLayer (const juce::var& blendMode, const juce::var& alpha);
    float getStringWidth (const juce::var& text) const;
    void drawRepaintMarker (const juce::var& label);

private:
    void add (DrawActions::ActionBase* action);

    // Records a rotation or flip, unless the shifts recorded in this paint
    // would pass maxImagePosition (see the header comment): then it throws
    // the located error's text.
    void addTransform (const juce::AffineTransform& t);
    bool addPostAction (DrawActions::PostActionBase* action, const char* errorWithoutLayer);
    bool mayOpenLayer();
    juce::Rectangle<float> area (const juce::var& value);

    // The owner's height (0 when it has none), over which a path is drawn.
    float canvasHeight() const;
    juce::Font fontFor (const juce::String& name, float height) const;

    juce::Font currentFont;
    juce::String currentFontName;
    float currentKerningFactor = 0.0f;
    float currentFontHeight = 13.0f;
    juce::Result rectangleResult = juce::Result::ok();
    Owner* parent = nullptr;
    int numRefusedLayers = 0;
    DrawActions::Handler drawActionHandler;

    JUCE_DECLARE_NON_COPYABLE (GraphicsObject)
};

} // namespace vantor::ScriptingObjects
