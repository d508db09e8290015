/*
 * Shows a strip of icon buttons, each bound to one tile, and turns a click into a change of that
 * tile's layout visibility followed by a new layout of its container. Loading a layout only stores
 * ids as text. siblingsChanged later looks them up and takes either all of them or none, and
 * rebuildIcons then makes the icons from the tiles found or, when there are none, from the
 * controlled container's tiles. Container and tiles are held by safe pointers, so either may go
 * before the bar does, and every use checks them first.
 */
#include "ui/floating/panels/VisibilityToggleBar.h"

#include "core/compression/ValueTreeReader.h"

namespace vantor
{

namespace
{
    const juce::Identifier alignmentId ("Alignment");
    const juce::Identifier iconIdsId ("IconIds");

    // Ids read from a layout are bounded: a bar controls a few tiles.
    constexpr int maxPendingIds = 1024;
}

constexpr juce::uint32 VisibilityToggleBar::Icon::offColours[3];
constexpr juce::uint32 VisibilityToggleBar::Icon::onColours[3];

//==============================================================================

VisibilityToggleBar::Icon::Icon (FloatingTile* t)
    : tile (t)
{
    button = std::make_unique<juce::ShapeButton> ("button", juce::Colour (offColours[0]), juce::Colour (offColours[1]),
                                                  juce::Colour (offColours[2]));
    addAndMakeVisible (*button);

    // Without a tile the icon keeps its default "on" state and gets no shape or shadow.
    if (t != nullptr)
    {
        on = t->getLayoutData().isVisible();
        button->setShape (FloatingTileContent::Factory::getIconPath (t->getIconMenuNumber()), false, true, true);
        shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 3, {}));
        // setShape installs the button's own shadow effect, so this one has to be set after it.
        // The button keeps only a raw pointer to the effect.
        button->setComponentEffect (&shadow);
    }

    refreshIconState();
    button->addListener (this);
}

VisibilityToggleBar::Icon::~Icon()
{
    button->removeListener (this);
    // The button goes here because members are destroyed in reverse order: shadow would otherwise
    // go before the button that still points to it.
    button.reset();
}

FloatingTile* VisibilityToggleBar::Icon::getTile() const
{
    return tile.getComponent();
}

// The tooltip names what the next click does, so it is the opposite of the current state. With the
// tile gone the old tooltip stays and only the colours are set again.
void VisibilityToggleBar::Icon::refreshIconState()
{
    if (auto* t = tile.getComponent())
    {
        const auto title = t->getCurrentFloatingPanel() != nullptr ? t->getCurrentFloatingPanel()->getBestTitle() : juce::String();
        button->setTooltip ((on ? "Hide " : "Show ") + title);
    }

    // Each array holds the normal, over and down colours in the order ShapeButton takes them. The
    // off colours grow more opaque from one to the next, the on colours are all plain white.
    const auto* c = on ? onColours : offColours;
    normalColour = juce::Colour (c[0]);
    button->setColours (juce::Colour (c[0]), juce::Colour (c[1]), juce::Colour (c[2]));
    button->repaint();
}

void VisibilityToggleBar::Icon::buttonClicked (juce::Button*)
{
    // A tile that is gone has nothing to show or hide.
    auto* t = tile.getComponent();

    if (t == nullptr)
        return;

    // The new state comes from the layout and not from the icon's own flag. If the tile was hidden
    // elsewhere while the icon still shows "on", this click shows the tile again.
    on = ! t->getLayoutData().isVisible();
    t->getLayoutData().setVisible (on);

    if (auto* container = t->getParentContainer())
        container->refreshLayout();

    refreshIconState();
}

void VisibilityToggleBar::Icon::resized()
{
    button->setBounds (3, 3, juce::jmax (getWidth() - 6, 0), juce::jmax (getHeight() - 6, 0));
}

//==============================================================================

VisibilityToggleBar::VisibilityToggleBar (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xff515151));

    // Kept as a juce::Component because SafePointer needs one; getControlledContainer casts it
    // back and gives null once the container is gone.
    if (parent != nullptr)
        controlledContainer = dynamic_cast<juce::Component*> (parent->getParentContainer());

    rebuildIcons();
}

VisibilityToggleBar::~VisibilityToggleBar()
{
    icons.clear();
}

FloatingTileContainer* VisibilityToggleBar::getControlledContainer() const
{
    return dynamic_cast<FloatingTileContainer*> (controlledContainer.getComponent());
}

juce::var VisibilityToggleBar::getDefaultProperty (int index) const
{
    switch (index)
    {
        case Alignment: return centred;
        case IconIds:   return juce::var (juce::Array<juce::var>());
        default:        return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::Identifier VisibilityToggleBar::getDefaultablePropertyId (int index) const
{
    switch (index)
    {
        case Alignment: return alignmentId;
        case IconIds:   return iconIdsId;
        default:        return FloatingTileContent::getDefaultablePropertyId (index);
    }
}

juce::var VisibilityToggleBar::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();

    juce::Array<juce::var> ids;

    for (const auto& t : controlledTiles)
        if (auto* tile = t.getComponent())
            ids.add (tile->getLayoutData().getID());

    // Ids not resolved yet are written as they were read, so that the
    // choice survives the next save.
    if (ids.isEmpty())
        for (const auto& id : pendingIds)
            ids.add (id);

    if (auto* obj = object.getDynamicObject())
    {
        obj->setProperty (iconIdsId, ids);
        obj->setProperty (alignmentId, alignment);
    }

    return object;
}

void VisibilityToggleBar::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    // The whole int range is accepted, since only the value 36 is told apart when the icons are
    // placed.
    alignment = ValueTreeReader::toInt (getPropertyFromObject (object, Alignment), std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max(), centred);

    const auto ids = getPropertyFromObject (object, IconIds);

    // A value that is not an array adds nothing. The ids stay text here because the tiles they
    // name may not have been created yet; siblingsChanged resolves them.
    if (auto* list = ids.getArray())
        for (const auto& id : *list)
            if (pendingIds.size() < maxPendingIds)
                pendingIds.add (id.toString());
}

