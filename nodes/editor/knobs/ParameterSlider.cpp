/*
 * Keeps a rotary knob and one parameter tree in step in both directions. Listeners on the tree
 * push value, range, default and connection state into the slider without notification, while the
 * slider, listening to itself, writes the user's changes back to the tree through the node's undo
 * manager. The "Automated" property decides the mode: a free knob can be turned and accepts drops,
 * whereas a driven one is disabled, polls the live value from a pooled timer and sends double
 * clicks to the code that reveals or removes its source. Node and parameter are held weakly, so
 * methods test them before use. The range must be in place before the value and the default are
 * applied.
 */
#include "nodes/editor/knobs/ParameterSlider.h"

#include "nodes/containers/CloneNode.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/editor/properties/MacroPropertyEditor.h"
#include "nodes/editor/NetworkGraphBase.h"
#include "nodes/editor/knobs/RangeComponent.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/graph/editors/MultiConnectionEditor.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/WrapperNode.h"
#include "nodes/network/project/ProjectNodeHolder.h"
#include "core/tree/Processor.h"
#include "frontend/controller/ControlUndoManager.h"
#include "frontend/controller/MainController.h"
#include "scripting/content/InterfaceEditSelection.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include "core/compression/ValueTreeReader.h"

#include <cmath>
#include <limits>

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
// Takes the node as an argument because it runs in the base class initialiser, before the slider's
// own members exist. A missing link on the way to the main controller gives null.
vantor::PooledUIUpdater* updaterOf (NodeBase* node)
{
    if (node != nullptr)
        if (auto* network = node->getRootNetwork())
            if (auto* mc = network->getMainController())
                return mc->getGlobalUIUpdater();

    return nullptr;
}

// A null node or an index outside the list gives null: with 3 parameters, indices 0 to 2 resolve
// while -1 and 3 do not. The constructor then works on with an invalid tree.
Parameter* parameterAt (NodeBase* node, int index)
{
    return node != nullptr && juce::isPositiveAndBelow (index, node->getNumParameters()) ? node->getParameterFromIndex (index)
                                                                                         : nullptr;
}

// An invalid tree has no valid parent either and comes back as it is, so the caller needs no test
// of its own.
juce::ValueTree rootOf (juce::ValueTree t)
{
    while (t.getParent().isValid())
        t = t.getParent();

    return t;
}

// Searches depth first and goes on below a match as well. The array holds plain pointers that own
// nothing, so it must not outlive the components it was filled from.
void collectRangeComponents (juce::Component& c, juce::Array<ParameterSlider::RangeComponent*>& found)
{
    for (auto* child : c.getChildren())
    {
        if (auto* rc = dynamic_cast<ParameterSlider::RangeComponent*> (child))
            found.add (rc);

        collectRangeComponents (*child, found);
    }
}
} // namespace

