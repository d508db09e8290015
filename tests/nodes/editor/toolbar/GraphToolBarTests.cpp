// The graph editor's tool bar: the bar's items, the buttons' tooltips,
// states and enabled values as the selection and the network's flags
// change, the error button, the wrap menu, bookmarks, the icon set, and a
// bar whose graph goes first.
//
// The network (a script module's, undo on):
//
//   net (container.chain)
//     gain1 (math.mul)
//     folder (container.chain) > inner (math.mul)
//     split (container.split) > s1 (math.mul)

#include "nodes/editor/toolbar/GraphToolBar.h"
#include "nodes/containers/CloneNode.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/network/NodeContainer.h"
#include "tests/nodes/editor/KnobTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"

namespace nodalis::test
{
namespace
{

// Builds a new tree on each call, six nodes with the root counted: net, gain1, folder, inner,
// split and s1. Other tests lean on these ids and on that count, so a node added here also changes
// the expected size of 6 in the typed list test.
juce::ValueTree toolBarNetwork()
{
    return knobNode ("net", "container.chain",
                     { knobNode ("gain1", "math.mul"), knobNode ("folder", "container.chain", { knobNode ("inner", "math.mul") }),
                       knobNode ("split", "container.split", { knobNode ("s1", "math.mul") }) });
}

struct ToolBarRig
{
    ToolBarRig() : rig (toolBarNetwork())
    {
        wrapper = createEditorForNetwork (rig.net);
        wrapper->setSize (900, 400);
    }

    NodeBase* operator[] (const juce::String& id) const { return rig[id]; }
    // net() and graph() dereference without a check. The network lives as long as the rig, but
    // graph() also needs a living wrapper that still holds its graph, so don't call it once a test
    // has reset the wrapper or replaced the canvas content.
    DspNetwork& net() const { return *rig.net; }
    DspNetworkGraph& graph() const { return *wrapper->getGraph(); }

    // Replaces the selection with the given ids, in the order given; an empty list just clears it.
    void select (std::initializer_list<const char*> ids)
    {
        net().getSelection().deselectAll();

        for (auto* id : ids)
            net().addToSelection (rig[id], juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    }

    // For names that are on the bar. ASSERT macros need a function returning void, so a missing
    // name is recorded with EXPECT_NE here; a test that expects a name to be absent, such as
    // "export", has to ask the wrapper's getButton itself.
    DspNetworkGraph::ActionButton& button (const juce::String& name) const
    {
        auto* b = wrapper->getButton (name);
        EXPECT_NE (b, nullptr) << name;
        return *b;
    }

    // Declared before the wrapper, so members are destroyed in the order wrapper, then network:
    // the editor goes while the network it shows is still there.
    KnobRig rig;
    std::unique_ptr<DspNetworkGraph::WrapperWithMenuBar> wrapper;
};

} // namespace

TEST (GraphToolBar, WithoutACompiledVersionTheBarStartsWithZoomAndHoldsItsItemsInOrder)
{
    ToolBarRig r;
    ASSERT_NE (r.wrapper->getGraph(), nullptr);
    EXPECT_TRUE (r.wrapper->isValid());

    const juce::StringArray expected { "zoom", "bookmarks", "spacer", "foldunselected", "swap-orientation", "spacer",
                                       "error", "cable", "probe", "signal", "parameters", "comment", "spacer",
                                       "wrap", "colour", "profile", "spacer", "lock", "spacer", "undo", "redo",
                                       "spacer", "save", "eject", "spacer", "properties" };
    // Comparing the joined strings checks number, order and spacers in one go, and a failure
    // prints both complete lists.
    EXPECT_EQ (r.wrapper->getItemNames().joinIntoString (","), expected.joinIntoString (","));
    EXPECT_EQ (r.wrapper->getButton ("export"), nullptr);

    // The items sit side by side in the 24-pixel bar, the graph below it.
    EXPECT_EQ (r.wrapper->getItem (0)->getBounds(), juce::Rectangle<int> (0, 0, 24, 24));
    // The first item is 24 wide and a gap of 3 follows, so the second one starts at x = 27; being
    // 100 wide, it ends at 127.
    EXPECT_EQ (r.wrapper->getItem (1)->getBounds(), juce::Rectangle<int> (27, 0, 100, 24));
    EXPECT_EQ (r.wrapper->getCanvas().getY(), 24);
}

TEST (GraphToolBar, ButtonsCarryTheirTooltipsAndUnconfiguredNamesHaveNoFunctions)
{
    ToolBarRig r;

    struct Case
    {
        const char* name;
        const char* tooltip;
    };

    for (auto c : { Case { "probe", "Enable parameter list selection" }, Case { "save", "" },
                    Case { "signal", "Display the signal flow in the cables" },
                    Case { "export", "Export the node and all references Ostrin files as snippet" },
                    Case { "lock", "Locks the current container" }, Case { "eject", "Unload this Network" },
                    Case { "cable", "Show / Hide cables [C]" }, Case { "comment", "Show / Hide comments" },
                    Case { "error", "Select nodes with error" }, Case { "zoom", "Reset Zoom (Ctrl+Backspace)" },
                    Case { "fold", "Fold the selected nodes [F]" }, Case { "bypass", "Bypass the selected nodes" },
                    Case { "add", "Create node after selection [N]" }, Case { "properties", "Show node properties [P]" },
                    Case { "goto", "" }, Case { "wrap", "" } })
    {
        // Built straight on the graph and not fetched from the bar, so names without a place on
        // the bar ("fold", "bypass", "add", "goto", "export") can be checked too. The bounds below
        // therefore come from the button's own construction, as no parent lays it out.
        DspNetworkGraph::ActionButton b (&r.graph(), c.name);
        EXPECT_EQ (b.getTooltip(), juce::String (c.tooltip)) << c.name;
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 0, 24, 24)) << c.name;
    }

