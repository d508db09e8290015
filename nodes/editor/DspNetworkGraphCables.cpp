// The cables a network graph draws over its node components.

#include "nodes/editor/DspNetworkGraph.h"

namespace nodalis
{

void DspNetworkGraph::paintOverChildren (juce::Graphics&)
{
}

void DspNetworkGraph::paintBlockSizeLabel (juce::Graphics&, juce::Point<float>, juce::Colour, float, NodeBase*, NodeBase*)
{
}

juce::Point<float> DspNetworkGraph::drawCable (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>,
                                               juce::Colour, float, juce::Colour, bool, bool, juce::Point<float>)
{
    return {};
}

} // namespace nodalis
