/*
 * Draws and drives the box that stands for one node in a network's graph view: a body that paints
 * outlines, errors and the frozen cover, and a header with buttons, title, rename editor and drag
 * handling. Most state lives in the node's ValueTree: clicks and renames write properties there,
 * and listeners on the tree bring button states and colours back to the screen. The header reads
 * node and tree through its parent, so both must be set before it is built and stay set until it
 * is destroyed. Dragging goes through the nearest NetworkGraphBase above and does nothing without
 * one.
 */
#include "nodes/editor/NodeComponent.h"

#include "core/tree/Processor.h"
#include "docs/display/MarkdownRenderer.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "nodes/containers/SerialContainers.h"
#include "nodes/editor/NetworkGraphBase.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/project/ProjectNodeHolder.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "nodes/editor/properties/PropertyEditor.h"
#include "platform/dialogs/DialogSeam.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace nodalis
{

namespace
{

namespace pids = PropertyIds;

const juce::Identifier nodeTypeId ("Node"), connectionTypeId ("Connection");

// Clamps the size and leaves the corner where it is, so a layout sum that drops below zero gives
// an empty rectangle: a slot 4 pixels wide less 6 pixels of margin becomes width 0, not -2.
juce::Rectangle<int> nonNegative (juce::Rectangle<int> r)
{
    return { r.getX(), r.getY(), juce::jmax (0, r.getWidth()), juce::jmax (0, r.getHeight()) };
}

juce::Font titleFont() { return juce::Font (14.0f, juce::Font::bold); }

// Whether MIDI reaches the node: a MIDI chain above it or a polyphonic
// network, and no container above it that blocks MIDI.
bool midiReaches (const NodeBase& n)
{
    bool reaches = n.getRootNetwork() != nullptr && n.getRootNetwork()->isPolyphonic();

    // The walk starts at the parent, so the node's own path is not looked at. It goes on past a
    // midichain up to the top: a chain that itself sits inside a no_midi container still ends in
    // false.
    for (auto* p = n.getParentNode(); p != nullptr; p = p->getParentNode())
    {
        const auto path = p->getValueTree()[pids::FactoryPath].toString();

        if (path.contains ("no_midi"))
            return false;

        if (path.contains ("midichain"))
            reaches = true;
    }

    return reaches;
}

juce::Path midiIcon()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    // Even-odd filling turns the small circles added below into holes in the large one. With
    // non-zero winding the icon would fill as a plain disc.
    p.setUsingNonZeroWinding (false);

    for (int i = 0; i < 5; ++i)
    {
        // The angle runs from 1.25 pi at i = 0 to 1.75 pi at i = 4. Its sine is negative all the
        // way, and subtracting it moves the centres down, so the dots follow the lower arc: i = 2
        // lands at (0.5, 0.8).
        const auto a = juce::MathConstants<float>::pi * (0.75f + 0.125f * (float) i) + juce::MathConstants<float>::halfPi;
        const auto cx = 0.5f + 0.3f * std::cos (a), cy = 0.5f - 0.3f * std::sin (a);
        p.addEllipse (cx - 0.07f, cy - 0.07f, 0.14f, 0.14f);
    }

    return p;
}

// Takes the path by value because the scaling changes it in place. The fill uses the colour
// already set in g, so callers set it first.
void fitAndFill (juce::Graphics& g, juce::Path p, juce::Rectangle<float> area)
{
    vantor::PathHelpers::scalePathIntoArea (p, area);
    g.fillPath (p);
}

} // namespace

//==============================================================================
bool canBeFrozen (DspNetwork* network)
{
    return network != nullptr && network->getProjectNodeHolder().isActive();
}

// True while the frozen node is in use, whereas canBeFrozen tells whether the project holder is
// active at all. A null network gives false in both.
bool isFrozen (DspNetwork* network)
{
    return network != nullptr && network->isFrozenNodeActive();
}

bool hashMatches (DspNetwork* network)
{
    return canBeFrozen (network);
}

