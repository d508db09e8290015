/*
 * Paints script panels and script images and keeps a buffered panel's picture in an image of
 * limited size. A buffered repaint first renews the stale parts of that image through the
 * component's own painting, then draws the image; when no image can be had, the component paints
 * straight into the target. A panel tries its animation, then the recorded draw actions, then a
 * plain fill with a border. The script image works out its source rows at each paint from its
 * size, image and offset.
 */
#include "ui/controls/BorderPanel.h"

#include "scripting/content/components/displays/ScriptPanel.h"
#include "ui/interface/ScriptContentComponent.h"
#include "ui/resources/EmbeddedImages.h"

#include <climits>
#include <cmath>

namespace vantor
{

namespace
{

// JUCE's own component buffering, bounded: the whole component in one
// image at the physical scale while that image has at most
// maxComposedPixels pixels and gets them; otherwise the component paints
// as if unbuffered and no image is kept.
class BoundedCachedImage : public juce::CachedComponentImage
{
public:
    explicit BoundedCachedImage (juce::Component& c) noexcept : owner (c) {}

    void paint (juce::Graphics& g) override
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = owner.getLocalBounds();
        // Sizes are rounded up to whole physical pixels and kept in 64 bits until they are limited
        // to the int range. A width of 101 at scale 1.5 is 151.5, so the image gets 152 columns.
        const auto width = (juce::int64) std::ceil ((double) bounds.getWidth() * scale);
        const auto height = (juce::int64) std::ceil ((double) bounds.getHeight() * scale);

        if (width <= 0 || height <= 0)
            return;

        const juce::Rectangle<int> imageBounds ((int) juce::jmin (width, (juce::int64) INT_MAX),
                                                (int) juce::jmin (height, (juce::int64) INT_MAX));

        // A new image holds no picture yet, so the valid area has to be emptied with it, or blank
        // parts would count as painted. This also covers an image dropped by releaseResources,
        // which leaves validArea as it was.
        if (! image.isValid() || image.getBounds() != imageBounds)
        {
            image = DrawActions::createBoundedImage (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, imageBounds.getWidth(),
                                                     imageBounds.getHeight());
            validArea.clear();
        }

        if (! image.isValid())
        {
            // The false lets the component apply its own alpha, as no image drawing follows that
            // could do it.
            owner.paintEntireComponent (g, false);
            return;
        }

        if (! validArea.containsRectangle (bounds))
        {
            juce::Graphics ig (image);
            auto& context = ig.getInternalContext();
            // The factor comes from the rounded image size, not from the display scale, so the
            // component reaches the image's last column: 152 / 101 for the width above.
            context.addTransform (juce::AffineTransform::scale ((float) imageBounds.getWidth() / (float) bounds.getWidth(),
                                                                (float) imageBounds.getHeight() / (float) bounds.getHeight()));

            // Parts that are still valid are clipped out, so only the areas invalidated since the
            // last paint are drawn again.
            for (const auto& r : validArea)
                context.excludeClipRectangle (r);

            // A component that is not opaque would blend over its old pixels, so the stale part is
            // first overwritten with transparent ones; the true makes fillRect replace instead of
            // blend.
            if (! owner.isOpaque())
            {
                context.setFill (juce::Colours::transparentBlack);
                context.fillRect (bounds, true);
                context.setFill (juce::Colours::black);
            }

            // The true leaves the component's alpha out of the image; it is applied once, when the
            // image is drawn below.
            owner.paintEntireComponent (ig, true);
        }

        validArea = bounds;

        g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) imageBounds.getWidth(),
                                                                     (float) bounds.getHeight() / (float) imageBounds.getHeight()),
                                false);
    }

    // Returning true here and in invalidate tells JUCE to go on and repaint the component; the
    // image only notes what is stale and is renewed in the next paint.
    bool invalidateAll() override
    {
        validArea.clear();
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        validArea.subtract (area);
        return true;
    }

    void releaseResources() override { image = {}; }

private:
    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> validArea;
};

} // namespace

void BorderPanel::setBuffered (bool shouldBeBuffered)
{
    if (shouldBeBuffered == isBuffered())
        return;

    // The component takes ownership of the new image and deletes the one before it, so null ends
    // the buffering.
    setCachedComponentImage (shouldBeBuffered ? new BoundedCachedImage (*this) : nullptr);
}

