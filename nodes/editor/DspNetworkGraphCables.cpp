// The cables of the graph view: everything paintOverChildren draws over the
// node components (see the "Cables" block of DspNetworkGraph.h).

#include "nodes/editor/DspNetworkGraph.h"

#include "nodes/containers/CloneNode.h"
#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/knobs/MacroParameterSlider.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/NodeHelpManager.h"
#include "nodes/editor/knobs/ParameterSlider.h"
#include "nodes/graph/InterpretedNode.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/graph/editors/MultiConnectionEditor.h"
#include "nodes/network/ConnectionSource.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/WrapperNode.h"
#include "nodes/routing/DynamicCable.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace nodalis
{

namespace cids = PropertyIds;

namespace
{

// Searches depth first and tests the component itself before its children, so a match at the root
// wins over one further down. Returns null when the whole subtree has none.
template <typename T>
T* findFirstIn (juce::Component& c)
{
    if (auto* t = dynamic_cast<T*> (&c))
        return t;

    for (auto* child : c.getChildren())
        if (auto* t = findFirstIn<T> (*child))
            return t;

    return nullptr;
}

// Walks the same way as findFirstIn but keeps descending after a match, so matches nested inside
// other matches are collected too. Results are appended in parent-before-child order and the list
// is not cleared first.
template <typename T>
void findAllIn (juce::Array<T*>& list, juce::Component& c)
{
    if (auto* t = dynamic_cast<T*> (&c))
        list.add (t);

    for (auto* child : c.getChildren())
        findAllIn (list, *child);
}

// Accepts null so that callers can pass the result of a node lookup straight in; a missing node
// counts as not shown.
bool isShown (const NodeBase* n) { return n != nullptr && n->isBodyShown(); }

bool isAncestorOrSame (const juce::ValueTree& ancestor, const juce::ValueTree& tree)
{
    // isAChildOf is strict, so equality is tested separately. The validity test comes first
    // because two invalid trees compare equal and would otherwise count as a match.
    return ancestor.isValid() && (ancestor == tree || tree.isAChildOf (ancestor));
}

// The colour of output i of n (the multi-output rule): hues from 0.2 to 0.8.
juce::Colour getOutputColour (int index, int numOutputs)
{
    // Keeps the division below from running with a zero count.
    if (numOutputs <= 0)
        return juce::Colours::transparentBlack;

    // Dividing by the count, not by count minus one, spaces the hues evenly and leaves 0.8 itself
    // unused: four outputs get 0.2, 0.35, 0.5 and 0.65. A single output gets 0.2.
    const auto hue = (float) index / (float) numOutputs * 0.6f + 0.2f;
    return juce::Colour::fromHSV (hue, 0.3f, 1.0f, 1.0f);
}

// The object inside a built-in node, seen as its mothernode (null for any
// other node).
mothernode* getMotherNode (NodeBase* n)
{
    // The three interpreted node classes are tried in turn because each has its own getOpaqueNode.
    // A null node fails all three casts and ends at the null return.
    if (auto* i = dynamic_cast<InterpretedNode*> (n))
        return i->getOpaqueNode().motherNode;

    if (auto* i = dynamic_cast<InterpretedModNode*> (n))
        return i->getOpaqueNode().motherNode;

    if (auto* i = dynamic_cast<InterpretedCableNode*> (n))
        return i->getOpaqueNode().motherNode;

    return nullptr;
}

// The search starts at the component's parent, so this is meant for things inside a node
// component; passing a node component itself would give the node around it, if any. Null in gives
// null out.
NodeBase* getNodeOf (juce::Component* c)
{
    if (auto* nc = c != nullptr ? c->findParentComponentOfClass<NodeComponent>() : nullptr)
        return nc->getNode();

    return nullptr;
}

} // namespace

//==============================================================================
juce::String DspNetworkGraph::getBlockSizeText (int blockSize)
{
    // Only the value 1 takes the singular: 1 gives "1 sample", 64 gives "64 samples".
    return blockSize == 1 ? juce::String ("1 sample") : juce::String (blockSize) + " samples";
}

// The painter's cables all come through here by way of CablePainter::draw, so a paint recorder,
// when one is set, sees each call with the exact arguments that go to the look and feel.
juce::Point<float> DspNetworkGraph::drawCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                               juce::Colour colour, float alpha, juce::Colour holeColour,
                                               bool returnMidPoint, bool hanging, juce::Point<float> velocity)
{
    if (paintRecorder != nullptr)
        paintRecorder->cablePainted ({ start, end, colour, alpha, holeColour, returnMidPoint, hanging, velocity });

    return vantor::GlobalVantorLookAndFeel::paintCable (g, start, end, colour, alpha, holeColour, returnMidPoint, hanging,
                                                        velocity);
}

// The recorder gets the area and colour before they are filled, as in drawCable, so marks and
// cables are recorded in the order they are painted.
void DspNetworkGraph::fillMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    if (paintRecorder != nullptr)
        paintRecorder->markPainted (area, colour);

    g.setColour (colour);
    g.fillRect (area);
}

