/*
 * Lays out a node's parameter sliders in centred rows, draws the plain body of a deactivated node,
 * runs the small button bar of a node with an embedded network and sorts nodes into wrap kinds.
 * The sliders are rebuilt whenever the parameter tree reports a change, and each rebuild ends in a
 * new layout. In the bar, a click on freeze writes the node's "Frozen" property and a listener on
 * that property brings the button back in line, so the tree holds the state. Opening the embedded
 * network goes through a shared factory function that other code can set.
 */
#include "nodes/editor/SpecialNodeComponents.h"

#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/network/NetworkIds.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace nodalis
{

namespace
{
namespace pids = PropertyIds;

const juce::Identifier frozenId ("Frozen"), modeId ("Mode");
}

//==============================================================================
DefaultParameterNodeComponent::DefaultParameterNodeComponent (NodeBase* n)
    : NodeComponent (n)
{
    auto parameters = n->getParameterTree();
    parameterListener.setCallback (parameters, vantor::valuetree::NotificationMode::Asynchronous,
                                   [this] (const juce::ValueTree&, bool) { updateSliders(); });
    // The listener reports later and asynchronously, so the first set of sliders is made directly.
    updateSliders();
}

DefaultParameterNodeComponent::~DefaultParameterNodeComponent()
{
    sliders.clear();
    extraDisplay.reset();
}

// Takes ownership and deletes the previous display; null just removes it. The height is read once
// here, so the component must have its size before it is passed in.
void DefaultParameterNodeComponent::setExtraComponent (juce::Component* newExtraComponent)
{
    extraDisplay.reset (newExtraComponent);
    extraDisplayHeight = extraDisplay != nullptr ? extraDisplay->getHeight() : 0;

    if (extraDisplay != nullptr)
        addAndMakeVisible (*extraDisplay);

    resized();
}

void DefaultParameterNodeComponent::updateSliders()
{
    // Sliders are bound to a parameter index, so the whole set is made anew instead of being
    // matched to the changed tree.
    sliders.clear();

    if (node != nullptr)
    {
        for (int i = 0; i < node->getNumParameters(); ++i)
            addAndMakeVisible (sliders.add (new ParameterSlider (node.get(), i)));
    }

    resized();
}

// Works downwards through the area inside a margin of 10. For example, w = 320, h = 160 and 5
// sliders give 2 rows, 3 columns and a pad of 10: the first row sits at x = 20, 120 and 220, the
// second, shifted by 50, at 70 and 170.
void DefaultParameterNodeComponent::resized()
{
    NodeComponent::resized();

    const auto w = juce::jmax (0, getWidth() - 20);
    auto h = juce::jmax (0, getHeight() - 20);
    auto top = 10;

    // Hands out at most what is left, so h does not fall below 0 and top + h stays the same on a
    // node that is too small.
    const auto take = [&] (int amount)
    {
        const auto a = juce::jmin (amount, h);
        top += a;
        h -= a;
        return a;
    };

    take (headerHeight);

    if (getExtraComponent() != nullptr)
        take (embeddedBarHeight);

    if (extraDisplay != nullptr)
    {
        const auto e = juce::jmin (extraDisplayHeight, h);
        extraDisplay->setBounds (10, top, w, e);
        take (e);
        take (10);
    }

    const auto n = sliders.size();

    if (n == 0)
        return;

    // A row is 66 of slider and a gap of 10, and the last row needs no gap, hence the + 10: a
    // height of 142 already holds two rows, 141 just one.
    const auto rows = juce::jmax (1, (h + 10) / 76);
    int columns;

    // Two rows share the sliders evenly, with the odd one in the first row. Otherwise a row takes
    // as many as fit at 100 each, at least one and at most n.
    if (rows == 2)
        columns = (n + 1) / 2;
    else
        columns = w / 100 < 1 ? 1 : juce::jmin (juce::jmax (n, 1), w / 100);

    const auto pad = (w - columns * 100) / 2;
    const auto uneven = (n % juce::jmax (columns, 1)) != 0;

    auto rowTop = top;
    auto rowHeight = juce::jmin (76, h);
    top += rowHeight;
    h -= rowHeight;
    auto left = juce::jmin (w, pad);
    auto x = 10 + left;
    auto room = w - left - juce::jmin (w - left, pad);
    auto rowCounter = 0;

    for (auto* s : sliders)
    {
        juce::Rectangle<int> b;

        // Less than 100 left in the row starts a new one in the other branch, which also places
        // this slider as its first.
        if (room >= 100)
        {
            b = { x, rowTop, 100, rowHeight };
            x += 100;
            room -= 100;
        }
        else
        {
            ++rowCounter;
            rowTop = top;
            rowHeight = juce::jmin (76, h);
            top += rowHeight;
            h -= rowHeight;
            // When the last row is not full, each second row moves right by half a slider, so its
            // sliders sit between those of the row above.
            const auto offset = (uneven && (rowCounter % 2) == 1) ? pad + 50 : pad;
            left = juce::jmin (w, offset);
            const auto right = juce::jmin (w - left, pad);
            const auto width = juce::jmin (w - left - right, 100);
            x = 10 + left;
            b = { x, rowTop, juce::jmax (0, width), rowHeight };
            x += width;
            room = w - left - right - width;
        }

        // The gap comes off the slider's own height, and just while there is room below this row.
        if (h > 0)
            b.setHeight (b.getHeight() - juce::jmin (10, b.getHeight()));

        s->setBounds (b);
    }
}

//==============================================================================
DeactivatedComponent::DeactivatedComponent (NodeBase* n)
    : NodeComponent (n)
{
    // Disabling a component disables its children too, so the header's buttons stop reacting.
    header->setEnabled (false);
    // An opaque component must cover its whole area, which the fillAll in paint does; drop both
    // together.
    setOpaque (true);
}

void DeactivatedComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));
    g.setColour (juce::Colour (0xff888888));
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
juce::Path NodeComponent::EmbeddedNetworkBar::Factory::createPath (const juce::String& name) const
{
    juce::Path p;

    // The loop goes on after a match, so each of the three names enters the id list whichever one
    // was asked for. An unknown name gives an empty path.
    for (auto* known : { "freeze", "goto", "warning" })
    {
        ids.addIfNotAlreadyThere (known);

        if (name != known)
            continue;

        if (name == "freeze")
            p = NodeComponentFactory::getOutline ("freeze");
        else if (name == "goto")
            p = NodeComponentFactory::getOutline ("workspace");
        else
        {
            p = vantor::PathHelpers::strokedOutline (vantor::PathHelpers::joinPoints ({ { 0.5f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 1.0f } }, true), 0.1f);
            p.addRectangle (0.45f, 0.35f, 0.1f, 0.35f);
            p.addRectangle (0.45f, 0.78f, 0.1f, 0.1f);
        }
    }

    return p;
}

