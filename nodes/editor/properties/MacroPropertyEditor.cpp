/*
 * Shows a property panel above a searchable list of connections, and lets the user delete, follow,
 * convert or add them. The constructor gathers the connection trees into an array, rebuildRows
 * turns those that pass the search filter into rows, and resized divides the height between
 * properties, list and add button. Row actions are posted with weak references, since the row or
 * panel may be gone when they run. Adding goes from getConnectionCandidates through
 * createConnectionMenu to applyMenuResult, where the last two must walk the same candidate array
 * in the same order.
 */
#include "nodes/editor/properties/MacroPropertyEditor.h"

#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/network/ConnectionSource.h"
#include "nodes/graph/GraphHelpers.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/network/WrapperNode.h"
#include "nodes/routing/LocalCable.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace nodalis
{
namespace
{
namespace ids = PropertyIds;

constexpr juce::uint32 signalColour = 0xff90ffb1;

DspNetwork* networkOf (NodeBase* n)
{
    return n != nullptr ? n->getRootNetwork() : nullptr;
}

// Null when the node is gone or has no network; ValueTree edits accept a null manager and are then
// simply not undoable.
juce::UndoManager* undoOf (NodeBase* n)
{
    auto* network = networkOf (n);
    return network != nullptr ? network->getUndoManager() : nullptr;
}

// The node's parameter whose tree is the tree, or null.
Parameter* parameterWithTree (NodeBase* n, const juce::ValueTree& tree)
{
    if (n == nullptr)
        return nullptr;

    // ValueTree's == compares the underlying shared object, not the contents, so two parameters
    // with equal properties are not mixed up.
    for (int i = 0; i < n->getNumParameters(); ++i)
        if (auto* p = n->getParameterFromIndex (i); p != nullptr && p->getTreeWithValue() == tree)
            return p;

    return nullptr;
}

// The header's icon: a magnifying glass in the unit square.
juce::Path createSearchIcon()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 0.66f, 0.66f);
    p.addEllipse (0.1f, 0.1f, 0.46f, 0.46f);
    // Even-odd filling cuts the smaller ellipse out of the larger one, which leaves a ring.
    p.setUsingNonZeroWinding (false);

    juce::Path handle;
    handle.startNewSubPath (0.55f, 0.55f);
    handle.lineTo (1.0f, 1.0f);
    // The line becomes an outline because Content::paint fills the path and would show nothing of
    // a bare line.
    juce::PathStrokeType (0.14f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (handle, handle);
    p.addPath (handle);
    return p;
}

bool isConnectionInside (const juce::ValueTree& connection, const juce::ValueTree& tree)
{
    // isAChildOf climbs through all ancestors, so the connection may sit at any depth below the
    // tree.
    return tree.isValid() && connection.isAChildOf (tree);
}

} // namespace

//==============================================================================
MacroPropertyEditor::ConnectionEditor::ConnectionEditor (NodeBase* n, juce::ValueTree c, bool shouldShowSource)
    : node (n),
      connection (c),
      deleteButton ("delete", this, icons),
      gotoButton ("goto", this, icons),
      localButton ("local", this, icons),
      showSource (shouldShowSource)
{
    deleteButton.setTooltip ("Delete connection");
    gotoButton.setTooltip ("Show target");
    localButton.setTooltip ("Replace connection with local cable node");

    addAndMakeVisible (deleteButton);
    addAndMakeVisible (gotoButton);
    addAndMakeVisible (localButton);

    if (auto* network = networkOf (n))
    {
        // Looked up by the stored NodeId, so the colour and the local button depend on the target
        // even in a row that shows the source.
        if (auto* target = network->getNodeForId (connection[ids::NodeId].toString()))
        {
            const auto targetTree = target->getValueTree();
            localButton.setVisible (! targetTree[ids::FactoryPath].toString().contains ("local_cable"));
            targetColour = getNodeColour (targetTree);
        }
    }

    setSize (rowWidth, rowHeight);
}

MacroPropertyEditor::ConnectionEditor::~ConnectionEditor() = default;

NodeBase* MacroPropertyEditor::ConnectionEditor::findNodeToShow() const
{
    auto* network = networkOf (node.get());

    if (network == nullptr)
        return nullptr;

    if (showSource)
    {
        auto t = connection.getParent();

        // Climbs by type rather than by a fixed number of levels, so it works wherever the
        // connection list hangs below its node.
        while (t.isValid() && ! t.hasType (ids::Node))
            t = t.getParent();

        return t.isValid() ? network->getNodeForValueTree (t, false) : nullptr;
    }

    return network->getNodeForId (connection[ids::NodeId].toString());
}

