/*
 * Shows one documentation page in a viewport and turns text, mouse, key and menu input into calls
 * on a single renderer that the page and the preview share. Text enters through setNewText; the
 * renderer answers through markdownWasParsed, which sizes the page, tells the contents tree the
 * link and picks the scroll position. A change of the page's size, from layout, zoom or a parse,
 * runs the page's resized, which lays out again and returns to the link's anchor. The renderer's
 * ignoreScroll flag mutes those jumps while a zoom is under way. Menus answer later, so their
 * callbacks check that the preview still exists.
 */
#include "docs/display/MarkdownPreview.h"

#include "core/files/ChildFiles.h"
#include "platform/shell/DesktopShell.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace vantor
{

namespace
{
    // Turns a laid-out height into whole pixels, rounding down: 812.9 gives 812. NaN and infinity
    // give 0, and the limit of ten million keeps the cast inside the range of int, outside which
    // its result would be undefined.
    int truncatedHeight (float h)
    {
        return std::isfinite (h) ? (int) juce::jlimit (0.0f, 1.0e7f, h) : 0;
    }
}

//==============================================================================
MarkdownPreview::CustomViewport::CustomViewport (MarkdownPreview& owner)
    : parent (owner)
{
    setScrollBarThickness (MarkdownPreview::scrollBarThickness);
    fader.addScrollBarToAnimate (getVerticalScrollBar());
    setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
}

MarkdownPreview::CustomViewport::~CustomViewport() = default;

void MarkdownPreview::CustomViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    // The area's top edge decides the section, so the entry selected in the contents is the one at
    // the top of the view, not the one last clicked.
    parent.showAnchorInContents (parent.renderer.getAnchorForY (newVisibleArea.getY()));
    ViewportWithScrollCallback::visibleAreaChanged (newVisibleArea);
}

//==============================================================================
MarkdownPreview::InternalComponent::InternalComponent (MarkdownPreview& owner)
    : parent (owner), renderer (owner.renderer)
{
}

MarkdownPreview::InternalComponent::~InternalComponent()
{
    // The renderer is declared before the page in the preview, so it is destroyed later and is
    // still alive here.
    renderer.removeListener (this);
}

// Replaces the page's text. The page registers as listener before the parse, so that
// markdownWasParsed can reach it; the result is then read once more here, because
// markdownWasParsed returns early while the page has no width and would leave the error text
// stale.
void MarkdownPreview::InternalComponent::setNewText (const juce::String& text, bool scrollToTop)
{
    highlightArea = {};
    renderer.addListener (this);

    // The resolvers first, so that the one parse of the text sees them (a
    // second parse would find the reader at the text's end).
    parent.addResolversToRenderer();
    renderer.setStyleData (styleData);
    renderer.setNewText (text);

    const auto result = renderer.getParseResult();

    // The returned height is dropped: this call only has the renderer lay the text out at the
    // present width, and the page's bounds are not touched here. Before the first layout the width
    // is 0 and there is nothing to lay out for.
    if (getWidth() > 0)
        renderer.getHeightForWidth ((float) getWidth());

    // An empty message is what makes paint draw the page, so a good parse has to clear the error
    // of an earlier one.
    errorMessage = result.wasOk() ? juce::String() : result.getErrorMessage();

    if (scrollToTop)
        scrollToAnchor (0.0f);

    repaint();
}

void MarkdownPreview::InternalComponent::markdownWasParsed (const juce::Result& result)
{
    // A holder that is gone has no cache to miss.
    const auto* h = parent.holderReference.get();
    const auto nothingToShow = h != nullptr && h->cachedContentMissing && renderer.getCurrentText().isEmpty();
    parent.viewport.setVisible (! nothingToShow);

    // Without a width no height can be computed. The preview's resized gives the page its bounds
    // later.
    if (getWidth() == 0)
        return;

    if (result.wasOk())
    {
        errorMessage = {};
        highlightArea = {};
        // The contents tree follows only a parse that succeeded; after a failed one it keeps its
        // entry, and the page keeps its height and mark.
        parent.showLinkInContents (renderer.getLastLink());

        const auto h = renderer.getHeightForWidth ((float) getWidth());
        renderer.setTargetComponent (this);
        setBounds (getX(), getY(), getWidth(), truncatedHeight (h));
        // setBounds runs resized only when the size changes, so the element components are updated
        // here as well for a new page that happens to be as high as the last one.
        renderer.updateCreatedComponents();

        // Only a link without an anchor goes to the top; with one, going to 0 would undo the jump
        // to its section.
        if (renderer.getLastLink().toString (MarkdownLink::AnchorWithHash).isEmpty())
            scrollToAnchor (0.0f);
    }
    else
    {
        errorMessage = result.getErrorMessage();
    }

    repaint();
}

