/*
 * Builds the user interface as a tree of tiles: a tile owns one panel, and a panel that is itself
 * a container holds further tiles. Panels arrive from JSON, ready made or by a swap, all through
 * takeContent, after which buttons, click routing and layouts are refreshed. Size, fold state,
 * visibility and key names live in LayoutData, from which painting, button placement and the
 * title-bar tests derive their answers together with the kind of parent container. Layout mode and
 * popups belong to the root, so tiles below look there. Title-button clicks end in
 * tileButtonClicked; closing a filled tile leaves an EmptyComponent, and closing that removes the
 * tile.
 */
#include "ui/floating/tiles/FloatingTile.h"

#include "core/compression/ValueTreeReader.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/editors/JSONEditor.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"
#include "ui/views/viewports/ResizableViewport.h"
#include "ui/floating/tiles/FloatingTabComponent.h"
#include "ui/floating/tiles/FloatingTileContainer.h"
#include "ui/floating/tiles/FloatingTilePopup.h"

namespace vantor
{

namespace
{
    // Indexed by the LayoutData property ids, so the order of the names must match the values of
    // those ids; a new id needs its name at the same position. The names are also the keys in
    // stored layouts, so renaming one stops old layouts from being read.
    const juce::Identifier layoutIds[] = { "ID", "Size", "Folded", "Visible", "ForceFoldButton",
                                           "ForceShowTitle", "MinSize", "FocusKeyPress", "FoldKeyPress" };

    // The colour scheme of the tile backgrounds; the settings do not choose
    // another one yet.
    constexpr int colourScheme = 0;

    const juce::Colour tileButtonNormal = juce::Colours::white.withAlpha ((juce::uint8) 0x33);
    const juce::Colour tileButtonOver = juce::Colours::white.withAlpha ((juce::uint8) 0xcc);

    // A triangle pointing right, turned by a quarter turn when asked.
    juce::Path triangle (bool turned)
    {
        // Drawn in a unit square, with the tip at (1, 0.5). A quarter turn about the centre (0.5,
        // 0.5) takes the tip to (0.5, 1), which points down because y grows downwards. The size is
        // left to the shape button.
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

        if (turned)
            p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, 0.5f, 0.5f));

        return p;
    }
}

//==============================================================================
// The title-bar buttons: shape buttons with a soft shadow that listen to
// themselves and hand their clicks to their tile's layout editing.

class TileButtonBase : public juce::ShapeButton,
                       private juce::Button::Listener
{
public:
    // The shadow effect is a member and the button just points to it, so it has to live as long as
    // the button. Derived classes set their shape either once in their constructor or from the
    // tile's refresh methods when it depends on state.
    TileButtonBase (const juce::String& name, juce::Colour down)
        : juce::ShapeButton (name, tileButtonNormal, tileButtonOver, down)
    {
        shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 3, {}));
        setComponentEffect (&shadow);
        addListener (this);
    }

    ~TileButtonBase() override { removeListener (this); }

private:
    // The tile must be the direct parent of the button, or the click is dropped. Nothing may
    // follow the call: a click on the close button can delete the tile and this button with it.
    void buttonClicked (juce::Button*) override
    {
        if (auto* tile = dynamic_cast<FloatingTile*> (getParentComponent()))
            tile->tileButtonClicked (this);
    }

    juce::DropShadowEffect shadow;
};

class FloatingTile::FoldButton : public TileButtonBase
{
public:
    // Without keyboard focus of its own, a click on the title strip does not take the focus away
    // from the panel being used.
    FoldButton() : TileButtonBase ("Fold", tileButtonOver) { setWantsKeyboardFocus (false); }
};

class FloatingTile::MoveButton : public TileButtonBase
{
public:
    MoveButton() : TileButtonBase ("Move", juce::Colours::white)
    {
        setShape (FloatingTileContent::Factory::getIconPath (22), false, true, true);
    }
};

class FloatingTile::ResizeButton : public TileButtonBase
{
public:
    ResizeButton() : TileButtonBase ("Move", juce::Colours::white) {}
};

class FloatingTile::CloseButton : public TileButtonBase
{
public:
    CloseButton() : TileButtonBase ("Close", juce::Colours::white)
    {
        setShape (FloatingTileContent::Factory::getIconPath (10), false, true, true);
    }

    // The hover state is kept in the tile, not in the button, because paintOverChildren uses it to
    // draw the red veil over the whole tile that a click would close. The base class still gets
    // the event for its own button colours.
    void mouseEnter (const juce::MouseEvent& e) override
    {
        setHover (true);
        TileButtonBase::mouseEnter (e);
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        setHover (false);
        TileButtonBase::mouseExit (e);
    }

private:
    void setHover (bool hover)
    {
        if (auto* tile = dynamic_cast<FloatingTile*> (getParentComponent()))
        {
            tile->closeHover = hover;
            tile->repaint();
        }
    }
};

//==============================================================================

FloatingTile::LayoutData::LayoutData()
{
    reset();
}

FloatingTile::LayoutData::~LayoutData() = default;

// Copying the var shares the object instead of cloning it. A caller that changes the result
// changes this tile's layout; changeContainerType clones the data first for this reason.
juce::var FloatingTile::LayoutData::toDynamicObject() const
{
    return layoutDataObject;
}

// An object is adopted by reference, so later setProperty calls write into the object that was
// passed in. It may lack some properties. Anything that is not an object brings back the full set
// of defaults.
void FloatingTile::LayoutData::fromDynamicObject (const juce::var& object)
{
    if (object.getDynamicObject() != nullptr)
        layoutDataObject = object;
    else
        reset();
}

// The default Size is negative, which means relative; sizes above zero are pixels. Folded has
// three states: 0 is unfolded but foldable, 1 is folded and -1 cannot be folded. For
// ForceShowTitle, 0 decides by context, 1 hides the title bar and 2 shows it.
juce::var FloatingTile::LayoutData::getDefaultProperty (int index) const
{
    switch (index)
    {
        case ID:              return "anonymous";
        case Size:            return -0.5;
        case Folded:          return 0;
        case Visible:         return true;
        case ForceFoldButton: return 0;
        case ForceShowTitle:  return 0;
        case MinSize:         return -1;
        case FocusKeyPress:   return juce::String();
        case FoldKeyPress:    return juce::String();
        default:              return {};
    }
}

juce::Identifier FloatingTile::LayoutData::getDefaultablePropertyId (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numLayoutDataIds) ? layoutIds[index] : juce::Identifier();
}

// Starts a new object instead of clearing the old one, since the old one may be shared with the
// data it was read from. Every id is then written, so the object holds a value for each of them
// after a reset.
void FloatingTile::LayoutData::reset()
{
    layoutDataObject = juce::var (new juce::DynamicObject());

    for (int i = 0; i < numLayoutDataIds; ++i)
        setProperty (i, getDefaultProperty (i));
}

juce::var FloatingTile::LayoutData::getProperty (int index) const
{
    return getPropertyFromObject (layoutDataObject, index);
}

// An index outside the known ids has no valid name and is ignored without an error.
void FloatingTile::LayoutData::setProperty (int index, const juce::var& value)
{
    if (auto* obj = layoutDataObject.getDynamicObject())
        if (const auto id = getDefaultablePropertyId (index); id.isValid())
            obj->setProperty (id, value);
}

juce::String FloatingTile::LayoutData::getID() const
{
    const auto id = getProperty (ID).toString();
    return id.isEmpty() ? juce::String ("anonymous") : id;
}

// The value may come from edited JSON and hold any type, so this getter and the ones below read
// through ValueTreeReader with a range and a fallback that repeats the default from
// getDefaultProperty. A changed default has to be changed in both places.
double FloatingTile::LayoutData::getCurrentSize() const
{
    return ValueTreeReader::toDouble (getProperty (Size), -1.0e6, 1.0e6, -0.5);
}

