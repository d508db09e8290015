/*
 * Builds the widget for a script image and copies the component's properties onto it. The
 * constructor registers the wrapper as mouse listener, hands the widget to the base and then runs
 * the set-up pass. Later changes come in through the two updateComponent overloads: the indexed
 * one refreshes just the group its property belongs to, the other refreshes position, picture and
 * callbacks together. Both read the current state from the script component and stop when the
 * widget or the component is missing.
 */
#include "ui/interface/displays/ImageWrapper.h"

#include "core/compression/ValueTreeReader.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor::ScriptCreatedComponentWrappers
{

namespace
{
// These are property indices counting on from alpha at 27, so blendMode is 31 and
// popupOnRightClick 34. updateComponent compares ranges of them, so the order matters as well as
// the values.
enum ImageProperty
{
    alpha = 27,
    fileName,
    offset,
    scale,
    blendMode,
    allowCallbacks,
    popupMenuItems,
    popupOnRightClick
};
} // namespace

ImageWrapper::ImageWrapper (ScriptContentComponent* content, ScriptImage* image, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* widget = new ImageComponentWithMouseCallback();
    widget->setName (image->getName().toString());
    widget->addMouseCallbackListener (this);
    setWidget (widget);

    initAllProperties();
}

ImageWrapper::~ImageWrapper()
{
    if (auto* widget = getImageComponent())
        widget->removeMouseCallbackListener (this);
}

void ImageWrapper::updateImage (ImageComponentWithMouseCallback& widget, const ScriptImage& image)
{
    widget.setImage (image.getShownImage());

    // Offsets past any real filmstrip and non-finite numbers are clamped.
    widget.setOffset (ValueTreeReader::toInt (image.getPropertyValue (offset), -65536, 65536, 0));
    widget.setScale (ValueTreeReader::toDouble (image.getPropertyValue (scale), 0.0, 100.0, 1.0));
    widget.setAlpha (ValueTreeReader::toFloat (image.getPropertyValue (alpha), 0.0f, 1.0f, 1.0f));
}

void ImageWrapper::updateCallbacksAndPopup (const ScriptImage& image, ImageComponentWithMouseCallback& widget)
{
    widget.setCallbackLevel (image.getPropertyValue (allowCallbacks).toString());
    widget.setInterceptsMouseClicks (true, false);
    widget.setPopupMenuItems (image.getPopupMenuItems());
    widget.setUseRightClickForPopup (ValueTreeReader::toInt (image.getPropertyValue (popupOnRightClick), 1) != 0);
}

void ImageWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    auto* widget = getImageComponent();
    auto* image = dynamic_cast<ScriptImage*> (getScriptComponent());

    if (widget == nullptr || image == nullptr)
        return;

    if (propertyIndex >= alpha && propertyIndex <= blendMode)
        updateImage (*widget, *image);
    else if (propertyIndex >= allowCallbacks && propertyIndex <= popupOnRightClick)
        updateCallbacksAndPopup (*image, *widget);
}

void ImageWrapper::updateComponent()
{
    auto* widget = getImageComponent();
    auto* image = dynamic_cast<ScriptImage*> (getScriptComponent());

    if (widget == nullptr || image == nullptr)
        return;

    widget->setBounds (image->getPosition());

    if (image->getImage())
    {
        updateCallbacksAndPopup (*image, *widget);
        updateImage (*widget, *image);
    }
    else
    {
        // Without a picture the widget gets a cleared, transparent one of its own size. A widget
        // of 0 by 40 still gets 1 by 40, because a JUCE image needs at least one pixel each way.
        widget->setImage (juce::Image (juce::Image::ARGB, juce::jmax (1, widget->getWidth()), juce::jmax (1, widget->getHeight()), true));
    }

    getContentComponent()->repaint();
}

} // namespace vantor::ScriptCreatedComponentWrappers