void MacroPropertyEditor::ConnectionEditor::buttonClicked (juce::Button* b)
{
    if (b == &deleteButton)
    {
        NodeBase::WeakPtr n (node);
        auto c = connection;

        // Captures a weak node pointer and a tree handle instead of this, so the call can still
        // run after the row has been deleted.
        juce::MessageManager::callAsync ([n, c]() mutable
        {
            auto parent = c.getParent();

            // A connection that has already been removed has no parent; a second posted deletion
            // ends here without opening an empty transaction.
            if (! parent.isValid())
                return;

            // If the node has gone meanwhile, the connection is still removed, but without an undo
            // step.
            auto* um = undoOf (n.get());

            if (um != nullptr)
                um->beginNewTransaction ("Delete connection");

            parent.removeChild (c, um);
        });
    }
    else if (b == &gotoButton)
    {
        if (auto* target = findNodeToShow())
        {
            // The viewport has to be found now, while the row is still in the component tree; the
            // posted call has no component to start from.
            juce::Component::SafePointer<vantor::ZoomableViewport> viewport (findParentComponentOfClass<vantor::ZoomableViewport>());
            NodeBase::WeakPtr t (target);

            // Posted because showConnectedNode closes the window that holds this row, which must
            // not happen inside the row's own button callback.
            juce::MessageManager::callAsync ([viewport, t] { showConnectedNode (viewport, t); });
        }
    }
    else if (b == &localButton)
    {
        NodeBase::WeakPtr n (node);
        auto c = connection;

        // The conversion asks for the cables' name in a modal loop, in which
        // a second click's posted conversion would run too and make a second
        // pair: while one runs, the others do nothing (message thread only).
        juce::MessageManager::callAsync ([n, c]
        {
            static bool converting = false;

            if (converting)
                return;

            // Skips a connection that was deleted or detached between the click and this call.
            if (auto* network = networkOf (n.get()); network != nullptr && c.getParent().isValid())
            {
                // Scoped so that the flag drops back to false on every way out, exceptions
                // included; left at true, it would block all later conversions.
                const juce::ScopedValueSetter<bool> running (converting, true);
                routing::local_cable_base::convertConnection (network, c);
            }
        });
    }
}

void MacroPropertyEditor::ConnectionEditor::resized()
{
    const auto w = getWidth();
    const auto h = juce::jmin (getHeight(), rowHeight);

    const auto place = [h] (juce::Button& b, int x, int squareWidth)
    {
        b.setBounds (x + 2, 2, juce::jmax (0, squareWidth - 4), juce::jmax (0, h - 4));
    };

    // The delete button claims the right edge first and the other two share what remains. In a
    // very narrow row they shrink to zero width instead of getting a negative size.
    const auto deleteWidth = juce::jmin (w, rowHeight);
    place (deleteButton, w - deleteWidth, deleteWidth);

    const auto remaining = w - deleteWidth;
    const auto gotoWidth = juce::jmin (remaining, h);
    place (gotoButton, 0, gotoWidth);
    place (localButton, gotoWidth, juce::jmin (remaining - gotoWidth, h));
}

void MacroPropertyEditor::ConnectionEditor::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.fillRoundedRectangle (b, 3.0f);

    const auto text = getConnectionText (showSource, connection);
    const auto font = vantor::getCodeFont (15.0f);
    g.setFont (font);

    // An alpha of 0 stands for "no colour found", the value getNodeColour returns when no tree on
    // its way up has one.
    if (targetColour.getAlpha() != 0)
    {
        const auto w = (float) getWidth();
        // Half of what the text and 15 pixels of padding leave free: with a text of 185 in a row
        // of 400, each side gets (400 - 200) / 2 = 100. A text wider than the row makes this
        // negative, hence the limits to 0 below.
        const auto side = (w - (font.getStringWidthFloat (text) + 15.0f)) * 0.5f;
        auto area = b.reduced (3.0f, 4.0f);

        auto left = area.removeFromLeft (juce::jmax (0.0f, side));
        auto right = area.removeFromRight (juce::jmax (0.0f, side));

        // The coloured bars are trimmed so that they do not run under the buttons; the local
        // button only takes room while it is visible.
        left.removeFromLeft (20.0f);

        if (localButton.isVisible())
            left.removeFromLeft ((float) localButton.getWidth());

        right.removeFromRight ((float) deleteButton.getWidth());

        g.setColour (targetColour);

        for (auto part : { left, right })
            if (part.getWidth() > 0.0f && part.getHeight() > 0.0f)
                g.fillRoundedRectangle (part, 3.0f);
    }

    g.setColour (juce::Colours::white);
    g.drawText (text, juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), rowHeight)),
                juce::Justification::centred, true);
}

