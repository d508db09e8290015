#pragma once

// The plug-in's own file handler. Everything that belongs to the user rather
// than to a host project lives in the product's application-data folder
// (the user's application-data folder / "VelmoraSounds" / "Corvane"):
// "GeneralSettings.xml", "DeviceSettings.xml", "User Presets", "AudioFiles",
// "Expansions" and the link file "LinkWindows" that names the sample folder.
// Without a link file the samples go to the documents folder's
// "VelmoraSounds/Corvane/Samples", which is then created and recorded in a
// new link file. The front end has no image, sample-map or MIDI folders:
// those come from pool archives. It also serves the product's embedded DSP
// networks and keeps the flag that says whether the sample content was found.
//
// The link file holds the absolute path of the target folder: UTF-8
// without byte-order mark, written without a line break. It is read whole
// and trimmed of the white space around the path
// (FileHandlerBase::readLinkText), since a text editor ends the file with a
// line break. The same file is written by the installer.
//
// When the system names no application-data (or documents) folder, the
// folders below it are empty juce::Files and nothing is created or written.
//
// Threads: the folder operations touch only the file system and may run on
// any thread; nothing caches a link file's content. The samples-found flag
// may be read and written from any thread.

#include "core/files/FileHandlerBase.h"

#include <atomic>

namespace vantor
{

class FrontendHandler : public FileHandlerBase
{
public:
    explicit FrontendHandler (ResourceServices* services);

    // AudioFiles: getAudioFilesFolder(); UserPresets: "User Presets" in the
    // application-data folder (neither created nor redirected); Samples:
    // getSampleLocationForCompiledPlugin(); any other type: an empty file.
    // Answered from the fixed locations on every call.
    juce::File getSubDirectory (SubDirectories type) override;

    // The first embedded network whose "ID" equals the id, else invalid.
    juce::ValueTree getEmbeddedNetwork (const juce::String& id) override;

    // The application-data folder.
    juce::File getRootFolder() override;

    // The name of the user preset that supplies the interface's default
    // values: this product names none (empty).
    juce::String getDefaultUserPreset() const { return {}; }

    //==========================================================================
    // The user's application-data folder (empty when the system cannot tell).
    static juce::File getUserApplicationDataFolder();

    // The product's application-data folder, created when it is not a folder
    // (a failed creation is not reported).
    static juce::File getAppDataDirectory();

    // "AudioFiles" in the application-data folder, created when missing.
    static juce::File getAudioFilesFolder();

    // "User Presets" in the application-data folder, or the existing folder
    // that its own "LinkWindows" names. Nothing is created: the folder is
    // absent until the embedded presets are seeded into it.
    static juce::File getUserPresetDirectory();

    // The engine's own folder, "Vantor" in the user's application-data
    // folder, created when missing.
    static juce::File getEngineAppDataFolder();

    //==========================================================================
    // "LinkWindows" in the application-data folder.
    static juce::File getSampleLinkFile();

    // Whether the application-data folder holds "LinkWindows" as a file.
    static bool isLinkFilePresent();

    // The sample folder: the folder that the link file names (created when
    // missing; a text that is no absolute path of this system gives an empty
    // file), or else the default folder in the documents folder, which is
    // created and recorded in a new link file.
    static juce::File getSampleLocationForCompiledPlugin();

    // The folder that getSampleLocationForCompiledPlugin answers, found
    // without making it or the link file (for a caller that only compares).
    static juce::File findSampleLocation();

    // The sample folder when no link file names one: the documents folder's
    // "VelmoraSounds/Corvane/Samples" (not made).
    static juce::File getDefaultSampleLocation();

    // Records the folder as the sample folder: the folder is created when it
    // is not one yet, then the link file is written whether or not that
    // worked (a library may be installed into the folder later). The path
    // goes in as UTF-8 without carriage returns and without a line break,
    // through a hidden temporary file that replaces the old link only when it
    // was written completely. A failure leaves the old link as it was and
    // tells why. An empty file writes nothing (and fails).
    static juce::Result writeSampleFolderLinkFile (const juce::File& folder);

    // The link file's form for any link: the folder's path written to the
    // link file as above (nothing is created besides the link itself; its
    // folder must exist). Used by writeSampleFolderLinkFile and by the
    // dialogs that record a library folder.
    static juce::Result writeLinkFile (const juce::File& link, const juce::File& folder);

    //==========================================================================
    // Whether the sample content was found; true at construction.
    bool areSamplesFound() const noexcept { return samplesFound.load(); }
    void setSamplesFound (bool found) noexcept { samplesFound.store (found); }

    // The embedded DSP networks, one child per network with an "ID" (the
    // embedded project's tree, shared by the process's instances: read only,
    // a network is built from a copy).
    juce::ValueTree networks { "Networks" };

private:
    std::atomic<bool> samplesFound { true };
};

} // namespace vantor
