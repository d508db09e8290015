// The panel that edits a parameter or a modulation source with its
// connections: which connections it lists, its size and search, the
// "Add connection" menu, the row buttons (delete, local cable) and the walk
// of "goto" to the connected node, also when the graph goes first; the
// right clicks that open it; the macro knob's drag strip.
//
// The network (a script module's, undo on):
//
//   net (container.chain, macros "Gain", "Mix", "Depth")
//     lfo (control.pma)                 modulates "modded"
//     freqmul (math.mul, red)           <- Gain
//     box (container.chain, folded, green)
//       amp (math.mul)                  <- Gain
//     modded (math.mul)                 <- lfo
//     free (math.mul)                   unconnected
//     cable (routing.local_cable)       <- Mix
//     shelf (container.chain, folded)
//       locked (container.chain, locked, folded)
//         inner (container.chain, folded)
//           deep (math.mul)             <- Mix

#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/knobs/MacroParameterSlider.h"
#include "nodes/editor/properties/MacroPropertyEditor.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/editor/KnobTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <iostream>
#include "tests/nodes/NodePictures.h"

namespace nodalis::test
{
namespace
{

// Opaque ARGB values. The colour test compares them through getARGB() and uses 0, transparent
// black, for "no colour found".
constexpr juce::uint32 red = 0xffff0000, green = 0xff00ff00;

// A juce::ValueTree is a handle to shared data, so the by-value parameter still changes the
// caller's tree. The return value only lets the calls nest.
juce::ValueTree withColour (juce::ValueTree t, juce::uint32 colour)
{
    // 0xffff0000 does not fit a signed 32-bit int. As int64 it stays positive in the var.
    t.setProperty (kids::NodeColour, (juce::int64) colour, nullptr);
    return t;
}

juce::ValueTree folded (juce::ValueTree t)
{
    t.setProperty (kids::Folded, true, nullptr);
    return t;
}

// Builds the tree from the inside out, without connections; ConnectionRig adds those once the
// nodes exist.
juce::ValueTree connectionNetwork()
{
    // Two folds are set here, on "inner" and "locked"; "shelf" gets the third below. The goto
    // tests need all three, to tell which containers on the way to "deep" were unfolded and which
    // were left alone.
    auto locked = folded (knobNode ("locked", "container.chain", { folded (knobNode ("inner", "container.chain", { knobNode ("deep", "math.mul") })) }));
    locked.setProperty (kids::Locked, true, nullptr);

    auto root = knobNode ("net", "container.chain",
                          { knobNode ("lfo", "control.pma"), withColour (knobNode ("freqmul", "math.mul"), red),
                            folded (withColour (knobNode ("box", "container.chain", { knobNode ("amp", "math.mul") }), green)),
                            knobNode ("modded", "math.mul"), knobNode ("free", "math.mul"),
                            knobNode ("cable", "routing.local_cable"), folded (knobNode ("shelf", "container.chain", { locked })) });

    // The order sets the macro indices, which other tests rely on: Gain is parameter 0 of "net",
    // and the menu ids 9000, 9001 and 9002 stand for Gain, Mix and Depth.
    for (auto* id : { "Gain", "Mix", "Depth" })
        root = withMacro (root, id);

    return root;
}

// The network with its five connections and an empty undo history, plus helpers that build a panel
// directly, without a mouse click. Each test, and each case that changes the network, makes its
// own rig, so that edits don't leak from one to the next.
struct ConnectionRig
{
    ConnectionRig() : rig (connectionNetwork())
    {
        // The order of these calls is the order of the rows. Gain lists freqmul as row 0 and amp
        // as row 1, Mix lists cable as row 0 and deep as row 1, and tests address the rows by
        // these numbers.
        rig.connect ("net", "Gain", "freqmul");
        rig.connect ("net", "Gain", "amp");
        rig.connect ("net", "Mix", "cable");
        rig.connect ("net", "Mix", "deep");

        // The raw pointer is not leaked: DynamicObject is reference counted and the juce::var
        // below takes hold of it.
        auto* description = new juce::DynamicObject();
        description->setProperty (kids::ID, "lfo");
        description->setProperty (kids::Automated, true);
        rig.parameter ("modded").addConnectionFrom (juce::var (description));

        // Drops the steps recorded while wiring, so that the first undo() in a test takes back the
        // test's own action and not a connection made here.
        rig.undo().clearUndoHistory();
    }

    // Tests also use this to wait for a node to appear, comparing the result with nullptr for an
    // id that does not exist yet, such as "wire_target".
    NodeBase* operator[] (const juce::String& id) const { return rig[id]; }

    juce::ValueTree macroTree (const juce::String& id) const { return rig.tree ("net", id); }
    // getChildWithName gives an invalid tree if the list is absent; that tree counts zero
    // children, so callers can ask for the count either way.
    juce::ValueTree macroConnections (const juce::String& id) const { return macroTree (id).getChildWithName (kids::Connections); }

    // The panels as the right clicks open them.
    std::unique_ptr<MacroPropertyEditor> knobEditor (const juce::String& nodeId, const juce::String& parameterId = "Value") const
    {
        return std::make_unique<MacroPropertyEditor> (rig[nodeId], rig.tree (nodeId, parameterId), kids::Connections);
    }

    // A macro is a parameter of the root node, so the node handed over is "net" and the tree is
    // the macro's own parameter tree.
    std::unique_ptr<MacroPropertyEditor> macroEditor (const juce::String& id) const
    {
        return std::make_unique<MacroPropertyEditor> (rig["net"], macroTree (id), kids::Connections);
    }