void VisibilityToggleBar::siblingsChanged()
{
    if (! pendingIds.isEmpty())
    {
        controlledTiles.clear();

        // The ids are looked up below the controlling container's tile; a
        // bar without a container keeps them pending.
        auto* container = getControlledContainer();
        auto* start = container != nullptr ? container->getOwnerTile() : nullptr;

        if (start == nullptr)
        {
            rebuildIcons();
            return;
        }

        std::vector<FloatingTile*> panels;
        FloatingTile::Iterator<FloatingTileContent> it (start);

        // A panel stands for its parent shell when it has one, otherwise for its owner tile; a
        // panel with neither is left out.
        while (auto* p = it.getNextPanel())
            if (auto* t = p->getParentShell() != nullptr ? p->getParentShell() : p->getOwnerTile())
                panels.push_back (t);

        for (const auto& id : pendingIds)
        {
            FloatingTile* found = nullptr;

            for (auto* t : panels)
            {
                // The first tile in iteration order wins, both for an id used twice and for an
                // empty id, which matches whatever tile comes first.
                if (id.isEmpty() || t->getLayoutData().getID() == id)
                {
                    found = t;
                    break;
                }
            }

            // One missing tile undoes the whole attempt. With ids "a" and "b" and only "a"
            // present, both stay pending, and the icons stand for the container's own tiles until
            // a later notification finds both.
            if (found == nullptr)
            {
                controlledTiles.clear();
                rebuildIcons();
                return;
            }

            controlledTiles.emplace_back (found);
        }

        // From here on the tiles themselves hold the choice, and toDynamicObject writes their
        // current ids.
        pendingIds.clear();
    }

    rebuildIcons();
}

void VisibilityToggleBar::rebuildIcons()
{
    icons.clear();

    if (controlledTiles.empty())
    {
        auto* container = getControlledContainer();

        if (container == nullptr)
            return;

        auto* ownTile = getOwnerTile();

        for (int i = 0; i < container->getNumComponents(); ++i)
        {
            auto* t = container->getComponent (i);

            // A container that holds this bar directly is not one of its tiles.
            if (auto* nested = t->getContentAsContainer(); nested != nullptr && nested->indexOf (ownTile) >= 0)
                continue;

            addIconFor (t);
        }
    }
    else
    {
        // The index moves on only when the tile still exists, because erase shifts the next entry
        // into place i. If every tile has gone, the list ends empty and the next rebuild falls
        // back to the container's tiles.
        for (size_t i = 0; i < controlledTiles.size();)
        {
            if (auto* t = controlledTiles[i].getComponent())
            {
                addIconFor (t);
                ++i;
            }
            else
            {
                controlledTiles.erase (controlledTiles.begin() + (long) i);
            }
        }
    }

    resized();
}

void VisibilityToggleBar::addIconFor (FloatingTile* tile)
{
    if (tile == nullptr || tile == getOwnerTile())
        return;

    auto* panel = tile->getCurrentFloatingPanel();

    // Empty and spacer panels get no icon. A tile without a current panel passes both casts as
    // null and does get one, with no title in its tooltip.
    if (dynamic_cast<EmptyComponent*> (panel) != nullptr || dynamic_cast<SpacerPanel*> (panel) != nullptr)
        return;

    icons.push_back (std::make_unique<Icon> (tile));
    addAndMakeVisible (*icons.back());
}

VisibilityToggleBar::Icon* VisibilityToggleBar::getIcon (int index) const
{
    return juce::isPositiveAndBelow (index, getNumIcons()) ? icons[(size_t) index].get() : nullptr;
}

void VisibilityToggleBar::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
}

void VisibilityToggleBar::resized()
{
    auto* resizable = dynamic_cast<ResizableFloatingTileContainer*> (controlledContainer.getComponent());
    const auto flag = resizable != nullptr ? resizable->isVertical() : true;

    // An icon is as large as the bar is thick, at most 40. For a bar 200 wide and 26 high in a
    // vertical container, three centred icons have side 26 and start at (200 - 78) / 2 = 61, then
    // at 92 and 123.
    const auto side = juce::jmin (flag ? getHeight() : getWidth(), 40);
    const auto other = flag ? getWidth() : getHeight();
    auto offset = alignment == centred ? (other - side * (int) icons.size()) / 2 : 0;

    if (resizable == nullptr || icons.empty())
        return;

    for (auto& icon : icons)
    {
        if (flag)
            icon->setBounds (offset, 0, side, side);
        else
            icon->setBounds (0, offset, side, side);

        offset += side + 5;
    }
}

} // namespace vantor