int FloatingTile::LayoutData::getFoldState() const
{
    return ValueTreeReader::toInt (getProperty (Folded), -1, 1, 0);
}

bool FloatingTile::LayoutData::isVisible() const
{
    return ValueTreeReader::toInt (getProperty (Visible), 0, 1, 1) != 0;
}

bool FloatingTile::LayoutData::mustShowFoldButton() const
{
    return ValueTreeReader::toInt (getProperty (ForceFoldButton), 0, 1, 0) != 0;
}

int FloatingTile::LayoutData::getForceTitleState() const
{
    return ValueTreeReader::toInt (getProperty (ForceShowTitle), 0, 2, 0);
}

int FloatingTile::LayoutData::getMinSize() const
{
    return ValueTreeReader::toInt (getProperty (MinSize), -1, 100000, -1);
}

//==============================================================================

FloatingTile::FloatingTile (MainController* mc, FloatingTileContainer* parent, const juce::var& data)
    : mainController (mc),
      parentContainer (parent)
{
    setName ("Empty");
    // The defaults have to be in place before setContent runs, because void data gives the tile an
    // Empty panel without touching the layout data.
    layoutData.reset();
    setOpaque (true);
    panelFactory.addAllPanelTypes();

    // All four buttons must exist before setContent: the refresh methods it calls use them without
    // checking for null.
    closeButton = std::make_unique<CloseButton>();
    moveButton = std::make_unique<MoveButton>();
    foldButton = std::make_unique<FoldButton>();
    resizeButton = std::make_unique<ResizeButton>();

    for (auto* b : { closeButton.get(), moveButton.get(), foldButton.get(), resizeButton.get() })
        addAndMakeVisible (b);

    setWantsKeyboardFocus (isRootTile());
    setContent (data);
}

FloatingTile::~FloatingTile()
{
    retiredContents.clear();
    currentPopup.reset();

    if (auto* c = getContentComponent())
        removeChildComponent (c);

    content.reset();
    foldButton.reset();
    moveButton.reset();
    resizeButton.reset();
    closeButton.reset();
    overlayComponent.reset();
    detachedPopups.clear();
}

// Takes ownership; a null overlay just removes the present one. The old component leaves the tile
// before the assignment deletes it. Adding a child puts it in front, so the title buttons are
// raised again afterwards, and resized gives the overlay its place below the title bar.
void FloatingTile::setOverlayComponent (std::unique_ptr<juce::Component> overlay)
{
    if (overlayComponent != nullptr)
        removeChildComponent (overlayComponent.get());

    overlayComponent = std::move (overlay);

    if (overlayComponent != nullptr)
        addAndMakeVisible (*overlayComponent);

    // The fold button spans the whole title strip: the buttons on its right
    // stand over it, or it would take their clicks.
    for (auto* b : { foldButton.get(), moveButton.get(), closeButton.get(), resizeButton.get() })
        b->toFront (false);

    resized();
}

// An explicit override wins, with -1 meaning none. A container with tiles takes the icon of its
// first tile, which may again be a container, so the search goes down the first branch until it
// meets a panel or an empty container. That one is looked up in the factory.
int FloatingTile::getIconMenuNumber() const
{
    if (iconOverride != -1)
        return iconOverride;

    if (auto* container = getContentAsContainer(); container != nullptr && container->getNumComponents() > 0)
        if (auto* first = container->getComponent (0))
            return first->getIconMenuNumber();

    return panelFactory.getMenuNumberOfTile (*this);
}

juce::Component* FloatingTile::getContentComponent() const
{
    return dynamic_cast<juce::Component*> (content.get());
}

// The one place where a panel enters the tile. The old component is taken out of the tile before
// the assignment deletes its panel. A null panel is allowed and leaves the tile without content,
// which is why other methods check content before using it.
void FloatingTile::takeContent (std::unique_ptr<FloatingTileContent> panel)
{
    if (auto* old = getContentComponent())
        removeChildComponent (old);

    content = std::move (panel);

    if (auto* c = getContentComponent())
    {
        // The panel's own wish, given back when the layout mode ends.
        c->getInterceptsMouseClicks (contentClicksSelf, contentClicksChildren);
        addAndMakeVisible (c);
    }
}

// Void or undefined data gives an Empty panel and keeps the layout data. Otherwise the layout data
// is read first, then the panel is made and placed in the tile, and only then does it read its own
// state, so that it can already reach its tile and the tiles above while reading.
void FloatingTile::setContent (const juce::var& data)
{
    if (data.isVoid() || data.isUndefined())
    {
        takeContent (std::make_unique<EmptyComponent> (this));
    }
    else
    {
        layoutData.fromDynamicObject (data);
        takeContent (FloatingTileContent::createPanelFromJson (data, this));

        if (content != nullptr)
            content->fromDynamicObject (data);
    }

    applyFixedSize();
    refreshFoldButtonIcon();
    refreshResizeButtonIcon();
    refreshParentContainer();
    afterContentChange();
    repaint();
}

// A container placed this way gets fold state -1, so it starts out not foldable; a plain panel
// keeps the tile's fold state. The root is laid out as well as the parent, since this path is not
// part of reading a whole tree.
void FloatingTile::setContent (std::unique_ptr<FloatingTileContent> panel)
{
    jassert (panel == nullptr || dynamic_cast<juce::Component*> (panel.get()) != nullptr);

    takeContent (std::move (panel));
    applyFixedSize();

    if (getContentAsContainer() != nullptr)
    {
        layoutData.setFoldState (-1);
        resized();
    }

    refreshParentContainer();
    refreshRootLayout();
    afterContentChange();
}

void FloatingTile::setNewContent (const juce::Identifier& typeId)
{
    setContent (panelFactory.createPanelOfType (typeId, this));
}

// The shared last step after the content has been replaced. Newly added content lies in front of
// the buttons, so they have to be raised before the tile can be used, and resized then decides
// which of them show for the new panel.
void FloatingTile::afterContentChange()
{
    refreshButtonTooltips();

    // The fold button spans the whole title strip: the buttons on its right
    // stand over it, or it would take their clicks.
    for (auto* b : { foldButton.get(), moveButton.get(), closeButton.get(), resizeButton.get() })
        b->toFront (false);

    refreshMouseClickTarget();
    resized();
}

// A fixed size of 0 means the panel has none, and the stored size stays. Any other value
// overwrites it: a panel reporting 28 makes the tile 28 pixels long whatever the layout data said
// before.
void FloatingTile::applyFixedSize()
{
    if (content == nullptr)
        return;

    if (const auto fixed = content->getFixedSizeForOrientation(); fixed != 0)
        layoutData.setCurrentSize ((double) fixed);
}

// Tells the panels of all tiles in the container, this one included, before the layout is
// refreshed, so that a panel can react to its new neighbours first. Tiles that have no panel are
// passed over.
void FloatingTile::refreshParentContainer()
{
    // (A container reading its tiles refreshes once after the last.)
    if (parentContainer == nullptr || parentContainer->isReadingContent())
        return;

    for (int i = 0; i < parentContainer->getNumComponents(); ++i)
        if (auto* tile = parentContainer->getComponent (i); tile != nullptr && tile->getCurrentFloatingPanel() != nullptr)
            tile->getCurrentFloatingPanel()->siblingsChanged();

    parentContainer->refreshLayout();
}

void FloatingTile::refreshRootLayout()
{
    if (auto* container = getRootFloatingTile()->getContentAsContainer())
        container->refreshLayout();
}

void FloatingTile::refreshButtonTooltips()
{
    const auto title = content != nullptr ? content->getBestTitle() : juce::String();
    closeButton->setTooltip ("Delete " + title);
    resizeButton->setTooltip ("Toggle absolute size for " + title);
}

