/*
 * Keeps a drop-down list and a node's "Connection" property in step. The property is the only
 * stored state: a choice or a confirmed prompt writes it, and the value listener then selects the
 * matching item. Slot announcements from the manager refill the list asynchronously, and every
 * refill ends by selecting the current connection again. Selections made by code send no
 * notification, so showing a connection does not write it back.
 */
#include "nodes/routing/SlotBaseEditor.h"

#include "frontend/controller/MainController.h"
#include "nodes/network/DspNetwork.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace nodalis::routing
{

template <class T>
SlotBaseEditor<T>::SlotBaseEditor (T* node, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<NodeBase> (node, updater),
      EditorBase (node != nullptr ? node->getManager() : nullptr),
      newButton ("new", nullptr, *this),
      debugButton ("debug", nullptr, *this),
      meter (0.0f, 0.0f, vantor::VuMeter::MonoHorizontal)
{
    addAndMakeVisible (slotList);
    addAndMakeVisible (newButton);
    addAndMakeVisible (debugButton);
    addAndMakeVisible (meter);

    slotList.setLookAndFeel (&comboLaf);
    const auto text = juce::Colours::white.withAlpha (0.8f);
    slotList.setColour (juce::ComboBox::textColourId, text);
    slotList.setColour (juce::ComboBox::arrowColourId, text);
    slotList.setTextWhenNoChoicesAvailable ("No Slots available");

    meter.setColour (vantor::VuMeter::backgroundColour, juce::Colour (0xffaaaaaa));
    meter.setColour (vantor::VuMeter::ledColour, juce::Colour (vantor::GlobalSignalColour));

    // The callback only triggers the async update, so the list is refilled later on the message
    // thread, and several announcements in quick succession end in one refill.
    if (globalRoutingManager != nullptr)
        globalRoutingManager->listUpdater.addListener (*this, [] (SlotBaseEditor& e, GlobalRoutingManager::SlotType, juce::StringArray)
                                          { e.triggerAsyncUpdate(); },
                                          true);

    if (node != nullptr)
    {
        connectionValue.referTo (node->getPropertyValueObject ("Connection"));
        connectionValue.addListener (this);
    }

    refreshList();

    slotList.onChange = [this]
    {
        // Id 0 is the combo box's "nothing selected" state, which must not be written as a
        // connection.
        if (slotList.getSelectedId() != 0)
            writeConnection (slotList.getText());
    };

    newButton.onClick = [this] { askForNewSlot(); };

    setSize (256, isCable ? 130 : 114);
}

template <class T>
SlotBaseEditor<T>::~SlotBaseEditor()
{
    // The sources of callbacks are cut off before the members they use are destroyed: first the
    // timer, then a waiting refill, then the value and the manager's broadcaster.
    detachFromUpdater();
    cancelPendingUpdate();
    connectionValue.removeListener (this);

    if (globalRoutingManager != nullptr)
        globalRoutingManager->listUpdater.removeListener (*this);

    // The list points to comboLaf, a member of this editor, and must let go of it before the
    // members are destroyed.
    slotList.setLookAndFeel (nullptr);
}

template <class T>
void SlotBaseEditor<T>::refreshList()
{
    slotList.clear (juce::dontSendNotification);

    if (globalRoutingManager != nullptr)
    {
        // Ids start at 1 because a combo box reserves 0 for no selection. A skipped slot uses up
        // no id: slots A, A, B give A the id 1 and B the id 2.
        int itemId = 1;
        juce::StringArray shown;

        for (auto* slot : globalRoutingManager->getSlots (slotType))
        {
            if (shown.contains (slot->id) || ! acceptsSlot (*slot))
                continue;

            shown.add (slot->id);
            slotList.addItem (slot->id, itemId++);
        }
    }

    // The box shows its nothing-chosen text: which one tells whether there
    // is anything to choose.
    slotList.setTextWhenNothingSelected (slotList.getNumItems() == 0 ? "No Slots available" : "No slot selected");
    showConnection();
}

template <class T>
void SlotBaseEditor<T>::showConnection()
{
    // The match is by exact text, since the item ids change with every refill.
    const auto current = connectionText();

    for (int i = 0; i < slotList.getNumItems(); ++i)
    {
        if (slotList.getItemText (i) == current)
        {
            slotList.setSelectedItemIndex (i, juce::dontSendNotification);
            return;
        }
    }

    // A connection that names no listed slot clears the selection but stays in the property, so it
    // shows again once a refill brings that slot.
    slotList.setSelectedId (0, juce::dontSendNotification);
}

template <class T>
void SlotBaseEditor<T>::valueChanged (juce::Value&)
{
    showConnection();
}

template <class T>
void SlotBaseEditor<T>::askForNewSlot()
{
    juce::String name ("Slot");
    bool confirmed = false;

    // The prompt's modal loop may delete the editor (its node removed, the
    // graph or the instance closed): then nothing of it is touched after.
    const juce::Component::SafePointer<SlotBaseEditor> self (this);

    if (prompt)
    {
        // The call runs on a local copy, because deleting the editor during the prompt would
        // destroy the member function object while it is still executing.
        const auto ask = prompt;
        confirmed = ask (name);
    }
    else
    {
        // The main controller stays null when the node is gone or has no network.
        vantor::MainController* mc = nullptr;

        if (auto* n = getObject())
            if (auto* network = n->getRootNetwork())
                mc = network->getMainController();

        confirmed = vantor::askForText (mc, "Enter name for Slot", "Enter the unique Name for the Slot.\nCamelCase is recommended.", name);
    }

    if (self == nullptr)
        return;

    // Cancel keeps the connection; an empty name confirmed empties it.
    if (confirmed)
        writeConnection (name);
}

template <class T>
void SlotBaseEditor<T>::writeConnection (const juce::String& name)
{
    // The value writes through its network's undo manager, which a node
    // that went may have taken along.
    if (getObject() != nullptr)
        connectionValue.setValue (name);
}

template <class T>
void SlotBaseEditor<T>::resized()
{
    // At a width of 256 each button gets an 18 x 18 square inside its 28 pixel cell, the list
    // takes the remaining 200 x 24, and the meter spans x 4 to 252 at y 34 to 42.
    auto b = getLocalBounds();
    auto top = b.removeFromTop (28);
    debugButton.setBounds (top.removeFromRight (28).reduced (5));
    newButton.setBounds (top.removeFromRight (28).reduced (5));
    slotList.setBounds (top.reduced (0, 2));
    b.removeFromTop (6);
    meter.setBounds (b.removeFromTop (8).reduced (4, 0));
}

// The member functions are defined in this file alone, so these two instantiations are the ones
// other files can link against.
template class SlotBaseEditor<GlobalRoutingNodeBase>;
template class SlotBaseEditor<GlobalCableNode>;

} // namespace nodalis::routing
