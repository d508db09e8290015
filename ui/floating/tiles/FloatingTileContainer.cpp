/*
 * Keeps an ordered list of owned tiles, saves and restores it, and lays the tiles out along one
 * axis with draggable gaps between them. A change to the list goes through the base class, which
 * tells the subclass through componentAdded or componentRemoved and then refreshes the layout from
 * the root tile down. The resizable subclass answers a refresh by rebuilding its resizers and
 * calling resized, which leads to performLayout. A drag on a resizer rewrites the relative sizes
 * in the tiles' layout data and calls performLayout directly. The flags readingContent and
 * beingDeleted hold layout work back while the list is being filled or torn down.
 */
#include "ui/floating/tiles/FloatingTileContainer.h"

#include "core/compression/ValueTreeReader.h"

#include <cmath>

namespace vantor
{

namespace
{
    const juce::Identifier dynamicId ("Dynamic");
    const juce::Identifier contentId ("Content");

    // The size a tile is laid out with: relative sizes are negative (0
    // counts as relative, with no weight).
    bool isAbsolute (const FloatingTile& tile)
    {
        return tile.getLayoutData().getCurrentSize() > 0.0;
    }

    bool isFolded (const FloatingTile& tile)
    {
        return tile.getLayoutData().isFolded();
    }

    // Falls back to a plus drawn as two crossed bars inside the unit square when the factory has
    // no path for the index, so the add button gets a shape either way.
    juce::Path addIcon (bool vertical)
    {
        auto p = FloatingTileContent::Factory::getIconPath (vertical ? 5 : 6);
        juce::Path plus;
        plus.addRectangle (0.45f, 0.1f, 0.1f, 0.8f);
        plus.addRectangle (0.1f, 0.45f, 0.8f, 0.1f);

        if (p.isEmpty())
            return plus;

        return p;
    }
}

//==============================================================================

FloatingTileContainer::FloatingTileContainer (FloatingTile* parent)
    : FloatingTileContent (parent)
{
}

// The tiles are dropped directly here because removeFloatingTile calls componentRemoved, which is
// pure virtual and has no subclass left to run it at this point.
FloatingTileContainer::~FloatingTileContainer()
{
    tiles.clear();
}

// Answers for the two ids this class adds and hands the rest to the base. Dynamic starts where the
// base ids end, so the ranges do not overlap; getDefaultablePropertyId must cover the same ids.
juce::var FloatingTileContainer::getDefaultProperty (int index) const
{
    switch (index)
    {
        case Dynamic: return true;
        case Content: return juce::var (juce::Array<juce::var>());
        default:      return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::Identifier FloatingTileContainer::getDefaultablePropertyId (int index) const
{
    switch (index)
    {
        case Dynamic: return dynamicId;
        case Content: return contentId;
        default:      return FloatingTileContent::getDefaultablePropertyId (index);
    }
}

juce::var FloatingTileContainer::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();

    storePropertyInObject (object, Dynamic, dynamic);

    juce::Array<juce::var> content;

    // The array follows the order of the tile list, which is how the order survives saving. A tile
    // without a current panel adds no element, so the array can be shorter than the list.
    for (const auto& tile : tiles)
        if (auto* panel = tile->getCurrentFloatingPanel())
            content.add (panel->toDynamicObject());

    storePropertyInObject (object, Content, juce::var (content));
    return object;
}

void FloatingTileContainer::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    dynamic = ValueTreeReader::toInt (getPropertyFromObject (object, Dynamic), 0, 1, 1) != 0;

    // The old tiles go before the flag below is set, so their removal still runs the normal
    // callbacks. This happens even if the new content turns out to be no array, which leaves the
    // container empty.
    clear();

    const auto content = getPropertyFromObject (object, Content);

    if (auto* list = content.getArray())
    {
        // A copy: reading a tile may not change the array under the walk.
        const auto elements = *list;
        auto* owner = getOwnerTile();
        const auto n = juce::jmin (elements.size(), maxTilesRead);

        // One layout pass for the whole array, not one per tile (which grows
        // with the cube of the tile count).
        readingContent = true;

        for (int i = 0; i < n; ++i)
            addFloatingTile (std::make_unique<FloatingTile> (owner != nullptr ? owner->getMainController() : nullptr, this,
                                                             elements.getReference (i)));

        // The flag has to drop before the two calls below: the resizable subclass returns from
        // refreshLayout at once while it is set, and the tiles just read would stay unplaced.
        readingContent = false;
    }

    notifySiblingChange();
    refreshRootLayout();
}

// Starts at the root rather than at this container because a change here can matter to the
// containers around it. Does nothing without an owner tile or when the root's content is no
// container.
void FloatingTileContainer::refreshRootLayout()
{
    if (auto* owner = getOwnerTile())
        if (auto* rootContainer = owner->getRootFloatingTile()->getContentAsContainer())
            rootContainer->refreshLayout();
}

FloatingTile* FloatingTileContainer::getComponent (int index) const
{
    return juce::isPositiveAndBelow (index, getNumComponents()) ? tiles[(size_t) index].get() : nullptr;
}

int FloatingTileContainer::indexOf (const FloatingTile* tile) const
{
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].get() == tile)
            return (int) i;

    return -1;
}

