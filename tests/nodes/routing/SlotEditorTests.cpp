// The slot editors of the global routing nodes: the slot list of their
// kind, writing the chosen or a new name into "Connection", the slider
// search of the routing editors and the debug view's registration.

#include "nodes/routing/SlotBaseEditor.h"
#include "tests/nodes/graph/editors/InNodeDataEditorTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{
using GlobalRoutingManager = routing::GlobalRoutingManager;
using SlotType = GlobalRoutingManager::SlotType;
using SignalEditor = routing::SlotBaseEditor<routing::GlobalRoutingNodeBase>;
using CableEditor = routing::SlotBaseEditor<routing::GlobalCableNode>;

juce::ValueTree global (const juce::String& id, const juce::String& type, const juce::String& connection)
{
    return routingNode (id, type, { { "Connection", connection } });
}

// A network of a receive "tx" and a cable "cb" (both unconnected) whose
// manager holds the signal slots "A", "B" and the cable "C" (each used by
// a node of its own, so that no clean-up drops them).
std::vector<juce::ValueTree> rigNodes (bool withSlots)
{
    std::vector<juce::ValueTree> nodes;

    if (withSlots)
        nodes = { global ("sa", "global_send", "A"), global ("sb", "global_send", "B"), global ("cc", "global_cable", "C") };

    nodes.push_back (global ("tx", "global_send", ""));
    nodes.push_back (global ("cb", "global_cable", ""));
    return nodes;
}

struct SlotEditorRig
{
    explicit SlotEditorRig (bool withSlots = true)
        : net (rigNodes (withSlots), { false, 2, 44100.0, 64, &mc }),
          manager (GlobalRoutingManager::getOrCreate (&mc))
    {
        flushMessages();
    }

    template <typename E>
    std::unique_ptr<E> editor (const juce::String& id)
    {
        std::unique_ptr<juce::Component> c (dynamic_cast<WrapperNode&> (*net[id]).createExtraComponent());
        auto* e = dynamic_cast<E*> (c.get());
        EXPECT_NE (e, nullptr) << id;

        if (e != nullptr)
            c.release();

        return std::unique_ptr<E> (e);
    }

    juce::String connection (const juce::String& id) const { return net[id]->getPropertyValue ("Connection").toString(); }

    // The posted list updates and value notifications arrive.
    static void flushMessages()
    {
        for (int i = 0; i < 3; ++i)
            runMessageLoopTurn();
    }

    vantor::test::TestMainController mc;
    RoutingNetwork net;
    GlobalRoutingManager::Ptr manager;
};

juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));

    return texts;
}

// What the box shows: its text, or the text for no choice.
juce::String shownText (juce::ComboBox& box)
{
    return box.getSelectedId() != 0 ? box.getText() : box.getTextWhenNothingSelected();
}

} // namespace

TEST (GlobalSlotEditors, EachKindListsItsSlotsAndShowsTheConnection)
{
    SlotEditorRig rig;
    auto signal = rig.editor<SignalEditor> ("tx");
    auto cable = rig.editor<CableEditor> ("cb");
    ASSERT_TRUE (signal != nullptr && cable != nullptr);

    EXPECT_EQ (signal->getBounds(), juce::Rectangle<int> (0, 0, 256, 114));
    EXPECT_EQ (cable->getBounds(), juce::Rectangle<int> (0, 0, 256, 130));
    EXPECT_EQ (itemTexts (signal->getSlotList()), juce::StringArray ({ "1 A", "2 B" }));
    EXPECT_EQ (itemTexts (cable->getSlotList()), juce::StringArray ({ "1 C" }));
    EXPECT_EQ (shownText (signal->getSlotList()), "No slot selected");
    EXPECT_EQ (signal->getMeter().getColour (vantor::VuMeter::backgroundColour).getARGB(), 0xffaaaaaau);

    // A connection that names no listed slot: nothing chosen. (The node
    // makes the slot, which the list shows after the manager's update.)
    rig.net["tx"]->setPropertyValue ("Connection", "Z");
    EXPECT_EQ (signal->getSlotList().getSelectedId(), 0);
    EXPECT_EQ (shownText (signal->getSlotList()), "No slot selected");
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return signal->getSlotList().getSelectedId() == 3; }, 5000))
        << "waited for the slot list with Z";
    EXPECT_EQ (itemTexts (signal->getSlotList()), juce::StringArray ({ "1 A", "2 B", "3 Z" }));

    // Choosing "B" writes it and the node connects.
    signal->getSlotList().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (rig.connection ("tx"), "B");
    auto* tx = rig.net.as<routing::GlobalRoutingNodeBase> ("tx");
    ASSERT_NE (tx->getCurrentSlot(), nullptr);
    EXPECT_EQ (tx->getCurrentSlot()->id, "B");

    // A connection set elsewhere shows in the list.
    rig.net["tx"]->setPropertyValue ("Connection", "A");
    SlotEditorRig::flushMessages();
    EXPECT_EQ (signal->getSlotList().getText(), "A");

    cable->getSlotList().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (rig.connection ("cb"), "C");
    EXPECT_NE (rig.net.as<routing::GlobalCableNode> ("cb")->getCurrentCable(), nullptr);

    // A slot added to the manager appears after the asynchronous update.
    rig.manager->getOrCreateSlot ("D", SlotType::Signal);
    // (Z stays: the send that moved on is still its sender.)
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return itemTexts (signal->getSlotList()).contains ("4 D"); }, 5000))
        << "waited for the slot list update with D";
    EXPECT_EQ (itemTexts (signal->getSlotList()), juce::StringArray ({ "1 A", "2 B", "3 Z", "4 D" }));
    EXPECT_EQ (signal->getSlotList().getText(), "A") << "the choice stays";
    EXPECT_EQ (itemTexts (cable->getSlotList()), juce::StringArray ({ "1 C" }));
}