    DspNetworkGraph::ActionButton unknown (&r.graph(), "nothing");
    // The three members are std::function objects, and an empty one converts to false; the
    // expression is false just when none of them was set.
    EXPECT_FALSE (unknown.stateFunction || unknown.enabledFunction || unknown.actionFunction);
    EXPECT_TRUE (unknown.getTooltip().isEmpty());
}

TEST (GraphToolBar, SelectionDependentButtonsFollowTheSelection)
{
    ToolBarRig r;
    // These two properties are what the "on" column below relies on: "lock" is lit for folder but
    // not for split, and "fold" is lit for gain1 but not for split.
    r["folder"]->setNodeProperty (kids::Locked, true);
    r["gain1"]->setNodeProperty (kids::Folded, true);

    struct Case
    {
        std::initializer_list<const char*> selection;
        const char* button;
        bool enabled, on;
    };

    // Enabled and on are separate answers. With split selected, "lock" is enabled because split is
    // a container, yet off because it isn't locked; gain1 is no container, so "lock" stays
    // disabled for it. "bypass" is lit while the node is active, and "export" stays disabled even
    // with a node selected.
    const Case cases[] = {
        { {}, "lock", false, false },           { { "gain1" }, "lock", false, false },
        { { "folder" }, "lock", true, true },   { { "split" }, "lock", true, false },
        { {}, "colour", false, false },         { { "gain1" }, "colour", true, false },
        { {}, "swap-orientation", false, false }, { { "s1" }, "swap-orientation", true, false },
        { {}, "foldunselected", false, false }, { { "gain1", "split" }, "foldunselected", true, false },
        { {}, "wrap", false, false },           { { "split" }, "wrap", true, false },
        { {}, "bypass", false, false },         { { "gain1" }, "bypass", true, true },
        { {}, "fold", false, false },           { { "gain1" }, "fold", true, true },
        { { "split" }, "fold", true, false },
        { {}, "undo", true, false },            { {}, "properties", true, false },
        { {}, "export", false, false },         { { "gain1" }, "export", false, false },
    };

    for (const auto& c : cases)
    {
        r.select (c.selection);
        // A new button for each row keeps the last state of the row before from leaking into this
        // one. hasChanged() does the poll that fills getLastEnabled() and getLastState(); its
        // return value doesn't matter here.
        auto b = std::make_unique<DspNetworkGraph::ActionButton> (&r.graph(), c.button);
        b->hasChanged();
        const auto label = juce::String (c.button) + " with " + juce::String ((int) c.selection.size()) + " selected";
        EXPECT_EQ (b->getLastEnabled(), c.enabled) << label;
        EXPECT_EQ (b->getLastState(), c.on) << label;
    }

    // The bar's own buttons see the selection change at their next poll.
    auto& lock = r.button ("lock");
    r.select ({});
    // Sets the baseline: disabled and off. The next poll then has a difference to report, and the
    // one after it has none. The message loop isn't pumped in between, so a timer can't poll first
    // and use up the change.
    lock.hasChanged();
    r.select ({ "folder" });
    EXPECT_TRUE (lock.hasChanged());
    EXPECT_TRUE (lock.getLastEnabled() && lock.getLastState());
    EXPECT_FALSE (lock.hasChanged());

    // A bypassed first node turns the bypass button off.
    r.select ({ "gain1" });
    // The same selection gave "on" in the table above; the one difference is the bypass flag.
    r["gain1"]->setBypassed (true);
    DspNetworkGraph::ActionButton bypass (&r.graph(), "bypass");
    bypass.hasChanged();
    EXPECT_FALSE (bypass.getLastState());
}

