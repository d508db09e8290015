#pragma once

// ScriptingApi::Content::ScriptImage ("ScriptImage"): a picture of the image
// pool in the scripted interface, optionally blended. Its 8 properties
// (indexes 27 to 34: "alpha", "fileName", "offset", "scale", "blendMode",
// "allowCallbacks", "popupMenuItems", "popupOnRightClick") are stored for
// the widget; "fileName" is applied before the others. A new image is
// 50 x 50 and not saved in presets ("saveInPreset" false).
//
// "fileName" (and "setImageFile") loads the reference from the image pool
// of the library it belongs to, else the project's, and keeps a strong
// handle, so the pool keeps the entry while the component holds it; the
// text is stored even when the pool finds nothing. The empty text only lets
// go of the handle. "blendMode" is one of the 25 blend-mode names (-1 for
// any other text); with a mode other than "Normal" the picture is blended
// into a new transparent image of its size whenever an image loads or the
// mode is set. The shown image: the blended image (with a mode) or the
// pooled one (without), else the grey "Missing" placeholder of the
// component's size.
//
// Threads: as the base (ScriptComponent.h); the handle and the blended
// image are written by the thread that writes properties and read by the
// widget on the message thread, each under its own lock.

#include "scripting/content/ScriptComponent.h"
#include "scripting/content/components/ComponentTypeHelpers.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptImage : public Content::ScriptComponent
{
public:
    ScriptImage (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptImage() override;

    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    void hideDefaultProperties() override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;

    // Debug face: the "fileName" text.
    juce::String getValueText() const override;

    // What the widget draws (see the header comment).
    juce::Image getShownImage() const;

    // "popupMenuItems" split at its line breaks, empty lines removed.
    juce::StringArray getPopupMenuItems() const;

    ImagePool::ManagedPtr getImage() const { return image.get(); }
    int getBlendMode() const noexcept { return blendMode.load(); }

    // Loads the reference (see the header comment); what "setImageFile" does.
    void setImageFile (const juce::String& fileName);

private:
    // A new blended image from the pooled one when a mode other than
    // "Normal" applies and an image is loaded; else nothing changes.
    void updateBlendedImage();

    mutable juce::CriticalSection blendLock;
    juce::Image blendedImage;
    ComponentTypeHelpers::PooledImage image;
    std::atomic<int> blendMode { 0 };

    JUCE_DECLARE_NON_COPYABLE (ScriptImage)
};

} // namespace ScriptingApi
} // namespace vantor