//==============================================================================
juce::Path ParameterSlider::ParameterIcons::createPath (const juce::String& name) const
{
    // The glyphs are drawn in a box of 10 by 10 units and scaled by the callers. A name that
    // matches neither branch leaves the path empty, and the name is then not recorded.
    juce::Path p;

    if (name == "range")
    {
        // Two brackets around a bar: the limits of a range.
        p.addRectangle (0.0f, 0.0f, 1.5f, 10.0f);
        p.addRectangle (8.5f, 0.0f, 1.5f, 10.0f);
        p.addRectangle (2.5f, 4.25f, 5.0f, 1.5f);
    }
    else if (name == "unscaled")
    {
        // "1:1": two bars with a colon between them.
        p.addRectangle (1.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (7.0f, 0.0f, 2.0f, 10.0f);
        p.addEllipse (4.25f, 2.0f, 1.5f, 1.5f);
        p.addEllipse (4.25f, 6.5f, 1.5f, 1.5f);
    }

    // The inherited member, not the namespace alias of the same name at the top of the file.
    if (! p.isEmpty())
        this->ids.addIfNotAlreadyThere (name);

    return p;
}

//==============================================================================
ParameterSlider::RangeButton::RangeButton()
{
    setRepaintsOnMouseActivity (true);
}

void ParameterSlider::RangeButton::paint (juce::Graphics& g)
{
    auto path = ParameterIcons().createPath ("range");
    const auto down = isMouseButtonDown();
    const auto area = getLocalBounds().toFloat().reduced (down ? 2.0f : 1.0f);

    // The button shrinks with the knob, so the area can be empty: a knob 6 pixels wide gets a
    // button 2 wide, and taking 1 off each side leaves nothing to scale into.
    if (! vantor::PathHelpers::canScaleToFit (path, area))
        return;

    vantor::PathHelpers::scalePathIntoArea (path, area);

    auto alpha = 0.0f;

    // Opacity follows the pointer: 0.4 on the button, 0.05 elsewhere on the knob or its children,
    // 0 away from it. A press adds 0.2, so a pressed button under the pointer is drawn at 0.6.
    if (isMouseOver())
        alpha = 0.4f;
    else if (auto* parent = getParentComponent(); parent != nullptr && parent->isMouseOver (true))
        alpha = 0.05f;

    if (down)
        alpha += 0.2f;

    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.fillPath (path);
}

void ParameterSlider::RangeButton::mouseUp (const juce::MouseEvent&)
{
    repaint();

    if (auto* slider = findParentComponentOfClass<ParameterSlider>())
        slider->showRangeComponent (false);
}

//==============================================================================
ParameterSlider::ParameterSlider (NodeBase* n, int index)
    : SimpleTimer (updaterOf (n), false),
      parameter (parameterAt (n, index)),
      parameterTree (parameter != nullptr ? parameter->getTreeWithValue() : juce::ValueTree()),
      node (n),
      parameterIndex (index)
{
    using Mode = vantor::valuetree::NotificationMode;

    addAndMakeVisible (rangeButton);

    // Set early because getName() supplies the parameter's name to the tooltip, the label after a
    // drag and the learn record.
    setName (parameterTree[ids::ID].toString());

    auto* network = getNetwork();
    // Without a network the knob is not learnable, which replaces the member's initial true.
    learnable = network != nullptr && network->getRootNode() == n;
    setTooltip ((n != nullptr ? n->getId() : juce::String()) + "." + getName());

    // Watches from the root of the tree, since the source of a connection can sit in a branch far
    // from this parameter. onConnectionTreeChange picks out the changes that concern this knob.
    connectionListener.setTypesToWatch ({ ids::Connections, ids::ModulationTargets, ids::Nodes });
    connectionListener.setCallback (rootOf (parameterTree), Mode::Asynchronous,
                                    [this] (juce::ValueTree t, bool wasAdded) { onConnectionTreeChange (t, wasAdded); });

    // The range first: the value is limited to it.
    updateRange();
    rangeListener.setCallback (parameterTree, ParameterRange::getRangeIds (false, ParameterRange::RangeIdentifier::nodalis),
                               Mode::Coalesced, [this] (juce::Identifier, juce::var) { updateRange(); });

    // NaN stands for a value that cannot be read, and the finite test drops it together with
    // infinities, so the slider keeps what it had. Setting without notification keeps a change
    // from the tree out of sliderValueChanged, which would write it back as a new edit.
    const auto applyValue = [this] (const juce::var& v)
    {
        const auto d = vantor::ValueTreeReader::toDouble (v, std::numeric_limits<double>::quiet_NaN());

        if (std::isfinite (d))
            setValue (d, juce::dontSendNotification);
    };

    applyValue (parameterTree[ids::Value]);
    // The lambda captures applyValue by copy, because the local one ends with the constructor
    // while the listener goes on calling it.
    valueListener.setCallback (parameterTree, { ids::Value }, Mode::Asynchronous, [this, applyValue] (juce::Identifier, juce::var v)
    {
        applyValue (v);
        updateLabel();
        repaint();
    });

    // Comes before the default is read below, so a tree without one gets its present value as the
    // reset target. The tree is changed through the undo manager here, already during
    // construction.
    if (parameterTree.isValid() && ! parameterTree.hasProperty (ids::DefaultValue))
        parameterTree.setProperty (ids::DefaultValue, parameterTree[ids::Value], getUndoManager());

    // Reads the slider's limits at the time of the call. With a range of 0 to 1, a default of 0.5
    // turns the reset on, while 2 or an unreadable value turns it off.
    const auto applyDefault = [this] (const juce::var& v)
    {
        const auto d = vantor::ValueTreeReader::toDouble (v, std::numeric_limits<double>::quiet_NaN());
        const auto lo = getMinimum(), hi = juce::jmax (getMaximum(), getMinimum());

        if (std::isfinite (d) && d >= lo && d <= hi)
            setDoubleClickReturnValue (true, d, juce::ModifierKeys::altModifier);
        else
            setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
    };

    applyDefault (parameterTree[ids::DefaultValue]);
    defaultValueListener.setCallback (parameterTree, { ids::DefaultValue }, Mode::Asynchronous,
                                      [applyDefault] (juce::Identifier, juce::var v) { applyDefault (v); });

    automationListener.setCallback (parameterTree, { ids::Automated }, Mode::Asynchronous,
                                    [this] (juce::Identifier, juce::var) { updateOnConnectionChange(); });

    addListener (this);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    // Must come before the text box style is set and the label refreshed: getSliderLabel finds
    // only the label type that this look-and-feel creates.
    if (&getLookAndFeel() != &laf)
        setLookAndFeel (&laf);

    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 100, 18);
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    updateLabel();
    updateOnConnectionChange();
    setScrollWheelEnabled (false);
}

