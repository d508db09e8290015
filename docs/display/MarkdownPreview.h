#pragma once

// MarkdownPreview: the documentation browser's page. It is a content
// processor of a documentation holder (the holder fills its resolvers and
// providers; resolversUpdated hands clones of them to the renderer, and
// every new text takes clones too, so the renderer works with its own
// copies) and shows its renderer's page in a scrolling viewport:
//
// - Layout (resized): margins 32 left, 16 top, 16 bottom, 16 right (each
//   limited by what is left); the page keeps its position and is at most
//   800 wide (less the 13-pixel scroll bar), as tall as its layout.
// - The page (InternalComponent): a parse error shows its text centred in
//   white Lato Bold 14 and nothing else; the viewport is hidden while the
//   holder has no cached documentation to show and the text is empty.
//   Links show their tooltip (or their address) and the pointing hand; a
//   left click follows them (one step of the renderer's history); the back
//   and forward mouse buttons navigate. In select mode a drag selects the
//   touched elements and Ctrl+C copies their texts. Ctrl + wheel zooms by
//   0.2 per wheel step (0.5 to 3.0, font size 18 × zoom, width 800 × zoom
//   within the viewport) keeping the source line at the top.
// - The context menu ("Back", "Forward", "Copy link", and with editing the
//   editing tools): performPopupMenuForEditingIcons carries out results
//   1000 to 1004 (1002 copies the link with its anchor, 1003 reveals a
//   folder or an existing page through the desktop shell) and answers
//   false for anything else.
//
// The contents tree and the top bar are not part of this class yet:
// viewOptions is kept for them and lays out nothing.
//
// Threads: the message thread only.

#include "docs/database/MarkdownContentProcessor.h"
#include "docs/display/MarkdownRenderer.h"
#include "docs/display/ViewportWithScrollCallback.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MarkdownPreview : public juce::Component,
                        public MarkdownContentProcessor
{
public:
    static constexpr int scrollBarThickness = 13;
    static constexpr int maxPageWidth = 800;
    static constexpr float minZoom = 0.5f, maxZoom = 3.0f;

    // Context menu results.
    enum MenuItems
    {
        BackItem = 1,
        ForwardItem = 2,
        EditPageItem = 1000,
        CreateLinkItem = 1001,
        CopyLinkItem = 1002,
        ShowFileItem = 1003,
        DebugContentItem = 1004
    };

    class CustomViewport : public ViewportWithScrollCallback
    {
    public:
        explicit CustomViewport (MarkdownPreview& owner);

        ScrollbarFader fader;

    private:
        MarkdownPreview& parent;

        JUCE_DECLARE_NON_COPYABLE (CustomViewport)
    };

    class InternalComponent : public juce::Component,
                              public MarkdownRenderer::Listener,
                              public juce::SettableTooltipClient
    {
    public:
        explicit InternalComponent (MarkdownPreview& owner);
        ~InternalComponent() override;

        void setNewText (const juce::String& text, bool scrollToTop);
        void setZoomFactor (float newZoom);
        float getZoomFactor() const noexcept { return zoomFactor; }

        // Marks the hit (page coordinates) and scrolls to 32 above it.
        void scrollToSearchResult (juce::Rectangle<float> area);

        int getTextHeight();

        void markdownWasParsed (const juce::Result& result) override;
        void scrollToAnchor (float y) override;

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

        const juce::String& getErrorMessage() const noexcept { return errorMessage; }
        juce::Rectangle<float> getHighlightArea() const noexcept { return highlightArea; }

        MarkdownStyleData styleData;
        bool selectMode = false;

    private:
        void updateMouseCursor (juce::Point<float> position);

        MarkdownPreview& parent;
        MarkdownRenderer& renderer;

        juce::String errorMessage;
        juce::Rectangle<float> highlightArea;
        juce::Rectangle<int> selectionArea;
        float zoomFactor = 1.0f;

        JUCE_DECLARE_NON_COPYABLE (InternalComponent)
    };

    explicit MarkdownPreview (MarkdownDatabaseHolder& holder);
    ~MarkdownPreview() override;

    // Editing hooks: nothing here (the product's preview adds them).
    virtual void editCurrentPage (const MarkdownLink& link, bool showExactContent) {}
    virtual void rebuild() {}
    virtual void enableEditing (bool shouldBeEnabled) {}

    void setNewText (const juce::String& text, bool scrollToTop);
    void setSelectMode (bool shouldSelect);

    void addEditingMenuItems (juce::PopupMenu& menu) const;
    bool performPopupMenuForEditingIcons (int result, const MarkdownLink& link);

    // Shows the page's menu for the link (the renderer's link with the
    // anchor at y of the page), or only the editing entries.
    void showContextMenu (const MarkdownLink& link, bool withNavigation);

    // The link that the page's menu acts on for a click at y of the page.
    MarkdownLink getLinkForMenuAt (int y) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void databaseRebuilt() override;
    void resolversUpdated() override;

    bool editingEnabled = false;

    // Whether there is nothing to show (a holder without cached
    // documentation).
    bool holderHasNothingToShow() const;

    juce::LookAndFeel_V3 laf;
    MarkdownRenderer::LayoutCache layoutCache;
    MarkdownRenderer renderer;
    CustomViewport viewport;
    InternalComponent internalComponent;
    juce::File rootDirectory;
    int viewOptions = 255;

    // The contents tree's width setting (-1: its own width), kept for the
    // tree.
    int fixedTocWidth = -1;

private:
    PopupLookAndFeel popupLaf;

    JUCE_DECLARE_NON_COPYABLE (MarkdownPreview)
};

// The preview the product's markdown panel makes. Its editing hooks arrive
// with the documentation updater; until then it is the plain preview.
class VantorMarkdownPreview : public MarkdownPreview
{
public:
    using MarkdownPreview::MarkdownPreview;
};

} // namespace vantor
