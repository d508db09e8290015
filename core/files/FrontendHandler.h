#pragma once

// The plug-in's own file handler: everything lives in the product's
// application-data folder (user application data / "VelmoraSounds" /
// "Corvane") except the samples, whose folder is recorded in the link file
// "LinkWindows" there. Without a link file the samples go to the documents
// folder's "VelmoraSounds/Corvane/Samples" and the link file is written.
// The front end has no image, sample-map or MIDI folders: those come from
// pool archives. It also serves the product's embedded DSP networks.
//
// Threads: the folder operations touch only the file system and may run on
// any thread.

#include "core/files/FileHandlerBase.h"

namespace vantor
{

class FrontendHandler : public FileHandlerBase
{
public:
    explicit FrontendHandler (ResourceServices* services);

    // AudioFiles: "AudioFiles" in the application-data folder (created when
    // missing); UserPresets: "User Presets" there (not created); Samples:
    // getSampleLocationForCompiledPlugin(); any other type: an empty file.
    // Answered from the fixed locations on every call.
    juce::File getSubDirectory (SubDirectories type) override;

    // The first embedded network whose "ID" equals the id, else invalid.
    juce::ValueTree getEmbeddedNetwork (const juce::String& id) override;

    // The application-data folder.
    juce::File getRootFolder() override;

    // The sample folder: the folder the link file names (created when
    // missing), or the default folder in the documents folder, which is then
    // recorded in a new link file.
    static juce::File getSampleLocationForCompiledPlugin();

    // "LinkWindows" in the application-data folder.
    static juce::File getSampleLinkFile();

    // The user's application-data folder (empty when the system cannot tell).
    static juce::File getUserApplicationDataFolder();

    // The product's application-data folder, created when missing.
    static juce::File getAppDataDirectory();

    // Creates the target folder when missing and records it in the link file.
    static void writeSampleFolderLinkFile (const juce::File& target);

    // The embedded DSP networks, one child per network with an "ID".
    juce::ValueTree networks { "Networks" };
};

} // namespace vantor