//==============================================================================
MacroPropertyEditor::Content::Content (MacroPropertyEditor& owner) : parent (&owner), icon (createSearchIcon())
{
    search.setName ("Search");
    search.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    search.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (signalColour));
    search.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    search.setFont (vantor::getLatoRegular (13.0f));
    search.setSelectAllWhenFocused (true);
    // The panel listens, not the content, so the panel's destructor has to take the listener off
    // again.
    search.addListener (parent);
    addAndMakeVisible (search);
}

void MacroPropertyEditor::Content::resized()
{
    search.setBounds (24, 40, getWidth() - 24, juce::jmin (getHeight() - 40, 24));
}

void MacroPropertyEditor::Content::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (vantor::getLatoBold (15.0f));
    g.drawText ("Connections", juce::Rectangle<int> (16, 5, getWidth() - 16, juce::jmin (getHeight() - 5, 30)),
                juce::Justification::centred);

    // Works on a copy, because applyTransform changes the path in place and the half turn would
    // otherwise add up with each repaint.
    auto p = icon;
    // The half turn moves the handle from the lower right to the upper left and the path to
    // negative coordinates; the fit that follows brings it into the square left of the search
    // field, so it has to come second.
    p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    p.applyTransform (p.getTransformToScaleToFit ({ 4.0f, 44.0f, 16.0f, 16.0f }, true));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.fillPath (p);
}

//==============================================================================
MacroPropertyEditor::MacroPropertyEditor (NodeBase* n, juce::ValueTree data, const juce::Identifier& listId)
    : node (n),
      properties (n, false, data, {}, false),
      content (*this),
      resizer (this, &constrainer)
{
    // Selects one of two modes. A connection list shows the children of one list in the data tree
    // and follows their removal; otherwise the panel belongs to a parameter and shows what
    // connects to it.
    isConnectionList = dynamic_cast<NodeContainer*> (n) != nullptr || listId == ids::ModulationTargets;

    if (isConnectionList)
    {
        connectionParent = data.getChildWithName (listId);

        for (const auto& c : connectionParent)
            connections.add (c);

        // Only removals change the copied list; the notifications (the
        // existing children once after registration too) rebuild the rows
        // once after the batch, not once each: a long list is not rebuilt
        // for each of its children.
        connectionListener.setCallback (connectionParent, vantor::valuetree::NotificationMode::Asynchronous,
                                        [this] (juce::ValueTree child, bool wasAdded)
                                        {
                                            // Runs backwards so that removing an entry does not
                                            // shift the ones still to be compared.
                                            if (! wasAdded)
                                                for (int i = connections.size(); --i >= 0;)
                                                    if (connections.getReference (i) == child)
                                                        connections.remove (i);

                                            rowRebuilder.triggerAsyncUpdate();
                                        });
    }
    else
    {
        // Stays null when the data tree is none of the node's parameters; the panel then gets
        // neither connections nor an add button.
        parameter = parameterWithTree (n, data);

        if (auto* p = parameter.get())
        {
            // Looks outwards through every enclosing node, since any of their parameters may hold
            // a connection that drives this one.
            for (auto* parent = n != nullptr ? n->getParentNode() : nullptr; parent != nullptr; parent = parent->getParentNode())
            {
                for (int i = 0; i < parent->getNumParameters(); ++i)
                {
                    auto* macro = parent->getParameterFromIndex (i);

                    if (macro == nullptr)
                        continue;

                    for (const auto& c : macro->getTreeWithValue().getChildWithName (ids::Connections))
                        if (c.hasType (ids::Connection) && p->matchesConnection (c))
                            connections.addIfNotAlreadyThere (c);
                }
            }
        }
    }

    addAndMakeVisible (properties);
    addAndMakeVisible (viewport);
    // The content is a member of this panel, so the viewport must not take ownership of it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);

    if (auto* p = parameter.get())
    {
        // An automated parameter already has a source and shows it; only one without a source gets
        // the add button.
        if ((bool) data[ids::Automated])
        {
            // The cached source first; a knob that never looked for it (none
            // was built for the parameter yet) searches once.
            auto source = p->getConnectionSourceTree (false);

            if (! source.isValid())
                source = p->getConnectionSourceTree (true);

            // The ancestor search above may have found the same tree already, so it is added only
            // once.
            if (source.isValid())
                connections.addIfNotAlreadyThere (source);
        }
        else
        {
            addButton.setLookAndFeel (&buttonLookAndFeel);
            addButton.addListener (this);
            addAndMakeVisible (addButton);
        }
    }

    // A component is invisible until it is added with addAndMakeVisible, so the add button's
    // visibility tells here, and in resized, whether it needs room.
    const auto width = properties.getWidth() + viewport.getScrollBarThickness();
    const auto height = properties.getHeight() + getListHeight (connections.size())
                        + (addButton.isVisible() ? addButtonHeight : 0);

    // Equal minimum and maximum widths let the resizer change the height only.
    constrainer.setMinimumWidth (width);
    constrainer.setMaximumWidth (width);
    addAndMakeVisible (resizer);

    setSize (width, height);
    rebuildRows();
}

