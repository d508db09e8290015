#pragma once

// ChainBarPathFactory ("Processor Icons"): the icons of module chains and
// processor kinds. Names are normalised first (MarkdownLink's file-name
// form: "Sample Start" finds "sample-start"); "pitch" and "osc" share one
// shape. The module base types take their symbols from it.
//
// Threads: any; a factory is a plain object of the calling thread.

#include "ui/lookandfeel/PathFactory.h"

namespace vantor
{

class ChainBarPathFactory : public PathFactory
{
public:
    juce::String getId() const override { return "Processor Icons"; }

    juce::Path createPath (const juce::String& name) const override;

    // The seventeen icon names, in the order they are listed.
    static const juce::StringArray& getIconNames();
};

} // namespace vantor
