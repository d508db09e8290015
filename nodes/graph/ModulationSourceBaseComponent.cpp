/*
 * Draws the handle from which a modulation source is dragged onto a parameter, and turns mouse
 * gestures on it into graph actions. The gestures and the icon choice first resolve the source
 * node, either set explicitly or found through the enclosing node component, and without one no
 * drag or editor starts. Dragging starts a drag-and-drop that carries the source's ID and switches
 * on the graph's overlay, which releasing the mouse switches off again; a right click opens an
 * editor for the existing targets. The icons are built as unit-square paths and fitted to the
 * component whenever it is resized.
 */
#include "nodes/graph/ModulationSourceBaseComponent.h"

#include "core/compression/ValueTreeReader.h"
#include "nodes/editor/properties/MacroPropertyEditor.h"
#include "nodes/editor/NetworkGraphBase.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeBase.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/WrapperNode.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <cmath>
#include <utility>

namespace nodalis
{

ModulationSourceBaseComponent::ModulationSourceBaseComponent (vantor::PooledUIUpdater* updater)
    : vantor::PooledUIUpdater::SimpleTimer (updater, true),
      iconPath (createDragIconPath()),
      unscaledPath (createUnscaledIconPath())
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (createDragIcon());
    // The change from the initial empty size triggers resized(), which fits both icon paths to the
    // component.
    setSize (DefaultWidth, DefaultHeight);
}

ModulationSourceBaseComponent::~ModulationSourceBaseComponent()
{
    // Done here, while the paths and the source reference still exist; members are destroyed
    // before base classes.
    detachFromUpdater();
}

const juce::String& ModulationSourceBaseComponent::getDefaultText()
{
    // Static, so the returned reference stays valid after the call.
    static const juce::String text ("Drag to modulation target");
    return text;
}

juce::Colour ModulationSourceBaseComponent::getNodeColour (const NodeBase* node, juce::Colour fallback)
{
    if (node == nullptr)
        return fallback;

    // Read as 64 bits because an opaque ARGB value exceeds the signed 32-bit range. 0xff717171 may
    // be stored as 4285624689 or as -9342607; the mask turns both into the same colour. A result
    // of 0 counts as no colour and gives the fallback.
    const auto stored = vantor::ValueTreeReader::toInt64 (node->getValueTree()[PropertyIds::NodeColour], 0);
    const auto argb = (juce::uint32) (stored & 0xffffffff);
    return argb != 0 ? juce::Colour (argb) : fallback;
}

// A container stands for its locked modulation child, which may be null. A node that is no
// modulation source clears the reference, and getSourceNode() then searches the parents again.
void ModulationSourceBaseComponent::setSourceNode (NodeBase* node)
{
    if (auto* container = dynamic_cast<NodeContainer*> (node))
        node = container->getLockedModNode();

    sourceNode = dynamic_cast<ModulationSourceNode*> (node);
}

// Caches the node it finds, even though it is const. A failed search is not remembered: a handle
// asked before it sits inside a node component finds its source on a later call.
ModulationSourceNode* ModulationSourceBaseComponent::getSourceNode() const
{
    if (auto* cached = dynamic_cast<ModulationSourceNode*> (sourceNode.get()))
        return cached;

    // Only the first node component above counts: a handle inside a
    // container's component without a locked modulation child has none,
    // whatever encloses that container.
    if (auto* nc = findParentComponentOfClass<NodeComponent>())
    {
        NodeBase* n = nc->getNode();

        if (auto* container = dynamic_cast<NodeContainer*> (n))
            n = container->getLockedModNode();

        sourceNode = dynamic_cast<ModulationSourceNode*> (n);
    }

    return dynamic_cast<ModulationSourceNode*> (sourceNode.get());
}

// Names the source by ID, not by pointer, so the description keeps no hold on the node during the
// drag. The var takes ownership of the reference-counted object; without a source the result is a
// void var.
juce::var ModulationSourceBaseComponent::createDragDescription() const
{
    auto* source = getSourceNode();

    if (source == nullptr)
        return {};

    auto* obj = new juce::DynamicObject();
    obj->setProperty (PropertyIds::ID, source->getValueTree()[PropertyIds::ID].toString());
    obj->setProperty (PropertyIds::Automated, true);
    return juce::var (obj);
}

std::unique_ptr<juce::Component> ModulationSourceBaseComponent::createTargetEditor (ModulationSourceNode& source)
{
    return std::make_unique<MacroPropertyEditor> (&source, source.getValueTree(), PropertyIds::ModulationTargets);
}

// Reacts to the right button only; a left press does nothing until it becomes a drag.
void ModulationSourceBaseComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* source = getSourceNode();

    if (source == nullptr || ! e.mods.isRightButtonDown())
        return;

    auto* viewport = findParentComponentOfClass<vantor::ZoomableViewport>();

    if (viewport == nullptr)
        return;

    if (auto editor = createTargetEditor (*source))
    {
        // The name must be set before the move below, which leaves this pointer empty. The
        // handle's bounds are converted to the viewport's coordinates, as the viewport shows the
        // window.
        editor->setName ("Edit Modulation Targets");
        viewport->setCurrentModalWindow (std::move (editor), viewport->getLocalArea (this, getLocalBounds()));
    }
}

