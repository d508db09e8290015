#pragma once

// OutputDragHandle: the drag handle of one output of a node that sends
// through a list of outputs (the envelopes' "CV" and "GT", the xy pad's "X"
// and "Y"). It is the modulation drag handle (ModulationSourceBaseComponent)
// with the output's label as its text; the per-output drag components of the
// graph editor take its place once they exist, and dragging belongs to them.
//
// Threads: the message thread.

#include "nodes/graph/ModulationSourceBaseComponent.h"

namespace nodalis
{

class OutputDragHandle : public ModulationSourceBaseComponent
{
public:
    OutputDragHandle (NodeBase* node, int outputIndex, const juce::String& label, vantor::PooledUIUpdater* updater)
        : ModulationSourceBaseComponent (updater), index (outputIndex), text (label)
    {
        setSourceNode (node);
        setName (label);
    }

    int getOutputIndex() const noexcept { return index; }
    const juce::String& getLabel() const noexcept { return text; }

    void paint (juce::Graphics& g) override
    {
        drawDragArea (g, getLocalBounds().toFloat(), getHandleColour (isMouseOver (true), isMouseButtonDown (true)), text);
    }

private:
    const int index;
    const juce::String text;
};

} // namespace nodalis
