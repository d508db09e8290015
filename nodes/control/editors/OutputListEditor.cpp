/*
 * Shows a node's output list as a row of buttons and a set of drag sources, polling the list for
 * its count. Button clicks change the count or open a popup and leave the drag sources alone; the
 * next timer tick sees the new count, discards the sources and builds one per output. No source
 * therefore exists before the first tick. Sources hold the list and the node weakly and look their
 * output up by index when needed, so painting, mouse handling and connection queries have to cope
 * with either being gone.
 */
#include "nodes/control/editors/OutputListEditor.h"

#include "nodes/editor/NetworkGraphBase.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeBase.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <cmath>

namespace nodalis::parameter::ui
{

namespace
{
constexpr int ButtonCell = 22;

// Negating the comparison also sends NaN to 0, and everything from 1 up stops at 255, so the cast
// only sees values that fit a byte. In between, 0.8 becomes 204.
juce::uint8 alphaByte (float a) noexcept
{
    if (! (a > 0.0f))
        return 0;
    if (a >= 1.0f)
        return 255;
    return (juce::uint8) std::nearbyint (a * 255.0f);
}

// Takes ownership of the popup. Null is accepted because the create functions below return it for
// a vanished list or output. With no ZoomableViewport above the component, the popup is destroyed
// on return and nothing opens.
void showPopup (juce::Component& at, std::unique_ptr<juce::Component> popup)
{
    if (popup == nullptr)
        return;

    // The target area has to be in the viewport's coordinates, so the component's local bounds are
    // converted before they are passed on.
    if (auto* viewport = at.findParentComponentOfClass<vantor::ZoomableViewport>())
        viewport->setCurrentModalWindow (std::move (popup), viewport->getLocalArea (&at, at.getLocalBounds()));
}
} // namespace

//==============================================================================
dynamic_list_editor::DragComponent::DragComponent (dynamic_list& l, int index)
    : labelFunction ([] (int i) { return juce::String (i + 1); }), outputIndex (index), list (&l), node (l.getParentNode())
{
    dragPath = factory().createPath ("drag");
    // The hot spot (7, 7) is the middle of the 14 x 14 cursor image.
    setMouseCursor (juce::MouseCursor (ModulationSourceBaseComponent::createDragImageStatic (true).rescaled (14, 14), 7, 7));
    // paint() picks its alpha from the mouse state, so entering, leaving and pressing must each
    // trigger a repaint.
    setRepaintsOnMouseActivity (true);
}

dynamic_list_editor::DragComponent::~DragComponent() = default;

// One Factory, built on first use, serves the drag components of every editor.
const Factory& dynamic_list_editor::DragComponent::factory()
{
    static const Factory f;
    return f;
}

NodeBase* dynamic_list_editor::DragComponent::getOwnerNode() const { return node.get(); }

int dynamic_list_editor::DragComponent::getNumOutputs() const
{
    auto* l = list.get();
    return l != nullptr ? l->getNumOutputs() : 0;
}

// Matches by id strings, not by tree identity: the target's node id and parameter id must both
// equal those stored in one of the output's connections.
bool dynamic_list_editor::DragComponent::isOutputConnectedTo (const juce::ValueTree& targetTree) const
{
    auto* n = node.get();

    if (n == nullptr || ! targetTree.isValid())
        return false;

    // The output's own tree: an output the list no longer has is connected
    // to nothing.
    const auto output = n->getValueTree().getChildWithName (PropertyIds::SwitchTargets).getChild (outputIndex);

    // The count is checked besides the tree because it comes from the list: once the list is gone
    // it is 0, and the output counts as unconnected even if its tree still exists.
    if (! output.isValid() || outputIndex >= getNumOutputs())
        return false;

    // Two levels up from the parameter's tree is the tree of the node that owns it.
    const auto targetNode = targetTree.getParent().getParent();
    const auto nodeId = targetNode[PropertyIds::ID].toString();
    const auto parameterId = targetTree[PropertyIds::ID].toString();

    for (const auto& c : output.getChildWithName (PropertyIds::Connections))
        if (c[PropertyIds::NodeId].toString() == nodeId && c[PropertyIds::ParameterId].toString() == parameterId)
            return true;

    return false;
}

// Places circle and label. At 60 x 28, a is 40 and cx is 10, so the circle sits at (10, 4); the
// gap is 10 and the label gets x = 40 with a width of 10. From 40 px of width down, a label beside
// the circle has no width left.
void dynamic_list_editor::DragComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int a = juce::jmax (w - 20, 20);
    const int cx = (w - a) / 2;
    const int cy = (h - 20) / 2;