    // Here the tree is the whole node's, not a parameter's, and the list is ModulationTargets
    // instead of Connections.
    std::unique_ptr<MacroPropertyEditor> modulationEditor() const
    {
        return std::make_unique<MacroPropertyEditor> (rig["lfo"], rig["lfo"]->getValueTree(), kids::ModulationTargets);
    }

    KnobRig rig;
};

// The rows' texts, "|" between them.
juce::String rowTexts (const MacroPropertyEditor& e)
{
    juce::StringArray texts;

    // Reads the rows the panel holds now, so a search or a finished removal shows in the result.
    // The flag picks the side that is named: "net.Gain" for a source row, "freqmul.Value" for a
    // target row.
    for (int i = 0; i < e.getNumRows(); ++i)
        texts.add (MacroPropertyEditor::getConnectionText (e.getRow (i)->isShowingSource(), e.getRow (i)->getConnection()));

    return texts.joinIntoString ("|");
}

// The graph of the rig's network inside a zoomable viewport.
struct GraphInViewport
{
    explicit GraphInViewport (ConnectionRig& r)
    {
        auto g = std::make_unique<DspNetworkGraph> (r.rig.net);
        // Taken before the move below, after which g is empty and the viewport owns the graph.
        graph = g.get();
        viewport = std::make_unique<vantor::ZoomableViewport> (std::move (g));
        viewport->setSize (1200, 800);
    }

    juce::String rootId() const { return graph->getCurrentRootNode()->getId(); }

