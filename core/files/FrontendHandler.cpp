#include "core/files/FrontendHandler.h"

namespace vantor
{

namespace
{
constexpr const char* makerFolderName = "VelmoraSounds";
constexpr const char* productFolderName = CORVANE_PRODUCT_NAME;
} // namespace

FrontendHandler::FrontendHandler (ResourceServices* s)
    : FileHandlerBase (s)
{
}

juce::File FrontendHandler::getSubDirectory (SubDirectories type)
{
    switch (type)
    {
        case AudioFiles:
        {
            auto folder = getAppDataDirectory().getChildFile ("AudioFiles");
            if (! folder.isDirectory())
                folder.createDirectory();
            return folder;
        }
        case UserPresets:
            return getAppDataDirectory().getChildFile ("User Presets");
        case Samples:
            return getSampleLocationForCompiledPlugin();
        default:
            return {};
    }
}

juce::ValueTree FrontendHandler::getEmbeddedNetwork (const juce::String& id)
{
    return networks.getChildWithProperty ("ID", id);
}

juce::File FrontendHandler::getRootFolder()
{
    return getAppDataDirectory();
}

juce::File FrontendHandler::getUserApplicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File FrontendHandler::getAppDataDirectory()
{
    auto folder = getUserApplicationDataFolder().getChildFile (juce::String (makerFolderName) + "/" + productFolderName);

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File FrontendHandler::getSampleLinkFile()
{
    return getAppDataDirectory().getChildFile ("LinkWindows");
}

juce::File FrontendHandler::getSampleLocationForCompiledPlugin()
{
    const auto link = getSampleLinkFile();

    if (link.exists())
    {
        const auto content = link.loadFileAsString();
        auto target = getFileForAbsolutePath (content);

        if (target != juce::File() && ! target.isDirectory())
            target.createDirectory();

        return target;
    }

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto target = documents.getChildFile (makerFolderName).getChildFile (productFolderName).getChildFile ("Samples");
    writeSampleFolderLinkFile (target);
    return target;
}

void FrontendHandler::writeSampleFolderLinkFile (const juce::File& target)
{
    if (! target.isDirectory())
        target.createDirectory();

    const auto link = getSampleLinkFile();
    link.create();
    link.replaceWithText (target.getFullPathName(), false, false, "\n");
}

} // namespace vantor
