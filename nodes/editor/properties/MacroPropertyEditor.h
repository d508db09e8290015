#pragma once

// MacroPropertyEditor: the floating panel in which one parameter, or one
// modulation source, is edited together with its connections. A right click
// on a knob opens it as "Edit Parameter" (list id "Connections"), a right
// click on a modulation drag handle as "Edit Modulation Targets" (list id
// "ModulationTargets"); both show it as the modal window of the enclosing
// zoomable viewport.
//
// - Construction (node, edited tree, list id). List mode (a container's
//   macro parameter, or "ModulationTargets"): the edited tree's child of
//   that id is the connection list; its children are copied once and the
//   list is watched asynchronously: a removed child leaves the copy, a child
//   added while the panel is open is not listed; the notifications delivered
//   together rebuild the rows once, after them. Otherwise the edited tree
//   is a plain parameter: the macro connections of the enclosing containers
//   that drive it are listed, plus its source connection while it is
//   "Automated"; an unconnected parameter shows "Add connection" instead.
// - The property panel over the edited tree sits at the top; below it a
//   scrolling content with the header "Connections", a search field
//   (case-insensitive, any part of the row text) and the rows, 400 x 24
//   from y = 84, 10 px apart. Size: the panel's width plus the scroll bar,
//   the panel's height + min (700, n x 110 + 100) (10 for no connection)
//   + 32 with "Add connection". The width is fixed; the corner resizer shows
//   from 3 connections on.
// - "Add connection": a menu (through the dialog seam) of the macro
//   parameters of every enclosing container, ids 9000 + k (the first 3000,
//   so that they stay below the next range), and of the modulation nodes
//   directly inside them, ids 12000 + k, nearest container first; a choice
//   connects the parameter to that source (one undo step), a dismissal
//   changes nothing, nor does a choice made after the panel was deleted
//   while the menu was open.
// - A row (ConnectionEditor) names the connection's target ("NodeId" "."
//   "ParameterId"), or its source ("showSource": a connection stored
//   outside the edited parameter's tree that feeds it), is coloured by the
//   target node's colour (the first non-transparent "NodeColour" from the
//   target's tree upwards, the root's own not consulted) and has three
//   buttons: "delete" posts the removal of the connection (one undo step),
//   "goto" posts showConnectedNode, "local" posts the replacement of the
//   connection by a pair of local cable nodes (none for a row whose target
//   is a local cable itself). A stale "NodeId" gives a row without colour.
// - showConnectedNode (viewport, node): unfolds the folded containers above
//   the node up to the innermost locked one, closes the viewport's floating
//   panel, shows that locked container as the graph's root (or the node's
//   parent container when the shown root does not hold the node), gives the
//   node's component the focus and selects the node alone. The unfolding
//   is one undo step of its own. Posted calls
//   hold weak references: a graph, viewport or node gone before they run
//   makes them do nothing.
//
// Threads: the message thread only. Every write goes through the network's
// undo manager as one step.

#include "nodes/editor/NodeComponentFactory.h"
#include "nodes/editor/properties/PropertyEditor.h"
#include "nodes/network/NodeBase.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{
class ZoomableViewport;
}

