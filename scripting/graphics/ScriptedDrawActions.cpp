#include "scripting/graphics/ScriptedDrawActions.h"

#include "scripting/graphics/SVGObject.h"
#include "scripting/graphics/ScriptShader.h"
#include "ui/drawing/ImagePostEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vantor::ScriptedDrawActions
{

bool isPlaceable (juce::Rectangle<float> area) noexcept
{
    const auto within = [] (float v) { return std::abs (v) <= maxImagePosition; };
    return within (area.getX()) && within (area.getY()) && within (area.getRight()) && within (area.getBottom());
}

juce::Path placeablePath (const juce::Path& path)
{
    const auto placeable = [] (float v) { return std::isfinite (v) && std::abs (v) <= maxImagePosition; };
    bool changed = false;

    for (juce::Path::Iterator it (path); it.next() && ! changed;)
        for (const auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            changed = changed || ! placeable (v);

    if (! changed)
        return path;

    const auto bounded = [] (float x, float y)
    {
        const auto c = [] (float v) { return std::isfinite (v) ? juce::jlimit (-maxImagePosition, maxImagePosition, v) : 0.0f; };
        return juce::Point<float> (c (x), c (y));
    };

    juce::Path result;
    result.setUsingNonZeroWinding (path.isUsingNonZeroWinding());

    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: result.startNewSubPath (bounded (it.x1, it.y1)); break;
            case juce::Path::Iterator::lineTo:          result.lineTo (bounded (it.x1, it.y1)); break;
            case juce::Path::Iterator::quadraticTo:     result.quadraticTo (bounded (it.x1, it.y1), bounded (it.x2, it.y2)); break;
            case juce::Path::Iterator::cubicTo:
                result.cubicTo (bounded (it.x1, it.y1), bounded (it.x2, it.y2), bounded (it.x3, it.y3));
                break;
            case juce::Path::Iterator::closePath:       result.closeSubPath(); break;
            default: break;
        }
    }

    return result;
}

namespace
{
using Point = juce::Point<double>;

// The edges of a fill as JUCE's rasteriser takes them, in pixels: each on
// its own (the rasteriser adds every edge by itself, whatever sub-path it
// belongs to), so an open sub-path keeps the look JUCE gives it.
struct EdgeWriter
{
    // The inverse of the pixel transform in doubles (JUCE's inverted()
    // works in floats: a determinant that vanishes there gives the
    // transform back as it was, an inverse beyond them infinities).
    struct Inverse
    {
        explicit Inverse (const juce::AffineTransform& t) noexcept
        {
            const double a = t.mat00, b = t.mat01, c = t.mat02, d = t.mat10, e = t.mat11, f = t.mat12;
            const auto determinant = a * e - b * d;
            m = { e / determinant, -b / determinant, (b * f - e * c) / determinant,
                  -d / determinant, a / determinant, (d * c - a * f) / determinant };
        }

        bool isFinite() const noexcept
        {
            return std::all_of (m.begin(), m.end(), [] (double v) { return std::isfinite (v); });
        }

        std::array<double, 6> m {};
    };

    EdgeWriter (juce::Rectangle<double> a, const Inverse& fromPixels, bool turnUnknown)
        : area (a), back (fromPixels), splitEveryEdge (turnUnknown)
    {
    }

    // Whether every point went back into floats.
    bool isComplete() const noexcept { return complete; }

    // The part of the edge between the area's top and bottom; left or right
    // of the area it runs along the area's side instead (the rasteriser
    // keeps every crossing within its clip so, in the same order).
    void add (Point a, Point b)
    {
        if (! (std::isfinite (a.x) && std::isfinite (a.y) && std::isfinite (b.x) && std::isfinite (b.y)) || a.y == b.y)
            return;

        const auto top = area.getY(), bottom = area.getBottom();

        if ((a.y < top && b.y < top) || (a.y > bottom && b.y > bottom))
            return;

        const auto atY = [&] (double y) { return Point (a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), y); };
        const auto from = a.y < top ? atY (top) : (a.y > bottom ? atY (bottom) : a);
        const auto to = b.y < top ? atY (top) : (b.y > bottom ? atY (bottom) : b);
        addWithin (from, to);
    }