void DspNetworkGraph::paintBlockSizeLabel (juce::Graphics& g, juce::Point<float> pos, juce::Colour colour, float alpha,
                                           NodeBase* source, NodeBase* target)
{
    // A label needs two different nodes; a node connected to itself has no container between its
    // ends to report on.
    if (source == nullptr || target == nullptr || source == target)
        return;

    auto* network = source->getRootNetwork();

    if (network == nullptr)
        return;

    // The lowest tree that holds both, then its parent and the node that
    // owns that: the container whose block size the connection runs at.
    auto common = source->getValueTree();
    const auto other = target->getValueTree();

    // Climbs from the source until the tree also holds the target. With nodes B and C in the node
    // list of container A, B does not hold C but the list does, so common stops at that list.
    // Trees with no shared ancestor end at an invalid tree.
    while (common.isValid() && ! isAncestorOrSame (common, other))
        common = common.getParent();

    if (! common.isValid())
        return;

    // Starts one level above common. When common is a node list, its parent is the container. When
    // one node holds the other, common is the outer node's own tree, and the climb goes on to the
    // container around it.
    auto owner = common.getParent();

    while (owner.isValid() && ! owner.hasType (cids::Node))
        owner = owner.getParent();

    NodeBase* container = nullptr;

    // Trees are compared by identity, not by content, so a node matches only when it was built on
    // this very tree.
    for (auto* n : network->getNodeList())
        if (n != nullptr && n->getValueTree() == owner)
            container = n;

    if (container == nullptr)
        return;

    // The box is sized from the text at this font, 15 pixels wider and a fixed 24 high, so the
    // radius of 12 below gives fully rounded ends.
    const auto text = getBlockSizeText (container->getProfiledBlockLength());
    const auto font = vantor::getLatoBold (14.0f);
    const auto box = juce::Rectangle<float> (font.getStringWidthFloat (text) + 15.0f, 24.0f).withCentre (pos);

    g.setColour (juce::Colours::black.withAlpha (alpha));
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (colour.withAlpha (alpha));
    g.drawRoundedRectangle (box, 12.0f, 1.0f);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, true);
}

//==============================================================================
// One paint's collected components and hover state.
struct DspNetworkGraph::CablePainter
{
    // Takes a snapshot of the graph's components and the mouse. The lists hold raw pointers, so a
    // painter is good for one paint call only and must not be kept after it.
    CablePainter (DspNetworkGraph& graph, juce::Graphics& graphics) : parent (graph), g (graphics)
    {
        DspNetworkGraph::fillChildComponentList (sliders, &parent);
        DspNetworkGraph::fillChildComponentList (modSources, &parent);
        DspNetworkGraph::fillChildComponentList (headers, &parent);
        DspNetworkGraph::fillChildComponentList (lockedContainers, &parent);
        DspNetworkGraph::fillChildComponentList (nodeComponents, &parent);

        // MultiOutputDragSource and the cable editor flag can't be collected by a component class
        // like the lists above, so each component in the graph is tested for them.
        juce::Array<juce::Component*> all;
        DspNetworkGraph::fillChildComponentList (all, &parent);

        for (auto* c : all)
        {
            if (auto* m = dynamic_cast<MultiOutputDragSource*> (c))
                multiOutputs.add ({ c, m });

            // A component without this property yields an empty var, which converts to false.
            if ((bool) c->getProperties()["dynamicCableEditor"])
                cableEditors.add (c);
        }

        mouse = parent.getMouseState();
        // With cables hidden they are still drawn, but at a tenth of full strength; hovering then
        // lifts the related ones to hoverAlpha, 0.5, or 0.6 with a button down.
        defaultAlpha = parent.showCables ? 1.0f : 0.1f;
        hoverAlpha = mouse.buttonDown ? 0.6f : 0.5f;

        // The hover list is filled only while cables are hidden, since alphaFor ignores it when
        // they are shown.
        if (auto* u = mouse.underMouse; ! parent.showCables && u != nullptr)
        {
            // findParentComponentOfClass skips the component it is called on, so the component
            // under the mouse is tested first and its parents after.
            if (auto* m = dynamic_cast<MacroParameterSlider*> (u))
                hovered.add (m);
            else if (auto* m2 = u->findParentComponentOfClass<MacroParameterSlider>())
                hovered.add (m2);

            if (dynamic_cast<ModulationSourceBaseComponent*> (u) != nullptr || dynamic_cast<MultiOutputDragSource*> (u) != nullptr)
                hovered.add (u);
        }
    }

    juce::Rectangle<float> top (juce::Component* c) const { return DspNetworkGraph::getConnectionPoint (c, true); }
    juce::Rectangle<float> bottom (juce::Component* c) const { return DspNetworkGraph::getConnectionPoint (c, false); }

    // The mouse is over the component or one of its children.
    bool isUnderMouse (const juce::Component* c) const
    {
        auto* u = mouse.underMouse;
        return c != nullptr && u != nullptr && (u == c || c->isParentOf (u));
    }

    // The hole is red when the mouse is over the given end and light grey otherwise; a null end
    // gives grey.
    juce::Colour holeFor (juce::Component* hoveredEnd) const
    {
        return isUnderMouse (hoveredEnd) ? juce::Colour (0xffff0000) : juce::Colour (0xffaaaaaa);
    }

    // Null is accepted because a slider need not sit inside a MacroParameterSlider, in which case
    // paintMacroCables passes null.
    bool isHovered (juce::Component* source) const { return source != nullptr && hovered.contains (source); }

    // The macro cables' target test: the mouse is over the target (or a
    // child) and has a button down or is no touch.
    bool isMouseOverOrDragging (const juce::Component* target) const
    {
        return isUnderMouse (target) && (mouse.buttonDown || ! mouse.isTouch);
    }