ParameterSlider::~ParameterSlider()
{
    detachFromUpdater();
    removeListener (this);
    // The range editor refers to this slider but is a child of the slider's parent, so it has to
    // go while the slider is still whole.
    rangeComponent.reset();

    // The text box and every child were made by the own look-and-feel,
    // which goes before the slider's base.
    setLookAndFeel (nullptr);
}

//==============================================================================
DspNetwork* ParameterSlider::getNetwork() const
{
    return node != nullptr ? node->getRootNetwork() : nullptr;
}

juce::UndoManager* ParameterSlider::getUndoManager() const
{
    return node != nullptr ? node->getUndoManager() : nullptr;
}

ParameterKnobLookAndFeel::SliderLabel* ParameterSlider::getSliderLabel() const
{
    // Looks the label up on each call instead of keeping a pointer, as JUCE replaces a slider's
    // text box when its style or look-and-feel changes.
    for (auto* c : getChildren())
        if (auto* l = dynamic_cast<ParameterKnobLookAndFeel::SliderLabel*> (c))
            return l;

    return nullptr;
}

void ParameterSlider::updateLabel()
{
    if (auto* l = getSliderLabel())
        l->updateText();
}

//==============================================================================
juce::String ParameterSlider::getTextFromValue (double value)
{
    if (parameter == nullptr)
        return "Empty";

    if (! parameter->valueNames.isEmpty())
    {
        // Rejects NaN and out-of-range values before the cast to int. With the names "Off" and
        // "On", 1.7 is cut to index 1 and reads "On", while 2.0 and -0.5 give an empty text.
        if (! std::isfinite (value) || value < 0.0 || value >= (double) parameter->valueNames.size())
            return {};

        return parameter->valueNames[(int) std::trunc (value)];
    }

    // A value of 1.5 reads "1.50" on a range from 0 to 4 and "1.5" on one from 0 to 5.
    return juce::String (value, getMaximum() - getMinimum() <= 4.0 ? 2 : 1);
}

double ParameterSlider::getValueFromText (const juce::String& text)
{
    if (parameter != nullptr)
    {
        // Names are tried before numbers, so text that is itself a name counts as an index: if the
        // third name is "10", typing 10 gives 2.0. Text that matches no name is parsed by the base
        // class.
        const auto index = parameter->valueNames.indexOf (text, false);

        if (index >= 0)
            return (double) index;
    }

    return juce::Slider::getValueFromText (text);
}

//==============================================================================
bool ParameterSlider::isControllingFrozenNode() const
{
    auto* network = getNetwork();
    return network != nullptr && node != nullptr && network->getRootNode() == node.get() && network->isFrozenNodeActive();
}