TEST (GlobalSlotEditors, WithoutSlotsTheListSaysSo)
{
    SlotEditorRig rig (false);
    auto signal = rig.editor<SignalEditor> ("tx");
    ASSERT_NE (signal, nullptr);
    EXPECT_EQ (signal->getSlotList().getNumItems(), 0);
    EXPECT_EQ (shownText (signal->getSlotList()), "No Slots available");

    rig.manager->getOrCreateSlot ("A", SlotType::Signal);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return signal->getSlotList().getNumItems() == 1; }, 5000))
        << "waited for the slot list update with A";
    EXPECT_EQ (shownText (signal->getSlotList()), "No slot selected");
}

TEST (GlobalSlotEditors, NewWritesTheConfirmedNameAndCancelChangesNothing)
{
    SlotEditorRig rig;
    auto signal = rig.editor<SignalEditor> ("tx");
    ASSERT_NE (signal, nullptr);
    rig.net["tx"]->setPropertyValue ("Connection", "A");

    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope (dialogs);
    juce::String typed;
    dialogs.onAlertWindow = [&typed] (juce::AlertWindow& w)
    {
        if (auto* e = w.getTextEditor ("Text"))
            e->setText (typed);
    };

    struct Step { const char* typed; int answer; const char* connection; };

    // OK with a name; Cancel; OK with nothing: the connection is emptied.
    for (const auto& s : { Step { "Fresh", 1, "Fresh" }, Step { "Other", 0, "Fresh" }, Step { "", 1, "" } })
    {
        SCOPED_TRACE (juce::String (s.typed) + " " + juce::String (s.answer));
        typed = s.typed;
        dialogs.alertAnswers.push_back (s.answer);
        signal->askForNewSlot();
        EXPECT_EQ (rig.connection ("tx"), s.connection);
    }

    ASSERT_EQ (dialogs.alerts.size(), 3u);
    EXPECT_EQ (dialogs.alerts[0].title, "Enter name for Slot");

    // Through the button; "debug" does nothing.
    typed = "ByClick";
    dialogs.alertAnswers.push_back (1);
    signal->getNewButton().triggerClick();
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return rig.connection ("tx") == "ByClick"; }, 5000)) << "waited for the click's prompt";

    signal->getDebugButton().triggerClick();
    SlotEditorRig::flushMessages();
    EXPECT_EQ (rig.connection ("tx"), "ByClick");
    EXPECT_EQ (dialogs.alerts.size(), 4u);

    // The list shows the new name once the manager reports its slot.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return signal->getSlotList().getText() == "ByClick"; }, 5000))
        << "waited for the slot list with ByClick";
}

TEST (GlobalSlotEditors, AnEditorDeletedWhileItsPromptIsOpenWritesNothing)
{
    SlotEditorRig rig;
    auto signal = rig.editor<SignalEditor> ("tx");
    ASSERT_NE (signal, nullptr);
    rig.net["tx"]->setPropertyValue ("Connection", "A");

    // The window's modal loop runs while the node goes out of the graph:
    // the editor is deleted before the user answers OK.
    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope (dialogs);
    dialogs.onAlertWindow = [&signal] (juce::AlertWindow& w)
    {
        if (auto* e = w.getTextEditor ("Text"))
            e->setText ("Late");

        signal = nullptr;
    };
    dialogs.alertAnswers.push_back (1);

    auto* editor = signal.get();
    editor->askForNewSlot();
    EXPECT_EQ (signal, nullptr);
    EXPECT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (rig.connection ("tx"), "A");

    // The same through a replaced prompt.
    signal = rig.editor<SignalEditor> ("tx");
    ASSERT_NE (signal, nullptr);
    signal->setNamePrompt ([&signal] (juce::String& name)
    {
        name = "Late";
        signal = nullptr;
        return true;
    });
    editor = signal.get();
    editor->askForNewSlot();
    EXPECT_EQ (signal, nullptr);
    EXPECT_EQ (rig.connection ("tx"), "A");
}