//==============================================================================
NodeComponent::NodeComponent (NodeBase* n)
    : dataReference (n->getValueTree()), node (n), network (n->getRootNetwork())
{
    // The header's constructor reads node and dataReference through this component, so it is built
    // here in the body, after the initialiser list has set them.
    header = std::make_unique<Header> (*this);

    if (n->getEmbeddedNetwork() != nullptr)
    {
        extraComponent = std::make_unique<EmbeddedNetworkBar> (n);
        addAndMakeVisible (*extraComponent);
    }

    if (auto* net = network.get())
        net->getSelectionUpdater().addListener (this);

    setName (dataReference[pids::ID].toString());
    addAndMakeVisible (*header);

    // Watches ID and NodeColour. A rename from the header writes Name, which does not arrive here,
    // so commitRename repaints the header itself.
    nodeListener.setCallback (dataReference, { pids::ID, pids::NodeColour }, vantor::valuetree::NotificationMode::Asynchronous,
                              [this] (const juce::Identifier& id, const juce::var&)
                              {
                                  if (id == pids::NodeColour)
                                      NetworkGraphBase::repaintGraphOf (this);
                                  else
                                      setName (dataReference[pids::ID].toString());

                                  repaint();
                              });
}

NodeComponent::~NodeComponent()
{
    // The network is held weakly and may have gone before this component, so it is checked before
    // the listener is removed.
    if (auto* net = network.get())
        net->getSelectionUpdater().removeListener (this);

    extraComponent.reset();
    // Must happen while node is still set: with a rename open, the header's destructor compares
    // the typed text with the node's name.
    header.reset();
    node = nullptr;
}

NetworkGraphBase* NodeComponent::getGraph() const { return NetworkGraphBase::findFor (this); }

// Goes from the network to its holder to the holder's owner. If a link is null or the owner is not
// a Processor, the result is transparent.
juce::Colour NodeComponent::getModuleColour (const NodeBase& n)
{
    if (auto* net = n.getRootNetwork())
        if (auto* holder = net->getParentHolder())
            if (auto* owner = dynamic_cast<vantor::Processor*> (holder->getNetworkOwner()))
                return owner->getColour();

    return juce::Colours::transparentBlack;
}

juce::String NodeComponent::getErrorText() const
{
    if (auto* net = network.get())
        return net->getErrorList().getErrorMessageForNode (node.get());

    return {};
}

void NodeComponent::fillContextMenu (juce::PopupMenu& menu)
{
    menu.addItem (3, "Export as snippet");
    menu.addItem (4, "Export as template");
    menu.addItem (6, "Edit Properties");
    menu.addSectionHeader ("Wrap into container");
    menu.addItem (11, "Chain");
    menu.addItem (12, "Split");
    menu.addItem (13, "Multi");
    menu.addItem (14, "Frame");
    menu.addItem (20, "Oversample(4x)");
    menu.addSectionHeader ("Surround with nodes");
    menu.addItem (21, "send / receive");
    menu.addItem (22, "ms_encode / ms_decode");
}

// The first match wins: the network's root takes its module's colour even when it has an error,
// then come error red, the node's own colour and the greys. A node colour with alpha 0 counts as
// not set. The header fills its background with this colour too, so the order decides both.
juce::Colour NodeComponent::getOutlineColour() const
{
    if (auto* net = network.get(); net != nullptr && net->getRootNode() == node.get())
        return getModuleColour (*node);

    if (getErrorText().isNotEmpty())
        return juce::Colour (0xFFFF0000);

    if (header->getColour().getAlpha() != 0)
        return header->getColour();

    return header->isDraggingNode() ? juce::Colour (0x88444444) : juce::Colour (0xFF555555);
}

juce::Colour NodeComponent::getHeaderColour() const
{
    return header->getColour().getAlpha() != 0 ? header->getColour() : juce::Colours::white;
}

// Root here means the node the view shows as its root, which can lie below the network's own root.
// The network's root is the fallback when the view names none or when there is no view above. The
// header hides its power and close buttons and refuses drags on the strength of this.
bool NodeComponent::isRoot() const
{
    auto* net = network.get();

    if (auto* graph = getGraph())
    {
        auto* root = graph->getCurrentRootNode();

        if (root == nullptr && net != nullptr)
            root = net->getRootNode();

        return root == node.get();
    }

    return net != nullptr && net->getRootNode() == node.get();
}

bool NodeComponent::isBeingCopyDragged() const
{
    if (auto* graph = getGraph())
        return graph->getCurrentlyDraggedComponent() == this && graph->isCopyDragging();

    return false;
}

// Turns the dots of the factory path into slashes: container.chain gives
// nodalis/list/container/chain/. Without a node the link is empty.
juce::String NodeComponent::getDocumentationLink() const
{
    if (node == nullptr)
        return {};

    return "nodalis/list/" + dataReference[pids::FactoryPath].toString().replaceCharacter ('.', '/') + "/";
}

vantor::MarkdownLink NodeComponent::getLink() const
{
    return vantor::MarkdownLink::fromTextWithoutRoot (getDocumentationLink());
}