    juce::Path path;

private:
    // Cut where the edge leaves or enters the area across its sides.
    void addWithin (Point a, Point b)
    {
        const auto left = area.getX(), right = area.getRight();
        std::array<double, 4> cuts { 0.0, 1.0, 1.0, 1.0 };
        int numCuts = 1;

        for (const auto side : { left, right })
        {
            const auto t = (side - a.x) / (b.x - a.x);

            if (t > 0.0 && t < 1.0)
                cuts[(size_t) numCuts++] = t;
        }

        cuts[(size_t) numCuts++] = 1.0;
        std::sort (cuts.begin(), cuts.begin() + numCuts);

        const auto at = [&] (double t) { return t >= 1.0 ? b : Point (a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)); };

        for (int i = 0; i + 1 < numCuts; ++i)
        {
            auto p = at (cuts[(size_t) i]), q = at (cuts[(size_t) i + 1]);
            const auto middle = 0.5 * (p.x + q.x);

            if (middle < left)
                p.x = q.x = left;
            else if (middle > right)
                p.x = q.x = right;

            addEdge (p, q);
        }
    }

    // An edge almost level goes through its middle moved up by a 2^-20
    // part of its width, so that the rasteriser never steps along it with a
    // slope beyond the int range. Where the transform is not known (the
    // "pixels" are only scaled), every edge goes through its middle moved
    // aside by a 2^-22 part of its length, level in whatever direction the
    // context turns it.
    void addEdge (Point a, Point b)
    {
        if (a.y == b.y)
            return;

        const auto dx = b.x - a.x, dy = b.y - a.y;
        start (a);

        const Point centre (0.5 * (a.x + b.x), 0.5 * (a.y + b.y));

        if (splitEveryEdge)
            line (centre + Point (-dy, dx) / (double) (1 << 22));
        else if (std::abs (dy) * (double) (1 << 20) < std::abs (dx))
            line (centre - Point (0.0, std::abs (dx) / (double) (1 << 20)));

        line (b);
    }

    void start (Point p)
    {
        const auto u = toUser (p);
        path.startNewSubPath (u.x, u.y);
    }

    void line (Point p)
    {
        const auto u = toUser (p);
        path.lineTo (u.x, u.y);
    }

    // A point beyond the floats in the path's units makes the path
    // incomplete (the transform shrinks it that much: nothing is drawn).
    juce::Point<float> toUser (Point p)
    {
        const auto& m = back.m;
        const juce::Point<float> u ((float) (m[0] * p.x + m[1] * p.y + m[2]), (float) (m[3] * p.x + m[4] * p.y + m[5]));

        if (! (std::isfinite (u.x) && std::isfinite (u.y)))
        {
            complete = false;
            return {};
        }

        return u;
    }

    const juce::Rectangle<double> area;
    const Inverse back;
    const bool splitEveryEdge;
    bool complete = true;
};

// The members of JUCE's software renderer that hold its transform: a
// pointer to the protected stack, taken in a class of its own (never made).
using SoftwareContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<juce::RenderingHelpers::SoftwareRendererSavedState>;

struct SoftwareContextTransform : public SoftwareContext
{
    static juce::AffineTransform of (SoftwareContext& c) { return (c.*(&SoftwareContextTransform::stack))->transform.getTransform(); }
};
} // namespace

juce::Path rasterisablePath (const juce::Path& path, juce::Rectangle<float> pixelArea, const juce::AffineTransform& toPixels,
                             bool transformKnown)
{
    juce::Path result;
    const EdgeWriter::Inverse fromPixels (toPixels);

    if (pixelArea.isEmpty() || ! fromPixels.isFinite())
        return result;

    EdgeWriter writer (pixelArea.toDouble(), fromPixels, ! transformKnown);

    // Flattened in pixels as the rasteriser flattens (0.6 pixels).
    for (juce::PathFlatteningIterator it (path, toPixels); it.next();)
        writer.add ({ (double) it.x1, (double) it.y1 }, { (double) it.x2, (double) it.y2 });

    if (! writer.isComplete())
        return result;

    result.swapWithPath (writer.path);
    result.setUsingNonZeroWinding (path.isUsingNonZeroWinding());
    return result;
}

