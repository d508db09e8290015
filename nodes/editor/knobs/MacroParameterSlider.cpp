/*
 * Builds one macro knob out of a parameter slider, a drag strip and two buttons, and keeps a range
 * warning up to date. Tree listeners set in the constructor report changes of the network, of the
 * parameter's own range and of its connections; they lead to checkRangeMismatch, which compares
 * one target parameter with the own range. A click on the warning runs copyFirstTargetRange, whose
 * write changes the own range and so sets off another check. Work that can outlive the component,
 * such as the modal question and the posted removal, holds weak references and tests them before
 * going on.
 */
#include "nodes/editor/knobs/MacroParameterSlider.h"

#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterRange.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace nodalis
{
namespace
{
namespace ids = PropertyIds;
using vantor::valuetree::NotificationMode;

// Gives null when the slider has no parameter or one of another kind, so callers test the result
// before using it.
NodeContainer::MacroParameter* macroOf (ParameterSlider& s)
{
    return dynamic_cast<NodeContainer::MacroParameter*> (s.getParameter());
}

// Both range listeners watch this same set of properties, so a change on the source side and one
// on the target side lead to the same comparison.
juce::Array<juce::Identifier> rangeIds()
{
    return ParameterRange::getRangeIds (false, ParameterRange::RangeIdentifier::nodalis);
}

} // namespace

//==============================================================================
MacroParameterSlider::Dragger::Dragger (MacroParameterSlider& owner) : parent (owner)
{
    setTooltip ("Drag to control other sliders");
    setRepaintsOnMouseActivity (true);
}

juce::Rectangle<float> MacroParameterSlider::Dragger::getIconArea() const
{
    // The square is at most 16 pixels and shrinks with a lower strip. A strip of 100 x 20 gives s
    // = 16 and x = (100 - 16) / 2 = 42.
    const auto s = juce::jmin (getHeight(), 16);
    return juce::Rectangle<int> ((getWidth() - s) / 2, 0, s, s).toFloat();
}

juce::Colour MacroParameterSlider::Dragger::getIconColour (bool mouseOver, bool mouseDown)
{
    const auto base = mouseDown ? juce::Colour (0xff90ffb1) : juce::Colours::white;
    // The two parts add up: pressed under the mouse gives 0.5 + 0.5 = 1.0, pressed with the mouse
    // elsewhere 0.3 + 0.5 = 0.8.
    return base.withAlpha ((mouseOver ? 0.5f : 0.3f) + (mouseDown ? 0.5f : 0.0f));
}

void MacroParameterSlider::Dragger::paint (juce::Graphics& g)
{
    const auto area = getIconArea();

    // A strip without height has an empty square, and the path could not be scaled into that.
    if (area.isEmpty())
        return;

    auto p = parent.createPath ("drag");
    p.applyTransform (p.getTransformToScaleToFit (area, true));
    g.setColour (getIconColour (isMouseOver (true), isMouseButtonDown (true)));
    g.fillPath (p);
}

void MacroParameterSlider::Dragger::mouseDrag (const juce::MouseEvent& e)
{
    // The scroll check and the repaint stand before the early return because they have to run for
    // every drag event, while the drag itself is started once.
    vantor::ZoomableViewport::checkDragScroll (e, false);
    parent.slider.repaintParentGraph();

    if (parent.dragging)
        return;

    // With no container found the dragging flag stays false, so the next drag event looks for one
    // again.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    // Stays set until mouseUp, so the further drag events of this gesture do not start a second
    // drag.
    parent.dragging = true;
    const auto image = juce::ScaledImage (ModulationSourceBaseComponent::createDragImageStatic (false), 1.0);
    container->startDragging (parent.createDragDescription(), this, image, false);
}

void MacroParameterSlider::Dragger::mouseUp (const juce::MouseEvent& e)
{
    parent.dragging = false;
    vantor::ZoomableViewport::checkDragScroll (e, true);
    parent.slider.repaintParentGraph();
}

//==============================================================================
MacroParameterSlider::MacroParameterSlider (NodeBase* node, int parameterIndex)
    : slider (node, parameterIndex),
      warningButton ("warning", nullptr, *this),
      deleteButton ("delete", nullptr, *this),
      dragger (*this)
{
    // keyPressed and the focus outline in paintOverChildren depend on this component being able to
    // take the focus.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (slider);
    addAndMakeVisible (dragger);
    addAndMakeVisible (warningButton);
    // Added without being shown; setEditEnabled decides when it appears.
    addChildComponent (deleteButton);

    warningButton.setTooltip ("Source / Target range mismatch. Click to copy the first target range");
    deleteButton.setTooltip ("Remove this parameter");

    warningButton.onClick = [this] { copyFirstTargetRange(); };
    deleteButton.onClick = [this] { deleteParameter(); };

    const auto ptree = slider.getParameterTree();

    // The whole network tree is watched, not the single targets, so this listener need not be set
    // again when connections come and go. checkRangeMismatch ignores a changed parameter that no
    // connection names.
    if (auto* n = slider.getNetwork())
        networkRangeListener.setCallback (n->getValueTree(), rangeIds(), NotificationMode::Asynchronous,
                                          [this] (juce::ValueTree t, juce::Identifier) { checkRangeMismatch (t); });

    // A change of the own range affects the comparison with each target, so here the targets are
    // gone through again instead of one changed tree.
    ownRangeListener.setCallback (ptree, rangeIds(), NotificationMode::Asynchronous,
                                  [this] (juce::Identifier, juce::var) { checkAllTargets(); });

    connectionsListener.setCallback (getConnectionsTree(), NotificationMode::Asynchronous,
                                     [this] (juce::ValueTree, bool)
                                     {
                                         // Without connections checkRangeMismatch would find
                                         // nothing to compare and leave the button as it was, so
                                         // the button is hidden here directly.
                                         if (getConnectionsTree().getNumChildren() > 0)
                                             checkAllTargets();
                                         else
                                             warningButton.setVisible (false);
                                     });

    if (auto* m = macroOf (slider))
        setEditEnabled (m->isEditEnabled());
}

MacroParameterSlider::~MacroParameterSlider() = default;

juce::ValueTree MacroParameterSlider::getConnectionsTree() const
{
    // Looked up afresh on each call. If there is no such child the result is an invalid tree with
    // no children, which the loops below treat as an empty list.
    return slider.getParameterTree().getChildWithName (ids::Connections);
}

juce::Path MacroParameterSlider::createPath (const juce::String& name) const
{
    juce::Path p;
    // Names match regardless of case and surrounding spaces; an unknown name gives an empty path.
    const auto id = name.trim().toLowerCase();

    if (id == "warning")
    {
        p.addTriangle (10.0f, 0.0f, 20.0f, 18.0f, 0.0f, 18.0f);
        // With even-odd filling the two rectangles inside the triangle become holes and form the
        // exclamation mark; non-zero winding could fill them in.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (9.0f, 5.0f, 2.0f, 7.0f);
        p.addRectangle (9.0f, 14.0f, 2.0f, 2.0f);
    }
    else if (id == "drag")
    {
        // Three bars, each 2 high, at y = 4, 9 and 14.
        for (int i = 0; i < 3; ++i)
            p.addRectangle (0.0f, 4.0f + 5.0f * (float) i, 20.0f, 2.0f);
    }
    else if (id == "delete")
    {
        p.addRectangle (2.0f, 2.0f, 16.0f, 3.0f);
        p.addRectangle (4.0f, 6.0f, 12.0f, 14.0f);
        // Even-odd filling cuts the two slots below out of the body. The lid (y 2 to 5) and the
        // body (y 6 to 20) do not overlap, so they stay solid.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (7.0f, 8.0f, 2.0f, 10.0f);
        p.addRectangle (11.0f, 8.0f, 2.0f, 10.0f);
    }

    return p;
}

void MacroParameterSlider::setEditEnabled (bool shouldBeEnabled)
{
    slider.setEnabled (! shouldBeEnabled);
    editEnabled = shouldBeEnabled;
    deleteButton.setVisible (shouldBeEnabled);

    if (auto* m = macroOf (slider))
        m->setEditEnabled (shouldBeEnabled);

    if (shouldBeEnabled)
    {
        // In edit mode this component also hears the mouse events of the knob and its children, so
        // entering or leaving the knob repaints the graph as well. Leaving the mode takes the
        // listener off again.
        slider.addMouseListener (this, true);
        slider.setMouseCursor (ModulationSourceBaseComponent::createDragIcon());
    }
    else
    {
        slider.removeMouseListener (this);
        slider.setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    if (slider.isShowing())
        slider.updateMouseCursor();

    repaint();
}

// Expects a parameter tree, but may be given one that is no target of this knob. In that case, and
// for an unscaled target, nothing is compared and the button keeps its state.
void MacroParameterSlider::checkRangeMismatch (const juce::ValueTree& t)
{
    const auto own = ParameterRange::fromValueTree (slider.getParameterTree());
    const auto unscaled = NodeTypeRegistry::isUnscaledParameter (t);
    // The node is two levels up: the parameter lies in the node's parameter list, and that list in
    // the node.
    const auto targetNodeId = t.getParent().getParent()[ids::ID].toString();
    auto compared = 0;
    auto allEqual = true;

    for (const auto& c : getConnectionsTree())
    {
        if (unscaled || ! c.hasType (ids::Connection))
            continue;

        // Both ids have to match, since different nodes can have parameters of the same name.
        if (c[ids::ParameterId].toString() == t[ids::ID].toString() && c[ids::NodeId].toString() == targetNodeId)
        {
            ++compared;
            allEqual = allEqual && own == ParameterRange::fromValueTree (t);
        }
    }

    if (compared > 0)
        warningButton.setVisible (! allEqual);
}

void MacroParameterSlider::checkAllTargets()
{
    // Goes from the parameter up to its container and down to the container's child nodes, so the
    // walk covers the nodes inside this container.
    const auto nodesTree = slider.getParameterTree().getParent().getParent().getChildWithName (ids::Nodes);

    vantor::valuetree::forEach (nodesTree, vantor::valuetree::IterationKind::ParentFirst,
                                [this] (juce::ValueTree& t)
                                {
                                    if (t.hasType (ids::Parameter))
                                        checkRangeMismatch (t);

                                    return false;
                                });
}

void MacroParameterSlider::copyFirstTargetRange()
{
    auto* network = slider.getNetwork();
    // Without connections getChild gives an invalid tree, and the method ends before any question
    // is asked.
    const auto first = getConnectionsTree().getChild (0);

    if (network == nullptr || ! first.isValid())
        return;

    auto* target = network->getNodeForId (first[ids::NodeId].toString());
    auto* targetParameter = target != nullptr ? target->getParameterFromName (first[ids::ParameterId].toString()) : nullptr;

    if (targetParameter == nullptr)
        return;

    // Both ranges are read before the question opens. The target's range is a local value, so the
    // write below uses what the message showed and needs no target any more.
    const auto targetRange = ParameterRange::fromValueTree (targetParameter->getTreeWithValue());
    const auto own = ParameterRange::fromValueTree (slider.getParameterTree());

    juce::String message;
    message << "Do you want to copy the range of the first target to this parameter?  \n> "
            << "Parameter Range: `" << own.toString() << "`  "
            << "First target Range: `" << targetRange.toString() << "`  ";

    // The question runs a modal loop: the slider, the network and the
    // parameter may go while it is open.
    juce::Component::SafePointer<MacroParameterSlider> safeThis (this);
    juce::WeakReference<NodeBase> node (slider.getNode());

    if (! vantor::showYesNoWindow (network->getMainController(), "Range mismatch", message))
        return;

    if (safeThis == nullptr || node == nullptr)
        return;

    // Fetched again after the modal loop, as the parameter may have been removed meanwhile; an
    // invalid tree gets no write.
    auto tree = slider.getParameterTree();

    if (tree.isValid())
        ParameterRange::storeInValueTree (tree, targetRange, node->getUndoManager());
}

void MacroParameterSlider::deleteParameter()
{
    auto tree = slider.getParameterTree();
    juce::WeakReference<NodeBase> node (slider.getNode());
    auto* um = slider.getUndoManager();

    // The slider goes with its parameter: remove it after this click.
    juce::MessageManager::callAsync ([tree, node, um]() mutable
    {
        // A tree that has already been removed has no parent, so a second posted removal does
        // nothing. The undo manager is a plain pointer and is used only after the node was found
        // alive.
        auto parent = tree.getParent();

        if (node != nullptr && parent.isValid())
            parent.removeChild (tree, um);
    });
}

juce::var MacroParameterSlider::createDragDescription() const
{
    // The returned var takes shared ownership of the object, so nothing has to delete it. Without
    // a node the "ID" entry is left out.
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("Automated", false);

    if (auto* n = const_cast<ParameterSlider&> (slider).getNode())
        obj->setProperty ("ID", n->getValueTree()[ids::ID]);

    obj->setProperty ("ParameterId", slider.getParameterTree()[ids::ID]);
    return juce::var (obj);
}

void MacroParameterSlider::resized()
{
    const auto w = getWidth(), h = getHeight();
    slider.getProperties().set ("circleOffsetY", 12.0);

    // At 100 x 96 the strip takes y 76 to 96 and the knob the 76 pixels above it.
    const auto s = juce::jmin (h, 20);
    dragger.setBounds (0, h - s, w, s);
    slider.setBounds (0, 0, w, h - s);

    const auto bw = juce::jmin (w, 18);
    const auto bh = juce::jmin (h - s, 18);
    warningButton.setBounds (w - bw, 0, bw, bh);
    // The warning button gets its width first and this one takes what is left, so they never
    // overlap: at a width of 30 the warning covers x 12 to 30 and this button 0 to 12.
    deleteButton.setBounds (0, 0, juce::jmin (w - bw, 18), bh);
}

void MacroParameterSlider::paintOverChildren (juce::Graphics& g)
{
    if (! editEnabled)
        return;

    // The size is held at 0 or more for a component smaller than the 4 pixels of margin.
    const juce::Rectangle<float> r (2.0f, 2.0f, (float) juce::jmax (getWidth() - 4, 0), (float) juce::jmax (getHeight() - 4, 0));
    const auto c = juce::Colour (0xff90ffb1);
    // 0x0d of 255 is about 5 percent, so the knob and buttons under this layer stay visible.
    g.setColour (c.withAlpha ((juce::uint8) 0x0d));
    g.fillRoundedRectangle (r, 3.0f);

    if (hasKeyboardFocus (true))
    {
        g.setColour (c);
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
    }
}

bool MacroParameterSlider::keyPressed (const juce::KeyPress& k)
{
    const auto mods = k.getModifiers();

    // Returning false leaves key combinations to the components above.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (k.getKeyCode() == juce::KeyPress::F11Key)
    {
        if (auto* network = slider.getNetwork())
        {
            // Cleared first, so that nodes selected earlier do not stay among the connected ones.
            // A connection whose node is not found is skipped.
            network->getSelection().deselectAll();

            for (const auto& c : getConnectionsTree())
                if (c.hasType (ids::Connection))
                    if (auto* n = network->getNodeForId (c[ids::NodeId].toString()))
                        network->addToSelection (n, juce::ModifierKeys::shiftModifier);
        }

        return true;
    }

    if (k.getKeyCode() == juce::KeyPress::deleteKey || k.getKeyCode() == juce::KeyPress::backspaceKey)
    {
        // triggerClick posts the click, so the button's action runs after this handler has
        // returned.
        deleteButton.triggerClick();
        return true;
    }

    return false;
}

} // namespace nodalis
