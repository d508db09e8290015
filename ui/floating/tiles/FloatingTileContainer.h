#pragma once

// The panels that hold further tiles: how the layout tree branches.
//
// - FloatingTileContainer: the base of every container panel: the owned,
//   ordered tile list, adding, removing and moving tiles, the "Dynamic" and
//   "Content" properties (a container's tiles are written and read as the
//   "Content" array of tile objects), the swap source and the layout
//   refresh that cascades into nested containers.
// - ResizableFloatingTileContainer: tiles one after another along one axis
//   with fixed (absolute) and relative sizes, folded tiles of 16 pixels and
//   a draggable InternalResizer between neighbours; an add button in its
//   title bar while dynamic.
// - HorizontalTile ("HorizontalTile"): tiles stacked top to bottom.
// - VerticalTile ("VerticalTile"): tiles placed left to right.
//
// Threads: message thread only.

#include "ui/floating/tiles/FloatingTile.h"

#include <memory>
#include <vector>

namespace vantor
{

class FloatingTileContainer : public FloatingTileContent
{
public:
    enum ContainerPropertyIds
    {
        Dynamic = FloatingTileContent::numPropertyIds,
        Content,
        numContainerPropertyIds
    };

    explicit FloatingTileContainer (FloatingTile* parent);

    // Deletes the tiles without telling the (already destroyed) subclass;
    // subclasses call clear themselves while they still exist.
    ~FloatingTileContainer() override;

    juce::var toDynamicObject() const override;

    // At most this many tiles are read from one "Content" array; further
    // elements are left out.
    static constexpr int maxTilesRead = 256;

    // The base properties and "Dynamic"; then every tile is removed and one
    // tile is created per element of "Content" (none when it is no array).
    // The siblings are told and the root layout is refreshed once, after the
    // last tile.
    void fromDynamicObject (const juce::var& object) override;

    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numContainerPropertyIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    bool wantsTitleBar() const override { return false; }

    int getNumComponents() const noexcept { return (int) tiles.size(); }

    // None outside the list.
    FloatingTile* getComponent (int index) const;

    // -1 for a tile not in the list.
    int indexOf (const FloatingTile* tile) const;

    // Tiles whose "Visible" is set; of those, the unfolded ones of relative
    // size.
    int getNumVisibleComponents() const;
    int getNumVisibleAndResizableComponents() const;

    bool isDynamic() const noexcept { return dynamic; }
    void setIsDynamic (bool shouldBeDynamic) { dynamic = shouldBeDynamic; }

    // Appends the tile (its parent container must be this one), tells the
    // subclass and refreshes the root layout.
    void addFloatingTile (std::unique_ptr<FloatingTile> tile);

    // Takes the tile out, tells the subclass, refreshes the root layout and
    // deletes it. A tile not in the list changes nothing.
    void removeFloatingTile (FloatingTile* tile);

    // Removes the last tile until none is left.
    void clear();

    // Moves the tile at `from` to `to` (appended when `to` lies past the
    // end); nothing is deleted. Indexes outside the list change nothing.
    virtual void moveContent (int from, int to);

    // Calls siblingsChanged on every tile's panel.
    void notifySiblingChange();

    // The tile chosen as swap source while swapping is on (none otherwise).
    void setSwapSource (bool on, FloatingTile* source);
    FloatingTile* getSwapSource() const;

    // Where the tiles lie, in the container's coordinates.
    virtual juce::Rectangle<int> getContainerBounds() const = 0;

    // The base refreshes the layout of the containers held by its tiles
    // (each of which cascades further down).
    virtual void refreshLayout();

    virtual void componentAdded (FloatingTile* tile) = 0;
    virtual void componentRemoved (FloatingTile* tile) = 0;

    // While "Content" is read: tiles are only taken in; the siblings are
    // told and the layout is refreshed once the whole array is read.
    bool isReadingContent() const noexcept { return readingContent; }

private:
    void refreshRootLayout();

    bool dynamic = true;
    bool readingContent = false;
    juce::Component::SafePointer<juce::Component> swapSource;
    std::vector<std::unique_ptr<FloatingTile>> tiles;
};

class ResizableFloatingTileContainer : public FloatingTileContainer,
                                       public juce::Component,
                                       private juce::Button::Listener
{
public:
    // The gap between two tiles, which the resizer fills.
    static constexpr int resizerThickness = 4;

    // The length of a folded tile and the least length of a shown one.
    static constexpr int minimumTileLength = 16;

    class InternalResizer : public juce::Component
    {
    public:
        InternalResizer (ResizableFloatingTileContainer& parent, int index);

        // Whether a drag changes the sizes: there is a relative tile before
        // it, and the tile right before it is neither folded nor absolute.
        bool isDraggable() const noexcept { return draggable; }

        // Whether relative tiles lie on both sides.
        bool hasNeighbours() const noexcept { return ! prevTiles.empty() && ! nextTiles.empty(); }

        bool isDragging() const noexcept { return dragging; }

        // The drag along the container's axis, by a distance in pixels from
        // a press at the given position (container coordinates).
        void startDrag (int positionAlongAxis);
        void dragTo (int distanceAlongAxis);
        void endDrag();

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        ResizableFloatingTileContainer& parent;
        int index;
        std::vector<juce::Component::SafePointer<FloatingTile>> prevTiles, nextTiles;
        std::vector<double> prevSizes, nextSizes;
        double prevShare = 0.0, nextShare = 0.0, total = 0.0;
        int downPosition = 0;
        bool dragging = false;
        bool draggable = false;
        juce::Path icon;
    };

    ResizableFloatingTileContainer (FloatingTile* parent, bool isVerticalTile);
    ~ResizableFloatingTileContainer() override;

    // True for the container that stacks its tiles (HorizontalTile).
    virtual bool isVertical() const noexcept { return vertical; }

    juce::String getTitle() const override { return getCustomTitle(); }

    // Below a shown title bar of 20 pixels (its height at least 0), else
    // the whole container.
    juce::Rectangle<int> getContainerBounds() const override;

    void refreshLayout() override;
    void componentAdded (FloatingTile* tile) override;
    void componentRemoved (FloatingTile* tile) override;

    // The next layout moves the tiles through the animator.
    void setAnimateNextLayout() noexcept { animateNextLayout = true; }

    int getNumResizers() const noexcept { return (int) resizers.size(); }
    InternalResizer* getResizer (int index) const;
    juce::Button& getAddButton() noexcept { return *addButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    // The tiles (and resizers) placed into the content bounds.
    void performLayout();

private:
    void buttonClicked (juce::Button* b) override;
    void rebuildResizers();
    void place (juce::Component& c, juce::Rectangle<int> area, int position, int length, bool animate);

    const bool vertical;
    bool animateNextLayout = false;
    bool beingDeleted = false;
    std::vector<std::unique_ptr<InternalResizer>> resizers;
    std::unique_ptr<juce::ShapeButton> addButton;
    juce::DropShadowEffect addButtonShadow;
};

class HorizontalTile : public ResizableFloatingTileContainer
{
public:
    explicit HorizontalTile (FloatingTile* parent) : ResizableFloatingTileContainer (parent, true) {}
    juce::Identifier getTypeId() const override { return "HorizontalTile"; }
};

class VerticalTile : public ResizableFloatingTileContainer
{
public:
    explicit VerticalTile (FloatingTile* parent) : ResizableFloatingTileContainer (parent, false) {}
    juce::Identifier getTypeId() const override { return "VerticalTile"; }
};

} // namespace vantor