std::optional<juce::AffineTransform> pixelTransformOf (juce::Graphics& g)
{
    if (auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()))
        return SoftwareContextTransform::of (*software);

    return std::nullopt;
}

void fillRasterisable (juce::Graphics& g, const juce::Path& path)
{
    // Without the context's transform: its scale, and every edge split.
    const auto known = pixelTransformOf (g);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto toPixels = known ? *known : juce::AffineTransform::scale (scale > 0.0f && std::isfinite (scale) ? scale : 1.0f);

    // The clip in pixels, and a margin of four.
    const auto clip = g.getClipBounds().toFloat();
    const auto pixelClip = clip.transformedBy (toPixels).expanded (4.0f);

    g.fillPath (rasterisablePath (path, pixelClip, toPixels, known.has_value()));
}

void strokeRasterisable (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke)
{
    juce::Path outline;
    stroke.createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillRasterisable (g, outline);
}

void drawDropShadow::perform (juce::Graphics& g)
{
    if (isPlaceable (area.toFloat()))
        shadow.drawForRectangle (g, area);
}

template <bool horizontal>
void AxisLine<horizontal>::perform (juce::Graphics& g)
{
    if (! (end > start))
        return;

    if constexpr (horizontal)
        g.fillRect (juce::Rectangle<float> (start, (float) position, end - start, 1.0f));
    else
        g.fillRect (juce::Rectangle<float> ((float) position, start, 1.0f, end - start));
}

template struct AxisLine<true>;
template struct AxisLine<false>;

void drawImage::perform (juce::Graphics& g)
{
    if (! isPlaceable (area))
        return;

    const auto sourceHeight = (int) juce::jlimit (-1.0e9f, 1.0e9f, area.getHeight() * scale);

    g.drawImage (image, (int) area.getX(), (int) area.getY(), (int) area.getWidth(), (int) area.getHeight(), 0, yOffset,
                 image.getWidth(), sourceHeight);
}

void drawImageWithin::perform (juce::Graphics& g)
{
    if (! image.isValid() || area.isEmpty() || ! isPlaceable (area.toFloat()))
        return;

    g.drawImageWithin (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::RectanglePlacement (placement));
}

juce::Path RoundedRectangleData::createPath() const
{
    juce::Path p;
    p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerSize, cornerSize,
                           roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);
    return p;
}

void fillRoundedRect::perform (juce::Graphics& g)
{
    if (data.allRounded)
    {
        g.fillRoundedRectangle (data.area, data.cornerSize);
    }
    else if (data.anyCornerRounded())
    {
        const auto p = data.createPath();

        if (! g.isClipEmpty() && ! p.isEmpty())
            g.fillPath (p);
    }
    else
    {
        g.fillRect (data.area);
    }
}

void drawRoundedRectangle::perform (juce::Graphics& g)
{
    if (data.allRounded)
        g.drawRoundedRectangle (data.area, data.cornerSize, borderSize);
    else if (data.anyCornerRounded())
        g.strokePath (data.createPath(), juce::PathStrokeType (borderSize));
    else
        g.drawRect (data.area, borderSize);
}

void addDropShadowFromAlpha::perform (juce::Graphics& g)
{
    if (! mainImage.isValid() || mainImage.getBounds().isEmpty())
        return;

    // Main's pixels, one to one: the inverse of the replay's image
    // transform.
    g.saveState();
    g.addTransform (getImageTransform().inverted());

    // JUCE's blur makes room for the radius around the image: a script's
    // radius is taken within the range of the other blurs.
    auto scaled = shadow;
    scaled.radius = (int) juce::jlimit (0.0f, (float) maxShadowRadius, (float) shadow.radius * scaleFactor);

    if (scaled.radius > 0)
        scaled.drawForImage (g, mainImage);

    g.restoreState();
}