// Works out the size from the node alone, so no component has to exist yet. The head grows by the
// bar's height under the same condition on which the constructor creates the bar; the two must
// stay in step or the bar would cover the content.
juce::Rectangle<int> NodeComponent::getParameterLayoutBounds (const NodeBase& n, juce::Point<int> topLeft)
{
    const auto numParameters = n.getNumParameters();
    const auto extra = n.getExtraComponentArea();
    const auto extraW = extra.getWidth(), extraH = extra.getHeight();
    const auto head = n.getEmbeddedNetwork() != nullptr ? headerHeight + embeddedBarHeight : headerHeight;

    int width = 0, height = 0;

    if (numParameters == 0)
    {
        width = extraW > 0 ? extraW + 20 : 276;
        height = head + 20 + extraH;
    }
    else
    {
        // Picks a row length that fills the rows evenly where it can, trying 5, 4, 3 and 2 in that
        // order: 6 parameters give 3 per row, 8 give 4. A count that none of them divides, such as
        // 11, keeps 5 and leaves the last row short.
        int perRow = 5;

        // Seven has no even split among these lengths, so it is set to rows of 4 and 3 rather than
        // 5 and 2.
        if (numParameters == 7)
            perRow = 4;
        else if (numParameters % 5 == 0)
            perRow = 5;
        else if (numParameters % 4 == 0)
            perRow = 4;
        else if (numParameters % 3 == 0)
            perRow = 3;
        else if (numParameters % 2 == 0)
            perRow = 2;
        else if (numParameters == 1)
            perRow = 1;

        // Integer division rounded up. For 7 parameters at 4 per row, (7 + 3) / 4 gives 2 rows, so
        // the width is at least 4 * 100 + 20 = 420 and the rows add 2 * 76 = 152 to the height.
        const auto rows = (numParameters + perRow - 1) / perRow;
        width = juce::jmax (juce::jmin (numParameters, perRow) * 100, extraW) + 20;
        height = head + extraH + rows * 76 + 10;
    }

    return nonNegative ({ topLeft.x, topLeft.y, width, height });
}

// The header takes its height first and the bar gets what is left. In a component no taller than
// the header the bar ends up with height 0, not a negative one.
void NodeComponent::resized()
{
    const auto hh = juce::jmin (getHeight(), headerHeight);
    header->setBounds (0, 0, getWidth(), hh);

    if (extraComponent != nullptr)
        extraComponent->setBounds (0, hh, getWidth(), juce::jmin (getHeight() - hh, embeddedBarHeight));
}

void NodeComponent::handlePopupMenuResult (int result)
{
    // The node is held weakly, so it may have gone by the time a menu result arrives; the result
    // is then ignored.
    auto* n = node.get();

    if (n == nullptr)
        return;

    if (result == exportAsSnippetItem)
    {
        vantor::platform::DialogSeam::copyTextToClipboard (
            juce::String ("Nodalis") + vantor::ValueTreeConverters::convertValueTreeToBase64 (n->getValueTree()));
        return;
    }

    if (result == editPropertiesItem)
    {
        auto* viewport = findParentComponentOfClass<vantor::ZoomableViewport>();

        if (viewport == nullptr)
            return;

        auto editor = std::make_unique<PropertyEditor> (
            n, false, n->getValueTree(),
            juce::Array<juce::Identifier> { PropertyIds::ID, PropertyIds::FactoryPath, PropertyIds::Bypassed });
        editor->setName ("Edit Properties");
        // The window takes ownership of the editor. The anchor area is converted to the viewport's
        // coordinates, since this component's own bounds are relative to a different parent.
        viewport->setCurrentModalWindow (std::move (editor), viewport->getLocalArea (this, getLocalBounds()));
    }
}

bool NodeComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Plain F2 opens the rename editor; with shift, ctrl or alt held the key is left alone.
    // Returning false lets JUCE offer the key to the components above.
    if (key.getKeyCode() == juce::KeyPress::F2Key && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        header->setShowRenameLabel (true);
        return true;
    }

    return false;
}

void NodeComponent::selectionChanged (const juce::Array<NodeBase::WeakPtr>& selectedNodes)
{
    bool nowSelected = false;

    for (const auto& n : selectedNodes)
        nowSelected = nowSelected || n.get() == node.get();

    // Repaints when this node's own state flips, so a selection change elsewhere costs nothing
    // here. The outline itself is drawn from the network's selection in paintOverChildren.
    if (nowSelected != selected)
    {
        selected = nowSelected;
        repaint();
    }
}

void NodeComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto hh = juce::jmin (h, headerHeight);

    g.fillAll (juce::Colour (0xFF353535));

    // Skipped when there is no body below the header, where the gradient would have no length. The
    // shadow fades out within 15 pixels, or sooner in a shorter body; beyond its end the fill is
    // transparent, so filling the whole body is harmless.
    if (h > hh)
    {
        const auto shadowEnd = (float) hh + (float) juce::jmin (15, h - hh);
        // The cast to uint8 selects the withAlpha overload that counts from 0 to 255 (here 38);
        // the float overload expects 0 to 1.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (0.15 * 255.0)), 0.0f,
                                                 (float) hh, juce::Colours::transparentBlack, 0.0f, shadowEnd, false));
        g.fillRect (0, hh, w, h - hh);
    }

    g.setColour (getOutlineColour());
    g.drawRect (0, 0, w, h, 1);

    g.setColour (juce::Colour (0x69181818));
    g.drawRect (nonNegative ({ 2, hh + 1, w - 4, h - hh - 3 }), 1);
}

// Paints in layers over the children, later ones on top: the frozen cover, the selection outline,
// the copy-drag icon, then the error. The error comes last, so its message stays readable over the
// others.
void NodeComponent::paintOverChildren (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto hh = juce::jmin (h, headerHeight);
    auto* net = network.get();

    if (isRoot() && isFrozen (net))
    {
        auto top = hh;

        // While the parameter button is shown and on, the cover starts lower by the height of the
        // parameter area and leaves that area visible.
        if (header->getParameterButton().isVisible() && header->getParameterButton().getToggleState())
            top += containerParameterHeight;

        const auto area = nonNegative ({ 1, top, w - 2, h - top - 1 });
        const auto matches = hashMatches (net);
        g.setColour (juce::Colour (matches ? 0xEE171717 : 0xEE221111));
        g.fillRect (area);

        if (! matches)
        {
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (14.0f));
            g.drawText ("The compiled node doesn't match the interpreted network. Recompile this node in order to ensure consistent behaviour",
                        area, juce::Justification::centred, true);
        }

        // The icon is a centred square limited by the area and by 200 pixels. In an area of 300 by
        // 120 it is 120 wide, and the caption below, 24 high, starts 120 - 24 + 40 = 136 pixels
        // under the icon's top, which is 16 below its lower edge.
        const auto d = juce::jmin (area.getHeight(), juce::jmin (area.getWidth(), 200));
        const auto icon = juce::Rectangle<int> (d, d).withCentre (area.getCentre());
        auto p = NodeComponentFactory::getOutline ("freeze");
        vantor::PathHelpers::scalePathIntoArea (p, icon.toFloat());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
        g.strokePath (p, juce::PathStrokeType (4.0f));
        g.fillPath (p);

        const auto textHeight = juce::jmin (d, 24);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.setFont (titleFont());
        g.drawText ("Using the project DLL node", icon.getX(), icon.getY() + d - textHeight + 40, d, textHeight,
                    juce::Justification::centred);
    }

    if (net != nullptr && net->getSelection().isSelected (NodeBase::WeakPtr (node.get())))
    {
        // Dividing by the physical scale keeps the line one device pixel thick: at scale 2 it is
        // 0.5 units wide. The lower limit of 0.01 prevents a division by zero.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        g.setColour (juce::Colour (0xFF90FFB1));
        g.drawRect (getLocalBounds().toFloat(), 1.0f / juce::jmax (0.01f, scale));
    }

    if (isBeingCopyDragged())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
        fitAndFill (g, NodeComponentFactory::getOutline ("clipboard"),
                    juce::Rectangle<float> (32.0f, 32.0f).withCentre (getLocalBounds().toFloat().getCentre()));
    }

    const auto error = getErrorText();

    if (error.isNotEmpty())
    {
        g.setColour (juce::Colour (0xAA683333));
        g.drawRect (nonNegative ({ 1, 1, w - 2, h - 2 }), 1);
        g.fillRect (nonNegative ({ 1, hh + 1, w - 2, h - hh - 2 }));

        vantor::MarkdownRenderer r (error);
        auto style = r.getStyleData();
        style.fontSize = 13.0f;
        r.setStyleData (style);
        r.parse();
        r.getHeightForWidth ((float) juce::jmax (0, w - 20));
        r.draw (g, juce::Rectangle<int> (20, hh + 20, juce::jmax (w - 40, 0), juce::jmax (h - hh - 40, 0)).toFloat());
    }
}