// Scrolls the enclosing viewport to a height on the page, always at the left edge. Does nothing
// while ignoreScroll is set or when the page sits in no viewport; a value that is not finite goes
// to the top.
void MarkdownPreview::InternalComponent::scrollToAnchor (float y)
{
    if (renderer.ignoreScroll)
        return;

    if (auto* vp = findParentComponentOfClass<juce::Viewport>())
        vp->setViewPosition (0, std::isfinite (y) ? (int) juce::jlimit (0.0f, 1.0e7f, y) : 0);
}

void MarkdownPreview::InternalComponent::scrollToSearchResult (juce::Rectangle<float> area)
{
    highlightArea = area;
    // A hit at 500 scrolls to 468, leaving some lines above it; one at 20 would give -12 and is
    // held at 0.
    scrollToAnchor (juce::jmax (0.0f, area.getY() - 32.0f));
    repaint();
}

int MarkdownPreview::InternalComponent::getTextHeight()
{
    return truncatedHeight (renderer.getHeightForWidth ((float) getWidth()));
}

void MarkdownPreview::InternalComponent::setZoomFactor (float newZoom)
{
    // NaN would pass through the limits and never compare equal to the old zoom, so it is stopped
    // first.
    if (! std::isfinite (newZoom))
        return;

    newZoom = juce::jlimit (minZoom, maxZoom, newZoom);

    // Compared after clamping, so turning the wheel further at a limit costs no new layout: at 3.0
    // a step to 3.1 is clamped to 3.0 and ends here.
    if (newZoom == zoomFactor)
        return;

    zoomFactor = newZoom;

    auto& vp = parent.viewport;
    // Read before anything changes: the same pixel position belongs to another source line once
    // font and width differ.
    const auto topLine = renderer.getLineForY ((float) vp.getViewPositionY());

    {
        // The new bounds run resized, which jumps to the link's anchor, and a parse may ask for
        // the top. Both would move the view away from the line being kept, so scrollToAnchor is
        // muted for this block.
        const juce::ScopedValueSetter<bool> noScroll (renderer.ignoreScroll, true);

        styleData.fontSize = zoomFactor * 18.0f;

        const auto maxWidth = vp.getWidth() - vp.getScrollBarThickness();
        // At zoom 1.5 the font is 27 and the page wants 1200 pixels; in a viewport 1013 wide, less
        // the 13 of the scroll bar, it gets 1000.
        const auto newWidth = juce::jmin (juce::roundToInt (zoomFactor * (float) maxPageWidth), maxWidth);

        if (newWidth != getWidth())
            setBounds (getX(), getY(), juce::jmax (0, newWidth), getHeight());

        renderer.setStyleData (styleData);
    }

    // Stands after the block because ignoreScroll must be back at its old value for this scroll to
    // take effect.
    renderer.scrollToY (renderer.getYForLine (topLine));
}