// There are three cases. An Empty tile takes the clicks itself. A tile with a plain panel takes
// them in layout mode, so that mouseDown can pick it for a swap, and otherwise lets its panel have
// them as the panel wished. For a container nothing is changed, since its tiles handle their own
// clicks.
void FloatingTile::refreshMouseClickTarget()
{
    auto* c = getContentComponent();

    if (c == nullptr)
        return;

    if (isEmpty())
    {
        setInterceptsMouseClicks (true, true);
        c->setInterceptsMouseClicks (false, false);
    }
    else if (getContentAsContainer() == nullptr)
    {
        if (isLayoutModeEnabled())
        {
            setInterceptsMouseClicks (true, true);
            c->setInterceptsMouseClicks (false, false);
        }
        else
        {
            setInterceptsMouseClicks (false, true);
            c->setInterceptsMouseClicks (contentClicksSelf, contentClicksChildren);
        }
    }
}

// In a container that stacks its tiles, an open tile has the triangle pointing down and a folded
// one has it pointing right. Where tiles stand side by side it is the other way round, hence the
// comparison of the two flags.
void FloatingTile::refreshFoldButtonIcon()
{
    const auto folded = layoutData.isFolded();
    const auto inRow = getParentType() == Horizontal;
    foldButton->setShape (triangle (folded != inRow), false, true, true);
}

void FloatingTile::refreshResizeButtonIcon()
{
    const auto absolute = layoutData.getCurrentSize() > 0.0;
    resizeButton->setShape (FloatingTileContent::Factory::getIconPath (absolute ? 84 : 19), false, true, true);
}

// Climbs from container to enclosing tile. A container still under construction may not have been
// placed in a tile yet; the walk then ends early and returns the topmost tile reached so far, so
// the result is never null but may be a temporary root.
FloatingTile* FloatingTile::getRootFloatingTile()
{
    auto* tile = this;

    while (tile->parentContainer != nullptr)
    {
        auto* containerComponent = dynamic_cast<juce::Component*> (tile->parentContainer);
        auto* parentTile = containerComponent != nullptr ? dynamic_cast<FloatingTile*> (containerComponent->getParentComponent()) : nullptr;

        if (parentTile == nullptr)
            break;

        tile = parentTile;
    }

    return tile;
}

// The names follow the type ids, not isVertical: Horizontal means the tiles are stacked top to
// bottom as rows, and Vertical means they stand side by side as columns. The result decides which
// title bars, buttons and fold shapes a tile gets, so swapping the two would break all of them.
int FloatingTile::getParentType() const
{
    if (parentContainer == nullptr)
        return Root;

    // (By class, not by type id: a container asks while it is being built.)
    if (auto* resizable = dynamic_cast<const ResizableFloatingTileContainer*> (parentContainer))
        return resizable->isVertical() ? Horizontal : Vertical;

    if (dynamic_cast<const FloatingTabComponent*> (parentContainer) != nullptr)
        return Tabs;

    // Other containers by the type they show.
    const auto type = parentContainer->getTypeId();

    if (type == juce::Identifier ("VerticalTile"))
        return Vertical;

    if (type == juce::Identifier ("HorizontalTile"))
        return Horizontal;

    if (type == juce::Identifier ("Tabs"))
        return Tabs;

    return Other;
}

int FloatingTile::getNumChildTiles() const
{
    auto* container = getContentAsContainer();
    return container != nullptr ? container->getNumComponents() : 0;
}

FloatingTile* FloatingTile::getChildTile (int index) const
{
    auto* container = getContentAsContainer();
    return container != nullptr ? container->getComponent (index) : nullptr;
}

bool FloatingTile::hasChildren() const
{
    auto* container = getContentAsContainer();
    return container != nullptr && container->getNumComponents() > 0;
}

bool FloatingTile::isEmpty() const
{
    return dynamic_cast<const EmptyComponent*> (content.get()) != nullptr;
}

FloatingTileContainer* FloatingTile::getContentAsContainer() const
{
    return dynamic_cast<FloatingTileContainer*> (content.get());
}

// The area left for the panel's drawing and the overlay. It is empty while the tile is folded, and
// starts below the title strip when there is one. The panel component itself covers the whole
// tile, as resized shows.
juce::Rectangle<int> FloatingTile::getContentBounds() const
{
    if (layoutData.isFolded())
        return {};

    if (isTitleBarDisplayed())
        return { 0, titleBarHeight, getWidth(), getHeight() - titleBarHeight };

    return getLocalBounds();
}

// Needs a parent container that allows editing and a tile that is not locked, so a tile without a
// container cannot be moved, swapped or resized by the user.
bool FloatingTile::canBeEdited() const
{
    return parentContainer != nullptr && ! locked && parentContainer->isDynamic();
}

// Call this on the root. The other tiles read the root's flag in isLayoutModeEnabled, so setting
// it on a tile below stores a value that is not consulted there.
void FloatingTile::setLayoutModeEnabled (bool shouldBeEnabled)
{
    layoutMode = shouldBeEnabled;
    refreshForLayoutMode();
}

void FloatingTile::refreshForLayoutMode()
{
    // Every tile below follows the root's mode: its click routing, its
    // buttons and its veil.
    refreshMouseClickTarget();
    resized();
    repaint();

    if (auto* container = getContentAsContainer())
        for (int i = 0; i < container->getNumComponents(); ++i)
            if (auto* child = container->getComponent (i))
                child->refreshForLayoutMode();
}

// The root answers from its own flag. A tile below must also be editable, so locked tiles and
// tiles in fixed containers keep their normal behaviour while their neighbours are being edited.
// The const_cast is needed because getRootFloatingTile is not const.
bool FloatingTile::isLayoutModeEnabled() const
{
    if (isRootTile())
        return layoutMode;

    return canBeEdited() && const_cast<FloatingTile*> (this)->getRootFloatingTile()->layoutMode;
}

// The order of the tests matters. A forced state beats everything, then come the cases that never
// have a bar, and a folded tile is settled before its content is looked at: folded rows keep the
// bar as their visible part, while folded columns are too narrow for one. What remains depends on
// the container or on the panel's own wish.
bool FloatingTile::isTitleBarDisplayed() const
{
    if (const auto force = layoutData.getForceTitleState(); force != 0)
        return force == 2;

    const auto parentType = getParentType();
    auto* container = getContentAsContainer();

    if (isRootTile() && (container == nullptr || ! container->isDynamic()))
        return false;

    if (parentType == Tabs && ! isLayoutModeEnabled())
        return false;

    if (! layoutData.isFolded() && layoutData.mustShowFoldButton())
        return false;

    if (layoutData.isFolded())
        return parentType == Horizontal;

    if (container != nullptr)
        return (container->isDynamic() && isLayoutModeEnabled()) || content->getCustomTitle().isNotEmpty()
               || layoutData.canBeFolded();

    return content != nullptr && content->wantsTitleBar();
}

// The button can be forced on. A hidden title also hides it, except on a folded tile, which needs
// it to be opened again. Tabs never fold. Columns show it without a title bar; elsewhere it needs
// the bar to stand on.
bool FloatingTile::isFoldButtonShown() const
{
    if (layoutData.mustShowFoldButton())
        return true;

    if (layoutData.getForceTitleState() == 1 && ! layoutData.isFolded())
        return false;

    const auto parentType = getParentType();

    if (! layoutData.canBeFolded() || parentType == Tabs)
        return false;

    return parentType == Vertical || isTitleBarDisplayed();
}