double ParameterSlider::getValueToDisplay() const
{
    if (parameter == nullptr || isControllingFrozenNode())
        return getValue();

    return parameter->getValue();
}

namespace
{
// The modulation output whose drag this is, or null. Any component can
// start a drag with any description: only a drag handle's own drag counts,
// and only while the handle's live source is the node the description names
// and sits in the given network's signal path (a handle of another network
// names a node of that network, whatever its ID).
ModulationSourceNode* findDraggedOutput (const juce::DragAndDropTarget::SourceDetails& details, DspNetwork* network)
{
    const auto* obj = details.description.getDynamicObject();
    auto* handle = dynamic_cast<ModulationSourceBaseComponent*> (details.sourceComponent.get());

    if (obj == nullptr || handle == nullptr || network == nullptr || ! (bool) obj->getProperty (ids::Automated))
        return nullptr;

    auto* source = handle->getSourceNode();
    const auto id = obj->getProperty (ids::ID).toString();

    if (source == nullptr || id.isEmpty() || source->getId() != id || source->getRootNetwork() != network
        || ! network->isInSignalPath (source))
        return nullptr;

    return source;
}

// Whether this is the drag of one output of a node's output list: the
// source's own description ({"ID", "ParameterId" = its output, "SwitchTarget"
// true}) of an output that exists, of a node in the network's signal path.
bool isDraggedListOutput (const juce::DragAndDropTarget::SourceDetails& details, DspNetwork* network)
{
    const auto* obj = details.description.getDynamicObject();
    auto* source = dynamic_cast<MultiOutputDragSource*> (details.sourceComponent.get());

    if (obj == nullptr || source == nullptr || network == nullptr || ! (bool) obj->getProperty (ids::SwitchTarget))
        return false;

    auto* owner = source->getOwnerNode();
    const auto& index = obj->getProperty (ids::ParameterId);

    // The type test comes before the cast because a var holding text would also convert to int.
    // The bounds test matters as well: output 2 of a node with 2 outputs is refused even when the
    // description and the source agree on it.
    return owner != nullptr && owner->getRootNetwork() == network && network->isInSignalPath (owner)
           && owner->getId() == obj->getProperty (ids::ID).toString() && (index.isInt() || index.isInt64())
           && (int) index == source->getOutputIndex() && juce::isPositiveAndBelow (source->getOutputIndex(), source->getNumOutputs());
}
} // namespace

bool ParameterSlider::isInterestedInDragSource (const SourceDetails& details)
{
    auto* n = node.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    // Asks the tree for "Automated" rather than the isConnected member, which follows only when
    // the asynchronous listener has run. A second drop right after the first is thus refused at
    // once.
    return parameter != nullptr && ! (bool) parameterTree[ids::Automated] && network != nullptr && network->isInSignalPath (n)
           && (findDraggedOutput (details, network) != nullptr || isDraggedListOutput (details, network));
}

void ParameterSlider::itemDropped (const SourceDetails& details)
{
    if (! isInterestedInDragSource (details))
        return;

    // The connection is one undo step of its own.
    auto* um = getUndoManager();
    vantor::ControlUndoManager::beginNewTransaction (um);

    juce::Component::SafePointer<ParameterSlider> safeThis (this);
    // A ValueTree copy refers to the same data, so the write below reaches the parameter's own
    // tree.
    auto tree = parameterTree;

    if (auto* p = parameter.get())
        p->addConnectionFrom (details.description);

    // A source that made no connection (an output list without a first
    // output) leaves no mark on the knob either.
    auto* p = parameter.get();

    // Clears the mark when "Automated" is set but no valid source tree can be found. It uses the
    // same undo manager within the transaction begun above, so one undo covers both changes.
    if ((bool) tree[ids::Automated] && (p == nullptr || ! p->getConnectionSourceTree (true).isValid()))
        tree.setProperty (ids::Automated, false, um);

    if (safeThis != nullptr)
        repaintParentGraph();
}

void ParameterSlider::repaintParentGraph()
{
    NetworkGraphBase::repaintGraphOf (this);
}

