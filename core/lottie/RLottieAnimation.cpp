/*
 * Turns Lottie text into frames on screen: the text is decoded, the manager makes a renderer
 * handle from it, and each frame is rasterised into a cached canvas and drawn from there. The
 * component keeps a frame number of its own, which the timer and setFrameNormalised() change;
 * paint() hands it to the animation just before rendering, and it is clamped there. Nothing is
 * drawn from an animation until setSize() has given it a canvas.
 */
#include "core/lottie/RLottieAnimation.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"

#include <rlottie_capi.h>

#include <cmath>

namespace vantor
{

RLottieAnimation::RLottieAnimation (RLottieManager* managerToUse, const juce::String& data) : manager (managerToUse)
{
    if (manager == nullptr)
        return;

    // loadAnimation() passes text that was decoded once already; JSON starting with a brace comes
    // through this second pass unchanged.
    animation = manager->createAnimation (decodeAnimationData (data));

    if (animation != nullptr)
    {
        numFrames = manager->getNumFrames (animation);
        frameRate = manager->getFrameRate (animation);
    }
}

RLottieAnimation::~RLottieAnimation()
{
    if (manager != nullptr && animation != nullptr)
        manager->destroyAnimation (animation);

    masterReference.clear();
    canvas = {};
}

juce::String RLottieAnimation::decodeAnimationData (const juce::String& data)
{
    if (data.startsWithChar ('{'))
        return data;

    // Through the checked reader: JUCE's decoder reserves the byte count the
    // text states ("-1." asks for all of memory) before it decodes.
    juce::MemoryBlock compressed;

    if (! ValueTreeReader::fromBase64 (data, compressed))
        return data;

    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    juce::String json;

    if (compressor.expand (compressed, json).failed())
        return {};

    return json;
}

void RLottieAnimation::setSize (int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;

    const auto toPixels = [this] (int units)
    {
        // The product is tested before the clamp because NaN or infinity must not reach
        // roundToInt; it becomes 0, which means no canvas. At scale 2, 300 units give 600 pixels,
        // while 5000 units give 10000 and are cut to 8192.
        const auto pixels = (double) units * (double) scaleFactor;
        return std::isfinite (pixels) ? juce::roundToInt (juce::jlimit (0.0, (double) maxCanvasSide, pixels)) : 0;
    };

    const auto pixelWidth = toPixels (width);
    const auto pixelHeight = toPixels (height);

    if (canvas.getWidth() == pixelWidth && canvas.getHeight() == pixelHeight)
        return;

    if (pixelWidth > 0 && pixelHeight > 0)
        canvas = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true, juce::NativeImageType());
    else
        canvas = {};

    // The new canvas is empty: the current frame is drawn into it next time.
    lastRenderedFrame = -1;
}

void RLottieAnimation::setScaleFactor (float factor)
{
    if (factor != scaleFactor)
    {
        scaleFactor = factor;
        setSize (width, height);
    }
}

void RLottieAnimation::setFrame (int frame)
{
    currentFrame = juce::jlimit (0, juce::jmax (0, numFrames), frame);
}

void RLottieAnimation::render (juce::Graphics& g, juce::Point<float> position)
{
    if (! canvas.isValid())
        return;

    // The frame count is kept as a frame (scripts read it), but the renderer
    // knows frames 0 ... count - 1 only.
    const auto frameToRender = juce::jmin (currentFrame, numFrames - 1);

    // With 60 frames, current frames 59 and 60 both draw frame 59, so moving between them
    // rasterises nothing. With no frames the value is -1 and the canvas stays as it is.
    if (animation != nullptr && frameToRender >= 0 && frameToRender != lastRenderedFrame)
    {
        juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::writeOnly);
        lottie_animation_render (animation, (size_t) frameToRender, reinterpret_cast<uint32_t*> (pixels.data),
                                 (size_t) canvas.getWidth(), (size_t) canvas.getHeight(), (size_t) pixels.lineStride);
        lastRenderedFrame = frameToRender;
        ++numRenderedFrames;
    }

    if (scaleFactor != 1.0f)
        g.drawImageTransformed (canvas, juce::AffineTransform::scale (1.0f / scaleFactor));
    else
        g.drawImageTransformed (canvas, juce::AffineTransform::translation (position));
}

// ---------------------------------------------------------------------------

RLottieComponent::RLottieComponent (RLottieManager* managerToUse) : manager (managerToUse)
{
    // JUCE skips painting what lies behind an opaque component, so paint() has to cover the whole
    // area, which fillAll() does as long as backgroundColour is opaque.
    setOpaque (true);
}

RLottieComponent::~RLottieComponent()
{
    stopTimer();
}

void RLottieComponent::loadAnimation (const juce::String& data)
{
    animation = std::make_unique<RLottieAnimation> (manager.get(), RLottieAnimation::decodeAnimationData (data));

    if (animation->getScaleFactor() != 2.0f)
        animation->setScaleFactor (2.0f);

    currentFrame = 0;
    // A new animation is 0 x 0 and has no canvas, so the component's present size is applied here.
    resized();
    repaint();
}

void RLottieComponent::resized()
{
    if (animation != nullptr)
        animation->setSize (getWidth(), getHeight());
}

void RLottieComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    if (animation != nullptr)
    {
        animation->setFrame (currentFrame);
        animation->render (g, {});
    }
}

void RLottieComponent::play()
{
    // Needs a loaded animation, so it comes after loadAnimation(). 60 frames per second give 16
    // ms; the cap keeps the quotient of a tiny rate within int range.
    if (animation != nullptr && animation->getFrameRate() > 0.0)
        startTimer ((int) juce::jmin (1.0e6, 1000.0 / animation->getFrameRate()));
}

void RLottieComponent::stop()
{
    stopTimer();
}

void RLottieComponent::timerCallback()
{
    if (animation != nullptr && animation->getNumFrames() > 0)
    {
        currentFrame = (currentFrame + 1) % animation->getNumFrames();
        repaint();
    }
}

double RLottieComponent::getCurrentFrameNormalised() const
{
    if (animation != nullptr && animation->getNumFrames() > 0)
        return (double) currentFrame / (double) animation->getNumFrames();

    return 0.0;
}

void RLottieComponent::setFrameNormalised (double normalisedPosition)
{
    if (animation != nullptr)
    {
        const auto frame = (double) animation->getNumFrames() * normalisedPosition;
        // The bounds keep the rounding within int and leave room for the + 1 in timerCallback().
        // With 60 frames, 0.5 gives 30 and 1.0 gives 60.
        currentFrame = std::isfinite (frame) ? juce::roundToInt (juce::jlimit (-1.0e9, 1.0e9, frame)) : 0;
        repaint();
    }
}

} // namespace vantor