int FloatingTileContainer::getNumVisibleComponents() const
{
    auto n = 0;

    for (const auto& t : tiles)
        if (t->getLayoutData().isVisible())
            ++n;

    return n;
}

int FloatingTileContainer::getNumVisibleAndResizableComponents() const
{
    auto n = 0;

    for (const auto& t : tiles)
        if (t->getLayoutData().isVisible() && ! isFolded (*t) && ! isAbsolute (*t))
            ++n;

    return n;
}

void FloatingTileContainer::addFloatingTile (std::unique_ptr<FloatingTile> tile)
{
    jassert (tile != nullptr && tile->getParentContainer() == this);

    // The raw pointer is kept because the move empties the parameter. The tile joins the list
    // before componentAdded runs, so the subclass already counts it when it builds resizers and
    // lays out.
    auto* t = tile.get();
    tiles.push_back (std::move (tile));
    componentAdded (t);

    if (! readingContent)
        refreshRootLayout();
}

void FloatingTileContainer::removeFloatingTile (FloatingTile* tile)
{
    const auto index = indexOf (tile);

    if (index < 0)
        return;

    // The tile leaves the list first, so the callback and the layout see the remaining tiles only,
    // but it stays alive in this local until both are done. That lets componentRemoved detach it
    // from its parent component before it is deleted.
    auto taken = std::move (tiles[(size_t) index]);
    tiles.erase (tiles.begin() + index);
    componentRemoved (taken.get());
    refreshRootLayout();

    taken.reset();
}

void FloatingTileContainer::clear()
{
    // Works from the back, so no remaining tile has to shift and the indexes of those still in the
    // list stay the same.
    for (auto n = getNumComponents(); n > 0; --n)
        removeFloatingTile (tiles.back().get());
}

void FloatingTileContainer::moveContent (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, getNumComponents()) || to < 0)
        return;

    // The target index counts in the list after the tile has been taken out. With A, B, C, D,
    // moving 0 to 2 gives B, C, A, D, and moving 0 to 3 finds three tiles left and appends, giving
    // B, C, D, A. No sibling is told and no layout runs here, so a caller that needs either must
    // start it.
    auto taken = std::move (tiles[(size_t) from]);
    tiles.erase (tiles.begin() + from);

    if (to >= (int) tiles.size())
        tiles.push_back (std::move (taken));
    else
        tiles.insert (tiles.begin() + to, std::move (taken));
}

void FloatingTileContainer::notifySiblingChange()
{
    for (const auto& t : tiles)
        if (auto* panel = t->getCurrentFloatingPanel())
            panel->siblingsChanged();
}

void FloatingTileContainer::setSwapSource (bool on, FloatingTile* source)
{
    // Held as a SafePointer, so the source reads as null once that tile is deleted, and no removal
    // code has to reset it.
    swapSource = on ? source : nullptr;
}

FloatingTile* FloatingTileContainer::getSwapSource() const
{
    return dynamic_cast<FloatingTile*> (swapSource.getComponent());
}

// Places none of this container's own tiles; a subclass does that in its override and calls this
// one to reach the nested containers.
void FloatingTileContainer::refreshLayout()
{
    for (const auto& t : tiles)
        if (auto* nested = t->getContentAsContainer())
            nested->refreshLayout();
}