TEST (GlobalSlotEditors, AnEditorWhoseNodeWentWritesNothing)
{
    // Undo on: the editor's connection value then writes through the
    // network's undo manager, which goes with the network.
    SlotEditorRig rig;
    rig.net->setUndoEnabled (true);
    auto signal = rig.editor<SignalEditor> ("tx");
    ASSERT_NE (signal, nullptr);

    const auto tree = rig.net["tx"]->getValueTree();
    const auto connection = [tree]
    { return tree.getChildWithName (ids::Properties).getChildWithProperty (ids::ID, "Connection")[ids::Value].toString(); };
    ASSERT_EQ (connection(), "");

    rig.net.network = nullptr;
    ASSERT_EQ (signal->getObject(), nullptr);

    signal->getSlotList().setSelectedId (2, juce::sendNotificationSync);
    signal->setNamePrompt ([] (juce::String& name)
    {
        name = "Late";
        return true;
    });
    signal->askForNewSlot();
    EXPECT_EQ (connection(), "");
}

TEST (GlobalSlotEditors, TheSliderSearchTestsTheStartThenTheChildrenDepthFirst)
{
    juce::Component root;
    juce::Component group;
    juce::Slider inGroup ("a"), second ("b"), deep ("c");
    juce::Component deeper;
    root.addChildComponent (group);
    group.addChildComponent (inGroup);
    group.addChildComponent (deeper);
    deeper.addChildComponent (deep);
    root.addChildComponent (second);

    juce::Slider alone ("alone");
    juce::Slider parentSlider ("p");
    juce::Slider childOfSlider ("p");
    parentSlider.addChildComponent (childOfSlider);

    struct Case
    {
        juce::Component* start;
        juce::String wanted;
        juce::Slider* expected;
        juce::StringArray visited;
    };

    const Case cases[] = {
        { &root, "b", &second, { "a", "c", "b" } },
        { &root, "a", &inGroup, { "a" } },
        { &root, "c", &deep, { "a", "c" } },
        { &root, "none", nullptr, { "a", "c", "b" } },
        { &alone, "alone", &alone, { "alone" } },
        { &parentSlider, "p", &parentSlider, { "p" } },
        { nullptr, "a", nullptr, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wanted);
        juce::StringArray visited;
        const std::function<bool (juce::Slider&)> predicate = [&] (juce::Slider& s)
        {
            visited.add (s.getName());
            return s.getName() == c.wanted;
        };

        EXPECT_EQ (routing::findParameterSlider<juce::Slider> (c.start, predicate), c.expected);
        EXPECT_EQ (visited, c.visited);
    }
}

TEST (GlobalSlotEditors, ARegisteredDebugViewHearsEveryListUntilItIsDeleted)
{
    SlotEditorRig rig;

    struct Call { SlotType type; juce::StringArray ids; };
    std::vector<Call> calls;

    auto view = std::make_unique<juce::Component>();
    routing::registerDebugView<juce::Component> (*rig.manager, *view, [&calls] (juce::Component&, SlotType t, juce::StringArray ids)
                                                 { calls.push_back ({ t, ids }); });

    ASSERT_EQ (calls.size(), 1u) << "called at once";
    EXPECT_EQ (calls[0].type, SlotType::Cable) << "the list announced last";
    EXPECT_EQ (calls[0].ids, juce::StringArray ({ "C" }));

    rig.manager->getOrCreateSlot ("E", SlotType::Signal);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return calls.size() == 2; }, 5000)) << "waited for the view to hear E";
    EXPECT_EQ (calls[1].type, SlotType::Signal);
    EXPECT_EQ (calls[1].ids, juce::StringArray ({ "A", "B", "E" }));

    view = nullptr;
    rig.manager->getOrCreateSlot ("F", SlotType::Signal);
    SlotEditorRig::flushMessages();
    EXPECT_EQ (calls.size(), 2u) << "a deleted view is skipped";
}

} // namespace nodalis::test