    // Not owned: valid only as long as the viewport lives.
    DspNetworkGraph* graph = nullptr;
    std::unique_ptr<vantor::ZoomableViewport> viewport;
};

// T can't be deduced from a lambda passed as std::function, so callers name it, as in
// findChild<NodeComponent>. The result is nullptr if nothing matches. It points into the live
// component tree, so search again after the graph may have rebuilt its components.
template <typename T>
T* findChild (juce::Component& root, const std::function<bool (T&)>& predicate)
{
    T* found = nullptr;
    DspNetworkGraph::forEach<T> (&root, [&] (T& c)
    {
        if (! predicate (c))
            return false;

        found = &c;
        return true;
    });
    return found;
}

juce::String selectedIds (DspNetwork& net)
{
    juce::StringArray ids;

    // Null entries are skipped. An empty selection gives an empty string, and the ids keep the
    // selection's order.
    for (const auto& n : net.getSelection())
        if (n != nullptr)
            ids.add (n->getId());

    return ids.joinIntoString ("|");
}

} // namespace

//==============================================================================
// Lists and layout.

TEST (MacroPropertyEditor, EachPanelListsTheConnectionsOfWhatItEdits)
{
    ConnectionRig r;

    struct Case
    {
        const char* what;
        // A function and not a finished panel, so that each panel is built inside the loop, under
        // its own trace.
        std::function<std::unique_ptr<MacroPropertyEditor>()> open;
        juce::StringArray rows;
        bool showSource, addButton;
    };

    // The last two columns are independent of the row count: a panel without an add button can
    // list targets or a source, and only the unconnected knob gets the button.
    const Case cases[] = {
        { "the macro lists its targets", [&] { return r.macroEditor ("Gain"); }, { "freqmul.Value", "amp.Value" }, false, false },
        { "the modulation source lists its target", [&] { return r.modulationEditor(); }, { "modded.Value" }, false, false },
        { "a knob driven by a macro lists its source", [&] { return r.knobEditor ("freqmul"); }, { "net.Gain" }, true, false },
        // The source row names the tree four levels above the connection and
        // the one two levels above: for a modulation output its container
        // and the modulation node.
        { "a modulated knob lists its source", [&] { return r.knobEditor ("modded"); }, { "net.lfo" }, true, false },
        { "an unconnected knob offers a connection", [&] { return r.knobEditor ("free"); }, {}, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto e = c.open();
        EXPECT_EQ (rowTexts (*e), c.rows.joinIntoString ("|"));
        EXPECT_EQ (e->getAddButton().isVisible(), c.addButton);
        EXPECT_EQ (e->getViewport().isVisible(), ! c.rows.isEmpty());

        for (int i = 0; i < e->getNumRows(); ++i)
        {
            EXPECT_EQ (e->getRow (i)->isShowingSource(), c.showSource);
            // Rows start at y 84 and repeat every 34 pixels with a height of 24, which leaves a
            // gap of 10. Row 1 is therefore at 84 + 34 = 118.
            EXPECT_EQ (e->getRow (i)->getBounds(), juce::Rectangle<int> (0, 84 + i * 34, 400, 24));
        }

        // The two Gain targets give 2 * 110 + 100 = 320, one row gives 210, and an empty list
        // keeps a height of 10 although its viewport is hidden.
        const auto listHeight = c.rows.isEmpty() ? 10 : juce::jmin (700, c.rows.size() * 110 + 100);
        const auto& props = e->getPropertyEditor();
        // The panel is wider than its property editor by the scroll bar, so the bar does not cover
        // the editor's width.
        EXPECT_EQ (e->getWidth(), props.getWidth() + e->getViewport().getScrollBarThickness());
        EXPECT_EQ (e->getHeight(), props.getHeight() + listHeight + (c.addButton ? 32 : 0));

        if (c.addButton)
        {
            // The button takes the bottom 32 pixels over the full width, the same 32 that were
            // added to the height above.
            EXPECT_EQ (e->getAddButton().getBounds(), juce::Rectangle<int> (0, e->getHeight() - 32, e->getWidth(), 32));
            EXPECT_EQ (e->getAddButton().getButtonText(), "Add connection");
        }
    }
}

// Checks the height formula as a static function first, then the resize corner and the width
// limits on real panels.
TEST (MacroPropertyEditor, TheListHeightGrowsWithTheConnectionsUpTo700AndTheCornerShowsFromThree)
{
    struct Case { int n, height; };

    // Five connections give 5 * 110 + 100 = 650, still under the limit; six would give 760 and are
    // cut to 700.
    for (const auto& c : { Case { 0, 10 }, Case { 1, 210 }, Case { 2, 320 }, Case { 5, 650 }, Case { 6, 700 }, Case { 40, 700 } })
        EXPECT_EQ (MacroPropertyEditor::getListHeight (c.n), c.height) << c.n;

    ConnectionRig r;
    // Gain has two targets here, one short of what the corner needs.
    EXPECT_FALSE (r.macroEditor ("Gain")->getResizer().isVisible());
    EXPECT_FALSE (r.macroEditor ("Depth")->getViewport().isVisible()) << "no connection: no list";

    // The third target. The panel is opened after this line because an open panel does not pick up
    // added connections.
    r.rig.connect ("net", "Gain", "free");
    auto e = r.macroEditor ("Gain");
    EXPECT_TRUE (e->getResizer().isVisible());
    const auto s = e->getViewport().getScrollBarThickness();
    // A square with the side of the scroll bar's thickness, in the bottom right corner.
    EXPECT_EQ (e->getResizer().getBounds(), juce::Rectangle<int> (e->getWidth() - s, e->getHeight() - s, s, s));

    // The width is fixed.
    EXPECT_EQ (e->getConstrainer().getMinimumWidth(), e->getWidth());
    // Minimum and maximum are both the current width, so dragging the corner can change only the
    // height.
    EXPECT_EQ (e->getConstrainer().getMaximumWidth(), e->getWidth());
}

// Counts the row builds to show that many tree notifications arriving together lead to one
// rebuild, not to one for each child.
TEST (MacroPropertyEditor, ALongListIsBuiltOnceAndOnceMorePerBatchOfRemovals)
{
    ConnectionRig r;
    auto list = r.macroConnections ("Gain");

    // A tree can have only one parent, so each added child is a copy. The copies all name
    // freqmul.Value, and the list still shows a row for each of the 300.
    while (list.getNumChildren() < 300)
        list.appendChild (list.getChild (0).createCopy(), nullptr);

    auto e = r.macroEditor ("Gain");
    // Runs the messages left from opening the panel, so that a rebuild they cause is counted
    // before the baseline is taken.
    pumpFor (50);
    EXPECT_EQ (e->getNumRows(), 300);
    EXPECT_LE (e->getNumRowBuilds(), 2) << "the children's notifications are answered once";

    // Measured against this value, because opening may cost one build or two.
    const auto before = e->getNumRowBuilds();

    // Three removals without a message loop in between, so they form one batch: 300 rows become
    // 297.
    for (int i = 0; i < 3; ++i)
        list.removeChild (list.getNumChildren() - 1, nullptr);

    ASSERT_TRUE (pumpUntilTrue ([&] { return e->getNumRows() == 297; }));
    // The row count is already right here. The extra time lets a surplus rebuild show up in the
    // counter below.
    pumpFor (20);
    EXPECT_EQ (e->getNumRowBuilds(), before + 1);
}

TEST (MacroPropertyEditor, TheSearchKeepsTheRowsThatContainItsTextInAnyCase)
{
    ConnectionRig r;
    // A third target, so that a filter can keep one row of several and the last case can bring
    // back all three.
    r.rig.connect ("net", "Gain", "free");
    auto e = r.macroEditor ("Gain");
    auto& search = e->getContent().search;
    EXPECT_EQ (search.getName(), "Search");
    EXPECT_EQ (search.getBounds(), juce::Rectangle<int> (24, 40, e->getContent().getWidth() - 24, 24));

    struct Case { const char* text; juce::StringArray rows; };

    // "e.val" matches across the dot of "free.Value", while "freqmul.Value" has "l.V" and
    // "amp.Value" has "p.V" there. The search thus works on the joined text, not on node and
    // parameter separately. The empty text after "zzz" shows that filtered rows return.
    for (const auto& c : { Case { "FREQ", { "freqmul.Value" } }, Case { "e.val", { "free.Value" } },
                           Case { "VALUE", { "freqmul.Value", "amp.Value", "free.Value" } }, Case { "zzz", {} },
                           Case { "", { "freqmul.Value", "amp.Value", "free.Value" } } })
    {
        search.setText (c.text, true);
        // TextEditor posts its change message and does not call its listeners at once. The direct
        // call makes the result ready for the checks below without pumping.
        e->textEditorTextChanged (search);
        EXPECT_EQ (rowTexts (*e), c.rows.joinIntoString ("|")) << c.text;
        // The content shrinks with the filter: 84 pixels without a row, 118 with one, 186 with
        // three.
        EXPECT_EQ (e->getContent().getHeight(), 84 + c.rows.size() * 34) << c.text;
    }
}

//==============================================================================
// Rows.

TEST (MacroPropertyEditor, RowsAreColouredByTheirTargetAndOfferALocalCableUnlessTheTargetIsOne)
{
    ConnectionRig r;

    // A colour of 0 means that the search for one came up empty.
    struct Case { const char* target; juce::uint32 colour; bool local; };

    for (const auto& c : { Case { "freqmul", red, true },
                           Case { "amp", green, true },     // the enclosing container's colour
                           Case { "deep", 0, true },        // none up to the root
                           Case { "cable", 0, false },      // a local cable itself
                           Case { "ghost", 0, true } })     // a stale id
    {
        SCOPED_TRACE (c.target);
        juce::ValueTree connection (kids::Connection);
        connection.setProperty (kids::NodeId, c.target, nullptr);
        connection.setProperty (kids::ParameterId, "Value", nullptr);

        // The row stands alone, outside a panel. It gets the root node to look the target up from,
        // and false makes it a target row.
        MacroPropertyEditor::ConnectionEditor row (r["net"], connection, false);
        // Lays the buttons out at the width the row gave itself. The delete button is expected at
        // x 378, which is 400 - 20 - 2.
        row.resized();
        EXPECT_EQ (row.getTargetColour().getARGB(), c.colour);
        EXPECT_EQ (row.getLocalButton().isVisible(), c.local);
        EXPECT_TRUE (row.getDeleteButton().isVisible() && row.getGotoButton().isVisible());
        EXPECT_EQ (row.getDeleteButton().getTooltip(), "Delete connection");
        EXPECT_EQ (row.getGotoButton().getTooltip(), "Show target");
        EXPECT_EQ (row.getLocalButton().getTooltip(), "Replace connection with local cable node");
        EXPECT_EQ (row.getGotoButton().getBounds(), juce::Rectangle<int> (2, 2, 20, 20));
        EXPECT_EQ (row.getLocalButton().getBounds(), juce::Rectangle<int> (26, 2, 20, 20));
        EXPECT_EQ (row.getDeleteButton().getBounds(), juce::Rectangle<int> (378, 2, 20, 20));
    }

    // A tree without a parent: its own colour is not consulted.
    EXPECT_EQ (MacroPropertyEditor::getNodeColour (withColour (juce::ValueTree (kids::Node), red)).getARGB(), 0u);

    // Narrow rows: no button gets a negative size.
    juce::ValueTree connection (kids::Connection);
    MacroPropertyEditor::ConnectionEditor row (r["net"], connection, false);
    // The positions fit cells 24 pixels wide with an inset of 2. At width 30 the delete button's
    // cell takes 6 to 30, the goto cell gets the remaining 6 pixels and so a width of 6 - 4 = 2,
    // and nothing is left for the local button.
    row.setSize (30, 24);
    EXPECT_EQ (row.getDeleteButton().getBounds(), juce::Rectangle<int> (8, 2, 20, 20));
    EXPECT_EQ (row.getGotoButton().getBounds(), juce::Rectangle<int> (2, 2, 2, 20));
    EXPECT_EQ (row.getLocalButton().getWidth(), 0);
}

// Follows one deletion from the click through the posted edit and the tree's notification to the
// row list, then back through undo.
TEST (MacroPropertyEditor, DeleteIsPostedTheRowLeavesWithTheNotificationAndOneUndoRestoresIt)
{
    ConnectionRig r;
    auto e = r.macroEditor ("Gain");
    // Lets messages from opening the panel run first, so that the rows are settled before one of
    // them is clicked.
    pumpFor (20);
    ASSERT_EQ (e->getNumRows(), 2);

    // Calls the row's listener directly with its own button, which takes the place of a mouse
    // click. Row 0 is freqmul.
    e->getRow (0)->buttonClicked (&e->getRow (0)->getDeleteButton());
    EXPECT_EQ (r.macroConnections ("Gain").getNumChildren(), 2) << "posted, not done at once";

    ASSERT_TRUE (pumpUntilTrue ([&] { return e->getNumRows() == 1; }));
    EXPECT_EQ (rowTexts (*e), juce::String ("amp.Value"));
    EXPECT_EQ (r.macroConnections ("Gain").getNumChildren(), 1);

    r.rig.undo().undo();
    EXPECT_EQ (r.macroConnections ("Gain").getNumChildren(), 2);
    // The connection returns to index 0, its old place, and is not appended behind amp.
    EXPECT_EQ (r.macroConnections ("Gain").getChild (0)[kids::NodeId].toString(), "freqmul");

    // A connection added while the panel is open (the undone one too) is
    // not listed.
    r.rig.connect ("net", "Gain", "free");
    pumpFor (50);
    EXPECT_EQ (rowTexts (*e), juce::String ("amp.Value"));
    // A panel opened now reads the list afresh and has all three, the restored one first.
    EXPECT_EQ (rowTexts (*r.macroEditor ("Gain")), juce::String ("freqmul.Value|amp.Value|free.Value"));
}

TEST (MacroPropertyEditor, TheLocalButtonReplacesTheConnectionByTwoLocalCables)
{
    ConnectionRig r;
    vantor::test::RecordingDialogs dialogs;
    // Declared after the dialogs it refers to, so it is destroyed before them.
    vantor::platform::ScopedDialogHandler scope (dialogs);
    // Answers have to be queued before the click, since the question is asked while the messages
    // are pumped.
    dialogs.alertAnswers.push_back (1);
    dialogs.onAlertWindow = [] (juce::AlertWindow& w)
    {
        // Runs while the alert window exists. The name typed here becomes the prefix of
        // "wire_source" and "wire_target".
        if (auto* name = w.getTextEditor ("Name"))
            name->setText ("wire");
    };

    auto e = r.macroEditor ("Gain");
    e->getRow (0)->buttonClicked (&e->getRow (0)->getLocalButton());
    EXPECT_EQ (r["wire_target"], nullptr) << "posted";

    ASSERT_TRUE (pumpUntilTrue ([&] { return r["wire_target"] != nullptr; }));
    ASSERT_NE (r["wire_source"], nullptr);
    // The target cable has taken over the old connection's end: its first modulation target is
    // freqmul.
    EXPECT_EQ (r["wire_target"]->getValueTree().getChildWithName (kids::ModulationTargets).getChild (0)[kids::NodeId].toString(),
               "freqmul");
}

// A double click posts two conversions; the first asks for the name in a
// modal loop, in which the second runs: one pair of cables comes of it.
TEST (MacroPropertyEditor, ADoubleClickOnLocalMakesOnePairOfCables)
{
    ConnectionRig r;
    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope (dialogs);
    // Two answers are queued although one question is expected. If a second one were asked it
    // would be answered too, and the counters below would show it.
    dialogs.alertAnswers.push_back (1);
    dialogs.alertAnswers.push_back (1);
    int questions = 0;
    dialogs.onAlertWindow = [&] (juce::AlertWindow& w)
    {
        ++questions;

        if (auto* name = w.getTextEditor ("Name"))
            name->setText ("wire");

        // The modal loop delivers the messages posted meanwhile.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    };

    // Counts by factory path, so the network's own "cable" is included. That is why the check
    // below compares with a count taken before the clicks.
    const auto localCables = [&]
    {
        int n = 0;

        for (auto* node : r.rig.net->getNodeList())
            if (node->getValueTree()[ids::FactoryPath].toString().contains ("local_cable"))
                ++n;

        return n;
    };

    const auto before = localCables();
    auto e = r.macroEditor ("Gain");
    auto* row = e->getRow (0);
    // Both clicks come before a message is dispatched, so two conversions are waiting when the
    // first one starts.
    row->buttonClicked (&row->getLocalButton());
    row->buttonClicked (&row->getLocalButton());

    ASSERT_TRUE (pumpUntilTrue ([&] { return r["wire_target"] != nullptr; }));
    // Gives the second conversion time to finish after the first pair exists; without it an
    // additional pair could appear after the check.
    pumpFor (200);

    // One source cable and one target cable.
    EXPECT_EQ (localCables(), before + 2);
    EXPECT_EQ (questions, 1);
}

//==============================================================================
// Add connection.

TEST (MacroPropertyEditor, AddConnectionOffersTheMacrosAndModulationOutputsAboveTheKnob)
{
    // Answer 0 is a menu closed without a choice, and 8999 lies just below the first macro id;
    // both must leave the network as it was. 9002 and 9000 are the third and first macro, 12000
    // the first modulation output.
    struct Case { int answer; bool connected, automated; const char* source; };

    for (const auto& c : { Case { 0, false, false, "" }, Case { 9002, true, false, "Depth" }, Case { 9000, true, false, "Gain" },
                           Case { 12000, true, true, "lfo" }, Case { 8999, false, false, "" } })
    {
        SCOPED_TRACE (c.answer);
        ConnectionRig r;
        vantor::test::RecordingDialogs dialogs;
        vantor::platform::ScopedDialogHandler scope (dialogs);
        dialogs.menuAnswers.push_back (c.answer);

        auto e = r.knobEditor ("free");
        // A deep copy. A second handle to the same tree would change along with it and could not
        // prove that nothing happened.
        const auto before = r.rig.net->getValueTree().createCopy();
        e->buttonClicked (&e->getAddButton());

        ASSERT_EQ (dialogs.menus.size(), 1u);
        const auto& menu = dialogs.menus.front();
        EXPECT_EQ (menu.itemTexts.joinIntoString ("|"), juce::String ("Connect to Macro Parameter|netGain|netMix|netDepth|Connect to Modulation|netlfo|netcable"));
        // The zeros belong to the two section headers, which can't be chosen. Macros count up from
        // 9000 and modulation outputs from 12000, each in the order of the candidates.
        EXPECT_EQ (menu.itemIds, juce::Array<int> ({ 0, 9000, 9001, 9002, 0, 12000, 12001 }));

        const auto freeTree = r.rig.tree ("free");
        EXPECT_EQ ((bool) freeTree[kids::Automated], c.connected);

        if (! c.connected)
        {
            EXPECT_TRUE (r.rig.net->getValueTree().isEquivalentTo (before));
            continue;
        }

        const auto source = r.rig.parameter ("free").getConnectionSourceTree (true);
        ASSERT_TRUE (source.isValid());
        // Two levels up from the connection is its owner. For a macro that is the parameter tree,
        // with an ID like "Gain"; for a modulation output it is the node tree, with the ID "lfo".
        EXPECT_EQ (source.getParent().getParent()[kids::ID].toString(), c.source);

        // One undo step takes it back.
        r.rig.undo().undo();
        // The flag and the connection are set together, so the single undo has to clear both.
        EXPECT_FALSE ((bool) freeTree[kids::Automated]);
        EXPECT_FALSE (r.rig.parameter ("free").getConnectionSourceTree (true).isValid());
    }
}

// Shows how the candidates are gathered from the node's parent container up to the root.
TEST (MacroPropertyEditor, CandidatesComeFromEveryEnclosingContainerNearestFirst)
{
    ConnectionRig r;
    auto* inner = dynamic_cast<NodeContainer*> (r["inner"]);
    ASSERT_NE (inner, nullptr);
    auto innerTree = r["inner"]->getValueTree();
    // The tree is the live node's, so adding the macro makes a new parameter on the node at once,
    // which the assertion below confirms.
    withMacro (innerTree, "Near");
    ASSERT_NE (r["inner"]->getParameterFromName ("Near"), nullptr);

    MacroPropertyEditor e (r["deep"], r.rig.tree ("deep"), kids::Connections);
    juce::StringArray texts;

    for (const auto& c : e.getConnectionCandidates())
        texts.add (c.sourceId + "." + c.parameterId + (c.isModulation ? " (mod)" : ""));

    // "locked" and "shelf" lie between "inner" and "net" but have no macros or modulation sources,
    // so they add nothing. Within "net" the macros come before the modulation outputs. net.Mix is
    // offered even though it already drives "deep".
    EXPECT_EQ (texts.joinIntoString ("|"), juce::String ("inner.Near|net.Gain|net.Mix|net.Depth|net.lfo (mod)|net.cable (mod)"));

    // A panel without a parameter (a macro's) offers nothing and shows no
    // button.
    auto macro = r.macroEditor ("Depth");
    EXPECT_FALSE (macro->getAddButton().isVisible());
}

// Macro ids start at 9000 and modulation ids at 12000, which leaves 3000 ids for macros.
TEST (MacroPropertyEditor, MoreMacrosThanTheirIdRangeHoldsKeepTheMenuIdsApart)
{
    ConnectionRig r;
    auto e = r.knobEditor ("free");

    juce::Array<MacroPropertyEditor::Candidate> candidates;

    // M0 to M3000 is one macro too many: M3000 would get the id 9000 + 3000 = 12000, which is that
    // of the first modulation output.
    for (int i = 0; i < 3001; ++i)
        candidates.add ({ "net", "M" + juce::String (i), false });

    candidates.add ({ "net", "lfo", true });

    juce::Array<int> ids;
    int macros = 0;

    // Kept in a variable because the iterator below refers to the menu while it runs.
    const auto menu = e->createConnectionMenu (candidates);

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto id = it.getItem().itemID;

        // Section headers share the id 0 and would count as duplicates.
        if (id == 0)
            continue;

        EXPECT_FALSE (ids.contains (id)) << id;
        ids.add (id);
        macros += id < MacroPropertyEditor::modulationMenuOffset ? 1 : 0;
    }

    // M3000 gets no menu entry, so no id is used twice.
    EXPECT_EQ (macros, 3000);
    ASSERT_TRUE (ids.contains (12000));

    // 12000 stays the modulation output.
    e->applyMenuResult (12000, candidates);
    const auto source = r.rig.parameter ("free").getConnectionSourceTree (true);
    ASSERT_TRUE (source.isValid());
    EXPECT_EQ (source.getParent().getParent()[kids::ID].toString(), "lfo");
}

TEST (MacroPropertyEditor, APanelDeletedWhileTheMenuIsOpenDropsTheChoice)
{
    ConnectionRig r;
    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope (dialogs);
    // A valid choice, Gain. Without the deletion it would make a connection, so the checks below
    // can't pass for want of an answer.
    dialogs.menuAnswers.push_back (9000);

    auto e = r.knobEditor ("free");
    // Needed for the call below, during which e is emptied. It dangles once the hook has run and
    // is not used after the click.
    auto* panel = e.get();
    dialogs.onPopupMenu = [&] { e.reset(); };

    panel->buttonClicked (&panel->getAddButton());

    // Shows that the hook ran and the panel was deleted inside the call.
    EXPECT_EQ (e, nullptr);
    EXPECT_FALSE ((bool) r.rig.tree ("free")[kids::Automated]);
    EXPECT_FALSE (r.rig.parameter ("free").getConnectionSourceTree (true).isValid());
}

//==============================================================================
// Navigation.

TEST (MacroPropertyEditor, GotoUnfoldsTheWayShowsTheRightRootAndSelectsTheNodeAlone)
{
    // The root before and after the walk, and the folding it must leave. The last two cases share
    // a target and differ only in the root shown, which decides whether the root stays or changes.
    struct Case
    {
        const char* target;
        const char* rootBefore;
        const char* rootAfter;
        juce::StringArray unfolded, stillFolded;
    };

    const Case cases[] = {
        // Inside a locked container: it becomes the root, it and the trees
        // below it unfold, those above stay folded.
        { "deep", "net", "locked", { "inner", "locked" }, { "shelf" } },
        // Inside the shown root: the root stays, the way unfolds.
        { "amp", "net", "net", { "box" }, { "shelf", "locked", "inner" } },
        // Outside the shown sub-root: the node's parent container.
        { "amp", "locked", "box", { "box" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.target) + " from " + c.rootBefore);
        ConnectionRig r;
        GraphInViewport g (r);

        // "net" is already the root of a new graph, so only the other case sets one.
        if (juce::String (c.rootBefore) != "net")
            g.graph->setRootNode (r[c.rootBefore], false, false);

        ASSERT_EQ (g.rootId(), c.rootBefore);

        // On screen, so that the node's component can take the focus.
        g.viewport->addToDesktop (0);
        g.viewport->setVisible (true);
        g.viewport->toFront (true);
        pumpFor (50);
        // A test machine may not give the window the focus. The focus is then left out of the
        // final check, so the test does not fail for the machine's sake.
        const auto windowHasFocus = g.viewport->getPeer() != nullptr && g.viewport->getPeer()->isFocused();

        // Two other nodes are selected first, the second added with shift, so that the check
        // further down proves goto replaces the selection and does not extend it.
        r.rig.net->addToSelection (r["freqmul"], {});
        r.rig.net->addToSelection (r["modded"], juce::ModifierKeys::shiftModifier);

        // The panel as the modal window of the viewport: goto closes it.
        auto panel = r.macroEditor (juce::String (c.target) == "deep" ? "Mix" : "Gain");
        auto* p = panel.get();
        // The viewport owns the panel from here on; p is only for reaching its rows.
        g.viewport->setCurrentModalWindow (std::move (panel));
        ASSERT_NE (g.viewport->getModalHolder(), nullptr);

        MacroPropertyEditor::ConnectionEditor* row = nullptr;

        for (int i = 0; i < p->getNumRows(); ++i)
            if (p->getRow (i)->getConnection()[kids::NodeId].toString() == c.target)
                row = p->getRow (i);

        ASSERT_NE (row, nullptr);
        row->buttonClicked (&row->getGotoButton());
        // Once the holder is gone, p and row point to deleted components and must not be used
        // again.
        ASSERT_TRUE (pumpUntilTrue ([&] { return g.viewport->getModalHolder() == nullptr; })) << "the panel closes";

        EXPECT_EQ (g.rootId(), c.rootAfter);

        for (const auto& id : c.unfolded)
            EXPECT_FALSE ((bool) r[id]->getValueTree()[kids::Folded]) << id;

        for (const auto& id : c.stillFolded)
            EXPECT_TRUE ((bool) r[id]->getValueTree()[kids::Folded]) << id;

        EXPECT_EQ (selectedIds (*r.rig.net), juce::String (c.target));

        // A new root is shown after the graph's swap.
        NodeComponent* shown = nullptr;
        // Searched anew on each poll, since a changed root replaces the node components only later
        // and a pointer from an earlier poll could dangle.
        EXPECT_TRUE (pumpUntilTrue ([&]
        {
            shown = findChild<NodeComponent> (*g.graph, [&] (NodeComponent& nc) { return nc.getNode() == r[c.target]; });
            // The true argument also accepts the focus on a child of the node's component.
            return shown != nullptr && (! windowHasFocus || shown->hasKeyboardFocus (true));
        }, 3000)) << "the graph shows the node and it has the focus";

        if (! windowHasFocus)
            std::cout << "the test window has no focus: the node's focus was not checked\n";
    }
}

// Deletes a connection and then follows another from the same panel, which would show if the two
// edits were merged into one undo step.
TEST (MacroPropertyEditor, GotoUnfoldsAsAnUndoStepOfItsOwn)
{
    ConnectionRig r;
    GraphInViewport g (r);

    auto panel = r.macroEditor ("Gain");
    auto* p = panel.get();
    g.viewport->setCurrentModalWindow (std::move (panel));
    pumpFor (20);
    ASSERT_EQ (rowTexts (*p), juce::String ("freqmul.Value|amp.Value"));

    p->getRow (0)->buttonClicked (&p->getRow (0)->getDeleteButton());
    // Rows are rebuilt after the deletion, so row 0 is amp from here on. Its container "box" is
    // folded, which gives goto something to unfold.
    ASSERT_TRUE (pumpUntilTrue ([&] { return p->getNumRows() == 1; }));
    ASSERT_EQ (r.macroConnections ("Gain").getNumChildren(), 1);

    p->getRow (0)->buttonClicked (&p->getRow (0)->getGotoButton());
    ASSERT_TRUE (pumpUntilTrue ([&] { return g.viewport->getModalHolder() == nullptr; })) << "the panel closes";
    ASSERT_FALSE ((bool) r["box"]->getValueTree()[kids::Folded]);

    // The first undo folds "box" again and leaves the deletion in place; the second brings the
    // connection back.
    r.rig.undo().undo();
    EXPECT_TRUE ((bool) r["box"]->getValueTree()[kids::Folded]);
    EXPECT_EQ (r.macroConnections ("Gain").getNumChildren(), 1) << "the deletion is a step of its own";

    r.rig.undo().undo();
    EXPECT_EQ (r.macroConnections ("Gain").getNumChildren(), 2);
    // Runs what the goto still has pending while the graph exists.
    pumpFor (200);
}

// The blocks share one rig but have a graph each. The selection carries over: freqmul is chosen in
// the first block, must outlast the second, and is replaced by amp in the third.
TEST (MacroPropertyEditor, GotoDoesNothingForAStaleTargetOrWhenTheGraphOrNodeIsGoneBeforeItRuns)
{
    ConnectionRig r;

    // A stale id: nothing is posted, nothing changes.
    {
        GraphInViewport g (r);
        r.rig.net->addToSelection (r["freqmul"], {});
        juce::ValueTree connection (kids::Connection);
        connection.setProperty (kids::NodeId, "ghost", nullptr);
        connection.setProperty (kids::ParameterId, "Value", nullptr);
        MacroPropertyEditor::ConnectionEditor row (r["net"], connection, false);
        // The row sits inside a graph, so the unknown id is the reason that nothing happens.
        // addAndMakeVisible with a reference takes no ownership, and the row, declared after g, is
        // destroyed before it.
        g.graph->addAndMakeVisible (row);
        EXPECT_EQ (row.findNodeToShow(), nullptr);
        row.buttonClicked (&row.getGotoButton());
        pumpFor (30);
        EXPECT_EQ (g.rootId(), "net");
        EXPECT_EQ (selectedIds (*r.rig.net), juce::String ("freqmul"));
    }

    // The viewport with its graph deleted after the click, before the
    // posted walk runs: it finds nothing and leaves nothing behind.
    {
        // Held by pointer so that the block can delete viewport, graph and panel at a chosen
        // moment.
        auto g = std::make_unique<GraphInViewport> (r);
        auto panel = r.macroEditor ("Mix");
        auto* p = panel.get();
        g->viewport->setCurrentModalWindow (std::move (panel));
        // Row 1 of Mix is "deep".
        p->getRow (1)->buttonClicked (&p->getRow (1)->getGotoButton());
        g.reset();
        pumpFor (50);
        EXPECT_TRUE ((bool) r["inner"]->getValueTree()[kids::Folded]) << "nothing ran";
        EXPECT_EQ (selectedIds (*r.rig.net), juce::String ("freqmul"));
    }

    // The graph deleted after the walk changed the root, before the focus is
    // handed over (that waits for the graph's swap).
    {
        auto g = std::make_unique<GraphInViewport> (r);
        auto panel = r.macroEditor ("Gain");
        auto* p = panel.get();
        g->viewport->setCurrentModalWindow (std::move (panel));
        // "amp" is outside "locked", so the walk has to make its parent "box" the root. That
        // starts the delayed swap this block needs.
        g->graph->setRootNode (r["locked"], false, false);
        p->getRow (1)->buttonClicked (&p->getRow (1)->getGotoButton());
        ASSERT_TRUE (pumpUntilTrue ([&] { return g->viewport->getModalHolder() == nullptr; }));
        EXPECT_EQ (g->rootId(), "box");
        g.reset();
        // Waits 300 ms past the delay of the root change, so that the late step falls due with the
        // graph already gone.
        pumpFor (DspNetworkGraph::rootChangeDelayMs + 300);
        // The selection belongs to the network, so what the walk did before the deletion stays.
        EXPECT_EQ (selectedIds (*r.rig.net), juce::String ("amp"));
    }

    // The node deleted before the walk runs.
    {
        GraphInViewport g (r);
        auto panel = r.macroEditor ("Mix");
        auto* p = panel.get();
        g.viewport->setCurrentModalWindow (std::move (panel));
        p->getRow (1)->buttonClicked (&p->getRow (1)->getGotoButton());
        auto deep = r["deep"]->getValueTree();
        // Removes the node between the click and the posted walk. The walk must then leave the
        // root and the folding as they are.
        deep.getParent().removeChild (deep, nullptr);
        pumpFor (50);
        EXPECT_EQ (g.rootId(), "net");
        EXPECT_TRUE ((bool) r["inner"]->getValueTree()[kids::Folded]);
    }
}

//==============================================================================
// Opening the panels.

TEST (MacroPropertyEditor, RightClicksOpenEditParameterAndEditModulationTargetsAsFloatingPanels)
{
    ConnectionRig r;
    GraphInViewport g (r);
    // The flag that counts as a popup click depends on the platform, so both are set.
    const auto rightClick = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier);

    struct Case { const char* what; std::function<juce::Component*()> target; const char* name; int rows; };

    // Parameter 0 of freqmul, driven by Gain, so its panel has one source row. The handle below
    // stands for lfo, whose single target is "modded".
    ParameterSlider knob (r["freqmul"], 0);
    ModulationSourceBaseComponent handle (nullptr);
    handle.setSourceNode (r["lfo"]);

    for (const auto& c : { Case { "knob", [&]() -> juce::Component* { return &knob; }, "Edit Parameter", 1 },
                           Case { "modulation handle", [&]() -> juce::Component* { return &handle; }, "Edit Modulation Targets", 1 } })
    {
        SCOPED_TRACE (c.what);
        auto* target = c.target();
        // The component is placed in the graph first, since the panel is expected in the viewport
        // around it.
        g.graph->addAndMakeVisible (*target);
        target->setBounds (10, 10, 100, 40);
        target->mouseDown (mouseAt (*target, { 5, 5 }, rightClick));

        // Checked without pumping: the panel is there as soon as mouseDown returns.
        auto* holder = g.viewport->getModalHolder();
        ASSERT_NE (holder, nullptr);
        auto* panel = holder->getContent() != nullptr ? dynamic_cast<MacroPropertyEditor*> (holder->getContent()) : nullptr;
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getName(), c.name);
        EXPECT_EQ (panel->getNumRows(), c.rows);

        // Closes the panel before the next case, so that the holder found there belongs to that
        // case's click.
        g.viewport->setCurrentModalWindow (nullptr);
        g.graph->removeChildComponent (target);
    }
}