void drawDropShadowFromPath::perform (juce::Graphics& g)
{
    const auto blurRadius = juce::jlimit (0, maxShadowRadius, radius);
    const auto r = (float) blurRadius;
    const auto target = juce::Rectangle<float> (r, r, area.getWidth(), area.getHeight()) * scaleFactor;
    const auto imageArea = juce::Rectangle<float> (area.getX() - r, area.getY() - r,
                                                   juce::jmax (0.0f, area.getWidth() + 2.0f * r),
                                                   juce::jmax (0.0f, area.getHeight() + 2.0f * r))
                           * scaleFactor;

    const auto w = (int) juce::jlimit (0.0f, (float) maxShadowImageSize, imageArea.getWidth());
    const auto h = (int) juce::jlimit (0.0f, (float) maxShadowImageSize, imageArea.getHeight());

    if (w <= 0 || h <= 0 || ! isPlaceable (imageArea))
        return;

    auto image = DrawActions::createBoundedImage (juce::Image::ARGB, w, h);

    if (! image.isValid())
        return;

    if (! path.isEmpty())
    {
        auto p = path;
        const auto bounds = p.getBounds();

        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
            p.applyTransform (juce::AffineTransform::fromTargetPoints (bounds.getTopLeft(), target.getTopLeft(),
                                                                       bounds.getTopRight(), target.getTopRight(),
                                                                       bounds.getBottomLeft(), target.getBottomLeft()));

        juce::Graphics ig (image);
        ig.setColour (colour);
        ig.fillPath (p);
    }

    stackBlur (image, blurRadius);
    g.drawImageAt (image, (int) imageArea.getX(), (int) imageArea.getY());
}

void drawTextShadow::perform (juce::Graphics&)
{
    if (! cachedImage.isValid())
        return;

    // The text's outline on the image's pixels, less the scale the shadow
    // kit applies itself.
    auto image = cachedImage;
    auto outline = platform::blur::getTextPath (text, font, area, justification);
    outline.applyTransform (juce::AffineTransform::translation (-imageOrigin.x, -imageOrigin.y));
    platform::blur::drawShadow (image, outline, shadow, scaleFactor);
}

drawSVG::drawSVG (ScriptingObjects::SVGObject* object, juce::Rectangle<float> b, float o)
    : svg (object), bounds (b), opacity (o)
{
}

drawSVG::~drawSVG() = default;

void drawSVG::perform (juce::Graphics& g)
{
    if (svg != nullptr)
        svg->draw (g, bounds, opacity);
}

void drawRepaintMarker::perform (juce::Graphics& g)
{
    g.fillAll (juce::Colour::fromHSV (juce::Random::getSystemRandom().nextFloat(), 0.33f, 0.5f, 1.0f).withAlpha ((juce::uint8) 76));
}

//==============================================================================
addShader::addShader (DrawActions::Handler* h, ScriptingObjects::ScriptShader* s, juce::Rectangle<int> a)
    : handler (h), shader (s), area (a)
{
}

addShader::~addShader() = default;

void addShader::perform (juce::Graphics& g)
{
    using namespace juce::gl;

    if (shader == nullptr)
        return;

    if (ScriptingObjects::ScriptShader::isRenderingScreenshot())
    {
        if (const auto image = shader->getCachedImageForScreenshot(); image.isValid())
            g.drawImage (image, area.toFloat(), juce::RectanglePlacement::stretchToFit);

        return;
    }

    // JUCE runs custom shaders only in its OpenGL renderer, which paints
    // with its context current.
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
        return;

    shader->releaseReplacedPrograms();
    const auto program = shader->getProgram();

    if (program == nullptr)
        return;

    auto& context = g.getInternalContext();

    if (shader->shouldRecompile())
    {
        const auto result = program->checkCompilation (context);

        // A failure without a text is JUCE's answer for a context that is no
        // OpenGL renderer (a buffered panel's image): nothing is compiled
        // there, so nothing is stored.
        if (result.failed() && result.getErrorMessage().isEmpty())
            return;

        shader->refreshStatistics();
        shader->setCompileResult (program, result);
    }

    if (! shader->isCompiled())
        return;

    if (auto* h = handler.get())
        shader->setGlobalBounds (h->getLastArea(), h->getScaleFactor());

    shader->setArea (area);

    // The shader's own blend function is set when the program is activated
    // (ScriptShader::activate), after JUCE has drawn what it queued before.
    // The state is kept whether or not the shader blends now: a script may
    // switch blending on between here and the activation.
    const auto wasEnabled = glIsEnabled (GL_BLEND);
    GLint previousSource = GL_ONE, previousDestination = GL_ONE_MINUS_SRC_ALPHA;
    glGetIntegerv (GL_BLEND_SRC_RGB, &previousSource);
    glGetIntegerv (GL_BLEND_DST_RGB, &previousDestination);

    program->fillRect (context, area);

    if (wasEnabled == GL_FALSE)
        glDisable (GL_BLEND);
    else
        glEnable (GL_BLEND);

    glBlendFunc ((GLenum) previousSource, (GLenum) previousDestination);

    if (shader->wantsReadBack())
        readBack();
}

