// The graph's editing actions and keys: the fixed keys with no key-mapping
// window, the named shortcuts inside a window that maps them, each action's
// effect and undo, bookmarks, the "Create Node" popup as the viewport's
// modal window, the node components' snippet export and property panel,
// the probed-parameter list editor, the root popup's owner, and deletion of
// the graph while posted work, the popup or the list editor are pending.
//
// The network (a script module's, undo on):
//
//   net (container.chain)
//     a (math.mul)
//     c1 (container.chain) > c1a (math.mul), c1b (math.mul)
//     b (math.mul)
//     c2 (container.chain) > c2a (math.mul)

#include "nodes/containers/SerialNode.h"
#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/KeyboardPopup.h"
#include "nodes/editor/properties/PropertyEditor.h"
#include "nodes/editor/properties/PropertyPopups.h"
#include "nodes/editor/toolbar/GraphToolBar.h"
#include "nodes/network/NodeParameter.h"
#include "tests/nodes/editor/NodeComponentTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/editors/JSONEditor.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTilePopup.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"
#include "ui/views/viewports/WrapperWithMenuBar.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace nodalis::test
{
namespace
{

using Actions = DspNetworkGraph::Actions;

// A delayed zoom or snapshot swap still pending when the test program ends
// is reported as a leak: a test that starts one lets it run before it ends.
inline void letTheDelayedZoomsRun()
{
    // The two delays are added because a swap can start when the reset's delay has already run
    // out, so one after the other is the longest wait. The extra 100 ms leaves room for a message
    // loop that runs late.
    pumpFor (DspNetworkGraph::resetZoomDelayMs + vantor::ZoomableViewport::swapDelayMs + 100);
}

juce::ValueTree actionNetwork()
{
    // The child positions matter to the tests: a is 0, c1 is 1, b is 2 and c2 is 3, and inside c1
    // the nodes c1a and c1b are 0 and 1. The insert index of a new node, the places restored by
    // undo and the walk with the arrow keys are all checked against this order.
    return knobNode ("net", "container.chain",
                     { knobNode ("a", "math.mul"),
                       knobNode ("c1", "container.chain", { knobNode ("c1a", "math.mul"), knobNode ("c1b", "math.mul") }),
                       knobNode ("b", "math.mul"), knobNode ("c2", "container.chain", { knobNode ("c2a", "math.mul") }) });
}

// A chain of n nodes in all (the root included): one plain node and the
// rest flat.
juce::ValueTree flatNetwork (int numNodes)
{
    auto root = knobNode ("net", "container.chain");
    juce::ValueTree nodes (kids::Nodes);

    // Counting starts at 1 because the root is one of the nodes: flatNetwork (31) adds m1 to m30,
    // which with "net" makes 31, and flatNetwork (30) stops at m29.
    for (int i = 1; i < numNodes; ++i)
        nodes.appendChild (knobNode ("m" + juce::String (i), "math.mul"), nullptr);

    root.appendChild (nodes, nullptr);
    return root;
}

// A window with the graph's named shortcuts, as a stand-alone host's are.
struct KeyWindow : public juce::Component,
                   public vantor::TopLevelWindowWithKeyMappings
{
    KeyWindow()
    {
        // The ids are the link between window and graph: the graph asks for a shortcut by its id,
        // and the window supplies the key. Without the window the same key presses are not
        // consumed, as the first key test checks.
        addShortcut ("gk_deselect_all", "Deselect all", { juce::KeyPress (juce::KeyPress::escapeKey) });
        addShortcut ("gk_new_node", "New node", { juce::KeyPress ('n') });
        addShortcut ("gk_fold", "Fold", { juce::KeyPress ('f') });
        addShortcut ("gk_edit_property", "Edit properties", { juce::KeyPress ('p') });
        setInitialised();
    }

    juce::File getKeyPressSettingFile() const override
    {
        // The settings file sits in the test home, so that key mappings stored on the machine for
        // real use neither influence these tests nor get changed by them.
        return vantor::test::testHome().getChildFile ("graph-keys.xml");
    }
};

// The tool bar's generic wrapper with a given number of plain items.
struct ItemWrapper : public vantor::WrapperWithMenuBarBase
{
    ItemWrapper (std::unique_ptr<juce::Component> content, int numItems)
        : WrapperWithMenuBarBase (std::move (content))
    {
        for (int i = 0; i < numItems; ++i)
        {
            // The items carry no behaviour; they exist so that code which picks an item by its
            // index finds a known component there. They are named item0, item1 and so on, and the
            // wrapper takes ownership.
            auto item = std::make_unique<juce::Component> ("item" + juce::String (i));
            item->setSize (24, 24);
            addItem (std::move (item));
        }
    }

    void rebuildAfterContentChange() override {}
    void bookmarkUpdated (const juce::StringArray&) override {}
    juce::ValueTree getBookmarkValueTree() override { return {}; }
    void addButton (const juce::String&) override {}
};

// The graph in a zoomable viewport inside a root tile (optionally inside a
// key-mapping window or a menu-bar wrapper with that many items).
struct ActionRig
{
    // A negative wrapperItems puts the graph straight into a viewport; 0 is a real case of its
    // own, a wrapper without items. The root tree is used by the network, so a test passes a fresh
    // one for each rig.
    explicit ActionRig (juce::ValueTree root = actionNetwork(), bool withKeyWindow = false, int wrapperItems = -1)
        : rig (root), tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"))
    {
        auto g = std::make_unique<DspNetworkGraph> (rig.net);
        // The raw pointer is taken before the graph is moved into its parent. From then on the
        // graph belongs to top, so graph is no longer valid once a test has called top.reset().
        graph = g.get();

        if (wrapperItems >= 0)
        {
            auto w = std::make_unique<ItemWrapper> (std::move (g), wrapperItems);
            wrapper = w.get();
            top = std::move (w);
        }
        else
        {
            top = std::make_unique<vantor::ZoomableViewport> (std::move (g));
        }

        tile.setSize (1200, 800);
        tile.addAndMakeVisible (*top);
        top->setBounds (0, 0, 1200, 800);

        // The tile goes into the window before the nodes are built, so that the window is already
        // among the graph's parents when a test presses the first key.
        if (withKeyWindow)
        {
            window = std::make_unique<KeyWindow>();
            window->setSize (1200, 800);
            window->addAndMakeVisible (tile);
        }

        graph->rebuildNodes();
        // Closes off whatever the set-up may have recorded, so that the first undo in a test takes
        // back the test's own change and not a part of the construction.
        rig.undo().beginNewTransaction();
    }

    // The order counts. Animations are ended first, since the animator is shared by the whole
    // process and would otherwise go on with components of this rig. Then the root popup is
    // emptied while the graph it may be attached to still exists, and last the graph goes, while
    // the tile and the network are still there. A test may have reset top already; a second reset
    // does nothing.
    ~ActionRig()
    {
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        tile.showComponentInRootPopup (nullptr, nullptr, {});
        top.reset();
    }

    NodeBase* operator[] (const juce::String& id) const { return rig[id]; }

    // Looks upwards from the graph, because the viewport is top itself in the plain rig but lies
    // inside the wrapper in the other. The result is dereferenced unchecked, so the graph has to
    // be alive and inside its viewport.
    vantor::ZoomableViewport& viewport() const { return *graph->findParentComponentOfClass<vantor::ZoomableViewport>(); }

    // The ids are added in the order given, and that order is part of several tests: fold, bypass
    // and lock take their new state from the first selected node.
    void select (std::initializer_list<const char*> ids)
    {
        rig.net->getSelection().deselectAll();

        for (auto* id : ids)
            rig.net->getSelection().addToSelection (rig[id]);
    }

    juce::StringArray selectedIds() const
    {
        juce::StringArray ids;

        // The selection holds weak pointers, so an entry can be null after its node is gone. Such
        // an entry is listed as "<gone>" and not skipped, which makes a stale selection show up as
        // a difference in the compared ids.
        for (auto& n : rig.net->getSelection().getItemArray())
            ids.add (n != nullptr ? n->getId() : "<gone>");

        return ids;
    }

    // Returns null when no modal window is open, which the tests use as the sign that nothing was
    // opened. The content belongs to its holder, so the pointer must not be used after the window
    // closes.
    juce::Component* modalContent() const
    {
        auto* h = viewport().getModalHolder();
        return h != nullptr ? h->getContent() : nullptr;
    }

    juce::Component* popupContent()
    {
        auto* p = tile.getRootFloatingTile()->getCurrentFloatingTilePopup();
        return p != nullptr ? p->getContent() : nullptr;
    }

    // A property that was not set comes back as a void var, which reads as false. Tests that must
    // tell "set to false" from "not written at all" therefore ask hasProperty on the tree.
    juce::var prop (const juce::String& id, const juce::Identifier& p) const { return rig[id]->getValueTree()[p]; }

    // Calls the handler directly, so no keyboard focus or visible window is needed. The result
    // says whether the graph consumed the key, which several tests check separately from the key's
    // effect.
    bool key (const juce::KeyPress& k) { return graph->keyPressed (k); }

    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope { dialogs };
    KnobRig rig;
    vantor::FloatingTile tile;
    std::unique_ptr<KeyWindow> window;
    std::unique_ptr<juce::Component> top;
    ItemWrapper* wrapper = nullptr;
    DspNetworkGraph* graph = nullptr;
};

template <typename T>
T* findIn (juce::Component* root)
{
    // The callback returns true to stop at the first match; propertyRowNames returns false to
    // visit the rest as well. A null root is accepted, so a popup that is not open simply gives
    // null.
    T* found = nullptr;

    if (root != nullptr)
        DspNetworkGraph::forEach<T> (root, [&] (T& c) { found = &c; return true; });

    return found;
}

juce::StringArray propertyRowNames (juce::Component* editor)
{
    juce::StringArray names;

    if (editor != nullptr)
        DspNetworkGraph::forEach<juce::PropertyComponent> (editor, [&] (juce::PropertyComponent& p) { names.add (p.getName()); return false; });

    return names;
}

// In JUCE the command modifier is Ctrl on Windows and Linux and Cmd on macOS, so the tests press
// the shortcut of the platform they run on.
const auto ctrl = juce::ModifierKeys::commandModifier;

juce::KeyPress ctrlKey (int code) { return juce::KeyPress (code, ctrl, 0); }

} // namespace

//==============================================================================
// Keys without a key-mapping window (as inside the plug-in's editor).

TEST (DspNetworkGraphKeys, NamedShortcutsDoNothingWithoutAKeyMappingWindow)
{
    // A node is selected on purpose: fold and edit would then have something to act on, so an
    // unconsumed key here means that no shortcut is mapped and not that the selection was empty.
    ActionRig r;
    r.select ({ "a" });

    for (const auto& k : { juce::KeyPress ('n'), juce::KeyPress ('N'), juce::KeyPress ('f'), juce::KeyPress ('p'),
                           juce::KeyPress (juce::KeyPress::escapeKey) })
    {
        SCOPED_TRACE (k.getTextDescription());
        EXPECT_FALSE (r.key (k));
        EXPECT_EQ (r.selectedIds(), juce::StringArray ("a"));
        EXPECT_EQ (r.modalContent(), nullptr);
        EXPECT_FALSE ((bool) r.prop ("a", kids::Folded));
    }
}

// The two nodes lie in different containers, a in the root and c1b in c1, so the test also covers
// a deletion that touches more than one parent.
TEST (DspNetworkGraphKeys, DeleteAndBackspaceDeleteTheSelectionUndoably)
{
    for (const auto code : { juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey })
    {
        ActionRig r;
        r.select ({ "a", "c1b" });
        EXPECT_TRUE (r.key (juce::KeyPress (code)));
        EXPECT_TRUE (r.selectedIds().isEmpty());
        // The node object outlives its deletion: the rig still finds it by its id, and just the
        // parent of its tree has become invalid. This is what lets undo put the same node back.
        EXPECT_FALSE (r["a"]->getValueTree().getParent().isValid());
        EXPECT_FALSE (r["c1b"]->getValueTree().getParent().isValid());

        // A single undo has to bring back both nodes at their old positions, 0 in the root and 1
        // in c1, so the deletion of the whole selection is one transaction.
        EXPECT_TRUE (r.key (ctrlKey ('Z')));
        EXPECT_EQ (r["a"]->getIndexInParent(), 0);
        EXPECT_EQ (r["c1b"]->getIndexInParent(), 1);

        // With a modifier the key is not a delete.
        r.select ({ "b" });
        EXPECT_FALSE (r.key (juce::KeyPress (code, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_TRUE (r["b"]->getValueTree().getParent().isValid());
    }
}

TEST (DspNetworkGraphKeys, UndoTakesBothCasesRedoOnlyUpperCase)
{
    // The codes are pressed in one chain on the same rig. Folded starts at 1; 'Z' undoes it to 0,
    // 'y' is refused and leaves 0, 'Y' redoes it to 1, and 'z' undoes it to 0 again. The
    // juce::KeyPress comparison ignores the case of letters, so a handler that compared with ==
    // would accept 'y' and break the second row.
    struct Case { int code; bool consumed; int expectedFolded; };

    ActionRig r;
    r.select ({ "a" });
    ASSERT_TRUE (Actions::foldSelection (*r.graph));
    r.rig.undo().beginNewTransaction();
    ASSERT_TRUE ((bool) r.prop ("a", kids::Folded));

    // undo (Z), redo (y: no), redo (Y), undo (z)
    for (const auto& c : { Case { 'Z', true, 0 }, Case { 'y', false, 0 }, Case { 'Y', true, 1 }, Case { 'z', true, 0 } })
    {
        SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) c.code));
        EXPECT_EQ (r.key (ctrlKey (c.code)), c.consumed);
        EXPECT_EQ ((int) (bool) r.prop ("a", kids::Folded), c.expectedFolded);
    }
}

TEST (DspNetworkGraphKeys, CtrlCPutsASnippetThatTheCreateNodePopupLists)
{
    ActionRig r;
    r.select ({ "c1" });
    EXPECT_TRUE (r.key (ctrlKey ('C')));
    ASSERT_TRUE (r.dialogs.clipboardText.startsWith ("Nodalis"));

    // The popup is made after the copy because its list is expected to offer what the clipboard
    // holds at that time. The copied node has to come first in the list, under its own id.
    KeyboardPopup popup (r["net"], -1);
    ASSERT_GT (popup.getList().getItems().size(), 0);
    EXPECT_EQ (popup.getList().getItems()[0]->getEntry().name, "c1");

    // Lower case too; nothing selected: not consumed and nothing written.
    r.dialogs.clipboardText = {};
    r.select ({ "b" });
    EXPECT_TRUE (r.key (ctrlKey ('c')));
    EXPECT_TRUE (r.dialogs.clipboardText.startsWith ("Nodalis"));
    // The clipboard is emptied first, so that text left by the previous copy cannot be taken for a
    // new one.
    r.dialogs.clipboardText = {};
    r.select ({});
    EXPECT_FALSE (r.key (ctrlKey ('c')));
    EXPECT_TRUE (r.dialogs.clipboardText.isEmpty());
}

TEST (DspNetworkGraphKeys, CtrlPlusAndMinusZoomWithinTheLimits)
{
    ActionRig r;
    auto& vp = r.viewport();
    vp.setZoomFactor (1.0f);

    EXPECT_TRUE (r.key (juce::KeyPress ('+', ctrl, '+')));
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 1.1f);
    EXPECT_TRUE (r.key (juce::KeyPress ('-', ctrl, '-')));
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 1.0f);

    // The start is less than one step below the maximum, so the key lands exactly on the limit and
    // is still consumed. The next press can change nothing and is passed on unconsumed. The same
    // is checked at the lower end, where 0.26 goes to 0.25 and stays there.
    vp.setZoomFactor (vp.getMaxZoomFactor() / 1.05f);
    EXPECT_TRUE (r.key (juce::KeyPress ('+', ctrl, '+')));
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), vp.getMaxZoomFactor());
    EXPECT_FALSE (r.key (juce::KeyPress ('+', ctrl, '+')));

    vp.setZoomFactor (0.26f);
    EXPECT_TRUE (r.key (juce::KeyPress ('-', ctrl, '-')));
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 0.25f);
    EXPECT_FALSE (r.key (juce::KeyPress ('-', ctrl, '-')));
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 0.25f);

    // Without ctrl the keys are not zoom keys.
    EXPECT_FALSE (r.key (juce::KeyPress ('+', {}, '+')));
}