NodeComponent::EmbeddedNetworkBar::EmbeddedNetworkBar (NodeBase* n)
    : gotoButton ("goto", this, factory),
      freezeButton ("freeze", this, factory),
      warningButton ("warning", this, factory),
      node (n),
      embeddedNetwork (n != nullptr ? n->getEmbeddedNetwork() : nullptr)
{
    auto* net = embeddedNetwork.get();

    addAndMakeVisible (warningButton);
    // Must follow addAndMakeVisible, which would show the button again. The state is decided once,
    // when the bar is built.
    warningButton.setVisible (canBeFrozen (net) && ! hashMatches (net));

    addAndMakeVisible (gotoButton);
    addAndMakeVisible (freezeButton);

    if (canBeFrozen (net) && n != nullptr)
    {
        frozenListener.setCallback (n->getValueTree(), { frozenId }, vantor::valuetree::NotificationMode::Asynchronous,
                                    [this] (const juce::Identifier&, const juce::var& v) { updateFreezeState ((bool) v); });
    }
    else
    {
        freezeButton.setEnabled (false);
        freezeButton.setAlpha (0.1f);
    }

    freezeButton.setToggleModeWithColourChange();

    // Shows the stored state at once; the listener's report comes asynchronously.
    if (n != nullptr)
        updateFreezeState ((bool) n->getValueTree()[frozenId]);

    setSize (100, 24);
}