// When closing only toggles visibility the button always shows. Otherwise a container has it just
// in layout mode, and an Empty tile alone in its container has none, since there is nothing left
// to close. A folded column has no room for it, and tabs have close buttons of their own.
bool FloatingTile::isCloseButtonShown() const
{
    if (closeTogglesVisibility)
        return true;

    if (getContentAsContainer() != nullptr && ! isLayoutModeEnabled())
        return false;

    if (isEmpty() && parentContainer != nullptr && parentContainer->getNumComponents() == 1)
        return false;

    if (locked || parentContainer == nullptr || ! parentContainer->isDynamic())
        return false;

    switch (getParentType())
    {
        case Vertical:   return ! layoutData.isFolded();
        case Horizontal: return true;
        default:         return false;
    }
}

bool FloatingTile::isResizeButtonShown() const
{
    const auto parentType = getParentType();
    return canBeEdited() && parentType != Tabs && isLayoutModeEnabled()
           && (parentType == Horizontal || ! layoutData.isFolded());
}

// Besides the tiles that can be resized, an editable container in layout mode has this button too.
// That covers the root, whose container type could not be changed from the menu otherwise.
bool FloatingTile::isMoveButtonShown() const
{
    if (isResizeButtonShown())
        return true;

    auto* container = getContentAsContainer();
    return container != nullptr && container->isDynamic() && isLayoutModeEnabled();
}

// Places the buttons from the right edge inwards, 18 pixels apart and 16 wide, leaving no gap for
// hidden ones. With a width of 200 and all three shown, they start at 182, 164 and 146, and the
// title may reach 146. Without the close button, move starts at 182. Hidden buttons keep an empty
// rectangle.
FloatingTile::ButtonPlaces FloatingTile::placeTitleButtons (int width, bool close, bool move, bool resize)
{
    ButtonPlaces places;
    auto edge = width;

    const auto place = [&edge] (bool shown, juce::Rectangle<int>& target)
    {
        if (! shown)
            return;

        edge -= 18;
        target = { edge, 0, 16, 16 };
    };

    place (close, places.close);
    place (move, places.move);
    place (resize, places.resize);
    places.titleRightEdge = edge;
    return places;
}

// Must run after any change of fold state, title or layout mode, not just of size, because it also
// decides which buttons show. It stores the left and right title edges, which paint uses for the
// text.
void FloatingTile::resized()
{
    const auto folded = layoutData.isFolded();

    if (auto* c = getContentComponent())
    {
        auto scale = 1.0f;

        if (c->isTransformed())
        {
            const auto t = c->getTransform();
            // A zoomed panel gets bounds divided by its scale so that it still fills the tile: 300
            // pixels at a scale of 1.5 become 200. The average of both axes serves as the scale.
            // The test is written as a negation so that NaN fails it too, and such values fall
            // back to 1.
            scale = (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;

            if (! (scale > 0.0f) || ! std::isfinite (scale))
                scale = 1.0f;
        }

        c->setBounds (0, 0, juce::roundToInt ((float) getWidth() / scale), juce::roundToInt ((float) getHeight() / scale));
        c->setVisible (! folded);
    }

    if (overlayComponent != nullptr)
        overlayComponent->setBounds (getContentBounds());

    leftTitleEdge = 0;

    if (isFoldButtonShown())
    {
        leftTitleEdge = 16;
        const auto w = getWidth();
        const auto h = getHeight();
        const auto columnFolded = folded && getParentType() == Vertical;
        const auto tabsContent = content != nullptr && content->getTypeId() == juce::Identifier ("Tabs");

        if (columnFolded || (tabsContent && folded))
        {
            // A folded strip is clickable over its full height, but the border squeezes the
            // triangle into the top: at a height of 100 the bottom border is 82, which leaves 17
            // pixels for the shape.
            foldButton->setBounds (0, 0, juce::jmin (w, 20), h);
            foldButton->setBorderSize (juce::BorderSize<int> (1, 1, juce::jmax (0, h - 18), 1));
        }
        else if (tabsContent)
        {
            // An open tab component starts with its tab bar, so the button is confined to the
            // corner. Spanning the strip as below would cover the tabs.
            foldButton->setBounds (0, 0, juce::jmin (w, 20), juce::jmin (h, 20));
            foldButton->setBorderSize (juce::BorderSize<int> (2));
        }
        else
        {
            // The whole title strip acts as the fold button while the triangle stays at its left:
            // a width of 200 gives a right border of 182 and a shape 17 pixels wide. This is why
            // the other title buttons must be in front of it.
            foldButton->setBounds (0, 0, w, juce::jmin (h, 20));
            foldButton->setBorderSize (juce::BorderSize<int> (1, 1, juce::jmax (0, juce::jmin (h - 18, 4)), juce::jmax (0, w - 18)));
        }

        foldButton->setVisible (true);
    }
    else
    {
        foldButton->setVisible (false);
    }

    const auto places = placeTitleButtons (getWidth(), isCloseButtonShown(), isMoveButtonShown(), isResizeButtonShown());

    const std::pair<juce::Button*, juce::Rectangle<int>> buttons[] = {
        { closeButton.get(), places.close }, { moveButton.get(), places.move }, { resizeButton.get(), places.resize }
    };

    for (const auto& [button, area] : buttons)
    {
        button->setBounds (area);
        // A button that would begin at 16 or less would run into the fold triangle, so it is
        // hidden. With just one button shown, a tile 34 pixels wide puts it at 16 and hides it,
        // while one 35 wide shows it at 17.
        button->setVisible (! area.isEmpty() && area.getX() > 16);
    }

    rightTitleEdge = places.titleRightEdge;
    setWantsKeyboardFocus (isRootTile());
}

void FloatingTile::paint (juce::Graphics& g)
{
    if (colourScheme == 0 || colourScheme == 1)
        g.fillAll (juce::Colour (isRootTile() ? 0xff666666 : (colourScheme == 0 ? 0xff414141 : 0xff5e5e5e)));
    else
        g.fillAll (juce::Colours::transparentBlack);

    // The folded column has no title, so the icon of its panel tells what is inside. It starts at
    // 19, just below the fold triangle, which takes up the top 18 pixels.
    if (layoutData.isFolded() && getParentType() == Vertical)
    {
        if (isMouseOver (true))
            g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x08));

        auto icon = FloatingTileContent::Factory::getIconPath (getIconMenuNumber());
        PathHelpers::scalePathIntoArea (icon, { 1.0f, 19.0f, 14.0f, 14.0f });
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillPath (icon);
    }

    if (isTitleBarDisplayed())
    {
        const auto barHeight = juce::jmin (getHeight(), titleBarHeight);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff222222), 0.0f, 0.0f, juce::Colour (0xff151515), 0.0f, 16.0f, false));
        g.fillRect (0, 0, getWidth(), barHeight);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x08));
        g.drawRect (2, 2, getWidth() - 4, barHeight - 4, 1);

        // Below about 40 pixels of room a title would be little more than an ellipsis, so none is
        // drawn. The edges come from the last call of resized.
        if (rightTitleEdge - leftTitleEdge > 40 && content != nullptr)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
            g.setFont (juce::Font (14.0f));
            g.drawText (content->getBestTitle(), leftTitleEdge, 0, rightTitleEdge - leftTitleEdge, titleBarHeight,
                        juce::Justification::centred, true);
        }
    }
}