void MarkdownPreview::InternalComponent::paint (juce::Graphics& g)
{
    g.fillAll (styleData.bgColour);

    // The error is centred in this area and not in the whole page, whose middle may be far out of
    // view.
    const auto visibleArea = parent.viewport.getStoredVisibleArea();

    if (errorMessage.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (getLatoBold (14.0f));
        g.drawText (errorMessage, visibleArea.toFloat(), juce::Justification::centred, true);
        return;
    }

    renderer.draw (g, { 0.0f, 0.0f, (float) getWidth(), (float) getTextHeight() }, visibleArea);

    // A press that has not moved yet leaves an empty rectangle, which draws nothing. The tint's
    // alpha of 0x33 is 51 of 255, a fifth, so the text stays readable under it.
    if (selectionArea.getWidth() > 0 && selectionArea.getHeight() > 0)
    {
        g.setColour (styleData.headlineColour.withAlpha ((juce::uint8) 0x33));
        g.fillRect (selectionArea);
    }

    if (highlightArea.getWidth() > 0.0f && highlightArea.getHeight() > 0.0f)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.drawRoundedRectangle (highlightArea, 2.0f, 2.0f);
    }
}

void MarkdownPreview::InternalComponent::resized()
{
    // The element components follow the new width; the page keeps its link's
    // place.
    renderer.updateCreatedComponents();
    renderer.getHeightForWidth ((float) getWidth());
    renderer.jumpToCurrentAnchor();
}

void MarkdownPreview::InternalComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto hotspot = renderer.getHotspotAt (e.position, getLocalBounds().toFloat());

    if (hotspot.valid)
    {
        setTooltip (hotspot.tooltip.isNotEmpty() ? hotspot.tooltip
                                                 : hotspot.url.toString (MarkdownLink::UrlWithAnchor));
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    else
    {
        setTooltip ({});
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
}

void MarkdownPreview::InternalComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (selectMode ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::DraggingHandCursor);
}

void MarkdownPreview::InternalComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MarkdownPreview::InternalComponent::mouseDown (const juce::MouseEvent& e)
{
    parent.closeSearchResults();

    // A back or forward button ends the call here, before it can start a selection or open the
    // menu.
    if (renderer.navigateFromXButtons (e))
        return;

    if (selectMode)
    {
        // Both corners start at the press, and the empty area drops the renderer's earlier
        // selection; mouseDrag then grows the rectangle from this point.
        selectionArea = { e.getMouseDownPosition(), e.getMouseDownPosition() };
        renderer.updateSelection ({});
        repaint();
    }

    if (e.mods.isPopupMenu())
    {
        // The anchor is taken from the height of the click, so "Copy link" copies the section
        // under the mouse rather than the one the page was opened at.
        const auto link = renderer.getLastLink().withAnchor (renderer.getAnchorForY (juce::roundToInt (e.position.y)));

        juce::PopupMenu m;
        m.addItem (menuBack, "Back", renderer.canNavigate (true));
        m.addItem (menuForward, "Forward", renderer.canNavigate (false));
        parent.addEditingMenuItems (m);

        auto& plaf = juce::SharedResourcePointer<PopupLookAndFeel>().get();
        m.setLookAndFeel (&plaf);

        // The menu returns at once and its callback runs later; the preview may be deleted in
        // between, and the safe pointer is then null.
        juce::Component::SafePointer<MarkdownPreview> safe (&parent);

        m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                         [safe, link] (int result)
                         {
                             if (auto* p = safe.getComponent())
                                 p->handlePageMenuResult (result, link);
                         });
    }
}

void MarkdownPreview::InternalComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! selectMode)
        return;

    const auto start = e.getMouseDownPosition();
    const auto end = e.getPosition();

    // Built from two opposite corners in any order, so dragging up or left works: from (200, 300)
    // to (50, 100) gives x 50, y 100, width 150, height 200.
    selectionArea = juce::Rectangle<int> (start, end);
    renderer.updateSelection (selectionArea.toFloat());
    repaint();
}

void MarkdownPreview::InternalComponent::mouseUp (const juce::MouseEvent& e)
{
    // Only the drawn rectangle goes. The renderer keeps its selection, which is what the copy key
    // reads afterwards.
    selectionArea = {};

    // JUCE still reports the released button in the modifiers of a mouse-up, so this means that
    // the left button was let go.
    if (e.mods.isLeftButtonDown())
        renderer.handleLinkClick (e, getLocalBounds().toFloat(), parent.rootDirectory);

    repaint();
}

