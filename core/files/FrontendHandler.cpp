#include "core/files/FrontendHandler.h"

#include "core/files/CheckedFileWrite.h"
#include "platform/folders/SystemFolders.h"

#include <cstring>

namespace vantor
{

namespace
{
constexpr const char* makerFolderName = "VelmoraSounds";
constexpr const char* productFolderName = CORVANE_PRODUCT_NAME;
constexpr const char* engineFolderName = "Vantor";
constexpr const char* linkFileName = "LinkWindows";

// A child of a folder; an empty file stays empty (JUCE would otherwise put
// the child at the root of the file system).
juce::File childOf (const juce::File& folder, const juce::String& relativePath)
{
    return folder == juce::File() ? juce::File() : folder.getChildFile (relativePath);
}

juce::File createdWhenMissing (const juce::File& folder)
{
    if (folder != juce::File() && ! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::String productPath()
{
    return juce::String (makerFolderName) + "/" + productFolderName;
}

} // namespace

FrontendHandler::FrontendHandler (ResourceServices* s)
    : FileHandlerBase (s)
{
}

juce::File FrontendHandler::getSubDirectory (SubDirectories type)
{
    switch (type)
    {
        case AudioFiles:  return getAudioFilesFolder();
        case UserPresets: return childOf (getAppDataDirectory(), "User Presets");
        case Samples:     return getSampleLocationForCompiledPlugin();
        default:          return {};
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

//==============================================================================
juce::File FrontendHandler::getUserApplicationDataFolder()
{
    return platform::getUserApplicationDataFolder();
}

juce::File FrontendHandler::getAppDataDirectory()
{
    return createdWhenMissing (childOf (getUserApplicationDataFolder(), productPath()));
}

juce::File FrontendHandler::getAudioFilesFolder()
{
    return createdWhenMissing (childOf (getAppDataDirectory(), "AudioFiles"));
}

juce::File FrontendHandler::getUserPresetDirectory()
{
    return getFolderOrRedirect (childOf (getAppDataDirectory(), "User Presets"));
}

juce::File FrontendHandler::getEngineAppDataFolder()
{
    return createdWhenMissing (childOf (getUserApplicationDataFolder(), engineFolderName));
}

//==============================================================================
juce::File FrontendHandler::getSampleLinkFile()
{
    return childOf (getAppDataDirectory(), linkFileName);
}

bool FrontendHandler::isLinkFilePresent()
{
    return getSampleLinkFile().existsAsFile();
}

juce::File FrontendHandler::findSampleLocation()
{
    const auto link = childOf (childOf (getUserApplicationDataFolder(), productPath()), linkFileName);

    if (link.existsAsFile())
        return getFileForAbsolutePath (readLinkText (link));

    return getDefaultSampleLocation();
}

juce::File FrontendHandler::getDefaultSampleLocation()
{
    return childOf (platform::getUserDocumentsFolder(), productPath() + "/Samples");
}

juce::File FrontendHandler::getSampleLocationForCompiledPlugin()
{
    const auto link = getSampleLinkFile();

    if (link.existsAsFile())
        return createdWhenMissing (getFileForAbsolutePath (readLinkText (link)));

    const auto target = findSampleLocation();
    writeSampleFolderLinkFile (target);
    return target;
}

juce::Result FrontendHandler::writeSampleFolderLinkFile (const juce::File& folder)
{
    if (folder == juce::File())
        return juce::Result::fail ("No sample folder was given.");

    // The folder first, so that a library installed into a new folder is
    // found; the link is written whether or not the folder could be made.
    createdWhenMissing (folder);

    const auto link = getSampleLinkFile();

    if (link == juce::File())
        return juce::Result::fail ("There is no application data folder for the sample link.");

    return writeLinkFile (link, folder);
}

juce::Result FrontendHandler::writeLinkFile (const juce::File& link, const juce::File& folder)
{
    if (folder == juce::File() || link == juce::File())
        return juce::Result::fail ("No sample folder was given.");

    juce::MemoryBlock bytes;

    for (auto* p = folder.getFullPathName().toRawUTF8(); *p != 0; ++p)
        if (*p != '\r')
            bytes.append (p, 1);

    // Whole or not at all: a short write (a full disk) that JUCE's streams
    // let pass would otherwise replace a good link with a truncated one.
    CheckedFileWrite::StagedReplacement replacement (link);

    if (replacement.write (bytes.getData(), bytes.getSize()) && replacement.commit())
        return juce::Result::ok();

    if (replacement.getFailedStep() == CheckedFileWrite::StagedReplacement::Step::replace)
        return juce::Result::fail ("The sample link " + link.getFullPathName() + " could not be replaced.");

    const auto error = replacement.getError() != 0 ? juce::String (std::strerror (replacement.getError())) : juce::String ("the write failed");
    return juce::Result::fail ("The sample link " + link.getFullPathName() + " could not be written: " + error);
}

} // namespace vantor