//==============================================================================

ResizableFloatingTileContainer::ResizableFloatingTileContainer (FloatingTile* parent, bool isVerticalTile)
    : FloatingTileContainer (parent),
      vertical (isVerticalTile)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xff373737));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xff666666));

    addButton = std::make_unique<juce::ShapeButton> ("Add", juce::Colours::white.withAlpha ((juce::uint8) 0xb2),
                                                     juce::Colours::white, juce::Colours::white);
    addButton->setShape (addIcon (vertical), false, false, true);
    addButtonShadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 3, {}));
    addButton->setComponentEffect (&addButtonShadow);
    addButton->addListener (this);
    addAndMakeVisible (*addButton);

    // The container's bare area lets clicks through to what lies behind it, while its children,
    // meaning the tiles, resizers and add button, still receive theirs.
    setInterceptsMouseClicks (false, true);

    // A new container starts with one empty tile. The layout this triggers stops early in resized,
    // because the component has no parent yet during construction.
    addFloatingTile (std::make_unique<FloatingTile> (parent != nullptr ? parent->getMainController() : nullptr, this, juce::var()));
}

ResizableFloatingTileContainer::~ResizableFloatingTileContainer()
{
    // Set before clear so that each removal only detaches the tile: componentRemoved then skips
    // telling siblings, and refreshLayout returns without rebuilding anything. The clearing
    // happens here because componentRemoved can still be dispatched to this class.
    beingDeleted = true;
    clear();
    addButton->removeListener (this);
    // The button holds a plain pointer to addButtonShadow. That member is declared after the
    // button and would be destroyed before it, so the button is deleted here while the effect
    // still exists.
    addButton.reset();
    resizers.clear();
}

juce::Rectangle<int> ResizableFloatingTileContainer::getContainerBounds() const
{
    auto* tile = getParentShell();

    if (tile != nullptr && tile->isTitleBarDisplayed())
        return { 0, 20, getWidth(), juce::jmax (0, getHeight() - 20) };

    return getLocalBounds();
}

ResizableFloatingTileContainer::InternalResizer* ResizableFloatingTileContainer::getResizer (int index) const
{
    return juce::isPositiveAndBelow (index, getNumResizers()) ? resizers[(size_t) index].get() : nullptr;
}

void ResizableFloatingTileContainer::componentAdded (FloatingTile* tile)
{
    addAndMakeVisible (*tile);

    // (The layout below places it at once.)
    if (vertical)
        tile->setBounds (0, 0, 0, getHeight());
    else
        tile->setBounds (0, 0, getWidth(), 0);

    // The tile is already a child at this point; fromDynamicObject tells the siblings and
    // refreshes the layout once for the whole array.
    if (isReadingContent())
        return;

    notifySiblingChange();
    refreshLayout();
}

void ResizableFloatingTileContainer::componentRemoved (FloatingTile* tile)
{
    removeChildComponent (tile);

    if (beingDeleted)
        return;

    notifySiblingChange();
    refreshLayout();
}

void ResizableFloatingTileContainer::refreshLayout()
{
    if (beingDeleted || isReadingContent())
        return;

    FloatingTileContainer::refreshLayout();
    rebuildResizers();
    // Cleared only now because performLayout, reached through rebuildResizers, reads it. The
    // animation thus applies to one refresh.
    animateNextLayout = false;
}

void ResizableFloatingTileContainer::rebuildResizers()
{
    // Resizers sort the tiles into two sides when they are constructed, so they go stale when the
    // list changes or a tile is folded or switches between fixed and relative size. They are
    // therefore made anew: n tiles get n - 1 resizers, with resizer i between tiles i and i + 1.
    resizers.clear();

    for (int i = 1; i < getNumComponents(); ++i)
    {
        resizers.push_back (std::make_unique<InternalResizer> (*this, i - 1));
        addAndMakeVisible (*resizers.back());
    }

    for (auto& r : resizers)
        r->setVisible (r->hasNeighbours());

    // Called directly because the container's own size need not have changed, in which case JUCE
    // would not call it.
    resized();
}

void ResizableFloatingTileContainer::buttonClicked (juce::Button* b)
{
    if (b == addButton.get())
        addFloatingTile (std::make_unique<FloatingTile> (getMainController(), this, juce::var()));
}