BorderPanel::BorderPanel (DrawActions::Handler* handler) : drawHandler (handler)
{
    addAndMakeVisible (closeButton);

    if (handler != nullptr)
        handler->addDrawActionListener (this);

    closeButton.addListener (this);

    const auto cross = juce::ImageCache::getFromMemory (embedded_images::close_button, (int) embedded_images::close_buttonSize);
    closeButton.setImages (false, true, true, cross, 1.0f, juce::Colours::transparentBlack, cross, 1.0f,
                           juce::Colours::white.withAlpha ((juce::uint8) 0x0d), cross, 1.0f,
                           juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    // resized decides from isPopupPanel whether the button shows, so the flag has to be set before
    // the panel gets its size.
    closeButton.setVisible (false);
}

BorderPanel::~BorderPanel()
{
    // The handler is referenced weakly and may be deleted before the panel; then there is no
    // registration left to undo.
    if (auto* h = drawHandler.get())
        h->removeDrawActionListener (this);

    closeButton.removeListener (this);
}

void BorderPanel::paint (juce::Graphics& g)
{
    if (animationPainter != nullptr && animationPainter (g, getLocalBounds()))
        return;

    if (usePaintRoutine)
    {
        if (isOpaque())
            g.fillAll (juce::Colour (0xff000000));

        DrawActions::Handler::Iterator it (drawHandler.get());
        it.render (g, this);
        return;
    }

    const auto b = borderSize;
    // The border's stroke is centred on the rectangle's edge, so the rectangle moves in by half
    // the border to keep the stroke within the bounds: a width of 100 with a border of 2 gives x 1
    // and width 98.
    auto area = juce::Rectangle<float> (b / 2.0f, b / 2.0f, juce::jmax (0.0f, (float) getWidth() - b),
                                        juce::jmax (0.0f, (float) getHeight() - b));

    if (isPopupPanel)
        area = { area.getX() + 12.0f, area.getY() + 12.0f, juce::jmax (0.0f, area.getWidth() - 24.0f),
                 juce::jmax (0.0f, area.getHeight() - 24.0f) };

    // Written as a negation so that a border size that is NaN also ends here. A negative border
    // gives a negative x and draws nothing either.
    if (! (area.getWidth() > 0.0f && area.getHeight() > 0.0f && area.getX() >= 0.0f))
        return;

    if (itemColour != itemColour2)
        g.setGradientFill (juce::ColourGradient (itemColour, 0.0f, 0.0f, itemColour2, 0.0f, (float) getHeight(), false));
    else
        g.setColour (itemColour);

    if (b > 0.0f)
    {
        if (borderRadius != 0.0f)
            g.fillRoundedRectangle (area, borderRadius);
        else
            g.fillRect (area);

        // The border comes after the fill, which reaches to the middle of the stroke and would
        // otherwise cover its inner half.
        g.setColour (borderColour);
        g.drawRoundedRectangle (area, borderRadius, b);
    }
    else if (borderRadius != 0.0f)
    {
        g.fillRoundedRectangle (area, borderRadius);
    }
    else
    {
        g.fillAll();
    }
}

void BorderPanel::resized()
{
    if (isPopupPanel)
    {
        closeButton.setVisible (true);
        closeButton.setBounds (getWidth() - 24, 0, 24, 24);
    }
    else
    {
        closeButton.setVisible (false);
    }
}

void BorderPanel::buttonClicked (juce::Button*)
{
    if (onClose != nullptr)
    {
        onClose();
        return;
    }

    if (auto* content = findParentComponentOfClass<ScriptContentComponent>())
        if (auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (content->getScriptComponentFor (this)))
            panel->closeAsPopup();
}

//==============================================================================
juce::Rectangle<int> ImageComponentWithMouseCallback::getSourceArea() const
{
    if (! image.isValid() || getWidth() <= 0)
        return {};

    // The multiplication is done in 64 bits and before the division, to avoid overflow and keep
    // precision. An image 100 wide in a component of 50 x 20 gives 100 * 20 / 50 = 40 rows.
    const auto height = (int) ((juce::int64) image.getWidth() * getHeight() / getWidth());
    return { 0, offset, image.getWidth(), height };
}

void ImageComponentWithMouseCallback::paint (juce::Graphics& g)
{
    if (! image.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto source = getSourceArea();

    // The division rounds down, so a very flat component can end up with no source row: 100 * 1 /
    // 200 is 0.
    if (source.isEmpty())
        return;

    g.setOpacity (juce::jlimit (0.0f, 1.0f, alpha));
    g.drawImage (image, 0, 0, getWidth(), getHeight(), source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

void ImageComponentWithMouseCallback::setImage (const juce::Image& newImage)
{
    // Images are compared by their shared pixel data, not by content: another handle to the same
    // pixels changes nothing, an equal picture with pixels of its own counts as new.
    if (newImage.getPixelData() == image.getPixelData())
        return;

    image = newImage;
    repaint();
}

void ImageComponentWithMouseCallback::setAlpha (float newAlpha)
{
    if (newAlpha == alpha)
        return;

    alpha = newAlpha;
    repaint();
}

void ImageComponentWithMouseCallback::setOffset (int newOffset)
{
    if (newOffset == offset)
        return;

    offset = newOffset;
    repaint();
}

void ImageComponentWithMouseCallback::setScale (double newScale)
{
    // The limit comes before the comparison, so 0.05 on a scale that is already 0.1 causes no
    // repaint.
    newScale = juce::jmax (0.1, newScale);

    if (newScale == scale)
        return;

    scale = newScale;
    repaint();
}

} // namespace vantor