// Draws over the panel, which covers the tile, so these marks would not be seen from paint. The
// layers add up: the dark veil of layout mode, the red of a hovered close button, then the swap
// marks. The source is lightened; possible targets are green, or white under the mouse. Containers
// are not marked as targets.
void FloatingTile::paintOverChildren (juce::Graphics& g)
{
    if (isLayoutModeEnabled() && getContentAsContainer() == nullptr)
    {
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));

        if (getWidth() > 80 && getHeight() > 80)
        {
            auto icon = FloatingTileContent::Factory::getIconPath (2);
            PathHelpers::scalePathIntoArea (icon, getLocalBounds().toFloat().withSizeKeepingCentre (40.0f, 40.0f));
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
            g.fillPath (icon);
        }
    }

    if (closeHover)
    {
        g.fillAll (juce::Colours::red.withAlpha ((juce::uint8) 0x1a));
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x4c));
        g.drawRect (getLocalBounds(), 1);
    }

    if (swappingMode && swapSource.getComponent() == this)
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

    if (swappingMode && canBeEdited() && isLayoutModeEnabled() && getContentAsContainer() == nullptr)
    {
        const auto over = isMouseOver (true);
        const auto colour = over ? juce::Colours::white : juce::Colour (0xff008000);
        g.fillAll (colour.withAlpha ((juce::uint8) 0x1a));
        g.setColour (colour.withAlpha ((juce::uint8) (over ? 0x66 : 0x33)));
        g.drawRect (getLocalBounds(), 1);
    }
}

// The mouse changes the look of a tile only while it is folded or in layout mode, so other tiles
// save themselves the repaint. mouseExit mirrors this to take the highlight away.
void FloatingTile::mouseEnter (const juce::MouseEvent&)
{
    if (isLayoutModeEnabled() || layoutData.isFolded())
        repaint();
}

void FloatingTile::mouseExit (const juce::MouseEvent&)
{
    if (isLayoutModeEnabled() || layoutData.isFolded())
        repaint();
}

void FloatingTile::mouseDown (const juce::MouseEvent& e)
{
    // A right press does nothing; the others end swapping mode on an
    // editable tile, swapping it with the source.
    if (e.mods.isRightButtonDown() || ! swappingMode || ! canBeEdited())
        return;

    juce::Component::SafePointer<FloatingTile> self (this);
    // Swapping mode ends whether or not the swap succeeds. Pressing the source itself, or a source
    // that no longer exists, is refused by swapContent and so works as a cancel. The tile is
    // checked again before its root is asked for.
    swapContent (swapSource.getComponent(), this);

    if (self != nullptr)
        self->getRootFloatingTile()->setSwappingModeEnabled (false, nullptr);
}

//==============================================================================

void FloatingTile::TilePopupLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                     const juce::String& sectionName)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (area);
    g.setColour (juce::Colours::white);
    g.setFont (getPopupMenuFont());
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

// Items are 26 high whatever the standard height is, which still sets the font used for measuring.
// The 52 pixels added to the text leave room beside it, so a text 100 wide gives an item 152 wide.
void FloatingTile::TilePopupLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Separators as the engine's menus have them.
    if (isSeparator)
    {
        PopupLookAndFeel::getIdealPopupMenuItemSize (text, true, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }

    idealHeight = 26;
    idealWidth = getPopupMenuFontForItemHeight (standardMenuItemHeight).getStringWidth (text) + 52;
}

//==============================================================================
// The root's popups.

void FloatingTile::fadeOut (juce::Component& c, int milliseconds)
{
    juce::Desktop::getInstance().getAnimator().animateComponent (&c, c.getBounds(), 0.0f, milliseconds, true, 1.0, 1.0);
    c.setVisible (false);
}

// The owner is the component that counts the root's popup as its own, for example to look pressed
// while it is open. The flag is cleared when that popup goes; passing a null owner also drops the
// flag.
void FloatingTile::setPopupOwner (juce::Component* owner, bool* openFlag)
{
    auto* root = getRootFloatingTile();
    root->popupOwner = owner;
    root->popupOwnerFlag = owner != nullptr ? openFlag : nullptr;
}

void FloatingTile::releasePopupOwner()
{
    auto* root = getRootFloatingTile();

    if (auto* owner = root->popupOwner.getComponent())
    {
        // The flag is written only while the owner still exists, because it may well be a member
        // of the owner and would have gone with it.
        if (root->popupOwnerFlag != nullptr)
            *root->popupOwnerFlag = false;

        owner->repaint();
    }

    root->popupOwner = nullptr;
    root->popupOwnerFlag = nullptr;
}

juce::Component* FloatingTile::getPopupOwner()
{
    return getRootFloatingTile()->popupOwner.getComponent();
}

// Shows one docked popup at a time, held by the root whichever tile is asked. A new component
// replaces the present popup and a null one just closes it. When the attached component already
// sits inside a popup, that popup stays open and the new component appears in a call-out box above
// it, so that opening a submenu or editor does not close what it was opened from.
FloatingTilePopup* FloatingTile::showComponentInRootPopup (std::unique_ptr<juce::Component> component,
                                                           juce::Component* attachedComponent, juce::Point<int> point)
{
    if (attachedComponent != nullptr)
    {
        if (auto* enclosing = attachedComponent->findParentComponentOfClass<FloatingTilePopup>())
        {
            if (component != nullptr)
            {
                auto* top = attachedComponent->getTopLevelComponent();
                const auto p = top->getLocalPoint (attachedComponent, point);
                juce::CallOutBox::launchAsynchronously (std::move (component), { p.x, p.y, 0, 0 }, top);
            }

            return enclosing;
        }
    }

    auto* root = getRootFloatingTile();

    if (root != this)
        return root->showComponentInRootPopup (std::move (component), attachedComponent, point);

    if (currentPopup != nullptr)
    {
        // The popup that goes (closed, or replaced by another) was its
        // owner's: the owner hears that it is closed.
        releasePopupOwner();
        fadeOut (*currentPopup);
        currentPopup.reset();
    }

    if (component == nullptr)
        return nullptr;

    currentPopup = std::make_unique<FloatingTilePopup> (std::move (component), attachedComponent, point);
    auto* popup = currentPopup.get();
    addAndMakeVisible (*popup);
    popup->updatePosition();

    // Positioning can run other code that closes or replaces the popup. In that case the local
    // pointer may be dangling, so whatever the root holds now is returned, which can be null.
    if (currentPopup.get() != popup)
        return currentPopup.get();

    // The animator skips the fade-in of a component that is already visible at full opacity.
    // Hiding it first makes the fade happen.
    popup->setVisible (false);
    juce::Desktop::getInstance().getAnimator().fadeIn (popup, 150);

    popup->grabKeyboardFocusAfter (100);
    return popup;
}

FloatingTilePopup* FloatingTile::getCurrentFloatingTilePopup() const
{
    auto* root = const_cast<FloatingTile*> (this)->getRootFloatingTile();
    return root->currentPopup.get();
}

bool FloatingTile::isRootPopupShown() const
{
    return getCurrentFloatingTilePopup() != nullptr;
}

// Works as a toggle. The docked popup moves to the detached list, freeing the place for another
// one. A popup from the list goes back into the docked place, and the one that was docked until
// then is deleted. A popup unknown to the root changes nothing.
void FloatingTile::removePopup (FloatingTilePopup* popup)
{
    auto* root = getRootFloatingTile();

    if (popup == nullptr)
        return;

    if (root->currentPopup.get() == popup)
    {
        root->detachedPopups.push_back (std::move (root->currentPopup));
        return;
    }

    for (auto it = root->detachedPopups.begin(); it != root->detachedPopups.end(); ++it)
    {
        if (it->get() == popup)
        {
            auto taken = std::move (*it);
            root->detachedPopups.erase (it);
            // Held locally so that the old docked popup is deleted at the return, when the list
            // and the docked place are already in their final state and its destructor can look at
            // them.
            auto previous = std::move (root->currentPopup);
            root->currentPopup = std::move (taken);
            return;
        }
    }
}

