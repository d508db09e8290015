#pragma once

// MarkdownPreview: the documentation browser. It shows one page of a
// documentation holder's database through its own renderer, follows the
// links clicked on it (each one step of the renderer's history, so back and
// forward are undo and redo), selects and copies text, zooms and offers a
// context menu for the page's link.
//
// - Construction registers the preview with the holder as a database
//   listener and as a content processor (the holder hands it its link
//   resolvers and image providers); the renderer gets the holder and the
//   database's footer flag; the page starts as a single space. Destruction
//   leaves the holder's processor list (when the holder still lives). A
//   preview may outlive its holder: it then shows pages and follows links
//   without it (its contents tree keeps its entries, the search its last
//   list).
// - Layout (resized): the page area is what the top bar and the contents
//   tree leave (viewOptions: topbarFlag, tocFlag); inside it margins of 32
//   left, 16 top, 16 bottom and 16 right (each no more than what is left);
//   the page is as wide as the viewport less its 13-pixel scroll bar, at
//   most 800 pixels, and as high as the renderer's layout at that width.
// - The page (InternalComponent) shows the renderer's page, or the last
//   parse error centred in white, nothing else. Its viewport is hidden
//   while the holder has no cached content and the text is empty. Ctrl +
//   wheel and pinch zoom between 0.5 and 3.0 (font size 18 x zoom, page
//   width 800 x zoom up to the viewport's width until the next resize),
//   keeping the same source line at the top. In select mode a drag marks
//   the touched elements (the viewport no longer scrolls on drag) and
//   Ctrl+C copies their texts. Over a link the tooltip is its tooltip or
//   its address and the cursor the pointing hand. The mouse's back and
//   forward buttons navigate; the right button opens the context menu
//   (Back, Forward, Copy link and, with editing enabled, the editing tools).
//
// - The top bar (Topbar, 46 high, or the whole height when lower) and the
//   contents tree (MarkdownDatabaseTreeview, at the left: its fixed width,
//   else 300 or its widest entry, never more than the preview) are built
//   with the preview and shown by viewOptions. The page tells the tree which
//   link it shows (showLinkInContents) and which section is at the top
//   (showAnchorInContents); the bar's search popup (Topbar::SearchResults)
//   is owned by the preview, at most one at a time, and closed by a click on
//   the page (closeSearchResults). Ctrl+F opens the search field.
//
// Threads: the message thread only (construction, destruction, every call
// and every holder notification).

