/*
 * Runs a row of tabs over a set of floating tiles, one tab for each tile. Two lists describe the
 * same pages: the container's tiles, which hold the content, and the JUCE tab list, which only
 * points at them. componentAdded, componentRemoved and moveContent carry a change in the first
 * over to the second, and code that reorders the container directly must also call moveTab. Tab
 * names and close buttons are brought up to date in resized(), so operations that change a page's
 * title or content call it afterwards. The menu and the prompts can outlive the page they were
 * opened for, so their answers are checked against safe pointers before use.
 */
#include "ui/floating/tiles/FloatingTabComponent.h"

#include "core/compression/ValueTreeReader.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/dialogs/MessageWindows.h"

namespace vantor
{

namespace
{
    // These are the property names of the stored layout: renaming one means that objects saved
    // under the old name no longer restore that value.
    const juce::Identifier currentTabId ("CurrentTab");
    const juce::Identifier cycleKeyPressId ("CycleKeyPress");

    // The tab bar's fold-button offset (the bar moves right of it).
    constexpr int foldOffset = 16;

    // Two crossing bars in a unit square, each a fifth of it thick and centred (0.4 to 0.6). Only
    // the proportions matter, since the ShapeButton scales the path to its own bounds.
    juce::Path plusIcon()
    {
        juce::Path p;
        p.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);
        p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
        return p;
    }

    // Finds the container from a tab bar, tab button or close button by walking up the parents.
    // Gives null for a component that is not inside one, which callers have to test.
    FloatingTabComponent* tabsOf (const juce::Component& c)
    {
        return c.findParentComponentOfClass<FloatingTabComponent>();
    }
}

//==============================================================================

FloatingTabComponent::CloseButton::CloseButton()
    : juce::ShapeButton ("Close", juce::Colours::white.withAlpha ((juce::uint8) 0x33),
                         juce::Colours::white.withAlpha ((juce::uint8) 0xcc), juce::Colours::white)
{
    setShape (FloatingTileContent::Factory::getIconPath (10), false, true, true);
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 3, {}));
    // The component keeps just a pointer to the effect, so the shadow has to be a member that
    // lives as long as the button.
    setComponentEffect (&shadow);
    addListener (this);
}

FloatingTabComponent::CloseButton::~CloseButton()
{
    removeListener (this);
}

void FloatingTabComponent::CloseButton::buttonClicked (juce::Button*)
{
    auto* tabButton = findParentComponentOfClass<juce::TabBarButton>();
    auto* tabs = tabsOf (*this);

    if (tabButton != nullptr && tabs != nullptr)
        tabs->closeTab (tabButton->getIndex()); // (this button may be gone on return)
}

//==============================================================================

juce::Path FloatingTabComponent::LookAndFeel::createTabShape (juce::Rectangle<float> r)
{
    // A rectangle with its two upper corners cut off and a one pixel gap above. For a 100 x 20
    // area at the origin the outline runs (0, 4), (3, 1), (97, 1), (100, 4), (100, 20), (0, 20).
    juce::Path p;
    p.startNewSubPath (r.getX(), r.getY() + 4.0f);
    p.lineTo (r.getX() + 3.0f, r.getY() + 1.0f);
    p.lineTo (r.getRight() - 3.0f, r.getY() + 1.0f);
    p.lineTo (r.getRight(), r.getY() + 4.0f);
    p.lineTo (r.getRight(), r.getBottom());
    p.lineTo (r.getX(), r.getBottom());
    p.closeSubPath();
    return p;
}

void FloatingTabComponent::LookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int, int)
{
    // The look and feel holds no reference to its container, so the colours are looked up through
    // the bar's parents at each paint.
    auto* tabs = tabsOf (bar);

    if (tabs == nullptr || bar.getCurrentTabIndex() < 0)
        return;

    if (auto* front = bar.getTabButton (bar.getCurrentTabIndex()))
    {
        g.setColour (tabs->getColour (ColourHolder::itemColour1));
        g.fillPath (createTabShape (front->getBounds().toFloat()));
    }
}