void MarkdownPreview::InternalComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCtrlDown())
        setZoomFactor (zoomFactor + 0.2f * wheel.deltaY);
    else
        juce::Component::mouseWheelMove (e, wheel);
}

void MarkdownPreview::InternalComponent::mouseMagnify (const juce::MouseEvent&, float scaleFactor)
{
    setZoomFactor (zoomFactor * scaleFactor);
}

//==============================================================================
MarkdownPreview::MarkdownPreview (MarkdownDatabaseHolder& h)
    : MarkdownContentProcessor (h),
      holderReference (&h),
      renderer ({}, {}, &layoutCache),
      toc (*this),
      viewport (*this),
      internalComponent (*this),
      topbar (*this),
      rootDirectory (h.getDatabaseRootDirectory())
{
    // The holder and the footer flag are set before the first text is parsed at the end of the
    // constructor.
    renderer.setDatabaseHolder (&h);
    renderer.setCreateFooter (h.getDatabase().createFooter);

    setLookAndFeel (&laf);

    // False leaves ownership with the preview, whose member the page is; the viewport must not
    // delete it.
    viewport.setViewedComponent (&internalComponent, false);
    viewport.addListener (&renderer);
    addAndMakeVisible (viewport);
    addAndMakeVisible (toc);
    addAndMakeVisible (topbar);

    setWantsKeyboardFocus (true);

    topbar.database = &h.getDatabase();

    h.addContentProcessor (this);

    // The page has no width yet, so this only parses. A single space does not count as empty text,
    // so markdownWasParsed leaves the viewport visible even when the holder's content is missing.
    internalComponent.setNewText (" ", true);
}

MarkdownPreview::~MarkdownPreview()
{
    viewport.removeListener (&renderer);
    // The popup refers to the top bar and works on the page, so it goes while both are still
    // whole.
    closeSearchResults();

    // The renderer takes its element components out of the page, which the
    // viewport lets go of first.
    renderer.removeListener (&internalComponent);
    renderer.setTargetComponent (nullptr);
    viewport.setViewedComponent (nullptr, false);
    // The look and feel is a member and dies before the component base, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);

    if (auto* h = holderReference.get())
        h->removeContentProcessor (this);
}

void MarkdownPreview::setNewText (const juce::String& text, bool scrollToTop)
{
    internalComponent.setNewText (text, scrollToTop);
}

bool MarkdownPreview::gotoLink (const MarkdownLink& link)
{
    return renderer.gotoLink (link);
}

bool MarkdownPreview::navigate (bool back)
{
    const auto done = renderer.navigate (back);
    repaint();
    return done;
}

bool MarkdownPreview::canNavigate (bool back) const
{
    return renderer.canNavigate (back);
}

void MarkdownPreview::setSelectMode (bool shouldSelect)
{
    // Both settings change together: with drag scrolling left on, the page would move under the
    // rectangle being drawn.
    viewport.setScrollOnDragMode (shouldSelect ? juce::Viewport::ScrollOnDragMode::never
                                               : juce::Viewport::ScrollOnDragMode::all);
    internalComponent.setSelectMode (shouldSelect);
}

// The style is taken whole, its font size included; the zoom factor is not applied here but at the
// next change of zoom.
void MarkdownPreview::setStyleData (const MarkdownStyleData& newStyle)
{
    internalComponent.styleData = newStyle;
    renderer.setStyleData (newStyle);
    repaint();
}

void MarkdownPreview::editCurrentPage (const MarkdownLink&, bool) {}
void MarkdownPreview::rebuild() {}
void MarkdownPreview::enableEditing (bool) {}

// Both the page's menu and showLinkMenu use these entries, so a new one also needs its case in
// performPopupMenuForEditingIcons, or choosing it does nothing.
void MarkdownPreview::addEditingMenuItems (juce::PopupMenu& m) const
{
    m.addItem (menuCopyLink, "Copy link");

    if (editingEnabled)
    {
        m.addSectionHeader ("Editing Tools");
        m.addItem (menuEditPage, "Edit this page in new editor tab");
        m.addItem (menuCreateLinkText, "Create markdown formatted link");
        m.addItem (menuShowFile, "Show file");
        m.addItem (menuDebugContent, "Debug current content");
    }
}