void ModulationSourceBaseComponent::setGraphDragOverlay (bool on)
{
    if (auto* graph = NetworkGraphBase::findFor (this))
    {
        graph->setDragOverlayEnabled (on);
        graph->getGraphComponent().repaint();
    }
}

// Called repeatedly while the mouse moves, so a drag is started only if none is active; scrolling
// and overlay are updated on each call. The image passed to the drag is made without an icon and
// is fully transparent: the icon the user sees is the mouse cursor set in the constructor.
void ModulationSourceBaseComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (getSourceNode() == nullptr)
        return;

    // The graph is the drag container (its node components are none), so a
    // drag out of a sub-root and out of the network root start alike.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        if (! container->isDragAndDropActive())
            container->startDragging (createDragDescription(), this, juce::ScaledImage (createDragImageStatic (false), 1.0),
                                      false);

    vantor::ZoomableViewport::checkDragScroll (e, false);
    setGraphDragOverlay (true);
    // Tells mouseUp() that there is an overlay to remove, even if the source no longer resolves by
    // then.
    dragging = true;
}

// The exchange comes first in the condition, so the flag is cleared on every path. Only a release
// with neither a drag nor a source returns early; a plain click on a handle with a source also
// runs the clean-up, which then just leaves the overlay off.
void ModulationSourceBaseComponent::mouseUp (const juce::MouseEvent& e)
{
    // A drag that began with a source ends even when the source went during
    // it (the node deleted before the graph rebuilt).
    if (! std::exchange (dragging, false) && getSourceNode() == nullptr)
        return;

    vantor::ZoomableViewport::checkDragScroll (e, true);
    setGraphDragOverlay (false);
}

bool ModulationSourceBaseComponent::showsUnscaledIcon() const
{
    auto* s = getSourceNode();
    return s != nullptr && ! s->hasNormalisedOutput();
}

void ModulationSourceBaseComponent::resized()
{
    // Reserves a square at the left for the drag icon and one at the right for the unscaled icon.
    // At 256 x 32 both s and m are 32: the icons get 24 x 24 areas starting at x = 4 and x = 228.
    // When the component is no wider than high, m is 0 and the right icon has no width.
    const auto w = getWidth(), h = getHeight();
    const auto s = juce::jmin (w, h);
    const auto m = juce::jmin (w - s, h);

    // Rebuilt from the unit shape each time, so repeated resizing doesn't accumulate scaling; jmax
    // keeps small components from giving negative sizes.
    iconPath = createDragIconPath();
    vantor::PathHelpers::scalePathIntoArea (iconPath, { 4.0f, 4.0f, (float) juce::jmax (s - 8, 0), (float) juce::jmax (h - 8, 0) });

    unscaledPath = createUnscaledIconPath();
    vantor::PathHelpers::scalePathIntoArea (unscaledPath, { (float) (w - m + 4), 4.0f, (float) juce::jmax (m - 8, 0),
                                                            (float) juce::jmax (h - 8, 0) });

    // Horizontal distance from the component's centre to the drag icon's centre, at 256 x 32: 12 +
    // 4 - 128 = -112. The vertical value below is -16 - 3 = -19.
    getProperties().set ("circleOffsetX", (double) juce::jmax (s - 8, 0) * 0.5 + 4.0 - (double) (w / 2));
    getProperties().set ("circleOffsetY", (double) h * -0.5 - 3.0);
}

// The two factors multiply: pressing while hovering gives 1.4 x 1.4 = 1.96 times the base
// brightness, which for this grey still stays below full white.
juce::Colour ModulationSourceBaseComponent::getHandleColour (bool mouseOver, bool mouseDown)
{
    auto c = juce::Colour (0xff717171);

    if (mouseOver)
        c = c.withMultipliedBrightness (1.4f);

    if (mouseDown)
        c = c.withMultipliedBrightness (1.4f);

    return c;
}

void ModulationSourceBaseComponent::paint (juce::Graphics& g)
{
    drawDragArea (g, getLocalBounds().toFloat(), getHandleColour (isMouseOver (true), isMouseButtonDown (true)));
}

// The text may take up less than 80% of the width. For a 256-pixel handle, reduced to 254, the
// limit is 203.2: a text 203 wide fits, one of 204 doesn't.
bool ModulationSourceBaseComponent::textFits (float shrunkWidth, const juce::String& text)
{
    const auto textWidth = std::ceil (vantor::getLatoRegular (14.0f).getStringWidthFloat (text));
    return 0.8f * shrunkWidth > textWidth;
}