TEST (GraphToolBar, ADisabledButtonIgnoresClicksAndAnEnabledOneRunsItsAction)
{
    ToolBarRig r;
    r.select ({});

    // "colour" needs a selection: without one the click does nothing.
    auto& colour = r.button ("colour");
    int runs = 0;
    // Swaps just the action for a counter. The enabled function set up for "colour" stays in place
    // and decides whether the click gets through.
    colour.actionFunction = [&runs] (DspNetworkGraph&) { ++runs; };

    // A hand-made single click without modifiers or dragging, passed directly to mouseDown() so
    // that no window or real mouse is needed.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                              0.0f, &colour, &colour, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    colour.mouseDown (e);
    EXPECT_EQ (runs, 0);

    r.select ({ "gain1" });
    // There is no hasChanged() between the selection and this click, so the click has to go by the
    // current selection and not by the result of an earlier poll.
    colour.mouseDown (e);
    EXPECT_EQ (runs, 1);
}

TEST (GraphToolBar, TheErrorButtonLightsRedWithANodeErrorAndSelectsExactlyTheNodesWithErrors)
{
    ToolBarRig r;
    auto& error = r.button ("error");

    // The first poll, with an empty error list, gives the resting look: alpha 0.3 and grey. After
    // the error is added the same button must report a change and go to alpha 0.7 and red.
    error.hasChanged();
    EXPECT_FALSE (error.getLastEnabled());
    EXPECT_FALSE (error.getLastState());
    EXPECT_FLOAT_EQ (error.getCurrentAlpha(), 0.3f);
    EXPECT_EQ (error.getCurrentColour(), juce::Colour (0xffaaaaaa));

    // Neither of these nodes gets the error; s1 does. The button must light although the node with
    // the error isn't selected.
    r.select ({ "gain1", "folder" });
    r.net().getErrorList().addError (r["s1"], Error { 3, 2, 1 });

    EXPECT_TRUE (error.hasChanged());
    EXPECT_TRUE (error.getLastEnabled());
    EXPECT_TRUE (error.getLastState());
    EXPECT_FLOAT_EQ (error.getCurrentAlpha(), 0.7f);
    EXPECT_EQ (error.getCurrentColour(), juce::Colour (0xffaa4444));

    // Other buttons light in the usual green.
    r.select ({ "folder" });
    r["folder"]->setNodeProperty (kids::Locked, true);
    EXPECT_EQ (r.button ("lock").getCurrentColour(), juce::Colour (0xff90ffb1));

    // The selection holds folder at this point. Ending with s1 as the single item shows that the
    // old selection is replaced and not extended.
    EXPECT_TRUE (DspNetworkGraph::ActionButton::selectNodesWithErrors (r.graph()));
    const auto& selection = r.net().getSelection();
    ASSERT_EQ (selection.getNumSelected(), 1);
    EXPECT_EQ (selection.getSelectedItem (0).get(), r["s1"]);
}