juce::Rectangle<int> FloatingTabComponent::LookAndFeel::getTabButtonExtraComponentBounds (const juce::TabBarButton& button,
                                                                                          juce::Rectangle<int>&, juce::Component&)
{
    // Puts the close button 2 pixels from the right edge: in a tab 100 wide it covers x = 82 to
    // 98. The text area passed in is left as it is; room for the button comes from
    // getTabButtonBestWidth.
    return { button.getWidth() - 18, 2, 16, 16 };
}

void FloatingTabComponent::LookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    if (isMouseOver)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x13));
        g.fillPath (createTabShape ({ 0.0f, 0.0f, (float) button.getWidth(), 20.0f }));
    }

    auto* tabs = tabsOf (button);
    g.setColour (tabs != nullptr ? tabs->getColour (ColourHolder::textColour) : juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (button.getButtonText(), 5, 2, button.getWidth() - 10, button.getHeight() - 4,
                juce::Justification::centredLeft, true);
}

int FloatingTabComponent::LookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    // The font must match the one in drawTabButton, or the measured width is wrong for the drawn
    // text. The 48 extra pixels hold the left margin and the close button: a text 60 wide gives a
    // tab of 108, where the text ends at 65 and the button starts at 90.
    return juce::Font (14.0f).getStringWidth (button.getButtonText()) + 48;
}

//==============================================================================

FloatingTabComponent::FloatingTabComponent (FloatingTile* parent)
    : FloatingTileContainer (parent),
      juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    setOutline (0);
    setTabBarDepth (tabBarDepth);
    setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    getTabbedButtonBar().setLookAndFeel (&tabLookAndFeel);

    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xff515151));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xff666666));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colours::white);

    addButton = std::make_unique<juce::ShapeButton> ("Add", juce::Colours::white.withAlpha ((juce::uint8) 0xb2),
                                                     juce::Colours::white, juce::Colours::white);
    addButton->setShape (plusIcon(), false, false, true);
    addButton->setWantsKeyboardFocus (false);
    addButtonShadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 3, {}));
    addButton->setComponentEffect (&addButtonShadow);
    addButton->addListener (this);
    addAndMakeVisible (*addButton);

    // Comes last because adding a tile can lead into componentAdded and resized(), and the latter
    // uses addButton without a null test.
    addEmptyTile();
}

FloatingTabComponent::~FloatingTabComponent()
{
    // Set before the tiles go, so that componentRemoved stops after taking out the tab and
    // refreshLayout does nothing. The clearing happens here and not in a base destructor, because
    // this class's overrides are no longer called once its own destructor has finished.
    beingDeleted = true;
    clear();
    clearTabs();
    // The bar belongs to the base class and outlives the tabLookAndFeel member, so it must let go
    // of it first.
    getTabbedButtonBar().setLookAndFeel (nullptr);
    addButton->removeListener (this);
    addButton.reset();
}

void FloatingTabComponent::addEmptyTile()
{
    addFloatingTile (std::make_unique<FloatingTile> (getMainController(), this, juce::var()));
}

juce::var FloatingTabComponent::getDefaultProperty (int index) const
{
    switch (index)
    {
        case CurrentTab:    return -1;
        case CycleKeyPress: return juce::String();
        default:            return FloatingTileContainer::getDefaultProperty (index);
    }
}

juce::Identifier FloatingTabComponent::getDefaultablePropertyId (int index) const
{
    switch (index)
    {
        case CurrentTab:    return currentTabId;
        case CycleKeyPress: return cycleKeyPressId;
        default:            return FloatingTileContainer::getDefaultablePropertyId (index);
    }
}

juce::var FloatingTabComponent::toDynamicObject() const
{
    auto object = FloatingTileContainer::toDynamicObject();
    storePropertyInObject (object, CurrentTab, getCurrentTabIndex());
    storePropertyInObject (object, CycleKeyPress, cycleKeyPress);
    return object;
}

