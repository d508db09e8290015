#pragma once

// The graph editor's tool bar.
//
// - DspNetworkGraph::WrapperWithMenuBar: a network's graph in a zoomable
//   viewport under a 24-pixel bar of action buttons, spacers and the
//   bookmark box (WrapperWithMenuBarBase). The bar holds, from the left:
//   "export" (only while the network has a compiled version), "zoom", the
//   bookmarks, a spacer, "foldunselected", "swap-orientation", a spacer,
//   "error", "cable", "probe", "signal", "parameters", "comment", a spacer,
//   "wrap", "colour", "profile", a spacer, "lock", a spacer, "undo",
//   "redo", a spacer, "save", "eject", a spacer, "properties". Bookmarks
//   live in the network tree's "Bookmarks" child; recalling one selects
//   the nodes it names that still exist and folds the others. The bar
//   polls its buttons only while it holds a network.
// - DspNetworkGraph::ActionButton: one button of that bar, configured by
//   name (tooltip, state, enabled and action functions over the graph);
//   it listens to the network's selection and repaints on every change.
// - createEditorForNetwork: a new wrapper owning a new graph of the
//   network.
//
// Threads: message thread only.

#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/NodeComponentFactory.h"
#include "ui/views/viewports/WrapperWithMenuBar.h"

#include <memory>

namespace nodalis
{

class DspNetworkGraph::ActionButton
    : public vantor::WrapperWithMenuBarBase::ActionButtonBase<DspNetworkGraph, DspNetworkPathFactory>,
      public DspNetwork::SelectionListener
{
public:
    // The colour of the "error" button while the network has node errors.
    static constexpr juce::uint32 errorOnColour = 0xffaa4444;

    // Configured by name (names without a configuration have no functions
    // and no tooltip).
    ActionButton (DspNetworkGraph* graph, const juce::String& name);
    ~ActionButton() override;

    void selectionChanged (const juce::Array<NodeBase::WeakPtr>&) override { repaint(); }

    // The wrap menu of the selection: ids 10, 11, 14, 13, 12, 15, 18, 16,
    // 17, 19, 20, 7, 8.
    static juce::PopupMenu createWrapMenu (DspNetworkGraph& graph);

    // Hands a menu result to the first node component whose node is
    // selected.
    static void forwardMenuResult (DspNetworkGraph& graph, int result);

    // Selects exactly the nodes that have an error message.
    static bool selectNodesWithErrors (DspNetworkGraph& graph);

    // Unfolds the first selected node's folded ancestors (undoably) and
    // scrolls to it.
    static bool showSelectedNode (DspNetworkGraph& graph);

    // The network whose frozen state "export" shows: the first selected
    // node's embedded network, none for a selected node without one, the
    // graph's network without a selection.
    static DspNetwork* getNetworkToFreeze (DspNetworkGraph& graph);

private:
    juce::WeakReference<DspNetwork> listenedNetwork;
};

class DspNetworkGraph::WrapperWithMenuBar : public vantor::WrapperWithMenuBarBase
{
public:
    explicit WrapperWithMenuBar (std::unique_ptr<DspNetworkGraph> graph);
    ~WrapperWithMenuBar() override;

    void rebuildAfterContentChange() override;

    // True while the wrapper holds a network: the bar polls only then.
    bool isValid() const { return network != nullptr; }
    bool hasContent() const override { return isValid(); }

    // The add-bookmark slot: asks for a name and stores the selection.
    int addNewBookmark();
    int bookmarkAdded() override { return addNewBookmark(); }

    void bookmarkUpdated (const juce::StringArray& ids) override;

    // The network tree's "Bookmarks" child (created when missing, without
    // undo).
    juce::ValueTree getBookmarkValueTree() override;
    juce::ValueTree getBookmarkTree() { return getBookmarkValueTree(); }

    void addButton (const juce::String& name) override;

    DspNetworkGraph* getGraph() const;
    DspNetwork* getNetwork() const noexcept { return network.get(); }

    // The bar's button of that name (the first), else null.
    ActionButton* getButton (const juce::String& name) const;

    // The names of the bar's items in order ("spacer" and "bookmarks" for
    // those items).
    juce::StringArray getItemNames() const;

private:
    DspNetwork::Ptr network;
};

// A new wrapper with a new graph of the network as its content.
std::unique_ptr<DspNetworkGraph::WrapperWithMenuBar> createEditorForNetwork (DspNetwork* network);

} // namespace nodalis