//==============================================================================
NodeComponent::Header::Header (NodeComponent& p)
    : parent (p),
      powerButton ("on", this, pathFactory),
      closeButton ("close", this, pathFactory),
      parameterButton ("parameter", this, pathFactory),
      freezeButton ("freeze", this, pathFactory)
{
    auto* n = parent.node.get();
    auto tree = parent.dataReference;
    const auto name = tree[pids::Name].toString(), id = tree[pids::ID].toString();
    auto tooltip = name;

    // The ID is added where it differs from the name, so a node with equal ones does not show the
    // same word twice.
    if (id != name)
        tooltip << ", ID: " << id;

    tooltip << ", Type: " << tree[pids::FactoryPath].toString();
    setTooltip (tooltip);
    setWantsKeyboardFocus (true);

    powerButton.setToggleModeWithColourChange();
    bypassListener.setCallback (tree, { pids::Bypassed }, vantor::valuetree::NotificationMode::Asynchronous,
                                [this] (const juce::Identifier&, const juce::var& v)
                                {
                                    // The button means on while the property means bypassed, so
                                    // the value is inverted here and again in buttonClicked:
                                    // Bypassed true shows the button off.
                                    powerButton.setToggleStateAndUpdateIcon (! (bool) v);
                                    repaint();
                                });
    powerButton.setToggleStateAndUpdateIcon (! n->isBypassed(), true);

    colourListener.setCallback (tree, { pids::NodeColour }, vantor::valuetree::NotificationMode::Synchronous,
                                [this] (const juce::Identifier&, const juce::var&)
                                {
                                    // The listener is synchronous, so this runs on whichever
                                    // thread set the colour. Components may be touched on the
                                    // message thread alone, so other threads just trigger the
                                    // asynchronous updater.
                                    if (juce::MessageManager::existsAndIsCurrentThread())
                                        updateColour();
                                    else
                                        colourUpdater.triggerAsyncUpdate();
                                });

    // The parameter button belongs to containers that are not locked. For other nodes the
    // dynamic_cast gives null, or isLocked() rules it out, and no ShowParameters listener is set
    // up.
    auto* container = dynamic_cast<NodeContainer*> (n);
    const auto showParameterButton = container != nullptr && ! container->isLocked();

    if (showParameterButton)
    {
        parameterButton.setToggleModeWithColourChange();
        parameterListener.setCallback (tree, { pids::ShowParameters }, vantor::valuetree::NotificationMode::Asynchronous,
                                       [this] (const juce::Identifier&, const juce::var& v)
                                       { parameterButton.setToggleStateAndUpdateIcon ((bool) v); });
    }

    auto* net = n->getRootNetwork();
    freezeButton.setToggleModeWithColourChange();
    freezeButton.setEnabled (canBeFrozen (net));
    freezeButton.setToggleStateAndUpdateIcon (isFrozen (net), true);

    if (! freezeButton.isEnabled())
        freezeButton.setAlpha (0.1f);

    if (net != nullptr)
    {
        connectionListener.setTypesToWatch ({ nodeTypeId, connectionTypeId, pids::Nodes, pids::Connections });
        connectionListener.setCallback (net->getValueTree(), vantor::valuetree::NotificationMode::Asynchronous,
                                        [this] (const juce::ValueTree&, bool)
                                        {
                                            // The size has not changed, but resized() also decides
                                            // which buttons show, and that depends on the node's
                                            // dynamic bypass source and on the root. Both can
                                            // change with the network's nodes and connections.
                                            resized();
                                            NetworkGraphBase::repaintGraphOf (this);
                                        });
    }

    for (auto* b : { &powerButton, &closeButton, &parameterButton, &freezeButton })
        addAndMakeVisible (*b);

    // Must follow the loop, because addAndMakeVisible has just made all four buttons visible.
    parameterButton.setVisible (showParameterButton);
}

NodeComponent::Header::~Header()
{
    // Deleted while renaming (a rebuild or the closing of the graph view
    // runs first): the typed name is committed all the same. The editor
    // gives its focus away only after renameEditor is null, so it posts
    // nothing itself.
    if (renameEditor != nullptr && ! renameCommitPosted && renameEditor->getText() != parent.node->getName())
        postRenameCommit();

    renameEditor.reset();
}

void NodeComponent::Header::updateColour()
{
    // An update still waiting is dropped, since this call reads the current colour anyway.
    colourUpdater.cancelPendingUpdate();
    colour = nodeColourOf (*parent.node);
    repaint();
}

juce::Colour NodeComponent::Header::nodeColourOf (NodeBase& n)
{
    return n.getColour();
}