void ResizableFloatingTileContainer::paint (juce::Graphics& g)
{
    g.setColour (getColour (ColourHolder::bgColour));
    g.fillRect (getContainerBounds());
}

void ResizableFloatingTileContainer::mouseDown (const juce::MouseEvent& e)
{
    if (auto* tile = getParentShell())
        tile->mouseDown (e.getEventRelativeTo (tile));
}

void ResizableFloatingTileContainer::resized()
{
    auto* tile = getParentShell();

    // Without a parent component, a shell and a current panel there is nothing to lay out against,
    // as during construction. A later resize or refresh does the work.
    if (getParentComponent() == nullptr || tile == nullptr || tile->getCurrentFloatingPanel() == nullptr)
        return;

    // The button sits in the 20 pixel title strip, moved right when the fold button takes the left
    // edge. It is brought to the front without taking focus, since tiles and resizers added later
    // would otherwise lie above it.
    addButton->setVisible (tile->isTitleBarDisplayed() && isDynamic());
    addButton->setBounds (tile->isFoldButtonShown() ? 18 : 1, 1, 30, 15);
    addButton->toFront (false);

    performLayout();
}

void ResizableFloatingTileContainer::place (juce::Component& c, juce::Rectangle<int> area, int position, int length, bool animate)
{
    const auto bounds = vertical ? juce::Rectangle<int> (area.getX(), position, area.getWidth(), length)
                                 : juce::Rectangle<int> (position, area.getY(), length, area.getHeight());

    if (animate)
        juce::Desktop::getInstance().getAnimator().animateComponent (&c, bounds, 1.0f, 150, false, 1.3, 0.0);
    else
        c.setBounds (bounds);
}

// Shares the axis in two passes. With four tiles in a length of 312, the three gaps take 12, a
// folded tile 16 and a fixed tile 84, which leaves 200; relative sizes -0.75 and -0.25 then get
// 150 and 50. Tile visibility is first reset from the layout data, since an earlier pass may have
// hidden a tile for lack of room.
void ResizableFloatingTileContainer::performLayout()
{
    const auto area = getContainerBounds();
    const auto start = vertical ? area.getY() : area.getX();
    auto available = vertical ? area.getHeight() : area.getWidth();
    const auto numTiles = getNumComponents();

    for (int i = 0; i < numTiles; ++i)
        getComponent (i)->setVisible (getComponent (i)->getLayoutData().isVisible());

    if (getNumVisibleComponents() == 1)
    {
        // A lone visible tile has no neighbour to trade space with. A relative one fills the whole
        // area whatever its weight, while a fixed one keeps its length, at least 16.
        for (auto& r : resizers)
            r->setVisible (false);

        for (int i = 0; i < numTiles; ++i)
        {
            auto* t = getComponent (i);

            if (! t->isVisible())
                continue;

            if (isAbsolute (*t))
                place (*t, area, start, juce::jmax (minimumTileLength, (int) t->getLayoutData().getCurrentSize()), false);
            else
                t->setBounds (area);
        }

        return;
    }

    // First pass: the space the fixed lengths and gaps take, and the weight
    // of the relative tiles.
    auto weightSum = 0.0;

    for (int i = 0; i < numTiles; ++i)
    {
        auto* t = getComponent (i);

        if (! t->isVisible())
            continue;

        if (i < numTiles - 1)
            available -= resizerThickness;

        // Folding is tested before the size kind, here and in the second pass, so a folded tile
        // takes 16 pixels even if it has a fixed size. Both passes must use the same order or the
        // shares would not fit the space.
        if (isFolded (*t))
            available -= minimumTileLength;
        else if (isAbsolute (*t))
            available -= (int) t->getLayoutData().getCurrentSize();
        else
            weightSum += std::abs (t->getLayoutData().getCurrentSize());
    }

    // Second pass: the tiles and the resizers before them in order.
    auto position = start;

    for (int i = 0; i < numTiles; ++i)
    {
        auto* t = getComponent (i);
        const auto visible = t->getLayoutData().isVisible();

        if (i > 0)
        {
            if (auto* r = getResizer (i - 1))
            {
                place (*r, area, position, resizerThickness, false);
                r->setVisible (visible && r->hasNeighbours());
            }

            if (visible)
                position += resizerThickness;
        }

        if (! visible)
            continue;

        const auto animate = animateNextLayout;
        const auto minSize = t->getLayoutData().getMinSize();

        if (isFolded (*t))
        {
            place (*t, area, position, minimumTileLength, animate);
            position += minimumTileLength;
        }
        else if (isAbsolute (*t))
        {
            const auto size = (int) t->getLayoutData().getCurrentSize();
            const auto length = juce::jmax (minimumTileLength, size);
            t->setVisible (minSize < length);
            place (*t, area, position, length, animate && t->isVisible());
            position += size;
        }
        else
        {
            // Relative tiles share what is left by weight; with no weight at
            // all (every size 0) each takes the least length.
            const auto share = weightSum > 0.0 ? std::abs (t->getLayoutData().getCurrentSize()) / weightSum * (double) available : 0.0;
            // The floor of 16 also catches a negative share, which arises when fixed tiles and
            // gaps need more than the area. Fractions are cut off: three equal weights in 100
            // pixels get 33 each and one pixel stays free.
            const auto length = juce::jmax (minimumTileLength, std::isfinite (share) ? (int) share : 0);
            // A tile whose length does not exceed its minimum size is hidden but keeps its place,
            // since the position still advances below and later tiles do not move up.
            t->setVisible (minSize < length);
            place (*t, area, position, length, animate && t->isVisible());
            position += length;
        }
    }
}

