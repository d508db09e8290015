#pragma once

// DspNetworkGraph: the canvas on which one node network is edited. It owns
// the component tree of the displayed root node, sizes itself to it, keeps
// it in step with the network's data tree (one rebuild per burst of added
// nodes, a resize for folds and errors, a repaint for bypass changes),
// shows a container "as root" with a strip of root undo buttons and
// breadcrumbs, tracks node drags for the container components, dims the
// canvas while a modulation output is dragged and draws, over the node
// components, every connection that is not a plain audio connection
// (DspNetworkGraphCables.cpp).
//
// Threads: the message thread, all of it. Tree changes made elsewhere
// reach the graph through its tree listeners, delivered on the message
// thread.

#include "nodes/editor/NetworkGraphBase.h"
#include "nodes/editor/NodeComponentFactory.h"
#include "platform/input/ExtraMouseButtons.h"
#include "ui/lookandfeel/VantorShapeButton.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkSelection.h"
#include "nodes/network/NodeBase.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{
class ZoomableViewport;
}

namespace nodalis
{

class NodeDropTarget;
class NodeComponentFactory;
class NodeComponent;

class DspNetworkGraph : public juce::Component,
                        public juce::AsyncUpdater,
                        public juce::DragAndDropContainer,
                        public DspNetwork::SelectionListener,
                        public NetworkGraphBase,
                        public vantor::platform::ExtraMouseButtons::Receiver
{
public:
    // Undo and redo of root changes; a child of the graph, visible only
    // while a sub-root is shown. The back and forward mouse buttons
    // anywhere over the graph click them (asynchronously).
    class RootUndoButtons : public juce::Component,
                            public vantor::PathFactory,
                            public juce::Button::Listener
    {
    public:
        explicit RootUndoButtons (DspNetworkGraph& graph);
        ~RootUndoButtons() override;

        juce::Path createPath (const juce::String& name) const override;
        void buttonClicked (juce::Button* b) override;

        // Lays the two buttons out and refreshes their state and tooltips.
        void resized() override;
        void refresh();

        // The back button clicks undo, the forward button redo.
        void extraButtonPressed (vantor::platform::ExtraMouseButtons::Button button);

        vantor::VantorShapeButton& getUndoButton() noexcept { return undoButton; }
        vantor::VantorShapeButton& getRedoButton() noexcept { return redoButton; }

    private:
        DspNetworkGraph& graph;
        vantor::platform::ExtraMouseButtons::Listening extraButtons;
        vantor::VantorShapeButton undoButton, redoButton;
    };

    // One crumb of the strip above a sub-root: a node from the shown root
    // up to the network's root. A click shows its node as root (posted:
    // the root change deletes the crumb).
    class BreadcrumbButton : public juce::Component,
                             public juce::SettableTooltipClient
    {
    public:
        BreadcrumbButton (NodeBase* node, bool isCurrent);
        ~BreadcrumbButton() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseDown (const juce::MouseEvent&) override { repaint(); }
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        NodeBase* getNode() const { return node.get(); }
        bool isCurrentRoot() const noexcept { return isCurrent; }

        // The pending cable drag from this crumb (-1: none).
        int dragIndex = -1;

    private:
        juce::Path icon;
        juce::Path nextArrow;
        const bool isCurrent;
        NodeComponentFactory factory;
        NodeBase::WeakPtr node;
        juce::Font font { 14.0f };
    };

    // Fades the canvas dimming in and out while a modulation output is
    // dragged (+/-0.1 per 30 ms tick).
    class DragOverlay : public juce::Timer
    {
    public:
        explicit DragOverlay (DspNetworkGraph& owner);
        ~DragOverlay() override;

        // True when a modulation drag starts, false on its mouse-up.
        void setEnabled (bool shouldBeEnabled);

        bool isEnabled() const noexcept { return enabled; }
        float getAlpha() const noexcept { return alpha; }

        void timerCallback() override;

    private:
        DspNetworkGraph& owner;
        bool enabled = false;
        float alpha = 0.0f;
    };

    // Repaints the graph on every pooled tick while the network profiles.
    class PeriodicRepainter : public vantor::PooledUIUpdater::SimpleTimer
    {
    public:
        PeriodicRepainter (DspNetworkGraph& owner, vantor::PooledUIUpdater* updater);
        void timerCallback() override;

    private:
        DspNetworkGraph& owner;
    };

    // The graph's tool bar (nodes/editor/toolbar/GraphToolBar.h): the
    // wrapper that holds the graph under its bar, and one button of it.
    class WrapperWithMenuBar;
    class ActionButton;

    // The editing actions that the key handler and the tool bar's buttons
    // run (DspNetworkGraphActions.cpp). Each takes the graph and returns
    // whether it handled the request (for a key: whether it is consumed).
    // Every tree edit goes through the network's undo manager while undo is
    // on and no undo or redo runs. Message thread only.
    struct Actions
    {
        // Asks for a name and stores the selection's ids (joined by ";") as
        // a bookmark of that name: the bookmark's index, -1 when cancelled.
        // A new bookmark is appended without undo, as is the "Bookmarks"
        // list (an undo never takes a bookmark); replacing the ids of an
        // existing one is an undo step that restores only its ids.
        static int addBookMark (DspNetwork* network);

        static bool undo (DspNetworkGraph& g);
        static bool redo (DspNetworkGraph& g);
        static bool deleteSelection (DspNetworkGraph& g);
        static bool deselectAll (DspNetworkGraph& g);
        static bool duplicateSelection (DspNetworkGraph& g);
        static bool showKeyboardPopup (DspNetworkGraph& g);
        static bool arrowKeyAction (DspNetworkGraph& g, const juce::KeyPress& k);
        static bool foldSelection (DspNetworkGraph& g);
        static bool foldUnselectedNodes (DspNetworkGraph& g);
        static bool editNodeProperty (DspNetworkGraph& g);
        static bool copyToClipboard (DspNetworkGraph& g);
        static bool toggleBypass (DspNetworkGraph& g);
        static bool toggleCableDisplay (DspNetworkGraph& g);
        static bool toggleComments (DspNetworkGraph& g);
        static bool lockContainer (DspNetworkGraph& g);
        static bool setRandomColour (DspNetworkGraph& g);
        static bool swapOrientation (DspNetworkGraph& g);
        static bool toggleSignalDisplay (DspNetworkGraph& g);
        static bool toggleCpuProfiling (DspNetworkGraph& g);
        static bool toggleFreeze (DspNetworkGraph& g);
        static bool showParameterPopup (DspNetworkGraph& g);
        static bool toggleProbeMode (DspNetworkGraph& g);
        static bool eject (DspNetworkGraph& g);
        static bool toggleDebug (DspNetworkGraph& g);
        static bool save (DspNetworkGraph& g);
        static bool exportAsSnippet (DspNetworkGraph& g);
        static bool resetZoom (DspNetworkGraph& g);

        // Unfolds the node and its ancestors, makes it the only selected
        // node and zooms to it.
        static bool selectAndScrollToNode (DspNetworkGraph& g, NodeBase::WeakPtr node);

        // Zooms to the selected nodes' components (and the macro sliders
        // in their edit state).
        static bool zoomToSelection (DspNetworkGraph& g);

        // True when the candidate is the node itself or one of its
        // ancestors; false for a null node.
        static bool isSelfOrAncestor (NodeBase* node, NodeBase* candidate);
    };

    // The first node component below the graph, visible together with all
    // its parents, that shows the node; null when none does.
    static NodeComponent* findNodeComponent (DspNetworkGraph& g, NodeBase::WeakPtr node);

    // The keys: fixed keys always, named shortcuts through the enclosing
    // key-mapping window only.
    bool keyPressed (const juce::KeyPress& key) override;

    // Switches the parameter-list selection mode; switching it off opens
    // the probed-parameter list editor in the root tile's popup.
    bool toggleProbeMode();

    // The list editor's parse callback: runs the text in a fresh engine of
    // the product's own script interpreter (at most 1 s; calls, parses and
    // the walks of values are bounded, each ending in a located error) and
    // gives a copy of its global "data", which must be an object nested
    // within the checked reader's depth. The engine runs on a thread of its
    // own that the call waits for and joins.
    static juce::Result parseParameterList (const juce::String& text, juce::var& value);

    // The list editor's text for the probed parameters.
    static juce::String createParameterListText (DspNetwork& network);

    // A bookmark's recall: selects the nodes of those ids that exist (none
    // when all are gone), then folds everything unrelated and zooms to them
    // (with nothing selected: resets the zoom).
    bool recallBookmark (const juce::StringArray& nodeIds);

    // Above this many "Node" trees fold-unselected zooms at once, else it
    // animates a snapshot and zooms after the delay.
    static constexpr int maxNodesForAnimatedFold = 30;
    static constexpr int foldUnselectedDelayMs = 300;

    explicit DspNetworkGraph (DspNetwork* network);
    ~DspNetworkGraph() override;

    // Component
    void paint (juce::Graphics& g) override;
    void resized() override;

    // AsyncUpdater: runs rebuildNodes.
    void handleAsyncUpdate() override;

    // SelectionListener: the node components listen themselves.
    void selectionChanged (const juce::Array<NodeBase::WeakPtr>&) override {}

    // ExtraMouseButtons::Receiver: back undoes, forward redoes a root change.
    bool extraMouseButtonPressed (vantor::platform::ExtraMouseButtons::Button button, juce::Point<int>) override;

    // NetworkGraphBase
    juce::Component& getGraphComponent() override { return *this; }
    bool isProbeSelectionEnabled() const override { return probeSelectionEnabled; }
    NodeBase* getCurrentRootNode() const override;
    bool setCurrentlyDraggedComponent (juce::Component* c) override;
    juce::Component* getCurrentlyDraggedComponent() const override { return currentlyDraggedComponent.get(); }
    bool isCopyDragging() const override { return copyDraggedNode; }
    void updateDragging (juce::Point<int> position, bool copy) override;
    void finishDragging (bool copy) override;
    void resizeNodes() override;

    // Recreates the root component and lays everything out.
    void rebuildNodes();

    // Shows the node as root (null or the network's root node: the network
    // root). With undo a transaction "show <id> as root" is recorded; with
    // animate the enclosing zoomable viewport zooms to fit the new root.
    void setRootNode (NodeBase* node, bool useUndo = true, bool animate = true);

    // Drops the dragged component into the current drop target, rebuilds
    // and deletes it.
    void finishDrag();

    // Deletes and recreates the breadcrumbs for the shown root.
    void updateBreadcrumbs();

    // Whether the network's root node is shown.
    bool isShowingRootNode() const;

    // Whether the network's node selection holds a node.
    static bool hasSelection (DspNetworkGraph& graph);

    // The 6 x 6 connection dot of a component, in graph coordinates; empty
    // outside a graph.
    static juce::Rectangle<float> getConnectionPoint (const juce::Component* c, bool useParameterOffset);

    // Every component of type T below c that is visible together with all
    // its ancestors (an invisible component is not descended into).
    template <class T>
    static void fillChildComponentList (juce::Array<T*>& list, juce::Component* c)
    {
        for (auto* child : c->getChildren())
        {
            if (! child->isVisible())
                continue;

            if (auto* typed = dynamic_cast<T*> (child))
                list.add (typed);

            fillChildComponentList (list, child);
        }
    }

    // Calls f for every component of type T below c (depth first, a
    // component before its children) until it returns true.
    template <class T>
    static bool forEach (juce::Component* c, const std::function<bool (T&)>& f)
    {
        if (auto* typed = dynamic_cast<T*> (c))
            if (f (*typed))
                return true;

        for (auto* child : c->getChildren())
            if (forEach<T> (child, f))
                return true;

        return false;
    }

    // The first node component's node colour above c (saturated), else the
    // default.
    static juce::Colour getParentNodeColour (const juce::Component* c, juce::Colour defaultColour);

    // Drops the viewport's swap snapshot, rebuilds and zooms the enclosing
    // viewport to fit the graph: now (delay 0) or after the delay, through
    // a call that holds the graph and the viewport weakly and does nothing
    // when either is gone.
    void zoomToFitRoot (int delayMs = 0);

    // Unfolds every node and, after 400 ms, zooms to fit (weakly bound as
    // above).
    void resetZoom();

    // Creates or deletes the periodic repainter after the network's
    // profiling switch.
    void updatePeriodicRepainter();
    bool hasPeriodicRepainter() const noexcept { return periodicRepainter != nullptr; }

    static constexpr int rootChangeDelayMs = 350;
    static constexpr int resetZoomDelayMs = 400;
    static constexpr int topStripHeight = 60;

    DspNetwork* getNetwork() const noexcept { return network.get(); }
    juce::UndoManager& getRootUndoManager() noexcept { return rootUndoManager; }
    vantor::LambdaBroadcaster<NodeBase*>& getRootBroadcaster() noexcept { return rootBroadcaster; }
    const juce::OwnedArray<BreadcrumbButton>& getBreadcrumbs() const noexcept { return breadcrumbs; }
    RootUndoButtons& getRootUndoButtons() noexcept { return *rootUndoButtons; }
    DragOverlay& getDragOverlay() noexcept { return dragOverlay; }
    juce::Component* getRootComponent() const noexcept { return root.get(); }
    juce::ValueTree getDataReference() const { return dataReference; }

    void setShowCables (bool shouldShow) { showCables = shouldShow; repaint(); }
    bool isShowingCables() const noexcept { return showCables; }
    void setProbeSelectionEnabled (bool shouldBeEnabled) { probeSelectionEnabled = shouldBeEnabled; repaint(); }
    void setParameterPopupShown (bool shown) noexcept { parameterPopupShown = shown; }
    bool isParameterPopupShown() const noexcept { return parameterPopupShown; }

    // Cables (DspNetworkGraphCables.cpp)
    void paintOverChildren (juce::Graphics& g) override;

    static void paintBlockSizeLabel (juce::Graphics& g, juce::Point<float> position, juce::Colour colour,
                                     float alpha, NodeBase* source, NodeBase* target);

    // Every cable goes through here (tests record the calls); it draws
    // with GlobalVantorLookAndFeel::paintCable and returns its midpoint.
    juce::Point<float> drawCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                  juce::Colour colour, float alpha, juce::Colour holeColour,
                                  bool returnMidPoint, bool hanging, juce::Point<float> velocity);