    // Alpha of a cable from the source to the target slider.
    float alphaFor (juce::Component* source, juce::Component* target, bool macroTest) const
    {
        // Shown cables keep full alpha whatever the mouse does.
        if (parent.showCables)
            return defaultAlpha;

        // The two tests differ only for touch: a touch resting on the target with no button down
        // lights modulation and multi-output cables but not macro cables.
        const auto targetHovered = macroTest ? isMouseOverOrDragging (target) : isUnderMouse (target);
        return (isHovered (source) || targetHovered) ? hoverAlpha : defaultAlpha;
    }

    // A hovered source's cable into a control node passes the hover on to
    // the sources inside that node's component.
    void passHoverOn (juce::Component* source, ParameterSlider* target, bool withMultiOutputs)
    {
        if (parent.showCables || ! isHovered (source))
            return;

        // Only a target that belongs to an InterpretedCableNode passes the hover on; at other
        // nodes the highlighted chain ends.
        if (dynamic_cast<InterpretedCableNode*> (target->getNode()) == nullptr)
            return;

        auto* nc = target->findParentComponentOfClass<NodeComponent>();

        if (nc == nullptr)
            return;

        // Adding to hovered affects only cables drawn later in the same paint. The macro pass runs
        // before the multi-output and modulation passes, so hovering a macro can light the cables
        // leaving the control node it feeds.
        if (auto* m = findFirstIn<ModulationSourceBaseComponent> (*nc))
            hovered.addIfNotAlreadyThere (m);

        // The macro and multi-output passes ask for this; the modulation pass does not, because
        // the multi-output cables are already drawn by then.
        if (withMultiOutputs)
        {
            juce::Array<juce::Component*> all;
            findAllIn (all, *nc);

            for (auto* c : all)
                if (dynamic_cast<MultiOutputDragSource*> (c) != nullptr)
                    hovered.addIfNotAlreadyThere (c);
        }
    }

    juce::Point<float> draw (const CableCall& c)
    {
        return parent.drawCable (g, c.start, c.end, c.colour, c.alpha, c.holeColour, c.returnMidPoint, c.hanging, c.velocity);
    }

    // Shorthand for cables that need no midpoint or velocity; those fields keep the defaults of
    // CableCall. The hovered end only decides the hole colour, and need not be the end where the
    // cable stops.
    void cable (juce::Rectangle<float> start, juce::Rectangle<float> end, juce::Colour colour, float alpha,
                juce::Component* hoveredEnd)
    {
        CableCall c;
        c.start = start;
        c.end = end;
        c.colour = colour;
        c.alpha = alpha;
        c.holeColour = holeFor (hoveredEnd);
        draw (c);
    }

    // Gives a complete answer only after the macro, multi-output and modulation passes have run,
    // because they fill withCable as they draw.
    bool hasIncomingCable (ParameterSlider* s) const { return withCable.contains (s); }

    //==========================================================================
    void paintDragDimming()
    {
        const auto alpha = parent.dragOverlay.getAlpha();

        if (alpha == 0.0f)
            return;

        // Restores the clip region on return. Without it the slider areas cut out below would stay
        // excluded and the cables painted later would be missing there.
        juce::Graphics::ScopedSaveState sss (g);

        // Each slider is cut out of the clip, less one pixel at its edges, so the dimming covers
        // everything but the knobs that can take the connection.
        for (auto* s : sliders)
            g.excludeClipRegion (parent.getLocalArea (s, s->getLocalBounds()).reduced (1));

        // The power curve makes the dimming start slowly and top out at 0.4: an overlay alpha of
        // 0.25 gives 0.125 * 0.4 = 0.05, and 1.0 gives 0.4.
        g.setColour (juce::Colour (0xff1d1d1d).withAlpha (std::pow (alpha, 1.5f) * 0.4f));
        g.fillAll();
    }

    void paintDragImages()
    {
        for (auto& d : parent.currentDrags)
        {
            // The dragged component can be deleted while the drag is still listed, which leaves a
            // null entry here until dragOperationEnded removes it.
            if (auto* source = d.get())
            {
                auto start = bottom (source);
                // The end keeps the size of the start and has its top left corner at the mouse.
                auto end = start.withPosition (mouse.position);
                CableCall c;
                c.start = start;
                c.end = end;
                c.colour = juce::Colours::white;
                c.alpha = 0.6f;
                c.holeColour = juce::Colour (0xffaaaaaa);
                draw (c);
            }
        }
    }

    void paintProbeMark (ParameterSlider* s)
    {
        // Must not be null: paintMacroCables checks the parameter before it calls this.
        auto* p = s->getParameter();

        // Outside probe selection only the probed parameters are marked; during selection each
        // parameter gets at least a faint mark, to show that it can be picked.
        if (! parent.probeSelectionEnabled && ! p->probed)
            return;

        auto b = parent.getLocalArea (s, s->getLocalBounds()).toFloat().reduced (1.0f);

        if (parent.probeSelectionEnabled)
        {
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.fillRoundedRectangle (b, 5.0f);
        }

        auto icon = createProbeIcon();
        auto corner = b.reduced (2.0f);
        vantor::PathHelpers::scalePathIntoArea (icon, corner.removeFromTop (17.0f).removeFromRight (17.0f));
        // The two parts add up: 0.05 for a parameter that is only selectable, 0.3 for a probed one
        // outside selection, 0.35 for a probed one during selection.
        g.setColour (juce::Colours::white.withAlpha ((parent.probeSelectionEnabled ? 0.05f : 0.0f) + (p->probed ? 0.3f : 0.0f)));
        g.fillPath (icon);
    }

