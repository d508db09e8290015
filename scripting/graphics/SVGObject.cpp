#include "scripting/graphics/SVGObject.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/files/ZipDirectory.h"
#include "frontend/controller/MainController.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"

#include <cmath>
#include <cstring>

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

// JUCE's reader makes components of the image's parts whose bounds it
// rounds to integers without a check, and its rasteriser turns coordinates
// into integers (256 steps a pixel): true when every number of the text (as
// its reader reads numbers: a sign, digits, a fraction and an exponent,
// also right after a path command's letter) lies within maxImagePosition
// of 0, and no character reference stands for a character of a number
// (the reader would read "&#49;e30" as 1e30). The hexadecimal digits of a
// colour ("#1e9999") are no number.
bool numbersArePlaceable (const juce::String& document)
{
    auto p = document.getCharPointer();
    juce::juce_wchar previous = 0;

    while (! p.isEmpty())
    {
        const auto c = *p;

        // A character reference ("&#49;", "&#x2e;") becomes its character
        // in the reader's text: one that can be part of a number would put
        // together a number this walk never sees.
        if (c == '&' && p[1] == '#')
        {
            p += 2;
            const bool hex = *p == 'x' || *p == 'X';

            if (hex)
                ++p;

            juce::int64 code = 0;

            for (; hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : juce::CharacterFunctions::isDigit (*p); ++p)
                code = juce::jmin ((juce::int64) 0x110000,
                                   code * (hex ? 16 : 10) + (hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (int) (*p - '0')));

            if (code < 128 && juce::String ("0123456789.+-eE").containsChar ((juce::juce_wchar) code))
                return false;

            previous = 0;
            continue;
        }

        if (c == '#')
        {
            for (++p; juce::CharacterFunctions::isLetterOrDigit (*p); ++p) {}
            previous = 0;
            continue;
        }

        const auto startsNumber = juce::CharacterFunctions::isDigit (c)
                                  || (c == '.' && juce::CharacterFunctions::isDigit (p[1]));

        if (! startsNumber || juce::CharacterFunctions::isDigit (previous) || previous == '.')
        {
            previous = c;
            ++p;
            continue;
        }

        // The number's text, up to its end as the reader finds it.
        auto end = p;

        while (juce::CharacterFunctions::isDigit (*end))
            ++end;

        if (*end == '.')
            for (++end; juce::CharacterFunctions::isDigit (*end); ++end) {}

        if ((*end == 'e' || *end == 'E')
            && (juce::CharacterFunctions::isDigit (end[1]) || ((end[1] == '-' || end[1] == '+') && juce::CharacterFunctions::isDigit (end[2]))))
        {
            // The reader adds up the exponent's digits in an int without a
            // check: more than nine (past leading zeros) overflow it.
            ++end;

            if (*end == '-' || *end == '+')
                ++end;

            int digits = 0;

            for (; juce::CharacterFunctions::isDigit (*end); ++end)
                if (digits > 0 || *end != '0')
                    ++digits;

            if (digits > 9)
                return false;
        }

        const auto value = juce::String (p, end).getDoubleValue();

        if (! (std::abs (value) <= (double) ScriptedDrawActions::maxImagePosition))
            return false;

        previous = end[-1];
        p = end;
    }

    return true;
}

// Every path of the image (its outlines and strokes, those of its clip
// paths, of the images inside it) has finite coordinates and every part a
// finite transform: JUCE's rasteriser turns coordinates into integers
// without a check, and a bound an infinite point or a NaN would pass
// through unseen (the bounds of a path skip a NaN).
struct ClipPathAccess : public juce::Drawable
{
    static const juce::Drawable* clipPathOf (const juce::Drawable& d)
    {
        constexpr auto member = &ClipPathAccess::drawableClipPath;
        return (d.*member).get();
    }
};

bool isFinite (const juce::Path& path)
{
    for (juce::Path::Iterator it (path); it.next();)
        for (const auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            if (! std::isfinite (v))
                return false;

    return true;
}

bool isFinite (const juce::Drawable& d)
{
    const auto t = d.getTransform();

    for (const auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (v))
            return false;

    if (auto* p = dynamic_cast<const juce::DrawablePath*> (&d))
        if (! isFinite (p->getPath()) || ! isFinite (p->getStrokePath()))
            return false;

    if (auto* clip = ClipPathAccess::clipPathOf (d); clip != nullptr && ! isFinite (*clip))
        return false;

    for (auto* child : d.getChildren())
        if (auto* c = dynamic_cast<const juce::Drawable*> (child); c != nullptr && ! isFinite (*c))
            return false;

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

    // Every walk over the text steps by its UTF-8 sequences: a sequence cut
    // short (also what JUCE's copy leaves of an overlong one) would step
    // past its end. The bytes up to the first zero are checked as they are.
    const auto* bytes = document.toRawUTF8();

    if (! ZipDirectory::isWellFormedUtf8 (bytes, std::strlen (bytes)))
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

std::unique_ptr<juce::Drawable> SVGObject::createCheckedDrawable (const juce::String& document, bool svgRootOnly)
{
    const auto numElements = ValueTreeReader::countXmlElements (document);

    if (numElements < 0 || numElements > maxElements || ! numbersArePlaceable (document))
        return {};

    auto xml = juce::parseXML (document);

    if (xml == nullptr || (svgRootOnly && ! xml->hasTagName ("svg")) || ! useLinksAreBounded (*xml))
        return {};

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable == nullptr || ! isFinite (*drawable))
        return {};

    return drawable;
}

SVGObject::SVGObject (ProcessorWithScriptingContent* owner, const juce::String& base64Text)
    : ConstScriptingObject (owner, 0),
      image (new Image())
{
    auto document = expandDocument (base64Text);

    if (document.isEmpty())
        return;

    // Counted here, on the script's thread, in one walk: JUCE's reader takes
    // time that grows with the square of the children of one element.
    const auto numElements = ValueTreeReader::countXmlElements (document);

    if (numElements < 0)
        return;

    if (numElements > maxElements)
    {
        if (owner != nullptr && owner->getScriptMainController() != nullptr)
            owner->getScriptMainController()->writeToConsole ("SVG refused: more than " + juce::String (maxElements)
                                                                  + " elements (it has " + juce::String (numElements) + ")",
                                                              1, getOwnerAsProcessor());
        return;
    }

    if (! numbersArePlaceable (document))
        return;

    // The parse is posted for the slot, not for this object: the object may
    // be released on its script's thread while the parse runs, but the slot
    // (and with it its weak reference) is only ever deleted on the message
    // thread.
    parsePosted = true;
    SafeAsyncCall::call<Image> (image.get(), [text = std::move (document)] (Image& slot)
    {
        if (slot.released.load())
            return;

        if (auto xml = juce::parseXML (text); xml != nullptr && useLinksAreBounded (*xml))
            if (auto drawable = juce::Drawable::createFromSVG (*xml); drawable != nullptr && isFinite (*drawable))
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

    // Fitted, the image lies in the area; one that has no size to fit keeps
    // its own coordinates, which must be placeable.
    const auto placed = d->getDrawableBounds().transformedBy (d->getTransform());

    if (! ScriptedDrawActions::isPlaceable (placed))
        return;

    d->draw (g, opacity);
}

} // namespace vantor::ScriptingObjects