void FloatingTile::closePopup (FloatingTilePopup* popup)
{
    auto* root = getRootFloatingTile();

    if (popup == nullptr)
        return;

    if (root->currentPopup.get() == popup)
    {
        // Closing goes through the normal path with no component, so the owner is told and the
        // popup fades out. Detached popups have no owner to tell and are simply deleted.
        root->showComponentInRootPopup (nullptr, nullptr, {});
        return;
    }

    for (auto it = root->detachedPopups.begin(); it != root->detachedPopups.end(); ++it)
    {
        if (it->get() == popup)
        {
            // Moved out before the erase, so the popup is destroyed after the list has dropped its
            // entry. A destructor that asks the root for its popups then finds a consistent list.
            auto taken = std::move (*it);
            root->detachedPopups.erase (it);
            return;
        }
    }
}

int FloatingTile::getNumDetachedPopups() const
{
    return (int) const_cast<FloatingTile*> (this)->getRootFloatingTile()->detachedPopups.size();
}

FloatingTilePopup* FloatingTile::getDetachedPopup (int index) const
{
    const auto& list = const_cast<FloatingTile*> (this)->getRootFloatingTile()->detachedPopups;
    return juce::isPositiveAndBelow (index, (int) list.size()) ? list[(size_t) index].get() : nullptr;
}

//==============================================================================
// Layout editing.
//
// Folding (toggleFold): the only visible tile of a container passes the
// toggle up to the tile holding the container, and further up while that
// one cannot be folded; the root, which has no container, ends the walk with
// nothing changed. A tile folded inside a resizable container that leaves
// no visible, unfolded relative tile there unfolds the first other folded
// relative tile instead, which is then the result. The container animates
// its next layout.

FloatingTile* FloatingTile::getHolderOfParentContainer() const
{
    if (parentContainer == nullptr)
        return nullptr;

    if (auto* c = dynamic_cast<juce::Component*> (parentContainer))
        return dynamic_cast<FloatingTile*> (c->getParentComponent());

    return nullptr;
}

FloatingTile* FloatingTile::toggleFold()
{
    if (parentContainer == nullptr)
        return nullptr;

    auto* tile = this;

    // Folding the only visible tile would leave its container with an empty area, so the tile
    // around that container folds in its place. If none below the root can be folded, the layout
    // stays unchanged and null is returned.
    if (parentContainer->getNumVisibleComponents() == 1)
    {
        tile = getHolderOfParentContainer();

        while (tile != nullptr && ! tile->isRootTile() && ! tile->layoutData.canBeFolded())
            tile = tile->getHolderOfParentContainer();

        if (tile == nullptr || tile->isRootTile())
            return nullptr;
    }

    if (! tile->layoutData.canBeFolded())
        return nullptr;

    tile->layoutData.setFoldState (tile->layoutData.isFolded() ? 0 : 1);
    tile->refreshFoldButtonIcon();

    auto* result = tile;
    auto* container = tile->parentContainer;

    if (auto* resizable = dynamic_cast<ResizableFloatingTileContainer*> (container))
    {
        // Sizes above zero are pixels and cannot fill the space that is set free. Only relative
        // tiles stretch, so one of them has to stay open, or the container would show a gap.
        const auto relative = tile->layoutData.getCurrentSize() <= 0.0;

        if (tile->layoutData.isFolded() && relative && resizable->getNumVisibleAndResizableComponents() == 0)
        {
            for (int i = 0; i < resizable->getNumComponents(); ++i)
            {
                auto* other = resizable->getComponent (i);

                if (other != tile && other->layoutData.getCurrentSize() <= 0.0 && other->layoutData.isFolded())
                {
                    other->layoutData.setFoldState (0);
                    other->refreshFoldButtonIcon();
                    result = other;
                    break;
                }
            }
        }

        resizable->setAnimateNextLayout();
    }

    // The container is laid out first with the new fold states. Both tiles then call resized
    // themselves, because a component whose size did not change gets no such call, yet its buttons
    // and title depend on the fold state. When no other tile was opened, both are the same tile.
    container->refreshLayout();
    tile->resized();
    result->resized();
    return result;
}

// Changes the state and the icon but lays nothing out, so a caller that needs it visible at once
// has to refresh the container. Tiles that cannot be folded are left alone.
void FloatingTile::setFolded (bool shouldBeFolded)
{
    if (! layoutData.canBeFolded())
        return;

    layoutData.setFoldState (shouldBeFolded ? 1 : 0);
    refreshFoldButtonIcon();
}

// Writes the fold state itself, so allowing folding also opens a tile that was folded, and
// forbidding it can never leave a tile stuck in its folded form.
void FloatingTile::setCanBeFolded (bool shouldBeFoldable)
{
    layoutData.setFoldState (shouldBeFoldable ? 0 : -1);
    resized();
}

// Switches between pixels and a share of the container. A tile of 200 pixels in a container 800
// long becomes -0.25, the minus sign marking it as relative. The other way takes the length the
// tile has on screen now, so it keeps its size at that moment. Tiles outside a resizable container
// have no such size.
void FloatingTile::toggleAbsoluteSize()
{
    auto* container = dynamic_cast<ResizableFloatingTileContainer*> (parentContainer);

    if (container == nullptr)
        return;

    const auto size = layoutData.getCurrentSize();
    const auto stacked = container->isVertical();

    if (size > 0.0)
    {
        const auto area = container->getContainerBounds();
        const auto length = stacked ? area.getHeight() : area.getWidth();

        // (No length to be relative to: the size stays.)
        if (length <= 0)
            return;

        layoutData.setCurrentSize (-(size / (double) length));
    }
    else
    {
        layoutData.setCurrentSize ((double) (stacked ? getHeight() : getWidth()));
    }

    refreshResizeButtonIcon();
    container->refreshLayout();
}

// Hands the panel to the caller and leaves the tile without content, so new content should follow
// soon through takeContent. The click settings are restored because layout mode may have switched
// them off, and the next tile reads them as the panel's own wish.
std::unique_ptr<FloatingTileContent> FloatingTile::releaseContent()
{
    if (auto* c = getContentComponent())
    {
        // The panel's own click wish goes with it.
        c->setInterceptsMouseClicks (contentClicksSelf, contentClicksChildren);
        removeChildComponent (c);
    }

    return std::move (content);
}

// Delays the deletion until the message loop runs again, keeping the panel hidden until then. One
// callback empties the whole list, so later ones may find nothing to do. If the tile goes first,
// its destructor deletes the panels and the callback finds a null pointer.
void FloatingTile::retireContent (std::unique_ptr<FloatingTileContent> panel)
{
    if (panel == nullptr)
        return;

    if (auto* c = dynamic_cast<juce::Component*> (panel.get()))
        c->setVisible (false);

    retiredContents.push_back (std::move (panel));

    juce::Component::SafePointer<FloatingTile> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->retiredContents.clear();
    });
}

// Exchanges the panels and leaves the layout data in place, so each position keeps its size and
// fold state. It returns false for null or equal tiles, and for a tile inside the other one, since
// a container would then end up within itself.
bool FloatingTile::swapContent (FloatingTile* source, FloatingTile* target)
{
    if (source == nullptr || target == nullptr || source == target)
        return false;

    if (source->isParentOf (target) || target->isParentOf (source))
    {
        showMessageWindow (source != nullptr ? source->getMainController() : nullptr, "Error", "Can't swap parents with their children", MessageWithIcon::Error);
        return false;
    }

    // Both panels are taken out before either is put back. Otherwise the first takeContent would
    // delete the panel still sitting in that tile.
    auto fromSource = source->releaseContent();
    auto fromTarget = target->releaseContent();

    // The new owner is set before the panels are placed, so that a panel asking for its tile while
    // being added gets the right one. The pairs are crossed: the source is paired with the
    // target's panel.
    for (auto [tile, panel] : { std::pair (source, fromTarget.get()), std::pair (target, fromSource.get()) })
        if (panel != nullptr)
            panel->setOwnerTile (tile);

    source->takeContent (std::move (fromTarget));
    target->takeContent (std::move (fromSource));

    for (auto* tile : { source, target })
    {
        tile->refreshButtonTooltips();
        tile->refreshMouseClickTarget();
        tile->resized();
        tile->repaint();
    }

    return true;
}

