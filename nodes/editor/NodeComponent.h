#pragma once

// NodeComponent: how the graph view shows one node: a 24-pixel header
// (Header: power, parameter, close and freeze buttons, the title with
// " [poly]" and the load share, the clone and MIDI icons), the 24-pixel
// embedded-network bar below it when the node runs a network of its own
// (EmbeddedNetworkBar), and a body that subclasses fill (the parameter
// knobs of DefaultParameterNodeComponent, SpecialNodeComponents.h). The
// node's createComponent builds it; the graph view owns and places it. The
// component holds a counted reference to its node, so a node removed from
// the network (the close button) keeps its component working until the
// view rebuilds.
//
// Outline (getOutlineColour), first that applies: the network's root node
// gives its module's colour, a recorded node error opaque red, a node
// colour with alpha its colour, else 0x88444444 while the header drags and
// 0xFF555555 otherwise. Over the children: the frozen root's cover, the
// selection frame (0xFF90FFB1), the copy-drag icon and a node error (a
// tinted body with the error's markdown).
//
// Size rule (getParameterLayoutBounds): n parameters, the extra display's
// area (extraW x extraH), a 24-pixel head (48 with an embedded network):
// no parameters: (extraW + 20 or 276) x (head + 20 + extraH); seven: four
// per row; otherwise 5, 4, 3 or 2 per row for multiples of those, 1 for a
// single parameter, else 5; width max(perRow x 100, extraW) + 20, height
// head + extraH + rows x 76 + 10.
//
// Header: a press and drag of 26 pixels or more (never on the displayed
// root) hands the component to the graph view as the dragged one; a click
// selects; a double click on the power corner removes the bypass
// connection, elsewhere toggles "Folded" (undoable). A soft-bypass
// container's header takes drags of modulation sources (none that is, or
// whose grandparent is, the dynamic cable editor, which carries the
// component property "dynamicCableEditor"): dropped on the power-button corner they connect to
// "Bypassed". F2 (without shift,
// control or alt) opens the rename editor over the header; return, escape
// and focus loss post the commit, which carries the typed text and the
// node's tree and sets "Name" through the network's undo manager whatever
// happened meanwhile; the editor, header and view are reached through weak
// references and skipped when gone, so no typed name is lost and nothing
// deleted is touched. A header deleted while its editor holds a changed
// name posts the commit too.
//
// Threads: the message thread. The load share reads the node's CPU field,
// written by the audio thread, without a lock. A "NodeColour" set on
// another thread (a script's node.set) reaches the header's colour on the
// message thread.

#include "nodes/editor/NodeComponentFactory.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkSelection.h"
#include "scripting/engine/debug/ApiProviderBase.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace nodalis
{

class NetworkGraphBase;

class NodeComponent : public juce::Component,
                      public DspNetwork::SelectionListener,
                      public vantor::ComponentWithDocumentation
{
public:
    static constexpr int headerHeight = 24;
    static constexpr int embeddedBarHeight = 24;
    static constexpr int containerParameterHeight = 106;
    static constexpr int dragThreshold = 26;

    class Header;
    class EmbeddedNetworkBar;

    explicit NodeComponent (NodeBase* node);
    ~NodeComponent() override;

    //==========================================================================
    virtual void fillContextMenu (juce::PopupMenu& menu);

    // The context menu's items that act: "Export as snippet" puts the
    // node's snippet ("Nodalis" and the Base64 text of the compressed node
    // tree, what the "Create Node" popup reads) on the clipboard; "Edit
    // Properties" opens the node's property panel (without "ID",
    // "FactoryPath" and "Bypassed") as the enclosing viewport's modal
    // window. Every other item has no effect.
    static constexpr int exportAsSnippetItem = 3;
    static constexpr int editPropertiesItem = 6;

    virtual void handlePopupMenuResult (int result);

    virtual juce::Colour getOutlineColour() const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void selectionChanged (const juce::Array<NodeBase::WeakPtr>& selectedNodes) override;

    //==========================================================================
    // "nodalis/list/" + the "FactoryPath" with "/" for "." + "/".
    juce::String getDocumentationLink() const;
    vantor::MarkdownLink getLink() const override;

    // The node colour when it has alpha, else opaque white (the cables).
    juce::Colour getHeaderColour() const;

    // The root the enclosing view shows (without a view: the network's
    // root node).
    bool isRoot() const;

    // Whether the view drags this component with alt held.
    bool isBeingCopyDragged() const;

    // The node's rectangle in the graph from its parameters and extra
    // display (see the header comment).
    static juce::Rectangle<int> getParameterLayoutBounds (const NodeBase& node, juce::Point<int> topLeft);

    // The text of the node's current error (empty when none).
    juce::String getErrorText() const;

    NodeBase* getNode() const noexcept { return node.get(); }
    Header& getHeader() noexcept { return *header; }
    juce::Component* getExtraComponent() const noexcept { return extraComponent.get(); }
    bool isSelected() const noexcept { return selected; }

    NetworkGraphBase* getGraph() const;

    // The colour of the module that owns the node's network (transparent
    // black without one).
    static juce::Colour getModuleColour (const NodeBase& node);

protected:
    bool selected = false;
    juce::ValueTree dataReference;
    NodeBase::Ptr node;
    std::unique_ptr<Header> header;
    std::unique_ptr<juce::Component> extraComponent;
    vantor::valuetree::PropertyListener nodeListener;

private:
    juce::WeakReference<DspNetwork> network;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeComponent)
    JUCE_DECLARE_NON_COPYABLE (NodeComponent)
};

