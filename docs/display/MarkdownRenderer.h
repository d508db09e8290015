#pragma once

// MarkdownRenderer: the markdown parser that shows its page. Every markdown
// display of the product (help popups, previews, message windows, table
// previews, popups, script objects) draws through it.
//
// - Layout (getHeightForWidth): the elements stacked from y 0, each band
//   its top margin plus its height. The total is cached per width, and each
//   element's height per width, so painting and resizing at one width asks
//   no element again (force asks each). A width of 0 after a layout answers
//   the last total. Widths compare exactly.
// - Drawing (draw): the elements stacked into the total area, never below
//   its bottom; an element whose rounded area misses the viewed area is
//   skipped, except in the first draw after a parse or a layout (drawAll)
//   and when the viewed area is empty.
// - Element components (setTargetComponent, updateCreatedComponents): the
//   child components some elements create are added to the target and
//   placed at componentArea's left edge, their top following the last
//   layout; a new target (or the renderer's end) takes them out of the old
//   one first.
// - Scrolling: scrollToY stores the position and posts it to every
//   listener's scrollToAnchor (a call on the message queue that finds the
//   renderer through a weak reference, so one that runs after the renderer
//   went does nothing); nothing while ignoreScroll is set.
//   jumpToCurrentAnchor scrolls to the current link's headline (the last of
//   equal ones), to 0 for a link without an anchor, and does nothing before
//   the first layout after a parse.
// - Navigation: every followed link (gotoLink) is one undoable step named
//   "New Link" (NavigationAction), so back and forward are undo and redo;
//   going back restores the page and its scroll position. A link followed
//   from inside a step (a resolver that navigates) joins that step. A web
//   link opened outside keeps the page and its link current, so a step
//   back to it shows the page.
// - Selection and search: updateSelection marks the elements an area
//   touches, getSelectionContent joins their copy texts; searchInContent
//   gives every hit in page coordinates, overlapping ones merged.
//
// Threads: the message thread only; but a renderer that makes no element
// components (setCreatesComponents (false), no target, no listeners) may be
// used from one thread at a time under its owner's lock: a script's
// markdown draw action lays it out on the script thread and draws it on the
// message thread (ui/drawing/DrawActions.h).

#include "docs/parser/MarkdownParser.h"
#include "docs/elements/MarkdownTextLayout.h"
#include "docs/display/ViewportWithScrollCallback.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MarkdownRenderer : public MarkdownParser,
                         public ViewportWithScrollCallback::Listener
{
public:
    // Laid-out texts a display keeps for its renderer; the renderer holds it
    // weakly and asks nothing of it.
    struct LayoutCache
    {
        juce::OwnedArray<MarkdownTextLayout> layouts;

        JUCE_DECLARE_WEAK_REFERENCEABLE (LayoutCache)
    };

    struct Listener
    {
        virtual ~Listener() = default;

        // After every parse, and after updateHeight, with the parse result.
        virtual void markdownWasParsed (const juce::Result& result) = 0;

        // Asked (later, from the message queue) to show the page from y.
        virtual void scrollToAnchor (float y) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    // One followed link: performing shows the new link, undoing shows the
    // link (and scroll position) that was current when it was made. Both
    // report failure once the renderer is gone.
    class NavigationAction : public juce::UndoableAction
    {
    public:
        NavigationAction (MarkdownRenderer* renderer, const MarkdownLink& newLink);

        bool perform() override;
        bool undo() override;

        const float lastY;
        const MarkdownLink lastLink;
        const MarkdownLink newLink;

    private:
        juce::WeakReference<MarkdownParser> renderer;
    };

    // Parses nothing: the owner sets the text (setNewText) or parses.
    MarkdownRenderer (const juce::String& text, const StringWidthFunction& widthFunction = {},
                      LayoutCache* cache = nullptr);
    ~MarkdownRenderer() override;

    void parse() override;
    void jumpToCurrentAnchor() override;
    bool gotoLink (const MarkdownLink& link) override;

    float getHeightForWidth (float width, bool forceUpdate = false);
    void draw (juce::Graphics& g, juce::Rectangle<float> totalArea, juce::Rectangle<int> viewedArea = {});

    // A forced layout at the last width, the last parse result to every
    // listener, then scrollToY where the view was.
    void updateHeight();

    void scrollToY (float y);

    bool navigate (bool back);
    bool canNavigate (bool back) const;

    // The mouse's back button goes back, its forward button forward (as the
    // system reports them held, platform/input/ExtraMouseButtons.h); true
    // when one of them was held.
    bool navigateFromXButtons (const juce::MouseEvent& e);
    bool navigateFromXButtons (bool backHeld, bool forwardHeld);

    // Follows the link under the mouse in a page drawn into area, rooted at
    // root; false where no link is hit.
    bool handleLinkClick (const juce::MouseEvent& e, juce::Rectangle<float> area, const juce::File& root);
    bool handleLinkClick (juce::Point<float> position, juce::Rectangle<float> area, const juce::File& root);

    void setTargetComponent (juce::Component* newTarget);
    juce::Component* getTargetComponent() const { return targetComponent.getComponent(); }
    void updateCreatedComponents();

    void updateSelection (juce::Rectangle<float> area);
    juce::String getSelectionContent() const;

    // The anchor of the headline whose section holds y; empty in the first
    // section of a page that starts with its headline.
    juce::String getAnchorForY (int y) const;

    juce::RectangleList<float> searchInContent (const juce::String& searchText);

    void addListener (Listener* l);
    void removeListener (Listener* l);

    void scrolled (juce::Rectangle<int> visibleArea) override;

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    bool ignoreScroll = false;
    float currentY = 0.0f;

    float cachedHeight = -1.0f;

    // The left edge and top at which element components are placed, and
    // (when its width is not 0) the width they are made for.
    juce::Rectangle<int> componentArea;

    float lastWidth = -1.0f;
    bool drawAll = true;

private:
    friend class NavigationAction;

    juce::UndoManager undoManager { 30000, 30 };
    juce::WeakReference<LayoutCache> layoutCache;
    juce::Component::SafePointer<juce::Component> targetComponent;
    juce::Array<juce::WeakReference<Listener>> listeners;

    // A layout of an empty text at width 0, and a second list of weak
    // listener references that nothing fills yet.
    MarkdownTextLayout emptyLayout;
    juce::Array<juce::WeakReference<ViewportWithScrollCallback::Listener>> viewportListeners;

    // Set while a navigation step runs: a link followed then joins it.
    bool navigating = false;

    // The parser's gotoLink; a web link that leaves the page as it was (a
    // resolver opened it outside) leaves the current link as it was too.
    bool followLink (const MarkdownLink& link);

    juce::Array<juce::WeakReference<Listener>> liveListeners() const;

    JUCE_DECLARE_NON_COPYABLE (MarkdownRenderer)
};

} // namespace vantor