//==============================================================================
void ParameterSlider::sliderValueChanged (juce::Slider*)
{
    if (parameter == nullptr)
        return;

    const auto v = getValue();

    // A running frozen version gets the value directly, narrowed to float, and the tree is written
    // as well. The test has already established that the network exists.
    if (isControllingFrozenNode())
        getNetwork()->getProjectNodeHolder().setParameter (parameterIndex, (float) v);

    // This write comes back later through the value listener, which sets the same value without
    // notification, so the round trip ends there.
    parameterTree.setProperty (ids::Value, v, getUndoManager());
    updateLabel();
}

void ParameterSlider::sliderDragStarted (juce::Slider*)
{
    // One turn, one undo step: neither merged into the edit before it nor
    // taking in what follows it.
    vantor::ControlUndoManager::beginNewTransaction (getUndoManager());

    // The label shows the value during the turn. It is set without notification because JUCE
    // treats a change of the slider's text box as typed input.
    if (auto* l = getSliderLabel())
        l->setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

void ParameterSlider::sliderDragEnded (juce::Slider*)
{
    vantor::ControlUndoManager::beginNewTransaction (getUndoManager());

    // The label goes back to the parameter's name. A notification here would have that name parsed
    // as a value.
    if (auto* l = getSliderLabel())
        l->setText (getName(), juce::dontSendNotification);
}

//==============================================================================
void ParameterSlider::updateRange()
{
    const auto r = ParameterRange::fromValueTree (parameterTree, ParameterRange::RangeIdentifier::nodalis);
    const auto lo = r.rng.start;
    // Keeps the end from falling below the start: a start of 5 with an end of 2 becomes the range
    // 5 to 5.
    const auto hi = juce::jmax (r.rng.end, r.rng.start);

    setRange (lo, hi, r.rng.interval);
    setSkewFactor (r.rng.skew, false);

    if (parameterTree.hasProperty (ids::DefaultValue))
    {
        const auto d = vantor::ValueTreeReader::toDouble (parameterTree[ids::DefaultValue],
                                                          std::numeric_limits<double>::quiet_NaN());

        // Written as a negated range test so that NaN, for which both comparisons are false, also
        // turns the reset off.
        if (! (d >= lo && d <= hi))
            setDoubleClickReturnValue (false, lo, juce::ModifierKeys::altModifier);
    }

    repaint();
}

void ParameterSlider::updateOnConnectionChange()
{
    // A cleared parameter reference counts as not connected whatever the tree says, so the code
    // under isConnected below can use the parameter without a further test.
    isConnected = parameter != nullptr && (bool) parameterTree[ids::Automated];
    setEnabled (! isConnected);

    auto tooltip = (node != nullptr ? node->getId() : juce::String()) + "." + getName();

    if (isConnected)
    {
        juce::StringArray names;
        const auto connection = parameter->getConnectionSourceTree (true);

        // Climbs from the connection towards the root and puts each name in front of the earlier
        // ones, so the outermost comes first. A source parameter "Depth" in a node "Lfo" beside
        // this one reads "Lfo.Depth".
        vantor::valuetree::forEachParent (connection, [&] (juce::ValueTree& t)
        {
            // Stops at the first tree that also contains this parameter, since shared containers
            // would add nothing to the name. A parameter "Macro" of the container around this node
            // therefore appears as plain "Macro".
            if (parameterTree.isAChildOf (t))
                return true;

            if (t.hasType (ids::Parameter) || t.hasType (ids::Node))
            {
                auto name = t[ids::Name].toString();
                names.insert (0, name.isNotEmpty() ? name : t[ids::ID].toString());
            }

            return false;
        });

        tooltip << " - connected to: " << names.joinIntoString (".");
    }

    setTooltip (tooltip);

    // The timer is needed only while something drives the parameter. Edits of a free knob arrive
    // through the value listener.
    if (isConnected)
        start();
    else
        stop();

    repaintParentGraph();
}

void ParameterSlider::onConnectionTreeChange (const juce::ValueTree& tree, bool wasAdded)
{
    // An added node is passed over, but a removed one goes on to the match below, because a source
    // can disappear together with its node.
    if (wasAdded && tree.hasType (ids::Node))
        return;

    if (parameter != nullptr && parameter->matchesConnection (tree))
        updateOnConnectionChange();
}

//==============================================================================
void ParameterSlider::timerCallback()
{
    const auto v = getValueToDisplay();

    // Nothing is repainted once the value rests and the ring has faded out.
    if (v == lastDisplayValue && modulationAlpha <= 0.0f)
        return;

    const auto length = juce::jmax (getMaximum(), getMinimum()) - getMinimum();

    // The reference value moves only when a flash starts, so slow drift adds up. On a range of 0
    // to 10 with 2.0 as reference, 2.05 is a change of 0.005 and only fades the ring, while 2.2 is
    // 0.02 and flashes. With a range of zero length, a changed value divides to infinity and
    // flashes, and an unchanged one gives NaN, which compares false and fades.
    if (std::abs (v - lastDisplayValue) / length > 0.01)
    {
        lastDisplayValue = v;
        modulationAlpha = 1.0f;
        updateLabel();
    }
    else
    {
        modulationAlpha = juce::jmax (modulationAlpha - flashFadePerTick, 0.0f);
    }

    repaint();
}

//==============================================================================
void ParameterSlider::paint (juce::Graphics& g)
{
    // The base class paints first so that the icon and the ring lie on top of the knob.
    juce::Slider::paint (g);

    const auto w = getWidth(), h = getHeight();

    if (NodeTypeRegistry::isUnscaledParameter (parameterTree))
    {
        auto icon = ParameterIcons().createPath ("unscaled");
        // A square of 10 by 10 in the top right corner, cut down to the component's size when that
        // is smaller.
        const juce::Rectangle<float> area ((float) (w - juce::jmin (w, 10)), 0.0f, (float) juce::jmin (w, 10),
                                           (float) juce::jmin (h, 10));

        if (vantor::PathHelpers::canScaleToFit (icon, area))
        {
            vantor::PathHelpers::scalePathIntoArea (icon, area);
            g.setColour (juce::Colour (0x66ffffff));
            g.fillPath (icon);
        }
    }

    if (modulationAlpha > 0.0f && isConnected)
    {
        const auto a = modulationAlpha * 0.7f;
        // Maps the opacity to a byte and limits both ends. A fresh flash has 1.0 * 0.7, which
        // comes to about 178 of 255.
        const auto alphaByte = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f));
        const auto knob = ParameterKnobLookAndFeel::getKnobArea (w, h).toFloat().reduced (8.8f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alphaByte));
        g.drawEllipse (knob, 4.0f);
    }
}