//==============================================================================
// The macro knob's drag strip.

TEST (MacroPropertyEditor, TheMacroDragStripDrawsItsIconByTheMouseState)
{
    ConnectionRig r;
    // Parameter 0 of "net" is the macro Gain.
    MacroParameterSlider m (r["net"], 0);
    m.setSize (100, 76);
    auto& strip = m.getDragger();
    EXPECT_EQ (strip.getTooltip(), "Drag to control other sliders");

    strip.setSize (100, 20);
    // The icon is a square of at most 16 pixels, centred across the strip and flush with its top:
    // (100 - 16) / 2 = 42.
    EXPECT_EQ (strip.getIconArea(), juce::Rectangle<float> (42, 0, 16, 16));
    strip.setSize (40, 10);
    // In a lower strip the height limits the square: side 10, at (40 - 10) / 2 = 15.
    EXPECT_EQ (strip.getIconArea(), juce::Rectangle<float> (15, 0, 10, 10));

    struct Case { bool over, down; juce::Colour colour; };

    // The two states act separately. Pressing changes the hue from white to green, and hovering
    // raises the opacity, from 0.3 to 0.5 in white and from 0.8 to 1.0 in green.
    for (const auto& c : { Case { false, false, juce::Colours::white.withAlpha (0.3f) },
                           Case { true, false, juce::Colours::white.withAlpha (0.5f) },
                           Case { true, true, juce::Colour (0xff90ffb1).withAlpha (1.0f) },
                           Case { false, true, juce::Colour (0xff90ffb1).withAlpha (0.8f) } })
        EXPECT_EQ (MacroParameterSlider::Dragger::getIconColour (c.over, c.down).getARGB(), c.colour.getARGB()) << c.over << c.down;
}

//==============================================================================
// Snapshot.

TEST (MacroPropertyEditorSnapshots, TheEditParameterPanelOfTheMacroWithTwoColouredRows)
{
    // Gain gives one row in freqmul's own red and one in green, which amp takes from "box".
    ConnectionRig r;
    auto e = r.macroEditor ("Gain");
    // The name a right click gives the panel, set by hand because the panel is built directly
    // here.
    e->setName ("Edit Parameter");

    // An empty string means that the picture matches; otherwise the text says what failed.
    const auto failure = vantor::test::matchesStoredPicture (*e, "macro-property-editor-renders", "macro-property-editor-gain");
    EXPECT_TRUE (failure.isEmpty()) << failure;
}

} // namespace nodalis::test