    // Drawn in a unit square, as the caller scales the path into its 17 by 17 corner.
    static juce::Path createProbeIcon()
    {
        // A magnifier: a ring and its handle.
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 0.65f, 0.65f);
        p.addEllipse (0.12f, 0.12f, 0.41f, 0.41f);
        // Even-odd filling turns the inner ellipse into a hole. With non-zero winding both
        // ellipses would fill and the ring would become a disc.
        p.setUsingNonZeroWinding (false);
        p.addLineSegment ({ 0.55f, 0.55f, 1.0f, 1.0f }, 0.14f);
        return p;
    }

    void paintMacroCables()
    {
        // Each slider is checked as a possible macro against all sliders as targets, itself
        // included; isConnectedTo decides which pairs get a cable.
        for (auto* s : sliders)
        {
            auto* p = s->getParameter();

            if (p == nullptr)
                continue;

            // Done before the macro test so that ordinary parameters get their probe mark too.
            paintProbeMark (s);

            auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (p);

            if (macro == nullptr)
                continue;

            // Null when the slider is not part of a MacroParameterSlider; the source then never
            // counts as hovered and only the target can raise the alpha.
            auto* macroSlider = s->findParentComponentOfClass<MacroParameterSlider>();

            for (auto* t : sliders)
            {
                auto* tp = t->getParameter();

                if (tp == nullptr || ! isShown (t->getNode()) || ! macro->isConnectedTo (tp))
                    continue;

                // The cable takes the header colour of the node it runs to. Only a target outside
                // a node component falls back to the colour of the macro's parent node.
                juce::Colour colour;

                if (auto* nc = t->findParentComponentOfClass<NodeComponent>())
                    colour = nc->getHeaderColour();
                else
                    colour = DspNetworkGraph::getParentNodeColour (s, juce::Colour (0xffc65638));

                cable (top (s), top (t), colour, alphaFor (macroSlider, t, true), t);
                // Recorded so that paintAutomationDots and paintCablesFromOutside leave this
                // slider alone. The check for duplicates matters because several sources can reach
                // one slider.
                withCable.addIfNotAlreadyThere (t);

                if (! parent.showCables && isHovered (macroSlider))
                {
                    passHoverOn (macroSlider, t, true);

                    // When the target is itself a macro, its slider joins the hover list, so the
                    // cables of a nested macro light up as well if its turn comes later in the
                    // outer loop.
                    if (auto* enclosing = t->findParentComponentOfClass<MacroParameterSlider>())
                        hovered.addIfNotAlreadyThere (enclosing);
                }
            }
        }
    }

    void paintMultiOutputCables()
    {
        auto* network = parent.getNetwork();
        // Midpoints are asked for only while CPU profiling is on, because the block size labels
        // are their only use.
        const auto profiling = network != nullptr && network->isCpuProfilingEnabled();

        for (auto& m : multiOutputs)
        {
            auto* source = m.source;

            // Covers both a source without an owner node and one whose node body is not shown.
            if (! isShown (source->getOwnerNode()))
                continue;

            const auto colour = getOutputColour (source->getOutputIndex(), source->getNumOutputs());

            for (auto* t : sliders)
            {
                // The source itself decides by parameter tree whether it feeds the slider, so no
                // id has to be compared here.
                if (! isShown (t->getNode()) || ! source->isOutputConnectedTo (t->getParameterTree()))
                    continue;

                CableCall c;
                c.start = bottom (m.component);
                c.end = top (t);
                c.colour = colour;
                c.alpha = alphaFor (m.component, t, false);
                c.holeColour = holeFor (t);
                c.returnMidPoint = profiling;
                const auto mid = draw (c);

                // A default point, 0 by 0, stands for "no midpoint", and the label is then left
                // out.
                if (mid != juce::Point<float>())
                    paintBlockSizeLabel (g, mid, colour, c.alpha, source->getOwnerNode(), t->getNode());

                // Marks the target before the later passes look for sliders without a cable, and
                // passes the hover to the control node's other sources.
                withCable.addIfNotAlreadyThere (t);
                passHoverOn (m.component, t, true);
            }
        }
    }

    void paintModulationCables()
    {
        auto* network = parent.getNetwork();
        const auto profiling = network != nullptr && network->isCpuProfilingEnabled();

        for (auto* mod : modSources)
        {
            auto* source = mod->getSourceNode();

            if (! isShown (source))
                continue;

            const auto colour = DspNetworkGraph::getParentNodeColour (mod, juce::Colour (0xffbe952c));
            const auto sourceTree = source->getValueTree();
            // A source without this child yields an invalid tree, and the loop over it runs zero
            // times.
            const auto targets = sourceTree.getChildWithName (cids::ModulationTargets);
            // Worked out once per source, since it does not depend on the connection or the
            // target.
            const auto sourceInClone = source->findParentCloneNode() != nullptr;

            for (const auto& connection : targets)
            {
                if (! connection.hasType (cids::Connection))
                    continue;

                const auto nodeId = connection[cids::NodeId].toString();
                const auto parameterId = connection[cids::ParameterId].toString();

                for (auto* t : sliders)
                {
                    auto* tn = t->getNode();

                    // A connection names its target by node id and parameter id, so both must
                    // match. The loop does not stop at the first hit: each shown slider with these
                    // ids gets a cable.
                    if (! isShown (tn) || tn->getValueTree()[cids::ID].toString() != nodeId
                        || t->getParameterTree()[cids::ID].toString() != parameterId)
                        continue;

                    const auto alpha = alphaFor (mod, t, false);

                    CableCall c;
                    c.start = bottom (mod);
                    c.end = top (t);
                    c.colour = colour;
                    c.alpha = alpha;
                    c.holeColour = holeFor (t);
                    c.returnMidPoint = profiling;
                    const auto mid = draw (c);

                    // The label looks for the shared container of what getSignalSource returns for
                    // both ends, whereas the multi-output cables pass the nodes themselves.
                    if (mid != juce::Point<float>())
                        paintBlockSizeLabel (g, mid, colour, alpha, nodalis::getSignalSource (source), nodalis::getSignalSource (tn));

                    withCable.addIfNotAlreadyThere (t);
                    passHoverOn (mod, t, false);

                    // A source outside the clone container reaches the matching parameter in the
                    // clones, so faint extra cables are fanned out to them. A source that sits in
                    // a clone itself gets just the one cable.
                    if (auto* clone = tn->findParentCloneNode(); clone != nullptr && ! sourceInClone)
                        paintCloneFanOut (mod, *clone, t, colour, alpha);
                }
            }
        }
    }

    void paintCloneFanOut (ModulationSourceBaseComponent* mod, CloneNode& clone, ParameterSlider* target,
                           juce::Colour colour, float alpha)
    {
        const auto cloneNodes = clone.getValueTree().getChildWithName (cids::Nodes);
        // Lists the parameter trees that correspond to the target's across the child nodes of the
        // clone container.
        const CloneNode::EquivalentTreeList equivalents (cloneNodes, target->getParameterTree());

        // The clone container's first parameter is read as the number of active clones. Without
        // that parameter the count is 0 and all the fanned cables are grey.
        auto* first = clone.getParameterFromIndex (0);
        const auto numClones = first != nullptr ? first->getValue() : 0.0;
        int k = 0;

        for (const auto& tree : equivalents.getTrees())
        {
            for (auto* s : sliders)
            {
                if (s->getParameterTree() != tree)
                    continue;

                // k counts the cables drawn so far: with a count of 2 and four matching sliders, k
                // = 0 and 1 use the source's colour and k = 2 and 3 are grey.
                const auto c = (double) k < numClones ? colour : juce::Colour (0xff808080);
                // A tenth of the main cable's alpha, so 0.1 next to a fully drawn cable, keeps the
                // fan in the background.
                cable (bottom (mod), top (s), c, alpha * 0.1f, s);
                ++k;
            }
        }
    }

    void paintBypassCables()
    {
        // One walk of the network's tree refreshes every node's text (a walk
        // per header would be quadratic in the network's size).
        if (auto* network = parent.getNetwork(); network != nullptr && ! headers.isEmpty())
            NodeBase::updateDynamicBypassSources (*network);

        for (auto* h : headers)
        {
            auto* nc = h->findParentComponentOfClass<NodeComponent>();
            auto* node = nc != nullptr ? nc->getNode() : nullptr;

            if (! isShown (node))
                continue;

            const auto text = node->getDynamicBypassSource (false);

            // An empty text means that no connection controls this node's bypass.
            if (text.isEmpty())
                continue;

            auto& power = h->getPowerButton();
            // The cable stops 60 pixels above the power button instead of on it.
            const auto end = top (&power).translated (0.0f, -60.0f);
            const auto bypassColour = node->isBypassed() ? juce::Colour (0xff808080)
                                                         : juce::Colour (0xff90ffb1).withAlpha (0.8f);

            // The text has two forms: "node.parameter" for a parameter as the source, and
            // "node[index]" for one output of a multi-output node. The bracket tells them apart.
            if (! text.containsChar ('['))
            {
                const auto nodeId = text.upToFirstOccurrenceOf (".", false, false);
                const auto parameterId = text.fromFirstOccurrenceOf (".", false, false);

                for (auto* s : sliders)
                {
                    auto* sn = s->getNode();

                    if (! isShown (sn) || sn->getId() != nodeId || s->getParameterTree()[cids::ID].toString() != parameterId)
                        continue;

                    cable (top (s), end, DspNetworkGraph::getParentNodeColour (s, bypassColour), defaultAlpha, s);
                    // The source is a single parameter, so the first matching slider is enough.
                    break;
                }
            }
            else
            {
                const auto nodeId = text.upToFirstOccurrenceOf ("[", false, false);
                // getIntValue stops at the first character that is not a digit, so the closing
                // bracket does no harm: "switcher[2]" leaves "2]", which reads as 2.
                const auto index = text.fromFirstOccurrenceOf ("[", false, false).getIntValue();

                for (auto& m : multiOutputs)
                {
                    auto* on = m.source->getOwnerNode();

                    if (isShown (on) && on->getId() == nodeId && m.source->getOutputIndex() == index)
                        cable (bottom (m.component), end, bypassColour, defaultAlpha, h);
                }
            }
        }
    }

    // The node component that shows the node in the graph (null when none).
    NodeComponent* findComponentFor (const NodeBase* n) const
    {
        // A linear search is enough here, as it runs only while the mouse is over an automated
        // slider that has no cable.
        for (auto* nc : nodeComponents)
            if (nc->getNode() == n)
                return nc;

        return nullptr;
    }

    static bool hasFoldedAncestor (const NodeBase& n)
    {
        // Starts at the parent, so the node's own folded state does not count: a folded node can
        // still show its header, but one inside a folded container can't.
        for (auto t = n.getValueTree().getParent(); t.isValid(); t = t.getParent())
            if (t.hasType (cids::Node) && (bool) t[cids::Folded])
                return true;

        return false;
    }

    void paintAutomationDots()
    {
        for (auto* s : sliders)
        {
            const auto pt = s->getParameterTree();

            // Marks sliders that are automated although none of the earlier passes drew a cable to
            // them. Two steps up from the parameter tree is the node's tree, and a folded node
            // gets no dots.
            if (! (bool) pt[cids::Automated] || hasIncomingCable (s) || (bool) pt.getParent().getParent()[cids::Folded])
                continue;

            const auto over = isUnderMouse (s);
            fillMark (top (s), over ? juce::Colours::red : juce::Colours::white);

            if (over)
                tintSourceOf (s);
        }
    }

    void tintSourceOf (ParameterSlider* s)
    {
        auto* p = s->getParameter();
        auto* network = parent.getNetwork();

        if (p == nullptr || network == nullptr)
            return;

        auto nodeTree = p->getConnectionSourceTree (true);

        // The connection source can be a tree deep inside a node, so this climbs to the node that
        // holds it. If there is none, the tree ends up invalid and nothing is tinted.
        while (nodeTree.isValid() && ! nodeTree.hasType (cids::Node))
            nodeTree = nodeTree.getParent();

        auto* n = nodeTree.isValid() ? network->getNodeForValueTree (nodeTree, false) : nullptr;

        // Goes outwards from the source node to the first one whose header can be seen, so a
        // source hidden in a folded container tints that container instead. Reaching the root
        // without a hit tints nothing.
        for (; n != nullptr; n = n->getParentNode())
        {
            auto* nc = findComponentFor (n);

            if (nc != nullptr && nc->getHeader().isVisible() && ! hasFoldedAncestor (*n))
            {
                fillMark (parent.getLocalArea (nc, nc->getLocalBounds()).toFloat(), juce::Colours::red.withAlpha (0.2f));
                return;
            }
        }
    }

    void fillMark (juce::Rectangle<float> area, juce::Colour colour) { parent.fillMark (g, area, colour); }

    void paintLocalCables()
    {
        // The send/receive cable editor marks itself with the component
        // property "dynamicCableEditor"; each send's editor is joined to the
        // editors of the receives that read its cable.
        for (auto* e : cableEditors)
        {
            auto* en = getNodeOf (e);
            // The cast also tells the kinds of editor apart: receives, and nodes without a
            // mothernode, give null and are skipped as starting points.
            auto* send = dynamic_cast<routing::send<cable::dynamic>*> (getMotherNode (en));

            if (! isShown (en) || send == nullptr)
                continue;

            for (auto* r : cableEditors)
            {
                auto* rn = getNodeOf (r);
                auto* receive = dynamic_cast<routing::receive<cable::dynamic>*> (getMotherNode (rn));

                // Compares addresses: a receive belongs to this send only if it reads from the
                // send's own cable object, whatever the two nodes are called.
                if (isShown (rn) && receive != nullptr && receive->getSource() == &send->cable)
                    cable (bottom (e), bottom (r), DspNetworkGraph::getParentNodeColour (e, juce::Colours::white),
                           defaultAlpha, r);
            }
        }
    }

    static juce::Colour colourOfNode (DspNetwork* network, const juce::String& id)
    {
        auto* n = network != nullptr ? network->getNodeForId (id) : nullptr;
        auto c = n != nullptr ? n->getColour() : juce::Colours::transparentBlack;
        // A node without a colour of its own, and an id that finds no node, both give white, so
        // the cable stays visible.
        return c.isTransparent() ? juce::Colours::white : c;
    }

    void paintLockedContainerCables()
    {
        auto* network = parent.getNetwork();

        for (auto* l : lockedContainers)
        {
            auto* ln = getNodeOf (l);

            // A folded container draws none of its outside connections.
            if (ln == nullptr || (bool) ln->getValueTree()[cids::Folded])
                continue;

            for (const auto& x : l->getOutsideConnections())
            {
                const auto colour = colourOfNode (network, x[cids::NodeId].toString());
                // Two steps up from the connection is the tree that owns its list; the type of
                // that tree tells a macro parameter from the other kinds of source.
                const auto kind = x.getParent().getParent();

                CableCall c;
                c.end = bottom (l);
                c.holeColour = juce::Colour (0xffaaaaaa);

                if (kind.hasType (cids::Parameter))
                {
                    for (auto* s : sliders)
                    {
                        // The slider whose parameter tree holds the connection is its source, and
                        // there can be only one on that path, hence the break.
                        if (x.isAChildOf (s->getParameterTree()))
                        {
                            c.start = top (s);
                            c.colour = colour;
                            c.alpha = 0.5f;
                            draw (c);
                            break;
                        }
                    }

                    // A connection of a parameter is finished here even when its slider is not in
                    // the graph; the modulation search below must not pick it up.
                    continue;
                }

                bool drawn = false;

                for (auto* mod : modSources)
                {
                    auto* source = mod->getSourceNode();

                    // Matches any connection stored somewhere below the source's node, which
                    // identifies the node that owns it.
                    if (source != nullptr && x.isAChildOf (source->getValueTree()))
                    {
                        c.start = bottom (mod);
                        c.colour = colour;
                        c.alpha = defaultAlpha * 0.5f;
                        draw (c);
                        drawn = true;
                        break;
                    }
                }

                if (drawn)
                    continue;

                const auto outputIndex = x.getParent().getParent().indexOf (x.getParent());

                for (auto& m : multiOutputs)
                {
                    auto* on = m.source->getOwnerNode();

                    if (on != nullptr && x.isAChildOf (on->getValueTree()) && m.source->getOutputIndex() == outputIndex)
                    {
                        c.start = bottom (m.component);
                        c.colour = getOutputColour (m.source->getOutputIndex(), m.source->getNumOutputs());
                        c.alpha = defaultAlpha * 0.5f;
                        draw (c);
                        break;
                    }
                }
            }
        }
    }

    void paintCablesFromOutside()
    {
        // Only a graph that shows part of the network can have sources outside the view.
        if (parent.isShowingRootNode())
            return;

        auto* shown = parent.getCurrentRootNode();

        if (shown == nullptr)
            return;

        const auto shownTree = shown->getValueTree();

        for (auto* s : sliders)
        {
            const auto pt = s->getParameterTree();
            auto* p = s->getParameter();

            // Needs the earlier passes to be done: an automated slider still without a cable is
            // the hint that its source was not drawn.
            if (p == nullptr || ! (bool) pt[cids::Automated] || hasIncomingCable (s))
                continue;

            const auto x = p->getConnectionSourceTree (true);

            // A source inside the shown node is not outside the view, so it gets no cable from the
            // breadcrumbs.
            if (! x.isValid() || x.isAChildOf (shownTree))
                continue;

            for (auto* b : parent.breadcrumbs)
            {
                auto* bn = b->getNode();

                // The source is stood in for by a breadcrumb whose node contains it. An outer node
                // contains it as well as an inner one, so the order of the breadcrumbs decides:
                // the first visible match is used and the loop ends.
                if (bn == nullptr || ! b->isVisible() || ! x.isAChildOf (bn->getValueTree()))
                    continue;

                const auto kind = x.getParent().getParent();
                juce::Colour colour;

                if (kind.hasType (cids::Parameter))
                {
                    if (auto* nc = s->findParentComponentOfClass<NodeComponent>())
                        colour = nc->getHeaderColour();
                }
                else if (kind.hasType (cids::SwitchTarget))
                {
                    // The output's number is its place among its siblings, so the cable gets the
                    // same colour as in the multi-output pass: the third of four has index 2 and
                    // hue 2 / 4 * 0.6 + 0.2 = 0.5.
                    const auto list = kind.getParent();
                    colour = getOutputColour (list.indexOf (kind), list.getNumChildren());
                }
                else
                {
                    // For the remaining kinds the colour comes from the nearest node above the
                    // connection.
                    auto nodeTree = x;

                    while (nodeTree.isValid() && ! nodeTree.hasType (cids::Node))
                        nodeTree = nodeTree.getParent();

                    colour = NodeBase::getColourFromVar (nodeTree[cids::NodeColour]);
                }

                CableCall c;
                c.start = bottom (b);
                c.end = top (s);
                c.colour = colour;
                c.alpha = defaultAlpha;
                c.holeColour = juce::Colour (0xffaaaaaa);
                draw (c);
                break;
            }
        }
    }

    void paintInteractiveDragCable()
    {
        auto* d = mouse.underMouse;

        if (! mouse.buttonDown || d == nullptr)
            return;

        juce::Rectangle<float> start;

        // Picks the start by what is being dragged: the bottom of a modulation or multi-output
        // source, the top of a macro's slider, or the bottom of a breadcrumb whose dragIndex is
        // not -1. Dragging anything else draws no cable.
        if (dynamic_cast<ModulationSourceBaseComponent*> (d) != nullptr || dynamic_cast<MultiOutputDragSource*> (d) != nullptr)
            start = bottom (d);
        else if (auto* dragger = dynamic_cast<MacroParameterSlider::Dragger*> (d))
        {
            auto* ms = dragger->findParentComponentOfClass<MacroParameterSlider>();

            // A macro that is not in edit mode can't be connected by dragging, so no cable is
            // offered.
            if (ms == nullptr || ! ms->isEditEnabled())
                return;

            start = top (&ms->getSlider());
        }
        else if (auto* b = dynamic_cast<BreadcrumbButton*> (d); b != nullptr && b->dragIndex != -1)
            start = bottom (b);
        else
            return;

        const auto pos = mouse.position;
        const auto end = start.withCentre (pos);

        // During a drag the mouse source keeps reporting the component where the button went down,
        // so the one now below the pointer has to be looked up by position.
        auto* exact = parent.getComponentAt (pos.roundToInt());
        const auto overKnob = dynamic_cast<ParameterSlider*> (exact) != nullptr;

        CableCall c;
        c.start = start;
        c.end = end;
        // Over a knob the cable turns red and opaque to show that it can be dropped there;
        // elsewhere it is a faint white.
        c.colour = overKnob ? juce::Colour (0xffbb3434) : juce::Colours::white;
        c.alpha = overKnob ? 1.0f : 0.3f;
        c.holeColour = c.colour;
        c.hanging = false;
        // The velocity is the distance from the smoothed last position, limited to 20 pixels each
        // way. A jump from x = 100 to 150 gives 50, limited to 20.
        c.velocity = { juce::jlimit (-20.0f, 20.0f, pos.x - parent.lastDragPosition.x),
                       juce::jlimit (-20.0f, 20.0f, pos.y - parent.lastDragPosition.y) };
        draw (c);

        // Must come after the velocity is computed. The stored position moves 60 percent of the
        // way to the pointer in each paint: after a jump from 100 to 150 it is 130, then 142, so
        // the velocity fades out over several paints instead of dropping at once.
        parent.lastDragPosition = pos * 0.6f + parent.lastDragPosition * 0.4f;
    }

    // Keeps both views of one object, since MultiOutputDragSource alone does not give the
    // component needed for positions and hover tests.
    struct MultiOutput
    {
        juce::Component* component;
        MultiOutputDragSource* source;
    };

    DspNetworkGraph& parent;
    juce::Graphics& g;

    juce::Array<ParameterSlider*> sliders;
    juce::Array<ModulationSourceBaseComponent*> modSources;
    juce::Array<NodeComponent::Header*> headers;
    juce::Array<LockedContainerExtraComponent*> lockedContainers;
    juce::Array<NodeComponent*> nodeComponents;
    juce::Array<MultiOutput> multiOutputs;
    juce::Array<juce::Component*> cableEditors;

    // The sliders that got a cable in this paint, and the sources whose
    // cables use the hover alpha.
    juce::Array<ParameterSlider*> withCable;
    // Grows during the paint: the constructor puts in what is under the mouse, and the macro,
    // multi-output and modulation passes add the sources further down the chain.
    juce::Array<juce::Component*> hovered;

    MouseState mouse;
    float defaultAlpha = 1.0f, hoverAlpha = 0.5f;
};

