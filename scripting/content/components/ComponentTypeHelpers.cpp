#include "scripting/content/components/ComponentTypeHelpers.h"

#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "frontend/MainController.h"

namespace vantor::ComponentTypeHelpers
{

bool FilmstripImage::setFromProperty (MainController* mc, const juce::String& text)
{
    const bool namesImage = text.isNotEmpty() && text != "Use default skin";
    ImagePool::ManagedPtr loaded;

    if (mc != nullptr && namesImage)
        loaded = mc->getExpansionHandler().loadImageReference (PoolReference (mc, text, FileHandlerBase::Images),
                                                               PoolBase::FindOrLoad);

    {
        const juce::ScopedLock sl (lock);
        std::swap (image, loaded);
    }

    return namesImage;
}

void FilmstripImage::clear()
{
    ImagePool::ManagedPtr old;
    const juce::ScopedLock sl (lock);
    std::swap (image, old);
}

ImagePool::ManagedPtr FilmstripImage::get() const
{
    const juce::ScopedLock sl (lock);
    return image;
}

juce::StringArray FilmstripImage::getOptions (MainController* mc)
{
    juce::StringArray options { "Load new File", "Use default skin" };

    auto* handler = mc != nullptr ? mc->getProjectHandler() : nullptr;

    if (auto* pools = handler != nullptr ? handler->getPoolCollection() : nullptr)
        for (const auto& ref : pools->getImagePool().getListOfAllReferences())
            options.add (ref.getReferenceString());

    return options;
}

juce::StringArray getFontNameOptions (MainController* mc)
{
    juce::StringArray options { "Default", "Oxygen", "Source Code Pro" };

    if (mc != nullptr)
        mc->getAllFontNames (options);

    options.addArray (juce::Font::findAllTypefaceNames());
    return options;
}

juce::StringArray getFontStyleOptions()
{
    return juce::Font::findAllTypefaceStyles ("Arial");
}

} // namespace vantor::ComponentTypeHelpers