void ModulationSourceBaseComponent::drawDragArea (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                                                  juce::String text)
{
    // Shrinks by one pixel per side for the outline, but by no more than half the size, so a tiny
    // area ends at zero instead of going negative.
    const auto b = area.reduced (juce::jmin (1.0f, area.getWidth() / 2.0f), juce::jmin (1.0f, area.getHeight() / 2.0f));

    g.setColour (colour);
    g.drawRoundedRectangle (b, b.getHeight() / 2.0f, 1.0f);
    g.setFont (vantor::getLatoRegular (14.0f));
    // The icons lie where resized() put them, in component coordinates; the area passed in shapes
    // only the outline and the text.
    g.fillPath (iconPath);

    if (showsUnscaledIcon())
        g.fillPath (unscaledPath);

    if (text.isEmpty())
        text = getDefaultText();

    // A text that doesn't fit is left out entirely, not shortened.
    if (textFits (b.getWidth(), text))
        g.drawText (text, b, juce::Justification::centred, true);
}

juce::Image ModulationSourceBaseComponent::createDragImageStatic (bool withIcon)
{
    double scale = 1.0;

    // Without a primary display the scale stays 1.
    if (auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = d->scale;

    return createDragImageStatic (withIcon, scale);
}

juce::Image ModulationSourceBaseComponent::createDragImageStatic (bool withIcon, double displayScale)
{
    // Catches NaN, infinity, zero and negative scales before the size is derived from them.
    if (! std::isfinite (displayScale) || displayScale <= 0.0)
        displayScale = 1.0;

    // 28 pixels at scale 1, 42 at 1.5. Capping the scale at 32 before rounding keeps the
    // conversion to int in range (at most 896), and the lower limit gives a tiny scale such as
    // 0.01 one pixel instead of an invalid empty image.
    const auto size = juce::jlimit (1, 1024, (int) std::lround (28.0 * juce::jmin (displayScale, 32.0)));
    juce::Image image (juce::Image::ARGB, size, size, true);

    if (withIcon)
    {
        auto p = createDragIconPath();

        if (! p.isEmpty())
        {
            vantor::PathHelpers::scalePathIntoArea (p, { 0.0f, 0.0f, (float) size, (float) size });
            juce::Graphics g (image);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xE6));
            g.fillPath (p);
        }
    }

    return image;
}

juce::MouseCursor ModulationSourceBaseComponent::createDragIcon()
{
    return juce::MouseCursor (juce::ScaledImage (createDragImageStatic (true), 1.0), { 14, 14 });
}

juce::Path ModulationSourceBaseComponent::createDragIconPath()
{
    // Four arrows pointing out of a centre dot: "take this and move it".
    juce::Path p;
    // Spans 0.38 to 0.62, centred on 0.5; the arrow shafts end at 0.32, which leaves a gap of 0.06
    // around the dot.
    p.addEllipse (0.38f, 0.38f, 0.24f, 0.24f);

    for (int i = 0; i < 4; ++i)
    {
        juce::Path arrow;
        arrow.startNewSubPath (0.5f, 0.0f);
        arrow.lineTo (0.66f, 0.18f);
        arrow.lineTo (0.55f, 0.18f);
        arrow.lineTo (0.55f, 0.32f);
        arrow.lineTo (0.45f, 0.32f);
        arrow.lineTo (0.45f, 0.18f);
        arrow.lineTo (0.34f, 0.18f);
        arrow.closeSubPath();
        // Each arrow is drawn pointing up and turned about the centre by i quarter turns: for i =
        // 1 the tip moves from (0.5, 0) to (1, 0.5). The four tips touch the edges of the unit
        // square.
        arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi * (float) i, 0.5f, 0.5f));
        p.addPath (arrow);
    }

    return p;
}

juce::Path ModulationSourceBaseComponent::createUnscaledIconPath()
{
    // A double-headed arrow over a bar: a value beyond the 0 ... 1 range.
    juce::Path p;
    p.startNewSubPath (0.0f, 0.35f);
    p.lineTo (0.2f, 0.15f);
    p.lineTo (0.2f, 0.28f);
    p.lineTo (0.8f, 0.28f);
    p.lineTo (0.8f, 0.15f);
    p.lineTo (1.0f, 0.35f);
    p.lineTo (0.8f, 0.55f);
    p.lineTo (0.8f, 0.42f);
    p.lineTo (0.2f, 0.42f);
    p.lineTo (0.2f, 0.55f);
    p.closeSubPath();
    p.addRectangle (0.0f, 0.75f, 1.0f, 0.12f);
    // The two thin strips at the sides reach from top to bottom, so the path's bounds are the
    // whole unit square; the arrow and bar alone would span only 0.15 to 0.87 in height.
    p.addRectangle (0.0f, 0.0f, 0.01f, 1.0f);
    p.addRectangle (0.99f, 0.0f, 0.01f, 1.0f);
    return p;
}

//==============================================================================
juce::Component* ModulationHandleEditor::createExtraComponentForNode (NodeBase& n, void*, vantor::PooledUIUpdater* updater)
{
    // Nothing here keeps the handle, so the caller owns it. The source is set directly, which lets
    // the handle work without searching its parents; for a container node it becomes the locked
    // modulation child.
    auto* handle = new ModulationSourceBaseComponent (updater);
    handle->setSourceNode (&n);
    return handle;
}

} // namespace nodalis
