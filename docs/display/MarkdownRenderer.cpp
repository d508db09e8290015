/*
 * Lays out, draws and navigates a parsed markdown page as a vertical stack of elements, each
 * taking its top margin and then its height. getHeightForWidth stores these heights, and the
 * placing of components, selection, anchors and search read the stored values, so a layout has to
 * come first. Links go through the undo manager as NavigationAction steps, which makes back and
 * forward the same as undo and redo. Listeners hear of new layouts and scroll positions; they may
 * end the renderer, so the loops over them check a weak reference before each call.
 */
#include "docs/display/MarkdownRenderer.h"

#include "docs/elements/MarkdownElements.h"
#include "platform/input/ExtraMouseButtons.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantor
{

namespace
{
    // A float position as an int, truncated as a cast would be, held in the
    // int range (a NaN becomes 0).
    int truncated (float v) noexcept
    {
        // Infinities give 0 here too, not the nearest limit.
        if (! std::isfinite (v))
            return 0;

        // Converting a float outside the int range is undefined in C++; 2.0e9 lies just within the
        // limit of 2147483647.
        return (int) juce::jlimit (-2.0e9f, 2.0e9f, v);
    }

    // Position and size are rounded separately, so the bottom edge can be off by one: y 10.6 with
    // height 20.6 gives 11 and 21, a bottom of 32 where 31.2 would round to 31. It serves the
    // visibility test in draw, not the drawing itself.
    juce::Rectangle<int> roundedArea (juce::Rectangle<float> r) noexcept
    {
        const auto round = [] (float v) { return std::isfinite (v) ? juce::roundToInt (juce::jlimit (-2.0e9f, 2.0e9f, v)) : 0; };
        return { round (r.getX()), round (r.getY()), round (r.getWidth()), round (r.getHeight()) };
    }
}

//==============================================================================
MarkdownRenderer::NavigationAction::NavigationAction (MarkdownRenderer* r, const MarkdownLink& link)
    : lastY (r->currentY), lastLink (r->getLastLink()), newLink (link), renderer (r)
{
}

// Runs for the first visit and again for each redo. While navigating is set, a gotoLink call from
// inside the step follows its link directly instead of starting a transaction within the running
// one.
bool MarkdownRenderer::NavigationAction::perform()
{
    auto* r = dynamic_cast<MarkdownRenderer*> (renderer.get());

    if (r == nullptr)
        return false;

    // The earlier value is put back instead of plain false, so a step inside another does not
    // clear the outer one's flag.
    const auto wasNavigating = r->navigating;
    r->navigating = true;
    r->followLink (newLink);

    // A resolver may have ended the display that held the renderer.
    if (renderer.get() != nullptr)
        r->navigating = wasNavigating;

    return true;
}

// Returns to the page the link was followed from and then to the scroll position it had. The
// scroll comes after followLink, because lastY belongs to the old page.
bool MarkdownRenderer::NavigationAction::undo()
{
    auto* r = dynamic_cast<MarkdownRenderer*> (renderer.get());

    if (r == nullptr)
        return false;

    const auto wasNavigating = r->navigating;
    r->navigating = true;
    r->followLink (lastLink);

    if (renderer.get() == nullptr)
        return true;

    r->navigating = wasNavigating;
    r->scrollToY (lastY);
    return true;
}

//==============================================================================
MarkdownRenderer::MarkdownRenderer (const juce::String& text, const StringWidthFunction& widthFunction, LayoutCache* cache)
    : MarkdownParser (text, widthFunction),
      layoutCache (cache),
      emptyLayout (juce::AttributedString(), 0.0f, getStringWidthFunction())
{
}

MarkdownRenderer::~MarkdownRenderer()
{
    // The element components leave the target while the elements live.
    setTargetComponent (nullptr);
}

// Gives the callers a copy to walk, so a callback can add or remove listeners without disturbing
// the loop. An entry can still die during the loop, which is why the callers test each one again.
juce::Array<juce::WeakReference<MarkdownRenderer::Listener>> MarkdownRenderer::liveListeners() const
{
    juce::Array<juce::WeakReference<Listener>> live;

    for (const auto& l : listeners)
        if (l.get() != nullptr)
            live.add (l);

    return live;
}

void MarkdownRenderer::parse()
{
    // No real width equals -1, so the next getHeightForWidth lays out the new elements even at an
    // unchanged width. Until then jumpToCurrentAnchor does nothing.
    lastWidth = -1.0f;
    drawAll = true;

    MarkdownParser::parse();

    // A listener may remove listeners or end the renderer.
    const juce::WeakReference<MarkdownParser> self (this);
    // Fetched before the loop, as the renderer may not survive the first callback.
    const auto result = getParseResult();

    for (auto& l : liveListeners())
    {
        if (self.get() == nullptr)
            return;

        if (auto* listener = l.get())
            listener->markdownWasParsed (result);
    }
}

// Adds up margins and heights and notes where each headline starts. With margins 10 and 20 and
// heights 50 and 30, a headline in second place gets anchorY 60, and the total is 110.
float MarkdownRenderer::getHeightForWidth (float width, bool forceUpdate)
{
    // A width of 0, as from a view not yet sized, keeps the last known height instead of laying
    // the page out at no width.
    if (width == 0.0f && cachedHeight > 0.0f)
        return cachedHeight;

    if (width == lastWidth && ! forceUpdate)
        return cachedHeight;

    float y = 0.0f;

    for (auto* e : elements)
    {
        // Taken before the margin is added, so a jump to the headline shows the space above it
        // too.
        if (auto* h = dynamic_cast<Headline*> (e))
            h->anchorY = y;

        y += e->getTopMargin();
        y += e->getHeightForWidthCached (width, forceUpdate);
    }

    lastWidth = width;
    cachedHeight = y;
    drawAll = true;
    return y;
}

// Walks the elements from the top and hands out the height of totalArea until it is used up. With
// 100 to give, an element of margin 10 and height 70 leaves 20; a second of margin 10 and height
// 50 is then cut to 10.
void MarkdownRenderer::draw (juce::Graphics& g, juce::Rectangle<float> totalArea, juce::Rectangle<int> viewedArea)
{
    auto remaining = totalArea.getHeight();
    auto top = totalArea.getY();
    const auto width = totalArea.getWidth();
    // The first drawing after a parse or layout covers all elements; later ones skip those outside
    // the viewed area. An empty viewed area also means no skipping.
    const auto clipToView = ! drawAll && viewedArea.getWidth() > 0 && viewedArea.getHeight() > 0;

    for (auto* e : elements)
    {
        const auto height = (width == e->lastWidth) ? e->cachedHeight : e->getHeightForWidthCached (width);

        const auto margin = juce::jmin (remaining, e->getTopMargin());
        const auto elementTop = top + margin;
        remaining -= margin;

        const auto h = juce::jmin (remaining, height);
        remaining -= h;
        top = elementTop + h;

        const juce::Rectangle<float> area (totalArea.getX(), elementTop, width, h);

        // Skipped only after top and remaining have moved on, or the elements below would be drawn
        // too high.
        if (clipToView && ! roundedArea (area).intersects (viewedArea))
            continue;

        e->draw (g, area);
    }

    drawAll = false;
}

void MarkdownRenderer::updateHeight()
{
    // Saved first, since listeners told about the new layout may scroll and so change currentY.
    const auto y = currentY;
    getHeightForWidth (lastWidth, true);

    const juce::WeakReference<MarkdownParser> self (this);
    const auto result = getParseResult();

    for (auto& l : liveListeners())
    {
        if (self.get() == nullptr)
            return;

        if (auto* listener = l.get())
            listener->markdownWasParsed (result);
    }

    if (self.get() != nullptr)
        scrollToY (y);
}

void MarkdownRenderer::scrollToY (float y)
{
    if (ignoreScroll)
        return;

    // Set at once, although the listeners are told later, so a link followed before then still
    // records the new position for its way back.
    currentY = y;

    const juce::WeakReference<MarkdownParser> self (this);

    juce::MessageManager::callAsync ([self, y]
    {
        auto* r = dynamic_cast<MarkdownRenderer*> (self.get());

        if (r == nullptr)
            return;

        for (auto& l : r->liveListeners())
        {
            if (self.get() == nullptr)
                return;

            if (auto* listener = l.get())
                listener->scrollToAnchor (y);
        }
    });
}

void MarkdownRenderer::jumpToCurrentAnchor()
{
    if (lastWidth == -1.0f)
        return;

    const auto anchor = lastLink.toString (MarkdownLink::AnchorWithHash);

    if (anchor.isEmpty())
    {
        scrollToY (0.0f);
        return;
    }

    // Forced, so that the anchorY values match the present heights of the elements. An anchor that
    // no headline has leaves the position alone.
    getHeightForWidth (lastWidth, true);

    for (auto* e : elements)
        if (auto* h = dynamic_cast<Headline*> (e); h != nullptr && h->anchorURL == anchor)
            scrollToY (h->anchorY);
}

bool MarkdownRenderer::gotoLink (const MarkdownLink& link)
{
    // A link followed while a step runs (a resolver that navigates) belongs
    // to that step.
    if (navigating)
        return followLink (link);

    // Each link gets a transaction of its own, so one step back undoes one link.
    undoManager.beginNewTransaction ("New Link");
    return undoManager.perform (new NavigationAction (this, link));
}

bool MarkdownRenderer::followLink (const MarkdownLink& link)
{
    // Noted before the parser follows the link, so that the page and link before it can be
    // compared and restored.
    const auto linkBefore = lastLink;
    const auto textBefore = getCurrentText();
    const juce::WeakReference<MarkdownParser> self (this);

    const auto result = MarkdownParser::gotoLink (link);

    // A web link that a resolver handled (the browser opened it) leaves the
    // page as it was, and so its link: a step back to it shows the page.
    if (self.get() != nullptr && link.getType() == MarkdownLink::Web && getCurrentText() == textBefore)
        lastLink = linkBefore;

    return result;
}

bool MarkdownRenderer::navigate (bool back)
{
    // The undo manager is in the middle of a step at this point, so a second one is refused.
    if (navigating)
        return false;

    return back ? undoManager.undo() : undoManager.redo();
}

bool MarkdownRenderer::canNavigate (bool back) const
{
    return back ? undoManager.canUndo() : undoManager.canRedo();
}

bool MarkdownRenderer::navigateFromXButtons (const juce::MouseEvent&)
{
    using Buttons = platform::ExtraMouseButtons;
    // The buttons are read from the platform layer; the mouse event itself is not used.
    return navigateFromXButtons (Buttons::isDown (Buttons::Button::back), Buttons::isDown (Buttons::Button::forward));
}

// Back wins when both are held. A held button counts as handled even when there is no page to go
// to, so the caller does not treat the press as a click.
bool MarkdownRenderer::navigateFromXButtons (bool backHeld, bool forwardHeld)
{
    if (backHeld)
    {
        navigate (true);
        return true;
    }

    if (forwardHeld)
    {
        navigate (false);
        return true;
    }

    return false;
}

bool MarkdownRenderer::handleLinkClick (const juce::MouseEvent& e, juce::Rectangle<float> area, const juce::File& root)
{
    return handleLinkClick (e.position, area, root);
}

bool MarkdownRenderer::handleLinkClick (juce::Point<float> position, juce::Rectangle<float> area, const juce::File& root)
{
    const auto hotspot = getHotspotAt (position, area);

    // No link under the position: false leaves the click to the caller.
    if (hotspot.url.getType() == MarkdownLink::Invalid)
        return false;

    // The link is built anew from its text so that it resolves against the given root, with its
    // anchor and extra part kept.
    return gotoLink (MarkdownLink (root, hotspot.url.toString (MarkdownLink::UrlWithAnchorAndExtra)));
}

// Takes the elements' components out of the old target but puts none into the new one;
// updateCreatedComponents does that. Null just detaches them.
void MarkdownRenderer::setTargetComponent (juce::Component* newTarget)
{
    if (newTarget == targetComponent.getComponent())
        return;

    if (auto* old = targetComponent.getComponent())
        for (auto* e : elements)
            if (auto* c = e->createComponent (old->getWidth()))
                old->removeChildComponent (c);

    targetComponent = newTarget;
}

void MarkdownRenderer::updateCreatedComponents()
{
    auto* target = targetComponent.getComponent();

    if (target == nullptr || target->getWidth() == 0)
        return;

    // Without a set componentArea the full width of the target is used.
    const auto width = componentArea.getWidth() != 0 ? componentArea.getWidth() : target->getWidth();
    auto y = (float) componentArea.getY();

    for (auto* e : elements)
    {
        y += e->getTopMargin();

        if (auto* c = e->createComponent (width))
        {
            // A component that already has a parent is not added again, so repeated calls just
            // move it.
            if (c->getParentComponent() == nullptr)
                target->addAndMakeVisible (c);

            c->setBounds (componentArea.getX(), truncated (y), c->getWidth(), c->getHeight());
        }

        // Relies on the heights of the last layout, so that components line up with the drawn
        // elements.
        y += e->cachedHeight;
    }
}

// Selects whole elements, margins included, and clears the flag on the rest. With elements at 0 to
// 60 and 60 to 110, an area from 50 to 60 selects just the first, as touching at an edge does not
// count.
void MarkdownRenderer::updateSelection (juce::Rectangle<float> area)
{
    const juce::Range<float> selection (area.getY(), area.getY() + area.getHeight());
    float y = 0.0f;

    for (auto* e : elements)
    {
        const juce::Range<float> span (y, y + e->getTopMargin() + e->cachedHeight);
        e->selected = span.intersects (selection);
        y = span.getEnd();
    }
}

juce::String MarkdownRenderer::getSelectionContent() const
{
    juce::String s;

    for (auto* e : elements)
        if (e->selected)
            s << e->getTextToCopy() << "\n";

    return s;
}

// Finds the last headline at or above the element that holds y. If that is the page's very first
// element, the result is empty, which stands for the top of the page. With a headline to 40, text
// to 200 and a second headline to 240, y = 100 gives an empty string and y = 220 the second
// anchor.
juce::String MarkdownRenderer::getAnchorForY (int y) const
{
    int bottom = 0;
    const Headline* remembered = nullptr;

    for (auto* e : elements)
    {
        // Fractions are dropped at each element: margin 10.5 and height 30.7 give 10 + 30 = 40,
        // not 41, so on a long page these bottoms can lie above the drawn ones.
        bottom = truncated (e->cachedHeight) + truncated (e->getTopMargin() + (float) bottom);

        if (auto* h = dynamic_cast<const Headline*> (e))
            remembered = h;

        if (bottom >= y)
            break;
    }

    if (remembered != nullptr && remembered != elements.getFirst())
        return remembered->anchorURL;

    return {};
}

juce::RectangleList<float> MarkdownRenderer::searchInContent (const juce::String& searchText)
{
    std::vector<juce::Rectangle<float>> found;
    float y = 0.0f;

    for (auto* e : elements)
    {
        e->searchInContent (searchText);

        // An element's hits are relative to the top of its band.
        for (const auto& r : e->searchResults)
            if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
                found.push_back (r.translated (0.0f, y));

        // Advances for elements without hits too, since later hits are placed relative to it.
        y += e->getTopMargin() + e->cachedHeight;
    }

    return Element::mergeOverlapping (std::move (found));
}

void MarkdownRenderer::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    // A listener added twice would otherwise be called twice for each event.
    for (const auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void MarkdownRenderer::removeListener (Listener* l)
{
    // Runs backwards so that a removal does not shift entries still to be checked; listeners that
    // no longer exist are dropped on the way.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l || listeners.getReference (i).get() == nullptr)
            listeners.remove (i);
}

void MarkdownRenderer::scrolled (juce::Rectangle<int> visibleArea)
{
    // Just records where the view stands, for NavigationAction and updateHeight. Telling the
    // listeners here would send the view's own scrolling back to it.
    currentY = (float) visibleArea.getY();
}

} // namespace vantor