void ParameterSlider::resized()
{
    // The button is 14 pixels wide with a margin of 2 on each side, and gives way on small knobs:
    // a width of 12 leaves 8, and a width of 3 leaves 0 instead of a negative size. The height
    // follows the same rule.
    const auto w = juce::jmax (0, getWidth() < 18 ? getWidth() - 4 : 14);
    const auto h = juce::jmax (0, getHeight() < 18 ? getHeight() - 4 : 14);
    rangeButton.setBounds (2, 2, w, h);
    juce::Slider::resized();
}

//==============================================================================
void ParameterSlider::mouseMove (const juce::MouseEvent& e)
{
    // The null test keeps further moves with Alt held from replacing the editor that is already
    // open.
    if (e.mods.isAltDown() && rangeComponent == nullptr)
        showRangeComponent (true);
    else
        juce::Slider::mouseMove (e);

    // The button's faint state depends on the pointer being over the knob, which the button's own
    // mouse events do not report.
    rangeButton.repaint();
}

void ParameterSlider::mouseEnter (const juce::MouseEvent& e)
{
    updateLabel();

    if (! isEnabled())
        repaintParentGraph();

    if (e.mods.isAltDown())
        showRangeComponent (true);
    else
        juce::Slider::mouseEnter (e);
}

void ParameterSlider::mouseExit (const juce::MouseEvent& e)
{
    // The flag is set only around showTextBox in mouseDown. An exit event arriving during that
    // call would otherwise rewrite the label just as its editor opens.
    if (! suppressLabelUpdate)
        updateLabel();

    if (! isEnabled())
        repaintParentGraph();

    juce::Slider::mouseExit (e);
}

