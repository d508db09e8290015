/*
 * Builds the connections editor as nested components: the editor holds columns, a column scrolls a
 * list of rows, and a row edits one connection tree. The columns are fixed at construction, while
 * the rows inside them are rebuilt from the output's connections tree. Row buttons never touch the
 * row list: deleting changes the tree, and the listener on that tree rebuilds the rows later.
 * Nodes are held weakly, and tree edits go through the node's undo manager while the node exists.
 */
#include "nodes/graph/editors/MultiConnectionEditor.h"
#include "frontend/controller/ControlUndoManager.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeBase.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace nodalis::parameter::ui
{

namespace ids = PropertyIds;

//==============================================================================
juce::Path Factory::createPath (const juce::String& name) const
{
    // Here ids is the member inherited from PathFactory, not the namespace alias above. Names are
    // added only when absent, so repeated calls leave no duplicates.
    for (auto* n : { "add", "delete", "local", "drag", "edit" })
        ids.addIfNotAlreadyThere (n);

    juce::Path p;

    // The icons are drawn on a 10 by 10 grid. In "local" the bar spans x = 3 to 7 and the circles
    // 0 to 4 and 6 to 10, so it overlaps each by 1 and leaves no gap.
    if (name == "add")
    {
        p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    }
    else if (name == "delete")
    {
        p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    }
    else if (name == "local")
    {
        p.addEllipse (0.0f, 3.0f, 4.0f, 4.0f);
        p.addEllipse (6.0f, 3.0f, 4.0f, 4.0f);
        p.addRectangle (3.0f, 4.5f, 4.0f, 1.0f);
    }
    else if (name == "drag")
    {
        p.addTriangle (5.0f, 0.0f, 10.0f, 6.0f, 0.0f, 6.0f);
        p.addRectangle (3.5f, 6.0f, 3.0f, 4.0f);
    }
    else if (name == "edit")
    {
        p.addRectangle (0.0f, 1.0f, 10.0f, 1.5f);
        p.addRectangle (0.0f, 4.25f, 10.0f, 1.5f);
        p.addRectangle (0.0f, 7.5f, 10.0f, 1.5f);
    }

    return p;
}

//==============================================================================
using ConnectionEditor = MultiConnectionEditor::ConnectionEditor;

namespace
{
// A null result is valid for the callers: ValueTree then applies the edit directly, without undo.
juce::UndoManager* undoManagerOf (NodeBase* node)
{
    return node != nullptr ? node->getUndoManager() : nullptr;
}

// Matches any factory path that contains local_cable. A null node counts as no cable, so the row
// keeps its "local" button when the target isn't found.
bool isLocalCableNode (NodeBase* node)
{
    return node != nullptr && node->getValueTree()[ids::FactoryPath].toString().replace (".", "::").contains ("local_cable");
}
} // namespace

// The factory is declared before the buttons in the class, so it exists when their constructors
// receive it.
ConnectionEditor::ConnectionEditor (NodeBase* n, juce::ValueTree c, int index, int num, LocalCableFunction f)
    : outputIndex (index),
      numOutputs (num),
      node (n),
      connection (c),
      deleteButton ("delete", this, factory),
      localButton ("local", this, factory),
      localFunction (std::move (f))
{
    deleteButton.setTooltip ("Remove connection");
    localButton.setTooltip ("Replace connection with local cable node");
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (localButton);

    if (auto* network = n != nullptr ? n->getRootNetwork() : nullptr)
        if (isLocalCableNode (network->getNodeForId (connection[ids::NodeId].toString())))
            localButton.setVisible (false);

    // Comes last because the size change triggers resized(), which lays out both buttons.
    setSize (rowWidth, rowHeight);
}

ConnectionEditor::~ConnectionEditor() = default;

juce::Colour ConnectionEditor::getSwatchColour() const
{
    if (numOutputs == 0)
        return juce::Colours::transparentBlack;

    // Spreads the outputs over hues from 0.2 to below 0.8: output 1 of 4 gives 0.25 * 0.6 + 0.2 =
    // 0.35. The zero check above prevents a division by zero.
    const auto hue = (float) outputIndex / (float) numOutputs * 0.6f + 0.2f;
    return juce::Colour::fromHSV (hue, 0.3f, 1.0f, 1.0f).withAlpha ((juce::uint8) 0x66);
}

void ConnectionEditor::paint (juce::Graphics& g)
{
    const auto h = juce::jmin (getHeight(), rowHeight);
    const auto s = juce::jmin (getWidth(), h);

    g.setColour (getSwatchColour());
    g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (0, s - 2), (float) juce::jmax (0, h - 2), 2.0f);

    g.setColour (juce::Colours::white);
    g.setFont (vantor::getLatoBold (14.0f));
    g.drawText (connection[ids::NodeId].toString() + "." + connection[ids::ParameterId].toString(),
                juce::Rectangle<int> (s, 0, getWidth() - s, h), juce::Justification::centred, true);
}

// Splits the row into swatch (s), middle (a) and delete area (d). At 400 by 24 this gives 24, 352
// and 24, so "local" sits at x = 26 and "delete" at x = 378, both 20 wide. In a narrow row the
// middle shrinks first: at width 60, a is 12 and "local" is 8 wide.
void ConnectionEditor::resized()
{
    const auto h = juce::jmin (getHeight(), rowHeight);
    const auto s = juce::jmin (getWidth(), h);
    const auto d = juce::jmin (getWidth() - s, rowHeight);
    const auto a = getWidth() - s - d;

    deleteButton.setBounds (s + a + 2, 2, juce::jmax (0, d - 4), juce::jmax (0, h - 4));
    localButton.setBounds (s + 2, 2, a < rowHeight ? juce::jmax (0, a - 4) : 20, juce::jmax (0, h - 4));
}