namespace
{
// A node without processing of any factory path (the library has no
// expression node to build).
struct PathNode : public NodeBase
{
    // The path goes into the node's tree, where the menu test reads it back as kids::FactoryPath.
    // Both nodes built from this share the id "pathNode", so they have to be selected by pointer,
    // not looked up by id.
    PathNode (DspNetwork* n, const juce::String& path) : NodeBase (n, node ("pathNode", path)) {}

    void process (ProcessData&) override {}
    void processFrame (FrameData&) override {}
    void reset() override {}
};
} // namespace

TEST (GraphToolBar, TheWrapMenuListsItsItemsAndEnablesTheNetworkWrapForChainsAndExpressionsOnly)
{
    ToolBarRig r;
    // Locals are destroyed in reverse order, so both nodes go before r and the network they were
    // given.
    PathNode expr (r.rig.net, "math.expr"), ostrin (r.rig.net, "ostrin.node");

    struct Case
    {
        NodeBase* selected;
        bool networkWrapEnabled;
    };

    // Being a container isn't enough: container.chain enables the network wrap, container.split
    // doesn't. Of the other paths, math.expr and ostrin.node enable it and math.mul doesn't.
    for (auto c : { Case { r["folder"], true }, Case { &expr, true }, Case { &ostrin, true }, Case { r["gain1"], false },
                    Case { r["split"], false } })
    {
        r.net().getSelection().selectOnly (c.selected);
        const auto label = c.selected->getValueTree()[kids::FactoryPath].toString();
        auto menu = DspNetworkGraph::ActionButton::createWrapMenu (r.graph());

        juce::Array<int> ids;
        juce::StringArray texts;
        juce::Array<bool> enabled;

        // The iterator also hands out separators and headers, so the exact list of ids below shows
        // that the menu has none at its top level.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            ids.add (it.getItem().itemID);
            texts.add (it.getItem().text);
            enabled.add (it.getItem().isEnabled);
        }

        // The ids follow the menu's order, not their values. The checks below go by position:
        // index 0 is id 10, index 11 is id 7 and index 12 is id 8. Moving an item shifts these
        // indices.
        EXPECT_EQ (ids, (juce::Array<int> { 10, 11, 14, 13, 12, 15, 18, 16, 17, 19, 20, 7, 8 })) << label;
        // Stops the test before the fixed indices below are used on a list of another length.
        ASSERT_EQ (texts.size(), 13);
        EXPECT_EQ (texts[0], "Wrap into DSP Network");
        EXPECT_EQ (texts[11], "Explode DSP Network");
        EXPECT_EQ (texts[12], "Replace local cable connections");
        EXPECT_EQ (enabled[0], c.networkWrapEnabled) << label;
        EXPECT_FALSE (enabled[11]) << label; // no embedded network here
        EXPECT_TRUE (enabled[1] && enabled[12]) << label;
    }

    // Leaves the selection empty before the local nodes and the network are destroyed.
    r.net().getSelection().deselectAll();
}

TEST (GraphToolBar, BookmarksLiveInTheNetworkTreeAndARecallSelectsOnlyTheNodesStillThere)
{
    ToolBarRig r;
    auto bookmarks = r.wrapper->getBookmarkTree();
    EXPECT_TRUE (bookmarks.isValid());
    // Comparing two ValueTrees asks whether they share the same underlying data, so an equal copy
    // would fail here and in the next check.
    EXPECT_EQ (bookmarks, r.net().getValueTree().getChildWithName ("Bookmarks"));
    EXPECT_EQ (r.wrapper->getBookmarkValueTree(), bookmarks); // created once

    r.select ({ "folder" });
    // "gone" is no node's id and is skipped, so two of the three names get selected. folder,
    // selected just before, must drop out.
    r.wrapper->bookmarkUpdated ({ "gain1", "gone", "s1" });
    const auto& selection = r.net().getSelection();
    ASSERT_EQ (selection.getNumSelected(), 2);
    EXPECT_TRUE (selection.isSelected (r["gain1"]));
    EXPECT_TRUE (selection.isSelected (r["s1"]));

    // Nothing left of the bookmark: nothing is selected and the zoom is
    // reset, which unfolds every node.
    r["folder"]->setNodeProperty (kids::Folded, true);
    r.wrapper->bookmarkUpdated ({ "gone", "also gone" });
    EXPECT_EQ (selection.getNumSelected(), 0);
    EXPECT_FALSE ((bool) r["folder"]->getValueTree()[kids::Folded]);

    // A delayed zoom still pending when the program ends is reported as a
    // leak: let it run.
    pumpFor (DspNetworkGraph::resetZoomDelayMs + vantor::ZoomableViewport::swapDelayMs + 100);
}