juce::String NodeComponent::Header::getTitle() const
{
    auto* n = parent.node.get();
    auto title = n->getName();

    if (n->isPolyphonic())
        title << " [poly]";

    if (auto* net = n->getRootNetwork(); net != nullptr && net->isCpuProfilingEnabled())
        title << n->getCpuUsageText();

    return title;
}

void NodeComponent::Header::resized()
{
    // Hands out the width from the left: power slot, parameter slot, then the close slot with what
    // remains, each at most h wide. With w = 200 and h = 24 each slot is 24 and the close button
    // starts at 179. With w = 40 the slots are 24, 16 and 0, so the close button disappears first.
    const auto w = getWidth(), h = getHeight();
    const auto s = juce::jmin (w, h);
    const auto d = juce::jmin (h, w - s);
    const auto e = juce::jmin (w - s - d, h);

    powerButton.setBounds (nonNegative ({ 3, 3, s - 6, h - 6 }));
    parameterButton.setBounds (nonNegative ({ s + 3, 3, d - 6, h - 6 }));
    closeButton.setBounds (nonNegative ({ w - e + 3, 3, e - 6, h - 6 }));
    freezeButton.setBounds (closeButton.getBounds());
    freezeButton.setVisible (false);

    const auto root = parent.isRoot();
    // A node whose bypass is driven by a connection has no power button. Its bounds are still set
    // above, because painting and mouseDoubleClick use them while it is hidden.
    powerButton.setVisible (! root && parent.node->getDynamicBypassSource (false).isEmpty());
    closeButton.setVisible (! root);

    if (renameEditor != nullptr)
        renameEditor->setBounds (getLocalBounds());
}

void NodeComponent::Header::paint (juce::Graphics& g)
{
    auto* n = parent.node.get();
    const auto w = getWidth(), h = getHeight();

    g.fillAll (parent.getOutlineColour());
    g.setColour (juce::Colour (0x2B000000));
    g.fillRect (nonNegative ({ 1, 1, w - 2, h - 1 }));

    const auto title = getTitle();
    // Left and right count the pixels taken by buttons and icons. Each icon below is placed just
    // inside the current right edge and then adds h to it, so the clone and MIDI icons never
    // overlap.
    auto left = h + (parameterButton.isVisible() ? h : 0);
    auto right = h + (freezeButton.isVisible() ? h : 0);

    if (n->findParentCloneNode() != nullptr)
    {
        g.setColour (juce::Colours::white.withAlpha (n->isBypassed() ? 0.05f : 0.2f));
        fitAndFill (g, pathFactory.createPath ("clone"), juce::Rectangle<int> (w - right - h, 0, h, h).reduced (5).toFloat());
        right += h;
    }

    if (n->isProcessingEvents())
    {
        // The icon is bright when MIDI arrives at the node and dim when the node handles events
        // but none can reach it.
        g.setColour (juce::Colours::white.withAlpha (midiReaches (*n) ? 0.5f : 0.1f));
        fitAndFill (g, midiIcon(), juce::Rectangle<int> (w - right - h, 0, h, h).reduced (4).toFloat());
        right += h;
    }

    if (isHoveringOverBypass)
    {
        g.setColour (juce::Colour (0xFF90FFB1));
        g.drawRect (powerButton.getBounds().expanded (3), 1);
    }

    if (renameEditor == nullptr)
    {
        // The wider side is kept free on both sides so that the title stays centred in the header.
        // With w = 200, h = 24, a parameter button and one icon, left and right are both 48 and
        // the title gets 104 pixels.
        const auto margin = juce::jmax (left, right);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (n->isBypassed() ? 0x80 : 0xFF)));
        g.setFont (titleFont());
        g.drawText (title, nonNegative ({ margin, 0, w - 2 * margin, h }), juce::Justification::centred, true);
    }
}

void NodeComponent::Header::buttonClicked (juce::Button* b)
{
    auto* n = parent.node.get();
    auto* net = n->getRootNetwork();

    if (b == &powerButton)
    {
        n->setNodeProperty (pids::Bypassed, ! powerButton.getToggleState());
    }
    else if (b == &closeButton)
    {
        if (net != nullptr)
            net->deselect (n);

        // Local copies of the trees keep the shared data alive through the removal, whatever its
        // listeners do. The node is deselected before it leaves the tree. A tree without a parent
        // has nothing to be removed from.
        auto tree = parent.dataReference;
        auto parentTree = tree.getParent();

        if (parentTree.isValid())
            parentTree.removeChild (tree, net != nullptr ? net->getUndoManager() : nullptr);
    }
    else if (b == &freezeButton)
    {
        if (net != nullptr)
            net->setUseFrozenNode (freezeButton.getToggleState());

        // The frozen cover is painted by the parent, so repainting the header alone would not show
        // the change.
        parent.repaint();
    }
    else if (b == &parameterButton)
    {
        // Passing no undo manager keeps showing or hiding the parameters out of the undo history,
        // unlike folding, renaming and removing.
        parent.dataReference.setProperty (pids::ShowParameters, parameterButton.getToggleState(), nullptr);
    }
}