namespace nodalis
{

class DspNetworkGraph;
class Parameter;

class MacroPropertyEditor : public juce::Component,
                            public juce::TextEditor::Listener,
                            public juce::Button::Listener
{
public:
    static constexpr int rowWidth = 400, rowHeight = 24, rowGap = 10, listTop = 84;
    static constexpr int addButtonHeight = 32, maxListHeight = 700;

    // One connection of the list.
    class ConnectionEditor : public juce::Component,
                             public juce::Button::Listener
    {
    public:
        ConnectionEditor (NodeBase* node, juce::ValueTree connection, bool showSource);
        ~ConnectionEditor() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void buttonClicked (juce::Button* b) override;

        juce::ValueTree getConnection() const { return connection; }
        bool isShowingSource() const noexcept { return showSource; }
        juce::Colour getTargetColour() const noexcept { return targetColour; }

        vantor::VantorShapeButton& getDeleteButton() noexcept { return deleteButton; }
        vantor::VantorShapeButton& getGotoButton() noexcept { return gotoButton; }
        vantor::VantorShapeButton& getLocalButton() noexcept { return localButton; }

        // The node "goto" shows: for a source row the node whose tree holds
        // the connection, else the node named by "NodeId"; null when none.
        NodeBase* findNodeToShow() const;

    private:
        juce::Colour targetColour;
        NodeBase::WeakPtr node;
        juce::ValueTree connection;
        NodeComponentFactory icons;
        vantor::VantorShapeButton deleteButton, gotoButton, localButton;
        bool showSource = false;

        JUCE_DECLARE_NON_COPYABLE (ConnectionEditor)
    };

    // The header, the search field and the rows.
    class Content : public juce::Component
    {
    public:
        explicit Content (MacroPropertyEditor& owner);

        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::TextEditor search;

    private:
        MacroPropertyEditor* parent = nullptr;
        juce::Path icon;
    };

    MacroPropertyEditor (NodeBase* node, juce::ValueTree data, const juce::Identifier& listId = "Connections");
    ~MacroPropertyEditor() override;

    void resized() override;
    void textEditorTextChanged (juce::TextEditor& e) override;
    void buttonClicked (juce::Button* b) override;

    // The row text: with showSource the source node's "ID" (four levels
    // above the connection) "." the source parameter's (two levels above),
    // else "NodeId" "." "ParameterId".
    static juce::String getConnectionText (bool showSource, const juce::ValueTree& connection);

    // The first "NodeColour" with a non-zero alpha from the tree upwards,
    // as long as the current tree has a parent; transparent black when none.
    static juce::Colour getNodeColour (juce::ValueTree tree);

    // The initial height of the list for n connections.
    static int getListHeight (int numConnections);

    // Walks to the node (see the header comment); nothing when the viewport,
    // its graph or the node is gone.
    static void showConnectedNode (juce::Component::SafePointer<vantor::ZoomableViewport> viewport, NodeBase::WeakPtr node);

    // Hands the focus to the node's component in the graph after the delay,
    // looking again every 50 ms while it has none (attempts in all).
    static void focusNodeComponent (juce::WeakReference<DspNetworkGraph> graph, NodeBase::WeakPtr target, int delayMs,
                                    int attempts);

    // What the "Add connection" menu offers (see the header comment).
    struct Candidate
    {
        juce::String sourceId, parameterId;
        bool isModulation = false;
    };

    juce::Array<Candidate> getConnectionCandidates() const;
    juce::PopupMenu createConnectionMenu (const juce::Array<Candidate>& candidates) const;

    // Connects the edited parameter to the candidate the menu result names;
    // other results do nothing.
    void applyMenuResult (int result, const juce::Array<Candidate>& candidates);

    static constexpr int macroMenuOffset = 9000, modulationMenuOffset = 12000;

    const juce::Array<juce::ValueTree>& getConnections() const noexcept { return connections; }
    int getNumRows() const noexcept { return rows.size(); }
    ConnectionEditor* getRow (int index) const { return rows[index]; }
    Content& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::ResizableCornerComponent& getResizer() noexcept { return resizer; }
    juce::ComponentBoundsConstrainer& getConstrainer() noexcept { return constrainer; }
    PropertyEditor& getPropertyEditor() noexcept { return properties; }
    bool isEditingConnectionList() const noexcept { return isConnectionList; }
    Parameter* getParameter() const noexcept { return parameter.get(); }

    void rebuildRows();

    // How often the rows were built (the list's notifications of one
    // message are answered by one rebuild).
    int getNumRowBuilds() const noexcept { return numRowBuilds; }

private:
    struct RowRebuilder : public juce::AsyncUpdater
    {
        explicit RowRebuilder (MacroPropertyEditor& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.rebuildRows(); }
        MacroPropertyEditor& owner;
    };

    int numRowBuilds = 0;
    juce::String filter;
    bool isConnectionList = false;
    juce::WeakReference<Parameter> parameter;
    NodeBase::WeakPtr node;
    juce::ValueTree connectionParent;
    juce::Array<juce::ValueTree> connections;
    vantor::valuetree::ChildListener connectionListener;
    PropertyEditor properties;
    juce::OwnedArray<ConnectionEditor> rows;
    juce::Viewport viewport;
    Content content;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizer;
    // Before the button that draws with it.
    vantor::BlackTextButtonLookAndFeel buttonLookAndFeel;
    juce::TextButton addButton { "Add connection" };
    // Last: gone (and its pending rebuild cancelled) before what it uses.
    RowRebuilder rowRebuilder { *this };

    JUCE_DECLARE_NON_COPYABLE (MacroPropertyEditor)
};

} // namespace nodalis
