#include "docs/display/MarkdownPreview.h"

#include "platform/shell/DesktopShell.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace vantor
{

namespace
{
// Page heights come from layouts of any text: a value that is not finite
// (or absurdly large) never becomes a component size.
int toPixels (float value)
{
    return std::isfinite (value) ? (int) juce::jlimit (0.0f, 1.0e7f, value) : 0;
}
} // namespace

//==============================================================================
MarkdownPreview::CustomViewport::CustomViewport (MarkdownPreview& owner) : parent (owner)
{
    setScrollBarThickness (MarkdownPreview::scrollBarThickness);
    fader.addScrollBarToAnimate (getVerticalScrollBar());
    setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
}

//==============================================================================
MarkdownPreview::InternalComponent::InternalComponent (MarkdownPreview& owner)
    : parent (owner), renderer (owner.renderer)
{
}

MarkdownPreview::InternalComponent::~InternalComponent()
{
    renderer.removeListener (this);
}

void MarkdownPreview::InternalComponent::setNewText (const juce::String& text, bool scrollToTop)
{
    highlightArea = {};
    renderer.setStyleData (styleData);
    renderer.addListener (this);

    // Clones of the processor's lists first (a registered id is refused,
    // so the renderer keeps one of each), then the text, which parses once
    // with them.
    for (auto* r : parent.linkResolvers)
        renderer.addLinkResolver (r->clone (&renderer));

    for (auto* p : parent.imageProviders)
        renderer.addImageProvider (p->clone (&renderer));

    renderer.setNewText (text);
    const auto result = renderer.getParseResult();

    if (getWidth() > 0)
        renderer.getHeightForWidth ((float) getWidth());

    errorMessage = result.wasOk() ? juce::String() : result.getErrorMessage();

    if (scrollToTop)
        scrollToAnchor (0.0f);

    repaint();
}

void MarkdownPreview::InternalComponent::markdownWasParsed (const juce::Result& result)
{
    parent.viewport.setVisible (! (parent.holderHasNothingToShow() && renderer.getCurrentText().isEmpty()));

    if (getWidth() == 0)
        return;

    if (result.wasOk())
    {
        errorMessage = {};
        highlightArea = {};

        const auto h = renderer.getHeightForWidth ((float) getWidth());
        renderer.setTargetComponent (this);
        setBounds (getX(), getY(), getWidth(), toPixels (h));
        renderer.updateCreatedComponents();

        if (renderer.getLastLink().toString (MarkdownLink::AnchorWithHash).isEmpty())
            scrollToAnchor (0.0f);
    }
    else
    {
        errorMessage = result.getErrorMessage();
    }

    repaint();
}

void MarkdownPreview::InternalComponent::scrollToAnchor (float y)
{
    if (renderer.ignoreScroll)
        return;

    if (auto* vp = findParentComponentOfClass<juce::Viewport>())
        vp->setViewPosition (0, std::isfinite (y) ? (int) juce::jlimit (-1.0e7f, 1.0e7f, y) : 0);
}

void MarkdownPreview::InternalComponent::scrollToSearchResult (juce::Rectangle<float> area)
{
    highlightArea = area;
    scrollToAnchor (juce::jmax (0.0f, area.getY() - 32.0f));
    repaint();
}

int MarkdownPreview::InternalComponent::getTextHeight()
{
    return toPixels (renderer.getHeightForWidth ((float) getWidth()));
}

void MarkdownPreview::InternalComponent::setZoomFactor (float newZoom)
{
    if (! std::isfinite (newZoom))
        return;

    newZoom = juce::jlimit (minZoom, maxZoom, newZoom);

    if (newZoom == zoomFactor)
        return;

    zoomFactor = newZoom;

    auto& vp = parent.viewport;
    const auto line = renderer.getLineForY ((float) vp.getViewPositionY());

    {
        const juce::ScopedValueSetter<bool> svs (renderer.ignoreScroll, true);

        styleData.fontSize = zoomFactor * 18.0f;

        const auto limit = vp.getWidth() - vp.getScrollBarThickness();
        const auto newWidth = juce::jmin (juce::roundToInt (zoomFactor * (float) maxPageWidth), limit);

        if (newWidth != getWidth())
            setBounds (getX(), getY(), newWidth, getHeight());

        renderer.setStyleData (styleData);
    }

    renderer.scrollToY (renderer.getYForLine (line));
}

void MarkdownPreview::InternalComponent::paint (juce::Graphics& g)
{
    const auto& style = renderer.getStyleData();
    g.fillAll (style.bgColour);

    const auto visible = parent.viewport.getStoredVisibleArea();

    if (errorMessage.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (getLatoBold (14.0f));
        g.drawText (errorMessage, visible.toFloat(), juce::Justification::centred, true);
        return;
    }

    renderer.draw (g, juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getTextHeight()), visible);

    if (selectionArea.getWidth() > 0 && selectionArea.getHeight() > 0)
    {
        g.setColour (style.headlineColour.withAlpha ((juce::uint8) 0x33));
        g.fillRect (selectionArea);
    }

    if (highlightArea.getWidth() > 0.0f && highlightArea.getHeight() > 0.0f)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.drawRoundedRectangle (highlightArea, 2.0f, 2.0f);
    }
}

