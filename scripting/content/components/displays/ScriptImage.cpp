/*
 * Shows an image from the pool, either as it is or through a copy blended in advance. Changing the
 * file name or the blend mode rebuilds that copy in updateBlendedImage, and getShownImage then
 * only picks the picture to draw. The mode is an atomic and the blended copy sits behind
 * blendLock, so a reader never waits for the blending itself. Mode 0 bypasses the copy and uses
 * the pooled image directly.
 */
#include "scripting/content/components/displays/ScriptImage.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/controls/MouseCallbackComponent.h"
#include "ui/drawing/DrawActions.h"
#include "ui/drawing/ImageBlendModes.h"
#include "ui/interface/displays/ImageWrapper.h"

namespace vantor
{
namespace ScriptingApi
{

namespace
{

const juce::Identifier fileNameId ("fileName");
const juce::Identifier blendModeId ("blendMode");

} // namespace

Content::ScriptImage::ScriptImage (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ScriptComponent (owner, c, n, "ScriptImage", x, y)
{
    for (const auto* id : { "alpha", "fileName", "offset", "scale", "blendMode", "allowCallbacks", "popupMenuItems",
                            "popupOnRightClick" })
        addPropertyId (id);

    addPriorityId (fileNameId);

    setDefaultValue ("width", 50);
    setDefaultValue ("height", 50);
    setDefaultValue ("saveInPreset", false);
    setDefaultValue (blendModeId, "Normal");
    setDefaultValue ("alpha", 1.0);
    setDefaultValue (fileNameId, "");
    setDefaultValue ("offset", 0);
    setDefaultValue ("scale", 1.0);
    setDefaultValue ("allowCallbacks", false);
    setDefaultValue ("popupMenuItems", "");
    setDefaultValue ("popupOnRightClick", true);

    hideDefaultProperties();

    // A stored file name loads its image.
    applyStoredOrDefault (getIndexOfId (fileNameId), false);

    // Takes two arguments from the script but uses only the first, the file name.
    addFunction2 ("setImageFile", [] (juce::var&, ApiClass* o, juce::var fileName, juce::var)
    {
        static_cast<ScriptImage*> (o)->setImageFile (ValueTreeReader::toText (fileName));
    });

    addFunction1 ("setAlpha", [] (juce::var&, ApiClass* o, juce::var alpha)
    {
        // Takes the same path as any other property write, with notification, so the stored
        // property and the shown alpha have one source.
        static_cast<ScriptImage*> (o)->setComponentProperty ("alpha", alpha, true);
    });
}

Content::ScriptImage::~ScriptImage()
{
    image.clear();
}

void Content::ScriptImage::hideDefaultProperties()
{
    for (const auto* id : { "bgColour", "itemColour", "itemColour2", "max", "min", "defaultValue", "textColour",
                            "macroControl", "automationID", "linkedTo" })
        deactivateProperty (id);
}

void Content::ScriptImage::setImageFile (const juce::String& fileName)
{
    // An empty name is handled apart, so no load is attempted and no blending is done for it.
    if (fileName.isEmpty())
    {
        image.clear();
        writeProperty (fileNameId, "", true);
        return;
    }

    auto* owner = getScriptProcessor();
    image.load (owner != nullptr ? owner->getScriptMainController() : nullptr, fileName);
    // Must follow the load, since it blends whatever `image` holds now, and precede the notifying
    // write, so a listener that asks for the shown image gets the one for the new name.
    updateBlendedImage();
    writeProperty (fileNameId, fileName, true);
}

void Content::ScriptImage::updateBlendedImage()
{
    // Read once, so the test below and the blending use the same mode even if another thread
    // stores a new one meanwhile.
    const auto mode = blendMode.load();
    // `source` points into the object held by `pooled`, which must therefore stay in scope until
    // the blending is done.
    const auto pooled = image.get();
    const auto* source = pooled.getData();

    if (mode == 0 || source == nullptr || ! source->isValid())
        return;

    // The target starts out cleared and has the source's size; the source is converted as well, so
    // both sides of the blend are ARGB.
    juce::Image blended (juce::Image::ARGB, source->getWidth(), source->getHeight(), true);
    blendImagesARGB (blended, source->convertedToFormat (juce::Image::ARGB), mode, 1.0f, {});

    // The lock covers the swap alone, not the slow blending. `blended` was declared before the
    // lock, so it is destroyed after it, and the old pixels are freed with the lock already
    // released.
    const juce::ScopedLock sl (blendLock);
    std::swap (blendedImage, blended);
}

void Content::ScriptImage::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    if (id == fileNameId)
    {
        setImageFile (ValueTreeReader::toText (value));
    }
    else if (id == blendModeId)
    {
        const auto name = ValueTreeReader::toText (value);
        const auto& names = getImageBlendModeNames();
        int index = -1;

        // The mode is the name's position in the list: the first name gives 0, which switches
        // blending off, and the third gives 2. The search ends at the first match.
        for (int i = 0; i < names.size() && index == -1; ++i)
            if (names.getReference (i).toString() == name)
                index = i;

        // Stored before the update, which reads the mode back from this member.
        blendMode.store (index);
        updateBlendedImage();
    }

    ScriptComponent::setComponentProperty (id, value, notify);
}

juce::Image Content::ScriptImage::getShownImage() const
{
    if (blendMode.load() != 0)
    {
        // Returning a juce::Image copies a reference to the pixels and not the pixels, so the lock
        // is held briefly, and the caller's image stays valid when a later swap replaces the
        // member.
        const juce::ScopedLock sl (blendLock);

        if (blendedImage.isValid())
            return blendedImage;
    }
    else
    {
        const auto pooled = image.get();

        if (auto* data = pooled.getData(); data != nullptr && data->isValid())
            return *data;
    }

    // Reached when the chosen branch has no valid image. A non-zero mode without a blended copy
    // ends here too and does not fall back to the unblended picture. The placeholder takes the
    // component's own size.
    return DrawActions::createMissingImage (ValueTreeReader::toInt (getPropertyByName ("width"), 0),
                                            ValueTreeReader::toInt (getPropertyByName ("height"), 0));
}

juce::StringArray Content::ScriptImage::getPopupMenuItems() const
{
    auto items = juce::StringArray::fromTokens (ValueTreeReader::toText (getPropertyByName ("popupMenuItems")), "\n", "");
    // Blank lines do not count as items: "Load\n\nSave" gives two, with "Save" at index 1. Because
    // of the false, a line made only of spaces is kept.
    items.removeEmptyStrings (false);
    return items;
}

juce::String Content::ScriptImage::getValueText() const
{
    return ValueTreeReader::toText (getPropertyByName (fileNameId));
}

juce::StringArray Content::ScriptImage::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == fileNameId)
    {
        auto* owner = getScriptProcessor();
        // The menu entry for loading comes first, so the pool's references start at index 1.
        juce::StringArray options { "Load new File" };
        options.addArray (ComponentTypeHelpers::PooledImage::getPoolReferences (owner != nullptr ? owner->getScriptMainController() : nullptr));
        return options;
    }

    if (id == literalIdentifier ("allowCallbacks"))
        return MouseCallbackComponent::getCallbackLevels();

    if (id == blendModeId)
    {
        // Listed in the order of getImageBlendModeNames and spelled the same, which
        // setComponentProperty needs because it finds the mode by comparing the text.
        juce::StringArray names;

        for (const auto& name : getImageBlendModeNames())
            names.add (name.toString());

        return names;
    }

    return ScriptComponent::getPropertyOptions (id);
}

ScriptCreatedComponentWrapper* Content::ScriptImage::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::ImageWrapper (contentComponent, this, index);
}

} // namespace ScriptingApi
} // namespace vantor
