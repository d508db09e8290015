/*
 * Draws and drives the small cable handle inside a send or receive node. A press on one editor
 * starts a drag and highlights the possible partners; the editor under the drag then checks the
 * settings and, on a drop, makes the connection through the send's cable. The cable object itself
 * holds the connection: the editor asks it again whenever it needs to know, and only the meter's
 * visibility and the hover flags are kept here. Code that changes the connection must therefore
 * call updateConnectedState afterwards, on both editors after a drop.
 */
#include "nodes/routing/DynamicCableEditor.h"

#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <cmath>

namespace nodalis::cable
{

namespace
{
// All four are ARGB with the alpha in the top byte. The highlight is the match colour at alpha
// 0x1a, 26 of 255 or about a tenth, so the meter stays readable beneath it.
constexpr juce::uint32 outlineColour = 0x80ffffff;
constexpr juce::uint32 errorColour = 0xffff0000;
constexpr juce::uint32 matchColour = 0xff90ffb1;
constexpr juce::uint32 highlightColour = 0x1a90ffb1;

// A null pointer gives null here, so callers can pass a drag source that may already be deleted.
dynamic::editor* asEditor (juce::Component* c) { return dynamic_cast<dynamic::editor*> (c); }
} // namespace

juce::Component* dynamic::editor::createExtraComponentForObject (NodeBase&, mothernode* object, vantor::PooledUIUpdater* updater)
{
    // An object of another type casts to null. The editor is still built then and acts as an
    // unconnected receive editor.
    return new editor (dynamic_cast<routing::base*> (object), updater);
}

dynamic::editor::editor (routing::base* object, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<routing::base> (object, updater), meter (0.0f, 0.0f, vantor::VuMeter::StereoHorizontal)
{
    icon.setUsingNonZeroWinding (true);

    addAndMakeVisible (meter);
    // Presses on the meter fall through to this editor, so a drag can start anywhere on it.
    meter.setInterceptsMouseClicks (false, false);
    meter.setLinearMode();

    // Values 0: the stereo levels start at the floor, not full scale.
    meter.setType (vantor::VuMeter::StereoHorizontal);
    meter.setColour (vantor::VuMeter::backgroundColour, juce::Colour (0xff383838));
    meter.setColour (vantor::VuMeter::ledColour, juce::Colour (0xffaaaaaa));

    // The graph view joins the editors that carry this property.
    getProperties().set ("dynamicCableEditor", true);

    // This calls resized() at once, which lays out the meter and builds the icon, so the meter has
    // to be a child and set up by now.
    setSize (DefaultWidth, DefaultHeight);
    setMouseCursor (ModulationSourceBaseComponent::createDragIcon());
    start();
    updateConnectedState();
}

dynamic::editor::~editor()
{
    // Weak references to this editor turn null before any member is destroyed. The timer goes
    // next, while the meter that timerCallback writes to still exists.
    masterReference.clear();
    detachFromUpdater();
}

bool dynamic::editor::isConnected() const
{
    if (auto* s = getSend())
        return s->cable.getConnectionText().isNotEmpty();

    if (auto* r = getReceive())
        return r->isConnected();

    return false;
}

void dynamic::editor::updateConnectedState()
{
    // paint() tests this visibility to choose the hint text, so the meter and the text never show
    // together.
    meter.setVisible (isConnected());
    repaint();
}

Error dynamic::editor::checkSpecs (const dynamic& sendCable)
{
    const auto s = sendCable.getSendSpecs();
    const auto r = sendCable.getReceiveSpecs();

    if (s.isEmpty() || r.isEmpty())
        return {};

    // The first mismatch wins. A send with 2 channels at 44100 Hz against a receive with 1 channel
    // at 48000 Hz gives { 3, 2, 1 }, and the rates go unreported until the channels agree.
    if (s.numChannels != r.numChannels)
        return { 3, s.numChannels, r.numChannels };

    // The rates are compared unrounded; rounding is only for the numbers in the report.
    if (s.sampleRate != r.sampleRate)
        return { 7, juce::roundToInt (s.sampleRate), juce::roundToInt (r.sampleRate) };

    if (s.blockSize != r.blockSize)
        return { 4, s.blockSize, r.blockSize };

    return {};
}

//==============================================================================
void dynamic::editor::timerCallback()
{
    const meter_values* values = nullptr;
    float gain = 1.0f;

    if (auto* s = getSend())
    {
        values = &s->cable.getMeterValues();
    }
    else if (auto* r = getReceive())
    {
        values = &r->getMeterValues();
        gain = r->feedback.load (std::memory_order_relaxed);
    }

    if (values == nullptr)
    {
        meter.setPeak (0.0f, 0.0f);
        return;
    }

    // A cable that blew up (inf, nan, an enormous peak) shows full scale at
    // most: the meter holds what it is given and falls 3 dB a tick, so an
    // infinite value would hold it up for good.
    const auto shown = [gain] (float v)
    {
        // The nan test must follow the multiplication, because an infinite peak times a gain of 0
        // is nan, and jlimit would let nan through. A peak of 3 at gain 0.5 gives 1.5 and shows as
        // 1.
        const auto scaled = v * gain;
        return std::isnan (scaled) ? 0.0f : juce::jlimit (-1.0f, 1.0f, scaled);
    };

    const auto left = values->get (0);
    const auto right = values->getNumChannels() == 2 ? values->get (1) : left;
    meter.setPeak (shown (left), shown (right));
}

//==============================================================================
void dynamic::editor::resized()
{
    const auto w = getWidth(), h = getHeight();

    auto b = getLocalBounds();
    // The limits keep narrow editors valid: at a width of 20 the right margin takes 15, the left
    // one the remaining 5, and the meter gets width 0.
    b.removeFromRight (juce::jmin (15, b.getWidth()));
    b.removeFromLeft (juce::jmin (15, b.getWidth()));
    const auto shrunk = juce::Rectangle<int> (b.getX() + 1, b.getY() + 1, juce::jmax (0, b.getWidth() - 2), juce::jmax (0, b.getHeight() - 2));
    meter.setBounds (shrunk);

    const auto sendEditor = isSendEditor();
    // At 100 x 18 this is 18, so a send's icon area starts at x = 82 + 2 and measures 14 x 14.
    const auto s = juce::jmin (w, h);
    const auto x = sendEditor ? w - s : 0;

    // Start from a fresh glyph each time: the fit below changes the path in place, and an icon
    // cleared at zero size could not be scaled up again.
    icon = createIconPath();
    icon.setUsingNonZeroWinding (true);

    const auto area = juce::Rectangle<float> ((float) (x + 2), 2.0f, (float) juce::jmax (s - 4, 0), (float) juce::jmax (h - 4, 0));

    // An area of no size leaves no icon (the glyph at its drawn size would
    // cover the editor).
    if (area.isEmpty())
        icon.clear();
    else if (! icon.isEmpty())
        icon.applyTransform (icon.getTransformToScaleToFit (area, true, juce::Justification::centred));

    getProperties().set ("circleOffsetX", sendEditor ? 41.0 : -41.0);
    getProperties().set ("circleOffsetY", -11.5);
}

void dynamic::editor::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    g.setColour (juce::Colour (outlineColour));
    // The half pixel offset centres the 1 px line on the outermost pixels, so it is neither
    // blurred nor cut off at the edge.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), (float) (h / 2), 1.0f);
    g.fillPath (icon);

    if (! meter.isVisible())
    {
        g.setFont (vantor::getLatoBold (12.0f));
        g.drawText (getDragText (isSendEditor()), meter.getBounds(), juce::Justification::centred, true);
    }

    if (dragOver)
    {
        // dragError is read only while dragOver is set, so a result left from an earlier hover is
        // not seen.
        g.setColour (juce::Colour (dragError.code != 0 ? errorColour : matchColour));
        g.drawRect (getLocalBounds(), 1);
    }
}

void dynamic::editor::paintOverChildren (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto corner = (float) (getHeight() / 2);

    if (highlight)
    {
        g.setColour (juce::Colour (highlightColour));
        g.fillRoundedRectangle (area, corner);
    }

    if (isMouseOverOrDragging (true) && ! isSendEditor() && isConnected())
    {
        // The cast selects the 0 to 255 overload of withAlpha; the float one expects 0 to 1. 0x33
        // is 51 of 255, a fifth.
        g.setColour (juce::Colour (errorColour).withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (area, corner);
    }
}

//==============================================================================
juce::Component* dynamic::editor::findDragContainer() const
{
    // The loop climbs to the top and each match replaces the one before, which leaves the
    // outermost.
    juce::Component* found = nullptr;

    for (auto* nc = findParentComponentOfClass<NodeComponent>(); nc != nullptr;
         nc = nc->findParentComponentOfClass<NodeComponent>())
        if (dynamic_cast<juce::DragAndDropContainer*> (nc) != nullptr)
            found = nc;

    // The node components of the graph are no drag containers: the graph
    // view is.
    if (found == nullptr)
        found = dynamic_cast<juce::Component*> (juce::DragAndDropContainer::findParentDragContainerFor (const_cast<editor*> (this)));

    return found;
}

template <typename F>
void dynamic::editor::forEachEditorInContainer (F&& f)
{
    // Without a container f is never called.
    auto* container = findDragContainer();

    if (container == nullptr)
        return;

    // Depth first, parents before their children, the whole tree (a
    // callback that repaints never changes the tree).
    std::function<void (juce::Component*)> visit = [&] (juce::Component* c)
    {
        if (auto* e = asEditor (c))
            f (*e);

        for (auto* child : c->getChildren())
            visit (child);
    };

    visit (container);
}

void dynamic::editor::repaintGraph()
{
    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

bool dynamic::editor::disconnectReceive()
{
    auto* r = getReceive();

    if (r == nullptr || ! r->isConnected())
        return false;

    // The source is used without a null check, which relies on the isConnected() test above.
    r->getSource()->connect (*r, false);
    return true;
}

void dynamic::editor::mouseDown (const juce::MouseEvent& e)
{
    // On a send editor or an unconnected receive this press does nothing, and it never starts a
    // drag.
    if (e.mods.isRightButtonDown())
    {
        if (disconnectReceive())
        {
            repaintGraph();
            updateConnectedState();
        }

        return;
    }

    auto* container = findDragContainer();

    if (container == nullptr)
        return;

    // The drag description stays empty because targets recognise the drag by its source component,
    // which they cast to an editor.
    if (auto* dc = dynamic_cast<juce::DragAndDropContainer*> (container); dc != nullptr && ! dc->isDragAndDropActive())
        dc->startDragging ({}, this, juce::ScaledImage (ModulationSourceBaseComponent::createDragImageStatic (false), 1.0), false);

    repaintGraph();

    forEachEditorInContainer ([this] (editor& other)
    {
        if (isCompatibleWith (other))
        {
            other.highlight = true;
            other.repaint();
        }
    });
}

void dynamic::editor::mouseDrag (const juce::MouseEvent& e)
{
    vantor::ZoomableViewport::checkDragScroll (e, false);
    repaintGraph();
}

void dynamic::editor::mouseUp (const juce::MouseEvent& e)
{
    // Clears every editor, not just the compatible ones, since a drop may have changed things
    // meanwhile. JUCE sends the release to the component that was pressed, wherever the mouse is
    // by then.
    forEachEditorInContainer ([] (editor& other)
    {
        other.highlight = false;
        other.repaint();
    });

    vantor::ZoomableViewport::checkDragScroll (e, true);
    repaintGraph();
}

void dynamic::editor::mouseDoubleClick (const juce::MouseEvent&)
{
    disconnectReceive();
    repaintGraph();
    updateConnectedState();
}

//==============================================================================
bool dynamic::editor::isInterestedInDragSource (const SourceDetails& details)
{
    // A drag that comes from some other kind of component casts to null and is refused.
    auto* source = asEditor (details.sourceComponent.get());
    return source != nullptr && isCompatibleWith (*source);
}

void dynamic::editor::itemDragEnter (const SourceDetails& details)
{
    dragOver = true;
    dragError = {};

    auto* source = asEditor (details.sourceComponent.get());
    // The drag can run either way, so the send is this editor or the source. Its cable holds the
    // settings of both sides.
    auto* send = isSendEditor() ? getSend() : (source != nullptr ? source->getSend() : nullptr);

    if (send != nullptr)
        dragError = checkSpecs (send->cable);

    repaint();
}

void dynamic::editor::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void dynamic::editor::itemDropped (const SourceDetails& details)
{
    auto* source = asEditor (details.sourceComponent.get());

    if (source != nullptr)
    {
        // connect() is called on the send's cable whichever way the drag went. dragError is not
        // consulted: a red frame warns but does not block the drop.
        if (auto* s = getSend(); s != nullptr)
        {
            if (auto* r = source->getReceive())
                s->cable.connect (*r, true);
        }
        else if (auto* r = getReceive(); r != nullptr)
        {
            if (auto* s2 = source->getSend())
                s2->cable.connect (*r, true);
        }
    }

    if (auto* container = findDragContainer())
        container->repaint();

    // JUCE does not call itemDragExit after a drop, so the frame would stay without this.
    dragOver = false;

    if (source != nullptr)
        source->updateConnectedState();

    updateConnectedState();
}

//==============================================================================
juce::Path dynamic::editor::createIconPath()
{
    // Built in a 196 x 192 box: four corner arcs and a four-pointed star
    // between them.
    juce::Path p;
    const float w = 196.0f, h = 192.0f, cx = w * 0.5f, cy = h * 0.5f;
    const float arc = 46.0f, t = 14.0f;

    auto cornerArc = [&] (float x, float y, float fromAngle)
    {
        juce::Path a;
        a.addCentredArc (x, y, arc, arc, 0.0f, fromAngle, fromAngle + juce::MathConstants<float>::halfPi, true);
        // Turns the arc's centre line into a filled outline, since paint() fills the icon and does
        // not stroke it.
        juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (a, a);
        p.addPath (a);
    };

    const auto pi = juce::MathConstants<float>::pi;
    // Angles run clockwise from twelve o'clock, so this is the top left quarter. Its centre at 46
    // + 7 = 53 puts the outer edge of the stroke, 46 + 7 further out, exactly on the box edge at
    // 0.
    cornerArc (arc + t * 0.5f, arc + t * 0.5f, -pi * 0.5f);
    cornerArc (w - arc - t * 0.5f, arc + t * 0.5f, 0.0f);
    cornerArc (w - arc - t * 0.5f, h - arc - t * 0.5f, pi * 0.5f);
    cornerArc (arc + t * 0.5f, h - arc - t * 0.5f, pi);

    juce::Path star;
    // The points reach 58 from the centre (98, 96), so the star spans 40 to 156 across and 38 to
    // 154 down.
    star.addStar ({ cx, cy }, 4, 14.0f, 58.0f, 0.0f);
    p.addPath (star);

    return p;
}

} // namespace nodalis::cable