//==============================================================================

ResizableFloatingTileContainer::InternalResizer::InternalResizer (ResizableFloatingTileContainer& p, int i)
    : parent (p), index (i)
{
    // Only unfolded relative tiles can give or take space, so folded and fixed ones join neither
    // side. All eligible tiles on a side are collected, not just the nearest, because a drag
    // scales the whole side together.
    for (int t = 0; t < parent.getNumComponents(); ++t)
    {
        auto* tile = parent.getComponent (t);

        if (isFolded (*tile) || isAbsolute (*tile))
            continue;

        if (t <= index)
            prevTiles.emplace_back (tile);
        else
            nextTiles.emplace_back (tile);
    }

    // With relative A, fixed B and relative C, the resizer after B has tiles on both sides and can
    // be shown, yet it is not draggable because B itself would not change length.
    auto* nearest = parent.getComponent (index);
    draggable = ! prevTiles.empty() && (nearest == nullptr || (! isFolded (*nearest) && ! isAbsolute (*nearest)));

    if (draggable)
        setMouseCursor (parent.isVertical() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor);

    icon = PathHelpers::joinPoints ({ { 0.0f, 0.3f }, { 1.0f, 0.3f } }, false);
    icon.addPath (PathHelpers::joinPoints ({ { 0.0f, 0.7f }, { 1.0f, 0.7f } }, false));
    icon = PathHelpers::strokedOutline (icon, 0.12f);

    if (! parent.isVertical())
        icon.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, 0.5f, 0.5f));
}

void ResizableFloatingTileContainer::InternalResizer::startDrag (int positionAlongAxis)
{
    downPosition = positionAlongAxis;
    dragging = true;

    prevSizes.clear();
    nextSizes.clear();
    auto p = 0.0, n = 0.0;

    // The sizes at the press are stored and every dragTo scales from them, so the result depends
    // on the total distance and not on how many mouse events arrived. A deleted tile still adds a
    // 0, which keeps the sizes aligned with the tile list by index.
    for (auto& t : prevTiles)
    {
        const auto size = t != nullptr ? t->getLayoutData().getCurrentSize() : 0.0;
        prevSizes.push_back (size);
        p += std::abs (size);
    }

    for (auto& t : nextTiles)
    {
        const auto size = t != nullptr ? t->getLayoutData().getCurrentSize() : 0.0;
        nextSizes.push_back (size);
        n += std::abs (size);
    }

    total = p + n;
    prevShare = total > 0.0 ? p / total : 0.0;
    nextShare = total > 0.0 ? n / total : 0.0;
    repaint();
}