void ConnectionEditor::buttonClicked (juce::Button* b)
{
    if (b == &deleteButton)
    {
        auto parent = connection.getParent();

        // Each deletion starts its own transaction, so one undo restores one connection.
        if (auto* um = undoManagerOf (node.get()))
            vantor::ControlUndoManager::beginNewTransaction (um);

        // The row stays alive through this call because the column's listener is asynchronous; a
        // synchronous rebuild would delete the row and its button inside their own click handler.
        // If the connection has already left its parent, the parent is invalid and nothing
        // happens.
        parent.removeChild (connection, undoManagerOf (node.get()));
    }
    else if (b == &localButton && localFunction)
    {
        localFunction (connection);
    }
}

//==============================================================================
using OutputEditor = MultiConnectionEditor::OutputEditor;

OutputEditor::OutputEditor (dynamic_list::MultiOutputSlot& slot, NodeBase* n, int index, int num, LocalCableFunction f)
    : outputIndex (index),
      numOutputs (num),
      switchTarget (slot.getSwitchTargetTree()),
      node (n),
      localFunction (std::move (f))
{
    // Must run before the listener is attached: it creates a missing connections tree, so the
    // listener gets a valid tree to watch.
    rebuildRows();

    auto connections = switchTarget.getChildWithName (ids::Connections);
    connectionsListener.setCallback (connections, vantor::valuetree::NotificationMode::Asynchronous,
                                     [this] (juce::ValueTree, bool) { rebuildRows(); });
}

OutputEditor::~OutputEditor() = default;

// Deletes and recreates all rows, so it must not be called from within a row's own callback.
void OutputEditor::rebuildRows()
{
    rows.clear();
    ++numRebuilds;

    auto connections = switchTarget.getChildWithName (ids::Connections);

    if (! connections.isValid())
    {
        // Its own undoable step: opening the editor adds the missing tree.
        auto* um = undoManagerOf (node.get());

        if (um != nullptr)
            vantor::ControlUndoManager::beginNewTransaction (um);

        connections = switchTarget.getOrCreateChildWithName (ids::Connections, um);
    }

    int y = 0;

    for (auto c : connections)
    {
        auto* row = rows.add (new ConnectionEditor (node.get(), c, outputIndex, numOutputs, localFunction));
        row->setTopLeftPosition (0, y);
        addAndMakeVisible (row);
        y += row->getHeight();
    }

    // Three connections give rows at y = 0, 24 and 48 and a height of 72. The viewport follows
    // this size after a rebuild, while the column keeps the height it got at construction. The 400
    // px width leaves 16 px of the column for the scroll bar.
    setSize (rowWidth, y);
}

//==============================================================================
using WrappedOutputEditor = MultiConnectionEditor::WrappedOutputEditor;

WrappedOutputEditor::WrappedOutputEditor (dynamic_list::MultiOutputSlot& slot, NodeBase* node, LocalCableFunction f)
{
    const auto tree = slot.getSwitchTargetTree();
    const auto parent = tree.getParent();
    // The output's number is its tree's position among its siblings. A tree without a parent gives
    // -1 and a sibling count of 0, which makes the swatches transparent.
    outputIndex = parent.isValid() ? parent.indexOf (tree) : -1;
    setName ("Output " + juce::String (outputIndex + 1));

    outputEditor = new OutputEditor (slot, node, outputIndex, parent.getNumChildren(), std::move (f));
    // Passing true hands ownership to the viewport; the outputEditor pointer only observes.
    viewport.setViewedComponent (outputEditor, true);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    // Taken once: deleting the last row later leaves the column in place, empty.
    connectionsPresent = outputEditor->getNumRows() > 0;
    // 20 rows need 480 px and fit; 25 rows need 600, so the column stops at 500 and scrolls.
    setSize (columnWidth, juce::jmin (maxHeight, outputEditor->getHeight()));
}

void WrappedOutputEditor::resized()
{
    viewport.setBounds (getLocalBounds());
}

//==============================================================================
MultiConnectionEditor::MultiConnectionEditor (dynamic_list& list, LocalCableFunction f)
{
    setName ("Edit Connections");

    int height = 0;

    for (int i = 0; i < list.getNumOutputs(); ++i)
    {
        auto* slot = list.getOutput (i);

        if (slot == nullptr)
            continue;

        // The column has to be built before its rows can be counted, so an output without
        // connections gets its connections tree here too. The unique_ptr deletes a column that is
        // skipped below. The function is copied because every column needs its own.
        std::unique_ptr<WrappedOutputEditor> column (new WrappedOutputEditor (*slot, list.getParentNode(), f));

        if (! column->hasConnections())
            continue;

        addAndMakeVisible (*column);
        height = juce::jmax (height, column->getHeight());
        columns.add (column.release());
    }

    // Three columns give a width of 1248; without columns the editor is 0 by 0.
    setSize (columns.size() * columnWidth, juce::jmin (maxHeight, height));
}

MultiConnectionEditor::~MultiConnectionEditor() = default;

// Columns fill from the left and the last ones give way: three columns in 1000 px get 416, 416 and
// 168. Heights stay as they are.
void MultiConnectionEditor::resized()
{
    int x = 0;

    for (auto* c : columns)
    {
        const auto w = juce::jmin (columnWidth, getWidth() - x);
        c->setBounds (x, 0, juce::jmax (0, w), c->getHeight());
        x += w;
    }
}

} // namespace nodalis::parameter::ui