NodeComponent::EmbeddedNetworkBar::~EmbeddedNetworkBar() = default;

void NodeComponent::EmbeddedNetworkBar::updateFreezeState (bool frozen)
{
    // Does nothing when the button already shows the state, as when the report follows its own
    // click.
    if (frozen != freezeButton.getToggleState())
        freezeButton.setToggleStateAndUpdateIcon (frozen);
}

void NodeComponent::EmbeddedNetworkBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1e));
    g.fillRect (1, 0, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight()));
}

// Squares are cut from the right, and the rest goes to the goto button. At 100 x 24 the freeze
// button gets x = 78 and the warning button x = 54, both 20 x 20; the goto button is 16 x 16 at 4,
// 4. Without a warning its place stays free and the goto button does not move.
void NodeComponent::EmbeddedNetworkBar::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto s = juce::jmin (W, H);
    freezeButton.setBounds (W - s + 2, 2, juce::jmax (0, s - 4), juce::jmax (0, H - 4));
    auto rest = W - s;

    if (warningButton.isVisible())
    {
        const auto sq = juce::jmin (rest, H);
        warningButton.setBounds (rest - sq + 2, 2, juce::jmax (0, sq - 4), juce::jmax (0, H - 4));
        rest -= sq;
    }

    gotoButton.setBounds (4, 4, juce::jmax (0, juce::jmin (rest, H) - 8), juce::jmax (0, H - 8));
}

void NodeComponent::EmbeddedNetworkBar::buttonClicked (juce::Button* b)
{
    if (b == &freezeButton)
    {
        if (auto* n = node.get())
            n->setNodeProperty (frozenId, freezeButton.getToggleState());
    }
    else if (b == &gotoButton)
    {
        // The embedded network opens in a graph view of the enclosing
        // viewport once the graph view exists; nothing happens without one.
        auto* viewport = findParentComponentOfClass<vantor::ZoomableViewport>();

        if (viewport == nullptr || embeddedNetwork.get() == nullptr)
            return;

        // An unset factory or a null graph leaves the viewport as it is. The viewport receives
        // ownership of the graph, along with the component that holds this bar.
        if (auto create = getGraphFactory())
            if (auto graph = create (embeddedNetwork.get()))
                viewport->setNewContent (std::move (graph), getParentComponent());
    }
}

// Returned by reference so that other code can assign the function; one instance, empty at first,
// serves each bar.
std::function<std::unique_ptr<juce::Component> (DspNetwork*)>& NodeComponent::EmbeddedNetworkBar::getGraphFactory()
{
    static std::function<std::unique_ptr<juce::Component> (DspNetwork*)> factory;
    return factory;
}

//==============================================================================
int getNetworkWrapKind (const NodeBase* node)
{
    if (node == nullptr)
        return 0;

    if (node->getPath().toString() == "container::chain")
        return 1;

    const auto path = node->getValueTree()[pids::FactoryPath].toString();

    if (path.contains ("ostrin") || path.endsWith ("expr"))
        return 2;

    if (NodeTypeRegistry::getNodeIds ("IsOptionalOstrinNode").contains (path))
    {
        auto mode = node->getValueTree()[modeId].toString();

        // A "Mode" entry among the property children overrides the attribute on the node tree
        // itself. A tree without such children makes no passes here and keeps the attribute.
        for (const auto& p : node->getValueTree().getChildWithName (pids::Properties))
            if (p[pids::ID].toString() == modeId.toString())
                mode = p[pids::Value].toString();

        if (mode == "Custom")
            return 2;
    }

    return 0;
}

} // namespace nodalis
