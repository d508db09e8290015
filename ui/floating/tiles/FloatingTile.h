#pragma once

// FloatingTile: one node of the editor's layout tree. A tile shows exactly
// one panel (FloatingTileContent) and draws the frame around it: an optional
// 18-pixel title bar with the fold button on the left and the close, move
// and absolute-size buttons on the right, and the overlays of the layout
// mode. The root tile also keeps the layout's popups (FloatingTilePopup):
// at most one current popup, attached to the component that opened it, and
// any number of detached ones. Its layout data (size, fold state, visibility, id, key presses) is
// one JSON object that the panel writes under "LayoutData", so a whole
// layout is one nested JSON object.
//
// Threads: message thread only.

#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor
{

class FloatingTilePopup;

class FloatingTile : public juce::Component
{
public:
    // The look of the tiles' menus and popups: section headers on a faint
    // strip, items 26 pixels high and 52 wider than their text.
    class TilePopupLookAndFeel : public PopupLookAndFeel
    {
    public:
        void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                         const juce::String& sectionName) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;
    };

    // The tile's layout properties over one JSON object held by reference:
    // getters fall back to the defaults, setters always write.
    class LayoutData : public ObjectWithDefaultProperties
    {
    public:
        enum LayoutDataIds
        {
            ID = 0,
            Size,
            Folded,
            Visible,
            ForceFoldButton,
            ForceShowTitle,
            MinSize,
            FocusKeyPress,
            FoldKeyPress,
            numLayoutDataIds
        };

        LayoutData();
        ~LayoutData() override;

        // The held object itself.
        juce::var toDynamicObject() const override;

        // Holds the object; a value that is no object gives a fresh object
        // with every default, so the tile always has one to write into.
        void fromDynamicObject (const juce::var& object) override;

        juce::var getDefaultProperty (int index) const override;
        int getNumDefaultableProperties() const override { return numLayoutDataIds; }
        juce::Identifier getDefaultablePropertyId (int index) const override;

        // A fresh object with all nine keys at their defaults.
        void reset();

        juce::var getProperty (int index) const;
        void setProperty (int index, const juce::var& value);

        // "anonymous" for an empty or absent id.
        juce::String getID() const;
        double getCurrentSize() const;
        int getFoldState() const;
        bool isFolded() const { return getFoldState() > 0; }
        bool canBeFolded() const { return getFoldState() >= 0; }
        bool isVisible() const;
        bool mustShowFoldButton() const;
        int getForceTitleState() const;
        int getMinSize() const;

        void setFoldState (int state) { setProperty (Folded, state); }
        void setCurrentSize (double size) { setProperty (Size, size); }
        void setVisible (bool visible) { setProperty (Visible, visible); }

    private:
        juce::var layoutDataObject;
    };

    enum ParentType
    {
        Root = 0,
        Vertical,   // tiles side by side
        Horizontal, // tiles stacked
        Tabs,
        Other
    };

    static constexpr int titleBarHeight = 18;

    FloatingTile (MainController* mc, FloatingTileContainer* parent, const juce::var& data = {});
    ~FloatingTile() override;

    // The panel from a layout object; void gives an Empty panel.
    void setContent (const juce::var& data);

    // The given panel, which must be a component.
    void setContent (std::unique_ptr<FloatingTileContent> panel);

    // A new panel of a registered type (entry 0 for another id), reading
    // nothing.
    void setNewContent (const juce::Identifier& typeId);

    // Lays out the root tile's container again (nothing when the root holds
    // no container).
    void refreshRootLayout();

    FloatingTileContent* getCurrentFloatingPanel() const noexcept { return content.get(); }
    juce::Component* getContentComponent() const;

    MainController* getMainController() const noexcept { return mainController; }
    FloatingTileContainer* getParentContainer() const noexcept { return parentContainer; }
    FloatingTile* getRootFloatingTile();
    bool isRootTile() const noexcept { return parentContainer == nullptr; }
    int getParentType() const;

    LayoutData& getLayoutData() noexcept { return layoutData; }
    const LayoutData& getLayoutData() const noexcept { return layoutData; }
    const FloatingTileContent::Factory& getPanelFactory() const noexcept { return panelFactory; }
    juce::String getTileID() const { return layoutData.getID(); }

    bool hasChildren() const;

    // The tiles of a container content (none for another panel).
    int getNumChildTiles() const;
    FloatingTile* getChildTile (int index) const;
    bool isEmpty() const;
    FloatingTileContainer* getContentAsContainer() const;

    // Folded: nothing; under a shown title bar the area below it; else all.
    juce::Rectangle<int> getContentBounds() const;

    bool isTitleBarDisplayed() const;
    bool isFoldButtonShown() const;
    bool isCloseButtonShown() const;
    bool isMoveButtonShown() const;
    bool isResizeButtonShown() const;

    // The layout mode is kept on the root tile; another tile is in it when
    // it is editable and the root is. Setting it refreshes the click
    // routing, buttons and veil of the tile and of every tile below it.
    void setLayoutModeEnabled (bool shouldBeEnabled);
    bool isLayoutModeEnabled() const;
    bool canBeEdited() const;

    void setLocked (bool shouldBeLocked) { locked = shouldBeLocked; }
    bool isLocked() const noexcept { return locked; }
    void setCloseTogglesVisibility (bool shouldToggle) { closeTogglesVisibility = shouldToggle; }

    // The title text's edges, set by resized.
    int getLeftTitleEdge() const noexcept { return leftTitleEdge; }
    int getRightTitleEdge() const noexcept { return rightTitleEdge; }

    // Where resized puts the shown buttons of the right side (close, move,
    // resize from the right), each 18 pixels further left; a hidden button
    // gets an empty rectangle. Returns the right edge of the title text.
    struct ButtonPlaces
    {
        juce::Rectangle<int> close, move, resize;
        int titleRightEdge = 0;
    };
    static ButtonPlaces placeTitleButtons (int width, bool close, bool move, bool resize);

    // A component laid over the content area (below a shown title bar;
    // nothing while folded), owned by the tile.
    void setOverlayComponent (std::unique_ptr<juce::Component> overlay);
    juce::Component* getOverlayComponent() const noexcept { return overlayComponent.get(); }

    // The icon a folded tile shows in place of its panel type's (-1: none).
    void setIconOverride (int menuNumber) { iconOverride = menuNumber; repaint(); }

    // The menu number of the icon a folded tile shows: the override, a
    // container's first tile's, or the panel type's.
    int getIconMenuNumber() const;

    // Every panel of kind T below the start tile, the start tile's own panel
    // excluded, depth first in the order of each container's tiles, handed
    // out one at a time.
    template <class T>
    class Iterator
    {
    public:
        explicit Iterator (const FloatingTile* start)
        {
            if (start != nullptr)
                collect (*start);
        }

        T* getNextPanel()
        {
            return next < panels.size() ? panels[next++] : nullptr;
        }

    private:
        void collect (const FloatingTile& tile)
        {
            for (int i = 0; i < tile.getNumChildTiles(); ++i)
            {
                if (auto* child = tile.getChildTile (i))
                {
                    if (auto* panel = dynamic_cast<T*> (child->getCurrentFloatingPanel()))
                        panels.push_back (panel);

                    collect (*child);
                }
            }
        }

        std::vector<T*> panels;
        size_t next = 0;
    };

    // Visits the start tile's panel and then every panel below it, depth
    // first, when it is a T; stops at the first visit that returns true.
    template <class T>
    static bool forEach (const FloatingTile* start, const std::function<bool (T*)>& visit)
    {
        if (start == nullptr)
            return false;

        if (auto* panel = dynamic_cast<T*> (start->getCurrentFloatingPanel()); panel != nullptr && visit (panel))
            return true;

        for (int i = 0; i < start->getNumChildTiles(); ++i)
            if (forEach<T> (start->getChildTile (i), visit))
                return true;

        return false;
    }

    // Shows the component in the root tile's popup, attached to a point of
    // another component (in its coordinates): the current popup fades out
    // and is deleted, a new one takes its place and fades in. Without a
    // component the current popup fades out and is deleted. When the
    // attached component lies inside a popup, the component opens in a
    // call-out box instead and that popup is returned. Returns the popup
    // that shows the component (none after closing).
    FloatingTilePopup* showComponentInRootPopup (std::unique_ptr<juce::Component> component,
                                                 juce::Component* attachedComponent, juce::Point<int> point);

    // The one owner of the root's popup: a component and its open flag.
    // Releasing the owner sets the flag to false and repaints the owner (a
    // component gone by then is not touched); the owner is then none. Both
    // act on the root tile. The owner is released as well whenever the
    // root's popup is closed or replaced, so register it after showing.
    void setPopupOwner (juce::Component* owner, bool* openFlag);
    void releasePopupOwner();
    juce::Component* getPopupOwner();

    // The root's current popup, or none.
    FloatingTilePopup* getCurrentFloatingTilePopup() const;
    bool isRootPopupShown() const;

    // The root's current popup becomes a detached one; a detached one
    // becomes the current popup again and the one current until then is
    // deleted. Another popup changes nothing.
    void removePopup (FloatingTilePopup* popup);

    // The root's current popup closes (as showComponentInRootPopup without
    // a component); a detached one leaves the list and is deleted; another
    // popup is left alone.
    void closePopup (FloatingTilePopup* popup);

    int getNumDetachedPopups() const;
    FloatingTilePopup* getDetachedPopup (int index) const;

    TilePopupLookAndFeel& getTilePopupLookAndFeel() noexcept { return popupLookAndFeel; }

    // The component in a new resizable viewport as high at most as this
    // tile's outermost parent, unless a resizable corner lies somewhere
    // inside it: then the component itself.
    std::unique_ptr<juce::Component> wrapInResizableViewport (std::unique_ptr<juce::Component> component,
                                                              bool startMaximised);

    // Layout editing -----------------------------------------------------------
    // The title-bar buttons, the move button's menu, swapping presses and
    // the root's keys lead here; panels may call them directly.

    // Folds or unfolds the tile (see the header of FloatingTile.cpp's layout
    // editing for the rules); the tile that changed last, or none when
    // nothing changed. The root tile, which has no container, never folds.
    FloatingTile* toggleFold();

    // Only when the tile can be folded; refreshes the fold icon.
    void setFolded (bool shouldBeFolded);

    // "Folded" -1, then laid out.
    void setCanBeFolded (bool shouldBeFoldable);

    // Inside a resizable container only: a relative tile takes its current
    // length as an absolute size; an absolute one becomes relative to the
    // container's content length (nothing while that length is 0).
    void toggleAbsoluteSize();

    // Exchanges the panels of two tiles; each tile keeps its layout data.
    // A tile and one of its ancestors are not swapped: an "Error" message
    // window says so. False when nothing was swapped.
    static bool swapContent (FloatingTile* source, FloatingTile* target);

    // Swapping mode on this tile and every tile below it, with the source
    // the next press on an editable tile swaps with.
    void setSwappingModeEnabled (bool on, FloatingTile* source);
    bool isSwappingModeEnabled() const noexcept { return swappingMode; }
    FloatingTile* getSwapSource() const { return swapSource.getComponent(); }

    // For a container content: the content rebuilt as "HorizontalTile",
    // "VerticalTile" or "Tabs" (its tiles in reverse order, each at the
    // relative size -0.5).
    void changeContainerType (const juce::Identifier& newContainerType);

    // The content from a JSON text read through the checked reader; false
    // (and no change) for a text that is no JSON object.
    bool loadFromJSON (const juce::String& text);

    // The panel's layout object, pretty-printed with up to 8 decimals.
    juce::String exportAsJSON() const;

    // A JSON editor of the panel, 300 x 400, in the root popup attached to
    // the centre of the move button. In a root too small for that popup the
    // editor is as large as the root leaves room for (not below 50 x 48: the
    // bottom row and a line), so its "Apply" row stays inside the root.
    FloatingTilePopup* editJSON();
    static constexpr int editorMinimumWidth = 50, editorMinimumHeight = 48;

    // A fresh layout object, then the icons, click routing, the root
    // layout, the parent container and the tile refreshed.
    void resetLayoutData();

    // What the close button does.
    void closeTile();

    // The move button's menu and what its entries do.
    enum MoveMenuItems
    {
        SwapPosition = 1,
        EditJSON = 2,
        HorizontalTileItem = 5,
        VerticalTileItem = 6,
        TabsItem = 7
    };

    juce::PopupMenu createMoveMenu();
    void performMoveMenuAction (int menuItem);
    void showMoveMenu();

    // After a panel read a layout object (the JSON editor): the root
    // layout, the icons and the click routing refreshed.
    void refreshAfterPanelRead();

    // Key presses are equal when key code and modifiers are, and the text
    // characters are or either is 0; key codes below 256 compare
    // case-insensitively.
    static bool keyPressesMatch (const juce::KeyPress& a, const juce::KeyPress& b);

    // The root tile's key handling: the first showing tile, root first and
    // then depth first, whose tab container cycles, whose panel takes the
    // focus or which folds on this key. Other tiles handle no key.
    bool keyPressed (const juce::KeyPress& key) override;

    juce::Button& getCloseButton() noexcept { return *closeButton; }
    juce::Button& getMoveButton() noexcept { return *moveButton; }
    juce::Button& getResizeButton() noexcept { return *resizeButton; }
    juce::Button& getFoldButton() noexcept { return *foldButton; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    class FoldButton;
    class MoveButton;
    class ResizeButton;
    class CloseButton;

    // The title-bar buttons' clicks.
    void tileButtonClicked (juce::Button* b);

private:
    void takeContent (std::unique_ptr<FloatingTileContent> panel);
    std::unique_ptr<FloatingTileContent> releaseContent();
    void retireContent (std::unique_ptr<FloatingTileContent> panel);
    bool handleKeyPressOnThisTile (const juce::KeyPress& key);
    FloatingTile* getHolderOfParentContainer() const;
    void afterContentChange();
    void refreshButtonTooltips();
    void refreshMouseClickTarget();
    void refreshFoldButtonIcon();
    void refreshResizeButtonIcon();
    void applyFixedSize();
    void refreshParentContainer();
    void refreshForLayoutMode();

    static void fadeOut (juce::Component& c, int milliseconds = 150);

    MainController* mainController = nullptr;
    FloatingTileContainer* parentContainer = nullptr;
    LayoutData layoutData;
    TilePopupLookAndFeel popupLookAndFeel;
    std::unique_ptr<FloatingTilePopup> currentPopup;
    juce::Component::SafePointer<juce::Component> popupOwner;
    bool* popupOwnerFlag = nullptr;
    std::vector<std::unique_ptr<FloatingTilePopup>> detachedPopups;
    std::unique_ptr<juce::ShapeButton> closeButton, moveButton, foldButton, resizeButton;
    std::unique_ptr<FloatingTileContent> content;

    // Panels that closeTile took out of the layout, deleted when the message
    // loop next runs (or with the tile).
    std::vector<std::unique_ptr<FloatingTileContent>> retiredContents;
    std::unique_ptr<juce::Component> overlayComponent;
    FloatingTileContent::Factory panelFactory;
    int iconOverride = -1;

    bool contentClicksSelf = true;
    bool contentClicksChildren = true;
    bool locked = false;
    bool closeTogglesVisibility = false;
    bool swappingMode = false;
    juce::Component::SafePointer<FloatingTile> swapSource;
    bool closeHover = false;
    bool layoutMode = false;
    int leftTitleEdge = 0;
    int rightTitleEdge = 0;

    friend class CloseButton;
};

// The panel a tile shows when nothing else is set: a faint random tint and an
// invitation to create a panel; its presses go to the tile.
class EmptyComponent : public juce::Component,
                       public FloatingTileContent,
                       public juce::SettableTooltipClient
{
public:
    explicit EmptyComponent (FloatingTile* parent);

    juce::Identifier getTypeId() const override { return "Empty"; }

    juce::Colour getTint() const noexcept { return tint; }

    // The tint of a random number: red, green and blue from bits 16 to 23,
    // 8 to 15 and 0 to 7, alpha 0x1a.
    static juce::Colour tintFromBits (juce::uint32 bits);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    juce::Colour tint;
};

// Fills the tile's content area with its background colour and lets every
// click through.
class SpacerPanel : public FloatingTileContent,
                    public juce::Component
{
public:
    explicit SpacerPanel (FloatingTile* parent);

    juce::Identifier getTypeId() const override { return "Spacer"; }
    bool wantsTitleBar() const override { return false; }

    void paint (juce::Graphics& g) override;
};

} // namespace vantor
