/*
 * Gives scripts a markdown page with text, style, bounds and images, which a draw action lays out
 * and paints. The object's state sits in the renderer of that one shared action, so each method
 * prepares its values first and then changes the renderer under the action's lock. Pictures come
 * from a provider built out of script data: it holds a list of entries, asks them in order for a
 * link, and scales down what they return. Script calls pass a thread check before they reach a
 * method.
 */
#include "scripting/graphics/MarkdownObject.h"

#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "docs/parser/MarkdownImageProviders.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/lookandfeel/PathFactory.h"

#include <cmath>
#include <limits>

namespace vantor::ScriptingObjects
{

namespace
{

MainController* controllerOf (ProcessorWithScriptingContent* owner)
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// Without a processor, a controller or a built handler the answer is false, and the caller goes on
// as on an ordinary thread.
bool isOnAudioThread (const MarkdownObject& m)
{
    auto* mc = controllerOf (m.getScriptProcessor());
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->isAudioThread();
}

// Every method takes the action's lock, which a replay on the message thread
// holds while it draws, and most parse or lay out a page of any length: on
// an audio thread (a MIDI callback) that is refused with a script error.
MarkdownObject* self (ApiClass* o)
{
    auto* m = static_cast<MarkdownObject*> (o);

    // The check comes before any method body, so a refused call has taken no lock and changed
    // nothing. Only calls through the registered functions pass here; a direct C++ call to a
    // method is not checked.
    if (isOnAudioThread (*m))
        throw juce::String ("MarkdownRenderer methods can't be called on the audio thread");

    return m;
}

MarkdownParser::StringWidthFunction widthFunctionFor (MainController* mc)
{
    if (mc == nullptr)
        return {};

    // The function keeps the bare controller pointer and lives in the action, which can outlast
    // the script object; the controller has to outlive both.
    return [mc] (const juce::Font& f, const juce::String& text)
    {
        return mc->getStringWidthForFont (text, f.getTypefaceName(), f.getHeight(), f.getExtraKerningFactor());
    };
}

juce::String textProperty (const juce::var& data, const char* name)
{
    return data.getProperty (juce::Identifier (name), juce::var ("")).toString();
}

// A finite number within the range of a 64-bit integer as one, else 0.
juce::int64 wholeNumber (double d)
{
    // Just below 2^63 (about 9.223e18): converting a double outside the integer's range is
    // undefined, so such values are turned away before the cast.
    constexpr auto limit = 9.2e18;

    if (! std::isfinite (d) || d <= -limit || d >= limit)
        return 0;

    return (juce::int64) d;
}

// Whether every coordinate of the path is a finite number (its bounds skip
// the ones that are no numbers).
bool hasOnlyNumbers (const juce::Path& path)
{
    juce::Path::Iterator it (path);

    while (it.next())
    {
        for (const auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            if (! std::isfinite (v))
                return false;
    }

    return true;
}

} // namespace

//==============================================================================
MarkdownObject::ScriptedImageProvider::Entry::Entry (const juce::var& data)
{
    const auto url = textProperty (data, "URL");

    if (url.isEmpty())
        return;

    link = MarkdownLink::fromTextWithoutRoot (MarkdownLink::Helpers::getSanitizedLinkPath (url), MarkdownLink::Image);
}

juce::Image MarkdownObject::ScriptedImageProvider::Entry::getImage (const MarkdownLink& requested, float width)
{
    // Links are compared with their anchors, so the same URL with another anchor is no match.
    if (requested.toString (MarkdownLink::UrlWithAnchor) != link.toString (MarkdownLink::UrlWithAnchor))
        return {};

    requested.getImageWidth (width);

    // Tested after the link was asked for its width: NaN, infinity and anything below one pixel
    // end here, so the conversion to int is defined and w is at least 1 as a divisor.
    if (! std::isfinite (width) || width < 1.0f)
        return {};

    auto image = createImage (width);
    const auto w = (int) juce::jmin (width, (float) MarkdownImages::maxImageSide);

    // Pictures are only ever scaled down; one narrower than the wanted width is returned at its
    // own size.
    if (! image.isValid() || image.getWidth() < w)
        return image;

    // Keeps the proportions: 800 x 600 at width 200 gives 600 / (800 / 200) = 150. The minimum of
    // 10 pixels a side wins over them: 1000 x 20 at width 100 would be 2 high and becomes 100 x
    // 10.
    const auto h = (int) ((double) image.getHeight() / ((double) image.getWidth() / (double) w));
    return image.rescaled (juce::jmax (10, w), juce::jmax (10, h));
}

MarkdownObject::ScriptedImageProvider::PathEntry::PathEntry (const juce::var& data)
    : Entry (data)
{
    ApiHelpers::readPathData (path, data.getProperty ("Data", juce::var()));
    // The grey stands in only when the property is missing. A colour that is there but of an
    // unreadable type comes out of readColour as transparent black.
    colour = data.hasProperty ("Colour") ? readColour (data["Colour"]) : juce::Colour (0xff888888);
}

juce::Image MarkdownObject::ScriptedImageProvider::PathEntry::createImage (float width)
{
    const auto side = (int) juce::jmin (width, (float) maxPathImageSide);

    if (side < 1)
        return {};

    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    g.setColour (colour);

    const juce::Rectangle<float> square (0.0f, 0.0f, (float) side, (float) side);

    // Fits the stored path itself, not a copy, so the next request starts from the fitted shape.
    // Proportions are kept and the result is centred: a 200 x 100 path in a square of 50 becomes
    // 50 x 25, 12.5 below the top. A path that can't be scaled stays at its own coordinates.
    if (PathHelpers::canScaleToFit (path, square))
        path.applyTransform (path.getTransformToScaleToFit (square, true, juce::Justification (36)));

    // The script's path is filled as the graphics object's fills are: not
    // with coordinates that are no numbers, and not when the rasteriser's
    // table for it would pass the bounds of PathObject::checkDrawing (a
    // zigzag of the largest path data over the square wants gigabytes).
    if (! hasOnlyNumbers (path))
        return {};

    try
    {
        PathObject::checkDrawing (path, 0.0f, (float) side);
    }
    catch (const juce::String&)
    {
        // A refused path becomes a null image instead of a script error, and the provider goes on
        // to its next entry.
        return {};
    }

    // An empty path still yields a valid, fully transparent image, which ends the provider's
    // search.
    if (! g.isClipEmpty() && ! path.isEmpty())
        g.fillPath (path);

    return image;
}

MarkdownObject::ScriptedImageProvider::ImageEntry::ImageEntry (MainController* mc, const juce::var& data)
    : Entry (data)
{
    // The picture is loaded while the entry is built, not when the page is drawn; without a
    // reference the entry stays without one.
    if (const auto reference = textProperty (data, "Reference"); reference.isNotEmpty())
        image.load (mc, reference);
}

// The width is ignored because Entry::getImage does the scaling.
juce::Image MarkdownObject::ScriptedImageProvider::ImageEntry::createImage (float)
{
    const auto held = image.get();

    if (auto* picture = held.getData())
        return *picture;

    return {};
}

MarkdownObject::ScriptedImageProvider::ScriptedImageProvider (MainController* mc, MarkdownParser* p, const juce::var& d)
    : ImageProvider (p), mainController (mc), data (d)
{
    if (auto* list = data.getArray())
    {
        for (const auto& element : *list)
        {
            // Anything not marked "Path", including an element without a type, becomes an image
            // entry. Data that is no array leaves the list empty.
            if (textProperty (element, "Type") == "Path")
                entries.add (new PathEntry (element));
            else
                entries.add (new ImageEntry (mc, element));
        }
    }
}

juce::Image MarkdownObject::ScriptedImageProvider::getImage (const MarkdownLink& link, float width)
{
    // With several entries for one URL, the first that yields a valid image wins.
    for (auto* e : entries)
        if (auto image = e->getImage (link, width); image.isValid())
            return image;

    return {};
}

MarkdownParser::ImageProvider* MarkdownObject::ScriptedImageProvider::clone (MarkdownParser* newParser) const
{
    // The copy builds its entries anew from the script data, so it loads its references again and
    // shares no fitted path with this provider.
    return new ScriptedImageProvider (mainController, newParser, data);
}

juce::Colour MarkdownObject::ScriptedImageProvider::readColour (const juce::var& value)
{
    // The detour over 64 bits keeps the bit pattern of negative numbers: -65536 becomes
    // 0xffff0000, opaque red.
    if (value.isInt() || value.isInt64() || value.isBool())
        return juce::Colour ((juce::uint32) (juce::int64) value);

    if (value.isDouble())
        return juce::Colour ((juce::uint32) wholeNumber ((double) value));

    if (value.isString())
    {
        const auto text = value.toString();

        // The prefix is matched in lower case only. Other text is read as a decimal number, so a
        // colour name such as "red" gives 0, transparent black.
        if (text.startsWith ("0x"))
            return juce::Colour ((juce::uint32) text.substring (2).getHexValue64());

        return juce::Colour ((juce::uint32) text.getLargeIntValue());
    }

    return juce::Colour (0u);
}

//==============================================================================
MarkdownObject::MarkdownObject (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0),
      action (new DrawActions::MarkdownAction (widthFunctionFor (controllerOf (owner))))
{
    addFunction1 ("setText", [] (juce::var&, ApiClass* o, juce::var text) { self (o)->setText (text); });
    addFunction1 ("setStyleData", [] (juce::var&, ApiClass* o, juce::var style) { self (o)->setStyleData (style); });
    addFunction1 ("setTextBounds", [] (juce::var& r, ApiClass* o, juce::var area) { r = self (o)->setTextBounds (area); });
    addFunction0 ("getStyleData", [] (juce::var& r, ApiClass* o) { r = self (o)->getStyleData(); });
    addFunction1 ("setImageProvider", [] (juce::var&, ApiClass* o, juce::var data) { self (o)->setImageProvider (data); });
}

MarkdownObject::~MarkdownObject()
{
    // A recording may keep the action (and so the provider) alive until the
    // message thread lets go of it; the pool's images are released here, on
    // the thread that loads them, not there. An audio thread that drops the
    // object (a MIDI callback) does not wait for a replay: it leaves them to
    // the action when the lock is taken.
    if (isOnAudioThread (*this))
    {
        const juce::ScopedTryLock sl (action->lock);

        if (sl.isLocked())
            action->getRenderer().clearResolversAndProviders();

        return;
    }

    const juce::ScopedLock sl (action->lock);
    action->getRenderer().clearResolversAndProviders();
}

void MarkdownObject::setText (const juce::var& text)
{
    const auto newText = text.toString();
    const juce::ScopedLock sl (action->lock);
    action->getRenderer().setNewText (newText);
}

void MarkdownObject::setStyleData (const juce::var& styleData)
{
    auto* mc = controllerOf (getScriptProcessor());

    MarkdownStyleData style;
    // The style is completed, fonts included, before the lock is taken, so a replay draws with
    // either the old style or the new one. Without a controller every font name gives the default
    // font at 14.
    style.fromDynamicObject (styleData, [mc] (const juce::String& name)
    {
        return mc != nullptr ? mc->getFontFromString (name, 14.0f) : juce::Font (14.0f);
    });

    const juce::ScopedLock sl (action->lock);
    action->getRenderer().setStyleData (style);
}

double MarkdownObject::setTextBounds (const juce::var& area)
{
    juce::Result conversion = juce::Result::ok();
    auto bounds = ApiHelpers::getRectangleFromVar (area, &conversion);

    // Has to come before the limits below, since jlimit hands a NaN through unchanged.
    const auto finite = std::isfinite (bounds.getX()) && std::isfinite (bounds.getY()) && std::isfinite (bounds.getWidth())
                        && std::isfinite (bounds.getHeight());

    if (conversion.failed() || ! finite)
        bounds = {};

    constexpr auto limit = ScriptedDrawActions::maxImagePosition;
    const auto place = [] (float v) { return juce::jlimit (-limit, limit, v); };
    // Positions may lie on either side of the origin, sizes start at 0: an x of 2000000 becomes
    // 1048576, a width of -5 becomes 0.
    bounds = { place (bounds.getX()), place (bounds.getY()), juce::jlimit (0.0f, limit, bounds.getWidth()),
               juce::jlimit (0.0f, limit, bounds.getHeight()) };

    const juce::ScopedLock sl (action->lock);
    // Area and layout change under one lock, so a replay can't see the new area with the old
    // layout. The result is the height the text needs at this width, not the height passed in; a
    // failed conversion measures at width 0.
    action->area = bounds;
    return (double) action->getRenderer().getHeightForWidth (bounds.getWidth());
}

juce::var MarkdownObject::getStyleData() const
{
    const juce::ScopedLock sl (action->lock);
    return action->getRenderer().getStyleData().toDynamicObject();
}

void MarkdownObject::setImageProvider (const juce::var& data)
{
    auto& renderer = action->getRenderer();
    // Built before the lock is taken, because its entries load their images in the constructor and
    // a replay would have to wait for that.
    auto* provider = new ScriptedImageProvider (controllerOf (getScriptProcessor()), &renderer, data);

    const juce::ScopedLock sl (action->lock);
    // Clearing first makes the new provider replace the earlier one; otherwise both would stay
    // registered.
    renderer.clearResolversAndProviders();
    renderer.addImageProvider (provider);
}

} // namespace vantor::ScriptingObjects
