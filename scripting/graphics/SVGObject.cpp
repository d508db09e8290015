#include "scripting/graphics/SVGObject.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"

namespace vantor::ScriptingObjects
{

using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

namespace
{

// JUCE's SVG reader follows the link ("xlink:href", "#id": the first element
// after the root, in document order, with that id that is no "defs") of a
// "use" element to the element it names, which may be a "use" again, without
// a bound: a "use" that leads back to itself recurses until the stack ends.
// True when every chain of "use" links ends within maxUseChain links.
bool useLinksAreBounded (const juce::XmlElement& root)
{
    constexpr int maxUseChain = 16;

    juce::HashMap<juce::String, const juce::XmlElement*> byId;
    juce::Array<const juce::XmlElement*> uses, pending;

    for (auto* child : root.getChildIterator())
        pending.add (child);

    // Depth first, children in order: the order in which JUCE's lookup
    // meets the elements.
    while (! pending.isEmpty())
    {
        auto* e = pending.removeAndReturn (pending.size() - 1);
        const auto id = e->getStringAttribute ("id");

        if (id.isNotEmpty() && ! e->hasTagName ("defs") && ! byId.contains (id))
            byId.set (id, e);

        if (e->getTagNameWithoutNamespace() == "use")
            uses.add (e);

        for (int i = e->getNumChildElements(); --i >= 0;)
            pending.add (e->getChildElement (i));
    }

    for (auto* use : uses)
    {
        auto* e = use;

        for (int links = 0; e != nullptr && e->getTagNameWithoutNamespace() == "use"; ++links)
        {
            const auto link = e->getStringAttribute ("xlink:href");

            if (! link.startsWithChar ('#'))
                break;

            if (links == maxUseChain)
                return false;

            e = byId[link.substring (1)];
        }
    }

    return true;
}

} // namespace

juce::String SVGObject::expandDocument (const juce::String& base64Text)
{
    juce::MemoryBlock frame;

    if (! ValueTreeReader::fromBase64 (base64Text, frame, maxDocumentBytes) || frame.isEmpty())
        return {};

    // The stated size is checked before the compressor reserves it.
    const auto stated = ZSTD_getFrameContentSize (frame.getData(), frame.getSize());

    if (stated == ZSTD_CONTENTSIZE_UNKNOWN || stated == ZSTD_CONTENTSIZE_ERROR || stated > maxDocumentBytes)
        return {};

    juce::String document;
    Compressor compressor;

    if (! compressor.expand (frame, document).wasOk())
        return {};

    return document;
}

juce::String SVGObject::compressDocument (const juce::String& document)
{
    juce::MemoryBlock frame;
    Compressor compressor;

    if (! compressor.compress (document, frame).wasOk())
        return {};

    return frame.toBase64Encoding();
}

SVGObject::SVGObject (ProcessorWithScriptingContent* owner, const juce::String& base64Text)
    : ConstScriptingObject (owner, 0),
      image (new Image())
{
    auto document = expandDocument (base64Text);

    if (document.isEmpty())
        return;

    // The parse is posted for the slot, not for this object: the object may
    // be released on its script's thread while the parse runs, but the slot
    // (and with it its weak reference) is only ever deleted on the message
    // thread.
    SafeAsyncCall::call<Image> (image.get(), [text = std::move (document)] (Image& slot)
    {
        if (slot.released.load() || ! ValueTreeReader::isSafeToParseXml (text))
            return;

        if (auto xml = juce::parseXML (text); xml != nullptr && useLinksAreBounded (*xml))
            if (auto drawable = juce::Drawable::createFromSVG (*xml))
                slot.drawable = std::move (drawable);
    });
}

SVGObject::~SVGObject()
{
    masterReference.clear();
    image->released = true;

    // The slot holds a component and the weak reference a posted parse
    // reads: it goes on the message thread (where a parse may be writing it
    // now).
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && ! mm->isThisTheMessageThread())
        juce::MessageManager::callAsync ([slot = std::move (image)] {});

    image = nullptr;
}

bool SVGObject::isReady() const noexcept
{
    return image->drawable != nullptr;
}

void SVGObject::draw (juce::Graphics& g, juce::Rectangle<float> area, float opacity)
{
    auto* d = image->drawable.get();

    if (d == nullptr)
        return;

    if (area != image->lastArea)
    {
        d->setTransformToFit (area, juce::RectanglePlacement::centred);
        image->lastArea = area;
        ++image->numFits;
    }

    d->draw (g, opacity);
}

} // namespace vantor::ScriptingObjects