bool MarkdownPreview::performPopupMenuForEditingIcons (int result, const MarkdownLink& link)
{
    switch (result)
    {
        case menuEditPage:
            // Checked again because the menu is asynchronous and the method public: the entry can
            // arrive when editing is off.
            if (! editingEnabled)
                return false;

            editCurrentPage (link, false);
            return true;

        case menuDebugContent:
            if (! editingEnabled)
                return false;

            editCurrentPage ({}, true);
            return true;

        case menuCreateLinkText:
            juce::SystemClipboard::copyTextToClipboard (link.toString (MarkdownLink::MarkdownLinkText));
            return true;

        case menuCopyLink:
            juce::SystemClipboard::copyTextToClipboard (link.toString (MarkdownLink::UrlWithAnchorAndExtra));
            return true;

        case menuShowFile:
        {
            // Only what lies inside the documentation root is shown, whatever
            // root the link itself carries, and with the file system's links
            // followed: a link inside the root may lead elsewhere.
            const auto insideRoot = [this] (const juce::File& f)
            {
                // An unset root is refused before the path test, so without a documentation root
                // nothing is revealed.
                return rootDirectory != juce::File() && rootDirectory.isDirectory()
                       && ChildFiles::staysInsideThroughLinks (rootDirectory, f);
            };

            // The folder is tried first and the page file only when no such folder exists inside
            // the root; when neither does, the result counts as not handled.
            const auto folder = link.toFile (MarkdownLink::Directory, rootDirectory);

            if (insideRoot (folder) && folder.isDirectory())
            {
                platform::shell::revealInFileBrowser (folder);
                return true;
            }

            const auto page = link.toFile (MarkdownLink::MarkdownFile, rootDirectory);

            if (insideRoot (page) && page.existsAsFile())
            {
                platform::shell::revealInFileBrowser (page);
                return true;
            }

            return false;
        }

        // Also takes 0, which JUCE returns for a menu dismissed without a choice.
        default:
            return false;
    }
}

void MarkdownPreview::handlePageMenuResult (int result, const MarkdownLink& link)
{
    // Back and forward are taken out first because the editing switch does not know them: 1 calls
    // navigate with true, 2 with false.
    if (result == menuBack || result == menuForward)
    {
        navigate (result == menuBack);
        return;
    }

    performPopupMenuForEditingIcons (result, link);
}

void MarkdownPreview::showLinkMenu (const MarkdownLink& link)
{
    juce::PopupMenu m;
    addEditingMenuItems (m);

    auto& plaf = juce::SharedResourcePointer<PopupLookAndFeel>().get();
    m.setLookAndFeel (&plaf);

    juce::Component::SafePointer<MarkdownPreview> safe (this);

    m.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                     [safe, link] (int result)
                     {
                         // This menu has no Back or Forward entry, so the result goes straight to
                         // the editing handler.
                         if (auto* p = safe.getComponent())
                             p->performPopupMenuForEditingIcons (result, link);
                     });
}

void MarkdownPreview::showAnchorInContents (const juce::String& anchor)
{
    toc.selectAnchor (anchor);
}

void MarkdownPreview::showLinkInContents (const MarkdownLink& link)
{
    toc.setCurrentLink (link);
}

void MarkdownPreview::closeSearchResults()
{
    currentSearchResults.reset();
}

void MarkdownPreview::openSearchField()
{
    topbar.searchField.showEditor();
}

void MarkdownPreview::paint (juce::Graphics& g)
{
    g.fillAll (internalComponent.styleData.bgColour);
}

