/*
 * Holds pooled images behind a lock and builds the option lists that component properties offer.
 * Loading works on a local handle and takes the lock just for the swap, so a reader calling get
 * does not wait for the pool. The filmstrip image adds the choice between loading a named image
 * and clearing.
 */
#include "scripting/content/components/ComponentTypeHelpers.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "frontend/controller/MainController.h"

namespace vantor::ComponentTypeHelpers
{

void PooledImage::load (MainController* mc, const juce::String& reference)
{
    // The old image is let go before the new one loads, so get answers an empty handle during the
    // load and after a failed one.
    clear();

    ImagePool::ManagedPtr loaded;

    if (mc != nullptr && reference.isNotEmpty())
        loaded = mc->getExpansionHandler().loadImageReference (PoolReference (mc, reference, FileHandlerBase::Images),
                                                               PoolBase::FindOrLoad);

    const juce::ScopedLock sl (lock);
    std::swap (image, loaded);
}

void PooledImage::clear()
{
    // The old handle goes after the lock; the pool then drops an entry that
    // nothing else holds.
    ImagePool::ManagedPtr old;
    const juce::ScopedLock sl (lock);
    std::swap (image, old);
}

ImagePool::ManagedPtr PooledImage::get() const
{
    const juce::ScopedLock sl (lock);
    return image;
}

juce::StringArray PooledImage::getPoolReferences (MainController* mc)
{
    juce::StringArray references;
    auto* handler = mc != nullptr ? mc->getProjectHandler() : nullptr;

    // A null controller, handler or pool collection gives an empty list.
    if (auto* pools = handler != nullptr ? handler->getPoolCollection() : nullptr)
        for (const auto& ref : pools->getImagePool().getListOfAllReferences())
            references.add (ref.getReferenceString());

    return references;
}

bool FilmstripImage::setFromProperty (MainController* mc, const juce::String& text)
{
    const bool namesImage = text.isNotEmpty() && text != "Use default skin";

    if (namesImage)
        load (mc, text);
    else
        clear();

    // Tells whether the text named an image, not whether it loaded: a name the pool cannot load
    // still returns true.
    return namesImage;
}

juce::StringArray FilmstripImage::getOptions (MainController* mc)
{
    juce::StringArray options { "Load new File", "Use default skin" };
    options.addArray (getPoolReferences (mc));
    return options;
}

ValueToTextConverter createItemConverter (const juce::var& itemText)
{
    auto lines = juce::StringArray::fromLines (ValueTreeReader::toText (itemText));
    // Blank lines take no item position: "A", an empty line and "B" give two items, with B as the
    // second.
    lines.removeEmptyStrings (true);
    return ValueToTextConverter::createForItems (lines);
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