TEST (GraphToolBar, OpeningTheEditorLeavesNoUndoStepThatTakesTheBookmarkList)
{
    KnobRig rig (toolBarNetwork());
    // With an empty history, whatever the loop below undoes was recorded after this line, which
    // includes the opening of the editor.
    rig.undo().clearUndoHistory();
    auto wrapper = createEditorForNetwork (rig.net);
    auto bookmarks = wrapper->getBookmarkTree();
    // The null undo manager keeps this bookmark itself out of the history. It could then vanish
    // just by its parent list being undone.
    bookmarks.appendChild (juce::ValueTree ("Bookmark").setProperty ("ID", "kept", nullptr), nullptr);

    // undo() returns false once there is nothing left, which ends the loop.
    while (rig.undo().undo())
    {
    }

    // Had the list been created as an undoable step, it would be detached from the network's tree
    // by now and this lookup would not return it.
    EXPECT_EQ (rig.net->getValueTree().getChildWithName ("Bookmarks"), bookmarks);
    EXPECT_EQ (bookmarks.getNumChildren(), 1);
}

TEST (GraphToolBar, TheEditorClosedWhileTheBookmarkPromptIsOpen)
{
    // The prompt's modal loop may outlive the wrapper (the host closes the
    // editor): the bookmark is still stored in the living network and the
    // bookmark box is never touched afterwards.
    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope { dialogs };
    ToolBarRig r;
    r.select ({ "gain1" });

    // Runs while the prompt is open, inside the setSelectedItemIndex() call below. It fills in the
    // name and then destroys the wrapper, so the code that opened the prompt returns into a bar
    // that is gone.
    dialogs.onAlertWindow = [&r] (juce::AlertWindow& w)
    {
        w.getTextEditor ("Name")->setText ("A");
        r.wrapper.reset();
    };
    dialogs.alertAnswers = { 1 };

    // This pointer dangles after the selection call below, because the prompt's callback destroys
    // the wrapper; don't use it past that line.
    auto* box = r.wrapper->getBookmarkBox();
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getItemText (box->getNumItems() - 1), "Add new bookmark");
    // The synchronous notification runs the box's handler, the prompt and the callback before this
    // call returns, so the checks can follow without pumping messages.
    box->setSelectedItemIndex (box->getNumItems() - 1, juce::sendNotificationSync);

    EXPECT_EQ (r.wrapper, nullptr);
    // Read through the network, which belongs to the rig and outlives the wrapper.
    const auto bookmarks = r.net().getValueTree().getChildWithName ("Bookmarks");
    ASSERT_EQ (bookmarks.getNumChildren(), 1);
    EXPECT_EQ (bookmarks.getChild (0)["Value"].toString(), "gain1");
}