MacroPropertyEditor::~MacroPropertyEditor()
{
    // A pending rebuild must not reach a panel that is being destroyed.
    rowRebuilder.cancelPendingUpdate();
    content.search.removeListener (this);
    addButton.removeListener (this);
    // Detaches the button from the look and feel, a member of this panel, before either is
    // destroyed.
    addButton.setLookAndFeel (nullptr);
    rows.clear();
}

int MacroPropertyEditor::getListHeight (int numConnections)
{
    // Two connections ask for 2 * 110 + 100 = 320 pixels, subject to the maximum; an empty list
    // leaves a strip of 10.
    return numConnections > 0 ? juce::jmin (maxListHeight, numConnections * 110 + 100) : 10;
}

juce::String MacroPropertyEditor::getConnectionText (bool showSource, const juce::ValueTree& c)
{
    if (showSource)
    {
        // Two steps up lead from the connection past its list to the parameter, and two more past
        // the parameter list to the node, giving "node.parameter". A missing level yields an
        // invalid tree, whose properties read as empty text.
        const auto sourceParameter = c.getParent().getParent();
        const auto sourceNode = sourceParameter.getParent().getParent();
        return sourceNode[ids::ID].toString() + "." + sourceParameter[ids::ID].toString();
    }

    return c[ids::NodeId].toString() + "." + c[ids::ParameterId].toString();
}

juce::Colour MacroPropertyEditor::getNodeColour (juce::ValueTree tree)
{
    // The nearest visible colour wins, starting with the tree itself. A tree without a parent ends
    // the loop unread, so a colour on the topmost tree is not used.
    while (tree.getParent().isValid())
    {
        const auto colour = NodeBase::getColourFromVar (tree[ids::NodeColour]);

        if (colour.getAlpha() != 0)
            return colour;

        tree = tree.getParent();
    }

    return juce::Colours::transparentBlack;
}

void MacroPropertyEditor::rebuildRows()
{
    ++numRowBuilds;
    // This call does the work of any rebuild still waiting, which would only repeat it.
    rowRebuilder.cancelPendingUpdate();
    rows.clear();

    for (const auto& c : connections)
    {
        // The filter is stored in lower case, so only the row's text has to be converted for a
        // match that ignores case.
        if (filter.isNotEmpty() && ! getConnectionText (! isConnectionList, c).toLowerCase().contains (filter))
            continue;

        // A connection stored outside the parameter's own tree arrives from elsewhere, so its row
        // names the source; one stored inside it leads away and names the target.
        const auto showSource = parameter != nullptr && ! isConnectionInside (c, parameter->getTreeWithValue());
        auto* row = rows.add (new ConnectionEditor (node.get(), c, showSource));
        content.addAndMakeVisible (row);
    }

    auto y = listTop;

    for (auto* row : rows)
    {
        row->setBounds (0, y, rowWidth, rowHeight);
        y += rowHeight + rowGap;
    }

    content.setSize (properties.getWidth(), y);
    // Called directly because the panel's own size has not changed, while the visibility of the
    // list and the resizer may have.
    resized();
}

