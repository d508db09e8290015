#pragma once

// ostrin::DataTypeIconFactory: the icons of the complex data kinds, named
// by their lower-case type names: "table", "sliderpack", "audiofile",
// "filter", "displaybuffer" and "constantlookup". Its identifier is empty;
// every createPath call lists all six names in its id list (in that order,
// once each) and gives the icon of the name asked for, or an empty path for
// any other name. The in-node data editors show these on their link button.
//
// Threads: any (a plain object of the calling thread).

#include "ui/data/ExternalData.h"
#include "ui/lookandfeel/PathFactory.h"

namespace ostrin
{

class DataTypeIconFactory : public vantor::PathFactory
{
public:
    juce::String getId() const override { return {}; }

    juce::Path createPath (const juce::String& name) const override;

    // The lower-case icon name of the kind ("" for kinds without one).
    static juce::String iconNameOf (ExternalData::DataType type);
};

} // namespace ostrin
