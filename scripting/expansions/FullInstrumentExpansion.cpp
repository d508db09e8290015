#include "scripting/expansions/FullInstrumentExpansion.h"

#include "frontend/MainController.h"
#include "project/ProjectInfo.h"

namespace vantor
{

FullInstrumentExpansion::FullInstrumentExpansion (MainController* mc, const juce::File& rootFolder)
    : Expansion (mc, rootFolder)
{
}

juce::Result FullInstrumentExpansion::initialise()
{
    if (getExpansionType() != Intermediate)
        return Expansion::initialise();

    const auto package = readPackageTree (Intermediate);

    if (! package.isValid())
        return juce::Result::fail ("Error parsing vxi file");

    setData (std::make_unique<Data> (root, package.getChildWithName ("ExpansionInfo").createCopy()));
    checkSubDirectories();
    return juce::Result::ok();
}

juce::Array<FileHandlerBase::SubDirectories> FullInstrumentExpansion::getSubDirectoryIds() const
{
    if (getExpansionTypeFromFolder (root) == FileBased)
        return Expansion::getSubDirectoryIds();

    if (root.getChildFile (getSubDirectoryName (UserPresets)).isDirectory())
        return { UserPresets, Samples };

    return { Samples };
}

juce::ValueTree FullInstrumentExpansion::readPackageTree (int type) const
{
    return readInfoFile (root.getChildFile (getInfoFileForType (type)));
}

bool FullInstrumentExpansion::isFullExpansion()
{
    return ProjectInfo::getExpansionTypeName() == "Full";
}

} // namespace vantor