void ParameterSlider::learnIfWaiting()
{
    if (parameter == nullptr || ! learnable)
        return;

    auto* network = getNetwork();
    auto* mc = network != nullptr ? network->getMainController() : nullptr;
    auto* processor = network != nullptr ? dynamic_cast<vantor::Processor*> (network->getScriptProcessor()) : nullptr;

    if (mc == nullptr || processor == nullptr)
        return;

    auto& selection = mc->getInterfaceEditSelection();

    // Without a current component in the selection nothing is waiting to learn, and the press has
    // no effect here.
    if (selection.getCurrentComponent() == nullptr)
        return;

    const auto r = ParameterRange::fromValueTree (parameterTree, ParameterRange::RangeIdentifier::nodalis);

    vantor::InterfaceEditSelection::ParameterDescription d;
    d.processorId = processor->getId();
    d.parameterId = getName();
    d.value = getValue();
    d.minimum = r.rng.start;
    d.maximum = r.rng.end;
    d.skewFactor = r.rng.skew;
    selection.applyParameterDescription (d);
}

void ParameterSlider::showParameterEditor()
{
    auto* n = node.get();
    auto* viewport = findParentComponentOfClass<vantor::ZoomableViewport>();

    if (n == nullptr || viewport == nullptr || ! parameterTree.isValid())
        return;

    auto editor = std::make_unique<MacroPropertyEditor> (n, parameterTree, PropertyIds::Connections);
    editor->setName ("Edit Parameter");
    // The viewport takes over ownership of the editor. The knob's bounds are converted into the
    // viewport's coordinates to tell it where the panel belongs.
    viewport->setCurrentModalWindow (std::move (editor), viewport->getLocalArea (this, getLocalBounds()));
}

void ParameterSlider::mouseDown (const juce::MouseEvent& e)
{
    // Runs ahead of the modifier tests, so a shift press or a right click hands over the learn
    // record too.
    learnIfWaiting();

    // Tested before the popup click, so shift together with a right click opens the text box and
    // not the parameter editor.
    if (e.mods.isShiftDown())
    {
        suppressLabelUpdate = true;
        showTextBox();
        suppressLabelUpdate = false;
        return;
    }

    if (e.mods.isPopupMenu())
    {
        showParameterEditor();
        return;
    }

    // Returning early keeps the press from reaching the slider and starting a drag. A driven knob
    // is disabled and goes on to the base class instead.
    if (auto* graph = NetworkGraphBase::findFor (this); graph != nullptr && graph->isProbeSelectionEnabled() && isEnabled())
    {
        if (parameter != nullptr)
            parameter->probed = ! parameter->probed;

        repaintParentGraph();
        return;
    }

    juce::Slider::mouseDown (e);
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& e)
{
    // JUCE still delivers mouse events to a disabled component, which is also how a double click
    // on a driven knob arrives.
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void ParameterSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
}

void ParameterSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEnabled())
    {
        juce::Slider::mouseDoubleClick (e);
        return;
    }

    handleConnectedDoubleClick();
}