TEST (GraphToolBar, GotoUnfoldsTheAncestorsHidingTheFirstSelectedNodeUndoably)
{
    ToolBarRig r;
    r["folder"]->setNodeProperty (kids::Folded, true);
    // Separates the folding above from the unfolding under test. In a shared transaction the undo
    // below would take back both, and folder would end unfolded.
    r.net().getUndoManager()->beginNewTransaction();
    r.select ({ "inner" });

    DspNetworkGraph::ActionButton go (&r.graph(), "goto");
    go.hasChanged();
    EXPECT_TRUE (go.getLastEnabled());
    // Called directly, without a click. inner lies inside the folded folder, so folder has to be
    // opened, while the selection must stay as it is.
    EXPECT_TRUE (DspNetworkGraph::ActionButton::showSelectedNode (r.graph()));

    EXPECT_FALSE ((bool) r["folder"]->getValueTree()[kids::Folded]);
    ASSERT_EQ (r.net().getSelection().getNumSelected(), 1);
    EXPECT_EQ (r.net().getSelection().getSelectedItem (0).get(), r["inner"]);

    r.net().getUndoManager()->beginNewTransaction();
    // Takes back the last recorded transaction, the unfolding, so folder is folded again.
    r.net().getUndoManager()->undo();
    EXPECT_TRUE ((bool) r["folder"]->getValueTree()[kids::Folded]);

    // Nothing selected: the button is disabled.
    r.select ({});
    go.hasChanged();
    EXPECT_FALSE (go.getLastEnabled());
}

TEST (GraphToolBar, TheIconSetListsItsThirtyOneNamesAndDrawsEachOfThem)
{
    DspNetworkPathFactory f;
    EXPECT_EQ (f.getId(), "Nodalis Toolbar");

    const auto names = f.getIdList();
    ASSERT_EQ (names.size(), 31);
    EXPECT_EQ (names[0], "probe");
    // "export" stands at index 24 and again at 29, so the 31 entries are not 31 different names;
    // treat the list as positions, not as a set.
    EXPECT_EQ (names[24], "export");
    EXPECT_EQ (names[29], "export");
    EXPECT_EQ (names[30], "debug");

    for (const auto& name : names)
    {
        const auto bounds = f.createPath (name).getBounds();
        // A rectangle with no width or no height counts as empty, so a path made of one straight
        // horizontal or vertical line would fail too.
        EXPECT_FALSE (bounds.isEmpty()) << name;
        // Icons are drawn in the unit square; the tolerance of 0.1 on each side accepts
        // coordinates from -0.1 to 1.1.
        EXPECT_TRUE (juce::Rectangle<float> (-0.1f, -0.1f, 1.2f, 1.2f).contains (bounds)) << name;
    }

    EXPECT_TRUE (f.createPath ("no such icon").isEmpty());
}

TEST (GraphToolBar, ButtonsWhoseGraphWentStopAskingAndUnregisterSafely)
{
    ToolBarRig r;
    // A second graph on the same network, apart from the wrapper's, so it can be destroyed while
    // network and selection live on.
    auto graph = std::make_unique<DspNetworkGraph> (r.rig.net);
    auto button = std::make_unique<DspNetworkGraph::ActionButton> (graph.get(), "lock");

    r["folder"]->setNodeProperty (kids::Locked, true);
    r.select ({ "folder" });
    EXPECT_TRUE (button->hasChanged());
    EXPECT_TRUE (button->getLastEnabled() && button->getLastState());

    // The graph goes while the button listens to the network's selection.
    graph.reset();
    // split is chosen on purpose: with a living graph it would enable "lock". The disabled result
    // below thus comes from the lost graph and not from the selection.
    r.select ({ "split" });
    // Gives change messages that are delivered later, through the message loop, time to reach the
    // button.
    pumpFor (20);

    EXPECT_TRUE (button->hasChanged());
    EXPECT_FALSE (button->getLastEnabled());
    EXPECT_FALSE (button->getLastState());
    button.reset();

    // Selection changes after the button went reach nobody.
    r.select ({ "gain1" });
    pumpFor (20);

    // The wrapper whose content is replaced drops its network and stops polling.
    r.wrapper->getCanvas().setNewContent (std::make_unique<juce::Component>());
    // The wrapper doesn't notice the new content at once, so this pumps messages until it turns
    // invalid or 3 seconds have passed.
    ASSERT_TRUE (vantor::test::pumpUntil ([&r] { return ! r.wrapper->isValid(); }, 3000)) << "waited 3 s for the bar's rebuild";
    EXPECT_EQ (r.wrapper->getNetwork(), nullptr);
    // Calls the timer's handler by hand, as a late tick would, to show that it copes with having
    // no network.
    r.wrapper->timerCallback();
}