//==============================================================================
void DspNetworkGraph::paintOverChildren (juce::Graphics& g)
{
    // Comes before the early return, so the header of a sub view is drawn even without a network
    // or with an active frozen node.
    paintSubRootHeader (g);

    auto* n = getNetwork();

    if (n == nullptr || n->isFrozenNodeActive())
        return;

    CablePainter painter (*this, g);
    painter.paintDragDimming();
    painter.paintDragImages();
    // This pass and the next two record the sliders they reach in withCable, and they pass hovers
    // forward to each other. They must stay in this order and before the automation dots and the
    // cables from outside, which both read that list.
    painter.paintMacroCables();
    painter.paintMultiOutputCables();
    painter.paintModulationCables();
    painter.paintBypassCables();
    painter.paintAutomationDots();
    painter.paintLocalCables();
    painter.paintLockedContainerCables();
    painter.paintCablesFromOutside();
    // Drawn last so that the cable being dragged lies on top of all the others.
    painter.paintInteractiveDragCable();
}

void DspNetworkGraph::paintSubRootHeader (juce::Graphics& g)
{
    if (isShowingRootNode())
        return;

    // The strip is drawn before the node is looked up, so it appears even when there is no node to
    // show help for.
    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), 60.0f).reduced (2.0f), 3.0f);
    g.setColour (juce::Colours::white);
    g.setFont (vantor::getLatoBold (16.0f));

    auto* shown = getCurrentRootNode();

    if (shown == nullptr || root == nullptr)
        return;

    auto& help = shown->getHelpManager();
    const auto box = help.getHelpBounds();

    if (box.isEmpty())
        return;

    const auto r = root->getBounds().toFloat();
    // Only the size of the help box is kept; it is moved to the root component's lower left corner
    // or to the right of its top edge.
    const auto area = help.isBelowNode() ? box.withPosition (r.getX(), r.getBottom()) : box.withPosition (r.getRight(), r.getY());
    help.paint (g, area);
}