    circleArea = juce::Rectangle<int> (cx, cy, 20, 20).toFloat();

    if (w < h)
        textArea = juce::Rectangle<int> (cx, cy + 26, 20, 20).toFloat();
    else
    {
        const int gap = juce::jmin (a - 20, 10);
        textArea = juce::Rectangle<int> (cx + 20 + gap, cy, a - 20 - gap, 20).toFloat();
    }

    // Starts from a fresh path on each resize, since applyTransform changes the path in place and
    // repeated scaling would build on the previous result.
    dragPath = factory().createPath ("drag");

    if (! dragPath.getBounds().isEmpty())
        dragPath.applyTransform (dragPath.getTransformToScaleToFit (circleArea, true));

    // Offsets of the circle's centre, measured horizontally from the component's middle and
    // vertically from 3 px below its bottom edge. At 60 x 28 they are 20 - 30 = -10 and 14 - 31 =
    // -17.
    getProperties().set ("circleOffsetX", (double) (cx + 10) - (double) (w / 2));
    getProperties().set ("circleOffsetY", (double) (cy + 10 - h - 3));
}

juce::Colour dynamic_list_editor::DragComponent::getOutputColour (float alpha) const
{
    // The hue depends on the count as well as the index, so adding an output shifts the colours of
    // the others: output 3 has hue 0.65 among four and 0.425 among eight.
    const int n = getNumOutputs();
    const auto c = n > 0 ? juce::Colour::fromHSV (0.2f + 0.6f * (float) outputIndex / (float) n, 0.3f, 1.0f, 1.0f)
                         : juce::Colours::transparentBlack;
    return c.withAlpha (alphaByte (alpha));
}

void dynamic_list_editor::DragComponent::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto r = juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (b.getWidth() - 2.0f, 0.0f), juce::jmax (b.getHeight() - 2.0f, 0.0f));
    g.setColour (juce::Colour (0x1A000000));
    g.fillRoundedRectangle (r, 0.5f * juce::jmin (r.getWidth(), r.getHeight()));

    auto alpha = isMouseOver (true) ? 0.6f : 0.5f;

    if (isMouseButtonDownAnywhere() && isMouseOver (true))
        alpha += 0.2f;

    const auto colour = getOutputColour (alpha);
    g.setColour (colour);
    g.fillPath (dragPath);

    g.setFont (vantor::getLatoBold (14.0f));
    g.drawText (labelFunction != nullptr ? labelFunction (outputIndex) : juce::String (outputIndex + 1), textArea,
                isTextBelowCircle() ? juce::Justification::centredTop : juce::Justification::centredLeft, true);
}

// The returned var keeps the reference-counted object alive. "ParameterId" holds the output's
// index here, not a parameter name, and the "SwitchTarget" flag marks that. The node id is left
// out when the node is gone.
juce::var dynamic_list_editor::DragComponent::createDragDescription() const
{
    auto* obj = new juce::DynamicObject();

    if (auto* n = node.get())
        obj->setProperty (PropertyIds::ID, n->getValueTree()[PropertyIds::ID].toString());

    obj->setProperty (PropertyIds::ParameterId, outputIndex);
    obj->setProperty (PropertyIds::SwitchTarget, true);
    return juce::var (obj);
}

void dynamic_list_editor::DragComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;

    if (auto* l = list.get())
        showPopup (*this, createOutputPopup (*l, outputIndex));
}

void dynamic_list_editor::DragComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || node == nullptr)
        return;

    // mouseDrag arrives for every movement of the pointer, so the drag is started only while the
    // container has none active.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        if (! container->isDragAndDropActive())
            container->startDragging (createDragDescription(), this,
                                      juce::ScaledImage (ModulationSourceBaseComponent::createDragImageStatic (false), 1.0), false);

    vantor::ZoomableViewport::checkDragScroll (e, false);
    NetworkGraphBase::repaintGraphOf (this);
}

void dynamic_list_editor::DragComponent::mouseUp (const juce::MouseEvent& e)
{
    vantor::ZoomableViewport::checkDragScroll (e, true);
    NetworkGraphBase::repaintGraphOf (this);
}

