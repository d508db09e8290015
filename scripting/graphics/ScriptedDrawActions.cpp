#include "scripting/graphics/ScriptedDrawActions.h"

#include "scripting/graphics/SVGObject.h"
#include "scripting/graphics/ScriptShader.h"
#include "ui/drawing/ImagePostEffects.h"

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