void MarkdownPreview::InternalComponent::updateMouseCursor (juce::Point<float> position)
{
    const auto hotspot = renderer.getHotspotAt (position, getLocalBounds().toFloat());

    if (hotspot.valid)
    {
        setTooltip (hotspot.tooltip.isNotEmpty() ? hotspot.tooltip : hotspot.url.toString (MarkdownLink::UrlWithAnchor));
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    else
    {
        setTooltip ({});
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
}

void MarkdownPreview::InternalComponent::mouseMove (const juce::MouseEvent& e)
{
    updateMouseCursor (e.position);
}

void MarkdownPreview::InternalComponent::mouseEnter (const juce::MouseEvent& e)
{
    updateMouseCursor (e.position);
}

void MarkdownPreview::InternalComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MarkdownPreview::InternalComponent::mouseDown (const juce::MouseEvent& e)
{
    if (renderer.navigateFromXButtons (e))
    {
        repaint();
        return;
    }

    if (selectMode)
    {
        selectionArea = { e.getMouseDownX(), e.getMouseDownY(), 0, 0 };
        renderer.updateSelection ({});
        repaint();
    }

    if (e.mods.isPopupMenu())
        parent.showContextMenu (parent.getLinkForMenuAt (e.getMouseDownY()), true);
}

void MarkdownPreview::InternalComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! selectMode)
        return;

    const auto start = e.getMouseDownPosition();
    const auto now = e.getPosition();

    selectionArea = juce::Rectangle<int> (juce::jmin (start.x, now.x), juce::jmin (start.y, now.y),
                                          std::abs (now.x - start.x), std::abs (now.y - start.y));
    renderer.updateSelection (selectionArea.toFloat());
    repaint();
}