// Copies the mode and the source into every tile below, unlike layout mode, which is read from the
// root. It should start at the root, or other parts of the tree keep the old state.
void FloatingTile::setSwappingModeEnabled (bool on, FloatingTile* source)
{
    swapSource = source;
    swappingMode = on;

    if (auto* container = getContentAsContainer())
    {
        container->setSwapSource (on, source);

        for (int i = 0; i < container->getNumComponents(); ++i)
            if (auto* child = container->getComponent (i))
                child->setSwappingModeEnabled (on, source);
    }

    repaint();
}

// Rebuilds the container from its own data under another type, which creates all tiles and panels
// inside anew. Pointers to the old ones are invalid afterwards. Tiles that do not hold a container
// are left alone.
void FloatingTile::changeContainerType (const juce::Identifier& newContainerType)
{
    if (getContentAsContainer() == nullptr)
        return;

    // A deep copy: the layout objects of the live tiles stay as they are
    // until the new content is read.
    auto data = content->toDynamicObject().clone();

    if (auto* obj = data.getDynamicObject())
    {
        obj->setProperty ("Type", newContainerType.toString());

        if (auto* tiles = obj->getProperty ("Content").getArray())
        {
            // (Reversed, as the layout editor has always done it.)
            const auto n = tiles->size();

            // Swaps from both ends towards the middle. With three tiles the first and the last
            // change places and the second stays.
            for (int i = 0; i < n / 2; ++i)
                tiles->swap (i, n - 1 - i);

            for (auto& tileData : *tiles)
            {
                if (auto* tileObject = tileData.getDynamicObject())
                {
                    auto layout = tileObject->getProperty ("LayoutData");

                    if (layout.getDynamicObject() == nullptr)
                    {
                        layout = juce::var (new juce::DynamicObject());
                        tileObject->setProperty ("LayoutData", layout);
                    }

                    // The old sizes were measured along the other container's direction, or had no
                    // meaning in tabs, so each tile starts again with the same relative size.
                    layout.getDynamicObject()->setProperty ("Size", -0.5);
                }
            }
        }
    }

    setContent (data);
}

// The text is accepted only if it reads as an object. Otherwise the result is false and the tile
// keeps its present content.
bool FloatingTile::loadFromJSON (const juce::String& text)
{
    const auto data = ValueTreeReader::readJson (text);

    if (data.getDynamicObject() == nullptr)
        return false;

    setContent (data);
    return true;
}

juce::String FloatingTile::exportAsJSON() const
{
    return content != nullptr ? JSONEditor::toEditorText (content->toDynamicObject()) : juce::String();
}

FloatingTilePopup* FloatingTile::editJSON()
{
    if (content == nullptr)
        return nullptr;

    auto editor = std::make_unique<JSONEditor> (static_cast<ObjectWithDefaultProperties&> (*content));

    // 300 x 400, less in a root too small for the popup around it (its
    // frame and title strip): a popup larger than the root overhangs its
    // edge, and the status line and "Apply" would lie outside the editor.
    const auto* root = getRootFloatingTile();
    const auto frameWidth = 40, frameHeight = 40 + FloatingTilePopup::titleHeight;
    // A root 320 wide gives an editor of 280, unless the minimum is larger. The minimum wins in a
    // very small root, so the popup can still overhang there.
    const auto w = juce::jlimit (editorMinimumWidth, 300, root->getWidth() - frameWidth);
    const auto h = juce::jlimit (editorMinimumHeight, 400, root->getHeight() - frameHeight);
    editor->setSize (w, h);
    return showComponentInRootPopup (std::move (editor), moveButton.get(), moveButton->getLocalBounds().getCentre());
}

// Puts size, fold state, keys and visibility back to their defaults but keeps the panel. The icons
// and click routing are derived from those values and have to be refreshed by hand.
void FloatingTile::resetLayoutData()
{
    layoutData.reset();
    refreshResizeButtonIcon();
    refreshFoldButtonIcon();
    refreshMouseClickTarget();
    refreshRootLayout();
    refreshParentContainer();
    resized();
}

void FloatingTile::refreshAfterPanelRead()
{
    refreshRootLayout();
    refreshResizeButtonIcon();
    refreshFoldButtonIcon();
    refreshMouseClickTarget();
}

// Does one of three things: toggles visibility, removes an Empty tile, or turns a filled tile into
// an Empty one. A user who closes a filled tile twice therefore removes it. After removal this
// object no longer exists, so callers must not touch the tile once the call returns.
void FloatingTile::closeTile()
{
    if (closeTogglesVisibility)
    {
        // In this mode nothing is deleted. The layout is refreshed before the siblings are told,
        // so they see the new arrangement.
        layoutData.setVisible (! layoutData.isVisible());

        if (parentContainer != nullptr)
        {
            parentContainer->refreshLayout();
            parentContainer->notifySiblingChange();
        }

        return;
    }

    // An Empty root has no container to leave: it stays as it is.
    if (isEmpty() && parentContainer == nullptr)
        return;

    if (auto* c = getContentComponent())
        fadeOut (*c, 300);

    if (isEmpty())
    {
        // The container deletes this tile.
        parentContainer->removeFloatingTile (this);
        return;
    }

    // The panel (a container with all its tiles) leaves the layout now but
    // is deleted only once the message loop runs again: a panel may close
    // its own tile, or the tile holding its container, from one of its own
    // callbacks, which must not return into a deleted panel.
    retireContent (releaseContent());
    takeContent (std::make_unique<EmptyComponent> (this));

    // The new Empty panel fades in over the same 300 milliseconds in which the picture of the old
    // one fades out. This one animates the component itself, since it stays.
    if (auto* c = getContentComponent())
    {
        c->setAlpha (0.0f);
        juce::Desktop::getInstance().getAnimator().animateComponent (c, c->getBounds(), 1.0f, 300, false, 1.0, 1.0);
    }

    layoutData.reset();
    refreshResizeButtonIcon();
    refreshFoldButtonIcon();
    afterContentChange();
    refreshRootLayout();
    refreshParentContainer();
    resized();
}

// A locked tile still gets the menu, with its entries greyed out. The entry for swapping carries a
// tick while the mode is on, because choosing it again ends the mode. The submenu appears only for
// containers.
juce::PopupMenu FloatingTile::createMoveMenu()
{
    const auto unlocked = ! locked;

    juce::PopupMenu m;
    m.setLookAndFeel (&popupLookAndFeel);
    m.addItem (SwapPosition, "Swap Position", unlocked, swappingMode);

    juce::PopupMenu::Item edit ("Edit JSON");
    edit.setID (EditJSON).setEnabled (unlocked).setImage (FloatingTileContent::Factory::getIconDrawable (22));
    m.addItem (std::move (edit));

    if (auto* container = getContentAsContainer())
    {
        const auto type = container->getTypeId();

        juce::PopupMenu types;
        const std::tuple<int, const char*, const char*> entries[] = {
            { TabsItem, "Tabs", "Tabs" },
            { HorizontalTileItem, "Horizontal Tile", "HorizontalTile" },
            { VerticalTileItem, "Vertical Tile", "VerticalTile" }
        };

        for (const auto& [id, text, typeId] : entries)
        {
            // The present type is ticked and cannot be chosen, which avoids rebuilding the
            // container for nothing. The item ids also select the icons, so changing an id changes
            // its icon.
            const auto current = type == juce::Identifier (typeId);
            juce::PopupMenu::Item item (text);
            item.setID (id).setEnabled (! current).setTicked (current).setImage (FloatingTileContent::Factory::getIconDrawable (id));
            types.addItem (std::move (item));
        }

        m.addSubMenu ("Swap Container Type", types, unlocked);
    }

    return m;
}

