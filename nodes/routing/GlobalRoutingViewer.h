#pragma once

// The interface of the global routing manager (GlobalRoutingManager.h):
//
// - RoutingIcons: the icon set of the routing interface. Every name ("goto",
//   "new", "debug") gives an empty path: the buttons built on it are there
//   and take clicks but draw nothing.
// - EditorBase: the icon set with a counted reference to the manager, the
//   base of the viewer and of the routing nodes' slot editors
//   (SlotBaseEditor.h). It lets the manager go before the icons.
// - DebugComponent, the Global Routing Viewer (500 x 300; createDebugComponent,
//   also the debug popup of the scripts' "GlobalRoutingManager" object):
//   under the headline "Global Cables" one 28-px row per cable, then under
//   "Global Signal Slots" one per signal slot (each headline 24 px, only
//   while its list has rows; rows cut to the height left). A row: a rounded
//   panel, a ring and dot in the id's colour (getColourForConnection), the
//   id with its connection count ("(no connection)", "(1 connection)",
//   "(3 connections)") and, for cables, a bar of the cable's value at the
//   right. The lists are rebuilt from the manager's slot-list broadcaster
//   (at registration with the list of the kind announced last, the other
//   one at its next announcement); the pooled timer repaints so that the
//   counts and values stay current. A slot that is no longer in the
//   manager when its list arrives gets no row.
//
// Threads: the message thread. Counts and values are read through the
// slots' own protection (a cable's entries counted without touching them, a
// signal slot's lock), no lock of the audio thread's.

#include "frontend/controller/ControlledObject.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis::routing
{

class GlobalRoutingManager::RoutingIcons : public vantor::PathFactory
{
public:
    juce::String getId() const override { return "Global Routing"; }
    juce::Path createPath (const juce::String& name) const override;
};

class GlobalRoutingManager::EditorBase : public GlobalRoutingManager::RoutingIcons
{
public:
    explicit EditorBase (GlobalRoutingManager::Ptr m) : globalRoutingManager (std::move (m)) {}
    ~EditorBase() override { globalRoutingManager = nullptr; }

    GlobalRoutingManager* getManager() const noexcept { return globalRoutingManager.get(); }

protected:
    GlobalRoutingManager::Ptr globalRoutingManager;
};

class GlobalRoutingManager::DebugComponent : public juce::Component,
                                             public GlobalRoutingManager::EditorBase,
                                             public vantor::PooledUIUpdater::SimpleTimer,
                                             public vantor::ControlledObject
{
public:
    static constexpr int HeaderHeight = 24;
    static constexpr int RowHeight = 28;

    // One row of the viewer: the slot it holds and its "goto" button (no
    // action).
    struct Item : public juce::Component
    {
        explicit Item (SlotBase::Ptr s);

        // "<id> (<n> connections)" with the singular and the empty forms.
        static juce::String getLabelText (const juce::String& id, int numConnections);

        // The row's text now: the id and the count of the slot's targets.
        juce::String getLabel() const;

        // The ring and the label in the id's colour (see the header comment).
        void paintLabel (juce::Graphics& g);

        // The rounded panel behind a row.
        void paintBackground (juce::Graphics& g);

        void resized() override;

        SlotBase::Ptr slot;
        RoutingIcons icons;
        vantor::VantorShapeButton gotoButton;
    };

    struct SignalItem : public Item
    {
        using Item::Item;
        void paint (juce::Graphics& g) override;
    };

    struct CableItem : public Item
    {
        using Item::Item;

        // The value bar's outline in a row of that size, and its fill for
        // a value in 0 ... 1 (at least a dot of the inner height).
        static juce::Rectangle<float> getBarOutline (float w, float h);
        static juce::Rectangle<float> getBarFill (juce::Rectangle<float> outline, double value);

        void paint (juce::Graphics& g) override;
    };

    explicit DebugComponent (vantor::MainController* mc);
    ~DebugComponent() override;

    // The slot-list listener: replaces the rows of that kind.
    void rebuildItems (SlotType type, const juce::StringArray& ids);

    void timerCallback() override { repaint(); }
    void resized() override;
    void paint (juce::Graphics& g) override;

    const juce::OwnedArray<SignalItem>& getSignalItems() const noexcept { return signalItems; }
    const juce::OwnedArray<CableItem>& getCableItems() const noexcept { return cableItems; }
    juce::Rectangle<float> getCableHeader() const noexcept { return cableHeader; }
    juce::Rectangle<float> getSignalHeader() const noexcept { return signalHeader; }

private:
    juce::OwnedArray<SignalItem> signalItems;
    juce::OwnedArray<CableItem> cableItems;
    juce::Rectangle<float> cableHeader, signalHeader;

    JUCE_DECLARE_NON_COPYABLE (DebugComponent)
};

} // namespace nodalis::routing