    // One cable as drawCable receives it.
    struct CableCall
    {
        juce::Rectangle<float> start, end;
        juce::Colour colour;
        float alpha = 1.0f;
        juce::Colour holeColour;
        bool returnMidPoint = false, hanging = true;
        juce::Point<float> velocity;
    };

    // Sees, before they are drawn, every cable and every filled mark (the
    // dots of automated knobs without a cable, the red tint of the source
    // under such a dot) that the graph paints. Tests.
    struct PaintRecorder
    {
        virtual ~PaintRecorder() = default;
        virtual void cablePainted (const CableCall& cable) = 0;
        virtual void markPainted (juce::Rectangle<float> /*area*/, juce::Colour /*colour*/) {}
    };

    // Null: none. The recorder must outlive the graph or be reset first.
    void setPaintRecorder (PaintRecorder* recorder) noexcept { paintRecorder = recorder; }

    // "1 sample", else the number and " samples".
    static juce::String getBlockSizeText (int blockSize);

    // The modulation drag handles fade the overlay in and out.
    void setDragOverlayEnabled (bool shouldBeEnabled) override;

    // The drags that this graph runs (drag-and-drop images get a cable
    // from their source component). The end of a drag whose source is a
    // modulation drag handle, or is gone, turns the drag overlay off.
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details) override;

    juce::Point<float> getLastDragPosition() const noexcept { return lastDragPosition; }

    // The main mouse as the cables read it: the component that takes its
    // events (null outside the graph), its position in graph coordinates,
    // whether a button is down and whether it is a touch. The default reads
    // the desktop's main mouse source; tests give their own.
    struct MouseState
    {
        juce::Component* underMouse = nullptr;
        juce::Point<float> position;
        bool buttonDown = false;
        bool isTouch = false;
    };

    virtual MouseState getMouseState() const;