void MacroPropertyEditor::resized()
{
    // Depends on the connections, not on the rows: a search without matches must keep the
    // viewport, as the search field is inside it.
    viewport.setVisible (! connections.isEmpty());
    resizer.setVisible (connections.size() > 2);

    properties.setTopLeftPosition (0, 0);

    auto area = getLocalBounds();
    // Limited to the panel's height, so a panel smaller than its properties leaves an empty list
    // area rather than a negative one.
    const auto e = juce::jmin (getHeight(), properties.getBottom());
    area.removeFromTop (e);

    // Taken from the bottom before the viewport gets the rest, so the button stays in view however
    // long the list is.
    if (addButton.isVisible())
        addButton.setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), addButtonHeight)));

    viewport.setBounds (area);

    const auto s = viewport.getScrollBarThickness();
    resizer.setBounds (getWidth() - s, getHeight() - s, s, s);
}

void MacroPropertyEditor::textEditorTextChanged (juce::TextEditor& e)
{
    filter = e.getText().toLowerCase();
    rebuildRows();
}

//==============================================================================
juce::Array<MacroPropertyEditor::Candidate> MacroPropertyEditor::getConnectionCandidates() const
{
    // Collected separately so that the result holds all macro parameters first and then all
    // modulation sources, each group running from the nearest ancestor outwards.
    juce::Array<Candidate> macros, modulations;

    for (auto* ancestor = node != nullptr ? node->getParentNode() : nullptr; ancestor != nullptr;
         ancestor = ancestor->getParentNode())
    {
        const auto ancestorId = ancestor->getId();

        // Only direct children of each enclosing container are offered; sources nested deeper in a
        // sibling are not.
        if (auto* container = dynamic_cast<NodeContainer*> (ancestor))
            for (const auto& child : container->getNodeList())
                if (auto* source = dynamic_cast<ModulationSourceNode*> (child.get()))
                    modulations.add ({ ancestorId, source->getId(), true });

        for (int i = 0; i < ancestor->getNumParameters(); ++i)
            if (auto* p = ancestor->getParameterFromIndex (i))
                macros.add ({ ancestorId, p->getId(), false });
    }

    macros.addArray (modulations);
    return macros;
}

juce::PopupMenu MacroPropertyEditor::createConnectionMenu (const juce::Array<Candidate>& candidates) const
{
    juce::PopupMenu menu;
    // Each kind counts from 0, so an item's id is its offset plus its position among the
    // candidates of its own kind. applyMenuResult reverses exactly this count.
    int macroIndex = 0, modulationIndex = 0;

    for (const auto& c : candidates)
    {
        // The macro ids end where the modulation ids begin.
        if (c.isModulation || macroIndex >= modulationMenuOffset - macroMenuOffset)
            continue;

        if (macroIndex == 0)
            menu.addSectionHeader ("Connect to Macro Parameter");

        menu.addItem (macroMenuOffset + macroIndex++, c.sourceId + c.parameterId);
    }

    for (const auto& c : candidates)
    {
        if (! c.isModulation)
            continue;

        if (modulationIndex == 0)
            menu.addSectionHeader ("Connect to Modulation");

        menu.addItem (modulationMenuOffset + modulationIndex++, c.sourceId + c.parameterId);
    }

    return menu;
}

void MacroPropertyEditor::applyMenuResult (int result, const juce::Array<Candidate>& candidates)
{
    auto* p = parameter.get();

    // The parameter may have gone while the menu was open, and a result below the first macro id
    // stands for no candidate.
    if (p == nullptr || result < macroMenuOffset)
        return;

    const auto isModulation = result >= modulationMenuOffset;
    // For example, modulationMenuOffset + 1 gives index 1, the second modulation source, however
    // many macro parameters precede it in the array.
    const auto index = result - (isModulation ? modulationMenuOffset : macroMenuOffset);

    int k = 0;

    for (const auto& c : candidates)
    {
        if (c.isModulation != isModulation)
            continue;

        // The counter advances only for candidates of the chosen kind, as the other kind has been
        // skipped above.
        if (k++ != index)
            continue;

        if (auto* um = undoOf (node.get()))
            um->beginNewTransaction ("Add connection");

        // The object is reference counted; the var created for addConnectionFrom takes it over, so
        // it is not deleted here.
        auto* description = new juce::DynamicObject();
        description->setProperty (ids::Automated, isModulation);
        // The candidate's fields change roles: for a modulation, parameterId holds the id of the
        // modulating node and sourceId that of its container. The node's id therefore comes from a
        // different field for each kind, and a modulation names no parameter.
        description->setProperty (ids::ID, isModulation ? c.parameterId : c.sourceId);
        description->setProperty (ids::ParameterId, isModulation ? juce::String() : c.parameterId);

        p->addConnectionFrom (juce::var (description));
        return;
    }
}

