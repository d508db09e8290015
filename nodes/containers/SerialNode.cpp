/*
 * Holds what the serial and parallel containers share: visiting nodes, finding their rectangle in
 * the graph, connecting macro parameters, preparing children and rounding index values. Concrete
 * containers call prepareNodes from their own prepare and reach their children through the
 * processor that the SerialNode constructor ties to the node.
 */
#include "nodes/containers/SerialNode.h"
#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/network/NetworkIds.h"
#include "core/compression/ValueTreeReader.h"

#include <climits>
#include <cmath>

namespace nodalis
{

const kernels::ChildList SerialNode::DynamicSerialProcessor::noChildren;

ContainerNodeBase::ContainerNodeBase (DspNetwork* network, juce::ValueTree data) : NodeBase (network, data) {}

bool ContainerNodeBase::forEachNode (const std::function<bool (WeakPtr)>& f)
{
    // The container comes before its children, and the first true result from f ends the visit.
    return f (WeakPtr (this)) || forEachChildNode (f);
}

juce::Rectangle<int> ContainerNodeBase::getExtraComponentArea() const
{
    if (! isLocked())
        return {};

    if (getLockedModNode() != nullptr)
        return { 0, 0, 256, 70 };

    return { 0, 0, 128, 32 };
}

juce::var ContainerNodeBase::addModulationConnection (const juce::var& source, Parameter* target)
{
    // An unknown name and a parameter that is no macro both end as null here.
    if (auto* macro = dynamic_cast<MacroParameter*> (getParameterFromName (source.toString())))
        return macro->addTarget (target);

    return {};
}

juce::Component* ContainerNodeBase::createComponent()
{
    return createContainerComponent (this);
}

juce::Rectangle<int> ContainerNodeBase::getPositionAsRoot (juce::Point<int> topLeft) const
{
    return computeDisplayBounds (computeContainerBounds (hasVerticalLayout(), topLeft));
}

juce::Rectangle<int> ContainerNodeBase::getContainerPosition (bool vertical, juce::Point<int> topLeft) const
{
    // A locked container is drawn as a plain node: its parameter knobs and
    // the locked area.
    if (isLocked())
        return computeDisplayBounds (NodeComponent::getParameterLayoutBounds (*this, topLeft));

    return computeDisplayBounds (computeContainerBounds (vertical, topLeft));
}

SerialNode::SerialNode (DspNetwork* network, juce::ValueTree data)
    : ContainerNodeBase (network, data),
      verticalProperty (PropertyIds::IsVertical, true)
{
    // The base classes are complete by now, so the dynamic_cast in initialise can find the
    // NodeContainer.
    obj.initialise (this);
    verticalProperty.initialise (this);
}

void SerialNode::prepareNodes (PrepareSpecs specs)
{
    // Checked first, so a refused count leaves the node and its children unprepared.
    NodeContainer::checkChannelCount (specs.numChannels);
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

int roundHalfToEven (double value, int fallback) noexcept
{
    if (std::isnan (value))
        return fallback;

    // Makes infinities finite, so the subtraction and fmod below are well defined.
    const auto limited = juce::jlimit ((double) INT_MIN, (double) INT_MAX, value);
    auto rounded = std::floor (limited + 0.5);

    // 2.5 is first rounded to 3, which is odd, and goes back to 2; 3.5 gives 4 and stays. -1.5
    // gives -1, for which fmod returns -1, hence the test against 0 and not 1; the result is -2.
    if (rounded - limited == 0.5 && std::fmod (rounded, 2.0) != 0.0)
        rounded -= 1.0;

    return vantor::ValueTreeReader::clampToInt (rounded, INT_MIN, INT_MAX, fallback);
}

} // namespace nodalis