private:
    void zoomToFitRootNow();
    void zoomToFitAllNow();
    void installListeners();

    std::unique_ptr<RootUndoButtons> rootUndoButtons;
    juce::UndoManager rootUndoManager { 30000, 30 };
    NodeBase::WeakPtr currentRootNode;
    vantor::LambdaBroadcaster<NodeBase*> rootBroadcaster;
    juce::OwnedArray<BreadcrumbButton> breadcrumbs;

    // Cables (DspNetworkGraphCables.cpp)
    bool showCables = true;
    bool probeSelectionEnabled = false;

    DragOverlay dragOverlay { *this };
    juce::ValueTree dataReference;
    bool copyDraggedNode = false;
    bool parameterPopupShown = false;

    // Cables (DspNetworkGraphCables.cpp)
    juce::Point<float> lastDragPosition;

    // One paint's collected components and hover state.
    struct CablePainter;

    void paintSubRootHeader (juce::Graphics& g);
    void fillMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

    PaintRecorder* paintRecorder = nullptr;
    juce::Array<juce::WeakReference<juce::Component>> currentDrags;

    vantor::valuetree::RecursivePropertyListener bypassListener;
    vantor::valuetree::RecursivePropertyListener lockListener;
    vantor::valuetree::RecursiveTypedChildListener nodeListener;
    vantor::valuetree::RecursivePropertyListener foldListener;
    vantor::valuetree::RecursiveTypedChildListener parameterListener;
    std::unique_ptr<juce::Component> root;
    std::unique_ptr<PeriodicRepainter> periodicRepainter;
    juce::WeakReference<NodeDropTarget> currentDropTarget;
    std::unique_ptr<juce::Component> currentlyDraggedComponent;
    DspNetwork::Ptr network;

    // Tree reports made while the listeners are set up are not changes
    // (read by the synchronous listeners on the thread that edits the tree).
    std::atomic<bool> installingListeners { false };

    // Whether setRootNode last showed a sub-root: when that node goes, the
    // graph falls back to the network root and undoes what showing it did.
    bool subRootShown = false;

    // The viewport whose swap snapshot this graph started and has not
    // dropped yet (a pending zoom): a graph deleted before its zoom drops
    // it, so that the viewport shows its content again.
    juce::WeakReference<vantor::ZoomableViewport> snapshotViewport;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetworkGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspNetworkGraph)
};

} // namespace nodalis