class NodeComponent::Header : public juce::Component,
                              public juce::Button::Listener,
                              public juce::SettableTooltipClient,
                              public juce::DragAndDropTarget
{
public:
    explicit Header (NodeComponent& parent);
    ~Header() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    bool keyPressed (const juce::KeyPress& key) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // Shows or hides the rename editor (nothing when it already matches).
    void setShowRenameLabel (bool show);
    juce::TextEditor* getRenameEditor() const noexcept { return renameEditor.get(); }

    // The title text: the name, " [poly]", the load share while profiling.
    juce::String getTitle() const;

    // The converted "NodeColour" (transparent black: none).
    juce::Colour getColour() const noexcept { return colour; }

    bool isDraggingNode() const noexcept { return isDragging; }
    bool isHoveringOverBypassArea() const noexcept { return isHoveringOverBypass; }

    vantor::VantorShapeButton& getPowerButton() noexcept { return powerButton; }
    vantor::VantorShapeButton& getCloseButton() noexcept { return closeButton; }
    vantor::VantorShapeButton& getParameterButton() noexcept { return parameterButton; }
    vantor::VantorShapeButton& getFreezeButton() noexcept { return freezeButton; }

    // The posted rename commit: "Name" of the tree becomes the text through
    // the network's undo manager (none when undo is off or the network is
    // gone); then the editor goes, the header repaints and the view lays
    // its nodes out again, each only while it lives.
    static void commitRename (juce::ValueTree nodeTree, juce::WeakReference<DspNetwork> network, juce::String text,
                              juce::Component::SafePointer<Header> header,
                              juce::Component::SafePointer<juce::TextEditor> editor);

    // The colour the header shows for the node's "NodeColour".
    static juce::Colour nodeColourOf (NodeBase& n);

private:
    void updateHover (const SourceDetails& details);
    void postRenameCommit();
    void updateColour();

    // A script sets "NodeColour" on its own thread: the header takes the
    // colour on the message thread.
    struct ColourUpdater : public juce::AsyncUpdater
    {
        explicit ColourUpdater (Header& h) : header (h) {}
        ~ColourUpdater() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { header.updateColour(); }
        Header& header;
    };

    // Gives the rename editor the keyboard focus a moment after it shows
    // (owned here, so nothing is left pending once the header goes).
    struct RenameFocusTimer : public juce::Timer
    {
        explicit RenameFocusTimer (Header& h) : header (h) {}
        ~RenameFocusTimer() override { stopTimer(); }
        void timerCallback() override;
        Header& header;
    };

    std::unique_ptr<juce::TextEditor> renameEditor;
    RenameFocusTimer renameFocusTimer { *this };
    NodeComponent& parent;
    NodeComponentFactory pathFactory;
    juce::Colour colour;
    ColourUpdater colourUpdater { *this }; // outlives colourListener, which triggers it
    vantor::valuetree::RecursiveTypedChildListener connectionListener;
    vantor::valuetree::PropertyListener bypassListener, parameterListener, colourListener;
    vantor::VantorShapeButton powerButton, closeButton, parameterButton, freezeButton;
    bool isDragging = false;
    juce::ComponentDragger dragger;
    bool isHoveringOverBypass = false;
    bool renameCommitPosted = false;

    JUCE_DECLARE_NON_COPYABLE (Header)
};

class NodeComponent::EmbeddedNetworkBar : public juce::Component,
                                          public juce::Button::Listener
{
public:
    struct Factory : public vantor::PathFactory
    {
        juce::Path createPath (const juce::String& name) const override;
    };

    explicit EmbeddedNetworkBar (NodeBase* node);
    ~EmbeddedNetworkBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    vantor::VantorShapeButton& getGotoButton() noexcept { return gotoButton; }
    vantor::VantorShapeButton& getFreezeButton() noexcept { return freezeButton; }
    vantor::VantorShapeButton& getWarningButton() noexcept { return warningButton; }

    // How the graph view of an embedded network is made: installed by the
    // graph view; the goto button does nothing while it is empty.
    static std::function<std::unique_ptr<juce::Component> (DspNetwork*)>& getGraphFactory();

private:
    void updateFreezeState (bool frozen);

    Factory factory;
    vantor::VantorShapeButton gotoButton, freezeButton, warningButton;
    vantor::valuetree::PropertyListener frozenListener;
    NodeBase::WeakPtr node;
    juce::WeakReference<DspNetwork> embeddedNetwork;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedNetworkBar)
};

// Whether the network has a compiled counterpart, uses it, and whether it
// matches the interpreted network (the project library keeps no hash of
// the network it was compiled from, so a loaded counterpart counts as
// matching).
bool canBeFrozen (DspNetwork* network);
bool isFrozen (DspNetwork* network);
bool hashMatches (DspNetwork* network);

} // namespace nodalis