// Gives the bar, the tree and the page their places, each taking from what is left. For 1200 by
// 800 with all options and a visible tree 300 wide: the bar takes 46, the tree leaves 900 by 754,
// and after the margins the viewport is 852 by 722 at (332, 62). Less the scroll bar that is 839,
// so the page gets its maximum of 800.
void MarkdownPreview::resized()
{
    auto w = getWidth();
    auto h = getHeight();
    auto topOffset = 0;
    auto tocWidth = 0;

    if ((viewOptions & topbarFlag) != 0)
    {
        topbar.setVisible (true);
        topbar.setBounds (0, 0, w, juce::jmin (h, topbarHeight));
        // Called directly because the bar places its buttons by viewOptions, which may have
        // changed while its size, and so setBounds, stayed the same.
        topbar.resized();
        topOffset = topbar.getHeight();
        h -= topOffset;
    }
    else
    {
        topbar.setVisible (false);
    }

    // A tree hidden by itself with its flag still set takes no width and keeps its old bounds; a
    // cleared flag empties the bounds.
    if ((viewOptions & tocFlag) != 0 && toc.isVisible())
    {
        tocWidth = juce::jmin (w, toc.getPreferredWidth());
        toc.setBounds (0, topOffset, tocWidth, h);
        w -= tocWidth;
    }
    else if ((viewOptions & tocFlag) == 0)
    {
        toc.setBounds ({});
    }

    renderer.updateCreatedComponents();

    // Each margin takes at most what remains, so no size turns negative: with 20 pixels left the
    // left margin is 20 and the viewport's width 0.
    const auto left = juce::jmin (w, 32);
    w -= left;
    const auto top = juce::jmin (h, 16);
    h -= top;
    h -= juce::jmin (h, 16);
    w -= juce::jmin (w, 16);

    viewport.setBounds (tocWidth + left, topOffset + top, w, h);

    // The height at the page's new width (a height laid out at the old one
    // would cut or pad the page until its next parse).
    const auto pageWidth = juce::jmin (viewport.getWidth() - viewport.getScrollBarThickness(), maxPageWidth);
    // A viewport narrower than its scroll bar would give a negative width; it is held at 0 for the
    // layout and the bounds alike.
    const auto pageHeight = renderer.getHeightForWidth ((float) juce::jmax (0, pageWidth));

    internalComponent.setBounds (internalComponent.getX(), internalComponent.getY(), juce::jmax (0, pageWidth),
                                 truncatedHeight (pageHeight));
}

// Receives clicks beside the page, such as on the margins. The menu here is for the page's link as
// it stands, since no section lies under the mouse.
void MarkdownPreview::mouseDown (const juce::MouseEvent& e)
{
    closeSearchResults();

    if (renderer.navigateFromXButtons (e))
        return;

    if (e.mods.isPopupMenu())
        showLinkMenu (renderer.getLastLink());
}

bool MarkdownPreview::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0))
    {
        const auto content = renderer.getSelectionContent();

        if (content.isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard (content);

        // Handled even with nothing selected: the clipboard then keeps its content and the key is
        // not passed on to a parent.
        return true;
    }

    if (key == juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0))
    {
        openSearchField();
        return true;
    }

    return false;
}

bool MarkdownPreview::extraMouseButtonPressed (platform::ExtraMouseButtons::Button button, juce::Point<int>)
{
    closeSearchResults();
    // Whatever is not the back button counts as forward, and the press counts as handled even when
    // the history has no further step.
    navigate (button == platform::ExtraMouseButtons::Button::back);
    return true;
}

void MarkdownPreview::databaseRebuilt()
{
    // Read again because a rebuilt database may have another root, against which link clicks and
    // "Show file" resolve their paths. The page itself is not parsed here.
    rootDirectory = getHolder().getDatabaseRootDirectory();
}

void MarkdownPreview::resolversUpdated()
{
    // Cleared first because addResolversToRenderer only adds; the old clones would otherwise stay
    // beside the new ones. The change shows at the next parse.
    renderer.clearResolversAndProviders();
    addResolversToRenderer();
}

// The renderer gets clones made for it, in the order of the preview's lists, while the originals
// stay in those lists for the next call.
void MarkdownPreview::addResolversToRenderer()
{
    for (auto* r : linkResolvers)
        renderer.addLinkResolver (r->clone (&renderer));

    for (auto* p : imageProviders)
        renderer.addImageProvider (p->clone (&renderer));
}

} // namespace vantor