TEST (GraphToolBar, TypedNodeListsTakeOnlyNodesInTheSignalPath)
{
    ToolBarRig r;

    // Joins the ids into one string, with "null" for a weak pointer whose node is gone. The checks
    // below are substring searches, so no id in this network may be part of another.
    auto ids = [] (const juce::Array<NodeBase::WeakPtr>& list)
    {
        juce::StringArray s;

        for (auto& n : list)
            s.add (n != nullptr ? n->getId() : "null");

        return s.joinIntoString (",");
    };

    const auto containers = ids (r.net().getListOfNodesOfType<NodeContainer>());
    EXPECT_TRUE (containers.contains ("net") && containers.contains ("folder") && containers.contains ("split")) << containers;
    EXPECT_FALSE (containers.contains ("gain1")) << containers;
    // net, gain1, folder, inner, split and s1: asking for the base type takes in the root and the
    // nested nodes.
    EXPECT_EQ (r.net().getListOfNodesOfType<NodeBase>().size(), 6);

    // A node taken out of the tree stays in the network's list but in no
    // typed list.
    auto folderTree = r["folder"]->getValueTree();
    // folderTree still holds the tree after its removal, and inner is still a child of it. inner
    // leaves the typed lists because its ancestors no longer lead to the network's root.
    folderTree.getParent().removeChild (folderTree, nullptr);
    ASSERT_NE (r.net().getNodeForId ("folder"), nullptr);

    for (const auto& list : { r.net().getListOfNodesOfType<NodeContainer>(), r.net().getListOfNodesOfType<NodeBase>() })
    {
        EXPECT_FALSE (ids (list).contains ("folder")) << ids (list);
        EXPECT_FALSE (ids (list).contains ("inner")) << ids (list);
    }
}

TEST (GraphToolBar, AParameterIsModulatedWhileItsTreeSaysAutomated)
{
    ToolBarRig r;
    auto& p = r.rig.parameter ("gain1");
    EXPECT_FALSE (p.isModulated());
    // Written straight to the tree and read back in the next line without pumping, so
    // isModulated() must see the property at once.
    p.getTreeWithValue().setProperty (kids::Automated, true, nullptr);
    EXPECT_TRUE (p.isModulated());
}

TEST (GraphToolBar, ComponentQueriesSkipHiddenSubtreesAndStopAtTheFirstMatch)
{
    ToolBarRig r;
    // Builds the node components now, so the queries below find them without waiting for the
    // message loop.
    r.graph().rebuildNodes();

    auto collectedIds = [&r]
    {
        juce::Array<NodeComponent*> list;
        DspNetworkGraph::fillChildComponentList (list, &r.graph());
        juce::StringArray ids;

        for (auto* c : list)
            ids.add (c->getNode() != nullptr ? c->getNode()->getId() : "null");

        return ids;
    };

    const auto before = collectedIds();
    EXPECT_TRUE (before.contains ("folder") && before.contains ("inner") && before.contains ("s1")) << before.joinIntoString (",");

    NodeComponent* folder = nullptr;
    // The callback's return value steers the walk: false goes on to the next component, true ends
    // it and becomes the result of forEach.
    DspNetworkGraph::forEach<NodeComponent> (&r.graph(), [&] (NodeComponent& c)
    {
        if (c.getNode() != r["folder"])
            return false;

        folder = &c;
        return true;
    });
    ASSERT_NE (folder, nullptr);

    // Hides one component only. inner drops out because its component sits inside folder's, while
    // s1 belongs to split and stays.
    folder->setVisible (false);
    const auto after = collectedIds();
    EXPECT_FALSE (after.contains ("folder")) << after.joinIntoString (",");
    EXPECT_FALSE (after.contains ("inner")) << after.joinIntoString (",");
    EXPECT_TRUE (after.contains ("s1")) << after.joinIntoString (",");

    // The tool bar's buttons are found from the wrapper, the first match
    // ends the walk, and each finds its wrapper upwards.
    int calls = 0;
    DspNetworkGraph::ActionButton* found = nullptr;
    EXPECT_TRUE (DspNetworkGraph::forEach<DspNetworkGraph::ActionButton> (r.wrapper.get(), [&] (DspNetworkGraph::ActionButton& b)
    {
        ++calls;
        found = &b;
        return b.getName() == "swap-orientation";
    }));
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->getName(), "swap-orientation");
    // The bookmark box and the spacer between these items aren't action buttons and don't count,
    // so the third call is the one that matches.
    EXPECT_EQ (calls, 3); // zoom, foldunselected, swap-orientation
    EXPECT_EQ (found->findParentComponentOfClass<DspNetworkGraph::WrapperWithMenuBar>(), r.wrapper.get());
    // The bar lies beside the graph and not within it, so a button can't reach its graph by
    // walking up its parents; the wrapper is the common ancestor.
    EXPECT_EQ (found->findParentComponentOfClass<DspNetworkGraph>(), nullptr);
}