void FloatingTabComponent::fromDynamicObject (const juce::var& object)
{
    // Both lists are emptied before the base class reads the new tiles; leftover tabs would shift
    // the tab indices against the tile indices.
    clear();
    clearTabs();

    FloatingTileContainer::fromDynamicObject (object);

    if (const auto key = getPropertyFromObject (object, CycleKeyPress).toString(); key.isNotEmpty())
        cycleKeyPress = key;

    for (int i = 0; i < getNumComponents(); ++i)
        getComponent (i)->getLayoutData().setFoldState (0);

    // An index outside the tabs (or none stored) selects no tab.
    const auto index = ValueTreeReader::toInt (getPropertyFromObject (object, CurrentTab), -1, getNumTabs(), -1);
    // The upper limit given to toInt is the tab count itself, one past the last index. With 3 tabs
    // a 2 selects the last one, while a 3 still has to be turned into -1 here.
    setCurrentTabIndex (juce::isPositiveAndBelow (index, getNumTabs()) ? index : -1, true);
}

juce::Rectangle<int> FloatingTabComponent::getContainerBounds() const
{
    return { 0, tabBarDepth, getWidth(), juce::jmax (0, getHeight() - tabBarDepth) };
}

void FloatingTabComponent::refreshLayout()
{
    // While content is being read or torn down the two lists may be out of step, so no layout is
    // attempted.
    if (beingDeleted || isReadingContent())
        return;

    FloatingTileContainer::refreshLayout();

    // Called directly because JUCE calls resized() from setBounds only when the size changes, and
    // the page's inner layout may need renewing at an unchanged size. With no tab selected the
    // index is -1 and there is no tile to lay out.
    if (auto* tile = getComponent (getCurrentTabIndex()))
        tile->resized();

    resized();
}

// Picks the text of a tab. With best set, a filled page gives its best title and an empty one its
// dynamic title, or its custom title if that is blank; without best only the custom title counts.
// A missing tile or panel, or a blank result, gives "Untitled".
juce::String FloatingTabComponent::tabNameOf (FloatingTile* tile, bool best)
{
    auto* panel = tile != nullptr ? tile->getCurrentFloatingPanel() : nullptr;

    if (panel == nullptr)
        return "Untitled";

    // An Empty page has no title of its own.
    auto name = best && ! tile->isEmpty() ? panel->getBestTitle()
                                          : (panel->getDynamicTitle().isNotEmpty() && best ? panel->getDynamicTitle() : panel->getCustomTitle());
    return name.isEmpty() ? juce::String ("Untitled") : name;
}

void FloatingTabComponent::componentAdded (FloatingTile* tile)
{
    // The last argument leaves ownership of the tile with the container: the tab must not delete
    // it. The name is provisional, as resized() replaces it with the best title.
    addTab (tabNameOf (tile, false), juce::Colours::transparentBlack, tile, false);

    // The tab button takes ownership of the close button and deletes it with the tab or when
    // another extra component is set.
    if (auto* button = getTabbedButtonBar().getTabButton (getNumTabs() - 1))
        button->setExtraComponent (new CloseButton(), juce::TabBarButton::afterText);

    setCurrentTabIndex (getNumTabs() - 1);

    if (isReadingContent())
        return;

    notifySiblingChange();
    resized();
    repaint();
}

void FloatingTabComponent::componentRemoved (FloatingTile* tile)
{
    // The tab is searched by pointer and not by the container's index, as the container's list may
    // already have changed at this point.
    if (const auto index = indexOfTile (tile); index >= 0)
        removeTab (index);

    if (beingDeleted)
        return;

    // After a removal the last remaining tab is selected, whichever tab was closed. With none left
    // this passes -1, which means no selection.
    setCurrentTabIndex (getNumTabs() - 1);
    notifySiblingChange();
    resized();
    repaint();
}