TEST (DspNetworkGraphKeys, UpAndDownWalkTheTree)
{
    // The field moved is also the expected return value of the key press. Where the walk has
    // nowhere to go, to repeats from: the selection stays as it was and the key is not consumed.
    struct Case { const char* from; int key; const char* to; bool moved; };

    const Case cases[] = {
        { "c1a", juce::KeyPress::upKey, "c1", true },    // first child: its container
        { "c1", juce::KeyPress::upKey, "a", true },
        { "b", juce::KeyPress::upKey, "c1b", true },     // previous sibling is a container: its last child
        { "c1b", juce::KeyPress::downKey, "b", true },   // last child: the node after the container
        { "c1", juce::KeyPress::downKey, "c1a", true },  // unfolded container: its first child
        { "a", juce::KeyPress::downKey, "c1", true },
        { "c2a", juce::KeyPress::downKey, "c2a", false }, // the end of the tree
        { "net", juce::KeyPress::upKey, "net", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + (c.key == juce::KeyPress::upKey ? " up" : " down"));
        // A new rig for each row keeps the rows independent, since a move can change more than the
        // selection, such as the folded state of a container.
        ActionRig r;
        r.select ({ c.from });
        EXPECT_EQ (r.key (juce::KeyPress (c.key)), c.moved);
        EXPECT_EQ (r.selectedIds(), juce::StringArray (c.to));
    }

    // A folded container is stepped over; two selected nodes do not move.
    ActionRig r;
    // Down from the folded c1 goes to b, its next sibling, and not to c1a, which is not visible.
    r["c1"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    r.select ({ "c1" });
    EXPECT_TRUE (r.key (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (r.selectedIds(), juce::StringArray ("b"));

    // With two nodes selected there is no single starting point, so both keys are refused and the
    // selection keeps its members and their order.
    r.select ({ "a", "b" });
    EXPECT_FALSE (r.key (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (r.key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (r.selectedIds(), juce::StringArray ({ "a", "b" }));

    // Moving to a node inside a folded container unfolds it.
    r["c1"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    r.select ({ "b" });
    // Up is not the mirror image of down here: down steps over a folded container, while up from b
    // still goes into the folded c1 and selects its last child. The container has to be unfolded
    // then, or the selected node would have no component to show.
    EXPECT_TRUE (r.key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (r.selectedIds(), juce::StringArray ("c1b"));
    EXPECT_FALSE ((bool) r.prop ("c1", kids::Folded));
}

//==============================================================================
// Keys inside a window that maps the named shortcuts.

TEST (DspNetworkGraphKeys, MappedKeysOpenCreateNodeFoldEditAndDeselect)
{
    // The index follows from the selection. A plain node puts the new one right behind itself: a
    // is at 0, so 1, and c1b is at 1, so 2. A selected container gives -1 in place of a position
    // behind it.
    struct Case { const char* selected; const char* container; int index; };

    for (const auto& c : { Case { "a", "net", 1 }, Case { "c1b", "c1", 2 }, Case { "c1", "c1", -1 } })
    {
        SCOPED_TRACE (c.selected);
        ActionRig r (actionNetwork(), true);
        r.select ({ c.selected });

        EXPECT_TRUE (r.key (juce::KeyPress ('n')));
        auto* popup = dynamic_cast<KeyboardPopup*> (r.modalContent());
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getInsertIndex(), c.index);
        EXPECT_EQ (popup->getName(), "Create Node");

        // An escaped choice (nothing added) closes the window.
        popup->addNode ({});
        // The popup closes through posted work and not inside addNode, so the message loop has to
        // run before the holder is gone. The popup pointer must not be used after this.
        EXPECT_TRUE (pumpUntilTrue ([&] { return r.viewport().getModalHolder() == nullptr; })) << "the popup's close";
    }

    ActionRig r (actionNetwork(), true);

    // A confirmed choice adds the node and closes the window.
    r.select ({ "a" });
    ASSERT_TRUE (r.key (juce::KeyPress ('n')));
    auto* popup = dynamic_cast<KeyboardPopup*> (r.modalContent());
    ASSERT_NE (popup, nullptr);
    popup->addNode ("math.add");
    ASSERT_TRUE (pumpUntilTrue ([&] { return r.viewport().getModalHolder() == nullptr; })) << "the popup's close";
    // Child 1 is the place right behind a, the index that the first case above expects for this
    // selection.
    EXPECT_EQ (r["net"]->getValueTree().getChildWithName (kids::Nodes).getChild (1)[kids::FactoryPath].toString(), "math.add");

    r.select ({ "a" });
    EXPECT_TRUE (r.key (juce::KeyPress ('f')));
    EXPECT_TRUE ((bool) r.prop ("a", kids::Folded));

    r.select ({ "b" });
    EXPECT_TRUE (r.key (juce::KeyPress ('p')));
    auto* editor = dynamic_cast<PropertyEditor*> (r.modalContent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Edit Properties");
    const auto rows = propertyRowNames (editor);
    EXPECT_FALSE (rows.contains ("ID"));
    EXPECT_FALSE (rows.contains ("FactoryPath"));
    EXPECT_FALSE (rows.contains ("Bypassed"));
    // The editor is taken down directly, without a key. The escape key below then meets the
    // selection b with no window open and clears it.
    r.viewport().setCurrentModalWindow (nullptr);

    EXPECT_TRUE (r.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (r.selectedIds().isEmpty());
}

//==============================================================================
// Actions.

TEST (DspNetworkGraphActions, FoldTogglesFromTheFirstSelectedNodeAndUndoes)
{
    // c2 is folded and is selected first, so the common new state is unfolded. If each node
    // flipped its own state, c1 would end up folded; the two checks after the action rule that
    // out.
    ActionRig r;
    r["c2"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    r.select ({ "c2", "c1" });
    ASSERT_EQ (r.selectedIds(), juce::StringArray ({ "c2", "c1" }));
    EXPECT_TRUE (Actions::foldSelection (*r.graph));
    EXPECT_FALSE ((bool) r.prop ("c2", kids::Folded));
    EXPECT_FALSE ((bool) r.prop ("c1", kids::Folded));

    r.rig.undo().beginNewTransaction();
    // The order is now c1 first, but both are unfolded, so both fold. The transaction begun before
    // it keeps this step apart, and one undo has to take back both nodes.
    r.select ({ "c1", "c2" });
    EXPECT_TRUE (Actions::foldSelection (*r.graph));
    EXPECT_TRUE ((bool) r.prop ("c1", kids::Folded));
    EXPECT_TRUE ((bool) r.prop ("c2", kids::Folded));

    EXPECT_TRUE (r.rig.undo().undo());
    EXPECT_FALSE ((bool) r.prop ("c1", kids::Folded));
    EXPECT_FALSE ((bool) r.prop ("c2", kids::Folded));
}

TEST (DspNetworkGraphActions, EmptySelectionResults)
{
    // The result tells a key handler whether the action counts as done, and it differs between the
    // actions: the first three report false without a selection, the rest true. Neither answer
    // means that something was changed, which is why the tree is compared too.
    struct Case { const char* name; std::function<bool (DspNetworkGraph&)> action; bool result; };

    const Case cases[] = {
        { "fold", Actions::foldSelection, false },
        { "bypass", Actions::toggleBypass, false },
        { "copy", Actions::copyToClipboard, false },
        { "lock", Actions::lockContainer, true },
        { "freeze", Actions::toggleFreeze, true },
        { "delete", Actions::deleteSelection, true },
        { "colour", Actions::setRandomColour, true },
        { "swap", Actions::swapOrientation, true },
    };

    ActionRig r;
    // The whole network as text is the reference, so a property written with an unchanged meaning,
    // such as an explicit false, would also be noticed.
    const auto before = r.rig.net->getValueTree().toXmlString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        r.select ({});
        EXPECT_EQ (c.action (*r.graph), c.result);
        EXPECT_EQ (r.rig.net->getValueTree().toXmlString(), before);
    }

    // A selected node that is gone counts as nothing selected.
    auto& raw = r.rig.net->getSelection();
    raw.deselectAll();
    // A default weak pointer stands in for a node that was deleted while selected. The selection
    // is then not empty, so an action that just asked for its size would go on to a null node.
    raw.addToSelection (NodeBase::WeakPtr());
    EXPECT_FALSE (Actions::foldSelection (*r.graph));
    EXPECT_FALSE (Actions::toggleBypass (*r.graph));
    EXPECT_TRUE (Actions::lockContainer (*r.graph));
}

TEST (DspNetworkGraphActions, UndoAndRedoAreFalseWhileUndoIsOff)
{
    ActionRig r;
    r.select ({ "a" });
    Actions::foldSelection (*r.graph);
    // The fold above is still in the history when undo is switched off. False therefore has to
    // come from the switch and not from an empty history, and the node must stay folded.
    r.rig.net->setUndoEnabled (false);
    EXPECT_FALSE (Actions::undo (*r.graph));
    EXPECT_FALSE (Actions::redo (*r.graph));
    EXPECT_TRUE ((bool) r.prop ("a", kids::Folded));
}

TEST (DspNetworkGraphActions, LockTogglesOnlySelectedContainersFromTheFirstNode)
{
    ActionRig r;
    // The property is set on a plain node because the first selected node supplies the old state
    // whether or not it is a container. Here that state is true, so the containers get false.
    r["a"]->getValueTree().setProperty (kids::Locked, true, nullptr);
    r.select ({ "a", "c1", "b", "c2" });
    EXPECT_TRUE (Actions::lockContainer (*r.graph));

    // The first node was "locked": the containers are unlocked, plain nodes untouched.
    EXPECT_TRUE ((bool) r.prop ("a", kids::Locked));
    EXPECT_FALSE (r["b"]->getValueTree().hasProperty (kids::Locked));
    EXPECT_FALSE ((bool) r.prop ("c1", kids::Locked));
    // c1 had no such property before, so its presence shows that false was really written to the
    // container, while b, which is no container, must stay without it.
    EXPECT_TRUE (r["c1"]->getValueTree().hasProperty (kids::Locked));

    // b comes first and has no Locked property, which reads as unlocked. The new state is
    // therefore true, and it is written to c1 alone.
    r.select ({ "b", "c1" });
    EXPECT_TRUE (Actions::lockContainer (*r.graph));
    EXPECT_TRUE ((bool) r.prop ("c1", kids::Locked));
    EXPECT_FALSE (r["b"]->getValueTree().hasProperty (kids::Locked));

    r.rig.undo().undo();
    EXPECT_FALSE ((bool) r.prop ("c1", kids::Locked));
}

TEST (DspNetworkGraphActions, RandomColourIsOneOpaqueColourForTheSelection)
{
    ActionRig r;
    r.select ({ "a", "c1", "b" });
    const auto unselected = r.prop ("c2", kids::NodeColour);

    // Several rounds are run because the colour is random: one draw could be opaque by chance.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (Actions::setRandomColour (*r.graph));
        const auto v = r.prop ("a", kids::NodeColour);
        EXPECT_TRUE (v.isInt64() || v.isInt());
        // The casts bind before the shift, so the value is first cut to 32 bits and the top byte,
        // the alpha, is left: 0xff for an opaque colour. The stored number may be an int or an
        // int64, since an opaque ARGB value read as unsigned does not fit into an int.
        EXPECT_EQ ((juce::uint32) (juce::int64) v >> 24, 0xffu);
        EXPECT_EQ (r.prop ("c1", kids::NodeColour), v);
        EXPECT_EQ (r.prop ("b", kids::NodeColour), v);
        EXPECT_EQ (r.prop ("c2", kids::NodeColour), unselected);
    }

    r.rig.undo().beginNewTransaction();
    const auto last = r.prop ("a", kids::NodeColour);
    Actions::setRandomColour (*r.graph);
    r.rig.undo().undo();
    EXPECT_EQ (r.prop ("a", kids::NodeColour), last);
}

TEST (DspNetworkGraphActions, SwapOrientationChangesOnlyTheFirstSerialContainer)
{
    ActionRig r;
    auto* c1 = dynamic_cast<SerialNode*> (r["c1"]);
    auto* c2 = dynamic_cast<SerialNode*> (r["c2"]);
    ASSERT_NE (c1, nullptr);
    ASSERT_NE (c2, nullptr);

    // a is selected first but is no serial container, so it is passed over and c1 is the one to
    // change. c2 shows that the action stops there and does not go on through the selection.
    r.select ({ "a", "c1", "c2" });
    EXPECT_TRUE (Actions::swapOrientation (*r.graph));
    EXPECT_FALSE (c1->isVertical());
    EXPECT_TRUE (c2->isVertical());

    pumpFor (20); // the posted centring
    EXPECT_TRUE (r.rig.undo().undo());
    EXPECT_TRUE (c1->isVertical());
}

TEST (DspNetworkGraphActions, BypassTogglesFromTheFirstNodeAndUndoes)
{
    ActionRig r;
    // Bypassing a alone gives a mixed selection. The first node decides, so the action switches
    // both off and does not exchange their states.
    r["a"]->setBypassed (true);
    r.select ({ "a", "b" });
    EXPECT_TRUE (Actions::toggleBypass (*r.graph));
    EXPECT_FALSE (r["a"]->isBypassed());
    EXPECT_FALSE (r["b"]->isBypassed());

    r.rig.undo().beginNewTransaction();
    EXPECT_TRUE (Actions::toggleBypass (*r.graph));
    EXPECT_TRUE (r["a"]->isBypassed());
    EXPECT_TRUE (r["b"]->isBypassed());

    // The trees say so (what is saved and what the views hear), and one
    // undo switches both back, one redo on again.
    EXPECT_TRUE ((bool) r.prop ("a", kids::Bypassed));
    EXPECT_TRUE ((bool) r.prop ("b", kids::Bypassed));
    r.rig.undo().beginNewTransaction();
    ASSERT_TRUE (Actions::undo (*r.graph));
    EXPECT_FALSE (r["a"]->isBypassed());
    EXPECT_FALSE (r["b"]->isBypassed());
    EXPECT_FALSE ((bool) r.prop ("b", kids::Bypassed));
    ASSERT_TRUE (Actions::redo (*r.graph));
    EXPECT_TRUE (r["a"]->isBypassed());
    EXPECT_TRUE (r["b"]->isBypassed());
}

TEST (DspNetworkGraphActions, ActionsRunInQuickSuccessionAreOneUndoStepEach)
{
    // No transaction is begun between the actions here, as a user clicking
    // fast gets none from the network's timer.
    ActionRig r;
    r.select ({ "a" });
    const auto colourBefore = r.prop ("a", kids::NodeColour);
    ASSERT_TRUE (Actions::foldSelection (*r.graph));
    ASSERT_TRUE (Actions::setRandomColour (*r.graph));
    r.select ({ "b" });
    ASSERT_TRUE (Actions::toggleBypass (*r.graph));
    ASSERT_TRUE (Actions::deleteSelection (*r.graph));
    ASSERT_FALSE (r["b"]->getValueTree().getParent().isValid());

    // The four steps come back in reverse order: delete, bypass, colour, fold. After each undo the
    // test checks both what has returned and that the step before it is still in effect. After the
    // first one, for instance, b is back but still bypassed; had delete and bypass shared a
    // transaction, it would return with the bypass off.
    ASSERT_TRUE (Actions::undo (*r.graph));
    ASSERT_TRUE (r["b"]->getValueTree().getParent().isValid());
    EXPECT_TRUE (r["b"]->isBypassed());

    ASSERT_TRUE (Actions::undo (*r.graph));
    EXPECT_FALSE (r["b"]->isBypassed());
    EXPECT_NE (r.prop ("a", kids::NodeColour), colourBefore);

    ASSERT_TRUE (Actions::undo (*r.graph));
    EXPECT_EQ (r.prop ("a", kids::NodeColour), colourBefore);
    EXPECT_TRUE ((bool) r.prop ("a", kids::Folded));

    ASSERT_TRUE (Actions::undo (*r.graph));
    EXPECT_FALSE ((bool) r.prop ("a", kids::Folded));

    // One redo brings back the fold alone. The colour is still the old one, so the steps are
    // separate in this direction as well.
    ASSERT_TRUE (Actions::redo (*r.graph));
    EXPECT_TRUE ((bool) r.prop ("a", kids::Folded));
    EXPECT_EQ (r.prop ("a", kids::NodeColour), colourBefore);
}

TEST (DspNetworkGraphActions, FoldUnselectedFoldsWhatIsUnrelatedAndNeverTheRoot)
{
    ActionRig r;
    // c1 and c1a start folded to show both directions: c1 has to be unfolded because it contains
    // the selected c1b, while its child c1a is unrelated to the selection and stays folded.
    r["c1"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    r["c1a"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    r.select ({ "c1b" });
    EXPECT_TRUE (Actions::foldUnselectedNodes (*r.graph));

    EXPECT_FALSE ((bool) r.prop ("net", kids::Folded));
    EXPECT_FALSE ((bool) r.prop ("c1", kids::Folded)); // an ancestor
    EXPECT_FALSE ((bool) r.prop ("c1b", kids::Folded));
    for (auto* id : { "a", "b", "c2", "c2a", "c1a" })
        EXPECT_TRUE ((bool) r.prop (id, kids::Folded)) << id;

    // A selected container keeps its descendants unfolded.
    r.select ({ "c2" });
    // The child is folded after the selection was made, so the action has to unfold it actively;
    // leaving the descendants alone would not be enough. At the same time c1b, kept open before,
    // is now unrelated and gets folded.
    r["c2a"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    Actions::foldUnselectedNodes (*r.graph);
    EXPECT_FALSE ((bool) r.prop ("c2a", kids::Folded));
    EXPECT_TRUE ((bool) r.prop ("c1b", kids::Folded));

    // Nothing selected: the zoom is reset (everything unfolds).
    r.select ({});
    EXPECT_TRUE (Actions::foldUnselectedNodes (*r.graph));
    for (auto* id : { "a", "b", "c1", "c1b", "c2" })
        EXPECT_FALSE ((bool) r.prop (id, kids::Folded)) << id;

    letTheDelayedZoomsRun();
}

TEST (DspNetworkGraphActions, FoldUnselectedZoomsAtOnceAboveThirtyNodesElseAfterASnapshot)
{
    {
        ActionRig r (flatNetwork (31));
        // The factor 2.0 is a marker: as long as it is unchanged, no zoom has taken place. The two
        // blocks sit on either side of the limit: 31 nodes zoom inside the call, without a
        // snapshot, and 30 nodes keep 2.0 behind a snapshot until the delayed zoom has run.
        r.viewport().setZoomFactor (2.0f);
        r.select ({ "m3" });
        Actions::foldUnselectedNodes (*r.graph);
        EXPECT_FALSE (r.viewport().hasSwapSnapshot());
        EXPECT_NE (r.viewport().getZoomFactor(), 2.0f);
    }

    {
        ActionRig r (flatNetwork (30));
        r.viewport().setZoomFactor (2.0f);
        r.select ({ "m3" });
        Actions::foldUnselectedNodes (*r.graph);
        EXPECT_TRUE (r.viewport().hasSwapSnapshot());
        EXPECT_EQ (r.viewport().getZoomFactor(), 2.0f);
        EXPECT_TRUE (pumpUntilTrue ([&] { return ! r.viewport().hasSwapSnapshot(); })) << "the delayed zoom";
        EXPECT_NE (r.viewport().getZoomFactor(), 2.0f);
        letTheDelayedZoomsRun();
    }
}

TEST (DspNetworkGraphActions, EditPropertiesWithoutASelectionOpensTheNetworkProperties)
{
    ActionRig r;
    r.select ({});
    // The return value does not say whether an editor opened. Here it is false although the
    // network's editor appears, and further down it is true although nothing appears. A caller
    // that needs to know has to look at the modal window.
    EXPECT_FALSE (Actions::editNodeProperty (*r.graph));
    auto* editor = dynamic_cast<PropertyEditor*> (r.modalContent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Edit Network Properties");
    const auto rows = propertyRowNames (editor);
    EXPECT_FALSE (rows.contains ("ID"));
    EXPECT_FALSE (rows.contains ("FactoryPath"));
    r.viewport().setCurrentModalWindow (nullptr);

    // A selected node inside a folded container has no component: nothing.
    r["c1"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    // The nodes are rebuilt at once, so that the component of c1a is gone before the action looks
    // for it.
    r.graph->resizeNodes();
    r.graph->rebuildNodes();
    r.select ({ "c1a" });
    EXPECT_TRUE (Actions::editNodeProperty (*r.graph));
    EXPECT_EQ (r.modalContent(), nullptr);
}

TEST (DspNetworkGraphActions, BookmarksStoreReplaceAndRecall)
{
    ActionRig r;
    auto answer = [&r] (const juce::String& name)
    {
        // The handler fills in the name while the alert window is open, and the answer 1 then
        // confirms it. The name is captured by value because the handler runs after this lambda
        // has returned.
        r.dialogs.onAlertWindow = [name] (juce::AlertWindow& w) { w.getTextEditor ("Name")->setText (name); };
        r.dialogs.alertAnswers = { 1 };
    };

    // The list is looked up anew on each use, since it does not exist before the first bookmark
    // and a tree fetched earlier would stay invalid.
    const auto bookmarks = [&r] { return r.rig.net->getValueTree().getChildWithName ("Bookmarks"); };

    // A new bookmark is stored without undo, and so is the list that holds
    // it: no undo takes a bookmark, or the list with the later ones.
    r.rig.undo().clearUndoHistory();
    r.select ({ "b", "a" });
    answer ("A");
    // The result is the bookmark's position in the list, so the first gets 0 and the second 1. The
    // ids are joined with semicolons in the order of selection, which is why b comes before a.
    EXPECT_EQ (Actions::addBookMark (r.rig.net), 0);
    EXPECT_EQ (bookmarks().getChild (0)["Value"].toString(), "b;a");
    EXPECT_EQ (bookmarks().getChild (0)["ID"].toString(), "A");
    EXPECT_EQ (bookmarks().getChild (0).getType().toString(), "Bookmark");

    r.select ({});
    answer ("B");
    EXPECT_EQ (Actions::addBookMark (r.rig.net), 1);
    EXPECT_EQ (bookmarks().getChild (1)["Value"].toString(), "");

    // Undoes until the history is used up. Both bookmarks have to survive this, so neither they
    // nor their list may have been recorded.
    while (r.rig.undo().undo())
    {
    }

    ASSERT_TRUE (bookmarks().isValid());
    ASSERT_EQ (bookmarks().getNumChildren(), 2);
    EXPECT_EQ (bookmarks().getChild (0)["ID"].toString(), "A");
    EXPECT_EQ (bookmarks().getChild (1)["ID"].toString(), "B");

    // The same name (case-sensitive) replaces its ids, one step again.
    r.select ({ "c1" });
    answer ("A");
    // Replacing gives the position of the existing entry, 0, and adds none. Unlike a new bookmark
    // it can be undone, so the old ids come back while the number of entries stays at 2.
    EXPECT_EQ (Actions::addBookMark (r.rig.net), 0);
    EXPECT_EQ (bookmarks().getChild (0)["Value"].toString(), "c1");
    EXPECT_TRUE (r.rig.undo().undo());
    EXPECT_EQ (bookmarks().getChild (0)["Value"].toString(), "b;a");
    EXPECT_EQ (bookmarks().getNumChildren(), 2);

    answer ("a");
    EXPECT_EQ (Actions::addBookMark (r.rig.net), 2);

    // Cancel.
    r.dialogs.onAlertWindow = nullptr;
    r.dialogs.alertAnswers = { 0 };
    // A cancelled dialog gives -1, which cannot be mistaken for a position, and the list keeps its
    // three entries: A, B and a.
    EXPECT_EQ (Actions::addBookMark (r.rig.net), -1);
    EXPECT_EQ (bookmarks().getNumChildren(), 3);

    // Recall: the nodes that exist; none: the zoom is reset.
    r["a"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    // The unknown id is skipped and the others keep their order. The outcome matches folding the
    // unselected nodes: a, now selected, is unfolded, and the unrelated c1 is folded.
    EXPECT_TRUE (r.graph->recallBookmark ({ "b", "gone", "a" }));
    EXPECT_EQ (r.selectedIds(), juce::StringArray ({ "b", "a" }));
    EXPECT_FALSE ((bool) r.prop ("a", kids::Folded));
    EXPECT_TRUE ((bool) r.prop ("c1", kids::Folded));

    EXPECT_TRUE (r.graph->recallBookmark ({ "gone", "nothere" }));
    EXPECT_TRUE (r.selectedIds().isEmpty());
    EXPECT_FALSE ((bool) r.prop ("c1", kids::Folded)); // the reset unfolds everything
    letTheDelayedZoomsRun();
}

TEST (DspNetworkGraphActions, DisplayTogglesAndProfilingRepainter)
{
    ActionRig r;
    EXPECT_TRUE (r.graph->isShowingCables());
    EXPECT_TRUE (Actions::toggleCableDisplay (*r.graph));
    EXPECT_FALSE (r.graph->isShowingCables());

    EXPECT_TRUE (Actions::toggleComments (*r.graph));
    EXPECT_TRUE ((bool) r.rig.net->getValueTree()["ShowComments"]);
    EXPECT_FALSE (r.rig.undo().canUndo() && r.rig.undo().getUndoDescription().isNotEmpty()
                  && (bool) r.rig.net->getValueTree()["ShowComments"] == false);

    EXPECT_TRUE (Actions::toggleSignalDisplay (*r.graph));
    EXPECT_TRUE (r.rig.net->isSignalDisplayEnabled());
    auto* cc = findIn<ContainerComponent> (r.graph);
    ASSERT_NE (cc, nullptr);
    // The container component follows the network's setting through the message loop and not
    // inside the call, so the start and the stop of its timer are both waited for. Without the
    // second wait the test could end with the timer still running.
    EXPECT_TRUE (pumpUntilTrue ([&] { return cc->isTimerRunning(); })) << "the signal timer's start";
    Actions::toggleSignalDisplay (*r.graph);
    EXPECT_TRUE (pumpUntilTrue ([&] { return ! cc->isTimerRunning(); })) << "the signal timer's stop";

    // The repainter exists just while profiling is on. A plug-in editor that stays open would
    // otherwise go on repainting for no purpose.
    EXPECT_FALSE (r.graph->hasPeriodicRepainter());
    EXPECT_TRUE (Actions::toggleCpuProfiling (*r.graph));
    EXPECT_TRUE (r.rig.net->isCpuProfilingEnabled());
    EXPECT_TRUE (r.graph->hasPeriodicRepainter());
    EXPECT_TRUE (Actions::toggleCpuProfiling (*r.graph));
    EXPECT_FALSE (r.rig.net->isCpuProfilingEnabled());
    EXPECT_FALSE (r.graph->hasPeriodicRepainter());
}

TEST (DspNetworkGraphActions, SelfOrAncestorAndFindNodeComponent)
{
    ActionRig r;
    // The first argument is the node and the second the possible ancestor, so exchanging them
    // changes the answer: c1 is above c1a, but c1a is not above c1. A null node has no ancestors
    // and gives false.
    EXPECT_TRUE (Actions::isSelfOrAncestor (r["c1a"], r["c1a"]));
    EXPECT_TRUE (Actions::isSelfOrAncestor (r["c1a"], r["c1"]));
    EXPECT_TRUE (Actions::isSelfOrAncestor (r["c1a"], r["net"]));
    EXPECT_FALSE (Actions::isSelfOrAncestor (r["c1"], r["c1a"]));
    EXPECT_FALSE (Actions::isSelfOrAncestor (r["c1a"], r["c2"]));
    EXPECT_FALSE (Actions::isSelfOrAncestor (nullptr, r["net"]));

    auto* nc = DspNetworkGraph::findNodeComponent (*r.graph, r["c1a"]);
    ASSERT_NE (nc, nullptr);
    EXPECT_EQ (nc->getNode(), r["c1a"]);

    r["c1"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    r.graph->rebuildNodes();
    // The node still exists in the network, but the children of a folded container have no
    // components. Callers therefore have to expect null for a perfectly valid node.
    EXPECT_EQ (DspNetworkGraph::findNodeComponent (*r.graph, r["c1a"]), nullptr);
    EXPECT_EQ (DspNetworkGraph::findNodeComponent (*r.graph, NodeBase::WeakPtr()), nullptr);
}

TEST (DspNetworkGraphActions, SelectAndScrollUnfoldsTheAncestorsAndSelectsOnlyTheNode)
{
    ActionRig r;
    r["c1"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    // The target is folded as well as its container. Both have to be unfolded: the container so
    // that c1b gets a component, and the node itself so that its contents can be seen.
    r["c1b"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    r.select ({ "a", "b" });
    EXPECT_TRUE (Actions::selectAndScrollToNode (*r.graph, r["c1b"]));
    EXPECT_EQ (r.selectedIds(), juce::StringArray ("c1b"));
    EXPECT_FALSE ((bool) r.prop ("c1", kids::Folded));
    EXPECT_FALSE ((bool) r.prop ("c1b", kids::Folded));
    EXPECT_GE (r.viewport().getZoomFactor(), 0.25f);
    EXPECT_LE (r.viewport().getZoomFactor(), r.viewport().getMaxZoomFactor());
}

TEST (DspNetworkGraphActions, ParameterPopupOpensAndClosesThroughThePopupOwner)
{
    ActionRig r;
    EXPECT_TRUE (Actions::showParameterPopup (*r.graph));
    EXPECT_TRUE (r.graph->isParameterPopupShown());
    EXPECT_NE (findIn<ParameterPopup> (r.popupContent()), nullptr);
    EXPECT_EQ (r.tile.getPopupOwner(), r.graph);

    // Another owner takes over: the graph's flag is cleared.
    juce::Component other;
    // The tile keeps a pointer to the owner's flag and writes false through it when the ownership
    // ends. The flag therefore has to live as long as its owner is registered.
    bool otherOpen = true;
    r.tile.releasePopupOwner();
    r.tile.setPopupOwner (&other, &otherOpen);
    EXPECT_FALSE (r.graph->isParameterPopupShown());

    EXPECT_TRUE (Actions::showParameterPopup (*r.graph));
    // Opening the parameter popup takes the ownership back from the other component, and the
    // other's flag is cleared just as the graph's was a moment ago.
    EXPECT_FALSE (otherOpen);
    EXPECT_TRUE (r.graph->isParameterPopupShown());

    EXPECT_TRUE (Actions::showParameterPopup (*r.graph));
    EXPECT_FALSE (r.graph->isParameterPopupShown());
    EXPECT_FALSE (r.tile.isRootPopupShown());
    EXPECT_EQ (r.tile.getPopupOwner(), nullptr);

    // The popup closed by its own close or replaced by another popup (the
    // list editor): the flag follows, and the next click opens it again
    // instead of closing what another owner shows.
    for (const auto replaced : { false, true })
    {
        SCOPED_TRACE (replaced);
        ASSERT_TRUE (Actions::showParameterPopup (*r.graph));
        ASSERT_TRUE (r.graph->isParameterPopupShown());

        if (replaced)
            r.tile.showComponentInRootPopup (std::make_unique<juce::Label> ("other", "other"), &r.tile, { 10, 10 });
        else
            r.tile.closePopup (r.tile.getCurrentFloatingTilePopup());

        EXPECT_FALSE (r.graph->isParameterPopupShown());
        EXPECT_EQ (r.tile.getPopupOwner(), nullptr);

        EXPECT_TRUE (Actions::showParameterPopup (*r.graph));
        EXPECT_TRUE (r.graph->isParameterPopupShown());
        EXPECT_NE (findIn<ParameterPopup> (r.popupContent()), nullptr);
        // The same action closes the popup when it is open. This leaves the tile without a popup,
        // so that the second pass of the loop starts from the same state as the first.
        EXPECT_TRUE (Actions::showParameterPopup (*r.graph));
        EXPECT_FALSE (r.tile.isRootPopupShown());
    }
}

TEST (FloatingTile, ReleasingAnOwnerThatIsGoneTouchesNothing)
{
    vantor::FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
    bool flag = true;
    {
        // The owner dies at the end of this block while its flag lives on outside. In real use the
        // flag is often a member of the owner and would be gone too, so the tile must not write
        // through the pointer. The flag staying true shows that it did not.
        juce::Component owner;
        tile.setPopupOwner (&owner, &flag);
    }
    tile.releasePopupOwner();
    EXPECT_TRUE (flag);
    EXPECT_EQ (tile.getPopupOwner(), nullptr);
}

//==============================================================================
// The probed-parameter list.

TEST (DspNetworkGraphProbeList, ProbeOffOpensTheListEditor)
{
    {
        ActionRig r;
        EXPECT_TRUE (Actions::toggleProbeMode (*r.graph));
        EXPECT_TRUE (r.graph->isProbeSelectionEnabled());
        EXPECT_EQ (r.popupContent(), nullptr);

        // The first toggle switches probing on and opens nothing; the second switches it off and
        // offers the list for editing. The other tests therefore call the action twice to get an
        // editor.
        EXPECT_TRUE (Actions::toggleProbeMode (*r.graph));
        auto* editor = findIn<vantor::JSONEditor> (r.popupContent());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getName(), "Edit Parameter List");
        EXPECT_EQ (editor->getWidth(), 600);
        EXPECT_EQ (editor->getHeight(), 400);
        EXPECT_TRUE (editor->isEditable());
        // With no probed parameter the text is still a complete script, a comment and an empty
        // object, so it can be applied or filled in as it stands.
        EXPECT_EQ (editor->getText(), "// Set the properties of this object to the parameter values\nvar data = {};");
    }

    ActionRig r;
    r.rig.parameter ("a").probed = true;
    r.rig.parameter ("c1b").probed = true;
    r.rig.tree ("c1b").setProperty (kids::Value, 0.25, nullptr);

    // The text is read back with the parser that the editor's changes go through, so the test
    // covers the round trip. The keys are node id and parameter id joined by a dot, "c1b.Value",
    // and each is one property name and not a path through nested objects.
    const auto text = DspNetworkGraph::createParameterListText (*r.rig.net);
    juce::var data;
    ASSERT_TRUE (DspNetworkGraph::parseParameterList (text, data).wasOk());
    EXPECT_TRUE (data.hasProperty ("a.Value"));
    EXPECT_DOUBLE_EQ ((double) data["c1b.Value"], 0.25);
    EXPECT_EQ (data.getDynamicObject()->getProperties().size(), 2);
}

TEST (DspNetworkGraphProbeList, ApplyingWritesTheChangedAndNewParametersOnly)
{
    ActionRig r;
    r.rig.parameter ("a").probed = true;
    r.rig.parameter ("b").probed = true;
    const auto bBefore = (double) r.rig.tree ("b")[kids::Value];

    Actions::toggleProbeMode (*r.graph);
    Actions::toggleProbeMode (*r.graph);
    auto* editor = findIn<vantor::JSONEditor> (r.popupContent());
    ASSERT_NE (editor, nullptr);

    const auto aBefore = (double) r.rig.tree ("a")[kids::Value];
    // Each entry covers one case: a gets a new value, b the value it already has, and c2a was not
    // probed before. "nodot" has no dot to split at and "ghost" names no node; both are passed
    // over without stopping the rest from being applied.
    editor->getDocument().replaceAllContent ("var data = { \"a.Value\": 0.5, \"b.Value\": " + juce::String (bBefore)
                                             + ", \"c2a.Value\": 0.75, \"nodot\": 1, \"ghost.Value\": 0.1 };");
    r.rig.undo().beginNewTransaction();
    EXPECT_TRUE (editor->applyChanges());

    EXPECT_DOUBLE_EQ ((double) r.rig.tree ("a")[kids::Value], 0.5);
    EXPECT_DOUBLE_EQ ((double) r.rig.tree ("b")[kids::Value], bBefore);
    EXPECT_DOUBLE_EQ ((double) r.rig.tree ("c2a")[kids::Value], 0.75);
    // A parameter named in the list becomes a probed one. c1a is not in the list and stays as it
    // was.
    EXPECT_TRUE (r.rig.parameter ("c2a").probed);
    EXPECT_FALSE (r.rig.parameter ("c1a").probed);

    EXPECT_TRUE (r.rig.undo().undo());
    EXPECT_DOUBLE_EQ ((double) r.rig.tree ("a")[kids::Value], aBefore);
}

TEST (DspNetworkGraphProbeList, ScriptErrorsAndEndlessLoopsWriteNothing)
{
    ActionRig r;
    r.rig.parameter ("a").probed = true;
    const auto before = (double) r.rig.tree ("a")[kids::Value];

    Actions::toggleProbeMode (*r.graph);
    Actions::toggleProbeMode (*r.graph);
    auto* editor = findIn<vantor::JSONEditor> (r.popupContent());
    ASSERT_NE (editor, nullptr);

    // The closing brace is left out, so the script cannot be parsed. The user is told in an alert,
    // and the value 0.5, readable as it is in the text, must not reach the parameter.
    editor->getDocument().replaceAllContent ("var data = { \"a.Value\": 0.5 ;");
    editor->applyChanges();
    bool errorShown = false;
    for (const auto& a : r.dialogs.alerts)
        errorShown = errorShown || a.title == "JSON Parser Error";
    EXPECT_TRUE (errorShown);
    EXPECT_DOUBLE_EQ ((double) r.rig.tree ("a")[kids::Value], before);

    juce::var value;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The object is complete before the loop begins, but the script does not end, so the whole
    // result is refused. The bound of two seconds is generous; it separates a script stopped by
    // its time limit from one that hangs.
    const auto result = DspNetworkGraph::parseParameterList ("var data = { \"a.Value\": 0.5 }; while (true) {}", value);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().containsIgnoreCase ("time")) << result.getErrorMessage();

    editor->getDocument().replaceAllContent ("var data = { \"a.Value\": 0.5 }; while (true) {}");
    editor->applyChanges();
    EXPECT_DOUBLE_EQ ((double) r.rig.tree ("a")[kids::Value], before);

    // A function calling itself without end: the engine's bound on the
    // depth of calls ends it with a located error, not an overflow of the
    // caller's stack.
    const juce::String recursion ("var data = { \"a.Value\": 0.5 }; function f (x) { return f (x + 1); } f (0);");
    // The variable is emptied so that the check below speaks about this call and not about what an
    // earlier one left in it.
    value = juce::var();
    const auto recursionResult = DspNetworkGraph::parseParameterList (recursion, value);
    EXPECT_TRUE (recursionResult.failed());
    EXPECT_TRUE (recursionResult.getErrorMessage().containsIgnoreCase ("call depth")) << recursionResult.getErrorMessage();
    EXPECT_TRUE (recursionResult.getErrorMessage().startsWith ("Line 1, column ")) << recursionResult.getErrorMessage();
    EXPECT_TRUE (value.isVoid());

    editor->getDocument().replaceAllContent (recursion);
    editor->applyChanges();
    EXPECT_DOUBLE_EQ ((double) r.rig.tree ("a")[kids::Value], before);
}

// Texts and values nested past any stack: each script ends in an error, no
// list comes back, and the process lives on.
TEST (DspNetworkGraphProbeList, DeeplyNestedScriptsEndInAnError)
{
    const auto repeated = [] (const char* s, int n) { return juce::String::repeatedString (s, n); };
    // Doubling one bracket 17 times gives 2 to the power of 17, which is 131072. The brackets
    // exist only in a string built at run time, so the script's own text is shallow and the
    // nesting shows first when eval or exec reads the string.
    const juce::String doubled ("var s = \"[\"; for (var i = 0; i < 17; i++) s = s + s; ");
    // Here too the text is short and flat, while the value ends up 100000 arrays deep. It tests
    // the built-ins that walk a value and the hand-over of the result, and not the parser.
    const juce::String deepValue ("var a = []; for (var i = 0; i < 100000; i++) a = [a]; ");

    // The first seven scripts are deep in their own text. Chains such as "1 + 1 + 1", ".x.x" or
    // "[0][0]" look flat, but each link puts the previous expression one level deeper in the
    // parsed tree. The next two nest inside a string, and the last three inside a value.
    for (const auto& script : { "var data = " + repeated ("(", 100000) + "1" + repeated (")", 100000) + ";",
                                "var data = " + repeated ("[", 100000) + repeated ("]", 100000) + ";",
                                "var data = " + repeated ("!", 100000) + "1;",
                                "var data = 1" + repeated (" + 1", 100000) + ";",
                                "var data = {}; data" + repeated (".x", 100000) + " = 1;",
                                "var data = [1]" + repeated ("[0]", 1000000) + ";",
                                "function f() { return f; } var data = f" + repeated ("()", 1000000) + ";",
                                doubled + "var data = eval (s);",
                                doubled + "exec (s); var data = {};",
                                deepValue + "var data = JSON.stringify (a);",
                                deepValue + "var data = a;",
                                deepValue + "var o = { \"v\": a }; var data = o.clone();" })
    {
        // The trace is cut short because the scripts are huge; the one with a million "[0]" alone
        // has over three million characters.
        SCOPED_TRACE (script.substring (0, 80));
        juce::var value;
        const auto result = DspNetworkGraph::parseParameterList (script, value);
        // The text's own check, or the engine's bound on what its built-ins
        // walk ("... nests too deeply to be written as JSON").
        const auto message = result.getErrorMessage();
        EXPECT_TRUE (message.contains ("nested too deeply") || message.contains ("nests too deeply")) << message;
        EXPECT_TRUE (value.isVoid());
    }

    // A value that a loop nests until the time-out is let go of without
    // recursion.
    juce::var nested;
    const auto timedOut = DspNetworkGraph::parseParameterList ("var data = {}; var a = []; while (true) a = [a];", nested);
    EXPECT_TRUE (timedOut.getErrorMessage().containsIgnoreCase ("time")) << timedOut.getErrorMessage();
    EXPECT_TRUE (nested.isVoid());

    // A long flat list as the editor writes it still reads; the engine has
    // no JSON.parse, and a script whose data is not an object ends in an
    // error.
    juce::String list ("// Set the properties of this object to the parameter values\nvar data = {\n");

    // Even numbers get a minus sign, so node998 holds -998.25 and node1 holds 1.25. Negative
    // numbers and a thousand entries side by side must not be counted as nesting. The last entry
    // goes without a comma.
    for (int i = 0; i < 1000; ++i)
        list << "  \"node" << i << ".Value\": " << (i % 2 == 0 ? "-" : "") << i << ".25" << (i < 999 ? ",\n" : "\n");

    list << "};";
    juce::var value;
    const auto listResult = DspNetworkGraph::parseParameterList (list, value);
    ASSERT_TRUE (listResult.wasOk()) << listResult.getErrorMessage();
    EXPECT_EQ (value.getDynamicObject()->getProperties().size(), 1000);
    EXPECT_DOUBLE_EQ ((double) value["node998.Value"], -998.25);

    juce::var parsed;
    const auto parseResult = DspNetworkGraph::parseParameterList ("var data = JSON.parse (\"{\\\"a.Value\\\": -0.5}\");", parsed);
    EXPECT_TRUE (parseResult.getErrorMessage().contains ("data")) << parseResult.getErrorMessage();
    EXPECT_TRUE (parsed.isVoid());

    // A number, an array, and a script that defines no data at all. An array is an object in
    // JavaScript, but it has no parameter names and is refused like the number.
    for (const auto* notAnObject : { "var data = 1;", "var data = [1, 2];", "var list = {};" })
    {
        SCOPED_TRACE (notAnObject);
        juce::var read;
        EXPECT_TRUE (DspNetworkGraph::parseParameterList (notAnObject, read).failed());
        EXPECT_TRUE (read.isVoid());
    }
}

// Values that a loop nests at run time, far deeper than any stack: the
// release of a function's local variable when the time-out unwinds the
// function (an error, no list), the release of one when the function
// returns, and the comparison of two deep arrays, which walks a bounded
// depth and finds them unequal. The process lives on.
TEST (DspNetworkGraphProbeList, DeepValuesMadeAtRunTimeEndInAnError)
{
    juce::var value;
    // The local array is still in use when the time runs out, so it is released while the function
    // is being unwound. Releasing it one call per level would overflow the stack at this depth.
    const auto unwound = DspNetworkGraph::parseParameterList ("var data = {}; function f() { var a = []; while (true) a = [a]; } f();", value);
    EXPECT_TRUE (unwound.getErrorMessage().containsIgnoreCase ("time")) << unwound.getErrorMessage();
    EXPECT_TRUE (value.isVoid());

    // A sanitizer build may not build the values within the list's second:
    // its time-out error is then the outcome, and the process lives on.
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    constexpr bool slowBuild = true;
   #else
    constexpr bool slowBuild = false;
   #endif
    // In an ordinary build this is false whatever the message says, so a time-out there still
    // fails the assertions below.
    const auto timedOutSlowly = [&] (const juce::Result& r) { return slowBuild && r.getErrorMessage().containsIgnoreCase ("time"); };

    // The function returns 1 and drops its array of 300000 levels on the way out. The script is
    // valid, so the list has to arrive with a.Value at 1.
    const auto returned = DspNetworkGraph::parseParameterList ("function f() { var a = []; for (var i = 0; i < 300000; i++) a = [a]; return 1; }"
                                                               " var data = { \"a.Value\": f() };", value);

    if (! timedOutSlowly (returned))
    {
        ASSERT_TRUE (returned.wasOk()) << returned.getErrorMessage();
        EXPECT_EQ ((int) value["a.Value"], 1);
    }

    // Both arrays have the same shape, so a full comparison would have to descend 300000 levels.
    // The bounded walk gives up and reports them as unequal, which selects the 0.
    const auto compared = DspNetworkGraph::parseParameterList ("var a = []; var b = []; for (var i = 0; i < 300000; i++) { a = [a]; b = [b]; }"
                                                               " var data = { \"a.Value\": a == b ? 1 : 0 };", value);

    if (! timedOutSlowly (compared))
    {
        ASSERT_TRUE (compared.wasOk()) << compared.getErrorMessage();
        EXPECT_EQ ((int) value["a.Value"], 0);
    }
}

// The list is nothing but its text: a script that includes a file (directly
// or through eval) ends in an error and reads nothing from it.
TEST (DspNetworkGraphProbeList, AListScriptReadsNoFiles)
{
    juce::TemporaryFile temp (".js");
    // The file holds a valid list. If the include worked, the script would succeed with a.Value at
    // 0.25, so a failure naming include shows that the file was not used.
    ASSERT_TRUE (temp.getFile().replaceWithText ("var data = { \"a.Value\": 0.25 };"));
    const auto path = temp.getFile().getFullPathName();

    // The second script defines an empty data object first. Its failure can then not come from a
    // missing list and has to come from the include inside eval.
    for (const auto& script : { "include (\"" + path + "\");",
                                "var data = {}; eval (\"include (\\\"" + path + "\\\");\");" })
    {
        SCOPED_TRACE (script);
        juce::var value;
        const auto result = DspNetworkGraph::parseParameterList (script, value);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("include")) << result.getErrorMessage();
        EXPECT_TRUE (value.isVoid());
    }
}

TEST (DspNetworkGraphProbeList, NothingOpensWhileTheRootPopupIsShown)
{
    ActionRig r;
    r.tile.showComponentInRootPopup (std::make_unique<juce::Label> ("busy", "busy"), &r.tile, { 10, 10 });
    ASSERT_TRUE (r.tile.isRootPopupShown());

    // Probing still goes on and off again as usual; what is left out is the editor, because
    // opening it would replace the popup that is already shown.
    Actions::toggleProbeMode (*r.graph);
    Actions::toggleProbeMode (*r.graph);
    EXPECT_FALSE (r.graph->isProbeSelectionEnabled());
    EXPECT_EQ (findIn<vantor::JSONEditor> (r.popupContent()), nullptr);
}

TEST (DspNetworkGraphProbeList, TheEditorIsAnchoredAtTheFourthItemOrTheWrapper)
{
    // The editor is attached to the item at index 3. With 3 items the last index is 2 and with
    // none there is nothing to pick, so both use the wrapper, marked by -1; with 5 items index 3
    // exists.
    struct Case { int items; int anchorItem; };

    for (const auto& c : { Case { 3, -1 }, Case { 0, -1 }, Case { 5, 3 } })
    {
        SCOPED_TRACE (c.items);
        ActionRig r (actionNetwork(), false, c.items);
        Actions::toggleProbeMode (*r.graph);
        Actions::toggleProbeMode (*r.graph);

        auto* popup = r.tile.getCurrentFloatingTilePopup();
        ASSERT_NE (popup, nullptr);
        juce::Component* expected = c.anchorItem < 0 ? static_cast<juce::Component*> (r.wrapper) : r.wrapper->getItem (c.anchorItem);
        EXPECT_EQ (popup->getAttachedComponent(), expected);
    }

    // The graph's own bar: the fourth of all its items (spacers and the
    // bookmark box count), which without "export" is "foldunselected".
    KnobRig rig (actionNetwork());
    vantor::FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
    auto wrapper = createEditorForNetwork (rig.net);
    tile.setSize (1200, 800);
    tile.addAndMakeVisible (*wrapper);
    wrapper->setBounds (tile.getLocalBounds());

    // States the assumption that the rest relies on. If the tool bar's items are rearranged, the
    // test stops here with the name and not later with a pair of unequal pointers.
    ASSERT_EQ (wrapper->getItemNames()[3], "foldunselected");
    Actions::toggleProbeMode (*wrapper->getGraph());
    Actions::toggleProbeMode (*wrapper->getGraph());

    auto* popup = tile.getCurrentFloatingTilePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getAttachedComponent(), wrapper->getItem (3));
    // This part has no ActionRig to clean up after it, so the popup is closed here, before the
    // wrapper that contains its anchor is destroyed.
    tile.showComponentInRootPopup (nullptr, nullptr, {});
}

//==============================================================================
// Deletion while work is pending.

TEST (DspNetworkGraphActions, DeletingTheGraphWhilePostedWorkThePopupOrTheListEditorWaits)
{
    {
        // The posted centring of swap orientation.
        ActionRig r;
        r.select ({ "c1" });
        Actions::swapOrientation (*r.graph);
        // The graph is deleted between the posting of the work and its turn in the message loop.
        // The pump then delivers whatever is still queued, which must find out that its graph is
        // gone. The test has no further check: it passes when this ends without a crash.
        r.top.reset();
        pumpFor (30);
    }

    {
        // The delayed zoom of fold unselected.
        ActionRig r (flatNetwork (10));
        r.select ({ "m2" });
        Actions::foldUnselectedNodes (*r.graph);
        r.top.reset();
        // Waits past the delay itself, so that a timer still pointing at the deleted graph would
        // get the time to fire within the test.
        pumpFor (DspNetworkGraph::foldUnselectedDelayMs + 100);
    }

    {
        // The "Create Node" popup with its posted add.
        ActionRig r (actionNetwork(), true);
        r.select ({ "a" });
        ASSERT_TRUE (r.key (juce::KeyPress ('n')));
        auto* popup = dynamic_cast<KeyboardPopup*> (r.modalContent());
        ASSERT_NE (popup, nullptr);
        popup->addNode ("math.add");
        // The popup belongs to the viewport's modal window and goes down with it, before its
        // posted add has run.
        r.top.reset();
        pumpFor (30);
    }

    {
        // The list editor in the root popup is anchored at the graph: it
        // closes with it, and nothing of it runs later.
        ActionRig r;
        Actions::toggleProbeMode (*r.graph);
        Actions::toggleProbeMode (*r.graph);
        // The safe pointer turns null when the editor is deleted, so the test can ask about it
        // afterwards; a plain pointer would dangle after the reset.
        juce::Component::SafePointer<vantor::JSONEditor> editor (findIn<vantor::JSONEditor> (r.popupContent()));
        ASSERT_NE (editor.getComponent(), nullptr);
        editor->getDocument().replaceAllContent ("var data = { \"a.Value\": 0.5 };");
        r.top.reset();
        pumpFor (300);
        EXPECT_EQ (editor.getComponent(), nullptr);
        EXPECT_FALSE (r.tile.isRootPopupShown());
        // The text was changed but not applied. Closing the editor together with the graph must
        // count as discarding it, so the parameter does not take the value 0.5.
        EXPECT_NE ((double) r.rig.tree ("a")[kids::Value], 0.5);
    }
}

} // namespace nodalis::test