bool NodeComponent::Header::keyPressed (const juce::KeyPress& key)
{
    // The header is the part that takes keyboard focus, so keys arrive here and are handed to the
    // component, which knows the rename key.
    return parent.keyPressed (key);
}

void NodeComponent::Header::RenameFocusTimer::timerCallback()
{
    // Stopping first makes the timer fire once per start. In the meantime the editor may have been
    // closed or hidden, and JUCE expects a component to be showing when it grabs the focus.
    stopTimer();

    if (auto* editor = header.renameEditor.get(); editor != nullptr && editor->isShowing())
        editor->grabKeyboardFocus();
}

void NodeComponent::Header::setShowRenameLabel (bool show)
{
    // Nothing to do if the editor is already in the wanted state. A second F2 therefore keeps the
    // text typed so far instead of opening a fresh editor.
    if (show == (renameEditor != nullptr))
        return;

    if (show)
    {
        renameEditor = std::make_unique<juce::TextEditor>();
        // Cleared for each new editor; left set from the last rename, it would make
        // postRenameCommit ignore this one.
        renameCommitPosted = false;
        addAndMakeVisible (*renameEditor);
        renameEditor->setBounds (getLocalBounds());
        renameEditor->setJustification (juce::Justification::centred);
        renameEditor->setFont (juce::Font (14.0f));
        vantor::GlobalVantorLookAndFeel::setTextEditorColours (*renameEditor);
        renameEditor->setText (parent.node->getName(), juce::dontSendNotification);

        // Return, Escape and loss of focus all commit the text. One often follows another, and
        // renameCommitPosted lets the first one through.
        renameEditor->onReturnKey = [this] { postRenameCommit(); };
        renameEditor->onEscapeKey = [this] { postRenameCommit(); };
        renameEditor->onFocusLost = [this] { postRenameCommit(); };

        renameFocusTimer.startTimer (100);
    }
    else
    {
        renameFocusTimer.stopTimer();
        renameEditor.reset();
    }

    repaint();
}

// Posts the commit instead of doing it here, because this runs inside the editor's own callback
// and the commit deletes the editor. Everything needed is captured by value: the tree, the text,
// and weak or safe pointers that turn null if network, header or editor go first. That also lets
// the header's destructor call this.
void NodeComponent::Header::postRenameCommit()
{
    if (renameEditor == nullptr || renameCommitPosted)
        return;

    renameCommitPosted = true;

    auto tree = parent.dataReference;
    juce::WeakReference<DspNetwork> net (parent.node->getRootNetwork());
    const auto text = renameEditor->getText();
    juce::Component::SafePointer<Header> header (this);
    juce::Component::SafePointer<juce::TextEditor> editor (renameEditor.get());

    juce::MessageManager::callAsync ([tree, net, text, header, editor]
                                     { commitRename (tree, net, text, header, editor); });
}

// Static, so it can run after the header has gone: the name is then still written to the tree, and
// the steps on screen are skipped. Without a network the write goes through with no undo entry.
void NodeComponent::Header::commitRename (juce::ValueTree nodeTree, juce::WeakReference<DspNetwork> network,
                                          juce::String text, juce::Component::SafePointer<Header> header,
                                          juce::Component::SafePointer<juce::TextEditor> editor)
{
    auto* net = network.get();
    nodeTree.setProperty (pids::Name, text, net != nullptr ? net->getUndoManager() : nullptr);

    if (auto* h = header.getComponent())
    {
        // Closes the editor that posted this commit. If it has been replaced by a new one in the
        // meantime, the new one stays open.
        if (editor != nullptr && h->renameEditor.get() == editor.getComponent())
            h->renameEditor.reset();

        h->repaint();

        if (auto* graph = NetworkGraphBase::findFor (h))
            graph->resizeNodes();
    }
}

void NodeComponent::Header::mouseDown (const juce::MouseEvent& e)
{
    // A right click opens the property editor directly; 6 is the number fillContextMenu gives that
    // item.
    if (e.mods.isRightButtonDown())
        parent.handlePopupMenuResult (6);
}