DspNetworkGraph::MouseState DspNetworkGraph::getMouseState() const
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    MouseState m;
    m.underMouse = source.getComponentUnderMouse();

    // The desktop reports components of any window, so one outside this graph is dropped. The
    // hover tests then only ever see the graph or something inside it.
    if (m.underMouse != nullptr && m.underMouse != this && ! isParentOf (m.underMouse))
        m.underMouse = nullptr;

    // A null source component makes getLocalPoint convert from screen coordinates.
    m.position = getLocalPoint (nullptr, source.getScreenPosition());
    m.buttonDown = source.isDragging() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    m.isTouch = source.isTouch();
    return m;
}

void DspNetworkGraph::setDragOverlayEnabled (bool shouldBeEnabled)
{
    dragOverlay.setEnabled (shouldBeEnabled);
}

void DspNetworkGraph::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    // paintDragImages draws one cable for each entry, so several drags can be listed at the same
    // time.
    currentDrags.add (details.sourceComponent);
}

void DspNetworkGraph::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details)
{
    // Runs backwards because removing an entry shifts those after it. Entries whose component has
    // been deleted are removed along with the one that ended.
    for (int i = currentDrags.size(); --i >= 0;)
        if (currentDrags.getReference (i).get() == details.sourceComponent.get() || currentDrags.getReference (i) == nullptr)
            currentDrags.remove (i);

    // A handle's drag can end without its mouse-up (cancelled, or the handle
    // deleted by a rebuild while it drags): the dimming goes with it.
    auto* source = details.sourceComponent.get();

    // A null source means the component was deleted during the drag, so its type can no longer be
    // checked and the overlay is switched off as well.
    if (source == nullptr || dynamic_cast<ModulationSourceBaseComponent*> (source) != nullptr)
        setDragOverlayEnabled (false);

    // The drag cable is painted by the graph itself, so it stays on screen until the next paint.
    repaint();
}

} // namespace nodalis