int FloatingTabComponent::indexOfTile (FloatingTile* tile) const
{
    for (int i = 0; i < getNumTabs(); ++i)
        if (getTabContentComponent (i) == tile)
            return i;

    return -1;
}

void FloatingTabComponent::moveContent (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, getNumComponents()) || to < 0)
        return;

    // Moves the tile and its tab together, the tab without animation. The target is clamped for
    // the tab only: with 3 tabs a target of 7 moves the tab to index 2.
    FloatingTileContainer::moveContent (from, to);
    moveTab (from, juce::jmin (to, getNumTabs() - 1), false);
}

int FloatingTabComponent::addTabOfType (const juce::Identifier& typeId)
{
    addFloatingTile (std::make_unique<FloatingTile> (getMainController(), this, juce::var()));
    // The new tile's pointer was given away with the unique_ptr, so it is fetched back as the last
    // component. This relies on addFloatingTile appending.
    auto* tile = getComponent (getNumComponents() - 1);
    tile->setNewContent (typeId);
    resized();
    return getNumComponents() - 1;
}

void FloatingTabComponent::selectNeighbourTab (bool forward)
{
    const auto n = getNumTabs();

    if (n < 2)
        return;

    const auto current = getCurrentTabIndex();
    // Wraps at both ends. With 3 tabs, forward from 2 gives 0 and backward from 0 gives 2; with
    // nothing selected (-1) forward gives 0 and backward gives 2.
    setCurrentTabIndex (forward ? (current + 1) % n : (current <= 0 ? n - 1 : current - 1));
}

void FloatingTabComponent::setAddButtonCallback (std::function<void()> f)
{
    addButtonCallback = std::move (f);
}

void FloatingTabComponent::buttonClicked (juce::Button* b)
{
    if (b != addButton.get())
        return;

    // A callback that has been set replaces the default action; no empty tile is added besides.
    if (addButtonCallback)
        addButtonCallback();
    else
        addEmptyTile();
}

void FloatingTabComponent::closeTab (int tabIndex)
{
    auto* tile = dynamic_cast<FloatingTile*> (getTabContentComponent (tabIndex));

    if (tile == nullptr || indexOf (tile) < 0)
        return;

    // An empty page holds nothing to lose, so it goes without a question.
    if (tile->isEmpty())
    {
        removeFloatingTile (tile);
        return;
    }

    const auto title = tile->getCurrentFloatingPanel() != nullptr ? tile->getCurrentFloatingPanel()->getBestTitle() : juce::String();

    // The page may be deleted while the question is open, so the raw pointer is not used after it.
    juce::Component::SafePointer<FloatingTile> safe (tile);

    if (showYesNoWindow (findControllerOfComponent (this), "Delete tab", "Do you want to delete the tab " + title) && safe != nullptr)
        removeFloatingTile (safe.getComponent());
}

// A selection sort by the panels' current index, moving the smallest remaining one to position i.
// Pages whose panel has no such index are passed over and end up behind the indexed ones. Indices
// 3, none, 1 become 1, 3, none after one move. Equal indices keep their order, because the
// comparison is strict and a move shifts the pages between instead of swapping.
void FloatingTabComponent::sortTabs()
{
    const auto indexOfPanel = [this] (int position, int& result)
    {
        auto* tile = getComponent (position);
        auto* indexed = tile != nullptr ? dynamic_cast<PanelWithCurrentIndex*> (tile->getCurrentFloatingPanel()) : nullptr;

        if (indexed == nullptr)
            return false;

        result = indexed->getCurrentIndex();
        return true;
    };

    for (int i = 0; i < getNumComponents(); ++i)
    {
        auto best = -1, bestIndex = 0;

        for (int j = i; j < getNumComponents(); ++j)
        {
            int index = 0;

            if (indexOfPanel (j, index) && (best < 0 || index < bestIndex))
            {
                best = j;
                bestIndex = index;
            }
        }

        if (best > i)
        {
            // Calls the base version, as this class's own moveContent would move the tab as well
            // and the moveTab below would then move it a second time.
            FloatingTileContainer::moveContent (best, i);
            moveTab (best, i, true);
        }
    }
}