void ResizableFloatingTileContainer::InternalResizer::dragTo (int distanceAlongAxis)
{
    // Written as a negated comparison so that a total that is not a number stops here too, as
    // comparing it with 0 gives false.
    if (! dragging || ! draggable || ! (total > 0.0))
        return;

    const auto area = parent.getContainerBounds();
    const auto start = parent.isVertical() ? area.getY() : area.getX();
    const auto end = parent.isVertical() ? area.getBottom() : area.getRight();
    const auto length = parent.isVertical() ? area.getHeight() : area.getWidth();

    if (length <= 0)
        return;

    // The pointer may leave the container, so the position is held within its bounds; the change
    // then stays between -1 and 1 as long as the press was inside.
    const auto newPosition = juce::jlimit (start, end, downPosition + distanceAlongAxis);
    const auto change = (double) (newPosition - downPosition) / (double) length;

    // A side without weight keeps its sizes (its factor would divide by 0).
    const auto resize = [] (std::vector<juce::Component::SafePointer<FloatingTile>>& tiles, const std::vector<double>& sizes,
                            double factor)
    {
        if (! std::isfinite (factor))
            factor = 1.0;

        // The limits keep each size below 0, so a drag cannot turn a relative tile into a fixed
        // one or remove its weight. A factor below 0 would make the product positive, and it ends
        // at -0.001.
        for (size_t i = 0; i < tiles.size() && i < sizes.size(); ++i)
            if (auto* t = tiles[i].getComponent())
                t->getLayoutData().setCurrentSize (juce::jlimit (-1.0, -0.001, sizes[i] * factor));
    };

    // What one side gains the other loses, in proportion to the stored sizes. With sizes -0.5
    // before and -0.25, -0.25 after, a drag of 40 in a length of 400 is a change of 0.1: the
    // factors are 1.2 and 0.8, giving -0.6 and -0.2, -0.2, so the weights still sum to 1 unless a
    // limit applies.
    resize (prevTiles, prevSizes, prevShare > 0.0 ? 1.0 + change / prevShare : 1.0);
    resize (nextTiles, nextSizes, nextShare > 0.0 ? 1.0 - change / nextShare : 1.0);

    // Calls performLayout rather than refreshLayout, because a refresh rebuilds the resizers and
    // would delete this one in the middle of its own drag.
    parent.performLayout();
}

void ResizableFloatingTileContainer::InternalResizer::endDrag()
{
    dragging = false;
    repaint();
}

void ResizableFloatingTileContainer::InternalResizer::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ResizableFloatingTileContainer::InternalResizer::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void ResizableFloatingTileContainer::InternalResizer::mouseDown (const juce::MouseEvent& e)
{
    // Converted to the container's coordinates because dragTo limits the position against the
    // container's bounds.
    const auto p = e.getEventRelativeTo (&parent).getMouseDownPosition();
    startDrag (parent.isVertical() ? p.y : p.x);
}

void ResizableFloatingTileContainer::InternalResizer::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (parent.isVertical() ? e.getDistanceFromDragStartY() : e.getDistanceFromDragStartX());
}

void ResizableFloatingTileContainer::InternalResizer::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void ResizableFloatingTileContainer::InternalResizer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff373737));

    if (getWidth() < getHeight())
    {
        g.setColour (juce::Colour (0xff4c4c4c));
        g.drawVerticalLine (0, 0.0f, (float) getHeight());
        g.drawVerticalLine (getWidth() - 1, 0.0f, (float) getHeight());
    }
    else
    {
        g.setColour (juce::Colour (0xff404040));
        g.drawHorizontalLine (0, 0.0f, (float) getWidth());
        g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
    }

    // A resizer that cannot be dragged keeps its plain look and gets no hover or drag highlight.
    if (! draggable)
        return;

    // The drag colour is opaque and covers the edge lines drawn above, while the hover colour is
    // translucent and lets them show through.
    if (dragging)
        g.fillAll (juce::Colour (0xff90ffb1).withMultipliedBrightness (0.8f));
    else if (isMouseOver())
        g.fillAll (juce::Colour (0xff90ffb1).withAlpha ((juce::uint8) 0x33));

    if (getWidth() >= 18 && getHeight() >= 18)
    {
        auto p = icon;
        PathHelpers::scalePathIntoArea (p, getLocalBounds().toFloat().withSizeKeepingCentre (24.0f, 24.0f));
        g.setColour (juce::Colours::white.withAlpha (dragging ? 1.0f : 0.2f));
        g.fillPath (p);
    }
}

} // namespace vantor
