#pragma once

// SlotBaseEditor<T>: the slot editor inside the node component of a global
// routing node, T = GlobalRoutingNodeBase ("global_send", "global_receive":
// the manager's signal slots) or GlobalCableNode ("global_cable": its
// cables); an EditorBase of the manager (GlobalRoutingViewer.h), whose
// icon set the buttons draw with. A drop-down list of the slots of its
// kind, a "new" button that asks for a slot name, a "debug" button (no
// action in this build) and a level meter (a one-value meter, 0xffaaaaaa
// behind the engine's signal colour; the routing editors that derive from
// this, GlobalRoutingEditors.h, drive it).
//
// - The list: the manager's ids of the kind, without duplicates, in its
//   order, whose slot acceptsSlot accepts (here: all), with item ids 1, 2, ...;
//   "No Slots available" when there is none, "No slot selected" while the
//   node's "Connection" names none of them. It is filled at construction
//   and again, through an asynchronous update, whenever the manager's
//   slot-list broadcaster announces a list (of either kind).
// - Choosing an item writes its text into "Connection" (the node connects
//   itself); a changed "Connection" shows in the list. Once the node is
//   gone, nothing is written.
// - "new": the text prompt "Enter name for Slot" (askForText, starting with
//   "Slot"): OK writes the answer into "Connection", an empty one too (it
//   disconnects the node); Cancel leaves it as it was. An editor deleted
//   while the prompt is open writes nothing. The prompt is replaceable
//   (setNamePrompt) for hosts that answer it themselves.
// - Size 256 x 114 for signal slots, 256 x 130 for cables; the list and the
//   buttons share the top row, the meter lies below them.
//
// findParameterSlider: the component, then its children depth first, in
// order: the first parameter slider of the type S for which the predicate
// answers true, or null.
//
// registerDebugView: adds a view (held weakly) to the manager's slot-list
// broadcaster; it is called at once with the last slot kind and id list and
// again with every list the manager announces; a deleted view is skipped.
//
// Threads: the message thread. The manager's lists are read under its lock,
// never one the audio thread takes.

#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/routing/GlobalRoutingNodes.h"
#include "nodes/routing/GlobalRoutingViewer.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"
#include "ui/lookandfeel/VantorShapeButton.h"
#include "ui/views/displays/VuMeter.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace nodalis::routing
{

template <class T>
class SlotBaseEditor : public NodalisExtraComponent<NodeBase>,
                       public GlobalRoutingManager::EditorBase,
                       public juce::Value::Listener,
                       private juce::AsyncUpdater
{
public:
    static constexpr bool isCable = std::is_same_v<T, GlobalCableNode>;
    static constexpr GlobalRoutingManager::SlotType slotType = isCable ? GlobalRoutingManager::SlotType::Cable
                                                                       : GlobalRoutingManager::SlotType::Signal;

    // The prompt of "new": false for Cancel, else true with the name.
    using NamePrompt = std::function<bool (juce::String& name)>;

    SlotBaseEditor (T* node, vantor::PooledUIUpdater* updater);
    ~SlotBaseEditor() override;

    // The editor factory of the node classes.
    static juce::Component* createForNode (T* node, vantor::PooledUIUpdater* updater) { return new SlotBaseEditor (node, updater); }

    // Whether the list shows the slot (all of them here).
    virtual bool acceptsSlot (GlobalRoutingManager::SlotBase&) const { return true; }

    // Clears the list and fills it again (see the header comment).
    void refreshList();

    // Asks for a name ("new").
    void askForNewSlot();

    void setNamePrompt (NamePrompt p) { prompt = std::move (p); }

    T* getNode() const { return dynamic_cast<T*> (getObject()); }

    juce::ComboBox& getSlotList() noexcept { return slotList; }
    juce::Button& getNewButton() noexcept { return newButton; }
    juce::Button& getDebugButton() noexcept { return debugButton; }
    vantor::VuMeter& getMeter() noexcept { return meter; }

    // A changed "Connection": the list shows it.
    void valueChanged (juce::Value& v) override;
    void resized() override;

    // The routing editors that derive from this poll their slot here.
    void timerCallback() override {}

protected:
    // The slot-list announcement came (the list is refilled meanwhile).
    virtual void slotListChanged() {}

private:
    void handleAsyncUpdate() override
    {
        refreshList();
        slotListChanged();
    }

    void showConnection();
    void writeConnection (const juce::String& name);
    juce::String connectionText() const { return connectionValue.getValue().toString(); }

    juce::Value connectionValue;
    vantor::NodalisComboBoxLookAndFeel comboLaf;
    juce::ComboBox slotList;
    vantor::VantorShapeButton newButton;
    vantor::VantorShapeButton debugButton;
    vantor::VuMeter meter;
    NamePrompt prompt;

    JUCE_DECLARE_NON_COPYABLE (SlotBaseEditor)
};

extern template class SlotBaseEditor<GlobalRoutingNodeBase>;
extern template class SlotBaseEditor<GlobalCableNode>;

// See the header comment.
template <class S>
S* findParameterSlider (juce::Component* c, const std::function<bool (S&)>& predicate)
{
    if (c == nullptr)
        return nullptr;

    if (auto* s = dynamic_cast<S*> (c))
        if (predicate (*s))
            return s;

    for (auto* child : c->getChildren())
        if (auto* found = findParameterSlider<S> (child, predicate))
            return found;

    return nullptr;
}

// See the header comment.
template <class V>
void registerDebugView (GlobalRoutingManager& manager, V& view,
                        const std::function<void (V&, GlobalRoutingManager::SlotType, juce::StringArray)>& f)
{
    manager.listUpdater.addListener (view, f, true);
}

} // namespace nodalis::routing