#include "docs/database/MarkdownContentProcessor.h"
#include "docs/display/MarkdownRenderer.h"
#include "docs/display/ViewportWithScrollCallback.h"
#include "platform/input/ExtraMouseButtons.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MarkdownPreview : public juce::Component,
                        public MarkdownContentProcessor,
                        public platform::ExtraMouseButtons::Receiver
{
public:
    // The bits of viewOptions (the top bar reads them; a panel sets them).
    enum ViewOptionFlags
    {
        homeFlag = 0x01,
        backFlag = 0x02,       // back and forward buttons
        searchFlag = 0x04,     // search field
        editFlag = 0x08,       // rebuild, select and edit buttons
        nightFlag = 0x10,      // day/night button
        tocFlag = 0x40,        // contents tree
        topbarFlag = 0x80,     // the top bar itself
        allViewOptions = 0xff
    };

    // Context menu results (performPopupMenuForEditingIcons).
    enum MenuResult
    {
        menuBack = 1,
        menuForward = 2,
        menuEditPage = 1000,
        menuCreateLinkText = 1001,
        menuCopyLink = 1002,
        menuShowFile = 1003,
        menuDebugContent = 1004
    };

    static constexpr int topbarHeight = 46;
    static constexpr int defaultTocWidth = 300;
    static constexpr int maxPageWidth = 800;
    static constexpr int scrollBarThickness = 13;
    static constexpr float minZoom = 0.5f, maxZoom = 3.0f;

    class InternalComponent;

    // The page's viewport: before the base work (storing the area, telling
    // the renderer) it tells the contents which section is at the top.
    class CustomViewport : public ViewportWithScrollCallback
    {
    public:
        explicit CustomViewport (MarkdownPreview& owner);
        ~CustomViewport() override;

        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

        ScrollbarFader fader;

    private:
        MarkdownPreview& parent;

        JUCE_DECLARE_NON_COPYABLE (CustomViewport)
    };

    // The page: draws the renderer, handles the mouse on it.
    class InternalComponent : public juce::Component,
                              public MarkdownRenderer::Listener,
                              public juce::SettableTooltipClient
    {
    public:
        explicit InternalComponent (MarkdownPreview& owner);
        ~InternalComponent() override;

        // Parses the text with the preview's resolvers and providers and the
        // style data; with scrollToTop the view goes to the page's top.
        void setNewText (const juce::String& text, bool scrollToTop);

        // Clamped to [minZoom, maxZoom]; keeps the source line at the top.
        void setZoomFactor (float newZoom);
        float getZoomFactor() const noexcept { return zoomFactor; }

        // The rectangle (document space) is marked red and scrolled to 32
        // below the top.
        void scrollToSearchResult (juce::Rectangle<float> area);

        int getTextHeight();

        void setSelectMode (bool shouldSelect) noexcept { selectMode = shouldSelect; }
        bool isSelectMode() const noexcept { return selectMode; }

        const juce::String& getErrorMessage() const noexcept { return errorMessage; }
        juce::Rectangle<float> getHighlightArea() const noexcept { return highlightArea; }
        juce::Rectangle<int> getSelectionArea() const noexcept { return selectionArea; }

        // The style handed to the renderer at the next parse (and at once by
        // the preview's setStyleData).
        MarkdownStyleData styleData;

        void markdownWasParsed (const juce::Result& result) override;
        void scrollToAnchor (float y) override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

    private:
        MarkdownPreview& parent;
        MarkdownRenderer& renderer;

        juce::String errorMessage;
        juce::Rectangle<float> highlightArea;
        juce::Rectangle<int> selectionArea;
        bool selectMode = false;
        float zoomFactor = 1.0f;

        JUCE_DECLARE_NON_COPYABLE (InternalComponent)
    };

    // The contents tree: the documentation database's items as entries
    // (an item without a title has none, nor have its children), built
    // after construction and after every rebuild through a posted call, so
    // a database swapped in reaches it only on the message thread and only
    // while it exists. It follows the page (setCurrentLink, selectAnchor)
    // and shows an entry's page when it is clicked or, selected, gets the
    // return key.
    class MarkdownDatabaseTreeview : public juce::Component,
                                     public MarkdownDatabaseHolder::DatabaseListener
    {
    public:
        // One entry and the database item it shows. The root entry owns a
        // copy of the database's root; every other entry refers to its item
        // inside that copy (a copy per entry would cost the items times
        // their depth each time the tree is searched). Children are made
        // when it opens (always-open ones and those holding the page shown
        // open at once) and dropped when it closes, except below an
        // always-open one.
        class Item : public juce::TreeViewItem,
                     public juce::KeyListener
        {
        public:
            // The root entry, owning the copy the entries below refer to.
            Item (MarkdownDatabaseTreeview& owner, std::unique_ptr<const MarkdownDataBase::Item> rootCopy);
            // An entry below it: the item lives in the root entry's copy.
            Item (MarkdownDatabaseTreeview& owner, const MarkdownDataBase::Item& entry);
            ~Item() override;

            bool mightContainSubItems() override;
            juce::String getUniqueName() const override;
            void itemOpennessChanged (bool isNowOpen) override;
            int getItemWidth() const override;
            int getItemHeight() const override { return 26; }
            bool canBeSelected() const override { return true; }
            void paintItem (juce::Graphics& g, int width, int height) override;
            void itemClicked (const juce::MouseEvent& e) override;

            // Return (with any modifier keys) shows the selected entry's
            // page; other keys are not handled.
            bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

            // Closes any search popup and shows the entry's page.
            void showPage();

            MarkdownRenderer& getRenderer();

        private:
            std::unique_ptr<const MarkdownDataBase::Item> ownedEntry;

        public:
            const MarkdownDataBase::Item& entry;

        private:
            juce::Font getTitleFont() const;
            int getIndentation() const;

            MarkdownDatabaseTreeview& owner;
            MarkdownPreview& preview;
        };

        explicit MarkdownDatabaseTreeview (MarkdownPreview& parent);
        ~MarkdownDatabaseTreeview() override;

        void databaseRebuilt() override;

        // Opens the way to the link's entry and selects it; kept for the
        // first build when the tree has none yet.
        void setCurrentLink (const MarkdownLink& link);

        // Selects the entry of the page shown with that anchor, when one
        // exists; opens nothing.
        void selectAnchor (const juce::String& anchor);

        int getPreferredWidth() const;
        void setBackgroundColour (juce::Colour c);

        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::Colour backgroundColour { 0xff222222 };
        int fixedWidth = -1;
        juce::TreeView tree;
        std::unique_ptr<Item> rootEntry;
        MarkdownPreview& preview;
        MarkdownLink pendingLink;
        ScrollbarFader scrollbarFader;

    private:
        void postTreeBuild();
        void buildTree();

        static Item* findEntry (Item& from, const MarkdownLink& link);
        static bool openTowards (Item& entry, const MarkdownLink& link);
    };

    // The bar across the top: icon buttons (contents, back, forward,
    // day/night, select/drag, rebuild, edit) placed by the preview's
    // viewOptions, and the search field whose popup lists the pages that
    // match and steps through the hits in the page.
    class Topbar : public juce::Component,
                   public juce::Button::Listener,
                   public juce::Label::Listener,
                   public juce::TextEditor::Listener,
                   public MarkdownDatabaseHolder::DatabaseListener,
                   public juce::KeyListener
    {
    public:
        // The icons of the bar and the popup (twelve, stored as path data).
        class TopbarPaths : public PathFactory
        {
        public:
            juce::String getId() const override { return "Markdown Preview"; }
            juce::Path createPath (const juce::String& name) const override;

            // The names of the icons, in their order.
            static juce::StringArray getIconNames();
        };

        // The popup under the search field, owned by the preview: at most
        // 50 pages (heaviest first) or the one page a "/" path names, 200 ms
        // after the last change of the text, and the find-in-page bar.
        class SearchResults : public juce::Component,
                              public juce::Timer,
                              public juce::Button::Listener
        {
        public:
            // One page of the list: its first keyword as title beside its
            // description.
            class ItemComponent : public juce::Component
            {
            public:
                ItemComponent (const MarkdownDataBase::Item& entry, const MarkdownStyleData& styleData);
                ~ItemComponent() override;

                // The description's height at the width (computed once).
                int calculateHeight (int width);

                void paint (juce::Graphics& g) override;
                void mouseEnter (const juce::MouseEvent& e) override;
                void mouseExit (const juce::MouseEvent& e) override;
                void mouseDown (const juce::MouseEvent& e) override;
                void mouseUp (const juce::MouseEvent& e) override;

                // Shows the page; the popup goes after the call returned.
                void openItem();

                bool hovered = false, pressed = false;
                juce::Rectangle<int> titleArea;
                const MarkdownStyleData* style = nullptr;
                MarkdownRenderer descriptionRenderer;
                int cachedHeight = 0;
                const MarkdownDataBase::Item item;

            private:
                static juce::Font getTitleFont();

                JUCE_DECLARE_WEAK_REFERENCEABLE (ItemComponent)
            };

            explicit SearchResults (Topbar& bar);
            ~SearchResults() override;

            // Stores the text and runs the search 200 ms later.
            void setSearchText (const juce::String& text);

            void timerCallback() override;
            void rebuildResults();

            // Down and up step through the results (drawn as hovering),
            // keeping the selected one in view. Without a selection either
            // selects the first; down at the last wraps to the first; up at
            // the first clears the selection.
            void moveSelection (bool down);
            void openSelected();
            void updatePageMatchLabel();

            // The find-in-page bar: next and previous hit (both wrap; from
            // before the first hit next gives the first, previous the last),
            // marked on the page and scrolled to; the list folds away.
            void buttonClicked (juce::Button* b) override;
            void paint (juce::Graphics& g) override;
            void resized() override;

            static constexpr int maxResults = 50;

            juce::String searchText;
            juce::Array<ItemComponent*> items;
            juce::OwnedArray<ItemComponent> exactMatches;
            juce::Component listContent;
            juce::Viewport viewport;
            juce::DropShadower shadow { juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 10, {}) };
            TopbarPaths iconFactory;
            VantorShapeButton nextMatchButton { "Forward", this, iconFactory };
            VantorShapeButton previousMatchButton { "Back", this, iconFactory };
            juce::Label pageMatchLabel;
            int pageMatchIndex = -1;
            int selectedIndex = 0;
            juce::WeakReference<ItemComponent> selectedItem;
            juce::Array<juce::Rectangle<float>> pageMatches;
            Topbar& topbar;

        private:
            void addResult (const MarkdownDataBase::Item& item);

            MarkdownPreview& preview;
        };

        explicit Topbar (MarkdownPreview& parent);
        ~Topbar() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

        void buttonClicked (juce::Button* b) override;
        void labelTextChanged (juce::Label* label) override;
        void editorShown (juce::Label* label, juce::TextEditor& editor) override;
        void editorHidden (juce::Label* label, juce::TextEditor& editor) override;
        void textEditorTextChanged (juce::TextEditor& editor) override;
        void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

        // The search field's editor keys.
        bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
        using juce::Component::keyPressed;

        // Opens the popup unless the preview has one.
        void openSearchResults();

        void databaseRebuilt() override;

        // The font of the field and the popup's label: the style's at its size.
        juce::Font getStyleFont() const;

        MarkdownDataBase* database = nullptr;
        MarkdownPreview& preview;
        TopbarPaths iconFactory;
        VantorShapeButton tocButton { "TOC", this, iconFactory };
        VantorShapeButton homeButton { "Home", this, iconFactory };
        VantorShapeButton backButton { "Back", this, iconFactory };
        VantorShapeButton forwardButton { "Forward", this, iconFactory };
        VantorShapeButton nightButton { "Sun", this, iconFactory, "Night" };
        VantorShapeButton selectButton { "Select", this, iconFactory, "Drag" };
        VantorShapeButton rebuildButton { "Rebuild", this, iconFactory };
        VantorShapeButton editButton { "Edit", this, iconFactory, "Lock" };
        juce::Label searchField;
        juce::Path searchIcon;

    private:
        std::array<VantorShapeButton*, 8> getButtons();
        void applyButtonColours();
    };

    explicit MarkdownPreview (MarkdownDatabaseHolder& holder);
    ~MarkdownPreview() override;

    // The page shows the text (setNewText of the internal component).
    void setNewText (const juce::String& text, bool scrollToTop);

    // Follows the link on the page (one step of the history).
    bool gotoLink (const MarkdownLink& link);
    bool navigate (bool back);
    bool canNavigate (bool back) const;

    // True: dragging selects text (the viewport stops scrolling on drag).
    void setSelectMode (bool shouldSelect);
    bool isSelectMode() const noexcept { return internalComponent.isSelectMode(); }

    void setZoomFactor (float newZoom) { internalComponent.setZoomFactor (newZoom); }
    float getZoomFactor() const noexcept { return internalComponent.getZoomFactor(); }

    // The page's style: stored and handed to the renderer (which parses).
    void setStyleData (const MarkdownStyleData& newStyle);
    const MarkdownStyleData& getStyleData() const noexcept { return internalComponent.styleData; }

    // Editing hooks: the plain preview edits nothing (a subclass does).
    virtual void editCurrentPage (const MarkdownLink& link, bool showExactContent);
    virtual void rebuild();
    virtual void enableEditing (bool shouldBeEnabled);
    bool isEditingEnabled() const noexcept { return editingEnabled; }

    // Menu entries for a link: "Copy link" and, with editing enabled, the
    // editing tools; and what a chosen entry does (false: not handled).
    // "Show file" reveals the link's folder or page only when it lies in
    // the documentation root, the file system's links followed.
    void addEditingMenuItems (juce::PopupMenu& m) const;
    bool performPopupMenuForEditingIcons (int result, const MarkdownLink& link);

    // The page menu's chosen entry for the link: 1 back, 2 forward, else
    // performPopupMenuForEditingIcons.
    void handlePageMenuResult (int result, const MarkdownLink& link);

    // The menu of addEditingMenuItems for the link, shown and applied (a
    // contents entry or a search result asks for it).
    void showLinkMenu (const MarkdownLink& link);

    // Contents-tree width: -1 follows the tree, else fixed.
    void setFixedTocWidth (int width) noexcept { toc.fixedWidth = width; }
    int getFixedTocWidth() const noexcept { return toc.fixedWidth; }

    MarkdownRenderer& getRenderer() noexcept { return renderer; }
    InternalComponent& getInternalComponent() noexcept { return internalComponent; }
    CustomViewport& getViewport() noexcept { return viewport; }
    const juce::File& getRootDirectory() const noexcept { return rootDirectory; }
    MarkdownDatabaseTreeview& getContentsTree() noexcept { return toc; }
    Topbar& getTopbar() noexcept { return topbar; }

    // The open search popup, null when none is open.
    Topbar::SearchResults* getSearchResults() const noexcept { return currentSearchResults.get(); }

    // The holder while it lives, else null (getHolder needs it alive).
    MarkdownDatabaseHolder* getLiveHolder() const noexcept { return holderReference.get(); }

    // Hooks of the contents tree and the top bar.
    void showAnchorInContents (const juce::String& anchor);
    void showLinkInContents (const MarkdownLink& link);
    void closeSearchResults();
    void openSearchField();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // The mouse's back and forward buttons over the preview or its page.
    bool extraMouseButtonPressed (platform::ExtraMouseButtons::Button button, juce::Point<int> screenPosition) override;

    void databaseRebuilt() override;
    void resolversUpdated() override;

    // Which parts show (ViewOptionFlags); 0xff at first.
    int viewOptions = allViewOptions;

protected:
    bool editingEnabled = false;

private:
    friend class InternalComponent;
    friend class CustomViewport;

    // Clones of the preview's resolvers and providers into the renderer.
    void addResolversToRenderer();

    // Leaves the holder on destruction; empty once the holder is gone.
    juce::WeakReference<MarkdownDatabaseHolder> holderReference;

    platform::ExtraMouseButtons::Listening extraButtons;
    juce::LookAndFeel_V3 laf;
    MarkdownRenderer::LayoutCache layoutCache;
    MarkdownRenderer renderer;
    MarkdownDatabaseTreeview toc;
    CustomViewport viewport;
    InternalComponent internalComponent;
    Topbar topbar;
    juce::File rootDirectory;

    // The open search popup, if any (the top bar makes it).
    std::unique_ptr<Topbar::SearchResults> currentSearchResults;

    JUCE_DECLARE_NON_COPYABLE (MarkdownPreview)
};

} // namespace vantor