void addShader::readBack()
{
    using namespace juce::gl;

    auto* h = handler.get();

    if (h == nullptr)
    {
        shader->storeReadBackImage ({});
        return;
    }

    const auto global = h->getGlobalArea (area);
    const auto w = global.getWidth(), height = global.getHeight();

    if (w <= 0 || height <= 0 || (juce::int64) w * height > DrawActions::maxComposedPixels)
    {
        shader->storeReadBackImage ({});
        return;
    }

    juce::HeapBlock<juce::uint8> pixels ((size_t) w * (size_t) height * 4);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glReadPixels (global.getX(), global.getY(), w, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.get());

    // ARGB images hold their pixels as B, G, R, A bytes on this machine's
    // byte order; the rows come bottom-up.
    juce::Image image (juce::Image::ARGB, w, height, false, juce::SoftwareImageType());

    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            std::memcpy (data.getLinePointer (y), pixels.get() + (size_t) (height - 1 - y) * (size_t) w * 4, (size_t) w * 4);
    }

    capturedImage = image;
    shader->storeReadBackImage (image);
}

} // namespace vantor::ScriptedDrawActions

namespace vantor::ScriptedPostDrawActions
{

void guassianBlur::perform (Data& d)
{
    if (radius != 0)
        stackBlur (d.image, radius);
}

void desaturate::perform (Data& d)
{
    desaturateImage (d.bitmap);
}

void applyHSL::perform (Data& d)
{
    adjustHslImage (d.image, hue, saturation, lightness);
}

void applyGamma::perform (Data& d)
{
    gammaImage (d.image, gamma);
}

void applyGradientMap::perform (Data& d)
{
    const juce::ColourGradient gradient (darkColour, 0.0f, 0.0f, brightColour, 1.0f, 0.0f, false);
    gradientMapImage (d.image, gradient.getColourAtPosition (0.0), gradient.getColourAtPosition (1.0));
}

void applySharpness::perform (Data& d)
{
    const auto format = d.image.getFormat();

    if (delta == 0 || (format != juce::Image::ARGB && format != juce::Image::RGB))
        return;

    // The passes make the copy refer to new pixels: the result goes back
    // into the layer's own.
    auto result = d.image;
    applySharpnessToImage (result, delta);

    if (result == d.image || result.getBounds() != d.image.getBounds() || result.getFormat() != format)
        return;

    const juce::Image::BitmapData source (result, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (d.width * d.bitmap.pixelStride);

    for (int y = 0; y < d.height; ++y)
        std::memcpy (d.bitmap.getLinePointer (y), source.getLinePointer (y), rowBytes);
}

void applySepia::perform (Data& d)
{
    sepiaImage (d.image);
}

void applyMask::perform (Data& d)
{
    const auto transform = d.getImageTransform();

    if (! transform.isIdentity())
    {
        auto placed = path;
        placed.applyTransform (transform);
        applyMaskToImage (d, placed, invert);
    }
    else
    {
        applyMaskToImage (d, path, invert);
    }
}

void addNoise::perform (juce::Graphics& g)
{
    if (! ScriptedDrawActions::isPlaceable (area.toFloat()))
        return;

    const auto lookup = scale != 1.0f ? (area.toFloat() * scale).toNearestInt() : area;
    const auto map = noiseMaps->getNoiseMap (lookup, monochromatic);

    if (! map.image.isValid())
        return;

    g.saveState();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f)));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    if (scale != 1.0f)
        g.drawImage (map.image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.drawImageAt (map.image, area.getX(), area.getY());

    g.restoreState();
}

} // namespace vantor::ScriptedPostDrawActions