void NodeComponent::Header::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    auto* graph = parent.getGraph();

    if (isDragging)
    {
        // Stops here if the view refused the drag or has since let go of the component; moving it
        // then would shift a node the view is not dragging.
        if (graph == nullptr || graph->getCurrentlyDraggedComponent() != &parent)
            return;

        dragger.dragComponent (&parent, e.getEventRelativeTo (&parent), nullptr);

        if (auto* pp = parent.getParentComponent())
        {
            pp->repaint();

            // The view still holds the alt state of the previous step, as updateDragging comes
            // after this. A difference means alt was just pressed or released.
            if (e.mods.isAltDown() != parent.isBeingCopyDragged())
                repaint();

            graph->updateDragging (e.getEventRelativeTo (pp).getPosition(), e.mods.isAltDown());
        }

        return;
    }

    if (! parent.isRoot() && juce::roundToInt (e.getDistanceFromDragStart()) >= dragThreshold)
    {
        // Set before the view answers, so a refused drag still counts as one: it is not offered
        // again at the next step, and the release does not select the node.
        isDragging = true;

        // The dragger starts after the view has taken the component, so the mouse offset is
        // measured against where the component sits by then.
        if (graph != nullptr && graph->setCurrentlyDraggedComponent (&parent))
            dragger.startDraggingComponent (&parent, e.getEventRelativeTo (&parent));
    }
}

void NodeComponent::Header::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (isDragging)
    {
        // Cleared before finishDragging, which destroys this header. No member may be touched
        // after that call, hence the immediate return.
        isDragging = false;

        // The view deletes the dragged component (this header's parent).
        if (auto* graph = parent.getGraph(); graph != nullptr && graph->getCurrentlyDraggedComponent() == &parent)
            graph->finishDragging (e.mods.isAltDown());

        return;
    }

    auto* n = parent.node.get();

    // A release without a drag counts as a click and selects the node; the modifiers are passed on
    // for the selection to interpret.
    if (auto* net = n->getRootNetwork())
        net->addToSelection (n, e.mods);
}

void NodeComponent::Header::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* n = parent.node.get();

    // While a connection drives the bypass, the power button is hidden and the double click lands
    // on the header instead. An empty var is passed in place of a source to undo the connection.
    if (powerButton.getBounds().expanded (2).contains (e.getPosition()))
    {
        n->connectToBypass (juce::var());
        NetworkGraphBase::repaintGraphOf (this);
        return;
    }

    auto* net = n->getRootNetwork();
    auto tree = parent.dataReference;
    // A missing Folded property reads as false, so the first double click on a fresh node folds
    // it.
    tree.setProperty (pids::Folded, ! (bool) tree[pids::Folded], net != nullptr ? net->getUndoManager() : nullptr);

    if (auto* pp = parent.getParentComponent())
        pp->repaint();
}

bool NodeComponent::Header::isInterestedInDragSource (const SourceDetails& details)
{
    if (dynamic_cast<SoftBypassNode*> (parent.node.get()) == nullptr)
        return false;

    // A drag out of a dynamic cable editor (the editor itself, or a
    // component whose grandparent it is) never connects to a bypass.
    if (auto* source = details.sourceComponent.get())
    {
        if ((bool) source->getProperties()["dynamicCableEditor"])
            return false;

        if (auto* gp = source->getParentComponent() != nullptr ? source->getParentComponent()->getParentComponent() : nullptr)
            if (gp->getProperties()["dynamicCableEditor"])
                return false;
    }

    return true;
}

void NodeComponent::Header::updateHover (const SourceDetails& details)
{
    isHoveringOverBypass = juce::Rectangle<int> (0, 0, powerButton.getWidth(), powerButton.getHeight()).contains (details.localPosition);
    repaint();
}

void NodeComponent::Header::itemDragEnter (const SourceDetails& details) { updateHover (details); }
void NodeComponent::Header::itemDragMove (const SourceDetails& details) { updateHover (details); }

void NodeComponent::Header::itemDragExit (const SourceDetails&)
{
    isHoveringOverBypass = false;
    repaint();
}

void NodeComponent::Header::itemDropped (const SourceDetails& details)
{
    // Relies on the hover state from the last enter or move: a drop elsewhere on the header
    // connects nothing and just clears the highlight.
    if (isHoveringOverBypass)
        parent.node->connectToBypass (details.description);

    isHoveringOverBypass = false;
    repaint();
}

} // namespace nodalis
