#pragma once

// FloatingTabComponent ("Tabs"): a tile container that shows its tiles as
// the pages of a tabbed component: one tab per tile, named after the tile's
// panel, a close button on each tab, an add button after the last one, a
// menu per tab (rename, JSON export and import through the clipboard,
// closing, moving, sorting) and cycling through the tabs.
//
// PanelWithCurrentIndex: a panel that shows one of several indexed items
// (the module-connected panels); "Sort tabs" orders those by their index.
//
// Threads: message thread only.

#include "platform/input/ExtraMouseButtons.h"
#include "ui/floating/tiles/FloatingTileContainer.h"

#include <functional>

namespace vantor
{

class PanelWithCurrentIndex
{
public:
    virtual ~PanelWithCurrentIndex() = default;
    virtual int getCurrentIndex() const = 0;
};

class FloatingTabComponent : public FloatingTileContainer,
                             public juce::TabbedComponent,
                             public platform::ExtraMouseButtons::Receiver,
                             private juce::Button::Listener
{
public:
    enum TabPropertyIds
    {
        CurrentTab = FloatingTileContainer::numContainerPropertyIds,
        CycleKeyPress,
        numTabPropertyIds
    };

    enum MenuItems
    {
        RenameTab = 1,
        ExportTab,
        ReplaceTab,
        CloseAllTabs,
        MoveToFront,
        SortTabs,
        CloseOtherTabs
    };

    static constexpr int tabBarDepth = 24;

    class CloseButton : public juce::ShapeButton,
                        private juce::Button::Listener
    {
    public:
        CloseButton();
        ~CloseButton() override;

    private:
        void buttonClicked (juce::Button* b) override;
        juce::DropShadowEffect shadow;
    };

    class LookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        void drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h) override;
        juce::Rectangle<int> getTabButtonExtraComponentBounds (const juce::TabBarButton& button, juce::Rectangle<int>& textArea,
                                                               juce::Component& extra) override;
        void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;
        int getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth) override;

        // The tab outline for a rectangle: bevelled top corners.
        static juce::Path createTabShape (juce::Rectangle<float> area);
    };

    explicit FloatingTabComponent (FloatingTile* parent);
    ~FloatingTabComponent() override;

    juce::Identifier getTypeId() const override { return "Tabs"; }
    juce::String getTitle() const override { return {}; }

    juce::var toDynamicObject() const override;

    // Tiles read into tabs are unfolded; "CurrentTab" selects its tab (none
    // for an index outside the tabs or no "CurrentTab").
    void fromDynamicObject (const juce::var& object) override;

    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numTabPropertyIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    juce::Rectangle<int> getContainerBounds() const override;
    void refreshLayout() override;
    void componentAdded (FloatingTile* tile) override;
    void componentRemoved (FloatingTile* tile) override;

    // Moves the tile and its tab.
    void moveContent (int from, int to) override;

    // A new tab holding a panel of the type; its index.
    int addTabOfType (const juce::Identifier& typeId);
    FloatingTile* getTileAt (int index) const { return getComponent (index); }

    // Selects the next tab (after the last the first) or the previous one
    // (before the first the last); the forward and back mouse buttons and
    // the cycle key do this. Nothing happens with fewer than two tabs.
    void selectNeighbourTab (bool forward);

    // The action of the add button; an empty function gives back the
    // default (a new Empty tab at the end).
    void setAddButtonCallback (std::function<void()> f);

    const juce::String& getCycleKeyPress() const noexcept { return cycleKeyPress; }

    // The action of a tab menu entry on the tab at the index.
    void performTabMenuAction (int tabIndex, int menuItem);

    // The tab's close button: an Empty page closes at once, another only
    // once the user agrees.
    void closeTab (int tabIndex);

    // Orders the tabs of indexed panels by their index; the others keep
    // their places.
    void sortTabs();

    juce::Button& getAddButton() noexcept { return *addButton; }

    void mouseDown (const juce::MouseEvent& e) override;

    // The mouse's back and forward buttons pressed on the tab component
    // itself (not on a page or tab button): with two tabs or more, forward
    // selects the next tab and back the previous one, both wrapping.
    bool extraMouseButtonPressed (platform::ExtraMouseButtons::Button button, juce::Point<int> screenPosition) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void currentTabChanged (int newIndex, const juce::String& name) override;
    void popupMenuClickOnTab (int tabIndex, const juce::String& tabName) override;

private:
    void buttonClicked (juce::Button* b) override;
    int indexOfTile (FloatingTile* tile) const;
    void addEmptyTile();
    static juce::String tabNameOf (FloatingTile* tile, bool best);

    juce::String cycleKeyPress;
    std::unique_ptr<juce::ShapeButton> addButton;
    juce::DropShadowEffect addButtonShadow;
    std::function<void()> addButtonCallback;
    PopupLookAndFeel popupLookAndFeel;
    LookAndFeel tabLookAndFeel;
    bool beingDeleted = false;
    platform::ExtraMouseButtons::Listening extraButtons;
};

} // namespace vantor
