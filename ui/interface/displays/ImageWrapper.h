#pragma once

// ImageWrapper: shows a script image as an ImageComponentWithMouseCallback:
// its shown picture (pooled, blended or the placeholder) at "alpha", from
// the source row "offset", with "scale" (at least 0.1), its popup menu and
// its mouse-callback level. An image reports nothing to the script itself.
//
// Threads: the message thread.

#include "scripting/content/components/displays/ScriptImage.h"
#include "ui/controls/BorderPanel.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor::ScriptCreatedComponentWrappers
{

class ImageWrapper : public ScriptCreatedComponentWrapper,
                     public MouseCallbackComponent::Listener
{
public:
    using ScriptImage = ScriptingApi::Content::ScriptImage;

    ImageWrapper (ScriptContentComponent* content, ScriptImage* image, int index);
    ~ImageWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;

    void mouseCallback (const juce::var&) override {}
    void fileDropCallback (const juce::var&) override {}

    ImageComponentWithMouseCallback* getImageComponent() const
    {
        return dynamic_cast<ImageComponentWithMouseCallback*> (getComponent());
    }

private:
    void updateImage (ImageComponentWithMouseCallback& widget, const ScriptImage& image);
    void updateCallbacksAndPopup (const ScriptImage& image, ImageComponentWithMouseCallback& widget);

    JUCE_DECLARE_NON_COPYABLE (ImageWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