void ParameterSlider::handleConnectedDoubleClick()
{
    if (parameter == nullptr || node == nullptr)
        return;

    if (auto* clone = node->findParentCloneNode())
    {
        // The first entry of the path is the clone's position in the container. A path starting
        // with 2 belongs to the third clone and brings up the message, while one starting with 0,
        // or an empty path, carries on.
        const auto path = CloneNode::getIndexPath (clone->getValueTree().getChildWithName (ids::Nodes), parameterTree);

        if (! path.isEmpty() && path[0] != 0)
        {
            auto* network = getNetwork();
            vantor::showMessageWindow (network != nullptr ? network->getMainController() : nullptr, "Use the first clone",
                                       "Double click on the first clone parameter to remove the connection",
                                       vantor::MessageWithIcon::Info);
            return;
        }
    }

    const auto connection = parameter->getConnectionSourceTree (true);

    if (! connection.isValid())
        return;

    // What the double click changes is one undo step of its own.
    vantor::ControlUndoManager::beginNewTransaction (getUndoManager());

    auto visible = true;

    // One folded node anywhere above the connection is enough to hide the source, so the walk does
    // not stop early.
    vantor::valuetree::forEachParent (connection, [&] (juce::ValueTree& t)
    {
        if (t.hasType (ids::Node) && (bool) t[ids::Folded])
            visible = false;

        return false;
    });

    auto source = vantor::valuetree::findParentWithType (connection, ids::Node);
    auto* um = getUndoManager();

    // An empty description tells the parameter to drop its source. The slider's own value did not
    // follow the modulation, since the timer only reads the live value, so it is brought up to
    // date afterwards. The parameter is tested again because the weak reference may have been
    // cleared by the call.
    const auto removeConnection = [this]
    {
        parameter->addConnectionFrom (juce::var());

        if (parameter != nullptr)
            setValue (parameter->getValue(), juce::dontSendNotification);
    };

    // Here the source is a parameter of a container that holds this knob, so what counts is
    // whether that container shows its parameters. If it does not, the first double click shows
    // them and the next one disconnects.
    if (source.isValid() && parameterTree.isAChildOf (source))
    {
        if ((bool) source[ids::ShowParameters])
            removeConnection();
        else
            source.setProperty (ids::ShowParameters, true, um);

        return;
    }

    if (visible)
    {
        removeConnection();
        return;
    }

    // Unfolds the hidden levels and leaves the connection alone. With a source inside two folded
    // containers, the first double click opens both and the second removes the connection.
    vantor::valuetree::forEachParent (connection, [um] (juce::ValueTree& t)
    {
        if (t.hasType (ids::Node) && (bool) t[ids::Folded])
            t.setProperty (ids::Folded, false, um);

        return false;
    });
}

//==============================================================================
void ParameterSlider::showRangeComponent (bool temporary)
{
    if (temporary)
    {
        if (auto* graph = NetworkGraphBase::findFor (this))
        {
            // The open editors are gathered before the first is closed, so that closing cannot
            // change a child list that is still being walked. Pinned editors are left open.
            juce::Array<RangeComponent*> open;
            collectRangeComponents (graph->getGraphComponent(), open);

            for (auto* rc : open)
                if (rc->isShowing() && rc->isTemporary())
                    rc->close (100);
        }
    }

    // Destroys the old editor before the new one is built. The assignment alone would construct
    // the second while the first still existed.
    rangeComponent.reset();
    rangeComponent = std::make_unique<RangeComponent> (temporary, *this);

    if (auto* p = getParentComponent())
    {
        // The editor becomes a sibling of the slider, so getBounds(), which is relative to the
        // same parent, places it exactly over the knob. Without a parent it is created but not
        // shown.
        p->addAndMakeVisible (*rangeComponent);
        rangeComponent->setBounds (getBounds());
    }
}

void ParameterSlider::closeRangeComponent()
{
    // Deletes the editor at once, so editor code that calls this must not touch its own members
    // afterwards.
    rangeComponent.reset();
    setAlpha (1.0f);
    resized();
}

juce::Array<juce::ValueTree> ParameterSlider::getSourceParameterTrees (const juce::ValueTree& connectionTree)
{
    // Skips the list that holds the connection: its parent is a "Parameter" tree when a container
    // parameter is the source, or a "Node" tree for a modulation source. An invalid tree has
    // invalid parents and falls through to the end.
    const auto grandParent = connectionTree.getParent().getParent();

    if (grandParent.hasType (ids::Parameter))
        return { grandParent };

    if (grandParent.hasType (ids::Node))
    {
        for (const auto& p : grandParent.getChildWithName (ids::Parameters))
            if (p[ids::ID].toString() == "Value")
                return { p };
    }

    // The result holds one invalid tree rather than being empty, so callers have to test the entry
    // and not the array's size.
    return { juce::ValueTree() };
}

} // namespace nodalis