//==============================================================================
dynamic_list_editor::dynamic_list_editor (dynamic_list* l, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<dynamic_list> (l, updater),
      addButton ("add", this, factory),
      deleteButton ("delete", this, factory),
      editButton ("edit", this, factory)
{
    addButton.setTooltip ("Add a connection output");
    deleteButton.setTooltip ("Remove the last connection output");

    addAndMakeVisible (addButton);
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (editButton);
}

dynamic_list_editor::~dynamic_list_editor()
{
    // Detached before the array is emptied, because timerCallback reads and refills that same
    // array.
    detachFromUpdater();
    dragComponents.clear();
}

void dynamic_list_editor::timerCallback()
{
    auto* l = getObject();

    if (l == nullptr)
        return;

    // One source per output the list has, also beyond what the add button
    // reaches (a stored node or a script may have more).
    const int n = juce::jlimit (0, dynamic_list::maxOutputs, l->getNumOutputs());

    // Any change of count rebuilds all sources, as their index is const and their colour depends
    // on the count. With an unchanged count the existing components stay, which keeps a running
    // drag's source alive.
    if (n != dragComponents.size())
    {
        dragComponents.clear();

        for (int i = 0; i < n; ++i)
            addAndMakeVisible (dragComponents.add (new DragComponent (*l, i)));

        // The editor's own size has not changed, so nothing else would give the new components
        // their bounds.
        resized();
    }

    // Repeated on every tick, so labels set after the components were built, or before a rebuild,
    // still reach them. Extra labels are ignored, and outputs beyond the vector keep their
    // numbers.
    for (int j = 0; j < dragComponents.size() && j < (int) labelFunctions.size(); ++j)
        if (labelFunctions[(size_t) j] != nullptr)
            dragComponents[j]->labelFunction = labelFunctions[(size_t) j];
}

void dynamic_list_editor::resized()
{
    auto b = getLocalBounds();
    const int w = b.getWidth();
    b.removeFromTop (juce::jmin (b.getHeight(), 5));

    // Hiding the add button drops the whole row and its margins, and the sources then take all the
    // height below the top margin.
    if (addButton.isVisible())
    {
        auto row = b.removeFromTop (juce::jmin (b.getHeight(), ButtonCell));

        for (auto* button : { &addButton, &deleteButton, &editButton })
        {
            auto cell = row.removeFromLeft (juce::jmin (row.getWidth(), ButtonCell));
            button->setBounds (cell.getX() + 2, cell.getY() + 2, juce::jmax (0, cell.getWidth() - 4), juce::jmax (0, cell.getHeight() - 4));
        }

        b.removeFromTop (juce::jmin (b.getHeight(), 5));
        b.removeFromBottom (juce::jmin (b.getHeight(), 10));
    }

    if (dragComponents.isEmpty())
        return;

    // Integer division leaves a remainder at the right edge: 90 px shared by four outputs gives 22
    // px each and 2 px unused.
    const int each = w / dragComponents.size();

    for (auto* d : dragComponents)
        d->setBounds (b.removeFromLeft (juce::jmin (b.getWidth(), each)));
}

// Only the list is changed here. maxOutputs is this editor's own limit of 8, not the list's: with
// 10 outputs, add does nothing while delete goes to 9. Delete on an empty list stays at 0.
void dynamic_list_editor::buttonClicked (juce::Button* b)
{
    auto* l = getObject();

    if (l == nullptr)
        return;

    const int n = l->getNumOutputs();

    // Add never lowers the count of a list that has more outputs than it
    // reaches: that would drop outputs and their connections.
    if (b == &addButton)
    {
        if (n < maxOutputs)
            l->setNumOutputs (n + 1);
    }
    else if (b == &deleteButton)
        l->setNumOutputs (juce::jmax (n - 1, 0));
    else if (b == &editButton)
        showPopup (*this, createConnectionPopup());
}

std::unique_ptr<juce::Component> dynamic_list_editor::createConnectionPopup() const
{
    if (auto* l = getObject())
        return std::make_unique<MultiConnectionEditor> (*l);

    return nullptr;
}

// Static and given the list directly, so a DragComponent can call it without knowing its editor.
// The index is checked against the current count because a source can outlive its output until the
// next tick.
std::unique_ptr<juce::Component> dynamic_list_editor::createOutputPopup (dynamic_list& l, int outputIndex)
{
    if (outputIndex < 0 || outputIndex >= l.getNumOutputs())
        return nullptr;

    if (auto* slot = l.getOutput (outputIndex))
        return std::make_unique<MultiConnectionEditor::WrappedOutputEditor> (*slot, l.getParentNode(), MultiConnectionEditor::LocalCableFunction());

    return nullptr;
}

} // namespace nodalis::parameter::ui