void MarkdownPreview::InternalComponent::mouseUp (const juce::MouseEvent& e)
{
    selectionArea = {};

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
      renderer ({}, {}, &layoutCache),
      viewport (*this),
      internalComponent (*this),
      rootDirectory (h.getDatabaseRootDirectory())
{
    renderer.setDatabaseHolder (&h);
    setLookAndFeel (&laf);

    viewport.setViewedComponent (&internalComponent, false);
    viewport.addListener (&renderer);
    addAndMakeVisible (viewport);
    setWantsKeyboardFocus (true);

    holder.addContentProcessor (this);
    internalComponent.setNewText (" ", true);
}

MarkdownPreview::~MarkdownPreview()
{
    viewport.removeListener (&renderer);
    renderer.removeListener (&internalComponent);
    renderer.setTargetComponent (nullptr);
    viewport.setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
}

bool MarkdownPreview::holderHasNothingToShow() const
{
    return getHolder().cachedContentMissing;
}

void MarkdownPreview::setNewText (const juce::String& text, bool scrollToTop)
{
    internalComponent.setNewText (text, scrollToTop);
}

void MarkdownPreview::setSelectMode (bool shouldSelect)
{
    viewport.setScrollOnDragMode (shouldSelect ? juce::Viewport::ScrollOnDragMode::never
                                               : juce::Viewport::ScrollOnDragMode::all);
    internalComponent.selectMode = shouldSelect;
}

void MarkdownPreview::addEditingMenuItems (juce::PopupMenu& menu) const
{
    menu.addItem (CopyLinkItem, "Copy link");

    if (editingEnabled)
    {
        menu.addSectionHeader ("Editing Tools");
        menu.addItem (EditPageItem, "Edit this page in new editor tab");
        menu.addItem (CreateLinkItem, "Create markdown formatted link");
        menu.addItem (ShowFileItem, "Show file");
        menu.addItem (DebugContentItem, "Debug current content");
    }
}

bool MarkdownPreview::performPopupMenuForEditingIcons (int result, const MarkdownLink& link)
{
    switch (result)
    {
        case CopyLinkItem:
            juce::SystemClipboard::copyTextToClipboard (link.toString (MarkdownLink::UrlWithAnchorAndExtra));
            return true;

        case CreateLinkItem:
            juce::SystemClipboard::copyTextToClipboard (link.toString (MarkdownLink::MarkdownLinkText));
            return true;

        case ShowFileItem:
        {
            const auto folder = link.toFile (MarkdownLink::Directory, rootDirectory);

            if (folder.isDirectory())
            {
                platform::shell::revealInFileBrowser (folder);
                return true;
            }

            const auto page = link.toFile (MarkdownLink::MarkdownFile, rootDirectory);

            if (page.existsAsFile())
            {
                platform::shell::revealInFileBrowser (page);
                return true;
            }

            return false;
        }

        case EditPageItem:
            if (! editingEnabled)
                return false;

            editCurrentPage (link, false);
            return true;

        case DebugContentItem:
            if (! editingEnabled)
                return false;

            editCurrentPage ({}, true);
            return true;

        default:
            return false;
    }
}

MarkdownLink MarkdownPreview::getLinkForMenuAt (int y) const
{
    return renderer.getLastLink().withAnchor (renderer.getAnchorForY (y));
}

void MarkdownPreview::showContextMenu (const MarkdownLink& link, bool withNavigation)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&popupLaf);

    if (withNavigation)
    {
        menu.addItem (BackItem, "Back", renderer.canNavigate (true));
        menu.addItem (ForwardItem, "Forward", renderer.canNavigate (false));
    }

    addEditingMenuItems (menu);

    juce::Component::SafePointer<MarkdownPreview> safeThis (this);

    // Answered after the click returned: the preview may be gone by then.
    menu.showMenuAsync (juce::PopupMenu::Options(), [safeThis, link] (int result)
    {
        auto* p = safeThis.getComponent();

        if (p == nullptr)
            return;

        if (result == BackItem || result == ForwardItem)
        {
            p->renderer.navigate (result == BackItem);
            p->repaint();
            return;
        }

        p->performPopupMenuForEditingIcons (result, link);
    });
}

void MarkdownPreview::mouseDown (const juce::MouseEvent& e)
{
    if (renderer.navigateFromXButtons (e))
        return;

    if (e.mods.isPopupMenu())
        showContextMenu (renderer.getLastLink(), false);
}

void MarkdownPreview::paint (juce::Graphics& g)
{
    g.fillAll (renderer.getStyleData().bgColour);
}

bool MarkdownPreview::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0))
    {
        const auto text = renderer.getSelectionContent();

        if (text.isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard (text);

        return true;
    }

    return false;
}

void MarkdownPreview::resized()
{
    auto area = getLocalBounds();

    renderer.updateCreatedComponents();

    area.removeFromLeft (juce::jmin (area.getWidth(), 32));
    area.removeFromTop (juce::jmin (area.getHeight(), 16));
    area.removeFromBottom (juce::jmin (area.getHeight(), 16));
    area.removeFromRight (juce::jmin (area.getWidth(), 16));
    viewport.setBounds (area);

    const auto h = renderer.getHeightForWidth ((float) internalComponent.getWidth());
    const auto w = juce::jmin (viewport.getWidth() - viewport.getScrollBarThickness(), maxPageWidth);
    internalComponent.setBounds (internalComponent.getX(), internalComponent.getY(), juce::jmax (0, w), toPixels (h));
}

void MarkdownPreview::databaseRebuilt()
{
    rootDirectory = getHolder().getDatabaseRootDirectory();
}

void MarkdownPreview::resolversUpdated()
{
    renderer.clearResolversAndProviders();

    for (auto* r : linkResolvers)
        renderer.addLinkResolver (r->clone (&renderer));

    for (auto* p : imageProviders)
        renderer.addImageProvider (p->clone (&renderer));
}

} // namespace vantor