void FloatingTabComponent::performTabMenuAction (int tabIndex, int menuItem)
{
    auto* tile = dynamic_cast<FloatingTile*> (getTabContentComponent (tabIndex));

    if (tile == nullptr)
        return;

    auto* panel = tile->getCurrentFloatingPanel();

    switch (menuItem)
    {
        case RenameTab:
        {
            if (panel == nullptr)
                return;

            // A cancelled prompt leaves the title; a confirmed empty text
            // clears it. The page (or this container) may be deleted while
            // the prompt is open.
            auto text = panel->getCustomTitle();
            juce::Component::SafePointer<FloatingTile> safeTile (tile);
            juce::Component::SafePointer<juce::Component> self (this);

            // The panel pointer is only compared until the tile is known to show the same panel
            // still; a page whose content was replaced during the prompt is not renamed.
            if (askForText (findControllerOfComponent (this), "Tab", "Enter the tab name", text) && self != nullptr && safeTile != nullptr
                && safeTile->getCurrentFloatingPanel() == panel)
            {
                panel->setCustomTitle (text);
                // Transfers the new title to the tab, since the name is read from the panel there.
                resized();
                getTabbedButtonBar().repaint();
            }

            return;
        }
        case ExportTab:
            if (panel != nullptr)
                platform::DialogSeam::copyTextToClipboard (juce::JSON::toString (panel->toDynamicObject(), false, 8));
            return;

        case ReplaceTab:
        {
            // Only a panel object (the export's form) replaces the page.
            const auto data = ValueTreeReader::readJson (platform::DialogSeam::getTextFromClipboard());

            if (data.getDynamicObject() != nullptr)
            {
                tile->setContent (data);
                resized();
            }

            return;
        }
        case CloseAllTabs:
            while (getNumComponents() > 0)
                removeFloatingTile (getComponent (0));
            return;

        case CloseOtherTabs:
            if (const auto index = indexOf (tile); index >= 0)
            {
                // With the kept page at index 0, the others can be removed at index 1 until one
                // tile remains, without tracking how the indices shift.
                moveContent (index, 0);

                while (getNumComponents() > 1)
                    removeFloatingTile (getComponent (1));
            }
            return;

        case MoveToFront:
            if (const auto index = indexOf (tile); index > 0)
            {
                FloatingTileContainer::moveContent (index, 0);
                moveTab (index, 0, true);
            }
            return;

        case SortTabs:
            sortTabs();
            return;

        default:
            return;
    }
}

void FloatingTabComponent::popupMenuClickOnTab (int tabIndex, const juce::String&)
{
    auto* tile = dynamic_cast<FloatingTile*> (getTabContentComponent (tabIndex));

    if (tile == nullptr)
        return;

    const auto unlocked = ! tile->isLocked();

    juce::PopupMenu m;
    m.setLookAndFeel (&popupLookAndFeel);
    m.addItem (RenameTab, "Rename Tab", unlocked);
    m.addSeparator();
    m.addItem (ExportTab, "Export Tab as JSON", unlocked);
    m.addItem (ReplaceTab, "Replace Tab with JSON in clipboard", unlocked);
    m.addItem (CloseAllTabs, "Close all tabs", getNumTabs() > 0);
    m.addItem (CloseOtherTabs, "Close other tabs", getNumTabs() > 1);
    // Stays enabled but ticked for the first tab; choosing it there changes nothing, as the action
    // requires an index above 0.
    m.addItem (MoveToFront, "Move to front", true, tabIndex == 0);
    m.addItem (SortTabs, "Sort tabs", true);

    // The page (or this container) may be deleted while the menu is open;
    // the answer then belongs to nothing.
    juce::Component::SafePointer<FloatingTile> safeTile (tile);
    juce::Component::SafePointer<juce::Component> self (this);

    const auto result = PopupLookAndFeel::showPopupMenuAtComponent (m, getTabbedButtonBar().getTabButton (tabIndex), true);

    // A result of 0 means the menu was dismissed. The tab at this index must also still show the
    // same tile, or the action would hit whichever page has moved there.
    if (result != 0 && self != nullptr && safeTile != nullptr && getTabContentComponent (tabIndex) == safeTile.getComponent())
        performTabMenuAction (tabIndex, result);
}