void FloatingTile::performMoveMenuAction (int menuItem)
{
    switch (menuItem)
    {
        case SwapPosition:
            // The mode is switched for the whole tree with this tile as the source. Its own flag
            // can stand for the tree's state because the root copies the mode into every tile.
            getRootFloatingTile()->setSwappingModeEnabled (! swappingMode, this);
            return;
        case EditJSON:          editJSON(); return;
        case TabsItem:           changeContainerType ("Tabs"); return;
        case HorizontalTileItem: changeContainerType ("HorizontalTile"); return;
        case VerticalTileItem:   changeContainerType ("VerticalTile"); return;
        default: return;
    }
}

void FloatingTile::showMoveMenu()
{
    auto m = createMoveMenu();
    juce::Component::SafePointer<FloatingTile> self (this);
    const auto result = PopupLookAndFeel::showPopupMenuAtComponent (m, moveButton.get(), true);

    // The tile may have gone while the menu was open.
    if (result != 0 && self != nullptr)
        performMoveMenuAction (result);
}

// toggleFold may have changed a tile other than this one, so its result is repainted, not this
// tile.
void FloatingTile::tileButtonClicked (juce::Button* b)
{
    if (b == foldButton.get())
    {
        if (auto* changed = toggleFold())
            changed->repaint();
    }
    else if (b == resizeButton.get())
        toggleAbsoluteSize();
    else if (b == moveButton.get())
        showMoveMenu();
    else if (b == closeButton.get())
        closeTile(); // (may delete this tile)
}

// Letters match regardless of case: codes 97 and 65 count as the same key. Codes of 256 and above,
// used for special keys, must be equal. A text character of 0 on either side matches anything,
// since a key read from a description often has none. The modifiers must be identical.
bool FloatingTile::keyPressesMatch (const juce::KeyPress& a, const juce::KeyPress& b)
{
    const auto codeA = a.getKeyCode();
    const auto codeB = b.getKeyCode();

    auto codesMatch = codeA == codeB;

    if (! codesMatch && codeA >= 0 && codeA < 256 && codeB >= 0 && codeB < 256)
        codesMatch = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) codeA)
                     == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) codeB);

    const auto textA = a.getTextCharacter();
    const auto textB = b.getTextCharacter();

    return codesMatch && a.getModifiers() == b.getModifiers() && (textA == textB || textA == 0 || textB == 0);
}

// Tries the tab cycle key, the focus key and the fold key in that order, so the first wins when
// two are the same. A tile that is not on screen ignores keys. A matching key counts as used even
// if it had no effect, which keeps it from reaching others.
bool FloatingTile::handleKeyPressOnThisTile (const juce::KeyPress& key)
{
    if (! isShowing() || content == nullptr)
        return false;

    if (auto* tabs = dynamic_cast<FloatingTabComponent*> (content.get()); tabs != nullptr && tabs->getCycleKeyPress().isNotEmpty())
    {
        const auto cycle = TopLevelWindowWithKeyMappings::getFirstKeyPress (this, juce::Identifier (tabs->getCycleKeyPress()));

        if (cycle.isValid() && keyPressesMatch (key, cycle))
        {
            tabs->selectNeighbourTab (true);
            tabs->grabKeyboardFocus();
            return true;
        }
    }

    const auto focusKey = TopLevelWindowWithKeyMappings::getKeyPressFromString (this, layoutData.getProperty (LayoutData::FocusKeyPress).toString());

    if (focusKey.isValid() && keyPressesMatch (key, focusKey))
    {
        if (auto* c = getContentComponent())
            c->grabKeyboardFocus();

        return true;
    }

    const auto foldKey = TopLevelWindowWithKeyMappings::getKeyPressFromString (this, layoutData.getProperty (LayoutData::FoldKeyPress).toString());

    if (foldKey.isValid() && keyPressesMatch (key, foldKey))
    {
        if (auto* changed = toggleFold())
            changed->grabKeyboardFocus();

        return true;
    }

    return false;
}

// Tiles below the root refuse keys, so the framework passes them up the parents until the root
// gets them. The root tries itself first and then the tiles below, skipping itself on the walk
// because its own panel is part of it.
bool FloatingTile::keyPressed (const juce::KeyPress& key)
{
    if (! isRootTile())
        return false;

    if (handleKeyPressOnThisTile (key))
        return true;

    // (A key's action may rebuild the tree: the walk takes no tile list.)
    return forEach<FloatingTileContent> (this, [&key, this] (FloatingTileContent* panel)
    {
        auto* tile = panel->getParentShell();
        return tile != nullptr && tile != this && tile->handleKeyPressOnThisTile (key);
    });
}

// A component that can already be resized, found by a corner handle anywhere below it, is returned
// as it is, since a second handle would compete with the first. Others are wrapped in a viewport
// that takes ownership. Null is passed back.
std::unique_ptr<juce::Component> FloatingTile::wrapInResizableViewport (std::unique_ptr<juce::Component> component,
                                                                        bool startMaximised)
{
    if (component == nullptr)
        return component;

    // Stored as a std::function captured by reference because a plain lambda cannot call itself.
    // The search stops at the first handle found.
    const std::function<bool (juce::Component&)> hasCorner = [&hasCorner] (juce::Component& c)
    {
        if (dynamic_cast<juce::ResizableCornerComponent*> (&c) != nullptr)
            return true;

        for (auto* child : c.getChildren())
            if (hasCorner (*child))
                return true;

        return false;
    };

    if (hasCorner (*component))
        return component;

    auto viewport = std::make_unique<ResizableViewport> (getTopLevelComponent()->getHeight(), startMaximised);
    viewport->setComponent (std::move (component));
    return viewport;
}

//==============================================================================

EmptyComponent::EmptyComponent (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    setTooltip ("Right click to create a Panel");
    // The tile handles the clicks on an Empty panel, so the panel lets them through;
    // refreshMouseClickTarget sets this again whenever the content changes.
    setInterceptsMouseClicks (false, true);

    // Each Empty panel gets its own faint random colour, so that neighbouring empty tiles can be
    // told apart.
    juce::Random r;
    r.setSeedRandomly();
    tint = tintFromBits ((juce::uint32) r.nextInt());
}

// Takes red, green and blue from the lower three bytes and ignores the top one. The bits
// 0x00ff8040 give 255, 128 and 64, with a fixed alpha of about ten percent so that the tile
// background stays visible.
juce::Colour EmptyComponent::tintFromBits (juce::uint32 bits)
{
    return juce::Colour ((juce::uint8) ((bits >> 16) & 0xff), (juce::uint8) ((bits >> 8) & 0xff), (juce::uint8) (bits & 0xff),
                         (juce::uint8) 0x1a);
}

void EmptyComponent::paint (juce::Graphics& g)
{
    g.fillAll (tint);
}

// Should a press arrive here after all, it is treated as a press on the tile, with its position
// converted to the tile's coordinates.
void EmptyComponent::mouseDown (const juce::MouseEvent& e)
{
    if (auto* tile = getParentShell())
        tile->mouseDown (e.getEventRelativeTo (tile));
}

SpacerPanel::SpacerPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    // The panel has nothing to click, so presses go to what lies behind it.
    setInterceptsMouseClicks (false, false);
}

void SpacerPanel::paint (juce::Graphics& g)
{
    g.setColour (getColour (ColourHolder::bgColour));
    // The panel covers the whole tile, so filling just the content bounds keeps the title strip
    // painted by the tile visible.
    g.fillRect (getParentContentBounds());
}

} // namespace vantor