TEST (GraphToolBar, NodesNameThemselvesAndFindTheirCloneContainer)
{
    KnobRig rig (knobNode ("net", "container.chain",
                           { knobNode ("gain1", "math.mul"),
                             knobNode ("clone", "container.clone",
                                       { knobNode ("c1", "container.chain", { knobNode ("m", "math.mul") }) }) }));

    struct Case
    {
        const char* node;
        const char* cloneParent; // "" for none
    };

    // m lies two levels below the clone container, so the search has to go past the direct parent.
    // It also starts above the node itself: for "clone" it finds nothing.
    for (auto c : { Case { "m", "clone" }, Case { "c1", "clone" }, Case { "clone", "" }, Case { "gain1", "" },
                    Case { "net", "" } })
    {
        auto* n = rig[c.node];
        ASSERT_NE (n, nullptr) << c.node;
        auto* clone = n->findParentCloneNode();
        // No container is turned into an empty string, so one comparison covers both kinds of row
        // and a wrong container shows up by its id.
        EXPECT_EQ (clone != nullptr ? clone->getId() : juce::String(), juce::String (c.cloneParent)) << c.node;
    }

    auto* gain = rig["gain1"];
    EXPECT_EQ (gain->getName(), "gain1");
    // A name set in the tree wins over the id; an empty name, as set further down, falls back to
    // the id.
    gain->getValueTree().setProperty (kids::Name, "Level", nullptr);
    EXPECT_EQ (gain->getName(), "Level");
    gain->getValueTree().setProperty (kids::Name, "", nullptr);
    EXPECT_EQ (gain->getName(), "gain1");
}

TEST (GraphToolBar, AButtonRepaintsWhenTheSelectionChangesEvenWithoutAStateChange)
{
    ToolBarRig r;

    // Counts the paint calls and passes them on, so the button still draws as usual.
    struct CountingButton : public DspNetworkGraph::ActionButton
    {
        using DspNetworkGraph::ActionButton::ActionButton;

        void paint (juce::Graphics& g) override
        {
            ++paints;
            DspNetworkGraph::ActionButton::paint (g);
        }

        std::atomic<int> paints { 0 };
    };

    // "undo" has no state and is always enabled: only the selection
    // listener repaints it.
    juce::Component window;
    window.setSize (100, 40);
    // Declared after the window, so it is destroyed first and takes itself out of its parent while
    // that still exists.
    CountingButton undo (&r.graph(), "undo");
    window.addAndMakeVisible (undo);
    // JUCE paints a component only when it is visible within a window on the desktop; without this
    // the count would stay at 0.
    window.addToDesktop (0);
    window.setVisible (true);
    // Lets the first paints happen before the count is taken, so they can't be mistaken for the
    // one the selection causes.
    pumpFor (100);

    const int before = undo.paints;
    r.select ({ "gain1" });
    // Asks for more paints than before and not for an exact number, as the system may add or merge
    // repaints.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return undo.paints > before; }, 3000))
        << "waited 3 s for the repaint after the selection change";

    window.removeFromDesktop();
}

} // namespace nodalis::test