void FloatingTabComponent::currentTabChanged (int newIndex, const juce::String&)
{
    // Focus is taken only by content that is on screen and wants it; JUCE expects a component to
    // be showing when it grabs the focus.
    if (auto* tile = getComponent (newIndex))
        if (auto* c = tile->getContentComponent(); c != nullptr && c->isShowing() && c->getWantsKeyboardFocus())
            c->grabKeyboardFocus();
}

void FloatingTabComponent::mouseDown (const juce::MouseEvent& e)
{
    // JUCE's mouse events carry no back and forward buttons: those come
    // through extraMouseButtonPressed.
    juce::ignoreUnused (e);
}

bool FloatingTabComponent::extraMouseButtonPressed (platform::ExtraMouseButtons::Button button, juce::Point<int> screenPosition)
{
    // The position arrives in screen coordinates. getComponentAt returns this container only where
    // no child lies under the point, so a press over a page or the tab bar is left unhandled.
    if (getNumTabs() < 2 || getComponentAt (getLocalPoint (nullptr, screenPosition)) != this)
        return false;

    selectNeighbourTab (button == platform::ExtraMouseButtons::Button::forward);
    return true;
}

void FloatingTabComponent::paint (juce::Graphics& g)
{
    g.setColour (getColour (ColourHolder::bgColour));
    g.fillRect (0, 0, getWidth(), tabBarDepth);
    // The strip has the colour of the front tab's shape, so the selected tab and the strip read as
    // one surface.
    g.setColour (getColour (ColourHolder::itemColour1));
    g.fillRect (0, 20, getWidth(), 4);
}

void FloatingTabComponent::resized()
{
    auto* tile = getParentShell();

    // During construction there is no parent yet, and without the shell's panel the layout has
    // nothing to refer to.
    if (getParentComponent() == nullptr || tile == nullptr || tile->getCurrentFloatingPanel() == nullptr)
        return;

    juce::TabbedComponent::resized();

    auto& bar = getTabbedButtonBar();

    // The loop uses one index for both lists, so it is skipped while a tile has been added or
    // removed in only one of them.
    if (getNumTabs() == getNumComponents())
    {
        for (int i = 0; i < getNumTabs(); ++i)
        {
            auto* page = getComponent (i);
            const auto name = tabNameOf (page, true);

            if (bar.getTabNames()[i] != name)
                setTabName (i, name);

            if (page->isLocked() || ! isDynamic())
                if (auto* button = bar.getTabButton (i); button != nullptr && button->getExtraComponent() != nullptr)
                    button->setExtraComponent (nullptr, juce::TabBarButton::afterText);
        }
    }

    addButton->setVisible (isDynamic());

    const auto offset = tile->isFoldButtonShown() ? foldOffset : 0;

    // Has to follow the base class's resized(), which places the bar at full width, and precede
    // the add button's placement, which reads the tab positions.
    if (offset != 0)
        bar.setBounds (bar.getBounds().withTrimmedLeft (offset));

    if (getNumTabs() > 0)
    {
        auto* last = bar.getTabButton (getNumTabs() - 1);
        // The tab button's right edge is relative to the bar, which itself starts at the offset.
        // With an offset of 16 and a last tab ending at 120, the add button sits at x = 140.
        addButton->setBounds (offset + last->getRight() + 4, 2, 16, 16);
    }
    else
    {
        addButton->setBounds (offset + 2, 2, 16, 16);
    }

    addButton->toFront (false);
}

} // namespace vantor