void MacroPropertyEditor::buttonClicked (juce::Button* b)
{
    if (b != &addButton || parameter == nullptr)
        return;

    // One snapshot serves both the menu and its result. Collecting again after the menu closes
    // could shift the positions that the ids stand for.
    const auto candidates = getConnectionCandidates();
    auto menu = createConnectionMenu (candidates);

    vantor::PopupLookAndFeel plaf;
    menu.setLookAndFeel (&plaf);
    // The menu's modal loop may delete this panel (the graph or the
    // network going): a choice made then is dropped.
    juce::Component::SafePointer<MacroPropertyEditor> self (this);
    const auto result = vantor::platform::DialogSeam::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (&addButton));

    if (self != nullptr)
        applyMenuResult (result, candidates);
}

//==============================================================================
void MacroPropertyEditor::showConnectedNode (juce::Component::SafePointer<vantor::ZoomableViewport> viewport,
                                             NodeBase::WeakPtr target)
{
    auto* v = viewport.getComponent();
    auto* n = target.get();

    // This runs from a posted call, so both the viewport and the node may have gone since the
    // click.
    if (v == nullptr || n == nullptr)
        return;

    auto* graph = v->getContent<DspNetworkGraph>();
    auto* network = n->getRootNetwork();

    if (graph == nullptr || network == nullptr)
        return;

    const auto nodeTree = n->getValueTree();

    // The unfolding is an undo step of its own, not a part of the last edit.
    if (auto* um = network->getUndoManager())
        um->beginNewTransaction ("Show node");

    const auto locked = GraphHelpers::unfoldParentsOfTarget (nodeTree, network->getUndoManager());

    // Closes this panel: nothing below may use it.
    v->setCurrentModalWindow (nullptr);

    juce::ValueTree newRoot;

    if (locked.isValid())
    {
        newRoot = locked;
    }
    else if (auto* root = graph->getCurrentRootNode(); root != nullptr && ! nodeTree.isAChildOf (root->getValueTree()))
    {
        // Reached when the target lies outside the current root. The root itself counts too, since
        // isAChildOf is false for a tree and itself; its parent is then shown.
        auto parent = nodeTree.getParent();

        // A node's direct parent is usually the list of nodes, which is no node itself, so one
        // more step is needed for the lookup below to find one.
        if (parent.hasType (ids::Nodes))
            parent = parent.getParent();

        newRoot = parent;
    }

    // Remembered to tell whether the root really changed: the lookup may find no node, or the swap
    // may still be waiting.
    auto* rootBefore = graph->getCurrentRootNode();

    if (newRoot.isValid())
        if (auto* rootNode = network->getNodeForValueTree (newRoot, false))
            graph->setRootNode (rootNode, true, false);

    network->getSelection().deselectAll();
    network->addToSelection (n, {});

    // The node's component appears once the unfolding has reached the
    // graph (its listeners deliver later) and, after a root change, once
    // the graph's swap has run (the undoable root change animates): the
    // focus is handed over then.
    const auto rootChanged = graph->getCurrentRootNode() != rootBefore;
    focusNodeComponent (graph, target, rootChanged ? DspNetworkGraph::rootChangeDelayMs + 50 : 0, 20);
}

void MacroPropertyEditor::focusNodeComponent (juce::WeakReference<DspNetworkGraph> graph, NodeBase::WeakPtr target,
                                              int delayMs, int attemptsLeft)
{
    // Each try posts the next one instead of waiting. With 20 tries there are at most 19 further
    // delays of 50 ms, about 950 ms after the first, and weak references let the graph or node
    // disappear in between.
    juce::Timer::callAfterDelay (juce::jmax (1, delayMs), [graph, target, attemptsLeft]
    {
        auto* g = graph.get();
        auto* node = target.get();

        // Off screen nothing takes the focus: no more tries.
        if (g == nullptr || node == nullptr || ! g->isShowing())
            return;

        NodeComponent* component = nullptr;
        DspNetworkGraph::forEach<NodeComponent> (g, [&] (NodeComponent& c)
        {
            if (c.getNode() != node)
                return false;

            component = &c;
            return true;
        });

        // A component that exists but is not yet showing cannot take the focus, so it counts as
        // not found and is tried again.
        if (component != nullptr && component->isShowing())
        {
            component->grabKeyboardFocus();
            return;
        }

        // The current try is included in the count, so a value of 1 means this was the last.
        if (attemptsLeft > 1)
            focusNodeComponent (graph, target, 50, attemptsLeft - 1);
    });
}

} // namespace nodalis
